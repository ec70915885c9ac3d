// RAM-monitor areas (sent to the driver and marked in the memory map) and
// the bus-size table (kept in the kernel).
#include "cfg_rrm.h"

#include "cfg_target.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "map_list.h"

#include <exdrv.h>

#include <list>
#include <new>

namespace {

// Keeps two separate tables: the RAM-monitor areas and the bus sizes of address ranges. CfgRRM and
// CfgSetRIRM check a request, send it to the driver, and only then take the old marks off the
// memory map, replace g_rrm and mark the new areas. CfgBusSize changes the bus-size list through
// bszAdd, bszEnable and bszDisable, and the CfgRef and CfgGet queries read it. The list stays
// sorted by number, and its two counters must change together with it.
constexpr uint16_t kMaxAreas = 8;
constexpr uint16_t kEnaMax = 8;

// pairs holds a start address and a size per area, while first and last are the inclusive bounds
// of the first area only. recorded can be true with count 0, after an empty set was sent.
struct RrmRecord {
    bool recorded;
    uint32_t first, last;
    uint16_t count;
    uint32_t pairs[2 * kMaxAreas];
};
RrmRecord g_rrm{};

// Both bounds are inclusive. The number is the key: adding one that exists replaces its entry.
struct BusSize {
    uint16_t number;
    uint8_t state; // 4 enabled, 5 registered only
    uint8_t code;
    uint32_t first, last;
};
constexpr uint8_t kEnabled = 4;
constexpr uint8_t kRegistered = 5;
std::list<BusSize> g_bsz;
// Equals the length of g_bsz, as g_bszEnabled equals its entries in state 4. Each path that adds,
// removes or switches an entry has to keep both in step.
uint16_t g_bszTotal = 0;
uint16_t g_bszEnabled = 0;

// first starts at 0, so a query that leaves it untouched counts as not 2.
bool traceSelIs2() {
    uint32_t first = 0;
    DbgSelectTrcFunctionRef(&first, nullptr);
    return first == 2;
}

// Goes on after a failed overlay so that the other areas still lose their marks, and drops the
// record in either case. An area at 0x100 of size 0x80 covers 0x100 to 0x17F.
ErrCode unmark() {
    if (!g_rrm.recorded) return 0;
    ErrCode rc = 0;
    for (uint16_t i = 0; i < g_rrm.count; ++i) {
        const uint32_t f = g_rrm.pairs[2 * i], s = g_rrm.pairs[2 * i + 1];
        if (!cfgMapOverlay(cfgMapReq(f, f + s - 1, 0xFFFF, 0xFFFF, 0, 0x8001, 0xFFFF, 0x84)))
            rc = kMapNoMemory;
    }
    g_rrm = RrmRecord{};
    return rc;
}

// Stops at the first failure but keeps the record, so a later unmark still covers the areas marked
// so far.
ErrCode mark() {
    if (!g_rrm.recorded) return 0;
    for (uint16_t i = 0; i < g_rrm.count; ++i) {
        const uint32_t f = g_rrm.pairs[2 * i], s = g_rrm.pairs[2 * i + 1];
        if (!cfgMapOverlay(cfgMapReq(f, f + s - 1, 0xFFFF, 0xFFFF, 0, 0x4001, 0xFFFF, 0x44)))
            return kMapNoMemory;
    }
    return 0;
}

// pairs must not point into g_rrm, which is cleared before the copy, and count may be at most
// kMaxAreas.
void record(const uint32_t* pairs, uint16_t count) {
    g_rrm = RrmRecord{};
    g_rrm.recorded = true;
    g_rrm.count = count;
    for (uint16_t i = 0; i < 2 * count; ++i)
        g_rrm.pairs[i] = pairs[i];
    if (count) {
        g_rrm.first = pairs[0];
        g_rrm.last = pairs[0] + pairs[1] - 1;
    }
}

// Joins touching areas in place; the joined areas first, the count back.
uint16_t joinAreas(uint32_t* p) {
    // One join can make two other areas touch, so passes repeat until one joins nothing. A size of
    // 0 marks an empty slot. (0x100,0x10), (0x120,0x10), (0x110,0x10) becomes (0x100,0x30). Areas
    // that overlap, rather than touch exactly, are left apart.
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < kMaxAreas; ++i) {
            if (!p[2 * i + 1]) continue;
            for (int j = 0; j < kMaxAreas; ++j) {
                if (j == i || !p[2 * j + 1]) continue;
                if (p[2 * j] == p[2 * i] + p[2 * i + 1]) {
                    p[2 * i + 1] += p[2 * j + 1];
                } else if (p[2 * j] + p[2 * j + 1] == p[2 * i]) {
                    p[2 * i] = p[2 * j];
                    p[2 * i + 1] += p[2 * j + 1];
                } else {
                    continue;
                }
                p[2 * j] = p[2 * j + 1] = 0;
                joined = true;
            }
        }
    }
    // Closes the gaps left by joined areas. n never passes i, so no slot is overwritten before it
    // is read.
    uint16_t n = 0;
    for (int i = 0; i < kMaxAreas; ++i) {
        if (!p[2 * i + 1]) continue;
        p[2 * n] = p[2 * i];
        p[2 * n + 1] = p[2 * i + 1];
        ++n;
    }
    for (int i = n; i < kMaxAreas; ++i)
        p[2 * i] = p[2 * i + 1] = 0;
    return n;
}

