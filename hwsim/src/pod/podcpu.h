// The ORBPOD's emulation CPU running the user program: the first-core CPU
// over a 64 KB view of the bus, with the pre-execution channels as its
// break detectors.
#pragma once
#include "podbus.h"

#include <memory>
#include <vector>

namespace hwsim {

struct Chip0;
class Cpu;

class PodCpu {
  public:
    explicit PodCpu(PodSpace& s);
    ~PodCpu();
    PodCpu(const PodCpu&) = delete;
    PodCpu& operator=(const PodCpu&) = delete;

    // Runs from the save area's PC: one instruction when STEP, else until a
    // channel matches, BUDGET instructions ran or
    // an instruction cannot execute.
    // True when the program stopped (then the break block is filled); the
    // PC, registers and memory are back on the bus either way.
    bool run(bool step, uint64_t budget);
    // Instructions executed since the board was made.
    uint64_t executed() const { return executed_; }

  private:
    struct Channel {
        int n;
        uint32_t addr;
        // The number of the channel at PC in LIST, -1 for none.
        static int match(const std::vector<Channel>& list, uint16_t pc);
    };
    void armChannels();

    PodSpace& s_;
    PodBus bus_;
    std::unique_ptr<Chip0> chip_;
    std::unique_ptr<Cpu> cpu_;
    std::unique_ptr<uint8_t[]> before_;
    std::vector<Channel> pre_, exec_;
    uint64_t executed_ = 0;
};

} // namespace hwsim
