// The installation folders: from the registry, or beside the kernel library.
#include "err_codes.h"
#include "mvxcore.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace {

struct DbKey {
    const char* ours;      // the key the kernel reads first
    const char* installer; // where the installers register the same value
    const char* value;
};
const DbKey kRootKey = {"SOFTWARE\\ORQ Tools\\Installer\\Settings",
                        "SOFTWARE\\ORQ Electronics Tools\\Installer\\Settings", "RootDir"};
const DbKey kDeviceKey = {"SOFTWARE\\ORQ Tools\\DIDAVO\\ZJQ0.DEV",
                          "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.DEV", "Dir"};

// The first of the keys that opens, machine-wide before per user: its value
// (empty when missing) and 0, or 0xA003 when none opens or the value does
// not fit.
ErrCode readKey(const DbKey& k, char* out) {
    for (const char* sub : {k.ours, k.installer})
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            HKEY key{};
            if (RegOpenKeyExA(root, sub, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            char buf[MAX_PATH] = "";
            DWORD type = 0, size = sizeof buf - 1;
            const LONG rc =
                RegQueryValueExA(key, k.value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
            RegCloseKey(key);
            if (rc == ERROR_MORE_DATA) return kCmnBadSrcPath;
            if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
                buf[size < sizeof buf ? size : sizeof buf - 1] = 0;
                strcpy(out, buf);
            }
            return 0;
        }
    return kCmnBadSrcPath;
}

// The folder of the kernel library, without its last separator.
ErrCode libraryDir(char* out) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(GetModuleHandleA("mvxcore"), path, sizeof path);
    if (n == 0 || n >= sizeof path) return kCmnBadSrcPath;
    char* slash = strrchr(path, '/');
    if (!slash) return kCmnBadSrcPath;
    *slash = 0;
    strcpy(out, path);
    return 0;
}

} // namespace

MVX_API ErrCode CmnGetDbDir(int16_t kind, char* out) {
    if (!out) return kCmnBadArg;
    *out = 0;
    switch (kind) {
    case 0:
        return readKey(kRootKey, out);
    case 5:
        return readKey(kDeviceKey, out);
    case 1:
    case 2:
    case 3:
    case 4:
        break;
    default:
        return 0;
    }
    char dir[MAX_PATH];
    if (ErrCode rc = libraryDir(dir)) return rc;
    if (kind == 2) {
        strcpy(out, dir);
        return 0;
    }
    static const char* const kSibling[] = {"DOC", nullptr, "LIB", "HLP"};
    const size_t len = strlen(dir);
    dir[len >= 3 ? len - 3 : 0] = 0;
    strcpy(out, dir);
    strcat(out, kSibling[kind - 1]);
    return 0;
}
