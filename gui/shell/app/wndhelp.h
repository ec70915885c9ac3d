// Window, dialog and menu helpers: creating, finding, placing and titling
// MDI windows, centring dialogs, the View menu of the active window kind,
// dialog controls and the numeric key filter. A window with the popup style
// is a dialog; otherwise one with a caption is an MDI frame and one without
// is a view, whose frame is its parent and keeps it in its first window word.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

HWND guiCreateMdiChild(HWND client, UINT titleId, UINT classId, int dlgNumber,
                       const RECT* rect, int showState, int mode);

// What guiOpenWindow opens: mode 0 the window of the class (made when it is
// missing), mode 2 always a new one with RECT.
struct guiWndDesc {
    int mode;
    UINT titleId;
    UINT classId;
    int dlgNumber;
    RECT rect;
    int emptyRect;
    int wordIndex;
    LONG result;
    LONG result2;
};
HWND guiOpenWindow(guiWndDesc* desc);

HWND guiFindWndByClassRes(UINT classId);
HWND guiFindChildByClass(HWND parent, const char* name);
HWND guiFindChildByTitle(HWND parent, const char* title);
HWND guiFindTopWndByTitle(const char* text, int restart);
HWND guiFindWndByTitleRes(UINT titleId, int restart);
HWND guiSendToWndsByTitle(UINT titleId, UINT msg, WPARAM wp, LPARAM lp, int send);
HWND guiGetActiveViewOfKind(int kind);
// The kind of the active MDI window, 0 when none is active.
int guiGetActiveMdiKind();
HWND guiGetMdiFrameOfView(HWND wnd);
HWND guiGetViewOfFrame(HWND wnd);
HWND guiGetTopOfView(HWND wnd);
LRESULT guiSendToFrame(HWND view, UINT msg, WPARAM wp, LPARAM lp, int send);
void guiShowMdiChild(HWND frame, HWND client, int state);
void guiShowViewWnd(HWND view, int state);
void guiRestoreViewPos(HWND wnd, int kindOrNumber);
void guiRestoreDlgPos(HWND dlg, int number);
void ctlRestorePlacement(HWND frame, int kind);
void guiCenterWindow(HWND wnd, int offset);
void guiMoveToRect(HWND wnd, const RECT* rect);
void guiSetMinTrackSize(HWND wnd, MINMAXINFO* info);
int guiSetWndTitle(HWND wnd, UINT stringId, int mode, const char* text, int number);
int guiSetNumberedTitle(HWND wnd, UINT stringId, const char* text, int number);

void guiActivateMdiWnd(HWND frame, HWND view, HWND previous);
int guiMenuIdOfWnd(HWND wnd, UINT* id);
int guiSwapViewMenu(HWND frame, UINT menuId);

// Controls; id 0 is the window itself, a missing control does nothing.
void ctlEnable(HWND wnd, int id, BOOL on);
void ctlSetCheck(HWND wnd, int id, int state);
int ctlGetCheck(HWND wnd, int id);
void ctlCheckRadio(HWND wnd, int first, int last, int id);
void ctlSetText(HWND wnd, int id, const char* text);
// *VALUE the text as an unsigned decimal; 1 when the window is enabled and
// the text is no number.
int ctlGetInt(HWND wnd, int id, UINT* value);
int ctlIsEditClass(HWND wnd);
void ctlEditSetSel(HWND wnd, int id, int start, int end, BOOL noScroll);
// The edit's radix flags (message 1075): 8 binary, 4 octal, 2 decimal,
// 1 hexadecimal, else 0x10 decimal digits only. 0 accepts *KEY (a-f made
// upper case), 0x8000 refuses it with a beep. EDITREC: the in-place edit
// record whose words at 4 and 6 limit the length (may be null).
enum { EM_GETRADIXFLAGS = 1075 };
int guiFilterNumKey(HWND edit, UINT* key, const void* editRec);
HBRUSH guiViewCtlColor(HDC dc);
void guiBeepIfEnabled();

// Small window-message chores of the character grids.
// The control-colour message of TYPE (0 box, 1 edit, 2 list, 3 button,
// 4 dialog, 5 scroll bar, else static) sent to PARENT for CTL; its brush.
LRESULT wmSendCtlColor(HWND parent, HDC dc, HWND ctl, int type);
// Posts a scroll message; SB_THUMBPOSITION goes as SB_THUMBTRACK.
void wmPostScroll(HWND wnd, UINT msg, int code, int pos, HWND bar);
LPARAM wmPack(int low, int high);
int wmLow(LPARAM v);
int wmHigh(LPARAM v);
// A packed point from client to screen coordinates and back.
LPARAM wmClientToScreen(HWND wnd, LPARAM pt);
LPARAM wmScreenToClient(HWND wnd, LPARAM pt);
void wmGetEditSel(HWND edit, int* start, int* end);
// Only the low word of REDRAW is passed.
void wmSetFont(HWND wnd, HFONT font, LPARAM redraw);
// Every child repainted, without erasing.
void wmRedrawChildren(HWND wnd);
void wmMoveBy(HWND wnd, int dx, int dy);
// The window's rectangle, in its parent's coordinates when it is a child.
void wmGetRectInParent(HWND wnd, RECT* rect);
// The text's extent as height << 16 | width.
DWORD wmTextExtent(HDC dc, const char* text);
// A grid row's text padded to 400 characters, drawn in COLOUR; the text
// colour before is restored.
void guiDrawColoredText(HDC dc, int x, int y, const char* text, COLORREF colour);
