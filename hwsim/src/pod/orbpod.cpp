// The ORBPOD in-circuit emulator: batches framed command by command from
// their 4-byte headers over a sparse 32-bit word space, the watch slots that
// follow every reply, the emulator's device I/O control, and fault switches
// for unstable status reads.
#include "../link/board.h"
#include "../link/verbs.h"
#include "podcpu.h"
#include "podmon.h"
#include "podtrc.h"
#include "../util/selftest.h"
#include "../util/update.h"

#include "mvxdevwire.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace hwsim {

namespace {

using mvxwire::get32;

constexpr uint32_t kStatusS = 0x8000008;
constexpr uint32_t kBreakBlock = 0x8001000;
constexpr uint32_t kMailbox = 0xE2480, kMonitorStart = 0xE2400, kBreakIn = 0x8000020;
constexpr uint32_t kTimerCommand = 0x8030008;
constexpr uint32_t kTracePos = 0x8020010, kTraceCount = 0x8020014;
constexpr uint32_t kControl = 0x8000000, kDone = 0xE2484, kMainClock = 0x8000070;
// The pending conditions and the words that clear bits 0, 2 and 3.
constexpr uint32_t kPending = 0x800000C, kPendingBits = 0xD;
constexpr uint32_t kClearPending[3][2] = {{0x8000028, 1}, {0x800002C, 4}, {0x800003C, 8}};
// The bits of S that a control request may set.
constexpr uint32_t kSettableS =
    0x1 | 0x7C | 0x200 | 0x400 | 0x8000 | 0x10000 | 0x40000 | 0x80000 | 0x200000;
constexpr size_t kSlots = 16;
constexpr size_t kStatusRecord = 88;
// device-side choice: at most this many writes are kept for read-back.
constexpr size_t kKeptBatches = 64;
constexpr uint32_t kCellRead = 0x400000, kCellWrite = 0x600000;

// The target address of a mirror word of the RAM kinds (expansion RAM
// from 0xA0000, high-speed RAM among the words from 0xE0000); -1 for others.
int64_t mirrorRamAddress(uint32_t a) {
    if (a & 3) return -1;
    if (a >= 0xA0000 + 4 * 0xC000u && a <= 0xA0000 + 4 * 0xF7FFu) return (a - 0xA0000) / 4;
    const uint32_t hsFirst = 0xE0000 + 4 * (0xFB00u - 0xF800), hsLast = 0xE0000 + 4 * (0xFEFFu - 0xF800);
    if (a >= hsFirst && a <= hsLast) return 0xF800 + (a - 0xE0000) / 4;
    return -1;
}

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

std::string hexOf(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

using Space = PodSpace;

struct Slot {
    bool used = false;
    uint32_t address = 0, mask = 0, expected = 0;
    uint16_t timeout = 0;
};

class Orbpod : public Board {
  public:
    Orbpod() {
        for (size_t i = 0; i < kStatusRecord; ++i)
            status_[i] = uint8_t(i); // device-side choice: the record counts up
        // Model, revision, firmware V1.08 and edition; the control board and
        // the I/O board; no option boards; the identification word 0.
        const uint16_t head[] = {0x0101, 1, 0x0108, 0, 0x0201, 0x0100, 0x0102, 0,
                                 0x0301, 0x0100, 0,      0, 0,      0,      0, 0};
        for (size_t i = 0; i < 16; ++i) {
            status_[2 * i] = uint8_t(head[i]);
            status_[2 * i + 1] = uint8_t(head[i] >> 8);
        }
        selfTest_.resetValues([this](uint32_t a, uint32_t v) { mem_.setWord(a, v); });
    }

    size_t requestLength(const uint8_t* p, size_t n) override {
        if (update_.owns(p, n)) return update_.requestLength(p, n);
        if (n < 4) return 0;
        const uint16_t count = get16(p + 2);
        switch (p[0]) {
        case 0x00:
        case 0x0D:
            return 8;
        case 0x01:
        case 0x0E:
            return 8 + size_t(count);
        case 0x02:
            return 4 + 4 * size_t(count);
        case 0x03:
            return 4 + 8 * size_t(count);
        case 0x04:
            return 4 + 12 * size_t(count);
        case 0x0A:
            return 4 + size_t(count);
        case 0x0B:
            return 20;
        case 0x0F:
            return 8 + 4 * size_t(p[2]);
        default:
            return 4; // 08, 0C, 70; device-side choice: unknown opcodes too
        }
    }

    void written(const uint8_t* p, size_t n) override {
        if (writes_ == 0) firstLone_ = n == 4 && p[0] == 0x0C && p[1] == 4 && !p[2] && !p[3];
        ++writes_;
        batches_.push_back(writeRecord(p, n));
        if (batches_.size() > kKeptBatches) batches_.erase(batches_.begin());
    }

    void handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out) override {
        auto lk = cpu_.lock();
        if (update_.owns(q, n)) return update_.handle(q, n, out);
        const uint16_t count = get16(q + 2);
        switch (q[0]) {
        case 0x00:
            readBlock(get32(q + 4), count, out);
            return reply(out, false);
        case 0x01:
            for (uint16_t i = 0; i < count; ++i)
                mem_.set(get32(q + 4) + i, selfTest_.storedByte(get32(q + 4) + i, q[8 + i]));
            return wrote(get32(q + 4), count);
        case 0x02:
            for (uint16_t i = 0; i < count; ++i)
                put32(out, readWord(get32(q + 4 + 4 * i)));
            return reply(out, false);
        case 0x03: {
            // device-side choice: a timer command acts after the batch's
            // other words, so that the flags written with it are cleared.
            bool timerCommand = false;
            for (uint16_t i = 0; i < count; ++i) {
                const uint32_t a = get32(q + 4 + 8 * i);
                mem_.setWord(a, selfTest_.storedWord(a, get32(q + 8 + 8 * i)));
                if (a == kTimerCommand)
                    timerCommand = true;
                else
                    wrote(a, 4);
            }
            if (timerCommand) wrote(kTimerCommand, 4);
            return;
        }
        case 0x04:
            for (uint16_t i = 0; i < count; ++i) {
                const uint8_t* t = q + 4 + 12 * i;
                const uint32_t a = get32(t);
                mem_.setWord(a,
                             selfTest_.storedWord(a, (mem_.word(a) & get32(t + 4)) | get32(t + 8)));
                wrote(a, 4);
            }
            return;
        case 0x08:
            out.assign(status_, status_ + kStatusRecord);
            return reply(out, false);
        case 0x0A:
            if (count >= 12) fill(get32(q + 4), get32(q + 8), get32(q + 12));
            return;
        case 0x0B:
            watch(q);
            return;
        case 0x0C:
            if (q[2] == 1) reply(out, true);
            return;
        case 0x0D:
            for (uint16_t i = 0; i < count; ++i)
                out.push_back(fw_.get(get32(q + 4) + i));
            return reply(out, false);
        case 0x0E:
            for (uint16_t i = 0; i < count; ++i)
                fw_.set(get32(q + 4) + i, q[8 + i]);
            return;
        case 0x0F: {
            // device-side choice: the result is the sum of the arguments.
            uint32_t sum = 0;
            for (uint8_t i = 0; i < q[2]; ++i)
                sum += get32(q + 8 + 4 * i);
            lastCall_ = get32(q + 4);
            put32(out, callStatus_);
            put32(out, sum);
            return reply(out, false);
        }
        case 0x70:
            level_ = q[1];
            return;
        default:
            (void)n;
            return;
        }
    }

    // The emulator's USB device driver: an information query of 12 bytes,
    // the configuration, pipe selection and abort.
    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t,
                   std::vector<uint8_t>& out) override {
        return emuDriverIoctl(code, in, out);
    }

