// The source view: its rows, files, the PC it follows and its commands.
#include "src_view.h"

#include <va_dialogs.h>
#include <va_format.h>
#include <va_view.h>

#include "src_search.h"
#include "view_menu.h"

#include "das_search.h"
#include "src_draw.h"
#include "src_file.h"
#include "src_frame.h"
#include "src_pos.h"
#include "mm_access.h"
#include "mm_frame.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "session/kif.h"
#include "stubs/stubs.h"
#include "util/nodelist.h"
#include "util/wreg.h"

#include <bnk_rules.h>
#include <dbgopt.h>
#include <mvxcore.h>
#include <mvxdasm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// LayoutGrids takes the larger of kGridGap and the left edge of the marks column as the space
// between columns; that edge starts out as kLeft.
enum { kGridGap = 2, kLeft = 2 };

// The source kind's menu-state record: it outlives the windows.
uint8_t g_states[WREG_MENU_ENTRIES];

// The source grids accept no typing.
int rejectKey(HWND, uint16_t*, VcEditKey*) {
    return VCE_REFUSE;
}

// The symbol calls in this view take the bare name, so paths pass through here first: "src/main.c"
// gives "main.c", and a name without a slash comes back whole.
std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct GridSetup {
    int id;
    VcLineCallback callback;
    uint32_t style;
    uint32_t frame;
    int32_t columns;
};

// Only the text grid has a caret, so the caret and selection queries below go to it. The other
// three follow its scrolling and show the same rows.
const GridSetup kGrids[] = {
    {IDC_SRC_MARKS, srcMarkRowCb, VCS_LIST, VCF_BORDER, 3},
    {IDC_SRC_PC, srcPcRowCb, VCS_DBLCLKNOTIFY, VCF_BORDER, 3},
    {IDC_SRC_NUMBERS, srcNumberRowCb, VCS_DRAGSOURCE, VCF_BORDER, 6},
    {IDC_SRC_TEXT, srcTextRowCb, VCS_CARET, 0x331, VC_MAXCHARS},
};

const int kAllGrids[] = {IDC_SRC_MARKS, IDC_SRC_PC, IDC_SRC_TEXT, IDC_SRC_NUMBERS};

// Without a font from the options a fixed-pitch stock font is used, since tab expansion and the
// column widths count in equal character cells.
HFONT viewFont() {
    HFONT f = optGetFont();
    return f ? f : HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

// While the repeat command is one of these two, an active view keeps Search and Refresh disabled
// even at a stop, because the next run follows; see afterStop.
bool goGoRun() {
    const UINT cmd = runGetRepeatCommand();
    return cmd == ID_RUN_GOGO || cmd == ID_RUN_SLOWMOTION;
}

} // namespace

BEGIN_MESSAGE_MAP(CSrView, CMdiViewBase)
ON_MESSAGE(WM_SR_SHOWLINE, OnShowLineMsg)
ON_MESSAGE(WM_SR_SHOWRANGE, OnShowRangeMsg)
ON_MESSAGE(WM_SR_APPLYROWS, OnApplyRows)
ON_MESSAGE(WM_FR_GETCURSORADDR, OnGetCursorAddr)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunNote)
ON_MESSAGE(WM_FR_CPURESET, OnCpuResetNote)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshNote)
ON_MESSAGE(WM_FR_PRJLOADED, OnEventsChanged)
ON_MESSAGE(WM_FR_EVTCHANGED, OnEventsChanged)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnEventsChanged)
ON_MESSAGE(WM_FR_SYMRESET, OnEventsChanged)
ON_MESSAGE(WM_FR_BRKCHANGED, OnBreaksChanged)
ON_MESSAGE(WM_FR_COVUPDATE, OnCoverageNote)
ON_MESSAGE(WM_FR_COVCLEARED, OnCoverageNote)
ON_MESSAGE(WM_FR_SYMLOADED, OnSymbolsLoaded)
ON_MESSAGE(WM_FR_DBGOPTCHANGED, OnOptionsChanged)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_ROWCHANGING, OnRowChanging)
ON_MESSAGE(VCN_CARET, OnCaretMoved)
ON_MESSAGE(VCN_RCLICK, OnRightClick)
ON_MESSAGE(VCN_DRAGQUERY, OnDragQuery)
ON_MESSAGE(VCN_DRAGBEGIN, OnDragBegin)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_SRC_REFRESH, OnRefresh)
ON_COMMAND(ID_EDIT_WRITEIN, OnWriteIn)
ON_COMMAND(ID_EDIT_RESTORE, OnRestore)
ON_COMMAND(ID_SRC_MIX, OnMix)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_COMMAND(ID_WINDOW_STATIC, OnStatic)
ON_COMMAND(ID_SRC_EXECCLEAR, OnExecClear)
ON_COMMAND(ID_SRC_ACCUMULATIVE, OnAccumulative)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_JUMP_MEMORY, OnJumpMemory)
// Search, Move and Save As (src_search, src_textdlg, src_save).
ON_COMMAND(ID_VIEW_SEARCH, OnSearchCmd)
ON_BN_CLICKED(IDC_SRC_SEARCH, OnSearchCmd)
ON_BN_CLICKED(IDC_SRC_BACK, OnSearchBack)
ON_COMMAND(ID_VIEW_WATCH, OnViewWatch)
ON_BN_CLICKED(IDC_SRC_WATCH, OnViewWatch)
ON_COMMAND(ID_VIEW_QUICKWATCH, OnQuickWatch)
ON_BN_CLICKED(IDC_SRC_QUICK, OnQuickWatch)
ON_BN_CLICKED(IDC_SRC_FORWARD, OnSearchForward)
ON_COMMAND(ID_VIEW_MOVE, OnMoveCmd)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
// Break Point (src_break), the run, break, jump and variable commands,
// the column clicks and the data tip (src_commands).
ON_COMMAND(ID_RUN_BREAKPOINT, OnBreakPoint)
ON_COMMAND(ID_RUN_SWBREAKPOINT, OnSwBreakPoint)
ON_COMMAND(ID_RUN_CHANGEPC, OnChangePc)
ON_COMMAND(ID_RUN_STARTHERE, OnStartHere)
ON_COMMAND(ID_RUN_COMEHERE, OnComeHere)
ON_COMMAND(ID_JUMP_ASSEMBLE, OnJumpAssemble)
ON_COMMAND(ID_SRC_JUMPCOVERAGE, OnJumpCoverage)
ON_COMMAND_RANGE(ID_SRC_ACCESSBREAK, ID_SRC_READBREAK, OnAccessBreakCmd)
ON_COMMAND(ID_SRC_CLEARBREAK, OnClearBreakCmd)
ON_COMMAND(ID_SRC_EVENTINFO, OnEventInfo)
ON_MESSAGE(WM_SR_CHANGEPC, OnChangePcMsg)
ON_MESSAGE(VCN_CLICK, OnGridClick)
ON_MESSAGE(VCN_DBLCLK, OnGridDblClk)
ON_MESSAGE(VCN_HOVER, OnHoverNote)
ON_WM_TIMER()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_FIND_BEGIN, OnFindBegin)
END_MESSAGE_MAP()

CSrView::CSrView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = SRC_HELP_CONTEXT;
}

CSrView::~CSrView() = default;

CSrView* srcViewOfGrid(HWND grid) {
    return codeViewOfGrid<CSrView>(grid);
}

