// The tab control: a row of tabs over a framed display area that the
// program fills with its own child windows. A change by the user asks the
// parent first (TCN_SELCHANGING), then tells it (TCN_SELCHANGE); a change
// by message tells nobody.
#include "mfc/commctl.h"

#include "controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>

#include <algorithm>
#include <vector>

namespace {

// Replaces the mouse handling of QTabBar, so that a click changes the tab through userSelect() and
// the parent is asked first. Messages from the program set the index directly and skip the
// notifications.
class TabBar : public QTabBar {
  public:
    TabBar(HWND h, QWidget* parent) : QTabBar(parent), m_hwnd(h) {
        setDrawBase(false);
        setExpanding(false);
        setUsesScrollButtons(true);
        setFocusPolicy(Qt::NoFocus);
    }
    // Selects tab I as the user does: the parent may refuse.
    void userSelect(int i) {
        // Callers pass the index unchecked: tabAt() gives -1 beside the tabs, and the arrow keys
        // can go one past either end. The current tab is ignored too, so the parent hears of real
        // changes.
        if (i < 0 || i >= count() || i == currentIndex()) return;
        NMHDR hdr{};
        if (mvxNotifyParent(m_hwnd, TCN_SELCHANGING, &hdr)) return;
        if (!IsWindow(m_hwnd)) return;
        setCurrentIndex(i);
        // Sent after the index has changed, so a parent that asks with TCM_GETCURSEL gets the new
        // tab.
        NMHDR done{};
        mvxNotifyParent(m_hwnd, TCN_SELCHANGE, &done);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) userSelect(tabAt(e->position().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent*) override {}
    // QTabBar would change the tab on a wheel turn without asking the parent.
    void wheelEvent(QWheelEvent*) override {}

  private:
    HWND m_hwnd;
};

// Holds the bar and one program value for each tab. The entry data[i] belongs to tab i, so
// inserting or deleting a tab must change both in the same place.
class TabWidget : public MvxColoured<QWidget> {
  public:
    TabWidget(HWND h, QWidget* parent) : MvxColoured<QWidget>(h, WM_CTLCOLORDLG, parent) {
        bar = new TabBar(h, this);
        // The bar itself takes no focus, so the arrow keys arrive in keyPressEvent() of this
        // widget.
        setFocusPolicy(Qt::StrongFocus);
    }
    TabBar* bar;
    std::vector<LPARAM> data;

    // The font sets a least height, so that a bar without tabs still takes up a row: a font height
    // of 16 gives at least 26.
    int barHeight() const { return std::max(bar->sizeHint().height(), fontMetrics().height() + 10); }

