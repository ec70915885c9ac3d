// Target control of the first core's driver: ex_reset, pin control,
// ex_setenv, the clock plan and the adapter's voltage level.
#include "session.h"

#include "devfile.h"
#include "monimage.h"
#include "notify.h"
#include "ocd.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <exdrv.h>

#include <cstring>

namespace {

TgtControl g_ctl;

constexpr uint32_t kRun = 1;

bool running() {
    return (stat_word() & kRun) != 0;
}

// Sets or clears bit 1 of 0xF8D7: set while the environment switch is 0.
int32_t envBit() {
    uint8_t v = 0;
    if (!ocd_mon_read(0xF8D7, 1, &v)) return kDrvNoCpuAnswer;
    // The bit is the inverse of the switch, and the others are kept: 0x05 becomes 0x07 for switch
    // 0 and stays 0x05 for switch 1.
    v = g_ctl.env_switch ? uint8_t(v & ~2) : uint8_t(v | 2);
    if (!ocd_mon_write(0xF8D7, 1, &v)) return kDrvNoCpuAnswer;
    mon_keep_flags(g_ctl.env_switch != 0, (g_ctl.pin_mask & 0x8000) != 0);
    return 0;
}

// The reset proper: only what was read goes back.
int32_t resetProper(int r) {
    const uint8_t ims = 0xCF;
    // A failed access here or in the save and restore steps only flags a protocol error; the reset
    // itself still goes ahead.
    if (!ocd_mon_write(0xFFF0, 1, &ims)) ocd_set_protocol_error(true);
    struct Saved {
        uint16_t addr;
        uint8_t n;
        uint8_t bytes[7];
        bool read;
    } saved[3] = {{0xFBF5, 7, {}, false}, {0xFEC7, 2, {}, false}, {0xFEDD, 2, {}, false}};
    for (Saved& s : saved)
        if (!(s.read = ocd_mon_read(s.addr, s.n, s.bytes) != 0)) ocd_set_protocol_error(true);
    // The monitor's four context bytes come back; the frame (PC, PSW) and
    // the monitor stack stay as the re-attach set them after the reset.
    uint8_t gctx[4];
    // The copy is taken before sess_resync because the re-attach overwrites the live context.
    std::memcpy(gctx, ocd_mon_context_bytes(), 4);
    uint8_t result = 0;
    if (const int32_t e = sess_resync(r, 0, nullptr, &result)) return e;
    for (const Saved& s : saved)
        if (s.read && !ocd_mon_write(s.addr, s.n, s.bytes)) ocd_set_protocol_error(true);
    std::memcpy(ocd_mon_context_bytes(), gctx, 4);
    return 0;
}

// Power-off reset emulation ends for a reset: the second family's block 0
// goes back to option state 2 when its option byte (read when READ) is 1.
int32_t porEnd(bool read) {
    if (ocd_session_facts().conn_code & 0x10) {
        // Starting at 1 makes the rewrite happen when the option byte is not read. A failed read
        // sets 0, so block 0 is then left alone, while por_state is still cleared below.
        uint8_t b = 1;
        if (read && !ocd_mon_read(0x84, 1, &b)) {
            ocd_set_protocol_error(true);
            b = 0;
        }
        if (b == 1)
            if (const int32_t r = mon_rewrite_block0(2, ocd_session_facts().security_ok)) return r;
    }
    stat_facts().por_state = 0;
    return 0;
}

} // namespace

TgtControl& tgt_control() {
    return g_ctl;
}

void tgt_control_session() {
    // The kind of the last reset outlives the session, because the next tgt_reset_op() decides by
    // it whether to end the reset emulation. Everything else returns to its defaults.
    const uint16_t last = g_ctl.last_reset;
    g_ctl = TgtControl{};
    g_ctl.last_reset = last;
    uint32_t autoinc = 0;
    if (cfg_getnum("ZJQ0_AUTOINCMODE", "AutoincMode", &autoinc) && autoinc <= 1)
        g_ctl.autoinc = uint8_t(autoinc);
    StatFacts& f = stat_facts();
    f.pin_mask = g_ctl.pin_mask;
    f.clock_emulation = true;
    f.por_emulation = false;
    tgt_flags().raw_access = false;
    mon_set_permissions(false, false);
}

