// The Event DMM dialog.
#include "dmm_dialog.h"

#include "bnk_rules.h"
#include "dmm_events.h"
#include "evdlg_button.h"
#include "evdlg_choosers.h"
#include "evdlg_frame.h"
#include "evdlg_modeless.h"
#include "evdlg_pane.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evm_window.h"
#include "evt_addmode.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "util/dragrec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Some code depends on the numbering: SetMode walks 111 to 116 for memory and 117 to 120 for SFR,
// and CheckRadioButton takes 108 to 109 as one group. A control numbered into a range is shown and
// hidden with it.
enum : int {
    ID_NAMELABEL = 100,
    ID_CONDLABEL = 103,
    ID_CONDS = 104,
    ID_ENTRYLABEL = 105,
    ID_ENTRIES = 106,
    ID_SELECT = 107,
    ID_MEMORY = 108,
    ID_SFR = 109,
    ID_ADDRLABEL = 111,
    ID_ADDR = 112,
    ID_SIZELABEL = 113,
    ID_SIZE = 114,
    ID_DATALABEL = 115,
    ID_DATA = 116,
    ID_SFRLABEL = 117,
    ID_SFRNAME = 118,
    ID_SFRDATALABEL = 119,
    ID_SFRDATA = 120,
    ID_INSERT = 121,
    ID_CHANGE = 122,
    ID_DELETE = 123,
    ID_ENTRYRESTORE = 124,
    ID_FRAME = 65535,
};
// Stored as item data with the rows of the entry list; it tells ShowSelectedEntry and ReadFields
// which parser a row's text needs.
enum : LPARAM { ITEM_MEMORY = 1, ITEM_SFR = 2 };
enum { ADDR_MAX = 512, SFR_NAME_MAX = 31, SIZE_TEXT_MAX = 15 };

// The dialog's record and its entries, read at Set.
dmmRec g_rec{};
// Backs g_rec.entries, which ReadFields points into this vector. Resizing may move the storage, so
// the pointer has to be set after the last change of size.
std::vector<dmmEntry> g_entries;

HWND dlgHwnd() {
    return CEventDmmDlg::GetOpenHwnd();
}

// Text past max characters is cut off; the max + 1 passed to Windows counts the ending 0. utlTrim
// can move start, so the result is read from there and not from the beginning of the buffer.
std::string fieldText(HWND dlg, int id, int max) {
    std::vector<char> t(size_t(max) + 2, 0);
    ::GetDlgItemTextA(dlg, id, t.data(), max + 1);
    char* start = t.data();
    utlTrim(t.data(), &start);
    return start;
}

bool hasText(HWND dlg, int id) {
    return ::GetWindowTextLengthA(::GetDlgItem(dlg, id)) > 0;
}

int itemCount(HWND list) {
    return list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0;
}

std::string itemText(HWND list, int i) {
    const LRESULT n = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0);
    // An index that is not in the list gives LB_ERR, which is -1; such a row reads as empty.
    if (n < 0) return "";
    std::vector<char> t(size_t(n) + 1, 0);
    ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(t.data()));
    return t.data();
}

// The long size names of strings 354 and 355.
std::string sizeText(int word) {
    char t[32] = "";
    resGetListItem(word ? 355 : 354, t, sizeof t - 1, 0);
    return t;
}

// A value the address parser takes; false when it does not evaluate.
bool evaluate(const std::string& text, uint32_t* value) {
    // Refused here, since the copy below would cut a longer text and the parser would evaluate a
    // different expression.
    if (text.size() > ADR_TEXTMAX) return false;
    char buf[ADR_TEXTMAX + 1];
    snprintf(buf, sizeof buf, "%s", text.c_str());
    return adrParseExpr(buf, value, 0) >= 0;
}

// ---- probe values for the acceptance tests

std::string shownEntries() {
    const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), ID_ENTRIES) : HWND();
    std::string out;
    for (int i = 0, n = itemCount(list); i < n; ++i)
        out += std::string(i ? "|" : "") + itemText(list, i);
    return out;
}

