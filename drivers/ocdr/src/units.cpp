// The on-chip units of ex_socunitinfo2 (security ID, clocks, debug options,
// data-flash geometry, non-stop and real-time RAM monitor options, the chip
// erase), the real-time RAM monitor with its back-off and the run timer.
#include "ocdr.h"
#include "ocdr_run.h"
#include "ocdr_clock.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"
#include "ocdr_prog.h"
#include "ocdr_session.h"

#include <frame_exports.h>
#include <exdrv.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

using namespace ocdr;

namespace {

// Handles reads and writes of the chip's units, the list of RAM bytes watched during a run, reads
// of those bytes, and the run timer. The exports pack their arguments into a frame and pass it
// with a handler to frame_run. The handlers share one record, g, which the rest of the driver
// reaches through the small functions in namespace ocdr. A mapping must be stored before watched
// bytes can be read, and set_breakmode borrows option fields of g while it works on the chip.
constexpr int32_t kNoDflash = 3130;
constexpr uint8_t kTagPlain[4] = {0xEE, 0x2F, 0xFC, 0x00};
constexpr uint8_t kTagFast[4] = {0xEC, 0xF4, 0xFF, 0x0E};

struct Units {
    uint8_t idState = 0;
    uint32_t idWords[5] = {};
    uint8_t id[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t lastMainKhz = 0; // 0: none written
    uint32_t u272[4] = {};
    uint32_t u274[3] = {0, 9, 8000};
    bool optPerm = false, resPerm = false, disableWritten = false;
    uint8_t nonstop = 0, breakMode = 0;
    bool rrm = false;
    ExRrmMap win[8] = {};
    uint16_t nwin = 0, nbytes = 0;
    uint32_t addrs[16] = {};
    uint32_t lowStart = 0;
    uint8_t rtStatus = 0;
    uint32_t rtFailTick = 0;
    bool counter = false;
    uint32_t snapshot = 0;
    bool snapValid = false;
};
Units g;

bool running() {
    return (stat_flags() & 1) != 0;
}
bool powered() {
    return (stat_poll() & 0x40) != 0;
}
bool tagIs(const uint8_t* tag) {
    return std::memcmp(mon_record() + 38, tag, 4) == 0;
}
bool twoLineFast() {
    return chip_type() == 330 && sess_commode() == 2;
}

// Unit 256: the ID sent and the session reconnected with it.
int32_t idCheck() {
    if (!adp_idcode(g.id)) return kDrvNoCpuAnswer;
    uint8_t st = 4;
    // st starts at 4, which maps to state 0, so a connect that leaves it alone is not taken for an
    // accepted ID. Only st 0 gives state 1, the one state that marks the ID accepted; st 1 gives 3
    // and st 3 gives 2.
    const int32_t rc = sess_connect(sess_optflag(), 1, &st);
    g.idState = rc ? 0 : st == 0 ? 1 : st == 1 ? 3 : st == 3 ? 2 : 0;
    ocdr_set_id_accepted(g.idState == 1);
    if (g.idState == 1) stat_poll();
    return rc;
}

int32_t unit256(int write, uint16_t* size, uint32_t* w) {
    if (*size != 5) return kDrvBadCondition;
    if (!write) {
        std::memset(w, 0, 16);
        w[4] = g.idState;
        return 0;
    }
    std::memcpy(g.idWords, w, 20);
    const uint32_t a = w[1], b = w[2], c = w[3];
    // Bytes come low end first: w[1] = 0x44332211 gives 11 22 33 44. Only the low half of w[3] is
    // used, which makes ten bytes, and w[0] is not part of the ID.
    const uint8_t id[10] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24),
                            uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24),
                            uint8_t(c), uint8_t(c >> 8)};
    unit_setidcode(id);
    const int32_t rc = idCheck();
    w[4] = g.idState;
    return rc;
}

