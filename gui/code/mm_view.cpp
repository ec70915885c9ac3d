// The memory window's view.
#include "mm_view.h"

#include "das_search.h"
#include "mm_access.h"
#include "mm_cells.h"
#include "mm_edit.h"
#include "mm_move.h"
#include "mm_settings.h"
#include "mm_search.h"
#include "src_frame.h"
#include "view_menu.h"

#include "stubs/stubs.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/printjob.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"
#include "session/connect.h"
#include "util/nodelist.h"
#include "util/utl.h"

#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <prjkeys.h>
#include <rrmset.h>

#include <bnk_rules.h>
#include <extopt.h>
#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// All in pixels and used by Layout: the button row runs from y = 2 to 22, so the headers start at
// 2 + 20 + 2 = 24.
const int kLeft = 2, kButtonTop = 2, kButtonHeight = 20, kHeaderGap = 2;

// The open memory views in the order they were opened. The list does not own them: OnInitDialog
// adds a view and OnDestroy takes it out, so code that walks the list may send messages to each
// entry's window. A function-local static is built on first use and so does not depend on start-up
// order.
std::vector<CMmView*>& views() {
    static std::vector<CMmView*> v;
    return v;
}

// Set by mmSetDownloaded and cleared by Refresh. A window opened while it is set refreshes itself
// at the end of OnInitDialog.
bool g_downloaded = false;
bool g_comboEdited = false;
int g_snapshots = 0; // Hold titles count from 1

// A stock font belongs to the system, so nobody has to delete it, and the grids may share the one
// handle.
HFONT fixedFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

// The ASCII column's face: the platform layer makes no fonts of its own,
// so the Japanese UI's Courier is the fixed face too.
HFONT asciiFont() {
    return fixedFont();
}

// True while the repeat command is one of the two that go on running by themselves. After a stop
// the buttons then stay disabled, because the next run follows.
bool goGoRun() {
    const UINT cmd = runGetRepeatCommand();
    return cmd == ID_RUN_GOGO || cmd == ID_RUN_SLOWMOTION;
}

// The grid callbacks receive just the grid's window. This works because the grids are direct
// children of the view; a grid nested deeper would give null here.
CMmView* viewOfGrid(HWND grid) {
    return grid ? mmViewOf(::GetParent(grid)) : nullptr;
}

// Cuts the text at VC_MAXCHARS characters and drops the colour runs beyond VC_MAXRUNS, so a long
// row loses its tail but stays inside the request's buffers. The run count is reset first because
// the request may carry an older one.
void copyRow(VcRowRequest* req, const MmRowText& t) {
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s", t.text.c_str());
    req->colours.runCount = 0;
    for (const MmRun& r : t.runs) {
        if (req->colours.runCount >= VC_MAXRUNS) break;
        req->colours.runs[req->colours.runCount++] = VcRun{r.start, r.length, r.text, r.back};
    }
}

// Needs no view: the row number alone gives the address text, so the column stays right whatever
// the window's format is. Codes other than the two text requests are answered with -1.
int addressRowCb(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s",
                  mmAddressText(uint32_t(req->row), bnkAddrDigitsB()).c_str());
    return 0;
}

// The header depends on the view's format, hence its redraw in SetFormatBits. If no view is found
// for the grid, it shows the header of a new window's format.
int dataHeaderCb(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    CMmView* v = viewOfGrid(req->grid);
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s",
                  mmHeaderText(v ? v->Format() : uint16_t(MMF_NEW_WINDOW)).c_str());
    return 0;
}

int asciiHeaderCb(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    std::snprintf(req->text, VC_MAXCHARS + 1, "0123456789ABCDEF");
    return 0;
}

// VC_PAINTBEGIN comes with the range of rows about to be painted, and the view reads them into its
// cache in one go. The code still returns -1, since it asks for no text; the row requests that
// follow are then served from that cache.
int dataRowCb(VcRowRequest* req, int code) {
    CMmView* v = viewOfGrid(req->grid);
    if (v && code == VC_PAINTBEGIN) v->BeginPass(req->firstRow, req->lastRow);
    if (code != VC_PAINTROW && code != VC_ROWTEXT && code != VC_EDITROW) return -1;
    return v ? v->DataRow(req) : -1;
}

int asciiRowCb(VcRowRequest* req, int code) {
    CMmView* v = viewOfGrid(req->grid);
    if (v && code == VC_PAINTBEGIN) v->BeginPass(req->firstRow, req->lastRow);
    if (code != VC_PAINTROW && code != VC_ROWTEXT && code != VC_EDITROW) return -1;
    return v ? v->AsciiRow(req) : -1;
}

// Without a view there is no edit list entry to make, so the key is refused rather than left to
// change only the grid's own text.
int dataKeyCb(HWND grid, uint16_t* key, VcEditKey* edit) {
    CMmView* v = viewOfGrid(grid);
    return v ? v->DataKey(grid, key, edit) : VCE_REFUSE;
}

int asciiKeyCb(HWND grid, uint16_t* key, VcEditKey* edit) {
    CMmView* v = viewOfGrid(grid);
    return v ? v->AsciiKey(grid, key, edit) : VCE_REFUSE;
}

// Passes the settings as a pointer to a local, so they have to be sent and not posted. A null
// callback for editing is used for the address column and the headers.
void initGrid(HWND h, VcLineCallback cb, VcEditCallback edit, uint32_t style, uint32_t frame,
              int32_t rows, int32_t cols, HFONT font) {
    if (!h) return;
    VcSettings s{};
    s.lineCallback = cb;
    s.editCallback = edit;
    s.style = style;
    s.frame = frame;
    s.firstRow = 0;
    s.rowCount = rows;
    s.colCount = cols;
    s.font = font;
    ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
}

// A row shows 16 bytes. A highest address of 0xFFFF gives 0xFFF + 1 = 4096 rows; even 0xFFFFFFFF
// gives 0x10000000, which fits int32_t.
int32_t rowCount() {
    return int32_t(bnkGetMaxAddrB() / 16 + 1);
}

// Redraws the pending rows in every live window after the list changed.
void editsChanged(int64_t row) {
    // The list of pending values is shared by the windows, so a value typed in one of them has to
    // appear in the others too. A negative row makes RedrawRows repaint everything.
    for (CMmView* v : views())
        v->RedrawRows(row);
}

} // namespace

BEGIN_MESSAGE_MAP(CMmDmmButton, CPaneButton)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void CMmDmmButton::OnSetFocus(CWnd* old) {
    CButton::OnSetFocus(old);
    const HWND lost = old ? old->m_hWnd : HWND();
    const HWND parent = lost ? ::GetParent(lost) : HWND();
    // Cleared first, so that focus coming from some other control does not leave the grid of an
    // earlier click behind for OnDmm.
    m_focusGrid = 0;
    // The window that lost the focus is either the grid itself or the edit inside it, hence the
    // test of both the window and its parent.
    if (lost && (lost == m_data || parent == m_data)) m_focusGrid = IDC_MM_DATA;
    else if (lost && (lost == m_ascii || parent == m_ascii)) m_focusGrid = IDC_MM_ASCII;
}

