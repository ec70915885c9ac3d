// The grid in process: what it paints (the recording DC), its scaling, its
// list styles and notifications, and the small windows.
#include <guitest.h>
#include <gtest/gtest.h>
#include <viewchar.h>

#include "res/grid_ids.h"
#include "vcgrid.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const COLORREF kPane = RGB(240, 240, 200);

// The parent: answers the grid's queries as a test says and logs what came.
struct Parent {
    HWND wnd;
    std::vector<std::pair<UINT, int>> got; // message, row or wParam
    int refuse = 0;
    int rowWindow1 = -1, rowWindow2 = -1;
    int rebaseCaret = -1; // the caret row a re-basing parent gives
    int rowWindowOrigin = -1;
    bool masterSelf = true;
    HWND grid;
    HBRUSH brush = CreateSolidBrush(kPane);
    int extendOnBeforeFirst = 0;
    std::vector<std::string> commits;
    int editKind = -1; // the kind VCN_EDITKIND answers; -1 leaves 17
    uint16_t dragKind = 0x0101; // VCN_DRAGBEGIN's answer
    std::string dragText;
    int count(UINT msg) const {
        int n = 0;
        for (auto& g : got) n += g.first == msg;
        return n;
    }
};
Parent* g_parent = nullptr;

LRESULT CALLBACK parentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Parent* p = g_parent;
    if (!p) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        SetBkColor(HDC(static_cast<uint32_t>(wp)), kPane);
        return static_cast<LRESULT>(p->brush.v);
    case VCN_CANMOVE:
        p->got.emplace_back(msg, reinterpret_cast<VcMoveQuery*>(lp)->row);
        reinterpret_cast<VcMoveQuery*>(lp)->refuse = p->refuse;
        return 0;
    case VCN_SCROLLMASTER:
        if (p->masterSelf) *reinterpret_cast<HWND*>(lp) = HWND(static_cast<uint32_t>(wp));
        return 0;
    case VCN_CURROW:
    case VCN_MARKADDED:
    case VCN_MARKREMOVED:
        p->got.emplace_back(msg, reinterpret_cast<VcRowNote*>(lp)->row);
        return 0;
    case VCN_BEFOREFIRST:
        p->got.emplace_back(msg, static_cast<int>(wp));
        if (p->extendOnBeforeFirst) {
            VcRange r{-p->extendOnBeforeFirst, 0};
            SendMessageA(p->grid, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&r));
            r.first -= p->extendOnBeforeFirst;
            r.count += p->extendOnBeforeFirst;
            SendMessageA(p->grid, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&r));
        }
        return 0;
    case VCN_ROWWINDOW: {
        auto* rw = reinterpret_cast<VcRowWindow*>(lp);
        p->got.emplace_back(msg, static_cast<int>(wp));
        p->rowWindowOrigin = rw->origin;
        if (wp == 1 && p->rowWindow1 != -1) rw->result = p->rowWindow1;
        if (wp == 2 && p->rowWindow2 != -1) {
            if (p->rowWindow2 == 0) {
                // Re-based: the requested top becomes row 100 of a new window.
                VcRange r{0, 1000};
                SendMessageA(p->grid, VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&r));
                rw->range = r;
                rw->reqTop = 100;
                if (p->rebaseCaret != -1) rw->caretRow = p->rebaseCaret;
            }
            rw->result = p->rowWindow2;
        }
        return 0;
    }
    case VCN_SHOWRANGE:
        p->got.emplace_back(msg, reinterpret_cast<VcShowRange*>(lp)->first);
        reinterpret_cast<VcShowRange*>(lp)->refuse = p->refuse;
        return 0;
    case VCN_COMMIT:
        p->got.emplace_back(msg, static_cast<int>(wp));
        p->commits.push_back(reinterpret_cast<VcRowNote*>(lp)->text);
        return 0;
    case VCN_EDITKIND:
        if (p->editKind != -1) reinterpret_cast<VcEditKind*>(lp)->kind = uint16_t(p->editKind);
        return 0;
    case VCN_CARET:
    case VCN_ESCAPE:
        p->got.emplace_back(msg, reinterpret_cast<VcRowNote*>(lp)->row);
        return 0;
    case VCN_EDITCLOSED:
        p->got.emplace_back(msg, static_cast<int>(lp));
        return 0;
    case VCN_DRAGBEGIN: {
        auto* rec = reinterpret_cast<VcDragRecord*>(lp);
        p->got.emplace_back(msg, 0);
        p->dragText = rec->text;
        rec->kind = p->dragKind;
        rec->value = 0xFB00;
        return 0;
    }
    case VCN_DRAGQUERY:
    case VCN_INSERT:
    case VCN_HOVER:
    case VCN_VSCROLLED:
    case VCN_CLICK:
    case VCN_RETURN:
    case HWN_RESIZED:
        p->got.emplace_back(msg, static_cast<int>(wp));
        return 0;
    case BTN_REPEAT:
    case BTN_PRESSED:
    case BTN_RELEASED:
        p->got.emplace_back(msg, static_cast<int>(GetTickCount()));
        return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
    }
}

// Rows "R<n>" padded, or as the test's table gives them.
std::map<int, std::string> g_text;
std::map<int, VcColours> g_colours;
std::vector<int> g_codes;

int lineCallback(VcRowRequest* req, int code) {
    g_codes.push_back(code);
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return 0;
    auto t = g_text.find(req->row);
    std::string s = t != g_text.end() ? t->second : "R" + std::to_string(req->row);
    snprintf(req->text, VC_MAXCHARS + 1, "%s", s.c_str());
    auto c = g_colours.find(req->row);
    if (code == VC_PAINTROW && c != g_colours.end()) req->colours = c->second;
    return 0;
}

class GridTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        mvxtest::startGui();
        static bool once = false;
        if (!once) {
            ASSERT_EQ(vcRegisterClasses(nullptr, 0, 4), 0);
            WNDCLASSA wc{};
            wc.lpfnWndProc = parentProc;
            wc.lpszClassName = "VcTestParent";
            RegisterClassA(&wc);
            once = true;
        }
    }
    void SetUp() override {
        g_text.clear();
        g_colours.clear();
        g_codes.clear();
        g_parent = &parent;
        parent.wnd = CreateWindowExA(0, "VcTestParent", "p", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                                     300, HWND(), HMENU(), nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent.wnd);
        g_parent = nullptr;
    }
    // A grid 8 x 16 pixels a cell: WIDTH x HEIGHT pixels.
    HWND makeGrid(int rows, int cols, uint32_t style, uint32_t frame, int width = 80,
                  int height = 80, int first = 0) {
        HWND g = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                 parent.wnd, HMENU(uint32_t(120)), nullptr, nullptr);
        VcSettings s{};
        s.lineCallback = lineCallback;
        s.style = style;
        s.frame = frame;
        s.firstRow = first;
        s.rowCount = rows;
        s.colCount = cols;
        s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
        SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
        parent.grid = g;
        return g;
    }
    std::string paint(HWND g) {
        HDC dc = MvxCreateRecordingDC();
        SendMessageA(g, WM_PAINT, static_cast<WPARAM>(dc.v), 0);
        int n = MvxRecordedCalls(dc, nullptr, 0);
        std::string out(static_cast<size_t>(n) + 1, '\0');
        MvxRecordedCalls(dc, out.data(), n + 1);
        out.resize(static_cast<size_t>(n));
        DeleteDC(dc);
        return out;
    }
    static int cw(HWND g) { return static_cast<int>(SendMessageA(g, VCM_GETCHARSIZE, 1, 0)); }
    static int lh(HWND g) { return static_cast<int>(SendMessageA(g, VCM_GETLINEHEIGHT, 0, 0)); }
    Parent parent;
};

std::vector<std::string> lines(const std::string& s, const char* prefix) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= s.size()) {
        size_t nl = s.find('\n', at);
        std::string l = s.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return out;
}

