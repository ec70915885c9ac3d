// The Delay Count dialog.
#include "delay_dialog.h"

#include "evdlg_kinds.h"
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

CDelayCountDlg* g_dlg = nullptr;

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
    if (g_dlg == this) g_dlg = nullptr;
}

int CDelayCountDlg::Open() {
    static bool probed = false;
    if (!probed) {
        mvxProbeValue("trcdelay", kernelDelay);
        mvxProbeValue("trcword", tracerWord);
        mvxProbeValue("delaypos", [] { return std::to_string(trcGetDelayPos()); });
        mvxProbeValue("delaychecked", [] {
            return std::to_string(g_dlg && g_dlg->m_hWnd ? g_dlg->Checked() : -1);
        });
        probed = true;
    }
    if (g_dlg && g_dlg->m_hWnd) {
        ::ShowWindow(g_dlg->m_hWnd, SW_SHOWNORMAL);
        ::SetWindowPos(g_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return 0;
    }
    auto* d = new CDelayCountDlg;
    g_dlg = d;
    const HWND main = appMainWnd();
    if (!d->Create(UINT(IDD), main ? CWnd::FromHandle(main) : nullptr)) {
        g_dlg = nullptr;
        delete d;
        return 0;
    }
    guiRestoreDlgPos(d->m_hWnd, DLY_PLACEMENT);
    ::SetWindowPos(d->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return 0;
}

HWND CDelayCountDlg::GetOpenHwnd() {
    return g_dlg ? g_dlg->m_hWnd : HWND();
}

BOOL CDelayCountDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    m_opened = trcGetDelayPos();
    ::CheckRadioButton(m_hWnd, DLY_ID_FIRST, DLY_ID_LAST, idOf(m_opened));
    ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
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
    case WM_CLOSE:
        ::SendMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    default:
        return CModelessDlgBase::WindowProc(msg, wp, lp);
    }
}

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
    guiSaveDlgPlacement(m_hWnd, DLY_PLACEMENT);
    // The main frame gets the keyboard back.
    const HWND main = appMainWnd();
    if (main && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(main);
    DestroyWindow();
}

void CDelayCountDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CDelayCountDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    if (state != WA_INACTIVE) {
        if (m_focus && ::IsWindow(m_focus) && ::GetParent(m_focus) == m_hWnd) ::SetFocus(m_focus);
    } else {
        const HWND f = ::GetFocus();
        m_focus = f && ::GetParent(f) == m_hWnd ? f : HWND();
    }
}
