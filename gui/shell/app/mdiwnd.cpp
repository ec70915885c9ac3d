// The MDI child base.
#include "mdiwnd.h"

#include "addon.h"
#include "menustate.h"

#include "app.h"
#include "frame.h"
#include "globals.h"
#include "mdiview.h"
#include "stubs/stubs.h"
#include "wndhelp.h"

#include <cstdio>
#include <cstring>
#include <string>

// Implements the frame around each MDI view: it creates the window, remembers a placement per kind
// and passes messages on to the view. CreateChild takes its position from the placement table in
// this file, while CreateFromRes takes a given rectangle or the GUI's own placement table. Active
// windows write their normal rectangle back when they are sized to an icon or to full size, on
// request and when destroyed. The table, the cascade counter and the title numbers are shared by
// all frames and filled at program start. Commands the frame does not handle go to the view.
BEGIN_MESSAGE_MAP(CMdiWndBase, CMDIChildWnd)
ON_WM_INITMENU()
ON_WM_MOVE()
ON_MESSAGE(WM_FR_SHOWADDR, OnForwardToView<WM_FR_SHOWADDR>)
ON_MESSAGE(WM_FR_GETCURSORADDR, OnForwardToView<WM_FR_GETCURSORADDR>)
ON_MESSAGE(WM_FR_SHOWCLOSEROW, OnForwardToView<WM_FR_SHOWCLOSEROW>)
ON_MESSAGE(WM_FR_PRJLOADED, OnForwardToView<WM_FR_PRJLOADED>)
ON_MESSAGE(WM_FR_EVTCHANGED, OnForwardToView<WM_FR_EVTCHANGED>)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnForwardToView<WM_FR_EVTCHANGED2>)
ON_MESSAGE(WM_FR_BEFORERUN, OnForwardToView<WM_FR_BEFORERUN>)
ON_MESSAGE(WM_FR_AFTERSTOP, OnForwardToView<WM_FR_AFTERSTOP>)
ON_MESSAGE(WM_FR_CPURESET, OnForwardToView<WM_FR_CPURESET>)
ON_MESSAGE(WM_FR_DBGRESET, OnForwardToView<WM_FR_DBGRESET>)
ON_MESSAGE(WM_FR_DBGOPTCHANGED, OnForwardToView<WM_FR_DBGOPTCHANGED>)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnForwardToView<WM_FR_AFTERDOWNLOAD>)
ON_MESSAGE(WM_FR_AFTERWRITEIN, OnForwardToView<WM_FR_AFTERWRITEIN>)
ON_MESSAGE(WM_FR_SAVESTATE, OnForwardToView<WM_FR_SAVESTATE>)
ON_MESSAGE(WM_FR_SYMRESET, OnForwardToView<WM_FR_SYMRESET>)
ON_MESSAGE(WM_FR_ACTIVATEVIEW, OnActivateView)
ON_MESSAGE(WM_FR_SAVEPLACEMENT, OnSavePlacement)
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// The normal rectangle in client coordinates of the MDI client. Until valid is set it holds the
// kind's default size at 0,0, or a rectangle stored without marking.
struct Placement {
    RECT rect;
    int32_t valid;
};
// Kinds 1-14 and a fifteenth entry that no kind reads.
Placement g_place[16];
int g_cascade = 0;
// The next title number for each kind. Closing a window gives none back.
int g_numbers[MDI_KIND_TCLCONSOLE + 1];

// Guards the indexing of g_place and g_numbers by kind; 0, the constructor's default kind, fails
// it.
bool validKind(int kind) {
    return kind >= MDI_KIND_SOURCE && kind <= MDI_KIND_TCLCONSOLE;
}

