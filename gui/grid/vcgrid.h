// The grid's data block and the pieces shared by the grid's files.
#pragma once
#include "viewchar.h"

struct VcScrollState {
    int32_t min;
    int32_t max;
    int32_t pos;
    int32_t scale;
};

struct VcData {
    VcSettings s;
    VcScrollState h;
    HWND hWnd;
    uint8_t hShown;
    VcScrollState v;
    HWND vWnd;
    uint8_t vShown;
    int32_t pageRowsM1;
    int32_t pageColsM1;
    int32_t lineHeight;
    int32_t curRow;
    int32_t nextEditId;
    int32_t markCount;
    HGLOBAL marks;
    int32_t fitRows;
};

// Byte offsets of the window extra bytes.
#define VC_EXTRA_USER 0
#define VC_EXTRA_DATA 4

int vcScaleFor(int32_t count);
// Sets a scroll window's bar range and position.
void vcscrlSetRange(HWND scrl, int maxPos);
void vcscrlSetPos(HWND scrl, int pos);
// Places a scroll window along its grid's edge (layout step 7).
void vcscrlPlace(HWND scrl);
// Registers the small window classes.
bool vcRegisterSmallClasses(HINSTANCE inst);
