// The first core's on-chip-debug adapters (TAPSTICK2, XWA, XWD, LT/PX-1):
// requests framed by their form, the adapters' device I/O control, and the
// replies of the monitor, adapter and local commands over a flat 64 KB chip.
#include "../chip0/chip0.h"
#include "../chip0/layout.h"
#include "../chip0/cpu.h"
#include "../chip0/flash.h"
#include "../chip0/monitor.h"
#include "../link/board.h"
#include "../link/forms.h"
#include "../link/verbs.h"
#include "../link/replyfail.h"
#include "../util/taps2local.h"
#include "ltquery.h"
#include "maint.h"
#include "rrm.h"
#include "startup.h"
#include "status.h"
#include "wordsfr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hwsim {

namespace {

// Monitor commands (00 01) by their command byte (byte 4), with the count
// byte of the writes (byte 7); device-side choice: an unknown byte is 5
// bytes, as 3E, 3F, 40 and FF are.
constexpr RequestForm kMonitorForms[] = {
    {0x43, -1, 9, 7}, {0x4A, -1, 8, 7}, {0x44, -1, 8, 0}, {0x48, -1, 9, 0}, {0x49, -1, 8, 0},
    {0x45, -1, 7, 0}, {0x46, -1, 7, 0}, {0x4B, -1, 6, 0}, {0x4C, -1, 8, 0},
};
// Adapter commands (00 FF) by their sub-command (byte 3).
constexpr RequestForm kAdapterForms[] = {
    {0x02, -1, 14, 0}, {0x04, -1, 5, 0}, {0x06, -1, 5, 0}, {0x0B, -1, 5, 0}, {0x0C, -1, 5, 0},
    {0x12, -1, 5, 0},  {0x0A, -1, 6, 0}, {0x10, -1, 6, 0}, {0x13, -1, 8, 0},
};
// Local services (00 CC) by their sub-command, and byte 4 of 09.
constexpr RequestForm kLocalForms[] = {
    {0x02, -1, 10, 0},
    {0x09, 0x02, 9, 0},
    {0x09, 0x09, 13, 0},
};

size_t monitorLength(const uint8_t* p, size_t n) {
    return formLength(kMonitorForms, 4, 5, p, n);
}
size_t adapterLength(const uint8_t* p, size_t n) {
    return formLength(kAdapterForms, 3, 4, p, n);
}
size_t localLength(const uint8_t* p, size_t n) {
    return formLength(kLocalForms, 3, 5, p, n);
}

class OcdAdapter : public Board {
  public:
    OcdAdapter(AdapterKind kind, const BoardSpec& spec)
        : kind_(kind), start_(kind == AdapterKind::Serial),
          ltQuery_(spec, kind == AdapterKind::Serial) {
        auto it = spec.keys.find("nickname");
        // device-side choice: the nickname lives in the adapter's own memory
        // at 0xDE00, 204 bytes, zero-filled.
        if (it != spec.keys.end())
            std::memcpy(nick_, it->second.data(), std::min<size_t>(it->second.size(), 203));
        auto chip = spec.keys.find("chip");
        if (chip != spec.keys.end()) chip0_from_spec(chip_, chip->second);
        // The chip's security ID sits in block 0 bytes 133-142 (an erased
        // flash chip without an id= key reads ten 0xFF there).
        auto id = spec.keys.find("id");
        if (id != spec.keys.end() && id->second.size() == 20)
            for (int i = 0; i < 10; ++i)
                chip0_program(
                    chip_, uint32_t(133 + i),
                    uint8_t(std::stoul(id->second.substr(size_t(2 * i), 2), nullptr, 16)));
    }

