// Kinds 336 to 374: increment, decrement, shifts and rotates.
#include "bit_operand.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// INC and DEC of a byte: PSW first, then the operand, then AC and Z.
template <class F, bool Up> struct Inc_Dec final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // Taken before the operand is touched and changed only in AC and Z below, so CY comes
        // through an INC or DEC as it was.
        uint32_t p = bus().readPsw();
        const F f(*this);
        const uint32_t old = f.read();
        // The mask makes both ends wrap: 0xFF + 1 gives 0, and 0 - 1 gives 0xFF.
        const uint32_t now = (Up ? old + 1 : old - 1) & 0xFF;
        f.write(now);
        // A carry or borrow across bit 3 shows as the low digit jumping the other way: 0x0F to
        // 0x10 takes it from 15 to 0, and 0x10 to 0x0F from 0 to 15; both set AC.
        const bool ac = Up ? (now & 0x0F) < (old & 0x0F) : (now & 0x0F) > (old & 0x0F);
        p = withBit(p, kAc, ac);
        p = withBit(p, kZ, now == 0);
        bus().writePsw(p);
        return end();
    }
};

// A register pair as a word operand.
class Pair_Word {
  public:
    // The pair number is fixed here from the register field, so the object must be built after
    // begin(d).
    explicit Pair_Word(const Kind& k) : k_(k), p_(k.reg & 3) {}
    uint32_t readWord() const { return k_.bus().readPair(p_); }
    void writeWord(uint32_t v) const { k_.bus().writePair(p_, v); }

  private:
    const Kind& k_;
    unsigned p_;
};

// INCW and DECW: no flags.
template <class F, bool Up> struct Incw_Decw final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const F f(*this);
        const uint32_t old = f.readWord();
        f.writeWord((Up ? old + 1 : old - 1) & 0xFFFF);
        return end();
    }
};

enum Shift_Op { kShr, kShl, kSar };

// Shift of register Loc (byte) or pair Loc (word) by the count in imm; CY is
// the last bit shifted out.
template <Shift_Op Op, bool Word, unsigned Loc> struct Shift final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        constexpr unsigned kWidth = Word ? 16 : 8;
        constexpr uint32_t kMask = Word ? 0xFFFF : 0xFF;
        // A count of 0 would leave CY without a shifted-out bit; the masks on the CY shifts below
        // still keep those shift amounts in range.
        const unsigned n = imm & 0x0F; // 1..7 for bytes, 1..15 for words
        uint32_t p = bus().readPsw();
        const uint32_t v = Word ? bus().readPair(Loc) : bus().readReg(Loc);
        uint32_t r = 0, cy = 0;
        if (Op == kShl) {
            r = (v << n) & kMask;
            // The last bit to leave on the left is bit kWidth - n of the old value: byte 0x20
            // shifted by 3 gives 0, and CY is bit 5, which is 1.
            cy = (v >> ((kWidth - n) & 31)) & 1;
        } else {
            // Sign extension lets the right shift bring in copies of the top bit: 0x90 by 2 gives
            // 0xE4 for kSar, but 0x24 for kShr, which shifts the unextended v.
            const int32_t sv = Word ? int32_t(int16_t(v)) : int32_t(int8_t(v));
            r = (Op == kSar ? uint32_t(sv >> n) : v >> n) & kMask;
            // On the right the last bit out is bit n - 1, the same for kShr and kSar: 0x05 by 3
            // takes bit 2, so CY is 1.
            cy = (v >> ((n - 1) & 15)) & 1;
        }
        if (Word)
            bus().writePair(Loc, r);
        else
            bus().writeReg(Loc, r);
        // Z and AC keep their old values, even when the result is 0.
        bus().writePsw(withBit(p, kCy, cy != 0));
        return end();
    }
};

enum Rotate_Op { kRor, kRol, kRorc, kRolc };

