// The main frame's handlers of the project manager's requests: each takes
// its message only from this process or the project manager's.
#include "mainfrm.h"

#include "exitproc.h"
#include "pmlink.h"
#include "session/run.h"

namespace {

bool stopped() {
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    return !running;
}

} // namespace

LRESULT CMvFrmWnd::OnPmProjectChanged(WPARAM wp, LPARAM) {
    return pmIsTrustedSender() ? pmOnProjectChanged(m_hWnd, wp) : 0;
}

LRESULT CMvFrmWnd::OnPmDownload(WPARAM wp, LPARAM lp) {
    return pmIsTrustedSender() ? pmOnDownload(m_hWnd, wp, lp) : 0;
}

LRESULT CMvFrmWnd::OnPmReset(WPARAM, LPARAM lp) {
    return pmIsTrustedSender() ? pmOnReset(m_hWnd, lp) : 0;
}

LRESULT CMvFrmWnd::OnPmReloadSource(WPARAM, LPARAM) {
    if (!pmIsTrustedSender()) return 0;
    pmReadSourcePaths();
    return 1;
}

LRESULT CMvFrmWnd::OnPmResetStopped(WPARAM, LPARAM lp) {
    return pmIsTrustedSender() && stopped() ? pmOnReset(m_hWnd, lp) : 0;
}

// wParam: 1 save, 2 do not save, 0 ask; 1 when the debugger closes.
LRESULT CMvFrmWnd::OnPmClose(WPARAM wp, LPARAM) {
    if (!pmIsTrustedSender()) return 0;
    m_closeFlags = int(wp <= 2 ? wp : 0);
    appSetCloseResult(0);
    SendMessage(WM_CLOSE, 0, 0);
    return appGetCloseResult();
}

LRESULT CMvFrmWnd::OnPmAlive(WPARAM, LPARAM) {
    return pmIsTrustedSender() ? 1 : 0;
}

LRESULT CMvFrmWnd::OnPmProjectChangedStopped(WPARAM wp, LPARAM) {
    return pmIsTrustedSender() && stopped() ? pmOnProjectChanged(m_hWnd, wp) : 0;
}

LRESULT CMvFrmWnd::OnPmIsRunning(WPARAM, LPARAM) {
    return pmIsTrustedSender() && !stopped() ? 1 : 0;
}

void CMvFrmWnd::OnEditSource() {
    pmEditSource();
}
