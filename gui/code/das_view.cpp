// The disassembly view: rows over the line cache, Show Address, the virtual
// rows, line assembly and Write in, and the broadcasts it follows.
#include "das_view.h"

#include "das_asm.h"
#include "das_frame.h"
#include "das_search.h"
#include "mm_access.h"
#include "mm_frame.h"
#include "src_break.h"
#include "src_commands.h"
#include "src_draw.h"
#include "src_tip.h"
#include "src_frame.h"
#include "src_pos.h"
#include "src_search.h"
#include "view_menu.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/printjob.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/connect.h"

#include <va_dialogs.h>
#include <va_view.h>
#include "session/run.h"
#include "util/nodelist.h"
#include "util/utl.h"
#include "util/wreg.h"

#include <rg_model.h>
#include <bnk_rules.h>
#include <dbgopt.h>
#include <evt_list.h>
#include <extopt.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <prjkeys.h>
#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum { kLeft = 2, kGap = 2 };
enum : int { E_NOT_FOUND = 0xB01D, E_RUNNING = 0x7001 };

// One menu state table, handed to the window registry by every disassembly view.
uint8_t g_states[WREG_MENU_ENTRIES];
uint32_t g_lastPc = 0; // the last PC any view saw

// Without a main frame the answer is 0, which is also a valid address.
uint32_t stopPc() {
    CMvFrmCore* core = frmCore();
    return core ? core->GetStopPc() : 0;
}

// A stock font, so the views share it and nobody deletes it.
HFONT viewFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

// Typing only from the mnemonic column on, in overwrite.
int editKey(HWND, uint16_t*, VcEditKey* edit) {
    // AssembleRow cuts the text at this column, so typing before it could have no effect.
    // Overwriting keeps the columns behind the caret in place.
    if (!edit || edit->caret < DAS_EDIT_COLUMN) {
        MessageBeep(0);
        return VCE_REFUSE;
    }
    return VCE_OVERWRITE;
}

// The grids call their row callbacks around a paint pass as well as for single rows. The begin
// call loads the rows into the cache. A nonzero answer tells the caller that there is no row to
// fill.
int passRows(CDaView* v, VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN) {
        v->NeedRows(req->firstRow, req->lastRow);
        return 1;
    }
    return code == VC_PAINTEND;
}

// Describes the whole row as a single colour run starting at column 0.
void oneRun(VcRowRequest* req, int columns, COLORREF text, COLORREF back) {
    req->colours.runCount = 1;
    req->colours.runs[0] = VcRun{0, columns, text, back};
}

int markRow(VcRowRequest* req, int code) {
    CDaView* v = dasViewOfGrid(req->grid);
    if (!v || passRows(v, req, code)) return -1;
    const uint32_t a = v->RowToAddress(req->row);
    // The mark text is written straight into the row and cut to the two columns this grid has.
    // Rows without a mark get a light grey "*" as a place to click.
    COLORREF colour = srcMarkText(req->text, dbEvtGetAddrMarks(a));
    req->text[2] = 0;
    if (!req->text[0]) {
        strcpy(req->text, "*");
        colour = SRC_LIGHTGREY;
    }
    oneRun(req, 2, colour, uiGetViewBkColor());
    return 0;
}

int pcRow(VcRowRequest* req, int code) {
    CDaView* v = dasViewOfGrid(req->grid);
    if (!v || passRows(v, req, code)) return -1;
    req->text[0] = 0;
    // The row must be in the cache, because RowToAddress answers 0 for rows before it and
    // estimates those behind it; a PC of 0 would otherwise mark rows that show no line.
    if (!cpuIsRunning() && v->LineOfRow(req->row) >= 0 && v->RowToAddress(req->row) == stopPc())
        strcpy(req->text, ">");
    return 0;
}

// A line counts as executed when all its bytes, up to eight, have bit 0 set in their marks; one
// unset byte is enough to say no. The marks come from the block read for the paint pass if it
// covers the line, otherwise they are read for this line alone.
bool executed(CDaView* v, int32_t row) {
    if (!guiIsFeatureOn(1)) return false;
    const int i = v->LineOfRow(row);
    if (i < 0) return false;
    const daLine& l = v->Cache().Line(i);
    uint8_t marks[8] = {}, spare[8] = {};
    if (!v->PaintedExecMarks(l.address, l.length, marks) &&
        mmReadExecMarks(l.address, l.length, marks, spare) != 0)
        return false;
    for (int k = 0; k < l.length && k < 8; ++k)
        if (!(marks[k] & 1)) return false;
    return true;
}

int addressRow(VcRowRequest* req, int code) {
    CDaView* v = dasViewOfGrid(req->grid);
    if (!v) return -1;
    // Does the work of passRows itself, because the execution marks can only be read in one block
    // after the rows are loaded. The end call drops the block so that the next pass sees fresh
    // marks.
    if (code == VC_PAINTBEGIN) {
        v->NeedRows(req->firstRow, req->lastRow);
        v->ReadExecMarks(req->firstRow, req->lastRow);
        return -1;
    }
    if (code == VC_PAINTEND) {
        v->ReadExecMarks(-1, -1);
        return -1;
    }
    snprintf(req->text, VC_MAXCHARS + 1, "%0*X", bnkAddrDigits(),
             static_cast<unsigned>(v->RowToAddress(req->row)));
    // A request for the plain text needs no colour, so the lookup of the marks is skipped.
    const COLORREF back = code == VC_ROWTEXT      ? uiGetViewBkColor()
                          : executed(v, req->row) ? COLORREF(SRC_YELLOW)
                                                  : uiGetViewBkColor();
    oneRun(req, bnkAddrDigitsB(), SRC_BLACK, back);
    return 0;
}

int textRow(VcRowRequest* req, int code) {
    CDaView* v = dasViewOfGrid(req->grid);
    if (!v || passRows(v, req, code)) return -1;
    req->text[0] = 0;
    const int i = v->LineOfRow(req->row);
    const uint32_t a = v->RowToAddress(req->row);
    if (i >= 0) snprintf(req->text, DAS_TEXT_COLUMNS + 1, "%s", v->Cache().FormatLine(i).c_str());
    // Callers that want only the text find the row's address as four raw bytes behind the
    // terminator. It is copied byte by byte since that place need not be aligned.
    if (code == VC_ROWTEXT) {
        memcpy(req->text + strlen(req->text) + 1, &a, sizeof a);
        return 0;
    }
    req->colours.text = SRC_BLACK;
    req->colours.back = uiGetViewBkColor();
    char mark[11];
    const COLORREF c = srcMarkText(mark, dbEvtGetAddrMarks(a));
    // The later test wins: a line at the stop PC is yellow even when it also carries a break mark.
    if (c == SRC_RED || c == SRC_GREEN || c == SRC_BLUE) req->colours.back = SRC_RED;
    if (i >= 0 && !cpuIsRunning() && a == stopPc()) req->colours.back = SRC_YELLOW;
    // For lines with state bit 0x80 the text from the edit column on is drawn in red, over
    // whatever background was chosen above.
    if (i >= 0 && (v->Cache().Line(i).state & 0x80))
        oneRun(req, DAS_TEXT_COLUMNS - DAS_EDIT_COLUMN, SRC_RED, req->colours.back),
            req->colours.runs[0].start = DAS_EDIT_COLUMN;
    return 0;
}

int spareRow(VcRowRequest*, int code) {
    return code == VC_PAINTBEGIN || code == VC_PAINTEND ? -1 : 0;
}

// What differs between the grids; OnInitDialog fills in the settings they have in common.
struct GridSetup {
    int id;
    VcLineCallback callback;
    uint32_t style;
    uint32_t frame;
};

