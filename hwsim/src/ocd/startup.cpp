// Reset codes, the ladder switch, the request log and the generation of the
// first-core adapters.
#include "startup.h"

#include "../chip0/layout.h"
#include "../chip0/monitor.h"

#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

// device-side choice: a reset starts the chip with SP 0xFE20, PSW 0x02 and
// PC from the reset vector at 0x0000.
void resetChip(Chip0& chip) {
    // The vector is little-endian: bytes 0x34 and 0x12 at addresses 0 and 1 give PC 0x1234.
    chip.pc = uint16_t(chip.read(0) | chip.read(1) << 8);
    chip.write(0xFF1C, 0x20);
    chip.write(0xFF1D, 0xFE);
    chip.write(0xFF1E, 0x02);
}

} // namespace

// The vector is read after chip0_reset and before monitor_enter, so the monitor is entered with
// the start values in place. Clearing held_ makes a later release do nothing.
void OcdStartup::resetIntoMonitor(Chip0& chip, OcdStatus& status) {
    chip0_reset(chip);
    resetChip(chip);
    monitor_enter(chip);
    status.adapterReset(chip, false);
    held_ = false;
}

void OcdStartup::release(Chip0& chip, OcdStatus& status) {
    if (held_) resetIntoMonitor(chip, status);
}

// Takes no OcdStatus, so neither the status bytes' hold nor chip.running is changed here.
void OcdStartup::resetRunning(Chip0& chip, uint8_t code) {
    lastReset_ = code;
    chip0_reset(chip);
    resetChip(chip);
    held_ = false;
}

void OcdStartup::reset(Chip0& chip, uint8_t code, OcdStatus& status) {
    // These two codes only switch the programming mode. They return before lastReset_ is stored,
    // so emulating and identAnswers still judge by the code before.
    if (code == 0xFF || code == 0xFE) {
        if (serial_) prgMode_ = code == 0xFF;
        return;
    }
    lastReset_ = code;
    if (code == 0x53 || code == 0x73) ladder_ = true;
    // Other low digits leave the mask as it was: 0x12 masks, 0x10 unmasks, 0x53 changes nothing.
    if ((code & 0x0F) == 0 || (code & 0x0F) == 2) masked_ = (code & 0x0F) == 2;
    if ((code & 0x0F) == 3) {
        resetIntoMonitor(chip, status);
    } else if ((code & 0x0F) == 1) {
        held_ = true;
        status.adapterReset(chip, true);
    } else if (held_) {
        // device-side choice: leaving a held reset starts in the monitor
        resetIntoMonitor(chip, status);
    }
}

// The stage and the 73 condition must both hold. With need73_ set, a last code of 0x53 gets no
// answer, although it sets ladder_ too.
bool OcdStartup::identAnswers() const {
    if (stage_ == Stage::Never) return false;
    if (stage_ == Stage::Erase && !erased_) return false;
    if (stage_ == Stage::Block0 && !block0_) return false;
    return !need73_ || lastReset_ == 0x73;
}

void OcdStartup::record(const uint8_t* r, size_t n) {
    std::string hex;
    char b[3];
    // A longer request is cut to its first 12 bytes, 24 hex digits.
    for (size_t i = 0; i < n && i < 12; ++i) {
        std::snprintf(b, sizeof b, "%02x", r[i]);
        hex += b;
    }
    // At 4096 entries the oldest makes room for the new one.
    if (log_.size() >= 4096) log_.erase(log_.begin());
    log_.push_back(hex);
}

const Verb<OcdStartup::VerbFn> OcdStartup::kVerbs[] = {
    {"ladder", "always|erase|block0|never [53|73]", 1, kAnyWords, &OcdStartup::verbLadder},
    {"sync", "ack|never", 1, 1, &OcdStartup::verbSync},
    {"generation", "N", 1, 1, &OcdStartup::verbGeneration},
    {"log", "[clear]", 0, kAnyWords, &OcdStartup::verbLog},
};

std::string OcdStartup::control(const std::vector<std::string>& a) {
    const Verb<VerbFn>* v = findVerb(kVerbs, a);
    return v ? (this->*v->run)(a) : "";
}

std::string OcdStartup::verbLadder(const std::vector<std::string>& a) {
    const std::string& s = a[1];
    // An unknown word counts as "always".
    stage_ = s == "erase"    ? Stage::Erase
             : s == "block0" ? Stage::Block0
             : s == "never"  ? Stage::Never
                             : Stage::Always;
    // Leaving out the third word clears an earlier 73 condition.
    need73_ = a.size() >= 3 && a[2] == "73";
    return "ok";
}

std::string OcdStartup::verbSync(const std::vector<std::string>& a) {
    syncNever_ = a[1] == "never";
    return "ok";
}

std::string OcdStartup::verbGeneration(const std::vector<std::string>& a) {
    // Read as hex and cut to eight bits: "10" gives 16.
    generation_ = uint8_t(std::strtoul(a[1].c_str(), nullptr, 16));
    return "ok";
}

std::string OcdStartup::verbLog(const std::vector<std::string>& a) {
    if (a.size() == 2 && a[1] == "clear") {
        log_.clear();
        return "ok";
    }
    std::string all = "ok";
    for (const std::string& s : log_)
        all += " " + s;
    return all;
}

} // namespace hwsim
