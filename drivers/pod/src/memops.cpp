// Which operation serves each memory-side export.
#include "pod_internal.h"

#include <drvframe.h>

int32_t (*pod_mem_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case 7:
        return pod_op_initimem;
    case 8:
        return pod_op_mapping;
    case 86:
        return pod_op_montimeout;
    case 121:
        return pod_op_initimem2;
    default:
        return nullptr;
    }
}