// 0x605 and 0x606 are the numbers OnSaveAs sends to this same window to get the first and last
// visible address. Restore, the menu's Refresh and the Refresh button share one handler, so each
// of them drops the pending values.
BEGIN_MESSAGE_MAP(CMmView, CMdiViewBase)
ON_MESSAGE(WM_FR_SHOWADDR, OnShowAddrMsg)
ON_MESSAGE(0x605, OnTopAddrMsg)
ON_MESSAGE(0x606, OnBottomAddrMsg)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshNote)
ON_MESSAGE(WM_FR_CPURESET, OnResetNote)
ON_MESSAGE(WM_FR_PRJLOADED, OnResetNote)
ON_MESSAGE(WM_FR_SAVESTATE, OnSaveStateNote)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_HSCROLLED, OnGridHScrolled)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_ROWCHANGING, OnRowChanging)
ON_MESSAGE(VCN_COMMIT, OnGridCommit)
ON_MESSAGE(VCN_RETURN, OnGridReturn)
ON_MESSAGE(VCN_ESCAPE, OnGridEscape)
ON_MESSAGE(VCN_EDITKIND, OnEditKind)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND_RANGE(ID_MM_BIN, ID_MM_HEX, OnRadix)
ON_COMMAND_RANGE(ID_MM_NIBBLE, ID_MM_DWORD, OnUnit)
ON_COMMAND_RANGE(ID_MM_LITTLE, ID_MM_BIG, OnEndian)
ON_COMMAND(ID_MM_ASCII, OnAsciiCmd)
ON_COMMAND(ID_EDIT_WRITEIN, OnWriteIn)
ON_BN_CLICKED(IDC_MM_WRITEIN, OnWriteIn)
ON_COMMAND(ID_EDIT_RESTORE, OnRefresh)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_MM_REFRESH, OnRefresh)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_COMMAND(ID_WINDOW_STATIC, OnStatic)
ON_COMMAND(ID_JUMP_SOURCE, OnJumpSource)
ON_COMMAND(ID_JUMP_ASSEMBLE, OnJumpAssemble)
ON_BN_CLICKED(IDC_MM_DMM, OnDmm)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(12396, OnIgnored)
ON_COMMAND(ID_VIEW_MOVE, OnMoveCmd)
ON_COMMAND(ID_MM_HOLD, OnHold)
ON_COMMAND(ID_MM_ACCCLEAR, OnClearAccess)
ON_COMMAND(ID_MM_RRMSET, OnRrmSetting)
ON_COMMAND(ID_MM_ACCUMULATIVE, OnAccumulative)
ON_CBN_SETFOCUS(IDC_MM_HISTORY, OnHistoryFill)
ON_CONTROL(CBN_DROPDOWN, IDC_MM_HISTORY, OnHistoryFill)
ON_CBN_EDITCHANGE(IDC_MM_HISTORY, OnHistoryEdited)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_MESSAGE(VCN_EDITKILLFOCUS, OnEditKillFocus)
ON_COMMAND(ID_VIEW_SEARCH, OnSearchCmd)
ON_BN_CLICKED(IDC_MM_SEARCH, OnSearchCmd)
ON_BN_CLICKED(IDC_MM_BACK, OnSearchBack)
ON_BN_CLICKED(IDC_MM_FORWARD, OnSearchForward)
ON_BN_CLICKED(IDC_MM_STOPFORWARD, OnSearchStop)
ON_BN_CLICKED(IDC_MM_STOPBACK, OnSearchStop)
ON_COMMAND_RANGE(ID_MM_FILL, ID_MM_COMPARE, OnRangeOpCmd)
END_MESSAGE_MAP()

CMmView::CMmView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = MM_HELP_CONTEXT;
}

// Repeats the removal done in OnDestroy for an object that goes away without it. Erasing a pointer
// that is no longer in the list does nothing.
CMmView::~CMmView() {
    auto& v = views();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Accepts the view's own window or its MDI frame. Only permanent window objects are looked up, so
// no temporary wrapper is made, and a window of another class gives null through the casts.
CMmView* mmViewOf(HWND wnd) {
    if (!wnd) return nullptr;
    if (auto* v = dynamic_cast<CMmView*>(CWnd::FromHandlePermanent(wnd))) return v;
    auto* f = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(wnd));
    return f ? dynamic_cast<CMmView*>(f->GetViewObject()) : nullptr;
}

int mmViewCount() {
    return int(views().size());
}

// An index is good only until a window opens or closes, as later views move down when one is
// erased.
CMmView* mmViewAt(int index) {
    return index >= 0 && index < mmViewCount() ? views()[size_t(index)] : nullptr;
}

// Held windows keep their buttons.
void mmSetButtonStateAll(int state) {
    for (CMmView* v : views())
        if (!v->Snapshot()) v->SetButtonStateOf(state);
}

// Only leaves a note: open windows are not redrawn here.
void mmSetDownloaded() {
    g_downloaded = true;
}

bool mmComboEdited() {
    return g_comboEdited;
}

void mmSetComboEdited(bool on) {
    g_comboEdited = on;
}

BOOL CMmView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    // Has to come before anything that reads the settings or asks for a snapshot. The view gets
    // the address of the global record, not a copy, so what an Active window changes becomes the
    // default of the next one.
    propAttach(m_hWnd, 0, reinterpret_cast<uint8_t*>(&mmGlobalSettings()));
    guiViewBufRefresh(m_hWnd, GUI_VIEWBUF_LIVE, nullptr, reinterpret_cast<uint8_t*>(&mmGlobalSettings()));
    views().push_back(this);
    // Set again with the same function by each new window, which does no harm. The hook is not
    // tied to a view; it walks the list, and that may be empty.
    mmSetEditsChangedHook(editsChanged);
    const HFONT fixed = fixedFont();
    const int32_t rows = rowCount();
    initGrid(Grid(IDC_MM_ADDR), addressRowCb, nullptr, VCS_DRAGSOURCE, VCF_BORDER, rows, 16, fixed);
    initGrid(Grid(IDC_MM_DATA), dataRowCb, dataKeyCb, VCS_EDIT2, 0x321, rows, mmRowWidth(m_format),
             fixed);
    initGrid(Grid(IDC_MM_ASCII), asciiRowCb, asciiKeyCb, VCS_EDIT2, 0x321, rows, 16, asciiFont());
    initGrid(Grid(IDC_MM_DATAHEAD), dataHeaderCb, nullptr, VCS_LIST, 0, 1, 163, fixed);
    initGrid(Grid(IDC_MM_ASCIIHEAD), asciiHeaderCb, nullptr, VCS_LIST, 0, 1, 163, asciiFont());
    if (HWND split = Grid(IDC_MM_SPLIT))
        ::SendMessageA(split, HWM_SETPANES, WPARAM(Grid(IDC_MM_DATA).v),
                       LPARAM(Grid(IDC_MM_ASCII).v));
    if (HWND cap = Grid(IDC_MM_ADDRCAP)) ::SendMessageA(cap, WM_SETFONT, WPARAM(fixed.v), 0);
    if (HWND combo = Grid(IDC_MM_HISTORY)) {
        ::ShowWindow(combo, SW_HIDE);
        if (const char* newest = mmAddrHistory().GetAt(0)) ::SetWindowTextA(combo, newest);
    }
    if (HWND w = Grid(IDC_MM_WRITEIN)) ::ShowWindow(w, SW_HIDE);
    for (int id : {IDC_MM_STOPBACK, IDC_MM_STOPFORWARD})
        if (HWND s = Grid(id)) ::ShowWindow(s, SW_HIDE);
    // The button is subclassed so that it can note which grid loses the focus to it. It compares
    // window handles, so the two grids have to be filled in right after.
    m_dmm.SubclassDlgItem(IDC_MM_DMM, this);
    m_dmm.m_data = Grid(IDC_MM_DATA);
    m_dmm.m_ascii = Grid(IDC_MM_ASCII);
    // From here on OnSize may lay out the window. Earlier size messages would reach grids that are
    // not set up yet.
    m_ready = true;
    // The settings' format: the Ascii command toggles the flag back.
    const mmSettings set = mmSettingsOf(m_hWnd);
    // Starts from the opposite of the wanted state. With MMV_ASCII set, m_ascii becomes 0 and
    // ToggleAscii turns it to 1, writes the same flag back and sets visibility, frames and layout
    // on the way. The record was copied before, since the toggle and the commands below write to
    // it.
    m_ascii = (set.viewFlags & MMV_ASCII) ? 0 : 1;
    ToggleAscii();
    // Sent as a command so that the start-up format takes the same path as the menu. A value
    // outside the range is skipped and the member keeps its initial format.
    if (set.radixCmd >= ID_MM_BIN && set.radixCmd <= ID_MM_HEX)
        ::SendMessageA(m_hWnd, WM_COMMAND, set.radixCmd, 0);
    if (set.unitCmd >= ID_MM_NIBBLE && set.unitCmd <= ID_MM_DWORD)
        ::SendMessageA(m_hWnd, WM_COMMAND, set.unitCmd, 0);
    ::SendMessageA(m_hWnd, WM_COMMAND, ID_MM_LITTLE, 0);
    Layout();
    // Pending values may already exist from another window, so a new one does not simply start
    // with Write In disabled.
    if (!mmEditsPending()) SetButtonStateOf(11);
    else SetButtonStateOf(10);
    if (g_downloaded) Refresh();
    // A window opened during a run missed the notice the others got. This comes last because the
    // button states set above would enable Refresh and the search buttons again.
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

void CMmView::OnDestroy() {
    // Out of the list first, so that broadcasts caused by the steps below no longer reach a window
    // that is being taken down.
    auto& v = views();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // dropPrivateSettings frees a record only in mode 0, so a held window has to give up its
    // snapshot and get its live settings back before that. propDetach comes last, as the steps
    // before it still need the window's data pointer.
    if (propGetMode(m_hWnd) == 2) LeaveSnapshot();
    guiViewBufRefresh(m_hWnd, GUI_VIEWBUF_END, snapshotBlock, propGetData(m_hWnd));
    guiViewBufReset(m_hWnd, 1, nullptr);
    dropPrivateSettings();
    propDetach(m_hWnd);
    CMdiViewBase::OnDestroy();
}

// ---- Settings, Hold and the access monitor ----

void CMmView::TakePrivateSettings() {
    // Does nothing if the view already has its own record, so it may be called again without
    // replacing settings the user changed there.
    if (propGetData(m_hWnd) != reinterpret_cast<uint8_t*>(&mmGlobalSettings())) return;
    // The checks are changed in a copy: the global record must go on describing the Active window.
    mmSettings own = mmGlobalSettings();
    own.checks.active = 0;
    own.checks.statics = 8;
    mmMakePrivateSettings(m_hWnd, own);
}

