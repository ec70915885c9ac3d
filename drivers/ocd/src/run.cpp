// Runs, the forced stop and the temporary break-in of the first core's
// driver. A run returns as soon as the target runs; the status reading
// notices the stop.
#include "run.h"

#include "monimage.h"
#include "notify.h"
#include "rtimer.h"
#include "ocd.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>

namespace {

// The monitor patching of PatchMoniCode is in force.
bool patched() {
    return mon_settings().patch && mon_selected() == kMonPatched;
}

constexpr uint16_t kPc = 0xC000;
constexpr uint32_t kRunBit = 0x1, kMonitorBit = 0x40, kResetBit = 0x8000;

// tgt_breakin and tgt_resume talk through outcome: only a 1 lets the resume start the target
// again. restart is set just around that resume's runCore.
struct RunState {
    uint8_t outcome = 0; // 0 none, 1 the break-in stopped the target, 2 it did not
    bool breakin = false;
    bool restart = false;
    uint16_t here = 0; // the come-here address kept
    uint8_t hereBank = 0;
};
RunState g_run;

bool armsEvents(uint8_t kind) {
    return kind == 2 || kind == 3 || kind == 6 || kind == 7;
}

// The stored status: running, out of the monitor.
void setRunning(uint8_t kind) {
    stat_orflags(~kMonitorBit, kRunBit);
    stat_set_run_state(STAT_GO);
    stat_set_last_run_kind(kind);
}

// The stored status changes only after the monitor has started the program; a failed start leaves
// it as it was.
int32_t start(uint8_t kind) {
    if (const int32_t r = mon_start_user()) return r;
    setRunning(kind);
    return 0;
}

// The RETI hidden by a break at PC runs on the CPU, stopping after it.
int32_t retiOnCpu() {
    if (const int32_t r = prim_reg_write(kPc, run_reti_address())) return r;
    ocd_set_ctl_bit(0, 1);
    if (const int32_t r = mon_start_user()) return r;
    stat_set_run_state(STAT_STEP2);
    // The status reading that sees the stop connects to the monitor again
    // (a second connect would move the monitor's stack once more).
    if (const int32_t r = run_wait_stop()) return r;
    ocd_set_ctl_bit(0, 0);
    return 0;
}

// A come-here address above 0xFFFF lies in the bank window of banks 0-13.
bool hereValid(uint32_t a) {
    // For example 0x3A123 is bank 3, offset 0xA123 and passes, while 0x3C000 fails because its
    // offset lies past 0xBFFF.
    if (a > 0xFFFF) return (a >> 16) <= 13 && (a & 0xFFFF) >= 0x8000 && (a & 0xFFFF) <= 0xBFFF;
    return a <= 0xF7FF;
}

// The kind selects the preparation: 4 to 7 run with software breaks placed, 2, 3, 6 and 7 arm the
// hardware events, 8 and 9 run to the come-here address. The low bit, a start address, is dealt
// with by run_op_run before this.
int32_t runCore(uint8_t kind, uint32_t here) {
    // A resume after a break-in repeats the last kind and leaves breaks, events and the come-here
    // registers alone. The run timer is brought up to date instead of reset, so the time before
    // the break-in still counts.
    if (g_run.restart) {
        rtimer_update();
        return start(stat_last_run_kind());
    }
    stat_newstop();
    uint32_t pc;
    if (const int32_t r = run_read_pc(&pc)) return r;
    if (kind >= 4 && kind <= 7) {
        uint8_t hidden;
        // A software break at PC hides the instruction the program has to execute next. That
        // instruction is carried out first, on the CPU for RETI and in the emulator otherwise;
        // placing the breaks straight away would stop the run where it began.
        if (swbrk_hidden(pc, &hidden) & 1) {
            if (hidden == 0x8F) {
                if (const int32_t r = retiOnCpu()) return r;
            } else {
                int stop = 0;
                const int32_t e = tgt_emulate(&pc, here, &stop);
                // The emulated instruction failed or already reached a stop, so the CPU is not
                // started. The breaks are still placed, and an error from placing them takes
                // precedence over the emulator's result.
                if (e || stop) {
                    const int32_t p = swbrk_place();
                    return p ? p : e;
                }
            }
        }
        if (const int32_t r = swbrk_place()) return r;
    } else if (const int32_t r = swbrk_remove(true)) {
        return r;
    }
    evtbl_disarm();
    if (kind >= 8) {
        if (!hereValid(here)) return kDrvBadCondition;
        // The address goes out low byte first and the bank to the register below it: 0x3A123
        // writes 0x23, 0xA1 at 0xF8D0 and 3 at 0xF8CF. Both parts are also kept for a restart
        // after a reset.
        const uint8_t addr[2] = {uint8_t(here), uint8_t(here >> 8)};
        const uint8_t bank = uint8_t(here >> 16);
        ocd_mon_write(0xF8D0, 2, addr);
        ocd_mon_write(0xF8CF, 1, &bank);
        g_run.here = uint16_t(here);
        g_run.hereBank = bank;
    }
    if (armsEvents(kind)) evtbl_arm(1, 0);
    rtimer_reset();
    return start(kind);
}

// S of an adapter status reply (running, in the monitor, held in reset).
bool adapterStatus(uint32_t* s) {
    uint8_t b[5];
    if (!ocd_adp_status(&b[0], &b[1], &b[2], &b[3], &b[4])) return false;
    *s = (b[0] == 1 ? kRunBit : 0) | (b[1] == 1 ? kMonitorBit : 0) | (b[2] == 1 ? kResetBit : 0);
    return true;
}

} // namespace

