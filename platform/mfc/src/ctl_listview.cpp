// The list view in report view: columns, items with texts, data and
// states, column clicks, selection and label editing through an edit
// control of its own.
#include "controls.h"

#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

// Emulates the Windows report list view on a flat QTreeWidget, and loads the image strips used for
// its state images. Messages arrive in listViewProc, which reads or changes the tree; Qt signals
// go the other way and become parent notifications through notifyItem. The view's quiet flag joins
// the two: it is set while a message is handled and lifted for user input, so only the user's
// changes are reported. Label editing opens a separate edit window, which beginLabelEdit creates
// and endLabelEdit closes after asking the parent.
struct MvxImageList {
    std::vector<QPixmap> images;
};

namespace {

// Window property under which the label edit keeps the procedure that labelEditProc replaced.
constexpr char kEditProp[] = "MvxLabelEdit";

// The tree widget together with the state that has to last between messages, such as the open
// label edit and a press still waiting for its release.
class ListView : public MvxColoured<QTreeWidget> {
  public:
    using MvxColoured<QTreeWidget>::MvxColoured;
    HWND edit;         // the label edit that is open
    int editItem = -1; // and its item
    // Set while endLabelEdit runs. Destroying the edit can take its focus and so call endLabelEdit
    // again, which this stops.
    bool ending = false;
    // Set by listViewProc during a message; the selection and check-box handlers then send
    // nothing.
    bool quiet = false;
    DWORD ex = 0; // extended styles
    // Borrowed, not owned: the view never deletes it, so the list must live as long as it is set
    // here.
    HIMAGELIST stateImages = nullptr;
    bool ownClick = false; // a press the toolkit did not get
    int editWait = 0;      // bumped when a pending label edit is called off
    POINT press{};         // where the last press was

