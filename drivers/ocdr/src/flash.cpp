// Flash programming primitives of the second core: preconditions, the
// clock window for flash work, the saved monitor work areas and the
// mailbox of the chip's flash routines in the monitor's resident mode.
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// kCmd lies in the eight bytes that flash_begin saves from FFEE0, and kData and kParm start its
// other two saved areas. Mailbox traffic overwrites them all, so flash_restore has to put them
// back.
constexpr uint32_t kCkc = 0xFFFA4, kCss = 0xFFFA1, kCmd = 0xFFEE2, kParm = 0xF0800, kData = 0xFFC00,
                   kMarker = 0xF00F4, kSp = 0xFFFF8;

struct Mask {
    uint32_t addr = 0;
    uint8_t saved[2] = {};
};

// The one set of values carried from flash_enter and flash_begin to flash_restore and flash_leave.
// There is a single instance, so two flash sessions cannot overlap.
struct State {
    uint32_t kind = 0x01010001;
    bool high = false;
    uint8_t savedCkc = 0, savedCss = 0;
    int enterKind = 0;
    Mask masks[4];
    std::vector<uint8_t> f0800 = std::vector<uint8_t>(2048);
    uint8_t marker = 0;
    uint8_t security = 0;
    // First and last block number of the flash window, low byte first, as flash_setup read them
    // from the chip.
    uint8_t window[4] = {};
};
State g;

// Gives Hz. Bit 7 picks the second clk_get value, halved by bit 3; otherwise bit 5 picks the first
// value or oscHz, shifted right by the low three bits, at most 5. With oscHz 8000000, 0x02 gives
// 2000000 and 0x07 gives 250000.
uint32_t cpuByFormula(uint8_t c) {
    uint32_t m = 0, s = 0;
    ocdr::clk_get(&m, &s);
    if (c & 0x80) return (c & 0x08) ? s / 2 : s;
    return ((c & 0x20) ? m : ocdr_flash_clock().oscHz) >> std::min(c & 7, 5);
}
// The default clock change ignores the mode and only writes the register; a replacement set in
// OcdrFlashClock receives it.
int changeByWrite(int, uint8_t c) {
    return mon_write(kCkc, 1, &c);
}
int f6ByWrite(uint8_t v) {
    return mon_write(0xF00F6, 1, &v);
}
int f7ByWrite(uint8_t v) {
    return mon_write(0xF00F7, 1, &v);
}
OcdrFlashClock g_clock;

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
bool rd(uint32_t a, uint8_t* v) {
    return mon_read(a, 1, v) != 0;
}
bool wr(uint32_t a, uint8_t v) {
    return mon_write(a, 1, &v) != 0;
}
bool change(int mode, uint8_t c) {
    return g_clock.change(mode, c) != 0;
}
bool disabled() {
    return ocdr_settings().disableFlashProgram != 0;
}
bool suppressing() {
    return ocdr::clk_suppressing();
}
// The test of the clock preparation: refused only without suppression.
bool refused() {
    return disabled() && !suppressing();
}
bool derived() {
    return ocdr::clk_derived();
}
uint16_t ftype() {
    return uint16_t(g.kind >> 16);
}
bool type13() {
    return ftype() == 0x101 || ftype() == 0x103;
}

// A mask entry's address: as set, else the device file's MK0-MK3.
uint32_t maskAt(const Mask& k) {
    // The index comes from the entry's position, so k must be a reference into g.masks. A copy, as
    // from a loop by value, would give a meaningless index.
    const int i = int(&k - g.masks);
    return k.addr ? k.addr : ocdr::dev_mask(i);
}