TEST_F(GridTest, PaintsEachRowCutPaddedAndInItsRuns) {
    HWND g = makeGrid(3, 6, VCS_LIST, 0, 0, 0);
    const int w = cw(g), h = lh(g);
    ASSERT_GT(w, 0);
    MoveWindow(g, 0, 0, 8 * w, 3 * h, TRUE);
    g_text[0] = "ABCDEFGHIJ"; // longer than the 6 columns
    g_text[1] = "ab";         // shorter: padded
    g_text[2] = "0123456789";
    VcColours c{};
    c.text = RGB(0, 0, 0);
    c.back = RGB(0, 0, 255);
    c.runCount = 2;
    c.runs[0] = VcRun{1, 1, RGB(255, 0, 0), CLR_INVALID};       // pane background
    c.runs[1] = VcRun{4, 100, RGB(0, 255, 0), RGB(255, 255, 0)}; // over the right edge
    g_colours[2] = c;
    g_codes.clear();
    const std::string log = paint(g);
    // Code 0 with the band, code 1 a row, code 2 at the end.
    EXPECT_EQ(g_codes, (std::vector<int>{0, 1, 1, 1, 2}));
    const auto text = lines(log, "TextOut");
    ASSERT_EQ(text.size(), 1u + 1u + 4u) << log;
    EXPECT_EQ(text[0], "TextOut 0,0 \"ABCDEF   \"");
    EXPECT_EQ(text[1], "TextOut 0," + std::to_string(h) + " \"ab       \"");
    // Gap in the row colours, the run on the pane colour, gap, the rest in the run.
    EXPECT_NE(log.find("SetBkColor #0000ff\nTextOut 0," + std::to_string(2 * h) + " \"0\""),
              std::string::npos) << log;
    EXPECT_NE(log.find("SetTextColor #ff0000\nSetBkColor #f0f0c8\nTextOut " + std::to_string(w) +
                       "," + std::to_string(2 * h) + " \"1\""),
              std::string::npos) << log;
    EXPECT_NE(log.find("SetBkColor #0000ff\nTextOut " + std::to_string(2 * w) + "," +
                       std::to_string(2 * h) + " \"23\""),
              std::string::npos) << log;
    EXPECT_NE(log.find("SetTextColor #00ff00\nSetBkColor #ffff00\nTextOut " + std::to_string(4 * w) + "," +
                       std::to_string(2 * h) + " \"45   \""),
              std::string::npos) << log;
}

TEST_F(GridTest, NoRowsPaintOneBlankFocusedRowAndBottomIsAboveTop) {
    HWND g = makeGrid(0, 10, VCS_TRACKSELECT, 0);
    SetFocus(g);
    const std::string log = paint(g);
    EXPECT_EQ(lines(log, "TextOut").size(), 1u);
    EXPECT_EQ(lines(log, "DrawFocusRect").size(), 1u) << log;
    EXPECT_EQ(SendMessageA(g, VCM_GETBOTTOMROW, 0, 0), SendMessageA(g, VCM_GETTOPROW, 0, 0) - 1);
}

TEST_F(GridTest, ScaledScrollBarsReachTheLastPage) {
    struct Case {
        int rows;
        int scale;
    } cases[] = {{1000, 1}, {70000, 256}, {0xFFFFFF, 256}, {0x1000001, 0x10000}, {20000000, 0x10000}};
    for (const Case& c : cases) {
        HWND g = makeGrid(c.rows, 10, VCS_LIST, VCF_VSCROLL);
        HWND scrl = vcGetScrollWnd(g, true);
        ASSERT_TRUE(scrl) << c.rows;
        HWND bar = GetDlgItem(scrl, IDC_VCS_BAR);
        int lo = -1, hi = -1;
        SendMessageA(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        const int page = vcGetPageRows(g) + 1;
        EXPECT_EQ(hi, (c.rows - page) / c.scale) << c.rows;
        // The thumb dragged to its end shows the last page.
        SendMessageA(g, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, hi), static_cast<LPARAM>(scrl.v));
        EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), c.rows - page) << c.rows;
        EXPECT_EQ(SendMessageA(g, VCM_GETBOTTOMROW, 0, 0), c.rows - 1) << c.rows;
        DestroyWindow(g);
    }
}

TEST_F(GridTest, AllRowsVisibleShowNoScrollWindowAndTopIsFirst) {
    HWND g = makeGrid(2, 10, VCS_LIST, VCF_VSCROLL, 80, 200, 5);
    HWND scrl = vcGetScrollWnd(g, true);
    EXPECT_TRUE(!scrl || !IsWindowVisible(scrl));
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 5);
}

TEST_F(GridTest, SetRowsDroppingTheCurrentRowClearsIt) {
    HWND g = makeGrid(100, 10, VCS_SELECT, 0);
    SendMessageA(g, VCM_SETCURROW, 1, 50);
    ASSERT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 50);
    VcRange r{0, 20};
    SendMessageA(g, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), -1);
}

TEST_F(GridTest, TrackSelectKeysStopAtTheEndsAndAskBeforeTheFirst) {
    HWND g = makeGrid(30, 10, VCS_TRACKSELECT, VCF_VSCROLL);
    const int page = vcGetPageRows(g);
    SendMessageA(g, VCM_SETCURROW, 1, 27);
    SendMessageA(g, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 29);
    SendMessageA(g, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 29 - page);
    // The master (the grid itself) scrolled to show the current row.
    EXPECT_LE(SendMessageA(g, VCM_GETTOPROW, 0, 0), 29 - page);
    SendMessageA(g, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 0);
    parent.got.clear();
    SendMessageA(g, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(parent.count(VCN_BEFOREFIRST), 1);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 0);
    // A parent that extends the range lets the row move up.
    parent.extendOnBeforeFirst = 5;
    SendMessageA(g, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), -1);
    EXPECT_EQ(SendMessageA(g, VCM_GETFIRSTROW, 0, 0), -5);
}

TEST_F(GridTest, CurrentRowMovesAskAndNotify) {
    HWND g = makeGrid(30, 10, VCS_SELECT, 0);
    parent.refuse = 1;
    SendMessageA(g, VCM_SETCURROW, 1, 3);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), -1);
    EXPECT_EQ(parent.count(VCN_CURROW), 0);
    parent.refuse = 0;
    SendMessageA(g, VCM_SETCURROW, 1, 3);
    EXPECT_EQ(parent.count(VCN_CURROW), 1);
    // How 2: stored, asked, but no notification and no painting.
    UpdateWindow(g);
    parent.got.clear();
    g_codes.clear();
    SendMessageA(g, VCM_SETCURROW, 2, 5);
    UpdateWindow(g);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 5);
    EXPECT_EQ(parent.count(VCN_CURROW), 0);
    EXPECT_EQ(parent.count(VCN_CANMOVE), 1);
    EXPECT_TRUE(g_codes.empty());
}

TEST_F(GridTest, MarksKeepTheirOrderAndCopyNoMoreThanThereAre) {
    HWND g = makeGrid(30, 10, VCS_MARK, 0);
    for (int r : {4, 7, 9}) SendMessageA(g, VCM_ADDMARK, 0, r);
    SendMessageA(g, VCM_ADDMARK, 0, 7); // already marked
    EXPECT_EQ(SendMessageA(g, VCM_GETMARKCOUNT, 0, 0), 3);
    SendMessageA(g, VCM_REMOVEMARK, 0, 4);
    int32_t out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(SendMessageA(g, VCM_GETMARKS, 8, reinterpret_cast<LPARAM>(out)), 2);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(parent.count(VCN_MARKADDED), 3);
    EXPECT_EQ(parent.count(VCN_MARKREMOVED), 1);
    SendMessageA(g, VCM_REMOVEMARK, 0, 9);
    SendMessageA(g, VCM_REMOVEMARK, 0, 7);
    EXPECT_EQ(SendMessageA(g, VCM_GETMARKS, 8, reinterpret_cast<LPARAM>(out)), 0);
}

