// The second core's on-chip-debug adapters (TAPSTICK2, XWA/XWD in TAPSTICK2
// emulation, LT/PX-1): requests framed by their form, the adapters' device
// I/O control, the monitor's commands emulated natively over a plain 1 MB
// chip, and the choice between the cores by the board's chip.
#include "../chipr/chipr.h"
#include "../chipr/execr.h"
#include "../chipr/flashr.h"
#include "../link/board.h"
#include "../link/forms.h"
#include "../link/replyfail.h"
#include "../link/verbs.h"
#include "../ocd/ltquery.h"
#include "progr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hwsim {

namespace {

size_t countOf(uint8_t n) {
    return n ? n : 256;
}

// 00 01 RL RL cmd ...: monitor commands by their command byte, with the
// count byte of 02, 04 and 93; device-side choice: an unknown byte is 5
// bytes, as 90, 94 and 95 are.
constexpr RequestForm kMonitorForms[] = {
    {0x00, -1, 9, 0}, {0x01, -1, 9, 0}, {0x03, -1, 9, 0}, {0x05, -1, 9, 0}, {0x06, -1, 9, 0},
    {0x02, -1, 9, 8}, {0x04, -1, 9, 8}, {0x92, -1, 8, 0}, {0x93, -1, 8, 7},
};
// Adapter commands (00 FF) by their sub-command, and byte 4 of 1B.
constexpr RequestForm kAdapterForms[] = {
    {0x02, -1, 14, 0}, {0x04, -1, 5, 0}, {0x06, -1, 5, 0}, {0x0B, -1, 5, 0}, {0x0C, -1, 5, 0},
    {0x1A, -1, 5, 0},  {0x1C, -1, 5, 0}, {0x1F, -1, 5, 0}, {0x21, -1, 5, 0}, {0x0A, -1, 6, 0},
    {0x12, -1, 7, 0},  {0x17, -1, 9, 0}, {0x1B, 4, 8, 0},  {0x1B, -1, 7, 0},
};

size_t monitorLength(const uint8_t* p, size_t n) {
    return formLength(kMonitorForms, 4, 5, p, n);
}
size_t adapterLength(const uint8_t* p, size_t n) {
    return formLength(kAdapterForms, 3, 4, p, n);
}

std::string hex(uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*x", digits, v);
    return b;
}

class OcdrAdapter : public Board {
  public:
    // The adapter's own side (its local services with the nickname, the
    // TAPSTICK2's device I/O control) is the first core's board.
    OcdrAdapter(AdapterKind kind, const BoardSpec& spec, std::unique_ptr<Board> own)
        : kind_(kind), own_(std::move(own)), ltQuery_(spec, kind == AdapterKind::Serial) {
        auto it = spec.keys.find("fwkind");
        if (it != spec.keys.end()) fwkind_ = uint8_t(std::strtoul(it->second.c_str(), nullptr, 0));
        it = spec.keys.find("chip");
        std::string why;
        if (it != spec.keys.end() && !chip_.layout(it->second, why))
            std::fprintf(stderr, "hwsim: %s\n", why.c_str());
        // device-side choice: plugged in, the chip waits in its monitor,
        // stopped at 0 with PSW 06 and the user's stack at FFE20.
        chip_.stopContext(0, 0x06, 0xFE20);
        prog_.serial = kind == AdapterKind::Serial;
    }

    size_t requestLength(const uint8_t* p, size_t n) override {
        if (n < 1) return 0;
        if (p[0] == 0x28) return n < 3 ? 0 : 3;
        if (n < 2) return 0;
        if (p[0] != 0) return 1; // device-side choice: a stray byte is dropped alone
        if (prog_.owns(p, n)) return n < 4 ? 0 : 4 + size_t(p[2] << 8 | p[3]);
        switch (p[1]) {
        case 0x00:
            return n < 4 ? 0 : 4 + size_t(p[2] << 8 | p[3]);
        case 0x01:
            return monitorLength(p, n);
        case 0xFF:
            return adapterLength(p, n);
        case 0xCC:
            return own_->requestLength(p, n);
        case 0xCE:
            return ltQuery_.length(p, n);
        default:
            return 2; // device-side choice: an unknown destination answers nothing
        }
    }

    void written(const uint8_t* p, size_t n) override { ltQuery_.written(p, n); }

