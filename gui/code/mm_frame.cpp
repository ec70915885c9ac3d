// The memory frame and the functions that open a memory window.
#include "mm_frame.h"

#include "frame_view.h"
#include "mm_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "res/shell_ids.h"

#include "mm_cells.h"
#include "mm_edit.h"
#include "mm_project.h"

#include <bnk_rules.h>

#include <cstdio>
#include <string>

// Hosts a memory view in an MDI child frame and offers the calls that open such a window or steer
// it to an address. Creating the frame creates the view, and refresh and similar messages are
// passed on to it. Opening calls first look for the window in Active mode, and addresses travel to
// a frame as WM_FR_SHOWADDR. The frame remembers which of its two grids had the focus, so that
// activation can give it back.
BEGIN_MESSAGE_MAP(CMmWnd, CMdiWndBase)
ON_WM_CREATE()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_MESSAGE(0x605, OnForwardToView<0x605>)
ON_MESSAGE(0x606, OnForwardToView<0x606>)
ON_MESSAGE(WM_FR_MOVECMD, OnMoveCmdMsg)
END_MESSAGE_MAP()

CMmView* CMmWnd::View() const {
    return dynamic_cast<CMmView*>(GetViewObject());
}

int CMmWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    showViewOrClose(*this, new CMmView);
    return 0;
}

// The focus comes back to the grid that had it, the data grid at first.
LRESULT CMmWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    // Default handling runs first and its result is what every path returns.
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    const HWND view = m_viewHwnd;
    if (!view) return r;
    // lp names the window being activated. If it is another one, this frame is losing activation
    // and only records its focused grid.
    if (HWND(uint32_t(lp)) != m_hWnd) {
        const HWND focus = ::GetFocus();
        m_focusId = 0;
        if (focus && ::IsChild(view, focus)) {
            // The focus may sit on a child of the grid instead of the grid itself, so this steps
            // up one level before reading the control id.
            const HWND grid = ::GetParent(focus) != view ? ::GetParent(focus) : focus;
            const int id = ::GetDlgCtrlID(grid);
            if (id == IDC_MM_DATA || id == IDC_MM_ASCII) m_focusId = uint16_t(id);
        }
        return r;
    }
    const int id = m_focusId ? m_focusId : IDC_MM_DATA;
    if (HWND g = ::GetDlgItem(view, id)) {
        // Row -1 marks "no caret". Editing resumes at the caret only if the grid reports a real
        // row, otherwise the grid just takes the focus.
        VcCaretCell c{-1, 0, 0};
        if (::SendMessageA(g, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0)
            ::SendMessageA(g, VCM_BEGINEDIT, 0, reinterpret_cast<LPARAM>(&c));
        else ::SetFocus(g);
    }
    return r;
}

// Returns null if the frame could not be created, in which case the frame object is deleted here.
HWND mmCreateWindow(int staticFlag, const RECT* rect, int minimized) {
    auto* w = new CMmWnd;
    const HWND frame = w->CreateChild(uint16_t(staticFlag ? 1 : 0), rect, minimized);
    if (!frame) {
        delete w;
        return HWND();
    }
    w->UpdateTitle(nullptr);
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    // A Static window keeps settings of its own.
    if (CMmView* v = w->View(); v && w->GetMode() == MDI_MODE_STATIC) v->TakePrivateSettings();
    return frame;
}

LRESULT CMmWnd::OnMoveCmdMsg(WPARAM, LPARAM) {
    // Posted, not sent, so this handler returns before the view acts on the command.
    if (m_viewHwnd) ::PostMessageA(m_viewHwnd, WM_COMMAND, ID_VIEW_MOVE, 0);
    return 0;
}

CMdiWndBase* mmActiveWindow() {
    CMvFrmCore* core = frmCore();
    if (!core) return nullptr;
    for (int i = 0; i < mmViewCount(); ++i)
        if (CMdiWndBase* f = mmViewAt(i)->GetFrame(); f && f->GetMode() == MDI_MODE_ACTIVE)
            return f;
    return nullptr;
}

HWND mmJumpToAddress(uint32_t address, int bringToTop) {
    // Checked before anything else, so an address out of range neither opens nor restores a
    // window.
    if (address > bnkGetMaxAddrB()) return HWND();
    HWND frame;
    if (CMdiWndBase* w = mmActiveWindow()) {
        frame = w->m_hWnd;
        if (::IsIconic(frame)) ::ShowWindow(frame, SW_RESTORE);
        if (bringToTop)
            if (const HWND client = appMdiClient())
                ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(frame.v), 0);
    } else {
        frame = mmCreateWindow(0, nullptr, 0);
    }
    if (frame) ::SendMessageA(frame, WM_FR_SHOWADDR, 0, LPARAM(address));
    return frame;
}

// A new window, Static when an Active one is open.
void memOpenAt(uint32_t address) {
    // The mode is decided before the new frame exists, so the new window cannot count itself as
    // the Active one.
    const HWND frame = mmCreateWindow(mmActiveWindow() ? 1 : 0, nullptr, 0);
    if (frame) ::SendMessageA(frame, WM_FR_SHOWADDR, 0, LPARAM(address));
}

std::string mmShownCaretRow() {
    CMdiWndBase* w = mmActiveWindow();
    CMmView* v = w ? mmViewOf(w->m_hWnd) : nullptr;
    if (!v) return std::string();
    char title[256] = "";
    ::GetWindowTextA(w->m_hWnd, title, sizeof title);
    VcCaretCell c{-1, 0, 0};
    HWND data = v->Grid(IDC_MM_DATA);
    // Without a caret the result is the bare title, with no separators.
    if (::SendMessageA(data, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0 || c.row < 0)
        return std::string(title);
    char text[VC_MAXCHARS + 1] = "";
    VcRowTextReq req{c.row, uint16_t(sizeof text), text};
    ::SendMessageA(data, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
    char at[16];
    // The caret's row and column become an address in the view's current format, printed in hex
    // without a prefix, so 0x1F0 gives "1F0".
    std::snprintf(at, sizeof at, "%X", unsigned(mmCellAddress(false, c.row, c.selEnd, v->Format())));
    return std::string(title) + "|" + at + "|" + text + "|" + (mmEditsPending() ? "pending" : "");
}
