/*
 * Keeps a memory map as a handle-based list of areas and moves it between the list, display lines,
 * project-file text and the configuration kernel's Cfg calls. Additions go through confAddArea,
 * which cuts or joins the areas a new one overlaps and then sorts, and the overlap pass and the
 * joined display both rely on that order. List nodes are read and written as copies, so a change
 * to an area counts only once it is written back. Clipping to a chip's limits is a separate step
 * that works on a single area and does not touch the list.
 */
#include "confmap.h"

#include "confquery.h"
#include "prjkeys.h"

#include <mvxcore.h>
#include <mvxerr.h>
#include <mvxmfc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Source of the node keys. Removal goes by key, so two live nodes must not share one; resetting
// the counter while a list still holds nodes would hand out keys already in use.
uint16_t areaSeq = 0;

constexpr uint16_t kEntrySize = sizeof(confMapEntry);

// Copies the area out and releases the lock at once, so callers can alter or remove nodes without
// holding one. On failure the caller's area is left as it was.
bool readArea(HLST h, confMapArea* a) {
    auto* p = static_cast<confMapArea*>(hlstLockData(h));
    if (!p) return false;
    *a = *p;
    hlstUnlock(h);
    return true;
}

void writeArea(HLST h, const confMapArea& a) {
    if (auto* p = static_cast<confMapArea*>(hlstLockData(h))) {
        *p = a;
        hlstUnlock(h);
    }
}

bool appendArea(HLST* list, const confMapArea& a) {
    HLST node = 0;
    if (hlstAppendNew(list, kEntrySize, ++areaSeq, &node) != 0) return false;
    writeArea(node, a);
    return true;
}

// Bits 0x01 and 0x20 of the flags are masked out, so areas that differ just in those still count
// as equal and are joined.
bool sameKind(const confMapArea& a, const confMapArea& b) {
    return a.attribute == b.attribute && (a.flags & 0xFFDE) == (b.flags & 0xFFDE) &&
           a.kind == b.kind;
}

// Orders by start address, with the stack area behind all others whatever its address.
int sortAreas(const HLST* x, const HLST* y) {
    confMapArea a{}, b{};
    readArea(*x, &a);
    readArea(*y, &b);
    bool sa = a.flags & CONF_FLAG_STACK, sb = b.flags & CONF_FLAG_STACK;
    if (sa != sb) return sa ? 1 : -1;
    return a.start < b.start ? -1 : 1;
}

// A protected area takes over the attribute of the area it cuts into. This lets confApplyAreaArray
// see the pieces around it as one continuous user area again.
void takeAttribute(confMapArea* n, const confMapArea& o) {
    if (n->flags & CONF_FLAG_PROTECT) n->attribute = o.attribute;
}

// Merges N into the list by the overlap rules; true when N was absorbed.
bool mergeArea(confMapArea* n, HLST* list) {
    // Needs the list in ascending order: the walk stops at the first area lying wholly above N.
    // Stack and protected areas are passed over and stay uncut.
    for (HLST h = *list; h;) {
        confMapArea o{};
        if (!readArea(h, &o)) return true;
        // Fetched before any change, because the node itself may be removed below.
        HLST next = hlstNext(h);
        if (o.flags & (CONF_FLAG_STACK | CONF_FLAG_PROTECT)) {
            h = next;
            continue;
        }
        bool eq = sameKind(*n, o);
        // Merely adjacent equal areas stay two areas (one display entry).
        if (n->start < o.start && n->end < o.start) return false;
        // N covers the front of O. An equal O grows down to N's start and absorbs it; otherwise O
        // is cut to begin just after N.
        if (n->start <= o.start && n->end < o.end) {
            if (!eq) takeAttribute(n, o);
            o.start = eq ? n->start : n->end + 1;
            writeArea(h, o);
            return eq;
        }
        // N lies strictly inside O. With a different kind O splits: 1000-4FFF cut by 2000-2FFF
        // leaves 1000-1FFF and a new node 3000-4FFF. The tail is appended out of order, which
        // confAddArea's sort puts right.
        if (n->start > o.start && n->end < o.end) {
            if (eq) return true;
            takeAttribute(n, o);
            confMapArea tail = o;
            tail.start = n->end + 1;
            o.end = n->start - 1;
            writeArea(h, o);
            appendArea(list, tail);
            return false;
        }
        // N begins inside O and reaches at least to its end, so O either grows to N's end or is
        // cut to stop just before N.
        if (n->start > o.start && n->start <= o.end) {
            if (eq) {
                o.end = n->end;
                writeArea(h, o);
                return true;
            }
            takeAttribute(n, o);
            o.end = n->start - 1;
            writeArea(h, o);
        } else if (n->start > o.end) {
        } else {
            // N covers O completely, so O goes, even when both are equal; N itself is added by the
            // caller.
            takeAttribute(n, o);
            hlstRemove(list, hlstGetKey(h));
        }
        h = next;
    }
    return false;
}

