// The trace window.
#include "trc_window.h"

#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_dialogs.h"
#include "trc_format.h"
#include "trc_save.h"
#include "trc_search.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"
#include "util/wreg.h"

#include "cov_window.h"

#include <das_asm.h>
#include <das_frame.h>
#include <mm_frame.h>
#include <src_frame.h>
#include <view_menu.h>

#include <bnk_rules.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kButtonTop = 2, kButtonHeight = 22, kButtonWidth = 64, kMarkChars = 2;
// The default pane words handed to the window registry, as raw bytes. Both OnInitDialog and
// trcDefaultWndData fill it on first need, and two zero bytes at the start count as not filled
// yet, so it does not matter which of them runs first.
uint8_t g_defaults[WREG_MENU_ENTRIES] = {};
// A refresh that could not be done when it was asked for, because the frame was minimised or no
// trace window was open. It belongs to no single window: a new view takes it up in OnInitDialog,
// an open one when it is resized or restored.
bool g_refreshPending = false;

// Kept for the life of the program, since panes opened later get the same handle. It may be the
// stock font, so no pane owns it.
HFONT g_font{};

// Made once for every trace pane: the layer's Japanese monospaced face for a
// Japanese user interface, else (or when it cannot be made) the fixed font.
HFONT traceFont() {
    if (g_font) return g_font;
    if (appIsJapaneseUi()) {
        LOGFONTA lf{};
        // A negative height asks for a character height of 14 rather than a cell height of 14.
        lf.lfHeight = -14;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
        lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Gothic");
        g_font = CreateFontIndirectA(&lf);
    }
    if (!g_font) g_font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
    return g_font;
}

HWND paneOf(const VcRowRequest* req) {
    return ::GetParent(req->grid);
}

uint16_t modeOf(HWND pane) {
    // The cache mode stands when trcGetModeWord leaves the word untouched, so callers get a usable
    // mode without checking a result.
    uint16_t w = TRC_MODE_CACHE;
    trcGetModeWord(pane, &w);
    return w;
}

void copyText(char* out, const std::string& t) {
    // OUT must hold VC_MAXCHARS + 1 bytes. A longer text is cut and still ends in a zero.
    std::snprintf(out, VC_MAXCHARS + 1, "%s", t.c_str());
}

// Reads the row's view line; false (and an empty text) when it cannot.
bool lineOf(const VcRowRequest* req, TrcViewLine* line) {
    return dbTrcDatGetLine(modeOf(paneOf(req)), uint32_t(req->row), paneOf(req), line) == 0;
}

uint32_t frameCount(HWND pane) {
    uint32_t n = 0;
    // A count that cannot be read is taken as an empty trace, whatever the call left in N.
    if (dbTrcDllGetCount(modeOf(pane), &n) != 0) n = 0;
    return n;
}

// ---- The Static copy: a header and the shown lines, each with its flag ----

#pragma pack(push, 1)
struct StaticHead {
    uint32_t first, last; // pane lines
    uint16_t digits;      // address digits when copied
    uint8_t spare[10];
};
#pragma pack(pop)
// The entries are found by plain arithmetic and moved with memcpy. A change in the size of
// TrcViewLine or of the head must therefore stop the build rather than shift every copied line.
static_assert(sizeof(StaticHead) == 20 && sizeof(TrcViewLine) == TRC_STATIC_ENTRY);

HGLOBAL copyOf(HWND pane) {
    // The registry carries the global memory handle in its extra pointer. No copy gives a null
    // handle, which the callers test for.
    void* extra = nullptr;
    wregGetExtra(WREG_KIND_TRACE, pane, &extra);
    return HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(extra)));
}

// The copied line at the request's row; false outside the copy.
bool staticLineOf(const VcRowRequest* req, TrcViewLine* line, uint16_t* digits = nullptr) {
    const HGLOBAL h = copyOf(paneOf(req));
    auto* p = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
    if (!p) return false;
    StaticHead head;
    std::memcpy(&head, p, sizeof head);
    // The sign is tested before the cast, because a negative row would become a huge unsigned
    // number. The range test keeps the offset below inside the copied entries.
    const bool in =
        req->row >= 0 && uint32_t(req->row) >= head.first && uint32_t(req->row) <= head.last;
    if (in) {
        // With first = 101, row 103 is read at 20 + 2 * TRC_STATIC_ENTRY bytes: the head, then two
        // entries skipped.
        std::memcpy(line,
                    p + sizeof head + size_t(uint32_t(req->row) - head.first) * TRC_STATIC_ENTRY,
                    sizeof *line);
        if (digits) *digits = head.digits;
    }
    // Reached for rows inside and outside the copy alike, so that each lock is paired with an
    // unlock.
    GlobalUnlock(h);
    return in;
}

using LineSource = bool (*)(const VcRowRequest*, TrcViewLine*);

// Shared by the live and the Static mark grid, which differ just in GET. The text is emptied
// first, so a line that cannot be read shows as a blank row and not as what the buffer held
// before.
int markLine(VcRowRequest* req, int code, LineSource get) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    TrcViewLine l;
    if (get(req, &l)) dbtrcprnMarkText(req->text, &l);
    return code == VC_ROWTEXT ? -1 : 0;
}

// The same scheme as markLine for the source column: GET chooses between the trace data and the
// Static copy, and a failed read leaves the row blank.
int letterLine(VcRowRequest* req, int code, LineSource get) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    TrcViewLine l;
    if (get(req, &l)) dbtrcprnSourceLetter(req->text, &l, 0);
    return code == VC_ROWTEXT ? -1 : 0;
}

// The line's text and, for a paint, its colour.
int textLine(VcRowRequest* req, int code, const TrcViewLine& l, const TrcDisplayItems& items) {
    // The text is made before the code is looked at, because a request for the row's text needs it
    // as much as a paint does. The flags matter for the colour alone.
    const uint32_t flags = dbtrcprnMakeLine(&l, &items, req->text);
    if (code == VC_ROWTEXT) return -1;
    COLORREF c = req->colours.text;
    // A break line is drawn here and answered with -1. Without a device context, as when
    // trcShownRows asks, it goes on below and its colour is handed back in the request like that
    // of other rows.
    if (dbtrcprnLineColour(flags, &c) && req->dc) {
        // A break line: its text, then a rule along the bottom of the row.
        const RECT& r = req->rect;
        SetBkMode(req->dc, TRANSPARENT);
        SetTextColor(req->dc, c);
        TextOutA(req->dc, r.left, r.top, req->text, int(std::strlen(req->text)));
        const RECT rule{r.left, r.bottom - 1, r.right, r.bottom};
        const HBRUSH b = CreateSolidBrush(TRC_BLACK);
        FillRect(req->dc, &rule, b);
        DeleteObject(b);
        return -1;
    }
    // An opcode fetch at a symbol's address: blue.
    if (l.kind == TRC_LINE_BUS && (l.bus.valid & 0x14) == 0x14 &&
        (l.bus.fetchStatus == 2 || l.bus.fetchStatus == 3)) {
        // The offset starts at 1 so that a lookup that does not set it cannot pass for a hit. Blue
        // needs offset 0: an address 4 bytes into a symbol keeps the colour it had.
        uint32_t prog = 0, offset = 1;
        char symbol[1024] = {};
        if (FioGetAddr2Prog(l.bus.fetchAddr, &prog) == 0 &&
            SymGetOffset(prog, l.bus.fetchAddr, symbol, &offset) == 0 && offset == 0)
            c = TRC_BLUE;
    }
    req->colours.text = c;
    return 0;
}

bool liveLineOf(const VcRowRequest* req, TrcViewLine* line) {
    return lineOf(req, line);
}
bool staticLine(const VcRowRequest* req, TrcViewLine* line) {
    return staticLineOf(req, line);
}

} // namespace

// ---- Line providers ----

int trcGridTitle(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    trcPaneTitleText(paneOf(req), req->text);
    return code == VC_ROWTEXT ? -1 : 0;
}

int trcGridMark(VcRowRequest* req, int code) {
    return markLine(req, code, liveLineOf);
}

int trcGridSource(VcRowRequest* req, int code) {
    return letterLine(req, code, liveLineOf);
}

int trcGridLine(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    TrcViewLine l;
    if (!lineOf(req, &l)) {
        // A live line that cannot be read is shown as question marks, while the mark and source
        // columns of the same row stay blank.
        std::strcpy(req->text, "???");
        return code == VC_ROWTEXT ? -1 : 0;
    }
    TrcDisplayItems items{};
    trcDispItemsGet(paneOf(req), &items);
    return textLine(req, code, l, items);
}

