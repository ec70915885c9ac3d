// Timer result windows ("Timer - name", one a timer and one for the
// Run-Break timer), the result fields they share with the Timer dialog,
// their overflow colours, the clipboard copy and the "Timer Monitor"
// section.
#pragma once
#include "tmr_results.h"

#include "app/dlgbase.h"

#include <mvxmfc.h>

#include <cstdint>
#include <functional>

struct prjKeyCtx;

enum { TMR_WND_NUMBER = 12, TMR_WND_HELP_ID = 44, TMR_MARKS_MAX = 8 };
enum : UINT { TMR_CMD_READ = 1000, TMR_ID_INIT = 400, TMR_ID_VIEW = 401, TMR_ID_COPY = 402 };

// A value field of the result group (302, 304, 306, 308).
class CTimerResultWnd : public CStatic {};

// Overflow flags of one timer: bits 0, 1 and 2 of its overflow word.
struct tmrMark {
    int32_t number = -1; // -1: none
    uint8_t flag[3] = {0, 0, 0};
};

class CTimerResultDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1113 };
    CTimerResultDlg();
    ~CTimerResultDlg() override;
    // The timer the caption names: 0 the Run-Break timer, TMR_NONE when none.
    uint16_t GetTimer() const;
    void SetUnit(uint32_t unit) { m_unit = unit; }
    uint32_t Unit() const { return m_unit == 0xFFFF ? 0 : m_unit; }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

  private:
    void Close();
    void Layout();
    int m_prefixLen = 0;
    uint32_t m_unit = 0;
    HWND m_focus{};
    CTimerResultWnd m_fields[4];
};

// Shows timer NUMBER's results (TMR_NONE: empties them) in the result fields
// of WND, the Timer dialog or a result window, in UNIT.
void tmrShowResults(HWND wnd, uint16_t number, uint32_t unit);
// The five fields emptied.
void tmrClearResults(HWND wnd);
// The clipboard copy of WND's five result pairs.
void tmrCopyResults(HWND wnd);
// The text colour of result field CTL of a window that shows timer NUMBER
// with the overflow flags MARK; true when it is drawn red (DC set up).
bool tmrColourField(HDC dc, HWND ctl, uint16_t number, const tmrMark& mark);
// The result windows' mark of NUMBER (an entry with number -1 when none).
tmrMark tmrGetWindowMark(uint16_t number);
void tmrSetWindowMarks(uint16_t number, uint16_t overflow);

// Opens or raises the result window of timer NAME ("Run-Break" included) in
// UNIT; its window or null.
HWND dbTmrShowResult(const char* name, uint32_t unit);
// The result window recorded for NUMBER (null: none); the node keeps it.
void dbTmrSetWindow(uint16_t number, HWND window);
// The window of NUMBER takes HIWORD(WP) as its unit, then gets the message.
LRESULT dbTmrSendToWindow(uint16_t number, UINT msg, WPARAM wp, LPARAM lp);
// A node's saved window position (the Run-Break entry made when needed).
void dbTmrSetWindowPos(uint16_t number, int32_t x, int32_t y);

// EACH called for every timer event in event-list order until it answers false.
void tmrForEachTimer(const std::function<bool(const char* name, uint16_t number)>& each);
// A project-file section deleted before it is written again.
void tmrDeleteSection(prjKeyCtx* ctx, int sectionId);
// The "Timer Monitor" section: the open result windows.
int dbTmrSaveMonitors(prjKeyCtx* ctx);
int dbTmrLoadMonitors(prjKeyCtx* ctx);
