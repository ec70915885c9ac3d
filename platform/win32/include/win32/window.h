// Window data kept without a toolkit: class and window extra bytes, styles,
// ids, text, properties, parent, owner, children, geometry, focus, key
// state, message-filter hooks and dialog-item helpers. A GUI layer shows the
// windows through the backend seam at the end.
#pragma once
#include "dlgids.h"
#include "message.h"

// Handles are C++ classes of one plain 32-bit value; only C++ calls these
// functions.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

#define ERROR_CONTROL_ID_NOT_FOUND 1421L

typedef struct HHOOK__* HHOOK;
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wp, LPARAM lp);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
// A top-level window with WS_EX_NOACTIVATE is a frameless popup that never
// takes the activation or the focus (a tip).
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_NOACTIVATE 0x08000000L

// Window longs.
// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
#define GWLP_ID GWL_ID
#define GWLP_HWNDPARENT (-8)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_USERDATA GWLP_USERDATA
#define DWL_MSGRESULT 0
#define DWLP_MSGRESULT 0
#define GCL_STYLE (-26)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP (HWND(0u))
#define HWND_BOTTOM (HWND(1u))

// Messages kept by the window data or sent by it.
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_GETDLGCODE 0x0087
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_SYSCOMMAND 0x0112
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_NEXTDLGCTL 0x0028
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_NUMLOCK 0x90

// Dialog codes and items.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// Message-filter hooks (WH_MSGFILTER) that the modal loops call, and
// creation hooks (WH_CBT, HCBT_CREATEWND before WM_NCCREATE only).
#define WH_MSGFILTER (-1)
#define WH_CBT 5
#define HCBT_CREATEWND 3
typedef struct tagCBT_CREATEWNDA {
    CREATESTRUCTA* lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDA;
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2

WINBASEAPI DWORD WINAPI GetClassLongA(HWND hwnd, int index);
WINBASEAPI DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG value);
WINBASEAPI int WINAPI GetClassNameA(HWND hwnd, LPSTR buf, int size);
// Window longs: styles, id, parent and the extra bytes at 0, 4, 8 ...
WINBASEAPI LONG WINAPI GetWindowLongA(HWND hwnd, int index);
WINBASEAPI LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value);
WINBASEAPI WORD WINAPI GetWindowWord(HWND hwnd, int index);
WINBASEAPI WORD WINAPI SetWindowWord(HWND hwnd, int index, WORD value);
WINBASEAPI LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

WINBASEAPI BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);
WINBASEAPI int WINAPI GetWindowTextA(HWND hwnd, LPSTR buf, int size);
WINBASEAPI int WINAPI GetWindowTextLengthA(HWND hwnd);

WINBASEAPI BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
WINBASEAPI HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name);
WINBASEAPI HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name);

WINBASEAPI HWND WINAPI GetParent(HWND hwnd);
WINBASEAPI HWND WINAPI SetParent(HWND hwnd, HWND parent);
WINBASEAPI HWND WINAPI GetWindow(HWND hwnd, UINT cmd);
WINBASEAPI HWND WINAPI GetTopWindow(HWND hwnd);
WINBASEAPI BOOL WINAPI IsChild(HWND parent, HWND hwnd);
WINBASEAPI BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp);
WINBASEAPI HWND WINAPI GetDlgItem(HWND dlg, int id);
WINBASEAPI int WINAPI GetDlgCtrlID(HWND hwnd);

// Showing, enabling and geometry: kept here, shown by the GUI backend. A
// child's rectangle is in its parent's client coordinates; the client area
// is the whole window.
WINBASEAPI BOOL WINAPI ShowWindow(HWND hwnd, int cmd);
WINBASEAPI BOOL WINAPI IsWindowVisible(HWND hwnd);
// Whether the window's style says minimised (WS_MINIMIZE) or maximised.
WINBASEAPI BOOL WINAPI IsIconic(HWND hwnd);
WINBASEAPI BOOL WINAPI IsZoomed(HWND hwnd);
WINBASEAPI BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
WINBASEAPI BOOL WINAPI IsWindowEnabled(HWND hwnd);
WINBASEAPI BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
WINBASEAPI BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int w, int h, UINT flags);
WINBASEAPI BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
WINBASEAPI BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect);
WINBASEAPI BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt);
WINBASEAPI BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt);
WINBASEAPI BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
WINBASEAPI BOOL WINAPI UpdateWindow(HWND hwnd);