int trcGridMarkStatic(VcRowRequest* req, int code) {
    return markLine(req, code, staticLine);
}

int trcGridSourceStatic(VcRowRequest* req, int code) {
    return letterLine(req, code, staticLine);
}

int trcGridLineStatic(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    TrcViewLine l;
    uint16_t digits = 0;
    // A row outside the copy has its empty text already and is answered with -1, so no line is
    // made from an unfilled record.
    if (!staticLineOf(req, &l, &digits)) return -1;
    TrcDisplayItems items{};
    trcDispItemsGet(paneOf(req), &items);
    // The addresses as wide as when the lines were copied.
    for (uint16_t* w : {&items.fetchAddrWidth, &items.accAddrWidth})
        if (*w != TRC_WIDTH_HIDDEN && digits) *w = digits;
    return textLine(req, code, l, items);
}

// Builds the heading to match the columns of the lines below it, from the same display items.
// Hidden columns take no room, and TEXT must hold VC_MAXCHARS + 1 bytes.
void trcPaneTitleText(HWND pane, char* text) {
    TrcDisplayItems d{};
    trcDispItemsGet(pane, &d);
    const struct {
        uint16_t width;
        UINT id;
        int min;
    } cols[] = {
        {d.frameWidth, 630, 0},       {d.fetchAddrWidth, 632, 9}, {d.fetchDataWidth, 633, 0},
        {d.fetchStatusWidth, 634, 0}, {d.accAddrWidth, 635, 0},   {d.readDataWidth, 636, 0},
        {d.writeDataWidth, 637, 0},   {d.accStatusWidth, 638, 0}, {d.disasmWidth, 657, 0}};
    std::string out;
    for (const auto& c : cols) {
        if (c.width == TRC_WIDTH_HIDDEN) continue;
        char t[64] = {};
        resLoadString(c.id, t, sizeof t);
        std::string col = t;
        // The last column needs no padding, since nothing follows it. Its heading goes in at its
        // own length and ends the loop.
        if (c.id == 657) {
            out += col;
            break;
        }
        // The widest of the data plus a blank, the heading plus a blank, and the column's minimum.
        // A fetch address width of 4 under a 7-character heading gives max(5, 8, 9) = 9
        // characters.
        const size_t w = std::max<size_t>({size_t(c.width) + 1, col.size() + 1, size_t(c.min)});
        col.resize(w, ' ');
        out += col;
    }
    copyText(text, out);
}

// ---- The view ----

namespace {

bool syncOn(uint16_t word) {
    // The range 8 to 11 is bit 8 set with any value in the two low bits. OnSyncToggle sets and
    // clears that bit and leaves the low ones alone.
    return word >= 8 && word <= 11;
}

// The registry's mode change of the trace kind.
int32_t enterStatic(HWND view, wregContext* ctx) {
    if (auto* v = dynamic_cast<CTrView*>(CWnd::FromHandlePermanent(view))) {
        HGLOBAL h{};
        if (!v->MakeCopy(&h)) return 0xF000;
        ctx->newExtra = reinterpret_cast<void*>(uintptr_t(h.v));
    }
    return 0;
}

// Frees the copy when the pane becomes active again, and clears the extra so that the freed handle
// is not kept.
int32_t leaveStatic(HWND, wregContext* ctx) {
    if (const HGLOBAL h = HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(ctx->extra)))) GlobalFree(h);
    ctx->newExtra = nullptr;
    return 0;
}

// The two callbacks are named for what they do to the copy: entering Active frees it, entering
// Static makes it. Callers check the return value and then read the mode back from the registry
// before they change the window to match.
int paneSetMode(HWND view, uint16_t mode) {
    wregModeRequest req{};
    req.newMode = mode;
    req.enterActive = leaveStatic;
    req.enterStatic = enterStatic;
    req.defaultTable = g_defaults;
    req.kind = WREG_KIND_TRACE;
    req.titleId = 3650;
    return wregChangeMode(view, &req);
}

} // namespace

BEGIN_MESSAGE_MAP(CTrView, CMdiViewBase)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_HSCROLLED, OnGridHScrolled)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_ROWWINDOW, OnRowWindowMsg)
ON_MESSAGE(VCN_CURROW, OnCaretMovedMsg)
ON_MESSAGE(VCN_CARET, OnCaretMovedMsg)
ON_MESSAGE(WM_TRC_SYNC, OnSyncMsg)
ON_MESSAGE(WM_TRC_MAINGRID, OnScrollMaster)
ON_MESSAGE(WM_TRC_CARETTO, OnCaretToMsg)
ON_MESSAGE(WM_FR_TRACEON, OnTargetMsg<WM_FR_TRACEON>)
ON_MESSAGE(WM_FR_TRACEOFF, OnTargetMsg<WM_FR_TRACEOFF>)
ON_MESSAGE(WM_FR_TRACECLEARED, OnTargetMsg<WM_FR_TRACECLEARED>)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshMsg)
ON_MESSAGE(WM_FR_EVTCHANGED, OnMarksChanged)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnMarksChanged)
ON_MESSAGE(WM_FR_BRKCHANGED, OnMarksChanged)
ON_MESSAGE(WM_FR_SYMRESET, OnMarksChanged)
ON_MESSAGE(WM_FR_PRJLOADED, OnTitleChangedMsg)
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnOptionsChangedMsg)
ON_MESSAGE(WM_FR_DBGOPTCHANGED, OnOptionsChangedMsg)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_TRC_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_TRC_STOPUP, OnStopButton)
ON_BN_CLICKED(IDC_TRC_STOPDOWN, OnStopButton)
ON_BN_CLICKED(IDC_TRC_SEARCH, OnSearch)
ON_COMMAND(ID_VIEW_SEARCH, OnSearch)
ON_BN_CLICKED(IDC_TRC_SEARCHUP, OnSearchUp)
ON_BN_CLICKED(IDC_TRC_SEARCHDOWN, OnSearchDown)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_COMMAND(ID_TRC_MIX, OnMix)
ON_COMMAND(ID_TRC_CLEAR, OnClear)
ON_COMMAND(ID_TRC_MOVE, OnMove)
ON_COMMAND(ID_TRC_SELECT, OnSelect)
ON_COMMAND_RANGE(ID_TRC_PICKUP_OFF, ID_TRC_PICKUP_SNAP, OnPickUp)
ON_COMMAND_RANGE(ID_TRC_SYNC_SOURCE, ID_TRC_SYNC_COVERAGE, OnSyncToggle)
ON_COMMAND_RANGE(ID_JUMP_SOURCE, ID_JUMP_MEMORY, OnJump)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_COMMAND(ID_WINDOW_STATIC, OnStatic)
ON_COMMAND(ID_TRC_STATIC, OnStatic)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_BN_CLICKED(IDC_VIEW_CLOSE, OnFileClose)
END_MESSAGE_MAP()

CTrView::CTrView() : CMdiViewBase(UINT(IDD_TRC_VIEW), nullptr) {}
CTrView::~CTrView() = default;

BOOL CTrView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    dasSetAsmMode();
    // Trace data may have changed while no window could take it up. The reset comes before the
    // frames are counted below, so the grids do not start with an old row count.
    if (g_refreshPending || trcGetRefreshPending()) dbTrcDatReset(4, m_hWnd);
    g_refreshPending = false;
    dbTrcDatClearPending();
    const TrcWndData defaults{TRC_CMD_PICKUP_OFF, 0, {0, 0, 0, 0}};
    if (!g_defaults[0] && !g_defaults[1]) std::memcpy(g_defaults, &defaults, sizeof defaults);
    wregRegister(WREG_KIND_TRACE, m_hWnd, WREG_ACTIVE, g_defaults);
    // The mark, source and line grids start with the same first row and count. Scrolling passes
    // bare row numbers between them, so the three must keep the same numbering.
    const int32_t count = int32_t(frameCount(m_hWnd));
    const struct {
        int id;
        VcLineCallback cb;
        uint32_t style, frame;
        int32_t first, rows;
    } grids[] = {{IDC_TRC_TITLE, trcGridTitle, VCS_LIST, 0, 0, 1},
                 {IDC_TRC_MARK, trcGridMark, VCS_LIST, 0, TRC_PANE_BASE, count},
                 {IDC_TRC_SOURCE, trcGridSource, VCS_LIST, 0, TRC_PANE_BASE, count},
                 {IDC_TRC_LINES, trcGridLine, VCS_CARET | VCS_ROWWINDOW, VCF_VSCROLL | VCF_HSCROLL,
                  TRC_PANE_BASE, count}};
    for (const auto& g : grids) {
        VcSettings s{};
        s.lineCallback = g.cb;
        s.style = g.style;
        s.frame = g.frame;
        s.firstRow = g.first;
        s.rowCount = g.rows;
        s.colCount = VC_MAXCHARS;
        s.font = traceFont();
        ::SendMessageA(Grid(g.id), VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
    for (int id : {IDC_TRC_STOPUP, IDC_TRC_STOPDOWN}) {
        ::ShowWindow(Grid(id), SW_HIDE);
        ::EnableWindow(Grid(id), FALSE);
    }
    // Size messages can arrive while the dialog is still being created. Layout and OnSize do
    // nothing until this is set, as the grids are not initialised before then.
    m_started = true;
    Layout();
    GotoBottom();
    // Taken after the layout has given the grid its height. OnSize compares against it to tell
    // whether the number of visible rows has changed.
    m_lastPage = PageRows();
    // The tracer may have been started before the window was opened. The start message will not
    // come again, so the running state is set by hand.
    if (cpuIsTraceOn()) OnFrBeforeRun();
    return TRUE;
}

bool CTrView::IsStatic() const {
    // Any mode but Active counts as Static, and a view with no frame counts as active.
    const CMdiWndBase* f = GetFrame();
    return f && f->GetMode() != MDI_MODE_ACTIVE;
}

int32_t CTrView::PageRows() const {
    // The grid answers the page's rows less one.
    return int32_t(
        std::max<LRESULT>(1, ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETPAGEROWS, 0, 0) + 1));
}

