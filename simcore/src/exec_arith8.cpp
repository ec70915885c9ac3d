// Kinds 174 to 233: ADD, ADDC, SUB and SUBC of bytes.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// ADD and SUB ignore the carry in, but keep a set CY when the source is
// the decimal-adjust register; ADDC and SUBC take the carry in.
template <bool Subtract, bool With_Carry> struct Byte_Op {
    static constexpr bool kAdjusts = !With_Carry;
    static Alu apply(uint32_t d, uint32_t s, uint32_t c) {
        const uint32_t cin = With_Carry ? c : 0;
        return Subtract ? subFlags(d, s, cin, 0xFF) : addFlags(d, s, cin, 0xFF);
    }
};

// Adjust test, PSW, destination, source; result, then the PSW write.
template <class Op, class D, class S> struct Arith final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const bool adjust = Op::kAdjusts && adjustSource<S>(*this);
        const uint32_t psw = bus().readPsw();
        const uint32_t c = psw & kCy;
        const uint32_t dst = D(*this).read();
        const uint32_t src = S(*this).read();
        Alu r = Op::apply(dst, src, c);
        if (adjust && c) r.flags |= kCy;
        D(*this).write(r.value);
        updatePsw(bus(), psw, kArithFlags, r.flags);
        return end();
    }
};

template <class D, class S> using Add = Arith<Byte_Op<false, false>, D, S>;
template <class D, class S> using Addc = Arith<Byte_Op<false, true>, D, S>;
template <class D, class S> using Sub = Arith<Byte_Op<true, false>, D, S>;
template <class D, class S> using Subc = Arith<Byte_Op<true, true>, D, S>;

} // namespace

void installArith8(Kind_Registry& r) {
    installMatrix<Add>(r, kAddAImm8, kAddAEsAddr16);
    installMatrix<Addc>(r, kAddcAImm8, kAddcAEsAddr16);
    installMatrix<Sub>(r, kSubAImm8, kSubAEsAddr16);
    installMatrix<Subc>(r, kSubcAImm8, kSubcAEsAddr16);
}

} // namespace zjqsim
