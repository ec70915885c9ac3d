// The widgets behind the windows: made, moved, shown and painted as the
// window data says; toolkit input is posted to the Win32 queue, and what
// reaches a control's class procedure is handed back to its widget.
#include "backend.h"
#include "mfc/frame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>

#include <string>
#include <unordered_map>
#include <vector>

void mvxStartProbe();

namespace {

// What mvxRegisterClass records for a window class. With a null factory the window gets a plain
// MvxWndWidget, and with a null sync syncAll has no last step for the class.
struct ClassEntry {
    MvxWidgetFactory factory;
    MvxWidgetSync sync;
};
// Keyed by lower-case class name. The map is allocated once and not freed, so it stays usable
// while static objects are destroyed at exit.
std::unordered_map<std::string, ClassEntry>& classTable() {
    static auto* t = new std::unordered_map<std::string, ClassEntry>;
    return *t;
}
// The way back from a widget to its window. It must change together with the pointer set by
// MvxSetWindowBackendData, as in onCreated, mvxRemakeWidget and onDestroyed, or mvxHwndOf and
// mvxWidget would disagree.
std::unordered_map<const QWidget*, HWND>& widgetTable() {
    static auto* t = new std::unordered_map<const QWidget*, HWND>;
    return *t;
}
// Widgets whose windows are gone but which may still be on the call stack. QPointer turns null
// when a parent deletes such a widget first, so mvxFlushRetired does not delete it twice.
std::vector<QPointer<QWidget>>& retired() {
    static auto* v = new std::vector<QPointer<QWidget>>;
    return *v;
}
// Counts the running mvxDeliverInput calls. Above zero mvxFlushRetired deletes nothing, because a
// widget may have destroyed its own window from inside the event it is handling. MvxNestedPump
// leaves this count alone for the same reason.
int g_deliverDepth = 0;
// Toolkit input handed back to a widget, and toolkit focus moves taken
// over, only while mvxDeliverInput runs and no nested Win32 loop does.
int g_followDepth = 0;
// True while mvxDeliverInput sends events to a widget. InputFilter then lets them pass; without it
// each one would be posted to the Win32 queue again and would not reach the widget.
bool g_reinject = false;

// Win32 class names ignore case, so both registering and looking up go through this: "ListBox" and
// "LISTBOX" both become "listbox". Bytes outside A to Z stay as they are.
std::string lowerName(const char* name) {
    std::string n(name);
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return n;
}

// Null for a class that did not come through mvxRegisterClass. Entries are not erased and map
// nodes do not move, so the pointer stays valid when further classes are registered.
const ClassEntry* entryOf(HWND hwnd) {
    char name[128];
    if (!GetClassNameA(hwnd, name, sizeof name)) return nullptr;
    auto it = classTable().find(lowerName(name));
    return it == classTable().end() ? nullptr : &it->second;
}

// The right and bottom of a RECT lie just outside it, so the differences are the size: {10, 20,
// 110, 70} gives 100 by 50 at (10, 20).
QRect qrect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The rectangle to give the widget: screen coordinates for a top-level window, the parent widget's
// coordinates for a child. With a child at screen (110, 140), the parent's client origin at (100,
// 100) and an inset of 20, the child's widget goes to (10, 60).
RECT ownRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (HWND parent = GetParent(hwnd); parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
        // In the parent widget, whose top holds what is outside its client
        // area (a menu bar); an MDI child's widget starts inside the
        // sub-window's frame, not at its window rectangle.
        POINT o{0, 0};
        ClientToScreen(parent, &o);
        const int inset = MvxGetClientInset(parent);
        r = RECT{r.left - o.x, r.top - o.y + inset, r.right - o.x, r.bottom - o.y + inset};
    }
    return r;
}

// A top-level window's track sizes become the toolkit's limits.
void applySizeLimits(HWND hwnd, QWidget* w) {
    MINMAXINFO mm;
    if (!MvxGetMinMaxInfo(hwnd, &mm)) return;
    // The widget is the whole window rectangle.
    QSize lo(std::max(0, int(mm.ptMinTrackSize.x)), std::max(0, int(mm.ptMinTrackSize.y)));
    // A track size of 0x7FFF or more counts as no limit. The maximum is then raised to at least
    // the minimum, so a window that reports them crossed still gets a usable pair.
    QSize hi(mm.ptMaxTrackSize.x >= 0x7FFF ? QWIDGETSIZE_MAX : int(mm.ptMaxTrackSize.x),
             mm.ptMaxTrackSize.y >= 0x7FFF ? QWIDGETSIZE_MAX : int(mm.ptMaxTrackSize.y));
    hi = hi.expandedTo(lo);
    if (w->minimumSize() != lo) w->setMinimumSize(lo);
    if (w->maximumSize() != hi) w->setMaximumSize(hi);
}

