// The first core's status words as the shared notification poll reads them.
#include "notify.h"
#include "ocd.h"
#include "status.h"

namespace {

bool resetMasked() {
    const StatFacts& f = stat_facts();
    return (f.pin_mask & 0x4000) && !f.attach;
}
bool radio() {
    return ocd_radio_flag() == 0;
}
const NotifySource kOwn{stat_cpustat, stat_exestat,  stat_brkfact, stat_last_run_kind,
                        sess_is_open, ocd_link_lost, resetMasked,  radio};

} // namespace

void ocd_notify_install() {
    notify_set_default_source(&kOwn);
}
