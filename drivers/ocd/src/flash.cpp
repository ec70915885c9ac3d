// Flash programming through the chip's flash service.
#include "flash.h"

#include "devfile.h"
#include "monimage.h"
#include "session.h"
#include "tgt.h"

#include <drvframe.h>
#include <ocd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Erases, writes, verifies and rewrites the chip's flash by having the monitor call the flash
// service. An operation passes through ensureOpen, which saves the target's clock, stack and RAM
// and sets the service up, then through the block commands, and shutDown puts everything back.
// Each service command goes through command(), which places the command byte and parameters in
// target RAM and turns the returned status into a driver error. All of this shares g_fl: the
// settings, the service version with its RAM layout, the open flag and the saved target state.
// flash_set_version must run before opening, because the version picks the addresses and parameter
// formats.
constexpr uint16_t kCmd = 0xFEE2, kParamPtr = 0xFEE6, kWork = 0xFEE0, kStack = 0xFED0;
constexpr uint16_t kPcc = 0xFFFB, kIms = 0xFFF0, kFf2b = 0xFF2B, kF8d7 = 0xF8D7;

// The clock plan of target control for the saved PCC and the AMPH byte.
FlashClockPlan clockPlan(uint8_t pcc, uint8_t amph, bool newService) {
    // The divider starts as the current PCC value, so the plan keeps it unless tgt_clockplan
    // stores another one.
    uint8_t divider = pcc, good = 0;
    const uint32_t v = tgt_clockplan(pcc, amph, newService ? 1 : 0, &divider, &good);
    return {v, divider, good != 0};
}

// Target state taken by clockSetup, flash_open and flash_prepare and written back by clockRestore,
// flash_close and flash_end. It is valid only between those calls. sp holds the low byte first,
// and below holds the two bytes at SP-4.
struct Saved {
    uint8_t work[8];
    std::vector<uint8_t> buffer;
    uint8_t sp[2], below[2], pcc, ims, ff2b;
};

// The defaults describe a service below version 200: parameters at P, data at B. The bsize bytes
// from B reach 0xFEDF, just below kWork, so the saved span also covers P and the temporary stack
// at kStack. For example, 0xFD00 + 480 is 0xFEE0.
struct FlashState {
    uint32_t frequency = 0, disable = 0;
    uint32_t version = 100;
    bool second = false;
    uint16_t p = 0xFE00, b = 0xFD00, bsize = 480;
    bool open = false;
    Saved saved{};
};
FlashState g_fl;

// Version 200 is where the RAM layout, the parameter formats and some status meanings change.
bool v200() {
    return g_fl.version >= 200;
}

// Plain or checksummed target accesses of the environment.
bool rd(uint16_t a, uint32_t n, uint8_t* out, bool sum) {
    // The checksummed call takes its length as one byte, so a piece is at most 255 bytes. 480
    // bytes go as 255 + 225 with the checksum and as 256 + 224 without. On failure the earlier
    // pieces are already in OUT.
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min<uint32_t>(n - done, sum ? 255 : 256);
        if (!(sum ? ocd_mon_read_sum(uint16_t(a + done), uint8_t(k), out + done)
                  : ocd_mon_read(a + done, k, out + done)))
            return false;
        done += k;
    }
    return true;
}
bool wr(uint16_t a, uint32_t n, const uint8_t* data, bool sum) {
    // Split as in rd. A failure leaves the earlier pieces written on the target.
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min<uint32_t>(n - done, sum ? 255 : 256);
        if (!(sum ? ocd_mon_write_sum(uint16_t(a + done), uint8_t(k), data + done)
                  : ocd_mon_write(a + done, k, data + done)))
            return false;
        done += k;
    }
    return true;
}

// Read-modify-write of bit 5 at 0xF8D7, so the other seven bits keep their values. clockSetup sets
// it and clockRestore clears it, both only for the second family above version 100.
bool secondBit(bool set, bool sum) {
    uint8_t v = 0;
    if (!rd(kF8d7, 1, &v, sum)) return false;
    v = set ? uint8_t(v | 0x20) : uint8_t(v & ~0x20);
    if (!wr(kF8d7, 1, &v, sum)) return false;
    return true;
}

