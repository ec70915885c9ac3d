// The grid in a view of the running program: two grids and a splitter whose
// rows are the target's memory, 16 bytes a row, read through the kernel.
#include "app/mdiview.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include "tests/res/test_ids.h"

#include <guisession.h>
#include <guitest.h>
#include <gtest/gtest.h>
#include <mvxcore.h>
#include <viewchar.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kAddrGrid = 300, kDataGrid = 301, kBar = 302;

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
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return 0;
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
    if (code == VC_PAINTROW && b[0] != 0) { // a coloured run on the first byte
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
    ASSERT_TRUE(s.board("poke fb00 a55a0102030405060708090a0b0c0d0e"));
    s.forgetStops();
    s.chooseMenu(ID_RUN_GO);
    s.chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(s.waitAfterStop());
    EXPECT_GE(v->stops, 1);
    EXPECT_EQ(rowText(v->addr, 0xFB0), "FB00");
    EXPECT_EQ(rowText(v->data, 0xFB0), "A5 5A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");
    // Showing the row scrolls both grids by the same rows, forwarded once.
    SendMessageA(v->data, VCM_SHOWROW, VCP_TOP, 0xFB0);
    EXPECT_EQ(v->forwarded, 1);
    EXPECT_EQ(SendMessageA(v->addr, VCM_GETTOPROW, 0, 0), 0xFB0);
    EXPECT_EQ(SendMessageA(v->data, VCM_GETTOPROW, 0, 0), 0xFB0);
    EXPECT_TRUE(s.grab(w->m_hWnd, "grid_session_pane.png"));
    w->DestroyWindow();
}

} // namespace
