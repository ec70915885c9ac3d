// ex_step of the second core: every instruction runs in the core simulator
// against the live target; a call of the flash-service entry runs on the
// target to its return address.
#include "ocdr_run.h"

#include "notify.h"
#include "ocdr.h"
#include "ocdr_events.h"
#include "ocdr_exports.h"
#include "ocdr_session.h"
#include "ocdr_simlink.h"

#include <drvframe.h>

namespace {

// kStepEnd is a break factor bit for stat_addbrkfact, not an address; kPc and kSp are the codes
// reg_readcode and reg_writecode take.
constexpr uint32_t kServiceEntry = 0xEFFF8, kStepEnd = 0x100000;
constexpr uint16_t kPc = 0xC000, kSp = 0xC008;

bool inServiceArea(uint32_t pc) {
    uint32_t end = 0;
    return ocdr::area_kind(pc, &end) == 9;
}

bool inRange(uint32_t pc, uint32_t low, uint32_t high) {
    return pc >= low && pc <= high;
}

uint8_t ctlMode(uint8_t base) {
    const bool nonstop = ocdr::unit_nonstop();
    return uint8_t(base + (nonstop ? 16 : 0));
}

// The end of a step request: pending stop processing of a step, the
// status refreshed, the stepping notification withdrawn.
int32_t finish(int32_t rc) {
    // State 4 goes in before the poll: it keeps the poll out of its branches for a run and for
    // returning power, and baseWord later clears it without saving a context.
    ocdr::stat_setrunstate(4);
    ocdr::stat_poll();
    notify_stepping(0);
    return rc;
}

// The loops of the step kinds; *addEnd: the step-end factor is due.
int32_t loop(uint8_t kind, uint16_t count, uint32_t low, uint32_t high, uint32_t* pc,
             bool* addEnd) {
    // Bit 0 of the kind only says that a start address was given; step_run has dealt with it, so
    // kinds 2 and 3 share a loop.
    const uint8_t k = kind & ~1u;
    uint32_t made = 0, counted = 0;
    int depth = 0;
    auto one = [&](int32_t* rc) {
        // The notification goes out with the first instruction, so a range step that starts
        // outside its range sends none.
        if (made++ == 0) notify_stepping(1);
        bool stopped = false;
        *rc = ocdr::step_one(pc, &stopped);
        return !*rc && !stopped;
    };
    int32_t rc = 0;
    *addEnd = true;
    switch (k) {
    case 0:
        for (uint16_t i = 0; i < count; ++i)
            if (!one(&rc)) return rc;
        return 0;
    case 2:
        // With the PC already outside the range nothing is stepped, and no step-end factor is due.
        while (inRange(*pc, low, high) && made < count)
            if (!one(&rc)) return rc;
        *addEnd = made > 0;
        return 0;
    case 12:
        // Tested after the step, so at least one instruction runs even when the PC starts inside
        // the range.
        do {
            if (!one(&rc)) return rc;
        } while (made < count && !inRange(*pc, low, high));
        return 0;
    default: // 4 and 6: over calls
        while (counted < count) {
            // The range counts only at call depth 0; otherwise entering a function outside the
            // range would end the step.
            if (k == 6 && depth == 0 && !inRange(*pc, low, high)) break;
            // Classified before the step, since the step moves the PC off the instruction.
            const int cls = ocdr::step_classify(*pc, &rc);
            if (rc) return rc;
            if (!one(&rc)) return rc;
            if (cls > 0) {
                ++depth;
            } else if (cls < 0 && depth > 0) {
                // A call counts once, when its return brings the depth back to 0. With count 1 on
                // a CALL, the loop runs through the function and ends after its RET. A return met
                // at depth 0 counts as a plain instruction.
                if (--depth == 0) ++counted;
            } else if (depth == 0) {
                ++counted;
            }
        }
        if (k == 6) *addEnd = made > 0;
        return 0;
    }
}

} // namespace

