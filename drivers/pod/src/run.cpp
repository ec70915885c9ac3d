// Run start, forced break and the break-in pair.
#include "pod.h"
#include "podtrc.h"
#include "podbrk.h"
#include "podevn.h"
#include "podmem.h"
#include "podsess.h"
#include "podcov.h"
#include "podtmr.h"

#include <drvframe.h>

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kControl = 0x8000000, kPending = 0x800000C, kDoneFlag = 0xE2484;
constexpr uint32_t kPcId = 0xC000;

// Looks at the remembered status, which pod_op_run sets once a start has succeeded; runsFresh
// queries the run state instead.
bool runningCached() {
    return (pod_cached_s() & 1) != 0;
}

bool runsFresh() {
    return (pod_run_state(0) & 1) != 0;
}

// With a time-out of 60, a divisor of 30 and a least value of 1 this gives 2 seconds; with a
// time-out of 10 the division gives 0 and the least value applies.
uint32_t waitSeconds(uint32_t div, uint32_t least) {
    const uint32_t s = pod_mon_timeout() / div;
    return s < least ? least : s;
}

// Polls ADDR until (value & MASK) == WANT within SECONDS; the last value read.
bool waitFor(uint32_t addr, uint32_t mask, uint32_t want, uint32_t seconds, uint32_t* last) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        *last = pod_read_word(addr);
        // The value is tested before the deadline, so even a wait of 0 seconds reads the word
        // once.
        if ((*last & mask) == want) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Polls ADDR while (value & MASK) == V; false when SECONDS pass first.
bool waitWhile(uint32_t addr, uint32_t mask, uint32_t v, uint32_t seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if ((pod_read_word(addr) & mask) != v) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether the done flag turns non-zero within SECONDS.
bool doneWithin(uint32_t seconds) {
    return waitWhile(kDoneFlag, 0xFF, 0, seconds);
}

// The pending conditions' bits cleared through their clear words.
void clearPending(uint32_t pending) {
    if (pending & 4) pod_write_word(0x800002C, 0);
    if (pending & 1) pod_write_word(0x8000028, 0);
    if (pending & 8) pod_write_word(0x800003C, 0);
}

// Bit 6 is held while the CPU starts when bit 2 was the only condition.
uint32_t pendingHold(uint32_t pending) {
    // For example 4 gives 0x40, while 5 gives 0 because bit 0 is pending too.
    return pending == 4 ? 0x40 : 0;
}

// Run kinds are built from bits: an odd kind sets the PC first, 2 uses the event breaks and 4 the
// software breaks. Kinds 8 and 9 run to a temporary break.
bool breakKind(uint8_t k) {
    return k == 2 || k == 3 || k == 6 || k == 7;
}

bool swKind(uint8_t k) {
    return k >= 4 && k <= 7;
}

// The coverage control word and running flag follow the switch.
void coverageAtStart() {
    pod_write_word(0x8000040, cov_switch_on() ? 7 : 0);
    cov_set_running(cov_switch_on());
}

// Declared ahead because pod_op_run uses the stepping helpers further down. The default argument
// stands only here and must not be repeated at the definition.
int32_t readPc(uint32_t* pc, bool afterStep = false);
int32_t oneStep(uint8_t action, uint32_t* pc, uint32_t* cause);
// The run's first instruction stands on a software break: it runs as a
// step with the breaks out of memory. *ENDED when the run ends with it.
int32_t startUpStep(uint8_t kind, uint32_t second, bool* ended);

int32_t armTemporaryBreak(uint32_t s) {
    uint32_t lin;
    if (s > 0xFFFF) {
        // A banked address must lie in the window 0x8000-0xBFFF of banks 1 to 0xD; a plain one may
        // go up to 0xF7FF.
        const uint32_t b = s >> 16, l = s & 0xFFFF;
        if (b >= 0xE || l < 0x8000 || l > 0xBFFF) return kDrvBadCondition;
        lin = l + b * 0x4000 + 0x4000;
    } else {
        if (s > 0xF7FF) return kDrvBadCondition;
        lin = s;
    }
    // The address is written before the enabling word, and the second write is not tried if the
    // first does not verify.
    if (!pod_write_verify(0x8010020, lin) || !pod_write_verify(0x8010300, 1)) return kDrvNoIce;
    return 0;
}

// One try series of the forced break; 0, 0x02A2 or 0x01A0.
int32_t attempt(int tries) {
    const uint32_t wait = waitSeconds(30, 1);
    // Zeroed first, so that a non-zero flag seen later can only come from this break.
    pod_write_word(kDoneFlag, 0);
    const uint32_t bi = pod_read_word(POD_BREAKIN);
    int32_t rc = kDrvNoForcedBreak;
    for (int t = 0; t < tries; ++t) {
        pod_write_word(POD_BREAKIN, bi | 4);
        uint32_t s = 0;
        // Once status bit 0 has dropped there are no more tries: either the done flag follows or
        // the result is kDrvNoCpuAnswer.
        if (waitFor(POD_ADDR_S, 1, 0, wait, &s)) {
            rc = doneWithin(wait) ? 0 : kDrvNoCpuAnswer;
            if (!rc) {
                pod_or_break_factor(POD_CAUSE_FORCED);
                pod_run_state(0);
            }
            break;
        }
        // With status bit 15 set, further tries are given up and kDrvNoForcedBreak stands.
        if (s & 0x8000) break;
        pod_write_word(POD_BREAKIN, bi);
    }
    // Reached from every way out of the loop, so the break-in word is always put back.
    pod_write_word(POD_BREAKIN, bi);
    return rc;
}

} // namespace

