/*
 * Supplies the two hooks that run before and after work on a flash area. Opening either sends the
 * enter command or, for older adapter firmware, copies a loader out of the new image into RAM and
 * redirects a jump slot to it. The job's loaded flag and saved register bytes link the two hooks:
 * closing collects the outstanding reply and restores the registers only if the loader was
 * started.
 */
#include "loader.h"
#include "adpusb.h"

#include <emuusb.h>

#include <vector>

namespace {

constexpr uint32_t kOut = 5000, kIn = 55000;
constexpr uint32_t kRegs = 0xFFFFF100, kGo = 0xFFFFF162;
// Both ends are inclusive: 0x1400 bytes, or 20 pieces of 256. Image offset 0x3F0 lands at
// 0x3FFBAF0.
constexpr uint32_t kRamBase = 0x3FFB700, kFrom = 0x3F0, kTo = 0x17EF, kPiece = 256;

void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t half(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Reads WIDTH x COUNT bytes at A into OUT.
bool memRead(uint8_t width, uint8_t count, uint32_t a, std::vector<uint8_t>& out) {
    uint8_t ops[6] = {width, count};
    le32(ops + 2, a);
    // The data follows 4 leading reply bytes, which are dropped below.
    std::vector<uint8_t> reply(4 + size_t(width) * count);
    if (!adpControl(0x02, ops, sizeof ops, reply.data(), reply.size(), kOut, kIn)) return false;
    out.assign(reply.begin() + 4, reply.end());
    return true;
}

bool memWrite(uint8_t width, uint8_t count, uint32_t a, const uint8_t* data) {
    std::vector<uint8_t> ops = {width, count, 0, 0, 0, 0};
    le32(ops.data() + 2, a);
    ops.insert(ops.end(), data, data + size_t(width) * count);
    uint8_t reply[4];
    return adpControl(0x03, ops.data(), ops.size(), reply, sizeof reply, kOut, kIn);
}

bool selfTest(uint8_t on) {
    uint8_t reply[4];
    return adpControl(0x04, &on, 1, reply, sizeof reply, kOut, kIn);
}

// The jump word's target: its low half-word must be of the 0x0780 form.
bool jumpTarget(const uint8_t* w, uint32_t add, uint32_t& target) {
    // The target's upper 6 bits sit in the first half-word and its lower 16 in the second: 0x0781
    // and 0x1234 give 0x11234, to which ADD is added.
    const uint16_t lo = half(w), hi = half(w + 2);
    if ((lo & ~0x3Fu) != 0x0780) return false;
    target = ((uint32_t(lo & 0x3F) << 16) | hi) + add;
    return true;
}

bool runLoader(FlashJob* j) {
    // Area 0's data must hold the loader (0x3F0-0x17EF) within the image.
    if (j->areaSize[0] == 0 || j->areaStart[0] != 0 || j->areaSize[0] <= kTo) return false;
    const uint8_t* img = j->image.data() + (j->areaStart[0] - j->imageStart);
    std::vector<uint8_t> b;
    if (!selfTest(1) || !memRead(2, 4, kRegs, b)) return false;
    // closeArea writes these 8 bytes back.
    std::copy(b.begin(), b.end(), j->saved);
    const uint8_t ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (!memWrite(2, 4, kRegs, ff)) return false;
    uint32_t t = 0;
    // The slot's address is dug out of the running firmware by following two jumps. Each expected
    // half-word is checked, so an unfamiliar layout ends here before the loader or slot is
    // written.
    if (!memRead(4, 1, 0, b) || !jumpTarget(b.data(), 0xBC, t)) return false;
    if (!memRead(4, 2, t, b) || half(b.data()) != 0x0624) return false;
    const uint16_t base = half(b.data() + 2);
    if (!memRead(4, 1, 0x310, b) || !jumpTarget(b.data(), 0x318, t)) return false;
    if (!memRead(4, 1, t, b) || half(b.data()) != 0x5724) return false;
    // Bit 0 is dropped and the upper half filled with ones: 0x8005 with base 0x1000 gives
    // 0xFFFF9004.
    const uint32_t slot = ((uint32_t(half(b.data() + 2)) & 0xFFFE) | 0xFFFF0000u) + base;
    uint32_t entry = 0;
    if (!jumpTarget(img + kFrom, kFrom, entry)) return false;
    for (uint32_t off = kFrom; off <= kTo; off += kPiece)
        if (!memWrite(4, kPiece / 4, off + kRamBase, img + off)) return false;
    uint8_t w[4];
    // The slot is changed only after the whole loader is in RAM, so it cannot lead to a partial
    // copy.
    le32(w, entry + kRamBase);
    if (!memWrite(4, 1, slot, w)) return false;
    const uint8_t go = 0x80;
    if (!memWrite(1, 1, kGo, &go)) return false;
    // The old firmware hands over to the loader: its reply comes after the area.
    const uint8_t off = 0;
    // No reply is fetched here; closeArea reads it.
    if (!adpControl(0x04, &off, 1, nullptr, 0, kOut, kIn)) return false;
    uint8_t r[2];
    if (!usbRead(r, 2, kIn) || r[0] != 0) return false;
    j->loaded = true;
    return true;
}

bool openArea(FlashJob* j) {
    j->loaded = false;
    if (j->area == 0 || j->radio) return flashEnterUpdate(j);
    // 0 means not asked yet; the version is then kept in the job for later areas.
    if (j->version == 0) {
        uint8_t reply[52];
        if (!adpControl(0x06, nullptr, 0, reply, sizeof reply, kOut, kIn)) return false;
        const int v = adpVersionOf(reply);
        if (v < 0) return false;
        j->version = uint32_t(v);
    }
    if (j->version >= 600) return flashEnterUpdate(j);
    return runLoader(j);
}

// The outstanding reply must be read first, or the next command would take it for its own. The
// chain stops at the first failure.
bool closeArea(FlashJob* j) {
    if (!j->loaded) return true;
    j->loaded = false;
    uint8_t pending[4];
    return usbRead(pending, 4, kIn) && selfTest(1) && memWrite(2, 4, kRegs, j->saved) &&
           selfTest(0);
}

int digit(uint8_t c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

} // namespace

int adpVersionOf(const uint8_t* r) {
    // The dot's place gives the form: "6.00" becomes 600 and "12.34" becomes 1234. A character
    // that is not a digit gives -1.
    if (r[6] == '.') {
        const int d1 = digit(r[5]), d2 = digit(r[7]), d3 = digit(r[8]);
        return d1 < 0 || d2 < 0 || d3 < 0 ? -1 : 100 * d1 + 10 * d2 + d3;
    }
    if (r[7] == '.') {
        const int d1 = digit(r[5]), d2 = digit(r[6]), d3 = digit(r[8]), d4 = digit(r[9]);
        return d1 < 0 || d2 < 0 || d3 < 0 || d4 < 0 ? -1 : 1000 * d1 + 100 * d2 + 10 * d3 + d4;
    }
    return -1;
}

const FlashAreaHooks kAdapterAreaHooks = {openArea, closeArea};
