// A device database: loaded, its four kinds of data asked for, released.
#include "fuzz_util.h"
#include "mvxcore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("database.zjq", data, size);
    if (DBinit(path.c_str()) == 0)
        for (uint8_t kind : {1, 2, 4, 8}) {
            uint16_t count = 0;
            void* p = nullptr;
            DBGetData(kind, &count, &p);
        }
    DBResetData();
    return 0;
}
