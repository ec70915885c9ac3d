// The Configuration dialog, and what its memory-map and record controls do.
#include "configdlg.h"

#include "confboard.h"
#include "confclock.h"
#include "conffailsafe.h"
#include "confid.h"
#include "conftarget.h"

#include "app/about.h"
#include "app/frame.h"
#include "app/help.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "stubs/stubs.h"
#include "util/nodelist.h"
#include "util/utl.h"
#include "util/values.h"

#include <fdlg_dialogs.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <mvxmfc.h>
#include <prjrecent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The open dialog's window, and the project the last run chose.
HWND g_wnd{};
// Cleared at the start of confRunConfigDialog and set by OnProject in mode 1, so a caller can read
// it once the dialog has ended.
std::string g_chosenProject;
// The main clock's controls and the enabled states remembered the first
// time the port logic runs in this program's run.
const int kClockCtl[6] = {IDC_CONF_MAIN_GROUP, IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_EXT,
                          IDC_CONF_MAIN_SYS,   IDC_CONF_MAIN_LIST,  IDC_CONF_MAIN_UNIT};
// Stays true once set, so later dialogs get back the enabled states captured in the first one.
bool g_clockRemembered = false;
BOOL g_clockEnabled[6] = {};
// The attribute list's extended-range state: -1 before the first build.
int g_lastExtended = -1;

// ---- Control helpers ----

void enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }
bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
void show(HWND d, int id, bool on) { ShowWindow(GetDlgItem(d, id), on ? SW_SHOW : SW_HIDE); }
void check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
HWND item(HWND d, int id) { return GetDlgItem(d, id); }

