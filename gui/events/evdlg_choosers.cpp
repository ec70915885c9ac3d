/*
 * Runs three small modal dialogs whose result is the DoModal answer: a mode id for Event Info, or
 * the window handle of the event dialog that New Event or Set Other opened. The table kKinds ties
 * each button to a kind and a test of its availability, and serves enabling, the default button
 * and the click. A click opens the kind's dialog while the chooser still runs. The focus is given
 * to that dialog only after the modal loop has ended, through m_focusAfter.
 */
#include "evdlg_choosers.h"

#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evdlg_pane.h"
#include "evm_window.h"
#include "evt_list.h"

#include "app/app.h"

#include <cstdint>

namespace {

struct KindButton {
    int id;
    uint16_t kind;
    int (*can)(); // null: always offered
};
// Id 108 is absent because it is the Event Manager button, which OnCommand handles before it
// searches this table.
const KindButton kKinds[] = {
    {101, EVT_K_COND, nullptr},        {102, EVT_K_LINK, dbEvtCanLink},
    {103, EVT_K_BREAK, nullptr},       {104, EVT_K_TRACE, dbEvtCanTrace},
    {105, EVT_K_SNAP, dbEvtCanSnap},   {106, EVT_K_STUB, dbEvtCanStub},
    {107, EVT_K_TIMER, dbEvtCanTimer}, {109, EVT_K_DMM, dbEvtCanDmm},
};

const KindButton* buttonOf(int id) {
    for (const KindButton& b : kKinds)
        if (b.id == id) return &b;
    return nullptr;
}

// ID becomes the default button and gets the focus.
void makeDefault(HWND dlg, int id) {
    ::SendMessageA(dlg, DM_SETDEFID, WPARAM(id), 0);
    if (const HWND b = ::GetDlgItem(dlg, id)) {
        ::SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        ::SetFocus(b);
    }
}

// The dialog of KIND opened on a new event; 0 without one.
HWND openNew(uint16_t kind) {
    const evdlgKindOps* o = evdlgGetKindOps(kind);
    if (!o || !o->open) return HWND();
    const HWND w = o->open();
    // Sent, not posted, so the dialog has handled its New command before the chooser goes on to
    // read its state.
    if (w) ::SendMessageA(w, WM_COMMAND, EVDLG_ID_NEW, 0);
    return w;
}

HWND toHwnd(INT_PTR r) {
    // 1 (IDOK) and 2 (Cancel) choose nothing.
    return r > IDCANCEL ? HWND(uint32_t(r)) : HWND();
}

} // namespace

// ---- Event Info ----

CEventInfoDlg::CEventInfoDlg(CWnd* parent, int detail) : CModalDlgBase(UINT(IDD), parent) {
    SetParam(reinterpret_cast<void*>(intptr_t(detail)));
}

BOOL CEventInfoDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    // The default is the mode not in use now, so Enter alone switches between detail and overview.
    makeDefault(m_hWnd, m_param ? EVINFO_ID_OVERVIEW : EVINFO_ID_DETAIL);
    // FALSE keeps the focus that makeDefault has set; TRUE would let the dialog manager move it.
    return FALSE;
}

BOOL CEventInfoDlg::OnCommand(WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    if (HIWORD(wp) == BN_CLICKED && id >= EVINFO_ID_DETAIL && id <= EVINFO_ID_UNSORT) {
        EndDialog(id);
        return TRUE;
    }
    return CModalDlgBase::OnCommand(wp, lp);
}

void CEventInfoDlg::OnCancel() {
    EndDialog(IDCANCEL);
}

// One answer changes one mode at most: 104 gives detail -1 and sort 2, and Cancel gives -1 for
// both.
void evdlgInfoModes(int answer, int* detail, int* sort) {
    *detail = answer == EVINFO_ID_DETAIL ? 1 : answer == EVINFO_ID_OVERVIEW ? 0 : -1;
    *sort = answer == EVINFO_ID_SORTNAME   ? 1
            : answer == EVINFO_ID_SORTKIND ? 2
            : answer == EVINFO_ID_UNSORT   ? 0
                                           : -1;
}

int evdlgRunEventInfo(HWND owner, int detail, int* newDetail, int* newSort) {
    CEventInfoDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr, detail);
    const int answer = int(dlg.DoModal());
    evdlgInfoModes(answer, newDetail, newSort);
    return answer;
}