// Leaves the global record alone and frees only a private one. The view is pointed at the global
// record before the delete, so its data does not refer to freed memory in between. The block is
// freed as a uint8_t array and therefore has to be allocated as one.
void CMmView::dropPrivateSettings() {
    uint8_t* data = propGetData(m_hWnd);
    uint8_t* global = reinterpret_cast<uint8_t*>(&mmGlobalSettings());
    if (propGetMode(m_hWnd) != 0 || !data || data == global) return;
    propSetData(m_hWnd, global);
    delete[] data;
}

// The test for a held window used throughout the view: non-null only in mode 2. The block remains
// the property of the view buffer, so callers must not keep the pointer across LeaveSnapshot.
const MmSnapshot* CMmView::Snapshot() const {
    return propGetMode(m_hWnd) == 2 ? static_cast<const MmSnapshot*>(propGetExtra(m_hWnd)) : nullptr;
}

// The callback given to guiViewBufRefresh for both directions: with BUILD zero it deletes the old
// block, otherwise it makes a new one from the visible rows. Making and freeing in one place keeps
// the type of the untyped pointer consistent.
void* CMmView::snapshotBlock(HWND view, int build, void* old) {
    if (!build) {
        delete static_cast<MmSnapshot*>(old);
        return nullptr;
    }
    CMmView* v = mmViewOf(view);
    if (!v) return nullptr;
    const HWND data = v->Grid(IDC_MM_DATA);
    const auto top = uint32_t(::SendMessageA(data, VCM_GETTOPROW, 0, 0));
    const auto bottom = uint32_t(::SendMessageA(data, VCM_GETBOTTOMROW, 0, 0));
    // The maximum keeps the last row from lying before the first. With top 5 and bottom 4 the
    // snapshot holds row 5, so the row count computed in OnHold is at least 1.
    return mmTakeSnapshot(top, std::max(top, bottom), cpuIsRunning() != 0);
}

// The visible rows frozen; the grids show only them, read-only.
void CMmView::OnHold() {
    CMdiWndBase* f = GetFrame();
    if (!f || propGetMode(m_hWnd) != 0) return;
    // Kept for LeaveSnapshot, which hands this pointer back as the view's data. It may be the
    // global record or a private one.
    m_liveSettings = propGetData(m_hWnd);
    mmSettings& live = mmSettingsOf(m_hWnd);
    if (f->GetMode() == MDI_MODE_STATIC) live.checks.hold = 8;
    if (guiViewBufRefresh(m_hWnd, GUI_VIEWBUF_SNAPSHOT, snapshotBlock, m_liveSettings) != 0) return;
    const MmSnapshot* snap = Snapshot();
    // A first row and a count, not a first and a last: a snapshot of rows 16 to 31 gives {16, 16}.
    const VcRange rows{int32_t(snap->first), int32_t(snap->last - snap->first + 1)};
    for (int id : {IDC_MM_ADDR, IDC_MM_DATA, IDC_MM_ASCII})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&rows));
    // The caret style lets the user move and select but not type. DataKey and AsciiKey refuse keys
    // in a held window as well.
    for (int id : {IDC_MM_DATA, IDC_MM_ASCII})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_SETSTYLE, VCS_CARET, 0);
    f->SetMode(MDI_MODE_HOLD);
    char name[48] = "", title[64];
    // Falls back to a fixed name when the string resource cannot be loaded. The counter is raised
    // before use, so the first title ends in [1], and closing a held window does not give its
    // number back.
    if (!::LoadStringA(nullptr, MM_SECTION_NAME, name, sizeof name)) std::snprintf(name, sizeof name, "Memory");
    std::snprintf(title, sizeof title, "%s [%d]", name, ++g_snapshots);
    ::SetWindowTextA(f->m_hWnd, title);
    // State 2 has no case of its own and takes the default one: Write In disabled, search and
    // Refresh enabled.
    SetButtonStateOf(2);
    Layout();
    redrawGrids();
}

// Back to live memory: the whole address space, overwrite edits.
void CMmView::LeaveSnapshot() {
    if (propGetMode(m_hWnd) != 2) return;
    mmSettings& held = mmSettingsOf(m_hWnd);
    held.checks.hold = 0;
    held.checks.statics = 8;
    // Gets the same callback that built the snapshot, since that one knows how to delete it, and
    // the settings saved by OnHold.
    guiViewBufRefresh(m_hWnd, GUI_VIEWBUF_END, snapshotBlock, m_liveSettings);
    m_liveSettings = nullptr;
    for (int id : {IDC_MM_DATA, IDC_MM_ASCII})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_SETSTYLE, VCS_EDIT2, 0);
    SetButtonStateOf(0);
    // BeginPass did not update the cache while the window was held, so its contents may be from
    // before the hold.
    mmCacheInvalidate(m_cache);
    // OnHold narrowed the grids to the frozen rows; this gives them the full range again.
    resetRowRange();
    vcCommitAllEdits(m_hWnd);
}

void CMmView::OnClearAccess() {
    if (appIsOcdBoard()) return;
    CfgRRMAtrClear(1, nullptr, 0);
    // Goes to each MDI child, not just to memory windows. A memory view that receives it runs
    // Refresh and so also loses values not yet written.
    if (HWND client = appMdiClient())
        for (HWND c = ::GetWindow(client, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            ::SendMessageA(c, WM_COMMAND, ID_WINDOW_REFRESH, 0);
}

// Flips the monitor's setting and mirrors it in the record as a menu check (8 or 0). Its effect
// shows at the next start of the CPU, where OnFrBeforeRun clears the access marks only while this
// is off.
void CMmView::OnAccumulative() {
    if (appIsOcdBoard()) return;
    const int on = mmGetAccessMonAccumulative() ? 0 : 1;
    mmSetAccessMonAccumulative(on);
    mmSettingsOf(m_hWnd).accumulative = uint16_t(on ? 8 : 0);
}

// Runs on focus and again on drop-down, because the history is shared and another window may have
// added an address in the meantime.
void CMmView::OnHistoryFill() {
    if (HWND combo = Grid(IDC_MM_HISTORY)) mmAddrHistory().FillCombo(combo);
}

void CMmView::OnHistoryEdited() {
    g_comboEdited = true;
}

MmRowContext CMmView::context() const {
    MmRowContext c;
    c.running = cpuIsRunning() != 0;
    c.emulator = !appIsOcdBoard();
    c.japanese = appIsJapaneseUi() != 0;
    c.background = uiGetViewBkColor();
    return c;
}

// The row's text in FORMAT: its pending values, else from the cache that
// the paint pass brought up to date (a row outside it is read apart).
int CMmView::rowText(VcRowRequest* req, uint16_t format) {
    const uint32_t row = uint32_t(req->row);
    const MmRowContext ctx = context();
    // Defaults for the row; the snapshot may override the text colour below, and the runs copied
    // by copyRow colour parts of it.
    req->colours.text = RGB(0, 0, 0);
    req->colours.back = ctx.background;
    // The sources are tried in a fixed order, and a held window stops here: neither pending values
    // nor live memory may show in it. A row outside the snapshot has an empty text and is refused.
    if (const MmSnapshot* snap = Snapshot()) {
        const MmRowText t = mmSnapshotText(*snap, row, format, ctx.japanese);
        if (t.text.empty()) return -1;
        copyRow(req, t);
        if (t.red) req->colours.text = MM_RED;
        return 0;
    }
    // Before the cache, so a typed value is visible while the target still holds the old one. The
    // mask tells which of the row's bytes are pending.
    if (const MmEditRow* e = mmFindEdit(row)) {
        copyRow(req, mmPendingRowText(e->bytes, e->mask, format, ctx));
        return 0;
    }
    // A hidden ASCII column needs no text, so no memory is read for it.
    if ((format & MMF_ASCII) && !m_ascii) return -1;
    if (m_cache.valid && row >= m_cache.first && row <= m_cache.last) {
        copyRow(req, mmCachedRowText(m_cache, row, format, ctx));
    } else {
        // A separate one-row cache, because loading this row into m_cache would throw out the rows
        // of the current paint pass and force them to be read again.
        MmRowCache one;
        mmCacheUpdate(one, row, row);
        copyRow(req, mmCachedRowText(one, row, format, ctx));
    }
    return 0;
}

void CMmView::BeginPass(int32_t first, int32_t last) {
    if (first < 0 || last < first || Snapshot()) return;
    // The grid may ask for more rows than exist when the window is taller than the rest of memory.
    // With 4096 rows and LAST 4100 the read ends at row 4095.
    mmCacheUpdate(m_cache, uint32_t(first), uint32_t(std::min(last, rowCount() - 1)));
}

int CMmView::DataRow(VcRowRequest* req) {
    return rowText(req, m_format);
}

int CMmView::AsciiRow(VcRowRequest* req) {
    return rowText(req, MMF_ASCII);
}

int CMmView::DataKey(HWND, uint16_t* key, VcEditKey* edit) {
    if (Snapshot()) return VCE_REFUSE;
    // Enter writes all pending values, not just this row's, and is then refused so that it does
    // not land in the text.
    if (*key == 13) {
        WriteIn();
        return VCE_REFUSE;
    }
    // A working copy: the new character is put into it and the whole text is decoded, since one
    // digit alone does not give the value of its cell.
    std::string text = edit->text ? edit->text : "";
    char ch = char(*key);
    const int r = mmDataCharCheck(text, edit->caret, ch, m_format);
    if (r == MM_REJECT) {
        ::MessageBeep(0);
        return VCE_REFUSE;
    }
    *key = uint8_t(ch);
    // The checked character goes into both *key and the copy, so the grid and the edit list see
    // the same one. The index needs a caret inside the text; rejected keys have already left by
    // now.
    text[size_t(edit->caret)] = ch;
    // Every live window gets the new button state, as the pending values are common to them.
    if (mmEditTypedData(uint32_t(edit->row), text, edit->caret, m_format)) mmSetButtonStateAll(10);
    return r;
}

int CMmView::AsciiKey(HWND, uint16_t* key, VcEditKey* edit) {
    if (Snapshot()) return VCE_REFUSE;
    if (*key == 13) {
        WriteIn();
        return VCE_REFUSE;
    }
    const int len = edit->text ? int(std::strlen(edit->text)) : 0;
    // The check needs only the row's length and the caret, because in this column one character is
    // one byte and no neighbouring digits take part.
    const int r = mmAsciiCharCheck(len, edit->caret, char(*key));
    if (r == MM_REJECT) {
        ::MessageBeep(0);
        return VCE_REFUSE;
    }
    if (mmEditTypedAscii(uint32_t(edit->row), edit->caret, uint8_t(*key))) mmSetButtonStateAll(10);
    return r;
}

void CMmView::RedrawRows(int64_t row) {
    for (int id : {IDC_MM_DATA, IDC_MM_ASCII}) {
        HWND g = Grid(id);
        if (!g) continue;
        if (row < 0) {
            ::SendMessageA(g, VCM_REDRAWALL, FALSE, 0);
            continue;
        }
        // First and last row, both included, so the same number twice means a single row.
        const int32_t r[2] = {int32_t(row), int32_t(row)};
        ::SendMessageA(g, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(r));
    }
}

void CMmView::redrawGrids() {
    // The ASCII header is left out because its text is fixed; the data header changes with the
    // format.
    for (int id : {IDC_MM_DATA, IDC_MM_ASCII, IDC_MM_DATAHEAD, IDC_MM_ADDR})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_REDRAWALL, FALSE, 0);
}

// Used after the edit list was cleared: an edit still open would otherwise go on showing the
// values that were dropped.
void CMmView::reopenEdits() {
    for (int id : {IDC_MM_ASCII, IDC_MM_DATA})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_REOPENEDIT, 0, 0);
}

