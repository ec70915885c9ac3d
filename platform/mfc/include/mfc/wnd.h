// Message maps, command targets, windows, the application and dialogs.
#pragma once
#include "gui32.h"
#include "object.h"

// Turns window messages, commands and control notifications into member calls through static
// tables, and builds windows, dialogs, the application and dialog data exchange on that. The map
// macros write one table per class, whose entries are captureless lambdas that cast the target
// back to the class; each table links to the base class's table. An entry reports whether it
// handled the message and leaves the answer in a separate result. Window objects are either
// permanent or temporary, and a temporary one must not be kept past idle time. Dialog fields
// travel both ways through one CDataExchange, whose flag gives the direction.
class CCmdTarget;
class CWnd;
class CCmdUI;
class CDC;
class CScrollBar;
class CDataExchange;

// Adds constructors but no data, so it can be passed wherever a POINT is expected.
struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    // The SHORT casts keep the sign, so points left of or above the origin stay negative:
    // 0xFFFE0005 gives x 5 and y -2. It is explicit so that a plain number does not turn into a
    // point unnoticed.
    explicit CPoint(LPARAM lp)
        : POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))} {}
};
struct CSize : SIZE {
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
};
struct CRect : RECT {
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // The right and bottom edges lie outside the rectangle: (10, 20, 110, 70) is 100 wide and 50
    // high. Nothing swaps reversed edges, so the result can be negative.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Lets a CRect be passed without & to functions that fill in a rectangle.
    operator LPRECT() { return this; }
    operator const RECT*() const { return this; }
};

// Message-map entries. A handler answers TRUE when it handled the message
// and leaves its result in *RESULT.
typedef BOOL (*AFX_HANDLER)(CCmdTarget* self, UINT id, WPARAM wp, LPARAM lp, LRESULT* result);
// Starts at 1, so the kind 0 in the closing row of a map matches none of these.
enum AfxEntryKind { AfxMessage = 1, AfxCommand, AfxUpdateUI, AfxNotify };
struct AFX_MSGMAP_ENTRY {
    // Commands and update requests both carry WM_COMMAND here; nCode and kind tell them apart.
    UINT nMessage;
    UINT nCode; // control notification code (AfxCommand, AfxNotify)
    // First ID of the range. An entry for a single ID stores it here and in nLastID, so both ends
    // belong to the range; plain message entries have 0 in both.
    UINT nID;
    UINT nLastID;
    int kind;
    // Null in the closing row. The function casts SELF without a check, so it must be called with
    // an object of the class whose map holds the entry.
    AFX_HANDLER pfn;
};
struct AFX_MSGMAP {
    // A function rather than a pointer, because each map is a static inside its getter and is
    // reached by calling it. This makes the link independent of the initialization order between
    // source files.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};
// Equal to BN_CLICKED, so an ON_BN_CLICKED entry comes out the same as an ON_COMMAND entry for
// that ID.
#define CN_COMMAND 0
// This and CN_NOTIFY do not fit in the 16 bits that WM_COMMAND has for a notification code, so no
// control can send them that way.
#define CN_UPDATE_COMMAND_UI 0xFFFFFFFFu
#define CN_NOTIFY 0xFFFFFFFEu

// Leaves the access at protected for the members that follow, while derived classes can still name
// the static getter for their base link.
#define DECLARE_MESSAGE_MAP()                                                                      \
  protected:                                                                                       \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens the getter and its array, which END_MESSAGE_MAP closes, so the two must come in pairs with
// only entries between them. The virtual GetMessageMap answers the object's most derived map; the
// static getter answers this class's own. The static_assert uses ThisClass, which a map without
// entries would otherwise leave unused.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        typedef theClass ThisClass;                                                                \
        typedef baseClass TheBaseClass;                                                            \
        static_assert(sizeof(ThisClass) > 0);                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds a row of zeros as the end mark, since the map stores no entry count. Both the array and the
// map are static, so the returned pointer stays valid.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, 0, nullptr }                                                                     \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};  \
    return &messageMap;                                                                            \
    }

