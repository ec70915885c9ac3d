/*
 * Claims a named mutex by its existence, not by owning it: a second claim shows the refusal and
 * fails, while a failed CreateMutexA still returns true.
 */
#include "utilmutex.h"

#include "utilpath.h"

#include <mvxmfc.h>

bool utilClaimMutex(const char* name, const char* refusal, HANDLE* out) {
    *out = CreateMutexA(nullptr, FALSE, name);
    if (*out && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(*out);
        *out = nullptr;
        MessageBoxA(HWND(), refusal, utilProgramName().c_str(), MB_OK);
        return false;
    }
    return true;
}

void utilReleaseMutex(HANDLE* h) {
    if (!*h) return;
    ReleaseMutex(*h);
    CloseHandle(*h);
    *h = nullptr;
}
