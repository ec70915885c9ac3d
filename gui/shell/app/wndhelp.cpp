// Window, dialog and menu helpers.
#include "wndhelp.h"

#include "addon.h"
#include "app.h"
#include "dlgbase.h"
#include "frame.h"
#include "stubs/stubs.h"

#include <extopt.h>
#include "util/dirwrite.h"
#include "wndkinds.h"

#include <cstring>
#include <strings.h>
#include <string>

namespace {

// Max counts the terminating zero, so res(id, 50) gives at most 49 characters; values above 512
// are capped. A missing string comes back empty, which callers test for.
std::string res(UINT id, int max = 256) {
    char buf[512];
    if (LoadStringA(nullptr, id, buf, max < int(sizeof buf) ? max : int(sizeof buf)) <= 0)
        return std::string();
    return buf;
}

LONG style(HWND w) {
    return GetWindowLongA(w, GWL_STYLE);
}
bool isDialog(HWND w) {
    return (style(w) & WS_POPUP) != 0;
}
// WS_CAPTION consists of two bits, one of them WS_BORDER. The whole mask is compared, so a window
// with just a border does not count as captioned.
bool hasCaption(HWND w) {
    return (style(w) & WS_CAPTION) == WS_CAPTION;
}

// Returns at most max characters and never more than 255; the extra 1 is room for the terminating
// zero.
std::string textOf(HWND w, int max) {
    char buf[256] = {};
    GetWindowTextA(w, buf, max + 1 < int(sizeof buf) ? max + 1 : int(sizeof buf));
    return buf;
}

std::string classOf(HWND w) {
    char buf[64] = {};
    GetClassNameA(w, buf, sizeof buf);
    return buf;
}

// The MDI client's children from 0xFF00 until one is missing; FN answers
// true to stop.
template <class F> HWND walkMdi(HWND parent, F fn) {
    for (int id = 0xFF00;; ++id) {
        HWND c = GetDlgItem(parent, id);
        if (!c) return HWND{};
        if (fn(c)) return c;
    }
}

// Finds the next top-level window whose title begins with text, in z-order and with case counting.
// The hit is kept in last and the next call goes on behind it; a null or destroyed last starts
// from the top. Finding nothing clears last. An empty text would match every window.
HWND topWalk(const std::string& text, HWND* last, bool restart) {
    HWND first = appMainWnd() ? GetWindow(appMainWnd(), GW_HWNDFIRST) : GetTopWindow(HWND{});
    HWND w = (restart || !*last || !IsWindow(*last)) ? first : GetWindow(*last, GW_HWNDNEXT);
    for (; w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (textOf(w, 255).compare(0, text.size(), text) == 0) {
            *last = w;
            return w;
        }
    }
    *last = HWND{};
    return HWND{};
}

// Answers 0 for a window that has no permanent CWnd object or whose object is not a CMdiWndBase.
int kindOf(HWND frame) {
    auto* w = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(frame));
    return w ? w->m_kind : 0;
}

void showNormalOnTop(HWND w) {
    ShowWindow(w, SW_SHOWNORMAL);
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

} // namespace

// A given rect is in screen coordinates and goes with showState; without one, both rectangle and
// state come from the placement saved under dlgNumber and showState is ignored. Returns null when
// the client makes no window.
HWND guiCreateMdiChild(HWND client, UINT titleId, UINT classId, int dlgNumber,
                       const RECT* rect, int showState, int mode) {
    const std::string cls = res(classId, 50), title = res(titleId, 50);
    RECT r{};
    int show = showState;
    if (rect) {
        r = *rect;
        // Class string 8 opened in mode 2 starts in the normal state whatever the caller asked
        // for.
        if (classId == 8 && mode == 2) show = 0;
    } else {
        int16_t s = 0;
        guiGetDlgRect(uint16_t(dlgNumber), &r, &s);
        show = s;
    }
    // WS_CHILD, WS_VISIBLE and WS_CLIPSIBLINGS together with WS_OVERLAPPEDWINDOW (0x00CF0000).
    DWORD st = 0x54CF0000;
    if (show == 1) st |= WS_MINIMIZE;
    if (show == 2) st |= WS_MAXIMIZE;
    MDICREATESTRUCTA mc{};
    mc.szClass = cls.c_str();
    mc.szTitle = title.c_str();
    mc.style = st;
    // An empty or inverted rectangle, such as RECT{}, leaves place and size to the system.
    if (r.right <= r.left || r.bottom <= r.top) {
        mc.x = mc.y = mc.cx = mc.cy = CW_USEDEFAULT;
    } else {
        // MDI children are placed in client coordinates: with the client's origin at screen 100,
        // 80, a corner at 110, 100 becomes 10, 20.
        POINT p{r.left, r.top};
        ScreenToClient(client, &p);
        mc.x = p.x;
        mc.y = p.y;
        mc.cx = r.right - r.left;
        mc.cy = r.bottom - r.top;
    }
    // The structure points into cls and title, so both strings must live until this synchronous
    // call is back.
    const HWND w(uint32_t(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc))));
    if (w) addonBroadcast(WM_FR_WNDCREATED, w.v, 0);
    return w;
}