std::string shownConds() {
    const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), ID_CONDS) : HWND();
    std::string out;
    for (int i = 0, n = itemCount(list); i < n; ++i) {
        char t[32] = "";
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
        out += std::string(i ? "|" : "") + t;
    }
    return out;
}

std::string shownDetail() {
    uint16_t number = 0, kind = 0;
    if (dbEvtGetKeyByName(dbEvtList(), "Dmm00001", &number, &kind) != 0 || kind != EVT_K_DMM)
        return "";
    std::vector<char> text(4096, 0);
    dbDmmFormatDetail(number, text.data());
    return text.data();
}

} // namespace

const evdlgKindOps kDmmDlgOps = evdlgOpsOf<CEventDmmDlg>::ops;

CEventDmmDlg::CEventDmmDlg() : CEvtKindDlgOf(WM_EV_LOADDMM, WM_EV_DMMNAMESEL) {
    m_helpId = EDMM_HELP_ID;
    m_dlgNumber = EDMM_DLG_NUMBER;
}

void CEventDmmDlg::AddProbes() {
    mvxProbeValue("dmmentries", shownEntries);
    mvxProbeValue("dmmconds", shownConds);
    mvxProbeValue("dmmdetail", shownDetail);
}

int CEventDmmDlg::Refresh(int mode, int flag) {
    return single().Refresh(EVT_K_DMM, mode, flag, {int(ID_CONDS), int(EVDLG_ID_PANELIST)});
}

// ---- the dialog

BOOL CEventDmmDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    evdlgCreateEventList(d, ID_CONDS, EVL_F_CONDLIST | EVL_F_BORDER, DMM_COND_MAX);
    InitFrame();
    FillFieldLists();
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_ENABLE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    ::CheckRadioButton(d, ID_MEMORY, ID_SFR, ID_MEMORY);
    // Comes after the radio button is checked, as SetMode ends in UpdateEntryButtons, which reads
    // it.
    SetMode(0);
    return TRUE;
}

// The length limits set here are the ones ReadEntry passes to fieldText for the address, size and
// SFR name, so typed text is not cut when it is read.
void CEventDmmDlg::FillFieldLists() {
    const HWND d = m_hWnd;
    ::SendDlgItemMessageA(d, ID_ADDR, EM_LIMITTEXT, ADDR_MAX, 0);
    const HWND size = ::GetDlgItem(d, ID_SIZE);
    wndComboResetContent(size);
    wndComboAddString(size, sizeText(0).c_str());
    wndComboAddString(size, sizeText(1).c_str());
    wndComboLimitText(size, SIZE_TEXT_MAX);
    const HWND sfr = ::GetDlgItem(d, ID_SFRNAME);
    wndComboResetContent(sfr);
    wndComboLimitText(sfr, SFR_NAME_MAX);
    char n[32] = "";
    // The numbers start at 1 and the list ends at the first one without a name. The test for 0
    // stops the loop if the 16-bit counter wraps after 65535.
    for (uint16_t i = 1; i != 0 && SfrNumToSym(12, 160, 1, i, n) == 0; ++i)
        wndComboAddString(sfr, n);
}