    // Commands (numbers in hex): word ADDR [VALUE], poke ADDR HEX, peek ADDR
    // N, fw ADDR N (the control memory), fwpoke ADDR HEX and update ...
    // (update.h), status S (the settable bits of S), unstable
    // s|brk|codes|ADDR N, monitor 0|1
    // (the monitor start flag), nodone 0|1, nostart 0|1 (the monitor never
    // starts), clockdrop 0|1 (main clock bit 21 reads back clear), ident V
    // (the status record's word at 22), batches, first, level, callstatus V,
    // lastcall, pending BITS (raises conditions 0, 2, 3 of 0x800000C),
    // covset FIRST LAST BITS (the coverage cells of FIRST-LAST),
    // stuck ADDR BIT 0|1|off (a bit of the word at ADDR reads as the value
    // given), count (instructions executed, hex), wait (until the
    // program stops or holds, at most 10 s), trcfill N (N execution frames
    // in trace memory, podtrc.h).
    // The board commands (kVerbs), then those of the update mode and the
    // self-test model; numbers in hex.
    std::string control(const std::vector<std::string>& a) override;

  private:
    using Lock = std::unique_lock<std::mutex>;
    using VerbFn = std::string (Orbpod::*)(const std::vector<std::string>&, Lock&);
    static const Verb<VerbFn> kVerbs[];

