// The Coverage Search: the conditions and range kept for the whole GUI, the
// search start worked out from the cell grid's caret, the kernel's search,
// the search state and the modeless dialog "Coverage Search".
#pragma once
#include "res/trace_ids.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct covSearchCond {
    uint32_t owner; // the view searched, while a search runs
    char pattern[257];
    char history[16][257];
    uint16_t flags;
    char fromText[513];
    uint32_t from;
    char toText[513];
    uint32_t to;
};
#pragma pack(pop)
static_assert(sizeof(covSearchCond) == 5409);

enum : uint16_t {
    COVS_PATTERN = 0x0001,
    COVS_WHOLE = 0x0002,
    COVS_DOWN = 0x0010,
    COVS_CONDS = 0xFF00,
    COVS_DEFAULT = 0xE110,
};
// Search states; asking with COVS_ASK (or the current state) only answers it.
enum { COVS_IDLE = 0, COVS_PATTERN_RUN = 1, COVS_STOP = 2, COVS_COND_RUN = 3, COVS_ASK = -1 };
enum : int {
    COVS_E_NOMEM = 0xF000,
    COVS_E_NOT_FOUND = 0xF001,
    COVS_E_EXCEEDED = 0xF003,
    COVS_E_START_BIGGER = 0xF007,
    COVS_E_BAD_EXPR = 0xF008,
    COVS_E_BAD_VALUE = 0xF501,
};

// The kernel's values of the flags' conditions, in search order; their number.
int covCondValues(uint16_t flags, uint16_t* values);
// Their characters in the same order.
std::string covCondChars(uint16_t flags);

// A copy of the block (made with the defaults on first use); false when it
// cannot be made.
bool covSearchGet(covSearchCond* out);
bool covSearchPut(const covSearchCond* in);
// Frees the block (the next use makes it again); 0.
int covFreeRangeBlock();

// The state (see above).
int covSearchState(int request);
// START and END (in: the stored range) for a search from VIEW's caret: 0,
// 0xF001 or 0xF003.
int covSearchBounds(HWND view, int down, int whole, uint32_t* start, uint32_t* end);
// One search with the stored conditions: the cell found selected, else
// reported; 0 when found.
int covSearchRun(HWND view, int down);
// ">>" (DOWN 1) and "<<": the search, or the dialog when no condition is set.
int covSearchStart(HWND view, int down);
// "<<", ">>" of a coverage view: every view's buttons while it runs.
int covSearchButton(HWND view, int down);

// The dialog: only for 1-byte cells; raised when open.
HWND covSearchOpen(HWND view);
HWND covSearchWindow();
// The target runs (ON false) or stopped: the dialog's run-time controls.
void covSearchTargetState(bool stopped);

class CCovSearchDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_COV_SEARCH };
    CCovSearchDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    int32_t OnMdiChildActivate(CMDIChildWnd* child) override;
    void ShowState(int state);
    void TargetState(bool stopped);
    // Find Next allowed (a coverage window of 1-byte cells) or not.
    void AllowFind(bool on);
    bool m_findAllowed = true;

  protected:
    void OnSetFind();
    void OnStop();
    void OnCondition();
    LRESULT OnBeforeRunMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStopMsg(WPARAM wp, LPARAM lp);
    // The fields into the block; 0 or the code (reported, its edit focused).
    int Store();
    void Finish(bool close);
    HWND m_focus{};
    bool m_setFind = false;
    DECLARE_MESSAGE_MAP()
};
