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
        bus().write_psw(with_bit(bus().read_psw(), k_cy, b));
        return end(d);
    }
};

// MOV1 bit, CY: the PSW is read once and not written.
template <class B> struct Mov1_From_Cy final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t c = bus().read_psw() & k_cy;
        B::write_bit(*this, bit & 7, c);
        return end(d);
    }
};

enum Logic_Op { k_and, k_or, k_xor };

// AND1, OR1, XOR1 CY, bit: CY, the bit, then the PSW again for the result.
template <class B, Logic_Op Op> struct Logic1 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t c = bus().read_psw() & k_cy;
        const uint32_t b = (B::read(*this) >> (bit & 7)) & 1;
        const uint32_t r = Op == k_and ? c & b : Op == k_or ? c | b : c ^ b;
        bus().write_psw(with_bit(bus().read_psw(), k_cy, r != 0));
        return end(d);
    }
};

// SET1 and CLR1 of a bit operand: one bit write, no PSW access.
template <class B, bool Set> struct Set_Clr1 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        B::write_bit(*this, bit & 7, Set ? 1 : 0);
        return end(d);
    }
};

enum Cy_Op { k_set, k_clr, k_not };

// SET1 CY, CLR1 CY, NOT1 CY.
template <Cy_Op Op> struct Cy1 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t p = bus().read_psw();
        const bool cy = Op == k_set ? true : Op == k_clr ? false : (p & k_cy) == 0;
        bus().write_psw(with_bit(p, k_cy, cy));
        return end(d);
    }
};

using Saddr_Bit = Mem_Bit<Saddr>;
using Sfr_Bit = Mem_Bit<Sfr>;
using Hl_Bit = Mem_Bit<Hl>;
using Es_Hl_Bit = Mem_Bit<Es_Hl>;
using Addr16_Bit = Mem_Bit<Addr16>;
using Es_Addr16_Bit = Mem_Bit<Es_Addr16>;

// Kinds of one combining operation over Saddr, Sfr, A, Hl and Es_Hl.
template <Logic_Op Op> void set_logic(Kind_Registry& r, unsigned saddr, unsigned hl) {
    r.set<Logic1<Saddr_Bit, Op>>(saddr);
    r.set<Logic1<Sfr_Bit, Op>>(saddr + 1);
    r.set<Logic1<A_Bit, Op>>(saddr + 2);
    r.set<Logic1<Hl_Bit, Op>>(hl);
    r.set<Logic1<Es_Hl_Bit, Op>>(hl + 1);
}

template <bool Set>
void set_set_clr(Kind_Registry& r, unsigned saddr, unsigned addr16, unsigned hl) {
    r.set<Set_Clr1<Saddr_Bit, Set>>(saddr);
    r.set<Set_Clr1<Sfr_Bit, Set>>(saddr + 1);
    r.set<Set_Clr1<A_Bit, Set>>(saddr + 2);
    r.set<Set_Clr1<Addr16_Bit, Set>>(addr16);
    r.set<Set_Clr1<Hl_Bit, Set>>(hl);
    r.set<Set_Clr1<Es_Addr16_Bit, Set>>(hl + 1);
    r.set<Set_Clr1<Es_Hl_Bit, Set>>(hl + 2);
}

} // namespace

void install_bits(Kind_Registry& r) {
    r.set<Mov1_To_Cy<Saddr_Bit>>(375);
    r.set<Mov1_To_Cy<Sfr_Bit>>(376);
    r.set<Mov1_To_Cy<A_Bit>>(377);
    r.set<Mov1_To_Cy<Hl_Bit>>(379);
    r.set<Mov1_From_Cy<Saddr_Bit>>(380);
    r.set<Mov1_From_Cy<Sfr_Bit>>(381);
    r.set<Mov1_From_Cy<A_Bit>>(382);
    r.set<Mov1_From_Cy<Hl_Bit>>(384);
    r.set<Mov1_To_Cy<Es_Hl_Bit>>(385);
    r.set<Mov1_From_Cy<Es_Hl_Bit>>(386);
    set_logic<k_and>(r, 387, 391);
    set_logic<k_or>(r, 393, 397);
    set_logic<k_xor>(r, 399, 403);
    set_set_clr<true>(r, 405, 408, 410);
    r.set<Cy1<k_set>>(413);
    set_set_clr<false>(r, 414, 417, 419);
    r.set<Cy1<k_clr>>(422);
    r.set<Cy1<k_not>>(423);
}

} // namespace zjqsim
