// A product set-up program for the installer's tests, copied as
// <package>/SETUP.EXE. It appends its command line and the hand-shake
// file's [MODE] to SETUP.LOG beside it, then runs SETUP.SCRIPT beside it,
// one command a line:
//   write SECTION KEY VALUE   a key of the hand-shake file (VALUE may be empty)
//   remove SECTION KEY        deletes the key
//   sleep MS                  clock milliseconds
//   until FILE                sleeps until FILE exists (a test's end)
//   spawn                     the rest of the script runs in a child that
//                             lives on; this program ends at once
//   reg NAME VALUE            a value of the installer's settings key, as a
//                             product set-up does ("RootDir", "Group")
//   exit N                    ends with code N (default 0)
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string folder() {
    char buf[4096];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string p(buf, n);
    return p.substr(0, p.rfind('/'));
}

std::string handshake() {
    char dir[300] = "";
    GetWindowsDirectoryA(dir, sizeof dir);
    return std::string(dir) + "/VURIRAVE.INI";
}

void record(const std::string& dir, const std::string& hs) {
    std::ofstream log(dir + "/SETUP.LOG", std::ios::app);
    log << "cmdline " << GetCommandLineA() << "\n";
    std::vector<char> buf(8192, 0);
    const DWORD n = GetPrivateProfileSectionA("MODE", buf.data(), DWORD(buf.size()), hs.c_str());
    for (const char* p = buf.data(); p < buf.data() + n && *p; p += std::strlen(p) + 1)
        log << "mode " << p << "\n";
    log << "end\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = folder(), hs = handshake();
    size_t from = 0;
    if (argc == 3 && std::strcmp(argv[1], "--from") == 0)
        from = size_t(std::atoi(argv[2]));
    else
        record(dir, hs);
    std::vector<std::string> script;
    std::ifstream in(dir + "/SETUP.SCRIPT");
    for (std::string l; std::getline(in, l);)
        script.push_back(l);
    for (size_t i = from; i < script.size(); ++i) {
        std::istringstream s(script[i]);
        std::string cmd, a, b, rest;
        s >> cmd >> a;
        if (cmd == "write" || cmd == "remove") {
            s >> b;
            std::getline(s >> std::ws, rest);
            WritePrivateProfileStringA(a.c_str(), b.c_str(),
                                       cmd == "write" ? rest.c_str() : nullptr, hs.c_str());
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, hs.c_str());
        } else if (cmd == "sleep") {
            Sleep(DWORD(std::atoi(a.c_str())));
        } else if (cmd == "until") {
            std::getline(s, rest);
            while (!std::ifstream(a + rest))
                Sleep(50);
        } else if (cmd == "spawn") {
            std::string line = "\"" + dir + "/SETUP.EXE\" --from " + std::to_string(i + 1);
            STARTUPINFOA si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi))
                return 3;
            return 0;
        } else if (cmd == "reg") {
            std::getline(s >> std::ws, rest);
            HKEY k{};
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                "Software\\ORQ Electronics Tools\\Installer\\Settings", 0, nullptr,
                                0, KEY_WRITE, nullptr, &k, nullptr) == ERROR_SUCCESS) {
                RegSetValueExA(k, a.c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(rest.c_str()), DWORD(rest.size() + 1));
                RegCloseKey(k);
            }
        } else if (cmd == "exit") {
            return std::atoi(a.c_str());
        }
    }
    return 0;
}
