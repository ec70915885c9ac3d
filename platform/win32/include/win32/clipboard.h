// The clipboard of the process; its data are global memory blocks. The GUI layer
// may mirror CF_TEXT into the toolkit's clipboard through the seam below.
#pragma once
#include "memory.h"
#include "window.h"

// Handles are C++ classes of one plain 32-bit value; only C++ calls these
// functions.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

#define CF_TEXT 1
#define ERROR_CLIPBOARD_NOT_OPEN 1418L

// One process-wide clipboard; opened by one window at a time.
WINBASEAPI BOOL WINAPI OpenClipboard(HWND owner);
WINBASEAPI BOOL WINAPI CloseClipboard(void);
WINBASEAPI BOOL WINAPI EmptyClipboard(void);
// The clipboard owns MEM afterwards (freed when emptied or replaced).
WINBASEAPI HGLOBAL WINAPI SetClipboardData(UINT format, HGLOBAL mem);
WINBASEAPI HGLOBAL WINAPI GetClipboardData(UINT format);
WINBASEAPI BOOL WINAPI IsClipboardFormatAvailable(UINT format);

// The toolkit's clipboard behind CF_TEXT: SET is told of the new text
// (when the clipboard closes after a change), GET hands the text the
// toolkit holds to PUT (FALSE when it has none).
struct MvxClipboardMirror {
    void (*set)(const char* text);
    BOOL (*get)(void* ctx, void (*put)(void* ctx, const char* text, size_t n));
};
WINBASEAPI void MvxSetClipboardMirror(const MvxClipboardMirror* mirror);

#ifdef __clang__
#pragma clang diagnostic pop
#endif
