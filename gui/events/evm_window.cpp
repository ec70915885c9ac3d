/*
 * Hosts the event list box in an MDI child window: a frame object, its dialog view with a button
 * row, and the text section that keeps their state. One global pointer holds the open frame, and
 * the static functions reach the window and its view through it. The view creates the list, lays
 * it out under the buttons and routes messages in a fixed order: Return key, list relay, its own
 * cases, then the base class. Button and menu commands meet in one handler, which acts on the
 * list's selection or passes display settings on. Loading a section must open the window before it
 * applies the settings, so that the new list gets them.
 */
#include "evm_window.h"

#include "evdlg_choosers.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evt_list.h"
#include "evt_settings.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "util/envstore.h"

#include <prjkeys.h>

#include <cov_window.h>
#include <das_frame.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <mm_frame.h>
#include <src_frame.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The open frame or null. OpenWindow sets it, and it is cleared when creation fails, on WM_DESTROY
// and in the destructor.
CEvMgrWnd* g_wnd = nullptr;

// UpdateMenu passes ID_SORTNAME to ID_UNSORT and ID_DETAIL to ID_OVERVIEW as id ranges to
// CheckMenuRadioItem, so each of these groups must stay consecutive.
enum : UINT {
    ID_NEW = 2210, ID_OPEN = 2211, ID_ENABLE = 2212, ID_DELETE = 2131, ID_DELETEALL = 2134,
    ID_INFO = 2213, ID_SELECTALL = 12389, ID_DELEVENT = 12390, ID_SORTNAME = 12391,
    ID_SORTKIND = 12392, ID_UNSORT = 12393, ID_DETAIL = 12394, ID_OVERVIEW = 12395,
    ID_JSRC = 12688, ID_JDAS = 12689, ID_JMEM = 12690, ID_JCOV = 12691, ID_REFRESH = 12713,
    ID_SAVEAS = 12289, ID_WNDACTIVE = 12714, ID_ENVSAVEAS = 12301,
};
// The order here is the left-to-right order of the row in Layout and the order of the fields in
// buttons().
constexpr int kButtons[] = {ID_NEW, ID_OPEN, ID_ENABLE, ID_DELETE, ID_DELETEALL, ID_INFO,
                            IDC_VIEW_CLOSE};

// The list as shown: "name|detail|status|selected" a line.
std::string shownRows() {
    const HWND list = evmGetList(HWND());
    if (!list) return "";
    std::string out;
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char name[64] = "";
        SendMessageA(list, LB_GETTEXT, i, LPARAM(name));
        // WM_GETTEXT carries no item index, so WM_EVL_SETTEXTITEM names the row first. If that
        // returns 0, the detail field stays empty.
        char detail[256] = "";
        if (SendMessageA(list, WM_EVL_SETTEXTITEM, i, 0))
            SendMessageA(list, WM_GETTEXT, sizeof detail, LPARAM(detail));
        // LB_GETSEL gives a positive value for a selected row, 0 for an unselected one and LB_ERR
        // (-1) on error, so the test above zero also counts an error as unselected.
        out += std::string(name) + "|" + detail + "|" +
               std::to_string(SendMessageA(list, WM_EVL_GETSTATUS, i, 0)) + "|" +
               std::to_string(SendMessageA(list, LB_GETSEL, i, 0) > 0) + "\n";
    }
    return out;
}

// One field per button, with + for enabled and - for disabled: an enabled button labelled "&Open"
// gives "Open+|". Without a view the result is empty.
std::string buttons() {
    const HWND v = CEvMgrWnd::GetViewHwnd();
    if (!v) return "";
    std::string out;
    for (int id : kButtons) {
        char text[32] = "";
        GetDlgItemTextA(v, id, text, sizeof text);
        std::string t = text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        out += t + (IsWindowEnabled(GetDlgItem(v, id)) ? "+" : "-") + "|";
    }
    return out;
}

} // namespace