TEST_F(GridTest, TextCopiesStayInsideTheCallersBuffer) {
    HWND g = makeGrid(30, 10, VCS_LIST, 0);
    g_text[2] = "HELLO WORLD";
    char buf[6] = "zzzzz";
    VcRowTextReq none{2, 0, buf};
    SendMessageA(g, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&none));
    EXPECT_STREQ(buf, "zzzzz");
    VcRowTextReq cut{2, 6, buf};
    SendMessageA(g, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&cut));
    EXPECT_STREQ(buf, "HELLO");
    SendMessageA(g, VCM_PREPARETEXT, 400, 2);
    char small[4];
    EXPECT_EQ(SendMessageA(g, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_STREQ(small, "HEL");
}

TEST_F(GridTest, ARowWindowParentRebasesOrHoldsTheMove) {
    HWND g = makeGrid(1000, 10, VCS_TRACKSELECT | VCS_ROWWINDOW, VCF_VSCROLL);
    parent.rowWindow1 = 0;
    parent.rowWindow2 = -2;
    SendMessageA(g, VCM_SETCURROW, 1, 500);
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), -1);
    parent.rowWindow2 = 0;
    SendMessageA(g, VCM_SETCURROW, 1, 500);
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 100);
    const auto cur = SendMessageA(g, VCM_GETCURROW, 0, 0);
    EXPECT_GE(cur, 100);
    EXPECT_LE(cur, SendMessageA(g, VCM_GETBOTTOMROW, 0, 0));
    // A parent without a row window is offered the range and may refuse it.
    parent.rowWindow2 = -1;
    parent.refuse = 1;
    parent.got.clear();
    SendMessageA(g, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 100);
    EXPECT_EQ(parent.count(VCN_SHOWRANGE), 1);
    parent.refuse = 0;
    SendMessageA(g, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 101);
}

TEST_F(GridTest, GroupedGridsScrollTogetherOnce) {
    HWND a = makeGrid(500, 10, VCS_LIST, VCF_VSCROLL);
    HWND b = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, 100, 0, 80, 80, parent.wnd,
                             HMENU(uint32_t(121)), nullptr, nullptr);
    VcSettings s{};
    SendMessageA(a, VCM_GETSETTINGS, 0, reinterpret_cast<LPARAM>(&s));
    s.frame = 0;
    SendMessageA(b, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    parent.got.clear();
    SendMessageA(a, WM_VSCROLL, SB_PAGEDOWN, 0);
    ASSERT_EQ(parent.count(VCN_VSCROLLED), 1);
    // The parent's part: the same request to the others.
    VcScrollReq req{0, static_cast<int32_t>(SendMessageA(a, VCM_GETTOPROW, 0, 0)), a};
    SendMessageA(b, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
    EXPECT_EQ(SendMessageA(b, VCM_GETTOPROW, 0, 0), SendMessageA(a, VCM_GETTOPROW, 0, 0));
    EXPECT_EQ(parent.count(VCN_VSCROLLED), 1);
}

TEST_F(GridTest, WheelWithZeroLinesScrollsThree) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, 0, 0,
                              nullptr, &key, nullptr),
              0);
    RegSetValueExA(key, "WheelScrollLines", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    RegCloseKey(key);
    HWND g = makeGrid(500, 10, VCS_LIST, VCF_VSCROLL);
    SendMessageA(g, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), 3);
}

TEST_F(GridTest, AHeldPageButtonRepeatsOnItsTimers) {
    HWND g = makeGrid(500, 10, VCS_LIST, VCF_VSCROLL | VCF_PAGEBUTTONS, 80, 200);
    HWND scrl = vcGetScrollWnd(g, true);
    HWND down = GetDlgItem(scrl, IDC_VCS_PAGEDOWN);
    ASSERT_TRUE(down);
    // The button's parent is the scroll window: listen there through the grid's scrolling.
    RECT rc;
    GetClientRect(down, &rc);
    ASSERT_GT(rc.bottom, 0);
    const int page = vcGetPageRows(g);
    const DWORD t0 = GetTickCount();
    SendMessageA(down, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    mvxtest::pumpPending();
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), page); // one repeat at the press
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return SendMessageA(g, VCM_GETTOPROW, 0, 0) >= 2 * page; }));
    EXPECT_GE(GetTickCount() - t0, 300u);
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return SendMessageA(g, VCM_GETTOPROW, 0, 0) >= 5 * page; }));
    // Off the button: no more repeats.
    SendMessageA(down, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 500));
    mvxtest::pumpPending();
    const auto held = SendMessageA(g, VCM_GETTOPROW, 0, 0);
    const DWORD t1 = GetTickCount();
    mvxtest::pumpUntil([&] { return GetTickCount() - t1 > 120; });
    EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), held);
    SendMessageA(down, WM_LBUTTONUP, 0, MAKELPARAM(2, 500));
}

// Dragged far beyond the first pane, a bar stops 50 pixels inside it
// ("hidewnd_v": 10) and the panes meet at its centre.
TEST_F(GridTest, ASplitterStopsInsideTheFirstPane) {
    struct Case {
        const char* cls;
        bool vertical;
        int margin;
    } cases[] = {{"hidewnd", false, 50}, {"hidewnd_v", true, 10}};
    for (const Case& c : cases) {
        parent.got.clear();
        const int sz = 150;
        HWND a = makeGrid(50, 10, VCS_LIST, 0, c.vertical ? 100 : sz, c.vertical ? sz : 100);
        HWND b = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, c.vertical ? 0 : sz + 4,
                                 c.vertical ? sz + 4 : 0, c.vertical ? 100 : sz,
                                 c.vertical ? sz : 100, parent.wnd, HMENU(uint32_t(122)), nullptr,
                                 nullptr);
        HWND bar = CreateWindowExA(0, c.cls, "", WS_CHILD | WS_VISIBLE, c.vertical ? 0 : sz,
                                   c.vertical ? sz : 0, c.vertical ? 100 : 4, c.vertical ? 4 : 100,
                                   parent.wnd, HMENU(uint32_t(123)), nullptr, nullptr);
        SendMessageA(bar, HWM_SETPANES, static_cast<WPARAM>(a.v), static_cast<LPARAM>(b.v));
        const LPARAM far = c.vertical ? MAKELPARAM(10, static_cast<WORD>(-1000))
                                      : MAKELPARAM(static_cast<WORD>(-1000), 10);
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        EXPECT_EQ(GetCapture(), bar) << c.cls;
        SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, far);
        SendMessageA(bar, WM_LBUTTONUP, 0, far);
        EXPECT_NE(GetCapture(), bar) << c.cls;
        RECT ra, rb;
        GetClientRect(a, &ra);
        GetWindowRect(b, &rb);
        POINT origin{rb.left, rb.top};
        ScreenToClient(parent.wnd, &origin);
        EXPECT_EQ(c.vertical ? ra.bottom : ra.right, c.margin) << c.cls;
        EXPECT_EQ(c.vertical ? origin.y : origin.x, c.margin) << c.cls;
        EXPECT_EQ(parent.count(HWN_RESIZED), 1) << c.cls;
        DestroyWindow(bar);
        DestroyWindow(b);
        DestroyWindow(a);
    }
}

// Both scroll windows: the horizontal bar leaves the corner to the vertical one.
TEST_F(GridTest, BothScrollWindowsShareTheCorner) {
    HWND g = makeGrid(500, 300, VCS_LIST, VCF_VSCROLL | VCF_HSCROLL, 200, 150);
    HWND v = vcGetScrollWnd(g, true), h = vcGetScrollWnd(g, false);
    ASSERT_TRUE(v && h);
    EXPECT_TRUE(IsWindowVisible(v));
    EXPECT_TRUE(IsWindowVisible(h));
    RECT hr, bar;
    GetClientRect(h, &hr);
    GetClientRect(GetDlgItem(h, IDC_VCS_BAR), &bar);
    EXPECT_EQ(hr.right, 200);
    EXPECT_EQ(bar.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    RECT vr;
    GetClientRect(v, &vr);
    EXPECT_EQ(vr.bottom, 150 - (GetSystemMetrics(SM_CYHSCROLL) - 1));
    // Scrolling right moves the first visible column and paints from it.
    SendMessageA(g, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 1);
    g_text[0] = "ABCDEFGH";
    const auto text = lines(paint(g), "TextOut 0,0 ");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0].substr(0, 17), "TextOut 0,0 \"BCDE");
}

} // namespace

