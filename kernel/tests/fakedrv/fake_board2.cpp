// The fake driver's extended board information: the port table that the
// GUI compares a project's port with.
#include "fakedrv.h"

#include <exdrv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// C linkage and default visibility let the functions be found by their plain names in the built
// library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each name has up to 11 characters and a terminator.
char g_ports[9][12] = {"USB"};
int32_t g_board2Code = 0;
int g_board2Calls = 0;
char g_board2Dev[260] = {};

} // namespace

FAKE_EXPORT int32_t ex_boardinfo2(void* rec) {
    ++g_board2Calls;
    auto* r = static_cast<BoardInfo2*>(rec);
    // The path is saved first because clearing the record would lose it. A set failure code
    // returns before the record is changed.
    const char* dev = r->devfile;
    snprintf(g_board2Dev, sizeof g_board2Dev, "%s", dev ? dev : "");
    if (g_board2Code) return g_board2Code;
    memset(r, 0, sizeof *r);
    r->devfile = dev;
    for (int i = 0; i < 9; ++i)
        memcpy(r->pins[i].name, g_ports[i], sizeof r->pins[i].name);
    return 0;
}

// Null names restore the single "USB" port; names beyond nine are ignored.
FAKE_EXPORT void fake_set_ports(const char* const* names, int count, int32_t code) {
    memset(g_ports, 0, sizeof g_ports);
    if (!names) strcpy(g_ports[0], "USB");
    for (int i = 0; names && i < count && i < 9; ++i)
        strncpy(g_ports[i], names[i], sizeof g_ports[i] - 1);
    g_board2Code = code;
    g_board2Calls = 0;
}

// A non-null buffer needs 260 bytes.
FAKE_EXPORT int fake_board2_calls(char* devfile) {
    if (devfile) strcpy(devfile, g_board2Dev);
    return g_board2Calls;
}
