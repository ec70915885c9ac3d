// The register window's view.
#include "rg_view.h"

#include "rg_frame.h"
#include "rg_project.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "config/confquery.h"
#include "extopt.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "stubs/stubs.h"
#include "util/fmtval.h"

#include <dbgopt.h>
#include <fdlg_dialogs.h>
#include <das_frame.h>
#include <mm_frame.h>
#include <src_frame.h>

#include <algorithm>
#include <string>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Shows the registers in two panes, each a name grid beside a value grid, and lets the user edit
// them. Row callbacks supply the grids' text from the model and from m_work, the block that holds
// edits; m_read is the copy that Restore goes back to. A committed edit goes through OnCommit and
// StoreEdit into m_work, and WriteIn sends it to the target. Run, stop, reset and download
// messages lead to a reread or a redraw. Since reopening edits moves the keyboard focus, handlers
// record the focused pane first and call refocus last.
constexpr int kLeft = 2, kButtonTop = 2, kButtonHeight = 22, kBankRow = 25;
// A COLORREF keeps red in its lowest byte.
constexpr COLORREF kRed = 0x0000FF;

// Menu and option words shared by the view, the menus and the project section. They outlive a
// view, so a reopened window finds its former radix and name mode.
uint16_t g_settings[PROP_MENU_STATES] = {};
bool g_settingsSet = false;

HFONT viewFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

// An id other than the two lower grids counts as the upper pane, so handlers that may get foreign
// ids check them first.
int paneOf(int gridId) {
    return gridId == IDC_RG_LONAMES || gridId == IDC_RG_LOVALUES ? 1 : 0;
}
int valueGridOf(int pane) {
    return pane ? IDC_RG_LOVALUES : IDC_RG_UPVALUES;
}
int nameGridOf(int pane) {
    return pane ? IDC_RG_LONAMES : IDC_RG_UPNAMES;
}

// Looks in the permanent handle map, so a parent without a CRgView object gives null and the
// callbacks then leave the row empty.
CRgView* viewOfGrid(HWND grid) {
    const HWND parent = grid ? ::GetParent(grid) : HWND();
    return parent ? dynamic_cast<CRgView*>(CWnd::FromHandlePermanent(parent)) : nullptr;
}

// The value type of a register width; 0 for widths without one.
uint16_t typeOfWidth(int width) {
    switch (width) {
    case 8: return FMT_UCHAR;
    case 16: return FMT_USHORT;
    case 20: return FMT_20BIT;
    case 24: return FMT_24BIT;
    case 32: return FMT_ULONG;
    default: return 0;
    }
}

// Leading characters a bit row drops from its register's text.
int bitRowSkip(uint32_t radix, int width, int bits) {
    // Binary text has one digit per bit: a 3-bit field of an 8-bit register drops 5 characters and
    // keeps the last 3.
    if (radix & 8) return width - bits;
    if (radix & 4) {
        // N is the register's octal digit count less one. For 8 bits that is 2, so a 4-bit field
        // drops 2 - 1 = 1 of 3 digits and keeps 2.
        int n = 0;
        switch (width) {
        case 8: n = 2; break;
        case 16: n = 5; break;
        case 20: n = 6; break;
        case 24: n = 7; break;
        case 32: n = 10; break;
        default: break;
        }
        return n - (bits - 1) / 3;
    }
    // Decimal digits don't line up with bits, so the whole text stays.
    if (radix & 2) return 0;
    // Hex, four bits to a digit: a 5-bit field of a 16-bit register drops 4 - 1 - 1 = 2 digits and
    // keeps 2.
    return width / 4 - (bits - 1) / 4 - 1;
}

// While the CPU runs, an on-chip-debug board hides both panes; elsewhere the lower pane alone is
// hidden, and just when the RAM monitor is off.
bool unreadable(int pane) {
    if (!cpuIsRunning()) return false;
    return appIsOcdBoard() || (pane == 1 && !optGetRamMonitor());
}

// One star per hex digit of the width, whatever radix is set.
const char* stars(int width) {
    switch (width) {
    case 8: return "**";
    case 16: return "****";
    case 20: return "*****";
    case 24: return "******";
    default: return "********";
    }
}

int nameRowCallback(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    CRgView* v = viewOfGrid(req->grid);
    if (!v) return -1;
    // The message does more than fetch a value: OnGetNameMode also puts the model into the mode of
    // the settings, and the lookup below then names the row accordingly.
    int32_t absolute = 0;
    ::SendMessageA(v->m_hWnd, WM_RG_GETNAMEMODE, 0, reinterpret_cast<LPARAM>(&absolute));
    rgRow r;
    const int pane = ::GetDlgCtrlID(req->grid) == IDC_RG_LONAMES ? 1 : 0;
    if (rgRowLookup(req->row, 0, pane, nullptr, &r) != 0) return -1;
    snprintf(req->text, VC_MAXCHARS + 1, "%s", r.name);
    return code == VC_ROWTEXT ? -1 : 0;
}

// Text comes first and colours second, because a VC_ROWTEXT request needs no colour runs and
// leaves early. A failed lookup leaves the text empty, as it is cleared at the start.
int valueRowCallback(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    CRgView* v = viewOfGrid(req->grid);
    if (!v) return -1;
    const int pane = ::GetDlgCtrlID(req->grid) == IDC_RG_LOVALUES ? 1 : 0;
    bool pending = false;
    if (!v->ValueText(pane, req->row, req->text, &pending)) return -1;
    req->colours.text = 0;
    req->colours.back = uiGetViewBkColor();
    if (code == VC_ROWTEXT) return -1;
    req->colours.runCount = 0;
    // A value edited but not yet written is painted red.
    if (pending) {
        req->colours.runs[0] = VcRun{0, 400, kRed, uiGetViewBkColor()};
        req->colours.runCount = 1;
    }
    return 0;
}

