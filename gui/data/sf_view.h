// The SFR window's view: the SFR row list in three grids (Name, Attribute,
// Value), values typed and kept red until Write in, Compulsion Read of
// read-protected SFRs, sorting and Pick Up.
#pragma once
#include "res/data_ids.h"
#include "sf_list.h"

#include "app/mdiview.h"

#include <viewchar.h>

#include <cstdint>
#include <vector>

// The SFR window's settings words (a flag word is on with bit 3).
enum {
    SFS_WRITEIN = 10, SFS_RESTORE = 11, SFS_RADIX = 24, SFS_SORTNAME = 29, SFS_UNSORT = 30,
    SFS_SORTADDR = 31, SFS_PICKUP = 32, SFS_ATTRIBUTE = 34, SFS_WORDS = 71,
};
enum { SFS_ON = 8 };
uint16_t* sfSettings();

// Column widths in pixels: the view's width they were taken at, the
// Attribute and the Name column.
struct sfColumnWidths {
    int total = 0, attr = 0, name = 0;
};
// The last widths of any SFR window: they seed new windows and are the
// project's "Boundary".
sfColumnWidths& sfLastWidths();

class CSfView : public CMdiViewBase {
  public:
    enum { IDD = IDD_SF_VIEW };
    CSfView();
    ~CSfView() override;

    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    int32_t FrAfter(uint32_t msg, uint32_t wp, int32_t lp) override;

    // The display radix (FMTF_ flags) of the Value grid.
    int Radix() const;
    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // The line cache of one paint pass: the entries of list position POS.
    sfCacheEntry* CacheOf(int pos);
    void InvalidateCache();
    // The line-count rule with the given Pick Up flag.
    void SetLineCount(int pickUp);
    // Shows the first visible row of ADDRESS and BIT (255 whole); 0 and
    // 0xF001 reported when there is none.
    int ShowAddr(uint32_t address, uint8_t bit);
    // The saved Attribute and Name widths taken at the view's current width
    // (also the last widths), then the columns laid out.
    void SetWidths(int attr, int name);
    const sfColumnWidths& Widths() const { return m_widths; }

  protected:
    void Layout();
    void PlaceHeaders();
    LRESULT OnSplitMoved(WPARAM wp, LPARAM lp);
    void RepaintAll();
    void RepaintValues();
    void DiscardPending();
    void WriteIn();
    void Sort(UINT cmd);
    LRESULT OnBeforeRunNote(WPARAM wp, LPARAM lp);
    LRESULT OnStopNote(WPARAM wp, LPARAM lp);
    LRESULT OnRefreshNote(WPARAM wp, LPARAM lp);
    LRESULT OnShowAddrMsg(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnCurRow(WPARAM wp, LPARAM lp);
    LRESULT OnEditKind(WPARAM wp, LPARAM lp);
    LRESULT OnCommit(WPARAM wp, LPARAM lp);
    LRESULT OnReturn(WPARAM wp, LPARAM lp);
    LRESULT OnEscape(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnWriteIn();
    void OnRestore();
    void OnRefresh();
    void OnRadix(UINT id);
    void OnSortCmd(UINT id);
    void OnAttribute();
    void OnPickUp();
    void OnCompulsionRead();
    void OnDmm();
    void OnFileClose();
    void OnMove();
    void OnSelect();
    void OnActive();

    std::vector<sfCacheEntry> m_cache;
    bool m_started = false;
    sfColumnWidths m_widths; // in pixels
    DECLARE_MESSAGE_MAP()
};

// The one SFR view, null while there is none.
CSfView* sfTheView();
int sfIsPickUp();
void sfSetLineCount(int pickUp);
