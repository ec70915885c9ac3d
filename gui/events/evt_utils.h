// Small services of the event dialogs and the event sections: texts,
// numbers with a radix letter, comma lists, lists of event names, ranges,
// register names, atoms and thin list-box and combo-box wrappers.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// ---- Texts ----
// Blanks and tabs off both ends in place; the remaining length, and in
// *START the first kept character.
int utlTrim(char* text, char** start);
// 1 when TEXT is one unsigned number that fits (radix letters h, t, o, y;
// RADIX 0 chooses); *VALUE the converted value either way.
int utlParseNumber(char* text, uint32_t* value, int radix);
// Item N (from 0) of a comma-separated text; its length, 0 when missing.
int utlGetListItem(int n, const char* text, char* out, int max);
int resGetListItem(UINT id, char* out, int max, int n);
// The names of up to 20 condition or link numbers ended by 0, joined by
// commas (evdlgJoinNames) or blanks; the count.
int evdlgJoinNames(const uint16_t* numbers, char* out);
int dbEvtJoinNamesBlank(char* out, const uint16_t* numbers);
// Blank-separated names (changed in place) to their numbers, at most 20;
// -1 at the first name without event or for no names.
int dbEvtParseNames(char* text, uint16_t* numbers);
// The conditions and links named in TEXT (blank-separated), up to MAX and
// up to the first name that is neither; OUT (MAX + 1) ended by 0.
void dbEvtParseCondNames(const char* text, uint16_t* out, int max);
// "<a>-<b>" or "a - b"; 1 and the parts (*SECOND may be null).
int utlSplitRange(char* text, char** first, char** second);

// ---- Register names ----
void evdlgFillRegNames(HWND dlg, int regId, int bankId, int withKind2);
// 0 and the name and bank (31 current); 62222 or 62223.
int evdlgReadRegName(HWND dlg, int regId, int bankId, char* name, uint16_t* bank);

// ---- Atoms ----
#pragma pack(push, 1)
struct evdlgAtomRec {
    int16_t marker; // -1 when ATOM holds a text
    uint16_t atom;
};
#pragma pack(pop)
static_assert(sizeof(evdlgAtomRec) == 4);
void evdlgAtomSetText(evdlgAtomRec* rec, const char* text);
void evdlgAtomGetText(const evdlgAtomRec* rec, char* out, int size);

// ---- Windows ----
// The text set under control id 0x7FFF, whose change the parent ignores.
enum { WND_QUIET_ID = 0x7FFF };
void wndSetTextQuiet(HWND wnd, const char* text);
void wndSetDlgItemTextQuiet(HWND dlg, int id, const char* text);
LRESULT wndComboLimitText(HWND combo, int max);
LRESULT wndComboSelectString(HWND combo, int start, const char* text);
LRESULT wndComboAddString(HWND combo, const char* text);
LRESULT wndComboResetContent(HWND combo);
LRESULT wndComboGetCount(HWND combo);
// Draws BMP at (X, Y) leaving its pixels of COLOUR transparent.
void wndDrawTransparentBitmap(HDC dc, HBITMAP bmp, int x, int y, COLORREF colour);

// ---- List boxes ----
// How many items carry item data VALUE.
int lbCountItemData(HWND list, LPARAM value);
// TEXT with item data DATA after item AFTER (-1: at the end); the index or -1.
int lbInsertItem(HWND list, int after, LPARAM data, const char* text);
// The widest item text in the list's font becomes its horizontal extent.
void lbUpdateExtent(HWND list);
