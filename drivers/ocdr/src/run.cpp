// ex_run and ex_stop of the second core: the monitor context handed to the
// user program and taken back, the resume command, software breaks armed
// or taken out, the event conditions programmed, the come-here break, the
// forced break and the momentary stop around accesses to a running target.
#include "ocdr_run.h"

#include "notify.h"
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_events.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"
#include "ocdr_session.h"
#include "ocdr_swbrk.h"

#include <drvframe.h>

#include <chrono>

namespace {

constexpr uint32_t kForced = 0x800000, kBreakAtStart = 0x200000;
// Break factors that end a break-clearing run without reading the PC.
constexpr uint32_t kClearingEnds = 0x784BC800;
constexpr uint16_t kPc = 0xC000;
constexpr uint8_t kMonStack[2] = {0xFC, 0xFB}; // SP FFBFC for the monitor

struct RunState {
    uint8_t lastKind = 0;
    uint32_t comeHere = 0;
    uint8_t momentary = 0; // 1 stopped by the driver, 2 not to resume
};
RunState g_run;

bool running() {
    return (ocdr::stat_flags() & 1) != 0;
}

uint8_t ctlBase() {
    uint8_t m = ocdr::unit_nonstop() ? 16 : 0;
    if (ocdr_status_model().pinFlags & 0x4000) m = uint8_t(m + 2);
    return m;
}

// The stop processing after a run is the status reading's; a started run
// marks the status and the pending kind.
void started(uint8_t kind) {
    ocdr::stat_setrunstate(1);
    ocdr::stat_setflags(~0u, 1);
    g_run.lastKind = kind;
    ocdr_status_model().lastRunKind = kind;
}

// Half the monitor time-out in seconds, at least one.
uint32_t halfTimeOut() {
    const uint32_t s = ocdr_settings().monTimeOut / 2;
    return s ? s : 1;
}

// Polls until the CPU stops (the stop processing then runs); on time-out
// a forced break: its error, 0 when it stopped.
int32_t waitStop(uint32_t limitS) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitS);
    do {
        if (!(ocdr::stat_poll() & 1)) {
            ocdr::stat_exestat(1);
            return 0;
        }
    } while (std::chrono::steady_clock::now() < until);
    return ocdr::stop_force(5);
}

int32_t stepOverStart(uint32_t* pc, uint32_t target, bool* ended) {
    *ended = false;
    bool stopped = false;
    if (const int32_t rc = ocdr::step_one(pc, &stopped)) return rc;
    if (ocdr::swb_at(*pc)) {
        ocdr::stat_addbrkfact(kBreakAtStart);
        *ended = true;
    } else if (*pc == target) {
        *ended = true;
    }
    return 0;
}

} // namespace

