// The source window's MDI frame and the functions that open a source window
// on a file or show an address in the Active one.
#pragma once
#include "app/mdiwnd.h"

#include <mvxmfc.h>

#include <cstdint>
#include <string>

class CSrView;

class CSrWnd : public CMdiWndBase {
  public:
    CSrWnd() : CMdiWndBase(MDI_KIND_SOURCE) {}
    CSrView* View() const;
    // The view's file (WHOLE) or its name; the tab width, 0 without a file.
    int GetFileName(char* buffer, int whole) const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnBreaksChangedMsg(WPARAM wp, LPARAM lp);
    uint16_t m_focusId = 0; // the view's control that had the focus last
    DECLARE_MESSAGE_MAP()
};

// A source window: Static with STATICFLAG, at RECT (null: the saved or a
// cascaded placement), minimised with MINIMIZED; PATH names it in the title.
// The frame's window, or null.
HWND srcCreateWindow(int staticFlag, const char* path, const RECT* rect, int minimized);
// A source window on PATH at LINE; without a path at the stop PC (asking
// for its file when the source path lacks it). Static when an Active one
// exists. The frame, or null.
HWND srcOpenFileDlg(const char* path, uint32_t line);
// The source of START..END in the Active source window (made when there
// is none); -1 for no address. The frame, or null.
HWND srcActivateWindow(uint32_t start, uint32_t end, int bringToTop);
HWND srcShowFileLine(uint32_t address, int bringToTop);
// The source line of ADDRESS in the Active source window (posted). The
// frame, or null when the address has no source line.
HWND srcJumpToAddress(uint32_t address, int bringToTop);
// Browse > SourceText and the end of a download: srcOpenFileDlg at the stop
// PC's position when it has one, else without a path (the file asked for).
HWND srcOpenAtPc();
// The Active source window as its columns show the PC: "title|row|pc|text"
// (the PC column and the text of the PC row), empty without the window.
std::string srcShownPcRow();
// The caret's row of the Active source window and its mark ("30|B");
// empty without a caret.
std::string srcShownCaretRow();
// Where the Active source window's text rows lie on the screen, for a
// pointer: "x|y|top row|row height|character width|first column|selected
// text" (x and y the text grid's client origin); empty without the window.
std::string srcShownTextGrid();
