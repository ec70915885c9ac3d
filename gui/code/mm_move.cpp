// The memory window's Move dialog.
#include "mm_move.h"
#include "mm_settings.h"

#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"

#include <bnk_rules.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstring>

namespace {

// The record of the open dialog, for Restore.
mmMoveRec* g_open = nullptr;

} // namespace

// The one shared settings record, filled with defaults by the lambda on first use. Callers get a
// reference, so what they change is seen by every view without a private copy.
mmSettings& mmGlobalSettings() {
    static mmSettings s = [] {
        mmSettings d{};
        d.checks.active = 8;
        d.writeInOff = d.restoreOff = 1;
        d.radixCmd = ID_MM_HEX;
        d.unitCmd = ID_MM_BYTE;
        d.accumulative = 8;
        return d;
    }();
    return s;
}

// Resets radix, unit and view flags only; the other fields keep their values.
void mmResetGlobalSettings() {
    mmSettings& s = mmGlobalSettings();
    s.radixCmd = ID_MM_HEX;
    s.unitCmd = ID_MM_BYTE;
    s.viewFlags = 0;
}

// The reference points into the view's private block when it has one. It must not be kept across
// mmMakePrivateSettings, which frees the block it replaces.
mmSettings& mmSettingsOf(HWND view) {
    uint8_t* data = view ? propGetData(view) : nullptr;
    return data ? *reinterpret_cast<mmSettings*>(data) : mmGlobalSettings();
}

int mmMakePrivateSettings(HWND view, const mmSettings& settings) {
    if (propGetMode(view) != 0) return -1;
    uint8_t* old = propGetData(view);
    auto* copy = new uint8_t[PROP_MENU_STATES];
    std::memcpy(copy, &settings, PROP_MENU_STATES);
    // If the property cannot be set, the new block is freed and the earlier data is left alone.
    if (propSetData(view, copy) != 0) {
        delete[] copy;
        return -1;
    }
    // A copy made before is replaced.
    if (old && old != reinterpret_cast<uint8_t*>(&mmGlobalSettings())) delete[] old;
    return 0;
}

CInputHistory& mmAddrHistory() {
    static CInputHistory h(HIST_TEXTS);
    return h;
}

// *address is written only on success, so a caller's old value survives any error code.
int mmMoveParseText(const char* text, uint32_t* address) {
    if (!text || !text[0]) return MMMV_MISSING;
    char buf[ADR_TEXTMAX + 1] = "";
    std::snprintf(buf, sizeof buf, "%s", text);
    uint32_t a = 0;
    if (adrParseExpr(buf, &a, 0) < 0) return MMMV_BAD_EXPR;
    if (a > bnkGetMaxAddrB()) return MMMV_BAD_VALUE;
    *address = a;
    return 0;
}

void mmMoveInitText(HWND dialog, const mmMoveRec* rec) {
    char text[MMMV_TEXT_MAX + 1] = "";
    if (rec && rec->initialText && rec->initialText[0])
        std::snprintf(text, sizeof text, "%s", rec->initialText);
    else
        std::snprintf(text, sizeof text, "0x%lX",
                      static_cast<unsigned long>(rec ? rec->defaultAddress : 0));
    const HWND combo = ::GetDlgItem(dialog, IDC_MMMV_TO);
    // CB_FINDSTRING matches by prefix, so a proposal of "0x1F" can select the entry "0x1F00".
    // While the CPU runs the search is skipped and the text is set as it is.
    LRESULT found = CB_ERR;
    if (!cpuIsRunning())
        found = ::SendMessageA(combo, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    if (found != CB_ERR) ::SendMessageA(combo, CB_SETCURSEL, WPARAM(found), 0);
    else ::SetWindowTextA(combo, text);
}

int mmMoveParse(HWND dialog, uint32_t* address) {
    char text[MMMV_TEXT_MAX + 1] = "";
    ::GetWindowTextA(::GetDlgItem(dialog, IDC_MMMV_TO), text, sizeof text);
    return mmMoveParseText(text, address);
}

BEGIN_MESSAGE_MAP(CMemMoveDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_MMMV_RESTORE, OnRestore)
ON_MESSAGE(WM_MMMV_PROPOSE, OnPropose)
END_MESSAGE_MAP()

CMemMoveDlg::CMemMoveDlg(CWnd* parent, mmMoveRec* rec) : CModalDlgBase(UINT(IDD), parent), m_rec(rec) {
    m_helpId = MMMV_HELP_CONTEXT;
}

BOOL CMemMoveDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    g_open = m_rec;
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_MMMV_TO);
    ::SendMessageA(combo, CB_LIMITTEXT, MMMV_TEXT_MAX, 0);
    mmMoveInitText(m_hWnd, m_rec); // the list is still empty: the proposal itself
    char shown[MMMV_TEXT_MAX + 1] = "";
    ::GetWindowTextA(combo, shown, sizeof shown);
    // The history goes in after the proposal was made, then the saved text is put back in the edit
    // field. Filling the list first would let the prefix search replace the proposal with an old
    // entry.
    const CInputHistory& h = mmAddrHistory();
    for (int i = 0; i < h.GetCount(); ++i)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(h.GetAt(i)));
    ::SetWindowTextA(combo, shown);
    return TRUE;
}

void CMemMoveDlg::OnRestore() {
    ::SendMessageA(m_hWnd, WM_MMMV_PROPOSE, 0, 0);
}

LRESULT CMemMoveDlg::OnPropose(WPARAM, LPARAM) {
    // Now the list is filled, so Restore may select a matching history entry.
    mmMoveInitText(m_hWnd, g_open ? g_open : m_rec);
    return 0;
}

void CMemMoveDlg::OnOK() {
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_MMMV_TO);
    uint32_t address = 0;
    // Any error keeps the dialog open with the whole text selected for retyping. Neither the
    // record nor the history has been touched at this point.
    if (const int code = mmMoveParse(m_hWnd, &address)) {
        ::MessageBeep(0);
        msgError(m_hWnd, code, 0);
        ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        ::SetFocus(combo);
        return;
    }
    char text[MMMV_TEXT_MAX + 1] = "";
    ::GetWindowTextA(combo, text, sizeof text);
    m_rec->address = address;
    mmAddrHistory().AddHead(text);
    g_open = nullptr;
    EndDialog(IDOK);
}

void CMemMoveDlg::OnCancel() {
    g_open = nullptr;
    CModalDlgBase::OnCancel();
}

int mmMoveDlg(HWND owner, mmMoveRec* rec, uint32_t* address) {
    // The dialog works on a copy, so Cancel leaves the caller's record unchanged.
    mmMoveRec copy = *rec;
    CMemMoveDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr, &copy);
    const INT_PTR r = dlg.DoModal();
    // Cleared again here because the pointer refers to the local copy, which ends with this
    // function.
    g_open = nullptr;
    if (r != IDOK) return -1;
    rec->address = copy.address;
    if (address) *address = copy.address;
    return 0;
}
