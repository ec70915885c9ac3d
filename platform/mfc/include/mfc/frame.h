// Menus, accelerators, the MDI client, frames and their control bars.
#pragma once
#include "wnd.h"

#include <vector>

#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

// Menus: data kept here, shown as the frame's menu bar and as popups.
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_HILITE 0x0080
#define MF_SEPARATOR 0x0800
#define MF_SYSMENU 0x2000
#define MF_MOUSESELECT 0x8000
#define TPM_LEFTALIGN 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100
WINBASEAPI HMENU WINAPI CreateMenu(void);
WINBASEAPI HMENU WINAPI CreatePopupMenu(void);
// Destroys the menu and its popups.
WINBASEAPI BOOL WINAPI DestroyMenu(HMENU menu);
// ID is the popup's HMENU with MF_POPUP.
WINBASEAPI BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
WINBASEAPI BOOL WINAPI InsertMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text);
WINBASEAPI BOOL WINAPI ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text);
// DeleteMenu destroys a popup item's menu, RemoveMenu keeps it.
WINBASEAPI BOOL WINAPI DeleteMenu(HMENU menu, UINT pos, UINT flags);
WINBASEAPI BOOL WINAPI RemoveMenu(HMENU menu, UINT pos, UINT flags);
// The previous check or enable state, (DWORD)-1 when there is no such item.
WINBASEAPI DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT flags);
WINBASEAPI BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT flags);
WINBASEAPI BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check,
                                          UINT flags);
// The item's MF_ flags (a popup's item count in the high byte), (UINT)-1
// when there is no such item.
WINBASEAPI UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags);
WINBASEAPI int WINAPI GetMenuItemCount(HMENU menu);
// (UINT)-1 for a popup item or a position past the end.
WINBASEAPI UINT WINAPI GetMenuItemID(HMENU menu, int pos);
WINBASEAPI HMENU WINAPI GetSubMenu(HMENU menu, int pos);
WINBASEAPI int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int size, UINT flags);
WINBASEAPI BOOL WINAPI IsMenu(HMENU menu);
// A top-level window's menu bar.
WINBASEAPI BOOL WINAPI SetMenu(HWND hwnd, HMENU menu);
WINBASEAPI HMENU WINAPI GetMenu(HWND hwnd);
// Shows the menu data again in the window's menu bar.
WINBASEAPI BOOL WINAPI DrawMenuBar(HWND hwnd);
// A MENU resource: POPUP "text" ... END, MENUITEM id "text" [GRAYED]
// [CHECKED], MENUITEM SEPARATOR.
WINBASEAPI HMENU WINAPI LoadMenuA(HINSTANCE inst, LPCSTR name);
// Shows the popup at X, Y (screen) and runs a loop until it is closed;
// with TPM_RETURNCMD answers the chosen command, else posts it to OWNER.
WINBASEAPI BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved,
                                      HWND owner, const RECT* rect);

// Accelerators.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;
WINBASEAPI HACCEL WINAPI CreateAcceleratorTableA(const ACCEL* entries, int count);
WINBASEAPI BOOL WINAPI DestroyAcceleratorTable(HACCEL accel);
// An ACCELERATORS resource: lines `key id [VIRTKEY] [CONTROL] [SHIFT]
// [ALT]`, the key a "C" string, a character code or a VK_ name.
WINBASEAPI HACCEL WINAPI LoadAcceleratorsA(HINSTANCE inst, LPCSTR name);
WINBASEAPI int WINAPI CopyAcceleratorTableA(HACCEL accel, LPACCEL entries, int count);

// MDI.
#define WM_CHILDACTIVATE 0x0022
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDIS_ALLCHILDSTYLES 0x0001
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
typedef struct tagMDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA;
typedef struct tagCLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    UINT idFirstChild;
} CLIENTCREATESTRUCT;
// The default of a frame with an MDI client, and of an MDI child.
WINBASEAPI LRESULT WINAPI DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp);
WINBASEAPI LRESULT WINAPI DefMDIChildProcA(HWND child, UINT msg, WPARAM wp, LPARAM lp);
// Ctrl+F4 closes the active child, Ctrl+F6 (Shift: backwards) activates the next.
WINBASEAPI BOOL WINAPI TranslateMDISysAccel(HWND client, LPMSG msg);

