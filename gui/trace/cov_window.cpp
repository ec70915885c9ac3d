// The memory coverage window.
#include "cov_window.h"

#include "cov_dialogs.h"
#include "cov_search.h"
#include "cov_survey.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/menustate.h"
#include "app/printjob.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/nodelist.h"
#include "util/utl.h"

#include <das_frame.h>
#include <frame_view.h>
#include <mm_frame.h>
#include <src_frame.h>
#include <view_menu.h>

#include <bnk_rules.h>
#include <exdrv.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum : int { E_NOMEM = 0xF000 };
const int kLeft = 2, kButtonTop = 2, kButtonHeight = 20, kGap = 2;
const int32_t kReadLinesMax = 2048 / CVW_CELLS; // CovRead's cells a call

uint16_t g_newUnit = 1;
uint32_t g_lastDispStart = 0;

std::vector<CCvView*>& views() {
    static std::vector<CCvView*> v;
    return v;
}

HFONT fixedFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

// The coverage kind's row of the menu-state table: the shared view data.
uint16_t* sharedRow() {
    return menuViewDefaults(MENU_VIEW_COVERAGE);
}
enum { ROW_UNITCMD = 39, ROW_SEARCH1 = 40, ROW_SEARCH2 = 41 };

UINT unitCommand(uint16_t unit) {
    return unit == 64 ? ID_COV_UNIT64 : unit == 1024 ? ID_COV_UNIT1024 : ID_COV_UNIT1;
}
uint16_t unitOf(UINT command) {
    return command == ID_COV_UNIT64 ? 64 : command == ID_COV_UNIT1024 ? 1024 : 1;
}

CCvView* viewOfGrid(HWND grid) {
    return grid ? cvwViewOf(::GetParent(grid)) : nullptr;
}

CCvWnd* frameOf(const CCvView* v) {
    return v ? dynamic_cast<CCvWnd*>(v->GetFrame()) : nullptr;
}

CMdiWndBase* activeCoverage() {
    CMvFrmCore* core = frmCore();
    return core ? core->FindWndOfKind(MDI_KIND_COVERAGE) : nullptr;
}

bool searchable() {
    int running = 0, cov = 0;
    runGetStateFlags(&running, &cov, nullptr, nullptr);
    return !running && !cov;
}

int headRow(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    CCvView* v = viewOfGrid(req->grid);
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s", cvwHeaderText(v ? v->Unit() : 1));
    return 0;
}

int addrRow(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    CCvView* v = viewOfGrid(req->grid);
    std::snprintf(req->text, VC_MAXCHARS + 1, "%04lX",
                  static_cast<unsigned long>(cvwLineToAddr(req->row, v ? v->Unit() : 1)));
    return 0;
}

int cellRow(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT && code != VC_EDITROW) return -1;
    CCvView* v = viewOfGrid(req->grid);
    if (!v) return -1;
    const int rc = v->CellRow(req);
    if (rc == 0 && code == VC_ROWTEXT) {
        const uint32_t at = cvwLineToAddr(req->row, v->Unit());
        std::memcpy(req->text + std::strlen(req->text) + 1, &at, sizeof at);
    }
    return rc;
}

void initGrid(HWND h, VcLineCallback cb, uint32_t style, uint32_t frame, int32_t rows,
              int32_t cols) {
    if (!h) return;
    VcSettings s{};
    s.lineCallback = cb;
    s.style = style;
    s.frame = frame;
    s.rowCount = rows;
    s.colCount = cols;
    s.font = fixedFont();
    ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
}

void toCoverageViews(UINT msg, WPARAM wp, LPARAM lp) {
    for (CCvView* v : std::vector<CCvView*>(views()))
        ::SendMessageA(v->m_hWnd, msg, wp, lp);
}

} // namespace

// ---- The cell layout ----

int32_t cvwLineCount(uint16_t unit) {
    return unit == 1 ? 4096 : unit == 64 ? 64 : 4;
}

uint32_t cvwLineToAddr(int32_t line, uint16_t unit) {
    return uint32_t(line) * CVW_CELLS * unit;
}

uint16_t cvwUnitCode(uint16_t unit) {
    return unit == 1 ? 0 : unit == 64 ? 1 : 2;
}

int cvwCellColumn(int cell) {
    return 2 * cell + cell / 4;
}

int cvwColumnCell(int col) {
    return std::clamp((col - col / 9) / 2, 0, CVW_CELLS - 1);
}

uint32_t cvwCellToAddr(uint16_t unit, int32_t line, int col) {
    return cvwLineToAddr(line, unit) + uint32_t(unit) * uint32_t(cvwColumnCell(col));
}

void cvwAddrToCell(uint16_t unit, uint32_t address, int32_t* line, int* col) {
    if (line) *line = int32_t(address / unit / CVW_CELLS);
    const int c = int((address % (CVW_CELLS * uint32_t(unit))) / unit);
    if (col) *col = cvwCellColumn(c);
}

char cvwCellChar(uint8_t cell) {
    static const char kChars[] = ".RWAX$#%";
    return cell & CVW_NODATA ? ' ' : kChars[cell & 7];
}

