// The trace data manager.
#include "trc_datamgr.h"

#include "trc_blocks.h"
#include "util/hmem.h"

#include <viewchar.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// Turns trace frames into numbered view lines and keeps a ring of recently read frames, so that a
// line leads back to its frame without counting from an end. The ring, its anchor and the view
// range share one block, locked for the length of a call. dbTrcDatPrepare settles the page and
// feeds the ring through readLines and updateMap; later line reads resolve against that ring
// through locate, so they depend on it having run. Lines outside the ring are estimated from an
// end of the range at one line per frame. Finding and whole-frame reads bypass the ring.
static_assert(sizeof(TrcLineMap) <= TRC_LINEMAP_SIZE);

namespace {

// 0x78 covers the anchor bit 0x10 and the map bits 0x60 but not 0x4, so emptying the map keeps the
// view range.
enum : uint16_t { kRangeValid = 0x4, kAnchorValid = 0x10, kMapValid = 0x60, kMapBits = 0x78 };
constexpr int kGridIds[3] = {110, 111, 113};

// The map block, locked for one use.
struct MapLock {
    HGLOBAL h{};
    TrcLineMap* m = nullptr;
    // M stays null when the block can't be locked, so users test it first. Helpers take the map by
    // reference instead of locking again.
    MapLock() {
        h = trcSlotBlockGetOrMake(TRC_KIND_LINEMAP, TRC_LINEMAP_SIZE);
        m = static_cast<TrcLineMap*>(hmemLock(h));
    }
    ~MapLock() {
        if (m) hmemUnlock(h);
    }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;
};

// HEAD equal to TAIL means empty, so the ring holds at most TRC_MAP_ENTRIES - 1 entries. Adding
// the ring's length before the modulo keeps the unsigned difference from wrapping.
uint32_t ringSize(const TrcLineMap& m) {
    return (m.tail + TRC_MAP_ENTRIES - m.head) % TRC_MAP_ENTRIES;
}
const TrcMapEntry& ringAt(const TrcLineMap& m, uint32_t i) {
    return m.ring[(m.head + i) % TRC_MAP_ENTRIES];
}
void emptyMap(TrcLineMap& m) {
    m.state &= uint16_t(~kMapBits);
    m.head = m.tail = 0;
}

// One frame's lines and its map entry.
struct Frame {
    TrcViewLine lines[TRC_FRAME_LINES];
    int count = 0;
    TrcMapEntry entry{};
};

bool readFrame(uint16_t mode, const TrcPosition& pos, uint8_t dir, Frame* f) {
    TrcDecodedFrame d;
    if (dbTrcDllReadFrame(mode, pos, dir, &d) != 0) return false;
    uint16_t flags = 0;
    f->count = dbTrcDllFrameToLines(mode, &d, f->lines, &flags);
    f->entry = TrcMapEntry{d.frame, flags, 0};
    // Counting the lines needs the raw flags, so the entry is built with them first; then the high
    // byte is kept and the low byte replaced by the count.
    f->entry.flags = uint16_t((flags & 0xFF00) | dbTrcDatEntryLines(mode, f->entry));
    return true;
}

struct Run {
    uint32_t lines = 0;
    bool ended = false;
    bool any = false;
    uint32_t firstFrame = 0;
    std::vector<TrcMapEntry> entries;
};

// N lines from POS (SUB: first sub-line, -1 the first that way) in DIR
// into BUF (may be null); POS is left on the frame after the last read.
Run readRun(uint16_t mode, TrcPosition pos, int sub, uint32_t n, uint8_t dir, TrcViewLine* buf) {
    Run r;
    bool first = true;
    while (r.lines < n) {
        Frame f;
        if (!readFrame(mode, pos, dir, &f)) {
            r.ended = true;
            break;
        }
        if (first) r.firstFrame = f.entry.frame;
        r.any = true;
        r.entries.push_back(f.entry);
        // Going down, a first sub-line past the frame's end yields no lines there and the loop
        // moves to the next frame; going up it is cut to the last line. With three lines and SUB
        // 1, down gives 1 and 2, up gives 1 and 0.
        int from = 0, to = f.count - 1;
        if (first && sub >= 0) {
            if (dir == DBTRC_DIR_DOWN)
                from = sub;
            else
                to = std::min(sub, f.count - 1);
        }
        for (int k = 0; k <= to - from && r.lines < n; ++k) {
            const int i = dir == DBTRC_DIR_DOWN ? from + k : to - k;
            if (buf) buf[r.lines] = f.lines[i];
            ++r.lines;
        }
        first = false;
        trcPosMove(&pos, 1, dir);
    }
    if (!r.lines && buf) std::memset(buf, 0, sizeof *buf);
    return r;
}

// Turns a position into a view line: the origin gives a base, COUNT moves it, and the result is
// held inside the range. A frame origin returns its line at once with ANSWER -1, and a line origin
// passes through unclamped. With first 0 and count 100, 3 up from the bottom gives 99 - 3 = 96.
uint32_t decide(uint16_t mode, const TrcLineRef& ref, const TrcViewRange& range, int* answer) {
    uint32_t line = range.first;
    *answer = 0;
    const uint32_t hi = range.count ? range.count - 1 : 0;
    switch (ref.pos.origin) {
    case DBTRC_ORG_FIRST:
    case DBTRC_ORG_TRIGGER:
    case DBTRC_ORG_LAST: {
        uint32_t f = ref.pos.frame;
        line = dbTrcDllLineOfFrame(mode, &f);
        break;
    }
    case DBTRC_ORG_TOP:
        line = range.first;
        break;
    case DBTRC_ORG_BOTTOM:
        line = hi;
        break;
    case DBTRC_ORG_FRAME: {
        uint32_t f = ref.pos.frame;
        *answer = -1;
        return dbTrcDllLineOfFrame(mode, &f);
    }
    case DBTRC_ORG_LINE:
        return ref.line;
    default:
        dbTrcDiag("dbTrcDatMngViewDecideLine", "Type Error");
        *answer = -1;
        return range.first;
    }
    int64_t l = line;
    l += ref.pos.direction == DBTRC_DIR_DOWN ? int64_t(ref.pos.count) : -int64_t(ref.pos.count);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return uint32_t(std::clamp<int64_t>(l, range.first, std::max(range.first, hi)));
}

// The run's entries into the map (ascending frame order).
void updateMap(TrcLineMap& m, uint16_t mode, Run& run, const TrcPosition& start, uint8_t dir) {
    if (run.entries.empty()) return;
    if (dir == DBTRC_DIR_UP) std::reverse(run.entries.begin(), run.entries.end());
    const int64_t len = int64_t(run.entries.size());
    // The position of the run's oldest frame.
    TrcPosition oldest = start;
    if (oldest.origin != DBTRC_ORG_FRAME) oldest.frame = run.firstFrame;
    if (dir == DBTRC_DIR_UP && len > 1) trcPosMove(&oldest, uint32_t(len - 1), DBTRC_DIR_UP);
    const uint32_t size = ringSize(m);
    const bool valid = (m.state & kMapValid) && (m.state & kAnchorValid) && size;
    bool restart = !valid || m.anchor.pos.origin != oldest.origin ||
                   (oldest.origin == DBTRC_ORG_FRAME && m.anchor.pos.frame != oldest.frame);
    int64_t d = 0;
    if (!restart) {
        // D is the ring index of the run's oldest frame, negative above the anchor. With 10
        // entries held, D 8 and LEN 4 cover indices 8 to 11: 8 and 9 are held already, 10 and 11
        // get appended. D -2 covers -2 to 1, so -1 and -2 get prepended.
        d = trcPosDisplacement(m.anchor.pos, oldest);
        if (d > int64_t(size) + len || d + len < -len) restart = true;
    }
    if (restart) {
        emptyMap(m);
        m.state |= kMapValid | kAnchorValid;
        TrcLineRef ref{0, 0, start};
        if (ref.pos.origin != DBTRC_ORG_FRAME) ref.pos.frame = run.firstFrame;
        int answer = 0;
        int64_t line = decide(mode, ref, m.range, &answer);
        if (dir == DBTRC_DIR_UP)
            for (int64_t i = 0; i + 1 < len; ++i)
                line -= dbTrcDatEntryLines(mode, run.entries[size_t(i)]);
        m.anchor = TrcLineRef{0, uint32_t(std::max<int64_t>(line, 0)), oldest};
        for (const TrcMapEntry& e : run.entries) {
            if (ringSize(m) == TRC_MAP_ENTRIES - 1) break;
            m.ring[m.tail] = e;
            m.tail = (m.tail + 1) % TRC_MAP_ENTRIES;
        }
        return;
    }
    // Indices relative to the head: before 0 are prepended, from SIZE on appended.
    for (int64_t i = std::min<int64_t>(-1, d + len - 1); i >= d; --i) {
        if (ringSize(m) == TRC_MAP_ENTRIES - 1)
            m.tail = (m.tail + TRC_MAP_ENTRIES - 1) % TRC_MAP_ENTRIES;
        const TrcMapEntry& e = run.entries[size_t(i - d)];
        m.head = (m.head + TRC_MAP_ENTRIES - 1) % TRC_MAP_ENTRIES;
        m.ring[m.head] = e;
        const uint32_t lines = dbTrcDatEntryLines(mode, e);
        m.anchor.line = m.anchor.line > lines ? m.anchor.line - lines : 0;
        trcPosMove(&m.anchor.pos, 1, DBTRC_DIR_UP);
    }
    for (int64_t i = std::max<int64_t>(d, size); i < d + len; ++i) {
        if (ringSize(m) == TRC_MAP_ENTRIES - 1) {
            // A full ring drops its oldest entry. The anchor moves past it first, while index 0
            // still names that entry.
            m.anchor.line += dbTrcDatEntryLines(mode, ringAt(m, 0));
            trcPosMove(&m.anchor.pos, 1, DBTRC_DIR_DOWN);
            m.head = (m.head + 1) % TRC_MAP_ENTRIES;
        }
        m.ring[m.tail] = run.entries[size_t(i - d)];
        m.tail = (m.tail + 1) % TRC_MAP_ENTRIES;
    }
}

// View line L as a frame position and a sub-line.
void locate(const TrcLineMap& m, uint16_t mode, uint32_t L, TrcPosition* pos, int* sub) {
    *sub = 0;
    const uint32_t size = ringSize(m);
    if ((m.state & kMapValid) && (m.state & kAnchorValid) && size && L >= m.anchor.line) {
        uint32_t line = m.anchor.line;
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t n = dbTrcDatEntryLines(mode, ringAt(m, i));
            if (L < line + n) {
                *pos = m.anchor.pos;
                trcPosMove(pos, i, DBTRC_DIR_DOWN);
                *sub = int(L - line);
                return;
            }
            line += n;
        }
        if (L == line) {
            *pos = m.anchor.pos;
            trcPosMove(pos, size, DBTRC_DIR_DOWN);
            return;
        }
    }
    // Outside the map each frame counts as one line, and half of COUNT decides the end to measure
    // from. With first 0 and count 100, L 30 becomes 30 down from the top and L 80 becomes 99 - 80
    // = 19 up from the bottom.
    const uint32_t F = m.range.first, N = m.range.count;
    if (L < N / 2) {
        if (L == F) {
            uint32_t first = 0, last = 0;
            dbTrcDllGetRange(mode, &first, &last);
            *pos = TrcPosition{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, first};
        } else if (L > F) {
            *pos = TrcPosition{DBTRC_ORG_TOP, L - F, DBTRC_DIR_DOWN, 0};
        } else {
            *pos = TrcPosition{DBTRC_ORG_TOP, F - L, DBTRC_DIR_UP, 0};
        }
        return;
    }
    const uint32_t E = F + N - 1;
    if (L > E)
        *pos = TrcPosition{DBTRC_ORG_TOP, L, DBTRC_DIR_DOWN, 0};
    else
        *pos = TrcPosition{DBTRC_ORG_BOTTOM, E - L, DBTRC_DIR_UP, 0};
}

