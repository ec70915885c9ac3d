// The MDI view base.
#include "mdiview.h"

#include "app.h"
#include "frame.h"
#include "help.h"
#include "mdiwnd.h"
#include "session/run.h"
#include "wndhelp.h"

// Runs a dialog as the content of an MDI frame and turns the messages the frame forwards into
// virtual calls that a derived view overrides. A constructor records the template and Create
// builds the dialog from it; OnInitDialog then registers the view with its frame, fills the client
// area and catches up with a run in progress. The close row is hidden and shown by shifting the
// child windows, and the shift is held back while the frame is minimised.
BEGIN_MESSAGE_MAP(CMdiViewBase, CDialog)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunMsg)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStopMsg)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnAfterDownloadMsg)
ON_MESSAGE(WM_FR_AFTERWRITEIN, OnAfterWriteInMsg)
ON_MESSAGE(WM_FR_SHOWCLOSEROW, OnShowCloseRow)
ON_BN_CLICKED(IDC_VIEW_CLOSE, OnCloseButton)
ON_COMMAND(ID_HELP_CURRENT, OnHelpCurrentWindow)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CMdiViewBase::CMdiViewBase() = default;

// Keeps the pointer, not the text, so the name must stay valid until Create has used it.
CMdiViewBase::CMdiViewBase(LPCSTR templateName, CWnd* parent)
    : CDialog(templateName, parent), m_creationKind(1), m_templateName(templateName) {}

CMdiViewBase::CMdiViewBase(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_creationKind(2), m_templateId(templateId) {}

BOOL CMdiViewBase::CreateView(HWND frame, int32_t param) {
    return Create(CWnd::FromHandle(frame), param);
}

BOOL CMdiViewBase::Create(CWnd* parent, int32_t param) {
    // Stored first because CDialog::Create runs OnInitDialog before it returns, and a derived view
    // may read the parameter there.
    m_createParam = param;
    if (m_creationKind == 1) return CDialog::Create(m_templateName, parent);
    if (m_creationKind == 2) return CDialog::Create(m_templateId, parent);
    return FALSE;
}

CMdiWndBase* CMdiViewBase::GetFrame() const {
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : HWND();
    // Null unless the parent is wrapped by a lasting CMdiWndBase object, so callers must test the
    // result.
    return parent ? dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(parent)) : nullptr;
}

int CMdiViewBase::GetFrameMode() const {
    const CMdiWndBase* f = GetFrame();
    return f ? f->GetMode() : 0;
}

void CMdiViewBase::SetFrameMode(int mode) {
    if (CMdiWndBase* f = GetFrame()) f->SetMode(mode);
}

bool CMdiViewBase::inTraceFrame() const {
    const CMdiWndBase* f = GetFrame();
    return f && f->GetKind() == MDI_KIND_TRACE;
}

BOOL CMdiViewBase::OnInitDialog() {
    CDialog::OnInitDialog();
    m_initState = 1;
    m_closeRowHeight = 0;
    m_pendingScroll = 0;
    if (CMdiWndBase* f = GetFrame()) {
        f->SetView(m_hWnd);
        f->SetViewObject(this);
        // The frame's first WM_SIZE may come before its view exists.
        RECT r{};
        ::GetClientRect(f->m_hWnd, &r);
        ::MoveWindow(m_hWnd, 0, 0, r.right - r.left, r.bottom - r.top, FALSE);
    }
    // A view opened during a run has missed WM_FR_BEFORERUN, so it is told here. Trace views go by
    // the tracer flag instead of the running flag. A derived OnInitDialog that calls this one
    // first gets OnFrBeforeRun before its own setup.
    int running = 0, tracer = 0;
    runGetStateFlags(&running, nullptr, &tracer, nullptr);
    if (inTraceFrame() ? tracer != 0 : running != 0) OnFrBeforeRun();
    return TRUE;
}

void CMdiViewBase::PostNcDestroy() {
    delete this;
}

LRESULT CMdiViewBase::OnBeforeRunMsg(WPARAM, LPARAM) {
    if (!inTraceFrame()) OnFrBeforeRun();
    return 0;
}

LRESULT CMdiViewBase::OnAfterStopMsg(WPARAM, LPARAM) {
    if (!inTraceFrame()) OnFrAfterStop();
    return 0;
}

LRESULT CMdiViewBase::OnAfterDownloadMsg(WPARAM wp, LPARAM lp) {
    FrAfter(WM_FR_AFTERDOWNLOAD, uint32_t(wp), int32_t(lp));
    return 0;
}

LRESULT CMdiViewBase::OnAfterWriteInMsg(WPARAM wp, LPARAM lp) {
    FrAfter(WM_FR_AFTERWRITEIN, uint32_t(wp), int32_t(lp));
    return 0;
}

void CMdiViewBase::scrollContents(int dy) {
    if (!dy) return;
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        wmMoveBy(c, 0, dy);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CMdiViewBase::OnShowCloseRow(WPARAM wp, LPARAM) {
    if (!m_hWnd) return 0;
    if (!m_closeRowHeight) {
        const HWND close = ::GetDlgItem(m_hWnd, IDC_VIEW_CLOSE);
        if (close) {
            RECT client{}, button{}, view{};
            ::GetClientRect(close, &client);
            ::GetWindowRect(close, &button);
            ::GetWindowRect(m_hWnd, &view);
            // Measured once and kept: a button 20 high, 4 below the view's top, gives 24.
            m_closeRowHeight = (client.bottom - client.top) + (button.top - view.top);
        }
    }
    const HWND frame = ::GetParent(m_hWnd);
    const bool minimised = frame && ::IsIconic(frame);
    if (wp == 0) {
        // Shifts made while minimised only add up: hiding gives -24, showing again brings the sum
        // back to 0. The frame sends 2 when it is restored or maximised, which applies the sum and
        // clears it.
        if (minimised) m_pendingScroll -= m_closeRowHeight;
        else scrollContents(-m_closeRowHeight);
    } else if (wp == 2) {
        scrollContents(m_pendingScroll);
        m_pendingScroll = 0;
    } else {
        if (minimised) m_pendingScroll += m_closeRowHeight;
        else scrollContents(m_closeRowHeight);
    }
    SendMessage(WM_SIZE, 0, 0);
    return 0;
}

void CMdiViewBase::OnCloseButton() {
    // Posted so that this handler has returned before closing destroys the view, which deletes
    // itself.
    if (const HWND frame = ::GetParent(m_hWnd)) ::PostMessageA(frame, WM_CLOSE, 0, 0);
}

void CMdiViewBase::OnHelpCurrentWindow() {
    if (m_helpId) helpShowError(m_hWnd, m_helpId, 0);
}

HBRUSH CMdiViewBase::OnCtlColor(CDC* dc, CWnd*, UINT kind) {
    switch (kind) {
    case CTLCOLOR_EDIT:
    case CTLCOLOR_DLG:
    case CTLCOLOR_SCROLLBAR:
    case CTLCOLOR_STATIC:
        break;
    default: return HBRUSH();
    }
    if (GetFrameMode() == MDI_MODE_HOLD) {
        if (dc) dc->SetBkColor(RGB(192, 192, 192));
        return HBRUSH(GetStockObject(LTGRAY_BRUSH).v);
    }
    if (dc) dc->SetBkColor(uiGetViewBkColor());
    return uiGetViewBkBrush();
}
