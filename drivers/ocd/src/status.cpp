// Target status reading of the first core's driver.
#include "status.h"

#include "devfile.h"
#include "monimage.h"
#include "notify.h"
#include "ocd.h"
#include "session.h"
#include "tgt.h"
#include "run.h"

#include <windows.h>

#include <cstring>

namespace {

// Turns the adapter's status reply into the word S and derives the CPU, execution and break
// answers from it. stat_adapter takes a new reading and, during a go-run or when the idle CPU
// drops into the monitor, also repairs the effects of a reset. The other readers use either that
// or, with a non-zero cached argument, the S kept in g_st. stat_endrun finishes a run once S shows
// the monitor, and stat_brkfact names the stop's cause, which stat_newstop must have opened for
// reading.
StatFacts g_facts;

constexpr uint32_t kReset = 0x8000, kB3 = 0x80000000, kRun = 0x1, kMonitor = 0x40;

struct State {
    uint32_t s = 0, prev = 0;
    // The last b3 reply byte, kept so that formWord reports only its change to 1.
    uint8_t prevB3 = 0;
    uint8_t runState = STAT_IDLE, lastRunKind = 0;
    // The cause of the current stop once known; repeated stat_brkfact calls return it without
    // touching the monitor.
    uint32_t kept = 0;
    // True while the cause of the newest stop may still be read from the target.
    bool fresh = false;
    bool monBreak = false;
};
State g_st;

// An attached session sees these events even when bit 14 is set.
bool masked() {
    return (g_facts.pin_mask & 0x4000) && !g_facts.attach;
}

// Stores S ahead of the operations that read it; the previous word is
// taken once per reading.
void store(uint32_t s) {
    g_st.s = s;
}

// With cached at 0 this is a full reading, which can restart the program or re-attach the monitor
// on the way.
uint32_t current(int cached) {
    return cached ? g_st.s : stat_adapter();
}

// S of one reply, before the recovery rules.
uint32_t formWord(const uint8_t* b) {
    // The reply 0, 1, 1, 0 gives 0x8040, monitor plus reset. A second byte of 2 suppresses the
    // reset that the third would report.
    uint32_t s = b[0] == 1 ? kRun : 0;
    if (b[1] == 1) {
        s |= kMonitor;
        if (b[2] == 1) s |= kReset;
    } else if (b[1] != 2 && b[2] == 1) {
        s |= kReset;
    }
    // A b3 that stays at 1 is reported once. The byte is remembered even if the event is masked
    // below, so a masked event does not turn up later.
    if (b[3] == 1 && g_st.prevB3 != 1) s |= kB3;
    g_st.prevB3 = b[3];
    if (!(g_facts.conn_code & 0x10) && sess_security_open() && g_st.runState == STAT_IDLE &&
        b[1] == 1 && b[2] == 2 && b[3] == 2 && g_facts.attach && !(g_facts.ff2d & 0x20)) {
        // In this state the reply does not show a reset, so bit 5 of 0xFF0C decides: clear means
        // reset. A failed read adds nothing.
        uint8_t v;
        if (ocd_mon_read(0xFF0C, 1, &v) && !(v & 0x20)) s |= kReset;
    }
    // The threshold of b4 is the level byte last set with SETLEVEL.
    ocd_adp_setstate(0xFF, ocd_level_below(b[4]) ? 1 : 0);
    if ((s & (kReset | kB3)) && masked()) s &= ~(kReset | kB3);
    return s;
}

// The break status byte names why the CPU entered the monitor; a reset
// leaves it clear.
bool stopCause() {
    // A failed read also answers false, which recoverRun then handles like a reset.
    uint8_t v = 0;
    return ocd_mon_read(0xF8D8, 1, &v) && (v & 0x0F);
}

// A go-run under way: resets and power events keep it running or restart it.
uint32_t recoverRun(uint32_t s, const uint8_t* b, uint32_t last) {
    uint8_t code;
    // The event has passed, so the program is started again. A raw 0x8000 is first reported as
    // 0x8001 by the next branch; if 0x40 follows, this one makes it 0x41 and calls sess_rerun.
    if ((last & (kReset | kB3)) && !(s & (kReset | kB3))) {
        s |= kRun;
        store(s);
        sess_rerun(0);
    } else if (!(s & kRun) && (s & (kReset | kB3))) {
        s |= kRun;
    } else if (!(s & kRun) && b[3] == 1) {
        if (!masked()) s |= kRun | kB3;
    } else if (!(s & kRun)) {
        const bool was = last & kMonitor, is = s & kMonitor;
        if (!was && is) {
            // Into the monitor: a stop with its cause is the run's end, one
            // without a cause came from a reset behind the run.
            if (stopCause()) return s;
            s |= kRun;
            store(s);
            sess_resync(0, 0, nullptr, nullptr);
            // This reading still reports a running program. Once kRun is gone, stat_endrun closes
            // STAT_RERUN without endWork.
            g_st.runState = STAT_RERUN;
        } else if (!was || !is) {
            // Neither running nor in the monitor.
            s |= kRun;
            ocd_adp_reset(1, &code);
        }
    }
    return s;
}

// The CPU entered the monitor without a run (reset or power-up).
uint32_t recoverIdle(uint32_t s) {
    store(s);
    // An emulated power-off state is lifted for the re-attach and set again after it. If a step
    // fails, S is returned as it is and the remaining steps are dropped.
    if (g_facts.por_emulation && g_facts.por_state == 1) {
        if (tgt_porstate(0)) return s;
        g_facts.por_state = 0;
    }
    if (sess_resync(0, 0, nullptr, nullptr)) return s;
    notify_reset(1);
    notify_reset(0);
    if (g_facts.por_emulation) {
        if (tgt_porstate(1)) return s;
        g_facts.por_state = 1;
    }
    stat_newstop();
    // Must follow stat_newstop: adding no bits still clears fresh, so stat_brkfact answers 0 for
    // this stop instead of reading a cause.
    stat_setfact(0);
    s &= ~kRun;
    return s;
}

bool isPipeAdapter() {
    const _GUID* c = ocd_listed_class();
    return c && std::memcmp(c, &OCD_CLASS_EXPIPE, sizeof *c) == 0;
}

// The end-of-run work up to SETSTATE; false when it was abandoned.
bool endWork(bool usb) {
    if (!ocd_mon_connect()) return false;
    uint8_t pcc;
    // The user's PCC has to be read before tgt_monclock_on changes the clock, and it is kept for
    // switching back.
    if (!ocd_mon_read(0xFFFB, 1, &pcc)) return false;
    g_facts.saved_pcc = pcc;
    if (g_facts.clock_emulation && tgt_monclock_on(pcc)) return false;
    if (!(g_facts.conn_code & 0x10)) {
        uint8_t v;
        if (ocd_mon_read(0xFF2D, 1, &v)) {
            g_facts.ff2d = v;
            if (g_facts.attach) {
                // The target gets bit 0x20 set while g_facts.ff2d keeps the value as read, which
                // is the one formWord tests.
                const uint8_t back = uint8_t(v | 0x20);
                ocd_mon_write(0xFF2D, 1, &back);
            }
        }
    }
    if (usb && g_facts.usb_chip) {
        ocd_mon_read(0xFFA1, 1, &g_facts.usb_clock[0]);
        ocd_mon_read(0xFFA6, 2, &g_facts.usb_clock[1]);
    }
    ocd_adp_setstate(1, 0xFF);
    return true;
}

void breakWork() {
    if (g_st.lastRunKind >= 4 && g_st.lastRunKind <= 7) swbrk_hwoff();
    evtbl_hits();
}

} // namespace

