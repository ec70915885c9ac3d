/*
 * Carries out the dialog's memory-map buttons and builds the configuration record from its
 * controls. Add reads the typed range, clips it against the chip and the size lists, stores one or
 * two areas and refreshes the list box. Delete and re-clipping change the same caller-owned list
 * and refresh it the same way. A line's position in the box is used as the index into
 * confDisplayEntries, so the two must keep the same order. The last extended-range state outlives
 * the dialog, so a new dialog has to force the first build of its attribute list.
 */
#include "confdlg.h"

#include "confclock.h"
#include "confsettings.h"
#include "conftarget.h"

#include "msg/msgreport.h"
#include "util/nodelist.h"

#include <mvxcore.h>
#include <mvxmfc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// -1 before the first build.
int lastExtended = -1;

std::string loadText(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

HWND item(HWND dlg, int id) { return GetDlgItem(dlg, id); }

std::string windowText(HWND h) {
    char buf[520] = "";
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// The selected entry's text of a list; empty without a selection.
std::string selectedText(HWND dlg, int id) {
    const LRESULT sel = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
    if (sel < 0) return {};
    char buf[300] = "";
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(buf));
    return buf;
}

bool checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }

std::string hex4(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

// The device-file path of the chip the dialog shows.
std::string dialogDevFile(HWND dlg) {
    char chip[257] = "";
    // The text is cut to 256 characters so that it and its terminator fit the 257 bytes of chip.
    confValidateChip(windowText(item(dlg, IDC_CONF_CHIP)).substr(0, 256).c_str(), chip);
    char path[MAX_PATH] = "";
    if (chip[0]) confGetDevFilePath(chip, path);
    return path;
}

// The device's extended memory range; (0, 0) when it has none.
void extendedRange(const std::string& path, uint32_t* xs, uint32_t* xe) {
    *xs = *xe = 0;
    uint32_t n = 0;
    // The count sizes both buffers below, so it has to be asked first. An early return leaves (0,
    // 0), which stands for no extended range.
    if (path.empty() || DevExtMemRangeNum(path.c_str(), &n) != 0 || n == 0) return;
    std::vector<uint32_t> first(n), last(n);
    if (DevGetExtMemRange(first.data(), last.data()) != 0) return;
    *xs = first[0];
    *xe = last[0];
}

// A size list's selection: its value, and whether it is the device's own.
uint32_t sizeOf(HWND dlg, int id, bool* own) {
    const std::string t = selectedText(dlg, id);
    int32_t v = 0;
    // "48*" gives 48 with own true. An empty or invalid text gives 0, as confSizeText clears the
    // value first.
    confSizeText(t.c_str(), &v);
    if (own) *own = !t.empty() && t.back() == '*';
    return uint32_t(v);
}

void selectEdit(HWND dlg, int id) {
    HWND e = item(dlg, id);
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, -1);
}

} // namespace

void confSetDefaultButton(HWND dlg, int id) {
    const LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    const int old = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    if (old == id) return;
    // The dialog's default id and the button's drawn style are separate states, so the old
    // button's style has to be taken away as well.
    if (old) SendDlgItemMessageA(dlg, old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageA(dlg, DM_SETDEFID, WPARAM(id), 0);
    SendDlgItemMessageA(dlg, id, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void confBuildAttributeList(HWND dlg, int force) {
    uint32_t xs = 0, xe = 0;
    extendedRange(dialogDevFile(dlg), &xs, &xe);
    const int extended = xs != xe ? 1 : 0;
    if (!force && extended == lastExtended) return;
    lastExtended = extended;
    HWND list = item(dlg, IDC_CONF_ATTR);
    // Read before the reset below, which also drops the selection.
    const std::string shown = selectedText(dlg, IDC_CONF_ATTR);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int id = 400; id <= 409; ++id) {
        if (id == 401 || (id == 400 && !guiIsFeatureOn(0x100000)) || (id == 408 && !guiIsFeatureOn(0x40000)))
            continue;
        const std::string t = loadText(id);
        if (t.empty()) continue;
        const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, LPARAM(t.c_str()));
        // Skipped strings shift the positions, so the string id goes along as item data;
        // confReadAddInput tells the attribute by it.
        SendMessageA(list, CB_SETITEMDATA, WPARAM(at), LPARAM(id));
    }
    LRESULT sel = shown.empty() ? -1 : SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(shown.c_str()));
    SendMessageA(list, CB_SETCURSEL, WPARAM(sel < 0 ? 0 : sel), 0);
}

