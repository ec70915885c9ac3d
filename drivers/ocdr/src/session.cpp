// The connection to the chip: reset through the adapter, clock measurement
// with a growing reset hold, the monitor check and installation, the
// target-control attempts and the attach.
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_events.h"
#include "ocdr_flash.h"
#include "ocdr_prog.h"
#include "ocdr_run.h"
#include "ocdr_session.h"

#include <chrono>

using namespace ocdr;

namespace {

struct Session {
    uint32_t commodes = 0;
    uint16_t commode = 1;
    uint8_t optC3 = 0xFF;
    int optFlag = 0;
};
Session g;

// Every wait of the connection is a busy wait.
void waitMs(uint32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
}

bool hotAttach() {
    return ocdr_settings().hotAttachMode != 0;
}

// Hold the reset for T ms when T is set, then 1D; FFFF raises T through
// 100, 200, 500 and 1000 ms. 0 with the count, or 416.
int32_t measure(uint16_t* count) {
    static const uint32_t kSteps[4] = {100, 200, 500, 1000};
    for (;;) {
        uint32_t& t = ocdr_settings().manualResetTime;
        if (t) {
            if (!adp_targetctl(1, nullptr)) return kDrvNoCpuAnswer;
            waitMs(t);
        }
        uint16_t n = 0;
        if (adp_monversion(&n) && n != 0xFFFF) {
            *count = n;
            return 0;
        }
        if (t >= 1000) return kDrvNoCpuAnswer;
        uint32_t next = 1000;
        for (uint32_t s : kSteps)
            if (s > t) {
                next = s;
                break;
            }
        t = next;
    }
}

void useClock(uint16_t count) {
    mon_chip().measuredHz = sess_clockof(count);
    mon_fillchip();
    mon_patch(g.commode);
}

// The monitor erased and written through the programming mode.
int32_t install() {
    if (int32_t rc = flash_precheck()) return rc;
    const bool ok = prog_framed_erase() && prog_framed_writemonitor();
    kc_forget(0, mon_chip().flashSize);
    if (!ok) return kDrvNoCpuAnswer;
    if (chip_feature(1)) clk_ratioreset();
    return 0;
}

// Steps after the first measurement: 0 go on to the attempts, 1 install
// first, else an error code. The probes: FF FF FF FF finds a blank area,
// then the vector pairs of the two modes (the later acknowledge wins).
int32_t checkMonitor(uint16_t count) {
    if (hotAttach() || count == 0xFFFF) return 0;
    if (ocdr_settings().forcibleFlashErase) return 1;
    static const uint8_t kBlank[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t st = 0;
    if (!prog_framed_probe(kBlank, &st)) return kDrvNoCpuAnswer;
    if (st == 0x10 || st == 0x06) return 1;
    int marked = 0;
    for (int mode : {2, 1}) {
        uint8_t pair[4];
        mon_vectorpair(mode, pair);
        st = 0;
        if (!prog_framed_probe(pair, &st)) return kDrvNoCpuAnswer;
        if (st == 0x06) marked = mode;
    }
    return marked == g.commode ? 0 : 1;
}

// The communication clock from the adapter's clock counters; in mode 1 the
// ratio the installed monitor keeps at the code-flash end - 90 refines it.
void deriveClock() {
    uint16_t v = 0;
    uint8_t b = 0;
    if (!adp_clockinfo(&v, &b)) return;
    clk_derive(g.commode, v, b);
    if (g.commode != 1 || !clk_derived()) return;
    uint8_t r[2] = {};
    if (!mon_read(mon_chip().flashSize - 90, 2, r)) return;
    mon_setclockratio(uint32_t(r[0] | r[1] << 8) + 1);
    clk_derive(g.commode, v, b);
}

// The monitor answers its version.
bool attach() {
    uint8_t minor = 0, major = 0;
    return mon_version(&minor, &major) != 0;
}

// Kind 1 after attaching: the debug option byte at C3 (bit 2 clear: the
// option-byte flag 1) and the reset vector at CE/CF for the monitor.
int32_t readOptions() {
    uint8_t c3 = 0, ce[2] = {};
    if (!mon_read(0xC3, 1, &c3) || !mon_read(0xCE, 2, ce)) return kDrvNoCpuAnswer;
    g.optC3 = c3;
    const int flag = (c3 & 0x04) ? 0 : 1;
    if (flag != g.optFlag) {
        g.optFlag = flag;
        if (volt_setlimits()) return kDrvNoCpuAnswer;
    }
    mon_savevector(ce[0], ce[1], true, true);
    return 0;
}

// The context at reset and the monitor's register copies, the debug
// unit's bits and the clock the device file asks for.
int32_t postAttach(bool clock) {
    uint8_t v[2] = {}, sp[2] = {}, css = 0;
    if (!mon_read(0xCE, 2, v) || !mon_read(0xFFFF8, 2, sp)) return kDrvNoCpuAnswer;
    MonContext& c = ctx();
    c.pc[0] = v[0];
    c.pc[1] = v[1];
    c.pc[2] = 0;
    c.sp = uint32_t(sp[0] | sp[1] << 8);
    c.psw = 0x06;
    static const uint8_t kCs[2] = {0x00, 0x0F};
    const uint8_t pmc = 0x08;
    if (!mon_write(0xF07ED, 1, &pmc) || !mon_write(0xF07EA, 2, kCs)) return kDrvNoCpuAnswer;
    if (!mon_read(0xFFFA1, 1, &css)) return kDrvNoCpuAnswer;
    // Bit 0 (one instruction) too: a clearing run cut off by a bad reply
    // leaves it set.
    if (!dbg_setbit(0, false) || !dbg_setbit(6, ocdr_settings().hotAttachMode == 0))
        return kDrvNoCpuAnswer;
    if (ocdr_status_model().pinFlags & 0x4000) {
        const uint8_t m = chip_feature(1) && g.optFlag == 1 ? 0x12 : 0x02;
        if (!adp_targetctl(m, nullptr)) return kDrvNoCpuAnswer;
    }
    if (!dbg_setbit(1, !(env_flags() & 1)) || !dbg_setbit(2, !(env_flags() & 2)))
        return kDrvNoCpuAnswer;
    const uint8_t ckc = dev_ckcvalue();
    if (!mon_write(0xFFFA1, 1, &css)) return kDrvNoCpuAnswer;
    if (!clock) return 0;
    return ocdr_flash_clock().change(g.commode, ckc) ? 0 : kDrvNoCpuAnswer;
}

int32_t attempts(int optFlag, int kind, uint8_t k, bool haveCount, uint16_t count,
                 uint8_t* status) {
    uint32_t& t = ocdr_settings().manualResetTime;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!haveCount) {
            if (int32_t rc = measure(&count)) return rc;
            haveCount = true;
        }
        if (count != 0xFFFF) {
            useClock(count);
        } else if (g.commode == 1) {
            return kDrvNoCpuAnswer;
        } else {
            g.commodes &= ~1u;
        }
        if (t) {
            if (!adp_targetctl(uint8_t(k + 1), nullptr)) return kDrvNoCpuAnswer;
            waitMs(t);
        }
        if (attempt == 3) {
            if (!t) {
                if (!adp_targetctl(uint8_t(k + 1), nullptr)) return kDrvNoCpuAnswer;
                waitMs(10);
            }
            if (!adp_targetctl(uint8_t(k + 2), nullptr)) return kDrvNoCpuAnswer;
            waitMs(10);
        }
        if (!adp_targetctl(k, status)) return kDrvNoCpuAnswer;
        switch (*status) {
        case 1: {
            if (kind == 0) return kDrvNoCpuAnswer;
            if (int32_t rc = flash_precheck()) {
                if (count != 0xFFFF) return rc;
                if (attempt < 2) attempt = 2;
                continue;
            }
            if (int32_t rc = install()) return rc;
            continue;
        }
        case 2:
            return 0;
        case 3:
            if (flash_voltcheck() == kDrvNoCpuAnswer) return kDrvNoCpuAnswer;
            return prog_framed_enter() ? 0 : kDrvNoCpuAnswer;
        case 0:
            break;
        default:
            return kDrvNoCpuAnswer;
        }
        if (chip_feature(1)) deriveClock();
        stat_setrunstate(0);
        if (!attach()) {
            if (chip_feature(1) && g.commode == 1) {
                if (int32_t rc = install()) return rc;
                continue;
            }
            return kDrvNoCpuAnswer;
        }
        if (chip_feature(1)) {
            uint8_t c1 = 0;
            if (!mon_read(0xC1, 1, &c1)) return kDrvNoCpuAnswer;
            clk_setoption(c1);
        }
        uint8_t st = 0xFF;
        if (!adp_targetctl(optFlag == 1 ? 0x10 : 0, &st) || st != 0) return kDrvNoCpuAnswer;
        if (kind == 1 && readOptions()) return kDrvNoCpuAnswer;
        if (postAttach(true)) return kDrvNoCpuAnswer;
        if (!adp_setmodes(1, 0xFF)) return kDrvNoCpuAnswer;
        if (kind == 1 && !adp_linkopt(10)) return kDrvNoCpuAnswer;
        ocdr::stat_poll(); // a first poll, so the connection is no power-on
        ocdr_status_model().connected = true;
        return 0;
    }
    return kDrvNoCpuAnswer;
}

