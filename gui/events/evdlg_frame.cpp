/*
 * Holds the behaviour that the event dialogs share: the name field, the button row, the event list
 * buttons, the window title and the pane's project keys. A change of the name is turned into a
 * request of EVDLG_S_ flags by evdlgNameState or evdlgNameEditState, and evdlgSetState merges such
 * a request into the dialog's state and sets the buttons to match. evdlgRefresh brings the name
 * box back in line after the event list has changed and may send the dialog a selection change of
 * its own. The state word belongs to the caller; only the add modes are kept here.
 */
#include "evdlg_frame.h"

#include "evdlg_button.h"
#include "evl_listbox.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"

#include <prjkeys.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum : int {
    S_CANCEL = 381,
    S_ABORT = 382,
    S_CLOSE = 383,
    S_ENABLE = 384,
    S_DISABLE = 385,
    S_SORTNAMES = 3803,
    T_SORTBY = 3801,
    T_DETAIL = 3802,
    T_MANAGER = 3804,
    T_LASTNAME = 3805,
};

// Indexed by kind - 1, which works because the two kinds are 1 and 2; the accessors turn away any
// other kind.
uint16_t g_addMode[2] = {}; // what the Event and Event Link dialogs add for

std::string trimmed(const char* text) {
    std::string t = text;
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    // The end is inclusive, hence the + 1: two blanks, "ab" and a blank give a = 2, last = 3 and a
    // length of 2.
    return t.substr(a, t.find_last_not_of(" \t") - a + 1);
}

// The trimmed text of field 102, read as at most MAX characters.
std::string nameField(HWND dlg, int max = EVT_NAME_MAX) {
    char text[256] = "";
    // The size passed counts the closing zero, so MAX may be 255 at most for this buffer.
    GetDlgItemTextA(dlg, EVDLG_NAME_ID, text, max + 1);
    return trimmed(text);
}

std::string res(int id) {
    char text[128] = "";
    resLoadString(UINT(id), text, sizeof text);
    return text;
}

// The request of an existing event's status.
uint16_t foundRequest(uint8_t status) {
    uint16_t r = EVDLG_S_EXISTS;
    if (status & EVT_S_INVALID) r |= EVDLG_S_INVALID;
    if ((status & EVT_S_STATE) == 1) r |= EVDLG_S_ENABLED;
    return r;
}

void show(HWND dlg, int id, bool on) {
    // A dialog may lack some of the shared buttons; a missing one is passed over.
    if (const HWND c = GetDlgItem(dlg, id)) ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

void pointButton(HWND dlg, const std::string& name) {
    if (const HWND b = GetDlgItem(dlg, EVDLG_ID_IMAGE)) evdlgUpdateImageButton(b, name.c_str());
}

} // namespace

void dbEvtSetDefaultName(HWND dlg, uint16_t kind) {
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtMakeName(kind, name);
    SetDlgItemTextA(dlg, EVDLG_NAME_ID, name);
}

void evdlgFillNames(HWND dlg, int comboId, uint16_t kind) {
    const HWND combo = GetDlgItem(dlg, comboId);
    if (!combo) return;
    wndComboResetContent(combo);
    std::vector<std::string> names;
    for (HLST n = dbEvtList(); n; n = dbEvtNext(n)) {
        uint16_t number = 0, k = 0;
        dbEvtGetKey(n, &number, &k);
        if (k != kind) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(n, name);
        names.push_back(name);
    }
    // The Timer dialog's list is not sorted by the box: its names in
    // case-insensitive order, then the Run-Break timer.
    if (kind == EVT_K_TIMER) {
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) {
                             return strcasecmp(a.c_str(), b.c_str()) < 0;
                         });
        // The same string, 376, that the image button compares the name with to recognize
        // Run-Break; both have to use one id. It is added after the sort so that it stays last.
        names.push_back(res(376));
    }
    for (const std::string& name : names)
        wndComboAddString(combo, name.c_str());
}

// The number of the event NAME if it has this KIND, else 0. Blanks around the name don't count,
// and a name too long for an event is turned down before the search. STATUS is written only on
// success, so a caller has to preset it.
uint16_t evdlgFindName(const char* name, uint16_t kind, uint8_t* status) {
    const std::string t = trimmed(name ? name : "");
    if (t.empty() || t.size() > EVT_NAME_MAX) return 0;
    uint16_t number = 0, k = 0;
    if (dbEvtGetKeyByName(dbEvtList(), t.c_str(), &number, &k) != 0 || k != kind) return 0;
    if (status) *status = dbEvtGetStatus(0, number, kind);
    return number;
}

