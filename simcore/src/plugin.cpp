// ocddrvr.utl: the plug-in around one current device.
#include "ocddrvr_utl.h"
#include "zjqsim.h"

#include <new>
#include <vector>

#define UTL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Module-level state: the current device and the callbacks, which stay in
// force for every device made later.
zjqsim::Device* g_current = nullptr;
BcuCallbacks g_callbacks{};
bool g_haveCallbacks = false;

// Every device made: an earlier one stays alive for its holder until the
// plug-in is unloaded (or the process ends), when all of them go.
struct Made {
    std::vector<zjqsim::Device*> list;
    ~Made() {
        g_current = nullptr;
        for (zjqsim::Device* d : list)
            zjqsim::destroyDevice(d);
    }
} g_made;

} // namespace

UTL_EXPORT zjqsim::Device* make_device(void) {
    g_current = zjqsim::createDevice();
    if (g_current) {
        try {
            g_made.list.push_back(g_current);
        } catch (const std::bad_alloc&) {
            zjqsim::destroyDevice(g_current);
            g_current = nullptr;
        }
    }
    if (g_current && g_haveCallbacks) zjqsim::connect(*g_current, g_callbacks);
    return g_current;
}

UTL_EXPORT int connect_bcu(Bcu_Write write8, Bcu_Write write16, Bcu_Write write32, Bcu_Read read8,
                           Bcu_Read read16, Bcu_Read read32, Bcu_Read fetch8, Bcu_Read fetch16,
                           Bcu_Read fetch32) {
    g_callbacks = {write8, write16, write32, read8, read16, read32, fetch8, fetch16, fetch32};
    g_haveCallbacks = true;
    if (g_current) zjqsim::connect(*g_current, g_callbacks);
    return 0;
}

UTL_EXPORT int set_mapping(unsigned kind, unsigned first, unsigned last) {
    if (g_current) zjqsim::set_mapping(*g_current, kind, first, last);
    return 0;
}

UTL_EXPORT int do_one_step(uint32_t* pc, uint8_t* psw) {
    if (!g_current || !psw) return 1;
    return zjqsim::step(*g_current, pc, *psw);
}