// Mode 0 reuses a window or makes one, mode 2 makes a new one each time, and other modes return
// null. There is no early return, so the old cursor is put back on every path.
HWND guiOpenWindow(guiWndDesc* d) {
    const HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    HWND w{};
    if (d->mode == 0) {
        w = guiFindWndByClassRes(d->classId);
        if (w) {
            showNormalOnTop(w);
        } else {
            // The null rectangle selects the saved placement, so the state 0 passed here has no
            // effect.
            w = guiCreateMdiChild(appMdiClient(), d->titleId, d->classId, d->dlgNumber, nullptr,
                                  0, 0);
            // Only a newly made window needs this message; one that was found is just brought to
            // the top.
            if (w && !guiIsCloseRowShown()) SendMessageA(w, WM_FR_SHOWCLOSEROW, 0, 0);
        }
    } else if (d->mode == 2) {
        // Writes to the caller's record; the emptied rectangle then asks for the default place and
        // size.
        if (d->emptyRect) d->rect = RECT{};
        w = guiCreateMdiChild(appMdiClient(), d->titleId, d->classId, d->dlgNumber, &d->rect, 0,
                              2);
        // Result keeps its former value when no window could be made.
        if (w) d->result = GetWindowLongA(w, d->wordIndex);
    }
    SetCursor(old);
    return w;
}

// Compares without case over at most 30 characters. Frames whose view is in mode 2 are skipped, so
// a mode 0 open does not reuse them through this search.
HWND guiFindChildByClass(HWND parent, const char* name) {
    return walkMdi(parent, [&](HWND c) {
        char buf[31] = {};
        GetClassNameA(c, buf, sizeof buf);
        return strcasecmp(buf, name) == 0 && propGetMode(guiGetViewOfFrame(c)) != 2;
    });
}

HWND guiFindChildByTitle(HWND parent, const char* title) {
    return walkMdi(parent, [&](HWND c) {
        return strcasecmp(textOf(c, 30).c_str(), title) == 0 &&
               propGetMode(guiGetViewOfFrame(c)) != 2;
    });
}

// Tries the class name among the MDI children, then the same string as their title, and last as
// the title of a top-level window, where case counts.
HWND guiFindWndByClassRes(UINT classId) {
    const std::string s = res(classId, 50);
    // An empty string would equal the title of any untitled window, so a missing resource ends the
    // search here.
    if (s.empty()) return HWND{};
    if (HWND client = appMdiClient()) {
        if (HWND w = guiFindChildByClass(client, s.c_str())) return w;
        if (HWND w = guiFindChildByTitle(client, s.c_str())) return w;
    }
    for (HWND w = GetTopWindow(HWND{}); w; w = GetWindow(w, GW_HWNDNEXT))
        if (textOf(w, 255) == s) return w;
    return HWND{};
}

// The position is static and shared by all callers, so a new search must begin with restart set.
// guiFindWndByTitleRes keeps its own position.
HWND guiFindTopWndByTitle(const char* text, int restart) {
    static HWND s_last{};
    return topWalk(text, &s_last, restart != 0);
}

