// The source windows' project sections: "Source" for the Active window
// (also without one) with the histories and search settings, "Source1",
// "Source2" ... for the Static windows; and their restore.
#pragma once
#include <prjkeys.h>

#include <cstdint>

struct envStore;

// What one section restores.
struct srcRestoreRec {
    uint8_t showState = 3; // 3: no window
    RECT rect{};
    uint32_t dispStart = 1;
    uint8_t mix = 0;
    int staticWnd = 0;
    char dispFile[520] = "";
};

int srcSaveProject(prjKeyCtx* ctx);
int srcLoadProject(prjKeyCtx* ctx);
// One window's section (WND null: the Active section without a window;
// NUMBER 0 the Active section); 0 or the first failing write.
int srcSaveWindow(CWnd* wnd, envStore* store, int number);
int srcLoadWindow(envStore* store, int number, int staticFlag, srcRestoreRec* rec);
void srcRestoreWindow(const srcRestoreRec* rec);