// Saves PCC, then switches to the clock the plan asks for. SUM selects checksummed accesses, used
// when the caller sets the clock as part of flash_prepare instead of flash_open.
int32_t clockSetup(bool sum) {
    ocd_adp_setstate(3, 0);
    uint8_t pcc = 0, amph = 0;
    if (!rd(kPcc, 1, &pcc, sum)) return kDrvNoCpuAnswer;
    // A negative position means the device has no such register, and the plan is then made with 0.
    const int32_t amphAt = devf_state().amph;
    if (amphAt >= 0 && !rd(uint16_t(amphAt), 1, &amph, sum)) return kDrvNoCpuAnswer;
    g_fl.saved.pcc = pcc;
    const FlashClockPlan plan = clockPlan(pcc, amph, g_fl.version > 100);
    // From version 200 on, a plan not marked good still passes at 2.4 V or more. With volt10 at
    // 25, version 300 goes on and version 110 stops with low voltage.
    if (!plan.good && (!v200() || plan.volt10 < 24)) return kDrvLowVoltage;
    if (plan.pcc != pcc) {
        // Only the low six bits come from the plan, and the top two stay as the chip had them. A
        // plan of 0x00 over a PCC of 0x84 writes 0x80.
        const uint8_t v = uint8_t((plan.pcc & 0x3F) | (pcc & 0xC0));
        if (!wr(kPcc, 1, &v, sum)) return kDrvNoCpuAnswer;
    }
    if (g_fl.version > 100 && g_fl.second && !secondBit(true, sum)) return kDrvNoCpuAnswer;
    return 0;
}

// Undoes clockSetup from the saved PCC, so it must follow a clockSetup that got as far as saving
// it.
int32_t clockRestore(bool sum) {
    if (!wr(kPcc, 1, &g_fl.saved.pcc, sum)) return kDrvNoCpuAnswer;
    if (g_fl.version > 100 && g_fl.second && !secondBit(false, sum)) return kDrvNoCpuAnswer;
    ocd_adp_setstate(1, 0);
    return 0;
}

// Errors of the status S of command CMD.
int32_t statusError(uint8_t cmd, uint8_t s) {
    // Status 5 is an error for every command except command 0 from version 200 on, where the
    // set-up goes on.
    if (s == 5 && (cmd != 0 || !v200())) return kDrvFlashBadStatus;
    // The same number means different things per command. Command 8, the blank check, has no case
    // here, so its callers get 0 and must judge status 27 themselves.
    switch (cmd) {
    case 14:
        return s == 1 ? kDrvFlashModePin : 0;
    case 3:
        return s == 26 ? kDrvFlashErase : s == 16 && v200() ? kDrvFlashSecurity : 0;
    case 4:
        return s == 24             ? kDrvFlashModePin
               : s == 28           ? kDrvFlashWrite
               : s == 16 && v200() ? kDrvFlashSecurity
                                   : 0;
    case 6:
        return s == 27 ? kDrvFlashVerify : 0;
    default:
        return 0;
    }
}

// The command byte, then the parameters into P, then the status.
int32_t command(uint8_t cmd, const uint8_t* params, uint32_t np, uint8_t* status = nullptr) {
    // The order matters: the command byte and parameters must be in RAM before ocd_mon_flashstat,
    // whose answer is the status. The raw status is handed out even when it maps to an error.
    if (!ocd_mon_write_sum(kCmd, 1, &cmd)) return kDrvNoCpuAnswer;
    if (np && !ocd_mon_write_sum(g_fl.p, uint8_t(np), params)) return kDrvNoCpuAnswer;
    uint8_t s = 0;
    if (!ocd_mon_flashstat(&s)) return kDrvFlashNoStatus;
    if (status) *status = s;
    return statusError(cmd, s);
}

