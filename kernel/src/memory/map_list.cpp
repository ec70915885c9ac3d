// Memory map list: built from the device's area list, changed by overlay
// requests, read by the memory, run and download code.
#include "map_list.h"

#include "cfg_rrm.h"
#include "cfg_target.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"

#include <exdrv.h>

#include <cstring>
#include <list>
#include <new>

namespace {

// Keeps an ordered list of address ranges, each with its type, class, flag and access-size words.
// buildMap starts it with one entry over the device's whole range and lays the device areas on
// top. The setters then change it through overlay(), which splits entries where a request begins
// or ends and joins equal neighbours again. g_info holds the device ranges beside the list and
// g_stack the user's stack range. The setters test g_built before they touch the list, so
// CfgInitMapList has to come first.
bool g_built = false;
std::list<MapEntry> g_map;
// Addresses as the device data gives them: the internal-RAM segment is not included and has to be
// added before comparing with list entries.
CfgMapInfo g_info{};
struct StackArea {
    bool set;
    uint32_t first, last;
};
// Set only by CfgSetStackArea in mode 0; mode 2 clears it.
StackArea g_stack{};
ExMapReq g_req{};

// The whole request must lie in the range; an absent range contains nothing.
bool inside(const CfgMapRange& r, uint32_t first, uint32_t last) {
    return r.present && first >= r.first && last <= r.last;
}

// memType and mapFlags update code.
uint16_t mergeBits(uint16_t code, uint16_t old) {
    // 0xFFFF means keep and must be tested first, since it also has the 0x4000 and 0x8000 bits.
    // 0x4000 adds bits, 0x8000 removes them, and anything else replaces the word. On 0x0002, code
    // 0x4004 gives 0x0006; on 0x0006, code 0x8002 gives 0x0004. A bare 0x4000 adds nothing and so
    // also keeps the word.
    if (code == 0xFFFF) return old;
    if (code & 0x4000) return uint16_t(old | (code & ~0x4000));
    if (code & 0x8000) return uint16_t(old & ~(code & 0x7FFF));
    return code;
}

// The class word is made of groups, and a new value replaces only its own group. 0x4100 on 0x0010
// gives 0x0110, while 0x4020 on 0x0010 gives 0x0020. The keep code 0xFFFF must not reach this
// function, as it would be taken for a removal; merge() filters it out.
uint16_t mergeClass(uint16_t code, uint16_t old) {
    if (code & 0x8000) return uint16_t(old & ~(code & 0x7FFF));
    const uint16_t v = uint16_t(code & ~0x4000);
    if (v & 0x0001) return uint16_t(v | (old & ~0x0001));
    // An entry whose class is exactly 0x0200 or 0x0400 is not changed by another class of this
    // group, so RAM laid over such a range later leaves it in place.
    if (v & 0x3F8E) return (old == 0x0200 || old == 0x0400) ? old : uint16_t(v | (old & 0xC071));
    if (v & 0x0070) return uint16_t(v | (old & ~0x0070));
    return v;
}

MapEntry merge(const MapEntry& r, const MapEntry& e) {
    MapEntry m = e;
    m.memType = mergeBits(r.memType, e.memType);
    m.mapFlags = mergeBits(r.mapFlags, e.mapFlags);
    // The chip select belongs to the class: a request that keeps the class keeps the chip select
    // too, whatever it holds.
    if (r.memClass != 0xFFFF) {
        m.memClass = mergeClass(r.memClass, e.memClass);
        if (r.chipSel != 0xFFFF) m.chipSel = r.chipSel;
    }
    // With 0x4000 the size is only a default: 0x4001 gives 1 on an entry without a size and leaves
    // an entry with size 2 alone.
    if (r.accSize != 0xFFFF)
        m.accSize = (r.accSize & 0x4000) ? (e.accSize ? e.accSize : uint16_t(r.accSize & ~0x4000))
                                         : r.accSize;
    // An entry left with no type, class or flags loses its access size as well, so it equals other
    // empty entries and can join them. The keep code 0xFFFF has the 0x8000 bit too, so a size
    // given to an empty entry by CfgSetAccSize is zeroed again here.
    if ((r.memClass & 0x8000) && !m.memType && !m.memClass && !m.mapFlags) m.accSize = 0;
    // Same add and remove scheme as the other words, but with the marks in bits 0x40 and 0x80 and
    // 0x00FF as the keep code.
    if (r.subAttr != 0x00FF) {
        if (r.subAttr & 0x40)
            m.subAttr = uint16_t(e.subAttr | (r.subAttr & ~0x40));
        else if (r.subAttr & 0x80)
            m.subAttr = uint16_t(e.subAttr & ~(r.subAttr & 0x7F));
        else
            m.subAttr = r.subAttr;
    }
    return m;
}

// subAttr is left out, so entries that differ only in it count as equal, both for splitting and
// for joining.
bool sameWords(const MapEntry& a, const MapEntry& b) {
    return a.memType == b.memType && a.memClass == b.memClass && a.chipSel == b.chipSel &&
           a.mapFlags == b.mapFlags && a.accSize == b.accSize;
}

MapEntry withRange(MapEntry words, uint32_t first, uint32_t last) {
    words.first = first;
    words.last = last;
    return words;
}

// Compares only the words, not whether the ranges touch, so it relies on a list in address order
// without gaps. The joined entry keeps the first one's subAttr. An entry with the kMapRrm flag is
// not merged into the one before it.
void joinNeighbours() {
    auto it = g_map.begin();
    if (it == g_map.end()) return;
    for (auto next = std::next(it); next != g_map.end(); next = std::next(it)) {
        if (sameWords(*it, *next) && !(next->mapFlags & kMapRrm)) {
            // The iterator stays on the grown entry, so a run of three or more equal entries folds
            // into one.
            it->last = next->last;
            g_map.erase(next);
        } else {
            it = next;
        }
    }
}

// Walks the list and merges the request into the part of each entry it covers. It changes existing
// entries only: an address that no entry covers stays uncovered. On a failed allocation it returns
// false, with the entries changed so far left changed.
bool overlay(const MapEntry& r) {
    // 64 bits wide, so that hi + 1 does not wrap to 0 after an entry ending at 0xFFFFFFFF.
    uint64_t cur = r.first;
    bool ok = true;
    try {
        for (auto it = g_map.begin(); it != g_map.end() && cur <= r.last; ++it) {
            MapEntry& e = *it;
            const MapEntry m = merge(r, e);
            const uint64_t lo = cur > e.first ? cur : e.first;
            const uint64_t hi = r.last < e.last ? r.last : e.last;
            // Skips entries that end before the request, and also a piece just inserted behind the
            // current entry, which the loop reaches next although it is already merged.
            if (lo > hi) continue;
            const uint32_t f = uint32_t(lo), l = uint32_t(hi);
            const MapEntry old = e;
            if (f == e.first && l == e.last) {
                e = withRange(m, f, l);
            } else if (sameWords(m, e)) {
                // nothing changes in this entry
            } else if (f == e.first) {
                // The new piece is inserted before the entry is shortened. If the allocation
                // throws, the old entry still covers its full range.
                g_map.insert(std::next(it), withRange(old, l + 1, old.last));
                e = withRange(m, f, l);
            } else if (l == e.last) {
                g_map.insert(std::next(it), withRange(m, f, l));
                e.last = f - 1;
            } else {
                // Both new pieces are made before the list changes, so a
                // failed allocation leaves no overlap.
                std::list<MapEntry> pieces{withRange(m, f, l), withRange(old, l + 1, old.last)};
                g_map.splice(std::next(it), pieces);
                e.last = f - 1;
            }
            cur = hi + 1;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    joinNeighbours();
    return ok;
}

// ex_mapping with the kept request; nothing is sent to an on-chip-debug
// adapter.
int32_t sendMapping(uint16_t type, uint32_t first, uint32_t last) {
    // Filled in even when nothing is sent, so g_req holds the latest request in both cases.
    g_req = ExMapReq{0, type, first, last};
    if (DbgGetIEType() == 32) return 0;
    LogPrint("\t*** call ex_mapping() [0x%x-0x%x], type=0x%x ", first, last, type);
    const int32_t rc = call_ex_mapping(&g_req);
    LogPrint("\tret = 0x%x\n", unsigned(rc));
    LogPrint("\t\tmode=0x%x  type=0x%x  s_addr=0x%x  e_addr=0x%x\n", g_req.mode, g_req.type,
             g_req.s_addr, g_req.e_addr);
    return rc;
}

// Returns null for an unknown attribute. buildMap uses the result without a test, so each
// attribute in the kRows table of areaRequest needs a slot here. Attributes 0x0000, 0x0008 and
// 0x0010 share one slot, and the last of them in the device list stays recorded.
CfgMapRange* infoSlot(uint16_t attr) {
    static const struct {
        uint16_t attr;
        CfgMapRange CfgMapInfo::*slot;
    } kSlots[] = {
        {0x0001, &CfgMapInfo::irom},   {0x0002, &CfgMapInfo::iram},  {0x0004, &CfgMapInfo::ext},
        {0x0000, &CfgMapInfo::other},  {0x0008, &CfgMapInfo::other}, {0x0010, &CfgMapInfo::other},
        {0x0020, &CfgMapInfo::reg},    {0x0040, &CfgMapInfo::sfr},   {0x0080, &CfgMapInfo::iram2},
        {0x0100, &CfgMapInfo::bram},   {0x0200, &CfgMapInfo::fram},  {0x0400, &CfgMapInfo::lram},
        {0x0800, &CfgMapInfo::eeprom}, {0x1000, &CfgMapInfo::ixram}, {0x2000, &CfgMapInfo::iebus},
    };
    for (const auto& s : kSlots)
        if (s.attr == attr) return &(g_info.*s.slot);
    return nullptr;
}

// The overlay of one device area; false for an unknown attribute.
bool areaRequest(const MemAreaRec& a, uint32_t o, MapEntry* req) {
    const uint16_t attr = uint16_t(a.attr & 0x7FFF);
    struct Row {
        uint16_t attr;
        bool moved;
        uint16_t type, cls, flags, acc, sub;
    };
    // Rows marked as moved have the internal-RAM segment added to their addresses. Rows with type
    // and flags 0xFFFF only add a class to what an earlier area laid down, so the order of the
    // device list matters.
    static const Row kRows[] = {
        {0x0000, false, 0, 0, 0, 0, 0},
        {0x0001, false, 0x4001, 0x4001, 0, 1, 1},
        {0x0002, true, 0x4002, 0x4100, 0, 1, 1},
        {0x0004, false, 0x4004, 0xFFFF, 0, 1, 0},
        {0x0008, false, 0, 0, 0x20, 1, 2},
        {0x0010, true, 0xFFFF, 0x4100, 0xFFFF, 1, 1},
        {0x0020, true, 0xFFFF, 0x4200, 0xFFFF, 1, 2},
        {0x0040, true, 0xFFFF, 0x4400, 0xFFFF, 1, 2},
        {0x0080, true, 0xFFFF, 0x4800, 0xFFFF, 1, 2},
        {0x0100, false, 0x4002, 0x4002, 0, 1, 1},
        {0x0200, false, 0x4002, 0x4004, 0, 1, 1},
        {0x0400, false, 0x4002, 0x4008, 0, 1, 1},
        {0x0800, false, 0x4002, 0x4080, 0, 1, 1},
        {0x1000, false, 0x4002, 0x5000, 0, 1, 1},
        {0x2000, false, 0x4002, 0x6000, 0, 1, 1},
    };
    for (const Row& r : kRows) {
        if (r.attr != attr) continue;
        const uint32_t d = r.moved ? o : 0;
        uint16_t type = r.type;
        // The top attribute bit, masked off for the table lookup, only matters for internal RAM,
        // where it adds type bit 0x0800.
        if (attr == 0x0002 && (a.attr & 0x8000)) type = 0x4802;
        *req = cfgMapReq(a.first + d, a.last + d, type, r.cls, 0, r.flags, r.acc, r.sub);
        return true;
    }
    return false;
}

ErrCode buildMap() {
    // Type 0 over the full 64K clears the driver's mapping before anything is recorded, so a
    // driver that refuses ends the build early.
    if (sendMapping(0, 0, 0xFFFF)) return kMapFail;
    uint16_t n = 0;
    void* data = nullptr;
    if (DevGetDevData(5, &n, &data)) return kMapFail;
    const auto* areas = static_cast<const MemAreaRec*>(data);
    cfgImemResetDefaults();
    g_info = CfgMapInfo{};
    bool whole = false;
    // The record with attribute 0xFFFF gives the whole address range. It is searched for first,
    // wherever it stands in the list, because overlay() needs an entry to work on before any area
    // can be laid.
    for (uint16_t i = 0; i < n; ++i)
        if (areas[i].attr == 0xFFFF) {
            g_info.whole = CfgMapRange{true, areas[i].first, areas[i].last};
            whole = true;
        }
    if (!whole) return kMapFail;
    try {
        g_map.push_back(cfgMapReq(g_info.whole.first, g_info.whole.last, 0, 0, 0, 0, 0, 0));
    } catch (const std::bad_alloc&) {
        return kMapFail;
    }
    CrnSetIramSeg();
    uint32_t o = 0;
    // The segment is an address offset, added to the moved areas: with 0xF0000, RAM at 0xFB00 is
    // mapped at 0xFFB00.
    if (CrnGetIramSeg(&o)) return kMapFail;
    for (uint16_t i = 0; i < n; ++i) {
        const MemAreaRec& a = areas[i];
        if (a.attr == 0xFFFF) continue;
        MapEntry req;
        if (!areaRequest(a, o, &req)) return kMapFail;
        *infoSlot(uint16_t(a.attr & 0x7FFF)) = CfgMapRange{true, a.first, a.last};
        if (!overlay(req)) return kMapFail;
    }
    // Set before the calls below, since CfgRelocateIram and CfgSetStackArea refuse to work while
    // the map is not built.
    g_built = true;
    cfgBusSizeReset();
    uint32_t seg = o >> 16;
    if (ErrCode rc = CfgRelocateIram(&seg)) return rc;
    cfgRrmForget();
    CfgSetRIRM(g_info.iram.first, g_info.iram.last);
    // Mode 2 gives the driver the default stack range and drops a user range left from an earlier
    // map.
    CfgSetStackArea(2, 0, 0);
    CfgSetIntClock();
    return 0;
}

} // namespace

MapEntry cfgMapReq(uint32_t first, uint32_t last, uint16_t memType, uint16_t memClass,
                   uint16_t chipSel, uint16_t mapFlags, uint16_t accSize, uint16_t subAttr) {
    return MapEntry{first, last, memType, memClass, chipSel, mapFlags, accSize, subAttr};
}

bool cfgMapBuilt() {
    return g_built;
}

// Hands out a copy, so changing it does not change the map. When nothing is found, the output is
// left untouched.
bool cfgMapFind(uint32_t addr, MapEntry* out) {
    if (!g_built) return false;
    for (const MapEntry& e : g_map)
        if (addr >= e.first && addr <= e.last) {
            *out = e;
            return true;
        }
    return false;
}

bool cfgMapOverlay(const MapEntry& req) {
    return overlay(req);
}

// Unlike the overlay, this replaces whatever lay in the range with the entry exactly as given and
// does not join neighbours, so it stays an entry of its own. Putting 0x400-0x7FF into 0x000-0xFFF
// leaves 0x000-0x3FF, the new entry and 0x800-0xFFF.
void cfgMapPut(const MapEntry& e) {
    if (!g_built) return;
    // The new list is built aside and swapped in at the end, so the map is complete at each step.
    std::list<MapEntry> out;
    bool placed = false;
    for (const MapEntry& o : g_map) {
        if (o.last < e.first || o.first > e.last) {
            if (!placed && o.first > e.last) out.push_back(e), placed = true;
            out.push_back(o);
            continue;
        }
        if (o.first < e.first) out.push_back(withRange(o, o.first, e.first - 1));
        if (!placed) out.push_back(e), placed = true;
        if (o.last > e.last) out.push_back(withRange(o, e.last + 1, o.last));
    }
    // Reached without a placement when the entry lies behind all others or the list is empty.
    if (!placed) out.push_back(e);
    g_map.swap(out);
}

// A live reference, through which CfgSetImem changes the ranges. It has to keep the map list in
// step itself.
CfgMapInfo& cfgMapInfo() {
    return g_info;
}

uint32_t cfgMapCount() {
    return uint32_t(g_map.size());
}

// Counts from 0 and walks from the front each time. It does not test g_built: with an empty list
// it returns false.
bool cfgMapAt(uint32_t i, MapEntry* out) {
    for (const MapEntry& e : g_map)
        if (i-- == 0) {
            *out = e;
            return true;
        }
    return false;
}

bool cfgUserStackArea(uint32_t* first, uint32_t* last) {
    if (!g_stack.set) return false;
    *first = g_stack.first;
    *last = g_stack.last;
    return true;
}

MVX_API ErrCode CfgInitMapList(void) {
    KLOG_API();
    if (g_built) return kMapBuilt;
    // Clears what a build that stopped halfway left behind; buildMap appends to the list and
    // expects it empty.
    CfgExitMapList();
    return buildMap();
}

MVX_API ErrCode CfgExitMapList(void) {
    KTrace tr("CfgExitMapList");
    g_map.clear();
    g_info = CfgMapInfo{};
    cfgRrmForget();
    cfgFlselfReset();
    cfgBusSizeFree();
    g_built = false;
    return ErrCode(tr.ret(0));
}

MVX_API ErrCode CfgGetMap(uint16_t number, MapEntry* entry) {
    KLOG_API();
    if (!g_built) return kMapNotBuilt;
    // Entry numbers start at 1 here and at 0 in cfgMapAt. A null output gets the same answer as a
    // number past the end.
    if (number == 0 || !entry || !cfgMapAt(uint32_t(number) - 1, entry)) return kMapNoEntry;
    return 0;
}

// The low byte selects the area, and a high byte of 1 asks for its first address, any other for
// its last. So 0x0102 is the start of internal RAM, the one area that gets the segment added. An
// unknown selector succeeds with address 0.
ErrCode CfgGetAvailAdrPlus(uint16_t sel, uint32_t* out) {
    if (!g_built) return kMapNotBuilt;
    if (!out) return kMapBadArg;
    const bool first = (sel >> 8) == 1;
    uint32_t seg = 0;
    const CfgMapRange* r = nullptr;
    switch (sel & 0xFF) {
    case 1:
        r = &g_info.irom;
        break;
    case 2:
        if (CrnGetIramSeg(&seg)) return kMapBadAddr;
        r = &g_info.iram;
        break;
    case 3:
        r = &g_info.ext;
        break;
    case 4:
        r = &g_info.whole;
        break;
    default:
        *out = 0;
        return 0;
    }
    *out = (first ? r->first : r->last) + seg;
    return 0;
}

// Errors come back as 0, which is also a valid first address; a caller that must tell them apart
// needs CfgGetAvailAdrPlus.
MVX_API uint32_t CfgGetAvailAdr(uint16_t sel) {
    KLOG_API();
    LogPrint("CfgGetAvailAdr(0x%x)\n", sel);
    uint32_t v = 0;
    if (CfgGetAvailAdrPlus(sel, &v)) return 0;
    return v;
}

ErrCode CfgGetMapByAdr(uint32_t addr, MapEntry* out) {
    if (!g_built) return kMapNotBuilt;
    // When SymIsInBkArea answers 0, only the low 16 bits are used for the lookup.
    if (SymIsInBkArea(addr) == 0) addr &= 0xFFFF;
    return cfgMapFind(addr, out) ? 0 : kMapNoEntry;
}

MVX_API ErrCode CfgSetUserArea(uint32_t* first, uint32_t* last, uint16_t attr, uint16_t cs) {
    KLOG_API();
    if (!first || !last) return kMapBadArg;
    // The caller's fields may lie unaligned in a packed record.
    uint32_t f, l;
    std::memcpy(&f, first, sizeof f);
    std::memcpy(&l, last, sizeof l);
    LogPrint("> CfgSetUserArea(0x%x-0x%x,0x%x,cs=0x%x)\n", f, l, attr, cs);
    auto done = [](ErrCode rc) {
        LogPrint("0x%x < CfgSetUserArea()\n", rc);
        return rc;
    };
    if (!g_built) return done(kMapNotBuilt);
    // CfgIsFlselfEmu answers 0, so the chip select becomes 0 for each request.
    if (cs > 7 || !CfgIsFlselfEmu()) cs = 0;
    if (!(attr & 0x0070) && f == 0 && l == 0xFFFF) {
        // A request for the full 64K without a class bit rebuilds the map from the device data.
        // The flag is cleared first because CfgInitMapList refuses while a map exists.
        g_built = false;
        return CfgInitMapList();
    }
    const CfgMapInfo& m = g_info;
    if (!m.ext.present || (m.ext.first == 0 && m.ext.last == 0)) return 0;
    const bool removal = attr & 0x8000;
    // Internal ROM and RAM cannot be removed. A request wholly inside one of them succeeds without
    // effect, and one reaching into them is cut back: with ROM up to 0x7FFF and RAM from 0xFB00,
    // 0x4000-0xFFFF becomes 0x8000-0xFAFF.
    if (removal) {
        if (inside(m.iram, f, l) || inside(m.irom, f, l)) return 0;
        if (m.iram.present && l >= m.iram.first) l = m.iram.first - 1;
        if (m.irom.present && f <= m.irom.last) f = m.irom.last + 1;
    }
    if (f > l) return done(kMapBadArg);
    if (!removal && (f >= 0x10000 || l >= 0x10000)) return done(kMapBadAddr);
    if (f > l) return done(kMapBadArg);
    if (!inside(m.whole, f, l)) return done(kMapBadAddr);
    if (!removal) {
        // A new area is fitted to the external range instead of being refused: with ROM up to
        // 0x7FFF and external memory at 0x8000-0xEFFF, a request for 0x1000-0xFFFF becomes
        // 0x8000-0xEFFF.
        if (f < m.irom.last) f = m.ext.first;
        if (l < m.ext.first || l > m.ext.last) l = m.ext.last;
        if (f > l) return kMapBadAddr;
    }
    uint16_t type;
    if (removal)
        type = 0;
    else if (attr & 0x0010)
        type = 0x11;
    else if (attr & 0x0020)
        type = 3;
    else if (attr & 0x0040)
        type = 2;
    else
        return kMapBadAttr;
    // The driver is told first, so a refusal leaves the list unchanged.
    if (int32_t rc = sendMapping(type, f, l)) return done(cfgDriverCode(rc));
    if (!overlay(cfgMapReq(f, l, 0x4000, uint16_t(attr | 0x4000), cs, 0xFFFF, 0xFFFF, 1)))
        return done(kMapNoMemory);
    // The caller gets the adjusted range back, which may be smaller than the one requested.
    std::memcpy(first, &f, sizeof f);
    std::memcpy(last, &l, sizeof l);
    return done(0);
}

MVX_API ErrCode CfgSetAccSize(uint8_t size, uint32_t first, uint32_t last) {
    KLOG_API();
    LogPrint("> CfgSetAccSize(0x%x, 0x%x-0x%x)\n", size, first, last);
    auto done = [](ErrCode rc) {
        LogPrint("0x%x < CfgSetAccSize()\n", rc);
        return rc;
    };
    if (!g_built) return done(kMapNotBuilt);
    if (last < first) return done(kMapBadArg);
    if (!inside(g_info.ext, first, last)) return kMapBadAddr;
    // Below 64K the size applies to blocks of 8K: 0x9234-0xA100 widens to 0x8000-0xBFFF. The loop
    // then ends the range before the next entry that starts inside it, so the widening does not
    // spill into a neighbour.
    if (first < 0x10000) first &= ~0x1FFFu;
    if (last < 0x10000) {
        last |= 0x1FFF;
        for (const MapEntry& e : g_map)
            if (e.first > first && e.first < last) {
                last = e.first - 1;
                break;
            }
    }
    const CfgMapInfo& m = g_info;
    // The end of the 8K block in which internal RAM starts: 0xFFFF for RAM at 0xFB00. With the RAM
    // mapped in another segment, the loop above finds no entry for it here, so the range is cut by
    // the recorded device addresses instead.
    const uint32_t b = ((m.iram.first + 0x1FFF) & ~0x1FFFu) - 1;
    if (last == b) {
        // Each cut lowers last, so after the loop it stands before the lowest of these areas that
        // starts in the range.
        auto cut = [&](const CfgMapRange& r) {
            if (r.present && r.first > first && r.first < last) last = r.first - 1;
        };
        for (const CfgMapRange* r : {&m.bram, &m.fram, &m.lram, &m.eeprom, &m.ixram})
            cut(*r);
        if (m.iebus.present && m.iebus.first > first && m.iebus.first < last)
            last = m.iebus.first - 1;
        else if (last == b)
            last = m.iram.first - 1;
    }
    if (!overlay(cfgMapReq(first, last, 0x4000, 0xFFFF, 0, 0xFFFF, size, 0x00FF)))
        return done(kMapNoMemory);
    return done(0);
}

MVX_API ErrCode CfgSetStackArea(uint8_t mode, uint32_t first, uint32_t last) {
    KLOG_API();
    LogPrint("CfgSetStackArea(mode=0x%x, 0x%x-0x%x)\n", mode, first, last);
    if (!g_built) return kMapNotBuilt;
    const CfgMapInfo& m = g_info;
    if (mode == 0) {
        if (last < first) return kMapBadArg;
        if (!inside(m.whole, first, last)) return kMapBadAddr;
        uint32_t seg = 0;
        if (CrnGetIramSeg(&seg)) return kMapFail;
        // Widened to 64 bits before the segment is added, so the sums cannot wrap. It is enough
        // that the stack range overlaps the moved RAM; it need not lie inside it.
        const uint64_t rf = uint64_t(m.iram.first) + seg, rl = uint64_t(m.iram.last) + seg;
        if (!m.iram.present || last < rf || first > rl) return kMapBadAddr;
    } else if (mode == 2) {
        // The default stack range runs from the start of internal RAM to just below the SFRs,
        // without the segment.
        first = m.iram.first;
        last = m.sfr.first - 1;
    } else {
        return kMapBadArg;
    }
    LogPrint("\t*** call ex_stkmapping()");
    const int32_t rc = call_ex_stkmapping(0, first, last);
    LogPrint("ret=0x%x\n", unsigned(rc));
    LogPrint("\t\tmode=0x%x  s_addr=0x%x  e_addr=0x%x\n", 0u, first, last);
    if (rc) return ErrCode(rc);
    // Code 0x8002 takes the stack mark off the whole map before the new range gets it, so two
    // stack areas are not marked at once. After mode 2 no range is marked.
    if (!overlay(cfgMapReq(m.whole.first, m.whole.last, 0xFFFF, 0xFFFF, 0, 0x8002, 0xFFFF, 0x00FF)))
        return kMapNoMemory;
    if (mode == 0) {
        if (!overlay(cfgMapReq(first, last, 0xFFFF, 0xFFFF, 0, 0x4002, 0xFFFF, 0x00FF)))
            return kMapNoMemory;
        g_stack = StackArea{true, first, last};
    } else {
        g_stack = StackArea{};
    }
    return 0;
}

MVX_API ErrCode CfgGetStackArea(uint32_t* first, uint32_t* last) {
    KLOG_API();
    // Without a user range the answer is kMapNotBuilt, even when the map itself is built.
    if (!g_built || !g_stack.set) return kMapNotBuilt;
    if (first) *first = g_stack.first;
    if (last) *last = g_stack.last;
    return 0;
}

MVX_API ErrCode CfgSetPrtctArea(uint8_t mode, uint32_t first, uint32_t last) {
    KLOG_API();
    if (!g_built) return kMapNotBuilt;
    if (last < first) return kMapBadArg;
    uint16_t flags;
    if (mode == 0) {
        MapEntry e;
        // Protection can be set only inside a single entry of external type and target class that
        // is neither SFR nor port. A range running across two entries is refused even if both
        // would qualify. Removing it in mode 2 needs no such check.
        const bool target = cfgMapFind(first, &e) && last <= e.last &&
                            (e.memType & 0x0007) == kMapTypeExt &&
                            (e.memClass & 0x0070) == kMapClassTarget &&
                            !(e.memClass & kMapClassSfr) && !(e.mapFlags & (kMapPort | kMapExtSfr));
        if (!target) return kMapNotTarget;
        flags = 0x4004;
    } else if (mode == 2) {
        flags = 0x8004;
    } else {
        return kMapBadArg;
    }
    if (!overlay(cfgMapReq(first, last, 0xFFFF, 0xFFFF, 0, flags, 0xFFFF, 0x00FF)))
        return kMapNoMemory;
    return 0;
}

ErrCode CfgSetPortArea(uint8_t mode, uint32_t first, uint32_t last) {
    if (!g_built) return kMapNotBuilt;
    if (last < first || (mode != 0 && mode != 2)) return kMapBadArg;
    // 0x4008 adds the port flag and 0x8008 removes it; the other words carry their keep codes.
    // Unlike protection, no entry is checked and the driver is not told.
    const uint16_t flags = mode == 0 ? 0x4008 : 0x8008;
    if (!overlay(cfgMapReq(first, last, 0xFFFF, 0xFFFF, 0, flags, 0xFFFF, 0x00FF)))
        return kMapNoMemory;
    return 0;
}
