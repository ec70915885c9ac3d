// The WYQ0 personality. Script (device-side choice): the monitor answers
// once the flash holds a patched image (bytes 4-7 80 07 FC 0F) and the
// line runs at speed 41 (any speed on a clocked-serial port); a go (4E)
// walks the RAM block's accesses below from register 40 and stops at the
// first one that the break registers 44 and 46-49, or the debug unit's
// break at 0xFFFFF840/0xFFFFF880, match.
#include "wyq0.h"

#include "../link/verbs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace hwsim {

namespace {

constexpr uint8_t kAck = 0x06, kNak = 0x15;
// Addresses below this are the chip's flash; read8() and the monitor take everything above from
// the sparse ram_ map.
constexpr uint32_t kFlash = 0x2000;
// The register indices the script reads.
enum { R_PC = 40, R_BRKFN = 43, R_KIND = 44, R_ADDR = 46, R_AMASK = 47, R_DATA = 48, R_DMASK = 49 };

// One instruction of the RAM block at 0x1000: its address and length, and
// the access it makes (kind 0 none, 1 read, 2 write; SIZE bytes at OPND).
struct Access {
    uint32_t at, len;
    int kind, size;
    uint32_t opnd;
};
// Must stay in ascending address order: run() skips the entries below register 40 and, when no
// break matches, stops at the last one, 0x1026.
constexpr Access kScript[] = {
    {0x1000, 4, 0, 0, 0},      {0x1004, 4, 0, 0, 0},      {0x1008, 4, 0, 0, 0},
    {0x100C, 4, 0, 0, 0},      {0x1010, 2, 1, 1, 0x1050}, {0x1012, 2, 1, 2, 0x1050},
    {0x1014, 2, 1, 4, 0x1050}, {0x1016, 2, 0, 0, 0},      {0x1018, 4, 0, 0, 0},
    {0x101C, 2, 2, 1, 0x1050}, {0x101E, 4, 2, 2, 0x1050}, {0x1022, 2, 2, 4, 0x1050},
    {0x1024, 2, 0, 0, 0},      {0x1026, 2, 0, 0, 0}, // a branch to itself
};

uint32_t num(const std::string& s, int base = 16) {
    return uint32_t(std::strtoul(s.c_str(), nullptr, base));
}

class Wyq0Board : public Board {
  public:
    // The wrapped board handles what ours() does not claim. Flash starts erased, so patched() is
    // false and the monitor stays down until an image is programmed.
    Wyq0Board(bool serial, std::unique_ptr<Board> own) : serial_(serial), own_(std::move(own)) {
        std::memset(flash_, 0xFF, sizeof flash_);
    }

    size_t requestLength(const uint8_t* p, size_t n) override {
        if (n < 2) return 0;
        if (!ours(p)) return own_->requestLength(p, n);
        if (n < 4) return 0;
        if (p[1] == 0xFE) {
            switch (p[3]) {
            case 0x01:
            case 0x02:
                return 6;
            case 0x05:
            case 0x21:
                return 5;
            default:
                return 4;
            }
        }
        // The length counts what follows the first four bytes, high byte first. With function 5
        // two more header bytes hold the reply length, so 00 02 00 0B takes 17 bytes there and 15
        // under function 1.
        const size_t len = size_t(p[2] << 8 | p[3]);
        if (fw_ == 5) return 6 + len; // the 32-bit monitor form counts its payload
        return 4 + len;
    }

    void handle(const uint8_t* r, size_t n, std::vector<uint8_t>& out) override {
        if (!ours(r)) {
            // The select is noted on its way to the wrapped board, because fw_ decides which later
            // requests ours() claims.
            if (n == 5 && r[0] == 0 && r[1] == 0xCC && r[3] == 0x01) fw_ = r[4];
            own_->handle(r, n, out);
            return;
        }
        if (r[1] == 0xFE) return adapter(r, n, out);
        if (fw_ == 5) return monitor(r, n, out);
        if (r[1] == 0x01) return progMode(r, n, out);
        channel(r, n, out);
    }
    void written(const uint8_t* p, size_t n) override { own_->written(p, n); }
    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                   std::vector<uint8_t>& out) override {
        return own_->ioctl(code, in, outSize, out);
    }

    // The board commands (kVerbs), then the TAPSTICK2's or the LT/PX-1's.
    std::string control(const std::vector<std::string>& a) override;

  private:
    using VerbFn = std::string (Wyq0Board::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];

