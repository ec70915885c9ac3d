// The frame of a kind's event dialog.
#include "evdlg_kinddlg.h"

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
#include "util/dragrec.h"

#include <algorithm>

namespace {

// The message is sent, not posted, so the frame has handled the change before the set goes on.
// Without a main window the notice is dropped.
void tellFrame(UINT msg) {
    if (const HWND m = appMainWnd()) ::SendMessageA(m, msg, 0, 0);
}

// The number goes in the low word and the kind in the high word: number 5 of kind 2 gives
// 0x00020005. WindowProc cuts the value back to 16 bits, so a number of 0 reaches LoadEvent as 0
// whatever the kind.
LPARAM keyOf(uint16_t number, uint16_t kind) {
    return LPARAM(uint32_t(number) | uint32_t(kind) << 16);
}

} // namespace

int evdlgCheckName(const std::string& name, uint16_t kind, uint16_t* number) {
    *number = 0;
    if (name.empty()) return EVT_E_NONAME;
    if (name.size() > EVT_NAME_MAX) return EVT_E_NAMELONG;
    uint16_t n = 0, k = 0;
    // A non-zero result counts as a free name, not as an error: the function then returns 0 with
    // *number still 0, and the caller adds without replacing.
    if (dbEvtGetKeyByName(dbEvtList(), name.c_str(), &n, &k) == 0) {
        if (k != kind) return EVT_E_OTHERKIND;
        *number = n;
    }
    return 0;
}

int evdlgSetWithReplace(HWND dlg, uint16_t kind, const char* name, uint16_t existing,
                        const evdlgSetSteps& steps) {
    bool enable = true, replacing = false;
    if (existing) {
        // Asked before anything is kept or deleted, so declining leaves the old event as it was.
        // Apply knows this code and shows no second message for it.
        if (msgReportEx(dlg, EVT_E_REPLACE, name, nullptr, MB_OKCANCEL) != IDOK)
            return EVT_E_REPLACE;
        // The old event must be kept before the delete, since addKept has to rebuild it from that
        // copy. The answer also decides whether the successor gets enabled below; a wholly new
        // event always tries.
        enable = steps.keep(existing);
        dbEvtDelete(existing, kind, 0);
        replacing = true;
    }
    uint16_t number = 0;
    int rc = steps.add(&number);
    if (rc == 0) {
        tellFrame(WM_FR_EVTCHANGED);
    } else if (replacing) {
        // The add failed after the old event was deleted, so the old one is put back. RC still
        // holds the add's error and is returned even when this succeeds; if it fails too, number 0
        // skips the enabling.
        if (steps.addKept(&number) != 0) number = 0;
        tellFrame(WM_FR_EVTCHANGED2);
    } else {
        number = 0;
    }
    // Runs for a new event as well as for one put back. An enable error is returned only when the
    // add itself succeeded, so it never hides the error that stopped the set.
    if (enable && number) {
        const int e = dbEvtEnable(number, kind);
        if (e == 0)
            tellFrame(WM_FR_EVTCHANGED);
        else if (rc == 0)
            rc = e;
    }
    return rc;
}

CEvtKindDlgBase::CEvtKindDlgBase(UINT idd, const evdlgKindSpec& spec, evdlgModState* mod)
    : CModelessDlgBase(idd, nullptr), spec_(spec), mod_(mod) {}

bool CEvtKindDlgBase::Alive() const {
    const HWND own = m_hWnd;
    return own && evdlgGetOpenHwnd(spec_.kind) == own;
}

std::string CEvtKindDlgBase::NameField() const {
    char text[256] = "";
    ::GetDlgItemTextA(m_hWnd, EVDLG_NAME_ID, text, sizeof text);
    char* start = text;
    utlTrim(text, &start);
    return start;
}

void CEvtKindDlgBase::Place(int id, int x, int y, int w, int h) {
    if (const HWND c = ::GetDlgItem(m_hWnd, id)) evlMove(c, x, y, w, h, TRUE);
}