// The text grid is the one that can be edited. The address grid can start a drag, and the PC grid
// reports double clicks for running to a row.
const GridSetup kGrids[] = {
    {IDC_DAS_MARKS, markRow, VCS_LIST, VCF_BORDER},
    {IDC_DAS_PC, pcRow, VCS_DBLCLKNOTIFY, VCF_BORDER},
    {IDC_DAS_ADDRESS, addressRow, VCS_DRAGSOURCE, VCF_BORDER},
    {IDC_DAS_TEXT, textRow, VCS_EDIT, 0x331},
    {IDC_DAS_SPARE, spareRow, VCS_LIST, 0x111},
};

const int kAllGrids[] = {IDC_DAS_MARKS, IDC_DAS_PC, IDC_DAS_ADDRESS, IDC_DAS_TEXT, IDC_DAS_SPARE};

// These commands start the program again by themselves, so OnFrAfterStop keeps the buttons
// disabled at each of their stops.
bool goGoRun() {
    const UINT cmd = runGetRepeatCommand();
    return cmd == ID_RUN_GOGO || cmd == ID_RUN_SLOWMOTION;
}

} // namespace

// ---- The patch list ----

void CDaPatchList::Add(const daPatch& p) {
    // A new patch replaces those that start inside it: one at 0x100 with 3 bytes removes patches
    // at 0x100 and 0x102 but keeps one at 0x103. The end is 64 bits wide so it cannot wrap at the
    // top address. The order of entry is kept, so where patches still overlap WriteIn writes the
    // newest last.
    const uint64_t end = uint64_t(p.address) + p.length;
    m_list.erase(
        std::remove_if(m_list.begin(), m_list.end(),
                       [&](const daPatch& o) { return o.address >= p.address && o.address < end; }),
        m_list.end());
    m_list.push_back(p);
}

// A single refused line holds back the whole Write in, so the target never gets half of an edit.
bool CDaPatchList::AnyRefused() const {
    return std::any_of(m_list.begin(), m_list.end(),
                       [](const daPatch& p) { return p.refused != 0; });
}

BEGIN_MESSAGE_MAP(CDaView, CMdiViewBase)
ON_MESSAGE(WM_FR_SHOWADDR, OnShowAddrMsg)
ON_MESSAGE(WM_FR_GETCURSORADDR, OnGetCursorAddr)
ON_MESSAGE(WM_FR_BRKCHANGED, OnRedrawNote)
ON_MESSAGE(WM_FR_SYMLOADED, OnRedrawNote)
ON_MESSAGE(WM_FR_PRJLOADED, OnPrjLoaded)
ON_MESSAGE(WM_FR_EVTCHANGED, OnEventsChanged)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnEventsChanged)
ON_MESSAGE(WM_FR_SYMRESET, OnEventsChanged)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunNote)
ON_MESSAGE(WM_FR_CPURESET, OnCpuResetNote)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshNote)
ON_MESSAGE(WM_FR_DBGOPTCHANGED, OnOptionsChanged)
ON_MESSAGE(WM_FR_SAVESTATE, OnSaveState)
ON_MESSAGE(WM_FR_COVUPDATE, OnCoverageNote)
ON_MESSAGE(WM_FR_COVCLEARED, OnCoverageNote)
ON_MESSAGE(WM_DAS_SETPC, OnSetPc)
ON_MESSAGE(WM_DAS_NEXTROW, OnNextRow)
ON_MESSAGE(WM_DAS_GETTOP, OnGetTop)
ON_MESSAGE(WM_DAS_GETBOTTOM, OnGetBottom)
ON_MESSAGE(WM_DAS_CARETTOP, OnCaretTop)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_CLICK, OnMarkClick)
ON_MESSAGE(VCN_DBLCLK, OnPcDblClk)
ON_MESSAGE(VCN_PASTTOP, OnPastTop)
ON_MESSAGE(VCN_COMMIT, OnCommitNote)
ON_MESSAGE(VCN_CARET, OnCaretMoved)
ON_MESSAGE(VCN_RETURN, OnReturnNote)
ON_MESSAGE(VCN_ESCAPE, OnEscapeNote)
ON_MESSAGE(VCN_DRAGBEGIN, OnDragBegin)
ON_MESSAGE(VCN_DRAGQUERY, OnDragQuery)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_COMMAND(ID_EDIT_WRITEIN, OnWriteInCmd)
ON_COMMAND(ID_EDIT_RESTORE, OnRestoreCmd)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_SRC_REFRESH, OnRefresh)
ON_COMMAND(ID_VIEW_MOVE, OnMoveCmd)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_COMMAND(ID_WINDOW_STATIC, OnStatic)
ON_COMMAND(ID_JUMP_SOURCE, OnJumpSource)
ON_COMMAND(ID_JUMP_MEMORY, OnJumpMemory)
ON_COMMAND(ID_RUN_CHANGEPC, OnChangePc)
ON_COMMAND(ID_RUN_STARTHERE, OnStartHere)
ON_COMMAND(ID_RUN_COMEHERE, OnComeHere)
ON_COMMAND(ID_RUN_BREAKPOINT, OnBreakPoint)
ON_COMMAND(ID_RUN_SWBREAKPOINT, OnSwBreakPoint)
ON_COMMAND(ID_DAS_EVENTINFO, OnEventInfo)
ON_MESSAGE(VCN_HOVER, OnHoverNote)
ON_WM_TIMER()
ON_COMMAND(ID_SRC_EXECCLEAR, OnExecClear)
ON_COMMAND(ID_SRC_ACCUMULATIVE, OnAccumulative)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_MESSAGE(WM_FIND_BEGIN, OnFindBeginMsg)
ON_COMMAND(ID_VIEW_SEARCH, OnSearchCmd)
ON_BN_CLICKED(IDC_SRC_SEARCH, OnSearchCmd)
ON_BN_CLICKED(IDC_SRC_BACK, OnSearchBack)
ON_BN_CLICKED(IDC_SRC_FORWARD, OnSearchForward)
ON_BN_CLICKED(IDC_SRC_STOPFORWARD, OnSearchStop)
ON_BN_CLICKED(IDC_SRC_STOPBACK, OnSearchStop)
ON_COMMAND(ID_VIEW_WATCH, OnViewWatch)
ON_BN_CLICKED(IDC_SRC_WATCH, OnViewWatch)
ON_COMMAND(ID_VIEW_QUICKWATCH, OnQuickWatch)
ON_BN_CLICKED(IDC_SRC_QUICK, OnQuickWatch)
END_MESSAGE_MAP()

CDaView::CDaView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = DAS_HELP_CONTEXT;
}

CDaView::~CDaView() = default;

CDaView* dasViewOfGrid(HWND grid) {
    return codeViewOfGrid<CDaView>(grid);
}

CDaView* dasViewOf(HWND wnd) {
    return codeViewOf<CDaView>(wnd);
}

uint32_t dasRowToAddress(HWND view, int32_t row) {
    CDaView* v = dasViewOf(view);
    return v ? v->RowToAddress(row) : 0;
}

