// The trace frame reader over the kernel's trace-buffer calls.
#include "trc_reader.h"

#include "trc_blocks.h"

#include "session/run.h"
#include "util/hmem.h"
#include "util/wreg.h"

#include <viewchar.h>

#include <mvxcore.h>
#include <mvxerr.h>

#include <algorithm>
#include <cstring>

namespace {

// Fetches trace frames through the kernel's seek and read calls and remembers enough to avoid
// repeating them. A frame is looked for among cached runs of decoded frames; otherwise its
// position becomes a seek, up to 16 records are read, decoded and stored as a new run. A position
// cache holds the range, the kernel's current frame, the last seek and the caret; it is copied
// out, changed and copied back, so a copy is stale after a call that stores it. End memos stop
// reads past a known end. All of this must be emptied when the trace changes, which dbTrcDatReset
// does for reason 4.
constexpr uint32_t kPieceMax = 0x1FFFF;
constexpr int kCountChunk = 1024;
constexpr int kPaneBase = 100000;
constexpr int kTraceGrid = 113;
constexpr int kTraceKind = 7;
// Each bit of the position cache's state vouches for a group of its fields: the range and count,
// the kernel's current frame, the seek record, the caret pair. A field without its bit must not be
// used.
enum { kRange = 1, kCurrent = 2, kLastSeek = 4, kCaret = 8 };

// While set, dbTrcDllPosToSeek starts from the bottom of the trace instead of the caret frame.
bool g_move = false;
bool g_pending = false;

#pragma pack(push, 1)
// A run of consecutive frames in ascending order, whichever way it was read; pos is the position
// of frames[0], and a count of 0 marks an empty slot.
struct ReadSlot {
    uint32_t count;
    uint16_t key;
    TrcPosition pos;
    // Taken from the cache's clock at each use, so the lowest stamp is the slot unused for
    // longest.
    uint32_t stamp;
    TrcDecodedFrame frames[TRC_READ_MAX];
};
struct ReadCache {
    uint32_t used;
    uint32_t clock;
    ReadSlot slots[TRC_READ_CACHE_SLOTS];
};
#pragma pack(pop)

// Allocated by the first store that is allowed, so that a session without one needs no memory for
// it.
HGLOBAL g_readCache;

// The farthest position known to hold a frame in one direction.
struct EndMemo {
    bool valid;
    TrcPosition pos;
};
// By kernel origin 0-6: [0] the end met going down, [1] going up.
EndMemo g_memo[7][2];

// The position cache, copied out and back.
bool loadCache(TrcPosCache* c) {
    // Cleared before anything can fail, so a caller that ignores the result sees a state of 0 and
    // trusts no field.
    std::memset(c, 0, sizeof *c);
    HGLOBAL h = trcSlotBlockGetOrMake(TRC_KIND_POSCACHE, TRC_POSCACHE_SIZE);
    auto* p = static_cast<TrcPosCache*>(hmemLock(h));
    if (!p) return false;
    *c = *p;
    hmemUnlock(h);
    return true;
}
void storeCache(const TrcPosCache& c) {
    HGLOBAL h = trcSlotBlockGetOrMake(TRC_KIND_POSCACHE, TRC_POSCACHE_SIZE);
    auto* p = static_cast<TrcPosCache*>(hmemLock(h));
    if (!p) return;
    *p = c;
    hmemUnlock(h);
}

// A move of COUNT from the current position (kernel direction) added to
// the last-seek record of MODE.
void recordMove(TrcPosCache& c, uint16_t mode, uint32_t count, uint16_t direct) {
    // The record is the net distance from the last seek's origin, which lets dbTrcDllSeek replace
    // a new absolute seek by a short relative one.
    if (!count) return;
    if (!(c.state & kLastSeek)) return;
    // Steps in different kernel modes pass over different frames and cannot be added up, so the
    // record is dropped.
    if (c.seekMode != mode) {
        c.state &= uint8_t(~kLastSeek);
        return;
    }
    if (c.seekDirection == direct) {
        c.seekCount += count;
    } else if (count > c.seekCount) {
        // A record of 10 down and a move of 15 up leave 5 up; a move of 4 up takes the branch
        // below and leaves 6 down.
        c.seekCount = count - c.seekCount;
        c.seekDirection = direct;
    } else {
        c.seekCount -= count;
    }
}

// Called when a kernel call failed and its position is no longer known. The range and the caret
// stay valid.
void forgetPosition() {
    TrcPosCache c;
    if (!loadCache(&c)) return;
    c.state &= uint8_t(~(kCurrent | kLastSeek));
    storeCache(c);
}

int rawSeek(const ExTrcSeek& req, uint32_t* frame) {
    TrcPosCache c;
    // A zero move in mode 1 that ends where the kernel already stands needs no call: from the
    // current frame, or to a frame number equal to it.
    if (req.count == 0 && req.mode == 1 && loadCache(&c) && (c.state & kCurrent)) {
        if (req.origin == 1) {
            *frame = c.current;
            return 0;
        }
        if (req.origin == 6 && *frame == c.current) return 0;
    }
    // The kernel's count includes the origin, so a move of 5 is sent as 6. Only a zero move in
    // mode 1 is sent as 0.
    const uint64_t k = req.count == 0 && req.mode == 1 ? 0 : uint64_t(req.count) + 1;
    ExTrcSeek s = req;
    uint64_t piece = std::min<uint64_t>(k, kPieceMax);
    s.count = uint32_t(piece);
    if (int rc = BrkTrcSeek(&s, frame)) return rc;
    // The rest of the move from the position reached (a count includes its origin).
    uint64_t left = k > piece ? k - piece : 0;
    s.origin = 1;
    // A move of 200000 gives k = 200001: the first piece takes 131071 and leaves 68930. The next
    // is sent as 68931, because it counts the frame it starts from once more.
    while (left) {
        piece = std::min<uint64_t>(left + 1, kPieceMax);
        s.count = uint32_t(piece);
        if (int rc = BrkTrcSeek(&s, frame)) return rc;
        left -= piece - 1;
    }
    return 0;
}

bool rangeOf(uint16_t kmode, TrcPosCache* c);

// Whether a run was stored with or without the cache bit makes no difference to its frames, so
// lookup ignores that bit.
uint16_t keyBits(uint16_t key) {
    return uint16_t(key & ~TRC_MODE_CACHE);
}

// Only positions with the same origin can be subtracted; for a frame origin the frame must be the
// same too.
bool samePlace(const TrcPosition& a, const TrcPosition& b) {
    return a.origin == b.origin && (a.origin != DBTRC_ORG_FRAME || a.frame == b.frame);
}

void touch(ReadCache& rc, ReadSlot& s) {
    // Before the clock runs out, the lowest stamp is taken off all stamps and the clock alike,
    // which keeps their order.
    if (rc.clock == 0xFFFFFFFEu) {
        uint32_t low = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < rc.used; ++i)
            low = std::min(low, rc.slots[i].stamp);
        for (uint32_t i = 0; i < rc.used; ++i)
            rc.slots[i].stamp -= low;
        rc.clock -= low;
    }
    s.stamp = ++rc.clock;
}