void evdlgMgrInfo(HWND dlg, int shownId, int hiddenId, int* detail, int* sort) {
    int d = -1, s = -1;
    evdlgRunEventInfo(dlg, *detail, &d, &s);
    if (d < 0 && s < 0) return;
    // The mode that was not chosen is passed on with its present value.
    evdlgApplyMgrModes(dlg, shownId, hiddenId, d < 0 ? *detail : d, s < 0 ? *sort : s, detail,
                       sort);
}

// ---- New Event and Set Other ----

CKindChooserDlg::CKindChooserDlg(UINT idd, CWnd* parent, uint16_t kind)
    : CModalDlgBase(idd, parent), m_idd(idd) {
    SetParam(reinterpret_cast<void*>(uintptr_t(kind)));
}

INT_PTR CKindChooserDlg::DoModal() {
    m_focusAfter = HWND();
    const INT_PTR r = CModalDlgBase::DoModal();
    // Done after the modal loop, because ending it activates the owner, which would take the focus
    // back. The opened dialog may be gone by now, hence IsWindow.
    if (m_focusAfter && ::IsWindow(m_focusAfter)) {
        ::SetWindowPos(m_focusAfter, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetFocus(m_focusAfter);
    }
    return r;
}

BOOL CKindChooserDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    for (const KindButton& b : kKinds)
        if (b.can) ::EnableWindow(::GetDlgItem(m_hWnd, b.id), b.can() ? TRUE : FALSE);
    if (!IsSetOther()) return TRUE;
    const auto kind = uint16_t(reinterpret_cast<uintptr_t>(m_param));
    // Cancel stays the default when the dialog's own kind is not available.
    int id = IDCANCEL;
    for (const KindButton& b : kKinds)
        // Event Link is the default for its own dialog even when links are off.
        if (b.kind == kind && (!b.can || b.kind == EVT_K_LINK || b.can())) id = b.id;
    makeDefault(m_hWnd, id);
    return FALSE;
}

BOOL CKindChooserDlg::OnCommand(WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    if (HIWORD(wp) != BN_CLICKED) return CModalDlgBase::OnCommand(wp, lp);
    if (id == EVCHOOSE_ID_MANAGER && IsSetOther()) {
        CEvMgrWnd::OpenWindow(0);
        if (const HWND m = appMainWnd())
            ::SetWindowPos(m, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        EndDialog(0);
        return TRUE;
    }
    const KindButton* b = buttonOf(id);
    if (!b) return CModalDlgBase::OnCommand(wp, lp);
    // These two kinds are tested again at the click; if the test fails, the chooser simply stays
    // open.
    if ((b->kind == EVT_K_SNAP || b->kind == EVT_K_DMM) && !b->can()) return TRUE;
    const HWND opened = openNew(b->kind);
    // Set Other closes at once with what was opened, while New Event first asks about unsaved
    // edits in evdlgEndChooser.
    if (IsSetOther()) {
        m_focusAfter = opened;
        EndDialog(INT_PTR(opened.v));
        return TRUE;
    }
    evdlgEndChooser(this, opened, b->kind);
    return TRUE;
}

void CKindChooserDlg::OnCancel() {
    if (IsSetOther())
        EndDialog(0);
    else
        evdlgEndChooser(this, HWND(), 0);
}

void evdlgEndChooser(CKindChooserDlg* chooser, HWND opened, uint16_t kind) {
    // Without an opened dialog the state is 0, so nothing is asked and the chooser ends with 0.
    uint16_t state = opened ? evdlgGetState(kind) : 0;
    if (state & (EVDLG_S_NAME | EVDLG_S_CONTENTS)) {
        const int answer = evdlgAskSave(opened, &state);
        if (answer == IDCANCEL) {
            ::SetWindowPos(chooser->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            // The chooser has not ended, so the user can pick again; the opened dialog stays as
            // well.
            return;
        }
        if (answer == IDYES) {
            ::SendMessageA(opened, WM_COMMAND, EVDLG_CMD_SET, 0);
            // Read again because the set command can fail and leave the edits. The focus then
            // doesn't move to the dialog, though the chooser still ends with its handle.
            state = evdlgGetState(kind);
        }
    }
    if (opened && !(state & (EVDLG_S_NAME | EVDLG_S_CONTENTS))) chooser->m_focusAfter = opened;
    chooser->EndDialog(INT_PTR(opened.v));
}

HWND evdlgRunNewEvent(HWND owner) {
    CNewEventDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr);
    return toHwnd(dlg.DoModal());
}

HWND evdlgRunSetOther(HWND dlg, uint16_t kind) {
    CSetOtherDlg chooser(dlg ? CWnd::FromHandle(dlg) : nullptr, kind);
    return toHwnd(chooser.DoModal());
}