namespace {

// Two grids split by a bar, as a pane shows them; the picture stays in bin/.
TEST_F(GridTest, GrabShowsTwoGridsWithARunAndTheSplitter) {
    MoveWindow(parent.wnd, 0, 0, 330, 120, TRUE);
    HWND a = makeGrid(50, 12, VCS_SELECT, VCF_VSCROLL, 160, 120);
    HWND b = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, 166, 0, 160, 120,
                             parent.wnd, HMENU(uint32_t(124)), nullptr, nullptr);
    VcSettings s{};
    SendMessageA(a, VCM_GETSETTINGS, 0, reinterpret_cast<LPARAM>(&s));
    s.frame = 0;
    SendMessageA(b, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    HWND bar = CreateWindowExA(0, "hidewnd", "", WS_CHILD | WS_VISIBLE, 160, 0, 6, 120, parent.wnd,
                               HMENU(uint32_t(125)), nullptr, nullptr);
    SendMessageA(bar, HWM_SETPANES, static_cast<WPARAM>(a.v), static_cast<LPARAM>(b.v));
    VcColours c{};
    c.back = CLR_INVALID;
    c.runCount = 1;
    c.runs[0] = VcRun{0, 4, RGB(255, 255, 255), RGB(200, 0, 0)};
    g_colours[1] = c;
    g_text[1] = "FB00 12 34 56";
    SendMessageA(a, VCM_SETCURROW, 1, 3);
    InvalidateRect(parent.wnd, nullptr, TRUE);
    mvxtest::pumpPending();
    // The run's colour where the run is drawn: painted into a bitmap.
    HDC screen = GetDC(a);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 160, 120);
    SelectObject(mem, bmp);
    SendMessageA(a, WM_PAINT, static_cast<WPARAM>(mem.v), 0);
    const int h = lh(a);
    EXPECT_EQ(GetPixel(mem, 1, h + 1), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(mem, cw(a) * 8, h + 1), kPane);
    DeleteDC(mem);
    DeleteObject(bmp);
    ReleaseDC(a, screen);
    EXPECT_TRUE(mvxtest::grab(parent.wnd, "grid_pane.png"));
}

} // namespace

namespace {

TEST_F(GridTest, PageButtonsDrawTheirNormalAndPressedImages) {
    HWND g = makeGrid(500, 10, VCS_LIST, VCF_VSCROLL | VCF_PAGEBUTTONS, 80, 200);
    HWND scrl = vcGetScrollWnd(g, true);
    HWND down = GetDlgItem(scrl, IDC_VCS_PAGEDOWN);
    ASSERT_TRUE(down);
    struct Case {
        int state;
        const char* name;
        int id;
    } cases[] = {{2, "MW_SC_PAGEDOWN", IDB_VCS_PAGEDOWN}, {1, "MW_SC_PAGEDOWNON", 0}};
    for (const Case& c : cases) {
        VcButtonQuery q{};
        q.button = down;
        q.state = c.state;
        SendMessageA(scrl, BTN_QUERYBITMAP, 0, reinterpret_cast<LPARAM>(&q));
        EXPECT_STREQ(q.name, c.name);
        EXPECT_EQ(int(q.id), int(c.id));
        HBITMAP bmp = c.id ? LoadBitmapA(nullptr, MAKEINTRESOURCEA(c.id)) : LoadBitmapA(nullptr, c.name);
        ASSERT_TRUE(bmp) << c.name;
        BITMAP info{};
        GetObjectA(HGDIOBJ(bmp.v), sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 15);
        DeleteObject(bmp);
        HDC dc = MvxCreateRecordingDC();
        SendMessageA(down, BTM_DRAW, static_cast<WPARAM>(dc.v), c.state);
        char log[256] = "";
        MvxRecordedCalls(dc, log, sizeof log);
        EXPECT_NE(strstr(log, "BitBlt"), nullptr) << log;
        DeleteDC(dc);
    }
    EXPECT_FALSE(LoadBitmapA(nullptr, "NO_SUCH_PICTURE"));
}

} // namespace

namespace {

// A faulty view: a run count past the colour block and runs past the row.
TEST_F(GridTest, FaultyRunListsStayInsideTheColourBlockAndTheRow) {
    HWND g = makeGrid(1, 6, VCS_LIST, 0, 80, 20);
    g_text[0] = "ABCDEF";
    VcColours c{};
    c.back = RGB(0, 0, 255);
    c.runCount = 0xFFFFFFFF;
    for (int i = 0; i < VC_MAXRUNS; ++i) c.runs[i] = VcRun{i, 1, RGB(255, 0, 0), RGB(0, 255, 0)};
    g_colours[0] = c;
    const std::string log = paint(g);
    // Every visible column once, no more than 32 runs' worth of calls.
    const auto text = lines(log, "TextOut");
    EXPECT_LE(text.size(), static_cast<size_t>(VC_MAXRUNS) + 1);
    std::string shown;
    for (const auto& l : text) shown += l.substr(l.find('"') + 1, l.rfind('"') - l.find('"') - 1);
    EXPECT_EQ(shown.substr(0, 6), "ABCDEF");
    c.runCount = 2;
    c.runs[0] = VcRun{2, -5, RGB(255, 0, 0), RGB(0, 255, 0)};
    c.runs[1] = VcRun{5000, 10, RGB(255, 0, 0), RGB(0, 255, 0)};
    g_colours[0] = c;
    const auto again = lines(paint(g), "TextOut");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].substr(0, 17), "TextOut 0,0 \"ABCD");
}

} // namespace

namespace {

// A click by style: reported, made current, or marked and unmarked.
TEST_F(GridTest, AClickDoesWhatTheStyleSays) {
    HWND list = makeGrid(30, 10, VCS_LIST, 0);
    const int h = lh(list);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2 * h + 1));
    ASSERT_EQ(parent.count(VCN_CLICK), 1);
    DestroyWindow(list);
    HWND sel = makeGrid(30, 10, VCS_SELECT, 0);
    SendMessageA(sel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2 * h + 1));
    EXPECT_EQ(SendMessageA(sel, VCM_GETCURROW, 0, 0), 2);
    EXPECT_EQ(GetFocus(), sel);
    DestroyWindow(sel);
    HWND mark = makeGrid(30, 10, VCS_MARK, 0);
    SendMessageA(mark, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3 * h + 1));
    EXPECT_EQ(SendMessageA(mark, VCM_GETMARKCOUNT, 0, 0), 1);
    SendMessageA(mark, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3 * h + 1));
    EXPECT_EQ(SendMessageA(mark, VCM_GETMARKCOUNT, 0, 0), 0);
}

// Held below the grid, the selection keeps stepping down until the button goes up.
TEST_F(GridTest, TrackSelectStepsWhileThePointerIsBelow) {
    HWND g = makeGrid(200, 10, VCS_TRACKSELECT, VCF_VSCROLL);
    const int h = lh(g);
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, h + 1));
    ASSERT_EQ(GetCapture(), g);
    ASSERT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 1);
    SendMessageA(g, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 500));
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return SendMessageA(g, VCM_GETCURROW, 0, 0) >= 40; }));
    // The master scrolled with it.
    EXPECT_GE(SendMessageA(g, VCM_GETBOTTOMROW, 0, 0), SendMessageA(g, VCM_GETCURROW, 0, 0) - 1);
    SendMessageA(g, WM_LBUTTONUP, 0, MAKELPARAM(2, 500));
    EXPECT_NE(GetCapture(), g);
    mvxtest::pumpPending();
    const auto stopped = SendMessageA(g, VCM_GETCURROW, 0, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), stopped);
}

} // namespace

