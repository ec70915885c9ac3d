// poddrv.so: exports the driver's functions by their names.
#include "pod.h"

#define POD_EXPORT(name, params, args)                                                             \
    extern "C" __attribute__((visibility("default"))) int32_t name params {                        \
        return pod::name args;                                                                     \
    }
POD_EXPORTS(POD_EXPORT)

// Library detach: the status timer stopped, the pipes and mutexes closed.
__attribute__((destructor)) static void detach() {
    pod_detach();
}

#include <mvxversion.h>
MVX_MODULE_VERSION(1, 8, 0, 0, "V1.08", "ZJQ0 ORBPOD emulator driver");