// Reads win->lines lines from POS, or for both directions that many upward and win->after
// downward, and makes up a shortfall from the other side. On return POS names the first frame
// read, win->lines holds the lines above the start and win->after the rest. In LINES the second
// run follows the first, so the order is that of reading, not of the view. The result tells which
// ends of the trace were met.
int readLines(TrcLineMap& m, uint16_t mode, TrcPosition* pos, TrcReadWindow* win,
              TrcViewLine* lines, uint32_t* got) {
    TrcPosition start = *pos;
    int sub = -1;
    if (pos->origin == DBTRC_ORG_LINE)
        locate(m, mode, pos->count, &start, &sub);
    else
        start = TrcPosition{pos->origin, 0, DBTRC_DIR_DOWN, pos->frame};
    const bool both = win->direction == TRC_DIR_BOTH;
    uint8_t dir = both ? uint8_t(DBTRC_DIR_UP) : win->direction;
    const uint32_t want = win->lines;
    // The map is fed only by a cached-mode call without a line buffer, so fetching lines to show
    // leaves it unchanged.
    const bool feed = (mode & TRC_MODE_CACHE) && !lines;
    Run r = readRun(mode, start, sub, want, dir, lines);
    int result = r.ended ? (dir == DBTRC_DIR_DOWN ? int(TRC_END_BOTTOM) : int(TRC_END_TOP)) : 0;
    if (feed && r.lines) updateMap(m, mode, r, start, dir);
    uint32_t above = dir == DBTRC_DIR_UP && r.lines ? r.lines - 1 : 0;
    uint32_t total = r.lines;
    const uint32_t firstFrame = r.firstFrame;
    // For both directions, lines the first run lacked are added to the second: 10 up and 5 after,
    // with 4 found upward, leave 15 - 4 = 11 to read down.
    const uint32_t rest = both ? win->lines + win->after - r.lines : win->lines - r.lines;
    if ((r.lines < win->lines || both) && rest > 0 && r.any) {
        const uint8_t other = dir == DBTRC_DIR_DOWN ? DBTRC_DIR_UP : DBTRC_DIR_DOWN;
        TrcPosition next{DBTRC_ORG_FRAME, 0, other, firstFrame};
        trcPosMove(&next, 1, other);
        int nextSub = -1;
        if (both && sub >= 0) {
            // The same frame's lines after the sub-line come first going down.
            next = TrcPosition{DBTRC_ORG_FRAME, 0, other, firstFrame};
            nextSub = sub + 1;
        }
        Run r2 = readRun(mode, next, nextSub, rest, other, lines ? lines + r.lines : nullptr);
        if (feed && r2.lines) updateMap(m, mode, r2, next, other);
        if (r2.ended)
            result = result ? int(TRC_END_BOTH)
                            : (other == DBTRC_DIR_DOWN ? int(TRC_END_BOTTOM) : int(TRC_END_TOP));
        total += r2.lines;
        if (other == DBTRC_DIR_UP) above += r2.lines;
    }
    win->direction = dir;
    win->lines = above;
    win->after = total - above;
    *got = total;
    *pos = TrcPosition{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, firstFrame};
    return result;
}