// Digits of the grid's radix only, typed over the value; a-f become capitals.
int valueKey(HWND grid, uint16_t* key, VcEditKey*) {
    const uint16_t k = *key;
    // Control keys pass before the radix test, which would refuse them.
    if (k == VK_BACK || k == VK_TAB || k == VK_RETURN) return VCE_OVERWRITE;
    CRgView* v = viewOfGrid(grid);
    const uint32_t radix = v ? v->Radix() : 1;
    bool ok;
    if (radix & 8) ok = k == '0' || k == '1';
    else if (radix & 4) ok = k >= '0' && k <= '7';
    else if (radix & 2) ok = k >= '0' && k <= '9';
    else {
        // The capital is stored back through KEY, so the grid receives 'A' when 'a' was typed.
        if (k >= 'a' && k <= 'f') *key = uint16_t(k - 'a' + 'A');
        ok = (*key >= '0' && *key <= '9') || (*key >= 'A' && *key <= 'F');
    }
    if (ok) return VCE_OVERWRITE;
    MessageBeep(MB_OK);
    return VCE_REFUSE;
}

} // namespace

uint16_t* rgSettings() {
    if (!g_settingsSet) {
        // Filled on first use, so a project load without a window sees the same defaults. The
        // write-in and restore words are inverted: 1 greys the menu item, 0 enables it.
        g_settingsSet = true;
        g_settings[RG_W_WRITEIN] = 1;
        g_settings[RG_W_RESTORE] = 1;
        g_settings[RG_W_NAME] = ID_RG_FUNCNAME;
        g_settings[RG_W_RADIX] = ID_RG_HEX;
    }
    return g_settings;
}

// The flags are single bits that callers test with & for binary, octal and decimal in turn; hex is
// what remains, also for an unknown command.
uint32_t rgRadixFlags(uint16_t command) {
    switch (command) {
    case ID_RG_BIN: return 8;
    case ID_RG_OCT: return 4;
    case ID_RG_DEC: return 2;
    default: return 1;
    }
}

// Accepts the view's own handle or that of the frame around it; null for a null handle or another
// kind of window.
CRgView* rgViewOf(HWND wnd) {
    if (!wnd) return nullptr;
    if (auto* v = dynamic_cast<CRgView*>(CWnd::FromHandlePermanent(wnd))) return v;
    auto* f = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(wnd));
    return f ? dynamic_cast<CRgView*>(f->GetViewObject()) : nullptr;
}

// Three groups meet here: notifications from the grids and the splitter, broadcasts about the
// target and the project, and the user's commands. The refresh button and the menu item share one
// handler.
BEGIN_MESSAGE_MAP(CRgView, CMdiViewBase)
ON_MESSAGE(VCN_COMMIT, OnCommit)
ON_MESSAGE(VCN_RETURN, OnReturn)
ON_MESSAGE(VCN_DBLCLK, OnDblClk)
ON_MESSAGE(VCN_ESCAPE, OnEscape)
ON_MESSAGE(VCN_EDITKILLFOCUS, OnEditKillFocus)
ON_MESSAGE(VCN_CURROW, OnCurRow)
ON_MESSAGE(VCN_CARET, OnCaret)
ON_MESSAGE(VCN_EDITCLOSED, OnEditClosed)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(HWN_RESIZED, OnSplitMoved)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnReadNote)
ON_MESSAGE(WM_FR_CPURESET, OnResetNote)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStopNote)
ON_MESSAGE(WM_FR_AFTERWRITEIN, OnWriteInNote)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunNote)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshNote)
ON_MESSAGE(WM_FR_PRJLOADED, OnPrjLoaded)
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnExtOptChanged)
ON_MESSAGE(WM_RG_GETNAMEMODE, OnGetNameMode)
ON_MESSAGE(WM_RG_GETBANK, OnGetBank)
ON_MESSAGE(WM_RG_SETBANK, OnSetBank)
ON_MESSAGE(WM_RG_REFOCUS, OnRefocus)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_EN_UPDATE(IDC_RG_BANK, OnBankUpdate)
ON_COMMAND_RANGE(ID_RG_BIN, ID_RG_HEX, OnRadix)
ON_COMMAND_RANGE(ID_RG_ABSNAME, ID_RG_FUNCNAME, OnNameMode)
ON_COMMAND_RANGE(ID_JUMP_SOURCE, ID_JUMP_MEMORY, OnJump)
ON_COMMAND(ID_EDIT_WRITEIN, OnWriteInCmd)
ON_COMMAND(ID_EDIT_RESTORE, OnRestoreCmd)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefreshCmd)
ON_BN_CLICKED(IDC_RG_REFRESH, OnRefreshCmd)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_BN_CLICKED(IDC_RG_DMM, OnDmm)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
END_MESSAGE_MAP()

CRgView::CRgView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = RG_HELP_CONTEXT;
}

// Detaches the blocks if they are still this view's own; another view may have attached its blocks
// since. OnDestroy makes the same test, so either may run first.
CRgView::~CRgView() {
    if (rgReadBlock() == &m_read) rgAttachBlocks(nullptr, nullptr);
}

