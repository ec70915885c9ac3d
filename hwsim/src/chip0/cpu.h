// The first-core chip's CPU: the first-core CPU over the chip's memory,
// with the chip's break detectors and its monitor (a stop enters it, and so
// does a CALLT into it); the run thread executes the user program after
// RESUME.
#pragma once
#include "chip0.h"
#include "core0.h"
#include "link/verbs.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace hwsim {

// Bits of the break status byte at 0xF8D8.
enum : uint8_t {
    kBreakExec = 0x01,      // execution detector or a CALLT into the monitor
    kBreakAccess = 0x02,    // access detector
    kBreakUndefined = 0x04, // an undefined instruction
    kBreakStack = 0x04,     // the stack-pointer detector (0xF8DA, 0xF8DB)
    kBreakOneStep = 0x08,   // 0xF8D7 bit 0: stop after one instruction
};

class Cpu final : public Core0 {
  public:
    explicit Cpu(Chip0& chip);
    ~Cpu();

    // Locked: the user program runs from chip.pc on the run thread.
    void start();
    // Locked: a BREAK; a running or standing-by program stops into the monitor.
    void breakIn();
    // Locked: the program stops without entering the monitor (a reset does).
    void halt();
    // The fault switch "cpu nobreak on" is set.
    bool ignoresBreak() const { return ignoreBreak_; }

    // Locked: executes at most N instructions on the caller's thread with
    // the break conditions armed; the number executed. A stop enters the
    // monitor and ends the run.
    uint64_t execute(uint64_t n);
    // Locked, the program stopped or running: the monitor's sampling entry
    // into the RAM monitor's extension. The registers, PSW, SP and PC are put
    // aside, the code from ENTRY runs (no detector armed) until the PC
    // leaves FIRST..LAST (its branch back into the monitor) or a limit of
    // instructions passed, and everything is put back; the bytes that the
    // code wrote to the sample port 0xF8DC, in order.
    std::vector<uint8_t> runExtension(uint16_t entry, uint16_t first, uint16_t last);
    // Instructions per millisecond of the run thread.
    void setRate(unsigned perMs);
    // Off: a stop leaves the chip as it is instead of entering the monitor
    // (a board whose monitor is its own).
    void setMonitorEntry(bool on) { enterMonitor_ = on; }

    // The CPU's board commands (they take the lock themselves), "" for any
    // other: "cpu run N" (-> ok EXECUTED PC), "cpu reg NAME [VALUE]" (pc,
    // sp, psw, x a c b e d l h, ax bc de hl of the current bank), "cpu wait"
    // (until the program stops, at most 10 s), "cpu rate N", "cpu count"
    // (-> ok N: instructions executed since the chip was made, hex), "cpu
    // nobreak on|off" (a fault: BREAK does not stop the program), "cpu
    // detector exec|access|sp on|off" (a fault: that detector never fires).
    std::string control(const std::vector<std::string>& args);

  private:
    uint8_t read(uint16_t a, bool) override { return chip_.read(a); }
    uint8_t peek(uint16_t a) override { return chip_.read(a); }
    void write(uint16_t a, uint8_t v) override;
    uint8_t reg(uint16_t a) override { return chip_.mem[a]; }
    void setReg(uint16_t a, uint8_t v) override { chip_.mem[a] = v; }
    bool before(uint16_t at, bool first, uint8_t& op) override;
    void accessed(uint16_t a, uint16_t v, bool write, bool word) override;
    bool after() override;
    void refused() override;
    bool special(uint8_t op) override;

    using VerbFn = std::string (Cpu::*)(const std::vector<std::string>&,
                                        std::unique_lock<std::mutex>&);
    static const Verb<VerbFn> kVerbs[];
    std::string verbRun(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);
    std::string verbReg(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);
    std::string verbWait(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);
    std::string verbRate(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);
    std::string verbCount(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);
    std::string verbNobreak(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);
    std::string verbDetector(const std::vector<std::string>& a, std::unique_lock<std::mutex>& lk);

    void arm();
    void stop(uint8_t status);
    void detect(uint16_t addr, uint8_t v, unsigned kind);

    Chip0& chip_;
    // The detectors as armed at the start.
    bool execOn_ = false;
    uint16_t execAddr_ = 0;
    uint8_t accessKind_ = 0, accessData_ = 0, accessMask_ = 0;
    uint16_t accessAddr_ = 0;
    bool accessHit_ = false;
    bool ignoreBreak_ = false;
    uint8_t detectorsOff_ = 0; // break-status bits of the detectors switched off
    bool enterMonitor_ = true;
    std::vector<uint8_t>* port_ = nullptr; // the sample port's bytes while sampling
};

} // namespace hwsim