namespace {

// The edit callback: the result a test sets, the keys it saw.
int g_editResult = 0;
std::vector<int> g_editKeys;
int editCallback(HWND, uint16_t* key, VcEditKey* k) {
    g_editKeys.push_back(*key);
    EXPECT_NE(k->text, nullptr);
    return g_editResult;
}

class EditTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        g_editResult = VCE_OVERWRITE;
        g_editKeys.clear();
    }
    HWND editGrid(int rows, uint32_t style = VCS_EDIT, int cols = 40) {
        HWND g = makeGrid(rows, cols, style, VCF_VSCROLL, 320, 80);
        SendMessageA(g, VCM_SETEDITCALLBACK, 0, reinterpret_cast<LPARAM>(editCallback));
        return g;
    }
    static HWND open(HWND g, int row, int start = 0, int end = 0, unsigned flags = VCP_NONE) {
        VcCaretCell c{row, uint16_t(start), uint16_t(end)};
        if (vcBeginEdit(g, flags, &c) != 0) return HWND();
        VcCaretCell now{};
        if (SendMessageA(g, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&now)) != 0) return HWND();
        return now.row == row ? field(g) : HWND();
    }
    // The newest field: the one holding the caret.
    static HWND field(HWND g) {
        for (int id = 16; id >= 1; --id)
            if (HWND f = GetDlgItem(g, id)) return f;
        return HWND();
    }
    // The field laid over ROW.
    static HWND fieldOf(HWND g, int row) {
        for (int id = 1; id <= 16; ++id) {
            HWND f = GetDlgItem(g, id);
            if (!f) continue;
            RECT rc;
            GetWindowRect(f, &rc);
            POINT pt{rc.left, rc.top};
            ScreenToClient(g, &pt);
            if (pt.y == (row - SendMessageA(g, VCM_GETTOPROW, 0, 0)) * lh(g)) return f;
        }
        return HWND();
    }
    static std::string text(HWND f) {
        char buf[VC_MAXCHARS + 2] = "";
        GetWindowTextA(f, buf, sizeof buf);
        return buf;
    }
    static VcCaretCell caret(HWND g) {
        VcCaretCell c{-1, 0, 0};
        SendMessageA(g, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
        return c;
    }
    static void typeChars(HWND f, const char* s) {
        for (; *s; ++s) SendMessageA(f, WM_CHAR, static_cast<unsigned char>(*s), 1);
    }
    static void keyDown(HWND f, int vk) { SendMessageA(f, WM_KEYDOWN, vk, 1); }
};

// A typed character overwrites, commits the whole text each time and paints red;
// a reload brings the row's own text back and leaves nothing to commit.
TEST_F(EditTest, TypingCommitsTheWholeTextAndMarksItRed) {
    g_text[2] = "12 34";
    HWND g = editGrid(10);
    HWND f = open(g, 2);
    ASSERT_TRUE(f);
    EXPECT_EQ(text(f), "12 34");
    typeChars(f, "5A");
    EXPECT_EQ(text(f), "5A 34");
    EXPECT_EQ(parent.commits, (std::vector<std::string>{"52 34", "5A 34"}));
    EXPECT_EQ(g_editKeys, (std::vector<int>{'5', 'A'}));
    HDC dc = MvxCreateRecordingDC();
    SendMessageA(f, WM_PAINT, static_cast<WPARAM>(dc.v), 0);
    std::string log(static_cast<size_t>(MvxRecordedCalls(dc, nullptr, 0)) + 1, '\0');
    MvxRecordedCalls(dc, log.data(), static_cast<int>(log.size()));
    DeleteDC(dc);
    const std::string w = std::to_string(cw(g));
    EXPECT_NE(log.find("SetTextColor #ff0000\nTextOut 0,0 \"5A\""), std::string::npos) << log;
    EXPECT_NE(log.find("SetTextColor #000000\nTextOut " + std::to_string(2 * cw(g)) +
                       ",0 \" 34\""), std::string::npos) << log;
    // Enter commits with reason 1.
    keyDown(f, VK_RETURN);
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_COMMIT), 1));
    const int32_t rows[2] = {2, 2};
    SendMessageA(g, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
    EXPECT_EQ(text(f), "12 34");
    parent.commits.clear();
    SendMessageA(g, VCM_COMMITEDIT, 0, 0);
    EXPECT_TRUE(parent.commits.empty());
    // Nothing to commit: Enter reports the caret row.
    keyDown(f, VK_RETURN);
    EXPECT_EQ(parent.count(VCN_RETURN), 1);
}

// Refusals: a read-only grid, a kind the parent marks read-only, the callback's
// refusal; Paste beeps where typing is refused; low byte 19 steps two places.
TEST_F(EditTest, RefusedKeysChangeNothingAndResultsMoveTheCaret) {
    g_text[0] = "ABCDEFGH";
    HWND ro = editGrid(5, VCS_CARET);
    HWND f = open(ro, 0);
    ASSERT_TRUE(f);
    const int beeps = MvxBeepCount();
    typeChars(f, "xy");
    SendMessageA(f, WM_PASTE, 0, 0);
    EXPECT_EQ(text(f), "ABCDEFGH");
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    EXPECT_TRUE(parent.commits.empty());
    DestroyWindow(ro);

    parent.editKind = VCS_CARET;
    HWND g = editGrid(5);
    f = open(g, 0);
    typeChars(f, "x");
    EXPECT_EQ(text(f), "ABCDEFGH");
    SendMessageA(g, VCM_ENDEDIT, 0, 0);
    parent.editKind = -1;

    f = open(g, 0, 1, 1);
    g_editResult = VCE_REFUSE | VCE_COMMIT;
    typeChars(f, "x");
    EXPECT_EQ(text(f), "ABCDEFGH");
    EXPECT_TRUE(parent.commits.empty());
    g_editResult = VCE_OVERWRITE | VCE_RIGHT2;
    typeChars(f, "z");
    EXPECT_EQ(text(f), "AzCDEFGH");
    EXPECT_EQ(caret(g).selStart, 4); // after the character, then two more
    g_editResult = VCE_OVERWRITE | VCE_RIGHT1;
    typeChars(f, "q");
    EXPECT_EQ(text(f), "AzCDqFGH");
    EXPECT_EQ(caret(g).selStart, 6);
}

// Typing at the last column stays inside the column marks.
TEST_F(EditTest, TypingAtTheLastColumnStaysInsideTheMarks) {
    g_text[0] = std::string(VC_MAXCHARS, '0');
    HWND g = editGrid(3, VCS_EDIT, VC_MAXCHARS);
    HWND f = open(g, 0, VC_MAXCHARS, VC_MAXCHARS);
    ASSERT_TRUE(f);
    typeChars(f, "1");
    ASSERT_EQ(parent.commits.size(), 1u);
    EXPECT_EQ(parent.commits[0].size(), size_t(VC_MAXCHARS));
}

// The caret walks the rows as one text and reports where it went.
TEST_F(EditTest, CaretKeysCrossRowsAndStopAtTheEnds) {
    g_text[0] = "ab";
    g_text[1] = "cd";
    g_text[2] = "ef";
    HWND g = editGrid(3);
    HWND f = open(g, 2, 1, 1);
    keyDown(f, VK_DOWN);
    EXPECT_EQ(caret(g).row, 2);
    EXPECT_EQ(parent.count(VCN_CARET), 0);
    f = open(g, 0, 1, 1);
    keyDown(f, VK_UP);
    EXPECT_EQ(parent.count(VCN_BEFOREFIRST), 1);
    EXPECT_EQ(caret(g).row, 0);
    // Right at the row's end: column 0 of the next row; Left at 0: the end of the one before.
    f = open(g, 0, 2, 2);
    keyDown(f, VK_RIGHT);
    VcCaretCell c = caret(g);
    EXPECT_EQ(c.row, 1);
    EXPECT_EQ(c.selStart, 0);
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_CARET), 1));
    keyDown(field(g), VK_LEFT);
    c = caret(g);
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.selStart, 2);
    keyDown(field(g), VK_DOWN);
    EXPECT_EQ(caret(g).row, 1);
    EXPECT_EQ(caret(g).selStart, 2);
    // One field at a time.
    EXPECT_EQ(GetDlgItem(g, 2), HWND());
}

