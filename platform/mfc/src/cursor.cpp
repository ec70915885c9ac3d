// Cursors (the standard shapes and the program's pictures), the caret (one
// a thread, a small widget over its window), the window under a point, the
// double-click time and scrolling a window's pixels.
#include "backend.h"

#include "restext.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QStyleHints>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Ids without a case of their own, 32512 and 32516 among them, fall to the arrow, and so does a
// picture handle that cursorOf could not resolve.
Qt::CursorShape shapeOf(uint32_t id) {
    switch (id) {
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    case 32642:
        return Qt::SizeFDiagCursor;
    case 32643:
        return Qt::SizeBDiagCursor;
    case 32644:
        return Qt::SizeHorCursor;
    case 32645:
        return Qt::SizeVerCursor;
    case 32646:
        return Qt::SizeAllCursor;
    case 32648:
        return Qt::ForbiddenCursor;
    case 32649:
        return Qt::PointingHandCursor;
    case 32650:
        return Qt::BusyCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// This accepts more ids than shapeOf has cases for: 32640, for example, loads successfully and is
// drawn as an arrow.
bool isStandard(uint32_t id) {
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

// The handle last given to SetCursor. SetCursor also reads it to know whether it has an override
// cursor to take back.
HCURSOR g_cursor;

// The program's cursor pictures, by handle (from kPictureBase up).
constexpr uint32_t kPictureBase = 0x20000;
struct Picture {
    std::string key;
    QImage image;
    int hotX = 0, hotY = 0;
};
// Guards the picture list, in loadPicture as well as in cursorOf.
std::mutex g_picMx;
// Entries are only appended. A handle is kPictureBase plus an index, so removing or reordering
// entries would make handles already given out mean other pictures.
std::vector<Picture>& pictures() {
    static auto* p = new std::vector<Picture>;
    return *p;
}

// Id 7 becomes "#7", so numbered and named resources can share one list of keys.
std::string resourceKey(LPCSTR name) {
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                : std::string(name);
}

// A CURSOR resource's picture; null when there is none or it is no XPM.
HCURSOR loadPicture(LPCSTR name) {
    const std::string key = resourceKey(name);
    // The lock is held from the search to the push_back. Otherwise two threads could both miss the
    // same key and add it twice, or compute a handle from a size the other has changed.
    std::lock_guard<std::mutex> lk(g_picMx);
    auto& all = pictures();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].key == key) return HCURSOR(kPictureBase + static_cast<uint32_t>(i));
    // A failure from here on adds nothing to the list, so the next call for the same name tries
    // again.
    const std::string* body = mvxFindResource("CURSOR", name);
    if (!body) return nullptr;
    std::vector<std::string> lines;
    MvxResText t(body->c_str(), "CURSOR");
    MvxResToken tok;
    while (t.next(tok))
        if (tok.kind == MvxResToken::String) lines.push_back(tok.text);
    if (lines.empty()) return nullptr;
    std::vector<const char*> xpm;
    // The pointers refer to the strings in lines, which must therefore stay unchanged until QImage
    // has read them.
    for (const std::string& l : lines) xpm.push_back(l.c_str());
    xpm.push_back(nullptr);
    Picture p{key, QImage(xpm.data()), 0, 0};
    if (p.image.isNull()) return nullptr;
    int w, h, n, cpp, hx, hy;
    // The first XPM string holds width, height, colours and characters per pixel, then optionally
    // the hot spot. "32 32 2 1 4 5" reads six numbers and puts it at 4,5; "32 32 2 1" reads four
    // and leaves it at 0,0.
    if (sscanf(lines[0].c_str(), "%d %d %d %d %d %d", &w, &h, &n, &cpp, &hx, &hy) == 6) {
        // A hot spot outside the picture moves to its edge: 40 in a picture 32 wide becomes 31.
        // The null test above ensures that the upper bound is not below 0.
        p.hotX = std::clamp(hx, 0, p.image.width() - 1);
        p.hotY = std::clamp(hy, 0, p.image.height() - 1);
    }
    all.push_back(std::move(p));
    return HCURSOR(kPictureBase + static_cast<uint32_t>(all.size() - 1));
}

QCursor cursorOf(HCURSOR c) {
    if (c.v >= kPictureBase) {
        std::lock_guard<std::mutex> lk(g_picMx);
        const size_t i = c.v - kPictureBase;
        // An index past the list falls through to shapeOf, which answers with the arrow.
        if (i < pictures().size()) {
            const Picture& p = pictures()[i];
            return QCursor(QPixmap::fromImage(p.image), p.hotX, p.hotY);
        }
    }
    return QCursor(shapeOf(c.v));
}

struct Caret {
    HWND hwnd;
    int w = 0, h = 0;
    POINT pos{0, 0};
    // A count, not a flag: the caret shows only at 0. After one HideCaret on a new caret it is 2,
    // and two ShowCaret calls are needed.
    int hidden = 1; // created hidden
    QWidget* widget = nullptr;
};
thread_local Caret t_caret;
UINT g_blink = 530;

// Brings the widget in line with t_caret, and makes it on first use as a child of the caret's
// window. Callers change the fields first and then call this.
void showCaret() {
    Caret& c = t_caret;
    QWidget* host = mvxWidget(c.hwnd);
    if (!host) return;
    if (!c.widget) {
        c.widget = new QWidget(host);
        // Clicks on the caret go to the window below it.
        c.widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        c.widget->setAutoFillBackground(true);
        QPalette p = c.widget->palette();
        p.setColor(QPalette::Window, Qt::black);
        c.widget->setPalette(p);
    }
    // The position is in client coordinates, while the widget's also count the inset at the top: y
    // 10 with an inset of 20 gives 30.
    c.widget->setGeometry(c.pos.x, c.pos.y + MvxGetClientInset(c.hwnd), std::max(1, c.w),
                          std::max(1, c.h));
    c.widget->setVisible(c.hidden == 0);
    // Raised so that sibling widgets in the same window do not cover it.
    if (c.hidden == 0) c.widget->raise();
}

} // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name) {
    auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    // A system cursor (no instance, a numeric id) skips the picture search. With an instance the
    // search decides alone: if it fails, even a standard id ends in the error below.
    if (name && (inst || !IS_INTRESOURCE(name)))
        if (HCURSOR c = loadPicture(name)) return c;
    if (inst || !IS_INTRESOURCE(name) || !isStandard(id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return HCURSOR(id);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    HCURSOR old = g_cursor;
    // Setting the same cursor again, which programs may do on each mouse move, leaves the toolkit
    // alone.
    if (old == cursor) return old;
    g_cursor = cursor;
    if (!qApp) return old;
    // Override cursors form a stack. The old one is taken off before the new one goes on, so at
    // most one from here is there; a null cursor only takes off.
    if (old) QApplication::restoreOverrideCursor();
    // An arrow is the toolkit's own cursor.
    if (cursor && cursor.v != 32512)
        QApplication::setOverrideCursor(cursorOf(cursor));
    else if (cursor)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    return old;
}

HCURSOR WINAPI GetCursor(void) {
    return g_cursor;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    // Before the application object exists the answer is 0,0 with success.
    const QPoint p = qApp ? QCursor::pos() : QPoint();
    point->x = p.x();
    point->y = p.y();
    return TRUE;
}

UINT WINAPI GetDoubleClickTime(void) {
    return qApp ? static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval())
                : 500;
}