RECT defaultRect(int kind) {
    const guiWndKind* k = guiWndKindOf(kind);
    return k ? RECT{0, 0, k->width, k->height} : RECT{};
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string res(UINT id) {
    char buf[256] = {};
    // The null module means the program's own string table. A missing id leaves the text empty,
    // which CreateChild answers with the kind's class name.
    LoadStringA(nullptr, id, buf, sizeof buf);
    return buf;
}

// The height of the tool bar's first button, 0 when it is missing, floating or hidden.
int toolBarHeight(CWnd* main) {
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    CControlBar* bar = frame ? frame->GetControlBar(AFX_IDW_TOOLBAR) : nullptr;
    auto* tb = dynamic_cast<CToolBar*>(bar);
    if (!tb || !tb->m_hWnd || tb->IsFloating() || !IsWindowVisible(tb->m_hWnd) || tb->GetCount() == 0)
        return 0;
    RECT r{};
    tb->GetItemRect(0, &r);
    return r.bottom - r.top;
}

int statusBarHeight(CWnd* main) {
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    auto* sb = frame ? dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR)) : nullptr;
    if (!sb || !sb->m_hWnd || sb->GetCount() == 0) return 0;
    RECT r{};
    sb->GetItemRect(0, &r);
    return r.bottom - r.top;
}

} // namespace

// The rectangle is written even when the answer is 0, and CreateChild relies on that to get the
// default size. A bad kind leaves OUT untouched.
int mdiGetSavedRect(int32_t kind, RECT* out) {
    if (!validKind(kind)) return 0;
    if (out) *out = g_place[kind].rect;
    return g_place[kind].valid;
}

void mdiSetSavedRect(int32_t kind, const RECT* rect, int32_t markValid) {
    if (!validKind(kind) || !rect) return;
    const RECT dflt = defaultRect(kind);
    // An all-zero rectangle stands for "none saved": the default comes back and the valid flag
    // stays as it was.
    if (sameRect(*rect, RECT{})) {
        g_place[kind].rect = dflt;
        return;
    }
    if (sameRect(*rect, dflt)) return;
    g_place[kind].rect = *rect;
    if (markValid) g_place[kind].valid = 1;
}

void mdiResetSavedRects() {
    for (int k = 0; k < 16; ++k)
        g_place[k] = Placement{validKind(k) ? defaultRect(k) : RECT{}, 0};
}

void mdiCascadeOffset(RECT* rect) {
    // The first window after a reset is not moved. With a caption of 19 and a dialog frame of 3
    // the step is 25, so the third window moves by 50 both ways; after the sixth the count starts
    // over.
    if (g_cascade > 0 && rect) {
        const int step = g_cascade * (GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME));
        rect->left += step;
        rect->right += step;
        rect->top += step;
        rect->bottom += step;
    }
    if (++g_cascade > 5) g_cascade = 0;
}

void mdiResetCounters() {
    g_cascade = 0;
    for (int& n : g_numbers)
        n = 1;
}

namespace {
// Runs during static initialisation, so guiWndKindOf, reached through defaultRect, must work
// before main starts.
struct CountersInit {
    CountersInit() {
        mdiResetCounters();
        mdiResetSavedRects();
    }
} g_countersInit;
} // namespace

void CMdiWndBase::SetView(HWND view) {
    m_viewHwnd = view;
    // Offset 0 of the window's extra bytes, so the window class must reserve at least four of
    // them.
    if (m_hWnd) SetWindowLongA(m_hWnd, 0, LONG(view.v));
}

LRESULT CMdiWndBase::SendToView(UINT msg, WPARAM wp, LPARAM lp) {
    return m_viewHwnd ? ::SendMessageA(m_viewHwnd, msg, wp, lp) : 0;
}

int CMdiWndBase::GetSavedRect(RECT* out) const {
    return mdiGetSavedRect(m_kind, out);
}

int CMdiWndBase::GetSavedSize(int32_t out[2]) const {
    RECT r{};
    // Fails until the kind's placement is valid, and then leaves OUT unset.
    if (!mdiGetSavedRect(m_kind, &r)) return 0;
    out[0] = r.right - r.left;
    out[1] = r.bottom - r.top;
    return 1;
}

void CMdiWndBase::SaveRect(const RECT* rect) const {
    // Leaves the valid flag alone; CreateChild sets it once a window of the kind exists.
    mdiSetSavedRect(m_kind, rect, 0);
}

