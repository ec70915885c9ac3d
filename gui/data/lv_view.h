// The local variable window: the locals of the function at the main
// frame's raw stop PC with their values, edited and formatted in place;
// its title names the function.
#pragma once
#include "lv_list.h"
#include "res/data_ids.h"
#include "vv_base.h"
#include "vv_frame.h"

#include <prjkeys.h>

class CLvView : public CVarViewBase {
  public:
    enum { IDD = IDD_LV_VIEW };
    CLvView();
    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;

  protected:
    LRESULT OnLvRefresh(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStopLv(WPARAM wp, LPARAM lp);
    LRESULT OnRebuildMsg(WPARAM wp, LPARAM lp);
    LRESULT OnRealTimeNothing(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnFormat(UINT id);
    void OnNothing() {}
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CLvWnd : public CVarFrame {
  public:
    CLvWnd();

  protected:
    CMdiViewBase* NewView() override;
    DECLARE_MESSAGE_MAP()
};

// Browse > Local Variable: the Active window shown (made, minimised with
// MINIMIZED); its frame, or null.
HWND lvShowWindow(int minimized);
// The Active window's frame and view, null without one.
HWND lvGetFrame();
HWND lvGetView();
LRESULT lvSendToFrame(UINT msg, WPARAM wp, LPARAM lp);
// The title's function: the raw stop PC's.
void lvUpdateTitle();
// File > Save As: section "Local Variable" and the rows.
ErrCode lvSaveAs(HWND view, const char* path);
// The project section "Local Variable".
int lvSaveSettings(prjKeyCtx* ctx);
int lvLoadSettings(prjKeyCtx* ctx);

// A window's section (the local variable and stack trace windows'):
// Geometry and Window of KIND's saved placement and FRAME, Boundary (VIEW's
// pane widths, else WIDTHS) and Mode. Reading stores the placement and
// gives the widths (when the key has a value) and the radix command.
int lvWriteWindowSection(prjKeyCtx* ctx, const char* section, int kind, HWND frame, HWND view,
                         uint32_t widths, uint16_t radix);
// Loading: the window closed (show state Hide) or its placement restored
// (number PLACEMENT), else made by SHOW; the radix command sent to it.
int lvLoadWindowSection(prjKeyCtx* ctx, const char* section, int kind, uint16_t placement,
                        uint32_t* widths, uint16_t* radix, HWND frame, HWND (*show)(int));

// The radix command of a "Mode" word ("Bin" ... "Proper"; Proper for any
// other), and the word of a command.
uint16_t lvRadixOfWord(const char* word);
const char* lvWordOfRadix(uint16_t command);
