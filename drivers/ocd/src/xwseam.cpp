// XWA/XWD firmware, FPGA and power requests: a stand-in that accepts every
// request and remembers the last one, until the adapter's own part exists.
#include "ocd.h"

namespace {

uint32_t g_request = 0xFFFFFFFF;
uint32_t g_value = 0;

} // namespace

int32_t ocd_xw_firmware_check(const uint32_t*, const char* const*) {
    return 0;
}

int32_t ocd_xw_request(uint32_t request, uint32_t value) {
    g_request = request;
    g_value = value;
    return 0;
}

void ocd_xw_end_debugging() {}

uint32_t ocd_xw_last_request(uint32_t* value) {
    if (value) *value = g_value;
    return g_request;
}

void ocd_xw_forget() {
    g_request = 0xFFFFFFFF;
    g_value = 0;
}
