// The Snap Shot dialog.
#include "snp_dialog.h"

#include "evdlg_frame.h"
#include "evdlg_modeless.h"
#include "evl_listbox.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "snp_events.h"
#include "trc_dialog.h"
#include "trc_events.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

namespace {

// The probes test this for null, as they can be asked while no Snap Shot dialog is open.
HWND dlgHwnd() {
    return CSnapShotDlg::GetOpenHwnd();
}

// The radio button, the first and last control of each entry kind's group.
struct Group {
    int kind, radio, first, last;
};
// Both ends of a range count as part of the group. ShowGroup walks the ids from first to last and
// skips those without a control; CheckedKind reads the same rows to turn the checked radio button
// back into an entry kind.
constexpr Group kGroups[] = {{SNP_ENTRY_REG, SNPDLG_REGISTER, 420, 423},
                             {SNP_ENTRY_SFR, SNPDLG_SFR, 430, 431},
                             {SNP_ENTRY_MEM, SNPDLG_MEMORY, 440, 445}};

// Returns at most 599 characters, which covers the 512 that FillEntryControls allows in the
// address fields. utlTrim may move start forward within the buffer, so the result is copied from
// start and not from text.
std::string itemText(HWND dlg, int id) {
    char text[600] = "";
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    char* start = text;
    utlTrim(text, &start);
    return start;
}

// A bad index makes LB_GETTEXTLEN return -1, so a failed read and an empty item both come back as
// an empty string.
std::string lbText(HWND list, int i) {
    const LRESULT n = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0);
    if (n <= 0) return "";
    // LB_GETTEXT writes a closing zero, hence the extra byte. The reported length may exceed the
    // real one, so the string is cut at the zero afterwards.
    std::string t(size_t(n) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(t.data()));
    t.resize(std::strlen(t.c_str()));
    return t;
}

// Text that utlParseNumber accepts is taken as a number, even if a symbol has the same spelling.
// Other text, including that of 64 characters or more, goes to evtParseAddr. ReadEntry tests the
// result against EVT_NO_ADDR.
uint32_t addrValue(const std::string& text) {
    char buf[64];
    uint32_t v = 0;
    if (!text.empty() && text.size() < sizeof buf) {
        std::snprintf(buf, sizeof buf, "%s", text.c_str());
        if (utlParseNumber(buf, &v, 16) == 1) return v;
    }
    return evtParseAddr(text.c_str());
}

// ---- probe values for the acceptance tests

std::string listTexts(int id) {
    // With the dialog closed the list is null, the count stays 0 and the probe yields an empty
    // string.
    const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), id) : HWND();
    std::string out;
    for (int i = 0, n = list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i)
        out += (i ? "," : "") + lbText(list, i);
    return out;
}

} // namespace

const evdlgKindOps kSnpDlgOps = evdlgOpsOf<CSnapShotDlg>::ops;

CSnapShotDlg::CSnapShotDlg() : CEvtKindDlgOf(WM_EV_LOADSNAP, WM_EV_SNAPNAMESEL) {
    m_helpId = SNP_HELP_ID;
    m_dlgNumber = SNP_DLG_NUMBER;
}

// Both probes read the list boxes at the time of the call, so they show edits that have not been
// set yet. Events are joined by commas, entries by a vertical bar.
void CSnapShotDlg::AddProbes() {
    mvxProbeValue("snpevents", [] { return listTexts(SNPDLG_EVENTS); });
    mvxProbeValue("snpentries", [] {
        std::string out;
        const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), SNPDLG_ENTRIES) : HWND();
        for (int i = 0, n = list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i)
            out += (i ? "|" : "") + lbText(list, i);
        return out;
    });
}

int CSnapShotDlg::Refresh(int mode, int flag) {
    return single().Refresh(EVT_K_SNAP, mode, flag, {int(SNPDLG_EVENTS), int(EVDLG_ID_PANELIST)});
}

void snpDlgGetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
    CSnapShotDlg::GetSettings(last, pane, detail, sort);
}

void snpDlgSetSettings(uint16_t last, int pane, int detail, int sort) {
    CSnapShotDlg::ApplySettings(last, pane, detail, sort);
}

// ---- the dialog

BOOL CSnapShotDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    evdlgCreateEventList(m_hWnd, SNPDLG_EVENTS, EVL_F_CONDLIST | EVL_F_BORDER, TRC_LIST_MAX);
    InitFrame();
    FillEntryControls();
    ::SendMessageA(m_hWnd, WM_FR_EVTLISTCHANGED, 0, 0);
    // Checks a radio button and hides the other two groups, which PlaceControls lays over the same
    // area. It also brings the entry buttons to their first state.
    ShowGroup(SNPDLG_REGISTER);
    return TRUE;
}

// The names put into the SFR combo here are also the only ones ReadEntry accepts for an SFR entry,
// so an incomplete fill makes valid names fail with SNP_E_BADSFR.
void CSnapShotDlg::FillEntryControls() {
    const HWND d = m_hWnd;
    evdlgFillRegNames(d, SNPDLG_REGNAME, SNPDLG_REGBANK, 0);
    const HWND sfr = ::GetDlgItem(d, SNPDLG_SFRNAME);
    wndComboLimitText(sfr, 31);
    char name[64];
    // SFR numbers are taken to run from 1 without gaps: the first nonzero return ends the fill,
    // and 0x4000 bounds the loop if none comes.
    for (uint16_t n = 1; n < 0x4000; ++n) {
        name[0] = 0;
        if (SfrNumToSym(30, 341, 1, n, name) != 0) break;
        wndComboAddString(sfr, name);
    }
    for (int id : {int(SNPDLG_START), int(SNPDLG_END)})
        ::SendMessageA(::GetDlgItem(d, id), EM_LIMITTEXT, 512, 0);
    const HWND size = ::GetDlgItem(d, SNPDLG_SIZE);
    wndComboLimitText(size, 15);
    // EntrySelected writes these same three words back into the field, and ReadEntry passes the
    // field's text to snpSizeOfName, so the spellings must stay in step.
    for (const char* s : {"Byte", "Word", "DWord"})
        wndComboAddString(size, s);
}

