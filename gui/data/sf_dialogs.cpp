/*
 * Resolves a typed move target to an address and bit, and runs two dialogs: one asks for such a
 * target, the other divides rows between a shown and a hidden list. The move dialog resolves its
 * text on OK and leaves the result in m_address and m_bit for the caller. The select dialog works
 * on two vectors of row pointers and refills the list boxes after each change, so list box
 * positions double as vector indexes. The rows' shown flags and numbers change when OK passes both
 * vectors to sfApplySelection, which also updates an open view.
 */
#include "sf_dialogs.h"

#include "sf_list.h"
#include "sf_project.h"
#include "sf_view.h"

#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"

#include <bnk_rules.h>
#include <mvxcore.h>

#include <algorithm>
#include <cstring>
#include <utility>

// The outputs are written on success alone, so a caller's old values survive an error code.
int sfResolveMoveText(const std::string& text, uint32_t* address, uint8_t* bit) {
    if (text.empty()) return SF_MISSING_PARAM;
    char buf[ADR_TEXTMAX + 1] = "";
    std::strncpy(buf, text.c_str(), ADR_TEXTMAX);
    uint32_t a = 0;
    uint8_t b = 0xFF;
    const int kind = adrParseExpr(buf, &a, 0);
    // CmnIsBitaddr is asked after a successful parse only; a bit address counts as not parsed here
    // and goes on to the SFR lookup, which can supply the bit number too.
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
    // The limit applies to both ways of resolving, and the highest address itself is still
    // accepted.
    if (a > bnkGetMaxAddrB()) return SF_BAD_VALUE;
    *address = a;
    *bit = b;
    return 0;
}

// Numbers the shown rows from 1 in list order, so {A, B} gives A 1 and B 2, and hidden rows get 0.
// The rows are updated even when no view is open.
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
    // The command is sent only while Pick Up is off; a view that already has it on is left as it
    // is.
    if (!sfIsPickUp()) v->SendMessage(WM_COMMAND, ID_SF_PICKUP, 0);
    const uint16_t* w = sfSettings();
    // If both sort flags are set, the address sort wins.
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
    // Runs from the back because the newest entry is last, so the newest is added first.
    for (auto it = h.rbegin(); it != h.rend(); ++it)
        if (!it->empty())
            SendDlgItemMessageA(m_hWnd, IDC_SFMV_TO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->c_str()));
    dlgFocusCombo(this, IDC_SFMV_TO);
    // FALSE keeps the dialog manager from setting the focus itself after dlgFocusCombo has chosen
    // it.
    return FALSE;
}

// The initial text again: the newest history entry that begins with it
// while the target is stopped, else the text itself.
void CSfMoveDlg::OnRestore() {
    if (!cpuIsRunning()) {
        const auto& h = sfMoveHistory();
        for (auto it = h.rbegin(); it != h.rend(); ++it) {
            // rfind with position 0 can match only at the start: "P1" accepts "P1X" but not "XP1".
            // An empty initial text matches the newest entry at once.
            if (it->rfind(m_initial, 0) != 0) continue;
            SetDlgItemTextA(m_hWnd, IDC_SFMV_TO, it->c_str());
            dlgFocusCombo(this, IDC_SFMV_TO);
            return;
        }
    }
    SetDlgItemTextA(m_hWnd, IDC_SFMV_TO, m_initial.c_str());
    dlgFocusCombo(this, IDC_SFMV_TO);
}

// A text that does not resolve keeps the dialog open with the focus back in the combo box, and it
// does not enter the history.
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

namespace {

// The keys of sfSortRows over the dialog's lists.
void sortRows(std::vector<sfRow*>& v, int kind) {
    // The stable sort keeps rows that compare equal in the order they had before.
    std::stable_sort(v.begin(), v.end(),
                     [kind](const sfRow* a, const sfRow* b) { return sfRowBefore(a, b, kind); });
}

} // namespace

