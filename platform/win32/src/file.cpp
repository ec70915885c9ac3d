// Files, time and path helpers.
#include "win32/file.h"
#include "win32/debuglog.h"
#include "w32internal.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// The next number that GetTempFileNameA tries, one sequence per process,
// started from the time and the process id.
std::atomic<uint32_t> g_tempSeq{0};

// Gives numbers from 1 to FFFF in turn. Zero is skipped because GetTempFileNameA returns 0 for
// failure. When several threads find the sequence unseeded, one exchange wins and the others go on
// from its seed.
UINT nextTempNumber() {
    uint32_t expected = 0;
    if (g_tempSeq.load() == 0) {
        uint32_t seed = static_cast<uint32_t>(time(nullptr)) * 2654435761u ^
                        static_cast<uint32_t>(getpid()) << 8;
        // The extra bit keeps the stored seed from being 0, which means unseeded, and does not
        // touch the 16 bits handed out. A seed of 0 is stored as 0x10000; its low bits give 0,
        // which is skipped, so the first number is 1.
        g_tempSeq.compare_exchange_strong(expected, seed | 0x10000u);
    }
    for (;;) {
        UINT n = g_tempSeq.fetch_add(1) & 0xFFFF;
        if (n) return n;
    }
}

// write() may take less than it is given: if 4 of 10 bytes go out, the loop goes on with the other
// 6. An interrupted call is repeated.
bool writeAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buf) {
    const char* env = getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return mvxCopyOrNeed(dir.c_str(), dir.size(), buf, size);
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
    if (!path || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = path;
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    // At most three characters of the prefix are used, and strnlen() reads no further than that.
    if (prefix) base.append(prefix, strnlen(prefix, 3));
    // The sizeof counts the terminator, 9 in all, so with a MAX_PATH of 260 the base may have up
    // to 251 characters and the name is not cut.
    if (base.size() + sizeof "FFFF.TMP" > MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    auto form = [&](UINT n) { snprintf(out, MAX_PATH, "%s%04X.TMP", base.c_str(), n & 0xFFFF); };
    // With a number from the caller the name is only formed and no file is created. The name shows
    // the low 16 bits: 0x12345 gives 2345.TMP, while the full number is returned.
    if (unique) {
        form(unique);
        return unique;
    }
    // Each name is created exclusively: an existing file or a planted link
    // is never opened, the next number is tried.
    for (int tries = 0; tries < 0xFFFF; ++tries) {
        UINT n = nextTempNumber();
        form(n);
        int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return n;
        }
        // Only a taken name is worth another try; a missing folder, for one, would fail for the
        // next number as well.
        if (errno != EEXIST) break;
    }
    mvxSetErrno(errno);
    out[0] = '\0';
    return 0;
}

WORD WINAPI GetSystemDefaultLangID(void) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        // The first variable that is set and not empty decides, so LC_ALL=C wins over LANG=ja_JP.
        if (v && *v) return strncmp(v, "ja", 2) == 0 ? 0x0411 : 0x0409;
    }
    return 0x0409;
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
    if (!st) return;
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm t;
    localtime_r(&tv.tv_sec, &t);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become 2000 and 1.
    st->wYear = static_cast<WORD>(t.tm_year + 1900);
    st->wMonth = static_cast<WORD>(t.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st->wDay = static_cast<WORD>(t.tm_mday);
    st->wHour = static_cast<WORD>(t.tm_hour);
    st->wMinute = static_cast<WORD>(t.tm_min);
    st->wSecond = static_cast<WORD>(t.tm_sec);
    st->wMilliseconds = static_cast<WORD>(tv.tv_usec / 1000);
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(path) != 0) {
        mvxSetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// The copy is written beside the target and moved into place, so a failed
// copy leaves the old target as it was.
BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        mvxSetErrno(errno);
        return FALSE;
    }
    struct stat st;
    // A folder can be opened for reading too, so the kind is checked here.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Kept in the target's folder because rename() and link() do not work across file systems.
    std::string tmp = std::string(to) + ".XXXXXX";
    // mkostemp() writes the chosen name into tmp itself, which the later calls rely on.
    int outFd = mkostemp(tmp.data(), O_CLOEXEC);
    if (outFd < 0) {
        mvxSetErrno(errno);
        close(in);
        return FALSE;
    }
    bool ok = true;
    int err = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !writeAll(outFd, buf, static_cast<size_t>(n)))) {
            ok = false;
            // Saved at once, since the clean-up calls below may change errno.
            err = errno;
            break;
        }
        if (n == 0) break;
    }
    close(in);
    // mkostemp() makes the file with mode 0600, so the source's permission bits are put on before
    // it gets its final name.
    if (ok && fchmod(outFd, st.st_mode & 07777) != 0) ok = false, err = errno;
    // Closing can report a late write error, so it must succeed before the target is replaced. An
    // earlier error is kept.
    if (close(outFd) != 0 && ok) ok = false, err = errno;
    if (ok) {
        // link() refuses an existing target; rename() replaces it.
        int rc = failIfExists ? link(tmp.c_str(), to) : rename(tmp.c_str(), to);
        if (rc != 0) ok = false, err = errno;
    }
    // After link() this drops the second name of the finished file, and after a failure it drops
    // the partial copy. After rename() the name is already gone and the result is ignored.
    unlink(tmp.c_str());
    if (!ok) {
        mvxSetErrno(err);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buf) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        mvxSetErrno(errno);
        return 0;
    }
    return mvxCopyOrNeed(cwd, strlen(cwd), buf, size);
}

// Null sorts before a string and equals another null. The result is brought to -1, 0 or 1, as
// strcasecmp() promises only the sign.
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    int r = strcasecmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Drops a drive letter and turns backslashes round: C:\data\a.txt becomes /data/a.txt and returns
// 11, which needs a size of at least 12. When the path does not fit, 0 is returned and out is left
// as it was; "C:" also returns 0, but with an empty string written.
DWORD MvxHostPath(LPCSTR winPath, LPSTR out, DWORD size) {
    if (!winPath || !out) return 0;
    const char* p = winPath;
    if (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
    size_t len = strlen(p);
    if (len >= size) return 0;
    // Runs up to and including len, so the terminator is copied too.
    for (size_t i = 0; i <= len; ++i)
        out[i] = p[i] == '\\' ? '/' : p[i];
    return static_cast<DWORD>(len);
}

int MvxNameCompare(LPCSTR a, LPCSTR b) {
    return lstrcmpiA(a, b);
}

namespace {
std::mutex g_debugMx;
std::string g_debug;
} // namespace

void WINAPI OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    {
        std::lock_guard<std::mutex> lk(g_debugMx);
        // The text piles up until MvxClearDebugOutput is called. The lock covers this copy only,
        // so threads may reach stderr in another order.
        g_debug += text;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

std::string MvxDebugOutput() {
    std::lock_guard<std::mutex> lk(g_debugMx);
    return g_debug;
}

void MvxClearDebugOutput() {
    std::lock_guard<std::mutex> lk(g_debugMx);
    g_debug.clear();
}
