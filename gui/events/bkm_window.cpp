// The Software Break Manager window.
#include "bkm_window.h"

#include "swb_list.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "session/kif.h"
#include "session/programs.h"

#include <das_frame.h>
#include <src_frame.h>

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Not an address but a mark: Fill replaces it by the stop address that the main frame knows.
constexpr uint32_t kStopPc = 0xFFFFFFFFu;
constexpr int kButtonTop = 2, kButtonHeight = 22, kButtonWidth = 70, kLeft = 2;
enum : int { E_ASK_SET = 0xF325, E_ASK_DELETE = 0xF326 };
enum : UINT { ID_JUMP_12691 = 12691 };

// The one manager window, set in OnCreate and cleared in OnDestroy. The bkm functions reach the
// window through it and do without when it is null.
CBkMgrWnd* g_wnd = nullptr;
// Column widths in pixels. They outlive the window: read back when it closes and used when the
// next one is built.
int g_widths[BKM_COLUMNS] = {150, 30, 200, 100};
// The column clicked last, -1 for none. With g_direction it decides which way the next click
// sorts.
int g_lastSorted = -1;
int g_direction[BKM_COLUMNS] = {};

CBkMgrView* theView() {
    return g_wnd && g_wnd->m_hWnd ? g_wnd->View() : nullptr;
}

// While the target runs: the question CODE (ALWAYS: whatever the debug
// hardware, else only on the in-circuit emulator); false for Cancel.
bool mayGoOn(int code, bool always) {
    if (!cpuIsRunning() || (!always && appIsOcdBoard())) return true;
    return msgReport(code, nullptr, nullptr, MB_OKCANCEL) == IDOK;
}

// Neither success nor -1 shows a message; -1 is a failure that stays silent.
void report(int rc) {
    if (rc != 0 && rc != -1) msgReport(rc, nullptr, nullptr, MB_OK);
}

// Text longer than SWB_NAME_MAX is cut. Column 0 holds the break's name, which the view uses as
// the key to look up its number.
std::string rowText(HWND list, int row, int col) {
    char buf[SWB_NAME_MAX + 1] = "";
    LVITEMA it{};
    it.iSubItem = col;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&it));
    return buf;
}

void setRowText(HWND list, int row, int col, const char* text) {
    LVITEMA it{};
    it.iSubItem = col;
    // The list only reads the text when it is set, so casting the const away leads to no write.
    it.pszText = const_cast<char*>(text);
    ::SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&it));
}

// The search begins at -1 so that row 0 is included, and rows come back in ascending order. The
// result is a snapshot, which stays usable while the breaks are being changed.
std::vector<int> selectedRows(HWND list) {
    std::vector<int> rows;
    for (int i = -1;
         (i = int(::SendMessageA(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0;)
        rows.push_back(i);
    return rows;
}

// The first row whose bounds span the point's height and reach right of it.
int rowBeside(HWND list, POINT p) {
    const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // LVM_GETITEMRECT takes the kind of rectangle from the left member, so LVIR_BOUNDS is put
        // there before the call.
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        if (::SendMessageA(list, LVM_GETITEMRECT, WPARAM(i), LPARAM(&r)) && p.y >= r.top &&
            p.y < r.bottom && r.right > p.x)
            return i;
    }
    return -1;
}

// Column 2's text of a record: "file#line" (with the program in front while
// two or more are loaded) when its address starts a source line; the record's
// usLine follows.
void positionText(swbRecord* rec) {
    BrkPoint& p = rec->position;
    // Set to 0 first, so a record whose address is not the start of a line leaves with no line
    // number and with its text unchanged.
    p.usLine = 0;
    uint32_t a = 0;
    if (CmnChgAdr(p.szPointAdr, &a) != 0) return;
    const uint32_t prog = kifAddrToProg(a);
    char file[SYM_NAME_MAX + 1] = "", func[SYM_NAME_MAX + 1] = "";
    uint16_t line = 0;
    uint32_t first = 0;
    if (SymGetLine(prog, a, file, func, &line) != 0 || SymGetAddr(prog, file, line, &first) != 0 ||
        first != a)
        return;
    if (utlCountLoadModules() < 2) {
        snprintf(p.szPointAdr, sizeof p.szPointAdr, "%s#%d", file, int(line));
    } else {
        // With several programs loaded a file name alone may be ambiguous, so the program comes
        // first, as in "prog$main.c#12".
        char name[SYM_NAME_MAX + 1] = "";
        FioPno2Pname(prog, name);
        snprintf(p.szPointAdr, sizeof p.szPointAdr, "%s$%s#%d", name, file, int(line));
    }
    p.usLine = line;
}

} // namespace

IMPLEMENT_DYNCREATE(CBkMgrWnd, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CBkMgrWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
END_MESSAGE_MAP()

CBkMgrView* CBkMgrWnd::View() const {
    // Null while the frame has no view, or when its view is of another class.
    return dynamic_cast<CBkMgrView*>(GetViewObject());
}

int CBkMgrWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    g_wnd = this;
    auto* view = new CBkMgrView;
    // A view that got no window is deleted here, and -1 makes the creation of the frame fail.
    if (!view->CreateView(m_hWnd, 0)) {
        delete view;
        return -1;
    }
    view->ShowWindow(SW_SHOW);
    return 0;
}

void CBkMgrWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    guiSaveDlgPlacement(m_hWnd, BKM_PLACEMENT);
}

