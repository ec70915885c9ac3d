// Processes: fork and exec (never a shell) with the arguments split by the
// Windows rules; a reaper thread per child signals its handle. The restart
// of the computer is a line in the runtime folder.
#include "win32/process.h"
#include "win32/message.h"
#include "win32/sync.h"
#include "dev_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

// Starts child programs with fork and execve and presents them, and other processes, as waitable
// kernel objects. CreateProcessA splits the line, finds the program, builds argv and envp, forks,
// and learns over a pipe whether execve worked; it then enters the object in the children map and
// leaves the wait for its end to a detached reap thread. OpenProcess hands out that same object
// for a known child and makes a polling one for other pids. The wait lock guards the end state,
// childrenMx the map. The token calls change no privilege, and ExitWindowsEx appends to a log.
extern char** environ;

namespace {

struct ProcessObj : KObject {
    explicit ProcessObj(pid_t p, bool child) : KObject(KKind::Process), pid(p), ours(child) {}
    const pid_t pid;
    const bool ours; // our child: the reaper thread sets the state
    // Under the wait lock.
    bool done = false;
    // Stays STILL_ACTIVE until done is set, so GetExitCodeProcess can return it without asking
    // whether the process has ended.
    DWORD exitCode = STILL_ACTIVE;
    WaitTry tryWait(DWORD) override {
        // Only a parent can collect an exit status, so a foreign process that has gone reports 0.
        // Once set, done stays set, even if the pid is used again.
        if (!ours && !done && !alive()) done = true, exitCode = 0;
        return done ? WaitTry::Acquired : WaitTry::NotYet;
    }
    bool crossProcess() const override { return !ours; }
    bool alive() const {
        // Signal 0 only tests that the pid exists. A failure other than ESRCH, such as EPERM for
        // another user's process, still means it is there.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
        // A zombie that is not ours has ended too.
        char path[64], buf[256] = "";
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        if (FILE* f = std::fopen(path, "r")) {
            const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            buf[n] = 0;
            // The program name stands in parentheses and may hold ')' itself, so the last one
            // counts: in "412 (a) b) Z 1" the state letter is the Z after it.
            const char* close = std::strrchr(buf, ')');
            if (close && close[1] == ' ' && close[2] == 'Z') return false;
        }
        return true;
    }
};

std::mutex childrenMx;
std::map<pid_t, std::weak_ptr<ProcessObj>>& children() {
    // Never freed, so a detached reaper can still use the map while static objects are destroyed
    // at exit. The weak pointers leave the lifetime to the handles and the reaper.
    static auto* m = new std::map<pid_t, std::weak_ptr<ProcessObj>>;
    return *m;
}

bool isFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// The file NAME names: as it is, else without a ".EXE" that is not there.
std::string existing(const std::string& name) {
    if (isFile(name)) return name;
    // "SETUP.EXE" is tried as "SETUP"; a name that is just ".exe" is too short to be cut to
    // nothing.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0 &&
        isFile(name.substr(0, name.size() - 4)))
        return name.substr(0, name.size() - 4);
    return {};
}

// A name with a slash is not searched for. Others are tried in our program's folder, the current
// folder and then PATH, and the result may be relative.
std::string findProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return existing(name);
    std::vector<std::string> dirs{programFolder(), "."};
    if (const char* path = std::getenv("PATH"))
        for (const char *at = path, *end; *at; at = *end ? end + 1 : end) {
            end = std::strchr(at, ':');
            if (!end) end = at + std::strlen(at);
            if (end > at) dirs.emplace_back(at, size_t(end - at));
        }
    for (const std::string& d : dirs)
        if (std::string f = existing(d + "/" + name); !f.empty()) return f;
    return {};
}

