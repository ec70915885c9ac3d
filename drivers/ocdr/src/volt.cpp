// The adapter's voltage limits: the lowest supply the target may show,
// scaled by the adapter's own voltage reading.
#include "ocdr.h"
#include "ocdr_flash.h"

#include <ocd.h>

namespace {

int32_t sendLimit(uint32_t mv, int (*send)(uint8_t)) {
    uint8_t r = 0;
    if (!adp_voltage(&r)) return kDrvNoCpuAnswer;
    return send(uint8_t(mv * r / 4300)) ? 0 : kDrvNoCpuAnswer;
}

} // namespace

namespace ocdr {

uint32_t volt_limit() {
    const MonChip& c = mon_chip();
    if (c.breakMode || chip_feature(0x40)) return 1100;
    const int32_t v = dev_voltage();
    const uint32_t l = uint32_t(v > 0 ? v : 0) * 110 / 100 + 100;
    return l < 1100 ? 1100 : l;
}

int32_t volt_setlimit1(uint32_t mv) {
    return sendLimit(mv, adp_voltlimit1);
}

int32_t volt_setlimit2(uint32_t mv) {
    return sendLimit(mv, adp_voltlimit2);
}

int32_t volt_setlimits() {
    const uint32_t l = volt_limit();
    if (const int32_t rc = volt_setlimit1(l)) return rc;
    if (const int32_t rc = volt_setlimit2(l + 100)) return rc;
    ocd_delay_us(10000);
    return 0;
}

} // namespace ocdr