// 100 x the target voltage (43 x reference byte / reading). With the GUI's
// forced-low bit the voltage is just below the lowest one allowed.
uint32_t voltage100() {
    if (ocdr_gui_status() & 1) {
        // A limit of 270 gives (2 - 1) * 100 = 100. Limits up to 100 give 0 directly, because
        // below 100 the unsigned subtraction would wrap.
        const uint32_t lowest = ocdr_settings().flashLowestVoltage;
        return lowest <= 100 ? 0 : (lowest / 100 - 1) * 100;
    }
    uint8_t five[5] = {}, r = 0;
    // A failed or zero reading counts as 0 V, so tooLow then reports low voltage whenever a limit
    // is set. A reference byte of 100 and a reading of 200 give 2150.
    if (!adp_connstate(five) || !adp_voltage(&r) || r == 0) return 0;
    return uint32_t(4300u * five[4] / r);
}
bool tooLow() {
    const uint32_t lowest = ocdr_settings().flashLowestVoltage;
    // A limit of 0 turns the test off before the adapter is asked for anything.
    return lowest != 0 && voltage100() < lowest;
}

// ---- Mailbox ----

bool put(uint32_t a, const uint8_t* p, uint32_t n) {
    return mon_write_resident(a, n, p) != 0;
}
// Runs a command; 0 with its status, 416, 3118 or 3119.
int32_t run(uint8_t cmd, uint8_t* status) {
    if (!put(kCmd, &cmd, 1)) return kDrvNoCpuAnswer;
    if (!mon_status(status)) return kDrvFlashNoStatus;
    // Only status 5 becomes an error here. Other codes go back with a return value of 0, so
    // callers must look at the status too.
    return *status == 5 ? kDrvFlashBadStatus : 0;
}
// The place of the number depends on the flash type: block 0x123 goes out as 23 01 at kParm for
// type 0x103 and as 23 01 from kParm + 3 for 0x102. Other types get the low byte alone.
int32_t putBlock(uint32_t number) {
    if (ftype() == 0x103) {
        const uint8_t b[2] = {uint8_t(number), uint8_t(number >> 8)};
        return put(kParm, b, 2) ? 0 : kDrvNoCpuAnswer;
    }
    const uint8_t lo = uint8_t(number);
    if (!put(kParm + 3, &lo, 1)) return kDrvNoCpuAnswer;
    const uint8_t hi = uint8_t(number >> 8);
    if (ftype() == 0x102 && !put(kParm + 4, &hi, 1)) return kDrvNoCpuAnswer;
    return 0;
}
// Low byte first: address 0x12345 with count 4 becomes 45 23 01 04 00 FC. The last two bytes are
// FC00, the low half of kData, where the data is exchanged.
int32_t putAddress(uint32_t addr, uint8_t count) {
    const uint8_t p[6] = {uint8_t(addr), uint8_t(addr >> 8), uint8_t(addr >> 16), count, 0x00,
                          0xFC};
    return put(kParm, p, 6) ? 0 : kDrvNoCpuAnswer;
}
int32_t blockCmd(uint8_t cmd, uint32_t number, uint8_t* status) {
    if (const int32_t rc = putBlock(number)) return rc;
    return run(cmd, status);
}
int32_t info(uint8_t count, uint8_t* out) {
    uint8_t st = 0;
    if (const int32_t rc = putAddress(0, count)) return rc;
    if (const int32_t rc = run(9, &st)) return rc;
    return mon_read_resident(kData, count, out) ? 0 : kDrvNoCpuAnswer;
}

