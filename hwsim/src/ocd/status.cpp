// Status bytes: b0 1 while the user program runs, else 2; b1 1 in the monitor, 2
// otherwise (also without power); b2 1 while reset is held, else 2; b3 1
// while a pulsed second reset holds, else 2; b4 with V x 10 = 43 x b4 / level.
#include "status.h"

#include "../chip0/chip0.h"
#include "../chip0/layout.h"

#include <cstdlib>

namespace hwsim {

void OcdStatus::reply(Chip0& chip, uint8_t level, uint8_t out[5]) {
    if (fixed_) {
        for (int i = 0; i < 5; ++i)
            out[i] = bytes_[i];
        return;
    }
    const bool reset = held_ || adapterHeld_ || resetLeft_ > 0;
    const bool stops = adapterHeld_ || ((held_ || resetLeft_ > 0) && !masked_);
    if (stops || !power_) chip.running = false;
    // device-side choice: 0xFF0C bit 5 is set while the reset signal is not
    // active (the attach-mode status reads it).
    chip.mem[0xFF0C] = uint8_t(reset ? chip.mem[0xFF0C] & ~0x20 : chip.mem[0xFF0C] | 0x20);
    out[0] = power_ && !stops && chip.running ? 1 : 2;
    out[1] = power_ && !stops && !chip.running ? 1 : 2;
    if (power_ && stops && (held_ || resetLeft_ > 0)) out[1] = resetB1_;
    out[2] = reset ? 1 : 2;
    out[3] = pulseLeft_ > 0 ? 1 : 2;
    const uint32_t b4 = power_ ? volt10_ * level / 43 : 0;
    out[4] = uint8_t(b4 > 255 ? 255 : b4);
    // device-side choice: a timed reset or pulse lasts a number of readings,
    // so a test sees each phase without waiting on a clock.
    if (resetLeft_ > 0) --resetLeft_;
    if (pulseLeft_ > 0) --pulseLeft_;
}

void OcdStatus::setRunning(Chip0& chip, bool run) {
    chip.running = run;
    if (fixed_) {
        bytes_[0] = run ? 1 : 2;
        bytes_[1] = run ? 2 : 1;
    }
}

void OcdStatus::adapterReset(Chip0& chip, bool hold) {
    adapterHeld_ = hold;
    chip.running = false;
    if (fixed_) {
        bytes_[0] = 2;
        bytes_[1] = hold ? 2 : 1;
        bytes_[2] = hold ? 1 : 2;
    }
}

namespace {

uint32_t number(const std::string& t, int base) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, base));
}

} // namespace

const Verb<OcdStatus::VerbFn> OcdStatus::kVerbs[] = {
    {"status", "B0 B1 B2 B3 B4", 5, 5, &OcdStatus::verbStatus},
    {"power", "on|off", 1, 1, &OcdStatus::verbPower},
    {"volt", "V10", 1, 1, &OcdStatus::verbVolt},
    {"reset b1", "V", 1, 1, &OcdStatus::verbResetB1},
    {"reset", "hold|release|N", 1, 1, &OcdStatus::verbReset},
    {"pulse", "N", 1, 1, &OcdStatus::verbPulse},
};

bool OcdStatus::control(Chip0& chip, const std::vector<std::string>& a, std::string& reply) {
    const Verb<VerbFn>* v = findVerb(kVerbs, a);
    if (!v || !(this->*v->run)(chip, a)) return false;
    if (a[0] != "status") fixed_ = false;
    reply = "ok";
    return true;
}

bool OcdStatus::verbStatus(Chip0& chip, const std::vector<std::string>& a) {
    fixed_ = true;
    for (int i = 0; i < 5; ++i)
        bytes_[i] = uint8_t(number(a[size_t(i) + 1], 16));
    chip.running = bytes_[0] == 1;
    return true;
}

bool OcdStatus::verbPower(Chip0& chip, const std::vector<std::string>& a) {
    if (a[1] != "on" && a[1] != "off") return false;
    // device-side choice: power coming back resets the chip into the
    // monitor, as the debug unit holds it after a reset.
    power_ = a[1] == "on";
    chip.running = false;
    if (power_) chip0_reset(chip);
    return true;
}

bool OcdStatus::verbVolt(Chip0&, const std::vector<std::string>& a) {
    volt10_ = number(a[1], 10);
    return true;
}

bool OcdStatus::verbResetB1(Chip0&, const std::vector<std::string>& a) {
    resetB1_ = uint8_t(number(a[2], 16));
    return true;
}

bool OcdStatus::verbReset(Chip0& chip, const std::vector<std::string>& a) {
    if (a[1] == "hold") {
        held_ = true;
    } else if (a[1] == "release") {
        held_ = false;
    } else {
        resetLeft_ = number(a[1], 10);
    }
    if (!masked_) {
        chip.running = false;
        chip0_reset(chip);
    }
    return true;
}

bool OcdStatus::verbPulse(Chip0&, const std::vector<std::string>& a) {
    pulseLeft_ = number(a[1], 10);
    return true;
}

} // namespace hwsim
