// Message queues (one per thread), headless windows and thread timers.
// Lock order: the global state lock before any queue lock; no lock is held
// while a window procedure, a timer procedure or a hook runs.
#include "win32/message.h"
#include "dev_internal.h"
#include "wndinternal.h"

#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPostLimit = 10000; // posted messages a queue holds, as on Windows
constexpr UINT kTimerMinimum = 10;   // USER_TIMER_MINIMUM
constexpr UINT kTimerMaximum = 0x7FFFFFFF;
constexpr uint32_t kOnlyThreadMsgs = 0xFFFFFFFFu; // hwnd filter (HWND)-1

struct Queue;

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

// A message sent from another thread, answered by the owner's pump.
struct Sent {
    MSG msg{};
    DWORD fromPid = 0; // the sending process, 0 for this one
    LRESULT result = 0;
    bool done = false; // guarded by the sender's queue lock
    std::shared_ptr<Queue> from;
};

// A posted message; one of the keyboard's goes to the focus window as it
// is when the message is taken, as input typed ahead of a click that moves
// the focus belongs to the window clicked.
struct Posted {
    MSG msg;
    bool toFocus = false;
};

struct Queue {
    DWORD tid = 0;
    std::mutex mx;
    std::condition_variable cv;
    std::deque<Posted> posted;
    std::deque<std::shared_ptr<Sent>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    uint64_t seq = 0; // bumped by every change that a waiting GetMessageA must see
    UINT_PTR nextTimerId = 0x100;
};

struct Window {
    DWORD tid;
    std::shared_ptr<Queue> queue;
    WNDPROC proc;
    LONG_PTR userData;
    bool destroying;
};

struct WndClass {
    std::string name;
    WNDPROC proc;
    ATOM atom;
};

struct State {
    std::mutex mx;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
    std::unordered_map<uint32_t, Window> windows;
    std::vector<WndClass> classes;
    uint32_t lastHwnd = 0x10000;
    uint32_t handleBase = 0, handleSpan = 0; // the range of mvxWndHandleBase, once known
    ATOM nextAtom = 0xC000;
};

// Never destroyed: other threads may still post while the process exits.
State& state() {
    static State* s = new State;
    return *s;
}

struct HookPair {
    void (*hook)(void*);
    void* ctx;
};
std::atomic<const HookPair*> g_pump{nullptr};
std::atomic<const HookPair*> g_wake{nullptr};
struct WaitPair {
    MvxWaitHook hook;
    void* ctx;
};
std::atomic<const WaitPair*> g_wait{nullptr};
std::atomic<const MvxDialogHooks*> g_dialog{nullptr};
thread_local bool t_inPumpHook = false;
// The sender of the message that this thread's window procedure handles.
thread_local DWORD t_sender = 0;

// Calls PROC with t_sender set to FROM for its duration.
LRESULT callFrom(DWORD from, WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const DWORD saved = t_sender;
    t_sender = from;
    const LRESULT r = proc(hwnd, msg, wp, lp);
    t_sender = saved;
    return r;
}

// A replaced pair or dialog-hook copy is never freed: a thread may be
// calling it right now. All of them live for the process in one list (so
// they are no leak), and setting one that was set before takes the kept
// copy, so the list holds each distinct setting once.
template <class T, class Same> const T* keep(const T& v, Same same) {
    static std::mutex* m = new std::mutex;
    static auto* kept = new std::vector<const T*>;
    std::lock_guard<std::mutex> lock(*m);
    for (const T* k : *kept)
        if (same(*k, v)) return k;
    kept->push_back(new T(v));
    return kept->back();
}

void setHook(std::atomic<const HookPair*>& slot, void (*hook)(void*), void* ctx) {
    auto same = [](const HookPair& a, const HookPair& b) {
        return a.hook == b.hook && a.ctx == b.ctx;
    };
    slot.store(hook ? keep(HookPair{hook, ctx}, same) : nullptr);
}

void wake() {
    if (const HookPair* w = g_wake.load()) w->hook(w->ctx);
}

void completeSent(const std::shared_ptr<Sent>& s, LRESULT result) {
    Queue& from = *s->from;
    {
        std::lock_guard<std::mutex> lk(from.mx);
        s->result = result;
        s->done = true;
    }
    from.cv.notify_all();
}

void retire(const std::shared_ptr<Queue>& q);

struct QueueHolder {
    std::shared_ptr<Queue> q;
    ~QueueHolder() {
        if (q) retire(q);
    }
};
thread_local QueueHolder t_queue;

