// The adapter's local services: its target-interface mode, its own memory,
// the serial line, the interface and radio unit, and the firmware generation.
#include "ocd.h"

#include <cstring>

namespace {

uint8_t g_primary = 0; // state indication last sent
uint8_t g_secondary = 0xFF;
uint8_t g_radioSupply = 0; // last value given to the radio supply

// Replies land in a buffer of this size.
constexpr uint32_t kReplyMax = 512;

bool exchange(const uint8_t* cmd, uint32_t n, uint32_t sendMs, uint8_t* reply, uint32_t len,
              uint32_t replyMs) {
    return len <= kReplyMax && ocd_exchange(cmd, n, sendMs, reply, len, replyMs);
}

} // namespace

int ocd_local_setmode(uint8_t mode) {
    const uint8_t cmd[5] = {0x00, 0xCC, 0x00, 0x01, mode};
    uint8_t r[5];
    if (!exchange(cmd, 5, 1000, r, 5, 5000) || r[4] != mode) return 0;
    if (!ocd_radio_flag() && mode == 2 && !ocd_local_radiosupply(1, 2)) return 0;
    g_primary = 0;
    g_secondary = 0xFF;
    return 1;
}

int ocd_local_readmem(uint8_t unit, uint8_t count, uint32_t addr, uint8_t* out) {
    const uint32_t len = uint32_t(unit) * count;
    // The reply must fit the reply buffer with its 4-byte header.
    if (len + 4 > kReplyMax) return 0;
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
    return exchange(cmd, 9, 20000, r, 57, 20000) && r[5] == 0 && r[6] == 0 && r[7] == 0 &&
           r[8] == 0;
}

int ocd_local_radiosupply(uint8_t primary, uint8_t value) {
    const uint8_t cmd[13] = {0x00, 0xCC, 0x00, 0x09, 0x09, primary, value};
    uint8_t r[5];
    if (!exchange(cmd, 13, 20000, r, 5, 20000) || r[4] != 9) return 0;
    g_radioSupply = value;
    return 1;
}

int ocd_local_generation(uint8_t* gen) {
    const uint8_t cmd[4] = {0x00, 0xCE, 0x00, 0x00};
    uint8_t r[4];
    if (!exchange(cmd, 4, 20000, r, 4, 20000) || r[2] != r[3]) return 0;
    *gen = r[2];
    return 1;
}