    std::string verbVolt(const std::vector<std::string>& a) {
        mv_ = num(a[1], 10);
        return "ok";
    }
    // 04's measurement.
    std::string verbTrial(const std::vector<std::string>& a) {
        trialA_ = num(a[1], 10) & 0xFFF;
        trialB_ = num(a[2], 10) & 0x0F;
        return "ok";
    }
    // nobreakfn (register 43 drops bit 12) and nostop (a go never ends).
    std::string verbSwitch(const std::vector<std::string>& a) {
        const bool on = a.size() == 1 || a[1] != "off";
        (a[0] == "nostop" ? noStop_ : noBreakFn_) = on;
        return "ok";
    }
    std::string verbFlash(const std::vector<std::string>& a) {
        const uint32_t at = num(a[2]), len = num(a[3]);
        if (at > kFlash || len > kFlash - at) return "err range";
        return hexReply(flash_ + at, len);
    }
    std::string verbProgram(const std::vector<std::string>& a) {
        const uint32_t at = num(a[2]);
        // A direct overwrite that can also set bits, unlike the AND in dataFrame().
        for (size_t i = 0; i + 1 < a[3].size() && at + i / 2 < kFlash; i += 2)
            flash_[at + i / 2] = uint8_t(num(a[3].substr(i, 2)));
        return "ok";
    }
    std::string verbLog(const std::vector<std::string>&) {
        // Reading the log empties it. Each token starts with its own blank: s speed, a21, m
        // programming mode, c chip command, d data block, go@ stop address; a trailing ! marks a
        // refusal and - a frame left unanswered.
        std::string s = "ok" + log_;
        log_.clear();
        return s;
    }
    std::string verbNodetect(const std::vector<std::string>& a) {
        // The values equal Access::kind, so run() can compare them directly; any other word means
        // off.
        noDetect_ = a[2] == "read" ? 1 : a[2] == "write" ? 2 : 0;
        return "ok";
    }
    std::string verbNak(const std::vector<std::string>& a) {
        // Blocks are 256-byte units of the flash address, and the count is how many frames get
        // refused before one passes.
        nakBlock_ = int(num(a[2], 10));
        nakCount_ = int(num(a[3], 10));
        return "ok";
    }
    std::string verbMute(const std::vector<std::string>& a) {
        muteBlock_ = int(num(a[2], 10));
        muteCount_ = int(num(a[3], 10));
        return "ok";
    }
    std::string verbFail(const std::vector<std::string>& a) {
        // The word is an a plus two hex digits, as in a04; the empty result is what control()
        // turns into err wyq0.
        if (a[2].size() != 3 || a[2][0] != 'a') return "";
        failCmd_ = int(num(a[2].substr(1)));
        failCount_ = int(num(a[3], 10));
        return "ok";
    }
    std::string verbReg(const std::vector<std::string>& a) {
        char b[40];
        std::snprintf(b, sizeof b, "ok %x", reg_[num(a[2], 10) % 50]);
        return b;
    }

    // With no function selected nothing is claimed. Function 1 speaks on channel FC when serial_
    // is set and otherwise on 01 and 02; function 5 uses 01 and 02 on both.
    bool ours(const uint8_t* p) const {
        if (p[0] != 0) return false;
        if (p[1] == 0xFE) return fw_ == 1 || fw_ == 5;
        if (fw_ == 5) return p[1] == 0x01 || p[1] == 0x02;
        if (fw_ == 1) return serial_ ? p[1] == 0xFC : p[1] == 0x01 || p[1] == 0x02;
        return false;
    }
    // Looked up afresh each time, so a chip erase (20) takes the monitor down until the image is
    // written again.
    bool patched() const {
        return flash_[4] == 0x80 && flash_[5] == 0x07 && flash_[6] == 0xFC && flash_[7] == 0x0F;
    }
    // 41 is odd, so command 02 reaches it only with a shift of 0 and a base byte of 0x29.
    bool monitorUp() const { return patched() && (clocked_ || speed_ == 41); }

