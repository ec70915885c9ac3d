// The Trace move and Trace Data Select dialogs.
#include "trc_dialogs.h"

#include "trc_blocks.h"
#include "trc_datamgr.h"

#include "app/app.h"
#include "app/globals.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"
#include "util/hist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs two modal dialogs over the trace pane and hands their results back. The move dialog turns a
// checked kind or the combo's text into a target through trcParseMoveText; the caller's record is
// written only once that parse succeeds. The data dialog loads the display items into its controls
// and builds the items again from those controls on OK, so cancelling stores nothing. In both, the
// button handlers only refresh controls, and the OnOK methods do the storing.
enum { E_MISSING = 0xF004 };

std::string resText(UINT id) {
    char t[64] = "";
    resLoadString(id, t, sizeof t);
    return t;
}

} // namespace

// ---- Trace move ----

BEGIN_MESSAGE_MAP(CTraceMoveDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_TRMV_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_TRMV_TOP, OnKindRadio)
ON_BN_CLICKED(IDC_TRMV_FIRST, OnKindRadio)
ON_BN_CLICKED(IDC_TRMV_TRIGGER, OnKindRadio)
ON_BN_CLICKED(IDC_TRMV_LAST, OnKindRadio)
ON_BN_CLICKED(IDC_TRMV_FRAME, OnFrameRadio)
ON_CBN_SETFOCUS(IDC_TRMV_COMBO, OnComboFocus)
END_MESSAGE_MAP()

CTraceMoveDlg::CTraceMoveDlg(CWnd* parent, TrcMoveTarget* target)
    : CModalDlgBase(UINT(IDD), parent), m_target(target) {
    m_helpId = TRMV_HELP_CONTEXT;
    // A copy, cut to the buffer, so that Restore can bring back the caller's text however the
    // field has been edited.
    std::snprintf(m_callerText, sizeof m_callerText, "%s", target->text);
}

// The history in the list, and the caller's text selected or in the edit
// field ("Last" for none).
void CTraceMoveDlg::FillList(bool filled) {
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_TRMV_COMBO);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // The reset above empties the edit field as well as the list, so a named kind leaves the whole
    // combo blank.
    if (!filled) return;
    char t[HIST_TEXT_MAX] = "";
    for (int i = 0, n = histGetCount(TRC_HIST_FRAMENO); i < n; ++i)
        if (histGetEntry(TRC_HIST_FRAMENO, i, t) == 0)
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Start index -1 searches the whole list. An empty caller's text skips the search and counts
    // as not found.
    const LRESULT found = m_callerText[0] ? ::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                           reinterpret_cast<LPARAM>(m_callerText))
                                          : CB_ERR;
    if (found != CB_ERR) {
        ::SendMessageA(combo, CB_SETCURSEL, WPARAM(found), 0);
        return;
    }
    std::string shown = m_callerText[0] ? m_callerText : resText(1602);
    // CB_LIMITTEXT limits only what the user types, so text set by the program is cut here.
    shown.resize(std::min<size_t>(shown.size(), TRC_MOVE_TEXT_MAX));
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(-1), 0);
    ::SetWindowTextA(combo, shown.c_str());
}

BOOL CTraceMoveDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_TRMV_COMBO), CB_LIMITTEXT, TRC_MOVE_TEXT_MAX, 0);
    FillList(true);
    CheckRadioButton(IDC_TRMV_TOP, IDC_TRMV_FRAME, IDC_TRMV_FRAME);
    return TRUE;
}

void CTraceMoveDlg::OnRestore() {
    // CheckRadioButton sends no click notification, so the list has to be filled explicitly
    // afterwards.
    CheckRadioButton(IDC_TRMV_TOP, IDC_TRMV_FRAME, IDC_TRMV_FRAME);
    FillList(true);
}

void CTraceMoveDlg::OnKindRadio() {
    FillList(false);
}

void CTraceMoveDlg::OnFrameRadio() {
    FillList(true);
}

void CTraceMoveDlg::OnComboFocus() {
    // The test protects typed text: with Frame already checked, a refill on each focus change
    // would overwrite it. Entering the combo under a named kind switches to Frame and brings the
    // history back.
    if (!IsDlgButtonChecked(IDC_TRMV_FRAME)) {
        CheckRadioButton(IDC_TRMV_TOP, IDC_TRMV_FRAME, IDC_TRMV_FRAME);
        FillList(true);
    }
}

