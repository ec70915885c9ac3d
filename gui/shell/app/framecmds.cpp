// The main frame's own commands: project, files, edit, option switches and
// the MDI layout.
#include "mainfrm.h"

#include "app.h"
#include "globals.h"
#include "menustate.h"
#include "msg/msgreport.h"
#include "prjcmds.h"
#include "session/connect.h"
#include "session/adrtext.h"
#include "statusbar.h"
#include "stubs/stubs.h"

#include <src_frame.h>
#include <das_frame.h>
#include <src_pos.h>
#include "util/utl.h"

#include <cov_window.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <mvxcore.h>
#include <prjfile.h>
#include <sf_project.h>
#include <trc_window.h>
#include <va_persist.h>

#include <cstring>

#include "bkm_window.h"
#include "evt_list.h"
#include "evt_settings.h"
#include "trc_events.h"
#include "swb_list.h"

namespace {

// The project path to save: the frame's, else the current project name.
CString currentProject() {
    if (CMvFrmCore* core = frmCore(); core && core->HasPrjPath()) return core->GetPrjPath();
    char name[MAX_PATH] = "";
    if (utlGetProjectName(name)) return CString(name);
    return CString();
}

// A chosen file that opens nothing: its own message or 61449 with its path.
void reportOpen(int code, const char* path) {
    if (code) msgReport(code == -1 ? 61449 : code, path, nullptr, MB_OK);
}

} // namespace

int frmProjectOpen() {
    return currentProject().IsEmpty() ? 0 : 1;
}

int prjSaveCurrent() {
    const CString path = currentProject();
    const HWND main = appMainWnd();
    if (path.IsEmpty()) return prjSaveAsCommand(main);
    const int rc = prjSaveAll(main, path, 0);
    if (rc) msgReport(rc, path, nullptr, MB_OK);
    return rc;
}

int prjSaveAsCommand(HWND main) {
    char path[MAX_PATH] = "";
    if (!fdlgChooseFile(FDLG_PROJECT_SAVE, FALSE, path, sizeof path)) return -1;
    const int rc = prjSaveAll(main, path, 1);
    if (rc) {
        msgReport(rc, path, nullptr, MB_OK);
        return rc;
    }
    CMvFrmCore* core = frmCore();
    const CString name = core && core->HasPrjPath() ? core->GetPrjPath() : CString(path);
    ::SendMessageA(main, WM_FR_PRJNAME, 0, LPARAM(static_cast<const char*>(name)));
    return 0;
}

void CMvFrmWnd::OnProjectSave() {
    prjSaveCurrent();
}

void CMvFrmWnd::OnProjectSaveAs() {
    prjSaveAsCommand(m_hWnd);
}

// An event-settings file by its filter, any other file in a source window.
void CMvFrmWnd::OnFileOpen() {
    char path[MAX_PATH] = "";
    int type = 0;
    if (!fdlgChooseFile(FDLG_OPEN, TRUE, path, sizeof path, &type)) return;
    // The dialog's filter index counts the file types from 1.
    if (type - 1 == FDLG_TYPE_EVENT)
        reportOpen(dbEvtLoadFile(m_hWnd, path), path);
    else srcOpenFileCmd(path);
}

// Window > New Window over a source window: one more at the stop PC's line.
void CMvFrmWnd::OnWindowNew() {
    int kind = 0;
    if (!m_core.GetActiveChild(&kind)) return;
    if (kind == MDI_KIND_SOURCE) srcOpenAtPc();
    else if (kind == MDI_KIND_DISASM) dasOpenWindow(m_core.GetStopPc());
    else if (kind == MDI_KIND_COVERAGE) cvwCreateWindow(m_core.GetStopPc(), 1, nullptr, 0);
}

// An event-settings file, an environment file or a further settings kind, by the filter.
void CMvFrmWnd::OnEnvOpen() {
    char path[MAX_PATH] = "";
    int type = 0;
    if (!fdlgChooseFile(FDLG_ENV_OPEN, TRUE, path, sizeof path, &type)) return;
    // Its filters: Watch, SFR, Event, then All.
    static const int kEnvTypes[] = {FDLG_TYPE_WATCH, FDLG_TYPE_SFR, FDLG_TYPE_EVENT};
    if (type >= 1 && type <= 3) type = kEnvTypes[type - 1];
    reportOpen(type == FDLG_TYPE_EVENT   ? dbEvtLoadFile(m_hWnd, path)
               : type == FDLG_TYPE_WATCH ? int(vaOpenEnvFile(path))
               : type == FDLG_TYPE_SFR   ? sfOpenEnvFile(m_hWnd, path)
                                         : envLoadSettingsFile(path, type),
               path);
}

