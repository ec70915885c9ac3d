// Target-control units of ex_socunitinfo2 (clock emulation 0x111, connection
// flags 0x124, power-off reset emulation 0x130), the monitor clock and the
// power-off-reset state.
#include "session.h"

#include "devfile.h"
#include "monimage.h"
#include "ocd.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <exdrv.h>

namespace {

// Switches the clock emulation and the power-off-reset emulation, and serves the unit requests for
// them. tgt_unit answers EX_REF from stored flags and sends other functions to clockSwitch or
// porSwitch, or stores the permission bits. clockSwitch goes on to tgt_monclock_on or
// tgt_monclock_off only with power and open security. In both, UsbClockGuard clears its bits
// before the first PCC write and puts them back after the last one.
constexpr uint16_t kPcc = 0xFFFB;

bool secondFamily() {
    return (ocd_session_facts().conn_code & 0x10) != 0;
}

// One PCC write, then the monitor identified again (its answer not looked at).
bool writePcc(uint8_t v) {
    if (!ocd_mon_write_sum(kPcc, 1, &v)) return false;
    uint8_t a = 0, b = 0;
    // A wrong header here still sets the protocol-error flag, except under connection code 32, and
    // the next monitor command then fails.
    ocd_mon_ident(&a, &b);
    return true;
}

bool readSfr(uint16_t addr, uint8_t* v) {
    return ocd_mon_read_sum(addr, 1, v) != 0;
}

// Bit 0 of 0xFFA0, and of 0xFFA1 when its bits 0 and 2 are set, cleared
// for the clock switch; restore() gives back what was changed.
struct UsbClockGuard {
    uint8_t a0 = 0, a1 = 0;
    bool changedA0 = false, changedA1 = false;
    bool clear(uint8_t p) {
        // Monitors below 200, or a P with bit 4 clear, need no change; both flags stay false and
        // restore() writes nothing.
        if (ocd_mon_version() < 200 || !(p & 0x10)) return true;
        if (!readSfr(0xFFA0, &a0)) return false;
        if (a0 & 1) {
            const uint8_t v = uint8_t(a0 & ~1);
            if (!ocd_mon_write_sum(0xFFA0, 1, &v)) return false;
            changedA0 = true;
        }
        if (!readSfr(0xFFA1, &a1)) return false;
        // Both bits must be set: 0x05 is written as 0x04, while 0x01 stays as it is.
        if ((a1 & 5) == 5) {
            const uint8_t v = uint8_t(a1 & ~1);
            if (!ocd_mon_write_sum(0xFFA1, 1, &v)) return false;
            changedA1 = true;
        }
        return true;
    }
    // Undoes clear() in reverse order, 0xFFA1 before 0xFFA0. It runs only when called; there is no
    // destructor.
    bool restore() {
        if (changedA1 && !ocd_mon_write_sum(0xFFA1, 1, &a1)) return false;
        if (changedA0 && !ocd_mon_write_sum(0xFFA0, 1, &a0)) return false;
        return true;
    }
};

bool hasPower() {
    return !run_no_power();
}

// Option state of block 0 (second family: the byte at 0x0084).
int32_t rewriteIfOption(uint8_t when, int state) {
    if (!secondFamily()) return 0;
    uint8_t opt = 0;
    if (!ocd_mon_read(0x0084, 1, &opt)) {
        ocd_set_protocol_error(true);
        return 0;
    }
    // With `when` 1 and state 2, an option byte of 1 gets block 0 rewritten with state 2; another
    // byte leaves the flash alone.
    if (opt == when) return mon_rewrite_block0(state, ocd_session_facts().security_ok);
    return 0;
}

int32_t porSwitch(uint32_t value) {
    StatFacts& f = stat_facts();
    const bool on = (value & 1) != 0;
    if (on != f.por_emulation) {
        if (!on) {
            if (!hasPower()) return kDrvNoPower;
            // Returns before the flag is stored, so the emulation still counts as on.
            if (!sess_security_open()) return 0;
            // The first family has no option byte to read here; connection code 34 counts as 1,
            // other codes as 2.
            uint8_t opt = ocd_session_facts().conn_code == 34 ? 1 : 2;
            if (secondFamily() && !ocd_mon_read(0x0084, 1, &opt)) return kDrvNoCpuAnswer;
            if (opt == 1)
                if (const int32_t r = mon_rewrite_block0(2, ocd_session_facts().security_ok))
                    return r;
            f.por_state = 0;
        }
        f.por_emulation = on;
    }
    // Runs for an unchanged value too, and its result is the result of the switch.
    return tgt_voltlevel();
}

int32_t clockSwitch(uint32_t value) {
    StatFacts& f = stat_facts();
    // Stored before the power check, so the wish is kept even when the target can't be switched
    // now.
    f.clock_emulation = value == 1;
    if (!hasPower() || !sess_security_open()) return 0;
    return f.clock_emulation ? tgt_monclock_on(f.saved_pcc) : tgt_monclock_off();
}

} // namespace

