// The single-instance socket.
#include "instance.h"

#include "app.h"

#include <windows.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Lets a later start of the program find the running one through a Unix socket in the runtime
// folder. instanceListen binds the socket, makes a message-only window and starts a thread that
// runs serve; instanceAsk is the other end of the talk. The thread answers a known request from
// the same user with the title, and leaves window work to the GUI thread by posting kActivateMsg.
// instanceStop wakes the thread through a pipe and joins it before closing what it uses.
constexpr UINT kActivateMsg = WM_USER + 1;
int g_listenFd = -1;
int g_wakePipe[2] = {-1, -1};
std::thread g_thread;
HWND g_msgWnd{};
std::atomic<int> g_activations{0};
std::mutex g_titleMx;
std::string g_title;

// A path that fills sun_path is refused, since the zeroed buffer must keep one byte as terminator:
// with a 108-byte sun_path, 107 characters still fit.
bool fillAddr(sockaddr_un& a, const std::string& path) {
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    memcpy(a.sun_path, path.c_str(), path.size());
    return true;
}

// The kernel reports the user id of the other end. Both serve and instanceAsk rely on this, and a
// failed lookup counts as a different user.
bool peerIsUser(int fd) {
    ucred cr{};
    socklen_t len = sizeof cr;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &len) == 0 && cr.uid == getuid();
}

// Reads one line (at most 63 characters) within a second.
std::string readLine(int fd) {
    std::string s;
    char c;
    while (s.size() < 64) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0 || read(fd, &c, 1) != 1 || c == '\n') break;
        s += c;
    }
    return s;
}

// On the GUI thread: restore the main window and bring its last active
// popup to the front.
LRESULT CALLBACK msgWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != kActivateMsg) return DefWindowProcA(h, msg, wp, lp);
    const HWND main = appMainWnd();
    if (!main || !IsWindow(main)) return 0;
    if (GetWindowLongA(main, GWL_STYLE) & WS_MINIMIZE) ShowWindow(main, SW_RESTORE);
    HWND popup = GetLastActivePopup(main);
    if (!popup) popup = main;
    SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(popup);
    ++g_activations;
    return 0;
}

void serve() {
    for (;;) {
        pollfd p[2] = {{g_listenFd, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        // The wake pipe is looked at before the socket, so a stop wins over a waiting connection.
        if (p[1].revents) return;
        const int fd = accept4(g_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (peerIsUser(fd)) {
            const std::string req = readLine(fd);
            std::string reply;
            {
                std::lock_guard<std::mutex> lk(g_titleMx);
                // Copied under the lock and sent after its release, so a slow peer does not hold
                // g_titleMx.
                reply = g_title + "\n";
            }
            // Any other request is closed without a reply; instanceAsk then reads an empty title
            // and returns false.
            if (req == "title" || req == "activate") {
                if (write(fd, reply.data(), reply.size()) < 0) { /* the asker went away */ }
                if (req == "activate") PostMessageA(g_msgWnd, kActivateMsg, 0, 0);
            }
        }
        close(fd);
    }
}

} // namespace

std::string instanceSocketPath() {
    char dir[MAX_PATH] = {};
    const DWORD n = MvxGetRuntimeDir(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return {};
    return std::string(dir) + "/mvxgui.instance";
}

bool instanceListen() {
    if (g_listenFd >= 0) return true;
    const std::string path = instanceSocketPath();
    sockaddr_un a;
    if (path.empty() || !fillAddr(a, path)) return false;
    {
        std::lock_guard<std::mutex> lk(g_titleMx);
        g_title = appGetTitle().str();
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket left by an instance that died answers nobody: replace it.
    unlink(path.c_str());
    // bind creates the socket file under the umask, so group and others have no access even before
    // chmod runs. The umask belongs to the whole process and is put back at once.
    const mode_t old = umask(077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    umask(old);
    if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0 || pipe(g_wakePipe) != 0) {
        close(fd);
        return false;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = msgWndProc;
    wc.lpszClassName = "MvxInstanceWnd";
    RegisterClassA(&wc);
    g_msgWnd = CreateWindowExA(0, "MvxInstanceWnd", "", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU{},
                               nullptr, nullptr);
    // The message window and g_listenFd are set before the thread starts, because serve reads both
    // without a lock.
    g_listenFd = fd;
    g_thread = std::thread(serve);
    return true;
}

void instanceStop() {
    if (g_listenFd < 0) return;
    if (write(g_wakePipe[1], "x", 1) < 0) { /* the thread also ends at exit */ }
    // The descriptors are closed only after the join, as serve may still be polling them or
    // finishing a client.
    g_thread.join();
    close(g_listenFd);
    close(g_wakePipe[0]);
    close(g_wakePipe[1]);
    g_listenFd = g_wakePipe[0] = g_wakePipe[1] = -1;
    unlink(instanceSocketPath().c_str());
    if (g_msgWnd) DestroyWindow(g_msgWnd);
    g_msgWnd = HWND{};
}

bool instanceAsk(const char* request, std::string& title) {
    title.clear();
    sockaddr_un a;
    if (!fillAddr(a, instanceSocketPath())) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && peerIsUser(fd);
    if (ok) {
        // readLine at the other end stops at the newline; without it the listener would wait out
        // its timeout.
        const std::string line = std::string(request) + "\n";
        ok = write(fd, line.data(), line.size()) == ssize_t(line.size());
    }
    if (ok) {
        pollfd p{fd, POLLIN, 0};
        ok = poll(&p, 1, 2000) > 0;
        if (ok) title = readLine(fd);
        ok = ok && !title.empty();
    }
    close(fd);
    return ok;
}

int instanceActivations() {
    return g_activations;
}