void CMdiWndBase::SetPlacementValid(int kind) {
    if (validKind(kind)) g_place[kind].valid = 1;
}

void CMdiWndBase::GetNormalRect(RECT* out) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // rcNormalPosition is the restored rectangle even while the window is minimised or maximised.
    // The fallback below converts screen corners to the parent's client area, so both ways give
    // the same coordinates.
    if (::GetWindowPlacement(m_hWnd, &wp)) {
        *out = wp.rcNormalPosition;
        return;
    }
    ::GetWindowRect(m_hWnd, out);
    POINT a{out->left, out->top}, b{out->right, out->bottom};
    const HWND client = ::GetParent(m_hWnd);
    ::ScreenToClient(client, &a);
    ::ScreenToClient(client, &b);
    *out = RECT{a.x, a.y, b.x, b.y};
}

void CMdiWndBase::SavePlacement() {
    // The current size would be the wrong one to keep in these states; OnSize has already stored
    // the normal rectangle on entering them.
    if (!m_hWnd || ::IsZoomed(m_hWnd) || ::IsIconic(m_hWnd)) return;
    RECT r{};
    GetNormalRect(&r);
    SaveActivePlacement(&r);
}

void CMdiWndBase::SaveActivePlacement(const RECT* rect) {
    // Static and Hold windows share the kind's single entry with the Active one and must not
    // overwrite it.
    if (m_mode == MDI_MODE_ACTIVE) SaveRect(rect);
}

HWND CMdiWndBase::CreateChild(uint16_t staticFlag, const RECT* rect, int32_t minimized) {
    CMvFrmCore* core = frmCore();
    const HWND main = appMainWnd();
    DWORD style = 0;
    // A maximised active child makes the new one maximised too, and MINIMIZED is then ignored.
    if (core && core->IsActiveChildZoomed()) style = WS_MAXIMIZE;
    else if (minimized) style = WS_MINIMIZE;
    // Sent, not posted, so any placement stored in answer is in the table before it is read below.
    if (main) ::SendMessageA(main, WM_FR_SAVEPLACEMENT, 0, 0);
    const guiWndKind* k = guiWndKindOf(m_kind);
    if (!k) return HWND();
    const std::string cls = res(k->classId);
    m_mode = staticFlag ? MDI_MODE_STATIC : MDI_MODE_ACTIVE;
    RECT r{};
    RECT saved{};
    const int valid = mdiGetSavedRect(m_kind, &saved);
    int placed = 0;
    if (rect) {
        r = *rect;
        // A given rectangle is used unchanged only when the kind already has a valid placement;
        // otherwise it is cascaded and fitted like a default one.
        placed = valid;
    } else if (m_mode == MDI_MODE_ACTIVE && valid) {
        r = saved;
        placed = 1;
    } else if (valid) {
        // Other modes take only the saved size: 100,50-500,350 becomes 0,0-400,300 and is then
        // cascaded, so they do not cover the Active window.
        r = RECT{0, 0, saved.right - saved.left, saved.bottom - saved.top};
    } else {
        r = RECT{0, 0, saved.right, saved.bottom};
    }
    if (!placed) {
        mdiCascadeOffset(&r);
        CWnd* mainWnd = CWnd::FromHandlePermanent(main);
        RECT m{};
        if (const HWND client = appMdiClient()) ::GetClientRect(client, &m);
        else if (main) ::GetClientRect(main, &m);
        // Fitted after the cascade step, which may have pushed the edges out. In a client 800 wide
        // a right edge of 850 becomes 795.
        if (m.right < r.right) r.right = m.right - 5;
        if (m.bottom < r.bottom) r.bottom = m.bottom - toolBarHeight(mainWnd) - statusBarHeight(mainWnd) - 15;
    }
    auto* parent = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(main));
    if (!Create(cls.empty() ? k->className : cls.c_str(), "",
                style | WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, r, parent) ||
        !m_hWnd)
        return HWND();
    if (core) core->AddMdiWindow(this);
    // From now on an Active window of this kind opens at the saved rectangle without cascading.
    SetPlacementValid(m_kind);
    // Needs the window handle, so it follows Create; a numbered Static window draws its number
    // here.
    UpdateTitle(nullptr);
    addonBroadcast(WM_FR_WNDCREATED, WPARAM(m_hWnd.v), 0);
    return m_hWnd;
}