// Low byte first: frame bytes 0x34 and 0x12 give 0x1234. The setter keeps only the low 16 bits.
uint32_t stat_saved_pc() {
    const uint8_t* f = ocd_break_context().frame;
    return uint32_t(f[2] | f[3] << 8);
}

void stat_set_saved_pc(uint32_t pc) {
    uint8_t* f = ocd_break_context().frame;
    f[2] = uint8_t(pc);
    f[3] = uint8_t(pc >> 8);
}

StatFacts& stat_facts() {
    return g_facts;
}

uint8_t stat_run_state() {
    return g_st.runState;
}
void stat_set_run_state(uint8_t state) {
    g_st.runState = state;
}
uint8_t stat_last_run_kind() {
    return g_st.lastRunKind;
}
void stat_set_last_run_kind(uint8_t kind) {
    g_st.lastRunKind = kind;
}

uint32_t stat_adapter() {
    // Taken before the recovery, whose steps overwrite the stored S.
    const uint32_t last = g_st.s;
    uint8_t b[5];
    uint32_t s = 0;
    if (!ocd_adp_status(&b[0], &b[1], &b[2], &b[3], &b[4])) {
        // Not a pipe adapter with the link up: the reply bytes are not
        // defined, so the last reading stands.
        if (!ocd_link_lost() && !isPipeAdapter()) return last;
        if (!ocd_link_lost()) ocd_count_link_error();
    } else {
        s = formWord(b);
        if (g_st.runState == STAT_GO && (last & kRun) && !g_facts.por_emulation) {
            s = recoverRun(s, b, last);
        } else if (sess_security_open() && g_st.runState == STAT_IDLE && !(s & kRun) &&
                   (s & kMonitor) && !(last & kMonitor)) {
            s = recoverIdle(s);
        }
    }
    g_st.prev = last;
    g_st.s = s;
    return s;
}

uint32_t stat_word() {
    return g_st.s;
}

