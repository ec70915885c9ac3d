// The Extended Option dialog (template 1043).
#include "extopt.h"
#include "res/options_ids.h"

#include "app/dlgbase.h"
#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "util/nodelist.h"
#include "util/values.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Shows the extended options, checks the user's input and applies it as one extOptRecord. The
// current options are read afresh whenever the controls are filled and again on OK, so a record
// starts from the real state before the controls overwrite it. A second record, taken when the
// dialog opens, lets Restore and Cancel undo an OK that did not go through. The board kind decides
// which RAM-monitor buttons appear and how they are read back.
constexpr int kHelpExtOpt = 70;

bool checked(HWND dlg, int id) {
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}
void check(HWND dlg, int id, bool on) {
    CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void enable(HWND dlg, int id, bool on) {
    EnableWindow(GetDlgItem(dlg, id), on);
}
void show(HWND dlg, int id, bool on) {
    ShowWindow(GetDlgItem(dlg, id), on ? SW_SHOW : SW_HIDE);
    // Hidden buttons are disabled as well, so the keyboard cannot reach them.
    enable(dlg, id, on);
}
void enableAll(HWND dlg, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        enable(dlg, id, on);
}

class CExtOptDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_EXTOPT };
    explicit CExtOptDlg(CWnd* parent) : CModalDlgBase(UINT(IDD), parent) { m_helpId = kHelpExtOpt; }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    void OnRestore();
    void OnExtFunc();
    DECLARE_MESSAGE_MAP()

  private:
    bool Fill(extOptRecord* rec);
    void FillControls();
    // The options as they were on opening; m_changed tells whether an OK has been tried since, and
    // so whether these may need applying again.
    extOptRecord m_saved{};
    bool m_changed = false;
};

BEGIN_MESSAGE_MAP(CExtOptDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_EO_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_EO_EXTFUNC, OnExtFunc)
END_MESSAGE_MAP()

// A record from the options; an error beeps and is reported.
bool CExtOptDlg::Fill(extOptRecord* rec) {
    if (int rc = optGetExtOption(rec)) {
        MessageBeep(0);
        msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
        return false;
    }
    return true;
}

BOOL CExtOptDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    Fill(&m_saved);
    m_changed = false;
    FillControls();
    return TRUE;
}

void CExtOptDlg::FillControls() {
    const HWND d = m_hWnd;
    extOptRecord r{};
    // After an error the controls keep what they showed before.
    if (!Fill(&r)) return;
    check(d, IDC_EO_SOFT, r.clickSwBreak == 1);
    check(d, IDC_EO_HARD, r.clickSwBreak != 1);
    enableAll(d, {IDC_EO_CLICKGROUP, IDC_EO_SOFT, IDC_EO_HARD},
              guiIsFeatureOn(-14) || guiIsFeatureOn(128));
    char text[16];
    std::snprintf(text, sizeof text, "%ld", long(r.redraw));
    SetDlgItemTextA(d, IDC_EO_REDRAW, text);
    enableAll(d, {IDC_EO_REDRAWLABEL, IDC_EO_REDRAW, IDC_EO_REDRAWUNIT},
              guiIsFeatureOn(-23) || guiIsFeatureOn(-25));
    const bool ocd = appIsOcdBoard();
    for (int id : {IDC_EO_WHOLE, IDC_EO_SFR, IDC_EO_OFF})
        show(d, id, !ocd);
    for (int id : {IDC_EO_RRMSET, IDC_EO_RRMOFF})
        show(d, id, ocd);
    // Relies on the ids from IDC_EO_WHOLE to IDC_EO_RRMOFF being consecutive. Both button sets are
    // cleared first, so that only the one chosen below ends up checked.
    for (int id = IDC_EO_WHOLE; id <= IDC_EO_RRMOFF; ++id)
        check(d, id, false);
    if (ocd) {
        enable(d, IDC_EO_EXTFUNC, true);
        check(d, IDC_EO_EXTFUNC, r.adapterExt == 1);
        check(d, r.ramMonitor ? IDC_EO_RRMSET : IDC_EO_RRMOFF, true);
        // Must follow the check of IDC_EO_EXTFUNC, whose state it reads. On an OCD board it also
        // overrides the enabling of the redraw controls done above.
        OnExtFunc();
    } else {
        enable(d, IDC_EO_EXTFUNC, false);
        // A monitor that is off wins over readoutWhole; IDC_EO_SFR stands for monitor on without
        // whole read-out.
        check(d,
              !r.ramMonitor         ? IDC_EO_OFF
              : r.readoutWhole == 1 ? IDC_EO_WHOLE
                                    : IDC_EO_SFR,
              true);
    }
    check(d, IDC_EO_SOUND, r.breakSound == 1);
    const bool hw = guiIsFeatureOn(-32);
    // Without the feature the box is unchecked as well as disabled, so an OK then stores verify as
    // off.
    check(d, IDC_EO_VERIFY, hw && (r.flags & 1));
    enable(d, IDC_EO_VERIFY, hw);
    check(d, IDC_EO_TRACECLEAR, r.traceAutoClear == 1);
    enable(d, IDC_EO_TRACECLEAR, guiIsFeatureOn(-22));
    check(d, IDC_EO_REGCLEAR, r.regZeroClear == 1);
}

