// Shared by the layer's sources (not installed).
#pragma once
#include "mfc/wnd.h"

#include <string>

class QWidget;

// The widget that hangs on a window, null when it has none.
QWidget* mvxWidget(HWND hwnd);
// The window of a widget, or of its nearest ancestor inside the same
// top-level widget.
HWND mvxHwndOf(const QWidget* w);
// Makes the toolkit widget of a window of one of the layer's classes.
typedef QWidget* (*MvxWidgetFactory)(HWND hwnd, DWORD style, QWidget* parent);
// Brings the widget up to a change of the window data (0: everything).
typedef void (*MvxWidgetSync)(HWND hwnd, QWidget* w, int what);
ATOM mvxRegisterClass(const char* name, WNDPROC proc, int wndExtra, MvxWidgetFactory factory,
                      UINT classStyle = 0, MvxWidgetSync sync = nullptr);
void mvxInstallBackend();
// Deletes the widgets of destroyed windows, unless input is being handed
// to a widget right now.
void mvxFlushRetired();
void mvxRegisterControls();
void mvxRegisterDialogClass();
// Hands a key or mouse message that reached a control's class procedure
// to its widget.
void mvxDeliverInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
bool mvxIsInputMessage(UINT msg);
// The end of a control's class procedure: input goes to the widget,
// everything else to DefWindowProcA.
LRESULT mvxControlDefault(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// WM_SETFONT (the font's face on the control's widget) and WM_GETFONT of a
// control: true with *RESULT when MSG is one of them.
bool mvxControlFont(HWND h, UINT msg, WPARAM wp, LRESULT* result);
// WM_COMMAND (id, CODE) from a control to its parent.
void mvxNotifyParent(HWND ctl, UINT code);
// WM_NOTIFY from a control to its parent; HDR's first fields are filled in.
LRESULT mvxNotifyParent(HWND ctl, UINT code, NMHDR* hdr);
// The colours a parent gives a control through WM_CTLCOLOR*: applied to
// the widget's palette before it paints.
void mvxApplyCtlColour(HWND ctl, QWidget* w, UINT msg);
// Runs a modal loop until *DONE: CallMsgFilterA, IsDialogMessageA for DLG
// (when not null), the app's PreTranslateMessage, dispatch; WM_QUIT ends
// it and is posted again.
void mvxModalLoop(HWND dlg, const bool* done, int filterCode);
// A dialog window with no controls yet (DLGPROC gets its messages;
// DWLP_USER holds LP), centred on OWNER.
HWND mvxCreateBareDialog(LPCSTR caption, DWORD style, HWND owner, DLGPROC proc, LPARAM lp, int w,
                         int h);
// Shows the dialog, runs its modal loop with the owner disabled, destroys
// it and answers what EndDialog gave.
INT_PTR mvxRunModal(HWND dlg, HWND owner, int filterCode);
// Text without the '&' marks of mnemonics ("&&" is one '&').
std::string mvxStripMnemonic(const char* text);
// The mnemonic letter of a text (lower case), 0 for none.
int mvxMnemonicOf(const char* text);
// A resource text of the given kind ("DIALOG") and name or number.
const std::string* mvxFindResource(const char* kind, LPCSTR name);
// The DC of a WM_CTLCOLOR* message or a paint: a handle with colours.
HDC mvxMakeDC(HWND hwnd);
void mvxFreeDC(HDC dc);
bool mvxOnGuiThread();
// Puts W into a sub-window when PARENT is an MDI client's area; null otherwise.
QWidget* mvxWrapMdiChild(QWidget* parent, QWidget* w, HWND hwnd);
void mvxRegisterMdiClient();
// Shows the window's menu (GetMenu) as its menu bar, outside the client area.
void mvxShowMenuBar(HWND hwnd);
// The accelerator translation that TranslateAcceleratorA runs.
int mvxTranslateAccelerator(HWND hwnd, HACCEL accel, LPMSG msg);
// The next window this thread makes is subclassed by WND before its first message.
void mvxHookNextWindow(CWnd* wnd);
// Whether input is being handed to a widget right now (the toolkit's own
// reactions then come from the user).
bool mvxDeliveringInput();
// Toolkit events handled by a Win32 pump that runs inside the delivery of
// input (a modal dialog opened by a click) are new input: posted to the
// queue again, their focus moves not taken over. Held around such a pump.
class MvxNestedPump {
  public:
    MvxNestedPump();
    ~MvxNestedPump();
    MvxNestedPump(const MvxNestedPump&) = delete;
    MvxNestedPump& operator=(const MvxNestedPump&) = delete;

  private:
    bool reinject_;
    int follow_;
};
// The box responder (a test script) asked about a dialog of ours that is up;
// 0 when there is none or it leaves the dialog to the user.
struct MvxBoxInfo;
int mvxAskResponder(const MvxBoxInfo* info);
// Puts LAYER (the client area's size, clear where nothing was drawn) over
// what the window shows now.
class QImage;
void mvxShowLayer(HWND hwnd, const QImage& layer);
// The picture of bitmap resource NAME; a null image when there is none.
QImage mvxLoadBitmapImage(LPCSTR name);
class QRect;
// R (widget coordinates) of HWND's painting widget awaits its paint.
void mvxNotePending(HWND hwnd, const QRect& r);
// Gives the widget its window class's cursor.
void mvxApplyClassCursor(HWND hwnd, QWidget* w);
// Makes the window's widget again from its class (its style changed kind),
// keeping place, font, enabled and shown states.
void mvxRemakeWidget(HWND hwnd);
// Makes the widget a drop target for files while the window has
// WS_EX_ACCEPTFILES (dropfiles.cpp).
void mvxSyncDropTarget(HWND hwnd, QWidget* w);
// Places the children's widgets again (the parent's client area moved).
void mvxResyncChildren(HWND hwnd);
