// Core types of the simulator: bus, CPU state, memory map, decode record and
// the instruction objects.
#pragma once
#include <new>
#include <stdint.h>
#include "bcu_callbacks.h"
#include "kind_table.h"

namespace zjqsim {

constexpr uint32_t kAddrMask = 0xFFFFF;
constexpr uint32_t kSp = 0xFFFF8;
constexpr uint32_t kPsw = 0xFFFFA;
constexpr uint32_t kCs = 0xFFFFC;
constexpr uint32_t kEs = 0xFFFFD;
constexpr uint32_t kRegs = 0xFFEF8; // bank 0, register X

// PSW bits
constexpr uint8_t kCy = 0x01, kRbs0 = 0x08, kAc = 0x10, kRbs1 = 0x20, kZ = 0x40, kIe = 0x80;

// The callbacks and the current register bank. Every access is one callback
// call; nothing is buffered.
struct Bus {
    BcuCallbacks cb{};
    unsigned bank = 0;

    uint32_t read8(uint32_t a) const { return cb.read8(a) & 0xFF; }
    uint32_t read16(uint32_t a) const { return cb.read16(a) & 0xFFFF; }
    void write8(uint32_t a, uint32_t v) const { cb.write8(a, v & 0xFF); }
    void write16(uint32_t a, uint32_t v) const { cb.write16(a, v & 0xFFFF); }

    uint32_t regAddr(unsigned r) const { return kRegs - 8 * bank + r; }
    uint32_t pairAddr(unsigned p) const { return kRegs - 8 * bank + 2 * p; }
    uint32_t readReg(unsigned r) const { return read8(regAddr(r)); }
    void writeReg(unsigned r, uint32_t v) const { write8(regAddr(r), v); }
    uint32_t readPair(unsigned p) const { return read16(pairAddr(p)); }
    void writePair(unsigned p, uint32_t v) const { write16(pairAddr(p), v); }
    uint32_t readPsw() const { return read8(kPsw); }
    // ES as the base of the ES-relative forms; only its four bits count.
    uint32_t esBase() const { return (read8(kEs) & 0x0F) << 16; }
    // CS as the bank of a branch or call target; likewise four bits.
    uint32_t csBase() const { return (read8(kCs) & 0x0F) << 16; }

    // One write, then two reads that select the register bank anew.
    void writePsw(uint32_t v) {
        write8(kPsw, v);
        const unsigned rbs0 = (read8(kPsw) >> 3) & 1;
        const unsigned rbs1 = (read8(kPsw) >> 5) & 1;
        bank = rbs1 * 2 + rbs0;
    }
};

// What a step reports besides 0: a stack frame the guard refused (SP moved,
// nothing written), or an undefined instruction (PC kept on it).
constexpr int kStepFrameRefused = 2;
constexpr int kStepUndefined = 3;

struct Cpu_State {
    uint32_t pc = 0; // 20-bit address of the instruction to execute
    int status = 0;  // 0, or one of the k_step_ results, set during a step
};

// One area-type byte per target address.
class Memory_Map {
  public:
    static constexpr uint8_t kUnmapped = 255;
    static constexpr uint8_t kRam = 3;

    Memory_Map();
    void set(unsigned kind, uint32_t first, uint32_t last);
    uint8_t areaType(uint32_t address) const {
        if (address > kAddrMask) return kUnmapped;
        const uint8_t t = type_[address];
        if (t == kUnmapped && address >= 0xF0000) return type_[address - 0xF0000];
        return t;
    }
    bool isRam(uint32_t address) const { return areaType(address) == kRam; }

  private:
    uint8_t type_[kAddrMask + 1];
};

// What a kind takes from its decode record, in one 16-byte copy.
struct Decode_Fields {
    uint8_t reg = 0;   // register 0-7 or pair 0-3
    uint8_t bit = 0;   // bit 0-7, or bits 16-19 of a 20-bit target
    uint16_t imm = 0;  // immediate byte or word, or second operand byte
    uint16_t addr = 0; // offset, displacement, 16-bit address or table index
    uint16_t unused = 0;
    uint32_t clocks = 0; // in a kind: then also any extra of its own
    uint32_t length = 0;
};
static_assert(sizeof(Decode_Fields) == 16, "one 16-byte copy");

struct Decode_Record : Decode_Fields {
    uint32_t code = 0; // code bytes within the length
    uint8_t fifth = 0;
};

class Instruction {
  public:
    virtual ~Instruction() = default;
    virtual int32_t execute(const Decode_Record& d) = 0;
    // Passing over the instruction; the base costs nothing and moves nothing.
    virtual int32_t skip(const Decode_Record&) { return 0; }

    void attach(Cpu_State& cpu, Memory_Map& map, Bus& bus, Instruction& decoder) {
        cpu_ = &cpu;
        map_ = &map;
        bus_ = &bus;
        decoder_ = &decoder;
    }
    Cpu_State& cpu() const { return *cpu_; }
    Memory_Map& map() const { return *map_; }
    Bus& bus() const { return *bus_; }
    // execute/skip of the decoder: decode at the PC, then run or pass over.
    Instruction& decoder() const { return *decoder_; }

  private:
    Cpu_State* cpu_ = nullptr;
    Memory_Map* map_ = nullptr;
    Bus* bus_ = nullptr;
    Instruction* decoder_ = nullptr;
};

// Base of every instruction kind. A kind's execute is
//     begin(d); <its own steps>; return end();
// and a kind whose behaviour is not built keeps this frame alone.
class Kind : public Instruction, public Decode_Fields {
  public:
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        return end();
    }
    // Common skip: over the instruction, 2 clocks behind the prefix 0x11.
    int32_t skip(const Decode_Record& d) override {
        advance(d.length);
        return (d.code & 0xFF) == 0x11 ? 2 : 1;
    }

  protected:
    void begin(const Decode_Record& d) {
        static_cast<Decode_Fields&>(*this) = d;
        advance(d.length);
    }
    // The record is not needed after begin(), so it is not kept across the bus calls.
    int32_t end() const { return static_cast<int32_t>(clocks); }
    void advance(uint32_t n) const { cpu().pc = (cpu().pc + n) & kAddrMask; }
    void setPc(uint32_t pc) const { cpu().pc = pc & kAddrMask; }
};

// Which class each kind gets: filled once by the family installers.
using Kind_Factory = Kind* (*)();

template <class T> Kind* makeKind() {
    return new (std::nothrow) T;
}

struct Kind_Registry {
    Kind_Factory factory[kKindCount];
    template <class T> void set(unsigned kind) { factory[kind] = &makeKind<T>; }
};

} // namespace zjqsim
