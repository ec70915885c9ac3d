// The source window's view: one text file in four grids (marks, PC, line
// numbers, text), its rows built page by page from the kernel's line tables,
// with the instructions of each line in the mixed display, or plain text for
// a file that no loaded program knows. It follows the target as the frame's
// broadcasts tell it.
#pragma once
#include "res/code_ids.h"

#include "app/mdiview.h"

#include <viewchar.h>

#include <cstdint>
#include <string>
#include <vector>

// The private messages of the source view.
enum : UINT {
    WM_SR_SHOWLINE = 1484,  // wParam line, lParam path
    WM_SR_CHANGEPC = 1488,  // lParam address
    WM_SR_SHOWRANGE = 1494, // lParam srcShowRec *
    WM_SR_APPLYROWS = 1495, // the grids take the built rows' range (posted)
};

// Display modes.
enum { SRC_MODE_SOURCE = 1, SRC_MODE_MIX = 2, SRC_MODE_TEXT = 3 };

// ShowFile flags: bit 1 selects the line's number row.
enum : uint32_t { SRC_SHOW_SELECT = 0x2, SRC_SHOW_LINE = 0x203 };

// The record of WM_SR_SHOWRANGE.
#pragma pack(push, 1)
struct srcShowRec {
    uint32_t flags; // 0x101 first line set, 0x2 the line lies in the file
    char path[513];
    uint16_t firstLine;
    uint16_t showLine;
};
#pragma pack(pop)

// One built row.
struct srcRowRec {
    int32_t kind;     // 0 source line, 1 instruction
    uint32_t value;   // line number, or the instruction's address
    uint32_t size;    // last - first code address, or the instruction's length
    uint32_t address; // a source row's first code address, 0xFFFFFFFF none
    std::string text; // tabs expanded
};

class CSrView : public CMdiViewBase {
  public:
    enum { IDD = IDD_SRC_VIEW };
    enum : uint32_t { NO_ADDR = 0xFFFFFFFFu };
    CSrView();
    ~CSrView() override;

    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    int32_t FrAfter(uint32_t msg, uint32_t wp, int32_t lp) override;
    const char* GetSourceFile() const override;

    // The file shown (WHOLE) or its name part; the tab width, 0 with none.
    int GetFileName(char* buffer, int whole) const;
    // The caret line and selection; 1 when the selection is not empty.
    int GetCaretLinePos(uint32_t* line, uint16_t* selStart, uint16_t* selEnd);
    void SetCaretLine(uint32_t line, uint16_t selStart, uint16_t selEnd);

    // Rows.
    int32_t BuildRows();
    void BuildWindow(int32_t first, int32_t last);
    void EnsureRows(HWND grid);
    void Rebuild();
    int RowAddress(int32_t row, uint32_t* address, int* isSource);
    int GetCaretAddress(uint32_t* address, int* isSource);
    int EnsureLineVisible(uint32_t line);
    int FormatDisasmRow(uint32_t address, const uint8_t* bytes, std::string* text) const;
    void ExpandTabs(std::string* out, const char* text) const;

    // Accessors of the built rows.
    int IsDisasmRow(int32_t row) const;
    uint32_t GetRowValue(int32_t row) const;
    uint32_t GetRowAddr(int32_t row) const;
    uint32_t GetRowSize(int32_t row) const;
    std::string GetRowText(int32_t row) const;
    int32_t FindLineRow(uint32_t line) const;
    uint32_t LineOfRow(int32_t row) const;
    // The line of ADDRESS when it lies in the shown file, else 0.
    uint32_t LineOfAddr(uint32_t address) const;

    // Files and the PC.
    void ShowFile(const char* path, uint32_t line, uint32_t flags);
    int SetFile(const char* path);
    void LoadFileInfo();
    void UpdateTitle();
    void UpdateTabWidth();
    void UpdatePcPos();
    int FollowPc(int reshow);
    // The kept PC position: its result, path and line.
    uint32_t GetPcPos(std::string* path, uint32_t* line) const;
    // 1 when the shown file has the name of PATH (folders ignored).
    int ShowsFile(const char* path) const;
    // Whether the view of SELF is still this one (a dialog's loop may have closed it).
    bool StillOpen(HWND self) const;
    void LayoutGrids();
    uint32_t ReadTextFile(const char* path);

    // Set by the row callbacks during a paint pass: the rows built then
    // reach the grids' row range after the pass (the toolkit paints no
    // window inside another's paint).
    void SetPainting(bool on) { m_painting = on; }
    void EnterRowCall() { ++m_rowCalls; }
    void LeaveRowCall() { --m_rowCalls; }
    int DisplayMode() const { return m_mode; }
    void SetDisplayMode(int mode) { m_mode = mode; }
    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int32_t Program() const { return m_program; }
    uint32_t LineCount() const { return m_lineCount; }
    const std::vector<std::string>& TextLines() const { return m_lines; }
    int TabWidth() const { return m_tab; }

