// The memory window's MDI frame, the functions that open one at an address
// or show an address in the Active one.
#pragma once
#include "app/mdiwnd.h"

#include <mvxmfc.h>

#include <cstdint>
#include <string>

class CMmView;

class CMmWnd : public CMdiWndBase {
  public:
    CMmWnd() : CMdiWndBase(MDI_KIND_MEMORY) {}
    CMmView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMoveCmdMsg(WPARAM wp, LPARAM lp);
    uint16_t m_focusId = 0; // the grid that had the focus last
    DECLARE_MESSAGE_MAP()
};

// The Active memory window, null without one.
CMdiWndBase* mmActiveWindow();
// A memory window, Static with STATICFLAG; the frame or null.
HWND mmCreateWindow(int staticFlag, const RECT* rect, int minimized);
// ADDRESS in the Active memory window (made when there is none), brought to
// the top; the frame or null.
HWND mmJumpToAddress(uint32_t address, int bringToTop);
// Browse > Memory: a memory window at ADDRESS (Static when an Active one
// is open).
void memOpenAt(uint32_t address);
// The probe's view of the Active memory window: title, caret address, the
// caret row's text and "pending" while edits wait; empty without a window.
std::string mmShownCaretRow();
