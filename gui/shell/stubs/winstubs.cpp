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

namespace {
int g_rrmOn = 0, g_mapTest = 0;
} // namespace

int optRrmOn() {
    return g_rrmOn;
}

int optMapTestOn() {
    return g_mapTest;
}

void stubSetRrmOptions(int rrmOn, int mapTest) {
    g_rrmOn = rrmOn;
    g_mapTest = mapTest;
}

namespace {
UINT g_redraw = 500;
} // namespace

UINT optRedrawInterval() {
    return g_redraw;
}

void stubSetRedrawInterval(UINT ms) {
    g_redraw = ms;
}