// An absent string gives an empty text, which the loops over consecutive string ids take as their
// end.
std::string resText(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

std::string windowText(HWND h) {
    char buf[520] = "";
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// Pads to four digits but does not cut: 0x80 gives "0080" and 0x12345 gives "12345".
std::string hex4(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

LRESULT send(HWND d, int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendDlgItemMessageA(d, id, msg, wp, lp); }

// Selects TEXT in a list; false (no selection) when it has none.
bool selectText(HWND d, int id, const std::string& text) {
    // The search from -1 starts at the top of the list. A miss is negative, and passing it on to
    // CB_SETCURSEL clears the selection.
    const LRESULT at = send(d, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
    send(d, id, CB_SETCURSEL, WPARAM(at), 0);
    return at >= 0;
}

// The selected entry's text of a list; empty without a selection.
std::string selected(HWND d, int id) {
    const LRESULT sel = send(d, id, CB_GETCURSEL);
    if (sel < 0) return {};
    char buf[300] = "";
    send(d, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(buf));
    return buf;
}

// An edit's whole text selected, with the focus.
void selectEdit(HWND d, int id) {
    HWND e = item(d, id);
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, -1);
}

// The chip the dialog shows, and its device file.
std::string chipOf(HWND d) {
    char text[257] = "";
    GetDlgItemTextA(d, IDC_CONF_CHIP, text, sizeof text);
    char chip[257] = "";
    // Works on the edit text, not on the list selection, so a typed chip counts too. An empty
    // result means there is no usable chip.
    confValidateChip(text, chip);
    return chip;
}

std::string devFileOf(HWND d) {
    char path[MAX_PATH] = "";
    const std::string chip = chipOf(d);
    // The path stays empty without a chip; extendedRange and confClipArea test for that before
    // they ask for device data.
    if (!chip.empty()) confGetDevFilePath(chip.c_str(), path);
    return path;
}

// ---- Size lists ----

struct DeviceSizes {
    // False until the query has succeeded; the four sizes must not be used before that.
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
    // Starting as placed when there is no own value switches off both the insertion in the loop
    // and the one after it.
    bool placed = !hasOwn;
    for (uint32_t v : values) {
        // With steps 28 and 32, an own value of 30 puts "30*" between them. An own value of 32
        // puts "32*" in place of the plain "32".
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

// TO is included when a whole number of steps reaches it: 0 to 60 by 4 gives 16 values. ZEROFIRST
// puts a 0 ahead of a range that starts higher, as in 0, 20, 24.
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
    // A bank size of 0 is offered while banks are not in use, so the check box must hold its new
    // state before this fill. The device's own value is added either way.
    fillSize(d, IDC_CONF_BANK, steps(20, 224, 4, !checked(d, IDC_CONF_USEBANK)), dev.ok, dev.bankKb);
    fillSize(d, IDC_CONF_XRAM, steps(0, 14336, 512), dev.ok, dev.xram);
    // Without device sizes the lists hold the plain steps and no selection, as the refill dropped
    // the old one.
    if (!dev.ok) return;
    // A ROM or RAM size of -2 in the record asks for the device's values, and then for all four
    // lists, not just the one marked.
    const bool device = !rec || rec->romKb == -2 || rec->ramBytes == -2;
    const uint32_t rom = device ? dev.romKb : uint32_t(rec->romKb), bank = device ? dev.bankKb : uint32_t(rec->bankKb),
                   ram = device ? dev.ram : uint32_t(rec->ramBytes), xram = device ? dev.xram : uint32_t(rec->xramBytes);
    // The device's own value is listed with its "*", so the search text needs the mark too: "32"
    // would not match "32*" exactly.
    selectText(d, IDC_CONF_ROM, sizeText(rom, rom == dev.romKb));
    selectText(d, IDC_CONF_BANK, sizeText(bank, bank == dev.bankKb));
    selectText(d, IDC_CONF_RAM, sizeText(ram, ram == dev.ram));
    selectText(d, IDC_CONF_XRAM, sizeText(xram, xram == dev.xram));
}

void bankStateRule(HWND d) {
    const DeviceSizes dev = deviceSizes(d);
    // Without device sizes the bank box keeps its state, as it does for a CfgGetImem error other
    // than kMapNotBuilt.
    if (!dev.ok) return;
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    const ErrCode rc = CfgGetImem(&rom, &ram, &bank, &xram);
    // With no map built yet, the device decides: a chip with banks starts with the box checked and
    // usable, one without has it cleared and locked.
    if (rc == kMapNotBuilt) {
        check(d, IDC_CONF_USEBANK, dev.bankKb != 0);
        enable(d, IDC_CONF_USEBANK, dev.bankKb != 0);
    } else if (rc == 0 && bank == 0) {
        // The present map uses no bank, so the box is cleared, but it can still be turned on for a
        // device that has banks.
        check(d, IDC_CONF_USEBANK, false);
        enable(d, IDC_CONF_USEBANK, dev.bankKb != 0);
    } else if (rc == 0) {
        check(d, IDC_CONF_USEBANK, true);
        enable(d, IDC_CONF_USEBANK, true);
    }
}

void enableRule(HWND d) {
    // An adapter has its bank controls disabled and returns here, so the ROM list keeps whatever
    // state it had.
    if (confCurrentBoard().adapter) {
        for (int id : {IDC_CONF_USEBANK, IDC_CONF_BANK_LABEL, IDC_CONF_BANK, IDC_CONF_BANK_UNIT})
            enable(d, id, false);
        return;
    }
    const bool bank = checked(d, IDC_CONF_USEBANK);
    for (int id : {IDC_CONF_BANK_LABEL, IDC_CONF_BANK, IDC_CONF_BANK_UNIT})
        enable(d, id, bank);
    // While banks are in use the ROM size is derived from the bank size by bankDisplayRule, so it
    // must not be picked by hand.
    enable(d, IDC_CONF_ROM, !bank);
}

void showOrAdd(HWND d, int id, const std::string& text) {
    if (!selectText(d, id, text)) {
        // A derived size need not be among the list's steps, so it is put at the top to have an
        // entry that can be selected.
        send(d, id, CB_INSERTSTRING, 0, LPARAM(text.c_str()));
        send(d, id, CB_SETCURSEL, 0, 0);
    }
}

void bankDisplayRule(HWND d) {
    if (checked(d, IDC_CONF_USEBANK)) {
        int32_t bank = 0;
        const std::string t = selected(d, IDC_CONF_BANK);
        // The ROM list shows the bank size plus 32: a bank of 20 is shown as "52". An empty or
        // invalid bank text leaves the ROM list alone.
        if (!t.empty() && confSizeText(t.c_str(), &bank)) showOrAdd(d, IDC_CONF_ROM, std::to_string(bank + 32));
    } else {
        showOrAdd(d, IDC_CONF_BANK, "0");
    }
}

// ---- Clocks ----

void listRule(HWND d, int first, int list, int system) {
    // Relies on the three radio ids following each other from FIRST. With none of them checked the
    // list keeps its state; otherwise it is usable just for the System choice.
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
        // The strings end at the first missing id and, with STOPATNONE, also at the text "None",
        // which is not added.
        if (t.empty() || (stopAtNone && t == "None")) break;
        // The record's text already stands first, so its twin among the strings is left out.
        if (t != rec) send(d, list, CB_ADDSTRING, 0, LPARAM(t.c_str()));
    }
    // DFLT is a position in the list, not a string id. It applies when the record has no text;
    // clockLists passes 4 for the main clock of an emulator and 0 for an adapter.
    if (!rec[0] || !selectText(d, list, rec)) send(d, list, CB_SETCURSEL, WPARAM(dflt), 0);
}

void clockLists(HWND d, const confSettings& s, const confBoard& b) {
    if (b.hwKind >= 3) {
        fillClock(d, IDC_CONF_MAIN_LIST, s.mainText, confMainListId(b), confHasPorts(b), b.adapter ? 0 : 4);
        fillClock(d, IDC_CONF_SUB_LIST, s.subText, b.adapter ? 436 : 433, false, 0);
    } else {
        // Kinds below 3 get no clock texts at all, and the System radios are disabled along with
        // the lists.
        for (int id : {IDC_CONF_MAIN_GROUP, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST, IDC_CONF_MAIN_UNIT,
                       IDC_CONF_SUB_GROUP, IDC_CONF_SUB_SYS, IDC_CONF_SUB_LIST, IDC_CONF_SUB_UNIT})
            enable(d, id, false);
    }
}

void setIdCode(HWND d) {
    char code[21] = "";
    // The stored code comes first; without one the session's code is shown, cut to the 20
    // characters that fit the buffer.
    if (!confReadIdCode(code)) std::snprintf(code, sizeof code, "%s", idCodeToSend().c_str());
    SetDlgItemTextA(d, IDC_CONF_IDCODE, code);
}

void selectIdCode(HWND d) { selectEdit(d, IDC_CONF_IDCODE); }

// The mask boxes from the record, then the board's limits.
void masks(HWND d, const confSettings& s, const confBoard& b) {
    // Uses the same bits that confCollectSettings writes, so the two must be changed together: a
    // mask of 0x4001 checks WAIT and TRESET.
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
    // Leaving the radios unchecked here also makes listRule keep its hands off the clock lists.
    if (!(b.externalClock || b.hwKind >= 3)) return;
    const bool mainChoice = b.flags & (1u << 11), subChoice = b.flags & (1u << 12);
    // A board that cannot choose its main clock shows the board's clock, whatever source the
    // record names.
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
        // On an adapter the record's power-off permission takes the place of the target
        // connection, whose group initTarget hides.
        CheckRadioButton(d, IDC_CONF_PERMIT, IDC_CONF_NOTPERMIT, s.powerOff == 1 ? IDC_CONF_PERMIT : IDC_CONF_NOTPERMIT);
        return;
    }
    CheckRadioButton(d, IDC_CONF_CONNECT, IDC_CONF_NOTCONNECT,
                     s.targetConnected == 1 ? IDC_CONF_CONNECT : IDC_CONF_NOTCONNECT);
    // Without a target, WAIT and TRESET are masked and locked. This has to follow masks, which
    // sets the same boxes from the record.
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

// The target-power check of an emulator: 0 passes.
int targetPowerCheck(uint32_t flags, bool connect) {
    // Bit 15 says that the target is powered. Connecting requires it, while not connecting refuses
    // it, and then refuses bit 14 as well.
    if (connect) return flags & (1u << 15) ? 0 : 0xF606;
    if (flags & (1u << 15)) return 0xF609;
    if (flags & (1u << 14)) return 0xF608;
    // A clear bit 13 is reported but does not stop the start: the result is still 0.
    if (!(flags & (1u << 13))) msgReport(0xF607, nullptr, nullptr, MB_OK);
    return 0;
}

// The device's extended memory range; (0, 0) when it has none.
void extendedRange(const std::string& path, uint32_t* xs, uint32_t* xe) {
    *xs = *xe = 0;
    uint32_t n = 0;
    if (path.empty() || DevExtMemRangeNum(path.c_str(), &n) != 0 || n == 0) return;
    // DevGetExtMemRange gets no size, so both buffers must hold the count asked for just before.
    // Only the first range is used.
    std::vector<uint32_t> first(n), last(n);
    if (DevGetExtMemRange(first.data(), last.data()) != 0) return;
    *xs = first[0];
    *xe = last[0];
}

// A size list's selection: its value, and whether it is the device's own.
uint32_t sizeOf(HWND dlg, int id, bool* own) {
    const std::string t = selected(dlg, id);
    int32_t v = 0;
    confSizeText(t.c_str(), &v);
    // The mark is judged by the text, so the same number picked without "*" does not count as the
    // device's own.
    if (own) *own = !t.empty() && t.back() == '*';
    return uint32_t(v);
}

} // namespace

// ---- Memory-map and record controls ----

void confSetDefaultButton(HWND dlg, int id) {
    const LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    // The low word is a control id only when the high word says that a default button exists.
    const int old = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    if (old == id) return;
    if (old) SendDlgItemMessageA(dlg, old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageA(dlg, DM_SETDEFID, WPARAM(id), 0);
    SendDlgItemMessageA(dlg, id, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void confBuildAttributeList(HWND dlg, int force) {
    uint32_t xs = 0, xe = 0;
    extendedRange(devFileOf(dlg), &xs, &xe);
    // Equal bounds count as no extended range, which covers the (0, 0) of a failed query.
    const int extended = xs != xe ? 1 : 0;
    if (!force && extended == g_lastExtended) return;
    g_lastExtended = extended;
    HWND list = item(dlg, IDC_CONF_ATTR);
    // The text is remembered rather than the position, as the rebuilt list may place the same
    // attribute elsewhere.
    const std::string shown = selected(dlg, IDC_CONF_ATTR);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int id = 400; id <= 409; ++id) {
        // String 401 is never offered, while 400 and 408 each depend on a feature bit of the
        // target.
        if (id == 401 || (id == 400 && !guiIsFeatureOn(0x100000)) || (id == 408 && !guiIsFeatureOn(0x40000)))
            continue;
        const std::string t = resText(id);
        if (t.empty()) continue;
        const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, LPARAM(t.c_str()));
        SendMessageA(list, CB_SETITEMDATA, WPARAM(at), LPARAM(id));
    }
    LRESULT sel = shown.empty() ? -1 : SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(shown.c_str()));
    SendMessageA(list, CB_SETCURSEL, WPARAM(sel < 0 ? 0 : sel), 0);
}

int confReadAddInput(HWND dlg, confMapArea* a) {
    *a = confMapArea{};
    a->kind = 1;
    const LRESULT sel = SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_GETCURSEL, 0, 0);
    // The item data holds the string id stored by confBuildAttributeList; a position would not do,
    // as left-out strings shift it.
    const LRESULT id = sel < 0 ? 0 : SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_GETITEMDATA, WPARAM(sel), 0);
    switch (id) {
    case 400: a->attribute = CONF_ATTR_EMROM; break;
    case 401: a->attribute = CONF_ATTR_EMRAM; break;
    case 402: a->attribute = CONF_ATTR_TARGET; break;
    case 407: a->flags = CONF_FLAG_PROTECT; break;
    case 408: a->flags = CONF_FLAG_STACK; break;
    default: break;
    }
    const std::string start = windowText(item(dlg, IDC_CONF_START)).substr(0, 50);
    const std::string end = windowText(item(dlg, IDC_CONF_END)).substr(0, 50);
    if (!confParseAddrText(start.c_str(), &a->start)) return 1;
    if (!confParseAddrText(end.c_str(), &a->end)) return 2;
    // A reversed range is blamed on the start, so confDlgAdd puts the focus there.
    if (a->end < a->start) return 1;
    if (a->end >= 0x10000) return 2;
    return 0;
}