// The order matters. The register list is built before the grids, which take their row counts from
// its header; the blocks are attached before rgRefreshValues, which gets no block as an argument;
// the panes are filled before they are laid out; and m_ready is set once all this is done.
BOOL CRgView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    propAttach(m_hWnd, 0, reinterpret_cast<uint8_t*>(rgSettings()));
    rgBuildRegList();
    // The button row, the separator, the bank controls.
    int x = kLeft;
    for (int id : {IDC_RG_REFRESH, IDC_RG_DMM, IDC_VIEW_CLOSE}) {
        if (HWND h = Grid(id)) ::MoveWindow(h, x, kButtonTop, 64, kButtonHeight, FALSE);
        x += 66;
    }
    const int top = kButtonTop + kButtonHeight + 2;
    if (HWND h = Grid(IDC_RG_LINE)) ::MoveWindow(h, 0, top - 1, 260, 1, FALSE);
    const struct {
        int id, x, w;
    } bank[] = {{IDC_RG_BANKLABEL, 2, 90},  {IDC_RG_BANK, 92, 20}, {IDC_RG_BANKSPIN, 112, 14},
                {IDC_RG_CURLABEL, 128, 84}, {IDC_RG_CURBANK, 212, 20}};
    for (const auto& b : bank)
        if (HWND h = Grid(b.id)) ::MoveWindow(h, b.x, top + 2, b.w, 20, FALSE);

    RgSplit* split = rgSplitRecord();
    // Both heights zero means no split has been recorded yet. 70 and 72 serve as a ratio for
    // LayoutPanes, and the posted message has the real heights stored after this method has
    // finished.
    if (split && split->upper == 0 && split->lower == 0) {
        split->upper = 70;
        split->lower = 72;
        PostMessage(HWN_RESIZED, 0, 0);
    }
    SetWindowText("Register");
    for (int id : {IDC_RG_UPNAMES, IDC_RG_LONAMES, IDC_RG_UPVALUES, IDC_RG_LOVALUES}) {
        HWND h = Grid(id);
        if (!h) continue;
        const bool names = id == IDC_RG_UPNAMES || id == IDC_RG_LONAMES;
        ::MoveWindow(h, kLeft, top + kBankRow, names ? 80 : 160, 60, FALSE);
        VcSettings s{};
        s.lineCallback = names ? nameRowCallback : valueRowCallback;
        s.editCallback = valueKey;
        s.style = names ? 0x10A0 : 0x11;
        s.frame = names ? 1 : 0x111;
        s.firstRow = 0;
        s.rowCount = paneOf(id) ? rgHeader().rowsLower : rgHeader().rowsUpper;
        s.colCount = 20;
        s.font = viewFont();
        s.userValue = Radix();
        ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
    // The splitter is given the value grids alone; AlignPanes makes the name grids follow.
    if (HWND bar = Grid(IDC_RG_SPLIT))
        ::SendMessageA(bar, HWM_SETPANES, WPARAM(Grid(IDC_RG_UPVALUES).v),
                       LPARAM(Grid(IDC_RG_LOVALUES).v));
    rgSetNameMode(rgSettings()[RG_W_NAME] == ID_RG_ABSNAME ? 1 : 0);
    resetEditState();
    // The spin range 0 to 3 and the one-character limit of the edit fit the four register banks.
    if (HWND spin = Grid(IDC_RG_BANKSPIN)) {
        ::SendMessageA(spin, UDM_SETBUDDY, WPARAM(Grid(IDC_RG_BANK).v), 0);
        ::SendMessageA(spin, UDM_SETRANGE32, 0, 3);
    }
    if (HWND edit = Grid(IDC_RG_BANK)) {
        ::SendMessageA(edit, EM_LIMITTEXT, 1, 0);
        char t[8];
        snprintf(t, sizeof t, "%d", rgGetDisplayedBank());
        ::SetWindowTextA(edit, t);
    }
    EnableDmm();
    ShowCurrentBank();
    m_focusPane = IDC_RG_UPVALUES;
    // The members were constructed before rgBuildRegList ran above, so they are replaced by blocks
    // made after it. Assigning in place keeps their addresses, which the destructor and OnDestroy
    // compare.
    m_read = rgValueBlock();
    m_work = rgValueBlock();
    rgAttachBlocks(&m_read, &m_work);
    rgRefreshValues();
    FillPane(0, 0);
    FillPane(1, 0);
    LayoutPanes();
    // Until now OnSize and OnBankUpdate return at once; setting the bank text above would
    // otherwise be handled as typing.
    m_ready = true;
    // A window opened during a run missed the before-run message, so its effect on the refresh
    // button is applied here.
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

// Returns false for a row that does not exist. A register width without a value type gives true
// with empty text. PENDING may be null.
bool CRgView::ValueText(int pane, int row, char* text, bool* pending) {
    text[0] = 0;
    const int bank = pane ? 0 : rgGetDisplayedBank();
    uint32_t value = 0;
    rgRowInfo info;
    if (rgReadRowValue(row, bank, pane, &m_work, &value, &info) != 0) return false;
    const uint16_t type = typeOfWidth(info.width);
    const bool bitRow = info.bitWidth != 0;
    if (pending) *pending = rgIsPending(info.id, bank) != 0;
    // Comes after the pending flag is set, so a starred value still reports its unwritten edit.
    if (unreadable(pane)) {
        snprintf(text, VC_MAXCHARS + 1, "%s", bitRow ? "*" : stars(info.width));
        return true;
    }
    if (!type) return true;
    const uint32_t radix = Radix();
    char full[FMT_TEXTMAX] = "";
    fmtValueToText(full, &value, uint16_t(radix), type);
    if (!bitRow) {
        snprintf(text, VC_MAXCHARS + 1, "%s", full);
        return true;
    }
    // The clamp keeps the offset inside the text when the formatted value is shorter than the
    // field's position assumes.
    const int skip = std::clamp(bitRowSkip(radix, info.width, info.bitWidth), 0, int(strlen(full)));
    snprintf(text, VC_MAXCHARS + 1, "%s", full + skip);
    return true;
}

// Puts the typed text into m_work without writing to the target. A bit row changes just its field
// within the parent register's word.
void CRgView::StoreEdit(HWND grid, int row, const char* text) {
    const int pane = paneOf(::GetDlgCtrlID(grid));
    const int bank = pane ? 0 : rgGetDisplayedBank();
    rgRow r;
    if (rgRowLookup(row, 0, pane, nullptr, &r, false) != 0) return;
    const rgRowInfo info = rgGetRowInfo(r);
    // The mask drops the bank in bits 11 to 15, so the BANK argument decides which copy is edited.
    uint32_t* slot = m_work.slot(uint16_t(r.id & 0x7FF), bank);
    if (!slot) return;
    uint32_t v = 0;
    fmtTextToValue(text, &v, uint16_t(Radix()), FMT_ULONG);
    const int width = info.bitWidth ? info.bitWidth : info.width;
    // A 32-bit shift of a 32-bit value is undefined, hence the separate case. Larger input is cut
    // to the maximum: decimal 300 in an 8-bit register is stored as 255.
    const uint32_t max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    v = std::min(v, max);
    if (info.bitWidth) {
        // For a 2-bit field at shift 4, max is 3 and the mask 0x30; storing 3 into 0x81 gives
        // 0xB1, with the other bits kept.
        const uint32_t mask = max << info.shiftOrExpanded;
        *slot = (*slot & ~mask) | (v << info.shiftOrExpanded);
        // Bit row k lies k rows below its register, so row 7 with bit index 3 redraws register row
        // 4.
        int32_t rows[2] = {row - r.bitIndex, row - r.bitIndex};
        ::SendMessageA(grid, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
    } else {
        *slot = v;
        // For a register row this field is the expanded flag, and indexOrCount the number of bit
        // rows. Row 4 with eight of them redraws rows 5 to 12.
        if (info.shiftOrExpanded) {
            int32_t rows[2] = {row + 1, row + info.indexOrCount};
            ::SendMessageA(grid, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
        }
    }
    setEditState(1);
    // Tells OnEditKillFocus to reopen the edits and return the focus; sendToGrids clears it after
    // a reopen.
    m_editStored = true;
}

// PENDING nonzero enables the Write In and Restore menu items by storing 0 in their words. The
// refresh button is enabled in both cases.
void CRgView::setEditState(int pending) {
    uint16_t* s = rgSettings();
    s[RG_W_WRITEIN] = s[RG_W_RESTORE] = pending ? 0 : 1;
    if (HWND b = Grid(IDC_RG_REFRESH)) ::EnableWindow(b, TRUE);
}

// Greys Write In and Restore again and repaints the view. The value blocks are not touched, so
// callers first write, restore or reread them.
void CRgView::resetEditState() {
    uint16_t* s = rgSettings();
    s[RG_W_WRITEIN] = s[RG_W_RESTORE] = 1;
    propSetMode(m_hWnd, 0);
    Invalidate(TRUE);
}

void CRgView::sendToGrids(UINT msg, WPARAM wp, LPARAM lp) {
    const int keep = m_focusPane;
    for (int id : {IDC_RG_UPVALUES, IDC_RG_LOVALUES, IDC_RG_UPNAMES, IDC_RG_LONAMES})
        if (HWND g = Grid(id)) ::SendMessageA(g, msg, wp, lp);
    // Reopening edits can move the focus and let OnEditKillFocus overwrite m_focusPane, so the
    // pane from before the loop is put back.
    if (msg == VCM_REOPENEDIT) {
        m_focusPane = keep;
        m_editStored = false;
    }
}

void CRgView::reopenAndRedraw() {
    sendToGrids(VCM_REOPENEDIT);
    sendToGrids(VCM_REDRAWALL, TRUE);
}

void CRgView::redrawValues() {
    sendToGrids(VCM_REDRAWALL, TRUE);
}

// The keyboard is usually in a grid's child edit, so a child counts as its grid. With the focus
// elsewhere, the last value pane stays recorded.
void CRgView::recordFocus() {
    const HWND focus = ::GetFocus();
    for (int id : {IDC_RG_UPVALUES, IDC_RG_LOVALUES})
        if (HWND g = Grid(id); g && focus && (focus == g || ::IsChild(g, focus))) m_focusPane = id;
}

bool CRgView::isActiveView() const {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* active = core ? core->GetActiveChild() : nullptr;
    return active && active->GetViewHwnd() == m_hWnd;
}

// For a value pane the work is posted, so that it runs after the current handler and its messages
// are done. Other controls get the focus directly, and an inactive view takes none.
void CRgView::refocus() {
    if (!isActiveView()) return;
    if (m_focusPane == IDC_RG_UPVALUES || m_focusPane == IDC_RG_LOVALUES)
        PostMessage(WM_RG_REFOCUS, 0, 0);
    else if (HWND c = Grid(m_focusPane))
        ::SetFocus(c);
}

// The value pane gets the keyboard through the other one, so that its edit
// reopens; not when another window became the active one meanwhile (a
// project load hands the keyboard to the source window).
LRESULT CRgView::OnRefocus(WPARAM, LPARAM) {
    if (!isActiveView() || (m_focusPane != IDC_RG_UPVALUES && m_focusPane != IDC_RG_LOVALUES))
        return 0;
    const int other = m_focusPane == IDC_RG_UPVALUES ? IDC_RG_LOVALUES : IDC_RG_UPVALUES;
    // A last argument of 1 says that WPARAM is a window handle rather than a direction.
    SendMessage(WM_NEXTDLGCTL, WPARAM(Grid(other).v), 1);
    SendMessage(WM_NEXTDLGCTL, WPARAM(Grid(m_focusPane).v), 1);
    return 0;
}

// Brings both grids of a pane up to date after its row count may have changed. ROW becomes the
// current row and the start of the redraw; -1 keeps the name grid's current row and redraws from
// the top.
void CRgView::FillPane(int pane, int row) {
    const rgListHeader& h = rgHeader();
    const int count = pane ? h.rowsLower : h.rowsUpper;
    HWND names = Grid(nameGridOf(pane)), values = Grid(valueGridOf(pane));
    VcRange range{0, count};
    for (HWND g : {names, values})
        if (g) ::SendMessageA(g, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
    int from = row;
    if (row < 0) {
        row = names ? int(::SendMessageA(names, VCM_GETCURROW, 0, 0)) : 0;
        // The remembered row may be gone after rows were collapsed or hidden.
        if (row < 0 || row >= count) row = 0;
        from = 0;
    }
    int32_t rows[2] = {from, -1};
    for (HWND g : {names, values})
        if (g) ::SendMessageA(g, VCM_REDRAWROWS, 1, reinterpret_cast<LPARAM>(rows));
    // An empty pane has no row to select or edit.
    if (count == 0) return;
    if (names) ::SendMessageA(names, VCM_SETCURROW, 0, row);
    VcCaretCell c{row, 0, 0};
    if (values) ::SendMessageA(values, VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&c));
}

// Divides the height below the bank row between the panes in the ratio of the stored heights, so
// the split keeps its proportion when the window is resized.
void CRgView::LayoutPanes() {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    RECT line{};
    int top = kButtonTop + kButtonHeight + 2;
    if (HWND l = Grid(IDC_RG_LINE)) {
        ::GetWindowRect(l, &line);
        POINT p{line.left, line.bottom};
        ::ScreenToClient(m_hWnd, &p);
        top = p.y;
        ::MoveWindow(l, 0, top - 1, client.right, 1, TRUE);
    }
    const int h = client.bottom - top - kBankRow;
    RgSplit* s = rgSplitRecord();
    int upper = 0;
    if (s) {
        // With just the upper height known, the lower pane gets the rest: 284 pixels and an upper
        // height of 100 make it 184.
        if (s->upper != 0 && s->lower == 0 && h - s->upper > 0) s->lower = h - s->upper;
        // With 284 pixels and stored heights 70 and 72, the upper pane gets 284 * 70 / 142 = 140.
        // The 64-bit product can't overflow.
        if (s->upper + s->lower != 0) upper = int(int64_t(h) * s->upper / (s->upper + s->lower));
    }
    const int y = top + kBankRow + upper;
    const int nameW = 80;
    // Sizes are cut off at 0, as a small window can make them negative.
    auto place = [&](int id, int x, int yy, int w, int hh) {
        if (HWND g = Grid(id)) ::MoveWindow(g, x, yy, std::max(w, 0), std::max(hh, 0), TRUE);
    };
    place(IDC_RG_UPNAMES, 0, top + kBankRow, nameW, y - top - kBankRow);
    place(IDC_RG_UPVALUES, nameW, top + kBankRow, client.right - nameW, y - top - kBankRow);
    place(IDC_RG_LONAMES, 0, y, nameW, client.bottom - y);
    place(IDC_RG_LOVALUES, nameW, y, client.right - nameW, client.bottom - y);
    place(IDC_RG_SPLIT, 0, y - 2, client.right, 4);
    AlignPanes();
}

// Stretches the value grids and the splitter to the right edge, then fits the name grids: the
// upper one ends where its value grid ends, the lower one starts where its value grid starts. The
// rectangles are read before the first move, so the moves don't affect each other.
void CRgView::AlignPanes() {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    auto rectOf = [&](int id) {
        RECT r{};
        if (HWND g = Grid(id)) {
            ::GetWindowRect(g, &r);
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ::ScreenToClient(m_hWnd, &a);
            ::ScreenToClient(m_hWnd, &b);
            r = RECT{a.x, a.y, b.x, b.y};
        }
        return r;
    };
    const RECT uv = rectOf(IDC_RG_UPVALUES), lv = rectOf(IDC_RG_LOVALUES);
    const RECT un = rectOf(IDC_RG_UPNAMES), ln = rectOf(IDC_RG_LONAMES);
    const RECT bar = rectOf(IDC_RG_SPLIT);
    if (HWND g = Grid(IDC_RG_UPVALUES))
        ::MoveWindow(g, uv.left, uv.top, client.right - uv.left, uv.bottom - uv.top, TRUE);
    if (HWND g = Grid(IDC_RG_LOVALUES))
        ::MoveWindow(g, lv.left, lv.top, client.right - lv.left, lv.bottom - lv.top, TRUE);
    if (HWND g = Grid(IDC_RG_SPLIT))
        ::MoveWindow(g, bar.left, bar.top, client.right - bar.left, bar.bottom - bar.top, TRUE);
    if (HWND g = Grid(IDC_RG_UPNAMES))
        ::MoveWindow(g, un.left, un.top, un.right - un.left, uv.bottom - un.top, TRUE);
    if (HWND g = Grid(IDC_RG_LONAMES))
        ::MoveWindow(g, ln.left, lv.top, ln.right - ln.left, ln.bottom - lv.top, TRUE);
}

// Records the present heights as the ratio that LayoutPanes uses at the next resize.
void CRgView::StorePaneHeights() {
    RgSplit* s = rgSplitRecord();
    if (!s) return;
    RECT a{}, b{};
    if (HWND g = Grid(IDC_RG_UPVALUES)) ::GetWindowRect(g, &a);
    if (HWND g = Grid(IDC_RG_LOVALUES)) ::GetWindowRect(g, &b);
    s->upper = a.bottom - a.top;
    s->lower = b.bottom - b.top;
}

// Shows "*" in place of the bank while the CPU runs, unless the RAM monitor is on and the target
// is no on-chip-debug board.
void CRgView::ShowCurrentBank() {
    char t[8] = "*";
    if (!(cpuIsRunning() && (appIsOcdBoard() || !optGetRamMonitor())))
        snprintf(t, sizeof t, "%d", rgGetCurrentBank());
    if (HWND c = Grid(IDC_RG_CURBANK)) ::SetWindowTextA(c, t);
}

// ---- Edits ----

LRESULT CRgView::OnCommit(WPARAM wp, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->grid) return 0;
    const int id = ::GetDlgCtrlID(note->grid);
    if (id != IDC_RG_UPVALUES && id != IDC_RG_LOVALUES) return 0;
    StoreEdit(note->grid, note->row, note->text ? note->text : "");
    // WP 1 goes on as a Return, so the edit just stored is handled by OnReturn; otherwise it waits
    // in m_work.
    if (wp == 1) {
        int32_t rows[2] = {note->row, note->row};
        ::SendMessageA(note->grid, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
        VcRowNote enter{note->row, nullptr, note->grid};
        OnReturn(0, reinterpret_cast<LPARAM>(&enter));
    }
    return 0;
}

LRESULT CRgView::OnReturn(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->grid) return 0;
    // Return has two jobs: with unwritten edits it writes them, and without them it expands or
    // collapses the row.
    if (Pending()) WriteIn(false);
    else toggleAt(note->grid, note->row);
    afterToggle(note->grid);
    return 0;
}

// The dialog manager turns Enter into OK, which would otherwise close the dialog. Here it acts as
// Return on the grid that holds the focus.
void CRgView::OnOK() {
    const HWND focus = ::GetFocus();
    for (int id : {IDC_RG_UPVALUES, IDC_RG_LOVALUES, IDC_RG_UPNAMES, IDC_RG_LONAMES}) {
        const HWND g = Grid(id);
        if (!g || !focus || (focus != g && !::IsChild(g, focus))) continue;
        const int names = nameGridOf(paneOf(id));
        // The row is read before the commit, which may change the grid's state. The name grid can
        // be asked for either grid, since OnCaret keeps its current row in step with the value
        // grid.
        const auto row = int32_t(::SendMessageA(Grid(names), VCM_GETCURROW, 0, 0));
        ::SendMessageA(g, VCM_COMMITEDIT, 0, 0);
        VcRowNote note{row, nullptr, g};
        OnReturn(0, reinterpret_cast<LPARAM>(&note));
        return;
    }
}

// Toggles the row even while edits are unwritten, where Return would write them.
LRESULT CRgView::OnDblClk(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->grid || note->row < 0) return 0;
    toggleAt(note->grid, note->row);
    afterToggle(note->grid);
    return 0;
}

void CRgView::toggleAt(HWND grid, int row) {
    const int pane = paneOf(::GetDlgCtrlID(grid));
    // A zero result leaves the pane as it is; otherwise the rows from ROW on have changed and are
    // filled anew.
    if (rgToggleRow(pane, row) != 0) FillPane(pane, row);
    ::SetFocus(grid);
}

// Common end of Return and double click: the focus is recorded before the edits reopen, and the
// panes are laid out again before the focus goes back.
void CRgView::afterToggle(HWND) {
    recordFocus();
    sendToGrids(VCM_REOPENEDIT);
    LayoutPanes();
    if (HWND g = Grid(m_focusPane)) ::SendMessageA(g, VCM_REDRAWALL, TRUE, 0);
    refocus();
}

LRESULT CRgView::OnEscape(WPARAM, LPARAM) {
    Restore();
    return 0;
}

// Follows the focus when it moves into a value grid's edit. After a stored edit it also reopens
// the edits and hands the keyboard back.
LRESULT CRgView::OnEditKillFocus(WPARAM, LPARAM lp) {
    (void)lp;
    const HWND focus = ::GetFocus();
    for (int id : {IDC_RG_UPVALUES, IDC_RG_LOVALUES})
        if (HWND g = Grid(id); g && focus && ::IsChild(g, focus)) m_focusPane = id;
    if (m_editStored) {
        sendToGrids(VCM_REOPENEDIT);
        refocus();
    }
    return 0;
}

// Moving in a name grid opens the edit on the same row of the value grid; the focus is then set
// back to the names, so the arrow keys go on working there.
LRESULT CRgView::OnCurRow(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->grid) return 0;
    const int id = ::GetDlgCtrlID(note->grid);
    if (id != IDC_RG_UPNAMES && id != IDC_RG_LONAMES) return 0;
    HWND values = Grid(id == IDC_RG_UPNAMES ? IDC_RG_UPVALUES : IDC_RG_LOVALUES);
    VcCaretCell c{note->row, 0, 0};
    if (values) ::SendMessageA(values, VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&c));
    ::SetFocus(note->grid);
    return 0;
}

