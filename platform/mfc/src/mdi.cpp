// The MDI client ("MDICLIENT") on a toolkit MDI area: children made by
// WM_MDICREATE with ids from the first child id kept consecutive, cascade,
// tile, maximise (inherited by the next child activated), activation, the
// window menu's list; the MDI frame and child classes.
#include "backend.h"
#include "mfc/frame.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// State of one MDI client window, kept beside the window under its handle value. clientProc makes
// the entry on WM_CREATE and erases it on WM_NCDESTROY. The children and order vectors hold the
// same windows in two orders, so a child that goes must leave both.
struct Client {
    std::vector<HWND> children; // in id order
    std::vector<HWND> order;    // most recently active first
    HWND active;
    // A mode of the client, not of one child: it stays set while the active child changes, which
    // is how the next child comes up maximised. restore() clears it, and so does the loss of the
    // last child.
    bool maximized = false;
    // The child at index i of children has the id firstId + i; renumber() keeps this true and
    // DefFrameProcA relies on it to turn a command into a child.
    UINT firstId = AFX_IDM_FIRST_MDICHILD;
    HMENU windowMenu;
};

// Allocated once and not freed, so the map can still be used while static objects are destroyed at
// exit. Entries of a std::map stay in place when others come and go, so a Client pointer holds
// until its own entry is erased.
std::map<uint32_t, Client>& clients() {
    static auto* m = new std::map<uint32_t, Client>;
    return *m;
}

// Null for a window that is not an MDI client, which makes this the test for one as well. The
// pointer dies with the client's WM_NCDESTROY, so look it up again after calls that can run window
// procedures.
Client* clientOf(HWND h) {
    auto it = clients().find(h.v);
    return it == clients().end() ? nullptr : &it->second;
}

// An empty handle when the parent is not an MDI client; DefMDIChildProcA then treats the window as
// an ordinary one.
HWND clientOfChild(HWND child) {
    HWND parent = GetParent(child);
    return parent && clientOf(parent) ? parent : HWND();
}

RECT clientRect(HWND client) {
    RECT r{};
    GetClientRect(client, &r);
    return r;
}