// Cut, Copy and Paste to the focus; the keys' cut and paste only where editing is allowed.
void CMvFrmWnd::OnEditCommand(UINT id) {
    const HWND focus = ::GetFocus();
    if (!focus) return;
    const bool key = id >= ID_EDIT_CUT;
    const UINT which = key ? id - ID_EDIT_CUT : id - ID_MENU_CUT;
    if (key && which != 1 && !menuCanEditFocus(focus)) return;
    ::SendMessageA(focus, which == 0 ? WM_CUT : which == 1 ? WM_COPY : WM_PASTE, 0, 0);
}

void CMvFrmWnd::OnCloseRow() {
    const int shown = guiIsCloseRowShown() ? 0 : 1;
    guiSetCloseRowShown(shown);
    m_core.SendToAllWnds(WM_FR_SHOWCLOSEROW, WPARAM(shown), 0);
}

// Option > Trace Clear: the trace memory cleared, the trace window told.
void CMvFrmWnd::OnTraceClear() {
    trcClearTrace(m_hWnd);
}

void CMvFrmWnd::OnStepUnit(UINT id) {
    const int unit = id == ID_OPT_SRCMODE ? 1 : id == ID_OPT_INSTMODE ? 2 : 0;
    guiSetStepMode(unit);
    stbShowStepUnit(unit);
}

// Unconditional (0) or conditional (1) trace for every trace event.
void CMvFrmWnd::OnTraceMode(UINT id) {
    const int mode = id == ID_RUN_CONDTRACE ? 1 : 0;
    if (const int rc = trcSetMode(mode)) {
        msgReport(int(rc), nullptr, nullptr, MB_OK);
        return;
    }
    guiSetCondTrace(mode);
}

namespace {

// While the target runs on the in-circuit emulator: QUESTION asked; false
// for Cancel.
bool mayDeleteWhileRunning(int question) {
    appStartOptions o;
    appGetStartOptions(1, &o);
    return !(runIsRunning(runGetStateBits()) && o.hwKind == 4 && !appIsOcdBoard()) ||
           msgReport(question, nullptr, nullptr, MB_OKCANCEL) == IDOK;
}

} // namespace

// Run > Delete All Break Points: every break event and the conditions and
// links only it used (a condition another event still uses stays), then
// every software break.
void CMvFrmWnd::OnDeleteAllBreaks() {
    if (!dbEvtCountOfKind(EVT_K_BREAK) && !dbSwbCount()) return;
    if (!mayDeleteWhileRunning(0xF326)) return;
    int rc = dbEvtDeleteAllBreaks();
    if (rc == 0 || rc == 0x4000) rc = dbSwbDeleteAll();
    if (rc != 0 && rc != 0x4000) {
        ::SendMessageA(m_hWnd, WM_FR_EVTCHANGED2, 0, 0);
        msgReport(rc, nullptr, nullptr, MB_OK);
        return;
    }
    bkmFillList(0xFFFFFFFFu);
    ::SendMessageA(m_hWnd, WM_FR_EVTCHANGED2, 0, 0);
}

// Every software break (the Tcl "reset -event" sends it too).
void CMvFrmWnd::OnDeleteSwBreaks() {
    if (!dbSwbCount()) return;
    if (!mayDeleteWhileRunning(0xF326)) return;
    if (const int rc = dbSwbDeleteAll()) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return;
    }
    bkmFillList(0xFFFFFFFFu);
    frmBroadcast(WM_FR_BRKCHANGED, 0, 0);
}

// Event > Software Break Manager.
void CMvFrmWnd::OnSwBreakManager() {
    bkmOpenWindow(0);
    bkmFillList(0xFFFFFFFFu);
}

void CMvFrmWnd::OnTracerMode(UINT id) {
    if (const int rc = dbTrcEvtSetMode(int(id - ID_TRACER_NONSTOP))) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return;
    }
    guiSetTracerModeCmd(id);
}

// Option > Tracer: the tracer switched on or off.
void CMvFrmWnd::OnTracerSwitch() {
    const int off = guiGetTraceOn() ? 0 : 1;
    if (const int rc = trcSetMeasure(off)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return;
    }
    guiSetTraceOn(off);
}

void CMvFrmWnd::OnWindowLayout(UINT id) {
    const UINT msg = id == ID_WINDOW_CASCADE ? WM_MDICASCADE
                     : id == ID_WINDOW_TILE  ? WM_MDITILE
                                             : WM_MDIICONARRANGE;
    ::SendMessageA(m_hWndMDIClient, msg, 0, 0);
}

// Indicator 8: OVR for a Memory window or the Insert key's toggle.
void CMvFrmWnd::OnUpdateInsert(CCmdUI* ui) {
    int kind = 0;
    m_core.GetActiveChild(&kind);
    ui->SetText(kind == MDI_KIND_MEMORY || (::GetKeyState(VK_INSERT) & 1) ? "OVR" : "INS");
}

void CMvFrmWnd::OnTextCommand(UINT id) {
    adrOnTextCmd(id);
}
