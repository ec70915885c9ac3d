// The chip's flash-programming firmware of the second core, reached through
// the adapter's programming mode: requests 00 02 LL LL carry a parameter
// block (the number of reply frames and their lengths, then words for the
// adapter) and one chip frame; requests 00 01 LL LL address the adapter.
#include "progr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hwsim {

namespace {

constexpr uint8_t kAck = 0x06, kNak = 0x15, kBlank = 0x10;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

uint32_t addr3(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// device-side choice: the adapter passes each reply frame on behind a
// 7-byte prefix 00 02, its length (u16) and three zero bytes; the serial
// adapter sends one prefix for all of them.
void prefix(std::vector<uint8_t>& out, size_t len) {
    out.insert(out.end(), {0x00, 0x02, uint8_t(len >> 8), uint8_t(len), 0x00, 0x00, 0x00});
}

// A status frame 02 L st.. sum 03 of LEN bytes (longer ones zero-padded).
void statusFrame(std::vector<uint8_t>& out, size_t len, const uint8_t st[2]) {
    if (len < 4) {
        out.insert(out.end(), len, 0);
        return;
    }
    std::vector<uint8_t> body(len - 4, 0);
    for (size_t i = 0; i < body.size() && i < 2; ++i)
        body[i] = st[i];
    uint8_t sum = uint8_t(body.size());
    for (uint8_t b : body)
        sum = uint8_t(sum + b);
    out.push_back(0x02);
    out.push_back(uint8_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(uint8_t(-sum));
    out.push_back(0x03);
}

// The serial adapter passes a frame after the first from its status byte
// on (STX and length dropped): st, its sum, 03, zero-padded to LEN bytes.
void laterFrame(std::vector<uint8_t>& out, size_t len, uint8_t st) {
    const uint8_t f[3] = {st, uint8_t(-(1 + st)), 0x03};
    for (size_t i = 0; i < len; ++i)
        out.push_back(i < 3 ? f[i] : 0);
}

} // namespace

bool ProgR::owns(const uint8_t* p, size_t n) const {
    return active && n >= 2 && p[0] == 0 && (p[1] == 0x01 || p[1] == 0x02);
}

void ProgR::command(ChipR& chip, const uint8_t* f, size_t n, uint8_t st[2], std::string* token) {
    st[0] = st[1] = kNak;
    if (n < 5) return;
    const size_t len = f[1] ? f[1] : 256;
    if (n < len + 4) return;
    uint8_t sum = f[1];
    for (size_t i = 0; i <= len; ++i)
        sum = uint8_t(sum + f[2 + i]);
    const bool data = f[0] == 0x02;
    if (sum != 0) {
        *token = "sum";
        return;
    }
    if (data) {
        // Bytes for a programming range, or the probe's four bytes.
        st[0] = kAck;
        if (last_ == 0x14 && len == 4) {
            bool same = true;
            for (uint32_t i = 0; i < 4; ++i)
                same = same && chip.read(i) == f[2 + i];
            st[1] = same ? kAck : kNak;
            *token = same ? "same" : "other";
            last_ = 0;
            return;
        }
        if (!pending_) {
            st[0] = kNak;
            return;
        }
        for (size_t i = 0; i < len && at_ <= end_; ++i)
            chip.program(at_++, f[2 + i]);
        if (f[len + 3] == 0x03) pending_ = false;
        st[1] = kAck;
        *token = "data";
        return;
    }
    if (f[0] != 0x01) return;
    const uint8_t cmd = f[2];
    last_ = cmd;
    *token = hex(cmd);
    auto it = forced.find(cmd);
    if (it != forced.end() && it->second.count > 0) {
        --it->second.count;
        st[0] = it->second.status;
        return;
    }
    const uint32_t romEnd = chip.laidOut ? chip.romEnd : 0xFFFF;
    switch (cmd) {
    case 0x00: // the reset into this firmware
        chip.running = false;
        st[0] = kAck;
        break;
    case 0x9A:
    case 0xC0:
    case 0xC5:
        st[0] = kAck;
        break;
    case 0x20:
        for (uint32_t a = 0; a <= romEnd; ++a)
            chip.program(a, 0xFF);
        st[0] = kAck;
        break;
    case 0x22:
    case 0x40: {
        if (len < 7) return;
        const uint32_t first = addr3(f + 3), last = addr3(f + 6);
        if (first > last || last > romEnd) return;
        if (cmd == 0x22) {
            for (uint32_t a = first; a <= last; ++a)
                chip.program(a, 0xFF);
        } else {
            at_ = first;
            end_ = last;
            pending_ = true;
        }
        *token += "@" + hex(first) + "-" + hex(last);
        st[0] = kAck;
        break;
    }
    case 0x14: {
        bool blank = true;
        for (uint32_t i = 0; i < 4; ++i)
            blank = blank && chip.read(i) == 0xFF;
        st[0] = blank ? kBlank : kAck;
        break;
    }
    default:
        break;
    }
}

void ProgR::handle(ChipR& chip, const uint8_t* r, size_t n, std::vector<uint8_t>& out,
                   std::string* token) {
    out.clear();
    if (n < 5) return;
    if (r[1] == 0x01) {
        // The adapter's own requests answer "done" in byte 4; 20 its
        // programming firmware's version in bytes 6 and 7.
        const uint8_t cmd = r[4];
        out = {0x00, 0x01, 0x00, cmd, 0x00};
        auto it = forced.find(uint16_t(0x100 | cmd));
        if (it != forced.end() && it->second.count > 0) {
            --it->second.count;
            out[4] = it->second.status;
        }
        if (cmd == 0x20)
            out.insert(out.end(), {0x00, uint8_t(fwVersion >> 8), uint8_t(fwVersion), 0, 0, 0, 0, 0});
        *token = "p" + hex(cmd);
        return;
    }
    size_t at = 4;
    const size_t k = r[at++];
    std::vector<size_t> lens;
    for (size_t i = 0; i < k && at + 1 < n; ++i, at += 2)
        lens.push_back(size_t(r[at]) << 8 | r[at + 1]);
    if (at >= n) return;
    at += 1 + 4 * size_t(r[at]);
    if (at >= n) return;
    uint8_t st[2];
    std::string what;
    command(chip, r + at, n - at, st, &what);
    *token = "f" + what;
    size_t total = 0;
    for (size_t len : lens)
        total += len;
    // The serial adapter's one prefix comes also when no frame is expected
    // (the speed frame's 7-byte reply).
    if (serial) prefix(out, total);
    for (size_t i = 0; i < lens.size(); ++i) {
        if (!serial) prefix(out, lens[i]);
        // A frame after the first carries the second status.
        const uint8_t second[2] = {st[1], st[1]};
        if (serial && i > 0)
            laterFrame(out, lens[i], st[1]);
        else
            statusFrame(out, lens[i], i == 0 ? st : second);
    }
    // device-side choice: the signature's name and the version's digits
    // stand where the driver takes them from the reply.
    if (st[0] == kAck && last_ == 0xC0 && lens.size() == 2) {
        const size_t off = (serial ? 17 : 22) + (lens[1] == 28 ? 1 : 0);
        uint8_t text[10];
        std::memset(text, ' ', sizeof text);
        std::memcpy(text, name.data(), std::min<size_t>(name.size(), 10));
        if (out.size() >= off + 10) std::memcpy(out.data() + off, text, 10);
    }
    if (st[0] == kAck && last_ == 0xC5 && lens.size() == 2) {
        const size_t off = serial ? 12 : 17;
        if (out.size() >= off + 3) std::memcpy(out.data() + off, digits, 3);
    }
}

} // namespace hwsim
