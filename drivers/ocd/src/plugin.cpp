// ocddrv.so: exports the driver's functions by their names.
#include "ocd.h"
#include "notify.h"
#include "trace.h"

#include <ctrc.h>

#define OCD_EXPORT(name, params, args)                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t name params {                        \
        return ocd::name args;                                                                     \
    }
OCD_EXPORTS(OCD_EXPORT)

// Library detach: the status timer stopped, the link and the call trace's
// shared section closed.
__attribute__((destructor)) static void detach() {
    notify_stop();
    ocd_close_link();
    ctrc_detach();
}


// The call trace's debug entries.
extern "C" __attribute__((visibility("default"))) int32_t Debug1(uint32_t a, uint32_t b, uint32_t c,
                                                                 const char* d) {
    return ocd::Debug1(a, b, c, d);
}
extern "C" __attribute__((visibility("default"))) int32_t Debug2(uintptr_t a, uintptr_t b) {
    return ocd::Debug2(a, b);
}
extern "C" __attribute__((visibility("default"))) int32_t Debug3(uint32_t a, uint32_t b, char* c,
                                                                 uint32_t d) {
    return ocd::Debug3(a, b, c, d);
}

#include <mvxversion.h>
MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ZJQ0 on-chip debug driver");