int32_t pod_forced_break() {
    if (!runsFresh()) return kDrvBreaking;
    const uint32_t ctl = pod_read_word(kControl);
    if (ctl & 2) return kDrvNoForcedBreak;
    int32_t rc = attempt(10);
    // The second series makes sense only if one of the bits in 0x2C was clear. They are set for
    // its five tries, and the old control word is restored whatever the outcome.
    if (rc == 0x2A2 && (ctl & 0x2C) != 0x2C) {
        pod_write_word(kControl, ctl | 0x2C);
        rc = attempt(5);
        pod_write_word(kControl, ctl);
    }
    return rc;
}

namespace {
// True only while the program stands stopped by pod_breakin_stop, so that pod_breakin_restart
// never starts a program that stopped for another reason.
bool g_brokeIn = false;
}

int32_t pod_breakin_stop() {
    g_brokeIn = false;
    if (!runsFresh()) return kDrvBreaking;
    const int32_t rc = pod_forced_break();
    if (rc) return rc;
    // Another cause beside the forced one means the program reached a stop of its own. It is
    // reported as not running and will not be restarted.
    if (pod_break_factor(1) & ~POD_CAUSE_FORCED) return kDrvBreaking;
    g_brokeIn = true;
    return 0;
}

void pod_breakin_reset() {
    g_brokeIn = false;
}

int32_t pod_breakin_restart() {
    if (!g_brokeIn) return 0;
    // Dropped before the start is tried, so a failed start is not repeated by the next call.
    g_brokeIn = false;
    if (trc_switch_on()) trc_state_event(1);
    // The kind stored by pod_op_run decides whether this run had software breaks in memory; they
    // go back in before the CPU starts.
    if (swKind(pod_run_kind())) pod_swbrk_insert();
    coverageAtStart();
    pod_clear_break_factor();
    const int32_t rc = mon_go();
    if (rc) return rc;
    pod_set_cached_status(~0u, 1);
    pod_set_stop_action(1);
    pod_usblog_open();
    return 0;
}