// Parameters of a block command: the block number at P+7 or P+3.
int32_t blockCommand(uint8_t cmd, uint32_t block, uint8_t* status) {
    uint8_t p[8] = {};
    // The block number is the last byte sent, so the length is one more than its position: 4 bytes
    // from version 200 on, 8 below it.
    const uint32_t at = v200() ? 3 : 7;
    p[at] = uint8_t(block);
    return command(cmd, p, at + 1, status);
}

// Address, word count and buffer of the write and read commands.
uint32_t addrParams(uint32_t linear, uint8_t words, uint8_t* p) {
    // Linear 0x12345 with 64 words and B at 0xFC00 becomes 45 23 01 40 00 FC in hex. Below version
    // 200 the address sits at bytes 1 to 3, the count at 7 and the buffer at 8 and 9, with zeros
    // between. P needs room for 10 bytes.
    if (v200()) {
        const uint8_t q[6] = {uint8_t(linear), uint8_t(linear >> 8), uint8_t(linear >> 16),
                              words,           uint8_t(g_fl.b),      uint8_t(g_fl.b >> 8)};
        std::memcpy(p, q, 6);
        return 6;
    }
    const uint8_t q[10] = {0, uint8_t(linear), uint8_t(linear >> 8), uint8_t(linear >> 16), 0, 0,
                           0, words,           uint8_t(g_fl.b),      uint8_t(g_fl.b >> 8)};
    std::memcpy(p, q, 10);
    return 10;
}

const std::vector<DevfBlock>& blocks() {
    return devf_state().blocks;
}
// Both ends of a block are inclusive. An address outside every block gives -1, which the callers
// turn into kDrvInternal.
int blockOf(uint32_t linear) {
    for (size_t i = 0; i < blocks().size(); ++i)
        if (linear >= blocks()[i].first && linear <= blocks()[i].last) return int(i);
    return -1;
}

// Banked address of a linear one on chips with banks.
uint32_t memAddress(uint32_t linear) {
    // Addresses below 0x8000 are the same in both forms. Above, each 16 KB piece is a bank seen at
    // 0x8000: linear 0x12345 is piece 4, so bank 2, giving 0x2A345. flash_range_erase does the
    // reverse.
    if (linear < 0x8000 || !mem_layout().banked) return linear;
    return ((linear / 0x4000 - 2) << 16) | (0x8000 + linear % 0x4000);
}

// Open and prepare unless open; a failed preparation closes again.
int32_t ensureOpen() {
    // An already open service is reused, so several rewrites or erases with close false share one
    // set-up.
    if (g_fl.open) return 0;
    if (const int32_t r = flash_open()) return r;
    if (const int32_t r = flash_prepare(false)) {
        flash_close();
        return r;
    }
    g_fl.open = true;
    return 0;
}

// End and close; the first error of the two.
int32_t shutDown() {
    // The flag drops first, so even a failed shut-down makes the next ensureOpen start from the
    // beginning. flash_close runs even when flash_end fails, to restore as much as possible.
    g_fl.open = false;
    const int32_t e = flash_end(false);
    const int32_t c = flash_close();
    return e ? e : c;
}

} // namespace

void flash_load_settings() {
    // Zero means unset: the measured clock is used and erasing is allowed.
    uint32_t f = 0, d = 0;
    cfg_getnum("IEZJQ0_FLASHFREQUENCY", "FlashFrequency", &f);
    cfg_getnum("IEZJQ0_DISABLEFLASHPROGRAM", "DisableFlashProgram", &d);
    flash_set_settings(f, d);
}
void flash_set_settings(uint32_t frequency, uint32_t disable) {
    g_fl.frequency = frequency;
    g_fl.disable = disable;
}