LRESULT CBkMgrWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    // The message also arrives when the window loses the activation; only the window named in
    // lParam may take the focus.
    if (HWND(uint32_t(lp)) == m_hWnd && m_viewHwnd)
        if (HWND list = ::GetDlgItem(m_viewHwnd, IDC_BKM_LIST)) ::SetFocus(list);
    return r;
}

void CBkMgrWnd::OnClose() {
    guiSaveDlgPlacement(m_hWnd, BKM_PLACEMENT);
    CMdiWndBase::OnClose();
}

void CBkMgrWnd::OnDestroy() {
    CMdiWndBase::OnDestroy();
    // Cleared only by the window it refers to, so destroying another one cannot lose it.
    if (g_wnd == this) g_wnd = nullptr;
}

BEGIN_MESSAGE_MAP(CBkMgrView, CMdiViewBase)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_BN_CLICKED(IDC_BKM_ENABLE, OnEnable)
ON_BN_CLICKED(IDC_BKM_DISABLE, OnDisable)
ON_BN_CLICKED(IDC_BKM_DELETE, OnDelete)
ON_BN_CLICKED(IDC_BKM_DELETEALL, OnDeleteAll)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStop)
ON_MESSAGE(WM_FR_EVTCHANGED, OnEventsChanged)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnEventsChanged)
ON_NOTIFY(NM_CLICK, IDC_BKM_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_BKM_LIST, OnListDblClk)
ON_NOTIFY(LVN_BEGINLABELEDITA, IDC_BKM_LIST, OnBeginLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDITA, IDC_BKM_LIST, OnEndLabelEdit)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_BKM_LIST, OnColumnClick)
END_MESSAGE_MAP()

CBkMgrView::CBkMgrView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = 42;
}

BOOL CBkMgrView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    int x = kLeft;
    for (int id :
         {IDC_BKM_ENABLE, IDC_BKM_DISABLE, IDC_BKM_DELETE, IDC_BKM_DELETEALL, IDC_VIEW_CLOSE}) {
        if (HWND b = ::GetDlgItem(m_hWnd, id))
            ::MoveWindow(b, x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        // The position advances even if a button is missing, so the others keep their places: 2,
        // 74, 146, 218 and 290.
        x += kButtonWidth + 2;
    }
    const HWND list = List();
    static const struct {
        const char* title;
        int fmt;
    } kColumns[BKM_COLUMNS] = {{"Name", LVCFMT_LEFT},
                               {"Brk", LVCFMT_CENTER},
                               {"File#Line / Symbol+Offset", LVCFMT_LEFT},
                               {"Address", LVCFMT_LEFT}};
    for (int i = 0; i < BKM_COLUMNS; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.fmt = kColumns[i].fmt;
        c.cx = g_widths[i];
        c.pszText = const_cast<char*>(kColumns[i].title);
        c.iSubItem = i;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(&c));
    }
    // Images for the state icons, 16 pixels wide with red as the transparent colour. Fill picks
    // image 2 for an enabled break and image 1 for a disabled one.
    if (m_states.Create(IDB_BKM_STATE, 16, 1, RGB(255, 0, 0)))
        ::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_STATE, LPARAM(m_states.GetSafeHandle()));
    // WM_SIZE can arrive while the dialog is still being built; Layout does nothing until this is
    // set.
    m_ready = true;
    Layout();
    return TRUE;
}

// The list fills the client area from 3 pixels below the close button: placed by OnInitDialog at 2
// with height 22, the button ends at 24 and the list starts at 27. Sizes are held at 0 or more,
// because a very small window would give negative ones.
void CBkMgrView::Layout() {
    if (!m_ready) return;
    RECT client{}, close{};
    ::GetClientRect(m_hWnd, &client);
    const HWND button = ::GetDlgItem(m_hWnd, IDC_VIEW_CLOSE);
    ::GetWindowRect(button, &close);
    POINT below{close.left, close.bottom};
    ::ScreenToClient(m_hWnd, &below);
    const int top = below.y + 3;
    ::MoveWindow(List(), kLeft, top, std::max(0, int(client.right) - kLeft),
                 std::max(0, int(client.bottom) - top), TRUE);
}