int32_t CTrView::CaretRow() const {
    const HWND g = Grid(IDC_TRC_LINES);
    auto row = int32_t(::SendMessageA(g, VCM_GETCARETROW, 0, 0));
    // Without a caret in the grid its current row is used. The result can still be below
    // TRC_PANE_BASE, so callers have to check it.
    if (row < TRC_PANE_BASE) row = int32_t(::SendMessageA(g, VCM_GETCURROW, 0, 0));
    return row;
}

// Sets the buttons from the state as a whole, so it can be called after any change of mode,
// pick-up or run state. A running tracer or a Static pane switches off the four listed and settles
// it; otherwise the pick-up setting decides.
void CTrView::SetButtons() {
    if (m_running || IsStatic()) {
        for (int id : {IDC_TRC_REFRESH, IDC_TRC_SEARCH, IDC_TRC_SEARCHUP, IDC_TRC_SEARCHDOWN})
            ::EnableWindow(Grid(id), FALSE);
        return;
    }
    const TrcWndData d = trcPaneData(m_hWnd);
    ::EnableWindow(Grid(IDC_TRC_REFRESH), TRUE);
    const bool snap = d.pickUp == TRC_CMD_PICKUP_SNAP || d.pickUp == TRC_CMD_PICKUP_FOURTH;
    ::EnableWindow(Grid(IDC_TRC_SEARCH), snap ? FALSE : TRUE);
    // Stepping to the next or previous match is offered just with pick-up off, the same setting in
    // which the caret's frame is stored as the last match.
    const bool off = d.pickUp == TRC_CMD_PICKUP_OFF;
    ::EnableWindow(Grid(IDC_TRC_SEARCHUP), off ? TRUE : FALSE);
    ::EnableWindow(Grid(IDC_TRC_SEARCHDOWN), off ? TRUE : FALSE);
}

void CTrView::OnFrBeforeRun() {
    m_running = true;
    SetButtons();
}

void CTrView::OnFrAfterStop() {
    m_running = false;
    SetButtons();
}