// The rows: the name, the condition list with its buttons in a frame, the
// entry list, the entry fields in the Select frame with the entry buttons,
// the command column at the right, the Event Manager pane at the bottom.
void CEventDmmDlg::Layout() {
    // Works down the dialog with y as the top of the next row. With these values listW is 400 and
    // bw is (400 - 18) / 4 = 95, so the four buttons start at 20, 121, 222 and 323 and end at 418,
    // inside the list's right edge at 420.
    const int m = 10, g = 6, lh = 16, fh = 22, bh = 24, lw = 96, colW = 90, in = 10;
    const int gw = 420, listW = gw - 2 * in;
    int y = m;
    Place(ID_NAMELABEL, m, y + 3, lw, lh);
    Place(EVDLG_NAME_ID, m + lw + 22, y, 120, fh);
    y += fh + g;
    // The conditions.
    const int condTop = y;
    Place(ID_CONDLABEL, m + in, y + in, listW, lh);
    const int condList = y + in + lh + 2, condH = 4 * EVL_ITEM_H + 4;
    Place(ID_CONDS, m + in, condList, listW, condH);
    int x = m + in;
    const int rowY = condList + condH + g;
    const int bw = (listW - 3 * g) / 4;
    for (int id : {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN),
                   int(EVDLG_ID_REMOVE)}) {
        Place(id, x, rowY, bw, bh);
        x += bw + g;
    }
    y = rowY + bh + in;
    // The frame is placed after its contents, since its height is known once y has passed the
    // button row.
    Place(ID_FRAME, m, condTop, gw, y - condTop);
    y += g;
    // The entries.
    Place(ID_ENTRYLABEL, m, y, lw, lh);
    y += lh + 2;
    const int entryH = 6 * 16 + 4;
    Place(ID_ENTRIES, m, y, gw, entryH);
    y += entryH + g;
    const int selTop = y;
    Place(ID_MEMORY, m + in, y + in + 4, 100, lh + 4);
    Place(ID_SFR, m + in + 110, y + in + 4, 100, lh + 4);
    int fy = y + in + lh + 10;
    const int fx = m + in + lw + g, fw = gw - 2 * in - lw - g;
    // Memory and SFR fields share these rows, which works because SetMode shows one set at a time:
    // address with SFR name, size with SFR data. The third row stays empty for an SFR.
    Place(ID_ADDRLABEL, m + in, fy + 3, lw, lh);
    Place(ID_ADDR, fx, fy, fw, fh);
    Place(ID_SFRLABEL, m + in, fy + 3, lw, lh);
    Place(ID_SFRNAME, fx, fy, 160, fh);
    fy += fh + g;
    Place(ID_SIZELABEL, m + in, fy + 3, lw, lh);
    Place(ID_SIZE, fx, fy, 100, fh);
    Place(ID_SFRDATALABEL, m + in, fy + 3, lw, lh);
    Place(ID_SFRDATA, fx, fy, 120, fh);
    fy += fh + g;
    Place(ID_DATALABEL, m + in, fy + 3, lw, lh);
    Place(ID_DATA, fx, fy, 120, fh);
    fy += fh + g;
    x = m + in;
    for (int id : {int(ID_INSERT), int(ID_CHANGE), int(ID_DELETE), int(ID_ENTRYRESTORE)}) {
        Place(id, x, fy, bw, bh);
        x += bw + g;
    }
    y = fy + bh + in;
    Place(ID_SELECT, m, selTop, gw, y - selTop);
    // The command column; Set and Enable share a place, Clear and Restore too.
    const int cx = m + gw + m;
    // Expand ends level with the bottom of the left part, unless the position returned for the
    // command column is lower; then it goes there. The pane starts 10 below whichever of the two
    // ends lower.
    const int expandY = std::max(PlaceCommandColumn(cx, m, colW, bh), y - bh);
    Place(EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    // The pane.
    const int py = std::max(y, expandY + bh) + g + 4;
    // With cx at 440 the client width is 440 + 90 + 10 = 540; the height is what PlacePane
    // returns.
    FitClient(cx + colW + m, PlacePane(py, gw, cx, colW, bh));
}

void CEventDmmDlg::PlaceControls() {
    Layout();
}

// Memory (0) or SFR (1) fields shown and enabled.
void CEventDmmDlg::SetMode(int sfr) {
    // The radio button is not touched here: callers check it first, because UpdateEntryButtons at
    // the end decides by the button and not by the sfr argument.
    const HWND d = m_hWnd;
    for (int id = ID_ADDRLABEL; id <= ID_DATA; ++id) {
        ::ShowWindow(::GetDlgItem(d, id), sfr ? SW_HIDE : SW_SHOW);
        ::EnableWindow(::GetDlgItem(d, id), !sfr);
    }
    for (int id = ID_SFRLABEL; id <= ID_SFRDATA; ++id) {
        ::ShowWindow(::GetDlgItem(d, id), sfr ? SW_SHOW : SW_HIDE);
        ::EnableWindow(::GetDlgItem(d, id), sfr);
    }
    UpdateEntryButtons();
}

