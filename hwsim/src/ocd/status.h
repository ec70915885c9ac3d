// The status bytes of the first core's adapters and the board commands that
// change what they show: power, supply voltage, an outside reset and a
// pulse of the second reset indication.
#pragma once
#include "../link/verbs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

struct Chip0;

class OcdStatus {
  public:
    // The five status bytes of one status request; LEVEL is the level byte
    // of 4.3 V that GETLEVEL answers. A reading uses up one step of a timed reset
    // or pulse.
    void reply(Chip0& chip, uint8_t level, uint8_t out[5]);
    // BREAK and RESUME; with fixed bytes set, their first two follow.
    void setRunning(Chip0& chip, bool run);
    // An adapter reset code: the chip stops; HOLD keeps reset asserted (b2 1)
    // until a reset that releases it.
    void adapterReset(Chip0& chip, bool hold);
    // Answers the board commands (kVerbs); false for any other command.
    // status B0 B1 B2 B3 B4 fixes the bytes until one of the others; reset
    // b1 V sets b1 during an outside reset (2, the default, hides b2).
    bool control(Chip0& chip, const std::vector<std::string>& a, std::string& reply);
    // An outside reset is held or still counting down.
    bool outsideReset() const { return held_ || resetLeft_ > 0; }
    // The driver masks the target's reset signal (pin control): an outside
    // reset shows in b2 but neither resets nor stops the chip.
    void maskReset(bool on) { masked_ = on; }

  private:
    using VerbFn = bool (OcdStatus::*)(Chip0&, const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];
    bool verbStatus(Chip0& chip, const std::vector<std::string>& a);
    bool verbPower(Chip0& chip, const std::vector<std::string>& a);
    bool verbVolt(Chip0& chip, const std::vector<std::string>& a);
    bool verbResetB1(Chip0& chip, const std::vector<std::string>& a);
    bool verbReset(Chip0& chip, const std::vector<std::string>& a);
    bool verbPulse(Chip0& chip, const std::vector<std::string>& a);

    bool fixed_ = false;
    uint8_t bytes_[5] = {};
    bool power_ = true;
    uint32_t volt10_ = 50;     // device-side choice: a 5.0 V supply
    bool held_ = false;        // reset held until released
    bool adapterHeld_ = false; // held by an adapter reset code
    uint32_t resetLeft_ = 0, pulseLeft_ = 0;
    uint8_t resetB1_ = 2;
    bool masked_ = false;
};

} // namespace hwsim