bool lookup(uint16_t mode, const TrcPosition& pos, uint32_t n, uint8_t dir, TrcDecodedFrame* out) {
    auto* rc = static_cast<ReadCache*>(hmemLock(g_readCache));
    if (!rc) return false;
    TrcPosition p = pos;
    // For an upward request POS is the last of the n frames, so the run has to be searched from n
    // - 1 frames further up.
    if (dir == DBTRC_DIR_UP && n > 1) trcPosMove(&p, n - 1, DBTRC_DIR_UP);
    bool hit = false;
    for (uint32_t i = 0; i < rc->used && !hit; ++i) {
        ReadSlot& s = rc->slots[i];
        if (!s.count || keyBits(s.key) != keyBits(mode) || !samePlace(s.pos, p)) continue;
        const int64_t d = trcPosDisplacement(s.pos, p);
        // The whole request must lie in the run: with 16 frames and d = 14, two frames fit and
        // three are a miss.
        if (d < 0 || d + int64_t(n) - 1 >= int64_t(s.count)) continue;
        std::memcpy(out, &s.frames[d], n * sizeof *out);
        touch(*rc, s);
        hit = true;
    }
    hmemUnlock(g_readCache);
    return hit;
}

// The start and direction of a read that joins a cached run of the same key.
void align(uint16_t mode, const TrcPosition& pos, uint8_t dir, TrcPosition* at, uint8_t* rdir) {
    auto* rc = static_cast<ReadCache*>(hmemLock(g_readCache));
    if (!rc) return;
    for (uint32_t i = 0; i < rc->used; ++i) {
        const ReadSlot& s = rc->slots[i];
        if (!s.count || s.key != mode || !samePlace(s.pos, pos)) continue;
        const int64_t d = trcPosDisplacement(s.pos, pos), n = s.count;
        // The read about to be made would run into this cached run. It starts beside the run
        // instead and goes away from it, so no frame is stored twice and the wanted one, at most
        // 15 frames off, is still covered. With 16 cached frames and an upward request at d = 20,
        // it starts at 16 and reads down to 31.
        const bool overlaps = dir == DBTRC_DIR_DOWN ? d < 0 && d + TRC_READ_MAX - 1 >= 0
                                                    : d >= n && d - (TRC_READ_MAX - 1) <= n - 1;
        if (!overlaps) continue;
        *at = s.pos;
        if (d < 0) {
            trcPosMove(at, 1, DBTRC_DIR_UP);
            *rdir = DBTRC_DIR_UP;
        } else {
            trcPosMove(at, s.count, DBTRC_DIR_DOWN);
            *rdir = DBTRC_DIR_DOWN;
        }
        break;
    }
    hmemUnlock(g_readCache);
}

// Modes without the cache bit are stored only while the active view has a pick-up or is static.
bool storeAllowed(uint16_t mode) {
    if (mode & TRC_MODE_CACHE) return true;
    HWND view = trcGetActiveView();
    if (!view) return false;
    return trcPaneData(view).pickUp != TRC_CMD_PICKUP_OFF ||
           wregGetMode(kTraceKind, view) == WREG_STATIC;
}

