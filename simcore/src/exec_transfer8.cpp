// Kinds 0 to 116: 8-bit data transfer.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// ES as a destination byte.
class Es_Reg {
  public:
    // Keeps only a reference to the kind, so it must not outlive it; execute uses it as a
    // temporary.
    explicit Es_Reg(const Kind& k) : k_(k) {}
    // There is no read, so this class fits only as the destination of Mov or Store; Xch, which
    // also reads its operand, would not compile with it.
    void write(uint32_t v) const { k_.bus().write8(kEs, v); }

  private:
    const Kind& k_;
};

using B = Reg<3>;
using C = Reg<2>;

// Source read (address reads, then the byte), then the destination write.
template <class D, class S> struct Mov final : Kind {
    // Flags are left alone; the move that sets them is Mov_Flags.
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // The value is complete before the destination operand is built, so any address the
        // destination needs is worked out after the source read.
        const uint32_t v = S(*this).read();
        D(*this).write(v);
        return end();
    }
};

// Memory (or register) first, then A; the memory write repeats the form's
// address reads, and A is written last.
template <class M> struct Xch final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // Both old values must be in hand before the first write, or one of them would be lost.
        const uint32_t old = M(*this).read();
        const uint32_t a = A(*this).read();
        // M is built a second time and finds its place again. That works because nothing has been
        // written since the first read, so registers used for the address still hold the same
        // values. When the register field of R names A, both writes store the same byte.
        M(*this).write(a);
        A(*this).write(old);
        return end();
    }
};

// Set byte to one (V = 1) and clear byte (V = 0).
template <class D, uint8_t V> struct Store final : Kind {
    // The constant goes straight to the destination without reading it first, and the PSW keeps
    // its flags, so clearing a byte does not set Z.
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        D(*this).write(V);
        return end();
    }
};

// Stores X; CY when X or A is 0 (A is read only for a non-zero X), Z when X is 0.
template <class M> struct Mov_Flags final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // Read before the operands and written back last; AC and the other bits outside CY and Z
        // return as they were read here.
        const uint32_t psw = bus().readPsw();
        const uint32_t x = X(*this).read();
        // The short circuit matters for the bus traffic: with X at 0 the read of A does not
        // happen. X = 0 gives CY and Z, X = 5 with A = 0 gives CY alone, and X = 5 with A = 7
        // clears both.
        const bool cy = x == 0 || A(*this).read() == 0;
        M(*this).write(x);
        updatePsw(bus(), psw, kCy | kZ, flagIf(cy, kCy) | flagIf(x == 0, kZ));
        return end();
    }
};

} // namespace