std::string cvwFormatCells(const uint8_t* cells) {
    std::string s(CVW_LINE_CHARS, ' ');
    for (int c = 0; c < CVW_CELLS; ++c)
        s[size_t(cvwCellColumn(c))] = cvwCellChar(cells[c]);
    return s;
}

const char* cvwHeaderText(uint16_t unit) {
    if (unit == 64) return "000      100      200      300";
    if (unit == 1024) return "0000     1000     2000     3000";
    return "0 1 2 3  4 5 6 7  8 9 A B  C D E F";
}

// ---- Reading ----

uint32_t cvwReadLines(int32_t first, int32_t count, uint16_t unit, uint8_t* buffer) {
    uint32_t last = 0;
    const uint32_t lineBytes = CVW_CELLS * uint32_t(unit);
    int32_t done = 0;
    while (done < count) {
        // At most 2048 cells a call, never across a 64 KB block.
        int32_t n = std::min(count - done, kReadLinesMax);
        const uint32_t start = uint32_t(first + done) * lineBytes;
        const uint32_t blockEnd = (start | 0xFFFF);
        const int32_t inBlock = int32_t((uint64_t(blockEnd) + 1 - start) / lineBytes);
        n = std::max<int32_t>(1, std::min(n, inBlock));
        ExCovReq r{};
        r.saddr = start;
        r.eaddr = start + lineBytes * uint32_t(n) - 1;
        r.data = buffer + size_t(done) * CVW_CELLS;
        last = CovRead(1, cvwUnitCode(unit), &r);
        if (last) std::memset(r.data, CVW_NODATA, size_t(n) * CVW_CELLS);
        done += n;
    }
    return last;
}

void cvwFillCache(cvwLineCache& c, int32_t vf, int32_t vl, uint16_t unit) {
    const int32_t lines = cvwLineCount(unit);
    vf = std::clamp(vf, 0, lines - 1);
    vl = std::clamp(vl, vf, lines - 1);
    vl = std::min(vl, vf + CVW_CACHE_LINES - 1);
    const int32_t hf = c.first, hl = c.last;
    uint8_t* b = c.cells;
    const size_t L = CVW_CELLS;
    if (!c.valid || vl < hf || hl < vf || (vf < hf && hl < vl)) {
        cvwReadLines(vf, vl - vf + 1, unit, b);
    } else if (hf <= vf && vl <= hl) {
        return;
    } else if (hf <= vf && vf <= hl && hl < vl) {
        std::memmove(b, b + size_t(vf - hf) * L, size_t(hl - vf + 1) * L);
        cvwReadLines(hl + 1, vl - hl, unit, b + size_t(hl - vf + 1) * L);
    } else {
        std::memmove(b + size_t(hf - vf) * L, b, size_t(vl - hf + 1) * L);
        cvwReadLines(vf, hf - vf, unit, b);
    }
    c.first = vf;
    c.last = vl;
    c.valid = true;
}

void cvwLineCells(cvwLineCache& c, int32_t line, uint16_t unit, uint8_t* out) {
    if (c.valid && line >= c.first && line <= c.last) {
        std::memcpy(out, c.cells + size_t(line - c.first) * CVW_CELLS, CVW_CELLS);
        return;
    }
    cvwReadLines(line, 1, unit, out);
}

// ---- The saved text ----

namespace {

struct SaveCtx {
    FILE* f;
    uint16_t unit;
};

const int32_t kSaveLinesAStep = 1000;

int saveLines(PrintStep* step) {
    auto* ctx = reinterpret_cast<SaveCtx*>(step->user1);
    if (step->operation != PRN_OP_NEXT || !ctx) return 0;
    step->status = PRN_DONE;
    const uint32_t lineBytes = CVW_CELLS * uint32_t(ctx->unit);
    const int32_t endLine = int32_t(step->end / lineBytes);
    const int32_t line = int32_t(step->current / lineBytes);
    if (line > endLine) return 0;
    const int32_t count = std::min(endLine - line + 1, kSaveLinesAStep);
    std::vector<uint8_t> cells(size_t(count) * CVW_CELLS);
    cvwReadLines(line, count, ctx->unit, cells.data());
    const int digits = bnkAddrDigitsB();
    for (int32_t i = 0; i < count; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "%0*lX: ", digits,
                      static_cast<unsigned long>(cvwLineToAddr(line + i, ctx->unit)));
        const std::string text = head + cvwFormatCells(&cells[size_t(i) * CVW_CELLS]);
        if (envfPutLine(ctx->f, text.c_str())) return 0xF100;
    }
    const uint64_t next = uint64_t(step->current) + uint64_t(count) * lineBytes;
    step->current = uint32_t(next);
    if (next <= step->end) step->status = PRN_MORE;
    return 0;
}

} // namespace

int cvwWriteText(HWND owner, FILE* f, uint16_t unit, uint32_t start, uint32_t end) {
    if (!f) return 45078;
    if (envfPutLine(f, "[Coverage]")) return 0xF100;
    SaveCtx ctx{f, unit};
    PrintJob job{};
    job.kind = PRN_KIND_RANGE;
    job.callback = saveLines;
    job.start = start;
    job.end = end;
    job.current = start;
    job.user1 = reinterpret_cast<uintptr_t>(&ctx);
    return dbtrcprnRunJob(owner, &job);
}