// Brings the widget in line with the window data. WHAT is one MVX_WC_ value, or 0 for everything
// when a widget is new or has a new parent. The steps compare it for equality, so values cannot be
// combined in one call.
void syncAll(HWND hwnd, QWidget* inner, int what) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    // An MDI child shows in the toolkit's sub-window around its widget.
    auto* sub = qobject_cast<QMdiSubWindow*>(inner->parentWidget());
    // From here W is what gets placed, shown, enabled and titled, which for an MDI child is the
    // sub-window. INNER remains the widget that belongs to the window, and the class's sync
    // receives that one.
    QWidget* w = sub ? sub : inner;
    if (sub && (what == 0 || what == MVX_WC_STYLE || what == MVX_WC_RECT)) {
        if ((style & WS_MAXIMIZE) && !sub->isMaximized())
            sub->showMaximized();
        else if (!(style & WS_MAXIMIZE) && sub->isMaximized())
            sub->showNormal();
    }
    if (sub && (what == 0 || what == MVX_WC_TEXT)) {
        char buf[512];
        GetWindowTextA(hwnd, buf, sizeof buf);
        sub->setWindowTitle(QString::fromUtf8(buf));
    }
    // The place first: a window shown before it is placed would open at
    // the toolkit's default size.
    if ((what == 0 || what == MVX_WC_RECT) && !(sub && sub->isMaximized())) {
        RECT r = ownRect(hwnd);
        // An unchanged rectangle is skipped. This matters when a top-level widget has just
        // reported its own move through noteGeometry: setting the same place again would only go
        // round in a circle.
        if (w->geometry() != qrect(r)) w->setGeometry(qrect(r));
    }
    if ((what == 0 || what == MVX_WC_RECT || what == MVX_WC_STYLE) && w->isWindow())
        applySizeLimits(hwnd, w);
    if (what == 0 || what == MVX_WC_STYLE) {
        mvxSyncDropTarget(hwnd, inner);
        w->setEnabled(!(style & WS_DISABLED));
        // The toolkit disables a widget's windows with it; an owned window
        // keeps its own state (a modal dialog's owner is disabled).
        for (QObject* o : w->children()) {
            auto* ow = qobject_cast<QWidget*>(o);
            // mvxHwndOf may answer for a widget that lies inside another window's widget, so the
            // next test checks that this is the very widget of that window before its enabled
            // state is touched.
            HWND oh = ow && ow->isWindow() ? mvxHwndOf(ow) : HWND();
            if (oh && mvxWidget(oh) == ow)
                ow->setEnabled(!(GetWindowLongA(oh, GWL_STYLE) & WS_DISABLED));
        }
        // Visibility comes after geometry, limits and enabled state, so that the window appears
        // with all of them in place.
        bool show = style & WS_VISIBLE;
        MINMAXINFO mm;
        // A maximised size of the window's own is the rectangle it has.
        bool ownMax = w->isWindow() && MvxGetMinMaxInfo(hwnd, &mm) &&
                      (mm.ptMaxSize.x < 0x7FFF || mm.ptMaxSize.y < 0x7FFF);
        if (w->isWindow()) {
            // Read before the show calls below, since focus and activation are passed on only when
            // the window turns from hidden to visible, not at every style change.
            const bool was = w->isVisible();
            if (show && (style & WS_MAXIMIZE) && !ownMax)
                w->showMaximized();
            else if (show && (style & WS_MINIMIZE))
                w->showMinimized();
            else
                w->setVisible(show);
            // A window shown while it holds the focus gets the keys: the
            // display's input focus follows (with no window manager too).
            HWND focus = GetFocus();
            if (show && !was && focus && (focus == hwnd || IsChild(hwnd, focus))) {
                if (QWidget* fw = mvxWidget(focus))
                    (fw->focusProxy() ? fw->focusProxy() : fw)->setFocus(Qt::OtherFocusReason);
                w->activateWindow();
            }
        } else {
            w->setVisible(show);
        }
    }
    if ((what == 0 || what == MVX_WC_TEXT) && w->isWindow()) {
        char buf[512];
        GetWindowTextA(hwnd, buf, sizeof buf);
        w->setWindowTitle(QString::fromUtf8(buf));
    }
    // Raising happens for an explicit order change alone. A full sync with 0 leaves the stacking
    // as it is.
    if (what == MVX_WC_ZORDER) w->raise();
    // The class's own sync runs last and so finds the common state already applied.
    if (const ClassEntry* e = entryOf(hwnd); e && e->sync) e->sync(hwnd, inner, what);
}

// A top-level window; one with an owner is a dialog of its owner's, which
// the X server knows as a transient (WM_TRANSIENT_FOR), so that a window
// manager keeps it above its owner and never raises the owner over it.
// One that takes no activation (WS_EX_NOACTIVATE) is a frameless tip.
void makeTopLevel(QWidget* w, HWND hwnd) {
    if (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) {
        w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        return;
    }
    w->setWindowFlag(Qt::Window, true);
    // A factory may have chosen another window type, such as a popup; that one is kept. A plain
    // window becomes a dialog only if it has a parent widget, which here is its owner's.
    if (w->parentWidget() && w->windowType() == Qt::Window) w->setWindowFlag(Qt::Dialog, true);
}

