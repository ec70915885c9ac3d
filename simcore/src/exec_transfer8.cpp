// Kinds 0 to 116: 8-bit data transfer.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// ES as a destination byte.
class Es_Reg {
  public:
    explicit Es_Reg(const Kind& k) : k_(k) {}
    void write(uint32_t v) const { k_.bus().write8(k_es, v); }

  private:
    const Kind& k_;
};

using B = Reg<3>;
using C = Reg<2>;

// Source read (address reads, then the byte), then the destination write.
template <class D, class S> struct Mov final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t v = S(*this).read();
        D(*this).write(v);
        return end(d);
    }
};

// Memory (or register) first, then A; the memory write repeats the form's
// address reads, and A is written last.
template <class M> struct Xch final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t old = M(*this).read();
        const uint32_t a = A(*this).read();
        M(*this).write(a);
        A(*this).write(old);
        return end(d);
    }
};

// Set byte to one (V = 1) and clear byte (V = 0).
template <class D, uint8_t V> struct Store final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        D(*this).write(V);
        return end(d);
    }
};

// Stores X; CY when X or A is 0 (A is read only for a non-zero X), Z when X is 0.
template <class M> struct Mov_Flags final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t psw = bus().read_psw();
        const uint32_t x = X(*this).read();
        const bool cy = x == 0 || A(*this).read() == 0;
        M(*this).write(x);
        update_psw(bus(), psw, k_cy | k_z, flag_if(cy, k_cy) | flag_if(x == 0, k_z));
        return end(d);
    }
};

} // namespace