CSrView* srcViewOf(HWND wnd) {
    return codeViewOf<CSrView>(wnd);
}

// Gives 0 for a null frame, a frame of another class or one that holds another kind of view, as
// each failed cast yields null.
int srcViewDisplayMode(CWnd* frame) {
    auto* f = dynamic_cast<CMdiWndBase*>(frame);
    auto* v = f ? dynamic_cast<CSrView*>(f->GetViewObject()) : nullptr;
    return v ? v->DisplayMode() : 0;
}

void srcSendToGrids(HWND view, UINT msg, WPARAM wp, LPARAM lp) {
    for (int id : kAllGrids)
        if (HWND g = ::GetDlgItem(view, id)) ::SendMessageA(g, msg, wp, lp);
}

// A tab moves on to the next multiple of TAB. In "a", tab, "b" with a width of 8, index 1 is
// column 1 and index 2 is column 8. An index past the end gives the column of the end, and a width
// of 0 counts a tab as one column.
int srcColumnOfIndex(const char* text, int index, int tab) {
    int col = 0;
    for (int i = 0; text && text[i] && i < index; ++i)
        col = text[i] == '\t' && tab > 0 ? (col / tab + 1) * tab : col + 1;
    return col;
}

// The reverse of srcColumnOfIndex. Each column inside a tab belongs to the tab itself: in "a",
// tab, "b" with a width of 8, columns 1 to 7 give index 1 and column 8 gives index 2. A column
// past the end gives the length of the text.
int srcIndexOfColumn(const char* text, int column, int tab) {
    int col = 0, i = 0;
    for (; text && text[i]; ++i) {
        col = text[i] == '\t' && tab > 0 ? (col / tab + 1) * tab : col + 1;
        if (col > column) return i;
    }
    return i;
}

void CSrView::redraw(std::initializer_list<int> grids, BOOL erase) {
    for (int id : grids)
        if (HWND g = Grid(id)) ::SendMessageA(g, VCM_REDRAWALL, WPARAM(erase), 0);
}

BOOL CSrView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    wregRegister(WREG_KIND_SOURCE, m_hWnd,
                 GetFrameMode() == MDI_MODE_STATIC ? WREG_STATIC : WREG_ACTIVE, g_states);
    // The button row on top, the grids below it.
    const int top = dasLayoutButtonRow(m_hWnd);
    // The grids start with a placeholder size and no rows. VCM_INIT has to come before
    // LayoutGrids, which measures the columns with the font set here and returns early when the
    // marks grid has none.
    for (const GridSetup& g : kGrids) {
        HWND h = Grid(g.id);
        if (!h) continue;
        ::MoveWindow(h, kLeft, top, 40, 40, FALSE);
        VcSettings s{};
        s.lineCallback = g.callback;
        s.editCallback = rejectKey;
        s.style = g.style;
        s.frame = g.frame;
        s.firstRow = 1;
        s.rowCount = 0;
        s.colCount = g.columns;
        s.font = viewFont();
        ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
    m_mode = SRC_MODE_SOURCE;
    dasSetSearchButtons(m_hWnd, 1, 0);
    if (HWND combo = Grid(IDC_SRC_HISTORY)) {
        ::SendMessageA(combo, CB_LIMITTEXT, 512, 0);
        srcFillHistCombo(SRC_HIST_ADDR, m_hWnd, IDC_SRC_HISTORY);
        ::ShowWindow(combo, SW_HIDE);
    }
    UpdatePcPos();
    LayoutGrids();
    // A view opened during a run has missed the note of its start, so its buttons are set here as
    // that note would have set them.
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

// The pointer goes into m_path and holds until the next SetFile; null means that no file has been
// shown yet.
const char* CSrView::GetSourceFile() const {
    return m_path.empty() ? nullptr : m_path.c_str();
}

// BUFFER must hold SRC_PATH_MAX + 1 bytes. The result is the tab width, not a length, and 0
// without a buffer or a file.
int CSrView::GetFileName(char* buffer, int whole) const {
    if (!buffer) return 0;
    buffer[0] = 0;
    if (m_path.empty()) return 0;
    const std::string s = whole ? m_path : nameOf(m_path);
    snprintf(buffer, SRC_PATH_MAX + 1, "%s", s.c_str());
    return m_tab;
}

// ---- Rows ----

void CSrView::ExpandTabs(std::string* out, const char* text) const {
    // Columns count from where this text begins, so whatever OUT already holds does not shift the
    // tab stops.
    const size_t start = out->size();
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\t' && m_tab > 0) {
            // Fills up to the next stop: with a width of 4, two columns so far give two blanks,
            // and a tab that stands on a stop gives four.
            const size_t col = out->size() - start;
            out->append(size_t(m_tab) - col % size_t(m_tab), ' ');
        } else {
            out->push_back(*p);
        }
    }
}

// Returns the instruction's length in bytes, by which BuildRows steps to the next one. 0 means
// that nothing could be decoded and ends the loop there, so a row without progress cannot repeat
// forever.
int CSrView::FormatDisasmRow(uint32_t address, const uint8_t* bytes, std::string* text) const {
    sxadinit();
    const int len = objana(address, bytes) & 0xFFFF;
    if (len <= 0) return 0;
    char* line = nullptr;
    if (genmne(&line) < 0 || !line) return 0;
    size_t n = strnlen(line, 2048);
    // The first five characters of the generated line are left out, so trimming stops there; a
    // line with nothing after them shows as the indent alone.
    while (n > 5 && line[n - 1] == ' ')
        --n;
    text->assign(size_t(m_tab > 0 ? m_tab : 8), ' ');
    if (n > 5) text->append(line + 5, n - 5);
    return len;
}

// Fills m_rows from m_firstLine on and returns how many instruction rows were added. A source line
// is kind 0 with its number in value; an instruction is kind 1 with its address in value and
// follows the line it belongs to. Entry i is grid row m_firstLine + i, which in Mix ties row
// numbers to the current window.
int32_t CSrView::BuildRows() {
    m_rows.clear();
    const std::string name = nameOf(m_path);
    int32_t extra = 0;
    // The end is inclusive, so one line more than a page is built. A line count of 0 means unknown
    // and does not limit the loop.
    const int64_t last = int64_t(m_firstLine) + m_pageRows;
    for (int64_t n = m_firstLine; n <= last; ++n) {
        if (m_lineCount && n > int64_t(m_lineCount)) break;
        srcRowRec r{0, uint32_t(n), 0, NO_ADDR, std::string()};
        char text[SRC_LINE_SIZE] = "";
        srcGetLineText(m_program, name.c_str(), uint16_t(n), text);
        ExpandTabs(&r.text, text);
        uint32_t first = 0, end = 0;
        // A line without code, or any line when the file belongs to no program, stays in the list
        // with NO_ADDR. The test for a negative program has to come first, because the number is
        // cast to unsigned for the call.
        if (m_program < 0 || SymGetLRange(uint32_t(m_program), name.c_str(), uint32_t(n), &first,
                                          &end) != 0) {
            m_rows.push_back(std::move(r));
            continue;
        }
        r.size = end - first;
        r.address = first;
        m_rows.push_back(std::move(r));
        char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
        uint16_t owner = 0;
        if (SymGetLine(uint32_t(m_program), first, file, func, &owner) != 0) continue;
        if (owner != uint16_t(n)) {
            m_rows.back().address = NO_ADDR;
            continue;
        }
        if (m_mode != SRC_MODE_MIX) continue;
        // One call reads at most MM_PIECE bytes, so a longer line lists just its beginning. The
        // eight spare bytes of the buffer stay zero for an instruction that starts near the end of
        // what was read.
        const uint32_t count = std::min<uint32_t>(end - first + 1, MM_PIECE);
        uint8_t bytes[MM_PIECE + 8] = {};
        if (mmReadBytes(first, bytes, count) != 0) memset(bytes, 0, sizeof bytes);
        uint32_t at = first;
        for (uint32_t used = 0; used < count;) {
            srcRowRec i{1, at, 0, 0, std::string()};
            const int len = FormatDisasmRow(at, bytes + used, &i.text);
            if (len <= 0) break;
            i.size = uint32_t(len);
            m_rows.push_back(std::move(i));
            ++extra;
            at += uint32_t(len);
            used += uint32_t(len);
        }
    }
    return extra;
}

