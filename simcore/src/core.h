// Core types of the simulator: bus, CPU state, memory map, decode record and
// the instruction objects.
#pragma once
#include <new>
#include <stdint.h>
#include "bcu_callbacks.h"
#include "kind_table.h"

namespace zjqsim {

constexpr uint32_t k_addr_mask = 0xFFFFF;
constexpr uint32_t k_sp = 0xFFFF8;
constexpr uint32_t k_psw = 0xFFFFA;
constexpr uint32_t k_cs = 0xFFFFC;
constexpr uint32_t k_es = 0xFFFFD;
constexpr uint32_t k_regs = 0xFFEF8; // bank 0, register X

// PSW bits
constexpr uint8_t k_cy = 0x01, k_rbs0 = 0x08, k_ac = 0x10, k_rbs1 = 0x20, k_z = 0x40, k_ie = 0x80;

// The callbacks and the current register bank. Every access is one callback
// call; nothing is buffered.
struct Bus {
    BcuCallbacks cb{};
    unsigned bank = 0;

    uint32_t read8(uint32_t a) const { return cb.read8(a) & 0xFF; }
    uint32_t read16(uint32_t a) const { return cb.read16(a) & 0xFFFF; }
    void write8(uint32_t a, uint32_t v) const { cb.write8(a, v & 0xFF); }
    void write16(uint32_t a, uint32_t v) const { cb.write16(a, v & 0xFFFF); }

    uint32_t reg_addr(unsigned r) const { return k_regs - 8 * bank + r; }
    uint32_t pair_addr(unsigned p) const { return k_regs - 8 * bank + 2 * p; }
    uint32_t read_reg(unsigned r) const { return read8(reg_addr(r)); }
    void write_reg(unsigned r, uint32_t v) const { write8(reg_addr(r), v); }
    uint32_t read_pair(unsigned p) const { return read16(pair_addr(p)); }
    void write_pair(unsigned p, uint32_t v) const { write16(pair_addr(p), v); }
    uint32_t read_psw() const { return read8(k_psw); }
    // ES as the base of the ES-relative forms; only its four bits count.
    uint32_t es_base() const { return (read8(k_es) & 0x0F) << 16; }
    // CS as the bank of a branch or call target; likewise four bits.
    uint32_t cs_base() const { return (read8(k_cs) & 0x0F) << 16; }

    // One write, then two reads that select the register bank anew.
    void write_psw(uint32_t v) {
        write8(k_psw, v);
        const unsigned rbs0 = (read8(k_psw) >> 3) & 1;
        const unsigned rbs1 = (read8(k_psw) >> 5) & 1;
        bank = rbs1 * 2 + rbs0;
    }
};

// What a step reports besides 0: a stack frame the guard refused (SP moved,
// nothing written), or an undefined instruction (PC kept on it).
constexpr int k_step_frame_refused = 2;
constexpr int k_step_undefined = 3;

struct Cpu_State {
    uint32_t pc = 0; // 20-bit address of the instruction to execute
    int status = 0;  // 0, or one of the k_step_ results, set during a step
};

// One area-type byte per target address.
class Memory_Map {
  public:
    static constexpr uint8_t k_unmapped = 255;
    static constexpr uint8_t k_ram = 3;

    Memory_Map();
    void set(unsigned kind, uint32_t first, uint32_t last);
    uint8_t area_type(uint32_t address) const;
    bool is_ram(uint32_t address) const { return area_type(address) == k_ram; }

  private:
    uint8_t type_[k_addr_mask + 1];
};

struct Decode_Record {
    uint8_t reg = 0;   // register 0-7 or pair 0-3
    uint8_t bit = 0;   // bit 0-7, or bits 16-19 of a 20-bit target
    uint16_t imm = 0;  // immediate byte or word, or second operand byte
    uint16_t addr = 0; // offset, displacement, 16-bit address or table index
    uint32_t length = 0;
    uint32_t clocks = 0;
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
//     begin(d); <its own steps>; return end(d);
// and a kind whose behaviour is not built keeps this frame alone.
class Kind : public Instruction {
  public:
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        return end(d);
    }
    // Common skip: over the instruction, 2 clocks behind the prefix 0x11.
    int32_t skip(const Decode_Record& d) override {
        advance(d.length);
        return (d.code & 0xFF) == 0x11 ? 2 : 1;
    }

    // Operand fields, copied from the decode record by begin().
    uint8_t reg = 0;
    uint8_t bit = 0;
    uint16_t imm = 0;
    uint16_t addr = 0;
    int32_t extra = 0; // own extra clocks

  protected:
    void begin(const Decode_Record& d) {
        reg = d.reg;
        bit = d.bit;
        imm = d.imm;
        addr = d.addr;
        extra = 0;
        advance(d.length);
    }
    int32_t end(const Decode_Record& d) const { return static_cast<int32_t>(d.clocks) + extra; }
    void advance(uint32_t n) const { cpu().pc = (cpu().pc + n) & k_addr_mask; }
    void set_pc(uint32_t pc) const { cpu().pc = pc & k_addr_mask; }
};

// Which class each kind gets: filled once by the family installers.
using Kind_Factory = Kind* (*)();

template <class T> Kind* make_kind() {
    return new (std::nothrow) T;
}

struct Kind_Registry {
    Kind_Factory factory[kKindCount];
    template <class T> void set(unsigned kind) { factory[kind] = &make_kind<T>; }
};

} // namespace zjqsim
