// The flash self-programming option: the record on the target, the Flash
// Option dialog (template 1164) and the "Flash Option" section.
#include "flashopt.h"
#include "res/tgtopt_ids.h"

#include "app/dlgbase.h"
#include "app/help.h"
#include "msg/msgreport.h"
#include "session/connect.h"

#include <mvxcore.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Moves one flash option record between the target, the dialog and a section of the project file.
// The dialog reads the record into m_rec, shows it, and on OK rebuilds it from the controls and
// writes it back; the section reader also builds a record and writes it. The rows of kRows tie an
// error box to its combo, its byte in the record and its codes, and drive filling, showing,
// enabling and collecting alike. g_advanced holds the word the target does not receive: a
// successful flashWriteTarget stores it and flashReadTarget hands it back.
enum : int { E_ILLEGAL_NUMBER = 0xF006 };
enum : int {
    S_SECTION = 5650,
    T_SELF = 5651,
    T_ADVANCED = 5653,
    T_ERRORS1 = 5654,
    T_FLMD0 = 5655,
    T_SECURITY = 5656,
    T_ERRORS2 = 5658,
    T_ERRORS3 = 5659,
};
// The two items that carry the record: the first holds words 0-3, the second words 4-8.
enum : uint16_t { ITEM_HEAD = 0x140, ITEM_ERRORS = 0x141 };
enum : uint32_t { BOARD_FORCES_FLMD0 = 0x8000 };
constexpr int kHelpFlashOpt = 91;

uint32_t g_advanced = 0;       // the remembered "Advanced" state
// Cleared at the start of each use, so nothing passes from a save to a later load through it.
flashOptRecord g_sectionRec{}; // the section reader's and writer's record

// One macro function: its check box (the combo follows it), the record
// word (1-3 for errors 1-3) and byte, and its codes' texts for each flash macro kind.
struct ErrorRow {
    // The combo's id is taken as box + 1, so the resource ids must stay in such pairs.
    int box;
    // The shift is the lowest bit of the byte: code 0x1B with word 1 and shift 24 is stored as
    // 0x1B000000 in errors1.
    int word, shift;
    const char* const* listA; // spec 0x30001
    const char* const* listB; // spec 0x40001
};

// Just the terminator. ShowRecord takes a null first entry to mean that the function has no codes
// for this macro kind.
const char* const kNone[] = {nullptr};
const char* const kEraseA[] = {"0x05(Parameter Error)", "0x1A(Erase Error)", nullptr};
const char* const kEraseB[] = {"0x05(Parameter Error)", "0x10(Protect Error)", "0x1A(Erase Error)",
                               "0x1F(Stop by Interrupt)", nullptr};
const char* const kIVerifyA[] = {"0x05(Parameter Error)", "0x1B(Inside Verify Error)", nullptr};
const char* const kIVerifyB[] = {"0x05(Parameter Error)", "0x1B(Inside Verify Error)",
                                 "0x1F(Stop by Interrupt)", nullptr};
const char* const kWriteA[] = {"0x05(Parameter Error)", "0x18(FLMD Error)", "0x1C(Write Error)",
                               nullptr};
const char* const kWriteB[] = {"0x05(Parameter Error)", "0x10(Protect Error)", "0x1C(Write Error)",
                               "0x1F(Stop by Interrupt)", nullptr};
const char* const kBlankA[] = {"0x05(Parameter Error)", "0x1B(Blank Check Error)", nullptr};
const char* const kBlankB[] = {"0x05(Parameter Error)", "0x1B(Blank Check Error)",
                               "0x1F(Stop by Interrupt)", nullptr};
const char* const kSetInfoA[] = {"0x05(Parameter Error)", "0x18(FLMD Error)",
                                 "0x1B(Inside Verify Error)", "0x1C(Write Error)", nullptr};
const char* const kSetInfoB[] = {"0x05(Parameter Error)",
                                 "0x10(Protect Error)",
                                 "0x1A(Erase Error)",
                                 "0x1B(Inside Verify Error)",
                                 "0x1C(Write Error)",
                                 "0x1F(Stop by Interrupt)",
                                 nullptr};
const char* const kParamOnly[] = {"0x05(Parameter Error)", nullptr};
const char* const kGetInfoB[] = {"0x05(Parameter Error)", "0x20(Read Error)", nullptr};
const char* const kEepWriteA[] = {"0x05(Parameter Error)", "0x18(FLMD Error)",  "0x1C(Write Error)",
                                  "0x1D(MRG12 Error)",     "0x1E(Blank Error)", nullptr};