// Walks the map entry by entry until one reaches the end of the area; a gap, a class of 0 or an
// SFR entry on the way refuses it. size must not be 0, which joinAreas ensures. The sums are
// 64-bit, so an area running past 0xFFFFFFFF ends in kMapBadAddr instead of wrapping to address 0.
ErrCode checkArea(uint32_t first, uint32_t size) {
    const uint64_t last = uint64_t(first) + size - 1;
    uint64_t addr = first;
    for (;;) {
        MapEntry e;
        if (addr > 0xFFFFFFFFu || !cfgMapFind(uint32_t(addr), &e)) return kMapBadAddr;
        if (e.memClass == 0) return kDrvGuarded;
        if (e.memClass & kMapClassSfr) return kSfrAreaDenied;
        if (e.last >= last) return 0;
        addr = uint64_t(e.last) + 1;
    }
}

bool iramSeg(uint32_t* seg) {
    return CrnGetIramSeg(seg) == 0;
}

bool overlapsIram(const BusSize& b, uint32_t seg) {
    uint32_t f = 0, l = 0;
    if (!CfgGetIramArea(&f, &l)) return false;
    return b.first <= uint64_t(l) + seg && b.last >= uint64_t(f) + seg;
}

// The bounds are inclusive, so ranges that share a single address overlap.
bool overlaps(const BusSize& a, const BusSize& b) {
    return a.first <= b.last && b.first <= a.last;
}

// The pointer leads into the list and holds until that entry is erased; inserting others does not
// move it.
BusSize* findBsz(uint16_t number) {
    for (BusSize& b : g_bsz)
        if (b.number == number) return &b;
    return nullptr;
}

// An enabled entry of another code (other than `number`) over the range.
bool otherSizeOver(const BusSize& n) {
    // Ranges of the same code may overlap, and entries that are only registered do not count.
    for (const BusSize& b : g_bsz)
        if (b.number != n.number && b.state == kEnabled && b.code != n.code && overlaps(b, n))
            return true;
    return false;
}

// Every check comes before the first change, so a refused entry leaves the table as it was. The
// state in n is ignored and chosen here.
ErrCode bszAdd(const BusSize& n) {
    if (g_bszTotal == 0xFFFF) return kMapBusTooWide;
    if (n.last < n.first) return kMapBadAddr;
    uint32_t seg = 0;
    if (!iramSeg(&seg)) return kMapFail;
    if (overlapsIram(n, seg)) return kMapBadAddr;
    BusSize* same = findBsz(n.number);
    // An entry about to be replaced gives up its own place. With eight enabled, replacing one of
    // them leaves seven others, so it stays enabled, while a new number is only registered.
    const uint16_t others = uint16_t(g_bszEnabled - (same && same->state == kEnabled ? 1 : 0));
    const bool enable = others < kEnaMax;
    if (enable && otherSizeOver(n)) return kMapBusSizeSet;
    BusSize e = n;
    e.state = enable ? kEnabled : kRegistered;
    if (same) {
        g_bszEnabled = uint16_t(others + (enable ? 1 : 0));
        *same = e;
        return 0;
    }
    // Keeps the numbers ascending, which CfgGetBszFreeNum relies on.
    auto it = g_bsz.begin();
    while (it != g_bsz.end() && it->number <= n.number)
        ++it;
    try {
        g_bsz.insert(it, e);
    } catch (const std::bad_alloc&) {
        return kMapNoMemory;
    }
    // Counted only after the insert, so a failed allocation leaves the counters matching the list.
    ++g_bszTotal;
    if (enable) ++g_bszEnabled;
    return 0;
}