// The fields need only be non-empty here; their values are judged by ReadEntry when a button is
// pressed. Change asks for room as Insert does, so with DMM_ENTRY_MAX entries both are off until
// one is deleted. That matches ReadEntry, which refuses a full list.
void CEventDmmDlg::UpdateEntryButtons() {
    const HWND d = m_hWnd;
    const HWND list = ::GetDlgItem(d, ID_ENTRIES);
    const bool room = itemCount(list) < DMM_ENTRY_MAX;
    const bool sfr = ::IsDlgButtonChecked(d, ID_SFR) == BST_CHECKED;
    const bool filled = sfr ? hasText(d, ID_SFRNAME) && hasText(d, ID_SFRDATA)
                            : hasText(d, ID_ADDR) && hasText(d, ID_SIZE) && hasText(d, ID_DATA);
    const bool insert = room && filled;
    const bool selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0) >= 0;
    evdlgEnableItem(d, ID_INSERT, ID_ENTRIES, insert);
    evdlgEnableItem(d, ID_CHANGE, ID_ENTRIES, insert && selected);
    evdlgEnableItem(d, ID_DELETE, ID_ENTRIES, selected);
    evdlgEnableItem(d, ID_ENTRYRESTORE, ID_ENTRIES, selected);
}

// Empties the typed fields too, unlike ClearContents, which leaves them as they are.
void CEventDmmDlg::ClearFields() {
    const HWND d = m_hWnd;
    ::SendDlgItemMessageA(d, ID_CONDS, LB_RESETCONTENT, 0, 0);
    ::SendDlgItemMessageA(d, ID_ENTRIES, LB_RESETCONTENT, 0, 0);
    for (int id : {int(ID_ADDR), int(ID_SIZE), int(ID_DATA), int(ID_SFRNAME), int(ID_SFRDATA)})
        wndSetDlgItemTextQuiet(d, id, "");
}

// Number 0 just empties the dialog. The entry loop ends at the count or at the first entry without
// an address text, and is skipped when the record has no entries.
void CEventDmmDlg::LoadEvent(uint16_t number) {
    const HWND d = m_hWnd;
    ClearFields();
    if (number) {
        dmmRec rec{};
        rec.number = number;
        dbDmmLoadRecord(&rec);
        if (const HWND l = ::GetDlgItem(d, ID_CONDS)) evlAddCondNumbers(l, rec.conds[0]);
        const HWND list = ::GetDlgItem(d, ID_ENTRIES);
        std::vector<char> text(DMM_TEXT_MAX + 128, 0);
        for (uint16_t i = 0; i < rec.count && rec.entries; ++i) {
            const dmmEntry& e = rec.entries[i];
            if (!e.point.szPointAdr[0]) break;
            // The kind is worked out from the entry itself: it counts as SFR when a name is found
            // for its address and size, and as memory otherwise.
            const bool sfr = dbDmmSfrName(e.address, e.size, nullptr, nullptr) != 0;
            if (sfr)
                dmmFormatSfrItem(e, text.data(), int(text.size()));
            else
                dmmFormatMemItem(e, text.data(), int(text.size()));
            lbInsertItem(list, -1, sfr ? ITEM_SFR : ITEM_MEMORY, text.data());
        }
    }
    ::InvalidateRect(::GetDlgItem(d, ID_CONDS), nullptr, TRUE);
    UpdateEntryButtons();
}

void CEventDmmDlg::AfterSync() {
    UpdateEntryButtons();
}

std::vector<int> CEventDmmDlg::OwnLists() const {
    return {ID_CONDS};
}

int CEventDmmDlg::TargetList() const {
    return ID_CONDS;
}

void CEventDmmDlg::ClearContents() {
    ::SendDlgItemMessageA(m_hWnd, ID_CONDS, LB_RESETCONTENT, 0, 0);
    ::SendDlgItemMessageA(m_hWnd, ID_ENTRIES, LB_RESETCONTENT, 0, 0);
    UpdateEntryButtons();
}

