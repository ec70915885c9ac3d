// ocddrv.so: exports the driver's functions by their names.
#include "ocd.h"
#include "run.h"

#define OCD_EXPORT(name, params, args)                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t name params {                        \
        return ocd::name args;                                                                     \
    }
OCD_EXPORTS(OCD_EXPORT)


// This driver's run control answers with its monitor image.
namespace {
const bool g_monitor = (run_use_monitor_image(), true);
}
