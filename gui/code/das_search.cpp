// The search buttons of the code views.
#include "das_search.h"

#include "res/code_ids.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/wndhelp.h"
#include "res/shell_ids.h"

void dasSetSearchButtons(HWND view, int idle, int forward) {
    if (!view) return;
    const int five[] = {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD, IDC_SRC_WATCH,
                        IDC_SRC_QUICK};
    for (int id : five)
        ctlEnable(view, id, idle ? TRUE : FALSE);
    ctlEnable(view, IDC_SRC_STOPFORWARD, idle ? FALSE : TRUE);
    ctlEnable(view, IDC_SRC_STOPBACK, idle ? FALSE : TRUE);
    auto show = [&](int id, bool on) {
        if (HWND h = ::GetDlgItem(view, id)) ::ShowWindow(h, on ? SW_SHOW : SW_HIDE);
    };
    show(IDC_SRC_FORWARD, idle || !forward);
    show(IDC_SRC_BACK, idle || forward);
    show(IDC_SRC_STOPFORWARD, !idle && forward);
    show(IDC_SRC_STOPBACK, !idle && !forward);
    int mode = 0;
    CMvFrmCore* core = frmCore();
    const bool active = core && core->GetActiveChild(nullptr, &mode);
    const UINT last = runGetRepeatCommand();
    const bool busy =
        active && mode == MDI_MODE_ACTIVE && (last == ID_RUN_GOGO || last == ID_RUN_SLOWMOTION);
    for (int id :
         {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD, IDC_SRC_STOPFORWARD, IDC_SRC_STOPBACK})
        ctlEnable(view, id, busy ? FALSE : TRUE);
}

namespace {
int g_searching = 0;
} // namespace

void dasSetSearching(int on) {
    g_searching = on ? 1 : 0;
}

int dasIsSearching() {
    return g_searching;
}

int dasLayoutButtonRow(HWND view) {
    enum { kTop = 2, kHeight = 22, kLeft = 2 };
    const struct {
        int id;
        int width;
        int stop; // the "Stop" button in its place, 0 none
    } buttons[] = {{IDC_SRC_SEARCH, 72, 0},
                   {IDC_SRC_BACK, 32, IDC_SRC_STOPBACK},
                   {IDC_SRC_FORWARD, 32, IDC_SRC_STOPFORWARD},
                   {IDC_SRC_WATCH, 56, 0},
                   {IDC_SRC_QUICK, 64, 0},
                   {IDC_SRC_REFRESH, 64, 0},
                   {IDC_VIEW_CLOSE, 56, 0}};
    int x = kLeft;
    for (const auto& b : buttons) {
        for (int id : {b.id, b.stop})
            if (HWND h = id ? ::GetDlgItem(view, id) : HWND())
                ::MoveWindow(h, x, kTop, b.width, kHeight, FALSE);
        x += b.width + 2;
    }
    return kTop + kHeight + 2;
}
