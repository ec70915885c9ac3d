/*
 * Gives the utility tests a runtime with simulated boards, a temporary program folder and a way to
 * run the program and watch it. UtilEnv owns the runtime, the simulator and the folder; GuiRun
 * borrows it, copies the built program into the folder, opens a screen and starts the program
 * there, in that order. The wait methods poll the program's windows, and shot and describe gather
 * evidence when a test fails. The remaining functions read files, get and set the stored log path,
 * and lower the process's file size limit for a scope.
 */
#include "utiltest.h"

#include <utilpath.h>

#include <guitest.h>

#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace utiltest {

namespace {

bool endsWith(const std::string& s, const char* tail) {
    // The length test comes first because size() - n would wrap around for a string shorter than
    // the tail.
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Copies FROM to TO through a temporary name, so a program file still being
// let go by an ended process is replaced, never written in place (ETXTBSY).
bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    const std::string tmp = to + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    char buf[65536];
    bool ok = true;
    while (ok) {
        in.read(buf, sizeof buf);
        // The count decides, not the stream state: a last, partly filled read sets the fail bit
        // but still brings bytes. A 70000-byte file gives 65536, then 4464, then 0, which ends the
        // loop.
        if (in.gcount() <= 0) break;
        const char* p = buf;
        // write may take fewer bytes than asked for, so the rest is offered again from where it
        // stopped.
        for (std::streamsize left = in.gcount(); ok && left > 0;) {
            const ssize_t n = write(fd, p, size_t(left));
            ok = n > 0;
            if (ok) p += n, left -= n;
        }
    }
    // close stands first so that the descriptor is released even after a failed write. chmod sets
    // the exact mode because open's mode is cut by the umask: 0755 under umask 077 would give
    // 0700. The rename comes last, so only a complete file takes the final name.
    ok = close(fd) == 0 && ok && !in.bad() && chmod(tmp.c_str(), mode) == 0 &&
         rename(tmp.c_str(), to.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

} // namespace

std::string binDir() {
    return hwsimtest::binDir();
}

ProgramDir::ProgramDir(const std::string& program) : program_(program) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/mvxprog.XXXXXX";
    // mkdtemp replaces the X's in the buffer itself, so tmpl then holds the name of the folder
    // made.
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
    // The libraries the program loads by name, and those it links.
    if (DIR* d = opendir(binDir().c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (endsWith(n, ".so") || endsWith(n, ".utl"))
                symlink((binDir() + "/" + n).c_str(), (dir_ + "/" + n).c_str());
        }
        closedir(d);
    }
}

ProgramDir::~ProgramDir() {
    if (!dir_.empty()) hwsimtest::removeTree(dir_);
}

bool ProgramDir::write(const std::string& name, const std::string& text) const {
    std::ofstream out(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

bool ProgramDir::copyGuiIni() const {
    return copyFile(binDir() + "/kernel-tests/mvxgui.ini", dir_ + "/mvxgui.ini", 0644);
}

bool ProgramDir::installProgram() const {
    return copyFile(binDir() + "/" + program_, programPath(), 0755);
}

// The simulator is built on rt, which is declared before it in the class and so is constructed
// first and destroyed after it.
UtilEnv::UtilEnv(const std::string& program, const std::vector<std::string>& boards)
    : sim(std::make_unique<hwsimtest::Hwsim>(rt, boards)), prog(program) {}

UtilEnv::~UtilEnv() = default;

void UtilEnv::dropObjects() {
    // leftovers gives names relative to the runtime folder; only those under obj/ are removed.
    for (const std::string& f : rt.leftovers())
        if (f.rfind("obj/", 0) == 0) unlink((rt.dir() + "/" + f).c_str());
}

InProcess::InProcess(const ProgramDir& dir) {
    mvxtest::startGui();
    utilSetProgramPath(dir.programPath());
}

InProcess::~InProcess() {
    utilSetProgramPath("");
}

// Each failed step returns early with ready_ still false and its reason in why_, so gui may be
// null afterwards and the other methods test for it.
GuiRun::GuiRun(UtilEnv& e, bool windowManager, const std::vector<std::string>& args) : env(e) {
    if (!env.prog.installProgram()) {
        why_ = "the program could not be copied into its folder";
        return;
    }
    screen = std::make_unique<guidrive::Screen>(windowManager);
    if (!screen->ready()) {
        why_ = "the X server did not start";
        return;
    }
    // Started in its folder, which is then the current folder.
    std::vector<std::string> argv{"-C", env.prog.dir(), env.prog.programPath()};
    // env takes what follows the program path as the program's own arguments.
    argv.insert(argv.end(), args.begin(), args.end());
    gui = std::make_unique<guidrive::Gui>(*screen, "/usr/bin/env", argv);
    ready_ = gui->ready();
}

GuiRun::~GuiRun() {
    // Asked before gui is reset, since afterwards there is no process left to ask.
    const bool ended = !gui || !gui->process().running();
    gui.reset();
    // A program ended by a signal leaves its named objects behind.
    if (!ended) env.dropObjects();
    screen.reset();
}

std::optional<guidrive::Win> GuiRun::waitTop(const std::string& caption, int ms) {
    std::optional<guidrive::Win> w;
    // The lambda stores each look in w, so a window found but still disabled at the timeout is not
    // returned.
    if (!guidrive::waitUntil([&] { return (w = gui->top(caption)) && w->enabled; }, ms))
        return std::nullopt;
    return w;
}

std::optional<guidrive::Win> GuiRun::waitSettled(const std::string& caption, int ms) {
    std::optional<guidrive::Win> w, before;
    if (!guidrive::waitUntil(
            [&] {
                w = gui->top(caption);
                const bool same = w && before && w->r.x == before->r.x && w->r.y == before->r.y &&
                                  w->r.w == before->r.w && w->r.h == before->r.h;
                // Each look becomes the next one's reference, so at least two are needed. With x
                // at 0, 100, 100 the third look is the first that can pass, and a look without the
                // window starts the comparison anew.
                before = w;
                // The toolkit's notion and the window manager's agree.
                return same && w->enabled && w->active &&
                       (!screen->windowManager() || screen->activeTitle() == caption);
            },
            ms))
        return std::nullopt;
    return w;
}

bool GuiRun::waitExit(int ms, int* status) {
    return gui && gui->process().waitExit(ms, status);
}

std::string GuiRun::shot(const std::string& name) {
    const std::string png = binDir() + "/" + name + ".png";
    return screen && screen->grab(png) ? png : std::string();
}

std::string GuiRun::describe() {
    std::ostringstream s;
    if (!why_.empty()) s << why_ << "\n";
    if (gui) {
        // Windows are listed only while the process runs; its output is added even after it has
        // ended.
        if (gui->process().running())
            for (const guidrive::Win& w : gui->windows())
                if (!w.parent)
                    s << "top-level " << w.cls << " \"" << w.text << "\" visible=" << w.visible
                      << " enabled=" << w.enabled << "\n";
        s << "program's output:\n" << gui->log();
    }
    return s.str();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string storedLogFile(const std::string& program) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\ORQ Electronics Tools\\" + program).c_str(),
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return "-";
    std::string value(4096, '\0');
    DWORD size = DWORD(value.size());
    const LONG rc = RegQueryValueExA(key, "LogFile", nullptr, nullptr,
                                     reinterpret_cast<LPBYTE>(value.data()), &size);
    RegCloseKey(key);
    // c_str() cuts the zero-filled buffer at the first NUL, so the stored terminator and the
    // unused rest drop out. A value too long for the buffer makes the query fail and reads as "-".
    return rc == ERROR_SUCCESS ? value.c_str() : "-";
}

void storeLogFile(const std::string& program, const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\ORQ Electronics Tools\\" + program).c_str(),
                        0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating NUL, as REG_SZ data should: a path of 10 characters is
    // stored as 11 bytes.
    RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   DWORD(path.size() + 1));
    RegCloseKey(key);
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    oldCur_ = old.rlim_cur;
    oldMax_ = old.rlim_max;
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit untouched, the destructor can raise it
    // again without privileges.
    small.rlim_cur = rlim_t(bytes);
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!set_) return;
    const rlimit old{rlim_t(oldCur_), rlim_t(oldMax_)};
    setrlimit(RLIMIT_FSIZE, &old);
}

} // namespace utiltest
