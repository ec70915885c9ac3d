// The emulator's USB access: detection by device-interface class, the pipe
// pair through the on-chip-debug driver's transport, the hardware check
// and the command mutex.
#include "emuusb.h"
#include "utilpath.h"

#include <mvxmfc.h>
#include <drvlink.h>
#include <setupapi.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Ties a kind to its device-interface class, its display text and the command mutex that
// usbConnect creates for it. Two kinds may share one mutex name, as both WYQ0 rows do.
struct KindRow {
    EmuKind kind;
    GUID cls;
    const char* product;
    const char* mutex;
};

// In the order in which they are tried.
const KindRow kKinds[] = {
    {EMU_ORBPOD_ZJQ0,
     {0x0BBA41A1, 0x63F1, 0x4F58, {0xBF, 0x9C, 0x47, 0xA0, 0x1B, 0x7D, 0x47, 0x96}},
     "ORBPOD ZJQ0",
     "poddrv hCmdExecutMutexFlag"},
    {EMU_ORBPOD_WYQ0,
     {0x539C98D9, 0x07E4, 0x4636, {0xA1, 0x53, 0x12, 0xE9, 0x16, 0x5D, 0x2E, 0x45}},
     "ORBPOD WYQ0",
     "poddrvw hCmdExecutMutexFlag"},
    {EMU_ORBPOD_ZJQ0R,
     {0xC96791BB, 0x82B2, 0x4DF6, {0xA3, 0xC4, 0xB0, 0x29, 0x4C, 0x27, 0x45, 0xAC}},
     "ORBPOD ZJQ0R",
     "poddrvr hCmdExecutMutexFlag"},
    {EMU_ORBPOD_ZJQ0S,
     {0x8B1D6D8A, 0xE8E9, 0x4435, {0xBE, 0xAE, 0xAD, 0xE0, 0x33, 0x96, 0x00, 0xF2}},
     "ORBPOD ZJQ0S",
     "poddrvs hCmdExecutMutexFlag"},
    {EMU_TAPSTICK_WYQ0,
     {0xFE112676, 0x3FA3, 0x474A, {0xAC, 0x30, 0x37, 0xC7, 0x5A, 0xEE, 0x30, 0xA4}},
     "TAPSTICK WYQ0",
     "poddrvw hCmdExecutMutexFlag"},
    {EMU_TAPSTICK_ZJQ0,
     {0xB374B2D0, 0xF335, 0x4384, {0x86, 0x92, 0x10, 0xBB, 0x49, 0xD2, 0x62, 0x9D}},
     "TAPSTICK ZJQ0",
     "ocddrv hCmdExecutMutexFlag"},
    {EMU_TAPSTICK_ZJQ0S,
     {0x3F298EEA, 0x3FDB, 0x47AB, {0x96, 0xE2, 0xC6, 0xB8, 0xE5, 0xB4, 0x18, 0xDD}},
     "TAPSTICK ZJQ0S",
     "ocddrvs hCmdExecutMutexFlag"},
};

// The drivers' command mutexes and the kinds each one refuses.
struct Holder {
    const char* mutex;
    // One bit for each refused kind, at the position of its EmuKind value: 1u << 2 | 1u << 5
    // refuses the kinds with the values 2 and 5.
    unsigned bits;
};
const Holder kHolders[] = {
    {"poddrvw hCmdExecutMutexFlag", 1u << 2 | 1u << 5},
    {"poddrv hCmdExecutMutexFlag", 1u << 1},
    {"ocddrv hCmdExecutMutexFlag", 1u << 3},
    {"ocddrvs hCmdExecutMutexFlag", 1u << 4},
    {"poddrvr hCmdExecutMutexFlag", 1u << 6},
    {"poddrvs hCmdExecutMutexFlag", 1u << 8},
};

// Bounds the list of openable paths; further interfaces are walked past but not tried.
constexpr int kMaxPaths = 16;
constexpr DWORD kSyncTimeout = 10000;

// The link (one per process).
struct Link {
    // Set by usbConnect with a mode other than 0; a link made by usbOpenClass leaves it as it was.
    EmuKind kind = EMU_NONE;
    // Held for as long as the link is up. Its existence is the signal to other programs; nobody
    // takes ownership of it.
    HANDLE mutex = nullptr;
};
Link g;
// The interface list of the last search.
char g_paths[kMaxPaths][MAX_PATH];

