// A test module: w32t_id() tells which build of it was loaded.
#include <mvxversion.h>

extern "C" __attribute__((visibility("default"))) int w32t_id() {
    return W32T_ID;
}

#ifdef W32T_VERSION
MVX_MODULE_VERSION(2, 5, 7, 9, "test comment", "Test module");
#endif

// Found by ordinal 7.
extern "C" __attribute__((visibility("default"))) int mvx_ordinal_7() {
    return 70 + W32T_ID;
}
