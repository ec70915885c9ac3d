/*
 * Draws a 16 by 16 icon button for a named event and toggles that event on a click. All state
 * lives in the window's extra bytes: creation stores the kind, evdlgUpdateImageButton turns a name
 * into a list node, and painting and pressing read both back. The stored node can outlive its
 * event, so it is looked up in the event list again before each use. A successful toggle is
 * announced to the main window with WM_FR_EVTCHANGED.
 */
#include "evdlg_button.h"

#include "evdlg_kinds.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"

#include <cstring>
#include <string>

namespace {

enum { S_CLASS = 362, S_RUNBREAK = 376 };

std::string className() {
    char text[64] = "";
    resLoadString(S_CLASS, text, sizeof text);
    return text;
}

// The button's node while it still names an event of the list.
HLST nodeOf(HWND button) {
    // The handle is only compared with the nodes now in the list and never followed, so one left
    // over from a deleted event gives 0.
    const HLST node = HLST(uint32_t(GetWindowLongA(button, EVDLG_BTN_NODE)));
    if (!node) return 0;
    for (HLST n = dbEvtList(); n; n = dbEvtNext(n))
        if (n == node) return node;
    return 0;
}

void setPressed(HWND button, int pressed) {
    // The tracking loop may report the same look repeatedly; only a change is stored and
    // repainted. UpdateWindow paints at once, without waiting for the message loop.
    if (int(GetWindowLongA(button, EVDLG_BTN_PRESSED)) == pressed) return;
    SetWindowLongA(button, EVDLG_BTN_PRESSED, pressed);
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
}

void press(HWND button) {
    const HLST node = nodeOf(button);
    if (!node) return;
    uint16_t number = 0, kind = 0;
    uint8_t status = 0;
    dbEvtGetKeyStatus(node, &number, &kind, &status);
    // Conditions, links and invalid events can't be toggled, so the click ends here, before the
    // mouse is tracked.
    if (kind == EVT_K_COND || kind == EVT_K_LINK || (status & EVT_S_INVALID)) return;
    // 0 means the mouse was released outside the button, which cancels the click.
    if (!evdlgTrackButton(button)) return;
    if (const int rc = dbEvtToggle(number, kind)) {
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        msgReportEx(GetParent(button), rc, name, nullptr, MB_OK);
        return;
    }
    if (const HWND m = appMainWnd()) SendMessageA(m, WM_FR_EVTCHANGED, 0, 0);
}

} // namespace

HWND evdlgCreateImageButton(HINSTANCE inst, HWND dlg, int id, HWND nameField, uint16_t kind) {
    const std::string cls = className();
    static bool registered = false;
    // The class is registered once per process; a failed registration leaves the flag unset, so
    // the next call tries again.
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = evdlgImageButtonProc;
        wc.cbWndExtra = EVDLG_BTN_EXTRA;
        wc.hInstance = inst;
        wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
        wc.lpszClassName = cls.c_str();
        if (!RegisterClassA(&wc)) return HWND();
        registered = true;
    }
    int x = 0, y = 0;
    if (nameField) {
        RECT r{};
        GetWindowRect(nameField, &r);
        POINT tl{r.left, r.top};
        ScreenToClient(dlg, &tl);
        const int h = r.bottom - r.top;
        // The 16 pixel button and a gap of 2 to the left of the field. A field 24 high puts it (24
        // - 16) / 2 = 4 pixels below the field's top.
        x = tl.x - 18;
        y = h > 16 ? tl.y + (h - 16) / 2 : tl.y;
    }
    const HWND b = CreateWindowExA(0, cls.c_str(), "", WS_CHILD | WS_VISIBLE, x, y, 16, 16, dlg,
                                   HMENU(uint32_t(id)), inst, nullptr);
    if (b) SetWindowWord(b, EVDLG_BTN_KIND, kind);
    return b;
}

void evdlgUpdateImageButton(HWND button, const char* name) {
    if (!button) return;
    if (name) {
        char t[EVT_NAME_MAX + 1] = "";
        std::snprintf(t, sizeof t, "%s", name);
        char* start = t;
        utlTrim(t, &start);
        // An empty name stores node 0. The search ignores the kind, which evdlgImageButtonLook
        // compares when it draws.
        SetWindowLongA(button, EVDLG_BTN_NODE,
                       LONG(start[0] ? dbEvtFindByName(dbEvtList(), start) : 0));
        char runBreak[32] = "";
        resLoadString(S_RUNBREAK, runBreak, sizeof runBreak);
        const bool rb = GetWindowWord(button, EVDLG_BTN_KIND) == EVT_K_TIMER &&
                        std::strcmp(start, runBreak) == 0;
        SetWindowLongA(button, EVDLG_BTN_RUNBREAK, rb ? 1 : 0);
    }
    InvalidateRect(button, nullptr, TRUE);
}

void evdlgImageButtonLook(HWND button, uint16_t* kind, uint8_t* state) {
    *kind = GetWindowWord(button, EVDLG_BTN_KIND);
    // Run-Break is drawn in state 1 without a look at the event list.
    if (GetWindowLongA(button, EVDLG_BTN_RUNBREAK)) {
        *state = 1;
        return;
    }
    *state = 2;
    if (const HLST node = nodeOf(button)) {
        uint16_t number = 0, k = 0;
        uint8_t status = 0;
        dbEvtGetKeyStatus(node, &number, &k, &status);
        // Kinds are bit flags. A name that belongs to an event of another kind keeps state 2, as
        // does a name without an event.
        if (k & *kind) *state = status;
    }
}

int evdlgTrackButton(HWND button) {
    return evddTrackPress(
        button,
        [button](POINT pt) {
            RECT c{};
            GetClientRect(button, &c);
            return pt.x >= c.left && pt.x < c.right && pt.y >= c.top && pt.y < c.bottom;
        },
        [button](bool over) { setPressed(button, over); });
}

LRESULT CALLBACK evdlgImageButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c{};
        GetClientRect(h, &c);
        c.right -= 1;
        c.bottom -= 1;
        uint16_t kind = 0;
        uint8_t state = 0;
        evdlgImageButtonLook(h, &kind, &state);
        evlDrawImage(dc, &c, kind, state, int(GetWindowLongA(h, EVDLG_BTN_PRESSED)));
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    // CS_DBLCLKS makes the second press of a quick pair arrive as a double click; without this
    // case it would be lost.
    case WM_LBUTTONDBLCLK:
        press(h);
        return 0;
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}