// Matches the beginning of the title, case counting, and looks at the top-level windows before the
// MDI children.
HWND guiFindWndByTitleRes(UINT titleId, int restart) {
    static HWND s_lastTop{}, s_lastChild{};
    const std::string s = res(titleId);
    if (restart) s_lastChild = HWND{};
    if (HWND w = topWalk(s, &s_lastTop, restart != 0)) return w;
    HWND client = appMdiClient();
    if (!client) return HWND{};
    // Goes on one id behind the last child found: after 0xFF02 the search resumes at 0xFF03. The
    // first missing id ends it.
    int from = s_lastChild ? GetDlgCtrlID(s_lastChild) + 1 : 0xFF00;
    for (HWND c; (c = GetDlgItem(client, from)); ++from) {
        if (textOf(c, 255).compare(0, s.size(), s) == 0) {
            s_lastChild = c;
            return c;
        }
    }
    s_lastChild = HWND{};
    return HWND{};
}

// Only send == 1 waits for each receiver, other values post. The result is null whether or not a
// window matched.
HWND guiSendToWndsByTitle(UINT titleId, UINT msg, WPARAM wp, LPARAM lp, int send) {
    for (HWND w = guiFindWndByTitleRes(titleId, 1); w; w = guiFindWndByTitleRes(titleId, 0)) {
        if (send == 1) SendMessageA(w, msg, wp, lp);
        else PostMessageA(w, msg, wp, lp);
    }
    return HWND{};
}

int guiGetActiveMdiKind() {
    HWND frame = guiGetActiveMdiWnd();
    return frame ? kindOf(frame) : 0;
}

// Null unless the active frame is of exactly this kind, so a caller can act on the view without
// checking its type again.
HWND guiGetActiveViewOfKind(int kind) {
    HWND frame = guiGetActiveMdiWnd();
    if (!frame || kindOf(frame) != kind) return HWND{};
    return guiGetActiveView();
}

// A captioned window counts as the frame itself; otherwise the parent is taken.
HWND guiGetMdiFrameOfView(HWND wnd) {
    if (!wnd) return HWND{};
    return hasCaption(wnd) ? wnd : GetParent(wnd);
}

// The frame keeps its view's handle in window word 0. A dialog, a window without a caption or a
// frame whose word is still 0 is returned unchanged, so only a null argument gives null.
HWND guiGetViewOfFrame(HWND wnd) {
    if (!wnd) return HWND{};
    if (!isDialog(wnd) && hasCaption(wnd)) {
        const HWND v(uint32_t(GetWindowLongA(wnd, 0)));
        if (v) return v;
    }
    return wnd;
}

// A view inside a frame answers with the main window; dialogs, frames and windows without a parent
// answer with themselves.
HWND guiGetTopOfView(HWND wnd) {
    if (!isDialog(wnd) && !hasCaption(wnd) && GetParent(wnd)) return appMainWnd();
    return wnd;
}

// Only a sent message has a meaningful result; a posted one gives 0.
LRESULT guiSendToFrame(HWND view, UINT msg, WPARAM wp, LPARAM lp, int send) {
    const HWND f = guiGetMdiFrameOfView(view);
    if (send) return SendMessageA(f, msg, wp, lp);
    PostMessageA(f, msg, wp, lp);
    return 0;
}

