// ocddrvr.so: exports the drivers' functions by their names, run with this
// driver's ops record; the library's detach releases the adapter.
#include "ocdr.h"

#include "ocdr_exports.h"

#include <ctrc.h>
#include <windows.h>

// Wraps a driver function in an exported C function of the same name that calls ocdr_ready before
// handing its arguments to ocdr_ex; OCD_EXPORTS applies it to its list of functions. The
// call-trace entries below also call ocdr_ready first. When the library is unloaded or the process
// exits normally, detach runs exstate_term before it detaches the trace.
#define OCDR_EXPORT(name, params, args)                                                            \
    extern "C" __attribute__((visibility("default"))) int32_t name params {                        \
        ocdr_ready();                                                                              \
        return ocdr_ex::name args;                                                                     \
    }
OCD_EXPORTS(OCDR_EXPORT)

namespace {
__attribute__((destructor)) void detach() {
    ocdr::exstate_term();
    ctrc_detach();
}
} // namespace

// The call trace's debug entries.
extern "C" __attribute__((visibility("default"))) int32_t Debug1(uint32_t a, uint32_t b, uint32_t c,
                                                                 const char* d) {
    ocdr_ready();
    // Only the low 16 bits of the trace's result go back, so 0x12345 is returned as 0x2345.
    return int32_t(ctrc_debug1(HWND(uintptr_t(a)), b, c, d) & 0xFFFF);
}
extern "C" __attribute__((visibility("default"))) int32_t Debug2(uintptr_t, uintptr_t) {
    ocdr_ready();
    return ctrc_debug2();
}
extern "C" __attribute__((visibility("default"))) int32_t Debug3(uint32_t a, uint32_t b, char* c,
                                                                 uint32_t d) {
    ocdr_ready();
    return ctrc_debug3(a, b, c, d);
}

#include <mvxversion.h>
MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ZJQ0R on-chip debug driver");