// Makes the row list cover a page from FIRST and hands the new range to the grids. LAST is the
// bottom row on screen, which sets the page size: 1 to 30 gives 30. A LAST of 0 keeps the page
// size of the call before.
void CSrView::BuildWindow(int32_t first, int32_t last) {
    if (last != 0) m_pageRows = last - first + 1;
    if (first < 1) first = 1;
    const int32_t oldFirst = m_firstLine, oldEnd = m_endRow;
    int32_t extra = 0;
    for (;;) {
        m_firstLine = first;
        extra = BuildRows();
        if (m_pageRows <= 0) break;
        const int64_t over = int64_t(m_pageRows) - (int64_t(extra) + m_lineCount - first) - 1;
        if (over <= 0 || first < 2) break;
        first = int32_t(std::max<int64_t>(first - over, 1));
    }
    m_endRow = first + m_pageRows + extra;
    // The total has the instructions of this window only, so in Mix the scroll range changes as
    // the window moves.
    m_rowCount = int32_t(extra + int64_t(m_lineCount));
    // In these states a grid is in the middle of asking for rows, so its range is not changed
    // under it. A posted WM_SR_APPLYROWS does that once the current message is done, and
    // m_applyPosted keeps a second one from being queued.
    if (m_painting || m_rowCalls > 0) {
        VcRange now{};
        ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&now));
        if ((now.first != 1 || now.count != m_rowCount) && !m_applyPosted) {
            m_applyPosted = true;
            PostMessage(WM_SR_APPLYROWS, 0, 0);
        }
        // In Mix a row's content depends on the window: rows another column
        // painted from a different one paint again.
        if (m_mode == SRC_MODE_MIX && (oldFirst != m_firstLine || oldEnd != m_endRow))
            for (int id : kAllGrids)
                ::InvalidateRect(Grid(id), nullptr, FALSE);
        return;
    }
    applyRows();
}

// The grids take the rows' range; the columns without a scroll bar of their
// own stay at the text grid's top row.
void CSrView::applyRows() {
    VcRange r{1, m_rowCount};
    srcSendToGrids(m_hWnd, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&r));
    SyncSideGrids();
    srcSendToGrids(m_hWnd, VCM_REDRAWALL, 0, 0);
}

// A grid without a scroll bar goes back to its first row whenever it is laid
// out; the side columns follow the text grid's top row again.
void CSrView::SyncSideGrids() {
    HWND text = Grid(IDC_SRC_TEXT);
    const auto top = int32_t(::SendMessageA(text, VCM_GETTOPROW, 0, 0));
    for (int id : {IDC_SRC_NUMBERS, IDC_SRC_PC, IDC_SRC_MARKS}) {
        HWND g = Grid(id);
        // Grids already at the right row are skipped, so a call from every row request costs no
        // repaint.
        if (!g || int32_t(::SendMessageA(g, VCM_GETTOPROW, 0, 0)) == top) continue;
        VcScrollReq req{-1, top, text};
        ::SendMessageA(g, VCM_VSCROLLTO, 0, reinterpret_cast<LPARAM>(&req));
        ::InvalidateRect(g, nullptr, FALSE);
    }
}

LRESULT CSrView::OnApplyRows(WPARAM, LPARAM) {
    // Cleared first, so that a BuildWindow started from applyRows can post again.
    m_applyPosted = false;
    // A text file may have been opened since the message was posted. Its rows come from m_lines,
    // and m_rowCount would give the grids a wrong range.
    if (m_mode == SRC_MODE_TEXT) return 0;
    applyRows();
    return 0;
}

// Makes sure that the rows on screen are in the list before GRID reads them. A side grid is first
// brought to the text grid's top row, since the window is chosen by the text grid alone.
void CSrView::EnsureRows(HWND grid) {
    HWND text = Grid(IDC_SRC_TEXT);
    if (grid != text) SyncSideGrids();
    const auto top = int32_t(::SendMessageA(text, VCM_GETTOPROW, 0, 0));
    const auto bottom = int32_t(::SendMessageA(text, VCM_GETBOTTOMROW, 0, 0));
    if (top >= bottom) return;
    // With a window of 71 to 100 and m_endRow 101, a screen from 72 to 100 needs nothing; one that
    // reaches row 101 builds a new window from its top row.
    if (top >= m_firstLine && bottom < m_endRow) return;
    BuildWindow(top, bottom);
}

// Reads the source or instruction rows again from the current top row and repaints. A text file
// keeps its lines in m_lines, so it is just painted again. The edit field is reopened last, over
// the new content.
void CSrView::Rebuild() {
    if (m_mode != SRC_MODE_TEXT)
        BuildWindow(int32_t(::SendMessageA(Grid(IDC_SRC_TEXT), VCM_GETTOPROW, 0, 0)), 0);
    srcSendToGrids(m_hWnd, VCM_REDRAWALL, 1, 0);
    ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_REOPENEDIT, 0, 0);
}

namespace {
// The entry of a grid row: with first 71, row 75 is entry 4. A row above the window gives the
// first entry and one below it gives null. The pointer is good until m_rows is built again.
const srcRowRec* entryOf(const std::vector<srcRowRec>& rows, int32_t first, int32_t row) {
    int64_t i = int64_t(row) - first;
    if (i < 0) i = 0;
    return i < int64_t(rows.size()) ? &rows[size_t(i)] : nullptr;
}
} // namespace

int CSrView::IsDisasmRow(int32_t row) const {
    const srcRowRec* r = entryOf(m_rows, m_firstLine, row);
    // The mode counts as well as the kind, because after Mix is switched off the list still holds
    // instruction rows until the next Rebuild.
    return m_mode == SRC_MODE_MIX && r && r->kind == 1;
}
uint32_t CSrView::GetRowValue(int32_t row) const {
    const srcRowRec* r = entryOf(m_rows, m_firstLine, row);
    return r ? r->value : 0;
}
uint32_t CSrView::GetRowAddr(int32_t row) const {
    const srcRowRec* r = entryOf(m_rows, m_firstLine, row);
    // An instruction has its address in value, a source line in address, where NO_ADDR means no
    // code. A row past the list gives 0.
    return r ? (r->kind == 1 ? r->value : r->address) : 0;
}
uint32_t CSrView::GetRowSize(int32_t row) const {
    const srcRowRec* r = entryOf(m_rows, m_firstLine, row);
    return r ? r->size : 0;
}
std::string CSrView::GetRowText(int32_t row) const {
    const srcRowRec* r = entryOf(m_rows, m_firstLine, row);
    return r ? r->text.substr(0, VC_MAXCHARS) : std::string();
}

