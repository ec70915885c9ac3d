// The Reset Debugger dialog and its project section.
#include "rstdlg.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/prjcmds.h"
#include "msg/msgreport.h"
#include "run.h"
#include "stubs/runstubs.h"
#include "util/utl.h"

#include <prjkeys.h>

#include <cstring>

namespace {

// Remembers which parts of the debugger a reset covers, lets the user choose them in a dialog and
// carries the reset out. g_choice is the shared state: rstSetChoice and rstLoadProject fill it,
// OnInitDialog turns its bits into check marks, and OnOK replaces it after calling
// runResetDebugger. rstSaveProject writes its three lower bits as on/off keys that rstLoadProject
// reads back.
constexpr int kSectionReset = 4750, kKeyDebugger = 4751, kKeySymbol = 4752, kKeyCpu = 4753;
constexpr int kHelpReset = 65;
constexpr int kAskSaveProject = 0xF600;

int g_choice = 1;

bool checked(HWND dlg, int id) {
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}
void check(HWND dlg, int id, bool on) {
    CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

int rstGetChoice() {
    return g_choice;
}
void rstSetChoice(int flags) {
    g_choice = flags;
}

BEGIN_MESSAGE_MAP(CResetDbgDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_RST_DEBUGGER, OnDebuggerClicked)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RST_CPU, IDC_RST_SYMBOL, OnPartClicked)
END_MESSAGE_MAP()

CResetDbgDlg::CResetDbgDlg(CWnd* parent) : CModalDlgBase(UINT(IDD), parent) {
    m_helpId = kHelpReset;
}

BOOL CResetDbgDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    // Bit 1 wins over the part bits. A loaded choice can hold both, such as 5, and then the
    // debugger box alone is checked.
    const bool debugger = g_choice & 1;
    check(m_hWnd, IDC_RST_DEBUGGER, debugger);
    check(m_hWnd, IDC_RST_SYMBOL, !debugger && (g_choice & 4));
    check(m_hWnd, IDC_RST_CPU, !debugger && (g_choice & 2));
    return TRUE;
}

// The whole debugger excludes the parts, and a part excludes it.
void CResetDbgDlg::OnDebuggerClicked() {
    // Unchecking the debugger box checks nothing in its place, so all three boxes can be empty.
    if (!checked(m_hWnd, IDC_RST_DEBUGGER)) return;
    check(m_hWnd, IDC_RST_CPU, false);
    check(m_hWnd, IDC_RST_SYMBOL, false);
}

void CResetDbgDlg::OnPartClicked(UINT id) {
    if (checked(m_hWnd, int(id))) check(m_hWnd, IDC_RST_DEBUGGER, false);
}

void CResetDbgDlg::OnOK() {
    int flags = 0;
    if (checked(m_hWnd, IDC_RST_DEBUGGER)) flags |= 1;
    // Symbols bring bit 8 along, so symbols with the CPU give 4 + 8 + 2 = 14.
    if (checked(m_hWnd, IDC_RST_SYMBOL)) flags |= 4 | 8;
    if (checked(m_hWnd, IDC_RST_CPU)) flags |= 2;
    bool forgetProject = false;
    // The question comes before anything is reset, so Cancel or a failed save leaves the dialog
    // open and the session as it was.
    if ((flags & 1) && utlHasProjectName()) {
        const int answer = msgReport(kAskSaveProject, nullptr, nullptr, MB_YESNOCANCEL);
        if (answer == IDCANCEL) return;
        if (answer == IDYES && prjSaveCurrent() != 0) return;
        forgetProject = true;
    }
    const uint32_t rc = runResetDebugger(uint32_t(flags));
    if (forgetProject) utlClearProjectName();
    runKillRepeatTimer();
    runSetRepeatCommand(ID_RUN_STOP);
    // A reset that failed part-way is not passed off as done.
    if (rc) msgReport(int(rc), nullptr, nullptr, MB_OK);
    // Remembered after a failed reset too; Cancel leaves the old choice.
    g_choice = flags;
    EndDialog(IDOK);
}

void CResetDbgDlg::OnCancel() {
    EndDialog(-1);
}

int rstShowDialog(HWND owner) {
    CResetDbgDlg dlg(CWnd::FromHandle(owner));
    return int(dlg.DoModal());
}

int rstSaveProject(prjKeyCtx* ctx) {
    prjSetSection(ctx, kSectionReset);
    int rc = prjWriteOnOff(ctx, kKeyDebugger, (g_choice & 1) != 0);
    // The first failing write skips the later ones, but the section is ended in either case. Bit 8
    // has no key of its own, so 12 comes back as 4.
    if (rc == 0) rc = prjWriteOnOff(ctx, kKeySymbol, (g_choice & 4) != 0);
    if (rc == 0) rc = prjWriteOnOff(ctx, kKeyCpu, (g_choice & 2) != 0);
    prjEndSection(ctx);
    return rc;
}

int rstLoadProject(prjKeyCtx* ctx) {
    prjSetReadSection(ctx, kSectionReset);
    char buf[PRJ_TEXT_MAX];
    int flags = 0;
    // A debugger key that can't be read counts as on, the other two as off. A project without this
    // section therefore loads as 1, the value at program start.
    if (prjReadKeyRes(ctx, kKeyDebugger, buf) != 0 || strIsOnText(buf)) flags |= 1;
    if (prjReadKeyRes(ctx, kKeySymbol, buf) == 0 && strIsOnText(buf)) flags |= 4;
    if (prjReadKeyRes(ctx, kKeyCpu, buf) == 0 && strIsOnText(buf)) flags |= 2;
    g_choice = flags;
    return 0;
}