    // The state image's place in ITEM's first cell (viewport coordinates).
    QRect stateIconRect(QTreeWidgetItem* it) {
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        opt.rect = visualItemRect(it);
        // The cell's left edge comes from the header, so it follows horizontal scrolling.
        opt.rect.setLeft(header()->sectionViewportPosition(0));
        opt.rect.setWidth(columnWidth(0));
        // Without this feature the style reserves no room for an icon and the rectangle would be
        // of no use.
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = it->icon(0);
        return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
    }
};

constexpr int kCheckRole = Qt::UserRole + 1; // the check state last told
constexpr int kStateRole = Qt::UserRole + 2; // the state image of a state image list

bool hasChecks(const ListView* v) {
    return v->ex & LVS_EX_CHECKBOXES;
}

// State image 1 (unchecked) or 2 (checked) of a check-box list view's item.
void makeCheckable(QTreeWidgetItem* it, bool checked) {
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // Stored before the box itself changes, so the itemChanged handler finds both values equal and
    // does not report a change made by code.
    it->setData(0, kCheckRole, checked);
    it->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Null when the window has no ListView. Parent notifications can destroy the window, so
// endLabelEdit looks the view up again after sending one.
ListView* viewOf(HWND h) {
    return dynamic_cast<ListView*>(mvxWidget(h));
}

int rowOf(ListView* v, QTreeWidgetItem* it) {
    return it ? v->indexOfTopLevelItem(it) : -1;
}

// The item's lParam is kept in column 0 under Qt::UserRole, whichever column a message is about.
LPARAM itemData(QTreeWidgetItem* it) {
    return static_cast<LPARAM>(it->data(0, Qt::UserRole).toLongLong());
}

void notifyItem(HWND h, UINT code, int item, int sub, UINT newState = 0, UINT oldState = 0) {
    NMLISTVIEW nm{};
    // Only clicks carry a point: where the button went down.
    if (ListView* v = viewOf(h); v && (code == NM_CLICK || code == NM_DBLCLK)) nm.ptAction = v->press;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    // Equal states, as in clicks where both are 0, mean that no change is reported.
    nm.uChanged = newState != oldState ? LVIF_STATE : 0;
    // Column clicks pass item -1, so lParam is filled in only for an existing row.
    if (ListView* v = viewOf(h); v && item >= 0 && item < v->topLevelItemCount())
        nm.lParam = itemData(v->topLevelItem(item));
    mvxNotifyParent(h, code, &nm.hdr);
}

void endLabelEdit(HWND lv, bool keep);

// Procedure of the label edit, in front of the edit control's own. It turns Enter, Escape and loss
// of focus into the end of the edit.
LRESULT CALLBACK labelEditProc(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(e, kEditProp));
    HWND lv = GetParent(e);
    // Asks for all keys, or a dialog would take Enter and Escape for its default and cancel
    // buttons.
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcA(old, e, msg, wp, lp);
    if (msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
        endLabelEdit(lv, wp == VK_RETURN);
        return 0;
    }
    // The characters that belong to Enter and Escape (27) are swallowed, as the keys were dealt
    // with above.
    if (msg == WM_CHAR && (wp == '\r' || wp == 27)) return 0;
    LRESULT r = CallWindowProcA(old, e, msg, wp, lp);
    // Clicking elsewhere keeps the text, like Enter. The old procedure runs first, since
    // endLabelEdit destroys this window.
    if (msg == WM_KILLFOCUS) endLabelEdit(lv, true);
    return r;
}

HWND beginLabelEdit(HWND lv, int item) {
    ListView* v = viewOf(lv);
    if (!v || item < 0 || item >= v->topLevelItemCount()) return nullptr;
    // Only one label can be open, so an earlier one is finished and its text offered to the
    // parent.
    if (v->edit) endLabelEdit(lv, true);
    QTreeWidgetItem* it = v->topLevelItem(item);
    // A local copy, because the notification passes a pointer into it.
    std::string text = it->text(0).toStdString();
    NMLVDISPINFOA info{};
    info.item.iItem = item;
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.pszText = text.data();
    info.item.lParam = itemData(it);
    if (mvxNotifyParent(lv, LVN_BEGINLABELEDITA, &info.hdr)) return nullptr; // refused
    // Must come before the rectangle is taken, since scrolling moves the row.
    v->scrollToItem(it);
    // The edit is a child of the list view, not of its viewport, so the viewport's offset, such as
    // the header's height, is added.
    QRect r = v->visualItemRect(it).translated(v->viewport()->pos());
    r.setWidth(std::max(r.width(), v->columnWidth(0)));
    HWND e = CreateWindowExA(0, "Edit", text.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left(), r.top(),
                             r.width(), r.height() + 4, lv, nullptr, nullptr, nullptr);
    if (!e) return nullptr;
    // SetWindowLongPtrA returns the former procedure, which goes straight into the property where
    // labelEditProc looks for it.
    SetPropA(e, kEditProp,
             reinterpret_cast<HANDLE>(
                 SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(labelEditProc))));
    // Puts the edit above the viewport, which would otherwise cover it.
    if (QWidget* w = mvxWidget(e)) w->raise();
    v->edit = e;
    v->editItem = item;
    SetFocus(e);
    // From 0 to -1 selects the whole label, so typing replaces it.
    SendMessageA(e, EM_SETSEL, 0, -1);
    return e;
}

// Closes the edit, then lets the parent decide about the text. With keep false the parent gets a
// null text and the label stays as it was.
void endLabelEdit(HWND lv, bool keep) {
    ListView* v = viewOf(lv);
    if (!v || !v->edit || v->ending) return;
    v->ending = true;
    HWND e = v->edit;
    int item = v->editItem;
    // The text has to be read before the window goes; at most 1023 bytes fit beside the
    // terminator.
    char buf[1024];
    GetWindowTextA(e, buf, sizeof buf);
    NMLVDISPINFOA info{};
    info.item.iItem = item;
    info.item.mask = LVIF_TEXT;
    info.item.pszText = keep ? buf : nullptr;
    // The row may have been deleted while its label was open.
    if (item < v->topLevelItemCount()) info.item.lParam = itemData(v->topLevelItem(item));
    // Asked before the edit is destroyed. Focus returns to the list only if the edit still had it,
    // so it is not pulled away from a control the user has moved to.
    bool focused = GetFocus() == e;
    // Cleared before the parent is told, so its handler no longer finds an open edit through
    // LVM_GETEDITCONTROL.
    v->edit = nullptr;
    v->editItem = -1;
    DestroyWindow(e);
    if (focused) SetFocus(lv);
    // The parent answers TRUE to take the new label.
    if (mvxNotifyParent(lv, LVN_ENDLABELEDITA, &info.hdr) && keep && (v = viewOf(lv)) &&
        item < v->topLevelItemCount())
        v->topLevelItem(item)->setText(0, qstr(buf));
    // The parent may have destroyed the list in its handler, hence the fresh lookup.
    if ((v = viewOf(lv))) v->ending = false;
}