// ---- The frame ----

BEGIN_MESSAGE_MAP(CCvWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_MOVECMD, OnMoveCmdMsg)
ON_MESSAGE(WM_FR_COVGOTOADDR, OnGotoAddrMsg)
ON_MESSAGE(WM_FR_SYMLOADED, OnForwardToView<WM_FR_SYMLOADED>)
ON_MESSAGE(WM_FR_COVUPDATE, OnForwardToView<WM_FR_COVUPDATE>)
ON_MESSAGE(WM_FR_COVCLEARED, OnForwardToView<WM_FR_COVCLEARED>)
ON_MESSAGE(WM_FR_COVSTOPPED, OnForwardToView<WM_FR_COVSTOPPED>)
ON_MESSAGE(WM_FR_COVBEFORERUN, OnForwardToView<WM_FR_COVBEFORERUN>)
ON_MESSAGE(WM_FR_COVSURVEYCHANGED, OnForwardToView<WM_FR_COVSURVEYCHANGED>)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_COMMAND(ID_WINDOW_STATIC, OnStatic)
ON_COMMAND_RANGE(ID_COV_UNIT1, ID_COV_UNIT1024, OnUnit)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
END_MESSAGE_MAP()

CCvView* CCvWnd::View() const {
    return dynamic_cast<CCvView*>(GetViewObject());
}

int CCvWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    showViewOrClose(*this, new CCvView);
    m_block.view = m_viewHwnd;
    return 0;
}

void CCvWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    if (GetMode() == MDI_MODE_ACTIVE) guiSaveDlgPlacement(m_hWnd, CVW_PLACEMENT);
}

void CCvWnd::OnClose() {
    if (GetMode() == MDI_MODE_ACTIVE) guiSaveDlgPlacement(m_hWnd, CVW_PLACEMENT);
    CMdiWndBase::OnClose();
}

void CCvWnd::OnDestroy() {
    CMdiWndBase::OnDestroy();
    covStateRelease();
}

// The view keeps which of its controls had the focus across activations.
LRESULT CCvWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    CCvView* v = View();
    if (!v || !v->m_hWnd) return r;
    if (HWND(uint32_t(lp)) != m_hWnd) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(v->m_hWnd, focus)) {
            const HWND owner = ::GetParent(focus) != v->m_hWnd ? ::GetParent(focus) : focus;
            const int id = ::GetDlgCtrlID(owner);
            if (id == IDC_CVW_COMBO || id == IDC_CVW_CELLS) v->m_focusId = uint16_t(id);
        }
        return r;
    }
    if (HWND g = v->Grid(v->m_focusId ? v->m_focusId : IDC_CVW_CELLS)) ::SetFocus(g);
    return r;
}

LRESULT CCvWnd::OnMoveCmdMsg(WPARAM, LPARAM) {
    CMvFrmCore* core = frmCore();
    covMoveReq req{0, nullptr, core ? core->GetStopPc() : 0};
    uint32_t a = 0;
    if (covRunDialog(m_hWnd, &req, &a) == 0)
        if (CCvView* v = View()) v->GotoAddr(a, 1);
    return 0;
}

LRESULT CCvWnd::OnGotoAddrMsg(WPARAM wp, LPARAM lp) {
    CCvView* v = View();
    return v && !m_block.staticFlag ? v->GotoAddr(uint32_t(wp), unsigned(lp)) : 0;
}

void CCvWnd::OnActive() {
    if (GetMode() == MDI_MODE_ACTIVE) return;
    if (CMdiWndBase* old = activeCoverage(); old && old != this)
        old->SendMessage(WM_COMMAND, ID_WINDOW_STATIC, 0);
    SetMode(MDI_MODE_ACTIVE);
    UpdateTitle(nullptr);
}

void CCvWnd::OnStatic() {
    if (GetMode() != MDI_MODE_ACTIVE) return;
    SetMode(MDI_MODE_STATIC);
    ClearStaticNo();
    UpdateTitle(nullptr);
}

void CCvWnd::OnUnit(UINT id) {
    if (m_viewHwnd) ::PostMessageA(m_viewHwnd, WM_COMMAND, id, 0);
}

void CCvWnd::OnSaveAs() {
    CCvView* v = View();
    if (!v) return;
    const uint16_t unit = m_block.unit;
    const HWND addr = v->Grid(IDC_CVW_ADDR);
    const auto top = int32_t(::SendMessageA(addr, VCM_GETTOPROW, 0, 0));
    const auto bottom = int32_t(::SendMessageA(addr, VCM_GETBOTTOMROW, 0, 0));
    char path[1024] = "";
    if (!fdlgChooseFile(FDLG_COVERAGE, FALSE, path, int(sizeof path))) return;
    fdlgRangeValue r{0, 0xFFFF, 0};
    fdlgEvalKindRange(FDLG_COVERAGE, &r);
    const fdlgRange* range = fdlgGetKindRange(FDLG_COVERAGE);
    uint32_t start = r.start, end = r.end;
    if (!range || range->mode == FDLG_RANGE_ALL) {
        start = 0;
        end = 0xFFFF;
    } else if (range->mode == FDLG_RANGE_SHOT) {
        start = cvwLineToAddr(std::max(top, 0), unit);
        end = cvwLineToAddr(std::max(bottom, top), unit);
    }
    int err = 0;
    FILE* f = utlFopen(v->m_hWnd, path, &err, UTL_F_WRITE | UTL_F_TEXT);
    if (!f) return;
    const int rc = cvwWriteText(v->m_hWnd, f, unit, start, std::max(start, end));
    if (fclose(f) != 0 && rc == 0)
        msgError(v->m_hWnd, 0xF100, 0);
    else if (rc)
        msgError(v->m_hWnd, rc, 0);
}