    size_t requestLength(const uint8_t* p, size_t n) override {
        if (kind_ == AdapterKind::Xw && maint_.owns(p, n)) return maint_.length(p, n);
        if (kind_ == AdapterKind::Taps && taps_.owns(p, n)) return taps_.requestLength(p, n);
        if (n < 2) return 0;
        if (p[0] != 0) return 1; // device-side choice: a stray byte is dropped alone
        switch (p[1]) {
        case 0x01:
            return OcdStartup::isPrg(p, n) ? OcdStartup::countedLength(p, n) : monitorLength(p, n);
        case 0x02:
            return OcdStartup::countedLength(p, n);
        case 0xFF:
            return adapterLength(p, n);
        case 0xCC:
            if (kind_ == AdapterKind::Taps) {
                const long own = taps_.localLength(p, n);
                if (own >= 0) return size_t(own);
            }
            return localLength(p, n);
        case 0xCE:
            return ltQuery_.length(p, n);
        default:
            return 2; // device-side choice: an unknown destination answers nothing
        }
    }

    void written(const uint8_t* p, size_t n) override { ltQuery_.written(p, n); }

    void handle(const uint8_t* r, size_t n, std::vector<uint8_t>& out) override {
        auto lk = cpu_.lock();
        if (ltQuery_.take(r, n, out)) return;
        if (kind_ == AdapterKind::Taps && taps_.owns(r, n)) return taps_.handle(r, n, out);
        rerunAfterReset();
        if (runSet_ && !chip_.running) setRunning(false); // the CPU stopped by itself
        if (kind_ == AdapterKind::Xw && maint_.owns(r, n)) return maint_.handle(r, n, out);
        if (n < 4 || r[0] != 0) return;
        start_.record(r, n);
        if (kind_ == AdapterKind::Taps && r[1] == 0xCC && taps_.local(r, n, out)) return;
        if (OcdStartup::isPrg(r, n)) return start_.prg(r, n, out);
        if (r[1] == 0x02) return start_.frame(chip_, r, n, out);
        // A request shorter than its form is refused (answers nothing).
        const auto whole = [n](size_t form) { return form && n >= form; };
        if (r[1] == 0x01 && whole(monitorLength(r, n))) {
            monitor(r, n, out);
            fails_.apply('m', r[4], out, 1);
        }
        if (r[1] == 0xFF && whole(adapterLength(r, n))) {
            adapter(r, out);
            fails_.apply('a', r[3], out, 3);
        }
        if (r[1] == 0xCC && whole(localLength(r, n))) local(r, out);
        if (r[1] == 0xCE) out = {0x00, 0xCE, start_.generation(), start_.generation()};
    }

    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                   std::vector<uint8_t>& out) override {
        const uint32_t first = ioctlFirstWord(in);
        if (kind_ == AdapterKind::Xw) {
            if ((code == 0x0022001C && first == 10) || (code == 0x00220020 && first == 1)) {
                out.assign(std::min<uint32_t>(outSize, 8), 0);
                return 0;
            }
        } else if (kind_ == AdapterKind::Taps) {
            // After the information request only the configuration may come.
            if (needConfig_ && code != 0x80942024) return 1;
            switch (code) {
            case 0x8094206C: // device-side choice: the 12 information bytes are zero
                out.assign(std::min<uint32_t>(outSize, 12), 0);
                needConfig_ = true;
                return 0;
            case 0x80942024:
                needConfig_ = false;
                out.clear();
                return 0;
            case 0x80942078:
            case 0x8094207C:
            case 0x80942084:
                out.clear();
                return 0;
            default:
                break;
            }
        }
        return 1; // ERROR_INVALID_FUNCTION
    }

    // The CPU's board commands, the TAPSTICK2's own, kVerbs, then those of
    // the adapter's parts; numbers in hex.
    std::string control(const std::vector<std::string>& a) override;

  private:
    // A verb's answer, or "" when its words do not fit after all.
    using VerbFn = std::string (OcdAdapter::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];

    static uint32_t num(const std::string& t) {
        return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
    }

    std::string verbPeek(const std::vector<std::string>& a) {
        std::string hex;
        char b[3];
        for (uint32_t i = 0; i < num(a[2]) && i < 0x10000; ++i) {
            std::snprintf(b, sizeof b, "%02x", chip_.read(num(a[1]) + i));
            hex += b;
        }
        return "ok " + hex;
    }