// ThisClass is the typedef made by BEGIN_MESSAGE_MAP, so the entry macros work only inside a map.
#define AFX_SELF_ static_cast<ThisClass*>(t_)
// The lambda captures nothing, so it converts to the plain AFX_HANDLER pointer. It sits inside a
// member function, so handlers may be protected or private. It answers TRUE after any body, and
// *r_ keeps the caller's value unless the body sets it. A comma in BODY must stand inside
// parentheses, or it would split the macro argument.
#define AFX_FN_(body)                                                                              \
    [](CCmdTarget* t_, UINT id_, WPARAM wp_, LPARAM lp_, LRESULT* r_) -> BOOL {                    \
        (void)id_, (void)wp_, (void)lp_, (void)r_;                                                 \
        body;                                                                                      \
        return TRUE;                                                                               \
    }
// The trailing comma belongs to the macro, so entries are written one after another without
// separators.
#define ON_MESSAGE(msg, fn) {msg, 0, 0, 0, AfxMessage, AFX_FN_(*r_ = AFX_SELF_->fn(wp_, lp_))},
#define ON_COMMAND(id, fn) {WM_COMMAND, CN_COMMAND, id, id, AfxCommand, AFX_FN_(AFX_SELF_->fn())},
// The handler receives the actual ID, so one function can tell the commands of the range apart.
#define ON_COMMAND_RANGE(first, last, fn)                                                          \
    {WM_COMMAND, CN_COMMAND, first, last, AfxCommand, AFX_FN_(AFX_SELF_->fn(id_))},
// The lParam slot carries the CCmdUI pointer, on which the handler sets the item's state.
#define ON_UPDATE_COMMAND_UI(id, fn)                                                               \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, id,                                                         \
     id,         AfxUpdateUI,          AFX_FN_(AFX_SELF_->fn(reinterpret_cast<CCmdUI*>(lp_)))},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn)                                                \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, first,                                                      \
     last,       AfxUpdateUI,          AFX_FN_(AFX_SELF_->fn(reinterpret_cast<CCmdUI*>(lp_)))},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, code, id, id, AfxCommand, AFX_FN_(AFX_SELF_->fn())},
#define ON_CONTROL_RANGE(code, first, last, fn)                                                    \
    {WM_COMMAND, code, first, last, AfxCommand, AFX_FN_(AFX_SELF_->fn(id_))},
// The cast lets negative notification codes be stored: -2 becomes 0xFFFFFFFE, where the braces
// would reject a negative constant as narrowing. The handler gets the result pointer and writes
// its own answer.
#define ON_NOTIFY(code, id, fn)                                                                    \
    {WM_NOTIFY, static_cast<UINT>(code),                                                           \
     id,        id,                                                                                \
     AfxNotify, AFX_FN_(AFX_SELF_->fn(reinterpret_cast<NMHDR*>(lp_), r_))},
#define ON_NOTIFY_RANGE(code, first, last, fn)                                                     \
    {WM_NOTIFY, static_cast<UINT>(code),                                                           \
     first,     last,                                                                              \
     AfxNotify, AFX_FN_(AFX_SELF_->fn(id_, reinterpret_cast<NMHDR*>(lp_), r_))},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// Base of the entries with fixed handler names. The name is looked up in ThisClass at compile
// time, so a class that declares its own OnSize gets it called without any virtual function;
// otherwise CWnd's version is found.
#define ON_WM_(msg, body) {msg, 0, 0, 0, AfxMessage, AFX_FN_(body)},
// The handler's int becomes the message result; for WM_CREATE, -1 makes the window creation fail.
#define ON_WM_CREATE()                                                                             \
    ON_WM_(WM_CREATE, *r_ = AFX_SELF_->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lp_)))
#define ON_WM_DESTROY() ON_WM_(WM_DESTROY, AFX_SELF_->OnDestroy())
#define ON_WM_CLOSE() ON_WM_(WM_CLOSE, AFX_SELF_->OnClose())
// The new client size is packed in lParam: 0x00C80140 gives a width of 320 and a height of 200.
#define ON_WM_SIZE()                                                                               \
    ON_WM_(WM_SIZE, AFX_SELF_->OnSize(static_cast<UINT>(wp_), LOWORD(lp_), HIWORD(lp_)))
