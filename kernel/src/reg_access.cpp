// Not yet built: registers go straight to the driver, without a cache.
#include "reg_access.h"
#include "drv.h"
#include "klog.h"

// The driver's result is cut to its low 16 bits. The cast removes const because the driver call
// takes a plain pointer.
uint32_t regGetData(int16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values) {
    return uint16_t(KLOG_DRV("ex_regread()", call_ex_regread(uint16_t(mode), count,
                                                             const_cast<uint16_t*>(ids), values)));
}
// Takes the same path as regGetData; values is input here, and its const is dropped for the call
// too.
uint32_t regSetData(int16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values) {
    return uint16_t(KLOG_DRV("ex_regwrite()",
                             call_ex_regwrite(uint16_t(mode), count, const_cast<uint16_t*>(ids),
                                              const_cast<uint32_t*>(values))));
}
void regInvalidate(uint32_t) {}
void regSetCache(uint16_t, uint32_t) {}
