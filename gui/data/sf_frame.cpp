/*
 * Implements the MDI child frame around the SFR view and the function that opens it. The frame
 * creates its view while it is being created itself, passes several frame messages on to it, and
 * handles the move and save commands. sfOpenWindow reuses an existing window of this kind before
 * it makes a new one, and registers a probe that returns the displayed rows as text.
 */
#include "sf_frame.h"

#include "sf_dialogs.h"
#include "sf_project.h"
#include "sf_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"

#include <fdlg_dialogs.h>
#include <fdlg_model.h>

#include <string>

namespace {

enum : UINT { ID_FILE_ENV_SAVEAS = 12301 };

// The rows as the grids show them, "name|attribute|value" a line.
std::string shownRows() {
    CSfView* v = sfTheView();
    if (!v) return "";
    std::string out;
    // The value grid's row count serves all three grids, so they are read in step by row index.
    const auto n = int32_t(::SendMessageA(v->Grid(IDC_SF_VALUE), VCM_GETROWCOUNT, 0, 0));
    for (int32_t row = 0; row < n; ++row) {
        std::string line;
        for (int id : {IDC_SF_NAME, IDC_SF_ATTR, IDC_SF_VALUE}) {
            char buf[VC_MAXCHARS + 1] = "";
            VcRowTextReq r{row, sizeof buf, buf};
            ::SendMessageA(v->Grid(id), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
            if (id != IDC_SF_NAME) line += "|";
            line += buf;
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

BEGIN_MESSAGE_MAP(CSfWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_SHOWADDR, OnForwardToView<WM_FR_SHOWADDR>)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_MESSAGE(WM_FR_CPURESET, OnForwardToView<WM_FR_CPURESET>)
ON_MESSAGE(WM_FR_PRJLOADED, OnForwardToView<WM_FR_PRJLOADED>)
ON_MESSAGE(WM_FR_MOVECMD, OnMoveCmd)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_COMMAND(ID_FILE_ENV_SAVEAS, OnEnvSaveAs)
END_MESSAGE_MAP()

CSfView* CSfWnd::View() const { return dynamic_cast<CSfView*>(GetViewObject()); }

// A view that cannot be created is deleted here, and the frame then closes itself through
// WM_CLOSE; -1 is returned only when the base fails.
int CSfWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    auto* view = new CSfView;
    if (!view->CreateView(m_hWnd, 0)) {
        delete view;
        SendMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    view->ShowWindow(SW_SHOW);
    return 0;
}

void CSfWnd::OnClose() {
    // The pending entries are held outside the frame, so without this they would outlast the
    // window.
    sfPending().clear();
    CMdiWndBase::OnClose();
}

// The focus goes to the value grid's edit when the window becomes active.
LRESULT CSfWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    // lp is the window being activated; the test skips the message this frame gets when it loses
    // activation.
    if (HWND(uint32_t(lp)) == m_hWnd && m_viewHwnd)
        if (HWND g = ::GetDlgItem(m_viewHwnd, IDC_SF_VALUE)) ::SetFocus(g);
    return r;
}

// The dialog starts with no text. The message goes to this frame, whose map forwards it to the
// view, with the bit in wParam and the address in lParam.
LRESULT CSfWnd::OnMoveCmd(WPARAM, LPARAM) {
    CSfMoveDlg dlg(this, nullptr);
    if (dlg.DoModal() == IDOK) SendMessage(WM_FR_SHOWADDR, dlg.m_bit, dlg.m_address);
    return 0;
}

void CSfWnd::OnSaveAs() {
    CDbgFileDlg dlg(FDLG_SFR, FALSE);
    if (dlg.DoModal() != IDOK) return;
    // SendMessage returns after the message is handled, so the placement step is finished before
    // the file is written. Without a view, radix 1 is saved.
    SendMessage(WM_FR_SAVEPLACEMENT, 0, 0);
    const CSfView* v = View();
    sfSaveView(m_hWnd, static_cast<const char*>(dlg.GetPathName()), v ? v->Radix() : 1);
}

void CSfWnd::OnEnvSaveAs() {
    CDbgFileDlg dlg(FDLG_SFR_ENV, FALSE);
    if (dlg.DoModal() != IDOK) return;
    SendMessage(WM_FR_SAVEPLACEMENT, 0, 0);
    sfSaveEnvFile(m_hWnd, static_cast<const char*>(dlg.GetPathName()));
}

HWND sfOpenWindow() {
    static bool probed = false;
    // Registers the probe on the first call only, even if no window can be opened.
    if (!probed) {
        mvxProbeValue("sfrrows", shownRows);
        probed = true;
    }
    CMvFrmCore* core = frmCore();
    if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_SFR) : nullptr) {
        // A minimized window is restored before it is activated.
        if (::IsIconic(w->m_hWnd)) ::ShowWindow(w->m_hWnd, SW_RESTORE);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
        return w->m_hWnd;
    }
    auto* w = new CSfWnd;
    const HWND frame = w->CreateChild(0, nullptr, 0);
    // On failure the frame object is deleted here and the caller gets a null handle.
    if (!frame) {
        delete w;
        return HWND();
    }
    w->UpdateTitle(nullptr);
    // Sent after CreateChild, because the view it is meant for is made during the frame's
    // creation.
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    return frame;
}
