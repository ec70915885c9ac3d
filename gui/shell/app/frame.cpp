// The main frame: driver notifications, the after-stop sequence, the
// refresh group and the broadcasts to the MDI windows, dialogs and add-ons.
#include "frame.h"

#include "addon.h"
#include "app.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "statusbar.h"
#include "stubs/stubs.h"

#include <cov_survey.h>
#include <extopt.h>
#include <prjrecent.h>
#include <mm_frame.h>
#include <rg_model.h>
#include <src_frame.h>
#include <das_frame.h>

#include "brk_list.h"
#include "dcl.h"
#include "evdlg_kinds.h"
#include "bkm_window.h"
#include "evt_list.h"
#include "tmr_results.h"
#include "util/dirwrite.h"

#include <exdrv.h>
#include <mvxcore.h>
#include <mvxerr.h>

namespace {

// Set by the constructor and cleared by the destructor; the free functions that use it test for
// null, so they do nothing without a frame.
CMvFrmCore* g_frame = nullptr;
// The word of the previous OnCpuState call, kept to notice when the trace bit changes.
uint32_t g_prevWord = 0;
uint32_t g_stateWord = 0;
UINT g_repeatCmd = 0;
int g_skip = 0;
int g_beeps = 0;
uint32_t g_cpuStat = 0;

// The timer's id. The exit procedure kills the same timer through its own constant, so the two
// values must stay equal.
constexpr UINT_PTR kRefreshTimer = 1340;
// Bits 0 to 4, the trace bit included. runIsRunning leaves that bit out, so the word 0x04 counts
// there as not running, yet is not a stop here either.
constexpr uint32_t kRunBits = 0x1F;

bool stopped(uint32_t w) {
    return (w & kRunBits) == 0;
}
// Takes bits 8 to 15: 0x0C00 gives cause 12.
uint32_t cause(uint32_t w) {
    return (w >> 8) & 0xFF;
}
// These messages share OnRefreshGroup. A message added here reaches the windows, dialogs and
// add-ons through it, and moves the stop PC as well.
bool isRefreshGroup(UINT m) {
    switch (m) {
    case WM_FR_CPURESET: case WM_FR_DBGRESET: case WM_FR_AFTERSTOP: case WM_FR_REFRESH:
    case WM_FR_PRJLOADED: case WM_FR_TRACEOFF: case WM_FR_TRACECLEARED: case 1630:
    case WM_FR_AFTERWRITEIN: case WM_FR_SYMLOADED: case WM_FR_EVTCHANGED:
    case WM_FR_EVTCHANGED2: case WM_FR_SYMRESET: case WM_FR_AFTERDOWNLOAD:
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t runGetStateBits() {
    return g_stateWord;
}
void runSetStateBits(uint32_t word) {
    g_stateWord = word;
}
int runIsRunning(uint32_t word) {
    // 0x1B is bits 0, 1, 3 and 4. Trace, timer and coverage bits alone do not make the target
    // running.
    return (word & 0x1B) != 0;
}
UINT runGetRepeatCommand() {
    return g_repeatCmd;
}
void runSetRepeatCommand(UINT cmd) {
    g_repeatCmd = cmd;
}
// Each repeat timer has the id of the command it issues, not that of the repeat command: Go&&Go
// uses ID_RUN_GO. The stored command stays set, so the next stop can start the timer again.
void runKillRepeatTimer() {
    if (!g_frame) return;
    const HWND h = g_frame->host()->FrameHwnd();
    if (g_repeatCmd == ID_RUN_GOGO) KillTimer(h, ID_RUN_GO);
    if (g_repeatCmd == ID_RUN_SLOWMOTION) KillTimer(h, ID_RUN_STEPIN);
}
int runGetSkipFlag() {
    return g_skip;
}
void runSetSkipFlag(int on) {
    g_skip = on;
}
int runGetIgnoreBreakRun() {
    return guiGetIgnoreBpRun();
}
void runSetIgnoreBreakRun(int on) {
    guiSetIgnoreBpRun(on);
}

uint32_t frmLastCpuStat() {
    return g_cpuStat;
}

int frmBeepCount() {
    return g_beeps;
}

CMvFrmCore* frmCore() {
    return g_frame;
}

CMvFrmCore::CMvFrmCore(IShellFrameHost* host) : m_host(host) {
    g_frame = this;
    // Starts the trace comparison afresh, so a new frame does not inherit the trace bit from an
    // earlier one.
    g_prevWord = 0;
}

CMvFrmCore::~CMvFrmCore() {
    // Clears the pointer only if it is still this frame's, so that a frame created later stays
    // registered.
    if (g_frame == this) g_frame = nullptr;
}

void CMvFrmCore::SendToAllWnds(UINT msg, WPARAM wp, LPARAM lp) {
    // A copy: a window may close itself while it handles the message.
    CPtrArray wnds;
    // The active Tcl console is held back and gets the message after the other windows, when they
    // have already handled it.
    CMdiWndBase* console = nullptr;
    for (POSITION p = m_wnds.GetHeadPosition(); p;) {
        auto* w = static_cast<CMdiWndBase*>(m_wnds.GetNext(p));
        if (w->m_kind == MDI_KIND_TCLCONSOLE && w->m_mode == MDI_MODE_ACTIVE) console = w;
        else wnds.Add(w);
    }
    for (int i = 0; i < wnds.GetSize(); ++i)
        static_cast<CMdiWndBase*>(wnds[i])->SendMessage(msg, wp, lp);
    if (console) console->SendMessage(msg, wp, lp);
}

// Works on a copy of the list, because a dialog that closes during its message takes itself out of
// m_dlgs.
void CMvFrmCore::SendToAllDlgs(UINT msg, WPARAM wp, LPARAM lp) {
    CPtrArray dlgs;
    for (POSITION p = m_dlgs.GetHeadPosition(); p;)
        dlgs.Add(m_dlgs.GetNext(p));
    for (int i = 0; i < dlgs.GetSize(); ++i)
        static_cast<CModelessDlgBase*>(dlgs[i])->SendMessage(msg, wp, lp);
}

void CMvFrmCore::SendToKind(int kind, UINT msg, WPARAM wp, LPARAM lp) {
    CPtrArray wnds;
    CollectKind(kind, wnds);
    for (int i = 0; i < wnds.GetSize(); ++i)
        static_cast<CMdiWndBase*>(wnds[i])->SendMessage(msg, wp, lp);
}

// Appends to OUT without emptying it first; the result counts only the windows added by this call.
int CMvFrmCore::CollectKind(int kind, CPtrArray& out) {
    int n = 0;
    for (POSITION p = m_wnds.GetHeadPosition(); p;) {
        auto* w = static_cast<CMdiWndBase*>(m_wnds.GetNext(p));
        if (w->m_kind == kind) out.Add(w), ++n;
    }
    return n;
}

// Returns the first window of the kind in active mode, in the order the windows were added;
// FindStaticWndOfKind does the same for the other modes.
CMdiWndBase* CMvFrmCore::FindWndOfKind(int kind) {
    for (POSITION p = m_wnds.GetHeadPosition(); p;) {
        auto* w = static_cast<CMdiWndBase*>(m_wnds.GetNext(p));
        if (w->m_kind == kind && w->m_mode == MDI_MODE_ACTIVE) return w;
    }
    return nullptr;
}

CMdiWndBase* CMvFrmCore::FindStaticWndOfKind(int kind) {
    for (POSITION p = m_wnds.GetHeadPosition(); p;) {
        auto* w = static_cast<CMdiWndBase*>(m_wnds.GetNext(p));
        if (w->m_kind == kind && w->m_mode != MDI_MODE_ACTIVE) return w;
    }
    return nullptr;
}

// Either pointer may be null. With no active child both values are set to 0 and null is returned.
CMdiWndBase* CMvFrmCore::GetActiveChild(int* kind, int* mode) {
    if (kind) *kind = m_active ? m_active->m_kind : 0;
    if (mode) *mode = m_active ? m_active->m_mode : 0;
    return m_active;
}

int CMvFrmCore::IsActiveChildZoomed() {
    return m_active && m_active->m_hWnd && IsZoomed(m_active->m_hWnd) ? 1 : 0;
}

int CMvFrmCore::IsOwnChild(HWND hwnd) {
    if (!hwnd) return 0;
    const HWND parent = GetParent(hwnd);
    for (POSITION p = m_wnds.GetHeadPosition(); p;) {
        auto* w = static_cast<CMdiWndBase*>(m_wnds.GetNext(p));
        // The parent is tested for null first; otherwise a listed window without a handle would
        // match a top-level HWND. Only one level is looked up, so a grandchild is not found.
        if (w->m_hWnd == hwnd || (parent && w->m_hWnd == parent)) return 1;
    }
    return 0;
}

// Activation tells every open dialog. Deactivation tells none and clears m_active only if CHILD
// still holds it, so a late deactivation cannot undo another window's activation.
void CMvFrmCore::SetActiveChild(CMdiWndBase* child, BOOL activate) {
    if (activate) {
        m_active = child;
        CPtrArray dlgs;
        for (POSITION p = m_dlgs.GetHeadPosition(); p;)
            dlgs.Add(m_dlgs.GetNext(p));
        for (int i = 0; i < dlgs.GetSize(); ++i)
            static_cast<CModelessDlgBase*>(dlgs[i])->OnMdiChildActivate(child);
    } else if (m_active == child) {
        m_active = nullptr;
    }
}

void CMvFrmCore::AddMdiWindow(CMdiWndBase* child) {
    m_wnds.AddTail(child);
}

void CMvFrmCore::RemoveMdiWindow(CMdiWndBase* child) {
    if (POSITION p = m_wnds.Find(child)) m_wnds.RemoveAt(p);
    if (m_active == child) m_active = nullptr;
    // The dialogs hear null only when the last window goes; while others remain, the next
    // activation informs them.
    if (m_wnds.IsEmpty())
        for (POSITION p = m_dlgs.GetHeadPosition(); p;)
            static_cast<CModelessDlgBase*>(m_dlgs.GetNext(p))->OnMdiChildActivate(nullptr);
}

void CMvFrmCore::AddDialog(CModelessDlgBase* dlg) {
    // The check keeps a dialog listed once, so a broadcast reaches it once and one removal is
    // enough.
    if (!m_dlgs.Find(dlg)) m_dlgs.AddTail(dlg);
}

void CMvFrmCore::RemoveDialog(CModelessDlgBase* dlg) {
    if (POSITION p = m_dlgs.Find(dlg)) m_dlgs.RemoveAt(p);
}

// Puts the current bank above the low 16 bits when PC lies in the bank area, both ends included.
// With an area of 0x8000 to 0xBFFF and bank 3, 0x8123 becomes 0x38123. If either symbol call
// fails, PC is stored unchanged.
void CMvFrmCore::SetStopPc(uint32_t pc) {
    uint32_t first = 0, last = 0, dist = 0, lastEnd = 0;
    uint8_t lastBank = 0;
    uint16_t bank = 0;
    if (SymGetBkArea(&first, &last, &dist, &lastBank, &lastEnd) == 0 && pc >= first && pc <= last &&
        SymGetBkNo(&bank) == 0)
        pc = (pc & 0xFFFF) | (uint32_t(bank) << 16);
    m_stopPc = pc;
}

// A stop or a state change from the driver.
LRESULT CMvFrmCore::OnBrkStat(WPARAM wp, LPARAM lp) {
    // Without a session the notification is answered but changes nothing.
    if (!appSessionOpen()) return 1;
    uint32_t word = uint32_t(wp);
    if (appIsOcdBoard() && stopped(word)) msgResetShown3129();
    ExStatus result{};
    // A consumed notification ends here: the stored state word, the buttons and the windows stay
    // as they were.
    if (DbgSyncCpuStat(wp, uintptr_t(lp), &result) == kDbgConsumed) return 0;
    // The driver's own word is stored before the skip handling below, which alters only the copy
    // passed on to the frame.
    runSetStateBits(word);
    if (!stopped(word)) {
        // While the skip flag is set a run is shown as a step: 0x01 is passed on as 0x02.
        if (g_skip) word = (word & ~1u) | 2u;
    } else {
        // The add-ons get the raw PC stored so far; the new one is read only when WM_FR_CPUSTATE
        // is handled below.
        addonBroadcast(WM_FR_STOPSEEN, word, LPARAM(m_stopPcRaw));
        const uint32_t c = cause(word);
        if ((c == 7 || c == 8 || c == 16) && optGetBreakSound()) {
            MessageBeep(MB_OK);
            ++g_beeps;
        }
        // The first stop ends the skip. A word of exactly 0x0C00 goes on as 0, so the handlers see
        // a stop without a cause; other causes pass unchanged.
        if (g_skip) {
            g_skip = 0;
            if (word == 0x0C00) word = 0;
        }
    }
    ::SendMessageA(m_host->FrameHwnd(), WM_FR_CPUSTATE, word, 0);
    return 1;
}

// The after-stop handler.
LRESULT CMvFrmCore::OnCpuState(WPARAM wp) {
    const uint32_t word = uint32_t(wp);
    const bool isStopped = stopped(word);
    // The PC is read only at a stop. While the target runs, 0 is stored as both stop PCs, so
    // GetStopPc is meaningful only after a stop.
    const uint32_t pc = isStopped ? rgReadPc(nullptr) : 0;
    frmSetRunButtons(this, word);
    SetStopPc(pc);
    SetStopPcRaw(pc);
    stbShowRunState(word);
    stbShowPosition();
    stbShowBreakCause(word);
    addonBroadcast(WM_FR_CPUSTATE, word, LPARAM(pc));
    if (isStopped) {
        const HWND h = m_host->FrameHwnd();
        // Periodic refreshes end here, since the after-stop broadcast below updates the windows.
        KillTimer(h, kRefreshTimer);
        // A run that ignores breakpoints lasts until this stop. The flag is dropped before the
        // broadcast, so the windows already see the normal state.
        if (guiGetIgnoreBpRun()) {
            dbBrkRunHook(0);
            guiSetIgnoreBpRun(0);
        }
        // The hook runs before the broadcast, so the windows update after whatever it has done.
        dclRunHook("AfterCpuStop");
        frmBroadcast(WM_FR_AFTERSTOP, word, LPARAM(pc));
        evdlgNotifyTimerDlg(WM_FR_AFTERSTOP, word, LPARAM(pc));
        covNotifyViews(0, WM_FR_AFTERSTOP, word, LPARAM(pc));
        // Starts the next round of a repeat half a second after the stop. A Go&&Go run that ended
        // with cause 2 gets no timer, which ends the repetition.
        if (!(runGetLastCommand() == ID_RUN_GOGO && cause(word) == 2)) {
            if (g_repeatCmd == ID_RUN_SLOWMOTION) SetTimer(h, ID_RUN_STEPIN, 500, nullptr);
            if (g_repeatCmd == ID_RUN_GOGO) SetTimer(h, ID_RUN_GO, 500, nullptr);
        }
    }
    // Reports a change of bit 2 only while RUN or STEP is set: 0x01 followed by 0x05 sends trace
    // on, 0x05 followed by 0x01 sends trace off. A stop sends neither.
    if (word & 3) {
        if (!(g_prevWord & 4) && (word & 4)) frmBroadcast(WM_FR_TRACEON, 0, 0);
        if ((g_prevWord & 4) && !(word & 4)) frmBroadcast(WM_FR_TRACEOFF, 0, 0);
    }
    // Stops are remembered too, so a run that starts with tracing after a stop word of 0 sends
    // trace on again.
    g_prevWord = word;
    return 0;
}

void CMvFrmCore::OnRefreshGroup(UINT msg, WPARAM wp, LPARAM lp) {
    // The event lists and dialogs follow the event list first.
    if (msg == WM_FR_EVTCHANGED) evdlgRefreshAll(0);
    if (msg == WM_FR_EVTCHANGED2 || msg == WM_FR_SYMRESET) evdlgRefreshAll(1);
    // A download's own step: the events' symbols evaluated again.
    if (msg == WM_FR_AFTERDOWNLOAD) {
        // A failed check is reported but does not end the sequence; the break list and event
        // dialogs are still refreshed.
        if (const int rc = dbEvtCheckValidity(1)) msgReport(rc, nullptr, nullptr, MB_OK);
        bkmRefresh();
        evdlgRefreshAll(1);
    }
    // The test uses the stored driver word, so the reset hook is left out while the target is
    // running.
    if ((msg == WM_FR_CPURESET || msg == WM_FR_PRJLOADED) && !runIsRunning(g_stateWord))
        dclRunHook("AfterCpuReset");
    // The periodic refresh leaves the stop PC alone. The other messages may follow a change of the
    // PC, so it is read again before the broadcast lets the windows use it.
    if (msg != WM_FR_REFRESH) {
        const uint32_t pc = rgReadPc(nullptr);
        SetStopPc(pc);
        SetStopPcRaw(pc);
    }
    frmBroadcast(msg, wp, lp);
    evdlgNotifyTimerDlg(msg, 0, 0);
    if (msg != WM_FR_REFRESH) stbShowPosition();
}

void CMvFrmCore::OnTimer(UINT_PTR id) {
    const HWND h = m_host->FrameHwnd();
    if (id == kRefreshTimer) {
        ::PostMessageA(h, WM_FR_REFRESH, 0, 0);
        return;
    }
    // Killing the timer first makes it fire once per stop; OnCpuState sets it again at the next
    // one. The timer id is then posted as the command id, so Go&&Go issues ID_RUN_GO.
    runKillRepeatTimer();
    ::PostMessageA(h, WM_COMMAND, id, 0);
}

// RESULT may be null and is written only when TRUE is returned. Messages that set no value of
// their own answer 0.
BOOL CMvFrmCore::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    LRESULT r = 0;
    if (msg == EX_WM_CPUSTAT) {
        // Stored even without a session, so frmLastCpuStat stays current; only the status bar
        // waits for one.
        g_cpuStat = uint32_t(wp);
        if (appSessionOpen()) stbShowTargetState(uint32_t(wp));
        r = 1;
    } else if (msg == EX_WM_BRKSTAT) {
        r = OnBrkStat(wp, lp);
    } else if (msg == WM_FR_CPUSTATE) {
        r = OnCpuState(wp);
    } else if (isRefreshGroup(msg)) {
        OnRefreshGroup(msg, wp, lp);
    } else if (msg == WM_FR_SAVESTATE) {
        frmBroadcast(msg, wp, lp);
    } else if (msg == WM_FR_SAVEPLACEMENT || msg == WM_FR_DBGOPTCHANGED) {
        // The main window's placement is dialog 0's; the options' re-read
        // comes with its windows.
        if (msg == WM_FR_SAVEPLACEMENT) guiSaveDlgPlacement(m_host->FrameHwnd(), 0);
        if (msg == WM_FR_DBGOPTCHANGED) mruSetChanged(); // a new count shows
        // The flag is cleared before the tool bar is rebuilt, so one style change leads to one
        // rebuild.
        if (msg == WM_FR_DBGOPTCHANGED && m_toolBarStyleChanged) {
            m_toolBarStyleChanged = 0;
            m_host->MakeToolBar();
        }
        // Goes to windows and dialogs only; the add-ons are not told.
        frmBroadcastWindows(msg, wp, lp);
    } else if (msg == WM_FR_ADDONNOTIFY) {
        addonBroadcast(msg, wp, lp);
    } else if (msg == WM_FR_ADDONREQ1) {
        r = addonEventRequest(int(wp), reinterpret_cast<AddonEvtReq*>(lp));
    } else if (msg == WM_FR_ADDONREQ2) {
        r = addonGuiState(int(wp), reinterpret_cast<AddonGuiState*>(lp));
    } else if (msg == WM_FR_EXTCTRL) {
        // The close is posted, so the sender gets its answer before the frame starts to close. An
        // unknown code answers -1.
        if (wp == 0x10000) ::PostMessageA(m_host->FrameHwnd(), WM_CLOSE, 0, 0);
        else if (wp == 0x80000000u) m_prjPath.Empty();
        else r = -1;
    } else if (msg == WM_FR_SHOWSRC) {
        srcShowFileLine(uint32_t(lp), int(wp));
    } else if (msg == WM_FR_SHOWDASM) {
        dasShowAddress(uint32_t(lp), int(wp));
    } else if (msg == WM_FR_SHOWMEM) {
        mmJumpToAddress(uint32_t(lp), int(wp));
    } else if (msg == WM_FR_ISRUNNING) {
        r = runIsRunning(g_stateWord);
    } else if (msg == WM_FR_PRJNAME) {
        CString title = appGetTitle();
        if (const char* path = reinterpret_cast<const char*>(lp)) {
            // NAME moves past each slash or backslash: "C:\work\demo.prj" adds " : demo.prj" to
            // the title. A null path leaves the title alone.
            const char* name = path;
            for (const char* p = path; *p; ++p)
                if (*p == '/' || *p == '\\') name = p + 1;
            title = title + " : " + name;
        }
        ::SetWindowTextA(m_host->FrameHwnd(), title);
    } else if (msg == WM_TIMER) {
        OnTimer(UINT_PTR(wp));
        return FALSE; // default processing follows
    } else if (msg == WM_FR_MAKETOOLBAR) {
        m_host->MakeToolBar();
    } else if (msg >= 1374 && msg <= 1376) {
        m_host->RefreshToolBar();
    } else {
        return FALSE;
    }
    if (result) *result = r;
    return TRUE;
}

int frmBroadcast(UINT msg, WPARAM wp, LPARAM lp) {
    frmBroadcastWindows(msg, wp, lp);
    // The periodic refresh is kept from the add-ons; other messages reach them after the windows
    // and dialogs.
    if (msg != WM_FR_REFRESH) addonBroadcast(msg, wp, lp);
    return 0;
}

int frmBroadcastWindows(UINT msg, WPARAM wp, LPARAM lp) {
    if (!g_frame) return 0;
    g_frame->SendToAllWnds(msg, wp, lp);
    g_frame->SendToAllDlgs(msg, wp, lp);
    return 0;
}

void frmSetRunButtons(CMvFrmCore* f, uint32_t word) {
    if (!f) return;
    // A repeat command outranks the state word. Between two rounds the target is stopped, yet Stop
    // must stay enabled so that the repetition can be ended.
    if (g_repeatCmd == ID_RUN_GOGO || g_repeatCmd == ID_RUN_SLOWMOTION) {
        f->m_btnStop = 1;
        f->m_btnGo = g_repeatCmd == ID_RUN_GOGO;
        f->m_btnStepIn = g_repeatCmd == ID_RUN_SLOWMOTION;
        f->m_btnReturnOut = f->m_btnNextOver = 0;
    } else if (runIsRunning(word)) {
        f->m_btnStop = 1;
        f->m_btnGo = f->m_btnReturnOut = f->m_btnStepIn = f->m_btnNextOver = 0;
    } else {
        f->m_btnStop = 0;
        f->m_btnGo = f->m_btnReturnOut = f->m_btnStepIn = f->m_btnNextOver = 1;
    }
    // The fields are only flags; the host has to read them again before the buttons change.
    f->host()->RefreshToolBar();
}

int frmIsOwnChild(HWND hwnd) {
    return g_frame ? g_frame->IsOwnChild(hwnd) : 0;
}
