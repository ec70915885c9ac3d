// SetupAPI over the runtime folder: the present devices of a class are the
// instance folders of dev/<class guid>/, listed in instance order. Built as
// the module Setupapi.so.
#include <setupapi.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Lists the devices of an interface class by scanning a folder once and then answering from
// memory. SetupDiGetClassDevsA builds a set and fixes its paths in sorted order; enumeration hands
// out a one-based number in the caller's record, and the detail call turns that number back into a
// path. The calls meet in a shared registry of live sets guarded by one mutex, so a handle works
// until it is destroyed. Devices that come or go later do not alter an existing set.
struct DevInfoSet {
    GUID guid;
    std::vector<std::string> paths;
};

std::mutex g_mx;
// Sets handed out and not yet destroyed, owned here through raw pointers and guarded by g_mx.
std::set<DevInfoSet*> g_sets;

// The handle is only compared with the registered pointers before it is trusted, so a null or
// INVALID_HANDLE_VALUE gives null. The caller must hold g_mx for as long as it uses the result,
// since a destroy on another thread would free the set.
DevInfoSet* findSet(HDEVINFO h) {
    auto* s = static_cast<DevInfoSet*>(h);
    return g_sets.count(s) ? s : nullptr;
}

std::string guidText(const GUID& g) {
    char buf[40];
    // The text is 36 characters plus the terminator. It is lower case, which matters because it
    // also names the class folder.
    snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2,
             g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
             g.Data4[6], g.Data4[7]);
    return buf;
}

// The first line of a small file in the device's folder.
std::string readLine(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return out;
    char buf[128];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n > 0) out.assign(buf, static_cast<size_t>(n));
    // Without a newline find() gives npos, which erase() would reject by throwing; min() turns it
    // into size(), which erases nothing.
    out.erase(std::min(out.find('\n'), out.size()));
    return out;
}

} // namespace

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR, HWND, DWORD flags) {
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    char run[MAX_PATH];
    DWORD len = MvxGetRuntimeDir(run, sizeof run);
    if (len == 0 || len >= sizeof run) return INVALID_HANDLE_VALUE;
    auto* s = new DevInfoSet{*classGuid, {}};
    std::string g = guidText(*classGuid);
    std::string dir = std::string(run) + "/dev/" + g;
    std::vector<std::string> names;
    // A class folder that cannot be opened gives an empty set, not a failure; enumeration then
    // ends at index 0.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name); // ".x" are being made
        closedir(d);
    }
    // readdir() promises no order. This one compares bytes, so instance "10" comes before "2".
    std::sort(names.begin(), names.end());
    for (const std::string& inst : names) {
        struct stat st;
        std::string folder = dir + "/" + inst;
        // lstat() does not follow links, so a link to a folder is left out.
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string id = readLine(folder + "/id");
        if (id.empty()) continue;
        s->paths.push_back("\\\\?\\usb#" + id + "#" + inst + "#{" + g + "}");
    }
    std::lock_guard<std::mutex> lk(g_mx);
    g_sets.insert(s);
    SetLastError(ERROR_SUCCESS);
    return s;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID* classGuid,
                                        DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
    std::lock_guard<std::mutex> lk(g_mx);
    DevInfoSet* s = findSet(set);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!classGuid || memcmp(classGuid, &s->guid, sizeof(GUID)) != 0 || index >= s->paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = s->guid;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = index + 1; // which member this record names
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                                             LPDWORD required, PSP_DEVINFO_DATA) {
    std::lock_guard<std::mutex> lk(g_mx);
    DevInfoSet* s = findSet(set);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Numbers start at 1, so a zeroed record that enumeration did not fill is refused here.
    if (!data || data->Reserved == 0 || data->Reserved > s->paths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string& path = s->paths[data->Reserved - 1];
    DWORD need = static_cast<DWORD>(sizeof(DWORD) + path.size() + 1);
    // Stored before the size check, so a first call with no buffer learns how much to allocate: a
    // path of 10 characters needs 4 + 10 + 1 = 15 bytes.
    if (required) *required = need;
    if (!detail || size < need) {
        SetLastError(detail && size && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)
                         ? ERROR_INVALID_USER_BUFFER
                         : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    std::lock_guard<std::mutex> lk(g_mx);
    DevInfoSet* s = findSet(set);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_sets.erase(s);
    delete s;
    return TRUE;
}