BOOL CDaView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    wregRegister(WREG_KIND_DISASM, m_hWnd,
                 GetFrameMode() == MDI_MODE_STATIC ? WREG_STATIC : WREG_ACTIVE, g_states);
    const int top = dasLayoutButtonRow(m_hWnd);
    for (const GridSetup& g : kGrids) {
        HWND h = Grid(g.id);
        // The size is only a placeholder; LayoutGrids needs the font set by VCM_INIT below before
        // it can work out the real one.
        if (!h) continue;
        ::MoveWindow(h, kLeft, top, 40, 40, FALSE);
        VcSettings s{};
        s.lineCallback = g.callback;
        s.editCallback = editKey;
        s.style = g.style;
        s.frame = g.frame;
        s.editParam = DAS_EDIT_COLUMN;
        s.firstRow = 0;
        // No rows until the first ShowAddress sets the range.
        s.rowCount = 0;
        s.colCount = g.id == IDC_DAS_TEXT      ? DAS_TEXT_COLUMNS
                     : g.id == IDC_DAS_ADDRESS ? bnkAddrDigitsB()
                                               : 2;
        s.font = viewFont();
        ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
    if (HWND h = Grid(IDC_DAS_SPARE)) ::ShowWindow(h, SW_HIDE);
    if (HWND h = Grid(IDC_DAS_HISTORY)) ::ShowWindow(h, SW_HIDE);
    dasSetSearchButtons(m_hWnd, 1, 0);
    dasSetAsmMode();
    g_lastPc = stopPc();
    // After the loop, since without a font in the mark grid LayoutGrids returns at once.
    LayoutGrids();
    // A window opened during a run missed the broadcast that disables these buttons.
    if (cpuIsRunning())
        for (int id :
             {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD, IDC_SRC_STOPBACK, IDC_SRC_STOPFORWARD})
            ctlEnable(m_hWnd, id, FALSE);
    return TRUE;
}

void CDaView::UpdateTitle() {
    if (CMdiWndBase* f = GetFrame()) f->UpdateTitle(nullptr);
}

// ---- Rows ----

int CDaView::LineOfRow(int32_t row) const {
    const int64_t i = int64_t(row) - m_firstRow;
    return i >= 0 && i < m_cache.Count() ? int(i) : -1;
}

// Exact for cached rows, an estimate behind them, 0 before them or with an empty cache.
uint32_t CDaView::RowToAddress(int32_t row) const {
    const int64_t i = int64_t(row) - m_firstRow;
    if (m_cache.Empty() || i < 0) return 0;
    if (i < m_cache.Count()) return m_cache.Line(int(i)).address;
    // Behind the cache each row counts as one byte after the last line's address. With 50 lines
    // and the last at 0x180, index 52 gives 0x180 + 3 = 0x183. The result is capped at the highest
    // address.
    const uint64_t a =
        uint64_t(m_cache.Line(m_cache.Count() - 1).address) + uint64_t(i - m_cache.Count() + 1);
    return uint32_t(std::min<uint64_t>(a, bnkGetMaxAddr()));
}

void CDaView::Anchor(int32_t row, uint32_t address) {
    const int i = m_cache.IndexOf(address);
    if (i == -1) return;
    m_firstRow = i >= row ? 0 : row - i;
}

// Answers 0 for the start of a cached line, 1 for an address inside one, 2 when the cache has to
// be loaded.
int CDaView::Classify(uint32_t address) const {
    if (m_cache.Empty()) return 2;
    const uint32_t first = m_cache.FirstAddress();
    const uint32_t last = m_cache.Line(m_cache.Count() - 1).address;
    // The first line counts as outside, so that asking for it loads the lines before it too. With
    // lines at 0x100, 0x102 and 0x105: 0x100 gives 2, 0x102 gives 0, 0x103 gives 1, 0x105 gives 0
    // and 0x106 gives 2.
    if (address <= first || address > last) return 2;
    const int i = m_cache.IndexOf(address);
    return i > 0 && m_cache.Line(i).address == address ? 0 : address == last ? 0 : 1;
}

// A cached address keeps its present row. Otherwise the cache is loaded around it and numbered
// anew with row equal to address, so row numbers obtained earlier are no longer valid; LOADED
// tells the caller about that.
int32_t CDaView::AddressToRow(uint32_t address, bool* loaded) {
    address = std::min(address, bnkGetMaxAddr());
    if (loaded) *loaded = false;
    if (Classify(address) != 2) {
        const int i = m_cache.IndexOf(address);
        if (i != -1) return m_firstRow + i;
    }
    const ErrCode rc = m_cache.Cover(address);
    // Nothing could be loaded at all: the error is shown here and row 0 returned.
    if (m_cache.IndexOf(address) == -1 && m_cache.Empty()) {
        msgError(m_hWnd, rc ? int(rc) : int(E_NOT_FOUND), 0);
        return 0;
    }
    if (loaded) *loaded = true;
    Anchor(int32_t(address), address);
    return int32_t(address);
}

int CDaView::NeedRows(int32_t first, int32_t last) {

    // Makes the rows FIRST to LAST available before they are painted, loading upwards, downwards
    // or at a new place as needed. The answer is -1 when nothing more can be had above or the
    // cache ends up empty.
    if (first == -1 && last == -1) return 0;
    if (m_cache.Empty()) return 0;
    int32_t top = m_firstRow, bottom = m_firstRow + m_cache.Count() - 1;
    // Ten spare rows are wanted at the lower end. With rows 100 to 199 cached, a request up to 189
    // is met, while one up to 190 loads more.
    if (top <= first && last <= bottom - 10) return 0;
    const uint32_t oldFirst = m_cache.FirstAddress();
    bool moved = false;
    // Scrolling up: the lines before the cache are loaded, then the old first line is put back on
    // its old row, so what is already on screen does not jump.
    if (first < top) {
        if (oldFirst == 0) return -1;
        if (!m_cache.Cover(oldFirst - 1) && m_cache.Empty()) return -1;
        Anchor(top, oldFirst);
        moved = true;
    }
    top = m_firstRow;
    bottom = m_firstRow + m_cache.Count() - 1;
    const uint32_t maxRow = bnkGetMaxAddrB();
    if (uint32_t(bottom) < maxRow && last > bottom - 10 &&
        m_cache.Line(m_cache.Count() - 1).address + m_cache.Line(m_cache.Count() - 1).length - 1 <
            bnkGetMaxAddr()) {
        // Read before Cover changes the cache. The top requested row then keeps its address while
        // the lines below it are filled in.
        const uint32_t a = RowToAddress(first);
        m_cache.Cover(a);
        if (m_cache.Empty()) return -1;
        Anchor(first, a);
        moved = true;
    }
    top = m_firstRow;
    bottom = m_firstRow + m_cache.Count() - 1;
    // Rows before a cache at address 0 stay where they are.
    if ((first < top && m_cache.FirstAddress() != 0) ||
        (last > bottom && m_cache.LastByte() < bnkGetMaxAddr())) {
        // A jump far outside the cache, as with the scroll bar: no cached line can serve as a
        // reference, so the row number itself is taken as the address.
        m_cache.Cover(uint32_t(first));
        if (m_cache.Empty()) return -1;
        Anchor(first, uint32_t(first));
        moved = true;
    }
    // The caret may now stand on a row with another address. Moving it is posted because this runs
    // inside a paint pass, and the flag keeps repeated loads down to one message.
    if (moved && !m_caretPosted) {
        m_caretPosted = true;
        PostMessage(WM_DAS_CARETTOP, 0, 0);
    }
    return 0;
}

LRESULT CDaView::OnCaretTop(WPARAM, LPARAM) {
    // Reset first, so that a load caused by moving the caret can post again.
    m_caretPosted = false;
    const HWND text = Grid(IDC_DAS_TEXT);
    caretTo(int32_t(::SendMessageA(text, VCM_GETTOPROW, 0, 0)), VCP_NONE);
    UpdateTitle();
    return 0;
}

