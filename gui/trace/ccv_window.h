// The Code Coverage window: per function, section and interrupt vector of a
// loaded program its size, fetched addresses and coverage; sorting, jumps,
// the saved text and the "Code Coverage" project section.
#pragma once
#include "res/trace_ids.h"

#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <prjkeys.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum { CCV_PAGE_FUNC = 0, CCV_PAGE_SECT = 1, CCV_PAGE_INT = 2, CCV_PAGES = 3 };
enum { CCV_SORT_UP = 1, CCV_SORT_DOWN = 2 };

struct ccvColumn {
    const char* title;
    int width;
    char type; // 't' text, 'n' number, 'r' real
};
const std::vector<ccvColumn>& ccvColumns(int page);
// The address and size columns of PAGE.
int ccvAddrColumn(int page);

using ccvRow = std::vector<std::string>;

// The program number of a module name (1..20), 0 without one.
uint32_t ccvProgramOf(const char* name);
std::vector<std::string> ccvModuleNames();
// The rows of each page (fetch and coverage filled).
std::vector<ccvRow> ccvFunctionRows(uint32_t program);
std::vector<ccvRow> ccvSectionRows(uint32_t program);
std::vector<ccvRow> ccvInterruptRows();
// Fetch and coverage of every row again, from its address and size texts.
void ccvRecompute(std::vector<ccvRow>& rows, int page);
// The total of a function page ("%3.1f"), empty for a summed size of 0.
std::string ccvTotal(const std::vector<ccvRow>& rows);
// Fetch and coverage texts of a range: "****" while the program runs, "----" for size 0.
void ccvCoverage(uint32_t address, uint32_t size, std::string* fetch, std::string* coverage);
void ccvSort(std::vector<ccvRow>& rows, int page, int column, int direction);
// Titles, then rows FIRST.. (COUNT of them, -1 all) joined by ", "; 0 or 61696.
int ccvWriteRows(FILE* f, int page, const std::vector<ccvRow>& rows, int first, int count);

class CCodeCovView;

class CCodeCovWnd : public CMdiWndBase {
  public:
    CCodeCovWnd() : CMdiWndBase(MDI_KIND_CODECOV) {}
    CCodeCovView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnDestroy();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnSavePlacementMsg(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()
};

class CCodeCovPage : public CDialog {
  public:
    CCodeCovPage(UINT id, int page, CCodeCovView* owner) : CDialog(id, nullptr), m_page(page), m_owner(owner) {}
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    int m_page;
    CCodeCovView* m_owner;

  protected:
    void OnColumnClick(NMHDR* nm, LRESULT* r);
    void OnDblClk(NMHDR* nm, LRESULT* r);
    DECLARE_MESSAGE_MAP()
};

class CCodeCovView : public CMdiViewBase {
  public:
    enum { IDD = IDD_CCV_VIEW };
    CCodeCovView();
    ~CCodeCovView() override;
    BOOL OnInitDialog() override;
    void Refresh(int how);
    void ShowPage(int page);
    int CurrentPage() const { return m_page; }
    HWND List(int page) const;
    const std::vector<ccvRow>& Rows(int page) const { return m_rows[page]; }
    void SortBy(int page, int column);
    void JumpFromRow(int page, UINT command);
    void SaveText(const char* path, bool all);
    void Layout();

  protected:
    LRESULT OnAfterDownload(WPARAM wp, LPARAM lp);
    LRESULT OnCoverageNote(WPARAM wp, LPARAM lp);
    LRESULT OnSymReset(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnTabChange(NMHDR* nm, LRESULT* r);
    void OnModuleChange();
    void OnRefreshCmd();
    void OnClear();
    void OnAddress();
    void OnJump(UINT id);
    void OnSaveAs();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void fill(int page);
    uint32_t program() const;
    CCodeCovPage* m_pages[CCV_PAGES] = {};
    std::vector<ccvRow> m_rows[CCV_PAGES];
    int m_sort[CCV_PAGES][8] = {};
    int m_page = -1;
    bool m_ready = false;
    DECLARE_MESSAGE_MAP()
};

// The view, NULL when it cannot be made; an open one is shown and raised.
HWND ccvOpenWindow(int minimized);
CCodeCovView* ccvView();
std::string ccvShownRows();
void ccvRefresh(int how);
int ccvSaveProject(prjKeyCtx* ctx);
int ccvLoadProject(prjKeyCtx* ctx);
