// The flash routines' commands over the chip's code flash.
#include "flashr.h"

#include <cstdio>

namespace hwsim {

namespace {

// Carries out flash commands directly on the chip's memory: run serves code flash by command byte,
// call serves data flash by routine entry address. Both take parameters from chip memory, describe
// the request in the token, and let a forced status answer before any work is done. Flash bytes
// are changed through chip.program, because plain writes leave flash alone on a laid-out chip. The
// security byte and window stored by command 10 stay in FlashR, where command 9 reports them.
std::string hexs(uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*x", digits, v);
    return b;
}

} // namespace

bool FlashR::block(const ChipR& chip, uint32_t n, uint32_t* first, uint32_t* size) const {
    if (!chip.laidOut) return false;
    // Table entries hold inclusive last addresses, hence the + 1 in the size, and blocks may
    // differ in length.
    if (!fixedSize && !chip.blocks.empty()) {
        if (n >= chip.blocks.size()) return false;
        *first = chip.blocks[n].first;
        *size = chip.blocks[n].second - chip.blocks[n].first + 1;
        return true;
    }
    // With romEnd FFFF and blocks of 4000, numbers 0 to 3 are valid; a tail shorter than a block
    // has no number.
    if (n >= (chip.romEnd + 1) / blockSize) return false;
    *first = n * blockSize;
    *size = blockSize;
    return true;
}

uint8_t FlashR::run(ChipR& chip, std::string* token) {
    const uint8_t cmd = chip.read(0xFFEE2);
    auto at = [&](uint32_t a) { return uint32_t(chip.read(a)); };
    // Makes the same choice between table and fixed size as block(), so both agree on the last
    // valid number; 0 on a plain chip makes each block unknown.
    const uint32_t blocks = chip.laidOut ? (!fixedSize && !chip.blocks.empty()
                                                ? uint32_t(chip.blocks.size())
                                                : (chip.romEnd + 1) / blockSize)
                                         : 0;
    // The block number: two bytes at F0800 for type 103, else F0803 (and
    // the high byte at F0804 for type 102).
    const int type = flashType >= 0 ? flashType : chip.flashType;
    // With 12 at F0803 and 01 at F0804, type 102 selects block 112 and a type other than 102 or
    // 103 selects block 12.
    const uint32_t block = type == 0x103   ? at(0xF0800) | at(0xF0801) << 8
                           : type == 0x102 ? at(0xF0803) | at(0xF0804) << 8
                                           : at(0xF0803);
    const uint32_t addr = at(0xF0800) | at(0xF0801) << 8 | at(0xF0802) << 16;
    // Shares F0803 with the block number; the command decides which reading applies.
    const uint32_t count = at(0xF0803);
    *token = "f" + hexs(cmd, 2);
    if (cmd == 3 || cmd == 6 || cmd == 8) *token += ".b" + hexs(block, 1);
    if (cmd == 4 || cmd == 9) *token += "@" + hexs(addr, 5) + "#" + hexs(count, 2);
    auto f = forced.find(cmd);
    // Each forced answer uses up one count and leaves flash untouched; at zero the command works
    // normally again.
    if (f != forced.end() && f->second.count > 0) {
        --f->second.count;
        *token += "=" + hexs(f->second.status, 2);
        return f->second.status;
    }
    uint32_t first = 0, size = 0;
    const bool known = block < blocks && this->block(chip, block, &first, &size);
    switch (cmd) {
    case 0:
        return 0;
    case 6:
        return known ? 0 : 5;
    case 3:
        if (!known) return 5;
        for (uint32_t i = 0; i < size; ++i)
            chip.program(first + i, 0xFF);
        return 0;
    // The count is in 4-byte words: with romEnd FFFF, address FFFC takes one word, while two are
    // refused before anything is written.
    case 4:
        // Programming clears bits only.
        if (!chip.laidOut || addr + count * 4 > chip.romEnd + 1) return 5;
        for (uint32_t i = 0; i < count * 4; ++i)
            chip.program(addr + i, uint8_t(chip.read(addr + i) & chip.read(0xFFC00 + i)));
        return 0;
    case 8:
        if (!known) return 5;
        for (uint32_t i = 0; i < size; ++i)
            if (chip.read(first + i) != 0xFF) return 1;
        return 0;
    case 9: {
        // FFFF is resolved only when reported, so with four blocks the window's end reads 3, while
        // winLast itself keeps FFFF.
        const uint16_t last = winLast == 0xFFFF ? uint16_t(blocks ? blocks - 1 : 0) : winLast;
        const uint8_t info[7] = {security, 0, 0, 0, 0, 0, 0};
        const uint8_t window[7] = {uint8_t(winFirst), uint8_t(winFirst >> 8), uint8_t(last),
                                   uint8_t(last >> 8), 0, 0, 0};
        const uint8_t* p = count == 3 ? info : window;
        for (uint32_t i = 0; i < 7; ++i)
            chip.write(0xFFC00 + i, p[i]);
        return count == 3 || count == 7 ? 0 : 5;
    }
    case 10:
        security = chip.read(0xFFC00);
        winFirst = uint16_t(at(0xFFC01) | at(0xFFC02) << 8);
        winLast = uint16_t(at(0xFFC03) | at(0xFFC04) << 8);
        *token += "." + hexs(winFirst, 1) + "-" + hexs(winLast, 1);
        return 0;
    default:
        return 5;
    }
}

// The return value only tells whether the entry is known; a failed check still returns true, with
// its status in *result.
bool FlashR::call(ChipR& chip, uint32_t entry, uint8_t* result, std::string* token) {
    auto at = [&](uint32_t a) { return uint32_t(chip.read(a)); };
    const uint32_t p0 = at(0xF0FF0) | at(0xF0FF1) << 8, p1 = at(0xF0FF2) | at(0xF0FF3) << 8;
    *result = 0;
    switch (entry) {
    case 0xF0C12: // open, finish, the entry-8 work: nothing to do here
    case 0xF0C1F:
    case 0xF0C2C:
        *token = "c" + hexs(entry & 0xFFF, 3);
        break;
    case 0xF0C39:
    case 0xF0C5A:
    case 0xF0CDB:
        *token = "c" + hexs(entry & 0xFFF, 3) + "." + hexs(p0 & ~0x7FFu, 4);
        break;
    case 0xF0C84:
        *token = "c" + hexs(entry & 0xFFF, 3) + "@" + hexs(p1, 4) + "#" + hexs(p0, 2);
        break;
    default:
        return false;
    }
    auto f = dforced.find(entry);
    if (f != dforced.end() && f->second.count > 0) {
        --f->second.count;
        *result = f->second.status;
        *token += "=" + hexs(*result, 2);
        return true;
    }
    // The offset is rounded down to a 2048-byte block: p0 of 0A34 becomes 0800, giving E6000.
    const uint32_t block = 0xE5800 + (p0 & ~0x7FFu);
    switch (entry) {
    case 0xF0C39:
        for (uint32_t i = 0; i < 2048; ++i)
            if (chip.read(block + i) != 0xFF) *result = 1;
        break;
    case 0xF0C5A:
        for (uint32_t i = 0; i < 2048; ++i)
            chip.program(block + i, 0xFF);
        break;
    case 0xF0C84: {
        // Words from FFC00 into data flash at E5800 + offset, bits cleared.
        // device-side choice: a word whose mark at FFD00 says blank (bit 6)
        // must still be erased, else the routine answers 1 and writes nothing.
        const uint32_t a = 0xE5800 + p1;
        // There is one mark byte per word: word 2 has its mark at FFD02 and its data at a + 8 to a
        // + 11. All words are checked before the first is programmed.
        for (uint32_t w = 0; w < p0; ++w) {
            if (!(chip.read(0xFFD00 + w) & 0x40)) continue;
            for (uint32_t i = 0; i < 4; ++i)
                if (chip.read(a + w * 4 + i) != 0xFF) *result = 1;
        }
        if (*result) {
            *token += "=01";
            break;
        }
        for (uint32_t i = 0; i < p0 * 4; ++i)
            chip.program(a + i, uint8_t(chip.read(a + i) & chip.read(0xFFC00 + i)));
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace hwsim
