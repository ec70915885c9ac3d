// The window registry: windows of one content kind (source view 2,
// disassembly view 4, trace view 7; kinds 0-23) live as one Active window
// and numbered Static and Hold windows, each with its menu-state table in
// its "propinfo" record; and the change between those modes.
#pragma once
#include <windows.h>

#include <cstdint>

enum { WREG_KINDS = 24, WREG_PAGE_NODES = 16, WREG_MAX_PAGES = 16, WREG_NONE = 255 };
// Registry modes; 3 and 4 are detached (no longer counted).
enum { WREG_ACTIVE = 0, WREG_STATIC = 1, WREG_HOLD = 2, WREG_DETACH1 = 3, WREG_DETACH2 = 4 };
// The kinds in use.
enum { WREG_KIND_SOURCE = 2, WREG_KIND_DISASM = 4, WREG_KIND_TRACE = 7 };
// wregFindWnd's mode selection.
enum { WREG_FIND_ACTIVE = 1, WREG_FIND_HOLD = 2, WREG_FIND_STATIC = 4 };

#pragma pack(push, 1)
struct wregKindInfo {
    int32_t kind;
    int16_t lastOther;  // last number given (advanced for the modes other than Static)
    int16_t lastStatic; // the same sequence, advanced for Static
    int16_t active, hold, statics;
    uint8_t first; // the first node, WREG_NONE for none
};
#pragma pack(pop)

// The menu-state table's entries the registry sets.
enum { WREG_MENU_ENTRIES = 71 };

struct wregContext {
    uint16_t curMode;
    uint16_t newMode; // 5 in the source kind's pre-check
    void* owner;
    void* extra;
    void* newExtra; // set by the callback; becomes the window's extra data
    uint8_t table[WREG_MENU_ENTRIES];
    uint8_t newTable[WREG_MENU_ENTRIES]; // the new mode's attributes applied
};
typedef int32_t (*wregModeFn)(HWND view, wregContext* ctx);

struct wregModeRequest {
    uint16_t newMode;
    wregModeFn enterActive, enterHold, enterStatic, detach; // null: accepted
    uint8_t* defaultTable;
    int32_t kind;
    void* owner;
    uint16_t titleId;
    uint8_t titleTextFlag; // 2: the title text follows
    const char* titleText;
};

// Made by rootInit and freed by rootExit.
int wregCreate();
void wregDestroy();

int wregRegister(int32_t kind, HWND view, uint16_t mode, uint8_t* table);
int wregUnregister(int32_t kind, HWND view);
int wregGetWndNumber(int32_t kind, HWND view, int16_t* number);
int wregSetWndNumber(int32_t kind, HWND view, int16_t number);
// Gives the kind's next number (Static and Hold share one sequence from 1).
int wregNextNumber(int32_t kind, uint16_t mode, int16_t* number);
HWND wregFindWnd(int32_t kind, int32_t n, uint32_t flags);
HWND wregFindFrame(int32_t kind, int32_t n);
int wregGetKindInfo(int32_t kind, wregKindInfo* out);
int wregSetTitle(HWND view, uint16_t titleId, uint16_t mode, const char* text, uint16_t number,
                 int32_t flag);
int wregChangeMode(HWND view, const wregModeRequest* req);
uint8_t* wregGetData(int32_t kind, HWND view);
int wregGetExtra(int32_t kind, HWND view, void** out);
int wregSetExtra(int32_t kind, HWND view, void** holder);
int wregGetMode(int32_t kind, HWND view);
// The mode attributes of MODE applied to TABLE.
void wregApplyModeAttrs(uint8_t* table, int mode);
// Every window node and number dropped (the debugger reset).
void wregReset();