// The opposite direction of OnCurRow: the name grid's current row follows the caret of the value
// grid.
LRESULT CRgView::OnCaret(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->grid) return 0;
    const int id = ::GetDlgCtrlID(note->grid);
    if (id != IDC_RG_UPVALUES && id != IDC_RG_LOVALUES) return 0;
    if (HWND names = Grid(id == IDC_RG_UPVALUES ? IDC_RG_UPNAMES : IDC_RG_LONAMES))
        ::SendMessageA(names, VCM_SETCURROW, 0, note->row);
    return 0;
}

LRESULT CRgView::OnEditClosed(WPARAM wp, LPARAM lp) {
    const HWND grid = HWND(uint32_t(wp));
    int32_t rows[2] = {int32_t(lp), int32_t(lp)};
    if (grid) ::SendMessageA(grid, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
    return 0;
}

// Answers through LP with the value grid of the asking grid's pane, making it the one that leads
// the scrolling.
LRESULT CRgView::OnScrollMaster(WPARAM wp, LPARAM lp) {
    const int id = ::GetDlgCtrlID(HWND(uint32_t(wp)));
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(paneOf(id) ? IDC_RG_LOVALUES : IDC_RG_UPVALUES);
    return 0;
}

// Passes the value grid's scroll request on unchanged, so names and values stay on the same rows.
LRESULT CRgView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    const auto* req = reinterpret_cast<const VcScrollReq*>(lp);
    if (!req) return 0;
    const int id = ::GetDlgCtrlID(req->grid);
    if (id == IDC_RG_UPVALUES || id == IDC_RG_LOVALUES)
        if (HWND names = Grid(id == IDC_RG_UPVALUES ? IDC_RG_UPNAMES : IDC_RG_LONAMES))
            ::SendMessageA(names, VCM_VSCROLLTO, wp, lp);
    return 0;
}