// Builds the Windows state bits of row i, which must exist. The state image number sits in bits 12
// to 15: a selected, focused and checked row gives 0x2 | 0x1 | 0x2000 = 0x2003.
UINT stateOf(ListView* v, int i) {
    QTreeWidgetItem* it = v->topLevelItem(i);
    UINT s = 0;
    if (it->isSelected()) s |= LVIS_SELECTED;
    if (v->currentItem() == it) s |= LVIS_FOCUSED;
    if (hasChecks(v)) s |= INDEXTOSTATEIMAGEMASK(it->checkState(0) == Qt::Checked ? 2 : 1);
    else if (v->stateImages) s |= INDEXTOSTATEIMAGEMASK(it->data(0, kStateRole).toUInt() & 15);
    return s;
}

// State image IMAGE (1-based; 0 none) of the state image list on the item.
void showStateImage(ListView* v, QTreeWidgetItem* it, UINT image) {
    // Remembered even when no image list is set or the number is too high, so LVM_SETIMAGELIST can
    // show it later.
    it->setData(0, kStateRole, image);
    const std::vector<QPixmap>* all = v->stateImages ? &v->stateImages->images : nullptr;
    // Image 1 is element 0 of the vector; 0 or a number past the end clears the icon.
    if (all && image >= 1 && image <= all->size()) it->setIcon(0, QIcon((*all)[image - 1]));
    else it->setIcon(0, QIcon());
}

// LVM_HITTEST in report view: the first column's state image and label;
// other columns are no item unless the whole row selects.
int hitTest(ListView* v, LVHITTESTINFO* info) {
    // Set first, so every early return leaves a complete "nothing hit" answer.
    info->flags = LVHT_NOWHERE;
    info->iItem = -1;
    info->iSubItem = 0;
    const QPoint vp = v->viewport()->mapFrom(v, QPoint(info->pt.x, info->pt.y));
    // The point is given relative to the whole control; one on the header lies outside the
    // viewport and hits no item.
    QTreeWidgetItem* it = v->viewport()->rect().contains(vp) ? v->itemAt(vp) : nullptr;
    if (!it) return -1;
    const int left = v->header()->sectionViewportPosition(0);
    const bool first = vp.x() >= left && vp.x() < left + v->columnWidth(0);
    if (!first && !(v->ex & LVS_EX_FULLROWSELECT)) return -1;
    info->iItem = rowOf(v, it);
    // Everything from the column's left edge through the icon counts as the state image.
    // QRect::right() is the last pixel inside: with an icon at 4 to 19, x = 19 is the image and x
    // = 20 the label.
    const bool state = v->stateImages && !hasChecks(v) && it->data(0, kStateRole).toUInt() &&
                       first && vp.x() < v->stateIconRect(it).right() + 1;
    info->flags = state ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
    return info->iItem;
}

// A press that a list with state images takes itself: on a state image, or
// beside the first column of a row that does not select whole.
bool ownPress(ListView* v, POINT p) {
    if (!v->stateImages || hasChecks(v)) return false;
    LVHITTESTINFO hit{p, 0, -1, 0};
    // On an item only the state image is taken; the label goes on to the toolkit for normal
    // selection.
    if (hitTest(v, &hit) >= 0) return hit.flags == LVHT_ONITEMSTATEICON;
    const QPoint vp = v->viewport()->mapFrom(v, QPoint(p.x, p.y));
    // hitTest found no item, but a row does lie under the point: the press is beside the first
    // column.
    return v->viewport()->rect().contains(vp) && v->itemAt(vp) != nullptr;
}

