// The GUI's own message codes (0xF000 and up): buttons, icon and the texts
// in both UI languages.
#pragma once
#include <cstdint>

struct MsgGuiRow {
    uint32_t code;
    uint32_t buttons; // MessageBox button set
    uint32_t icon;    // MessageBox icon
    const char* en;
    const char* ja; // UTF-8
};

// Rows in table order; a row with code 0 ends it.
extern const MsgGuiRow msgGuiTable[];
// The row of a code, or null.
const MsgGuiRow* msgFindRow(uint32_t code);

// The text of a code that has none.
#define MSG_FALLBACK_EN "A%04x: Error Occured."
#define MSG_FALLBACK_JA "A%04x: エラーが発生しました。"
