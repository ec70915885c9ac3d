// A test module: w32t_id() tells which build of it was loaded.
#include <mvxversion.h>

extern "C" __attribute__((visibility("default"))) int w32t_id() {
    return W32T_ID;
}

#ifdef W32T_VERSION
MVX_MODULE_VERSION(2, 5, 7, 9, "test comment", "Test module");
#endif