// flash_setup calls this to open the window to all blocks, and flash_finish to put the saved one
// back. Both calls end early if the saved window already covered everything, since nothing was
// changed then.
int32_t setWindow(bool restore) {
    const uint32_t n = ocdr::dev_blockcount();
    const uint16_t first = uint16_t(g.window[0] | g.window[1] << 8);
    const uint16_t last = uint16_t(g.window[2] | g.window[3] << 8);
    if (first == 0 && n && last == n - 1) return 0;
    // With 64 blocks the window bytes are 00 00 3F 00. The security byte is sent back as it was
    // read, since the command takes both together.
    uint8_t b[5] = {g.security, 0, 0, uint8_t(n - 1), uint8_t((n - 1) >> 8)};
    if (restore) std::memcpy(b + 1, g.window, 4);
    if (!put(kData, b, 5)) return kDrvNoCpuAnswer;
    if (const int32_t rc = putAddress(0, 0)) return rc;
    uint8_t st = 0;
    if (const int32_t rc = run(10, &st)) return rc;
    switch (st) {
    case 0:
        return 0;
    case 16:
        return kDrvFlashSecurity;
    case 24:
        return kDrvFlashModePin;
    case 27:
        return kDrvFlashVerify;
    default:
        return kDrvFlashWrite;
    }
}

// The F00F4 sequence; final: the closing clock change of flash_begin.
int32_t markerSequence(uint8_t value, bool final) {
    // Both registers are read first, because the steps after the marker write undo the earlier
    // ones from these values, in reverse order.
    uint8_t c = 0, s = 0;
    if (!rd(kCkc, &c) || !rd(kCss, &s)) return kDrvNoCpuAnswer;
    const int mode = g_clock.commMode;
    if (s & 0x40) {
        if (!wr(kCss, uint8_t(s & ~0x40))) return kDrvNoCpuAnswer;
        pause(10);
    }
    if (!(c & 0x40) && !change(mode, uint8_t(c | 0x40))) return kDrvNoCpuAnswer;
    // The marker is written with bits 7 and 0 both set. If s is 0x01, 0x81 is written first and
    // 0x01 afterwards, followed by a 200 ms wait because bit 7 was clear before.
    const bool notBoth = (s & 0x81) != 0x81;
    if (notBoth && !wr(kCss, uint8_t((s & 0x3E) | 0x81))) return kDrvNoCpuAnswer;
    if (!wr(kMarker, value)) return kDrvNoCpuAnswer;
    if (notBoth) {
        if (!wr(kCss, uint8_t(s & ~0x40))) return kDrvNoCpuAnswer;
        if (!(s & 0x80)) pause(200);
    }
    if (!(c & 0x40) && !change(mode, c)) return kDrvNoCpuAnswer;
    if ((s & 0x40) && !wr(kCss, s)) return kDrvNoCpuAnswer;
    // Chooses the mode as the last step of flash_enter does, so the sequence ends in the clock
    // mode that was entered.
    if (final && !change(g.enterKind == 1 ? 0 : mode, c)) return kDrvNoCpuAnswer;
    return 0;
}

// The write chunk (FL kind 3) must divide the range into whole chunks of
// whole words that one count byte can give; the rest would be dropped.
bool chunksFit(uint32_t length) {
    const uint32_t size = ocdr::dev_flvalue3();
    // 1020 is 255 words, the most a count byte holds; 1024 would be 256 words and wrap to 0. A
    // length of 2048 with chunks of 256 passes as eight chunks.
    return size != 0 && size % 4 == 0 && size <= 1020 && length % size == 0;
}

// Steps the divider while the clock is outside the window: dir -1 below
// limit, +1 above it; stop is the divider that cannot move.
int32_t stepDivider(uint8_t* m, uint32_t limit, int dir, uint8_t stop) {
    // The permission is asked once, before the first step, so a clock already inside the window
    // passes even when flash work is disabled. Going down from 0x23 with a clock of 8 MHz and a
    // limit of 2000000, one step to 0x22 is enough.
    bool first = true;
    while (dir < 0 ? g_clock.cpu(*m) < limit : g_clock.cpu(*m) > limit) {
        if (first && refused()) return kOcdrFlashDisabled;
        first = false;
        // Stepping down from 0 would borrow from the upper bits, which select the clock source.
        if ((*m & 7) == stop) return kOcdrNoFlashClock;
        *m = uint8_t(*m + dir);
    }
    return 0;
}

} // namespace

