// Between the message queues (message.cpp) and the window data (window.cpp).
#pragma once
#include "win32/window.h"

#include <vector>

void mvxClassAdd(ATOM atom, const WNDCLASSA* wc);
void mvxClassRemove(ATOM atom);
// Records a new window before WM_NCCREATE; the owner is the top-level
// window of a non-child's parent.
void mvxWndAdd(HWND hwnd, ATOM atom, const CREATESTRUCTA* cs);
// Runs the thread's WH_CBT hooks for a window about to get WM_NCCREATE.
void mvxCbtCreateWnd(HWND hwnd, CREATESTRUCTA* cs);
// Tells the backend after WM_CREATE succeeded.
void mvxWndCreated(HWND hwnd);
// The children and owned windows that go before HWND does.
std::vector<HWND> mvxWndDependents(HWND hwnd);
void mvxWndRemove(HWND hwnd);
// A top-level window that hides or goes while it is active hands the
// activation to its owner when the owner is enabled and shown and not being
// destroyed itself.
void mvxWndPassActivation(HWND hwnd);
// Whether HWND is between DestroyWindow's start and its removal.
bool mvxWndDestroying(HWND hwnd);
// DefWindowProcA's share: text, and the messages the data answers.
bool mvxWndDefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
// Window longs other than the procedure and the user data.
bool mvxWndLong(HWND hwnd, int index, bool set, LONG_PTR value, LONG_PTR* result);
// Follows a key or mouse-button message taken from the queue.
void mvxKeyTrack(const MSG* msg);
// The character that a WM_KEYDOWN or WM_SYSKEYDOWN types, 0 for none.
WPARAM mvxKeyChar(const MSG* msg);
// Window handles across processes (xwindow.cpp): this process's range of
// handles (base 0: handles of its own, unreachable from elsewhere), and a
// post to a window of another process.
uint32_t mvxWndHandleBase();
uint32_t mvxWndHandleSpan();
bool mvxPostForeign(uint32_t hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A send to a window of another process, waiting for its answer.
bool mvxSendForeign(uint32_t hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
// The owner's thread and process of another process's window, and its
// placement (any pointer may be null); false when there is no such window.
bool mvxQueryForeign(uint32_t hwnd, DWORD* tid, DWORD* pid, WINDOWPLACEMENT* wp);
// Whether HWND lies in another process's range.
bool mvxIsForeignHandle(uint32_t hwnd);
// A post or send that process FROM made to a window of this process (the
// send waits on the window's thread).
bool mvxPostFrom(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD from);
bool mvxSendFrom(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD from, LRESULT* result);
