// The disassembly window's MDI frame, the functions that open one or show
// an address in the Active one, and its project sections.
#pragma once
#include "app/mdiwnd.h"

#include <prjkeys.h>

#include <mvxmfc.h>

#include <cstdint>
#include <string>

class CDaView;

class CDaWnd : public CMdiWndBase {
  public:
    CDaWnd() : CMdiWndBase(MDI_KIND_DISASM) {}
    CDaView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMoveCmdMsg(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()
};

HWND dasCreateWindow(int staticFlag, uint32_t address, const RECT* rect, int minimized);
// A further window (Static when an Active one exists) at ADDRESS.
HWND dasOpenWindow(uint32_t address);
// ADDRESS in the Active window, made when there is none.
HWND dasShowAddress(uint32_t address, int bringToTop);
HWND dasJumpToAddress(uint32_t address, int bringToTop);
// The shell's clean-up of per-window data: nothing is kept; both answer 0.
int dasForEachWindow();
int dasResetWindowFlag();
void dasExit();

// "Assemble" (the Active window, also without one) and "Assemble1"... .
int dasSaveProject(prjKeyCtx* ctx);
int dasLoadProject(prjKeyCtx* ctx);
// The top row as the Active window shows it: title, mark, PC, address and
// text separated by "|" (empty without a window).
std::string dasShownTopRow();