// The shared pointer keeps the object alive after all handles are closed. The state is set before
// the notify, so that a woken waiter finds done already true.
void reap(std::shared_ptr<ProcessObj> obj) {
    int status = 0;
    while (::waitpid(obj->pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lk(mvxWaitLock());
        // A normal exit with 3 gives 3; a child killed by signal 9 gives 128 + 9 = 137.
        obj->exitCode = WIFEXITED(status)     ? DWORD(WEXITSTATUS(status))
                        : WIFSIGNALED(status) ? DWORD(128 + WTERMSIG(status))
                                              : 1;
        obj->done = true;
    }
    mvxWaitNotify();
    std::lock_guard<std::mutex> lk(childrenMx);
    children().erase(obj->pid);
}

// Marks every descriptor from 3 on close-on-exec (in the child, after fork).
void closeOnExecFrom3() {
#ifdef SYS_close_range
    // The descriptors are marked, not closed, because the error pipe must stay usable until execve
    // succeeds. A kernel that refuses the call leaves the work to the loop below.
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

const char kLineVar[] = "MVX_COMMAND_LINE";

} // namespace

// Null or blank input gives an empty list. The first word follows simpler rules than the rest, and
// an unclosed quote runs to the end of the line.
std::vector<std::string> MvxSplitCommandLine(const char* line) {
    std::vector<std::string> out;
    if (!line) return out;
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p) return out;
    // The program's name: quotes delimit, backslashes stay.
    std::string name;
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            name += *p;
    }
    out.push_back(name);
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        std::string arg;
        quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\')
                    ++n, ++p;
                // Backslashes are special only before a quote: each pair gives one, and an odd one
                // left over makes the quote literal. Three and a quote give \", while two and a
                // quote give one backslash and leave the quote to open or close.
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                // A doubled quote inside quotes is one literal quote and the quoting goes on, so
                // "a""b" yields a"b.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        out.push_back(arg);
    }
    return out;
}

// The line our CreateProcessA gave this process, when it was given to this
// very process (the variable carries the pid, so a grandchild ignores it).
const char* mvxGivenCommandLine() {
    const char* v = std::getenv(kLineVar);
    if (!v) return nullptr;
    char* end = nullptr;
    const long pid = std::strtol(v, &end, 10);
    if (!end || *end != ':' || pid != long(::getpid())) return nullptr;
    // Points into the environment itself, so the caller must not free it.
    return end + 1;
}

