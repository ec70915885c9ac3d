// The fake driver's ex_boardinfo2 with a scripted port table (the
// adapter's "USB" alone until set) and answer, and a scripted adapter
// model code for the board information.
#include "fakeboard2.h"

#include "fakedrv.h"
#include <exdrv.h>

#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

uint16_t g_model = 0;
ExToolPin g_pins[9] = {{"USB", 3}};
int32_t g_answer = 0;
int g_calls = 0;
std::string g_lastDevfile;

} // namespace

uint16_t fakeBoardModel(uint16_t dflt) { return g_model ? g_model : dflt; }

namespace {

// The adapter's own port alone, with the clock list and target reset.
void usbAlone() {
    std::memset(g_pins, 0, sizeof g_pins);
    std::memcpy(g_pins[0].name, "USB", 3);
    g_pins[0].value = 3;
}

} // namespace

void fakeBoard2Reset() {
    g_model = 0;
    usbAlone();
    g_answer = 0;
    g_calls = 0;
    g_lastDevfile.clear();
}

FAKE_EXPORT void fake_set_board_model(uint16_t model) { g_model = model; }

FAKE_EXPORT void fake_set_ports(const ExToolPin* pins, int count, int32_t answer) {
    usbAlone();
    if (pins) std::memset(g_pins, 0, sizeof g_pins);
    for (int i = 0; pins && i < count && i < 9; ++i)
        g_pins[i] = pins[i];
    g_answer = answer;
    g_calls = 0;
}

FAKE_EXPORT int fake_boardinfo2_calls(char* lastDevfile, int size) {
    if (lastDevfile && size > 0) {
        std::strncpy(lastDevfile, g_lastDevfile.c_str(), size_t(size - 1));
        lastDevfile[size - 1] = 0;
    }
    return g_calls;
}

// Typed as the drivers export it: the record passed untyped.
FAKE_EXPORT int32_t ex_boardinfo2(void* arg) {
    auto* rec = static_cast<BoardInfo2*>(arg);
    ++g_calls;
    if (!rec) return 0x0400;
    const char* devfile = rec->devfile;
    g_lastDevfile = devfile ? devfile : "";
    if (g_answer) return g_answer;
    std::memset(rec, 0, sizeof *rec);
    rec->devfile = devfile;
    std::memcpy(rec->pins, g_pins, sizeof g_pins);
    return 0;
}
