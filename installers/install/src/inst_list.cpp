#include "inst_list.h"

#include <instprofile.h>

#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

int instLangOffset = 10000;

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string profile(const char* section, const char* key, const char* def, DWORD size,
                    const std::string& file) {
    std::vector<char> buf(size + 1, 0);
    GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    return buf.data();
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The lines of SECTION that are neither empty nor comments, in file order.
std::vector<std::string> sectionLines(const std::string& file, const char* section) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const std::string t = trim(line);
        if (!t.empty() && t[0] == '[') {
            const size_t close = t.find(']');
            inside = close != std::string::npos &&
                     strcasecmp(t.substr(1, close - 1).c_str(), section) == 0;
            continue;
        }
        if (inside && !t.empty() && line[0] != ';') lines.push_back(line);
    }
    return lines;
}

void stop(const std::string& text) {
    MessageBoxA(HWND(), text.c_str(), "install", MB_OK | MB_ICONSTOP);
}

std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The product numbers of a comma-separated list.
std::vector<unsigned> numbers(const std::string& text) {
    std::vector<unsigned> out;
    size_t at = 0;
    while (at <= text.size() && out.size() < kInstListMax) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string f = trim(text.substr(at, comma - at));
        char* end = nullptr;
        const unsigned long n = std::strtoul(f.c_str(), &end, 10);
        if (!f.empty() && f[0] != '-' && end && *end == 0) out.push_back(unsigned(n));
        at = comma + 1;
    }
    return out;
}

} // namespace

std::string FindInstallList(const std::string& dir) {
    if (exists(dir + "INSTALL.INI")) return dir + "INSTALL.INI";
    const std::string own = dir + (instLangOffset ? "INSTALL_E.INI" : "INSTALL_J.INI");
    return exists(own) ? own : std::string();
}

void ReadInstallFlags(InstallList& l) {
    l.devicePart = true;
    l.qv = false;
    if (l.path.empty()) return;
    l.devicePart = !profile("CD", "devsetup", "", 260, l.path).empty();
    // Present, whatever its value.
    l.qv = profile("CD", "QV", "\x01", 260, l.path) != "\x01";
}

int ReadLangKey(const char* section, const char* key, char* buf, DWORD size, const char* file) {
    int n = int(GetPrivateProfileStringA(section, key, "", buf, size, file));
    if (n > 0) return n;
    const std::string other = std::string(key) + (instLangOffset ? "_eg" : "_jp");
    return int(GetPrivateProfileStringA(section, other.c_str(), "", buf, size, file));
}

int ReadInstallIni(InstallList& l) {
    l.products.clear();
    if (l.path.empty()) return -1;
    const std::string& ini = l.path;
    l.base = profile("CD", "BASE", "", 250, ini);
    if (l.base.empty()) {
        stop("INSTALL.INI: no BASE");
        return -1;
    }
    l.spName = profile("CD", "SP_ProductName", "", 250, ini);
    l.devsetup = profile("CD", "devsetup", "devsetup.EXE", 260, ini);
    const int width = int(GetPrivateProfileIntA("CD", "ProductColumnSize", 300, ini.c_str()));
    l.columnSize = width >= 1 && width <= 500 ? width : 300;
    const UINT wait = GetPrivateProfileIntA("CD", "InexecWait", 10, ini.c_str());
    l.inexecLimitMs = DWORD(wait >= 1 && wait <= 1440 ? wait : 10) * 60 * 1000;
    l.toolRoot = profile("CD", "ToolRoot", "Program Files", 50, ini);
    l.localFlag = profile("CD", "LocalFlag", "4", 10, ini);

    for (const std::string& line : sectionLines(ini, "Package")) {
        const int n = std::atoi(trim(line).c_str());
        const std::string sect = "Package" + std::to_string(n);
        const std::string path = profile(sect.c_str(), "Path", "", 260, ini);
        if (path.empty()) {
            stop("INSTALL.INI: no PATH");
            return -1;
        }
        const std::string menu = profile(sect.c_str(), "Menu", "0", 260, ini);
        const bool allOff = profile(sect.c_str(), "Default", "", 260, ini) == "0";
        const size_t first = l.products.size();
        std::vector<std::pair<std::vector<unsigned>, std::vector<unsigned>>> links;
        for (unsigned i = 0;; ++i) {
            // [ProductN_I]
            const std::string section = "Product" + std::to_string(n) + "_" + std::to_string(i);
            char buf[1024] = "";
            if (ReadLangKey(section.c_str(), "Product", buf, sizeof buf, ini.c_str()) <= 0) break;
            ProductRecord r;
            r.package = n;
            r.name = buf;
            r.path = l.programDir + slashes(path);
            r.menu = menu;
            buf[0] = 0;
            if (ReadLangKey(section.c_str(), "FileSize", buf, sizeof buf, ini.c_str()) <= 0) {
                stop("INSTALL.INI: no FileSize");
                return -1;
            }
            char size[16];
            std::snprintf(size, sizeof size, "%u",
                          unsigned(std::strtoull(buf, nullptr, 10) / 1000));
            r.size = size;
            r.defaultFlag = "0";
            if (!allOff) {
                buf[0] = 0;
                ReadLangKey(section.c_str(), "DefaultFlag", buf, sizeof buf, ini.c_str());
                r.defaultFlag = buf[0] ? std::string(buf) == "1" ? "1" : "0" : "1";
            }
            buf[0] = 0;
            ReadLangKey(section.c_str(), "PProduct", buf, sizeof buf, ini.c_str());
            std::vector<unsigned> parents = numbers(buf);
            buf[0] = 0;
            ReadLangKey(section.c_str(), "SubProduct", buf, sizeof buf, ini.c_str());
            links.emplace_back(parents, numbers(buf));
            for (unsigned e = 0;; ++e) {
                char line[1024] = "";
                if (ReadIndexedKey(section.c_str(), "Explain", e, "", line, sizeof line,
                                   ini.c_str()) <= 0)
                    break;
                r.explain += (e ? "\r\n" : "") + std::string(line);
            }
            r.launch = profile(section.c_str(), "Launch", "", 260, ini);
            l.products.push_back(r);
        }
        // Numbers of the same package; one past its products is ignored.
        const size_t count = l.products.size() - first;
        for (size_t k = 0; k < count; ++k) {
            for (unsigned i : links[k].first)
                if (i < count) l.products[first + k].parents.push_back(unsigned(first + i));
            for (unsigned i : links[k].second)
                if (i < count) l.products[first + k].subs.push_back(unsigned(first + i));
        }
    }
    return 0;
}

