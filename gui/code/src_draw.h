// What the source view's four grids draw: the event and code marks, the PC
// mark, the line numbers (or instruction addresses) with their execution
// colours, and the text with the break and PC colours.
#pragma once
#include <viewchar.h>

#include <cstdint>

class CSrView;

int srcMarkRowCb(VcRowRequest* req, int code);
int srcPcRowCb(VcRowRequest* req, int code);
int srcNumberRowCb(VcRowRequest* req, int code);
int srcTextRowCb(VcRowRequest* req, int code);

// The mark text of event usage BITS (low 16 bits used, high 16 enabled) in
// TEXT (11 bytes); its colour.
COLORREF srcMarkText(char* text, uint32_t bits);
// The number column's background of ROW: yellow executed, amber partly.
COLORREF srcExecColour(CSrView* view, int32_t row);
// The PC row of the grid's view, 0 when the view shows another file.
int32_t srcPcRowOfGrid(HWND grid);

// The colours of the source and disassembly views.
enum : COLORREF {
    SRC_RED = 0x0000FF,       // RGB(255, 0, 0)
    SRC_GREEN = 0x097B0E,     // RGB(14, 123, 9)
    SRC_BLUE = 0xFF0000,      // RGB(0, 0, 255)
    SRC_YELLOW = 0x00FFFF,    // RGB(255, 255, 0)
    SRC_AMBER = 0x40DCFF,     // RGB(255, 220, 64)
    SRC_LIGHTGREY = 0xC0C0C0, // RGB(192, 192, 192)
    SRC_ROSE = 0x8080C0,      // RGB(192, 128, 128)
    SRC_GREY = 0x808080,      // RGB(128, 128, 128)
    SRC_DARKRED = 0x000080,   // RGB(128, 0, 0)
    SRC_DARKGREEN = 0x008000, // RGB(0, 128, 0)
    SRC_BLACK = 0x000000,
};
