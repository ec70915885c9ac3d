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

// device-side choice: frame k of a fill goes to slot k mod size: an opcode
// fetch (even k) or a plain fetch (odd k) of code byte k & 0x7F at 0x0100 +
// (k & 0xFF), and for k % 4 = 3 a read of byte k & 0xFF at 0xFB00 + (k &
// 0xFF); R8-R11 0. The write position and count become N mod size and the
// wrap bit (status bit 3) says whether N reached the size.
void podTraceFill(PodSpace& s, uint32_t n) {
    const uint32_t size = (s.word(kLast) & 0x1FFFF) + 1;
    for (uint32_t k = n > size ? n - size : 0; k < n; ++k) {
        const uint32_t at = kMemory + 32 * (k % size);
        const uint8_t low = uint8_t(k);
        s.setWord(at, PodTracer::fetch(uint8_t(k & 0x7F), uint16_t(0x0100 + low), 0, (k & 1) == 0));
        s.setWord(at + 4, k % 4 == 3 ? PodTracer::data(low, uint16_t(0xFB00 + low), 0, false) : 0);
        s.setWord(at + 8, 0);
    }
    s.setWord(kPos, n % size);
    s.setWord(kCount, n % size);
    const uint32_t st = s.word(kStatus);
    s.setWord(kStatus, n >= size ? st | 0x08 : st & ~0x08u);
}

} // namespace hwsim
