// Recording stand-ins of the run control's reset and download paths.
#include "runstubs.h"

#include "stubs.h"

namespace {
int g_saveProject = 0;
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
void swbRefresh() {
    stubRecord("swbRefresh");
}
void evtRefreshDialogs() {
    stubRecord("evtRefreshDialogs");
}

// Stand-in until the main frame's project commands land.
int prjSaveCurrent() {
    stubRecord("prjSaveCurrent");
    return g_saveProject;
}
void stubSetSaveProjectAnswer(int rc) {
    g_saveProject = rc;
}

// Stand-in until the search dialogs land.
void srchRefreshDialogs() {
    stubRecord("srchRefreshDialogs");
}