namespace {

// Field 102's name and the request of a name chosen: the named event's
// number, 0x21 for a new name, 0x30 for none; the button points at it.
uint16_t nameRequest(HWND dlg, uint16_t kind, std::string* name, uint16_t* request) {
    *name = nameField(dlg);
    // Done before the empty test, so that clearing the field also takes the old event off the
    // button.
    pointButton(dlg, *name);
    if (name->empty()) {
        *request = EVDLG_S_NONAME | EVDLG_S_CLEARED;
        return 0;
    }
    uint8_t status = 0;
    const uint16_t number = evdlgFindName(name->c_str(), kind, &status);
    *request = number ? foundRequest(status) : uint16_t(EVDLG_S_NAME | EVDLG_S_CLEARED);
    return number;
}

} // namespace

uint16_t evdlgNameState(HWND dlg, uint16_t kind, uint16_t* request) {
    std::string name;
    return nameRequest(dlg, kind, &name, request);
}

// REQUEST is read as well as written: on entry it holds the dialog's present state. Edited
// contents survive typing in the name field, because the request then carries only the name flag,
// even if the name fits an existing event. The number of that event is still returned.
uint16_t evdlgNameEditState(HWND dlg, uint16_t kind, uint16_t* request) {
    // Has to be saved first, since nameRequest overwrites it.
    const uint16_t present = *request;
    std::string name;
    const uint16_t number = nameRequest(dlg, kind, &name, request);
    if (name.empty())
        *request = EVDLG_S_NONAME;
    else if (present & EVDLG_S_CONTENTS)
        *request = EVDLG_S_NAME;
    return number;
}

void evdlgEnableItem(HWND dlg, int id, int focusId, int enable) {
    const HWND c = GetDlgItem(dlg, id);
    if (!c) return;
    // The focus leaves the control before it is disabled; Windows doesn't move it by itself, and
    // the dialog would stop reacting to the keyboard.
    if (!enable && GetFocus() == c)
        if (const HWND f = GetDlgItem(dlg, focusId)) SetFocus(f);
    EnableWindow(c, enable);
}