// The address under the caret of the grid that has the focus, or -1 if neither has it or no caret
// is set. The result is 64 bits wide so that -1 cannot be confused with address 0xFFFFFFFF. A
// button click takes the focus away, which is why OnDmm restores it before calling this.
int64_t CMmView::CaretAddress() const {
    const HWND focus = ::GetFocus();
    const HWND grid = focus ? ::GetParent(focus) : HWND();
    int id = 0;
    if (grid == Grid(IDC_MM_DATA) || focus == Grid(IDC_MM_DATA)) id = IDC_MM_DATA;
    else if (grid == Grid(IDC_MM_ASCII) || focus == Grid(IDC_MM_ASCII)) id = IDC_MM_ASCII;
    if (!id) return -1;
    VcCaretCell c{-1, 0, 0};
    if (::SendMessageA(Grid(id), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0 || c.row < 0)
        return -1;
    return mmCellAddress(id == IDC_MM_ASCII, c.row, c.selEnd, m_format);
}

int CMmView::ShowAddress(uint32_t address) {
    // The high part of the address is the row and the low four bits the column: 0x1234 is row
    // 0x123, ASCII column 4.
    const int32_t row = int32_t(address >> 4);
    if (const MmSnapshot* snap = Snapshot(); snap && (uint32_t(row) < snap->first || uint32_t(row) > snap->last)) {
        ::MessageBeep(0); // outside the frozen rows
        // Counts as handled, so the caller gets 1 as after a success; 0 is returned only when a
        // grid refuses to open its edit.
        return 1;
    }
    // The ASCII caret is set first and the data caret after it, so the data grid is the last to be
    // asked for an edit.
    if (m_ascii) {
        VcCaretCell c{row, uint16_t(address % 16), uint16_t(address % 16)};
        if (::SendMessageA(Grid(IDC_MM_ASCII), VCM_BEGINEDIT, 0x8000, reinterpret_cast<LPARAM>(&c))) {
            msgReport(0xF000, nullptr, nullptr, 0);
            return 0;
        }
    }
    int start = 0, last = 0;
    // The data column depends on radix, unit and byte order, so it is looked up from the format;
    // the ASCII column above is simply the low digit.
    mmCellColumns(address, m_format, start, last);
    VcCaretCell c{row, uint16_t(start), uint16_t(start)};
    if (::SendMessageA(Grid(IDC_MM_DATA), VCM_BEGINEDIT, 0x8000, reinterpret_cast<LPARAM>(&c))) {
        msgReport(0xF000, nullptr, nullptr, 0);
        return 0;
    }
    // A window not laid out yet scrolls nothing itself: the row goes on top.
    HWND lead = Grid(m_ascii ? IDC_MM_ASCII : IDC_MM_DATA);
    const auto top = int32_t(::SendMessageA(lead, VCM_GETTOPROW, 0, 0));
    const auto bottom = int32_t(::SendMessageA(lead, VCM_GETBOTTOMROW, 0, 0));
    if (row < top || row > bottom) {
        VcScrollReq req{-1, row, lead};
        ::SendMessageA(lead, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
    }
    // After the leading grid has its final position, or the address column would be aligned with
    // the old one.
    syncRows();
    ::SendMessageA(Grid(IDC_MM_ADDR), VCM_SETCURROW, 1, row);
    return 1;
}

LRESULT CMmView::OnShowAddrMsg(WPARAM, LPARAM lp) {
    return ShowAddress(uint32_t(lp));
}

LRESULT CMmView::OnTopAddrMsg(WPARAM, LPARAM lp) {
    // The row number shifted by 4 is the address of its first byte. Unlike the bottom query this
    // one also stores the address globally, even when the caller passes no pointer.
    const auto top = uint32_t(::SendMessageA(Grid(IDC_MM_DATA), VCM_GETTOPROW, 0, 0)) << 4;
    if (lp) *reinterpret_cast<uint32_t*>(lp) = top;
    guiSetMemWndAddr(int32_t(top));
    return 1;
}

LRESULT CMmView::OnBottomAddrMsg(WPARAM, LPARAM lp) {
    const auto bottom = uint32_t(::SendMessageA(Grid(IDC_MM_DATA), VCM_GETBOTTOMROW, 0, 0));
    // The last byte of the row, not its first: row 0x12 gives 0x12F.
    if (lp) *reinterpret_cast<uint32_t*>(lp) = bottom * 16 + 15;
    return 1;
}

void CMmView::SetFormatBits(uint16_t clear, uint16_t set) {
    // CLEAR is the mask of a whole group and SET one member of it, so the group ends up with
    // exactly the new choice while the other groups keep theirs.
    m_format = uint16_t((m_format & ~clear) | set);
    HWND data = Grid(IDC_MM_DATA);
    const VcRange cols{0, mmRowWidth(m_format)};
    ::SendMessageA(data, VCM_SETCOLS, 0, reinterpret_cast<LPARAM>(&cols));
    VcCaretCell c{-1, 0, 0};
    if (::SendMessageA(data, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0) {
        const uint32_t at = mmCellAddress(false, c.row, c.selEnd, uint16_t((m_format & ~set) | clear));
        int start = 0, last = 0;
        mmCellColumns(at, m_format, start, last);
        VcCaretCell n{c.row, uint16_t(start), uint16_t(start)};
        ::SendMessageA(data, VCM_BEGINEDIT, 0x8001, reinterpret_cast<LPARAM>(&n));
    }
    // A row's width in characters depends on the format, so the panes are sized anew before the
    // rows are aligned and painted.
    Layout();
    syncRows();
    redrawGrids();
}

void CMmView::OnRadix(UINT id) {
    // The table follows the order of the command ids, which the subtraction below relies on: 12362
    // is 2 above 12360 and picks MMF_DEC.
    static const uint16_t bits[4] = {MMF_BIN, MMF_OCT, MMF_DEC, MMF_HEX};
    m_radix = int(id - ID_MM_BIN);
    mmSettingsOf(m_hWnd).radixCmd = uint16_t(id);
    SetFormatBits(MMF_RADIX, bits[m_radix]);
}

void CMmView::OnUnit(UINT id) {
    // In the order of the ids as well: 12368 is 2 above 12366 and picks MMF_WORD.
    static const uint16_t bits[4] = {MMF_NIBBLE, MMF_BYTE, MMF_WORD, MMF_DWORD};
    m_unit = int(id - ID_MM_NIBBLE);
    mmSettingsOf(m_hWnd).unitCmd = uint16_t(id);
    SetFormatBits(MMF_UNIT, bits[m_unit]);
}

// Unlike radix and unit, the byte order is not put into the settings record; a new window starts
// with little endian.
void CMmView::OnEndian(UINT id) {
    m_endian = int(id - ID_MM_LITTLE);
    SetFormatBits(MMF_ENDIAN, m_endian ? MMF_BIG : MMF_LITTLE);
}

// The grid that shows the vertical scroll bar leads the scrolling.
void CMmView::ToggleAscii() {
    // Read before m_ascii changes, because afterwards the other grid would be asked, and that is
    // the one which may stand elsewhere.
    const auto top =
        int32_t(::SendMessageA(Grid(m_ascii ? IDC_MM_ASCII : IDC_MM_DATA), VCM_GETTOPROW, 0, 0));
    m_ascii = !m_ascii;
    mmSettings& set = mmSettingsOf(m_hWnd);
    set.viewFlags = uint16_t(m_ascii ? set.viewFlags | MMV_ASCII : set.viewFlags & ~MMV_ASCII);
    const int show = m_ascii ? SW_SHOW : SW_HIDE;
    for (int id : {IDC_MM_ASCII, IDC_MM_SPLIT, IDC_MM_ASCIIHEAD})
        if (HWND h = Grid(id)) ::ShowWindow(h, show);
    HWND data = Grid(IDC_MM_DATA), ascii = Grid(IDC_MM_ASCII);
    // The settings are locked only to copy the frame value and unlocked at once. Without settings
    // the value given to initGrid is assumed.
    const auto frameOf = [](HWND g) {
        const VcSettings* s = vcLockData(g);
        const uint32_t f = s ? s->frame : 0x321;
        if (s) vcUnlockData(g);
        return f;
    };
    // The two 0x110 bits move to the grid that leads. Starting from 0x321 with the column shown,
    // the data grid gets 0x221 and the ASCII grid 0x331; with it hidden, the other way round.
    const uint32_t fd = frameOf(data), fa = frameOf(ascii);
    ::SendMessageA(data, VCM_SETFRAME, m_ascii ? (fd & ~0x110u) : (fd | 0x110u), 0);
    ::SendMessageA(ascii, VCM_SETFRAME, m_ascii ? (fa | 0x110u) : (fa & ~0x110u), 0);
    Layout();
    // The grid that leads now starts where the other one stood.
    for (int id : {IDC_MM_ADDR, IDC_MM_DATA, IDC_MM_ASCII}) {
        VcScrollReq req{-1, top, Grid(id)};
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
    }
    redrawGrids();
}

// The address column and the other grid on the leading grid's top row.
void CMmView::syncRows() {
    HWND lead = Grid(m_ascii ? IDC_MM_ASCII : IDC_MM_DATA);
    const auto top = int32_t(::SendMessageA(lead, VCM_GETTOPROW, 0, 0));
    for (int id : {IDC_MM_ADDR, m_ascii ? IDC_MM_DATA : IDC_MM_ASCII}) {
        HWND g = Grid(id);
        // A grid already on that row is skipped, which saves a needless scroll. The request names
        // the leading grid as its origin.
        if (!g || int32_t(::SendMessageA(g, VCM_GETTOPROW, 0, 0)) == top) continue;
        VcScrollReq r{-1, top, lead};
        ::SendMessageA(g, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&r));
    }
}

void CMmView::OnAsciiCmd() {
    ToggleAscii();
}

void CMmView::SetButtonStateOf(int state) {
    auto enable = [&](int id, bool on) {
        if (HWND h = Grid(id)) ::EnableWindow(h, on);
    };
    auto show = [&](int id, bool on) {
        if (HWND h = Grid(id)) ::ShowWindow(h, on ? SW_SHOW : SW_HIDE);
    };
    // 10 means values are pending, 11 none, 12 and 13 a search is running, 14 it has ended. A
    // state touches only the buttons it names, so 14 leaves Write In as it was and pending values
    // survive a search.
    switch (state) {
    case 10:
        enable(IDC_MM_WRITEIN, true);
        enable(IDC_MM_REFRESH, true);
        break;
    case 11:
        enable(IDC_MM_WRITEIN, false);
        // During a repeated run Refresh stays off even with nothing pending.
        enable(IDC_MM_REFRESH, !goGoRun());
        break;
    case 12:
    case 13: {
        // A search runs: its Stop in place of ">>" (12) or "<<" (13).
        const bool fwd = state == 12;
        // The opposite direction is disabled too, so a second search cannot be started from this
        // row while one runs.
        for (int id : {IDC_MM_SEARCH, fwd ? IDC_MM_BACK : IDC_MM_FORWARD, IDC_MM_REFRESH})
            enable(id, false);
        show(fwd ? IDC_MM_FORWARD : IDC_MM_BACK, false);
        show(fwd ? IDC_MM_STOPFORWARD : IDC_MM_STOPBACK, true);
        enable(fwd ? IDC_MM_STOPFORWARD : IDC_MM_STOPBACK, true);
        break;
    }
    case 14:
        for (int id : {IDC_MM_STOPFORWARD, IDC_MM_STOPBACK})
            show(id, false);
        for (int id : {IDC_MM_FORWARD, IDC_MM_BACK})
            show(id, true);
        for (int id : {IDC_MM_SEARCH, IDC_MM_FORWARD, IDC_MM_BACK, IDC_MM_REFRESH})
            enable(id, true);
        break;
    default:
        enable(IDC_MM_WRITEIN, false);
        for (int id : {IDC_MM_SEARCH, IDC_MM_FORWARD, IDC_MM_BACK, IDC_MM_REFRESH})
            enable(id, true);
        break;
    }
    // Applied after each state: on such a board the DMM button depends on the adapter and not on
    // edits or searches.
    if (appIsOcdBoard()) enable(IDC_MM_DMM, optGetAdapterExtFunc() != 0);
}

void CMmView::Refresh() {
    mmCacheInvalidate(m_cache);
    // Open edits are closed before the list is cleared, so that text still in them is dropped with
    // the rest and does not come back as a new pending value.
    for (int id : {IDC_MM_DATA, IDC_MM_ASCII})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_COMMITEDIT, 0, 0);
    mmClearEdits();
    // The cleared list was shared, so the other windows have to forget their caches and open edits
    // as well. Held windows are redrawn too but keep their buttons.
    for (CMmView* v : views()) {
        mmCacheInvalidate(v->Cache());
        v->reopenEdits();
        v->redrawGrids();
        if (!v->Snapshot()) v->SetButtonStateOf(11);
    }
    g_downloaded = false;
}

void CMmView::OnRefresh() {
    Refresh();
}

void CMmView::WriteIn() {
    // Edits may be open in several windows; each is committed first so that its value is in the
    // list when the list is written.
    for (CMmView* v : views())
        for (int id : {IDC_MM_DATA, IDC_MM_ASCII})
            if (HWND g = v->Grid(id)) ::SendMessageA(g, VCM_COMMITEDIT, 0, 0);
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const ErrCode rc = mmWritePending();
    if (rc) msgReport(int(rc), nullptr, nullptr, 0);
    // Sent after a failed write too, since part of the values may have reached memory.
    if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_AFTERWRITEIN, 0, 0);
    ::SetCursor(old);
    // If values are still pending after the write, Write In stays enabled and the user can try
    // again.
    if (!mmEditsPending()) mmSetButtonStateAll(11);
}

