/*
 * Turns a monitor file into the image for the chip and builds the byte sequences and values used
 * in talking to it. The fields must be read first, because patching the image overwrites the area
 * they come from; the clock patch then works from the same copy. Both patch functions test the
 * addresses taken from the fields before their first write, so a false result leaves the image as
 * it was. The encoders for speeds, frequencies, frames and programming parameters keep no state.
 */
#include "wyq0image.h"

#include <algorithm>
#include <cstring>

// A placeholder for the target code: the break tests' accesses read and
// write the four bytes 00 01 02 03 at offset 0x50.
const uint8_t kChkWyq0RamBlock[96] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

namespace {

// Marks an optional field as unset: its step is skipped or a default is used.
constexpr uint32_t kNone = 0xFFFFFFFF;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A write of LEN bytes at AT stays inside the image.
bool inside(uint32_t at, uint32_t len) {
    // Subtracting avoids wraparound: 0xFFFFFFFE plus 4 would give 2 and seem to fit.
    return at <= kChkWyq0ImageSize && len <= kChkWyq0ImageSize - at;
}

// The value paired with key 1 in the four clock-select pairs.
bool keyOne(const ChkMonParams& p, uint8_t* v) {
    for (int i = 0; i < 4; ++i)
        if (p.p790[2 * i] == 1) {
            *v = p.p790[2 * i + 1];
            return true;
        }
    return false;
}

uint8_t sum(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = uint8_t(s + p[i]);
    return s;
}

} // namespace

// F must hold at least 0x7B0 bytes; the 32-bit fields are stored low byte first.
ChkMonParams chkWyq0Params(const uint8_t* f) {
    ChkMonParams p{};
    p.p724 = le32(f + 0x724);
    p.p728 = le32(f + 0x728);
    p.p72c = le32(f + 0x72C);
    p.p740 = le32(f + 0x740);
    p.p744 = le32(f + 0x744);
    p.p748 = le32(f + 0x748);
    p.p74c = le32(f + 0x74C);
    p.p750 = le32(f + 0x750);
    std::memcpy(p.p760, f + 0x760, sizeof p.p760);
    p.p770 = le32(f + 0x770);
    p.p774 = le32(f + 0x774);
    p.p778 = le32(f + 0x778);
    p.p77c = le32(f + 0x77C);
    p.p780 = le32(f + 0x780);
    p.p784 = le32(f + 0x784);
    p.p788 = le32(f + 0x788);
    p.p78c = f[0x78C];
    p.p78d = f[0x78D];
    p.p78e = f[0x78E];
    std::memcpy(p.p790, f + 0x790, sizeof p.p790);
    p.p7a4 = f[0x7A4];
    p.p7a8 = le32(f + 0x7A8);
    p.p7ac = le32(f + 0x7AC);
    return p;
}

// Writes four bytes holding a 22-bit distance, its top six bits in the first halfword. A jump from
// 0x800 to 4 has the distance 0xFFFFF804 and gives 0x07BF, 0xF804.
void chkWyq0JumpWord(uint8_t* image, uint32_t at, uint32_t target) {
    const uint32_t d = target - at;
    put16(image + at, 0x0780 | ((d >> 16) & 0x3F));
    put16(image + at + 2, d & 0xFFFF);
}

void chkWyq0BranchHalf(uint8_t* image, uint32_t at, uint32_t target) {
    const uint32_t d = target - at;
    // Distance bits 4 to 8 land in bits 11 to 15 and bits 1 to 3 in bits 4 to 6, so 0x10 gives
    // 0x0D82; higher bits are lost. The mask 0xFFFB drops bit 2, which would spill into bit 9; the
    // other low bits fall on ones already in 0x0582.
    put16(image + at, (((((d & 0xFFFB) << 4) | (d & 0x000E)) << 3) | 0x0582) & 0xFFFF);
}

bool chkWyq0PatchImage(uint8_t* image, const ChkMonParams& p, const uint8_t id[10]) {
    const bool second = p.p744 != p.p740 && p.p744 != kNone;
    const bool clear = p.p7a8 != kNone && p.p7ac != kNone;
    if (!inside(p.p740, 4) || (second && !inside(p.p744, 4)) || !inside(p.p770, 2) ||
        !inside(p.p778, 2) || (clear && (p.p7a8 > p.p7ac || p.p7ac >= kChkWyq0ImageSize)))
        return false;
    chkWyq0JumpWord(image, 0, p.p750);
    chkWyq0JumpWord(image, 0x60, p.p74c);
    // Twelve field bytes become six, each pair ORed, right behind the ten ID bytes at 0x70.
    for (int k = 0; k < 6; ++k)
        image[0x7A + k] = p.p760[2 * k] | p.p760[2 * k + 1];
    const uint8_t mark[4] = {0x80, 0x07, 0xFC, 0x0F};
    std::memcpy(image + 4, mark, 4);
    chkWyq0JumpWord(image, p.p740, p.p748);
    if (second) chkWyq0JumpWord(image, p.p744, p.p748);
    std::memcpy(image + 0x70, id, 10);
    // Wipes the parameter fields from the image; from here on only the copy in P has them.
    std::memset(image + 0x700, 0xFF, 0x100);
    chkWyq0JumpWord(image, 0x800, 4);
    chkWyq0BranchHalf(image, p.p770, p.p774);
    chkWyq0BranchHalf(image, p.p778, p.p77c);
    if (clear) {
        std::memset(image + 0x0C, 0xFF, 4);
        // The end address is included, hence the + 1: 0x2000 to 0x20FF clears 256 bytes.
        std::memset(image + p.p7a8, 0, p.p7ac - p.p7a8 + 1);
    }
    // Comes after the optional clearing, so the RAM block is complete at 0x1000, where the run
    // tests start.
    std::memset(image + 0x1000, 0, 0x1000);
    std::memcpy(image + 0x1000, kChkWyq0RamBlock, sizeof kChkWyq0RamBlock);
    return true;
}

