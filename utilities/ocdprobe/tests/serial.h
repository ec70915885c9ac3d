// The serial settings hwsim last saw (hex of the 28-byte record): the
// baud-rate field (bytes 4-7) 0 and DTR and RTS control (flag bits 0x3030)
// off, as a closed LT/PX-1 link leaves them.
#pragma once
#include <cstdint>
#include <string>

inline bool serialLeftOff(const std::string& dcb) {
    if (dcb.size() < 24) return false;
    const uint32_t flags = uint32_t(std::stoul(dcb.substr(16, 2), nullptr, 16)) |
                           uint32_t(std::stoul(dcb.substr(18, 2), nullptr, 16)) << 8;
    return dcb.substr(8, 8) == "00000000" && (flags & 0x3030u) == 0;
}