void CBkMgrView::OnSize(UINT, int, int) {
    Layout();
}

void CBkMgrView::ReadWidths() {
    for (int i = 0; i < BKM_COLUMNS; ++i)
        g_widths[i] = int(::SendMessageA(List(), LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
}

void CBkMgrView::OnClose() {
    // The widths are read while the list still exists; the default handling goes on to close the
    // window.
    ReadWidths();
    Default();
}

// Rebuilds all rows from the break list, so the selection is lost and row numbers from before the
// call no longer apply. STOP is the address marked ">" in column 1.
void CBkMgrView::Fill(uint32_t stop) {
    const HWND list = List();
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    // Without a main frame the stop address becomes 0.
    if (stop == kStopPc) stop = frmCore() ? frmCore()->GetStopPc() : 0;
    auto rec = std::make_unique<swbRecord>();
    int row = 0;
    for (HLST h = dbSwbFirst(); h; ++row) {
        const HLST node = h;
        // Reads the record of this node and returns the next one, so the node is kept aside for
        // writing the record back below.
        h = dbSwbGetRecord(node, rec.get());
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_STATE;
        it.iItem = row;
        it.pszText = rec->name;
        // State images count from 1, as 0 means no image.
        it.state = INDEXTOSTATEIMAGEMASK(rec->enabled ? 2 : 1);
        it.stateMask = LVIS_STATEIMAGEMASK;
        ::SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&it));
        setRowText(list, row, 1, rec->position.address == stop ? ">" : "");
        positionText(rec.get());
        // positionText has rewritten the position text and line number, so the record is stored
        // again before its text is shown.
        dbSwbPutRecord(node, rec.get());
        setRowText(list, row, 2, rec->position.szPointAdr);
        char addr[16];
        snprintf(addr, sizeof addr, "0x%X", unsigned(rec->position.address));
        setRowText(list, row, 3, addr);
    }
}

// This list is refilled first, then the other windows are told that the breaks changed.
void CBkMgrView::Changed() {
    Fill(kStopPc);
    frmBroadcast(WM_FR_BRKCHANGED, 0, 0);
}

// The user may be asked for each row while the target runs. Cancel ends the loop, but rows already
// handled stay changed, so Changed still runs. With nothing selected there is neither a refill nor
// a broadcast.
void CBkMgrView::SetSelected(int on, bool always) {
    const HWND list = List();
    const std::vector<int> rows = selectedRows(list);
    if (rows.empty()) return;
    for (int row : rows) {
        if (!mayGoOn(E_ASK_SET, always)) break;
        uint16_t number = 0;
        // A row whose name is no longer in the break list is passed over.
        if (dbSwbFindByName(rowText(list, row, 0).c_str(), &number) != 0) continue;
        report(dbSwbSetEnable(number, on));
    }
    Changed();
}

void CBkMgrView::OnEnable() {
    SetSelected(1, true);
}

void CBkMgrView::OnDisable() {
    SetSelected(0, true);
}

void CBkMgrView::OnDelete() {
    const HWND list = List();
    // The list itself is not refilled until the loop ends, so the collected row numbers stay
    // valid. The break number is looked up by name each time and so does not depend on what
    // earlier deletions did to the numbering.
    for (int row : selectedRows(list)) {
        uint16_t number = 0;
        if (dbSwbFindByName(rowText(list, row, 0).c_str(), &number) != 0) continue;
        if (!mayGoOn(E_ASK_DELETE, false)) break;
        // The first failing delete is reported and ends the loop; the refill below then shows what
        // is left.
        if (const int rc = dbSwbDelete(number)) {
            report(rc);
            break;
        }
    }
    Changed();
}

void CBkMgrView::OnDeleteAll() {
    // Asked once for the whole list, not once for each break as in OnDelete.
    if (!mayGoOn(E_ASK_DELETE, false)) return;
    if (const int rc = dbSwbDeleteAll()) {
        report(rc);
        return;
    }
    Changed();
}

void CBkMgrView::OnRefresh() {
    Fill(kStopPc);
}

