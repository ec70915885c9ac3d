// The window modules' resets, in order.
#include "wndreset.h"

#include "util/wreg.h"

#include "evdlg_kinds.h"
#include "evt_list.h"
#include "evt_settings.h"
#include "cov_survey.h"
#include "swb_list.h"
#include "tmr_events.h"
#include "trc_blocks.h"

#include <src_pos.h>
#include <src_search.h>
#include <sym_dlg.h>

namespace {

// Every event deleted (the kernel's breaks with them), the lists emptied.
void resetEvents() {
    dbEvtResetAll();
    dbEvtResetModule();
}

void (*const kResets[])() = {
    wregReset,
    resetEvents,
    dbSwbResetModule,
    dbTmrNoop,
    srcResetPosSettings,
    srcResetSettings,
    symHistClear,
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