// Rotate by one of A (byte) or pair Loc (word, through carry only).
template <Rotate_Op Op, bool Word, unsigned Loc> struct Rotate final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        constexpr uint32_t kTop = Word ? 0x8000 : 0x80;
        constexpr uint32_t kMask = Word ? 0xFFFF : 0xFF;
        const uint32_t v = Word ? bus().readPair(Loc) : bus().readReg(Loc);
        const bool through = Op == kRorc || Op == kRolc;
        const uint32_t c = through ? bus().readPsw() & kCy : 0;
        const bool right = Op == kRor || Op == kRorc;
        uint32_t r = 0;
        // The vacated end takes the old CY, or the bit that falls off the other end: kRol turns
        // 0x81 into 0x03, kRorc turns 0x01 with CY clear into 0x00. On the right c only serves as
        // a condition, but on the left it is ORed in as it stands, so kCy has to be bit 0.
        if (right)
            r = (v >> 1) | ((through ? c : v & 1) ? kTop : 0);
        else
            r = ((v << 1) & kMask) | (through ? c : (v & kTop) ? 1 : 0);
        // Taken from the old value v, as r no longer holds this bit in the through-carry forms.
        const bool cy = right ? (v & 1) != 0 : (v & kTop) != 0;
        if (Word)
            bus().writePair(Loc, r);
        else
            bus().writeReg(Loc, r);
        bus().writePsw(withBit(bus().readPsw(), kCy, cy));
        return end();
    }
};

// Bus numbers, not alphabetical order: C is 2 and B is 3. Registers and pairs are counted
// separately.
constexpr unsigned kRegA = 1, kRegB = 3, kRegC = 2, kPairAx = 0, kPairBc = 1;

} // namespace

// The operand classes with both byte and word access serve INC and INCW alike; the kind constant
// decides which template runs.
void installIncdec(Kind_Registry& r) {
    r.set<Inc_Dec<R, true>>(kIncR);
    r.set<Inc_Dec<Saddr, true>>(kIncSaddr);
    r.set<Inc_Dec<Addr16, true>>(kIncAddr16);
    r.set<Inc_Dec<Es_Addr16, true>>(kIncEsAddr16);
    r.set<Inc_Dec<Hl_Byte, true>>(kIncHlByte);
    r.set<Inc_Dec<Es_Hl_Byte, true>>(kIncEsHlByte);
    r.set<Inc_Dec<R, false>>(kDecR);
    r.set<Inc_Dec<Saddr, false>>(kDecSaddr);
    r.set<Inc_Dec<Addr16, false>>(kDecAddr16);
    r.set<Inc_Dec<Es_Addr16, false>>(kDecEsAddr16);
    r.set<Inc_Dec<Hl_Byte, false>>(kDecHlByte);
    r.set<Inc_Dec<Es_Hl_Byte, false>>(kDecEsHlByte);
    r.set<Incw_Decw<Pair_Word, true>>(kIncwRp);
    r.set<Incw_Decw<Saddr, true>>(kIncwSaddrWord);
    r.set<Incw_Decw<Addr16, true>>(kIncwAddr16Word);
    r.set<Incw_Decw<Es_Addr16, true>>(kIncwEsAddr16Word);
    r.set<Incw_Decw<Hl_Byte, true>>(kIncwHlByteWord);
    r.set<Incw_Decw<Es_Hl_Byte, true>>(kIncwEsHlByteWord);
    r.set<Incw_Decw<Pair_Word, false>>(kDecwRp);
    r.set<Incw_Decw<Saddr, false>>(kDecwSaddrWord);
    r.set<Incw_Decw<Addr16, false>>(kDecwAddr16Word);
    r.set<Incw_Decw<Es_Addr16, false>>(kDecwEsAddr16Word);
    r.set<Incw_Decw<Hl_Byte, false>>(kDecwHlByteWord);
    r.set<Incw_Decw<Es_Hl_Byte, false>>(kDecwEsHlByteWord);
    r.set<Shift<kShr, false, kRegA>>(kShrAN);
    r.set<Shift<kShr, true, kPairAx>>(kShrwAxN);
    r.set<Shift<kShl, false, kRegA>>(kShlAN);
    r.set<Shift<kShl, false, kRegB>>(kShlBN);
    r.set<Shift<kShl, false, kRegC>>(kShlCN);
    r.set<Shift<kShl, true, kPairAx>>(kShlwAxN);
    r.set<Shift<kShl, true, kPairBc>>(kShlwBcN);
    r.set<Shift<kSar, false, kRegA>>(kSarAN);
    r.set<Shift<kSar, true, kPairAx>>(kSarwAxN);
    r.set<Rotate<kRor, false, kRegA>>(kRorA1);
    r.set<Rotate<kRol, false, kRegA>>(kRolA1);
    r.set<Rotate<kRorc, false, kRegA>>(kRorcA1);
    r.set<Rotate<kRolc, false, kRegA>>(kRolcA1);
    r.set<Rotate<kRolc, true, kPairAx>>(kRolwcAx1);
    r.set<Rotate<kRolc, true, kPairBc>>(kRolwcBc1);
}

} // namespace zjqsim
