// Command targets, message maps and window objects.
#include "mfc/controls.h"
#include "mfcinternal.h"

#include <cstdio>

#include <unordered_map>
#include <vector>

namespace {

// Maps a handle's number to the CWnd attached to it. Attach adds entries; Detach and the
// destructor remove them. AfxWndProc looks up message receivers here and not in the temporary map.
std::unordered_map<uint32_t, CWnd*>& permanentMap() {
    // Allocated once and not freed, so the map still exists when a CWnd with static lifetime is
    // destroyed at exit and erases itself from it.
    static auto* m = new std::unordered_map<uint32_t, CWnd*>;
    return *m;
}
// Holds the wrapper objects that FromHandle makes for windows with no attached CWnd. The map owns
// them, and AfxDeleteTempMap deletes them.
std::unordered_map<uint32_t, CWnd*>& tempMap() {
    static auto* m = new std::unordered_map<uint32_t, CWnd*>;
    return *m;
}

// The raw message being handled on this thread. Default() replays it, so a handler given unpacked
// arguments need not pack them again.
struct CurrentMsg {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
thread_local CurrentMsg t_current{};
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_cbtHook = nullptr;

// Runs inside CreateWindowExA, before the new window gets its first message, and attaches the
// waiting CWnd then. Attaching after CreateWindowExA returned would miss WM_CREATE.
LRESULT CALLBACK cbtHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND && t_pWndInit) {
        CWnd* w = t_pWndInit;
        // Cleared before subclassing, so a further window created while this one is being set up
        // is not claimed by the same object.
        t_pWndInit = nullptr;
        w->SubclassWindow(HWND(static_cast<uint32_t>(wp)));
    }
    return CallNextHookEx(t_cbtHook, code, wp, lp);
}

// Searches MAP and its bases for the first entry that TAKES.
template <class Pred> const AFX_MSGMAP_ENTRY* findEntry(const AFX_MSGMAP* map, Pred takes) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // A table ends at the entry whose pfn is null, so each table needs that closing entry.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e)
            if (takes(*e)) return e;
    }
    return nullptr;
}

} // namespace

// The next window this thread makes is subclassed by WND before its first
// message.
void mvxHookNextWindow(CWnd* wnd) {
    // The hook is installed once per thread and stays. While t_pWndInit is null it just passes
    // calls on.
    if (!t_cbtHook) t_cbtHook = SetWindowsHookExA(WH_CBT, cbtHook, nullptr, GetCurrentThreadId());
    t_pWndInit = wnd;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root of every chain that reaches CCmdTarget: a table with nothing but the closing entry,
    // and a null base that stops findEntry.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// Routes a command, a notification or a UI update through the message map. CODE chooses the kind
// of entry to look for, and EXTRA must point to an NMHDR when CODE is CN_NOTIFY. Returns FALSE
// when no entry matches, otherwise what the handler returned.
BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code, void* extra, LRESULT* result) {
    int kind = code == CN_UPDATE_COMMAND_UI ? AfxUpdateUI
               : code == CN_NOTIFY          ? AfxNotify
                                            : AfxCommand;
    UINT notifyCode = 0;
    if (kind == AfxNotify) notifyCode = static_cast<NMHDR*>(extra)->code;
    const AFX_MSGMAP_ENTRY* e = findEntry(GetMessageMap(), [&](const AFX_MSGMAP_ENTRY& x) {
        // An entry covers the whole range nID to nLastID, both ends included. An entry with 100
        // and 105 takes 103 but not 106.
        if (x.kind != kind || id < x.nID || id > x.nLastID) return false;
        if (kind == AfxCommand) return x.nCode == code;
        if (kind == AfxNotify) return x.nCode == notifyCode;
        // Update entries match on the id alone, as they have no notification code to compare.
        return true;
    });
    if (!e) return FALSE;
    LRESULT r = 0;
    BOOL done = e->pfn(this, id, code, reinterpret_cast<LPARAM>(extra), &r);
    // Written even when the handler returns FALSE, but left untouched when no entry was found.
    if (result) *result = r;
    return done;
}

// The flag records that a handler made a choice, which m_enabled alone cannot show when the value
// stays the same.
void CCmdUI::Enable(BOOL on) {
    m_enabled = on;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    m_check = check;
}

