// The self-test's driver binding: the library of the attached kind loaded
// from the program's folder, its functions bound by name, guarded calls.
#include "selftest.h"

#include <utilpath.h>

#include <cstring>

namespace {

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

void clearPointers() {
#define SELFTEST_CLEAR(name, params, args) bound().name = nullptr;
    SELFTEST_DRIVER_NAMES(SELFTEST_CLEAR)
#undef SELFTEST_CLEAR
}

// The folder of the running program, with its separator.
std::string programFolder() {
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
    if (drvLoaded()) return 0;
    const EmuKind kind = bound().kind;
    const int32_t rc = drvLoad(drvLibraryOf(kind));
    if (rc == 0 && kind != EMU_ORBPOD_ZJQ0 && kind != EMU_ORBPOD_WYQ0 &&
        kind != EMU_ORBPOD_ZJQ0R && kind != EMU_ORBPOD_ZJQ0S)
        bound().kind = EMU_ORBPOD_WYQ0;
    return rc;
}

int32_t drvLoad(const char* name) {
    Binding& b = bound();
    b.session = false;
    if (b.lib) drvUnload();
    // By absolute path from the program's folder, never searched for.
    const std::string path = programFolder() + name;
    b.lib = LoadLibraryA(path.c_str());
    if (!b.lib) return kDrvNotLoaded;
    for (const char* required : {"ex_initexec", "ex_exit", "ex_boardinfo"}) {
        if (GetProcAddress(b.lib, required)) continue;
        const DWORD code = GetLastError();
        char text[512];
        std::snprintf(text, sizeof text, "Error: GetProcAddress: 0x%08X\n%s%s", unsigned(code),
                      procErrorText(code), required);
        MessageBoxA(nullptr, text, utilProgramName().c_str(), MB_OK | MB_ICONSTOP);
        FreeLibrary(b.lib);
        b.lib = nullptr;
        return kDrvNotLoaded;
    }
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
#define SELFTEST_SKIP(name, params, args)
SELFTEST_GUARD(ex_clock, (uint32_t a, uint32_t b), (a, b))
SELFTEST_GUARD(ex_initimem, (void* a), (a))
SELFTEST_GUARD(D_Command, (uint32_t addr, uint16_t len, void* buf), (addr, len, buf))
SELFTEST_GUARD(E_Command, (uint32_t addr, uint16_t len, void* buf), (addr, len, buf))
SELFTEST_GUARD(DebugTrcRead, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))
SELFTEST_GUARD(DebugTrcWrite, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))
SELFTEST_GUARD(ex_dcuregwrite, (uint32_t reg, uint32_t value), (reg, value))
SELFTEST_GUARD(ex_dcuregread, (uint32_t reg, uint32_t* value), (reg, value))
SELFTEST_GUARD(ex_cpuregwrite, (void* a), (a))
SELFTEST_GUARD(ex_cpuregread, (void* a), (a))
SELFTEST_GUARD(ex_memread, (void* req), (req))
SELFTEST_GUARD(ex_memwrite, (void* req), (req))
SELFTEST_GUARD(ex_regread, (uint32_t a, uint32_t n, const uint16_t* ids, uint32_t* v),
               (a, n, ids, v))
SELFTEST_GUARD(ex_regwrite, (uint32_t a, uint32_t n, const uint16_t* ids, const uint32_t* v),
               (a, n, ids, v))
SELFTEST_GUARD(ex_sfrread, (uint32_t a, uint32_t b, uint32_t n, void* items), (a, b, n, items))
SELFTEST_GUARD(ex_sfrwrite, (uint32_t a, uint32_t b, uint32_t n, void* items), (a, b, n, items))
SELFTEST_GUARD(ex_jtagtest, (void* a), (a))
SELFTEST_GUARD(ex_getenv, (void* env), (env))
SELFTEST_GUARD(DebugMemTestDataWrite, (uint32_t a, uint32_t b, uint32_t c, uint32_t d),
               (a, b, c, d))
SELFTEST_GUARD(ex_mapping, (void* req), (req))
SELFTEST_GUARD(ex_reset, (uint32_t mode), (mode))
SELFTEST_GUARD(ex_socunitinfo2, (void* a), (a))
SELFTEST_GUARD(ex_svfwmemread, (uint32_t a, uint32_t n, void* buf), (a, n, buf))
SELFTEST_GUARD(ex_svfwmemwrite, (uint32_t a, uint32_t n, const void* buf), (a, n, buf))
SELFTEST_GUARD(ex_svfwiramprgcall, (uint32_t a, uint32_t b, void* c), (a, b, c))
#undef SELFTEST_GUARD
#undef SELFTEST_SKIP

int32_t ex_initexec(const char* name, int32_t type, void* inf) {
    if (const int32_t rc = drvEnsureLoaded()) return rc;
    if (!bound().ex_initexec) return 2;
    const int32_t rc = bound().ex_initexec(name, type, inf);
    if (rc == 0) bound().session = true;
    return rc;
}

int32_t ex_boardinfo(void* info) {
    if (const int32_t rc = drvEnsureLoaded()) return rc;
    if (info) std::memset(info, 0, kBoardInfoSize);
    return bound().ex_boardinfo ? bound().ex_boardinfo(info) : 2;
}

int32_t ex_exit(uint16_t mode) {
    if (!bound().ex_exit) return 2;
    if (!bound().session) return drvUnload();
    const int32_t rc = bound().ex_exit(mode);
    bound().session = false;
    drvUnload();
    return rc;
}

} // namespace drvCall
