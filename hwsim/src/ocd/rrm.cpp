// The real-time RAM monitor's side of the adapter (see rrm.h).
#include "rrm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

// The extension variants: length and the entry the monitor's branch leads
// to (the driver's descriptors, entries 0 - 399 and 1).
struct Variant {
    uint32_t length;
    uint32_t entry;
};
constexpr Variant kVariants[6] = {{254, 44}, {109, 45}, {109, 45}, {105, 45}, {105, 45}, {105, 45}};
constexpr uint32_t kBlock0 = 0x800; // device-side choice: searched up to 2 KB

} // namespace

bool OcdRrm::find(const Chip0& chip, uint32_t* start, int* variant) const {
    for (uint32_t a = 0; a + 3 <= kBlock0; ++a) {
        if (chip.read(a) != 'R' || chip.read(a + 1) != 'M') continue;
        const int v = chip.read(a + 2) - '0';
        if (v < 0 || v > 5 || a + 3 < kVariants[v].length) continue;
        *start = a + 3 - kVariants[v].length;
        *variant = v;
        return true;
    }
    return false;
}

// device-side choice: the monitor enters the installed extension once for
// every READREC, while the program runs or not; without an extension, or
// when it hands fewer than 16 bytes to the sample port, the flag is 1 and
// the bytes those it handed (0 for the rest).
void OcdRrm::readrec(const Chip0& chip, Cpu& cpu, std::vector<uint8_t>& out) const {
    uint32_t start = 0;
    int v = 0;
    std::vector<uint8_t> got;
    if (find(chip, &start, &v))
        got = cpu.runExtension(uint16_t(start + kVariants[v].entry), uint16_t(start),
                               uint16_t(start + kVariants[v].length - 1));
    out.push_back(flag_ ? flag_ : got.size() >= 16 ? 0 : 1);
    got.resize(16);
    // device-side choice: the legacy extension's groups lie last slot first
    // (its slot stride is -5), and so come its bytes.
    if (v == 0) std::reverse(got.begin(), got.end());
    out.insert(out.end(), got.begin(), got.end());
}

void OcdRrm::setrec(const uint8_t* four) {
    for (int i = 0; i < 4; ++i)
        setrec_[i] = four[i];
}

std::string OcdRrm::control(const Chip0& chip, const std::vector<std::string>& a) {
    if (a.empty() || a[0] != "rrm") return "";
    if (a.size() == 3 && a[1] == "flag") flag_ = uint8_t(std::strtoul(a[2].c_str(), nullptr, 16));
    uint32_t start = 0;
    int v = 0;
    char b[64];
    if (find(chip, &start, &v))
        std::snprintf(b, sizeof b, "ok %x %02x%02x%02x%02x %x", flag_, setrec_[0], setrec_[1],
                      setrec_[2], setrec_[3], start);
    else
        std::snprintf(b, sizeof b, "ok %x %02x%02x%02x%02x none", flag_, setrec_[0], setrec_[1],
                      setrec_[2], setrec_[3]);
    return b;
}

} // namespace hwsim