BEGIN_MESSAGE_MAP(CEvMgrWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_EV_SELECTEVENT, OnForwardToView<WM_EV_SELECTEVENT>)
ON_MESSAGE(WM_EV_CANDROP, OnForwardToView<WM_EV_CANDROP>)
ON_MESSAGE(WM_EV_DROPPOS, OnForwardToView<WM_EV_DROPPOS>)
END_MESSAGE_MAP()

CEvMgrWnd::~CEvMgrWnd() {
    // The comparison keeps the end of one frame from clearing the pointer to another.
    if (g_wnd == this) g_wnd = nullptr;
}

// Returning -1 makes the creation of the window fail, which OpenWindow then sees as a null frame.
int CEvMgrWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    auto* view = new CEvMgrView;
    if (!view->CreateView(m_hWnd, 0)) {
        delete view;
        return -1;
    }
    view->ShowWindow(SW_SHOW);
    return 0;
}

void CEvMgrWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    guiSaveDlgPlacement(m_hWnd, 10);
}

void CEvMgrWnd::OnClose() {
    // Saved before the base handler runs, because closing may destroy the window whose placement
    // is read.
    guiSaveDlgPlacement(m_hWnd, 10);
    CMdiWndBase::OnClose();
}

void CEvMgrWnd::OnDestroy() {
    CMdiWndBase::OnDestroy();
    if (g_wnd == this) g_wnd = nullptr;
}

// In a WM_MDIACTIVATE sent to a child, wp is the window losing activation and lp the one gaining
// it. The list takes the focus just when this frame is the one gaining.
LRESULT CEvMgrWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    if (HWND(uint32_t(lp)) == m_hWnd)
        if (const HWND l = evmGetList(m_viewHwnd)) ::SetFocus(l);
    return r;
}

HWND CEvMgrWnd::OpenWindow(int minimized) {
    static bool probed = false;
    if (!probed) {
        mvxProbeValue("evmrows", shownRows);
        mvxProbeValue("evmbuttons", buttons);
        probed = true;
    }
    const HCURSOR old = SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
    HWND frame;
    // There is one frame at a time: an open one is restored if iconic, raised and activated
    // through the MDI client, and the minimized argument has no effect on it.
    if (g_wnd) {
        if (::IsIconic(g_wnd->m_hWnd)) ::ShowWindow(g_wnd->m_hWnd, SW_RESTORE);
        ::SetWindowPos(g_wnd->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(g_wnd->m_hWnd.v), 0);
        frame = g_wnd->m_hWnd;
    } else {
        auto* w = new CEvMgrWnd;
        // Set before CreateChild, since creation runs OnCreate and the view's set-up, and code
        // called from there may ask for the window through the static functions. A failed creation
        // takes it back.
        g_wnd = w;
        frame = w->CreateChild(0, nullptr, minimized);
        if (!frame) {
            g_wnd = nullptr;
            delete w;
        } else {
            w->UpdateTitle(nullptr);
            if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
        }
    }
    SetCursor(old);
    return frame;
}

HWND CEvMgrWnd::GetOpenHwnd() {
    return g_wnd ? g_wnd->m_hWnd : HWND();
}

HWND CEvMgrWnd::GetViewHwnd() {
    return g_wnd ? g_wnd->m_viewHwnd : HWND();
}

// The window's answer is dropped: callers get 0 whether or not a window is open.
LRESULT CEvMgrWnd::Send(UINT msg, WPARAM wp, LPARAM lp) {
    if (g_wnd) g_wnd->SendMessage(msg, wp, lp);
    return 0;
}

// ---- the view

CEvMgrView::CEvMgrView() : CMdiViewBase(UINT(1017), nullptr) {
    m_helpId = 16;
}

CEvMgrView::~CEvMgrView() = default;

BOOL CEvMgrView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    evmCreateList(m_hWnd);
    // Must follow evmCreateList, because Layout returns at once while there is no list.
    Layout();
    return TRUE;
}