int32_t pod_op_run(const FrameCall& c) {
    const uint8_t kind = uint8_t(c.a[0]);
    const uint32_t first = uint32_t(c.a[1]), second = uint32_t(c.a[2]);
    if (runningCached()) return kDrvRunning;
    if (kind >= 10) return kDrvBadCondition;
    // An odd kind writes the low 16 bits of the address to the PC; for 0x18000 that is 0x8000, and
    // the bank register is not touched here.
    if (kind & 1) {
        if (first > 0xDFFFF) return kDrvBadCondition;
        if (const int32_t rc = mon_reg_write(0, kPcId, first & 0xFFFF)) return rc;
    }
    // Keeps bits 0, 2 and 3, the ones clearPending has clear words for.
    const uint32_t pending = pod_read_word(kPending) & 0xD;
    uint32_t m0 = 0x78000 | 0x1C00000 | tmr_start_at_run() | trc_run_start();
    if (swKind(kind) && !pending) {
        uint32_t pc = 0;
        if (const int32_t rc = readPc(&pc)) return rc;
        pod_evn_reprogram(m0, 0x3FF00);
        // A break sitting on the first instruction would stop the run at once, so that instruction
        // is stepped before the breaks are inserted. If the run ends there, trace, timer and
        // coverage are closed as after a normal stop.
        if (pod_swbrk_at(pc)) {
            bool ended = false;
            const int32_t rc = startUpStep(kind, second, &ended);
            if (rc || ended) {
                if (trc_switch_on()) trc_state_event(7);
                tmr_stop_at_break();
                cov_set_running(false);
                pod_mem_refresh();
                pod_set_stop_action(4);
                pod_status_check();
                return rc;
            }
        }
        pod_swbrk_insert();
    }
    pod_evn_clear_hw();
    // Added only now, so the start-up step ran without the event breaks; startUpStep checks those
    // matches itself.
    if (breakKind(kind)) m0 |= POD_USE_BREAK;
    const uint32_t m1 = 0x3FF00;
    if (kind == 8 || kind == 9)
        if (const int32_t rc = armTemporaryBreak(second)) {
            tmr_stop_at_break();
            return rc;
        }
    pod_evn_reprogram(m0, m1);
    coverageAtStart();
    pod_clear_break_factor();
    if (trc_switch_on()) {
        trc_clear_start_regs();
        trc_state_event(1);
    }
    int32_t rc = 0;
    if (pending) {
        clearPending(pending);
        mon_rearm();
        // Here the control word starts the CPU in place of mon_go. With v = 0x2C and only bit 2
        // pending the writes are 0x6C, 0x6E, 0x6C and 0x2C, so bit 6 outlasts bit 1.
        const uint32_t v = pod_read_word(kControl), h = pendingHold(pending);
        pod_write_word(kControl, v | h);
        pod_write_word(kControl, v | h | 2);
        pod_mem_reset_layout();
        if (h) pod_write_word(kControl, v | h);
        pod_write_word(kControl, v);
    } else {
        rc = mon_go();
    }
    if (rc) {
        tmr_stop_at_break();
        if (trc_switch_on()) trc_state_event(7);
        return rc;
    }
    // The running state is recorded only after a successful start; a failed one has returned above
    // with the cached status unchanged.
    pod_usblog_open();
    pod_set_cached_status(~0u, 1);
    pod_set_stop_action(1);
    pod_set_run_kind(kind);
    pod_notify_running();
    return 0;
}

int32_t pod_op_stop(const FrameCall&) {
    return pod_forced_break();
}

// The stack area is the high-speed RAM of the internal-memory set-up.
int32_t pod_op_stkmapping(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    const uint32_t first = uint32_t(c.a[1]), last = uint32_t(c.a[2]);
    if (runningCached()) return kDrvRunning;
    // A first address of 0xFFFFFFFF marks an area that does not exist. The range must lie wholly
    // inside the area, both ends included.
    const PodRange& st = pod_area_table().area[2];
    if (st.first == 0xFFFFFFFFu || first < st.first || last > st.last || last < first)
        return kDrvBadMapRange;
    if (mode) return kDrvBadCondition;
    // Both limits share one word, the first in the low half: 0xFB00 and 0xFDFF give 0xFDFFFB00.
    pod_write_word(0x8000030, first + last * 0x10000);
    pod_write_masked(0x8000034, ~0x300u, 0);
    pod_env_guard_bits(0x600);
    return 0;
}