int32_t CSrView::FindLineRow(uint32_t line) const {
    if (int64_t(line) < m_firstLine) return 0;
    for (size_t i = size_t(int64_t(line) - m_firstLine); i < m_rows.size(); ++i)
        if (m_rows[i].kind == 0 && m_rows[i].value == line) return m_firstLine + int32_t(i);
    return 0;
}

uint32_t CSrView::LineOfRow(int32_t row) const {
    if (m_rows.empty()) return 0;
    int64_t i = std::min<int64_t>(int64_t(row) - m_firstLine, int64_t(m_rows.size()) - 1);
    if (i < 0) i = 0;
    for (; i >= 0; --i)
        if (m_rows[size_t(i)].kind == 0) return m_rows[size_t(i)].value;
    return 0;
}

// Gives 0 when the lookup fails and also when the address belongs to another file. File names are
// compared without directory or case.
uint32_t CSrView::LineOfAddr(uint32_t address) const {
    uint16_t line = 0;
    char file[SYM_NAME_MAX] = "";
    if (srcLineOfAddr(&line, address, file) != 0) return 0;
    return strcasecmp(file, nameOf(m_path).c_str()) == 0 ? line : 0;
}

// The address of a row, with 0 for one below bnkGetMaxAddr and -1 otherwise. A row past the window
// moves the window, so row numbers taken before the call may no longer fit in Mix. Both outputs
// are written on failure too.
int CSrView::RowAddress(int32_t row, uint32_t* address, int* isSource) {
    if (row >= m_endRow && m_mode != SRC_MODE_TEXT) {
        int32_t line = row;
        if (m_mode == SRC_MODE_MIX && !m_rows.empty()) {
            // Rows after the list follow its last source line one to one.
            const int32_t lastRow = m_firstLine + int32_t(m_rows.size()) - 1;
            line = int32_t(LineOfRow(lastRow)) + (row - lastRow);
        }
        BuildWindow(line, 0);
        // The new window has its own numbering in Mix, so the line is looked up again; row 1 is
        // used if it is not found.
        if (m_mode == SRC_MODE_MIX) row = std::max(FindLineRow(uint32_t(line)), 1);
    }
    const srcRowRec* r = entryOf(m_rows, m_firstLine, row);
    uint32_t a = NO_ADDR;
    int src = 1;
    if (r && r->kind == 1) {
        a = r->value;
        src = 0;
    } else if (r) {
        a = r->address;
    }
    if (address) *address = a;
    if (isSource) *isSource = src;
    return a < bnkGetMaxAddr() ? 0 : -1;
}