bool mergesDisplay(const confMapArea& a) {
    return a.flags != CONF_FLAG_STACK && a.flags != CONF_FLAG_PROTECT;
}

std::string loadText(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

int mapLineId(const confMapArea& a) {
    if (a.flags & CONF_FLAG_STACK) return 3250;
    if (a.flags & CONF_FLAG_PROTECT) return 3248;
    if (a.attribute & CONF_ATTR_EMROM) return 3241;
    if (a.attribute & CONF_ATTR_EMRAM) return 3242;
    if (a.attribute & CONF_ATTR_TARGET) return 3243;
    return 0;
}

// Four digits are a minimum: 0x10000 comes out as 10000.
std::string hex4(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

} // namespace

void confResetSequence() { areaSeq = 0; }

int confAreaNameId(const confMapArea& a) {
    if (a.flags & CONF_FLAG_STACK) return 408;
    if (a.flags & CONF_FLAG_PROTECT) return 407;
    if (a.attribute & CONF_ATTR_EMROM) return 400;
    if (a.attribute & CONF_ATTR_EMRAM) return 401;
    if (a.attribute & CONF_ATTR_TARGET) return 402;
    return 0;
}

// Returns the number of areas after the call, which need not grow: an absorbed or reversed area
// adds none, and a covered one disappears.
int confAddArea(const confMapArea* area, HLST* list) {
    // A reversed range would cut its neighbours into nonsense.
    if (area->start > area->end) return hlstCount(*list);
    confMapArea n = *area;
    bool absorbed = false;
    // The list holds one stack area, so a new one replaces the old. It does not cut other areas,
    // since it lies over them rather than beside them in the map.
    if (n.flags & CONF_FLAG_STACK) {
        for (HLST h = *list; h; h = hlstNext(h)) {
            confMapArea o{};
            if (readArea(h, &o) && (o.flags & CONF_FLAG_STACK)) {
                hlstRemove(list, hlstGetKey(h));
                // The loop must end here, as its step would read the node just removed.
                break;
            }
        }
    } else {
        absorbed = mergeArea(&n, list);
    }
    if (!absorbed) appendArea(list, n);
    hlstSort(list, sortAreas);
    return hlstCount(*list);
}

int confGetArea(HLST list, int n, confMapArea* area) {
    HLST h = hlstNth(list, n);
    return h && readArea(h, area) ? 0 : -1;
}

// A line can stand for several nodes: 1000-1FFF and 2000-2FFF with equal attribute and kind show
// as 1000-2FFF. Line numbers are therefore not list positions. Areas whose flags are exactly stack
// or protect keep a line of their own.
std::vector<confDisplayEntry> confDisplayEntries(HLST list) {
    std::vector<confDisplayEntry> out;
    confMapArea last{};
    for (HLST h = list; h; h = hlstNext(h)) {
        confMapArea a{};
        if (!readArea(h, &a)) break;
        if (!out.empty() && a.attribute == last.attribute && a.kind == last.kind &&
            a.start == last.end + 1 && mergesDisplay(a) && mergesDisplay(last))
            out.back().end = a.end;
        else
            out.push_back({confAreaNameId(a), a.start, a.end});
        last = a;
    }
    return out;
}

std::string confEntryText(const confDisplayEntry& e) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%-13s %04X - %04X", loadText(e.nameId).c_str(),
                  unsigned(e.start), unsigned(e.end));
    return buf;
}

