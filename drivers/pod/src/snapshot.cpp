// Snapshot trace: three slots, each tied to its events by one trace usage
// bit, and the copy lists that the emulator's snapshot engine walks.
#include <devfile.h>
#include "pod.h"
#include "podsess.h"
#include "podevn.h"
#include "podtrc.h"

#include <drvframe.h>
#include <exdrv.h>

#include <cstring>
#include <initializer_list>

namespace {

// Keeps up to three snapshot definitions and mirrors them into emulator memory. pod_op_trcsnap2
// sends each request to set, get or remove. set has load check the whole request into a local
// Slot, then replaces the table entry, has writeLists send it out, and ties the events to the
// slot's usage bit. An id of 0 marks a free slot, so set and get refuse it, while remove takes it
// as all slots.
constexpr int kSlots = 3;
// The emulator layout depends on these 16 items: 16 * 12 = 0xC0 bytes reach the SFR list at +0xC0,
// another 0xC0 reach the area list at +0x180, and 16 * 28 = 0x1C0 reach the header at +0x340. A
// larger kMaxItems would make the lists overlap.
constexpr uint16_t kMaxEvents = 20, kMaxItems = 16;

// The arrays run in parallel by index, and only the first nEv, nReg, nSfr or nMem entries count.
// sel and sfrEmu are derived in load; the rest is kept as the caller gave it, for get to return.
struct Slot {
    uint16_t id = 0;
    uint16_t nEv = 0, nReg = 0, nSfr = 0, nMem = 0;
    uint16_t ev[kMaxEvents] = {};
    uint16_t reg[kMaxItems] = {};
    uint8_t sel[kMaxItems] = {};
    uint32_t sfr[kMaxItems] = {};
    uint8_t sfrSize[kMaxItems] = {};
    uint32_t sfrEmu[kMaxItems] = {};
    uint8_t unit[kMaxItems] = {};
    uint32_t start[kMaxItems] = {}, end[kMaxItems] = {};
};
Slot g_slot[kSlots];

// Slots 0, 1 and 2 have bits 0x80000, 0x100000 and 0x200000.
uint32_t slotBit(int s) {
    return 0x80000u << s;
}

// The one-byte selector of register CODE; false when refused.
bool selector(uint16_t code, uint8_t* out) {
    // The upper five bits h choose a bank, 0 to 3 or 31, and the rest is the register. Code 0x1012
    // has h = 2 and r = 18; 18 is in row 1, so the selector is (16 << 2) + 1 = 0x41. With h = 31
    // the row number stands alone.
    const uint16_t h = code >> 11, r = code & 0x7FF;
    if (h > 3 && h != 31) return false;
    static const uint16_t kClass[4][6] = {{0, 1, 16, 17, 32, 0x100},
                                          {2, 3, 18, 19, 33, 0x101},
                                          {4, 5, 12, 13, 0x102, 0x106},
                                          {6, 7, 14, 15, 0x103, 0x107}};
    // These three give 4 to 6 whatever the accepted h is.
    if (r >= 0x200 && r <= 0x202) {
        *out = uint8_t(4 + (r - 0x200));
        return true;
    }
    int cls = r == 0x3FF ? 7 : -1;
    for (int c = 0; c < 4 && cls < 0; ++c)
        for (uint16_t v : kClass[c])
            if (v == r) cls = c;
    if (cls < 0) return false;
    *out = h == 31 ? uint8_t(cls) : uint8_t((16u << h) + uint32_t(cls));
    return true;
}

// The lower half must lie in 0xF800 to 0xFAFF or from 0xFF00 up, and the upper half may be at most
// 0xD, so 0xFFF00 is refused.
bool sfrWindow(uint32_t a) {
    const uint32_t lo = a & 0xFFFF;
    return ((lo >= 0xF800 && lo <= 0xFAFF) || lo >= 0xFF00) && (a & 0xFFFF0000u) <= 0xD0000;
}

// The range's end as the unit's width allows it.
uint32_t writtenEnd(uint8_t unit, uint32_t s, uint32_t e) {
    // Trailing bytes that do not fill a unit are cut: 0x100 to 0x104 ends at 0x103 for unit 1, and
    // so does 0x100 to 0x105 for unit 2. Only the emulator's copy is trimmed; get still returns
    // the end that was set.
    if (s == e) return e;
    const uint32_t len = e - s + 1;
    if (unit == 1 && (len & 1)) return e - 1;
    if (unit == 2) return e - len % 4;
    return e;
}

// Each byte takes a four-byte cell and only the cell's first byte is written, so the buffer must
// be zeroed beforehand.
void cells(uint8_t* p, std::initializer_list<uint32_t> bytes) {
    for (uint32_t b : bytes) {
        p[0] = uint8_t(b);
        p += 4;
    }
}

void writeLists(int s) {
    const Slot& x = g_slot[s];
    const uint32_t base = 0x97400 + 0x400u * uint32_t(s);
    uint8_t buf[24 * kMaxItems + 4];
    std::memset(buf, 0, sizeof buf);
    for (int i = 0; i < x.nReg; ++i)
        cells(buf + 12 * i, {x.sel[i], x.reg[i] & 0xFFu, uint32_t(x.reg[i] >> 8)});
    // An empty list is not sent; the zero count in the header covers it.
    if (x.nReg) pod_write_block(base, uint16_t(12 * x.nReg), buf);
    std::memset(buf, 0, sizeof buf);
    for (int i = 0; i < x.nSfr; ++i)
        cells(buf + 12 * i, {x.sfrSize[i], x.sfr[i] & 0xFF, (x.sfr[i] >> 8) & 0xFF});
    if (x.nSfr) pod_write_block(base + 0xC0, uint16_t(12 * x.nSfr), buf);
    uint8_t mem[28 * kMaxItems] = {};
    for (int i = 0; i < x.nMem; ++i) {
        const uint32_t e = writtenEnd(x.unit[i], x.start[i], x.end[i]);
        cells(mem + 28 * i,
              {x.unit[i], x.start[i] & 0xFF, (x.start[i] >> 8) & 0xFF, (x.start[i] >> 16) & 0xFF,
               e & 0xFF, (e >> 8) & 0xFF, (e >> 16) & 0xFF});
    }
    if (x.nMem) pod_write_block(base + 0x180, uint16_t(28 * x.nMem), mem);
    uint8_t head[24] = {};
    cells(head, {x.id & 0xFFu, uint32_t(x.id >> 8), x.nReg, x.nSfr, x.nMem,
                 uint32_t(x.nReg + x.nSfr + x.nMem)});
    pod_write_block(base + 0x340, 24, head);
    std::memset(buf, 0, sizeof buf);
    // Six cells per SFR: a code byte with the SFR address, low byte first, then a code byte with
    // the buffer address. Each SFR gets two buffer bytes whatever its size, so the third one uses
    // 0xEA04.
    for (int i = 0; i < x.nSfr; ++i) {
        const bool word = x.sfrSize[i] == 1;
        const uint32_t b = 0xEA00 + 2u * uint32_t(i);
        cells(buf + 24 * i, {word ? 0x02u : 0x8Eu, x.sfrEmu[i] & 0xFF, (x.sfrEmu[i] >> 8) & 0xFF,
                             word ? 0x03u : 0x9Eu, b & 0xFF, b >> 8});
    }
    // The closing cell follows the last entry and is written even with no SFR, when the block is
    // just these four bytes.
    buf[24 * x.nSfr] = 0xAF;
    pod_write_block(0x9AA00 + 0x200u * uint32_t(s), uint16_t(24 * x.nSfr + 4), buf);
}

// Reads the event list from the slot, so it has to run before the slot is overwritten or cleared.
void unuse(int s, bool now) {
    for (int i = 0; i < g_slot[s].nEv; ++i)
        pod_evn_use(g_slot[s].ev[i], 0, slotBit(s));
    if (now) pod_evn_recompute(slotBit(s));
}

bool runs() {
    return pod_run_state(1) & 3;
}

int find(uint16_t id) {
    for (int s = 0; s < kSlots; ++s)
        if (g_slot[s].id == id) return s;
    return -1;
}

// The definition checked into X; 0, or the refusal; NOTED when an event
// check answered 0x300.
int32_t load(uint16_t id, const ExTrcSnap& d, Slot* x, bool* noted) {
    // At least one event and one item of some kind are needed, and each non-empty list must come
    // with its pointers. All checks fill only X, so a refusal leaves the slot table as it was.
    if (d.events < 1 || d.events > kMaxEvents || d.regs > kMaxItems || d.sfrs > kMaxItems ||
        d.areas > kMaxItems || (!d.regs && !d.sfrs && !d.areas) || !d.event_list ||
        (d.regs && !d.reg_ids) || (d.sfrs && (!d.sfr_addrs || !d.sfr_sizes)) ||
        (d.areas && (!d.widths || !d.starts || !d.ends)))
        return kDrvBadCondition;
    x->id = id;
    x->nEv = d.events;
    x->nReg = d.regs;
    x->nSfr = d.sfrs;
    x->nMem = d.areas;
    for (int i = 0; i < d.regs; ++i) {
        x->reg[i] = d.reg_ids[i];
        if (!selector(x->reg[i], &x->sel[i])) return kDrvBadCondition;
    }
    for (int i = 0; i < d.sfrs; ++i) {
        x->sfr[i] = d.sfr_addrs[i];
        x->sfrSize[i] = d.sfr_sizes[i];
        // The transfer program runs on the target CPU: it moves the SFR
        // by the 16-bit address that a read of it uses.
        if (!sfrWindow(x->sfr[i]) || x->sfrSize[i] > 1) return kDrvBadCondition;
        uint32_t value = 0;
        // Only the address put into sfrEmu is used; the value read is dropped.
        if (!devf_sfr_read_at(x->sfr[i] & 0xFFFF, x->sfrSize[i], &x->sfrEmu[i], &value))
            return kDrvBadCondition;
    }
    for (int i = 0; i < d.areas; ++i) {
        x->unit[i] = d.widths[i];
        x->start[i] = d.starts[i];
        x->end[i] = d.ends[i];
        // A range must stay within one 64 KB bank, so 0xCFFF0 to 0xD0010 is refused.
        if (x->end[i] < x->start[i] || (x->end[i] & 0xFFFF0000u) > 0xD0000 ||
            (x->start[i] >> 16) != (x->end[i] >> 16) || x->unit[i] > 2)
            return kDrvBadCondition;
    }
    *noted = false;
    for (int i = 0; i < d.events; ++i) {
        x->ev[i] = d.event_list[i];
        // kDrvRunning is no refusal here: it is passed on in NOTED, which makes set recompute the
        // slot's events.
        const int32_t rc = pod_evn_check(x->ev[i]);
        if (rc == kDrvRunning)
            *noted = true;
        else if (rc)
            return rc;
    }
    return 0;
}

int32_t set(uint16_t id, const ExTrcSnap& d) {
    if (id == 0) return kDrvBadCondition;
    Slot x;
    bool noted = false;
    if (const int32_t rc = load(id, d, &x, &noted)) return rc;
    // A known id reuses its slot after releasing its old events, so redefining works even with all
    // three in use. Only a new id needs a free slot.
    int s = find(id);
    if (s >= 0)
        unuse(s, noted);
    else if ((s = find(0)) < 0)
        return kDrvTooManySnaps;
    g_slot[s] = x;
    // The lists go out before the events are tied, so the new events are not linked to the slot
    // while it still holds old lists.
    writeLists(s);
    for (int i = 0; i < x.nEv; ++i)
        pod_evn_use(x.ev[i], slotBit(s), 0);
    if (noted) pod_evn_recompute(slotBit(s));
    return 0;
}

int32_t get(uint16_t id, ExTrcSnap* d) {
    if (id == 0) return kDrvBadCondition;
    const int s = find(id);
    if (s < 0) return kDrvSnapNotSet;
    const Slot& x = g_slot[s];
    d->events = x.nEv;
    d->regs = x.nReg;
    d->sfrs = x.nSfr;
    d->areas = x.nMem;
    // Null destinations are skipped but the counts are always filled in, so a caller can ask for
    // the counts first. The incoming counts are not consulted; each buffer must hold the stored
    // number.
    auto copy = [](auto* to, const auto* from, int n) {
        if (to) std::memcpy(to, from, sizeof(*from) * size_t(n));
    };
    copy(d->event_list, x.ev, x.nEv);
    copy(d->reg_ids, x.reg, x.nReg);
    copy(d->sfr_addrs, x.sfr, x.nSfr);
    copy(d->sfr_sizes, x.sfrSize, x.nSfr);
    copy(d->widths, x.unit, x.nMem);
    copy(d->starts, x.start, x.nMem);
    copy(d->ends, x.end, x.nMem);
    return 0;
}

int32_t remove(uint16_t id) {
    if (id == 0) {
        // Used slots release their events first, since clearing the slot loses the event list.
        for (int s = 0; s < kSlots; ++s)
            if (g_slot[s].id) unuse(s, runs());
        for (Slot& x : g_slot)
            x = Slot{};
        return 0;
    }
    const int s = find(id);
    if (s < 0) return kDrvSnapNotSet;
    unuse(s, runs());
    g_slot[s] = Slot{};
    return 0;
}

} // namespace

int32_t pod_op_trcsnap2(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* d = reinterpret_cast<ExTrcSnap*>(c.a[2]);
    // Tested ahead of the function code, so even a get is refused while this bit is set.
    if (pod_run_state(1) & 0x8) return kDrvTracing;
    if (fn == 2) return remove(id);
    if (fn > 2 || !d) return kDrvBadCondition;
    return fn == 0 ? set(id, *d) : get(id, d);
}

// Clears the table only; unlike remove, it does not release the events' usage bits.
void trc_snap_reset() {
    for (Slot& x : g_slot)
        x = Slot{};
}
