// Source positions and the services the source and disassembly windows
// share: the position record of the SourceText dialog, position-text
// classification, the Browse dialog, the pending code bytes of the mixed
// display, the source grids' filter and history helpers, File > Open of a
// source file and the Execution Monitoring Accumulative switch.
#pragma once
#include <mvxcore.h>
#include <mvxmfc.h>

#include <cstdint>

#include "util/hlst.h"

enum {
    SRC_POS_TEXT = 405,  // bytes of the position text
    SRC_POS_FILE = 516,  // bytes of the file field
    SRC_SEL_MAX = 400,   // characters a view puts into the text
    SRC_DLG_TEXT = 512,  // characters read from a dialog field
    SRC_HIST_ADDR = 258, // input-history kind: source window, address field
};
enum : uint32_t {
    SRC_EMPTY_TEXT = 0xF008, // "Illegal symbol or expression."
};

// The record the source view's Move command hands to the SourceText dialog.
struct srcPosRec {
    char text[SRC_POS_TEXT];
    uint8_t textGiven;       // 1: the view put a non-empty selection into text
    char file[SRC_POS_FILE]; // out: the file to show, empty for the view's own
    uint32_t line;           // out: the line to show (from 1)
};

// The stop PC's position as "name#line" (no folder) in REC's text; empty
// when the PC has none.
void srcDefaultPosText(srcPosRec* rec);
// 1 when every character is a decimal digit (also for "").
int srcIsAllDigits(const char* text);
// Flags of a position text: with a "." (or "/"): 0x02, 0x20 with a ":",
// 0x10 with a "/", 0x04 with a "#". Otherwise after one leading "#": 0x04
// for digits only, 0x01 for anything else, 0 for "".
enum : uint32_t { SRC_POS_WORD = 0x01, SRC_POS_PATH = 0x02, SRC_POS_NUMBER = 0x04,
                  SRC_POS_DIR = 0x10, SRC_POS_COLON = 0x20 };
uint32_t srcClassifyPosText(const char* text);
// The Browse dialog (file kind 16): 0 with the chosen path as REC's file
// and line 1, -1 on Cancel (and for a path beyond SRC_PATH_MAX, refused
// with its message).
int srcBrowseFile(HWND owner, srcPosRec* rec);
// The combo box's text becomes REC's file, all selected.
void srcSetComboToFile(HWND owner, int comboId, const srcPosRec* rec);
// The control's text (at most SRC_DLG_TEXT characters) into BUF (that and
// the terminator); SRC_EMPTY_TEXT when it is empty.
ErrCode srcGetDlgText(HWND dlg, char* buf, int id);

// The pending code-byte list of the mixed display (nodes keyed by target
// address, one code byte of data each).
#pragma pack(push, 1)
struct srcPendingByte {
    uint8_t code;
};
#pragma pack(pop)
void srcSetPendingCode(HLST list);
HLST srcGetPendingCode();
// The address of a source grid's ROW: an instruction row's own address in
// the mixed display, else its line's first code address; -1 when none.
// Defined with the source view.
int srcGetRowAddr(HWND view, int32_t row, uint32_t* address);
// 1 when no pending byte lies at the row's address (or there is no list).
int srcRowIsUnedited(HWND view, int32_t row);

// The source grids' character filter: every character refused (0x8000).
uint32_t srcRejectChar(HWND grid, uint32_t ch, uint32_t flags);
// Source rows are never editable: 0.
int srcRowIsEditable(HWND view, int32_t row);
// The combo box COMBOID of DLG: entries 0..15 of history KIND without their
// folders, its text the first of them (empty when none).
void srcFillHistCombo(uint16_t kind, HWND dlg, int comboId);
// histGetEntry.
int srcGetHistEntry(uint16_t kind, int32_t index, char* buf);
// PATH replaced by its part after the last "/" (unchanged without one).
void utlStripDir(char* path);

// File > Open of a source or text file: a source window on it at line 1.
// Defined with the open functions.
HWND srcOpenFileCmd(const char* path);

// The Execution Monitoring Accumulative switch of the source and
// disassembly windows: 1 at start and after a debugger reset.
void srcSetExecMonAccumulative(int value);
int srcGetExecMonAccumulative();
// The module reset of these settings (the switch back to 1).
void srcResetPosSettings();