// Rebuilds the display lines to turn the line number into an address range, then removes the nodes
// lying within it, so a joined line goes as a whole.
bool confDeleteEntry(HLST* list, int line) {
    auto entries = confDisplayEntries(*list);
    if (line < 0 || size_t(line) >= entries.size()) return false;
    const confDisplayEntry& e = entries[size_t(line)];
    for (HLST h = *list; h;) {
        HLST next = hlstNext(h);
        confMapArea a{};
        if (readArea(h, &a) && a.start >= e.start && a.end <= e.end)
            hlstRemove(list, hlstGetKey(h));
        h = next;
    }
    return true;
}

// VALUE is written only on success. Parsing stops at the first non-hex character, so "12G" gives
// 12.
bool confParseAddrText(const char* text, uint32_t* value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p) return false;
    // Hexadecimal digits up to the first other character; no sign, no
    // prefix. A value past 32 bits stays at the top.
    uint64_t v = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const int c = std::tolower(static_cast<unsigned char>(*p));
        // The 64-bit intermediate keeps the multiplication from wrapping before the limit is
        // applied; once at the limit, further digits leave it there.
        v = std::min<uint64_t>(v * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10), 0xFFFFFFFFu);
    }
    // VALUE may lie unaligned in a packed record.
    const uint32_t got = uint32_t(v);
    // A zero result is ambiguous: the text may mean zero or may not start with a number. The scan
    // below accepts "0", "000" and "0x0", but refuses "0x10", whose digits end at the x, and "G".
    if (v != 0) {
        std::memcpy(value, &got, sizeof got);
        return true;
    }
    int zeros = 0;
    bool xSeen = false;
    for (const char* q = text; *q; ++q) {
        if (*q == ' ' || *q == '\t') continue;
        if (*q == '0') {
            ++zeros;
        } else if ((*q == 'x' || *q == 'X') && !xSeen && zeros == 1 && q > text && q[-1] == '0') {
            xSeen = true;
        } else {
            return false;
        }
    }
    if (zeros == 0) return false;
    std::memset(value, 0, sizeof *value);
    return true;
}

// Returns 2 when nothing of the area is left, else 0. SECOND may be null; otherwise it is cleared
// first, so a filled range there means the area was split.
int confClipAreaTo(const confChipLimits& chip, confMapArea* a, confMapArea* second) {
    if (second) *second = confMapArea{};
    if (a->start > a->end) return 2;
    // These areas pass unclipped, with their range as given.
    if (a->flags & (CONF_FLAG_STACK | CONF_FLAG_PROTECT | 0x20)) return 0;
    // An area clipped earlier starts again from the range first asked for, so switching to a chip
    // with wider limits can give back what a narrower one took. Equal request bounds mean nothing
    // is stored.
    if (a->reqStart != a->reqEnd) {
        a->start = a->reqStart;
        a->end = a->reqEnd;
        a->reqStart = a->reqEnd = 0;
    }
    uint32_t lo = a->start, hi = a->end;
    if (lo > hi) return 2;
    uint32_t romLow = chip.romKb * 1024;
    lo = std::max(lo, chip.romOwn ? chip.xs : romLow);
    uint32_t upper = chip.xe;
    bool useXram = true;
    // Without an extended range the end of the ROM becomes the upper limit, and a chip with its
    // own ROM setting has no room at all.
    if (chip.xe == 0) {
        if (chip.romOwn) return 2;
        upper = chip.romEnd;
        lo = std::max(lo, romLow);
        useXram = false;
    }
    if (useXram && !chip.xramOwn)
        hi = std::min<uint32_t>(hi, 0xF800 - chip.xramBytes);
    else
        hi = std::min(hi, upper);
    if (lo > hi) return 2;
    uint32_t secStart = 0, secEnd = 0;
    bool split = false;
    if (chip.hsRam) {
        // The range from WS to FFFF is kept free. With hsRam 0x400, WS is FB00, so 8000-1FFFF
        // becomes 8000-FAFF plus a second part 10000-1FFFF. An area starting inside the window is
        // moved up to 10000.
        uint32_t ws = 0xFF00 - chip.hsRam;
        if (lo < ws && hi >= ws) {
            if (hi > 0xFFFF) {
                split = true;
                secStart = 0x10000;
                secEnd = hi;
            }
            hi = ws - 1;
        } else if (lo >= ws && lo <= 0xFFFF) {
            lo = 0x10000;
        }
    }
    // Catches an area wholly inside the window, whose start has just been moved past its end.
    if (lo > hi) return 2;
    // Remembers the request only if clipping changed something. The second part is copied from the
    // first afterwards and so carries the same full request.
    if (lo != a->start || hi != a->end) {
        a->reqStart = a->start;
        a->reqEnd = a->end;
        a->start = lo;
        a->end = hi;
    } else {
        a->reqStart = a->reqEnd = 0;
    }
    if (split && second && secStart != secEnd) {
        *second = *a;
        second->start = secStart;
        second->end = secEnd;
    }
    return 0;
}

