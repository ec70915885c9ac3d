#include "configdlg.h"

#include "confboard.h"
#include "confclock.h"
#include "confdlg.h"
#include "conffailsafe.h"
#include "confid.h"
#include "confsettings.h"
#include "conftarget.h"
#include "fdlgproject.h"

#include "app/about.h"
#include "app/frame.h"
#include "app/help.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "stubs/stubs.h"
#include "util/nodelist.h"
#include "util/utl.h"
#include "util/values.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

int g_mode = 1;
std::string g_chip;
std::string g_chosenProject;
HLST g_list = 0;
HWND g_wnd{};
// The main clock's controls and the enabled states remembered the first
// time the port logic runs in this program's run.
const int kClockCtl[6] = {IDC_CONF_MAIN_GROUP, IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_EXT, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_UNIT};
bool g_clockRemembered = false;
BOOL g_clockEnabled[6] = {};
// The record's port index and the device sizes the lists were filled with.
uint16_t g_port = 0;

void enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }
bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
void show(HWND d, int id, bool on) { ShowWindow(GetDlgItem(d, id), on ? SW_SHOW : SW_HIDE); }
void check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

std::string resText(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

LRESULT send(HWND d, int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendDlgItemMessageA(d, id, msg, wp, lp); }

// Selects TEXT in a list; false (no selection) when it has none.
bool selectText(HWND d, int id, const std::string& text) {
    const LRESULT at = send(d, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
    send(d, id, CB_SETCURSEL, WPARAM(at), 0);
    return at >= 0;
}

std::string selected(HWND d, int id) {
    const LRESULT sel = send(d, id, CB_GETCURSEL);
    if (sel < 0) return {};
    char buf[300] = "";
    send(d, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(buf));
    return buf;
}

std::string chipOf(HWND d) {
    char text[257] = "";
    GetDlgItemTextA(d, IDC_CONF_CHIP, text, sizeof text);
    char chip[257] = "";
    confValidateChip(text, chip);
    return chip;
}

std::string devFileOf(HWND d) {
    char path[MAX_PATH] = "";
    const std::string chip = chipOf(d);
    if (!chip.empty()) confGetDevFilePath(chip.c_str(), path);
    return path;
}

// ---- Size lists ----

struct DeviceSizes {
    bool ok = false;
    uint32_t romKb = 0, ram = 0, bankKb = 0, xram = 0;
};

DeviceSizes deviceSizes(HWND d) {
    DeviceSizes s;
    s.ok = confGetDeviceSizes(devFileOf(d).c_str(), &s.romKb, &s.ram, &s.bankKb, &s.xram) == 0;
    return s;
}

std::string sizeText(uint32_t v, bool own) { return std::to_string(v) + (own ? "*" : ""); }

// VALUES ascending, the device's own value once with "*" at its place.
void fillSize(HWND d, int id, const std::vector<uint32_t>& values, bool hasOwn, uint32_t own) {
    send(d, id, CB_RESETCONTENT);
    bool placed = !hasOwn;
    for (uint32_t v : values) {
        if (!placed && own <= v) {
            send(d, id, CB_ADDSTRING, 0, LPARAM(sizeText(own, true).c_str()));
            placed = true;
            if (own == v) continue;
        }
        send(d, id, CB_ADDSTRING, 0, LPARAM(sizeText(v, false).c_str()));
    }
    // A device value above the list ends it, so that the chip's own size
    // can always be chosen.
    if (!placed) send(d, id, CB_ADDSTRING, 0, LPARAM(sizeText(own, true).c_str()));
}

std::vector<uint32_t> steps(uint32_t from, uint32_t to, uint32_t step, bool zeroFirst = false) {
    std::vector<uint32_t> v;
    if (zeroFirst) v.push_back(0);
    for (uint32_t x = from; x <= to; x += step)
        v.push_back(x);
    return v;
}

// Fills the four lists; selects the device's values, or REC's sizes.
void fillSizeLists(HWND d, const confSettings* rec) {
    const DeviceSizes dev = deviceSizes(d);
    fillSize(d, IDC_CONF_ROM, steps(0, 60, 4), dev.ok, dev.romKb);
    fillSize(d, IDC_CONF_RAM, steps(64, 1024, 64), dev.ok, dev.ram);
    fillSize(d, IDC_CONF_BANK, steps(20, 224, 4, !checked(d, IDC_CONF_USEBANK)), dev.ok, dev.bankKb);
    fillSize(d, IDC_CONF_XRAM, steps(0, 14336, 512), dev.ok, dev.xram);
    if (!dev.ok) return;
    const bool device = !rec || rec->romKb == -2 || rec->ramBytes == -2;
    const uint32_t rom = device ? dev.romKb : uint32_t(rec->romKb), bank = device ? dev.bankKb : uint32_t(rec->bankKb),
                   ram = device ? dev.ram : uint32_t(rec->ramBytes), xram = device ? dev.xram : uint32_t(rec->xramBytes);
    selectText(d, IDC_CONF_ROM, sizeText(rom, rom == dev.romKb));
    selectText(d, IDC_CONF_BANK, sizeText(bank, bank == dev.bankKb));
    selectText(d, IDC_CONF_RAM, sizeText(ram, ram == dev.ram));
    selectText(d, IDC_CONF_XRAM, sizeText(xram, xram == dev.xram));
}

void bankStateRule(HWND d) {
    const DeviceSizes dev = deviceSizes(d);
    if (!dev.ok) return;
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    const ErrCode rc = CfgGetImem(&rom, &ram, &bank, &xram);
    if (rc == kMapNotBuilt) {
        check(d, IDC_CONF_USEBANK, dev.bankKb != 0);
        enable(d, IDC_CONF_USEBANK, dev.bankKb != 0);
    } else if (rc == 0 && bank == 0) {
        check(d, IDC_CONF_USEBANK, false);
        enable(d, IDC_CONF_USEBANK, dev.bankKb != 0);
    } else if (rc == 0) {
        check(d, IDC_CONF_USEBANK, true);
        enable(d, IDC_CONF_USEBANK, true);
    }
}

void enableRule(HWND d) {
    if (confCurrentBoard().adapter) {
        for (int id : {IDC_CONF_USEBANK, IDC_CONF_BANK_LABEL, IDC_CONF_BANK, IDC_CONF_BANK_UNIT})
            enable(d, id, false);
        return;
    }
    const bool bank = checked(d, IDC_CONF_USEBANK);
    for (int id : {IDC_CONF_BANK_LABEL, IDC_CONF_BANK, IDC_CONF_BANK_UNIT})
        enable(d, id, bank);
    enable(d, IDC_CONF_ROM, !bank);
}

void showOrAdd(HWND d, int id, const std::string& text) {
    if (!selectText(d, id, text)) {
        send(d, id, CB_INSERTSTRING, 0, LPARAM(text.c_str()));
        send(d, id, CB_SETCURSEL, 0, 0);
    }
}

void bankDisplayRule(HWND d) {
    if (checked(d, IDC_CONF_USEBANK)) {
        int32_t bank = 0;
        const std::string t = selected(d, IDC_CONF_BANK);
        if (!t.empty() && confSizeText(t.c_str(), &bank)) showOrAdd(d, IDC_CONF_ROM, std::to_string(bank + 32));
    } else {
        showOrAdd(d, IDC_CONF_BANK, "0");
    }
}

// ---- Clocks ----

void listRule(HWND d, int first, int list, int system) {
    if (checked(d, first) || checked(d, first + 1) || checked(d, first + 2)) enable(d, list, checked(d, system));
}
void mhzRule(HWND d) { listRule(d, IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_SYS); }
void khzRule(HWND d) { listRule(d, IDC_CONF_SUB_BOARD, IDC_CONF_SUB_LIST, IDC_CONF_SUB_SYS); }

// Fills LIST with REC's text first, then the strings from FIRST.
void fillClock(HWND d, int list, const char* rec, int first, bool stopAtNone, int dflt) {
    send(d, list, CB_RESETCONTENT);
    if (rec[0]) send(d, list, CB_ADDSTRING, 0, LPARAM(rec));
    for (int id = first;; ++id) {
        const std::string t = resText(id);
        if (t.empty() || (stopAtNone && t == "None")) break;
        if (t != rec) send(d, list, CB_ADDSTRING, 0, LPARAM(t.c_str()));
    }
    if (!rec[0] || !selectText(d, list, rec)) send(d, list, CB_SETCURSEL, WPARAM(dflt), 0);
}

void clockLists(HWND d, const confSettings& s, const confBoard& b) {
    if (b.hwKind >= 3) {
        fillClock(d, IDC_CONF_MAIN_LIST, s.mainText, confMainListId(b), confHasPorts(b), b.adapter ? 0 : 4);
        fillClock(d, IDC_CONF_SUB_LIST, s.subText, b.adapter ? 436 : 433, false, 0);
    } else {
        for (int id : {IDC_CONF_MAIN_GROUP, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_UNIT, IDC_CONF_SUB_GROUP, IDC_CONF_SUB_SYS, IDC_CONF_SUB_LIST, IDC_CONF_SUB_UNIT})
            enable(d, id, false);
    }
}

// ---- Ports ----

void applyPortWord(HWND d, uint32_t word, bool ports) {
    if (!g_clockRemembered) {
        for (int i = 0; i < 6; ++i)
            g_clockEnabled[i] = enabled(d, kClockCtl[i]);
        g_clockRemembered = true;
    }
    // Only a board with ports has the port's clock list to offer.
    if (ports) {
        if (g_mode == 1 && (word & 1)) {
            for (int i = 0; i < 6; ++i)
                EnableWindow(GetDlgItem(d, kClockCtl[i]), g_clockEnabled[i]);
            send(d, IDC_CONF_MAIN_LIST, CB_RESETCONTENT);
            for (int id = 428;; ++id) {
                const std::string t = resText(id);
                if (t.empty()) break;
                if (t != "None") send(d, IDC_CONF_MAIN_LIST, CB_ADDSTRING, 0, LPARAM(t.c_str()));
            }
            send(d, IDC_CONF_MAIN_LIST, CB_SETCURSEL, 0, 0);
        } else if (!(word & 1)) {
            if (g_mode == 1)
                for (int id : kClockCtl)
                    enable(d, id, false);
            send(d, IDC_CONF_MAIN_LIST, CB_RESETCONTENT);
            send(d, IDC_CONF_MAIN_LIST, CB_ADDSTRING, 0, LPARAM("None"));
            send(d, IDC_CONF_MAIN_LIST, CB_SETCURSEL, 0, 0);
        }
    }
    enable(d, IDC_CONF_TRESET, word & 2);
    if (!(word & 2)) check(d, IDC_CONF_TRESET, false);
}

void portLogic(HWND d, int index) {
    const confBoard b = confCurrentBoard();
    ExToolPin pins[9];
    int named = 0;
    if (confHasPorts(b) && confReadPortTable(chipOf(d).c_str(), pins) == 0) {
        send(d, IDC_CONF_PORT, CB_RESETCONTENT);
        for (const ExToolPin& p : pins) {
            const std::string name = confPortName(p);
            if (name.empty()) continue;
            send(d, IDC_CONF_PORT, CB_ADDSTRING, 0, LPARAM(name.c_str()));
            ++named;
        }
    }
    if (!named) {
        enable(d, IDC_CONF_PORT_GROUP, false);
        enable(d, IDC_CONF_PORT, false);
        applyPortWord(d, 3, false);
        return;
    }
    send(d, IDC_CONF_PORT, CB_SETCURSEL, WPARAM(index), 0);
    applyPortWord(d, index < 9 ? pins[index].value : 0, true);
    enable(d, IDC_CONF_PORT_GROUP, g_mode == 1);
    enable(d, IDC_CONF_PORT, g_mode == 1);
}

void setIdCode(HWND d) {
    char code[21] = "";
    if (!confReadIdCode(code)) std::snprintf(code, sizeof code, "%s", idCodeToSend().c_str());
    SetDlgItemTextA(d, IDC_CONF_IDCODE, code);
}

void selectIdCode(HWND d) {
    HWND e = GetDlgItem(d, IDC_CONF_IDCODE);
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, -1);
}

// The mask boxes from the record, then the board's limits.
void masks(HWND d, const confSettings& s, const confBoard& b) {
    check(d, IDC_CONF_WAIT, s.mask & 1);
    check(d, IDC_CONF_NMI, s.mask & 4);
    check(d, IDC_CONF_TRESET, s.mask & (1u << 14));
    check(d, IDC_CONF_IRESET, s.mask & (1u << 15));
    if (b.hwKind < 3)
        for (int id : {IDC_CONF_MASK_GROUP, IDC_CONF_NMI, IDC_CONF_WAIT})
            enable(d, id, false);
}

// The main and sub clock radios from the record (the sub clock on
// emulators only), checked when the board has them.
void clockRadios(HWND d, const confSettings& s, const confBoard& b) {
    if (!(b.externalClock || b.hwKind >= 3)) return;
    const bool mainChoice = b.flags & (1u << 11), subChoice = b.flags & (1u << 12);
    const int mainId = !mainChoice ? IDC_CONF_MAIN_BOARD
                       : s.mainSource == 0 ? IDC_CONF_MAIN_SYS : s.mainSource == 1 ? IDC_CONF_MAIN_EXT
                                                                   : IDC_CONF_MAIN_BOARD;
    CheckRadioButton(d, IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_SYS, mainId);
    if (b.adapter) return;
    const int subId = !subChoice ? IDC_CONF_SUB_BOARD
                      : s.subSource == 0 ? IDC_CONF_SUB_SYS : s.subSource == 1 ? IDC_CONF_SUB_EXT
                                                              : IDC_CONF_SUB_BOARD;
    CheckRadioButton(d, IDC_CONF_SUB_BOARD, IDC_CONF_SUB_SYS, subId);
}

// Target and mask marks of the record, and the board's limits on them.
void targetMarks(HWND d, const confSettings& s, const confBoard& b) {
    if (b.adapter) {
        enable(d, IDC_CONF_WAIT, false);
        enable(d, IDC_CONF_NMI, false);
        CheckRadioButton(d, IDC_CONF_PERMIT, IDC_CONF_NOTPERMIT, s.powerOff == 1 ? IDC_CONF_PERMIT : IDC_CONF_NOTPERMIT);
        return;
    }
    CheckRadioButton(d, IDC_CONF_CONNECT, IDC_CONF_NOTCONNECT,
                     s.targetConnected == 1 ? IDC_CONF_CONNECT : IDC_CONF_NOTCONNECT);
    if (s.targetConnected != 1) {
        check(d, IDC_CONF_WAIT, true);
        check(d, IDC_CONF_TRESET, true);
        enable(d, IDC_CONF_WAIT, false);
        enable(d, IDC_CONF_TRESET, false);
    } else if (b.hwKind >= 3) {
        enable(d, IDC_CONF_WAIT, true);
        enable(d, IDC_CONF_TRESET, true);
    }
}

void freeList() { hlstFreeAll(&g_list); }

// The target-power check of an emulator: 0 passes.
int targetPowerCheck(uint32_t flags, bool connect) {
    if (connect) return flags & (1u << 15) ? 0 : 0xF606;
    if (flags & (1u << 15)) return 0xF609;
    if (flags & (1u << 14)) return 0xF608;
    if (!(flags & (1u << 13))) msgReport(0xF607, nullptr, nullptr, MB_OK);
    return 0;
}

} // namespace

