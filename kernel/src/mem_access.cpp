// Not yet built: plain reads straight from the driver, no map check.
#include "mem_access.h"
#include "dbg_session.h"
#include "drv.h"
#include "klog.h"

#include <exdrv.h>

uint32_t memGetValue(uint32_t addr, uint32_t count, uint8_t* out) {
    ExMemReq r{};
    r.addr = addr;
    r.number = count;
    r.data = out;
    return uint16_t(KLOG_DRV("ex_memread()", call_ex_memread(&r)));
}

uint32_t memMirrorAdr(uint32_t addr) {
    if (dbgGetSpaceClass() != 0x40000) return addr;
    const uint32_t s = addr & 0x0FFF0000u;
    if (s < 0x03FF0000u) return addr;
    if (s < 0x0FFF0000u) return addr | 0x0FFF0000u;
    return addr & 0x03FFFFFFu;
}
