// Shared by the device layer's sources: the clock, the runtime folder, the
// handle table, waits and named-object files (not exported).
#pragma once
#include "win32/types.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The clock (dev_clock.cpp): clock nanoseconds, and the real span of a
// number of clock milliseconds.
uint64_t mvxClockNs();
std::chrono::nanoseconds mvxClockSpan(uint64_t ms);
// The real deadline of a wait of MS clock milliseconds; INFINITE is never.
std::chrono::steady_clock::time_point mvxDeadline(DWORD ms);

// The runtime folder, or one of its subfolders (SUB may be null), made 0700
// if missing and checked to be the user's own; false with the error set.
bool mvxRuntimePath(const char* sub, std::string& out);
// An object name as a file name: every byte but letters, digits, '-' and
// '_' is written as %XX, and a long name is cut and ends in a hash.
std::string mvxEscapeName(const char* name);

enum class KKind { Mutex = 1, Semaphore, Event, Mapping, File, Thread, Process };
enum class WaitTry { Acquired, Abandoned, NotYet, NotWaitable };

// What a handle refers to. Waitable objects answer tryWait with the wait
// lock held.
struct KObject {
    explicit KObject(KKind k) : kind(k) {}
    virtual ~KObject() = default;
    KObject(const KObject&) = delete;
    KObject& operator=(const KObject&) = delete;
    const KKind kind;
    virtual WaitTry tryWait(DWORD tid) {
        (void)tid;
        return WaitTry::NotWaitable;
    }
    // Gives back what a successful tryWait took (a wait for all that failed).
    virtual void undoWait(DWORD tid) { (void)tid; }
    // Another process can change the state: a waiter looks again often.
    virtual bool crossProcess() const { return false; }
};

// A device handle whose answers the thread that waits for them may read
// itself, which spares it the hand-over from the handle's reader thread.
struct IoDriver {
    virtual ~IoDriver() = default;
    // Reads and completes what arrives before UNTIL (a short while at most);
    // false when another thread is reading, so the caller should sleep.
    virtual bool drive(std::chrono::steady_clock::time_point until) = 0;
};
// Ties an event to the device whose request will set it.
void mvxAttachDriver(HANDLE event, std::weak_ptr<IoDriver> driver);

HANDLE mvxAddHandle(std::shared_ptr<KObject> obj);
// The object of a handle if it is of KIND; null and ERROR_INVALID_HANDLE
// otherwise.
std::shared_ptr<KObject> mvxGetHandle(HANDLE h, KKind kind);
template <class T> std::shared_ptr<T> mvxGetHandleAs(HANDLE h, KKind kind) {
    return std::static_pointer_cast<T>(mvxGetHandle(h, kind));
}

// The lock under which waitable state changes, and the wake-up of every
// waiter after a change (called without the lock).
std::mutex& mvxWaitLock();
void mvxWaitNotify();

// The file of a named object in the runtime folder's obj/: a page of
// header words, then a mapping's data. Each process holding a handle keeps
// a shared lock on it; the last one to leave removes the file.
class NamedFile {
  public:
    // Opens (CREATE: makes) the object NAME of KIND; INIT runs for a new
    // one with its header words. Null with the last error set on failure;
    // EXISTED tells whether another process held it.
    static std::shared_ptr<NamedFile> open(const char* name, KKind kind, bool create,
                                           uint64_t dataSize, void (*init)(uint32_t*, void*),
                                           void* ctx, bool& existed);
    ~NamedFile();
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;
    // Header word I (0..7) of the shared state.
    uint32_t* word(int i) const { return words_ + 8 + i; }
    uint64_t dataSize() const;
    int fd() const { return fd_; }
    static size_t headerSize();
    // The cross-process ownership lock of a mutex.
    bool tryLockOwner();
    void unlockOwner();

  private:
    NamedFile() = default;
    std::string path_;
    int fd_ = -1;
    uint32_t* words_ = nullptr;
};

// Small file-system and socket helpers of the device layer.
bool mvxListFolder(const std::string& dir, std::vector<std::string>& names);
bool mvxReadSmallFile(const std::string& path, std::string& text); // first line, no newline
// connect() to a Unix socket path, also one longer than sun_path allows.
int mvxConnectUnix(int fd, const std::string& path);
