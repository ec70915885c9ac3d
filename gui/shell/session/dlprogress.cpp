// The Download progress dialog.
#include "dlprogress.h"

#include "app/app.h"
#include "app/mainfrm.h"

#include <mvxcore.h>

namespace {

// The one progress window, or null. Set when Create succeeds and cleared by the destructor, so the
// functions below test it before use.
CDownloadDlg* g_progress = nullptr;
// Kept apart from g_progress, because a download can run with the progress window switched off.
int g_downloading = 0;

// The main menu's nine top-level items and the tool bar.
void lockMain(bool lock) {
    // Items 0 to 8 are switched by position. The menu bar does not show the change by itself,
    // hence the redraw.
    const HWND main = appMainWnd();
    if (!main) return;
    if (HMENU menu = ::GetMenu(main)) {
        for (UINT i = 0; i < 9; ++i)
            ::EnableMenuItem(menu, i, MF_BYPOSITION | (lock ? MF_DISABLED : MF_ENABLED));
        ::DrawMenuBar(main);
    }
    auto* frame = dynamic_cast<CMvFrmWnd*>(CWnd::FromHandlePermanent(main));
    if (frame && frame->ToolBar() && frame->ToolBar()->m_hWnd)
        ::EnableWindow(frame->ToolBar()->m_hWnd, lock ? FALSE : TRUE);
}

} // namespace

CDownloadDlg::CDownloadDlg(CWnd* parent) : m_parent(parent) {
    m_dlgNumber = DLG_NUMBER_DOWNLOAD;
    m_helpId = 0;
}

CDownloadDlg::~CDownloadDlg() {
    if (g_progress == this) g_progress = nullptr;
}

BOOL CDownloadDlg::Create() {
    if (!CModelessDlgBase::Create(IDD_DOWNLOAD, m_parent)) return FALSE;
    g_progress = this;
    return TRUE;
}

BOOL CDownloadDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    // A stop request left from before would otherwise still be pending when this download starts.
    CmnResetInterrupt();
    return TRUE;
}

// An empty selection at the end turns the replace into an append, and the caret is then scrolled
// into view so the newest text shows.
void CDownloadDlg::AppendText(const char* text) {
    HWND edit = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_TEXT);
    if (!edit) return;
    const int end = GetWindowTextLengthA(edit);
    SendMessageA(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

// OK is the stop button: it raises the kernel interrupt before closing. OnCancel closes without
// it, so the download is not told to stop.
void CDownloadDlg::OnOK() {
    CmnSetInterrupt();
    CloseDialog();
}

void CDownloadDlg::OnCancel() {
    CloseDialog();
}

// Remembers the focused control on deactivation and gives it the focus back on activation, then
// puts the caret at the end of the text.
void CDownloadDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    HWND edit = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_TEXT);
    if (state == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) m_lastFocus = focus;
        return;
    }
    if (m_lastFocus && IsWindow(m_lastFocus)) ::SetFocus(m_lastFocus);
    if (edit) {
        const int end = GetWindowTextLengthA(edit);
        SendMessageA(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
        SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    }
}

CDownloadDlg* dlGetProgressDlg() {
    return g_progress;
}

// Returns 1 with the main window locked, or 0 when the dialog cannot be created; nothing is locked
// then. With the progress option off it still marks the download and locks the main window. Each
// successful call needs dlCloseProgressWnd to unlock it.
int dlOpenProgressWnd() {
    appStartOptions o;
    appGetStartOptions(1, &o);
    if (o.progress) {
        if (g_progress) {
            g_progress->Invalidate();
            g_progress->ShowWindow(SW_SHOWNORMAL);
            ::SetWindowPos(g_progress->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        } else {
            auto* dlg = new CDownloadDlg(CWnd::FromHandle(appMainWnd()));
            if (!dlg->Create()) {
                // Create has not set g_progress on failure, so deleting the object leaves no
                // pointer behind.
                delete dlg;
                return 0;
            }
            dlg->ShowWindow(SW_SHOW);
        }
        g_progress->UpdateWindow();
    }
    g_downloading = 1;
    lockMain(true);
    return 1;
}

// Without a window the text is dropped, so callers need not check the progress option.
void dlProgressText(const char* text, int newLine) {
    if (!g_progress) return;
    g_progress->AppendText(text);
    if (newLine) g_progress->AppendText("\r\n");
}

// Also right when no window was opened or the user has closed it: the interrupt, the flag and the
// lock are reset in any case.
void dlCloseProgressWnd() {
    if (g_progress) ::SendMessageA(g_progress->m_hWnd, WM_CLOSE, 0, 0);
    CmnResetInterrupt();
    g_downloading = 0;
    lockMain(false);
}

int dlIsDownloading() {
    return g_downloading;
}
