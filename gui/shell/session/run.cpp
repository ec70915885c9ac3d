// Run control: go requests, refresh and repeat timers, upload rules.
#include "run.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "connect.h"
#include "kif.h"
#include "msg/msgreport.h"
#include "rrm.h"
#include "rstdlg.h"
#include "runstart.h"
#include "stubs/runstubs.h"

#include <src_search.h>
#include "app/statusbar.h"
#include "stubs/stubs.h"

#include "bnk_rules.h"
#include "brk_list.h"
#include "dcl.h"
#include "tmr_results.h"
#include "util/dirwrite.h"
#include "util/utl.h"
#include "util/values.h"

#include <exdrv.h>
#include <dbgopt.h>
#include <extopt.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <unistd.h>

namespace {
// Turns the Run commands into kernel requests and keeps the state word, the timers and the windows
// in step with their outcome. A command enters at runCommand, which tells the windows, calls
// runDispatch and reports a failure; runDispatch picks the helper, and go requests pass through
// runGo. The stored repeat command is shared by these helpers and runArmRepeatTimer, and is set
// back to ID_RUN_STOP when a request is refused. The upload functions stand apart from this path
// and check the range and the file before the kernel writes.
constexpr UINT_PTR kRefreshTimer = 1340;
// Window kinds of the source, disassembly and memory windows.
constexpr int kSourceWnd = 1, kDasmWnd = 2, kMemoryWnd = 3;
// Together 0x1B. The remaining bits that runGetStateFlags reads, 2, 5 and 6, don't count as
// running: a word of 0x44 means tracer and coverage on with the target stopped.
constexpr uint32_t kRunningBits = 0x1 | 0x2 | 0x8 | 0x10;
} // namespace

void runGetStateFlags(int* running, int* coverage, int* tracer, int* timer) {
    const uint32_t w = runGetStateBits();
    if (running) *running = (w & kRunningBits) ? 1 : 0;
    if (coverage) *coverage = (w >> 6) & 1;
    if (tracer) *tracer = (w >> 2) & 1;
    if (timer) *timer = (w >> 5) & 1;
}

uint32_t runGo(uint32_t mode, uint32_t first, uint32_t second) {
    const uint32_t bit = mode == 17 ? 0x8 : 0x1;
    // Set before the request, so the word already shows running while ExcSysGo works. A refusal
    // takes back this one bit and leaves the others alone.
    runSetStateBits(runGetStateBits() | bit);
    uint32_t rc = ExcSysGo(ExcGoReq{mode, first, second});
    if (rc != 0) runSetStateBits(runGetStateBits() & ~bit);
    return rc;
}

void runStartRefreshTimer(HWND wnd) {
    // An interval of 0 sets no timer. Calling again for the same window replaces the timer,
    // because the id is the same.
    if (UINT ms = UINT(optGetRedrawInterval())) SetTimer(wnd, kRefreshTimer, ms, nullptr);
}

void runStopRefreshTimer(HWND wnd) {
    KillTimer(wnd, kRefreshTimer);
}

void runArmRepeatTimer(HWND wnd) {
    const UINT cmd = runGetRepeatCommand();
    // The timer id is the command to repeat, so WM_TIMER hands it over in its wParam. Other stored
    // commands, ID_RUN_STOP among them, set no timer.
    if (cmd == ID_RUN_SLOWMOTION) SetTimer(wnd, ID_RUN_STEPIN, 500, nullptr);
    if (cmd == ID_RUN_GOGO) SetTimer(wnd, ID_RUN_GO, 500, nullptr);
}

uint8_t dnlUploadFormatCode(int index, int endInBankArea) {
    static const uint8_t codes[4][2] = {{2, 10}, {1, 9}, {3, 11}, {6, 12}};
    if (index < 0 || index > 3) return 0;
    // The row is the format index and the column the flag: index 2 gives 3 with the flag at 0 and
    // 11 with it set.
    return codes[index][endInBankArea ? 1 : 0];
}

uint32_t dnlUploadFile(const char* path, const fdlgRangeValue& range) {
    if (!bnkIsLinearAddr(range.start) || !bnkIsLinearAddr(range.end)) return 61444;
    if (range.format == 4) {
        dnlWaitCursor wait;
        // Saves from 0 to the highest address; the range's own start and end are not used here.
        return CovSave(path, 0, bnkGetMaxAddr());
    }
    const uint8_t code = dnlUploadFormatCode(range.format, SymIsInBkArea(range.end) == 0);
    if (code == 0) return 61444;
    // The folder check has shown its own message, so 0 keeps the caller from reporting again.
    if (utlCheckDirWritable(appMainWnd(), path, UTL_F_WRITE) != 0) return 0;
    // A file that doesn't exist yet passes, as the folder check has covered it.
    if (access(path, F_OK) == 0 && access(path, W_OK) != 0) return kSymWrite;
    dnlWaitCursor wait;
    return FioSaveObjFile(path, code, range.start, range.end);
}

