// The second core's driver reads a device file in the session's order,
// then its lookups.
#include "fuzz_util.h"
#include "ocdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("device.zjq", data, size);
    const char* p = path.c_str();
    // The order matters: the first reader to return nonzero ends the chain, and neither the later
    // readers nor the lookups run for that file.
    if (ocdr::dev_readev(p) || ocdr::dev_readtables(p) || ocdr::dev_checkzt(p) ||
        ocdr::dev_readod(p))
        return 0;
    ocdr::dev_sfr2end();
    // At most 64 blocks are fetched, so a large count cannot stall a run.
    for (uint32_t i = 0; i < ocdr::dev_blockcount() && i < 64; ++i) {
        OcdrBlock b{};
        ocdr::dev_block(i, &b);
    }
    OcdrBlock b{};
    ocdr::dev_blockof(0x3FFF, &b);
    uint32_t v = 0;
    ocdr::dev_flitem(49, 0, &v);
    for (uint32_t a : {0xF0000u, 0xF3010u, 0x03010u, 0xFFF20u})
        ocdr::dev_mirror(a, &v);
    char ver[16], name[32];
    ocdr::dev_texts(ver, sizeof ver, name, sizeof name);
    return 0;
}