// The name row; the snap's events and the entries side by side with the
// list buttons below; the kind choice and the fields of the checked kind
// with the entry buttons; the command column; the pane below.
void CSnapShotDlg::PlaceControls() {
    const int m = 10, g = 6, lh = 16, fh = 22, lw = 250, listH = 5 * EVL_ITEM_H + 4;
    const int bh = SizeOf(IDOK, {0, 24}).cy;
    // The command buttons and the pane buttons share one column, so the widest of them sets its
    // width.
    int colW = 0;
    for (int id :
         {int(IDOK), int(EVDLG_ID_NEW), int(EVDLG_ID_SET), int(EVDLG_ID_ENABLE),
          int(EVDLG_ID_CLEAR), int(EVDLG_ID_RESTORE), int(IDCANCEL), 9, int(EVDLG_ID_EXPAND),
          int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)})
        colW = std::max<int>(colW, SizeOf(id, {80, 0}).cx);
    Place(100, m, m + 3, 90, lh);
    Place(EVDLG_NAME_ID, m + 90 + 8 + 18, m, 120, fh);
    int y = m + fh + g + 4;
    // Left edge of the right half: 10 + 250 + 10 = 270. The entry list, the fields and the entry
    // buttons all start here.
    const int rx = m + lw + m;
    Place(200, m, y, lw, lh);
    Place(SNPDLG_EVENTS, m, y + lh + 2, lw, listH);
    Place(300, rx, y, lw, lh);
    Place(SNPDLG_ENTRIES, rx, y + lh + 2, lw, listH);
    y += lh + 2 + listH + g;
    int x = m;
    // Four buttons and three gaps span both lists: (500 + 10 - 18) / 4 = 123, so the row runs from
    // 10 to 10 + 4 * 123 + 18 = 520, the right edge of the entry list.
    const int bw = (2 * lw + m - 3 * g) / 4;
    for (int id : {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN),
                   int(EVDLG_ID_REMOVE)}) {
        Place(id, x, y, bw, bh);
        x += bw + g;
    }
    y += bh + 2 * g;
    const int rowH = fh + g;
    Place(400, m, y, lw, lh + 3 * rowH + 4);
    // This relies on the three radio buttons having consecutive ids starting at SNPDLG_REGISTER;
    // their id order is their order on the screen.
    for (int i = 0; i < 3; ++i)
        Place(SNPDLG_REGISTER + i, m + 10, y + lh + 2 + i * rowH, lw - 20, fh);
    // The fields of the three kinds are placed over each other from the same y, since ShowGroup
    // leaves just one group visible. Fields start at 270 + 116 = 386 and are 134 wide, which ends
    // them at 520 as well.
    const int labelW = 110, fx = rx + labelW + 6, fw = lw - labelW - 6;
    Place(420, rx, y + 3, labelW, lh);
    Place(SNPDLG_REGNAME, fx, y, fw, fh);
    Place(422, rx, y + rowH + 3, labelW, lh);
    Place(SNPDLG_REGBANK, fx, y + rowH, fw, fh);
    Place(430, rx, y + 3, labelW, lh);
    Place(SNPDLG_SFRNAME, fx, y, fw, fh);
    Place(440, rx, y + 3, labelW, lh);
    Place(SNPDLG_START, fx, y, fw, fh);
    Place(442, fx - 14, y + rowH + 3, 10, lh);
    Place(SNPDLG_END, fx, y + rowH, fw, fh);
    Place(444, rx, y + 2 * rowH + 3, labelW, lh);
    Place(SNPDLG_SIZE, fx, y + 2 * rowH, fw, fh);
    y += lh + 3 * rowH + 4 + g;
    x = rx;
    // Four entry buttons fill the right half exactly: (250 - 18) / 4 = 58, and 4 * 58 + 18 = 250.
    const int ew = (lw - 3 * g) / 4;
    for (int id :
         {int(SNPDLG_INSERT), int(SNPDLG_CHANGE), int(SNPDLG_DELETE), int(SNPDLG_ENTRYRESTORE)}) {
        Place(id, x, y, ew, bh);
        x += ew + g;
    }
    const int bottom = y + bh;
    const int cx = rx + lw + m;
    const int colEnd = PlaceCommandColumn(cx, m, colW, bh);
    // The expand button lines up with the entry button row, unless the command column reaches
    // further down; then it goes at the column's end to avoid an overlap.
    const int expandY = std::max(colEnd, bottom - bh);
    Place(EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    // The pane starts below whichever ends lower, the entry buttons or the expand button.
    const int paneTop = std::max(bottom, expandY + bh) + g + 4;
    FitClient(cx + colW + m, PlacePane(paneTop, 2 * lw + m, cx, colW, bh));
}

std::vector<int> CSnapShotDlg::OwnLists() const {
    return {SNPDLG_EVENTS};
}

int CSnapShotDlg::TargetList() const {
    return SNPDLG_EVENTS;
}