LRESULT CRgView::OnSplitMoved(WPARAM, LPARAM) {
    // The heights are stored first, so that the next resize keeps the ratio the user has dragged.
    StorePaneHeights();
    AlignPanes();
    return 0;
}

// ---- Write in, Restore, Refresh ----

void CRgView::WriteIn(bool command) {
    recordFocus();
    const int keep = m_focusPane;
    // Open edits are committed first, so that text still being typed reaches m_work through
    // OnCommit before the block is written.
    sendToGrids(VCM_COMMITEDIT);
    // An error is reported, but the edit state is reset and the main window told all the same.
    if (const int rc = rgWriteChangedRegs(&m_work)) msgError(m_hWnd, rc, 0);
    redrawValues();
    setEditState(0);
    resetEditState();
    if (command) rgRefreshValues();
    if (HWND m = appMainWnd()) ::SendMessageA(m, WM_FR_AFTERWRITEIN, 0, 0);
    // The calls above can move the focus and change m_focusPane, so the pane from the start is
    // used.
    m_focusPane = keep;
    refocus();
}

void CRgView::Restore() {
    recordFocus();
    // The commit must come before the copy: in the other order it would put the typed text back
    // into the restored block.
    sendToGrids(VCM_COMMITEDIT);
    m_work = m_read;
    redrawValues();
    setEditState(0);
    resetEditState();
    reopenAndRedraw();
    refocus();
}

