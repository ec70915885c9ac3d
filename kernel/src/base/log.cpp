// API call log: one line per export call and, at levels 3 and 4, the trace
// lines, each appended to a file beside the host program by reopening it.
#include "log.h"

#include <mvxcore.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPathSize = 260;
constexpr size_t kLineSize = 1000;

uint8_t g_level = 0;
char g_path[kPathSize];
char g_line[kLineSize];

bool traceOn() {
    return g_level == 3 || g_level == 4;
}

// Formats into the line buffer after `used` bytes; cut to 999 characters.
void formatAt(size_t used, const char* fmt, va_list ap) {
    if (used >= kLineSize) return;
    vsnprintf(g_line + used, kLineSize - used, fmt, ap);
}

void setLine(const char* fmt, ...) KLOG_PRINTF(1, 2);
void setLine(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    formatAt(0, fmt, ap);
    va_end(ap);
}

// A name that stays inside the program's folder.
bool plainName(const char* name) {
    return name && *name && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

} // namespace

uint8_t LogLevel() {
    return g_level;
}

int LogModulePath(char* buf) {
    char path[kPathSize];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return -1;
    char* slash = strrchr(path, '/');
    size_t len = slash ? size_t(slash - path) + 1 : 0;
    memcpy(buf, path, len);
    buf[len] = 0;
    return 0;
}

int LogWrite() {
    FILE* f = fopen(g_path, "r+b");
    if (!f) f = fopen(g_path, "w+b");
    if (!f) return -1;
    size_t len = strlen(g_line);
    int rc = 0;
    if (fseek(f, 0, SEEK_END) != 0 || fwrite(g_line, 1, len, f) != len) rc = -1;
    if (fclose(f) != 0) rc = -1;
    return rc;
}

int LogEnter(const char* name) {
    if (g_level == 1 || g_level == 4) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        setLine(">> %s [%d:%d:%d.%d]\n", name, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        return LogWrite();
    }
    if (g_level == 2) {
        setLine("$%s ....\n", name);
        return LogWrite();
    }
    return 0;
}

int LogPrint(const char* fmt, ...) {
    if (!traceOn()) return 0;
    va_list ap;
    va_start(ap, fmt);
    formatAt(0, fmt, ap);
    va_end(ap);
    return LogWrite();
}

MVX_API int LogFlag(uint8_t level, const char* name) {
    if (level == 0) {
        g_level = 0;
        return 0;
    }
    // The name must stay a plain file name in the program's folder, and the
    // whole path must fit: anything else is refused rather than cut.
    char dir[kPathSize];
    g_level = 0;
    if (!plainName(name) || LogModulePath(dir) != 0) return -1;
    size_t dlen = strlen(dir), nlen = strlen(name);
    if (dlen + nlen >= kPathSize) return -1;
    memcpy(g_path, dir, dlen);
    memcpy(g_path + dlen, name, nlen + 1);
    FILE* f = fopen(g_path, "w+b");
    if (!f) return -1;
    fclose(f);
    g_level = level;
    return 0;
}

KTrace::KTrace(const char* name, KEntry entry) : name_(name) {
    if (entry == KEntry::Log) LogEnter(name);
    LogPrint("> %s()\n", name);
}

KTrace::KTrace(KEntry entry, const char* name, const char* argFmt, ...) : name_(name) {
    if (entry == KEntry::Log) LogEnter(name);
    if (!traceOn()) return;
    int used = snprintf(g_line, kLineSize, "> %s", name);
    va_list ap;
    va_start(ap, argFmt);
    formatAt(used < 0 ? kLineSize : size_t(used), argFmt, ap);
    va_end(ap);
    size_t len = strlen(g_line);
    if (len + 1 < kLineSize) {
        g_line[len] = '\n';
        g_line[len + 1] = 0;
    }
    LogWrite();
}

uint32_t KTrace::ret(uint32_t code) const {
    LogPrint("0x%x < %s()\n", code, name_);
    return code;
}

void LogDrvCall(const char* call) {
    LogPrint("\t*** call %s", call);
}

int32_t LogDrvRet(int32_t rc) {
    LogPrint("\tret=0x%x\n", unsigned(rc));
    return rc;
}