CConfigDlg::CConfigDlg(CWnd* parent) : CModalDlgBase(IDD_CONFIG, parent) { m_helpId = 27; }

HWND confConfigDialogWnd() { return g_wnd; }
const char* confDialogChosenProject() { return g_chosenProject.c_str(); }

BOOL CConfigDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    HWND d = m_hWnd;
    g_wnd = d;
    const confBoard b = confCurrentBoard();
    confSetDialogFailSafeMask(0xBFFE);
    m_idRetry = 0;
    m_reconnect = 0;
    send(d, IDC_CONF_IDCODE, EM_SETPASSWORDCHAR, '*');
    setIdCode(d);
    send(d, IDC_CONF_IDCODE, EM_LIMITTEXT, 20);
    for (int id : {IDC_CONF_CHIP, IDC_CONF_ROM, IDC_CONF_RAM, IDC_CONF_BANK, IDC_CONF_XRAM})
        send(d, id, CB_LIMITTEXT, 256);
    for (int id : {IDC_CONF_START, IDC_CONF_END})
        send(d, id, EM_LIMITTEXT, 512);
    confSettings s{};
    confDefaultSettings(&s, &g_list);
    uint16_t readError = 0;
    if (g_mode == 0) readError = confReadCurrentSettings(&s, &g_list);
    confSetMapChanged(0);
    int fixed = 0;
    const std::vector<std::string> chips = confChipList(g_chip.c_str(), &fixed);
    if (chips.empty()) {
        char title[300];
        std::snprintf(title, sizeof title, "Device files for %s", static_cast<const char*>(appGetTitle()));
        msgReport(0xF001, title, nullptr, MB_OK);
        freeList();
        EndDialog(0);
        return TRUE;
    }
    for (const std::string& c : chips)
        send(d, IDC_CONF_CHIP, CB_ADDSTRING, 0, LPARAM(c.c_str()));
    if (fixed) enable(d, IDC_CONF_CHIP, false);
    if (g_mode == 1) {
        char sel[260] = "";
        confReadSelChip(sel, sizeof sel);
        size_t at = 0;
        for (size_t i = 0; i < chips.size(); ++i)
            if (strcasecmp(chips[i].c_str(), sel) == 0) at = i;
        std::snprintf(s.chip, sizeof s.chip, "%s", chips[at].c_str());
    } else if (!s.chip[0]) {
        std::snprintf(s.chip, sizeof s.chip, "%s", chips[0].c_str());
    }
    selectText(d, IDC_CONF_CHIP, s.chip);
    SetDlgItemTextA(d, IDC_CONF_CHIP, s.chip);
    if (g_mode == 0) enable(d, IDC_CONF_CHIP, false);
    bankStateRule(d);
    enableRule(d);
    fillSizeLists(d, &s);
    bankDisplayRule(d);
    if (b.hwKind != 4)
        for (int id : {IDC_CONF_ROM, IDC_CONF_RAM, IDC_CONF_XRAM})
            enable(d, id, false);
    check(d, s.monitorClock ? IDC_CONF_MON_SYS : IDC_CONF_MON_USER, true);
    clockRadios(d, s, b);
    const bool radios = b.externalClock || b.hwKind >= 3;
    const bool mainChoice = b.flags & (1u << 11), subChoice = b.flags & (1u << 12);
    if (g_mode == 0 && b.adapter) {
        for (int id : {IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_EXT, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_UNIT})
            enable(d, id, false);
    } else if (mainChoice) {
        for (int id : {IDC_CONF_MAIN_EXT, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_UNIT})
            enable(d, id, true);
        enable(d, IDC_CONF_MAIN_BOARD, !b.adapter);
    } else {
        enable(d, IDC_CONF_MAIN_BOARD, radios);
        for (int id : {IDC_CONF_MAIN_EXT, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_UNIT})
            enable(d, id, false);
    }
    mhzRule(d);
    if (b.adapter) {
        for (int id : {IDC_CONF_SUB_GROUP, IDC_CONF_SUB_BOARD, IDC_CONF_SUB_EXT, IDC_CONF_SUB_SYS, IDC_CONF_SUB_LIST, IDC_CONF_SUB_UNIT})
            enable(d, id, false);
    } else {
        enable(d, IDC_CONF_SUB_BOARD, !subChoice);
        for (int id : {IDC_CONF_SUB_EXT, IDC_CONF_SUB_SYS, IDC_CONF_SUB_LIST, IDC_CONF_SUB_UNIT})
            enable(d, id, subChoice);
    }
    if (!b.externalClock) {
        enable(d, IDC_CONF_MAIN_EXT, false);
        enable(d, IDC_CONF_SUB_EXT, false);
    }
    khzRule(d);
    masks(d, s, b);
    clockLists(d, s, b);
    check(d, s.periBreak ? IDC_CONF_PERI_NONBREAK : IDC_CONF_PERI_BREAK, true);
    if (!guiIsFeatureOn(0x2000))
        for (int id : {IDC_CONF_PERI_GROUP, IDC_CONF_PERI_BREAK, IDC_CONF_PERI_NONBREAK})
            enable(d, id, false);
    send(d, IDC_CONF_AREAS, WM_SETFONT, WPARAM(GetStockObject(ANSI_FIXED_FONT).v), TRUE);
    confBuildAttributeList(d, 1);
    confShowAreaList(d, g_list);
    if (hlstCount(g_list)) confShowEntry(d, g_list);
    targetMarks(d, s, b);
    if (b.adapter) {
        for (int id : {IDC_CONF_TARGET_GROUP, IDC_CONF_CONNECT, IDC_CONF_NOTCONNECT})
            show(d, id, false);
    } else {
        for (int id : {IDC_CONF_POWER_GROUP, IDC_CONF_PERMIT, IDC_CONF_NOTPERMIT})
            show(d, id, false);
    }
    if (g_mode == 0 || b.hwKind != 4)
        for (int id : {IDC_CONF_TARGET_GROUP, IDC_CONF_CONNECT, IDC_CONF_NOTCONNECT})
            enable(d, id, false);
    if (b.adapter || b.hwKind != 4) {
        enable(d, IDC_CONF_FAILSAFE_GROUP, false);
        enable(d, IDC_CONF_FAILSAFE, false);
    }
    if (g_mode == 0) confSetDialogFailSafeMask(s.failSafeMask);
    g_port = s.portIndex;
    portLogic(d, s.portIndex);
    enable(d, IDC_CONF_IDCODE, b.adapter);
    confSetDefaultButton(d, IDOK);
    if (readError) msgReport(readError, nullptr, nullptr, MB_OK);
    if (b.adapter) {
        selectIdCode(d);
        return FALSE;
    }
    return TRUE;
}