// The limit is tested first, so with eight enabled even an entry that is already enabled gets
// kMapBusPartTooWide.
ErrCode bszEnable(uint16_t number) {
    if (g_bszEnabled >= kEnaMax) return kMapBusPartTooWide;
    uint32_t seg = 0;
    if (!iramSeg(&seg)) return kMapFail;
    // The segment is read afresh, so the entries already enabled are tested again along with the
    // one asked for.
    for (const BusSize& b : g_bsz)
        if ((b.number == number || b.state == kEnabled) && overlapsIram(b, seg)) return kMapBadAddr;
    BusSize* e = findBsz(number);
    if (e && e->state == kEnabled) return 0;
    if (!e) return kMapBadArg;
    // An entry that was only registered skipped this test when it was added.
    if (otherSizeOver(*e)) return kMapBusSizeSet;
    e->state = kEnabled;
    ++g_bszEnabled;
    return 0;
}

// The entry stays in the list and can be enabled again. With nothing enabled the answer is 0 even
// for an unknown number.
ErrCode bszDisable(uint16_t number) {
    if (g_bsz.empty()) return kMapNoEntry;
    if (g_bszEnabled == 0) return 0;
    BusSize* e = findBsz(number);
    if (e && e->state != kEnabled) return 0;
    uint32_t seg = 0;
    if (!iramSeg(&seg)) return kMapFail;
    for (const BusSize& b : g_bsz)
        if (b.number != number && b.state == kEnabled && overlapsIram(b, seg)) return kMapBadAddr;
    if (!e) return kMapBadArg;
    e->state = kRegistered;
    --g_bszEnabled;
    return 0;
}

} // namespace

// ---- RAM monitor ----
void cfgRrmForget() {
    // Drops only the record; unlike unmark, it leaves the memory map as it is.
    g_rrm = RrmRecord{};
}

// Returns 1 when a set is recorded, even an empty one. pairs needs room for two values per area,
// up to 16, and is left untouched when nothing is recorded.
int CfgGetRrmAreas(uint32_t* pairs, uint16_t* count) {
    if (!g_rrm.recorded) {
        if (count) *count = 0;
        return 0;
    }
    if (pairs)
        for (uint16_t i = 0; i < 2 * g_rrm.count; ++i)
            pairs[i] = g_rrm.pairs[i];
    if (count) *count = g_rrm.count;
    return 1;
}

int32_t CfgRrmRead(const CfgRrmReq* r) {
    return call_ex_rrmread(r->mode, r->addr, r->count, r->data, r->state);
}

// Mode 1 reads the recorded areas back, mode 2 asks for a window at the start of the IRAM area,
// and any other mode sets the given areas. A count of 0 is valid there and sends an empty set.
MVX_API ErrCode CfgRRM(uint16_t mode, uint32_t* areas, uint16_t* count) {
    KLOG_API();
    if (!cfgMapBuilt()) return kMapNotBuilt;
    if (DbgGetIEType() == 8) {
        if (mode == 1 && count) *count = 0;
        return 0;
    }
    if (mode == 1) {
        if (!count) return kMapBadArg;
        CfgGetRrmAreas(areas, count);
        return 0;
    }
    if (mode == 2) {
        uint32_t f = 0, l = 0;
        if (!CfgGetIramArea(&f, &l)) return kMapBadAddr;
        CfgSetRIRM(f, f + 0x7FF);
        return 0;
    }
    if (!count) return kMapBadArg;
    if (*count > kMaxAreas) return kMapBadAddr;
    if (*count && !areas) return kMapBadArg;
    // Joining works on a copy, so the caller's areas stay unchanged. The unused slots must be zero
    // because joinAreas looks at all eight.
    uint32_t p[2 * kMaxAreas] = {};
    for (uint16_t i = 0; i < 2 * *count; ++i)
        p[i] = areas[i];
    const uint16_t n = joinAreas(p);
    // All areas are checked before the driver is called, so one bad area changes nothing.
    for (uint16_t i = 0; i < n; ++i)
        if (ErrCode rc = checkArea(p[2 * i], p[2 * i + 1])) return rc;
    ExRrmMap maps[kMaxAreas] = {};
    for (uint16_t i = 0; i < n; ++i)
        maps[i] = ExRrmMap{p[2 * i], p[2 * i + 1], 0xFFFF, 0xFFFF, 0, 0};
    uint16_t sent = n;
    LogPrint("\t*** call ex_rrmmapping(addr=0x%x,size=0x%x)", p[0], p[1]);
    const int32_t rc = call_ex_rrmmapping(0, reinterpret_cast<uintptr_t>(&sent),
                                          reinterpret_cast<uintptr_t>(maps));
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\t\ts_addr=0x%x  size=0x%x\n", p[0], p[1]);
    if (rc) return ErrCode(rc);
    // unmark reads the old areas from g_rrm, so it has to run before record replaces them.
    unmark();
    record(p, n);
    // The areas stay recorded and marked only when the trace selection is 2 at this point;
    // otherwise CfgGetRrmAreas reports none afterwards.
    if (traceSelIs2()) return mark();
    cfgRrmForget();
    return 0;
}

