// Event conditions of the second core: the table and its two one-slot
// channel pools, the break-event list, the break registers and the hits.
#include "ocdr_events.h"

#include "ocdr.h"
#include "ocdr_run.h"
#include "ocdr_flash.h"

#include <drvframe.h>
#include <frame_exports.h>

#include <cstring>

namespace {

// Keeps event conditions in a small table and turns them into the eight break register bytes
// starting at kExecBreak. evt_evncond2 checks a condition, has chn_alloc pick a pool and stores
// the entry; evl_hwbrkevent then puts it in or out of the break list through bit 0 of mask0. The
// evt_program functions write selected entries to the chip, and after a run evt_collecthits turns
// the stop cause into event ids. The ex_ functions at the end are the outer entries and pass their
// arguments through a FrameCall.
constexpr uint32_t kCapacity = 4; // one entry, and room for a replacement
constexpr uint32_t kExecBreak = 0xFFF81, kDataCompare = 0xFFF84;
constexpr uint8_t kFree = 0xFF;

struct State {
    OcdrEvtEntry table[kCapacity] = {};
    uint16_t entries = 0, exec = 0, data = 0, dataChannels = 0;
    // Holds, for pool number p, the table index of its entry at p - 1, or kFree.
    uint8_t pool[5] = {kFree, kFree, kFree, kFree, kFree};
    // One element more than the table, so a full list still ends in 0.
    uint16_t hits[kCapacity + 1] = {};
};
State g;

bool running() {
    return (ocdr::stat_flags() & 1) != 0;
}

bool isData(uint16_t kind) {
    return kind >= 6 && kind <= 8;
}

// Writes the break registers; a failed write or a latched link failure
// ends the request with 416.
int32_t writeRegs(uint32_t addr, uint32_t n, const uint8_t* bytes) {
    if (!mon_write(addr, n, bytes) || ocdr_link_failed()) return kDrvNoCpuAnswer;
    return 0;
}

// The eight bytes of the data break: address, compare bytes, control.
void dataBlock(const ExEvnCond2& c, uint8_t* b) {
    b[0] = uint8_t(c.s_addr);
    b[1] = uint8_t(c.s_addr >> 8);
    b[2] = uint8_t((c.s_addr >> 16) & 0x0F);
    const bool word = c.size == 1;
    // A byte at an odd address is compared in the upper half: 0x5A at 0xFFE21 gives address bytes
    // 21 FE 0F and compare bytes 00 5A, with the mask placed likewise.
    if (!word && (c.s_addr & 1)) {
        b[3] = 0;
        b[4] = uint8_t(c.sdata);
        b[5] = 0;
        b[6] = uint8_t(c.data_mask);
    } else {
        b[3] = uint8_t(c.sdata);
        b[4] = uint8_t(c.sdata >> 8);
        b[5] = uint8_t(c.data_mask);
        b[6] = uint8_t(c.data_mask >> 8);
    }
    // Mode 0x70 compares no data, so the mask is set to all ones whatever the caller passed.
    if ((c.match_mode & 0xF0) == 0x70) b[5] = b[6] = 0xFF;
    // Kind 7 gives 1, kind 8 gives 2 and kind 6 gives 3. A word access adds 4 and bit 7 is always
    // set, so kind 6 on a word ends as 0x87.
    uint8_t ctl = c.stat == 7 ? 1 : c.stat == 8 ? 2 : 3;
    if (word) ctl |= 4;
    b[7] = uint8_t(ctl | 0x80);
}

// An execution break writes just the three address bytes, while a data break writes all eight.
// Both start at the same register, which is why chn_alloc does not let the two kinds coexist.
int32_t programEntry(const OcdrEvtEntry& e) {
    uint8_t b[8];
    uint32_t n = 3;
    if (e.pool == 1) {
        b[0] = uint8_t(e.cond.s_addr);
        b[1] = uint8_t(e.cond.s_addr >> 8);
        b[2] = uint8_t((e.cond.s_addr >> 16) & 0x0F);
    } else {
        dataBlock(e.cond, b);
        n = 8;
    }
    const int32_t rc = writeRegs(kExecBreak, n, b);
    if (rc) return rc;
    // Passed on only after the chip has accepted the bytes.
    mon_writebrkregs(b, int(n));
    return 0;
}

// A full table drops the entry without an error. The pool must already be set by chn_alloc,
// because it is used as an index here.
void evtbl_add(const OcdrEvtEntry& e) {
    if (g.entries >= kCapacity) return;
    const uint32_t i = g.entries++;
    g.table[i] = e;
    g.pool[e.pool - 1] = uint8_t(i);
    ocdr::evt_recount();
}

void evtbl_remove(uint32_t index) {
    const uint8_t pool = g.table[index].pool;
    if (pool >= 1 && pool <= 5 && g.pool[pool - 1] == index) g.pool[pool - 1] = kFree;
    for (uint32_t i = index; i + 1 < g.entries; ++i)
        g.table[i] = g.table[i + 1];
    g.table[--g.entries] = OcdrEvtEntry{};
    // The entries behind the removed one moved down by one, so their pool slots must follow: a
    // slot holding 2 becomes 1 when entry 0 goes.
    for (uint8_t& slot : g.pool)
        if (slot != kFree && slot > index) --slot;
    ocdr::evt_recount();
}

// Execution conditions are checked only for their match mode. Data conditions need a byte or an
// even word within 0xF0000 to 0xFFFFF, and for mode 0x10 a value and mask that fit the size: 0x100
// is refused for a byte.
int32_t checkCond(const ExEvnCond2& c) {
    if (c.stat == 1) return (c.match_mode & 0x0F) == 7 ? kDrvBadCondition : 0;
    if (!isData(c.stat)) return kDrvBadCondition;
    if (c.size > 1) return kDrvBadCondition;
    if (c.s_addr < 0xF0000 || c.s_addr > 0xFFFFF) return kDrvBadCondition;
    if (c.size == 1 && (c.s_addr & 1)) return kDrvBadCondition;
    const uint32_t hi = c.match_mode & 0xF0;
    if (hi == 0x10) {
        const uint32_t limit = c.size == 1 ? 0x10000 : 0x100;
        return c.sdata < limit && c.data_mask < limit ? 0 : kDrvBadCondition;
    }
    return hi == 0x70 ? 0 : kDrvBadCondition;
}

struct IdList {
    uint16_t count;
    uint16_t* ids;
};

// The pointer follows the 16-bit count directly at offset 2, where it may be unaligned and where a
// normal struct would have padding, so both are copied bytewise.
IdList readList(const void* p) {
    IdList l{};
    std::memcpy(&l.count, p, 2);
    std::memcpy(&l.ids, static_cast<const uint8_t*>(p) + 2, sizeof l.ids);
    return l;
}

void writeCount(void* p, uint16_t count) {
    std::memcpy(p, &count, 2);
}

} // namespace

