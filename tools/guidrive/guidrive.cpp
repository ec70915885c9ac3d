/*
 * Starts a GUI program on its own X server, feeds it pointer and key input, and reads back what it
 * shows. A Screen runs Xvfb, with openbox when asked, and injects input through the XTest
 * extension. A Gui starts the program on that display and questions it over a Unix socket: one
 * request line out, lines of key=value fields back, ended by a blank line. Both hold their
 * children as Process objects, whose destructors end them. Screen must be up before a Gui is
 * built, since the Gui takes the display name from it. Windows are asked for anew by each query,
 * so a Win or Item is a snapshot that later input can outdate.
 */
#include "guidrive.h"

// The toolkit's headers before X11's, whose macros clash with them.
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; Process copies the environment from it.
extern char** environ;

namespace guidrive {

namespace {

using Clock = std::chrono::steady_clock;

// An empty TMPDIR counts as unset; otherwise "" + "/xvfb-..." would put the files in the root
// directory.
std::string tmpDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

Display* dpyOf(void* p) {
    return static_cast<Display*>(p);
}

// "key=value key=\"text\"" into a map.
std::map<std::string, std::string> fields(const std::string& line) {
    // For example, id=5 text="a b" x=3 gives id "5", text "a b" and x "3". A repeated key keeps
    // its last value, and text with no '=' after it ends the parse.
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t eq = line.find('=', i);
        if (eq == std::string::npos) break;
        const std::string key = line.substr(i, eq - i);
        i = eq + 1;
        std::string value;
        if (i < line.size() && line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // A backslash takes the next character as it stands, so \" does not end the value;
                // only \n is translated, to a newline.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    value += line[i] == 'n' ? '\n' : line[i];
                } else {
                    value += line[i];
                }
            }
            // Steps over the closing quote. If the quote is missing, i ends one past the size,
            // which still stops the outer loop.
            ++i;
        } else {
            // An unquoted value runs to the next blank or the end of the line. i is left on the
            // blank, which the top of the loop skips.
            const size_t sp = line.find(' ', i);
            value = line.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
            i = sp == std::string::npos ? line.size() : sp;
        }
        out[key] = value;
    }
    return out;
}

// The map is not const because operator[] inserts missing keys; such a key reads as "" and its
// number becomes 0.
Rect rectOf(std::map<std::string, std::string>& f) {
    return Rect{std::atoi(f["x"].c_str()), std::atoi(f["y"].c_str()), std::atoi(f["w"].c_str()),
                std::atoi(f["h"].c_str())};
}

} // namespace

