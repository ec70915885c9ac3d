// Operand addressing forms. Each form is built on the executing kind and
// makes its address reads anew for every access, in its own order.
#pragma once
#include "core.h"

namespace zjqsim {

// Where an access goes; zero: a based sum passed 0xFFFFF, so a read yields 0.
struct Loc {
    // Already masked to the address space, even when zero is set.
    uint32_t addr;
    bool zero;
};

// The offsets cover one unbroken range in two parts: 0x20 to 0xFF give 0xFFE20 to 0xFFEFF, and
// 0x00 to 0x1F go on with 0xFFF00 to 0xFFF1F.
inline uint32_t saddrOf(unsigned o) {
    return o + (o < 0x20 ? 0xFFF00 : 0xFFE00);
}

// Pass bit0 = 1 for words, which clears the lowest address bit: 0xF1235 becomes 0xF1234. The
// overflow test uses the sum before masking, so 0xF0000 + 0xFFFF + 1 = 0x100000 gives address 0
// with zero set.
inline Loc based(uint32_t s, uint32_t bit0) {
    return {s & (kAddrMask & ~bit0), s > kAddrMask};
}

// Read and write through a memory form F, which gives byteLoc() and, where
// the form has words, wordLoc().
template <class F> class Mem_Form {
  public:
    explicit Mem_Form(const Kind& k) : k_(k) {}
    uint32_t read() const {
        const Loc l = self().byteLoc();
        // The bus is read even when the result will be replaced by 0, so the access itself still
        // takes place at the wrapped address.
        const uint32_t v = bus().read8(l.addr);
        return l.zero ? 0 : v;
    }
    // The zero flag has no effect on writes; they go to the wrapped address.
    void write(uint32_t v) const { bus().write8(self().byteLoc().addr, v); }
    // Compiled only if used, which is why a form without wordLoc(), such as Hl_B, is valid until
    // someone asks it for a word.
    uint32_t readWord() const {
        const Loc l = self().wordLoc();
        const uint32_t v = bus().read16(l.addr);
        return l.zero ? 0 : v;
    }
    void writeWord(uint32_t v) const { bus().write16(self().wordLoc().addr, v); }
    uint32_t readBit(unsigned n) const { return (read() >> n) & 1; }

  protected:
    Bus& bus() const { return k_.bus(); }
    // Not masked, so it relies on an extraction that leaves at most 16 bits in addr.
    uint32_t a16() const { return k_.addr; }
    uint32_t d8() const { return k_.addr & 0xFF; }

  private:
    const Kind& k_;
    // Resolves the form at compile time without virtual calls. It is valid only if F is the very
    // class that derives from Mem_Form<F>.
    const F& self() const { return static_cast<const F&>(*this); }
};

// Register and immediate forms.
class Imm8 {
  public:
    // Copies the value when built, whereas the other forms keep a reference to the kind, which
    // must outlive them.
    explicit Imm8(const Kind& k) : v_(k.imm & 0xFF) {}
    uint32_t read() const { return v_; }

  private:
    uint32_t v_;
};

class R {
  public:
    // The register number is fixed here, but its content is fetched at each access.
    explicit R(const Kind& k) : k_(k), r_(k.reg & 7) {}
    uint32_t read() const { return k_.bus().readReg(r_); }
    void write(uint32_t v) const { k_.bus().writeReg(r_, v); }
    uint32_t readBit(unsigned n) const { return (read() >> n) & 1; }

  private:
    const Kind& k_;
    unsigned r_;
};

class A {
  public:
    explicit A(const Kind& k) : k_(k) {}
    uint32_t read() const { return k_.bus().readReg(1); }
    void write(uint32_t v) const { k_.bus().writeReg(1, v); }
    uint32_t readBit(unsigned n) const { return (read() >> n) & 1; }

