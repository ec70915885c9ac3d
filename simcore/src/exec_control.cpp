// Kinds 472 to 478: CPU control and the undefined instruction.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {
namespace {

// Any byte sequence that no map defines: the PC stays on it.
struct Undefined final : Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        set_pc(cpu().pc - 1);
        return end(d);
    }
    int32_t skip(const Decode_Record& d) override { return Instruction::skip(d); }
};

} // namespace

void install_control(Kind_Registry& r) {
    r.set<Undefined>(k_undefined);
}

} // namespace zjqsim