// Nothing in the lists and no entry typed.
bool CEventDmmDlg::ContentsEmpty() const {
    const HWND d = m_hWnd;
    const bool any =
        itemCount(::GetDlgItem(d, ID_CONDS)) > 0 || itemCount(::GetDlgItem(d, ID_ENTRIES)) > 0;
    return !any && !hasText(d, ID_ADDR) && !hasText(d, ID_SIZE) && !hasText(d, ID_DATA) &&
           !hasText(d, ID_SFRDATA);
}

// The fields read into an item text of the entry list.
int CEventDmmDlg::ReadEntry(std::string* item, LPARAM* data) {
    // The fields are checked from top to bottom and the code of the first failure is returned;
    // item and data are written on success alone. EntryCommand uses the code to choose the control
    // that gets the focus.
    const HWND d = m_hWnd;
    if (itemCount(::GetDlgItem(d, ID_ENTRIES)) >= DMM_ENTRY_MAX) return DMM_E_ILLEGAL;
    dmmEntry e{};
    std::vector<char> text(DMM_TEXT_MAX + 128, 0);
    if (::IsDlgButtonChecked(d, ID_SFR) != BST_CHECKED) {
        const std::string addr = fieldText(d, ID_ADDR, ADDR_MAX);
        if (addr.empty()) return DMM_E_BADSTART;
        uint32_t a = 0;
        if (!evaluate(addr, &a)) return DMM_E_NOSYMBOL;
        // Both limits apply, the one from bnkGetMaxAddrB and the 16-bit range, whichever is lower.
        if (a > bnkGetMaxAddrB() || a > 0xFFFF) return DMM_E_BADSTART;
        if (const int rc = int(CmnChgAdr(addr.c_str(), &e.address))) return rc;
        snprintf(e.point.szPointAdr, DMM_TEXT_MAX + 1, "%s", addr.c_str());
        const std::string size = fieldText(d, ID_SIZE, SIZE_TEXT_MAX);
        if (size.empty()) return DMM_E_BADSIZE;
        if (strcasecmp(size.c_str(), sizeText(0).c_str()) == 0)
            e.size = 0;
        else if (strcasecmp(size.c_str(), sizeText(1).c_str()) == 0)
            e.size = 1;
        else
            return DMM_E_BADSTATUS;
        const std::string value = fieldText(d, ID_DATA, ADR_TEXTMAX);
        if (value.empty() || !evaluate(value, &e.data)) return DMM_E_BADDATA;
        // The limit follows the size: with size 0 the value 0xFF passes and 0x100 is refused, with
        // size 1 the last value is 0xFFFF.
        if (e.data >= (e.size ? 0x10000u : 0x100u)) return DMM_E_BADDATA;
        char sfr[32] = "";
        // An address that has an SFR name is refused as memory; such a register has to be entered
        // in SFR mode.
        if (SfrGetSym(e.address & 0xFFFF, 0, 4, sfr) == 0 ||
            SfrGetSym(e.address & 0xFFFF, 0, 8, sfr) == 0)
            return DMM_E_ILLEGAL;
        dmmFormatMemItem(e, text.data(), int(text.size()));
        *data = ITEM_MEMORY;
    } else {
        const std::string name = fieldText(d, ID_SFRNAME, SFR_NAME_MAX);
        const HWND combo = ::GetDlgItem(d, ID_SFRNAME);
        bool known = false;
        // The name must be in the list filled by FillFieldLists, in either letter case; an empty
        // field stays unknown.
        for (int i = 0, n = int(wndComboGetCount(combo)); i < n && !known; ++i) {
            char t[64] = "";
            ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
            known = !name.empty() && strcasecmp(t, name.c_str()) == 0;
        }
        if (!known) return DMM_E_BADSFR;
        if (const int rc = int(CmnChgAdr(name.c_str(), &e.address))) return rc;
        uint16_t type = 0;
        if (const int rc = int(SfrGetSize(name.c_str(), &type))) return rc;
        // Type 8 is taken as 16 bits wide and other types as 8, so the check below allows values
        // up to 0xFFFF or 0xFF, and size becomes 1 or 0 as for memory entries.
        const int width = type == 8 ? 16 : 8;
        const std::string value = fieldText(d, ID_SFRDATA, ADR_TEXTMAX);
        if (value.empty() || !evaluate(value, &e.data)) return DMM_E_BADDATA;
        if (e.data >= (1u << width)) return DMM_E_BADDATA;
        e.size = width == 16 ? 1 : 0;
        dmmFormatSfrItem(e, text.data(), int(text.size()));
        *data = ITEM_SFR;
    }
    *item = text.data();
    return 0;
}

