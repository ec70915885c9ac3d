// The memory coverage window: the cell layout, the line cache, the frame
// CCvWnd and view CCvView, and the operations by which the main frame and
// the other windows open it, jump to it, measure and clear.
#pragma once
#include "res/trace_ids.h"

#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <viewchar.h>

#include <cstdint>
#include <cstdio>
#include <string>

struct ExCovReq;

enum {
    CVW_CELLS = 16,       // cells a line
    CVW_LINE_CHARS = 34,  // the line text
    CVW_CACHE_LINES = 256 // the lines the cache holds
};
enum : uint8_t { CVW_NODATA = 0x80 };

// ---- The cell layout: one pair of functions for grid, caret and save ----
// 4096, 64 or 4 lines for cells of 1, 64 or 1024 bytes.
int32_t cvwLineCount(uint16_t unit);
uint32_t cvwLineToAddr(int32_t line, uint16_t unit);
// CovRead's unit code: 0, 1, 2.
uint16_t cvwUnitCode(uint16_t unit);
// The character column of cell C (2c + c/4) and the cell of column COL.
int cvwCellColumn(int cell);
int cvwColumnCell(int col);
// The address named by column COL of LINE.
uint32_t cvwCellToAddr(uint16_t unit, int32_t line, int col);
void cvwAddrToCell(uint16_t unit, uint32_t address, int32_t* line, int* col);
// The cell's character ("." "R" "W" "A" "X" "$" "#" "%", blank without data).
char cvwCellChar(uint8_t cell);
// The 16 cells as the 34-character line text.
std::string cvwFormatCells(const uint8_t* cells);
// The column header by the unit.
const char* cvwHeaderText(uint16_t unit);

// COUNT lines from FIRST into BUFFER (16 cells a line), split at 64 KB
// boundaries; a part whose read fails is 0x80. The last result.
uint32_t cvwReadLines(int32_t first, int32_t count, uint16_t unit, uint8_t* buffer);

struct cvwLineCache {
    bool valid = false;
    int32_t first = 0, last = -1;
    uint8_t cells[CVW_CACHE_LINES * CVW_CELLS] = {};
};
// Makes the cache hold the visible lines VF..VL (at most 256 of them).
void cvwFillCache(cvwLineCache& c, int32_t vf, int32_t vl, uint16_t unit);
// The cells of LINE: from the cache when it holds it, else read on their own.
void cvwLineCells(cvwLineCache& c, int32_t line, uint16_t unit, uint8_t* out);

// ---- The saved text ----
// The section line and the lines of START..END into F through a print job
// over OWNER (under the progress dialog from 256 addresses); 0 or the code.
int cvwWriteText(HWND owner, FILE* f, uint16_t unit, uint32_t start, uint32_t end);

// ---- The window ----
struct cvwBlock {
    HWND view;
    uint8_t staticFlag; // always 0: the live coverage memory
    uint16_t unit;
    uint8_t mode;
    uint16_t focusId; // 100 or 110
    uint32_t rangeStart, rangeEnd;
};

class CCvView;

class CCvWnd : public CMdiWndBase {
  public:
    CCvWnd() : CMdiWndBase(MDI_KIND_COVERAGE) {}
    CCvView* View() const;
    cvwBlock m_block{HWND(), 0, 1, 0, IDC_CVW_CELLS, 0, 0xFFFF};

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnDestroy();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMoveCmdMsg(WPARAM wp, LPARAM lp);
    LRESULT OnGotoAddrMsg(WPARAM wp, LPARAM lp);
    void OnActive();
    void OnStatic();
    void OnUnit(UINT id);
    void OnSaveAs();
    DECLARE_MESSAGE_MAP()
};

class CCvView : public CMdiViewBase {
  public:
    enum { IDD = IDD_CVW_VIEW };
    CCvView();
    ~CCvView() override;
    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;

    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    uint16_t Unit() const;
    cvwLineCache& Cache() { return m_cache; }
    int CellRow(VcRowRequest* req);
    // Caret to ADDRESS (FLAGS for the grid); 0 when the grid refused.
    int GotoAddr(uint32_t address, unsigned flags);
    // The caret cell's address; 0 when the focus is not in the cell grid.
    uint32_t CaretAddr() const;
    void SetUnit(UINT command);
    void SetButtons(int state);
    void Invalidate(bool addressesToo);
    uint16_t m_focusId = IDC_CVW_CELLS;

  protected:
    LRESULT OnAfterStopNote(WPARAM wp, LPARAM lp);
    LRESULT OnChangedNote(WPARAM wp, LPARAM lp);
    LRESULT OnUpdateNote(WPARAM wp, LPARAM lp);
    LRESULT OnBeforeRunNote(WPARAM wp, LPARAM lp);
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnRowChanging(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnCaretLineMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMainGridMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnDestroy();
    void OnUnitCmd(UINT id);
    void OnJump(UINT id);
    void OnRefresh();
    void OnClear();
    void OnAddress();
    void OnCondition();
    void OnEfficiency();
    void OnMove();
    void OnFileClose();
    void OnSearch();
    void OnSearchBack();
    void OnSearchForward();
    void OnSearchStop();
    void Layout();
    cvwLineCache m_cache;
    bool m_ready = false;
    bool m_going = false; // GotoAddr moves the address grid's row itself
    DECLARE_MESSAGE_MAP()
};

// The view of a coverage frame or view window; null for any other.
CCvView* cvwViewOf(HWND wnd);
// Every live coverage view, oldest first.
int cvwViewCount();
CCvView* cvwViewAt(int index);

// A coverage window at ADDRESS (Static when an Active one exists); the view or null.
HWND cvwCreateWindow(uint32_t address, unsigned caretFlags, const RECT* rect, int minimized);
// ADDRESS in the Active coverage window (made at 0 or the address when none).
HWND cvwOpenAt(uint32_t address, int bringToTop);
// ADDRESS in the memory (12690), disassembly (12689) or source (12688) window; a beep otherwise.
void covJumpTo(uint32_t address, UINT command);
// Browse > Coverage's start: the display start of the window closed last (0 when refused).
int covJumpDlgRun(const char* text, uint32_t* address);
// Measuring on or off, by the run state: ExcCov or ExcCovSW.
uint32_t covSetMeasure(int on);
// All coverage (null) or the start/end pair RANGE cleared.
uint32_t covClearAll(const uint32_t* range);
// The main frame's 12508-12511 when no coverage window took them.
HWND covOnOptionCommand(HWND frame, UINT command);
// The coverage windows' current unit command (12386-12388).
UINT cvwCurrentUnitCommand();
// The unit for new windows (1 after covResetState and covClose).
uint16_t cvwNewUnit();
void cvwSetNewUnit(uint16_t unit);
// The probe's view of the Active window: title, unit, caret address and the
// caret line's text, separated by "|"; empty without a window.
std::string cvwShownCaretLine();