void flash_set_version(uint32_t monVersion, bool secondFamily) {
    g_fl.second = secondFamily;
    // Outside the second family the version is raised to at least 300, so 110 becomes 300 there
    // but stays 110 in the second family.
    g_fl.version = !secondFamily && monVersion < 300 ? 300 : monVersion;
    if (v200()) {
        g_fl.p = 0xFD00;
        g_fl.b = 0xFC00;
        g_fl.bsize = 736;
    } else {
        g_fl.p = 0xFE00;
        g_fl.b = 0xFD00;
        g_fl.bsize = 480;
    }
}
uint32_t flash_version() {
    return g_fl.version;
}
uint16_t flash_buffer() {
    return g_fl.b;
}
bool flash_is_open() {
    return g_fl.open;
}

// Saves what the service will overwrite, then moves the stack. It must come before flash_prepare,
// which already writes to the buffer and the work area.
int32_t flash_open() {
    if (const int32_t r = clockSetup(false)) return r;
    Saved& s = g_fl.saved;
    if (!rd(kIms, 1, &s.ims, false)) return kDrvNoCpuAnswer;
    // Keeps the low five bits and sets the top three to 110, so 0x2C becomes 0xCC. The buffer is
    // saved after this write and restored before IMS goes back, so both copies run under the same
    // setting.
    const uint8_t ims = uint8_t((s.ims & 0x1F) | 0xC0);
    if (!wr(kIms, 1, &ims, false)) return kDrvNoCpuAnswer;
    s.buffer.assign(g_fl.bsize, 0);
    // The eight work bytes hold the command byte and the parameter pointer. Note the register
    // order: ocd_mon_getreg gives low then high, while ocd_mon_setreg takes high then low.
    if (!rd(kWork, 8, s.work, false) || !rd(g_fl.b, g_fl.bsize, s.buffer.data(), false) ||
        !ocd_mon_getreg(0, &s.sp[0], &s.sp[1]))
        return kDrvNoCpuAnswer;
    const uint16_t sp = uint16_t(s.sp[1] << 8 | s.sp[0]);
    if (!rd(uint16_t(sp - 4), 2, s.below, false)) return kDrvNoCpuAnswer;
    if (!ocd_mon_setreg(0, uint8_t(kStack >> 8), uint8_t(kStack))) return kDrvNoCpuAnswer;
    return 0;
}

int32_t flash_close() {
    const Saved& s = g_fl.saved;
    // The steps run back from the stack pointer to the clock, and the first failing step ends the
    // restore.
    if (!ocd_mon_setreg(0, s.sp[1], s.sp[0])) return kDrvNoCpuAnswer;
    const uint16_t sp = uint16_t(s.sp[1] << 8 | s.sp[0]);
    if (!wr(uint16_t(sp - 4), 2, s.below, false)) return kDrvNoCpuAnswer;
    if (!wr(g_fl.b, uint32_t(s.buffer.size()), s.buffer.data(), false) ||
        !wr(kWork, 8, s.work, false))
        return kDrvNoCpuAnswer;
    if (!wr(kIms, 1, &s.ims, false)) return kDrvNoCpuAnswer;
    return clockRestore(false);
}

// CLOCKSET is for callers that did not come through flash_open, which has already set the clock.
// Setting it twice would save the changed PCC as if it were the original.
int32_t flash_prepare(bool clockSet) {
    if (clockSet)
        if (const int32_t r = clockSetup(true)) return r;
    if (g_fl.version >= 300) {
        uint8_t v = 0;
        // The original byte is saved before bit 0 is set, and flash_end writes it back.
        if (!rd(kFf2b, 1, &g_fl.saved.ff2b, true)) return kDrvNoCpuAnswer;
        v = uint8_t(g_fl.saved.ff2b | 1);
        if (!wr(kFf2b, 1, &v, true)) return kDrvNoCpuAnswer;
    }
    if (!v200()) {
        // The service gets its frequency in Hz, low byte first, at the start of the buffer. The 2
        // to 20 MHz limits apply to the measured clock only: a measured 25 MHz becomes 20 MHz,
        // while a configured value is passed as it is.
        uint32_t f = ocd_measured_clock();
        f = std::clamp<uint32_t>(f, 2000000, 20000000);
        if (g_fl.frequency) f = g_fl.frequency;
        const uint8_t le[4] = {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)};
        if (!ocd_mon_write_sum(g_fl.b, 4, le)) return kDrvNoCpuAnswer;
    }
    const uint8_t pp[2] = {uint8_t(g_fl.p), uint8_t(g_fl.p >> 8)};
    if (!ocd_mon_write_sum(kParamPtr, 2, pp)) return kDrvNoCpuAnswer;
    uint8_t params[10] = {};
    // These two positions match the buffer address in the 10-byte form of addrParams. From version
    // 200 on, command 0 goes without parameters.
    params[8] = uint8_t(g_fl.b);
    params[9] = uint8_t(g_fl.b >> 8);
    if (const int32_t r = command(0, params, v200() ? 0 : 10)) return r;
    return command(14, nullptr, 0);
}

