// Stand-ins for the source and disassembly windows (see winstubs.h).
#include "winstubs.h"

#include "stubs.h"

namespace {
int g_srcMode = 0;
} // namespace

int srcViewDisplayMode(CMdiWndBase* wnd) {
    (void)wnd;
    return g_srcMode;
}

void stubSetSrcDisplayMode(int mode) {
    g_srcMode = mode;
}

void dasmClearDataList() {
    stubRecord("dasmClearDataList");
}

void dasmClearFlag() {
    stubRecord("dasmClearFlag");
}