void CEvMgrView::OnFrAfterStop() {
    evmRefresh();
}

// Places the buttons 74 pixels apart (x = 2, 76, 150 and so on) and gives the list the rest. With
// the row shown, the list starts at 30, below buttons that end at 3 + 24 = 27; a client height of
// 300 leaves it 270. Without the row it fills the client area.
void CEvMgrView::Layout() {
    const HWND list = evmGetList(m_hWnd);
    if (!list) return;
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    const bool row = guiIsCloseRowShown() != 0;
    int x = 2;
    for (int id : kButtons) {
        const HWND b = ::GetDlgItem(m_hWnd, id);
        if (!b) continue;
        ::ShowWindow(b, row ? SW_SHOW : SW_HIDE);
        // A hidden button can still be triggered by its dialog mnemonic, so it is disabled too.
        // When the row is shown, evmUpdateButtons sets the states instead.
        if (!row) ::EnableWindow(b, FALSE);
        ::MoveWindow(b, x, 3, 72, 24, TRUE);
        x += 74;
    }
    if (row) evmUpdateButtons(m_hWnd);
    const int top = row ? 30 : 0;
    evlMove(list, 0, top, c.right, c.bottom - top, TRUE);
}

// True for exactly one selected item with a node and an address. The output may be written even
// when the result is false, for instance with EVT_NO_ADDR, so callers must test the result first.
bool CEvMgrView::GetSelAddr(uint32_t* address) const {
    const HWND list = evmGetList(m_hWnd);
    if (!list || ::SendMessageA(list, LB_GETSELCOUNT, 0, 0) != 1) return false;
    std::vector<HLST> nodes;
    if (evlGetSelNodes(list, &nodes) != 1 || !nodes[0]) return false;
    uint8_t kind = 0;
    dbEvtGetAddr(nodes[0], address, &kind);
    return *address != EVT_NO_ADDR;
}

void CEvMgrView::UpdateMenu(HMENU menu) {
    ::EnableMenuItem(menu, ID_SELECTALL, MF_BYCOMMAND | MF_ENABLED);
    ::EnableMenuItem(menu, ID_DELEVENT, MF_BYCOMMAND | MF_ENABLED);
    ::EnableMenuItem(menu, ID_SAVEAS, MF_BYCOMMAND | MF_GRAYED);
    ::EnableMenuItem(menu, ID_WNDACTIVE, MF_BYCOMMAND | MF_GRAYED);
    uint32_t a = 0;
    const bool addr = GetSelAddr(&a);
    const UINT on = MF_BYCOMMAND | (addr ? MF_ENABLED : MF_GRAYED);
    for (UINT id : {ID_JDAS, ID_JMEM})
        ::EnableMenuItem(menu, id, on);
    // These two are greyed without an address but not enabled with one: their state then stays as
    // the menu came in.
    if (!addr)
        for (UINT id : {ID_JSRC, ID_JCOV})
            ::EnableMenuItem(menu, id, on);
    int detail = 0, sort = 0;
    evmGetSettings(&detail, &sort);
    ::CheckMenuRadioItem(menu, ID_DETAIL, ID_OVERVIEW, detail == 1 ? ID_DETAIL : ID_OVERVIEW,
                         MF_BYCOMMAND);
    ::CheckMenuRadioItem(menu, ID_SORTNAME, ID_UNSORT,
                         sort == 1 ? ID_SORTNAME : sort == 2 ? ID_SORTKIND : ID_UNSORT,
                         MF_BYCOMMAND);
}