int32_t flash_end(bool clockSet) {
    // Must use the same version test as flash_prepare, or a byte that was not saved would be
    // written.
    if (g_fl.version >= 300 && !wr(kFf2b, 1, &g_fl.saved.ff2b, true)) return kDrvNoCpuAnswer;
    return clockSet ? clockRestore(true) : 0;
}

int32_t flash_erase_blocks(uint32_t first, uint32_t last) {
    // Both the rewrite and the plain range erase come here before any write, so this setting stops
    // them with the flash unchanged.
    if (g_fl.disable) return kDrvOcdReserved;
    for (uint32_t i = first; i <= last && i < blocks().size(); ++i) {
        const uint32_t num = blocks()[i].number;
        uint8_t s = 0;
        // The blank check comes first so that an already blank block, status 0, is spared an
        // erase. After an erase the check is repeated, and status 27 means the block still holds
        // data.
        if (const int32_t r = blockCommand(8, num, &s)) return r;
        if (s == 0) continue;
        if (const int32_t r = blockCommand(3, num, &s)) return r;
        if (const int32_t r = blockCommand(8, num, &s)) return r;
        if (s == 27) return kDrvFlashNotBlank;
    }
    return 0;
}

// IMAGE must begin at the start of block FIRST, because target addresses are counted from there.
// The blocks must already be erased, since runs of 0xFF are left out.
int32_t flash_write_blocks(uint32_t first, uint32_t last, const uint8_t* image, uint32_t size) {
    if (first >= blocks().size()) return kDrvInternal;
    const uint32_t a = blocks()[first].first;
    uint32_t w = devf_state().write_unit;
    // 256 is exactly the distance from B to P, so a default-sized piece stops short of the
    // parameters.
    if (w == 0 || w > g_fl.bsize) w = 256;
    // Whole words: a unit below one word (a byte-wise chip) writes a word at a time.
    w = std::max(w & ~3u, 4u);
    for (uint32_t off = 0; off < size; off += w) {
        const uint32_t n = std::min(w, size - off);
        // Blank words are trimmed at both ends, but blank words in the middle are sent. A 256-byte
        // piece with 8 blank bytes in front and 16 behind gives lo 8 and hi 240, so 58 words go to
        // an address 8 higher.
        uint32_t lo = 0, hi = n & ~3u;
        auto blank = [&](uint32_t at) {
            return std::all_of(image + off + at, image + off + at + 4,
                               [](uint8_t b) { return b == 0xFF; });
        };
        while (lo < hi && blank(lo))
            lo += 4;
        while (hi > lo && blank(hi - 4))
            hi -= 4;
        if (lo == hi) continue;
        // One checksummed transfer carries at most 255 bytes. A full 256-byte piece goes as 255
        // bytes and then 1.
        if (!ocd_mon_write_sum(g_fl.b, uint8_t(std::min<uint32_t>(hi - lo, 255)),
                               image + off + lo) ||
            (hi - lo > 255 &&
             !wr(uint16_t(g_fl.b + 255), hi - lo - 255, image + off + lo + 255, true)))
            return kDrvNoCpuAnswer;
        uint8_t p[10];
        const uint32_t np = addrParams(a + off + lo, uint8_t((hi - lo) / 4), p);
        if (const int32_t r = command(4, p, np)) return r;
    }
    // Verification waits until all data is written, then runs command 6 on each block, including
    // those where nothing was sent.
    for (uint32_t i = first; i <= last; ++i)
        if (const int32_t r = blockCommand(6, blocks()[i].number, nullptr)) return r;
    return 0;
}