void CTraceMoveDlg::OnOK() {
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_TRMV_COMBO);
    const struct {
        int id;
        UINT text;
    } named[] = {{IDC_TRMV_FIRST, 1600},
                 {IDC_TRMV_TRIGGER, 1601},
                 {IDC_TRMV_LAST, 1602},
                 {IDC_TRMV_TOP, 1603}};
    std::string text;
    // The kind's resource text goes through the same parser as typed text. If none of the four is
    // checked, TEXT stays empty and the edit field is read instead.
    for (const auto& n : named)
        if (IsDlgButtonChecked(n.id)) text = resText(n.text);
    int code = 0;
    uint32_t frame = 0, kind = 0;
    if (text.empty()) {
        char t[64] = "";
        ::GetWindowTextA(combo, t, sizeof t);
        // Leading blanks are skipped, so a field holding only blanks counts as empty and gives
        // E_MISSING without calling the parser.
        const char* p = t;
        while (*p == ' ' || *p == '\t')
            ++p;
        text = p;
        code =
            text.empty() ? int(E_MISSING) : trcParseMoveText(m_hWnd, text.c_str(), &frame, &kind);
        // A frame entry is replaced by the number it resolved to: "+5" with the caret at frame 100
        // becomes "105", if that lies within the trace. The history then holds an absolute frame,
        // not an offset that depends on the caret.
        if (kind == DBTRC_ORG_FRAME) {
            text = std::to_string(frame);
            ::SetWindowTextA(combo, text.c_str());
        }
    } else {
        code = trcParseMoveText(m_hWnd, text.c_str(), &frame, &kind);
    }
    // The dialog stays open with the whole entry selected for retyping. If a named kind was
    // checked, moving the focus to the combo also runs OnComboFocus, which switches to Frame and
    // refills the list.
    if (code) {
        msgError(m_hWnd, code, 0);
        ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        ::SetFocus(combo);
        return;
    }
    // At most eight characters are kept, and the history gets this same shortened text.
    std::snprintf(m_target->text, sizeof m_target->text, "%.8s", text.c_str());
    m_target->kind = kind;
    histAddEntry(TRC_HIST_FRAMENO, m_target->text);
    EndDialog(IDOK);
}

int trcMoveDialogRun(HWND owner, TrcMoveTarget* target) {
    // Cleared before the dialog opens, so cancelling without a parse leaves no flag from an
    // earlier move.
    trcSetMoveFlag(0);
    CTraceMoveDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr, target);
    // 0 only for OK; cancelling and a dialog that could not be created both give 1.
    return dlg.DoModal() == IDOK ? 0 : 1;
}

// ---- Trace Data Select ----

int trcRadixOfIndex(int index) {
    // The order must match the strings Load adds to the radix combos, since the combo index is
    // used directly.
    static const int radix[] = {TRC_RADIX_HEX, TRC_RADIX_DEC, TRC_RADIX_OCT, TRC_RADIX_BIN};
    // CB_ERR (-1), a combo without a selection, falls back to HEX here.
    return index >= 0 && index < 4 ? radix[index] : TRC_RADIX_HEX;
}

int trcIndexOfRadix(int radix) {
    for (int i = 0; i < 4; ++i)
        if (trcRadixOfIndex(i) == radix) return i;
    // A value not in the table selects the first entry, HEX.
    return 0;
}

BEGIN_MESSAGE_MAP(CTraceDataSelectDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_TRDS_FETCHDATA, OnDataCheck)
ON_BN_CLICKED(IDC_TRDS_ACCDATA, OnDataCheck)
ON_BN_CLICKED(IDC_TRDS_RESTORE, OnRestore)
END_MESSAGE_MAP()

CTraceDataSelectDlg::CTraceDataSelectDlg(CWnd* parent, HWND pane)
    : CModalDlgBase(UINT(IDD), parent), m_pane(pane) {
    m_helpId = TRDS_HELP_CONTEXT;
}

BOOL CTraceDataSelectDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    Load();
    return TRUE;
}