int CSrView::GetCaretAddress(uint32_t* address, int* isSource) {
    if (address) *address = NO_ADDR;
    VcCaretCell c{};
    if (::SendMessageA(Grid(IDC_SRC_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0)
        return -1;
    // A caret on a comment or a blank line takes the address of the next row below that has one.
    // The search stays inside the built window, so RowAddress does not move it on the way.
    for (int32_t row = c.row; row < m_endRow; ++row) {
        uint32_t a = NO_ADDR;
        int src = 1;
        if (RowAddress(row, &a, &src) == 0) {
            if (address) *address = a;
            if (isSource) *isSource = src;
            return 0;
        }
    }
    return -1;
}

// Returns 0 when the line was already on the page and 1 after scrolling to it. FindLineRow gives 0
// for a line outside the window, which fails the test against the top row and so leads to a
// scroll.
int CSrView::EnsureLineVisible(uint32_t line) {
    HWND text = Grid(IDC_SRC_TEXT);
    const auto top = int32_t(::SendMessageA(text, VCM_GETTOPROW, 0, 0));
    int32_t row = FindLineRow(line);
    if (top <= row && row < m_endRow && row <= top + m_pageRows) return 0;
    const int32_t first = std::max<int32_t>(int32_t(line) - 1, 1);
    BuildWindow(first, 0);
    row = FindLineRow(line);
    // In Mix the instructions of the line above can fill the page and push the target off it. Then
    // the target itself goes to the top.
    if (row < m_endRow && row <= first + m_pageRows) {
        ::SendMessageA(text, VCM_SHOWROW, VCP_ALWAYS | VCP_TOP, first);
    } else {
        BuildWindow(int32_t(line), 0);
        ::SendMessageA(text, VCM_SHOWROW, VCP_ALWAYS | VCP_TOP, LPARAM(line));
    }
    return 1;
}

int CSrView::GetCaretLinePos(uint32_t* line, uint16_t* selStart, uint16_t* selEnd) {
    VcCaretCell c{};
    if (::SendMessageA(Grid(IDC_SRC_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0)
        c = VcCaretCell{1, 0, 0};
    uint32_t l = uint32_t(c.row);
    if (m_mode == SRC_MODE_MIX) {
        // A selection in an instruction row has no place in the source text, so it is dropped and
        // the row's source line is reported without one.
        if (IsDisasmRow(c.row)) c.selStart = c.selEnd = 0;
        l = LineOfRow(c.row);
    }
    if (line) *line = l;
    if (selStart) *selStart = c.selStart;
    if (selEnd) *selEnd = c.selEnd;
    return c.selStart != c.selEnd ? 1 : 0;
}

void CSrView::SetCaretLine(uint32_t line, uint16_t selStart, uint16_t selEnd) {
    // Outside Mix the row number is the line number. In Mix the line has to be inside the current
    // window, otherwise the caret goes to row 1.
    int32_t row = m_mode == SRC_MODE_MIX ? FindLineRow(line) : int32_t(line);
    if (row < 1) row = 1;
    VcCaretCell c{row, selStart, selEnd};
    ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_BEGINEDIT, VCP_CENTRE, reinterpret_cast<LPARAM>(&c));
}

// ---- Files ----

void CSrView::enableFileButtons(bool source) {
    ctlEnable(m_hWnd, IDC_SRC_WATCH, source);
    ctlEnable(m_hWnd, IDC_SRC_QUICK, source);
    ctlEnable(m_hWnd, IDC_SRC_REFRESH, source && !stbIsRunning());
}

void CSrView::ShowFile(const char* path, uint32_t line, uint32_t flags) {
    if (!path) return;
    std::string p = path;
    bool same = false;
    // An empty path means the current file again, which rereads a text file; without a current
    // file nothing happens.
    if (p.empty()) {
        if (m_path.empty()) return;
        p = m_path;
        same = true;
    }
    bool changed = false;
    if (srcIsSourceFile(p.c_str())) {
        const std::string name = nameOf(p);
        bool found = false;
        // A source file is shown at once when one of the programs 1 to 20 gives a directory for
        // its name. Otherwise srcLocateFile has to find it, and the view keeps what it shows when
        // that fails.
        for (uint32_t prog = 1; prog <= 20 && !found; ++prog) {
            char dir[SYM_PATH_MAX + SRC_PATH_MAX] = "";
            found = SymGetPath(prog, name.c_str(), dir) == 0;
        }
        if (!found) {
            // The view can be closed while srcLocateFile runs. The handle is kept in a local so
            // that it can be checked afterwards without reading a member.
            const HWND self = m_hWnd;
            const int located = srcLocateFile(name.c_str(), 0);
            if (!StillOpen(self) || located != 1) return;
        }
        m_lines.clear();
        // Mix survives a change of file; a view that showed a text file goes back to Source.
        if (m_mode != SRC_MODE_MIX) m_mode = SRC_MODE_SOURCE;
        changed = SetFile(p.c_str()) == 1;
        enableFileButtons(true);
        uint32_t n = 0;
        // A line past the end of the file becomes its last line.
        if (srcLineCount(p.c_str(), &n) == 0 && n > 0 && n < line) line = n;
        EnsureLineVisible(line);
    } else {
        if (!same) changed = SetFile(p.c_str()) == 1;
        m_mode = SRC_MODE_TEXT;
        const uint32_t rc = ReadTextFile(p.c_str());
        if (rc != 0) {
            const HWND self = m_hWnd;
            msgError(self, int(rc), 0);
            if (!StillOpen(self)) return;
            // The close is posted and not sent, so that the window goes away after this method has
            // returned.
            if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
            return;
        }
        VcRange r{1, int32_t(m_lines.size())};
        srcSendToGrids(m_hWnd, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&r));
        srcSendToGrids(m_hWnd, VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&r));
        enableFileButtons(false);
        ctlEnable(m_hWnd, IDC_SRC_REFRESH, FALSE);
        if (line > m_lines.size()) line = uint32_t(m_lines.size());
        // A text file has no PC to follow, so its window cannot be the active one.
        SetFrameMode(MDI_MODE_STATIC);
        UpdateTitle();
    }
    HWND text = Grid(IDC_SRC_TEXT);
    ::SendMessageA(text, VCM_CLOSEEDITS, 0, 0);
    int32_t row = m_mode == SRC_MODE_MIX ? FindLineRow(line) : int32_t(line);
    if (row < 1) row = 1;
    VcCaretCell c{row, 0, 0};
    ::SendMessageA(text, VCM_BEGINEDIT, VCP_TOP, reinterpret_cast<LPARAM>(&c));
    // Comes after the caret is placed, because Rebuild starts at the row that is then on top. A
    // text file shown again is repainted too, as its lines were just read anew.
    if (changed || (same && m_mode == SRC_MODE_TEXT)) Rebuild();
    // Marks the row in the number column and repaints just the old and the new row; -1 means that
    // no row was marked before.
    if (flags & SRC_SHOW_SELECT) {
        HWND numbers = Grid(IDC_SRC_NUMBERS);
        const auto old = int32_t(::SendMessageA(numbers, VCM_GETCURROW, 0, 0));
        if (old != row) {
            ::SendMessageA(numbers, VCM_SETCURROW, 2, row);
            if (old != -1) {
                int32_t r[2] = {old, old};
                ::SendMessageA(numbers, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(r));
            }
            int32_t r[2] = {row, row};
            ::SendMessageA(numbers, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(r));
        }
    }
}

// 1 for a new file, 2 when the path is the current one apart from case. m_path is set first, since
// the three calls after it read it. The rows are not built here; that is left to the caller.
int CSrView::SetFile(const char* path) {
    if (strcasecmp(path, m_path.c_str()) == 0) return 2;
    m_path = path;
    LoadFileInfo();
    UpdateTabWidth();
    UpdateTitle();
    return 1;
}

// A file that no program contains gets program -1 and line count 0: BuildRows then asks for no
// addresses and does not stop at a last line.
void CSrView::LoadFileInfo() {
    m_lineCount = 0;
    if (m_path.empty()) return;
    const std::string name = nameOf(m_path);
    uint32_t prog = 0;
    if (SymFile2Prog(name.c_str(), &prog) != 0) {
        m_program = -1;
        return;
    }
    m_program = int32_t(prog);
    uint16_t count = 0;
    if (CmnGetSrcNum(prog, name.c_str(), &count) == 0) m_lineCount = count;
}

void CSrView::UpdateTitle() {
    if (CMdiWndBase* f = GetFrame()) f->UpdateTitle(nameOf(m_path).c_str());
}

void CSrView::UpdateTabWidth() {
    m_tab = srcTabWidthFor(m_path.c_str());
}

uint32_t CSrView::ReadTextFile(const char* path) {
    return srcReadTextFile(path, m_lines);
}

bool CSrView::StillOpen(HWND self) const {
    // The handle may belong to another window by now, so it also has to map back to this very
    // object. FromHandlePermanent makes no temporary object for a foreign window.
    return frmIsOwnChild(self) && CWnd::FromHandlePermanent(self) == this;
}

// Directories and case do not count, so files of the same name in two directories are taken as
// one.
int CSrView::ShowsFile(const char* path) const {
    return !m_path.empty() && path && strcasecmp(nameOf(m_path).c_str(), nameOf(path).c_str()) == 0;
}

// ---- The PC ----

void CSrView::UpdatePcPos() {
    char path[SRC_PATH_MAX + 1] = "";
    uint16_t line = 0;
    // The path and line are stored even when the result is an error, because FollowPc uses the
    // name to look for the file.
    m_pcResult = srcGetPcLocation(path, &line);
    m_pcPath = path;
    m_pcLine = line;
}

// Answers from the values of the last UpdatePcPos and does not ask for the PC again.
uint32_t CSrView::GetPcPos(std::string* path, uint32_t* line) const {
    if (path) *path = m_pcPath;
    if (line) *line = m_pcLine;
    return m_pcResult;
}

// Shows the line of the PC position stored by UpdatePcPos, which therefore has to run first.
// Returns 0 when the line is shown, -1 when the view was closed meanwhile, and otherwise the error
// of the position. RESHOW makes a file that is already shown load its symbol data again.
int CSrView::FollowPc(int reshow) {
    if (m_pcResult == KIF_NO_MAIN) return int(m_pcResult);
    const uint32_t pc = frmCore() ? frmCore()->GetStopPc() : 0;
    // No source file is known for the PC. The current rows are refreshed, and the disassembly
    // opens at the PC if the option asks for it.
    if (m_pcResult != 0 && m_pcPath.empty()) {
        Rebuild();
        if (optGetBringUpSource()) dasOpenAt(pc);
        msgError(m_hWnd, int(m_pcResult), 0);
        return int(m_pcResult);
    }
    // The file's name is known but the file is not available. Once it has been located the
    // position is read again, and the view goes on only if that succeeds.
    if (m_pcResult != 0) {
        const HWND self = m_hWnd;
        const int located = srcLocateFile(nameOf(m_pcPath).c_str(), 1);
        if (!StillOpen(self)) return -1;
        if (located == 1) {
            UpdatePcPos();
        } else {
            Rebuild();
            if (optGetBringUpSource()) dasOpenAt(pc);
        }
        if (m_pcResult != 0) return int(m_pcResult);
    }
    if (!ShowsFile(m_pcPath.c_str())) {
        // The path is copied because showing it can run a dialog, and m_pcPath may be replaced
        // before that is over.
        const std::string path = m_pcPath;
        SendMessage(WM_SR_SHOWLINE, m_pcLine, reinterpret_cast<LPARAM>(path.c_str()));
    } else if (reshow) {
        LoadFileInfo();
        Rebuild();
    } else {
        EnsureLineVisible(m_pcLine);
        const int32_t row = std::max(FindLineRow(m_pcLine), 1);
        HWND text = Grid(IDC_SRC_TEXT);
        VcCaretCell c{};
        // The caret moves only when it stands on another row, so stepping within one line does not
        // reopen the edit field.
        if (::SendMessageA(text, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 &&
            c.row != row) {
            ::SendMessageA(text, VCM_CLOSEEDITS, 0, 0);
            VcCaretCell to{row, 0, 0};
            ::SendMessageA(text, VCM_BEGINEDIT, VCP_TOP, reinterpret_cast<LPARAM>(&to));
        }
        // The two columns that show the PC are marked for painting and then painted at once by
        // UpdateWindow, without waiting for the message queue to empty.
        redraw({IDC_SRC_PC, IDC_SRC_TEXT}, FALSE);
        ::UpdateWindow(Grid(IDC_SRC_PC));
        ::UpdateWindow(text);
    }
    return 0;
}

// ---- Layout ----

void CSrView::LayoutGrids() {
    HWND marks = Grid(IDC_SRC_MARKS);
    const auto font = HFONT(static_cast<uint32_t>(marks ? ::SendMessageA(marks, VCM_GETFONT, 0, 0) : 0));
    if (!marks || !font) return;
    RECT view{}, r{};
    ::GetClientRect(m_hWnd, &view);
    ::GetWindowRect(marks, &r);
    // The marks column sets the origin: its top left corner, in client coordinates, gives the left
    // edge and the top of all four columns.
    POINT at{r.left, r.top};
    ::ScreenToClient(m_hWnd, &at);
    const int gap = std::max<int>(at.x, kGridGap);
    const int w2 = guiCharsWidth(marks, font, 2) + 2;
    const int w5 = guiCharsWidth(marks, font, 5) + 2;
    const int bottom = view.bottom + 1;
    // The side columns end above the text grid's horizontal scroll bar so that their rows match.
    // With a client height of 300, a top of 30 and a bar of 16, they are 301 - 16 - 30 = 255 high
    // and the text grid is 271.
    const int shortBottom = bottom - GetSystemMetrics(SM_CYHSCROLL);
    int x = at.x;
    const int h = std::max<int>(shortBottom - at.y, 0);
    ::MoveWindow(marks, x, at.y, w2, h, TRUE);
    x += w2 + gap;
    ::MoveWindow(Grid(IDC_SRC_PC), x, at.y, w2, h, TRUE);
    x += w2 + gap;
    ::MoveWindow(Grid(IDC_SRC_NUMBERS), x, at.y, w5, h, TRUE);
    x += w5 + gap;
    ::MoveWindow(Grid(IDC_SRC_TEXT), x, at.y, std::max<int>(view.right + 1 - x, 0),
                 std::max<int>(bottom - at.y, 0), TRUE);
    SyncSideGrids();
}

void CSrView::OnSize(UINT type, int cx, int cy) {
    CMdiViewBase::OnSize(type, cx, cy);
    // Size messages can arrive while the window is still being set up, before there is anything to
    // lay out.
    if (GetInitState() == 1) LayoutGrids();
}

void CSrView::OnDestroy() {
    m_closing = true;
    CMdiViewBase::OnDestroy();
    wregUnregister(WREG_KIND_SOURCE, m_hWnd);
    m_lines.clear();
}

// ---- Broadcasts ----

void CSrView::setSearchIdle() {
    dasSetSearchButtons(m_hWnd, 1, 0);
}

LRESULT CSrView::OnBeforeRunNote(WPARAM wp, LPARAM lp) {
    // Unless the accumulative option is on, the coverage is cleared before the run, so the number
    // column afterwards shows what this run alone executed.
    if (!srcGetExecMonAccumulative()) CovClear(16, 0, 0);
    return CMdiViewBase::OnBeforeRunMsg(wp, lp);
}

void CSrView::OnFrBeforeRun() {
    ctlEnable(m_hWnd, IDC_SRC_REFRESH, FALSE);
    // Search stays usable during a run, except in an active view under a repeated run, where each
    // stop would move the text away.
    const bool on = !(GetFrameMode() == MDI_MODE_ACTIVE && goGoRun());
    for (int id : {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD})
        ctlEnable(m_hWnd, id, on);
}

void CSrView::OnFrAfterStop() {
    afterStop(false);
}

LRESULT CSrView::OnCpuResetNote(WPARAM, LPARAM) {
    afterStop(true);
    return 0;
}

// Sets the buttons for the stop, reads the PC and then either follows it (active view) or rebuilds
// the rows in place (other views). A CPU reset does the same but does not bring the window to the
// front.
void CSrView::afterStop(bool reset) {
    const bool gogo = goGoRun();
    const int mode = GetFrameMode();
    const bool text = m_mode == SRC_MODE_TEXT;
    if (mode == MDI_MODE_ACTIVE) {
        ctlEnable(m_hWnd, IDC_SRC_REFRESH, !gogo && !text);
        for (int id : {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD})
            ctlEnable(m_hWnd, id, !gogo);
    } else {
        ctlEnable(m_hWnd, IDC_SRC_REFRESH, !(gogo && mode == MDI_MODE_STATIC) && !text);
        for (int id : {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD})
            ctlEnable(m_hWnd, id, TRUE);
    }
    UpdatePcPos();
    if (mode == MDI_MODE_ACTIVE) {
        CMdiWndBase* frame = GetFrame();
        if (!reset && optGetBringUpSource() && frame && !::IsIconic(frame->m_hWnd)) {
            int kind = 0, activeMode = 0;
            frmCore()->GetActiveChild(&kind, &activeMode);
            // An active disassembly window that is in front stays there, so stepping by
            // instruction is not interrupted by the source window.
            if (!(kind == MDI_KIND_DISASM && activeMode == MDI_MODE_ACTIVE))
                if (const HWND client = appMdiClient())
                    ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(frame->m_hWnd.v), 0);
        }
        // The view is gone after -1, so no member may be used any more.
        if (FollowPc(0) == -1) return;
    } else {
        Rebuild();
    }
    redraw({IDC_SRC_NUMBERS}, FALSE);
}

int32_t CSrView::FrAfter(uint32_t msg, uint32_t, int32_t) {
    const bool active = GetFrameMode() == MDI_MODE_ACTIVE;
    // A download can change the symbols, so an active view loads its file data again and follows
    // the PC. Another view reloads its source file, and one that shows neither a source nor a text
    // file is closed.
    if (msg == WM_FR_AFTERDOWNLOAD) {
        UpdatePcPos();
        if (active) {
            FollowPc(1);
        } else if (!m_path.empty() && srcIsSourceFile(m_path.c_str())) {
            LoadFileInfo();
            Rebuild();
        } else if (m_mode != SRC_MODE_TEXT) {
            if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
        }
    } else if (msg == WM_FR_AFTERWRITEIN) {
        const std::string oldPath = m_pcPath;
        const uint32_t oldLine = m_pcLine;
        UpdatePcPos();
        // With the PC on the same line, or in a view that does not follow it, the written code can
        // still change the instruction rows, so the rows are rebuilt without moving.
        if (!active || (strcasecmp(oldPath.c_str(), m_pcPath.c_str()) == 0 && oldLine == m_pcLine))
            Rebuild();
        else
            FollowPc(0);
    }
    return 0;
}

LRESULT CSrView::OnShowLineMsg(WPARAM wp, LPARAM lp) {
    ShowFile(reinterpret_cast<const char*>(lp), uint32_t(wp), SRC_SHOW_LINE);
    return 0;
}

LRESULT CSrView::OnShowRangeMsg(WPARAM, LPARAM lp) {
    const auto* r = reinterpret_cast<const srcShowRec*>(lp);
    if (r) {
        const srcShowRec copy = *r;
        ShowFile(copy.path, copy.showLine, copy.flags);
    }
    return 0;
}

LRESULT CSrView::OnGetCursorAddr(WPARAM, LPARAM lp) {
    uint32_t a = NO_ADDR;
    if (GetCaretAddress(&a, nullptr) != 0) a = NO_ADDR;
    if (lp) *reinterpret_cast<uint32_t*>(lp) = a;
    return 0;
}

LRESULT CSrView::OnRefreshNote(WPARAM, LPARAM) {
    redraw({IDC_SRC_PC, IDC_SRC_TEXT, IDC_SRC_NUMBERS}, FALSE);
    return 1;
}

LRESULT CSrView::OnEventsChanged(WPARAM, LPARAM) {
    redraw({IDC_SRC_MARKS}, TRUE);
    redraw({IDC_SRC_TEXT}, FALSE);
    return 0;
}

LRESULT CSrView::OnBreaksChanged(WPARAM, LPARAM) {
    srcSendToGrids(m_hWnd, VCM_REDRAWALL, 0, 0);
    return 0;
}

LRESULT CSrView::OnCoverageNote(WPARAM, LPARAM) {
    redraw({IDC_SRC_NUMBERS}, FALSE);
    return 0;
}

LRESULT CSrView::OnSymbolsLoaded(WPARAM, LPARAM) {
    srcSendToGrids(m_hWnd, VCM_REDRAWALL, 0, 0);
    return 1;
}

LRESULT CSrView::OnOptionsChanged(WPARAM, LPARAM) {
    // The order matters: rows are expanded with the new tab width, and the columns are measured
    // with the new font, so both are set before LayoutGrids and Rebuild.
    UpdateTabWidth();
    srcSendToGrids(m_hWnd, VCM_SETFONT, WPARAM(viewFont().v), 0);
    LayoutGrids();
    Rebuild();
    ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_REOPENEDIT, 0, 0);
    return 0;
}