void CTrView::Layout() {
    if (!m_started) return;
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Each button takes 64 pixels and a gap of 2, so they start at 2, 68, 134, 200 and 266. The
    // two stop buttons are laid exactly over the two search buttons, so that one can stand in for
    // the other.
    int x = 2;
    for (int id :
         {IDC_TRC_SEARCH, IDC_TRC_SEARCHUP, IDC_TRC_SEARCHDOWN, IDC_TRC_REFRESH, IDC_VIEW_CLOSE}) {
        ::MoveWindow(Grid(id), x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        if (id == IDC_TRC_SEARCHUP)
            ::MoveWindow(Grid(IDC_TRC_STOPUP), x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        if (id == IDC_TRC_SEARCHDOWN)
            ::MoveWindow(Grid(IDC_TRC_STOPDOWN), x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        x += kButtonWidth + 2;
    }
    // The size stands in when the grid gives none or a zero one. With 8 by 14 characters the two
    // side columns are 8 * 2 + 4 = 20 pixels each, so the lines start at x = 40; the title starts
    // at 28, is 18 high, and the grids begin at 46.
    SIZE ch{8, 14};
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETCHARSIZE, 0, reinterpret_cast<LPARAM>(&ch));
    if (ch.cx <= 0) ch.cx = 8;
    if (ch.cy <= 0) ch.cy = 14;
    const int top = kButtonTop + kButtonHeight + 4;
    const int markW = ch.cx * kMarkChars + 4, srcW = ch.cx * kMarkChars + 4;
    const int left = markW + srcW;
    const int titleH = ch.cy + 4;
    ::MoveWindow(Grid(IDC_TRC_TITLE), left, top, std::max(w - left, 0), titleH, FALSE);
    const int gy = top + titleH, gh = std::max(h - gy, 0);
    // The side grids end above the main grid's horizontal scroll bar.
    RECT probe{0, 0, std::max(w - left, 0), gh};
    const bool hbar = ::SendMessageA(Grid(IDC_TRC_LINES), VCM_CANSCROLL, 1,
                                     reinterpret_cast<LPARAM>(&probe)) != 0;
    // Without this the side grids would show more rows than the main grid has above its scroll
    // bar, and the last rows would not line up.
    const int sideH = std::max(gh - (hbar ? GetSystemMetrics(SM_CYHSCROLL) - 1 : 0), 0);
    ::MoveWindow(Grid(IDC_TRC_MARK), 0, gy, markW, sideH, FALSE);
    ::MoveWindow(Grid(IDC_TRC_SOURCE), markW, gy, srcW, sideH, FALSE);
    ::MoveWindow(Grid(IDC_TRC_LINES), left, gy, std::max(w - left, 0), gh, FALSE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The row range goes to all three grids together, because a row number has to mean the same line
// in each of them.
void CTrView::SetRange(const VcRange& range) {
    for (int id : {IDC_TRC_MARK, IDC_TRC_SOURCE, IDC_TRC_LINES})
        ::SendMessageA(Grid(id), VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
}

void CTrView::ScrollAllTo(int32_t top) {
    // Each grid may report its scroll back to the view. The flag makes OnGridScrolled ignore those
    // reports, as the loop already moves all three.
    m_scrolling = true;
    for (int id : {IDC_TRC_LINES, IDC_TRC_MARK, IDC_TRC_SOURCE}) {
        VcScrollReq req{-1, top, Grid(id)};
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
    }
    m_scrolling = false;
}

void CTrView::RedrawAll() {
    for (int id : {IDC_TRC_TITLE, IDC_TRC_MARK, IDC_TRC_SOURCE, IDC_TRC_LINES}) {
        ::SendMessageA(Grid(id), VCM_REDRAWALL, 0, 0);
        ::InvalidateRect(Grid(id), nullptr, FALSE);
    }
}

// Brings LINE into view and puts the caret on it, at the top or the bottom of the page. Lines
// outside the grid's range are moved to its nearest end, and an empty grid is left alone.
void CTrView::ShowLine(int32_t line, bool atBottom) {
    VcRange range{TRC_PANE_BASE, 0};
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&range));
    if (range.count <= 0) return;
    const int32_t last = range.first + range.count - 1;
    line = std::clamp(line, range.first, last);
    const int32_t top = atBottom ? std::max(range.first, line - PageRows() + 1) : line;
    // The caret first (its field may scroll the grid), then the page.
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_SETCURROW, 0, line);
    VcCaretCell cell{line, 0, 0};
    vcBeginEdit(Grid(IDC_TRC_LINES), 0x8003, &cell);
    ScrollAllTo(std::min(top, std::max(range.first, last - PageRows() + 1)));
}

void CTrView::GotoBottom() {
    GotoTarget(DBTRC_ORG_BOTTOM, 0);
}

// Lays out the page around a target and moves the caret there. The data manager prepares the lines
// first, then the grids get the new row count, and then the line is shown; the other way round,
// the line would be clamped to the old range. Returns the result of the prepare call.
int CTrView::GotoTarget(uint8_t kind, uint32_t frame) {
    const uint16_t mode = modeOf(m_hWnd);
    dbTrcDatMapClear();
    uint32_t first = 0, last = 0;
    dbTrcDllGetRange(mode, &first, &last);
    const bool toFrame = kind == DBTRC_ORG_FRAME;
    if (toFrame) {
        // A frame at or beyond an end becomes that end. In a trace of frames 100 to 900, frame 50
        // goes to the top and 900 to the bottom. The flag keeps that a frame was asked for, which
        // the step after the layout needs.
        if (frame <= first)
            kind = DBTRC_ORG_TOP;
        else if (frame >= last)
            kind = DBTRC_ORG_BOTTOM;
    }
    const bool down = kind == DBTRC_ORG_FIRST || kind == DBTRC_ORG_TOP || kind == DBTRC_ORG_FRAME;
    const auto page = uint32_t(PageRows());
    TrcViewRequest q{kind, frame, page, uint8_t(down ? TRC_PLACE_TOP : TRC_PLACE_BOTTOM)};
    TrcViewRange r{0, page, 0};
    const int rc = dbTrcDatPrepareView(mode, &q, m_hWnd, &r);
    const auto count = uint32_t(frameCount(m_hWnd));
    const VcRange range{TRC_PANE_BASE, int32_t(std::max(r.count, count))};
    SetRange(range);
    if (range.count > 0) {
        // The request goes in with a frame number and its value is read back as a pane line, so it
        // must not be taken for the frame after the prepare call.
        auto line = int32_t(std::max<uint32_t>(q.value, TRC_PANE_BASE));
        ShowLine(line, !down);
        // Near the end the page is laid from the bottom: the caret goes to
        // the frame's own line.
        if (toFrame) {
            const TrcPosition pos{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, frame};
            uint32_t own = 0;
            if (dbTrcDatViewLineFramePosGet(mode, &pos, m_hWnd, &own) == 0) {
                line = int32_t(trcViewToPane(own));
                ShowLine(line, false);
            }
        }
        // The line reached becomes the last match, so that the next search starts from where the
        // user was taken. The same is done in OnCaretMovedMsg when the caret is moved by hand.
        if (trcPaneData(m_hWnd).pickUp == TRC_CMD_PICKUP_OFF) {
            uint32_t at = 0, paneLine = uint32_t(line);
            if (dbTrcDatLineToFrame(mode, &paneLine, m_hWnd, &at) == 0) {
                TrcSearchCond c{};
                trcSearchCondGet(m_hWnd, &c);
                c.lastMatch = at;
                trcSearchCondPut(m_hWnd, &c);
            }
        }
    }
    RedrawAll();
    trcSetMoveFlag(0);
    return rc;
}

// Drops the cached trace data and reads the frame count anew. TOBOTTOM also moves to the newest
// frames; without it the position is left to the grids. A minimised frame just notes the request,
// and a Static pane ignores it, since its lines are a copy.
void CTrView::Refresh(bool toBottom) {
    CMdiWndBase* f = GetFrame();
    if (f && ::IsIconic(f->m_hWnd)) {
        g_refreshPending = true;
        return;
    }
    if (IsStatic()) return;
    dbTrcDatReset(4, m_hWnd);
    if (toBottom)
        GotoBottom();
    else
        SetRange(VcRange{TRC_PANE_BASE, int32_t(frameCount(m_hWnd))});
    RedrawAll();
}

// Copies the lines now on screen, not the whole trace. Returns true with a null handle when there
// are no lines, and false just when memory cannot be had, after reporting it. The caller owns the
// handle.
bool CTrView::MakeCopy(HGLOBAL* out) {
    *out = HGLOBAL();
    const HWND g = Grid(IDC_TRC_LINES);
    const auto top = int32_t(::SendMessageA(g, VCM_GETTOPROW, 0, 0));
    auto bottom = int32_t(::SendMessageA(g, VCM_GETBOTTOMROW, 0, 0));
    VcRange range{0, 0};
    ::SendMessageA(g, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&range));
    // The grid's bottom row can lie past the last line when the trace is shorter than the page, so
    // it is cut to the lines that exist.
    bottom = std::min(bottom, range.first + range.count - 1);
    if (range.count <= 0 || top < TRC_PANE_BASE || bottom < top) return true;
    // The product counts one entry fewer than there are rows, so the fixed part has to hold the
    // 20-byte head and the last line's entry. It must grow if either of them does.
    const size_t size = size_t(bottom - top) * TRC_STATIC_ENTRY + 672;
    const HGLOBAL h = GlobalAlloc(GHND, size);
    auto* p = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        msgError(m_hWnd, 0xF000, 0);
        return false;
    }
    TrcDisplayItems items{};
    trcDispItemsGet(m_hWnd, &items);
    StaticHead head{uint32_t(top), uint32_t(bottom), items.fetchAddrWidth, {}};
    std::memcpy(p, &head, sizeof head);
    const uint16_t mode = modeOf(m_hWnd);
    for (int32_t row = top; row <= bottom; ++row) {
        // Cleared for each row, so that a line that cannot be read is stored as zeros and not as a
        // repeat of the one before.
        TrcViewLine l{};
        dbTrcDatGetLine(mode, uint32_t(row), m_hWnd, &l);
        std::memcpy(p + sizeof head + size_t(row - top) * TRC_STATIC_ENTRY, &l, sizeof l);
    }
    GlobalUnlock(h);
    *out = h;
    return true;
}

// Switches the three row grids between the trace data and the copy. The title grid is left out
// because its text comes from the display items in both modes.
void CTrView::InstallProviders(bool live) {
    const struct {
        int id;
        VcLineCallback live, copy;
    } grids[] = {{IDC_TRC_MARK, trcGridMark, trcGridMarkStatic},
                 {IDC_TRC_SOURCE, trcGridSource, trcGridSourceStatic},
                 {IDC_TRC_LINES, trcGridLine, trcGridLineStatic}};
    for (const auto& g : grids)
        ::SendMessageA(Grid(g.id), VCM_SETCALLBACK, 0,
                       reinterpret_cast<LPARAM>(live ? g.live : g.copy));
}

// Freezes the pane. The registry makes the copy first, and the grids and the frame are changed
// after that has succeeded, so a failure leaves the pane active and working as before.
void CTrView::EnterStatic() {
    CMdiWndBase* f = GetFrame();
    if (!f || IsStatic()) return;
    if (paneSetMode(m_hWnd, WREG_STATIC) != 0 ||
        wregGetMode(WREG_KIND_TRACE, m_hWnd) != WREG_STATIC)
        return;
    InstallProviders(false);
    if (const HGLOBAL h = copyOf(m_hWnd)) {
        if (auto* p = static_cast<const StaticHead*>(GlobalLock(h))) {
            const int32_t first = int32_t(p->first), n = int32_t(p->last - p->first + 1);
            GlobalUnlock(h);
            const VcRange copied{first, n};
            for (int id : {IDC_TRC_MARK, IDC_TRC_SOURCE, IDC_TRC_LINES})
                ::SendMessageA(Grid(id), VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&copied));
        }
    }
    f->SetMode(MDI_MODE_STATIC);
    SetButtons();
    RedrawAll();
}

// Turns a Static pane back to the live trace. It is refused with a message while the tracer runs,
// and with a beep while trcGetWindow finds a trace window.
void CTrView::OnActive() {
    CMdiWndBase* f = GetFrame();
    if (!f || !IsStatic()) return;
    if (cpuIsTraceOn()) {
        msgError(m_hWnd, E_TRACER_RUNNING, 0);
        return;
    }
    if (trcGetWindow()) {
        ::MessageBeep(0);
        return;
    }
    // Read before the row range changes, so that the pane comes back to the line number it showed
    // while frozen.
    const auto top = int32_t(::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETTOPROW, 0, 0));
    if (paneSetMode(m_hWnd, WREG_ACTIVE) != 0 ||
        wregGetMode(WREG_KIND_TRACE, m_hWnd) != WREG_ACTIVE)
        return;
    f->SetMode(MDI_MODE_ACTIVE);
    InstallProviders(true);
    SetRange(VcRange{TRC_PANE_BASE, int32_t(frameCount(m_hWnd))});
    ScrollAllTo(std::max<int32_t>(top, TRC_PANE_BASE));
    SetButtons();
    RedrawAll();
}

void CTrView::OnStatic() {
    EnterStatic();
}

// Answers with the handle of the main grid through the pointer in LP. Two messages share it.
LRESULT CTrView::OnScrollMaster(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_TRC_LINES);
    return 0;
}