// Makes the widget for a new window. The table entry and the backend pointer are set before
// syncAll, because syncAll and the class hooks look the window up through them.
void onCreated(HWND hwnd) {
    // Widgets may be made on the GUI thread only. A window created on another thread stays without
    // one, and the other hooks return early when mvxWidget gives null.
    if (!mvxOnGuiThread()) return;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    bool child = (style & WS_CHILD) && GetParent(hwnd);
    // May be null for a child created during its parent's WM_CREATE, when the parent has no widget
    // yet. The loop at the end of the parent's own onCreated adopts it.
    QWidget* parent = child ? mvxWidget(GetParent(hwnd)) : mvxWidget(GetWindow(hwnd, GW_OWNER));
    const ClassEntry* e = entryOf(hwnd);
    QWidget* w = e && e->factory ? e->factory(hwnd, style, parent) : new MvxWndWidget(hwnd, parent);
    if (!child) makeTopLevel(w, hwnd);
    // Deleting is left to onDestroyed and mvxFlushRetired. If the toolkit deleted a widget on
    // close, the table and the window would keep a dangling pointer.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    widgetTable()[w] = hwnd;
    MvxSetWindowBackendData(hwnd, w);
    if (child) mvxWrapMdiChild(parent, w, hwnd);
    mvxApplyClassCursor(hwnd, w);
    syncAll(hwnd, w, 0);
    // Children made during its WM_CREATE came before its widget.
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        QWidget* cw = mvxWidget(c);
        // Adopts just the children that still lack a parent widget; those that found theirs at
        // creation are already in place.
        if (!cw || cw->parentWidget() || !(GetWindowLongA(c, GWL_STYLE) & WS_CHILD)) continue;
        cw->setParent(w);
        mvxWrapMdiChild(w, cw, c);
        // Giving a widget a new parent hides it and leaves its place to be worked out anew, so the
        // whole state is applied again.
        syncAll(c, cw, 0);
    }
    if (!child && GetMenu(hwnd)) mvxShowMenuBar(hwnd);
}

void onDestroyed(HWND hwnd);

} // namespace

// Replaces the widget of a living window, for instance when a style can only be chosen as the
// widget is made. Parent, font and focus are taken from the old widget, while text, place and
// visibility come from the window data through syncAll.
void mvxRemakeWidget(HWND hwnd) {
    QWidget* old = mvxWidget(hwnd);
    if (!old) return;
    QWidget* parent = old->parentWidget();
    const ClassEntry* e = entryOf(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    QWidget* w = e && e->factory ? e->factory(hwnd, style, parent) : new MvxWndWidget(hwnd, parent);
    if (old->isWindow()) makeTopLevel(w, hwnd);
    if (old->testAttribute(Qt::WA_SetFont)) w->setFont(old->font());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // Asked before onDestroyed, which hides the old widget and so takes the focus from it.
    bool focused = old->hasFocus();
    // Must come before the new widget is entered: it clears the window's backend pointer and would
    // otherwise retire the new widget instead of the old one.
    onDestroyed(hwnd);
    widgetTable()[w] = hwnd;
    MvxSetWindowBackendData(hwnd, w);
    mvxApplyClassCursor(hwnd, w);
    syncAll(hwnd, w, 0);
    if (focused) w->setFocus(Qt::OtherFocusReason);
}

namespace {

// Cuts the tie between window and widget and puts the widget aside for mvxFlushRetired. The tie
// goes first, so events caused by hiding no longer find the window.
void onDestroyed(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    if (!w) return;
    MvxSetWindowBackendData(hwnd, nullptr);
    widgetTable().erase(w);
    w->hide();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        sub->hide();
        // The sub-window is the parent of the child's widget and deletes it along with itself, so
        // one entry is enough.
        retired().push_back(sub);
    } else {
        retired().push_back(w);
    }
}

void onChanged(HWND hwnd, int what) {
    if (QWidget* w = mvxWidget(hwnd)) syncAll(hwnd, w, what);
}

} // namespace

// A part outside the parents' rectangles is never painted: asked for, it
// would stay pending and be asked for again by every paint.
QRect mvxPaintableRect(const QWidget* w) {
    QRect clip = w->rect();
    QPoint at(0, 0);
    for (const QWidget* c = w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
        at += c->pos();
        // AT is the widget's origin in the ancestor, so the shift brings the ancestor's rectangle
        // into the widget's coordinates. A 100 by 50 child at (-10, 5) in a 200 by 30 parent keeps
        // 90 by 25, starting at (10, 0).
        clip &= c->parentWidget()->rect().translated(-at);
    }
    return clip;
}

