// Recording stand-ins of the run control's reset and download paths.
#include "runstubs.h"

#include "stubs.h"

namespace {
uint32_t g_ignoreGoHook = 0;
} // namespace

// Stand-ins until the window modules land.
void srcOpenAtPc() {
    stubRecord("srcOpenAtPc");
}
void rrmResetSettings() {
    stubRecord("rrmResetSettings");
}
void timClearMeasurement() {
    stubRecord("timClearMeasurement");
}
void evtRevalidateAll() {
    stubRecord("evtRevalidateAll");
}
void swbRefresh() {
    stubRecord("swbRefresh");
}
void evtRefreshDialogs() {
    stubRecord("evtRefreshDialogs");
}
uint32_t evtRunHookIgnoreGo() {
    stubRecord("evtRunHookIgnoreGo");
    return g_ignoreGoHook;
}
void stubSetIgnoreGoHook(uint32_t code) {
    g_ignoreGoHook = code;
}

// Stand-in until the search dialogs land.
void srchRefreshDialogs() {
    stubRecord("srchRefreshDialogs");
}