// Control-bar styles and ids.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_TOP (CBRS_ALIGN_TOP | 0x0400L)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | 0x0800L)
#define CBRS_NOALIGN 0x00000000L
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDM_FIRST_MDICHILD 0xFF00
#define ID_SEPARATOR 0
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_CHECKED 0x0100
#define TBBS_DISABLED 0x0400
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_DISABLED 0x0400
#define SBPS_STRETCH 0x0800
// The bar's background colour (CLR_DEFAULT: the usual one).
#define CCM_SETBKCOLOR 0x2001
#define SB_SETBKCOLOR CCM_SETBKCOLOR
#define CLR_DEFAULT 0xFF000000

class CFrameWnd;
class CMenu;

#define ON_WM_INITMENU()                                                                           \
    ON_WM_(WM_INITMENU, AFX_SELF_->OnInitMenu(CMenu::FromHandle(HMENU(static_cast<uint32_t>(wp_)))))
#define ON_WM_INITMENUPOPUP()                                                                      \
    ON_WM_(WM_INITMENUPOPUP, AFX_SELF_->OnInitMenuPopup(HMENU(static_cast<uint32_t>(wp_)),         \
                                                        LOWORD(lp_), HIWORD(lp_)))
#define ON_WM_MENUSELECT()                                                                         \
    ON_WM_(WM_MENUSELECT,                                                                          \
           AFX_SELF_->OnMenuSelect(LOWORD(wp_), HIWORD(wp_), HMENU(static_cast<uint32_t>(lp_))))

// A menu handle as an object.
class CMenu : public CObject {
  public:
    HMENU m_hMenu;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }
    // The object of a handle: temporary, freed at idle.
    static CMenu* FromHandle(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    CMenu* GetSubMenu(int pos) const;
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) {
        return ::AppendMenuA(m_hMenu, flags, id, text);
    }
    BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) {
        return ::InsertMenuA(m_hMenu, pos, flags, id, text);
    }
    BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) {
        return ::ModifyMenuA(m_hMenu, pos, flags, id, text);
    }
    BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
    BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
    UINT CheckMenuItem(UINT item, UINT flags) { return ::CheckMenuItem(m_hMenu, item, flags); }
    UINT EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr) {
        return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : HWND(), rect);
    }
};

