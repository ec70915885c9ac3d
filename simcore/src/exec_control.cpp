// Kinds 472 to 478: CPU control and the undefined instruction.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {
namespace {

// SEL RBn: a plain byte write of the PSW; the bank takes effect next step.
struct Sel final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t a = 0xFFF00 + (addr & 0xFF);
        uint32_t p = bus().read8(a) & ~uint32_t{kRbs0 | kRbs1};
        if (imm & 1) p |= kRbs0;
        if (imm & 2) p |= kRbs1;
        bus().write8(kPsw, p);
        return end();
    }
};

// NOP, HALT and STOP: the frame alone; the simulator never stops.
struct Nop final : Kind {};
struct Halt final : Kind {};
struct Stop final : Kind {};

// Any byte sequence that no map defines: the PC stays on it and the step
// reports it.
struct Undefined final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        setPc(cpu().pc - 1);
        cpu().status = kStepUndefined;
        return end();
    }
    int32_t skip(const Decode_Record& d) override { return Instruction::skip(d); }
};

} // namespace

void installControl(Kind_Registry& r) {
    r.set<Sel>(kSel);
    r.set<Nop>(kNop);
    r.set<Halt>(kHalt);
    r.set<Stop>(kStop);
    r.set<Undefined>(kUndefined);
}

} // namespace zjqsim
