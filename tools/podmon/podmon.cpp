/*
 * Builds the monitor image as Intel HEX text: podmon_image takes the filler and version values
 * from podmon_byte, and podmon_record turns each run of bytes into a checksummed line.
 */
#include "podmon.h"

#include <cstdio>

namespace {

constexpr uint32_t kFiller = 0x0800; // bytes of filler code from 0

} // namespace

int podmon_byte(uint32_t a, uint32_t version) {
    if (a < kFiller) return int((a * 7 + 3) & 0xFF);
    // Lowest byte first: 0x01080000 gives 00 00 08 01 from 0xBFF0 up.
    if (a >= 0xBFF0 && a < 0xBFF4) return int(version >> (8 * (a - 0xBFF0)) & 0xFF);
    if (a == 0xC0A6 || a == 0xC0C6) return 0x0C;
    return -1;
}

std::string podmon_record(uint8_t type, uint16_t addr, const uint8_t* data, uint8_t n) {
    char b[8];
    std::string s = ":";
    uint8_t sum = 0;
    auto put = [&](uint8_t v) {
        std::snprintf(b, sizeof b, "%02X", v);
        s += b;
        sum = uint8_t(sum + v);
    };
    put(n);
    put(uint8_t(addr >> 8));
    put(uint8_t(addr));
    put(type);
    for (uint8_t i = 0; i < n; ++i)
        put(data[i]);
    // The two's complement makes a record's bytes add up to 0 modulo 256: the default version's
    // record sums to 0xBC, so it ends in 44.
    put(uint8_t(-sum));
    return s;
}

std::string podmon_image(uint32_t version) {
    std::string out;
    uint8_t d[16];
    for (uint32_t a = 0; a < kFiller; a += 16) {
        for (uint32_t i = 0; i < 16; ++i)
            d[i] = uint8_t(podmon_byte(a + i, version));
        out += podmon_record(0, uint16_t(a), d, 16) + "\n";
    }
    for (uint32_t i = 0; i < 4; ++i)
        d[i] = uint8_t(podmon_byte(0xBFF0 + i, version));
    out += podmon_record(0, 0xBFF0, d, 4) + "\n";
    // Written directly here, so it must stay equal to podmon_byte's value for both port addresses.
    d[0] = 0x0C;
    out += podmon_record(0, 0xC0A6, d, 1) + "\n";
    out += podmon_record(0, 0xC0C6, d, 1) + "\n";
    out += podmon_record(1, 0, nullptr, 0) + "\n";
    return out;
}