namespace ocdr {

int32_t evt_find(uint16_t id, uint32_t* index) {
    if (id & 0x8000) return kDrvEventNotSet; // no combined events here
    for (uint32_t i = 0; i < g.entries; ++i)
        if (g.table[i].id == id) {
            *index = i;
            return 0;
        }
    return kDrvEventNotSet;
}

// Picks pool 1 for execution and pool 2 for data, refusing either while the other is in use. The
// entry is not stored here; evt_evncond2 does that.
int32_t chn_alloc(OcdrEvtEntry* entry) {
    uint8_t pool;
    if (entry->cond.stat == 1) {
        if (g.data) return kDrvTooManyEvents;
        pool = 1;
    } else if (isData(entry->cond.stat)) {
        if (g.exec) return kDrvTooManyEvents;
        pool = 2;
    } else {
        return kDrvBadCondition;
    }
    entry->second = 0;
    entry->pool = pool;
    uint32_t index = 0;
    // An event may take over the channel it already holds, which lets a condition be replaced
    // while its old entry is still in the table.
    if (evt_find(entry->id, &index) == 0 && g.table[index].pool == pool)
        entry->channel = g.table[index].channel;
    else if (g.pool[pool - 1] == kFree)
        entry->channel = 0;
    else
        return kDrvTooManyEvents;
    entry->mask0 = entry->mask1 = 0;
    entry->cleared = 0;
    return 0;
}

// Tells whether an event may change now. A break-list event during a run gives kDrvRunning, which
// evl_hwbrkevent takes as a sign to stop briefly and not as a failure.
int32_t evt_changecheck(uint32_t mask0, uint32_t) {
    if (running() && (mask0 & 1)) return kDrvRunning;
    if (ocdr::unit_nonstop()) return flash_precheck();
    return 0;
}

// Rebuilds the counts from the table, so it must run after each change to it; chn_alloc relies on
// them.
void evt_recount() {
    g.exec = g.data = g.dataChannels = 0;
    for (uint32_t i = 0; i < g.entries; ++i) {
        const uint8_t p = g.table[i].pool;
        if (p == 1 || p == 5) ++g.exec;
        if (p == 2) {
            ++g.data;
            g.dataChannels = uint16_t(g.dataChannels + 1 + g.table[i].second);
        }
    }
}

uint16_t evt_count() {
    return g.entries;
}

uint16_t evt_intgcount() {
    return 0;
}

const OcdrEvtEntry* evt_entry(uint32_t index) {
    return index < g.entries ? &g.table[index] : nullptr;
}

void evt_clearall() {
    g = State{};
}

// Sets the execution address to 0xFFFFF and zeroes the five bytes behind it, which together are
// the eight registers a data break uses.
int32_t evt_prepare() {
    static const uint8_t noExec[3] = {0xFF, 0xFF, 0x0F};
    static const uint8_t noData[5] = {};
    if (const int32_t rc = writeRegs(kExecBreak, 3, noExec)) return rc;
    return writeRegs(kDataCompare, 5, noData);
}

int32_t evt_program(uint32_t mask0, uint32_t mask1) {
    for (uint32_t i = 0; i < g.entries; ++i) {
        const OcdrEvtEntry& e = g.table[i];
        // One shared bit in either mask is enough here, while evt_reprogram wants every requested
        // bit: an entry with mask0 1 matches a request of 3 here but not there.
        if (!(e.mask0 & mask0) && !(e.mask1 & mask1)) continue;
        if (const int32_t rc = programEntry(e)) return rc;
    }
    return 0;
}

int32_t evt_reprogram(uint32_t mask0) {
    for (uint32_t i = 0; i < g.entries; ++i) {
        const OcdrEvtEntry& e = g.table[i];
        if ((e.mask0 & mask0) != mask0 || (e.pool != 1 && e.pool != 2)) continue;
        if (const int32_t rc = programEntry(e)) return rc;
    }
    return 0;
}

void evt_collecthits() {
    evt_clearhits();
    const uint8_t kind = ocdr_status_model().lastRunKind;
    // After these two run kinds the list stays empty, as it was cleared just above.
    if (kind == 8 || kind == 9) return;
    const uint8_t cause = stat_brkstatus();
    uint32_t n = 0;
    for (uint32_t i = 0; i < g.entries; ++i) {
        const OcdrEvtEntry& e = g.table[i];
        // Bit 0 of the cause belongs to the execution pool and bit 1 to the data pool; an event
        // outside the break list is not reported.
        const bool hit = (e.pool == 1 && (cause & 1)) || (e.pool == 2 && (cause & 2));
        if (hit && (e.mask0 & 1)) g.hits[n++] = e.id;
    }
    g.hits[n] = 0;
}

void evt_clearhits() {
    std::memset(g.hits, 0, sizeof g.hits);
}

// Returns the number of hits and copies the ids only if ids is given. The list ends at 0, which
// works because evt_evncond2 refuses id 0.
uint16_t evt_gethits(uint16_t* ids) {
    uint16_t n = 0;
    while (g.hits[n]) {
        if (ids) ids[n] = g.hits[n];
        ++n;
    }
    return n;
}

// Type 0 sets or replaces a condition, 1 reads it back and 2 deletes it.
int32_t evt_evncond2(uint16_t type, uint16_t id, ExEvnCond2* cond) {
    if (type > 2 || id == 0 || (id & 0x8000) || !cond) return kDrvBadCondition;
    uint32_t index = 0;
    const bool exists = evt_find(id, &index) == 0;
    if (type == 1) {
        if (!exists) return kDrvEventNotSet;
        *cond = g.table[index].cond;
        return 0;
    }
    if (type == 2) {
        if (!exists) return kDrvEventNotSet;
        if (const int32_t rc = evt_changecheck(g.table[index].mask0, g.table[index].mask1))
            return rc;
        evtbl_remove(index);
        return 0;
    }
    if (const int32_t rc = checkCond(*cond)) return rc;
    OcdrEvtEntry e{};
    e.id = id;
    e.cond = *cond;
    // Done before the old entry is removed, so a refusal leaves the previous condition in force.
    if (const int32_t rc = chn_alloc(&e)) return rc;
    if (exists) {
        const OcdrEvtEntry& old = g.table[index];
        if (const int32_t rc = evt_changecheck(old.mask0, old.mask1)) return rc;
        // chn_alloc has zeroed the masks; taking over the old ones keeps a replaced event in the
        // break list. They are copied before the removal, which overwrites the entry old refers
        // to.
        e.mask0 = old.mask0;
        e.mask1 = old.mask1;
        evtbl_remove(index);
    }
    evtbl_add(e);
    return 0;
}

// Mode 0 adds the listed events to the break list, 2 takes them out, 1 returns the list and 8
// returns the hits. Modes 1 and 8 write the count back and accept a null id pointer when only the
// count is wanted.
int32_t evl_hwbrkevent(uint16_t mode, void* list) {
    if (!list) return kDrvBadCondition;
    IdList l = readList(list);
    if (mode == 1) {
        uint16_t n = 0;
        for (uint32_t i = 0; i < g.entries; ++i)
            if (g.table[i].mask0 & 1) {
                if (l.ids) l.ids[n] = g.table[i].id;
                ++n;
            }
        writeCount(list, n);
        return n ? 0 : kDrvNoEventHeld;
    }
    if (mode == 8) {
        writeCount(list, evt_gethits(l.ids));
        return 0;
    }
    if (mode != 0 && mode != 2) return kDrvBadCondition;
    // The limit of 7 matches the index array below.
    if (l.count < 1 || l.count > 7 || !l.ids) return kDrvBadCondition;
    bool busy = false;
    uint32_t index[7];
    // Looks at every id before anything is changed, so an unknown one leaves the break list as it
    // was.
    for (uint16_t k = 0; k < l.count; ++k) {
        if (evt_find(l.ids[k], &index[k])) return mode == 0 ? kDrvEventNotSet : kDrvNoEventHeld;
        const int32_t rc = evt_changecheck(1, 0);
        if (rc == kDrvRunning)
            busy = true;
        else if (rc)
            return rc;
        if (mode == 2 && !(g.table[index[k]].mask0 & 1)) return kDrvNoEventHeld;
    }
    if (mode == 0 && ocdr_facts().hotAttach == 2) return kDrvRunning;
    for (uint16_t k = 0; k < l.count; ++k) {
        OcdrEvtEntry& e = g.table[index[k]];
        if (mode == 0) {
            e.mask0 |= 1;
        } else {
            e.mask0 &= ~1u;
            mon_writebrkregs(nullptr, 0);
        }
    }
    const uint8_t kind = ocdr_status_model().lastRunKind;
    // Without a run in progress the new masks are enough for now. For these run kinds the program
    // is halted briefly, the break registers are written and it is resumed.
    if (!busy || !(kind == 2 || kind == 3 || kind == 6 || kind == 7)) return 0;
    if (const int32_t rc = stop_momentary()) return rc;
    if (const int32_t rc = evt_reprogram(1)) return rc;
    return resume_momentary();
}

} // namespace ocdr