// Escape is reported at key-down and key-up; closing and reopening keep the caret.
TEST_F(EditTest, EscapeCloseAndReopen) {
    g_text[4] = "hello world";
    HWND g = editGrid(8);
    HWND f = open(g, 4, 6, 9);
    SendMessageA(f, WM_KEYDOWN, VK_ESCAPE, 1);
    SendMessageA(f, WM_KEYUP, VK_ESCAPE, 1);
    EXPECT_EQ(parent.count(VCN_ESCAPE), 2);
    char sel[16] = "";
    EXPECT_EQ(SendMessageA(g, VCM_GETSELTEXT, sizeof sel, reinterpret_cast<LPARAM>(sel)), 4);
    EXPECT_STREQ(sel, "wor");
    SendMessageA(g, VCM_REOPENEDIT, 0, 0);
    EXPECT_EQ(parent.count(VCN_EDITCLOSED), 1);
    VcCaretCell c = caret(g);
    EXPECT_EQ(c.row, 4);
    EXPECT_EQ(c.selStart, 6);
    EXPECT_EQ(c.selEnd, 9);
    EXPECT_EQ(SendMessageA(g, VCM_GETCARETROW, 0, 0), 4);
    SendMessageA(g, VCM_ENDEDIT, 0, 0);
    EXPECT_EQ(SendMessageA(g, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)), -1);
    EXPECT_EQ(SendMessageA(g, VCM_GETSELTEXT, sizeof sel, reinterpret_cast<LPARAM>(sel)), -1);
    // A row outside the range opens nothing.
    VcCaretCell out{99, 0, 0};
    EXPECT_EQ(vcBeginEdit(g, VCP_NONE, &out), -1);
    EXPECT_EQ(field(g), HWND());
}

// A double click on a row opens its field with the word under the pointer selected.
TEST_F(EditTest, DoubleClickSelectsTheWord) {
    g_text[1] = "mov r_1, 42";
    HWND g = editGrid(5);
    const int w = cw(g), h = lh(g);
    const LPARAM at = MAKELPARAM(5 * w + 1, h + 1);
    // The second click already waits: the press takes it without waiting
    // out the double-click time, and leaves other messages queued.
    const UINT dbl = GetDoubleClickTime();
    SetDoubleClickTime(60000);
    PostMessageA(g, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(parent.wnd, WM_USER + 900, 0, 0);
    const DWORD t0 = GetTickCount();
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_LT(GetTickCount() - t0, 60000u);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, parent.wnd, WM_USER + 900, WM_USER + 900, PM_NOREMOVE));
    mvxtest::pumpPending();
    char sel[16] = "";
    EXPECT_EQ(SendMessageA(g, VCM_GETSELTEXT, sizeof sel, reinterpret_cast<LPARAM>(sel)), 1);
    EXPECT_STREQ(sel, "r_1");
    EXPECT_EQ(parent.count(VCN_CARET), 1);
    // A single click waits the double-click time out, then places the caret.
    SetDoubleClickTime(150);
    const DWORD t1 = GetTickCount();
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 * w + 1, 2 * h + 1));
    EXPECT_GE(GetTickCount() - t1, 150u);
    mvxtest::pumpPending();
    VcCaretCell c = caret(g);
    EXPECT_EQ(c.row, 2);
    EXPECT_EQ(c.selStart, 2);
    EXPECT_EQ(c.selEnd, 2);
    SetDoubleClickTime(dbl);
}

} // namespace

namespace {

// Runs steps until a match or the end: the step result.
int searchUntil(HWND g, VcSearch& s, int limit = 100) {
    s.phase = VCSP_STEP;
    for (int i = 0; i < limit; ++i) {
        SendMessageA(g, VCM_SEARCH, 0, reinterpret_cast<LPARAM>(&s));
        if (s.stepResult != VCR_NEXTROW) return s.stepResult;
    }
    return -1;
}

VcSearch begin(HWND g, const char* pattern, bool forward, int32_t row, int32_t col) {
    VcSearch s{};
    s.pattern = pattern;
    s.forward = forward;
    s.row = row;
    s.column = col;
    s.rowsPerStep = 1;
    s.phase = VCSP_BEGIN;
    SendMessageA(g, VCM_SEARCH, 0, reinterpret_cast<LPARAM>(&s));
    return s;
}

// Each case: the rows, the search, where it lands (row, first column, last column) or -1.
TEST_F(EditTest, SearchFindsWhatTheFlagsSay) {
    struct Case {
        const char* row0;
        const char* row1;
        const char* pattern;
        bool forward, matchCase, blanks;
        int32_t startRow, startCol;
        int row, first, last;
    } cases[] = {
        {"x a b", "", "A  B", true, false, true, 0, 0, 0, 2, 5},
        {"", "a    b", "A  B", true, false, true, 0, 0, 1, 0, 6},
        {"x a b", "", "A  B", true, false, false, 0, 0, -1, 0, 0},
        {"x a b", "", "A B", true, true, false, 0, 0, -1, 0, 0},
        {"ab", "ab x ab", "ab", false, false, false, 2, VC_FROMEND, 1, 5, 7},
        {"ab", "ab x ab", "ab", false, false, false, 1, 5, 1, 0, 2},
        {"ab ab", "", "ab", true, false, false, 0, 1, 0, 3, 5},
        {"", "", "zz", true, false, false, 0, 0, -1, 0, 0}, // only in row 2, outside
    };
    HWND g = editGrid(2);
    g_text[2] = "zz zz";
    for (const Case& c : cases) {
        g_text[0] = c.row0;
        g_text[1] = c.row1;
        VcSearch s = begin(g, c.pattern, c.forward, c.startRow, c.startCol);
        s.matchCase = c.matchCase;
        s.blanks = c.blanks;
        const int r = searchUntil(g, s);
        SCOPED_TRACE(std::string(c.row0) + "|" + c.row1 + "|" + c.pattern);
        if (c.row == -1) {
            EXPECT_EQ(r, VCR_FINISHED);
            continue;
        }
        ASSERT_EQ(r, VCR_FOUND);
        EXPECT_EQ(s.foundFirstRow, c.row);
        EXPECT_EQ(s.foundLastRow, c.row);
        EXPECT_EQ(s.foundFirstCol, c.first);
        EXPECT_EQ(s.foundLastCol, c.last);
        s.phase = VCSP_END;
        SendMessageA(g, VCM_SEARCH, 0, reinterpret_cast<LPARAM>(&s));
    }
}

// Two rows a step: a match across the rows selects to the first row's end and
// from the second's start; the next step goes on behind it.
TEST_F(EditTest, ATwoRowMatchSelectsAcrossTheRows) {
    g_text[0] = "foo ab";
    g_text[1] = "cd bar";
    HWND g = editGrid(2);
    VcSearch s = begin(g, "ab cd", true, 0, 0);
    s.rowsPerStep = 2;
    ASSERT_EQ(searchUntil(g, s), VCR_FOUND);
    EXPECT_EQ(s.foundFirstRow, 0);
    EXPECT_EQ(s.foundFirstCol, 4);
    EXPECT_EQ(s.foundLastRow, 1);
    EXPECT_EQ(s.foundLastCol, 2);
    SendMessageA(g, VCM_SELECTRANGE, 0, reinterpret_cast<LPARAM>(&s));
    HWND f0 = fieldOf(g, 0), f1 = fieldOf(g, 1);
    ASSERT_TRUE(f0 && f1);
    DWORD a = 0, b = 0;
    SendMessageA(f0, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 6u);
    SendMessageA(f1, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 2u);
    // Behind the match nothing more; the upper limit ends the search.
    s.upperLimit = 1;
    EXPECT_EQ(searchUntil(g, s), VCR_FINISHED);
}

} // namespace

