// Movable memory blocks and the clipboard of the process. The GUI layer
// may mirror CF_TEXT into the toolkit's clipboard through the seam below.
#pragma once
#include "window.h"

typedef HANDLE HGLOBAL;
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define CF_TEXT 1
#define ERROR_CLIPBOARD_NOT_OPEN 1418L

// A block of SIZE bytes (zeroed with GMEM_ZEROINIT), null when out of memory.
WINBASEAPI HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t size);
// The block's bytes, counted: as many unlocks as locks.
WINBASEAPI LPVOID WINAPI GlobalLock(HGLOBAL mem);
WINBASEAPI BOOL WINAPI GlobalUnlock(HGLOBAL mem);
WINBASEAPI size_t WINAPI GlobalSize(HGLOBAL mem);
// Null on success, else the block.
WINBASEAPI HGLOBAL WINAPI GlobalFree(HGLOBAL mem);

// One process-wide clipboard; opened by one window at a time.
WINBASEAPI BOOL WINAPI OpenClipboard(HWND owner);
WINBASEAPI BOOL WINAPI CloseClipboard(void);
WINBASEAPI BOOL WINAPI EmptyClipboard(void);
// The clipboard owns MEM afterwards (freed when emptied or replaced).
WINBASEAPI HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem);
WINBASEAPI HANDLE WINAPI GetClipboardData(UINT format);
WINBASEAPI BOOL WINAPI IsClipboardFormatAvailable(UINT format);

// The toolkit's clipboard behind CF_TEXT: SET is told of the new text
// (when the clipboard closes after a change), GET hands the text the
// toolkit holds to PUT (FALSE when it has none).
struct MvxClipboardMirror {
    void (*set)(const char* text);
    BOOL (*get)(void* ctx, void (*put)(void* ctx, const char* text, size_t n));
};
WINBASEAPI void MvxSetClipboardMirror(const MvxClipboardMirror* mirror);