    // 00 FE 00 cmd.
    void adapter(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        out.assign(r, r + 4);
        const uint8_t cmd = r[3];
        switch (cmd) {
        case 0x01:
            break;
        case 0x02:
            if (n >= 6) {
                speed_ = r[5] << r[4];
                log_ += " s" + std::to_string(speed_);
            }
            break;
        case 0x04: {
            // run() sets runPolls_ to 1: the first reading takes it to 0 and still says running,
            // the second ends the go. With nostop the counter is not touched.
            const bool up = monitorUp();
            // A go runs for one state reading, for ever with nostop.
            if (running_ && !noStop_ && runPolls_-- <= 0) running_ = false;
            const bool running = up && running_;
            // The trial values are packed into the last two bytes: A = 40 (0x028) and B = 9 give
            // 0x89 and 0x02.
            out.insert(out.end(),
                       {0x01, uint8_t(up ? (serial_ ? 0x40 : 0x60) : 0x00),
                        uint8_t(running ? 1 : 0), 0x00, uint8_t((trialA_ & 0x0F) << 4 | trialB_),
                        uint8_t(trialA_ >> 4)});
            break;
        }
        case 0x05:
            if (n >= 5) clocked_ = r[4] == 1;
            break;
        case 0x07:
            out.insert(out.end(), {0x00, 0x01, 0x41, 0x00});
            break;
        case 0x08: {
            char text[48] = "V1.00w WYQ0";
            out.insert(out.end(), text, text + 48);
            break;
        }
        case 0x09: {
            // One count is about 6.983 mV, so the default 5000 mV gives 716 (0x2CC), sent low byte
            // first as CC 02.
            const long v = std::lround(mv_ / (1000 * 650.0999999999999 * 1.0741946225817194e-05));
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), 0x01});
            break;
        }
        case 0x21:
            log_ += " a21";
            break;
        default:
            out.clear(); // device-side choice: unknown commands answer nothing
            break;
        }
        // Applied after the command has taken effect: the speed, for instance, is already changed
        // when the host sees the bad header. 04 comes back as FB. Commands without an answer do
        // not use up the count.
        if (cmd == failCmd_ && failCount_ > 0 && !out.empty()) {
            --failCount_;
            out[3] ^= 0xFF; // a broken header
        }
    }

    // 00 01 LL LL cmd ...: the TAPSTICK2's programming mode (10, 11, 12, 16,
    // and the parameters 15).
    void progMode(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        // Only the log changes here. The last reply byte is 0 unless a 15 request is not 49 bytes
        // long in all.
        const uint8_t cmd = n >= 5 ? r[4] : 0;
        char t[8];
        std::snprintf(t, sizeof t, " m%02X", cmd);
        log_ += t;
        out = {0x00, 0x01, 0x00, cmd, uint8_t(cmd == 0x15 && n != 49 ? 1 : 0)};
    }

    // A status frame with the status bytes ST.
    static std::vector<uint8_t> status(std::initializer_list<uint8_t> st) {
        // The check byte makes the length, the status bytes and itself total 0 modulo 256; a
        // single ACK becomes 02 01 06 F9 03.
        std::vector<uint8_t> f = {0x02, uint8_t(st.size())};
        uint8_t sum = uint8_t(st.size());
        for (uint8_t v : st) {
            f.push_back(v);
            sum = uint8_t(sum + v);
        }
        f.push_back(uint8_t(-sum));
        f.push_back(0x03);
        return f;
    }
    // Each answer behind the adapter's 7-byte prefix (device-side choice:
    // 00 02 00, the answer's length, three zero bytes), cut or padded to LEN.
    static void answer(std::vector<uint8_t>& out, std::vector<uint8_t> a, size_t len) {
        a.resize(len, 0);
        out.insert(out.end(), {0x00, 0x02, 0x00, uint8_t(len), 0x00, 0x00, 0x00});
        out.insert(out.end(), a.begin(), a.end());
    }

    // 00 02 (00 FC on the LT/PX-1) LL LL N lengths M time-outs frame.
    void channel(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        if (n < 5) return;
        const size_t want = r[4];
        // Index of the time-out count M. With one length and one time-out it is 7, and the chip
        // frame starts at 7 + 1 + 4 = 12.
        size_t at = 5 + 2 * want;
        if (at >= n) return;
        std::vector<size_t> lens;
        for (size_t i = 0; i < want; ++i)
            lens.push_back(size_t(r[5 + 2 * i] << 8 | r[6 + 2 * i]));
        const size_t waits = r[at];
        at += 1 + 4 * waits;
        if (at > n) return;
        std::vector<std::vector<uint8_t>> answers;
        // Command 70 does not reach chip(): it hands out one queued answer per request, oldest
        // first, and an ACK when the queue is empty.
        const bool poll = at + 3 <= n && r[at] == 0x01 && r[at + 2] == 0x70;
        if (poll) {
            log_ += " c70";
            if (!pending_.empty()) {
                answers.push_back(pending_.front());
                pending_.pop_front();
            } else {
                answers.push_back(status({kAck}));
            }
        } else {
            pending_.clear();
            if (r[at] == 0x02 && writing_ && int(cursor_ / 256) == muteBlock_ && muteCount_ > 0) {
                // Flash and cursor_ are left as they are, so a resend addresses the same block
                // until the count runs out.
                --muteCount_;
                log_ += " d" + std::to_string(muteBlock_) + "-";
                return; // the adapter never answers
            }
            chip(r + at, n - at, answers);
        }
        // With time-outs but no lengths, the chip's answers wait in pending_ for later 70 polls,
        // and the host gets just five zero bytes.
        if (want == 0) {
            if (waits == 0) return; // nothing asked for (the speed frame)
            for (auto& a : answers)
                pending_.push_back(a);
            answer(out, {}, 5); // the adapter took the frame
            return;
        }
        // One answer per length: a missing one becomes a NAK frame, a surplus one is dropped.
        for (size_t i = 0; i < want; ++i)
            answer(out, i < answers.size() ? answers[i] : status({kNak}), lens[i]);
    }

    // One chip frame: its answers.
    void chip(const uint8_t* c, size_t n, std::vector<std::vector<uint8_t>>& ans) {
        if (n >= 4 && c[0] == 0x02) return dataFrame(c, n, ans);
        // A frame is 01, length, command, data, check byte, 03; the length counts command and
        // data. Needing n of 5 or more keeps it at least 1, so the data length taken from it below
        // cannot go under zero.
        if (n < 5 || c[0] != 0x01 || size_t(c[1]) + 4 != n || c[n - 1] != 0x03) {
            ans.push_back(status({kNak}));
            return;
        }
        uint8_t sum = 0;
        for (size_t i = 1; i + 1 < n; ++i)
            sum = uint8_t(sum + c[i]);
        const uint8_t cmd = c[2];
        const uint8_t* d = c + 3;
        const size_t len = size_t(c[1]) - 1;
        char t[40];
        std::snprintf(t, sizeof t, " c%02X", cmd);
        std::string token = t;
        bool ok = sum == 0;
        // Commands other than 00 fail until a 00 has been accepted; synced_ then stays set.
        if (ok) switch (cmd) {
            case 0x00:
                synced_ = true;
                break;
            case 0x90:
                ok = synced_ && len == 4;
                if (ok) {
                    std::snprintf(t, sizeof t, ":%02x%02x%02x%02x", d[0], d[1], d[2], d[3]);
                    token += t;
                }
                break;
            case 0x9A:
                ok = synced_ && len == 1;
                break;
            case 0x20:
                ok = synced_ && len == 0;
                if (ok) std::memset(flash_, 0xFF, sizeof flash_);
                break;
            case 0x40: {
                ok = synced_ && len == 6;
                if (!ok) break;
                // Two 24-bit addresses, high byte first, both inclusive. The range must lie inside
                // the flash, as dataFrame() bounds its writes by end_ alone.
                cursor_ = uint32_t(d[0] << 16 | d[1] << 8 | d[2]);
                end_ = uint32_t(d[3] << 16 | d[4] << 8 | d[5]);
                ok = cursor_ <= end_ && end_ < kFlash;
                writing_ = ok;
                std::snprintf(t, sizeof t, ":%x-%x", cursor_, end_);
                token += t;
                break;
            }
            default:
                ok = false;
                break;
            }
        log_ += ok ? token : token + "!";
        // 9A queues no answer, so a host that asked for one gets the NAK filler from channel().
        if (cmd != 0x9A) ans.push_back(status({uint8_t(ok ? kAck : kNak)}));
    }

    // 02 n data S E: the next bytes of a program command.
    void dataFrame(const uint8_t* c, size_t n, std::vector<std::vector<uint8_t>>& ans) {
        // A count byte of 0 stands for 256, since a full block's size does not fit in one byte.
        const size_t count = c[1] ? c[1] : 256;
        bool ok = writing_ && n == count + 4;
        const int block = int(cursor_ / 256);
        if (ok) {
            uint8_t sum = 0;
            for (size_t i = 1; i < count + 3; ++i)
                sum = uint8_t(sum + c[i]);
            // 03 closes the last frame and 17 promises more. end_ is inclusive, hence the + 1: for
            // 0-1FF a second full frame ends at 0x200 and is accepted.
            ok = sum == 0 && (c[n - 1] == 0x03 || c[n - 1] == 0x17) && cursor_ + count <= end_ + 1;
        }
        // Turned down before anything is stored, and cursor_ stays, so the same frame can be sent
        // again.
        if (ok && block == nakBlock_ && nakCount_ > 0) {
            --nakCount_;
            ok = false;
        }
        log_ += " d" + std::to_string(block) + (ok ? "" : "!");
        if (!ok) {
            ans.push_back(status({kNak, kNak}));
            return;
        }
        for (size_t i = 0; i < count; ++i)
            flash_[cursor_ + i] &= c[2 + i]; // programming only clears bits
        cursor_ += uint32_t(count);
        ans.push_back(status({kAck, kAck}));
        // The closing frame earns a second answer, an ACK only when the data filled the range
        // exactly.
        if (c[n - 1] == 0x03) {
            writing_ = false;
            ans.push_back(status({uint8_t(cursor_ == end_ + 1 ? kAck : kNak)}));
        }
    }

    // 00 CH PL PL RL RL payload: the debug monitor; nothing while it is not up.
    void monitor(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        if (!monitorUp() || n < 7) return;
        const size_t rl = size_t(r[4] << 8 | r[5]);
        const uint8_t* p = r + 6;
        const size_t pl = n - 6;
        std::vector<uint8_t> data;
        auto u32 = [](const uint8_t* b) {
            return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        };
        switch (p[0]) {
        case 0x4F:
            // 0 when the ten bytes equal flash 0x70-0x79, 1 otherwise, a wrong length included.
            data.push_back(pl == 11 && std::memcmp(p + 1, flash_ + 0x70, 10) == 0 ? 0 : 1);
            break;
        case 0x48:
            data.assign(24, 0);
            data[0] = 0x60;
            break;
        case 0x49:
            if (pl < 7) return;
            // Unit size times count, where a count of 0 means 256: size 4 with count 0 reads 1024
            // bytes.
            for (uint32_t i = 0, len = p[1] * (p[6] ? p[6] : 256u); i < len; ++i)
                data.push_back(read8(u32(p + 2) + i));
            break;
        case 0x4A:
            if (pl < 7) return;
            // Bytes aimed at the flash are ignored, yet the command still answers 4A. The debug
            // unit's registers are plain ram_ entries.
            for (uint32_t i = 0, len = p[1] * (p[6] ? p[6] : 256u); i < len && 7 + i < pl; ++i)
                if (u32(p + 2) + i >= kFlash) ram_[u32(p + 2) + i] = p[7 + i];
            data.push_back(0x4A);
            break;
        case 0x4B: {
            if (pl < 2) return;
            const uint32_t v = reg_[index(p[1])];
            data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            break;
        }
        case 0x4C: {
            if (pl < 6) return;
            uint32_t v = u32(p + 2);
            const int i = index(p[1]);
            if (i == R_BRKFN && noBreakFn_) v &= ~0x1000u;
            reg_[i] = v;
            data.push_back(0x4C);
            break;
        }
        case 0x4E:
            // The stop address is worked out at once; the running state seen through 04 is played
            // out afterwards.
            run();
            data.push_back(0x4E);
            break;
        default:
            return;
        }
        data.resize(rl, 0);
        out = {0x00, r[1]};
        out.insert(out.end(), data.begin(), data.end());
    }

    static int index(uint8_t code) {
        // Codes step by 4 up to 0x7C (31) and by 6 from 0x80 (32): 0xB0 is 40, 0xC8 is 44. The
        // clamp keeps reg_ in bounds: 0xFF works out as 53 and becomes 49.
        const int i = code < 0x80 ? code / 4 : 32 + (code - 0x80) / 6;
        return i < 50 ? i : 49;
    }
    uint8_t read8(uint32_t a) const {
        if (a < kFlash) return flash_[a];
        auto it = ram_.find(a);
        return it == ram_.end() ? 0 : it->second;
    }
    uint32_t readN(uint32_t a, int size) const {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | read8(a + uint32_t(i));
        return v;
    }

    // 4E: from register 40 to the first access that a break matches; the
    // branch that ends the block holds the chip when none does.
    void run() {
        const uint32_t kind = reg_[R_KIND] & 0xFF;
        // Bits 10-11 give the access size: 1, 2, or 3 for four bytes; 0 matches no entry. A value
        // of 0x0C0A means a four-byte write.
        const int size = (reg_[R_KIND] >> 10 & 3) == 3 ? 4 : int(reg_[R_KIND] >> 10 & 3);
        const uint32_t amask = reg_[R_AMASK], dmask = reg_[R_DMASK];
        uint32_t pc = kScript[std::size(kScript) - 1].at;
        for (const Access& e : kScript) {
            if (e.at < reg_[R_PC]) continue;
            // This kind stops ahead of the instruction, so a go from that very address ends where
            // it began.
            if (kind == 0x8C && reg_[R_ADDR] == e.at) {
                pc = e.at; // before the instruction
                break;
            }
            const bool access = e.kind != 0 && e.kind != noDetect_ &&
                                kind == (e.kind == 1 ? 0x09u : 0x0Au) && size == e.size &&
                                (e.opnd & ~amask) == (reg_[R_ADDR] & ~amask) &&
                                (readN(e.opnd, e.size) & ~dmask) == (reg_[R_DATA] & ~dmask);
            // The debug unit's break looks at the instruction address alone and stops after it:
            // 0x1008 leaves register 40 at 0x100C.
            const bool unit = read8(0xFFFFF880) == 1 && readN(0xFFFFF840, 4) == e.at;
            if (access || unit) {
                pc = e.at + e.len; // after it
                break;
            }
        }
        reg_[R_PC] = pc;
        running_ = true;
        runPolls_ = 1;
        char t[24];
        std::snprintf(t, sizeof t, " go@%x", pc);
        log_ += t;
    }

    bool serial_;
    std::unique_ptr<Board> own_;
    uint8_t fw_ = 0;
    uint8_t flash_[kFlash];
    std::map<uint32_t, uint8_t> ram_;
    uint32_t reg_[50] = {};
    uint32_t mv_ = 5000, trialA_ = 40, trialB_ = 9;
    int speed_ = 0;
    bool clocked_ = false, noBreakFn_ = false, noStop_ = false, synced_ = false, running_ = false;
    int noDetect_ = 0, runPolls_ = 0;
    bool writing_ = false;
    uint32_t cursor_ = 0, end_ = 0;
    int nakBlock_ = -1, nakCount_ = 0, muteBlock_ = -1, muteCount_ = 0;
    int failCmd_ = -1, failCount_ = 0;
    std::deque<std::vector<uint8_t>> pending_;
    std::string log_;
};