int32_t flash_read4(uint32_t linear, uint8_t* out) {
    uint8_t p[10];
    // A word count of 0 is passed. The service leaves the four bytes at the start of the buffer,
    // from where they are fetched.
    const uint32_t np = addrParams(linear, 0, p);
    if (const int32_t r = command(15, p, np)) return r;
    return ocd_mon_read_sum(g_fl.b, 4, out) ? 0 : kDrvNoCpuAnswer;
}

int32_t flash_blank0() {
    uint8_t s = 0;
    if (const int32_t r = blockCommand(8, 0, &s)) return r;
    return s == 27 ? kDrvFlashNotBlank : 0;
}

// Applies the same voltage rule as clockSetup but writes nothing to the target, so it can run
// without opening the service.
int32_t flash_voltage_check() {
    uint8_t pcc = 0, amph = 0;
    if (!rd(kPcc, 1, &pcc, false)) return kDrvNoCpuAnswer;
    const int32_t amphAt = devf_state().amph;
    if (amphAt >= 0 && !rd(uint16_t(amphAt), 1, &amph, false)) return kDrvNoCpuAnswer;
    const FlashClockPlan plan = clockPlan(pcc, amph, g_fl.version > 100);
    return plan.good || (v200() && plan.volt10 >= 24) ? 0 : kDrvLowVoltage;
}

