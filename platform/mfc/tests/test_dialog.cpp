// Dialogs from templates: layout, the dialog manager and the modal loop,
// driven through the queue as a user would.
#include <gtest/gtest.h>

#include <guitest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using mvxtest::key;
using mvxtest::type;

class CScriptDlg : public CDialog {
  public:
    explicit CScriptDlg(UINT id, CWnd* parent = nullptr) : CDialog(id, parent) {}
    std::function<void(CScriptDlg&)> script;
    HBRUSH labelBrush;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_USER + 50);
        return TRUE;
    }
    LRESULT OnScript(WPARAM, LPARAM) {
        if (script) script(*this);
        return 0;
    }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        if (kind == CTLCOLOR_STATIC && wnd && wnd->GetDlgCtrlID() == 201 && labelBrush) {
            dc->SetTextColor(RGB(0, 0, 255));
            return labelBrush;
        }
        return CDialog::OnCtlColor(dc, wnd, kind);
    }
    HWND item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CScriptDlg, CDialog)
ON_MESSAGE(WM_USER + 50, OnScript)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

bool overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const RECT& in, const RECT& out) {
    return in.left >= out.left && in.top >= out.top && in.right <= out.right &&
           in.bottom <= out.bottom;
}

RECT rectIn(HWND dlg, HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    return RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

// Every control inside the client area; no two overlap, except a group box
// with what it holds.
void expectTidy(HWND dlg) {
    RECT client;
    GetClientRect(dlg, &client);
    std::vector<HWND> items;
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        items.push_back(h);
    auto isGroup = [](HWND h) {
        char cls[16];
        GetClassNameA(h, cls, sizeof cls);
        return std::string(cls) == "Button" &&
               (GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        RECT a = rectIn(dlg, items[i]);
        EXPECT_TRUE(inside(a, client)) << "control " << GetDlgCtrlID(items[i]);
        EXPECT_GT(a.right - a.left, 0);
        // What the widget shows is where the window data says.
        EXPECT_EQ(mvxtest::shownRect(items[i]).left, a.left);
        EXPECT_EQ(mvxtest::shownRect(items[i]).top, a.top);
        for (size_t j = i + 1; j < items.size(); ++j) {
            RECT b = rectIn(dlg, items[j]);
            if (isGroup(items[i]) && inside(b, a)) continue;
            EXPECT_FALSE(overlap(a, b))
                << GetDlgCtrlID(items[i]) << " and " << GetDlgCtrlID(items[j]);
        }
    }
}

TEST(Dialog, TemplatesLayOutWithoutOverlap) {
    mvxtest::startGui();
    for (UINT id : {200u, 210u}) {
        CScriptDlg d(id);
        ASSERT_TRUE(d.Create(id));
        expectTidy(d.m_hWnd);
        d.DestroyWindow();
    }
    CScriptDlg d(210);
    ASSERT_TRUE(d.Create(210u));
    // The radio buttons sit in their group; the label's field takes the
    // rest of its row; the spin is beside its edit.
    RECT group = rectIn(d.m_hWnd, d.item(212));
    for (int id : {213, 214, 215})
        EXPECT_TRUE(inside(rectIn(d.m_hWnd, d.item(id)), group));
    RECT edit = rectIn(d.m_hWnd, d.item(218)), spin = rectIn(d.m_hWnd, d.item(219));
    EXPECT_EQ(edit.right, spin.left);
    EXPECT_EQ(edit.top, spin.top);
    EXPECT_EQ(mvxtest::shown(d.item(213)), "Fast");
    d.DestroyWindow();
}

// SAMEPLACE: the group after it starts where the one before it starts, and
// what follows comes below the taller of the two.
TEST(Dialog, SharedPlaceTakesTheRoomOfTheTallerControl) {
    mvxtest::startGui();
    CScriptDlg d(280);
    ASSERT_TRUE(d.Create(280u));
    const RECT one = rectIn(d.m_hWnd, d.item(282)), other = rectIn(d.m_hWnd, d.item(284));
    const RECT below = rectIn(d.m_hWnd, d.item(287)), left = rectIn(d.m_hWnd, d.item(281));
    EXPECT_EQ(one.top, other.top);
    EXPECT_EQ(one.left, other.left);
    EXPECT_GT(other.bottom, one.bottom);
    EXPECT_GT(below.top, other.bottom);
    EXPECT_LT(below.top, other.bottom + 20);
    EXPECT_GE(one.left, left.right);
    d.DestroyWindow();
}

TEST(Dialog, DialogUnitsFollowTheDialogsFont) {
    mvxtest::startGui();
    CScriptDlg normal(200), large(240);
    ASSERT_TRUE(normal.Create(200u));
    ASSERT_TRUE(large.Create(240u));
    RECT n{4, 8, 400, 800}, l = n;
    ASSERT_TRUE(MapDialogRect(normal.m_hWnd, &n));
    ASSERT_TRUE(MapDialogRect(large.m_hWnd, &l));
    // Four units across are one letter, eight down one line.
    EXPECT_GT(n.left, 0);
    EXPECT_EQ(n.right, 100 * n.left);
    EXPECT_EQ(n.bottom, 100 * n.top);
    EXPECT_GT(l.left, n.left);
    EXPECT_GT(l.top, n.top);
    // Only a dialog has dialog units.
    RECT c{4, 8, 4, 8};
    EXPECT_FALSE(MapDialogRect(normal.item(202), &c));
    EXPECT_EQ(c.left, 4);
    normal.DestroyWindow();
    large.DestroyWindow();
}

// A dialog that shows itself while it initialises (as centring does).
class CShownDlg : public CScriptDlg {
  public:
    using CScriptDlg::CScriptDlg;
    BOOL OnInitDialog() override {
        CScriptDlg::OnInitDialog();
        ShowWindow(SW_SHOW);
        return TRUE;
    }
};

// A modal dialog over a shown owner takes clicks at once, and so does a
// modal dialog over it: the owners are disabled, their dialogs are not.
TEST(Dialog, ModalOverAShownOwnerTakesClicks) {
    mvxtest::startGui();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500,
                               400, nullptr, nullptr));
    UINT outer = 0, inner = 0;
    bool ownerDisabled = false;
    HWND innerOwner{}, lastPopup{}, innerDlg{}, outerDlg{};
    CShownDlg d(200, &frame);
    d.script = [&](CScriptDlg& dlg) {
        ownerDisabled = !frame.IsWindowEnabled();
        outerDlg = dlg.m_hWnd;
        mvxtest::click(dlg.item(203));
        outer = IsDlgButtonChecked(dlg.m_hWnd, 203);
        CShownDlg nested(200, &frame); // owned by the dialog that is up
        nested.script = [&](CScriptDlg& n) {
            innerOwner = GetWindow(n.m_hWnd, GW_OWNER);
            innerDlg = n.m_hWnd;
            lastPopup = GetLastActivePopup(frame.m_hWnd);
            mvxtest::click(n.item(203));
            inner = IsDlgButtonChecked(n.m_hWnd, 203);
            mvxtest::key(n.item(203), VK_ESCAPE);
        };
        nested.DoModal();
        mvxtest::key(dlg.item(203), VK_ESCAPE);
    };
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(outer, UINT(BST_CHECKED));
    EXPECT_EQ(inner, UINT(BST_CHECKED));
    EXPECT_EQ(innerOwner, outerDlg);
    EXPECT_EQ(lastPopup, innerDlg); // the front one of the frame's modal chain
    EXPECT_TRUE(frame.IsWindowEnabled());
    frame.DestroyWindow();
}