DWORD currentTid() {
    thread_local DWORD tid = static_cast<DWORD>(gettid());
    return tid;
}

// The calling thread's queue, made on first use.
Queue& self() {
    if (!t_queue.q) {
        auto q = std::make_shared<Queue>();
        q->tid = currentTid();
        State& s = state();
        std::lock_guard<std::mutex> lk(s.mx);
        s.queues[q->tid] = q;
        t_queue.q = q;
    }
    return *t_queue.q;
}

// A thread that ends takes its queue and its windows with it; a thread
// waiting on a message sent to it gets 0.
void retire(const std::shared_ptr<Queue>& q) {
    State& s = state();
    std::deque<std::shared_ptr<Sent>> pending;
    {
        std::lock_guard<std::mutex> lk(s.mx);
        s.queues.erase(q->tid);
        for (auto it = s.windows.begin(); it != s.windows.end();) {
            if (it->second.queue == q)
                it = s.windows.erase(it);
            else
                ++it;
        }
        std::lock_guard<std::mutex> lq(q->mx);
        q->alive = false;
        pending.swap(q->sent);
        q->posted.clear();
    }
    for (auto& p : pending)
        completeSent(p, 0);
}

DWORD tickNow() {
    return GetTickCount();
}

// The window of a handle, with the state's lock held; null (and
// ERROR_INVALID_WINDOW_HANDLE) when there is none.
Window* windowLocked(State& s, HWND hwnd) {
    auto it = s.windows.find(hwnd.v);
    if (it == s.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return &it->second;
}

WNDPROC procOf(HWND hwnd) {
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    auto it = s.windows.find(hwnd.v);
    return it == s.windows.end() ? nullptr : it->second.proc;
}

LRESULT callProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD from = 0) {
    WNDPROC proc = procOf(hwnd);
    return proc ? callFrom(from, proc, hwnd, msg, wp, lp) : 0;
}

// Answers the messages that other threads sent to this one.
void processSent(Queue& q) {
    for (;;) {
        std::shared_ptr<Sent> s;
        {
            std::lock_guard<std::mutex> lk(q.mx);
            if (q.sent.empty()) return;
            s = q.sent.front();
            q.sent.pop_front();
        }
        completeSent(
            s, callProc(s->msg.hwnd, s->msg.message, s->msg.wParam, s->msg.lParam, s->fromPid));
    }
}

bool hwndMatches(HWND filter, HWND hwnd) {
    if (!filter) return true;
    if (filter.v == kOnlyThreadMsgs) return !hwnd;
    return filter == hwnd;
}