void redrawGrids(HWND pane) {
    if (!pane) return;
    for (int id : kGridIds)
        if (HWND g = GetDlgItem(pane, id)) InvalidateRect(g, nullptr, FALSE);
}

bool validPair(const TrcViewRequest& r) {
    switch (r.origin) {
    case 1:
    case 4:
    case 6:
        return r.placement == TRC_PLACE_TOP;
    case 2:
    case 3:
    case 5:
        return r.placement == TRC_PLACE_BOTTOM;
    case 7:
        return r.placement == TRC_PLACE_TOP || r.placement == TRC_PLACE_BOTTOM;
    default:
        return false;
    }
}

// Looks POS up in the map first and goes through decide when it isn't there. Top and bottom become
// the first and last frame numbers and are then matched by frame, which gives that frame's first
// line.
int viewLineOf(TrcLineMap& m, uint16_t mode, const TrcPosition& pos, uint32_t* line) {
    const uint32_t size = ringSize(m);
    const bool mapped = (m.state & kMapValid) && (m.state & kAnchorValid) && size;
    if (mapped && pos.origin == DBTRC_ORG_LINE && m.anchor.pos.origin == DBTRC_ORG_LINE) {
        *line = pos.count;
        return 0;
    }
    if (mapped && (pos.origin == DBTRC_ORG_FRAME || pos.origin == DBTRC_ORG_BOTTOM ||
                   pos.origin == DBTRC_ORG_TOP)) {
        uint32_t want = pos.frame;
        if (pos.origin != DBTRC_ORG_FRAME) {
            uint32_t first = 0, last = 0;
            dbTrcDllGetRange(mode, &first, &last);
            want = pos.origin == DBTRC_ORG_TOP ? first : last;
        }
        uint32_t l = m.anchor.line;
        for (uint32_t i = 0; i < size; ++i) {
            const TrcMapEntry& e = ringAt(m, i);
            if (e.frame == want) {
                *line = l;
                return 0;
            }
            l += dbTrcDatEntryLines(mode, e);
        }
    }
    TrcLineRef ref{0, pos.count, pos};
    uint32_t f = 0;
    const uint16_t kmode = dbTrcDllModeOf(mode);
    switch (pos.origin) {
    case DBTRC_ORG_FIRST:
    case DBTRC_ORG_TRIGGER:
    case DBTRC_ORG_LAST: {
        ExTrcSeek s{};
        dbTrcDllPosToSeek(mode, TrcPosition{pos.origin, 0, pos.direction, 0}, &s);
        if (dbTrcDllSeek(&s, &f) != 0) f = 0;
        ref.pos.frame = f;
        break;
    }
    case DBTRC_ORG_TOP:
    case DBTRC_ORG_BOTTOM:
        dbTrcDllSeekOrigin(kmode, pos.origin, &f);
        break;
    case DBTRC_ORG_FRAME:
    case DBTRC_ORG_LINE:
        break;
    default:
        dbTrcDiag("dbTrcDatViewLineFramePosGet", "Seek Type Error");
        *line = 0;
        return -1;
    }
    int answer = 0;
    *line = decide(mode, ref, m.range, &answer);
    return answer;
}

} // namespace

