// The adapter's local services: its target-interface mode, its own memory,
// the serial line, the interface and radio unit, and the firmware generation.
#include "drvlink.h"

#include <windows.h>

#include <algorithm>

#include <cstring>

namespace {

// Builds fixed command frames for the adapter's own services, sends them through exchange, and in
// most cases checks bytes of the reply before it reports 1 for success or 0 for failure. The calls
// share g_ind: ocd_local_setmode and ocd_local_radiosupply write it, ocd_indication hands out a
// reference to it, and ocd_local_reset puts its defaults back. Setting mode 2 can call the radio
// supply service as a second step. The version parser and the delay at the end send nothing to the
// adapter.
OcdIndication g_ind;

// Replies land in a buffer of this size.
constexpr uint32_t kReplyMax = 512;

// A reply length above kReplyMax is refused before anything is sent.
bool exchange(const uint8_t* cmd, uint32_t n, uint32_t sendMs, uint8_t* reply, uint32_t len,
              uint32_t replyMs) {
    return len <= kReplyMax && ocd_exchange(cmd, n, sendMs, reply, len, replyMs);
}

} // namespace

int ocd_local_setmode(uint8_t mode) {
    const uint8_t cmd[5] = {0x00, 0xCC, 0x00, 0x01, mode};
    uint8_t r[5];
    if (!exchange(cmd, 5, 1000, r, 5, 5000) || r[4] != mode) return 0;
    // With the radio flag at 0, mode 2 also needs the supply call to succeed. If that fails, the
    // result is 0 and primary and secondary keep their old values, although the adapter has
    // already echoed the new mode.
    if (!ocd_radio_flag() && mode == 2 && !ocd_local_radiosupply(1, 2)) return 0;
    g_ind.primary = 0;
    g_ind.secondary = 0xFF;
    return 1;
}

int ocd_local_readmem(uint8_t unit, uint8_t count, uint32_t addr, uint8_t* out) {
    // Two bytes multiply to 65025 at most, so this cannot overflow. Unit 4 with count 127 gives
    // 508 and just fits with the header; count 128 gives 512 and is refused below.
    const uint32_t len = uint32_t(unit) * count;
    // The reply must fit the reply buffer with its 4-byte header.
    if (len + 4 > kReplyMax) return 0;
    // The address goes low byte first: 0x12345678 is sent as 78 56 34 12.
    const uint8_t cmd[10] = {0x00,
                             0xCC,
                             0x00,
                             0x02,
                             unit,
                             count,
                             uint8_t(addr),
                             uint8_t(addr >> 8),
                             uint8_t(addr >> 16),
                             uint8_t(addr >> 24)};
    uint8_t r[kReplyMax];
    if (!exchange(cmd, 10, 10000, r, len + 4, 10000)) return 0;
    // The caller's buffer needs room for unit * count bytes and is left untouched on failure.
    std::memcpy(out, r + 4, len);
    return 1;
}

int ocd_local_txdlow() {
    const uint8_t cmd[5] = {0x00, 0xCC, 0x00, 0x07, 0x00};
    uint8_t r[5];
    return exchange(cmd, 5, 20000, r, 5, 20000) && r[4] == 0;
}

int ocd_local_selif(uint8_t itf) {
    const uint8_t cmd[5] = {0x00, 0xCC, 0x00, 0x08, itf};
    uint8_t r[5];
    return exchange(cmd, 5, 20000, r, 5, 20000) && r[4] == itf;
}

int ocd_local_radio(uint16_t target, uint8_t channel, uint8_t baud) {
    const uint8_t cmd[9] = {0x00,    0xCC, 0x00, 0x09, 0x02, uint8_t(target), uint8_t(target >> 8),
                            channel, baud};
    uint8_t r[57];
    // Success needs bytes 5 to 8 of the reply to be zero; byte 4 is not looked at.
    return exchange(cmd, 9, 20000, r, 57, 20000) && r[5] == 0 && r[6] == 0 && r[7] == 0 &&
           r[8] == 0;
}

int ocd_local_radiosupply(uint8_t primary, uint8_t value) {
    // Seven bytes are listed and the language zeroes the other six, which are sent too.
    const uint8_t cmd[13] = {0x00, 0xCC, 0x00, 0x09, 0x09, primary, value};
    uint8_t r[5];
    if (!exchange(cmd, 13, 20000, r, 5, 20000) || r[4] != 9) return 0;
    // Recorded only once the adapter has answered, so a refused call keeps the earlier value.
    g_ind.radio_supply = value;
    return 1;
}

int ocd_local_generation(uint8_t* gen) {
    const uint8_t cmd[4] = {0x00, 0xCE, 0x00, 0x00};
    uint8_t r[4];
    // The generation counts only if both reply bytes agree; otherwise *gen is not written.
    if (!exchange(cmd, 4, 20000, r, 4, 20000) || r[2] != r[3]) return 0;
    *gen = r[2];
    return 1;
}
OcdIndication& ocd_indication() {
    return g_ind;
}

void ocd_local_reset() {
    g_ind = OcdIndication{};
}

// Skips the first character and takes the digits by position, so those places must hold decimal
// digits. "V3.10b" gives number 310 and letter 2, "V12.34" gives 1234 and letter 0. Lower case
// maps to 1-26 and upper case to 27-52.
void ocd_parse_version(const char* t, uint32_t* number, uint32_t* letter) {
    auto d = [&](int i) { return uint32_t(t[i] - '0'); };
    char l = 0;
    if (std::strlen(t) >= 5 && t[2] == '.') {
        *number = d(1) * 100 + d(3) * 10 + d(4);
        l = t[5];
    } else if (std::strlen(t) >= 6 && t[3] == '.') {
        *number = d(1) * 1000 + d(2) * 100 + d(4) * 10 + d(5);
        l = t[6];
    } else {
        *number = 0;
        l = std::strlen(t) >= 5 ? t[5] : 0;
    }
    *letter = l >= 'a' && l <= 'z'   ? uint32_t(l - 'a' + 1)
              : l >= 'A' && l <= 'Z' ? uint32_t(l - 'A' + 27)
                                     : 0;
}

int ocd_delay_us(uint32_t n) {
    LARGE_INTEGER f, t;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return 0;
    auto now = [&] {
        QueryPerformanceCounter(&t);
        return uint32_t(uint64_t(t.QuadPart) * 1000000u / uint64_t(f.QuadPart));
    };
    const uint32_t start = now();
    // Spins without yielding until more than n + 125 microseconds have passed, so n = 1000 waits
    // at least 1126. The unsigned difference holds when the 32-bit count wraps.
    while (now() - start <= n + 125u) {
    }
    return 1;
}