namespace ocdr {

// Gives 1 for a call, -1 for a return and 0 for the rest. A failed read also gives 0, so the
// caller has to look at rc.
int step_classify(uint32_t pc, int32_t* rc) {
    uint8_t b[2] = {};
    *rc = mem_readpieces(pc & 0xFFFFF, 2, 0, b);
    if (*rc) return 0;
    switch (b[0]) {
    case 0xFC: // CALL !!addr20
    case 0xFD: // CALL !addr16
    case 0xFE: // CALL $!addr16
        return 1;
    case 0xD7: // RET
        return -1;
    case 0x61:
        if (b[1] == 0xCA || b[1] == 0xDA || b[1] == 0xEA || b[1] == 0xFA) return 1; // CALL rp
        // The mask picks second bytes ending in 4 to 7: 0x84 and 0x97 match, 0x8C does not, and
        // 0x74 falls below the bound.
        if (b[1] >= 0x84 && (b[1] & 0x0C) == 0x04) return 1;                        // CALLT
        // BRK counts as a call because its handler comes back through RETB, which keeps the depth
        // balanced.
        if (b[1] == 0xCC) return 1;                                                 // BRK
        if (b[1] == 0xFC || b[1] == 0xEC) return -1;                                // RETI, RETB
        return 0;
    default:
        return 0;
    }
}

int32_t step_one(uint32_t* pc, bool* stopped) {
    *stopped = false;
    if (const int32_t rc = simlink_step(pc)) return rc;
    if (!inServiceArea(*pc)) return 0;
    if (*pc == kServiceEntry) {
        uint32_t sp = 0;
        if (const int32_t rc = reg_readcode(kSp, &sp)) return rc;
        uint8_t r[3] = {};
        if (const int32_t rc = mem_readpieces(sp & 0xFFFFF, 3, 0, r)) return rc;
        // The return address lies on the stack low byte first: 34 12 00 gives 0x01234.
        const uint32_t ret = (r[0] | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16) & 0xFFFFF;
        uint8_t st = 0;
        if (!adp_targetctl(ctlMode(2), &st)) return kDrvNoCpuAnswer;
        const int32_t rc = run_servicecall(ret);
        // The control mode is set back even when the service call failed; the error of the call
        // itself then takes precedence.
        if (!adp_targetctl(ctlMode(0), &st) && !rc) return kDrvNoCpuAnswer;
        if (rc) return rc;
        stat_addbrkfact(kStepEnd);
        // The service ran on the target and not in the simulator, so the PC is read again.
        if (const int32_t r2 = reg_readcode(kPc, pc)) return r2;
    }
    // Reached for an address in the area other than the entry, and also when the service call
    // returned into the area.
    if (inServiceArea(*pc)) {
        *stopped = true;
        return kDrvFlashMacroStep;
    }
    return 0;
}

int32_t step_run(uint8_t kind, uint16_t count, uint32_t addr, uint32_t low, uint32_t high) {
    // The cached query can still carry out the stop work of an earlier run, so the registers read
    // below belong to a completed stop.
    const uint32_t exe = stat_exestat(1);
    if (exe & 1) return kDrvRunning;
    if (exe & 4) return kDrvNoPower;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    // Leaves kinds 0 to 7, 12 and 13.
    if ((kind >= 8 && kind <= 11) || kind >= 14) return kDrvBadCondition;
    const uint8_t k = kind & ~1u;
    if ((k == 2 || k == 6 || k == 12) && high < low) return kDrvBadCondition;
    // A count of 0 steps once; without this the bounded loops would do nothing or end at once.
    if (count == 0) count = 1;
    uint32_t pc = 0;
    if (kind & 1) {
        pc = addr & 0xFFFFF;
        if (const int32_t rc = reg_writecode(kPc, pc)) return rc;
    } else if (const int32_t rc = reg_readcode(kPc, &pc)) {
        return rc;
    }
    if (const int32_t rc = evt_prepare()) return rc;
    if ((stat_cpustat(1) & 0x10) && !(ocdr_status_model().pinFlags & 0x4000)) {
        // A held reset: the step becomes a reset; a failed one withdraws
        // the notification and gives its error.
        notify_stepping(1);
        if (const int32_t rc = reset_run(0)) {
            notify_stepping(0);
            return rc;
        }
        stat_addbrkfact(kStepEnd);
        return finish(0);
    }
    if (inServiceArea(pc)) return kDrvFlashMacroStep;
    unit_runstarted(true);
    // Cleared before the loop, because step_one may add the step-end factor while it runs.
    stat_clearbrkfact();
    bool addEnd = true;
    const int32_t rc = loop(kind, count, low, high, &pc, &addEnd);
    if (!rc && addEnd) stat_addbrkfact(kStepEnd);
    // A failed loop gets no step-end factor here but still goes through finish, which withdraws
    // the notification.
    return finish(rc);
}

} // namespace ocdr

namespace ocdr_ex {

namespace {

int32_t opStep(const FrameCall& c) {
    // The order of the arguments must match the list ex_step packs into the FrameCall.
    return ocdr::step_run(uint8_t(c.a[0]), uint16_t(c.a[1]), uint32_t(c.a[2]), uint32_t(c.a[3]),
                          uint32_t(c.a[4]));
}

} // namespace

int32_t ex_step(uint8_t kind, uint16_t count, uint32_t addr, uint32_t low, uint32_t high) {
    ocdr_ready();
    return frame_run(FrameCall{25, 5, {kind, count, addr, low, high}, 0}, opStep);
}

} // namespace ocdr_ex