void install_transfer8(Kind_Registry& r) {
    r.set<Mov<R, Imm8>>(0);
    r.set<Mov<Saddr, Imm8>>(1);
    r.set<Mov<Sfr, Imm8>>(2);
    r.set<Mov<Addr16, Imm8>>(3);
    r.set<Mov<A, R>>(4);
    r.set<Mov<R, A>>(5);
    r.set<Mov<A, Saddr>>(6);
    r.set<Mov<Saddr, A>>(7);
    r.set<Mov<A, Sfr>>(8);
    r.set<Mov<Sfr, A>>(9);
    r.set<Mov<A, Addr16>>(10);
    r.set<Mov<Addr16, A>>(11);
    r.set<Mov<Es_Reg, Imm8>>(15);
    r.set<Mov<A, De>>(21);
    r.set<Mov<De, A>>(22);
    r.set<Mov<De_Byte, Imm8>>(23);
    r.set<Mov<A, De_Byte>>(24);
    r.set<Mov<De_Byte, A>>(25);
    r.set<Mov<A, Hl>>(26);
    r.set<Mov<Hl, A>>(27);
    r.set<Mov<Hl_Byte, Imm8>>(28);
    r.set<Mov<A, Hl_Byte>>(29);
    r.set<Mov<Hl_Byte, A>>(30);
    r.set<Mov<A, Hl_B>>(31);
    r.set<Mov<Hl_B, A>>(32);
    r.set<Mov<A, Hl_C>>(33);
    r.set<Mov<Hl_C, A>>(34);
    r.set<Mov<Addr16_B, Imm8>>(35);
    r.set<Mov<A, Addr16_B>>(36);
    r.set<Mov<Addr16_B, A>>(37);
    r.set<Mov<Addr16_C, Imm8>>(38);
    r.set<Mov<A, Addr16_C>>(39);
    r.set<Mov<Addr16_C, A>>(40);
    r.set<Mov<Addr16_Bc, Imm8>>(41);
    r.set<Mov<A, Addr16_Bc>>(42);
    r.set<Mov<Addr16_Bc, A>>(43);
    r.set<Mov<Sp_Byte, Imm8>>(44);
    r.set<Mov<A, Sp_Byte>>(45);
    r.set<Mov<Sp_Byte, A>>(46);
    r.set<Mov<B, Saddr>>(47);
    r.set<Mov<B, Addr16>>(48);
    r.set<Mov<C, Saddr>>(49);
    r.set<Mov<C, Addr16>>(50);
    r.set<Mov<X, Saddr>>(51);
    r.set<Mov<X, Addr16>>(52);
    r.set<Mov<Es_Addr16, Imm8>>(53);
    r.set<Mov<A, Es_Addr16>>(54);
    r.set<Mov<Es_Addr16, A>>(55);
    r.set<Mov<A, Es_De>>(56);
    r.set<Mov<Es_De, A>>(57);
    r.set<Mov<Es_De_Byte, Imm8>>(58);
    r.set<Mov<A, Es_De_Byte>>(59);
    r.set<Mov<Es_De_Byte, A>>(60);
    r.set<Mov<A, Es_Hl>>(61);
    r.set<Mov<Es_Hl, A>>(62);
    r.set<Mov<Es_Hl_Byte, Imm8>>(63);
    r.set<Mov<A, Es_Hl_Byte>>(64);
    r.set<Mov<Es_Hl_Byte, A>>(65);
    r.set<Mov<A, Es_Hl_B>>(66);
    r.set<Mov<Es_Hl_B, A>>(67);
    r.set<Mov<A, Es_Hl_C>>(68);
    r.set<Mov<Es_Hl_C, A>>(69);
    r.set<Mov<Es_Addr16_B, Imm8>>(70);
    r.set<Mov<A, Es_Addr16_B>>(71);
    r.set<Mov<Es_Addr16_B, A>>(72);
    r.set<Mov<Es_Addr16_C, Imm8>>(73);
    r.set<Mov<A, Es_Addr16_C>>(74);
    r.set<Mov<Es_Addr16_C, A>>(75);
    r.set<Mov<Es_Addr16_Bc, Imm8>>(76);
    r.set<Mov<A, Es_Addr16_Bc>>(77);
    r.set<Mov<Es_Addr16_Bc, A>>(78);
    r.set<Mov<B, Es_Addr16>>(79);
    r.set<Mov<C, Es_Addr16>>(80);
    r.set<Mov<X, Es_Addr16>>(81);
    r.set<Mov<Es_Reg, Saddr>>(82);
    r.set<Xch<X>>(83);
    r.set<Xch<R>>(84);
    r.set<Xch<Saddr>>(85);
    r.set<Xch<Sfr>>(86);
    r.set<Xch<Addr16>>(87);
    r.set<Xch<De>>(88);
    r.set<Xch<De_Byte>>(89);
    r.set<Xch<Hl>>(90);
    r.set<Xch<Hl_Byte>>(91);
    r.set<Xch<Hl_B>>(92);
    r.set<Xch<Hl_C>>(93);
    r.set<Xch<Es_Addr16>>(94);
    r.set<Xch<Es_De>>(95);
    r.set<Xch<Es_De_Byte>>(96);
    r.set<Xch<Es_Hl>>(97);
    r.set<Xch<Es_Hl_Byte>>(98);
    r.set<Xch<Es_Hl_B>>(99);
    r.set<Xch<Es_Hl_C>>(100);
    r.set<Store<A, 1>>(101);
    r.set<Store<X, 1>>(102);
    r.set<Store<B, 1>>(103);
    r.set<Store<C, 1>>(104);
    r.set<Store<Saddr, 1>>(105);
    r.set<Store<Addr16, 1>>(106);
    r.set<Store<Es_Addr16, 1>>(107);
    r.set<Store<A, 0>>(108);
    r.set<Store<X, 0>>(109);
    r.set<Store<B, 0>>(110);
    r.set<Store<C, 0>>(111);
    r.set<Store<Saddr, 0>>(112);
    r.set<Store<Addr16, 0>>(113);
    r.set<Store<Es_Addr16, 0>>(114);
    r.set<Mov_Flags<Hl_Byte>>(115);
    r.set<Mov_Flags<Es_Hl_Byte>>(116);
}

} // namespace zjqsim