uint16_t run_reti_address() {
    return mon_entry(5);
}
uint16_t run_break_entry() {
    return mon_entry(4);
}

bool run_no_power() {
    return !tgt_runs_stored() && tgt_no_power();
}

bool run_breakin_active() {
    return g_run.breakin;
}

uint16_t run_here() {
    return g_run.here;
}
uint8_t run_here_bank() {
    return g_run.hereBank;
}

int32_t run_exbrk_off() {
    const uint8_t off[3] = {0x0F, 0xFF, 0xFF};
    return ocd_mon_write(0xF8CF, 3, off) ? 0 : kDrvNoCpuAnswer;
}

int32_t run_read_pc(uint32_t* full) {
    uint32_t pc = 0;
    if (const int32_t r = prim_reg_read(kPc, &pc)) return r;
    // Only an address in the bank window depends on the bank: PC 0x9000 with bank 2 becomes
    // 0x29000, while 0x4000 stays as read.
    if (pc >= 0x8000 && pc <= 0xBFFF && mem_layout().banked) {
        uint8_t bank = 0;
        if (const int32_t r = prim_sfr_read8(0xFFF3, &bank)) return r;
        pc |= uint32_t(bank) << 16;
    }
    *full = pc;
    return 0;
}

// When the time runs out the target is stopped by force, and the result is an error even if that
// stop succeeds. 0 therefore means that the target stopped by itself.
int32_t run_wait_stop() {
    uint32_t since = 0;
    cmd_waitpoll(0xFFFFFFFF, &since);
    const uint32_t limit = prim_mon_timeout_half();
    for (;;) {
        if (!(stat_endrun(0) & 1)) return 0;
        if (cmd_waitpoll(limit, &since)) break;
    }
    return tgt_stop() == kDrvBreaking ? kDrvBreaking : kDrvNoCpuAnswer;
}

int32_t run_op_run(const FrameCall& c) {
    const uint8_t kind = uint8_t(c.a[0]);
    const uint32_t startAddr = uint32_t(c.a[1]), here = uint32_t(c.a[2]);
    if (tgt_runs_stored()) return kDrvRunning;
    if (run_no_power()) return kDrvNoPower;
    if (stat_facts().attach && (stat_cpustat(1) & 0x10)) return kDrvInReset;
    if (!tgt_gate_open()) return kDrvNoLink;
    if (kind >= 10) return kDrvBadCondition;
    // PC is written before runCore reads it back, so the test for a hidden software break looks at
    // the new start address and not at the old one.
    if (kind & 1) {
        if (startAddr > 0xDFFFF) return kDrvBadCondition;
        if (const int32_t r = prim_reg_write(kPc, startAddr & 0xFFFF)) return r;
    }
    const int32_t r = runCore(kind, here);
    if (r == 0) notify_running();
    return r;
}