const Verb<Wyq0Board::VerbFn> Wyq0Board::kVerbs[] = {
    {"volt", "MV", 1, 1, &Wyq0Board::verbVolt},
    {"trial", "A B", 2, 2, &Wyq0Board::verbTrial},
    {"nobreakfn", "[off]", 0, 1, &Wyq0Board::verbSwitch},
    {"nostop", "[off]", 0, 1, &Wyq0Board::verbSwitch},
    {"wyq0 flash", "ADDR N", 2, 2, &Wyq0Board::verbFlash},
    {"wyq0 program", "ADDR HEX", 2, 2, &Wyq0Board::verbProgram},
    {"wyq0 log", "", 0, 0, &Wyq0Board::verbLog},
    {"wyq0 nodetect", "read|write|off", 1, 1, &Wyq0Board::verbNodetect},
    {"wyq0 nak", "BLOCK N", 2, 2, &Wyq0Board::verbNak},
    {"wyq0 mute", "BLOCK N", 2, 2, &Wyq0Board::verbMute},
    {"wyq0 fail", "aCMD N", 2, 2, &Wyq0Board::verbFail},
    {"wyq0 reg", "I", 1, 1, &Wyq0Board::verbReg},
};

std::string Wyq0Board::control(const std::vector<std::string>& a) {
    const std::string own = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    if (!own.empty()) return own;
    // A bad wyq0 command is stopped here; other words go to the wrapped board.
    return a[0] == "wyq0" && a.size() >= 2 ? "err wyq0" : own_->control(a);
}

} // namespace

std::unique_ptr<Board> makeWyq0Taps(const BoardSpec& spec) {
    return std::make_unique<Wyq0Board>(false, makeTapsBoard(spec));
}
std::unique_ptr<Board> makeWyq0Ltpx(const BoardSpec& spec) {
    // Copied because the caller's spec is const; the key has to be in place before the wrapped
    // board is built.
    BoardSpec own = spec;
    own.keys.emplace("fwkind", "5"); // the checker's query before any select
    return std::make_unique<Wyq0Board>(true, makeLtpxBoard(own));
}

} // namespace hwsim
