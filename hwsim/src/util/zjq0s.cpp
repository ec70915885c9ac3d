// The ZJQ0S personality. Script (device-side choice): the start sequence
// (line 02H set to 1) stops the chip at 0x0010; a write of the debug state
// (D7H) resumes it and it stops at 0x009F when block 2 starts with the byte
// of the chip's flavour (pif=3: 0x03, else 0x01), at 0x00A0 otherwise.
#include "zjq0s.h"

#include "../link/verbs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hwsim {

namespace {

constexpr uint8_t kAck = 0x06, kNak = 0x15;

// The programming parameters the chip's firmware takes (high byte first).
constexpr uint32_t kParams[8] = {250000, 16, 2, 10, 10, 2, 1250, 7};

// Wraps the plain TAPSTICK2 or LT/PX-1 board and answers only the requests that belong to the
// chip. Which ones those are depends on fw_, the firmware last selected: 01H and 02H under
// firmware 1, FFH and 00H under firmware 3. Everything else goes to own_, so the inner board stays
// in step.
class Zjq0sBoard : public Board {
  public:
    Zjq0sBoard(const BoardSpec& spec, bool serial, std::unique_ptr<Board> own)
        : serial_(serial), own_(std::move(own)) {
        std::memset(flash_, 0xFF, sizeof flash_);
        auto it = spec.keys.find("pif");
        if (it != spec.keys.end() && it->second == "3") pif_ = 3;
    }

    // A result of 0 means that too few bytes are in to tell the length. The ownership test here
    // must match the one in handle, or a request would be measured by one board and answered by
    // the other.
    size_t requestLength(const uint8_t* p, size_t n) override {
        if (n < 2) return 0;
        const bool ours = p[0] == 0 && ((fw_ == 1 && (p[1] == 0x01 || p[1] == 0x02)) ||
                                        (fw_ == 3 && (p[1] == 0xFF || p[1] == 0x00)));
        if (!ours) return own_->requestLength(p, n);
        if (n < 4) return 0;
        // The length is high byte first: 00 02 00 0A gives 10, so the request is 14 bytes on the
        // TAPSTICK2 and 16 on the LT/PX-1.
        const size_t len = size_t(p[2] << 8 | p[3]);
        // The 11 bytes are seven up to the command and the two 16-bit values that adapter reads
        // from r[7] to r[10]. Until the command byte is in, the length field alone gives 8.
        if (p[1] == 0xFF && n >= 7 && p[6] == 0x0C) return 11; // its length field stays 4
        // The LT/PX-1's channel counts the chip's bytes after its reply count.
        return (serial_ && p[1] == 0x02 ? 6 : 4) + len;
    }

    void handle(const uint8_t* r, size_t n, std::vector<uint8_t>& out) override {
        const bool ours = r[0] == 0 && ((fw_ == 1 && (r[1] == 0x01 || r[1] == 0x02)) ||
                                        (fw_ == 3 && (r[1] == 0xFF || r[1] == 0x00)));
        if (!ours) {
            // The firmware switch is noted here and still passed on, because the inner board has
            // to answer it.
            if (n == 5 && r[1] == 0xCC && r[3] == 0x01) fw_ = r[4];
            own_->handle(r, n, out);
            return;
        }
        if (r[1] == 0x01) return progMode(r, n, out);
        if (r[1] == 0x02) return channel(r, n, out);
        if (r[1] == 0xFF) return adapter(r, n, out);
        debugUnit(r, n, out);
    }
    void written(const uint8_t* p, size_t n) override { own_->written(p, n); }
    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                   std::vector<uint8_t>& out) override {
        return own_->ioctl(code, in, outSize, out);
    }

    // The board commands (kVerbs), then the TAPSTICK2's or the LT/PX-1's.
    std::string control(const std::vector<std::string>& a) override;

  private:
    using VerbFn = std::string (Zjq0sBoard::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];

    // 04H's count.
    std::string verbClockcount(const std::vector<std::string>& a) {
        // Kept to 24 bits because the 04H reply carries three bytes.
        count_ = uint32_t(std::strtoul(a[1].c_str(), nullptr, 10)) & 0xFFFFFF;
        return "ok";
    }
    // The block's bytes.
    std::string verbBlock(const std::vector<std::string>& a) {
        const unsigned k = unsigned(std::atoi(a[2].c_str()));
        if (k > 2) return "err block";
        return hexReply(flash_[k], sizeof flash_[k]);
    }
    std::string verbProgram(const std::vector<std::string>& a) {
        const unsigned k = unsigned(std::atoi(a[2].c_str()));
        if (k > 2) return "err block";
        // Two hex digits make a byte, so "0312" puts 03 at offset 0 and 12 at offset 1. An odd
        // last digit and digits past 256 bytes are ignored. Unlike a write through the chip, this
        // replaces the bytes and leaves the rest of the block as it was.
        for (size_t i = 0; i + 1 < a[3].size() && i / 2 < 256; i += 2)
            flash_[k][i / 2] = uint8_t(std::strtoul(a[3].substr(i, 2).c_str(), nullptr, 16));
        return "ok";
    }
    // The chip commands since the last look.
    std::string verbLog(const std::vector<std::string>&) {
        // Each log entry begins with its own space, so a blank check and an erase of block 0 read
        // "ok b0 e0".
        std::string s = "ok" + log_;
        log_.clear();
        return s;
    }
    // 0CH's two values.
    std::string verbTiming(const std::vector<std::string>&) {
        char b[32];
        std::snprintf(b, sizeof b, "ok %u %u", timing_[0], timing_[1]);
        return b;
    }
    // The chip stops after D7H.
    std::string verbStop(const std::vector<std::string>& a) {
        stops_ = a[2] == "on";
        return "ok";
    }

