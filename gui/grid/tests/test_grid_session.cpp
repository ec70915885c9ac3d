// The grid in a view of the running program: two grids and a splitter whose
// rows are the target's memory, 16 bytes a row, read through the kernel; an
// edit grid over the same memory whose commits write through the kernel,
// typed into through the queue and, on a real X server, through XTest.
#include "app/mdiview.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include "tests/res/test_ids.h"

#include <guisession.h>
#include <guitest.h>
#include <gtest/gtest.h>
#include <mvxcore.h>
#include <viewchar.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kAddrGrid = 300, kDataGrid = 301, kBar = 302, kEditGrid = 303;

int memoryRow(VcRowRequest* req, int code);

class MemGridView : public CMdiViewBase {
  public:
    MemGridView() : CMdiViewBase(UINT(IDD_TEST_VIEW), nullptr) {}
    BOOL OnInitDialog() override {
        CMdiViewBase::OnInitDialog();
        addr = make(kAddrGrid, 0, 64, VCF_VSCROLL, 6);
        bar = CreateWindowExA(0, "hidewnd", "", WS_CHILD | WS_VISIBLE, 64, 40, 6, 200, m_hWnd,
                              HMENU(uint32_t(kBar)), nullptr, nullptr);
        data = make(kDataGrid, 70, 400, 0, 48);
        SendMessageA(bar, HWM_SETPANES, static_cast<WPARAM>(addr.v), static_cast<LPARAM>(data.v));
        return TRUE;
    }
    void OnFrAfterStop() override {
        SendMessageA(addr, VCM_REDRAWALL, 0, 0);
        SendMessageA(data, VCM_REDRAWALL, 0, 0);
        ++stops;
    }
    HWND make(int id, int x, int w, uint32_t frame, int cols) {
        HWND g = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, x, 40, w, 200, m_hWnd,
                                 HMENU(uint32_t(id)), nullptr, nullptr);
        VcSettings s{};
        s.lineCallback = memoryRow;
        s.userValue = static_cast<uint32_t>(id);
        s.style = VCS_SELECT;
        s.frame = frame;
        s.rowCount = 0x10000 / 16;
        s.colCount = cols;
        s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
        SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
        return g;
    }
    LRESULT OnScrollMaster(WPARAM, LPARAM lp) {
        *reinterpret_cast<HWND*>(lp) = addr;
        return 0;
    }
    LRESULT OnScrolled(WPARAM wp, LPARAM lp) {
        ++forwarded;
        SendMessageA(data, VCM_VSCROLLTO, wp, lp);
        return 0;
    }
    HWND addr, data, bar;
    int forwarded = 0, stops = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MemGridView, CMdiViewBase)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_VSCROLLED, OnScrolled)
END_MESSAGE_MAP()

int memoryRow(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT && code != VC_EDITROW) return 0;
    const uint32_t at = static_cast<uint32_t>(req->row) * 16;
    if (req->userValue == kAddrGrid) {
        snprintf(req->text, VC_MAXCHARS + 1, "%04X", unsigned(at));
        return 0;
    }
    uint8_t b[16] = {};
    if (MemGetValue(at, at + 15, 0, b) != 0) return -1;
    char* p = req->text;
    for (int i = 0; i < 16; ++i) p += snprintf(p, 4, "%02X ", b[i]);
    p[-1] = 0;
    if (code == VC_PAINTROW && b[0] != 0 && req->userValue != kEditGrid) { // a run on byte 0
        req->colours.runCount = 1;
        req->colours.runs[0] = VcRun{0, 2, RGB(255, 255, 255), RGB(200, 0, 0)};
    }
    return 0;
}

class MemGridWnd : public CMdiWndBase {
  public:
    MemGridWnd() : CMdiWndBase(MDI_KIND_MEMORY) {}
    int OnCreate(LPCREATESTRUCTA cs) {
        if (CMdiWndBase::OnCreate(cs) == -1) return -1;
        view = new MemGridView;
        return view->CreateView(m_hWnd, 0) ? 0 : -1;
    }
    MemGridView* view = nullptr;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MemGridWnd, CMdiWndBase)
ON_WM_CREATE()
END_MESSAGE_MAP()