int confClipArea(HWND dlg, confMapArea* area, confMapArea* second) {
    const std::string path = devFileOf(dlg);
    confChipLimits c{};
    extendedRange(path, &c.xs, &c.xe);
    uint32_t romFirst = 0, ramFirst = 0, ramLast = 0, bankFirst = 0, bankLast = 0, xFirst = 0, xLast = 0;
    if (!path.empty())
        DevGetRomRamAddr(path.c_str(), &romFirst, &c.romEnd, &ramFirst, &ramLast, &bankFirst, &bankLast,
                         &xFirst, &xLast);
    // The limits come from the lists as shown now, not from the record, so a changed size must be
    // selected before areas are clipped.
    c.romKb = sizeOf(dlg, IDC_CONF_ROM, &c.romOwn);
    c.xramBytes = sizeOf(dlg, IDC_CONF_XRAM, &c.xramOwn);
    c.hsRam = sizeOf(dlg, IDC_CONF_RAM, nullptr);
    return confClipAreaTo(c, area, second);
}

void confShowAreaList(HWND dlg, HLST list) {
    HWND box = item(dlg, IDC_CONF_AREAS);
    const LRESULT sel = SendMessageA(box, LB_GETCURSEL, 0, 0);
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    for (const confDisplayEntry& e : confDisplayEntries(list))
        SendMessageA(box, LB_ADDSTRING, 0, LPARAM(confEntryText(e).c_str()));
    const LRESULT count = SendMessageA(box, LB_GETCOUNT, 0, 0);
    if (count > 0) SendMessageA(box, LB_SETCURSEL, WPARAM(sel >= 0 && sel < count ? sel : 0), 0);
}

void confShowEntry(HWND dlg, HLST list) {
    const LRESULT sel = SendDlgItemMessageA(dlg, IDC_CONF_AREAS, LB_GETCURSEL, 0, 0);
    const auto entries = confDisplayEntries(list);
    // Nothing is shown without a selected line, nor for a position beyond the entries.
    if (sel < 0 || size_t(sel) >= entries.size()) return;
    const confDisplayEntry& e = entries[size_t(sel)];
    const std::string name = resText(e.nameId);
    const LRESULT at =
        SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
    // The attribute list may lack the entry's name, for instance when its feature is off; the
    // shown attribute then stays as it was.
    if (at >= 0) SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_SETCURSEL, WPARAM(at), 0);
    confDefaultButtonRule(dlg);
    SetDlgItemTextA(dlg, IDC_CONF_START, hex4(e.start).c_str());
    SetDlgItemTextA(dlg, IDC_CONF_END, hex4(e.end).c_str());
}

void confDlgAdd(HWND dlg, HLST* list) {
    confMapArea a{}, second{};
    int rc = confReadAddInput(dlg, &a);
    // Clipping runs only on valid input, and its rejection is turned into 2 so that the end field
    // is selected.
    if (rc == 0 && confClipArea(dlg, &a, &second) != 0) rc = 2;
    if (rc) {
        MessageBeep(MB_OK);
        selectEdit(dlg, rc == 1 ? IDC_CONF_START : IDC_CONF_END);
        return;
    }
    confAddArea(&a, list);
    // Clipping may split one range into two; a kind of 0 says that there was no second part.
    if (second.kind) confAddArea(&second, list);
    SetDlgItemTextA(dlg, IDC_CONF_START, hex4(a.start).c_str());
    SetDlgItemTextA(dlg, IDC_CONF_END, hex4(a.end).c_str());
    confShowAreaList(dlg, *list);
}

void confDlgDelete(HWND dlg, HLST* list) {
    HWND box = item(dlg, IDC_CONF_AREAS);
    const LRESULT sel = SendMessageA(box, LB_GETCURSEL, 0, 0);
    if (sel < 0 || !confDeleteEntry(list, int(sel))) return;
    confShowAreaList(dlg, *list);
    const LRESULT count = SendMessageA(box, LB_GETCOUNT, 0, 0);
    // The following line moves up into the deleted one's place, so the same position is selected
    // again. After deleting the last line the display starts over at the top.
    if (sel < count) {
        SendMessageA(box, LB_SETCURSEL, WPARAM(sel), 0);
    } else {
        SendMessageA(box, LB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_SETCURSEL, 0, 0);
    }
    confShowEntry(dlg, *list);
}

