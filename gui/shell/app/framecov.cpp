// The main frame's coverage commands.
#include "mainfrm.h"

#include "globals.h"
#include "msg/msgreport.h"

#include <ccv_window.h>
#include <cov_window.h>
#include <res/trace_ids.h>
#include <tmr_events.h>

#include <mvxcore.h>

// Option > Coverage: measuring toggled; the switch recorded (0 measuring).
void CMvFrmWnd::OnCoverageMeasure() {
    const int on = guiGetCoverageOn() != 0;
    if (const uint32_t rc = covSetMeasure(on)) {
        msgReport(int(rc), nullptr, nullptr, MB_OK);
        return;
    }
    guiSetCoverageOn(on ? 0 : 1);
}

// Option > Timer: measuring toggled; the switch recorded (0 measuring).
void CMvFrmWnd::OnTimerMeasure() {
    const int off = guiGetTimerOn() == 0;
    if (const int rc = tmrSetMeasure(off)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return;
    }
    guiSetTimerOn(off ? 1 : 0);
}

// Run > Coverage Start/Stop: stops measuring while it runs (state bit 6), else starts it.
void CMvFrmWnd::OnCoverageRun() {
    if (const ErrCode rc = ExcCov(int16_t((runGetStateBits() & 0x40) ? 1 : 0)))
        msgReport(int(rc), nullptr, nullptr, MB_OK);
}

void CMvFrmWnd::OnCodeCoverage() {
    ccvOpenWindow(0);
}

// 12508-12511 that no coverage window took; then the code windows follow.
void CMvFrmWnd::OnCoverageOption(UINT id) {
    covOnOptionCommand(m_hWnd, id);
    m_core.SendToKind(MDI_KIND_SOURCE, WM_FR_COVCLEARED, 0, 0);
    m_core.SendToKind(MDI_KIND_DISASM, WM_FR_COVCLEARED, 0, 0);
    m_core.SendToKind(MDI_KIND_CODECOV, WM_FR_COVCLEARED, 0, 0);
    m_core.SendToKind(MDI_KIND_MEMORY, WM_FR_REFRESH, 0, 0);
}

// The active window's cursor address in the coverage window; a beep without one.
void CMvFrmWnd::OnJumpCoverage() {
    uint32_t address = 0xFFFFFFFFu;
    CMdiWndBase* child = m_core.GetActiveChild();
    if (!child || !child->m_hWnd ||
        child->SendMessage(WM_FR_GETCURSORADDR, 0, LPARAM(&address)) == -1 ||
        address == 0xFFFFFFFFu || !cvwOpenAt(address, 1))
        ::MessageBeep(0);
}
