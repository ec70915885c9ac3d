// The debugger's exit procedure.
#include "exitproc.h"

#include <das_cache.h>

#include "app.h"
#include "prjcmds.h"
#include "frame.h"
#include "msg/msgreport.h"
#include "session/dlprogress.h"
#include "session/run.h"
#include "stubs/runstubs.h"

#include <dbgopt.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <prjfile.h>

namespace {

// A value of 6 or 7 equals IDYES or IDNO and settles the exit question in advance; any other value
// leaves it to the auto-save option.
int g_forced = 0;
int g_closeResult = 0;
constexpr UINT_PTR kRefreshTimer = 1340;
constexpr int kStopToExit = 0xFB00;

} // namespace

void appSetForcedExitDecision(int decision) {
    g_forced = decision;
}
int appGetCloseResult() {
    return g_closeResult;
}
void appSetCloseResult(int result) {
    g_closeResult = result;
}

int appAskSaveOnExit(int projectOpen) {
    // A forced decision is tested before the option, so it wins over the stored setting and no box
    // appears.
    if (g_forced == 7) return 2;
    if (g_forced == 6) return 1;
    switch (optGetAutoSave()) {
    case 0: return 2;
    case 1: return 1;
    default: break;
    }
    const char* text = appIsJapaneseUi()
                           ? "デバッガを終了します。\nプロジェクトファイルに設定を保存しますか？"
                           : "This will end your Debugger session.\nDo you want to save the "
                             "settings in the project file ?";
    // Without an open project, Yes would lead on to Save As, so Enter answers No instead.
    const UINT def = projectOpen ? 0u : UINT(MB_DEFBUTTON2); // Yes is the first button
    const int answer = MessageBoxA(appMainWnd(), text, appGetTitle(),
                                   MB_YESNOCANCEL | MB_ICONQUESTION | def);
    return answer == IDYES ? 1 : answer == IDNO ? 2 : 0;
}

int appQueryExit(HWND main, int flags) {
    // A download in progress refuses the exit outright, before any question is asked.
    if (dlIsDownloading()) return 0;
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    if (running) {
        if (msgReport(kStopToExit, nullptr, nullptr, MB_YESNO) != IDYES) return 0;
        runDispatch(main, ID_RUN_STOP, 0xFFFFFFFFu);
    }
    const bool project = frmProjectOpen() != 0;
    const int decision = flags == 1 ? 1 : flags == 2 ? 2 : appAskSaveOnExit(project ? 1 : 0);
    if (decision == 0) return 0;
    // Cancel has already returned above, so a refused question leaves both timers running.
    runKillRepeatTimer();
    KillTimer(main, kRefreshTimer);
    if (decision == 1) {
        // Any nonzero result keeps the program open, including the -1 of a cancelled Save As
        // dialog.
        const int rc = project ? prjSaveCurrent() : prjSaveAsCommand(main);
        if (rc != 0) return 0;
    }
    // The closing flag is set first, because the command is sent, not posted, and has been handled
    // before 1 is returned.
    dasSetClosing(1);
    ::SendMessageA(main, WM_COMMAND, ID_WINDOW_CLOSEALL, 0);
    return 1;
}
