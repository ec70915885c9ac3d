// The registry, kept in one text file ($MVX_REGISTRY, default
// $XDG_CONFIG_HOME/mvx/registry.ini), re-read on open and rewritten under a
// file lock and an atomic replace, so that two processes lose nothing.
#pragma once
#include "types.h"

// These roots are fixed numbers cast to HKEY, not addresses: they serve as a parent key without
// being opened first and must not be dereferenced.
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
// Holds KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS (0x0001 | 0x0008) plus the bits 0x20010, which
// have no name here. It shares no set or create right with KEY_WRITE.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// An opened key that was deleted meanwhile.
#define ERROR_KEY_DELETED 1018L

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// The registry calls return the error code itself, and ERROR_SUCCESS is 0, so testing a result as
// if it were a BOOL reads it backwards.
WINBASEAPI LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub, DWORD options, REGSAM sam,
                                     PHKEY result);
WINBASEAPI LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub, DWORD reserved, LPSTR cls,
                                       DWORD options, REGSAM sam, LPSECURITY_ATTRIBUTES sa,
                                       PHKEY result, LPDWORD disposition);
WINBASEAPI LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type,
                                        LPBYTE data, LPDWORD size);
WINBASEAPI LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size);
// By the Win32 contract INDEX counts from 0 until ERROR_NO_MORE_ITEMS. NAMELEN is the buffer size
// going in and the name's length coming out, so set it again before each call.
WINBASEAPI LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLen,
                                     LPDWORD reserved, LPSTR cls, LPDWORD clsLen,
                                     PFILETIME lastWrite);
WINBASEAPI LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLen,
                                     LPDWORD reserved, LPDWORD type, LPBYTE data,
                                     LPDWORD size);
WINBASEAPI LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name);
WINBASEAPI LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub);
WINBASEAPI LONG WINAPI RegCloseKey(HKEY key);
