/*
 * Opens a log file for writing and words the message for a failure. utilReadLogFileValue reads a
 * path from the registry, utilLogCreate returns either a stream or a Windows error code, and
 * utilLogErrorText turns such a code and the path into text. Since errors travel as Windows codes,
 * errno is mapped before it leaves utilLogCreate.
 */
#include "logfile.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DWORD utilErrorOfErrno(int e) {
    switch (e) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case ELOOP: return ERROR_ACCESS_DENIED;
    case ENOSPC: case EFBIG: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
    }
}

const char* utilSystemText(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND: return "The specified procedure could not be found.";
    default: return "Unknown error.";
    }
}

FILE* utilLogCreate(const std::string& path, DWORD* code) {
    *code = 0;
    // There is no O_TRUNC, so a file that fails the checks below keeps its contents. A symbolic
    // link as the last path component fails with ELOOP, which is reported as access denied.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *code = utilErrorOfErrno(errno);
        return nullptr;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        ::close(fd);
        *code = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    FILE* f = ftruncate(fd, 0) == 0 ? fdopen(fd, "w") : nullptr;
    // The code is taken from errno before close, which could overwrite it.
    if (!f) {
        *code = utilErrorOfErrno(errno);
        ::close(fd);
    }
    return f;
}

std::string utilLogErrorText(const char* what, DWORD code, const std::string& path) {
    const char* system = utilSystemText(code);
    // The 24 spare bytes cover the punctuation, up to ten digits and the final NUL, 17 in all.
    std::string text(std::strlen(what) + path.size() + std::strlen(system) + 24, '\0');
    text.resize(size_t(std::snprintf(text.data(), text.size(), "%s(%u)\n[%s]\n%s", what,
                                     unsigned(code), path.c_str(), system)));
    return text;
}

std::string utilReadLogFileValue(HKEY key) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, "LogFile", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        return {};
    std::string buf(size, '\0');
    if (RegQueryValueExA(key, "LogFile", nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // Registry text may come with or without its NUL, so the string ends at the first NUL or at
    // the size read.
    buf.resize(strnlen(buf.data(), std::min<size_t>(size, buf.size())));
    return buf;
}