// The predicate is tested before the clock, so it runs at least once even with ms 0, and once more
// after the last sleep. The wait can therefore overrun ms by a sleep and the time the predicate
// takes.
bool waitUntil(const std::function<bool()>& pred, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pred()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ---- Process ----

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& log) {
    // Everything that allocates is done before the fork: in the child of a threaded program
    // another thread's heap lock may stay held for good, so the child makes only plain system
    // calls.
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool replaced = false;
        // An entry of env replaces the inherited one of the same name. The '=' is part of the
        // comparison, so "PATH=" does not match "PATHEXT=".
        for (const std::string& n : env)
            if (s.substr(0, s.find('=') + 1) == n.substr(0, n.find('=') + 1)) replaced = true;
        if (!replaced) envs.push_back(s);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    // argv and envp only borrow the strings' memory, which lives until execve has copied it. The
    // first argument is the program's own path.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only now that envs is complete; a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // A failed fork leaves -1 here, which running() and kill() treat as no process.
    pid_ = fork();
    if (pid_ == 0) {
        // Output and errors share one log, opened for appending. If it cannot be opened, the child
        // keeps the parent's descriptors.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Its own process group, so that what it starts goes with it.
        setpgid(0, 0);
        // execve returns only on failure. _exit then leaves without running the parent's exit
        // handlers or flushing its copied stdio buffers; 127 is the shell's status for a command
        // not found.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

// SIGTERM gives the program three seconds to end by itself before SIGKILL. The second wait also
// reaps it, so that no zombie stays behind.
Process::~Process() {
    if (running()) {
        kill(SIGTERM);
        if (!waitExit(3000)) {
            kill(SIGKILL);
            waitExit(3000);
        }
    }
}

// Also collects the exit status: waitpid yields it just once, so it is stored, and reaped_ keeps
// later calls from asking about a pid the system may have given to another process.
bool Process::running() {
    if (pid_ <= 0 || reaped_) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = st;
        return false;
    }
    return true;
}

// status receives the raw wait status, to be read with WIFEXITED and its kin; on a timeout it is
// left untouched.
bool Process::waitExit(int ms, int* status) {
    const bool ended = waitUntil([this] { return !running(); }, ms);
    if (ended && status) *status = status_;
    return ended;
}

// Both checks matter: ::kill with -1 would signal every process the user may signal, and a reaped
// pid may belong to a stranger. Until it is reaped, an ended child still holds its pid.
void Process::kill(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// ---- Screen ----

Screen::Screen(bool windowManager) {
    // ready_ is set by the constructor's last statement, so each early return below leaves it
    // unset.
    int fds[2];
    // Both ends close on exec. The copy made with F_DUPFD lacks that flag, so it is the one end
    // the server inherits, and its number of at least 10 keeps clear of descriptors 0 to 2, which
    // the child replaces.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // The server writes its display number to the inherited descriptor.
    const int childFd = fcntl(fds[1], F_DUPFD, 10);
    const std::string log = tmpDir() + "/xvfb-" + std::to_string(getpid()) + ".log";
    // With -displayfd the server picks a free display number itself, so that parallel runs do not
    // collide. -noreset keeps it from resetting when its last client leaves.
    xvfb_ = std::make_unique<Process>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(childFd), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{}, log);
    // The parent must drop its write ends, or the read below would not see end of file when the
    // server dies early.
    close(childFd);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(30);
    // The number may arrive in pieces, such as "9" and then "9\n"; only the newline shows that it
    // is whole. Polling in short turns lets the deadline be checked.
    while (Clock::now() < end && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return;
    name_ = ":" + number.substr(0, number.find('\n'));
    dpy_ = XOpenDisplay(name_.c_str());
    if (!dpy_) return;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpyOf(dpy_), &ev, &err, &major, &minor)) return;
    if (windowManager) {
        // A home of its own keeps the user's window manager settings out of the run.
        const std::string home = tmpDir() + "/wm-" + std::to_string(getpid());
        mkdir(home.c_str(), 0700);
        wm_ = std::make_unique<Process>(
            "/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
            std::vector<std::string>{"DISPLAY=" + name_, "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                     "XDG_CACHE_HOME=" + home, "XDG_DATA_HOME=" + home},
            tmpDir() + "/openbox-" + std::to_string(getpid()) + ".log");
        // The manager is up once it has taken over the screen and lists its
        // clients on the root. It names its check window before that: a
        // window mapped in between is never managed and stays unmapped.
        Display* d = dpyOf(dpy_);
        // False creates the atom if it does not exist yet; with True the result could be None,
        // because the manager may not have named it so far.
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False);
        auto has = [d](Atom prop) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, left = 0;
            unsigned char* data = nullptr;
            // A missing property is still a Success, with type None, so the type decides. One unit
            // of data is enough to learn that.
            const bool got = XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 1, False,
                                                AnyPropertyType, &type, &format, &n, &left,
                                                &data) == Success &&
                             type != None;
            if (data) XFree(data);
            return got;
        };
        const bool up = waitUntil([&] { return has(check) && has(clients); }, 30000);
        if (!up) return;
    }
    ready_ = true;
}

// The order matters: the manager is a client of the server, and our connection must close while
// the server lives, because Xlib by default exits the whole program when a connection breaks.
Screen::~Screen() {
    wm_.reset();
    if (dpy_) XCloseDisplay(dpyOf(dpy_));
    xvfb_.reset();
}

// XSync waits until the server has processed the requests, where XFlush would only send them.
// False keeps queued events.
void Screen::flush() {
    XSync(dpyOf(dpy_), False);
}

void Screen::move(int x, int y) {
    if (!dpy_) return;
    XTestFakeMotionEvent(dpyOf(dpy_), 0, x, y, CurrentTime);
    flush();
}

void Screen::button(int button, bool down) {
    if (!dpy_) return;
    XTestFakeButtonEvent(dpyOf(dpy_), unsigned(button), down ? True : False, CurrentTime);
    flush();
}

// At least one step avoids a division by zero. Multiplying before dividing makes the last step
// land on the end point: from 10 to 20 in 4 steps gives 12, 15, 17, 20.
void Screen::drag(int x0, int y0, int x1, int y1, int steps) {
    if (!dpy_) return;
    steps = std::max(steps, 1);
    move(x0, y0);
    button(1, true);
    for (int i = 1; i <= steps; ++i)
        move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    button(1, false);
}

