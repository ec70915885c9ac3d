// The grid in process: what it paints (the recording DC), its scaling, its
// list styles and notifications, and the small windows.
#include <guitest.h>
#include <gtest/gtest.h>
#include <viewchar.h>

#include "res/grid_ids.h"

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
    bool masterSelf = true;
    HWND grid;
    HBRUSH brush = CreateSolidBrush(kPane);
    int extendOnBeforeFirst = 0;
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
        if (wp == 1 && p->rowWindow1 != -1) rw->result = p->rowWindow1;
        if (wp == 2 && p->rowWindow2 != -1) {
            if (p->rowWindow2 == 0) {
                // Re-based: the requested top becomes row 100 of a new window.
                VcRange r{0, 1000};
                SendMessageA(p->grid, VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&r));
                rw->range = r;
                rw->reqTop = 100;
            }
            rw->result = p->rowWindow2;
        }
        return 0;
    }
    case VCN_SHOWRANGE:
        p->got.emplace_back(msg, reinterpret_cast<VcShowRange*>(lp)->first);
        reinterpret_cast<VcShowRange*>(lp)->refuse = p->refuse;
        return 0;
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
        EXPECT_EQ(q.id, c.id);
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
