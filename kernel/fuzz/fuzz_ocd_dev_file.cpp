// The first core's driver reads a device file whole, then its lookups.
#include "fuzz_util.h"
#include "devfile.h"
#include "ocd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("device.zjq", data, size);
    if (devf_read(path.c_str()) == 0) {
        devf_fit_word_lists();
        // Each address goes through both values of the second argument, so one input reaches both
        // forms of the two lookups.
        for (uint32_t a : {0xFF00u, 0xFF10u, 0xFFFEu, 0xF800u, 0xFA00u}) {
            uint32_t at = 0, value = 0, end = 0;
            devf_sfr_read_at(a, 0, &at, &value);
            devf_sfr_read_at(a, 1, &at, &value);
            devf_routine_index(uint16_t(a), false);
            devf_routine_index(uint16_t(a), true);
            devf_special_area(a, &end);
        }
        devf_chip_case();
        devf_usb_chip();
    }
    // Also run after a failed read, so that what one input left behind does not carry over into
    // the next.
    devf_reset_word_lists();
    devf_free();
    return 0;
}