void confReclipAll(HWND dlg, HLST* list) {
    HLST fresh = 0;
    confMapArea a{};
    for (int i = 0; confGetArea(*list, i, &a) == 0; ++i) {
        confMapArea second{};
        // A rejected area is simply not copied into the new list, which is how it disappears from
        // the map.
        if (confClipArea(dlg, &a, &second) != 0) continue;
        confAddArea(&a, &fresh);
        if (second.kind) confAddArea(&second, &fresh);
    }
    // Freed only now, as the loop reads from this list until confGetArea reports its end.
    hlstFreeAll(list);
    *list = fresh;
    confShowAreaList(dlg, *list);
    confSetMapChanged(1);
}

void confDefaultButtonRule(HWND dlg) {
    const int focus = GetDlgCtrlID(GetFocus());
    const bool map = focus == IDC_CONF_ATTR || focus == IDC_CONF_START || focus == IDC_CONF_END ||
                     focus == IDC_CONF_AREAS;
    // Enter therefore adds an area while the user is in the map controls and accepts the dialog
    // elsewhere.
    confSetDefaultButton(dlg, map ? IDC_CONF_ADD : IDOK);
}

int confCollectSettings(HWND dlg, HLST list, LMEMH* out) {
    *out = 0;
    const confBoard b = confCurrentBoard();
    confSettings s{};
    std::snprintf(s.chip, sizeof s.chip, "%s", chipOf(dlg).c_str());
    int32_t rom = 0, ram = 0, bank = 0, xram = 0;
    const bool romOk = confSizeText(selected(dlg, IDC_CONF_ROM).c_str(), &rom);
    const bool ramOk = confSizeText(selected(dlg, IDC_CONF_RAM).c_str(), &ram);
    const bool bankOk = confSizeText(selected(dlg, IDC_CONF_BANK).c_str(), &bank);
    const bool xramOk = confSizeText(selected(dlg, IDC_CONF_XRAM).c_str(), &xram);
    // Checked before the record is built, so a refusal leaves the output handle at 0 and the
    // caller has nothing to release.
    if (!xramOk) return IDC_CONF_XRAM;
    if (!ramOk) return IDC_CONF_RAM;
    if (!romOk) return IDC_CONF_ROM;
    if (!bankOk) return IDC_CONF_BANK;
    s.useBank = checked(dlg, IDC_CONF_USEBANK) ? 1 : 0;
    // The 48 is fixed for bank use; the size that bankDisplayRule shows in the ROM list does not
    // go into the record.
    s.romKb = s.useBank ? 48 : rom;
    s.ramBytes = ram;
    s.bankKb = bank;
    s.xramBytes = xram;
    s.monitorClock = checked(dlg, IDC_CONF_MON_USER) ? 0 : 1;
    // External is 1, System 0 and Clock Board 2. With no radio checked the result is 0 too.
    s.mainSource = checked(dlg, IDC_CONF_MAIN_EXT) ? 1 : checked(dlg, IDC_CONF_MAIN_SYS) ? 0
                   : checked(dlg, IDC_CONF_MAIN_BOARD) ? 2 : 0;
    s.subSource = checked(dlg, IDC_CONF_SUB_EXT) ? 1 : checked(dlg, IDC_CONF_SUB_SYS) ? 0
                  : checked(dlg, IDC_CONF_SUB_BOARD) ? 2 : 0;
    s.mask = (checked(dlg, IDC_CONF_NMI) ? 1u << 2 : 0) | (checked(dlg, IDC_CONF_WAIT) ? 1u : 0) |
             (checked(dlg, IDC_CONF_TRESET) ? 1u << 14 : 0) | (checked(dlg, IDC_CONF_IRESET) ? 1u << 15 : 0);
    // Stays 1 unless the Break radio is checked.
    s.periBreak = 1;
    if (checked(dlg, IDC_CONF_PERI_BREAK)) s.periBreak = 0;
    if (checked(dlg, IDC_CONF_PERI_NONBREAK)) s.periBreak = 1;
    std::snprintf(s.mainText, sizeof s.mainText, "%s", selected(dlg, IDC_CONF_MAIN_LIST).c_str());
    // Passed on before the value is checked, so the text stays set even if the record is refused
    // below.
    confSetSysClockText(s.mainText);
    if (b.hwKind >= 3) {
        const int32_t v = confMainClockValue(b, s.mainText);
        // An adapter's list may hold just "None"; a text without a value is stored as 0 there
        // instead of refusing the record.
        if (v < 0 && !b.adapter) return IDC_CONF_MAIN_LIST;
        s.mainKhz = v < 0 ? 0 : uint32_t(v);
    }
    std::snprintf(s.subText, sizeof s.subText, "%s", selected(dlg, IDC_CONF_SUB_LIST).c_str());
    confSetSubClockText(s.subText);
    if (b.hwKind >= 3 && !b.adapter) {
        const int32_t v = confSubClockValue(s.subText);
        if (v < 0) return IDC_CONF_SUB_LIST;
        s.subHz = uint32_t(v);
    }
    s.targetAtConnect = s.targetConnected = checked(dlg, IDC_CONF_CONNECT) ? 1 : 0;
    s.powerOff = checked(dlg, IDC_CONF_PERMIT) ? 1 : 0;
    s.failSafeMask = confDialogFailSafeMask();
    if (confHasPorts(b)) {
        const LRESULT sel = SendDlgItemMessageA(dlg, IDC_CONF_PORT, CB_GETCURSEL, 0, 0);
        s.portIndex = uint16_t(sel < 0 ? 0 : sel);
    }
    *out = confBuildSettings(&s, list);
    if (!*out) {
        msgReport(0xF000, nullptr, nullptr, MB_OK);
        // The message is already out, so OnOK just returns and leaves the dialog open.
        return IDC_CONF_CHIP;
    }
    return 0;
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CConfigDlg, CModalDlgBase)
ON_CBN_SELCHANGE(IDC_CONF_CHIP, OnChipChanged)
ON_CBN_EDITCHANGE(IDC_CONF_CHIP, OnChipEdited)
ON_BN_CLICKED(IDC_CONF_USEBANK, OnUseBank)
ON_CBN_SELCHANGE(IDC_CONF_ROM, OnSizeChanged)
ON_CBN_SELCHANGE(IDC_CONF_RAM, OnSizeChanged)
ON_CBN_SELCHANGE(IDC_CONF_BANK, OnSizeChanged)
ON_CBN_SELCHANGE(IDC_CONF_XRAM, OnSizeChanged)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_SYS, OnMainClock)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CONF_SUB_BOARD, IDC_CONF_SUB_SYS, OnSubClock)
ON_BN_CLICKED(IDC_CONF_CONNECT, OnTargetConnect)
ON_BN_CLICKED(IDC_CONF_NOTCONNECT, OnTargetNotConnect)
ON_CBN_SELCHANGE(IDC_CONF_PORT, OnPortChanged)
ON_EN_UPDATE(IDC_CONF_IDCODE, OnIdCodeUpdate)
ON_CBN_SELCHANGE(IDC_CONF_ATTR, OnMapInput)
ON_CBN_SETFOCUS(IDC_CONF_ATTR, OnMapInput)
ON_EN_CHANGE(IDC_CONF_START, OnMapInput)
ON_EN_SETFOCUS(IDC_CONF_START, OnMapInput)
ON_EN_CHANGE(IDC_CONF_END, OnMapInput)
ON_EN_SETFOCUS(IDC_CONF_END, OnMapInput)
ON_LBN_SELCHANGE(IDC_CONF_AREAS, OnAreaSelected)
ON_BN_CLICKED(IDC_CONF_ADD, OnAddArea)
ON_BN_CLICKED(IDC_CONF_DELETE, OnDeleteArea)
ON_BN_CLICKED(IDC_CONF_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_CONF_ABOUT, OnAbout)
ON_BN_CLICKED(IDC_CONF_PROJECT, OnProject)
ON_BN_CLICKED(IDC_CONF_FAILSAFE, OnFailSafe)
END_MESSAGE_MAP()

