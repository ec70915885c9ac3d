// Tab controls, progress bars, tooltips, list-view extended styles, file
// drops, list-box directory fills and the system menu: their messages,
// records and control classes.
#pragma once
#include "controls.h"
#include "gui32.h"

// Tab controls ("SysTabControl32").
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCN_FIRST (0U - 550U)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)
typedef struct tagTCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} TCITEMA, *LPTCITEMA;
typedef TCITEMA TCITEM;

// Progress bars ("msctls_progress32").
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
typedef struct {
    int iLow;
    int iHigh;
} PBRANGE, *PPBRANGE;

// Tooltips ("tooltips_class32").
#define TTS_ALWAYSTIP 0x01
#define TTF_IDISHWND 0x0001
#define TTF_SUBCLASS 0x0010
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_POP (WM_USER + 28)
#define TTDT_INITIAL 3
typedef struct tagTOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
} TOOLINFOA, *LPTOOLINFOA;
// A tooltip's text as it is shown now, empty while none shows (tests).
WINBASEAPI BOOL WINAPI MvxShownTipText(HWND tip, LPSTR buf, int size);

// File drops.
#define WS_EX_ACCEPTFILES 0x00000010L
#define WM_DROPFILES 0x0233
typedef struct HDROP__* HDROP;
WINBASEAPI void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept);
// 0xFFFFFFFF: the count; a null BUF: the length of file INDEX without the null.
WINBASEAPI UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size);
// The drop point in the window's client area; TRUE when it fell there.
WINBASEAPI BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT pt);
WINBASEAPI void WINAPI DragFinish(HDROP drop);
// Posts WM_DROPFILES with these local paths to HWND as a drop at PT does
// (what the toolkit's drop and the tests use); FALSE when it takes no files.
WINBASEAPI BOOL WINAPI MvxDropFiles(HWND hwnd, const char* const* paths, int count, POINT pt);

// List-box directory fills.
#define DDL_READWRITE 0x0000
#define DDL_READONLY 0x0001
#define DDL_HIDDEN 0x0002
#define DDL_SYSTEM 0x0004
#define DDL_DIRECTORY 0x0010
#define DDL_ARCHIVE 0x0020
#define DDL_DRIVES 0x4000
#define DDL_EXCLUSIVE 0x8000
#define LB_DIR 0x018D
// Fills list box ID of DLG with LB_DIR of SPEC (a folder and a pattern);
// STATICID (when not 0) shows the folder. Answers FALSE for a bad spec.
WINBASEAPI int WINAPI DlgDirListA(HWND dlg, LPSTR spec, int listId, int staticId, UINT type);

// The system menu (SC_* in frame.h).
#define SC_KEYMENU 0xF100
// The window's system menu for changes (REVERT: the additions are dropped,
// null is answered).
WINBASEAPI HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert);

#define ON_WM_SYSCOMMAND()                                                                         \
    ON_WM_(WM_SYSCOMMAND, AFX_SELF_->OnSysCommand(static_cast<UINT>(wp_), lp_))
#define ON_WM_GETMINMAXINFO()                                                                      \
    ON_WM_(WM_GETMINMAXINFO, AFX_SELF_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lp_)))
#define ON_WM_DROPFILES()                                                                          \
    ON_WM_(WM_DROPFILES, AFX_SELF_->OnDropFiles(reinterpret_cast<HDROP>(wp_)))

class CTabCtrl : public CWnd {
  public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    LONG InsertItem(int item, LPCSTR text);
    LONG InsertItem(int item, TCITEMA* info) {
        return static_cast<LONG>(
            SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    BOOL DeleteItem(int item) {
        return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(item)));
    }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    int SetCurSel(int item) {
        return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item)));
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    BOOL GetItem(int item, TCITEMA* info) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
    }
    // LARGER: the window rectangle for display area RECT, else the reverse.
    void AdjustRect(BOOL larger, LPRECT rect) {
        SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect));
    }
};

class CProgressCtrl : public CWnd {
  public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) {
        SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
    }
    void SetRange32(int lower, int upper) {
        SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
    }
    void GetRange(int& lower, int& upper) const {
        PBRANGE r{};
        SendMessage(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&r));
        lower = r.iLow;
        upper = r.iHigh;
    }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) {
        return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta)));
    }
    int SetStep(int step) {
        return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step)));
    }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class CToolTipCtrl : public CWnd {
  public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool for control WND (its window is the tool), shown with TEXT.
    BOOL AddTool(CWnd* wnd, LPCSTR text);
    BOOL AddTool(CWnd* wnd, UINT textId);
    void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, on); }
    void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    void UpdateTipText(LPCSTR text, CWnd* wnd);
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
};
