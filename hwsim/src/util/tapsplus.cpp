// The TAPSTICK+ of the ZJQ0S family: the first core's TAPSTICK answers its
// adapter and monitor commands; 0F reports the power-on detection.
#include "tapsplus.h"

#include "../link/verbs.h"

namespace hwsim {

namespace {

class TapsPlus : public Board {
  public:
    explicit TapsPlus(const BoardSpec& spec) : inner_(makeTapsBoard(spec)) {}
    size_t requestLength(const uint8_t* p, size_t n) override {
        if (n >= 4 && isPower(p)) return 4;
        return inner_->requestLength(p, n);
    }
    void handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out) override {
        if (n == 4 && isPower(q)) {
            out = {0x00, 0xFF, 0x00, 0x0F, uint8_t(powerOn_ ? 0x01 : 0x00)};
            return;
        }
        inner_->handle(q, n, out);
    }
    void written(const uint8_t* p, size_t n) override { inner_->written(p, n); }
    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                   std::vector<uint8_t>& out) override {
        return inner_->ioctl(code, in, outSize, out);
    }
    // The board commands (kVerbs), then the TAPSTICK's.
    std::string control(const std::vector<std::string>& a) override;

  private:
    using VerbFn = std::string (TapsPlus::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];

    // Bit 0 of 0F's byte (on: the target's power is on).
    std::string verbPoc(const std::vector<std::string>& a) {
        if (a[1] != "on" && a[1] != "off") return "";
        powerOn_ = a[1] == "on";
        return "ok";
    }
    static bool isPower(const uint8_t* p) {
        return p[0] == 0x00 && p[1] == 0xFF && p[2] == 0x00 && p[3] == 0x0F;
    }
    std::unique_ptr<Board> inner_;
    bool powerOn_ = true;
};

const Verb<TapsPlus::VerbFn> TapsPlus::kVerbs[] = {
    {"poc", "on|off", 1, 1, &TapsPlus::verbPoc},
};

std::string TapsPlus::control(const std::vector<std::string>& a) {
    const std::string own = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    return own.empty() ? inner_->control(a) : own;
}

} // namespace

std::unique_ptr<Board> makeTapsPlusAny(const BoardSpec& spec) {
    if (spec.keys.count("chip")) return std::make_unique<TapsPlus>(spec);
    return makeUtilBoard(spec);
}

} // namespace hwsim