uint32_t tgt_supply() {
    if (tgt_override_word() & 1) return 10;
    uint8_t level = 0;
    // A level of 0 would be the divisor below, so it answers 0, which the clock plan treats as too
    // low. A reading of 100 at level 86 gives 43 * 100 / 86 = 50.
    if (!ocd_adp_getlevel(&level) || level == 0) return 0;
    return 43u * ocd_status_fifth() / level;
}

uint32_t tgt_clockplan_for(uint32_t v, uint32_t clk, uint32_t ver, uint8_t p, uint8_t m, int f,
                           uint8_t* divider, uint8_t* good) {
    *good = 1;
    *divider = p;
    // Both limits belong to the middle step: 5000000 and 10000000 give 1, 10000001 gives 2.
    const uint8_t byClock = clk < 5000000 ? 0 : clk <= 10000000 ? 1 : 2;
    // Two rule sets by monitor version, each with bands below 26, 26 to 40 and above 40. Version
    // 150 at 33 with 8000000 takes byClock and gets 1; version 200 with the same values gets 0, as
    // its limit is 10000000.
    if (ver < 200) {
        if (v < 26) {
            *good = 0;
            // For versions 120 to 199 in this band the divider stays at the caller's p; this is
            // the only path that keeps it.
            if (ver < 120) *divider = 4;
        } else if (v <= 40) {
            *divider = byClock;
        } else {
            *divider = 0;
        }
    } else {
        if (v < 26) {
            *good = 0;
            *divider = byClock;
        } else if (v <= 40) {
            *divider = clk >= 10000000 ? 1 : 0;
        } else {
            *divider = (m == 0 && f == 0 && clk >= 10000000) ? 1 : 0;
        }
    }
    return v;
}

uint32_t tgt_clockplan(uint8_t p, uint8_t m, int f, uint8_t* divider, uint8_t* good) {
    return tgt_clockplan_for(tgt_supply(), ocd_measured_clock(), ocd_mon_version(), p, m, f,
                             divider, good);
}

int32_t tgt_voltlevel() {
    const uint32_t dv = devf_state().voltage;
    // 0xFFFFFFFF marks a voltage the device file does not give; it counts as 0, so the lower limit
    // below decides. Otherwise a tenth is added before the margin: 3000 becomes 3300, then 3400 or
    // 3500.
    uint32_t u = (dv == 0xFFFFFFFF ? 0 : dv) * 110 / 100;
    if (exstate_kind() & 0x40) {
        u += 100;
        if (u < 1100) u = 1100;
    } else {
        u += 200;
        if (u < 2000) u = 2000;
    }
    uint8_t level = 0;
    if (!ocd_adp_getlevel(&level)) return kDrvNoCpuAnswer;
    // Scales to the adapter's level: 3500 at level 200 gives 3500 * 200 / 4300 = 162, rounded
    // down.
    if (!ocd_adp_setlevel(uint8_t(u * level / 4300))) return kDrvNoCpuAnswer;
    ocd_delay_us(10000);
    return 0;
}