// Where a window is shown and its rectangle when neither maximised nor
// minimised.
typedef struct tagWINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT;
// The sizes a top-level window may take: asked at its creation and before
// each resize; a program's move or size is held inside the track sizes.
#define WM_GETMINMAXINFO 0x0024
typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO;
// Sends WM_GETMINMAXINFO to a top-level window (no limits unless it
// answers some); FALSE for a child window.
WINBASEAPI BOOL WINAPI MvxGetMinMaxInfo(HWND hwnd, MINMAXINFO* info);
WINBASEAPI BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
// Moves the window to its normal rectangle (kept for later when it is
// maximised or minimised) and shows it as SHOWCMD says.
WINBASEAPI BOOL WINAPI SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);

// Focus and activation of the calling thread.
WINBASEAPI HWND WINAPI SetFocus(HWND hwnd);
WINBASEAPI HWND WINAPI GetFocus(void);
WINBASEAPI HWND WINAPI SetActiveWindow(HWND hwnd);
WINBASEAPI HWND WINAPI GetActiveWindow(void);
// Raises HWND's top-level window above its siblings and makes it the
// thread's active window (there is no other program's window to pass).
WINBASEAPI BOOL WINAPI SetForegroundWindow(HWND hwnd);

// Mouse capture of the calling thread: the mouse messages go to the
// capture window; the window that loses it gets WM_CAPTURECHANGED.
#define WM_CAPTURECHANGED 0x0215
WINBASEAPI HWND WINAPI SetCapture(HWND hwnd);
WINBASEAPI BOOL WINAPI ReleaseCapture(void);
WINBASEAPI HWND WINAPI GetCapture(void);

// Fixed metrics, the same on every machine.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXFRAME 32
#define SM_CYFRAME 33
WINBASEAPI int WINAPI GetSystemMetrics(int index);

// Key state as of the last key message taken from the queue: bit 0x8000
// down, bit 1 toggled (Insert, Caps Lock, Num Lock).
WINBASEAPI SHORT WINAPI GetKeyState(int vk);

WINBASEAPI HHOOK WINAPI SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE inst, DWORD tid);
WINBASEAPI BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
WINBASEAPI LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);
// Runs the thread's WH_MSGFILTER hooks; TRUE when one of them took the message.
WINBASEAPI BOOL WINAPI CallMsgFilterA(LPMSG msg, int code);

WINBASEAPI LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
WINBASEAPI BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
WINBASEAPI UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int size);
WINBASEAPI BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
WINBASEAPI UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned);

// The GUI layer's seam: it is told when a window is made, changed or goes,
// and hangs its toolkit object on the window.
#define MVX_WC_STYLE 1  // style or extended style (visible, enabled ...)
#define MVX_WC_TEXT 2   // window text
#define MVX_WC_RECT 3   // position or size
#define MVX_WC_PARENT 4 // parent
#define MVX_WC_ZORDER 5 // placed on top
struct MvxWindowBackend {
    void (*created)(HWND hwnd);   // after WM_CREATE succeeded
    void (*destroyed)(HWND hwnd); // before the window's data goes
    void (*changed)(HWND hwnd, int what);
    void (*invalidate)(HWND hwnd, const RECT* rect, BOOL erase);
    void (*update)(HWND hwnd);
    void (*focus)(HWND hwnd); // the thread's focus moved to HWND (may be null)
    // The client area's origin on the screen where the toolkit places the
    // window inside a frame of its own (FALSE: from the rectangles); may be null.
    BOOL (*origin)(HWND hwnd, POINT* screen);
    // The window data gave HWND the activation itself (an owned window it
    // had went away): the toolkit activates it as a window manager would.
    void (*activate)(HWND hwnd);
};
WINBASEAPI void MvxSetWindowBackend(const MvxWindowBackend* backend);
WINBASEAPI void* MvxGetWindowBackendData(HWND hwnd);
WINBASEAPI void MvxSetWindowBackendData(HWND hwnd, void* data);
// The toolkit moved the focus itself: the window data follows, sending
// WM_KILLFOCUS and WM_SETFOCUS, without calling back.
WINBASEAPI void MvxNoteFocus(HWND hwnd);
// The toolkit moved or sized a window itself: the data follows, sending
// WM_MOVE and WM_SIZE, without calling back.
WINBASEAPI void MvxNoteRect(HWND hwnd, const RECT* rect);
// Rows at the top of the window outside its client area (the GUI layer's
// menu bar): the client rectangle and the children's origin start below.
WINBASEAPI void MvxSetClientInset(HWND hwnd, int top);
WINBASEAPI int MvxGetClientInset(HWND hwnd);

#ifdef __clang__
#pragma clang diagnostic pop
#endif