HWND CMdiWndBase::CreateFromRes(HWND parent, UINT classId, UINT titleId, uint16_t placement,
                                const RECT* rect, uint16_t showState, uint16_t mode) {
    if (!parent) parent = appMdiClient();
    RECT r{};
    int show = showState;
    CMvFrmCore* core = frmCore();
    if (rect) {
        // With a given rectangle the caller's SHOWSTATE counts. Otherwise a maximised active child
        // forces 2, and failing that the placement entry supplies both rectangle and state.
        r = *rect;
    } else if (core && core->IsActiveChildZoomed()) {
        show = 2;
    } else {
        int16_t s = 0;
        guiGetDlgRect(placement, &r, &s);
        show = s;
    }
    DWORD style = show == 1 ? WS_MINIMIZE : show == 2 ? WS_MAXIMIZE : 0;
    RECT at = rectDefault;
    // An empty rectangle keeps rectDefault, which lets Windows choose the place. Otherwise the
    // screen corners are converted for the MDI client.
    if (r.right > r.left && r.bottom > r.top) {
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(parent, &a);
        ::ScreenToClient(parent, &b);
        at = RECT{a.x, a.y, b.x, b.y};
    }
    // Modes other than 0 and 2 become Static.
    m_mode = mode == 0 ? MDI_MODE_ACTIVE : mode == 2 ? MDI_MODE_HOLD : MDI_MODE_STATIC;
    const std::string cls = res(classId), title = res(titleId);
    auto* main = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(appMainWnd()));
    if (!Create(cls.c_str(), title.c_str(), style | WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, at,
                main) ||
        !m_hWnd)
        return HWND();
    // Listed once the window exists: a failed creation leaves no entry.
    if (core) core->AddMdiWindow(this);
    addonBroadcast(WM_FR_WNDCREATED, WPARAM(m_hWnd.v & 0xFFFF), 0);
    return m_hWnd;
}

void CMdiWndBase::UpdateTitle(const char* extra) {
    const guiWndKind* k = guiWndKindOf(m_kind);
    if (!k || !m_hWnd) return;
    std::string title = k->title;
    if (k->numbered && m_mode == MDI_MODE_STATIC) {
        // Drawn once and kept, so later title changes show the same number. After ClearStaticNo
        // the next update draws a new one.
        if (!m_instance) m_instance = g_numbers[m_kind]++;
        title += " [" + std::to_string(m_instance) + "]";
    }
    if (extra) title += std::string(" (") + extra + ")";
    SetWindowText(title.c_str());
}

void CMdiWndBase::SetMemoryWndValue(int32_t addr) {
    if (m_kind == MDI_KIND_MEMORY) m_dmmAddress = addr;
}
int32_t CMdiWndBase::GetMemoryWndValue() const {
    return m_kind == MDI_KIND_MEMORY ? m_dmmAddress : 0;
}

namespace {
void copyName(char* to, const char* from) {
    // Cuts the text at 256 characters and always ends it; null becomes an empty text.
    std::snprintf(to, MDI_DMM_TEXT_MAX + 1, "%s", from ? from : "");
}
} // namespace

void CMdiWndBase::SetRegisterWndText(const char* text) {
    if (m_kind == MDI_KIND_REGISTER) copyName(m_dmmRegister, text);
}
void CMdiWndBase::GetRegisterWndText(char* out) const {
    // OUT needs room for MDI_DMM_TEXT_MAX + 1 bytes. For other kinds it is left untouched.
    if (m_kind == MDI_KIND_REGISTER && out) std::memcpy(out, m_dmmRegister, std::strlen(m_dmmRegister) + 1);
}
void CMdiWndBase::SetSfrWndText(const char* text) {
    if (m_kind == MDI_KIND_SFR) copyName(m_dmmSfr, text);
}
void CMdiWndBase::GetSfrWndText(char* out) const {
    if (m_kind == MDI_KIND_SFR && out) std::memcpy(out, m_dmmSfr, std::strlen(m_dmmSfr) + 1);
}