// Each side is the larger of the control's and the minimum: a 75 by 23 control with a minimum of
// 80 by 20 gives 80 by 23. A missing control leaves the rectangle at zero, which yields the
// minimum.
SIZE CEvtKindDlgBase::SizeOf(int id, SIZE min) const {
    RECT r{};
    if (const HWND c = ::GetDlgItem(m_hWnd, id)) ::GetWindowRect(c, &r);
    return SIZE{std::max<LONG>(r.right - r.left, min.cx), std::max<LONG>(r.bottom - r.top, min.cy)};
}

void CEvtKindDlgBase::FitClient(int w, int h) {
    evdlgFitClient(m_hWnd, w, h);
}

int CEvtKindDlgBase::PlaceCommandColumn(int x, int y, int colW, int bh) {
    return evdlgPlaceCommandColumn(m_hWnd, x, y, colW, bh);
}

int CEvtKindDlgBase::PlacePane(int paneTop, int w, int bx, int colW, int bh) {
    return evdlgPlacePane(m_hWnd, paneTop, w, bx, colW, bh);
}

void CEvtKindDlgBase::Focus(int id) {
    if (const HWND c = ::GetDlgItem(m_hWnd, id)) ::SetFocus(c);
}

// The pane list counts here although OwnLists does not name it, so Open and Remove work on it too.
// A null window is refused first because a missing control's handle is null as well and would
// match.
bool CEvtKindDlgBase::IsOwn(HWND wnd) const {
    if (!wnd) return false;
    if (wnd == ::GetDlgItem(m_hWnd, EVDLG_ID_PANELIST)) return true;
    for (int id : OwnLists())
        if (wnd == ::GetDlgItem(m_hWnd, id)) return true;
    return false;
}

// A plain function pointer carries no object, so the dialog is found again from its handle in
// MFC's permanent map. A handle of another class gives 0.
int CEvtKindDlgBase::isOwnListOf(HWND dlg, HWND wnd) {
    auto* self = dynamic_cast<CEvtKindDlgBase*>(CWnd::FromHandlePermanent(dlg));
    return self && self->IsOwn(wnd);
}

void CEvtKindDlgBase::InitFrame() {
    const HWND d = m_hWnd;
    const uint16_t kind = spec_.kind;
    // In dialogs built on CEvtKindDlgOf, mod_ points into a static that outlives the window. The
    // state word must start afresh, while last, pane, detail and sort carry over from the previous
    // opening.
    mod_->state = 0;
    listMemory_ = 0;
    const HWND name = ::GetDlgItem(d, EVDLG_NAME_ID);
    wndComboLimitText(name, EVT_NAME_MAX);
    evdlgCreateEventList(d, EVDLG_ID_PANELIST, 14, 0);
    evdlgCreateEventList(d, EVDLG_ID_PANETWIN, 13, 0);
    PlaceControls();
    // Centred at its own size unless it has a place of its own.
    if (const RECT r = dlgGetLastRect(m_dlgNumber); r.right <= r.left) guiCenterWindow(d, 0);
    evdlgCreateImageButton(HINSTANCE(), d, EVDLG_ID_IMAGE, name, kind);
    evdlgFillNames(d, EVDLG_NAME_ID, kind);
    if (mod_->detail == 1)
        evdlgSwapMgrList(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN);
    else
        evlShow(::GetDlgItem(d, EVDLG_ID_PANETWIN), 0);
    // The handle is looked up after the possible swap above, so the sort order goes to whichever
    // window holds the pane list's id by now.
    if (const HWND l = ::GetDlgItem(d, EVDLG_ID_PANELIST)) evlSetSort(l, mod_->sort);
    evdlgExpand(d, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, mod_->pane);
    for (int id : {int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE), int(EVDLG_ID_PANEADD)})
        ::EnableWindow(::GetDlgItem(d, id), FALSE);
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDLINK),
                   dbEvtCanLink() && !evdlgAddModeOf(EVT_K_LINK));
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDEVENT), !evdlgAddModeOf(EVT_K_COND));
}