// Shares m_check with SetCheck, so whichever of the two is called last decides the mark.
void CCmdUI::SetRadio(BOOL on) {
    m_check = on ? 1 : 0;
}

void CCmdUI::SetText(LPCSTR text) {
    m_text = text;
    m_textSet = TRUE;
}

// Clears the flag first, so that afterwards it tells whether this update called Enable. The target
// gets this object as EXTRA; a null target gives FALSE.
BOOL CCmdUI::DoUpdate(CCmdTarget* target) {
    m_bEnableChanged = FALSE;
    return target && target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
    // Destroying the object does not destroy the window. The map entry goes first, so later
    // messages no longer reach this object; AfxWndProc hands them to DefWindowProcA if it is still
    // installed.
    if (m_hWnd) {
        permanentMap().erase(m_hWnd.v);
        // The old procedure is put back only while the window still exists and there is one to
        // restore.
        if (IsWindow(m_hWnd) && m_pfnSuper) UnsubclassWindow();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    auto it = permanentMap().find(hwnd.v);
    return it == permanentMap().end() ? nullptr : it->second;
}

// An attached object wins over a temporary one. A temporary result must not be kept: it dies at
// AfxDeleteTempMap, or when another object is attached to the same handle.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd)) return w;
    // Indexing creates a null slot for a new handle, and the reference lets the new object be
    // stored without a second lookup.
    CWnd*& t = tempMap()[hwnd.v];
    if (!t) {
        t = new CWnd;
        t->m_hWnd = hwnd;
    }
    return t;
}

// Temporary objects replaced by one of a control class.
std::vector<CWnd*>& retiredTemps() {
    static auto* r = new std::vector<CWnd*>;
    return *r;
}

CWnd* CWnd::FromHandleTemp(HWND hwnd) {
    auto it = tempMap().find(hwnd.v);
    return it == tempMap().end() ? nullptr : it->second;
}

void CWnd::SetHandleTemp(HWND hwnd, CWnd* w) {
    w->m_hWnd = hwnd;
    CWnd*& slot = tempMap()[hwnd.v];
    // The replaced object is parked and not deleted, because callers may still hold the pointer
    // that FromHandle gave them. It lives until the next AfxDeleteTempMap.
    if (slot) retiredTemps().push_back(slot);
    slot = w;
}

void AfxDeleteTempMap() {
    for (auto& [v, w] : tempMap()) {
        // With a null handle the destructor skips its cleanup. Otherwise it would erase the
        // permanent entry for that handle, which may belong to another object.
        w->m_hWnd = nullptr;
        delete w;
    }
    tempMap().clear();
    for (CWnd* w : retiredTemps()) {
        w->m_hWnd = nullptr;
        delete w;
    }
    retiredTemps().clear();
}

CScrollBar* CWnd::ScrollBarOf(LPARAM lp) {
    return FromHandleAs<CScrollBar>(HWND(static_cast<uint32_t>(lp)));
}

// Each thread has one CDC that is pointed at a new handle on every call, so the result is good
// only until the next call on the same thread.
CDC* CWnd::DCOf(WPARAM wp) {
    thread_local CDC dc;
    dc.m_hDC = HDC(static_cast<uint32_t>(wp));
    return &dc;
}

BOOL CWnd::Attach(HWND hwnd) {
    // Refuses a null handle, and an object that already has a window: Detach must come first.
    if (!hwnd || m_hWnd) return FALSE;
    m_hWnd = hwnd;
    permanentMap()[hwnd.v] = this;
    // A temporary wrapper for this handle is dropped, so that FromHandle and FromHandleTemp cannot
    // give two objects for one window. Its handle is nulled first to keep its destructor away from
    // the entry just made above.
    if (auto it = tempMap().find(hwnd.v); it != tempMap().end()) {
        it->second->m_hWnd = nullptr;
        delete it->second;
        tempMap().erase(it);
    }
    return TRUE;
}

// Breaks only the link between object and window. The window lives on, and its window procedure is
// not restored; UnsubclassWindow does that.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) permanentMap().erase(h.v);
    m_hWnd = nullptr;
    return h;
}