#define ON_WM_MOVE() ON_WM_(WM_MOVE, AFX_SELF_->OnMove(LOWORD(lp_), HIWORD(lp_)))
#define ON_WM_TIMER() ON_WM_(WM_TIMER, AFX_SELF_->OnTimer(wp_))
#define ON_WM_PAINT() ON_WM_(WM_PAINT, AFX_SELF_->OnPaint())
// wParam holds the handle of the window that loses the focus.
#define ON_WM_SETFOCUS()                                                                           \
    ON_WM_(WM_SETFOCUS, AFX_SELF_->OnSetFocus(CWnd::FromHandle(HWND(static_cast<uint32_t>(wp_)))))
// Here wParam is the window that gains the focus, the opposite of WM_SETFOCUS.
#define ON_WM_KILLFOCUS()                                                                          \
    ON_WM_(WM_KILLFOCUS, AFX_SELF_->OnKillFocus(CWnd::FromHandle(HWND(static_cast<uint32_t>(wp_)))))
// The low word is the repeat count and the high word the key flags: 0x40200003 gives 3 and 0x4020,
// where 0x4000 says that the key was already down.
#define ON_WM_KEYDOWN()                                                                            \
    ON_WM_(WM_KEYDOWN, AFX_SELF_->OnKeyDown(static_cast<UINT>(wp_), LOWORD(lp_), HIWORD(lp_)))
#define ON_WM_CHAR()                                                                               \
    ON_WM_(WM_CHAR, AFX_SELF_->OnChar(static_cast<UINT>(wp_), LOWORD(lp_), HIWORD(lp_)))
#define ON_WM_LBUTTONDOWN()                                                                        \
    ON_WM_(WM_LBUTTONDOWN, AFX_SELF_->OnLButtonDown(static_cast<UINT>(wp_), CPoint(lp_)))
#define ON_WM_LBUTTONUP()                                                                          \
    ON_WM_(WM_LBUTTONUP, AFX_SELF_->OnLButtonUp(static_cast<UINT>(wp_), CPoint(lp_)))
#define ON_WM_LBUTTONDBLCLK()                                                                      \
    ON_WM_(WM_LBUTTONDBLCLK, AFX_SELF_->OnLButtonDblClk(static_cast<UINT>(wp_), CPoint(lp_)))
#define ON_WM_RBUTTONDOWN()                                                                        \
    ON_WM_(WM_RBUTTONDOWN, AFX_SELF_->OnRButtonDown(static_cast<UINT>(wp_), CPoint(lp_)))
#define ON_WM_MOUSEMOVE()                                                                          \
    ON_WM_(WM_MOUSEMOVE, AFX_SELF_->OnMouseMove(static_cast<UINT>(wp_), CPoint(lp_)))
// The delta is signed, and turning towards the user is negative: the high word 0xFF88 is -120, one
// notch. The point is in screen coordinates, unlike the other mouse messages here.
#define ON_WM_MOUSEWHEEL()                                                                         \
    ON_WM_(WM_MOUSEWHEEL, *r_ = AFX_SELF_->OnMouseWheel(                                           \
                              LOWORD(wp_), static_cast<short>(HIWORD(wp_)), CPoint(lp_)))
// The position has only 16 bits, so it cannot exceed 65535. lParam is the scroll bar control, or 0
// when the window's own bar sent the message.
#define ON_WM_VSCROLL()                                                                            \
    ON_WM_(WM_VSCROLL, AFX_SELF_->OnVScroll(LOWORD(wp_), HIWORD(wp_), CWnd::ScrollBarOf(lp_)))
#define ON_WM_HSCROLL()                                                                            \
    ON_WM_(WM_HSCROLL, AFX_SELF_->OnHScroll(LOWORD(wp_), HIWORD(wp_), CWnd::ScrollBarOf(lp_)))