  protected:
    void resizeEvent(QResizeEvent*) override { bar->setGeometry(0, 0, width(), barHeight()); }
    void paintEvent(QPaintEvent* e) override {
        MvxColoured<QWidget>::paintEvent(e);
        QPainter p(this);
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        // The frame starts on the last pixel row of the bar so that the two join. With a height of
        // 200 and a bar of 26 it begins at 25 and is 175 high, ending at the widget's edge.
        opt.rect = QRect(0, barHeight() - 1, width(), height() - barHeight() + 1);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Left) bar->userSelect(bar->currentIndex() - 1);
        else if (e->key() == Qt::Key_Right) bar->userSelect(bar->currentIndex() + 1);
        else QWidget::keyPressEvent(e);
    }
};

TabWidget* tabOf(HWND h) {
    return dynamic_cast<TabWidget*>(mvxWidget(h));
}

QWidget* makeTab(HWND h, DWORD, QWidget* parent) {
    return new TabWidget(h, parent);
}

LRESULT CALLBACK tabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    TabWidget* t = tabOf(h);
    if (!t) return DefWindowProcA(h, msg, wp, lp);
    QTabBar* bar = t->bar;
    int count = bar->count();
    // Read for every message, but they mean an index and an item just in the cases that use them
    // so.
    int i = static_cast<int>(wp);
    auto* item = reinterpret_cast<TCITEMA*>(lp);
    switch (msg) {
    case WM_GETDLGCODE:
        // Without this answer a dialog would use the arrow keys to move between its controls.
        return DLGC_WANTARROWS;
    case TCM_GETITEMCOUNT:
        return count;
    case TCM_INSERTITEMA: {
        if (!item || i < 0) return -1;
        // An index past the end appends: 99 with three tabs inserts at 3.
        int at = std::min(i, count);
        // Keeps the bar's own signals from reporting a change that the program made.
        QSignalBlocker quiet(bar);
        bar->insertTab(at, (item->mask & TCIF_TEXT) ? qstr(item->pszText) : QString());
        t->data.insert(t->data.begin() + at, (item->mask & TCIF_PARAM) ? item->lParam : 0);
        // The first tab is the selection.
        if (count == 0) bar->setCurrentIndex(0);
        t->update();
        return at;
    }
    case TCM_SETITEMA:
        if (!item || i < 0 || i >= count) return FALSE;
        if (item->mask & TCIF_TEXT) bar->setTabText(i, qstr(item->pszText));
        if (item->mask & TCIF_PARAM) t->data[static_cast<size_t>(i)] = item->lParam;
        return TRUE;
    case TCM_GETITEMA:
        if (!item || i < 0 || i >= count) return FALSE;
        if ((item->mask & TCIF_TEXT) && item->pszText)
            mvxCopyOut(bar->tabText(i).toStdString(), item->pszText,
                       static_cast<size_t>(std::max(0, item->cchTextMax)));
        if (item->mask & TCIF_PARAM) item->lParam = t->data[static_cast<size_t>(i)];
        return TRUE;
    case TCM_DELETEITEM: {
        if (i < 0 || i >= count) return FALSE;
        QSignalBlocker quiet(bar);
        bar->removeTab(i);
        t->data.erase(t->data.begin() + i);
        return TRUE;
    }
    case TCM_DELETEALLITEMS: {
        QSignalBlocker quiet(bar);
        // Asks the bar each time, because count was read before the loop and does not shrink.
        while (bar->count())
            bar->removeTab(0);
        t->data.clear();
        return TRUE;
    }
    case TCM_GETCURSEL:
        return bar->currentIndex();
    case TCM_SETCURSEL: {
        if (i < 0 || i >= count) return -1;
        int old = bar->currentIndex();
        QSignalBlocker quiet(bar);
        bar->setCurrentIndex(i);
        return old;
    }
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        if (!r || i < 0 || i >= count) return FALSE;
        // Moves the rectangle from the bar's coordinates to the control's. QRect's right and
        // bottom are the last pixels inside while those of RECT lie just outside, hence the 1
        // added below.
        QRect q = bar->tabRect(i).translated(bar->pos());
        *r = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
        return TRUE;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        if (!r) return 0;
        // Uses the same bar height as the painting, so that the area stays below the tabs. With a
        // bar of 26, a window rectangle of 0, 0, 200, 150 gives a display area of 4, 28, 196, 146;
        // a nonzero wp does the reverse.
        int top = t->barHeight() + 2, edge = 4;
        if (wp) {
            r->left -= edge;
            r->top -= top;
            r->right += edge;
            r->bottom += edge;
        } else {
            r->left += edge;
            r->top += top;
            r->right -= edge;
            r->bottom -= edge;
        }
        return 0;
    }
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

} // namespace

void mvxRegisterTabControl() {
    mvxRegisterClass("SysTabControl32", tabProc, 0, makeTab);
}

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysTabControl32", "", style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int item, LPCSTR text) {
    TCITEMA t{};
    t.mask = TCIF_TEXT;
    // The item's text pointer is not const because TCM_GETITEMA writes through it; inserting just
    // reads the text.
    t.pszText = const_cast<LPSTR>(text);
    return InsertItem(item, &t);
}
