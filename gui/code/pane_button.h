// The base of the "DMM..." buttons of the memory, register and SFR views.
#pragma once
#include <mfc/controls.h>

// A button with no behaviour of its own: each view's DMM button derives from it
// and records which of the view's grids had the focus before the button took it.
class CPaneButton : public CButton {
  public:
    CPaneButton() = default;
};