// Attaches first, because AfxWndProc can find the object only through the permanent map once it is
// installed.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // If AfxWndProc was already installed, m_pfnSuper is left alone. Storing AfxWndProc there
    // would make DefWindowProc call back into the same object without end.
    if (old != &AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND h = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : HWND();
    return h ? SubclassWindow(h) : FALSE;
}

// Restores the procedure while m_hWnd is still set, as Detach clears it. Returns the handle that
// was released.
HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA&) {
    return TRUE;
}

// Turns the rectangle into position and size and forces WS_CHILD: {10, 20, 110, 50} becomes x 10,
// y 20, width 100, height 30. The id travels in the menu argument, as Windows expects for child
// windows.
BOOL CWnd::Create(LPCSTR className, LPCSTR name, DWORD style, const RECT& r, CWnd* parent, UINT id,
                  void* param) {
    return CreateEx(0, className, name, style | WS_CHILD, r.left, r.top, r.right - r.left,
                    r.bottom - r.top, parent ? parent->m_hWnd : HWND(), HMENU(id), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int w,
                    int h, HWND parent, HMENU menu, void* param) {
    // The members follow CREATESTRUCTA's own order, where height comes before width and y before
    // x, the reverse of the parameters here.
    CREATESTRUCTA cs{param,
                     nullptr,
                     menu,
                     parent,
                     h,
                     w,
                     y,
                     x,
                     static_cast<LONG>(style),
                     name,
                     className ? className : AfxRegisterWndClass(0),
                     exStyle};
    // PreCreateWindow may change any member of CS, which is why the call below reads everything
    // from CS and not from the parameters. FALSE from it cancels the creation before the hook is
    // armed.
    if (!PreCreateWindow(cs)) return FALSE;
    mvxHookNextWindow(this);
    HWND hwnd = CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // If creation failed before the hook ran, the pointer would still be set and the thread's next
    // window would be tied to this object. No member is touched from here on, since PostNcDestroy
    // may have deleted the object.
    t_pWndInit = nullptr;
    return hwnd ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT AfxCallWndProc(CWnd* w, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Saved and restored because handling a message can send others. Without it, a Default() call
    // made after a nested message would replay the nested one.
    CurrentMsg saved = t_current;
    t_current = CurrentMsg{hwnd, msg, wp, lp};
    LRESULT r = w->WindowProc(msg, wp, lp);
    t_current = saved;
    if (msg == WM_NCDESTROY) {
        // The window is gone: the object forgets it, then may delete itself.
        w->m_pfnSuper = nullptr;
        w->Detach();
        w->PostNcDestroy();
    }
    return r;
}

// Looks only in the permanent map, so temporary wrappers receive no messages. A window with no
// attached object gets the system's default handling.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CWnd* w = CWnd::FromHandlePermanent(hwnd);
    if (!w) return DefWindowProcA(hwnd, msg, wp, lp);
    return AfxCallWndProc(w, hwnd, msg, wp, lp);
}

// A message that OnWndMsg reports as not handled goes to the default procedure, whose result
// replaces anything a handler wrote to R.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = 0;
    if (!OnWndMsg(msg, wp, lp, &r)) r = DefWindowProc(msg, wp, lp);
    return r;
}

// A subclassed control such as an Edit keeps its behaviour because its former procedure gets
// whatever the object does not handle.
LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, msg, wp, lp);
    return DefWindowProcA(m_hWnd, msg, wp, lp);
}

// Sends the message on with its original parameters, whatever a handler did to its own arguments.
// It is meant to be called while a message is being handled; outside that, t_current is all zero.
LRESULT CWnd::Default() {
    return DefWindowProc(t_current.msg, t_current.wp, t_current.lp);
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg == WM_COMMAND) {
        // Nothing is written to RESULT when the command is not taken, and WindowProc then passes
        // the message on.
        if (!OnCommand(wp, lp)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (msg == WM_NOTIFY) return OnNotify(wp, lp, result);
    const AFX_MSGMAP_ENTRY* e = findEntry(GetMessageMap(), [msg](const AFX_MSGMAP_ENTRY& x) {
        return x.kind == AfxMessage && x.nMessage == msg;
    });
    if (!e) return FALSE;
    *result = 0;
    return e->pfn(this, msg, wp, lp, result);
}

// Splits WP into id in the low word and code in the high word. An accelerator with WP 0x00010064
// and LP 0 gives id 100 and code 1, which becomes CN_COMMAND. With a control handle in LP, code 1
// stays a notification code.
BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
    UINT id = LOWORD(wp);
    UINT code = HIWORD(wp);
    // Menus give code 0 and accelerators 1: both are commands.
    if (!lp && code == 1) code = CN_COMMAND;
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lp, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (!hdr) return FALSE;
    // The code passed is the marker CN_NOTIFY; the real code stays in the header, where OnCmdMsg
    // reads it.
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), CN_NOTIFY, hdr, result);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CWnd::PostNcDestroy() {}

