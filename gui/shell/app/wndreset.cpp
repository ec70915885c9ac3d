// The window modules' resets, in order.
#include "wndreset.h"

#include "util/wreg.h"

#include "evt_list.h"
#include "cov_survey.h"
#include "swb_list.h"
#include "trc_blocks.h"

#include <src_pos.h>
#include <src_search.h>

namespace {

void (*const kResets[])() = {
    wregReset,
    dbEvtResetModule,
    dbSwbResetModule,
    srcResetPosSettings,
    srcResetSettings,
    trcOnDebuggerReset,
    [] {
        covClose(0);
        covResetState();
    },
};

} // namespace

void wndResetModules() {
    for (void (*reset)() : kResets)
        reset();
}
