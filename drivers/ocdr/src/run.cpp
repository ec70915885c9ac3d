// Handing the CPU from the monitor to the user's program and back: the
// context restored before a run and saved after a stop, the resume command,
// the forced break, the momentary stop of accesses to a running target,
// and ex_run, ex_stop and ex_reset.
#include "frame_call.h"
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"
#include "ocdr_run.h"
#include "ocdr_session.h"

#include <notify.h>
#include <windows.h>

using namespace ocdr;

namespace {

constexpr int32_t kNoAnswer = 416, kNoBreak = 674, kRunning = 768, kStopped = 769;
constexpr int32_t kNoPower = 928, kIllegal = 1024, kNotYet = 0x0100;
constexpr uint32_t kForced = 0x800000;
constexpr uint32_t kStackPtr = 0xFFFF8, kPcCopy = 0xF07E8, kBank0 = 0xF07E0, kStub = 0xF07F0;

struct Run {
    uint8_t lastKind = 0;
    uint32_t lastTarget = 0;
    uint8_t momentary = 0; // 1 stopped by us, 2 not to be resumed
    bool inMomentary = false;
    uint16_t lastReset = 0;
};
Run g;

bool runningNow(bool fresh) {
    return ((fresh ? stat_poll() : stat_flags()) & 1) != 0;
}
bool powered() {
    return (stat_poll() & 0x40) != 0;
}
bool nonstop() {
    return ocdr_status_seams().nonstop();
}
uint8_t modeBits(uint8_t withNonstop, uint8_t plain) {
    return nonstop() ? withNonstop : plain;
}

// The wait of a forced break: the monitor time-out in seconds / 30, at
// least one second.
uint32_t breakWaitMs() {
    const uint32_t s = ocdr_settings().monTimeOut / 30;
    return (s ? s : 1) * 1000;
}

int saveSeam() {
    return ctx_save() == 0;
}
uint32_t contextPc() {
    const MonContext& x = ctx();
    return uint32_t(x.pc[0]) | uint32_t(x.pc[1]) << 8 | uint32_t(x.pc[2] & 0x0F) << 16;
}
void setContextPc(uint32_t pc) {
    MonContext& x = ctx();
    x.pc[0] = uint8_t(pc);
    x.pc[1] = uint8_t(pc >> 8);
    x.pc[2] = uint8_t((pc >> 16) & 0x0F);
}
int32_t momentaryStop() {
    return stop_momentary();
}
int32_t momentaryResume() {
    return resume_momentary();
}

int32_t opRun(const FrameCall& c) {
    const uint8_t kind = uint8_t(c.a[0]);
    const uint32_t addr = uint32_t(c.a[1]), target = uint32_t(c.a[2]);
    if (runningNow(false)) return kRunning;
    if (!powered()) return kNoPower;
    if (!ocdr_id_accepted()) return kNotYet;
    if (kind >= 10) return kIllegal;
    // Software breaks and come-here runs come with the break tables.
    if (kind >= 4) return FRAME_UNSUPPORTED;
    if ((kind & 1) && reg_writecode(0xC000, addr & 0xFFFFF)) return kNoAnswer;
    const int32_t rc = run_start(false, kind, target);
    if (!rc) notify_running();
    return rc;
}

// The instruction at PC as step-over sees it: 1 a call (every CALL form,
// CALLT and BRK), -1 a return (RET, RETI, RETB), 0 another.
int flowAt(uint32_t pc) {
    uint8_t b[2] = {};
    if (mem_readpieces(pc, 2, 0, b)) return 0;
    if (b[0] == 0xFD || b[0] == 0xFE || b[0] == 0xFC) return 1;
    if (b[0] == 0xD7) return -1;
    if (b[0] != 0x61) return 0;
    const uint8_t hi = b[1] >> 4, lo = b[1] & 0x0F;
    if ((lo == 0x0A && hi >= 0x0C) || b[1] == 0xCC || (hi >= 8 && lo >= 4 && lo <= 7)) return 1;
    if (b[1] == 0xFC || b[1] == 0xEC) return -1;
    return 0;
}

bool inRange(uint32_t pc, uint32_t low, uint32_t high) {
    return pc >= low && pc <= high;
}

int32_t opStep(const FrameCall& c) {
    const uint8_t kind = uint8_t(c.a[0]);
    uint32_t count = uint16_t(c.a[1]);
    const uint32_t addr = uint32_t(c.a[2]), low = uint32_t(c.a[3]), high = uint32_t(c.a[4]);
    if (runningNow(false)) return kRunning;
    if (!powered()) return kNoPower;
    if (!ocdr_id_accepted()) return kNotYet;
    if ((kind >= 8 && kind <= 11) || kind >= 14) return kIllegal;
    const bool ranged = kind == 2 || kind == 3 || kind == 6 || kind == 7 || kind == 12 || kind == 13;
    if (ranged && high < low) return kIllegal;
    if (count == 0) count = 1;
    uint32_t pc = 0;
    if (kind & 1) {
        if (const int32_t rc = reg_writecode(0xC000, addr & 0xFFFFF)) return rc;
    }
    if (const int32_t rc = reg_readcode(0xC000, &pc)) return rc;
    if ((stat_cpustat(1) & 0x10) && !(ocdr_status_model().pinFlags & 0x4000)) {
        // A target held in reset: the step becomes a reset.
        notify_stepping(1);
        const int32_t rc = run_reset(0);
        notify_stepping(0);
        if (rc) return rc;
        stat_addbrkfact(0x100000);
        stat_setrunstate(4);
        stat_poll();
        return 0;
    }
    uint32_t end = 0;
    if (area_kind(pc, &end) == 9) return 3109;
    unit_runstarted(true);
    stat_clearbrkfact();
    ocdr_status_model().lastRunKind = kind;
    bool stepped = false, normal = true;
    int32_t rc = 0;
    const bool over = kind >= 4 && kind <= 7;
    uint32_t depth = 0;
    for (uint32_t n = 0; n < count;) {
        const bool outside = !inRange(pc, low, high);
        if (((kind == 2 || kind == 3) && outside) || ((kind == 6 || kind == 7) && depth == 0 && outside)) {
            normal = stepped;
            break;
        }
        const int flow = over ? flowAt(pc) : 0;
        if (!stepped) notify_stepping(1);
        stepped = true;
        if ((rc = step_one(&pc))) break;
        // Step over: a call and everything below it count as nothing, the
        // return that comes back to depth 0 as one step.
        if (flow > 0) {
            ++depth;
        } else if (flow < 0 && depth > 0) {
            if (--depth == 0) ++n;
        } else if (depth == 0) {
            ++n;
        }
        if ((kind == 12 || kind == 13) && inRange(pc, low, high)) break;
    }
    if (!rc && stepped && normal) stat_addbrkfact(0x100000);
    stat_setrunstate(4);
    stat_poll();
    if (stepped) notify_stepping(0);
    return rc;
}

int32_t opStop(const FrameCall&) {
    if (!ocdr_id_accepted()) return kNotYet;
    return stop_force(5);
}

int32_t opReset(const FrameCall& c) {
    return run_reset(uint16_t(c.a[0]));
}

} // namespace