    void handle(const uint8_t* r, size_t n, std::vector<uint8_t>& out) override {
        if (ltQuery_.take(r, n, out)) return;
        if (r[0] == 0x28) {
            out = {0x28, 0x1D, 0x01, 0x00, 0x00, 0x00};
            trail("r");
            return;
        }
        if (n < 4 || r[0] != 0) return;
        // A program that 95 started runs on between the adapter's requests.
        exec_.slice(chip_, 20000);
        if (prog_.owns(r, n)) {
            std::string token;
            prog_.handle(chip_, r, n, out, &token);
            trail(token);
            return;
        }
        // Local service 01 sets the adapter's mode: 1 is the programming
        // mode, which the LT/PX-1 enters only with reset code FF.
        if (r[1] == 0xCC && n == 5 && r[3] == 0x01) prog_.active = r[4] == 1 && kind_ != AdapterKind::Serial;
        if (r[1] == 0x00) debugUnit(r, n, out);
        if (r[1] == 0x01) monitor(r, n, out);
        if (r[1] == 0xFF) adapter(r, out);
        if (r[1] == 0xCC) {
            own_->handle(r, n, out);
            trail("l" + hex(r[3], 2));
        }
        if (r[1] == 0xCE) {
            out = {0x00, 0xCE, fwkind_, fwkind_};
            trail("ce");
        }
    }

    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                   std::vector<uint8_t>& out) override {
        const uint32_t first = ioctlFirstWord(in);
        if (kind_ == AdapterKind::Xw) {
            // The second core's driver sets up the emulation with 30.
            if ((code == 0x0022001C && first == 30) || (code == 0x00220020 && first == 1)) {
                out.assign(std::min<uint32_t>(outSize, 8), 0);
                return 0;
            }
            return 1; // ERROR_INVALID_FUNCTION
        }
        return own_->ioctl(code, in, outSize, out);
    }

    // The board commands (kVerbs); numbers in hex.
    std::string control(const std::vector<std::string>& a) override;

  private:
    // A verb's answer, or "" when its words do not fit after all.
    using VerbFn = std::string (OcdrAdapter::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];

    static uint32_t num(const std::string& t) {
        return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
    }