bool rangeMatches(UINT first, UINT last, UINT msg) {
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

bool postLocked(Queue& q, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool toFocus = false,
                DWORD from = 0) {
    std::lock_guard<std::mutex> lk(q.mx);
    if (!q.alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    if (q.posted.size() >= kPostLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    q.posted.push_back(Posted{MSG{hwnd, msg, wp, lp, tickNow(), POINT{0, 0}, from}, toFocus});
    ++q.seq;
    return true;
}

// One look at the queue: sent messages are answered, then the first
// matching posted message, the quit flag, and a due timer are taken in that
// order. When nothing is there, SEEN and NEXTDUE tell GetMessageA how long
// it may sleep.
bool peekOnce(Queue& q, MSG* out, HWND hwnd, UINT first, UINT last, UINT remove, uint64_t* seen,
              Clock::time_point* nextDue) {
    if (!t_inPumpHook) {
        if (const HookPair* p = g_pump.load()) {
            t_inPumpHook = true;
            p->hook(p->ctx);
            t_inPumpHook = false;
        }
    }
    processSent(q);
    const HWND focus = GetFocus();
    std::lock_guard<std::mutex> lk(q.mx);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (it->toFocus && focus) it->msg.hwnd = focus;
        if (!hwndMatches(hwnd, it->msg.hwnd) || !rangeMatches(first, last, it->msg.message))
            continue;
        *out = it->msg;
        if (remove & PM_REMOVE) q.posted.erase(it);
        return true;
    }
    if (q.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, tickNow(), POINT{0, 0}, 0};
        if (remove & PM_REMOVE) q.quit = false;
        return true;
    }
    Clock::time_point now = Clock::now();
    Timer* best = nullptr;
    Clock::time_point soonest = Clock::time_point::max();
    if (rangeMatches(first, last, WM_TIMER)) {
        for (Timer& t : q.timers) {
            if (!hwndMatches(hwnd, t.hwnd)) continue;
            if (t.due <= now && (!best || t.due < best->due)) best = &t;
            if (t.due < soonest) soonest = t.due;
        }
    }
    if (best) {
        *out = MSG{best->hwnd, WM_TIMER,    best->id, reinterpret_cast<LPARAM>(best->proc),
                   tickNow(),  POINT{0, 0}, 0};
        // One pending WM_TIMER per timer: the next falls due a period after
        // this one is taken.
        if (remove & PM_REMOVE) best->due = now + mvxClockSpan(best->elapse);
        return true;
    }
    if (seen) *seen = q.seq;
    if (nextDue) *nextDue = soonest;
    return false;
}

bool validFilter(HWND hwnd) {
    if (!hwnd || hwnd.v == kOnlyThreadMsgs) return true;
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    return s.windows.count(hwnd.v) != 0;
}

const WndClass* findClass(const State& s, LPCSTR name) {
    uintptr_t atom = reinterpret_cast<uintptr_t>(name);
    for (const WndClass& c : s.classes) {
        if (atom < 0x10000 ? c.atom == atom : strcasecmp(c.name.c_str(), name) == 0) return &c;
    }
    return nullptr;
}

} // namespace

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName ||
        reinterpret_cast<uintptr_t>(wc->lpszClassName) < 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    if (findClass(s, wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (s.nextAtom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = s.nextAtom++;
    s.classes.push_back(WndClass{wc->lpszClassName, wc->lpfnWndProc, atom});
    mvxClassAdd(atom, wc);
    return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    const WndClass* c = name ? findClass(s, name) : nullptr;
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    mvxClassRemove(c->atom);
    s.classes.erase(s.classes.begin() + (c - s.classes.data()));
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int w, int h, HWND parent, HMENU menu, HINSTANCE inst,
                            LPVOID param) {
    Queue& q = self();
    State& s = state();
    HWND hwnd;
    ATOM atom;
    const uint32_t base = mvxWndHandleBase(), span = mvxWndHandleSpan();
    {
        std::lock_guard<std::mutex> lk(s.mx);
        if (span && s.handleSpan == 0) {
            s.handleBase = base;
            s.handleSpan = span;
            s.lastHwnd = base;
        }
        const WndClass* c = className ? findClass(s, className) : nullptr;
        if (!c) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent == HWND_MESSAGE) parent = nullptr;
        if (parent && !s.windows.count(parent.v)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Handles count up inside the process's range and skip the special
        // values, so a handle is not given again until the count wraps.
        uint32_t v = s.lastHwnd;
        do {
            v += 2;
            if (s.handleSpan && v - s.handleBase >= s.handleSpan) v = s.handleBase + 2;
        } while (v == 0 || v >= 0xFFFFFFF0u || s.windows.count(v));
        s.lastHwnd = v;
        hwnd = HWND(v);
        s.windows[v] = Window{q.tid, t_queue.q, c->proc, 0, false};
        atom = c->atom;
    }
    CREATESTRUCTA cs{param,      inst,      menu,   parent, h, w, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    mvxWndAdd(hwnd, atom, &cs);
    mvxCbtCreateWnd(hwnd, &cs);
    if (!callProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        callProc(hwnd, WM_NCDESTROY, 0, 0);
        mvxWndRemove(hwnd);
        std::lock_guard<std::mutex> lk(s.mx);
        s.windows.erase(hwnd.v);
        return nullptr;
    }
    if (callProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    mvxWndCreated(hwnd);
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    State& s = state();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> lk(s.mx);
        Window* w = windowLocked(s, hwnd);
        if (!w) return FALSE;
        if (w->tid != currentTid()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;
        w->destroying = true;
        q = w->queue;
    }
    mvxWndPassActivation(hwnd);
    callProc(hwnd, WM_DESTROY, 0, 0);
    for (HWND dependent : mvxWndDependents(hwnd))
        DestroyWindow(dependent);
    callProc(hwnd, WM_NCDESTROY, 0, 0);
    mvxWndRemove(hwnd);
    std::lock_guard<std::mutex> lk(s.mx);
    s.windows.erase(hwnd.v);
    std::lock_guard<std::mutex> lq(q->mx);
    // Keys for the focus find the next one.
    std::erase_if(q->posted, [hwnd](const Posted& p) { return p.msg.hwnd == hwnd && !p.toFocus; });
    std::erase_if(q->timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    return TRUE;
}

bool mvxWndDestroying(HWND hwnd) {
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    Window* w = windowLocked(s, hwnd);
    return w && w->destroying;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    {
        State& s = state();
        std::lock_guard<std::mutex> lk(s.mx);
        if (s.windows.count(hwnd.v)) return TRUE;
    }
    return mvxIsForeignHandle(hwnd.v) && mvxQueryForeign(hwnd.v, nullptr, nullptr, nullptr);
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (mvxWndDefProc(hwnd, msg, wp, lp, &result)) return result;
    switch (msg) {
    case WM_NCCREATE:
    case WM_QUERYENDSESSION: // the session may end
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    if (index != GWLP_WNDPROC && index != GWLP_USERDATA) {
        LONG_PTR v = 0;
        return mvxWndLong(hwnd, index, false, 0, &v) ? v : 0;
    }
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    Window* w = windowLocked(s, hwnd);
    if (!w) return 0;
    if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
    if (index == GWLP_USERDATA) return w->userData;
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    if (index != GWLP_WNDPROC && index != GWLP_USERDATA) {
        LONG_PTR old = 0;
        return mvxWndLong(hwnd, index, true, value, &old) ? old : 0;
    }
    State& s = state();
    std::lock_guard<std::mutex> lk(s.mx);
    Window* w = windowLocked(s, hwnd);
    if (!w) return 0;
    LONG_PTR old;
    if (index == GWLP_WNDPROC) {
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
    } else if (index == GWLP_USERDATA) {
        old = w->userData;
        w->userData = value;
    } else {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    bool ok;
    if (!hwnd) {
        ok = postLocked(self(), hwnd, msg, wp, lp);
        if (ok) t_queue.q->cv.notify_all();
    } else {
        State& s = state();
        std::shared_ptr<Queue> q;
        {
            std::lock_guard<std::mutex> lk(s.mx);
            Window* w = windowLocked(s, hwnd);
            if (w) {
                q = w->queue;
                ok = postLocked(*q, hwnd, msg, wp, lp);
            }
        }
        if (!q) return mvxPostForeign(hwnd.v, msg, wp, lp) ? TRUE : FALSE;
        if (ok) q->cv.notify_all();
    }
    if (ok) wake();
    return ok ? TRUE : FALSE;
}

namespace {

// Posts to HWND's queue; *FOUND tells whether it is a window of this process.
bool postToWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool toFocus, DWORD from,
                  bool* found) {
    State& s = state();
    std::shared_ptr<Queue> q;
    bool ok = false;
    {
        std::lock_guard<std::mutex> lk(s.mx);
        if (Window* w = windowLocked(s, hwnd)) {
            q = w->queue;
            ok = postLocked(*q, hwnd, msg, wp, lp, toFocus, from);
        }
    }
    if (found) *found = q != nullptr;
    if (ok) {
        q->cv.notify_all();
        wake();
    }
    return ok;
}

} // namespace

BOOL WINAPI MvxPostToFocus(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    bool found = false;
    const bool ok = postToWindow(hwnd, msg, wp, lp, true, 0, &found);
    if (!found) return PostMessageA(hwnd, msg, wp, lp);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp) {
    State& s = state();
    std::shared_ptr<Queue> q;
    bool ok;
    {
        std::lock_guard<std::mutex> lk(s.mx);
        auto it = s.queues.find(threadId);
        if (it == s.queues.end()) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        q = it->second;
        ok = postLocked(*q, nullptr, msg, wp, lp);
    }
    if (!ok) return FALSE;
    q->cv.notify_all();
    wake();
    return TRUE;
}

namespace {

// Waits for SENT's answer, answering what is sent to this thread meanwhile.
LRESULT awaitAnswer(Queue& me, const std::shared_ptr<Sent>& sent) {
    for (;;) {
        processSent(me);
        std::unique_lock<std::mutex> lk(me.mx);
        me.cv.wait(lk, [&] { return sent->done || !me.sent.empty(); });
        if (sent->done) return sent->result;
    }
}

// A send to another process's window: a thread of its own talks to the
// owner, so this one goes on answering sends made to it.
LRESULT sendForeign(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!mvxIsForeignHandle(hwnd.v)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Queue& me = self();
    auto sent = std::make_shared<Sent>();
    sent->from = t_queue.q;
    auto failed = std::make_shared<std::atomic<bool>>(false);
    std::thread([sent, failed, hwnd, msg, wp, lp] {
        LRESULT r = 0;
        if (!mvxSendForeign(hwnd.v, msg, wp, lp, &r)) *failed = true;
        completeSent(sent, r);
    }).detach();
    const LRESULT r = awaitAnswer(me, sent);
    if (*failed) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return r;
}

// Queues a send for TARGET's thread and waits for its answer; false when
// that thread is gone.
bool sendToThread(const std::shared_ptr<Queue>& target, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                  DWORD from, LRESULT* result) {
    Queue& me = self();
    auto sent = std::make_shared<Sent>();
    sent->msg = MSG{hwnd, msg, wp, lp, tickNow(), POINT{0, 0}, from};
    sent->from = t_queue.q;
    sent->fromPid = from;
    {
        std::lock_guard<std::mutex> lk(target->mx);
        if (!target->alive) return false;
        target->sent.push_back(sent);
        ++target->seq;
    }
    target->cv.notify_all();
    wake();
    *result = awaitAnswer(me, sent);
    return true;
}

} // namespace

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    State& s = state();
    WNDPROC proc;
    std::shared_ptr<Queue> target;
    {
        std::lock_guard<std::mutex> lk(s.mx);
        auto it = s.windows.find(hwnd.v);
        if (it == s.windows.end()) {
            proc = nullptr;
        } else {
            proc = it->second.proc;
            if (it->second.tid != currentTid()) target = it->second.queue;
        }
    }
    if (!proc) return sendForeign(hwnd, msg, wp, lp);
    if (!target) return callFrom(0, proc, hwnd, msg, wp, lp);
    // Another thread's window: its owner answers from its own pump.
    LRESULT r = 0;
    sendToThread(target, hwnd, msg, wp, lp, 0, &r);
    return r;
}

bool mvxSendFrom(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD from, LRESULT* result) {
    std::shared_ptr<Queue> target;
    {
        State& s = state();
        std::lock_guard<std::mutex> lk(s.mx);
        Window* w = windowLocked(s, hwnd);
        if (!w) return false;
        target = w->queue;
    }
    return sendToThread(target, hwnd, msg, wp, lp, from, result);
}

bool mvxPostFrom(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD from) {
    return postToWindow(hwnd, msg, wp, lp, false, from, nullptr);
}

DWORD MvxMessageSender(void) {
    return t_sender;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
    State& s = state();
    DWORD tid = 0;
    {
        std::lock_guard<std::mutex> lk(s.mx);
        auto it = s.windows.find(hwnd.v);
        if (it != s.windows.end()) tid = it->second.tid;
    }
    if (tid) {
        if (pid) *pid = static_cast<DWORD>(getpid());
        return tid;
    }
    if (mvxIsForeignHandle(hwnd.v) && mvxQueryForeign(hwnd.v, &tid, pid, nullptr)) return tid;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!peekOnce(self(), msg, hwnd, first, last, remove, nullptr, nullptr)) return FALSE;
    if (remove & PM_REMOVE) mvxKeyTrack(msg);
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!validFilter(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    Queue& q = self();
    for (;;) {
        uint64_t seen = 0;
        Clock::time_point due = Clock::time_point::max();
        if (peekOnce(q, msg, hwnd, first, last, PM_REMOVE, &seen, &due)) {
            mvxKeyTrack(msg);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // A toolkit on this thread waits in its own dispatcher until the
        // wake hook or the next timer.
        if (const WaitPair* w = g_wait.load()) {
            int ms = -1;
            if (due != Clock::time_point::max()) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
                ms = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 0x7FFFFFFF));
            }
            if (w->hook(w->ctx, ms)) continue;
        }
        // A toolkit behind the pump hook has its own events: look again soon.
        if (g_pump.load()) due = std::min(due, Clock::now() + std::chrono::milliseconds(10));
        std::unique_lock<std::mutex> lk(q.mx);
        // A message sent after peekOnce answered the last one, but before
        // it took the lock again, is already counted in SEEN.
        auto changed = [&] { return q.seq != seen || !q.sent.empty(); };
        if (due == Clock::time_point::max())
            q.cv.wait(lk, changed);
        else
            q.cv.wait_until(lk, due, changed);
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // The character goes ahead of everything else in the queue.
        WPARAM ch = mvxKeyChar(msg);
        if (ch && msg->hwnd) {
            UINT kind = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
            State& s = state();
            std::shared_ptr<Queue> q;
            {
                std::lock_guard<std::mutex> lk(s.mx);
                if (Window* w = windowLocked(s, msg->hwnd)) q = w->queue;
            }
            if (q) {
                std::lock_guard<std::mutex> lk(q->mx);
                q->posted.push_front(
                    Posted{MSG{msg->hwnd, kind, ch, static_cast<LPARAM>(msg->lParam & 0xFFFFFFFF),
                               tickNow(), POINT{0, 0}, msg->senderPid}});
                ++q->seq;
            }
        }
        return TRUE;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only the procedure of a live timer of this thread is called.
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool live = false;
        if (t_queue.q) {
            Queue& q = *t_queue.q;
            std::lock_guard<std::mutex> lk(q.mx);
            for (const Timer& t : q.timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) live = true;
        }
        if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, tickNow());
        return 0;
    }
    if (!msg->hwnd) return 0;
    WNDPROC proc = procOf(msg->hwnd);
    if (!proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return callFrom(msg->senderPid, proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    Queue& q = self();
    {
        std::lock_guard<std::mutex> lk(q.mx);
        q.quit = true;
        q.quitCode = exitCode;
        ++q.seq;
    }
    q.cv.notify_all();
    wake();
}

DWORD WINAPI GetCurrentThreadId(void) {
    return currentTid();
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    Queue& q = self();
    if (hwnd) {
        State& s = state();
        std::lock_guard<std::mutex> lk(s.mx);
        Window* w = windowLocked(s, hwnd);
        if (!w) return 0;
        if (w->tid != q.tid) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    UINT elapse = std::clamp(elapseMs, kTimerMinimum, kTimerMaximum);
    Clock::time_point due = Clock::now() + mvxClockSpan(elapse);
    UINT_PTR result;
    {
        std::lock_guard<std::mutex> lk(q.mx);
        auto find = [&](HWND h, UINT_PTR i) -> Timer* {
            for (Timer& t : q.timers)
                if (t.hwnd == h && t.id == i) return &t;
            return nullptr;
        };
        Timer* t = (hwnd || id) ? find(hwnd, id) : nullptr;
        if (t) {
            t->elapse = elapse;
            t->proc = proc;
            t->due = due;
        } else {
            if (!hwnd) {
                // A thread timer gets a new number of its own.
                do {
                    id = q.nextTimerId++;
                } while (id == 0 || find(nullptr, id));
            }
            q.timers.push_back(Timer{hwnd, id, elapse, proc, due});
        }
        ++q.seq;
        result = hwnd ? (id ? id : 1) : id;
    }
    wake();
    return result;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    if (t_queue.q) {
        Queue& q = *t_queue.q;
        std::lock_guard<std::mutex> lk(q.mx);
        auto n =
            std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (n) return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

HWND WINAPI GetLastActivePopup(HWND hwnd) {
    const MvxDialogHooks* h = g_dialog.load();
    return h && h->lastActivePopup ? h->lastActivePopup(hwnd) : hwnd;
}

BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG msg) {
    const MvxDialogHooks* h = g_dialog.load();
    return h && h->isDialogMessage ? h->isDialogMessage(dlg, msg) : FALSE;
}

int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg) {
    const MvxDialogHooks* h = g_dialog.load();
    return h && h->translateAccelerator ? h->translateAccelerator(hwnd, accel, msg) : 0;
}

void MvxSetPumpHook(MvxPumpHook hook, void* ctx) {
    setHook(g_pump, hook, ctx);
}

void MvxSetWakeHook(MvxWakeHook hook, void* ctx) {
    setHook(g_wake, hook, ctx);
}

void MvxSetWaitHook(MvxWaitHook hook, void* ctx) {
    auto same = [](const WaitPair& a, const WaitPair& b) {
        return a.hook == b.hook && a.ctx == b.ctx;
    };
    g_wait.store(hook ? keep(WaitPair{hook, ctx}, same) : nullptr);
}

void MvxSetDialogHooks(const MvxDialogHooks* hooks) {
    // Like the hook pairs, a replaced copy stays valid for a caller in flight.
    auto same = [](const MvxDialogHooks& a, const MvxDialogHooks& b) {
        return a.lastActivePopup == b.lastActivePopup && a.isDialogMessage == b.isDialogMessage &&
               a.translateAccelerator == b.translateAccelerator;
    };
    g_dialog.store(hooks ? keep(*hooks, same) : nullptr);
}
