// Handles, mutexes, semaphores, events and waits. A named object's state
// lives in its file's header words (shared memory), so another process can
// change it: waits on such objects look again every millisecond, waits on
// the process's own objects wake when one changes.
#include "win32/message.h"
#include "win32/sync.h"
#include "dev_internal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCrossPoll = std::chrono::milliseconds(1);
constexpr auto kDriveSlice = std::chrono::milliseconds(10);

struct Table {
    std::mutex mx;
    std::unordered_map<uintptr_t, std::shared_ptr<KObject>> handles;
    uintptr_t next = 0x1000;
    // One object per name in a process, so that two handles of a name share
    // a mutex's owner and recursion count.
    std::map<std::string, std::weak_ptr<KObject>> named;
};

// Never destroyed: threads may still close handles while the process exits.
Table& table() {
    static Table* t = new Table;
    return *t;
}

struct Waits {
    std::mutex mx;
    std::condition_variable cv;
    uint64_t changes = 0; // under mx: counts notifications, so a waiter that
                          // let go of mx can tell whether it missed one
};
Waits& waits() {
    static Waits* w = new Waits;
    return *w;
}

uint32_t load(uint32_t* p) {
    return std::atomic_ref<uint32_t>(*p).load();
}
void store(uint32_t* p, uint32_t v) {
    std::atomic_ref<uint32_t>(*p).store(v);
}
bool exchange(uint32_t* p, uint32_t expected, uint32_t desired) {
    return std::atomic_ref<uint32_t>(*p).compare_exchange_strong(expected, desired);
}

// An object's state words: in its named file, or in the object itself.
struct Stateful : KObject {
    using KObject::KObject;
    std::shared_ptr<NamedFile> nf;
    uint32_t local[2] = {0, 0};
    uint32_t* w(int i) { return nf ? nf->word(i) : &local[i]; }
    bool crossProcess() const override { return nf != nullptr; }
};

// Event words: 0 signalled, 1 manual reset.
struct EventObj : Stateful {
    EventObj() : Stateful(KKind::Event) {}
    std::weak_ptr<IoDriver> driver; // under the wait lock
    WaitTry tryWait(DWORD) override {
        if (load(w(1))) return load(w(0)) ? WaitTry::Acquired : WaitTry::NotYet;
        return exchange(w(0), 1, 0) ? WaitTry::Acquired : WaitTry::NotYet;
    }
    void undoWait(DWORD) override {
        if (!load(w(1))) store(w(0), 1);
    }
};

// Semaphore words: 0 count, 1 maximum.
struct SemaphoreObj : Stateful {
    SemaphoreObj() : Stateful(KKind::Semaphore) {}
    WaitTry tryWait(DWORD) override {
        for (;;) {
            uint32_t c = load(w(0));
            if (c == 0) return WaitTry::NotYet;
            if (exchange(w(0), c, c - 1)) return WaitTry::Acquired;
        }
    }
    void undoWait(DWORD) override { std::atomic_ref<uint32_t>(*w(0)).fetch_add(1); }
};

struct MutexObj;
// The mutexes a thread owns; a thread that ends abandons them.
struct Owned {
    std::vector<std::weak_ptr<MutexObj>> list;
    ~Owned();
};
thread_local Owned t_owned;
// Set once the thread's list is gone: exit handlers that run after it (the
// main thread's atexit) may still take a mutex, which nothing then abandons.
thread_local bool t_ownedGone = false;

// Mutex word 0 (named only): set while some thread owns it, so that the
// next owner after a dead process sees it abandoned. Owner, depth and a
// thread's abandonment are the process's own (under the wait lock).
struct MutexObj : Stateful, std::enable_shared_from_this<MutexObj> {
    MutexObj() : Stateful(KKind::Mutex) {}
    DWORD owner = 0;
    uint32_t depth = 0;
    bool abandoned = false;

