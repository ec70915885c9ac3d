// Windows, message queues and thread timers. Windows are headless handles
// with a window procedure until the GUI layer shows them.
#pragma once
#include "types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // This stand-in's own: the process that posted it from outside, 0 when
    // it came from this process.
    DWORD senderPid;
} MSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_MESSAGE (HWND(0xFFFFFFFDu))

// HWND is a 4-byte class (one type per handle kind) that is returned like a
// plain 32-bit value; only C++ calls these functions.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
WINBASEAPI ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
WINBASEAPI BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE inst);
WINBASEAPI HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                       DWORD style, int x, int y, int w, int h, HWND parent,
                                       HMENU menu, HINSTANCE inst, LPVOID param);
WINBASEAPI BOOL WINAPI DestroyWindow(HWND hwnd);
WINBASEAPI BOOL WINAPI IsWindow(HWND hwnd);
WINBASEAPI LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
WINBASEAPI LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
WINBASEAPI LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)

// Posts to the queue of the thread that owns the window; a null window
// posts a thread message to the calling thread.
WINBASEAPI BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Posts a key that HWND, the focus window now, gets unless the focus has
// moved on by the time the message is taken: then the focus window then.
WINBASEAPI BOOL WINAPI MvxPostToFocus(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
WINBASEAPI BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp);
// Calls the window procedure directly on the owning thread; from another
// thread or process, waits until the owner's message pump has answered it
// (answering what is sent to this thread meanwhile).
WINBASEAPI LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
WINBASEAPI BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Waits for a message (sleeping until a post or the next timer; with a pump
// hook installed it looks again every 10 ms); 0 for WM_QUIT, -1 on error.
WINBASEAPI BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last);
// Puts the WM_CHAR (WM_SYSCHAR) of a key-down message ahead of the queue: the
// character in bits 32..63 of lParam (a Unicode code point, set by the GUI
// layer), else the US layout's character of the key.
WINBASEAPI BOOL WINAPI TranslateMessage(const MSG* msg);
WINBASEAPI LRESULT WINAPI DispatchMessageA(const MSG* msg);
WINBASEAPI void WINAPI PostQuitMessage(int exitCode);
WINBASEAPI DWORD WINAPI GetCurrentThreadId(void);
// The thread that made the window and (*PID) its process; a window of
// another process is asked of its owner. 0 when there is no such window.
WINBASEAPI DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid);
// The process that posted or sent the message this thread's window
// procedure is handling now, when it came from another process; 0 when it
// came from this one.
WINBASEAPI DWORD MvxMessageSender(void);

// Thread timers: WM_TIMER is produced only by the setting thread's own
// message loop, when the queue holds nothing else.
WINBASEAPI UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
WINBASEAPI BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);

// Until the GUI layer takes them over: no popups, no dialogs, no accelerators.
WINBASEAPI HWND WINAPI GetLastActivePopup(HWND hwnd);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
WINBASEAPI BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG msg);
WINBASEAPI int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg);

WINBASEAPI void WINAPI Sleep(DWORD ms);
WINBASEAPI DWORD WINAPI GetTickCount(void);

// Seams for the GUI layer, which joins the toolkit's event loop to these
// queues: the pump hook runs before a queue is examined, and the wake hook
// is called (from any thread) when a message is posted or a timer is set.
typedef void (*MvxPumpHook)(void* ctx);
typedef void (*MvxWakeHook)(void* ctx);
WINBASEAPI void MvxSetPumpHook(MvxPumpHook hook, void* ctx);
WINBASEAPI void MvxSetWakeHook(MvxWakeHook hook, void* ctx);
// GetMessageA's wait on a thread whose toolkit runs its own dispatcher: the
// hook blocks there until woken or TIMEOUTMS (-1: none) ran out, and answers
// FALSE on a thread it does not serve, which then waits as usual.
typedef BOOL (*MvxWaitHook)(void* ctx, int timeoutMs);
WINBASEAPI void MvxSetWaitHook(MvxWaitHook hook, void* ctx);
// GetLastActivePopup/IsDialogMessageA/TranslateAcceleratorA behaviour that
// the GUI layer installs.
struct MvxDialogHooks {
    HWND (*lastActivePopup)(HWND);
    BOOL (*isDialogMessage)(HWND, LPMSG);
    int (*translateAccelerator)(HWND, HACCEL, LPMSG);
};
WINBASEAPI void MvxSetDialogHooks(const MvxDialogHooks* hooks);
