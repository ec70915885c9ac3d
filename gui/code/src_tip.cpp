// The data tip and the PC popup of the code views.
#include "src_tip.h"

#include "res/code_ids.h"

#include "app/app.h"
#include "util/fmtval.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A popup of one static text; a mouse move over the data tip closes it.
class CSrcTipWnd : public CDialog {
  public:
    explicit CSrcTipWnd(bool closeOnMove) : m_closeOnMove(closeOnMove) {}
    void PostNcDestroy() override;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        return FALSE; // the focus stays where it is
    }
    void OnMouseMove(UINT flags, CPoint point);
    bool m_closeOnMove;
    DECLARE_MESSAGE_MAP()
};

// The tip and waiting are not set together: a wait starts only while no tip is shown, and the
// timer clears waiting before it opens the tip.
struct TipState {
    CSrcTipWnd* tip = nullptr;
    HWND view{}; // the view whose timers run
    bool waiting = false;
    LPARAM start = 0; // the position the wait started at
};
TipState g_data;
CSrcTipWnd* g_pc = nullptr;

// The word is sign-extended, because positions left of or above the view are negative: 0xFFFE
// reads as -2, not 65534.
int xOf(LPARAM p) {
    return static_cast<int16_t>(LOWORD(p));
}
int yOf(LPARAM p) {
    return static_cast<int16_t>(HIWORD(p));
}

// A popup of template ID with TEXT, its bottom left at the mouse cursor,
// as wide as 8 pixels a character up to the template's width.
CSrcTipWnd* openTip(UINT id, const std::string& text, bool closeOnMove) {
    // After a successful Create the window owns itself: PostNcDestroy deletes it, so holders of
    // the pointer end it with DestroyWindow and not with delete.
    auto* w = new CSrcTipWnd(closeOnMove);
    if (!w->Create(id, CWnd::FromHandle(appMainWnd()))) {
        delete w;
        return nullptr;
    }
    const HWND h = w->m_hWnd;
    const HWND label = ::GetDlgItem(h, IDC_SRC_TIPTEXT);
    ::SetWindowTextA(label, text.c_str());
    RECT whole{}, lr{};
    ::GetWindowRect(h, &whole);
    ::GetWindowRect(label, &lr);
    const int maxW = whole.right - whole.left;
    const int height = whole.bottom - whole.top;
    // What the window needs beyond its label. With a template 300 wide and a label of 280 this is
    // 20: five characters give 5 * 8 + 20 = 60, while fifty would give 420 and are cut to 300.
    const int frame = maxW - (lr.right - lr.left);
    const int width = std::min(maxW, int(text.size()) * 8 + frame);
    if (label)
        ::SetWindowPos(label, HWND{}, 0, 0, width - frame, lr.bottom - lr.top,
                       SWP_NOMOVE | SWP_NOZORDER);
    POINT at{};
    ::GetCursorPos(&at);
    ::SetWindowPos(h, HWND_TOP, at.x, at.y - height, width, height, SWP_NOACTIVATE);
    ::ShowWindow(h, SW_SHOWNOACTIVATE);
    return w;
}

void closeDataTip() {
    if (g_data.view && ::IsWindow(g_data.view)) ::KillTimer(g_data.view, IDT_SR_TIPCLOSE);
    if (CSrcTipWnd* t = g_data.tip) {
        // Cleared before DestroyWindow, so that PostNcDestroy or a nested close finds no tip left
        // to handle.
        g_data.tip = nullptr;
        t->DestroyWindow();
    }
}

void stopWait() {
    if (g_data.view && ::IsWindow(g_data.view)) ::KillTimer(g_data.view, IDT_SR_DATATIP);
    g_data.waiting = false;
}

} // namespace

BEGIN_MESSAGE_MAP(CSrcTipWnd, CDialog)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CSrcTipWnd::PostNcDestroy() {
    // Covers a popup destroyed by another way than the close functions, which clear the pointer
    // themselves; without it the globals would point at a deleted object.
    if (g_data.tip == this) g_data.tip = nullptr;
    if (g_pc == this) g_pc = nullptr;
    delete this;
}

void CSrcTipWnd::OnMouseMove(UINT, CPoint) {
    // Closing deletes this object, so nothing here may touch a member afterwards.
    if (m_closeOnMove && g_data.tip == this) closeDataTip();
}

void srcTipHover(HWND view, WPARAM wp, LPARAM lp) {
    if (wp == 1) {
        if (!g_data.waiting && !g_data.tip) {
            g_data.view = view;
            g_data.start = lp;
            g_data.waiting = true;
            ::SetTimer(view, IDT_SR_DATATIP, SRC_TIP_WAIT_MS, nullptr);
            return;
        }
        // Small jitter keeps the wait or the tip: from a start at (100, 50) a move to (102, 48)
        // changes nothing, one to (103, 50) ends it. The next move then starts a new wait from its
        // own position.
        if (std::abs(xOf(lp) - xOf(g_data.start)) <= int(SRC_TIP_SLACK) &&
            std::abs(yOf(lp) - yOf(g_data.start)) <= int(SRC_TIP_SLACK))
            return;
        if (g_data.tip)
            closeDataTip();
        else
            stopWait();
        return;
    }
    if (g_data.waiting)
        stopWait();
    else
        closeDataTip();
}

int srcTipOnTimer(HWND view, UINT_PTR id, const std::function<std::string()>& text) {
    if (id == IDT_SR_DATATIP) {
        ::KillTimer(view, IDT_SR_DATATIP);
        g_data.waiting = false;
        // The callback is not asked while a tip is up. An empty answer still returns 1, since the
        // timer was the tip's own.
        const std::string shown = g_data.tip ? std::string() : text();
        if (shown.empty()) return 1;
        g_data.view = view;
        g_data.tip = openTip(IDD_SRC_DATATIP, shown, true);
        if (g_data.tip) ::SetTimer(view, IDT_SR_TIPCLOSE, SRC_TIP_SHOW_MS, nullptr);
        return 1;
    }
    if (id == IDT_SR_TIPCLOSE) {
        ::KillTimer(view, IDT_SR_TIPCLOSE);
        closeDataTip();
        return 1;
    }
    return 0;
}

void srcTipClose() {
    stopWait();
    closeDataTip();
}

HWND srcTipWindow() {
    return g_data.tip ? g_data.tip->m_hWnd : HWND{};
}

std::string srcTipText() {
    char b[512] = "";
    if (g_data.tip) ::GetDlgItemTextA(g_data.tip->m_hWnd, IDC_SRC_TIPTEXT, b, sizeof b);
    return b;
}

bool srcTipWaiting() {
    return g_data.waiting;
}

HWND srcShowPcTip(HWND view, uint32_t pc) {
    // An earlier popup goes first, as g_pc holds just one. The capture is taken after the new
    // popup exists, so a failed one leaves the mouse free.
    srcClosePcTip(view);
    char text[FMT_TEXTMAX] = "";
    fmtValueToText(text, &pc, 4, FMT_RAWHEX);
    g_pc = openTip(IDD_SRC_PCTIP, text, false);
    if (!g_pc) return HWND{};
    ::SetCapture(view);
    return g_pc->m_hWnd;
}

void srcClosePcTip(HWND view) {
    if (CSrcTipWnd* t = g_pc) {
        g_pc = nullptr;
        t->DestroyWindow();
    }
    // Tested even without a popup, and released only when this view holds the capture, so another
    // window's capture is left alone.
    if (::GetCapture() == view) ::ReleaseCapture();
}

HWND srcPcTipWindow() {
    return g_pc ? g_pc->m_hWnd : HWND{};
}