void CEventDmmDlg::EntryCommand(int id) {
    const HWND d = m_hWnd;
    const HWND list = ::GetDlgItem(d, ID_ENTRIES);
    const int sel = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (id == ID_DELETE) {
        if (sel < 0) return;
        ::SendMessageA(list, LB_DELETESTRING, WPARAM(sel), 0);
        // The row after the deleted one moves up into the selection; if there is none, the new
        // last row is selected. With three rows and sel 2, n is 2 and row 1 is chosen.
        const int n = itemCount(list);
        if (n > 0) ::SendMessageA(list, LB_SETCURSEL, WPARAM(sel < n ? sel : n - 1), 0);
        lbUpdateExtent(list);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons have to be updated here.
        UpdateEntryButtons();
        return;
    }
    if (id == ID_ENTRYRESTORE) {
        // The reload replaces the conditions as well. Their current numbers are kept across it and
        // put back, so that the entries return to the stored state while the conditions stay as
        // edited.
        uint16_t kept[DMM_COND_MAX + 1] = {};
        if (const HWND l = ::GetDlgItem(d, ID_CONDS)) evlGetCondNumbers(l, kept, DMM_COND_MAX + 1);
        uint8_t status = 0;
        const uint16_t number = evdlgFindName(NameField().c_str(), EVT_K_DMM, &status);
        ::SendMessageA(d, WM_EV_LOADDMM, 0, LPARAM(uint32_t(number) | 0x800000u));
        if (const HWND l = ::GetDlgItem(d, ID_CONDS)) {
            ::SendMessageA(l, LB_RESETCONTENT, 0, 0);
            evlAddCondNumbers(l, kept);
        }
        UpdateEntryButtons();
        return;
    }
    if (id == ID_CHANGE && sel < 0) return;
    std::string item;
    LPARAM data = 0;
    if (const int rc = ReadEntry(&item, &data)) {
        msgError(d, rc, MB_OK);
        // Used after the message is dismissed. The address field also gets its text selected, so
        // that typing replaces it; a code that no test below names leaves the focus alone.
        const auto focus = [d](int to, bool select) {
            const HWND c = ::GetDlgItem(d, to);
            ::SetFocus(c);
            if (select) ::SendMessageA(c, EM_SETSEL, 0, -1);
        };
        if (rc >= 1026 && rc <= 1028)
            focus(ID_CONDS, false);
        else if (rc == 16398)
            focus(ID_CONDS, false);
        else if (rc == DMM_E_BADSFR)
            focus(ID_SFRNAME, false);
        else if (rc == DMM_E_BADSTART || rc == DMM_E_NOSYMBOL)
            focus(ID_ADDR, true);
        else if (rc == DMM_E_BADSIZE)
            focus(ID_SIZE, false);
        else if (rc == 16395)
            focus(ID_ENTRIES, false);
        UpdateEntryButtons();
        return;
    }
    if (id == ID_INSERT) {
        const int at = lbInsertItem(list, sel, data, item.c_str());
        ::SendMessageA(list, LB_SETCURSEL, WPARAM(at), 0);
        ::SendMessageA(list, LB_SETTOPINDEX, WPARAM(at), 0);
    } else {
        // Read before the insertion and deletion and set again after them, so that replacing a row
        // does not scroll the list. The selection returns to the same index.
        const LRESULT top = ::SendMessageA(list, LB_GETTOPINDEX, 0, 0);
        lbInsertItem(list, sel, data, item.c_str());
        ::SendMessageA(list, LB_DELETESTRING, WPARAM(sel), 0);
        ::SendMessageA(list, LB_SETCURSEL, WPARAM(sel), 0);
        ::SendMessageA(list, LB_SETTOPINDEX, WPARAM(top), 0);
        lbUpdateExtent(list);
    }
    UpdateEntryButtons();
}