    std::string verbPoke(const std::vector<std::string>& a) {
        for (size_t i = 0; i + 1 < a[2].size(); i += 2)
            chip_.write(num(a[1]) + uint32_t(i / 2), uint8_t(num(a[2].substr(i, 2))));
        return "ok";
    }

    std::string verbReg0(const std::vector<std::string>& a) {
        if (a.size() == 2) chip_.reg0 = uint16_t(num(a[1]));
        char b[8];
        std::snprintf(b, sizeof b, "%04x", chip_.reg0);
        return std::string("ok ") + b;
    }

    std::string verbIdent(const std::vector<std::string>& a) {
        ident_[0] = uint8_t(num(a[1]));
        ident_[1] = uint8_t(num(a[2]));
        return "ok";
    }

    std::string verbVersion(const std::vector<std::string>& a) {
        version_ = a[1];
        return "ok";
    }

    std::string verbClockSource(const std::vector<std::string>& a) {
        // device-side choice: the target's own clock is 8 MHz
        const uint8_t target[2] = {0x08, 0x00}, adapter[2] = {0x05, 0x00}, none[2] = {0, 0};
        const uint8_t* c = a[1] == "target" ? target : a[1] == "adapter" ? adapter : none;
        std::memcpy(clock_, c, 2);
        return "ok";
    }

    std::string verbClock(const std::vector<std::string>& a) { // MEASURECLK's bytes
        clock_[0] = uint8_t(num(a[1]));
        clock_[1] = uint8_t(num(a[2]));
        return "ok";
    }

    std::string verbParam(const std::vector<std::string>&) { // the ten bytes of SETPARAM
        return hexReply(param_, sizeof param_);
    }

    // One check of CODE answers REPLY, after SKIP others.
    std::string verbSecurityOnce(const std::vector<std::string>& a) {
        onceCode_ = uint8_t(num(a[2]));
        onceReply_ = uint8_t(num(a[3]));
        onceSkip_ = a.size() == 5 ? num(a[4]) : 0;
        onceSet_ = true;
        return "ok";
    }

    // The reply to a wrong ID (1 also to a right one).
    std::string verbSecurity(const std::vector<std::string>& a) {
        if (a[1] != "1" && a[1] != "2" && a[1] != "3") return "";
        refusal_ = uint8_t(a[1][0] - '0');
        return "ok";
    }

    std::string verbResetReply(const std::vector<std::string>& a) { // to one code byte
        resetReply_[0] = uint8_t(num(a[1]));
        resetReply_[1] = uint8_t(num(a[2]));
        resetReplySet_ = true;
        return "ok";
    }

    std::string verbResetReplyOff(const std::vector<std::string>& a) {
        if (a[1] != "off") return "";
        resetReplySet_ = false;
        return "ok";
    }

    std::string verbCtlboard(const std::vector<std::string>& a) { // command 15's four bytes
        const uint32_t v = num(a[1]);
        for (int i = 0; i < 4; ++i)
            ctlboard_[i] = uint8_t(v >> (24 - 8 * i));
        return "ok";
    }

    std::string verbHwversion(const std::vector<std::string>& a) { // HWVERSION's first word
        hwFirst_ = uint16_t(num(a[1]));
        return "ok";
    }

    // GETCOUNT's answer; a value holds until the next RESUME.
    std::string verbCount(const std::vector<std::string>& a) {
        if (a.size() == 2) {
            countSet_ = true;
            count_ = num(a[1]);
        }
        char b[16];
        std::snprintf(b, sizeof b, "ok %x", runCount());
        return b;
    }

    // SELCLK SETWAIT SETRATE, the two SETSTATE bytes and the level.
    std::string verbStored(const std::vector<std::string>&) {
        char b[48];
        std::snprintf(b, sizeof b, "ok %02x %02x %04x %02x %02x %02x", selclk_, setwait_, rate_,
                      state_[0], state_[1], level_);
        return b;
    }

    std::string verbFail(const std::vector<std::string>& a) { return fails_.set(a); }
    std::string verbRrm(const std::vector<std::string>& a) { return rrm_.control(chip_, a); }