// Replaces N bytes and keeps the rest of the touched blocks. The whole blocks are read into an
// image, patched, erased and written back. With raw access the service is neither opened nor
// closed here.
int32_t flash_rewrite(uint32_t linear, uint32_t n, const uint8_t* data, bool close) {
    const bool raw = tgt_flags().raw_access;
    // A length of 0 gives no last block and ends as kDrvInternal.
    const int first = blockOf(linear), last = n ? blockOf(linear + n - 1) : -1;
    if (first < 0 || last < 0) return kDrvInternal;
    const uint32_t base = blocks()[size_t(first)].first;
    const uint32_t size = blocks()[size_t(last)].last - base + 1;
    std::vector<uint8_t> image(size, 0), read(size, 0), chunk;
    const uint32_t from = linear - base, to = from + n; // the new data in the image
    const bool block0 = first == 0;
    // The part of the image that belongs to block 0, which bounds the monitor overlay when the
    // range runs on into later blocks.
    const uint32_t size0 = block0 ? std::min(size, blocks()[0].last - base + 1) : 0;
    // Block 0 carries the monitor and, while areas are set, the extension
    // as flash holds it.
    auto monitor = [&] {
        if (!block0) return;
        mon_put_monitor(image.data(), size0);
        const TgtFlags& f = tgt_flags();
        if (raw || !f.rrm_areas) return;
        for (uint32_t a = f.rrm_first; a <= f.rrm_last && a < size0; ++a)
            image[a] = read[a];
    };
    auto place = [&] { std::memcpy(image.data() + from, data, n); };
    // A failing shut-down replaces the original error in the result.
    auto failed = [&](int32_t r) {
        if (raw || !g_fl.open) return r;
        const int32_t c = shutDown();
        return c ? c : r;
    };
    // Chunks up to the first one the new data changes.
    uint32_t off = 0;
    bool changed = false;
    // Looks for a real change before anything is erased. For a block at 0x1000 and 16 new bytes at
    // 0x1234, the chunks at 0x1000 and 0x1100 pass unchanged and the one at 0x1200 is the first
    // that can stop the loop.
    for (; off < size && !changed; off += 256) {
        const uint32_t k = std::min<uint32_t>(256, size - off);
        if (const int32_t r = mem_main_read(memAddress(base + off), k, image.data() + off))
            return failed(r);
        std::memcpy(read.data() + off, image.data() + off, k);
        // The overlay goes in before the comparison copy is taken, so monitor bytes alone do not
        // count as a change.
        if (block0 && off < mon_length()) monitor();
        chunk.assign(image.begin() + off, image.begin() + off + k);
        const uint32_t lo = std::max(off, from), hi = std::min(off + k, to);
        if (lo < hi) std::memcpy(image.data() + lo, data + (lo - from), hi - lo);
        changed = !std::equal(chunk.begin(), chunk.end(), image.begin() + off);
    }
    // Flash already holds the data, so the erase cycle is saved. CLOSE is still honoured.
    if (!changed) {
        if (close && !raw && g_fl.open) return shutDown();
        return 0;
    }
    // The rest that the new data does not cover.
    for (; off < size; off += 256) {
        const uint32_t k = std::min<uint32_t>(256, size - off);
        // Chunks lying wholly inside the new data need no read. Partly covered ones are read in
        // full, which is why place() must follow this loop.
        if (off >= from && off + k <= to) continue;
        if (const int32_t r = mem_main_read(memAddress(base + off), k, image.data() + off))
            return failed(r);
        std::memcpy(read.data() + off, image.data() + off, k);
    }
    place();
    // Comes after the new data so that the monitor wins where both claim the same bytes of block
    // 0.
    monitor();
    if (!raw)
        if (const int32_t r = ensureOpen()) return r;
    int32_t r = flash_erase_blocks(uint32_t(first), uint32_t(last));
    if (!r) r = flash_write_blocks(uint32_t(first), uint32_t(last), image.data(), size);
    if (!r && block0 && !raw) {
        // The copy re-read must be what was written, or the monitor is gone.
        r = mon_reread_block0();
        if (!r && !std::equal(image.begin(), image.begin() + size0, mon_copy())) r = kDrvFlashWrite;
    }
    // Block 0 may be half erased or wrong by now, so the host's copy can no longer stand for it.
    if (r && block0 && !raw) mon_forget_copy();
    if (r) return failed(r);
    if (close && !raw) return shutDown();
    return 0;
}

int32_t flash_range_erase(uint32_t addr, uint32_t n, bool close) {
    const bool raw = tgt_flags().raw_access;
    uint32_t linear = addr;
    // Bank 2 at 0xA345, given as 0x2A345, becomes 4 * 0x4000 + 0x2345 = 0x12345. An address
    // without bank bits is already linear.
    if (addr >> 16) linear = ((addr >> 16) + 2) * 0x4000 + (addr & 0x3FFF);
    const int first = blockOf(linear), last = n ? blockOf(linear + n - 1) : -1;
    if (first < 0 || last < 0) return kDrvInternal;
    if (!raw)
        if (const int32_t r = ensureOpen()) return r;
    int32_t r;
    if (raw) {
        // The erase works on whole blocks: everything in the first and last block goes, even
        // outside ADDR and N.
        r = flash_erase_blocks(uint32_t(first), uint32_t(last));
    } else if (first == 0) {
        r = mon_write_fresh(uint32_t(last), false); // only the monitor stays
    } else {
        r = flash_erase_blocks(uint32_t(std::max(first, 1)), uint32_t(std::max(last, 1)));
    }
    if (r) {
        if (raw) return r;
        g_fl.open = false;
        const int32_t c = flash_close();
        return c ? c : r;
    }
    if (close && !raw) return shutDown();
    return 0;
}

int32_t flash_erase_span(uint32_t first, uint32_t last, bool close) {
    // Both ends are inclusive: 0x1000 to 0x17FF gives 0x800 bytes.
    return flash_range_erase(first, last - first + 1, close);
}

void flash_reset() {
    // Only the host's state is cleared, and nothing is restored on the target. Settings and
    // version fall back to their defaults and must be set again.
    g_fl = FlashState{};
}