void CEvtKindDlgBase::SyncName() {
    uint16_t request = 0;
    const uint16_t number = evdlgNameState(m_hWnd, spec_.kind, &request);
    ::SendMessageA(m_hWnd, spec_.loadMsg, 0, keyOf(number, spec_.kind));
    // Applied after the load message, so the state read from the name comes after whatever
    // ContentsChanged set for list entries that changed during the load.
    evdlgSetState(m_hWnd, &mod_->state, request);
    // By default a name of no event keeps the last one: with last 7 and an unknown name typed,
    // last stays 7.
    if (number || LastFollowsName()) mod_->last = number;
    AfterSync();
}

void CEvtKindDlgBase::OnListChangedMsg() {
    evdlgSelectLast(m_hWnd, spec_.kind, mod_->last);
    SyncName();
}

// Emptied contents ask for the cleared state and never for a name. Otherwise a nameless dialog
// gets the default name if NamesOnChange allows it, and the name bit is then requested along with
// the contents bit.
void CEvtKindDlgBase::ContentsChanged() {
    uint16_t request = EVDLG_S_CONTENTS;
    if (ContentsEmpty()) {
        request = EVDLG_S_CLEARED;
    } else if (NameField().empty() && NamesOnChange()) {
        dbEvtSetDefaultName(m_hWnd, spec_.kind);
        request = EVDLG_S_NAME | EVDLG_S_CONTENTS;
    }
    evdlgSetState(m_hWnd, &mod_->state, request);
}

void CEvtKindDlgBase::FocusOnError(int) {
    Focus(EVDLG_NAME_ID);
}

BOOL CEvtKindDlgBase::OnOwnCommand(int, UINT) {
    return FALSE;
}

void CEvtKindDlgBase::OnListFocus(int) {}

void CEvtKindDlgBase::Apply(int how) {
    int rc = 0;
    // With none of these bits there is nothing to set, so OK simply closes the dialog.
    if (mod_->state & (EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_INVALID)) {
        rc = SetEvent();
        // A set can show message boxes and notify the frame, and the dialog may be closed
        // meanwhile; nothing below may then use its window.
        if (!Alive()) return;
        if (rc == 0) {
            evdlgSetCancelText(m_hWnd, spec_.kind, 0);
            SyncName();
        } else if (rc != EVT_E_REPLACE) {
            msgReportEx(m_hWnd, rc, NameField().c_str(), nullptr, MB_OK);
            FocusOnError(rc);
            return;
        }
    }
    Focus(EVDLG_NAME_ID);
    // A declined replacement arrives here with a non-zero code, so the dialog stays open with the
    // focus on the name.
    if (rc == 0 && how != EVDLG_ID_SET) Close();
}

void CEvtKindDlgBase::OnOK() {
    Apply(IDOK);
}

void CEvtKindDlgBase::OnCancel() {
    const int answer = evdlgAskSave(m_hWnd, &mod_->state);
    if (answer == IDCANCEL) return;
    // IDCANCEL is not the Set button, so Apply closes the dialog after a successful set; an error
    // leaves it open with the contents intact.
    if (answer == IDYES)
        Apply(IDCANCEL);
    else
        Close();
}

void CEvtKindDlgBase::Close() {
    evdlgCloseAddMode(spec_.kind);
    // The placement has to be read while the window still exists, hence before DestroyWindow.
    guiSaveDlgPlacement(m_hWnd, spec_.placement);
    DestroyWindow();
}

void CEvtKindDlgBase::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &focus_);
}

