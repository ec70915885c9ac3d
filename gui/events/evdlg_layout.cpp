/*
 * Computes control positions in client coordinates and moves the controls there. A dialog first
 * lays out its command column, then passes a top edge to paneAndSize, which places the pane and
 * finally resizes the dialog around it. A missing control is skipped, yet its row keeps its space.
 */
#include "evdlg_layout.h"

#include "evdlg_frame.h"
#include "evl_listbox.h"

#include <algorithm>

namespace evdlglay {

RECT rectIn(HWND dlg, int id) {
    RECT r{};
    const HWND c = ::GetDlgItem(dlg, id);
    if (!c) return r;
    ::GetWindowRect(c, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ScreenToClient(dlg, &tl);
    ::ScreenToClient(dlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

void place(HWND dlg, int id, int x, int y, int w, int h) {
    const HWND c = ::GetDlgItem(dlg, id);
    if (!c) return;
    // An event list box, known by its evlProp, is moved through evlMove instead of a plain
    // MoveWindow.
    evlProp p;
    if (evlGetProp(c, &p))
        evlMove(c, x, y, w, h, TRUE);
    else
        ::MoveWindow(c, x, y, w, h, TRUE);
}

int widthOf(HWND dlg, int id, int min) {
    const RECT r = rectIn(dlg, id);
    return std::max<int>(r.right - r.left, min);
}

int commandColumn(HWND dlg, int x, int y, int colW, int bh) {
    const int g = 6;
    // Ids in one inner list share a position, so Set and Enable lie on top of each other. With bh
    // 24 each row advances y by 30, and the six rows end 180 lower.
    for (std::initializer_list<int> ids : {std::initializer_list<int>{IDOK},
                                           {EVDLG_ID_NEW},
                                           {EVDLG_ID_SET, EVDLG_ID_ENABLE},
                                           {EVDLG_ID_CLEAR, EVDLG_ID_RESTORE},
                                           {IDCANCEL},
                                           {9}}) {
        for (int id : ids)
            place(dlg, id, x, y, colW, bh);
        y += bh + g;
    }
    return y;
}

void paneAndSize(HWND dlg, int top, int leftW, int cx, int colW, int bh,
                 std::initializer_list<int> buttons) {
    const int m = 10, g = 6, lh = 16;
    place(dlg, EVDLG_ID_PANELABEL, m, top, leftW, lh);
    // The list is as tall as three button rows or five items plus 4, whichever is more; with bh 24
    // the buttons need 90.
    const int plTop = top + lh + 2, plH = std::max(3 * (bh + g), 5 * EVL_ITEM_H + 4);
    for (int id : {int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
        place(dlg, id, m, plTop, leftW, plH);
    int y = plTop;
    for (int id : buttons) {
        place(dlg, id, cx, y, colW, bh);
        y += bh + g;
    }
    RECT wr{}, cr{};
    ::GetWindowRect(dlg, &wr);
    ::GetClientRect(dlg, &cr);
    // SetWindowPos takes the outer size, so the border and caption, window size less client size,
    // are added.
    const int fw = (wr.right - wr.left) - cr.right, fh = (wr.bottom - wr.top) - cr.bottom;
    ::SetWindowPos(dlg, HWND(), 0, 0, cx + colW + m + fw, plTop + plH + m + fh,
                   SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace evdlglay
