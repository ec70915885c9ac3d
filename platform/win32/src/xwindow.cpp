// Window handles that other processes can post to. A process that makes
// windows claims a slot: a datagram socket bound to the abstract name
// "mvx-wnd-UID-N", which vanishes with the process. It numbers its windows
// inside that slot's range, so a handle names its process. A post to a
// handle of another slot goes as one datagram to that slot's socket; a
// reader thread of the owning process takes posts only from processes of
// its own user and posts them to its own window.
#include "w32internal.h"
#include "wndinternal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kSlotShift = 20;
constexpr uint32_t kSlots = 1u << (32 - kSlotShift);

// One post: the handle, the message, wParam and lParam (values only; a
// pointer means nothing in another process).
struct Datagram {
    uint32_t hwnd;
    uint32_t msg;
    uint64_t wp;
    uint64_t lp;
};

struct Slot {
    uint32_t number = 0; // 0: none claimed, handles stay local
    int sock = -1;
};

socklen_t slotAddress(uint32_t n, sockaddr_un& sa) {
    sa = sockaddr_un{};
    sa.sun_family = AF_UNIX;
    const std::string name = "mvx-wnd-" + std::to_string(getuid()) + "-" + std::to_string(n);
    memcpy(sa.sun_path + 1, name.data(), name.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

void readPosts(int sock, uint32_t own) {
    for (;;) {
        Datagram d{};
        iovec iov{&d, sizeof d};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t n = recvmsg(sock, &m, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        bool ownUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                memcpy(&cred, CMSG_DATA(c), sizeof cred);
                ownUser = cred.uid == getuid();
            }
        if (!ownUser || size_t(n) != sizeof d || (d.hwnd >> kSlotShift) != own) continue;
        // Only a window of this process takes it; a stale handle is dropped.
        PostMessageA(HWND(d.hwnd), d.msg, static_cast<WPARAM>(d.wp), static_cast<LPARAM>(d.lp));
    }
}

Slot claim() {
    Slot s;
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return s;
    const int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(sock);
        return s;
    }
    const uint32_t start = uint32_t(getpid()) % (kSlots - 1);
    for (uint32_t i = 0; i < kSlots - 1; ++i) {
        const uint32_t n = 1 + (start + i) % (kSlots - 1);
        sockaddr_un sa;
        const socklen_t len = slotAddress(n, sa);
        if (bind(sock, reinterpret_cast<sockaddr*>(&sa), len) == 0) {
            s = Slot{n, sock};
            std::thread(readPosts, sock, n).detach();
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

} // namespace

uint32_t mvxWndHandleBase() {
    return slot().number << kSlotShift;
}

uint32_t mvxWndHandleSpan() {
    return slot().number ? 1u << kSlotShift : 0;
}

bool mvxPostForeign(uint32_t hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const uint32_t n = hwnd >> kSlotShift;
    if (n == 0 || n == slot().number) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        mvxSetErrno(errno);
        return false;
    }
    sockaddr_un sa;
    const socklen_t len = slotAddress(n, sa);
    const Datagram d{hwnd, msg, static_cast<uint64_t>(wp), static_cast<uint64_t>(lp)};
    const bool ok = sendto(sock, &d, sizeof d, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa),
                           len) == ssize_t(sizeof d);
    close(sock);
    if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ok;
}
