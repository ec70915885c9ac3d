// The user program on the emulation CPU: the first-core CPU, whose HALT
// and STOP hold until the break request; 0xE0 is the software break, which
// stops before it.
// device-side choice: an instruction whose events fire a DMM entry (matrix
// words 15-18) writes that entry's items into memory after it; one that
// fires a stub (words 22-24) calls the stub's address with the next PC
// pushed, as CALL does, so that the stub's RET resumes the program; one
// that fires a snapshot slot (words 19-21) traces a snapshot frame per item
// of the slot's copy lists (R2 the item kind and the slot, R3 0x80):
// registers and SFRs with their value in R4-R5 and code or address in
// R6-R7 (an SFR's size in R8), memory in units with the address in R4-R6,
// the width in R7 and the bytes in w2.
#include "podcpu.h"

#include <chrono>

namespace hwsim {

namespace {

constexpr uint32_t kSave = 0x98000, kBreakBlock = 0x8001000, kStatusS = 0x8000008;
constexpr uint32_t kDone = 0xE2484, kCoverage = 0x8000040;
constexpr uint32_t kDmmTable = 0x9B000, kStubTable = 0x96040;
constexpr int kDmmWord = 15, kDmmEntries = 4, kStubWord = 22, kStubs = 3;
constexpr uint32_t kDmmItems = 100;
constexpr uint32_t kSnapLists = 0x97400;
constexpr int kSnapWord = 19, kSnapSlots = 3;
constexpr uint32_t kRtbValue = 0x8030000, kRtbCtl = 0x8030004, kPass = 0x8030014,
                   kTotal = 0x803001C, kMax = 0x803002C, kMin = 0x8030034, kTmrCtl = 0x803003C,
                   kLimit = 0x8030044, kTmrConfig = 0x803004C, kFlagA = 0x8030050,
                   kFlagB = 0x8030054, kFlagC = 0x8030058;
// device-side choice: every instruction takes 100 ns of the nominal clock.
constexpr uint64_t kNsPerInstruction = 100;
constexpr uint32_t kCovExec = 0x200000, kCovRead = 0x400000, kCovWrite = 0x600000,
                   kCovRam = 0x800000;
constexpr uint16_t kPsw = 0xFF1E, kSp = 0xFF1C, kBank = 0xFFF3;
constexpr uint8_t kSoftwareBreak = 0xE0;
// device-side choice: the run thread executes slices of 2000 instructions,
// one a millisecond, with the lock free between.
constexpr unsigned kSlice = 2000;

bool ramCell(uint32_t c) {
    return (c >= 0xC000 && c <= 0xF7FF) || (c >= 0xFB00 && c <= 0xFEFF);
}

} // namespace

PodCpu::PodCpu(PodSpace& s) : Core0(kSlice), s_(s), bus_(s) {}

PodCpu::~PodCpu() {
    endThread();
}

uint32_t PodCpu::linear(uint16_t a) const {
    return bank_ && a >= 0x8000 && a <= 0xBFFF ? a + bank_ * 0x4000u + 0x4000 : a;
}

uint32_t PodCpu::busAddr(uint16_t a) const {
    return bank_ && a >= 0x8000 && a <= 0xBFFF ? uint32_t(bank_) << 16 | a : a;
}

void PodCpu::mark(uint32_t base, uint32_t lin) {
    if (coverage_) s_.setWord(base + 4 * lin, 1);
}

void PodCpu::trace(uint32_t w0, uint32_t w1, uint32_t w2) {
    if (holding_)
        tracer_.hold(w0, w1, w2);
    else if (tracer_.frame(w0, w1, w2))
        traceFull_ = true;
}

// The running instruction's frames go to the tracer with the channels that
// fired in it.
void PodCpu::releaseFrames(uint32_t fired) {
    if (!holding_) return;
    holding_ = false;
    uint32_t m[11];
    for (int n = 0; n < 11; ++n)
        m[n] = events_.matrix(n);
    if (tracer_.retire(fired, m)) traceFull_ = true;
}

void PodCpu::prefetch() {
    trace(PodTracer::fetch(bus_.read8(busAddr(pc_)), pc_, traceBank(pc_), true), 0, 0);
}

// The opcode byte's frame comes from the instruction's start.
uint8_t PodCpu::read(uint16_t a, bool fetch) {
    const uint8_t v = bus_.read8(busAddr(a));
    mark(fetch ? kCovExec : kCovRead, linear(a));
    if (!fetch)
        trace(0, PodTracer::data(v, a, traceBank(a), false), 0);
    else if (a != insnAt_)
        trace(PodTracer::fetch(v, a, traceBank(a), false), 0, 0);
    return v;
}

void PodCpu::write(uint16_t a, uint8_t v) {
    trace(0, PodTracer::data(v, a, traceBank(a), true), v);
    bus_.write8(busAddr(a), v);
    const uint32_t lin = linear(a);
    mark(kCovWrite, lin);
    if (ramCell(lin)) mark(kCovRam, lin);
    if (a == kBank) bank_ = v;
}

// Pre-execution channels and the software break stop before the
// instruction, the other channels after it.
bool PodCpu::before(uint16_t at, bool first, uint8_t& op) {
    const uint32_t lin = linear(at);
    op = bus_.read8(busAddr(at));
    insnAt_ = at;
    insnLinear_ = lin;
    holding_ = true;
    trace(PodTracer::fetch(op, at, traceBank(at), true), 0, 0);
    if (op == kSoftwareBreak) {
        releaseFrames(0);
        stop(0, 0, 1u << 24, 0, true); // B11 bit 0
        return false;
    }
    if (!first) {
        const int pre = events_.preMatch(lin);
        if (pre >= 0) {
            releaseFrames(0);
            stop(0, 0, 0, 1u << pre, true); // B12 and B13
            return false;
        }
    }
    mark(kCovExec, lin);
    return true;
}

// device-side choice: an instruction the emulator refuses holds the CPU at
// its address until the break request.
void PodCpu::refused() {
    releaseFrames(0);
    state_ = State::Standby;
}

bool PodCpu::after() {
    const bool broke = events_.retire(insnLinear_);
    releaseFrames(events_.fired());
    const uint32_t over = countTimers();
    actOnTables();
    if (broke || traceFull_) prefetch();
    if (traceFull_ && !broke) {
        traceFull_ = false;
        stop(0, 0, 1u << 26, 0, true); // B11 bit 2
        return false;
    }
    traceFull_ = false;
    if (tracer_.takeDelayStop() && !broke) {
        stop(0, 0, 1u << 27, 0, true); // B11 bit 3
        return false;
    }
    if (broke || over) {
        // B14 bit i: channel i's pass went above its limit.
        stop(0, uint32_t(events_.hitExec()) << 8 | uint32_t(events_.hitByte()) << 24,
             uint32_t(events_.hitWord()) << 8 | uint32_t(events_.hitIntegrated()) << 16, over << 16,
             true);
        return false;
    }
    return true;
}

void PodCpu::accessed(uint16_t a, uint16_t v, bool write, bool word) {
    events_.access(linear(a), v, write, word);
}

// The DMM entries and stubs whose matrix words hold a channel that fired.
void PodCpu::actOnTables() {
    const uint32_t fired = events_.fired();
    if (!fired) return;
    for (int e = 0; e < kDmmEntries; ++e) {
        if (!(fired & events_.matrix(kDmmWord + e))) continue;
        const uint32_t base = kDmmTable + 3072u * uint32_t(e);
        const uint32_t n = s_.word(base) & 0xFF;
        for (uint32_t i = 0; i < n && i < kDmmItems; ++i) {
            uint8_t b[6];
            for (uint32_t k = 0; k < 6; ++k)
                b[k] = uint8_t(s_.word(base + 4 + 24 * i + 4 * k));
            const uint16_t a = uint16_t(b[1] | b[2] << 8);
            const uint32_t at = b[3] && a >= 0x8000 && a <= 0xBFFF ? uint32_t(b[3]) << 16 | a : a;
            bus_.write8(at, b[4]);
            if (b[0] & 1) bus_.write8(at + 1, b[5]);
        }
    }
    for (int sl = 0; sl < kSnapSlots; ++sl)
        if (fired & events_.matrix(kSnapWord + sl)) snapshot(sl);
    for (int st = 0; st < kStubs; ++st) {
        if (!(fired & events_.matrix(kStubWord + st))) continue;
        const uint32_t base = kStubTable + 16u * uint32_t(st);
        push(pc_, 2);
        // The third word holds bits 16-23, beyond the CPU's 64 KB.
        const uint32_t to = (s_.word(base) & 0xFF) | (s_.word(base + 4) & 0xFF) << 8 |
                            (s_.word(base + 8) & 0xFF) << 16;
        pc_ = uint16_t(to);
        break; // one call an instruction
    }
}

// The register pair or fixed register that snapshot selector SEL names.
uint16_t PodCpu::snapRegister(uint8_t sel) {
    if (sel == 4) return pc_;
    if (sel == 5) return bus_.read16(kSp);
    if (sel == 6) return bus_.read8(kPsw);
    unsigned bank = 0;
    if (sel >= 16) {
        while ((16u << bank) <= sel && bank < 4)
            ++bank;
        --bank;
    } else {
        const uint8_t psw = bus_.read8(kPsw);
        bank = (psw >> 5 & 1) * 2 + (psw >> 3 & 1);
    }
    const unsigned pair = (sel & 7) == 7 ? 0 : sel & 3;
    return bus_.read16(0xFEF8 - 8 * bank + 2 * pair);
}

void PodCpu::snapshot(int slot) {
    const uint32_t base = kSnapLists + 0x400u * uint32_t(slot);
    auto cell = [&](uint32_t at) { return uint8_t(s_.word(at)); };
    const uint32_t head = base + 0x340;
    const uint32_t kinds = uint32_t(slot) << 4;
    for (uint32_t i = 0, n = cell(head + 8); i < n && i < 16; ++i) {
        const uint32_t e = base + 12 * i;
        const uint16_t code = uint16_t(cell(e + 4) | cell(e + 8) << 8);
        trace(kinds << 16 | 0x80000000u, snapRegister(cell(e)) | uint32_t(code) << 16, 0);
    }
    for (uint32_t i = 0, n = cell(head + 12); i < n && i < 16; ++i) {
        const uint32_t e = base + 0xC0 + 12 * i;
        const uint8_t size = cell(e);
        const uint16_t a = uint16_t(cell(e + 4) | cell(e + 8) << 8);
        const uint16_t v = size ? bus_.read16(a) : bus_.read8(a);
        trace((kinds | 1) << 16 | 0x80000000u, v | uint32_t(a) << 16, size);
    }
    for (uint32_t i = 0, n = cell(head + 16); i < n && i < 16; ++i) {
        const uint32_t e = base + 0x180 + 28 * i;
        const uint8_t unit = cell(e);
        const uint32_t from = cell(e + 4) | cell(e + 8) << 8 | uint32_t(cell(e + 12)) << 16;
        const uint32_t to = cell(e + 16) | cell(e + 20) << 8 | uint32_t(cell(e + 24)) << 16;
        const uint32_t width = unit == 2 ? 4 : unit == 1 ? 2 : 1;
        for (uint32_t a = from; a <= to && a - from < 0x1000; a += width) {
            uint32_t data = 0;
            for (uint32_t k = 0; k < width; ++k)
                data |= uint32_t(bus_.read8(a + k)) << (8 * k);
            trace((kinds | 2) << 16 | 0x80000000u, (a & 0xFFFFFF) | uint32_t(unit) << 24, data);
        }
    }
}

void PodCpu::stop(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, bool done) {
    if (state_ != State::Stopped) {
        s_.setWord(kSave, pc_ & 0xFF);
        s_.setWord(kSave + 4, pc_ >> 8);
        saveRunTime();
    }
    state_ = State::Stopped;
    const uint32_t w[4] = {w0, w1, w2, w3};
    for (uint32_t i = 0; i < 4; ++i)
        s_.setWord(kBreakBlock + 4 * i, w[i]);
    s_.setWord(kStatusS, s_.word(kStatusS) & ~1u);
    if (done) s_.setWord(kDone, 1);
    cv_.notify_all();
}

void PodCpu::start(bool step) {
    pc_ = uint16_t((s_.word(kSave) & 0xFF) | (s_.word(kSave + 4) & 0xFF) << 8);
    bank_ = uint8_t(bus_.read8(kBank));
    coverage_ = s_.word(kCoverage) == 7;
    bus_.freeze(true);
    events_.arm(s_);
    tracer_.arm();
    holding_ = false;
    armTimers();
    first_ = true;
    s_.setWord(kStatusS, s_.word(kStatusS) | 1);
    // device-side choice: the monitor answers the start with 0xE0, and 1
    // when it is back after the stop.
    s_.setWord(kDone, 0xE0);
    state_ = State::Running;
    if (step) {
        if (stepOne()) {
            prefetch();
            stop(0, 0, 0, 0, true);
        }
        return;
    }
    wake();
}

void PodCpu::forcedBreak(bool noDone) {
    if (state_ == State::Running) prefetch();
    stop(0x20000, 0, 0, 0, !noDone); // B2 bit 1
}

// device-side choice: a count is elapsed time in units of 20 << divider ns;
// clock source 4 (bit 7) counts nothing.
uint64_t PodCpu::units(uint64_t ns, uint32_t ctl) const {
    if (ctl & 0x80) return 0;
    return ns / (20u << (ctl & 0x1F));
}

void PodCpu::armTimers() {
    nowNs_ = 0;
    rtbOn_ = s_.word(kRtbCtl) & 0x40;
    if (rtbOn_) s_.setWord(kFlagB, s_.word(kFlagB) & ~0x80u);
    for (uint32_t i = 0; i < 2; ++i)
        timer_[i] = TimerChannel{(s_.word(kTmrCtl + 4 * i) & 0x40) != 0, false, 0};
}

// Channel i starts at a hit of matrix word 11 + 2i and ends at one of word
// 12 + 2i: a pass counted, its time added to the total and kept as maximum
// and minimum; a pass above the limit sets its bit in 0x8030058, and asks
// for a stop while bit 2i of 0x803004C is clear and the limit is not 0.
uint32_t PodCpu::countTimers() {
    uint32_t over = 0;
    nowNs_ += kNsPerInstruction;
    const uint32_t fired = events_.fired();
    for (uint32_t i = 0; i < 2; ++i) {
        TimerChannel& t = timer_[i];
        if (!t.on) continue;
        if (t.timing && (fired & events_.matrix(int(12 + 2 * i)))) {
            t.timing = false;
            const uint32_t ctl = s_.word(kTmrCtl + 4 * i);
            const uint64_t d = units(nowNs_ - t.from, ctl);
            const uint64_t total =
                (uint64_t(s_.word(kTotal + 8 * i + 4)) << 32 | s_.word(kTotal + 8 * i)) + d;
            const uint32_t pass = s_.word(kPass + 4 * i) + 1;
            s_.setWord(kPass + 4 * i, pass);
            s_.setWord(kTotal + 8 * i, uint32_t(total));
            s_.setWord(kTotal + 8 * i + 4, uint32_t(total >> 32));
            const uint32_t d32 = d > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(d);
            if (d32 > s_.word(kMax + 4 * i)) s_.setWord(kMax + 4 * i, d32);
            if (pass == 1 || d32 < s_.word(kMin + 4 * i)) s_.setWord(kMin + 4 * i, d32);
            const uint32_t limit = s_.word(kLimit + 4 * i);
            if (d32 > limit) {
                s_.setWord(kFlagC, s_.word(kFlagC) | 1u << i);
                // device-side choice: a limit of 0 (never set) does not break.
                if (limit && !(s_.word(kTmrConfig) & 1u << (2 * i))) over |= 1u << i;
            }
        } else if (!t.timing && (fired & events_.matrix(int(11 + 2 * i)))) {
            t.timing = true;
            t.from = nowNs_ - kNsPerInstruction;
        }
    }
    return over;
}

void PodCpu::saveRunTime() {
    if (!rtbOn_) return;
    const uint64_t v = units(nowNs_, s_.word(kRtbCtl));
    s_.setWord(kRtbValue, uint32_t(v));
    if (v > 0xFFFFFFFFu) s_.setWord(kFlagB, s_.word(kFlagB) | 0x80);
}

void PodCpu::timerCommand(uint32_t v) {
    for (uint32_t i = 0; i < 2; ++i)
        if (v & (0x1010000u << i)) {
            s_.setWord(kPass + 4 * i, 0);
            s_.setWord(kTotal + 8 * i, 0);
            s_.setWord(kTotal + 8 * i + 4, 0);
            s_.setWord(kMax + 4 * i, 0);
            s_.setWord(kMin + 4 * i, 0);
            // device-side choice: the clear also drops the channel's flags.
            for (uint32_t f : {kFlagA, kFlagB, kFlagC})
                s_.setWord(f, s_.word(f) & ~(1u << i));
            timer_[i].timing = false;
        }
}

bool PodCpu::waitStopped(std::unique_lock<std::mutex>& lk) {
    return cv_.wait_for(lk, std::chrono::seconds(10), [this] { return state_ != State::Running; });
}

} // namespace hwsim
