// Frames: menu, accelerators and title from resources, bars docked on the
// sides and the client pane in the rest, command routing (the view, the
// frame, then the application), update handlers of popup items and, at
// idle, of the bars; bar state and the application's profile.
#include "mfc/frame.h"
#include "mfcinternal.h"

#include <algorithm>
#include <cstring>
#include <string>

// Runs a frame window around its bars and its client pane. LoadFrame and Create build the window
// from resources, DockControlBar and FloatControlBar move bars between the frame and small popup
// windows, and RecalcLayout deals out the client area again after such a change. m_bars holds the
// docked and the floating bars in layout order, and SaveBarState and LoadBarState carry their
// state through the profile functions of CWinApp. Those use an .ini file until SetRegistryKey is
// called and the registry after it.
const RECT CFrameWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

void CControlBar::SetBarStyle(DWORD style) {
    m_dwStyle = style;
    if (m_pDockSite) m_pDockSite->RecalcLayout();
}

BOOL CControlBar::IsFloating() const {
    // A bar floats when its parent is something other than its dock site, as FloatControlBar
    // arranges. A bar that was never docked has no site and does not count as floating.
    return m_pDockSite && m_hWnd && GetParent() != m_pDockSite;
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL horz) {
    RECT r{};
    GetWindowRect(&r);
    // Just one dimension is the bar's own; 32767 stands for "as long as there is room".
    // RecalcLayout reads the height of a horizontal bar and the width of a vertical one and takes
    // the other from the frame.
    return horz ? CSize(32767, r.bottom - r.top) : CSize(r.right - r.left, 32767);
}

