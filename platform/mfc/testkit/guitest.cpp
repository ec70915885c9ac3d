// The test kit of the GUI layer.
#include "guitest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace mvxtest {

namespace {

// The backend data is taken to be a QWidget without a check. Callers test the result for null and
// either report a failure or return a neutral value.
QWidget* widgetOf(HWND h) {
    return static_cast<QWidget*>(MvxGetWindowBackendData(h));
}

// Treats one message as an application's loop would: message translation by the framework first,
// then dialog keys, then normal dispatch. Each step that takes the message ends its handling.
void dispatch(MSG& m) {
    if (AfxPreTranslateMessage(&m)) return;
    // A dialog without an object of its own gets the dialog manager.
    HWND top = m.hwnd;
    while (top && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD))
        top = GetParent(top);
    // Room enough for "#32770". A longer class name is cut off and cannot compare equal, and
    // without a top window the name stays empty.
    char cls[16] = "";
    if (top) GetClassNameA(top, cls, sizeof cls);
    if (std::string(cls) == "#32770" && !CWnd::FromHandlePermanent(top) &&
        IsDialogMessageA(top, &m))
        return;
    TranslateMessage(&m);
    DispatchMessageA(&m);
}

// Virtual key codes of letters and digits equal their ASCII codes and Qt numbers its keys in the
// same order, so an offset is enough: 'C' gives Key_A + 2. Function keys work alike up to F12;
// other keys are listed one by one.
int qtKeyOf(int vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 12) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_UP:
        return Qt::Key_Up;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_END:
        return Qt::Key_End;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_MENU:
        return Qt::Key_Alt;
    default:
        return Qt::Key_unknown;
    }
}

void sendKey(QWidget* w, bool down, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// The mouse events of a click (PRESS and RELEASE both), a press or a release.
void mouse(HWND h, int x, int y, bool dbl, bool press = true, bool release = true) {
    QWidget* w = widgetOf(h);
    if (!w) {
        ADD_FAILURE() << "click: window has no widget";
        return;
    }
    // A negative X means the centre of the widget, whatever Y is.
    QPoint p = x < 0 ? w->rect().center() : QPoint(x, y);
    // Events sent directly skip Qt's own hit testing, so the child under the point has to be found
    // here and the point moved into its coordinates. With a child at (20, 10), point (25, 14)
    // becomes (5, 4).
    QWidget* target = w->childAt(p) ? w->childAt(p) : w;
    QPoint local = target == w ? p : target->mapFrom(w, p);
    auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        QMouseEvent e(t, local, target->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    };
    if (press) send(QEvent::MouseButtonPress, Qt::LeftButton);
    // Qt reports the buttons held after the event, so a release carries none.
    if (release) send(QEvent::MouseButtonRelease, Qt::NoButton);
    // A double click follows a complete first click, so the target sees press, release, double
    // click, release.
    if (dbl) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    pumpPending();
}

} // namespace

void startGui() {
    // The last argument 0 keeps a value that is already in the environment, so a run can choose
    // another Qt platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because Qt needs argc and argv for as long as the application object lives.
    static int argc = 1;
    static char name[] = "mvxtest";
    static char* argv[] = {name, nullptr};
    MvxGuiInit(&argc, argv);
}

// Dispatches messages until PRED holds or LIMITMS has passed, and returns whether it held. PRED is
// tested once before any message is taken and again after each one. The time is checked between
// messages, so a slow handler can exceed the limit.
bool pumpUntil(const std::function<bool()>& pred, int limitMs) {
    // A heartbeat timer lets GetMessageA come back to look at PRED.
    UINT_PTR beat = SetTimer(nullptr, 0, 10, nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool ok = pred();
    while (!ok && std::chrono::steady_clock::now() < end) {
        MSG m;
        BOOL r = GetMessageA(&m, nullptr, 0, 0);
        if (r <= 0) {
            // The quit message was taken from the queue, so it is posted again for the loop
            // outside this one.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // The kit's own timer message is kept from the program under test; it has served its
        // purpose by waking GetMessageA.
        if (!(m.message == WM_TIMER && !m.hwnd && m.wParam == beat)) dispatch(m);
        ok = pred();
    }
    KillTimer(nullptr, beat);
    return ok;
}

// Handles what is queued now, including messages added meanwhile, and returns without waiting.
void pumpPending() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            // The loop must end here, since going on would fetch the quit message just posted
            // again and again.
            return;
        }
        dispatch(m);
    }
}

// Pumps with the plain message calls, without the framework's translation or the dialog manager.
// The limit is a number of rounds and not a time, and DONE is asked once more at the end.
bool kernelPump(const std::function<bool()>& done, int rounds) {
    MSG m;
    for (int i = 0; i < rounds && !done(); ++i) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Gives other threads a chance to run and post something before the next round.
        std::this_thread::yield();
    }
    return done();
}