// One entry can stand for different line counts: with the line and source flags it is 1 line plain
// and 2 in Mix. The map must therefore be walked in the mode it was filled with.
uint32_t dbTrcDatEntryLines(uint16_t mode, const TrcMapEntry& e) {
    uint32_t n = 0;
    if (e.flags & TRC_LF_LINES) ++n;
    if (e.flags & TRC_LF_RESET) ++n;
    if ((e.flags & TRC_LF_SOURCE) && (mode & TRC_MODE_MIX)) ++n;
    if ((e.flags & 0x800) && (mode & TRC_MODE_EXTRA)) n += e.extra;
    return n;
}

void dbTrcDatMapClear() {
    MapLock l;
    if (l.m) emptyMap(*l.m);
}

bool dbTrcDatMapGet(TrcLineMap* out) {
    MapLock l;
    if (!l.m) return false;
    *out = *l.m;
    return true;
}

// RANGE comes in with the page height in its count and goes out as the view range; REQ goes out
// with the view line it resolved to in VALUE. A null REQ just brings the range up to date.
int dbTrcDatPrepare(uint16_t mode, TrcViewRequest* req, HWND pane, TrcViewRange* range) {
    if (req && !validPair(*req)) {
        dbTrcDiag("dbTrcDatPrepare", "");
        return 1;
    }
    MapLock lock;
    if (!lock.m) return 1;
    TrcLineMap& m = *lock.m;
    const uint32_t P = range->count;
    uint32_t M = 0, first = 0, last = 0;
    if (dbTrcDllGetCount(mode, &M) != 0 || dbTrcDllGetRange(mode, &first, &last) != 0) {
        *range = TrcViewRange{0, 0, 0};
        if (req) req->value = 0;
        return 1;
    }
    if (!(m.state & kRangeValid)) {
        m.range = TrcViewRange{0, M, 0};
        m.state |= kRangeValid;
    }
    // A range no larger than the page is taken again from the current count, so a trace that has
    // grown since is noticed.
    if (m.range.count <= P && m.range.count != 0) {
        emptyMap(m);
        m.range = TrcViewRange{0, M, 0};
    }
    if (M == 0) {
        emptyMap(m);
        m.range = TrcViewRange{0, 0, 0};
        *range = m.range;
        if (req) req->value = 0;
        return 0;
    }
    if (!req) {
        *range = m.range;
        return 0;
    }
    TrcViewRequest r = *req;
    if (r.origin == DBTRC_ORG_FRAME) r.value = std::clamp(r.value, first, last);
    if (r.origin == DBTRC_ORG_LINE) r.value = std::min(r.value, m.range.count);
    bool rebuilt = false;
    // The map survives only a line request without Mix or the extra mode that stays within one
    // line of the last top, such as 39 to 41 after 40.
    if (r.origin != DBTRC_ORG_LINE || (mode & (TRC_MODE_MIX | TRC_MODE_EXTRA))) {
        rebuilt = true;
    } else {
        const uint32_t top = m.range.posLine;
        const uint32_t d = r.value > top ? r.value - top : top - r.value;
        if (d > 1) rebuilt = true;
    }
    if (rebuilt) emptyMap(m);
    int result = 0;
    uint32_t above = 0, got = 0;
    auto posOf = [&](const TrcViewRequest& q) {
        if (q.origin == DBTRC_ORG_LINE)
            return TrcPosition{DBTRC_ORG_LINE, q.value, DBTRC_DIR_DOWN, 0};
        return TrcPosition{q.origin, 0, DBTRC_DIR_DOWN, q.value};
    };
    auto readPage = [&](const TrcViewRequest& q, uint32_t lines) {
        TrcPosition p = posOf(q);
        // Passing no buffer but the cache bit makes this a pass that fills the map. The page is
        // read from its fixed edge: down from its top line, or up from its bottom line with GOT -
        // 1 lines above.
        TrcReadWindow w{uint8_t(q.placement == TRC_PLACE_TOP ? DBTRC_DIR_DOWN : DBTRC_DIR_UP),
                        lines, 0};
        const int rc = readLines(m, mode | TRC_MODE_CACHE, &p, &w, nullptr, &got);
        above = q.placement == TRC_PLACE_TOP ? 0 : (got ? got - 1 : 0);
        return rc;
    };
    if (P < M) {
        result = readPage(r, P);
        // On meeting the bottom, readLines tops the page up from above, which a top placement with
        // ABOVE 0 doesn't count. The page is read again from an end of the trace into an empty
        // map, so that line and placement agree.
        if (result == TRC_END_BOTTOM || result == TRC_END_BOTH) {
            emptyMap(m);
            const bool toTop =
                r.origin == DBTRC_ORG_TOP ||
                (r.origin == DBTRC_ORG_LINE && (r.value < m.range.first || r.value == 0));
            if (toTop)
                r = TrcViewRequest{DBTRC_ORG_TOP, m.range.first, P, TRC_PLACE_TOP};
            else
                r = TrcViewRequest{DBTRC_ORG_BOTTOM, m.range.first + M - 1, P, TRC_PLACE_BOTTOM};
            result = toTop ? TRC_END_TOP : TRC_END_BOTTOM;
            readPage(r, P);
        }
    } else {
        emptyMap(m);
        if (r.origin == DBTRC_ORG_TOP)
            r = TrcViewRequest{DBTRC_ORG_TOP, 0, P, TRC_PLACE_TOP};
        else
            r = TrcViewRequest{DBTRC_ORG_BOTTOM, M - 1, P, TRC_PLACE_BOTTOM};
        readPage(r, M);
        result = r.origin == DBTRC_ORG_TOP ? TRC_END_TOP : TRC_END_BOTTOM;
    }
    uint32_t line = 0;
    if (viewLineOf(m, mode, posOf(r), &line) > 0) {
        TrcPosition lp{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, last};
        viewLineOf(m, mode, lp, &line);
    }
    if (r.origin == DBTRC_ORG_LINE) line = r.value;
    // viewLineOf gives the last frame's first line, which in Mix need not be the last line. With
    // first 0, count 100 and 20 lines got, LINE is 99, ABOVE is 19 and the page top 80.
    if (r.origin == DBTRC_ORG_BOTTOM && got && m.range.count) {
        // The last frame's last line.
        line = std::max(line, m.range.first + std::max(m.range.count, got) - 1);
    }
    const uint32_t top = line > above ? line - above : 0;
    // Away from both ends the range only widens to take in the page. In Mix there can be more
    // lines than frames, so the count may pass M.
    if (got && !result) {
        const uint32_t end = top + got;
        if (end > m.range.count) m.range.count = end;
        if (top < m.range.first) m.range.first = top;
    } else if (result == TRC_END_BOTTOM) {
        m.range.first = 0;
        if (top + got > m.range.count) m.range.count = top + got;
    } else if (result == TRC_END_TOP) {
        m.range.first = top;
    }
    m.range.posLine = top;
    m.state |= kRangeValid;
    *range = m.range;
    req->value = line;
    if (rebuilt || result || top == m.range.first) redrawGrids(pane);
    return 0;
}