void Screen::click(int x, int y, int button) {
    if (!dpy_) return;
    move(x, y);
    XTestFakeButtonEvent(dpyOf(dpy_), unsigned(button), True, CurrentTime);
    flush();
    XTestFakeButtonEvent(dpyOf(dpy_), unsigned(button), False, CurrentTime);
    flush();
    // A window manager's grab of the press freezes the pointer until it
    // lets the click through; keys are not held back, and typed now they
    // would overtake the click. The button reads up once the release is
    // past the freeze.
    Display* d = dpyOf(dpy_);
    // The state bits of buttons 1 to 5 are adjacent, so button 3 is Button1Mask shifted by 2.
    // Other buttons have no bit; their mask of 0 ends the wait at the first query.
    const unsigned mask = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
    waitUntil(
        [&] {
            Window root = None, child = None;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned state = 0;
            return !XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy,
                                  &state) ||
                   !(state & mask);
        },
        10000);
}

void Screen::doubleClick(const Rect& r) {
    click(r);
    click(r);
}

// Does not check dpy_; key() and type() do so before they call it.
void Screen::keyCode(unsigned code, bool down) {
    XTestFakeKeyEvent(dpyOf(dpy_), code, down ? True : False, CurrentTime);
    flush();
}

// Takes names joined by '+', as in "ctrl+shift+s". The last is an X keysym name such as "Return"
// or "F5", where case counts; those before it are modifiers.
void Screen::key(const std::string& keys) {
    if (!dpy_) return;
    Display* d = dpyOf(dpy_);
    std::vector<std::string> parts;
    std::stringstream ss(keys);
    for (std::string p; std::getline(ss, p, '+');)
        parts.push_back(p);
    if (parts.empty()) return;
    std::vector<unsigned> mods;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& m = parts[i];
        // Any other modifier name is skipped, and the key goes out without it.
        const char* sym = m == "ctrl"    ? "Control_L"
                          : m == "alt"   ? "Alt_L"
                          : m == "shift" ? "Shift_L"
                                         : nullptr;
        if (sym) mods.push_back(XKeysymToKeycode(d, XStringToKeysym(sym)));
    }
    // An unknown name or a key missing from the keyboard gives code 0. Returning before the
    // modifiers are pressed keeps them from staying down.
    const KeySym sym = XStringToKeysym(parts.back().c_str());
    const unsigned code = XKeysymToKeycode(d, sym);
    if (!code) return;
    for (unsigned m : mods)
        keyCode(m, true);
    keyCode(code, true);
    keyCode(code, false);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        keyCode(*it, false);
}

void Screen::type(const std::string& text) {
    if (!dpy_) return;
    Display* d = dpyOf(dpy_);
    const unsigned shift = XKeysymToKeycode(d, XK_Shift_L);
    for (unsigned char c : text) {
        // Latin-1 characters have their own code as keysym, so 'a' is 0x61; the newline needs the
        // Return key instead.
        const KeySym sym = c == ' ' ? XK_space : c == '\n' ? XK_Return : KeySym(c);
        const unsigned code = XKeysymToKeycode(d, sym);
        if (!code) continue;
        // Level 0 is what the key gives without Shift. For 'A' that is 'a', which differs, so
        // Shift is held; for 'a' it matches and Shift stays up.
        const bool up = XkbKeycodeToKeysym(d, KeyCode(code), 0, 0) != sym;
        if (up) keyCode(shift, true);
        keyCode(code, true);
        keyCode(code, false);
        if (up) keyCode(shift, false);
    }
}

namespace {

std::string nameOf(Display* d, Window w) {
    char* name = nullptr;
    if (w == None || !XFetchName(d, w, &name) || !name) return "";
    std::string t = name;
    XFree(name);
    return t;
}

// The first window under W, W too, named TITLE, depth first.
Window namedWindow(Display* d, Window w, const std::string& title, int depth) {
    if (nameOf(d, w) == title) return w;
    Window root = None, parent = None, *kids = nullptr;
    unsigned n = 0;
    // The name is compared before this limit, which bounds the recursion in deep window trees.
    if (depth > 8 || !XQueryTree(d, w, &root, &parent, &kids, &n)) return None;
    Window found = None;
    // The loop stops at the first hit instead of returning, so that the list from Xlib is still
    // freed.
    for (unsigned i = 0; i < n && found == None; ++i)
        found = namedWindow(d, kids[i], title, depth + 1);
    if (kids) XFree(kids);
    return found;
}

} // namespace

