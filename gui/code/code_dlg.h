// The modeless dialogs of the code windows: the focus comes back to the
// control that had it, and the search dialogs' Find Next and Set Find follow
// the run commands.
#pragma once
#include "app/dlgbase.h"

class CCodeDlgBase : public CModelessDlgBase {
  public:
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

  protected:
    // A run command's note WP (WM_FR_BEFORERUN, WM_FR_AFTERSTOP): without an
    // active window of KIND, Find Next and SETFIND are disabled; for the
    // stepping commands too while that window is Active or Static; for the
    // others UpdateFindButtons decides.
    void RunNote(WPARAM wp, int kind, int setFind);
    virtual void UpdateFindButtons() {}
    HWND m_lastFocus{};
};