// Null for EMU_NONE and for a kind without a row, so callers that take a kind from outside must
// check.
const KindRow* rowOf(EmuKind kind) {
    for (const KindRow& r : kKinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

// Setupapi.dll is bound at run time, so a system where it can't be loaded yields "nothing found"
// and not a program that fails to start. After load() answers true, the caller must call unload()
// when the search is over.
struct SetupApi {
    HMODULE lib = nullptr;
    decltype(&SetupDiGetClassDevsA) classDevs = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) enumIfs = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailA) detail = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroy = nullptr;
    bool load() {
        lib = LoadLibraryA("Setupapi.dll");
        if (!lib) return false;
        detail = MvxProc<decltype(detail)>(lib, "SetupDiGetDeviceInterfaceDetailA");
        enumIfs = MvxProc<decltype(enumIfs)>(lib, "SetupDiEnumDeviceInterfaces");
        destroy = MvxProc<decltype(destroy)>(lib, "SetupDiDestroyDeviceInfoList");
        classDevs = MvxProc<decltype(classDevs)>(lib, "SetupDiGetClassDevsA");
        if (detail && enumIfs && destroy && classDevs) return true;
        // One missing entry point makes the whole set unusable, so the library is given back at
        // once.
        unload();
        return false;
    }
    void unload() {
        if (lib) FreeLibrary(lib);
        *this = SetupApi{};
    }
};