  private:
    const Kind& k_;
};

// Memory forms without address reads.
struct Saddr : Mem_Form<Saddr> {
    using Mem_Form::Mem_Form;
    Loc byteLoc() const { return {saddrOf(d8()), false}; }
    Loc wordLoc() const { return {saddrOf(d8()) & 0xFFFFE, false}; }
};
struct Sfr : Mem_Form<Sfr> {
    using Mem_Form::Mem_Form;
    // Unlike Saddr there is no split at 0x20: offset 0xFA is 0xFFFFA.
    Loc byteLoc() const { return {0xFFF00 + d8(), false}; }
    Loc wordLoc() const { return {0xFFF00 + (d8() & 0xFE), false}; }
};
struct Addr16 : Mem_Form<Addr16> {
    using Mem_Form::Mem_Form;
    Loc byteLoc() const { return {0xF0000 + a16(), false}; }
    Loc wordLoc() const { return {0xF0000 + (a16() & 0xFFFE), false}; }
};
struct Es_Addr16 : Mem_Form<Es_Addr16> {
    using Mem_Form::Mem_Form;
    Loc byteLoc() const { return {bus().esBase() + a16(), false}; }
    Loc wordLoc() const { return {bus().esBase() + (a16() & 0xFFFE), false}; }
};

// Register-pair indirect forms: pair p, optionally relative to ES.
template <unsigned P> struct Pair_Ind : Mem_Form<Pair_Ind<P>> {
    using Mem_Form<Pair_Ind<P>>::Mem_Form;
    Loc byteLoc() const { return {0xF0000 + this->bus().readPair(P), false}; }
    Loc wordLoc() const { return {0xF0000 + (this->bus().readPair(P) & 0xFFFE), false}; }
};
template <unsigned P> struct Es_Pair_Ind : Mem_Form<Es_Pair_Ind<P>> {
    using Mem_Form<Es_Pair_Ind<P>>::Mem_Form;
    Loc byteLoc() const { return {sum(), false}; }
    Loc wordLoc() const { return {sum() & 0xFFFFE, false}; }

  private:
    uint32_t sum() const {
        // The named local puts the pair read before esBase(); in a single expression C++ would
        // leave the order of the two calls open.
        const uint32_t p = this->bus().readPair(P);
        return this->bus().esBase() + p;
    }
};
using De = Pair_Ind<2>;
using Hl = Pair_Ind<3>;
using Es_De = Es_Pair_Ind<2>;
using Es_Hl = Es_Pair_Ind<3>;

// Based forms: pair plus displacement byte.
template <unsigned P> struct Pair_Byte : Mem_Form<Pair_Byte<P>> {
    using Mem_Form<Pair_Byte<P>>::Mem_Form;
    Loc byteLoc() const { return based(sum(), 0); }
    Loc wordLoc() const { return based(sum(), 1); }

  private:
    uint32_t sum() const { return 0xF0000 + this->bus().readPair(P) + this->d8(); }
};
template <unsigned P> struct Es_Pair_Byte : Mem_Form<Es_Pair_Byte<P>> {
    using Mem_Form<Es_Pair_Byte<P>>::Mem_Form;
    // The ES forms wrap and never set zero: with an ES base of 0xF0000 and HL at 0xFFFF,
    // displacement 1 reads what is stored at address 0, where Pair_Byte would yield 0.
    Loc byteLoc() const { return {sum() & kAddrMask, false}; }
    Loc wordLoc() const { return {sum() & 0xFFFFE, false}; }

  private:
    uint32_t sum() const {
        const uint32_t p = this->bus().readPair(P);
        return this->bus().esBase() + p + this->d8();
    }
};
using De_Byte = Pair_Byte<2>;
using Hl_Byte = Pair_Byte<3>;
using Es_De_Byte = Es_Pair_Byte<2>;
using Es_Hl_Byte = Es_Pair_Byte<3>;

struct Sp_Byte : Mem_Form<Sp_Byte> {
    using Mem_Form::Mem_Form;
    Loc byteLoc() const { return based(sum(), 0); }
    Loc wordLoc() const { return based(sum(), 1); }

  private:
    // The stack pointer is itself fetched over the bus as a word, so each operand access costs an
    // additional bus read.
    uint32_t sum() const { return 0xF0000 + bus().read16(kSp) + d8(); }
};

// HL plus register B (3) or C (2); bytes only. The plain form reads the
// index first, the ES form HL first.
template <unsigned Rg> struct Hl_Reg : Mem_Form<Hl_Reg<Rg>> {
    using Mem_Form<Hl_Reg<Rg>>::Mem_Form;
    Loc byteLoc() const {
        // Must stay a statement of its own, or the order of index and HL reads is no longer fixed.
        const uint32_t i = this->bus().readReg(Rg);
        return based(0xF0000 + this->bus().readPair(3) + i, 0);
    }
};
template <unsigned Rg> struct Es_Hl_Reg : Mem_Form<Es_Hl_Reg<Rg>> {
    using Mem_Form<Es_Hl_Reg<Rg>>::Mem_Form;
    Loc byteLoc() const {
        const uint32_t hl = this->bus().readPair(3);
        const uint32_t i = this->bus().readReg(Rg);
        // esBase() needs no particular place among these operands, as both register reads are
        // already done.
        return {(this->bus().esBase() + hl + i) & kAddrMask, false};
    }
};
using Hl_B = Hl_Reg<3>;
using Hl_C = Hl_Reg<2>;
using Es_Hl_B = Es_Hl_Reg<3>;
using Es_Hl_C = Es_Hl_Reg<2>;

// 16-bit address plus B, C (register index) or BC.
struct Index_B {
    static uint32_t read(const Bus& b) { return b.readReg(3); }
};
struct Index_C {
    static uint32_t read(const Bus& b) { return b.readReg(2); }
};
// A full 16-bit index, so the sum in Addr16_Idx can reach 0xF0000 + 0xFFFF + 0xFFFF = 0x10FFFE,
// which based() masks to 0x0FFFE and flags as zero.
struct Index_Bc {
    static uint32_t read(const Bus& b) { return b.readPair(1); }
};
template <class I> struct Addr16_Idx : Mem_Form<Addr16_Idx<I>> {
    using Mem_Form<Addr16_Idx<I>>::Mem_Form;
    Loc byteLoc() const { return based(sum(), 0); }
    Loc wordLoc() const { return based(sum(), 1); }

  private:
    uint32_t sum() const { return 0xF0000 + this->a16() + I::read(this->bus()); }
};
template <class I> struct Es_Addr16_Idx : Mem_Form<Es_Addr16_Idx<I>> {
    using Mem_Form<Es_Addr16_Idx<I>>::Mem_Form;
    Loc byteLoc() const { return {sum() & kAddrMask, false}; }
    // One mask does both jobs: it wraps the sum to 20 bits and makes the address even.
    Loc wordLoc() const { return {sum() & 0xFFFFE, false}; }

  private:
    uint32_t sum() const {
        // The index is read before the ES base, the same order as in Es_Pair_Byte.
        const uint32_t i = I::read(this->bus());
        return this->bus().esBase() + this->a16() + i;
    }
};
using Addr16_B = Addr16_Idx<Index_B>;
using Addr16_C = Addr16_Idx<Index_C>;
using Addr16_Bc = Addr16_Idx<Index_Bc>;
using Es_Addr16_B = Es_Addr16_Idx<Index_B>;
using Es_Addr16_C = Es_Addr16_Idx<Index_C>;
using Es_Addr16_Bc = Es_Addr16_Idx<Index_Bc>;

} // namespace zjqsim
