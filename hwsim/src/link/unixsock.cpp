/*
 * Binds or connects the caller's socket through a lambda that withSocketPath is given to run on a
 * socket address.
 */
#include "unixsock.h"

#include "mvxdevwire.h"

namespace hwsim {

int bindUnix(int fd, const std::string& path) {
    return mvxwire::withSocketPath(path,
                                   [fd](const sockaddr* a, socklen_t l) { return bind(fd, a, l); });
}

// Nothing here closes fd, also when connect fails; it stays the caller's.
int connectUnix(int fd, const std::string& path) {
    return mvxwire::withSocketPath(
        path, [fd](const sockaddr* a, socklen_t l) { return connect(fd, a, l); });
}

} // namespace hwsim
