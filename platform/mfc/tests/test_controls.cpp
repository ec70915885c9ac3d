// Control messages read back what each widget shows; what the user does
// comes back as notifications.
#include <gtest/gtest.h>

#include <guitest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTreeWidget>

#include <cstring>
#include <string>
#include <vector>

namespace {

using mvxtest::key;
using mvxtest::shown;
using mvxtest::type;

// A dialog that records its controls' notifications; the list view's
// label edits are taken unless REFUSE.
class CNotes : public CDialog {
  public:
    CNotes() : CDialog(210u) {}
    struct Note {
        int id;
        int code;
        std::string text;
        int item;
        int sub;
    };
    std::vector<Note> notes;
    bool refuse = false;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        if (lp) notes.push_back(Note{LOWORD(wp), HIWORD(wp), "", -1, -1});
        return CDialog::OnCommand(wp, lp);
    }
    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        Note n{static_cast<int>(hdr->idFrom), static_cast<int>(hdr->code), "", -1, -1};
        if (hdr->code == LVN_ENDLABELEDITA || hdr->code == LVN_BEGINLABELEDITA) {
            auto* info = reinterpret_cast<NMLVDISPINFOA*>(lp);
            n.text = info->item.pszText ? info->item.pszText : "(null)";
            n.item = info->item.iItem;
            *result = hdr->code == LVN_ENDLABELEDITA && !refuse;
            notes.push_back(n);
            return TRUE;
        }
        if (hdr->code == LVN_COLUMNCLICK || hdr->code == NM_CLICK) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
            n.item = nm->iItem;
            n.sub = nm->iSubItem;
        }
        notes.push_back(n);
        return CDialog::OnNotify(wp, lp, result);
    }
    HWND item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    bool saw(int id, int code) const {
        for (const Note& n : notes)
            if (n.id == id && n.code == code) return true;
        return false;
    }
};

struct Controls : ::testing::Test {
    CNotes dlg;
    void SetUp() override {
        mvxtest::startGui();
        ASSERT_TRUE(dlg.Create(210u));
        dlg.ShowWindow(SW_SHOW);
        mvxtest::pumpPending();
    }
    void TearDown() override { dlg.DestroyWindow(); }
};

TEST_F(Controls, ComboItemsDataSortAndSearch) {
    CComboBox combo;
    combo.Attach(dlg.item(211));
    EXPECT_EQ(combo.AddString("Medium"), 0);
    EXPECT_EQ(combo.AddString("fast"), 1);
    EXPECT_EQ(combo.InsertString(0, "Slow"), 0);
    EXPECT_EQ(combo.InsertString(5, "x"), CB_ERR);
    EXPECT_EQ(combo.SetItemData(1, 0x1234567890ll), TRUE);
    EXPECT_EQ(combo.GetItemData(1), DWORD_PTR(0x1234567890ll));
    EXPECT_EQ(combo.GetItemData(7), DWORD_PTR(CB_ERR));
    // Prefix search, any case, after the given item, wrapping.
    EXPECT_EQ(combo.FindString(-1, "me"), 1);
    EXPECT_EQ(combo.FindString(1, "s"), 0);
    EXPECT_EQ(combo.FindStringExact(-1, "FAST"), 2);
    EXPECT_EQ(combo.FindString(-1, "zz"), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    EXPECT_EQ(shown(combo.m_hWnd), "fast");
    CString t;
    combo.GetLBText(1, t);
    EXPECT_STREQ(t, "Medium");
    // Setting the selection by message is not a user's change.
    EXPECT_FALSE(dlg.saw(211, CBN_SELCHANGE));
    // Typing into the editable part tells the parent.
    combo.SetFocus();
    type(combo.m_hWnd, "ab");
    EXPECT_EQ(shown(combo.m_hWnd), "fastab");
    EXPECT_TRUE(dlg.saw(211, CBN_EDITCHANGE));
    combo.Detach();
}

TEST_F(Controls, FontsAreDrawnAndAnsweredAndLongTextIsSeenCut) {
    HWND list = dlg.item(220), edit = dlg.item(218);
    EXPECT_EQ(SendMessageA(list, WM_GETFONT, 0, 0), 0);
    EXPECT_FALSE(mvxtest::shownFixedPitch(list));
    const HGDIOBJ fixed = GetStockObject(ANSI_FIXED_FONT);
    SendMessageA(list, WM_SETFONT, WPARAM(fixed.v), TRUE);
    EXPECT_EQ(SendMessageA(list, WM_GETFONT, 0, 0), LRESULT(fixed.v));
    EXPECT_TRUE(mvxtest::shownFixedPitch(list));
    LOGFONTA lf{};
    lf.lfHeight = 13;
    std::strcpy(lf.lfFaceName, "Terminal");
    const HFONT own = CreateFontIndirectA(&lf);
    SendMessageA(edit, WM_SETFONT, WPARAM(own.v), TRUE);
    EXPECT_TRUE(mvxtest::shownFixedPitch(edit));
    LOGFONTA back{};
    ASSERT_EQ(
        GetObjectA(HGDIOBJ(uint32_t(SendMessageA(edit, WM_GETFONT, 0, 0))), sizeof back, &back),
        int(sizeof back));
    EXPECT_STREQ(back.lfFaceName, "Terminal");
    // Not a font: the control keeps its own.
    SendMessageA(edit, WM_SETFONT, WPARAM(GetStockObject(BLACK_BRUSH).v), TRUE);
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), LRESULT(own.v));
    DeleteObject(HGDIOBJ(own.v));

    // A caption longer than its button does not fit.
    HWND apply = dlg.item(221), log = dlg.item(216);
    EXPECT_TRUE(mvxtest::shownTextFits(apply));
    EXPECT_TRUE(mvxtest::shownTextFits(log));
    SetWindowTextA(apply, "A caption far longer than the button has room for");
    SetWindowTextA(log, "&Log every step of every run, and much more");
    EXPECT_FALSE(mvxtest::shownTextFits(apply));
    EXPECT_FALSE(mvxtest::shownTextFits(log));
}

