/*
 * Holds the process-wide language, registry root and options, and works out the paths and texts
 * that depend on them. dfLoadRegRoot has to run before anything opens a key, since dfRootDir and
 * the registration code build on the root it picks. Parsing a command line only returns the
 * options; storing them and applying the language is left to the caller.
 */
#include "dfsettings.h"

#include <instargs.h>
#include <mvxmfc.h>
#include <utilpath.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

int dfLangOffset = 10000;
HKEY dfRegRoot = HKEY_LOCAL_MACHINE;
DfOptions dfOptions;

const char kDfSettingsKey[] = "Software\\ORQ Electronics Tools\\Installer\\Settings";
const char kDfDidavoKey[] = "Software\\ORQ Electronics Tools\\DIDAVO";

std::string dfJoinArgs(int argc, char** argv) {
    return instJoinArgs(argc, argv);
}

DfOptions dfParseCommandLine(const std::string& line) {
    std::vector<std::string> tokens;
    std::string cur;
    // The second flag records that a token has begun, so an empty pair of quotes still makes a
    // token. Quotes may start inside one: /X"a b" is the single token /Xa b, with the package "a
    // b".
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
            if (any) tokens.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) tokens.push_back(cur);

    DfOptions o;
    for (const std::string& t : tokens) {
        if (t.size() < 2 || t[0] != '/') continue;
        const std::string value = t.substr(2);
        switch (std::toupper(static_cast<unsigned char>(t[1]))) {
        case 'A':
            o.automatic = true;
            break;
        case 'B':
            o.askInAuto = true;
            break;
        case 'F':
            o.floppy = false;
            break;
        case 'O':
            o.oFlag = true;
            break;
        case 'L':
            // The value must be exactly one letter: /Le selects English, while /LEN changes
            // nothing.
            if (value.size() == 1 && std::toupper(static_cast<unsigned char>(value[0])) == 'J')
                o.lang = 0;
            else if (value.size() == 1 && std::toupper(static_cast<unsigned char>(value[0])) == 'E')
                o.lang = 10000;
            break;
        case 'X':
            o.package = value;
            break;
        default:
            break;
        }
    }
    return o;
}

int dfLocaleLangOffset() {
    return instLocaleLangOffset();
}

std::string dfIniPath() {
    const std::string p = utilProgramPath();
    if (p.empty()) return {};
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    // A dot counts only behind the last slash: "/opt/devsetup.exe" gives "/opt/devsetup.INI", but
    // "/opt/v1.2/devsetup" gets ".INI" appended.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return p.substr(0, dot + 1) + "INI";
    return p + ".INI";
}

void dfLoadRegRoot(const std::string& ini) {
    const UINT v = GetPrivateProfileIntA("Options", "RegRoot", 2, ini.c_str());
    // Only 1 selects the current user; a missing entry or another number means the local machine.
    dfRegRoot = v == 1 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::string dfRootDir() {
    HKEY key{};
    if (RegOpenKeyExA(dfRegRoot, kDfSettingsKey, 0,
                      KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
        return {};
    std::string out;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, "RootDir", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
        // The stored size may or may not include a terminator; assigning from c_str ends the text
        // at the first zero byte either way.
        std::string buf(size, '\0');
        if (RegQueryValueExA(key, "RootDir", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                             &size) == ERROR_SUCCESS)
            out.assign(buf.c_str());
    }
    RegCloseKey(key);
    return out;
}

std::string dfArchiveRoot() {
    std::string base;
    // An empty XDG_DATA_HOME counts as unset, as the XDG base directory rules ask.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"))
        base = std::string(h) + "/.local/share";
    return base + "/ORQ Electronics Tools/devsetup";
}

std::string dfString(UINT id) {
    char buf[1024];
    // With the offset 10000, ID 5 loads string 10005. A string that is not found gives an empty
    // text, not an error.
    const int n = LoadStringA(nullptr, UINT(dfLangOffset) + id, buf, sizeof buf);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

int dfMessageBox(HWND owner, const std::string& text, UINT type) {
    return MessageBoxA(owner, text.c_str(), "devsetup", type);
}