#define ON_WM_GETDLGCODE() ON_WM_(WM_GETDLGCODE, *r_ = AFX_SELF_->OnGetDlgCode())
// Windows takes the answer as the background brush, so the raw value of the handler's HBRUSH
// becomes the result.
#define ON_WM_CTLCOLOR_(msg, kind)                                                                 \
    ON_WM_(msg, *r_ = static_cast<LRESULT>(                                                        \
                    AFX_SELF_                                                                      \
                        ->OnCtlColor(CWnd::DCOf(wp_),                                              \
                                     CWnd::FromHandle(HWND(static_cast<uint32_t>(lp_))), kind)     \
                        .v))
// One line in a map makes five entries that share one OnCtlColor, and KIND tells them apart.
// Message boxes and scroll bars have a CTLCOLOR_ number below but no entry.
#define ON_WM_CTLCOLOR()                                                                           \
    ON_WM_CTLCOLOR_(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)                                            \
    ON_WM_CTLCOLOR_(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)                                                \
    ON_WM_CTLCOLOR_(WM_CTLCOLORBTN, CTLCOLOR_BTN)                                                  \
    ON_WM_CTLCOLOR_(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX)                                          \
    ON_WM_CTLCOLOR_(WM_CTLCOLORDLG, CTLCOLOR_DLG)
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// A device context as far as the colour answers go.
class CDC {
  public:
    // Borrowed: CDC has no destructor, so whoever obtained the handle must release it.
    HDC m_hDC;
    HDC GetSafeHdc() const { return m_hDC; }
    // The :: is needed to reach the Windows function, since the member has the same name. The old
    // colour is returned, so a caller can put it back.
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
  public:
    // Runs the map's command, control-notification and update handlers:
    // NCODE is CN_COMMAND, a notification code, CN_UPDATE_COMMAND_UI (EXTRA
    // is the CCmdUI) or CN_NOTIFY (EXTRA is the NMHDR, RESULT takes the answer).
    virtual BOOL OnCmdMsg(UINT id, UINT code, void* extra, LRESULT* result);
    // Declared by hand and not with DECLARE_MESSAGE_MAP, because this is the root: there is no
    // base getter for the macro's override to match.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// What an update handler sets on a command's user-interface item.
class CCmdUI {
  public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    BOOL m_bEnableChanged = FALSE;
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCSTR text);
    // Calls TARGET's update handler; FALSE when it has none.
    BOOL DoUpdate(CCmdTarget* target);
    // What the last calls set, for items that read them afterwards.
    BOOL m_enabled = TRUE;
    int m_check = 0;
    CString m_text;
    BOOL m_textSet = FALSE;
};

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
  public:
    HWND m_hWnd;
    CWnd() = default;
    ~CWnd() override;

    operator HWND() const { return m_hWnd; }
    // Gives the same handle as the conversion above and needs a real object to be called on.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object of a window: its own, else a temporary one (freed at idle).
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The object of a window as control class T: its own when it is a T,
    // else a temporary T (freed at idle), never a plain window cast to T.
    template <class T> static T* FromHandleAs(HWND hwnd) {
        // A null handle gives null, so no temporary object is made for it.
        if (!hwnd) return nullptr;
        // The cast gives null both when the window has no object of its own and when that object
        // is of another class; either way the search goes on.
        if (auto* t = dynamic_cast<T*>(FromHandlePermanent(hwnd))) return t;
        // Reuses the T that an earlier call made, so repeated calls before idle answer the same
        // object.
        if (auto* t = dynamic_cast<T*>(FromHandleTemp(hwnd))) return t;
        // T needs a default constructor.
        auto* t = new T;
        // Hands the new object to the temporary table, which frees it at idle; without this it
        // would leak, and the next call would make another. Callers must neither delete nor store
        // the pointer.
        SetHandleTemp(hwnd, t);
        return t;
    }
    // The temporary object of a window (null when none), and W made it;
    // the one it replaces lives on until idle.
    static CWnd* FromHandleTemp(HWND hwnd);
    static void SetHandleTemp(HWND hwnd, CWnd* w);
    // Takes the raw lParam because CScrollBar is only declared here, so the map macros work
    // without its definition.
    static CScrollBar* ScrollBarOf(LPARAM lp);
    static CDC* DCOf(WPARAM wp);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Routes the window's messages through this object's map.
    BOOL SubclassWindow(HWND hwnd);
    // The control is looked up by ID, so the parent's window and the control must exist already.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // CS is passed by reference so that an override can change the style, size or class before the
    // window is made.
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    virtual BOOL Create(LPCSTR className, LPCSTR name, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* param = nullptr);
    // For a child window MENU carries the control ID, as in CreateWindowEx; Create takes the ID as
    // a parameter of its own.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menu, void* param = nullptr);
    virtual BOOL DestroyWindow();

    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
    // TRUE means that the message was handled and *RESULT holds its answer.
    virtual BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
    // The low word of WP is the command or control ID and the high word the notification code; LP
    // is the control's handle, or 0 for a menu.
    virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
    virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
    // TRUE means that the message was used up and must not be dispatched as well.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual void PostNcDestroy();
    // One override lists the DDX_ calls for the fields; DX decides whether they read or write the
    // controls, so both directions share the list.
    virtual void DoDataExchange(CDataExchange* dx);
    // TRUE copies from the controls to the members, FALSE from the members to the controls.
    // Members changed in code show up only after a call with FALSE.
    BOOL UpdateData(BOOL save = TRUE);
    // The default handling of the message being handled.
    LRESULT Default();

    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    // Returns before the message is handled, so WP and LP must not point to the caller's local
    // variables. SendMessage waits for the answer.
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    void SetWindowText(LPCSTR text);
    // SIZE counts the terminating zero, so a buffer of 10 holds at most 9 bytes of text.
    int GetWindowText(LPSTR buf, int size) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    // The result may be a temporary object, so ask again instead of storing it. DDX_Control ties a
    // control to a lasting member.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    void SetDlgItemText(int id, LPCSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    // OK tells a real 0 from text that is not a number, since both give 0.
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Checks one button and clears the others from FIRST to LAST, so a group's IDs should be
    // consecutive.
    void CheckRadioButton(int first, int last, int check);
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    // As in Windows, the answer is whether the window was visible before, not whether the call
    // succeeded.
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags);
    // Gives screen coordinates, while MoveWindow places a child in its parent's client
    // coordinates; convert with the parent's ScreenToClient in between.
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT pt) const;
    void ScreenToClient(LPPOINT pt) const;
    void ScreenToClient(LPRECT rect) const;
    // Only marks the area; WM_PAINT comes later from the message loop, or at once with
    // UpdateWindow.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    BOOL IsChild(const CWnd* wnd) const;
    // Without PROC the ticks arrive as WM_TIMER, which ON_WM_TIMER passes to OnTimer with this ID.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const;
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    // Takes dropped files as WM_DROPFILES (commctl.h).
    void DragAcceptFiles(BOOL accept = TRUE);

    // Handlers that the map macros call; each does the default handling.
    int OnCreate(LPCREATESTRUCTA cs);
    // Like the other handlers here it is not virtual: a derived class declares its own, adds the
    // map entry, and calls the CWnd version for the default handling.
    void OnDestroy();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnMove(int x, int y);
    void OnTimer(UINT_PTR id);
    // A replacement must validate the area, normally with BeginPaint and EndPaint, or Windows
    // keeps sending WM_PAINT.
    void OnPaint();
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnLButtonDblClk(UINT flags, CPoint pt);
    void OnRButtonDown(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    UINT OnGetDlgCode();
    // Windows paints with the returned brush after the call, so it must outlive the handler; a
    // brush kept in a member does.
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    // (commctl.h: the system menu, size limits, file drops)
    void OnSysCommand(UINT id, LPARAM lp);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnDropFiles(struct HDROP__* drop);

    DECLARE_MESSAGE_MAP()

  protected:
    WNDPROC m_pfnSuper = nullptr;
    // Both functions are free functions that take part in message delivery, and friendship lets
    // them use CWnd's protected members.
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
};