// State 2 maximises through the MDI client, 1 minimises, and other values show the frame normally.
void guiShowMdiChild(HWND frame, HWND client, int state) {
    if (state == 2) SendMessageA(client, WM_MDIMAXIMIZE, frame.v, 0);
    else ShowWindow(frame, state == 1 ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
}

// For a dialog the state is ignored and it is simply shown.
void guiShowViewWnd(HWND view, int state) {
    if (isDialog(view)) {
        ShowWindow(view, SW_SHOW);
        return;
    }
    guiShowMdiChild(guiGetMdiFrameOfView(view), appMdiClient(), state);
}

void guiRestoreViewPos(HWND wnd, int kindOrNumber) {
    if (!isDialog(wnd)) {
        ctlRestorePlacement(guiGetMdiFrameOfView(wnd), kindOrNumber);
        return;
    }
    guiRestoreDlgPos(wnd, kindOrNumber);
    InvalidateRect(wnd, nullptr, TRUE);
    UpdateWindow(wnd);
}

// Only the saved corner is used and the dialog keeps its size. With an empty saved rectangle it
// stays where it is, but the add-ons are still told, before the dialog is shown.
void guiRestoreDlgPos(HWND dlg, int number) {
    RECT r;
    int16_t s = 0;
    guiGetDlgRect(uint16_t(number), &r, &s);
    if (r.right > r.left && r.bottom > r.top)
        SetWindowPos(dlg, HWND{}, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    addonBroadcast(WM_FR_WNDPLACED, dlg.v, 0);
    ShowWindow(dlg, SW_SHOW);
}

void ctlRestorePlacement(HWND frame, int kind) {
    RECT r;
    int16_t state = 0;
    guiGetDlgRect(uint16_t(kind), &r, &state);
    // The normal position of a child window is relative to its parent: with the client at 100, 80,
    // the saved rectangle 107, 89, 307, 189 becomes 7, 9, 207, 109.
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    if (HWND client = GetParent(frame)) {
        ScreenToClient(client, &tl);
        ScreenToClient(client, &br);
    }
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // Read first, so that the current normal rectangle is kept when the saved one is empty.
    GetWindowPlacement(frame, &wp);
    if (r.right > r.left && r.bottom > r.top) wp.rcNormalPosition = RECT{tl.x, tl.y, br.x, br.y};
    const bool redraw = kind == 4 || kind == 6;
    // Takes state 0 for every kind, and state 2 for kinds 4 and 6 unless the frame is minimised.
    // Kind 5 with state 2 goes on to the general path below.
    if (state == 0 || (state == 2 && redraw && !IsIconic(frame))) {
        wp.showCmd = state == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        SetWindowPlacement(frame, &wp);
        SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (redraw) {
            const HWND view = guiGetViewOfFrame(frame);
            InvalidateRect(view, nullptr, TRUE);
            UpdateWindow(view);
        }
        return;
    }
    const int cmd = state == 1 ? SW_SHOWMINIMIZED : state == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // A maximised frame is restored before it is minimised.
    if (state == 1 && IsZoomed(frame)) ShowWindow(frame, SW_RESTORE);
    wp.showCmd = UINT(cmd);
    SetWindowPlacement(frame, &wp);
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Centres on the main window, or on the screen when that is missing or minimised; offset shifts
// the result down, or up when negative.
void guiCenterWindow(HWND wnd, int offset) {
    RECT w;
    GetWindowRect(wnd, &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    RECT ref{0, 0, sx, sy};
    HWND main = appMainWnd();
    if (main && IsWindow(main) && !IsIconic(main)) GetWindowRect(main, &ref);
    int x = ref.left + (ref.right - ref.left - width) / 2;
    int y = ref.top + (ref.bottom - ref.top - height) / 2 + offset;
    // The right and bottom limits come first and the zero limits last. A window 2000 wide on a
    // 1920 screen gets -80 and then 0, so its top left corner stays visible.
    if (x > sx - width) x = sx - width;
    if (y > sy - height) y = sy - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(wnd, HWND{}, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(wnd, SW_SHOW);
}

// A null or empty rectangle leaves the window alone; otherwise only the corner is applied.
void guiMoveToRect(HWND wnd, const RECT* rect) {
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
    SetWindowPos(wnd, HWND{}, rect->left, rect->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void guiSetMinTrackSize(HWND, MINMAXINFO* info) {
    info->ptMinTrackSize = POINT{150, 150};
}

// A view passes the title on to its frame, a dialog takes it itself. Modes other than 0 and 2
// change nothing and still return 0.
int guiSetWndTitle(HWND wnd, UINT stringId, int mode, const char* text, int number) {
    if (!wnd) return -1;
    const HWND target = isDialog(wnd) ? wnd : guiGetMdiFrameOfView(wnd);
    if (mode == 2) return guiSetNumberedTitle(target, stringId, text, number);
    // The temporary string lives until the end of this statement, so its pointer is valid during
    // the call.
    if (mode == 0) SetWindowTextA(target, text ? text : res(stringId, 101).c_str());
    return 0;
}

int guiSetNumberedTitle(HWND wnd, UINT stringId, const char* text, int number) {
    if (!wnd) return -1;
    std::string form = res(18);
    if (form.empty()) form = "%s [%d]";
    const std::string name = text ? text : res(stringId);
    // String 18 is "%s [%d]": name, then the 16-bit number.
    std::string title = form;
    const size_t s = title.find("%s");
    if (s != std::string::npos) title.replace(s, 2, name);
    const size_t d = title.find("%d");
    // The number is cut to 16 signed bits: 70000 shows as 4464 and 65535 as -1.
    if (d != std::string::npos) title.replace(d, 2, std::to_string(int16_t(number)));
    SetWindowTextA(wnd, title.c_str());
    return 0;
}

void guiActivateMdiWnd(HWND frame, HWND view, HWND previous) {
    // Equal handles mean that the frame is being left: the active window is cleared and the
    // general View popup is put in. With both null the menu stays as it is.
    if (frame == previous) {
        guiSetActiveMdiWnd(HWND{}, HWND{});
        dlgSetActiveModeless(HWND{});
        if (frame) guiSwapViewMenu(frame, appIsJapaneseUi() ? IDR_VIEW_OTHER_JP : IDR_VIEW_OTHER);
        return;
    }
    // Recorded before the focus moves, so that handlers run by SetFocus already see the new active
    // window.
    guiSetActiveMdiWnd(frame, view);
    dlgSetActiveModeless(view);
    if (view) SetFocus(view);
    UINT id = IDR_MAIN_MENU;
    // A null frame yields the main menu, which brings back its own View popup.
    guiMenuIdOfWnd(frame, &id);
    guiSwapViewMenu(frame, id);
}

// A null window or one whose class is not in the kind table gets the main menu. id must not be
// null.
int guiMenuIdOfWnd(HWND wnd, UINT* id) {
    UINT menu = IDR_MAIN_MENU;
    if (wnd) {
        if (const guiWndKind* k = guiWndKindOfClass(classOf(wnd).c_str())) menu = k->viewMenu;
    }
    if (appIsJapaneseUi()) menu += IDR_MENU_JP_OFFSET;
    *id = menu;
    return 0;
}

// Puts the View popup of menu menuId in the place of the one on the main menu bar. Every check
// comes before the first change, so a return of -1 leaves the bar untouched.
int guiSwapViewMenu(HWND, UINT menuId) {
    HWND main = appMainWnd();
    HMENU bar = main ? GetMenu(main) : HMENU{};
    if (!bar) return -1;
    // The label is compared as a whole, with its mnemonic mark, so it must equal the text in the
    // menu resource.
    const std::string view = res(appIsJapaneseUi() ? 5204 : 5203);
    int pos = -1;
    char buf[128];
    for (int i = 0, n = GetMenuItemCount(bar); i < n; ++i)
        if (GetMenuStringA(bar, UINT(i), buf, sizeof buf, MF_BYPOSITION) > 0 && view == buf) {
            pos = i;
            break;
        }
    if (pos < 0) return -1;
    const HMENU loaded = LoadMenuA(nullptr, MAKEINTRESOURCEA(menuId));
    if (!loaded) return -1;
    // The loaded menu's View popup; a menu of one popup gives that one.
    int from = -1;
    for (int i = 0, n = GetMenuItemCount(loaded); i < n; ++i) {
        if (!GetSubMenu(loaded, i)) continue;
        // The first popup is only the fallback; one that carries the View label replaces it.
        if (from < 0) from = i;
        if (GetMenuStringA(loaded, UINT(i), buf, sizeof buf, MF_BYPOSITION) > 0 && view == buf) {
            from = i;
            break;
        }
    }
    if (from < 0) {
        DestroyMenu(loaded);
        return -1;
    }
    const HMENU popup = GetSubMenu(loaded, from);
    // DestroyMenu also destroys attached submenus. RemoveMenu detaches the popup without
    // destroying it, so it must come first.
    RemoveMenu(loaded, UINT(from), MF_BYPOSITION);
    DestroyMenu(loaded);
    // DeleteMenu destroys the old popup too; the new one goes in at the same position and from
    // then on belongs to the bar.
    DeleteMenu(bar, UINT(pos), MF_BYPOSITION);
    InsertMenuA(bar, UINT(pos), MF_BYPOSITION | MF_POPUP, popup.v, view.c_str());
    DrawMenuBar(main);
    return 0;
}

// Id 0 means wnd itself, here and in the other helpers that take a window and an id; a missing
// control is ignored.
void ctlEnable(HWND wnd, int id, BOOL on) {
    if (HWND c = id ? GetDlgItem(wnd, id) : wnd) EnableWindow(c, on);
}

void ctlSetCheck(HWND wnd, int id, int state) {
    if (HWND c = id ? GetDlgItem(wnd, id) : wnd) SendMessageA(c, BM_SETCHECK, WPARAM(state), 0);
}

// A missing control reads as 0, the same as an unchecked one.
int ctlGetCheck(HWND wnd, int id) {
    HWND c = id ? GetDlgItem(wnd, id) : wnd;
    return c ? int(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

void ctlCheckRadio(HWND wnd, int first, int last, int id) {
    if (wnd) CheckRadioButton(wnd, first, last, id);
}

void ctlSetText(HWND wnd, int id, const char* text) {
    if (HWND c = id ? GetDlgItem(wnd, id) : wnd) SetWindowTextA(c, text);
}

// Returns 1 only when the text is no number and wnd is enabled. "12" stores 12 and returns 0;
// "12x" stores 0 and returns 1 for an enabled window. A missing control returns 0 and leaves value
// unwritten.
int ctlGetInt(HWND wnd, int id, UINT* value) {
    HWND c = id ? GetDlgItem(wnd, id) : wnd;
    if (!c) return 0;
    const std::string t = textOf(c, 255);
    char* end = nullptr;
    const unsigned long v = strtoul(t.c_str(), &end, 10);
    // strtoul would accept a minus sign and wrap the number, so it is refused separately.
    const bool number = !t.empty() && *end == 0 && t.find('-') == std::string::npos;
    if (value) *value = number ? UINT(v) : 0;
    return !number && IsWindowEnabled(wnd) ? 1 : 0;
}

int ctlIsEditClass(HWND wnd) {
    return strcasecmp(classOf(wnd).c_str(), "Edit") == 0 ? 1 : 0;
}

void ctlEditSetSel(HWND wnd, int id, int start, int end, BOOL noScroll) {
    HWND c = id ? GetDlgItem(wnd, id) : wnd;
    if (!c) return;
    SendMessageA(c, EM_SETSEL, WPARAM(start), LPARAM(end));
    if (!noScroll) SendMessageA(c, EM_SCROLLCARET, 0, 0);
}

// Returns 0 to let the key through or 0x8000 to refuse it with a beep. The first flag found in the
// order 8, 4, 2, 1, 0x10 decides, so 3 is treated as decimal; with none set every key passes.
int guiFilterNumKey(HWND edit, UINT* key, const void* editRec) {
    const UINT k = *key;
    // These keys pass before the radix and the length are looked at, so backspace still works in a
    // full edit.
    if (k == VK_BACK || k == VK_TAB || k == VK_RETURN || k == ' ' || k == '-' || k == '+' ||
        k == '.')
        return 0;
    bool ok = true;
    const LRESULT radix = SendMessageA(edit, EM_GETRADIXFLAGS, 0, 0);
    if (radix & 8) ok = k == '0' || k == '1';
    else if (radix & 4) ok = k >= '0' && k <= '7';
    else if (radix & 2) ok = k >= '0' && k <= '9';
    else if (radix & 1) {
        // Folds to upper case in the caller's variable: 'b' is stored as 'B'.
        if (k >= 'a' && k <= 'f') *key = k - 'a' + 'A';
        ok = (*key >= '0' && *key <= '9') || (*key >= 'A' && *key <= 'F');
    } else if (radix & 0x10) ok = k >= '0' && k <= '9';
    if (ok && editRec) {
        uint16_t len = 0, max = 0;
        // The record is untyped: a 16-bit limit at byte 4 and the length at byte 6, copied so that
        // no alignment is required.
        memcpy(&max, static_cast<const char*>(editRec) + 4, 2);
        memcpy(&len, static_cast<const char*>(editRec) + 6, 2);
        // A length equal to the limit still passes: with limit 3, length 3 is accepted and 4
        // refused. A refused key gets its original case back below.
        if (len > max) ok = false;
    }
    if (ok) return 0;
    *key = k;
    MessageBeep(0);
    return 0x8000;
}

// The colour lies behind the text and the returned brush fills the rest, so both must come from
// the same view setting.
HBRUSH guiViewCtlColor(HDC dc) {
    SetBkColor(dc, uiGetViewBkColor());
    return uiGetViewBkBrush();
}

void guiBeepIfEnabled() {
    if (optGetBreakSound()) MessageBeep(0);
}

LRESULT wmSendCtlColor(HWND parent, HDC dc, HWND ctl, int type) {
    static const UINT kMsgs[] = {WM_CTLCOLORMSGBOX, WM_CTLCOLOREDIT,   WM_CTLCOLORLISTBOX,
                                 WM_CTLCOLORBTN,    WM_CTLCOLORDLG,    WM_CTLCOLORSCROLLBAR};
    // The table follows the CTLCOLOR_ numbers 0 to 5; any other type is sent as a static control.
    const UINT msg = type >= 0 && type < 6 ? kMsgs[type] : WM_CTLCOLORSTATIC;
    return SendMessageA(parent, msg, WPARAM(dc.v), LPARAM(ctl.v));
}

void wmPostScroll(HWND wnd, UINT msg, int code, int pos, HWND bar) {
    if (code == SB_THUMBPOSITION) code = SB_THUMBTRACK;
    PostMessageA(wnd, msg, MAKEWPARAM(code, pos), LPARAM(bar.v));
}

// Keeps the low 16 bits of each value: -3 and 7 give 0x0007FFFD in the low 32 bits.
LPARAM wmPack(int low, int high) {
    return LPARAM(MAKELONG(low, high));
}

int wmLow(LPARAM v) {
    // The signed cast brings back negative coordinates, which occur left of or above the origin.
    return int(int16_t(LOWORD(v)));
}

int wmHigh(LPARAM v) {
    return int(int16_t(HIWORD(v)));
}

LPARAM wmClientToScreen(HWND wnd, LPARAM pt) {
    POINT p{wmLow(pt), wmHigh(pt)};
    ClientToScreen(wnd, &p);
    return wmPack(p.x, p.y);
}

LPARAM wmScreenToClient(HWND wnd, LPARAM pt) {
    POINT p{wmLow(pt), wmHigh(pt)};
    ScreenToClient(wnd, &p);
    return wmPack(p.x, p.y);
}

// Passes pointers because the message's return value has only 16 bits for each end. Either output
// may be null.
void wmGetEditSel(HWND edit, int* start, int* end) {
    DWORD s = 0, e = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&s), LPARAM(&e));
    if (start) *start = int(s);
    if (end) *end = int(e);
}

void wmSetFont(HWND wnd, HFONT font, LPARAM redraw) {
    SendMessageA(wnd, WM_SETFONT, WPARAM(font.v), LPARAM(LOWORD(redraw)));
}

// Reaches direct children only and repaints them at once without erasing their background.
void wmRedrawChildren(HWND wnd) {
    for (HWND c = GetWindow(wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        InvalidateRect(c, nullptr, FALSE);
        UpdateWindow(c);
    }
}

// SetWindowPos takes parent coordinates for a child and screen coordinates for a top-level window,
// which is just what wmGetRectInParent delivers.
void wmMoveBy(HWND wnd, int dx, int dy) {
    RECT r;
    wmGetRectInParent(wnd, &r);
    SetWindowPos(wnd, HWND{}, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void wmGetRectInParent(HWND wnd, RECT* rect) {
    GetWindowRect(wnd, rect);
    HWND parent = GetParent(wnd);
    // For a popup GetParent can return the owner, so WS_CHILD is checked as well; windows that are
    // not children keep screen coordinates.
    if (!parent || !(GetWindowLongA(wnd, GWL_STYLE) & WS_CHILD)) return;
    POINT tl{rect->left, rect->top}, br{rect->right, rect->bottom};
    ScreenToClient(parent, &tl);
    ScreenToClient(parent, &br);
    *rect = RECT{tl.x, tl.y, br.x, br.y};
}

DWORD wmTextExtent(HDC dc, const char* text) {
    SIZE s{};
    GetTextExtentPoint32A(dc, text, int(strlen(text)), &s);
    // Height in the high word, width in the low: 40 wide and 16 high gives 0x00100028.
    return DWORD(s.cy) << 16 | (DWORD(s.cx) & 0xFFFF);
}

void guiDrawColoredText(HDC dc, int x, int y, const char* text, COLORREF colour) {
    std::string row(text);
    // Padded with blanks to 400 characters, so that with an opaque background the row also covers
    // what stood to the right; longer text is drawn whole.
    if (row.size() < 400) row.resize(400, ' ');
    const COLORREF old = SetTextColor(dc, colour);
    TextOutA(dc, x, y, row.c_str(), int(row.size()));
    SetTextColor(dc, old);
}