void store(uint16_t mode, const TrcPosition& first, const TrcDecodedFrame* frames, uint32_t n) {
    if (!storeAllowed(mode)) return;
    // The memory comes zeroed, so the cache starts with no used slots, clock 0 and empty counts.
    if (!g_readCache) g_readCache = hmemAlloc(GHND, sizeof(ReadCache));
    auto* rc = static_cast<ReadCache*>(hmemLock(g_readCache));
    if (!rc) return;
    ReadSlot* victim = nullptr;
    if (rc->used < TRC_READ_CACHE_SLOTS) {
        victim = &rc->slots[rc->used++];
    } else {
        for (ReadSlot& s : rc->slots)
            if (!victim || s.stamp < victim->stamp) victim = &s;
        // A run without the cache bit replaces the oldest of its own sort first, so such reads do
        // not push out the runs kept for cached modes. If there is none, the oldest of all goes.
        if (!(mode & TRC_MODE_CACHE)) {
            ReadSlot* plain = nullptr;
            for (ReadSlot& s : rc->slots)
                if (!(s.key & TRC_MODE_CACHE) && (!plain || s.stamp < plain->stamp)) plain = &s;
            if (plain) victim = plain;
        }
    }
    victim->count = n;
    victim->key = mode;
    victim->pos = first;
    std::memcpy(victim->frames, frames, n * sizeof *frames);
    touch(*rc, *victim);
    hmemUnlock(g_readCache);
}

// Index 6 is the frame origin. A position below the end met going down, or above the one met going
// up, has no frame to read.
bool beyondMemo(const TrcPosition& pos) {
    const EndMemo& down = g_memo[6][0];
    const EndMemo& up = g_memo[6][1];
    if (down.valid && down.pos.frame == pos.frame && trcPosDisplacement(down.pos, pos) > 0)
        return true;
    return up.valid && up.pos.frame == pos.frame && trcPosDisplacement(up.pos, pos) < 0;
}

void setMemo(const TrcPosition& last, uint8_t dir) {
    const uint16_t k = dbTrcDllConvertOriginToDLLBody(last.origin);
    if (k > 6) return;
    EndMemo& m = g_memo[k][dir == DBTRC_DIR_DOWN ? 0 : 1];
    // For the same origin only a farther end replaces the memo: a downward end at 10 is kept when
    // 8 is reported. Another origin frame replaces it outright.
    if (m.valid && samePlace(m.pos, last)) {
        const int64_t d = trcPosDisplacement(m.pos, last);
        if (dir == DBTRC_DIR_DOWN ? d <= 0 : d >= 0) return;
    }
    m.valid = true;
    m.pos = last;
}

// Seek then read; *ENDED when the read met the end or delivered nothing.
int readEx(const ExTrcSeek* seek, ExTrcReq* req, uint8_t (*slots)[TRC_SLOT_SIZE], uint32_t frame,
           uint32_t* position, bool* ended) {
    *ended = false;
    // Reset before the first return, since dbTrcDllReadData loops over this count even when the
    // read failed.
    req->frames = 0;
    if (req->num > TRC_READ_MAX) {
        dbTrcDiag("dbTrcDllBrkTrcReadEx", "Read Count Over");
        return 1;
    }
    uint32_t at = frame;
    if (int rc = dbTrcDllSeek(seek, &at)) return rc;
    // Zeroed, so space the kernel left unwritten has type 0, which stops the record walk.
    uint8_t buf[TRC_READ_MAX * TRC_SLOT_SIZE] = {};
    req->buf = buf;
    req->bytes = 0;
    uint32_t pos = at;
    if (int rc = BrkTrcRead(req, &pos)) {
        req->frames = 0;
        forgetPosition();
        return rc;
    }
    *position = pos;
    const uint32_t delivered = req->frames;
    TrcPosCache c;
    loadCache(&c);
    // A position outside the known range means the read left the trace; its records are discarded
    // and the position is forgotten.
    if ((c.state & kRange) && (pos < c.first || pos > c.last)) {
        req->frames = 0;
        forgetPosition();
        return kDrvNoTraceBlock;
    }
    uint8_t tmp[TRC_READ_MAX][TRC_SLOT_SIZE];
    const uint32_t n = dbTrcDllWalkRecords(buf, sizeof buf, delivered, tmp);
    req->frames = n;
    int rc = 0;
    if (n < delivered) {
        // The kernel's position no longer follows from the records walked.
        c.state &= uint8_t(~(kCurrent | kLastSeek));
    } else if (n == 0) {
        *ended = true;
        rc = kDrvNoTraceBlock;
    } else {
        uint32_t moved = n;
        // The position normally moves past the last record. If it still names that record's frame,
        // the end was met: after 16 records the move was only 15. The records stay valid although
        // the code reports an end.
        if (pos == trcLe32(tmp[n - 1] + 4)) {
            --moved;
            *ended = true;
            rc = kDrvNoTraceBlock;
        }
        c.current = pos;
        c.state |= kCurrent;
        recordMove(c, req->mode, moved, req->direct);
    }
    storeCache(c);
    // Upward reads deliver the latest frame first; turning them round gives callers ascending
    // order in both directions.
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(slots[req->direct == 1 ? n - 1 - i : i], tmp[i], TRC_SLOT_SIZE);
    return rc;
}

} // namespace

// ---- Flags and the hook ----

namespace {
const char* g_lastDiag = "";
}