namespace ocdr {

int32_t ctx_restore() {
    MonContext& c = ctx();
    const uint16_t want = uint16_t((c.sp & 0xFFFF) - 2);
    uint8_t sp[2] = {};
    if (!mon_read(0xFFFF8, 2, sp)) return kDrvNoCpuAnswer;
    if (uint16_t(sp[0] | sp[1] << 8) != want) {
        const uint8_t w[2] = {uint8_t(want), uint8_t(want >> 8)};
        if (!mon_write(0xFFFF8, 2, w)) return kDrvNoCpuAnswer;
    }
    const uint8_t high = uint8_t(c.pc[2] & 0x0F);
    if (!mon_write(0xF0000u | want, 1, &high) || !mon_write(0xF07E8, 2, c.pc) ||
        !mon_write(0xF0000u | uint16_t(want + 1), 1, &c.psw))
        return kDrvNoCpuAnswer;
    return mon_restorewindow() ? 0 : kDrvNoCpuAnswer;
}

int32_t ctx_save() {
    if (ocdr_target_lost() || ocdr_link_failed()) return kDrvNoCpuAnswer;
    if (chip_feature(8)) {
        uint8_t c1 = 0;
        if (!mon_readbyte_es(0xC1, &c1)) return kDrvNoCpuAnswer;
        clk_setoption(c1);
    }
    // The line follows the stopped CPU's clock; a clock without a line
    // setting keeps the old one (a broken link fails the reads below).
    clk_reapply();
    MonContext& c = ctx();
    if (!mon_savewindow()) return kDrvNoCpuAnswer;
    uint8_t sp[2] = {};
    if (!mon_read(0xF07E0, 8, c.bank0) || !mon_read(0xFFFF8, 2, sp)) return kDrvNoCpuAnswer;
    const uint16_t s = uint16_t(sp[0] | sp[1] << 8);
    uint8_t high = 0;
    if (!mon_read(0xF0000u | s, 1, &high) || !mon_read(0xF07E8, 2, c.pc) ||
        !mon_read(0xF0000u | uint16_t(s + 1), 1, &c.psw))
        return kDrvNoCpuAnswer;
    c.pc[2] = uint8_t(high & 0x0F);
    c.sp = 0xF0000u | uint16_t(s + 2);
    if (!mon_write(0xFFFF8, 2, kMonStack)) return kDrvNoCpuAnswer;
    uint32_t count = 0; // the run timer's snapshot at the break
    if (adp_runtime(&count)) unit_stopcounter(count);
    if (ocdr_facts().resetPending && ocdr_facts().hotAttach == 1) {
        if (!mon_readback()) return kDrvNoCpuAnswer;
        ocdr_facts().resetPending = false;
    }
    return 0;
}

int32_t run_go() {
    // The option byte's break mode follows the non-stop option (C3 is
    // written only when it disagrees).
    if (const int32_t rc = set_breakmode(ocdr::unit_nonstop() ? 1 : 0)) return rc;
    uint8_t st = 0;
    if (!adp_targetctl(ctlBase(), &st)) return kDrvNoCpuAnswer;
    const uint8_t zero[16] = {};
    if (!mon_write(0xF07F8, 2, zero)) return kDrvNoCpuAnswer;
    if (const int32_t rc = ctx_restore()) return rc;
    if (clk_suppressing())
        if (const int32_t rc = clk_restore()) return rc;
    if (!clk_prepare_run()) return kDrvNoCpuAnswer;
    uint8_t ckc = 0; // FFFA4 as last read or written, else read now
    if (!ocdr_clockctl(&ckc, nullptr) && !mon_read(0xFFFA4, 1, &ckc)) return kDrvNoCpuAnswer;
    clk_setrun(clk_cpu(ckc), 0, 0); // the stop completes it
    if (!mon_write(0xF07F0, 16, zero) || !mon_write(0xF07E0, 8, ctx().bank0))
        return kDrvNoCpuAnswer;
    kc_invalidate(1);
    if (ocdr_facts().hotAttach == 2) {
        if (!adp_hotrun(1)) return kDrvNoCpuAnswer;
        ocdr_facts().hotAttach = 3;
    } else if (!mon_resume()) {
        return kDrvNoCpuAnswer;
    }
    ocdr_clockctl_forget();
    adp_setmodes(2, 0xFF);
    return 0;
}

int32_t run_start(bool resuming, uint8_t kind, uint32_t target) {
    unit_runstarted(false); // the back-off and the counter's snapshot
    if (resuming) {
        if (const int32_t rc = run_go()) return rc;
        started(kind);
        return 0;
    }
    uint32_t pc = 0;
    if (const int32_t rc = reg_readcode(kPc, &pc)) return rc;
    if (const int32_t rc = evt_prepare()) return rc;
    stat_clearbrkfact();
    const bool comeHere = kind == 8 || kind == 9;
    if ((kind >= 4 && kind <= 7 && swb_at(pc)) || (comeHere && target == pc)) {
        bool ended = false;
        if (const int32_t rc = stepOverStart(&pc, comeHere ? target : 0xFFFFFFFF, &ended))
            return rc;
        if (ended) {
            // The run ends at once, as a stop at the new PC.
            stat_setrunstate(4);
            return 0;
        }
    }
    if (kind >= 4 && kind <= 7) {
        if (const int32_t rc = swb_arm(true)) return rc;
    } else if (comeHere) {
        const int32_t rc = swb_settemp(target);
        if (rc == kDrvLowVoltage || rc == kOcdrFlashDisabled) {
            const uint8_t at[3] = {uint8_t(target), uint8_t(target >> 8),
                                   uint8_t((target >> 16) & 0x0F)};
            if (!mon_write(0xFFF81, 3, at)) return kDrvNoCpuAnswer;
        } else if (rc) {
            return rc;
        }
        g_run.comeHere = target;
    } else if (const int32_t rc = swb_arm(false)) {
        return rc;
    }
    if (kind == 2 || kind == 3 || kind == 6 || kind == 7)
        if (const int32_t rc = evt_program(1, 0)) return rc;
    if (const int32_t rc = run_go()) return rc;
    started(kind);
    return 0;
}

int32_t run_exrun(uint8_t kind, uint32_t addr, uint32_t target) {
    const uint32_t exe = stat_exestat(1);
    if (exe & 1) return kDrvRunning;
    if (exe & 4) return kDrvNoPower;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (kind >= 10) return kDrvBadCondition;
    if (kind & 1)
        if (const int32_t rc = reg_writecode(kPc, addr & 0xFFFFF)) return rc;
    const int32_t rc = run_start(false, kind, target & 0xFFFFF);
    if (!rc && running()) notify_running();
    return rc;
}

int32_t stop_force(int attempts) {
    if (!running()) return kDrvBreaking;
    if (stat_exestat(1) & 4) return kDrvNoPower;
    if ((stat_cpustat(0) & 0x10) && !(ocdr_status_model().pinFlags & 0x4000))
        return kDrvNoForcedBreak;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    uint32_t limitS = ocdr_settings().monTimeOut / 30;
    if (limitS < 1) limitS = 1;
    bool stopped = false;
    for (int i = 0; i < attempts && !stopped; ++i) {
        if (!adp_break()) return kDrvNoCpuAnswer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitS);
        do {
            const uint32_t f = stat_poll();
            if (!(f & 1)) {
                stopped = true;
                break;
            }
            if (f & 0x8000) return kDrvNoForcedBreak;
        } while (std::chrono::steady_clock::now() < until);
    }
    if (!stopped) return kDrvNoForcedBreak;
    stat_addbrkfact(kForced);
    const bool armed = ocdr_facts().hotAttach == 1;
    if (armed) {
        uint8_t hs = 0;
        if (!adp_hotstatus(&hs)) return kDrvNoCpuAnswer;
        if (hs) return kDrvNoForcedBreak;
    }
    stat_exestat(1); // the stop processing
    if (armed) {
        uint8_t ce[2] = {};
        if (!mon_read(0xCE, 2, ce)) return kDrvNoCpuAnswer;
        mon_savevector(ce[0], ce[1], true, true);
    }
    return 0;
}

