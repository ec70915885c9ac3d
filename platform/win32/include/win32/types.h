// Basic Win32 types and handles of the stand-in.
#pragma once
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINBASEAPI extern "C" __attribute__((visibility("default")))
// Exports without extern "C", for functions that return C++ types such as std::vector. Their names
// are mangled, so a lookup by plain name does not find them.
#define MVXWINAPI __attribute__((visibility("default")))

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// A plain int, so it can hold more than TRUE and FALSE: GetMessageA answers -1 on error, which a
// bare truth test takes for success.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits, because unsigned long is 64 bits wide on 64-bit Linux and would change the
// layout of records.
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef char CHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef void VOID;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef ULONG_PTR DWORD_PTR;
// As wide as a pointer. On a 64-bit host LPARAM also has the bits 32..63 in which a key message
// carries its character, so do not pass either through a DWORD.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* PLONG;
typedef UINT* PUINT;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD REGSAM;
typedef WORD ATOM;

// Handles that our stand-ins hand out for windows, menus, timers and GUI
// objects are 4-byte values, one distinct type per kind, so that records
// carrying them keep their 32-bit layout.
// Packed, so that a handle inside a packed record is never accessed misaligned.
template <int Kind> struct __attribute__((packed)) MvxHandle32 {
    uint32_t v = 0;
    constexpr MvxHandle32() = default;
    // Implicit, so that a handle can be set to or compared with nullptr. The constructor from a
    // number is explicit, which keeps stray integers out.
    constexpr MvxHandle32(std::nullptr_t) {}
    constexpr explicit MvxHandle32(uint32_t x) : v(x) {}
    constexpr explicit operator bool() const { return v != 0; }
    friend constexpr bool operator==(MvxHandle32 a, MvxHandle32 b) { return a.v == b.v; }
    friend constexpr bool operator!=(MvxHandle32 a, MvxHandle32 b) { return a.v != b.v; }
    friend constexpr bool operator<(MvxHandle32 a, MvxHandle32 b) { return a.v < b.v; }
};
// The number only makes the type distinct; two typedefs with the same number would be one type. 13
// and 14 are taken by HGLOBAL and HLOCAL in memory.h.
typedef MvxHandle32<1> HWND;
typedef MvxHandle32<2> HMENU;
typedef MvxHandle32<3> HACCEL;
typedef MvxHandle32<4> HICON;
typedef MvxHandle32<5> HCURSOR;
typedef MvxHandle32<6> HBRUSH;
typedef MvxHandle32<7> HFONT;
typedef MvxHandle32<8> HBITMAP;
typedef MvxHandle32<9> HPEN;
typedef MvxHandle32<10> HDC;
typedef MvxHandle32<11> HGDIOBJ;
typedef MvxHandle32<12> HRGN;
static_assert(sizeof(HWND) == 4 && sizeof(HACCEL) == 4);

// Module, kernel-object and registry handles are opaque and pointer-sized.
typedef struct HMODULE__* HMODULE;
typedef HMODULE HINSTANCE;
// Being void*, it accepts any object pointer, an HKEY included, so the compiler does not catch
// such a mix-up as it does between MvxHandle32 kinds.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef void* FARPROC;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260

// The halves come out unsigned: for 0xFFFF this gives 65535, not -1. Cast to SHORT where a signed
// coordinate is packed.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The low half comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. B is widened to DWORD before
// the shift, so a set top bit is not shifted into a signed int.
#define MAKELONG(a, b)                                                                             \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff)))     \
                                                      << 16))
#define MAKEWORD(a, b)                                                                             \
    ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

// The day of the week stands between month and day, so an initializer by position must supply it.
typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

// One 64-bit count in two halves. Widen the high half to 64 bits before shifting it by 32; the
// struct is only 4-byte aligned, so do not read it through a 64-bit pointer.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Error codes of GetLastError and the registry functions.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_GEN_FAILURE 31L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

// Read it straight after the call that failed, before another call can replace the code.
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD code);
