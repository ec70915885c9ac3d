// The window modules' resets, in order.
#include "wndreset.h"

#include "util/wreg.h"

#include "evt_list.h"
#include "trc_blocks.h"

namespace {

void (*const kResets[])() = {
    wregReset,
    dbEvtResetModule,
    trcOnDebuggerReset,
};

} // namespace

void wndResetModules() {
    for (void (*reset)() : kResets)
        reset();
}