void CWnd::DoDataExchange(CDataExchange*) {}

// Moves data from controls to variables when SAVE is true, the other way when false. Fail() throws
// an int, which ends the exchange here with FALSE; variables filled before the failing one keep
// their new values.
BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (int) {
        return FALSE;
    }
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wp, LPARAM lp) const {
    return SendMessageA(m_hWnd, msg, wp, lp);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wp, LPARAM lp) const {
    return PostMessageA(m_hWnd, msg, wp, lp);
}

void CWnd::SetWindowText(LPCSTR text) {
    SetWindowTextA(m_hWnd, text);
}

int CWnd::GetWindowText(LPSTR buf, int size) const {
    return GetWindowTextA(m_hWnd, buf, size);
}

void CWnd::GetWindowText(CString& text) const {
    int n = GetWindowTextLengthA(m_hWnd);
    // One extra byte for the terminator. The vector starts zeroed, so a window without text gives
    // an empty string.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    GetWindowTextA(m_hWnd, buf.data(), n + 1);
    text = buf.data();
}

int CWnd::GetWindowTextLength() const {
    return GetWindowTextLengthA(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

void CWnd::SetDlgItemText(int id, LPCSTR text) {
    SetDlgItemTextA(m_hWnd, id, text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND h = ::GetDlgItem(m_hWnd, id);
    // A missing control yields an empty string and 0, without asking FromHandle for an object.
    if (!h) {
        text.Empty();
        return 0;
    }
    FromHandle(h)->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    ::SetDlgItemInt(m_hWnd, id, value, isSigned);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* ok, BOOL isSigned) const {
    return ::GetDlgItemInt(m_hWnd, id, ok, isSigned);
}

void CWnd::CheckDlgButton(int id, UINT check) {
    ::CheckDlgButton(m_hWnd, id, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id);
}

void CWnd::CheckRadioButton(int first, int last, int check) {
    ::CheckRadioButton(m_hWnd, first, last, check);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT msg, WPARAM wp, LPARAM lp) const {
    return SendDlgItemMessageA(m_hWnd, id, msg, wp, lp);
}

BOOL CWnd::ShowWindow(int cmd) {
    return ::ShowWindow(m_hWnd, cmd);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, w, h, repaint);
}

void CWnd::MoveWindow(const RECT* r, BOOL repaint) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
    // A null AFTER passes handle 0, which is HWND_TOP, so the window goes to the top unless FLAGS
    // contains SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : HWND(), x, y, w, h, flags);
}

void CWnd::GetWindowRect(LPRECT r) const {
    ::GetWindowRect(m_hWnd, r);
}

void CWnd::GetClientRect(LPRECT r) const {
    ::GetClientRect(m_hWnd, r);
}

void CWnd::ClientToScreen(LPPOINT pt) const {
    ::ClientToScreen(m_hWnd, pt);
}

void CWnd::ScreenToClient(LPPOINT pt) const {
    ::ScreenToClient(m_hWnd, pt);
}

// Converts the two corners as separate points, relying on left, top and right, bottom lying next
// to each other like the x, y of a POINT.
void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::InvalidateRect(const RECT* r, BOOL erase) {
    ::InvalidateRect(m_hWnd, r, erase);
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

// Returns the window that had the focus before, or null if there was none.
CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::GetOwner() const {
    return FromHandle(::GetWindow(m_hWnd, GW_OWNER));
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    // The style test matters because GetParent returns the owner of a popup. The climb stops at
    // the popup itself and does not go on to its owner.
    while ((GetWindowLongA(h, GWL_STYLE) & WS_CHILD) && ::GetParent(h))
        h = ::GetParent(h);
    return FromHandle(h);
}

BOOL CWnd::IsChild(const CWnd* w) const {
    return w && ::IsChild(m_hWnd, w->m_hWnd);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD s = GetStyle();
    // Removal comes before addition, so a bit in both masks ends up set: 0110 with remove 0010 and
    // add 0011 gives 0111.
    DWORD n = (s & ~remove) | add;
    // FALSE here means that nothing had to change, not that a call failed.
    if (n == s) return FALSE;
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(n));
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    DWORD s = GetExStyle();
    DWORD n = (s & ~remove) | add;
    if (n == s) return FALSE;
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(n));
    return TRUE;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* ctl, BOOL previous) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, ctl ? ctl->m_hWnd : HWND(), previous));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    CWinApp* app = AfxGetApp();
    // A null caption falls back to the application's name, or to an empty string when there is no
    // application object or it has no name.
    if (!caption) caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    return MessageBoxA(m_hWnd, text, caption, type);
}