QWidget* makeListView(HWND h, DWORD style, QWidget* parent) {
    auto* v = new ListView(h, WM_CTLCOLORLISTBOX, parent);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setItemsExpandable(false);
    v->setColumnCount(0);
    // Qt's in-place editor stays off because labels are edited through beginLabelEdit.
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                : QAbstractItemView::ExtendedSelection);
    v->header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
    // Keeps the last column at the width the program set instead of filling the view.
    v->header()->setStretchLastSection(false);
    QObject::connect(v->header(), &QHeaderView::sectionClicked,
                     [h](int col) { notifyItem(h, LVN_COLUMNCLICK, -1, col); });
    QObject::connect(v, &QTreeWidget::itemSelectionChanged, [h, v] {
        if (v->quiet) return;
        // One notification is sent per selection change, for the current row, however many rows
        // changed; without a current row it carries -1.
        int cur = rowOf(v, v->currentItem());
        notifyItem(h, LVN_ITEMCHANGED, cur, 0, cur >= 0 ? stateOf(v, cur) : 0, 0);
    });
    // A click on an item's box toggles it and tells the parent.
    QObject::connect(v, &QTreeWidget::itemChanged, [h, v](QTreeWidgetItem* it, int col) {
        // itemChanged is raised for text and data changes too, so all but a check box in column 0
        // is filtered out.
        if (col != 0 || !hasChecks(v) || !(it->flags() & Qt::ItemIsUserCheckable)) return;
        bool now = it->checkState(0) == Qt::Checked;
        if (it->data(0, kCheckRole).toBool() == now) return;
        // This raises itemChanged once more, and the nested call stops at the comparison above
        // because the values now agree. It comes before the quiet test so that the stored state
        // stays true even when nothing is sent.
        it->setData(0, kCheckRole, now);
        if (v->quiet) return;
        int row = rowOf(v, it);
        UINT state = stateOf(v, row);
        // The former state is rebuilt by swapping the image: a box just checked has 0x2000 now and
        // had 0x1000.
        UINT old = (state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(now ? 1 : 2);
        notifyItem(h, LVN_ITEMCHANGED, row, 0, state, old);
    });
    QObject::connect(v, &QTreeWidget::itemClicked, [h, v](QTreeWidgetItem* it, int col) {
        notifyItem(h, NM_CLICK, rowOf(v, it), col);
    });
    QObject::connect(v, &QTreeWidget::itemDoubleClicked, [h, v](QTreeWidgetItem* it, int col) {
        // Calls off the label edit that the first click of the double click may have scheduled.
        ++v->editWait;
        notifyItem(h, NM_DBLCLK, rowOf(v, it), col);
    });
    return v;
}

// Applies the parts of ITEM named in its mask to one row; insertion and the messages that set
// items, texts and states all come through here.
void setItem(ListView* v, QTreeWidgetItem* it, const LVITEMA& item) {
    if ((item.mask & LVIF_TEXT) && item.pszText) it->setText(item.iSubItem, qstr(item.pszText));
    // The data belongs to the row, so it is taken only when the main item is addressed.
    if ((item.mask & LVIF_PARAM) && item.iSubItem == 0)
        it->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(item.lParam));
    if (item.mask & LVIF_STATE) {
        if (item.stateMask & LVIS_SELECTED) it->setSelected(item.state & LVIS_SELECTED);
        // Focus can be given but not taken away here, and NoUpdate keeps the move from changing
        // the selection.
        if ((item.stateMask & LVIS_FOCUSED) && (item.state & LVIS_FOCUSED))
            v->setCurrentItem(it, 0, QItemSelectionModel::NoUpdate);
        if ((item.stateMask & LVIS_STATEIMAGEMASK) && hasChecks(v)) {
            UINT image = (item.state & LVIS_STATEIMAGEMASK) >> 12;
            // A check box knows only images 1 and 2; other numbers leave it as it is.
            if (image == 1 || image == 2) makeCheckable(it, image == 2);
        } else if (item.stateMask & LVIS_STATEIMAGEMASK) {
            showStateImage(v, it, (item.state & LVIS_STATEIMAGEMASK) >> 12);
        }
    }
}

