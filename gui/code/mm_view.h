// The memory window's view: the address column, the data grid in a radix and
// unit, the ASCII grid; typed values stay pending (red) until Write in or
// Refresh; it follows the target through the frame's broadcasts.
#pragma once
#include "mm_cache.h"
#include "mm_cells.h"
#include "mm_rangeop.h"
#include "pane_button.h"
#include "res/mm_ids.h"

#include "app/mdiview.h"

#include <viewchar.h>

#include <cstdint>
#include <cstdio>

// The DMM button of the memory view: remembers which grid had the focus.
class CMmDmmButton : public CPaneButton {
  public:
    HWND m_data{}, m_ascii{};
    int m_focusGrid = 0; // IDC_MM_DATA, IDC_MM_ASCII or 0

  protected:
    void OnSetFocus(CWnd* old);
    DECLARE_MESSAGE_MAP()
};

class CMmView : public CMdiViewBase {
  public:
    enum { IDD = IDD_MM_VIEW };
    CMmView();
    ~CMmView() override;

    BOOL OnInitDialog() override;
    // Enter reaches the hidden "Write in" button.
    void OnOK() override { WriteIn(); }
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    int32_t FrAfter(uint32_t msg, uint32_t wp, int32_t lp) override;

    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    uint16_t Format() const { return m_format; }
    bool AsciiShown() const { return m_ascii != 0; }
    MmRowCache& Cache() { return m_cache; }
    // The caret's address, -1 without one.
    int64_t CaretAddress() const;
    // Shows ADDRESS: both edits on its row, the caret on its cell.
    int ShowAddress(uint32_t address);
    // Redraws ROW (-1: all rows) in both grids.
    void RedrawRows(int64_t row);
    // A paint pass of rows FIRST..LAST: the cache brought up to date.
    void BeginPass(int32_t first, int32_t last);
    // The row texts as the grids draw them (also for the row callbacks).
    int DataRow(VcRowRequest* req);
    int AsciiRow(VcRowRequest* req);
    int DataKey(HWND grid, uint16_t* key, VcEditKey* edit);
    int AsciiKey(HWND grid, uint16_t* key, VcEditKey* edit);

    void SetFormatBits(uint16_t clear, uint16_t set);
    void ToggleAscii();
    void WriteIn();
    void Refresh();
    void MakeActive();
    void MakeStatic();
    // The frozen rows of a Hold window, null while it shows live memory.
    const MmSnapshot* Snapshot() const;
    void LeaveSnapshot();
    // The global settings copied into a record of this view's own.
    void TakePrivateSettings();
    void SetButtonStateOf(int state);
    // The radix (0 Bin .. 3 Hex), unit (0 Nibble .. 3 Double Word), endian
    // (0 little) as the menus number them.
    int Radix() const { return m_radix; }
    int Unit() const { return m_unit; }
    int Endian() const { return m_endian; }
    // The data grid's width while the ASCII column is shown, else the last
    // one measured; a saved one is used by the layout.
    int Boundary() const { return m_dataWidth; }
    void SetBoundary(int width);
    uint32_t TopAddress() const;
    // GRID's open edit as column and row; 0, 0 without one.
    void EditPos(int grid, int* column, int* row) const;
    // The ASCII grid's edit at COLUMN, ROW (centred, others closed).
    void BeginAsciiEditAt(int column, int row);
    // Save As: the section line and the rows of START..END into FILE; 0 or
    // the error.
    uint32_t WriteLines(FILE* file, uint32_t start, uint32_t end);
    int SaveStep(struct PrintStep* step);
    void OnSaveAs();
    void OnMoveCmd();
    // The grid whose edit had the focus last (the data grid at first).
    int FocusGrid() const { return m_focusGrid; }
    // This window's Fill, Copy and Compare records.
    mmRangeOp* RangeOp(int op) { return &m_rangeOps[op >= 1 && op <= 3 ? op - 1 : 0]; }

  protected:
    LRESULT OnShowAddrMsg(WPARAM wp, LPARAM lp);
    LRESULT OnTopAddrMsg(WPARAM wp, LPARAM lp);
    LRESULT OnBottomAddrMsg(WPARAM wp, LPARAM lp);
    LRESULT OnRefreshNote(WPARAM wp, LPARAM lp);
    LRESULT OnResetNote(WPARAM wp, LPARAM lp);
    LRESULT OnSaveStateNote(WPARAM wp, LPARAM lp);
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnGridHScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnRowChanging(WPARAM wp, LPARAM lp);
    LRESULT OnGridCommit(WPARAM wp, LPARAM lp);
    LRESULT OnGridReturn(WPARAM wp, LPARAM lp);
    LRESULT OnGridEscape(WPARAM wp, LPARAM lp);
    LRESULT OnEditKind(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnRadix(UINT id);
    void OnUnit(UINT id);
    void OnEndian(UINT id);
    void OnAsciiCmd();
    void OnWriteIn();
    void OnRefresh();
    void OnActive();
    void OnStatic();
    void OnJumpSource();
    void OnJumpAssemble();
    void OnDmm();
    void OnFileClose();
    void OnIgnored() {}
    void OnHold();
    void OnClearAccess();
    void OnAccumulative();
    void OnRrmSetting();
    void OnHistoryFill();
    void OnHistoryEdited();
    static void* snapshotBlock(HWND view, int build, void* old);
    void dropPrivateSettings();
    void resetRowRange();
    LRESULT OnEditKillFocus(WPARAM wp, LPARAM lp);
    void OnSearchCmd();
    void OnSearchBack();
    void OnSearchForward();
    void OnSearchStop();
    void OnRangeOpCmd(UINT id);
    void Layout();
    void reopenEdits();
    void redrawGrids();
    void syncRows();
    MmRowContext context() const;
    int rowText(VcRowRequest* req, uint16_t format);

    CMmDmmButton m_dmm;
    int m_unit = 1, m_radix = 3, m_endian = 0;
    int m_ascii = 0;
    int m_dataWidth = 0, m_asciiWidth = 0;
    int m_boundary = 0; // saved data grid width, 0: measured
    uint16_t m_format = MMF_NEW_WINDOW;
    MmRowCache m_cache;
    bool m_ready = false;
    uint8_t* m_liveSettings = nullptr; // the data before Hold
    int m_focusGrid = IDC_MM_DATA;
    mmRangeOp m_rangeOps[3] = {{{}, 1}, {{}, 2}, {{}, 3}};

    DECLARE_MESSAGE_MAP()
};

// The view of a memory frame or view window; null for any other window.
CMmView* mmViewOf(HWND wnd);
// Every live memory view, oldest first.
int mmViewCount();
CMmView* mmViewAt(int index);
// Button state STATE in every memory window.
void mmSetButtonStateAll(int state);
// The main frame's note after a download (cleared by Refresh).
void mmSetDownloaded();
// Whether the hidden address combo was typed into.
bool mmComboEdited();
void mmSetComboEdited(bool on);
