// ocddrv.so: exports the driver's functions by their names.
#include "ocd.h"

#define OCD_EXPORT(name, params, args)                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t name params {                        \
        return ocd::name args;                                                                     \
    }
OCD_EXPORTS(OCD_EXPORT)

