// Flag arithmetic of the byte and word operations, the PSW update, the
// decimal-adjust test of ADD and SUB, and the fixed register and word operands
// that the transfer and arithmetic families share.
#pragma once
#include "operands.h"

namespace zjqsim {

// A result and the CY, AC and Z bits it gives.
struct Alu {
    uint32_t value;
    uint8_t flags;
};

inline uint8_t flagIf(bool b, uint8_t mask) {
    return b ? mask : 0;
}

// d + s + c within mask (0xFF or 0xFFFF); AC is the carry out of bit 3.
inline Alu addFlags(uint32_t d, uint32_t s, uint32_t c, uint32_t mask) {
    const uint32_t sum = d + s + c;
    const uint32_t r = sum & mask;
    return {r, static_cast<uint8_t>(flagIf(sum > mask, kCy) |
                                    flagIf((d & 0xF) + (s & 0xF) + c > 0xF, kAc) |
                                    flagIf(r == 0, kZ))};
}

// d - s - c within mask; CY and AC are the borrows into bit 8 (16) and bit 4.
inline Alu subFlags(uint32_t d, uint32_t s, uint32_t c, uint32_t mask) {
    const uint32_t r = (d - s - c) & mask;
    return {r, static_cast<uint8_t>(flagIf(d < s + c, kCy) |
                                    flagIf((d & 0xF) < (s & 0xF) + c, kAc) | flagIf(r == 0, kZ))};
}

// Stores the bits of mask from flags into the PSW read as psw.
inline void updatePsw(Bus& b, uint32_t psw, uint8_t mask, uint8_t flags) {
    b.writePsw((psw & ~uint32_t{mask}) | (flags & mask));
}

constexpr uint8_t kArithFlags = kCy | kAc | kZ;

// Decimal-adjust test: whether the source of an ADD or SUB is the
// decimal-adjust register. It makes the address reads of the source form;
// forms without an address never match.
constexpr uint32_t kAdjustReg = 0xF00FE;

template <class F> inline bool adjustSource(const Kind&) {
    return false;
}
template <> inline bool adjustSource<Addr16>(const Kind& k) {
    return (0xF0000 | k.addr) == kAdjustReg;
}
template <> inline bool adjustSource<Hl>(const Kind& k) {
    return (0xF0000 | k.bus().readPair(3)) == kAdjustReg;
}
template <> inline bool adjustSource<Hl_Byte>(const Kind& k) {
    return (0xF0000 | (k.bus().readPair(3) + (k.addr & 0xFF))) == kAdjustReg;
}
template <> inline bool adjustSource<Hl_B>(const Kind& k) {
    const uint32_t i = k.bus().readReg(3);
    return (0xF0000 | (k.bus().readPair(3) + i)) == kAdjustReg;
}
template <> inline bool adjustSource<Hl_C>(const Kind& k) {
    const uint32_t i = k.bus().readReg(2);
    return (0xF0000 | (k.bus().readPair(3) + i)) == kAdjustReg;
}
template <> inline bool adjustSource<Es_Addr16>(const Kind& k) {
    return k.bus().esBase() + k.addr == kAdjustReg;
}
inline bool esAdjust(const Kind& k, uint32_t hl, uint32_t offset) {
    return ((k.bus().esBase() + hl + offset) & kAddrMask) == kAdjustReg;
}
template <> inline bool adjustSource<Es_Hl>(const Kind& k) {
    return esAdjust(k, k.bus().readPair(3), 0);
}
template <> inline bool adjustSource<Es_Hl_Byte>(const Kind& k) {
    return esAdjust(k, k.bus().readPair(3), k.addr & 0xFF);
}
template <> inline bool adjustSource<Es_Hl_B>(const Kind& k) {
    const uint32_t hl = k.bus().readPair(3);
    return esAdjust(k, hl, k.bus().readReg(3));
}
template <> inline bool adjustSource<Es_Hl_C>(const Kind& k) {
    const uint32_t hl = k.bus().readPair(3);
    return esAdjust(k, hl, k.bus().readReg(2));
}

// Register N of the current bank (X 0, A 1, C 2, B 3), named by the opcode.
template <unsigned N> class Reg {
  public:
    explicit Reg(const Kind& k) : k_(k) {}
    uint32_t read() const { return k_.bus().readReg(N); }
    void write(uint32_t v) const { k_.bus().writeReg(N, v); }

  private:
    const Kind& k_;
};
using X = Reg<0>;

// Word operands: pair P (AX 0, BC 1, DE 2, HL 3), the pair of the register
// field, and the immediate word.
template <unsigned P> class Pair {
  public:
    explicit Pair(const Kind& k) : k_(k) {}
    uint32_t readWord() const { return k_.bus().readPair(P); }
    void writeWord(uint32_t v) const { k_.bus().writePair(P, v); }

  private:
    const Kind& k_;
};
using Ax = Pair<0>;
using Bc = Pair<1>;

class Rp {
  public:
    explicit Rp(const Kind& k) : k_(k) {}
    uint32_t readWord() const { return k_.bus().readPair(k_.reg & 3); }
    void writeWord(uint32_t v) const { k_.bus().writePair(k_.reg & 3, v); }

  private:
    const Kind& k_;
};

class Imm16 {
  public:
    explicit Imm16(const Kind& k) : v_(k.imm) {}
    uint32_t readWord() const { return v_; }

  private:
    uint32_t v_;
};

// The forms of the 8-bit two-operand matrix for the kind template K: the ten
// plain forms from kind first on, the five ES forms from es_first on.
template <template <class, class> class K>
void installMatrix(Kind_Registry& r, unsigned first, unsigned es_first) {
    r.set<K<A, Imm8>>(first);
    r.set<K<Saddr, Imm8>>(first + 1);
    r.set<K<A, R>>(first + 2);
    r.set<K<R, A>>(first + 3);
    r.set<K<A, Saddr>>(first + 4);
    r.set<K<A, Addr16>>(first + 5);
    r.set<K<A, Hl>>(first + 6);
    r.set<K<A, Hl_Byte>>(first + 7);
    r.set<K<A, Hl_B>>(first + 8);
    r.set<K<A, Hl_C>>(first + 9);
    r.set<K<A, Es_Addr16>>(es_first);
    r.set<K<A, Es_Hl>>(es_first + 1);
    r.set<K<A, Es_Hl_Byte>>(es_first + 2);
    r.set<K<A, Es_Hl_B>>(es_first + 3);
    r.set<K<A, Es_Hl_C>>(es_first + 4);
}

} // namespace zjqsim
