// The tests' probe window.
#include "probewnd.h"

#include "tests/res/test_ids.h"

namespace guitest {

ProbeView::ProbeView() : CMdiViewBase(UINT(IDD_TEST_VIEW), nullptr) {}

int32_t ProbeView::FrAfter(uint32_t msg, uint32_t, int32_t) {
    // Keeps the messages in order of arrival, so tests can check the sequence as well as the
    // number.
    after.push_back(msg);
    return 0;
}

BEGIN_MESSAGE_MAP(ProbeWnd, CMdiWndBase)
ON_WM_CREATE()
END_MESSAGE_MAP()

int ProbeWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    view = new ProbeView;
    return view->CreateView(m_hWnd, 0) ? 0 : -1;
}

ProbeWnd* ProbeWnd::open(int kind, int staticFlag, const RECT* rect) {
    auto* w = new ProbeWnd(kind);
    // A frame that couldn't be made is deleted here, so callers only have to test for null.
    if (!w->CreateChild(uint16_t(staticFlag), rect, 0)) {
        delete w;
        return nullptr;
    }
    return w;
}

void registerTraceClass() {
    // A static initialiser runs once per process; registering the same class name again would
    // fail.
    static const bool done = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = AfxWndProc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = "TraceViewWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)done;
}

} // namespace guitest