// ---- stepping ----

namespace {

constexpr uint32_t kBreakIn = POD_BREAKIN, kStepEnd = 0x100000, kStepCauses = 0x384FE800;

// The PC with the bank register in bits 16 and up for 0x8000-0xBFFF;
// AFTER_STEP when the monitor has just confirmed a step's stop.
int32_t readPc(uint32_t* pc, bool afterStep) {
    if (const int32_t rc = afterStep ? mon_saved_pc(pc) : mon_reg_read(0, kPcId, pc)) return rc;
    // PC 0x9000 with bank 2 becomes 0x29000; outside the window the bank register is not read.
    if (*pc >= 0x8000 && *pc <= 0xBFFF) {
        uint8_t bank = 0;
        if (const int32_t rc = mon_read_sfr8(0xFFF3, &bank)) return rc;
        *pc |= uint32_t(bank) << 16;
    }
    return 0;
}

// One instruction in single-step mode; the new PC and the step's causes.
int32_t oneStep(uint8_t action, uint32_t* pc, uint32_t* cause) {
    // Break-in bit 1 selects single stepping and stays set on return, so the callers clear it when
    // they have finished.
    pod_write_masked(kBreakIn, ~0u, 2);
    if (const int32_t rc = mon_go()) return rc;
    pod_set_stop_action(action);
    const uint32_t wait = waitSeconds(2, 1);
    if (!waitWhile(POD_ADDR_S, 1, 1, wait) || !waitWhile(kDoneFlag, 0xFF, 0xE0, wait)) {
        // A step that does not end in time is broken by force. Even when that works the result is
        // 0x1A0, as the step did not complete by itself; 0x301 is treated alike and other errors
        // are passed on.
        const int32_t rc = pod_forced_break();
        return rc == 0 || rc == 0x301 ? 0x1A0 : rc;
    }
    *cause = pod_break_factor(0) & kStepCauses;
    return readPc(pc, true);
}

constexpr uint32_t kTrcControl = 0x8020000, kTrcPos = 0x8020010, kTrcCount = 0x8020014;

// The newest frame that the start-up step left behind is given back to the
// recorder (the run fetches that instruction again), unless its top status
// bit marks it.
void trimStartUpTrace(uint32_t before) {
    const uint32_t now = pod_read_word(kTrcCount);
    if (now == before) return;
    const uint32_t ctl = pod_read_word(kTrcControl);
    // Bit 0 of the recorder's control word is off while its position is changed; the saved word is
    // restored at the end.
    pod_write_word(kTrcControl, ctl & ~1u);
    // The counter points behind the newest frame, so a count of 0 has wrapped and the newest frame
    // is in the last slot.
    const uint32_t last = now ? now - 1 : trc_size() - 1;
    TrcRaw f{};
    trc_read_slots(last, 1, &f);
    if (!(f.r[11] & 0x10)) {
        pod_write_word(kTrcPos, last);
        pod_write_word(kTrcCount, 0);
    }
    pod_write_word(kTrcControl, ctl);
}

int32_t startUpStep(uint8_t kind, uint32_t second, bool* ended) {
    pod_clear_break_factor();
    uint32_t from = 0, pc = 0, cause = 0;
    if (const int32_t rc = readPc(&from)) return rc;
    const bool traced = trc_switch_on();
    uint32_t before = 0;
    if (traced) {
        trc_clear_start_regs();
        trc_state_event(1);
        before = pod_read_word(kTrcCount);
    }
    const int32_t rc = oneStep(2, &pc, &cause);
    pod_write_masked(kBreakIn, ~2u, 0);
    if (traced) trimStartUpTrace(before);
    *ended = true;
    // The run counts as ended unless the last comparison of the PC with SECOND fails. An error or
    // a stop cause returns here with that default in place.
    if (rc || cause) return rc;
    // The breaks are not in memory during the step, so one on the next instruction has to be found
    // by address and its cause recorded by hand.
    if (pod_swbrk_at(pc)) {
        pod_or_break_factor(POD_CAUSE_SWBREAK);
        return 0;
    }
    if (breakKind(kind) && pod_evn_exec_match(pc, true)) {
        pod_or_break_factor(0x8);
        return 0;
    }
    if (breakKind(kind) && pod_evn_exec_match(from, false)) {
        pod_or_break_factor(0x1000001);
        return 0;
    }
    *ended = pc == second;
    return 0;
}

bool isCall(uint8_t op) {
    // Matches 0x9A, 0xBF, the row 0x0C, 0x1C up to 0x7C, and the odd opcodes from 0xC1 to 0xFF.
    return op == 0x9A || op == 0xBF || (op & 0x8F) == 0x0C || (op & 0xC1) == 0xC1;
}

bool isReturn(uint8_t op) {
    return op == 0x8F || op == 0x9F || op == 0xAF;
}

struct StepPlan {
    unsigned base; // the kind rounded down to even
    uint32_t count, lower, upper;
    bool in(uint32_t pc) const { return pc >= lower && pc <= upper; }
    bool over() const { return base == 4 || base == 6; }
};

// The steps of one ex_step from PC; ends with the step-end cause. A call
// stepped over that has not returned within MonTimeOut (or a cancel while
// inside it) ends the loop with 0x1A0.
int32_t stepLoop(const StepPlan& p, uint32_t pc) {
    // Range stepping that starts outside its range makes no step and records no step-end cause.
    if ((p.base == 2 || p.base == 6) && !p.in(pc)) return 0;
    uint32_t counted = 0, steps = 0, callStart = 0;
    const uint32_t callLimit = pod_mon_timeout() ? pod_mon_timeout() : 1;
    uint16_t nest = 0;
    for (;;) {
        bool entering = false, leaving = false;
        const uint16_t outer = nest;
        if (p.over()) {
            // The opcode is read before the step because the step moves the PC. NEST counts calls
            // still open; a return with none open belongs to the code being stepped and changes
            // nothing.
            uint8_t op = 0;
            if (const int32_t rc = mon_read_byte(pc, &op)) return rc;
            if (isCall(op)) {
                entering = nest == 0;
                ++nest;
            } else if (isReturn(op) && nest) {
                leaving = --nest == 0;
            }
        }
        if (entering) cmd_waitpoll(0xFFFFFFFFu, &callStart);
        uint32_t cause = 0;
        if (const int32_t rc = oneStep(3, &pc, &cause)) return rc;
        ++steps;
        if (cause) break;
        if (nest && cmd_waitpoll(callLimit, &callStart)) return kDrvNoCpuAnswer;
        // A call stepped over counts once, at its return: the call itself is entering, the steps
        // inside have outer above 0, and the final return is leaving.
        if (!p.over() || (!entering && outer == 0) || leaving) ++counted;
        // Kind 12 runs until the PC comes into the range, and here the count limits single steps,
        // including those inside calls.
        if (p.base == 12) {
            if (p.in(pc) || steps >= p.count) break;
            continue;
        }
        if (counted >= p.count) break;
        if (p.base == 2 && !p.in(pc)) break;
        // Inside a called function the PC may well be outside the range, so leaving is judged only
        // at the outer level.
        if (p.base == 6 && nest == 0 && !p.in(pc)) break;
    }
    pod_or_break_factor(kStepEnd);
    return 0;
}

// Control and pending words read together until two reads agree.
bool readControlPair(uint32_t* v) {
    const uint32_t a[2] = {kControl, kPending};
    uint32_t prev[2] = {};
    for (int i = 0; i < 6; ++i) {
        if (!pod_read_words(a, 2, v)) return false;
        // The first read has nothing to compare with, so two reads are the least and six the most;
        // without agreement the caller gives up.
        if (i && v[0] == prev[0] && v[1] == prev[1]) return true;
        prev[0] = v[0];
        prev[1] = v[1];
    }
    return false;
}

// A pending condition is cleared and the CPU started once to re-arm it.
int32_t rearmPending(uint32_t ctl, uint32_t pending) {
    clearPending(pending);
    pod_write_word(kDoneFlag, 0);
    const uint32_t h = pendingHold(pending), bi = pod_read_word(kBreakIn);
    pod_write_word(kControl, ctl | h);
    pod_write_word(kControl, ctl | h | 2);
    // Break-in bit 2 is raised before control bit 1 drops and lowered after it, so the request is
    // present when the CPU starts. The done flag zeroed above then shows the monitor's answer.
    pod_write_word(kBreakIn, bi | 4);
    if (h) pod_write_word(kControl, ctl | h);
    pod_write_word(kControl, ctl);
    pod_write_word(kBreakIn, bi);
    if (!doneWithin(waitSeconds(10, 3))) return kDrvNoCpuAnswer;
    return pod_mem_reset_layout();
}

} // namespace

