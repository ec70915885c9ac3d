// The timer list: one node for each timer the user set, and the entry of
// the Run-Break timer's (number 0) result window while it was opened.
#pragma once
#include "util/hlst.h"

#include <mvxmfc.h>

#include <cstdint>

enum : int32_t { TMR_NO_POS = -32767 };

#pragma pack(push, 1)
struct tmrNode {
    uint32_t next;
    int32_t key;       // the timer number
    int32_t set;       // 1 when set by the user
    uint32_t unit;     // display unit: 0 nsec .. 4 min
    uint32_t rate;     // nanoseconds per timer clock
    HWND window;       // the result window, none when closed
    int32_t x, y;      // its saved position, TMR_NO_POS when none
};
#pragma pack(pop)

HLST* dbTmrGetListHead();
// The node of timer NUMBER removed, its result window closed; -1 when none.
int dbTmrRemoveDisplay(uint16_t number);