void dbTrcDiag(const char*, const char* text) {
    // Keeps the pointer and not a copy, so the text must outlive the call, as a string literal
    // does.
    g_lastDiag = text ? text : "";
}

const char* dbTrcDiagLastText() {
    return g_lastDiag;
}

void trcSetMoveFlag(int on) {
    g_move = on != 0;
}
int trcGetMoveFlag() {
    return g_move;
}
void trcSetRefreshPending(int on) {
    g_pending = on != 0;
}
int trcGetRefreshPending() {
    return g_pending;
}
void dbTrcDatClearPending() {
    g_pending = false;
    g_move = false;
}

// ---- Codes and positions ----

uint16_t dbTrcDllModeOf(uint16_t mode) {
    // The order of the tests matters: select decides first, then search, snap and fourth. Pick-up
    // with snap gives 3; a word with none of these bits gives 1, the mode in which frame numbers
    // are consecutive.
    if (mode & TRC_MODE_SELECT) return (mode & TRC_MODE_PICKUP) ? 4 : 1;
    if (mode & TRC_MODE_SEARCH) return 4;
    if (mode & TRC_MODE_SNAP) return 3;
    if (mode & TRC_MODE_FOURTH) return 5;
    return 1;
}

uint16_t dbTrcDllConvertOriginToDLLBody(uint8_t origin) {
    switch (origin) {
    case DBTRC_ORG_FIRST: return 0;
    case DBTRC_ORG_TRIGGER: return 3;
    case DBTRC_ORG_LAST: return 2;
    case DBTRC_ORG_TOP: return 4;
    case DBTRC_ORG_BOTTOM: return 5;
    case DBTRC_ORG_FRAME: return 6;
    default:
        dbTrcDiag("dbTrcDllConvertOriginToDLLBody", "Origin Type Error");
        // An unknown origin is reported and treated as the bottom. Kernel origin 1, the current
        // frame, is not reachable from here.
        return 5;
    }
}

uint16_t dbTrcDllConvertDirectToDLLBody(uint8_t direction) {
    switch (direction) {
    case DBTRC_DIR_DOWN: return 0;
    case DBTRC_DIR_UP: return 1;
    default: dbTrcDiag("dbTrcDllConvertDirectToDLLBody", "Direct Error"); return 0;
    }
}

void trcPosMove(TrcPosition* pos, uint32_t n, uint8_t direction) {
    // With a count of 0 the old direction means nothing, so the new move sets both.
    if (pos->count == 0) {
        pos->direction = direction;
        pos->count = n;
    } else if (pos->direction == direction) {
        pos->count += n;
    } else if (n <= pos->count) {
        pos->count -= n;
    } else {
        pos->direction = direction;
        // The move crosses the origin: 3 down followed by 5 up becomes 2 up.
        pos->count = n - pos->count;
    }
}

int64_t trcPosDisplacement(const TrcPosition& a, const TrcPosition& b) {
    // Down counts as positive, so from 3 up to 2 down is 5. The 64-bit type is needed because the
    // distance between two 32-bit counts can exceed 32 bits.
    auto signedOf = [](const TrcPosition& p) {
        return p.direction == DBTRC_DIR_DOWN ? int64_t(p.count) : -int64_t(p.count);
    };
    return signedOf(b) - signedOf(a);
}

// ---- Counts and ranges ----