// The user's RAM that the monitor's start-up overwrites: F0800-F0FFF when
// the mirror reaches it, the window at FFB00 and the register banks.
struct SavedRam {
    uint8_t low[2048];
    uint8_t window[992];
    uint8_t banks[32];
    bool mirrored = false;
    bool saved = false;
};

bool mirrored() {
    uint32_t x = 0;
    return dev_mirror(0xF0800, &x) || dev_mirror(0xF0FFF, &x);
}

// Both directions under the clock preparation; a failing step clears the
// link-failure latch and goes on. The result is that of flash_leave.
int32_t moveRam(SavedRam& r, bool save) {
    const int32_t entered = flash_enter(0);
    if (entered != 0 && entered != kOcdrFlashDisabled) ocdr_clear_link_failed();
    const uint32_t windowLen = r.mirrored ? 800 : 992;
    auto step = [save](uint32_t addr, uint32_t n, uint8_t* buf) {
        if (!(save ? mon_read(addr, n, buf) : mon_write(addr, n, buf))) ocdr_clear_link_failed();
    };
    if (r.mirrored) step(0xF0800, 2048, r.low);
    step(0xFFB00, windowLen, r.window);
    step(0xFFEE0, 32, r.banks);
    return flash_leave();
}

} // namespace

void ocdr_reset_session() {
    g = Session{};
}