namespace {

// True while an ancestor of W paints. A Win32 paint invalidates children to
// mend what it drew over them; the toolkit draws children over their
// ancestors' paint in the same pass, and paints an ancestor under a child
// that repaints (whose invalidating the child again would never end).
bool ancestorPainting(QWidget* w);

// A null rectangle stands for the whole paintable part. A plain window widget also notes the area
// itself, since onUpdate has to know whether anything is waiting; other widgets rely on the
// toolkit's update alone.
void onInvalidate(HWND hwnd, const RECT* r, BOOL) {
    QWidget* w = mvxWidget(hwnd);
    if (!w) return;
    const QRect clip = mvxPaintableRect(w);
    const QRegion area = r ? QRegion(qrect(*r) & clip) : QRegion(clip);
    if (area.isEmpty() || ancestorPainting(w)) return;
    if (auto* mw = dynamic_cast<MvxWndWidget*>(w)) mw->notePending(area);
    w->update(area);
}

void onUpdate(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    if (!w || !w->isVisible()) return;
    // Nothing pending, nothing painted (and nothing flushed).
    if (auto* mw = dynamic_cast<MvxWndWidget*>(w)) {
        // A copy, because paintEvent takes the painted region out of the pending one while repaint
        // runs.
        const QRegion r = mw->pending();
        if (!r.isEmpty()) mw->repaint(r);
        return;
    }
    w->repaint();
}

// Inside an MDI child's frame (caption and borders the rectangles do not
// hold) the toolkit knows where the window is.
BOOL onOrigin(HWND hwnd, POINT* out) {
    // Widgets may be asked on the GUI thread only. Here and below, FALSE means that OUT was not
    // written.
    if (!qApp || QThread::currentThread() != qApp->thread()) return FALSE;
    QWidget* w = mvxWidget(hwnd);
    if (!w) return FALSE;
    bool framed = false;
    for (QWidget* p = w; p && !framed && !p->isWindow(); p = p->parentWidget())
        framed = qobject_cast<QMdiSubWindow*>(p) != nullptr;
    if (!framed) return FALSE;
    const QPoint g = w->mapToGlobal(QPoint(0, MvxGetClientInset(hwnd)));
    *out = POINT{g.x(), g.y()};
    return TRUE;
}

void onActivate(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    if (w && w->window()->isVisible()) w->window()->activateWindow();
}

// A compound widget may pass its focus to an inner one, its proxy. The window is activated only if
// visible, but the focus is set in either case, so a hidden window remembers it.
void onFocus(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    if (!w) return;
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    if (target->window()->isVisible()) target->window()->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

// Win32 virtual keys and the toolkit's keys.
struct KeyPair {
    int qt;
    int vk;
};
// Both searches take the first match, so order matters where two toolkit keys share a virtual key.
// VK_TAB goes back to Key_Tab and VK_RETURN to Key_Return, while Key_Backtab and Key_Enter work in
// the other direction only.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},        {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},       {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},    {Qt::Key_NumLock, VK_NUMLOCK},
};

// Letters, digits and function keys are runs in both numberings, so an offset is enough: Key_F5
// lies 4 above Key_F1 and gives VK_F1 + 4. The result 0 means no virtual key, in which case a
// typed character may still be posted.
int vkOfQt(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    for (const KeyPair& k : kKeys)
        if (k.qt == key) return k.vk;
    return 0;
}

int qtOfVk(int vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + (vk - VK_F1);
    for (const KeyPair& k : kKeys)
        if (k.vk == vk) return k.qt;
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers modifiersNow() {
    Qt::KeyboardModifiers m;
    if (GetKeyState(VK_SHIFT) & 0x8000) m |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) & 0x8000) m |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) & 0x8000) m |= Qt::AltModifier;
    return m;
}

WPARAM mouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    WPARAM k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Win32 numbers each button's messages as down, up, double click. A right release is therefore
// WM_RBUTTONDOWN + 1, which is WM_RBUTTONUP.
UINT mouseMessage(QEvent::Type t, Qt::MouseButton b) {
    int base = b == Qt::RightButton    ? WM_RBUTTONDOWN
               : b == Qt::MiddleButton ? WM_MBUTTONDOWN
                                       : WM_LBUTTONDOWN;
    if (t == QEvent::MouseButtonRelease) return static_cast<UINT>(base + 1);
    if (t == QEvent::MouseButtonDblClick) return static_cast<UINT>(base + 2);
    return static_cast<UINT>(base);
}

// The modal dialog or box that disabled W's window, else null.
HWND modalOver(QWidget* w) {
    HWND top = mvxHwndOf(w->window());
    // An enabled window has nothing modal over it. For a disabled one GetLastActivePopup answers
    // the window itself if it has no popup, and that case gives null too.
    if (!top || IsWindowEnabled(top)) return HWND();
    HWND popup = GetLastActivePopup(top);
    return popup && popup != top ? popup : HWND();
}

