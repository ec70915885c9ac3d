// The Win32 stand-in's registry and profile files: any file is read whole
// (every key and value, every section and key), and what is written reads
// back the same.
#include "fuzz_util.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void walk(HKEY key, int depth) {
    char name[512];
    BYTE value[4096];
    for (DWORD i = 0; i < 256; ++i) {
        DWORD len = sizeof name, type = 0, size = sizeof value;
        if (RegEnumValueA(key, i, name, &len, nullptr, &type, value, &size) != ERROR_SUCCESS) break;
        size = sizeof value;
        RegQueryValueExA(key, name, nullptr, &type, value, &size);
    }
    if (depth > 8) return;
    for (DWORD i = 0; i < 256; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub{};
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            walk(sub, depth + 1);
            RegCloseKey(sub);
        }
    }
}

// The part of S from AT up to the next NUL (or the end).
std::string piece(const uint8_t* data, size_t size, size_t& at) {
    std::string s;
    while (at < size && data[at]) s += char(data[at++]);
    if (at < size) ++at;
    return s;
}

// What a profile line can carry: no line breaks, no blanks at either end
// (and, for a value, no quotes: a quoted value reads without them).
std::string profileText(std::string s, const char* drop) {
    std::string out;
    for (char c : s)
        if (c >= 0x20 && c < 0x7F && !std::strchr(drop, c)) out += c;
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = FuzzDir();
    const std::string reg = dir + "/registry.ini", ini = dir + "/profile.ini";
    // Any file as the registry and as a profile.
    FuzzFile("registry.ini", data, size);
    FuzzFile("profile.ini", data, size);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) walk(root, 0);
    static char buf[65536];
    GetPrivateProfileSectionNamesA(buf, sizeof buf, ini.c_str());
    for (const char* s = buf; *s; s += std::strlen(s) + 1) {
        static char sect[65536];
        GetPrivateProfileSectionA(s, sect, sizeof sect, ini.c_str());
        char v[256];
        GetPrivateProfileStringA(s, nullptr, "", v, sizeof v, ini.c_str());
    }

    // Write then read, on empty files: a value of the type the first byte
    // picks, named by the text up to the first NUL.
    std::remove(reg.c_str());
    std::remove(ini.c_str());
    if (size < 1) return 0;
    static const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ};
    const DWORD type = kTypes[data[0] % 5];
    size_t at = 1;
    const std::string name = piece(data, size, at);
    std::string bytes(reinterpret_cast<const char*>(data) + at, size - at);
    if (type == REG_DWORD) bytes.resize(4);
    if (type == REG_SZ || type == REG_EXPAND_SZ) bytes = bytes.substr(0, bytes.find('\0')) + '\0';
    if (type == REG_MULTI_SZ) {
        // Strings of at least one character, the list ended by an empty one.
        std::string list;
        size_t k = 0;
        for (std::string s; k <= bytes.size(); ++k)
            if (k == bytes.size() || bytes[k] == '\0') {
                if (!s.empty()) list += s + '\0';
                s.clear();
            } else {
                s += bytes[k];
            }
        bytes = list + '\0';
    }
    HKEY key{};
    check(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) == ERROR_SUCCESS);
    // A value the registry refuses (a name too long) is not read back.
    const bool set = RegSetValueExA(key, name.c_str(), 0, type,
                                    reinterpret_cast<const BYTE*>(bytes.data()),
                                    DWORD(bytes.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!set) return 0;
    check(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Fuzz", 0, KEY_READ, &key) == ERROR_SUCCESS);
    static BYTE back[1 << 17];
    DWORD got = sizeof back, gotType = 0;
    check(RegQueryValueExA(key, name.c_str(), nullptr, &gotType, back, &got) == ERROR_SUCCESS);
    RegCloseKey(key);
    check(gotType == type && got == bytes.size() && std::memcmp(back, bytes.data(), got) == 0);

    const std::string app = profileText(name, "[]"), k = profileText(bytes, "=[];\""),
                      value = profileText(std::string(reinterpret_cast<const char*>(data), size), "\"'");
    if (app.empty() || k.empty()) return 0;
    check(WritePrivateProfileStringA(app.c_str(), k.c_str(), value.c_str(), ini.c_str()));
    static char read[65536];
    GetPrivateProfileStringA(app.c_str(), k.c_str(), "\x01", read, sizeof read, ini.c_str());
    check(value == read);
    return 0;
}