// One read of the marks of the rows FIRST..LAST for a paint pass (-1: none kept).
void CDaView::ReadExecMarks(int32_t first, int32_t last) {
    m_execMarks.clear();
    // Negative rows are the end of a paint pass: the marks have just been cleared and none are
    // read.
    if (first < 0 || !guiIsFeatureOn(1)) return;
    // A last row behind the cache is replaced by the last cached line.
    const int i0 = LineOfRow(first),
              i1 = LineOfRow(last) >= 0 ? LineOfRow(last) : m_cache.Count() - 1;
    if (i0 < 0 || i1 < i0) return;
    const daLine& end = m_cache.Line(i1);
    const uint32_t a = m_cache.Line(i0).address;
    const uint64_t n = uint64_t(end.address) + end.length - a;
    // For larger ranges no block is read, and executed() falls back to reading line by line.
    if (n > 4096) return;
    std::vector<uint8_t> marks(size_t(n), 0), spare(size_t(n), 0);
    if (mmReadExecMarks(a, uint32_t(n), marks.data(), spare.data()) != 0) return;
    // Stored only after a good read; an empty list is what makes PaintedExecMarks say no.
    m_execFirst = a;
    m_execMarks = std::move(marks);
}

// The whole range must lie in the block. With marks for 0x100 to 0x1FF, three bytes at 0x1FE end
// at 0x201, past the limit of 0x200, and are refused.
bool CDaView::PaintedExecMarks(uint32_t address, int count, uint8_t* out) const {
    if (m_execMarks.empty() || address < m_execFirst ||
        uint64_t(address) + uint32_t(count) > uint64_t(m_execFirst) + m_execMarks.size())
        return false;
    memcpy(out, m_execMarks.data() + (address - m_execFirst), size_t(count));
    return true;
}

// Closes the open edit before starting one at the edit column of ROW, with nothing selected.
void CDaView::caretTo(int32_t row, int mode) {
    const HWND text = Grid(IDC_DAS_TEXT);
    ::SendMessageA(text, VCM_CLOSEEDITS, 0, 0);
    VcCaretCell c{row, DAS_EDIT_COLUMN, DAS_EDIT_COLUMN};
    ::SendMessageA(text, VCM_BEGINEDIT, WPARAM(mode), reinterpret_cast<LPARAM>(&c));
}

// The layout comes first, since the width of the address column depends on the current number of
// digits.
void CDaView::RedrawAll() {
    LayoutGrids();
    for (int id : kAllGrids)
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_REDRAWALL, 0, 0);
}

// The way the view is brought to an address: load if needed, scroll the text grid, bring the other
// columns to the same top row, repaint them and place the caret. FORCE puts the address at the top
// even if it is already visible.
void CDaView::ShowAddress(uint32_t address, bool force) {
    const bool wasEmpty = m_cache.Empty();
    if (wasEmpty) {
        LayoutGrids();
        // Rows are numbered by address, so the range covers the whole address space from the
        // start, although only a small part is ever cached.
        VcRange r{0, int32_t(bnkGetMaxAddrB()) + 1};
        for (int id : kAllGrids)
            ::SendMessageA(Grid(id), VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&r));
    }
    const uint32_t oldFirst = m_cache.FirstAddress();
    bool loaded = false;
    const int32_t row = AddressToRow(address, &loaded);
    // After a load the rows have new numbers and the old scroll position means nothing, so the row
    // goes to the top. Otherwise the view scrolls to the centre only as far as needed.
    const HWND text = Grid(IDC_DAS_TEXT);
    ::SendMessageA(text, VCM_ENSUREVISIBLE,
                   WPARAM(loaded || force ? VCP_TOP | VCP_ALWAYS : VCP_CENTRE), row);
    // Done explicitly, so the columns agree with the text grid's final top row before they are
    // repainted.
    for (int id : {IDC_DAS_MARKS, IDC_DAS_PC, IDC_DAS_ADDRESS})
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, ::SendMessageA(text, VCM_GETTOPROW, 0, 0), 0);
    ::SendMessageA(Grid(IDC_DAS_ADDRESS), VCM_SETCURROW, 2, row);
    for (int id : {IDC_DAS_TEXT, IDC_DAS_ADDRESS, IDC_DAS_PC, IDC_DAS_MARKS}) {
        ::SendMessageA(Grid(id), VCM_REDRAWALL, 0, 0);
        ::UpdateWindow(Grid(id));
    }
    caretTo(row, 0);
    if (wasEmpty || oldFirst != m_cache.FirstAddress()) UpdateTitle();
    // Remembered so that FrAfter can tell whether the PC has moved since.
    g_lastPc = stopPc();
}

LRESULT CDaView::OnShowAddrMsg(WPARAM wp, LPARAM lp) {
    ShowAddress(uint32_t(lp), wp != 0);
    return 0;
}