LRESULT CMdiWndBase::OnActivateView(WPARAM wp, LPARAM) {
    if (wp) guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND());
    return 0;
}

LRESULT CMdiWndBase::OnSavePlacement(WPARAM, LPARAM) {
    SavePlacement();
    return 0;
}

void CMdiWndBase::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = MDI_MIN_TRACK;
    info->ptMinTrackSize.y = MDI_MIN_TRACK;
    // Passes on the same structure, in which the MDI default procedure works out the maximised
    // size.
    Default();
}

void CMdiWndBase::OnSize(UINT type, int cx, int cy) {
    CMDIChildWnd::OnSize(type, cx, cy);
    if (type == SIZE_MINIMIZED || type == SIZE_MAXIMIZED) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        // SavePlacement refuses both states, so the normal rectangle is stored from here.
        if (::GetWindowPlacement(m_hWnd, &wp)) SaveActivePlacement(&wp.rcNormalPosition);
    }
    if (!m_hWnd || type == SIZE_MINIMIZED) return;
    // Lets the view apply close row shifts held back while minimised, before it is resized below.
    if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) SendMessage(WM_FR_SHOWCLOSEROW, 2, 0);
    if (m_viewHwnd) {
        ::MoveWindow(m_viewHwnd, 0, 0, cx, cy, TRUE);
        ::InvalidateRect(m_viewHwnd, nullptr, TRUE);
    }
}

void CMdiWndBase::OnClose() {
    // The handle must still belong to the registered object, so a view that is already gone gets
    // no message.
    if (m_viewObject && m_viewHwnd && CWnd::FromHandlePermanent(m_viewHwnd) == m_viewObject)
        ::SendMessageA(m_viewHwnd, WM_CLOSE, 0, 0);
    Default();
}

void CMdiWndBase::OnDestroy() {
    // Taken first, while the window still has its position. The main window is then told while
    // this frame is still in the core's list, and only after that is it removed.
    SavePlacement();
    Default();
    const HWND main = appMainWnd();
    if (CMvFrmCore* core = frmCore()) {
        if (main) ::SendMessageA(main, WM_FR_WNDCLOSED, 0, 0);
        core->RemoveMdiWindow(this);
    }
}

// The program state's rules and the focus's edit items, then the view's own states.
void CMdiWndBase::OnInitMenu(CMenu* menu) {
    if (menu) {
        menuUpdate(menu->m_hMenu);
        menuUpdateEditItems(menu->m_hMenu);
    }
    SendToView(WM_INITMENU, WPARAM(menu ? menu->m_hMenu.v : 0), 0);
}

void CMdiWndBase::OnMove(int x, int y) {
    SendToView(WM_MOVE, 0, MAKELPARAM(x, y));
}

BOOL CMdiWndBase::OnCommand(WPARAM wp, LPARAM lp) {
    if (CMDIChildWnd::OnCommand(wp, lp)) return TRUE;
    if (m_viewHwnd) {
        ::SendMessageA(m_viewHwnd, WM_COMMAND, wp, lp);
        // Reported as handled whatever the view did with it, so the command goes no further.
        return TRUE;
    }
    return FALSE;
}

LRESULT CMdiWndBase::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MDIACTIVATE) {
        const LRESULT r = CMDIChildWnd::WindowProc(msg, wp, lp);
        // Both the child losing activation and the one gaining it get this message. LP names the
        // one gaining it, so the comparison tells the core which side this frame is on.
        if (CMvFrmCore* core = frmCore()) core->SetActiveChild(this, HWND(uint32_t(lp)) == m_hWnd);
        return r;
    }
    return CMDIChildWnd::WindowProc(msg, wp, lp);
}

void CMdiWndBase::PostNcDestroy() {
    // Frames must come from new, and nothing may touch one after its window is destroyed.
    delete this;
}
