/*
 * Rebuilds a single command line from argv, and maps the user's registry locale to the offset
 * between Japanese and English resource ids.
 */
#include "instargs.h"

#include <mvxmfc.h>

#include <cstring>

std::string instJoinArgs(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i > 1) line += ' ';
        if (a.find_first_of(" \t\n") != std::string::npos && a.find('"') == std::string::npos) {
            // The option letter stays in front of the quotes: /X"a b".
            size_t at = a.size() >= 2 && a[0] == '/' ? 2 : 0;
            // With at = 2, /Xa b becomes /X"a b"; with at = 0, a b becomes "a b".
            a = a.substr(0, at) + '"' + a.substr(at) + '"';
        }
        line += a;
    }
    return line;
}

int instLocaleLangOffset() {
    HKEY key{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 10000;
    char buf[261] = "";
    // One byte is held back so the terminator added below fits even if the stored string lacks
    // one.
    DWORD type = 0, size = sizeof buf - 1;
    const LONG rc =
        RegQueryValueExA(key, "Locale", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return 10000;
    buf[size < sizeof buf ? size : sizeof buf - 1] = 0;
    return std::strcmp(buf, "00000411") == 0 ? 0 : 10000;
}