void CMmView::OnWriteIn() {
    WriteIn();
}

void CMmView::OnFrBeforeRun() {
    // Values not written before the start are dropped, because the program may change the same
    // bytes while it runs.
    if (mmEditsPending()) {
        mmClearEdits();
        reopenEdits();
    }
    // Without accumulation the marks of earlier runs go, so what shows after the stop comes from
    // this run alone.
    if (!mmGetAccessMonAccumulative()) CfgRRMAtrClear(1, 0, 0);
    for (int id : {IDC_MM_REFRESH, IDC_MM_SEARCH, IDC_MM_BACK, IDC_MM_FORWARD})
        if (HWND h = Grid(id)) ::EnableWindow(h, FALSE);
}

void CMmView::OnFrAfterStop() {
    // In a repeated run the buttons stay disabled between the stops. Refresh then reads memory
    // again, as the program may have changed it.
    const bool on = !goGoRun();
    for (int id : {IDC_MM_REFRESH, IDC_MM_SEARCH, IDC_MM_BACK, IDC_MM_FORWARD})
        if (HWND h = Grid(id)) ::EnableWindow(h, on);
    Refresh();
}

int32_t CMmView::FrAfter(uint32_t, uint32_t, int32_t) {
    Refresh();
    return 0;
}

LRESULT CMmView::OnRefreshNote(WPARAM, LPARAM) {
    // Lighter than Refresh: only this view reads memory again, and pending values are kept.
    mmCacheInvalidate(m_cache);
    for (int id : {IDC_MM_DATA, IDC_MM_ASCII})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_REDRAWROWS, 0, 0);
    return 0;
}

