// The Pseudo Emulation dialog (template 1165) and its section.
#include "pseudoemu.h"
#include "res/tgtopt_ids.h"

#include "app/app.h"
#include "app/dlgbase.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/help.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"

#include <mvxcore.h>

namespace {

// Shows the commands of up to five emulated terminals on buttons and applies the pressed one
// through CfgSetEmulate. At most one dialog exists, reached through g_dlg, which is set before the
// window is created and cleared after its destruction. Loading a project stores the placement and
// may open the dialog; an open dialog fills its buttons again on WM_FR_PRJLOADED.
enum : int { S_SECTION = 5750 };
constexpr int kHelpPseudoEmu = 92;
constexpr int kButtons = 5;
constexpr int kNameMax = 32;

class CPseudoEmuDlg;
CPseudoEmuDlg* g_dlg = nullptr; // the single instance

class CPseudoEmuDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_PSEUDOEMU };
    CPseudoEmuDlg() {
        m_helpId = kHelpPseudoEmu;
        m_dlgNumber = PEM_DLG_NUMBER;
    }
    BOOL OnInitDialog() override;
    // Enter: closed, its placement left as it was.
    void OnOK() override { DestroyWindow(); }
    // Esc, the close box and "&Close": closed with its placement kept.
    void OnCancel() override {
        guiSaveDlgPlacement(m_hWnd, PEM_PLACEMENT);
        DestroyWindow();
    }
    // The comparison leaves the pointer of another instance alone; once cleared, the next
    // pemShowDialog creates a new dialog.
    void PostNcDestroy() override {
        if (g_dlg == this) g_dlg = nullptr;
        CModelessDlgBase::PostNcDestroy();
    }

  protected:
    void OnCommandButton(UINT id);
    void OnClose() { OnCancel(); }
    void OnHelp() { helpShowError(m_hWnd, kHelpPseudoEmu, 0); }
    LRESULT OnProjectLoaded(WPARAM, LPARAM) {
        Fill();
        return 0;
    }
    DECLARE_MESSAGE_MAP()

  private:
    void Fill();
};

BEGIN_MESSAGE_MAP(CPseudoEmuDlg, CModelessDlgBase)
ON_COMMAND_RANGE(IDC_PE_CMD1, IDC_PE_CMD5, OnCommandButton)
ON_BN_CLICKED(IDC_PE_CLOSE, OnClose)
ON_BN_CLICKED(IDC_PE_HELP, OnHelp)
ON_MESSAGE(WM_FR_PRJLOADED, OnProjectLoaded)
END_MESSAGE_MAP()

BOOL CPseudoEmuDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    Fill();
    return TRUE;
}

// Button 101 + n gets terminal n's command; the first terminal missing
// leaves the rest as they were.
void CPseudoEmuDlg::Fill() {
    for (int n = 0; n < kButtons; ++n) {
        // One character more than kNameMax leaves room for the terminating null.
        char term[kNameMax + 1] = {}, command[kNameMax + 1] = {};
        // The terminal's name is the key of the second lookup, so the order is fixed; a failure
        // ends the fill without a message.
        if (CfgEmulateGetTermName(n, term) != 0 || CfgEmulateGetOptName(term, n, command) != 0)
            return;
        ::SetDlgItemTextA(m_hWnd, IDC_PE_CMD1 + n, command);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PE_CMD1 + n), TRUE);
    }
}

void CPseudoEmuDlg::OnCommandButton(UINT id) {
    const int n = int(id) - IDC_PE_CMD1;
    char text[257] = {};
    ::GetDlgItemTextA(m_hWnd, int(id), text, sizeof text);
    // The caption only tells whether Fill reached this button; the names are looked up again from
    // the index, so button 103 asks for terminal 2.
    if (!text[0]) return;
    char term[kNameMax + 1] = {}, command[kNameMax + 1] = {};
    int rc = CfgEmulateGetTermName(n, term);
    // Each step runs only while rc is 0, so the message reports the first failure.
    if (!rc) rc = CfgEmulateGetOptName(term, n, command);
    if (!rc) rc = CfgSetEmulate(1, term, command);
    if (rc) msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
}

} // namespace

void pemShowDialog() {
    if (g_dlg && g_dlg->m_hWnd) {
        g_dlg->ShowWindow(SW_SHOWNORMAL);
        ::SetWindowPos(g_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetActiveWindow(g_dlg->m_hWnd);
        return;
    }
    auto* dlg = new CPseudoEmuDlg;
    // OnInitDialog runs inside Create, so the pointer is set first and taken back if creation
    // fails.
    g_dlg = dlg;
    if (!dlg->Create(UINT(CPseudoEmuDlg::IDD), CWnd::FromHandle(appMainWnd()))) {
        g_dlg = nullptr;
        delete dlg;
        return;
    }
    guiRestoreDlgPos(dlg->m_hWnd, PEM_PLACEMENT);
}

HWND pemGetDialogWnd() {
    return g_dlg ? g_dlg->m_hWnd : HWND{};
}

// The open dialog's place is the one saved: a project saved with it open
// reopens it where it stands.
int pemSaveProject(prjKeyCtx* ctx) {
    prjSetSection(ctx, S_SECTION);
    // A null key deletes the whole section, so no old key survives the new ones.
    WritePrivateProfileStringA(ctx->section, nullptr, nullptr, ctx->path);
    if (HWND w = pemGetDialogWnd()) guiSaveDlgPlacement(w, PEM_PLACEMENT);
    prjWndPlacement p{};
    guiGetDlgRect(PEM_PLACEMENT, &p.rect, &p.showState);
    // The stored state may still be that of the visible window, as OnCancel saves it before
    // destroying; a closed dialog must be written as 3.
    if (!pemGetDialogWnd()) p.showState = 3;
    return prjWriteWndPlacement(ctx, S_SECTION, &p);
}

int pemLoadProject(prjKeyCtx* ctx) {
    prjSetReadSection(ctx, S_SECTION);
    char geometry[PRJ_TEXT_MAX];
    // A project without the geometry key is no error: the stored placement stays and nothing
    // opens.
    if (prjReadKey(ctx, PRJS_GEOMETRY, geometry, sizeof geometry) != 0) return 0;
    prjWndPlacement p{};
    prjReadWndPlacement(ctx, S_SECTION, &p);
    // Stored before the dialog opens, because pemShowDialog takes its position from there.
    guiSetDlgRect(PEM_PLACEMENT, &p.rect);
    guiSetDlgShowState(PEM_PLACEMENT, p.showState);
    if (p.showState != 3) pemShowDialog();
    return 0;
}