uint32_t runStep(UINT cmd) {
    const uint16_t unit = runStepByInstruction() ? 2 : 1;
    // Cleared first, so that a flag from an earlier step can't outlive it; it is set again below
    // when the run to main is accepted.
    runSetSkipFlag(0);
    CMvFrmCore* frame = frmCore();
    // Without a frame the address is 0, which runIsStartupAddr counts as start-up code because it
    // is below 3.
    const uint32_t pc = frame ? frame->GetStopPcRaw() : 0;
    if (unit == 1 && runIsStartupAddr(pc)) {
        uint32_t program = kifAddrToProg(pc), main = 0;
        char name[2048] = {};
        FioPno2Pname(program, name);
        // When main isn't found, control falls through to the ordinary kernel step below.
        if (kifGetFuncBody(program, name, optGetMainSymbol(), &main) == 0) {
            uint32_t rc = runGo(4, 0, main);
            if (rc == 0) runSetSkipFlag(1);
            return rc;
        }
    }
    const uint8_t u = uint8_t(unit);
    return cmd == ID_RUN_STEPIN ? ExcSingleStep(u, 1) : ExcNextStep(u, 1);
}

namespace {
// The repeat ends after a refused request.
void endRepeat() {
    runKillRepeatTimer();
    runSetRepeatCommand(ID_RUN_STOP);
}
void showStopped() {
    if (CMvFrmCore* frame = frmCore()) frmSetRunButtons(frame, 0);
    stbShowRunState(0);
}
// Go, Return Out and Come Here.
uint32_t goCommand(HWND main, UINT cmd, uint32_t address) {
    uint32_t rc = 0;
    if (cmd == ID_RUN_GO) {
        // Ignoring breakpoints stores Go as the repeat command and uses mode 16 instead of 3. The
        // stored Go sets no timer in runArmRepeatTimer, which reacts to Slowmotion and Go&&Go.
        const int ignore = guiGetIgnoreBpRun();
        if (ignore) runSetRepeatCommand(ID_RUN_GO);
        rc = runGo(ignore ? 16 : 3, 0, 0);
    } else if (cmd == ID_RUN_RETURNOUT) {
        rc = runGo(8, 0, 0);
    } else {
        if (!bnkIsRunnableAddr(address)) {
            msgReport(63493, nullptr, nullptr, MB_OK);
            // The refusal has just been shown, so 0 stops runCommand from showing a second
            // message.
            return 0;
        }
        rc = runGo(4, 0, address);
    }
    if (rc) {
        endRepeat();
    } else {
        runStartRefreshTimer(main);
    }
    return rc;
}
// After a stop or reset request: a target still running clears the word;
// else the repeat ends, a failure raises the user interrupt and the
// buttons show stopped.
void afterStopRequest(uint32_t rc) {
    ExStatus st{};
    // A failed status call is treated like a stopped target and goes on to the steps below.
    if (CmnGetStatus(&st) == 0 && (st.exestat & 3)) {
        runSetStateBits(0);
        return;
    }
    runSetRepeatCommand(ID_RUN_STOP);
    if (rc) CmnSetInterrupt();
    showStopped();
}
uint32_t startHere(HWND main) {
    uint32_t address = 0;
    CMvFrmCore* frame = frmCore();
    CMdiWndBase* child = frame ? frame->GetActiveChild() : nullptr;
    // No window gives no address either.
    if (!child || !child->m_hWnd ||
        ::SendMessageA(child->m_hWnd, WM_FR_GETCURSORADDR, 0, LPARAM(&address)) == -1)
        return kSymNoAddress;
    // Mode 6 takes its address as the first value, while mode 4 of Come Here and of the run to
    // main takes it as the second.
    const uint32_t rc = runGo(6, address, 0);
    if (rc) endRepeat();
    else runStartRefreshTimer(main);
    return rc;
}
uint32_t cpuReset() {
    msgResetShownAll();
    const uint32_t rc = runResetDebugger(2);
    runKillRepeatTimer();
    afterStopRequest(rc);
    return rc;
}
uint32_t stopCommand() {
    const uint32_t rc = ExcSysStop();
    // The repeat is ended here because afterStopRequest returns early while the target still runs,
    // before its own ID_RUN_STOP.
    runKillRepeatTimer();
    runSetRepeatCommand(ID_RUN_STOP);
    afterStopRequest(rc);
    // afterStopRequest has seen the raw code. The caller gets 0 for kDrvBreaking, so a stop still
    // under way is not reported as a failure.
    return rc == kDrvBreaking ? 0 : rc;
}
} // namespace