TEST_F(Controls, EditLimitHoldsTypedKeys) {
    HWND edit = dlg.item(218);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 3);
    SetWindowTextA(edit, "");
    dlg.notes.clear();
    ::SetFocus(edit);
    type(edit, "12345");
    EXPECT_EQ(shown(edit), "123");
    EXPECT_TRUE(dlg.saw(218, EN_MAXTEXT));
    EXPECT_TRUE(dlg.saw(218, EN_CHANGE));
    char buf[8];
    EXPECT_EQ(GetWindowTextA(edit, buf, sizeof buf), 3);
    // A number edit refuses letters; a selection lets a key replace it.
    type(edit, "x");
    EXPECT_EQ(shown(edit), "123");
    SendMessageA(edit, EM_SETSEL, 1, 3);
    type(edit, "9");
    EXPECT_EQ(shown(edit), "19");
    DWORD s = 0, e = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(e, 2u);
    EXPECT_EQ(GetDlgItemInt(dlg.m_hWnd, 218, nullptr, FALSE), 19u);
}

TEST_F(Controls, RadioGroupByClicks) {
    dlg.CheckRadioButton(213, 215, 213);
    mvxtest::click(dlg.item(215));
    EXPECT_EQ(dlg.IsDlgButtonChecked(215), UINT(BST_CHECKED));
    EXPECT_EQ(dlg.IsDlgButtonChecked(213), UINT(BST_UNCHECKED));
    EXPECT_TRUE(mvxtest::shownChecked(dlg.item(215)));
    EXPECT_FALSE(mvxtest::shownChecked(dlg.item(213)));
    EXPECT_TRUE(dlg.saw(215, BN_CLICKED));
    EXPECT_EQ(GetFocus(), dlg.item(215));
    // A check box toggles on each click.
    mvxtest::click(dlg.item(216));
    mvxtest::click(dlg.item(216));
    mvxtest::click(dlg.item(216));
    EXPECT_EQ(dlg.IsDlgButtonChecked(216), UINT(BST_CHECKED));
}

void fill(CListCtrl& lv) {
    lv.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    lv.InsertColumn(1, "Value", LVCFMT_RIGHT, 80);
    for (int i = 0; i < 3; ++i) {
        std::string n = "row" + std::to_string(i);
        lv.InsertItem(i, n.c_str());
        lv.SetItemText(i, 1, std::to_string(i * 10).c_str());
        lv.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
    }
}

