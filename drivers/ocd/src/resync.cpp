// The monitor re-attach after a reset of the target CPU.
#include "session.h"

#include "devfile.h"
#include "flash.h"
#include "monimage.h"
#include "monstate.h"
#include "notify.h"
#include "ocd.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

namespace {

// Brings the debug monitor back into contact after the target CPU was reset, and restarts the user
// program from such a reset. sess_resync starts with an adapter reset whose reply picks the path:
// identify and attach, check and rewrite flash block 0, or rebuild the monitor in every block.
// attach and sess_rerun both connect first and then set up a break context like that after a CPU
// reset. Facts gathered on the way, such as the version, clock and connection code, go into shared
// session and status state. A clear bit 0x10 in the connection code selects the first family's
// steps.
bool firstFamily() {
    return !(ocd_session_facts().conn_code & 0x10);
}

// Any value but 1 makes attach and sess_rerun run the routine at 0x5C16 before connecting, where
// their mode allows it.
uint8_t optionValue() {
    if (firstFamily()) return 1; // the driver's option byte B
    return stat_facts().por_state == 1 ? 1 : mon_state().userB;
}

void identify() {
    uint8_t a = 0, b = 0;
    // The digits combine to a number such as 120 for 1 and 2. Without an answer the earlier
    // version stays.
    if (ocd_mon_ident(&a, &b)) ocd_set_mon_version(uint32_t(a) * 100 + uint32_t(b) * 10);
}

// The version stored, the flash service and the monitor template following it.
void versionKnown(uint8_t a, uint8_t b) {
    ocd_set_mon_version(uint32_t(a) * 100 + uint32_t(b) * 10);
    mon_flash_connected(ocd_mon_version());
}

// The first family's option bytes from the byte at 0x83.
bool driverOptions() {
    uint8_t v = 0;
    if (!ocd_mon_read_sum(0x83, 1, &v)) return false;
    // Only bit 1 is taken from the target, so the result is 0xED or 0xEF.
    mon_state().driverA = uint8_t((v & 2) | 0xED);
    mon_state().driverB = 1;
    return true;
}

// The code is held in two places, and both are updated so that they agree.
void setConnCode(uint8_t code) {
    OcdSessionFacts f = ocd_session_facts();
    f.conn_code = code;
    ocd_set_session_facts(&f);
    stat_facts().conn_code = code;
}

// The chip rebuilt for power-off reset emulation: its clock planned and a
// fresh monitor in every flash block.
int32_t rebuild() {
    // Set first, so that optionValue gives 1 from here on.
    stat_facts().por_state = 1;
    uint16_t sp = 0;
    if (!ocd_mon_sp(&sp) || !ocd_mon_move_stack(0xFED0)) return kDrvNoCpuAnswer;
    uint8_t a = 0, b = 0;
    ocd_mon_ident(&a, &b);
    versionKnown(a, b);
    const int32_t amphAt = devf_state().amph;
    uint8_t amph = 0;
    if (amphAt >= 0 && !ocd_mon_read_sum(uint16_t(amphAt), 1, &amph)) return kDrvNoCpuAnswer;
    const uint32_t ver = ocd_mon_version();
    uint8_t p = 0, good = 0;
    const uint32_t u =
        tgt_clockplan(devf_state().pcc_after_reset, amph, ver > 100 ? 1 : 0, &p, &good);
    // A plan that is not good is still accepted from version 200 on, provided the returned figure
    // is at least 24.
    if (!good && (ver < 200 || u < 24)) return kDrvLowVoltage;
    uint8_t pcc = 0;
    if (!ocd_mon_read_sum(0xFFFB, 1, &pcc)) return kDrvNoCpuAnswer;
    // The top two bits keep their current setting and the rest come from the plan: 0xC1 with a
    // planned 0x02 becomes 0xC2.
    pcc = uint8_t(p | (pcc & 0xC0));
    if (!ocd_mon_write_sum(0xFFFB, 1, &pcc)) return kDrvNoCpuAnswer;
    if (const int32_t r = prim_sfr_write8(0xFFFB, pcc)) return r;
    identify();
    if (ocd_mon_version() > 100) {
        ocd_set_ctl_bit_form(5, 1, 0);
        identify();
    }
    if (firstFamily() && !driverOptions()) return kDrvNoCpuAnswer;
    // The argument is the last block's index; an empty block list gives 0 instead of wrapping
    // around.
    const size_t blocks = devf_state().blocks.size();
    return mon_write_fresh(blocks ? uint32_t(blocks - 1) : 0, false);
}

// Block 0 blank: the stack at 0xFED0 and a fresh monitor. Otherwise the
// monitor brought up to date, with ID as its security ID record.
int32_t writeMonitor(const uint8_t* id) {
    if (const int32_t r = flash_open()) return r;
    if (const int32_t r = flash_prepare(false)) {
        flash_close();
        return r;
    }
    // The end and close calls both run before either result is looked at, so a failing end does
    // not leave the flash service open.
    const int32_t blank = flash_blank0();
    const int32_t end = flash_end(false);
    const int32_t closed = flash_close();
    if (end) return end;
    if (closed) return closed;
    if (blank == 0) {
        if (!ocd_mon_setreg(0, 0xFE, 0xD0)) return kDrvNoCpuAnswer;
        return mon_write_fresh(0, false);
    }
    // A result of 1 spares the rewrite of block 0.
    if (mon_check_block0() == 1) return 0;
    if (id) mon_put_security_id(id);
    return mon_rewrite_block0(2, false);
}

// Checking form after the identification: the first family's patch sites
// may call for the rebuild (*again); the monitor is written into block 0.
int32_t checkBlock0(const uint8_t* id, uint8_t* result, bool* again) {
    if (!firstFamily()) return writeMonitor(id);
    // Read before writeMonitor, which may rewrite block 0, where this byte lies. It decides
    // afterwards whether the routine at 0x5C16 runs.
    uint8_t keep = 1; // the byte at 0x84
    if (!driverOptions() || !ocd_mon_read_sum(0x84, 1, &keep)) return kDrvNoCpuAnswer;
    uint8_t v[3] = {};
    if (!ocd_mon_read_sum(mon_entry(18), 1, v)) return kDrvNoCpuAnswer;
    bool patched = v[0] == 0xC7;
    if (!patched) {
        if (!ocd_mon_read_sum(mon_entry(19), 3, v)) return kDrvNoCpuAnswer;
        patched = v[0] == 0x9B && v[1] == 0xE9 && v[2] == 0x5F;
    }
    // Either patch pattern is enough. Returning 0 with *again set makes sess_resync skip attach
    // and go to the rebuild.
    if (patched) {
        *result = 1;
        *again = true;
        return 0;
    }
    if (const int32_t r = writeMonitor(id)) return r;
    const uint8_t fc = 0xFC;
    if (!ocd_mon_write_sum(0xF8D9, 1, &fc)) return kDrvNoCpuAnswer;
    if (keep != 1 && !ocd_mon_exec(0x5C16)) return kDrvNoCpuAnswer;
    // 35 is 0x23, where bit 0x10 is clear, so the target still counts as first family.
    setConnCode(35);
    return 0;
}

// Reply 1 to the checking reset: the monitor asked to stop; one that does
// not answer leaves result 3, one that does is rebuilt (*again).
int32_t replyOne(uint8_t request, uint8_t* result, bool* again) {
    if (mon_settings().patch) {
        for (int i = 0; i < 4; ++i)
            ocd_mon_abort();
        ocd_delay_us(10000);
    }
    ocd_mon_abort();
    if (!ocd_mon_getctx()) {
        ocd_adp_setwait(10);
        ocd_error_to_lockout();
        // The same reset is tried once more; a second reply of 1 means that the target is still
        // not answering.
        if (!ocd_adp_reset(request, result) || *result == 1) return kDrvNoCpuAnswer;
        *result = 3;
        return 0;
    }
    if (!ocd_mon_confirm()) {
        *result = 4;
        return kDrvNoCpuAnswer;
    }
    *again = true;
    return 0;
}

// The break context as after a CPU reset: PC from the reset vector, PSW 2,
// the monitor stack at 0xFED0.
bool contextAfterReset() {
    // The vector is stored low byte first, and the frame takes it in the same order.
    uint8_t vec[2] = {};
    ocd_mon_read(0, 2, vec);
    uint8_t* f = ocd_break_context().frame;
    f[2] = vec[0];
    f[3] = vec[1];
    f[4] = 0x02;
    uint16_t sp = 0;
    if (!ocd_mon_sp(&sp)) return false;
    // Control bit 6 is off only during the stack move and is set again even if the move fails.
    ocd_set_ctl_bit(6, 0);
    const bool moved = ocd_mon_move_stack(0xFED0);
    ocd_set_ctl_bit(6, 1);
    return moved;
}

int32_t attach(int mode, uint8_t release, uint8_t* result) {
    StatFacts& f = stat_facts();
    if (optionValue() != 1 && mode != 1 && !ocd_mon_exec(0x5C16)) return kDrvNoCpuAnswer;
    if (!ocd_mon_connect()) return kDrvNoCpuAnswer;
    mon_reread_block0();
    ocd_exbrk_park();
    if (!contextAfterReset()) return kDrvNoCpuAnswer;
    f.saved_pcc = devf_state().pcc_after_reset;
    if (!ocd_mon_write_sum(0xFFFB, 1, &f.saved_pcc)) return kDrvNoCpuAnswer;
    // Asked again after the clock register was written, so the stored version comes from the
    // monitor at its new speed.
    identify();
    if (f.clock_emulation && tgt_monclock_on(f.saved_pcc)) return kDrvNoCpuAnswer;
    if (firstFamily()) {
        f.ff2d = 0;
        const uint8_t v = f.attach ? 0x20 : 0;
        if (!ocd_mon_write(0xFF2D, 1, &v)) return kDrvNoCpuAnswer;
    }
    // These three bytes are what the register and RAM monitor code later uses to decide whether
    // the USB block is clocked and may be accessed.
    if (devf_usb_chip()) {
        ocd_mon_read(0xFFA1, 1, &f.usb_clock[0]);
        ocd_mon_read(0xFFA6, 1, &f.usb_clock[1]);
        ocd_mon_read(0xFFA7, 1, &f.usb_clock[2]);
    }
    if (ocd_mon_version() >= 120 && !f.clock_emulation) {
        ocd_set_ctl_bit(5, 0);
        identify();
    }
    if (!ocd_adp_reset(release, result) || *result != 0) return kDrvNoCpuAnswer;
    return 0;
}

} // namespace

