// Opening a document with its default program, and long path names.
#pragma once
#include "types.h"

#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

#define SW_SHOWNORMAL 1
#define SE_ERR_NOASSOC 31

// "open" (or a null verb) starts the opener ($MVX_OPENER, else xdg-open)
// with FILE as its one argument, never through a shell; PARAMS must be
// empty. Each call is recorded. Answers a value above 32 once the opener
// started, else an error number of 32 or less (SE_ERR_NOASSOC for another
// verb, ERROR_FILE_NOT_FOUND when no opener could start).
WINBASEAPI HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR params,
                                          LPCSTR dir, int show);

#ifdef __clang__
#pragma clang diagnostic pop
#endif

// The path with each component as the file system names it: on this host
// the path as it is, when it exists. The length copied (without the null),
// the size needed when BUF is too small, 0 with the error set when the
// path does not exist.
WINBASEAPI DWORD WINAPI GetLongPathNameA(LPCSTR shortPath, LPSTR buf, DWORD size);