// Fills the string resource's ^0 with the start and ^1 with the end; any other ^ is copied as it
// stands.
std::string confMapLineText(const confMapArea& a) {
    std::string t = loadText(mapLineId(a));
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '^' && i + 1 < t.size() && (t[i + 1] == '0' || t[i + 1] == '1')) {
            out += hex4(t[i + 1] == '0' ? a.start : a.end);
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Finds the area type by comparing the text before '=' with the same string resources the lines
// are built from, so a changed resource name makes older lines unreadable. False means the line
// was not taken.
bool confReadMapLine(const char* value, HLST* list) {
    const char* eq = std::strchr(value, '=');
    if (!eq) return false;
    std::string name(value, size_t(eq - value));
    int id = 0;
    for (int t = 3241; t <= 3250 && !id; ++t) {
        std::string tmpl = loadText(t);
        if (!tmpl.empty() && tmpl.substr(0, tmpl.find('=')) == name) id = t;
    }
    if (!id) return false;
    std::string rest(eq + 1);
    size_t dash = rest.find('-');
    std::string first = rest.substr(0, dash);
    // With no dash the end becomes 0, so the range check below rejects the line unless its start
    // is 0 too. Text after a comma is ignored.
    std::string second = dash == std::string::npos ? std::string() : rest.substr(dash + 1);
    second = second.substr(0, second.find(','));
    confMapArea a{};
    a.kind = 1;
    a.start = uint32_t(std::strtoul(first.c_str(), nullptr, 16));
    a.end = uint32_t(std::strtoul(second.c_str(), nullptr, 16));
    if (a.start > a.end) return false;
    switch (id) {
    case 3241: a.attribute = CONF_ATTR_EMROM; break;
    case 3242: a.attribute = CONF_ATTR_EMRAM; break;
    case 3243: a.attribute = CONF_ATTR_TARGET; break;
    case 3248: a.flags = CONF_FLAG_PROTECT; break;
    case 3250: a.flags = CONF_FLAG_STACK; break;
    default: return false;
    }
    confAddArea(&a, list);
    return true;
}

// Keys are numbered from 0 in list order, as confReadMapSection expects them.
int confWriteMapSection(prjKeyCtx* ctx, HLST list) {
    prjSetSection(ctx, 3240);
    prjWriteCount(ctx, hlstCount(list));
    confMapArea a{};
    for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
        prjWriteNumKey(ctx, i, mapLineId(a), hex4(a.start).c_str(), hex4(a.end).c_str());
    return 0;
}

// Adds to what LIST already holds, under the overlap rules, and skips lines it cannot interpret. A
// missing key ends the reading, even if the count promises more.
int confReadMapSection(prjKeyCtx* ctx, HLST* list) {
    prjSetReadSection(ctx, 3240);
    int count = 0;
    prjReadCount(ctx, &count);
    std::vector<char> buf(PRJ_TEXT_MAX);
    for (int i = 0; i < count; ++i) {
        if (prjReadNumKey(ctx, i, buf.data()) < 0) break;
        confReadMapLine(buf.data(), list);
    }
    return 0;
}

// Entries are numbered from 1 and read until the first nonzero code. kMapNoEntry is the normal end
// and is reported as 0; on another code LIST still holds what was read up to then.
uint16_t confReadKernelMap(HLST* list) {
    uint16_t rc = 0;
    for (uint16_t i = 1;; ++i) {
        MapEntry e{};
        rc = confCfgGetMap(i, &e);
        if (rc) break;
        if ((e.memType == 4 && (e.memClass & 0x70)) || (e.mapFlags & CONF_FLAG_PROTECT)) {
            confMapArea a{};
            a.kind = 1;
            a.flags = e.mapFlags;
            a.attribute = e.memClass;
            a.start = e.first;
            a.end = e.last;
            confAddArea(&a, list);
        }
    }
    uint32_t first = 0, last = 0;
    if (CfgGetStackArea(&first, &last) == 0) {
        confMapArea s{};
        s.kind = 1;
        s.flags = CONF_FLAG_STACK;
        s.start = first;
        s.end = last;
        confAddArea(&s, list);
    }
    return rc == kMapNoEntry ? 0 : rc;
}

// Carries on after a failure and returns the first error, so one refused area does not keep the
// others from being set.
uint16_t confApplyAreaArray(const confMapArea* areas, int count) {
    uint16_t first = 0;
    auto keep = [&first](uint16_t rc) {
        if (rc && !first) first = rc;
    };
    std::vector<confMapArea> merged;
    for (int i = 0; i < count; ++i) {
        const confMapArea& a = areas[i];
        // Flags are not compared here. A protected 2000-2FFF that took its attribute from
        // 1000-4FFF rejoins its neighbours if the kinds match, and one user area 1000-4FFF is set;
        // the protection follows from the unmerged array below.
        if (!merged.empty() && merged.back().attribute == a.attribute &&
            merged.back().kind == a.kind && a.start == merged.back().end + 1)
            merged.back().end = a.end;
        else
            merged.push_back(a);
    }
    for (confMapArea& m : merged)
        if (m.attribute & 0x70) keep(CfgSetUserArea(&m.start, &m.end, m.attribute, m.userArg));
    for (int i = 0; i < count; ++i) {
        if (areas[i].flags & CONF_FLAG_STACK)
            keep(CfgSetStackArea(0, areas[i].start, areas[i].end));
        if (areas[i].flags & CONF_FLAG_PROTECT)
            keep(CfgSetPrtctArea(0, areas[i].start, areas[i].end));
    }
    return first;
}

// Stops at the first failure and returns its code. The internal memory sizes are read before the
// user areas are reset and set again afterwards.
uint16_t confResetAreas() {
    uint32_t start = CfgGetAvailAdr(0x104), end = CfgGetAvailAdr(0x204);
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    uint16_t rc = CfgGetImem(&rom, &ram, &bank, &xram);
    if (rc == 0) {
        // Passed as copies because the call takes pointers, while START and END are needed
        // unchanged for the protected range below.
        uint32_t s = start, e = end;
        rc = CfgSetUserArea(&s, &e, 0, 0);
    }
    if (rc == 0) rc = CfgSetImem(rom, ram, bank, xram);
    uint32_t ss = 0, se = 0;
    // A stack area that cannot be read is no error; its reset is just left out.
    if (rc == 0 && CfgGetStackArea(&ss, &se) == 0) rc = CfgSetStackArea(2, ss, se);
    if (rc == 0 && end >= start) rc = CfgSetPrtctArea(2, start, end);
    return rc;
}
