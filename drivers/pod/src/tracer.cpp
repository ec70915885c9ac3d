// The recording side of the tracer: the trace switch, mode and control
// word, delay count, trace events, start and stop while the program runs,
// the state machine fed by run, step and status, the status frames the
// driver appends at a stop and the repair of the unexecuted fetch.
#include "pod.h"
#include "podevn.h"
#include "podmem.h"
#include "podtrc.h"

#include <drvframe.h>

#include <cstring>

// Returns the handler for an export's code; pod_trc_op falls back on it for codes it does not
// list.
int32_t (*pod_trc_read_op(uint8_t code))(const FrameCall& c);

namespace {

// Word addresses on the pod. Frame slots lie apart from these, 32 bytes each at (slot + 0x800000)
// * 32, so slot 3 is at 0x10000060.
constexpr uint32_t kControl = 0x8020000;
constexpr uint32_t kDelay = 0x8020008;
constexpr uint32_t kPos = 0x8020010;
constexpr uint32_t kCount = 0x8020014;
constexpr uint32_t kStatus = 0x802001C;

// mode holds the caller's 14-byte record with little-endian 16-bit fields. shadow is the control
// word as last composed; the code changes bits in it and writes it out, and does not read the
// pod's word back. recording is published as st().armed at the end of trc_state_event.
struct {
    uint8_t mode[14] = {1, 0, 1, 0};
    uint8_t shadow = 0;
    uint32_t delay = 0;
    bool recording = false;
} g;

uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

PodTraceState& st() {
    return pod_trace_state();
}
uint16_t range() {
    return u16(g.mode + 2);
}
uint16_t controlMode() {
    return u16(g.mode + 6);
}
bool tracing() {
    return pod_run_state(1) & 0x8;
}
void writeShadow() {
    pod_write_word(kControl, g.shadow);
}
// Clears the recording bit on the pod but leaves the shadow alone, so a following writeShadow
// resumes with the former setting.
void writeShadowStopped() {
    pod_write_word(kControl, g.shadow & ~1u);
}

// Rebuilds the mode bits and leaves the others, including recording bit 0, as they are. Each group
// is cleared before it is set, so an earlier choice cannot linger. Range 0 with control mode 2
// gives 0x02 | 0x08, or 0x0B while recording; range 1 and control modes 0 and 4 set no bit.
void composeControl() {
    uint8_t v = g.shadow;
    v = u16(g.mode) == 0 ? uint8_t(v | 0x40) : uint8_t(v & ~0x40);
    v &= uint8_t(~0x22);
    if (range() == 0) v |= 0x02;
    if (range() == 0x100) v |= 0x20;
    v &= uint8_t(~0x1C);
    const uint16_t m = controlMode();
    if (m == 1) v |= 0x10;
    if (m == 2) v |= 0x08;
    if (m == 3) v |= 0x04;
    g.shadow = v;
    writeShadow();
}

// Usage bit of each trace event type (0 where the type is refused).
uint32_t typeBit(uint16_t t) {
    static const uint32_t k[11] = {0x004, 0x008, 0x400, 0x002, 0,    0x010,
                                   0x020, 0x040, 0x080, 0x100, 0x200};
    return t < 11 ? k[t] : 0;
}

// The status frame with MARKER into the slot of the write count.
void statusFrame(uint32_t marker) {
    // The frame normally goes where the write count points. In control modes 1 and 2, status bit 0
    // selects the last slot instead, and a count at or past the size falls back to slot 0.
    uint32_t slot = pod_read_word(kCount);
    const uint16_t m = controlMode();
    if ((m == 1 || m == 2) && (pod_read_word(kStatus) & 1)) slot = trc_size() - 1;
    if (slot >= trc_size()) slot = 0;
    // The top byte 0xC0 becomes r[3] of the frame; its bit 0x80 is what makes the repair walks
    // treat it as no fetch. The break factor is stored for marker 0, and dropStepFrame later tests
    // it.
    uint32_t w[3] = {0xC0000000u | marker, marker ? 0 : pod_break_factor(1), 0};
    pod_write_block((slot + 0x800000u) * 32u, 12, w);
    const uint32_t a[2] = {kPos, kCount};
    // The position moves to the following slot and wraps: with 1000 slots, a frame in slot 999
    // leaves position 0.
    const uint32_t v[2] = {slot + 1 == trc_size() ? 0 : slot + 1, 0};
    pod_write_words(a, 2, v);
}

bool regOnly(const TrcRaw& f) {
    return (f.r[7] & 0x18) && trc_register_area(f);
}
bool noData(const TrcRaw& f) {
    return !(f.r[7] & 0x18);
}

// The next recording overwrites SLOT and what follows it.
void dropFrom(uint32_t slot) {
    const uint32_t a[2] = {kPos, kCount};
    const uint32_t v[2] = {slot, 0};
    pod_write_words(a, 2, v);
}

// Clears both fetch bits in r[3] and rewrites the first word alone, so the data access in the
// later words survives. The frame is taken by value, leaving the caller's copy unchanged.
void strip(uint32_t slot, TrcRaw f) {
    f.r[3] &= uint8_t(~0x18);
    uint32_t w0;
    std::memcpy(&w0, f.r, 4);
    pod_write_word((slot + 0x800000u) * 32u, w0);
}

// The fetch of the instruction at the stop PC was made but not executed:
// the newest such opcode frame is dropped, or stripped of its fetch when it
// carries a data access.
void fetchRepair() {
    if (!trc_refresh()) return;
    uint32_t pc = 0;
    if (mon_reg_read(0, 0xC000, &pc)) return;
    // An address in this window depends on the bank, so the bank is added for the comparison with
    // trc_target: bank 2 and 0x9000 give 0x29000. If the bank cannot be read, the plain 16-bit PC
    // is compared.
    if (pc >= 0x8000 && pc <= 0xBFFF) {
        uint8_t bank = 0;
        if (!mon_read_sfr8(0xFFF3, &bank)) pc |= uint32_t(bank) << 16;
    }
    const uint32_t newest = trc_newest(), size = trc_size();
    TrcRaw f;
    for (uint32_t i = 0; i < size; ++i) {
        // Memory that has not wrapped holds nothing older than slot 0, so the walk ends there. In
        // wrapped memory the index goes round: size 1000, newest 1, i = 3 reads slot 998.
        if (!trc_wrapped() && i > newest) return;
        const uint32_t s = (newest + size - i) % size;
        trc_read_slots(s, 1, &f);
        const uint8_t r3 = f.r[3];
        if (r3 & 0x80) {
            if (f.r[0] & 0x40) return;
            continue;
        }
        // The first opcode fetch met decides: if its address is not the stop PC, that instruction
        // is taken as executed and nothing changes.
        if (r3 & 0x08) {
            if (trc_target(r3 & 7, uint16_t(f.r[1] | f.r[2] << 8)) != pc) return;
            // Dropping rewinds the write position, which would also give up every newer frame, so
            // it is allowed for the newest frame alone. Elsewhere the fetch bits are stripped in
            // place.
            if (i == 0 && (noData(f) || regOnly(f)))
                dropFrom(s);
            else
                strip(s, f);
            return;
        }
        if (r3 & 0x10) return;
    }
}

// A fetch address in 16-bit form: a banked one in the window 0x8000-0xBFFF.
uint16_t at16(const TrcRaw& f) {
    // Keeps the low 14 bits and moves them into the window: bank 2 with address 0x1234 becomes
    // 0x9234, comparable with a 16-bit PC.
    const uint16_t a = uint16_t(f.r[1] | f.r[2] << 8);
    return (f.r[3] & 7) ? uint16_t((a & 0x3FFF) + 0x8000) : a;
}
bool opFrame(const TrcRaw& f) {
    return !(f.r[3] & 0x80) && (f.r[3] & 0x08);
}
bool quiet(const TrcRaw& f) {
    return noData(f) || regOnly(f);
}

// The fetches around a software break: the break byte's fetch at P and an
// unexecuted fetch at P + 1 are dropped or stripped.
void swbreakRepair() {
    if (!trc_refresh()) return;
    uint32_t pc = 0;
    if (mon_reg_read(0, 0xC000, &pc)) return;
    // The comparison uses 16 bits, matching at16, and P + 1 wraps from 0xFFFF to 0.
    const uint16_t p = uint16_t(pc);
    const uint32_t n = trc_newest(), size = trc_size();
    TrcRaw nf, kept{};
    trc_read_slots(n, 1, &nf);
    if (nf.r[3] & 0x80) return;
    // Stage 0 means no fetch at P + 1 has been found, 1 that the newest frame is such a fetch with
    // nothing worth keeping, 2 that the frame in kept holds one and must be stripped, not dropped.
    int stage = 0;
    uint32_t keptSlot = 0;
    if (opFrame(nf) && at16(nf) == uint16_t(p + 1)) {
        stage = quiet(nf) ? 1 : 2;
        kept = nf;
        keptSlot = n;
    } else if (opFrame(nf) && at16(nf) == p && nf.r[0] == 0xE0) {
        // The newest frame is the break byte's own fetch. It is dropped when it has no data, or
        // when its access falls in 0xFEE0-0xFEFF with the low bits of r[7] clear; otherwise the
        // access is kept and the fetch stripped.
        const uint16_t d = uint16_t(nf.r[5] | nf.r[6] << 8);
        if (noData(nf) || (!(nf.r[7] & 7) && d >= 0xFEE0 && d <= 0xFEFF))
            dropFrom(n);
        else
            strip(n, nf);
        return;
    } else if (opFrame(nf)) {
        return;
    }
    TrcRaw f;
    for (uint32_t i = 1; i < size; ++i) {
        if (!trc_wrapped() && i > n) return;
        const uint32_t s = (n + size - i) % size;
        trc_read_slots(s, 1, &f);
        if (f.r[3] & 0x80) continue;
        if (!(f.r[3] & 0x08)) {
            if (f.r[3] & 0x10) return;
            continue;
        }
        const uint16_t h = at16(f);
        if (stage == 0) {
            if (h == uint16_t(p + 1)) {
                stage = 2;
                kept = f;
                keptSlot = s;
                continue;
            }
            if (h == p && nf.r[0] == 0xE0) strip(s, f);
            return;
        }
        // The fetch at P + 1 counts as unexecuted only if the opcode fetch before it is the break
        // byte at P. Otherwise return with nothing written, the held frame included.
        if (h != p || f.r[0] != 0xE0) return;
        if (stage == 1) {
            // With two adjacent quiet frames, rewinding to the older one drops both. Otherwise the
            // newest is dropped and the break's frame stays, stripped, so that what lies between
            // is kept.
            if (i == 1 && quiet(f)) {
                dropFrom(s);
            } else {
                dropFrom(n);
                strip(s, f);
            }
            return;
        }
        kept.r[3] &= uint8_t(~0x18);
        f.r[3] &= uint8_t(~0x18);
        // Both frames hold something to keep, so their first words are rewritten in one call and
        // the write position stays.
        const uint32_t a[2] = {(keptSlot + 0x800000u) * 32u, (s + 0x800000u) * 32u};
        uint32_t v[2];
        std::memcpy(&v[0], kept.r, 4);
        std::memcpy(&v[1], f.r, 4);
        pod_write_words(a, 2, v);
        return;
    }
}

// A step-end status frame of a step break, newest in memory, is
// overwritten by the next step.
void dropStepFrame() {
    uint32_t n = pod_read_word(kCount);
    // A count of 0 or beyond the size selects the last slot: with 1000 slots, 0 leads to slot 999.
    if (n == 0 || n > trc_size()) n = trc_size();
    TrcRaw f;
    trc_read_slots(n - 1, 1, &f);
    const uint32_t w1 = uint32_t(f.r[4] | f.r[5] << 8 | f.r[6] << 16 | uint32_t(f.r[7]) << 24);
    // Both top bits mark a status frame, and bit 20 is tested in the break factor that statusFrame
    // stored in the second word. Other frames stay.
    if ((f.r[3] & 0xC0) == 0xC0 && (w1 & (1u << 20))) dropFrom(n - 1);
}

void settle() {
    trc_refresh();
    trc_cursor_to_newest();
}

int32_t opSw(const FrameCall& c) {
    const uint16_t v = uint16_t(c.a[0]);
    // The switch cannot change while the program runs. Asking for the state it already has is
    // answered with kDrvTraceSet, not 0.
    if (pod_run_state(1) & 3) return kDrvRunning;
    if (v > 1) return kDrvBadCondition;
    if (v == uint16_t(st().on)) return kDrvTraceSet;
    st().on = v == 1;
    return 0;
}

int32_t opMode(const FrameCall& c) {
    auto* p = ptr<uint8_t>(c.a[1]);
    if (tracing()) return kDrvTracing;
    if (!p) return kDrvBadCondition;
    if (c.a[0] == 1) {
        std::memcpy(p, g.mode, 14);
        return 0;
    }
    if (c.a[0] != 0) return kDrvBadCondition;
    // The whole record is checked before it is copied, so a refused one leaves the current mode
    // intact. The words at offsets 4, 8 and 10 are stored unchecked.
    const uint16_t sw = u16(p), rg = u16(p + 2), cm = u16(p + 6), last = u16(p + 12);
    if (sw > 1 || (rg != 0 && rg != 1 && rg != 0x100) || cm > 4 || last > 3)
        return kDrvBadCondition;
    std::memcpy(g.mode, p, 14);
    st().mode = cm;
    composeControl();
    return 0;
}

// Zeroes the pod's write position and count and then resets the read side, so that no cursor
// refers to the discarded frames.
void clearMemory() {
    const uint32_t a[5] = {kPos, kCount, 0x802002C, 0x8021004, 0x8021008};
    const uint32_t v[5] = {};
    pod_write_words(a, 5, v);
    trc_reset_read();
}

int32_t opClear(const FrameCall&) {
    if (tracing()) return kDrvTracing;
    clearMemory();
    return 0;
}

int32_t opDelay(const FrameCall& c) {
    auto* p = ptr<uint32_t>(c.a[1]);
    if (tracing()) return kDrvTracing;
    if (!p) return kDrvBadCondition;
    if (c.a[0] == 1) {
        *p = g.delay;
        return 0;
    }
    // The limit is inclusive: 0x20000 is 131072. The value is just stored here; trc_run_start
    // writes it to the pod, and then only in control modes 3 and 4.
    if (c.a[0] != 0 || *p > 0x20000) return kDrvBadCondition;
    g.delay = *p;
    return 0;
}

// The first argument selects add (0), list (1) or remove (2). The record holds the type, the count
// and, at offset 4, an id pointer, which is copied because it may be unaligned there. Listing
// rewrites the count, also when it is 0.
int32_t opEvent(const FrameCall& c) {
    auto* rec = ptr<uint8_t>(c.a[1]);
    if (!rec) return kDrvBadCondition;
    const uint16_t type = u16(rec);
    const uint32_t bit = typeBit(type);
    if (!bit) return kDrvBadCondition;
    uint16_t n = u16(rec + 2);
    uint16_t* ids;
    std::memcpy(&ids, rec + 4, sizeof ids);
    pod_run_state(1);
    if (c.a[0] == 1) {
        if (!ids) return kDrvBadCondition;
        const uint16_t k = pod_evn_ids_with(bit, ids);
        std::memcpy(rec + 2, &k, 2);
        return k ? 0 : kDrvNoEventHeld;
    }
    if (c.a[0] > 2 || n == 0 || n > 20 || !ids) return kDrvBadCondition;
    const bool add = c.a[0] == 0;
    // Each id is checked before the first one is changed, so a refused id leaves no partial
    // update. Code 0x300 does not block the change; removal also requires that the id carries this
    // type's bit.
    for (uint16_t i = 0; i < n; ++i) {
        const int32_t rc = pod_evn_check(ids[i]);
        if (add) {
            if (rc && rc != 0x300) return rc;
        } else {
            if (rc == kDrvEventNotSet) return kDrvNoEventHeld;
            if (rc && rc != 0x300) return rc;
            if (!(pod_evn_use_word(ids[i]) & bit)) return kDrvNoEventHeld;
        }
    }
    for (uint16_t i = 0; i < n; ++i)
        pod_evn_use(ids[i], add ? bit : 0, add ? 0 : bit);
    // A running trace takes the change at once; otherwise it waits for a later recompute, such as
    // the one in opRun.
    if ((pod_run_state(1) & 3) && st().on) pod_evn_recompute(bit);
    return 0;
}

// 0 starts and 1 stops recording while the program runs. A start when already tracing and a stop
// when not tracing have their own error codes.
int32_t opRun(const FrameCall& c) {
    const uint16_t a = uint16_t(c.a[0]);
    if (a > 1) return kDrvBadCondition;
    if (!st().on) return kDrvNoTraceMemory;
    const uint32_t r = pod_run_state(0);
    if (!(r & 3)) return kDrvBreaking;
    if (r & 0x8) {
        if (a == 0) return kDrvTracing;
        trc_state_event(6);
        return 0;
    }
    if (a == 1) return kDrvTracerStopped;
    // The start words are cleared and the events recomputed before event 1 sets the recording bit,
    // so recording does not begin on old conditions.
    trc_clear_start_regs();
    pod_evn_recompute(trc_usage_bits());
    trc_state_event(1);
    pod_notify_trace_stop();
    return 0;
}

} // namespace

