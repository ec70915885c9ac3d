// The window modules' resets, in order.
#include "wndreset.h"

#include "util/wreg.h"

#include "evt_list.h"

#include <src_pos.h>

namespace {

void (*const kResets[])() = {
    wregReset,
    dbEvtResetModule,
    srcResetPosSettings,
};

} // namespace

void wndResetModules() {
    for (void (*reset)() : kResets)
        reset();
}