    WaitTry tryWait(DWORD tid) override {
        if (owner == tid) {
            ++depth;
            return WaitTry::Acquired;
        }
        if (owner) return WaitTry::NotYet;
        bool wasAbandoned = abandoned;
        if (nf) {
            if (!nf->tryLockOwner()) return WaitTry::NotYet;
            if (load(w(0))) wasAbandoned = true;
            store(w(0), 1);
        }
        owner = tid;
        depth = 1;
        abandoned = false;
        if (!t_ownedGone) t_owned.list.push_back(weak_from_this());
        return wasAbandoned ? WaitTry::Abandoned : WaitTry::Acquired;
    }
    void undoWait(DWORD) override { release(false); }
    // Drops this mutex (and any dead one) from the releasing thread's list,
    // which otherwise grows by one entry for every acquisition.
    void forget() {
        auto& list = t_owned.list;
        for (size_t i = list.size(); i-- > 0;) {
            auto m = list[i].lock();
            if (!m || m.get() == this) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Gives up one level; ABANDON leaves it marked for the next owner.
    void release(bool abandon) {
        if (--depth) return;
        owner = 0;
        if (abandon) abandoned = true;
        else if (!t_ownedGone) forget();
        if (nf) {
            if (!abandon) store(w(0), 0);
            nf->unlockOwner();
        }
    }
};

Owned::~Owned() {
    t_ownedGone = true;
    DWORD tid = GetCurrentThreadId();
    bool any = false;
    {
        std::lock_guard<std::mutex> lk(mvxWaitLock());
        for (auto& wp : list) {
            auto m = wp.lock();
            if (m && m->owner == tid) {
                m->depth = 1;
                m->release(true);
                any = true;
            }
        }
    }
    if (any) mvxWaitNotify();
}

bool validName(LPCSTR name) {
    return name && *name;
}

// Makes or opens the object NAME (null: an unnamed one) of kind T. INIT sets
// a new object's words; the last error is ERROR_ALREADY_EXISTS when it
// existed, else 0.
template <class T>
HANDLE makeObject(LPCSTR name, bool create, void (*init)(uint32_t*, void*), void* ctx,
                  bool* existedOut = nullptr) {
    if (existedOut) *existedOut = false;
    auto fresh = std::make_shared<T>();
    if (!name) {
        init(fresh->local, ctx);
        SetLastError(ERROR_SUCCESS);
        return mvxAddHandle(fresh);
    }
    if (!validName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string dir;
    if (!mvxRuntimePath("obj", dir)) return nullptr;
    std::string key = dir + "/" + mvxEscapeName(name);
    Table& t = table();
    std::shared_ptr<KObject> obj;
    bool existed = false;
    {
        std::lock_guard<std::mutex> lk(t.mx);
        auto it = t.named.find(key);
        if (it != t.named.end()) obj = it->second.lock();
    }
    if (obj) {
        if (obj->kind != fresh->kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        existed = true;
    } else {
        fresh->nf = NamedFile::open(name, fresh->kind, create, 0, init, ctx, existed);
        if (!fresh->nf) return nullptr;
        std::lock_guard<std::mutex> lk(t.mx);
        auto& slot = t.named[key];
        // Another thread of ours may have opened it meanwhile: share that one.
        if (auto other = slot.lock()) {
            obj = other;
            existed = true;
        } else {
            slot = fresh;
            obj = fresh;
        }
    }
    HANDLE h = mvxAddHandle(obj);
    if (existedOut) *existedOut = existed;
    SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

DWORD waitFor(DWORD count, const HANDLE* hs, bool all, DWORD ms) {
    if (!hs || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KObject>> objs;
    bool cross = false;
    for (DWORD i = 0; i < count; ++i) {
        auto o = mvxGetHandle(hs[i], KKind(0));
        if (!o) return WAIT_FAILED;
        cross = cross || o->crossProcess();
        objs.push_back(std::move(o));
    }
    Clock::time_point deadline = mvxDeadline(ms);
    DWORD tid = GetCurrentThreadId();
    Waits& wt = waits();
    std::unique_lock<std::mutex> lk(wt.mx);
    for (;;) {
        if (!all) {
            for (DWORD i = 0; i < count; ++i) {
                WaitTry r = objs[i]->tryWait(tid);
                if (r == WaitTry::Acquired) return WAIT_OBJECT_0 + i;
                if (r == WaitTry::Abandoned) return WAIT_ABANDONED_0 + i;
                if (r == WaitTry::NotWaitable) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return WAIT_FAILED;
                }
            }
        } else {
            DWORD got = 0;
            int abandonedAt = -1;
            for (; got < count; ++got) {
                WaitTry r = objs[got]->tryWait(tid);
                if (r == WaitTry::NotWaitable) {
                    for (DWORD j = 0; j < got; ++j)
                        objs[j]->undoWait(tid);
                    SetLastError(ERROR_INVALID_HANDLE);
                    return WAIT_FAILED;
                }
                if (r == WaitTry::NotYet) break;
                if (r == WaitTry::Abandoned && abandonedAt < 0) abandonedAt = static_cast<int>(got);
            }
            if (got == count)
                return abandonedAt < 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandonedAt;
            for (DWORD j = 0; j < got; ++j)
                objs[j]->undoWait(tid);
        }
        Clock::time_point now = Clock::now();
        if (now >= deadline) return WAIT_TIMEOUT;
        // One event that a device request will set: read the answer here.
        if (count == 1 && objs[0]->kind == KKind::Event) {
            if (auto d = static_cast<EventObj&>(*objs[0]).driver.lock()) {
                uint64_t seen = wt.changes;
                lk.unlock();
                bool drove = d->drive(std::min(deadline, now + kDriveSlice));
                lk.lock();
                // Another thread may have completed the request meanwhile.
                if (drove || wt.changes != seen) continue;
            }
        }
        Clock::time_point until = cross ? std::min(deadline, now + kCrossPoll) : deadline;
        if (until == Clock::time_point::max())
            wt.cv.wait(lk);
        else
            wt.cv.wait_until(lk, until);
    }
}

void initEvent(uint32_t* w, void* ctx) {
    auto* v = static_cast<BOOL*>(ctx);
    w[0] = v[1] ? 1 : 0;
    w[1] = v[0] ? 1 : 0;
}

void initSemaphore(uint32_t* w, void* ctx) {
    auto* v = static_cast<LONG*>(ctx);
    w[0] = static_cast<uint32_t>(v[0]);
    w[1] = static_cast<uint32_t>(v[1]);
}

void initNothing(uint32_t*, void*) {}

} // namespace

HANDLE mvxAddHandle(std::shared_ptr<KObject> obj) {
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.mx);
    uintptr_t v;
    do {
        v = t.next;
        t.next += 4;
        if (t.next >= 0x7FFFFFF0u) t.next = 0x1000;
    } while (t.handles.count(v));
    t.handles[v] = std::move(obj);
    return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KObject> mvxGetHandle(HANDLE h, KKind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.mx);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.handles.end() || (kind != KKind(0) && it->second->kind != kind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

void mvxAttachDriver(HANDLE event, std::weak_ptr<IoDriver> driver) {
    auto e = mvxGetHandleAs<EventObj>(event, KKind::Event);
    if (!e) return;
    std::lock_guard<std::mutex> lk(mvxWaitLock());
    e->driver = std::move(driver);
}

std::mutex& mvxWaitLock() {
    return waits().mx;
}

void mvxWaitNotify() {
    Waits& wt = waits();
    {
        std::lock_guard<std::mutex> lk(wt.mx);
        ++wt.changes;
    }
    wt.cv.notify_all();
}

BOOL WINAPI CloseHandle(HANDLE h) {
    std::shared_ptr<KObject> obj;
    {
        Table& t = table();
        std::lock_guard<std::mutex> lk(t.mx);
        auto it = t.handles.find(reinterpret_cast<uintptr_t>(h));
        if (it == t.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        obj = std::move(it->second);
        t.handles.erase(it);
    }
    // The object goes (and a named one leaves its file) outside the lock.
    obj.reset();
    return TRUE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    bool existed = false;
    HANDLE h = makeObject<MutexObj>(name, true, initNothing, nullptr, &existed);
    if (h && initialOwner && !existed) {
        DWORD err = GetLastError();
        waitFor(1, &h, false, 0);
        SetLastError(err);
    }
    return h;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeObject<MutexObj>(name, false, initNothing, nullptr);
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
    auto m = mvxGetHandleAs<MutexObj>(h, KKind::Mutex);
    if (!m) return FALSE;
    {
        std::lock_guard<std::mutex> lk(mvxWaitLock());
        if (m->owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        m->release(false);
    }
    mvxWaitNotify();
    return TRUE;
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCSTR name) {
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LONG v[2] = {initial, maximum};
    return makeObject<SemaphoreObj>(name, true, initSemaphore, v);
}

HANDLE WINAPI OpenSemaphoreA(DWORD, BOOL, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeObject<SemaphoreObj>(name, false, initNothing, nullptr);
}

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
    auto s = mvxGetHandleAs<SemaphoreObj>(h, KKind::Semaphore);
    if (!s) return FALSE;
    if (count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lk(mvxWaitLock());
        for (;;) {
            uint32_t c = load(s->w(0));
            if (static_cast<uint64_t>(c) + static_cast<uint32_t>(count) > load(s->w(1))) {
                SetLastError(ERROR_TOO_MANY_POSTS);
                return FALSE;
            }
            if (exchange(s->w(0), c, c + static_cast<uint32_t>(count))) {
                if (previous) *previous = static_cast<LONG>(c);
                break;
            }
        }
    }
    mvxWaitNotify();
    return TRUE;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
    BOOL v[2] = {manualReset, initialState};
    return makeObject<EventObj>(name, true, initEvent, v);
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeObject<EventObj>(name, false, initNothing, nullptr);
}

static BOOL setEventState(HANDLE h, uint32_t state) {
    auto e = mvxGetHandleAs<EventObj>(h, KKind::Event);
    if (!e) return FALSE;
    {
        std::lock_guard<std::mutex> lk(mvxWaitLock());
        store(e->w(0), state);
    }
    if (state) mvxWaitNotify();
    return TRUE;
}

BOOL WINAPI SetEvent(HANDLE h) {
    return setEventState(h, 1);
}

BOOL WINAPI ResetEvent(HANDLE h) {
    return setEventState(h, 0);
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) {
    return waitFor(1, &h, false, ms);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    return waitFor(count, handles, waitAll != FALSE, ms);
}
