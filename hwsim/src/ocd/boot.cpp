// The chip's flash bootloader behind the adapter's programming mode: the
// PRG packets and the FRAME packets that carry bootloader frames, answered
// with one 7-byte adapter prefix per expected frame on pipes and a single
// one on the serial adapter.
#include "startup.h"

#include <algorithm>
#include <cstring>

namespace hwsim {

namespace {

constexpr uint8_t kAck = 0x06, kNak = 0x15;

// device-side choice: the prefix is 00 02, the frame length (u16) and
// three zero bytes.
void prefix(std::vector<uint8_t>& out, size_t len) {
    out.insert(out.end(), {0x00, 0x02, uint8_t(len >> 8), uint8_t(len), 0x00, 0x00, 0x00});
}

// A bootloader frame of exactly LEN bytes: STX, length, data, sum, ETX.
// Status frames (5 and 6 bytes) carry the status bytes; longer ones the
// data, padded with zeros.
void replyFrame(std::vector<uint8_t>& out, size_t len, const std::vector<uint8_t>& st,
                const std::vector<uint8_t>& data) {
    if (len < 4) {
        out.insert(out.end(), len, 0);
        return;
    }
    std::vector<uint8_t> body(len - 4, 0);
    const std::vector<uint8_t>& src = len <= 6 ? st : data;
    std::copy_n(src.begin(), std::min(body.size(), src.size()), body.begin());
    uint8_t sum = uint8_t(body.size());
    for (uint8_t b : body)
        sum = uint8_t(sum + b);
    out.push_back(0x02);
    out.push_back(uint8_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(uint8_t(-sum));
    out.push_back(0x03);
}

} // namespace

bool OcdStartup::isPrg(const uint8_t* p, size_t n) {
    return n >= 5 && p[1] == 0x01 && p[4] >= 0x10 && p[4] <= 0x19;
}

size_t OcdStartup::countedLength(const uint8_t* p, size_t n) {
    if (n < 4) return 0;
    return 4 + (size_t(p[2]) << 8 | p[3]);
}

void OcdStartup::prg(const uint8_t* r, size_t, std::vector<uint8_t>& out) {
    if (r[4] == 0x10) prgMode_ = true;
    if (r[4] == 0x19) prgMode_ = false;
    out = {0x00, 0x01, 0x00, r[4], 0x00};
}

// One bootloader frame: ST gets the status bytes, DATA the data frame.
void OcdStartup::bootCommand(Chip0& chip, const uint8_t* f, size_t n, std::vector<uint8_t>& st,
                             std::vector<uint8_t>& data) {
    const uint8_t fail[2] = {kNak, kNak};
    st.assign(fail, fail + 2);
    if (!prgMode_ || n < 4) return;
    if (f[0] == 0x02) {
        // A data frame: 02, length (0 = 256), data, sum, ETX.
        const size_t len = f[1] ? f[1] : 256;
        if (!programPending_ || n < len + 4) return;
        uint8_t sum = 0;
        for (size_t i = 0; i < len; ++i)
            sum = uint8_t(sum + f[2 + i]);
        if (uint8_t(sum + f[2 + len]) != 0) return;
        for (size_t i = 0; i < len && progStart_ + i <= progEnd_; ++i)
            chip.write(progStart_ + uint32_t(i), f[2 + i]);
        if (progStart_ == 0) block0_ = true;
        programPending_ = false;
        st = {kAck, kAck};
        return;
    }
    if (f[0] != 0x01) return;
    const uint8_t cmd = f[2];
    switch (cmd) {
    case 0x00:
        if (!syncNever_) st = {kAck};
        break;
    case 0x9A:
        st = {kAck};
        break;
    case 0xC0:
        // device-side choice: the signature is the bytes 0x10, 0x00, 0x06
        // and the text "ZJQ0-SIM" padded with blanks.
        st = {kAck};
        data = {0x10, 0x00, 0x06};
        for (const char c : std::string("ZJQ0-SIM                "))
            data.push_back(uint8_t(c));
        break;
    case 0xC5:
        // device-side choice: bootloader version 1.0.3
        st = {kAck};
        data = {0x00, 0x00, 0x00, 0x01, 0x00, 0x03};
        break;
    case 0x20:
        // device-side choice: an erase clears 0x0000-0xEFFF to 0xFF
        std::memset(chip.mem, 0xFF, 0xF000);
        erased_ = true;
        st = {kAck};
        break;
    case 0x40:
        if (n < 10) return;
        progStart_ = uint32_t(f[3]) << 16 | uint32_t(f[4]) << 8 | f[5];
        progEnd_ = uint32_t(f[6]) << 16 | uint32_t(f[7]) << 8 | f[8];
        programPending_ = progStart_ <= progEnd_;
        if (programPending_) st = {kAck};
        break;
    default:
        break;
    }
}

void OcdStartup::frame(Chip0& chip, const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
    out.clear();
    size_t at = 4;
    if (at >= n) return;
    const size_t k = r[at++];
    std::vector<size_t> lens;
    for (size_t i = 0; i < k && at + 1 < n; ++i, at += 2)
        lens.push_back(size_t(r[at]) << 8 | r[at + 1]);
    if (at >= n) return;
    const size_t w = r[at++];
    at += 4 * w;
    if (at > n) return;
    std::vector<uint8_t> st, data;
    bootCommand(chip, r + at, n - at, st, data);
    size_t total = 0;
    for (size_t len : lens)
        total += len;
    if (serial_) prefix(out, total);
    for (size_t len : lens) {
        if (!serial_) prefix(out, len);
        replyFrame(out, len, st, data);
    }
}

} // namespace hwsim
