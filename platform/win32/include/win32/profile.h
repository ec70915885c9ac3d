// INI profiles with the Windows rules. A file name without a '/' lies in
// the folder of the registry file (as the Windows folder would).
#pragma once
#include "types.h"

WINBASEAPI DWORD WINAPI GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR ret,
                                                 DWORD size, LPCSTR file);
WINBASEAPI UINT WINAPI GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file);
WINBASEAPI DWORD WINAPI GetPrivateProfileSectionA(LPCSTR app, LPSTR ret, DWORD size,
                                                  LPCSTR file);
WINBASEAPI DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR ret, DWORD size, LPCSTR file);
WINBASEAPI BOOL WINAPI WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value,
                                                  LPCSTR file);
WINBASEAPI BOOL WINAPI WritePrivateProfileSectionA(LPCSTR app, LPCSTR str, LPCSTR file);
// win.ini beside the registry file.
WINBASEAPI DWORD WINAPI GetProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR ret,
                                          DWORD size);
WINBASEAPI UINT WINAPI GetProfileIntA(LPCSTR app, LPCSTR key, INT def);
// The folder of win.ini (the registry file's folder), without a trailing '/';
// the length, or the size needed when SIZE is too small.
WINBASEAPI UINT WINAPI GetWindowsDirectoryA(LPSTR buf, UINT size);