    std::string verbPeek(const std::vector<std::string>& a) {
        std::string h;
        for (uint32_t i = 0; i < num(a[2]) && i < 0x1000; ++i)
            h += hex(chip_.read(num(a[1]) + i), 2);
        return "ok " + h;
    }
    std::string verbPoke(const std::vector<std::string>& a) {
        for (size_t i = 0; i + 1 < a[2].size(); i += 2)
            chip_.write(num(a[1]) + uint32_t(i / 2), uint8_t(num(a[2].substr(i, 2))));
        return "ok";
    }
    // The user's stack pointer.
    std::string verbSp(const std::vector<std::string>&) { return "ok " + hex(chip_.sp, 4); }
    // Flash too.
    std::string verbProgram(const std::vector<std::string>& a) {
        for (size_t i = 0; i + 1 < a[2].size(); i += 2)
            chip_.program(num(a[1]) + uint32_t(i / 2), uint8_t(num(a[2].substr(i, 2))));
        return "ok";
    }
    std::string verbRtfail(const std::vector<std::string>& a) {
        rtFail_ = num(a[1]) != 0;
        return "ok";
    }
    // Bits of FFF8A that 92 never shows (cleared as it reads them).
    std::string verbBreakstatus(const std::vector<std::string>& a) {
        statusClear_ = uint8_t(num(a[1]));
        return "ok";
    }
    // The requests since the last trail, then cleared.
    std::string verbTrail(const std::vector<std::string>&) {
        std::string t = "ok" + trail_;
        trail_.clear();
        return t;
    }
    std::string verbVersion(const std::vector<std::string>& a) {
        version_ = a[1];
        return "ok";
    }
    // The connection state as given; conn off: from the chip again.
    std::string verbConn(const std::vector<std::string>& a) {
        for (int i = 0; i < 5; ++i)
            conn_[i] = uint8_t(num(a[size_t(i) + 1]));
        connGiven_ = true;
        return "ok";
    }
    std::string verbConnOff(const std::vector<std::string>& a) {
        if (a[1] != "off") return "";
        connGiven_ = false;
        return "ok";
    }
    // power, hold (the reset held) and lost 0|1.
    std::string verbLine(const std::vector<std::string>& a) {
        const bool on = num(a[1]) != 0;
        if (a[0] == "power") {
            if (!on) chip_.running = false;
            if (on && !chip_.powered) chip_.reset();
            chip_.powered = on;
        } else if (a[0] == "hold") {
            if (on) chip_.reset();
            chip_.resetHeld = on;
        } else {
            chip_.lost = on;
        }
        return "ok";
    }
    // A reset pulse.
    std::string verbReset(const std::vector<std::string>&) {
        chip_.reset();
        return "ok";
    }
    // The program stops by itself.
    std::string verbHalt(const std::vector<std::string>&) {
        exec_.stop(chip_, 0x00);
        return "ok";
    }
    // It runs, shown as 1 or 4.
    std::string verbGo(const std::vector<std::string>& a) {
        if (num(a[1]) != 1 && num(a[1]) != 4) return "";
        chip_.running = true;
        chip_.runCode = uint8_t(num(a[1]));
        return "ok";
    }
    std::string verbVolt(const std::vector<std::string>& a) {
        millivolts_ = num(a[1]);
        return "ok";
    }
    std::string verbFail(const std::vector<std::string>& a) { return fails_.set(a); }
    // What 90 answers.
    std::string verbCode(const std::vector<std::string>& a) {
        code_[0] = uint8_t(num(a[1]));
        code_[1] = uint8_t(num(a[2]));
        return "ok";
    }
    // The 05 reading.
    std::string verbRef(const std::vector<std::string>& a) {
        reading_ = uint8_t(num(a[1]));
        return "ok";
    }
    // The 0E words.
    std::string verbModel(const std::vector<std::string>& a) {
        model_[0] = uint16_t(num(a[1]));
        model_[1] = uint16_t(num(a[2]));
        return "ok";
    }
    // The last 06, 0A, 1A and 0B bytes.
    std::string verbKept(const std::vector<std::string>&) {
        return "ok " + hex(limit1_, 2) + " " + hex(modes_[0], 2) + " " + hex(modes_[1], 2) + " " +
               hex(limit2_, 2) + " " + hex(targetMode_, 2);
    }
    // The last 1B's bytes and the line's reload.
    std::string verbSpeed(const std::vector<std::string>&) {
        return "ok " + hex(speed_[0], 2) + " " + hex(speed_[1], 2) + " " + hex(speed_[2], 2) + " " +
               hex(uint32_t(chip_.read(0xFFF8E) << 8 | chip_.read(0xFFF8D)), 4);
    }
    // What 03 measures with 04 selecting source S: 0 the target's clock, 1
    // the adapter's own.
    std::string verbClock(const std::vector<std::string>& a) {
        if (num(a[1]) >= 2) return "";
        clockHz_[num(a[1])] = num(a[2]);
        return "ok";
    }
    // What 1E answers.
    std::string verbCounts(const std::vector<std::string>& a) {
        countsSet_ = true;
        counts_ = uint16_t(num(a[1]));
        countsByte_ = uint8_t(num(a[2]));
        return "ok";
    }
    std::string verbCountsOff(const std::vector<std::string>& a) {
        if (a[1] != "off") return "";
        countsSet_ = false;
        return "ok";
    }
    // "KEY S [N]" into F: the next N (1 without) answer S.
    template <class Forced> static std::string force(Forced& f, const std::vector<std::string>& a) {
        f.status = uint8_t(num(a[2]));
        f.count = a.size() == 4 ? int(num(a[3])) : 1;
        return "ok";
    }
    // The next N runs of flash command CMD answer S.
    std::string verbFstatus(const std::vector<std::string>& a) {
        return force(flash_.forced[uint8_t(num(a[1]))], a);
    }
    // The next N calls of a data-flash entry answer S.
    std::string verbDfstatus(const std::vector<std::string>& a) {
        return force(flash_.dforced[num(a[1])], a);
    }
    // F0528 bit 7 set for the next N reads.
    std::string verbDfbusy(const std::vector<std::string>& a) {
        dfBusy_ = int(num(a[1]));
        return "ok";
    }
    // Every code-flash block that size, not the chip's table.
    std::string verbFblock(const std::vector<std::string>& a) {
        if (num(a[1]) == 0) return "";
        flash_.blockSize = num(a[1]);
        flash_.fixedSize = true;
        return "ok";
    }
    // The flash type that places the block numbers.
    std::string verbFtype(const std::vector<std::string>& a) {
        flash_.flashType = int(num(a[1]) & 0xFFFF);
        return "ok";
    }
    // The flags byte.
    std::string verbSecurity(const std::vector<std::string>& a) {
        flash_.security = uint8_t(num(a[1]));
        return "ok";
    }
    // What 0B 23/3 answers.
    std::string verbTstatus(const std::vector<std::string>& a) {
        tstatus_ = a[1] == "off" ? -1 : int(num(a[1]));
        return "ok";
    }
    // 1D answers FFFF until 0B 1 has held the reset MS milliseconds.
    std::string verbClockhold(const std::vector<std::string>& a) {
        holdMs_ = num(a[1]);
        holdAfter_ = 0;
        return "ok";
    }
    // Until N holding 0B requests have come, whatever the time.
    std::string verbClockholdAfter(const std::vector<std::string>& a) {
        holdAfter_ = uint32_t(num(a[2]));
        holdMs_ = 0;
        holdRequests_ = 0;
        return "ok";
    }
    std::string verbProgname(const std::vector<std::string>& a) {
        prog_.name = a[1];
        return "ok";
    }
    // The programming firmware's signature.
    std::string verbProgver(const std::vector<std::string>& a) {
        if (a[1].size() != 3) return "";
        for (int i = 0; i < 3; ++i)
            prog_.digits[i] = uint8_t(a[1][size_t(i)] - '0');
        return "ok";
    }
    // The next N chip commands CMD, or adapter requests 1XX, of the
    // programming mode answer S.
    std::string verbPstatus(const std::vector<std::string>& a) {
        return force(prog_.forced[uint16_t(num(a[1]))], a);
    }
    // What 16 answers.
    std::string verbRuntime(const std::vector<std::string>& a) {
        runtime_ = num(a[1]);
        return "ok";
    }
    // What 20 answers.
    std::string verbHotstatus(const std::vector<std::string>& a) {
        hotStatus_ = uint8_t(num(a[1]));
        return "ok";
    }
    // The last 21 operand.
    std::string verbHotmode(const std::vector<std::string>&) { return "ok " + hex(hotMode_, 2); }
    // The last 1C operand: flash programming allowed, or none.
    std::string verbFlashperm(const std::vector<std::string>&) {
        return flashPerm_ < 0 ? "ok none" : "ok " + hex(uint32_t(flashPerm_), 2);
    }
    std::string verbResident(const std::vector<std::string>&) {
        return resident_ ? "ok 1" : "ok 0";
    }
    void trail(const std::string& token) {
        if (trail_.size() < 8192) trail_ += " " + token;
    }

