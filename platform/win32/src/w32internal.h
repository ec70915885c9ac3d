// Helpers shared by the sources of mvxwin32 (not exported).
#pragma once
#include "win32/types.h"

// The Win32 error code for an errno value.
DWORD mvxErrnoToWin32(int err);
// SetLastError(mvxErrnoToWin32(err)).
void mvxSetErrno(int err);
// Copies a string into a Win32 buffer by the truncation rule of
// GetModuleFileNameA: returns the length when it fits, else copies size-1
// bytes, terminates, sets ERROR_INSUFFICIENT_BUFFER and returns size.
DWORD mvxCopyTruncated(const char* s, size_t len, LPSTR buf, DWORD size);
// Copies a string by the rule of GetTempPathA/GetCurrentDirectoryA: returns
// the length when it fits, else the size needed (with the terminator) and
// leaves the buffer alone.
DWORD mvxCopyOrNeed(const char* s, size_t len, LPSTR buf, DWORD size);
// The command line that our CreateProcessA gave this very process, or null
// (process.cpp).
const char* mvxGivenCommandLine();
