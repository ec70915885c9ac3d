// Device files: a handle is a connection to one of hwsim's endpoint
// sockets. Every request is a frame with an id; a reader thread per handle
// takes the answers and completes the requests, so overlapped requests end
// while the caller does other work.
#include "win32/device.h"
#include "win32/sync.h"
#include "dev_internal.h"
#include "mvxdevwire.h"
#include "w32internal.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace mvxwire;

constexpr int kVerdictMs = 10000; // real time for hwsim to admit a connection
constexpr auto kCancelWait = std::chrono::seconds(10);
constexpr auto kCloseWait = std::chrono::seconds(5);
constexpr auto kDriveSlice = std::chrono::milliseconds(10);

// One request in flight.
struct Pending {
    uint8_t op = 0;
    LPOVERLAPPED ov = nullptr;
    uint8_t* buf = nullptr; // where a read's bytes go
    DWORD size = 0;
    bool done = false;
    DWORD status = 0;
    DWORD count = 0;
    std::chrono::steady_clock::time_point since; // when it went out
    std::vector<uint8_t> payload;                // an answer's payload other than read bytes
};

using Clock = std::chrono::steady_clock;

// A request that nobody waits for is answered by the handle's own thread
// once it has been left alone this long.
constexpr auto kUnattended = std::chrono::milliseconds(2);
// The handle's thread looks this often while requests come and go, and
// sleeps until woken after a quiet spell this long.
constexpr auto kQuiet = std::chrono::milliseconds(100);