    // Carries out the stub at F07F0: the branch to the resident routine,
    // the stack-pointer stub, the ES-read stub, a call of the data-flash
    // routine, or another call (result 0).
    uint8_t runStub() {
        uint8_t s[16];
        for (int i = 0; i < 16; ++i)
            s[i] = chip_.read(0xF07F0 + uint32_t(i));
        static const uint8_t kSp[4] = {0xC0, 0xC2, 0xCB, 0xF8};
        static const uint8_t kEs[4] = {0x8E, 0xFD, 0x70, 0x41};
        if (std::memcmp(s, kSp, 4) == 0 && s[6] == 0xC3 && s[7] == 0xC1 && s[8] == 0xD7) {
            chip_.sp = uint16_t(s[4] | s[5] << 8);
            chip_.write(0xFFFF8, s[4]);
            chip_.write(0xFFFF9, s[5]);
        } else if (std::memcmp(s, kEs, 4) == 0 && s[5] == 0x11 && s[6] == 0x8F) {
            const uint32_t a = uint32_t(s[4] & 0x0F) << 16 | uint32_t(s[8]) << 8 | s[7];
            chip_.write(0xF07F0, chip_.read(a));
        } else if (s[0] == 0x36 && s[1] == 0x10 && s[2] == 0x05 && s[3] == 0xCC &&
                   s[4] == 0x00 && s[6] == 0xCC && s[15] == 0xD7) {
            // The data-flash control stub: A5 to F0510, v ~v v to F0514.
            chip_.write(0xF0510, s[5]);
            chip_.write(0xF0514, s[8]);
            chip_.write(0xF0514, s[11]);
            chip_.write(0xF0514, s[14]);
            trail("ctl" + hex(s[8], 2));
        } else if (s[0] == 0xCE && s[1] == 0x8C && s[3] == 0xCE && s[4] == 0xA4 && s[15] == 0xD7) {
            // The clock change: FFFA4 and the line's reload together.
            chip_.write(0xFFFA4, s[5]);
            lineRoutine(s[8], s[11], s[14]);
            trail("ckc" + hex(s[5], 2));
        } else if (s[0] == 0xEC && s[1] == 0x00 && s[2] == 0xFB && s[3] == 0x0F) {
            // The branch to the F00F6/F00F7 routine at FFB00.
            uint8_t b[17];
            for (int i = 0; i < 17; ++i)
                b[i] = chip_.read(0xFFB00 + uint32_t(i));
            if (b[0] == 0xCE && b[3] == 0xCF && (b[4] == 0xF6 || b[4] == 0xF7) && b[16] == 0xD7) {
                chip_.write(0xF0000 | b[4], b[6]);
                lineRoutine(b[9], b[12], b[15]);
                trail("f" + hex(b[4], 2) + "=" + hex(b[6], 2));
            }
        } else if (s[0] == 0xEC) {
            uint8_t result = 0;
            std::string token;
            const uint32_t a = uint32_t(s[1]) | uint32_t(s[2]) << 8 | uint32_t(s[3] & 0x0F) << 16;
            if (flash_.call(chip_, a, &result, &token)) trail(token);
            return result;
        }
        return 0;
    }

    // A routine changed the line's reload: until the adapter is told the
    // new speed with 1B the two disagree and the monitor's replies are lost.
    void lineRoutine(uint8_t lo, uint8_t hi, uint8_t restart) {
        chip_.write(0xFFF8D, lo);
        chip_.write(0xFFF8E, hi);
        chip_.write(0xFFF8C, restart);
        lineStale_ = true;
    }