void ocdr_reset_run() {
    g = Run{};
    ocdr_status_seams().save_context = saveSeam;
    ocdr_status_seams().saved_pc = contextPc;
    ocdr_status_seams().set_saved_pc = setContextPc;
    ocdr_target_seams().stop = momentaryStop;
    ocdr_target_seams().resume = momentaryResume;
}

namespace ocdr {

int32_t ctx_restore() {
    MonContext& x = ctx();
    uint8_t sp[2];
    if (!mon_read(kStackPtr, 2, sp)) return kNoAnswer;
    const uint16_t want = uint16_t(x.sp - 2);
    if (uint16_t(sp[0] | sp[1] << 8) != want) {
        const uint8_t w[2] = {uint8_t(want), uint8_t(want >> 8)};
        if (!mon_write(kStackPtr, 2, w)) return kNoAnswer;
    }
    const uint32_t at = 0xF0000 | want;
    const uint8_t high = uint8_t(x.pc[2] & 0x0F);
    if (!mon_write(at, 1, &high) || !mon_write(kPcCopy, 2, x.pc) || !mon_write(at + 1, 1, &x.psw))
        return kNoAnswer;
    return mon_restoreshadow() ? 0 : kNoAnswer;
}

int32_t ctx_save() {
    if (ocdr_target_lost() || ocdr_link_failed()) return kNoAnswer;
    if (chip_feature(8)) {
        uint8_t c1 = 0;
        if (mon_readbyte_es(0xC1, &c1)) clk_setoption(c1);
    }
    MonContext& x = ctx();
    uint8_t sp[2];
    if (!mon_saveshadow() || !mon_read(kBank0, 8, x.bank0) || !mon_read(kStackPtr, 2, sp))
        return kNoAnswer;
    const uint16_t s = uint16_t(sp[0] | sp[1] << 8);
    uint8_t high = 0, psw = 0;
    if (!mon_read(0xF0000 | s, 1, &high) || !mon_read(kPcCopy, 2, x.pc) ||
        !mon_read(0xF0000 | uint16_t(s + 1), 1, &psw))
        return kNoAnswer;
    x.pc[2] = uint8_t(high & 0x0F);
    x.psw = psw;
    x.sp = uint16_t(s + 2);
    static const uint8_t kMonitorSp[2] = {0xFC, 0xFB};
    return mon_write(kStackPtr, 2, kMonitorSp) ? 0 : kNoAnswer;
}

int32_t run_go() {
    const uint8_t mode = uint8_t(modeBits(16, 0) + ((ocdr_status_model().pinFlags & 0x4000) ? 2 : 0));
    if (!adp_targetctl(mode, nullptr)) return kNoAnswer;
    static const uint8_t kZero[16] = {};
    if (!mon_write(0xF07F8, 2, kZero)) return kNoAnswer;
    if (const int32_t rc = ctx_restore()) return rc;
    if (clk_suppressing() && clk_restore()) return kNoAnswer;
    if (!clk_prepare_run()) return kNoAnswer;
    if (!mon_write(kStub, 16, kZero) || !mon_write(kBank0, 8, ctx().bank0)) return kNoAnswer;
    kc_invalidate(1);
    if (ocdr_facts().hotAttach == 2) {
        if (!adp_hotrun(1)) return kNoAnswer;
        ocdr_facts().hotAttach = 3;
    } else if (!mon_go()) {
        return kNoAnswer;
    }
    adp_setmodes(2, 0xFF);
    return 0;
}

int32_t run_start(bool resuming, uint8_t kind, uint32_t target) {
    unit_runstarted(false);
    if (!resuming) {
        stat_clearbrkfact();
        g.lastKind = kind;
        g.lastTarget = target;
    }
    if (const int32_t rc = run_go()) return rc;
    stat_setflags(0xFFFFFFFF, 1);
    stat_setrunstate(1);
    ocdr_status_model().lastRunKind = g.lastKind;
    return 0;
}

int32_t run_resume() {
    return run_start(true, uint8_t(g.lastKind & ~1), g.lastTarget);
}

int32_t stop_force(int attempts) {
    if (!runningNow(false) && !runningNow(true)) return kStopped;
    if (!powered()) return kNoPower;
    if ((stat_cpustat(0) & 0x10) && !(ocdr_status_model().pinFlags & 0x4000)) return kNoBreak;
    if (!ocdr_id_accepted()) return kNotYet;
    bool stopped = false;
    for (int i = 0; i < attempts && !stopped; ++i) {
        if (!adp_break()) return kNoAnswer;
        const DWORD start = GetTickCount();
        for (;;) {
            const uint32_t f = stat_poll();
            if (!(f & 1)) {
                stopped = true;
                break;
            }
            if (f & 0x8000) return kNoBreak;
            if (GetTickCount() - start >= breakWaitMs()) break;
        }
    }
    if (!stopped) return kNoBreak;
    stat_addbrkfact(kForced);
    if (ocdr_facts().hotAttach == 1) {
        uint8_t b = 0;
        if (!adp_hotstatus(&b)) return kNoAnswer;
        if (b) return kNoBreak;
    }
    stat_exestat(1);
    if (ocdr_facts().hotAttach == 1) {
        uint8_t v[2];
        if (mon_read(0xCE, 2, v)) mon_savevector(v[0], v[1], true, true);
    }
    return 0;
}

int32_t stop_momentary() {
    if (runningNow(false) && runningNow(true)) {
        g.inMomentary = true;
        const int32_t rc = stop_force(5);
        g.inMomentary = false;
        const uint32_t other = stat_brkfact(1) & ~kForced;
        if (rc && rc != kStopped) return rc;
        g.momentary = rc == kStopped || other ? 2 : 1;
        stat_clearbrkfact();
        return 0;
    }
    g.momentary = 2;
    return 0;
}

int32_t resume_momentary() {
    if (g.momentary != 1) {
        g.momentary = 2;
        return 0;
    }
    g.inMomentary = true;
    const int32_t rc = run_resume();
    g.inMomentary = false;
    g.momentary = 2;
    stat_poll();
    return rc;
}

int32_t step_one(uint32_t* pc) {
    if (const int32_t rc = simlink_step(pc)) return rc;
    uint32_t end = 0;
    // A call of the flash-service area runs on the target with the come-here
    // run of the software breaks; until then such a step ends here.
    if (area_kind(*pc, &end) == 9) return 3109;
    return 0;
}

int32_t run_reset(uint16_t kind) {
    if (!powered()) return kNoPower;
    if (!ocdr_id_accepted()) return kNotYet;
    if (kind > 2) return kIllegal;
    g.lastReset = kind;
    const bool running = (stat_exestat(0) & 1) != 0;
    uint8_t st = 0;
    if (kind == 2) {
        if (!adp_targetctl(modeBits(17, 1), nullptr)) return kNoAnswer;
        stat_setresethold(0x8000);
        return 0;
    }
    if (running && kind == 1) {
        if (nonstop() && mon_chip().breakMode) {
            if (!adp_targetctl(19, nullptr)) return kNoAnswer;
            stat_setresethold(0);
            return 0;
        }
        if (const int32_t rc = stop_momentary()) return rc;
        if (const int32_t rc = sess_resetmon(&st)) return rc;
        stat_setresethold(0);
        return resume_momentary();
    }
    if (const int32_t rc = sess_resetmon(&st)) return rc;
    stat_setresethold(0);
    if (running) {
        stat_addbrkfact(kForced);
    } else {
        stat_clearbrkfact();
    }
    map_refresh();
    if (!running && (!dbg_setbit(1, !(env_flags() & 1)) || !dbg_setbit(2, !(env_flags() & 2))))
        return kNoAnswer;
    return 0;
}

} // namespace ocdr

namespace ocdr_ex {

int32_t ex_run(uint8_t kind, uint32_t addr, uint32_t target) {
    ocdr_ready();
    return frame_run(ocdr_call(24, {kind, addr, target}), opRun);
}

int32_t ex_step(uint8_t kind, uint16_t count, uint32_t addr, uint32_t low, uint32_t high) {
    ocdr_ready();
    return frame_run(ocdr_call(25, {kind, count, addr, low, high}), opStep);
}

int32_t ex_stop() {
    ocdr_ready();
    return frame_run(ocdr_call(26, {}), opStop);
}

int32_t ex_reset(uint16_t kind) {
    ocdr_ready();
    return frame_run(ocdr_call(3, {kind}), opReset);
}

} // namespace ocdr_ex