BOOL WINAPI SetDoubleClickTime(UINT ms) {
    if (!qApp) return FALSE;
    // As in the Windows call, 0 asks for the default, 500 ms.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms ? static_cast<int>(ms) : 500);
    return TRUE;
}

namespace {
// Screen coordinates, with the right and bottom edges outside: a window from 0 to 10 holds 9 but
// not 10.
bool holds(HWND h, POINT pt) {
    RECT r;
    return GetWindowRect(h, &r) && pt.x >= r.left && pt.y >= r.top && pt.x < r.right &&
           pt.y < r.bottom;
}
} // namespace

HWND WINAPI WindowFromPoint(POINT pt) {
    if (!qApp) return HWND();
    // The toolkit knows which top-level window the display shows there
    // (another program's too); inside it the windows' own rectangles count.
    QWidget* top = QApplication::topLevelAt(QPoint(pt.x, pt.y));
    HWND h = top ? mvxHwndOf(top) : HWND();
    // No window is returned where the top-level one is not ours, or where its own rectangle does
    // not hold the point.
    if (!h || !holds(h, pt)) return HWND();
    for (bool deeper = true; deeper;) {
        deeper = false;
        // Each round goes one level down, into the first visible child that holds the point. The
        // search ends when no child does.
        for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!IsWindowVisible(c) || !holds(c, pt)) continue;
            // A disabled child is not entered, nor are siblings behind it tried: its parent is the
            // answer.
            if (!IsWindowEnabled(c)) return h;
            h = c;
            deeper = true;
            break;
        }
    }
    return h;
}

// The point is in the parent's client coordinates, and only direct children are searched, hidden
// and disabled ones included. A point outside the client area gives null, one on no child gives
// the parent itself.
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) {
    RECT rc;
    if (!GetClientRect(parent, &rc) || pt.x < rc.left || pt.y < rc.top || pt.x >= rc.right ||
        pt.y >= rc.bottom)
        return HWND();
    POINT screen = pt;
    ClientToScreen(parent, &screen);
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (holds(c, screen)) return c;
    return parent;
}

void mvxApplyClassCursor(HWND hwnd, QWidget* w) {
    auto id = static_cast<uint32_t>(GetClassLongA(hwnd, GCLP_HCURSOR));
    // Only standard shapes other than the arrow are set; for other values the widget keeps the
    // cursor it has.
    if (isStandard(id) && id != 32512) w->setCursor(QCursor(shapeOf(id)));
}

BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP, int w, int h) {
    if (!IsWindow(hwnd)) return FALSE;
    // A thread has one caret, so a new one replaces the old, even in another window.
    DestroyCaret();
    t_caret.hwnd = hwnd;
    t_caret.w = w ? w : GetSystemMetrics(SM_CXBORDER);
    t_caret.h = h ? h : GetSystemMetrics(SM_CYBORDER);
    // The caret stays hidden until ShowCaret, which also makes its widget.
    t_caret.hidden = 1;
    t_caret.pos = POINT{0, 0};
    return TRUE;
}

BOOL WINAPI DestroyCaret(void) {
    if (!t_caret.hwnd) return FALSE;
    // Deleted before the reset below, which drops the pointer.
    delete t_caret.widget;
    t_caret = Caret{};
    return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y) {
    if (!t_caret.hwnd) return FALSE;
    t_caret.pos = POINT{x, y};
    // Without a widget the position is just stored, and the first showCaret uses it.
    if (t_caret.widget) showCaret();
    return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT pt) {
    if (!t_caret.hwnd || !pt) return FALSE;
    *pt = t_caret.pos;
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND hwnd) {
    // A null window means whichever window has the thread's caret. Refusing at 0 keeps the count
    // from going negative.
    if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd) || t_caret.hidden == 0) return FALSE;
    --t_caret.hidden;
    showCaret();
    return TRUE;
}

BOOL WINAPI HideCaret(HWND hwnd) {
    if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) return FALSE;
    ++t_caret.hidden;
    showCaret();
    return TRUE;
}

BOOL WINAPI MvxCaretShown(void) {
    // The count alone is not enough: isVisible is also false while the window around the caret is
    // hidden.
    return t_caret.hwnd && t_caret.hidden == 0 && t_caret.widget && t_caret.widget->isVisible()
               ? TRUE
               : FALSE;
}

UINT WINAPI GetCaretBlinkTime(void) {
    return g_blink;
}

BOOL WINAPI SetCaretBlinkTime(UINT ms) {
    g_blink = ms;
    return TRUE;
}

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN,
                          LPRECT update, UINT flags) {
    if (!IsWindow(hwnd)) return ERROR;
    RECT c{};
    GetClientRect(hwnd, &c);
    RECT area = scroll ? *scroll : c;
    if (clip) {
        area.left = std::max(area.left, clip->left);
        area.top = std::max(area.top, clip->top);
        area.right = std::min(area.right, clip->right);
        area.bottom = std::min(area.bottom, clip->bottom);
    }
    // Nothing is left after clipping, so neither pixels nor child windows move.
    if (area.right <= area.left || area.bottom <= area.top) {
        if (update) *update = RECT{};
        return NULLREGION;
    }
    // The band the move uncovers (one side of each direction).
    RECT band{};
    // In an area from 0 to 100, dx 30 uncovers 0 to 30 and dx -30 uncovers 70 to 100. A move wider
    // than the area is cut to the whole area.
    if (dx > 0)
        band = RECT{area.left, area.top, std::min<LONG>(area.right, area.left + dx), area.bottom};
    else if (dx < 0)
        band = RECT{std::max<LONG>(area.left, area.right + dx), area.top, area.right, area.bottom};
    if (dy > 0) {
        RECT b{area.left, area.top, area.right, std::min<LONG>(area.bottom, area.top + dy)};
        // A diagonal move uncovers an L shape, which one rectangle cannot describe, so the whole
        // area is reported.
        band = dx ? area : b;
    } else if (dy < 0) {
        RECT b{area.left, std::max<LONG>(area.top, area.bottom + dy), area.right, area.bottom};
        band = dx ? area : b;
    }
    if (update) *update = band;
    // All direct children move, wherever they lie relative to the scrolled area. Their screen
    // position is turned into client coordinates because SetWindowPos places a child that way.
    if (flags & SW_SCROLLCHILDREN)
        for (HWND ch = GetWindow(hwnd, GW_CHILD); ch; ch = GetWindow(ch, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(ch, &r);
            POINT o{r.left, r.top};
            ScreenToClient(hwnd, &o);
            SetWindowPos(ch, HWND(), o.x + dx, o.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    if (QWidget* w = mvxWidget(hwnd)) {
        // From here the coordinates are the widget's, shifted down by the inset.
        int top = MvxGetClientInset(hwnd);
        // The toolkit moves the pixels and repaints the uncovered part.
        const QRect moved(area.left, area.top + top, area.right - area.left,
                          area.bottom - area.top);
        w->scroll(dx, dy, moved);
        mvxNotePending(hwnd, moved);
    } else if (flags & SW_INVALIDATE) {
        InvalidateRect(hwnd, &band, (flags & SW_ERASE) ? TRUE : FALSE);
    }
    // The caret's position is not changed by the scroll; showCaret puts the widget back there and
    // on top.
    if (t_caret.hwnd == hwnd && t_caret.widget) showCaret();
    return band.right > band.left && band.bottom > band.top ? SIMPLEREGION : NULLREGION;
}

// Child windows go along only when the whole client area scrolls, that is, when no scroll
// rectangle is given.
BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, HRGN(), nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR
               ? TRUE
               : FALSE;
}