namespace {

// The ID code check: true when the code was accepted or none is needed.
bool idCodeCheck(CConfigDlg* dlg) {
    uint8_t code[11] = {};
    confIdCodeToBytes(dlg->m_idText, code);
    uint16_t state = 0;
    if (ErrCode rc = CfgRsuReadEnable(1, code, &state)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return false;
    }
    if (state == 1) return true;
    if (ErrCode rc = CfgRsuReadEnable(0, code, &state)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return false;
    }
    if (state == 1) {
        confSaveIdCode(dlg->m_idText);
        return true;
    }
    if (state == 2 || state == 3) {
        msgReport(state == 2 ? 0xF60A : 0xF60B, nullptr, nullptr, MB_OK);
        dlg->OnCancel();
        return false;
    }
    if (++dlg->m_idRetry > 2) {
        msgReport(0xF604, nullptr, nullptr, MB_OK);
        dlg->OnCancel();
        return false;
    }
    msgReport(0xF603, nullptr, nullptr, MB_OK);
    selectIdCode(dlg->m_hWnd);
    return false;
}

} // namespace

void CConfigDlg::OnOK() {
    HWND d = m_hWnd;
    const confBoard b = confCurrentBoard();
    GetDlgItemTextA(d, IDC_CONF_IDCODE, m_idText, sizeof m_idText);
    LMEMH h = 0;
    if (confCollectSettings(d, g_list, &h) != 0) return;
    const bool idCheck = enabled(d, IDC_CONF_IDCODE);
    int rc = 0;
    bool opened = false;
    if (g_mode == 1) {
        if (m_reconnect == 1) {
            appStartOptions o;
            appGetStartOptions(1, &o);
            DbgConnArg c{};
            c.drvname = o.driver;
            if (DbgOpenConnection(&c) != 0) {
                confReleaseSettings(h);
                return;
            }
        }
        if (!b.adapter) {
            BoardInfo bi{};
            rc = CmnBoardInfo(&bi);
            if (rc == 0) rc = targetPowerCheck(bi.flags, confLockSettings(h)->targetConnected == 1);
            confUnlockSettings(h);
            if (rc) {
                msgReport(rc, nullptr, nullptr, MB_OK);
                confReleaseSettings(h);
                return;
            }
        }
        const HWND frame = frmCore() ? frmCore()->host()->FrameHwnd() : appMainWnd();
        rc = appInitKernel(frame, appMainAccel(), h);
        if (rc == 0) {
            opened = true;
            appInitDebugState();
            const std::string chip = chipOf(d);
            confSaveSelChip(chip.c_str());
            if (idCheck && !idCodeCheck(this)) {
                appExitKernel();
                confReleaseSettings(h);
                m_reconnect = 1;
                return;
            }
            rc = confInitMapList(0, h);
        }
        if (rc) m_reconnect = 1;
    } else {
        if (idCheck && !idCodeCheck(this)) {
            confReleaseSettings(h);
            return;
        }
        rc = confApplySettings(h, 0);
    }
    confReleaseSettings(h);
    rrmAreaList().Invalidate();
    if (rc) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        if (opened || g_mode == 1) appExitKernel();
        if (rc == kDrvNoPower && b.adapter && b.code == 0x4100) OnCancel();
        return;
    }
    freeList();
    frmBroadcast(WM_FR_BRKCHANGED, 0, 0);
    EndDialog(IDOK);
}