// Fails with -1 when there is no caret or its row is not cached, and leaves ADDRESS untouched,
// which is why callers preset their variable.
int CDaView::GetCaretAddress(uint32_t* address) {
    VcCaretCell c{-1, 0, 0};
    if (::SendMessageA(Grid(IDC_DAS_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0 ||
        c.row < 0 || LineOfRow(c.row) < 0)
        return -1;
    if (address) *address = RowToAddress(c.row);
    return 0;
}

// View Watch: the selected text of the caret row as a watch entry.
void CDaView::OnViewWatch() {
    const HWND text = Grid(IDC_DAS_TEXT);
    VcCaretCell c{-1, 0, 0};
    ::SendMessageA(text, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
    char sel[VC_MAXCHARS + 1] = "";
    if (::SendMessageA(text, VCM_GETSELTEXT, sizeof sel, reinterpret_cast<LPARAM>(sel)) < 0) sel[0] = 0;
    if (srcAddWatchFromText("", c.row < 0 ? -1 : 0, sel) != 0) MessageBeep(MB_OK);
}

// Quick Watch: the selected text without a source scope.
void CDaView::OnQuickWatch() {
    char sel[VA_ENTRY_TEXT] = "";
    if (::SendMessageA(Grid(IDC_DAS_TEXT), VCM_GETSELTEXT, sizeof sel,
                       reinterpret_cast<LPARAM>(sel)) < 0)
        sel[0] = 0;
    char file[2] = "";
    vaRunQuickWatch(m_hWnd, sel, file, sizeof file, 0);
}

LRESULT CDaView::OnGetCursorAddr(WPARAM, LPARAM lp) {
    uint32_t a = NO_ADDR;
    // Lets the caller tell "no caret" from address 0.
    if (GetCaretAddress(&a) != 0) a = NO_ADDR;
    if (lp) *reinterpret_cast<uint32_t*>(lp) = a;
    return 0;
}

// ---- Line assembly ----

int CDaView::AssembleRow(int32_t row, const std::string& text) {
    // Assembles the edited text of one row into the patch list and the cache. The target's memory
    // is not changed until WriteIn.
    const int i = LineOfRow(row);
    if (i < 0) return 1;
    const uint32_t a = m_cache.Line(i).address;
    const int old = m_cache.Line(i).length;
    // The part before the edit column, address and code, is not source. A shorter text gives an
    // empty source line.
    const std::string source =
        text.size() > DAS_EDIT_COLUMN ? text.substr(DAS_EDIT_COLUMN) : std::string();
    uint8_t code[5] = {};
    const int n = dasAssembleLine(a, source.c_str(), code);
    if (n < 0) {
        // The refused text stays visible in its line, and the refused entry blocks Write in until
        // the line is corrected or the edits are dropped.
        m_patches.Add(daPatch{a, uint8_t(old), {}, 1});
        m_cache.SetEditedText(i, text);
        return 1;
    }
    // How many bytes of the overwritten instructions are left over behind the new one. A 1-byte
    // instruction over a 3-byte one leaves 2.
    int fill = 0;
    if (n < old) {
        fill = old - n;
    } else if (n > old) {
        // A longer instruction runs into the lines after it, and the last of them may be cut. A
        // 3-byte one over lines of 1, 1 and 2 bytes reaches a sum of 4, so 1 byte is left over.
        int sum = old;
        for (int k = i + 1; k < m_cache.Count() && sum < n; ++k)
            sum += m_cache.Line(k).length;
        // Past the cache's end nothing is left over.
        fill = std::max(sum - n, 0);
    }
    daPatch p{a, uint8_t(n), {}, 0};
    memcpy(p.bytes, code, 5);
    m_patches.Add(p);
    m_cache.ReplaceRange(a, uint32_t(n), code);
    if (fill > 0) {
        // The leftover bytes are set to zero as a patch of their own, limited to the five bytes a
        // patch can hold.
        fill = std::min(fill, 5);
        const uint8_t zero[5] = {};
        m_patches.Add(daPatch{a + uint32_t(n), uint8_t(fill), {}, 0});
        m_cache.ReplaceRange(a + uint32_t(n), uint32_t(fill), zero);
    }
    return 0;
}

void CDaView::assemblePending() {
    if (m_editedRow == -1) return;
    const int32_t row = m_editedRow;
    const std::string text = m_editedText;
    // Taken out before assembling, so a caret note that arrives during the redraw does not find
    // the same edit again.
    m_editedRow = -1;
    m_editedText.clear();
    if (AssembleRow(row, text) != 0) MessageBeep(0);
    RedrawAll();
}

void CDaView::WriteIn() {
    if (cpuIsRunning()) {
        msgError(m_hWnd, E_RUNNING, 0);
        return;
    }
    assemblePending();
    // A line that was refused keeps everything unwritten; assemblePending has already beeped for a
    // fresh one.
    if (m_patches.Empty() || m_patches.AnyRefused()) return;
    // Every patch is tried; the first failure is reported and all stays.
    uint32_t failed = 0;
    for (const daPatch& p : m_patches.All()) {
        const uint32_t rc = guiMemSetBytes(p.address, p.length, p.bytes);
        if (rc && !failed) failed = rc;
        // On an OCD board the first failure ends the writing; other targets still get the
        // remaining patches.
        if (rc && appIsOcdBoard()) break;
    }
    // The patches are kept, so the user can try Write in again.
    if (failed) {
        msgError(m_hWnd, int(failed), 0);
        return;
    }
    m_patches.Clear();
    const HWND text = Grid(IDC_DAS_TEXT);
    ::SendMessageA(text, VCM_REOPENEDIT, 0, 0);
    ::SendMessageA(text, VCM_REDRAWALL, 0, 0);
    m_editPending = 0;
    // Tells the main window that memory has changed before the caret moves on to the next line.
    // The handlers then work with an empty patch list.
    if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_AFTERWRITEIN, 0, 0);
    SendMessage(WM_DAS_NEXTROW, 0, 0);
}

void CDaView::OnRestore() {
    // While the CPU runs the memory cannot be read back, so the edits stay until it stops.
    if (cpuIsRunning()) return;
    m_editedRow = -1;
    m_editedText.clear();
    // Only patches have changed the cache, so without any there is nothing to load again. Closing
    // and opening the edit is enough to drop typed text.
    if (!m_patches.Empty()) {
        m_patches.Clear();
        reload();
        RedrawAll();
    }
    ::SendMessageA(Grid(IDC_DAS_TEXT), VCM_REOPENEDIT, 0, 0);
    m_editPending = 0;
}

void CDaView::reload() {
    // Reads again from the same first address and leaves m_firstRow alone, so the rows on screen
    // keep their place.
    if (!m_cache.Empty()) m_cache.Load(m_cache.FirstAddress());
}

LRESULT CDaView::OnCommitNote(WPARAM wp, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    // Write in is posted so that the grid can finish this notification before its edit is closed
    // and opened again.
    if (wp == 1) {
        PostMessage(WM_COMMAND, ID_EDIT_WRITEIN, 0);
        return 0;
    }
    if (!note || !note->text) return 0;
    // The text is only noted here. It is assembled when the caret leaves the row or when WriteIn
    // runs; until then the menu offers Write in and Restore.
    m_editedRow = note->row;
    m_editedText = note->text;
    m_editPending = 1;
    return 0;
}

LRESULT CDaView::OnCaretMoved(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    // A missing note counts as having left the row.
    if (m_editedRow != -1 && (!note || note->row != m_editedRow)) {
        assemblePending();
        return 0;
    }
    int32_t all[2] = {-1, -1};
    ::SendMessageA(Grid(IDC_DAS_TEXT), VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(all));
    return 0;
}

LRESULT CDaView::OnReturnNote(WPARAM, LPARAM) {
    WriteIn();
    return 0;
}

LRESULT CDaView::OnEscapeNote(WPARAM, LPARAM) {
    OnRestore();
    return 0;
}

LRESULT CDaView::OnNextRow(WPARAM, LPARAM) {
    const HWND text = Grid(IDC_DAS_TEXT);
    VcCaretCell c{-1, 0, 0};
    ::SendMessageA(text, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
    ::SendMessageA(text, VCM_CLOSEEDITS, 0, 0);
    // Opens the next row with its whole text selected from the edit column on, ready for the next
    // instruction.
    VcCaretCell to{c.row + 1, DAS_EDIT_COLUMN, DAS_TEXT_COLUMNS};
    ::SendMessageA(text, VCM_BEGINEDIT, VCP_NONE, reinterpret_cast<LPARAM>(&to));
    for (int id : {IDC_DAS_ADDRESS, IDC_DAS_TEXT})
        ::InvalidateRect(Grid(id), nullptr, FALSE);
    return 0;
}

void CDaView::OnWriteInCmd() {
    WriteIn();
}

void CDaView::OnRestoreCmd() {
    OnRestore();
}

// ---- Broadcasts ----

void CDaView::OnFrBeforeRun() {
    for (int id : {IDC_SRC_REFRESH, IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD})
        ctlEnable(m_hWnd, id, FALSE);
}

void CDaView::OnFrAfterStop() {
    const bool on = !goGoRun();
    for (int id : {IDC_SRC_REFRESH, IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD})
        ctlEnable(m_hWnd, id, on);
    // The program may have changed its own memory, so the cached lines are out of date at each
    // stop.
    reload();
    CMdiWndBase* f = GetFrame();
    // Static windows show the new contents where they are; following the PC is left to the Active
    // one.
    if (GetFrameMode() != MDI_MODE_ACTIVE || !f) {
        RedrawAll();
        return;
    }
    ShowAddress(stopPc(), false);
    // Brought up when no Active source window shows the stop.
    CMvFrmCore* core = frmCore();
    CMdiWndBase* src = core ? core->FindWndOfKind(MDI_KIND_SOURCE) : nullptr;
    if (optGetBringUpSource() && !::IsIconic(f->m_hWnd) && (!src || ::IsIconic(src->m_hWnd)))
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(f->m_hWnd.v), 0);
}

LRESULT CDaView::OnBeforeRunNote(WPARAM wp, LPARAM lp) {
    // Unless the marks accumulate, each run starts with none, so the yellow addresses show what
    // the coming run executes.
    if (!srcGetExecMonAccumulative()) CovClear(16, 0, 0);
    CMdiViewBase::OnBeforeRunMsg(wp, lp);
    // Has to happen before the run starts, because OnRestore does nothing once the CPU is running.
    OnRestore();
    if (GetFrameMode() == MDI_MODE_ACTIVE) ::InvalidateRect(Grid(IDC_DAS_PC), nullptr, FALSE);
    return 0;
}

int32_t CDaView::FrAfter(uint32_t msg, uint32_t, int32_t) {
    const bool active = GetFrameMode() == MDI_MODE_ACTIVE;
    if (msg == WM_FR_AFTERWRITEIN) {
        if (cpuIsRunning()) return 0;
        OnRestore();
        // A Write in that left the PC alone keeps the window where it is. If the PC has changed,
        // the same full update follows as after a download.
        if (stopPc() == g_lastPc) {
            reload();
            ::SendMessageA(Grid(IDC_DAS_TEXT), VCM_REOPENEDIT, 0, 0);
            RedrawAll();
            return 0;
        }
    } else if (msg != WM_FR_AFTERDOWNLOAD) {
        return 0;
    }
    OnRestore();
    if (active) {
        // Emptied on purpose: with the address still cached, ShowAddress would reuse the old lines
        // and not read memory again.
        m_cache.Clear();
        ShowAddress(stopPc(), false);
    } else {
        reload();
        RedrawAll();
    }
    return 0;
}

LRESULT CDaView::OnRedrawNote(WPARAM, LPARAM) {
    RedrawAll();
    return 0;
}

LRESULT CDaView::OnPrjLoaded(WPARAM, LPARAM) {
    uint32_t a = 0;
    // Asked before the cache is cleared, since the caret's address is worked out from it; address
    // 0 is shown when there is none.
    if (GetCaretAddress(&a) != 0) a = 0;
    OnRestore();
    m_cache.Clear();
    ShowAddress(a, false);
    return 0;
}

LRESULT CDaView::OnEventsChanged(WPARAM, LPARAM) {
    OnRestore();
    reload();
    RedrawAll();
    return 0;
}

LRESULT CDaView::OnCpuResetNote(WPARAM, LPARAM) {
    if (GetFrameMode() == MDI_MODE_ACTIVE) ShowAddress(stopPc(), false);
    return 0;
}

LRESULT CDaView::OnRefreshNote(WPARAM, LPARAM) {
    for (int id : {IDC_DAS_TEXT, IDC_DAS_ADDRESS, IDC_DAS_PC})
        ::InvalidateRect(Grid(id), nullptr, FALSE);
    return 1;
}

LRESULT CDaView::OnOptionsChanged(WPARAM, LPARAM) {
    OnRestore();
    dasSetAsmMode();
    // The options change how lines are written, not their bytes, so dropping the texts is enough.
    m_cache.ClearTexts();
    ::SendMessageA(Grid(IDC_DAS_TEXT), VCM_REDRAWALL, 1, 0);
    return 0;
}

LRESULT CDaView::OnSaveState(WPARAM, LPARAM) {
    // The address at the top of the window is saved, not the caret's.
    guiSetDasmWndAddr(
        int32_t(RowToAddress(int32_t(::SendMessageA(Grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0)))));
    return 0;
}

LRESULT CDaView::OnCoverageNote(WPARAM, LPARAM) {
    ::InvalidateRect(Grid(IDC_DAS_ADDRESS), nullptr, FALSE);
    return 0;
}

LRESULT CDaView::OnSetPc(WPARAM, LPARAM lp) {
    // The register window's PC service writes it and tells every window.
    if (const int rc = rgWritePc(uint32_t(lp))) msgError(m_hWnd, rc, 0);
    ::InvalidateRect(Grid(IDC_DAS_PC), nullptr, FALSE);
    return 0;
}

LRESULT CDaView::OnGetTop(WPARAM, LPARAM lp) {
    if (lp)
        *reinterpret_cast<int32_t*>(lp) =
            int32_t(::SendMessageA(Grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0));
    return 0;
}

LRESULT CDaView::OnGetBottom(WPARAM, LPARAM lp) {
    if (lp)
        *reinterpret_cast<int32_t*>(lp) =
            int32_t(::SendMessageA(Grid(IDC_DAS_TEXT), VCM_GETBOTTOMROW, 0, 0));
    return 0;
}

// ---- Grid notifications ----

LRESULT CDaView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    const auto* req = reinterpret_cast<const VcScrollReq*>(lp);
    // The text grid leads and the other columns follow; scrolling notes from the followers end
    // here.
    if (!req || req->grid != Grid(IDC_DAS_TEXT)) return 0;
    // The followers move without drawing; they repaint in the text grid's pass.
    for (int id : {IDC_DAS_MARKS, IDC_DAS_PC, IDC_DAS_ADDRESS, IDC_DAS_SPARE}) {
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, 0, lp);
        if (wp) ::InvalidateRect(Grid(id), nullptr, FALSE);
    }
    return 0;
}