int32_t pod_op_step(const FrameCall& c) {
    const uint8_t kind = uint8_t(c.a[0]);
    // The count is cut to 16 bits, so 0x10001 means 1; a count of 0 is raised to 1 below.
    StepPlan p{kind & ~1u, uint16_t(c.a[1]), uint32_t(c.a[3]), uint32_t(c.a[4])};
    const uint32_t address = uint32_t(c.a[2]);
    if (runningCached()) return kDrvRunning;
    if ((kind >= 8 && kind <= 11) || kind > 13) return kDrvBadCondition;
    if ((p.base == 2 || p.base == 6 || p.base == 12) && p.upper < p.lower) return kDrvBadCondition;
    if (!p.count) p.count = 1;
    uint32_t pc = address;
    if (kind & 1) {
        if (const int32_t rc = mon_reg_write(0, kPcId, address & 0xFFFF)) return rc;
    } else if (p.base != 0) {
        // Kind 0 skips this read, since stepLoop does not look at the PC before its first step.
        if (const int32_t rc = readPc(&pc)) return rc;
    }
    pod_clear_break_factor();
    pod_evn_clear_hw();
    uint32_t cw[2] = {};
    if (!readControlPair(cw)) return kDrvNoIce;
    if (cw[1] & 0xD)
        if (const int32_t rc = rearmPending(cw[0], cw[1] & 0xD)) return rc;
    // The bits in 0x2C are set for the duration of the stepping and the old control word returns
    // at the end.
    const bool widened = (cw[0] & 0x2C) != 0x2C;
    if (widened) pod_write_word(kControl, cw[0] | 0x2C);
    pod_write_masked(kBreakIn, ~0u, 2);
    pod_evn_reprogram(0x1C78000 | tmr_start_at_run() | (trc_switch_on() ? 0x380000u : 0), 0x3FF00);
    if (trc_switch_on()) {
        trc_clear_start_regs();
        trc_state_event(2);
    }
    pod_notify_step(1);
    // The result is kept, not returned at once: single stepping must be switched off, the status
    // updated and the control word restored after a failed step too.
    const int32_t rc = stepLoop(p, pc);
    if (trc_switch_on()) trc_state_event(4);
    pod_write_masked(kBreakIn, ~2u, 0);
    pod_set_stop_action(4);
    pod_status_check();
    if (widened) pod_write_word(kControl, cw[0]);
    pod_notify_step(0);
    return rc;
}
