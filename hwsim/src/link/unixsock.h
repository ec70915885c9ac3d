// bind() to a Unix socket path, also one longer than sun_path allows.
#pragma once
#include <string>

namespace hwsim {
int bindUnix(int fd, const std::string& path);
int connectUnix(int fd, const std::string& path);
} // namespace hwsim