OcdrFlashClock::OcdrFlashClock()
    : cpu(cpuByFormula), change(changeByWrite), change_f6(f6ByWrite), change_f7(f7ByWrite),
      oscHz(8000000), commMode(1) {}

OcdrFlashClock& ocdr_flash_clock() {
    return g_clock;
}

// Also drops any replaced clock functions. The saved registers are lost, so flash_leave must come
// before this if flash_enter has run.
void ocdr_reset_flash() {
    g = State{};
    g_clock = OcdrFlashClock{};
}

namespace ocdr {

void chip_resetkind() {
    g.kind = 0x01010001;
}
void chip_setkind(uint32_t code) {
    g.kind = code;
}
uint16_t chip_flashtype() {
    return ftype();
}
// True if at least one bit of the mask is present; kinds not listed have no features. Mask 0x10
// matches only 0x01020003, which skips the marker steps, and mask 1 matches the other three.
bool chip_feature(uint32_t mask) {
    uint32_t f = 0;
    switch (g.kind) {
    case 0x01020001:
        f = 3;
        break;
    case 0x01020002:
        f = 7;
        break;
    case 0x01020003:
        f = 0x38;
        break;
    case 0x01020004:
        f = 0xC7;
        break;
    default:
        break;
    }
    return (f & mask) != 0;
}
// Class 17 is exempt from the voltage limits, and flash_enter may also cap its clock at 5250000
// Hz.
void flash_sethighclass(int cls) {
    g.high = cls == 17;
}
bool flash_highclass() {
    return g.high;
}
void flash_setmask(int i, uint32_t addr) {
    if (i >= 0 && i < 4) g.masks[i].addr = addr;
}

// The disable setting is tested first, so it also stops the high class, which is exempt from the
// voltage test alone.
int32_t flash_precheck() {
    if (disabled()) return kOcdrFlashDisabled;
    if (g.high) return 0;
    return tooLow() ? kDrvLowVoltage : 0;
}

int32_t flash_voltcheck() {
    if (g.high) return 0;
    return tooLow() ? kDrvNoCpuAnswer : 0;
}

int32_t flash_enter(int kind) {
    if (!adp_setmodes(3, 0xFF)) return kDrvNoCpuAnswer;
    uint8_t m = 0, s = 0;
    if (!rd(kCkc, &m) || !rd(kCss, &s)) return kDrvNoCpuAnswer;
    // Saved before anything is changed, for flash_leave. A second call without a leave in between
    // would save the altered values instead.
    g.savedCkc = m;
    g.savedCss = s;
    const int mode = g_clock.commMode;
    // Bits 7 and 6 must be clear for flash work. For 0x72, bit 7 of CSS is cleared if set, 0x32 is
    // written, and the value read back must have 3 in its upper half; without bit 4 that half must
    // be 0.
    if (m & 0xC0) {
        if (refused()) return kOcdrFlashDisabled;
        const bool high = m & 0x10;
        const uint8_t bit = high ? 0x80 : 0x01;
        if (s & bit) {
            if (!wr(kCss, uint8_t(s & ~bit))) return kDrvNoCpuAnswer;
            if (high) pause(200);
        }
        if (!change(mode, uint8_t(m & 0x3F)) || !rd(kCkc, &m)) return kDrvNoCpuAnswer;
        if ((m >> 4) != (high ? 3 : 0)) return kDrvNoCpuAnswer;
    }
    if (type13()) {
        if ((m & 0x30) == 0) {
            // Limits the divider to 2, which with the default 8 MHz leaves 2 MHz, the same floor
            // that the other branch uses for these types.
            if ((m & 7) >= 3) {
                if (refused()) return kOcdrFlashDisabled;
                m = uint8_t((m & ~7) | 2);
            }
        } else if (const int32_t rc = stepDivider(&m, 2000000, -1, 0)) {
            return rc;
        }
    } else if (derived() && (m & 0x30) == 0) {
        if (m & 7) {
            if (refused()) return kOcdrFlashDisabled;
            m = uint8_t(m & ~7);
        }
    } else {
        if (const int32_t rc = stepDivider(&m, 950000, -1, 0)) return rc;
        // The high class has a ceiling as well: 8 MHz undivided is too fast, and one step up to
        // divider 1 gives 4 MHz.
        if (g.high)
            if (const int32_t rc = stepDivider(&m, 5250000, 1, 6)) return rc;
    }
    if ((suppressing() || !disabled()) && (m & 0xF0) == 0 && (m & 7) != 0) {
        uint8_t a = 0, b = 0, c = 0;
        if (!rd(0xF00F0, &a) || !rd(0xF00F1, &b)) return kDrvNoCpuAnswer;
        if (!type13() && !rd(0xF00F2, &c)) return kDrvNoCpuAnswer;
        // c stays 0 for the types whose third register is not read, so it cannot block the change.
        // Type 0x102 of the high class keeps its divider, since dropping it could break the
        // ceiling applied above.
        if (a == 0 && b == 0 && c == 0 && !(ftype() == 0x102 && g.high)) m = uint8_t(m & ~7);
    }
    const uint32_t setting = ocdr_settings().flashClockSetting;
    // The setting is used only if its upper half equals the current one, so it can alter the lower
    // half but not the source: 0x21 replaces 0x22, while 0x01 is ignored. It overrides the divider
    // worked out above.
    if (setting != 0xFFFFFFFF && ((setting >> 4) & 0x0F) == (m >> 4)) {
        const uint8_t v = uint8_t(setting);
        if (v != m && refused()) return kOcdrFlashDisabled;
        m = v;
    }
    if (!change(kind == 1 ? 0 : mode, m)) return kDrvNoCpuAnswer;
    g.enterKind = kind;
    return 0;
}

int32_t flash_begin(uint8_t* ffee0, uint8_t* ffc00, uint32_t* sp, int enter) {
    if (enter == 1)
        if (const int32_t rc = flash_enter(1)) return rc;
    // These areas must be saved while the monitor still runs normally, before flash_setup enters
    // resident mode and writes the mailbox over them.
    if (!mon_read(0xFFEE0, 8, ffee0) || !mon_read(kData, 544, ffc00) ||
        !mon_read(kParm, 2048, g.f0800.data()))
        return kDrvNoCpuAnswer;
    static const uint8_t kOff[2] = {0xFF, 0xFF};
    for (Mask& k : g.masks)
        if (const uint32_t a = maskAt(k); a && (!mon_read(a, 2, k.saved) || !mon_write(a, 2, kOff)))
            return kDrvNoCpuAnswer;
    uint8_t old[2] = {};
    if (!mon_read(kSp, 2, old)) return kDrvNoCpuAnswer;
    *sp = uint32_t(old[0] | old[1] << 8);
    // This is FE1E, the low half of FFE1E, which lies just before the end (FFE20) of the 544 bytes
    // saved from FFC00. What is pushed there is put back by flash_restore.
    static const uint8_t kStack[2] = {0x1E, 0xFE};
    if (!mon_write(kSp, 2, kStack)) return kDrvNoCpuAnswer;
    if (chip_feature(0x10)) return 0;
    if (!rd(kMarker, &g.marker)) return kDrvNoCpuAnswer;
    // g.marker keeps the value read, which tells flash_restore whether the marker has to be set
    // again.
    if (g.marker != 0x5A) return 0;
    if (refused()) return kOcdrFlashDisabled;
    return markerSequence(0, true);
}

int32_t flash_setup() {
    uint8_t ckc = 0;
    if (!mon_enter_resident() || !mon_read_resident(kCkc, 1, &ckc)) return kDrvNoCpuAnswer;
    uint32_t mhz = 1;
    if (!(derived() && (ckc & 0x30) == 0)) {
        const uint32_t f = g_clock.cpu(ckc);
        // Rounds up from a remainder of 100000: 5250000 gives 6, 2050000 gives 2 and 950000 gives
        // 1.
        mhz = f / 1000000 + (f % 1000000 >= 100000 ? 1 : 0);
    }
    if (ocdr_settings().flashFrequency != 0xFFFFFFFF) mhz = ocdr_settings().flashFrequency;
    // Applies to the configured frequency as well. Types 0x101 and 0x103 need at least 2, which
    // matches their 2000000 floor in flash_enter.
    if (mhz == 0 || (type13() && mhz == 1)) return kOcdrNoFlashClock;
    const uint8_t freq = uint8_t(mhz);
    const uint8_t zero = 0, high = g.high ? 1 : 0;
    static const uint8_t kBuf[2] = {0x00, 0xFC};
    if (!put(kData, &freq, 1) || !put(ftype() == 0x103 ? kParm + 3 : kParm, &zero, 1) ||
        !put(kParm + 4, kBuf, 2) || !put(kParm + 6, &zero, 1) ||
        (ftype() == 0x102 && !put(kParm + 1, &high, 1)))
        return kDrvNoCpuAnswer;
    uint8_t st = 0;
    if (const int32_t rc = run(0, &st)) return rc;
    uint8_t b[7] = {};
    if (const int32_t rc = info(3, b)) return rc;
    // Copied before the next query, which reuses the buffer. setWindow needs both this byte and
    // the window, so it comes last.
    g.security = b[0];
    if (const int32_t rc = info(7, b)) return rc;
    std::memcpy(g.window, b, 4);
    return setWindow(false);
}

int32_t flash_eraseblocks(uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last; ++i) {
        OcdrBlock b{};
        if (!dev_block(i, &b)) return kDrvInternal;
        std::vector<uint8_t> blank;
        try {
            blank.assign(b.size, 0xFF); // the block's own size
        } catch (const std::bad_alloc&) {
            return kDrvNoMemory;
        }
        // 0 means the block is known to be blank and needs no command. A negative result means its
        // content is not known, so the chip is asked with command 8; a positive one goes straight
        // to the erase.
        const int known = kc_compare(b.first, b.size, blank.data());
        if (known == 0) continue;
        uint8_t st = 0;
        if (known < 0) {
            if (const int32_t rc = blockCmd(8, b.number, &st)) return rc;
            if (st == 0) {
                kc_store(b.first, b.size, blank.data());
                continue;
            }
        }
        // Reached only when a block really needs erasing, so a range that is already blank
        // succeeds even with flash programming disabled.
        if (const int32_t rc = flash_precheck()) return rc;
        // Forgotten before the erase and stored again only on success, so a failure leaves no
        // outdated content in the cache.
        kc_forget(b.first, b.size);
        for (int tries = 0;; ++tries) {
            if (tries == 10) return kDrvFlashErase;
            if (const int32_t rc = blockCmd(3, b.number, &st)) return rc;
            if (st == 0) break;
            if (st == 16) return kDrvFlashSecurity;
            // Only status 26 is worth another attempt, up to ten commands in all.
            if (st != 26) return kDrvFlashErase;
        }
        kc_store(b.first, b.size, blank.data());
    }
    if (exstate_kind() == OCDR_KIND_LTPX4) pause(5);
    return 0;
}