// Merges REQUEST into *STATE and shows, hides and enables the buttons for the result. An example:
// an existing enabled event gets the request EVDLG_S_CONTENTS, so the state keeps EXISTS and
// ENABLED and gains CONTENTS. Set then replaces the Enable button, New is disabled, and Restore is
// shown and enabled.
void evdlgSetState(HWND dlg, uint16_t* state, uint16_t request) {
    const auto enable = [dlg](int id, bool on) { evdlgEnableItem(dlg, id, EVDLG_NAME_ID, on); };
    const bool hasEnable = bool(GetDlgItem(dlg, EVDLG_ID_ENABLE));
    // A fixed request is taken as the new state without merging and has its own button pattern:
    // New, Set and OK usable, the others disabled.
    if (request & EVDLG_S_FIXED) {
        enable(EVDLG_ID_NEW, true);
        enable(EVDLG_ID_SET, true);
        enable(IDOK, true);
        enable(EVDLG_ID_ENABLE, false);
        enable(EVDLG_ID_CLEAR, false);
        enable(EVDLG_ID_RESTORE, false);
        show(dlg, EVDLG_ID_SET, true);
        show(dlg, EVDLG_ID_ENABLE, false);
        *state = request;
        return;
    }
    uint16_t s = *state;
    if (request & EVDLG_S_EXISTS) {
        // Choosing an existing event starts afresh, so flags of earlier edits are dropped.
        s = request;
    } else {
        // NAME and NONAME exclude each other, as do CONTENTS and CLEARED below; setting one
        // removes the other. Both name flags also remove EXISTS.
        if (request & EVDLG_S_NAME)
            s = uint16_t((s & ~(EVDLG_S_EXISTS | EVDLG_S_NONAME)) | EVDLG_S_NAME);
        if (request & EVDLG_S_NONAME)
            s = uint16_t((s & ~(EVDLG_S_EXISTS | EVDLG_S_NAME)) | EVDLG_S_NONAME);
        if (request & EVDLG_S_CONTENTS) s = uint16_t((s & ~EVDLG_S_CLEARED) | EVDLG_S_CONTENTS);
        if (request & EVDLG_S_CLEARED) s = uint16_t((s & ~EVDLG_S_CONTENTS) | EVDLG_S_CLEARED);
    }
    if (s == *state) return;
    // The flags that mean the dialog differs from a stored event; without any of them there is
    // nothing to set.
    constexpr uint16_t kEdit = EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_NONAME | EVDLG_S_CLEARED;
    if (hasEnable) {
        // Set and Enable are never both shown in a dialog that has an Enable button: edits bring
        // Set, an unchanged event brings Enable or Disable.
        if (s & kEdit) {
            show(dlg, EVDLG_ID_SET, true);
            show(dlg, EVDLG_ID_ENABLE, false);
        } else {
            SetDlgItemTextA(dlg, EVDLG_ID_ENABLE,
                            res(s & EVDLG_S_ENABLED ? S_DISABLE : S_ENABLE).c_str());
            show(dlg, EVDLG_ID_SET, false);
            show(dlg, EVDLG_ID_ENABLE, true);
            enable(EVDLG_ID_ENABLE, !(s & EVDLG_S_INVALID));
        }
    }
    enable(EVDLG_ID_NEW, !(s & EVDLG_S_CONTENTS));
    // Needs something to store and no obstacle: a new name with cleared contents has NAME but also
    // CLEARED, so Set stays disabled.
    enable(EVDLG_ID_SET,
           (s & (EVDLG_S_NAME | EVDLG_S_CONTENTS)) && !(s & (EVDLG_S_NONAME | EVDLG_S_CLEARED)));
    if (s & (kEdit | EVDLG_S_INVALID)) {
        show(dlg, EVDLG_ID_CLEAR, false);
        show(dlg, EVDLG_ID_RESTORE, true);
        // Restore needs edited contents under some name, or cleared contents of an event that
        // still exists. A new name with cleared contents has neither.
        enable(EVDLG_ID_RESTORE, (!(s & EVDLG_S_NONAME) && (s & EVDLG_S_CONTENTS)) ||
                                     ((s & EVDLG_S_CLEARED) && (s & EVDLG_S_EXISTS)));
    } else {
        show(dlg, EVDLG_ID_CLEAR, true);
        enable(EVDLG_ID_CLEAR, !(s & EVDLG_S_CLEARED));
        show(dlg, EVDLG_ID_RESTORE, false);
    }
    enable(IDOK, true);
    *state = s;
}

void evdlgSetCancelText(HWND dlg, uint16_t kind, int keepCancel) {
    char text[64] = "";
    GetDlgItemTextA(dlg, IDCANCEL, text, sizeof text);
    // With KEEPCANCEL a button that still reads Cancel is left alone; once it has another text, it
    // is updated as usual.
    if (keepCancel && res(S_CANCEL) == text) return;
    const bool adding = (kind == EVT_K_COND || kind == EVT_K_LINK) && evdlgAddModeOf(kind);
    SetDlgItemTextA(dlg, IDCANCEL, res(adding ? S_ABORT : S_CLOSE).c_str());
}

void evdlgToggleEnable(HWND dlg, uint16_t kind) {
    const std::string name = nameField(dlg);
    // The event is found by the text now in the field, so an unknown name, or one of another kind,
    // does nothing.
    const uint16_t number = evdlgFindName(name.c_str(), kind, nullptr);
    if (!number) return;
    if (const int rc = dbEvtToggle(number, kind)) {
        msgReportEx(dlg, rc, name.c_str(), nullptr, MB_OK);
        return;
    }
    if (const HWND m = appMainWnd()) SendMessageA(m, WM_FR_EVTCHANGED, 0, 0);
}

