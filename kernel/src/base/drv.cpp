// Driver binding: one driver library per process, its functions looked up
// by name into one slot each, and a call-through per function.
#include "drv.h"

#include <windows.h>

namespace {

// Keeps the loaded driver library in g_module and the address of each of its functions in g_slots,
// indexed by table row. Loading fills both and freeing empties both. The generated call functions
// read the slots at each call, so they answer -1 before loading and after freeing.
HMODULE g_module = nullptr;
FARPROC g_slots[EXI_COUNT];

#define MVX_EX_NAME(name, ...) #name,
const char* const kNames[EXI_COUNT] = {MVX_EX_TABLE(MVX_EX_NAME, MVX_EX_NAME)};
#undef MVX_EX_NAME

} // namespace

int dbgBindDriver(const char* name) {
    HMODULE m = LoadLibraryA(name);
    if (!m) return -1;
    g_module = m;
    // A name the library lacks leaves a null slot, and binding still succeeds; the gap shows only
    // when that function is called.
    for (int i = 0; i < EXI_COUNT; ++i)
        g_slots[i] = GetProcAddress(m, kNames[i]);
    return 0;
}

int dbgLoadDriver(const char* name) {
    if (g_module) return 0;
    if (!name || !*name) name = "poddrv.DLL";
    return dbgBindDriver(name) == -1 ? -1 : 0;
}

int dbgFreeDriver() {
    for (FARPROC& s : g_slots)
        s = nullptr;
    if (!g_module) return 0;
    BOOL rc = FreeLibrary(g_module);
    g_module = nullptr;
    return rc;
}

#define MVX_EX_CALL_X(name, params, args)                                                          \
    int32_t call_##name params {                                                                   \
        auto fn = reinterpret_cast<int32_t(*) params>(g_slots[EXI_##name]);                        \
        return fn ? fn args : -1;                                                                  \
    }
#define MVX_EX_CALL_N(name)
MVX_EX_TABLE(MVX_EX_CALL_X, MVX_EX_CALL_N)
