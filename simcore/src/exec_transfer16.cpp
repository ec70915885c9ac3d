// Kinds 117 to 173: 16-bit data transfer.
#include "flags.h"
#include "kinds.h"

namespace zjqsim {
namespace {

using De_Pair = Pair<2>;
using Hl_Pair = Pair<3>;

// Source word (address reads, then one 16-bit read), then the destination write.
template <class D, class S> struct Movw final : Kind {
    // One body serves every form, as the operand types alone decide where the word comes from and
    // goes to. The PSW is neither read nor written here.
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // The source is read in full before the destination operand is even built, so a write
        // cannot disturb the value being moved.
        const uint32_t v = S(*this).readWord();
        D(*this).writeWord(v);
        return end();
    }
};

struct Xchw final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // Both words are held before either is written; otherwise the second write would store the
        // first one back. With AX 0x1234 and the pair 0x5678 they end up swapped. If the register
        // field names AX itself, both writes store the same word and nothing changes.
        const uint32_t ax = Ax(*this).readWord();
        const uint32_t rp = Rp(*this).readWord();
        Ax(*this).writeWord(rp);
        Rp(*this).writeWord(ax);
        return end();
    }
};

// Set word to one (V = 1) and clear word (V = 0).
template <class D, uint16_t V> struct Storew final : Kind {
    // No source operand is built and no flags change; V is fixed by the template argument.
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        D(*this).writeWord(V);
        return end();
    }
};

} // namespace

void installTransfer16(Kind_Registry& r) {
    // Rp takes the pair from the register field at run time, so this one kind covers all four
    // pairs.
    r.set<Movw<Rp, Imm16>>(kMovwRpImm16);
    r.set<Movw<Saddr, Imm16>>(kMovwSaddrImm16);
    r.set<Movw<Sfr, Imm16>>(kMovwSfrImm16);
    r.set<Movw<Ax, Saddr>>(kMovwAxSaddr);
    r.set<Movw<Saddr, Ax>>(kMovwSaddrAx);
    r.set<Movw<Ax, Sfr>>(kMovwAxSfr);
    r.set<Movw<Sfr, Ax>>(kMovwSfrAx);
    r.set<Movw<Ax, Rp>>(kMovwAxRp);
    r.set<Movw<Rp, Ax>>(kMovwRpAx);
    r.set<Movw<Ax, Addr16>>(kMovwAxAddr16);
    r.set<Movw<Addr16, Ax>>(kMovwAddr16Ax);
    r.set<Movw<Ax, De>>(kMovwAxDe);
    r.set<Movw<De, Ax>>(kMovwDeAx);
    r.set<Movw<Ax, De_Byte>>(kMovwAxDeByte);
    r.set<Movw<De_Byte, Ax>>(kMovwDeByteAx);
    r.set<Movw<Ax, Hl>>(kMovwAxHl);
    r.set<Movw<Hl, Ax>>(kMovwHlAx);
    r.set<Movw<Ax, Hl_Byte>>(kMovwAxHlByte);
    r.set<Movw<Hl_Byte, Ax>>(kMovwHlByteAx);
    r.set<Movw<Ax, Addr16_B>>(kMovwAxAddr16B);
    r.set<Movw<Addr16_B, Ax>>(kMovwAddr16BAx);
    r.set<Movw<Ax, Addr16_C>>(kMovwAxAddr16C);
    r.set<Movw<Addr16_C, Ax>>(kMovwAddr16CAx);
    r.set<Movw<Ax, Addr16_Bc>>(kMovwAxAddr16Bc);
    r.set<Movw<Addr16_Bc, Ax>>(kMovwAddr16BcAx);
    r.set<Movw<Ax, Sp_Byte>>(kMovwAxSpByte);
    r.set<Movw<Sp_Byte, Ax>>(kMovwSpByteAx);
    // From here the destination pair is fixed by the type, so the register field plays no part.
    r.set<Movw<Bc, Saddr>>(kMovwBcSaddr);
    r.set<Movw<Bc, Addr16>>(kMovwBcAddr16);
    r.set<Movw<De_Pair, Saddr>>(kMovwDeSaddr);
    r.set<Movw<De_Pair, Addr16>>(kMovwDeAddr16);
    // Hl_Pair is the register pair itself, while Hl above is the memory it points to. Both offer
    // word access, so exchanging them would still compile but move different data.
    r.set<Movw<Hl_Pair, Saddr>>(kMovwHlSaddr);
    r.set<Movw<Hl_Pair, Addr16>>(kMovwHlAddr16);
    // The ES forms have kinds and operand classes of their own, so Movw needs no test for a
    // prefix.
    r.set<Movw<Ax, Es_Addr16>>(kMovwAxEsAddr16);
    r.set<Movw<Es_Addr16, Ax>>(kMovwEsAddr16Ax);
    r.set<Movw<Ax, Es_De>>(kMovwAxEsDe);
    r.set<Movw<Es_De, Ax>>(kMovwEsDeAx);
    r.set<Movw<Ax, Es_De_Byte>>(kMovwAxEsDeByte);
    r.set<Movw<Es_De_Byte, Ax>>(kMovwEsDeByteAx);
    r.set<Movw<Ax, Es_Hl>>(kMovwAxEsHl);
    r.set<Movw<Es_Hl, Ax>>(kMovwEsHlAx);
    r.set<Movw<Ax, Es_Hl_Byte>>(kMovwAxEsHlByte);
    r.set<Movw<Es_Hl_Byte, Ax>>(kMovwEsHlByteAx);
    r.set<Movw<Ax, Es_Addr16_B>>(kMovwAxEsAddr16B);
    r.set<Movw<Es_Addr16_B, Ax>>(kMovwEsAddr16BAx);
    r.set<Movw<Ax, Es_Addr16_C>>(kMovwAxEsAddr16C);
    r.set<Movw<Es_Addr16_C, Ax>>(kMovwEsAddr16CAx);
    r.set<Movw<Ax, Es_Addr16_Bc>>(kMovwAxEsAddr16Bc);
    r.set<Movw<Es_Addr16_Bc, Ax>>(kMovwEsAddr16BcAx);
    r.set<Movw<Bc, Es_Addr16>>(kMovwBcEsAddr16);
    r.set<Movw<De_Pair, Es_Addr16>>(kMovwDeEsAddr16);
    r.set<Movw<Hl_Pair, Es_Addr16>>(kMovwHlEsAddr16);
    r.set<Xchw>(kXchwAxRp);
    r.set<Storew<Ax, 1>>(kOnewAx);
    r.set<Storew<Bc, 1>>(kOnewBc);
    r.set<Storew<Ax, 0>>(kClrwAx);
    r.set<Storew<Bc, 0>>(kClrwBc);
}

} // namespace zjqsim
