// Shared by the control sources (toolkit headers; not installed).
#pragma once
#include "backend.h"

#include <QString>

#include <string>

inline QString qstr(const char* s) {
    return QString::fromUtf8(s ? s : "");
}

// Copies TEXT into a caller's buffer of SIZE bytes; answers the length copied.
LRESULT mvxCopyOut(const std::string& text, char* buf, size_t size);

// Paints with the colours the parent answers to MSG (WM_CTLCOLOR*).
template <class Base> class MvxColoured : public Base {
  public:
    template <class... A>
    MvxColoured(HWND hwnd, UINT colourMsg, A... a)
        : Base(a...), m_hwnd(hwnd), m_colourMsg(colourMsg) {}
    HWND m_hwnd;

  protected:
    void paintEvent(QPaintEvent* e) override {
        if (IsWindow(m_hwnd)) mvxApplyCtlColour(m_hwnd, this, m_colourMsg);
        Base::paintEvent(e);
    }

  private:
    UINT m_colourMsg;
};

void mvxRegisterBasicControls();
// Owner-drawn list boxes (ctl_ownerlist.cpp).
bool mvxIsOwnerListBox(HWND h);
LRESULT mvxOwnerListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void mvxRegisterListControls();
void mvxRegisterScrollControls();
// LB_DIR of a list box (dirlist.cpp).
LRESULT mvxListBoxDir(HWND list, WPARAM type, LPARAM spec);
void mvxRegisterTabControl();
void mvxRegisterProgressControl();
void mvxRegisterToolTipControl();
