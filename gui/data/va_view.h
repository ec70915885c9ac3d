// The watch window: the watched entries and their values, edited in place,
// reordered, formatted, sized, dropped in from the code windows.
#pragma once
#include "res/va_ids.h"
#include "vv_base.h"

#include "app/mdiwnd.h"

class CVaView : public CVarViewBase {
  public:
    enum { IDD = IDD_VA_VIEW };
    CVaView();
    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;

  protected:
    void SetEntryButtons();
    bool SelectedIsEntry() const;
    LRESULT OnBeforeRunWatch(WPARAM wp, LPARAM lp);
    LRESULT OnScrollOwnerWatch(WPARAM wp, LPARAM lp);
    LRESULT OnDragQuery(WPARAM wp, LPARAM lp);
    LRESULT OnDrop(WPARAM wp, LPARAM lp);
    LRESULT OnGridDelete(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnDeleteWatch();
    void OnUp();
    void OnDown();
    void OnFormat(UINT id);
    void OnSize(UINT id);
    void OnCompulsionRead();
    void OnBreak(UINT id);
    void OnClearBreak();
    void OnEventInfo();
    void OnActive();
    void OnSaveAs();
    void OnDestroy();
    // The watch dialogs and the environment file (va_dialogs.cpp).
    void OnAddButton();
    void OnChangeWatch();
    void OnEnvSaveAs();
    DECLARE_MESSAGE_MAP()
};

class CVaWnd : public CMdiWndBase {
  public:
    CVaWnd() : CMdiWndBase(MDI_KIND_WATCH) {}

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnClose();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnActivateViewMsg(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()
};

// Browse > Watch: the watch window shown (made, minimised with MINIMIZED);
// its frame, or null.
HWND vaShowWindow(int minimized);
// Frees the watch edits, deletes every watch row and empties the
// expression history.
void vaClearAll();
// The watch view's window, null without one.
HWND vaWatchView();
// The column widths the next watch window starts with.
uint32_t& vaWatchWidths();
// A dropped text (source code in KIND) evaluated into a watch entry.
ErrCode vaDropToWatch(HWND view, const VcDragRecord* drop);
// View Watch of the code windows: TEXT in the scope of FILE and ROW, added.
ErrCode srcAddWatchFromText(const char* file, int32_t row, const char* text);
// The name and break names of the break events on a watched variable.
ErrCode vaSetBreakOnRow(HWND view, int kind);
// Clear: the break and the event at the selected row's variable deleted; -1
// when there is none or a delete fails.
int vaClearBreakOnRow(HWND view);
// The address of VIEW's selected row's variable; false without one.
bool vaSelectedRowAddress(HWND view, uint32_t* address);