namespace {

// A condition dialog of another window: its list takes drops.
struct DropDialog {
    HWND wnd, list, other;
    std::vector<VcDragRecord> drops;
    int queries = 0;
};
DropDialog* g_drop = nullptr;

LRESULT CALLBACK dropProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_drop && msg == VCN_DRAGQUERY) {
        auto* q = reinterpret_cast<VcDropQuery*>(lp);
        ++g_drop->queries;
        q->accept = q->target == g_drop->list;
        return 0;
    }
    if (g_drop && msg == VCN_DROP) {
        g_drop->drops.push_back(*reinterpret_cast<VcDragRecord*>(lp));
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

class DragTest : public EditTest {
  protected:
    void SetUp() override {
        EditTest::SetUp();
        static bool once = false;
        if (!once) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = dropProc;
            wc.lpszClassName = "VcTestDropDlg";
            RegisterClassA(&wc);
            once = true;
        }
        dlg.wnd = CreateWindowExA(0, "VcTestDropDlg", "Event", WS_POPUP | WS_VISIBLE, 500, 100,
                                  300, 200, HWND(), HMENU(), nullptr, nullptr);
        dlg.list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE, 20, 20, 150, 100,
                                   dlg.wnd, HMENU(uint32_t(1020)), nullptr, nullptr);
        dlg.other = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 200, 20, 80, 20,
                                    dlg.wnd, HMENU(uint32_t(1021)), nullptr, nullptr);
        g_drop = &dlg;
        mvxtest::pumpPending();
    }
    void TearDown() override {
        g_drop = nullptr;
        DestroyWindow(dlg.wnd);
        SetCursor(HCURSOR());
        EditTest::TearDown();
    }
    // The centre of WND in the client coordinates of GRID.
    static LPARAM over(HWND grid, HWND wnd) {
        RECT r;
        GetWindowRect(wnd, &r);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(grid, &p);
        return MAKELPARAM(p.x, p.y);
    }
    static LPARAM atScreen(HWND grid, int x, int y) {
        POINT p{x, y};
        ScreenToClient(grid, &p);
        return MAKELPARAM(p.x, p.y);
    }
    DropDialog dlg;
};

// A row dragged onto the condition list: the cursor tells where a drop is
// possible (not on a purely horizontal move), the list's dialog gets it.
TEST_F(DragTest, ARowDropsOnTheConditionList) {
    g_text[1] = "main.c#12  mov a, #1";
    HWND g = makeGrid(5, 40, VCS_DRAGSOURCE, 0, 320, 80);
    const HCURSOR ok = LoadCursorA(nullptr, "EV_OK"), bad = LoadCursorA(nullptr, "EV_BAD");
    ASSERT_TRUE(ok && bad);
    const LPARAM press = MAKELPARAM(10, lh(g) + 2);
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, press);
    EXPECT_EQ(SendMessageA(g, VCM_GETCURROW, 0, 0), 1);
    EXPECT_EQ(parent.count(VCN_DRAGBEGIN), 1);
    EXPECT_EQ(parent.dragText, "main.c#12  mov a, #1");
    EXPECT_EQ(GetCapture(), g);
    SetCursor(HCURSOR());
    SendMessageA(g, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, lh(g) + 2));
    EXPECT_EQ(GetCursor(), HCURSOR()); // purely horizontal: unchanged
    SendMessageA(g, WM_MOUSEMOVE, MK_LBUTTON, over(g, dlg.other));
    EXPECT_EQ(GetCursor(), bad);
    SendMessageA(g, WM_MOUSEMOVE, MK_LBUTTON, over(g, dlg.list));
    EXPECT_EQ(GetCursor(), ok);
    const int beeps = MvxBeepCount();
    SendMessageA(g, WM_LBUTTONUP, 0, over(g, dlg.list));
    ASSERT_EQ(dlg.drops.size(), 1u);
    EXPECT_EQ(dlg.drops[0].window, dlg.list);
    EXPECT_EQ(dlg.drops[0].kind, 0x0101);
    EXPECT_EQ(dlg.drops[0].value, 0xFB00u);
    EXPECT_STREQ(dlg.drops[0].text, "main.c#12  mov a, #1");
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_EQ(MvxBeepCount(), beeps);
    // Over, the mouse is the grid's own again.
    const size_t queries = dlg.queries;
    SendMessageA(g, WM_MOUSEMOVE, 0, over(g, dlg.list));
    EXPECT_EQ(size_t(dlg.queries), queries);
}

// Another window taking the mouse mid-drag ends the drag: the button-up
// that follows drops nothing and the mouse is the grid's own again.
TEST_F(DragTest, ACaptureTakenMidDragEndsIt) {
    HWND g = makeGrid(5, 40, VCS_DRAGSOURCE, 0, 320, 80);
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, lh(g) + 2));
    ASSERT_TRUE(vcdDragging());
    SetCapture(dlg.other);
    EXPECT_FALSE(vcdDragging());
    ReleaseCapture();
    SendMessageA(g, WM_LBUTTONUP, 0, over(g, dlg.list));
    EXPECT_TRUE(dlg.drops.empty());
    const size_t queries = dlg.queries;
    SendMessageA(g, WM_MOUSEMOVE, MK_LBUTTON, over(g, dlg.list));
    EXPECT_EQ(size_t(dlg.queries), queries);
    DestroyWindow(g);
}

// Where a drop is not taken: outside the program's windows it beeps, at the
// press position not; a refused drag never starts; so does an empty selection.
TEST_F(DragTest, DropsNobodyTakesAndDragsThatNeverStart) {
    HWND g = makeGrid(5, 40, VCS_DRAGSOURCE, 0, 320, 80);
    const LPARAM press = MAKELPARAM(10, 2);
    int beeps = MvxBeepCount();
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, press);
    SendMessageA(g, WM_LBUTTONUP, 0, atScreen(g, 1200, 900));
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, press);
    SendMessageA(g, WM_LBUTTONUP, 0, press);
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    // Same x or same y: no beep either; the grid's parent takes nothing.
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, press);
    SendMessageA(g, WM_LBUTTONUP, 0, MAKELPARAM(10, 50));
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    EXPECT_TRUE(dlg.drops.empty());
    // The source's parent refuses: over at once, nothing dropped.
    parent.dragKind = 0xFFFF;
    SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, press);
    EXPECT_EQ(GetCapture(), HWND());
    SendMessageA(g, WM_LBUTTONUP, 0, over(g, dlg.list));
    EXPECT_TRUE(dlg.drops.empty());
    DestroyWindow(g);
    parent.dragKind = 0x0101;

    // A field: a press with an empty selection places the caret; inside a
    // selection it drags the selected text, which the list takes.
    g_text[0] = "move r12, #0x41";
    HWND e = editGrid(5);
    HWND f = open(e, 0, 3, 3);
    ASSERT_TRUE(f);
    const int before = parent.count(VCN_DRAGBEGIN);
    const int w = cw(e);
    SendMessageA(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6 * w + 1, 2));
    SendMessageA(f, WM_LBUTTONUP, 0, MAKELPARAM(6 * w + 1, 2));
    EXPECT_EQ(parent.count(VCN_DRAGBEGIN), before);
    EXPECT_EQ(caret(e).selStart, 6);
    SendMessageA(e, VCM_ENDEDIT, 0, 0);
    f = open(e, 0, 5, 8);
    SendMessageA(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(9 * w + 1, 2)); // outside
    EXPECT_EQ(parent.count(VCN_DRAGBEGIN), before);
    SendMessageA(f, WM_LBUTTONUP, 0, MAKELPARAM(9 * w + 1, 2));
    SendMessageA(e, VCM_ENDEDIT, 0, 0);
    f = open(e, 0, 5, 8);
    SendMessageA(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6 * w + 1, 2));
    EXPECT_EQ(parent.count(VCN_DRAGBEGIN), before + 1);
    EXPECT_EQ(parent.dragText, "r12");
    EXPECT_EQ(GetCapture(), f);
    SendMessageA(f, WM_LBUTTONUP, 0, over(f, dlg.list));
    ASSERT_EQ(dlg.drops.size(), 1u);
    EXPECT_STREQ(dlg.drops[0].text, "r12");
    VcCaretCell c = caret(e);
    EXPECT_EQ(c.selStart, 8); // a caret again, at the old selection end
    EXPECT_EQ(c.selEnd, 8);
    // A refused field drag beeps and ends with the posted button up.
    parent.dragKind = 0;
    SendMessageA(e, VCM_ENDEDIT, 0, 0);
    f = open(e, 0, 5, 8);
    beeps = MvxBeepCount();
    SendMessageA(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6 * w + 1, 2));
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    mvxtest::pumpPending();
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_EQ(dlg.drops.size(), 1u);
}

int g_kind = 0;
int activeKind() { return g_kind; }