BOOL CControlBar::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CControlBar::PostNcDestroy() {
    // A dying bar takes itself out of the frame's list, so that later layouts do not reach a
    // deleted object. The site may be going down too, hence the check of its window before the new
    // layout.
    if (m_pDockSite) {
        std::erase(m_pDockSite->m_bars, this);
        CFrameWnd* site = m_pDockSite;
        m_pDockSite = nullptr;
        if (site->m_hWnd) site->RecalcLayout();
    }
}

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
END_MESSAGE_MAP()

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCSTR menuName, DWORD exStyle) {
    HMENU menu;
    if (menuName) {
        menu = LoadMenuA(nullptr, menuName);
        if (!menu) return FALSE;
    }
    m_hMenuDefault = menu;
    // The default place and size: three quarters of the screen.
    int x = 40, y = 40, w = GetSystemMetrics(SM_CXSCREEN) * 3 / 4,
        h = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
    // rect.left alone decides: with CW_USEDEFAULT there the other three values are ignored, and a
    // 1920 by 1080 screen gives a frame of 1440 by 810 at 40,40.
    if (rect.left != CW_USEDEFAULT)
        x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Created hidden whatever the style says, so that the menu and the bars are in place before
    // the window is first shown at the end.
    if (!CreateEx(exStyle, className ? className : AfxRegisterWndClass(0, {}, {}), title,
                  style & ~WS_VISIBLE, x, y, w, h, parent ? parent->m_hWnd : HWND(), menu)) {
        if (menu) DestroyMenu(menu);
        return FALSE;
    }
    if (menu) SetMenu(m_hWnd, menu);
    RecalcLayout();
    if (style & WS_VISIBLE) ShowWindow((style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent) {
    CString title;
    title.LoadString(id);
    // One id names the title string, the menu and the accelerators. The menu is looked up first
    // because Create fails on a menu name it cannot load, while a frame without a menu is allowed.
    LPCSTR menu = mvxFindResource("MENU", MAKEINTRESOURCEA(id)) ? MAKEINTRESOURCEA(id) : nullptr;
    if (!Create(nullptr, title, style, rectDefault, parent, menu)) return FALSE;
    if (!m_hAccelTable) LoadAccelTable(MAKEINTRESOURCEA(id));
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCSTR name) {
    // A loaded table is not replaced; the second call fails and leaves the first table in use.
    if (m_hAccelTable) return FALSE;
    m_hAccelTable = LoadAcceleratorsA(nullptr, name);
    return m_hAccelTable ? TRUE : FALSE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCTA cs) {
    // A result of -1 from WM_CREATE makes the window's creation fail, so a client that cannot be
    // made also stops the frame.
    if (!OnCreateClient(cs)) return -1;
    return static_cast<int>(Default());
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTA) {
    return TRUE;
}

void CFrameWnd::OnSize(UINT type, int, int) {
    Default();
    // A minimized frame has no useful client area, so the bars keep their places until it is
    // restored.
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    // Each bar cuts a strip off the rectangle left by the bars before it, so the order of m_bars
    // decides who gets the corners. In 800 by 600, a top bar 30 high and then a left bar 100 wide
    // put the left bar at 0,30 to 100,600 and leave 100,30 to 800,600 for the pane.
    for (CControlBar* bar : m_bars) {
        if (!bar->m_hWnd || bar->IsFloating() || !(bar->GetStyle() & WS_VISIBLE)) continue;
        DWORD side = bar->m_dwStyle & CBRS_ALIGN_ANY;
        bool horz = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM || side == 0;
        CSize s = bar->CalcFixedLayout(TRUE, horz ? TRUE : FALSE);
        if (side == CBRS_ALIGN_BOTTOM) {
            // Cut to the room that is left, so the rectangle cannot turn inside out: a bar 60 high
            // with 40 left gets 40, and the pane gets no height.
            int h = std::min<int>(s.cy, r.bottom - r.top);
            ::MoveWindow(bar->m_hWnd, r.left, r.bottom - h, r.right - r.left, h, TRUE);
            r.bottom -= h;
        } else if (side == CBRS_ALIGN_LEFT) {
            int w = std::min<int>(s.cx, r.right - r.left);
            ::MoveWindow(bar->m_hWnd, r.left, r.top, w, r.bottom - r.top, TRUE);
            r.left += w;
        } else if (side == CBRS_ALIGN_RIGHT) {
            int w = std::min<int>(s.cx, r.right - r.left);
            ::MoveWindow(bar->m_hWnd, r.right - w, r.top, w, r.bottom - r.top, TRUE);
            r.right -= w;
        } else {
            int h = std::min<int>(s.cy, r.bottom - r.top);
            ::MoveWindow(bar->m_hWnd, r.left, r.top, r.right - r.left, h, TRUE);
            r.top += h;
        }
    }
    // An explicit client window wins; otherwise the child with the first pane id fills the rest.
    HWND client = m_hWndClient ? m_hWndClient : ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (client && IsWindow(client))
        ::MoveWindow(client, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId) {
    if (!bar || !bar->m_hWnd) return;
    DWORD side = dockBarId == AFX_IDW_DOCKBAR_LEFT     ? CBRS_ALIGN_LEFT
                 : dockBarId == AFX_IDW_DOCKBAR_RIGHT  ? CBRS_ALIGN_RIGHT
                 : dockBarId == AFX_IDW_DOCKBAR_BOTTOM ? CBRS_ALIGN_BOTTOM
                 : dockBarId == AFX_IDW_DOCKBAR_TOP    ? CBRS_ALIGN_TOP
                                                       : 0;
    if (!side) {
        // The bar's own side when the frame and the bar allow it, else the
        // first side both allow, top first.
        DWORD allowed = (bar->m_dwDockStyle ? bar->m_dwDockStyle : CBRS_ALIGN_ANY) &
                        (m_dwDockStyle ? m_dwDockStyle : CBRS_ALIGN_ANY);
        // A left bar in a frame that allows top and bottom loses its own side here, and the loop
        // below picks top. If the two styles share no side, side stays 0, which RecalcLayout
        // treats as top.
        side = bar->m_dwStyle & CBRS_ALIGN_ANY & allowed;
        for (DWORD s : {DWORD(CBRS_ALIGN_TOP), DWORD(CBRS_ALIGN_BOTTOM), DWORD(CBRS_ALIGN_LEFT),
                        DWORD(CBRS_ALIGN_RIGHT)})
            if (!side && (allowed & s)) side = s;
    }
    bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | side;
    // Tested before m_pDockSite is set: a bar docked for the first time has no site yet, so its
    // present parent is not taken for a floating window and destroyed. The bar must move to the
    // frame before the small window goes, since destroying a window destroys its children.
    if (bar->IsFloating()) {
        HWND mini = ::GetParent(bar->m_hWnd);
        ::SetParent(bar->m_hWnd, m_hWnd);
        ::DestroyWindow(mini);
    }
    bar->m_pDockSite = this;
    // A floating bar stays in the list, so docking it again must not add it twice.
    if (std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) m_bars.push_back(bar);
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, POINT point) {
    if (!bar || !bar->m_hWnd) return;
    CSize s = bar->CalcFixedLayout(FALSE, TRUE);
    // The base CalcFixedLayout answers 32767 for the width of a horizontal bar, so a floating
    // window needs a limit of its own.
    int w = std::min<int>(s.cx, 600);
    char title[256];
    ::GetWindowTextA(bar->m_hWnd, title, sizeof title);
    HWND mini = CreateWindowExA(0, AfxRegisterWndClass(0, {}, GetSysColorBrush(COLOR_BTNFACE)),
                                title, WS_POPUP | WS_CAPTION | WS_SYSMENU, point.x, point.y, w,
                                s.cy, m_hWnd, nullptr, nullptr, nullptr);
    // From here the bar is a child of the small window, which is what IsFloating detects. The bar
    // keeps its place in m_bars, and RecalcLayout below gives its strip to the others.
    if (!mini) return;
    ::SetParent(bar->m_hWnd, mini);
    ::MoveWindow(bar->m_hWnd, 0, 0, w, s.cy, TRUE);
    ::ShowWindow(mini, (bar->GetStyle() & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
    if (!bar || !bar->m_hWnd) return;
    ::ShowWindow(bar->m_hWnd, show ? SW_SHOWNA : SW_HIDE);
    // The popup around a floating bar is shown and hidden with it, or an empty caption would stay
    // on the screen.
    if (bar->IsFloating()) ::ShowWindow(::GetParent(bar->m_hWnd), show ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
    for (CControlBar* bar : m_bars)
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id) return bar;
    return nullptr;
}

void CFrameWnd::SaveBarState(LPCSTR profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName) return;
    int n = 0;
    for (CControlBar* bar : m_bars) {
        // Bars without a window are left out before n is raised, so the sections are numbered
        // without gaps: Main-Bar0, Main-Bar1 and so on for the profile name Main.
        if (!bar->m_hWnd) continue;
        CString section;
        section.Format("%s-Bar%d", profileName, n++);
        // A null entry removes the whole section, so an old XPos or YPos does not outlive the
        // bar's return to a docked place.
        app->WriteProfileString(section, nullptr, nullptr);
        app->WriteProfileInt(section, "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(section, "Visible", (bar->GetStyle() & WS_VISIBLE) ? 1 : 0);
        app->WriteProfileInt(section, "Docking", static_cast<int>(bar->m_dwStyle & CBRS_ALIGN_ANY));
        app->WriteProfileInt(section, "Floating", bar->IsFloating() ? 1 : 0);
        if (bar->IsFloating()) {
            RECT r{};
            ::GetWindowRect(::GetParent(bar->m_hWnd), &r);
            app->WriteProfileInt(section, "XPos", r.left);
            app->WriteProfileInt(section, "YPos", r.top);
        }
    }
    CString summary;
    summary.Format("%s-Summary", profileName);
    app->WriteProfileInt(summary, "Bars", n);
}

void CFrameWnd::LoadBarState(LPCSTR profileName) {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName) return;
    CString summary;
    summary.Format("%s-Summary", profileName);
    int n = static_cast<int>(app->GetProfileInt(summary, "Bars", 0));
    for (int i = 0; i < n; ++i) {
        CString section;
        section.Format("%s-Bar%d", profileName, i);
        // Bars are matched by control id among those already in m_bars, so the frame must have
        // created and docked its bars before this call. An id that is not found is skipped.
        CControlBar* bar = GetControlBar(app->GetProfileInt(section, "BarID", 0));
        if (!bar) continue;
        DWORD side = app->GetProfileInt(section, "Docking", 0) & CBRS_ALIGN_ANY;
        if (app->GetProfileInt(section, "Floating", 0)) {
            POINT p{static_cast<LONG>(app->GetProfileInt(section, "XPos", 100)),
                    static_cast<LONG>(app->GetProfileInt(section, "YPos", 100))};
            if (!bar->IsFloating()) FloatControlBar(bar, p);
        } else {
            bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | side;
            // Passing an explicit side keeps DockControlBar from applying the allowed sides, and
            // it also brings back a bar that floats now.
            DockControlBar(bar, side == CBRS_ALIGN_LEFT     ? AFX_IDW_DOCKBAR_LEFT
                                : side == CBRS_ALIGN_RIGHT  ? AFX_IDW_DOCKBAR_RIGHT
                                : side == CBRS_ALIGN_BOTTOM ? AFX_IDW_DOCKBAR_BOTTOM
                                                            : AFX_IDW_DOCKBAR_TOP);
        }
        ShowControlBar(bar, app->GetProfileInt(section, "Visible", 1) ? TRUE : FALSE, FALSE);
    }
}

CWnd* CFrameWnd::GetMessageBar() const {
    HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR);
    return bar ? CWnd::FromHandle(bar) : nullptr;
}

void CFrameWnd::SetMessageText(LPCSTR text) {
    // Without a status bar, or with a child of that id that is not a CStatusBar, the cast gives
    // null and the text is dropped.
    if (auto* bar = dynamic_cast<CStatusBar*>(GetMessageBar())) bar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id) {
    CString s;
    if (id) s.LoadString(id);
    // The prompt is the first line of the command's string.
    std::string t = s.GetLength() ? static_cast<const char*>(s) : "";
    // "Open a file\nOpen" shows "Open a file". Without a line end, find gives npos and substr
    // takes the whole string.
    SetMessageText(t.substr(0, t.find('\n')).c_str());
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    // A copy is walked, since an update handler may dock a bar and so change m_bars during the
    // loop.
    std::vector<CControlBar*> bars = m_bars;
    for (CControlBar* bar : bars)
        if (bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE)) bar->OnUpdateCmdUI(this, FALSE);
}

CFrameWnd* CFrameWnd::GetActiveFrame() {
    return this;
}

BOOL CFrameWnd::routeOwn(UINT id, UINT code, void* extra, LRESULT* result) {
    // The view is asked before the frame's own message map, and the first one that handles the
    // command ends the routing. FromHandlePermanent finds just windows that already have an
    // object, so no temporary wrapper is asked.
    HWND view = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (CWnd* v = view ? CWnd::FromHandlePermanent(view) : nullptr;
        v && v != this && v->OnCmdMsg(id, code, extra, result))
        return TRUE;
    return CWnd::OnCmdMsg(id, code, extra, result);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, UINT code, void* extra, LRESULT* result) {
    if (routeOwn(id, code, extra, result)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra, result);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    return m_hAccelTable && TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg);
}

BOOL CFrameWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    return CWnd::OnWndMsg(msg, wp, lp, result);
}