// Kind 1 is the checking form, which may rewrite the monitor; other kinds only identify and
// attach. *result starts at 4, so a failed first reset does not leave the caller's old value.
int32_t sess_resync(int mode, int kind, const void* record, uint8_t* result) {
    uint8_t local = 4;
    if (!result) result = &local;
    *result = 4;
    const uint8_t request = kind == 1 ? 0x23 : mode == 1 ? 0x13 : 0x03;
    const uint8_t release = mode == 1 ? 0x10 : 0x00;
    const uint8_t final = mode == 1 ? 0x11 : 0x01;
    int32_t r = kDrvNoCpuAnswer;
    bool again = false; // the rebuild path
    ocd_adp_setwait(2);
    if (ocd_adp_reset(request, result)) {
        if (kind == 1 && (*result == 2 || *result == 3)) {
            r = 0;
        } else if (kind == 1 && *result == 1) {
            r = tgt_flags().raw_access ? 0 : replyOne(request, result, &again);
        } else {
            uint8_t a = 0, b = 0;
            if (!ocd_mon_ident(&a, &b)) {
                r = kDrvNoCpuAnswer;
            } else {
                versionKnown(a, b);
                // Raw access ends here, without attaching and without the closing reset below.
                if (tgt_flags().raw_access) return 0;
                r = kind == 1 ? checkBlock0(static_cast<const uint8_t*>(record), result, &again)
                              : 0;
                if (r == 0 && !again) r = attach(mode, release, result);
                // Success returns from inside this block. Failures, checking replies 1 to 3 and
                // rebuilds fall through to the closing reset.
                if (r == 0 && !again) {
                    stat_clearpc();
                    ocd_adp_setwait(10);
                    if (const int32_t t = notify_start()) {
                        // Without notifications the session is marked closed, and the closing
                        // reset still follows.
                        sess_set_open(false);
                        r = t;
                    } else {
                        ocd_adp_setstate(1, 0xFF);
                        return 0;
                    }
                }
            }
        }
        if (again) r = rebuild();
    }
    if (kind == 1) {
        // Block 0 may have been rewritten, so the local copy can no longer be relied on.
        mon_forget_copy();
        devf_reset_word_lists();
    }
    // The closing reset gets its own reply byte, so the result already reported to the caller is
    // kept.
    uint8_t ignored = 0;
    ocd_adp_reset(final, &ignored);
    return r;
}

