// The disassembly window's view: target memory decoded one instruction a
// row in four grids (marks, PC, address, text), scrolled through the whole
// address space over the line cache, with line assembly into a patch list
// that Write in puts into the target.
#pragma once
#include "das_cache.h"
#include "res/code_ids.h"

#include "app/mdiview.h"

#include <viewchar.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum : UINT {
    WM_DAS_SETPC = 1990,
    WM_DAS_NEXTROW = 1989,
    WM_DAS_GETTOP = 1996,
    WM_DAS_GETBOTTOM = 1997,
    WM_DAS_CARETTOP = 1998, // posted: the caret to the top row after the cache moved
};
enum { DAS_EDIT_COLUMN = 27, DAS_TEXT_COLUMNS = 177 };

struct daPatch {
    uint32_t address;
    uint8_t length;
    uint8_t bytes[5];
    uint8_t refused;
};

class CDaPatchList {
  public:
    void Add(const daPatch& p);
    void Clear() { m_list.clear(); }
    bool Empty() const { return m_list.empty(); }
    bool AnyRefused() const;
    const std::vector<daPatch>& All() const { return m_list; }

  private:
    std::vector<daPatch> m_list;
};

class CDaView : public CMdiViewBase {
  public:
    enum { IDD = IDD_DAS_VIEW };
    enum : uint32_t { NO_ADDR = 0xFFFFFFFFu };
    CDaView();
    ~CDaView() override;

    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    int32_t FrAfter(uint32_t msg, uint32_t wp, int32_t lp) override;

    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    CDaLineCache& Cache() { return m_cache; }
    const CDaPatchList& Patches() const { return m_patches; }
    int32_t FirstRow() const { return m_firstRow; }
    uint32_t RowToAddress(int32_t row) const;
    // The cache line of ROW, -1 outside the cache.
    int LineOfRow(int32_t row) const;
    int32_t AddressToRow(uint32_t address, bool* loaded);
    void Anchor(int32_t row, uint32_t address);
    int Classify(uint32_t address) const;
    // The virtual rows FIRST..LAST: 0, or -1 when they cannot be decoded.
    int NeedRows(int32_t first, int32_t last);
    void ShowAddress(uint32_t address, bool force);
    int GetCaretAddress(uint32_t* address);
    int AssembleRow(int32_t row, const std::string& text);
    void WriteIn();
    void OnRestore();
    void MoveTo(uint32_t address);
    void RedrawAll();
    void LayoutGrids();
    void MakeStatic();
    void UpdateTitle();
    // Save As: the section line and the rows of START..END into FILE; 0 or
    // the failure (0xF100 for a write).
    uint32_t WriteLines(FILE* file, uint32_t start, uint32_t end);
    // One step of the save (up to 10 lines).
    int SaveStep(struct PrintStep* step);
    void OnSaveAs();
    // The execution marks of a paint pass, read once for its rows.
    void ReadExecMarks(int32_t first, int32_t last);
    bool PaintedExecMarks(uint32_t address, int count, uint8_t* out) const;

  protected:
    LRESULT OnShowAddrMsg(WPARAM wp, LPARAM lp);
    LRESULT OnGetCursorAddr(WPARAM wp, LPARAM lp);
    LRESULT OnRedrawNote(WPARAM wp, LPARAM lp);
    LRESULT OnPrjLoaded(WPARAM wp, LPARAM lp);
    LRESULT OnEventsChanged(WPARAM wp, LPARAM lp);
    LRESULT OnBeforeRunNote(WPARAM wp, LPARAM lp);
    LRESULT OnCpuResetNote(WPARAM wp, LPARAM lp);
    LRESULT OnRefreshNote(WPARAM wp, LPARAM lp);
    LRESULT OnOptionsChanged(WPARAM wp, LPARAM lp);
    LRESULT OnSaveState(WPARAM wp, LPARAM lp);
    LRESULT OnCoverageNote(WPARAM wp, LPARAM lp);
    LRESULT OnSetPc(WPARAM wp, LPARAM lp);
    LRESULT OnNextRow(WPARAM wp, LPARAM lp);
    LRESULT OnGetTop(WPARAM wp, LPARAM lp);
    LRESULT OnGetBottom(WPARAM wp, LPARAM lp);
    LRESULT OnCaretTop(WPARAM wp, LPARAM lp);
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnMarkClick(WPARAM wp, LPARAM lp);
    LRESULT OnPcDblClk(WPARAM wp, LPARAM lp);
    LRESULT OnPastTop(WPARAM wp, LPARAM lp);
    LRESULT OnCommitNote(WPARAM wp, LPARAM lp);
    LRESULT OnCaretMoved(WPARAM wp, LPARAM lp);
    LRESULT OnReturnNote(WPARAM wp, LPARAM lp);
    LRESULT OnEscapeNote(WPARAM wp, LPARAM lp);
    LRESULT OnDragBegin(WPARAM wp, LPARAM lp);
    LRESULT OnDragQuery(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnFindBeginMsg(WPARAM wp, LPARAM lp);
    void OnSearchCmd();
    void OnSearchBack();
    void OnSearchForward();
    void OnSearchStop();
    void OnViewWatch();
    void OnQuickWatch();
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnClose();
    void OnWriteInCmd();
    void OnRestoreCmd();
    void OnRefresh();
    void OnMoveCmd();
    void OnActive();
    void OnStatic();
    void OnJumpSource();
    void OnJumpMemory();
    void OnChangePc();
    void OnStartHere();
    void OnComeHere();
    void OnBreakPoint();
    void OnSwBreakPoint();
    void OnEventInfo();
    LRESULT OnHoverNote(WPARAM wp, LPARAM lp);
    void OnTimer(UINT_PTR id);
    void OnExecClear();
    void OnAccumulative();
    void reload();
    void assemblePending();
    void caretTo(int32_t row, int mode);

    CDaLineCache m_cache;
    int32_t m_firstRow = 0;
    uint32_t m_remembered = 0;
    CDaPatchList m_patches;
    int32_t m_editedRow = -1;
    std::string m_editedText;
    int m_editPending = 0;
    bool m_caretPosted = false;
    uint32_t m_execFirst = 0;
    std::vector<uint8_t> m_execMarks;
    int32_t m_saveRow = 0;

    DECLARE_MESSAGE_MAP()
};

CDaView* dasViewOf(HWND wnd);
CDaView* dasViewOfGrid(HWND grid);
// The address of ROW in the disassembly view VIEW.
uint32_t dasRowToAddress(HWND view, int32_t row);
