// The connection check: which ORBPOD this process claims, chosen by the
// INI file's DeviceInstanceID, and the named mutexes that keep other
// programs off it.
#include "pod.h"
#include "pod_internal.h"

#include <ctrc.h>
#include <drvlink.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Makes and keeps the one link of this process. pod_connect runs attempt while g_result is
// kDrvNoLink and otherwise hands back the stored result, so success and the other errors stand
// until pod_disconnect resets it. attempt reads the id, lists the devices that open, lets
// chooseById pick one when an id is given, then creates the command mutex and opens the link while
// holding it. The mutex handles live in globals that outlast the call.
constexpr size_t kPath = 260;
const char kFlag[] = "poddrv hCmdExecutMutexFlag";
const char kFlag2[] = "poddrv hCmdExecutMutexFlag2";
const char kDevice[] = "ZJQ0ORBPOD USB=";

int32_t g_result = kDrvNoLink;
bool g_connected = false;
char g_path[kPath] = {};
HANDLE g_cmd = nullptr, g_flag = nullptr, g_flag2 = nullptr, g_dev = nullptr;

void closeHandle(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// The listed paths (without "\\?\") that open for reading and writing.
int listOpenable(char (*out)[kPath]) {
    if (!ocd_list_devices(&GUID_EXUSB_INTERFACE)) return 0;
    int n = 0;
    for (int i = 0; i < OCD_MAX_DEVICES && *ocd_device_entry(i); ++i) {
        const std::string full = std::string("\\\\?\\") + ocd_device_entry(i);
        HANDLE h =
            CreateFileA(full.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        CloseHandle(h);
        frame_copy_text(out[n++], kPath, ocd_device_entry(i));
    }
    return n;
}

enum class Outcome { Device, None, Busy, Error };

struct Choice {
    Outcome outcome = Outcome::None;
    char path[kPath] = {}; // "\\?\" + the listed path
    char cmdName[kPath + 32] = {};
};

// With a DeviceInstanceID: the mutexes of a driver holding the hardware,
// the listed path that starts with it, and the device mutex.
Choice chooseById(const char* id, char (*list)[kPath], int n) {
    Choice c;
    g_flag2 = CreateMutexA(nullptr, FALSE, kFlag2);
    // CreateMutexA also succeeds for a name that exists and tells so through GetLastError alone.
    // The error has to be read before the next call replaces it, which is why the two creations
    // are not grouped.
    const bool flag2Existed = g_flag2 && GetLastError() == ERROR_ALREADY_EXISTS;
    g_flag = g_flag2 ? CreateMutexA(nullptr, FALSE, kFlag) : nullptr;
    const bool flagExisted = g_flag && GetLastError() == ERROR_ALREADY_EXISTS;
    auto closeFlags = [] {
        closeHandle(g_flag);
        closeHandle(g_flag2);
    };
    if (!g_flag2 || !g_flag) {
        closeFlags();
        c.outcome = Outcome::Error;
        return c;
    }
    // The first name without the second means a holder that did not come through this function, so
    // the hardware counts as taken. When both exist, the device mutex below decides, and two
    // processes can work on different devices.
    if (flagExisted && !flag2Existed) {
        closeFlags();
        c.outcome = Outcome::Busy;
        return c;
    }
    char path[kPath] = {};
    for (int i = 0; i < n && !*path; ++i)
        if (strncasecmp(list[i], id, std::strlen(id)) == 0) frame_copy_text(path, kPath, list[i]);
    if (!*path && strncasecmp(id, "COM", 3) == 0) frame_copy_text(path, kPath, id);
    if (!*path) {
        closeFlags();
        return c;
    }
    closeHandle(g_dev);
    g_dev = CreateMutexA(nullptr, FALSE, (std::string(kDevice) + path).c_str());
    if (!g_dev) {
        closeFlags();
        c.outcome = Outcome::Error;
        return c;
    }
    const DWORD w = WaitForSingleObject(g_dev, 100);
    // An abandoned mutex also passes ownership to this thread, so it counts as acquired.
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        closeHandle(g_dev);
        closeFlags();
        c.outcome = Outcome::Busy;
        return c;
    }
    const std::string full = std::string("\\\\?\\") + path;
    if (!pod_open_link(full.c_str())) {
        closeFlags(); // the device mutex stays held until detach
        return c;
    }
    // This open was a trial; attempt opens the link again once it holds the command mutex.
    pod_close_link();
    c.outcome = Outcome::Device;
    frame_copy_text(c.path, sizeof c.path, full.c_str());
    // The path is part of the name, so processes on different devices do not share a command
    // mutex.
    frame_copy_text(c.cmdName, sizeof c.cmdName, (std::string(kFlag) + " " + path).c_str());
    return c;
}

// The INI's value: at most 259 characters, cut at a tab, blank or ';',
// with '\' as '#'. False when the driver's own path is unknown.
bool instanceId(char* out) {
    char ini[kPath + 8];
    if (!cfg_inipath(ini, sizeof ini)) return false;
    char raw[kPath] = "";
    GetPrivateProfileStringA("Settings", "DeviceInstanceID", "", raw, sizeof raw, ini);
    size_t i = 0;
    // Device interface paths have '#' where instance ids have '\', so the value can be compared as
    // a prefix: "USB\ABC ;x" becomes "USB#ABC". A missing key gives an empty id.
    for (; i + 1 < kPath && raw[i] && raw[i] != '\t' && raw[i] != ' ' && raw[i] != ';'; ++i)
        out[i] = raw[i] == '\\' ? '#' : raw[i];
    out[i] = 0;
    return true;
}

int32_t attempt() {
    char id[kPath];
    if (!instanceId(id)) return kDrvInternal;
    // The command mutex of an earlier attempt without a connection goes
    // first: by its name it would pass for another program's "Flag".
    if (g_cmd && !g_connected) {
        cmdlock_set_mutex(nullptr);
        closeHandle(g_cmd);
    }
    static char list[OCD_MAX_DEVICES][kPath];
    const int n = listOpenable(list);
    Choice c;
    // An empty id takes the first device that opened, under the plain mutex name.
    if (!*id) {
        if (n) {
            c.outcome = Outcome::Device;
            frame_copy_text(c.path, sizeof c.path, (std::string("\\\\?\\") + list[0]).c_str());
        }
        frame_copy_text(c.cmdName, sizeof c.cmdName, kFlag);
    } else if (n || strncasecmp(id, "COM", 3) == 0) {
        c = chooseById(id, list, n);
    }
    if (c.outcome == Outcome::Busy) return kDrvUtilityRunning;
    if (c.outcome == Outcome::Error) return kDrvInternal;
    if (c.outcome == Outcome::None) c.path[0] = 0;
    if (!*c.cmdName) frame_copy_text(c.cmdName, sizeof c.cmdName, kFlag);
    if (g_cmd) {
        if (g_connected) return *c.path ? 0 : kDrvNoLink;
        cmdlock_set_mutex(nullptr);
        closeHandle(g_cmd);
    }
    g_cmd = CreateMutexA(nullptr, FALSE, c.cmdName);
    if (!g_cmd) return kDrvInternal;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        closeHandle(g_cmd);
        return kDrvUtilityRunning;
    }
    cmdlock_set_mutex(g_cmd);
    WaitForSingleObject(g_cmd, INFINITE);
    // A failed open keeps the command mutex but returns kDrvNoLink, so the next pod_connect starts
    // another attempt.
    if (*c.path && pod_open_link(c.path)) {
        g_connected = true;
        frame_copy_text(g_path, kPath, c.path);
    }
    ReleaseMutex(g_cmd);
    return g_connected ? 0 : kDrvNoLink;
}

} // namespace

int32_t pod_connect() {
    if (g_result == kDrvNoLink) g_result = attempt();
    return g_result;
}

const char* pod_device_path() {
    return g_path;
}

void pod_disconnect() {
    if (g_connected) pod_close_link();
    g_connected = false;
    g_path[0] = 0;
    g_result = kDrvNoLink;
    // The lock has to let go of the mutex before its handle is closed, or later commands would
    // wait on a dead handle.
    cmdlock_set_mutex(nullptr);
    closeHandle(g_cmd);
    closeHandle(g_dev);
    closeHandle(g_flag);
    closeHandle(g_flag2);
}

void pod_detach() {
    pod_timer_stop();
    pod_usblog_close();
    pod_disconnect();
    ctrc_detach();
}