void CTraceDataSelectDlg::Load() {
    for (int id : {IDC_TRDS_FETCHRADIX, IDC_TRDS_ACCRADIX}) {
        const HWND c = ::GetDlgItem(m_hWnd, id);
        ::SendMessageA(c, CB_RESETCONTENT, 0, 0);
        for (UINT s : {1613u, 1612u, 1611u, 1610u})
            ::SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(resText(s).c_str()));
    }
    TrcDisplayItems it{};
    trcDispItemsGet(m_pane, &it);
    trcPickUpFromPane(m_pane, &it);
    // The radix fields double as the on/off state of the data columns: zero means the column is
    // not shown.
    const struct {
        int id;
        uint16_t on;
    } checks[] = {{IDC_TRDS_FRAME, it.frame},          {IDC_TRDS_FETCHADDR, it.fetchAddr},
                  {IDC_TRDS_FETCHDATA, it.fetchRadix}, {IDC_TRDS_FETCHSTATUS, it.fetchStatus},
                  {IDC_TRDS_ACCADDR, it.accAddr},      {IDC_TRDS_ACCDATA, it.accRadix},
                  {IDC_TRDS_ACCSTATUS, it.accStatus},  {IDC_TRDS_DISASM, it.disasm}};
    for (const auto& c : checks)
        CheckDlgButton(c.id, c.on ? BST_CHECKED : BST_UNCHECKED);
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_TRDS_FETCHRADIX), CB_SETCURSEL,
                   WPARAM(trcIndexOfRadix(it.fetchRadix)), 0);
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_TRDS_ACCRADIX), CB_SETCURSEL,
                   WPARAM(trcIndexOfRadix(it.accRadix)), 0);
    const bool snaps = guiIsFeatureOn(64) != 0;
    // A stored snap choice falls back to off when the feature is missing, because its button is
    // disabled below.
    if (!snaps && it.pickUp == 2) it.pickUp = 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TRDS_PICKSNAP), snaps ? TRUE : FALSE);
    // Relies on consecutive control ids in the order off, search, snap, matching pickUp 0, 1 and
    // 2.
    for (int id : {IDC_TRDS_PICKOFF, IDC_TRDS_PICKSEARCH, IDC_TRDS_PICKSNAP})
        CheckDlgButton(id, id == IDC_TRDS_PICKOFF + it.pickUp ? BST_CHECKED : BST_UNCHECKED);
    // CheckDlgButton sends no click notification, so the combos are enabled or greyed by this
    // direct call.
    OnDataCheck();
}

// A data column's radix combo and label follow its check; unchecked, HEX.
void CTraceDataSelectDlg::OnDataCheck() {
    const struct {
        int check, combo, label;
    } pairs[] = {{IDC_TRDS_FETCHDATA, IDC_TRDS_FETCHRADIX, IDC_TRDS_FETCHLABEL},
                 {IDC_TRDS_ACCDATA, IDC_TRDS_ACCRADIX, IDC_TRDS_ACCLABEL}};
    for (const auto& p : pairs) {
        const BOOL on = IsDlgButtonChecked(p.check) ? TRUE : FALSE;
        ::EnableWindow(::GetDlgItem(m_hWnd, p.combo), on);
        ::EnableWindow(::GetDlgItem(m_hWnd, p.label), on);
        if (!on) ::SendMessageA(::GetDlgItem(m_hWnd, p.combo), CB_SETCURSEL, 0, 0);
    }
}

void CTraceDataSelectDlg::OnRestore() {
    Load();
}

void CTraceDataSelectDlg::OnOK() {
    TrcDisplayItems it{};
    // Starting from the stored items keeps the values of fields that have no control here.
    trcDispItemsGet(m_pane, &it);
    auto on = [&](int id) { return uint16_t(IsDlgButtonChecked(id) ? 1 : 0); };
    auto radix = [&](int check, int combo) {
        // 0 records the column as off, whatever the combo shows.
        if (!IsDlgButtonChecked(check)) return uint16_t(0);
        return uint16_t(
            trcRadixOfIndex(int(::SendMessageA(::GetDlgItem(m_hWnd, combo), CB_GETCURSEL, 0, 0))));
    };
    it.frame = on(IDC_TRDS_FRAME);
    it.fetchAddr = on(IDC_TRDS_FETCHADDR);
    it.fetchRadix = radix(IDC_TRDS_FETCHDATA, IDC_TRDS_FETCHRADIX);
    it.fetchStatus = on(IDC_TRDS_FETCHSTATUS);
    it.accAddr = on(IDC_TRDS_ACCADDR);
    it.accRadix = radix(IDC_TRDS_ACCDATA, IDC_TRDS_ACCRADIX);
    it.accStatus = on(IDC_TRDS_ACCSTATUS);
    it.disasm = on(IDC_TRDS_DISASM);
    it.pickUp = IsDlgButtonChecked(IDC_TRDS_PICKSEARCH) ? 1
                : IsDlgButtonChecked(IDC_TRDS_PICKSNAP) ? 2
                                                        : 0;
    trcPickUpToPane(m_pane, &it);
    trcDispItemsWidths(m_pane, &it);
    // Stored last, so that anything the two calls above change in the record is included.
    trcDispItemsPut(&it);
    EndDialog(IDOK);
}

int trcDataSelectRun(HWND pane) {
    CTraceDataSelectDlg dlg(pane ? CWnd::FromHandle(pane) : nullptr, pane);
    // Returns DoModal's own result, IDOK or IDCANCEL, unlike the 0 or 1 of trcMoveDialogRun.
    return int(dlg.DoModal());
}