// Can be called from code as well as after a click, because it sets the radio buttons itself.
// BM_SETCHECK sends no BN_CLICKED, so this does not run back into OnOwnCommand.
void CSnapShotDlg::ShowGroup(int radio) {
    const HWND d = m_hWnd;
    for (const Group& gr : kGroups) {
        const bool on = gr.radio == radio;
        ::SendMessageA(::GetDlgItem(d, gr.radio), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        // Hidden controls are disabled too, since a hidden but enabled control can still be
        // reached by its keyboard mnemonic. Ids without a control are passed over.
        for (int id = gr.first; id <= gr.last; ++id)
            if (const HWND c = ::GetDlgItem(d, id)) {
                ::ShowWindow(c, on ? SW_SHOW : SW_HIDE);
                ::EnableWindow(c, on);
            }
    }
    // Must follow the loop, as the button states depend on which radio button is checked now.
    UpdateEntryButtons();
}

// Falls back to the register kind when no radio button is checked, so callers always get a valid
// kind.
int CSnapShotDlg::CheckedKind() const {
    for (const Group& gr : kGroups)
        if (::SendMessageA(::GetDlgItem(m_hWnd, gr.radio), BM_GETCHECK, 0, 0) == BST_CHECKED)
            return gr.kind;
    return SNP_ENTRY_REG;
}

void CSnapShotDlg::UpdateEntryButtons() {
    const HWND d = m_hWnd;
    const HWND list = ::GetDlgItem(d, SNPDLG_ENTRIES);
    if (!list) return;
    const int kind = CheckedKind();
    bool filled = false;
    switch (kind) {
    case SNP_ENTRY_REG:
        filled = !itemText(d, SNPDLG_REGNAME).empty();
        break;
    case SNP_ENTRY_SFR:
        filled = !itemText(d, SNPDLG_SFRNAME).empty();
        break;
    default:
        // A memory entry needs a start and a size; the end may stay empty, as in ReadEntry.
        filled = !itemText(d, SNPDLG_START).empty() && !itemText(d, SNPDLG_SIZE).empty();
        break;
    }
    // The limit applies to each kind on its own, because the record has TRC_SNAP_USED slots per
    // kind and ReadFields stores no more than that. Change needs all that Insert needs, plus a
    // selection.
    const bool insert = lbCountItemData(list, kind) < TRC_SNAP_USED && filled;
    const bool selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0) >= 0;
    ::EnableWindow(::GetDlgItem(d, SNPDLG_INSERT), insert);
    ::EnableWindow(::GetDlgItem(d, SNPDLG_CHANGE), insert && selected);
    ::EnableWindow(::GetDlgItem(d, SNPDLG_DELETE), selected);
    ::EnableWindow(::GetDlgItem(d, SNPDLG_ENTRYRESTORE), selected);
}

// The selected entry copied into the fields of its kind.
void CSnapShotDlg::EntrySelected() {
    const HWND d = m_hWnd;
    const HWND list = ::GetDlgItem(d, SNPDLG_ENTRIES);
    const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel < 0) {
        UpdateEntryButtons();
        return;
    }
    // The item data holds the kind and the item text holds everything else, so the text is parsed
    // back into fields here and again in ReadFields. The entry format must therefore survive a
    // round trip through the parse functions.
    const int kind = int(::SendMessageA(list, LB_GETITEMDATA, WPARAM(sel), 0));
    const std::string text = lbText(list, int(sel));
    if (kind == SNP_ENTRY_MEM) {
        trcSnapMem m;
        // If the text does not parse, the fields keep their old contents, but the matching group
        // is still shown.
        if (snpParseMemEntry(text, &m)) {
            ::SetDlgItemTextA(d, SNPDLG_START, m.start.c_str());
            ::SetDlgItemTextA(d, SNPDLG_END, m.end.c_str());
            // The size is in bits: 16 gives Word, 32 gives DWord, and anything else is shown as
            // Byte.
            const char* full = m.size == 16 ? "Word" : m.size == 32 ? "DWord" : "Byte";
            ::SetDlgItemTextA(d, SNPDLG_SIZE, full);
        }
        // ShowGroup ends with UpdateEntryButtons, so the branches need no call of their own.
        ShowGroup(SNPDLG_MEMORY);
    } else if (kind == SNP_ENTRY_REG) {
        trcSnapReg r;
        if (snpParseRegEntry(text, &r)) {
            ::SetDlgItemTextA(d, SNPDLG_REGNAME, r.name);
            char bank[32] = "";
            // Bank 31 appears as the text of string 380 instead of a number; another bank, such as
            // 2, appears as "2".
            if (r.bank == 31)
                resLoadString(380, bank, sizeof bank);
            else
                std::snprintf(bank, sizeof bank, "%u", unsigned(r.bank));
            ::SetDlgItemTextA(d, SNPDLG_REGBANK, bank);
        }
        ShowGroup(SNPDLG_REGISTER);
    } else {
        ::SetDlgItemTextA(d, SNPDLG_SFRNAME, text.c_str());
        ShowGroup(SNPDLG_SFR);
    }
}