// ---- Grid notifications ----

LRESULT CSrView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    // The text grid is the scroll master, and its request is passed on unchanged so that the side
    // columns stay on the same rows.
    for (int id : {IDC_SRC_NUMBERS, IDC_SRC_PC, IDC_SRC_MARKS})
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, wp, lp);
    return 0;
}

LRESULT CSrView::OnScrollMaster(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_SRC_TEXT);
    return 0;
}

LRESULT CSrView::OnRowChanging(WPARAM, LPARAM) {
    ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_REOPENEDIT, 0, 0);
    return 0;
}

LRESULT CSrView::OnCaretMoved(WPARAM, LPARAM) {
    int32_t all[2] = {-1, -1};
    ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(all));
    return 0;
}

LRESULT CSrView::OnRightClick(WPARAM, LPARAM) {
    return 0;
}

LRESULT CSrView::OnDragQuery(WPARAM, LPARAM lp) {
    if (lp) reinterpret_cast<VcDropQuery*>(lp)->accept = 0;
    return 0;
}

// A line number or an instruction address dragged from the number column,
// or the selected text from the text column.
LRESULT CSrView::OnDragBegin(WPARAM, LPARAM lp) {
    auto* rec = reinterpret_cast<VcDragRecord*>(lp);
    if (!rec) return 0;
    // The kind tells the receiver what is dragged: 0x101 a source line or selected text, 0x102 an
    // instruction address. It is 0 for text files, other columns or no current row, and 0xFFFF
    // without a file.
    rec->kind = 0x100;
    const int id = ::GetDlgCtrlID(rec->window);
    if (m_mode == SRC_MODE_TEXT || (id != IDC_SRC_NUMBERS && id != IDC_SRC_TEXT)) {
        rec->kind = 0;
        return 0;
    }
    if (m_path.empty()) {
        rec->kind = 0xFFFF;
        return 0;
    }
    snprintf(rec->source, sizeof rec->source, "%s", nameOf(m_path).c_str());
    if (id == IDC_SRC_TEXT) {
        rec->kind = 0x101;
        return 0;
    }
    HWND numbers = Grid(IDC_SRC_NUMBERS);
    const auto row = int32_t(::SendMessageA(numbers, VCM_GETCURROW, 0, 0));
    if (row == -1) {
        rec->kind = 0;
        return 0;
    }
    HWND text = Grid(IDC_SRC_TEXT);
    // The caret goes to the dragged row first, without a position flag.
    VcCaretCell c{row, 0, 0};
    ::SendMessageA(text, VCM_BEGINEDIT, VCP_NONE, reinterpret_cast<LPARAM>(&c));
    int32_t all[2] = {-1, -1};
    ::SendMessageA(text, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(all));
    const bool instruction = IsDisasmRow(row) != 0;
    rec->kind = instruction ? 0x102 : 0x101;
    rec->value = uint32_t(strtoul(rec->text, nullptr, instruction ? 16 : 10));
    return 0;
}