int32_t (*pod_trc_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_trcsw:
        return opSw;
    case podcode::ex_trcrun:
        return opRun;
    case podcode::ex_trcmode:
        return opMode;
    case podcode::ex_trcclear:
        return opClear;
    case podcode::ex_trcevent:
        return opEvent;
    case podcode::ex_trcdelay:
        return opDelay;
    case podcode::ex_trcsnap2:
        return pod_op_trcsnap2;
    default:
        return pod_trc_read_op(code);
    }
}

bool trc_switch_on() {
    return st().on;
}

uint32_t trc_usage_bits() {
    // 0x7FC joins the typeBit values except 0x002 of type 3, which is added for control modes 3
    // and 4. The range bits are left out unless the range in force is 0.
    uint32_t m = 0x380000;
    if (trc_range() == 0) m |= 0x7FC;
    if (controlMode() == 3 || controlMode() == 4) m |= 0x002;
    return m;
}

uint16_t trc_range() {
    // State 3 counts as range 1 whatever mode the caller set; composeControl uses the stored
    // range.
    return st().state == 3 ? 1 : range();
}

void trc_clear_start_regs() {
    const uint32_t a[4] = {0x8020020, 0x8020024, 0x8020028, 0x8020030};
    const uint32_t v[4] = {};
    pod_write_words(a, 4, v);
}