    // Commands other windows send too.
    void OnRestore();
    void MakeStatic();
    // Search..., "<<", ">>", Move... and Save As.
    void OnSearchCmd();
    void OnSearchBack();
    void OnViewWatch();
    void OnQuickWatch();
    void OnSearchForward();
    void OnMoveCmd();
    void OnBreakPoint();
    void OnSaveAs();
    LRESULT OnFindBegin(WPARAM wp, LPARAM lp);

    // The run, break, jump and variable commands (src_commands, src_tip).
    // The selected text of the text grid (at most CAPACITY - 1 characters)
    // and the caret edit's row (-1 without one).
    std::string SelectedText(int capacity, int32_t* row = nullptr) const;
    // The selected word as a variable: 0 with "file#word" and the word,
    // -1 for none or a function name.
    int PickUpVariable(std::string* varText, std::string* word) const;
    int IsVariable(const std::string& varText, const std::string& word) const;
    // 0 or 0xF504 (already reported).
    int CreateAccessBreak(UINT id);
    void ClearAccessBreak();
    void ShowDataTip();
    void OnSwBreakPoint();
    void OnChangePc();
    void OnStartHere();
    void OnComeHere();
    void OnJumpAssemble();
    void OnJumpCoverage();
    void OnAccessBreakCmd(UINT id);
    void OnClearBreakCmd();
    void OnEventInfo();
    LRESULT OnChangePcMsg(WPARAM wp, LPARAM lp);
    LRESULT OnGridClick(WPARAM wp, LPARAM lp);
    LRESULT OnGridDblClk(WPARAM wp, LPARAM lp);
    LRESULT OnHoverNote(WPARAM wp, LPARAM lp);
    void OnTimer(UINT_PTR id);
    void OnLButtonUp(UINT flags, CPoint point);

  protected:
    LRESULT OnShowLineMsg(WPARAM wp, LPARAM lp);
    LRESULT OnApplyRows(WPARAM wp, LPARAM lp);
    LRESULT OnShowRangeMsg(WPARAM wp, LPARAM lp);
    LRESULT OnGetCursorAddr(WPARAM wp, LPARAM lp);
    LRESULT OnBeforeRunNote(WPARAM wp, LPARAM lp);
    LRESULT OnCpuResetNote(WPARAM wp, LPARAM lp);
    LRESULT OnRefreshNote(WPARAM wp, LPARAM lp);
    LRESULT OnEventsChanged(WPARAM wp, LPARAM lp);
    LRESULT OnBreaksChanged(WPARAM wp, LPARAM lp);
    LRESULT OnCoverageNote(WPARAM wp, LPARAM lp);
    LRESULT OnSymbolsLoaded(WPARAM wp, LPARAM lp);
    LRESULT OnOptionsChanged(WPARAM wp, LPARAM lp);
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnRowChanging(WPARAM wp, LPARAM lp);
    LRESULT OnCaretMoved(WPARAM wp, LPARAM lp);
    LRESULT OnRightClick(WPARAM wp, LPARAM lp);
    LRESULT OnDragQuery(WPARAM wp, LPARAM lp);
    LRESULT OnDragBegin(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnRefresh();
    void OnWriteIn();
    void OnMix();
    void OnActive();
    void OnStatic();
    void OnExecClear();
    void OnAccumulative();
    void OnFileClose();
    void OnJumpMemory();

    void afterStop(bool reset);
    void applyRows();
    void SyncSideGrids();
    void setSearchIdle();
    void enableFileButtons(bool source);
    void redraw(std::initializer_list<int> grids, BOOL erase);

    int m_mode = SRC_MODE_SOURCE;
    int32_t m_firstLine = 1;
    int32_t m_endRow = 0;
    int32_t m_pageRows = 0;
    std::vector<srcRowRec> m_rows;
    std::string m_path;
    int m_tab = 8;
    uint32_t m_lineCount = 0;
    int32_t m_program = -1;
    std::string m_pcPath;
    uint32_t m_pcLine = 0;
    uint32_t m_pcResult = 0;
    std::vector<std::string> m_lines;
    bool m_closing = false;
    bool m_painting = false;
    int m_rowCalls = 0;
    bool m_applyPosted = false;
    int32_t m_rowCount = 0; // the grids' row count the built rows ask for

    DECLARE_MESSAGE_MAP()
};

// The view of a grid's parent, null when it is none.
CSrView* srcViewOfGrid(HWND grid);
// The view of a source frame or view window.
CSrView* srcViewOf(HWND wnd);

// Tab columns.
int srcColumnOfIndex(const char* text, int index, int tab);
int srcIndexOfColumn(const char* text, int column, int tab);
// One message to grids 110, 111, 113 and 112, in that order.
void srcSendToGrids(HWND view, UINT msg, WPARAM wp, LPARAM lp);
// The display mode of the view in a source frame, 0 when it has none.
int srcViewDisplayMode(CWnd* frame);