// With bit 0 of mode set, a single driver call is made and areas is not read. Otherwise one to
// eight pairs are cleared in turn, stopping at the first driver error, with the earlier ones
// already cleared.
MVX_API ErrCode CfgRRMAtrClear(uint16_t mode, const uint32_t* areas, uint16_t count) {
    KLOG_API();
    if (!cfgMapBuilt()) return kMapNotBuilt;
    if (!traceSelIs2()) return kMapFail;
    if (mode & 1) return ErrCode(call_ex_rrmclear(mode, 0, 0xFFFF));
    if (count == 0 || count > kMaxAreas) return kMapBadAddr;
    if (!areas) return kMapBadArg;
    int32_t rc = 0;
    for (uint16_t i = 0; i < count && rc == 0; ++i)
        rc = call_ex_rrmclear(mode, areas[2 * i], areas[2 * i + 1]);
    return ErrCode(rc);
}

MVX_API ErrCode CfgSetRIRM(uint32_t first, uint32_t last) {
    KLOG_API();
    LogPrint("CfgSetRIRM(0x%x-0x%x)\n", first, last);
    if (!cfgMapBuilt()) return kMapNotBuilt;
    if (CrnChkRun() != -1) return kMapRunning;
    // Only the low 16 bits count, so 0xFFE00 and 0xFE00 name the same start.
    const uint32_t f = first & 0xFFFF, l = last & 0xFFFF;
    if (g_rrm.recorded && g_rrm.first == f && g_rrm.last == l) return 0;
    // The size wraps within 16 bits, as the window's addresses do.
    ExRirmReq req{f, uint16_t(l - f + 1)};
    LogPrint("\t*** call ex_initrirm(addr=0x%x,size=0x%x)", req.s_addr, req.size);
    const int32_t rc = call_ex_initrirm(&req);
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\t\ts_addr=0x%x  size=0x%x\n", req.s_addr, req.size);
    // The target can also be reported as running by the driver; the caller gets the same code as
    // from the check above.
    if (rc == kDrvRunning) return kMapRunning;
    if (rc) return ErrCode(rc);
    unmark();
    const uint32_t pair[2] = {f, req.size};
    record(pair, 1);
    // record computes the last address without a 16-bit wrap. For 0xFF00 to 0x00FF the size is
    // 0x200 and it would store 0x100FF, which the early return above could never match.
    g_rrm.last = l;
    return mark();
}

MVX_API ErrCode CfgGetRIRM(uint32_t* first, uint32_t* last) {
    KLOG_API();
    if (!cfgMapBuilt()) return kMapNotBuilt;
    uint32_t seg = 0;
    CrnGetIramSeg(&seg);
    // The record holds 16-bit offsets, so the segment is added back: segment 0xF and 0xFE00 give
    // 0xFFE00.
    const uint32_t f = g_rrm.recorded ? g_rrm.first + seg * 0x10000 : 0;
    const uint32_t l = g_rrm.recorded ? g_rrm.last + seg * 0x10000 : 0;
    if (first) *first = f;
    if (last) *last = l;
    // With nothing recorded both bounds are 0, which gives kMapNoData; a window of a single
    // address gives it too. The outputs are written in either case.
    return f == l ? kMapNoData : 0;
}

MVX_API ErrCode CfgGetRPRM(uint32_t*, uint32_t*) {
    return 0;
}

