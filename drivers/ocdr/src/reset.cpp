// ex_reset of the second core: the reset through the monitor, with the
// program stopped, running (kind 0: it stays stopped; kind 1: it runs on)
// or held in reset (kind 2).
#include "ocdr_run.h"

#include "ocdr.h"
#include "ocdr_exports.h"
#include "ocdr_session.h"

#include <drvframe.h>

namespace {

constexpr uint32_t kForced = 0x800000;

uint16_t g_lastKind = 0;

// The session call saves the user RAM the monitor overwrites when the CPU state allows, reconnects
// and writes it back; the status byte is dropped.
int32_t viaMonitor() {
    uint8_t status = 0;
    return ocdr::sess_resetmon(&status);
}

} // namespace

namespace ocdr {

uint16_t reset_lastkind() {
    return g_lastKind;
}

int32_t reset_run(uint16_t kind) {
    const uint32_t exe = stat_exestat(0);
    if (exe & 4) return kDrvNoPower;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (kind > 2) return kDrvBadCondition;
    const bool nonstop = ocdr::unit_nonstop();
    uint8_t st = 0;
    if (kind == 2) {
        if (!adp_targetctl(nonstop ? 17 : 1, &st)) return kDrvNoCpuAnswer;
        stat_setresethold(0x8000);
    }
    int32_t rc = 0;
    if (!(exe & 1)) {
        rc = viaMonitor();
        stat_setresethold(0);
        if (!rc) {
            stat_clearbrkfact();
            map_refresh();
            // Debug bits 1 and 2 take the inverse of environment bits 0 and 1: flags of 1 clear
            // bit 1 and set bit 2.
            if (!dbg_setbit(1, !(env_flags() & 1)) || !dbg_setbit(2, !(env_flags() & 2)))
                rc = kDrvNoCpuAnswer;
        }
    } else if (kind != 1) {
        rc = viaMonitor();
        stat_setresethold(0);
        if (!rc) {
            // A program that was running now stays stopped, so the stop is recorded as a forced
            // break, as stop_force does.
            stat_addbrkfact(kForced);
            map_refresh();
        }
    } else if (nonstop && mon_chip().breakMode) {
        if (!adp_targetctl(19, &st)) rc = kDrvNoCpuAnswer;
        stat_setresethold(0);
    } else {
        // An error in the stop or the reset skips the resume; otherwise the run starts from the
        // reset vector that the attach put into the saved context.
        rc = stop_momentary();
        if (!rc) rc = viaMonitor();
        stat_setresethold(0);
        if (!rc) rc = resume_momentary();
    }
    // Also reached when the reset failed; only the early returns keep the previous kind.
    g_lastKind = kind;
    return rc;
}

} // namespace ocdr

namespace ocdr_ex {

namespace {

int32_t opReset(const FrameCall& c) {
    return ocdr::reset_run(uint16_t(c.a[0]));
}

} // namespace

int32_t ex_reset(uint16_t kind) {
    ocdr_ready();
    return frame_run(FrameCall{3, 1, {kind}, 0}, opReset);
}

} // namespace ocdr_ex