// Searches depth first: a child is compared, then its whole subtree, then its next sibling. If an
// id occurs twice, one nested in an earlier child is found before one on a later sibling.
HWND findById(HWND parent, int id) {
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(h) == id) return h;
        if (HWND d = findById(h, id)) return d;
    }
    return nullptr;
}

void sendCommand(HWND wnd, int id) {
    // Code 0 and a null LPARAM look like a menu choice. The message is sent, not posted, so the
    // handler has finished when this returns.
    SendMessageA(wnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void click(HWND wnd, int x, int y) {
    mouse(wnd, x, y, false);
}

void doubleClick(HWND wnd, int x, int y) {
    mouse(wnd, x, y, true);
}

void mouseButton(HWND wnd, bool down, int x, int y) {
    // Exactly one half of a click is sent: press when DOWN is true, release otherwise. This lets a
    // test look at the state in between.
    mouse(wnd, x, y, false, down, !down);
}

void type(HWND wnd, const char* text) {
    QWidget* w = widgetOf(wnd);
    if (!w) {
        ADD_FAILURE() << "type: window has no widget";
        return;
    }
    QString s = QString::fromUtf8(text);
    for (QChar c : s) {
        // 'g' and 'G' both give Key_A + 6; case is carried by the modifier and the text.
        // Punctuation has no key code here and arrives through the text alone.
        int k = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                : c.isDigit()                     ? Qt::Key_0 + (c.unicode() - '0')
                : c == ' '                        ? int(Qt::Key_Space)
                                                  : int(Qt::Key_unknown);
        bool upper = c.isUpper();
        // A capital letter is wrapped in a press and release of Shift, as on a keyboard.
        if (upper) sendKey(w, true, Qt::Key_Shift, Qt::ShiftModifier, {});
        sendKey(w, true, k, upper ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
        sendKey(w, false, k, upper ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
        if (upper) sendKey(w, false, Qt::Key_Shift, Qt::NoModifier, {});
        // Pumped after every character, so the program has reacted to one before the next arrives.
        pumpPending();
    }
}

void key(HWND wnd, int vk, bool shift, bool ctrl, bool alt) {
    QWidget* w = widgetOf(wnd);
    if (!w) {
        ADD_FAILURE() << "key: window has no widget";
        return;
    }
    Qt::KeyboardModifiers mods;
    // Modifiers go down as Shift, Ctrl, Alt and come up in the reverse order, with MODS holding
    // those in force at each step.
    if (shift) mods |= Qt::ShiftModifier, sendKey(w, true, Qt::Key_Shift, mods, {});
    if (ctrl) mods |= Qt::ControlModifier, sendKey(w, true, Qt::Key_Control, mods, {});
    if (alt) mods |= Qt::AltModifier, sendKey(w, true, Qt::Key_Alt, mods, {});
    QString text;
    if (vk == VK_RETURN) text = "\r";
    if (vk == VK_ESCAPE) text = QString(QChar(27));
    if (vk == VK_TAB) text = "\t";
    // With Ctrl held no text is attached, so the key acts as a shortcut and not as input. Without
    // Shift, 'C' (67) becomes 'c' (99); digits lie below 'A' and stay as they are.
    if (!ctrl && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
        text = QString(QChar(shift ? vk : (vk >= 'A' ? vk + 32 : vk)));
    int k = qtKeyOf(vk);
    // Qt reports Shift+Tab as a key of its own, and focus movement backwards depends on it.
    if (vk == VK_TAB && shift) k = Qt::Key_Backtab;
    sendKey(w, true, k, mods, text);
    sendKey(w, false, k, mods, text);
    if (alt) mods &= ~Qt::AltModifier, sendKey(w, false, Qt::Key_Alt, mods, {});
    if (ctrl) mods &= ~Qt::ControlModifier, sendKey(w, false, Qt::Key_Control, mods, {});
    if (shift) sendKey(w, false, Qt::Key_Shift, Qt::NoModifier, {});
    pumpPending();
}

// Reads the text from the Qt widget and not through the window calls, so a test sees what has
// really reached the screen side. Window titles come last, after the specific widget kinds;
// anything else gives an empty string.
std::string shown(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText().toStdString();
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->toPlainText().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (w && w->isWindow()) return w->windowTitle().toStdString();
    return {};
}

std::string shownCell(HWND lv, int row, int column) {
    auto* t = qobject_cast<QTreeWidget*>(widgetOf(lv));
    if (!t || row < 0 || row >= t->topLevelItemCount()) return {};
    return t->topLevelItem(row)->text(column).toStdString();
}

bool shownChecked(HWND wnd) {
    auto* b = qobject_cast<QAbstractButton*>(widgetOf(wnd));
    return b && b->isChecked();
}

std::string shownFontFamily(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    // QFontInfo describes the font that was actually matched, which can differ from the one the
    // widget asked for.
    return w ? QFontInfo(w->font()).family().toStdString() : std::string();
}

bool shownFixedPitch(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    return w && QFontInfo(w->font()).fixedPitch();
}

// Compares the width of the text in the widget's font with the room it has. A missing widget, or a
// kind not measured here, counts as fitting.
bool shownTextFits(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    if (!w) return true;
    auto advance = [w](QString t) {
        // Drops the mnemonic marks, which take no room. Doubled ones stand for a real ampersand
        // and are parked first: "Save && &Exit" is measured as "Save & Exit".
        t.replace("&&", "\x01").remove('&').replace("\x01", "&");
        return QFontMetrics(w->font()).horizontalAdvance(t);
    };
    if (auto* l = qobject_cast<QLabel*>(w)) return advance(l->text()) <= l->contentsRect().width();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return advance(g->title()) <= g->width();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        int mark = 0;
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton o;
            o.initFrom(b);
            // The text starts to the right of the box or radio mark, so that offset counts too: a
            // mark of 20 and a text of 75 need a width of 95.
            mark = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, w).left();
        }
        return mark + advance(b->text()) <= b->width();
    }
    return true;
}

RECT shownRect(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    if (!w) return RECT{};
    // Relative to the top-level window, not the screen or the parent. Right and bottom are
    // exclusive: a widget of 100 by 30 at (10, 20) gives {10, 20, 110, 50}.
    QPoint o = w->mapTo(w->window(), QPoint(0, 0));
    return RECT{o.x(), o.y(), o.x() + w->width(), o.y() + w->height()};
}

namespace {
QMenuBar* menuBarOf(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    // Direct children only, so the menu bar of a nested window is not mistaken for this one's.
    return w ? w->findChild<QMenuBar*>("mvxMenuBar", Qt::FindDirectChildrenOnly) : nullptr;
}

QAction* findAction(QMenu* m, UINT id) {
    for (QAction* a : m->actions()) {
        if (a->menu()) {
            // Only submenus that are open are entered, so an item counts as found only when a user
            // could see it. An action that opens a submenu is not compared itself.
            if (a->menu()->isVisible())
                if (QAction* f = findAction(a->menu(), id)) return f;
            continue;
        }
        // Separators are left out because an action without data reads as id 0.
        if (!a->isSeparator() && a->data().toUInt() == id) return a;
    }
    return nullptr;
}

// The open popups, top-level first.
std::vector<QMenu*> openPopups() {
    std::vector<QMenu*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) v.push_back(m);
    return v;
}

ShownItem itemOf(QAction* a) {
    // A null action returns this default item, with FOUND not set by this function.
    ShownItem s;
    if (!a) return s;
    s.found = true;
    s.enabled = a->isEnabled();
    s.checked = a->isChecked();
    s.text = a->text().toStdString();
    s.tip = a->toolTip().toStdString();
    return s;
}

QAction* buttonAction(HWND bar, UINT id) {
    auto* t = qobject_cast<QToolBar*>(widgetOf(bar));
    if (!t) return nullptr;
    for (QAction* a : t->actions())
        if (!a->isSeparator() && a->data().toUInt() == id) return a;
    return nullptr;
}
} // namespace

bool openMenu(HWND wnd, int index) {
    QMenuBar* bar = menuBarOf(wnd);
    if (!bar || index < 0 || index >= bar->actions().size()) return false;
    QAction* a = bar->actions()[index];
    if (!a->menu()) return false;
    // Other popups are closed first, since the lookups below search every open popup and could
    // find an item of the wrong menu.
    closeMenus();
    // popup() returns at once, unlike exec(), so the test keeps control while the menu is open.
    a->menu()->popup(bar->mapToGlobal(bar->actionGeometry(a).bottomLeft()));
    pumpPending();
    return a->menu()->isVisible();
}

// Works on menus that are already open, so openMenu has to come first. A disabled item gives false
// and leaves the menus open.
bool chooseMenuItem(HWND, UINT id) {
    for (QMenu* m : openPopups())
        if (QAction* a = findAction(m, id)) {
            if (!a->isEnabled()) return false;
            a->trigger();
            closeMenus();
            pumpPending();
            return true;
        }
    return false;
}

void closeMenus() {
    for (QMenu* m : openPopups())
        m->hide();
    pumpPending();
}

ShownItem shownMenuItem(HWND, UINT id) {
    for (QMenu* m : openPopups())
        if (QAction* a = findAction(m, id)) return itemOf(a);
    return ShownItem{};
}

ShownItem shownButton(HWND bar, UINT id) {
    return itemOf(buttonAction(bar, id));
}

bool clickButton(HWND bar, UINT id) {
    QAction* a = buttonAction(bar, id);
    auto* t = qobject_cast<QToolBar*>(widgetOf(bar));
    QWidget* b = a && t ? t->widgetForAction(a) : nullptr;
    // A null action also leaves B null, so the enabled test is reached only with a valid action.
    if (!b || !a->isEnabled()) return false;
    QPoint c = b->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, c, b->mapToGlobal(c), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, c, b->mapToGlobal(c), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &press);
    // Pumped between press and release, so that the program handles the pressed state before the
    // button comes up.
    pumpPending();
    QCoreApplication::sendEvent(b, &release);
    pumpPending();
    return true;
}