    static uint32_t num(const std::string& t) {
        return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
    }
    static std::string hex32(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08x", v);
        return b;
    }

    std::string verbWord(const std::vector<std::string>& a, Lock&) {
        if (a.size() == 3) mem_.setWord(num(a[1]), num(a[2]));
        return "ok " + hex32(mem_.word(num(a[1])));
    }
    std::string verbPoke(const std::vector<std::string>& a, Lock&) {
        for (size_t i = 0; i + 1 < a[2].size(); i += 2)
            mem_.set(num(a[1]) + uint32_t(i / 2), uint8_t(num(a[2].substr(i, 2))));
        return "ok";
    }
    // peek (the emulator's stores) and fw (service-firmware memory).
    std::string verbPeek(const std::vector<std::string>& a, Lock&) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < num(a[2]) && i < 0x1000; ++i)
            bytes.push_back(a[0] == "peek" ? mem_.get(num(a[1]) + i) : fw_.get(num(a[1]) + i));
        return "ok " + hexOf(bytes.data(), bytes.size());
    }
    std::string verbTrcfill(const std::vector<std::string>& a, Lock&) {
        podTraceFill(mem_, num(a[1]));
        return "ok";
    }
    std::string verbPending(const std::vector<std::string>& a, Lock&) {
        mem_.setWord(kPending, mem_.word(kPending) | (num(a[1]) & kPendingBits));
        return "ok";
    }
    std::string verbStatus(const std::vector<std::string>& a, Lock&) {
        mem_.setWord(kStatusS, (mem_.word(kStatusS) & ~kSettableS) | (num(a[1]) & kSettableS));
        return "ok";
    }
    std::string verbUnstableCount(const std::vector<std::string>& a, Lock&) {
        if (a[1] != "s" && a[1] != "brk") return "";
        (a[1] == "s" ? unstableS_ : unstableBrk_) = int(num(a[2]));
        return "ok";
    }
    std::string verbUnstableWord(const std::vector<std::string>& a, Lock&) {
        unstableAt_[a[1] == "codes" ? 0x8040224 : num(a[1])] = int(num(a[2]));
        return "ok";
    }
    std::string verbBatches(const std::vector<std::string>&, Lock&) {
        std::string s;
        for (const std::string& x : batches_)
            s += " " + x;
        batches_.clear();
        return "ok" + s;
    }
    std::string verbMonitor(const std::vector<std::string>& a, Lock&) {
        mem_.setWord(kMonitorStart, num(a[1]));
        return "ok";
    }
    std::string verbNodone(const std::vector<std::string>& a, Lock&) {
        mon_.noDone = num(a[1]) != 0;
        return "ok";
    }
    std::string verbNostart(const std::vector<std::string>& a, Lock&) {
        noStart_ = num(a[1]) != 0;
        return "ok";
    }
    std::string verbClockdrop(const std::vector<std::string>& a, Lock&) {
        clockDrop_ = num(a[1]) != 0;
        return "ok";
    }
    std::string verbIdent(const std::vector<std::string>& a, Lock&) {
        status_[22] = uint8_t(num(a[1]));
        status_[23] = uint8_t(num(a[1]) >> 8);
        return "ok";
    }
    std::string verbCount(const std::vector<std::string>&, Lock&) {
        char b[24];
        std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(cpu_.executed()));
        return std::string("ok ") + b;
    }
    std::string verbWait(const std::vector<std::string>&, Lock& lk) {
        return cpu_.waitStopped(lk) ? "ok" : "err running";
    }
    std::string verbFirst(const std::vector<std::string>&, Lock&) {
        return firstLone_ ? "ok 1" : "ok 0";
    }
    std::string verbLevel(const std::vector<std::string>&, Lock&) {
        return "ok " + std::to_string(level_);
    }
    std::string verbCallstatus(const std::vector<std::string>& a, Lock&) {
        callStatus_ = num(a[1]);
        return "ok";
    }
    std::string verbLastcall(const std::vector<std::string>&, Lock&) {
        return "ok " + hex32(lastCall_);
    }
    // device-side choice: covset FIRST LAST BITS sets the coverage cell words
    // of the linear addresses FIRST-LAST to 1 or 0 by the bits (0 read, 1
    // written, 2 executed, 3 RAM written), as a measured run would leave them.
    std::string verbCovset(const std::vector<std::string>& a, Lock&) {
        const uint32_t first = num(a[1]), last = num(a[2]), bits = num(a[3]);
        if (last < first || last > 0xFFFFF) return "err range";
        static const uint32_t bases[4] = {0x400000, 0x600000, 0x200000, 0x800000};
        for (uint32_t c = first;; ++c) {
            for (int b = 0; b < 4; ++b)
                mem_.setWord(bases[b] + 4 * c, (bits >> b) & 1);
            if (c == last) break;
        }
        return "ok";
    }

    // A write of N bytes at A: the mailbox's command word runs the command
    // while the monitor waits; the break-in word executes area A or B while
    // the program runs.
    void wrote(uint32_t a, uint32_t n) {
        auto covers = [&](uint32_t x) { return x >= a && x < a + n; };
        // device-side choice: any write of a clear word clears its bit.
        for (const auto& c : kClearPending)
            if (covers(c[0])) mem_.setWord(kPending, mem_.word(kPending) & ~c[1]);
        if (covers(kControl)) control(mem_.word(kControl));
        if (covers(kTimerCommand)) cpu_.timerCommand(mem_.word(kTimerCommand));
        // The tracer's write count reads as the slot after the newest frame:
        // a write of the position sets it, a write of the count only strobes.
        if (covers(kTracePos) || covers(kTraceCount))
            mem_.setWord(kTraceCount, mem_.word(kTracePos));
        const bool running = mem_.word(kStatusS) & 1;
        // device-side choice: nothing runs while the control word holds the
        // reset (bit 1), so that the memory tests may fill the mailbox.
        const bool reset = mem_.word(kControl) & 2;
        if (covers(kMailbox) && !running && !reset && mem_.word(kMonitorStart)) {
            if ((mem_.word(kMailbox) & 0xFF) == 17)
                go();
            else
                mon_.command();
        }
        if (covers(kBreakIn) && running && (mem_.word(kBreakIn) & 0x30))
            mon_.breakIn(mem_.word(kBreakIn) & 0x20);
        if (covers(kBreakIn) && running && (mem_.word(kBreakIn) & 4) &&
            !(mem_.word(kStatusS) & 0x8000))
            forcedBreak();
    }
    // Command 17: the program runs from the save area, one instruction in
    // single-step mode (break-in bit 1), else on the CPU's run thread. Each
    // stop writes the break block afresh; it tells the cause of the last
    // stop.
    void go() { cpu_.start(mem_.word(kBreakIn) & 2); }
    // Break request while running (S bit 15 refuses it): stopped, the
    // forced-break bit in the break block, the done flag set (unless nodone).
    void forcedBreak() { cpu_.forcedBreak(mon_.noDone); }
    // The control word: bit 0 resets the ICE registers; 0x2C with the
    // break-in word 4 starts the monitor
    // (its start flag), a release of the reset line (bit 1) with break-in
    // bit 2 makes it set its done flag. device-side choice: a release
    // without break-in bit 2 while the program is stopped and no condition
    // is pending starts it, as command 17 does.
    void control(uint32_t v) {
        const bool released = (control_ & 2) && !(v & 2);
        // device-side choice: bit 0 set resets the ICE registers (the
        // self-test pulses it with 0x2F, 0x2E before its list).
        if ((v & 1) && !(control_ & 1))
            selfTest_.resetValues([this](uint32_t a, uint32_t r) { mem_.setWord(a, r); });
        control_ = v;
        if (v == 0x2C && mem_.word(kBreakIn) == 4 && !noStart_) mem_.setWord(kMonitorStart, 1);
        if (!released) return;
        if (mem_.word(kBreakIn) & 4) {
            if (!noStart_) mem_.setWord(kDone, 1);
        } else if (!(mem_.word(kStatusS) & 1) && !(mem_.word(kPending) & kPendingBits) &&
                   mem_.word(kMonitorStart)) {
            go();
        }
    }
    // A status location read under the fault switch: each of the next N
    // reads differs from the one before.
    uint32_t unstable(int& left, uint32_t v) {
        if (left <= 0) return v;
        --left;
        return v ^ uint32_t(++flips_ << 24);
    }
    // A different non-zero byte each time.
    uint8_t flipByte() { return uint8_t(++flips_ % 255 + 1); }
    uint32_t readWord(uint32_t a) {
        uint32_t v = selfTest_.readWord(a, mem_.word(a));
        v |= accessBits(a);
        if (a == kMainClock && clockDrop_) return v & ~0x200000u;
        if (a == kStatusS) return unstable(unstableS_, v);
        if (a == kBreakBlock) return unstable(unstableBrk_, v);
        auto it = unstableAt_.find(a);
        if (it != unstableAt_.end() && it->second > 0) {
            --it->second;
            return v ^ flipByte();
        }
        return v;
    }
    // device-side choice: a RAM mirror word shows its byte's access cells
    // as bits 31 (read) and 30 (written).
    uint32_t accessBits(uint32_t a) const {
        const int64_t t = mirrorRamAddress(a);
        if (t < 0) return 0;
        uint32_t bits = 0;
        if (mem_.word(kCellRead + 4 * uint32_t(t)) & 0xFF) bits |= 1u << 31;
        if (mem_.word(kCellWrite + 4 * uint32_t(t)) & 0xFF) bits |= 1u << 30;
        return bits;
    }
    void readBlock(uint32_t a, uint16_t n, std::vector<uint8_t>& out) {
        const size_t from = out.size();
        for (uint16_t i = 0; i < n; ++i)
            out.push_back(selfTest_.readByte(a + i, mem_.get(a + i)));
        for (uint32_t w = (a + 3) & ~3u; w + 4 <= a + uint32_t(n); w += 4)
            out[from + (w - a) + 3] |= uint8_t(accessBits(w) >> 24);
        if (n >= 4 && a == kBreakBlock && unstableBrk_ > 0) {
            const uint32_t v = unstable(unstableBrk_, mem_.word(a));
            out[3] = uint8_t(v >> 24);
        }
        for (auto& [at, left] : unstableAt_)
            if (left > 0 && at >= a && at < uint32_t(a) + n) {
                --left;
                out[at - a] ^= flipByte();
            }
    }
    // device-side choice: byte k of the range takes byte (k & 3) of the
    // value, so packed and mirror stores both fill as words; a range of
    // more than kMaxFill bytes (past every store) fills nothing.
    void fill(uint32_t first, uint32_t last, uint32_t value) {
        if (last >= first && last - first < kMaxFill) mem_.fill(first, last, value);
    }
    static constexpr uint32_t kMaxFill = 16u << 20;
    void watch(const uint8_t* q) {
        const uint16_t slot = get16(q + 18);
        if (slot >= kSlots) return; // device-side choice: past the table is ignored
        slots_[slot] = Slot{true, get32(q + 4), get32(q + 8), get32(q + 12), get16(q + 16)};
    }
    // The data of a reply, then 8 bytes per registered slot. device-side
    // choice: a watch whose condition does not hold when its results are
    // synchronised has timed out (status 1) at once; a reply releases the
    // slots it reported, as the host reads each watch's result once.
    void reply(std::vector<uint8_t>& out, bool sync) {
        for (Slot& s : slots_) {
            if (!s.used) continue;
            const uint32_t v = mem_.word(s.address);
            const bool met = (v & s.mask) == s.expected;
            put16(out, met ? 0 : sync ? 1 : 0);
            put16(out, met || sync ? 1 : 0);
            put32(out, v);
            s = Slot{};
        }
    }

    Space mem_;
    ControlMemory fw_;
    UpdateMode update_{fw_};
    PodMonitor mon_{mem_};
    PodCpu cpu_{mem_};
    std::array<Slot, kSlots> slots_{};
    uint8_t status_[kStatusRecord];
    int unstableS_ = 0, unstableBrk_ = 0;
    // Further locations under the fault switch (ADDR or "codes").
    std::unordered_map<uint32_t, int> unstableAt_;
    // The ICE registers and the stuck bits of the self-test.
    SelfTestModel selfTest_{SelfTestKind::Zjq0};
    uint32_t flips_ = 0;
    uint64_t writes_ = 0;
    bool firstLone_ = false;
    std::vector<std::string> batches_;
    uint8_t level_ = 0;
    uint32_t callStatus_ = 0, lastCall_ = 0;
    uint32_t control_ = 0;
    bool noStart_ = false, clockDrop_ = false;
};