CConfigDlg::CConfigDlg(CWnd* parent, int mode, const char* chip)
    : CModalDlgBase(IDD, parent), m_mode(mode), m_chip(chip ? chip : "") {
    m_helpId = 27;
}

HWND confConfigDialogWnd() { return g_wnd; }
const char* confDialogChosenProject() { return g_chosenProject.c_str(); }

void CConfigDlg::freeList() { hlstFreeAll(&m_list); }

// ---- Ports ----

void CConfigDlg::applyPortWord(uint32_t word, bool ports) {
    HWND d = m_hWnd;
    // Has to run before this method changes any of the controls; in the first dialog it captures
    // what initClocks decided.
    if (!g_clockRemembered) {
        for (int i = 0; i < 6; ++i)
            g_clockEnabled[i] = enabled(d, kClockCtl[i]);
        g_clockRemembered = true;
    }
    // Only a board with ports has the port's clock list to offer.
    if (ports) {
        // Bit 0 of the port word offers the clock choice, and mode 1 then puts back the remembered
        // enabled states. In mode 0 a set bit leaves the list as it is.
        if (m_mode == 1 && (word & 1)) {
            for (int i = 0; i < 6; ++i)
                ::EnableWindow(::GetDlgItem(d, kClockCtl[i]), g_clockEnabled[i]);
            send(d, IDC_CONF_MAIN_LIST, CB_RESETCONTENT);
            for (int id = 428;; ++id) {
                const std::string t = resText(id);
                if (t.empty()) break;
                // "None" is passed over rather than ending the list, unlike in fillClock with
                // STOPATNONE; an empty string ends it.
                if (t != "None") send(d, IDC_CONF_MAIN_LIST, CB_ADDSTRING, 0, LPARAM(t.c_str()));
            }
            send(d, IDC_CONF_MAIN_LIST, CB_SETCURSEL, 0, 0);
        } else if (!(word & 1)) {
            if (m_mode == 1)
                for (int id : kClockCtl)
                    enable(d, id, false);
            send(d, IDC_CONF_MAIN_LIST, CB_RESETCONTENT);
            // Without the clock bit "None" becomes the one entry, so confCollectSettings still
            // finds a selected text.
            send(d, IDC_CONF_MAIN_LIST, CB_ADDSTRING, 0, LPARAM("None"));
            send(d, IDC_CONF_MAIN_LIST, CB_SETCURSEL, 0, 0);
        }
    }
    enable(d, IDC_CONF_TRESET, word & 2);
    // Bit 1 governs the TRESET mask. When it is clear the box is also unchecked, so that a
    // disabled mark does not reach the record.
    if (!(word & 2)) check(d, IDC_CONF_TRESET, false);
}

void CConfigDlg::portLogic(int index) {
    HWND d = m_hWnd;
    const confBoard b = confCurrentBoard();
    ExToolPin pins[9];
    int named = 0;
    if (confHasPorts(b) && confReadPortTable(chipOf(d).c_str(), pins) == 0) {
        send(d, IDC_CONF_PORT, CB_RESETCONTENT);
        for (const ExToolPin& p : pins) {
            const std::string name = confPortName(p);
            // Table entries without a name are not listed, and a table with no names at all counts
            // as having no ports.
            if (name.empty()) continue;
            send(d, IDC_CONF_PORT, CB_ADDSTRING, 0, LPARAM(name.c_str()));
            ++named;
        }
    }
    if (!named) {
        enable(d, IDC_CONF_PORT_GROUP, false);
        enable(d, IDC_CONF_PORT, false);
        // The value 3 has both bits set, so TRESET stays usable, and PORTS false keeps the clock
        // controls out of it.
        applyPortWord(3, false);
        return;
    }
    send(d, IDC_CONF_PORT, CB_SETCURSEL, WPARAM(index), 0);
    // An index beyond the nine table entries counts as a word of 0, with neither clock choice nor
    // TRESET.
    applyPortWord(index < 9 ? pins[index].value : 0, true);
    // The port can be changed in mode 1 only; in mode 0 it is shown but locked.
    enable(d, IDC_CONF_PORT_GROUP, m_mode == 1);
    enable(d, IDC_CONF_PORT, m_mode == 1);
}

// ---- Opening ----

// The chip list, and the chip the record or the last session chose.
void CConfigDlg::fillChips(confSettings& s, const std::vector<std::string>& chips) {
    HWND d = m_hWnd;
    for (const std::string& c : chips)
        send(d, IDC_CONF_CHIP, CB_ADDSTRING, 0, LPARAM(c.c_str()));
    if (m_mode == 1) {
        char sel[260] = "";
        confReadSelChip(sel, sizeof sel);
        // Position 0 is the answer when the remembered chip is missing or no longer listed. The
        // list is never empty here, as OnInitDialog has ended the dialog in that case.
        size_t at = 0;
        for (size_t i = 0; i < chips.size(); ++i)
            if (strcasecmp(chips[i].c_str(), sel) == 0) at = i;
        std::snprintf(s.chip, sizeof s.chip, "%s", chips[at].c_str());
    } else if (!s.chip[0]) {
        std::snprintf(s.chip, sizeof s.chip, "%s", chips[0].c_str());
    }
    selectText(d, IDC_CONF_CHIP, s.chip);
    // The text is written after the selection because a chip that is not listed clears the
    // selection; its name is then still shown.
    SetDlgItemTextA(d, IDC_CONF_CHIP, s.chip);
    if (m_mode == 0) enable(d, IDC_CONF_CHIP, false);
}

