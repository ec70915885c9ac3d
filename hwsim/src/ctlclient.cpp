/*
 * Sends one command line over a Unix socket and blocks until one answer line comes back. Bytes
 * received past that line stay in buffered_ for the next call, and an empty string reports
 * failure.
 */
#include "hwsimctl.h"

#include "link/unixsock.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace hwsim {

HwsimCtl::~HwsimCtl() {
    if (fd_ >= 0) close(fd_);
}

bool HwsimCtl::connect(const std::string& runtimeDir) {
    if (fd_ >= 0) close(fd_);
    // Leftovers of the old connection would otherwise be read as the first answer of the new one.
    buffered_.clear();
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (connectUnix(fd_, runtimeDir + "/hwsim.ctl") != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

std::string HwsimCtl::call(const std::string& line) {
    if (fd_ < 0) return "";
    std::string s = line + "\n";
    if (send(fd_, s.data(), s.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(s.size())) return "";
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string answer = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return answer;
        }
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

bool HwsimCtl::ok(const std::string& line, std::string* rest) {
    std::string a = call(line);
    // "ok MVX0001" passes and yields "MVX0001"; a bare "ok" yields an empty rest; "okay" fails.
    if (a != "ok" && a.rfind("ok ", 0) != 0) return false;
    if (rest) *rest = a.size() > 3 ? a.substr(3) : "";
    return true;
}

} // namespace hwsim