bool chkWyq0PatchClock(uint8_t* image, const ChkMonParams& p, uint32_t fKHz) {
    const bool select = p.p780 != kNone;
    uint8_t first = 0, second = 0;
    if ((select && (!keyOne(p, &first) || !inside(p.p780, 2))) || !keyOne(p, &second) ||
        !inside(p.p784, 2) || !inside(p.p788, 2) || p.p78d == 0)
        return false;
    // 0xFF means no factor. Multiplying first keeps precision: 8000 kHz times 4 divided by 2 is
    // 16000, so m is 16.
    uint32_t g = fKHz;
    if (p.p78e != 0xFF) g *= p.p78e;
    if (p.p78d != 0xFF) g /= p.p78d;
    uint8_t m = uint8_t(g / 1000);
    if (m < p.p78c) m = p.p78c;
    if (select) put16(image + p.p780, first);
    put16(image + p.p784, m);
    put16(image + p.p788, second);
    return true;
}

// Splits S into a byte and a shift: 600 becomes 150 with exponent 2. Bits shifted out are lost, so
// 601 gives the same; 16384 and above are refused.
bool chkWyq0SpeedParts(uint32_t s, uint8_t* exp, uint8_t* div) {
    uint8_t e = 0;
    while (e <= 6 && s >= (256u << e))
        ++e;
    if (e > 6) return false;
    *exp = e;
    *div = uint8_t(s >> e);
    return true;
}

// Three decimal digits and an exponent: 12.5 becomes 1 2 5 with 5, and 8.0 becomes 8 0 0 with 4.
// Further digits are cut off.
bool chkWyq0FreqBytes(double f, uint8_t out[4]) {
    if (f < double(0.01f) || f > 100) return false;
    uint32_t v;
    uint8_t e;
    if (f >= 10) {
        e = 5;
        v = uint32_t(f * 10);
    } else if (f >= 1) {
        e = 4;
        v = uint32_t(f * 100);
    } else if (f >= double(0.1f)) {
        e = 3;
        v = uint32_t(f * 1000);
    } else {
        e = 2;
        v = uint32_t(f * 10000);
    }
    const uint32_t d0 = (v / 100) & 0x0F;
    out[0] = uint8_t(d0);
    out[1] = uint8_t(((v - 100 * d0) / 10) & 0x0F);
    out[2] = uint8_t(v % 10);
    out[3] = e;
    return true;
}

std::vector<uint8_t> chkChipCommand(uint8_t cmd, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(data.size() + 5);
    f[0] = 0x01;
    f[1] = uint8_t(data.size() + 1);
    f[2] = cmd;
    std::copy(data.begin(), data.end(), f.begin() + 3);
    // Length, command, data and this byte add up to 0 modulo 256: command 0x70 without data gives
    // 01 01 70 8F 03.
    f[data.size() + 3] = uint8_t(-sum(f.data() + 1, data.size() + 2));
    f[data.size() + 4] = 0x03;
    return f;
}

std::vector<uint8_t> chkChipData(const uint8_t* data, size_t n, bool last) {
    std::vector<uint8_t> f(n + 3);
    f[0] = 0x02;
    f[1] = uint8_t(n); // 256 goes as 0
    std::copy(data, data + n, f.begin() + 2);
    f[n + 2] = uint8_t(-sum(f.data() + 1, n + 1));
    // The end byte tells the last frame from one that has more to follow.
    f.push_back(last ? 0x03 : 0x17);
    return f;
}

bool chkWyq0ProgParams(uint32_t fKHz, const ChkMonParams& p, int port, uint32_t out[11]) {
    // The product is taken in 64 bits so it cannot overflow: 8000 kHz times 4 gives 32, without
    // the factor 8.
    const uint32_t d = p.p72c == 1 ? uint32_t((uint64_t(p.p7a4) * fKHz) / 1000) : fKHz / 1000;
    // Everything below divides by d, and a clock under 1000 kHz without the factor would make it
    // 0.
    if (d == 0) return false;
    const uint32_t v[11] = {10000,
                            2000,
                            (p.p728 == kNone ? 139000u : p.p728) / d,
                            0,
                            50,
                            120000,
                            30000 / d,
                            0,
                            20000000 / d,
                            (port == 0 ? 50u : 50000000u) / d,
                            20000000};
    std::memcpy(out, v, sizeof v);
    return true;
}