void installTransfer8(Kind_Registry& r) {
    // R follows the register field, so one kind serves the whole bank, unlike the fixed A, X, B
    // and C.
    r.set<Mov<R, Imm8>>(kMovRImm8);
    r.set<Mov<Saddr, Imm8>>(kMovSaddrImm8);
    r.set<Mov<Sfr, Imm8>>(kMovSfrImm8);
    r.set<Mov<Addr16, Imm8>>(kMovAddr16Imm8);
    r.set<Mov<A, R>>(kMovAR);
    r.set<Mov<R, A>>(kMovRA);
    r.set<Mov<A, Saddr>>(kMovASaddr);
    r.set<Mov<Saddr, A>>(kMovSaddrA);
    r.set<Mov<A, Sfr>>(kMovASfr);
    r.set<Mov<Sfr, A>>(kMovSfrA);
    r.set<Mov<A, Addr16>>(kMovAAddr16);
    r.set<Mov<Addr16, A>>(kMovAddr16A);
    r.set<Mov<Es_Reg, Imm8>>(kMovEsImm8);
    r.set<Mov<A, De>>(kMovADe);
    r.set<Mov<De, A>>(kMovDeA);
    r.set<Mov<De_Byte, Imm8>>(kMovDeByteImm8);
    r.set<Mov<A, De_Byte>>(kMovADeByte);
    r.set<Mov<De_Byte, A>>(kMovDeByteA);
    r.set<Mov<A, Hl>>(kMovAHl);
    r.set<Mov<Hl, A>>(kMovHlA);
    r.set<Mov<Hl_Byte, Imm8>>(kMovHlByteImm8);
    r.set<Mov<A, Hl_Byte>>(kMovAHlByte);
    r.set<Mov<Hl_Byte, A>>(kMovHlByteA);
    // B and C inside an operand name are offsets added to HL, not the registers as operands; those
    // are the aliases B and C above.
    r.set<Mov<A, Hl_B>>(kMovAHlB);
    r.set<Mov<Hl_B, A>>(kMovHlBA);
    r.set<Mov<A, Hl_C>>(kMovAHlC);
    r.set<Mov<Hl_C, A>>(kMovHlCA);
    r.set<Mov<Addr16_B, Imm8>>(kMovAddr16BImm8);
    r.set<Mov<A, Addr16_B>>(kMovAAddr16B);
    r.set<Mov<Addr16_B, A>>(kMovAddr16BA);
    r.set<Mov<Addr16_C, Imm8>>(kMovAddr16CImm8);
    r.set<Mov<A, Addr16_C>>(kMovAAddr16C);
    r.set<Mov<Addr16_C, A>>(kMovAddr16CA);
    r.set<Mov<Addr16_Bc, Imm8>>(kMovAddr16BcImm8);
    r.set<Mov<A, Addr16_Bc>>(kMovAAddr16Bc);
    r.set<Mov<Addr16_Bc, A>>(kMovAddr16BcA);
    r.set<Mov<Sp_Byte, Imm8>>(kMovSpByteImm8);
    r.set<Mov<A, Sp_Byte>>(kMovASpByte);
    r.set<Mov<Sp_Byte, A>>(kMovSpByteA);
    // These loads name their destination by type, because the opcode fixes the register and no
    // register field is used.
    r.set<Mov<B, Saddr>>(kMovBSaddr);
    r.set<Mov<B, Addr16>>(kMovBAddr16);
    r.set<Mov<C, Saddr>>(kMovCSaddr);
    r.set<Mov<C, Addr16>>(kMovCAddr16);
    r.set<Mov<X, Saddr>>(kMovXSaddr);
    r.set<Mov<X, Addr16>>(kMovXAddr16);
    // As with the plain forms, each ES form is a separate kind, so the choice of segment is
    // settled by the operand class and not tested in execute.
    r.set<Mov<Es_Addr16, Imm8>>(kMovEsAddr16Imm8);
    r.set<Mov<A, Es_Addr16>>(kMovAEsAddr16);
    r.set<Mov<Es_Addr16, A>>(kMovEsAddr16A);
    r.set<Mov<A, Es_De>>(kMovAEsDe);
    r.set<Mov<Es_De, A>>(kMovEsDeA);
    r.set<Mov<Es_De_Byte, Imm8>>(kMovEsDeByteImm8);
    r.set<Mov<A, Es_De_Byte>>(kMovAEsDeByte);
    r.set<Mov<Es_De_Byte, A>>(kMovEsDeByteA);
    r.set<Mov<A, Es_Hl>>(kMovAEsHl);
    r.set<Mov<Es_Hl, A>>(kMovEsHlA);
    r.set<Mov<Es_Hl_Byte, Imm8>>(kMovEsHlByteImm8);
    r.set<Mov<A, Es_Hl_Byte>>(kMovAEsHlByte);
    r.set<Mov<Es_Hl_Byte, A>>(kMovEsHlByteA);
    r.set<Mov<A, Es_Hl_B>>(kMovAEsHlB);
    r.set<Mov<Es_Hl_B, A>>(kMovEsHlBA);
    r.set<Mov<A, Es_Hl_C>>(kMovAEsHlC);
    r.set<Mov<Es_Hl_C, A>>(kMovEsHlCA);
    r.set<Mov<Es_Addr16_B, Imm8>>(kMovEsAddr16BImm8);
    r.set<Mov<A, Es_Addr16_B>>(kMovAEsAddr16B);
    r.set<Mov<Es_Addr16_B, A>>(kMovEsAddr16BA);
    r.set<Mov<Es_Addr16_C, Imm8>>(kMovEsAddr16CImm8);
    r.set<Mov<A, Es_Addr16_C>>(kMovAEsAddr16C);
    r.set<Mov<Es_Addr16_C, A>>(kMovEsAddr16CA);
    r.set<Mov<Es_Addr16_Bc, Imm8>>(kMovEsAddr16BcImm8);
    r.set<Mov<A, Es_Addr16_Bc>>(kMovAEsAddr16Bc);
    r.set<Mov<Es_Addr16_Bc, A>>(kMovEsAddr16BcA);
    r.set<Mov<B, Es_Addr16>>(kMovBEsAddr16);
    r.set<Mov<C, Es_Addr16>>(kMovCEsAddr16);
    r.set<Mov<X, Es_Addr16>>(kMovXEsAddr16);
    r.set<Mov<Es_Reg, Saddr>>(kMovEsSaddr);
    // The exchange with X has a kind of its own, apart from the one that uses the register field.
    r.set<Xch<X>>(kXchAX);
    r.set<Xch<R>>(kXchAR);
    r.set<Xch<Saddr>>(kXchASaddr);
    r.set<Xch<Sfr>>(kXchASfr);
    r.set<Xch<Addr16>>(kXchAAddr16);
    r.set<Xch<De>>(kXchADe);
    r.set<Xch<De_Byte>>(kXchADeByte);
    r.set<Xch<Hl>>(kXchAHl);
    r.set<Xch<Hl_Byte>>(kXchAHlByte);
    r.set<Xch<Hl_B>>(kXchAHlB);
    r.set<Xch<Hl_C>>(kXchAHlC);
    r.set<Xch<Es_Addr16>>(kXchAEsAddr16);
    r.set<Xch<Es_De>>(kXchAEsDe);
    r.set<Xch<Es_De_Byte>>(kXchAEsDeByte);
    r.set<Xch<Es_Hl>>(kXchAEsHl);
    r.set<Xch<Es_Hl_Byte>>(kXchAEsHlByte);
    r.set<Xch<Es_Hl_B>>(kXchAEsHlB);
    r.set<Xch<Es_Hl_C>>(kXchAEsHlC);
    // The second argument is the byte stored: 1 for the kOneb kinds, 0 for the kClrb kinds.
    r.set<Store<A, 1>>(kOnebA);
    r.set<Store<X, 1>>(kOnebX);
    r.set<Store<B, 1>>(kOnebB);
    r.set<Store<C, 1>>(kOnebC);
    r.set<Store<Saddr, 1>>(kOnebSaddr);
    r.set<Store<Addr16, 1>>(kOnebAddr16);
    r.set<Store<Es_Addr16, 1>>(kOnebEsAddr16);
    r.set<Store<A, 0>>(kClrbA);
    r.set<Store<X, 0>>(kClrbX);
    r.set<Store<B, 0>>(kClrbB);
    r.set<Store<C, 0>>(kClrbC);
    r.set<Store<Saddr, 0>>(kClrbSaddr);
    r.set<Store<Addr16, 0>>(kClrbAddr16);
    r.set<Store<Es_Addr16, 0>>(kClrbEsAddr16);
    // Only the destination varies here; the source is X in both forms, as Mov_Flags has it built
    // in.
    r.set<Mov_Flags<Hl_Byte>>(kMovsHlByteX);
    r.set<Mov_Flags<Es_Hl_Byte>>(kMovsEsHlByteX);
}

} // namespace zjqsim
