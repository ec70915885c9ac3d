// Window handles that other processes can reach. A process that makes
// windows claims a slot: a datagram socket bound to the abstract name
// "mvx-wnd-UID-N", which vanishes with the process. It numbers its windows
// inside that slot's range, so a handle names its process, and listens on
// the socket "wnd/N" of the runtime folder (mode 0600). A post, a send or
// a question about a window of another slot is one request on a connection
// to that socket; the owner takes requests only from processes of its own
// user, hands posts and sends to its window's thread with the sender's
// process id, and answers.
#include "dev_internal.h"
#include "mvxdevwire.h"
#include "w32internal.h"
#include "wndinternal.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kSlotShift = 20;
constexpr uint32_t kSlots = 1u << (32 - kSlotShift);

enum : uint32_t { kOpPost = 1, kOpSend = 2, kOpQuery = 3 };

// One request: values only (a pointer means nothing in another process).
struct Request {
    uint32_t op;
    uint32_t hwnd;
    uint32_t msg;
    uint32_t pad;
    uint64_t wp;
    uint64_t lp;
};
static_assert(sizeof(Request) == 32);

struct Reply {
    uint32_t ok;
    uint32_t tid;
    uint32_t pid;
    uint32_t showCmd;
    int32_t rect[4]; // the normal position
    int64_t result;
};
static_assert(sizeof(Reply) == 40);

struct Slot {
    uint32_t number = 0; // 0: none claimed, handles stay local
    std::string path;    // the listening socket, empty without one
};

socklen_t slotAddress(uint32_t n, sockaddr_un& sa) {
    sa = sockaddr_un{};
    sa.sun_family = AF_UNIX;
    const std::string name = "mvx-wnd-" + std::to_string(getuid()) + "-" + std::to_string(n);
    memcpy(sa.sun_path + 1, name.data(), name.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

bool socketPath(uint32_t n, std::string& out) {
    if (!mvxRuntimePath("wnd", out)) return false;
    out += "/" + std::to_string(n);
    return true;
}

// Whole-record I/O on a seqpacket connection.
bool sendRecord(int fd, const void* p, size_t n) {
    for (;;) {
        ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        return r == ssize_t(n);
    }
}
bool recvRecord(int fd, void* p, size_t n) {
    for (;;) {
        ssize_t r = recv(fd, p, n, MSG_TRUNC);
        if (r < 0 && errno == EINTR) continue;
        return r == ssize_t(n);
    }
}

// Requests taken and not yet answered: a normal exit waits a little for
// them, so that a request that ends the program (a close) gets its answer.
std::atomic<int> g_serving{0};

void waitForAnswers() {
    for (int i = 0; i < 2000 && g_serving.load() > 0; ++i)
        usleep(1000);
}

void serve(int fd, uint32_t own) {
    ++g_serving;
    struct Done {
        ~Done() { --g_serving; }
    } done;
    ucred cred{};
    socklen_t len = sizeof cred;
    Request q{};
    Reply a{};
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid() ||
        !recvRecord(fd, &q, sizeof q) || (q.hwnd >> kSlotShift) != own) {
        close(fd);
        return;
    }
    const HWND hwnd(q.hwnd);
    const DWORD from = DWORD(cred.pid);
    if (q.op == kOpPost) {
        a.ok = mvxPostFrom(hwnd, q.msg, WPARAM(q.wp), LPARAM(q.lp), from) ? 1 : 0;
    } else if (q.op == kOpSend) {
        LRESULT r = 0;
        a.ok = mvxSendFrom(hwnd, q.msg, WPARAM(q.wp), LPARAM(q.lp), from, &r) ? 1 : 0;
        a.result = int64_t(r);
    } else if (q.op == kOpQuery) {
        DWORD pid = 0;
        a.tid = GetWindowThreadProcessId(hwnd, &pid);
        a.pid = pid;
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        if (a.tid && GetWindowPlacement(hwnd, &wp)) {
            a.ok = 1;
            a.showCmd = wp.showCmd;
            a.rect[0] = wp.rcNormalPosition.left;
            a.rect[1] = wp.rcNormalPosition.top;
            a.rect[2] = wp.rcNormalPosition.right;
            a.rect[3] = wp.rcNormalPosition.bottom;
        }
    }
    sendRecord(fd, &a, sizeof a);
    close(fd);
}

void listenLoop(int sock, uint32_t own) {
    for (;;) {
        int fd = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
        if (fd < 0) return;
        // A send may wait long for its window (a message box): one thread each.
        std::thread(serve, fd, own).detach();
    }
}

// The listening socket of slot N (owned by this process, so a file left by
// a process that held N before is stale).
std::string listenOn(uint32_t n) {
    std::string path;
    if (!socketPath(n, path)) return {};
    int sock = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (sock < 0) return {};
    unlink(path.c_str());
    const mode_t old = umask(0177);
    const int rc = mvxwire::withSocketPath(
        path, [sock](const sockaddr* sa, socklen_t l) { return bind(sock, sa, l); });
    umask(old);
    if (rc != 0 || chmod(path.c_str(), 0600) != 0 || listen(sock, 64) != 0) {
        close(sock);
        return {};
    }
    std::thread(listenLoop, sock, n).detach();
    // Gone at a normal exit; a file that a killed process left is taken
    // over with its slot.
    static std::string* s_path = new std::string(path);
    atexit([] {
        unlink(s_path->c_str());
        waitForAnswers();
    });
    return path;
}

Slot claim() {
    Slot s;
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return s;
    const uint32_t start = uint32_t(getpid()) % (kSlots - 1);
    for (uint32_t i = 0; i < kSlots - 1; ++i) {
        const uint32_t n = 1 + (start + i) % (kSlots - 1);
        sockaddr_un sa;
        const socklen_t len = slotAddress(n, sa);
        if (bind(sock, reinterpret_cast<sockaddr*>(&sa), len) == 0) {
            // The claim stays bound for the life of the process.
            s.number = n;
            s.path = listenOn(n);
            return s;
        }
        if (errno != EADDRINUSE) break;
    }
    close(sock);
    return s;
}

const Slot& slot() {
    static Slot* s = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { s = new Slot(claim()); });
    return *s;
}

