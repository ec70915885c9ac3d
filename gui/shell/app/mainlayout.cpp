// The project's "Main" section.
#include "mainlayout.h"

#include "app.h"
#include "globals.h"
#include "res/shell_ids.h"

#include <fdlg_model.h>

#include <cstring>
#include <vector>

namespace {

// Saves the main window's layout and modes to the project's "Main" section and brings them back.
// Keys and values are named by the text resource ids below, so both directions must use the same
// ids. Saving reads the current state through the gui getters. Loading compares each stored mode
// with the current one and sends the frame the matching menu command only when they differ, then
// places the window last.
enum : int {
    S_MAIN = 3050,
    T_BUTTON = 3053,
    T_MODE = 3054,
    T_TRACE = 3055,
    V_UNCOND = 3056,
    V_COND = 3057,
    T_COVERAGE = 3058,
    V_SRC = 3059,
    V_INST = 3060,
    V_AUTO = 3061,
    T_TIMER = 3063,
    T_TRACER = 3065,
    T_MDIMAX = 3067,
    T_TRACE2 = 3069,
    V_NONSTOP = 371,
};

// The tracer control modes' texts, Non Stop (371) to Delay Break (375), by command.
int tracerText(UINT cmd) {
    // The command ids must be consecutive: ID_TRACER_NONSTOP + 2 gives 371 + 2 = 373. A command
    // outside the range falls back to Non Stop.
    return cmd >= ID_TRACER_FULLSTOP && cmd <= ID_TRACER_DELAYBREAK
               ? V_NONSTOP + int(cmd - ID_TRACER_NONSTOP)
               : V_NONSTOP;
}

// Sent, not posted, so the handler has finished before the next setting is compared.
void command(HWND main, UINT id) {
    ::SendMessageA(main, WM_COMMAND, id, 0);
}

bool isText(int id, const char* text) {
    // prjIsResText answers 0 for a match.
    return prjIsResText(id, text) == 0;
}

bool hasSection(const prjKeyCtx* ctx) {
    // Only the presence matters, so 16 characters are enough: a longer section comes back cut to
    // 14, which still counts as there.
    std::vector<char> buf(16);
    return GetPrivateProfileSectionA(ctx->section, buf.data(), DWORD(buf.size()), ctx->path) > 0;
}

} // namespace

int prjSaveLayout(prjKeyCtx* ctx, int mdiMax) {
    const HWND main = appMainWnd();
    // Without a main window the rectangle stays all zero; loading takes that as empty and does not
    // move the window.
    RECT r{};
    if (main) ::GetWindowRect(main, &r);
    const int unit = guiGetStepMode();
    // The first failing step stops the chain: later keys are not written, prjEndSection is not
    // called, and its code is returned.
    int rc = prjSetSection(ctx, S_MAIN);
    if (!rc) rc = prjWriteGeometry(ctx, &r);
    if (!rc) rc = prjWriteShowState(ctx, guiGetShowState(main));
    if (!rc) rc = prjWriteOnOffTmpl(ctx, T_MDIMAX, mdiMax);
    if (!rc) rc = prjWriteOnOffTmpl(ctx, T_BUTTON, guiIsCloseRowShown());
    if (!rc) rc = prjWriteTmplRes(ctx, T_MODE, unit == 2 ? V_INST : unit == 1 ? V_SRC : V_AUTO);
    if (!rc) rc = prjWriteTmplRes(ctx, T_TRACE, guiGetCondTrace() == 1 ? V_COND : V_UNCOND);
    if (!rc) rc = prjWriteTmplRes(ctx, T_TRACE2, tracerText(guiGetTracerModeCmd()));
    if (!rc) rc = prjWriteOnOffTmpl(ctx, T_COVERAGE, guiGetCoverageOn() == 0);
    if (!rc) rc = prjWriteOnOffTmpl(ctx, T_TIMER, guiGetTimerOn() == 0);
    if (!rc) rc = prjWriteOnOffTmpl(ctx, T_TRACER, guiGetTraceOn() == 0);
    if (!rc) rc = prjEndSection(ctx);
    return rc;
}