std::string rowText(HWND grid, int row) {
    char buf[VC_MAXCHARS + 1] = "";
    VcRowTextReq r{row, sizeof buf, buf};
    SendMessageA(grid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
    return buf;
}

TEST(GridSession, PokedBytesShowAfterAStopAndThePaneScrollsTogether) {
    auto& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    auto* w = new MemGridWnd;
    ASSERT_TRUE(w->CreateChild(0, nullptr, 0));
    MemGridView* v = w->view;
    ASSERT_TRUE(v && v->addr && v->data);
    ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
    s.chooseMenu(ID_RUN_CPURESET);
    ASSERT_TRUE(s.board("poke fb20 a55a0102030405060708090a0b0c0d0e"));
    s.forgetStops();
    // One step is the stop: the demo program's free run (past main's return)
    // pushes down through RAM, the longer the more loaded the machine.
    s.chooseMenu(ID_RUN_STEPIN);
    ASSERT_TRUE(s.waitAfterStop());
    EXPECT_GE(v->stops, 1);
    EXPECT_EQ(rowText(v->addr, 0xFB2), "FB20");
    EXPECT_EQ(rowText(v->data, 0xFB2), "A5 5A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");
    // Showing the row scrolls both grids by the same rows, forwarded once.
    SendMessageA(v->data, VCM_SHOWROW, VCP_TOP, 0xFB2);
    EXPECT_EQ(v->forwarded, 1);
    EXPECT_EQ(SendMessageA(v->addr, VCM_GETTOPROW, 0, 0), 0xFB2);
    EXPECT_EQ(SendMessageA(v->data, VCM_GETTOPROW, 0, 0), 0xFB2);
    EXPECT_TRUE(s.grab(w->m_hWnd, "grid_session_pane.png"));
    w->DestroyWindow();
}

// Hexadecimal digits overwrite (a lower-case one replaced by its capital);
// after a byte's second digit the caret steps over the blank.
int hexKeys(HWND, uint16_t* key, VcEditKey* k) {
    if (!isxdigit(*key)) {
        MessageBeep(0);
        return VCE_REFUSE;
    }
    *key = static_cast<uint16_t>(toupper(*key));
    return VCE_OVERWRITE | (k->caret % 3 == 1 ? VCE_RIGHT1 : 0);
}

// A memory view whose bytes are edited in place: each commit writes the row.
class EditMemView : public CMdiViewBase {
  public:
    EditMemView() : CMdiViewBase(UINT(IDD_TEST_VIEW), nullptr) {}
    BOOL OnInitDialog() override {
        CMdiViewBase::OnInitDialog();
        grid = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, 0, 40, 420, 200, m_hWnd,
                               HMENU(uint32_t(kEditGrid)), nullptr, nullptr);
        VcSettings st{};
        st.lineCallback = memoryRow;
        st.editCallback = hexKeys;
        st.userValue = kEditGrid;
        st.style = VCS_EDIT;
        st.frame = VCF_VSCROLL;
        st.rowCount = 0x10000 / 16;
        st.colCount = 47;
        st.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
        SendMessageA(grid, VCM_INIT, 0, reinterpret_cast<LPARAM>(&st));
        return TRUE;
    }
    LRESULT OnScrollMaster(WPARAM, LPARAM lp) {
        *reinterpret_cast<HWND*>(lp) = grid;
        return 0;
    }
    // Its selections drag as kind 0x0101 with the row's address.
    LRESULT OnDragBegin(WPARAM, LPARAM lp) {
        auto* rec = reinterpret_cast<VcDragRecord*>(lp);
        rec->kind = 0x0101;
        rec->value = 0xFB00;
        return 0;
    }
    LRESULT OnCommit(WPARAM, LPARAM lp) {
        const auto* note = reinterpret_cast<const VcRowNote*>(lp);
        // Copies: the record is packed.
        const char* text = note->text;
        commits.emplace_back(text);
        written = MemSetValue(static_cast<uint32_t>(note->row) * 16, 1, text);
        return 0;
    }
    // Caret at the row's first byte, the view focused.
    HWND openAt(int32_t row) {
        VcCaretCell c{row, 0, 0};
        if (vcBeginEdit(grid, VCP_TOP | 0x8000, &c) != 0) return HWND();
        for (int id = 1; id < 16; ++id)
            if (HWND f = ::GetDlgItem(grid, id); f && ::IsWindowVisible(f)) field = f;
        if (field) ::SetFocus(field);
        return field;
    }
    HWND grid, field;
    std::vector<std::string> commits;
    ErrCode written = 0xFFFF;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EditMemView, CMdiViewBase)
ON_MESSAGE(VCN_COMMIT, OnCommit)
ON_MESSAGE(VCN_DRAGBEGIN, OnDragBegin)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
END_MESSAGE_MAP()

class EditMemWnd : public CMdiWndBase {
  public:
    EditMemWnd() : CMdiWndBase(MDI_KIND_MEMORY) {}
    int OnCreate(LPCREATESTRUCTA cs) {
        if (CMdiWndBase::OnCreate(cs) == -1) return -1;
        view = new EditMemView;
        return view->CreateView(m_hWnd, 0) ? 0 : -1;
    }
    EditMemView* view = nullptr;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EditMemWnd, CMdiWndBase)