int32_t tgt_reset_op(uint16_t kind) {
    if (run_no_power()) return kDrvNoPower;
    if (!sess_security_open()) return 0;
    if (kind > 2) return kDrvBadCondition;
    // Taken before anything stops the program, since it selects the branch: a stopped target is
    // reset in place, a running one is restarted for kind 1 and left stopped for kind 0.
    const bool ran = (stat_adapter() & kRun) != 0;
    StatFacts& f = stat_facts();
    if (kind == 2) {
        if (stat_adapter() & kRun) {
            const int32_t e = tgt_stop();
            // 0x0301 is accepted like success here and at the other stop and break-in calls below.
            if (e != 0 && e != 0x0301) return kDrvNoCpuAnswer;
        }
        if (f.por_emulation && f.por_state == 1)
            if (const int32_t e = porEnd(true)) return e;
        uint8_t res = 0;
        if (!ocd_adp_reset(1, &res)) return kDrvNoCpuAnswer;
    } else if (!ran) {
        if (f.por_emulation && g_ctl.last_reset != 2)
            if (const int32_t e = porEnd(true)) return e;
        // f refers to the live facts, so after porEnd() this passes 0 and not the state from
        // before the call.
        if (const int32_t e = resetProper(f.por_state)) return e;
        stat_newstop();
        mem_layout_defaults();
        envBit();
    } else if (kind == 1) {
        if (f.por_emulation && f.por_state == 1 && g_ctl.last_reset != 2) {
            uint8_t res = 0; // the monitor resets the chip; the program goes on
            if (!ocd_adp_reset(0x13, &res)) return kDrvNoCpuAnswer;
        } else {
            // The monitor must have control before resetProper() can save registers, and the
            // restart comes last so that the program runs with them restored.
            if (const int32_t e = tgt_breakin(); e != 0 && e != 0x0301) return e;
            if (const int32_t e = resetProper(0)) return e;
            if (const int32_t e = run_restart_after_reset()) return e;
        }
    } else {
        const int32_t e = tgt_stop();
        if (e != 0 && e != 0x0301) return kDrvNoCpuAnswer;
        // The option byte is not read on this path, so a second-family chip gets its block 0
        // rewritten in any case.
        if (f.por_emulation && g_ctl.last_reset != 2)
            if (const int32_t r = porEnd(false)) return r;
        if (const int32_t r = resetProper(f.por_state)) return r;
        mem_layout_defaults();
    }
    // Recorded only after success; each failure above returns first and leaves the previous kind
    // in force.
    g_ctl.last_reset = kind;
    notify_invalidate();
    return 0;
}

int32_t tgt_op_reset(const FrameCall& c) {
    return tgt_reset_op(uint16_t(c.a[0]));
}

int32_t tgt_op_pincont(const FrameCall& c) {
    const uint16_t function = uint16_t(c.a[0]);
    auto* mask = reinterpret_cast<uint32_t*>(c.a[1]);
    auto* sel = reinterpret_cast<uint32_t*>(c.a[2]);
    if (running()) return kDrvRunning;
    // A query needs neither power nor an open session, and either pointer may be null.
    if (function == EX_REF) {
        if (mask) *mask = g_ctl.pin_mask;
        if (sel) *sel = 0;
        return 0;
    }
    if (function != EX_SET || !mask) return kDrvBadCondition;
    if (run_no_power()) return kDrvNoPower;
    if (!sess_security_open()) return 0;
    // Only the top two of the 16 bits are kept: 0xFFFF is stored as 0xC000.
    const uint16_t m = uint16_t(*mask & 0xC000);
    uint8_t code = (m & 0x4000) ? 2 : 0;
    // Gives 0x12 with pin bit 0x4000 set, the same value as the 18 that stepping passes to the
    // adapter.
    if (stat_facts().por_emulation && stat_facts().por_state == 1) code |= 0x10;
    uint8_t res = 0;
    if (!ocd_adp_reset(code, &res) || res != 0) return kDrvNoCpuAnswer;
    // Stored only after the adapter has accepted the code, so the control block, the status facts
    // and the monitor's flags keep the same mask.
    g_ctl.pin_mask = m;
    stat_facts().pin_mask = m;
    mon_keep_flags(g_ctl.env_switch != 0, (m & 0x8000) != 0);
    return 0;
}

int32_t tgt_op_setenv(const FrameCall& c) {
    const uint16_t function = uint16_t(c.a[0]);
    auto* env = reinterpret_cast<ExEnv*>(c.a[1]);
    if (function != EX_SET && function != EX_REF) return kDrvBadCondition;
    if (!env) return kDrvBadCondition;
    if (running()) return kDrvRunning;
    if (run_no_power()) return kDrvNoPower;
    if (function == EX_SET && env->pev_sw > 1) return kDrvBadCondition;
    if (!sess_security_open()) return 0;
    if (function == EX_REF) {
        std::memset(env, 0, sizeof *env);
        env->pev_sw = g_ctl.env_switch;
        return 0;
    }
    // Must be stored before envBit(), which works the register bit out from this field and not
    // from an argument.
    g_ctl.env_switch = env->pev_sw;
    return envBit();
}