namespace {

// The frames of KMODE from FIRST, where the kernel stands, read 1024 at a time.
uint32_t countByReads(uint16_t kmode, uint32_t first, void* buf) {
    uint32_t counted = 0, p = first;
    for (bool firstRead = true;; firstRead = false) {
        ExTrcReq r{kmode, 0, kCountChunk, 0, 0, buf};
        uint32_t np = p;
        // A failed read ends the count with what was reached so far.
        if (BrkTrcRead(&r, &np) != 0) break;
        const uint32_t n = std::min<uint32_t>(r.frames, kCountChunk);
        if (np == p) {
            // Ended where it started: that frame was counted by the read before.
            counted += firstRead ? n : (n ? n - 1 : 0);
            break;
        }
        counted += n;
        p = np;
        if (n == 0) break;
    }
    return counted;
}

// The same without a buffer: seeks forward from the first frame, 64 frames
// at a time, the step halved at the end; 0 when 1024 seeks do not get there.
uint32_t countBySeeks(uint16_t kmode) {
    // The first frame is counted already. As a kernel count includes its origin, a step of 64 adds
    // 63 frames.
    uint32_t counted = 1, step = 64, pos = 0;
    ExTrcSeek here{kmode, 1, 0, 0};
    BrkTrcSeek(&here, &pos);
    for (int i = 0; i < 1024; ++i) {
        ExTrcSeek s{kmode, 1, step, 0};
        uint32_t np = pos;
        if (BrkTrcSeek(&s, &np) == 0) {
            if (np == pos) return counted;
            counted += step - 1;
            pos = np;
        } else if (step / 2 < 2) {
            // A step of 2 moves one frame and is the smallest tried. With 100 frames the count
            // goes 64, 95, 98, 99, 100, provided seeks past the end are refused.
            return counted;
        } else {
            step /= 2;
        }
    }
    return 0;
}

// The range and count of kernel read mode KMODE, counted when not cached.
bool rangeOf(uint16_t kmode, TrcPosCache* c) {
    if (!loadCache(c)) return false;
    // The cached range does not record its mode, so the position cache has to be cleared before
    // the range of another mode is asked for.
    if (c->state & kRange) return true;
    dnlWaitCursor wait;
    uint32_t first = 0, last = 0, counted = 0;
    ExTrcSeek top{kmode, 4, 1, 0};
    int rc = BrkTrcSeek(&top, &first);
    // In mode 1 the range itself gives the count. The other modes leave frames out, so theirs have
    // to be counted.
    if (!rc && kmode != 1) {
        HGLOBAL mem = hmemAlloc(GMEM_MOVEABLE, uint32_t(kCountChunk) * TRC_SLOT_SIZE);
        if (void* buf = hmemLock(mem)) {
            counted = countByReads(kmode, first, buf);
            hmemUnlock(mem);
        } else {
            counted = countBySeeks(kmode);
        }
        hmemRelease(&mem);
    }
    if (!rc) {
        ExTrcSeek bottom{kmode, 5, 1, 1};
        rc = BrkTrcSeek(&bottom, &last);
    }
    if (rc) {
        c->frames = c->first = c->last = 0;
        c->state &= uint8_t(~(kCurrent | kLastSeek));
    } else {
        c->first = first;
        c->last = last;
        c->frames = last - first + 1;
        // The span is an upper limit: from 10 to 109 it is 100, and 7 counted frames make it 7. A
        // count of 0 means unknown and keeps the span.
        if (counted && counted < c->frames) c->frames = counted;
        c->current = last;
        // The kernel now stands on the last frame, but these direct calls went past the seek
        // record, so that is dropped.
        c->state = uint8_t((c->state | kCurrent) & ~kLastSeek);
    }
    // Set after a failure too, so the slow count is not repeated at each call. Later calls then
    // succeed with 0 frames, which callers must check for.
    c->state |= kRange;
    storeCache(*c);
    return rc == 0;
}

} // namespace

int dbTrcDllGetCount(uint16_t mode, uint32_t* count) {
    TrcPosCache c;
    const bool ok = rangeOf(dbTrcDllModeOf(mode), &c);
    *count = c.frames;
    return ok ? 0 : -1;
}

int dbTrcDllGetRange(uint16_t mode, uint32_t* first, uint32_t* last) {
    TrcPosCache c;
    // An empty trace counts as a failure here, whereas dbTrcDllGetCount can report 0 frames with
    // success.
    if (!rangeOf(dbTrcDllModeOf(mode), &c) || c.frames == 0) {
        *first = *last = 0;
        return -1;
    }
    *first = c.first;
    *last = c.last;
    return 0;
}

// ---- Seeks ----

int dbTrcDllSeek(const ExTrcSeek* req, uint32_t* frame) {
    ExTrcSeek r = *req;
    const uint32_t originFrame = *frame;
    TrcPosCache c;
    const bool have = loadCache(&c);
    // The kernel still stands at a known distance from the same origin, so the request can be made
    // from the current frame.
    if (have && r.origin != 1 && (c.state & kLastSeek) && (c.state & kCurrent) &&
        c.seekMode == r.mode && c.seekOrigin == r.origin &&
        (r.origin != 6 || c.seekFrame == originFrame) && c.seekCount != 0) {
        if (c.seekDirection == r.direct) {
            if (r.count == c.seekCount) {
                // Already there: a zero move in mode 1, which rawSeek answers from the cache.
                r.mode = 1;
                r.count = 0;
            } else if (r.count > c.seekCount) {
                r.count -= c.seekCount;
            } else {
                // After 100 down from the top, a request for 90 becomes 10 up, and one for 110
                // becomes 10 down in the branch above.
                r.count = c.seekCount - r.count;
                r.direct = uint16_t(r.direct ^ 1);
            }
        } else {
            // The two lie on opposite sides of the origin: from 5 up to 3 down takes 8 down.
            r.count += c.seekCount;
        }
        r.origin = 1;
    }
    int rc = rawSeek(r, frame);
    // Without a trigger frame the move is made from the bottom, and the record below then names
    // the bottom as its origin.
    if (rc == kDrvNoTriggerFrame && r.origin == 3) {
        r.origin = 5;
        rc = rawSeek(r, frame);
    }
    if (rc) {
        forgetPosition();
        return rc;
    }
    loadCache(&c);
    c.current = *frame;
    c.state |= kCurrent;
    if (r.origin == 1) {
        // A zero move returns early in recordMove, so the mode 1 put in for it above does not cost
        // the record.
        recordMove(c, r.mode, r.count, r.direct);
    } else {
        c.seekMode = r.mode;
        c.seekOrigin = r.origin;
        c.seekCount = r.count;
        c.seekDirection = r.direct;
        c.seekFrame = r.origin == 6 ? originFrame : 0;
        c.state |= kLastSeek;
    }
    storeCache(c);
    return 0;
}

int dbTrcDllSeekOrigin(uint16_t mode, uint16_t origin, uint32_t* frame) {
    // Last and bottom are approached upwards, the other origins downwards.
    const ExTrcSeek s{mode, origin, 0, uint16_t(origin == 2 || origin == 5 ? 1 : 0)};
    return dbTrcDllSeek(&s, frame);
}

