// The Delay Count dialog.
#include "delay_dialog.h"

#include "evdlg_kinds.h"
#include "evdlg_modeless.h"
#include "trc_events.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"

#include <mvxcore.h>

#include <string>

namespace {

// Restore's request and its answer: the opening position checked again.
enum : UINT { MSG_RESTORE = 1536, MSG_SHOWOPENED = 1538 };
// "User program is being traced".
enum : int { E_TRACING = 770 };

// Both the destructor and PostNcDestroy call Forget, so that no pointer to a closed dialog stays
// here.
evdlgSingle<CDelayCountDlg> g_one;

// Probe values for the acceptance tests: the kernel's delay count and the
// tracer word.
std::string kernelDelay() {
    uint32_t d = 0;
    return BrkTrcDelay(1, &d) == 0 ? std::to_string(d) : "?";
}
std::string tracerWord() {
    uint16_t w = 0;
    return BrkAllTrc(1, &w) == 0 ? std::to_string(w) : "?";
}

// Values other than 0 and 1, -1 included, give the Last button, which is why OnCommand tests for a
// negative position first.
int idOf(int pos) {
    return pos == 0 ? DLY_ID_FIRST : pos == 1 ? DLY_ID_MIDDLE : DLY_ID_LAST;
}

} // namespace

int dbTrcApplyDelayPos(int pos) {
    return trcSetDelayPos(pos) & 0xFFFF;
}

CDelayCountDlg::CDelayCountDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = DLY_HELP_ID;
    m_dlgNumber = DLY_DLG_NUMBER;
}

CDelayCountDlg::~CDelayCountDlg() {
    g_one.Forget(this);
}

int CDelayCountDlg::Open() {
    g_one.Open(DLY_PLACEMENT, [] {
        mvxProbeValue("trcdelay", kernelDelay);
        mvxProbeValue("trcword", tracerWord);
        mvxProbeValue("delaypos", [] { return std::to_string(trcGetDelayPos()); });
        mvxProbeValue("delaychecked", [] {
            const CDelayCountDlg* d = g_one.dlg;
            return std::to_string(d && d->m_hWnd ? d->Checked() : -1);
        });
    });
    return 0;
}

HWND CDelayCountDlg::GetOpenHwnd() {
    return g_one.Hwnd();
}

BOOL CDelayCountDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    // Kept for two later uses: Restore checks this button again, and OnOK stores it back when the
    // tracer refuses the new position.
    m_opened = trcGetDelayPos();
    ::CheckRadioButton(m_hWnd, DLY_ID_FIRST, DLY_ID_LAST, idOf(m_opened));
    ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
    // The focus was set above; TRUE would let Windows move it to the default control.
    return FALSE;
}

int CDelayCountDlg::Checked() const {
    for (int pos = 0; pos < 3; ++pos)
        if (::IsDlgButtonChecked(m_hWnd, idOf(pos)) == BST_CHECKED) return pos;
    return -1;
}

BOOL CDelayCountDlg::OnCommand(WPARAM wp, LPARAM lp) {
    if (LOWORD(wp) == DLY_ID_RESTORE && HIWORD(wp) == BN_CLICKED) {
        ::SendMessageA(m_hWnd, MSG_RESTORE, 0, 0);
        // SendMessage has returned by now, so Checked sees the restored button. The focus, put on
        // OK by MSG_SHOWOPENED, moves on to that button.
        const int pos = Checked();
        ::SetFocus(::GetDlgItem(m_hWnd, pos < 0 ? DLY_ID_FIRST : idOf(pos)));
        return TRUE;
    }
    return CModelessDlgBase::OnCommand(wp, lp);
}

LRESULT CDelayCountDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case MSG_RESTORE:
        ::SendMessageA(m_hWnd, MSG_SHOWOPENED, 0, 0);
        return 0;
    case MSG_SHOWOPENED:
        ::CheckRadioButton(m_hWnd, DLY_ID_FIRST, DLY_ID_LAST, idOf(m_opened));
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
        return 0;
    // The close box goes the way of Cancel, so that Close saves the placement.
    case WM_CLOSE:
        ::SendMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    default:
        return CModelessDlgBase::WindowProc(msg, wp, lp);
    }
}

// Stores the choice first, then hands it to the tracer; with no button checked the opening
// position is used. On E_TRACING the user is told and the stored position goes back to the opening
// one. The dialog closes in either case.
void CDelayCountDlg::OnOK() {
    int pos = Checked();
    if (pos < 0) pos = m_opened;
    trcStoreDelayPos(pos);
    const int rc = dbTrcApplyDelayPos(pos);
    if (rc == E_TRACING) {
        msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
        trcStoreDelayPos(m_opened);
    }
    Close();
}

void CDelayCountDlg::OnCancel() {
    uint16_t state = 0; // never anything to save
    if (evdlgAskSave(m_hWnd, &state) == IDCANCEL) return;
    Close();
}

void CDelayCountDlg::Close() {
    // Has to come before DestroyWindow, while the window still has a position to save.
    guiSaveDlgPlacement(m_hWnd, DLY_PLACEMENT);
    // The main frame gets the keyboard back.
    const HWND main = appMainWnd();
    if (main && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(main);
    DestroyWindow();
}

void CDelayCountDlg::PostNcDestroy() {
    g_one.Forget(this);
    CModelessDlgBase::PostNcDestroy();
}

void CDelayCountDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}
