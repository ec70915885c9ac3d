// Kinds 437 to 471: branches and skips.
#include "bit_operand.h"
#include "kinds.h"

namespace zjqsim {
namespace {

// Base of the conditional branches. take() must come after begin(), which moves the PC past the
// instruction and loads the clocks.
class Branch_Kind : public Kind {
  protected:
    // Taken relative branch by the signed byte disp: 2 clocks more.
    void take(uint32_t disp) {
        // Relative to the next instruction: a two-byte branch at 0x1000 with disp 0xFE goes from
        // 0x1002 back to 0x1000.
        setPc(cpu().pc + uint32_t(int32_t(int8_t(disp & 0xFF))));
        // Changes the kind's own copy, which the next begin() loads afresh, so the extra does not
        // build up.
        clocks += 2;
    }
};

enum Br_Target { kAbs16, kRel8, kRel16, kAbs20, kAx };

// Unconditional branches; unlike take(), they add no clocks to those of the decode record.
template <Br_Target T> struct Br final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        switch (T) {
        case kAbs16:
            // A 16-bit target, so it always lies in the first 64 KB.
            setPc(imm);
            break;
        case kRel8:
            setPc(cpu().pc + uint32_t(int32_t(int8_t(imm & 0xFF))));
            break;
        case kRel16:
            // The 16-bit displacement arrives in addr, not in imm.
            setPc(cpu().pc + uint32_t(int32_t(int16_t(addr))));
            break;
        case kAbs20:
            // With bit 1 and imm 0x2345 the target is 0x12345.
            setPc(uint32_t(bit & 0x0F) << 16 | imm);
            break;
        case kAx: {
            // AX is read before CS; each is a separate bus access.
            const uint32_t ax = bus().readPair(0);
            setPc(bus().csBase() | ax);
            break;
        }
        }
        return end();
    }
};

// Flag conditions: one PSW read for a single flag or a skip, two reads for
// the combined branches.
enum Cond { kC, kNc, kZSet, kNz, kNeither, kEither };

inline bool holds(Cond c, uint32_t p) {
    const bool cy = p & kCy, z = p & kZ;
    switch (c) {
    case kC:
        return cy;
    case kNc:
        return !cy;
    case kZSet:
        return z;
    case kNz:
        return !z;
    case kNeither:
        return !cy && !z;
    case kEither:
        return cy || z;
    }
    return false;
}

template <Cond C> struct Branch_If final : Branch_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        uint32_t p = bus().readPsw();
        // CY comes from the first read and Z from the second.
        if (C == kNeither || C == kEither) p = (p & kCy) | (bus().readPsw() & kZ);
        if (holds(C, p)) take(imm);
        return end();
    }
};

enum Bit_Test { kBt, kBf, kBtclr };

// BT, BF and BTCLR over bit operand B; BTCLR clears on a fresh read.
template <class B, Bit_Test T> struct Branch_Bit final : Branch_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const bool set = (B::read(*this) >> (bit & 7)) & 1;
        // BF branches on a clear bit, BT and BTCLR on a set one.
        if (set != (T == kBf)) {
            take(imm);
            // Only a taken branch writes. writeBit reads the byte again, so the other bits come
            // from that second read.
            if (T == kBtclr) B::writeBit(*this, bit & 7, 0);
        }
        return end();
    }
};

// Skips the next instruction when the condition holds on one PSW read.
template <Cond C> struct Skip_If final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        // The PC is already on the next instruction, which the decoder fetches itself; it ignores
        // the record d of this one. The clocks of passing over are added to the skip's own.
        if (holds(C, bus().readPsw())) clocks += decoder().skip(d);
        return end();
    }
};

// Relies on the kind numbers being consecutive from first. Number first + 3 is not set here, so
// the Hl forms start at first + 4.
template <Bit_Test T> void setBitTests(Kind_Registry& r, unsigned first) {
    r.set<Branch_Bit<Mem_Bit<Saddr>, T>>(first);
    r.set<Branch_Bit<Mem_Bit<Sfr>, T>>(first + 1);
    r.set<Branch_Bit<A_Bit, T>>(first + 2);
    r.set<Branch_Bit<Mem_Bit<Hl>, T>>(first + 4);
    r.set<Branch_Bit<Mem_Bit<Es_Hl>, T>>(first + 5);
}

} // namespace

void installBranch(Kind_Registry& r) {
    r.set<Br<kAbs16>>(kBrAbs16);
    r.set<Br<kRel8>>(kBrRel8);
    r.set<Br<kRel16>>(kBrRel16);
    r.set<Br<kAbs20>>(kBrAbs20);
    r.set<Br<kAx>>(kBrAx);
    r.set<Branch_If<kC>>(kBc);
    r.set<Branch_If<kNc>>(kBnc);
    r.set<Branch_If<kNeither>>(kBranchIfNeitherCarryNorZero);
    r.set<Branch_If<kEither>>(kBranchIfCarryOrZero);
    r.set<Branch_If<kZSet>>(kBz);
    r.set<Branch_If<kNz>>(kBnz);
    setBitTests<kBt>(r, kBtSaddr);
    setBitTests<kBf>(r, kBfSaddr);
    setBitTests<kBtclr>(r, kBtclrSaddr);
    r.set<Skip_If<kC>>(kSkipIfCarry);
    r.set<Skip_If<kNc>>(kSkipIfNoCarry);
    r.set<Skip_If<kZSet>>(kSkipIfZero);
    r.set<Skip_If<kNz>>(kSkipIfNotZero);
    r.set<Skip_If<kNeither>>(kSkipIfNeitherCarryNorZero);
    r.set<Skip_If<kEither>>(kSkipIfCarryOrZero);
}

} // namespace zjqsim