int msUntil(Clock::time_point until) {
    if (until == Clock::time_point::max()) return -1;
    auto left = until - Clock::now();
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// Answers are read by the thread that waits for them: a wait on a
// request's event, a synchronous call and a cancel read the socket
// themselves. The handle's own thread watches for the peer's end and takes
// over only for requests that nobody waits for.
struct DevFile : KObject, IoDriver, std::enable_shared_from_this<DevFile> {
    DevFile() : KObject(KKind::File) {}
    ~DevFile() override {
        // Closing waits until hwsim has let the device go (it closes its
        // side then), so another process can open it at once.
        shutdown(fd, SHUT_WR);
        {
            std::unique_lock<std::mutex> lk(mx);
            closing = true;
            wakeWatcher();
            if (!cv.wait_for(lk, kCloseWait, [&] { return lost; })) shutdown(fd, SHUT_RDWR);
        }
        if (reader.joinable()) reader.join();
        close(fd);
        if (wakeFd >= 0) close(wakeFd);
        if (state) munmap(state, kStateSize);
    }

    // Whether a write is taken whole without an answer: no fault switch
    // could change its end.
    bool quietWrites() const {
        return state && std::atomic_ref<uint32_t>(state[kWriteFaults]).load() == 0;
    }

    // Sends a write that needs no answer; false (last error set) when the
    // link is gone.
    bool sendQuiet(const uint8_t* data, size_t n) {
        {
            std::lock_guard<std::mutex> lk(mx);
            if (lost) {
                SetLastError(ERROR_DEVICE_NOT_CONNECTED);
                return false;
            }
        }
        uint8_t h[kHeader] = {Write};
        put32(h + 8, kQuietWrite);
        put32(h + 12, static_cast<uint32_t>(n));
        std::atomic_ref<uint32_t> sent(state[kQuietSent]);
        std::lock_guard<std::mutex> lk(sendMx);
        sent.fetch_add(1);
        if (sendFrame(fd, h, data, n)) return true;
        sent.fetch_sub(1);
        // The watcher sees the closed link and ends what is in flight.
        shutdown(fd, SHUT_RDWR);
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    int fd = -1;
    int wakeFd = -1;           // wakes the handle's thread from a long sleep
    uint32_t* state = nullptr; // hwsim's state page (command endpoint)
    bool overlapped = false;
    bool serial = false;
    std::mutex sendMx;
    std::mutex rmx; // held by the thread that reads the socket
    RecvBuffer rb;  // under rmx
    std::mutex mx;  // everything below
    std::condition_variable cv;
    std::map<uint32_t, std::shared_ptr<Pending>> pending;
    uint32_t nextId = 1;
    bool lost = false;
    bool closing = false;
    int drivers = 0;      // threads reading for a request of theirs
    uint64_t started = 0; // requests sent
    bool watcherAsleep = false;
    std::thread reader;

    // Under mx.
    void wakeWatcher() {
        if (!watcherAsleep || wakeFd < 0) return;
        watcherAsleep = false;
        uint64_t one = 1;
        ssize_t w = write(wakeFd, &one, sizeof one);
        (void)w;
    }

    void complete(const std::shared_ptr<Pending>& p, DWORD status, DWORD count) {
        HANDLE ev = nullptr;
        {
            std::lock_guard<std::mutex> lk(mvxWaitLock());
            p->status = status;
            p->count = count;
            if (p->ov) {
                p->ov->InternalHigh = count;
                p->ov->Internal = status;
                ev = p->ov->hEvent;
            }
        }
        // The event is set before the request counts as done, so that a
        // caller who reuses the record after CancelIo never sees it set late.
        if (ev) {
            SetEvent(ev);
            mvxAttachDriver(ev, {}); // nothing more of ours will set it
        }
        {
            std::lock_guard<std::mutex> lk(mx);
            p->done = true;
        }
        cv.notify_all();
    }

    // Reads one answer and completes its request; false when the link is
    // gone. Called with rmx held.
    bool readFrame() {
        uint8_t h[kHeader];
        if (!rb.fill(fd, kHeader) || !rb.take(fd, h, kHeader)) return false;
        uint32_t id = get32(h), status = get32(h + 4), count = get32(h + 8), len = get32(h + 12);
        if (len > kMaxPayload) return false;
        std::shared_ptr<Pending> p;
        {
            std::lock_guard<std::mutex> lk(mx);
            auto it = pending.find(id);
            if (it != pending.end()) {
                p = it->second;
                pending.erase(it);
            }
        }
        // A read's bytes go straight to the caller's buffer.
        bool direct = p && p->op == Read;
        size_t inPlace = direct ? std::min<size_t>(len, p->size) : 0;
        std::vector<uint8_t> data(len - inPlace);
        if ((inPlace && !rb.take(fd, p->buf, inPlace)) ||
            (len > inPlace && !rb.take(fd, data.data(), len - inPlace))) {
            if (p) complete(p, ERROR_DEVICE_NOT_CONNECTED, 0);
            return false;
        }
        if (!p) return true;
        if (!direct) p->payload = std::move(data);
        complete(p, status, count);
        return true;
    }

    // The device went away: everything in flight ends, and so does
    // everything that follows.
    void markLost() {
        std::map<uint32_t, std::shared_ptr<Pending>> left;
        {
            std::lock_guard<std::mutex> lk(mx);
            lost = true;
            left.swap(pending);
        }
        cv.notify_all();
        for (auto& [id, p] : left)
            complete(p, ERROR_DEVICE_NOT_CONNECTED, 0);
    }

    bool isLost() {
        std::lock_guard<std::mutex> lk(mx);
        return lost;
    }

    // With rmx held: reads what arrives within MS (-1: no limit), and then
    // every whole answer already buffered; false when the link ended.
    bool readSome(int ms) {
        if (!rb.buffered()) {
            pollfd pfd{fd, POLLIN, 0};
            int r = poll(&pfd, 1, ms);
            if (r <= 0) return true;
        }
        do {
            if (!readFrame()) return false;
        } while (rb.hasFrame());
        return true;
    }

    // One turn of reading for a waiter: false when another thread reads.
    bool driveOnce(Clock::time_point until) {
        std::unique_lock<std::mutex> r(rmx, std::try_to_lock);
        if (!r || isLost()) return false;
        if (!readSome(msUntil(until))) markLost();
        return true;
    }

    bool drive(Clock::time_point until) override {
        {
            std::lock_guard<std::mutex> lk(mx);
            ++drivers;
        }
        bool drove = driveOnce(until);
        std::lock_guard<std::mutex> lk(mx);
        --drivers;
        return drove;
    }

    // Waits until P is done (false at UNTIL), reading the answers itself
    // while no other thread does.
    bool await(const std::shared_ptr<Pending>& p, Clock::time_point until) {
        std::unique_lock<std::mutex> lk(mx);
        ++drivers;
        for (;;) {
            if (p->done) break;
            Clock::time_point now = Clock::now();
            if (now >= until) break;
            Clock::time_point slice = std::min(until, now + kDriveSlice);
            lk.unlock();
            bool drove = driveOnce(slice);
            lk.lock();
            // Another thread reads: it says when it completes something.
            if (!drove && !p->done) cv.wait_until(lk, std::min(slice, Clock::now() + kUnattended));
        }
        --drivers;
        return p->done;
    }

    // The handle's own thread: it notices the peer's end at once and reads
    // for requests that have waited a while with nobody reading for them.
    void watch() {
        for (;;) {
            bool needed = false;
            int ms = static_cast<int>(kUnattended.count());
            {
                std::lock_guard<std::mutex> lk(mx);
                if (lost) return;
                Clock::time_point now = Clock::now();
                if (drivers == 0)
                    for (auto& [id, p] : pending)
                        needed = needed || now - p->since >= kUnattended;
                needed = needed || closing;
                watcherAsleep = pending.empty() && !closing && now - lastStart >= kQuiet;
                if (watcherAsleep) ms = -1;
            }
            pollfd pfd[2] = {{fd, static_cast<short>(POLLRDHUP | (needed ? POLLIN : 0)), 0},
                             {wakeFd, POLLIN, 0}};
            if (poll(pfd, 2, ms) < 0 && errno != EINTR) break;
            if (pfd[1].revents & POLLIN) {
                uint64_t v;
                ssize_t n = read(wakeFd, &v, sizeof v);
                (void)n;
            }
            if (!(pfd[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) continue;
            std::lock_guard<std::mutex> rl(rmx);
            if (isLost()) return;
            if (!(pfd[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                if (!readSome(0)) break;
                continue;
            }
            // The peer's end: the answers still in the socket come first.
            while (readFrame()) {
            }
            markLost();
            return;
        }
        std::lock_guard<std::mutex> r(rmx);
        if (!isLost()) markLost();
    }

    Clock::time_point lastStart; // under mx

    // Sends a request; null (last error set) when the link is gone.
    std::shared_ptr<Pending> start(uint8_t op, uint32_t arg, const uint8_t* data, size_t n,
                                   LPOVERLAPPED ov, uint8_t* buf = nullptr, DWORD size = 0) {
        auto p = std::make_shared<Pending>();
        p->op = op;
        p->ov = ov;
        p->buf = buf;
        p->size = size;
        p->since = Clock::now();
        uint32_t id;
        {
            std::lock_guard<std::mutex> lk(mx);
            if (lost) {
                SetLastError(ERROR_DEVICE_NOT_CONNECTED);
                return nullptr;
            }
            do {
                id = nextId++;
            } while (id == 0 || pending.count(id));
            pending[id] = p;
            ++started;
            lastStart = p->since;
            wakeWatcher();
        }
        if (ov) {
            std::lock_guard<std::mutex> lk(mvxWaitLock());
            ov->Internal = STATUS_PENDING;
            ov->InternalHigh = 0;
        }
        if (ov && ov->hEvent) {
            ResetEvent(ov->hEvent);
            mvxAttachDriver(ov->hEvent, weak_from_this());
        }
        uint8_t h[kHeader] = {op};
        put32(h + 4, id);
        put32(h + 8, arg);
        put32(h + 12, static_cast<uint32_t>(n));
        std::lock_guard<std::mutex> lk(sendMx);
        if (!sendFrame(fd, h, data, n)) {
            // The reader sees the closed link and ends the request.
            shutdown(fd, SHUT_RDWR);
        }
        return p;
    }

    void waitDone(const std::shared_ptr<Pending>& p) { await(p, Clock::time_point::max()); }

    // A request answered before the call returns (control requests, and
    // everything on a synchronous handle).
    bool run(const std::shared_ptr<Pending>& p, LPDWORD done) {
        waitDone(p);
        if (done) *done = p->count;
        if (p->status) {
            SetLastError(p->status);
            return false;
        }
        return true;
    }
};

// A path of this layer: the device's folder and endpoint, or a serial port.
struct Target {
    std::string socket;
    std::string state; // the device's state page, for the command endpoint
    bool serial = false;
};

bool startsWithNoCase(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

bool isComName(const std::string& s) {
    if (s.size() < 4 || !startsWithNoCase(s, "COM")) return false;
    for (size_t i = 3; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

std::string comSocket(const std::string& run, const std::string& name) {
    return run + "/dev/serial/COM" + name.substr(3);
}

// The instance folder below the class folder: the exact name, else one that
// differs only in case (device paths are compared without case).
bool findInstance(const std::string& classDir, const std::string& inst, std::string& out) {
    struct stat st;
    if (stat((classDir + "/" + inst).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        out = classDir + "/" + inst;
        return true;
    }
    std::vector<std::string> names;
    if (!mvxListFolder(classDir, names)) return false;
    for (const std::string& n : names) {
        if (n[0] != '.' && strcasecmp(n.c_str(), inst.c_str()) == 0) {
            out = classDir + "/" + n;
            return true;
        }
    }
    return false;
}

bool resolve(LPCSTR path, Target& t) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.rfind("\\\\?\\", 0) == 0 || p.rfind("\\\\.\\", 0) == 0) p.erase(0, 4);
    std::string run;
    if (isComName(p)) {
        if (!mvxRuntimePath(nullptr, run)) return false;
        t.socket = comSocket(run, p);
        t.serial = true;
        return true;
    }
    std::string endpoint = "ctl";
    size_t slash = p.find('\\');
    if (slash != std::string::npos) {
        std::string tail = p.substr(slash + 1);
        if (strcasecmp(tail.c_str(), "pipe00") && strcasecmp(tail.c_str(), "pipe01")) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        endpoint = "pipe0" + tail.substr(5);
        p.erase(slash);
    }
    // usb#vid_XXXX&pid_YYYY#INSTANCE#{guid}
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t hash = p.find('#', from);
        parts.push_back(p.substr(from, hash - from));
        if (hash == std::string::npos) break;
        from = hash + 1;
    }
    if (parts.size() != 4 || parts[2].empty() || parts[3].size() != 38 || parts[3][0] != '{') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string guid = parts[3].substr(1, 36);
    for (char& c : guid)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (!mvxRuntimePath(nullptr, run)) return false;
    std::string folder;
    if (!findInstance(run + "/dev/" + guid, parts[2], folder)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // A serial-class device is its port.
    std::string port;
    if (endpoint == "ctl" && mvxReadSmallFile(folder + "/port", port) && isComName(port)) {
        t.socket = comSocket(run, port);
        t.serial = true;
        return true;
    }
    t.socket = folder + "/" + endpoint;
    if (endpoint == "pipe00") t.state = folder + "/state";
    return true;
}

// Connects and waits for hwsim to admit the connection.
int connectEndpoint(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        mvxSetErrno(errno);
        return -1;
    }
    if (mvxConnectUnix(fd, path) != 0) {
        int e = errno;
        close(fd);
        SetLastError(e == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_FILE_NOT_FOUND);
        return -1;
    }
    pollfd pfd{fd, POLLIN, 0};
    uint8_t h[kHeader];
    int r;
    do {
        r = poll(&pfd, 1, kVerdictMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || !recvAll(fd, h, kHeader) || get32(h) != 0 || get32(h + 12) != 0) {
        close(fd);
        SetLastError(ERROR_NOT_READY);
        return -1;
    }
    if (DWORD err = get32(h + 4)) {
        close(fd);
        SetLastError(err);
        return -1;
    }
    return fd;
}

void putDcb(uint8_t* p, const DCB& d) {
    put32(p, d.DCBlength);
    put32(p + 4, d.BaudRate);
    put32(p + 8, d.fFlags);
    put16(p + 12, d.wReserved);
    put16(p + 14, d.XonLim);
    put16(p + 16, d.XoffLim);
    p[18] = d.ByteSize;
    p[19] = d.Parity;
    p[20] = d.StopBits;
    p[21] = static_cast<uint8_t>(d.XonChar);
    p[22] = static_cast<uint8_t>(d.XoffChar);
    p[23] = static_cast<uint8_t>(d.ErrorChar);
    p[24] = static_cast<uint8_t>(d.EofChar);
    p[25] = static_cast<uint8_t>(d.EvtChar);
    put16(p + 26, d.wReserved1);
}

void getDcb(const uint8_t* p, DCB& d) {
    d.DCBlength = get32(p);
    d.BaudRate = get32(p + 4);
    d.fFlags = get32(p + 8);
    d.wReserved = get16(p + 12);
    d.XonLim = get16(p + 14);
    d.XoffLim = get16(p + 16);
    d.ByteSize = p[18];
    d.Parity = p[19];
    d.StopBits = p[20];
    d.XonChar = static_cast<char>(p[21]);
    d.XoffChar = static_cast<char>(p[22]);
    d.ErrorChar = static_cast<char>(p[23]);
    d.EofChar = static_cast<char>(p[24]);
    d.EvtChar = static_cast<char>(p[25]);
    d.wReserved1 = get16(p + 26);
}

std::shared_ptr<DevFile> devFile(HANDLE h) {
    return mvxGetHandleAs<DevFile>(h, KKind::File);
}

// A serial port's handle, for a call with a settings record.
std::shared_ptr<DevFile> serialFile(HANDLE h, LPDCB dcb) {
    auto f = devFile(h);
    if (!f) return nullptr;
    if (!dcb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!f->serial) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    return f;
}

// A transfer: pending on an overlapped handle, finished before the return
// on a synchronous one.
BOOL transfer(DevFile& f, const std::shared_ptr<Pending>& p, LPDWORD done, LPOVERLAPPED ov) {
    if (!p) return FALSE;
    if (f.overlapped && ov) {
        if (done) *done = 0;
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return f.run(p, done) ? TRUE : FALSE;
}

} // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flags, HANDLE) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition != OPEN_EXISTING) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    Target t;
    if (!resolve(path, t)) return INVALID_HANDLE_VALUE;
    int fd = connectEndpoint(t.socket);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    auto f = std::make_shared<DevFile>();
    f->fd = fd;
    f->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    f->serial = t.serial;
    if (!t.state.empty()) {
        // Without the page every write waits for its answer.
        int sfd = open(t.state.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (sfd >= 0) {
            struct stat st;
            void* p = MAP_FAILED;
            if (fstat(sfd, &st) == 0 && st.st_size >= static_cast<off_t>(kStateSize))
                p = mmap(nullptr, kStateSize, PROT_READ | PROT_WRITE, MAP_SHARED, sfd, 0);
            close(sfd);
            if (p != MAP_FAILED) f->state = static_cast<uint32_t*>(p);
        }
    }
    f->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (f->wakeFd < 0) {
        mvxSetErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    DevFile* raw = f.get();
    f->reader = std::thread([raw] { raw->watch(); });
    SetLastError(ERROR_SUCCESS);
    return mvxAddHandle(f);
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
    auto f = devFile(h);
    if (!f) return FALSE;
    if (!buf && n) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (f->overlapped && !ov) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (n == 0) {
        // Nothing to wait for: done at once, as a finished overlapped read.
        if (done) *done = 0;
        if (f->overlapped) {
            {
                std::lock_guard<std::mutex> lk(mvxWaitLock());
                ov->Internal = 0;
                ov->InternalHigh = 0;
            }
            if (ov->hEvent) SetEvent(ov->hEvent);
        }
        return TRUE;
    }
    auto p =
        f->start(Read, n, nullptr, 0, f->overlapped ? ov : nullptr, static_cast<uint8_t*>(buf), n);
    return transfer(*f, p, done, ov);
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
    auto f = devFile(h);
    if (!f) return FALSE;
    if ((!buf && n) || n > kMaxPayload || (f->overlapped && !ov)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (n && f->quietWrites()) {
        // Taken whole: done before the return, as a write that completes at
        // once.
        if (!f->sendQuiet(static_cast<const uint8_t*>(buf), n)) return FALSE;
        if (done) *done = n;
        if (f->overlapped) {
            {
                std::lock_guard<std::mutex> lk(mvxWaitLock());
                ov->Internal = 0;
                ov->InternalHigh = n;
            }
            if (ov->hEvent) SetEvent(ov->hEvent);
        }
        return TRUE;
    }
    auto p = f->start(Write, 0, static_cast<const uint8_t*>(buf), n, f->overlapped ? ov : nullptr);
    return transfer(*f, p, done, ov);
}

BOOL WINAPI GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait) {
    if (!devFile(h)) return FALSE;
    if (!ov) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (;;) {
        ULONG_PTR status, count;
        {
            std::lock_guard<std::mutex> lk(mvxWaitLock());
            status = ov->Internal;
            count = ov->InternalHigh;
        }
        if (status != STATUS_PENDING) {
            if (done) *done = static_cast<DWORD>(count);
            if (status) {
                SetLastError(static_cast<DWORD>(status));
                return FALSE;
            }
            return TRUE;
        }
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        if (ov->hEvent)
            WaitForSingleObject(ov->hEvent, INFINITE);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

BOOL WINAPI CancelIo(HANDLE h) {
    auto f = devFile(h);
    if (!f) return FALSE;
    std::vector<std::shared_ptr<Pending>> inFlight;
    {
        std::lock_guard<std::mutex> lk(f->mx);
        for (auto& [id, p] : f->pending)
            inFlight.push_back(p);
    }
    if (inFlight.empty()) return TRUE;
    f->start(Cancel, 0, nullptr, 0, nullptr);
    // hwsim ends the connection's reads at once; should it not answer, the
    // requests end here.
    Clock::time_point until = Clock::now() + kCancelWait;
    bool answered = true;
    for (auto& p : inFlight)
        answered = answered && f->await(p, until);
    if (!answered) {
        for (auto& p : inFlight) {
            bool mine = false;
            {
                std::lock_guard<std::mutex> g(f->mx);
                for (auto it = f->pending.begin(); it != f->pending.end(); ++it) {
                    if (it->second == p) {
                        f->pending.erase(it);
                        mine = true;
                        break;
                    }
                }
            }
            if (mine) f->complete(p, ERROR_OPERATION_ABORTED, 0);
        }
    }
    return TRUE;
}

BOOL WINAPI DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                            DWORD outSize, LPDWORD returned, LPOVERLAPPED ov) {
    auto f = devFile(h);
    if (!f) return FALSE;
    if ((!in && inSize) || (!out && outSize) || inSize > kMaxPayload - 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<uint8_t> payload(4 + inSize);
    put32(payload.data(), outSize);
    if (inSize) memcpy(payload.data() + 4, in, inSize);
    auto p = f->start(Ioctl, code, payload.data(), payload.size(), nullptr);
    if (!p) return FALSE;
    f->waitDone(p);
    DWORD n = static_cast<DWORD>(std::min<size_t>(p->payload.size(), outSize));
    if (n) memcpy(out, p->payload.data(), n);
    if (returned) *returned = n;
    if (ov) {
        {
            std::lock_guard<std::mutex> lk(mvxWaitLock());
            ov->Internal = p->status;
            ov->InternalHigh = n;
        }
        if (ov->hEvent) SetEvent(ov->hEvent);
    }
    if (p->status) {
        SetLastError(p->status);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI GetCommState(HANDLE h, LPDCB dcb) {
    auto f = serialFile(h, dcb);
    if (!f) return FALSE;
    auto p = f->start(GetComm, 0, nullptr, 0, nullptr);
    if (!p || !f->run(p, nullptr)) return FALSE;
    if (p->payload.size() != sizeof(DCB)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    getDcb(p->payload.data(), *dcb);
    return TRUE;
}

BOOL WINAPI SetCommState(HANDLE h, LPDCB dcb) {
    auto f = serialFile(h, dcb);
    if (!f) return FALSE;
    uint8_t rec[sizeof(DCB)];
    putDcb(rec, *dcb);
    auto p = f->start(SetComm, 0, rec, sizeof rec, nullptr);
    return p && f->run(p, nullptr) ? TRUE : FALSE;
}

BOOL WINAPI EscapeCommFunction(HANDLE h, DWORD func) {
    DCB unused;
    auto f = serialFile(h, &unused);
    if (!f) return FALSE;
    auto p = f->start(Escape, func, nullptr, 0, nullptr);
    return p && f->run(p, nullptr) ? TRUE : FALSE;
}
