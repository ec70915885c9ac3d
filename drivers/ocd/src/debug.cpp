// The driver's debug entries and its call trace's flags.
#include "trace.h"

#include <ctrc.h>
#include <exdrv.h>

uint32_t ocd_trace_flags() {
    return ctrc_flags();
}

namespace ocd {

int32_t Debug1(uint32_t a, uint32_t b, uint32_t c, const char* d) {
    return int32_t(ctrc_debug1(HWND(a), b, c, d) & 0xFFFF);
}

int32_t Debug2(uintptr_t, uintptr_t) {
    return ctrc_debug2();
}

int32_t Debug3(uint32_t a, uint32_t b, char* c, uint32_t d) {
    return ctrc_debug3(a, b, c, d);
}

} // namespace ocd