// Insert reports the main frame's insert state; in overwrite mode (the
// Insert toggle, or a Memory window active) typing replaces.
TEST_F(EditTest, InsertStateAndOverwrite) {
    g_text[0] = "ABCD";
    g_editResult = 0;
    HWND g = editGrid(3);
    HWND f = open(g, 0, 1, 1);
    ASSERT_TRUE(f);
    keyDown(f, VK_INSERT);
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_INSERT), 1));
    typeChars(f, "x");
    EXPECT_EQ(text(f), "AxBCD");
    // The key from the queue turns the toggle on, then off.
    auto pressInsert = [&] {
        PostMessageA(f, WM_KEYDOWN, VK_INSERT, 1);
        PostMessageA(f, WM_KEYUP, VK_INSERT, 0xC0000001);
        mvxtest::pumpPending();
    };
    pressInsert();
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_INSERT), 0));
    typeChars(f, "y");
    EXPECT_EQ(text(f), "AxyCD");
    pressInsert();
    EXPECT_EQ(GetKeyState(VK_INSERT) & 1, 0);
    vcSetActiveKindQuery(activeKind);
    g_kind = 3;
    typeChars(f, "z");
    EXPECT_EQ(text(f), "AxyzD");
    keyDown(f, VK_INSERT);
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_INSERT), 0));
    vcSetActiveKindQuery(nullptr);
}

// Hover reports: moves over an edit grid, over a field's selection unless
// only the left button is down, and a press in a field with a selection.
TEST_F(EditTest, HoverReports) {
    g_text[0] = "hello world";
    HWND g = editGrid(3);
    SendMessageA(g, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_HOVER), 0));
    HWND f = open(g, 0, 0, 0);
    const int n = parent.count(VCN_HOVER);
    SendMessageA(f, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(parent.count(VCN_HOVER), n); // no selection
    SendMessageA(f, EM_SETSEL, 0, 5);
    SendMessageA(f, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(parent.count(VCN_HOVER), n);
    SendMessageA(f, WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(5, 5));
    EXPECT_EQ(parent.got.back(), std::make_pair(UINT(VCN_HOVER), 1));
    SendMessageA(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cw(g) * 8, 5));
    EXPECT_EQ(parent.count(VCN_HOVER), n + 2);
}

// A wheel turn over a field scrolls the grid the active window's kind names.
TEST_F(EditTest, TheFieldsWheelScrollsTheGridTheWindowKindNames) {
    vcSetActiveKindQuery(activeKind);
    struct Case {
        int kind;
        bool memoryPane;  // control 123 shown beside
        uint32_t frame;   // without a scroll window a Trace View scrolls nothing
        int gridTop, paneTop;
    } cases[] = {
        {3, true, VCF_VSCROLL, 0, 3}, {3, false, VCF_VSCROLL, 3, 0}, {4, false, VCF_VSCROLL, 3, 0},
        {4, false, 0, 0, 0},          {7, false, VCF_VSCROLL, 3, 0}, {0, false, VCF_VSCROLL, 3, 0},
    };
    ASSERT_EQ(vcWheelLines(), 3);
    for (const Case& c : cases) {
        HWND pane = CreateWindowExA(0, "viewchar", "", WS_CHILD | (c.memoryPane ? WS_VISIBLE : 0),
                                    0, 100, 80, 80, parent.wnd, HMENU(uint32_t(123)), nullptr,
                                    nullptr);
        VcSettings s{};
        s.lineCallback = lineCallback;
        s.style = VCS_SELECT;
        s.frame = VCF_VSCROLL;
        s.rowCount = 50;
        s.colCount = 10;
        s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
        SendMessageA(pane, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
        HWND g = makeGrid(50, 10, VCS_EDIT, c.frame, 80, 80);
        HWND f = open(g, 0);
        g_kind = c.kind;
        SendMessageA(f, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-120)), 0);
        EXPECT_EQ(SendMessageA(g, VCM_GETTOPROW, 0, 0), c.gridTop) << "kind " << c.kind;
        EXPECT_EQ(SendMessageA(pane, VCM_GETTOPROW, 0, 0), c.paneTop) << "kind " << c.kind;
        DestroyWindow(g);
        DestroyWindow(pane);
    }
    vcSetActiveKindQuery(nullptr);
}

// Left and Right scroll the grid before the caret leaves the shown columns
// (by blank-separated words with Ctrl); a caret move keeps its column shown.
TEST_F(EditTest, CaretKeysKeepTheCaretColumnShown) {
    g_text[0] = "aaaa bbbb cccc dddd eeee";
    g_text[1] = std::string(60, 'x');
    HWND g = makeGrid(3, 100, VCS_EDIT, VCF_HSCROLL, 70, 80);
    SendMessageA(g, VCM_SETEDITCALLBACK, 0, reinterpret_cast<LPARAM>(editCallback));
    ASSERT_EQ(70 / cw(g), 10);
    HWND f = open(g, 0, 9, 9);
    keyDown(f, VK_RIGHT);
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 1);
    PostMessageA(f, WM_KEYDOWN, VK_CONTROL, 1);
    mvxtest::pumpPending();
    SendMessageA(f, EM_SETSEL, 11, 11);
    keyDown(f, VK_RIGHT); // to "dddd" at 15: past the last shown column 10
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 6);
    SendMessageA(f, EM_SETSEL, 7, 7);
    keyDown(f, VK_LEFT); // to "bbbb" at 5: left of the first shown column
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 4);
    PostMessageA(f, WM_KEYUP, VK_CONTROL, 0xC0000001);
    mvxtest::pumpPending();
    // Down to a caret at column 30: scrolled to it; End of a long row: to
    // the column a page before; Home: back to 0.
    SendMessageA(g, VCM_ENDEDIT, 0, 0);
    VcScrollReq home{-1, 0, g};
    SendMessageA(g, VCM_HSCROLLTO, 1, reinterpret_cast<LPARAM>(&home));
    f = open(g, 0, 20, 20);
    SendMessageA(f, EM_SETSEL, 20, 20);
    keyDown(f, VK_DOWN);
    EXPECT_EQ(caret(g).row, 1);
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 20);
    keyDown(field(g), VK_END);
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 60 - 9);
    keyDown(field(g), VK_HOME);
    EXPECT_EQ(SendMessageA(g, VCM_GETHPOS, 0, 0), 0);
}

// A caret key to a row outside the shown ones asks the parent's row window
// first: not answered, the caret moves and the row comes in at the bottom;
// -2 keeps the caret; a re-basing parent's numbering is taken.
TEST_F(EditTest, CaretMovesOutsideTheShownRowsAskTheRowWindow) {
    HWND g = editGrid(50);
    const int bottom = static_cast<int>(SendMessageA(g, VCM_GETBOTTOMROW, 0, 0));
    ASSERT_LT(bottom, 49);
    HWND f = open(g, bottom, 1, 1);
    keyDown(f, VK_DOWN);
    EXPECT_EQ(parent.count(VCN_ROWWINDOW), 1);
    EXPECT_EQ(parent.rowWindowOrigin, 1);
    EXPECT_EQ(caret(g).row, bottom + 1);
    EXPECT_EQ(caret(g).selStart, 1);
    EXPECT_EQ(SendMessageA(g, VCM_GETBOTTOMROW, 0, 0), bottom + 1);
    parent.rowWindow2 = -2;
    keyDown(field(g), VK_NEXT);
    EXPECT_EQ(parent.count(VCN_ROWWINDOW), 2);
    EXPECT_EQ(caret(g).row, bottom + 1);
    // Re-based: 1000 rows, the caret's row is 500 in the new numbering.
    parent.rowWindow2 = 0;
    parent.rebaseCaret = 500;
    keyDown(field(g), VK_DOWN);
    EXPECT_EQ(SendMessageA(g, VCM_GETROWCOUNT, 0, 0), 1000);
    EXPECT_EQ(caret(g).row, 501);
    EXPECT_EQ(SendMessageA(g, VCM_GETBOTTOMROW, 0, 0), 501);
    // Inside the shown rows nobody is asked.
    keyDown(field(g), VK_UP);
    EXPECT_EQ(parent.count(VCN_ROWWINDOW), 3);
    EXPECT_EQ(caret(g).row, 500);
}

} // namespace