LRESULT CDaView::OnScrollMaster(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_DAS_TEXT);
    return 0;
}

// A click in the mark column toggles a break at the row's address.
LRESULT CDaView::OnMarkClick(WPARAM wp, LPARAM lp) {
    if (HWND(static_cast<uint32_t>(wp)) != Grid(IDC_DAS_MARKS)) return 0;
    const auto row = int32_t(lp);
    const uint32_t a = row < 0 ? NO_ADDR : RowToAddress(row);
    // Rows above the first have no address. The flash and the beep tell the user that the click
    // had no effect.
    if (a == NO_ADDR) {
        ::FlashWindow(appMainWnd(), TRUE);
        ::MessageBeep(0);
        return 0;
    }
    // The option decides between a software break (1), as set by OnSwBreakPoint, and the kind set
    // by OnBreakPoint (0).
    srcToggleBreakMsg(optGetOnClickSwBreak() ? 1 : 0, a, 0);
    return 0;
}

// A double click in the PC column runs to the row.
LRESULT CDaView::OnPcDblClk(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    // Double clicks in the other grids are not meant as a run command.
    if (!note || note->grid != Grid(IDC_DAS_PC)) return 0;
    const uint32_t a = note->row < 0 ? NO_ADDR : RowToAddress(note->row);
    if (a == NO_ADDR) {
        ::MessageBeep(0);
        return 0;
    }
    srcRunTo(m_hWnd, a);
    return 0;
}

// Break Point (F9) and Software Break Point (F11) at the caret's row.
void CDaView::OnBreakPoint() {
    OnRestore();
    uint32_t a = 0;
    if (GetCaretAddress(&a) != 0) {
        MessageBeep(0);
        return;
    }
    srcToggleBreakMsg(0, a, 0);
}

void CDaView::OnSwBreakPoint() {
    uint32_t a = 0;
    if (GetCaretAddress(&a) == 0) srcToggleBreakMsg(1, a, 0);
}

// Event Information at the caret's row; nothing without an address there.
void CDaView::OnEventInfo() {
    uint32_t a = 0;
    if (GetCaretAddress(&a) == 0) srcShowEventAt(a);
}

// The data tip over a selection of the text column: the source view's tip,
// the text evaluated without a source scope.
LRESULT CDaView::OnHoverNote(WPARAM wp, LPARAM lp) {
    srcTipHover(m_hWnd, wp, lp);
    return 0;
}

void CDaView::OnTimer(UINT_PTR id) {
    // The function is handed over rather than the text, so the selection is read when the tip asks
    // for it. Timers it does not handle go on to the base class.
    const int tip = srcTipOnTimer(m_hWnd, id, [this] {
        char sel[VC_MAXCHARS + 1] = "";
        if (::SendMessageA(Grid(IDC_DAS_TEXT), VCM_GETSELTEXT, sizeof sel,
                           reinterpret_cast<LPARAM>(sel)) < 0)
            sel[0] = 0;
        return srcTipValueText(sel, nullptr, 0);
    });
    if (!tip) CMdiViewBase::OnTimer(id);
}

LRESULT CDaView::OnPastTop(WPARAM, LPARAM) {
    // Scrolling above the first cached row goes to address 0, unless the cache already begins
    // there.
    if (!m_cache.Empty() && m_cache.FirstAddress() != 0) ShowAddress(0, false);
    return 0;
}

