// A device file: read with all its sections, then every kind of device
// data and the path queries.
#include "fuzz_util.h"
#include "mvxcore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("device.zjq", data, size);
    // These queries take no path and work on the loaded data, so they run only when the load
    // returned 0.
    if (DevInitData(path.c_str()) == 0) {
        for (uint16_t kind = 0; kind <= 27; ++kind) {
            uint16_t count = 0;
            void* p = nullptr;
            DevGetDevData(kind, &count, &p);
        }
        char cpu[64];
        CfgGetCpuName(cpu);
        DevGetFL();
    }
    // The calls from here on are given the path itself, so they run even for a file that
    // DevInitData refused.
    uint32_t v[8];
    DevGetRomRamSize(path.c_str(), &v[0], &v[1], &v[2], &v[3]);
    DevGetRomRamAddr(path.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // The count comes from the input, so the loop stops at 64 ranges however large it is. The
    // ranges go to v[1] and v[2], which keeps the bound in v[0] intact.
    if (DevExtMemRangeNum(path.c_str(), &v[0]) == 0)
        for (uint32_t i = 0; i < v[0] && i < 64; ++i)
            DevGetExtMemRange(&v[1], &v[2]);
    DevIsRelocateIram(path.c_str());
    uint16_t w;
    DevGetCN(path.c_str(), &w);
    DevGetSR(path.c_str(), &w);
    uint8_t ev[8];
    DevGetEV(path.c_str(), ev);
    DevResetData();
    return 0;
}