BEGIN_MESSAGE_MAP(CSfSelectDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_SFSL_SHOW, OnShow)
ON_BN_CLICKED(IDC_SFSL_HIDE, OnHide)
ON_BN_CLICKED(IDC_SFSL_SHOWALL, OnShowAll)
ON_BN_CLICKED(IDC_SFSL_HIDEALL, OnHideAll)
ON_BN_CLICKED(IDC_SFSL_TOP, OnTop)
ON_BN_CLICKED(IDC_SFSL_UP, OnUp)
ON_BN_CLICKED(IDC_SFSL_DOWN, OnDown)
ON_BN_CLICKED(IDC_SFSL_BOTTOM, OnBottom)
ON_BN_CLICKED(IDC_SFSL_BYNAME, OnByName)
ON_BN_CLICKED(IDC_SFSL_BYADDR, OnByAddr)
ON_BN_CLICKED(IDC_SFSL_RESTORE, OnRestore)
ON_LBN_SELCHANGE(IDC_SFSL_DISPLAY, OnSelChange)
ON_LBN_SELCHANGE(IDC_SFSL_NODISPLAY, OnSelChange)
END_MESSAGE_MAP()

CSfSelectDlg::CSfSelectDlg(CWnd* parent) : CModalDlgBase(IDD, parent) { m_helpId = 77; }

BOOL CSfSelectDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    m_startSort = sfSelectSort();
    Build();
    Fill();
    return TRUE;
}

// Reloads both vectors from the rows, dropping whatever was rearranged in the dialog. Rows are
// numbered from 1 and end at the first null.
void CSfSelectDlg::Build() {
    m_display.clear();
    m_noDisplay.clear();
    if (!sfRowsExist()) sfBuildRows(1);
    for (int i = 1; sfRowAt(i); ++i) {
        sfRow* r = sfRowAt(i);
        std::vector<sfRow*>& into = r->shown ? m_display : m_noDisplay;
        // Only the first row of a name enters a list; the test covers the list being filled, not
        // the other one.
        if (std::none_of(into.begin(), into.end(), [&](const sfRow* o) { return o->name == r->name; }))
            into.push_back(r);
    }
    sortRows(m_display, SF_SORT_DISPLAY);
    SortNoDisplay();
}

void CSfSelectDlg::SortNoDisplay() { sortRows(m_noDisplay, sfSelectSort()); }

void CSfSelectDlg::Fill() {
    for (auto [id, list] : {std::pair{IDC_SFSL_DISPLAY, &m_display}, std::pair{IDC_SFSL_NODISPLAY, &m_noDisplay}}) {
        // The reset also drops the selection, so handlers that want an entry selected must set it
        // again after Fill.
        SendDlgItemMessageA(m_hWnd, id, LB_RESETCONTENT, 0, 0);
        for (const sfRow* r : *list)
            SendDlgItemMessageA(m_hWnd, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->name.c_str()));
    }
    UpdateButtons();
}

std::vector<int> CSfSelectDlg::Selected(int id) const {
    const auto n = int(SendDlgItemMessageA(m_hWnd, id, LB_GETSELCOUNT, 0, 0));
    // A list box error count is negative and yields an empty result, the same as no selection.
    std::vector<int> sel(size_t(std::max(n, 0)));
    if (n > 0) SendDlgItemMessageA(m_hWnd, id, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(sel.data()));
    // Ascending order lets callers erase from the back without shifting the indexes still to come.
    std::sort(sel.begin(), sel.end());
    return sel;
}

void CSfSelectDlg::UpdateButtons() {
    auto enable = [&](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); };
    const size_t dispSel = Selected(IDC_SFSL_DISPLAY).size();
    enable(IDC_SFSL_SHOW, !Selected(IDC_SFSL_NODISPLAY).empty());
    enable(IDC_SFSL_HIDE, dispSel > 0);
    enable(IDC_SFSL_SHOWALL, !m_noDisplay.empty());
    enable(IDC_SFSL_HIDEALL, !m_display.empty());
    for (int id : {IDC_SFSL_TOP, IDC_SFSL_UP, IDC_SFSL_DOWN, IDC_SFSL_BOTTOM}) enable(id, dispSel == 1);
    enable(IDC_SFSL_BYNAME, !m_noDisplay.empty());
    enable(IDC_SFSL_BYADDR, !m_noDisplay.empty());
}