int dbTrcDllSeekCurrent(uint16_t mode, uint32_t* frame) {
    const ExTrcSeek s{mode, 1, 0, 0};
    return dbTrcDllSeek(&s, frame);
}

int dbTrcDllPosToSeek(uint16_t mode, const TrcPosition& pos, ExTrcSeek* s) {
    // A search without pick-up is positioned in mode 1, among all frames, even where the read
    // itself uses mode 4.
    s->mode = (mode & TRC_MODE_SEARCH) && !(mode & TRC_MODE_PICKUP) ? 1 : dbTrcDllModeOf(mode);
    int rc = 0;
    // Origins from FIRST to LAST depend on where the kernel stands, so it is first put on the
    // caret frame, or at the bottom while the move flag is set.
    if (pos.origin >= DBTRC_ORG_FIRST && pos.origin <= DBTRC_ORG_LAST) {
        uint32_t f = g_move ? 0 : trcGetCaretFrame();
        const ExTrcSeek pre{1, uint16_t(g_move ? 5 : 6), 0, 0};
        rc = dbTrcDllSeek(&pre, &f);
    }
    s->origin = dbTrcDllConvertOriginToDLLBody(pos.origin);
    s->count = pos.count;
    if (pos.count)
        s->direct = dbTrcDllConvertDirectToDLLBody(pos.direction);
    else if (s->origin == 0 || s->origin == 4)
        s->direct = 0;
    else if (s->origin == 2 || s->origin == 5)
        s->direct = 1;
    else
        s->direct = dbTrcDllConvertDirectToDLLBody(pos.direction);
    return rc;
}

// ---- Reads ----

int dbTrcDllBrkTrcReadEx(const ExTrcSeek* seek, ExTrcReq* req, uint8_t (*slots)[TRC_SLOT_SIZE],
                         uint32_t frame, uint32_t* position) {
    bool ended = false;
    return readEx(seek, req, slots, frame, position, &ended);
}

int dbTrcDllReadData(uint16_t mode, const TrcPosition& pos, uint32_t count, uint8_t direction,
                     TrcDecodedFrame* out, uint32_t* got) {
    *got = 0;
    if (count > TRC_READ_MAX) {
        dbTrcDiag("dbTrcDllReadData", "count");
        return 1;
    }
    ExTrcSeek seek{};
    if (int rc = dbTrcDllPosToSeek(mode, pos, &seek)) return rc;
    ExTrcReq req{};
    req.mode = dbTrcDllModeOf(mode);
    req.direct = dbTrcDllConvertDirectToDLLBody(direction);
    req.num = count;
    uint8_t slots[TRC_READ_MAX][TRC_SLOT_SIZE];
    uint32_t position = 0;
    bool ended = false;
    const int rc = readEx(&seek, &req, slots, pos.frame, &position, &ended);
    // A record that cannot be decoded is skipped and the rest move together, so OUT has no gaps.
    for (uint32_t i = 0; i < req.frames; ++i)
        if (dbTrcDllDecodeRecord(slots[i], &out[*got]) == 0) ++*got;
    // -1 can come with valid frames, so callers must look at *GOT before they give up.
    if (ended) return -1;
    if (rc == 0 && *got) {
        // OUT ascends, so the frame reached last is at its end after a downward read and at its
        // start after an upward one.
        const uint32_t last = req.direct == 0 ? out[*got - 1].frame : out[0].frame;
        if (position == last) return -1;
    }
    return rc;
}

int dbTrcDllReadFrame(uint16_t mode, const TrcPosition& pos, uint8_t direction,
                      TrcDecodedFrame* out) {
    // A failed call leaves a zeroed frame and no remains of an earlier one.
    std::memset(out, 0, sizeof *out);
    uint32_t count = 0, first = 0, last = 0;
    if (dbTrcDllGetCount(mode, &count) != 0 || count == 0 ||
        dbTrcDllGetRange(mode, &first, &last) != 0)
        return -1;
    if (pos.origin == DBTRC_ORG_FRAME && beyondMemo(pos)) return -1;
    const bool cached = mode & TRC_MODE_CACHE;
    if (cached && lookup(mode, pos, 1, direction, out)) return 0;
    TrcPosition at = pos;
    uint8_t dir = direction;
    // May change both start and direction, so from here on AT and DIR describe the read while POS
    // still names the wanted frame.
    if (cached) align(mode, pos, direction, &at, &dir);
    TrcDecodedFrame frames[TRC_READ_MAX];
    uint32_t got = 0;
    const int rc = dbTrcDllReadData(mode, at, TRC_READ_MAX, dir, frames, &got);
    TrcPosition firstPos = at;
    if (dir == DBTRC_DIR_UP && got > 1) trcPosMove(&firstPos, got - 1, DBTRC_DIR_UP);
    // An error together with frames means that an end was met; the farthest frame reached is
    // remembered for beyondMemo.
    if (rc != 0 && got > 0) {
        TrcPosition end = at;
        if (got > 1) trcPosMove(&end, got - 1, dir);
        setMemo(end, dir);
    }
    if (got == 0) return rc ? rc : -1;
    store(mode, firstPos, frames, got);
    if (cached) {
        // After align the wanted frame can be anywhere in the run. If 16 frames end just before a
        // cached run and POS is 3 before it, the index is 13.
        const int64_t d = trcPosDisplacement(firstPos, pos);
        if (d < 0 || d >= int64_t(got)) return -1;
        *out = frames[d];
    } else {
        *out = dir == DBTRC_DIR_DOWN ? frames[0] : frames[got - 1];
    }
    return 0;
}

