// The security ID code: what is sent, the chip's answer, and the user-only
// store of the accepted code. No code is ever written to a log or a message.
#include "connect.h"

#include "msg/msgreport.h"

#include <idsetting.h>

#include <mvxcore.h>
#include <mvxerr.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Finds the ID code for an on-chip debug board, sends it and turns the chip's answer into a result
// for the caller. appCheckIdCode first reads from the device file whether a code is wanted, then
// takes one from idCodeToSend, which prefers the user's stored code to the default in the
// program's folder. idStoreWrite and idStoreRead share the path from idStorePath and the one-line
// format, and both refuse a code that idCodeValid rejects.
bool validCode(const std::string& s) {
    return idCodeValid(s);
}

// The program's folder (mvxgui.ini lies there).
std::string programFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string p = exe;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// The folder of the registry file.
std::string userFolder() {
    // The variable names a file, so its last part is cut off: "/a/b/reg" gives "/a/b". An empty
    // value counts as unset.
    if (const char* r = getenv("MVX_REGISTRY"); r && *r) {
        std::string p = r;
        const size_t slash = p.rfind('/');
        return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
    }
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/mvx";
    const char* h = getenv("HOME");
    return std::string(h && *h ? h : "/tmp") + "/.config/mvx";
}

} // namespace

std::string idStorePath() {
    return userFolder() + "/idcode";
}

bool idStoreRead(std::string& code) {
    code.clear();
    const std::string path = idStorePath();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    char buf[64] = {};
    // Stays -1 when the checks on the file fail, which then ends like an unreadable file.
    ssize_t n = -1;
    // Only a file of the user's that nobody else may read counts.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return false;
    std::string s(buf, size_t(n));
    // Drops the line end that idStoreWrite adds, which would otherwise be part of the code.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    if (!validCode(s)) return false;
    code = s;
    return true;
}

bool idStoreWrite(const std::string& code) {
    if (!validCode(code)) return false;
    const std::string path = idStorePath();
    mkdir(userFolder().c_str(), 0700);
    // The temporary file lies in the target's own folder, so rename can replace the old store in
    // one step.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fchmod(fd, 0600);
    const std::string line = code + "\n";
    // The data is flushed before the rename, and a short write counts as a failure that leaves the
    // old store as it was.
    const bool ok = write(fd, line.data(), line.size()) == ssize_t(line.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string idCodeToSend() {
    std::string code;
    if (idStoreRead(code)) return code;
    return idDefaultCode(programFolder());
}

// Returns 0 to go on, -1 after a refusal or an error, and 1 for an answer state outside 1 to 3.
int appCheckIdCode(const char* devfile) {
    if (!appIsOcdBoard()) return 0;
    uint8_t ev[8] = {};
    int rc = DevGetEV(devfile, ev);
    if (rc == kDevNoTag) return 0; // a chip without the section asks for no code
    // With bit 1 of the fourth byte clear, the chip wants no code.
    if (rc == 0 && !(ev[3] & 0x02)) return 0;
    uint16_t state = 0;
    if (rc == 0) {
        uint8_t code[11];
        idCodeToBytes(idCodeToSend(), code);
        rc = CfgRsuReadEnable(1, code, &state);
        if (rc == 0 && state != 1) {
            // State 1 is acceptance. After another state the call is repeated with 0 as its first
            // argument, and that second answer picks the message.
            rc = CfgRsuReadEnable(0, code, &state);
            if (rc == 0) {
                memset(code, 0, sizeof code);
                switch (state) {
                case 1: return 0;
                case 2: msgReport(62986, nullptr, nullptr, MB_OK); return -1;
                case 3: msgReport(62987, nullptr, nullptr, MB_OK); return -1;
                default: msgReport(62979, nullptr, nullptr, MB_OK); return 1;
                }
            }
        }
        memset(code, 0, sizeof code);
    }
    // These two driver codes let the session go on; other errors, DevGetEV's included, are
    // reported.
    if (rc != 0 && rc != kDrvNotSupported && rc != kDrvBadCondition) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return -1;
    }
    return 0;
}
