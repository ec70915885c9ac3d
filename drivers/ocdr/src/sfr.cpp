// SFR access of the second core: the item checks, the device's SFR tables,
// the special byte map while stopped (monitor-held registers, the clock
// registers, the BCD-adjust register) and the real-time access.
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"
#include "ocdr_run.h"

#include <frame_exports.h>
#include <exdrv.h>

namespace {

// Reads and writes lists of SFR items for the exported calls and, through sfr_access, for other
// parts of the driver. Both directions meet in access, which checks the whole list before it
// touches the target and then takes the items one by one. readValue and writeValue choose between
// the adapter's real-time access and the monitor. Stopped byte accesses pass a special map that
// may redirect the address, compute the value or use two remembered clock bytes. Those bytes are
// shared state and last until ocdr_sfr_forget drops them.
constexpr uint32_t kClockCtl = 0xFFFA4, kClockSrc = 0xFFFA1, kBcd = 0xF00FE;
constexpr uint32_t kF6 = 0xF00F6, kF7 = 0xF00F7; // the chip's clock registers

uint8_t g_remembered[2]; // FFFA4, FFFA1 as last written while suppressed
bool g_rememberedSet = false;

// A status model without this hook reads as 0, so the target then counts as not running.
uint32_t exestat(int cached) {
    const OcdrStatusModel& m = ocdr_status_model();
    return m.exestat ? m.exestat(cached) : 0;
}
bool remembered() {
    return (exestat(1) & 0x3) != 0;
}
// The cached status is asked first, so exestat(0) is called only when the cache says the target
// runs.
bool running() {
    return remembered() && (exestat(0) & 0x3);
}

bool inAreas(uint32_t a) {
    return (a >= 0xF0000 && a <= ocdr::dev_sfr2end()) || (a >= 0xFFF00 && a <= 0xFFFFF);
}
// m & (m - 1) removes the lowest set bit: 0x08 leaves 0 and passes, 0x0C leaves 0x08 and fails.
// The highest mask is bit 15.
bool singleBit(uint32_t m) {
    return m && !(m & (m - 1)) && m <= 0x8000;
}

// Where a byte of the special map really lives.
uint32_t mapped(uint32_t a) {
    const uint32_t flpmc = ocdr::dev_flpmc();
    // An address of zero means the device has no such register to redirect.
    if (flpmc && a == flpmc) return 0xF07ED;
    if (a == 0xFFFFC) return 0xF07EA;
    if (a == 0xFFFFD) return 0xF07EB;
    return a;
}

// Fills both bytes together on first use, so writing one never leaves the other unset. Any address
// but FFFA4 gets the FFFA1 slot, so callers pass only those two.
uint8_t* rememberedOf(uint32_t a) {
    if (!g_rememberedSet) {
        ocdr::stat_stopclocks(&g_remembered[0], &g_remembered[1]);
        g_rememberedSet = true;
    }
    return a == kClockCtl ? &g_remembered[0] : &g_remembered[1];
}

// Works the value out from A and the PSW instead of reading the register. With both PSW bits
// clear, A = 0x9B gives 6 for its low digit and 0x60 for being above 0x99, so 0x66.
int32_t bcdAdjust(uint32_t* v) {
    uint16_t code[9];
    uint32_t n = 0, a = 0;
    if (const int32_t rc = ocdr::reg_translate(0xF800 | 1, code, &n)) return rc;
    if (const int32_t rc = ocdr::reg_readcode(code[0], &a)) return rc;
    const uint8_t psw = ocdr::ctx().psw;
    *v = ((psw & 0x10) || (a & 0x0F) > 9 ? 6 : 0) + ((psw & 0x01) || a > 0x99 ? 0x60 : 0);
    return 0;
}

int32_t readByte(uint32_t a, uint32_t* v) {
    if (a == kBcd) return bcdAdjust(v);
    if ((a == kClockCtl || a == kClockSrc) && ocdr::clk_suppressing()) {
        *v = *rememberedOf(a);
        return 0;
    }
    uint8_t b = 0;
    const uint32_t at = mapped(a);
    if (!mon_read(at, 1, &b)) return kDrvNoCpuAnswer;
    *v = b;
    return 0;
}

// A clock register value is remembered on each write, suppressed or not. While suppression lasts
// it stops there and the target is not touched.
int32_t writeByte(uint32_t a, uint8_t v) {
    OcdrFlashClock& clock = ocdr_flash_clock();
    if (a == kClockCtl || a == kClockSrc) {
        *rememberedOf(a) = v;
        if (ocdr::clk_suppressing()) return 0;
        // A new clock-control value changes the debug line's speed with it.
        if (a == kClockCtl) return clock.change(clock.commMode, v) ? 0 : kDrvNoCpuAnswer;
    }
    if (a == kF6 && ocdr::chip_feature(2)) return clock.change_f6(v) ? 0 : kDrvNoCpuAnswer;
    // Feature 2 takes precedence: with it, F00F7 is written as an ordinary byte even if feature 8
    // is present.
    if (a == kF7 && ocdr::chip_feature(8) && !ocdr::chip_feature(2))
        return clock.change_f7(v) ? 0 : kDrvNoCpuAnswer;
    const uint32_t at = mapped(a);
    // These two copies keep four bits, so 0x1F is stored as 0x0F.
    if (at == 0xF07EA || at == 0xF07EB) v &= 0x0F;
    return mon_write(at, 1, &v) ? 0 : kDrvNoCpuAnswer;
}

// Tells whether an item needs a word access. For a bit item the device's width decides; if that is
// 0xFFFF the mask does, so 0x0100 needs a word and 0x0080 a byte.
bool wide(const ExSfrItem& it) {
    if (it.data_size == 1) return true;
    if (it.data_size != 3) return false;
    const uint16_t w = ocdr::sfr_bitwidth_read(&it);
    return w == 0xFFFF ? it.bit > 0xFF : w == 1;
}

int32_t readValue(const ExSfrItem& it, uint32_t a, bool rt, uint32_t* v) {
    const bool w = wide(it);
    if (rt) {
        if (a == kBcd) {
            *v = 0xFFFFFFFF;
            return kDrvRunning;
        }
        // The real-time access takes 16-bit addresses, so 0xFFFA4 goes out as 0xFFA4.
        const uint32_t at = mapped(a) == 0xF07ED ? 0x07ED : a;
        uint8_t st = 0;
        uint16_t x = 0;
        if (!adp_rtread(w ? 2 : 1, uint16_t(at), &st, &x) || st) return kDrvNoCpuAnswer;
        *v = x;
        return 0;
    }
    if (!w) return readByte(a, v);
    uint8_t b[2];
    if (!mon_readw(a, 2, b)) return kDrvNoCpuAnswer;
    *v = uint32_t(b[0] | b[1] << 8);
    return 0;
}

int32_t writeValue(const ExSfrItem& it, uint32_t a, bool rt, uint32_t v) {
    const bool w = wide(it);
    if (rt) {
        const uint32_t at = !w && mapped(a) == 0xF07ED ? 0x07ED : a;
        uint8_t st = 0;
        return adp_rtwrite(uint16_t(at), w ? 2 : 1, uint16_t(v), &st) && !st ? 0 : kDrvNoCpuAnswer;
    }
    if (!w) return writeByte(a, uint8_t(v));
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return mon_writew(a, 2, b) ? 0 : kDrvNoCpuAnswer;
}

struct SfrCall {
    uint16_t mode, byNumber, n;
    ExSfrItem* items;
};

// Mode 0 refuses a running target, mode 1 stops it for the length of the list, and mode 2 uses
// real-time access if it runs and the monitor if not. An error ends the loop, with the earlier
// items already done.
int32_t access(const FrameCall& c, bool write) {
    const SfrCall s{uint16_t(c.a[0]), uint16_t(c.a[1]), uint16_t(c.a[2]),
                    reinterpret_cast<ExSfrItem*>(c.a[3])};
    if (!remembered() && (exestat(1) & 0x4)) return kDrvNoPower;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (s.mode > 2 || s.byNumber > 1 || s.n == 0 || s.n > 254 || !s.items) return kDrvBadCondition;
    for (uint16_t i = 0; i < s.n; ++i) {
        const ExSfrItem& it = s.items[i];
        if ((it.data_size != 0 && it.data_size != 1 && it.data_size != 3) || !inAreas(it.offset))
            return kDrvBadCondition;
        if (it.data_size == 3 && (!singleBit(it.bit) || (write && it.value > 1)))
            return kDrvBadCondition;
    }
    if (s.mode == 0 && running()) return kDrvRunning;
    const bool rt = s.mode == 2 && running();
    if (rt && !ocdr::unit_rrm()) return kDrvRealTimeRam;
    if (s.mode == 1)
        if (const int32_t rc = ocdr::stop_momentary()) return rc;
    int32_t rc = 0;
    for (uint16_t i = 0; i < s.n && !rc; ++i) {
        ExSfrItem& it = s.items[i];
        uint32_t a = it.offset;
        if (s.byNumber == 1) {
            // The lookup gets the item by pointer and may change value, so the value to write is
            // kept aside.
            const uint32_t want = it.value;
            const int r = write ? ocdr::sfr_writeaddr(&it, &a) : ocdr::sfr_readaddr(&it, &a);
            if (write) it.value = want;
            // An item whose lookup fails is passed over with rc still 0, and the rest go on.
            if (r) continue;
        }
        if (!write) {
            it.value = 0;
            uint32_t v = 0;
            rc = readValue(it, a, rt, &v);
            it.value = it.data_size == 3 ? (v & it.bit ? 1 : 0) : v;
            continue;
        }
        uint32_t v = it.value;
        // A bit is changed by reading and writing back its whole byte or word: clearing 0x08 in
        // 0x2A writes 0x22.
        if (it.data_size == 3) {
            uint32_t now = 0;
            if ((rc = readValue(it, a, rt, &now))) break;
            v = it.value ? now | it.bit : now & ~it.bit;
        }
        rc = writeValue(it, a, rt, v);
    }
    // The target is resumed even when an item failed, and the item's error is returned ahead of
    // the resume's.
    if (s.mode == 1) {
        const int32_t rr = ocdr::resume_momentary();
        if (!rc) rc = rr;
    }
    return rc;
}

int32_t opRead(const FrameCall& c) {
    return access(c, false);
}
int32_t opWrite(const FrameCall& c) {
    return access(c, true);
}

FrameCall callOf(uint8_t code, uint16_t a, uint16_t b, uint16_t c, void* d) {
    return frame_call(code, {a, b, c, reinterpret_cast<uintptr_t>(d)});
}

} // namespace

void ocdr_sfr_forget() {
    g_rememberedSet = false;
}

void ocdr_sfr_remembered(uint8_t* fffa4, uint8_t* fffa1) {
    *fffa4 = *rememberedOf(kClockCtl);
    *fffa1 = *rememberedOf(kClockSrc);
}

namespace ocdr_ex {

int32_t ex_sfrread(uint16_t mode, uint16_t byNumber, uint16_t n, void* items) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_sfrread, mode, byNumber, n, items), opRead);
}

int32_t ex_sfrwrite(uint16_t mode, uint16_t byNumber, uint16_t n, void* items) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_sfrwrite, mode, byNumber, n, items), opWrite);
}

} // namespace ocdr_ex

namespace ocdr {

// Enters access directly with byNumber 0, so each item's offset is used as the address.
int32_t sfr_access(uint16_t mode, uint16_t n, ExSfrItem* items, bool write) {
    return access(callOf(write ? 21 : 20, mode, 0, n, items), write);
}

} // namespace ocdr