int32_t flash_write(uint32_t first, uint32_t last, uint32_t start, const uint8_t* data,
                    uint32_t length) {
    if (const int32_t rc = flash_precheck()) return rc;
    if (!chunksFit(length)) return kDrvFlashWrite;
    const uint32_t size = dev_flvalue3();
    kc_forget(start, length);
    static const uint8_t kFF[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t at = 0; at < length; at += size) {
        const uint8_t* p = data + at;
        // Words of 0xFF at both ends are left out, as erased flash already holds them; this relies
        // on the blocks having been erased. In a chunk of 256 with 8 such bytes in front and 4
        // behind, lo is 8, hi is 252 and the count is 61.
        uint32_t lo = 0, hi = size;
        while (lo < hi && std::memcmp(p + lo, kFF, 4) == 0)
            lo += 4;
        while (hi > lo && std::memcmp(p + hi - 4, kFF, 4) == 0)
            hi -= 4;
        if (lo == hi) continue;
        if (!put(kData, p + lo, hi - lo)) return kDrvNoCpuAnswer;
        if (const int32_t rc = putAddress(start + at + lo, uint8_t((hi - lo) / 4))) return rc;
        // A retry after status 28 repeats the command alone; the data and the address are not sent
        // again.
        for (int tries = 0;; ++tries) {
            if (tries == 10) return kDrvFlashWrite;
            uint8_t st = 0;
            if (const int32_t rc = run(4, &st)) return rc;
            if (st == 0) break;
            if (st == 24) return kDrvFlashModePin;
            if (st == 16) return kDrvFlashSecurity;
            if (st != 28) return kDrvFlashWrite;
        }
    }
    // Whole blocks are verified, so first and last must be the blocks that hold the range. The
    // cache takes the new data only after all of them pass.
    for (uint32_t i = first; i <= last; ++i) {
        OcdrBlock b{};
        if (!dev_block(i, &b)) return kDrvInternal;
        uint8_t st = 0;
        if (const int32_t rc = blockCmd(6, b.number, &st)) return rc;
        if (st != 0) return kDrvFlashVerify;
        // The monitor's block was rewritten with its default clock ratio.
        if (i + 1 == dev_blockcount() && chip_feature(1)) clk_ratioreset();
    }
    kc_store(start, length, data);
    return 0;
}