// Checks the fields of one kind and builds the list text from them. Returns 0 with the text set,
// or an error code with the text untouched; FocusEntryError maps the code to the field at fault.
int CSnapShotDlg::ReadEntry(int kind, std::string* text) {
    const HWND d = m_hWnd;
    if (kind == SNP_ENTRY_REG) {
        char name[64] = "";
        uint16_t bank = 0;
        if (const int rc = evdlgReadRegName(d, SNPDLG_REGNAME, SNPDLG_REGBANK, name, &bank))
            return rc;
        trcSnapReg r{};
        if (std::strlen(name) > TRC_NAME_MAX) return EVT_E_BADREGNAME;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        r.bank = bank;
        *text = snpRegEntryText(r);
        return 0;
    }
    if (kind == SNP_ENTRY_SFR) {
        const std::string name = itemText(d, SNPDLG_SFRNAME);
        const HWND combo = ::GetDlgItem(d, SNPDLG_SFRNAME);
        // The name must match a combo item, ignoring case. The item's spelling is stored, not the
        // typed one, so entries keep the spelling of the symbol table.
        for (int i = 0, n = int(wndComboGetCount(combo)); i < n; ++i) {
            // CB_GETLBTEXT takes no buffer size. The items fit because FillEntryControls added
            // them from a buffer of the same 64 bytes.
            char item[64] = "";
            ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(item));
            if (strcasecmp(item, name.c_str()) == 0 && std::strlen(item) <= TRC_NAME_MAX) {
                *text = item;
                return 0;
            }
        }
        return SNP_E_BADSFR;
    }
    trcSnapMem m;
    m.start = itemText(d, SNPDLG_START);
    m.end = itemText(d, SNPDLG_END);
    if (m.start.empty()) return SNP_E_BADSTART;
    const uint32_t start = addrValue(m.start);
    // Tested before the range, so that an unresolved name is reported as a missing symbol and not
    // as a bad start.
    if (start == EVT_NO_ADDR) return SNP_E_NOSYMBOL;
    if (start >= 0x10000) return SNP_E_BADSTART;
    if (!m.end.empty()) {
        // The end is inclusive of the start and may not pass 0xFFFF: start 0x100 with end 0x100 is
        // accepted, while end 0xFF gives SNP_E_BADEND. The texts are stored as typed; the values
        // serve only for these checks.
        const uint32_t end = addrValue(m.end);
        if (end == EVT_NO_ADDR || end > 0xFFFF || end < start) return SNP_E_BADEND;
    }
    m.size = snpSizeOfName(itemText(d, SNPDLG_SIZE).c_str());
    // A size of 0 means the name was not recognised, which covers an empty field too.
    if (!m.size) return SNP_E_BADSIZE;
    *text = snpMemEntryText(m);
    return 0;
}

