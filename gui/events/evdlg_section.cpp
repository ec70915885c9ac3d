/*
 * Carries a dialog's placement between the stored placements, kept by number, and a project
 * section, then makes the window match. Show state 3 stands for a closed dialog.
 */
#include "evdlg_section.h"

#include "app/globals.h"
#include "app/wndhelp.h"

#include <prjkeys.h>

int evdlgWritePlacement(prjKeyCtx* ctx, int sectionId, uint16_t placement, HWND open) {
    prjWndPlacement p{};
    int16_t state = 3;
    guiGetDlgRect(placement, &p.rect, &state);
    p.showState = int16_t(open ? guiGetShowState(open) : 3);
    // With show state 0 the window's present rectangle replaces the stored one.
    if (open && p.showState == 0) GetWindowRect(open, &p.rect);
    return prjWriteWndPlacement(ctx, sectionId, &p);
}

int evdlgReadPlacement(prjKeyCtx* ctx, int sectionId, uint16_t placement, bool* shown) {
    prjWndPlacement p{};
    *shown = false;
    // On a read error the stored placement stays as it was and shown is false.
    if (const int rc = prjReadWndPlacement(ctx, sectionId, &p)) return rc;
    guiSetDlgRect(placement, &p.rect);
    guiSetDlgShowState(placement, p.showState);
    *shown = p.showState != 3;
    return 0;
}

void evdlgShowAfterLoad(bool shown, HWND open, uint16_t placement, HWND (*openDlg)()) {
    if (shown) {
        if (open)
            guiRestoreViewPos(open, placement);
        else
            openDlg();
    } else if (open) {
        SendMessageA(open, WM_CLOSE, 0, 0);
    }
}