const char* const kEepWriteB[] = {"0x05(Parameter Error)",
                                  "0x10(Protect Error)",
                                  "0x1C(Write Error)",
                                  "0x1D(MRG12 Error)",
                                  "0x1E(Blank Error)",
                                  "0x1F(Stop by Interrupt)",
                                  nullptr};

// The bytes without a row, the top one of errors2 and the lower two of errors3, become 0 when OK
// rebuilds the record. The message map covers the boxes as one id range from the first row to the
// last, so a new box needs an id inside it.
const ErrorRow kRows[] = {
    {IDC_FO_BLOCKERASE, 1, 0, kEraseA, kEraseB},
    {IDC_FO_BLOCKIVERIFY, 1, 8, kIVerifyA, kIVerifyB},
    {IDC_FO_WORDWRITE, 1, 16, kWriteA, kWriteB},
    {IDC_FO_BLANKCHECK, 1, 24, kBlankA, kBlankB},
    {IDC_FO_SETINFO, 2, 0, kSetInfoA, kSetInfoB},
    {IDC_FO_ENV, 2, 8, kParamOnly, kNone},
    {IDC_FO_GETINFO, 2, 16, kParamOnly, kGetInfoB},
    {IDC_FO_EEPWRITE, 3, 16, kEepWriteA, kEepWriteB},
    {IDC_FO_EEPERASE, 3, 24, kEraseA, kNone},
};

// The index is the bit number in the security word: index 4, the boot block, stands for 1 << 4 =
// 0x10.
const int kSecurity[] = {IDC_FO_CHIPERASE, IDC_FO_SECBLOCKERASE, IDC_FO_PROGRAM, IDC_FO_READ,
                         IDC_FO_BOOTBLOCK};

// An unknown macro kind gets the empty list, not null, so callers can walk the result without a
// test.
const char* const* listOf(const ErrorRow& r, uint32_t spec) {
    return spec == FLASH_SPEC_A ? r.listA : spec == FLASH_SPEC_B ? r.listB : kNone;
}

uint32_t* wordOf(flashOptRecord* rec, int word) {
    // Any number other than 1 and 2 selects errors3.
    return word == 1 ? &rec->errors1 : word == 2 ? &rec->errors2 : &rec->errors3;
}

// A code's text ("0x1A(Erase Error)" or "1A"): the hexadecimal number
// before the first "("; -1 when it is none.
long parseCode(const char* text) {
    std::string t(text);
    // Without a "(" find gives npos and substr keeps the whole text, so a typed "1A" takes the
    // same path as a list entry.
    t = t.substr(0, t.find('('));
    const size_t b = t.find_first_not_of(" \t");
    const size_t e = t.find_last_not_of(" \t");
    if (b == std::string::npos) return -1;
    t = t.substr(b, e - b + 1);
    char* end = nullptr;
    // Base 16 accepts an optional "0x", so "0x1A" and "1A" both give 26.
    const unsigned long v = std::strtoul(t.c_str(), &end, 16);
    // Text left after the number, as in "1G", is refused. The limit here is wider than a byte;
    // OnOK narrows it to 255.
    if (*end || !std::isxdigit(static_cast<unsigned char>(t.back())) || v > 0xFFFF) return -1;
    return long(v);
}

bool boardForcesFlmd0() {
    return (appBoardInfo().flags & BOARD_FORCES_FLMD0) != 0;
}

bool checked(HWND d, int id) {
    return IsDlgButtonChecked(d, id) == BST_CHECKED;
}
void check(HWND d, int id, bool on) {
    CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void enable(HWND d, int id, bool on) {
    ::EnableWindow(::GetDlgItem(d, id), on);
}
bool enabled(HWND d, int id) {
    // A control that does not exist counts as disabled.
    HWND c = ::GetDlgItem(d, id);
    return c && ::IsWindowEnabled(c);
}

class CFlashOptionDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_FLASHOPT };
    explicit CFlashOptionDlg(CWnd* parent) : CModalDlgBase(UINT(IDD), parent) {
        m_helpId = kHelpFlashOpt;
        flashClearOptions(&m_rec);
    }
    BOOL OnInitDialog() override;
    void OnOK() override;
    flashOptRecord m_rec{};

  protected:
    void OnRestore();
    void OnHelp();
    void OnBox() { ApplyRules(); }
    void OnErrorBox(UINT) { ApplyRules(); }
    DECLARE_MESSAGE_MAP()

  private:
    void FillLists();
    void ShowRecord();
    void ApplyRules();
    // Set once the target's record was read; until then Restore does nothing, as there is no
    // record to go back to.
    bool m_read = false;
};

