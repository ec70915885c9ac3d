// GetLastError/SetLastError (one code per thread) and the Win32 buffer rules.
#include "win32/types.h"
#include "w32internal.h"

#include <cerrno>
#include <cstring>

namespace {
// Holds one error code per thread, which a read does not clear, and reports errno values and short
// buffers in Win32 terms.
thread_local DWORD t_lastError = 0;
}

DWORD WINAPI GetLastError(void) {
    return t_lastError;
}
void WINAPI SetLastError(DWORD code) {
    t_lastError = code;
}

DWORD mvxErrnoToWin32(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

void mvxSetErrno(int err) {
    SetLastError(mvxErrnoToWin32(err));
}

// S must have its terminator at s[len], as a full copy takes it along. With len 5 and size 3 it
// stores two characters and a terminator and returns 3.
DWORD mvxCopyTruncated(const char* s, size_t len, LPSTR buf, DWORD size) {
    if (size == 0 || buf == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (len < size) {
        memcpy(buf, s, len + 1);
        return static_cast<DWORD>(len);
    }
    memcpy(buf, s, size - 1);
    buf[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// With len 5 and size 5 it leaves buf alone and returns 6, the size needed with the terminator;
// the last error is not touched.
DWORD mvxCopyOrNeed(const char* s, size_t len, LPSTR buf, DWORD size) {
    if (buf == nullptr || len >= size) return static_cast<DWORD>(len + 1);
    memcpy(buf, s, len + 1);
    return static_cast<DWORD>(len);
}