void CConfigDlg::OnCancel() {
    freeList();
    EndDialog(0);
}

LRESULT CConfigDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_COMMAND) return CModalDlgBase::WindowProc(msg, wp, lp);
    HWND d = m_hWnd;
    const int id = LOWORD(wp), code = HIWORD(wp);
    const confBoard b = confCurrentBoard();
    switch (id) {
    case IDC_CONF_CHIP:
        if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) break;
        if (code == CBN_SELCHANGE) SetDlgItemTextA(d, IDC_CONF_CHIP, selected(d, IDC_CONF_CHIP).c_str());
        fillSizeLists(d, nullptr);
        bankStateRule(d);
        enableRule(d);
        bankDisplayRule(d);
        {
            const bool was = enabled(d, IDOK);
            const bool ok = confDevFileReadable(devFileOf(d).c_str()) != 0;
            enable(d, IDOK, ok);
            if (was && !ok) MessageBeep(MB_OK);
        }
        confBuildAttributeList(d, 0);
        confReclipAll(d, &g_list);
        if (confHasPorts(b)) portLogic(d, 0);
        return 0;
    case IDC_CONF_USEBANK:
        fillSizeLists(d, nullptr);
        enableRule(d);
        bankDisplayRule(d);
        return 0;
    case IDC_CONF_ROM:
    case IDC_CONF_RAM:
    case IDC_CONF_BANK:
    case IDC_CONF_XRAM:
        if (code != CBN_SELCHANGE) break;
        confReclipAll(d, &g_list);
        enableRule(d);
        bankDisplayRule(d);
        return 0;
    case IDC_CONF_MAIN_BOARD:
    case IDC_CONF_MAIN_EXT:
    case IDC_CONF_MAIN_SYS:
        mhzRule(d);
        return 0;
    case IDC_CONF_SUB_BOARD:
    case IDC_CONF_SUB_EXT:
    case IDC_CONF_SUB_SYS:
        khzRule(d);
        return 0;
    case IDC_CONF_CONNECT:
        enable(d, IDC_CONF_WAIT, true);
        enable(d, IDC_CONF_TRESET, true);
        return 0;
    case IDC_CONF_NOTCONNECT:
        check(d, IDC_CONF_WAIT, true);
        check(d, IDC_CONF_TRESET, true);
        enable(d, IDC_CONF_WAIT, false);
        enable(d, IDC_CONF_TRESET, false);
        return 0;
    case IDC_CONF_PORT: {
        if (code != CBN_SELCHANGE) break;
        ExToolPin pins[9];
        uint32_t word = 0;
        if (confReadPortTable(chipOf(d).c_str(), pins) == 0) {
            const int i = confPortIndexOf(pins, selected(d, IDC_CONF_PORT).substr(0, 12).c_str());
            if (i >= 0) word = pins[i].value;
        }
        applyPortWord(d, word, true);
        return 0;
    }
    case IDC_CONF_IDCODE:
        if (code == EN_UPDATE) {
            // Setting the character updates the edit again.
            static bool inside = false;
            if (!inside) {
                inside = true;
                send(d, IDC_CONF_IDCODE, EM_SETPASSWORDCHAR, '*');
                inside = false;
            }
        }
        break;
    case IDC_CONF_ATTR:
    case IDC_CONF_START:
    case IDC_CONF_END:
        if (code == EN_CHANGE || code == CBN_SELCHANGE || code == EN_SETFOCUS || code == CBN_SETFOCUS)
            confDefaultButtonRule(d);
        break;
    case IDC_CONF_AREAS:
        if (code == LBN_SELCHANGE) confShowEntry(d, g_list);
        break;
    case IDC_CONF_ADD:
    case IDC_CONF_DELETE:
        if (id == IDC_CONF_ADD)
            confDlgAdd(d, &g_list);
        else
            confDlgDelete(d, &g_list);
        confSetMapChanged(1);
        confSetDefaultButton(d, IDOK);
        if (id == IDC_CONF_DELETE) ::SetFocus(::GetDlgItem(d, IDOK));
        return 0;
    case IDC_CONF_RESTORE: {
        // Restore: the record again, as at the opening.
        confSettings s{};
        confDefaultSettings(&s, &g_list);
        confSetMapChanged(0);
        if (g_mode == 0) confReadCurrentSettings(&s, &g_list);
        if (g_mode == 1) {
            char sel[260] = "";
            confReadSelChip(sel, sizeof sel);
            LRESULT at = send(d, IDC_CONF_CHIP, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(sel));
            send(d, IDC_CONF_CHIP, CB_SETCURSEL, WPARAM(at < 0 ? 0 : at), 0);
            SetDlgItemTextA(d, IDC_CONF_CHIP, selected(d, IDC_CONF_CHIP).c_str());
        } else {
            SetDlgItemTextA(d, IDC_CONF_CHIP, s.chip);
        }
        check(d, IDC_CONF_USEBANK, s.useBank == 1);
        fillSizeLists(d, g_mode == 1 ? nullptr : &s);
        ::CheckRadioButton(d, IDC_CONF_MON_SYS, IDC_CONF_MON_USER, s.monitorClock == 1 ? IDC_CONF_MON_SYS : IDC_CONF_MON_USER);
        send(d, IDC_CONF_MAIN_LIST, CB_SETCURSEL, 0, 0);
        send(d, IDC_CONF_SUB_LIST, CB_SETCURSEL, 0, 0);
        clockRadios(d, s, b);
        mhzRule(d);
        khzRule(d);
        masks(d, s, b);
        ::CheckRadioButton(d, IDC_CONF_PERI_BREAK, IDC_CONF_PERI_NONBREAK,
                         s.periBreak ? IDC_CONF_PERI_NONBREAK : IDC_CONF_PERI_BREAK);
        send(d, IDC_CONF_ATTR, CB_SETCURSEL, 0, 0);
        SetDlgItemTextA(d, IDC_CONF_START, "");
        SetDlgItemTextA(d, IDC_CONF_END, "");
        confShowAreaList(d, g_list);
        SetDlgItemTextA(d, IDOK, "OK");
        enable(d, IDOK, true);
        confBuildAttributeList(d, 1);
        targetMarks(d, s, b);
        confSetDialogFailSafeMask(s.failSafeMask);
        if (confHasPorts(b)) send(d, IDC_CONF_PORT, CB_SETCURSEL, s.portIndex, 0);
        setIdCode(d);
        if (g_mode == 1) bankStateRule(d);
        enableRule(d);
        bankDisplayRule(d);
        selectIdCode(d);
        return 0;
    }
    case IDC_CONF_ABOUT: {
        BoardInfo bi{};
        if (CmnBoardInfo(&bi) != 0) return 0;
        aboutShowDialog(d, devFileOf(d).c_str());
        return 0;
    }
    case IDC_CONF_PROJECT: {
        // A chosen project ends the dialog; Cancel of the file choice keeps it.
        char path[MAX_PATH] = "";
        if (!fdlgOpenProject(appMainWnd(), path, sizeof path)) return 0;
        if (g_mode == 1) {
            utlSetProjectName(path);
            g_chosenProject = path;
        } else {
            prjOpenChosenProject(appMainWnd(), path);
        }
        OnCancel();
        return 0;
    }
    case IDC_CONF_FAILSAFE: {
        CFailSafeDlg fs(this);
        fs.SetMask(confDialogFailSafeMask());
        if (fs.DoModal() == IDOK) confSetDialogFailSafeMask(fs.GetMask());
        return 0;
    }
    default:
        break;
    }
    return CModalDlgBase::WindowProc(msg, wp, lp);
}

int confRunConfigDialog(HWND, int mode, const char* chip) {
    g_mode = mode;
    g_chip = chip ? chip : "";
    g_chosenProject.clear();
    int param = mode;
    CConfigDlg dlg(CWnd::FromHandle(appMainWnd()));
    dlg.SetParam(&param);
    const INT_PTR r = dlg.DoModal();
    g_wnd = HWND{};
    freeList();
    if (r == IDOK) return 0;
    if (mode == 1) helpQuit(appMainWnd());
    return -1;
}