BEGIN_MESSAGE_MAP(CFlashOptionDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_FO_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_FO_HELP, OnHelp)
ON_BN_CLICKED(IDC_FO_ENABLE, OnBox)
ON_BN_CLICKED(IDC_FO_ADVANCED, OnBox)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FO_BLOCKERASE, IDC_FO_EEPERASE, OnErrorBox)
END_MESSAGE_MAP()

BOOL CFlashOptionDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    // After a failed read the dialog stays open with its lists unfilled and m_read false.
    if (int rc = flashReadTarget(&m_rec)) {
        msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
        return TRUE;
    }
    m_read = true;
    // The order matters: the selections need filled lists, and the rules work on the check marks
    // ShowRecord sets.
    FillLists();
    ShowRecord();
    ApplyRules();
    return TRUE;
}

void CFlashOptionDlg::FillLists() {
    for (const ErrorRow& r : kRows) {
        const HWND combo = ::GetDlgItem(m_hWnd, r.box + 1);
        ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (const char* const* t = listOf(r, m_rec.spec); *t; ++t)
            ::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(*t));
    }
}

void CFlashOptionDlg::ShowRecord() {
    const HWND d = m_hWnd;
    check(d, IDC_FO_ENABLE, m_rec.flags & 1);
    check(d, IDC_FO_ADVANCED, m_rec.advanced != 0);
    // The box is the inverse of the word: checked means 0, which generates the FLMD0 error.
    check(d, IDC_FO_FLMD0, (m_rec.flmd0 & 1) == 0);
    for (const ErrorRow& r : kRows) {
        // Shifts the row's byte down and masks it: errors1 = 0x001C0000 gives 0x1C for the row
        // with shift 16.
        const uint32_t code = (*wordOf(&m_rec, r.word) >> r.shift) & 0xFF;
        const HWND combo = ::GetDlgItem(d, r.box + 1);
        // A function without codes for this macro kind shows unchecked even when its byte is set,
        // and OK then leaves that byte 0.
        const bool has = listOf(r, m_rec.spec)[0] != nullptr;
        check(d, r.box, has && code != 0);
        int found = -1;
        // Codes are compared as numbers, so the spelling of a list entry does not matter. The
        // lists hold no code 0, so a zero byte finds nothing and ends in the branch that empties
        // the combo.
        for (const char* const* t = listOf(r, m_rec.spec); *t && found < 0; ++t)
            if (parseCode(*t) == long(code)) found = int(t - listOf(r, m_rec.spec));
        if (found >= 0) {
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(found), 0);
        } else if (code) {
            // A code outside the list is shown as text that parseCode can read back: 0x2A becomes
            // "0x2a" and again 42 on OK.
            char text[16];
            std::snprintf(text, sizeof text, "%#02x", unsigned(code));
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(-1), 0);
            ::SetWindowTextA(combo, text);
        } else {
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(-1), 0);
            ::SetWindowTextA(combo, "");
        }
    }
    for (int i = 0; i < 5; ++i)
        check(d, kSecurity[i], (m_rec.security >> i) & 1);
}

