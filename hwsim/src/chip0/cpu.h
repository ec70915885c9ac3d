// The first-core chip's CPU: the instruction emulator's semantics over the
// chip's memory, plus what only a running chip does (RETI, RETB and BRK,
// HALT and STOP, the forms the emulator refuses), its break detectors and
// the run thread that executes the user program after RESUME.
#pragma once
#include "chip0.h"

#include <zjq0emu.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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

class Cpu {
  public:
    explicit Cpu(Chip0& chip);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // Guards the chip against the run thread; board requests hold it, and
    // the calls below marked "locked" expect it held.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mx_); }

    // Locked: the user program runs from chip.pc on the run thread.
    void start();
    // Locked: a BREAK; a running or standing-by program stops into the monitor.
    void breakIn();
    // Locked: the program stops without entering the monitor (a reset does).
    void halt();
    // Locked: the user program runs or stands by.
    bool running() const { return state_ != State::Stopped; }
    // Locked: instructions executed since the chip was made.
    uint64_t executed() const { return executed_; }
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
    enum class State { Stopped, Running, Standby };
    class Bus : public zjq0emu::Access {
      public:
        explicit Bus(Cpu& cpu) : cpu_(cpu) {}
        bool readBit(uint16_t addr, unsigned bit, uint8_t& v, unsigned space) override;
        bool readByte(uint16_t addr, uint8_t& v, unsigned space) override;
        bool readWord(uint16_t addr, uint16_t& v, unsigned space) override;
        bool writeBit(uint16_t addr, unsigned bit, uint8_t v, unsigned space) override;
        bool writeByte(uint16_t addr, uint8_t v, unsigned space) override;
        bool writeWord(uint16_t addr, uint16_t v, unsigned space) override;
        bool readReg(uint16_t id, uint16_t& v) override;
        bool writeReg(uint16_t id, uint16_t v) override;
        bool stackPointer(uint16_t& sp) override;
        bool moveStack(uint16_t sp) override;

      private:
        uint16_t regAddr(uint16_t id) const;
        Cpu& cpu_;
    };

    void arm();
    void stop(uint8_t status);
    // One instruction; false when the program stopped or stands by.
    bool stepOne();
    bool native(uint8_t op);
    void access(uint16_t addr, uint8_t v, unsigned kind);
    uint16_t word(uint16_t addr) const;
    void loop();

    Chip0& chip_;
    Bus bus_{*this};
    zjq0emu::Emulator emu_{bus_};
    std::mutex mx_;
    std::condition_variable cv_;
    std::thread thread_;
    State state_ = State::Stopped;
    bool quit_ = false;
    bool first_ = false; // the first instruction after a start passes the execution detector
    unsigned rate_;
    uint64_t executed_ = 0;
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