TEST(Dialog, ChildViewStretchesItsGrid) {
    mvxtest::startGui();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500,
                               400, nullptr, nullptr));
    CScriptDlg view(230, &frame);
    ASSERT_TRUE(view.Create(230u, &frame));
    EXPECT_TRUE(view.GetStyle() & WS_CHILD);
    EXPECT_EQ(::GetParent(view.m_hWnd), frame.m_hWnd);
    RECT c;
    view.GetClientRect(&c);
    EXPECT_EQ(c.right, 300);
    EXPECT_EQ(c.bottom, 200);
    RECT grid = rectIn(view.m_hWnd, view.item(231)), button = rectIn(view.m_hWnd, view.item(232));
    EXPECT_GT(grid.bottom - grid.top, 100);
    EXPECT_FALSE(overlap(grid, button));
    EXPECT_TRUE(inside(button, c));
    frame.DestroyWindow();
    EXPECT_FALSE(IsWindow(view.m_hWnd));
}

// A message-filter hook that takes Esc away from the modal loop.
int g_filtered = 0;
LRESULT CALLBACK takeEscape(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (m->message == WM_KEYDOWN) ++g_filtered;
    if (code == MSGF_DIALOGBOX && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) return TRUE;
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST(Dialog, TabFollowsTemplateOrderEnterGivesDefaultEscCancels) {
    mvxtest::startGui();
    std::vector<int> order;
    CScriptDlg d(200);
    d.script = [&](CScriptDlg& dlg) {
        order.push_back(GetDlgCtrlID(GetFocus()));
        for (int i = 0; i < 4; ++i) {
            key(GetFocus(), VK_TAB);
            order.push_back(GetDlgCtrlID(GetFocus()));
        }
        key(GetFocus(), VK_TAB, true);
        order.push_back(GetDlgCtrlID(GetFocus()));
        // Enter in the check box: the default button's id.
        SetFocus(dlg.item(203));
        key(dlg.item(203), VK_RETURN);
    };
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(order, (std::vector<int>{202, 203, 1, 2, 202, 2}));

    CScriptDlg e(200);
    e.script = [](CScriptDlg& dlg) { key(dlg.item(202), VK_ESCAPE); };
    EXPECT_EQ(e.DoModal(), IDCANCEL);

    // A new default id takes Enter; Enter on a focused push button is its own.
    CScriptDlg f(200);
    f.script = [](CScriptDlg& dlg) {
        dlg.SetDefID(IDCANCEL);
        EXPECT_EQ(LOWORD(dlg.GetDefID()), IDCANCEL);
        key(dlg.item(202), VK_RETURN);
    };
    EXPECT_EQ(f.DoModal(), IDCANCEL);
    CScriptDlg g(200);
    g.script = [](CScriptDlg& dlg) {
        dlg.GotoDlgCtrl(CWnd::FromHandle(dlg.item(IDCANCEL)));
        key(dlg.item(IDCANCEL), VK_RETURN);
    };
    EXPECT_EQ(g.DoModal(), IDCANCEL);
}

TEST(Dialog, ModalLoopRunsMessageFilterHooks) {
    mvxtest::startGui();
    HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, takeEscape, nullptr, GetCurrentThreadId());
    CScriptDlg d(200);
    // Left to the modal loop: the hook takes Esc, Enter ends the dialog.
    d.script = [](CScriptDlg& dlg) {
        PostMessageA(dlg.item(202), WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(dlg.item(202), WM_KEYDOWN, VK_RETURN, 1);
    };
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(g_filtered, 2);
    UnhookWindowsHookEx(hook);
}

WNDPROC g_editProc = nullptr;
LRESULT CALLBACK dropG(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CHAR && (wp == 'g' || wp == 'G')) return 0;
    return CallWindowProcA(g_editProc, h, msg, wp, lp);
}