// ---- Menus and commands ----

LRESULT CSrView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU menu = HMENU(static_cast<uint32_t>(wp));
    if (!menu) return 0;
    const bool text = m_mode == SRC_MODE_TEXT;
    // EnableMenuItem does nothing for an id that the menu lacks, so the same list serves the main
    // menu and the context menu.
    auto set = [&](UINT id, bool on) {
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    const bool ocd = appIsOcdBoard() != 0;
    const bool exec = guiIsFeatureOn(-14) || guiIsFeatureOn(128);
    const bool access = guiIsFeatureOn(-15) != 0;
    const bool running = cpuIsRunning() != 0;
    CMvFrmCore* core = frmCore();
    set(ID_VIEW_SEARCH, !(GetFrameMode() == MDI_MODE_ACTIVE && goGoRun()));
    set(ID_VIEW_MOVE, true);
    for (UINT id : {UINT(ID_VIEW_QUICKWATCH), UINT(ID_VIEW_ADDWATCH), UINT(ID_VIEW_WATCH),
                    UINT(ID_VIEW_SYMBOL), UINT(ID_SRC_JUMPCOVERAGE), UINT(ID_JUMP_ASSEMBLE),
                    UINT(ID_JUMP_MEMORY), UINT(ID_FILE_SAVEAS)})
        set(id, !text);
    set(ID_SRC_EVENTINFO, exec && !text);
    set(ID_SRC_MIX, !text);
    ::CheckMenuItem(menu, ID_SRC_MIX, MF_BYCOMMAND | (m_mode == SRC_MODE_MIX ? MF_CHECKED : MF_UNCHECKED));
    // Relies on the ids from ID_SRC_ACCESSBREAK to ID_SRC_CLEARBREAK being consecutive; an id put
    // between them is switched along with the others.
    for (UINT id = ID_SRC_ACCESSBREAK; id <= ID_SRC_CLEARBREAK; ++id)
        set(id, access);
    set(ID_SRC_EXECCLEAR, !ocd);
    set(ID_SRC_ACCUMULATIVE, !ocd);
    ::CheckMenuItem(menu, ID_SRC_ACCUMULATIVE,
                    MF_BYCOMMAND | (srcGetExecMonAccumulative() ? MF_CHECKED : MF_UNCHECKED));
    for (UINT id : {UINT(ID_RUN_STARTHERE), UINT(ID_RUN_COMEHERE), UINT(ID_RUN_CHANGEPC)})
        set(id, !text && !running);
    set(ID_RUN_BREAKPOINT, exec && !text);
    set(ID_RUN_SWBREAKPOINT, !text);
    set(ID_JUMP_SOURCE, false);
    set(ID_WINDOW_ACTIVE, !text);
    set(ID_WINDOW_STATIC, !text);
    if (!text) {
        const bool active = GetFrameMode() == MDI_MODE_ACTIVE;
        ::CheckMenuRadioItem(menu, ID_WINDOW_ACTIVE, ID_WINDOW_STATIC,
                             active ? ID_WINDOW_ACTIVE : ID_WINDOW_STATIC, MF_BYCOMMAND);
    }
    set(ID_EDIT_SOURCE, core && core->HasPrjPath() && !stbIsRunning() && !text);
    set(ID_MENU_CUT, false);
    set(ID_MENU_PASTE, false);
    set(ID_WINDOW_NEW, true);
    return 0;
}

