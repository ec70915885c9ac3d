// Kinds 296 to 335: compare with zero, compare X with memory, 16-bit arithmetic, MULU.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// PSW, operand; Z from the byte, CY and AC cleared.
template <class F> struct Cmp0 final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t psw = bus().readPsw();
        const uint32_t v = F(*this).read();
        updatePsw(bus(), psw, kArithFlags, flagIf(v == 0, kZ));
        return end();
    }
};

// AC and Z of X - m; CY unless the bytes match and neither X nor A is 0
// (A is read only for matching bytes and a non-zero X).
template <class M> struct Cmp_X final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t psw = bus().readPsw();
        const uint32_t x = X(*this).read();
        const uint32_t m = M(*this).read();
        const Alu r = subFlags(x, m, 0, 0xFF);
        const bool cy = r.value != 0 || x == 0 || A(*this).read() == 0;
        updatePsw(bus(), psw, kArithFlags, (r.flags & (kAc | kZ)) | flagIf(cy, kCy));
        return end();
    }
};

// ADDW, or SUBW and CMPW, which alone leaves AX as it is.
template <bool Subtract, bool Stores> struct Word_Op {
    static constexpr bool kStores = Stores;
    static Alu apply(uint32_t a, uint32_t b) {
        return Subtract ? subFlags(a, b, 0, 0xFFFF) : addFlags(a, b, 0, 0xFFFF);
    }
};

// PSW, AX, the second word; AX written (but for CMPW) before the PSW.
template <class Op, class S> struct Word_Arith final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t psw = bus().readPsw();
        const uint32_t a = Ax(*this).readWord();
        const uint32_t b = S(*this).readWord();
        const Alu r = Op::apply(a, b);
        if (Op::kStores) Ax(*this).writeWord(r.value);
        updatePsw(bus(), psw, kArithFlags, r.flags);
        return end();
    }
};

// SP plus or minus the unsigned immediate byte; no flags.
template <bool Add> struct Sp_Adjust final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t sp = bus().read16(kSp);
        const uint32_t i = imm & 0xFF;
        bus().write16(kSp, Add ? sp + i : sp - i);
        return end();
    }
};

struct Mulu final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t a = A(*this).read();
        const uint32_t x = X(*this).read();
        Ax(*this).writeWord(a * x);
        return end();
    }
};

template <class S> using Addw = Word_Arith<Word_Op<false, true>, S>;
template <class S> using Subw = Word_Arith<Word_Op<true, true>, S>;
template <class S> using Cmpw = Word_Arith<Word_Op<true, false>, S>;
using De_Pair = Pair<2>;
using Hl_Pair = Pair<3>;

// The word forms that ADDW, SUBW and CMPW share: #word at imm; BC, DE, HL,
// Saddr and Addr16 from bc on; Es_Addr16 at es; the Hl_Byte forms from hl on.
template <template <class> class K>
void installWords(Kind_Registry& r, unsigned imm, unsigned bc, unsigned es, unsigned hl) {
    r.set<K<Imm16>>(imm);
    r.set<K<Bc>>(bc);
    r.set<K<De_Pair>>(bc + 1);
    r.set<K<Hl_Pair>>(bc + 2);
    r.set<K<Saddr>>(bc + 3);
    r.set<K<Addr16>>(bc + 4);
    r.set<K<Es_Addr16>>(es);
    r.set<K<Hl_Byte>>(hl);
    r.set<K<Es_Hl_Byte>>(hl + 1);
}

} // namespace

void installArith16(Kind_Registry& r) {
    r.set<Cmp0<A>>(kCmp0A);
    r.set<Cmp0<X>>(kCmp0X);
    r.set<Cmp0<Reg<3>>>(kCmp0B);
    r.set<Cmp0<Reg<2>>>(kCmp0C);
    r.set<Cmp0<Saddr>>(kCmp0Saddr);
    r.set<Cmp0<Addr16>>(kCmp0Addr16);
    r.set<Cmp0<Es_Addr16>>(kCmp0EsAddr16);
    r.set<Cmp_X<Hl_Byte>>(kCompareXWithHlByte);
    r.set<Cmp_X<Es_Hl_Byte>>(kCompareXWithEsHlByte);
    installWords<Addw>(r, kAddwAxImm16, kAddwAxBc, kAddwAxEsAddr16, kAddwAxHlByte);
    r.set<Addw<Ax>>(kAddwAxAx);
    r.set<Sp_Adjust<true>>(kAddwSpImm8);
    installWords<Subw>(r, kSubwAxImm16, kSubwAxBc, kSubwAxEsAddr16, kSubwAxHlByte);
    r.set<Sp_Adjust<false>>(kSubwSpImm8);
    installWords<Cmpw>(r, kCmpwAxImm16, kCmpwAxBc, kCmpwAxEsAddr16, kCmpwAxHlByte);
    r.set<Mulu>(kMulu);
}

} // namespace zjqsim