namespace ocdr_ex {

namespace {

// Passes three arguments in each case, with pointers carried as integers that the op functions
// turn back; ex_hwbrkevent fills the unused third with 0.
FrameCall call(uint8_t code, uintptr_t a, uintptr_t b, uintptr_t c) {
    return FrameCall{code, 3, {a, b, c}, 0};
}

int32_t opEvnCond2(const FrameCall& c) {
    return ocdr::evt_evncond2(uint16_t(c.a[0]), uint16_t(c.a[1]),
                              reinterpret_cast<ExEvnCond2*>(c.a[2]));
}

int32_t opHwBrkEvent(const FrameCall& c) {
    return ocdr::evl_hwbrkevent(uint16_t(c.a[0]), reinterpret_cast<void*>(c.a[1]));
}

} // namespace

int32_t ex_evncond2(uint16_t a, uint16_t b, void* c) {
    ocdr_ready();
    return frame_run(call(excode::ex_evncond2, a, b, reinterpret_cast<uintptr_t>(c)), opEvnCond2);
}

int32_t ex_hwbrkevent(uint16_t a, void* b) {
    ocdr_ready();
    return frame_run(call(excode::ex_hwbrkevent, a, reinterpret_cast<uintptr_t>(b), 0),
                     opHwBrkEvent);
}

} // namespace ocdr_ex