// The clock radios and lists, and which of them the board lets change.
void CConfigDlg::initClocks(const confSettings& s, const confBoard& b) {
    HWND d = m_hWnd;
    check(d, s.monitorClock ? IDC_CONF_MON_SYS : IDC_CONF_MON_USER, true);
    clockRadios(d, s, b);
    const bool radios = b.externalClock || b.hwKind >= 3;
    const bool mainChoice = b.flags & (1u << 11), subChoice = b.flags & (1u << 12);
    // In mode 0 an adapter's main clock is locked as a whole, even if the board could choose it.
    if (m_mode == 0 && b.adapter) {
        for (int id : {IDC_CONF_MAIN_BOARD, IDC_CONF_MAIN_EXT, IDC_CONF_MAIN_SYS, IDC_CONF_MAIN_LIST,
                       IDC_CONF_MAIN_UNIT})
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
    // Follows the enabling above, which treats the list like the radios: the list stays usable
    // only with System checked.
    mhzRule(d);
    if (b.adapter) {
        for (int id : {IDC_CONF_SUB_GROUP, IDC_CONF_SUB_BOARD, IDC_CONF_SUB_EXT, IDC_CONF_SUB_SYS,
                       IDC_CONF_SUB_LIST, IDC_CONF_SUB_UNIT})
            enable(d, id, false);
    } else {
        enable(d, IDC_CONF_SUB_BOARD, !subChoice);
        for (int id : {IDC_CONF_SUB_EXT, IDC_CONF_SUB_SYS, IDC_CONF_SUB_LIST, IDC_CONF_SUB_UNIT})
            enable(d, id, subChoice);
    }
    // Must come after the blocks above, which may have enabled the External radios without looking
    // at this capability.
    if (!b.externalClock) {
        enable(d, IDC_CONF_MAIN_EXT, false);
        enable(d, IDC_CONF_SUB_EXT, false);
    }
    khzRule(d);
    masks(d, s, b);
    clockLists(d, s, b);
}

// Peripheral break, the memory map, the target groups and the fail-safe
// button, as the board offers them.
void CConfigDlg::initTarget(const confSettings& s, const confBoard& b) {
    HWND d = m_hWnd;
    check(d, s.periBreak ? IDC_CONF_PERI_NONBREAK : IDC_CONF_PERI_BREAK, true);
    if (!guiIsFeatureOn(0x2000))
        for (int id : {IDC_CONF_PERI_GROUP, IDC_CONF_PERI_BREAK, IDC_CONF_PERI_NONBREAK})
            enable(d, id, false);
    send(d, IDC_CONF_AREAS, WM_SETFONT, WPARAM(GetStockObject(ANSI_FIXED_FONT).v), TRUE);
    // Forced, since the remembered extended-range state outlives the dialog while this window's
    // list is still empty.
    confBuildAttributeList(d, 1);
    confShowAreaList(d, m_list);
    if (hlstCount(m_list)) confShowEntry(d, m_list);
    targetMarks(d, s, b);
    // The two groups exclude each other: an adapter shows the power-off permission, an emulator
    // the target connection.
    if (b.adapter) {
        for (int id : {IDC_CONF_TARGET_GROUP, IDC_CONF_CONNECT, IDC_CONF_NOTCONNECT})
            show(d, id, false);
    } else {
        for (int id : {IDC_CONF_POWER_GROUP, IDC_CONF_PERMIT, IDC_CONF_NOTPERMIT})
            show(d, id, false);
    }
    // The connection can be changed only in mode 1 and on kind 4; otherwise the radios just show
    // the record.
    if (m_mode == 0 || b.hwKind != 4)
        for (int id : {IDC_CONF_TARGET_GROUP, IDC_CONF_CONNECT, IDC_CONF_NOTCONNECT})
            enable(d, id, false);
    if (b.adapter || b.hwKind != 4) {
        enable(d, IDC_CONF_FAILSAFE_GROUP, false);
        enable(d, IDC_CONF_FAILSAFE, false);
    }
}

BOOL CConfigDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    HWND d = m_hWnd;
    g_wnd = d;
    const confBoard b = confCurrentBoard();
    // 0xBFFE is bits 1 to 13 and 15, exactly those that confFailSafeBox gives a check box.
    confSetDialogFailSafeMask(0xBFFE);
    m_idRetry = 0;
    m_reconnect = 0;
    send(d, IDC_CONF_IDCODE, EM_SETPASSWORDCHAR, '*');
    setIdCode(d);
    // Twenty characters are the two digits for each of the ten bytes that confIdCodeToBytes fills.
    send(d, IDC_CONF_IDCODE, EM_LIMITTEXT, 20);
    for (int id : {IDC_CONF_CHIP, IDC_CONF_ROM, IDC_CONF_RAM, IDC_CONF_BANK, IDC_CONF_XRAM})
        send(d, id, CB_LIMITTEXT, 256);
    for (int id : {IDC_CONF_START, IDC_CONF_END})
        send(d, id, EM_LIMITTEXT, 512);
    confSettings s{};
    confDefaultSettings(&s, &m_list);
    uint16_t readError = 0;
    // The defaults are set first and mode 0 reads the running settings over them. An error is held
    // back until the dialog is filled.
    if (m_mode == 0) readError = confReadCurrentSettings(&s, &m_list);
    // Loading the areas does not count as a change of the map by the user.
    confSetMapChanged(0);
    int fixed = 0;
    const std::vector<std::string> chips = confChipList(m_chip.c_str(), &fixed);
    if (chips.empty()) {
        char title[300];
        std::snprintf(title, sizeof title, "Device files for %s", static_cast<const char*>(appGetTitle()));
        msgReport(0xF001, title, nullptr, MB_OK);
        // Without a device file there is nothing to configure. The dialog ends with 0, which
        // confRunConfigDialog turns into -1.
        freeList();
        EndDialog(0);
        return TRUE;
    }
    fillChips(s, chips);
    if (fixed) enable(d, IDC_CONF_CHIP, false);
    // The order matters: this sets the bank box, which enableRule and fillSizeLists read, and
    // bankDisplayRule then needs the filled lists.
    bankStateRule(d);
    enableRule(d);
    fillSizeLists(d, &s);
    bankDisplayRule(d);
    if (b.hwKind != 4)
        for (int id : {IDC_CONF_ROM, IDC_CONF_RAM, IDC_CONF_XRAM})
            enable(d, id, false);
    initClocks(s, b);
    initTarget(s, b);
    // Replaces the default mask from above with the running one, which the Fail-safe dialog and
    // confCollectSettings then use.
    if (m_mode == 0) confSetDialogFailSafeMask(s.failSafeMask);
    // Runs after initClocks, because a port may replace the main clock list and the enabled states
    // set there.
    portLogic(s.portIndex);
    // The enabled state also serves as the mark by which OnOK decides whether the ID code is to be
    // checked.
    enable(d, IDC_CONF_IDCODE, b.adapter);
    confSetDefaultButton(d, IDOK);
    if (readError) msgReport(readError, nullptr, nullptr, MB_OK);
    if (b.adapter) {
        selectIdCode(d);
        // FALSE tells Windows that the focus was set by hand, so it stays in the ID code.
        return FALSE;
    }
    return TRUE;
}

