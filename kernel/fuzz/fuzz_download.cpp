// A download over the fake driver: the first byte picks the file type and
// the flags, the rest is the file.
#include "drv.h"
#include "fuzz_util.h"
#include "mvxcore.h"

#include <exdrv.h>
#include <windows.h>

namespace {
std::string g_dev;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDir();
    g_dev = FuzzProgramDir() + "seeds/df0148.zjq";
    DbgConnArg c{};
    c.drvname = "poddrv.so";
    // The caller's record goes away: what the kernel hands back in it must
    // not need the caller to free it.
    DbgInitArg arg{};
    arg.devfile = g_dev.c_str();
    if (ErrCode rc = DbgOpenConnection(&c); rc != 0 || (rc = DbgInit(&arg)) != 0) {
        fprintf(stderr, "fuzz_download: no session over the fake driver (0x%x)\n", rc);
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint8_t kTypes[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t type = kTypes[(data[0] & 0x0F) % sizeof kTypes];
    const uint8_t flags = (data[0] & 0x10) ? 0x03 : 0x01;
    const std::string path = FuzzFile("download.bin", data + 1, size - 1);
    FioDownLoadFile(path.c_str(), type, flags, 0);
    FioReset(-1, nullptr);
    return 0;
}