// Sets the enabled states from the check marks, the macro kind and the board. It runs after each
// click on a governing box, so it must give the same result when repeated.
void CFlashOptionDlg::ApplyRules() {
    const HWND d = m_hWnd;
    const uint32_t spec = m_rec.spec;
    enable(d, IDC_FO_ADVANCED, checked(d, IDC_FO_ENABLE));
    // Reads the state set on the line before: switching the emulation off disables everything
    // below even while "Advanced" keeps its check mark.
    const bool a = enabled(d, IDC_FO_ADVANCED) && checked(d, IDC_FO_ADVANCED);
    // These depend on "Advanced" alone; the boxes with a further condition follow one by one.
    for (int id : {IDC_FO_ERRGROUP, IDC_FO_SECGROUP, IDC_FO_BLOCKERASE, IDC_FO_BLOCKIVERIFY,
                   IDC_FO_WORDWRITE, IDC_FO_BLANKCHECK, IDC_FO_SETINFO, IDC_FO_GETINFO,
                   IDC_FO_EEPWRITE, IDC_FO_CHIPERASE, IDC_FO_SECBLOCKERASE, IDC_FO_PROGRAM})
        enable(d, id, a);
    // This function and the next have no codes for kind B, matching the kNone entries in kRows.
    enable(d, IDC_FO_ENV, a && spec != FLASH_SPEC_B);
    enable(d, IDC_FO_EEPERASE, a && spec != FLASH_SPEC_B);
    enable(d, IDC_FO_FLMD0, a && !boardForcesFlmd0());
    // The user cannot change this box, but it still shows bit 3 of the security word, and OK takes
    // the bit from its check mark.
    enable(d, IDC_FO_READ, false);
    enable(d, IDC_FO_BOOTBLOCK, a && spec != FLASH_SPEC_A);
    for (const ErrorRow& r : kRows) {
        const HWND combo = ::GetDlgItem(d, r.box + 1);
        const bool on = enabled(d, r.box) && checked(d, r.box);
        // The state before the change tells a combo just switched on from one already in use. Only
        // the former gets the first code as a default, so a text the user has emptied is not
        // refilled when another box is clicked.
        const bool was = ::IsWindowEnabled(combo);
        ::EnableWindow(combo, on);
        if (on && !was && ::GetWindowTextLengthA(combo) == 0 &&
            ::SendMessageA(combo, CB_GETCOUNT, 0, 0) > 0)
            ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
}

// The record is built into the dialog's own: a refused code leaves it
// partly built, as Restore then shows.
void CFlashOptionDlg::OnOK() {
    const HWND d = m_hWnd;
    // Clearing the record also zeroes spec, which the lists and rules still need if the dialog
    // stays open, so it is carried over.
    const uint32_t spec = m_rec.spec;
    flashClearOptions(&m_rec);
    m_rec.spec = spec;
    m_rec.flags = checked(d, IDC_FO_ENABLE) ? 1 : 0;
    // With the emulation off the other words keep their cleared values, whatever the disabled
    // controls show.
    if (m_rec.flags) {
        m_rec.advanced = checked(d, IDC_FO_ADVANCED) ? 1 : 0;
        if (m_rec.advanced) {
            if (boardForcesFlmd0()) {
                // Here the board decides: bit 1 records that, and the FLMD0 box is ignored.
                m_rec.flags |= 2;
                m_rec.flmd0 = 1;
            } else {
                m_rec.flmd0 = checked(d, IDC_FO_FLMD0) ? 0 : 1;
            }
            for (const ErrorRow& r : kRows) {
                // An unchecked function leaves its byte 0, which means no error.
                if (!checked(d, r.box)) continue;
                char text[64] = {};
                ::GetDlgItemTextA(d, r.box + 1, text, sizeof text);
                const long v = parseCode(text);
                // Covers three refusals: -1 for text that is no number, 0 because it would mean no
                // error, and values above 255 because they would spill into the neighbouring byte.
                if (v <= 0 || v > 255) {
                    msgReportEx(d, E_ILLEGAL_NUMBER, nullptr, nullptr, MB_OK);
                    dlgFocusCombo(this, r.box + 1);
                    return;
                }
                *wordOf(&m_rec, r.word) |= uint32_t(v) << r.shift;
            }
            // Looks at the check marks, not the enabled states, so bits shown in disabled boxes
            // are kept.
            for (int i = 0; i < 5; ++i)
                if (checked(d, kSecurity[i])) m_rec.security |= 1u << i;
        }
    }
    // The target keeps no spec of ours: the word goes as 0.
    flashOptRecord out = m_rec;
    out.spec = 0;
    // On an error the dialog stays open; m_rec still has its spec because only the copy was
    // changed.
    if (int rc = flashWriteTarget(&out)) {
        msgReportEx(d, rc, nullptr, nullptr, MB_OK);
        return;
    }
    EndDialog(IDOK);
}

void CFlashOptionDlg::OnRestore() {
    if (!m_read) return;
    ShowRecord();
    ApplyRules();
}

void CFlashOptionDlg::OnHelp() {
    helpShowError(m_hWnd, kHelpFlashOpt, 0);
}

} // namespace

void flashClearOptions(flashOptRecord* rec) {
    *rec = flashOptRecord{};
    // A 0 here would ask for an FLMD0 error, so the neutral record needs a 1.
    rec->flmd0 = 1;
}

int flashReadTarget(flashOptRecord* rec) {
    // The record is handled as an array of words, so the order of its fields is the target's
    // layout. Word 4 is flmd0, where the second item begins; word 9, advanced, lies outside both
    // items.
    auto* w = reinterpret_cast<uint32_t*>(rec);
    uint16_t count = 4;
    if (int rc = CfgSocUnitInfo2(1, ITEM_HEAD, &count, w)) return rc;
    count = 5;
    if (int rc = CfgSocUnitInfo2(1, ITEM_ERRORS, &count, w + 4)) return rc;
    // Filled in only when both items were read; after an error the record may hold the first item
    // alone.
    rec->advanced = g_advanced;
    return 0;
}

