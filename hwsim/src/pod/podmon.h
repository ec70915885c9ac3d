// The ORBPOD's monitor, done natively: the mailbox commands while the user
// program is stopped and the break-in sequences while it runs.
#pragma once
#include "podbus.h"

namespace hwsim {

class PodMonitor {
  public:
    explicit PodMonitor(PodSpace& s) : s_(s), bus_(s) {}
    // A write touched the mailbox's command word.
    void command();
    // The break-in control word was written with bit 4 (area A) or 5 (B).
    void breakIn(bool areaB);
    PodBus& bus() { return bus_; }
    bool noDone = false; // fault switch: the done flag is never set

  private:
    uint8_t b(uint32_t a) const { return uint8_t(s_.word(a)); }
    uint32_t addr(uint32_t lo) const { return b(lo) | uint32_t(b(lo + 4)) << 8; }
    void put(uint32_t a, uint8_t v) { s_.setWord(a, v); }
    void done(uint8_t v);
    void regWrite(uint8_t code, uint8_t sel, const uint8_t* v);
    bool areaA(const uint8_t* c);
    bool areaB(const uint8_t* c);

    PodSpace& s_;
    PodBus bus_;
};

} // namespace hwsim
