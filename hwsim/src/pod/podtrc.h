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
    static uint32_t fetch(uint8_t code, uint16_t a, uint8_t bank, bool op) {
        return code | uint32_t(a) << 8 | uint32_t(bank & 7) << 24 | uint32_t(op) << 27 | 1u << 28;
    }
    static uint32_t data(uint8_t v, uint16_t a, uint8_t bank, bool write) {
        return (write ? 0 : v) | uint32_t(a) << 8 | uint32_t(bank & 7) << 24 |
               (write ? 1u << 28 : 1u << 27);
    }

  private:
    PodSpace& s_;
};

// The board command "trcfill N": N execution frames laid into trace memory
// as if the tracer had recorded them.
void podTraceFill(PodSpace& s, uint32_t n);

} // namespace hwsim
