// Temporary names, file copy, removal, existence test and the pump.
#include "cmn_file.h"

#include "cmn_interrupt.h"
#include "err_codes.h"
#include "sym_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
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
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return -1;
        }
        if (g_frame) {
            HWND popup = GetLastActivePopup(g_frame);
            if (popup && IsDialogMessageA(popup, &msg)) continue;
            if (g_accel && TranslateAcceleratorA(g_frame, g_accel, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return cmnInterruptFlag() ? -1 : 0;
}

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
    FILE* out = dbgFopen(dst, "wb");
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
