#include "inst_handshake.h"

#include <unistd.h>

#include <cstdlib>

namespace {

std::string answer(const char* key, const std::string& file) {
    char buf[250] = "";
    GetPrivateProfileStringA("RETURN", key, "", buf, sizeof buf, file.c_str());
    return buf;
}

} // namespace

std::string HandshakePath() {
    char dir[257] = "";
    const UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return {};
    return std::string(dir) + "/VURIRAVE.INI";
}

bool WriteHandshakeMode(const InstallList& l, size_t first, size_t end, const std::string& dest,
                        const std::string& file) {
    const char* f = file.c_str();
    bool any = false;
    for (size_t k = first; k < end && k < l.products.size(); ++k) {
        const bool ticked = l.products[k].defaultFlag == "1";
        any = any || ticked;
        WritePrivateProfileStringA("MODE", ("Product" + std::to_string(k - first)).c_str(),
                                   ticked ? "1" : "0", f);
    }
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, f);
    if (!any) {
        unlink(f);
        return false;
    }
    WritePrivateProfileStringA("MODE", "BASE", l.base.c_str(), f);
    WritePrivateProfileStringA("MODE", "SP_ProductName", l.spName.c_str(), f);
    WritePrivateProfileStringA("MODE", "DIR", dest.c_str(), f);
    WritePrivateProfileStringA("MODE", "License", l.localFlag.c_str(), f);
    WritePrivateProfileStringA("MODE", "MENU",
                               first < l.products.size() ? l.products[first].menu.c_str() : "0", f);
    return true;
}

SetupAnswer ReadSetupAnswer(const std::string& file) {
    SetupAnswer a;
    std::string installed = answer("INSTALL2", file);
    if (installed.empty()) installed = answer("INSTALL", file);
    a.installed = std::atoi(installed.c_str()) == 1;
    a.done = !answer("DONE2", file).empty() || !answer("DONE", file).empty();
    a.reboot = !answer("REBOOT2", file).empty() || !answer("REBOOT", file).empty();
    return a;
}

std::string SetupCommandLine(const std::string& path, bool earlierInstalled) {
    return "\"" + path + "/SETUP.EXE\" /z\"-a" + (earlierInstalled ? "2" : "1") + "\" /runas";
}
