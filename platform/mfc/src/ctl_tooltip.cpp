// Tooltips: tools are windows (TTF_IDISHWND) with a text; the program
// relays its mouse messages, and a pointer that rests on a tool for the
// initial delay shows the tool's text below it until the pointer leaves
// or a button is pressed.
#include "mfc/commctl.h"

#include "controls.h"

#include <QLabel>

#include <map>
#include <string>
#include <vector>

namespace {

// Id of the one timer a tip window uses: relay starts it when the pointer reaches a tool, and
// WM_TIMER with this id leads to showTip.
constexpr UINT_PTR kRestTimer = 1;

struct Tool {
    HWND wnd;
    std::string text;
};

struct Tip {
    std::vector<Tool> tools;
    bool active = true;
    UINT delay = 500;
    // Null when the pointer is on no tool. It is set as soon as the pointer arrives, before the
    // text is shown.
    HWND over; // the tool under the pointer
};

std::map<uint32_t, Tip>& tips() {
    static auto* m = new std::map<uint32_t, Tip>;
    return *m;
}

Tip* tipOf(HWND h) {
    auto it = tips().find(h.v);
    return it == tips().end() ? nullptr : &it->second;
}

// The text is copied, so the caller's buffer need not outlive the message. A small integer in
// lpszText is a string id to load from hinst. Null and the value -1 give an empty text; they are
// tested first because neither can be read as a string.
std::string textOf(const TOOLINFOA* ti) {
    if (!ti || !ti->lpszText || ti->lpszText == reinterpret_cast<LPSTR>(-1)) return {};
    if (IS_INTRESOURCE(ti->lpszText)) {
        char buf[1024];
        int n = LoadStringA(ti->hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText)),
                            buf, sizeof buf);
        // A failed load returns 0, which makes an empty text.
        return std::string(buf, static_cast<size_t>(std::max(0, n)));
    }
    return ti->lpszText;
}

// The result points into the vector, so it is stale once a tool is added or erased.
Tool* toolFor(Tip& t, HWND wnd) {
    for (Tool& tool : t.tools)
        if (tool.wnd == wnd) return &tool;
    return nullptr;
}

// Clearing over makes the next move on the same tool count as a new arrival, which starts the
// delay again.
void hideTip(HWND h, Tip& t) {
    KillTimer(h, kRestTimer);
    t.over = nullptr;
    if (IsWindowVisible(h)) ShowWindow(h, SW_HIDE);
}

void relay(HWND h, Tip& t, const MSG* m) {
    if (!m) return;
    if (m->message == WM_MOUSEMOVE) {
        Tool* tool = toolFor(t, m->hwnd);
        if (!tool) {
            hideTip(h, t);
            return;
        }
        if (t.over == m->hwnd) return; // resting or shown on it already
        // This must come before over is set, because hideTip clears it. It also stops the timer
        // still running for the tool just left.
        hideTip(h, t);
        t.over = m->hwnd;
        if (t.active) SetTimer(h, kRestTimer, t.delay, nullptr);
        return;
    }
    // The range takes in the presses, releases and double clicks of the left, right and middle
    // buttons.
    if ((m->message >= WM_LBUTTONDOWN && m->message <= WM_MBUTTONUP) ||
        m->message == WM_KEYDOWN)
        hideTip(h, t);
}

void showTip(HWND h, Tip& t) {
    // A window timer repeats until it is killed, and the tip must come up once per rest.
    KillTimer(h, kRestTimer);
    // The tool is looked up again because the list may have changed during the delay.
    Tool* tool = t.over ? toolFor(t, t.over) : nullptr;
    if (!tool || !t.active || tool->text.empty() || !IsWindowVisible(tool->wnd)) return;
    // The text goes in before the size is asked for, since sizeHint measures what the label holds.
    SetWindowTextA(h, tool->text.c_str());
    RECT r{};
    GetWindowRect(tool->wnd, &r);
    QLabel* l = qobject_cast<QLabel*>(mvxWidget(h));
    QSize s = l ? l->sizeHint() : QSize(100, 20);
    // SWP_NOACTIVATE here and SW_SHOWNA below keep the program's window active while the tip
    // appears.
    SetWindowPos(h, HWND_TOP, r.left + 8, r.bottom + 2, s.width(), s.height(), SWP_NOACTIVATE);
    ShowWindow(h, SW_SHOWNA);
}

QWidget* makeTip(HWND h, DWORD, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setWindowFlags(Qt::ToolTip);
    l->setFocusPolicy(Qt::NoFocus);
    l->setMargin(3);
    l->setStyleSheet("QLabel { background: #ffffe1; color: black; border: 1px solid black; }");
    (void)h;
    return l;
}