// The selected entry back into the fields.
void CEventDmmDlg::ShowSelectedEntry() {
    const HWND d = m_hWnd;
    const HWND list = ::GetDlgItem(d, ID_ENTRIES);
    const int sel = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (sel < 0) {
        UpdateEntryButtons();
        return;
    }
    // The entry is rebuilt from the row's text, with the item data picking the parser. Values are
    // printed with %#x, so 255 becomes 0xff and 0 stays 0.
    const std::string text = itemText(list, sel);
    dmmEntry e{};
    char value[32] = "";
    if (::SendMessageA(list, LB_GETITEMDATA, WPARAM(sel), 0) == ITEM_SFR) {
        dmmParseSfrItem(text.c_str(), &e);
        ::CheckRadioButton(d, ID_MEMORY, ID_SFR, ID_SFR);
        snprintf(value, sizeof value, "%#x", unsigned(e.data));
        wndSetDlgItemTextQuiet(d, ID_SFRDATA, value);
        char name[32] = "";
        dbDmmSfrName(e.address, e.size, name, nullptr);
        wndSetDlgItemTextQuiet(d, ID_SFRNAME, name);
        // Comes last, because SetMode updates the entry buttons and must find the fields filled.
        SetMode(1);
    } else {
        dmmParseMemItem(text.c_str(), &e);
        ::CheckRadioButton(d, ID_MEMORY, ID_SFR, ID_MEMORY);
        wndSetDlgItemTextQuiet(d, ID_ADDR, e.point.szPointAdr);
        snprintf(value, sizeof value, "%#x", unsigned(e.data));
        wndSetDlgItemTextQuiet(d, ID_DATA, value);
        wndSetDlgItemTextQuiet(d, ID_SIZE, dmmSizeName(e.size == 1 ? 16 : 8, 1));
        SetMode(0);
    }
}

// Builds g_rec for SetEvent and returns the code of the first error, in which case g_rec is left
// partly filled and must not be used to create an event.
int CEventDmmDlg::ReadFields(std::string* name) {
    *name = NameField();
    g_rec = dmmRec{};
    if (const int rc = evdlgCheckName(*name, EVT_K_DMM, &g_rec.number)) return rc;
    if (const HWND list = ::GetDlgItem(m_hWnd, ID_CONDS))
        evlGetCondNumbers(list, g_rec.conds[0], DMM_COND_MAX + 1);
    // Forces the end mark, even when DMM_COND_MAX conditions filled the row.
    g_rec.conds[0][DMM_COND_MAX] = 0;
    const HWND list = ::GetDlgItem(m_hWnd, ID_ENTRIES);
    const int n = std::min(itemCount(list), int(DMM_ENTRY_MAX));
    // Sized for DMM_ENTRY_MAX whatever n is, with the unused entries blank; count tells how many
    // come from the list.
    g_entries.assign(DMM_ENTRY_MAX, dmmEntry{});
    for (int i = 0; i < n; ++i) {
        const std::string text = itemText(list, i);
        dmmEntry& e = g_entries[size_t(i)];
        const int rc = ::SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0) == ITEM_SFR
                           ? dmmParseSfrItem(text.c_str(), &e)
                           : dmmParseMemItem(text.c_str(), &e);
        if (rc) return rc;
    }
    g_rec.count = uint16_t(n);
    g_rec.entries = g_entries.data();
    return 0;
}

