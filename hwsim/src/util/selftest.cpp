// The self-test side of the emulators: registers from the utility's data
// files, cells that keep only some bits, stuck bits, the counter fill.
#include "selftest.h"

#include <algorithm>
#include <cstdlib>

namespace hwsim {

namespace {

struct Run {
    uint32_t first, last, set, writable, compare, initial, initialMask;
};

#define REGRUN(f, l, s, w, c, i, m)                                                                \
    {uint32_t(f), uint32_t(l), uint32_t(s), uint32_t(w), uint32_t(c), uint32_t(i), uint32_t(m)},
const Run kZjq0[] = {
#include "../../../utilities/podutil/data/zjq0_regs.inc"
};
const Run kZjq0r[] = {
#include "../../../utilities/podutil/data/zjq0r_regs.inc"
};
const Run kWyq0[] = {
#include "../../../utilities/podutil/data/wyq0_regs.inc"
};
#undef REGRUN

} // namespace

SelfTestModel::SelfTestModel(SelfTestKind kind) {
    const Run* runs = nullptr;
    size_t n = 0;
    switch (kind) {
    case SelfTestKind::Zjq0:
        runs = kZjq0, n = std::size(kZjq0);
        break;
    case SelfTestKind::Zjq0r:
        runs = kZjq0r, n = std::size(kZjq0r);
        // device-side choice: the RAM areas hold one memory byte a word.
        cells_ = {{0x1102000, 0x113FB80, 0xFF}, {0x2038000, 0x203FB80, 0xFF}};
        break;
    case SelfTestKind::Wyq0:
        runs = kWyq0, n = std::size(kWyq0);
        // The register buffers of three-bit and eleven-bit cells.
        cells_ = {{0x10061000, 0x10062000, 0x07FF07FF}, {0x60001000, 0x60005000, 0x07070707}};
        break;
    case SelfTestKind::Zjq0s:
        break;
    }
    for (size_t i = 0; i < n; ++i)
        for (uint32_t a = runs[i].first; a <= runs[i].last; a += 4) {
            // The reset value: the bits that must be 1 under the initial
            // mask; bits outside the writable mask always read so.
            regs_[a] = {runs[i].writable, runs[i].initial & (runs[i].initialMask | runs[i].writable)};
            order_.push_back(a);
            low_ = std::min(low_, a);
            high_ = std::max(high_, a + 3);
        }
    for (const Cells& c : cells_) {
        low_ = std::min(low_, c.start);
        high_ = std::max(high_, c.end - 1);
    }
}

uint8_t SelfTestModel::storedByte(uint32_t a, uint8_t v) const {
    if (a < low_ || a > high_) return v;
    const unsigned shift = 8 * (a & 3);
    auto it = regs_.find(a & ~3u);
    if (it != regs_.end()) {
        const uint8_t w = uint8_t(it->second.writable >> shift);
        return uint8_t((v & w) | (uint8_t(it->second.reset >> shift) & ~w));
    }
    for (const Cells& c : cells_)
        if (a >= c.start && a < c.end) return uint8_t(v & (c.bits >> shift));
    return v;
}

uint32_t SelfTestModel::storedWord(uint32_t a, uint32_t v) const {
    if (a < low_ || a > high_) return v;
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i)
        out |= uint32_t(storedByte(a + i, uint8_t(v >> (8 * i)))) << (8 * i);
    return out;
}

void SelfTestModel::resetValues(const std::function<void(uint32_t, uint32_t)>& put) const {
    for (uint32_t a : order_)
        put(a, regs_.at(a).reset);
}

uint8_t SelfTestModel::readByte(uint32_t a, uint8_t v) const {
    for (const Stuck& s : stuck_)
        if (s.at + s.bit / 8 == a)
            v = s.one ? uint8_t(v | 1u << (s.bit % 8)) : uint8_t(v & ~(1u << (s.bit % 8)));
    return v;
}

uint32_t SelfTestModel::readWord(uint32_t a, uint32_t v) const {
    if (stuck_.empty()) return v;
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i)
        out |= uint32_t(readByte(a + i, uint8_t(v >> (8 * i)))) << (8 * i);
    return out;
}

std::string SelfTestModel::control(const std::vector<std::string>& a) {
    if (a.size() != 4 || a[0] != "stuck") return "";
    const uint32_t at = uint32_t(std::strtoul(a[1].c_str(), nullptr, 16)) & ~3u;
    const uint32_t bit = uint32_t(std::strtoul(a[2].c_str(), nullptr, 16));
    if (bit > 31) return "err bit";
    auto same = [&](const Stuck& x) { return x.at == at && x.bit == bit; };
    if (a[3] == "off") {
        stuck_.erase(std::remove_if(stuck_.begin(), stuck_.end(), same), stuck_.end());
        return "ok";
    }
    if (a[3] != "0" && a[3] != "1") return "err value";
    stuck_.erase(std::remove_if(stuck_.begin(), stuck_.end(), same), stuck_.end());
    stuck_.push_back({at, bit, a[3] == "1"});
    return "ok";
}

void selfTestCounterFill(uint32_t first, uint32_t last, uint8_t counter, uint32_t mask,
                         const std::function<void(uint32_t, uint8_t)>& put) {
    if (counter == 0 || counter == 0xFF) counter = 1;
    for (uint64_t a = first; a < uint64_t(last) + 4; ++a)
        put(uint32_t(a), uint8_t(selfTestCounterNext(counter) ^ uint8_t(mask)));
}

} // namespace hwsim