// Adds the fields as a new entry or, with change set, puts them in place of the selected one. The
// fields are checked first, so an error leaves the list as it was.
void CSnapShotDlg::InsertEntry(bool change) {
    const HWND list = ::GetDlgItem(m_hWnd, SNPDLG_ENTRIES);
    const int kind = CheckedKind();
    std::string text;
    if (const int rc = ReadEntry(kind, &text)) {
        msgError(m_hWnd, rc, MB_OK);
        FocusEntryError(rc, true);
        return;
    }
    const int sel = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (change && sel < 0) return;
    int at = lbInsertItem(list, sel, LPARAM(kind), text.c_str());
    // The old entry is removed only once the new one is in, so a failed insert loses nothing. This
    // depends on the new item landing behind the selected one: with sel 2 it goes to 3, the old
    // item 2 is deleted, and the new one moves up to 2.
    if (change && at >= 0) {
        ::SendMessageA(list, LB_DELETESTRING, WPARAM(sel), 0);
        at = sel;
    }
    if (at >= 0) ::SendMessageA(list, LB_SETCURSEL, WPARAM(at), 0);
    ContentsChanged();
    UpdateEntryButtons();
}

void CSnapShotDlg::DeleteEntry() {
    const HWND list = ::GetDlgItem(m_hWnd, SNPDLG_ENTRIES);
    const int sel = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (sel < 0) return;
    ::SendMessageA(list, LB_DELETESTRING, WPARAM(sel), 0);
    const int n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    // Selects the entry that moved into the gap, or the last one if the end was deleted: of three
    // entries with sel 2, two remain and min(2, 1) selects 1. LB_SETCURSEL sends no LBN_SELCHANGE,
    // so the fields keep their text.
    if (n > 0) ::SendMessageA(list, LB_SETCURSEL, WPARAM(std::min(sel, n - 1)), 0);
    ContentsChanged();
    UpdateEntryButtons();
}

// The stored entries back; the event list as edited.
void CSnapShotDlg::RestoreEntries() {
    const HWND events = ::GetDlgItem(m_hWnd, SNPDLG_EVENTS);
    // The load request below refreshes the events as well as the entries, so the edited event
    // numbers are saved first and put back afterwards.
    uint16_t kept[TRC_LIST_MAX + 1] = {};
    evlGetCondNumbers(events, kept, TRC_LIST_MAX + 1);
    uint16_t request = 0;
    // The load message carries the event number in the low word and the kind in the high word. It
    // is sent, not posted, because the reload must be over before the event list is emptied and
    // refilled.
    const uint16_t number = evdlgNameState(m_hWnd, EVT_K_SNAP, &request);
    ::SendMessageA(m_hWnd, WM_EV_LOADSNAP, 0,
                   LPARAM(uint32_t(number) | uint32_t(EVT_K_SNAP) << 16));
    ::SendMessageA(events, LB_RESETCONTENT, 0, 0);
    evlAddCondNumbers(events, kept);
    ::InvalidateRect(events, nullptr, TRUE);
    UpdateEntryButtons();
}