// Control notifications and commands a frame or dialog passes on.
class CWinApp : public CCmdTarget {
  public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPCSTR m_pszAppName = nullptr;
    // The help context of the message box that is up (AfxMessageBox).
    DWORD m_dwPromptContext = 0;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // GetMessageA, PreTranslateMessage, dispatch, and OnIdle while the
    // queue is empty, until WM_QUIT.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // COUNT grows with each call in one idle spell; TRUE asks for another call and FALSE waits for
    // the next message. Long work here delays input.
    virtual BOOL OnIdle(LONG count);
    BOOL PumpMessage();
    int m_exitCode = 0;

    // The profile: under HKEY_CURRENT_USER\Software\<key>\<app name>
    // once SetRegistryKey was called, else in the file "<app name>.ini".
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    // Call it before any profile access, since it moves the profile from the .ini file to the
    // registry; values written earlier stay in the old place.
    void SetRegistryKey(LPCSTR key);
    void SetRegistryKey(UINT id);
    // The answer is unsigned although DEF and WriteProfileInt use int: a stored -1 comes back as
    // 4294967295 and must be assigned to an int to be -1 again.
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int def);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR def = nullptr);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    // A null ENTRY removes the section, a null VALUE the entry.
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);

  private:
    CString m_registryKey, m_profileName;
};
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// PreTranslateMessage of the message's window and its parents up to the
// top-level window.
BOOL AfxPreTranslateMessage(MSG* msg);
// A message box owned by the active or main window; HELPID is the app's
// prompt context while the box is up.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = (UINT)-1);
// Starts the toolkit, then InitInstance, Run and ExitInstance of the app.
int AfxWinMain(int argc, char** argv);
// Registers (once) a window class with the given style, cursor and
// background and answers its name.
LPCSTR AfxRegisterWndClass(UINT style, HCURSOR cursor = {}, HBRUSH background = {},
                           HICON icon = {});