void CRgView::RefreshView(UINT msg) {
    recordFocus();
    ShowCurrentBank();
    // The displayed bank follows the target's current bank when that can be read. After a write-in
    // it stays, so the user keeps the bank just edited.
    if ((!cpuIsRunning() || optGetRamMonitor()) && msg != WM_FR_AFTERWRITEIN)
        SendMessage(WM_RG_SETBANK, WPARAM(rgGetCurrentBank()), 0);
    rgRefreshValues();
    resetEditState();
    reopenAndRedraw();
    refocus();
}

// On an on-chip-debug board registers can't be read during a run, so the refresh button is off
// until the stop message enables it.
void CRgView::OnFrBeforeRun() {
    if (appIsOcdBoard())
        if (HWND b = Grid(IDC_RG_REFRESH)) ::EnableWindow(b, FALSE);
}

void CRgView::OnFrAfterStop() {
    if (HWND b = Grid(IDC_RG_REFRESH)) ::EnableWindow(b, TRUE);
}

LRESULT CRgView::OnReadNote(WPARAM, LPARAM) {
    RefreshView(WM_FR_AFTERDOWNLOAD);
    return 0;
}

LRESULT CRgView::OnResetNote(WPARAM, LPARAM) {
    RefreshView(WM_FR_CPURESET);
    return 0;
}

