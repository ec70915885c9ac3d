// Single-bit access shared by the bit instructions and the bit-test branches.
#pragma once
#include "operands.h"

namespace zjqsim {

inline uint32_t withBit(uint32_t byte, uint32_t mask, bool on) {
    return on ? byte | mask : byte & ~mask;
}

// One byte read, then one byte write with bit n set (v != 0) or cleared.
inline void bitWrite(const Bus& b, uint32_t address, unsigned n, uint32_t v) {
    b.write8(address, withBit(b.read8(address), 1u << n, (v & 0xFF) != 0));
}

inline void regBitWrite(const Bus& b, unsigned r, unsigned n, uint32_t v) {
    bitWrite(b, b.regAddr(r), n, v);
}

// A bit operand in memory through form F: the address is built once for the
// read and once for a bit write.
template <class F> struct Mem_Bit {
    static uint32_t read(const Kind& k) { return F(k).read(); }
    static void writeBit(const Kind& k, unsigned n, uint32_t v) {
        bitWrite(k.bus(), F(k).byteLoc().addr, n, v);
    }
};

// A bit of register A.
struct A_Bit {
    static uint32_t read(const Kind& k) { return A(k).read(); }
    static void writeBit(const Kind& k, unsigned n, uint32_t v) { regBitWrite(k.bus(), 1, n, v); }
};

} // namespace zjqsim
