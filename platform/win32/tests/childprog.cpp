// The child of the process tests: writes its command line, its folder, its
// open descriptors above 2 and its arguments to $W32T_OUT, then sleeps
// "sleep=MS" and ends with "exit=N".
#include <windows.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    int code = 0, sleepMs = 0;
    int fds = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (std::atoi(e->d_name) > 2) ++fds;
        closedir(d);
    }
    if (const char* out = std::getenv("W32T_OUT")) {
        std::ofstream f(out);
        char cwd[4096] = "";
        f << GetCommandLineA() << "\n" << (getcwd(cwd, sizeof cwd) ? cwd : "") << "\n";
        f << fds - 1 << "\n"; // the listing's own descriptor aside
        for (int i = 1; i < argc; ++i)
            f << argv[i] << "\n";
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "exit=", 5) == 0) code = std::atoi(argv[i] + 5);
        if (std::strncmp(argv[i], "sleep=", 6) == 0) sleepMs = std::atoi(argv[i] + 6);
    }
    if (sleepMs) usleep(useconds_t(sleepMs) * 1000);
    return code;
}
