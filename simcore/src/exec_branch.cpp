// Kinds 437 to 471: branches and skips.
#include "bit_operand.h"
#include "kinds.h"

namespace zjqsim {
namespace {

class Branch_Kind : public Kind {
  protected:
    // Taken relative branch by the signed byte disp: 2 clocks more.
    void take(uint32_t disp) {
        set_pc(cpu().pc + uint32_t(int32_t(int8_t(disp & 0xFF))));
        extra = 2;
    }
};

enum Br_Target { k_abs16, k_rel8, k_rel16, k_abs20, k_ax };

template <Br_Target T> struct Br final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        switch (T) {
        case k_abs16:
            set_pc(imm);
            break;
        case k_rel8:
            set_pc(cpu().pc + uint32_t(int32_t(int8_t(imm & 0xFF))));
            break;
        case k_rel16:
            set_pc(cpu().pc + uint32_t(int32_t(int16_t(addr))));
            break;
        case k_abs20:
            set_pc(uint32_t(bit & 0x0F) << 16 | imm);
            break;
        case k_ax: {
            const uint32_t ax = bus().read_pair(0);
            set_pc(bus().cs_base() | ax);
            break;
        }
        }
        return end(d);
    }
};

// Flag conditions: one PSW read for a single flag or a skip, two reads for
// the combined branches.
enum Cond { k_c, k_nc, k_z_set, k_nz, k_neither, k_either };

inline bool holds(Cond c, uint32_t p) {
    const bool cy = p & k_cy, z = p & k_z;
    switch (c) {
    case k_c:
        return cy;
    case k_nc:
        return !cy;
    case k_z_set:
        return z;
    case k_nz:
        return !z;
    case k_neither:
        return !cy && !z;
    case k_either:
        return cy || z;
    }
    return false;
}

template <Cond C> struct Branch_If final : Branch_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        uint32_t p = bus().read_psw();
        if (C == k_neither || C == k_either) p = (p & k_cy) | (bus().read_psw() & k_z);
        if (holds(C, p)) take(imm);
        return end(d);
    }
};

enum Bit_Test { k_bt, k_bf, k_btclr };

// BT, BF and BTCLR over bit operand B; BTCLR clears on a fresh read.
template <class B, Bit_Test T> struct Branch_Bit final : Branch_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const bool set = (B::read(*this) >> (bit & 7)) & 1;
        if (set != (T == k_bf)) {
            take(imm);
            if (T == k_btclr) B::write_bit(*this, bit & 7, 0);
        }
        return end(d);
    }
};

// Skips the next instruction when the condition holds on one PSW read.
template <Cond C> struct Skip_If final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        if (holds(C, bus().read_psw())) extra = decoder().skip(d);
        return end(d);
    }
};

template <Bit_Test T> void set_bit_tests(Kind_Registry& r, unsigned first) {
    r.set<Branch_Bit<Mem_Bit<Saddr>, T>>(first);
    r.set<Branch_Bit<Mem_Bit<Sfr>, T>>(first + 1);
    r.set<Branch_Bit<A_Bit, T>>(first + 2);
    r.set<Branch_Bit<Mem_Bit<Hl>, T>>(first + 4);
    r.set<Branch_Bit<Mem_Bit<Es_Hl>, T>>(first + 5);
}

} // namespace

void install_branch(Kind_Registry& r) {
    r.set<Br<k_abs16>>(kBrAbs16);
    r.set<Br<k_rel8>>(kBrRel8);
    r.set<Br<k_rel16>>(kBrRel16);
    r.set<Br<k_abs20>>(kBrAbs20);
    r.set<Br<k_ax>>(kBrAx);
    r.set<Branch_If<k_c>>(kBc);
    r.set<Branch_If<k_nc>>(kBnc);
    r.set<Branch_If<k_neither>>(kBranchIfNeitherCarryNorZero);
    r.set<Branch_If<k_either>>(kBranchIfCarryOrZero);
    r.set<Branch_If<k_z_set>>(kBz);
    r.set<Branch_If<k_nz>>(kBnz);
    set_bit_tests<k_bt>(r, kBtSaddr);
    set_bit_tests<k_bf>(r, kBfSaddr);
    set_bit_tests<k_btclr>(r, kBtclrSaddr);
    r.set<Skip_If<k_c>>(kSkipIfCarry);
    r.set<Skip_If<k_nc>>(kSkipIfNoCarry);
    r.set<Skip_If<k_z_set>>(kSkipIfZero);
    r.set<Skip_If<k_nz>>(kSkipIfNotZero);
    r.set<Skip_If<k_neither>>(kSkipIfNeitherCarryNorZero);
    r.set<Skip_If<k_either>>(kSkipIfCarryOrZero);
}

} // namespace zjqsim