int32_t unit272(int write, uint32_t* w) {
    if (!write) {
        uint32_t hz = 0, sub = 0;
        clk_get(&hz, &sub);
        w[0] = 0;
        w[1] = hz / 1000;
        w[2] = sub;
        w[3] = 0;
        return 0;
    }
    std::memcpy(g.u272, w, 16);
    // Zero asks for a default. The default goes into lastMainKhz as well, so after such a write
    // unit 274 tests against 20000 and not against 0.
    const uint32_t khz = w[1] ? w[1] : 20000;
    const uint32_t sub = w[2] ? w[2] : chip_feature(32) ? 30000 : 32768;
    g.lastMainKhz = khz;
    clk_set(khz, sub);
    mon_fillchip();
    mon_patch(sess_commode());
    return clk_checkparams(272);
}

int32_t unit273(int write, uint32_t* w) {
    if (!write) {
        w[0] = clk_suppressing() ? 1 : 0;
        w[1] = 0xFFFFFFFF;
        return 0;
    }
    if (w[0] > 1) return kDrvBadCondition;
    if (!powered()) return kDrvNoPower;
    if (!ocdr_id_accepted()) return 0;
    const bool on = w[0] == 1;
    if (on == clk_suppressing()) return 0;
    clk_setsuppressing(on);
    return on ? clk_suppress() : clk_restore();
}

int32_t unit274(int write, uint32_t* w) {
    if (!write) {
        std::memcpy(w, g.u274, 12);
        return 0;
    }
    // Word 0 may be 0, or 1 while the main clock last written is at most 24000 kHz or none was
    // written: after 20000 a 1 passes, after 32000 it is refused.
    if (w[0] != 0 && !(w[0] == 1 && (g.lastMainKhz == 0 || g.lastMainKhz <= 24000)))
        return kDrvBadCondition;
    std::memcpy(g.u274, w, 12);
    mon_fillchip();
    mon_patch(sess_commode());
    return clk_checkparams(274);
}

int32_t unit292(int write, uint32_t* w) {
    if (!write) {
        w[0] = (g.optPerm ? 1u : 0u) | (g.resPerm ? 2u : 0u) |
               (ocdr_settings().disableFlashProgram ? 4u : 0u) |
               (ocdr_settings().forcibleFlashErase ? 0x20u : 0u);
        return 0;
    }
    const uint32_t v = w[0];
    if (v & 4) {
        if (!adp_flashperm(1)) return kDrvNoCpuAnswer;
        g.disableWritten = true;
    } else {
        // This comes before the permission value drops to 0 because set_breakmode may have to
        // write byte 0xC3 in flash. disableWritten stays set, so later clears take this step too.
        if (g.disableWritten)
            if (const int32_t rc = set_breakmode(0)) return rc;
        if (!adp_flashperm(0)) return kDrvNoCpuAnswer;
    }
    g.optPerm = v & 1;
    g.resPerm = v & 2;
    ocdr_settings().disableFlashProgram = (v & 4) ? 0 : 1;
    ocdr_settings().forcibleFlashErase = (v & 0x20) ? 1 : 0;
    return 0;
}

int32_t unitDflash(uint16_t unit, uint16_t* size, uint32_t* w) {
    const uint32_t n = map_dflashsize() / 2048;
    if (!n) return kNoDflash;
    if (unit == 293) {
        w[0] = n;
        w[1] = w[2] = 0;
        return 0;
    }
    if (*size < n) return kDrvBadCondition;
    // Each word is a block's last address: a start of 0xF1000 gives 0xF17FF, then 0xF1FFF. A
    // buffer too small for the whole list was refused above; the list is not cut short.
    for (uint32_t i = 0; i < n; ++i)
        w[i] = map_dflashstart() + (i + 1) * 2048 - 1;
    *size = uint16_t(n);
    return 0;
}

int32_t unit304(int write, uint32_t* w) {
    if (!write) {
        w[0] = g.nonstop;
        return 0;
    }
    const uint8_t on = w[0] & 1;
    // Only switching off changes the break mode; switching on just stores the option. Without an
    // accepted ID the option stays on although 0 is returned. set_breakmode puts g.nonstop back to
    // its old value, so the assignment below must follow it.
    if (!on && g.nonstop) {
        if (!powered()) return kDrvNoPower;
        if (!ocdr_id_accepted()) return 0;
        if (const int32_t rc = set_breakmode(0)) return rc;
    }
    g.nonstop = on;
    return volt_setlimits();
}