// Handles the messages of the list view. A case returns its answer directly; input that the view
// does not take itself goes on to the toolkit at the end.
LRESULT CALLBACK listViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ListView* v = viewOf(h);
    if (!v) return DefWindowProcA(h, msg, wp, lp);
    int count = v->topLevelItemCount();
    auto valid = [count](WPARAM i) {
        return static_cast<int>(i) >= 0 && static_cast<int>(i) < count;
    };
    // Only a view of lp for the cases where it really points to an LVITEMA; other messages must
    // not read through it.
    auto* item = reinterpret_cast<LVITEMA*>(lp);
    // Silences the signal handlers for this message and restores the former value on every return,
    // so a message sent from within user input does not leave the view silent.
    struct Quiet {
        ListView* v;
        bool saved;
        explicit Quiet(ListView* view) : v(view), saved(view->quiet) { v->quiet = true; }
        ~Quiet() { v->quiet = saved; }
    } quiet(v);
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_GETITEMCOUNT:
        return count;
    case LVM_INSERTCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMNA*>(lp);
        int cols = v->columnCount();
        // A place past the end appends: 99 with 3 columns becomes 3.
        int at = std::clamp(static_cast<int>(wp), 0, cols);
        QStringList heads;
        for (int i = 0; i < cols; ++i)
            heads << v->headerItem()->text(i);
        heads.insert(at, col && (col->mask & LVCF_TEXT) ? qstr(col->pszText) : QString());
        v->setColumnCount(cols + 1);
        v->setHeaderLabels(heads);
        // Item texts right of the new column move one to the right.
        for (int r = 0; r < count; ++r) {
            QTreeWidgetItem* it = v->topLevelItem(r);
            // Goes from right to left so that no text is overwritten before it has moved. With 3
            // columns and a new one at 1, column 3 takes text 2, column 2 takes text 1, and column
            // 1 is emptied.
            for (int c = cols; c > at; --c)
                it->setText(c, it->text(c - 1));
            it->setText(at, QString());
        }
        std::vector<int> widths;
        // Qt has added its new column at the end, so the first cols widths are still those of the
        // old columns in their old order.
        for (int i = 0; i < cols; ++i)
            widths.push_back(v->columnWidth(i));
        // The new column is 100 wide unless the caller gives a width, which is applied afterwards.
        widths.insert(widths.begin() + at, 100);
        for (size_t i = 0; i < widths.size(); ++i)
            v->setColumnWidth(static_cast<int>(i), widths[i]);
        if (col && (col->mask & LVCF_WIDTH)) v->setColumnWidth(at, col->cx);
        if (col && (col->mask & LVCF_FMT))
            v->headerItem()->setTextAlignment(at, col->fmt == LVCFMT_RIGHT    ? Qt::AlignRight
                                                  : col->fmt == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                              : Qt::AlignLeft);
        return at;
    }
    case LVM_DELETECOLUMN: {
        int cols = v->columnCount();
        int at = static_cast<int>(wp);
        if (at < 0 || at >= cols) return FALSE;
        // Texts right of the column move one to the left.
        QStringList heads;
        for (int i = 0; i < cols; ++i)
            if (i != at) heads << v->headerItem()->text(i);
        for (int r = 0; r < count; ++r) {
            QTreeWidgetItem* it = v->topLevelItem(r);
            // The data belongs to the row, not to its first text, so it must outlast the removal
            // of column 0.
            QVariant data = it->data(0, Qt::UserRole);
            // Left to right this time: deleting column 0 of 3 copies text 1 to 0 and text 2 to 1,
            // and the spare last column is then cut off.
            for (int c = at; c + 1 < cols; ++c)
                it->setText(c, it->text(c + 1));
            it->setData(0, Qt::UserRole, data);
        }
        std::vector<int> widths;
        // Read before the column count shrinks, while all old widths can still be asked for.
        for (int i = 0; i < cols; ++i)
            if (i != at) widths.push_back(v->columnWidth(i));
        v->setColumnCount(cols - 1);
        v->setHeaderLabels(heads);
        for (size_t i = 0; i < widths.size(); ++i)
            v->setColumnWidth(static_cast<int>(i), widths[i]);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        return v->columnWidth(static_cast<int>(wp));
    case LVM_SETCOLUMNWIDTH:
        v->setColumnWidth(static_cast<int>(wp), static_cast<int>(lp));
        return TRUE;
    case LVM_GETCOLUMNA: {
        auto* col = reinterpret_cast<LVCOLUMNA*>(lp);
        if (!col || static_cast<int>(wp) >= v->columnCount()) return FALSE;
        if (col->mask & LVCF_WIDTH) col->cx = v->columnWidth(static_cast<int>(wp));
        if ((col->mask & LVCF_TEXT) && col->pszText)
            mvxCopyOut(v->headerItem()->text(static_cast<int>(wp)).toStdString(), col->pszText,
                       static_cast<size_t>(col->cchTextMax));
        return TRUE;
    }
    case LVM_SETCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMNA*>(lp);
        if (!col || static_cast<int>(wp) >= v->columnCount()) return FALSE;
        if (col->mask & LVCF_TEXT)
            v->headerItem()->setText(static_cast<int>(wp), qstr(col->pszText));
        if (col->mask & LVCF_WIDTH) v->setColumnWidth(static_cast<int>(wp), col->cx);
        return TRUE;
    }
    case LVM_INSERTITEMA: {
        if (!item) return -1;
        // A position past the end appends, so a caller may pass a large number to add at the
        // bottom.
        int at = std::clamp(item->iItem, 0, count);
        auto* it = new QTreeWidgetItem;
        it->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(0));
        // The item has to be in the tree before setItem runs, because selection and focus exist
        // only within a view.
        v->insertTopLevelItem(at, it);
        // The box starts unchecked and comes before setItem, so a state given by the caller can
        // still check it.
        if (hasChecks(v)) makeCheckable(it, false);
        LVITEMA first = *item;
        // Insertion fills the first column only; the others are set later by their own messages.
        first.iSubItem = 0;
        setItem(v, it, first);
        return at;
    }
    case LVM_SETITEMA:
        if (!item || !valid(static_cast<WPARAM>(item->iItem))) return FALSE;
        setItem(v, v->topLevelItem(item->iItem), *item);
        return TRUE;
    case LVM_SETITEMTEXTA: {
        if (!item || !valid(wp)) return FALSE;
        LVITEMA t = *item;
        // The row comes from wp and the column from iSubItem; the other fields, the mask included,
        // need not be filled in by the caller.
        t.mask = LVIF_TEXT;
        setItem(v, v->topLevelItem(static_cast<int>(wp)), t);
        return TRUE;
    }
    case LVM_GETITEMTEXTA:
        if (!item || !valid(wp) || !item->pszText) return 0;
        return mvxCopyOut(v->topLevelItem(static_cast<int>(wp))->text(item->iSubItem).toStdString(),
                          item->pszText, static_cast<size_t>(std::max(0, item->cchTextMax)));
    case LVM_GETITEMA: {
        if (!item || !valid(static_cast<WPARAM>(item->iItem))) return FALSE;
        QTreeWidgetItem* it = v->topLevelItem(item->iItem);
        if ((item->mask & LVIF_TEXT) && item->pszText)
            mvxCopyOut(it->text(item->iSubItem).toStdString(), item->pszText,
                       static_cast<size_t>(std::max(0, item->cchTextMax)));
        if (item->mask & LVIF_PARAM) item->lParam = itemData(it);
        if (item->mask & LVIF_STATE) item->state = stateOf(v, item->iItem) & item->stateMask;
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        if (!item) return FALSE;
        LVITEMA s = *item;
        s.mask = LVIF_STATE;
        // -1 applies the state to all rows, for instance to select everything.
        if (static_cast<int>(wp) == -1) {
            for (int i = 0; i < count; ++i)
                setItem(v, v->topLevelItem(i), s);
            return TRUE;
        }
        if (!valid(wp)) return FALSE;
        setItem(v, v->topLevelItem(static_cast<int>(wp)), s);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        return valid(wp) ? stateOf(v, static_cast<int>(wp)) & static_cast<UINT>(lp) : 0;
    case LVM_GETNEXTITEM: {
        int from = static_cast<int>(wp);
        // Asking for the focused item ignores the starting row.
        if (lp & LVNI_FOCUSED) return rowOf(v, v->currentItem());
        // The search begins after the given row and does not wrap. With rows 2 and 5 selected, -1
        // gives 2, 2 gives 5, and 5 gives -1, so a caller can loop until -1.
        for (int i = from + 1; i < count; ++i)
            if (!(lp & LVNI_SELECTED) || v->topLevelItem(i)->isSelected()) return i;
        return -1;
    }
    case LVM_GETSELECTEDCOUNT:
        return static_cast<LRESULT>(v->selectedItems().size());
    case LVM_GETTOPINDEX: {
        QTreeWidgetItem* top = v->itemAt(0, 0);
        return top ? v->indexOfTopLevelItem(top) : 0;
    }
    // The whole rows the client area shows (one without items to measure).
    case LVM_GETCOUNTPERPAGE: {
        const int rowH = count ? v->visualItemRect(v->topLevelItem(0)).height() : 0;
        // The division drops a partly visible row: a height of 100 with rows of 17 gives 5.
        return rowH > 0 ? std::max(1, v->viewport()->height() / rowH) : 1;
    }
    case LVM_DELETEITEM:
        if (!valid(wp)) return FALSE;
        // takeTopLevelItem hands ownership over, so the item is deleted here.
        delete v->takeTopLevelItem(static_cast<int>(wp));
        return TRUE;
    case LVM_DELETEALLITEMS:
        v->clear();
        return TRUE;
    case LVM_ENSUREVISIBLE:
        if (!valid(wp)) return FALSE;
        v->scrollToItem(v->topLevelItem(static_cast<int>(wp)));
        return TRUE;
    case LVM_EDITLABELA:
        // A negative row cancels the open label edit and drops its text.
        if (static_cast<int>(wp) < 0) {
            endLabelEdit(h, false);
            return 0;
        }
        return static_cast<LRESULT>(beginLabelEdit(h, static_cast<int>(wp)).v);
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return static_cast<LRESULT>(v->ex);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = v->ex;
        // wp names the bits to change, and 0 means all of them. With 0x20 set, wp 0x4 and lp 0x4
        // give 0x24.
        DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
        v->ex = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
        v->setAllColumnsShowFocus(v->ex & LVS_EX_FULLROWSELECT);
        // Only when this very bit has changed, or setting another style would uncheck every box.
        if ((v->ex ^ old) & LVS_EX_CHECKBOXES)
            for (int i = 0; i < count; ++i) {
                QTreeWidgetItem* it = v->topLevelItem(i);
                if (hasChecks(v)) {
                    makeCheckable(it, false);
                } else {
                    it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
                    // Taking away the flag only makes the box passive; it disappears once its
                    // state is removed as well.
                    it->setData(0, Qt::CheckStateRole, QVariant());
                }
            }
        return static_cast<LRESULT>(old);
    }
    case LVM_GETEDITCONTROL:
        return static_cast<LRESULT>(v->edit.v);
    case LVM_GETIMAGELIST:
        return wp == LVSIL_STATE ? reinterpret_cast<LRESULT>(v->stateImages) : 0;
    case LVM_SETIMAGELIST: {
        if (wp != LVSIL_STATE) return 0;
        HIMAGELIST old = v->stateImages;
        // The former list is returned and not deleted, so its release stays with the caller.
        v->stateImages = reinterpret_cast<HIMAGELIST>(lp);
        if (v->stateImages && !v->stateImages->images.empty())
            v->setIconSize(v->stateImages->images.front().size());
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* it = v->topLevelItem(i);
            // Rows keep their image numbers and are drawn again from the new list, or lose their
            // icons if there is none.
            showStateImage(v, it, it->data(0, kStateRole).toUInt());
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_HITTEST:
        return lp ? hitTest(v, reinterpret_cast<LVHITTESTINFO*>(lp)) : -1;
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        // On input the left field holds the code for the part wanted; only the whole row is
        // supported.
        if (!r || !valid(wp) || r->left != LVIR_BOUNDS) return FALSE;
        // Moved from viewport to control coordinates. QRect names the last pixel inside and RECT
        // the first one outside, hence the + 1 below: a row from 0 to 17 gets bottom 18.
        const QRect q = v->visualItemRect(v->topLevelItem(static_cast<int>(wp)))
                            .translated(v->viewport()->pos());
        *r = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
        return TRUE;
    }
    default:
        if (mvxIsInputMessage(msg)) {
            // What the user does must be reported; the guard puts the flag back on return.
            v->quiet = false;
            // Signed, since mouse positions left of or above the control are negative.
            const POINT at{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
            if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
                // A press the view takes itself never reaches the itemDoubleClicked handler, so
                // the pending edit is called off here too.
                if (msg == WM_LBUTTONDBLCLK) ++v->editWait;
                v->press = at;
                // Remembered until the release, so the toolkit does not get a release without its
                // press.
                v->ownClick = ownPress(v, at);
                if (v->ownClick) {
                    // The toolkit does not see this press, so the view has to take the focus
                    // itself.
                    SetFocus(h);
                    if (msg == WM_LBUTTONDBLCLK) {
                        LVHITTESTINFO hit{at, 0, -1, 0};
                        notifyItem(h, NM_DBLCLK, hitTest(v, &hit), 0);
                    }
                    return 0;
                }
            }
            if (msg == WM_LBUTTONUP && v->ownClick) {
                v->ownClick = false;
                // The item is looked up where the button went down, even if the mouse has moved
                // since; beside the first column this gives -1.
                LVHITTESTINFO hit{v->press, 0, -1, 0};
                notifyItem(h, NM_CLICK, hitTest(v, &hit), 0);
                return 0;
            }
            // F2, or a click on the item that is already the only selected
            // one, opens the label editor.
            if ((GetWindowLongA(h, GWL_STYLE) & LVS_EDITLABELS)) {
                if (msg == WM_KEYDOWN && wp == 0x71) {
                    beginLabelEdit(h, rowOf(v, v->currentItem()));
                    return 0;
                }
                if (msg == WM_LBUTTONDOWN) {
                    QPoint p(static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)));
                    QTreeWidgetItem* it = v->itemAt(v->viewport()->mapFrom(v, p));
                    // Tested before the press is delivered below; afterwards this very click would
                    // have selected the item.
                    if (it && it->isSelected() && v->selectedItems().size() == 1 &&
                        v->currentItem() == it) {
                        // Once no double click has followed, as Windows does.
                        const int wait = ++v->editWait;
                        // The row number is kept instead of the item pointer, since the item may
                        // be deleted meanwhile; beginLabelEdit checks the range again.
                        const int row = rowOf(v, it);
                        // With v as the context object, the timer's call is dropped if the view is
                        // destroyed first.
                        QTimer::singleShot(QApplication::doubleClickInterval(), v, [h, v, wait, row] {
                            if (v->editWait == wait && !v->edit) beginLabelEdit(h, row);
                        });
                    }
                }
            }
            mvxDeliverInput(h, msg, wp, lp);
            return 0;
        }
        return DefWindowProcA(h, msg, wp, lp);
    }
}

} // namespace

