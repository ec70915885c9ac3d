// Kinds 174 to 233: ADD, ADDC, SUB and SUBC of bytes.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// ADD and SUB ignore the carry in, but keep a set CY when the source is
// the decimal-adjust register; ADDC and SUBC take the carry in.
struct Add_Op {
    static constexpr bool adjusts = true;
    static Alu apply(uint32_t d, uint32_t s, uint32_t) { return add_flags(d, s, 0, 0xFF); }
};
struct Addc_Op {
    static constexpr bool adjusts = false;
    static Alu apply(uint32_t d, uint32_t s, uint32_t c) { return add_flags(d, s, c, 0xFF); }
};
struct Sub_Op {
    static constexpr bool adjusts = true;
    static Alu apply(uint32_t d, uint32_t s, uint32_t) { return sub_flags(d, s, 0, 0xFF); }
};
struct Subc_Op {
    static constexpr bool adjusts = false;
    static Alu apply(uint32_t d, uint32_t s, uint32_t c) { return sub_flags(d, s, c, 0xFF); }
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

template <class D, class S> using Add = Arith<Add_Op, D, S>;
template <class D, class S> using Addc = Arith<Addc_Op, D, S>;
template <class D, class S> using Sub = Arith<Sub_Op, D, S>;
template <class D, class S> using Subc = Arith<Subc_Op, D, S>;

} // namespace

void install_arith8(Kind_Registry& r) {
    install_matrix<Add>(r, 174, 184);
    install_matrix<Addc>(r, 189, 199);
    install_matrix<Sub>(r, 204, 214);
    install_matrix<Subc>(r, 219, 229);
}

} // namespace zjqsim