// Shows a stored snap in both lists. Number 0 only empties the lists and the name and address
// fields; the bank and size fields keep their text in either case.
void CSnapShotDlg::LoadEvent(uint16_t number) {
    const HWND d = m_hWnd;
    const HWND events = ::GetDlgItem(d, SNPDLG_EVENTS), list = ::GetDlgItem(d, SNPDLG_ENTRIES);
    if (!events || !list) return;
    ::SendMessageA(events, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (int id : {int(SNPDLG_REGNAME), int(SNPDLG_SFRNAME), int(SNPDLG_START), int(SNPDLG_END)})
        ::SetDlgItemTextA(d, id, "");
    if (number) {
        std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
        if (!rec) return;
        // The number is the key for dbTrcEvtToRecord, so it must be set before the call.
        rec->number = number;
        dbTrcEvtToRecord(rec.get());
        // All stored event lists are merged into the one list box. ReadFields writes them back
        // into the first list only.
        for (const auto& l : rec->snapLists)
            evlAddCondNumbers(events, l);
        // For each kind the first empty slot ends the row, which fits the gapless filling in
        // ReadFields. Entries come back grouped as registers, SFRs and memory, whatever their
        // order was before they were set.
        for (int j = 0; j < TRC_SNAP_USED && rec->regs[j].name[0]; ++j)
            lbInsertItem(list, -1, SNP_ENTRY_REG, snpRegEntryText(rec->regs[j]).c_str());
        for (int j = 0; j < TRC_SNAP_USED && rec->sfrs[j][0]; ++j)
            lbInsertItem(list, -1, SNP_ENTRY_SFR, rec->sfrs[j]);
        for (int j = 0; j < TRC_SNAP_USED && !rec->mem[j].start.empty(); ++j)
            lbInsertItem(list, -1, SNP_ENTRY_MEM, snpMemEntryText(rec->mem[j]).c_str());
    }
    ::InvalidateRect(events, nullptr, TRUE);
    UpdateEntryButtons();
}

void CSnapShotDlg::AfterSync() {
    UpdateEntryButtons();
}

void CSnapShotDlg::ClearContents() {
    ::SendMessageA(::GetDlgItem(m_hWnd, SNPDLG_EVENTS), LB_RESETCONTENT, 0, 0);
    ::SendMessageA(::GetDlgItem(m_hWnd, SNPDLG_ENTRIES), LB_RESETCONTENT, 0, 0);
    UpdateEntryButtons();
}

// Only the two lists count; text typed into the entry fields but not inserted does not make the
// contents non-empty.
bool CSnapShotDlg::ContentsEmpty() const {
    for (int id : {int(SNPDLG_EVENTS), int(SNPDLG_ENTRIES)}) {
        const HWND l = ::GetDlgItem(m_hWnd, id);
        if (l && ::SendMessageA(l, LB_GETCOUNT, 0, 0) > 0) return false;
    }
    return true;
}

// Fills a fresh record from the name field and the two lists, not from the entry fields. Returns 0
// or the first error; the record may be partly filled on an error.
int CSnapShotDlg::ReadFields(evtTrcRec* rec, std::string* name) {
    *rec = evtTrcRec{};
    *name = NameField();
    if (const int rc = evdlgCheckName(*name, EVT_K_SNAP, &rec->number)) return rc;
    evlGetCondNumbers(::GetDlgItem(m_hWnd, SNPDLG_EVENTS), rec->snapLists[0], TRC_LIST_MAX + 1);
    // A snap needs at least one event. An empty entry list is not refused at this point.
    if (!rec->snapLists[0][0]) return TRC_E_NOCOND;
    const HWND list = ::GetDlgItem(m_hWnd, SNPDLG_ENTRIES);
    // One counter per kind, so mixed entries land in their own tables without gaps. A register or
    // memory counter moves on only after a successful parse, so a slot that failed is used again
    // by the next entry.
    int nr = 0, ns = 0, nm = 0;
    for (int i = 0, n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
        const int kind = int(::SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0));
        const std::string text = lbText(list, i);
        if (kind == SNP_ENTRY_REG && nr < TRC_SNAP_USED) {
            if (snpParseRegEntry(text, &rec->regs[nr])) ++nr;
        } else if (kind == SNP_ENTRY_SFR && ns < TRC_SNAP_USED && text.size() <= TRC_NAME_MAX) {
            std::snprintf(rec->sfrs[ns++], TRC_NAME_MAX + 1, "%s", text.c_str());
        } else if (kind == SNP_ENTRY_MEM && nm < TRC_SNAP_USED) {
            if (snpParseMemEntry(text, &rec->mem[nm])) ++nm;
        }
    }
    return 0;
}

// The record stays owned here and is freed on return, so evdlgSetTrcRecord gets it for the length
// of the call only.
int CSnapShotDlg::SetEvent() {
    std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
    if (!rec) return EVT_E_NOMEMORY;
    std::string name;
    if (const int rc = ReadFields(rec.get(), &name)) return rc;
    return evdlgSetTrcRecord(m_hWnd, rec.get(), name, EVT_K_SNAP);
}

