// Temporary names, file copy, removal, existence test and the pump.
#include "cmn_file.h"

#include "cmn_interrupt.h"
#include "err_codes.h"
#include "log.h"
#include "sym_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// File and text helpers, with a message pump that keeps windows responsive during long work.
// cmnSetPumpWindows stores the handles that cmnPumpMessages uses for dialog keys and accelerators;
// while they are null those steps are skipped. CmnCopyFile pumps after each written block, so an
// interrupt can end a long copy.
HWND g_frame{};
HACCEL g_accel{};
} // namespace

void cmnSetPumpWindows(HWND frame, HACCEL accel) {
    g_frame = frame;
    g_accel = accel;
}

int cmnPumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        // PeekMessageA has already removed WM_QUIT, so it is posted again for the outer message
        // loop.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return -1;
        }
        if (g_frame) {
            HWND popup = GetLastActivePopup(g_frame);
            // A message handled here must not be dispatched again. Dialog keys come before
            // accelerators.
            if (popup && IsDialogMessageA(popup, &msg)) continue;
            if (g_accel && TranslateAcceleratorA(g_frame, g_accel, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return cmnInterruptFlag() ? -1 : 0;
}

// On success the file exists; the caller must remove it and release *name with free.
ErrCode CmnGetTmpName(char** name) {
    char dir[MAX_PATH];
    char buf[MAX_PATH + 16];
    DWORD n = GetTempPathA(sizeof dir, dir);
    // Unique number 0: the name is created exclusively, so nobody else can
    // have it or plant a link under it.
    if (n == 0 || n >= sizeof dir || GetTempFileNameA(dir, "mvbg", 0, buf) == 0)
        return kCmnTempCreate;
    *name = strdup(buf);
    if (!*name) {
        remove(buf);
        return kCmnNoMemory;
    }
    return 0;
}

ErrCode CmnCopyFile(const char* src, const char* dst) {
    FILE* in = dbgFopen(src, "rb");
    // The destination is never reached through a link planted under its name.
    const int fd = dst && *dst ? open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666) : -1;
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    // Without a FILE, fclose will not close the descriptor.
    if (fd >= 0 && !out) close(fd);
    if (!in || !out) {
        if (in) fclose(in);
        if (out) fclose(out);
        return kCmnOpen;
    }
    ErrCode rc = 0;
    char buf[1024];
    for (;;) {
        size_t got = fread(buf, 1, sizeof buf, in);
        if (got == 0) {
            // fread gives 0 both at the end and on failure; only ferror tells them apart.
            if (ferror(in)) rc = kCmnRead;
            break;
        }
        if (fwrite(buf, 1, got, out) != got) {
            rc = kCmnTempCreate;
            break;
        }
        cmnPumpMessages();
        if (cmnInterruptFlag()) {
            rc = 0xFFFF;
            break;
        }
    }
    fclose(in);
    // Closing flushes buffered data, so a write failure may first show here. An earlier code is
    // kept.
    if (fclose(out) != 0 && rc == 0) rc = kCmnTempCreate;
    return rc;
}

ErrCode CmnRemoveFile(const char* path) {
    return path && remove(path) == 0 ? 0 : kCmnTempRemove;
}

int CmnAccess(const char* path, int32_t flag) {
    struct stat st;
    if (flag || !path || stat(path, &st) != 0) return -1;
    return 0;
}

// out needs the length of text plus 3 bytes and must not overlap text, because out[0] is written
// before the copy.
ErrCode CmnPutDouble(const char* text, char* out) {
    KLOG_API();
    const size_t n = strlen(text);
    out[0] = '"';
    memcpy(out + 1, text, n);
    out[n + 1] = '"';
    out[n + 2] = 0;
    return 0;
}

ErrCode CmnTrimDouble(const char* text, char* out) {
    KLOG_API();
    if (*text == '"') ++text;
    const char* q = strchr(text, '"');
    const size_t n = q ? size_t(q - text) : strlen(text);
    // memmove allows out to be text itself. Without a closing quote everything to the end is kept.
    memmove(out, text, n);
    out[n] = 0;
    return 0;
}
