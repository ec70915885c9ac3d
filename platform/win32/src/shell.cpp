// ShellExecuteA's "open": the opener as a child process with the document
// as its one argument; and GetLongPathNameA.
#include "win32/shelllog.h"
#include "w32internal.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>

// Opens a document by spawning an opener process, keeps a log of the requests, and answers
// long-path queries. ShellExecuteA appends to the log that MvxShellCalls copies out and
// MvxClearShellCalls empties, all three under g_mx. GetLongPathNameA shares none of this and only
// checks that the path exists.
extern char** environ;

namespace {

std::mutex g_mx;
std::vector<MvxShellCall> g_calls;

} // namespace

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR, int show) {
    {
        // Logged before any check, so refused calls appear too. The inner scope drops the lock
        // before the spawn.
        std::lock_guard<std::mutex> lk(g_mx);
        g_calls.push_back(MvxShellCall{verb ? verb : "", file ? file : "", show});
    }
    if ((verb && *verb && strcasecmp(verb, "open") != 0) || (params && *params)) {
        SetLastError(SE_ERR_NOASSOC);
        return reinterpret_cast<HINSTANCE>(uintptr_t(SE_ERR_NOASSOC));
    }
    if (!file || !*file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return reinterpret_cast<HINSTANCE>(uintptr_t(ERROR_FILE_NOT_FOUND));
    }
    const char* opener = std::getenv("MVX_OPENER");
    if (!opener || !*opener) opener = "xdg-open";
    char* argv[] = {const_cast<char*>(opener), const_cast<char*>(file), nullptr};
    pid_t pid = -1;
    // No shell is involved, so a file name with spaces or quotes reaches the opener as one
    // argument.
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return reinterpret_cast<HINSTANCE>(uintptr_t(ERROR_FILE_NOT_FOUND));
    }
    // The opener hands the document on and ends; nobody waits for it here.
    std::thread([pid] {
        // Reaps the child so that it does not stay a zombie; pid is captured by value because the
        // caller returns first.
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // Callers take values above 32 as success.
    return reinterpret_cast<HINSTANCE>(uintptr_t(42));
}

std::vector<MvxShellCall> MvxShellCalls() {
    std::lock_guard<std::mutex> lk(g_mx);
    return g_calls;
}

void MvxClearShellCalls() {
    std::lock_guard<std::mutex> lk(g_mx);
    g_calls.clear();
}

DWORD WINAPI GetLongPathNameA(LPCSTR shortPath, LPSTR buf, DWORD size) {
    struct stat st;
    if (!shortPath || ::stat(shortPath, &st) != 0) {
        mvxSetErrno(shortPath ? errno : EINVAL);
        return 0;
    }
    const size_t n = strlen(shortPath);
    // A short buffer gets the size needed including the terminator, while success returns the
    // length without it: "/tmp" gives 5 or 4.
    if (!buf || size <= n) return DWORD(n + 1);
    memmove(buf, shortPath, n + 1);
    return DWORD(n);
}