// ---- The view ----

BEGIN_MESSAGE_MAP(CCvView, CMdiViewBase)
ON_MESSAGE(WM_FR_COVSTOPPED, OnAfterStopNote)
ON_MESSAGE(WM_FR_COVBEFORERUN, OnBeforeRunNote)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnChangedNote)
ON_MESSAGE(WM_FR_SYMLOADED, OnChangedNote)
ON_MESSAGE(WM_FR_COVCLEARED, OnChangedNote)
ON_MESSAGE(WM_FR_REFRESH, OnChangedNote)
ON_MESSAGE(WM_FR_COVUPDATE, OnUpdateNote)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_CURROW, OnRowChanging)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_MESSAGE(1062, OnCaretLineMsg)
ON_MESSAGE(1076, OnMainGridMsg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_COMMAND_RANGE(ID_COV_UNIT1, ID_COV_UNIT1024, OnUnitCmd)
ON_COMMAND_RANGE(ID_JUMP_SOURCE, ID_JUMP_MEMORY, OnJump)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_CVW_REFRESH, OnRefresh)
ON_COMMAND(ID_COV_CLEAR, OnClear)
ON_COMMAND(ID_COV_ADDRESS, OnAddress)
ON_COMMAND(ID_COV_CONDITION, OnCondition)
ON_COMMAND(ID_COV_EFFICIENCY, OnEfficiency)
ON_COMMAND(ID_VIEW_MOVE, OnMove)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_VIEW_SEARCH, OnSearch)
ON_BN_CLICKED(IDC_CVW_SEARCH, OnSearch)
ON_BN_CLICKED(IDC_CVW_BACK, OnSearchBack)
ON_BN_CLICKED(IDC_CVW_FORWARD, OnSearchForward)
ON_BN_CLICKED(IDC_CVW_STOPBACK, OnSearchStop)
ON_BN_CLICKED(IDC_CVW_STOPFORWARD, OnSearchStop)
END_MESSAGE_MAP()

CCvView::CCvView() : CMdiViewBase(UINT(IDD), nullptr) {
    m_helpId = CVW_HELP_CONTEXT;
}

CCvView::~CCvView() {
    auto& v = views();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

CCvView* cvwViewOf(HWND wnd) {
    if (!wnd) return nullptr;
    if (auto* v = dynamic_cast<CCvView*>(CWnd::FromHandlePermanent(wnd))) return v;
    auto* f = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(wnd));
    return f ? dynamic_cast<CCvView*>(f->GetViewObject()) : nullptr;
}

int cvwViewCount() {
    return int(views().size());
}

CCvView* cvwViewAt(int index) {
    return index >= 0 && index < cvwViewCount() ? views()[size_t(index)] : nullptr;
}

uint16_t CCvView::Unit() const {
    CCvWnd* f = frameOf(this);
    return f ? f->m_block.unit : g_newUnit;
}

BOOL CCvView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    views().push_back(this);
    if (propAttach(m_hWnd, 0, reinterpret_cast<uint8_t*>(sharedRow())) != 0) {
        msgReport(E_NOMEM, nullptr, nullptr, 0);
        if (CMdiWndBase* f = GetFrame()) f->PostMessage(WM_CLOSE, 0, 0);
        return TRUE;
    }
    if (HWND c = Grid(IDC_CVW_COMBO)) {
        ::EnableWindow(c, FALSE);
        ::ShowWindow(c, SW_HIDE);
    }
    if (HWND cap = Grid(IDC_CVW_ADDRCAP)) ::SendMessageA(cap, WM_SETFONT, WPARAM(fixedFont().v), 0);
    const int32_t lines = cvwLineCount(Unit());
    initGrid(Grid(IDC_CVW_HEAD), headRow, VCS_LIST, 0, 1, CVW_LINE_CHARS + 1);
    initGrid(Grid(IDC_CVW_ADDR), addrRow, VCS_DRAGSOURCE, VCF_BORDER, lines, 4);
    initGrid(Grid(IDC_CVW_CELLS), cellRow, VCS_CARET, 0x331, lines, CVW_LINE_CHARS + 1);
    m_ready = true;
    SetButtons(0);
    SetButtons(Unit() == 1 ? 2 : 3);
    m_focusId = IDC_CVW_CELLS;
    Layout();
    if (HWND g = Grid(IDC_CVW_CELLS)) ::SetFocus(g);
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

void CCvView::OnDestroy() {
    auto& v = views();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    propDetach(m_hWnd);
    CMdiViewBase::OnDestroy();
}

