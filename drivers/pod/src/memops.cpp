// Which operation serves each memory-side export.
#include "pod_internal.h"

#include <drvframe.h>
#include <frame_exports.h>

// Picks the function that serves an export code with a plain switch and hands back its address
// without calling it. All of them take a FrameCall and return an int32_t. An unlisted code yields
// nullptr, so the caller must test the pointer before using it.
int32_t (*pod_mem_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_initimem:
        return pod_op_initimem;
    case podcode::ex_mapping:
        return pod_op_mapping;
    case podcode::ex_memread:
        return pod_op_memread;
    case podcode::ex_memwrite:
        return pod_op_memwrite;
    case podcode::ex_memfill:
        return pod_op_memfill;
    case podcode::ex_memcopy:
        return pod_op_memcopy;
    case podcode::ex_memsearch:
        return pod_op_memsearch;
    case podcode::ex_memcompare:
        return pod_op_memcompare;
    case podcode::ex_maskopt2:
        return pod_op_maskopt2;
    case podcode::ex_m_montimeout:
        return pod_op_montimeout;
    case podcode::ex_initimem2:
        return pod_op_initimem2;
    default:
        return nullptr;
    }
}
