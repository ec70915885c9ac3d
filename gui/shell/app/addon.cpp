// The add-on manager: a table of 20 slots filled from the first, the
// libraries' numbered entries, and the messages that come back from them.
#include "addon.h"

#include "app.h"
#include "frame.h"
#include "globals.h"
#include "res/shell_ids.h"

#include "evt_addon.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// Add-ons call addonCallback through a pointer that addonLoadAll stores in their own data, so its
// signature must not drift from that type.
static_assert(std::is_same_v<decltype(&addonCallback), MvxAddonCallbackFn>,
              "the callback has the add-ons' calling form");

namespace {

struct Slot {
    HMODULE module = nullptr;
    // Null for an add-on without that entry; it stays loaded but gets no broadcasts.
    MvxAddonNotifyFn notify = nullptr;
};
// Used slots have no gap between them: the loops over the table take the first null module as its
// end.
Slot g_slots[ADDON_SLOTS];
// The scroll-bar metrics an add-on stored (-1: the system's).
int32_t g_hScrollHeight = -1;
// Both are set by op 1 of addonGuiState and read back by op 0, where any negative value gives the
// system's metric.
int32_t g_vScrollWidth = -1;

const char kProductKey[] = "MorvexG";
// Registry data and folder entries: at most 259 characters of path.
constexpr size_t kPathMax = 260;

FARPROC entry(HMODULE m, int ordinal) {
    return GetProcAddress(m, reinterpret_cast<LPCSTR>(uintptr_t(ordinal)));
}

// PATH must hold a slash: "/a/b.so" gives "/a", and "/b.so" gives "/" rather than an empty string.
std::string dirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string currentDir() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The add-on candidates: the registry list's paths, else the folder's files.
// FAILED is set when the program's own path gives no folder above.
std::vector<std::string> candidates(bool* fromRegistry, bool* failed) {
    std::vector<std::string> out;
    *fromRegistry = false;
    *failed = false;
    const CString key = appGetRegRoot() + kProductKey + "\\AddOns";
    HKEY hk = nullptr;
    // The key's mere existence decides: with an empty list in it, the folder is not searched.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hk) == ERROR_SUCCESS) {
        *fromRegistry = true;
        for (DWORD i = 0; i < ADDON_SLOTS; ++i) {
            char name[256];
            DWORD nameLen = sizeof name;
            char data[kPathMax] = "";
            DWORD type = 0, dataLen = sizeof data;
            const LONG rc = RegEnumValueA(hk, i, name, &nameLen, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataLen);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            // A value that is no path (too long, not a text) still uses its try.
            if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) data[0] = '\0';
            // Registry text may lack its terminator, and a value too long reports its full length:
            // 300 is cut to index 259 here, inside the buffer.
            data[std::min<size_t>(dataLen, kPathMax - 1)] = '\0';
            out.push_back(data);
        }
        RegCloseKey(hk);
        return out;
    }
    char exe[PATH_MAX] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string above = exe;
    // Drops the file name, then its folder: "/opt/x/bin/prog" becomes "/opt/x", and the search
    // goes to "/opt/x/addon".
    for (int cut = 0; cut < 2; ++cut) {
        const size_t slash = above.rfind('/');
        if (slash == std::string::npos) {
            *failed = true;
            return out;
        }
        above.resize(slash);
    }
    const std::string folder = above + "/addon";
    if (DIR* d = opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            const size_t n = strlen(e->d_name);
            // Any letter case of the ending counts; a file named just ".so" does not.
            if (n > 3 && strcasecmp(e->d_name + n - 3, ".so") == 0) names.push_back(e->d_name);
        }
        closedir(d);
        std::sort(names.begin(), names.end()); // a stable order of the search
        for (const std::string& n : names)
            out.push_back(folder + "/" + n);
    }
    return out;
}

} // namespace