// The main grid's scroll request: refused in Static mode, else taken with
// the grid's own numbering.
LRESULT CTrView::OnRowWindowMsg(WPARAM wp, LPARAM lp) {
    auto* rw = reinterpret_cast<VcRowWindow*>(lp);
    if (!rw) return 0;
    if (IsStatic()) rw->result = wp == 1 ? -1 : -2;
    return 0;
}

LRESULT CTrView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    // A scroll that the view started itself has already reached the side grids. For one made in
    // the main grid, the flag is set while the request is passed on, so that their own reports do
    // not come back here.
    if (m_scrolling) return 0;
    m_scrolling = true;
    for (int id : {IDC_TRC_MARK, IDC_TRC_SOURCE})
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, wp, lp);
    m_scrolling = false;
    return 0;
}

LRESULT CTrView::OnGridHScrolled(WPARAM wp, LPARAM lp) {
    // The title is the one grid that must follow sideways, to keep the headings over their
    // columns. The mark and source columns stay where they are.
    if (const auto* r = reinterpret_cast<const VcScrollReq*>(lp))
        ::SendMessageA(Grid(IDC_TRC_TITLE), VCM_HSCROLLTO, wp, r->newPos);
    return 0;
}

LRESULT CTrView::OnCaretMovedMsg(WPARAM, LPARAM) {
    // In a Static pane the caret moves over copied lines, so it neither sets the start of a search
    // nor moves the other windows.
    if (IsStatic()) return 0;
    const int32_t row = CaretRow();
    if (row < TRC_PANE_BASE) return 0;
    if (trcPaneData(m_hWnd).pickUp == TRC_CMD_PICKUP_OFF) {
        uint32_t frame = 0, line = uint32_t(row);
        if (dbTrcDatLineToFrame(modeOf(m_hWnd), &line, m_hWnd, &frame) == 0) {
            TrcSearchCond c{};
            trcSearchCondGet(m_hWnd, &c);
            // The next search works out its range from the last match, so storing the caret's
            // frame there makes it go on from the caret.
            c.lastMatch = frame;
            trcSearchCondPut(m_hWnd, &c);
        }
    }
    SyncWindows(row);
    return 0;
}

LRESULT CTrView::OnSyncMsg(WPARAM, LPARAM lp) {
    // A line of -1 stands for wherever the caret is now; other values are taken as a pane line.
    SyncWindows(int32_t(lp) == -1 ? CaretRow() : int32_t(lp));
    return 0;
}

LRESULT CTrView::OnCaretToMsg(WPARAM, LPARAM lp) {
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_SETCURROW, 0, lp);
    return 0;
}

// Gives the fetch and the access address of a bus line. Other kinds of line, and rows that cannot
// be read, return false and leave both outputs untouched. On a bus line either address may still
// be 0xFFFFFFFF, which means that it has none, so each must be tested.
bool CTrView::LineAddresses(int32_t row, uint32_t* fetch, uint32_t* access) const {
    TrcViewLine l{};
    if (row < TRC_PANE_BASE || dbTrcDatGetLine(modeOf(m_hWnd), uint32_t(row), m_hWnd, &l) != 0 ||
        l.kind != TRC_LINE_BUS)
        return false;
    *fetch = (l.bus.valid & 0x4) ? l.bus.fetchAddr : 0xFFFFFFFFu;
    *access = (l.bus.valid & 0x20) ? l.bus.accAddr : 0xFFFFFFFFu;
    return true;
}

void CTrView::SyncWindows(int32_t row) {
    const TrcWndData d = trcPaneData(m_hWnd);
    // Most caret moves happen with no window linked, and this spares them reading the line.
    if (!syncOn(d.sync[0]) && !syncOn(d.sync[1]) && !syncOn(d.sync[2]) && !syncOn(d.sync[3]))
        return;
    uint32_t fetch = 0xFFFFFFFFu, access = 0xFFFFFFFFu;
    if (!LineAddresses(row, &fetch, &access)) return;
    if (syncOn(d.sync[0]) && fetch != 0xFFFFFFFFu) srcActivateWindow(fetch, fetch, 0);
    if (syncOn(d.sync[1]) && fetch != 0xFFFFFFFFu) dasShowAddress(fetch, 0);
    if (syncOn(d.sync[2]) && access != 0xFFFFFFFFu) mmJumpToAddress(access, 0);
    if (syncOn(d.sync[3]) && access != 0xFFFFFFFFu) cvwOpenAt(access, 0);
    // Showing an address can bring another window to the front. The frame is activated and the
    // grid focused again, so that the arrow keys go on moving the caret in the trace.
    if (CMdiWndBase* f = GetFrame())
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(f->m_hWnd.v), 0);
    ::SetFocus(Grid(IDC_TRC_LINES));
}

// Returns 0xFFFFFFFF when the caret's line has no such address. With ACCESSCOLUMNS the column
// under the end of the selection decides between the two addresses; without it the fetch address
// is given wherever the caret stands.
uint32_t CTrView::CaretAddress(bool accessColumns) const {
    uint32_t fetch = 0xFFFFFFFFu, access = 0xFFFFFFFFu;
    if (!LineAddresses(CaretRow(), &fetch, &access)) return 0xFFFFFFFFu;
    if (!accessColumns) return fetch;
    VcCaretCell cell{-1, 0, 0};
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&cell));
    TrcDisplayItems items{};
    trcDispItemsGet(m_hWnd, &items);
    return dbtrcprnColumnAt(&items, modeOf(m_hWnd), cell.selEnd) == 2 ? access : fetch;
}

void CTrView::OnJump(UINT id) {
    const uint32_t a = CaretAddress(id == ID_JUMP_MEMORY || id == ID_JUMP_COVERAGE);
    HWND shown{};
    // The marker for no address and an address beyond the memory are both stopped here, leaving
    // SHOWN null. The beep below therefore covers these cases as well as a window that could not
    // be shown.
    if (a != 0xFFFFFFFFu && a <= bnkGetMaxAddr()) {
        if (id == ID_JUMP_SOURCE)
            shown = srcJumpToAddress(a, 1);
        else if (id == ID_JUMP_ASSEMBLE)
            shown = dasJumpToAddress(a, 1);
        else if (id == ID_JUMP_MEMORY)
            shown = mmJumpToAddress(a, 1);
        else
            shown = cvwOpenAt(a, 1);
    }
    if (!shown) ::MessageBeep(0);
}

void CTrView::OnPickUp(UINT id) {
    // The menu id is stored as the pick-up command itself, which lets OnInitMenuMsg use the stored
    // word to place the radio mark.
    trcSetPaneCommand(m_hWnd, uint16_t(id));
    if (id == ID_TRC_PICKUP_SEARCH) {
        TrcSearchCond c{};
        trcSearchCondGet(m_hWnd, &c);
        // The condition is passed as bytes from its status field on, so the fields before it are
        // left out. The order of the fields from there must stay as dbTrcDllSetSearch reads them.
        dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status));
    }
    SetButtons();
    RenewTitle();
    Refresh();
    // A search dialog that is already open has to follow the new setting. Settings other than
    // search and snap put it into its find mode.
    if (CTraceSearchDlg* d = trcSearchGetDlg())
        d->SetMode(id == ID_TRC_PICKUP_SEARCH ? TRC_SEARCH_PICKUP
                   : id == ID_TRC_PICKUP_SNAP ? TRC_SEARCH_SNAP
                                              : TRC_SEARCH_FIND);
}

void CTrView::OnSyncToggle(UINT id) {
    uint8_t* p = wregGetData(WREG_KIND_TRACE, m_hWnd);
    if (!p) return;
    TrcWndData d;
    // The registry gives bare bytes, so the words are copied out, changed and copied back rather
    // than read through a cast pointer.
    std::memcpy(&d, p, sizeof d);
    uint16_t& w = d.sync[id - ID_TRC_SYNC_SOURCE];
    // Bit 8 is the switch and the low bits are kept: 2 becomes 10, and 10 becomes 2 again.
    w = (w & ~3u) == 8 ? uint16_t(w & ~8u) : uint16_t(w | 8u);
    std::memcpy(p, &d, sizeof d);
}

void CTrView::OnSelect() {
    const uint16_t before = trcPaneData(m_hWnd).pickUp;
    if (trcDataSelectRun(m_hWnd) != IDOK) return;
    SetButtons();
    RenewTitle();
    // With the pick-up unchanged the cached lines still hold, so it is enough to lay out the page
    // again. A new pick-up selects other frames, which calls for the reset in Refresh.
    if (trcPaneData(m_hWnd).pickUp == before) {
        GotoBottom();
        RedrawAll();
    } else {
        Refresh();
    }
}