BOOL WINAPI CreateProcessA(LPCSTR app, LPSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD, LPVOID env, LPCSTR dir, LPSTARTUPINFOA,
                           LPPROCESS_INFORMATION pi) {
    if ((!app && !cmdLine) || env || !pi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> args = MvxSplitCommandLine(cmdLine ? cmdLine : app);
    const std::string line = cmdLine ? cmdLine : app;
    if (args.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // APP picks the file to run, but argv[0] still comes from the command line when both are
    // given.
    std::string program = findProgram(app ? std::string(app) : args[0]);
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        SetLastError(program.empty() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (program[0] != '/') {
        // Relative to our current folder, not the child's.
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
    }
    struct stat st;
    if (dir && (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }

    // Everything the child needs is made before fork.
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here on.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    // Our own variable is left out, so that the child sees just the one made for it.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kLineVar, sizeof kLineVar - 1) != 0 ||
            (*e)[sizeof kLineVar - 1] != '=')
            envText.emplace_back(*e);
    envText.emplace_back(); // the command line, once the pid is known
    std::vector<char*> envp;
    int fds[2];
    // Close-on-exec makes the pipe tell success from failure: a good execve closes the write end
    // and the parent reads nothing, a failed one sends its errno.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The child's pid is in the variable; reserve its room now.
    envText.back() = std::string(kLineVar) + "=" + std::string(20, ' ') + ":" + line;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* lineVar = envText.back().data();

    // Held until the child is in the map, so that an OpenProcess for the new pid waits and gets
    // this object, not a polling one without the exit code.
    std::unique_lock<std::mutex> lk(childrenMx);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here.
        ::close(fds[0]);
        // The digits are made by hand, since snprintf is not async-signal-safe. Pid 412 is stored
        // as 2, 1, 4 and written out reversed.
        char digits[20];
        int n = 0;
        for (unsigned long v = (unsigned long)::getpid(); v; v /= 10)
            digits[n++] = char('0' + v % 10);
        char* at = lineVar + sizeof kLineVar;
        for (int i = 0; i < 20; ++i)
            at[i] = i < n ? digits[n - 1 - i] : '\0';
        // The pid, then the line moved up against it.
        char* src = lineVar + sizeof kLineVar + 20;
        // The target is never beyond the source, so a forward copy works on the overlap. The
        // result reads like MVX_COMMAND_LINE=412:prog arg.
        char* dst = at + n;
        while ((*dst++ = *src++) != '\0') {
        }
        ::signal(SIGPIPE, SIG_DFL);
        // Blocked and ignored signals survive execve, so the mask is emptied and SIGPIPE put back
        // first.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int err = 0;
        if (dir && ::chdir(dir) != 0) err = errno;
        if (!err) {
            closeOnExecFrom3();
            ::execve(program.c_str(), argv.data(), envp.data());
            err = errno;
        }
        ssize_t w = ::write(fds[1], &err, sizeof err);
        (void)w;
        ::_exit(127);
    }
    ::close(fds[1]);
    int err = 0;
    ssize_t got;
    // Blocks until execve has succeeded or failed. The parent's write end had to be closed before,
    // or the end of file would never come.
    while ((got = ::read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    auto obj = std::make_shared<ProcessObj>(pid, true);
    // No reaper exists yet on this path, so the dead child is collected here and leaves no zombie.
    if (got > 0) {
        lk.unlock();
        int status;
        ::waitpid(pid, &status, 0);
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND
                     : err == EACCES ? ERROR_ACCESS_DENIED
                                     : ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
    // Entered before the reaper starts; otherwise the reaper's erase could come first and leave a
    // stale entry.
    children()[pid] = obj;
    lk.unlock();
    try {
        std::thread(reap, obj).detach();
    } catch (const std::system_error&) {
        // Without a reaper the handle falls back to looking at the pid.
    }
    // Both handles name one object, so a wait on the thread handle is a wait for the process.
    pi->hProcess = mvxAddHandle(obj);
    pi->hThread = mvxAddHandle(obj);
    pi->dwProcessId = DWORD(pid);
    pi->dwThreadId = DWORD(pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD pid) {
    if (pid == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lk(childrenMx);
        auto it = children().find(pid_t(pid));
        if (it != children().end())
            if (auto obj = it->second.lock()) return mvxAddHandle(obj);
    }
    auto obj = std::make_shared<ProcessObj>(pid_t(pid), false);
    if (!obj->alive()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return mvxAddHandle(obj);
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto p = mvxGetHandleAs<ProcessObj>(process, KKind::Process);
    if (!p || !exitCode) {
        if (p) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lk(mvxWaitLock());
    // Refreshes the state of a foreign process by looking at its pid; for a child it changes
    // nothing.
    p->tryWait(0);
    *exitCode = p->exitCode;
    return TRUE;
}

DWORD WINAPI GetCurrentProcessId() {
    return DWORD(::getpid());
}

HANDLE WINAPI GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(intptr_t(-1));
}

BOOL WINAPI OpenProcessToken(HANDLE, DWORD, HANDLE* token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = reinterpret_cast<HANDLE>(intptr_t(-2));
    return TRUE;
}

BOOL WINAPI LookupPrivilegeValueA(LPCSTR, LPCSTR name, PLUID luid) {
    if (!name || !luid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    luid->LowPart = 19; // any value: nothing checks it
    luid->HighPart = 0;
    return TRUE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES,
                                  LPDWORD returnSize) {
    if (returnSize) *returnSize = 0;
    // Windows callers read the last error even after TRUE, to learn whether every privilege was
    // granted, so it must be cleared.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason) {
    std::string dir;
    if (!mvxRuntimePath(nullptr, dir)) return FALSE;
    const std::string path = dir + "/exitwindows.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    char line[40];
    // Flags 2 and reason 0 append the line "2 0", both in hex.
    const int n = std::snprintf(line, sizeof line, "%x %x\n", flags, reason);
    const bool ok = ::write(fd, line, size_t(n)) == n;
    ::close(fd);
    return ok ? TRUE : FALSE;
}