LRESULT CMmView::OnResetNote(WPARAM, LPARAM) {
    mmCacheInvalidate(m_cache);
    mmClearEdits();
    mmSetButtonStateAll(11);
    // The highest address may differ after a reset or a project load, so the row count is set
    // anew. A held window keeps its frozen range.
    if (!Snapshot()) resetRowRange();
    redrawGrids();
    return 0;
}

void CMmView::resetRowRange() {
    // Moves the view inside the new range before the rows are cut. With the top at 0x1FFF0 and a
    // new highest address of 0xFFFF it goes to row 0xFFF, the last of 4096.
    if (uint64_t(TopAddress()) > bnkGetMaxAddrB()) ShowAddress(bnkGetMaxAddrB());
    const VcRange rows{0, rowCount()};
    for (int id : {IDC_MM_ADDR, IDC_MM_DATA, IDC_MM_ASCII})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&rows));
    // The address column's width follows the number of address digits, which can change with the
    // highest address.
    Layout();
}

LRESULT CMmView::OnSaveStateNote(WPARAM, LPARAM) {
    CMdiWndBase* f = GetFrame();
    // Only the Active window's position is remembered; Static and Hold windows would overwrite it
    // with theirs.
    if (f && f->GetMode() == MDI_MODE_ACTIVE)
        guiSetMemWndAddr(int32_t(::SendMessageA(Grid(IDC_MM_DATA), VCM_GETTOPROW, 0, 0) << 4));
    return 0;
}

// The grid that scrolls leads; the other grid and the address column follow.
LRESULT CMmView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    for (int id : {IDC_MM_ADDR, m_ascii ? IDC_MM_DATA : IDC_MM_ASCII})
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, wp, lp);
    return 0;
}

// Each header follows its grid sideways.
LRESULT CMmView::OnGridHScrolled(WPARAM wp, LPARAM lp) {
    const auto* req = reinterpret_cast<const VcScrollReq*>(lp);
    if (!req) return 0;
    if (req->grid == Grid(IDC_MM_DATA)) ::SendMessageA(Grid(IDC_MM_DATAHEAD), VCM_HSCROLLTO, wp, lp);
    else if (req->grid == Grid(IDC_MM_ASCII))
        ::SendMessageA(Grid(IDC_MM_ASCIIHEAD), VCM_HSCROLLTO, wp, lp);
    return 0;
}

LRESULT CMmView::OnScrollMaster(WPARAM, LPARAM lp) {
    // The answer goes through the pointer in LPARAM; the return value is 0 in either case.
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(m_ascii ? IDC_MM_ASCII : IDC_MM_DATA);
    return 0;
}

LRESULT CMmView::OnRowChanging(WPARAM, LPARAM lp) {
    // The query names no grid; of the view's grids only the address column
    // selects rows (the data and ASCII grids move a caret), so it is the sender.
    const auto* query = reinterpret_cast<const VcMoveQuery*>(lp);
    if (!query) return 0;
    const HWND focus = ::GetFocus();
    const int id = focus && ::GetParent(focus) == Grid(IDC_MM_ASCII) ? IDC_MM_ASCII : IDC_MM_DATA;
    VcCaretCell c{-1, 0, 0};
    // The caret moves to the chosen row but stays in its column; without a caret it starts at
    // column 0. The grid with the focus is preferred, the data grid being the default.
    const bool had = ::SendMessageA(Grid(id), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0;
    VcCaretCell n{query->row, uint16_t(had ? c.selEnd : 0), uint16_t(had ? c.selEnd : 0)};
    ::SendMessageA(Grid(id), VCM_BEGINEDIT, 0, reinterpret_cast<LPARAM>(&n));
    return 0;
}

LRESULT CMmView::OnGridCommit(WPARAM wp, LPARAM) {
    if (wp == 1) WriteIn(); // Enter in a changed edit
    return 0;
}

LRESULT CMmView::OnGridReturn(WPARAM, LPARAM) {
    WriteIn();
    return 0;
}

LRESULT CMmView::OnGridEscape(WPARAM, LPARAM) {
    // Escape works like a general refresh: each MDI child gets the command, and memory views drop
    // their pending values on it.
    if (HWND client = appMdiClient())
        for (HWND c = ::GetWindow(client, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            ::SendMessageA(c, WM_COMMAND, ID_WINDOW_REFRESH, 0);
    return 0;
}

// A row without a mapped 4-byte group is read-only.
LRESULT CMmView::OnEditKind(WPARAM, LPARAM lp) {
    auto* k = reinterpret_cast<VcEditKind*>(lp);
    if (!k || (k->grid != Grid(IDC_MM_DATA) && k->grid != Grid(IDC_MM_ASCII))) return 0;
    bool mapped = false;
    // Looks at the row's four groups until one is mapped: row 0x123 is asked for at 0x1230,
    // 0x1234, 0x1238 and 0x123C. One byte with a nonzero attribute makes the whole row editable; a
    // failed query counts as not mapped.
    for (uint32_t g = 0; g < 4 && !mapped; ++g) {
        uint8_t attr[4] = {};
        const uint32_t a = uint32_t(k->row) * 16 + g * 4;
        if (MemGetMapInfo(a, a + 3, attr) == 0)
            for (uint8_t b : attr)
                mapped = mapped || b != 0;
    }
    if (!mapped) k->kind = VCS_CARET;
    return 0;
}

namespace {

// The emulator has no RRM areas: the item and the separator before it go.
void dropRrmItem(HMENU popup) {
    const int n = ::GetMenuItemCount(popup);
    for (int i = 0; i < n; ++i) {
        if (::GetMenuItemID(popup, i) != ID_MM_RRMSET) continue;
        ::DeleteMenu(popup, UINT(i), MF_BYPOSITION);
        // After the delete the separator is still at i - 1; a separator has the id 0. The function
        // returns right away because the positions behind it have shifted.
        if (i > 0 && ::GetMenuItemID(popup, i - 1) == 0) ::DeleteMenu(popup, UINT(i - 1), MF_BYPOSITION);
        return;
    }
}

} // namespace

// Serves both the menu bar and the context menu, which passes its popup in WPARAM. Items that a
// menu does not contain are simply not found by their id.
LRESULT CMmView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU m = HMENU(uint32_t(wp));
    if (!m) return 0;
    auto radio = [&](UINT first, UINT last, UINT on) {
        for (UINT id = first; id <= last; ++id)
            ::CheckMenuItem(m, id, MF_BYCOMMAND | (id == on ? MF_CHECKED : MF_UNCHECKED));
    };
    radio(ID_MM_BIN, ID_MM_HEX, UINT(ID_MM_BIN + m_radix));
    radio(ID_MM_NIBBLE, ID_MM_DWORD, UINT(ID_MM_NIBBLE + m_unit));
    radio(ID_MM_LITTLE, ID_MM_BIG, UINT(ID_MM_LITTLE + m_endian));
    ::CheckMenuItem(m, ID_MM_ASCII, MF_BYCOMMAND | (m_ascii ? MF_CHECKED : MF_UNCHECKED));
    const bool pending = mmEditsPending();
    ::EnableMenuItem(m, ID_EDIT_WRITEIN, MF_BYCOMMAND | (pending ? MF_ENABLED : MF_GRAYED));
    ::EnableMenuItem(m, ID_EDIT_RESTORE, MF_BYCOMMAND | (pending ? MF_ENABLED : MF_GRAYED));
    CMdiWndBase* f = GetFrame();
    const int mode = f ? f->GetMode() : MDI_MODE_ACTIVE;
    radio(ID_WINDOW_ACTIVE, ID_WINDOW_STATIC,
          mode == MDI_MODE_STATIC ? UINT(ID_WINDOW_STATIC)
          : mode == MDI_MODE_HOLD ? 0u                        // neither while held
                                  : UINT(ID_WINDOW_ACTIVE));
    ::EnableMenuItem(m, ID_VIEW_MOVE, MF_BYCOMMAND | MF_ENABLED);
    // A search reads memory through the kernel, so it is offered only when none is active and the
    // CPU stands still. The argument -1 asks without changing the state.
    const bool searchable = mmSearchState(-1) == MMS_IDLE && !cpuIsRunning();
    ::EnableMenuItem(m, ID_VIEW_SEARCH, MF_BYCOMMAND | (searchable ? MF_ENABLED : MF_GRAYED));
    const bool ocd = appIsOcdBoard() != 0;
    ::EnableMenuItem(m, ID_MM_ACCCLEAR, MF_BYCOMMAND | (ocd ? MF_GRAYED : MF_ENABLED));
    ::EnableMenuItem(m, ID_MM_RRMSET, MF_BYCOMMAND | (optGetRamMonitor() ? MF_ENABLED : MF_GRAYED));
    ::EnableMenuItem(m, ID_MM_ACCUMULATIVE, MF_BYCOMMAND | (ocd ? MF_GRAYED : MF_ENABLED));
    ::CheckMenuItem(m, ID_MM_ACCUMULATIVE,
                    MF_BYCOMMAND | (mmGetAccessMonAccumulative() ? MF_CHECKED : MF_UNCHECKED));
    return 0;
}

LRESULT CMmView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    POINT point{};
    if (!contextPointIn(m_hWnd, lp, &point)) return Default();
    trackContextMenu(m_hWnd, IDR_MM_CONTEXT, IDR_MM_CONTEXT_JP, point, [&](HMENU popup) {
        // The popup gets its checks first and is then stripped of the RRM item, all before it is
        // shown.
        OnInitMenuMsg(WPARAM(popup.v), 0);
        if (!appIsOcdBoard()) dropRrmItem(popup);
    });
    return 0;
}

// The caret's address as hexadecimal text.
void CMmView::OnRrmSetting() {
    const int64_t at = CaretAddress();
    // Stays empty if no grid has the caret, so -1 does not reach the dialog as an address. Address
    // 0xFE00 becomes "fe00", without a prefix.
    char text[24] = "";
    if (at >= 0) std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(at));
    rrmShowDialog(text);
}

