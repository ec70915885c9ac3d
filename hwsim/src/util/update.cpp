/*
 * Plays the device end of a reprogramming session as a small state machine. The caller cuts the
 * byte stream with owns() and requestLength(), then passes each whole request to handle(). The
 * control memory takes 07, a 5A range, AA AA to erase, then numbered blocks until the range is
 * full; 06 instead opens an FPGA download whose bytes are counted but not stored. Both paths
 * return to Off when done. The board commands work on the same state through control(), mostly to
 * arm faults that change later replies.
 */
#include "update.h"

#include "link/verbs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace hwsim {

namespace {

uint32_t num(const std::string& t) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Taken modulo 256 over a whole frame with its check byte, so a good frame totals 0: 5A and a
// check byte of A6 make 0x100, cut to 0.
uint8_t sum(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = uint8_t(s + p[i]);
    return s;
}
void put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

constexpr size_t kBlock = 18, kData = 16, kFpgaBlock = 512;

} // namespace

bool UpdateMode::owns(const uint8_t* p, size_t n) const {
    return state_ != State::Off || (n >= 1 && (p[0] == 0x07 || p[0] == 0x06));
}

size_t UpdateMode::requestLength(const uint8_t* p, size_t n) const {
    if (n < 1) return 0;
    switch (state_) {
    case State::Fpga:
        // The final piece is shorter: 1200 bytes arrive as 512, 512 and 176.
        return std::min<size_t>(kFpgaBlock, fpgaRest_);
    case State::Blocks:
        return kBlock;
    case State::Off:
    case State::Range:
    case State::Erase:
        break;
    }
    switch (p[0]) {
    case 0x06:
    case 0x07:
        return 6;
    case 0x5A:
        return 10;
    case 0xAA:
        return state_ == State::Erase ? 2 : 1;
    default:
        return 1; // device-side choice: a stray byte is dropped unanswered
    }
}

void UpdateMode::handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out) {
    if (state_ == State::Fpga) return fpgaBlock(n, out);
    if (state_ == State::Blocks) return block(q, out);
    if (q[0] == 0x07 && n == 6) {
        // Silent wins over refuse, and both leave the state as it was, so the host can try again.
        if (silent_) return;
        if (refuse_) return put(out, {0x01, 0x00});
        state_ = State::Range;
        return put(out, {0x00, 0x00});
    }
    if (q[0] == 0x06 && n == 6) {
        fpgaLength_ = fpgaRest_ = le32(q + 2);
        fpgaReceived_ = fpgaBlock_ = 0;
        state_ = fpgaRest_ ? State::Fpga : State::Off;
        return put(out, {0x00, 0x00});
    }
    if (q[0] == 0x5A && n == 10 && state_ != State::Off) {
        char hex[24];
        // The raw request is kept as text before any check, so update info shows refused ranges
        // too.
        range_.clear();
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", q[i]);
            range_ += hex;
        }
        // Subtracting from kSize avoids a wrapped sum: start 0x5FFF0 allows size 0x10 but not
        // 0x11.
        const uint32_t start = be32(q + 1), size = be32(q + 5);
        // device-side choice: a range outside the control memory is refused.
        if (rangeFail_ || sum(q, n) != 0 || start > ControlMemory::kSize ||
            size > ControlMemory::kSize - start)
            return put(out, {0xFF, 0x5A});
        start_ = start;
        size_ = size;
        state_ = State::Erase;
        return put(out, {0x00, 0x5A});
    }
    if (q[0] == 0xAA && n == 2 && q[1] == 0xAA && state_ == State::Erase) {
        if (eraseFail_) return put(out, {0x00, 0xAA, 0xFF, 0xBB});
        for (uint32_t i = 0; i < size_; ++i)
            mem_.set(start_ + i, 0xFF);
        index_ = accepted_ = received_ = 0;
        // An empty range has no last block to end the mode, so it ends here.
        state_ = size_ ? State::Blocks : State::Off;
        return put(out, {0x00, 0xAA, 0x00, 0xBB});
    }
}

void UpdateMode::block(const uint8_t* q, std::vector<uint8_t>& out) {
    ++received_;
    if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    // Faults are matched on the full index, not on the number byte in the frame. Each is disarmed
    // before it answers, so it hits one block only.
    const int64_t at = index_;
    if (noWriteAt_ == at) {
        noWriteAt_ = -1;
        return put(out, {0xFF, 0xFF});
    }
    // Rewinds the transfer: with 0x105 expected and 0x03 wanted the search stops at 0x103, while
    // 0xF0 leads back to 0x0F0. Blocks from there on must be sent again.
    if (wantAt_ == at) {
        wantAt_ = -1;
        // The latest block of that number at or before the expected one.
        for (int64_t i = at; i >= 0; --i)
            if (uint8_t(i) == want_) {
                index_ = uint32_t(i);
                break;
            }
        return put(out, {0xFF, 0x00, want_});
    }
    // A good block K is answered with K + 1; this reply says K + 2 while nothing is programmed and
    // index_ stays put.
    if (badNextAt_ == at) {
        badNextAt_ = -1;
        return put(out, {0x55, 0x55, uint8_t(index_ + 2)});
    }
    if (sum(q, kBlock) != 0 || q[0] != uint8_t(index_))
        return put(out, {0x55, 0x55, uint8_t(index_)});
    const uint32_t base = index_ * kData;
    // The last block may be part padding: a size of 0x18 takes two blocks, and only 8 bytes of the
    // second are programmed. Repeating a block with the same data leaves the same bytes.
    for (uint32_t i = 0; i < kData && base + i < size_; ++i)
        mem_.program(start_ + base + i, q[1 + i]);
    ++index_;
    ++accepted_;
    if (uint64_t(index_) * kData >= size_) {
        // device-side choice: the last block ends the mode, as a power cycle would.
        state_ = State::Off;
        return put(out, {0xDD, 0xDD, 0x00});
    }
    put(out, {0x55, 0x55, uint8_t(index_)});
}