uint32_t runDispatch(HWND main, UINT cmd, uint32_t address) {
    // Drops an interrupt left by an earlier command, such as the one afterStopRequest raises after
    // a failed stop.
    CmnResetInterrupt();
    // Relies on the ids from ID_RUN_GO to ID_RUN_COMEHERE being consecutive; a new id placed
    // between them gets the hook and the trace clearing too.
    if ((cmd >= ID_RUN_GO && cmd <= ID_RUN_COMEHERE) || cmd == ID_RUN_IGNOREGO) {
        dclRunHook("BeforeCpuRun");
        // A refused clear leaves the old trace; the run goes on.
        if (optGetTraceAutoClear() && appEnvInfo().trcmem_size) BrkTrcClear();
    }
    switch (cmd) {
    case ID_RUN_IGNOREGO:
        // A failing hook returns before the ignore flag is set, so nothing has to be undone.
        if (uint32_t rc = uint32_t(dbBrkRunHook(1))) return rc;
        // Must come before goCommand, which asks guiGetIgnoreBpRun to choose between modes 16 and
        // 3.
        guiSetIgnoreBpRun(1);
        return goCommand(main, ID_RUN_GO, 0);
    case ID_RUN_GO:
    case ID_RUN_RETURNOUT:
    case ID_RUN_COMEHERE:
        return goCommand(main, cmd, address);
    case ID_RUN_STEPIN:
    case ID_RUN_NEXTOVER: {
        const uint32_t rc = runStep(cmd);
        if (rc) {
            endRepeat();
            showStopped();
        }
        return rc;
    }
    case ID_RUN_GOGO:
    case ID_RUN_SLOWMOTION:
        // Stored before the message is posted, so the Go or Step In that follows already finds its
        // repeat command.
        runSetRepeatCommand(cmd);
        PostMessageA(main, WM_COMMAND, cmd == ID_RUN_GOGO ? ID_RUN_GO : ID_RUN_STEPIN, 0);
        return 0;
    case ID_RUN_STOP:
        return stopCommand();
    case ID_RUN_STARTHERE:
        return startHere(main);
    case ID_RUN_CPURESET:
        return cpuReset();
    case ID_RUN_RESTART: {
        const uint32_t rc = runResetDebugger(2);
        // The Go entry reports its own failure.
        if (rc == 0) runCommand(main, ID_RUN_GO, 0);
        return rc;
    }
    case ID_DEBUG_RESET:
        rstShowDialog(main);
        // Done after Cancel as well, since the dialog's result is not looked at.
        rrmAreaList().Invalidate();
        return 0;
    default:
        return 0;
    }
}

namespace {
bool isGoType(UINT cmd) {
    // Wider than the range in runDispatch: Go&&Go and Slowmotion also count here, so the windows
    // are told about them too.
    return (cmd >= ID_RUN_GO && cmd <= ID_RUN_SLOWMOTION) || cmd == ID_RUN_IGNOREGO;
}
// The search and refresh buttons of a source, disassembly or memory window.
void enableViewButtons(CMvFrmCore* frame) {
    for (int kind : {kSourceWnd, kDasmWnd, kMemoryWnd}) {
        CPtrArray wnds;
        frame->CollectKind(kind, wnds);
        for (int i = 0; i < wnds.GetSize(); ++i) {
            auto* w = static_cast<CMdiWndBase*>(wnds[i]);
            // Reaches nested children as well. The callback returns TRUE for every item, because
            // FALSE would end the search at the first button.
            EnumChildWindows(
                w->m_hWnd,
                [](HWND item, LPARAM) -> BOOL {
                    const int id = GetDlgCtrlID(item);
                    if (id == 2100 || id == 2101 || id == 2102 || id == 2120)
                        EnableWindow(item, TRUE);
                    return TRUE;
                },
                0);
        }
    }
    srchRefreshDialogs();
}
} // namespace

namespace {
uint32_t g_lastRunResult = 0;
} // namespace

uint32_t runTakeLastResult() {
    const uint32_t rc = g_lastRunResult;
    g_lastRunResult = 0;
    return rc;
}

uint32_t runCommand(HWND main, UINT cmd, uint32_t address) {
    CMvFrmCore* frame = frmCore();
    if (isGoType(cmd)) {
        frmBroadcast(WM_FR_BEFORERUN, cmd, 0);
        evdlgNotifyTimerDlg(WM_FR_BEFORERUN, cmd, 0);
        const uint32_t rc = runDispatch(main, cmd, address);
        g_lastRunResult = rc;
        if (rc) {
            msgReport(int(rc), nullptr, nullptr, MB_OK);
            // Sent after a refusal alone, to take back the WM_FR_BEFORERUN sent above. An accepted
            // request gets no such message from here.
            frmBroadcast(WM_FR_AFTERSTOP, cmd, LPARAM(frame ? frame->GetStopPcRaw() : 0));
        }
        return rc;
    }
    const uint32_t rc = runDispatch(main, cmd, address);
    g_lastRunResult = rc;
    if (rc) msgReport(int(rc), nullptr, nullptr, MB_OK);
    if (frame && (cmd == ID_RUN_RESTART || cmd == ID_RUN_STOP || cmd == ID_RUN_CPURESET ||
                  cmd == ID_DEBUG_RESET))
        enableViewButtons(frame);
    return rc;
}

dnlWaitCursor::dnlWaitCursor() {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}
dnlWaitCursor::~dnlWaitCursor() {
    // Sets the arrow, not whatever cursor was shown before.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}