int32_t unit314(int write, uint32_t* w) {
    if (!write) {
        w[0] = g.rrm ? 1 : 0;
        return 0;
    }
    const bool on = w[0] & 1;
    const bool old = g.rrm;
    // The monitor is verified only when its record carries the tag tested for the wanted state;
    // otherwise the flags alone change.
    if (twoLineFast() && tagIs(on ? kTagFast : kTagPlain)) {
        if (const int32_t rc = flash_precheck()) return rc;
        g.rrm = mon_chip().rrm = on;
        if (const int32_t rc = mon_verify(sess_commode())) {
            g.rrm = mon_chip().rrm = old;
            return rc;
        }
        return 0;
    }
    g.rrm = mon_chip().rrm = on;
    return 0;
}

int32_t unit354(int write, uint32_t* w) {
    if (!write || w[0] != EX_SOC_ERASE_GUARD) return kDrvBadCondition;
    if (!prog_framed_erase()) return kDrvNoCpuAnswer;
    std::memset(g.id, 0xFF, sizeof g.id);
    return 0;
}

// Word counts a write must match exactly. A new unit of more than one word needs a case here, or
// its writes are refused.
uint16_t unitSize(uint16_t unit) {
    switch (unit) {
    case 256:
    case 288:
        return 5;
    case 272:
        return 4;
    case 273:
        return 2;
    case 274:
    case 293:
        return 3;
    default:
        return 1;
    }
}

int32_t opUnit(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), unit = uint16_t(c.a[1]);
    uint16_t* size = reinterpret_cast<uint16_t*>(c.a[2]);
    uint32_t* w = reinterpret_cast<uint32_t*>(c.a[3]);
    if (running()) return kDrvRunning;
    if (mode > 1) return kDrvBadCondition;
    if (unit == 318) return kDrvNotSupported;
    if (!size || !w) return kDrvBadCondition;
    const int write = mode == 0;
    // Units 289 and 294 are lists whose length varies. For reads nothing is checked here: units
    // 288 and 272, for example, fill their five or four words whatever *size says.
    const bool fixed = unit != 289 && unit != 294;
    if (write && fixed && *size != unitSize(unit)) return kDrvBadCondition;
    switch (unit) {
    case 256:
        return unit256(write, size, w);
    case 272:
        return unit272(write, w);
    case 273:
        return unit273(write, w);
    case 274:
        return unit274(write, w);
    case 288: {
        if (write) return kDrvBadCondition;
        // The code-flash block count, when the device file lists the blocks.
        uint32_t n = 0;
        *size = 5;
        w[0] = (dev_ocdopt() & 1) && dev_flitem(1, 0, &n) == 0 ? n : 0;
        w[1] = (dev_ocdopt() & 2) ? 1 : 0;
        w[2] = 3;
        w[3] = 1;
        w[4] = 0;
        return 0;
    }
    case 289: {
        if (write) return kDrvBadCondition;
        // The last address of each block, at most as many as the caller has
        // room for.
        uint32_t n = 0;
        if (!(dev_ocdopt() & 1) || dev_flitem(1, 0, &n) != 0) n = 0;
        n = std::min<uint32_t>(n, *size);
        for (uint32_t i = 0; i < n; ++i)
            if (dev_flitem(2, uint16_t(i), &w[i]) != 0) return kDrvBadFile;
        *size = uint16_t(n);
        return 0;
    }
    case 292:
        return unit292(write, w);
    case 293:
    case 294:
        if (write) return kDrvBadCondition;
        return unitDflash(unit, size, w);
    case 304:
        return unit304(write, w);
    case 314:
        return unit314(write, w);
    case 354:
        return unit354(write, w);
    default:
        return kDrvBadCondition;
    }
}

// ---- Real-time RAM monitor ----

