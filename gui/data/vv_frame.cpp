/*
 * Runs an MDI frame around a single variable view: it creates the view that the derived class
 * supplies through NewView, keeps the window's placement, moves the focus to the value grid and
 * saves the rows to a file. vvShowFrame is the way in; it brings an existing window of the kind
 * forward or has one made. The remaining functions set and carry out the format items of the
 * views' menus and turn grid rows into text.
 */
#include "vv_frame.h"

#include "va_edits.h"
#include "va_text.h"
#include "vv_base.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiview.h"
#include "app/wndhelp.h"
#include "res/shell_ids.h"
#include "util/fmtval.h"

#include <fdlg_dialogs.h>
#include <fdlg_model.h>

#include <viewchar.h>

namespace {

// Control id of the value grid in the views these frames hold; FocusValueGrid finds the grid by it
// alone.
constexpr int kValueGrid = 203;

} // namespace

BEGIN_MESSAGE_MAP(CVarFrame, CMdiWndBase)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_ACTIVATEVIEW, OnActivateViewMsg)
ON_MESSAGE(WM_FR_SAVEPLACEMENT, OnSavePlacement)
END_MESSAGE_MAP()

int CVarFrame::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    CMdiViewBase* view = NewView();
    // A view without a window is deleted here, and the frame then closes itself through WM_CLOSE.
    if (!view->CreateView(m_hWnd, 0)) {
        delete view;
        SendMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    view->ShowWindow(SW_SHOW);
    UpdateTitle(nullptr);
    return 0;
}

void CVarFrame::OnClose() {
    // Saved before the base class closes the frame, while the window still has a position to read.
    guiSaveDlgPlacement(m_hWnd, m_placement);
    CMdiWndBase::OnClose();
}

void CVarFrame::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    // Sizes that arrive before the view exists belong to the frame's creation and would overwrite
    // the kept placement.
    if (m_viewHwnd) guiSaveDlgPlacement(m_hWnd, m_placement);
}

void CVarFrame::OnSaveAs() {
    int32_t top = 0, bottom = 0;
    SendToView(WM_VV_GETTOPROW, 0, reinterpret_cast<LPARAM>(&top));
    SendToView(WM_VV_GETBOTTOMROW, 0, reinterpret_cast<LPARAM>(&bottom));
    char path[1024] = "";
    // Cancelling the file dialog ends the command without saving.
    if (!fdlgChooseFile(m_fileKind, FALSE, path, int(sizeof path))) return;
    vaSaveRowsAs(m_viewHwnd, path, m_section);
}

void CVarFrame::FocusValueGrid() {
    if (m_viewHwnd)
        if (HWND g = ::GetDlgItem(m_viewHwnd, kValueGrid)) ::SetFocus(g);
}

LRESULT CVarFrame::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    // The default handling completes the MDI switch first. Both windows get this message, with the
    // one losing the activation in wParam and the one gaining it in lParam, hence the test before
    // the focus is taken.
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    if (HWND(uint32_t(lp)) == m_hWnd) FocusValueGrid();
    return r;
}

// The focus follows only an activation: taken while the main frame gives
// it up, it would pull the frame back and the two windows would take the
// activation from each other for ever.
LRESULT CVarFrame::OnActivateViewMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = OnActivateView(wp, lp);
    if (LOWORD(wp) != WA_INACTIVE) FocusValueGrid();
    return r;
}

HWND vvShowFrame(int kind, CVarFrame* (*make)(), int minimized) {
    CMvFrmCore* core = frmCore();
    if (CMdiWndBase* w = core ? core->FindWndOfKind(kind) : nullptr) {
        // Only a window in mode Active is reused; if the one found has another mode, a new window
        // is made beside it.
        if (w->GetMode() == MDI_MODE_ACTIVE) {
            const HWND client = appMdiClient();
            // Activating alone would leave a minimised window minimised, so it is restored first.
            if (::IsIconic(w->m_hWnd))
                ::SendMessageA(client, WM_MDIRESTORE, WPARAM(w->m_hWnd.v), 0);
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
            return w->m_hWnd;
        }
    }
    CVarFrame* w = make();
    const HWND frame = w->CreateChild(0, nullptr, minimized);
    if (!frame) {
        delete w;
        return HWND();
    }
    w->SetMode(MDI_MODE_ACTIVE);
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    return frame;
}

void vvSetFormatItems(HWND view, HMENU menu) {
    uint16_t format = 0;
    const bool selected = vaGetRowFormat(view, &format) == 0;
    // A format outside the first five checks 12365, the default. With no row selected the loop
    // below greys all six items and checks none.
    const UINT checked = format == FMTF_BIN    ? 12360
                         : format == FMTF_OCT  ? 12361
                         : format == FMTF_DEC  ? 12362
                         : format == FMTF_HEX  ? 12363
                         : format == FMTF_CHAR ? 12364
                                               : 12365;
    for (UINT id = 12360; id <= 12365; ++id) {
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
        ::CheckMenuItem(menu, id, MF_BYCOMMAND | (selected && id == checked ? MF_CHECKED : 0));
    }
    const UINT edits = vaEditListNotEmpty(view) ? MF_ENABLED : MF_GRAYED;
    ::EnableMenuItem(menu, ID_EDIT_WRITEIN, MF_BYCOMMAND | edits);
    ::EnableMenuItem(menu, ID_EDIT_RESTORE, MF_BYCOMMAND | edits);
    ::CheckMenuItem(menu, ID_WINDOW_ACTIVE, MF_BYCOMMAND | MF_CHECKED);
    ::EnableMenuItem(menu, ID_WINDOW_STATIC, MF_BYCOMMAND | MF_GRAYED);
}

void vvSetFormat(HWND view, UINT id) {
    static const uint16_t formats[] = {FMTF_BIN, FMTF_OCT,  FMTF_DEC,
                                       FMTF_HEX, FMTF_CHAR, FMTF_DEFAULT};
    // The table follows the order of the menu ids: 12363 gives index 3, hexadecimal. Other ids are
    // ignored.
    if (id >= 12360 && id <= 12365) vaSetRowFormat(view, formats[id - 12360]);
}

std::string vvShownRows(HWND view, std::initializer_list<int> ids) {
    if (!view || ids.size() == 0) return "";
    std::string out;
    // The last grid in IDS decides how many rows are read from all of them.
    const auto n =
        int32_t(::SendMessageA(::GetDlgItem(view, *(ids.end() - 1)), VCM_GETROWCOUNT, 0, 0));
    for (int32_t row = 0; row < n; ++row) {
        bool first = true;
        for (int id : ids) {
            char t[VC_MAXCHARS + 1] = "";
            VcRowTextReq r{row, sizeof t, t};
            ::SendMessageA(::GetDlgItem(view, id), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
            out += (first ? "" : "|") + std::string(t);
            first = false;
        }
        out += "\n";
    }
    return out;
}