void syncTip(HWND h, QWidget* w, int what) {
    // Only a full update (0) or a change of text matters to the label.
    if (what != 0 && what != MVX_WC_TEXT) return;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        char buf[1024];
        GetWindowTextA(h, buf, sizeof buf);
        l->setText(qstr(buf));
        l->adjustSize();
    }
}

LRESULT CALLBACK tipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The record is made before the lookup below, and on WM_NCDESTROY erased before it, so that
    // last message goes on to DefWindowProcA.
    if (msg == WM_NCCREATE) tips()[h.v] = Tip{};
    if (msg == WM_NCDESTROY) tips().erase(h.v);
    Tip* t = tipOf(h);
    if (!t) return DefWindowProcA(h, msg, wp, lp);
    // Only the tool messages carry this structure in lp; the cast alone reads nothing.
    auto* ti = reinterpret_cast<const TOOLINFOA*>(lp);
    switch (msg) {
    case TTM_ACTIVATE:
        t->active = wp != 0;
        if (!t->active) hideTip(h, *t);
        return 0;
    case TTM_SETDELAYTIME:
        // A delay of 0 becomes 1, so the timer gets a positive time.
        if (wp == TTDT_INITIAL || wp == 0) t->delay = static_cast<UINT>(std::max<LPARAM>(1, LOWORD(lp)));
        return 0;
    case TTM_ADDTOOLA: {
        if (!ti || !(ti->uFlags & TTF_IDISHWND)) return FALSE;
        HWND wnd(static_cast<uint32_t>(ti->uId));
        if (!IsWindow(wnd)) return FALSE;
        // Adding a window twice replaces its text and leaves the tool count as it was.
        if (Tool* old = toolFor(*t, wnd))
            old->text = textOf(ti);
        else
            t->tools.push_back(Tool{wnd, textOf(ti)});
        return TRUE;
    }
    case TTM_DELTOOLA:
        if (ti) {
            HWND wnd(static_cast<uint32_t>(ti->uId));
            std::erase_if(t->tools, [wnd](const Tool& x) { return x.wnd == wnd; });
            if (t->over == wnd) hideTip(h, *t);
        }
        return 0;
    case TTM_UPDATETIPTEXTA:
        if (ti)
            if (Tool* tool = toolFor(*t, HWND(static_cast<uint32_t>(ti->uId)))) {
                tool->text = textOf(ti);
                // A tip on the screen changes at once; otherwise the new text waits for the next
                // showTip.
                if (t->over == tool->wnd && IsWindowVisible(h)) SetWindowTextA(h, tool->text.c_str());
            }
        return 0;
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(t->tools.size());
    case TTM_RELAYEVENT:
        relay(h, *t, reinterpret_cast<const MSG*>(lp));
        return 0;
    case TTM_POP:
        hideTip(h, *t);
        return 0;
    case WM_TIMER:
        if (wp == kRestTimer) showTip(h, *t);
        return 0;
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

} // namespace

void mvxRegisterToolTipControl() {
    mvxRegisterClass("tooltips_class32", tipProc, 0, makeTip, 0, syncTip);
}

BOOL WINAPI MvxShownTipText(HWND tip, LPSTR buf, int size) {
    auto* l = qobject_cast<QLabel*>(mvxWidget(tip));
    if (!buf || size <= 0) return FALSE;
    // The buffer is emptied first, so a caller that ignores FALSE still reads a valid empty
    // string.
    buf[0] = 0;
    if (!l || !l->isVisible()) return FALSE;
    mvxCopyOut(l->text().toStdString(), buf, static_cast<size_t>(size));
    return TRUE;
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    HWND owner = parent ? parent->m_hWnd : HWND();
    // The 10 by 10 size is provisional: showTip sets the place and size each time.
    HWND h = CreateWindowExA(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP | style, 0, 0, 10, 10,
                             owner, nullptr, nullptr, nullptr);
    return h && Attach(h);
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text) {
    if (!wnd) return FALSE;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = wnd->GetParent() ? wnd->GetParent()->m_hWnd : HWND();
    ti.uId = wnd->m_hWnd.v;
    // A null text becomes an empty one: the tool is registered, but showTip shows nothing for it
    // until it gets a text.
    ti.lpszText = const_cast<LPSTR>(text ? text : "");
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId) {
    CString s;
    s.LoadString(textId);
    return AddTool(wnd, s);
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd) {
    if (!wnd) return;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = wnd->m_hWnd.v;
    ti.lpszText = const_cast<LPSTR>(text ? text : "");
    // For a window that was not added as a tool, the handler finds no entry and nothing changes.
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}
