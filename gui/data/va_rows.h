// The row trees of the variable views: a view's data ("VVProp"), its
// visible rows and the selected row's format and type.
#pragma once
#include "va_eval.h"

#include <cstdint>

// The variable views' notices of pending edits.
enum : UINT { WM_VV_EDITSPENDING = 1693, WM_VV_EDITSCLEARED = 1694 };

#pragma pack(push, 1)
struct vaViewData {
    HGLOBAL* tree;      // head of the view's row tree
    HGLOBAL* pending;   // head of its pending-edit list
    uint16_t numbering; // 1 stack-frame numbers, 0 row numbers
    int32_t numberGrid; // -1: none
    int32_t nameGrid;
    int32_t splitter;
    int32_t valueGrid;
    int32_t writeIn;
    int32_t secondButton;
    int32_t margins[4];
    int32_t editsPending;
    uint32_t widths; // name grid's in the high 16 bits, value grid's in the low
};
#pragma pack(pop)
static_assert(sizeof(vaViewData) == 8 + 8 + 2 + 4 * 11 + 4);

// A row node's data: the record, then the children-hidden flag.
struct vaRowData {
    vaValueRec rec;
    uint8_t childrenHidden;
};

// Copies the view's data out; false when it has none.
bool vaGetViewData(HWND view, vaViewData* out);
// Stores the data in the view's property (made zero-filled the first time).
bool vaSetViewData(HWND view, const vaViewData* data);
void vaFreeViewData(HWND view);

uint8_t vaChildrenHidden(HGLOBAL node);
// The node of visible row ROW (from 0) and its level; null beyond the last.
HGLOBAL vaRowAt(HGLOBAL tree, int32_t row, int32_t* level);
int32_t vaVisibleCount(HGLOBAL tree);
// The selected row of the view's name grid: its format (the value grid's
// user word when it has none) and type word; -1 and 0 without one.
int vaGetRowFormat(HWND view, uint16_t* format);
int vaGetRowType(HWND view, uint32_t* type);