void CMmView::OnSize(UINT type, int cx, int cy) {
    CMdiViewBase::OnSize(type, cx, cy);
    if (m_ready) Layout();
}

void CMmView::Layout() {
    HWND addr = Grid(IDC_MM_ADDR);
    if (!addr) return;
    const HFONT font = fixedFont();
    RECT view{};
    ::GetClientRect(m_hWnd, &view);
    // The button row.
    int x = kLeft;
    // Placed from left to right with a gap of 2: Search at 2, "<<" at 76, ">>" at 110, Refresh at
    // 144. Each Stop button gets the same rectangle as the arrow it replaces, so SetButtonStateOf
    // only has to show and hide.
    const struct {
        int id, width;
    } buttons[] = {{IDC_MM_SEARCH, 72}, {IDC_MM_BACK, 32}, {IDC_MM_FORWARD, 32},
                   {IDC_MM_REFRESH, 64}, {IDC_MM_DMM, 64}, {IDC_VIEW_CLOSE, 56}};
    for (const auto& b : buttons) {
        if (HWND h = Grid(b.id)) ::MoveWindow(h, x, kButtonTop, b.width, kButtonHeight, FALSE);
        if (b.id == IDC_MM_BACK)
            if (HWND s = Grid(IDC_MM_STOPBACK)) ::MoveWindow(s, x, kButtonTop, b.width, kButtonHeight, FALSE);
        if (b.id == IDC_MM_FORWARD)
            if (HWND s = Grid(IDC_MM_STOPFORWARD)) ::MoveWindow(s, x, kButtonTop, b.width, kButtonHeight, FALSE);
        x += b.width + 2;
    }
    // At least 12 pixels, in case the grid has no line height to report yet. With 16 the headers
    // stand at 24 and the grids start at 24 + 16 + 2 = 42.
    const int lineH = std::max<int>(int(::SendMessageA(addr, VCM_GETLINEHEIGHT, 0, 0)), 12);
    const int headTop = kButtonTop + kButtonHeight + kHeaderGap;
    const int top = headTop + lineH + kHeaderGap;
    const int addrW = guiCharsWidth(addr, font, bnkAddrDigitsB()) + 2;
    const int bottom = view.bottom;
    const int height = std::max(bottom - top, 0);
    ::MoveWindow(Grid(IDC_MM_ADDRCAP), kLeft, headTop, addrW, lineH, TRUE);
    const int rest = std::max<int>(view.right - (kLeft + addrW + 2), 0);
    const int dataX = kLeft + addrW + 2;
    HWND data = Grid(IDC_MM_DATA);
    if (!m_ascii) {
        ::MoveWindow(data, dataX, top, rest, height, TRUE);
        ::MoveWindow(Grid(IDC_MM_DATAHEAD), dataX, headTop, rest, lineH, TRUE);
    } else {
        const int dataChars = mmRowWidth(m_format) + 1;
        const int want = guiCharsWidth(data, font, dataChars) + 4;
        const int splitW = 4;
        // A boundary dragged by the user wins over the width the text needs. Either is limited so
        // that the splitter and 40 pixels of the ASCII column remain: of 300 pixels the data grid
        // gets at most 256. In a very narrow window it shrinks to 0.
        const int dataW = std::min(m_boundary > 0 ? m_boundary : want, std::max(rest - splitW - 40, 0));
        const int asciiX = dataX + dataW + splitW;
        const int asciiW = std::max(rest - dataW - splitW, 0);
        ::MoveWindow(data, dataX, top, dataW, height, TRUE);
        ::MoveWindow(Grid(IDC_MM_SPLIT), dataX + dataW, top, splitW, height, TRUE);
        ::MoveWindow(Grid(IDC_MM_ASCII), asciiX, top, asciiW, height, TRUE);
        ::MoveWindow(Grid(IDC_MM_DATAHEAD), dataX, headTop, dataW, lineH, TRUE);
        ::MoveWindow(Grid(IDC_MM_ASCIIHEAD), asciiX, headTop, asciiW, lineH, TRUE);
        m_dataWidth = dataW;
        m_asciiWidth = asciiW;
    }
    ::MoveWindow(addr, kLeft, top, addrW, std::max(height - ::GetSystemMetrics(SM_CYHSCROLL), 0), TRUE);
}

void CMmView::MakeStatic() {
    CMdiWndBase* f = GetFrame();
    if (f && Snapshot()) {
        LeaveSnapshot();
        // A window held while Active comes back with the global record as its data and needs a
        // copy now; one held while Static already has its own.
        if (propGetData(m_hWnd) == reinterpret_cast<uint8_t*>(&mmGlobalSettings()))
            TakePrivateSettings();
        f->SetMode(MDI_MODE_STATIC);
        f->ClearStaticNo();
        f->UpdateTitle(nullptr);
        redrawGrids();
        return;
    }
    if (!f || f->GetMode() != MDI_MODE_ACTIVE) return;
    // Before the mode changes, while the global record still holds this window's settings; the
    // next Active window will overwrite them.
    TakePrivateSettings();
    f->SetMode(MDI_MODE_STATIC);
    f->ClearStaticNo();
    f->UpdateTitle(nullptr);
    redrawGrids();
}

void CMmView::MakeActive() {
    CMdiWndBase* f = GetFrame();
    if (!f || f->GetMode() == MDI_MODE_ACTIVE) return;
    // Keeps at most one window Active. The others become Static first because that makes them copy
    // the global record, which is overwritten a few lines below.
    for (CMmView* v : views())
        if (v != this && v->GetFrame() && v->GetFrame()->GetMode() == MDI_MODE_ACTIVE) v->MakeStatic();
    // A Hold window shows live memory again; its settings become the global ones.
    if (Snapshot()) LeaveSnapshot();
    uint8_t* own = propGetData(m_hWnd);
    if (own && own != reinterpret_cast<uint8_t*>(&mmGlobalSettings())) {
        // Copied before the private record is freed. From now on the view uses the global record
        // directly.
        std::memcpy(&mmGlobalSettings(), own, sizeof(mmSettings));
        dropPrivateSettings();
    }
    // After the copy, which brought along the checks of a Static window.
    mmGlobalSettings().checks = guiViewChecks{8, 0, 0};
    f->SetMode(MDI_MODE_ACTIVE);
    f->UpdateTitle(nullptr);
}

void CMmView::OnActive() {
    MakeActive();
}

void CMmView::OnStatic() {
    MakeStatic();
}

void CMmView::OnJumpSource() {
    const int64_t at = CaretAddress();
    // The sign is tested first, as the conversion of -1 to an unsigned type would look like a huge
    // address.
    if (at < 0 || uint64_t(at) > bnkGetMaxAddrB() || !srcJumpToAddress(uint32_t(at), 1))
        ::MessageBeep(0);
}

