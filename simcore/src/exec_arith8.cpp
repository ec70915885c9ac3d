// Kinds 174 to 233: ADD, ADDC, SUB and SUBC of bytes.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// ADD and SUB ignore the carry in, but keep a set CY when the source is
// the decimal-adjust register; ADDC and SUBC take the carry in.
template <bool Subtract, bool With_Carry> struct Byte_Op {
    static constexpr bool adjusts = !With_Carry;
    static Alu apply(uint32_t d, uint32_t s, uint32_t c) {
        const uint32_t cin = With_Carry ? c : 0;
        return Subtract ? sub_flags(d, s, cin, 0xFF) : add_flags(d, s, cin, 0xFF);
    }
};

// Adjust test, PSW, destination, source; result, then the PSW write.
template <class Op, class D, class S> struct Arith final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const bool adjust = Op::adjusts && adjust_source<S>(*this);
        const uint32_t psw = bus().read_psw();
        const uint32_t c = psw & k_cy;
        const uint32_t dst = D(*this).read();
        const uint32_t src = S(*this).read();
        Alu r = Op::apply(dst, src, c);
        if (adjust && c) r.flags |= k_cy;
        D(*this).write(r.value);
        update_psw(bus(), psw, k_arith_flags, r.flags);
        return end(d);
    }
};

template <class D, class S> using Add = Arith<Byte_Op<false, false>, D, S>;
template <class D, class S> using Addc = Arith<Byte_Op<false, true>, D, S>;
template <class D, class S> using Sub = Arith<Byte_Op<true, false>, D, S>;
template <class D, class S> using Subc = Arith<Byte_Op<true, true>, D, S>;

} // namespace

void install_arith8(Kind_Registry& r) {
    install_matrix<Add>(r, kAddAImm8, kAddAEsAddr16);
    install_matrix<Addc>(r, kAddcAImm8, kAddcAEsAddr16);
    install_matrix<Sub>(r, kSubAImm8, kSubAEsAddr16);
    install_matrix<Subc>(r, kSubcAImm8, kSubcAEsAddr16);
}

} // namespace zjqsim