// Refills the name box after a change of the event list and settles which name it shows. MODE 1
// tries to keep the present name or position; any other mode goes to the first entry. FLAG lets a
// typed name that is not in the list give way to the first entry. If the name ends up different,
// the dialog gets a selection change; if not, only the status bits in *STATE are renewed.
void evdlgRefresh(HWND dlg, uint16_t kind, uint16_t* state, int mode, int flag) {
    const HWND combo = dlg ? GetDlgItem(dlg, EVDLG_NAME_ID) : HWND();
    if (!combo) return;
    // Read at 255 characters, not EVT_NAME_MAX, so that an overlong typed text is put back uncut.
    const std::string kept = nameField(dlg, 255);
    int index = int(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    // A name that differs from the selected entry was typed over it.
    if (index >= 0) {
        char item[256] = "";
        if (SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0) < LRESULT(sizeof item))
            SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(item));
        if (strcasecmp(trimmed(item).c_str(), kept.c_str()) != 0) index = -1;
    }
    // Refilling empties the box, so the text and index have to be taken before this.
    evdlgFillNames(dlg, EVDLG_NAME_ID, kind);
    SendMessageA(combo, CB_SETCURSEL, WPARAM(-1), 0);
    if (mode == 1) {
        // The exact name: a typed name that is the start of another one stays typed.
        const int at =
            kept.empty()
                ? -1
                : int(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(kept.c_str())));
        if (at >= 0) {
            SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
        } else if (index < 0) {
            // The name was typed and fits no entry, so it is put back; without FLAG nothing else
            // is touched.
            SetWindowTextA(combo, kept.c_str());
            if (!flag) return;
        } else if (SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0) < 0 && index > 0) {
            // The selected event is gone and was the last one. With three names and index 2
            // removed, two are left, setting 2 fails and 1 is selected; for an earlier entry the
            // same index already selects its successor.
            SendMessageA(combo, CB_SETCURSEL, WPARAM(index - 1), 0);
        }
    }
    if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0 && wndComboGetCount(combo) > 0)
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    const std::string now = nameField(dlg, 255);
    if (strcasecmp(now.c_str(), kept.c_str()) != 0) {
        // CB_SETCURSEL sends no notification, so the dialog is told here as if the user had picked
        // the entry.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(EVDLG_NAME_ID, CBN_SELCHANGE), LPARAM(combo.v));
        SetFocus(combo);
        return;
    }
    uint8_t status = 0;
    // Same name, but its event may have been toggled or become invalid. Only these two bits are
    // replaced, so the flags for edits stay.
    if (evdlgFindName(now.c_str(), kind, &status)) {
        *state = uint16_t(*state & ~(EVDLG_S_INVALID | EVDLG_S_ENABLED));
        if (status & EVT_S_INVALID) *state |= EVDLG_S_INVALID;
        if ((status & EVT_S_STATE) == 1) *state |= EVDLG_S_ENABLED;
    }
    if (const HWND b = GetDlgItem(dlg, EVDLG_ID_IMAGE)) InvalidateRect(b, nullptr, TRUE);
}

void evdlgSetName(HWND dlg, uint16_t number, uint16_t kind) {
    if (!number) return;
    char name[EVT_NAME_MAX + 1] = "";
    if (dbEvtGetNameByKey(dbEvtList(), number, kind, name) != 0 || !name[0]) return;
    SetDlgItemTextA(dlg, EVDLG_NAME_ID, name);
    // Setting the text alone doesn't make the dialog look at the new name, so it is told to
    // follow.
    SendMessageA(dlg, WM_FR_EVTLISTCHANGED, 0, 0);
}

// ---- the dialog's own event lists

void evdlgUpdateListButtons(HWND dlg, evdlgListTest isList, int openId, int removeId) {
    const HWND focus = GetFocus();
    // The focus may be in a list or in the filter that belongs to one; both count as that list.
    const HWND list = isList(dlg, focus) ? focus : evlGetListOfFilter(focus);
    int open = 0, remove = 0;
    if (list && isList(dlg, list)) {
        const int sel = int(SendMessageA(list, LB_GETSELCOUNT, 0, 0));
        // Remove works on any number of selected events, Open on exactly one.
        remove = sel > 0;
        open = sel == 1;
    }
    for (auto [id, on] : {std::pair{openId, open}, std::pair{removeId, remove}}) {
        const HWND b = GetDlgItem(dlg, id);
        // A button with the focus is left as it is: pressing it has just taken the focus from the
        // list, and disabling it would hinder its own click.
        if (b && b != focus) EnableWindow(b, on);
    }
}

int evdlgOpenOrRemove(HWND dlg, evdlgListTest isList, int lastList, int open) {
    HWND list = GetFocus();
    // After a click the focus is on the button, so LASTLIST, the control id of the list used last,
    // stands in for it; 0 means there is none.
    if (!isList(dlg, list)) list = lastList ? GetDlgItem(dlg, lastList) : HWND();
    if (!list) return 0;
    if (open) {
        if (SendMessageA(list, LB_GETSELCOUNT, 0, 0) != 1) return 0;
        std::vector<int> idx;
        evlGetSelIndexes(list, &idx);
        // When evlOpenItem returns 0, this dialog is brought to the top again.
        if (!idx.empty() && !evlOpenItem(list, idx[0]))
            SetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return 0;
    }
    const int rc = evlDeleteSelected(list);
    // Puts the focus back on the list, so that the keyboard works on it after the removal.
    SetFocus(list);
    return rc;
}

