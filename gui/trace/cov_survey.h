// The coverage survey: the shared state covState, the survey list of at
// most 16 functions or ranges, the rates, and the dialogs "Coverage -
// Condition Setting" and "Coverage - Efficiency View".
#pragma once
#include "res/trace_ids.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>
#include <vector>

enum { COV_SURVEY_MAX = 16, COV_FUNCS_MAX = 17474, COV_RANGE_TEXT_MAX = 512,
       COV_FUNC_TEXT_MAX = 2048 };
// Conditions (one bit an entry) and the entry flags.
enum : uint16_t { COV_C_EXEC = 1, COV_C_WRITE = 2, COV_C_READ = 4, COV_C_ALL = 8,
                  COV_F_ROWS1 = 0x10, COV_F_FUNC = 0x200 };

struct covSurveyEntry {
    uint16_t flags = 0;
    uint32_t start = 0, end = 0;
    std::string text; // program$file#function, or "from , to" as typed
    uint8_t valid = 0;
};

// The shared state: made at start-up, one user a coverage window.
void covResetState();
void covClose(int final);
void covStateAddUser();
void covStateRelease();
int covStateUsers(); // -1 without a state
std::vector<covSurveyEntry>& covSurvey();
const std::vector<std::string>& covFuncList();
// MSG to the Efficiency View, then Condition Setting (1337 as 2235).
int covNotifyViews(int ignored, UINT msg, WPARAM wp, LPARAM lp);

// The text of the current program's N-th function (from 1), empty when none.
std::string covFuncText(uint32_t n);
void covFuncListRebuild();
// A function text's range; 0 or the kernel's code.
uint32_t covFuncRange(const std::string& text, uint32_t* start, uint32_t* end);
void covSurveyRevalidate();
// The grids' row text (a range's first "," as "-") and result text.
std::string covRowText(const covSurveyEntry& e);
std::string covResultText(const covSurveyEntry& e);
// The share of START..END meeting COND, in percent (0.1 and 99.9 at the
// ends); the kernel's code.
uint32_t covReadRate(uint32_t start, uint32_t end, uint16_t cond, double* rate);

// Inserting before BEFORE (-1: at the end): 0, a message code, or -1 when
// nothing may be inserted (16 held, or a function outside 64 KB: a beep).
int covSurveyInsertFunc(const std::string& typed, int listIndex, uint16_t cond, int before);
int covSurveyInsertRange(const std::string& from, const std::string& to, uint16_t cond,
                         int before);

HWND covEffOpen(HWND owner);
HWND covCondOpen(HWND owner);
HWND covEffWindow();
HWND covCondWindow();

class CCovEffDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_COV_EFF };
    CCovEffDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    void PostNcDestroy() override;
    void Layout();

  protected:
    LRESULT OnSurveyChanged(WPARAM wp, LPARAM lp);
    LRESULT OnResultsNote(WPARAM wp, LPARAM lp);
    LRESULT OnScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnMainGrid(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnCondition();
    DECLARE_MESSAGE_MAP()
};

class CCovCondDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_COV_COND };
    CCovCondDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    int SelectedRow() const;

  protected:
    LRESULT OnShowEntry(WPARAM wp, LPARAM lp);
    LRESULT OnAfterDownload(WPARAM wp, LPARAM lp);
    LRESULT OnRowChanged(WPARAM wp, LPARAM lp);
    void OnRangeChange();
    void OnFuncChange();
    void OnFuncSelChange();
    void OnInsert();
    void OnDelete();
    void OnClear();
    void OnRestore();
    void OnView();
    void OnRadio(UINT id);
    void setInsert(bool on);
    void refreshList(int select);
    uint16_t checkedCondition() const;
    std::vector<covSurveyEntry> m_backup;
    int m_lastEdited = 2; // 0 function, 1 range, 2 neither
    DECLARE_MESSAGE_MAP()
};