bool backingOff() {
    // The unsigned difference stays right when the tick count wraps: a failure at 0xFFFFFF00 seen
    // at 0x100 is 512 ms old, so access is still held off.
    return g.rtStatus == 1 && GetTickCount() - g.rtFailTick < 5000;
}

// Failed transfers are folded into status 1, which starts the five-second hold-off. Any other
// status returns 0 and ends it, so callers must look at the status and not only at the return
// value.
int32_t rtResult(bool ok, uint8_t st, uint8_t* status) {
    if (!ok) st = 1;
    *status = st;
    g.rtStatus = st;
    if (st != 1) return 0;
    g.rtFailTick = GetTickCount();
    return kDrvRealTimeRam;
}

int32_t opMapping(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    uint16_t* n = reinterpret_cast<uint16_t*>(c.a[1]);
    ExRrmMap* maps = reinterpret_cast<ExRrmMap*>(c.a[2]);
    if (!n) return kDrvBadCondition;
    if (mode == 1) {
        *n = g.nwin;
        if (maps) std::memcpy(maps, g.win, sizeof(ExRrmMap) * g.nwin);
        return 0;
    }
    if (mode != 0 || *n > 8 || (*n && !maps)) return kDrvBadCondition;
    if (*n == 0) {
        g.nwin = g.nbytes = 0;
        std::memset(g.win, 0, sizeof g.win);
        std::memset(g.addrs, 0, sizeof g.addrs);
        if (ocdr_status_model().connected && ocdr_id_accepted() && twoLineFast() &&
            tagIs(kTagPlain)) {
            if (const int32_t rc = flash_precheck()) return rc;
            if (const int32_t rc = stop_momentary()) return rc;
            if (const int32_t rc = mon_verify(sess_commode())) return rc;
            return resume_momentary();
        }
        return 0;
    }
    uint32_t list[16], total = 0, low = 0xFFFFFFFF;
    for (uint16_t i = 0; i < *n; ++i) {
        // Each size is tested alone first, so the sum cannot wrap and list cannot overrun. Windows
        // of 10 and 6 bytes just fit; 10 and 7 are refused.
        if (maps[i].size > 16 || total + maps[i].size > 16) return kDrvBadCondition;
        for (uint32_t k = 0; k < maps[i].size; ++k)
            list[total + k] = maps[i].s_addr + k;
        total += maps[i].size;
        if (maps[i].s_addr < low) low = maps[i].s_addr;
    }
    bool stopped = false;
    if (twoLineFast() && tagIs(kTagFast)) {
        if (const int32_t rc = flash_precheck()) return rc;
        if (const int32_t rc = stop_momentary()) return rc;
        stopped = true;
        const uint16_t keep = g.nwin;
        g.nwin = *n;
        if (const int32_t rc = mon_verify(sess_commode())) {
            g.nwin = 0;
            (void)keep;
            return rc;
        }
    }
    std::memcpy(g.win, maps, sizeof(ExRrmMap) * *n);
    g.nwin = *n;
    g.nbytes = uint16_t(total);
    std::memcpy(g.addrs, list, 4 * total);
    g.lowStart = low;
    return stopped ? resume_momentary() : 0;
}

bool listed(uint32_t a) {
    for (uint16_t i = 0; i < g.nbytes; ++i)
        if (g.addrs[i] == a) return true;
    return false;
}

int32_t opRrmRead(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    const uint32_t addr = uint32_t(c.a[1]), len = uint32_t(c.a[2]);
    uint8_t* buf = reinterpret_cast<uint8_t*>(c.a[3]);
    uint16_t* status = reinterpret_cast<uint16_t*>(c.a[4]);
    if (mode != 0 || len < 1 || len > 16 || !buf) return kDrvBadCondition;
    std::memset(buf, 0, len);
    // The byte list is tested, not the windows, so a read may span two adjoining windows. With
    // only 0xFFE20 to 0xFFE23 listed, four bytes from 0xFFE22 are refused.
    for (uint32_t i = 0; i < len; ++i)
        if (!listed(addr + i)) return kDrvBadCondition;
    // While the program runs, bytes are fetched singly through rt_read and the first failure ends
    // the read; bytes already fetched stay in buf. When it is stopped, ordinary memory access is
    // used.
    if (stat_poll() & 1) {
        for (uint32_t i = 0; i < len; ++i) {
            uint8_t st = 0;
            if (const int32_t rc = rt_read(addr + i, &st, buf + i, 1)) {
                if (status) *status = st;
                return rc;
            }
            if (status) *status = st;
        }
        return 0;
    }
    if (status) *status = 0;
    return mem_readpieces(addr, len, 0, buf);
}

