// Address texts: numbers, symbols, expressions, file#line and file#function,
// the start and end fields of dialogs, and addresses back as text.
#pragma once
#include <mvxcore.h>
#include <mvxmfc.h>

#include <cstdint>

#define ADR_TEXTMAX 512

// Kinds of an address text.
enum {
    ADR_SOURCE = 0,   // a source position or a variable's location
    ADR_SYMBOL = 1,   // evaluated by the kernel, or a function found globally
    ADR_NUMBER = 2,   // begins with a digit
    ADR_FILEFUNC = 3, // a function in a file
    ADR_EMPTY = -1,
    ADR_BAD = -2,
};

#pragma pack(push, 1)
struct AdrEntry {
    uint32_t address; // 0xFFFFFFFF: no address
    char text[ADR_TEXTMAX + 1];
    int8_t kind;
};
#pragma pack(pop)

// TEXT (ADR_TEXTMAX + 1 bytes, may be rewritten) as an address; SNAP moves a
// number to its source line's first address. The kind; ADDR gets -1 below 0.
int adrParseExpr(char* text, uint32_t* addr, uint8_t snap);
// 0 for file#line (line 1 to 65535), 2 otherwise, -1 for an empty text.
int adrParseFileLine(const char* text, char* file, uint16_t* line);
// 3 for file#function, 2 otherwise, -1 for an empty text.
int adrParseFileFunc(const char* text, char* file, char* func);
// 0 when found; FILE emptied when the function is global and defined there.
uint32_t adrFindFileFunc(char* file, const char* func, uint32_t* addr);
// Reads and parses a dialog field; a bad text gets the focus, selected.
int adrParseDlgItem(HWND dlg, int id, AdrEntry* entry);
// Reads and checks a start and end field pair (BIT: a bit address, FE20.3).
ErrCode adrValidateRange(HWND dlg, int startId, int endId, AdrEntry* pair, uint8_t bit);
// Mode 0: file#line when the address has a line (result 1); else 0x%lX (0).
int adrFormatAddr(uint32_t addr, int mode, char* text);
void adrFormatFileLine(const char* name, uint16_t line, char* text);
// Leading blanks and one sign off, cut at the first "(".
void adrCleanRegName(char* text);

// The text a text command takes from the active MDI window, by its kind:
// the current row of a register (cleaned), SFR or local-variable view, else
// the selected word of the view's text grid. The text's length, 0 when the
// window has none (TEXT empty); at most SIZE - 1 characters.
int adrGetActiveText(char* text, int size);

// A Browse or text command: SourceText, Assemble, Memory and Trace open
// their windows; Add Watch, Symbol and Add I/O Port open their dialogs with
// the active window's text; Coverage opens a window at the text's address.
// 0, or 1 when Coverage's text gives no target address.
int adrOnTextCmd(UINT id);
