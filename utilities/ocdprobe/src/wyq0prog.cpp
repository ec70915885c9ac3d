// The programming threads: the monitor image into the chip's flash, or the
// flash erased, through the adapter's programming channel. Each command
// is one request of the channel; the stop flag is looked at between them.
#include "link.h"
#include "packets.h"
#include "wyq0image.h"

namespace {

void put32be(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}

class ProgLink {
  public:
    explicit ProgLink(const ChkWyq0Job& j) : job_(j) {}

    // REQ written (1000 ms), then LEN reply bytes read within READMS.
    bool send(const std::vector<uint8_t>& req, size_t len, uint32_t readMs) {
        reply_.assign(len, 0);
        return chkExchange(req.data(), uint32_t(req.size()), 1000, reply_.data(), uint32_t(len),
                           readMs) == 1;
    }

    bool stopped() const { return job_.stop && job_.stop->load(); }
    bool pause(DWORD ms) {
        Sleep(ms);
        return !stopped();
    }

    // A chip frame: direct (LENS the replies' lengths, each answer with
    // time-out WAIT) or polled (the adapter's 12-byte reply, then one status
    // request per answer). READMS the direct read's time-out; BLOCK 1 for a
    // data block followed by more, 2 for the last.
    bool frame(const std::vector<uint8_t>& f, const std::vector<uint16_t>& lens, uint32_t wait,
               uint32_t readMs, bool polled, int block = 0) {
        if (stopped()) return false;
        std::vector<uint8_t> r = {0x00, uint8_t(job_.ltpx1 ? 0xFC : 0x02), 0, 0};
        if (polled) {
            r.insert(r.end(), {0x00, 0x01});
            put32be(r, block ? 10000000 : 1000000);
        } else {
            r.push_back(uint8_t(lens.size()));
            for (uint16_t l : lens) // the chip's answer behind the adapter's 7 bytes
                r.insert(r.end(), {uint8_t((l - 7) >> 8), uint8_t(l - 7)});
            r.push_back(uint8_t(lens.size()));
            for (size_t i = 0; i < lens.size(); ++i)
                put32be(r, wait);
        }
        r.insert(r.end(), f.begin(), f.end());
        r[2] = uint8_t((r.size() - 4) >> 8);
        r[3] = uint8_t(r.size() - 4);
        if (lens.empty() && !polled) { // the speed frame: no answer
            const bool ok = send(r, 0, 0);
            Sleep(10);
            return ok;
        }
        if (polled) {
            if (!send(r, 12, block ? readMs : 3000)) return false;
            for (uint16_t l : lens)
                if (!status(uint8_t(l - 7), wait)) return false;
            return acked(block);
        }
        for (size_t i = 0; i < lens.size(); ++i) {
            const bool ok = i == 0 ? send(r, lens[i], readMs) : send({}, lens[i], readMs);
            if (!ok || (job_.ltpx1 && reply_[0] == 0xFF)) return false;
        }
        return acked(block);
    }
    // The last reply acknowledges; the TAPSTICK2's data blocks are not
    // examined, the LT/PX-1's only at the last.
    bool acked(int block) const {
        if ((block && !job_.ltpx1) || block == 1) return true;
        return reply_.size() >= 10 && reply_[0] < 0xFF && reply_[9] == 0x06;
    }
    bool status(uint8_t len, uint32_t wait) {
        std::vector<uint8_t> r = {0x00, 0x02, 0x00, 0x0D, 0x01, 0x00, len, 0x01};
        put32be(r, wait);
        r.insert(r.end(), {0x01, 0x01, 0x70, 0x8F, 0x03});
        return send(r, size_t(len) + 7, wait / 1000 + 3000);
    }