LRESULT CDaView::OnDragBegin(WPARAM, LPARAM lp) {
    auto* rec = reinterpret_cast<VcDragRecord*>(lp);
    if (!rec) return 0;
    rec->kind = 0x200;
    // From the address column the number is taken from the dragged hex text, from the text column
    // it is the address of the caret's row. Without an address, or from another grid, the kind is
    // 0.
    if (rec->window == Grid(IDC_DAS_ADDRESS)) {
        rec->value = uint32_t(strtoul(rec->text, nullptr, 16));
        rec->kind = 0x202;
    } else if (rec->window == Grid(IDC_DAS_TEXT)) {
        uint32_t a = 0;
        if (GetCaretAddress(&a) == 0) {
            rec->value = a;
            rec->kind = 0x202;
        } else {
            rec->kind = 0;
        }
    } else {
        rec->kind = 0;
    }
    return 0;
}

LRESULT CDaView::OnDragQuery(WPARAM, LPARAM lp) {
    // The view accepts no drops on its grids.
    if (lp) reinterpret_cast<VcDropQuery*>(lp)->accept = 0;
    return 0;
}

// ---- Layout ----

void CDaView::LayoutGrids() {
    HWND marks = Grid(IDC_DAS_MARKS);
    // All column widths are measured with the mark grid's font. Before VCM_INIT there is none, and
    // the layout is left for later.
    const auto font =
        HFONT(static_cast<uint32_t>(marks ? ::SendMessageA(marks, VCM_GETFONT, 0, 0) : 0));
    if (!marks || !font) return;
    RECT view{}, r{};
    ::GetClientRect(m_hWnd, &view);
    ::GetWindowRect(marks, &r);
    POINT at{r.left, r.top};
    ::ScreenToClient(m_hWnd, &at);
    const int gap = std::max<int>(at.x, kGap);
    const int w2 = guiCharsWidth(marks, font, 2) + 2;
    // Depends on the number of address digits, which is why RedrawAll lays the grids out again.
    const int wa = guiCharsWidth(marks, font, bnkAddrDigitsB()) + 2;
    const int bottom = view.bottom + 1;
    // The text grid reaches the bottom edge and has a horizontal scroll bar there. The other
    // columns are shorter by its height, so that all of them show the same number of rows.
    const int shortBottom = bottom - GetSystemMetrics(SM_CYHSCROLL);
    const int h = std::max<int>(shortBottom - at.y, 0);
    int x = at.x;
    ::MoveWindow(marks, x, at.y, w2, h, TRUE);
    x += w2 + gap;
    ::MoveWindow(Grid(IDC_DAS_PC), x, at.y, w2, h, TRUE);
    x += w2 + gap;
    ::MoveWindow(Grid(IDC_DAS_ADDRESS), x, at.y, wa, h, TRUE);
    x += wa + gap;
    ::MoveWindow(Grid(IDC_DAS_TEXT), x, at.y, std::max<int>(view.right + 1 - x, 0),
                 std::max<int>(bottom - at.y, 0), TRUE);
    ::MoveWindow(Grid(IDC_DAS_SPARE), view.right + 100, at.y, 10, h, FALSE);
}

void CDaView::OnSize(UINT type, int cx, int cy) {
    CMdiViewBase::OnSize(type, cx, cy);
    // Size messages arrive while the dialog is still being set up; OnInitDialog does the first
    // layout itself.
    if (GetInitState() == 1) LayoutGrids();
}

void CDaView::OnDestroy() {
    CMdiViewBase::OnDestroy();
    wregUnregister(WREG_KIND_DISASM, m_hWnd);
}

void CDaView::OnClose() {
    // A search may still be running further up the stack; this makes its loop end while the window
    // goes away.
    dasSetSearching(0);
    Default();
}

// ---- Commands ----

LRESULT CDaView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    // Also called for the context menu, so both menus show the same state. Ids that a menu lacks
    // are simply ignored by Windows.
    const HMENU menu = HMENU(static_cast<uint32_t>(wp));
    if (!menu) return 0;
    auto set = [&](UINT id, bool on) {
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    const bool running = cpuIsRunning() != 0;
    const bool busy = (runGetStateBits() & 0x1B) != 0;
    const bool exec = guiIsFeatureOn(-14) || guiIsFeatureOn(128);
    const bool ocd = appIsOcdBoard() != 0;
    set(ID_VIEW_SEARCH, !dasIsSearching() && !running);
    set(ID_VIEW_MOVE, true);
    set(ID_VIEW_QUICKWATCH, true);
    set(ID_VIEW_WATCH, true);
    set(ID_WINDOW_NEW, true);
    set(ID_SRC_EVENTINFO, exec);
    for (UINT id : {UINT(ID_RUN_COMEHERE), UINT(ID_RUN_STARTHERE), UINT(ID_RUN_CHANGEPC)})
        set(id, !busy);
    set(ID_RUN_BREAKPOINT, exec);
    set(ID_RUN_SWBREAKPOINT, true);
    set(ID_SRC_EXECCLEAR, !ocd);
    set(ID_SRC_ACCUMULATIVE, !ocd);
    ::CheckMenuItem(menu, ID_SRC_ACCUMULATIVE,
                    MF_BYCOMMAND | (srcGetExecMonAccumulative() ? MF_CHECKED : MF_UNCHECKED));
    set(ID_JUMP_MEMORY, true);
    set(ID_EDIT_WRITEIN, m_editPending != 0);
    set(ID_EDIT_RESTORE, m_editPending != 0);
    ::CheckMenuRadioItem(menu, ID_WINDOW_ACTIVE, ID_WINDOW_STATIC,
                         GetFrameMode() == MDI_MODE_ACTIVE ? ID_WINDOW_ACTIVE : ID_WINDOW_STATIC,
                         MF_BYCOMMAND);
    return 0;
}

LRESULT CDaView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    POINT point{};
    if (!contextPointIn(m_hWnd, lp, &point)) return Default();
    trackContextMenu(m_hWnd, IDR_DAS_CONTEXT, IDR_DAS_CONTEXT_JP, point,
                     [&](HMENU popup) { OnInitMenuMsg(WPARAM(popup.v), 0); });
    return 0;
}

void CDaView::OnRefresh() {
    if (cpuIsRunning()) return;
    reload();
    OnRestore();
    RedrawAll();
}

void CDaView::MoveTo(uint32_t address) {
    // The address falls inside a cached instruction. Showing it as it is would give the line
    // around it, so the cache is asked to cover the address again and the address is tied to its
    // own row.
    if (Classify(address) == 1) {
        if (m_cache.Cover(address) == 0 || !m_cache.Empty()) Anchor(int32_t(address), address);
        ShowAddress(address, true);
        UpdateTitle();
        return;
    }
    ShowAddress(address, false);
}

void CDaView::OnMoveCmd() {
    uint32_t a = 0;
    if (dasAskAddress(m_hWnd, nullptr, &a) != 0) return;
    MoveTo(a);
}

void CDaView::MakeStatic() {
    CMdiWndBase* f = GetFrame();
    if (!f || f->GetMode() == MDI_MODE_STATIC) return;
    // Pending edits are dropped at every change of mode, so they cannot be written later from a
    // window in another role.
    OnRestore();
    f->ClearStaticNo();
    f->SetMode(MDI_MODE_STATIC);
    UpdateTitle();
}

void CDaView::OnActive() {
    CMdiWndBase* f = GetFrame();
    if (!f || f->GetMode() != MDI_MODE_STATIC) return;
    OnRestore();
    if (CMvFrmCore* core = frmCore())
        if (CMdiWndBase* other = core->FindWndOfKind(MDI_KIND_DISASM); other && other != f)
            if (CDaView* v = dynamic_cast<CDaView*>(other->GetViewObject())) v->MakeStatic();
    ShowAddress(stopPc(), false);
    f->SetMode(MDI_MODE_ACTIVE);
    UpdateTitle();
}

void CDaView::OnStatic() {
    MakeStatic();
}

void CDaView::OnJumpSource() {
    OnRestore();
    uint32_t a = 0;
    // The second test runs only with a valid address; either failure is answered with the same
    // beep.
    if (GetCaretAddress(&a) != 0 || !srcJumpToAddress(a, 1)) MessageBeep(0);
}

