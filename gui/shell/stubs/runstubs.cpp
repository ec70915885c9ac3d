// Recording stand-ins of the run control's reset and download paths.
#include "runstubs.h"

#include "stubs.h"

// Stand-ins until the window modules land.
void rrmResetSettings() {
    stubRecord("rrmResetSettings");
}
void timClearMeasurement() {
    stubRecord("timClearMeasurement");
}