int confReadAddInput(HWND dlg, confMapArea* a) {
    *a = confMapArea{};
    a->kind = 1;
    const LRESULT sel = SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_GETCURSEL, 0, 0);
    // Without a selection the id is 0, which matches no case and leaves attribute and flags at
    // zero.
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
    if (a->end < a->start) return 1;
    // FFFF is the highest end allowed. The start is not above the end here, so this bounds both.
    if (a->end >= 0x10000) return 2;
    return 0;
}

int confClipArea(HWND dlg, confMapArea* area, confMapArea* second) {
    const std::string path = dialogDevFile(dlg);
    confChipLimits c{};
    extendedRange(path, &c.xs, &c.xe);
    uint32_t romFirst = 0, ramFirst = 0, ramLast = 0, bankFirst = 0, bankLast = 0, xFirst = 0, xLast = 0;
    // Without a device file the ROM end stays 0 from the initialisation of c.
    if (!path.empty())
        DevGetRomRamAddr(path.c_str(), &romFirst, &c.romEnd, &ramFirst, &ramLast, &bankFirst, &bankLast,
                         &xFirst, &xLast);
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
    // The old position is kept while it still exists: position 2 survives with three lines, but
    // falls back to 0 with two.
    if (count > 0) SendMessageA(box, LB_SETCURSEL, WPARAM(sel >= 0 && sel < count ? sel : 0), 0);
}

void confShowEntry(HWND dlg, HLST list) {
    const LRESULT sel = SendDlgItemMessageA(dlg, IDC_CONF_AREAS, LB_GETCURSEL, 0, 0);
    const auto entries = confDisplayEntries(list);
    if (sel < 0 || size_t(sel) >= entries.size()) return;
    const confDisplayEntry& e = entries[size_t(sel)];
    const std::string name = loadText(e.nameId);
    const LRESULT at =
        SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
    if (at >= 0) SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_SETCURSEL, WPARAM(at), 0);
    confDefaultButtonRule(dlg);
    SetDlgItemTextA(dlg, IDC_CONF_START, hex4(e.start).c_str());
    SetDlgItemTextA(dlg, IDC_CONF_END, hex4(e.end).c_str());
}