    // 10, 11, 12, 16 and 15 of the TAPSTICK2's programming mode.
    void progMode(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        uint8_t status = 0;
        // Only 15H is checked; the other commands get status 0. It must carry eight 4-byte values
        // after the five header bytes, and 250000 is expected as 00 03 D0 90. Starting from the
        // length test keeps the loop from reading past a short request.
        if (n >= 5 && r[4] == 0x15) {
            bool same = n == 5 + 32;
            for (int i = 0; same && i < 8; ++i)
                for (int k = 0; k < 4; ++k)
                    same = same && r[5 + 4 * i + k] == uint8_t(kParams[i] >> (24 - 8 * k));
            status = same ? 0 : 1;
        }
        out = {0x00, 0x01, 0x00, n >= 5 ? r[4] : uint8_t(0), status};
    }

    // One request of the programming channel: the chip's bytes, its replies
    // (TAPSTICK2: each in byte 7 of an 8-byte reply; LT/PX-1: 4 + NN bytes).
    void channel(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        size_t at = 4, want = 0;
        if (serial_) {
            if (n < 6) return;
            want = size_t(r[4] << 8 | r[5]);
            at = 6;
        } else {
            if (n < 5) return;
            want = r[4];
            // Two bytes per expected reply follow the count, then a second count with four bytes
            // for each of its entries, then the chip's bytes. With want 2 the second count is at
            // r[9]; if that is 1, the chip's bytes start at r[14].
            at = 5 + 2 * want;
            if (at >= n) return;
            at += 1 + 4 * size_t(r[at]);
        }
        std::vector<uint8_t> replies;
        // An offset past the end hands the chip no bytes, which it answers with a NAK unless a
        // block write is open.
        chip(at <= n ? r + at : r, at <= n ? n - at : 0, replies);
        // The host gets exactly the number of replies it asked for: surplus ones are cut and
        // lacking ones become NAKs.
        replies.resize(want, kNak);
        if (serial_) {
            out = {0x00, 0x02, uint8_t(want >> 8), uint8_t(want)};
            out.insert(out.end(), replies.begin(), replies.end());
            return;
        }
        for (uint8_t v : replies)
            out.insert(out.end(), {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, v});
    }

    // The chip is in one of two states: taking data for an open block write, or expecting a
    // four-byte command. The state outlives the request, so the 256 data bytes may come in several
    // pieces.
    void chip(const uint8_t* c, size_t n, std::vector<uint8_t>& rep) {
        if (writing_ >= 0) {
            for (size_t i = 0; i < n && writing_ >= 0; ++i) {
                // F0 written over 3C leaves 30, so a block needs its erase (22H) before new data
                // reads back as sent.
                flash_[writing_][index_] &= c[i]; // programming only clears bits
                rep.push_back(kAck);
                // The last byte earns a second ACK for the whole block, 257 in all. The write is
                // logged only now, and bytes after it in the same request are dropped.
                if (++index_ == 256) {
                    rep.push_back(kAck);
                    log_ += " w" + std::to_string(writing_);
                    writing_ = -1;
                }
            }
            return;
        }
        if (n != 4 || c[1] > 2 || c[2] != 0x00 || c[3] != 0xFF) {
            rep.push_back(kNak);
            return;
        }
        const int b = c[1];
        switch (c[0]) {
        case 0x32: {
            bool blank = true;
            for (uint8_t v : flash_[b])
                blank = blank && v == 0xFF;
            // The first ACK accepts the command; the second byte is the result, NAK when a byte is
            // not FF.
            rep = {kAck, blank ? kAck : kNak};
            log_ += " b" + std::to_string(b);
            break;
        }
        case 0x22:
            std::memset(flash_[b], 0xFF, 256);
            rep = {kAck, kAck};
            log_ += " e" + std::to_string(b);
            break;
        // 19H neither reads nor changes the flash; it is acknowledged and logged.
        case 0x19:
            rep = {kAck, kAck};
            log_ += " c" + std::to_string(b);
            break;
        case 0x40:
            writing_ = b;
            index_ = 0;
            rep = {kAck};
            break;
        default:
            rep = {kNak};
            break;
        }
    }

