// device-side choices: frames carry no execution status bits (R10 and R11
// stay 0); the trace range and the delay-trigger modes are not modelled
// (every cycle records while bit 0 is set); a fetch and a data access are
// separate frames.
#include "podtrc.h"

namespace hwsim {

namespace {
constexpr uint32_t kControl = 0x8020000, kLast = 0x8020004, kPos = 0x8020010, kCount = 0x8020014,
                   kStatus = 0x802001C, kMemory = 0x10000000;
}

bool PodTracer::frame(uint32_t w0, uint32_t w1, uint32_t w2) {
    const uint32_t ctl = s_.word(kControl);
    if (!(ctl & 1)) return false;
    const uint32_t size = (s_.word(kLast) & 0x1FFFF) + 1;
    uint32_t pos = s_.word(kPos);
    if (pos >= size) pos = 0;
    const uint32_t at = kMemory + 32 * pos;
    s_.setWord(at, w0);
    s_.setWord(at + 4, w1);
    s_.setWord(at + 8, w2);
    uint32_t next = pos + 1;
    if (next == size) {
        next = 0;
        s_.setWord(kStatus, s_.word(kStatus) | 0x08);
    }
    s_.setWord(kPos, next);
    s_.setWord(kCount, next);
    if (next != 0 || !(ctl & 0x18)) return false;
    // Full stop (bit 4) and full break (bit 3): recording ends.
    s_.setWord(kStatus, s_.word(kStatus) | 0x01);
    s_.setWord(kControl, ctl & ~1u);
    return ctl & 0x08;
}

} // namespace hwsim
