// The hardware event table: event conditions, their break usage, the two
// detectors of the chip's debug unit and the events that hit at a stop.
#include "run.h"

#include "monimage.h"
#include "ocd.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>

#include <cstring>
#include <vector>

namespace {

// Keeps at most one event per detector, one for accesses and one for pre-execution, and writes
// them to the chip's debug registers. evncond2 defines, reads and deletes events; hwbrkevent gives
// or takes their break usage, which is bit 0 of use0. Table changes reach the detectors through
// evtbl_arm, or during some runs at once through rearmRunning, which breaks in and resumes. At a
// stop evtbl_hits matches the status register against the table and keeps the ids for hwbrkevent
// to list.
enum : uint8_t { kAccess = 0, kPreExec = 1 };
constexpr uint8_t kFree = 0xFF;
constexpr size_t kRoom = 5;
// The last byte is 0, a value accessBytes never produces: its codes are 1 to 3.
constexpr uint8_t kAccessOff[5] = {0x00, 0xF8, 0x00, 0x00, 0x00};

struct Event {
    uint16_t id;
    uint8_t kind;
    uint32_t use0, use1;
    ExEvnCond2 rec;
};

struct Table {
    std::vector<Event> ev;
    // Position in ev of the event that holds each detector, indexed by kind, or kFree.
    uint8_t holder[2] = {kFree, kFree};
    std::vector<uint16_t> hits;
};
Table g_t;

int find(uint16_t id) {
    for (size_t i = 0; i < g_t.ev.size(); ++i)
        if (g_t.ev[i].id == id) return int(i);
    return -1;
}

bool runsStored() {
    return (stat_endrun(1) & 1) != 0;
}

int32_t usageCheck(uint32_t use) {
    return runsStored() && (use & 1) ? kDrvRunning : 0;
}

bool armingRun() {
    const uint8_t k = stat_last_run_kind();
    return k == 2 || k == 3 || k == 6 || k == 7;
}

void add(const Event& e) {
    g_t.holder[e.kind] = uint8_t(g_t.ev.size());
    g_t.ev.push_back(e);
}

void remove(size_t i) {
    g_t.holder[g_t.ev[i].kind] = kFree;
    g_t.ev.erase(g_t.ev.begin() + long(i));
    // Positions behind the erased event move down by one: with an access event at 0 and a
    // pre-execution event at 1, removing the first turns the holder of the second into 0.
    for (uint8_t& h : g_t.holder)
        if (h != kFree && h > i) --h;
}

bool validMask(uint32_t m) {
    return m < 0x100 || m == 0xFFFF || m == 0xFFFFFFFF;
}

int32_t checkRecord(const ExEvnCond2& r) {
    switch (r.stat) {
    case 6:
    case 7:
    case 8: {
        // The low 16 address bits must be 0xF800 or above, so 0x0FE20 passes and 0x0E000 does not.
        if (r.s_addr > 0xDFFFF || (r.s_addr & 0xFFFF) < 0xF800) return kDrvBadCondition;
        const unsigned cond = r.match_mode & 0xF0;
        if (cond == 0x10) return r.sdata < 0x100 && validMask(r.data_mask) ? 0 : kDrvBadCondition;
        return cond == 0x70 ? 0 : kDrvBadCondition;
    }
    case 38:
        if (swbrk_any()) return kDrvBreakWithSwBreaks;
        return r.s_addr > 0xDFFFF ? kDrvBadCondition : 0;
    default:
        return kDrvBadCondition;
    }
}

void accessBytes(const Event& e, uint8_t* five) {
    static constexpr uint8_t kCode[3] = {3, 1, 2}; // types 6, 7, 8
    five[0] = uint8_t(e.rec.s_addr);
    five[1] = uint8_t(e.rec.s_addr >> 8);
    five[2] = uint8_t(e.rec.sdata);
    five[3] = uint8_t(e.rec.data_mask);
    // checkRecord admits only stat 6 to 8 for this kind, which keeps the index within kCode.
    five[4] = kCode[e.rec.stat - 6];
}

void writeDetector(const Event& e) {
    if (e.kind == kPreExec) {
        // Address 0x12345 goes out as 45 23 at 0xF8D0 and as bank 01 at 0xF8CF.
        const uint8_t addr[2] = {uint8_t(e.rec.s_addr), uint8_t(e.rec.s_addr >> 8)};
        const uint8_t bank = uint8_t(e.rec.s_addr >> 16);
        ocd_mon_write(0xF8D0, 2, addr);
        ocd_mon_write(0xF8CF, 1, &bank);
        mon_keep_exec_break(e.rec.s_addr, true);
    } else {
        uint8_t five[5];
        accessBytes(e, five);
        ocd_mon_write(0xF8D2, 5, five);
        mon_keep_access_break(five);
    }
}

// The detector of an event that loses its break usage while a run uses it.
void writeOff(uint8_t kind) {
    if (kind == kPreExec)
        run_exbrk_off();
    else
        ocd_mon_write(0xF8D2, 5, kAccessOff);
}

void rearm() {
    for (const Event& e : g_t.ev)
        if (e.use0 & 1) writeDetector(e);
}

// Inside a break-in: the detectors that lost their usage off, the break
// events written.
int32_t rearmRunning(const std::vector<uint8_t>& off) {
    // If the break-in fails, no detector has been written, but the table keeps the change its
    // caller made.
    if (const int32_t r = tgt_breakin()) return r;
    for (uint8_t k : off)
        writeOff(k);
    rearm();
    return tgt_resume();
}

int32_t evncond2(uint16_t mode, uint16_t id, ExEvnCond2* rec) {
    if (mode > 2 || id == 0 || id >= 0x8000) return kDrvBadCondition;
    if (mode != 2 && !rec) return kDrvBadCondition;
    const int at = find(id);
    if (mode == 1) {
        if (at < 0) return kDrvEventNotSet;
        std::memcpy(rec, &g_t.ev[size_t(at)].rec, sizeof *rec);
        return 0;
    }
    if (mode == 2) {
        if (at < 0) return kDrvEventNotSet;
        // Copied, because remove erases the element and its kind is still needed to turn the
        // detector off.
        const Event e = g_t.ev[size_t(at)];
        const int32_t u = usageCheck(e.use0);
        if (u && u != kDrvRunning) return u;
        remove(size_t(at));
        if (u == kDrvRunning && armingRun()) return rearmRunning({e.kind});
        return 0;
    }
    ExEvnCond2 r;
    std::memcpy(&r, rec, sizeof r);
    if (const int32_t c = checkRecord(r)) return c;
    Event e{id, r.stat == 38 ? kPreExec : kAccess, 0, 0, r};
    const bool sameKind = at >= 0 && g_t.ev[size_t(at)].kind == e.kind;
    // Redefining an event under the same kind reuses its own detector; a change of kind needs the
    // other one free, or it is refused with the table unchanged.
    if (!sameKind && g_t.holder[e.kind] != kFree) return kDrvTooManyEvents;
    if (at >= 0) {
        const Event& old = g_t.ev[size_t(at)];
        if (const int32_t u = usageCheck(old.use0)) return u;
        // Break usage survives a redefinition. It must be read before remove, which leaves the
        // reference old invalid.
        e.use0 = old.use0;
        e.use1 = old.use1;
        remove(size_t(at));
    }
    add(e);
    return 0;
}

struct IdList {
    uint16_t count;
    uint16_t* ids;
};

bool readList(const void* p, IdList* l) {
    if (!p) return false;
    const auto* b = static_cast<const uint8_t*>(p);
    // The caller's list is packed, with the pointer directly behind the 2-byte count, so IdList,
    // which the compiler may pad, cannot be laid over it.
    std::memcpy(&l->count, b, 2);
    std::memcpy(&l->ids, b + 2, sizeof l->ids);
    return true;
}

void setCount(void* p, uint16_t n) {
    std::memcpy(p, &n, 2);
}

int32_t hwbrkevent(uint16_t mode, void* list) {
    IdList l{};
    if (mode != 0 && mode != 1 && mode != 2 && mode != 8) return kDrvBadCondition;
    if (!readList(list, &l)) return kDrvBadCondition;
    if (mode == 1) {
        uint16_t n = 0;
        for (const Event& e : g_t.ev)
            if (e.use0 & 1) {
                // With a null id pointer the caller still gets the count.
                if (l.ids) std::memcpy(l.ids + n, &e.id, 2);
                ++n;
            }
        setCount(list, n);
        return n ? 0 : kDrvNoEventHeld;
    }
    if (mode == 8) {
        uint16_t n = 0;
        for (uint16_t id : g_t.hits) {
            if (l.ids) std::memcpy(l.ids + n, &id, 2);
            ++n;
        }
        setCount(list, n);
        return 0;
    }
    if (l.count == 0 || l.count > 7 || !l.ids) return kDrvBadCondition;
    std::vector<int> at(l.count);
    int32_t remembered = 0;
    // All ids are checked before the loop below changes any event, so one unknown id leaves the
    // table as it was. A run in progress is only remembered: it does not refuse the change, but
    // may need the detectors rewritten.
    for (uint16_t i = 0; i < l.count; ++i) {
        uint16_t id;
        std::memcpy(&id, l.ids + i, 2);
        at[i] = find(id);
        if (at[i] < 0) return mode == 0 ? kDrvEventNotSet : kDrvNoEventHeld;
        if (const int32_t u = usageCheck(1)) remembered = u;
        if (mode == 2 && !(g_t.ev[size_t(at[i])].use0 & 1)) return kDrvNoEventHeld;
    }
    std::vector<uint8_t> off;
    for (int i : at) {
        Event& e = g_t.ev[size_t(i)];
        if (mode == 0) {
            e.use0 |= 1;
            continue;
        }
        e.use0 &= ~1u;
        off.push_back(e.kind);
        if (stat_facts().por_emulation) {
            if (e.kind == kPreExec)
                mon_keep_exec_break(0xFFFFF, true);
            else
                mon_keep_access_break(kAccessOff);
        }
    }
    if (remembered == kDrvRunning && armingRun()) return rearmRunning(off);
    return 0;
}

} // namespace

