// The instruction table: one object per kind with its length and clocks
// from the kind table.
#include "device.h"
#include "kinds.h"

namespace zjqsim {

// The table owns its kind objects. Entries cleared by a failed build are harmless here, since
// deleting null does nothing.
Instruction_Table::~Instruction_Table() {
    for (Instruction_Entry& e : entries_)
        delete e.instruction;
}

bool Instruction_Table::build() noexcept {
    Kind_Registry reg;
    // Must come before the installers, which overwrite these defaults; a kind that none of them
    // sets runs as plain Kind.
    for (Kind_Factory& f : reg.factory)
        f = &makeKind<Kind>;
    installTransfer8(reg);
    installTransfer16(reg);
    installArith8(reg);
    installLogic8(reg);
    installArith16(reg);
    installIncdec(reg);
    installBits(reg);
    installStack(reg);
    installBranch(reg);
    installControl(reg);
    for (unsigned k = 0; k < kKindCount; ++k) {
        Kind* obj = reg.factory[k]();
        // A null object ends the build: the k objects already made are deleted and their entries
        // reset, so the destructor cannot free them again.
        if (!obj) {
            for (unsigned j = 0; j < k; ++j) {
                delete entries_[j].instruction;
                entries_[j] = Instruction_Entry{};
            }
            return false;
        }
        entries_[k] = {obj, kKindRows[k].length, kKindRows[k].clocks};
    }
    return true;
}

// Needs a successful build first, as each entry is dereferenced unchecked.
void Instruction_Table::attach(Cpu_State& cpu, Memory_Map& map, Bus& bus, Instruction& decoder) {
    for (Instruction_Entry& e : entries_)
        e.instruction->attach(cpu, map, bus, decoder);
}

} // namespace zjqsim
