// Help calls. No help viewer exists here: each call is recorded and
// answered as a test says; no window opens.
#pragma once
#include "types.h"

// Handles are C++ classes of one plain 32-bit value; only C++ calls these
// functions.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002

// Records the call; answers the scripted window (a made-up handle by
// default, null after MvxSetHelpAnswer(false)).
WINBASEAPI HWND WINAPI HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
// Records the call; TRUE.
WINBASEAPI BOOL WINAPI WinHelpA(HWND caller, LPCSTR file, UINT command, ULONG_PTR data);

#ifdef __clang__
#pragma clang diagnostic pop
#endif
