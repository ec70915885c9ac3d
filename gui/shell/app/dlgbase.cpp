// The dialog bases and the open-dialog registry.
#include "dlgbase.h"

#include "app.h"
#include "frame.h"
#include "help.h"
#include "wndhelp.h"

namespace {

CModelessDlgBase* g_open[DLG_NUMBER_MAX + 1] = {};
RECT g_lastRect[DLG_NUMBER_MAX] = {};
HWND g_activeModeless{};

bool validNumber(int n) {
    return n >= 1 && n <= DLG_NUMBER_MAX;
}

bool isEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The help commands: F1 (Help > Current Window) and the Help button.
bool isHelpCommand(UINT msg, WPARAM wp) {
    return msg == WM_COMMAND && (LOWORD(wp) == ID_HELP_CURRENT || LOWORD(wp) == IDHELP_BUTTON) &&
           HIWORD(wp) == 0;
}

} // namespace

// ---- Modal ----

CModalDlgBase::CModalDlgBase() = default;
CModalDlgBase::CModalDlgBase(LPCSTR templateName, CWnd* parent) : CDialog(templateName, parent) {}
CModalDlgBase::CModalDlgBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
CModalDlgBase::~CModalDlgBase() = default;

BOOL CModalDlgBase::OnInitDialog() {
    CDialog::OnInitDialog();
    guiCenterWindow(m_hWnd, 0);
    return TRUE;
}

LRESULT CModalDlgBase::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (isHelpCommand(msg, wp)) {
        if (m_helpId) helpShowError(m_hWnd, m_helpId, 0);
        return 0;
    }
    if (msg == WM_CLOSE) {
        OnCancel();
        return 0;
    }
    return CDialog::WindowProc(msg, wp, lp);
}

// ---- Modeless ----

CModelessDlgBase::CModelessDlgBase() = default;
CModelessDlgBase::CModelessDlgBase(LPCSTR templateName, CWnd* parent)
    : CDialog(templateName, parent) {}
CModelessDlgBase::CModelessDlgBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CModelessDlgBase::~CModelessDlgBase() {
    // An object that goes while its window is up leaves no entry behind.
    if (validNumber(m_dlgNumber) && g_open[m_dlgNumber] == this) g_open[m_dlgNumber] = nullptr;
    if (CMvFrmCore* f = frmCore()) f->RemoveDialog(this);
}

BOOL CModelessDlgBase::Create(UINT templateId, CWnd* parent) {
    return CDialog::Create(templateId, parent);
}

BOOL CModelessDlgBase::CreateOnHandle(UINT templateId, HWND parent) {
    return CDialog::Create(templateId, parent ? CWnd::FromHandle(parent) : nullptr);
}

int32_t CModelessDlgBase::OnMdiChildActivate(CMDIChildWnd*) {
    return 1;
}

void CModelessDlgBase::OnActivate(UINT state, CWnd*, BOOL) {
    if (state != WA_INACTIVE) g_activeModeless = m_hWnd;
    else if (g_activeModeless == m_hWnd) g_activeModeless = HWND{};
}

BOOL CModelessDlgBase::OnInitDialog() {
    CDialog::OnInitDialog();
    if (validNumber(m_dlgNumber)) {
        g_open[m_dlgNumber] = this;
        const RECT& r = g_lastRect[m_dlgNumber - 1];
        if (isEmpty(r)) {
            guiCenterWindow(m_hWnd, 0);
        } else {
            MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            Invalidate();
        }
    } else {
        guiCenterWindow(m_hWnd, 0);
    }
    if (CMvFrmCore* f = frmCore()) f->AddDialog(this);
    return TRUE;
}

void CModelessDlgBase::OnDestroyDialog() {
    if (validNumber(m_dlgNumber)) {
        ::GetWindowRect(m_hWnd, &g_lastRect[m_dlgNumber - 1]);
        if (g_open[m_dlgNumber] == this) g_open[m_dlgNumber] = nullptr;
    }
    if (g_activeModeless == m_hWnd) g_activeModeless = HWND{};
    if (CMvFrmCore* f = frmCore()) f->RemoveDialog(this);
}

LRESULT CModelessDlgBase::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (isHelpCommand(msg, wp)) {
        if (m_helpId) helpShowError(m_hWnd, m_helpId, 0);
        return 0;
    }
    switch (msg) {
    case WM_CLOSE:
        OnCancel();
        return 0;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wp), CWnd::FromHandle(HWND(uint32_t(lp))), HIWORD(wp));
        break;
    case WM_DESTROY:
        OnDestroyDialog();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(msg, wp, lp);
}

void CModelessDlgBase::PostNcDestroy() {
    delete this;
}

CModelessDlgBase* dlgGetOpenDialog(int number) {
    return validNumber(number) ? g_open[number] : nullptr;
}

RECT dlgGetLastRect(int number) {
    return validNumber(number) ? g_lastRect[number - 1] : RECT{};
}

void dlgResetLastRects() {
    for (RECT& r : g_lastRect) r = RECT{};
}

HWND dlgGetActiveModeless() {
    return g_activeModeless;
}

void dlgSetActiveModeless(HWND wnd) {
    g_activeModeless = wnd;
}

// ---- Dialog controls ----

int dlgEnableItem(CWnd* dlg, int id, int enable) {
    CWnd* c = dlg ? dlg->GetDlgItem(id) : nullptr;
    if (!c) return 0;
    return c->EnableWindow(enable) ? 0 : 1;
}

void dlgSelectEditText(CWnd*, CWnd* edit) {
    if (!edit || !edit->m_hWnd) return;
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SetFocus();
}

void dlgFocusEdit(CWnd* dlg, int id) {
    if (dlg) dlgSelectEditText(dlg, dlg->GetDlgItem(id));
}

void dlgSelectComboText(CWnd*, CWnd* combo) {
    if (!combo || !combo->m_hWnd) return;
    combo->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
    combo->SetFocus();
}

void dlgFocusCombo(CWnd* dlg, int id) {
    if (dlg) dlgSelectComboText(dlg, dlg->GetDlgItem(id));
}
