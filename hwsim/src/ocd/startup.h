// What the first-core adapters do to bring a chip under its monitor: the
// reset codes, the ladder switch that decides when IDENT answers, the LT/PX-1
// firmware generation, the flash bootloader's programming mode, and a log
// of the requests taken.
#pragma once
#include "../chip0/chip0.h"
#include "../link/verbs.h"
#include "status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

class OcdStartup {
  public:
    explicit OcdStartup(bool serial) : serial_(serial) {}

    // An adapter reset code as received; STATUS shows whether reset is held.
    void reset(Chip0& chip, uint8_t code, OcdStatus& status);
    // The monitor resets the chip (0x01 written to 0xF8C4).
    void resetIntoMonitor(Chip0& chip, OcdStatus& status);
    // The adapter lets go of the target (SETSTATE primary 0): a reset that
    // it held ends and the chip comes up in the monitor.
    void release(Chip0& chip, OcdStatus& status);
    // A reset pulse of power-off reset emulation (0x13, or 0x43 once the
    // monitor holds option state 1): a running program is reset and runs on.
    static bool keepsRunning(uint8_t code) { return code == 0x13 || code == 0x43; }
    // Such a reset of a running chip: the program starts again from the
    // reset vector (the caller keeps the CPU running).
    void resetRunning(Chip0& chip, uint8_t code);
    // The last reset code was one of power-off reset emulation with option
    // state 1 (0x1x, or 0x4x once the monitor holds that state): a reset
    // from outside restarts a running program instead of entering the monitor.
    bool emulating() const { return lastReset_ >> 4 == 1 || lastReset_ >> 4 == 4; }
    uint8_t lastReset() const { return lastReset_; }
    // A pin-control code (low four bits 0 or 2, with or without 0x10 for
    // power-off reset emulation, in any of the code-byte groups): it masks
    // (2) or unmasks (0) the target's reset signal and leaves a running
    // program alone, unless it ends a held reset.
    bool pinControl(uint8_t code) const {
        const uint8_t kind = code & 0x0F, group = code >> 4;
        return (kind == 0 || kind == 2) && group <= 5 && !held_;
    }
    // The target's reset signal is masked: an outside reset is no reset.
    bool resetMasked() const { return masked_; }
    bool identAnswers() const;
    // The adapter lets go of the target (SETSTATE primary 0): the
    // connection's monitor family is forgotten.
    void disconnected() { ladder_ = false; }
    // The connection put in a first-family monitor: the driver has run the
    // connect ladder (reset code 0x53 or 0x73) since the last let-go.
    bool ladder() const { return ladder_; }
    uint8_t generation() const { return generation_; }
    void record(const uint8_t* r, size_t n);

    // Programming-mode packets: 00 01 with 0x10-0x19, and 00 02 frames.
    static bool isPrg(const uint8_t* p, size_t n);
    static size_t countedLength(const uint8_t* p, size_t n);
    void prg(const uint8_t* r, size_t n, std::vector<uint8_t>& out);
    void frame(Chip0& chip, const uint8_t* r, size_t n, std::vector<uint8_t>& out);

    // The board commands (kVerbs); "" for others.
    std::string control(const std::vector<std::string>& a);

  private:
    using VerbFn = std::string (OcdStartup::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];
    std::string verbLadder(const std::vector<std::string>& a);
    std::string verbSync(const std::vector<std::string>& a);
    std::string verbGeneration(const std::vector<std::string>& a);
    std::string verbLog(const std::vector<std::string>& a);

    enum class Stage { Always, Erase, Block0, Never };
    void bootCommand(Chip0& chip, const uint8_t* f, size_t n, std::vector<uint8_t>& st,
                     std::vector<uint8_t>& data);

    bool serial_;
    Stage stage_ = Stage::Always;
    bool need73_ = false;
    uint8_t lastReset_ = 0;
    bool ladder_ = false;
    bool held_ = false;
    bool masked_ = false;
    bool erased_ = false, block0_ = false;
    uint8_t generation_ = 2;
    std::vector<std::string> log_;
    // Bootloader
    bool prgMode_ = false;
    bool syncNever_ = false;
    bool programPending_ = false;
    uint32_t progStart_ = 0, progEnd_ = 0;
};

} // namespace hwsim
