// Kinds 234 to 295: AND, OR, XOR and CMP of bytes.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

struct And_Op {
    static uint32_t apply(uint32_t d, uint32_t s) { return d & s; }
};
struct Or_Op {
    static uint32_t apply(uint32_t d, uint32_t s) { return d | s; }
};
struct Xor_Op {
    static uint32_t apply(uint32_t d, uint32_t s) { return d ^ s; }
};

// Destination, source, result written; then the PSW with Z alone.
template <class Op, class D, class S> struct Logic final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t dst = D(*this).read();
        const uint32_t src = S(*this).read();
        const uint32_t v = Op::apply(dst, src) & 0xFF;
        D(*this).write(v);
        updatePsw(bus(), bus().readPsw(), kZ, flagIf(v == 0, kZ));
        return end();
    }
};

template <class D, class S> using And = Logic<And_Op, D, S>;
template <class D, class S> using Or = Logic<Or_Op, D, S>;
template <class D, class S> using Xor = Logic<Xor_Op, D, S>;

// PSW, first operand, second; first - second sets the flags, nothing else
// is written.
template <class D, class S> struct Cmp final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t psw = bus().readPsw();
        const uint32_t first = D(*this).read();
        const uint32_t second = S(*this).read();
        updatePsw(bus(), psw, kArithFlags, subFlags(first, second, 0, 0xFF).flags);
        return end();
    }
};

} // namespace

void installLogic8(Kind_Registry& r) {
    installMatrix<And>(r, kAndAImm8, kAndAEsAddr16);
    installMatrix<Or>(r, kOrAImm8, kOrAEsAddr16);
    installMatrix<Xor>(r, kXorAImm8, kXorAEsAddr16);
    installMatrix<Cmp>(r, kCmpAImm8, kCmpAEsAddr16);
    r.set<Cmp<Addr16, Imm8>>(kCmpAddr16Imm8);
    r.set<Cmp<Es_Addr16, Imm8>>(kCmpEsAddr16Imm8);
}

} // namespace zjqsim
