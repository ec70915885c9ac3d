// The register window's frame.
#include "rg_frame.h"

#include "rg_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "app/wndkinds.h"

namespace {

// Opens, finds and closes the register window's MDI frame and keeps the record of pane heights.
// rgOpenWindow reuses an existing frame or creates one, and OnCreate then makes the view; after
// that the message map hands refresh, option, project and bank messages on to the view. The
// frame's placement is saved on size changes, commands and closing. The height record is made on
// first use and outlives the frames, so a reopened window finds the same division.
RgSplit* g_split = nullptr;

// Puts the previous cursor back on whichever return leaves the scope.
class WaitCursor {
  public:
    WaitCursor() : m_old(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(m_old); }

  private:
    HCURSOR m_old;
};

} // namespace

RgSplit* rgSplitRecord() {
    if (!g_split) g_split = new RgSplit;
    return g_split;
}

BEGIN_MESSAGE_MAP(CRgWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgndMsg)
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnForwardToView<WM_FR_EXTOPTCHANGED>)
ON_MESSAGE(WM_FR_PRJLOADED, OnForwardToView<WM_FR_PRJLOADED>)
ON_MESSAGE(WM_RG_GETNAMEMODE, OnForwardToView<WM_RG_GETNAMEMODE>)
ON_MESSAGE(WM_RG_GETBANK, OnForwardToView<WM_RG_GETBANK>)
ON_MESSAGE(WM_RG_SETBANK, OnForwardToView<WM_RG_SETBANK>)
END_MESSAGE_MAP()

CRgWnd::CRgWnd() : CMdiWndBase(MDI_KIND_REGISTER) {}

CRgView* CRgWnd::View() const {
    return dynamic_cast<CRgView*>(GetViewObject());
}

int CRgWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    if (!rgSplitRecord()) return 0;
    auto* view = new CRgView;
    if (!view->CreateView(m_hWnd, 0)) {
        delete view;
        // Returning 0 instead of -1 keeps the frame alive without a view, so later code has to
        // allow for an empty view handle.
        return 0;
    }
    view->ShowWindow(SW_SHOW);
    return 0;
}

void CRgWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    guiSaveDlgPlacement(m_hWnd, RG_PLACEMENT);
}

void CRgWnd::OnClose() {
    // Saved before the base handler runs, while the window still exists to be measured.
    guiSaveDlgPlacement(m_hWnd, RG_PLACEMENT);
    CMdiWndBase::OnClose();
}

LRESULT CRgWnd::OnEraseBkgndMsg(WPARAM wp, LPARAM) {
    const HDC dc = HDC(uint32_t(wp));
    if (dc && GetViewHwnd()) {
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        ::FillRect(dc, &rc, guiViewCtlColor(dc));
    }
    return Default();
}

BOOL CRgWnd::OnCommand(WPARAM wp, LPARAM lp) {
    guiSaveDlgPlacement(m_hWnd, RG_PLACEMENT);
    return CMdiWndBase::OnCommand(wp, lp);
}

LRESULT CRgWnd::OnMdiActivateMsg(WPARAM wp, LPARAM) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, GetViewHwnd(), HWND(uint32_t(wp)));
    return r;
}

HWND rgOpenWindow(int minimized) {
    WaitCursor wait;
    CMvFrmCore* core = frmCore();
    // An existing frame is restored and activated; minimized counts only for a new one.
    if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_REGISTER) : nullptr) {
        ::ShowWindow(w->m_hWnd, SW_SHOWNORMAL);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
        return w->m_hWnd;
    }
    auto* w = new CRgWnd;
    const HWND frame = w->CreateChild(0, nullptr, minimized);
    if (!frame) {
        delete w;
        return HWND();
    }
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    return frame;
}

void rgCloseWindows() {
    CMvFrmCore* core = frmCore();
    if (!core) return;
    // The frames are collected first and closed by posted messages, so none is destroyed while the
    // loop walks the list.
    CPtrArray all;
    const int n = core->CollectKind(MDI_KIND_REGISTER, all);
    for (int i = 0; i < n; ++i)
        if (auto* w = static_cast<CMdiWndBase*>(all.GetAt(i))) ::PostMessageA(w->m_hWnd, WM_CLOSE, 0, 0);
}

HWND rgFindWindow() {
    return guiFindWndByClassRes(110);
}

CRgView* rgFindView() {
    return rgViewOf(rgFindWindow());
}

// The record changes even when no frame is open; a view that is found is laid out again at once.
void rgSetUpperHeight(HWND frame, int32_t height) {
    RgSplit* s = rgSplitRecord();
    s->upper = height;
    s->lower = 0;
    if (CRgView* v = rgViewOf(frame)) {
        v->LayoutPanes();
        v->AlignPanes();
    }
}

int32_t rgGetUpperHeight() {
    return g_split ? g_split->upper : 0;
}