int dbTrcDllReadFrameRun(uint16_t mode, TrcPosition* pos, uint32_t n, uint8_t direction,
                         TrcDecodedFrame* out, uint32_t* got) {
    *got = 0;
    while (*got < n) {
        if (int rc = dbTrcDllReadFrame(mode, *pos, direction, &out[*got])) return rc;
        ++*got;
        // POS moves only past delivered frames, so after an error it names the first frame not
        // read.
        trcPosMove(pos, 1, direction);
    }
    return 0;
}

int dbTrcDllReadFrames(uint16_t mode, TrcPosition* pos, uint32_t n, uint8_t direction,
                       TrcDecodedFrame* out, uint32_t* got) {
    *got = 0;
    while (*got < n) {
        if ((mode & TRC_MODE_CACHE) && lookup(mode, *pos, 1, direction, &out[*got])) {
            ++*got;
            trcPosMove(pos, 1, direction);
            continue;
        }
        TrcDecodedFrame tmp[TRC_READ_MAX];
        uint32_t g = 0;
        const uint32_t want = std::min<uint32_t>(TRC_READ_MAX, n - *got);
        const int rc = dbTrcDllReadData(mode, *pos, want, direction, tmp, &g);
        // OUT is filled in the direction of travel: the ascending block is reversed for upward
        // reads, so with 16 frames the first one out is tmp[15].
        for (uint32_t i = 0; i < g; ++i)
            out[*got + i] = tmp[direction == DBTRC_DIR_DOWN ? i : g - 1 - i];
        *got += g;
        if (g) trcPosMove(pos, g, direction);
        if (rc) return rc;
        // A read that succeeds without frames would otherwise repeat for ever.
        if (g == 0) return -1;
    }
    return 0;
}

// ---- Ordinals ----

uint32_t dbTrcDllLineOfFrame(uint16_t mode, uint32_t* frame) {
    uint32_t count = 0, first = 0, last = 0;
    if (dbTrcDllGetCount(mode, &count) != 0 || count == 0 || *frame == 0) return 0;
    if (dbTrcDllGetRange(mode, &first, &last) != 0) return 0;
    const uint16_t kmode = dbTrcDllModeOf(mode);
    // Frame numbers are consecutive here, so the line is a subtraction. The other modes have to
    // search by seeks.
    if (kmode == 1) return *frame >= first ? *frame - first : 0;
    const uint32_t target = *frame;
    uint32_t saved = 0;
    // The search below moves the kernel, so its position is noted here and put back at the end.
    dbTrcDllSeekCurrent(1, &saved);
    uint32_t n = std::min(count / 2, target), pos = 0;
    auto fromTop = [&](uint32_t k) {
        const ExTrcSeek s{kmode, 4, k, 0};
        return dbTrcDllSeek(&s, &pos);
    };
    // If the first guess lies beyond the end, it starts again from the largest power of two not
    // above it, or 2, and halves until a seek succeeds.
    if (fromTop(n) != 0) {
        static const uint32_t kSteps[] = {8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16};
        uint32_t m = 2;
        for (uint32_t s : kSteps)
            if (s <= n) {
                m = s;
                break;
            }
        n = m;
        while (fromTop(n) != 0) {
            if (n == 0) return 0;
            n /= 2;
        }
    }
    uint32_t ordinal = n;
    // Position and ordinal change together and only on success, so a failed step leaves a matching
    // pair.
    auto step = [&](uint32_t k, bool up) {
        const ExTrcSeek s{kmode, 1, k, uint16_t(up ? 1 : 0)};
        uint32_t p = pos;
        if (dbTrcDllSeek(&s, &p) != 0) return false;
        pos = p;
        ordinal = up ? ordinal - k : ordinal + k;
        return true;
    };
    // Halving steps bring the position near the target; single steps then finish.
    for (uint32_t k = n / 2; pos != target && k > 1; k /= 2)
        step(k, target < pos);
    if (pos != target) {
        const bool up = target < pos;
        for (uint32_t guard = 0; guard < count && pos != target; ++guard) {
            if (!step(1, up)) break;
            // The target was passed, so this mode has no such frame; the caller gets the frame
            // reached and its line instead.
            if (up ? pos < target : pos > target) break;
        }
    }
    *frame = pos;
    const ExTrcSeek back{1, 6, 0, 0};
    dbTrcDllSeek(&back, &saved);
    return ordinal;
}

// ---- Search ----