// A click on a window that a modal dialog disabled brings the dialog to the
// front.
void bringToFront(HWND popup) {
    if (QWidget* pw = mvxWidget(popup)) {
        pw->raise();
        pw->activateWindow();
    }
    SetActiveWindow(popup);
    MessageBeep(0);
}

// The toolkit sends a double click in place of the second press, so both count as presses.
bool isPress(const QEvent* e) {
    return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
}

class InputFilter : public QObject {
  public:
    // The first half of the input's path: toolkit input becomes a posted Win32 message and is
    // swallowed here by returning true. It reaches the widget later, if the window's procedure
    // passes it to mvxDeliverInput. Returning false leaves the event to the toolkit.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (g_reinject || !obj->isWidgetType()) return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        auto* w = static_cast<QWidget*>(obj);
        // The menu bar is the toolkit's own: it opens its menus itself.
        if (HWND modal = modalOver(w)) {
            // All input to a blocked window is swallowed, but only a press brings the modal window
            // forward; mere mouse movement must not.
            if (isPress(e)) bringToFront(modal);
            return true;
        }
        for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
            if (qobject_cast<QMenuBar*>(p)) return false;
        HWND hwnd = mvxHwndOf(w);
        if (!hwnd) return false;
        // The widget that belongs to the window. W may be a part inside it, such as a scroll
        // area's viewport, so mouse positions are mapped to this one below.
        QWidget* hw = mvxWidget(hwnd);
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            // Keys go to the focus window when it is in the window they came
            // to: the one as the key is taken, after the input ahead of it.
            bool toFocus = false;
            if (HWND top = mvxHwndOf(w->window()); top) {
                HWND f = GetFocus();
                if (f && (f == top || IsChild(top, f))) {
                    hwnd = f;
                    toFocus = true;
                }
            }
            auto* k = static_cast<QKeyEvent*>(e);
            int vk = vkOfQt(k->key());
            bool down = e->type() == QEvent::KeyPress;
            // Win32 reports F10 and Alt itself as system keys, even with no other key held.
            bool alt = (k->modifiers() & Qt::AltModifier) || vk == VK_F10 || vk == VK_MENU;
            UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
            // A press has repeat count 1. A release also sets bits 30 and 31, as Win32 does; the
            // constant is unsigned, so the upper half stays zero and does not look like a
            // character below.
            LPARAM lp = down ? 1 : static_cast<LPARAM>(0xC0000001u);
            QString text = k->text();
            if (down && !text.isEmpty() && !(k->modifiers() & Qt::ControlModifier)) {
                // The character typed travels in the upper 32 bits of the LPARAM, as a whole code
                // point. A surrogate pair is joined first. A press that types U+00E9 gives
                // 0xE900000001.
                uint ch = text.at(0).isHighSurrogate() && text.size() > 1
                              ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                              : text.at(0).unicode();
                // Of the control characters, backspace, tab, Enter and Escape are kept.
                if (ch >= 0x20 || ch == 8 || ch == 13 || ch == 27 || ch == 9)
                    lp |= static_cast<LPARAM>(ch) << 32;
            }
            // A key with neither a virtual key nor a character posts nothing, yet is swallowed all
            // the same.
            if (vk || (lp >> 32))
                (toFocus ? MvxPostToFocus : PostMessageA)(hwnd, msg, static_cast<WPARAM>(vk), lp);
            return true;
        }
        if (e->type() == QEvent::Wheel) {
            auto* wh = static_cast<QWheelEvent*>(e);
            QPoint g = wh->globalPosition().toPoint();
            // Unlike the other mouse messages, WM_MOUSEWHEEL carries screen coordinates. A wheel
            // notch is 120 in both systems, so the delta needs no scaling.
            PostMessageA(
                hwnd, WM_MOUSEWHEEL,
                MAKEWPARAM(mouseKeys(wh->buttons(), wh->modifiers()), wh->angleDelta().y()),
                MAKELPARAM(g.x(), g.y()));
            return true;
        }
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint p = w == hw ? m->position().toPoint() : w->mapTo(hw, m->position().toPoint());
        // The capture window takes the mouse, in its own coordinates.
        if (HWND cap = GetCapture(); cap && cap != hwnd) {
            QPoint g = m->globalPosition().toPoint();
            POINT c{g.x(), g.y()};
            if (QWidget* cw = mvxWidget(cap)) {
                QPoint l = cw->mapFromGlobal(g);
                c = POINT{l.x(), l.y()};
            } else {
                ScreenToClient(cap, &c);
            }
            hwnd = cap;
            p = QPoint(c.x, c.y);
        }
        UINT msg = e->type() == QEvent::MouseMove ? UINT(WM_MOUSEMOVE)
                                                  : mouseMessage(e->type(), m->button());
        // Each coordinate is cut to 16 bits. Readers must take them back as signed: -5 is stored
        // as 0xFFFB and becomes -5 again through SHORT.
        PostMessageA(hwnd, msg, mouseKeys(m->buttons(), m->modifiers()), MAKELPARAM(p.x(), p.y()));
        return true;
    }
};

