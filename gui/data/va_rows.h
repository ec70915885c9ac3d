// The row trees of the variable views: a view's data ("VVProp"), its
// visible rows and the selected row's format and type.
#pragma once
#include "va_eval.h"

#include "util/hlst.h"
#include "util/nodelist.h"

#include <cstdint>

// The variable views' notices of pending edits.
enum : UINT { WM_VV_EDITSPENDING = 1693, WM_VV_EDITSCLEARED = 1694 };

#pragma pack(push, 1)
struct vaViewData {
    HGLOBAL* tree;      // head of the view's row tree
    HLST* pending;      // head of its pending-edit list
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

// A row node's data, locked for the life of the object (null when it cannot be).
struct vaLockedRow {
    HGLOBAL node;
    vaRowData* d;
    explicit vaLockedRow(HGLOBAL n)
        : node(n), d(n ? static_cast<vaRowData*>(gmlLockData(n)) : nullptr) {}
    ~vaLockedRow() {
        if (d) gmlUnlock(node);
    }
    vaLockedRow(const vaLockedRow&) = delete;
    vaLockedRow& operator=(const vaLockedRow&) = delete;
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

// ---- Trees of the four views (they outlive the windows) ----
enum vaTreeKind { VA_TREE_WATCH, VA_TREE_LOCAL, VA_TREE_STACK, VA_TREE_QUICK };
HGLOBAL* vaTreeHead(vaTreeKind kind);
HLST* vaEditHead(vaTreeKind kind);

// The visible-row limit of a tree.
constexpr int32_t VA_ROW_LIMIT = 10000;
enum : uint16_t { VA_E_ROWLIMIT = 0xF503 };
// False (after 0xF503 is shown) when the tree of the active window's kind
// has reached the limit.
bool vaCheckRowLimit();

// Node creation; a null node when refused.
HGLOBAL vaAppendRow(HGLOBAL* tree, const vaValueRec* rec);
HGLOBAL vaAppendChildRow(HGLOBAL node, const vaValueRec* rec);
HGLOBAL vaPrependRow(HGLOBAL* tree, const vaValueRec* rec);
HGLOBAL vaInsertChildRow(HGLOBAL node, const vaValueRec* rec, int32_t position);
HGLOBAL vaInsertRowBefore(HGLOBAL* tree, const vaValueRec* rec, HGLOBAL node);
void vaDeleteAllRows(HGLOBAL* tree, gmlFreeProc callback);
void vaSetChildrenHidden(HGLOBAL node, uint8_t flag);
void vaClearCached(HGLOBAL tree);
void vaRefreshPointerTargets(HGLOBAL tree);
// 1 when a top-level row of TREE names the same thing as REC.
int vaFindEntry(const vaValueRec* rec, HGLOBAL tree);
// The edit key of a row node.
int32_t vaEditKey(HGLOBAL node);
// The index text of element I of an array with DIMS in FORMAT.
void vaIndexText(const uint16_t* dims, uint32_t i, uint16_t format, char* out, size_t size);

// Opens or closes ROW; 0 when it changed, -1 otherwise. The high byte of
// KEYFLAGS set: the rows below are not redrawn.
int vaExpandRows(HWND view, HGLOBAL* tree, int32_t numberGrid, int32_t nameGrid,
                 int32_t valueGrid, uint32_t keyFlags, int32_t row);

// Row commands on the selected row (or POSITION).
int vaAddRow(HWND view, const vaValueRec* rec, int byPosition, int32_t position, int select);
int vaDeleteRow(HWND view, int byPosition, int32_t position, int select);
int vaMoveRow(HWND view, int up);
int vaSetRowFormat(HWND view, uint16_t format);
int vaSetRowSize(HWND view, uint32_t sizeFlag);
void vaAllowedSizes(HWND view, uint32_t* current, uint32_t* allowed);
uint8_t vaSizeFlagToCode(uint32_t flag);
uint32_t vaSizeCodeToFlag(uint8_t code);
// The selected row's node and level (null without one).
HGLOBAL vaSelectedRow(HWND view, int32_t* level);

// Grids of a view.
LRESULT vaSendToGrids(HWND view, UINT msg, WPARAM wp, LPARAM lp);
void vaResetRowRange(HWND view);
int32_t vaHasPendingEdits(HWND view);

// Snapshot of the visible rows FIRST..LAST for the savers.
#pragma pack(push, 1)
struct vaSnapshotEntry {
    int32_t level;
    vaValueRec rec;
    uint32_t value[2];
};
#pragma pack(pop)
ErrCode vaTakeSnapshot(HWND view, int32_t first, int32_t last, HGLOBAL* snapshot);
void vaFreeSnapshot(HGLOBAL snapshot);
