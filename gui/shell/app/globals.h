// GUI-wide switches and states, the placement table, the GUI state block
// of the add-on interface, and the views' "propinfo" records.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// ---- State block and switches ----
enum { GUI_STATE_BLOCK_SIZE = 36 };
// The 36 bytes of the state block into BUF; returns BUF.
uint8_t* guiGetStateBlock(uint8_t* buf);
// The block from nine 32-bit values (bytes 0-3, 4-7 ... 32-35).
void guiSetStateBlock(const uint32_t words[9]);
// Start values of a debug session (close row shown, step unit automatic,
// tracer mode Non Stop ...); TRACER/COVERAGE/TIMER: whether the device
// offers the function.
void guiInitStateBlock(int tracer, int coverage, int timer);

int guiIsCloseRowShown();
void guiSetCloseRowShown(int on);
// 0 automatic, 1 source, 2 instruction.
int guiGetStepMode();
void guiSetStepMode(int mode);
int guiGetSymbolsLoaded();
void guiSetSymbolsLoaded(int on);
int guiGetCondTrace();
void guiSetCondTrace(int on);
int guiGetTraceOn();
void guiSetTraceOn(int on);
int guiGetTimerOn();
void guiSetTimerOn(int on);
int guiGetCoverageOn();
void guiSetCoverageOn(int on);
int guiGetIgnoreBpRun();
void guiSetIgnoreBpRun(int on);
// The tracer control mode as its command id (ID_TRACER_NONSTOP to ID_TRACER_DELAYBREAK).
UINT guiGetTracerModeCmd();
void guiSetTracerModeCmd(UINT cmd);
void guiSetTracerCmd(uint16_t value);
uint16_t guiGetTracerCmd();

// The last download of a binary file: path, load offset, flags.
struct guiLastDownload {
    char path[4096];
    uint32_t value;
    uint8_t flags;
};
// DIRECTION 0 stores REC into the block; 1 copies the block into REC.
void guiStoreLastDownload(int32_t direction, guiLastDownload* rec);

// Atoms A and B and the text atom deleted, the disassembly data emptied,
// the symbols-loaded bit cleared (debugger reset and exit).
void guiDeleteAtoms();
// Atom B deleted (the reset that only discards symbols).
void guiDeleteAtomB();
void guiSetAtomText(const char* text);
// The text atom's text (empty without one).
void guiGetAtomText(char* out, int size);

int32_t guiGetMemWndAddr();
void guiSetMemWndAddr(int32_t addr);
int32_t guiGetDasmWndAddr();
void guiSetDasmWndAddr(int32_t addr);
int guiIsExtraStateSet();

// 1 when a step goes by instruction, 0 by source line.
int runStepByInstruction();

// ---- Placement table: entries 0 (main window) to 26 ----
enum { GUI_PLACEMENTS = 27 };
// Other numbers are refused: setters change nothing, getters give an
// empty rectangle and show state 3.
void guiSaveDlgPlacement(HWND wnd, uint16_t number);
void guiSetDlgRect(uint16_t number, const RECT* rect);
void guiSetDlgShowState(uint16_t number, int16_t state);
void guiGetDlgRect(uint16_t number, RECT* rect, int16_t* state);
// 3 without a window, 1 minimised, 2 maximised, else 0.
int guiGetShowState(HWND wnd);
int guiGetShowStateWnd(CWnd* wnd);
DWORD guiShowStateStyle(int16_t state);

// ---- Drawing and windows ----
HFONT guiCreateFont(const char* face, int32_t points, int32_t weight);
// The whole bitmap copied to (X, Y) of DC.
void guiDrawBitmap(HDC dc, uint16_t x, uint16_t y, HBITMAP bitmap);
int guiIsWndClass(HWND wnd, const char* name);
int guiEnumChildWindows(HWND wnd, WNDENUMPROC proc, LPARAM param);

// ---- The active MDI window and its view ----
HWND guiGetActiveMdiWnd();
HWND guiGetActiveView();
void guiSetActiveMdiWnd(HWND frame, HWND view);

// ---- "propinfo" ----
enum { PROP_MENU_STATES = 71 };
int propAttach(HWND wnd, int32_t mode, uint8_t* table);
int propDetach(HWND wnd);
int propBeginEdit(HWND wnd, void* extra, const uint8_t* table);
void* propEndEdit(HWND wnd, uint8_t* table);
void propSetModeShared(HWND wnd);
void propSetModeFlag(HWND wnd);
uint8_t* propGetData(HWND wnd);
void* propGetExtra(HWND wnd);
int propSetExtra(HWND wnd, void* extra);
// The mode, or -1 when the window has no record.
int propGetMode(HWND wnd);
// The record's mode and table pointer set; -1 without a record.
int propSetMode(HWND wnd, int32_t mode);
int propSetData(HWND wnd, uint8_t* table);

// ---- Live views and snapshots ----
// The framework's check words (8 checked, 0 not) that a settings record
// switched by guiViewBufRefresh begins with.
#pragma pack(push, 1)
struct guiViewChecks {
    uint16_t active, statics, hold;
};
#pragma pack(pop)
// Builds the snapshot of VIEW (BUILD 1; its block, null when it cannot) or
// frees the block OLD (BUILD 0).
typedef void* (*guiViewBufFn)(HWND view, int build, void* old);
enum { GUI_VIEWBUF_LIVE = 0, GUI_VIEWBUF_SNAPSHOT = 2, GUI_VIEWBUF_END = 3 };
// TYPE 0: SETTINGS (a record of PROP_MENU_STATES bytes) marks a live view.
// Type 2: VIEW enters the snapshot state with a private copy of SETTINGS
// and the block FN builds (none: 0xF000 reported, -1). Type 3: SETTINGS
// marks the view live again; a view in the snapshot state takes SETTINGS
// back as its data and FN frees the block; a live view answers -1. The
// view is repainted and its edits committed after types 2 and 3.
int guiViewBufRefresh(HWND view, int type, guiViewBufFn fn, uint8_t* settings);
// The record's checks for LIVE (1) or not (0); a live view's FN is called
// with LIVE.
void guiViewBufReset(HWND view, int live, guiViewBufFn fn);