// The selected No Display entries go in front of Display's selected entry
// (else to its end), in their order.
void CSfSelectDlg::OnShow() {
    const std::vector<int> from = Selected(IDC_SFSL_NODISPLAY);
    const std::vector<int> at = Selected(IDC_SFSL_DISPLAY);
    // Example: with B selected in A B C and X and Z selected in X Y Z, place starts at 1. Erasing
    // index 2 and then 0 leaves Y, and the inserts give A X Z B C. place ends at 3, so entry 2, Z,
    // is selected.
    size_t place = at.empty() ? m_display.size() : size_t(at.front());
    std::vector<sfRow*> moving;
    for (int i : from) moving.push_back(m_noDisplay[size_t(i)]);
    for (auto it = from.rbegin(); it != from.rend(); ++it) m_noDisplay.erase(m_noDisplay.begin() + *it);
    for (sfRow* r : moving) m_display.insert(m_display.begin() + long(place++), r);
    Fill();
    if (!moving.empty())
        SendDlgItemMessageA(m_hWnd, IDC_SFSL_DISPLAY, LB_SETSEL, TRUE, LPARAM(place - 1));
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_SFSL_DISPLAY));
    // Selecting by message sends no LBN_SELCHANGE, so the buttons are updated by hand.
    UpdateButtons();
}

void CSfSelectDlg::OnHide() {
    const std::vector<int> from = Selected(IDC_SFSL_DISPLAY);
    // All the pointers are copied before the first erase, while the indexes still fit m_display.
    for (int i : from) m_noDisplay.push_back(m_display[size_t(i)]);
    for (auto it = from.rbegin(); it != from.rend(); ++it) m_display.erase(m_display.begin() + *it);
    SortNoDisplay();
    Fill();
}

void CSfSelectDlg::OnShowAll() {
    m_display.insert(m_display.end(), m_noDisplay.begin(), m_noDisplay.end());
    m_noDisplay.clear();
    // Unlike OnShow, which inserts at a position, this sorts the combined list as a whole.
    sortRows(m_display, SF_SORT_LIST);
    Fill();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_SFSL_DISPLAY));
}

void CSfSelectDlg::OnHideAll() {
    m_noDisplay.insert(m_noDisplay.end(), m_display.begin(), m_display.end());
    m_display.clear();
    SortNoDisplay();
    Fill();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_SFSL_NODISPLAY));
}

// HOW: 0 top, 1 up, 2 down, 3 bottom; the entry stays selected.
void CSfSelectDlg::Move(int how) {
    const std::vector<int> sel = Selected(IDC_SFSL_DISPLAY);
    if (sel.size() != 1) return;
    // Exactly one entry is selected here, so the list is not empty and size() - 1 cannot wrap.
    const size_t c = size_t(sel[0]), last = m_display.size() - 1;
    size_t to = c;
    if (how == 0 && c > 0) to = 0;
    if (how == 1 && c > 0) to = c - 1;
    if (how == 2 && c < last) to = c + 1;
    if (how == 3 && c < last) to = last;
    sfRow* r = m_display[c];
    // The target index is the final position, because the entry is taken out before it is put
    // back. Moving B down in A B C D has c 1 and to 2: A C D becomes A C B D.
    m_display.erase(m_display.begin() + long(c));
    m_display.insert(m_display.begin() + long(to), r);
    Fill();
    SendDlgItemMessageA(m_hWnd, IDC_SFSL_DISPLAY, LB_SETSEL, TRUE, LPARAM(to));
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_SFSL_DISPLAY));
    UpdateButtons();
}

void CSfSelectDlg::OnByName() {
    sfSelectSort() = SF_SORT_NAME;
    SortNoDisplay();
    Fill();
}

void CSfSelectDlg::OnByAddr() {
    sfSelectSort() = SF_SORT_ADDRESS;
    SortNoDisplay();
    Fill();
}

void CSfSelectDlg::OnRestore() {
    // The sort kind is set back before Build, which sorts the hidden list by it.
    sfSelectSort() = m_startSort;
    Build();
    Fill();
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_SFSL_DISPLAY));
}

void CSfSelectDlg::OnOK() {
    sfApplySelection(m_display, m_noDisplay);
    EndDialog(IDOK);
}