LRESULT CBkMgrView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    // The default handling runs first, so that the items greyed below stay grey.
    Default();
    const HMENU menu = HMENU(uint32_t(wp));
    for (UINT id : {UINT(ID_JUMP_SOURCE), UINT(ID_JUMP_ASSEMBLE), UINT(ID_JUMP_MEMORY),
                    UINT(ID_JUMP_12691), UINT(ID_WINDOW_ACTIVE), UINT(ID_FILE_SAVEAS)})
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
    return 0;
}

// Answered without the default handling, which would pass the message on to the parent window.
LRESULT CBkMgrView::OnContextMenuMsg(WPARAM, LPARAM) {
    return 0;
}

LRESULT CBkMgrView::OnAfterStop(WPARAM, LPARAM lp) {
    // The message brings the stop address itself, so the main frame need not be asked for it.
    Fill(uint32_t(lp));
    return 0;
}

LRESULT CBkMgrView::OnEventsChanged(WPARAM, LPARAM) {
    Fill(kStopPc);
    return 0;
}

// A click on a state icon switches breaks, one beside the items flips the selection of the row at
// that height, and one on the rest of an item is left to the list.
void CBkMgrView::OnListClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const HWND list = List();
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
    LVHITTESTINFO hit{lv->ptAction, 0, -1, 0};
    const int row = int(::SendMessageA(list, LVM_HITTEST, 0, LPARAM(&hit)));
    if (row < 0 || !(hit.flags & LVHT_ONITEM)) {
        const int beside = rowBeside(list, lv->ptAction);
        if (beside < 0) return;
        const UINT sel =
            UINT(::SendMessageA(list, LVM_GETITEMSTATE, WPARAM(beside), LVIS_SELECTED));
        LVITEMA s{};
        s.stateMask = LVIS_SELECTED;
        s.state = sel ? 0 : LVIS_SELECTED;
        ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(beside), LPARAM(&s));
        return;
    }
    // From here on the click is on a state icon; a click on the item's text has no further effect.
    if (!(hit.flags & LVHT_ONITEMSTATEICON)) return;
    uint8_t clicked = 0;
    if (dbSwbGetStateByName(rowText(list, row, 0).c_str(), &clicked) != 0) return;
    // If rows are selected, all of them take the opposite of the clicked row's state: clicking an
    // enabled break with three selected disables all three. With no selection only the clicked row
    // is switched, and -1 is passed instead of a state.
    std::vector<int> rows = selectedRows(list);
    const bool none = rows.empty();
    if (none) rows.push_back(row);
    for (int r : rows) {
        if (!mayGoOn(E_ASK_SET, false)) break;
        uint16_t number = 0;
        if (dbSwbFindByName(rowText(list, r, 0).c_str(), &number) != 0) continue;
        report(dbSwbSetEnable(number, none ? -1 : clicked ? 0 : 1));
    }
    Changed();
}

void CBkMgrView::OnListDblClk(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const HWND list = List();
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
    LVHITTESTINFO hit{lv->ptAction, 0, -1, 0};
    int row = int(::SendMessageA(list, LVM_HITTEST, 0, LPARAM(&hit)));
    // A double click to the right of the name counts for the row at that height.
    if (row < 0) row = rowBeside(list, lv->ptAction);
    if (row < 0) return;
    uint32_t address = 0;
    int hasLine = 0;
    if (dbSwbGetAddrByName(rowText(list, row, 0).c_str(), &address, &hasLine) != 0) return;
    // An address that starts a source line opens in the source window, any other in the
    // disassembly.
    if (hasLine)
        srcJumpToAddress(address, 1);
    else
        dasJumpToAddress(address, 1);
}

void CBkMgrView::OnBeginLabelEdit(NMHDR* nm, LRESULT* result) {
    const auto* info = reinterpret_cast<const NMLVDISPINFOA*>(nm);
    // The name is kept because dbSwbRename needs the old one as its key when the edit ends. FALSE
    // lets the edit begin.
    snprintf(m_oldName, sizeof m_oldName, "%s", rowText(List(), info->item.iItem, 0).c_str());
    *result = FALSE;
}

void CBkMgrView::OnEndLabelEdit(NMHDR* nm, LRESULT* result) {
    const auto* info = reinterpret_cast<const NMLVDISPINFOA*>(nm);
    *result = FALSE;
    // Null when the user cancelled the edit.
    const char* text = info->item.pszText;
    // A name in use in any case, an empty one or one too long keeps the old.
    if (!text || !text[0] || strlen(text) > SWB_NAME_MAX || dbSwbFindNodeByName(text)) return;
    // The break list is renamed first, and the row takes the new text only if that worked. The
    // names shown must match the break list, since the other commands find breaks by them.
    if (dbSwbRename(m_oldName, text) != 0) return;
    setRowText(List(), info->item.iItem, 0, text);
    *result = TRUE;
}