// This and the handlers below ignore their unpacked arguments and replay the raw message through
// Default(). A derived handler that calls its base version therefore gets the default behaviour
// with the original parameters.
int CWnd::OnCreate(LPCREATESTRUCTA) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) {
    return HBRUSH(static_cast<uint32_t>(Default()));
}

// Builds the class name from the four values, so equal requests share one registration. Style 3
// with cursor 10 hex and nothing else gives "Afx:3:10:0:0".
LPCSTR AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::vector<std::string>* names = new std::vector<std::string>;
    char name[64];
    std::snprintf(name, sizeof name, "Afx:%x:%x:%x:%x", style, cursor.v, background.v, icon.v);
    for (const std::string& n : *names)
        if (n == name) return n.c_str();
    WNDCLASSA wc{};
    wc.style = style;
    // The class has no link to CWnd of its own. The creation hook installs AfxWndProc, and
    // DefWindowProcA then becomes the object's m_pfnSuper.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    names->push_back(name);
    return names->back().c_str();
}

// The thrown type must stay int, as that is what UpdateData catches. Code after a call to Fail()
// does not run.
void CDataExchange::Fail() {
    throw 0;
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (dx->m_bSaveAndValidate)
        dx->m_pDlgWnd->GetDlgItemText(id, value);
    else
        dx->m_pDlgWnd->SetDlgItemText(id, value);
}

