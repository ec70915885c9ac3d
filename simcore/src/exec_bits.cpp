// Kinds 375 to 423: bit manipulation.
#include "bit_operand.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// MOV1 CY, bit: the bit operand first, then the PSW.
template <class B> struct Mov1_To_Cy final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const bool b = (B::read(*this) >> (bit & 7)) & 1;
        bus().writePsw(withBit(bus().readPsw(), kCy, b));
        return end();
    }
};

// MOV1 bit, CY: the PSW is read once and not written.
template <class B> struct Mov1_From_Cy final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t c = bus().readPsw() & kCy;
        B::writeBit(*this, bit & 7, c);
        return end();
    }
};

enum Logic_Op { kAnd, kOr, kXor };

// AND1, OR1, XOR1 CY, bit: CY, the bit, then the PSW again for the result.
template <class B, Logic_Op Op> struct Logic1 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t c = bus().readPsw() & kCy;
        const uint32_t b = (B::read(*this) >> (bit & 7)) & 1;
        const uint32_t r = Op == kAnd ? c & b : Op == kOr ? c | b : c ^ b;
        bus().writePsw(withBit(bus().readPsw(), kCy, r != 0));
        return end();
    }
};

// SET1 and CLR1 of a bit operand: one bit write, no PSW access.
template <class B, bool Set> struct Set_Clr1 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        B::writeBit(*this, bit & 7, Set ? 1 : 0);
        return end();
    }
};

enum Cy_Op { kSet, kClr, kNot };

// SET1 CY, CLR1 CY, NOT1 CY.
template <Cy_Op Op> struct Cy1 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t p = bus().readPsw();
        const bool cy = Op == kSet ? true : Op == kClr ? false : (p & kCy) == 0;
        bus().writePsw(withBit(p, kCy, cy));
        return end();
    }
};

using Saddr_Bit = Mem_Bit<Saddr>;
using Sfr_Bit = Mem_Bit<Sfr>;
using Hl_Bit = Mem_Bit<Hl>;
using Es_Hl_Bit = Mem_Bit<Es_Hl>;
using Addr16_Bit = Mem_Bit<Addr16>;
using Es_Addr16_Bit = Mem_Bit<Es_Addr16>;

// Kinds of one combining operation over Saddr, Sfr, A, Hl and Es_Hl.
template <Logic_Op Op> void setLogic(Kind_Registry& r, unsigned saddr, unsigned hl) {
    r.set<Logic1<Saddr_Bit, Op>>(saddr);
    r.set<Logic1<Sfr_Bit, Op>>(saddr + 1);
    r.set<Logic1<A_Bit, Op>>(saddr + 2);
    r.set<Logic1<Hl_Bit, Op>>(hl);
    r.set<Logic1<Es_Hl_Bit, Op>>(hl + 1);
}

template <bool Set> void setSetClr(Kind_Registry& r, unsigned saddr, unsigned addr16, unsigned hl) {
    r.set<Set_Clr1<Saddr_Bit, Set>>(saddr);
    r.set<Set_Clr1<Sfr_Bit, Set>>(saddr + 1);
    r.set<Set_Clr1<A_Bit, Set>>(saddr + 2);
    r.set<Set_Clr1<Addr16_Bit, Set>>(addr16);
    r.set<Set_Clr1<Hl_Bit, Set>>(hl);
    r.set<Set_Clr1<Es_Addr16_Bit, Set>>(hl + 1);
    r.set<Set_Clr1<Es_Hl_Bit, Set>>(hl + 2);
}

} // namespace

void installBits(Kind_Registry& r) {
    r.set<Mov1_To_Cy<Saddr_Bit>>(kMov1CySaddrBit);
    r.set<Mov1_To_Cy<Sfr_Bit>>(kMov1CySfrBit);
    r.set<Mov1_To_Cy<A_Bit>>(kMov1CyABit);
    r.set<Mov1_To_Cy<Hl_Bit>>(kMov1CyHlBit);
    r.set<Mov1_From_Cy<Saddr_Bit>>(kMov1SaddrBitCy);
    r.set<Mov1_From_Cy<Sfr_Bit>>(kMov1SfrBitCy);
    r.set<Mov1_From_Cy<A_Bit>>(kMov1ABitCy);
    r.set<Mov1_From_Cy<Hl_Bit>>(kMov1HlBitCy);
    r.set<Mov1_To_Cy<Es_Hl_Bit>>(kMov1CyEsHlBit);
    r.set<Mov1_From_Cy<Es_Hl_Bit>>(kMov1EsHlBitCy);
    setLogic<kAnd>(r, kAnd1CySaddrBit, kAnd1CyHlBit);
    setLogic<kOr>(r, kOr1CySaddrBit, kOr1CyHlBit);
    setLogic<kXor>(r, kXor1CySaddrBit, kXor1CyHlBit);
    setSetClr<true>(r, kSet1SaddrBit, kSet1Addr16Bit, kSet1HlBit);
    r.set<Cy1<kSet>>(kSet1Cy);
    setSetClr<false>(r, kClr1SaddrBit, kClr1Addr16Bit, kClr1HlBit);
    r.set<Cy1<kClr>>(kClr1Cy);
    r.set<Cy1<kNot>>(kNot1Cy);
}

} // namespace zjqsim