// A section that cannot be selected or is missing returns before any window or mode is changed.
int prjLoadLayout(HWND main, prjKeyCtx* ctx, prjLayoutRec* out) {
    int rc = prjSetReadSection(ctx, S_MAIN);
    if (rc) return rc;
    if (!hasSection(ctx)) return -1;
    char buf[PRJ_TEXT_MAX];
    RECT rect{};
    if (prjReadKey(ctx, PRJS_GEOMETRY, buf, sizeof buf) == 0) prjParseRect(buf, &rect);
    guiSetDlgRect(0, &rect);
    prjReadKey(ctx, PRJS_WINDOW, buf, sizeof buf);
    const int16_t show = int16_t(prjParseShowState(buf));
    guiSetDlgShowState(0, show);
    // A missing key reads empty, which the on/off rule takes for ON.
    const bool mdiMax = prjReadKey(ctx, T_MDIMAX, buf, sizeof buf) == 0 && prjParseOnOff(buf) == 1;
    if (out) out->mdiMax = mdiMax ? 1 : 0;

    // The command toggles the row, so it is sent only when the stored state differs: ON stored
    // with the row already shown sends nothing.
    if (prjReadKey(ctx, T_BUTTON, buf, sizeof buf) == 0 &&
        (prjParseOnOff(buf) == 1) != (guiIsCloseRowShown() != 0))
        command(main, ID_OPT_CLOSEROW);
    // Unit 1 is source, 2 instruction and 0 automatic, the mapping prjSaveLayout writes. A text
    // that matches none of them leaves the mode alone.
    if (prjReadKey(ctx, T_MODE, buf, sizeof buf) == 0) {
        const int unit = guiGetStepMode();
        if (isText(V_SRC, buf) && unit != 1) command(main, ID_OPT_SRCMODE);
        if (isText(V_INST, buf) && unit != 2) command(main, ID_OPT_INSTMODE);
        if (isText(V_AUTO, buf) && unit != 0) command(main, ID_OPT_AUTOMODE);
    }
    if (prjReadKey(ctx, T_TRACE, buf, sizeof buf) == 0) {
        if (isText(V_UNCOND, buf) && guiGetCondTrace() != 0) command(main, ID_RUN_UNCONDTRACE);
        if (isText(V_COND, buf) && guiGetCondTrace() != 1) command(main, ID_RUN_CONDTRACE);
    }
    if (prjReadKey(ctx, T_TRACE2, buf, sizeof buf) == 0)
        for (UINT cmd = ID_TRACER_NONSTOP; cmd <= ID_TRACER_DELAYBREAK; ++cmd)
            if (isText(tracerText(cmd), buf) && guiGetTracerModeCmd() != cmd) command(main, cmd);
    if (fdlgHasCoverage() && guiGetCoverageOn() != 0) {
        command(main, ID_OPT_COVERAGE);
        guiSetCoverageOn(0);
    }

    // An empty rectangle would hide the window: it keeps its place then.
    const bool place = rect.right > rect.left && rect.bottom > rect.top;
    if (show == 2) {
        // A maximised window is restored first, so that the move sets its normal rectangle;
        // leaving the maximised state later then returns it to the stored place.
        if (::IsZoomed(main)) ::ShowWindow(main, SW_RESTORE);
        if (place)
            ::MoveWindow(main, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         TRUE);
        ::ShowWindow(main, SW_SHOWMAXIMIZED);
    } else {
        ::ShowWindow(main, SW_SHOWNORMAL);
        // Any stored state other than 2 ends as a normal window. A rectangle from 100,50 to
        // 900,650 gives a size of 800 by 600.
        if (place)
            ::MoveWindow(main, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         TRUE);
    }
    return 0;
}