void CMmView::OnJumpAssemble() {
    const int64_t at = CaretAddress();
    if (at < 0 || uint64_t(at) > bnkGetMaxAddrB()) {
        ::MessageBeep(0);
        return;
    }
    dasOpenAt(uint32_t(at));
}

void CMmView::OnDmm() {
    // The click moved the focus to the button, but CaretAddress goes by the focus, so the grid
    // noted by the button gets it back first.
    if (m_dmm.m_focusGrid)
        if (HWND g = Grid(m_dmm.m_focusGrid)) ::SendMessageA(g, WM_SETFOCUS, 0, 0);
    if (CMdiWndBase* f = GetFrame()) f->SetMemoryWndValue(int32_t(CaretAddress()));
    // Posted, so the command is handled only after this method has returned and the request flag
    // below is set.
    if (HWND main = appMainWnd()) ::PostMessageA(main, WM_COMMAND, ID_MM_EDITDMM, 0);
    if (CMvApp* app = appTheApp()) app->m_dmmRequest[0] = TRUE;
}

void CMmView::OnFileClose() {
    OnCloseButton();
}

void CMmView::SetBoundary(int width) {
    // Zero or less means no fixed boundary: Layout then goes back to the width the text needs.
    m_boundary = width > 0 ? width : 0;
    Layout();
}

uint32_t CMmView::TopAddress() const {
    HWND lead = Grid(m_ascii ? IDC_MM_ASCII : IDC_MM_DATA);
    return uint32_t(::SendMessageA(lead, VCM_GETTOPROW, 0, 0)) << 4;
}

void CMmView::EditPos(int grid, int* column, int* row) const {
    VcCaretCell c{-1, 0, 0};
    const bool open =
        ::SendMessageA(Grid(grid), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0;
    *column = open ? c.selEnd : 0;
    *row = open ? c.row : 0;
}

void CMmView::BeginAsciiEditAt(int column, int row) {
    // Ignores a hidden ASCII column and rows outside the address space.
    if (!m_ascii || row < 0 || row >= rowCount()) return;
    VcCaretCell c{row, uint16_t(column), uint16_t(column)};
    ::SendMessageA(Grid(IDC_MM_ASCII), VCM_BEGINEDIT, 0x8001, reinterpret_cast<LPARAM>(&c));
}

void CMmView::OnMoveCmd() {
    CMvFrmCore* core = frmCore();
    mmMoveRec rec{0, nullptr, core ? core->GetStopPc() : 0};
    uint32_t a = 0;
    if (mmMoveDlg(m_hWnd, &rec, &a) == 0) ShowAddress(a);
}

// ---- Save As ----

namespace {

// Limits a step to 16000 bytes of memory, so a large range is saved in portions with control
// returning to the caller between them.
const uint32_t kSaveRowsAStep = 1000;

int saveStep(PrintStep* step) {
    auto* v = reinterpret_cast<CMmView*>(step->user2);
    return step->operation == PRN_OP_NEXT && v ? v->SaveStep(step) : 0;
}

} // namespace

// Up to 1000 rows from the current address, read as one snapshot.
int CMmView::SaveStep(PrintStep* step) {
    FILE* f = reinterpret_cast<FILE*>(step->user1);
    // Finished unless the end of the method says otherwise, so an error return also stops the job.
    step->status = PRN_DONE;
    if (step->current > step->end) return 0;
    const uint32_t first = step->current >> 4;
    const uint32_t last = std::min<uint32_t>(step->end >> 4, first + kSaveRowsAStep - 1);
    MmRowCache snap;
    mmCacheUpdate(snap, first, last);
    MmRowContext ctx = context();
    const int digits = bnkAddrDigitsB();
    for (uint32_t row = first; row <= last; ++row) {
        std::string line = mmAddressText(row, digits) + ": " +
                           mmCachedRowText(snap, row, m_format, ctx).text;
        if (m_ascii) line += " " + mmCachedRowText(snap, row, MMF_ASCII, ctx).text;
        if (ctx.emulator) {
            // Index of the row's first byte in the arrays: with the portion starting at row 0x100,
            // row 0x102 begins at 32.
            const size_t at = size_t(row - snap.first) * 16;
            const bool read = snap.valid && at < snap.rrm.size() && snap.rrm[at];
            // Dashes stand for a row whose access data was not read; a dot stands for a byte that
            // was read but has no access.
            std::string marks(16, '-');
            if (read)
                for (size_t i = 0; i < 16; ++i) {
                    const uint8_t a = snap.access[at + i] & 3;
                    marks[i] = a == 3 ? 'A' : a == 2 ? 'R' : a == 1 ? 'W' : '.';
                }
            line += " " + marks;
        }
        if (envfPutLine(f, line.c_str())) return 0xF100;
    }
    // The shift is done in 64 bits: after row 0x0FFFFFFF the next address is 0x100000000, which is
    // beyond any end. In 32 bits it would wrap to 0 and the save would start over.
    const uint64_t next = uint64_t(last + 1) << 4;
    if (next > step->end) return 0;
    step->current = uint32_t(next);
    step->status = PRN_MORE;
    return 0;
}

uint32_t CMmView::WriteLines(FILE* file, uint32_t start, uint32_t end) {
    if (int rc = envfWriteSection(file, MM_SECTION_NAME)) return uint32_t(rc);
    PrintJob job{};
    job.kind = PRN_KIND_RANGE;
    job.callback = saveStep;
    job.start = start;
    job.end = end;
    // Whole rows are written, so a start of 0x1234 is taken back to 0x1230. The file and the view
    // travel as integers in user1 and user2 and are turned back in SaveStep and saveStep.
    job.current = start & ~0xFu;
    job.user1 = reinterpret_cast<uintptr_t>(file);
    job.user2 = reinterpret_cast<uintptr_t>(this);
    return uint32_t(guiSaveLines(m_hWnd, &job));
}

void CMmView::OnSaveAs() {
    char path[1024] = "";
    if (!fdlgChooseFile(FDLG_MEMORY, FALSE, path, int(sizeof path))) return;
    fdlgRangeValue r{0, bnkGetMaxAddrB(), 0};
    fdlgEvalKindRange(FDLG_MEMORY, &r);
    const fdlgRange* range = fdlgGetKindRange(FDLG_MEMORY);
    uint32_t start = r.start, end = r.end;
    // Without a stored range the whole address space is saved. The mode for the visible part asks
    // this window for its first and last address; otherwise the evaluated range from the dialog is
    // used.
    if (!range || range->mode == FDLG_RANGE_ALL) {
        start = 0;
        end = bnkGetMaxAddrB();
    } else if (range->mode == FDLG_RANGE_SHOT) {
        ::SendMessageA(m_hWnd, 0x605, 0, reinterpret_cast<LPARAM>(&start));
        ::SendMessageA(m_hWnd, 0x606, 0, reinterpret_cast<LPARAM>(&end));
    }
    int err = 0;
    FILE* f = utlFopen(m_hWnd, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) return;
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const uint32_t rc = WriteLines(f, start, end);
    ::SetCursor(old);
    // Closing writes the last buffered text and can fail by itself, for instance on a full disk.
    // An error from the writing is reported in preference to it.
    if (fclose(f) != 0 && rc == 0) msgError(m_hWnd, 0xF100, 0);
    else if (rc) msgError(m_hWnd, int(rc), 0);
}

// ---- Searches and range operations ----

LRESULT CMmView::OnEditKillFocus(WPARAM wp, LPARAM) {
    // WPARAM is the edit window and its parent the grid. The member keeps the last grid that had
    // the caret when the focus goes to a button or a dialog.
    const HWND grid = ::GetParent(HWND(uint32_t(wp)));
    if (grid == Grid(IDC_MM_DATA)) m_focusGrid = IDC_MM_DATA;
    else if (grid == Grid(IDC_MM_ASCII)) m_focusGrid = IDC_MM_ASCII;
    return 0;
}

void CMmView::OnSearchCmd() {
    mmOpenSearchDlg(this);
}

void CMmView::OnSearchBack() {
    // The live windows change together because there is one search state for the process. 13 is
    // the upward search, matching direction 2; state 14 restores the buttons whatever the result
    // was.
    mmSetButtonStateAll(13);
    mmSearchNext(this, 2);
    mmSetButtonStateAll(14);
}

void CMmView::OnSearchForward() {
    mmSetButtonStateAll(12);
    mmSearchNext(this, 1);
    mmSetButtonStateAll(14);
}

void CMmView::OnSearchStop() {
    // Only asks for the end. The buttons change back when the search call in OnSearchBack or
    // OnSearchForward returns.
    mmSearchState(MMS_STOPPING);
}

void CMmView::OnRangeOpCmd(UINT id) {
    // Needs the command ids and the operation numbers in the same order, since only the distance
    // from Fill is carried over.
    const int op = int(id - ID_MM_FILL) + MM_OP_FILL;
    mmRangeOpCommand(m_hWnd, op, RangeOp(op));
}