void CBkMgrView::OnColumnClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const int col = reinterpret_cast<const NMLISTVIEW*>(nm)->iSubItem;
    if (col < 0 || col >= BKM_COLUMNS) return;
    // The first click, or another one on the same column, flips that column's direction; changing
    // the column sets all directions to 0. From a fresh state two clicks on column 0 sort with 1
    // and then 0, and a click on column 2 after that sorts with 0.
    if (g_lastSorted == -1 || g_lastSorted == col) {
        g_direction[col] = !g_direction[col];
    } else {
        for (int& d : g_direction)
            d = 0;
    }
    g_lastSorted = col;
    // The "Brk" column is not sorted, but the click still counts as the last column.
    if (col == 1) return;
    // The break list itself is reordered, and the refill shows it in its new order.
    dbSwbSort(col, g_direction[col]);
    Fill(kStopPc);
}

HWND bkmOpenWindow(int minimized) {
    static bool probed = false;
    // The probe is registered once per run of the program, however often the window is opened.
    if (!probed) {
        mvxProbeValue("swbrows", bkmShownRows);
        probed = true;
    }
    const HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    HWND result;
    // An existing window is shown at normal size and activated, whatever MINIMIZED says; only a
    // new window follows it.
    if (g_wnd && g_wnd->m_hWnd) {
        ::ShowWindow(g_wnd->m_hWnd, SW_SHOWNORMAL);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(g_wnd->m_hWnd.v), 0);
        result = g_wnd->m_hWnd;
    } else {
        auto* w = new CBkMgrWnd;
        result = w->CreateChild(0, nullptr, minimized == 1 ? 1 : 0);
        if (!result) {
            delete w;
        } else {
            w->UpdateTitle(nullptr);
            if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
        }
    }
    // Both branches come through here, so the wait cursor is taken back after a failure as well.
    SetCursor(old);
    return result;
}

void bkmFillList(uint32_t stop) {
    if (CBkMgrView* v = theView()) v->Fill(stop);
}

void bkmRefresh() {
    // The breaks are resolved before the list is filled, so the rows show the new addresses.
    dbSwbResolveAll();
    bkmFillList(kStopPc);
}

HWND bkmGetWndHwnd() {
    return g_wnd ? g_wnd->m_hWnd : HWND();
}

LRESULT bkmSendMessage(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND h = bkmGetWndHwnd();
    return h ? ::SendMessageA(h, msg, wp, lp) : 0;
}

std::string bkmGetColumnWidths() {
    // An open window is asked for its current widths, as the user may have dragged a column.
    // Without one the kept widths are returned.
    if (CBkMgrView* v = theView()) v->ReadWidths();
    char b[64];
    snprintf(b, sizeof b, "%d %d %d %d", g_widths[0], g_widths[1], g_widths[2], g_widths[3]);
    return b;
}

void bkmSetColumnWidths(const char* text) {
    int w[BKM_COLUMNS];
    // All four numbers must be present, or nothing changes.
    if (!text || sscanf(text, "%d %d %d %d", &w[0], &w[1], &w[2], &w[3]) != BKM_COLUMNS) return;
    // A width outside 0 to 9999 is skipped and that column keeps its old one: "150 -1 200 100"
    // leaves column 1 as it was.
    for (int i = 0; i < BKM_COLUMNS; ++i)
        if (w[i] >= 0 && w[i] < 10000) g_widths[i] = w[i];
    if (CBkMgrView* v = theView())
        for (int i = 0; i < BKM_COLUMNS; ++i)
            ::SendMessageA(v->List(), LVM_SETCOLUMNWIDTH, WPARAM(i), g_widths[i]);
}

std::string bkmShownRows() {
    CBkMgrView* v = theView();
    if (!v) return "";
    const HWND list = v->List();
    std::string out;
    const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // The state image index sits in bits 12 to 15, so a shift by 12 gives 2 for an enabled
        // break. A row reads like "on|name|>|main.c#12|0x1000".
        const UINT s = UINT(::SendMessageA(list, LVM_GETITEMSTATE, WPARAM(i), LVIS_STATEIMAGEMASK));
        out += (s >> 12) == 2 ? "on" : "off";
        for (int c = 0; c < BKM_COLUMNS; ++c)
            out += "|" + rowText(list, i, c);
        out += "\n";
    }
    return out;
}

// Back to the starting state, in which the next click on a sortable column sorts with direction 1.
void bkmResetSortState() {
    g_lastSorted = -1;
    for (int& d : g_direction)
        d = 0;
}