// Read into a local first, so VALUE keeps its old content when the text is not a number. The user
// is then told, the focus is moved to the field and the exchange is aborted.
void DDX_Text(CDataExchange* dx, int id, int& value) {
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
        return;
    }
    BOOL ok = FALSE;
    int v = static_cast<int>(dx->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE));
    if (!ok) {
        AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
        ::SetFocus(::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id));
        dx->Fail();
    }
    value = v;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
    else
        dx->m_pDlgWnd->CheckDlgButton(id, static_cast<UINT>(value));
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    // ID is the first radio button of its group; VALUE the index of the
    // checked one, -1 for none.
    HWND dlg = dx->m_pDlgWnd->m_hWnd;
    HWND first = ::GetDlgItem(dlg, id);
    // Set to none first, so the loop only has to record a checked button. A missing first control
    // also leaves -1.
    if (dx->m_bSaveAndValidate) value = -1;
    int i = 0;
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT), ++i) {
        // The group ends at the next sibling with WS_GROUP; the first control carries that style
        // itself and is exempt. Every sibling in between counts towards the index, so the buttons
        // must follow one another directly.
        if (h != first && (GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        if (dx->m_bSaveAndValidate) {
            if (SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = i;
        } else {
            // Each button is set, not just the chosen one: with VALUE 1 and three buttons they
            // become off, on, off. A VALUE of -1 turns all of them off.
            SendMessageA(h, BM_SETCHECK, i == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

// No selection reads as CB_ERR, which is -1, and writing -1 back clears the selection, so the
// value survives a round trip.
void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(dx->m_pDlgWnd->SendDlgItemMessage(id, CB_GETCURSEL));
    else
        dx->m_pDlgWnd->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(value));
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // UpdateData runs many times over a dialog's life, so a control that already has its window is
    // skipped.
    if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// ---- the control objects' own operations

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id) {
    return CWnd::Create("Static", text, style, r, parent, id);
}

BOOL CButton::Create(LPCSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id) {
    return CWnd::Create("Button", text, style, r, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& r, CWnd* parent, UINT id) {
    return CWnd::Create("Edit", "", style, r, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    // EM_SETSEL does not itself bring the caret into view, hence the second message.
    if (!noScroll) SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& start, int& end) const {
    DWORD s = 0, e = 0;
    // The positions are fetched through pointers because the message's return value has just 16
    // bits for each.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) {
    SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
}

void CComboBox::GetLBText(int i, CString& s) const {
    int n = Int(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i)));
    // A bad index gives CB_ERR, which is negative. It must be caught before it is used as a buffer
    // size.
    if (n < 0) {
        s.Empty();
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    s = buf.data();
}

void CListBox::GetText(int i, CString& s) const {
    auto n = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i)));
    if (n < 0) {
        s.Empty();
        return;
    }
    // LB_GETTEXT takes no buffer size, so the buffer is made from the length just asked for, plus
    // the terminator.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    s = buf.data();
}

int CListCtrl::InsertColumn(int col, LPCSTR heading, int format, int width, int subItem) {
    LVCOLUMNA c{LVCF_TEXT | LVCF_FMT, format, width, const_cast<LPSTR>(heading), 0, subItem};
    // A negative width or subitem means "not given": its mask bit stays clear and the control
    // ignores the member.
    if (width >= 0) c.mask |= LVCF_WIDTH;
    if (subItem >= 0) c.mask |= LVCF_SUBITEM;
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int item, LPCSTR text) {
    LVITEMA it{LVIF_TEXT, item, 0, 0, 0, const_cast<LPSTR>(text), 0, 0, 0};
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
    LVITEMA it{LVIF_TEXT, item, subItem, 0, 0, const_cast<LPSTR>(text), 0, 0, 0};
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    // Starts empty so that a failed request returns an empty string. Longer texts are cut to 1023
    // characters and the terminator.
    char buf[1024] = "";
    LVITEMA it{LVIF_TEXT, item, subItem, 0, 0, buf, sizeof buf, 0, 0};
    SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return CString(buf);
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    LVITEMA it{LVIF_PARAM, item, 0, 0, 0, nullptr, 0, 0, static_cast<LPARAM>(data)};
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    // lParam starts at 0, so a failed request returns 0 and looks the same as an item whose data
    // is 0.
    LVITEMA it{LVIF_PARAM, item, 0, 0, 0, nullptr, 0, 0, 0};
    SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return static_cast<DWORD_PTR>(it.lParam);
}

// Only bits in MASK are changed. State LVIS_SELECTED with mask LVIS_SELECTED | LVIS_FOCUSED
// selects the item and takes the focus mark from it.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEMA it{LVIF_STATE, item, 0, state, mask, nullptr, 0, 0, 0};
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

CEdit* CListCtrl::EditLabel(int item) {
    auto h = HWND(static_cast<uint32_t>(SendMessage(LVM_EDITLABELA, static_cast<WPARAM>(item))));
    return FromHandleAs<CEdit>(h);
}

CEdit* CListCtrl::GetEditControl() const {
    return FromHandleAs<CEdit>(HWND(static_cast<uint32_t>(SendMessage(LVM_GETEDITCONTROL))));
}

// Returns the previous buddy, or null if there was none. A null BUDDY is sent as handle 0.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    return FromHandle(
        HWND(static_cast<uint32_t>(SendMessage(UDM_SETBUDDY, buddy ? buddy->m_hWnd.v : 0))));
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    return FromHandle(HWND(static_cast<uint32_t>(SendMessage(UDM_GETBUDDY))));
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) {
    // The size must be set before the call, as Windows uses it to recognise the structure. SB_CTL
    // says that the window is itself the scroll bar and not a window that has one.
    info->cbSize = sizeof(SCROLLINFO);
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

void CRichEditCtrl::SetSel(long start, long end) {
    CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(end)};
    SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}