    void monitor(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        const uint16_t rl = uint16_t(r[2] << 8 | r[3]);
        const uint8_t c = r[4];
        if (lineStale_) {
            out.clear();
            trail("lost" + hex(c, 2));
            return;
        }
        out = {0x00, 0x01};
        switch (c) {
        case 0x00:
        case 0x06:
            resident_ = c == 0x06;
            out.push_back(0x55);
            trail(hex(c, 2));
            break;
        case 0x01:
        case 0x03: {
            const uint32_t a = uint32_t(r[5]) | uint32_t(r[6]) << 8 | uint32_t(r[7] & 0x1F) << 16;
            for (size_t i = 0; i < countOf(r[8]); ++i)
                out.push_back(chip_.read(a + uint32_t(i)));
            trail(hex(c, 2) + "@" + hex(a, 5) + "#" + hex(r[8], 2) + ":" + hex(rl, 4));
            break;
        }
        case 0x02:
        case 0x04: {
            const uint32_t a = uint32_t(r[5]) | uint32_t(r[6]) << 8 | uint32_t(r[7] & 0x1F) << 16;
            for (size_t i = 0; i < countOf(r[8]) && 9 + i < n; ++i)
                chip_.write(a + uint32_t(i), r[9 + i]);
            out.push_back(0x55);
            trail(hex(c, 2) + "@" + hex(a, 5) + "#" + hex(r[8], 2));
            break;
        }
        case 0x05:
            if (resident_) {
                std::string token;
                out.push_back(flash_.run(chip_, &token));
                trail("05:" + token);
            } else {
                out.push_back(0x00);
                trail("05");
            }
            break;
        case 0x90:
            out.insert(out.end(), {code_[1], code_[0]});
            trail("90");
            break;
        case 0x92:
        case 0x93: {
            const uint32_t a = 0xF0000 | uint32_t(r[5]) | uint32_t(r[6]) << 8;
            if (c == 0x92) {
                for (size_t i = 0; i < countOf(r[7]); ++i) {
                    uint8_t v = chip_.read(a + uint32_t(i));
                    if (a + i == 0xF0528 && dfBusy_ > 0) {
                        --dfBusy_;
                        v |= 0x80; // the data flash still busy
                    }
                    if (a + i == 0xFFF8A) v &= uint8_t(~statusClear_);
                    out.push_back(v);
                }
            } else {
                for (size_t i = 0; i < countOf(r[7]) && 8 + i < n; ++i)
                    chip_.write(a + uint32_t(i), r[8 + i]);
                out.push_back(0x93);
            }
            trail(hex(c, 2) + "@" + hex(a, 5) + "#" + hex(r[7], 2));
            break;
        }
        case 0x94: {
            const uint8_t result = runStub();
            out.push_back(0x94);
            if (rl == 2) out.push_back(result);
            trail("94");
            break;
        }
        case 0x95:
            exec_.resume(chip_);
            chip_.running = true;
            out.push_back(0x95);
            trail("95");
            break;
        default:
            out.clear(); // device-side choice: unknown commands answer nothing
            break;
        }
        fails_.apply('m', c, out, 1);
    }