void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    // The application's pointer is cleared before the object deletes itself, and losing the main
    // window ends the message loop. Nothing may touch the members after the delete.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    // Frames are made with new and go with their window.
    delete this;
}

void CFrameWnd::OnInitMenu(CMenu*) {
    Default();
}

void CFrameWnd::OnInitMenuPopup(HMENU popup, UINT, BOOL sysMenu) {
    Default();
    if (sysMenu) return;
    // No graying without a handler: only the handlers change the items.
    int n = ::GetMenuItemCount(popup);
    for (int i = 0; i < n; ++i) {
        UINT id = ::GetMenuItemID(popup, i);
        UINT state = ::GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
        // GetMenuItemID gives -1 for an item that opens a submenu and 0 for a separator; neither
        // is a command to update.
        if (id == 0 || id == static_cast<UINT>(-1) || (state & MF_SEPARATOR)) continue;
        CMenuCmdUI ui;
        ui.m_hMenu = popup;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(this);
    }
}

void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
    // Flags of 0xFFFF with no menu mean that the menu was closed, so the idle text comes back.
    if (flags == 0xFFFF && !menu) {
        m_nIDTracking = AFX_IDS_IDLEMESSAGE;
        SetMessageText(AFX_IDS_IDLEMESSAGE);
        return;
    }
    // For a popup the item value is a position, not a command id, so it must not be used to look
    // up a string.
    if (flags & (MF_POPUP | MF_SEPARATOR)) {
        m_nIDTracking = 0;
        SetMessageText("");
        return;
    }
    m_nIDTracking = item;
    SetMessageText(item);
}

