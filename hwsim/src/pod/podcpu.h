// The ORBPOD's emulation CPU running the user program: the first core's
// instruction semantics straight over the bus (with the bank register),
// the event detectors, the software break byte and the coverage cells; a
// run goes on a thread of its own, a single step on the caller's.
#pragma once
#include "podbus.h"
#include "podevt.h"
#include "podtrc.h"

#include <zjq0emu.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace hwsim {

class PodCpu {
  public:
    explicit PodCpu(PodSpace& s);
    ~PodCpu();
    PodCpu(const PodCpu&) = delete;
    PodCpu& operator=(const PodCpu&) = delete;

    // Guards the stores against the run thread; board requests hold it.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mx_); }

    // Locked: starts from the save area's PC with S bit 0 set. STEP runs
    // one instruction at once; otherwise the run thread runs until a stop.
    // A stop saves the PC, writes the break block afresh, clears S bit 0
    // and sets the done flag.
    void start(bool step);
    // Locked: the break request. The program stops with the forced-break
    // bit in the break block (and the done flag unless NODONE).
    void forcedBreak(bool noDone);
    // Locked: the program runs or stands by.
    bool running() const { return state_ != State::Stopped; }
    // Locked: instructions executed since the board was made.
    uint64_t executed() const { return executed_; }
    // Locked: the timer unit's command word was written (results cleared).
    void timerCommand(uint32_t v);
    // Waits with LK (this CPU's lock) until the program stops or holds, at most 10
    // seconds; whether it stopped.
    bool waitStopped(std::unique_lock<std::mutex>& lk);

  private:
    enum class State { Stopped, Running, Holding };
    class Bus : public zjq0emu::Access {
      public:
        explicit Bus(PodCpu& cpu) : cpu_(cpu) {}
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
        uint16_t regAddr(uint16_t id);
        PodCpu& cpu_;
    };

    // The linear emulation address of A (banked window with the bank
    // register), and the bus address with the bank in bits 16 and up.
    uint32_t linear(uint16_t a) const;
    uint32_t busAddr(uint16_t a) const;
    uint8_t read(uint16_t a, bool fetch);
    void write(uint16_t a, uint8_t v);
    uint16_t word(uint16_t a) { return uint16_t(read(a, false) | read(uint16_t(a + 1), false) << 8); }
    void mark(uint32_t base, uint32_t lin);
    // The tracer's view: the bank field of A, one frame, and the opcode
    // fetch of the next instruction that a pipelined CPU has made at a stop.
    uint8_t traceBank(uint16_t a) const { return bank_ && a >= 0x8000 && a <= 0xBFFF ? bank_ : 0; }
    void trace(uint32_t w0, uint32_t w1, uint32_t w2);
    void prefetch();
    bool native(uint8_t op);
    // One instruction; false when the program stopped or holds.
    bool stepOne();
    void stop(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, bool done);
    // The DMM writes, snapshots and the stub call of the events that just
    // fired.
    void actOnTables();
    void snapshot(int slot);
    uint16_t snapRegister(uint8_t sel);
    void loop();
    // The timer unit: armed at a start, counting per instruction, the
    // run-to-break value written at the stop.
    void armTimers();
    void countTimers();
    void saveRunTime();
    uint64_t units(uint64_t ns, uint32_t ctl) const;

    struct TimerChannel {
        bool on = false, timing = false;
        uint64_t from = 0;
    };
    uint64_t nowNs_ = 0;
    bool rtbOn_ = false;
    TimerChannel timer_[2];

    PodSpace& s_;
    PodBus bus_;
    Bus access_{*this};
    zjq0emu::Emulator emu_{access_};
    PodEvents events_;
    PodTracer tracer_{s_};
    uint16_t insnAt_ = 0;
    bool traceFull_ = false;
    std::mutex mx_;
    std::condition_variable cv_;
    std::thread thread_;
    State state_ = State::Stopped;
    bool quit_ = false;
    bool first_ = false; // the first instruction of a start passes the pre-execution channels
    bool coverage_ = false;
    uint16_t pc_ = 0;
    uint8_t bank_ = 0;
    uint64_t executed_ = 0;
};

} // namespace hwsim
