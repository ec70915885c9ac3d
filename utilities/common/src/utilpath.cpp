#include "utilpath.h"

#include <windows.h>

#include <mutex>

namespace {

std::mutex g_mx;
std::string g_override;

} // namespace

std::string utilProgramPath() {
    {
        std::lock_guard<std::mutex> lk(g_mx);
        if (!g_override.empty()) return g_override;
    }
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string utilProgramName() {
    const std::string p = utilProgramPath();
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::string utilProfilePath() {
    return utilProgramPath() + ".INI";
}

void utilSetProgramPath(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_mx);
    g_override = path;
}
