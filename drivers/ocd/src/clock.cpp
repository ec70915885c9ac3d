// The target clock setting, ex_clock and ex_sysclk.
#include "clock.h"
#include "ocd.h"
#include "session.h"
#include "status.h"

#include <exdrv.h>

namespace {

// Keeps the clock setting that the functions here read and change. The exports refuse a wrong kind
// or a run in progress before they look at it. A new frequency then goes through a fixed chain:
// adapter reset, stored setting, clock selection, measurement and session resync. The session
// flags compare the stored setting with what the adapter measures.
ClkSetting g_clock;

bool lowByte41() {
    return (exstate_kind() & 0xFF) == 0x41;
}

// The clock selection of a supplied frequency.
bool selectionOf(uint32_t khz, uint8_t* sel) {
    switch (khz) {
    case 4000:
        *sel = 1;
        return true;
    case 8000:
        *sel = 3;
        return true;
    case 16000:
        *sel = 4;
        return true;
    case 0:
        *sel = 5;
        return true;
    default:
        return false;
    }
}

} // namespace

const ClkSetting& clk_setting() {
    return g_clock;
}

void clk_set_setting(uint8_t mode, uint32_t khz) {
    g_clock = ClkSetting{mode, khz};
}

void clk_setting_from_board(uint32_t flags) {
    if (!(flags & (1u << 11)))
        clk_set_setting(3, 0);
    else
        clk_set_setting(0, (exstate_kind() & 0x40) ? 0 : 5000);
}

uint32_t clk_session_flags() {
    constexpr uint32_t kTarget = 1u << 10, kAdapter = 1u << 11;
    uint32_t hz = 0;
    const bool measured = ocd_adp_measureclk(&hz) && hz != 0;
    if (g_clock.mode == 3) return measured ? kTarget : kAdapter;
    if (g_clock.khz == 0) {
        // As no clock before a session.
        if (exstate_kind() & 0x40) return kAdapter;
        // Without a stored frequency the adapter's selection 1 is tried: only a reading between
        // 4.5 and 5.5 MHz counts, otherwise the selection goes back to 0.
        ocd_adp_selclk(1);
        if (ocd_adp_measureclk(&hz) && hz > 4500000 && hz < 5500000) return kAdapter;
        ocd_adp_selclk(0);
        return 0;
    }
    // Kilohertz against hertz, so 900 and 1100 mean 10 percent either way: 8000 accepts readings
    // between 7200000 and 8800000, both ends excluded. 64 bits keep the products from wrapping.
    const uint64_t f = g_clock.khz;
    if (measured && 900 * f < hz && hz < 1100 * f) return kAdapter;
    return measured ? kTarget : 0;
}

int32_t clk_op_clock(const FrameCall& c) {
    if (!lowByte41()) return kDrvNotSupported;
    if (stat_exestat(1) & 3) return kDrvRunning;
    auto* type = reinterpret_cast<uint16_t*>(c.a[1]);
    if (!type) return kDrvBadCondition;
    switch (uint16_t(c.a[0])) {
    case EX_REF:
        *type = g_clock.mode;
        return 0;
    case EX_SET:
        // The clock source cannot be changed here.
        return (*type == 0 || *type == 3) && *type == g_clock.mode ? 0 : kDrvBadCondition;
    default:
        return kDrvBadCondition;
    }
}

int32_t clk_op_sysclk(const FrameCall& c) {
    if (!lowByte41()) return kDrvNotSupported;
    const uint32_t status = stat_exestat(1);
    if (status & 3) return kDrvRunning;
    if (status & 4) return kDrvNoPower;
    const uint32_t khz = uint32_t(c.a[0]);
    const bool firstFamily = !(ocd_session_facts().conn_code & 0x10);
    uint8_t sel = 0;
    // Checked before the reset below, so a refused request leaves the adapter and g_clock as they
    // were.
    if (!selectionOf(khz, &sel) || (khz == 0 && !firstFamily) || g_clock.mode != 0)
        return kDrvBadCondition;
    if (khz == g_clock.khz) return 0;
    const StatFacts& f = stat_facts();
    uint8_t reply = 0;
    ocd_adp_reset(f.por_emulation ? 0x11 : 0x01, &reply);
    g_clock.khz = khz;
    // 8000 kHz gives selection 3, sent as 0x13 when bit 0x10 of conn_code is clear.
    ocd_adp_selclk(firstFamily ? uint8_t(sel | 0x10) : sel);
    uint32_t hz = 0;
    ocd_adp_measureclk(&hz);
    return sess_resync(f.por_state, 0, nullptr, &reply);
}