    void adapter(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        if (n < 7) return;
        const uint8_t cmd = r[6];
        const uint8_t a = n >= 8 ? r[7] : 0;
        auto reply = [&](std::initializer_list<uint8_t> data) {
            out = {0x00, 0xFF, r[4], r[5]};
            out.insert(out.end(), data);
        };
        switch (cmd) {
        case 0x00: {
            reply({});
            // The array's unset bytes are zero, so the reply has 48 text bytes whatever the length
            // of the version.
            char text[48] = "V1.10 ZJQ0S";
            out.insert(out.end(), text, text + 48);
            break;
        }
        case 0x01:
        case 0x02:
        case 0x0D:
            reply({});
            // 0DH with a nonzero argument leaves the stop state alone; 01H, 0DH with 0 and 02H
            // with another argument than 1 clear it.
            if (cmd == 0x02 && a == 1) { // the start: the chip stops at its first break
                stopped_ = true;
                stopAt_ = 0x0010;
            } else if (cmd != 0x0D || a == 0) {
                stopped_ = false;
            }
            resetHigh_ = cmd == 0x01 ? a == 1 : resetHigh_;
            break;
        case 0x04:
            reply({uint8_t(count_), uint8_t(count_ >> 8), uint8_t(count_ >> 16)});
            break;
        case 0x06:
            reply({uint8_t(stopped_ ? 2 : 0), uint8_t(resetHigh_ ? 2 : 1), 0, 0, 0, 0});
            break;
        case 0x08:
            reply({0x00, 0x01, 0x41, 0x00});
            break;
        case 0x0C:
            // These values are low byte first, unlike the programming parameters: E8 03 is 1000.
            if (n >= 11) {
                timing_[0] = unsigned(r[7] | r[8] << 8);
                timing_[1] = unsigned(r[9] | r[10] << 8);
            }
            reply({});
            break;
        default:
            out.clear(); // device-side choice: unknown commands answer nothing
            break;
        }
    }

    // 03H: the state with the stop position in D2:D3; D7H: the run resumed.
    void debugUnit(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        if (n < 7) return;
        out = {0x00, 0x00, r[4], r[5]};
        if (r[6] == 0x03) {
            const uint8_t d[13] = {0x11, 0x22, uint8_t(stopAt_ >> 8), uint8_t(stopAt_), 0x00, 0x00,
                                   0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
            out.insert(out.end(), d, d + 13);
        } else if (r[6] == 0xD7) {
            // The run takes no time: the next 06H already reports the stop, or a running chip
            // after "zjq0s stop off". An erased block 2 starts with FF, which matches neither
            // flavour, so the position becomes 0x00A0.
            stopped_ = stops_;
            stopAt_ = flash_[2][0] == pif_ ? 0x009F : 0x00A0;
        } else {
            out.clear();
        }
    }

    bool serial_;
    std::unique_ptr<Board> own_;
    uint8_t fw_ = 0;
    uint8_t flash_[3][256];
    // writing_ is the block being written, or -1 when none is; index_ counts only while a write is
    // open.
    int writing_ = -1, index_ = 0;
    uint8_t pif_ = 1;
    uint32_t count_ = 600000;
    unsigned timing_[2] = {0, 0};
    bool stopped_ = false, resetHigh_ = true, stops_ = true;
    uint16_t stopAt_ = 0;
    std::string log_;
};

// The handlers get the whole command, so the argument of a one-word verb is a[1] and that of a
// two-word verb is a[2].
const Verb<Zjq0sBoard::VerbFn> Zjq0sBoard::kVerbs[] = {
    {"clockcount", "N", 1, 1, &Zjq0sBoard::verbClockcount},
    {"zjq0s block", "B", 1, 1, &Zjq0sBoard::verbBlock},
    {"zjq0s program", "B HEX", 2, 2, &Zjq0sBoard::verbProgram},
    {"zjq0s log", "", 0, 0, &Zjq0sBoard::verbLog},
    {"zjq0s timing", "", 0, 0, &Zjq0sBoard::verbTiming},
    {"zjq0s stop", "on|off", 1, 1, &Zjq0sBoard::verbStop},
};

std::string Zjq0sBoard::control(const std::vector<std::string>& a) {
    // An empty result means that no verb here took the command, so each handler must return some
    // text. An unknown zjq0s command ends in an error rather than reaching the inner board.
    const std::string own = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    if (!own.empty()) return own;
    return a[0] == "zjq0s" && a.size() >= 2 ? "err zjq0s" : own_->control(a);
}

} // namespace

std::unique_ptr<Board> makeZjq0sTaps(const BoardSpec& spec) {
    return std::make_unique<Zjq0sBoard>(spec, false, makeTapsBoard(spec));
}
std::unique_ptr<Board> makeZjq0sLtpx(const BoardSpec& spec) {
    return std::make_unique<Zjq0sBoard>(spec, true, makeLtpxBoard(spec));
}

} // namespace hwsim