// Takes screen coordinates. The popup belongs to the loaded bar, so destroying the bar frees both;
// the chosen item comes back to the view as WM_COMMAND.
void CEvMgrView::ContextMenu(POINT pt) {
    const HMENU bar =
        ::LoadMenuA(HINSTANCE(), MAKEINTRESOURCEA(appIsJapaneseUi() ? 10037 : 10024));
    if (!bar) return;
    const HMENU pop = ::GetSubMenu(bar, 0);
    UpdateMenu(pop);
    ::TrackPopupMenu(pop, TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(bar);
}

void CEvMgrView::OnCommandId(UINT id) {
    const HWND list = evmGetList(m_hWnd);
    if (!list) return;
    int detail = 0, sort = 0;
    // Both settings are read up front because evmApplySettings takes the pair: a command that
    // changes one passes the other through unchanged.
    evmGetSettings(&detail, &sort);
    uint32_t a = 0;
    switch (id) {
    case ID_SELECTALL:
        ::SendMessageA(list, LB_SETSEL, TRUE, -1);
        ::SetFocus(list);
        evmUpdateButtons(m_hWnd);
        break;
    // Selects every item and falls into the delete path, so both kinds of deletion share the error
    // report and the updates after it.
    case ID_DELETEALL:
        ::SendMessageA(list, LB_SETSEL, TRUE, -1);
        [[fallthrough]];
    case ID_DELEVENT:
    case ID_DELETE:
        if (const int rc = evlDeleteSelected(list)) msgError(m_hWnd, rc, MB_OK);
        evlNotifyWatchWnd();
        evmUpdateButtons(m_hWnd);
        break;
    case ID_SORTNAME:
    case ID_SORTKIND:
    case ID_UNSORT: {
        const int order = id == ID_SORTNAME ? 1 : id == ID_SORTKIND ? 2 : 0;
        evmApplySettings(detail, order);
        break;
    }
    case ID_DETAIL:
    case ID_OVERVIEW:
        evmApplySettings(id == ID_DETAIL ? 1 : 0, sort);
        Layout();
        break;
    case ID_OPEN:
        if (::SendMessageA(list, LB_GETSELCOUNT, 0, 0) == 1) {
            std::vector<int> idx;
            evlGetSelIndexes(list, &idx);
            if (!evlOpenItem(list, idx.at(0))) ::SetWindowPos(appMainWnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
        break;
    case ID_ENABLE:
        evlToggleSelected(list);
        break;
    case ID_NEW:
        evdlgRunNewEvent(m_hWnd);
        break;
    case ID_INFO: {
        // -1 means the dialog left that setting alone. Detail is applied first and then
        // remembered, so that the sort call does not bring the old mode back: from detail 0 and
        // sort 0, answers 1 and 2 give the calls (1, 0) and (1, 2).
        int d = -1, s = -1;
        evdlgRunEventInfo(m_hWnd, detail, &d, &s);
        if (d >= 0 && d != detail) {
            evmApplySettings(d, sort);
            Layout();
            // Fetches the list again after the mode change instead of using the handle taken at
            // the top.
            if (const HWND l = evmGetList(m_hWnd)) ::SetFocus(l);
            detail = d;
        }
        if (s >= 0) evmApplySettings(detail, s);
        break;
    }
    case ID_ENVSAVEAS: {
        char path[MAX_PATH] = "";
        if (!fdlgChooseFile(FDLG_EVENT_ENV, FALSE, path, sizeof path)) break;
        if (const HWND f = ::GetParent(m_hWnd)) ::SendMessageA(f, WM_FR_SAVEPLACEMENT, 0, 0);
        // The file opener reports its own failures.
        dbEvtSaveFile(m_hWnd, path);
        break;
    }
    case ID_JSRC:
    case ID_JDAS:
    case ID_JMEM:
    case ID_JCOV: {
        // Stays null both when the selection has no address and when the jump yields no window, so
        // one beep covers both cases.
        HWND shown{};
        if (GetSelAddr(&a)) {
            if (id == ID_JSRC) shown = srcJumpToAddress(a, 1);
            if (id == ID_JDAS) shown = dasJumpToAddress(a, 1);
            if (id == ID_JMEM) shown = mmJumpToAddress(a, 1);
            if (id == ID_JCOV) shown = cvwOpenAt(a, 1);
        }
        if (!shown) MessageBeep(MB_OK);
        break;
    }
    case ID_REFRESH:
        dbEvtCheckValidity(1);
        if (const HWND m = appMainWnd()) ::SendMessageA(m, WM_FR_EVTCHANGED, 0, 0);
        break;
    default:
        break;
    }
}

LRESULT CEvMgrView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND list = evmGetList(m_hWnd);
    // Return opens the first selected item even when several are selected, whereas ID_OPEN wants
    // exactly one. The result -1 tells the list box to carry on with its default action for the
    // key.
    if (msg == WM_VKEYTOITEM && list && HWND(uint32_t(lp)) == list && LOWORD(wp) == VK_RETURN &&
        ::SendMessageA(list, LB_GETSELCOUNT, 0, 0) > 0) {
        std::vector<int> idx;
        evlGetSelIndexes(list, &idx);
        if (!evlOpenItem(list, idx.at(0))) ::SetWindowPos(appMainWnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return -1;
    }
    // The relay sees messages once the dialog is initialised, and before the cases below: a
    // non-zero answer ends the handling, zero lets it go on.
    if (GetInitState() == 1 && list)
        if (const LRESULT r = evlRelayMessage(m_hWnd, EVM_LIST_ID, msg, wp, lp)) return r;
    switch (msg) {
    case WM_SIZE: {
        const LRESULT r = CMdiViewBase::WindowProc(msg, wp, lp);
        // A dialog can be sized while it is still being created, so layout waits for the
        // initialised state.
        if (GetInitState() == 1) Layout();
        return r;
    }
    case WM_FR_SHOWCLOSEROW: {
        const LRESULT r = CMdiViewBase::WindowProc(msg, wp, lp);
        Layout();
        return r;
    }
    case WM_CONTEXTMENU: {
        // The signed casts matter on monitors left of or above the primary one: a low word of
        // 0xFFF6 is x = -10, not 65526.
        POINT pt{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
        POINT local = pt;
        ::ScreenToClient(m_hWnd, &local);
        RECT c{};
        ::GetClientRect(m_hWnd, &c);
        // Points outside the client area go to the base class.
        if (local.x < 0 || local.y < 0 || local.x >= c.right || local.y >= c.bottom) break;
        ContextMenu(pt);
        return 0;
    }
    case WM_INITMENU: {
        // The base class runs first so that UpdateMenu has the last word on the item states.
        const LRESULT r = CMdiViewBase::WindowProc(msg, wp, lp);
        UpdateMenu(HMENU(uint32_t(wp)));
        return r;
    }
    case WM_EV_SELECTEVENT:
        evlSelectByKey(m_hWnd, uint32_t(lp));
        evmUpdateButtons(m_hWnd);
        return 0;
    case WM_EV_CANDROP:
        // The text views' query: the window under the cursor and the answer.
        if (lp) {
            // The sender's array needs at least four 32-bit values: the window goes in at index 0
            // and the answer comes out at index 3. The return value 1 does not carry the answer.
            auto* q = reinterpret_cast<uint32_t*>(lp);
            q[3] = evddIsListTarget(HWND(q[0]), list);
        }
        return 1;
    case WM_EV_DROPPOS:
        if (lp) evddDropPosition(m_hWnd, reinterpret_cast<const VcDragRecord*>(lp));
        return 1;
    case WM_COMMAND:
        if (list && HWND(uint32_t(lp)) == list) {
            const UINT code = HIWORD(wp);
            // Changes of the selection or the item set can alter which buttons apply. The
            // notification still goes on to the base class.
            if (code == LBN_SELCHANGE || code == LBN_SELCANCEL || code == EVL_ITEMREMOVED)
                evmUpdateButtons(m_hWnd);
            break;
        }
        // The close commands are left to the base class; other ids end here, including those
        // OnCommandId does not know.
        if (LOWORD(wp) == IDC_VIEW_CLOSE || LOWORD(wp) == ID_FILE_CLOSE) break;
        OnCommandId(LOWORD(wp));
        return 0;
    default:
        break;
    }
    return CMdiViewBase::WindowProc(msg, wp, lp);
}

// ---- section "Event Manager"

namespace {
// Indexed by the sort order 0, 1, 2 and written to the section as text, so changing the order or
// spelling alters how stored sections are read.
const char* const kSortNames[] = {"Unsort", "Name", "Kind"};
} // namespace

// After the first error the remaining writes are skipped, but the section is still ended, and the
// earlier error wins over one from ending it.
int CEvMgrWnd::SaveSection(envStore* s) {
    int rc = envSetSection(s, "Event Manager");
    RECT rect{};
    if (!rc && !mdiGetSavedRect(MDI_KIND_EVENT, &rect)) rect = RECT{};
    // An open window's normal rectangle overrides the remembered one; with neither, zeros are
    // written.
    if (!rc && g_wnd) g_wnd->GetNormalRect(&rect);
    if (!rc) rc = envWriteGeometry(s, &rect);
    const HWND f = GetOpenHwnd();
    // 3 is closed, 1 minimized, 2 maximized and 0 normal. LoadSection relies on 3 and 1.
    const int state = !f ? 3 : ::IsIconic(f) ? 1 : ::IsZoomed(f) ? 2 : 0;
    if (!rc) rc = envWriteShowState(s, state);
    int detail = 0, sort = 0;
    evmGetSettings(&detail, &sort);
    if (!rc) rc = envWriteNamedKey(s, "Sort by", kSortNames[sort >= 0 && sort <= 2 ? sort : 0]);
    if (!rc) rc = envWriteNamedKey(s, "Detail", (detail & 1) ? "ON" : "OFF");
    const int end = envEndSection(s);
    return rc ? rc : end;
}

// Section, geometry and show state are read first, and a failure there returns before any window
// or setting is touched.
int CEvMgrWnd::LoadSection(envStore* s, int project) {
    if (const int rc = envSelectSection(s, "Event Manager")) return rc;
    RECT rect{};
    if (const int rc = envReadGeometry(s, &rect)) return rc;
    uint8_t state = 0;
    if (const int rc = envReadShowState(s, &state)) return rc;
    if (project) mdiSetSavedRect(MDI_KIND_EVENT, &rect, 1);
    char v[ENV_VALUE_MAX + 1] = "";
    envReadNamedKey(s, "Sort by", v);
    // A missing value means unsorted (0). A value that matches no name exactly stays -1: "Kind"
    // gives 2, "kind" gives -1.
    int sort = v[0] ? -1 : 0;
    for (int i = 0; i < 3 && v[0]; ++i)
        if (std::strcmp(v, kSortNames[i]) == 0) sort = i;
    // Cleared so that the sort name cannot be taken for the detail value if the next read leaves
    // the buffer untouched.
    v[0] = 0;
    envReadNamedKey(s, "Detail", v);
    const int detail = std::strcmp(v, "ON") == 0;
    // State 3 closes an open window. Otherwise a project load moves a window that is already open,
    // and the remaining cases go through OpenWindow, minimized just for a project with state 1.
    if (state == 3) {
        if (const HWND f = GetOpenHwnd()) ::SendMessageA(f, WM_CLOSE, 0, 0);
    } else if (project && g_wnd) {
        guiRestoreViewPos(g_wnd->m_hWnd, 10);
    } else {
        OpenWindow(project && state == 1);
    }
    evmApplySettings(detail, sort);
    // Makes the view lay itself out again after the settings; Layout reads the client area itself,
    // so the zero size in the message does not matter to it.
    if (const HWND v2 = GetViewHwnd()) ::SendMessageA(v2, WM_SIZE, 0, 0);
    return 0;
}

int CEvMgrWnd::SaveProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return SaveSection(&store);
}

int CEvMgrWnd::LoadProject(prjKeyCtx* ctx, int project) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return LoadSection(&store, project);
}
