// Threads: a detached POSIX thread per CreateThread, its handle a waitable
// object that is signalled when the thread ends.
#include "win32/message.h"
#include "win32/sync.h"
#include "dev_internal.h"

#include <condition_variable>
#include <thread>

namespace {

// Runs a start routine on a detached thread and records its end in an object that waits and exit
// code queries read. CreateThread returns only once the new thread has made its message queue and
// published its id. The thread holds its own reference to the object, so the handle may be closed
// while it still runs. When the routine returns, the exit code and the done flag change together
// under the wait lock, and then the waiters are woken.
struct ThreadObj : KObject {
    ThreadObj() : KObject(KKind::Thread) {}
    // Under the wait lock.
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;
    // A wait takes nothing from the object: done stays set, so later waits succeed too.
    WaitTry tryWait(DWORD) override { return done ? WaitTry::Acquired : WaitTry::NotYet; }
};

} // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID arg,
                           DWORD, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto obj = std::make_shared<ThreadObj>();
    std::mutex m;
    std::condition_variable cv;
    DWORD tid = 0;
    try {
        std::thread([obj, start, arg, &m, &cv, &tid] {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
            {
                std::lock_guard<std::mutex> lk(m);
                tid = GetCurrentThreadId();
            }
            cv.notify_one();
            const DWORD code = start(arg);
            {
                std::lock_guard<std::mutex> lk(mvxWaitLock());
                obj->exitCode = code;
                obj->done = true;
            }
            // Must come after the block above, because mvxWaitNotify takes the same non-recursive
            // lock.
            mvxWaitNotify();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return tid != 0; });
    }
    if (threadId) *threadId = tid;
    return mvxAddHandle(obj);
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto t = mvxGetHandleAs<ThreadObj>(thread, KKind::Thread);
    if (!t || !exitCode) {
        if (t) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lk(mvxWaitLock());
    *exitCode = t->exitCode;
    return TRUE;
}
