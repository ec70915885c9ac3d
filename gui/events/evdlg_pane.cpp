/*
 * Manages the pane at the bottom of an event dialog, which has two list boxes in the same place,
 * one visible and one hidden. Switching between overview and detail swaps the control ids of the
 * two windows, so code that looks up the shown id gets the visible list; a window handle taken
 * before a swap must be fetched again. Expanding and shrinking also changes the dialog's height,
 * and the placing functions return the y or height the next layout step needs.
 */
#include "evdlg_pane.h"

#include "evdlg_frame.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evt_list.h"

#include <algorithm>
#include <vector>

namespace {

// An event list box is shown or hidden through evlShow; any other control is also enabled or
// disabled, so a hidden button cannot be reached by keyboard.
void showControl(HWND c, int on) {
    evlProp p;
    if (evlGetProp(c, &p)) {
        evlShow(c, on);
        return;
    }
    ShowWindow(c, on ? SW_SHOW : SW_HIDE);
    EnableWindow(c, on);
}

} // namespace

void evdlgExpand(HWND dlg, int first, int last, int button, int expand) {
    for (int id = first; id <= last; ++id)
        if (const HWND c = GetDlgItem(dlg, id)) showControl(c, expand);
    RECT d{};
    GetWindowRect(dlg, &d);
    RECT c{};
    // Expanded, the dialog ends 6 below control first + 1; shrunk, it ends 2 below the top of
    // first. All values are screen coordinates: dialog top 100 and list bottom 500 give a height
    // of 406.
    const HWND ref = GetDlgItem(dlg, expand ? first + 1 : first);
    if (ref && GetWindowRect(ref, &c)) {
        const int bottom = expand ? c.bottom + 6 : c.top + 2;
        SetWindowPos(dlg, HWND(), 0, 0, d.right - d.left, bottom - d.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    SetDlgItemTextA(dlg, button, expand ? "Shrink <<<" : "Expand >>>");
}

HWND evdlgSwapMgrList(HWND dlg, int shownId, int hiddenId) {
    const HWND shown = GetDlgItem(dlg, shownId), hidden = GetDlgItem(dlg, hiddenId);
    if (!shown || !hidden) return shown;
    evlProp s, h;
    // Both windows must be event list boxes; otherwise nothing is swapped and the shown one stays.
    if (!evlGetProp(shown, &s) || !evlGetProp(hidden, &h)) return shown;
    h.sort = s.sort;
    evlShow(shown, 0);
    // The outgoing list is emptied, as the refresh below fills the other one.
    SendMessageA(shown, LB_RESETCONTENT, 0, 0);
    SetWindowLongA(shown, GWL_ID, hiddenId);
    SetWindowLongA(hidden, GWL_ID, shownId);
    // The id is held twice, in the window and in its evlProp, and the two must agree; the changed
    // copies are written back before the refresh.
    s.id = uint16_t(hiddenId);
    h.id = uint16_t(shownId);
    evlSetProp(shown, &s);
    evlSetProp(hidden, &h);
    // Filled while still hidden, then shown.
    evlRefresh(hidden);
    evlShow(hidden, 1);
    return hidden;
}

void evdlgApplyMgrModes(HWND dlg, int shownId, int hiddenId, int detail, int sort, int* curDetail,
                        int* curSort) {
    const HWND list = GetDlgItem(dlg, shownId);
    // A swap needs both a changed setting and a list not yet in that mode; just bit 0 of detail is
    // compared with the list.
    if (list && detail != *curDetail && evlGetDetailMode(list) != (detail & 1))
        evdlgSwapMgrList(dlg, shownId, hiddenId);
    *curDetail = detail;
    *curSort = sort;
    // Looked up again, since a swap gives the shown id to the other window.
    if (const HWND l = GetDlgItem(dlg, shownId)) evlSetSort(l, sort);
}

void evdlgEnableAddButton(HWND dlg, int listId, int buttonId, uint16_t mask, int max) {
    const HWND list = GetDlgItem(dlg, listId), button = GetDlgItem(dlg, buttonId);
    if (!button) return;
    std::vector<HLST> nodes;
    const int n = list ? evlGetSelNodes(list, &nodes) : 0;
    // With max 3, three selected entries pass and four do not; max 0 sets no limit.
    bool on = n > 0 && (max == 0 || max >= n);
    for (HLST node : nodes) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        // One entry of a kind outside the mask is enough to disable the button.
        if (!(kind & mask)) on = false;
    }
    EnableWindow(button, on);
}

int evdlgPaneAdd(HWND dlg, int paneId, HWND target) {
    const HWND pane = GetDlgItem(dlg, paneId);
    if (!pane || !target) return 0;
    std::vector<HLST> nodes;
    if (evlGetSelNodes(pane, &nodes) <= 0) return 0;
    return evlAddEvents(target, &nodes);
}

RECT evdlgItemRect(HWND dlg, int id) {
    RECT r{};
    const HWND c = GetDlgItem(dlg, id);
    if (!c) return r;
    GetWindowRect(c, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(dlg, &tl);
    ScreenToClient(dlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

void evdlgPlaceItem(HWND dlg, int id, int x, int y, int w, int h) {
    if (const HWND c = GetDlgItem(dlg, id)) evlMove(c, x, y, w, h, TRUE);
}

int evdlgPlaceCommandColumn(HWND dlg, int x, int y, int colW, int bh) {
    const int g = 6;
    for (std::vector<int> ids : std::vector<std::vector<int>>{{IDOK},
                                                              {EVDLG_ID_NEW},
                                                              {EVDLG_ID_SET, EVDLG_ID_ENABLE},
                                                              {EVDLG_ID_CLEAR, EVDLG_ID_RESTORE},
                                                              {IDCANCEL},
                                                              {9}}) {
        for (int id : ids)
            evdlgPlaceItem(dlg, id, x, y, colW, bh);
        // One step per row, not per id: paired buttons share a place, and an absent one leaves a
        // gap.
        y += bh + g;
    }
    return y;
}

int evdlgPlacePane(HWND dlg, int paneTop, int w, int bx, int colW, int bh) {
    const int m = 10, g = 6, lh = 16;
    evdlgPlaceItem(dlg, EVDLG_ID_PANELABEL, m, paneTop, w, lh);
    const int top = paneTop + lh + 2, h = std::max(3 * (bh + g), 5 * EVL_ITEM_H + 4);
    evdlgPlaceItem(dlg, EVDLG_ID_PANELIST, m, top, w, h);
    evdlgPlaceItem(dlg, EVDLG_ID_PANETWIN, m, top, w, h);
    int y = top;
    for (int id : {int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)}) {
        evdlgPlaceItem(dlg, id, bx, y, colW, bh);
        y += bh + g;
    }
    // The client height for evdlgFitClient. With paneTop 200 the list starts at 218; its height
    // and a margin of 10 are added.
    return top + h + m;
}

void evdlgFitClient(HWND dlg, int w, int h) {
    RECT wr{}, cr{};
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    const int fw = (wr.right - wr.left) - cr.right, fh = (wr.bottom - wr.top) - cr.bottom;
    SetWindowPos(dlg, HWND(), 0, 0, w + fw, h + fh, SWP_NOMOVE | SWP_NOZORDER);
}