TEST(Dialog, SubclassedEditDroppingACharacterKeepsItsText) {
    mvxtest::startGui();
    CScriptDlg d(200);
    std::string afterG, afterMore;
    d.script = [&](CScriptDlg& dlg) {
        HWND edit = dlg.item(202);
        SetWindowTextA(edit, "abc");
        g_editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dropG)));
        type(edit, "g");
        afterG = mvxtest::shown(edit);
        type(edit, "dog");
        afterMore = mvxtest::shown(edit);
        key(edit, VK_ESCAPE);
    };
    d.DoModal();
    EXPECT_EQ(afterG, "abc");
    EXPECT_EQ(afterMore, "abcdo");
}

TEST(Dialog, MnemonicsRadioGroupsAndColours) {
    mvxtest::startGui();
    CScriptDlg d(210);
    d.script = [&](CScriptDlg& dlg) {
        // Alt+L checks the check box; Alt+S on a label focuses its field.
        key(GetFocus(), 'L', false, false, true);
        EXPECT_EQ(dlg.IsDlgButtonChecked(216), UINT(BST_CHECKED));
        EXPECT_TRUE(mvxtest::shownChecked(dlg.item(216)));
        // "&Speed:" names the combo box, "&Slow" a radio button: the first wins.
        key(GetFocus(), 'S', false, false, true);
        EXPECT_EQ(GetFocus(), dlg.item(211));
        // Arrows move within the radio group and check what they reach.
        dlg.CheckRadioButton(213, 215, 213);
        ::SetFocus(dlg.item(213));
        key(dlg.item(213), VK_DOWN);
        EXPECT_EQ(dlg.IsDlgButtonChecked(214), UINT(BST_CHECKED));
        EXPECT_EQ(GetFocus(), dlg.item(214));
        EXPECT_EQ(dlg.IsDlgButtonChecked(213), 0u);
        EXPECT_FALSE(mvxtest::shownChecked(dlg.item(213)));
        key(dlg.item(214), VK_UP);
        key(GetFocus(), VK_UP); // wraps to the last of the group
        EXPECT_EQ(dlg.IsDlgButtonChecked(215), UINT(BST_CHECKED));
        // Tab leaves the group for the next tab stop.
        key(dlg.item(215), VK_TAB);
        EXPECT_EQ(GetFocus(), dlg.item(216));
        key(GetFocus(), VK_ESCAPE);
    };
    EXPECT_EQ(d.DoModal(), IDCANCEL);

    // The parent's colour answer reaches the label as it paints.
    CScriptDlg c(200);
    c.labelBrush = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(c.Create(200u));
    c.ShowWindow(SW_SHOW);
    auto* label = static_cast<QWidget*>(MvxGetWindowBackendData(c.item(201)));
    ASSERT_NE(label, nullptr);
    label->grab();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 0, 0));
    // A disabled button draws its text greyed, not in the answer's colour.
    auto* cancel = static_cast<QWidget*>(MvxGetWindowBackendData(c.item(IDCANCEL)));
    ASSERT_NE(cancel, nullptr);
    EnableWindow(c.item(IDCANCEL), FALSE);
    cancel->grab();
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_NE(cancel->palette().color(QPalette::Disabled, QPalette::ButtonText),
              cancel->palette().color(QPalette::Active, QPalette::ButtonText));
    c.DestroyWindow();
    DeleteObject(HGDIOBJ(c.labelBrush.v));
}

TEST(Dialog, ScreenshotOfALaidOutDialog) {
    mvxtest::startGui();
    CScriptDlg d(210);
    ASSERT_TRUE(d.Create(210u));
    d.ShowWindow(SW_SHOW);
    mvxtest::pumpPending();
    // One picture per platform: the offscreen run and the one under Xvfb.
    std::string file = "mfc_dialog_210_" + QGuiApplication::platformName().toStdString() + ".png";
    EXPECT_TRUE(mvxtest::grab(d.m_hWnd, file));
    QImage shot(QString::fromStdString(file));
    EXPECT_EQ(shot.width(), static_cast<QWidget*>(MvxGetWindowBackendData(d.m_hWnd))->width());
    d.DestroyWindow();
}

} // namespace