// The offset between cascaded windows: a caption plus a frame edge, so the caption of the window
// behind stays in view.
int step() {
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

// The window menu ends with a separator and one item per child.
void refreshWindowMenu(HWND client) {
    // Rebuilds the list from scratch: old child items go, then the present children are added. It
    // does nothing until the client has a live window menu, so callers need not check for one.
    Client* c = clientOf(client);
    if (!c || !IsMenu(c->windowMenu)) return;
    HMENU m = c->windowMenu;
    // From the end to the start, because a deletion moves the later items down by one position.
    for (int i = GetMenuItemCount(m) - 1; i >= 0; --i) {
        UINT id = GetMenuItemID(m, i);
        // The range covers 256 ids from firstId, more than the nine items added below. A popup
        // reports its id as (UINT)-1.
        if (id >= c->firstId && id < c->firstId + 0x100)
            DeleteMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
    }
    // The separator at the end goes when no child is left. With children it stays and is used
    // again below, so repeated refreshes do not pile up separators.
    int n = GetMenuItemCount(m);
    if (n > 0 && (GetMenuState(m, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR) &&
        c->children.empty())
        DeleteMenu(m, static_cast<UINT>(n - 1), MF_BYPOSITION);
    if (c->children.empty()) return;
    n = GetMenuItemCount(m);
    if (n > 0 && !(GetMenuState(m, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    // Nine at most, since the mnemonic is a single digit. The first child, titled Doc1, becomes
    // "&1 Doc1" with the id firstId + 0, and the active child carries the check mark.
    for (size_t i = 0; i < c->children.size() && i < 9; ++i) {
        char title[256];
        GetWindowTextA(c->children[i], title, sizeof title);
        std::string text = "&" + std::to_string(i + 1) + " " + title;
        AppendMenuA(m, MF_STRING | (c->children[i] == c->active ? MF_CHECKED : 0), c->firstId + i,
                    text.c_str());
    }
}

// Closes the gap after a removal. With firstId 1000 and children A, B, C, removing B leaves C at
// index 1, so its id goes from 1002 to 1001.
void renumber(Client& c) {
    for (size_t i = 0; i < c.children.size(); ++i)
        SetWindowLongA(c.children[i], GWL_ID, static_cast<LONG>(c.firstId + i));
}

// Makes CHILD fill the client area. Any other maximised child goes back to its normal place first,
// so two children do not hold WS_MAXIMIZE together.
void maximize(HWND client, HWND child) {
    Client* c = clientOf(client);
    if (!c || !child) return;
    for (HWND other : c->children)
        if (other != child && (GetWindowLongA(other, GWL_STYLE) & WS_MAXIMIZE)) {
            // The placement is read before ShowWindow changes the state; its normal rectangle is
            // then applied by hand.
            WINDOWPLACEMENT wp{};
            GetWindowPlacement(other, &wp);
            ShowWindow(other, SW_SHOWNORMAL);
            const RECT& n = wp.rcNormalPosition;
            MoveWindow(other, n.left, n.top, n.right - n.left, n.bottom - n.top, TRUE);
        }
    c->maximized = true;
    ShowWindow(child, SW_SHOWMAXIMIZED);
    RECT r = clientRect(client);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    MoveWindow(child, 0, 0, r.right, r.bottom, TRUE);
}

// Brings a maximised or minimised child back to its normal rectangle.
void restore(HWND client, HWND child) {
    Client* c = clientOf(client);
    if (!c || !child) return;
    // Cleared before the style test, so the mode ends even when CHILD is already in its normal
    // state.
    c->maximized = false;
    if (!(GetWindowLongA(child, GWL_STYLE) & (WS_MAXIMIZE | WS_MINIMIZE))) return;
    WINDOWPLACEMENT wp{};
    GetWindowPlacement(child, &wp);
    ShowWindow(child, SW_SHOWNORMAL);
    const RECT& n = wp.rcNormalPosition;
    MoveWindow(child, n.left, n.top, n.right - n.left, n.bottom - n.top, TRUE);
}

// The one place where the active child changes to another window. An empty CHILD just deactivates
// the present one. The order is: record the change, carry over the maximised state, raise, tell
// the old child, tell the new one, then bring the toolkit and the focus into line.
void activate(HWND client, HWND child) {
    Client* c = clientOf(client);
    if (!c || c->active == child) return;
    HWND old = c->active;
    // Set before any message goes out. The focus and toolkit activation below come back through
    // DefMDIChildProcA and the area's signal, and both stop when they find the child already
    // active.
    c->active = child;
    if (child) {
        // Moved to the front, without a second entry, so that childGone() can take the front as
        // the next child to activate.
        std::erase(c->order, child);
        c->order.insert(c->order.begin(), child);
        // A maximised child hands its state to the next one activated.
        if (c->maximized) maximize(client, child);
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // Both children get the same pair, the window losing activation in wParam and the one gaining
    // it in lParam, and find their own part by comparing handles. The old window may have gone by
    // now, hence IsWindow.
    if (old && IsWindow(old))
        SendMessageA(old, WM_MDIACTIVATE, static_cast<WPARAM>(old.v), static_cast<LPARAM>(child.v));
    if (child) {
        SendMessageA(child, WM_MDIACTIVATE, static_cast<WPARAM>(old.v),
                     static_cast<LPARAM>(child.v));
        // The child's widget sits inside the sub-window made by mvxWrapMdiChild, so the parent
        // widget is the one the area knows. The comparison skips a sub-window that is already
        // active.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(
                mvxWidget(child) ? mvxWidget(child)->parentWidget() : nullptr))
            if (auto* area = sub->mdiArea(); area && area->activeSubWindow() != sub)
                area->setActiveSubWindow(sub);
        // Focus already on the child or a control inside it is left alone; otherwise a click on an
        // edit field would lose its focus to the child window.
        HWND focus = GetFocus();
        if (!focus || (focus != child && !IsChild(child, focus))) SetFocus(child);
    }
    refreshWindowMenu(client);
}

// Takes a child out of the client's data while its WM_DESTROY is handled. The ids close up, and if
// it was active the most recently used remaining child takes over.
void childGone(HWND client, HWND child) {
    Client* c = clientOf(client);
    if (!c) return;
    bool wasActive = c->active == child;
    std::erase(c->children, child);
    std::erase(c->order, child);
    renumber(*c);
    if (wasActive) {
        // Cleared before activate(), so the window being destroyed is not sent a deactivation
        // message.
        c->active = nullptr;
        HWND next = c->order.empty() ? HWND() : c->order.front();
        if (next) activate(client, next);
    }
    // With no child left the mode ends, and the next child created starts at its normal size
    // unless its style asks otherwise.
    if (c->children.empty()) c->maximized = false;
    refreshWindowMenu(client);
}

// The children that cascade and tile place: visible and not minimised, in id order. The result is
// a copy, so moving windows cannot disturb the loop over it.
std::vector<HWND> arranged(Client& c) {
    std::vector<HWND> v;
    for (HWND h : c.children)
        if (IsWindowVisible(h) && !(GetWindowLongA(h, GWL_STYLE) & WS_MINIMIZE)) v.push_back(h);
    return v;
}

// Lays the windows out in diagonal steps, all at one size. With a client of 800 by 600, a step of
// 25 and three windows, there are 3 slots, each window is 750 by 550, and they start at 0, 25 and
// 50.
void cascade(HWND client) {
    Client* c = clientOf(client);
    if (!c) return;
    // Ends the maximised mode first, so the active child is laid out as a normal window.
    if (c->active && c->maximized) restore(client, c->active);
    std::vector<HWND> v = arranged(*c);
    if (v.empty()) return;
    RECT r = clientRect(client);
    int d = step();
    int n = static_cast<int>(v.size());
    // Offsets wrap so that every window stays at least half the client wide.
    int nslots = std::max(1, std::min(n, (r.right / 2) / d + 1));
    // With 20 windows in that 800 wide client the slots stop at 400 / 25 + 1 = 17, so the width is
    // 800 - 16 * 25 = 400. The height has no such limit, so in a low client the lower bound of 1
    // keeps it positive.
    int w = std::max(1, static_cast<int>(r.right) - (nslots - 1) * d);
    int h = std::max(1, static_cast<int>(r.bottom) - (nslots - 1) * d);
    // The active window ends on top.
    std::stable_partition(v.begin(), v.end(), [&](HWND x) { return x != c->active; });
    // Each window is put on top of the one before, so the last in the list ends highest. Slot
    // numbers wrap: with 17 slots the window at index 17 starts at 0,0 again.
    for (int i = 0; i < n; ++i) {
        int k = i % nslots;
        SetWindowPos(v[static_cast<size_t>(i)], HWND_TOP, k * d, k * d, w, h, 0);
    }
}

// Splits the client into one strip per window: rows with MDITILE_HORIZONTAL, columns otherwise.
void tile(HWND client, WPARAM how) {
    Client* c = clientOf(client);
    if (!c) return;
    if (c->active && c->maximized) restore(client, c->active);
    std::vector<HWND> v = arranged(*c);
    if (v.empty()) return;
    RECT r = clientRect(client);
    int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        HWND h = v[static_cast<size_t>(i)];
        if (how & MDITILE_HORIZONTAL) {
            // Both edges come from the whole height, so the rounding leaves no gap. A height of
            // 100 for three windows gives edges 0, 33, 66 and 100, the last row being one pixel
            // higher.
            int top = static_cast<int>(r.bottom) * i / n,
                bottom = static_cast<int>(r.bottom) * (i + 1) / n;
            MoveWindow(h, 0, top, r.right, bottom - top, TRUE);
        } else {
            int left = static_cast<int>(r.right) * i / n,
                right = static_cast<int>(r.right) * (i + 1) / n;
            MoveWindow(h, left, 0, right - left, r.bottom, TRUE);
        }
    }
}

// Serves WM_MDICREATE: works out the place, makes the window hidden and in its normal state,
// enters it in the lists, then shows and activates it. Returns an empty handle on failure.
HWND create(HWND client, MDICREATESTRUCTA* mcs) {
    Client* c = clientOf(client);
    if (!c || !mcs) return nullptr;
    size_t index = c->children.size();
    RECT r = clientRect(client);
    int d = step();
    // The same wrap as in cascade(), with the child's index as the running number. With a width of
    // 800 and a step of 25 the child at index 17 starts at 0,0 again.
    int nslots = std::max(1, static_cast<int>((r.right / 2) / d + 1));
    int k = static_cast<int>(index) % nslots;
    int x = mcs->x == CW_USEDEFAULT ? k * d : mcs->x;
    // The test is on x for both: a default x makes the given y irrelevant. The sizes are judged
    // one by one, and a size of zero also means three quarters of the client.
    int y = mcs->x == CW_USEDEFAULT ? k * d : mcs->y;
    int w = mcs->cx == CW_USEDEFAULT || mcs->cx == 0 ? static_cast<int>(r.right) * 3 / 4 : mcs->cx;
    int h = mcs->cy == CW_USEDEFAULT || mcs->cy == 0 ? static_cast<int>(r.bottom) * 3 / 4 : mcs->cy;
    // Visible and maximised are held back until the child is in the client's lists, because
    // activate() and maximize() work on those. WS_POPUP cannot go together with WS_CHILD.
    DWORD style = (mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION) &
                  ~(WS_VISIBLE | WS_MAXIMIZE | WS_POPUP);
    // For a child window the menu argument carries the id. The MDICREATESTRUCTA goes along as the
    // creation parameter, so the child's WM_CREATE can reach it.
    HWND child = CreateWindowExA(0, mcs->szClass, mcs->szTitle, style, x, y, w, h, client,
                                 HMENU(static_cast<uint32_t>(c->firstId + index)), nullptr, mcs);
    // Creation runs the child's handlers, which may have removed the client, so the earlier
    // pointer is not used again.
    c = clientOf(client);
    if (!child || !c) return nullptr;
    c->children.push_back(child);
    renumber(*c);
    // A child is maximised by its own style or because the client is already in that mode.
    bool max = (mcs->style & WS_MAXIMIZE) || c->maximized;
    ShowWindow(child, SW_SHOW);
    if (max) c->maximized = true;
    activate(client, child);
    // Needed although activate() maximises too: if showing the window already made it active
    // through WM_SETFOCUS, activate() returns at once.
    if (max) maximize(client, child);
    refreshWindowMenu(client);
    return child;
}

// Window procedure of the MDICLIENT class. It turns the WM_MDI messages into calls of the
// functions above; messages it does not finish go on to mvxControlDefault.
LRESULT CALLBACK clientProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<LPCREATESTRUCTA>(lp);
        // Makes the entry. Without creation parameters it keeps the default first id and has no
        // window menu, so no list is shown.
        Client& c = clients()[h.v];
        if (auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams)) {
            c.windowMenu = ccs->hWindowMenu;
            c.firstId = ccs->idFirstChild ? ccs->idFirstChild : AFX_IDM_FIRST_MDICHILD;
        }
        return 0;
    }
    // The state goes with the window's last message, so that children destroyed before it still
    // find their client.
    case WM_NCDESTROY:
        clients().erase(h.v);
        break;
    case WM_MDICREATE:
        return static_cast<LRESULT>(create(h, reinterpret_cast<MDICREATESTRUCTA*>(lp)).v);
    case WM_MDIDESTROY: {
        HWND child(static_cast<uint32_t>(wp));
        // A handle that is not below this client is ignored.
        if (IsChild(h, child)) DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE:
        activate(h, HWND(static_cast<uint32_t>(wp)));
        return 0;
    case WM_MDIGETACTIVE: {
        Client* c = clientOf(h);
        // The BOOL behind lParam is optional and is true when there is an active child and the
        // mode is maximised.
        if (lp) *reinterpret_cast<BOOL*>(lp) = c && c->maximized && c->active ? TRUE : FALSE;
        return c ? static_cast<LRESULT>(c->active.v) : 0;
    }
    case WM_MDIMAXIMIZE: {
        HWND child(static_cast<uint32_t>(wp));
        Client* c = clientOf(h);
        if (!c || std::find(c->children.begin(), c->children.end(), child) == c->children.end())
            return 0;
        // With the flag set, activate() does the maximising for a child that is not yet active.
        // For the active one it would return early, so maximize() is called directly.
        c->maximized = true;
        if (c->active != child)
            activate(h, child);
        else
            maximize(h, child);
        return 0;
    }
    case WM_MDIRESTORE:
        restore(h, HWND(static_cast<uint32_t>(wp)));
        return 0;
    case WM_MDICASCADE:
        cascade(h);
        return TRUE;
    case WM_MDITILE:
        tile(h, wp);
        return TRUE;
    case WM_MDIICONARRANGE:
        return 0;
    case WM_MDINEXT: {
        Client* c = clientOf(h);
        if (!c || c->children.size() < 2) return 0;
        // The walk starts at the given child or, without one, at the active child, and goes by id
        // order, not by last use. A handle not in the list counts as index 0.
        HWND from = wp ? HWND(static_cast<uint32_t>(wp)) : c->active;
        auto it = std::find(c->children.begin(), c->children.end(), from);
        size_t i = it == c->children.end() ? 0 : static_cast<size_t>(it - c->children.begin());
        size_t n = c->children.size();
        // Adding n before subtracting keeps the unsigned index from going below zero: with three
        // children, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
        activate(h, c->children[lp ? (i + n - 1) % n : (i + 1) % n]);
        return 0;
    }
    case WM_MDISETMENU: {
        Client* c = clientOf(h);
        HWND frame = GetParent(h);
        // Read before SetMenu replaces it, since the former frame menu is the result. A zero in
        // wParam or lParam leaves that menu as it is.
        HMENU old = GetMenu(frame);
        if (c && lp) c->windowMenu = HMENU(static_cast<uint32_t>(lp));
        if (wp) SetMenu(frame, HMENU(static_cast<uint32_t>(wp)));
        refreshWindowMenu(h);
        return static_cast<LRESULT>(old.v);
    }
    case WM_SIZE: {
        Client* c = clientOf(h);
        // Keeps the maximised child filling the client when the frame is resized; lParam holds the
        // new width and height.
        if (c && c->maximized && c->active)
            MoveWindow(c->active, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    }
    default:
        break;
    }
    return mvxControlDefault(h, msg, wp, lp);
}

// A toolkit sub-window follows its child window: the user's moves and
// sizes, activation and close box go to the window data.
class SubFilter : public QObject {
  public:
    // The sub-window is the filter's parent and deletes it with itself.
    SubFilter(QObject* parent, HWND child) : QObject(parent), m_child(child) {}
    bool eventFilter(QObject* obj, QEvent* e) override {
        auto* sub = qobject_cast<QMdiSubWindow*>(obj);
        // The sub-window can still get events when the window data is gone; those pass through
        // untouched.
        if (!sub || !IsWindow(m_child)) return false;
        switch (e->type()) {
        case QEvent::Close:
            // The toolkit may not close the sub-window itself. The posted SC_CLOSE becomes
            // WM_CLOSE in DefMDIChildProcA, so the child's own handler decides, and it runs after
            // this event is over.
            e->ignore();
            PostMessageA(m_child, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case QEvent::Move:
        case QEvent::Resize:
            // Only a normal geometry is noted. Both sides are asked because the toolkit is
            // maximised a little earlier than the window style, which waits for the posted
            // SC_MAXIMIZE.
            if (!(GetWindowLongA(m_child, GWL_STYLE) & WS_MAXIMIZE) && !sub->isMaximized()) {
                QRect g = sub->geometry();
                // A RECT ends one past the last pixel while QRect::right() is the last pixel
                // itself. A left of 10 and a width of 100 must give 110, not 109.
                RECT r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
                MvxNoteRect(m_child, &r);
            }
            return false;
        case QEvent::WindowStateChange:
            // The style test ends the round trip: once the window itself is maximised, the
            // toolkit's change of state is not posted again.
            if (sub->isMaximized() && !(GetWindowLongA(m_child, GWL_STYLE) & WS_MAXIMIZE))
                PostMessageA(m_child, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            return false;
        default:
            return false;
        }
    }

  private:
    HWND m_child;
};

// Makes the toolkit widget for the MDICLIENT class; mvxRegisterMdiClient hands it over at
// registration.
QWidget* areaWidget(HWND h, DWORD, QWidget* parent) {
    auto* area = new QMdiArea(parent);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    // Passes on activations that come from user input. Those caused by activate() find the child
    // already active and stop here. The message is posted, so the switch happens outside the
    // toolkit's signal.
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [h](QMdiSubWindow* sub) {
        HWND child = sub ? mvxHwndOf(sub->widget()) : HWND();
        Client* c = clientOf(h);
        if (c && child && c->active != child && mvxDeliveringInput())
            PostMessageA(h, WM_MDIACTIVATE, static_cast<WPARAM>(child.v), 0);
    });
    return area;
}

} // namespace

// Puts a child's widget into a sub-window of its own and returns that. Null means the parent is no
// MDI area and nothing was wrapped.
QWidget* mvxWrapMdiChild(QWidget* parent, QWidget* w, HWND hwnd) {
    auto* area = qobject_cast<QMdiArea*>(parent);
    if (!area) return nullptr;
    auto* sub = area->addSubWindow(w, Qt::SubWindow);
    // addSubWindow sets delete-on-close, but here closing is a request to the child window that
    // may be refused.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // No toolkit icon in the caption.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    sub->setWindowIcon(QIcon(blank));
    sub->installEventFilter(new SubFilter(sub, hwnd));
    return sub;
}

// Must run before a frame calls CreateClient, which makes its client by this class name.
void mvxRegisterMdiClient() {
    mvxRegisterClass("MDICLIENT", clientProc, 0, areaWidget);
}

// Ctrl+F4 closes the active child, Ctrl+F6 and Ctrl+Tab go to the next one, and with Shift to the
// previous one. TRUE means the key is used up.
BOOL WINAPI TranslateMDISysAccel(HWND client, LPMSG msg) {
    Client* c = clientOf(client);
    if (!c || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || !c->active) return FALSE;
    if (msg->wParam == VK_F4) {
        PostMessageA(c->active, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    if (msg->wParam == VK_F6 || msg->wParam == VK_TAB) {
        bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // Posted to the child as a system command, not done here, so the child's window procedure
        // sees it first; DefMDIChildProcA then sends WM_MDINEXT to the client.
        PostMessageA(c->active, WM_SYSCOMMAND, back ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return TRUE;
    }
    return FALSE;
}

LRESULT WINAPI DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
    Client* c = client ? clientOf(client) : nullptr;
    // A zero lParam marks a command from a menu or accelerator; control notifications carry their
    // window there.
    if (c && msg == WM_COMMAND && lp == 0) {
        UINT id = LOWORD(wp);
        // Bounded by the present number of children. With firstId 1000 and three children, 1002
        // activates the third, while 1003 goes on to the default handling.
        if (id >= c->firstId && id < c->firstId + c->children.size()) {
            activate(client, c->children[id - c->firstId]);
            return 0;
        }
    }
    return DefWindowProcA(frame, msg, wp, lp);
}

// Default handling for MDI children, and the place where the client learns of closing,
// destruction, focus and title changes. A child procedure that swallows these messages leaves the
// client's lists out of date.
LRESULT WINAPI DefMDIChildProcA(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
    HWND client = clientOfChild(child);
    if (client) {
        switch (msg) {
        case WM_CLOSE:
            SendMessageA(client, WM_MDIDESTROY, static_cast<WPARAM>(child.v), 0);
            return 0;
        case WM_DESTROY:
            childGone(client, child);
            break;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are used by the system, so they are masked off
            // before comparing.
            switch (wp & 0xFFF0) {
            case SC_CLOSE:
                SendMessageA(child, WM_CLOSE, 0, 0);
                return 0;
            case SC_MAXIMIZE:
                SendMessageA(client, WM_MDIMAXIMIZE, static_cast<WPARAM>(child.v), 0);
                return 0;
            case SC_RESTORE:
                SendMessageA(client, WM_MDIRESTORE, static_cast<WPARAM>(child.v), 0);
                return 0;
            case SC_NEXTWINDOW:
            case SC_PREVWINDOW:
                SendMessageA(client, WM_MDINEXT, static_cast<WPARAM>(child.v),
                             (wp & 0xFFF0) == SC_PREVWINDOW);
                return 0;
            default:
                break;
            }
            break;
        case WM_SETFOCUS:
        case WM_LBUTTONDOWN:
            // The test also ends the loop with activate(), which sets the focus and so brings
            // WM_SETFOCUS back here.
            if (Client* c = clientOf(client); c && c->active != child) activate(client, child);
            break;
        case WM_SETTEXT: {
            // The default goes first, because it stores the new title that the menu is about to
            // read.
            LRESULT r = DefWindowProcA(child, msg, wp, lp);
            refreshWindowMenu(client);
            return r;
        }
        default:
            break;
        }
    }
    return DefWindowProcA(child, msg, wp, lp);
}

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCTA, CMenu* windowMenu) {
    CLIENTCREATESTRUCT ccs{windowMenu ? windowMenu->m_hMenu : HMENU(), AFX_IDM_FIRST_MDICHILD};
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    // The client reads ccs while it handles WM_CREATE, inside this call, so a local variable is
    // enough.
    m_hWndMDIClient = CreateWindowExA(
        WS_EX_CLIENTEDGE, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
        r.right, r.bottom, m_hWnd, HMENU(static_cast<uint32_t>(AFX_IDW_PANE_FIRST)), nullptr, &ccs);
    m_hWndClient = m_hWndMDIClient;
    return m_hWndMDIClient ? TRUE : FALSE;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCTA cs) {
    // The window menu is the popup before the last one of the menu bar.
    HMENU bar = cs->hMenu;
    // With File, Edit, Window and Help there are 4 items and position 2 is Window. A bar of fewer
    // than two items, or a plain command at that position, gives no window list.
    int n = IsMenu(bar) ? GetMenuItemCount(bar) : 0;
    HMENU window = n >= 2 ? GetSubMenu(bar, n - 2) : HMENU();
    return CreateClient(cs, window ? CMenu::FromHandle(window) : nullptr);
}

void CMDIFrameWnd::MDIActivate(CWnd* wnd) {
    if (wnd) ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, static_cast<WPARAM>(wnd->m_hWnd.v), 0);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    HWND h(static_cast<uint32_t>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized))));
    // Null when no child is active, when the handle has no permanent object, or when that object
    // is of another class.
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(h));
}