    void adapter(const uint8_t* r, std::vector<uint8_t>& out) {
        const uint8_t sub = r[3];
        out = {0x00, 0xFF, 0x00, sub};
        trail("a" + hex(sub, 2));
        switch (sub) {
        case 0x02:
            std::memcpy(id_, r + 4, 10);
            break;
        case 0x01: {
            uint8_t text[48] = {};
            std::memcpy(text, version_.data(), std::min<size_t>(version_.size(), 47));
            out.insert(out.end(), text, text + 48);
            break;
        }
        case 0x03: { // the selected source in MHz and 10 kHz units
            const uint32_t hz = clockHz_[clockSel_ & 1];
            out.insert(out.end(), {uint8_t(hz / 1000000), uint8_t(hz % 1000000 / 10000)});
            break;
        }
        case 0x04:
            clockSel_ = r[4];
            break;
        case 0x05:
            out.push_back(reading_);
            break;
        case 0x06:
            limit1_ = r[4];
            break;
        case 0x07:
            connState(out);
            break;
        case 0x0A: // 0xFF leaves a byte as it is
            if (r[4] != 0xFF) modes_[0] = r[4];
            if (r[5] != 0xFF) modes_[1] = r[5];
            break;
        case 0x1A:
            limit2_ = r[4];
            break;
        case 0x1C:
            flashPerm_ = r[4];
            break;
        case 0x0B:
            // The LT/PX-1's reset codes FF and FE enter and leave the chip's
            // programming firmware, in the programming mode (the driver) as
            // in the ZJQ0R mode (the checker); a mode change leaves it too.
            if (kind_ == AdapterKind::Serial && (r[4] == 0xFF || r[4] == 0xFE)) {
                prog_.active = r[4] == 0xFF;
                out[0] = 0x00;
                break;
            }
            targetMode_ = r[4];
            out[0] = targetControl(r[4]);
            break;
        case 0x09:
            exec_.stop(chip_, 0x00);
            break;
        case 0x0E:
            out.insert(out.end(), {uint8_t(model_[0] >> 8), uint8_t(model_[0]),
                                   uint8_t(model_[1] >> 8), uint8_t(model_[1])});
            break;
        case 0x17: {
            const uint32_t at = 0xF0000 | uint32_t(r[4] << 8 | r[5]);
            const bool ok = realTimeOk(at, r[6]);
            if (ok) {
                chip_.write(at, r[7]);
                if (r[6] == 2) chip_.write(at + 1, r[8]);
            }
            out.push_back(ok ? 0x00 : 0x01);
            break;
        }
        case 0x0F:
            out.push_back(0x00);
            break;
        case 0x1F: // the hot-attached run: a stopped program resumes
            if (!chip_.running) {
                exec_.resume(chip_);
                chip_.running = true;
            }
            break;
        case 0x20:
            out.push_back(hotStatus_);
            break;
        case 0x21:
            hotMode_ = r[4];
            break;
        case 0x12: {
            const uint32_t at = 0xF0000 | uint32_t(r[5] << 8 | r[6]);
            out.push_back(realTimeOk(at, r[4]) ? 0x00 : 0x01);
            out.push_back(chip_.read(at));
            if (r[4] == 2) out.push_back(chip_.read(at + 1));
            break;
        }
        case 0x16:
            out.insert(out.end(), {uint8_t(runtime_ >> 24), uint8_t(runtime_ >> 16),
                                   uint8_t(runtime_ >> 8), uint8_t(runtime_)});
            break;
        case 0x1B:
            if (r[4] == 1 || r[4] == 2) lineMode_ = r[4];
            if (r[4] != 4) {
                std::memcpy(speed_, r + 4, 3);
                lineStale_ = false;
            }
            out.insert(out.end(), {0x00, 0x03, 0x04});
            break;
        case 0x1D: {
            const uint16_t n = clockCount();
            out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n)});
            break;
        }
        case 0x1E: {
            uint16_t n = 0;
            uint8_t b = 0;
            clockCounters(&n, &b);
            out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n), b});
            break;
        }
        default:
            break;
        }
        fails_.apply('a', sub, out, 3);
    }

    // 0B: the target-control mode. Connect kinds 23 and 3 answer 0 when
    // the last ID equals flash C4-CD (or that is erased) and the vector pair at 0-3 is the
    // monitor's for the line mode (D0 00 D4 00 two wires, D4 00 D0 00
    // one), 1 without such a monitor, 2 for a refused ID, or the status
    // switched by `tstatus`; 1 holds the reset, 17/19 reset, 0/2/16/18
    // let the chip run on.
    uint8_t targetControl(uint8_t k) {
        const auto now = std::chrono::steady_clock::now();
        if (k == 1 || k == 0x24 || k == 4) {
            if (!chip_.resetHeld) holdSince_ = now;
            ++holdRequests_;
            chip_.reset();
            chip_.resetHeld = true;
            return 0;
        }
        if (k == 0x25 || k == 5 || k == 0x11 || k == 0x13) {
            chip_.reset();
            return 0;
        }
        if (k == 0x23 || k == 3) {
            chip_.resetHeld = false;
            if (tstatus_ >= 0) return uint8_t(tstatus_);
            // device-side choice: an erased ID area (all FF) takes any ID.
            bool erased = true, same = true;
            for (int i = 0; i < 10; ++i) {
                erased = erased && chip_.read(0xC4 + uint32_t(i)) == 0xFF;
                same = same && chip_.read(0xC4 + uint32_t(i)) == id_[i];
            }
            if (!same && !erased) return 2;
            static const uint8_t kTwo[4] = {0xD0, 0x00, 0xD4, 0x00};
            static const uint8_t kOne[4] = {0xD4, 0x00, 0xD0, 0x00};
            const uint8_t* want = lineMode_ == 1 ? kOne : kTwo;
            for (uint32_t i = 0; i < 4; ++i)
                if (chip_.read(i) != want[i]) return 1;
            // device-side choice: the monitor's start-up uses F0800-F0FFF,
            // FFB00-FFE1F and the register banks.
            for (uint32_t a = 0xF0800; a <= 0xF0FFF; ++a)
                chip_.write(a, 0xEE);
            for (uint32_t a = 0xFFB00; a <= 0xFFE1F; ++a)
                chip_.write(a, 0xEE);
            for (uint32_t a = 0xFFEE0; a <= 0xFFEFF; ++a)
                chip_.write(a, 0xEE);
            return 0;
        }
        chip_.resetHeld = false;
        return 0;
    }

    // 1D: 937000 x 8000 / f of the target's clock; FFFF without a clock or
    // while the reset has not yet been held for `clockhold` ms.
    uint16_t clockCount() const {
        const uint32_t f = clockHz_[0];
        if (f == 0) return 0xFFFF;
        if (holdAfter_ && (!chip_.resetHeld || holdRequests_ < holdAfter_)) return 0xFFFF;
        if (holdMs_) {
            const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - holdSince_);
            if (!chip_.resetHeld || held.count() < int64_t(holdMs_)) return 0xFFFF;
        }
        const uint64_t n = uint64_t(937000) * 8000 / f;
        return uint16_t(n > 0xFFFE ? 0xFFFE : n);
    }

    // 1E: the clock counters as switched by `counts`, else from the target's
    // clock. device-side choice: the count is the one-line reading of an
    // adapter before version 408, 25600000000 / Hz, with the byte 0.
    void clockCounters(uint16_t* n, uint8_t* b) const {
        if (countsSet_) {
            *n = counts_;
            *b = countsByte_;
            return;
        }
        const uint32_t f = clockHz_[0];
        const uint64_t v = f ? uint64_t(25600000000ull) / f : 0;
        *n = uint16_t(v > 0xFFFF ? 0xFFFF : v);
        *b = 0;
    }

    // While the program runs, real-time access reaches internal RAM up to
    // FFEDF; elsewhere, or switched to fail, the status is 1.
    bool realTimeOk(uint32_t at, uint8_t width) const {
        if (rtFail_) return false;
        if (!chip_.running) return true;
        const uint32_t last = at + (width == 2 ? 1 : 0);
        return at >= chip_.ramFirst && last <= 0xFFEDF;
    }

    // S0 1 or 4 running, 2 stopped; S1 1 powered, 2 target lost, 0 no
    // power; S2 1 a reset seen or held, 2 the reset line high, 0 no power;
    // S3 the first reset, once; S4 the supply in the 05 reading's scale.
    // The reset marks go with the reply.
    void connState(std::vector<uint8_t>& out) {
        if (connGiven_) {
            out.insert(out.end(), conn_, conn_ + 5);
            return;
        }
        const bool held = chip_.resetHeld;
        const uint8_t s0 = chip_.running && !held ? chip_.runCode : 2;
        const uint8_t s1 = chip_.lost ? 2 : chip_.powered ? 1 : 0;
        const uint32_t s4 = chip_.powered ? (millivolts_ * reading_ + 2150) / 4300 : 0;
        const uint8_t s2 = chip_.resetSeen || held ? 1 : chip_.powered ? 2 : 0;
        out.insert(out.end(), {s0, s1, s2, uint8_t(chip_.firstReset), uint8_t(s4 > 255 ? 255 : s4)});
        chip_.resetSeen = false;
        chip_.firstReset = false;
    }

    // 00 00 LL LL NN NN pairs: the header and one status (0) per pair.
    void debugUnit(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        const size_t pairs = n >= 6 ? size_t(r[4] << 8 | r[5]) : 0;
        out.assign(r, r + 4);
        out.insert(out.end(), pairs, 0);
        trail("d" + hex(uint32_t(pairs), 2));
    }

    AdapterKind kind_;
    std::unique_ptr<Board> own_;
    LtFirmwareQuery ltQuery_;
    ChipR chip_;
    // device-side choice: version "V4.06a", firmware kind 4; the target
    // powered and stopped.
    std::string version_ = "V4.06a";
    uint8_t clockSel_ = 0;
    uint32_t clockHz_[2] = {8000000, 0};
    bool countsSet_ = false;
    uint16_t counts_ = 0;
    uint8_t countsByte_ = 0;
    uint8_t fwkind_ = 4;
    uint8_t conn_[5] = {};
    bool connGiven_ = false;
    // device-side choice: 5.000 V read as 0x33, model 1 revision 2.
    uint32_t millivolts_ = 5000;
    uint8_t reading_ = 0x33;
    uint16_t model_[2] = {0x0001, 0x0002};
    uint8_t code_[2] = {0x01, 0x04}; // device-side choice: control code 1.04
    uint8_t limit1_ = 0, limit2_ = 0, modes_[2] = {0, 0}, targetMode_ = 0;
    uint8_t id_[10] = {};
    uint8_t lineMode_ = 2;
    int tstatus_ = -1;
    uint32_t holdMs_ = 0;
    uint32_t holdAfter_ = 0, holdRequests_ = 0;
    std::chrono::steady_clock::time_point holdSince_{};
    bool resident_ = false;
    FlashR flash_;
    ProgR prog_;
    ExecR exec_;
    uint32_t runtime_ = 0;
    uint8_t hotStatus_ = 0, hotMode_ = 0xFF; // 0xFF: no 21 yet
    int flashPerm_ = -1;                     // no 1C yet
    bool lineStale_ = false;
    uint8_t speed_[3] = {}; // the last 1B that set a speed
    int dfBusy_ = 0;
    uint8_t statusClear_ = 0;
    bool rtFail_ = false;
    std::string trail_;
    ReplyFails fails_;
};

