// The window modules' resets, in order.
#include "wndreset.h"

#include "util/wreg.h"

namespace {

void (*const kResets[])() = {
    wregReset,
};

} // namespace

void wndResetModules() {
    for (void (*reset)() : kResets)
        reset();
}