LRESULT CSrView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    POINT point{};
    if (!contextPointIn(m_hWnd, lp, &point)) return Default();
    // The popup's items are set through the same handler as the menu bar, called directly because
    // one list of states covers both.
    trackContextMenu(m_hWnd, IDR_SRC_CONTEXT, IDR_SRC_CONTEXT_JP, point,
                     [&](HMENU popup) { OnInitMenuMsg(WPARAM(popup.v), 0); });
    return 0;
}

void CSrView::OnRefresh() {
    Rebuild();
}

void CSrView::OnWriteIn() {
    if (stbIsRunning()) {
        msgError(m_hWnd, kExcRunning, 0);
        return;
    }
    ctlEnable(m_hWnd, IDC_SRC_REFRESH, FALSE);
}

void CSrView::OnRestore() {
    if (stbIsRunning()) return;
    srcSendToGrids(m_hWnd, VCM_REDRAWALL, 0, 0);
    ctlEnable(m_hWnd, IDC_SRC_REFRESH, FALSE);
}

// Mix on and off: the caret stays on its source line.
void CSrView::OnMix() {
    if (m_mode == SRC_MODE_TEXT) return;
    OnRestore();
    if (m_mode == SRC_MODE_MIX) {
        // Only the answer of VCM_GETSELTEXT is wanted, the row, so a buffer of one byte is enough.
        char one[1];
        const auto row = int32_t(::SendMessageA(Grid(IDC_SRC_TEXT), VCM_GETSELTEXT, 1,
                                                reinterpret_cast<LPARAM>(one)));
        // The row is turned into a line while the list still holds the Mix rows. In Source mode
        // row and line are equal, so the line is then the new caret row; 0 leaves the caret alone.
        const uint32_t line = row == -1 ? 0 : LineOfRow(row);
        m_mode = SRC_MODE_SOURCE;
        if (line) {
            VcCaretCell c{int32_t(line), 0, 0};
            // A kept older field would not count as the newest one.
            ::SendMessageA(Grid(IDC_SRC_TEXT), VCM_ENDEDIT, 0, 0);
            vcBeginEdit(Grid(IDC_SRC_TEXT), 0x8003, &c);
        }
    } else {
        m_mode = SRC_MODE_MIX;
    }
    Rebuild();
}

// Does nothing unless the window is active, so OnActive can call it on whatever source window it
// finds.
void CSrView::MakeStatic() {
    CMdiWndBase* f = GetFrame();
    if (!f || f->GetMode() != MDI_MODE_ACTIVE) return;
    OnRestore();
    f->SetMode(MDI_MODE_STATIC);
    f->ClearStaticNo();
    UpdateTitle();
}

void CSrView::OnActive() {
    CMdiWndBase* f = GetFrame();
    if (m_mode == SRC_MODE_TEXT || !f || f->GetMode() != MDI_MODE_STATIC) return;
    OnRestore();
    // The other source window that the core finds gives up the active mode before this one takes
    // it, so that the two do not both follow the PC.
    if (CMvFrmCore* core = frmCore())
        if (CMdiWndBase* other = core->FindWndOfKind(MDI_KIND_SOURCE); other && other != f)
            if (CSrView* v = dynamic_cast<CSrView*>(other->GetViewObject())) v->MakeStatic();
    f->SetMode(MDI_MODE_ACTIVE);
    UpdateTitle();
}

void CSrView::OnStatic() {
    if (m_mode == SRC_MODE_TEXT) return;
    MakeStatic();
}

void CSrView::OnExecClear() {
    CovClear(16, 0, 0);
    // The coverage marks can show in more than one window, so each is told to refresh.
    if (CMvFrmCore* core = frmCore()) core->SendToAllWnds(WM_COMMAND, ID_WINDOW_REFRESH, 0);
}

void CSrView::OnAccumulative() {
    srcSetExecMonAccumulative(srcGetExecMonAccumulative() ? 0 : 1);
}

void CSrView::OnFileClose() {
    OnCloseButton();
}

// ---- Shared services ----

int srcGetRowAddr(HWND view, int32_t row, uint32_t* address) {
    // A window that is not a source view gives -1 and leaves ADDRESS untouched; a source line
    // without code gives -1 too, but with NO_ADDR written.
    CSrView* v = srcViewOf(view);
    if (!v) return -1;
    const uint32_t a = v->IsDisasmRow(row) ? v->GetRowValue(row) : v->GetRowAddr(row);
    if (address) *address = a;
    return a == CSrView::NO_ADDR ? -1 : 0;
}

// Quick Watch: the selected text in the scope of the caret line.
void CSrView::OnQuickWatch() {
    char sel[VA_NAME_MAX + 1] = "";
    if (::SendMessageA(::GetDlgItem(m_hWnd, IDC_SRC_TEXT), VCM_GETSELTEXT, sizeof sel,
                       reinterpret_cast<LPARAM>(sel)) < 0)
        sel[0] = 0;
    uint32_t line = 0;
    uint16_t s = 0, e = 0;
    if (!sel[0] || GetCaretLinePos(&line, &s, &e) != 0) line = 0;
    char file[SRC_PATH_MAX + 1] = "";
    vaRunQuickWatch(m_hWnd, sel, file, sizeof file, uint16_t(line));
}

// View Watch: the selected text in the scope of the caret line.
void CSrView::OnViewWatch() {
    // The caret's line (the first without a caret); the answer only tells
    // whether text is selected.
    uint32_t line = 0;
    uint16_t s = 0, e = 0;
    GetCaretLinePos(&line, &s, &e);
    char sel[VC_MAXCHARS + 1] = "";
    if (::SendMessageA(::GetDlgItem(m_hWnd, IDC_SRC_TEXT), VCM_GETSELTEXT, sizeof sel,
                       reinterpret_cast<LPARAM>(sel)) < 0)
        sel[0] = 0;
    // There is no path before a file has been shown, and the watch call then gets an empty string
    // in place of null.
    const char* file = GetSourceFile();
    if (srcAddWatchFromText(file ? file : "", int32_t(line), sel) != 0)
        MessageBeep(MB_OK);
}