const Verb<OcdrAdapter::VerbFn> OcdrAdapter::kVerbs[] = {
    {"peek", "ADDR N", 2, 2, &OcdrAdapter::verbPeek},
    {"poke", "ADDR HEX", 2, 2, &OcdrAdapter::verbPoke},
    {"sp", "", 0, kAnyWords, &OcdrAdapter::verbSp},
    {"program", "ADDR HEX", 2, 2, &OcdrAdapter::verbProgram},
    {"rtfail", "0|1", 1, 1, &OcdrAdapter::verbRtfail},
    {"breakstatus", "BITS", 1, 1, &OcdrAdapter::verbBreakstatus},
    {"trail", "", 0, kAnyWords, &OcdrAdapter::verbTrail},
    {"version", "TEXT", 1, 1, &OcdrAdapter::verbVersion},
    {"conn", "B0 B1 B2 B3 B4", 5, 5, &OcdrAdapter::verbConn},
    {"conn", "off", 1, 1, &OcdrAdapter::verbConnOff},
    {"power", "0|1", 1, 1, &OcdrAdapter::verbLine},
    {"hold", "0|1", 1, 1, &OcdrAdapter::verbLine},
    {"lost", "0|1", 1, 1, &OcdrAdapter::verbLine},
    {"reset", "", 0, 0, &OcdrAdapter::verbReset},
    {"halt", "", 0, 0, &OcdrAdapter::verbHalt},
    {"go", "1|4", 1, 1, &OcdrAdapter::verbGo},
    {"volt", "MV", 1, 1, &OcdrAdapter::verbVolt},
    {"fail", "aCMD|mCMD [N [SKIP]]", 1, 3, &OcdrAdapter::verbFail},
    {"code", "MAJOR MINOR", 2, 2, &OcdrAdapter::verbCode},
    {"ref", "R", 1, 1, &OcdrAdapter::verbRef},
    {"model", "M R", 2, 2, &OcdrAdapter::verbModel},
    {"kept", "", 0, 0, &OcdrAdapter::verbKept},
    {"speed", "", 0, 0, &OcdrAdapter::verbSpeed},
    {"clock", "S HZ", 2, 2, &OcdrAdapter::verbClock},
    {"counts", "off", 1, 1, &OcdrAdapter::verbCountsOff},
    {"counts", "N B", 2, 2, &OcdrAdapter::verbCounts},
    {"fstatus", "CMD S [N]", 2, 3, &OcdrAdapter::verbFstatus},
    {"dfstatus", "ENTRY S [N]", 2, 3, &OcdrAdapter::verbDfstatus},
    {"dfbusy", "N", 1, 1, &OcdrAdapter::verbDfbusy},
    {"fblock", "SIZE", 1, 1, &OcdrAdapter::verbFblock},
    {"ftype", "T", 1, 1, &OcdrAdapter::verbFtype},
    {"security", "B", 1, 1, &OcdrAdapter::verbSecurity},
    {"tstatus", "S|off", 1, 1, &OcdrAdapter::verbTstatus},
    {"clockhold after", "N", 1, 1, &OcdrAdapter::verbClockholdAfter},
    {"clockhold", "MS", 1, 1, &OcdrAdapter::verbClockhold},
    {"progname", "TEXT", 1, 1, &OcdrAdapter::verbProgname},
    {"progver", "D1D2D3", 1, 1, &OcdrAdapter::verbProgver},
    {"pstatus", "CMD S [N]", 2, 3, &OcdrAdapter::verbPstatus},
    {"runtime", "N", 1, 1, &OcdrAdapter::verbRuntime},
    {"hotstatus", "S", 1, 1, &OcdrAdapter::verbHotstatus},
    {"hotmode", "", 0, 0, &OcdrAdapter::verbHotmode},
    {"flashperm", "", 0, 0, &OcdrAdapter::verbFlashperm},
    {"resident", "", 0, kAnyWords, &OcdrAdapter::verbResident},
};