std::string Screen::titleAt(int x, int y) {
    if (!dpy_) return "";
    Display* d = dpyOf(dpy_);
    const Window root = DefaultRootWindow(d);
    // Down the stack of mapped windows at the point, topmost first; the
    // first with a name is the client (a window manager's frame has none).
    Window w = root;
    // Each round translates the point from the root into w and gets the child of w that lies
    // there, going one level down. No child, or eight levels without a name, gives "".
    for (int depth = 0; depth < 8; ++depth) {
        Window child = None;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == None) return "";
        w = child;
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            std::string t = name;
            XFree(name);
            return t;
        }
    }
    return "";
}

std::string Screen::activeTitle() {
    if (!dpy_) return "";
    Display* d = dpyOf(dpy_);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    // The window manager keeps this property on the root; without one there is no data and the
    // title is "".
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &n, &left, &data) != Success ||
        !data)
        return "";
    // Xlib hands out format 32 data as longs, also where a long has 64 bits, so it can be read as
    // a Window. An empty property gives None, which nameOf turns into "".
    const Window w = n == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    return nameOf(d, w);
}

// The result is "" when no window has the title, when it is not transient for another, and when
// its owner has no name.
std::string Screen::transientOwnerTitle(const std::string& title) {
    if (!dpy_) return "";
    Display* d = dpyOf(dpy_);
    const Window w = namedWindow(d, DefaultRootWindow(d), title, 0);
    Window owner = None;
    if (w == None || !XGetTransientForHint(d, w, &owner)) return "";
    return nameOf(d, owner);
}

bool Screen::grab(const std::string& path) {
    if (!dpy_) return false;
    Display* d = dpyOf(dpy_);
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XImage* img =
        XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return false;
    // RGB32 wants the top byte at 0xFF, which the X pixel does not supply: 0x00336699 is stored as
    // 0xFF336699.
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y, uint(XGetPixel(img, x, y)) | 0xFF000000u);
    XDestroyImage(img);
    return out.save(QString::fromStdString(path), "PNG");
}

// ---- Gui ----

Gui::Gui(const Screen& screen, const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
    // The pid separates processes and the counter separates several Guis in one, so that sockets
    // and logs do not clash.
    static int s_count = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++s_count);
    sock_ = tmpDir() + "/probe-" + tag + ".sock";
    log_ = tmpDir() + "/gui-" + tag + ".log";
    // The program learns the socket path from MVX_GUI_PROBE; call() connects to the same path.
    std::vector<std::string> e{"DISPLAY=" + screen.display(), "QT_QPA_PLATFORM=xcb",
                               "MVX_GUI_PROBE=" + sock_};
    e.insert(e.end(), env.begin(), env.end());
    proc_ = std::make_unique<Process>(program, args, e, log_);
}

// The socket file goes last, once the program that uses it has ended.
Gui::~Gui() {
    if (fd_ >= 0) close(fd_);
    proc_.reset();
    unlink(sock_.c_str());
}

// An ended program also stops the wait, so that a crash is not waited out for the full ms; the
// check after it turns that case into false. Each windows() call retries the connection until the
// program listens.
bool Gui::ready(int ms) {
    return waitUntil(
               [this] {
                   if (!proc_->running()) return true;
                   return !windows().empty();
               },
               ms) &&
           proc_->running();
}

// Connects on first use and keeps the connection for later calls. After a failed connection fd_
// stays negative, so the next call tries again; an empty result may mean no connection or an
// answer without lines.
std::vector<std::string> Gui::call(const std::string& line) {
    std::vector<std::string> out;
    if (fd_ < 0) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // sun_path is a short fixed array and strcpy needs room for the final zero, so a path of
        // just its size is already too long.
        if (sock_.size() >= sizeof a.sun_path) return out;
        std::strcpy(a.sun_path, sock_.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return out;
        }
        fd_ = fd;
    }
    // MSG_NOSIGNAL makes sending to a closed socket an error; a SIGPIPE would by default end the
    // caller.
    const std::string req = line + "\n";
    // A program that ended answers nothing; the test goes on to say so.
    if (send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) {
        close(fd_);
        fd_ = -1;
        return out;
    }
    std::string got;
    pollfd p{fd_, POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(30);
    // An answer with lines ends in "\n\n"; one without any is a lone "\n", which the first test
    // would not find.
    while (got.find("\n\n") == std::string::npos && got != "\n") {
        if (Clock::now() >= end || poll(&p, 1, 100) < 0) break;
        // A quiet 100 ms leaves no flags set and goes back to the deadline check. POLLHUP passes
        // as well, so that read can see the end of the connection.
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        // A connection lost midway drops the partial answer, and the next call connects anew.
        if (n <= 0) {
            close(fd_);
            fd_ = -1;
            return {};
        }
        got.append(buf, size_t(n));
    }
    std::stringstream ss(got);
    for (std::string l; std::getline(ss, l) && !l.empty();)
        out.push_back(l);
    return out;
}

