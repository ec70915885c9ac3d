// The self-test side of the emulators: registers from the utility's data
// files, cells that keep only some bits, stuck bits, the counter fill.
#include "selftest.h"

#include <algorithm>
#include <cstdlib>

namespace hwsim {

namespace {

// A row covers the word registers from first to last inclusive, which share one set of masks. The
// field order must match REGRUN's arguments, since rows are filled by position.
struct Run {
    uint32_t first, last, set, writable, compare, initial, initialMask;
};

// The included data files expand through this macro, so it must stay defined until the last of
// them. The casts keep brace initialisation from failing on narrowing.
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
    // Zjq0s and Plain leave the table empty, so low_ stays above high_ and the stored functions
    // hand every value back unchanged.
    const Run* runs = nullptr;
    size_t n = 0;
    switch (kind) {
    case SelfTestKind::Zjq0:
        runs = kZjq0, n = std::size(kZjq0);
        break;
    case SelfTestKind::Zjq0r:
        runs = kZjq0r, n = std::size(kZjq0r);
        // device-side choice: the RAM areas hold one memory byte a word;
        // the trace frames' last word holds 12 bits.
        cells_ = {{0x1102000, 0x113FB80, 0xFF}, {0x2038000, 0x203FB80, 0xFF}};
        // Trace memory is not in cells_, so its span is set by hand here; otherwise the range test
        // in storedByte would skip it. The loops below can just widen it.
        traceWord12_ = true;
        low_ = 0x40000000;
        high_ = 0x401FFFFF;
        break;
    case SelfTestKind::Wyq0:
        runs = kWyq0, n = std::size(kWyq0);
        // The register buffers of three-bit and eleven-bit cells, and the
        // coverage memory's three bits a byte.
        cells_ = {{0x10061000, 0x10062000, 0x07FF07FF},
                  {0x60001000, 0x60005000, 0x07070707},
                  {0x30100000, 0x30200000, 0x07070707}};
        break;
    case SelfTestKind::Zjq0s:
    case SelfTestKind::Plain:
        break;
    }
    for (size_t i = 0; i < n; ++i)
        for (uint32_t a = runs[i].first; a <= runs[i].last; a += 4) {
            // The reset value: the bits that must be 1 under the initial
            // mask; bits outside the writable mask always read so.
            regs_[a] = {runs[i].writable, runs[i].initial & (runs[i].initialMask | runs[i].writable)};
            // The map has no order of its own, so this list keeps the table's for resetValues. An
            // address listed in two runs is put twice, both times with the later run's value.
            order_.push_back(a);
            low_ = std::min(low_, a);
            // The span counts bytes, hence the + 3 for a register's last byte; a cell area's end
            // is exclusive, hence the - 1 below.
            high_ = std::max(high_, a + 3);
        }
    for (const Cells& c : cells_) {
        low_ = std::min(low_, c.start);
        high_ = std::max(high_, c.end - 1);
    }
}

uint8_t SelfTestModel::storedByte(uint32_t a, uint8_t v) const {
    // Most of this saves the lookups for addresses outside the model.
    if (a < low_ || a > high_) return v;
    const unsigned shift = 8 * (a & 3);
    auto it = regs_.find(a & ~3u);
    if (it != regs_.end()) {
        const uint8_t w = uint8_t(it->second.writable >> shift);
        // With writable byte 0x0F and reset byte 0xA0, writing 0x35 leaves 0xA5.
        return uint8_t((v & w) | (uint8_t(it->second.reset >> shift) & ~w));
    }
    // The bit mask repeats every word: under 0x07FF07FF, writing 0xFF to offset 1 leaves 0x07,
    // while offset 0 keeps all eight bits.
    for (const Cells& c : cells_)
        if (a >= c.start && a < c.end) return uint8_t(v & (c.bits >> shift));
    // Matches the last word of each 16-byte group. Its byte 0 is kept whole, byte 1 keeps its low
    // four bits, and bytes 2 and 3 become 0.
    if (traceWord12_ && a >= 0x40000000 && a < 0x40200000 && (a & 12) == 12)
        return uint8_t(v & (0xFFFu >> shift));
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
    // The address is rounded down to its word. The bit number is hex too, so "1F" is bit 31 and
    // "10" is bit 16.
    const uint32_t at = uint32_t(std::strtoul(a[1].c_str(), nullptr, 16)) & ~3u;
    const uint32_t bit = uint32_t(std::strtoul(a[2].c_str(), nullptr, 16));
    if (bit > 31) return "err bit";
    auto same = [&](const Stuck& x) { return x.at == at && x.bit == bit; };
    // Handled before the value check, as "off" is no level. Lifting a bit that was not stuck also
    // answers "ok".
    if (a[3] == "off") {
        stuck_.erase(std::remove_if(stuck_.begin(), stuck_.end(), same), stuck_.end());
        return "ok";
    }
    if (a[3] != "0" && a[3] != "1") return "err value";
    // Dropping the former entry first leaves one entry per bit, so a new level replaces the old
    // one.
    stuck_.erase(std::remove_if(stuck_.begin(), stuck_.end(), same), stuck_.end());
    stuck_.push_back({at, bit, a[3] == "1"});
    return "ok";
}

namespace {

// These rows count registers by number, so the constructor steps by 1 rather than 4, and initial
// serves as the reset value without a mask.
struct DcuRun {
    uint32_t first, last, set, writable, compare, initial;
};

#define DCURUN(f, l, s, w, c, i) {uint32_t(f), uint32_t(l), uint32_t(s), uint32_t(w), uint32_t(c), uint32_t(i)},
const DcuRun kDcu[] = {
#include "../../../utilities/podutil/data/wyq0_dcu.inc"
};
#undef DCURUN

} // namespace

SelfTestDcu::SelfTestDcu() {
    for (const DcuRun& r : kDcu)
        for (uint32_t reg = r.first; reg <= r.last; ++reg)
            regs_[reg] = {r.writable, r.initial};
    // Any board number above 2 keeps 0xF2 as the table gives it.
    reset(3);
}

void SelfTestDcu::reset(uint16_t cpuBoard) {
    // Clearing also drops forced values and registers that the table does not list.
    values_.clear();
    for (const auto& [reg, r] : regs_)
        values_[reg] = r.reset;
    if (cpuBoard <= 2) values_[0xF2] &= ~0x20000000u;
    // Set after the table loop so that these two values win over its entries.
    values_[4] = 0x0000850E;
    values_[5] = 0x009E0100;
}

void SelfTestDcu::write(uint32_t reg, uint32_t v) {
    auto it = regs_.find(reg);
    if (it == regs_.end()) {
        values_[reg] = v;
        return;
    }
    // Bits outside the writable mask keep their current value, not the reset value, so a forced
    // bit there survives later writes.
    values_[reg] = (v & it->second.writable) | (values_[reg] & ~it->second.writable);
}

uint32_t SelfTestDcu::read(uint32_t reg) const {
    auto it = values_.find(reg);
    // A register never set reads 0, and looking it up does not create it.
    return it == values_.end() ? 0 : it->second;
}

uint8_t selfTestPortInput(uint32_t port, const std::function<uint8_t(uint32_t)>& latch,
                          const std::function<uint8_t(uint32_t)>& mode) {
    const uint8_t l = latch(port), m = mode(port + 0x20);
    auto group = [&](unsigned shift) -> uint8_t {
        // Inverting the mode turns output pins into 1 bits. With mode 0xFB, pin 2 is the output,
        // and its latch bit set makes the low group read 0x0F.
        const uint8_t outputs = uint8_t(~m >> shift) & 0xF;
        if (!outputs) return 0;
        // device-side choice: the lowest output pin of the group drives it.
        unsigned pin = 0;
        // The return above guarantees a set bit, so this search ends within the group.
        while (!(outputs >> pin & 1))
            ++pin;
        return uint8_t(((l >> (shift + pin)) & 1 ? 0xF : 0) << shift);
    };
    uint8_t v = group(0);
    if (port == 0xFF04) v |= group(4);
    // The wire follows the latch of 0xFF0D alone; that port's mode is not consulted.
    if (port == 0xFF03 && (latch(0xFF0D) & 1)) v |= 0x10;
    return v;
}

void selfTestCounterFill(uint32_t first, uint32_t last, uint8_t counter, uint32_t mask,
                         const std::function<void(uint32_t, uint8_t)>& put) {
    // 0 and 0xFF lie outside the counter's cycle, so either start is replaced by 1. The counter is
    // a copy, so the caller's own does not advance.
    if (counter == 0 || counter == 0xFF) counter = 1;
    // The 64-bit address lets the fill reach the top of memory: with LAST 0xFFFFFFFC a 32-bit end
    // would wrap to 0 and nothing would be written.
    for (uint64_t a = first; a < uint64_t(last) + 4; ++a)
        put(uint32_t(a), uint8_t(selfTestCounterNext(counter) ^ uint8_t(mask)));
}

} // namespace hwsim
