// The ORBPOD's emulation CPU running the user program: the first-core CPU
// straight over the bus (with the bank register), with the tracer, the
// event detectors, the software break byte and the coverage cells; a run
// goes on a thread of its own, a single step on the caller's.
#pragma once
#include "chip0/core0.h"
#include "podbus.h"
#include "podevt.h"
#include "podtrc.h"

#include <cstdint>
#include <mutex>

namespace hwsim {

class PodCpu final : public Core0 {
  public:
    explicit PodCpu(PodSpace& s);
    ~PodCpu();

    // Locked: starts from the save area's PC with S bit 0 set. STEP runs
    // one instruction at once; otherwise the run thread runs until a stop.
    // A stop saves the PC, writes the break block afresh, clears S bit 0
    // and sets the done flag.
    void start(bool step);
    // Locked: the break request. The program stops with the forced-break
    // bit in the break block (and the done flag unless NODONE).
    void forcedBreak(bool noDone);
    // Locked: the timer unit's command word was written (results cleared).
    void timerCommand(uint32_t v);
    // Waits with LK (this CPU's lock) until the program stops or holds, at most 10
    // seconds; whether it stopped.
    bool waitStopped(std::unique_lock<std::mutex>& lk);

  private:
    uint8_t read(uint16_t a, bool fetch) override;
    uint8_t peek(uint16_t a) override { return bus_.read8(busAddr(a)); }
    void write(uint16_t a, uint8_t v) override;
    uint8_t reg(uint16_t a) override { return bus_.read8(a); }
    void setReg(uint16_t a, uint8_t v) override { bus_.write8(a, v); }
    bool before(uint16_t at, bool first, uint8_t& op) override;
    void accessed(uint16_t a, uint16_t v, bool write, bool word) override;
    bool after() override;
    void refused() override;

    // The linear emulation address of A (banked window with the bank
    // register), and the bus address with the bank in bits 16 and up.
    uint32_t linear(uint16_t a) const;
    uint32_t busAddr(uint16_t a) const;
    void mark(uint32_t base, uint32_t lin);
    // The tracer's view: the bank field of A, one frame, and the opcode
    // fetch of the next instruction that a pipelined CPU has made at a stop.
    uint8_t traceBank(uint16_t a) const { return bank_ && a >= 0x8000 && a <= 0xBFFF ? bank_ : 0; }
    void trace(uint32_t w0, uint32_t w1, uint32_t w2);
    void prefetch();
    void releaseFrames(uint32_t fired);
    void stop(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, bool done);
    // The DMM writes, snapshots and the stub call of the events that just
    // fired.
    void actOnTables();
    void snapshot(int slot);
    uint16_t snapRegister(uint8_t sel);
    // The timer unit: armed at a start, counting per instruction, the
    // run-to-break value written at the stop.
    void armTimers();
    // The channels whose pass went above the limit with the break on.
    uint32_t countTimers();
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
    PodEvents events_;
    PodTracer tracer_{s_};
    uint16_t insnAt_ = 0;
    uint32_t insnLinear_ = 0; // the linear address of the instruction at insnAt_
    bool traceFull_ = false;
    bool holding_ = false; // the running instruction's frames kept back
    bool coverage_ = false;
    uint8_t bank_ = 0;
};

} // namespace hwsim