int32_t opTimeRead(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    ExTimeRead* r = reinterpret_cast<ExTimeRead*>(c.a[1]);
    if (running()) return kDrvRunning;
    if (!r) return kDrvBadCondition;
    std::memset(r, 0, sizeof *r);
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (!g.counter || mode != 0) return kDrvNotSupported;
    uint32_t v = 0;
    // A count taken at the stop, or the zero of a step, goes before the adapter's. With neither
    // and the program running, v stays 0.
    if (g.snapValid) {
        v = g.snapshot;
    } else if (!(stat_poll() & 1)) {
        if (!adp_runtime(&v)) return kDrvNoCpuAnswer;
    }
    // The measuring overhead is taken off, but not below zero: 50 with an overhead of 80 gives 0.
    // Counts from 0xFFFFFA00 up are passed on uncorrected and marked with mode 4.
    if (v < 0xFFFFFA00u) {
        const uint32_t over =
            clk_overhead(sess_commode(), chip_type(), g.rrm || mon_chip().fastAccess);
        v = v > over ? v - over : 0;
    } else {
        r->mode = 4;
    }
    r->clock_unit = 100000;
    r->count = 1;
    r->timer_total = r->timer_max = r->timer_min = v;
    return 0;
}

} // namespace

void ocdr_reset_units() {
    g = Units{};
    ocdr_set_id_accepted(false);
}