// ---- OK and Cancel ----

// The ID code check: true when the code was accepted or none is needed.
bool CConfigDlg::idCodeCheck() {
    // Ten code bytes, with the eleventh left at zero.
    uint8_t code[11] = {};
    confIdCodeToBytes(m_idText, code);
    uint16_t state = 0;
    if (ErrCode rc = CfgRsuReadEnable(1, code, &state)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return false;
    }
    // State 1 means accepted. Here the check ends without storing the code; a code accepted by the
    // second call is saved.
    if (state == 1) return true;
    if (ErrCode rc = CfgRsuReadEnable(0, code, &state)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return false;
    }
    if (state == 1) {
        confSaveIdCode(m_idText);
        return true;
    }
    if (state == 2 || state == 3) {
        msgReport(state == 2 ? 0xF60A : 0xF60B, nullptr, nullptr, MB_OK);
        // States 2 and 3 allow no further try, so the dialog ends here. The false result still
        // tells OnOK to clean up.
        OnCancel();
        return false;
    }
    // The first two refusals let the user try again and the third ends the dialog. The count
    // starts over only when a dialog opens.
    if (++m_idRetry > 2) {
        msgReport(0xF604, nullptr, nullptr, MB_OK);
        OnCancel();
        return false;
    }
    msgReport(0xF603, nullptr, nullptr, MB_OK);
    selectIdCode(m_hWnd);
    return false;
}

void CConfigDlg::OnOK() {
    HWND d = m_hWnd;
    const confBoard b = confCurrentBoard();
    // Kept in the member because idCodeCheck reads it from there and not from the control.
    GetDlgItemTextA(d, IDC_CONF_IDCODE, m_idText, sizeof m_idText);
    LMEMH h = 0;
    // On failure h is 0 and the dialog stays open. From here on each way out of this method
    // releases h once.
    if (confCollectSettings(d, m_list, &h) != 0) return;
    const bool idCheck = enabled(d, IDC_CONF_IDCODE);
    int rc = 0;
    bool opened = false;
    if (m_mode == 1) {
        // Set by an earlier failed try in mode 1, after which the kernel was closed; the
        // connection has to be opened again before this one.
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
            // A failed query and a failed power check end alike: the message appears, the record
            // goes, and the dialog stays open with the kernel not started.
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
            // The kernel is already open at this point, so a refused code has to close it again
            // and mark the next OK for reconnecting.
            if (idCheck && !idCodeCheck()) {
                appExitKernel();
                confReleaseSettings(h);
                m_reconnect = 1;
                return;
            }
            // The map is set up only when the code was accepted or none was needed; its result
            // decides whether the start succeeded.
            rc = confInitMapList(0, h);
        }
        if (rc) m_reconnect = 1;
    } else {
        // In mode 0 the check comes before anything is applied, so a refusal leaves the running
        // settings alone.
        if (idCheck && !idCodeCheck()) {
            confReleaseSettings(h);
            return;
        }
        rc = confApplySettings(h, 0);
    }
    confReleaseSettings(h);
    // Done on success and on failure, as either may have touched the memory settings.
    rrmAreaList().Invalidate();
    if (rc) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        // In mode 1 the kernel is closed even if its start was what failed. A failure in mode 0
        // keeps the running session.
        if (opened || m_mode == 1) appExitKernel();
        // Missing power on this adapter model ends the dialog; after other errors it stays open
        // for another try.
        if (rc == kDrvNoPower && b.adapter && b.code == EX_MODEL_TAPSTICK2) OnCancel();
        return;
    }
    freeList();
    frmBroadcast(WM_FR_BRKCHANGED, 0, 0);
    EndDialog(IDOK);
}

void CConfigDlg::OnCancel() {
    freeList();
    // Any result but IDOK makes confRunConfigDialog return -1.
    EndDialog(0);
}

// ---- Handlers ----

void CConfigDlg::chipChanged(bool fromList) {
    HWND d = m_hWnd;
    const confBoard b = confCurrentBoard();
    // When the selection changes, the edit part still holds the old text, while chipOf reads the
    // edit; so the new text is copied first.
    if (fromList) SetDlgItemTextA(d, IDC_CONF_CHIP, selected(d, IDC_CONF_CHIP).c_str());
    // No record is passed, so a new chip starts with its own sizes.
    fillSizeLists(d, nullptr);
    bankStateRule(d);
    enableRule(d);
    bankDisplayRule(d);
    const bool was = enabled(d, IDOK);
    const bool ok = confDevFileReadable(devFileOf(d).c_str()) != 0;
    enable(d, IDOK, ok);
    // Beeps once when the device file stops being readable, not again for each further character
    // typed.
    if (was && !ok) MessageBeep(MB_OK);
    confBuildAttributeList(d, 0);
    // Comes after the size lists are refilled, because confClipArea takes its limits from them.
    confReclipAll(d, &m_list);
    // The port table belongs to the chip, so it is read anew and its first port is chosen.
    if (confHasPorts(b)) portLogic(0);
}

void CConfigDlg::OnChipChanged() { chipChanged(true); }
void CConfigDlg::OnChipEdited() { chipChanged(false); }

void CConfigDlg::OnUseBank() {
    // Refilled because the bank list offers 0 only without bank use. The sizes go back to the
    // device's values.
    fillSizeLists(m_hWnd, nullptr);
    enableRule(m_hWnd);
    bankDisplayRule(m_hWnd);
}

void CConfigDlg::OnSizeChanged() {
    // Works on the stored areas, which earlier clipping may already have shortened or dropped.
    confReclipAll(m_hWnd, &m_list);
    enableRule(m_hWnd);
    bankDisplayRule(m_hWnd);
}

void CConfigDlg::OnMainClock(UINT) { mhzRule(m_hWnd); }
void CConfigDlg::OnSubClock(UINT) { khzRule(m_hWnd); }

void CConfigDlg::OnTargetConnect() {
    enable(m_hWnd, IDC_CONF_WAIT, true);
    enable(m_hWnd, IDC_CONF_TRESET, true);
}