// On an adapter the extended function opens the RAM monitor and the refresh.
void CExtOptDlg::OnExtFunc() {
    if (!appIsOcdBoard()) return;
    enableAll(m_hWnd,
              {IDC_EO_RRMGROUP, IDC_EO_READOUTLABEL, IDC_EO_RRMOFF, IDC_EO_RRMSET,
               IDC_EO_REDRAWLABEL, IDC_EO_REDRAW, IDC_EO_REDRAWUNIT},
              checked(m_hWnd, IDC_EO_EXTFUNC));
}

void CExtOptDlg::OnOK() {
    const HWND d = m_hWnd;
    rrmAreaList().Invalidate();
    extOptRecord r{};
    if (!Fill(&r)) return;
    // Set before anything is applied, because a failed apply may already have changed some
    // options.
    m_changed = true;
    r.clickSwBreak = checked(d, IDC_EO_SOFT) ? 1 : 0;
    r.breakSound = checked(d, IDC_EO_SOUND) ? 1 : 0;
    char text[32] = {};
    GetDlgItemTextA(d, IDC_EO_REDRAW, text, sizeof text);
    // An empty field means 0, no refresh timer.
    if (!text[0]) {
        r.redraw = 0;
    } else {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        // The same limits as optSetRedrawInterval, which would silently turn a bad value into 500.
        // Here "250" or "12a" is refused and selected for retyping; "1500" passes.
        if (*end || end == text || v < 0 || v > 65500 || v % 100) {
            MessageBeep(0);
            SendDlgItemMessageA(d, IDC_EO_REDRAW, EM_SETSEL, 0, -1);
            ::SetFocus(::GetDlgItem(d, IDC_EO_REDRAW));
            return;
        }
        r.redraw = int32_t(v);
    }
    if (appIsOcdBoard()) {
        r.adapterExt = checked(d, IDC_EO_EXTFUNC) ? 1 : 0;
        // Without the extended function the monitor is off, whichever button is checked.
        // r.ramMonitor still holds the current state from Fill, so the areas are switched only on
        // a real change: current 1 and new 0 saves and clears them, 1 and 1 leaves them alone.
        const int on = r.adapterExt && !checked(d, IDC_EO_RRMOFF) ? 1 : 0;
        r.readoutWhole = 0;
        // A failing switch keeps the dialog open.
        if (on != r.ramMonitor && optSwitchRrmAreas(on) != 0) return;
        r.ramMonitor = on;
    } else {
        r.ramMonitor = checked(d, IDC_EO_OFF) ? 0 : 1;
        r.readoutWhole = checked(d, IDC_EO_WHOLE) ? 1 : 0;
        r.adapterExt = 0;
    }
    r.flags = uint16_t(checked(d, IDC_EO_VERIFY) ? 1 : 0);
    r.traceAutoClear = checked(d, IDC_EO_TRACECLEAR) ? 1 : 0;
    r.regZeroClear = checked(d, IDC_EO_REGCLEAR) ? 1 : 0;
    if (int rc = optApplyExtOption(r)) {
        MessageBeep(0);
        msgReportEx(d, rc, nullptr, nullptr, MB_OK);
        // Shows what really took effect, since the apply carries on past a kernel error.
        FillControls();
        return;
    }
    frmBroadcast(WM_FR_EXTOPTCHANGED, 0, 0);
    EndDialog(IDOK);
}

void CExtOptDlg::OnRestore() {
    // The flag is dropped only when the old options went back without error; otherwise Cancel
    // tries again. With no OK tried, Restore just discards the edits in the controls.
    if (m_changed && optApplyExtOption(m_saved) == 0) m_changed = false;
    FillControls();
}

void CExtOptDlg::OnCancel() {
    // Needed only after an OK that was refused or failed, as a successful one closes the dialog.
    if (m_changed) optApplyExtOption(m_saved);
    EndDialog(IDCANCEL);
}

} // namespace

int optShowExtDialog(HWND parent) {
    CExtOptDlg dlg(CWnd::FromHandle(parent));
    return int(dlg.DoModal());
}
