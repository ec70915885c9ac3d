#include "sf_dialogs.h"

#include "sf_list.h"
#include "sf_project.h"
#include "sf_view.h"

#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"

#include <bnk_rules.h>
#include <mvxcore.h>

#include <cstring>

int sfResolveMoveText(const std::string& text, uint32_t* address, uint8_t* bit) {
    if (text.empty()) return SF_MISSING_PARAM;
    char buf[ADR_TEXTMAX + 1] = "";
    std::strncpy(buf, text.c_str(), ADR_TEXTMAX);
    uint32_t a = 0;
    uint8_t b = 0xFF;
    const int kind = adrParseExpr(buf, &a, 0);
    bool ok = kind >= 0 && !CmnIsBitaddr();
    if (!ok) {
        uint32_t sa = 0;
        uint8_t sb = 0xFF;
        if (SfrGetAdr(text.c_str(), &sa, &sb) == 0) {
            a = sa;
            b = sb;
            ok = true;
        }
    }
    if (!ok) return SF_BAD_EXPR;
    if (a > bnkGetMaxAddrB()) return SF_BAD_VALUE;
    *address = a;
    *bit = b;
    return 0;
}

void sfApplySelection(const std::vector<sfRow*>& display, const std::vector<sfRow*>& noDisplay) {
    int32_t k = 0;
    for (sfRow* r : display) {
        r->shown = 1;
        r->displayNo = ++k;
    }
    for (sfRow* r : noDisplay) {
        r->shown = 0;
        r->displayNo = 0;
    }
    CSfView* v = sfTheView();
    if (!v) return;
    sfSetLineCount(sfIsPickUp());
    if (!sfIsPickUp()) v->SendMessage(WM_COMMAND, ID_SF_PICKUP, 0);
    const uint16_t* w = sfSettings();
    const UINT sort = (w[SFS_SORTADDR] & SFS_ON)   ? ID_SF_SORTADDR
                      : (w[SFS_SORTNAME] & SFS_ON) ? ID_SF_SORTNAME
                                                   : ID_SF_UNSORT;
    v->SendMessage(WM_COMMAND, sort, 0);
}

BEGIN_MESSAGE_MAP(CSfMoveDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_SFMV_RESTORE, OnRestore)
END_MESSAGE_MAP()

CSfMoveDlg::CSfMoveDlg(CWnd* parent, const char* initial)
    : CModalDlgBase(IDD, parent), m_initial(initial ? initial : "") {
    m_helpId = 12;
}

BOOL CSfMoveDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    SendDlgItemMessageA(m_hWnd, IDC_SFMV_TO, CB_LIMITTEXT, SF_MOVE_TEXT_MAX, 0);
    SetDlgItemTextA(m_hWnd, IDC_SFMV_TO, m_initial.c_str());
    const auto& h = sfMoveHistory();
    for (auto it = h.rbegin(); it != h.rend(); ++it)
        if (!it->empty())
            SendDlgItemMessageA(m_hWnd, IDC_SFMV_TO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->c_str()));
    dlgFocusCombo(this, IDC_SFMV_TO);
    return FALSE;
}

// The initial text again: the newest history entry that begins with it
// while the target is stopped, else the text itself.
void CSfMoveDlg::OnRestore() {
    if (!cpuIsRunning()) {
        const auto& h = sfMoveHistory();
        for (auto it = h.rbegin(); it != h.rend(); ++it) {
            if (it->rfind(m_initial, 0) != 0) continue;
            SetDlgItemTextA(m_hWnd, IDC_SFMV_TO, it->c_str());
            dlgFocusCombo(this, IDC_SFMV_TO);
            return;
        }
    }
    SetDlgItemTextA(m_hWnd, IDC_SFMV_TO, m_initial.c_str());
    dlgFocusCombo(this, IDC_SFMV_TO);
}

void CSfMoveDlg::OnOK() {
    char text[SF_MOVE_TEXT_MAX + 1] = "";
    GetDlgItemTextA(m_hWnd, IDC_SFMV_TO, text, sizeof text);
    const int rc = sfResolveMoveText(text, &m_address, &m_bit);
    if (rc) {
        MessageBeep(0);
        msgError(m_hWnd, rc, 0);
        dlgFocusCombo(this, IDC_SFMV_TO);
        return;
    }
    sfMoveHistoryAdd(text);
    EndDialog(IDOK);
}
