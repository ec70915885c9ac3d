// Loadable modules: shared libraries and plug-ins through dlopen.
#pragma once
#include "types.h"

// Loads a module by the Windows rules mapped to Linux: a name ending in
// ".DLL" (any case) or with no extension means NAME.so, other extensions
// are kept; a bare name is searched in the main program's folder, then the
// calling module's folder, then the current folder, then the system path.
WINBASEAPI HMODULE WINAPI LoadLibraryA(LPCSTR name);
// dlsym on a loaded module; null and ERROR_PROC_NOT_FOUND when absent. An
// ordinal N (below 0x10000 in place of the name) is the export "mvx_ordinal_N".
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
// dlclose; TRUE on success.
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE module);
// The path of a loaded module; a null module means the main program.
WINBASEAPI DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buf, DWORD size);
// A loaded module by name (mapped as LoadLibraryA maps it), or the main
// program for null or for its own name with ".exe"; no reference is taken.
WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR name);
// The process's arguments joined by blanks (from /proc/self/cmdline).
WINBASEAPI LPSTR WINAPI GetCommandLineA();

// Typed lookup helper for callers that bind a function pointer.
template <class F> inline F MvxProc(HMODULE module, LPCSTR name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}