// Follows focus moves that the toolkit makes itself while it handles
// input (a click); the window data leads everywhere else.
void followFocus(QWidget*, QWidget* now) {
    if (!g_followDepth) return;
    HWND h = now ? mvxHwndOf(now) : HWND();
    // The comparison stops an echo: a move that began in SetFocus has already been recorded in the
    // window data.
    if (h && h != GetFocus()) MvxNoteFocus(h);
}

} // namespace

// The factory and sync are recorded only when RegisterClassA succeeds, so a refused name leaves an
// earlier entry of that name untouched.
ATOM mvxRegisterClass(const char* name, WNDPROC proc, int wndExtra, MvxWidgetFactory factory,
                      UINT classStyle, MvxWidgetSync sync) {
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = wndExtra;
    wc.lpszClassName = name;
    ATOM atom = RegisterClassA(&wc);
    if (atom) classTable()[lowerName(name)] = ClassEntry{factory, sync};
    return atom;
}

// Needs the application object, since the input filter and the focus signal attach to it.
// MvxGuiInit makes sure that it exists before calling this.
void mvxInstallBackend() {
    MvxWindowBackend b{onCreated, onDestroyed, onChanged, onInvalidate,
                       onUpdate,  onFocus,     onOrigin,  onActivate};
    MvxSetWindowBackend(&b);
    qApp->installEventFilter(new InputFilter);
    QObject::connect(qApp, &QApplication::focusChanged, followFocus);
    mvxStartProbe();
}

void mvxFlushRetired() {
    if (g_deliverDepth) return;
    std::vector<QPointer<QWidget>> dead;
    // The list is emptied before anything is deleted: a destructor may retire further widgets, and
    // those must not grow the vector being walked.
    dead.swap(retired());
    for (auto& w : dead)
        delete w.data();
}

QWidget* mvxWidget(HWND hwnd) {
    return hwnd ? static_cast<QWidget*>(MvxGetWindowBackendData(hwnd)) : nullptr;
}