void CEvtKindDlgBase::UpdateListButtons() {
    evdlgUpdateListButtons(m_hWnd, isOwnListOf, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
}

void CEvtKindDlgBase::OnListNote(int id, UINT code) {
    switch (code) {
    case LBN_KILLFOCUS: {
        const HWND f = ::GetFocus();
        const bool toButton = f && (f == ::GetDlgItem(m_hWnd, EVDLG_ID_OPEN) ||
                                    f == ::GetDlgItem(m_hWnd, EVDLG_ID_REMOVE));
        // Clicking Open or Remove takes the focus off the list, so its id is remembered for the
        // button. Going from pane list 801 to Open 700 stores 801; going to the name field stores
        // 0.
        listMemory_ = toButton ? id : 0;
        UpdateListButtons();
        break;
    }
    case LBN_SETFOCUS:
        if (id != EVDLG_ID_PANELIST) OnListFocus(id);
        UpdateListButtons();
        break;
    case LBN_SELCHANGE:
    case LBN_SELCANCEL:
        listMemory_ = 0;
        if (id == EVDLG_ID_PANELIST)
            evdlgEnableAddButton(m_hWnd, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, PaneAddMax());
        UpdateListButtons();
        break;
    case EVL_ITEMREMOVED:
        if (id == EVDLG_ID_PANELIST) Focus(EVDLG_NAME_ID);
        break;
    default:
        break;
    }
}

void CEvtKindDlgBase::FrameButton(int id) {
    const HWND d = m_hWnd;
    // The pane gets each id first; a non-zero answer means it has dealt with the command.
    if (evdlgPaneCommand(d, id, spec_.kind, mod_, PaneAddMax())) return;
    const auto report = [d](int rc) {
        if (rc) msgError(d, rc, MB_OK);
    };
    switch (id) {
    case EVDLG_ID_NEW:
        dbEvtSetDefaultName(d, spec_.kind);
        SyncName();
        Focus(TargetList());
        break;
    case EVDLG_ID_SET:
        Apply(EVDLG_ID_SET);
        break;
    case EVDLG_ID_ENABLE:
        evdlgToggleEnable(d, spec_.kind);
        break;
    case EVDLG_ID_CLEAR:
        ClearContents();
        // Set last, so that removals reported while the lists are emptied cannot have the final
        // word on the state.
        evdlgSetState(d, &mod_->state, EVDLG_S_CLEARED);
        Focus(TargetList());
        break;
    case EVDLG_ID_RESTORE:
        SyncName();
        Focus(EVDLG_NAME_ID);
        break;
    case IDOK:
        OnOK();
        break;
    case IDCANCEL:
        OnCancel();
        break;
    case EVDLG_ID_OPEN:
        report(evdlgOpenOrRemove(d, isOwnListOf, listMemory_, 1));
        // Opening an entry may end with this dialog closed, so the buttons are touched only if it
        // is still the open one.
        if (Alive()) UpdateListButtons();
        break;
    case EVDLG_ID_REMOVE:
        report(evdlgOpenOrRemove(d, isOwnListOf, listMemory_, 0));
        UpdateListButtons();
        listMemory_ = 0;
        Focus(EVDLG_NAME_ID);
        break;
    case EVDLG_ID_ADDEVENT:
        Focus(TargetList());
        evdlgBeginAddMode(EVT_K_COND, spec_.kind, d);
        break;
    case EVDLG_ID_ADDLINK:
        Focus(TargetList());
        evdlgBeginAddMode(EVT_K_LINK, spec_.kind, d);
        break;
    case EVDLG_ID_PANEADD:
        evdlgPaneAdd(d, EVDLG_ID_PANELIST, ::GetDlgItem(d, TargetList()));
        break;
    default:
        break;
    }
}

BOOL CEvtKindDlgBase::OnCommand(WPARAM wp, LPARAM) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    const HWND d = m_hWnd;
    const std::vector<int> own = OwnLists();
    const bool ownList = std::find(own.begin(), own.end(), id) != own.end();
    // Only the own lists make up the event's contents; entries coming or going in the pane list
    // leave the state alone. The same notice still goes on to OnListNote.
    if (ownList && (code == EVL_ITEMADDED || code == EVL_ITEMREMOVED)) ContentsChanged();
    if (ownList || id == EVDLG_ID_PANELIST) {
        OnListNote(id, code);
        return TRUE;
    }
    if (id == EVDLG_NAME_ID) {
        if (code == CBN_EDITCHANGE) {
            uint16_t request = mod_->state;
            const uint16_t number = evdlgNameEditState(d, spec_.kind, &request);
            // The contents are reloaded only when the typed name meets an event or the request
            // asks for clearing. Otherwise entries already made survive while a new name is being
            // typed.
            if (request & (EVDLG_S_EXISTS | EVDLG_S_CLEARED)) {
                ::SendMessageA(d, spec_.loadMsg, 0, keyOf(number, spec_.kind));
                if (number) mod_->last = number;
            }
            evdlgSetState(d, &mod_->state, request);
        } else if (code == CBN_SELCHANGE) {
            ::PostMessageA(d, spec_.nameSelMsg, 0, 0);
        }
        return TRUE;
    }
    // The dialog's own controls come before the frame's buttons, so a kind can take over a frame
    // id by returning TRUE.
    if (OnOwnCommand(id, code)) return TRUE;
    if (code == BN_CLICKED) FrameButton(id);
    return TRUE;
}