int dbTrcDatPrepareView(uint16_t mode, TrcViewRequest* req, HWND pane, TrcViewRange* range) {
    // Only a line request carries a pane number on the way in, but VALUE comes back as a view
    // line, so it is converted for every origin.
    if (req && req->origin == DBTRC_ORG_LINE) req->value = trcPaneToView(req->value);
    const int rc = dbTrcDatPrepare(mode, req, pane, range);
    if (req) req->value = trcViewToPane(req->value);
    range->first = trcViewToPane(range->first);
    range->posLine = trcViewToPane(range->posLine);
    return rc;
}

int dbTrcDatReadLines(uint16_t mode, TrcPosition* pos, TrcReadWindow* win, HWND, TrcViewLine* lines,
                      uint32_t* got) {
    MapLock lock;
    if (!lock.m) return 1;
    return readLines(*lock.m, mode, pos, win, lines, got);
}

int dbTrcDatGetLine(uint16_t mode, uint32_t paneLine, HWND, TrcViewLine* line) {
    MapLock lock;
    std::memset(line, 0, sizeof *line);
    if (!lock.m) return 1;
    TrcPosition p{DBTRC_ORG_LINE, trcPaneToView(paneLine), DBTRC_DIR_DOWN, 0};
    TrcReadWindow w{DBTRC_DIR_DOWN, 1, 0};
    uint32_t got = 0;
    const int rc = readLines(*lock.m, mode, &p, &w, line, &got);
    // Meeting an end of the trace still counts as success when the line was read; -1 means there
    // was no such line.
    if (rc >= TRC_END_TOP && rc <= TRC_END_BOTH) return got ? 0 : -1;
    return rc;
}