// ---- add mode

uint16_t evdlgAddModeOf(uint16_t kind) {
    return kind == EVT_K_COND || kind == EVT_K_LINK ? g_addMode[kind - 1] : 0;
}

void evdlgSetAddMode(uint16_t kind, uint16_t forKind) {
    if (kind == EVT_K_COND || kind == EVT_K_LINK) g_addMode[kind - 1] = forKind;
}

// Builds the title from the dialog's own label and the kinds in REQUESTING, which are bits. 4
// gives own - label 33; 6 is 2 and 4 together and gives own - label 32 - label 33; 0 gives the own
// label alone.
void evdlgSetTitle(HWND dlg, int ownKind, int requesting) {
    const int own = ownKind == 1 ? 30 : ownKind == 2 ? 32 : 0;
    if (!own) return;
    const auto label = [](int kind) {
        switch (kind) {
        case 2:
            return 32;
        case 4:
            return 33;
        case 8:
            return 34;
        case 16:
            return 36;
        case 32:
            return 37;
        case 64:
            return 35;
        case 128:
            return 38;
        default:
            return 0;
        }
    };
    std::string title = res(own);
    if (requesting) {
        const int other = requesting & ~2;
        if ((requesting & 2) && other) {
            // More than one bit besides 2 has no label, as with 14, and the title then stays
            // unchanged.
            if (!label(other)) return;
            title += " - " + res(32) + " - " + res(label(other));
        } else {
            if (!label(requesting)) return;
            title += " - " + res(label(requesting));
        }
    }
    SetWindowTextA(dlg, title.c_str());
}

// ---- pane keys

int evdlgSaveKeys(prjKeyCtx* ctx, uint16_t kind, uint16_t number, int pane, int detail, int sort) {
    // Each write runs only while rc is 0, so the first failure is the code returned.
    int rc = prjWriteTmpl(ctx, T_MANAGER, pane ? "ON" : "OFF");
    char item[32] = "";
    if (sort >= 0 && sort <= 2) resGetListItem(S_SORTNAMES, item, sizeof item, sort);
    if (!rc) rc = prjWriteTmpl(ctx, T_SORTBY, item);
    if (!rc) rc = prjWriteTmpl(ctx, T_DETAIL, (detail & 1) ? "ON" : "OFF");
    char name[EVT_NAME_MAX + 1] = "";
    // The name is stored, not the number, and evdlgLoadKeys looks it up again. Number 0 writes an
    // empty name.
    if (number) dbEvtGetNameByKey(dbEvtList(), number, kind, name);
    if (!rc) rc = prjWriteTmpl(ctx, T_LASTNAME, name);
    return rc;
}

int evdlgLoadKeys(prjKeyCtx* ctx, uint16_t* number, int* pane, int* detail, int* sort) {
    char v[PRJ_TEXT_MAX] = "";
    prjReadKey(ctx, T_MANAGER, v, sizeof v);
    *pane = std::strcmp(v, "ON") == 0;
    // Emptied before each read, so that the previous key's text can't be taken for this one's if
    // nothing is read.
    v[0] = 0;
    prjReadKey(ctx, T_SORTBY, v, sizeof v);
    *sort = v[0] ? -1 : 0;
    // An empty text means sort 0. Any other text has to equal one of the three names, or *SORT
    // stays -1.
    for (int i = 0; i < 3 && v[0]; ++i) {
        char item[32] = "";
        resGetListItem(S_SORTNAMES, item, sizeof item, i);
        if (std::strcmp(v, item) == 0) *sort = i;
    }
    v[0] = 0;
    prjReadKey(ctx, T_DETAIL, v, sizeof v);
    *detail = std::strcmp(v, "ON") == 0;
    v[0] = 0;
    prjReadKey(ctx, T_LASTNAME, v, sizeof v);
    *number = 0;
    if (v[0]) {
        uint16_t n = 0, k = 0;
        // The search uses the list as it is now, so the events have to be loaded before these
        // keys; an unknown name leaves 0.
        if (dbEvtGetKeyByName(dbEvtList(), v, &n, &k) == 0) *number = n;
    }
    return 0;
}
