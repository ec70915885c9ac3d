// Clock sources and size texts of the target configuration.
#pragma once
#include <cstdint>

enum : uint16_t { CONF_CLK_SYSTEM = 0, CONF_CLK_EXTERNAL = 1, CONF_CLK_BOARD = 2 };
enum : uint32_t {
    CONF_BOARD_MAIN_CLOCK = 1u << 11,   // the board can choose the main clock
    CONF_BOARD_SUB_CLOCK = 1u << 12,    // the board can choose the sub clock
    CONF_BOARD_TARGET_POWER = 1u << 15, // the target is powered
};

// What the clock rules look at.
struct confClockBoard {
    bool adapter;
    uint32_t flags;     // board flags
    bool externalClock; // capability of an external clock
};

// The main and sub clock source that a requested one (0 System, 1 External,
// 2 Clock Board) becomes on BOARD.
uint16_t confMainSource(int requested, const confClockBoard& board);
uint16_t confSubSource(int requested, const confClockBoard& board);

// A size text: digits, optionally one "*" after them; 1 and its decimal
// value in VALUE when valid, else 0 and VALUE 0.
int confSizeText(const char* text, int32_t* value);