// Copies whole frames only, so a frame that doesn't fit ends the read with 0: with N 5 and
// two-line frames, NUMBER is 4 and lastFrame the second frame. It reads without the cache bit and
// leaves the map alone.
int dbTrcDatReadFrameLines(uint16_t mode, uint32_t frame, uint32_t n, HWND, TrcViewLine* lines,
                           uint32_t* number, uint32_t* lastFrame) {
    *number = 0;
    TrcPosition pos{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, frame};
    const uint16_t m = mode & ~TRC_MODE_CACHE;
    while (*number < n) {
        TrcDecodedFrame frames[TRC_READ_MAX];
        uint32_t got = 0;
        const int rc = dbTrcDllReadData(m, pos, TRC_READ_MAX, DBTRC_DIR_DOWN, frames, &got);
        for (uint32_t i = 0; i < got; ++i) {
            TrcViewLine aside[TRC_FRAME_LINES];
            uint16_t flags = 0;
            const uint32_t k = uint32_t(dbTrcDllFrameToLines(mode, &frames[i], aside, &flags));
            if (*number + k > n) return 0;
            std::memcpy(lines + *number, aside, k * sizeof *aside);
            *number += k;
            if (lastFrame) *lastFrame = frames[i].frame;
        }
        if (rc || got == 0) return rc ? rc : -1;
        pos.frame = frames[got - 1].frame + 1;
    }
    return 0;
}