// ---- Bus-size table ----
void cfgBusSizeFree() {
    g_bsz.clear();
    g_bszTotal = g_bszEnabled = 0;
}

// Unlike cfgBusSizeFree, this also calls the driver.
void cfgBusSizeReset() {
    cfgBusSizeFree();
    call_ex_bussize(0, nullptr, nullptr);
}

// Modes 1 to 5 add, remove, remove all, enable and disable; any other mode disables all entries
// but keeps them registered.
MVX_API ErrCode CfgBusSize(uint8_t mode, uint16_t number, uint8_t code, uint32_t first,
                           uint32_t last) {
    KLOG_API();
    switch (mode) {
    case 1:
        return bszAdd(BusSize{number, 0, code, first, last});
    case 2:
        for (auto it = g_bsz.begin(); it != g_bsz.end(); ++it)
            if (it->number == number) {
                if (it->state == kEnabled) --g_bszEnabled;
                // The erase ends the life of it, so the state is read before and the loop is left
                // right after.
                g_bsz.erase(it);
                --g_bszTotal;
                return 0;
            }
        return g_bsz.empty() ? kMapNoEntry : kMapBadArg;
    case 3: {
        if (g_bsz.empty()) return kMapNoEntry;
        // Counting down while emptying tests the counter: a remainder means it did not match the
        // list, and is reported as kMapInternal after being reset.
        for (; !g_bsz.empty(); g_bsz.pop_front())
            --g_bszTotal;
        g_bszEnabled = 0;
        if (g_bszTotal == 0) return 0;
        g_bszTotal = 0;
        return kMapInternal;
    }
    case 4:
        return bszEnable(number);
    case 5:
        return bszDisable(number);
    default: {
        if (g_bsz.empty()) return kMapNoEntry;
        for (BusSize& b : g_bsz)
            if (b.state == kEnabled) {
                b.state = kRegistered;
                --g_bszEnabled;
            }
        // The same test for the enabled counter, which must reach 0 once each enabled entry has
        // been switched.
        if (g_bszEnabled == 0) return 0;
        g_bszEnabled = 0;
        return kMapInternal;
    }
    }
}

// Mode -2 lists all entries, other modes only the enabled ones. n is the number of slots in out;
// further entries are dropped without notice.
MVX_API void CfgRefBusSize(int8_t mode, uint16_t n, CfgBszReport* out) {
    KLOG_API();
    if (!out) return;
    uint16_t i = 0;
    for (const BusSize& b : g_bsz) {
        if (i >= n) return;
        if (mode != -2 && b.state != kEnabled) continue;
        out[i++] = CfgBszReport{b.state, b.number, b.code, b.first, b.last};
    }
    // State 0xFF marks the unused slots. When the entries fill out exactly, there is no such mark.
    for (; i < n; ++i)
        out[i].state = 0xFF;
}

MVX_API ErrCode CfgRefBusSizeByNum(uint16_t number, CfgBszReport* out) {
    KLOG_API();
    const BusSize* b = findBsz(number);
    if (!b) return kMapBadArg;
    // out may be null, which makes the call a test for whether the number exists.
    if (out) *out = CfgBszReport{b->state, b->number, b->code, b->first, b->last};
    return 0;
}

MVX_API uint8_t CfgIsBusSize(uint32_t addr) {
    KLOG_API();
    if (g_bszEnabled == 0) return 0;
    // The list is in ascending order, so where ranges overlap the lowest number decides.
    for (const BusSize& b : g_bsz)
        if (addr >= b.first && addr <= b.last) return b.code;
    return 0;
}

MVX_API uint16_t CfgGetBszFreeNum(void) {
    KLOG_API();
    if (g_bszTotal == 0xFFFF) return 0xFFFF;
    // Finds the lowest unused number, counting along the sorted list until a gap shows: with 0, 1
    // and 3 present, c is 2 when 3 is met, so 2 is returned.
    uint16_t c = 0;
    for (const BusSize& b : g_bsz) {
        if (b.number > c) break;
        ++c;
    }
    return c;
}

MVX_API uint16_t CfgGetBusSizeNum(void) {
    KLOG_API();
    // Counts enabled and merely registered entries alike.
    return g_bszTotal;
}

MVX_API uint16_t CfgGetBszEnaMax(void) {
    KLOG_API();
    return kEnaMax;
}