int32_t run_servicecall(uint32_t ret) {
    if (const int32_t rc = run_start(false, 8, ret)) return rc;
    if (const int32_t rc = waitStop(halfTimeOut())) return rc;
    return swb_arm(false); // the temporary break out again
}

int32_t run_breakclear(uint32_t* pc) {
    if (const int32_t rc = reg_writecode(kPc, 1)) return rc;
    const uint8_t base = ocdr::unit_nonstop() ? 16 : 0;
    uint8_t st = 0;
    if (!adp_targetctl(uint8_t(base + 2), &st) || !dbg_setbit(0, true)) return kDrvNoCpuAnswer;
    if (const int32_t rc = run_go()) return rc;
    int32_t rc = waitStop(halfTimeOut());
    if (rc && rc != kDrvBreaking) rc = kDrvNoCpuAnswer;
    // The user's context stays as saved before; the monitor gets its stack.
    if (!mon_write(0xFFFF8, 2, kMonStack)) return kDrvNoCpuAnswer;
    if (!dbg_setbit(0, false) || !adp_targetctl(base, &st)) return kDrvNoCpuAnswer;
    if (rc && rc != kDrvBreaking) return rc;
    if (stat_brkfact(1) & kClearingEnds) return 0;
    return reg_readcode(kPc, pc);
}

void hot_request(uint8_t mode) {
    uint8_t& state = ocdr_facts().hotAttach;
    if (mode == 2 && state != 2) {
        state = 2;
        ocdr_hot_begin();
        adp_hotmode(0);
        return;
    }
    adp_hotmode(state ? 0 : 1);
}

int32_t stop_momentary() {
    if (!running()) {
        g_run.momentary = 2;
        return 0;
    }
    const int32_t rc = stop_force(5);
    if (rc == kDrvBreaking) {
        g_run.momentary = 2;
        return 0;
    }
    if (rc) return rc;
    g_run.momentary = 1;
    stat_clearbrkfact();
    return 0;
}

int32_t resume_momentary() {
    if (g_run.momentary != 1) {
        g_run.momentary = 2;
        return 0;
    }
    g_run.momentary = 2;
    const uint8_t kind = uint8_t(g_run.lastKind & ~1u);
    const int32_t rc = run_start(false, kind, g_run.comeHere);
    stat_poll();
    return rc;
}

uint32_t ctx_savedpc() {
    const MonContext& c = ctx();
    return uint32_t(c.pc[0] | c.pc[1] << 8 | (c.pc[2] & 0x0F) << 16);
}

void ctx_setsavedpc(uint32_t pc) {
    MonContext& c = ctx();
    c.pc[0] = uint8_t(pc);
    c.pc[1] = uint8_t(pc >> 8);
    c.pc[2] = uint8_t((pc >> 16) & 0x0F);
}

} // namespace ocdr

namespace ocdr_ex {

namespace {

int32_t opRun(const FrameCall& c) {
    return ocdr::run_exrun(uint8_t(c.a[0]), uint32_t(c.a[1]), uint32_t(c.a[2]));
}

int32_t opStop(const FrameCall&) {
    return ocdr::stop_force(5);
}

} // namespace

int32_t ex_run(uint8_t kind, uint32_t addr, uint32_t target) {
    ocdr_ready();
    return frame_run(FrameCall{24, 3, {kind, addr, target}, 0}, opRun);
}

int32_t ex_stop() {
    ocdr_ready();
    return frame_run(FrameCall{26, 0, {}, 0}, opStop);
}

} // namespace ocdr_ex
