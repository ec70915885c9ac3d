// The command lock: one driver operation at a time per process, the gates of
// the session and the link, cancel requests and the poll helper.
#include "drvframe.h"
#include "frame_internal.h"

#include <windows.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

// Counters, changed only while the command mutex is held; atomic so that the
// state queries of other threads read whole values.
std::atomic<int32_t> g_busy{0};
std::atomic<int32_t> g_nest{0};
std::atomic<uint32_t> g_cancel{0};
std::atomic<uint32_t> g_last{0};

std::mutex g_mutexInit;
HANDLE g_mutex = nullptr;
bool g_madeHere = false; // g_mutex was made by cmdMutex, not handed over

uint32_t realTicks() {
    return GetTickCount();
}
int64_t realSeconds() {
    return int64_t(std::time(nullptr));
}
std::atomic<uint32_t (*)()> g_ticks{realTicks};
std::atomic<int64_t (*)()> g_seconds{realSeconds};

uint32_t ticks() {
    return g_ticks.load()();
}

// The command mutex; made by its name when start-up handed none over. Only
// the locked path asks for one to be made.
HANDLE cmdMutex(bool make) {
    std::lock_guard<std::mutex> guard(g_mutexInit);
    if (!g_mutex && make) {
        g_mutex = CreateMutexA(nullptr, FALSE, frame_ops()->mutex_name);
        g_madeHere = g_mutex != nullptr;
    }
    return g_mutex;
}

// Holds the command mutex for a counter update; without one (a board
// information call after a failed start-up) the update goes ahead alone.
class Held {
  public:
    explicit Held(bool make) : m_(cmdMutex(make)) {
        if (m_) {
            const DWORD w = WaitForSingleObject(m_, INFINITE);
            if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) m_ = nullptr;
        }
    }
    ~Held() {
        if (m_) ReleaseMutex(m_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    HANDLE m_;
};

bool call(bool (*f)()) {
    return f && f();
}

// A protocol error becomes the lock-out; the next call makes its entry check.
void latchError(const FrameOps& o) {
    if (o.error_to_lockout) o.error_to_lockout();
    if (o.clear_answered) o.clear_answered();
    g_last = ticks() - 5;
}

// The wait limit in whole seconds; -1 fails on the second pass.
int64_t waitLimit(uint8_t code) {
    if (code == FRAME_CODE_TIMER) return 0;
    const uint16_t t = uint16_t(cfg_montimeout_value());
    if (t >= 5) return t;
    return t ? 5 : -1;
}

} // namespace

int32_t frame_startup_check() {
    const FrameOps& o = *frame_ops();
    return o.startup_check ? o.startup_check() : 0;
}

int32_t cmdlock_enter(uint8_t code) {
    const FrameOps& o = *frame_ops();
    if (const int32_t rc = frame_startup_check()) return o.unlocked_on_fail.has(code) ? 0 : rc;
    const bool lost = call(o.link_lost);
    if (!call(o.session_open)) {
        if (!o.before_session.has(code)) return kDrvNoLink;
        if (lost) return kDrvLinkLost;
    } else {
        if (code == FRAME_CODE_INITEXEC) return kDrvExecRunning;
        if (code != FRAME_CODE_EXIT && lost) return kDrvLinkLost;
    }
    if (!cmdMutex(true)) return kDrvInternal;
    {
        Held h(true);
        if (o.reentrant) {
            if (g_nest < 0 || g_busy < 0) g_nest = g_busy = g_cancel = 0;
            if (g_nest > 0) {
                ++g_nest;
                return 0;
            }
        } else if (g_busy < 0) {
            g_busy = 0;
            g_cancel = 0;
        }
    }
    bool first = true;
    int64_t limit = 0, start = 0;
    for (;;) {
        bool cancelled;
        {
            Held h(true);
            if (g_busy == 0) {
                g_busy = 1;
                if (o.reentrant) ++g_nest;
                break;
            }
            cancelled = g_cancel != 0;
        }
        if (first) {
            limit = waitLimit(code);
            start = g_seconds.load()();
            first = false;
        } else if (g_seconds.load()() - start > limit || cancelled) {
            return kDrvTimeout;
        }
        std::this_thread::yield();
    }
    if (!o.entry_check || o.no_entry_check.has(code)) return 0;
    if (call(o.session_open) && ticks() - g_last < 5) return 0;
    if (o.entry_status)
        if (const int32_t rc = o.entry_status()) return cmdlock_leave(code, rc);
    g_last = ticks();
    return 0;
}

int32_t cmdlock_leave(uint8_t code, int32_t result) {
    const FrameOps& o = *frame_ops();
    {
        Held h(false);
        if (!o.reentrant || g_nest-- <= 1) {
            if (--g_busy <= 0) {
                if (code != FRAME_CODE_TIMER && o.notify_flush) o.notify_flush();
                g_cancel = 0;
            }
        }
    }
    if (!o.leave_exempt.has(code)) {
        if (call(o.link_lost)) return kDrvLinkLost;
        if (o.entry_check && call(o.protocol_error)) {
            latchError(o);
            return kDrvNoCpuAnswer;
        }
    }
    if (o.entry_check) {
        if (call(o.protocol_error)) latchError(o);
        if (call(o.get_answered)) {
            if (o.clear_answered) o.clear_answered();
            g_last = ticks();
        }
    }
    return result;
}

void cmdlock_cancel() {
    Held h(false);
    if (g_busy != 0) ++g_cancel;
}

void cmdlock_set_mutex(void* mutex) {
    std::lock_guard<std::mutex> guard(g_mutexInit);
    if (g_madeHere && g_mutex && g_mutex != mutex) CloseHandle(g_mutex);
    g_mutex = mutex;
    g_madeHere = false;
}

int cmd_waitpoll(uint32_t limit, uint32_t* start) {
    {
        Held h(false);
        if (g_cancel != 0) {
            g_cancel = 0;
            return 1;
        }
    }
    if (limit == 0) return 0;
    if (limit == 0xFFFFFFFFu) {
        *start = ticks();
        return 0;
    }
    const uint32_t elapsed = ticks() - *start;
    if (limit & 0x80000000u) return elapsed > (limit & 0x7FFFFFFFu) ? 1 : 0;
    return uint64_t(elapsed) > uint64_t(limit) * 1000 ? 1 : 0;
}

FrameLockState frame_lock_state() {
    return FrameLockState{g_busy, g_nest, g_cancel, g_last};
}

void frame_set_last_answer(uint32_t tick) {
    g_last = tick;
}

void frame_reset_lock() {
    cmdlock_set_mutex(nullptr);
    g_busy = g_nest = 0;
    g_cancel = g_last = 0;
    frame_set_clocks(nullptr, nullptr);
}

void frame_set_clocks(uint32_t (*t)(), int64_t (*s)()) {
    g_ticks = t ? t : realTicks;
    g_seconds = s ? s : realSeconds;
}

uint32_t frame_ticks() {
    return ticks();
}

void* frame_own_mutex(const char* name, bool* made) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    *made = h != nullptr;
    if (!h) return nullptr;
    const DWORD w = WaitForSingleObject(h, 100);
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}