// Opens and closes the device at once: an interface counts as found when it can be opened for
// reading and writing, not merely when it is listed.
bool testOpen(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The first present interface of CLS that opens, into OUT; false for none.
// TRACE: each path is told on the standard output as it is tried, and the
// walk ends at the first that opens.
bool searchClass(SetupApi& api, const GUID& cls, std::string& out, bool trace = false) {
    // Cleared first, so that usbFoundPath answers an empty text when this search finds nothing.
    std::memset(g_paths, 0, sizeof g_paths);
    out.clear();
    HDEVINFO set = api.classDevs(&cls, nullptr, HWND(), DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || !set) return false;
    int kept = 0;
    // The walk ends at the list's end, or after a bounded number of failing
    // members.
    for (DWORD i = 0; i < 1024; ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // An error other than the list's end skips one index and goes on; the loop bound of 1024
        // keeps a lasting error from running forever.
        if (!api.enumIfs(set, nullptr, &cls, i, &data)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        if (kept == kMaxPaths) continue;
        DWORD need = 0;
        // The first call has no buffer and is made for the size it leaves in NEED; its failure is
        // expected and not checked.
        api.detail(set, &data, nullptr, 0, &need, nullptr);
        if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        std::string block(need, '\0');
        auto* d = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(block.data());
        // Setup API wants the size of the fixed structure here, not that of the whole block with
        // the path behind it.
        d->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!api.detail(set, &data, d, need, nullptr, nullptr)) continue;
        // A path of MAX_PATH characters or more would not fit g_paths with its closing zero; this
        // check is what allows the strcpy below.
        if (std::strlen(d->DevicePath) >= MAX_PATH) continue;
        if (trace) std::printf("Attempting to open %s\n", d->DevicePath);
        if (!testOpen(d->DevicePath)) {
            if (trace) std::printf("FAILED to open %s\n", d->DevicePath);
            continue;
        }
        // Without TRACE the walk goes on and gathers up to 16 paths, though the answer is the
        // first one kept.
        std::strcpy(g_paths[kept++], d->DevicePath);
        if (trace) break;
    }
    if (trace) std::fflush(stdout);
    api.destroy(set);
    if (kept == 0) return false;
    out = g_paths[0];
    return true;
}

// Hands the row's class and the link settings to the transport before the open. An answer of 1
// alone counts as an open link.
bool openPipes(const KindRow& row, const std::string& path) {
    if (path.empty()) return false;
    static const OcdLinkRules kRules{10, false};
    ocd_set_link_rules(&kRules);
    ocd_set_listed_class(&row.cls);
    ocd_set_radio_mutexes(nullptr, nullptr);
    ocd_link_forget_errors();
    return ocd_open_link(path.c_str()) == 1;
}

// Walks the kinds in table order and settles on the first with an interface that opens. When OPEN
// is set and its pipes then fail, the answer is EMU_NONE; the later kinds are not tried.
EmuKind detectKind(bool open) {
    SetupApi api;
    if (!api.load()) return EMU_NONE;
    const KindRow* found = nullptr;
    std::string path;
    for (const KindRow& r : kKinds)
        if (searchClass(api, r.cls, path)) {
            found = &r;
            break;
        }
    api.unload();
    if (!found) return EMU_NONE;
    if (!open) return found->kind;
    return openPipes(*found, path) ? found->kind : EMU_NONE;
}

// Tells whether some program has a mutex of this name, this program included. The handle is closed
// at once, because a handle kept here would itself keep the name alive.
bool mutexExists(const char* name) {
    HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

void stopBox(HWND owner, const char* text) {
    MessageBoxA(owner, text, utilProgramName().c_str(), MB_OK | MB_ICONSTOP);
}

} // namespace

bool emuIsEmulator(EmuKind kind) {
    return kind == EMU_ORBPOD_ZJQ0 || kind == EMU_ORBPOD_WYQ0 || kind == EMU_ORBPOD_ZJQ0R ||
           kind == EMU_ORBPOD_ZJQ0S;
}

const char* emuProductText(EmuKind kind) {
    const KindRow* r = rowOf(kind);
    return r ? r->product : "";
}

const char* emuCommandMutex(EmuKind kind) {
    const KindRow* r = rowOf(kind);
    return r ? r->mutex : "";
}

// Searches one class given by the caller, with the attempts traced on the standard output. With
// OPEN false it reports just the presence of a device that opens; with OPEN true it also makes the
// link.
bool usbOpenClass(const GUID& cls, bool open) {
    SetupApi api;
    if (!api.load()) return false;
    std::string path;
    const bool found = searchClass(api, cls, path, true);
    api.unload();
    if (!found || !open) return found;
    // A stand-alone row carries the class to openPipes; the kind, text and mutex are of no use
    // there.
    const KindRow row{EMU_NONE, cls, "", ""};
    return openPipes(row, path);
}

// Points into the static list, so the next search overwrites the text. Copy it to keep it.
const char* usbFoundPath() {
    return g_paths[0];
}

// Mode 0 merely detects: it makes no link, sends nothing and leaves the link record alone. Another
// mode opens the link, sends the sync bytes where the kind takes them, and then creates the
// command mutex. A successful open is to be paired with usbDisconnect, which closes that mutex.
EmuKind usbConnect(int mode) {
    if (mode == 0) return detectKind(false);
    const EmuKind kind = detectKind(true);
    g.kind = kind;
    if (kind == EMU_NONE) return EMU_NONE;
    // Three kinds are spared the four sync bytes. For the other four a failed write undoes the
    // link, so the caller gets either a working link or EMU_NONE.
    if (kind != EMU_TAPSTICK_ZJQ0 && kind != EMU_TAPSTICK_ZJQ0S && kind != EMU_ORBPOD_ZJQ0S) {
        static const uint8_t kSync[4] = {0x0C, 0x04, 0x00, 0x00};
        if (!usbWrite(kSync, sizeof kSync, kSyncTimeout)) {
            usbDisconnect();
            return EMU_NONE;
        }
    }
    // KIND comes out of the table, so rowOf can't answer null here.
    g.mutex = CreateMutexA(nullptr, FALSE, rowOf(kind)->mutex);
    return kind;
}

// May be called without a link held: the mutex handle is closed when there is one and then set to
// null, so a second call does not close it twice.
void usbDisconnect() {
    ocd_close_link();
    g.kind = EMU_NONE;
    if (g.mutex) CloseHandle(g.mutex);
    g.mutex = nullptr;
}

// Both pipes must be there: 0 carries the writes and 1 the reads.
bool usbIsOpen() {
    return ocd_link_pipe(0) != INVALID_HANDLE_VALUE && ocd_link_pipe(1) != INVALID_HANDLE_VALUE;
}

EmuKind usbConnectedKind() {
    return usbIsOpen() ? g.kind : EMU_NONE;
}

// Answers true when an emulator is present and no command mutex refuses its kind; otherwise the
// user has been told in a message box.
bool usbCheckIceFree(HWND page) {
    // The holders are gathered before the detection, as a set of kind bits. A mutex of this
    // program's own counts too, because the name does not tell who made it.
    unsigned taken = 0;
    for (const Holder& h : kHolders)
        if (mutexExists(h.mutex)) taken |= h.bits;
    const EmuKind kind = usbConnect(0);
    if (kind == EMU_NONE) {
        stopBox(page, "ORBPOD(USB) connect error.");
        return false;
    }
    if (taken & (1u << kind)) {
        // A link of this program's own stays open: the update that holds it
        // runs on.
        if (!usbIsOpen()) usbDisconnect();
        stopBox(page, "Communication with ICE is already performed.");
        return false;
    }
    return true;
}

// Nonzero means success. A length below 1 is a success without any transfer, even with no link
// open.
int usbWrite(const void* buf, int32_t len, uint32_t timeout) {
    if (len < 1) return 1;
    if (ocd_link_pipe(0) == INVALID_HANDLE_VALUE) return 0;
    return ocd_transact(buf, uint32_t(len), timeout, nullptr, 0, 0, 0);
}

int usbRead(void* buf, int32_t len, uint32_t timeout) {
    if (len < 1) return 1;
    if (ocd_link_pipe(1) == INVALID_HANDLE_VALUE) return 0;
    return ocd_transact(nullptr, 0, 0, buf, uint32_t(len), timeout, 0);
}

// The reply is read only after a successful write; a failed write therefore returns at once and
// does not wait out the read time-out.
int usbSendRecv(const void* cmd, int32_t cmdLen, uint32_t writeTimeout, void* reply,
                int32_t replyLen, uint32_t readTimeout) {
    return usbWrite(cmd, cmdLen, writeTimeout) && usbRead(reply, replyLen, readTimeout);
}
