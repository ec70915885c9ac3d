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

bool OcdStatus::control(Chip0& chip, const std::vector<std::string>& a, std::string& reply) {
    auto num = [](const std::string& t, int base) {
        return uint32_t(std::strtoul(t.c_str(), nullptr, base));
    };
    const std::string& cmd = a[0];
    if (cmd == "status" && a.size() == 6) {
        fixed_ = true;
        for (int i = 0; i < 5; ++i)
            bytes_[i] = uint8_t(num(a[size_t(i) + 1], 16));
        chip.running = bytes_[0] == 1;
    } else if (cmd == "power" && a.size() == 2 && (a[1] == "on" || a[1] == "off")) {
        // device-side choice: power coming back resets the chip into the
        // monitor, as the debug unit holds it after a reset.
        power_ = a[1] == "on";
        chip.running = false;
        if (power_) chip0_reset(chip);
    } else if (cmd == "volt" && a.size() == 2) {
        volt10_ = num(a[1], 10);
    } else if (cmd == "reset" && a.size() == 3 && a[1] == "b1") {
        resetB1_ = uint8_t(num(a[2], 16));
    } else if (cmd == "reset" && a.size() == 2) {
        if (a[1] == "hold") {
            held_ = true;
        } else if (a[1] == "release") {
            held_ = false;
        } else {
            resetLeft_ = num(a[1], 10);
        }
        if (!masked_) {
            chip.running = false;
            chip0_reset(chip);
        }
    } else if (cmd == "pulse" && a.size() == 2) {
        pulseLeft_ = num(a[1], 10);
    } else {
        return false;
    }
    if (cmd != "status") fixed_ = false;
    reply = "ok";
    return true;
}

} // namespace hwsim