uint32_t stat_cpustat(int cached) {
    if (!sess_security_open()) return 0;
    const uint32_t s = current(cached);
    uint32_t c = 0;
    // The bits are independent and add up: S 0x8020 gives 0x11.
    if (s & (kReset | kB3)) c |= 0x10;
    if (s & 0x20) c |= 0x01;
    if (s & 0x10) c |= 0x40;
    if (s & 0x08) c |= 0x20;
    if (s & 0x04) c |= 0x1000;
    return c;
}

// Works from the stored S without a new reading. Outside the monitor, an idle run state adds
// 0x04000000 to the busy bit.
uint32_t stat_busy() {
    if (g_st.s & kMonitor) return 0;
    return g_st.runState ? 0x00000004 : 0x04000004;
}

uint32_t stat_endrun(int cached) {
    if (!sess_security_open()) return 0;
    const uint32_t s = current(cached);
    if (s & kRun) return 1;
    if (!(s & kMonitor)) {
        g_st.monBreak = false;
        // With the power-off state at 1, this phase is booked as a go-run, so the later entry into
        // the monitor gets the full end-of-run work.
        if (g_facts.por_state == 1) {
            stat_newstop();
            g_st.runState = STAT_GO;
        }
        return 0x04000000;
    }
    switch (g_st.runState) {
    case STAT_GO:
        // Set to idle before the work, so an abandoned endWork is not repeated by the next call.
        g_st.runState = STAT_IDLE;
        if (!endWork(true)) return 0;
        breakWork();
        mem_layout_refresh();
        break;
    case STAT_STEP:
    case STAT_STEP2:
        g_st.runState = STAT_IDLE;
        // A step leaves out the USB clock bytes and the break work of a go-run.
        if (!endWork(false)) return 0;
        mem_layout_refresh();
        break;
    case STAT_STEP_ENDED:
        g_st.runState = STAT_IDLE;
        mem_layout_refresh();
        break;
    case STAT_RERUN:
        g_st.runState = STAT_IDLE;
        breakWork();
        mem_layout_refresh();
        break;
    default:
        break;
    }
    return 0;
}

uint32_t stat_exestat(int cached) {
    if (sess_is_open() && !sess_security_open()) return 0;
    return stat_endrun(cached) | stat_busy();
}

uint32_t stat_brkfact(int cached) {
    if (!sess_security_open()) return 0;
    const uint32_t s = current(cached);
    if (s & kRun) return 0;
    if (g_st.kept) return g_st.kept;
    if (!g_st.fresh || !(s & kMonitor)) return 0;
    uint8_t b;
    // A failed read leaves fresh set, so the next call can try again.
    if (!ocd_mon_read(0xF8D8, 1, &b)) return 0;
    uint32_t f = 0;
    if (b & 1) {
        if (g_st.monBreak) {
            f = 0x00200000;
        } else if (stat_saved_pc() == run_break_entry()) {
            g_st.monBreak = true;
            f = 0x00200000;
            uint16_t sp;
            if (!ocd_mon_sp(&sp)) return f;
            uint8_t ret[2] = {0, 0};
            ocd_mon_read(uint16_t(sp + 3), 2, ret);
            ocd_mon_move_stack(uint16_t(sp + 5));
            // The return address on the stack lies one past the address wanted: bytes 0x35 and
            // 0x12 give 0x1234.
            stat_set_saved_pc(uint32_t(ret[0] | ret[1] << 8) - 1);
        } else {
            uint8_t vec[2] = {0, 0};
            ocd_mon_read(0, 2, vec);
            const uint32_t reset = uint32_t(vec[0] | vec[1] << 8);
            // A saved PC equal to the reset vector is not counted as an event hit, even when hits
            // are listed.
            if (evtbl_hits_listed() && stat_saved_pc() != reset) f = 0x01000008;
        }
    }
    // Causes combine: a status byte of 6 gives 0x01000810.
    if (b & 2) f |= 0x01000010;
    if (b & 4) f |= 0x00000800;
    if (b & 8) f |= 0x00100000;
    g_st.kept = f;
    g_st.fresh = false;
    return f;
}

void stat_newstop() {
    g_st.kept = 0;
    g_st.fresh = true;
    evtbl_hits_clear();
}

// Clearing fresh makes the given bits final, so stat_brkfact will not read the target for this
// stop.
void stat_setfact(uint32_t bits) {
    g_st.kept |= bits;
    g_st.fresh = false;
}

// The mask names the old bits to keep: S 0x41 with mask 0x40 and bits 0x8000 becomes 0x8040.
void stat_orflags(uint32_t mask, uint32_t bits) {
    g_st.s = bits | (g_st.s & mask);
}

// Also returns the run state to idle, while the session's facts in g_facts stay.
void stat_clear() {
    g_st = State{};
}

void stat_clearpc() {
    g_st.monBreak = false;
}

void stat_reset_all() {
    g_facts = StatFacts{};
    stat_clear();
}
