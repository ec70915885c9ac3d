// The emulators' side of the utility's self-test: the ICE registers of a kind
// (writable bits and reset values from the utility's register data files),
// register buffers whose cells keep only some bits, stuck bits as a fault
// switch, and the counter fill of the memory-test data write. Used by the
// ORBPOD board and by the utility's test-only sibling drivers.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace hwsim {

// Plain: no registers or cells, only the stuck bits (a store of the fakes).
enum class SelfTestKind { Zjq0, Zjq0r, Wyq0, Zjq0s, Plain };

class SelfTestModel {
  public:
    explicit SelfTestModel(SelfTestKind kind);

    // What a write of V to byte A leaves there (a register keeps only its
    // writable bits, the rest reads as its reset value; a buffer cell only
    // its stored bits).
    uint8_t storedByte(uint32_t a, uint8_t v) const;
    uint32_t storedWord(uint32_t a, uint32_t v) const;
    // The reset value of every register (to PUT in table order).
    void resetValues(const std::function<void(uint32_t address, uint32_t value)>& put) const;
    // A read under the stuck bits.
    uint8_t readByte(uint32_t a, uint8_t v) const;
    uint32_t readWord(uint32_t a, uint32_t v) const;
    size_t registers() const { return regs_.size(); }

    // "stuck ADDR BIT 0|1|off" (hex): "ok", "err ...", or "" when A is not
    // this command.
    std::string control(const std::vector<std::string>& a);

  private:
    struct Reg {
        uint32_t writable, reset;
    };
    struct Cells {
        uint32_t start, end, bits;
    };
    struct Stuck {
        uint32_t at, bit;
        bool one;
    };
    std::unordered_map<uint32_t, Reg> regs_;
    std::vector<uint32_t> order_;
    std::vector<Cells> cells_;
    uint32_t low_ = ~0u, high_ = 0; // the registers' and cells' span
    bool traceWord12_ = false;
    std::vector<Stuck> stuck_;
};

// The WYQ0 debug unit's registers (writable bits and reset values from the
// utility's data file), register 4 reading 0x850E in its low half and
// register 5 the clock module's bits; 0xF2's reset value tells the CPU
// board (bit 29 clear for boards up to 2).
class SelfTestDcu {
  public:
    SelfTestDcu();
    void write(uint32_t reg, uint32_t v);
    uint32_t read(uint32_t reg) const;
    // The reset values back; CPUBOARD picks 0xF2's.
    void reset(uint16_t cpuBoard);
    // A register set as it stands (fault switch).
    void force(uint32_t reg, uint32_t v) { values_[reg] = v; }

  private:
    struct Reg {
        uint32_t writable, reset;
    };
    std::unordered_map<uint32_t, Reg> regs_;
    std::unordered_map<uint32_t, uint32_t> values_;
};

// The ZJQ0S port pins on the test connector: within each group of four
// pins (ports 0xFF00, 0xFF02, 0xFF03, 0xFF0C: the low nibble; 0xFF04: both
// nibbles) a pin set to output (its mode bit 0 in 0xFF20 + n) drives every
// pin of the group; pin 4 of 0xFF03 is wired to pin 0 of 0xFF0D; pins
// driven by nothing read 0. LATCH and MODE give a port's latch and mode.
uint8_t selfTestPortInput(uint32_t port, const std::function<uint8_t(uint32_t)>& latch,
                          const std::function<uint8_t(uint32_t)>& mode);

// The counter bytes of the memory tests: from 1 up to 0xFE, then 1 again;
// each XORed with the low byte of MASK.
inline uint8_t selfTestCounterNext(uint8_t& counter) {
    const uint8_t c = counter;
    counter = counter == 0xFE ? 1 : uint8_t(counter + 1);
    return c;
}

// The memory-test data write of a driver that fills the counter part
// itself: words FIRST..LAST (inclusive, the last word's address) from
// counter byte COUNTER on, XORed with MASK, each byte to PUT.
void selfTestCounterFill(uint32_t first, uint32_t last, uint8_t counter, uint32_t mask,
                         const std::function<void(uint32_t, uint8_t)>& put);

} // namespace hwsim