// The display start of the window closed last, for Browse > Coverage.
void CCvView::OnClose() {
    covSearchState(COVS_STOP);
    const auto top = int32_t(::SendMessageA(Grid(IDC_CVW_ADDR), VCM_GETTOPROW, 0, 0));
    const uint16_t* row = sharedRow();
    g_lastDispStart = cvwLineToAddr(std::max(top, 0), unitOf(row ? row[ROW_UNITCMD] : 0));
    Default();
}

int CCvView::CellRow(VcRowRequest* req) {
    uint8_t cells[CVW_CELLS];
    if (req->firstRow != req->lastRow ||
        (m_cache.valid && req->row >= m_cache.first && req->row <= m_cache.last)) {
        const int32_t vf = std::min(req->firstRow, req->row);
        const int32_t vl = std::max(req->lastRow, req->row);
        // The cache holds at most 256 lines: a taller window reads from the row.
        if (vl - vf < CVW_CACHE_LINES)
            cvwFillCache(m_cache, vf, vl, Unit());
        else
            cvwFillCache(m_cache, req->row, req->row + CVW_CACHE_LINES - 1, Unit());
    }
    cvwLineCells(m_cache, req->row, Unit(), cells);
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s", cvwFormatCells(cells).c_str());
    return 0;
}

int CCvView::GotoAddr(uint32_t address, unsigned flags) {
    int32_t line = 0;
    int col = 0;
    cvwAddrToCell(Unit(), address, &line, &col);
    HWND cells = Grid(IDC_CVW_CELLS);
    VcCaretCell c{line, uint16_t(col), uint16_t(col)};
    if (::SendMessageA(cells, VCM_SETCARET, WPARAM(flags | 0x8000), reinterpret_cast<LPARAM>(&c))) {
        msgReport(E_NOMEM, nullptr, nullptr, 0);
        if (CMdiWndBase* f = GetFrame()) f->PostMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    const auto top = int32_t(::SendMessageA(cells, VCM_GETTOPROW, 0, 0));
    const auto bottom = int32_t(::SendMessageA(cells, VCM_GETBOTTOMROW, 0, 0));
    if (line < top || line > bottom) {
        VcScrollReq req{-1, line, cells};
        ::SendMessageA(cells, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
        ::SendMessageA(Grid(IDC_CVW_ADDR), VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
    }
    m_going = true;
    ::SendMessageA(Grid(IDC_CVW_ADDR), VCM_SETCURROW, 1, line);
    m_going = false;
    return 1;
}

uint32_t CCvView::CaretAddr() const {
    const HWND focus = ::GetFocus();
    const HWND cells = Grid(IDC_CVW_CELLS);
    if (!focus || (focus != cells && ::GetParent(focus) != cells)) return 0;
    VcCaretCell c{-1, 0, 0};
    if (::SendMessageA(cells, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0 || c.row < 0)
        return 0;
    return cvwCellToAddr(Unit(), c.row, c.selStart);
}

void CCvView::Invalidate(bool addressesToo) {
    m_cache.valid = false;
    if (addressesToo) ::SendMessageA(Grid(IDC_CVW_ADDR), VCM_REDRAWALL, FALSE, 0);
    ::SendMessageA(Grid(IDC_CVW_CELLS), VCM_REDRAWALL, FALSE, 0);
}

void CCvView::SetUnit(UINT command) {
    if (uint16_t* row = sharedRow()) row[ROW_UNITCMD] = uint16_t(command);
    const uint16_t unit = unitOf(command);
    SetButtons(unit == 1 ? 2 : 3);
    g_newUnit = unit;
    if (CCvWnd* f = frameOf(this)) f->m_block.unit = unit;
    m_cache.valid = false;
    const VcRange rows{0, cvwLineCount(unit)};
    for (int id : {IDC_CVW_ADDR, IDC_CVW_CELLS})
        ::SendMessageA(Grid(id), VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&rows));
    for (int id : {IDC_CVW_HEAD, IDC_CVW_ADDR, IDC_CVW_CELLS})
        ::SendMessageA(Grid(id), VCM_REDRAWALL, FALSE, 0);
}

// The button row by search state (the search itself fills 12-15).
void CCvView::SetButtons(int state) {
    auto show = [&](int id, bool on) {
        if (HWND h = Grid(id)) ::ShowWindow(h, on ? SW_SHOW : SW_HIDE);
    };
    auto enable = [&](int id, bool on) {
        if (HWND h = Grid(id)) ::EnableWindow(h, on);
    };
    const bool can = searchable() && !cpuIsRunning();
    const bool oneByte = Unit() == 1;
    uint16_t* row = sharedRow();
    switch (state) {
    case 0:
        enable(IDC_CVW_COMBO, false);
        for (int id : {IDC_CVW_STOPFORWARD, IDC_CVW_STOPBACK}) {
            show(id, false);
            enable(id, false);
        }
        show(IDC_CVW_BACK, true);
        show(IDC_CVW_FORWARD, true);
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_BACK, IDC_CVW_FORWARD})
            enable(id, oneByte && can);
        enable(IDC_CVW_REFRESH, can);
        if (row) row[ROW_SEARCH1] = row[ROW_SEARCH2] = 0;
        break;
    case 2:
        if (propGetMode(m_hWnd) != 0) break;
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_BACK, IDC_CVW_FORWARD, IDC_CVW_REFRESH})
            enable(id, can);
        if (row) row[ROW_SEARCH1] = 0;
        break;
    case 3:
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_BACK, IDC_CVW_FORWARD})
            enable(id, false);
        enable(IDC_CVW_REFRESH, can);
        if (row) row[ROW_SEARCH1] = 1;
        break;
    case 12:
    case 14: {
        const bool down = state == 14;
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_REFRESH, down ? IDC_CVW_BACK : IDC_CVW_FORWARD})
            enable(id, false);
        show(down ? IDC_CVW_FORWARD : IDC_CVW_BACK, false);
        show(down ? IDC_CVW_STOPFORWARD : IDC_CVW_STOPBACK, true);
        enable(down ? IDC_CVW_STOPFORWARD : IDC_CVW_STOPBACK, true);
        show(down ? IDC_CVW_STOPBACK : IDC_CVW_STOPFORWARD, false);
        if (row) row[ROW_SEARCH1] = 1;
        break;
    }
    case 13:
    case 15:
        show(IDC_CVW_BACK, true);
        show(IDC_CVW_FORWARD, true);
        for (int id : {IDC_CVW_STOPFORWARD, IDC_CVW_STOPBACK}) {
            show(id, false);
            enable(id, false);
        }
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_BACK, IDC_CVW_FORWARD})
            enable(id, oneByte && can);
        enable(IDC_CVW_REFRESH, can);
        if (row) row[ROW_SEARCH1] = 0;
        break;
    default:
        break;
    }
}

