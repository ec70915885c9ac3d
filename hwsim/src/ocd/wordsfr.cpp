// Word-SFR routines run by an emulator over the chip, in the monitor's
// register bank 0 (the user's registers are in its frame and context).
#include "wordsfr.h"

#include <zjq0emu.h>

namespace hwsim {

namespace {

// Runs a table-selected routine on an instruction emulator, with a bus object standing between the
// emulator and the chip. The caller's AX goes into bank 0, a marker address goes on the stack, and
// stepping ends when the program counter reaches that marker. Memory and register writes land in
// the chip and stay there even if the run fails, while SP and PSW live in the bus object and
// vanish with it.
constexpr uint16_t kReturn = 0xFFFE; // pushed as the routine's return address
// Bounds a routine that loops: the marker must be reached by the 64th step.
constexpr unsigned kMaxSteps = 64;
constexpr uint16_t kBank0 = 0xFEF8;

class MonitorBus : public zjq0emu::Access {
  public:
    MonitorBus(Chip0& chip, uint16_t sp) : chip_(chip), sp_(sp) {}
    uint8_t psw = 0;

    bool readBit(uint16_t a, unsigned bit, uint8_t& v, unsigned s) override {
        uint8_t b;
        if (!readByte(a, b, s)) return false;
        v = (b >> bit) & 1;
        return true;
    }
    bool readByte(uint16_t a, uint8_t& v, unsigned s) override {
        if (s == zjq0emu::kSpacePsw) {
            v = psw;
        } else if (s == zjq0emu::kSpaceSp) {
            // Any address other than kSpAddr in this space gives the high byte.
            v = a == zjq0emu::kSpAddr ? uint8_t(sp_) : uint8_t(sp_ >> 8);
        } else {
            v = chip_.read(a);
        }
        return true;
    }
    bool readWord(uint16_t a, uint16_t& v, unsigned s) override {
        if (s == zjq0emu::kSpaceSp) {
            v = sp_;
            return true;
        }
        uint8_t lo, hi;
        readByte(a, lo, s);
        readByte(uint16_t(a + 1), hi, s);
        v = uint16_t(hi << 8 | lo);
        return true;
    }
    bool writeBit(uint16_t a, unsigned bit, uint8_t v, unsigned s) override {
        uint8_t b;
        readByte(a, b, s);
        // The whole byte is written back, so a one-bit change also rewrites the other seven bits
        // with the values just read.
        return writeByte(a, uint8_t(v ? b | 1u << bit : b & ~(1u << bit)), s);
    }
    bool writeByte(uint16_t a, uint8_t v, unsigned s) override {
        if (s == zjq0emu::kSpacePsw)
            psw = v;
        else if (s == zjq0emu::kSpaceSp)
            sp_ = a == zjq0emu::kSpAddr ? uint16_t((sp_ & 0xFF00) | v)
                                        : uint16_t((sp_ & 0xFF) | v << 8);
        else
            chip_.write(a, v);
        return true;
    }
    bool writeWord(uint16_t a, uint16_t v, unsigned s) override {
        if (s == zjq0emu::kSpaceSp) {
            sp_ = v;
            return true;
        }
        writeByte(a, uint8_t(v), s);
        return writeByte(uint16_t(a + 1), uint8_t(v >> 8), s);
    }
    // The monitor runs in bank 0: its registers are the bytes at 0xFEF8
    // (X A C B E D L H), where the host leaves a routine's operands.
    bool readReg(uint16_t id, uint16_t& v) override {
        const unsigned n = id & 0x7FF;
        if (n < 8) {
            v = chip_.read(kBank0 + n);
        } else if (n >= 256 && n <= 259) {
            // Pairs are stored low byte first: n = 257 gives 0xFEFA, so C is the low half and B
            // the high half.
            const unsigned lo = kBank0 + (n - 256) * 2;
            v = uint16_t(chip_.read(lo + 1) << 8 | chip_.read(lo));
        } else {
            return false;
        }
        return true;
    }
    bool writeReg(uint16_t id, uint16_t v) override {
        const unsigned n = id & 0x7FF;
        if (n < 8) {
            chip_.write(kBank0 + n, uint8_t(v));
        } else if (n >= 256 && n <= 259) {
            const unsigned lo = kBank0 + (n - 256) * 2;
            chip_.write(lo, uint8_t(v));
            chip_.write(lo + 1, uint8_t(v >> 8));
        } else {
            return false;
        }
        return true;
    }
    bool stackPointer(uint16_t& sp) override {
        sp = sp_;
        return true;
    }
    bool moveStack(uint16_t sp) override {
        sp_ = sp;
        return true;
    }

  private:
    Chip0& chip_;
    uint16_t sp_;
};

} // namespace

bool word_routine(Chip0& chip, bool set, uint8_t sel, uint16_t& ax) {
    const uint16_t at = set ? 146 : 148;
    // The table's base is itself read from the chip, low byte first.
    const uint16_t table = uint16_t(chip.read(at) | chip.read(at + 1u) << 8);
    // The routine's stack lies below the monitor's frame.
    const uint16_t sp = uint16_t(chip.reg0 - 2);
    // Low byte at the lower address, as a return pops it; SP then stands at reg0 again.
    chip.write(sp, uint8_t(kReturn));
    chip.write(uint16_t(sp + 1), uint8_t(kReturn >> 8));
    MonitorBus bus(chip, sp);
    // An AX of 0x1234 puts 34 in X at 0xFEF8 and 12 in A at 0xFEF9.
    chip.write(kBank0, uint8_t(ax));
    chip.write(kBank0 + 1u, uint8_t(ax >> 8));
    zjq0emu::Emulator emu(bus);
    // Entries are three bytes apart and are executed, not read as pointers: selector 2 starts at
    // table + 6.
    emu.setPc(uint16_t(table + 3u * sel));
    for (unsigned i = 0; i < kMaxSteps; ++i) {
        // On this path, as on running out of steps, the caller's ax keeps its input value.
        if (emu.step() != zjq0emu::Result::Done) return false;
        if (emu.pc() == kReturn) {
            ax = uint16_t(chip.read(kBank0 + 1u) << 8 | chip.read(kBank0));
            return true;
        }
    }
    return false;
}

} // namespace hwsim