void CDaView::OnJumpMemory() {
    uint32_t a = 0;
    if (GetCaretAddress(&a) != 0 || !mmJumpToAddress(a, 1)) MessageBeep(0);
}

void CDaView::OnChangePc() {
    if (cpuIsRunning()) {
        msgError(m_hWnd, E_RUNNING, 0);
        return;
    }
    uint32_t a = 0;
    // The caret's address is read before OnRestore, which may load the lines again.
    if (GetCaretAddress(&a) != 0) {
        MessageBeep(0);
        return;
    }
    OnRestore();
    SendMessage(WM_DAS_SETPC, 0, LPARAM(a));
}

void CDaView::OnStartHere() {
    uint32_t a = 0;
    if (GetCaretAddress(&a) != 0) {
        MessageBeep(0);
        return;
    }
    OnRestore();
    SendMessage(WM_DAS_SETPC, 0, LPARAM(a));
    // The PC has been written by the time SendMessage returns. The run command is posted, so it
    // starts only after this handler has finished.
    if (HWND main = appMainWnd()) ::PostMessageA(main, WM_COMMAND, ID_RUN_GO, 0);
}

void CDaView::OnComeHere() {
    uint32_t a = 0;
    // Without a caret address srcRunTo still gets the call, with NO_ADDR, and decides what to do.
    if (GetCaretAddress(&a) != 0) a = NO_ADDR;
    srcRunTo(m_hWnd, a);
}

void CDaView::OnExecClear() {
    CovClear(16, 0, 0);
    // The marks are shared by all windows, so each of them has to repaint.
    if (CMvFrmCore* core = frmCore()) core->SendToAllWnds(WM_COMMAND, ID_WINDOW_REFRESH, 0);
}

void CDaView::OnAccumulative() {
    srcSetExecMonAccumulative(srcGetExecMonAccumulative() ? 0 : 1);
}

// ---- Save As ----

namespace {

int saveStep(PrintStep* step) {
    // The print job carries plain numbers: user2 is the view and user1, read in SaveStep, is the
    // open file. Other operations than "next" need no work.
    auto* v = reinterpret_cast<CDaView*>(step->user2);
    return step->operation == PRN_OP_NEXT && v ? v->SaveStep(step) : 0;
}

} // namespace

// Writes up to ten lines for each call and then asks for more, so that guiSaveLines gets control
// back in between during a long save.
int CDaView::SaveStep(PrintStep* step) {
    FILE* f = reinterpret_cast<FILE*>(step->user1);
    // Preset, so that each early return below ends the job; only a full round of ten lines changes
    // it.
    step->status = PRN_DONE;
    const uint32_t top = bnkGetMaxAddr();
    for (int n = 0; n < 10; ++n) {
        const uint32_t a = step->current;
        if (step->end < a) return 0;
        const int i = LineOfRow(m_saveRow);
        char mark[11] = "";
        srcMarkText(mark, dbEvtGetAddrMarks(a));
        mark[2] = 0;
        if (!mark[0]) strcpy(mark, "*");
        const char* pc = !cpuIsRunning() && a == stopPc() ? ">" : "";
        char line[VC_MAXCHARS + 64];
        // One line holds mark, PC, address, "@" for executed, and text. For four address digits, a
        // stop at an unmarked but executed 0x1F0 begins with "*  >  01F0@".
        snprintf(line, sizeof line, "%-2s %-2s %0*X%c %s\n", mark, pc, bnkAddrDigits(),
                 static_cast<unsigned>(a), executed(this, m_saveRow) ? '@' : ' ',
                 i >= 0 ? m_cache.FormatLine(i).c_str() : "");
        if (fputs(line, f) < 0 || ferror(f)) return 0xF100;
        // Nothing follows the highest address, and the step to the next byte could wrap.
        if (a >= top) return 0;
        if (m_saveRow < m_firstRow + m_cache.Count() - 1) {
            ++m_saveRow;
        } else {
            bool loaded = false;
            // At the end of the cache the next lines are loaded from the byte after it. This
            // numbers the rows anew, so the new row is taken from the answer and not counted on.
            m_saveRow = AddressToRow(m_cache.LastByte() + 1, &loaded);
        }
        const uint32_t next = RowToAddress(m_saveRow);
        // An address that runs backwards ends the save instead of writing lines twice.
        if (next < a) return 0;
        step->current = next;
    }
    step->status = PRN_MORE;
    return 0;
}

uint32_t CDaView::WriteLines(FILE* file, uint32_t start, uint32_t end) {
    if (int rc = envfWriteSection(file, 4911)) return uint32_t(rc);
    const HWND text = Grid(IDC_DAS_TEXT);
    // Saving may load the cache elsewhere and so move the window; the old top address is shown
    // again at the end.
    m_remembered = RowToAddress(int32_t(::SendMessageA(text, VCM_GETTOPROW, 0, 0)));
    bool loaded = false;
    m_saveRow = AddressToRow(start, &loaded);
    PrintJob job{};
    job.kind = PRN_KIND_RANGE;
    job.callback = saveStep;
    job.start = start;
    job.end = end;
    // The start of the line, which can be lower than START when that falls inside a cached
    // instruction.
    job.current = RowToAddress(m_saveRow);
    job.user1 = reinterpret_cast<uintptr_t>(file);
    job.user2 = reinterpret_cast<uintptr_t>(this);
    const auto rc = uint32_t(guiSaveLines(m_hWnd, &job));
    ShowAddress(m_remembered, true);
    return rc;
}

void CDaView::OnSaveAs() {
    char path[1024] = "";
    if (!fdlgChooseFile(FDLG_DISASM, FALSE, path, int(sizeof path))) return;
    fdlgRangeValue r{0, bnkGetMaxAddr(), 0};
    fdlgEvalKindRange(FDLG_DISASM, &r);
    const fdlgRange* range = fdlgGetKindRange(FDLG_DISASM);
    uint32_t start = r.start, end = r.end;
    // Without a stored range, or with "all", the whole address space is written. The "shot" mode
    // takes the rows now visible, and any other mode uses the limits evaluated above.
    if (!range || range->mode == FDLG_RANGE_ALL) {
        start = 0;
        end = bnkGetMaxAddr();
    } else if (range->mode == FDLG_RANGE_SHOT) {
        const HWND text = Grid(IDC_DAS_TEXT);
        start = RowToAddress(int32_t(::SendMessageA(text, VCM_GETTOPROW, 0, 0)));
        end = RowToAddress(int32_t(::SendMessageA(text, VCM_GETBOTTOMROW, 0, 0)));
    }
    int err = 0;
    FILE* f = utlFopen(m_hWnd, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) return;
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const uint32_t rc = WriteLines(f, start, end);
    ::SetCursor(old);
    // Buffered data may fail to reach the disk only at this point. It is reported only if no
    // earlier error will be, so the user sees one message.
    if (fclose(f) != 0 && rc == 0) msgError(m_hWnd, 0xF100, 0);
    if (rc) msgError(m_hWnd, int(rc), 0);
}

// ---- Search ----

LRESULT CDaView::OnFindBeginMsg(WPARAM, LPARAM lp) {
    return dasSearchBegin(this, reinterpret_cast<VcSearch*>(lp));
}

void CDaView::OnSearchCmd() {
    dasSearchCommand(this);
}

void CDaView::OnSearchBack() {
    dasSearchButton(this, 0);
}

void CDaView::OnSearchForward() {
    dasSearchButton(this, 1);
}

void CDaView::OnSearchStop() {
    // Serves both Stop buttons; the search loop sees the cleared flag after its next message pump.
    dasSetSearching(0);
}