int dbTrcDatMngViewDecideLine(uint16_t mode, const TrcLineRef* ref, const TrcViewRange* range,
                              uint32_t* line) {
    int answer = 0;
    *line = decide(mode, *ref, *range, &answer);
    return answer;
}

int dbTrcDatViewLineFramePosGet(uint16_t mode, const TrcPosition* pos, HWND, uint32_t* line) {
    MapLock lock;
    if (!lock.m) return 1;
    return viewLineOf(*lock.m, mode, *pos, line);
}

int dbTrcDatLineToFrame(uint16_t mode, uint32_t* paneLine, HWND, uint32_t* frame) {
    uint32_t M = 0, first = 0, last = 0;
    dbTrcDllGetCount(mode, &M);
    dbTrcDllGetRange(mode, &first, &last);
    *frame = M ? last : 0;
    const uint32_t L = trcPaneToView(*paneLine);
    if (!M) return -1;
    if (!(mode & TRC_MODE_MIX) && L > M) return -1;
    if (dbTrcDllModeOf(mode) == 1 && !(mode & TRC_MODE_MIX)) {
        if (L > M) return -1;
        *frame = std::min(first + L, last);
        return 0;
    }
    MapLock lock;
    if (!lock.m) return -1;
    TrcPosition p{};
    int sub = 0;
    locate(*lock.m, mode, L, &p, &sub);
    // A bare frame position is final; an offset from an origin needs one frame read to learn its
    // number.
    if (p.origin == DBTRC_ORG_FRAME && p.count == 0) {
        *frame = p.frame;
        return 0;
    }
    TrcDecodedFrame d;
    if (dbTrcDllReadFrame(mode, p, DBTRC_DIR_DOWN, &d) != 0) return -1;
    *frame = d.frame;
    return 0;
}

