// Which operation serves each memory-side export.
#include "pod_internal.h"

#include <drvframe.h>

int32_t (*pod_mem_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case 7:
        return pod_op_initimem;
    case 8:
        return pod_op_mapping;
    case 12:
        return pod_op_memread;
    case 13:
        return pod_op_memwrite;
    case 14:
        return pod_op_memfill;
    case 15:
        return pod_op_memcopy;
    case 16:
        return pod_op_memsearch;
    case 17:
        return pod_op_memcompare;
    case 66:
        return pod_op_maskopt2;
    case 86:
        return pod_op_montimeout;
    case 121:
        return pod_op_initimem2;
    default:
        return nullptr;
    }
}