void CConfigDlg::OnTargetNotConnect() {
    HWND d = m_hWnd;
    check(d, IDC_CONF_WAIT, true);
    check(d, IDC_CONF_TRESET, true);
    enable(d, IDC_CONF_WAIT, false);
    enable(d, IDC_CONF_TRESET, false);
}

void CConfigDlg::OnPortChanged() {
    HWND d = m_hWnd;
    ExToolPin pins[9];
    uint32_t word = 0;
    if (confReadPortTable(chipOf(d).c_str(), pins) == 0) {
        // Looked up by name, as the list leaves out unnamed entries and its positions can differ
        // from the table's. An unreadable table or unknown name leaves the word at 0.
        const int i = confPortIndexOf(pins, selected(d, IDC_CONF_PORT).substr(0, 12).c_str());
        if (i >= 0) word = pins[i].value;
    }
    applyPortWord(word, true);
}

void CConfigDlg::OnIdCodeUpdate() {
    // Setting the character updates the edit again.
    if (m_inIdUpdate) return;
    m_inIdUpdate = true;
    send(m_hWnd, IDC_CONF_IDCODE, EM_SETPASSWORDCHAR, '*');
    m_inIdUpdate = false;
}

void CConfigDlg::OnMapInput() { confDefaultButtonRule(m_hWnd); }
void CConfigDlg::OnAreaSelected() { confShowEntry(m_hWnd, m_list); }

void CConfigDlg::areaButton(bool add) {
    HWND d = m_hWnd;
    if (add)
        confDlgAdd(d, &m_list);
    else
        confDlgDelete(d, &m_list);
    confSetMapChanged(1);
    confSetDefaultButton(d, IDOK);
    if (!add) ::SetFocus(::GetDlgItem(d, IDOK));
}

void CConfigDlg::OnAddArea() { areaButton(true); }
void CConfigDlg::OnDeleteArea() { areaButton(false); }

// The record again, as at the opening.
void CConfigDlg::OnRestore() {
    HWND d = m_hWnd;
    const confBoard b = confCurrentBoard();
    confSettings s{};
    confDefaultSettings(&s, &m_list);
    confSetMapChanged(0);
    // Runs over fresh defaults, as in OnInitDialog, but its error is not reported here.
    if (m_mode == 0) confReadCurrentSettings(&s, &m_list);
    if (m_mode == 1) {
        char sel[260] = "";
        confReadSelChip(sel, sizeof sel);
        LRESULT at = send(d, IDC_CONF_CHIP, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(sel));
        // A remembered chip that is not in the list gives way to the first entry, the same choice
        // fillChips makes.
        send(d, IDC_CONF_CHIP, CB_SETCURSEL, WPARAM(at < 0 ? 0 : at), 0);
        SetDlgItemTextA(d, IDC_CONF_CHIP, selected(d, IDC_CONF_CHIP).c_str());
    } else {
        SetDlgItemTextA(d, IDC_CONF_CHIP, s.chip);
    }
    // Set before the lists are filled, since the bank list's choices depend on this box.
    check(d, IDC_CONF_USEBANK, s.useBank == 1);
    fillSizeLists(d, m_mode == 1 ? nullptr : &s);
    ::CheckRadioButton(d, IDC_CONF_MON_SYS, IDC_CONF_MON_USER, s.monitorClock == 1 ? IDC_CONF_MON_SYS : IDC_CONF_MON_USER);
    send(d, IDC_CONF_MAIN_LIST, CB_SETCURSEL, 0, 0);
    send(d, IDC_CONF_SUB_LIST, CB_SETCURSEL, 0, 0);
    // The radios come before mhzRule and khzRule, which read them to enable or disable the clock
    // lists.
    clockRadios(d, s, b);
    mhzRule(d);
    khzRule(d);
    masks(d, s, b);
    ::CheckRadioButton(d, IDC_CONF_PERI_BREAK, IDC_CONF_PERI_NONBREAK,
                       s.periBreak ? IDC_CONF_PERI_NONBREAK : IDC_CONF_PERI_BREAK);
    send(d, IDC_CONF_ATTR, CB_SETCURSEL, 0, 0);
    SetDlgItemTextA(d, IDC_CONF_START, "");
    SetDlgItemTextA(d, IDC_CONF_END, "");
    confShowAreaList(d, m_list);
    SetDlgItemTextA(d, IDOK, "OK");
    enable(d, IDOK, true);
    confBuildAttributeList(d, 1);
    // Follows masks, so that an unconnected target forces WAIT and TRESET over the record's marks.
    targetMarks(d, s, b);
    confSetDialogFailSafeMask(s.failSafeMask);
    if (confHasPorts(b)) send(d, IDC_CONF_PORT, CB_SETCURSEL, s.portIndex, 0);
    setIdCode(d);
    // In mode 1 the map state and the device decide the bank box again, over the record's mark set
    // above; mode 0 keeps that mark.
    if (m_mode == 1) bankStateRule(d);
    enableRule(d);
    bankDisplayRule(d);
    selectIdCode(d);
}

void CConfigDlg::OnAbout() {
    BoardInfo bi{};
    // Without an answer from the board the button does nothing.
    if (CmnBoardInfo(&bi) != 0) return;
    aboutShowDialog(m_hWnd, devFileOf(m_hWnd).c_str());
}

// A chosen project ends the dialog; Cancel of the file choice keeps it.
void CConfigDlg::OnProject() {
    char path[MAX_PATH] = "";
    if (!fdlgChooseFile(FDLG_PROJECT_OPEN, TRUE, path, sizeof path)) return;
    // Before a session exists the project is only remembered for the caller; with a running
    // session it is opened at once.
    if (m_mode == 1) {
        utlSetProjectName(path);
        g_chosenProject = path;
    } else {
        prjOpenFile(appMainWnd(), path, 0, 1);
    }
    // The dialog ends as if cancelled, so a mode 1 caller has to ask confDialogChosenProject to
    // tell a chosen project from a plain Cancel.
    OnCancel();
}

void CConfigDlg::OnFailSafe() {
    CFailSafeDlg fs(this);
    fs.SetMask(confDialogFailSafeMask());
    // The mask is taken over only on OK. It reaches the record later, when confCollectSettings
    // asks for it.
    if (fs.DoModal() == IDOK) confSetDialogFailSafeMask(fs.GetMask());
}

int confRunConfigDialog(HWND, int mode, const char* chip) {
    g_chosenProject.clear();
    int param = mode;
    CConfigDlg dlg(CWnd::FromHandle(appMainWnd()), mode, chip);
    dlg.SetParam(&param);
    const INT_PTR r = dlg.DoModal();
    // Cleared as the window no longer exists, so confConfigDialogWnd gives null between runs.
    g_wnd = HWND{};
    hlstFreeAll(&dlg.m_list);
    if (r == IDOK) return 0;
    if (mode == 1) helpQuit(appMainWnd());
    return -1;
}
