// Reading the device file into the first core's driver: the readers of the
// shared device-file library, and what this driver keeps of their results.
#include "devfile.h"
#include "ocd.h"

#include <ctrc.h>

namespace {

// The ROM end, high-speed RAM, expansion RAM and banks go to the region
// registry, which ex_initimem2 and the ROM cache read.
void handToMemoryMap() {
    const DevfState& s = devf_state();
    if (s.rom_end) ocd_region_set(0, s.rom_end, 0);
    if (s.hsram_start) ocd_region_set(s.hsram_start, 0xFEFF, 2);
    if (s.xram.set) ocd_region_set(s.xram.first, s.xram.last, 1);
    if (s.bank_byte || s.bank_first || s.bank_last)
        ocd_banks_set(s.bank_first, s.bank_last, s.bank_byte);
}

} // namespace

int devf_read(const char* path) {
    devf_read_ev(path); // its failure leaves the values 0, which the check refuses
    if (int rc = devf_read_bs(path)) return rc;
    if (int rc = devf_read_mi(path)) return rc;
    handToMemoryMap();
    if (int rc = devf_read_main(path)) return rc;
    // The cache keeps the flash status register readable without a packet.
    ocd_cache_set_flpmc(devf_state().flpmc > 0 ? uint32_t(devf_state().flpmc) : 0);
    ctrc_store_path(path); // to the call-trace text area
    if (int rc = devf_check_ev(path)) return rc;
    if (int rc = devf_read_zt(path)) return rc;
    return devf_read_od(path);
}