// A state image list: items show its images, hit tests tell the image from
// the label, a click on the image leaves the selection alone.
TEST_F(Controls, ListViewStateImagesHitTestAndItemRect) {
    CListCtrl lv;
    lv.Attach(dlg.item(217));
    fill(lv);
    CImageList states;
    ASSERT_TRUE(states.Create(8900, 16, 1, RGB(255, 0, 0)));
    EXPECT_EQ(states.GetImageCount(), 2);
    EXPECT_FALSE(lv.SetImageList(&states, LVSIL_STATE));
    lv.SetItemState(1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    lv.SetItemState(2, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    EXPECT_EQ(lv.GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(lv.GetItemState(0, LVIS_STATEIMAGEMASK), 0u);

    RECT r0{}, r1{};
    ASSERT_TRUE(lv.GetItemRect(0, &r0, LVIR_BOUNDS));
    ASSERT_TRUE(lv.GetItemRect(1, &r1, LVIR_BOUNDS));
    EXPECT_EQ(r1.top, r0.bottom);
    EXPECT_GT(r0.right - r0.left, lv.GetColumnWidth(0));
    RECT bad{5, 0, 0, 0};
    EXPECT_FALSE(lv.GetItemRect(1, &bad, 5)) << "only the bounds";
    EXPECT_FALSE(lv.GetItemRect(7, &r0, LVIR_BOUNDS));

    const int mid = (r1.top + r1.bottom) / 2;
    const struct {
        int x, y;
        int item;
        UINT flags;
    } hits[] = {
        {r1.left + 8, mid, 1, LVHT_ONITEMSTATEICON},
        {r1.left + lv.GetColumnWidth(0) - 5, mid, 1, LVHT_ONITEMLABEL},
        {r1.left + 8, (r0.top + r0.bottom) / 2, 0, LVHT_ONITEMLABEL}, // no state image
        {r1.left + lv.GetColumnWidth(0) + 10, mid, -1, LVHT_NOWHERE},
        {r1.left + 8, r1.bottom + 200, -1, LVHT_NOWHERE},
    };
    for (const auto& h : hits) {
        LVHITTESTINFO info{POINT{h.x, h.y}, 0, 0, 0};
        EXPECT_EQ(lv.HitTest(&info), h.item) << h.x << "," << h.y;
        EXPECT_EQ(info.iItem, h.item);
        EXPECT_EQ(info.flags, h.flags) << h.x << "," << h.y;
    }
    // A click on the image: NM_CLICK, the selection unchanged.
    lv.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    dlg.notes.clear();
    mvxtest::click(lv.m_hWnd, r1.left + 8, mid);
    EXPECT_TRUE(dlg.saw(217, int(NM_CLICK)));
    EXPECT_EQ(lv.GetSelectedCount(), 1u);
    EXPECT_EQ(lv.GetNextItem(-1, LVNI_SELECTED), 2);
    lv.SetImageList(nullptr, LVSIL_STATE);
    lv.Detach();
}

TEST_F(Controls, ListViewLabelEditColumnClickAndSelection) {
    CListCtrl lv;
    lv.Attach(dlg.item(217));
    fill(lv);
    EXPECT_EQ(lv.GetItemCount(), 3);
    EXPECT_EQ(mvxtest::shownCell(lv.m_hWnd, 2, 1), "20");
    EXPECT_EQ(lv.GetItemData(1), DWORD_PTR(101));
    // A column put in front moves the texts right of it.
    lv.InsertColumn(0, "#", LVCFMT_LEFT, 30);
    EXPECT_EQ(mvxtest::shownCell(lv.m_hWnd, 1, 1), "row1");
    EXPECT_EQ(lv.GetItemText(1, 2), CString("10"));
    SendMessageA(lv.m_hWnd, LVM_DELETECOLUMN, 0, 0);

    // Label edit: typed, Enter, the parent takes it.
    CEdit* edit = lv.EditLabel(1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(lv.GetEditControl()->m_hWnd, edit->m_hWnd);
    HWND e = edit->m_hWnd;
    EXPECT_EQ(GetFocus(), e);
    type(e, "new");
    key(e, VK_RETURN);
    EXPECT_FALSE(IsWindow(e));
    EXPECT_EQ(mvxtest::shownCell(lv.m_hWnd, 1, 0), "new");
    ASSERT_FALSE(dlg.notes.empty());
    EXPECT_EQ(dlg.notes.back().text, "new");
    EXPECT_EQ(dlg.notes.back().item, 1);
    // Esc gives no text and keeps the label; a refused label stays too.
    e = lv.EditLabel(0)->m_hWnd;
    type(e, "zzz");
    key(e, VK_ESCAPE);
    EXPECT_EQ(dlg.notes.back().text, "(null)");
    EXPECT_EQ(mvxtest::shownCell(lv.m_hWnd, 0, 0), "row0");
    dlg.refuse = true;
    e = lv.EditLabel(2)->m_hWnd;
    type(e, "no");
    key(e, VK_RETURN);
    EXPECT_EQ(mvxtest::shownCell(lv.m_hWnd, 2, 0), "row2");

    // Column click: a click on the header's second section.
    auto* tree = static_cast<QTreeWidget*>(MvxGetWindowBackendData(lv.m_hWnd));
    QWidget* header = tree->header();
    QPoint at =
        header->mapTo(tree, QPoint(tree->header()->sectionPosition(1) + 10, header->height() / 2));
    mvxtest::click(lv.m_hWnd, at.x(), at.y());
    ASSERT_FALSE(dlg.notes.empty());
    EXPECT_EQ(dlg.notes.back().code, int(LVN_COLUMNCLICK));
    EXPECT_EQ(dlg.notes.back().sub, 1);
    EXPECT_EQ(dlg.notes.back().item, -1);

    // Several selected at once.
    lv.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    lv.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(lv.GetSelectedCount(), 2u);
    EXPECT_EQ(tree->selectedItems().size(), 2);
    EXPECT_EQ(lv.GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(lv.GetNextItem(0, LVNI_SELECTED), 2);
    EXPECT_EQ(lv.GetNextItem(-1, LVNI_FOCUSED), 2);
    EXPECT_EQ(lv.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    lv.Detach();
}

TEST_F(Controls, ListBoxAndSpin) {
    CListBox list;
    list.Attach(dlg.item(220));
    for (const char* s : {"alpha", "beta", "gamma"})
        list.AddString(s);
    list.SetItemData(2, 77);
    EXPECT_EQ(list.GetItemData(2), DWORD_PTR(77));
    list.SetSel(0);
    list.SetSel(2);
    EXPECT_EQ(list.GetSelCount(), 2);
    int sel[4] = {};
    EXPECT_EQ(list.SendMessage(LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 2);
    EXPECT_EQ(sel[1], 2);
    CString t;
    list.GetText(1, t);
    EXPECT_STREQ(t, "beta");
    EXPECT_EQ(
        list.SendMessage(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("GA")),
        2);
    list.Detach();

    // The spin keeps its buddy's number in range.
    CSpinButtonCtrl spin;
    spin.Attach(dlg.item(219));
    EXPECT_EQ(spin.GetBuddy()->m_hWnd, dlg.item(218));
    spin.SetRange32(0, 6);
    spin.SetPos32(5);
    EXPECT_EQ(shown(dlg.item(218)), "5");
    SetWindowTextA(dlg.item(218), "6");
    EXPECT_EQ(spin.GetPos32(), 6);
    spin.SetPos32(99);
    EXPECT_EQ(spin.GetPos32(), 6);
    spin.Detach();
}

// Counts how often the style draws one scroll bar, and the paints a widget
// gets.
class BarDraws : public QProxyStyle {
  public:
    const QWidget* bar = nullptr;
    int draws = 0;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        if (cc == CC_ScrollBar && w == bar) ++const_cast<BarDraws*>(this)->draws;
        QProxyStyle::drawComplexControl(cc, opt, p, w);
    }
};
class PaintCount : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// A window's repaint over its scroll bar, and a position that leaves the
// thumb where it is, show the bar as drawn before without drawing it again
// (each draw of its gradients hands work to other threads and waits).
TEST(ScrollBarPaint, ARepaintOverABarAtRestCopiesItsLastDrawing) {
    mvxtest::startGui();
    HWND top =
        CreateWindowExA(0, AfxRegisterWndClass(0, {}, GetSysColorBrush(COLOR_WINDOW)), "Bar",
                        WS_POPUP | WS_VISIBLE, 0, 0, 120, 260, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    HWND bar = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 40, 10, 17,
                               240, top, HMENU(7u), nullptr, nullptr);
    ASSERT_TRUE(bar);
    SetScrollRange(bar, SB_CTL, 0, 30000, TRUE);
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    auto* sb = static_cast<QWidget*>(MvxGetWindowBackendData(bar));
    auto* topWidget = static_cast<QWidget*>(MvxGetWindowBackendData(top));
    BarDraws style;
    style.bar = sb;
    sb->setStyle(&style);
    PaintCount count;
    sb->installEventFilter(&count);
    auto pixels = [&](QWidget* w) {
        const QImage& img = *static_cast<QImage*>(topWidget->backingStore()->paintDevice());
        return img.copy(QRect(w->mapTo(topWidget, QPoint(0, 0)), w->size()));
    };
    auto shown = [&] { return pixels(sb); };
    // What the toolkit's own bar in the same state shows beside it.
    auto* own = qobject_cast<QScrollBar*>(sb);
    ASSERT_TRUE(own);
    auto* twin = new QScrollBar(Qt::Vertical, topWidget);
    twin->setGeometry(80, 10, 17, 240);
    twin->setStyle(&style);
    twin->show();
    auto drawn = [&] {
        twin->setPalette(own->palette());
        twin->setEnabled(own->isEnabled());
        twin->setRange(own->minimum(), own->maximum());
        twin->setPageStep(own->pageStep());
        twin->setSingleStep(own->singleStep());
        twin->setValue(own->value());
        twin->repaint();
        return pixels(twin);
    };
    sb->repaint();
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return count.paints > 0; }));
    ASSERT_EQ(topWidget->backingStore()->paintDevice()->devType(), int(QInternal::Image));
    const int draws = style.draws;
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(shown(), drawn());

    // The parent's whole area again: the bar is painted, not drawn.
    const int paints = count.paints;
    InvalidateRect(top, nullptr, TRUE);
    UpdateWindow(top);
    mvxtest::pumpPending();
    EXPECT_GT(count.paints, paints);
    EXPECT_EQ(style.draws, draws);
    EXPECT_EQ(shown(), drawn());

    // A step of 1 in 30000 leaves the thumb's pixels; half way moves them.
    SetScrollPos(bar, SB_CTL, 101, TRUE);
    sb->repaint();
    EXPECT_EQ(style.draws, draws);
    SetScrollPos(bar, SB_CTL, 15000, TRUE);
    sb->repaint();
    EXPECT_EQ(style.draws, draws + 1);
    const QImage half = shown();
    EXPECT_EQ(half, drawn());
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    sb->repaint();
    EXPECT_NE(shown(), half);
    EXPECT_EQ(shown(), drawn());

    // Disabled, it looks disabled.
    EnableWindow(bar, FALSE);
    sb->repaint();
    EXPECT_EQ(shown(), drawn());
    sb->setStyle(nullptr);
    delete twin;
    DestroyWindow(top);
}

// A held arrow steps by the acceleration of the time it has been held, on
// the layer's clock; a click steps by the first.
TEST_F(Controls, SpinAcceleratesWhileAnArrowIsHeld) {
    const HWND h = dlg.item(219);
    SendMessageA(h, UDM_SETRANGE32, 0, 30000);
    SendMessageA(h, UDM_SETPOS32, 0, 0);
    UDACCEL steps[] = {{0, 1}, {1, 50}};
    ASSERT_TRUE(SendMessageA(h, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(steps)));
    UDACCEL back[4] = {};
    EXPECT_EQ(SendMessageA(h, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(back)), 2);
    EXPECT_EQ(back[1].nInc, 50u);
    // The upper arrow.
    RECT r{};
    GetClientRect(h, &r);
    const int x = r.right / 2, y = 2;
    mvxtest::click(h, x, y);
    EXPECT_EQ(SendMessageA(h, UDM_GETPOS32, 0, 0), 1);

    // Held for more than a second: the repeats step by 50 from then on.
    mvxtest::mouseButton(h, true, x, y);
    const DWORD start = GetTickCount();
    int last = 1, early = 0, late = 0;
    while (GetTickCount() - start < 1600) {
        // The steps of this round fall between FROM and HELD.
        const DWORD from = GetTickCount() - start;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int now = int(SendMessageA(h, UDM_GETPOS32, 0, 0));
        const DWORD held = GetTickCount() - start;
        if (now != last && held < 950) {
            EXPECT_EQ(now - last, 1) << held;
            ++early;
        } else if (now != last && from > 1050) {
            EXPECT_EQ(now - last, 50) << from;
            ++late;
        }
        last = now;
    }
    mvxtest::mouseButton(h, false, x, y);
    EXPECT_GT(early, 0);
    EXPECT_GT(late, 0);
}

} // namespace
