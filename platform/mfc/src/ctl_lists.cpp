// Combo boxes, list boxes and list views (report view).
#include "controls.h"
#include "mfc/commctl.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

DWORD styleOf(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// Messages carry string pointers in LPARAM; the cast copies nothing, so the text has to stay valid
// until the message returns.
const char* strOf(LPARAM lp) {
    return reinterpret_cast<const char*>(lp);
}

// Windows' string search of combo and list boxes: from the item after
// START, wrapping; a prefix or the whole text, either case.
template <class TextAt>
int findString(int count, int start, const char* s, bool exact, TextAt textAt) {
    // -1 is also the value of CB_ERR and LB_ERR, so the window procedures return the result
    // unchanged.
    if (!s) return -1;
    QString want = qstr(s);
    for (int n = 0; n < count; ++n) {
        // With 5 items and START 4, n = 0 gives (4 + 1 + 0 + 5) % 5 = 0, the wrap to the top, and
        // n = 4 gives 4, so START itself is tested last. START -1 begins at item 0. An empty list
        // never enters the loop, so there is no division by zero.
        int i = (start + 1 + n + count) % count;
        QString t = textAt(i);
        if (exact ? t.compare(want, Qt::CaseInsensitive) == 0
                  : t.startsWith(want, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// Where a sorted list puts TEXT.
template <class TextAt> int sortedPlace(int count, const QString& text, TextAt textAt) {
    int i = 0;
    // The scan relies on the items being in order already, and stops at the first one greater than
    // TEXT. Equal texts are passed over, so a new one lands behind them: "PEAR" added to "apple",
    // "Pear" goes to place 2.
    while (i < count && textAt(i).compare(text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

// ---- combo boxes

class Combo : public MvxColoured<QComboBox> {
  public:
    using MvxColoured<QComboBox>::MvxColoured;
    // The parent hears CBN_DROPDOWN before the list appears, so items it adds in its handler are
    // there when the popup opens. The call is direct and not through a signal, so blocking the
    // widget's signals does not stop it.
    void showPopup() override {
        mvxNotifyParent(m_hwnd, CBN_DROPDOWN);
        QComboBox::showPopup();
    }
    // The reverse order of showPopup: the popup is told to close first, then the parent is
    // notified.
    void hidePopup() override {
        QComboBox::hidePopup();
        mvxNotifyParent(m_hwnd, CBN_CLOSEUP);
    }
};

QWidget* makeCombo(HWND h, DWORD style, QWidget* parent) {
    auto* c = new Combo(h, WM_CTLCOLOREDIT, parent);
    // The type is a number in the low two bits, not a set of flags: CBS_DROPDOWNLIST is 3, which
    // contains the bits of both CBS_SIMPLE (1) and CBS_DROPDOWN (2). It must be masked and
    // compared whole.
    DWORD type = style & 3;
    c->setEditable(type == CBS_SIMPLE || type == CBS_DROPDOWN);
    // Otherwise Enter in the edit field would add the typed text to the list; items are to come
    // from messages alone.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(12);
    // activated is raised by the user's choice, not by setCurrentIndex, so CB_SETCURSEL sends no
    // CBN_SELCHANGE.
    QObject::connect(c, qOverload<int>(&QComboBox::activated),
                     [h] { mvxNotifyParent(h, CBN_SELCHANGE); });
    if (QLineEdit* e = c->lineEdit()) {
        // QLineEdit stops at 32767 characters by default; CB_LIMITTEXT with 0 returns to this same
        // maximum.
        e->setMaxLength(0x7FFFFFFE);
        // textEdited reports typing but not text set by code. Both notifications go out after the
        // text has changed, the update first.
        QObject::connect(e, &QLineEdit::textEdited, [h] {
            mvxNotifyParent(h, CBN_EDITUPDATE);
            mvxNotifyParent(h, CBN_EDITCHANGE);
        });
    }
    return c;
}

// Translates combo messages into calls on the QComboBox behind the window. Index messages answer
// CB_ERR for a bad index, and what is not handled here ends in mvxControlDefault.
LRESULT CALLBACK comboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    auto* c = qobject_cast<QComboBox*>(mvxWidget(h));
    if (!c) return DefWindowProcA(h, msg, wp, lp);
    // Taken before the message acts; cases that add or remove items ask the widget again for the
    // new number.
    int count = c->count();
    auto textAt = [c](int i) { return c->itemText(i); };
    // WPARAM is unsigned, so the cast to int is what turns a passed -1 back into a negative number
    // and has it refused.
    auto index = [count](WPARAM w) {
        return static_cast<int>(w) >= 0 && static_cast<int>(w) < count;
    };
    // Messages in the CB_ range must not raise the combo's signals. For other messages the blocker
    // gets null, which makes it do nothing.
    QSignalBlocker quiet(msg >= CB_GETEDITSEL && msg <= CB_FINDSTRINGEXACT ? c : nullptr);
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (c->isEditable() ? DLGC_HASSETSEL : 0);
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        QString t = qstr(strOf(lp));
        // CB_ADDSTRING goes to the sorted place or the end; CB_INSERTSTRING uses wp, with a
        // negative one meaning the end, even in a sorted combo.
        int at = msg == CB_ADDSTRING
                     ? ((styleOf(h) & CBS_SORT) ? sortedPlace(count, t, textAt) : count)
                     : (static_cast<int>(wp) < 0 ? count : static_cast<int>(wp));
        // A place equal to the count appends; only a place past that is an error.
        if (at > count) return CB_ERR;
        c->insertItem(at, t, QVariant::fromValue<qlonglong>(0));
        // Qt makes the first item put into an empty combo current, while a Windows drop-down list
        // shows nothing until a selection is made, so that choice is undone.
        if (c->count() == 1 && !c->isEditable()) c->setCurrentIndex(-1);
        return at;
    }
    case CB_DELETESTRING:
        if (!index(wp)) return CB_ERR;
        c->removeItem(static_cast<int>(wp));
        return c->count();
    case CB_RESETCONTENT:
        c->clear();
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return c->currentIndex();
    case CB_SETCURSEL:
        if (!index(wp)) {
            // Passing -1 is the usual way to clear the selection and gets CB_ERR as well. The edit
            // text is emptied separately because typed text can stand there with no item current.
            c->setCurrentIndex(-1);
            if (c->isEditable()) c->setEditText(QString());
            return CB_ERR;
        }
        c->setCurrentIndex(static_cast<int>(wp));
        return static_cast<LRESULT>(wp);
    case CB_GETLBTEXT:
        if (!index(wp)) return CB_ERR;
        // The message gives no buffer size, so the caller has to size the buffer beforehand with
        // CB_GETLBTEXTLEN.
        return mvxCopyOut(c->itemText(static_cast<int>(wp)).toStdString(),
                          reinterpret_cast<char*>(lp), 0x7FFFFFFF);
    case CB_GETLBTEXTLEN:
        // Counted in UTF-8 bytes, because that is how the text is copied out: "é" is one character
        // but counts 2.
        return index(wp) ? static_cast<LRESULT>(c->itemText(static_cast<int>(wp)).toUtf8().size())
                         : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return findString(count, static_cast<int>(wp), strOf(lp), msg == CB_FINDSTRINGEXACT,
                          textAt);
    case CB_SELECTSTRING: {
        int i = findString(count, static_cast<int>(wp), strOf(lp), false, textAt);
        // Without a match the current selection stays as it was.
        if (i >= 0) c->setCurrentIndex(i);
        return i;
    }
    case CB_GETITEMDATA:
        return index(wp) ? static_cast<LRESULT>(c->itemData(static_cast<int>(wp)).toLongLong())
                         : CB_ERR;
    case CB_SETITEMDATA:
        if (!index(wp)) return CB_ERR;
        c->setItemData(static_cast<int>(wp), QVariant::fromValue<qlonglong>(lp));
        return TRUE;
    case CB_LIMITTEXT:
        // 0 lifts the limit; a larger value is cut down so that it still fits a positive int.
        if (QLineEdit* e = c->lineEdit())
            e->setMaxLength(wp ? static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFE)) : 0x7FFFFFFE);
        return TRUE;
    case CB_SETEDITSEL:
        if (QLineEdit* e = c->lineEdit()) {
            // The start is in the low word and the end in the high word, read as signed so that
            // 0xFFFF becomes -1. For "hello" with start 1 and end -1, the end becomes 5 and 4
            // characters are selected. A start of -1 removes the selection.
            int s = static_cast<SHORT>(LOWORD(lp)), en = static_cast<SHORT>(HIWORD(lp));
            int len = static_cast<int>(e->text().size());
            if (s < 0)
                e->deselect();
            else
                e->setSelection(s, (en < 0 ? len : std::min(en, len)) - s);
            return TRUE;
        }
        return CB_ERR;
    case CB_GETEDITSEL:
        if (QLineEdit* e = c->lineEdit()) {
            // Without a selection both ends are the caret position.
            int s = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            int en = e->hasSelectedText() ? e->selectionEnd() : s;
            if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s);
            if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(en);
            // The return value holds only 16 bits of each end; the DWORDs behind wp and lp, each
            // optional, receive the full numbers.
            return MAKELONG(s, en);
        }
        return CB_ERR;
    case CB_SHOWDROPDOWN:
        if (wp)
            c->showPopup();
        else
            c->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->view() && c->view()->isVisible();
    case WM_SETTEXT:
        if (c->isEditable()) {
            c->setEditText(qstr(strOf(lp)));
        } else {
            // A drop-down list has no free text, so setting its text means selecting the item that
            // equals it, ignoring case; if none does, nothing changes.
            int i = findString(count, -1, strOf(lp), true, textAt);
            if (i < 0) return CB_ERR;
            c->setCurrentIndex(i);
        }
        return DefWindowProcA(h, msg, wp, lp);
    case WM_GETTEXT:
        return mvxCopyOut(c->currentText().toStdString(), reinterpret_cast<char*>(lp), wp);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(c->currentText().toUtf8().size());
    case WM_SETFOCUS:
        mvxNotifyParent(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        mvxNotifyParent(h, CBN_KILLFOCUS);
        return 0;
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

// ---- list boxes

bool g_listQuiet = false; // changes made by messages send no notification

QWidget* makeListBox(HWND h, DWORD style, QWidget* parent) {
    // Owner-drawn lists get a bare widget instead of a QListWidget; listBoxProc passes their
    // messages to mvxOwnerListProc.
    if (style & LBS_OWNERDRAWFIXED) return new MvxWndWidget(h, parent);
    auto* l = new MvxColoured<QListWidget>(h, WM_CTLCOLORLISTBOX, parent);
    // LBS_EXTENDEDSEL wins when both multiple-selection styles are set.
    l->setSelectionMode((style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                        : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                    : QAbstractItemView::SingleSelection);
    if (style & LBS_NOTIFY) {
        // Unlike the combo's activated, this signal is also raised by changes from code, hence the
        // test of g_listQuiet.
        QObject::connect(l, &QListWidget::itemSelectionChanged, [h] {
            if (!g_listQuiet) mvxNotifyParent(h, LBN_SELCHANGE);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked,
                         [h] { mvxNotifyParent(h, LBN_DBLCLK); });
    }
    return l;
}

// Font messages, LB_DIR and owner-drawn lists are sorted out first, as they do not need a
// QListWidget; everything below works on one.
LRESULT CALLBACK listBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    if (msg == LB_DIR) return mvxListBoxDir(h, wp, lp);
    if (mvxIsOwnerListBox(h)) return mvxOwnerListProc(h, msg, wp, lp);
    auto* l = qobject_cast<QListWidget*>(mvxWidget(h));
    if (!l) return DefWindowProcA(h, msg, wp, lp);
    int count = l->count();
    auto textAt = [l](int i) { return l->item(i)->text(); };
    auto index = [count](WPARAM w) {
        return static_cast<int>(w) >= 0 && static_cast<int>(w) < count;
    };
    bool multi = l->selectionMode() != QAbstractItemView::SingleSelection;
    // Sets the flag for the length of one message and then puts back the former value instead of
    // false. If the parent answers a user's click by sending LB_SETCURSEL, that nested message is
    // silent, and afterwards the flag is false again for the rest of the click.
    struct Quiet {
        bool saved = g_listQuiet;
        Quiet() { g_listQuiet = true; }
        ~Quiet() { g_listQuiet = saved; }
    } quiet;
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        QString t = qstr(strOf(lp));
        int at = msg == LB_ADDSTRING
                     ? ((styleOf(h) & LBS_SORT) ? sortedPlace(count, t, textAt) : count)
                     : (static_cast<int>(wp) < 0 ? count : static_cast<int>(wp));
        if (at > count) return LB_ERR;
        auto* item = new QListWidgetItem(t);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(0));
        // The list widget owns the item from here on.
        l->insertItem(at, item);
        return at;
    }
    case LB_DELETESTRING:
        if (!index(wp)) return LB_ERR;
        // takeItem hands ownership back, so the item has to be deleted here.
        delete l->takeItem(static_cast<int>(wp));
        return l->count();
    case LB_RESETCONTENT:
        l->clear();
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        // A multiple-selection list answers with the current row, selected or not; a
        // single-selection list only with a row that is really selected.
        if (multi) return l->currentRow();
        return l->selectedItems().isEmpty() ? LB_ERR : l->row(l->selectedItems().front());
    case LB_SETCURSEL:
        if (multi) return LB_ERR;
        // Cleared before the index is checked, so a bad index also leaves nothing selected: -1
        // answers 0, other bad values LB_ERR.
        l->clearSelection();
        if (!index(wp)) return static_cast<int>(wp) == -1 ? 0 : LB_ERR;
        l->setCurrentRow(static_cast<int>(wp));
        l->item(static_cast<int>(wp))->setSelected(true);
        return static_cast<LRESULT>(wp);
    case LB_SETSEL:
        if (!multi) return LB_ERR;
        // Here wp is the new state and lp the row, with -1 meaning all rows.
        if (static_cast<int>(lp) == -1) {
            for (int i = 0; i < count; ++i)
                l->item(i)->setSelected(wp);
            return 0;
        }
        if (!index(static_cast<WPARAM>(lp))) return LB_ERR;
        l->item(static_cast<int>(lp))->setSelected(wp);
        return 0;
    case LB_GETSEL:
        return index(wp) ? l->item(static_cast<int>(wp))->isSelected() : LB_ERR;
    case LB_GETSELCOUNT:
        return multi ? static_cast<LRESULT>(l->selectedItems().size()) : LB_ERR;
    case LB_GETSELITEMS: {
        if (!multi) return LB_ERR;
        int n = 0;
        auto* out = reinterpret_cast<int*>(lp);
        // wp is the room in the caller's array. With rows 1, 3 and 4 selected and wp 2, it writes
        // 1 and 3 and returns 2.
        for (int i = 0; i < count && n < static_cast<int>(wp); ++i)
            if (l->item(i)->isSelected()) out[n++] = i;
        return n;
    }
    case LB_GETTEXT:
        return index(wp) ? mvxCopyOut(textAt(static_cast<int>(wp)).toStdString(),
                                      reinterpret_cast<char*>(lp), 0x7FFFFFFF)
                         : LB_ERR;
    case LB_GETTEXTLEN:
        return index(wp) ? static_cast<LRESULT>(textAt(static_cast<int>(wp)).toUtf8().size())
                         : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return findString(count, static_cast<int>(wp), strOf(lp), msg == LB_FINDSTRINGEXACT,
                          textAt);
    case LB_SELECTSTRING: {
        int i = findString(count, static_cast<int>(wp), strOf(lp), false, textAt);
        // A multiple-selection list reports the match but keeps its selection.
        if (i >= 0 && !multi) {
            l->clearSelection();
            l->setCurrentRow(i);
            l->item(i)->setSelected(true);
        }
        return i;
    }
    case LB_GETITEMDATA:
        return index(wp) ? static_cast<LRESULT>(
                               l->item(static_cast<int>(wp))->data(Qt::UserRole).toLongLong())
                         : LB_ERR;
    case LB_SETITEMDATA:
        if (!index(wp)) return LB_ERR;
        l->item(static_cast<int>(wp))->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(lp));
        return 0;
    case LB_SETHORIZONTALEXTENT: {
        // Scrollable width in pixels; a list with WS_HSCROLL shows its bar
        // while the extent is wider than the list.
        const int extent = static_cast<int>(wp & 0xFFFF);
        // Kept as a property so that LB_GETHORIZONTALEXTENT can return it; before the first set
        // that reads as 0.
        l->setProperty("mvxHExtent", extent);
        if (styleOf(h) & WS_HSCROLL)
            l->setHorizontalScrollBarPolicy(extent > l->viewport()->width()
                                                ? Qt::ScrollBarAlwaysOn
                                                : Qt::ScrollBarAlwaysOff);
        return 0;
    }
    case LB_GETHORIZONTALEXTENT:
        return l->property("mvxHExtent").toInt();
    case LB_GETTOPINDEX: {
        // The item just inside the viewport's corner is the top one; an empty list answers 0.
        QListWidgetItem* top = l->itemAt(1, 1);
        return top ? l->row(top) : 0;
    }
    case LB_SETTOPINDEX:
        if (!index(wp)) return LB_ERR;
        l->scrollToItem(l->item(static_cast<int>(wp)), QAbstractItemView::PositionAtTop);
        return 0;
    case WM_SETFOCUS:
        mvxNotifyParent(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        mvxNotifyParent(h, LBN_KILLFOCUS);
        return 0;
    default:
        if (mvxIsInputMessage(msg)) {
            // What the user does is notified.
            g_listQuiet = false;
            mvxDeliverInput(h, msg, wp, lp);
            return 0;
        }
        return DefWindowProcA(h, msg, wp, lp);
    }
}

} // namespace

void mvxRegisterListViewControl();

// Each entry ties a class name to its window procedure and to the function that builds its widget.
// The procedures look that widget up by handle on each message, so the two must agree on its type.
void mvxRegisterListControls() {
    mvxRegisterClass("ComboBox", comboProc, 0, makeCombo);
    mvxRegisterClass("ListBox", listBoxProc, 0, makeListBox);
    mvxRegisterListViewControl();
}
