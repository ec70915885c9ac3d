// A second process for the start-up tests: runs the driver's start-up and
// prints "RESULT KIND REQUEST VALUE" (hex; the last XWA/XWD request), and
// ends without releasing anything itself.
#include <ocd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* t = std::getenv("TMPDIR");
    cfg_set_module_path((std::string(t ? t : "/tmp") + "/ocddrv.so").c_str());
    frame_init(ocd_frame_ops());
    const int32_t rc = exstate_check();
    uint32_t value = 0;
    const uint32_t req = ocd_xw_last_request(&value);
    std::printf("%x %x %x %x\n", unsigned(rc), unsigned(exstate_kind()), unsigned(req),
                unsigned(value));
    std::fflush(stdout);
    return 0; // the end of the process releases what start-up took
}