// One request to the owner of HWND; false (ERROR_INVALID_WINDOW_HANDLE)
// when no process of this user holds its slot here.
bool ask(const Request& q, Reply& a) {
    const uint32_t n = q.hwnd >> kSlotShift;
    std::string path;
    if (n == 0 || n == slot().number || !socketPath(n, path)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        mvxSetErrno(errno);
        return false;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    bool ok = mvxConnectUnix(fd, path) == 0 &&
              getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid() &&
              sendRecord(fd, &q, sizeof q) && recvRecord(fd, &a, sizeof a);
    close(fd);
    if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ok;
}

} // namespace

uint32_t mvxWndHandleBase() {
    return slot().number << kSlotShift;
}

uint32_t mvxWndHandleSpan() {
    return slot().number ? 1u << kSlotShift : 0;
}

bool mvxPostForeign(uint32_t hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Reply a{};
    if (!ask(Request{kOpPost, hwnd, msg, 0, uint64_t(wp), uint64_t(lp)}, a)) return false;
    if (!a.ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return a.ok != 0;
}

bool mvxSendForeign(uint32_t hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    Reply a{};
    *result = 0;
    if (!ask(Request{kOpSend, hwnd, msg, 0, uint64_t(wp), uint64_t(lp)}, a)) return false;
    *result = LRESULT(a.result);
    return a.ok != 0;
}

bool mvxQueryForeign(uint32_t hwnd, DWORD* tid, DWORD* pid, WINDOWPLACEMENT* wp) {
    Reply a{};
    if (!ask(Request{kOpQuery, hwnd, 0, 0, 0, 0}, a) || !a.ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (tid) *tid = a.tid;
    if (pid) *pid = a.pid;
    if (wp) {
        wp->length = sizeof *wp;
        wp->flags = 0;
        wp->showCmd = a.showCmd;
        wp->ptMinPosition = POINT{-1, -1};
        wp->ptMaxPosition = POINT{-1, -1};
        wp->rcNormalPosition = RECT{a.rect[0], a.rect[1], a.rect[2], a.rect[3]};
    }
    return true;
}

bool mvxIsForeignHandle(uint32_t hwnd) {
    const uint32_t n = hwnd >> kSlotShift;
    return n != 0 && n != slot().number;
}