// Hands evdlgSetWithReplace three steps: keep saves an existing event, add creates the new one
// from g_rec, and addKept creates the saved one again. The steps refer to locals of this method,
// so they must not outlive the call. made follows the latest creation and is 0 when that failed.
int CEventDmmDlg::SetEvent() {
    std::string name;
    if (const int rc = ReadFields(&name)) return rc;
    dmmRec kept{};
    std::vector<dmmEntry> keptEntries;
    uint16_t made = 0; // the event there is after the set
    evdlgSetSteps steps;
    steps.keep = [&](uint16_t number) {
        kept.number = number;
        dbDmmLoadRecord(&kept);
        // The entries are copied and kept.entries is pointed at the copy, so the saved record does
        // not depend on the storage dbDmmLoadRecord handed out.
        if (kept.entries) keptEntries.assign(kept.entries, kept.entries + kept.count);
        kept.entries = keptEntries.data();
        return dbDmmIsEnabled(number) != 0;
    };
    steps.add = [&](uint16_t* number) {
        const int rc = dbDmmCreate(&g_rec, name.c_str());
        *number = g_rec.number;
        made = rc == 0 ? g_rec.number : 0;
        return rc;
    };
    steps.addKept = [&](uint16_t* number) {
        const int rc = dbDmmCreate(&kept, name.c_str());
        *number = kept.number;
        made = rc == 0 ? kept.number : 0;
        return rc;
    };
    const int rc = evdlgSetWithReplace(m_hWnd, EVT_K_DMM, name.c_str(), g_rec.number, steps);
    // With EVT_E_REPLACE the remembered number stays as it was. Other results, errors included,
    // store made, which is 0 when no event was created.
    if (rc != EVT_E_REPLACE) mod_->last = made;
    return rc;
}

// Entry edits change the contents before they are made, as the lists'
// notices do after.
BOOL CEventDmmDlg::OnOwnCommand(int id, UINT code) {
    const HWND d = m_hWnd;
    if (id == ID_ENTRIES) {
        if (code == LBN_SELCHANGE) ShowSelectedEntry();
        return TRUE;
    }
    if (id == ID_SIZE) {
        // A chosen item is the field's text only after the notice.
        if (code == CBN_EDITCHANGE) UpdateEntryButtons();
        if (code == CBN_SELCHANGE)
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(ID_SIZE, CBN_EDITCHANGE), 0);
        return TRUE;
    }
    if (id == ID_SFRNAME) {
        // A change of the name counts as a click on the SFR button, which checks it and updates
        // the entry buttons. The message is posted, so it is handled after the combo box has taken
        // the chosen text.
        if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(ID_SFR, BN_CLICKED), 0);
        return TRUE;
    }
    if (id == ID_ADDR || id == ID_DATA || id == ID_SFRDATA) {
        if (code == EN_CHANGE) UpdateEntryButtons();
        return TRUE;
    }
    // The lists and fields above answer their own notices; from here on only button clicks matter.
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case ID_MEMORY:
    case ID_SFR:
        ::CheckRadioButton(d, ID_MEMORY, ID_SFR, id);
        SetMode(id == ID_SFR);
        return TRUE;
    case ID_INSERT:
    case ID_CHANGE:
    case ID_DELETE:
        ContentsChanged();
        EntryCommand(id);
        return TRUE;
    case ID_ENTRYRESTORE:
        EntryCommand(id);
        return TRUE;
    case EVDLG_ID_RESTORE:
        SyncName();
        return TRUE;
    case EVDLG_ID_ADDEVENT:
        Focus(ID_CONDS);
        evdlgBeginAddMode(EVT_K_COND, EVT_K_DMM, d, ID_CONDS);
        return TRUE;
    case EVDLG_ID_ADDLINK:
        Focus(ID_CONDS);
        evdlgBeginAddMode(EVT_K_LINK, EVT_K_DMM, d, ID_CONDS);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CEventDmmDlg::OnCommand(WPARAM wp, LPARAM lp) {
    const BOOL done = CEvtKindDlgOf::OnCommand(wp, lp);
    // The selected entry goes back into the fields.
    if (LOWORD(wp) == ID_CONDS && HIWORD(wp) == LBN_SELCHANGE) ShowSelectedEntry();
    return done;
}

LRESULT CEventDmmDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The close box goes the way of Cancel, through the same command handling, instead of closing
    // the window by itself.
    if (msg == WM_CLOSE) {
        ::SendMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    return CEvtKindDlgOf::WindowProc(msg, wp, lp);
}