// State of one pass over a dialog's fields. It is handed to each DDX_ call, so the direction and
// the dialog are fixed for the whole pass.
class CDataExchange {
  public:
    CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
    // TRUE reads the controls into the members, FALSE fills the controls from them.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // Thrown (as the int 0) to stop an exchange after a refused field.
    void Fail();
};
// VALUE is a reference because it is the source in one direction and the target in the other; the
// member's type chooses between the text and the number form.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// ID is the first button of the group and VALUE a zero-based position, -1 for none: with buttons
// 201, 202 and 203, the value 1 means 202.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// VALUE is the zero-based selected line, or -1 when nothing is selected.
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
// Ties the control to a member object instead of copying a value, so CONTROL must live as long as
// the window uses it.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// The constructors make no window; DoModal or Create does, and OnInitDialog is the first point
// where the controls can be used.
class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
  public:
    CDialog();
    CDialog(LPCSTR templateName, CWnd* parent = nullptr);
    CDialog(UINT templateId, CWnd* parent = nullptr);
    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

    // Modal: a message loop of its own with the owner disabled.
    virtual INT_PTR DoModal();
    // Modeless, or a child view when the template has WS_CHILD.
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    // These two overloads hide CWnd::Create for dialogs, so a dialog is made from a template and
    // not from a window class name.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // RESULT becomes the answer of DoModal. A modeless dialog ends with DestroyWindow instead.
    void EndDialog(int result);
    // TRUE lets the system set the initial focus; answer FALSE after setting the focus yourself,
    // or that choice is lost.
    virtual BOOL OnInitDialog();
    // Virtual, so a dialog can check its fields first and stay open by not calling the base
    // version. A modeless dialog should override this and OnCancel to destroy its window.
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void SetDefID(UINT id);
    // Follows DM_GETDEFID: the low word is the ID and the high word DC_HASDEFID, or the whole
    // value is 0 when there is no default button. Take the LOWORD before comparing it with an ID.
    DWORD GetDefID() const;
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    // Moves the focus by way of the dialog, so the default button's border follows, which a bare
    // SetFocus does not do.
    void GotoDlgCtrl(CWnd* ctl);

    DECLARE_MESSAGE_MAP()
};
