// The second-core chip's layout from a device file (the MI areas, the
// code-flash blocks of the FL items, the flash type of the OD items) and the
// monitor's stop context.
#include "chipr.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace hwsim {

namespace {

uint32_t get16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8);
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}

} // namespace

// FL: kind 1 the block count, kind 2 sub i the last address of block i.
// OD: kind 14 the flash-type code.
void ChipR::items(const std::vector<uint8_t>& b, uint32_t off, uint32_t count, bool fl,
                  std::vector<uint32_t>& lasts) {
    for (uint32_t k = 0; k < count; ++k) {
        const size_t r = off + size_t(k) * 8;
        const uint32_t kind = get16(b, r), sub = get16(b, r + 2), value = get32(b, r + 4);
        if (fl && kind == 1 && sub == 0) flCount = value;
        if (fl && kind == 2 && sub < 4096) {
            if (lasts.size() <= sub) lasts.resize(sub + 1, 0);
            lasts[sub] = value;
        }
        // device-side choice: a code of 16 bits is the type itself, else
        // its high half.
        if (!fl && kind == 14 && sub == 0) flashType = uint16_t(value > 0xFFFF ? value >> 16 : value);
    }
}

bool ChipR::layout(const std::string& path, std::string& why) {
    std::vector<uint32_t> lasts;
    flCount = 0;
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    if (b.size() < 80) return why = "no device file " + path, false;
    const uint32_t entries = get16(b, 76);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t d = 80 + size_t(i) * 12;
        if (d + 12 > b.size()) return why = "short directory", false;
        const uint32_t count = get16(b, d + 2), off = get32(b, d + 4);
        if ((b[d] == 'F' && b[d + 1] == 'L') || (b[d] == 'O' && b[d + 1] == 'D')) {
            if (uint64_t(off) + uint64_t(count) * 8 > b.size()) return why = "short items", false;
            items(b, off, count, b[d] == 'F', lasts);
            continue;
        }
        if (b[d] != 'M' || b[d + 1] != 'I') continue;
        if (uint64_t(off) + uint64_t(count) * 16 > b.size()) return why = "short MI", false;
        for (uint32_t k = 0; k < count; ++k) {
            const size_t r = off + size_t(k) * 16;
            const uint32_t first = get32(b, r), last = get32(b, r + 4), kind = get16(b, r + 8);
            if (first > 0xFFFFF || last > 0xFFFFF || last < first) continue;
            if (kind == 0) romEnd = last;
            if (kind == 1) ramFirst = first, ramLast = last;
            if (kind == 10) dfFirst = first, dfLast = last;
            if (kind == 39) mirT = first, mirU = last;
            if (kind == 41) mirS = first;
        }
    }
    // The block table: block i ends at its item, the next one follows.
    blocks.clear();
    uint32_t first = 0;
    for (size_t i = 0; i < flCount && i < lasts.size(); ++i) {
        if (lasts[i] < first || lasts[i] > romEnd) break;
        blocks.emplace_back(first, lasts[i]);
        first = lasts[i] + 1;
    }
    if (blocks.size() != flCount) blocks.clear();
    for (uint32_t a = 0; a <= romEnd; ++a)
        mem[a] = 0xFF;
    for (uint32_t a = dfFirst; a <= dfLast; ++a)
        mem[a] = 0xFF;
    laidOut = true;
    return true;
}

void ChipR::stopContext(uint32_t pc, uint8_t psw, uint16_t userSp) {
    for (uint32_t i = 0; i < 8; ++i)
        mem[0xF07E0 + i] = mem[0xFFEF8 + i];
    mem[0xF07E8] = uint8_t(pc);
    mem[0xF07E9] = uint8_t(pc >> 8);
    sp = uint16_t(userSp - 2);
    mem[0xF0000 + sp] = uint8_t((pc >> 16) & 0x0F);
    mem[0xF0000 + uint16_t(sp + 1)] = psw;
    mem[0xFFFF8] = uint8_t(sp);
    mem[0xFFFF9] = uint8_t(sp >> 8);
}

} // namespace hwsim