int32_t tgt_monclock_on(uint8_t p) {
    const DevfState& d = devf_state();
    uint8_t m = 0;
    if (d.amph >= 0 && !readSfr(uint16_t(d.amph), &m)) return kDrvNoCpuAnswer;
    uint8_t divider = 0, good = 0;
    tgt_clockplan(p, m, 0, &divider, &good);
    if (!good) {
        // Without a good plan, version 120 gets P itself and control bit 5 at 0; the others take
        // the divider of the second plan.
        if (ocd_mon_version() == 120) {
            if (!writePcc(p) || !ocd_set_ctl_bit(5, 0)) return kDrvNoCpuAnswer;
            return 0;
        }
        tgt_clockplan(p, m, 1, &divider, &good);
        if (divider != p && !writePcc(uint8_t(divider | (p & 0xC0)))) return kDrvNoCpuAnswer;
        return ocd_set_ctl_bit(5, 1) ? 0 : kDrvNoCpuAnswer;
    }
    tgt_clockplan(p, m, 1, &divider, &good);
    UsbClockGuard usb;
    if (!usb.clear(p)) return kDrvNoCpuAnswer;
    // P = 0x50 gives 0x52 here and 0x42 after the next step; a divider of 0 then ends at 0x40,
    // with the top two bits of P kept.
    uint8_t pcc = uint8_t((p & 0xF2) | 2);
    if (!writePcc(pcc)) return kDrvNoCpuAnswer;
    pcc = uint8_t(pcc & ~0x30);
    if (!writePcc(pcc) || !ocd_set_ctl_bit(5, 1)) return kDrvNoCpuAnswer;
    if (divider != 2 && !writePcc(uint8_t(divider | (pcc & 0xC0)))) return kDrvNoCpuAnswer;
    return usb.restore() ? 0 : kDrvNoCpuAnswer;
}

int32_t tgt_monclock_off() {
    const uint8_t p = stat_facts().saved_pcc;
    UsbClockGuard usb;
    if (!usb.clear(p)) return kDrvNoCpuAnswer;
    uint8_t pcc = 0;
    if (!readSfr(kPcc, &pcc)) return kDrvNoCpuAnswer;
    if (ocd_mon_version() >= 120) {
        // Keeps the top two bits and sets bit 1: 0x41 becomes 0x42. The control bit changes only
        // after this value is written.
        pcc = uint8_t((pcc & 0xC2) | 2);
        if (!writePcc(pcc) || !ocd_set_ctl_bit(5, 0)) return kDrvNoCpuAnswer;
    }
    if (pcc != p && !writePcc(p)) return kDrvNoCpuAnswer;
    return usb.restore() ? 0 : kDrvNoCpuAnswer;
}

int32_t tgt_porstate(uint8_t a) {
    if (stat_adapter() & 1) {
        const int32_t e = tgt_stop();
        // 0x0301 from the stop is accepted like success.
        if (e != 0 && e != 0x0301) return e;
    }
    if (a == 1 && secondFamily()) {
        uint8_t opt = 0;
        if (!ocd_mon_read(0x0084, 1, &opt)) ocd_set_protocol_error(true);
        if (opt == 2 || opt == 3 || mon_changed())
            if (const int32_t r = mon_rewrite_block0(1, ocd_session_facts().security_ok)) return r;
    } else if (a == 0) {
        if (const int32_t r = rewriteIfOption(1, 2)) return r;
    }
    // Stored last, so a failed rewrite leaves the old state.
    stat_facts().por_state = a;
    return 0;
}

int32_t tgt_unit(uint16_t unit, uint16_t function, uint16_t* count, uint32_t* words) {
    StatFacts& f = stat_facts();
    if (function == EX_REF) {
        if (unit == UNIT_CLOCK_EMULATION) {
            *count = 2;
            words[0] = f.clock_emulation ? 1 : 0;
            words[1] = 0xFFFFFFFF;
        } else if (unit == UNIT_CONN_FLAGS) {
            *count = 1;
            // Both permissions set give 3; the set path below takes the same two bits.
            words[0] =
                (tgt_control().option_permission ? 1u : 0u) | (tgt_flags().raw_access ? 2u : 0u);
        } else {
            *count = 1;
            words[0] = f.por_emulation ? 1 : 0;
        }
        return 0;
    }
    if (unit == UNIT_CLOCK_EMULATION) {
        // The second word isn't looked at, though the count must be 2.
        if (*count != 2 || words[0] > 1) return kDrvBadCondition;
        return clockSwitch(words[0]);
    }
    if (*count != 1) return kDrvBadCondition;
    if (unit == UNIT_CONN_FLAGS) {
        tgt_control().option_permission = (words[0] & 1) != 0;
        tgt_flags().raw_access = (words[0] & 2) != 0;
        mon_set_permissions(tgt_control().option_permission, tgt_flags().raw_access);
        return 0;
    }
    return porSwitch(words[0]);
}
