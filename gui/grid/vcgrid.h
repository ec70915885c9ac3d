// The grid's data block and the pieces shared by the grid's files.
#pragma once
#include "viewchar.h"

#include <cstring>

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

// The font's metrics, which lie unaligned in the packed settings.
inline TEXTMETRICA vcMetrics(const VcData* d) {
    TEXTMETRICA tm;
    std::memcpy(&tm, d->s.tm, sizeof tm);
    return tm;
}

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

// Edit fields (editfield.cpp): child "edit" windows laid over one row each.
#pragma pack(push, 1)
struct VcEditState {
    int32_t row;
    int32_t mode;
    int32_t savedStart;
    int32_t savedEnd;
    uint8_t changed;
    uint8_t marksValid;
    uint8_t marks[VC_MAXCHARS];
    COLORREF text;
    COLORREF back;
    uint32_t runCount;
    VcRun runs[VC_MAXRUNS];
};
#pragma pack(pop)

// Asks the line callback for ROW with CODE into BUF (VC_MAXCHARS + 1 bytes).
void vcCallLine(HWND grid, VcData* d, VcRowRequest& req, int32_t row, char* buf, int code);
// The field of ROW, or null.
HWND vceFind(HWND grid, int32_t row);
// The newest field, or null.
HWND vceNewest(HWND grid);
// Finds or creates the field of ROW.
HWND vceOpen(HWND grid, int32_t row);
// Closes every field but KEEPROW's (-1: all).
void vceCloseAll(HWND grid, int32_t keepRow);
// Closes the fields whose rows lie outside [FIRST, END).
void vceCloseOutside(HWND grid, int32_t first, int32_t end);
// Sends VCN_COMMIT when the field was changed; true when sent.
bool vceCommit(HWND field, int reason);
// Reloads the text (code 3, when TEXT) and colours (code 4), keeping the selection.
void vceReload(HWND field, bool text);
// The field's row (-1 without a state).
int32_t vceRow(HWND field);
void vceSetMode(HWND grid, int mode);
// Puts the caret: VCM_SETCARET in an edit style.
LRESULT vceSetCaret(HWND grid, WPARAM flags, const VcCaretCell* cell);

// One phase of a text search (search.cpp).
void vcSearch(HWND grid, VcData* d, VcSearch* s);

// The kind of the active MDI window (0 without the query).
int vcActiveKind();
// "WheelScrollLines" of the user's desktop settings, 3 when missing or not positive.
int vcWheelLines();
// The instance the classes were registered with (the program's resources).
HINSTANCE vcInstance();
// The main frame's insert state: 0 overwrite (a Memory window is active or
// the Insert key's toggle is on), else 1.
int vcInsertState();
// Scrolls horizontally to the caret column COL (characters) of GRID when it
// lies outside the shown columns; AT_START: to the column itself.
void vcShowCaretColumn(HWND grid, int col, bool atStart);
// VCN_ROWWINDOW (origin caret) before the caret moves from row *CARET to
// TARGET outside the shown rows: 0 go on (the parent's range taken, *CARET
// the caret row in its numbering), -1 move as to a shown row, -2 no move.
int vcCaretRowWindow(HWND grid, int32_t target, int action, int32_t* caret);
// Scrolls horizontally before the field's caret moves to column TARGET.
void vcScrollForCaret(HWND grid, int target);

// Dragging (drag.cpp): one gesture at a time in the process.
bool vcdDragging();
// Starts from GRID (its current row) or from its FIELD (the selection) at
// the press position; nothing while a drag runs.
void vcdBegin(HWND grid, HWND field, LPARAM press);
// A mouse move or button up of WND while it holds the drag; true when taken.
bool vcdMove(HWND wnd, WPARAM keys, LPARAM pos);
bool vcdDrop(HWND wnd, WPARAM keys, LPARAM pos);
// WND (the grid or field of the drag) goes: the drag ends, dropping nothing.
void vcdForget(HWND wnd);