LRESULT CRgView::OnAfterStopNote(WPARAM, LPARAM) {
    OnFrAfterStop();
    RefreshView(WM_FR_AFTERSTOP);
    return 0;
}

LRESULT CRgView::OnWriteInNote(WPARAM, LPARAM) {
    RefreshView(WM_FR_AFTERWRITEIN);
    return 0;
}

LRESULT CRgView::OnBeforeRunNote(WPARAM, LPARAM) {
    // Unwritten edits are dropped before the run starts; they are not sent to the target.
    if (Pending()) Restore();
    OnFrBeforeRun();
    reopenAndRedraw();
    ShowCurrentBank();
    return 0;
}

LRESULT CRgView::OnRefreshNote(WPARAM, LPARAM) {
    ShowCurrentBank();
    // Values are reread during a periodic refresh on other targets alone. The edits are not
    // reopened and the edit state stays.
    if (!appIsOcdBoard()) {
        rgRefreshValues();
        sendToGrids(VCM_REDRAWALL, FALSE);
    }
    return 0;
}

// On an on-chip-debug adapter "DMM..." needs the adapter's extended function.
void CRgView::EnableDmm() {
    if (!appIsOcdBoard()) return;
    if (HWND b = Grid(IDC_RG_DMM)) ::EnableWindow(b, optGetAdapterExtFunc() != 0);
}

LRESULT CRgView::OnExtOptChanged(WPARAM, LPARAM) {
    EnableDmm();
    return 0;
}

LRESULT CRgView::OnPrjLoaded(WPARAM, LPARAM) {
    reopenAndRedraw();
    return 0;
}

LRESULT CRgView::OnGetNameMode(WPARAM, LPARAM lp) {
    const int absolute = rgSettings()[RG_W_NAME] == ID_RG_ABSNAME ? 1 : 0;
    if (lp) *reinterpret_cast<int32_t*>(lp) = absolute;
    rgSetNameMode(absolute);
    return 0;
}

LRESULT CRgView::OnGetBank(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<int32_t*>(lp) = rgGetDisplayedBank();
    return 0;
}

LRESULT CRgView::OnSetBank(WPARAM wp, LPARAM) {
    // The cast to 16 bits brings back the sign of a negative bank passed in WPARAM.
    rgSetDisplayedBank(int(int16_t(wp)));
    if (HWND edit = Grid(IDC_RG_BANK)) {
        char t[8];
        snprintf(t, sizeof t, "%d", rgGetDisplayedBank());
        // Setting the text triggers OnBankUpdate, so the guard is raised around it. Its former
        // value is put back, because this may run inside a handler that has already raised it.
        const bool was = m_inBankEdit;
        m_inBankEdit = true;
        ::SetWindowTextA(edit, t);
        m_inBankEdit = was;
    }
    for (int id : {IDC_RG_UPVALUES, IDC_RG_LOVALUES})
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_REDRAWALL, TRUE, 0);
    return 0;
}

// Takes over the bank as the user types. Input that is not a plain number, or a bank the model
// refuses, is replaced by the bank still displayed.
void CRgView::OnBankUpdate() {
    if (!m_ready || m_inBankEdit) return;
    m_inBankEdit = true;
    recordFocus();
    HWND edit = Grid(IDC_RG_BANK);
    char text[16] = "";
    if (edit) ::GetWindowTextA(edit, text, sizeof text);
    bool rewrite = true;
    if (text[0]) {
        char* end = nullptr;
        const long n = strtol(text, &end, 10);
        // strtol would accept a sign, so "+1" and "-1" are turned away here.
        if (end && *end == 0 && text[0] != '-' && text[0] != '+') {
            // The limit of 99 makes the long fit an int; a nonzero result means the bank was
            // refused.
            rewrite = rgSetDisplayedBank(int(std::min(n, 99L))) != 0;
        }
    } else {
        // An emptied field is left alone, so that the user can delete the digit and type another.
        rewrite = false;
    }
    if (rewrite && edit) {
        char t[8];
        snprintf(t, sizeof t, "%d", rgGetDisplayedBank());
        ::SetWindowTextA(edit, t);
        ::SendMessageA(edit, EM_SETSEL, 1, 1);
    }
    rgRefreshValues();
    resetEditState();
    reopenAndRedraw();
    refocus();
    m_inBankEdit = false;
}

// ---- Commands ----

void CRgView::OnRadix(UINT id) {
    // The row callbacks and the key filter read the radix from the settings.
    rgSettings()[RG_W_RADIX] = uint16_t(id);
    // Open edits still hold digits of the former radix, so they are reopened as well as redrawn.
    reopenAndRedraw();
}

void CRgView::OnNameMode(UINT id) {
    recordFocus();
    rgSettings()[RG_W_NAME] = uint16_t(id);
    rgSetNameMode(id == ID_RG_ABSNAME ? 1 : 0);
    reopenAndRedraw();
    refocus();
}

// Jumps to the address in the focused edit, which must belong to a grid of this view; otherwise it
// beeps. The text is read in the current radix, so "100" means 256 in hex and 100 in decimal.
void CRgView::OnJump(UINT id) {
    const HWND focus = ::GetFocus();
    const HWND grid = focus ? ::GetParent(focus) : HWND();
    char cls[32] = "";
    if (grid) ::GetClassNameA(grid, cls, sizeof cls);
    // Window class names don't depend on case, hence the comparison without it.
    if (!grid || strcasecmp(cls, "viewchar") != 0 || ::GetParent(grid) != m_hWnd) {
        MessageBeep(MB_OK);
        return;
    }
    char text[101] = "";
    ::GetWindowTextA(focus, text, sizeof text);
    uint32_t address = 0;
    fmtTextToValue(text, &address, uint16_t(Radix()), FMT_ULONG);
    switch (id) {
    case ID_JUMP_SOURCE:
        if (!srcJumpToAddress(address, 1)) MessageBeep(MB_OK);
        break;
    case ID_JUMP_ASSEMBLE:
        if (!dasJumpToAddress(address, 1)) MessageBeep(MB_OK);
        break;
    default:
        if (!mmJumpToAddress(address, 1)) MessageBeep(MB_OK);
        break;
    }
}