// A bar docked on a side of its frame (or floating in a small frame of its own).
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
  public:
    DWORD m_dwStyle = 0;     // CBRS_ styles
    DWORD m_dwDockStyle = 0; // the sides it may dock on
    CFrameWnd* m_pDockSite = nullptr;
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style);
    void EnableDocking(DWORD style) { m_dwDockStyle = style & CBRS_ALIGN_ANY; }
    BOOL IsFloating() const;
    // Its size across the side it is docked on (height when horizontal).
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    // Runs the update handlers of its items against TARGET.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
  public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, RECT borders = {},
                  UINT id = AFX_IDW_TOOLBAR);
    // A TOOLBAR resource: `BUTTON id "picture"` and `SEPARATOR` lines; the
    // picture text stands for the button's image.
    BOOL LoadToolBar(UINT id);
    BOOL SetButtons(const UINT* ids, int count);
    int GetCount() const;
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // Text shown beside the picture.
    BOOL SetButtonText(int index, LPCSTR text);
    CString GetButtonText(int index) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetItemRect(int index, LPRECT rect) const;
    // The tip of a button: the second line of its command's string.
    CString GetButtonTip(int index) const;
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    struct Button {
        UINT id;
        UINT style;
        CString picture;
        CString text;
    };
    const Button* ButtonAt(int index) const;

  protected:
    void sync();
    std::vector<Button>* m_buttons = nullptr;

  public:
    ~CToolBar() override;
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
  public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    // Panes for the indicator ids: ID_SEPARATOR stretches; another id's
    // string gives its text and width.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, LPRECT rect) const;
    COLORREF GetBkColour() const;
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CString text;
    };
    ~CStatusBar() override;

  protected:
    std::vector<Pane>* m_panes = nullptr;
    COLORREF m_colour = CLR_DEFAULT;
    friend class MvxStatusWidget;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
  public:
    static const RECT rectDefault;
    HACCEL m_hAccelTable;
    HMENU m_hMenuDefault;
    DWORD m_dwDockStyle = 0;
    // The stretching pane below the bars: the MDI client or the view.
    HWND m_hWndClient;
    // The status bar's idle text and the command being prompted.
    UINT m_nIDTracking = 0;

    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCSTR menuName = nullptr,
                DWORD exStyle = 0);
    // Menu, accelerators and title (the string) of resource ID.
    virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           CWnd* parent = nullptr);
    BOOL LoadAccelTable(LPCSTR name);
    // Bars on the sides in docking order, the client pane in the rest.
    virtual void RecalcLayout(BOOL notify = TRUE);
    void EnableDocking(DWORD style) { m_dwDockStyle = style & CBRS_ALIGN_ANY; }
    // Docks BAR on the side it asks for (or the side of DOCKBARID).
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0);
    // Takes BAR out into a small frame of its own at POINT (screen).
    void FloatControlBar(CControlBar* bar, POINT point);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id) const;
    // Which bars show, where they dock, in the app's profile under
    // "<name>-Bar<n>".
    void SaveBarState(LPCSTR profileName) const;
    void LoadBarState(LPCSTR profileName);
    void SetMessageText(LPCSTR text);
    void SetMessageText(UINT id);
    // Runs the update handlers of the bars (the application calls it at idle).
    virtual void OnIdleUpdateCmdUI();
    // The frame of the active view: the active MDI child, else this frame.
    virtual CFrameWnd* GetActiveFrame();
    CWnd* GetMessageBar() const;

    BOOL OnCmdMsg(UINT id, UINT code, void* extra, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
    void PostNcDestroy() override;
    // Update handlers for the items of a popup that is about to show.
    void OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu);
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    void OnInitMenu(CMenu* menu);
    // Makes the client pane, then the default.
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    // Makes the client pane (nothing for a plain frame).
    virtual BOOL OnCreateClient(LPCREATESTRUCTA cs);

    DECLARE_MESSAGE_MAP()

  protected:
    // The view's and this frame's handlers, without the application's.
    BOOL routeOwn(UINT id, UINT code, void* extra, LRESULT* result);
    // Bars in docking order: the first is outermost.
    std::vector<CControlBar*> m_bars;
    friend class CControlBar;
    friend class CMDIFrameWnd;
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
  public:
    // The MDI client with the window menu and children ids from
    // AFX_IDM_FIRST_MDICHILD.
    virtual BOOL CreateClient(LPCREATESTRUCTA cs, CMenu* windowMenu);
    BOOL OnCreateClient(LPCREATESTRUCTA cs) override;
    void MDIActivate(CWnd* wnd);
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
    void MDITile(int how = MDITILE_HORIZONTAL) {
        ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(how), 0);
    }
    void MDIMaximize(CWnd* wnd);
    void MDIRestore(CWnd* wnd);
    void MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
    CFrameWnd* GetActiveFrame() override;
    BOOL OnCmdMsg(UINT id, UINT code, void* extra, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    HWND m_hWndMDIClient;
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
  public:
    // Made by the frame's MDI client (WM_MDICREATE).
    virtual BOOL Create(LPCSTR className, LPCSTR title,
                        DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CMDIFrameWnd* parent = nullptr);
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIDestroy();
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL DestroyWindow() override;
    LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    CFrameWnd* GetActiveFrame() override { return this; }
};

// Command-UI of a menu item, a tool-bar button and a status pane.
class CMenuCmdUI : public CCmdUI {
  public:
    HMENU m_hMenu;
    void Enable(BOOL on = TRUE) override;
    void SetCheck(int check = 1) override;
    void SetRadio(BOOL on = TRUE) override;
    void SetText(LPCSTR text) override;
};

#ifdef __clang__
#pragma clang diagnostic pop
#endif