int32_t evt_op_evncond2(const FrameCall& c) {
    return evncond2(uint16_t(c.a[0]), uint16_t(c.a[1]), reinterpret_cast<ExEvnCond2*>(c.a[2]));
}

int32_t evt_op_hwbrkevent(const FrameCall& c) {
    return hwbrkevent(uint16_t(c.a[0]), reinterpret_cast<void*>(c.a[1]));
}

void evtbl_reset() {
    g_t = Table{};
}

int32_t ocd_exbrk_park() {
    const uint8_t off[2] = {0xFF, 0xFF};
    return ocd_mon_write(0xF8D0, 2, off);
}

void evtbl_disarm() {
    // The pre-execution detector is left alone while swbrk_any() holds, the condition under which
    // checkRecord refuses such events.
    if (!swbrk_any()) ocd_exbrk_park();
    ocd_mon_write(0xF8D2, 5, kAccessOff);
}

void evtbl_arm(uint32_t mask0, uint32_t mask1) {
    for (const Event& e : g_t.ev)
        if ((e.use0 & mask0) || (e.use1 & mask1)) writeDetector(e);
}

uint32_t evtbl_hits() {
    const uint8_t k = stat_last_run_kind();
    // After these run kinds the status is not read and the earlier hit list stays.
    if (k == 8 || k == 9) return 0xFFFFFFFE;
    uint8_t status = 0;
    ocd_mon_read(0xF8D8, 1, &status);
    g_t.hits.clear();
    for (const Event& e : g_t.ev) {
        const uint8_t bit = e.kind == kPreExec ? 1 : 2;
        if ((e.use0 & 1) && (status & bit) && g_t.hits.size() < kRoom - 1) g_t.hits.push_back(e.id);
    }
    // 0 cannot be mistaken for an event, as evncond2 refuses id 0.
    return g_t.hits.empty() ? 0 : g_t.hits[0];
}

void evtbl_hits_clear() {
    g_t.hits.clear();
}

bool evtbl_hits_listed() {
    return !g_t.hits.empty();
}

bool evtbl_preexec_armed() {
    for (const Event& e : g_t.ev)
        if (e.kind == kPreExec && (e.use0 & 1)) return true;
    return false;
}
