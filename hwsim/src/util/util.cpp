// The emulators and adapters that only the utilities talk to (ORBPOD ZJQ0R,
// ZJQ0S and WYQ0, the first TAPSTICK generation): the USB driver's
// information and set-up requests, what the host wrote, the monitor read of
// their control memory and the update mode.
#include "../link/board.h"
#include "../link/verbs.h"
#include "update.h"

#include <cstdlib>

namespace hwsim {

namespace {

class UtilBoard : public Board {
  public:
    // device-side choice: a write that is neither the monitor read nor of
    // the update mode is one request, answered by nothing.
    size_t requestLength(const uint8_t* p, size_t n) override {
        if (update_.owns(p, n)) return update_.requestLength(p, n);
        if (n >= 1 && p[0] == 0x0D) return n >= 8 ? 8 : 0;
        return n;
    }
    void handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out) override {
        if (update_.owns(q, n)) return update_.handle(q, n, out);
        if (q[0] == 0x0D && n == 8) {
            const uint32_t count = uint32_t(q[2] | q[3] << 8);
            const uint32_t a = uint32_t(q[4] | q[5] << 8 | q[6] << 16 | uint32_t(q[7]) << 24);
            for (uint32_t i = 0; i < count; ++i)
                out.push_back(mem_.get(a + i));
        }
    }
    void written(const uint8_t* p, size_t n) override {
        batches_.push_back(writeRecord(p, n));
        if (batches_.size() > 64) batches_.erase(batches_.begin());
    }
    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t,
                   std::vector<uint8_t>& out) override {
        return emuDriverIoctl(code, in, out);
    }
    // The board commands (kVerbs), then the update mode's (update.h).
    std::string control(const std::vector<std::string>& a) override;

  private:
    using VerbFn = std::string (UtilBoard::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];

    // The writes since the last look ("N:HEX", the first 64 bytes).
    std::string verbBatches(const std::vector<std::string>&) {
        std::string s = "ok";
        for (const std::string& x : batches_)
            s += " " + x;
        batches_.clear();
        return s;
    }
    // The control memory (hex).
    std::string verbFw(const std::vector<std::string>& a) {
        const uint32_t at = uint32_t(std::strtoul(a[1].c_str(), nullptr, 16));
        const uint32_t n = uint32_t(std::strtoul(a[2].c_str(), nullptr, 16));
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < n && i < 0x1000; ++i)
            bytes.push_back(mem_.get(at + i));
        return hexReply(bytes.data(), bytes.size());
    }

    std::vector<std::string> batches_;
    ControlMemory mem_;
    UpdateMode update_{mem_};
};

const Verb<UtilBoard::VerbFn> UtilBoard::kVerbs[] = {
    {"batches", "", 0, kAnyWords, &UtilBoard::verbBatches},
    {"fw", "ADDR N", 2, 2, &UtilBoard::verbFw},
};

std::string UtilBoard::control(const std::vector<std::string>& a) {
    const std::string own = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    if (!own.empty()) return own;
    const std::string up = update_.control(a);
    return up.empty() ? "err unknown board command" : up;
}

} // namespace

std::unique_ptr<Board> makeUtilBoard(const BoardSpec&) {
    return std::make_unique<UtilBoard>();
}

} // namespace hwsim
