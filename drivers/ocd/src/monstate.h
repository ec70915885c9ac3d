// The monitor image's state, shared by its files.
#pragma once
#include "monimage.h"

#include <algorithm>
#include <vector>

constexpr uint32_t kBody = 143;
constexpr uint32_t kMinReserved = 400;

struct MonState {
    MonSettings settings;
    uint16_t version = 0;
    int selected = -1;
    uint8_t image[MON_TEMPLATE_SIZE] = {};
    uint16_t table[24] = {};
    uint32_t length = kMinReserved;
    uint8_t userA = 0xFF, userB = 0xFF;
    bool optionPermission = false, raw = false;
    // The block-0 copy and whether it holds settings not yet in flash.
    std::vector<uint8_t> copy;
    bool valid = false, changed = false;
    uint8_t driverA = 0xED, driverB = 1; // first family's option bytes
};
MonState& mon_state();

// One past the last reserved offset of block 0.
inline uint32_t reservedEnd() {
    return std::max(mon_state().length, kMinReserved);
}