bool dropFiles(HWND wnd, const std::vector<std::string>& paths, int x, int y) {
    QWidget* w = widgetOf(wnd);
    if (!w) return false;
    // Each coordinate is centred on its own: (-1, 5) means the middle of the width at height 5.
    QPoint at(x < 0 ? w->width() / 2 : x, y < 0 ? w->height() / 2 : y);
    QWidget* target = w->childAt(at) ? w->childAt(at) : w;
    QPoint local = target == w ? at : target->mapFrom(w, at);
    // The events only refer to this data, so it must live until both have been handled and is
    // deleted here afterwards.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    QDragEnterEvent enter(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    bool taken = enter.isAccepted();
    // As in a real drag, the drop follows only if the enter event was accepted. The result then
    // depends on the drop being accepted as well.
    if (taken) {
        QDropEvent drop(QPointF(local), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        taken = drop.isAccepted();
    }
    delete data;
    pumpPending();
    return taken;
}

bool shownMinimum(HWND wnd, int w, int h) {
    QWidget* q = widgetOf(wnd);
    return q && q->minimumSize() == QSize(w, h);
}

RECT shownCheckBox(HWND lv, int row) {
    auto* t = qobject_cast<QTreeWidget*>(widgetOf(lv));
    if (!t || row < 0 || row >= t->topLevelItemCount()) return RECT{};
    QTreeWidgetItem* it = t->topLevelItem(row);
    QStyleOptionViewItem opt;
    opt.initFrom(t->viewport());
    opt.rect = t->visualItemRect(it);
    // Without this feature flag the style would lay out the row with no room for a check box.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    opt.checkState = it->checkState(0);
    QRect r = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, t);
    // The item's rectangle is relative to the viewport; this shift makes it relative to the list
    // itself, so its points can be passed to click().
    r.translate(t->viewport()->pos());
    // QRect's right() is the last pixel inside, hence the 1: left 4 and width 13 give right() 16
    // and an exclusive edge of 17.
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

std::string shownTip(HWND tip) {
    char buf[1024];
    // BUF is not initialised, so it is read only when the call reports that a tip text was stored.
    return MvxShownTipText(tip, buf, sizeof buf) ? std::string(buf) : std::string();
}

bool grab(HWND wnd, const std::string& file) {
    QWidget* w = widgetOf(wnd);
    return w && w->grab().save(QString::fromStdString(file), "PNG");
}

// Registers this object as the responder's context, so it has to stay alive and in place until its
// destructor runs.
BoxScript::BoxScript() {
    MvxSetBoxResponder(&BoxScript::respond, this);
}

BoxScript::~BoxScript() {
    // Sets no responder instead of restoring an earlier one, so scripts should not be nested.
    // Answers still waiting mean that an expected box did not appear, and the test fails.
    MvxSetBoxResponder(nullptr, nullptr);
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " scripted box answers left unused";
}

int BoxScript::respond(void* ctx, const MvxBoxInfo* box) {
    auto* self = static_cast<BoxScript*>(ctx);
    CWinApp* app = AfxGetApp();
    // Recorded before an answer is looked for, so boxes that the script did not expect are listed
    // too.
    self->m_shown.push_back(
        Shown{box->text, box->caption, box->type, app ? app->m_dwPromptContext : 0});
    if (self->m_answers.empty()) {
        ADD_FAILURE() << "message box not answered by the script: \"" << box->text << "\"";
        // The test has failed by now, but the box still needs a result for the program to go on.
        // The refusing answer is chosen: No where the box has no Cancel, and OK where that is the
        // one button.
        UINT kind = box->type & MB_TYPEMASK;
        return kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL;
    }
    // Copied and removed before it is used, because its action may bring up another box. The
    // nested call to this function must then find the next answer at the front.
    Step step = self->m_answers.front();
    self->m_answers.erase(self->m_answers.begin());
    return step.act ? step.act(box->box) : step.id;
}

} // namespace mvxtest
