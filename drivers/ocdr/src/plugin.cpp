// ocddrvr.so: exports the drivers' functions by their names, run with this
// driver's ops record; the library's detach releases the adapter.
#include "ocdr.h"

#include "ocdr_exports.h"

#define OCDR_EXPORT(name, params, args)                                                            \
    extern "C" __attribute__((visibility("default"))) int32_t name params {                        \
        ocdr_ready();                                                                              \
        return ocdr_ex::name args;                                                                     \
    }
OCD_EXPORTS(OCDR_EXPORT)

namespace {
__attribute__((destructor)) void detach() {
    ocdr::exstate_term();
}
} // namespace
