// The register window's view: the displayed bank's registers above, the
// registers without a bank below, each pane a name and a value grid; typed
// values stay pending (red) until Write in.
#pragma once
#include "res/rg_ids.h"
#include "rg_model.h"

#include "app/mdiview.h"

#include <viewchar.h>

#include <cstdint>
#include <string>

// The private messages of the register view.
enum : UINT {
    WM_RG_GETNAMEMODE = 1934, // lParam -> 32-bit: 1 absolute names
    WM_RG_GETBANK = 1935,     // lParam -> 32-bit: the displayed bank
    WM_RG_SETBANK = 1936,     // wParam the bank
    WM_RG_REFOCUS = 0x8001,   // posted to itself: the keyboard back to the focus pane
};

// The settings record's words.
enum { RG_W_WRITEIN = 8, RG_W_RESTORE = 9, RG_W_NAME = 10, RG_W_RADIX = 12, RG_W_FLAGS = 13 };
constexpr uint16_t kRgPickupFlag = 8;
// The register window kind's settings record (71 words; outlives the view).
uint16_t* rgSettings();
// Radix flags (8, 4, 2, 1) of a radix command.
uint32_t rgRadixFlags(uint16_t command);

class CRgView : public CMdiViewBase {
  public:
    enum { IDD = IDD_RG_VIEW };
    CRgView();
    ~CRgView() override;

    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    // Enter that the dialog keeps from the grids' edits.
    void OnOK() override;

    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    uint32_t Radix() const { return rgRadixFlags(rgSettings()[RG_W_RADIX]); }
    int FocusPane() const { return m_focusPane; }
    bool Pending() const { return rgSettings()[RG_W_WRITEIN] == 0; }

    // The row text of a value cell (empty and false when it has none).
    bool ValueText(int pane, int row, char* text, bool* pending);
    void StoreEdit(HWND grid, int row, const char* text);
    void WriteIn(bool command);
    void Restore();
    void RefreshView(UINT msg);
    void FillPane(int pane, int row);
    void LayoutPanes();
    void AlignPanes();
    void StorePaneHeights();
    void ShowCurrentBank();

  protected:
    LRESULT OnCommit(WPARAM wp, LPARAM lp);
    LRESULT OnReturn(WPARAM wp, LPARAM lp);
    LRESULT OnDblClk(WPARAM wp, LPARAM lp);
    LRESULT OnEscape(WPARAM wp, LPARAM lp);
    LRESULT OnEditKillFocus(WPARAM wp, LPARAM lp);
    LRESULT OnCurRow(WPARAM wp, LPARAM lp);
    LRESULT OnCaret(WPARAM wp, LPARAM lp);
    LRESULT OnEditClosed(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnSplitMoved(WPARAM wp, LPARAM lp);
    LRESULT OnRefreshNote(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStopNote(WPARAM wp, LPARAM lp);
    LRESULT OnBeforeRunNote(WPARAM wp, LPARAM lp);
    LRESULT OnReadNote(WPARAM wp, LPARAM lp);
    LRESULT OnResetNote(WPARAM wp, LPARAM lp);
    LRESULT OnWriteInNote(WPARAM wp, LPARAM lp);
    LRESULT OnPrjLoaded(WPARAM wp, LPARAM lp);
    LRESULT OnExtOptChanged(WPARAM wp, LPARAM lp);
    LRESULT OnGetNameMode(WPARAM wp, LPARAM lp);
    LRESULT OnGetBank(WPARAM wp, LPARAM lp);
    LRESULT OnSetBank(WPARAM wp, LPARAM lp);
    LRESULT OnRefocus(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnBankUpdate();
    void OnRadix(UINT id);
    void OnNameMode(UINT id);
    void OnJump(UINT id);
    void OnWriteInCmd();
    void OnRestoreCmd();
    void OnRefreshCmd();
    void OnActive();
    void OnDmm();
    void OnSaveAs();

    void toggleAt(HWND grid, int row);
    void afterToggle(HWND grid);
    void sendToGrids(UINT msg, WPARAM wp = 0, LPARAM lp = 0);
    void reopenAndRedraw();
    void recordFocus();
    void refocus();
    bool isActiveView() const;
    void setEditState(int pending);
    void resetEditState();
    void redrawValues();
    void EnableDmm();

    rgValueBlock m_read, m_work;
    int m_focusPane = IDC_RG_UPVALUES;
    bool m_editStored = false;
    bool m_inBankEdit = false;
    bool m_ready = false;

    DECLARE_MESSAGE_MAP()
};

// The view of a register frame or view window, or of a grid's parent.
CRgView* rgViewOf(HWND wnd);
// The rows the register window shows, "name=value" ("!" after a pending
// one) with "|" between rows, "/" between the panes, then the bank edit's
// and the current bank's texts; empty without a window.
std::string rgShownRows();
