// The ORBPOD's tracer: every bus cycle of the emulation CPU as a 12-byte
// frame in trace memory (0x10000000 + 32 i) while control bit 0 is set.
#pragma once
#include "podbus.h"

#include <cstdint>

namespace hwsim {

class PodTracer {
  public:
    explicit PodTracer(PodSpace& s) : s_(s) {}
    // One frame; true when the memory filled in the full-break mode (the
    // CPU then stops with the trace-full bit).
    bool frame(uint32_t w0, uint32_t w1, uint32_t w2);
    // A run starts: the sections closed, no delay running.
    void arm();
    // A frame of the running instruction, kept until it retires.
    void hold(uint32_t w0, uint32_t w1, uint32_t w2);
    // The instruction retired with the channels FIRED; M the action
    // matrix's words 0-10. In conditional trace (control bit 1) its frames
    // are recorded while a section is open
    // (words 2, 4, 6, 8 open sections 1-4, words 3, 5, 7, 9 close them;
    // none: always open) and, with word 10, only when FIRED meets it. A hit
    // of word 1 marks its last frame as the trigger (R10 bit 6) and starts
    // the delay count of 0x8020008. True when the memory filled in the
    // full-break mode.
    bool retire(uint32_t fired, const uint32_t* m);
    // The delay count ran out: recording ended (status bit 1); true once
    // when the CPU is to stop too (control bit 2 clear).
    bool takeDelayStop();
    static uint32_t fetch(uint8_t code, uint16_t a, uint8_t bank, bool op) {
        return code | uint32_t(a) << 8 | uint32_t(bank & 7) << 24 | uint32_t(op) << 27 | 1u << 28;
    }
    static uint32_t data(uint8_t v, uint16_t a, uint8_t bank, bool write) {
        return (write ? 0 : v) | uint32_t(a) << 8 | uint32_t(bank & 7) << 24 |
               (write ? 1u << 28 : 1u << 27);
    }

  private:
    struct Held {
        uint32_t w0, w1, w2;
    };
    // Counts one recorded frame against a running delay.
    void countDelay();
    void endDelay();
    PodSpace& s_;
    Held held_[64] = {};
    int nHeld_ = 0;
    bool open_[4] = {};
    bool delayRunning_ = false, delayStop_ = false;
    uint32_t delayLeft_ = 0;
};

// The board command "trcfill N": N execution frames laid into trace memory
// as if the tracer had recorded them.
void podTraceFill(PodSpace& s, uint32_t n);

} // namespace hwsim
