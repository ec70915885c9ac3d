// The first core's instruction semantics over an access interface: one
// instruction at a time, decoded, fetched and executed against registers,
// memory and a stack that the caller provides. Shared by the driver's
// stepping and by the simulated chip; an Emulator holds only the instruction
// in flight.
#pragma once
#include <cstdint>

namespace zjq0emu {

// Space codes of the memory accesses.
enum : unsigned {
    kSpaceData = 0,   // data memory (also stack and vector accesses)
    kSpaceSfr = 16,   // special function registers
    kSpacePsw = 17,   // the PSW (short direct 0xFF1E)
    kSpaceSp = 18,    // the stack pointer (short direct 0xFF1C)
    kSpaceFetch = 19, // instruction fetch
};

// Register ids: bits 0-10 the register, bits 11-15 the bank; the emulator
// always names bank 31, the bank that the PSW selects. 8-bit registers
// X 0, A 1, C 2, B 3, E 4, D 5, L 6, H 7; pairs AX 256, BC 257, DE 258, HL 259.
constexpr uint16_t kBankCurrent = 31u << 11;
constexpr uint16_t regId(unsigned code) {
    return uint16_t(kBankCurrent | code);
}
constexpr uint16_t kPswAddr = 0xFF1E;
constexpr uint16_t kSpAddr = 0xFF1C;

// What the emulator reads and changes. Every call answers whether it
// succeeded; the first failure ends the instruction.
class Access {
  public:
    virtual ~Access() = default;
    virtual bool readBit(uint16_t addr, unsigned bit, uint8_t& v, unsigned space) = 0;
    virtual bool readByte(uint16_t addr, uint8_t& v, unsigned space) = 0;
    virtual bool readWord(uint16_t addr, uint16_t& v, unsigned space) = 0;
    virtual bool writeBit(uint16_t addr, unsigned bit, uint8_t v, unsigned space) = 0;
    virtual bool writeByte(uint16_t addr, uint8_t v, unsigned space) = 0;
    virtual bool writeWord(uint16_t addr, uint16_t v, unsigned space) = 0;
    // An 8-bit register or a pair by its id (8-bit values in the low byte).
    virtual bool readReg(uint16_t id, uint16_t& v) = 0;
    virtual bool writeReg(uint16_t id, uint16_t v) = 0;
    // The stack: the stack pointer, and moving the stack to a new position
    // (the driver checks the monitor's stack pointer there and moves the
    // monitor stack; the chip sets its SP). Pushes call stackPointer,
    // moveStack, then write; pops call stackPointer, read, then moveStack.
    virtual bool stackPointer(uint16_t& sp) = 0;
    virtual bool moveStack(uint16_t sp) = 0;
};

enum class Result : uint8_t {
    Done,         // executed; pc() is the next instruction
    NotEmulated,  // the bytes are no instruction the emulator executes
    AccessFailed, // an access failed; the instruction ended there
};

// The length (1-4) of the instruction that starts with B0 (B1 is the second
// byte, looked at only after a prefix), or 0 when it is not emulated.
unsigned instructionLength(uint8_t b0, uint8_t b1);

class Emulator {
  public:
    explicit Emulator(Access& access) : a_(access) {}

    void setPc(uint16_t pc) { pc_ = pc; }
    // The emulator's program counter: one past every byte fetched.
    uint16_t pc() const { return pc_; }
    const uint8_t* bytes() const { return bytes_; }
    unsigned length() const { return len_; }

    // Takes FIRST as the byte at the PC (which moves past it) and decodes
    // it; a prefix's second byte is fetched here.
    Result decode(uint8_t first);
    // Fetches the instruction's remaining bytes.
    Result fetchRest();
    // Runs the decoded instruction.
    Result execute();
    // The three above, with the first byte fetched at the PC.
    Result step();

  private:
    Result plain();
    Result after31();
    Result after61();
    Result after71();
    bool fetch(uint8_t& b);
    bool psw(uint8_t& v);
    bool setPsw(uint8_t v);
    bool reg8(unsigned code, uint8_t& v);
    bool setReg8(unsigned code, uint8_t v);
    bool pair(unsigned p, uint16_t& v);
    bool setPair(unsigned p, uint16_t v);
    bool hl(uint16_t& v) { return pair(3, v); }
    bool readData(uint16_t addr, uint8_t& v);
    bool writeData(uint16_t addr, uint8_t v);
    bool readShort(uint16_t addr, uint8_t& v);
    bool writeShort(uint16_t addr, uint8_t v);
    bool wordIn(uint16_t addr, unsigned space, bool swap, uint16_t& v);
    bool wordOut(uint16_t addr, unsigned space, bool swap, uint16_t v);
    bool aluA(unsigned h, uint8_t b);
    bool pushWord(uint16_t v);
    bool popWord(uint16_t& v);
    bool pushPsw();
    bool popPsw();
    bool popPc();
    // Bit operation K (1 MOV1 x,CY, 2 SET1, 3 CLR1, 4 MOV1 CY,x, 5 AND1,
    // 6 OR1, 7 XOR1, 0 none) on bit BIT of a byte: at ADDR in SPACE, or in
    // A when INA.
    bool getBit(uint16_t addr, unsigned bit, unsigned space, bool inA, uint8_t& b);
    bool bitOp(unsigned k, uint16_t addr, unsigned bit, unsigned space, bool inA);
    // Bit test T (1 BTCLR, 2 BT, 3 BF) with the displacement D.
    bool bitTest(unsigned t, uint16_t addr, unsigned bit, unsigned space, bool inA, uint8_t d);
    void branch(uint8_t d) { pc_ = uint16_t(pc_ + int8_t(d)); }

    Access& a_;
    uint16_t pc_ = 0;
    uint8_t bytes_[5] = {};
    uint8_t len_ = 0;
    uint8_t got_ = 0; // bytes fetched so far
};

} // namespace zjq0emu
