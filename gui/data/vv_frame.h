// The frames of the local variable and stack trace windows: one variable
// view, its placement kept, the focus on its value grid, Save As of its
// rows; and the menu and probe helpers their views share.
#pragma once
#include "app/mdiwnd.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class CMdiViewBase;

class CVarFrame : public CMdiWndBase {
  public:
    CVarFrame(int kind, uint16_t placement, int32_t fileKind, const char* section)
        : CMdiWndBase(kind), m_placement(placement), m_fileKind(fileKind), m_section(section) {}

  protected:
    virtual CMdiViewBase* NewView() = 0;
    int OnCreate(LPCREATESTRUCTA cs);
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnSaveAs();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnActivateViewMsg(WPARAM wp, LPARAM lp);
    void FocusValueGrid();
    uint16_t m_placement;
    int32_t m_fileKind;
    const char* m_section;
    DECLARE_MESSAGE_MAP()
};

// The window of KIND shown (restored and activated) or made by MAKE
// (minimised with MINIMIZED) in mode Active; its frame, or null.
HWND vvShowFrame(int kind, CVarFrame* (*make)(), int minimized);
// The format items 12360-12365 of MENU by VIEW's selected row, Write in and
// Restore by its edits, Active checked and Static greyed.
void vvSetFormatItems(HWND view, HMENU menu);
// The format of command ID (12360-12365) on VIEW's selected row and below.
void vvSetFormat(HWND view, UINT id);
// The rows of VIEW's grids IDS as they show them, "a|b" a row.
std::string vvShownRows(HWND view, std::initializer_list<int> ids);