void mvxRegisterListViewControl() {
    mvxRegisterClass("SysListView32", listViewProc, 0, makeListView);
}

// Cuts one bitmap into images of width cx laid side by side, with the mask colour made
// transparent. The caller owns the returned list and releases it with ImageList_Destroy.
HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE, LPCSTR name, int cx, int, COLORREF mask, UINT type,
                                       UINT) {
    if (type != IMAGE_BITMAP || cx <= 0) return nullptr;
    // The format needs an alpha channel, or the masked pixels could not become transparent.
    QImage img = mvxLoadBitmapImage(name).convertToFormat(QImage::Format_ARGB32);
    if (img.isNull() || img.width() < cx) return nullptr;
    const QRgb clear = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    // Only the colour is compared, alpha being masked off; a match is set to 0, which is fully
    // transparent.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (clear & 0xFFFFFF)) img.setPixel(x, y, 0);
    auto* list = new MvxImageList;
    // A remainder narrower than cx is left out: 70 pixels with cx 16 give 4 images.
    for (int x = 0; x + cx <= img.width(); x += cx)
        list->images.push_back(QPixmap::fromImage(img.copy(x, 0, cx, img.height())));
    return list;
}

// A view that still has this list set keeps the bare pointer, so the list must be taken out of the
// view first.
BOOL WINAPI ImageList_Destroy(HIMAGELIST list) {
    if (!list) return FALSE;
    delete list;
    return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST list) {
    return list ? static_cast<int>(list->images.size()) : 0;
}
