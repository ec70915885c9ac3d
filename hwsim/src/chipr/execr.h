// The second-core chip executing the user's program through the core
// simulator: the monitor's stop context undone at a resume, instructions
// run in slices while the adapter is asked (with the execution or data
// break of FFF81-FFF88 and the flash-service entry's native return), and
// the stop context built again at a break.
#pragma once
#include "chipr.h"

#include <cstddef>
#include <cstdint>

namespace hwsim {

struct ExecR {
    ExecR();
    ~ExecR();
    ExecR(const ExecR&) = delete;
    ExecR& operator=(const ExecR&) = delete;
    bool executing = false; // a run that 95 started
    uint32_t pc = 0;
    // 95: the registers back from the stop context; the program runs.
    void resume(ChipR& chip);
    // Up to N instructions while running; true when the program stopped
    // (FFF8A tells why: bit 0 the execution break, bit 1 the data break,
    // bit 3 one instruction, bit 4 a break byte).
    bool slice(ChipR& chip, size_t n);
    // 09 or a reset mode: the program stops where it is.
    void stop(ChipR& chip, uint8_t cause);

  private:
    void* sim_ = nullptr; // the simulator's device
};

} // namespace hwsim
