// Run control's view of the monitor image and of flash programming.
#include "flash.h"
#include "monimage.h"
#include "run.h"

namespace {

uint16_t retiAddress() {
    return mon_entry(5);
}
uint16_t breakEntry() {
    return mon_entry(4);
}
uint32_t monLength() {
    return mon_length();
}
bool patched() {
    return mon_settings().patch && mon_selected() == kMonPatched;
}

// Connects run control to the monitor image and the flash code through function pointers, so a
// caller reaches them only by way of the seams.
void install(RunSeams& s) {
    s.reti_address = retiAddress;
    s.break_entry = breakEntry;
    s.mon_length = monLength;
    s.patched = patched;
    s.flash_check = flash_voltage_check;
    s.start = mon_start_user;
}

} // namespace

void run_use_monitor_image() {
    static bool done = false;
    // Later calls change nothing, so seams replaced after the first call stay replaced.
    if (done) return;
    done = true;
    install(run_default_seams());
    install(run_seams());
}