void CRgView::OnWriteInCmd() {
    WriteIn(true);
}
void CRgView::OnRestoreCmd() {
    Restore();
}
void CRgView::OnRefreshCmd() {
    // Edits not yet written don't hold up a refresh; message 0 lets the displayed bank follow the
    // target's.
    setEditState(0);
    RefreshView(0);
}

void CRgView::OnActive() {
    SetFrameMode(MDI_MODE_ACTIVE);
    setEditState(0);
    resetEditState();
    FillPane(0, -1);
    FillPane(1, -1);
    AlignPanes();
    m_focusPane = IDC_RG_UPVALUES;
    refocus();
}

// The DMM dialog takes the register of the upper pane's current row and
// the displayed bank from this window.
void CRgView::OnDmm() {
    CMdiWndBase* f = GetFrame();
    // Cleared first, so that no earlier register name remains when the current row gives no text.
    if (f) f->SetRegisterWndText("");
    if (HWND up = Grid(IDC_RG_UPNAMES)) {
        const auto row = int32_t(::SendMessageA(up, VCM_GETCURROW, 0, 0));
        char text[VC_MAXCHARS + 1] = "";
        VcRowTextReq req{row, uint16_t(sizeof text - 1), text};
        if (row >= 0) ::SendMessageA(up, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
        std::string name;
        // Strips the padding and the expand mark, so a row text of "+ P0" passes on "P0".
        for (const char* c = text; *c; ++c)
            if (*c != ' ' && *c != '+' && *c != '-') name += *c;
        if (f && !name.empty()) f->SetRegisterWndText(name.c_str());
    }
    // The request flag is set before the command is posted, so it is in place when the command is
    // handled.
    if (CMvApp* app = appTheApp()) app->m_dmmRequest[1] = TRUE;
    if (HWND main = appMainWnd()) ::PostMessageA(main, WM_COMMAND, ID_RG_DMMCMD, 0);
}


void CRgView::OnSaveAs() {
    CDbgFileDlg dlg(FDLG_REGISTER, FALSE);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    if (const int rc = rgSaveViewFile(this, static_cast<const char*>(path))) msgError(m_hWnd, rc, 0);
}

// Sets the menu from the settings words each time it opens, so handlers need to change nothing but
// the words. OnContextMenuMsg calls it directly for its popup.
LRESULT CRgView::OnInitMenuMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    (void)lp;
    const HMENU menu = HMENU(uint32_t(wp));
    const uint16_t* s = rgSettings();
    ::EnableMenuItem(menu, ID_EDIT_WRITEIN, s[RG_W_WRITEIN] ? MF_GRAYED : MF_ENABLED);
    ::EnableMenuItem(menu, ID_EDIT_RESTORE, s[RG_W_RESTORE] ? MF_GRAYED : MF_ENABLED);
    ::CheckMenuRadioItem(menu, ID_RG_BIN, ID_RG_HEX, s[RG_W_RADIX], MF_BYCOMMAND);
    ::CheckMenuRadioItem(menu, ID_RG_ABSNAME, ID_RG_FUNCNAME, s[RG_W_NAME], MF_BYCOMMAND);
    return r;
}

LRESULT CRgView::OnContextMenuMsg(WPARAM wp, LPARAM lp) {
    // The casts keep the sign: screen coordinates are negative on a monitor left of or above the
    // primary one.
    POINT pt{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    POINT local = pt;
    ::ScreenToClient(m_hWnd, &local);
    if (local.x < rc.left || local.x >= rc.right || local.y < rc.top || local.y >= rc.bottom)
        return Default();
    (void)wp;
    const HMENU bar = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(appIsJapaneseUi() ? IDR_RG_CONTEXT_JP : IDR_RG_CONTEXT));
    if (!bar) return 0;
    // The popup belongs to the loaded menu and is freed with it, so one DestroyMenu is enough.
    const HMENU pop = ::GetSubMenu(bar, 0);
    OnInitMenuMsg(WPARAM(pop.v), 0);
    ::TrackPopupMenu(pop, TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(bar);
    return 0;
}

void CRgView::OnSize(UINT type, int cx, int cy) {
    CMdiViewBase::OnSize(type, cx, cy);
    if (!m_ready) return;
    LayoutPanes();
}

// Size and bank messages are ignored from here on, and the blocks are detached while the members
// still exist, so the model keeps no pointer into a closed view.
void CRgView::OnDestroy() {
    m_ready = false;
    if (rgReadBlock() == &m_read) rgAttachBlocks(nullptr, nullptr);
    propDetach(m_hWnd);
    CMdiViewBase::OnDestroy();
}

// Returns the window's contents as one line: rows joined by "|", then "/" between the panes, the
// bank and the current bank. "!" marks an unwritten value, as in "A=12|X=00!/P0=FF/1/0". Without a
// view the result is empty.
std::string rgShownRows() {
    CRgView* v = rgFindView();
    if (!v) return {};
    std::string out;
    for (int pane = 0; pane < 2; ++pane) {
        if (pane) out += "/";
        rgRow r;
        for (int row = 0; rgRowLookup(row, 0, pane, nullptr, &r) == 0; ++row) {
            char text[VC_MAXCHARS + 1] = "";
            bool pending = false;
            v->ValueText(pane, row, text, &pending);
            if (row) out += "|";
            out += std::string(r.name) + "=" + text + (pending ? "!" : "");
        }
    }
    char bank[8] = "", cur[8] = "";
    ::GetWindowTextA(v->Grid(IDC_RG_BANK), bank, sizeof bank);
    ::GetWindowTextA(v->Grid(IDC_RG_CURBANK), cur, sizeof cur);
    return out + "/" + bank + "/" + cur;
}