// The application's profile.
namespace {
std::string profileKey(const CWinApp* app, LPCSTR section) {
    // With the key Key, the profile name App and the section Main-Bar0 this gives
    // Software\Key\App\Main-Bar0. The registry key must be set; the callers test it before they
    // come here.
    std::string k = "Software\\";
    k += app->m_pszRegistryKey;
    k += "\\";
    k += app->m_pszProfileName ? app->m_pszProfileName : "";
    if (section) k += std::string("\\") + section;
    return k;
}
} // namespace

void CWinApp::SetRegistryKey(LPCSTR key) {
    m_registryKey = key ? key : "";
    // This pointer and the one for the profile name refer to the member strings, so text and
    // pointer have to be renewed together. A pointer that is set is what switches the profile
    // functions to the registry.
    m_pszRegistryKey = m_registryKey;
    m_profileName = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = m_profileName;
}

void CWinApp::SetRegistryKey(UINT id) {
    CString s;
    s.LoadString(id);
    SetRegistryKey(s);
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int def) {
    if (!m_pszRegistryKey) {
        std::string file = std::string(m_pszAppName ? m_pszAppName : "app") + ".ini";
        return GetPrivateProfileIntA(section, entry, def, file.c_str());
    }
    HKEY key;
    // The registry calls return 0 on success, so a nonzero result, such as for a missing key,
    // leads to the default.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, profileKey(this, section).c_str(), 0, KEY_READ, &key))
        return static_cast<UINT>(def);
    DWORD type = 0, v = 0, n = sizeof v;
    LONG r = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &n);
    RegCloseKey(key);
    // A value of another type counts as missing. The result is unsigned: a stored -5 comes back as
    // 4294967291 and has to be cast to int by the caller.
    return r == ERROR_SUCCESS && type == REG_DWORD ? v : static_cast<UINT>(def);
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR def) {
    if (!m_pszRegistryKey) {
        std::string file = std::string(m_pszAppName ? m_pszAppName : "app") + ".ini";
        char buf[4096];
        GetPrivateProfileStringA(section, entry, def ? def : "", buf, sizeof buf, file.c_str());
        return buf;
    }
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, profileKey(this, section).c_str(), 0, KEY_READ, &key))
        return def;
    char buf[4096];
    // One byte is held back for the terminator set below, because registry text may be stored
    // without one. A value longer than 4095 bytes makes the query fail and gives the default.
    DWORD type = 0, n = sizeof buf - 1;
    LONG r = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &n);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return def;
    buf[std::min<DWORD>(n, sizeof buf - 1)] = 0;
    return buf;
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
    if (!m_pszRegistryKey) {
        CString s;
        s.Format("%d", value);
        // The .ini file holds text, so the number goes there in decimal, and GetPrivateProfileIntA
        // parses it again.
        return WriteProfileString(section, entry, s);
    }
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, profileKey(this, section).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return FALSE;
    DWORD v = static_cast<DWORD>(value);
    LONG r = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
    if (!m_pszRegistryKey) {
        std::string file = std::string(m_pszAppName ? m_pszAppName : "app") + ".ini";
        return WritePrivateProfileStringA(section, entry, value, file.c_str());
    }
    // A null entry deletes the section and, further down, a null value deletes the entry. Deleting
    // what is not there counts as success.
    if (!entry) {
        LONG r = RegDeleteKeyA(HKEY_CURRENT_USER, profileKey(this, section).c_str());
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
    }
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, profileKey(this, section).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return FALSE;
    LONG r = value ? RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    static_cast<DWORD>(std::strlen(value) + 1))
                   : RegDeleteValueA(key, entry);
    RegCloseKey(key);
    return r == ERROR_SUCCESS || (!value && r == ERROR_FILE_NOT_FOUND) ? TRUE : FALSE;
}