    // The board commands of the adapter's parts.
    std::string boardControl(const std::vector<std::string>& a) {
        std::string reply = maint_.control(a);
        if (!reply.empty()) return reply;
        if (status_.control(chip_, a, reply) || chip0_control(chip_, a, reply) ||
            flash_control(flash_, a, reply))
            return reply;
        const std::string own = start_.control(a);
        return own.empty() ? "err unknown board command" : own;
    }

    // The end of an outside reset under power-off reset emulation: the
    // program runs again from the reset vector.
    void rerunAfterReset() {
        if (!rerun_ || status_.outsideReset()) return;
        rerun_ = false;
        start_.resetRunning(chip_, start_.lastReset());
        cpu_.start();
        setRunning(true);
    }

    // 0x01 written to 0xF8C4 resets the chip into the monitor.
    void resetWrite(uint16_t addr, size_t count) {
        if (0xF8C4 >= addr && 0xF8C4 < addr + count && chip_.read(0xF8C4) == 0x01) {
            cpu_.halt();
            start_.resetIntoMonitor(chip_, status_);
        }
    }

    // The run state shows in the first two status bytes (status.cpp).
    void setRunning(bool run) {
        runSet_ = run;
        status_.setRunning(chip_, run);
    }

    // R holds at least the command's form (monitorLength).
    void monitor(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        // The address of the commands of 7 bytes and more.
        const auto at = [r] { return uint16_t(r[5] << 8 | r[6]); };
        out = {0x00, 0x01};
        switch (r[4]) {
        case 0x3E:
            out.insert(out.end(), chip_.ctx, chip_.ctx + 4);
            break;
        case 0x3F:
            out.push_back(0x3F);
            break;
        case 0x40:
            // device-side choice: a monitor that does not answer gives zeros
            if (!start_.identAnswers()) out = {0x00, 0x00};
            out.insert(out.end(), {ident_[0], ident_[1]});
            break;
        case 0x43: {
            const uint16_t addr = at();
            const size_t count = r[7] ? r[7] : 256;
            for (size_t i = 0; i < count && 8 + i < n; ++i)
                chip_.write(addr + uint32_t(i), r[8 + i]);
            out.push_back(0x43);
            resetWrite(addr, count);
            break;
        }
        case 0x44: {
            const uint16_t addr = at();
            const size_t count = r[7] ? r[7] : 256;
            uint8_t sum = uint8_t(r[5] + r[6] + r[7]);
            for (size_t i = 0; i < count; ++i) {
                out.push_back(chip_.read(addr + uint32_t(i)));
                sum = uint8_t(sum + out.back());
            }
            out.push_back(uint8_t(-sum));
            break;
        }
        case 0x45:
            out.push_back(0x45);
            if (r[5] == 0x5C && r[6] == 0x16) out.push_back(0x48);
            break;
        case 0x46:
            flash_run(chip_, flash_, unsigned(ident_[0]) * 100 + unsigned(ident_[1]) * 10,
                      start_.ladder(), out);
            break;
        case 0x48:
            if (!cpu_.running()) {
                monitor_resume(chip_, r + 5, n - 5);
                runFrom_ = cpu_.executed();
                countSet_ = false;
                cpu_.start();
            }
            setRunning(true);
            out.push_back(0x48);
            break;
        case 0x49: {
            const uint16_t addr = at();
            const size_t count = r[7] ? r[7] : 256;
            for (size_t i = 0; i < count; ++i)
                out.push_back(chip_.read(addr + uint32_t(i)));
            break;
        }
        case 0x4A: {
            const uint16_t addr = at();
            const size_t count = r[7] ? r[7] : 256;
            for (size_t i = 0; i < count && 8 + i < n; ++i)
                chip_.write(addr + uint32_t(i), r[8 + i]);
            out.push_back(0x4A);
            resetWrite(addr, count);
            break;
        }
        case 0x4B:
            if (r[5] >= 1) {
                uint16_t ax = 0;
                if (!word_routine(chip_, false, r[5], ax)) {
                    out = {0x00, 0xEE, 0x00, 0x00}; // device-side choice: a failed routine
                    break;                          // answers a header the host refuses
                }
                out.insert(out.end(), {uint8_t(ax), uint8_t(ax >> 8)});
                break;
            }
            out.insert(out.end(), {uint8_t(chip_.reg0), uint8_t(chip_.reg0 >> 8)});
            break;
        case 0x4C:
            if (r[5] >= 1) {
                uint16_t ax = uint16_t(r[6] << 8 | r[7]);
                if (!word_routine(chip_, true, r[5], ax)) {
                    out = {0x00, 0xEE, 0x00};
                    break;
                }
                out.push_back(0x4C);
                break;
            }
            chip_.reg0 = uint16_t(r[6] << 8 | r[7]);
            out.push_back(0x4C);
            break;
        case 0xFF:
            break;
        default:
            out.clear();
            break; // device-side choice: unknown commands answer nothing
        }
    }

