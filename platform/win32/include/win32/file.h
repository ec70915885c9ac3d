// Files, time, version records, string formatting and path helpers.
#pragma once
#include "types.h"

// TMPDIR (or /tmp) with a trailing '/'.
WINBASEAPI DWORD WINAPI GetTempPathA(DWORD size, LPSTR buf);
// Makes PATH/PREFIXuuuu.TMP; with unique 0 the file is created exclusively
// (never through an existing name or link) and the number returned.
WINBASEAPI UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out);
WINBASEAPI void WINAPI GetLocalTime(LPSYSTEMTIME st);
// 0x0411 when the locale (LC_ALL, LC_MESSAGES, LANG, the first one set)
// is Japanese ("ja..."), else 0x0409.
WINBASEAPI WORD WINAPI GetSystemDefaultLangID(void);
// The debug output: TEXT goes to the standard error as it is (and to the
// record of win32/debuglog.h).
WINBASEAPI void WINAPI OutputDebugStringA(LPCSTR text);
WINBASEAPI BOOL WINAPI DeleteFileA(LPCSTR path);
WINBASEAPI BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
WINBASEAPI DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buf);

// Version records. Every module of ours carries one (see mvxversion.h);
// these read it from the module's file without loading it.
WINBASEAPI DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
WINBASEAPI BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data);
// Sub-blocks "\\", "\\VarFileInfo\\Translation" and
// "\\StringFileInfo\\llllcccc\\Name".
WINBASEAPI BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT len);

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// wsprintfA for %s %d %i %u %ld %lu %lx %x %X %c %% with flags, width and
// precision; no floating point. At most 1024 bytes are written.
#define WINAPIV
WINBASEAPI int WINAPIV wsprintfA(LPSTR buf, LPCSTR fmt, ...);
WINBASEAPI int WINAPI lstrlenA(LPCSTR s);
WINBASEAPI int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);

// Turns a Windows-style path or fragment ("\\..\\LIB\\", "C:\\dir\\f.ext")
// into the host form with '/'; a drive letter is dropped. Returns the length,
// or 0 when it does not fit.
WINBASEAPI DWORD MvxHostPath(LPCSTR winPath, LPSTR out, DWORD size);
// Compares file names without regard to case.
WINBASEAPI int MvxNameCompare(LPCSTR a, LPCSTR b);