int flashIsEmulating() {
    flashOptRecord r{};
    return flashReadTarget(&r) == 0 && (r.flags & 1) ? 1 : 0;
}

int flashWriteTarget(const flashOptRecord* rec) {
    // The call that reads also writes and takes a writable buffer, so the caller's const record is
    // copied first.
    flashOptRecord copy = *rec;
    auto* w = reinterpret_cast<uint32_t*>(&copy);
    uint16_t count = 4;
    if (int rc = CfgSocUnitInfo2(0, ITEM_HEAD, &count, w)) return rc;
    count = 5;
    if (int rc = CfgSocUnitInfo2(0, ITEM_ERRORS, &count, w + 4)) return rc;
    // Remembered only after both items were accepted, so a failed write leaves the earlier state
    // in place.
    g_advanced = rec->advanced;
    return 0;
}

int flashWriteCleared() {
    flashOptRecord r;
    flashClearOptions(&r);
    return flashWriteTarget(&r);
}

int flashRunOptionDlg(HWND parent) {
    CFlashOptionDlg dlg(CWnd::FromHandle(parent));
    return int(dlg.DoModal());
}

int flashSaveProject(prjKeyCtx* ctx) {
    if (appIsOcdBoard()) return 0;
    flashClearOptions(&g_sectionRec);
    // A failed read is not reported and comes before the deletion below, so the section in the
    // file stays as it was.
    if (flashReadTarget(&g_sectionRec) != 0) return 0;
    prjSetSection(ctx, S_SECTION);
    // A null key deletes the whole section. The writer may stop after one or two keys, and older
    // ones would otherwise survive beside them.
    WritePrivateProfileStringA(ctx->section, nullptr, nullptr, ctx->path);
    const flashOptRecord& r = g_sectionRec;
    int rc = prjWriteOnOffTmpl(ctx, T_SELF, r.flags & 1);
    // With the emulation off the section holds this single key; with "Advanced" off it holds two.
    if (rc || !(r.flags & 1)) return rc;
    rc = prjWriteOnOffTmpl(ctx, T_ADVANCED, r.advanced != 0);
    if (rc || !r.advanced) return rc;
    auto hex = [&](int tmpl, uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "0x%x", unsigned(v));
        return prjWriteTmpl(ctx, tmpl, t);
    };
    char flmd0[16];
    std::snprintf(flmd0, sizeof flmd0, "%d", int(r.flmd0));
    // The chain stops at the first key that fails, and rc then holds that error.
    if ((rc = hex(T_ERRORS1, r.errors1)) || (rc = hex(T_ERRORS2, r.errors2)) ||
        (rc = hex(T_ERRORS3, r.errors3)) || (rc = prjWriteTmpl(ctx, T_FLMD0, flmd0)))
        return rc;
    return hex(T_SECURITY, r.security);
}

int flashLoadProject(prjKeyCtx* ctx) {
    if (appIsOcdBoard()) return 0;
    prjSetReadSection(ctx, S_SECTION);
    flashClearOptions(&g_sectionRec);
    flashOptRecord& r = g_sectionRec;
    r.flags = prjReadOnOff(ctx, T_SELF) ? 1 : 0;
    // Read only with the emulation on; otherwise advanced stays 0 and the detail keys below are
    // not looked at.
    if (r.flags) r.advanced = prjReadOnOff(ctx, T_ADVANCED) ? 1 : 0;
    if (r.advanced) {
        // An absent key keeps the cleared record's value.
        auto hex = [&](int tmpl, uint32_t* v) {
            char buf[PRJ_TEXT_MAX];
            if (prjReadKey(ctx, tmpl, buf, sizeof buf) == 0)
                *v = uint32_t(std::strtoul(buf, nullptr, 16));
        };
        hex(T_ERRORS1, &r.errors1);
        // Written in decimal but read in base 16; the dialog's values 0 and 1 are the same in
        // both.
        hex(T_FLMD0, &r.flmd0);
        hex(T_SECURITY, &r.security);
        hex(T_ERRORS2, &r.errors2);
        hex(T_ERRORS3, &r.errors3);
    }
    // The write also makes r.advanced the remembered state, which the dialog shows when it next
    // opens.
    return flashWriteTarget(&r);
}
