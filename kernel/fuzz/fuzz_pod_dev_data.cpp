// The emulator driver reads the ZT section's unit lists (and, without a
// board, stops where it would write the level).
#include "fuzz_util.h"
#include "podsess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("device.zjq", data, size);
    pod_read_zt(path.c_str());
    size_t n = 0;
    pod_zt_buffer(&n);
    pod_devdata_reset();
    return 0;
}
