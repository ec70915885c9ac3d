/*
 * Replaces a requested clock source with one the board can supply, using one fallback rule for
 * main and sub clock, and checks the size texts of the lists.
 */
#include "confclock.h"

#include <cctype>
#include <cstdlib>

namespace {

bool powerAndExternal(const confClockBoard& b) {
    return (b.flags & CONF_BOARD_TARGET_POWER) && b.externalClock;
}

// CHOOSE: the board can choose this clock.
uint16_t sourceRule(int requested, bool choose, bool external) {
    // External without target power gives Clock Board (2) when the board cannot choose, else
    // System (0).
    switch (requested) {
    case CONF_CLK_EXTERNAL:
        if (external) return CONF_CLK_EXTERNAL;
        return choose ? CONF_CLK_SYSTEM : CONF_CLK_BOARD;
    case CONF_CLK_BOARD:
        if (!choose) return CONF_CLK_BOARD;
        return external ? CONF_CLK_EXTERNAL : CONF_CLK_SYSTEM;
    default:
        return CONF_CLK_SYSTEM;
    }
}

} // namespace

uint16_t confMainSource(int requested, const confClockBoard& b) {
    const bool choose = b.flags & CONF_BOARD_MAIN_CLOCK;
    // An adapter ignores the request: System if it can choose, else Clock Board.
    if (b.adapter) return choose ? CONF_CLK_SYSTEM : CONF_CLK_BOARD;
    return sourceRule(requested, choose, powerAndExternal(b));
}

uint16_t confSubSource(int requested, const confClockBoard& b) {
    return sourceRule(requested, b.flags & CONF_BOARD_SUB_CLOCK, powerAndExternal(b));
}

int confSizeText(const char* text, int32_t* value) {
    *value = 0;
    size_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(text[n])))
        ++n;
    // Nine digits keep the value inside int32_t: 999999999 fits, while ten digits could pass
    // 2147483647.
    if (n == 0 || n > 9) return 0;
    if (text[n] == '*') ++n;
    if (text[n]) return 0;
    *value = int32_t(std::strtol(text, nullptr, 10));
    return 1;
}