LRESULT CEvtKindDlgBase::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (m_hWnd) {
        std::vector<int> relay = OwnLists();
        relay.push_back(EVDLG_ID_PANELIST);
        relay.push_back(EVDLG_ID_PANETWIN);
        // The first list that gives a non-zero result ends the handling, and neither later lists
        // nor the cases below see the message.
        for (int id : relay)
            if (const LRESULT r = evlRelayMessage(m_hWnd, id, msg, wp, lp)) return r;
    }
    // Posted from CBN_SELCHANGE, because at that notice the combo's edit field still holds the old
    // text and SyncName reads the name from there.
    if (msg == spec_.nameSelMsg) {
        SyncName();
        return 0;
    }
    switch (msg) {
    case WM_EV_ADDMODE: {
        // Both buttons: the Event dialog's add mode may end before the link's.
        const bool busy = evdlgAddModeOf(EVT_K_COND) || evdlgAddModeOf(EVT_K_LINK);
        ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDEVENT), !busy);
        ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDLINK), !busy && dbEvtCanLink());
        return 0;
    }
    case WM_FR_SAVEPLACEMENT:
        guiSaveDlgPlacement(m_hWnd, spec_.placement);
        return 0;
    case WM_FR_PRJLOADED:
        if (wp) {
            const evdlgKindOps* ops = evdlgGetKindOps(spec_.kind);
            if (ops && ops->refresh) ops->refresh(1, 0);
        }
        return 0;
    case WM_EV_CANDROP:
        if (lp) {
            auto* q = reinterpret_cast<uint32_t*>(lp);
            const HWND target(q[0]);
            bool can = evddIsListTarget(target, ::GetDlgItem(m_hWnd, EVDLG_ID_PANELIST));
            for (int id : OwnLists())
                can = can || evddIsListTarget(target, ::GetDlgItem(m_hWnd, id));
            // The answer travels in the record's fourth word; the return value 1 is the same for
            // yes and no.
            q[3] = can;
        }
        return 1;
    case WM_EV_DROPPOS:
        if (lp) evddDropPosition(m_hWnd, reinterpret_cast<const VcDragRecord*>(lp));
        return 1;
    case WM_FR_EVTLISTCHANGED:
        OnListChangedMsg();
        return 0;
    default:
        break;
    }
    // The kind's messages are run-time values and cannot be case labels. Only the low word is
    // passed on: 0x00020005 loads event 5.
    if (msg == spec_.loadMsg) {
        LoadEvent(uint16_t(lp));
        return 0;
    }
    return CModelessDlgBase::WindowProc(msg, wp, lp);
}