int32_t run_op_stop(const FrameCall&) {
    return tgt_stop();
}

int32_t tgt_stop() {
    // One reading that shows the target stopped is enough: there is nothing left to force, and the
    // caller learns that the program stopped by itself.
    if (!(stat_endrun(1) & 1) || !(stat_endrun(0) & 1)) return kDrvBreaking;
    if (run_no_power()) return kDrvNoPower;
    const StatFacts& f = stat_facts();
    // A target held in reset can be forced to stop only when pin mask bit 0x4000 is set and the
    // session did not attach to a running program.
    if ((stat_cpustat(1) & 0x10) && (!(f.pin_mask & 0x4000) || f.attach)) return kDrvNoForcedBreak;
    if (!tgt_gate_open()) return kDrvNoLink;
    return tgt_forcestop(10);
}

// An attempt counts as answered only when the run bit has dropped and the monitor's context can be
// read. Otherwise the break is sent again, up to the given number of attempts; with 0 attempts the
// result is kDrvNoForcedBreak.
int32_t tgt_forcestop(uint16_t attempts) {
    ocd_adp_setwait(2);
    const uint32_t limit = prim_mon_timeout_30();
    bool answered = false;
    uint32_t s = 0;
    for (uint16_t i = 0; i < attempts && !answered; ++i) {
        if (patched()) {
            // The patched monitor gets four extra breaks and a pause of 10 ms before the break
            // that is waited for.
            for (int k = 0; k < 4; ++k)
                ocd_adp_break();
            ocd_delay_us(10000);
        }
        ocd_adp_break();
        uint32_t since = 0;
        cmd_waitpoll(0xFFFFFFFF, &since);
        bool read = false;
        for (;;) {
            read = adapterStatus(&s);
            if (read && !(s & kRunBit)) break;
            if (cmd_waitpoll(limit, &since)) break;
        }
        if (read && !(s & kRunBit)) answered = ocd_mon_getctx() != 0;
        // Further breaks are pointless while the target is held in reset, so the remaining
        // attempts are dropped.
        if (!answered && read && (s & kResetBit)) break;
    }
    // Put back on success and failure alike, before the result is looked at.
    ocd_adp_setwait(10);
    if (!answered) return kDrvNoForcedBreak;
    stat_setfact(FACT_FORCED);
    stat_orflags(0, s);
    stat_endrun(1);
    return 0;
}

int32_t tgt_breakin() {
    g_run.outcome = 0;
    if (!tgt_runs_stored() || !tgt_runs_fresh()) {
        g_run.outcome = 2;
        return 0;
    }
    g_run.breakin = true;
    int32_t r = tgt_stop();
    // A break factor other than the forced one means that the program hit a stop of its own at the
    // same moment. It then counts as stopped by itself, and tgt_resume will not start it again.
    if ((r == 0 || r == kDrvBreaking) && (stat_brkfact(1) & ~FACT_FORCED)) r = kDrvBreaking;
    g_run.breakin = false;
    if (r != 0 && r != kDrvBreaking) return r;
    if (r == kDrvBreaking) {
        g_run.outcome = 2;
        run_exbrk_off();
    } else {
        g_run.outcome = 1;
    }
    stat_newstop();
    return 0;
}

// Does nothing unless the last break-in stopped the target. The outcome ends as 2 on each path, so
// a second resume without a new break-in has no effect.
int32_t tgt_resume() {
    if (g_run.outcome != 1) {
        g_run.outcome = 2;
        return 0;
    }
    g_run.breakin = g_run.restart = true;
    const int32_t r = runCore(uint8_t(stat_last_run_kind() & ~1u), g_run.here);
    g_run.breakin = g_run.restart = false;
    g_run.outcome = 2;
    if (r) run_exbrk_off();
    stat_adapter();
    return r;
}

// Clearing the low bit drops the start address, so kind 9 becomes 8 and PC stays where the reset
// left it. Bank 3 and 0xA123 are joined to 0x3A123 again.
int32_t run_restart_after_reset() {
    const uint32_t here = uint32_t(g_run.hereBank) << 16 | g_run.here;
    return runCore(uint8_t(stat_last_run_kind() & ~1u), here);
}

void run_reset() {
    g_run = RunState{};
}
