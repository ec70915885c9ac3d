// Kinds 117 to 173: 16-bit data transfer.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

using De_Pair = Pair<2>;
using Hl_Pair = Pair<3>;

// Source word (address reads, then one 16-bit read), then the destination write.
template <class D, class S> struct Movw final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t v = S(*this).read_word();
        D(*this).write_word(v);
        return end(d);
    }
};

struct Xchw final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t ax = Ax(*this).read_word();
        const uint32_t rp = Rp(*this).read_word();
        Ax(*this).write_word(rp);
        Rp(*this).write_word(ax);
        return end(d);
    }
};

// Set word to one (V = 1) and clear word (V = 0).
template <class D, uint16_t V> struct Storew final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        D(*this).write_word(V);
        return end(d);
    }
};

} // namespace

void install_transfer16(Kind_Registry& r) {
    r.set<Movw<Rp, Imm16>>(117);
    r.set<Movw<Saddr, Imm16>>(118);
    r.set<Movw<Sfr, Imm16>>(119);
    r.set<Movw<Ax, Saddr>>(120);
    r.set<Movw<Saddr, Ax>>(121);
    r.set<Movw<Ax, Sfr>>(122);
    r.set<Movw<Sfr, Ax>>(123);
    r.set<Movw<Ax, Rp>>(124);
    r.set<Movw<Rp, Ax>>(125);
    r.set<Movw<Ax, Addr16>>(126);
    r.set<Movw<Addr16, Ax>>(127);
    r.set<Movw<Ax, De>>(128);
    r.set<Movw<De, Ax>>(129);
    r.set<Movw<Ax, De_Byte>>(130);
    r.set<Movw<De_Byte, Ax>>(131);
    r.set<Movw<Ax, Hl>>(132);
    r.set<Movw<Hl, Ax>>(133);
    r.set<Movw<Ax, Hl_Byte>>(134);
    r.set<Movw<Hl_Byte, Ax>>(135);
    r.set<Movw<Ax, Addr16_B>>(136);
    r.set<Movw<Addr16_B, Ax>>(137);
    r.set<Movw<Ax, Addr16_C>>(138);
    r.set<Movw<Addr16_C, Ax>>(139);
    r.set<Movw<Ax, Addr16_Bc>>(140);
    r.set<Movw<Addr16_Bc, Ax>>(141);
    r.set<Movw<Ax, Sp_Byte>>(142);
    r.set<Movw<Sp_Byte, Ax>>(143);
    r.set<Movw<Bc, Saddr>>(144);
    r.set<Movw<Bc, Addr16>>(145);
    r.set<Movw<De_Pair, Saddr>>(146);
    r.set<Movw<De_Pair, Addr16>>(147);
    r.set<Movw<Hl_Pair, Saddr>>(148);
    r.set<Movw<Hl_Pair, Addr16>>(149);
    r.set<Movw<Ax, Es_Addr16>>(150);
    r.set<Movw<Es_Addr16, Ax>>(151);
    r.set<Movw<Ax, Es_De>>(152);
    r.set<Movw<Es_De, Ax>>(153);
    r.set<Movw<Ax, Es_De_Byte>>(154);
    r.set<Movw<Es_De_Byte, Ax>>(155);
    r.set<Movw<Ax, Es_Hl>>(156);
    r.set<Movw<Es_Hl, Ax>>(157);
    r.set<Movw<Ax, Es_Hl_Byte>>(158);
    r.set<Movw<Es_Hl_Byte, Ax>>(159);
    r.set<Movw<Ax, Es_Addr16_B>>(160);
    r.set<Movw<Es_Addr16_B, Ax>>(161);
    r.set<Movw<Ax, Es_Addr16_C>>(162);
    r.set<Movw<Es_Addr16_C, Ax>>(163);
    r.set<Movw<Ax, Es_Addr16_Bc>>(164);
    r.set<Movw<Es_Addr16_Bc, Ax>>(165);
    r.set<Movw<Bc, Es_Addr16>>(166);
    r.set<Movw<De_Pair, Es_Addr16>>(167);
    r.set<Movw<Hl_Pair, Es_Addr16>>(168);
    r.set<Xchw>(169);
    r.set<Storew<Ax, 1>>(170);
    r.set<Storew<Bc, 1>>(171);
    r.set<Storew<Ax, 0>>(172);
    r.set<Storew<Bc, 0>>(173);
}

} // namespace zjqsim