void confDlgAdd(HWND dlg, HLST* list) {
    confMapArea a{}, second{};
    int rc = confReadAddInput(dlg, &a);
    // A range that clipping rejects counts as a bad end, so the end field gets the focus.
    if (rc == 0 && confClipArea(dlg, &a, &second) != 0) rc = 2;
    if (rc) {
        MessageBeep(MB_OK);
        selectEdit(dlg, rc == 1 ? IDC_CONF_START : IDC_CONF_END);
        return;
    }
    confAddArea(&a, list);
    // The kind stays 0 unless clipping filled in a second area.
    if (second.kind) confAddArea(&second, list);
    // Shows the range as clipped and stored, which may differ from the one typed.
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
    if (sel < count) {
        SendMessageA(box, LB_SETCURSEL, WPARAM(sel), 0);
    } else {
        SendMessageA(box, LB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(dlg, IDC_CONF_ATTR, CB_SETCURSEL, 0, 0);
    }
    confShowEntry(dlg, *list);
}

void confReclipAll(HWND dlg, HLST* list) {
    // The areas go into a new list, so index i keeps its meaning while the old one is read. The
    // old list is freed after the loop.
    HLST fresh = 0;
    confMapArea a{};
    for (int i = 0; confGetArea(*list, i, &a) == 0; ++i) {
        confMapArea second{};
        if (confClipArea(dlg, &a, &second) != 0) continue;
        confAddArea(&a, &fresh);
        if (second.kind) confAddArea(&second, &fresh);
    }
    hlstFreeAll(list);
    *list = fresh;
    confShowAreaList(dlg, *list);
    confSetMapChanged(1);
}

void confDefaultButtonRule(HWND dlg) {
    const int focus = GetDlgCtrlID(GetFocus());
    const bool map = focus == IDC_CONF_ATTR || focus == IDC_CONF_START || focus == IDC_CONF_END ||
                     focus == IDC_CONF_AREAS;
    confSetDefaultButton(dlg, map ? IDC_CONF_ADD : IDOK);
}

int confCollectSettings(HWND dlg, HLST list, LMEMH* out) {
    *out = 0;
    const confBoard b = confCurrentBoard();
    confSettings s{};
    confValidateChip(windowText(item(dlg, IDC_CONF_CHIP)).substr(0, 256).c_str(), s.chip);
    int32_t rom = 0, ram = 0, bank = 0, xram = 0;
    const bool romOk = confSizeText(selectedText(dlg, IDC_CONF_ROM).c_str(), &rom);
    const bool ramOk = confSizeText(selectedText(dlg, IDC_CONF_RAM).c_str(), &ram);
    const bool bankOk = confSizeText(selectedText(dlg, IDC_CONF_BANK).c_str(), &bank);
    const bool xramOk = confSizeText(selectedText(dlg, IDC_CONF_XRAM).c_str(), &xram);
    // The first unusable list in the order XRAM, RAM, ROM, bank is the one reported. A list
    // without a selection yields an empty text, which is invalid.
    if (!xramOk) return IDC_CONF_XRAM;
    if (!ramOk) return IDC_CONF_RAM;
    if (!romOk) return IDC_CONF_ROM;
    if (!bankOk) return IDC_CONF_BANK;
    s.useBank = checked(dlg, IDC_CONF_USEBANK) ? 1 : 0;
    // With banks in use the record carries 48, whatever the ROM list shows.
    s.romKb = s.useBank ? 48 : rom;
    s.ramBytes = ram;
    s.bankKb = bank;
    s.xramBytes = xram;
    s.monitorClock = checked(dlg, IDC_CONF_MON_USER) ? 0 : 1;
    s.mainSource = checked(dlg, IDC_CONF_MAIN_EXT) ? 1 : checked(dlg, IDC_CONF_MAIN_SYS) ? 0
                   : checked(dlg, IDC_CONF_MAIN_BOARD) ? 2 : 0;
    s.subSource = checked(dlg, IDC_CONF_SUB_EXT) ? 1 : checked(dlg, IDC_CONF_SUB_SYS) ? 0
                  : checked(dlg, IDC_CONF_SUB_BOARD) ? 2 : 0;
    // WAIT is bit 0, NMI bit 2, TRESET bit 14 and IRESET bit 15: WAIT with TRESET gives 0x4001.
    s.mask = (checked(dlg, IDC_CONF_NMI) ? 1u << 2 : 0) | (checked(dlg, IDC_CONF_WAIT) ? 1u : 0) |
             (checked(dlg, IDC_CONF_TRESET) ? 1u << 14 : 0) | (checked(dlg, IDC_CONF_IRESET) ? 1u << 15 : 0);
    s.periBreak = 1;
    if (checked(dlg, IDC_CONF_PERI_BREAK)) s.periBreak = 0;
    if (checked(dlg, IDC_CONF_PERI_NONBREAK)) s.periBreak = 1;
    std::snprintf(s.mainText, sizeof s.mainText, "%s", selectedText(dlg, IDC_CONF_MAIN_LIST).c_str());
    confSetSysClockText(s.mainText);
    if (b.hwKind >= 3) {
        const int32_t v = confMainClockValue(b, s.mainText);
        // An adapter may go without a main clock value and then stores 0; other boards of these
        // kinds are sent back to the list.
        if (v < 0 && !b.adapter) return IDC_CONF_MAIN_LIST;
        s.mainKhz = v < 0 ? 0 : uint32_t(v);
    }
    std::snprintf(s.subText, sizeof s.subText, "%s", selectedText(dlg, IDC_CONF_SUB_LIST).c_str());
    confSetSubClockText(s.subText);
    // For an adapter the sub clock is not evaluated, so subHz stays 0.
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
        // No selection is -1 and must not be narrowed to 16 bits, where it would become 65535.
        s.portIndex = uint16_t(sel < 0 ? 0 : sel);
    }
    *out = confBuildSettings(&s, list);
    // A zero handle means no record was made. The message is shown here, so the caller need not
    // report it again.
    if (!*out) {
        msgReport(0xF000, nullptr, nullptr, MB_OK);
        return 102;
    }
    return 0;
}