namespace ocdr {

bool unit_nonstop() {
    return g.nonstop != 0;
}
bool unit_rrm() {
    return g.rrm;
}
bool unit_optionpermitted() {
    return g.optPerm;
}
bool unit_reservedpermitted() {
    return g.resPerm;
}

void unit_commclock(uint32_t* source, uint32_t* divider, uint32_t* khz) {
    *source = g.u274[0];
    *divider = g.u274[1];
    *khz = g.u274[2];
}

// Mode 0 with a count of zero clears the list, and null maps are allowed for that case. It calls
// the handler directly, without frame_run.
int32_t rrm_end() {
    uint16_t none = 0;
    return opMapping(frame_call(excode::ex_rrmmapping, {0, reinterpret_cast<uintptr_t>(&none), 0}));
}

// Points into g, so the bytes change with the next unit_setidcode, chip erase or reset; copy them
// to keep them.
const uint8_t* unit_idcode() {
    return g.id;
}

void unit_setidcode(const uint8_t* id) {
    std::memcpy(g.id, id, sizeof g.id);
}

void unit_setcounter(bool available) {
    g.counter = available;
}

// Ends a hold-off left from the previous run. For a step the zero snapshot counts as valid, so a
// time read after it gives 0 without asking the adapter.
void unit_runstarted(bool step) {
    g.rtStatus = 0;
    g.snapValid = step;
    g.snapshot = 0;
}

void unit_stopcounter(uint32_t count) {
    g.snapshot = count;
    g.snapValid = true;
}

// Shares its hold-off with rt_write: a failure of either blocks both for five seconds or until the
// next run starts. buf is written only on success, low byte first.
int32_t rt_read(uint32_t addr, uint8_t* status, uint8_t* buf, uint8_t width) {
    if (backingOff()) {
        *status = 1;
        return kDrvRealTimeRam;
    }
    uint8_t st = 0;
    uint16_t v = 0;
    const bool ok = adp_rtread(width, uint16_t(addr), &st, &v) != 0;
    if (ok && st != 1) {
        buf[0] = uint8_t(v);
        if (width == 2) buf[1] = uint8_t(v >> 8);
    }
    return rtResult(ok, st, status);
}

int32_t rt_write(uint32_t addr, uint8_t* status, const uint8_t* data, uint8_t width) {
    if (backingOff()) {
        *status = 1;
        return kDrvRealTimeRam;
    }
    uint8_t st = 0;
    const uint16_t v = uint16_t(data[0] | (width == 2 ? data[1] << 8 : 0));
    const bool ok = adp_rtwrite(uint16_t(addr), width, v, &st) != 0;
    return rtResult(ok, st, status);
}

int32_t set_breakmode(int on) {
    // A running program is stopped first, and this function does not resume it. Code 769 from the
    // stop is not treated as a failure.
    if (running())
        if (const int32_t rc = stop_momentary(); rc && rc != 769) return rc;
    const uint8_t want = on ? 1 : 0;
    const uint8_t oldNonstop = g.nonstop;
    const bool oldMode = mon_chip().breakMode;
    // While C3 is written and the monitor verified, the non-stop option and
    // the monitor's break mode (which places C3 bit 2 and the settings
    // record) hold the mode being set.
    auto hold = [&] {
        g.nonstop = want;
        mon_chip().breakMode = want == 1;
    };
    // Every exit after this point passes through here, because hold only borrows g.nonstop. On
    // failure the old mode returns; on success the new one is kept, and the voltage limits are
    // sent again only if it changed, as volt_limit depends on it.
    auto finish = [&](int32_t rc) {
        g.nonstop = oldNonstop;
        mon_chip().breakMode = oldMode;
        if (rc) return rc;
        const bool changed = g.breakMode != want;
        g.breakMode = want;
        mon_chip().breakMode = want == 1;
        return changed ? volt_setlimits() : 0;
    };
    // Hot attach: the setting, or attached to a running program (the chip's
    // flash is not written under it).
    const bool hot = ocdr_settings().hotAttachMode || ocdr_facts().hotAttach >= 2;
    uint8_t c3 = 0;
    if (on && hot) {
        if (!mon_settingsdiffer()) return finish(0);
        hold();
        return finish(mon_verify(sess_commode()));
    }
    if (!on && hot) return finish(0);
    if (!mon_read(0xC3, 1, &c3)) return finish(kDrvNoCpuAnswer);
    // Break mode on means bit 2 clear, off means bit 2 set; bit 3 follows the RAM monitor option.
    // With that option off, 0xF7 becomes 0xF3 for on, and 0xFB becomes 0xF7 for off. A byte
    // already right skips the write, for on only if the monitor's settings match too.
    const uint8_t bit3 = g.rrm ? 0x08 : 0;
    uint8_t v = c3;
    if (on) {
        if (!(c3 & 0x04) && (c3 & 0x08) == bit3 && !mon_settingsdiffer()) return finish(0);
        v = uint8_t((c3 & ~0x0C) | bit3);
    } else {
        if ((c3 & 0x04) && (c3 & 0x08) == bit3) return finish(0);
        v = uint8_t((c3 & ~0x08) | 0x04 | bit3);
    }
    hold();
    if (const int32_t rc = mem_flashwrite(0xC3, 1, &v, 0, true)) return finish(rc);
    return finish(on ? mon_verify(sess_commode()) : 0);
}

} // namespace ocdr

namespace ocdr_ex {

int32_t ex_socunitinfo2(uint16_t mode, uint16_t unit, uintptr_t size, uintptr_t data) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_socunitinfo2, {mode, unit, size, data}), opUnit);
}

int32_t ex_rrmmapping(uint16_t mode, uintptr_t n, uintptr_t maps) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_rrmmapping, {mode, n, maps}), opMapping);
}

int32_t ex_rrmread(uint16_t mode, uint32_t addr, uint32_t len, uintptr_t buf, uintptr_t status) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_rrmread, {mode, addr, len, buf, status}), opRrmRead);
}

int32_t ex_timeread2(uint16_t mode, void* result) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_timeread2, {mode, reinterpret_cast<uintptr_t>(result)}),
                     opTimeRead);
}

} // namespace ocdr_ex