int32_t flash_program(uint32_t first, uint32_t last, uint32_t start, const uint8_t* data,
                      uint32_t length) {
    if (!chunksFit(length)) return kDrvFlashWrite; // refused before anything is erased
    if (const int32_t rc = flash_eraseblocks(first, last)) return rc;
    return flash_write(first, last, start, data, length);
}

// The window is restored first because that needs the resident mailbox. Resident mode is left even
// if this fails, and the earlier error is then the one returned.
int32_t flash_finish(int leave) {
    int32_t rc = setWindow(true);
    if (!mon_leave_resident()) return kDrvNoCpuAnswer;
    if (leave == 1) {
        const int32_t l = flash_leave();
        if (!rc) rc = l;
    }
    return rc;
}

// Undoes flash_begin with normal monitor writes, so flash_finish must have left resident mode
// first. The marker goes last, as it was the last thing changed.
int32_t flash_restore(const uint8_t* ffee0, const uint8_t* ffc00, uint32_t sp, int leave) {
    const uint8_t s[2] = {uint8_t(sp), uint8_t(sp >> 8)};
    if (!mon_write(kSp, 2, s)) return kDrvNoCpuAnswer;
    for (const Mask& k : g.masks)
        if (const uint32_t a = maskAt(k); a && !mon_write(a, 2, k.saved)) return kDrvNoCpuAnswer;
    if (!mon_write(kParm, 2048, g.f0800.data())) return kDrvNoCpuAnswer;
    mon_write(kData, 544, ffc00);
    mon_write(0xFFEE0, 8, ffee0);
    if (!chip_feature(0x10) && g.marker == 0x5A)
        if (const int32_t rc = markerSequence(0x5A, false)) return rc;
    return leave == 1 ? flash_leave() : 0;
}

// Needs the registers saved by flash_enter; without that call it would write the initial zeros.
int32_t flash_leave() {
    if (!change(g_clock.commMode, g.savedCkc) || !wr(kCss, g.savedCss)) return kDrvNoCpuAnswer;
    return adp_setmodes(1, 0xFF) ? 0 : kDrvNoCpuAnswer;
}

} // namespace ocdr
