// Kernel file functions, temporary names and the RAM-monitor switch.
#include "sym_file.h"

#include "crn_position.h"
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

#include <mvxcore.h>
#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

namespace {
uint32_t g_ramMonitorSw = 0;
// 1 while a read is bracketed as a RAM-monitor read.
int32_t g_ramMonRead = 0;
} // namespace

int32_t SymIsRamMonRun() {
    return g_ramMonRead;
}

void SymRamMonCheck() {
    g_ramMonRead = 0;
    if (g_ramMonitorSw == 0 && CrnChkRun() != -1) g_ramMonRead = 1;
}

void SymRamMonEnd() {
    g_ramMonRead = 0;
}

MVX_API int32_t SymRamMonitorSW(uint8_t mode, int32_t* value) {
    KLOG_API();
    if (!value) return -1;
    if (mode == 0)
        g_ramMonitorSw = uint32_t(*value);
    else if (mode == 1)
        *value = int32_t(g_ramMonitorSw);
    else
        return -1;
    return 0;
}

FILE* dbgFopen(const char* path, const char* mode) {
    if (!path || !*path) return nullptr;
    FILE* f = fopen(path, mode);
    // A folder opens for reading here but is no file: refuse it.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

int dbgFclose(FILE* f) {
    return fclose(f);
}

int dbgRemoveFile(const char* path) {
    return remove(path);
}

uint32_t dbgGetFileLong(uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(v);
    return v;
}

uint16_t dbgGetFileShort(uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap16(v);
    return v;
}

int SymMakeTempName(char* buf) {
    char dir[MAX_PATH];
    DWORD n = GetTempPathA(sizeof dir, dir);
    buf[0] = 0;
    if (n == 0 || n >= sizeof dir) return 0;
    // Unique number 0: the file is created exclusively, so a planted name or
    // link cannot redirect what is written to it.
    if (GetTempFileNameA(dir, "MV", 0, buf) == 0) buf[0] = 0;
    return 0;
}

uint32_t SymFileSize(const char* path, uint32_t* size) {
    FILE* f = dbgFopen(path, "rb");
    if (!f) return kSymOpen;
    uint32_t rc = 0;
    long pos = -1;
    // A size that does not fit the 32-bit result counts as a failed seek.
    if (fseek(f, 0, SEEK_END) != 0 || (pos = ftell(f)) < 0 || uint64_t(pos) > UINT32_MAX)
        rc = kSymSeek;
    else
        *size = uint32_t(pos);
    fclose(f);
    return rc;
}