ON_WM_CREATE()
END_MESSAGE_MAP()

// The field's painting: the typed characters red, the rest black.
std::string fieldPaint(HWND f) {
    HDC dc = MvxCreateRecordingDC();
    SendMessageA(f, WM_PAINT, static_cast<WPARAM>(dc.v), 0);
    std::string log(static_cast<size_t>(MvxRecordedCalls(dc, nullptr, 0)) + 1, '\0');
    MvxRecordedCalls(dc, log.data(), static_cast<int>(log.size()));
    DeleteDC(dc);
    return log;
}

// A fresh edit window over 0xFB00, its bytes 00 5A 01 ... through the board.
class EditSession : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        static bool loaded = false;
        if (!loaded) {
            ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
            loaded = true;
        }
        s.chooseMenu(ID_RUN_CPURESET);
        ASSERT_TRUE(s.board("poke fb00 005a0102030405060708090a0b0c0d0e"));
        w = new EditMemWnd;
        ASSERT_TRUE(w->CreateChild(0, nullptr, 0));
        v = w->view;
        ASSERT_TRUE(v && v->grid);
        ASSERT_TRUE(v->openAt(0xFB0));
        EXPECT_EQ(text(v->field), "00 5A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");
    }
    void TearDown() override {
        if (w) w->DestroyWindow();
    }
    void checkTyped() {
        auto& s = guitest::session();
        // Each character commits the whole row; the commit wrote it.
        ASSERT_EQ(v->commits.size(), 2u);
        EXPECT_EQ(v->commits[0], "50 5A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");
        EXPECT_EQ(v->commits[1], "5A 5A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");
        EXPECT_EQ(v->written, 0u);
        EXPECT_EQ(s.peek(0xFB00, 2), "5A 5A");
        VcCaretCell c{};
        SendMessageA(v->grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
        const auto selStart = c.selStart; // a copy: the record is packed
        EXPECT_EQ(selStart, 3);           // stepped over the blank
        const std::string log = fieldPaint(v->field);
        EXPECT_NE(log.find("SetTextColor #ff0000\nTextOut 0,0 \"5A\""), std::string::npos) << log;
        EXPECT_NE(log.find("SetTextColor #000000\nTextOut "), std::string::npos) << log;
    }
    static std::string text(HWND f) {
        char buf[VC_MAXCHARS + 1] = "";
        GetWindowTextA(f, buf, sizeof buf);
        return buf;
    }
    EditMemWnd* w = nullptr;
    EditMemView* v = nullptr;
};

// "5a" typed over the byte at 0xFB00: two commits of the whole row, the
// target holds 0x5A, the typed characters paint red; a non-digit beeps.
TEST_F(EditSession, TypedBytesReachTheTarget) {
    const int beeps = MvxBeepCount();
    mvxtest::type(v->field, "5a");
    mvxtest::pumpPending();
    checkTyped();
    mvxtest::type(v->field, "z");
    mvxtest::pumpPending();
    EXPECT_EQ(v->commits.size(), 2u);
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A condition dialog beside the main window: its list takes drops.
std::vector<std::string> g_dropped;
HWND g_dropList;
LRESULT CALLBACK dropProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == VCN_DRAGQUERY) {
        auto* q = reinterpret_cast<VcDropQuery*>(lp);
        const HWND target = q->target; // a copy: the record is packed
        q->accept = target == g_dropList;
        return 0;
    }
    if (msg == VCN_DROP) {
        auto* rec = reinterpret_cast<VcDragRecord*>(lp);
        const HWND window = rec->window; // copies: the record is packed
        const char* text = rec->text;
        if (window == g_dropList) g_dropped.emplace_back(text);
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

void pressAt(Display* d, int x, int y, bool down) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
}

