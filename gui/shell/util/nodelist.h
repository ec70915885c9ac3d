// Node lists in movable global memory, source-line access, fixed-width
// number formatters, text helpers, the help-file path and the capability
// test of the connected hardware.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// ---- Node lists: a pre-order tree walk, one global block per node ----
typedef void (*gmlFreeProc)(void* record);
HGLOBAL gmlNewNode(HGLOBAL next, int32_t length, int32_t level);
void gmlAppend(HGLOBAL* list, const void* record, int32_t length);
void gmlPrepend(HGLOBAL* list, const void* record, int32_t length);
void gmlInsertBefore(HGLOBAL* list, const void* record, int32_t length, HGLOBAL node);
void gmlAppendChild(HGLOBAL parent, const void* record, int32_t length);
void gmlInsertChildAt(HGLOBAL parent, const void* record, int32_t length, int32_t count);
HGLOBAL gmlNext(HGLOBAL node);
int32_t gmlCount(HGLOBAL list);
HGLOBAL gmlNth(HGLOBAL node, int32_t n);
HGLOBAL gmlLast(HGLOBAL node);
HGLOBAL gmlPrev(HGLOBAL first, HGLOBAL node);
int32_t gmlGetLevel(HGLOBAL node);
HGLOBAL gmlLastDescendant(HGLOBAL node);
HGLOBAL gmlNextSibling(HGLOBAL node);
HGLOBAL gmlPrevSibling(HGLOBAL* list, HGLOBAL node);
void* gmlLockData(HGLOBAL node);
void gmlUnlock(HGLOBAL node);
HGLOBAL gmlFreeNode(HGLOBAL node, HGLOBAL prev, gmlFreeProc proc);
void gmlDelete(HGLOBAL* list, HGLOBAL node, gmlFreeProc proc);
void gmlDeleteChildren(HGLOBAL node, gmlFreeProc proc);
void gmlDeleteAll(HGLOBAL* list, gmlFreeProc proc);
// DIRECTION 1 up, 0 down among the siblings, with the descendants; -1
// when there is no sibling that way.
int gmlMove(HGLOBAL* list, HGLOBAL node, int16_t direction);

// ---- Source lines ----
enum { SRC_LINE_SIZE = 320 };
uint32_t srcGetLineText(int32_t program, const char* path, uint16_t line, char* out);
uint32_t srcGetLineCount(int32_t program, const char* path, uint16_t* out);

// ---- Fixed-width numbers: WIDTH characters and a zero; return WIDTH ----
int fmtDecRight(uint32_t value, char* buf, int width);
int fmtHex16(uint16_t value, char* buf, int width);
int fmtHex32(uint32_t value, char* buf, int width);

// ---- Text ----
// Tabs to blanks up to the next multiple of TABWIDTH, in place; the result
// is at most 399 characters and at most SIZE - 1.
void fmtExpandTabs(char* text, int32_t tabWidth, size_t size);
// The first FIND replaced by REPL in place when the result fits SIZE - 1
// (and 4351) characters; else the text is left alone. Always 0.
int strReplaceFirst(char* text, const char* find, const char* repl, size_t size);
// The pixel width of N characters "X"; 0 for N above 100.
int guiCharsWidth(HWND wnd, HFONT font, int32_t n);

// ---- Dialog items ----
// Moves and repaints control ID of DLG to cover the screen rectangle.
void guiMoveDlgItem(HWND dlg, uint16_t id, const RECT* screen);

// ---- Dropped conditions ----
struct VcDragRecord;
#pragma pack(push, 1)
struct evtCondItem {
    uint16_t kind;
    HWND window;
    char text[401];
    char source[257];
    char value[257];
};
#pragma pack(pop)
// The dropped item: kind, window and text; the source data (at most 256
// characters) for kinds 0x100-0x1FF; the value in decimal for a line
// (0x101), as "0x%lX" for an address (0x102, 0x202).
void evtCopyCondition(const VcDragRecord* drag, evtCondItem* out);

// ---- Help file ----
// The full path followed by ">second"; or the bare name and 61441.
int helpGetFilePath(char* out);

// ---- Memory write ----
uint32_t guiMemSetBytes(uint32_t address, uint16_t count, const uint8_t* bytes);

// ---- Capabilities ----
int guiIsFeatureOn(int32_t code);