// Returns 0 or the code that stopped the start. An add-on's init result of 0 keeps it, 1 ends the
// search, and another value drops it and goes on. LAST starts again at 0 with each library that
// loads, so results 0, 5, 0 keep two add-ons, while 0, 5 unload everything and return 5.
int addonLoadAll() {
    bool fromRegistry = false, failed = false;
    const std::vector<std::string> paths = candidates(&fromRegistry, &failed);
    if (failed) return 1;
    const std::string home = currentDir();
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    int last = 0;
    int slot = 0;
    for (size_t i = 0; i < paths.size() && i < ADDON_SLOTS; ++i) {
        std::string path = paths[i];
        if (path.empty()) continue;
        // Libraries beside the add-on are found from its folder.
        if (path.find('/') != std::string::npos) {
            // Made absolute from the starting folder, because the chdir below moves the current
            // one and the next relative path would be looked up from there.
            if (path[0] != '/' && !home.empty()) path = home + "/" + path;
            if (fromRegistry && chdir(dirOf(path).c_str()) != 0) {
                // The folder is missing: the load below fails as well.
            }
        }
        HMODULE m = LoadLibraryA(path.c_str());
        if (!m) continue;
        last = 0;
        auto init = reinterpret_cast<MvxAddonInitFn>(entry(m, MVXADDON_ORD_INIT));
        if (!init) {
            FreeLibrary(m);
            continue;
        }
        // The add-on gets its path as listed, not the absolute one made above.
        last = init(instance, 0, 0, paths[i].c_str());
        if (last == 0) {
            // The callback is stored only after init has succeeded, so an add-on cannot call back
            // through it during init.
            if (auto* var =
                    reinterpret_cast<MvxAddonCallbackFn*>(entry(m, MVXADDON_ORD_CALLBACK_SLOT)))
                *var = addonCallback;
            g_slots[slot].module = m;
            g_slots[slot].notify =
                reinterpret_cast<MvxAddonNotifyFn>(entry(m, MVXADDON_ORD_NOTIFY));
            // Moves on only for a kept add-on, which closes the gaps of failed ones; it never
            // passes I, so it needs no bound of its own.
            ++slot;
            continue;
        }
        FreeLibrary(m);
        if (last == 1) break;
    }
    if (fromRegistry && !home.empty() && chdir(home.c_str()) != 0) {
        // The folder of before is gone: nothing to go back to.
    }
    if (last != 0) {
        addonUnloadAll();
        return last;
    }
    return 0;
}

int addonBroadcast(UINT msg, WPARAM wp, LPARAM lp) {
    // The window handles replace whatever the caller passed; addonNotifyStarted relies on this and
    // sends zeros.
    if (msg == WM_FR_STARTED) {
        wp = WPARAM(appMainWnd().v);
        lp = LPARAM(appMdiClient().v);
    }
    int answer = 0;
    for (const Slot& s : g_slots) {
        if (!s.module) break;
        // Each add-on is asked, whatever the earlier ones answered; answers 1 and 2 come back as
        // 3.
        if (s.notify) answer |= s.notify(msg, wp, lp);
    }
    return answer;
}

// Clears from the first slot up, so once that one is empty addonCount gives 0 and a broadcast
// reaches nobody, even while later add-ons are still being terminated. Returns how many were
// unloaded.
int addonUnloadAll() {
    int walked = 0;
    for (Slot& s : g_slots) {
        if (!s.module) break;
        ++walked;
        s.notify = nullptr; // nothing reaches an add-on being terminated
        if (auto term = reinterpret_cast<MvxAddonTermFn>(entry(s.module, MVXADDON_ORD_TERM)))
            term();
        FreeLibrary(s.module);
        s.module = nullptr;
    }
    return walked;
}

int addonOnCommand(WPARAM wp, LPARAM lp) {
    // The combined answer must be exactly 1; other bits from another add-on make this 0.
    return addonBroadcast(WM_COMMAND, wp, lp) == 1;
}

int addonCount() {
    int n = 0;
    while (n < ADDON_SLOTS && g_slots[n].module)
        ++n;
    return n;
}

