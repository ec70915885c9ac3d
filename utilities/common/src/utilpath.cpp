/*
 * Finds the running program's path and derives the caption name and the .INI path from it. A path
 * given to utilSetProgramPath wins over the system's answer, and g_mx guards it.
 */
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
    // Linux paths run far past MAX_PATH: the buffer grows until the path fits.
    for (std::string buf(MAX_PATH, '\0'); buf.size() <= (1u << 16); buf.resize(buf.size() * 2)) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) break;
        // A result that fills the whole buffer may have been cut, so only a shorter one is
        // accepted.
        if (n < buf.size()) return buf.substr(0, n);
    }
    return std::string();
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