const Verb<Orbpod::VerbFn> Orbpod::kVerbs[] = {
    {"word", "ADDR [VALUE]", 1, 2, &Orbpod::verbWord},
    {"poke", "ADDR HEX", 2, 2, &Orbpod::verbPoke},
    {"peek", "ADDR N", 2, 2, &Orbpod::verbPeek},
    {"fw", "ADDR N", 2, 2, &Orbpod::verbPeek},
    {"trcfill", "N", 1, 1, &Orbpod::verbTrcfill},
    {"pending", "BITS", 1, 1, &Orbpod::verbPending},
    {"status", "S", 1, 1, &Orbpod::verbStatus},
    {"unstable", "s|brk N", 2, 2, &Orbpod::verbUnstableCount},
    {"unstable", "codes|ADDR N", 2, 2, &Orbpod::verbUnstableWord},
    {"batches", "", 0, kAnyWords, &Orbpod::verbBatches},
    {"monitor", "0|1", 1, 1, &Orbpod::verbMonitor},
    {"nodone", "0|1", 1, 1, &Orbpod::verbNodone},
    {"nostart", "0|1", 1, 1, &Orbpod::verbNostart},
    {"clockdrop", "0|1", 1, 1, &Orbpod::verbClockdrop},
    {"ident", "V", 1, 1, &Orbpod::verbIdent},
    {"count", "", 0, kAnyWords, &Orbpod::verbCount},
    {"wait", "", 0, kAnyWords, &Orbpod::verbWait},
    {"first", "", 0, kAnyWords, &Orbpod::verbFirst},
    {"level", "", 0, kAnyWords, &Orbpod::verbLevel},
    {"callstatus", "V", 1, 1, &Orbpod::verbCallstatus},
    {"lastcall", "", 0, kAnyWords, &Orbpod::verbLastcall},
    {"covset", "FIRST LAST BITS", 3, 3, &Orbpod::verbCovset},
};

std::string Orbpod::control(const std::vector<std::string>& a) {
    auto lk = cpu_.lock();
    const std::string own = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a, lk); });
    if (!own.empty()) return own;
    const std::string up = update_.control(a);
    if (!up.empty()) return up;
    const std::string st = selfTest_.control(a);
    if (!st.empty()) return st;
    return "err unknown board command";
}

} // namespace

std::unique_ptr<Board> makeOrbpodBoard(const BoardSpec&) {
    return std::make_unique<Orbpod>();
}

} // namespace hwsim
