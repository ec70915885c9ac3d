// A test module in a folder of its own that loads others by name, so that
// "the calling module's folder" is not the program's.
#include <windows.h>

extern "C" __attribute__((visibility("default"))) HMODULE w32t_load(const char* name) {
    // Not a tail call: LoadLibraryA must see this module as its caller.
    HMODULE volatile m = LoadLibraryA(name);
    return m;
}