// Moves the focus to the control an error code belongs to. With fromPanel set, as from
// InsertEntry, an unlisted code leaves the focus alone; otherwise it goes to the name field.
void CSnapShotDlg::FocusEntryError(int rc, bool fromPanel) {
    // Focuses an edit field and marks its whole text, so that typing replaces the bad value.
    const auto select = [this](int id) {
        Focus(id);
        ::SendMessageA(::GetDlgItem(m_hWnd, id), EM_SETSEL, 0, -1);
    };
    if ((rc >= 1026 && rc <= 1029) || rc == TRC_E_NOCOND) {
        Focus(SNPDLG_EVENTS);
    } else if (rc == SNP_E_BADSFR) {
        Focus(SNPDLG_SFRNAME);
    } else if (rc == SNP_E_BADSTART || rc == SNP_E_NOSYMBOL) {
        select(SNPDLG_START);
    } else if (rc == SNP_E_BADEND) {
        select(SNPDLG_END);
    } else if (rc == SNP_E_BADSIZE) {
        Focus(SNPDLG_SIZE);
    } else if (rc == 16395) {
        Focus(SNPDLG_ENTRIES);
    } else if (rc == EVT_E_BADREGNAME) {
        Focus(SNPDLG_REGNAME);
    } else if (rc == EVT_E_BADREGBANK) {
        Focus(SNPDLG_REGBANK);
    } else if (!fromPanel) {
        Focus(EVDLG_NAME_ID);
    }
}

void CSnapShotDlg::FocusOnError(int rc) {
    FocusEntryError(rc, false);
}

BOOL CSnapShotDlg::OnOwnCommand(int id, UINT code) {
    switch (id) {
    case SNPDLG_REGISTER:
    case SNPDLG_SFR:
    case SNPDLG_MEMORY:
        if (code == BN_CLICKED) ShowGroup(id);
        return TRUE;
    case SNPDLG_ENTRIES:
        // Other notifications of the entry list only refresh the buttons, so that fields being
        // edited are not overwritten.
        if (code == LBN_SELCHANGE)
            EntrySelected();
        else
            UpdateEntryButtons();
        return TRUE;
    case SNPDLG_REGNAME:
    case SNPDLG_REGBANK:
    case SNPDLG_SFRNAME:
    case SNPDLG_SIZE:
        if (code == CBN_SELCHANGE) {
            // At CBN_SELCHANGE the combo's edit text is still the old one. The click on the
            // matching radio button is therefore posted: by the time it reaches ShowGroup,
            // UpdateEntryButtons reads the new text.
            const int radio = id == SNPDLG_SFRNAME ? SNPDLG_SFR
                              : id == SNPDLG_SIZE  ? SNPDLG_MEMORY
                                                   : SNPDLG_REGISTER;
            ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), 0);
        } else {
            UpdateEntryButtons();
        }
        return TRUE;
    case SNPDLG_START:
    case SNPDLG_END:
        // Runs on each notification, so Insert and Change follow the typing in the address fields.
        UpdateEntryButtons();
        return TRUE;
    case SNPDLG_INSERT:
    case SNPDLG_CHANGE:
        if (code == BN_CLICKED) InsertEntry(id == SNPDLG_CHANGE);
        return TRUE;
    case SNPDLG_DELETE:
        if (code == BN_CLICKED) DeleteEntry();
        return TRUE;
    case SNPDLG_ENTRYRESTORE:
        if (code == BN_CLICKED) RestoreEntries();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CSnapShotDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_FR_AFTERDOWNLOAD && m_hWnd) {
        SyncName();
        return 0;
    }
    // The Delete key in the entry list works like the Delete button. It does not depend on the
    // button's state, as DeleteEntry itself returns when nothing is selected.
    if (msg == WM_VKEYTOITEM && LOWORD(wp) == VK_DELETE &&
        HWND(static_cast<uint32_t>(lp)) == ::GetDlgItem(m_hWnd, SNPDLG_ENTRIES)) {
        DeleteEntry();
        // The value -2 tells the list box that the key has been dealt with and needs no further
        // action.
        return -2;
    }
    return CEvtKindDlgBase::WindowProc(msg, wp, lp);
}