void CCvView::OnFrBeforeRun() {
    ::EnableWindow(Grid(IDC_CVW_REFRESH), FALSE);
    if (Unit() == 1) {
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_BACK, IDC_CVW_FORWARD})
            ::EnableWindow(Grid(id), FALSE);
        covSearchTargetState(false);
    }
}

void CCvView::OnFrAfterStop() {
    ::EnableWindow(Grid(IDC_CVW_REFRESH), TRUE);
    if (Unit() == 1) {
        for (int id : {IDC_CVW_SEARCH, IDC_CVW_BACK, IDC_CVW_FORWARD})
            ::EnableWindow(Grid(id), TRUE);
        covSearchTargetState(true);
    }
    Invalidate(false);
}

LRESULT CCvView::OnAfterStopNote(WPARAM, LPARAM) {
    OnFrAfterStop();
    return 0;
}

LRESULT CCvView::OnBeforeRunNote(WPARAM, LPARAM) {
    OnFrBeforeRun();
    return 0;
}

LRESULT CCvView::OnChangedNote(WPARAM, LPARAM) {
    Invalidate(false);
    return 0;
}

LRESULT CCvView::OnUpdateNote(WPARAM, LPARAM) {
    Invalidate(true);
    return 0;
}

// The cell grid leads; the address column follows.
LRESULT CCvView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    const auto* req = reinterpret_cast<const VcScrollReq*>(lp);
    if (!req || req->grid != Grid(IDC_CVW_CELLS)) return 0;
    ::SendMessageA(Grid(IDC_CVW_ADDR), VCM_VSCROLLTO, 0, lp);
    if (wp) ::InvalidateRect(Grid(IDC_CVW_ADDR), nullptr, FALSE);
    return 0;
}

LRESULT CCvView::OnScrollMaster(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_CVW_CELLS);
    return 0;
}

// A line picked in the address column moves the caret there.
LRESULT CCvView::OnRowChanging(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || m_going || note->grid != Grid(IDC_CVW_ADDR)) return 0;
    int32_t line = note->row;
    return OnCaretLineMsg(0, reinterpret_cast<LPARAM>(&line));
}

LRESULT CCvView::OnCaretLineMsg(WPARAM, LPARAM lp) {
    if (!lp) return 0;
    const HWND cells = Grid(IDC_CVW_CELLS);
    VcCaretCell c{-1, 0, 0};
    const bool had =
        ::SendMessageA(cells, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0;
    VcCaretCell n{*reinterpret_cast<const int32_t*>(lp), uint16_t(had ? c.selStart : 0),
                  uint16_t(had ? c.selStart : 0)};
    ::SendMessageA(cells, VCM_SETCARET, 0, reinterpret_cast<LPARAM>(&n));
    return 0;
}

LRESULT CCvView::OnMainGridMsg(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_CVW_CELLS);
    return 0;
}