uintptr_t MvxNativeWindowId(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    // Under xcb the toolkit's window id is the X11 window. On other platforms it is no such thing,
    // so the answer is 0.
    if (!w || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return uintptr_t(w->winId());
}

// Climbs from an inner part to the widget that has a window. The climb ends at a toolkit window,
// so a popup without an HWND is not taken for its owner.
HWND mvxHwndOf(const QWidget* w) {
    auto& t = widgetTable();
    for (; w; w = w->parentWidget()) {
        if (auto it = t.find(w); it != t.end()) return it->second;
        if (w->isWindow()) break;
    }
    return nullptr;
}

// The default for control classes: input goes on to the toolkit widget, which acts on it, and
// everything else takes the usual Win32 default.
LRESULT mvxControlDefault(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (!mvxIsInputMessage(msg)) return DefWindowProcA(h, msg, wp, lp);
    mvxDeliverInput(h, msg, wp, lp);
    return 0;
}

bool mvxIsInputMessage(UINT msg) {
    return (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) ||
           (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL);
}

// The second half of the input's path: turns a Win32 message back into a toolkit event and sends
// it to the widget at once. The counters and the flag set here must be undone on every way out, so
// the cases leave by break, not return.
void mvxDeliverInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    QWidget* w = mvxWidget(hwnd);
    if (!w) return;
    ++g_deliverDepth;
    ++g_followDepth;
    g_reinject = true;
    Qt::KeyboardModifiers mods = modifiersNow();
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        // Keys move and edit; the characters they type come as WM_CHAR.
        int vk = static_cast<int>(wp & 0xFF);
        // Backspace comes again as WM_CHAR and is handled there. Shift, Ctrl and Alt need no event
        // of their own, as MODS carries them.
        if (vk == VK_BACK || vk == VK_TAB || vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
            break;
        bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        // Without Ctrl these keys type something, and WM_CHAR brings it; sending the key as well
        // would act twice. With Ctrl they are commands: Ctrl+C goes on as Key_C with the Ctrl
        // modifier.
        if (((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_RETURN) &&
            !(mods & Qt::ControlModifier) && vk != VK_SPACE)
            break;
        QKeyEvent k(down ? QEvent::KeyPress : QEvent::KeyRelease, qtOfVk(vk), mods);
        QCoreApplication::sendEvent(w->focusProxy() ? w->focusProxy() : w, &k);
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        uint ch = static_cast<uint>(wp);
        int key = ch == 8 ? Qt::Key_Backspace : ch == 13 ? Qt::Key_Return : Qt::Key_unknown;
        // Control characters other than 8 and 13 stop here, for example 9 for Tab and 27 for
        // Escape.
        if (key == Qt::Key_unknown && ch < 0x20) break;
        QString text = key == Qt::Key_unknown
                           ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1)
                           : QString();
        // Ctrl is taken out because the toolkit's editors do not insert text from a key event that
        // carries it.
        QKeyEvent k(QEvent::KeyPress, key, mods & ~Qt::ControlModifier, text);
        QCoreApplication::sendEvent(w->focusProxy() ? w->focusProxy() : w, &k);
        break;
    }
    case WM_MOUSEWHEEL: {
        QPoint g(static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)));
        QPoint local = w->mapFromGlobal(g);
        // The event goes to the innermost widget under the pointer, as the toolkit would send it
        // itself; in a scrolling control that is the viewport.
        QWidget* target = w->childAt(local) ? w->childAt(local) : w;
        QWheelEvent e(target->mapFromGlobal(g), g, QPoint(),
                      QPoint(0, static_cast<SHORT>(HIWORD(wp))), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &e);
        break;
    }
    default: {
        // mvxIsInputMessage also lets WM_DEADCHAR through, which has no toolkit event here and
        // ends at this test.
        if (msg < WM_MOUSEMOVE || msg > WM_MBUTTONUP) break;
        // A press gives a control that takes clicks the focus, as on Windows.
        if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) &&
            (w->focusPolicy() & Qt::ClickFocus) && GetFocus() != hwnd && IsWindowEnabled(hwnd))
            SetFocus(hwnd);
        QPoint p(static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)));
        QWidget* target = w->childAt(p) ? w->childAt(p) : w;
        QPoint local = target == w ? p : target->mapFrom(w, p);
        QEvent::Type type = QEvent::MouseMove;
        Qt::MouseButton button = Qt::NoButton;
        if (msg != WM_MOUSEMOVE) {
            // Counted from WM_LBUTTONDOWN, the messages form groups of three per button.
            // WM_RBUTTONUP is 4 further on: 4 / 3 = 1 is the right button, 4 % 3 = 1 a release.
            int rel = (msg - WM_LBUTTONDOWN) % 3;
            int which = (msg - WM_LBUTTONDOWN) / 3;
            button = which == 0 ? Qt::LeftButton : which == 1 ? Qt::RightButton : Qt::MiddleButton;
            type = rel == 0   ? QEvent::MouseButtonPress
                   : rel == 1 ? QEvent::MouseButtonRelease
                              : QEvent::MouseButtonDblClick;
        }
        Qt::MouseButtons buttons;
        if (wp & MK_LBUTTON) buttons |= Qt::LeftButton;
        if (wp & MK_RBUTTON) buttons |= Qt::RightButton;
        if (wp & MK_MBUTTON) buttons |= Qt::MiddleButton;
        // The toolkit's button state is the one after the event: it holds the button just pressed
        // and lacks the one just released.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            buttons |= button;
        if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
        QMouseEvent e(type, local, target->mapToGlobal(local), button, buttons, mods);
        QCoreApplication::sendEvent(target, &e);
    }
    }
    g_reinject = false;
    --g_followDepth;
    --g_deliverDepth;
}

// A handler may run a loop of its own, such as a modal dialog, while mvxDeliverInput is on the
// stack. Input arriving in that loop is new and has to be posted, so both marks are cleared here
// and put back when the loop ends.
MvxNestedPump::MvxNestedPump() : reinject_(g_reinject), follow_(g_followDepth) {
    g_reinject = false;
    g_followDepth = 0;
}

MvxNestedPump::~MvxNestedPump() {
    g_reinject = reinject_;
    g_followDepth = follow_;
}

MvxWndWidget::MvxWndWidget(HWND hwnd, QWidget* parent) : QWidget(parent), m_hwnd(hwnd) {
    setFocusPolicy(Qt::StrongFocus);
}

// M_layer points at a local copy. That holds because repaint paints before it returns and the
// pointer is cleared afterwards; update would paint too late.
void MvxWndWidget::showLayer(const QImage& layer) {
    QImage copy = layer;
    m_layer = &copy;
    // The pixels shown stay: only the layer is drawn over them.
    bool opaque = testAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    repaint();
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    m_layer = nullptr;
}

void mvxShowLayer(HWND hwnd, const QImage& layer) {
    if (auto* w = dynamic_cast<MvxWndWidget*>(mvxWidget(hwnd)); w && w->isVisible())
        w->showLayer(layer);
}

