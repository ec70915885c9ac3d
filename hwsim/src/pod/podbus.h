// The ORBPOD's stores and the bus that the emulation CPU sees over them,
// decoded from the emulator's layout registers.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

namespace hwsim {

// A sparse byte space in 4 KB pages; unwritten bytes read 0.
class PodSpace {
  public:
    uint8_t get(uint32_t a) const {
        auto it = pages_.find(a >> 12);
        return it == pages_.end() ? 0 : it->second[a & 0xFFF];
    }
    void set(uint32_t a, uint8_t v) { pages_[a >> 12][a & 0xFFF] = v; }
    uint32_t word(uint32_t a) const {
        return uint32_t(get(a)) | uint32_t(get(a + 1)) << 8 | uint32_t(get(a + 2)) << 16 |
               uint32_t(get(a + 3)) << 24;
    }
    void setWord(uint32_t a, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i)
            set(a + i, uint8_t(v >> (8 * i)));
    }
    // Bytes FIRST to LAST: byte k takes byte (k & 3) of V.
    void fill(uint32_t first, uint32_t last, uint32_t v) {
        for (uint64_t k = first; k <= last;) {
            auto& page = pages_[uint32_t(k >> 12)];
            const uint64_t end = std::min<uint64_t>(last, k | 0xFFF);
            for (; k <= end; ++k)
                page[k & 0xFFF] = uint8_t(v >> (8 * (k & 3)));
        }
    }

  private:
    std::unordered_map<uint32_t, std::array<uint8_t, 4096>> pages_;
};

// Target addresses (bank in bits 16 and up) to emulator store addresses:
// internal ROM packed at 0, banks at 0x4000 + 0x4000 b + L, mapped areas
// at 0x60000 + a, RAM and SFR mirrors at 0xA0000 + 4a (expansion RAM) and
// 0xE0000 + 4 (a - 0xF800). With MONITOR set the CPU executes the monitor:
// its code at 0x80000 + a below 0xC000, its RAM at 0x60000 + 4a and
// 0xA2C00 + 4a.
class PodBus {
  public:
    explicit PodBus(PodSpace& s) : s_(s) {}
    uint8_t read8(uint32_t a, bool monitor = false) const;
    void write8(uint32_t a, uint8_t v, bool monitor = false);
    uint16_t read16(uint32_t a, bool monitor = false) const {
        return uint16_t(read8(a, monitor) | read8(a + 1, monitor) << 8);
    }
    void write16(uint32_t a, uint16_t v, bool monitor = false) {
        write8(a, uint8_t(v), monitor);
        write8(a + 1, uint8_t(v >> 8), monitor);
    }
    // The store address of A and whether one byte there is a mirror word;
    // false when A reaches no store.
    bool locate(uint32_t a, bool monitor, uint32_t* at) const;
    // ON: the layout registers are read now and decoded from this copy
    // until the next freeze (the CPU's bus while it runs); off: read at
    // every access.
    void freeze(bool on);

  private:
    struct Layout {
        uint32_t codes, ram[3], map[4], mapCode;
    };
    Layout layout() const;
    PodSpace& s_;
    bool frozen_ = false;
    Layout frozenLayout_{};
};

} // namespace hwsim
