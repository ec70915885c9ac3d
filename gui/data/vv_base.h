// The common view of the variable windows (watch, local variable, stack
// trace, Quick Watch): rows in a name and a value grid, pending edits
// written in or dropped, refreshed on the main frame's broadcasts.
#pragma once
#include "va_edits.h"

#include "app/mdiview.h"

#include <string>

// The variable views' messages.
enum : UINT {
    WM_VV_ADDVAR = 1684,
    WM_VV_TOGGLEROW = 1685,
    WM_VV_GETPROPMODE = 1686,
    WM_VV_GETPROPEXTRA = 1687,
    WM_VV_GETTOPROW = 1688,
    WM_VV_GETBOTTOMROW = 1689,
    WM_VV_SETEDITS = 1690,
    WM_VV_WRITEEDITS = 1691,
    WM_VV_FREEEDITS = 1692,
};

// Sets up the grids of VIEW from DATA (stored as its view data).
void vaInitGrids(HWND view, const vaViewData* data);
// The value grid's callback and style: mode 1 edits, else live values.
void vaSetValueMode(HWND view, int mode);
uint32_t vaColumnWidths(HWND view, int force);
void vaLayoutGrids(HWND view);
int32_t vaButtonRowHeight(HWND view, int control);
// The rows of a name and a value grid as they show them, "name|value" a line.
std::string vaGridRowsText(HWND nameGrid, HWND valueGrid);

// The context menu MENU (JPMENU in the Japanese interface) of VIEW at the
// screen point of WM_CONTEXTMENU's LP, its states set by INIT; false when
// the point lies outside the view (the caller's default handling runs).
bool dataTrackContextMenu(HWND view, LPARAM lp, UINT menu, UINT jpMenu, void (*init)(HWND, HMENU));

class CVarViewBase : public CMdiViewBase {
  public:
    CVarViewBase(UINT templateId, CWnd* parent);
    ~CVarViewBase() override;

  protected:
    // The tree the view shows.
    HGLOBAL* Tree() const;
    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void RefreshAll(UINT msg);
    void WriteInAndNotify();

    LRESULT OnAddVariable(WPARAM wp, LPARAM lp);
    LRESULT OnToggleRow(WPARAM wp, LPARAM lp);
    LRESULT OnGetPropMode(WPARAM wp, LPARAM lp);
    LRESULT OnGetPropExtra(WPARAM wp, LPARAM lp);
    LRESULT OnGetTopRow(WPARAM wp, LPARAM lp);
    LRESULT OnGetBottomRow(WPARAM wp, LPARAM lp);
    LRESULT OnSetEdits(WPARAM wp, LPARAM lp);
    LRESULT OnWriteEdits(WPARAM wp, LPARAM lp);
    LRESULT OnFreeEdits(WPARAM wp, LPARAM lp);
    LRESULT OnEditsPending(WPARAM wp, LPARAM lp);
    LRESULT OnEditsCleared(WPARAM wp, LPARAM lp);
    LRESULT OnBeforeRun(WPARAM wp, LPARAM lp);
    LRESULT OnRefreshAll(UINT msg, WPARAM wp, LPARAM lp);
    template <UINT M> LRESULT OnRefreshMsg(WPARAM wp, LPARAM lp) { return OnRefreshAll(M, wp, lp); }
    LRESULT OnAfterWriteIn(WPARAM wp, LPARAM lp);
    LRESULT OnRealTimeRefresh(WPARAM wp, LPARAM lp);
    LRESULT OnSelChanged(WPARAM wp, LPARAM lp);
    LRESULT OnEditClosed(WPARAM wp, LPARAM lp);
    LRESULT OnEditStyle(WPARAM wp, LPARAM lp);
    LRESULT OnGetScrollOwner(WPARAM wp, LPARAM lp);
    LRESULT OnEditChanged(WPARAM wp, LPARAM lp);
    LRESULT OnEnter(WPARAM wp, LPARAM lp);
    LRESULT OnDblClk(WPARAM wp, LPARAM lp);
    LRESULT OnVScroll(WPARAM wp, LPARAM lp);
    LRESULT OnSplitterMoved(WPARAM wp, LPARAM lp);
    LRESULT OnEscape(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnWriteIn();
    void OnRestore();
    void OnRefresh();
    DECLARE_MESSAGE_MAP()
};