int ReadDevicePackages(InstallList& l) {
    l.packages.clear();
    l.devices.clear();
    if (l.path.empty()) return -1;
    for (const std::string& line : sectionLines(l.path, "DF")) {
        const size_t semi = line.find(';');
        const std::string dir = slashes(trim(line.substr(0, semi)));
        DevicePackage p;
        p.comment = semi == std::string::npos ? std::string() : line.substr(semi + 1);
        const std::string folder = l.programDir + dir + (dir.empty() ? "" : "/");
        std::string name;
        if (instLangOffset) {
            p.description = folder + "__CSETUP.INI";
            name = profile("ToolInfo", "Name", "", 200, p.description);
        }
        if (name.empty()) {
            p.description = folder + "ORQSETUP.INI";
            name = profile("ToolInfo", "Name", "", 200, p.description);
        }
        if (name.empty()) {
            stop("DF ORQSETUP.INI: no file");
            return -1;
        }
        const size_t comma = name.find(',');
        if (comma == std::string::npos) {
            stop("DF ORQSETUP.INI: illegal NAME=" + name);
            return -1;
        }
        p.code = name.substr(comma + 1);
        const unsigned index = unsigned(l.packages.size());
        std::vector<std::string> chips;
        for (unsigned r = 0;; ++r) {
            const std::string sect = "Regist" + std::to_string(r);
            if (profile(sect.c_str(), "Regist", "", 200, p.description).empty()) break;
            for (unsigned k = 1;; ++k) {
                char value[200] = "";
                if (ReadIndexedKey(sect.c_str(), "Key", k, "", value, sizeof value,
                                   p.description.c_str()) <= 0)
                    break;
                const std::string v = value;
                const size_t c = v.find(',');
                if (c == std::string::npos) {
                    stop("DF ORQSETUP.INI: illegal KEY=" + v);
                    return -1;
                }
                const std::string chip = v.substr(0, c);
                bool taken = false;
                for (const std::string& t : chips)
                    taken = taken || t == chip;
                if (taken) continue;
                chips.push_back(chip);
                l.devices.push_back({chip, index});
            }
        }
        p.devices = " ";
        for (size_t i = 0; i < chips.size(); ++i) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%-14s", chips[i].c_str());
            p.devices += cell;
            if (i % 4 == 3) p.devices += "\r\n ";
        }
        l.packages.push_back(p);
    }
    return 0;
}

std::string FormatThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string GetToolRootDir(const std::string& toolRoot, bool& noTools) {
    const bool old = toolRoot == "ORQTools32";
    const char* key = old ? "Software\\ORQ Tools\\Installer\\Settings"
                          : "Software\\ORQ Electronics Tools\\Installer\\Settings";
    HKEY k{};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
        char buf[261] = "";
        DWORD type = 0, size = 260;
        const LONG rc =
            RegQueryValueExA(k, "RootDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(k);
        if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && buf[0]) {
            buf[size < sizeof buf ? size : sizeof buf - 1] = 0;
            noTools = false;
            return buf;
        }
    }
    noTools = true;
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/')
        data = x;
    else if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        data = std::string(h) + "/.local/share";
    else
        return {};
    return data + (old ? "/ORQTools32" : "/ORQ Electronics Tools");
}

unsigned GetDiskFreeKB(const std::string& path) {
    if (path.empty() || path[0] != '/') return 0;
    std::string p = path;
    while (!exists(p)) {
        const size_t slash = p.find_last_of('/');
        if (slash == std::string::npos || p == "/") return 0;
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
    struct statvfs st;
    if (::statvfs(p.c_str(), &st) != 0) return 0;
    const unsigned long long kb = (unsigned long long)st.f_bavail * st.f_frsize >> 10;
    return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(kb);
}