int32_t sess_rerun(int mode) {
    StatFacts& f = stat_facts();
    if (optionValue() != 1 && mode == 0 && !ocd_mon_exec(0x5C16)) return kDrvNoCpuAnswer;
    if (!ocd_mon_connect()) return kDrvNoCpuAnswer;
    ocd_exbrk_park();
    if (!contextAfterReset()) return kDrvNoCpuAnswer;
    f.saved_pcc = devf_state().pcc_after_reset;
    if (firstFamily()) f.ff2d = 0;
    stat_newstop();
    swbrk_place();
    // Events are disarmed for every run kind and armed again below only for kinds 2, 3, 6 and 7.
    evtbl_disarm();
    const uint8_t kind = stat_last_run_kind();
    if (kind == 8 || kind == 9) {
        const uint16_t here = run_here();
        // The address goes out low byte first, with its bank in the byte just below it.
        const uint8_t addr[2] = {uint8_t(here), uint8_t(here >> 8)}, bank = run_here_bank();
        ocd_mon_write(0xF8D0, 2, addr);
        ocd_mon_write(0xF8CF, 1, &bank);
    }
    if (kind == 2 || kind == 3 || kind == 6 || kind == 7) evtbl_arm(1, 0);
    if (const int32_t r = mon_start_user()) return r;
    // The state changes to running only after the monitor has started the program, so a failed
    // start leaves it stopped.
    stat_orflags(~0u, 1);
    stat_set_run_state(STAT_GO);
    return 0;
}