void MvxWndWidget::paintEvent(QPaintEvent* e) {
    // A retired widget can outlive its window and still be asked to paint.
    if (!IsWindow(m_hwnd)) return;
    QPainter p(this);
    if (m_layer) {
        p.drawImage(QPoint(0, MvxGetClientInset(m_hwnd)), *m_layer);
        return;
    }
    // Taken out before any message is sent, so that an area the window procedure invalidates while
    // painting stays pending for the next paint.
    m_pending -= e->region();
    // While this lives, MvxPaintScope::current and painter give the code behind WM_ERASEBKGND and
    // WM_PAINT this event and painter.
    MvxPaintScope scope(this, e, &p);
    HDC dc = mvxMakeDC(m_hwnd);
    // Zero means that the procedure did not erase the background, so the class brush fills it,
    // unless the brush has no colour.
    if (!SendMessageA(m_hwnd, WM_ERASEBKGND, dc.v, 0)) {
        COLORREF c = MvxBrushColour(HBRUSH(GetClassLongA(m_hwnd, GCLP_HBRBACKGROUND)));
        if (c != CLR_INVALID)
            p.fillRect(e->rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    mvxFreeDC(dc);
    SendMessageA(m_hwnd, WM_PAINT, 0, 0);
}

// The toolkit paints a widget anew after these.
void MvxWndWidget::resizeEvent(QResizeEvent*) {
    notePendingAll();
    noteGeometry();
}

void MvxWndWidget::moveEvent(QMoveEvent*) {
    notePendingAll();
    noteGeometry();
}

void MvxWndWidget::showEvent(QShowEvent*) {
    notePendingAll();
}

void MvxWndWidget::notePending(const QRegion& r) {
    m_pending += r & mvxPaintableRect(this);
}

void MvxWndWidget::notePendingAll() {
    m_pending = QRegion(mvxPaintableRect(this));
}

void MvxWndWidget::closeEvent(QCloseEvent* e) {
    // The window decides: WM_CLOSE, whose default destroys it.
    e->ignore();
    if (IsWindow(m_hwnd)) PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
}

void MvxWndWidget::noteGeometry() {
    // Only a top-level widget is moved from outside, by the user or the window manager. Children
    // follow the window data and have nothing to report.
    if (!isWindow() || !IsWindow(m_hwnd)) return;
    QRect g = geometry();
    // QRect::right is the last column inside, one less than Win32 expects. With left 10 and width
    // 100 the RECT needs 110, where right() gives 109.
    RECT r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    MvxNoteRect(m_hwnd, &r);
}

namespace {
// The innermost paint running on this thread. MvxPaintScope sets all three together and restores
// them, so they are null outside a paint.
thread_local const QPaintEvent* t_paintEvent = nullptr;
thread_local QWidget* t_paintWidget = nullptr;
thread_local QPainter* t_painter = nullptr;
} // namespace

// The outer values are kept because a window procedure can cause another widget to paint before
// its own paint has ended.
MvxPaintScope::MvxPaintScope(QWidget* w, const QPaintEvent* e, QPainter* p)
    : m_savedWidget(t_paintWidget), m_savedEvent(t_paintEvent), m_savedPainter(t_painter) {
    t_paintWidget = w;
    t_paintEvent = e;
    t_painter = p;
}

MvxPaintScope::~MvxPaintScope() {
    t_paintWidget = m_savedWidget;
    t_paintEvent = m_savedEvent;
    t_painter = m_savedPainter;
}

namespace {
bool ancestorPainting(QWidget* w) {
    // The painting widget itself does not count, so a window may still invalidate itself from its
    // own paint.
    return t_paintWidget && w != t_paintWidget && t_paintWidget->isAncestorOf(w);
}
} // namespace

void mvxNotePending(HWND hwnd, const QRect& r) {
    if (auto* w = dynamic_cast<MvxWndWidget*>(mvxWidget(hwnd))) w->notePending(QRegion(r));
}

const QPaintEvent* MvxPaintScope::current(HWND hwnd) {
    // Null for any window but the one being painted, so a paint begun for another window does not
    // pick up this event's region.
    return t_paintWidget && mvxWidget(hwnd) == t_paintWidget ? t_paintEvent : nullptr;
}

QPainter* MvxPaintScope::painter() {
    return t_painter;
}

void mvxNotifyParent(HWND ctl, UINT code) {
    HWND parent = GetParent(ctl);
    // WM_COMMAND carries the control's id in the low word and the code in the high word: id 5 with
    // code 0x300 gives 0x03000005.
    if (parent && IsWindow(ctl))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code),
                     static_cast<LPARAM>(ctl.v));
}

// Fills in the header and returns the parent's answer, or 0 without a parent. HDR may be the start
// of a larger structure; it need only live until this returns, as the message is sent, not posted.
LRESULT mvxNotifyParent(HWND ctl, UINT code, NMHDR* hdr) {
    HWND parent = GetParent(ctl);
    if (!parent || !IsWindow(ctl)) return 0;
    hdr->hwndFrom = ctl;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ctl));
    hdr->code = code;
    return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

bool mvxDeliveringInput() {
    // Reads the count that MvxNestedPump clears, so the answer is false inside a nested loop even
    // though a delivery is still on the stack.
    return g_followDepth > 0;
}

// Places the direct children again after the parent's client origin or inset has changed. Deeper
// ones are placed relative to their own parents and move along with them.
void mvxResyncChildren(HWND hwnd) {
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        onChanged(c, MVX_WC_RECT);
}
