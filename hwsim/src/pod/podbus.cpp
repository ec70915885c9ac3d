// The ORBPOD's bus decode.
#include "podbus.h"

namespace hwsim {

namespace {

// Each RAM and map word packs an address range. The low four bits of kCodes give the internal ROM
// size in 4 KB units, and bits 8-15 limit the banks.
constexpr uint32_t kCodes = 0x8040224, kRam0 = 0x8040200, kMap = 0x8040210, kMapCode = 0x8040220;

// The low half of WORD is the first address and the high half the last, both included. A zero word
// is an unused range; without the first test it would match address 0.
bool inRange(uint32_t word, uint32_t l) {
    return word && l >= (word & 0xFFFF) && l <= word >> 16;
}

} // namespace

PodBus::Layout PodBus::layout() const {
    if (frozen_) return frozenLayout_;
    Layout l{};
    l.codes = s_.word(kCodes);
    for (uint32_t i = 0; i < 3; ++i)
        l.ram[i] = s_.word(kRam0 + 4 * i);
    for (uint32_t i = 0; i < 4; ++i)
        l.map[i] = s_.word(kMap + 4 * i);
    l.mapCode = s_.word(kMapCode);
    return l;
}

void PodBus::freeze(bool on) {
    // layout() returns the old copy while frozen_ is set, so the flag must drop before the
    // registers are read again.
    frozen_ = false;
    if (on) frozenLayout_ = layout();
    frozen_ = on;
}

bool PodBus::locate(uint32_t a, bool monitor, uint32_t* at) const {
    const uint32_t l = a & 0xFFFF, bank = a >> 16 & 0xFF;
    if (monitor) {
        if (l < 0xC000)
            *at = 0x80000 + l;
        else if (l <= 0xF7FF)
            *at = 0x60000 + 4 * l;
        else if (l >= 0xFD00 && l <= 0xFEDF)
            *at = 0xA2C00 + 4 * l;
        else
            *at = 0xE0000 + 4 * (l - 0xF800);
        return true;
    }
    if (l >= 0xF800) {
        *at = 0xE0000 + 4 * (l - 0xF800);
        return true;
    }
    const Layout lay = layout();
    const uint32_t codes = lay.codes;
    if (bank && l >= 0x8000 && l <= 0xBFFF) {
        // The field counts four per bank: 0x20 admits banks 1 to 8. A higher bank reaches no store
        // and does not fall through to the ranges below.
        if (bank > (codes >> 8 & 0xFF) / 4) return false;
        *at = 0x4000 + 0x4000 * bank + l;
        return true;
    }
    // RAM is tested before ROM and the mapped areas, so it wins where they overlap.
    for (uint32_t r = 0; r < 3; ++r)
        if (inRange(lay.ram[r], l)) {
            *at = 0xA0000 + 4 * l;
            return true;
        }
    if (l < (codes & 0xF) * 0x1000u) {
        *at = l;
        return true;
    }
    for (uint32_t i = 0; i < 4; ++i)
        if (inRange(lay.map[i], l) && (lay.mapCode >> (8 * i) & 0xFF)) {
            *at = 0x60000 + l;
            return true;
        }
    return false;
}

uint8_t PodBus::read8(uint32_t a, bool monitor) const {
    uint32_t at = 0;
    return locate(a, monitor, &at) ? s_.get(at) : 0xFF; // unmapped reads 0xFF
}

void PodBus::write8(uint32_t a, uint8_t v, bool monitor) {
    uint32_t at = 0;
    if (!locate(a, monitor, &at)) return;
    if (at >= 0x90000) // the mirror stores: one byte per word
        s_.setWord(at, v);
    else
        s_.set(at, v);
}

} // namespace hwsim