// The same through the X server: the keys are pressed with XTest, the
// screen's pixels show the two typed characters red and the others not; a
// double click selects a word, which the mouse drags onto a condition list.
TEST_F(EditSession, KeysClicksAndADragThroughTheXServer) {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (!getenv("DISPLAY") || !platform || std::string(platform) != "xcb")
        GTEST_SKIP() << "needs an X display";
    XSetErrorHandler(ignoreXError);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Where the display shows the field: its place in the main window.
    RECT top, in;
    GetWindowRect(guitest::session().main(), &top);
    in = mvxtest::shownRect(v->field);
    const RECT r{top.left + in.left, top.top + in.top, top.left + in.right, top.top + in.bottom};
    // The windows' screen rectangles inside the MDI child are the same.
    RECT wr;
    GetWindowRect(v->field, &wr);
    EXPECT_EQ(wr.left, r.left);
    EXPECT_EQ(wr.top, r.top);
    // The pointer over the field; its window has the X focus.
    XTestFakeMotionEvent(d, -1, r.left + 60, (r.top + r.bottom) / 2, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return GetFocus() == v->field; }, 10000));
    for (KeySym k : {XK_5, XK_a}) {
        const KeyCode code = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
        const size_t before = v->commits.size();
        ASSERT_TRUE(mvxtest::pumpUntil([&] { return v->commits.size() > before; }, 10000))
            << "the key did not arrive";
    }
    checkTyped();
    // What the X server shows: red in the first two cells, none after them.
    const int cw = static_cast<int>(SendMessageA(v->grid, VCM_GETCHARSIZE, 1, 0));
    ASSERT_TRUE(mvxtest::pumpUntil(
        [&] {
            XImage* img = XGetImage(d, DefaultRootWindow(d), r.left, r.top, 6 * cw,
                                    r.bottom - r.top, AllPlanes, ZPixmap);
            if (!img) return false;
            int redTyped = 0, redRest = 0;
            for (int y = 0; y < img->height; ++y)
                for (int x = 0; x < img->width; ++x)
                    if (XGetPixel(img, x, y) == 0xFF0000) ++(x < 2 * cw ? redTyped : redRest);
            XDestroyImage(img);
            return redTyped > 0 && redRest == 0;
        },
        10000))
        << "no red typed characters on the screen";
    EXPECT_TRUE(guitest::session().grab(w->m_hWnd, "grid_session_typed_red.png"));
    // A double click on the next row's third byte: its field, the word selected.
    const int lh = static_cast<int>(SendMessageA(v->grid, VCM_GETLINEHEIGHT, 0, 0));
    XTestFakeMotionEvent(d, -1, r.left + 7 * cw, r.top + lh + lh / 2, CurrentTime);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
    char sel[8] = "";
    EXPECT_TRUE(mvxtest::pumpUntil(
        [&] {
            return SendMessageA(v->grid, VCM_GETSELTEXT, sizeof sel,
                                reinterpret_cast<LPARAM>(sel)) == 0xFB1 &&
                   std::string(sel) == "00";
        },
        10000))
        << "selected: \"" << sel << "\"";

    // The selection dragged with the mouse onto a condition list of another
    // window, which takes it.
    WNDCLASSA wc{};
    wc.lpfnWndProc = dropProc;
    wc.lpszClassName = "GridDropDialog";
    RegisterClassA(&wc);
    HWND dlg = CreateWindowExA(0, "GridDropDialog", "Event", WS_POPUP | WS_VISIBLE, 700, 600, 300,
                               200, HWND(), HMENU(), nullptr, nullptr);
    g_dropList = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE, 20, 20, 200, 120, dlg,
                                 HMENU(uint32_t(1020)), nullptr, nullptr);
    mvxtest::pumpPending();
    RECT lr;
    GetWindowRect(g_dropList, &lr);
    // The field the double click opened, its word selected.
    HWND f;
    for (int id = 1; id < 16; ++id)
        if (HWND c = ::GetDlgItem(v->grid, id); c && ::IsWindowVisible(c)) f = c;
    ASSERT_TRUE(f);
    RECT fr;
    GetWindowRect(f, &fr);
    SendMessageA(f, EM_SETSEL, 3, 5); // the byte at 0xFB11
    const int y = (fr.top + fr.bottom) / 2;
    pressAt(d, fr.left + 4 * cw - 2, y, true);
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return GetCapture() == f; }, 10000)) << "no drag";
    // The cursor says where a drop is possible.
    const HCURSOR ok = LoadCursorA(nullptr, "EV_OK"), bad = LoadCursorA(nullptr, "EV_BAD");
    XTestFakeMotionEvent(d, -1, fr.left + 200, y + 200, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return GetCursor() == bad; }, 10000));
    const int lx = (lr.left + lr.right) / 2, ly = (lr.top + lr.bottom) / 2;
    XTestFakeMotionEvent(d, -1, lx, ly, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return GetCursor() == ok; }, 10000));
    pressAt(d, lx, ly, false);
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return !g_dropped.empty(); }, 10000)) << "nothing dropped";
    EXPECT_EQ(g_dropped, std::vector<std::string>{"00"});
    EXPECT_EQ(GetCapture(), HWND());
    DestroyWindow(dlg);
    XCloseDisplay(d);
}

} // namespace
