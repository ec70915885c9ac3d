// The self-test's driver binding: the library of the attached kind loaded
// from the program's folder, its functions bound by name, guarded calls.
#include "selftest.h"

#include <utilpath.h>

#include <cstring>

namespace {

// The one record of the loaded library. The name list expands to one pointer per driver function,
// so a name added there is declared, cleared and bound together. The pointers are non-null only
// while lib is set.
struct Binding {
    HMODULE lib = nullptr;
    EmuKind kind = EMU_NONE;
    bool session = false;
#define SELFTEST_POINTER(name, params, args) int32_t(*name) params = nullptr;
    SELFTEST_DRIVER_NAMES(SELFTEST_POINTER)
#undef SELFTEST_POINTER
};

Binding& bound() {
    static Binding b;
    return b;
}

// Runs before FreeLibrary, so that a later guarded call answers 2 instead of jumping into unmapped
// code.
void clearPointers() {
#define SELFTEST_CLEAR(name, params, args) bound().name = nullptr;
    SELFTEST_DRIVER_NAMES(SELFTEST_CLEAR)
#undef SELFTEST_CLEAR
}

// The folder of the running program, with its separator.
std::string programFolder() {
    // The cut keeps the separator: "C:\pod\test.exe" gives "C:\pod\", and a bare file name gives
    // "./".
    const std::string path = utilProgramPath();
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
}

const char* procErrorText(DWORD code) {
    return code == ERROR_PROC_NOT_FOUND ? "The specified procedure could not be found.\r\n"
                                        : "Unknown error.\r\n";
}

} // namespace

void drvSetKind(EmuKind kind) {
    bound().kind = kind;
}

EmuKind drvKind() {
    return bound().kind;
}

bool drvLoaded() {
    return bound().lib != nullptr;
}

bool drvSessionOpen() {
    return bound().session;
}

const char* drvLibraryOf(EmuKind kind) {
    switch (kind) {
    case EMU_ORBPOD_ZJQ0: return "poddrv.dll";
    case EMU_ORBPOD_WYQ0: return "poddrvw.dll";
    case EMU_ORBPOD_ZJQ0R: return "poddrvr.dll";
    case EMU_ORBPOD_ZJQ0S: return "poddrvs.dll";
    default: return "poddrvw.dll";
    }
}

int32_t drvEnsureLoaded() {
    // A loaded library stays whatever kind is set; a new kind reaches the library only after an
    // unload.
    if (drvLoaded()) return 0;
    const EmuKind kind = bound().kind;
    const int32_t rc = drvLoad(drvLibraryOf(kind));
    // Kinds without a library name of their own got the default poddrvw.dll, so they are recorded
    // as WYQ0, but only once the load succeeded.
    if (rc == 0 && kind != EMU_ORBPOD_ZJQ0 && kind != EMU_ORBPOD_WYQ0 &&
        kind != EMU_ORBPOD_ZJQ0R && kind != EMU_ORBPOD_ZJQ0S)
        bound().kind = EMU_ORBPOD_WYQ0;
    return rc;
}

int32_t drvLoad(const char* name) {
    Binding& b = bound();
    // Cleared first, so ex_exit cannot carry an old session over to the new library.
    b.session = false;
    if (b.lib) drvUnload();
    // By absolute path from the program's folder, never searched for.
    const std::string path = programFolder() + name;
    b.lib = LoadLibraryA(path.c_str());
    if (!b.lib) return kDrvNotLoaded;
    // These three must exist before anything is bound; a missing one frees the library and leaves
    // the pointers null.
    for (const char* required : {"ex_initexec", "ex_exit", "ex_boardinfo"}) {
        if (GetProcAddress(b.lib, required)) continue;
        // Read at once, since a later API call may overwrite the code.
        const DWORD code = GetLastError();
        char text[512];
        std::snprintf(text, sizeof text, "Error: GetProcAddress: 0x%08X\n%s%s", unsigned(code),
                      procErrorText(code), required);
        MessageBoxA(nullptr, text, utilProgramName().c_str(), MB_OK | MB_ICONSTOP);
        FreeLibrary(b.lib);
        b.lib = nullptr;
        return kDrvNotLoaded;
    }
// Names outside the required three may bind to null here; the guards then answer 2.
#define SELFTEST_BIND(name, params, args)                                                          \
    b.name = reinterpret_cast<int32_t(*) params>(GetProcAddress(b.lib, #name));
    SELFTEST_DRIVER_NAMES(SELFTEST_BIND)
#undef SELFTEST_BIND
    return 0;
}

int32_t drvUnload() {
    Binding& b = bound();
    clearPointers();
    if (b.lib) FreeLibrary(b.lib);
    b.lib = nullptr;
    return 0;
}

namespace drvCall {

// The plain guarded calls; ex_initexec, ex_exit and ex_boardinfo below.
#define SELFTEST_GUARD(name, params, args)                                                         \
    int32_t name params {                                                                          \
        return bound().name ? bound().name args : 2;                                               \
    }
SELFTEST_DRIVER_EARLY(SELFTEST_GUARD)
SELFTEST_DRIVER_PLAIN(SELFTEST_GUARD)
#undef SELFTEST_GUARD

// A library that cannot be loaded leaves the name unbound: 2.
int32_t ex_initexec(void* name, uint16_t type, void* inf) {
    drvEnsureLoaded();
    if (!bound().ex_initexec) return 2;
    const int32_t rc = bound().ex_initexec(name, type, inf);
    if (rc == 0) bound().session = true;
    return rc;
}

// The buffer must hold kBoardInfoSize bytes. It is zeroed even when no library is bound, so the
// caller then sees zeros, not old data.
int32_t ex_boardinfo(void* info) {
    drvEnsureLoaded();
    if (info) std::memset(info, 0, kBoardInfoSize);
    return bound().ex_boardinfo ? bound().ex_boardinfo(info) : 2;
}

// Never loads a library. Without an open session it only unloads and answers 0; with one, the
// library is released whatever the driver answers, and that answer is returned.
int32_t ex_exit(uint16_t mode) {
    if (!bound().ex_exit) return 2;
    if (!bound().session) return drvUnload();
    const int32_t rc = bound().ex_exit(mode);
    bound().session = false;
    drvUnload();
    return rc;
}

} // namespace drvCall
