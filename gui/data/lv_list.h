// The local variable window's rows: the locals of the function at the main
// frame's raw stop PC, built from the kernel's listing, and the view set-up
// and refresh around them.
#pragma once
#include "va_rows.h"

#include <cstdint>
#include <functional>

// The local variable view's messages.
enum : UINT { WM_LV_REFRESH = 1834, WM_LV_GETTOPROW = 1835, WM_LV_GETBOTTOMROW = 1836 };

// The local variable view's controls.
enum : int {
    IDC_LV_REFRESH = 2120,
    IDC_LV_WRITEIN = 2121,
    IDC_LV_SPLIT = 105,
    IDC_LV_NAME = 201,
    IDC_LV_VALUE = 203,
};

// The kernel's listing of locals in kifRetLocal's form. The stack trace
// window lists through it too; a test puts its own in front to inject the
// kernel's codes (null: the kernel's own).
using lvRetLocalProc = uint32_t (*)(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass,
                                    uint32_t* size, char* tag, uint16_t* dims);
void lvSetRetLocalProc(lvRetLocalProc proc);
uint32_t lvRetLocal(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                    char* tag, uint16_t* dims);

// A local row of the kernel's entry in the scope FILE, FUNC, LINE: kind
// variable, valid, Proper, the trimmed name, derivation attribute.
void lvMakeLocalRow(vaValueRec* rec, const char* name, uint32_t address, uint32_t type,
                    uint8_t sclass, uint32_t size, const char* tag, const uint16_t* dims,
                    const char* file, const char* func, uint16_t line);
// Lists the locals of FUNC (in FILE of PROG, else of any file): ADD gets
// each as a local row in the scope FILE, FUNC, LINE (its address as
// SymGetAdvinfo gives it for FRAME with RESOLVE), the marker row when the
// kernel cannot trace them (the last), and stops the listing with false.
// Optimised-away locals and labels are skipped. False when FUNC has no
// listing.
bool lvListLocals(uint32_t prog, const char* file, const char* func, uint16_t line, bool resolve,
                  uint16_t frame, const std::function<bool(const vaValueRec*)>& add);
// The marker row of a function whose locals cannot be traced from the PC.
void lvMakeMarkerRow(vaValueRec* rec);

// The function instance a window's rows belong to (all -1: none).
struct lvFuncRec {
    uint32_t start;
    uint32_t end;
    uint32_t depth;
};
enum { LV_REMEMBER = 0, LV_COMPARE = 1, LV_FORGET = 2 };
enum { LV_SAME = 1, LV_CHANGED = 2, LV_UNDECIDED = 3 };
// MODE LV_REMEMBER stores the stop PC's function and the stack depth,
// LV_COMPARE answers LV_SAME, LV_CHANGED or LV_UNDECIDED (the PC in the
// prologue), LV_FORGET clears REC.
int lvFuncState(int mode, lvFuncRec* rec);
// The local variable window's record.
lvFuncRec* lvShownFunc();

// Empties the local rows and edits and the stack trace window's.
void lvClearAll();
// The local variable view's data and grids, its radix command, Active and,
// unless PARAM is 2, WM_LV_REFRESH.
void lvInitView(HWND view, HFONT font, int32_t param);
void lvEnableButtons(HWND view, int mode);
// Rebuilds the rows and sets the grids; -1 without view data.
int32_t lvRefresh(HWND view);
// Rebuilds the local rows; the visible row count.
int32_t lvBuildList(HWND view);

// The window data: the radix command (Proper at start) and the pane ratio
// the next window starts with.
uint16_t& lvRadixCommand();
uint32_t& lvSavedWidths();