int addonCallback(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND main = appMainWnd();
    switch (msg) {
    case WM_COMMAND:
        // An add-on may trigger only these run commands; any other command is refused with -1.
        switch (wp) {
        case ID_RUN_STOP:
        case ID_RUN_GO:
        case ID_RUN_RETURNOUT:
        case ID_RUN_STEPIN:
        case ID_RUN_NEXTOVER:
        case ID_RUN_CPURESET:
            SendMessageA(main, WM_COMMAND, wp, 0);
            return 0;
        default:
            return -1;
        }
    case WM_FR_BEFORERUN:
    case WM_FR_AFTERSTOP:
    case WM_FR_REFRESH:
    case WM_FR_AFTERDOWNLOAD:
    case WM_FR_AFTERWRITEIN:
    case WM_FR_SHOWSRC:
    case WM_FR_SHOWDASM:
    case WM_FR_SHOWMEM:
    case 1372:
    case WM_FR_ISRUNNING:
    case 1377:
        // Sent, not posted, because the add-on needs the main window's answer.
        return int(SendMessageA(main, msg, wp, lp));
    case WM_FR_CPURESET:
    case WM_FR_EXTCTRL:
    case 1374:
    case 1375:
    case 1376:
        // Returns before the main window handles it, so 0 says nothing about the outcome, and data
        // behind a pointer would have to outlive this call.
        PostMessageA(main, msg, wp, lp);
        return 0;
    case WM_FR_ADDONREQ1:
        return addonEventRequest(int(wp), reinterpret_cast<AddonEvtReq*>(lp));
    default:
        return -1;
    }
}

int addonGuiState(int op, AddonGuiState* rec) {
    // Op 0 fills the record and op 1 applies it, so both need one; 2 and 3 are accepted without a
    // record and change nothing.
    if (op < 0 || op > 3 || ((op == 0 || op == 1) && !rec)) return -1;
    if (op == 0) {
        rec->instance = MVXADDON_GUI_MODULE_TOKEN;
        rec->mainWnd = appMainWnd().v;
        rec->mdiClient = appMdiClient().v;
        rec->activeMdi = guiGetActiveMdiWnd().v;
        rec->activeView = guiGetActiveView().v;
        rec->hScrollHeight =
            g_hScrollHeight >= 0 ? g_hScrollHeight : GetSystemMetrics(SM_CYHSCROLL);
        rec->vScrollWidth = g_vScrollWidth >= 0 ? g_vScrollWidth : GetSystemMetrics(SM_CXVSCROLL);
        uint8_t block[GUI_STATE_BLOCK_SIZE];
        guiGetStateBlock(block);
        // Puts nine values together from 36 bytes, lowest byte first, whatever the machine's own
        // order: 1, 2, 0, 0 gives 513.
        for (int i = 0; i < 9; ++i)
            rec->mode[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
                           uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
        rec->memAddr = guiGetMemWndAddr();
        rec->dasmAddr = guiGetDasmWndAddr();
    } else if (op == 1) {
        guiSetActiveMdiWnd(HWND(rec->activeMdi), HWND(rec->activeView));
        g_hScrollHeight = rec->hScrollHeight;
        g_vScrollWidth = rec->vScrollWidth;
        uint32_t mode[9];
        // A byte copy asks nothing of the record's alignment, and guiSetStateBlock gets an aligned
        // array.
        memcpy(mode, reinterpret_cast<const uint8_t*>(rec) + offsetof(AddonGuiState, mode),
               sizeof mode);
        guiSetStateBlock(mode);
        guiSetMemWndAddr(rec->memAddr);
        guiSetDasmWndAddr(rec->dasmAddr);
    }
    return 0;
}

int addonEventRequest(int request, AddonEvtReq* rec) {
    return dbEvtAddonRequest(request, rec);
}

void addonEvtReqName(const AddonEvtReq* rec, char out[9]) {
    // A name of 8 characters fills its field without a terminator, hence the limit here and the 9
    // bytes of OUT; a null record gives an empty name.
    const size_t n = rec ? strnlen(rec->name, 8) : 0;
    if (n) memcpy(out, rec->name, n);
    out[n] = '\0';
}

void addonAskProjectPath(char* buf) {
    if (!buf) return;
    // BUF must have at least 260 bytes. The end is set before the broadcast for add-ons that read
    // the buffer, and again after it in case one wrote over the last byte.
    buf[kPathMax - 1] = '\0';
    addonBroadcast(WM_FR_ADDONPRJNAME, WPARAM(buf), 0);
    buf[kPathMax - 1] = '\0';
}

void addonNotifyStarted() {
    addonBroadcast(WM_FR_STARTED, 0, 0);
}