void CMDIFrameWnd::MDIMaximize(CWnd* wnd) {
    if (wnd) ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, static_cast<WPARAM>(wnd->m_hWnd.v), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* wnd) {
    if (wnd) ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, static_cast<WPARAM>(wnd->m_hWnd.v), 0);
}

// Without an active child the frame itself is the answer, so the result is not null.
CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, UINT code, void* extra, LRESULT* result) {
    // The active child (and its view) first, then the frame, then the application.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->routeOwn(id, code, extra, result))
        return TRUE;
    return CFrameWnd::OnCmdMsg(id, code, extra, result);
}

// The MDI keys are tried before the base class sees the message.
BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
    if (m_hWndMDIClient && TranslateMDISysAccel(m_hWndMDIClient, msg)) return TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
}

// Unhandled messages go through DefFrameProcA, so a command from the window list reaches
// activate().
LRESULT CMDIFrameWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    return DefFrameProcA(m_hWnd, m_hWndMDIClient, msg, wp, lp);
}

// Makes the child through WM_MDICREATE and not directly, so that the client numbers, places and
// activates it. Without a given parent the main window is used, and the call fails if that is no
// MDI frame with a client.
BOOL CMDIChildWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect,
                          CMDIFrameWnd* parent) {
    if (!parent) parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!parent || !parent->m_hWndMDIClient) return FALSE;
    MDICREATESTRUCTA mcs{className ? className
                                   : AfxRegisterWndClass(0, {}, GetSysColorBrush(COLOR_WINDOW)),
                         title,
                         nullptr,
                         rect.left,
                         rect.top,
                         rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left,
                         rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top,
                         style,
                         0};
    // Placed right before the message, because the window is made inside the client's handling of
    // it and not in this method.
    mvxHookNextWindow(this);
    HWND h(static_cast<uint32_t>(
        ::SendMessageA(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
    return h ? TRUE : FALSE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    // The frame is two levels up: the child's parent is the client, and the client's parent is the
    // frame.
    HWND client = m_hWnd ? ::GetParent(m_hWnd) : HWND();
    return client ? dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(::GetParent(client)))
                  : nullptr;
}

void CMDIChildWnd::MDIDestroy() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, static_cast<WPARAM>(m_hWnd.v), 0);
}

void CMDIChildWnd::MDIActivate() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, static_cast<WPARAM>(m_hWnd.v), 0);
}

void CMDIChildWnd::MDIMaximize() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, static_cast<WPARAM>(m_hWnd.v), 0);
}

void CMDIChildWnd::MDIRestore() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, static_cast<WPARAM>(m_hWnd.v), 0);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg) {
    // The frame's accelerators serve its children.
    return m_hAccelTable && TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg);
}

BOOL CMDIChildWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // Destruction goes through the client, which checks that the window is below it. The result is
    // TRUE whatever became of the request.
    MDIDestroy();
    return TRUE;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    return DefMDIChildProcA(m_hWnd, msg, wp, lp);
}