int dbTrcDllSetSearch(const uint8_t* p) {
    // Access status codes of the condition to the kernel's (16: any other).
    static const uint8_t kStatus[15] = {16, 16, 0, 1, 12, 3, 4, 5, 9, 10, 11, 6, 7, 8, 2};
    const uint16_t code = trcLe16(p);
    // Code 4 becomes 12; codes from 15 up are sent as 16 as well.
    const uint16_t status = code < 15 ? kStatus[code] : 16;
    uint16_t size = 0xFFFF;
    switch (trcLe16(p + 2)) {
    case 1: size = 3; break;
    case 8: size = 0; break;
    case 16: size = 1; break;
    case 32: size = 2; break;
    case 64: size = 4; break;
    default: break;
    }
    // A bit access is sent to the kernel as a byte access, but is refused with status 12 or 2.
    if (size == 3) {
        if (status == 12 || status == 2) return kDrvBadCondition;
        size = 0;
    }
    ExTrcSearch s{};
    for (int i = 0; i < 5; ++i)
        s.d32[i] = trcLe32(p + 4 + 4 * i);
    s.d16[0] = size;
    s.d16[1] = status;
    s.d16[2] = 0;
    s.d16[3] = 0xFFFF;
    return BrkTrcSearch(0, &s);
}

// ---- Caches ----

void dbTrcDllCacheClear() {
    // The memos go first, so they are cleared even when there is no read cache to lock.
    for (auto& m : g_memo)
        m[0].valid = m[1].valid = false;
    auto* rc = static_cast<ReadCache*>(hmemLock(g_readCache));
    if (!rc) return;
    rc->used = 0;
    for (ReadSlot& s : rc->slots)
        s.count = 0;
    hmemUnlock(g_readCache);
}

void dbTrcDllPosCacheClear() {
    TrcPosCache c;
    if (!loadCache(&c)) return;
    // Clearing the flags is enough, since no field is used without its bit.
    c.state = 0;
    storeCache(c);
}

void dbTrcDllCacheRelease() {
    hmemRelease(&g_readCache);
}

bool dbTrcDllPosCacheGet(TrcPosCache* out) {
    return loadCache(out);
}

void dbTrcDatReset(int reason, HWND) {
    if (reason != 4) return;
    TrcSlotRequest r{TRC_KIND_LINEMAP, 0, 0, 0};
    // Only fetches the line map; if there is none, nothing has to be cleared.
    if (trcSlotBlock(TRC_SLOT_GET, &r) == 0) {
        HGLOBAL h{r.handle};
        if (void* p = hmemLock(h)) {
            std::memset(p, 0, TRC_LINEMAP_SIZE);
            hmemUnlock(h);
        }
    }
    dbTrcDllPosCacheClear();
    dbTrcDllCacheClear();
}

// ---- The pane ----

void trcGetModeWord(HWND pane, uint16_t* word) {
    const TrcWndData d = trcPaneData(pane);
    TrcDisplayItems items{};
    trcDispItemsGet(pane, &items);
    uint16_t w = TRC_MODE_CACHE;
    // Source lines belong to the fetch side, so they are left out when its columns and the
    // disassembly are all hidden.
    if ((d.mix & 8) && (items.fetchAddr || items.fetchRadix || items.fetchStatus || items.disasm))
        w |= TRC_MODE_MIX;
    switch (d.pickUp) {
    case TRC_CMD_PICKUP_SEARCH: w |= TRC_MODE_PICKUP | TRC_MODE_SEARCH; break;
    case TRC_CMD_PICKUP_SNAP: w |= TRC_MODE_PICKUP | TRC_MODE_SNAP; break;
    case TRC_CMD_PICKUP_FOURTH: w |= TRC_MODE_PICKUP | TRC_MODE_FOURTH; break;
    default: break;
    }
    *word = w;
}

uint32_t trcGetCaretFrame() {
    HWND view = trcGetActiveView();
    if (!view) return 0;
    HWND grid = GetDlgItem(view, kTraceGrid);
    const LRESULT row = grid ? SendMessageA(grid, VCM_GETCURROW, 0, 0) : -1;
    const uint32_t line = row < kPaneBase + 1 ? 0 : uint32_t(row - kPaneBase);
    uint16_t word = 0;
    trcGetModeWord(view, &word);
    uint32_t count = 0, first = 0, last = 0;
    if (dbTrcDllGetCount(word, &count) != 0 || count == 0) return 0;
    dbTrcDllGetRange(word, &first, &last);
    if (line == 0) return first;
    if (line >= count - 1) return last;
    if (!(word & TRC_MODE_PICKUP)) return first + line;
    const uint16_t kmode = dbTrcDllModeOf(word);
    TrcPosCache c;
    loadCache(&c);
    ExTrcSeek s{};
    uint32_t frame = 0;
    if ((c.state & kCaret) && c.caretMode == word) {
        const bool up = line < c.caretLine;
        s = ExTrcSeek{kmode, 6, up ? c.caretLine - line : line - c.caretLine, uint16_t(up ? 1 : 0)};
        frame = c.caretFrame;
    } else if (line < count / 2) {
        s = ExTrcSeek{kmode, 4, line, 0};
    } else {
        s = ExTrcSeek{kmode, 5, count - line - 1, 1};
    }
    if (dbTrcDllSeek(&s, &frame) != 0) return last;
    // Loaded again because the seek has stored a new position; writing back the older copy would
    // undo it.
    loadCache(&c);
    c.caretMode = word;
    c.caretFrame = frame;
    c.caretLine = line;
    c.state |= kCaret;
    storeCache(c);
    return frame;
}