namespace ocdr {

void sess_setcommodes(uint32_t request) {
    if (request == 1 || request == 2) g.commodes = request;
    if (request == 3)
        g.commodes = ocdr_settings().hotAttachMode != 0 || exstate_kind() == 0x104 ? 2 : 3;
}

uint32_t sess_commodes() {
    return g.commodes;
}

int32_t sess_checkmode(uint16_t mode, uint16_t* use) {
    switch (g.commodes) {
    case 1:
        if (mode != 1) return kDrvBadCondition;
        *use = 1;
        return 0;
    case 2:
    case 3:
        if (mode != 1 && mode != 2) return kDrvBadCondition;
        *use = g.commodes == 2 ? 2 : mode;
        return 0;
    default:
        return kDrvBadCondition;
    }
}

void sess_setcommode(uint16_t mode) {
    g.commode = mode;
}

uint16_t sess_commode() {
    return g.commode;
}

uint32_t sess_clockof(uint16_t count) {
    if (count == 0) {
        const uint32_t khz = dev_clock();
        return (khz ? khz : 8000) * 1000;
    }
    return 937000 / count * 8000;
}

int sess_optflag() {
    return g.optFlag;
}

int32_t sess_postattach(bool clock) {
    return postAttach(clock);
}

int32_t sess_reattach() {
    stat_setrunstate(0);
    if (!attach() || postAttach(false)) return kDrvNoCpuAnswer;
    if (const int32_t rc = ocdr::evt_prepare()) return rc;
    const uint8_t kind = ocdr_status_model().lastRunKind;
    if (kind == 2 || kind == 3 || kind == 6 || kind == 7)
        if (const int32_t rc = ocdr::evt_program(1, 0)) return rc;
    stat_clearbrkfact();
    // The resume marks the run state and the running flag itself.
    return ocdr::run_start(true, kind, 0);
}

int32_t sess_resetmon(uint8_t* status) {
    static SavedRam r;
    r = SavedRam{};
    const uint32_t cpu = stat_cpustat(1);
    if (!(cpu & 0x10) && !(cpu & 0x01)) {
        r.mirrored = mirrored();
        moveRam(r, true);
        r.saved = true;
    }
    if (int32_t rc = sess_connect(0, 0, status)) return rc;
    if (!r.saved) return 0;
    return moveRam(r, false);
}

int32_t sess_connect(int optFlag, int kind, uint8_t* status) {
    *status = 4;
    ocdr_status_model().connected = false;
    int32_t rc = 0;
    uint8_t k = 3;
    bool haveCount = false;
    uint16_t count = 0;
    if (kind == 1) {
        k = 0x23;
        mon_chip().chipType = 330;
        mon_chip().measuredHz = sess_clockof(0);
        if (!adp_linkopt(2)) {
            rc = kDrvNoCpuAnswer;
        } else if ((rc = measure(&count)) == 0) {
            haveCount = true;
            mon_chip().chipType = 0;
            chip_type();
            useClock(count);
            rc = checkMonitor(count);
            if (rc == 1) rc = install();
        }
    }
    if (!rc) rc = attempts(optFlag, kind, k, haveCount, count, status);
    if (rc && kind == 1) {
        adp_setmodes(0, 0xFF);
        if (exstate_kind() & 0x40) loc_setmode(0);
    }
    return rc;
}

} // namespace ocdr
