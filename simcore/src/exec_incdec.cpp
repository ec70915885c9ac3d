// Kinds 336 to 374: increment, decrement, shifts and rotates.
#include "bit_operand.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// INC and DEC of a byte: PSW first, then the operand, then AC and Z.
template <class F, bool Up> struct Inc_Dec final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        uint32_t p = bus().read_psw();
        const F f(*this);
        const uint32_t old = f.read();
        const uint32_t now = (Up ? old + 1 : old - 1) & 0xFF;
        f.write(now);
        const bool ac = Up ? (now & 0x0F) < (old & 0x0F) : (now & 0x0F) > (old & 0x0F);
        p = with_bit(p, k_ac, ac);
        p = with_bit(p, k_z, now == 0);
        bus().write_psw(p);
        return end(d);
    }
};

// A register pair as a word operand.
class Pair_Word {
  public:
    explicit Pair_Word(const Kind& k) : k_(k), p_(k.reg & 3) {}
    uint32_t read_word() const { return k_.bus().read_pair(p_); }
    void write_word(uint32_t v) const { k_.bus().write_pair(p_, v); }

  private:
    const Kind& k_;
    unsigned p_;
};

// INCW and DECW: no flags.
template <class F, bool Up> struct Incw_Decw final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const F f(*this);
        const uint32_t old = f.read_word();
        f.write_word((Up ? old + 1 : old - 1) & 0xFFFF);
        return end(d);
    }
};

enum Shift_Op { k_shr, k_shl, k_sar };

// Shift of register Loc (byte) or pair Loc (word) by the count in imm; CY is
// the last bit shifted out.
template <Shift_Op Op, bool Word, unsigned Loc> struct Shift final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        constexpr unsigned width = Word ? 16 : 8;
        constexpr uint32_t mask = Word ? 0xFFFF : 0xFF;
        const unsigned n = imm & 0x0F; // 1..7 for bytes, 1..15 for words
        uint32_t p = bus().read_psw();
        const uint32_t v = Word ? bus().read_pair(Loc) : bus().read_reg(Loc);
        uint32_t r = 0, cy = 0;
        if (Op == k_shl) {
            r = (v << n) & mask;
            cy = (v >> ((width - n) & 31)) & 1;
        } else {
            const int32_t sv = Word ? int32_t(int16_t(v)) : int32_t(int8_t(v));
            r = (Op == k_sar ? uint32_t(sv >> n) : v >> n) & mask;
            cy = (v >> ((n - 1) & 15)) & 1;
        }
        if (Word)
            bus().write_pair(Loc, r);
        else
            bus().write_reg(Loc, r);
        bus().write_psw(with_bit(p, k_cy, cy != 0));
        return end(d);
    }
};

enum Rotate_Op { k_ror, k_rol, k_rorc, k_rolc };

// Rotate by one of A (byte) or pair Loc (word, through carry only).
template <Rotate_Op Op, bool Word, unsigned Loc> struct Rotate final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        constexpr uint32_t top = Word ? 0x8000 : 0x80;
        constexpr uint32_t mask = Word ? 0xFFFF : 0xFF;
        const uint32_t v = Word ? bus().read_pair(Loc) : bus().read_reg(Loc);
        const bool through = Op == k_rorc || Op == k_rolc;
        const uint32_t c = through ? bus().read_psw() & k_cy : 0;
        const bool right = Op == k_ror || Op == k_rorc;
        uint32_t r = 0;
        if (right)
            r = (v >> 1) | ((through ? c : v & 1) ? top : 0);
        else
            r = ((v << 1) & mask) | (through ? c : (v & top) ? 1 : 0);
        const bool cy = right ? (v & 1) != 0 : (v & top) != 0;
        if (Word)
            bus().write_pair(Loc, r);
        else
            bus().write_reg(Loc, r);
        bus().write_psw(with_bit(bus().read_psw(), k_cy, cy));
        return end(d);
    }
};

constexpr unsigned k_a = 1, k_b = 3, k_c = 2, k_ax = 0, k_bc = 1;

} // namespace

void install_incdec(Kind_Registry& r) {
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
    r.set<Shift<k_shr, false, k_a>>(kShrAN);
    r.set<Shift<k_shr, true, k_ax>>(kShrwAxN);
    r.set<Shift<k_shl, false, k_a>>(kShlAN);
    r.set<Shift<k_shl, false, k_b>>(kShlBN);
    r.set<Shift<k_shl, false, k_c>>(kShlCN);
    r.set<Shift<k_shl, true, k_ax>>(kShlwAxN);
    r.set<Shift<k_shl, true, k_bc>>(kShlwBcN);
    r.set<Shift<k_sar, false, k_a>>(kSarAN);
    r.set<Shift<k_sar, true, k_ax>>(kSarwAxN);
    r.set<Rotate<k_ror, false, k_a>>(kRorA1);
    r.set<Rotate<k_rol, false, k_a>>(kRolA1);
    r.set<Rotate<k_rorc, false, k_a>>(kRorcA1);
    r.set<Rotate<k_rolc, false, k_a>>(kRolcA1);
    r.set<Rotate<k_rolc, true, k_ax>>(kRolwcAx1);
    r.set<Rotate<k_rolc, true, k_bc>>(kRolwcBc1);
}

} // namespace zjqsim