void CTrView::RenewTitle() {
    Layout();
    ::SendMessageA(Grid(IDC_TRC_TITLE), VCM_REDRAWALL, 0, 0);
    ::InvalidateRect(Grid(IDC_TRC_TITLE), nullptr, FALSE);
}

// Handles the start, stop and clear of the trace. A start does not move the pane, while a stop or
// a clear goes to the bottom. The refresh comes before the change of run state, which then sets
// the buttons.
LRESULT CTrView::OnTarget(UINT msg) {
    CMdiWndBase* f = GetFrame();
    if (f && ::IsIconic(f->m_hWnd)) {
        g_refreshPending = true;
        return 0;
    }
    // A repeated start message changes nothing, so the cached data is not thrown away for it.
    if (msg == WM_FR_TRACEON && m_running) return 0;
    Refresh(msg != WM_FR_TRACEON);
    if (msg == WM_FR_TRACEON)
        OnFrBeforeRun();
    else
        OnFrAfterStop();
    return 0;
}

LRESULT CTrView::OnRefreshMsg(WPARAM, LPARAM) {
    Refresh();
    return 0;
}

// Events, breakpoints and symbols can change the marks, so this column is drawn again and the
// caret and page stay put.
LRESULT CTrView::OnMarksChanged(WPARAM, LPARAM) {
    ::SendMessageA(Grid(IDC_TRC_MARK), VCM_REDRAWALL, 0, 0);
    ::InvalidateRect(Grid(IDC_TRC_MARK), nullptr, FALSE);
    return 0;
}

LRESULT CTrView::OnTitleChangedMsg(WPARAM, LPARAM) {
    RenewTitle();
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_REDRAWALL, 0, 0);
    return 0;
}

LRESULT CTrView::OnOptionsChangedMsg(WPARAM, LPARAM) {
    dasSetAsmMode();
    RenewTitle();
    // The frame passes this message back to the view, which then refreshes as after a stop. It is
    // posted, so the work is done after the present message has been handled.
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_FR_TRACEOFF, 0, 0);
    return 0;
}

// Sets the entries each time a menu is about to open, so nothing else has to keep them up to date.
// The context menu uses it too, with its own popup handle.
LRESULT CTrView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU m = HMENU(uint32_t(wp));
    if (!m) return 0;
    auto state = [&](UINT id, bool on) {
        ::EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    const TrcWndData d = trcPaneData(m_hWnd);
    const bool stat = IsStatic(), running = cpuIsRunning() != 0;
    ::CheckMenuRadioItem(m, ID_WINDOW_ACTIVE, ID_WINDOW_STATIC,
                         stat ? ID_WINDOW_STATIC : ID_WINDOW_ACTIVE, MF_BYCOMMAND);
    state(ID_WINDOW_STATIC, !stat);
    state(ID_WINDOW_ACTIVE, stat);
    const bool snap = d.pickUp == TRC_CMD_PICKUP_SNAP || d.pickUp == TRC_CMD_PICKUP_FOURTH;
    // In a Static pane the entry depends on whether a search is running, otherwise on the pick-up
    // setting as for the button. A running processor switches it off in both.
    state(ID_VIEW_SEARCH, !running && (stat ? !trcSearchIsRunning() : !snap));
    for (UINT id : {UINT(ID_TRC_MOVE), UINT(ID_TRC_MIX), UINT(ID_TRC_SELECT),
                    UINT(ID_TRC_PICKUP_OFF), UINT(ID_TRC_PICKUP_SEARCH)})
        state(id, !running && !stat);
    state(ID_TRC_PICKUP_SNAP, !running && !stat && guiIsFeatureOn(64));
    for (UINT id = ID_TRC_SYNC_SOURCE; id <= ID_TRC_SYNC_COVERAGE; ++id)
        state(id, !stat && (id != ID_TRC_SYNC_COVERAGE || guiIsFeatureOn(1)));
    state(ID_JUMP_ASSEMBLE, true);
    state(ID_JUMP_MEMORY, true);
    ::CheckMenuItem(m, ID_TRC_MIX, MF_BYCOMMAND | ((d.mix & 8) ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuRadioItem(m, ID_TRC_PICKUP_OFF, ID_TRC_PICKUP_SNAP + 1, d.pickUp, MF_BYCOMMAND);
    for (UINT i = 0; i < 4; ++i)
        ::CheckMenuItem(m, ID_TRC_SYNC_SOURCE + i,
                        MF_BYCOMMAND | ((d.sync[i] & 8) ? MF_CHECKED : MF_UNCHECKED));
    return 0;
}

LRESULT CTrView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    POINT point{};
    // Points that are not the view's own go to the default handling.
    if (!contextPointIn(m_hWnd, lp, &point)) return Default();
    trackContextMenu(m_hWnd, IDR_TRC_CONTEXT, IDR_TRC_CONTEXT_JP, point,
                     [&](HMENU popup) { OnInitMenuMsg(WPARAM(popup.v), 0); });
    return 0;
}

void CTrView::OnSize(UINT, int, int cy) {
    Default();
    if (!m_started) return;
    Layout();
    const int32_t page = PageRows();
    if (g_refreshPending) {
        // Cleared before the message is posted, so that a second size message in between does not
        // ask for the same refresh again.
        g_refreshPending = false;
        if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_FR_TRACEOFF, 0, 0);
    } else if (frameCount(m_hWnd) > 0 && !IsStatic()) {
        // With the same number of rows on the page, all three grids are set to the main grid's top
        // row, which brings them back in line. A height of zero is left out, as there is no page
        // to align.
        if (page == m_lastPage && cy != 0) {
            const auto top = int32_t(::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETTOPROW, 0, 0));
            ScrollAllTo(top);
        }
        RedrawAll();
    }
    m_lastPage = page;
}

void CTrView::OnDestroy() {
    // The Static copy goes with the window (unregistering counts the mode).
    if (const HGLOBAL h = copyOf(m_hWnd)) {
        // The handle is taken out of the registry before the memory is freed, so copyOf cannot
        // return a freed one.
        void* none = nullptr;
        wregSetExtra(WREG_KIND_TRACE, m_hWnd, &none);
        GlobalFree(h);
    }
    wregUnregister(WREG_KIND_TRACE, m_hWnd);
    CMdiViewBase::OnDestroy();
}

void CTrView::OnRefresh() {
    Refresh();
}

void CTrView::OnStopButton() {
    ::SetFocus(Grid(IDC_TRC_LINES));
}

void CTrView::OnSearch() {
    TrcSearchCond c{};
    trcSearchCondGet(m_hWnd, &c);
    // Stored before the dialog is opened, so that the condition it finds already has the mode that
    // fits the pane's pick-up.
    c.mode = trcPaneData(m_hWnd).pickUp == TRC_CMD_PICKUP_OFF ? TRC_SEARCH_FIND : TRC_SEARCH_PICKUP;
    trcSearchCondPut(m_hWnd, &c);
    trcSearchOpen(m_hWnd);
}

void CTrView::OnSearchUp() {
    trcSearchNext(m_hWnd, IDC_TRC_SEARCHUP);
}

void CTrView::OnSearchDown() {
    trcSearchNext(m_hWnd, IDC_TRC_SEARCHDOWN);
}

// Moves to the frame of a match and marks its row over the full width. The row is read after the
// move, because GotoTarget is what decides on which line the frame stands.
void CTrView::ShowFound(uint32_t frame) {
    GotoTarget(DBTRC_ORG_FRAME, frame);
    const int32_t row = CaretRow();
    if (row < TRC_PANE_BASE) return;
    VcCaretCell cell{row, 0, VC_MAXCHARS};
    vcBeginEdit(Grid(IDC_TRC_LINES), 0x8003, &cell);
    RedrawAll();
}

// Finds the frame at the caret, or the nearest one beyond it in the direction given. It needs a
// caret in the grid and does not fall back to the current row. FRAME is set just when it returns
// true.
bool CTrView::CaretFrame(bool down, uint32_t* frame) const {
    const auto caret = int32_t(::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETCARETROW, 0, 0));
    if (caret < TRC_PANE_BASE) return false;
    const uint16_t mode = modeOf(m_hWnd);
    VcRange range{TRC_PANE_BASE, 0};
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&range));
    for (int32_t row = caret; row >= range.first && row < range.first + range.count;
         row += down ? 1 : -1) {
        TrcViewLine l{};
        if (dbTrcDatGetLine(mode, uint32_t(row), m_hWnd, &l) != 0) return false;
        switch (l.kind) {
        case TRC_LINE_BUS:
            if (!(l.bus.valid & 2)) continue;
            *frame = l.bus.frame;
            return true;
        case TRC_LINE_SNAP:
            *frame = l.snap.frame;
            return true;
        case TRC_LINE_BREAK:
            *frame = l.brk.frame;
            return true;
        case TRC_LINE_SOURCE:
            continue;
        default:
            return false;
        }
    }
    return false;
}