LRESULT CCvView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU m = HMENU(uint32_t(wp));
    if (!m) return 0;
    auto enable = [&](UINT id, bool on) {
        ::EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(ID_JUMP_COVERAGE, false);
    for (UINT id :
         {UINT(ID_JUMP_ASSEMBLE), UINT(ID_JUMP_MEMORY), UINT(ID_WINDOW_NEW), UINT(ID_WINDOW_STATIC),
          UINT(ID_VIEW_MOVE), UINT(ID_COV_UNIT1), UINT(ID_COV_UNIT64), UINT(ID_COV_UNIT1024)})
        enable(id, true);
    CMdiWndBase* f = GetFrame();
    const bool active = f && f->GetMode() == MDI_MODE_ACTIVE;
    ::CheckMenuItem(m, ID_WINDOW_ACTIVE, MF_BYCOMMAND | (active ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(m, ID_WINDOW_STATIC, MF_BYCOMMAND | (active ? MF_UNCHECKED : MF_CHECKED));
    const UINT unitCmd = unitCommand(Unit());
    for (UINT id = ID_COV_UNIT1; id <= ID_COV_UNIT1024; ++id)
        ::CheckMenuItem(m, id, MF_BYCOMMAND | (id == unitCmd ? MF_CHECKED : MF_UNCHECKED));
    enable(ID_VIEW_SEARCH, Unit() == 1 && searchable() && !cpuIsRunning());
    return 0;
}

LRESULT CCvView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    POINT point{};
    if (!contextPointIn(m_hWnd, lp, &point)) return Default();
    trackContextMenu(m_hWnd, IDR_CVW_CONTEXT, IDR_CVW_CONTEXT_JP, point,
                     [&](HMENU popup) { OnInitMenuMsg(WPARAM(popup.v), 0); });
    return 0;
}

void CCvView::OnSize(UINT type, int cx, int cy) {
    CMdiViewBase::OnSize(type, cx, cy);
    if (m_ready) Layout();
}

void CCvView::Layout() {
    HWND head = Grid(IDC_CVW_HEAD);
    if (!head) return;
    RECT view{};
    ::GetClientRect(m_hWnd, &view);
    int x = kLeft;
    const struct {
        int id, width;
    } buttons[] = {{IDC_CVW_SEARCH, 72},
                   {IDC_CVW_BACK, 32},
                   {IDC_CVW_FORWARD, 32},
                   {IDC_CVW_REFRESH, 64},
                   {IDC_VIEW_CLOSE, 56}};
    for (const auto& b : buttons) {
        if (HWND h = Grid(b.id)) ::MoveWindow(h, x, kButtonTop, b.width, kButtonHeight, FALSE);
        if (b.id == IDC_CVW_BACK)
            if (HWND s = Grid(IDC_CVW_STOPBACK))
                ::MoveWindow(s, x, kButtonTop, b.width, kButtonHeight, FALSE);
        if (b.id == IDC_CVW_FORWARD)
            if (HWND s = Grid(IDC_CVW_STOPFORWARD))
                ::MoveWindow(s, x, kButtonTop, b.width, kButtonHeight, FALSE);
        x += b.width + 2;
    }
    const int lineH = std::max<int>(int(::SendMessageA(head, VCM_GETLINEHEIGHT, 0, 0)), 12);
    const int headTop = kButtonTop + kButtonHeight + kGap;
    const int top = headTop + lineH + kGap;
    const int addrW = guiCharsWidth(head, fixedFont(), 4) + 2;
    const int height = std::max<int>(view.bottom - top, 0);
    const int restX = kLeft + addrW + 2;
    const int rest = std::max<int>(view.right - restX, 0);
    ::MoveWindow(Grid(IDC_CVW_ADDRCAP), kLeft, headTop, addrW, lineH, TRUE);
    ::MoveWindow(head, restX, headTop, rest, lineH, TRUE);
    ::MoveWindow(Grid(IDC_CVW_CELLS), restX, top, rest, height, TRUE);
    ::MoveWindow(Grid(IDC_CVW_ADDR), kLeft, top, addrW,
                 std::max(height - ::GetSystemMetrics(SM_CYHSCROLL), 0), TRUE);
}

void CCvView::OnUnitCmd(UINT id) {
    SetUnit(id);
    if (const HWND d = covSearchWindow())
        if (auto* dlg = dynamic_cast<CCovSearchDlg*>(CWnd::FromHandlePermanent(d))) {
            dlg->AllowFind(id == ID_COV_UNIT1);
        }
}

void CCvView::OnSearch() {
    const HWND focus = Grid(m_focusId);
    covSearchOpen(m_hWnd);
    if (focus) ::SetFocus(focus);
}

void CCvView::OnSearchBack() {
    covSearchButton(m_hWnd, 0);
}

void CCvView::OnSearchForward() {
    covSearchButton(m_hWnd, 1);
}

void CCvView::OnSearchStop() {
    covSearchState(COVS_STOP);
}

void CCvView::OnJump(UINT id) {
    const auto sel = int32_t(::SendMessageA(Grid(IDC_CVW_ADDR), VCM_GETCURROW, 0, 0));
    if (sel < 0) {
        ::MessageBeep(0);
        return;
    }
    covJumpTo(CaretAddr(), id);
}

void CCvView::OnRefresh() {
    Invalidate(false);
    ::SendMessageA(Grid(IDC_CVW_CELLS), VCM_REDRAWROWS, 0, 0);
}

void CCvView::OnClear() {
    if (CovClear(0, 0, 0) == 0) toCoverageViews(WM_FR_COVCLEARED, 0, 0);
}

void CCvView::OnAddress() {
    if (covAddrDlgRun(m_hWnd) != 1) return;
    toCoverageViews(WM_FR_COVUPDATE, 0, 0);
    if (CMvFrmCore* core = frmCore()) core->SendToAllDlgs(WM_FR_COVUPDATE, 0, 0);
}

void CCvView::OnCondition() {
    if (propGetMode(m_hWnd) != 2) covCondOpen(appMainWnd());
}

void CCvView::OnEfficiency() {
    if (propGetMode(m_hWnd) != 2) covEffOpen(appMainWnd());
}

void CCvView::OnMove() {
    if (CMdiWndBase* f = GetFrame()) f->PostMessage(WM_FR_MOVECMD, 0, 0);
}

void CCvView::OnFileClose() {
    OnCloseButton();
}

// ---- Operations for the other windows ----

uint16_t cvwNewUnit() {
    return g_newUnit;
}

UINT cvwCurrentUnitCommand() {
    const uint16_t* row = sharedRow();
    return row && row[ROW_UNITCMD] ? UINT(row[ROW_UNITCMD]) : unitCommand(g_newUnit);
}

void cvwSetNewUnit(uint16_t unit) {
    g_newUnit = unit == 64 || unit == 1024 ? unit : 1;
}

HWND cvwCreateWindow(uint32_t address, unsigned caretFlags, const RECT* rect, int minimized) {
    const bool haveActive = activeCoverage() != nullptr;
    covStateAddUser();
    auto* w = new CCvWnd;
    w->m_block.unit = g_newUnit;
    const HWND frame = w->CreateChild(uint16_t(haveActive ? 1 : 0), rect, minimized);
    if (!frame) {
        delete w;
        covStateRelease();
        msgReport(E_NOMEM, nullptr, nullptr, 0);
        return HWND();
    }
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    ::PostMessageA(frame, WM_FR_COVGOTOADDR, WPARAM(address), LPARAM(caretFlags));
    w->UpdateTitle(nullptr);
    return w->GetViewHwnd();
}

HWND cvwOpenAt(uint32_t address, int bringToTop) {
    dnlWaitCursor wait;
    CMdiWndBase* w = activeCoverage();
    if (covAddrCheck(address)) {
        if (w) return HWND();
        address = 0;
    }
    if (!w) return cvwCreateWindow(address, 1, nullptr, 0);
    if (::IsIconic(w->m_hWnd))
        ::ShowWindow(w->m_hWnd, SW_RESTORE);
    else
        ::ShowWindow(w->m_hWnd, SW_SHOW);
    if (CCvView* v = cvwViewOf(w->m_hWnd)) v->GotoAddr(address, 1);
    if (bringToTop)
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
    return w->GetViewHwnd();
}

void covJumpTo(uint32_t address, UINT command) {
    HWND shown{};
    if (command == ID_JUMP_MEMORY)
        shown = mmJumpToAddress(address, 1);
    else if (command == ID_JUMP_ASSEMBLE && address < bnkGetMaxAddr())
        shown = dasJumpToAddress(address, 1);
    else if (command == ID_JUMP_SOURCE && address < bnkGetMaxAddr())
        shown = srcJumpToAddress(address, 1);
    if (!shown) ::MessageBeep(0);
}

int covJumpDlgRun(const char*, uint32_t* address) {
    if (address) *address = covAddrCheck(g_lastDispStart) ? 0 : g_lastDispStart;
    return 0;
}

// The driver's words: ex_covrun 0 starts and 1 stops recording, ex_covsw 1
// switches it on and 0 off.
uint32_t covSetMeasure(int on) {
    if (runGetStateBits() & 3) return ExcCov(int16_t(on ? 0 : 1));
    return ExcCovSW(int16_t(on ? 1 : 0));
}

uint32_t covClearAll(const uint32_t* range) {
    return range ? CovClear(1, range[0], range[1]) : CovClear(0, 0, 0);
}

HWND covOnOptionCommand(HWND frame, UINT command) {
    UINT note = 0;
    if (command == ID_COV_CLEAR) {
        if (CovClear(0, 0, 0) == 0) note = WM_FR_COVCLEARED;
    } else if (command == ID_COV_ADDRESS) {
        if (covAddrDlgRun(frame) == 1) note = WM_FR_COVUPDATE;
    } else if (command == ID_COV_CONDITION) {
        covCondOpen(frame);
    } else if (command == ID_COV_EFFICIENCY) {
        covEffOpen(frame);
    }
    if (note)
        if (const HWND w = guiFindWndByClassRes(112))
            if (CCvView* v = cvwViewOf(w)) ::SendMessageA(v->m_hWnd, note, 0, 0);
    return HWND();
}

std::string cvwShownCaretLine() {
    CMdiWndBase* w = activeCoverage();
    CCvView* v = w ? cvwViewOf(w->m_hWnd) : nullptr;
    if (!v) return std::string();
    char title[256] = "";
    ::GetWindowTextA(w->m_hWnd, title, sizeof title);
    VcCaretCell c{-1, 0, 0};
    const HWND cells = v->Grid(IDC_CVW_CELLS);
    std::string out = std::string(title) + "|" + std::to_string(v->Unit());
    if (::SendMessageA(cells, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0 || c.row < 0)
        return out;
    char at[16];
    std::snprintf(at, sizeof at, "%lX",
                  static_cast<unsigned long>(cvwCellToAddr(v->Unit(), c.row, c.selStart)));
    char text[VC_MAXCHARS + 1] = "";
    VcRowTextReq req{c.row, uint16_t(sizeof text), text};
    ::SendMessageA(cells, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
    return out + "|" + at + "|" + text;
}