std::string OcdrAdapter::control(const std::vector<std::string>& a) {
    const std::string reply = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    return reply.empty() ? "err unknown board command" : reply;
}

// The core a board serves: core=r or core=0, else its chip's device file.
bool secondCore(const BoardSpec& spec) {
    auto it = spec.keys.find("core");
    if (it != spec.keys.end()) return it->second == "r" || it->second == "R";
    it = spec.keys.find("chip");
    return it != spec.keys.end() && chipFileIsSecondCore(it->second);
}

} // namespace

// The header's series code (byte 36) is 11 for the second core.
bool chipFileIsSecondCore(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[37];
    const bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    return ok && head[36] == 11;
}

std::unique_ptr<Board> makeTapsAny(const BoardSpec& spec) {
    if (secondCore(spec))
        return std::make_unique<OcdrAdapter>(AdapterKind::Taps, spec, makeTapsBoard(spec));
    return makeTapsBoard(spec);
}
std::unique_ptr<Board> makeXwAny(const BoardSpec& spec) {
    if (secondCore(spec))
        return std::make_unique<OcdrAdapter>(AdapterKind::Xw, spec, makeXwBoard(spec));
    return makeXwBoard(spec);
}
std::unique_ptr<Board> makeLtpxAny(const BoardSpec& spec) {
    if (secondCore(spec))
        return std::make_unique<OcdrAdapter>(AdapterKind::Serial, spec, makeLtpxBoard(spec));
    return makeLtpxBoard(spec);
}

} // namespace hwsim