void trc_write_delay(uint32_t v) {
    const uint32_t a[2] = {kDelay, 0x802000C};
    const uint32_t w[2] = {v, 0};
    pod_write_words(a, 2, w);
}

uint32_t trc_run_start() {
    if (!st().on) return 0;
    const uint16_t m = controlMode();
    // Outside control modes 3 and 4 the pod gets delay 0, while g.delay keeps the caller's value
    // for a later run.
    trc_write_delay(m == 3 || m == 4 ? g.delay : 0);
    return trc_usage_bits();
}

// Moves the recording bit, the frames and the state together. At a stop the order matters:
// recording is switched off first, repairs follow, then the status frame, and settle last so that
// the read cursor lands on the final newest frame.
void trc_state_event(int e) {
    uint16_t& s = st().state;
    switch (e) {
    case 1:
        g.shadow |= 1;
        writeShadow();
        s = 1;
        g.recording = true;
        break;
    case 6:
        // Stopping acts only from state 1; from another state just the state number changes.
        if (s == 1) {
            g.shadow &= uint8_t(~1);
            writeShadow();
            statusFrame(1);
            settle();
            g.recording = false;
        }
        s = 6;
        break;
    case 2:
        if (s == 4 && trc_refresh()) dropStepFrame();
        // Range 0's bit is taken out for the step whatever the mode says; composeControl puts it
        // back at event 4.
        g.shadow = uint8_t((g.shadow & ~2u) | 1u);
        writeShadow();
        s = 2;
        g.recording = true;
        break;
    case 4:
        g.shadow &= uint8_t(~1);
        composeControl();
        // The repair precedes the status frame: were that frame already the newest, the unexecuted
        // fetch could no longer be dropped, only stripped.
        fetchRepair();
        statusFrame(0);
        settle();
        s = 4;
        g.recording = false;
        break;
    case 3:
        // Recording pauses for the repair and then resumes from the untouched shadow; g.recording
        // keeps its value.
        writeShadowStopped();
        fetchRepair();
        writeShadow();
        s = 3;
        break;
    case 7:
        // A step end has already written its status frame, so a stop reported after it must not
        // add another.
        if (s == 4) break;
        if (s == 1) {
            g.shadow &= uint8_t(~1);
            writeShadow();
            // The break factor chooses the repair: bit 21 the software-break one, bit 3 or 24 in
            // range 1 the plain fetch one.
            const uint32_t cause = pod_break_factor(1);
            if (cause & (1u << 21)) swbreakRepair();
            if (range() == 1 && (cause & (1u << 3 | 1u << 24))) fetchRepair();
            statusFrame(0);
            settle();
            g.recording = false;
        }
        s = 7;
        break;
    default:
        s = uint16_t(e);
        break;
    }
    st().armed = g.recording;
}