    void adapter(const uint8_t* r, std::vector<uint8_t>& out) {
        const uint8_t sub = r[3];
        out = {0x00, 0xFF, 0x00, sub};
        switch (sub) {
        case 0x01: {
            uint8_t text[48] = {};
            std::memcpy(text, version_.data(), std::min<size_t>(version_.size(), 47));
            out.insert(out.end(), text, text + 48);
            break;
        }
        case 0x03:
            out.insert(out.end(), clock_, clock_ + 2);
            break;
        case 0x05:
            out.push_back(kLevelScale);
            break;
        case 0x04:
            selclk_ = r[4];
            break;
        case 0x06:
            level_ = r[4];
            break;
        case 0x0A:
            if (r[4] == 0) start_.disconnected();
            state_[0] = r[4];
            state_[1] = r[5];
            if (r[4] == 0) start_.release(chip_, status_);
            break;
        case 0x0C:
            setwait_ = r[4];
            break;
        case 0x10:
            rate_ = uint16_t(r[4] << 8 | r[5]);
            break;
        case 0x07: {
            uint8_t b[5];
            status_.reply(chip_, kLevelScale, b);
            out.insert(out.end(), b, b + 5);
            break;
        }
        case 0x09:
            rerun_ = false;
            cpu_.breakIn();
            if (!cpu_.ignoresBreak()) setRunning(false);
            break;
        case 0x0B:
            if (r[4] != 0xFF && r[4] != 0xFE) rerun_ = false; // the driver's reset takes over
            if (OcdStartup::keepsRunning(r[4]) && cpu_.running()) {
                cpu_.halt();
                start_.resetRunning(chip_, r[4]);
                cpu_.start();
            } else {
                // device-side choice: a pin-control code changes the reset
                // signal's masking and does not stop a running program.
                if (r[4] != 0xFF && r[4] != 0xFE && !start_.pinControl(r[4])) cpu_.halt();
                start_.reset(chip_, r[4], status_);
            }
            status_.maskReset(start_.resetMasked());
            out = {securityReply(r[4]), 0xFF, 0x00, 0x0B};
            if (resetReplySet_ && r[4] == resetReply_[0]) out[0] = resetReply_[1];
            break;
        case 0x02:
            std::memcpy(param_, r + 4, sizeof param_);
            break;
        case 0x0E:
            out.insert(out.end(), {uint8_t(hwFirst_ >> 8), uint8_t(hwFirst_), uint8_t(model() >> 8),
                                   uint8_t(model())});
            break;
        case 0x15:
            out.insert(out.end(), ctlboard_, ctlboard_ + 4);
            break;
        case 0x12:
            rrm_.readrec(chip_, cpu_, out);
            break;
        case 0x13:
            rrm_.setrec(r + 4);
            break;
        case 0x16: {
            const uint32_t c = runCount();
            out.insert(out.end(),
                       {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            break;
        }
        default:
            break;
        }
    }

    void local(const uint8_t* r, std::vector<uint8_t>& out) {
        out.assign(r, r + 4);
        switch (r[3]) {
        case 0x01:
        case 0x08:
            out.push_back(r[4]);
            break;
        case 0x02: {
            const size_t len = size_t(r[4]) * r[5];
            const uint32_t a =
                uint32_t(r[6]) | uint32_t(r[7]) << 8 | uint32_t(r[8]) << 16 | uint32_t(r[9]) << 24;
            for (size_t i = 0; i < len; ++i) {
                const uint32_t at = a + uint32_t(i);
                out.push_back(at >= 0xDE00 && at < 0xDE00 + sizeof nick_ ? nick_[at - 0xDE00] : 0);
            }
            break;
        }
        case 0x07:
            out.push_back(0);
            break;
        case 0x09:
            if (r[4] == 0x02) {
                out.push_back(0x02);
                out.insert(out.end(), 52, 0);
            } else {
                // SETSTATE 0 over the radio: the 13-byte form 09 09 with
                // primary 0; the 5-byte forms carry no primary.
                if (r[4] == 0x09 && r[5] == 0) {
                    start_.disconnected();
                    start_.release(chip_, status_);
                }
                out.push_back(0x09);
            }
            break;
        default:
            out.push_back(0);
            break;
        }
    }

    AdapterKind kind_;
    XwMaint maint_;
    ReplyFails fails_;
    OcdRrm rrm_;
    Chip0 chip_;
    Cpu cpu_{chip_};
    OcdStartup start_;
    // device-side choice: GETLEVEL answers the level byte of 4.3 V, 43, so
    // that status byte 4 reads the supply in tenths of a volt; SETLEVEL's
    // byte is the threshold of the state indication, in the same units.
    static constexpr uint8_t kLevelScale = 43;
    uint8_t level_ = 0;
    uint8_t nick_[204] = {};
    Taps2Local taps_{nick_, sizeof nick_};
    // device-side choice: identification 01 02, version "V4.06a", the
    // adapter's 5 MHz clock.
    uint8_t ident_[2] = {0x01, 0x02};
    FlashService flash_;
    uint8_t param_[10] = {};
    uint8_t refusal_ = 2;
    bool onceSet_ = false; // security once: the next check of onceCode_ answers onceReply_
    uint8_t onceCode_ = 0, onceReply_ = 0;
    uint32_t onceSkip_ = 0;
    // "resetreply CODE VALUE": the reply byte to reset code byte CODE.
    uint8_t resetReply_[2] = {};
    bool resetReplySet_ = false;
    // GETCOUNT: the instructions that the CPU executed since the last
    // RESUME, unless the count switch set a value.
    uint16_t hwFirst_ = 0x0001;
    LtFirmwareQuery ltQuery_;
    // HWVERSION's second word, the model code: 0x4100 for the TAPSTICK2.
    // device-side choice: 0x0002 for the XWA, XWD and LT/PX-1.
    uint16_t model() const { return kind_ == AdapterKind::Taps ? 0x4100 : 0x0002; }
    uint64_t runFrom_ = 0;
    bool countSet_ = false;
    uint32_t count_ = 0;
    uint32_t runCount() {
        if (countSet_) return count_;
        const uint64_t n = cpu_.executed() - runFrom_;
        return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    }
    // The checking resets 0x63 and 0x83 compare SETPARAM's ten bytes with the
    // chip's ID: 0 when they match, else the refusal switch (2 or 3); a
    // switch of 1 answers 1 to every check. Other resets answer 0.
    uint8_t securityReply(uint8_t code) {
        if (code != 0x63 && code != 0x83 && code != 0x23) return 0;
        if (onceSet_ && code == onceCode_ && onceSkip_ > 0) {
            --onceSkip_;
        } else if (onceSet_ && code == onceCode_) {
            onceSet_ = false;
            return onceReply_;
        }
        if (refusal_ == 1) return 1;
        for (int i = 0; i < 10; ++i)
            if (chip_.read(uint32_t(133 + i)) != param_[i]) return refusal_;
        return 0;
    }
    uint8_t ctlboard_[4] = {};
    std::string version_ = "V4.06a";
    uint8_t clock_[2] = {0x05, 0x00};
    OcdStatus status_;
    bool runSet_ = false; // the status shows a run that RESUME started
    bool rerun_ = false;  // an outside reset under emulation restarts the program
    bool needConfig_ = false;
    // What SELCLK, SETWAIT, SETRATE and SETSTATE stored.
    uint8_t selclk_ = 0, setwait_ = 0;
    uint16_t rate_ = 0;
    uint8_t state_[2] = {0, 0xFF};
};

const Verb<OcdAdapter::VerbFn> OcdAdapter::kVerbs[] = {
    {"peek", "ADDR N", 2, 2, &OcdAdapter::verbPeek},
    {"poke", "ADDR HEX", 2, 2, &OcdAdapter::verbPoke},
    {"reg0", "[VALUE]", 0, kAnyWords, &OcdAdapter::verbReg0},
    {"ident", "A B", 2, 2, &OcdAdapter::verbIdent},
    {"version", "TEXT", 1, 1, &OcdAdapter::verbVersion},
    {"clock", "target|adapter|none", 1, 1, &OcdAdapter::verbClockSource},
    {"clock", "MHZ KHZ10", 2, 2, &OcdAdapter::verbClock},
    {"param", "", 0, 0, &OcdAdapter::verbParam},
    {"security once", "CODE REPLY [SKIP]", 2, 3, &OcdAdapter::verbSecurityOnce},
    {"security", "1|2|3", 1, 1, &OcdAdapter::verbSecurity},
    {"resetreply", "CODE VALUE", 2, 2, &OcdAdapter::verbResetReply},
    {"resetreply", "off", 1, 1, &OcdAdapter::verbResetReplyOff},
    {"ctlboard", "HEX", 1, 1, &OcdAdapter::verbCtlboard},
    {"hwversion", "N", 1, 1, &OcdAdapter::verbHwversion},
    {"count", "[N]", 0, kAnyWords, &OcdAdapter::verbCount},
    {"stored", "", 0, kAnyWords, &OcdAdapter::verbStored},
    {"fail", "aCMD|mCMD [N [SKIP]]", 1, 3, &OcdAdapter::verbFail},
    {"rrm", "[flag N]", 0, kAnyWords, &OcdAdapter::verbRrm},
};

std::string OcdAdapter::control(const std::vector<std::string>& a) {
    const std::string cpu = cpu_.control(a);
    if (!cpu.empty()) return cpu;
    if (kind_ == AdapterKind::Taps) {
        const std::string own = taps_.control(a);
        if (own != "err bad update command" && !own.empty()) return own;
    }
    auto lk = cpu_.lock();
    if (const Verb<VerbFn>* v = findVerb(kVerbs, a)) {
        const std::string own = (this->*v->run)(a);
        if (!own.empty()) return own;
    }
    // An outside reset stops a running program; the chip comes out of
    // it in the monitor, or under power-off reset emulation runs the
    // program again from the reset vector once the reset ends.
    // device-side choice: while the driver masks the reset signal (pin
    // control code 2) the program runs on through it.
    if (a[0] == "reset" && a.size() == 2 && a[1] != "release" && cpu_.running() &&
        !start_.resetMasked()) {
        cpu_.halt();
        rerun_ = start_.emulating();
        if (!rerun_) start_.resetIntoMonitor(chip_, status_);
        setRunning(false);
    }
    std::string reply = boardControl(a);
    rerunAfterReset();
    return reply;
}

} // namespace

std::unique_ptr<Board> makeTapsBoard(const BoardSpec& spec) {
    return std::make_unique<OcdAdapter>(AdapterKind::Taps, spec);
}
std::unique_ptr<Board> makeXwBoard(const BoardSpec& spec) {
    return std::make_unique<OcdAdapter>(AdapterKind::Xw, spec);
}
std::unique_ptr<Board> makeLtpxBoard(const BoardSpec& spec) {
    return std::make_unique<OcdAdapter>(AdapterKind::Serial, spec);
}

} // namespace hwsim