    // The commands of the link; POLLED the TAPSTICK2's variant.
    bool sync(bool polled) { return frame(chkChipCommand(0x00, {}), {12}, 1000000, 3000, polled); }
    bool frequency(bool polled) {
        uint8_t d[4];
        if (!chkWyq0FreqBytes(job_.fKHz * 0.001, d)) return false;
        return frame(chkChipCommand(0x90, {d[0], d[1], d[2], d[3]}), {12}, 1000000,
                     job_.ltpx1 ? 5000 : 3000, polled);
    }
    bool speed() { return frame(chkChipCommand(0x9A, {6}), {}, 0, 0, false); }
    bool erase(bool polled) {
        return frame(chkChipCommand(0x20, {}), {12}, 60000000, 65000, polled);
    }
    bool program(bool polled) {
        return frame(chkChipCommand(0x40, {0, 0, 0, 0, 0x1F, 0xFF}), {12}, 30000000, 35000, polled);
    }
    bool blocks(bool polled) {
        for (uint32_t at = 0; at < kChkWyq0ImageSize; at += 256) {
            const bool last = at + 256 == kChkWyq0ImageSize;
            const std::vector<uint8_t> f = chkChipData(job_.image + at, 256, last);
            bool ok = false;
            for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
                if (!job_.ltpx1 && !pause(100)) return false;
                ok = frame(f, last ? std::vector<uint16_t>{13, 12} : std::vector<uint16_t>{13},
                           10000000, 12000, polled, last ? 2 : 1);
            }
            if (!ok) return false;
        }
        return true;
    }

    bool runTapstick2() {
        const bool polled = job_.port != 0;
        const ChkMonParams& p = job_.params;
        uint32_t values[11];
        if (!cmd_.progMode(0x10, {0})) return false;
        if (!chkWyq0ProgParams(job_.fKHz, p, job_.port, values)) return false;
        std::vector<uint8_t> ops;
        for (uint32_t v : values)
            put32be(ops, v);
        // Monitor command 15: its 5-byte reply within 1000 ms, byte 4 0.
        if (stopped() || !send(chkFormMonitor(0x15, ops, uint16_t(ops.size() + 1)), 5, 1000) ||
            reply_[0] != 0x00 || reply_[1] != 0x01 || reply_[4] != 0)
            return false;
        if (stopped() || !cmd_.progMode(0x11, {uint8_t(polled ? 2 : 0), uint8_t(p.p724)}) ||
            stopped() || !cmd_.progMode(0x16, {}))
            return false;
        if (!sync(polled) || !pause(100) || !frequency(polled)) return false;
        if (!polled) {
            if (!pause(100)) return false;
            speed();
            cmd_.progMode(0x12, {6});
            if (!pause(100) || !sync(false)) return false;
        }
        if (!pause(100) || !erase(polled)) return false;
        if (job_.erase) return true;
        return pause(100) && program(polled) && blocks(polled);
    }

    bool runLtpx1() {
        auto lines = [this](uint8_t a, uint8_t b) {
            const uint8_t ops[2] = {a, b};
            cmd_.adapter32(0x01, ops);
        };
        auto setSpeed = [this](uint32_t s) {
            uint8_t ops[2] = {};
            chkWyq0SpeedParts(s, &ops[0], &ops[1]);
            cmd_.adapter32(0x02, ops);
        };
        lines(0, 0);
        Sleep(20);
        lines(1, 1);
        Sleep(20);
        lines(0, 1);
        Sleep(60);
        setSpeed(832);
        for (int i = 0; i < 2; ++i) {
            if (stopped()) return false;
            const std::vector<uint8_t> r = {0x00, 0xFE, 0x00, 0x21, 0x00};
            if (!send(r, 4, 1000)) return false;
            Sleep(i == 0 ? 10 : 20);
        }
        if (!sync(false) || !pause(100) || !frequency(false) || !pause(100)) return false;
        speed();
        setSpeed(208);
        if (!pause(100) || !sync(false) || !pause(20) || !erase(false)) return false;
        if (job_.erase) return true;
        return pause(100) && program(false) && blocks(false);
    }

  private:
    const ChkWyq0Job& job_;
    ChkCommands cmd_{nullptr};
    std::vector<uint8_t> reply_;
};

} // namespace

DWORD WINAPI chkWyq0ProgThread(void* p) {
    const ChkWyq0Job& job = *static_cast<const ChkWyq0Job*>(p);
    ProgLink link(job);
    const bool ok = job.ltpx1 ? link.runLtpx1() : link.runTapstick2();
    return ok ? 0 : DWORD(-1);
}