void CTrView::OnMix() {
    trcSetPaneCommand(m_hWnd, TRC_CMD_MIX);
    SetButtons();
    RenewTitle();
    Refresh();
}

void CTrView::OnClear() {
    // The trace window is refreshed by trcClearTrace itself. What is left is to give the focus
    // back, which is not done after an error.
    if (trcClearTrace(m_hWnd) == 0) ::SetFocus(Grid(IDC_TRC_LINES));
}

void CTrView::OnMove() {
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_FR_MOVECMD, 0, 0);
}

void CTrView::OnFileClose() {
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
}

// ---- The frame ----

BEGIN_MESSAGE_MAP(CTrWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommandMsg)
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_CPURESET, OnResetMsg<WM_FR_CPURESET>)
ON_MESSAGE(WM_FR_DBGRESET, OnResetMsg<WM_FR_DBGRESET>)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnResetMsg<WM_FR_AFTERDOWNLOAD>)
ON_MESSAGE(WM_FR_EVTCHANGED, OnResetMsg<WM_FR_EVTCHANGED>)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnResetMsg<WM_FR_EVTCHANGED2>)
ON_MESSAGE(WM_FR_BRKCHANGED, OnResetMsg<WM_FR_BRKCHANGED>)
ON_MESSAGE(WM_FR_TRACEON, OnTraceStateMsg<WM_FR_TRACEON>)
ON_MESSAGE(WM_FR_TRACEOFF, OnTraceStateMsg<WM_FR_TRACEOFF>)
ON_MESSAGE(WM_FR_TRACECLEARED, OnForwardToView<WM_FR_TRACECLEARED>)
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnForwardToView<WM_FR_EXTOPTCHANGED>)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_MESSAGE(WM_FR_MOVECMD, OnMoveCmdMsg)
ON_MESSAGE(WM_FR_GETCURSORADDR, OnCursorAddrMsg)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_COMMAND(ID_VIEW_SEARCH, OnViewCommandFixed<ID_VIEW_SEARCH>)
ON_COMMAND(ID_TRC_MIX, OnViewCommandFixed<ID_TRC_MIX>)
ON_COMMAND(ID_TRC_MOVE, OnViewCommandFixed<ID_TRC_MOVE>)
ON_COMMAND(ID_TRC_SELECT, OnViewCommandFixed<ID_TRC_SELECT>)
ON_COMMAND(ID_WINDOW_REFRESH, OnViewCommandFixed<ID_WINDOW_REFRESH>)
ON_COMMAND(ID_FILE_CLOSE, OnViewCommandFixed<ID_FILE_CLOSE>)
ON_COMMAND_RANGE(ID_TRC_PICKUP_OFF, ID_TRC_SYNC_COVERAGE, OnViewCommand)
ON_COMMAND_RANGE(ID_JUMP_SOURCE, ID_JUMP_MEMORY, OnViewCommand)
ON_COMMAND_RANGE(ID_WINDOW_ACTIVE, ID_TRC_STATIC, OnViewCommand)
END_MESSAGE_MAP()

CTrWnd::CTrWnd() : CMdiWndBase(MDI_KIND_TRACE) {}

CTrView* CTrWnd::View() const {
    return dynamic_cast<CTrView*>(GetViewObject());
}

int CTrWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    // Done before the view is created, because the view counts the frames and lays out its first
    // page while its dialog is being set up.
    dbTrcDatReset(4, HWND());
    auto* view = new CTrView;
    if (!view->CreateView(m_hWnd, TRC_PANE_BASE)) {
        delete view;
        SendMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    view->ShowWindow(SW_SHOW);
    return 0;
}

void CTrWnd::OnViewCommand(UINT id) {
    if (m_viewHwnd) ::SendMessageA(m_viewHwnd, WM_COMMAND, id, 0);
}

LRESULT CTrWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    // LP is the window being activated. When it is this one, the keyboard goes straight to the
    // line grid.
    if (HWND(uint32_t(lp)) == m_hWnd && m_viewHwnd)
        if (HWND g = ::GetDlgItem(m_viewHwnd, IDC_TRC_LINES)) ::SetFocus(g);
    return r;
}

LRESULT CTrWnd::OnReset(UINT msg, WPARAM wp, LPARAM lp) {
    int reason = 7;
    if (msg == WM_FR_CPURESET)
        reason = 1;
    else if (msg == WM_FR_DBGRESET)
        reason = 2;
    else if (msg == WM_FR_AFTERDOWNLOAD)
        reason = 6;
    // The data is reset before the message reaches the view, so what the view draws in answer is
    // read anew. The event and breakpoint messages share the reason 7.
    dbTrcDatReset(reason, m_viewHwnd);
    return SendToView(msg, wp, lp);
}

// The size kept while the tracer runs.
LRESULT CTrWnd::OnTraceState(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_FR_TRACEON) {
        RECT rc{};
        ::GetWindowRect(m_hWnd, &rc);
        m_keptSize = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    }
    return SendToView(msg, wp, lp);
}

void CTrWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    CMdiWndBase::OnGetMinMaxInfo(info);
    // The same 150 serves in SizeRefused to tell a real kept size from one that has not been set.
    info->ptMinTrackSize = POINT{150, 150};
}

void CTrWnd::OnSize(UINT type, int cx, int cy) {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    const SIZE now{rc.right - rc.left, rc.bottom - rc.top};
    if (SizeRefused(type, now)) {
        // Put back: a resize while the tracer runs is refused.
        m_putBack = true;
        ::SetWindowPos(m_hWnd, HWND(), 0, 0, m_keptSize.cx, m_keptSize.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_putBack = false;
        return;
    }
    // Not updated while the tracer runs, as it is then the size to go back to.
    if (type != SIZE_MINIMIZED && !cpuIsTraceOn()) m_keptSize = now;
    CMdiWndBase::OnSize(type, cx, cy);
    // Restored: a refresh asked while minimised is done now.
    if (type != SIZE_MINIMIZED && g_refreshPending) {
        g_refreshPending = false;
        ::PostMessageA(m_hWnd, WM_FR_TRACEOFF, 0, 0);
    }
    if (GetMode() == MDI_MODE_ACTIVE) guiSaveDlgPlacement(m_hWnd, TRC_PLACEMENT);
}

void CTrWnd::OnClose() {
    // A Static window does not save its place, so the stored one stays that of the active trace
    // window.
    if (GetMode() == MDI_MODE_ACTIVE) guiSaveDlgPlacement(m_hWnd, TRC_PLACEMENT);
    CMdiWndBase::OnClose();
}

LRESULT CTrWnd::OnSysCommandMsg(WPARAM wp, LPARAM) {
    // The system uses the low four bits of the command for itself, so they are masked off.
    // Maximising has to be stopped here, because SizeRefused lets a maximised size through.
    if ((wp & 0xFFF0) == SC_MAXIMIZE && cpuIsTraceOn()) return 0;
    return Default();
}

LRESULT CTrWnd::OnMoveCmdMsg(WPARAM, LPARAM) {
    char text[VC_MAXCHARS + 1] = "";
    if (m_viewHwnd) {
        const HWND g = ::GetDlgItem(m_viewHwnd, IDC_TRC_LINES);
        if (::SendMessageA(g, VCM_GETSELTEXT, VC_MAXCHARS, reinterpret_cast<LPARAM>(text)) == -1)
            text[0] = 0;
    }
    // The dialog is offered at most the first eight characters of the selection as the position.
    text[8] = 0;
    trcShowPosition(text, 1);
    return 0;
}

// Gives the address both ways: through the pointer in LP, if there is one, and as a result of 0,
// or -1 when the caret's line has none.
LRESULT CTrWnd::OnCursorAddrMsg(WPARAM, LPARAM lp) {
    CTrView* v = View();
    const uint32_t a = v ? v->CaretAddress(true) : 0xFFFFFFFFu;
    if (lp) *reinterpret_cast<uint32_t*>(lp) = a;
    return a == 0xFFFFFFFFu ? -1 : 0;
}

void CTrWnd::OnSaveAs() {
    CDbgFileDlg dlg(FDLG_TRACE, FALSE);
    if (dlg.DoModal() != IDOK) return;
    const uint16_t mode = modeOf(m_viewHwnd);
    uint32_t first = 0, last = 0;
    dbTrcDllGetRange(mode, &first, &last);
    fdlgRangeValue v{first, last, 0};
    fdlgEvalKindRange(FDLG_TRACE, &v);
    const fdlgRange* r = fdlgGetKindRange(FDLG_TRACE);
    if (r && r->mode == FDLG_RANGE_SHOT) {
        // The frames at the first and the last line shown.
        first = last = 0;
        const HWND marks = ::GetDlgItem(m_viewHwnd, IDC_TRC_MARK);
        VcRange rows{0, 0};
        ::SendMessageA(marks, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&rows));
        if (rows.count > 0) {
            auto top = uint32_t(::SendMessageA(marks, VCM_GETTOPROW, 0, 0));
            auto bottom = uint32_t(::SendMessageA(marks, VCM_GETBOTTOMROW, 0, 0));
            // The two results start at 0, so an end whose line has no frame to give stays 0.
            dbTrcDatLineToFrame(mode, &top, m_viewHwnd, &first);
            dbTrcDatLineToFrame(mode, &bottom, m_viewHwnd, &last);
        }
    } else if (r && r->mode != FDLG_RANGE_ALL) {
        // The start is clamped first and then bounds the end, so the range cannot be reversed. In
        // frames 100 to 900, 50 to 400 becomes 100 to 400, and 500 to 200 becomes the single frame
        // 500.
        first = std::clamp(v.start, first, last);
        last = std::clamp(v.end, first, last);
    }
    const int rc = dbtrcprnSaveView(m_hWnd, m_viewHwnd, static_cast<const char*>(dlg.GetPathName()),
                                    first, last);
    if (rc) msgError(m_hWnd, rc, 0);
}

