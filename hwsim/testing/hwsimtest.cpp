/*
 * Runs the simulator and its helper as child processes for tests and talks to them in lines of
 * text. A TempRuntime first points the environment at a fresh folder; Child copies the environment
 * when it starts a program, so the folder must be set up before. Hwsim starts the simulator, waits
 * for its ready line and opens the control connection, over which Board sends its commands.
 * Stopping it checks both the exit status and that nothing stays behind in the folder.
 */
#include "hwsimtest.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

extern char** environ;

namespace hwsimtest {

void removeTree(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link is itself removed and its target left alone.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                removeTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        // Comes after the contents, since rmdir takes only an empty folder.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

namespace {

// Collects paths relative to the top folder, going down into subfolders. An entry that cannot be
// examined is listed too.
void listTree(const std::string& path, const std::string& rel, std::vector<std::string>& out) {
    DIR* d = opendir(path.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        // The window layer's sockets and atom table (wnd/) are taken over
        // with their slots, like the user's atoms on Windows.
        if (rel.empty() && !strcmp(e->d_name, "wnd")) continue;
        std::string r = rel.empty() ? e->d_name : rel + "/" + e->d_name;
        std::string full = path + "/" + e->d_name;
        struct stat st;
        // An empty folder that the layer made (obj/, dev/) is not left
        // over; its contents are.
        if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            listTree(full, r, out);
        } else {
            out.push_back(r);
        }
    }
    closedir(d);
}

} // namespace

std::string binDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the length has to come from its result.
    std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

namespace {
// Remembers whether the variable was set at all, so that restoreEnv can tell an empty value from
// none.
void keepEnv(const char* name, std::string& value, bool& had) {
    const char* v = getenv(name);
    had = v != nullptr;
    value = v ? v : "";
}
void restoreEnv(const char* name, const std::string& value, bool had) {
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

TempRuntime::TempRuntime() {
    keepEnv("MVX_RUNTIME_DIR", oldRuntime_, hadRuntime_);
    keepEnv("MVX_REGISTRY", oldRegistry_, hadRegistry_);
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/mvxtest.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl then holds the real path.
    if (mkdtemp(tmpl.data())) root_ = tmpl;
    dir_ = root_ + "/run";
    mkdir(dir_.c_str(), 0700);
    setenv("MVX_RUNTIME_DIR", dir_.c_str(), 1);
    // The registry file lies beside the run folder, not in it, so leftovers does not report it.
    setenv("MVX_REGISTRY", (root_ + "/registry.ini").c_str(), 1);
}

TempRuntime::~TempRuntime() {
    if (!root_.empty()) removeTree(root_);
    restoreEnv("MVX_RUNTIME_DIR", oldRuntime_, hadRuntime_);
    restoreEnv("MVX_REGISTRY", oldRegistry_, hadRegistry_);
}

std::vector<std::string> TempRuntime::leftovers() const {
    std::vector<std::string> out;
    listTree(dir_, "", out);
    return out;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps the parent's ends out of the new program. Otherwise it would hold the
    // write end of its own input and never see it close. The copies that dup2 makes on 0 and 1
    // stay open.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return;
    }
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once the strings are all in place, because a growing vector moves
    // them.
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.push_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child dies with the test: a test that crashes must not leave a
    // board running that holds the runner's output open. Only calls that
    // are safe after fork() run in the child.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would come; the changed parent id
        // shows that case.
        if (getppid() != parent) _exit(127);
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        execve(program.c_str(), argv.data(), envp.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, whose text
        // would otherwise come out twice.
        _exit(127);
    }
    if (pid > 0) pid_ = pid;
    close(inPipe[0]);
    // While the parent held this end open, readLine could not see the end of the child's output.
    close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
}

Child::~Child() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_ >= 0) close(out_);
}

void Child::send(const std::string& line) {
    std::string s = line + "\n";
    const char* p = s.data();
    size_t n = s.size();
    // A pipe may take only part of the line, so the loop sends the remainder; on an error the rest
    // is dropped without a report.
    while (n) {
        ssize_t w = write(in_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Returns one line and keeps what follows: "ok" and "fo" split by a newline give "ok" now and
// leave "fo" buffered. An empty string stands for an empty line, the end of the output or 30
// seconds without new data.
std::string Child::readLine() {
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        pollfd pfd{out_, POLLIN, 0};
        int r = poll(&pfd, 1, 30000);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return "";
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

std::string Child::call(const std::string& line) {
    send(line);
    return readLine();
}

void Child::kill(int sig) {
    // After the child is reaped its process id may belong to another process, so no signal is sent
    // then.
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// Gives the raw waitpid status, to be read with WIFEXITED and the like, or -1 if no child was
// started. The status is kept, so later calls return the same value.
int Child::wait() {
    if (pid_ <= 0) return -1;
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    return status_;
}

Child startHelper(const std::vector<std::string>& env) {
    return Child(binDir() + "/hwsim_helper", {}, env);
}

Hwsim::Hwsim(const TempRuntime& rt, const std::vector<std::string>& boards,
             const std::vector<std::string>& env)
    : rt_(rt), child_(binDir() + "/hwsim", boards, env) {
    // The order matters: the ready line is awaited before connecting, and a failed step skips the
    // ones after it.
    ready_ = child_.started() && child_.readLine() == "ready" && ctl_.connect(rt.dir()) &&
             ctl_.call("ping") == "ok";
}

Hwsim::~Hwsim() {
    stop();
}

bool Hwsim::stop(std::string* why) {
    if (stopped_) return true;
    // Set before the checks, so the destructor does nothing after an explicit stop and only the
    // first call reports a problem.
    stopped_ = true;
    child_.kill(SIGTERM);
    int status = child_.wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (why) *why = "hwsim ended with status " + std::to_string(status);
        return false;
    }
    // Looked at only after the process has ended, as files still in use by a running simulator
    // would count as left over.
    std::vector<std::string> left = rt_.leftovers();
    if (!left.empty()) {
        if (why) *why = "left over: " + left.front();
        return false;
    }
    return true;
}

bool Board::cmd(const std::string& cmd, std::string* rest) {
    return sim_.ok("board " + inst_ + " " + cmd, rest);
}

std::string Board::peek(uint32_t addr, uint32_t n) {
    char c[48];
    // Address and count go out in hex without a prefix: 496 and 16 become "peek 1f0 10".
    std::snprintf(c, sizeof c, "peek %x %x", addr, n);
    std::string rest;
    return cmd(c, &rest) ? rest : std::string();
}

bool Board::poke(uint32_t addr, const std::string& hex) {
    char c[24];
    std::snprintf(c, sizeof c, "poke %x ", addr);
    // The data is joined on outside the small buffer, so its length is not bound by it.
    return cmd(c + hex);
}

std::string Board::trail() {
    std::string rest;
    return cmd("trail", &rest) ? rest : std::string();
}

bool Board::fault(const std::string& sw) {
    return sim_.ok("fault " + inst_ + " " + sw);
}

} // namespace hwsimtest