void UpdateMode::fpgaBlock(size_t n, std::vector<uint8_t>& out) {
    fpgaRest_ -= uint32_t(std::min<size_t>(n, fpgaRest_));
    fpgaReceived_ += uint32_t(n);
    // The index counts from 0 and moves on here even when no fault is armed. A fault on the last
    // block replaces the 07 that reports completion.
    if (fpgaAt_ == int64_t(fpgaBlock_++)) {
        fpgaAt_ = -1;
        state_ = State::Off;
        return put(out, {fpgaCode_, 0x00});
    }
    if (fpgaRest_ == 0) {
        state_ = State::Off;
        return put(out, {0x07, 0x00});
    }
    put(out, {0x00, 0x00});
}

const Verb<UpdateMode::VerbFn> UpdateMode::kVerbs[] = {
    {"fwpoke", "ADDR HEX", 2, 2, &UpdateMode::verbFwpoke},
    {"update info", "", 0, 0, &UpdateMode::verbInfo},
    {"update refuse", "", 0, 0, &UpdateMode::verbSwitch},
    {"update silent", "", 0, 0, &UpdateMode::verbSwitch},
    {"update rangefail", "", 0, 0, &UpdateMode::verbSwitch},
    {"update erasefail", "", 0, 0, &UpdateMode::verbSwitch},
    {"update want", "E K", 2, 2, &UpdateMode::verbWant},
    {"update badnext", "K", 1, 1, &UpdateMode::verbBlockFault},
    {"update nowrite", "K", 1, 1, &UpdateMode::verbBlockFault},
    {"update delay", "MS", 1, 1, &UpdateMode::verbDelay},
    {"update fpga", "C K", 2, 2, &UpdateMode::verbFpga},
    {"update clear", "", 0, 0, &UpdateMode::verbClear},
};

std::string UpdateMode::control(const std::vector<std::string>& a) {
    if (const Verb<VerbFn>* v = findVerb(kVerbs, a)) return (this->*v->run)(a);
    return a[0] == "update" && a.size() >= 2 ? "err bad update command" : "";
}

std::string UpdateMode::verbFwpoke(const std::vector<std::string>& a) {
    // Written with set(), so bits can return to 1 without an erase. An odd last digit is dropped:
    // 100 AABB stores AA at 0x100 and BB at 0x101.
    for (size_t i = 0; i + 1 < a[2].size(); i += 2)
        mem_.set(num(a[1]) + uint32_t(i / 2), uint8_t(num(a[2].substr(i, 2))));
    return "ok";
}

std::string UpdateMode::verbInfo(const std::vector<std::string>&) {
    // Indexed by the State value, so the order must follow the enum.
    static const char* const names[] = {"off", "range", "erase", "blocks", "fpga"};
    char b[160];
    std::snprintf(b, sizeof b, "ok %s range=%s blocks=%u received=%u fpga=%u/%u",
                  names[int(state_)], range_.empty() ? "-" : range_.c_str(), accepted_, received_,
                  fpgaReceived_, fpgaLength_);
    return b;
}

// refuse, silent, rangefail and erasefail.
std::string UpdateMode::verbSwitch(const std::vector<std::string>& a) {
    const std::string& w = a[1];
    (w == "refuse"      ? refuse_
     : w == "silent"    ? silent_
     : w == "rangefail" ? rangeFail_
                        : eraseFail_) = true;
    return "ok";
}

std::string UpdateMode::verbWant(const std::vector<std::string>& a) {
    want_ = uint8_t(num(a[2]));
    wantAt_ = num(a[3]);
    return "ok";
}

// badnext and nowrite.
std::string UpdateMode::verbBlockFault(const std::vector<std::string>& a) {
    (a[1] == "badnext" ? badNextAt_ : noWriteAt_) = num(a[2]);
    return "ok";
}

std::string UpdateMode::verbDelay(const std::vector<std::string>& a) {
    // Decimal, unlike the hex of the other verbs.
    delayMs_ = uint32_t(std::strtoul(a[2].c_str(), nullptr, 10));
    return "ok";
}

std::string UpdateMode::verbFpga(const std::vector<std::string>& a) {
    fpgaCode_ = uint8_t(num(a[2]));
    fpgaAt_ = num(a[3]);
    return "ok";
}

std::string UpdateMode::verbClear(const std::vector<std::string>&) {
    // Ends a running mode as well, but leaves the memory, the recorded range and the counters
    // alone.
    refuse_ = silent_ = rangeFail_ = eraseFail_ = false;
    wantAt_ = badNextAt_ = noWriteAt_ = fpgaAt_ = -1;
    delayMs_ = 0;
    state_ = State::Off;
    return "ok";
}

} // namespace hwsim
