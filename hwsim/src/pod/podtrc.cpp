// device-side choices: frames carry no execution status bits (R11 stays 0,
// R10 only the trigger mark); the trace range is not modelled; a fetch and
// a data access are separate frames; an instruction's frames are kept until
// it retires, then recorded or dropped by the sections and the qualify word.
#include "podtrc.h"

namespace hwsim {

namespace {
constexpr uint32_t kControl = 0x8020000, kLast = 0x8020004, kDelay = 0x8020008, kPos = 0x8020010,
                   kCount = 0x8020014, kStatus = 0x802001C, kMemory = 0x10000000;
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
    countDelay();
    if (next != 0 || !(ctl & 0x18)) return false;
    // Full stop (bit 4) and full break (bit 3): recording ends.
    s_.setWord(kStatus, s_.word(kStatus) | 0x01);
    s_.setWord(kControl, ctl & ~1u);
    return ctl & 0x08;
}

// device-side choice: a start clears the delay's end (status bit 1).
void PodTracer::arm() {
    s_.setWord(kStatus, s_.word(kStatus) & ~0x02u);
    nHeld_ = 0;
    for (bool& o : open_)
        o = false;
    delayRunning_ = delayStop_ = false;
    delayLeft_ = 0;
}

void PodTracer::hold(uint32_t w0, uint32_t w1, uint32_t w2) {
    if (nHeld_ < 64) held_[nHeld_++] = Held{w0, w1, w2};
}

bool PodTracer::retire(uint32_t fired, const uint32_t* m) {
    const bool cond = s_.word(kControl) & 0x02;
    bool sections = false, open = false;
    bool closing[4] = {};
    for (int i = 0; i < 4; ++i) {
        const uint32_t start = m[2 + 2 * i], end = m[3 + 2 * i];
        if (!start && !end) continue;
        sections = true;
        if (fired & start) open_[i] = true;
        closing[i] = (fired & end) != 0;
        open = open || open_[i] || closing[i];
    }
    bool keep = !cond || !sections || open;
    if (cond && m[10] && !(fired & m[10])) keep = false;
    for (int i = 0; i < 4; ++i)
        if (closing[i]) open_[i] = false;
    const bool trigger = m[1] && (fired & m[1]) && !delayRunning_;
    bool full = false;
    const int n = nHeld_;
    nHeld_ = 0;
    if (!keep && !trigger) return false;
    for (int k = 0; k < n; ++k) {
        Held h = held_[k];
        if (trigger && k == n - 1) h.w2 |= 1u << 22;
        if (keep || k == n - 1) full = frame(h.w0, h.w1, h.w2) || full;
        if (trigger && k == n - 1) {
            delayRunning_ = true;
            delayLeft_ = s_.word(kDelay);
            if (!delayLeft_) endDelay();
        }
    }
    return full;
}

// The trigger's own frame is not counted; recording ends after the count's
// frames.
void PodTracer::countDelay() {
    if (!delayRunning_) return;
    if (--delayLeft_ == 0) endDelay();
}

void PodTracer::endDelay() {
    delayRunning_ = false;
    const uint32_t ctl = s_.word(kControl);
    s_.setWord(kStatus, s_.word(kStatus) | 0x02);
    s_.setWord(kControl, ctl & ~1u);
    if (!(ctl & 0x04)) delayStop_ = true;
}

bool PodTracer::takeDelayStop() {
    const bool stop = delayStop_;
    delayStop_ = false;
    return stop;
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