std::vector<Win> Gui::windows() {
    std::vector<Win> out;
    for (const std::string& line : call("windows")) {
        auto f = fields(line);
        Win w;
        // Handles are hexadecimal and ids decimal. A missing field reads as 0, and a parent of 0
        // marks a top-level window for top().
        w.hwnd = std::strtoull(f["hwnd"].c_str(), nullptr, 16);
        w.parent = std::strtoull(f["parent"].c_str(), nullptr, 16);
        w.owner = std::strtoull(f["owner"].c_str(), nullptr, 16);
        w.id = std::atoi(f["id"].c_str());
        w.cls = f["class"];
        w.text = f["text"];
        w.visible = f["visible"] == "1";
        w.enabled = f["enabled"] == "1";
        w.active = f["active"] == "1";
        w.focus = f["focus"] == "1";
        w.checked = f["checked"] == "1";
        w.r = rectOf(f);
        out.push_back(w);
    }
    return out;
}

namespace {
std::vector<Item> itemsOf(const std::vector<std::string>& lines) {
    std::vector<Item> out;
    for (const std::string& line : lines) {
        auto f = fields(line);
        out.push_back(Item{f["text"], f["tip"], f["enabled"] == "1", rectOf(f)});
    }
    return out;
}
} // namespace

std::vector<Item> Gui::items(uint64_t hwnd) {
    char buf[32];
    // Hexadecimal without 0x, the form in which windows() reads handles; the cast matches %llx
    // whatever type uint64_t is.
    std::snprintf(buf, sizeof buf, "items %llx", static_cast<unsigned long long>(hwnd));
    return itemsOf(call(buf));
}

std::vector<Item> Gui::popup() {
    return itemsOf(call("popup"));
}

std::string Gui::tooltip() {
    const auto lines = call("tooltip");
    if (lines.empty()) return {};
    return fields(lines[0])["text"];
}

// The name is pasted into the request line, so it must hold no newline. No answer and an empty
// value both come back as "".
std::string Gui::value(const std::string& name) {
    const auto lines = call("value " + name);
    if (lines.empty()) return {};
    return fields(lines[0])["value"];
}

// With prefix set the caption need only begin the title: "Setup" finds "Setup - a.txt". The first
// match in the program's order wins.
std::optional<Win> Gui::top(const std::string& caption, bool prefix) {
    for (const Win& w : windows())
        if (!w.parent && w.visible && (prefix ? w.text.rfind(caption, 0) == 0 : w.text == caption))
            return w;
    return std::nullopt;
}

namespace {
// Climbs the parent handles: for a field in panel 20 in dialog 10, p is 20 and then 10, which is
// top. The window itself does not count as inside, and a parent not in the list ends the climb.
bool inside(const std::vector<Win>& all, const Win& w, uint64_t top) {
    for (uint64_t p = w.parent; p;) {
        if (p == top) return true;
        uint64_t next = 0;
        for (const Win& x : all)
            if (x.hwnd == p) next = x.parent;
        p = next;
    }
    return false;
}
} // namespace

// One snapshot serves both the match and the climb, so the handles agree. The same id may occur in
// several top-level windows, hence the test with inside(), which also accepts nested controls.
std::optional<Win> Gui::control(const Win& top, int id) {
    const auto all = windows();
    for (const Win& w : all)
        if (w.id == id && w.visible && inside(all, w, top.hwnd)) return w;
    return std::nullopt;
}

std::optional<Win> Gui::ofClass(const Win& top, const std::string& cls) {
    const auto all = windows();
    for (const Win& w : all)
        if (w.cls == cls && w.visible && inside(all, w, top.hwnd)) return w;
    return std::nullopt;
}

// Read anew on each call, so it holds what the program has written so far; a missing file gives
// "".
std::string Gui::log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace guidrive