// A place name or its letter sets KIND to 1 to 4 and leaves FRAME untouched; a number sets KIND 6
// and FRAME. With the caret at 50, "+7" gives 57 and "-80" stops at 0. A number outside FIRST to
// LAST is clamped into FRAME but still answers TRC_E_ILLEGAL_VALUE.
int trcParseMoveTextAt(const char* text, uint32_t caret, uint32_t first, uint32_t last,
                       uint32_t* frame, uint32_t* kind) {
    static const char* const kNames[4] = {"First", "Trigger", "Last", "Top"};
    static const char kLetters[4] = {'s', 't', 'l', 'o'};
    *kind = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (strcasecmp(text, kNames[i]) == 0 ||
            (text[0] && !text[1] &&
             std::tolower(static_cast<unsigned char>(text[0])) == kLetters[i])) {
            *kind = i + 1;
            return 0;
        }
    const char* p = text;
    const char sign = (*p == '+' || *p == '-') ? *p++ : 0;
    if (!*p || std::strlen(p) > 10) return TRC_E_ILLEGAL_VALUE;
    for (const char* q = p; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q))) return TRC_E_ILLEGAL_VALUE;
    const uint64_t n = std::strtoull(p, nullptr, 10);
    int64_t f = int64_t(n);
    if (sign == '+')
        f = int64_t(caret) + int64_t(n);
    else if (sign == '-')
        f = n > caret ? 0 : int64_t(caret) - int64_t(n);
    *kind = 6;
    const int64_t c = std::clamp<int64_t>(f, first, last);
    *frame = uint32_t(c);
    return c == f ? 0 : TRC_E_ILLEGAL_VALUE;
}

int trcParseMoveText(HWND, const char* text, uint32_t* frame, uint32_t* kind) {
    uint16_t word = TRC_MODE_CACHE;
    if (HWND view = trcGetActiveView()) trcGetModeWord(view, &word);
    uint32_t first = 0, last = 0;
    dbTrcDllGetRange(word, &first, &last);
    const int rc = trcParseMoveTextAt(text, trcGetCaretFrame(), first, last, frame, kind);
    // The move flag tells a named place from a frame number; refused text clears it too.
    if (rc == 0 && *kind >= 1 && *kind <= 4) {
        uint32_t f = 0;
        dbTrcDllSeekOrigin(1, 5, &f);
        trcSetMoveFlag(1);
    } else {
        trcSetMoveFlag(0);
    }
    return rc;
}

int trcGetFrameNo(int, int kind, uint32_t* frame) {
    uint32_t first = 0, last = 0;
    const int rc = dbTrcDllGetRange(TRC_MODE_CACHE, &first, &last);
    *frame = kind == 4 ? first : last;
    return rc;
}

// ---- Finding ----

int dbTrcDatFind(uint16_t mode, const TrcFindRec* rec, HWND, TrcPosition* at) {
    *at = TrcPosition{};
    const bool down = rec->direction == DBTRC_DIR_DOWN;
    const TrcPosition& start = down ? rec->down : rec->up;
    const uint8_t want = down ? DBTRC_ORG_TOP : DBTRC_ORG_BOTTOM;
    // An unexpected origin is only reported; the search still goes on from it.
    if (start.origin != want && start.origin != DBTRC_ORG_FRAME)
        dbTrcDiag("dbTrcDatFind", down ? "DBTRC_DIR_DOWN" : "DBTRC_DIR_UP");
    // All frames sought, search hits read; past the caches and the map.
    const uint16_t word = uint16_t((mode & ~TRC_MODE_CACHE) | TRC_MODE_SEARCH);
    TrcDecodedFrame f{};
    uint32_t got = 0;
    const int rc = dbTrcDllReadData(word, start, 1, down ? DBTRC_DIR_DOWN : DBTRC_DIR_UP, &f, &got);
    if (got)
        *at =
            TrcPosition{DBTRC_ORG_FRAME, 0, uint8_t(down ? DBTRC_DIR_DOWN : DBTRC_DIR_UP), f.frame};
    // A -1 from the read becomes the end that lies in the search direction. AT stays zeroed when
    // no frame was got.
    if (rc == -1) return down ? TRC_END_BOTTOM : TRC_END_TOP;
    return rc;
}
