// The window modules' resets, in order.
#include "wndreset.h"

#include "util/wreg.h"

#include "evt_list.h"

namespace {

void (*const kResets[])() = {
    wregReset,
    dbEvtResetModule,
};

} // namespace

void wndResetModules() {
    for (void (*reset)() : kResets)
        reset();
}