// True when the window must go back to the size it had at the start of the trace. Minimising,
// maximising and the putting back itself are let through, and a kept size under 150 counts as not
// set.
bool CTrWnd::SizeRefused(UINT type, SIZE now) const {
    if (!cpuIsTraceOn() || type == SIZE_MINIMIZED || type == SIZE_MAXIMIZED || m_putBack)
        return false;
    if (m_keptSize.cx < 150 || m_keptSize.cy < 150) return false;
    return now.cx != m_keptSize.cx || now.cy != m_keptSize.cy;
}

// ---- Entry points ----

HWND trcGetWindow() {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    return w ? w->m_hWnd : HWND();
}

std::string trcCaretProbe() {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    if (!w) return "";
    const HWND lines = ::GetDlgItem(w->GetViewHwnd(), IDC_TRC_LINES);
    VcCaretCell c{-1, 0, 0};
    ::SendMessageA(lines, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
    TrcViewLine l{};
    uint16_t mode = TRC_MODE_CACHE;
    trcGetModeWord(w->GetViewHwnd(), &mode);
    const bool got = c.row >= TRC_PANE_BASE &&
                     dbTrcDatGetLine(mode, uint32_t(c.row), w->GetViewHwnd(), &l) == 0 &&
                     l.kind == TRC_LINE_BUS;
    char t[96];
    // Four fields: the frame, both ends of the selection and the frame count, as in 840|0|8|1200.
    // The frame is -1 when the caret is not on a bus line.
    std::snprintf(t, sizeof t, "%ld|%u|%u|%lu", got ? long(l.bus.frame) : -1L, unsigned(c.selStart),
                  unsigned(c.selEnd), static_cast<unsigned long>(frameCount(w->GetViewHwnd())));
    return t;
}

std::string trcShownRows() {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    if (!w) return "";
    const HWND view = w->GetViewHwnd();
    auto text = [&](int id, int32_t row) {
        char buf[VC_MAXCHARS + 1] = "";
        VcRowTextReq r{row, sizeof buf, buf};
        ::SendMessageA(::GetDlgItem(view, id), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
        return std::string(buf);
    };
    const HWND lines = ::GetDlgItem(view, IDC_TRC_LINES);
    const auto top = int32_t(::SendMessageA(lines, VCM_GETTOPROW, 0, 0));
    VcRange rows{0, 0};
    ::SendMessageA(lines, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&rows));
    const auto bottom = std::min(int32_t(::SendMessageA(lines, VCM_GETBOTTOMROW, 0, 0)),
                                 rows.first + rows.count - 1);
    std::string out = text(IDC_TRC_TITLE, 0);
    for (int32_t row = top; row <= bottom && row >= TRC_PANE_BASE; ++row) {
        char buf[VC_MAXCHARS + 1] = "";
        // The line provider is called directly, as a paint but without a device context. Nothing
        // is drawn, and the colour it chose can be read from the request, which the grid's own
        // text message does not give.
        VcRowRequest req{};
        req.grid = lines;
        req.row = row;
        req.text = buf;
        req.colours.text = TRC_BLACK;
        trcGridLine(&req, VC_PAINTROW);
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06X", unsigned(req.colours.text & 0xFFFFFF));
        out += "\n" + text(IDC_TRC_MARK, row) + "|" + text(IDC_TRC_SOURCE, row) + "|" +
               text(IDC_TRC_LINES, row) + "|" + colour;
    }
    return out;
}

// Gives the defaults to callers that need them before any trace window has been opened.
uint8_t* trcDefaultWndData() {
    const TrcWndData defaults{TRC_CMD_PICKUP_OFF, 0, {0, 0, 0, 0}};
    if (!g_defaults[0] && !g_defaults[1]) std::memcpy(g_defaults, &defaults, sizeof defaults);
    return g_defaults;
}

HWND trcOpenWindowAt(const RECT* rect, int show) {
    static bool probed = false;
    // The probes are registered with the first window and once per run; they look the window up
    // when called, so they serve later windows too.
    if (!probed) {
        mvxProbeValue("trcrows", trcShownRows);
        mvxProbeValue("trccaret", trcCaretProbe);
        probed = true;
    }
    auto* w = new CTrWnd;
    const HWND frame = w->CreateChild(0, rect, show == 1 ? 1 : 0);
    if (!frame) {
        delete w;
        return HWND();
    }
    w->UpdateTitle(nullptr);
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    // A maximised window is first created at its normal size and then enlarged.
    if (show == 2) ::ShowWindow(frame, SW_MAXIMIZE);
    return frame;
}

HWND trcOpenWindow() {
    if (HWND w = trcGetWindow()) {
        if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w.v), 0);
        return w;
    }
    return trcOpenWindowAt(nullptr, 0);
}

HWND trcGotoPosition(uint32_t kind, const char* text, int) {
    const HWND frame = trcGetWindow();
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    auto* view = w ? dynamic_cast<CTrView*>(w->GetViewObject()) : nullptr;
    if (!view) return frame;
    const HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    uint32_t frameNo = 0;
    // Just a frame target reads the text, as a decimal number. A text without digits gives 0,
    // which GotoTarget takes to the top of the trace.
    if (kind == DBTRC_ORG_FRAME && text) frameNo = uint32_t(std::strtoul(text, nullptr, 10));
    view->GotoTarget(uint8_t(kind), frameNo);
    SetCursor(old);
    return frame;
}

// With ASK the user picks the position in the dialog, and a null handle is returned if it does not
// end with 0. Without it an open window is simply raised where it stands, and a newly opened one
// is taken to the bottom.
HWND trcShowPosition(const char* text, int ask) {
    TrcMoveTarget target{};
    std::snprintf(target.text, sizeof target.text, "%s", text ? text : "");
    target.kind = DBTRC_ORG_BOTTOM;
    if (ask) {
        if (trcMoveDialogRun(appMainWnd(), &target) != 0) return HWND();
    } else if (const HWND w = trcGetWindow()) {
        if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w.v), 0);
        return w;
    }
    if (!trcOpenWindow()) return HWND();
    return trcGotoPosition(target.kind, target.text, ask);
}

LRESULT trcSendToWindow(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND w = trcGetWindow()) {
        ::SendMessageA(w, msg, wp, lp);
        return 0;
    }
    // With no window to tell, a stop or a clear is remembered, and the next view resets its data
    // when it opens. Other messages are dropped.
    if (msg == WM_FR_TRACEOFF || msg == WM_FR_TRACECLEARED) g_refreshPending = true;
    return 0;
}

// Clears the trace and tells the window, if one is open. Where no trace is available it returns 0
// without doing anything, so callers see no error; a failed clear is reported here and its code
// returned.
int trcClearTrace(HWND owner) {
    if (!trcIsTraceAvailable()) return 0;
    if (const ErrCode rc = BrkTrcClear()) {
        msgError(owner, int(rc), 0);
        return int(rc);
    }
    trcSendToWindow(WM_FR_TRACECLEARED, 0, 0);
    return 0;
}