void trc_init() {
    st().on = true;
    std::memset(g.mode, 0, sizeof g.mode);
    g.mode[0] = 1;
    g.mode[2] = 1;
    st().mode = 0;
    st().state = 0;
    st().armed = false;
    g.shadow = 0;
    g.recording = false;
    // Nine listed addresses, seven from 0x8021000 to 0x8021018, and 0x8020004 make the 17 entries.
    // Values go by index, so v[1] = 4 belongs to 0x8020018 and v[16] to 0x8020004; reordering lo
    // would move them.
    uint32_t a[17], v[17] = {};
    const uint32_t lo[9] = {kControl,  0x8020018, kPos,      kCount,   0x8020020,
                            0x8020024, 0x8020028, 0x802002C, 0x8020030};
    for (int i = 0; i < 9; ++i)
        a[i] = lo[i];
    for (int i = 0; i < 7; ++i)
        a[9 + i] = 0x8021000 + 4u * uint32_t(i);
    a[16] = 0x8020004;
    v[1] = 4;
    v[16] = 0x1FFFF;
    pod_write_words(a, 17, v);
    clearMemory();
    trc_init_read();
    trc_snap_reset();
    g.delay = 0;
    pod_write_word(kDelay, 0);
}

void trc_reset_state() {
    // Restores the member defaults, mode 1 and range 1 among them, in the driver's memory; unlike
    // trc_init, it sends no pod writes of its own.
    g = decltype(g){};
    trc_read_reset_state();
    trc_snap_reset();
}
