// The real-time RAM monitor test: the kernel's areas on adapters (through
// the area cache), the memory map on emulators.
#include "rrm.h"

#include "connect.h"
#include "util/nodelist.h"
#include "util/values.h"

#include <extopt.h>
#include <mvxcore.h>

namespace {

int inAreas(uint32_t address) {
    CRrmAreaList& list = rrmAreaList();
    if (list.IsInvalid()) {
        uint32_t areas[2 * CRrmAreaList::MAX_AREAS] = {};
        uint16_t count = 0;
        if (CfgRRM(1, areas, &count) != 0) count = 0;
        // No answer counts as one empty area at 0.
        if (count == 0) {
            areas[0] = areas[1] = 0;
            count = 1;
        }
        list.SetAreas(areas, count);
    }
    return list.Contains(CNumValue(address));
}

int emulatorMonitors(uint32_t address) {
    if (address >= 0xF800 && address <= 0xFAFF) return 0;
    MapEntry e{};
    for (uint16_t n = 1; CfgGetMap(n, &e) == 0; ++n)
        if (address >= e.first && address <= e.last && (e.memClass & 0x10)) return 0;
    return 1;
}

} // namespace

int rrmIsAddrMonitored(uint32_t address) {
    if (appIsOcdBoard()) return guiIsFeatureOn(-23) && optGetRamMonitor() ? inAreas(address) : 0;
    return emulatorMonitors(address);
}

int rrmIsValueInArea(const CNumValue& address) {
    return rrmIsAddrMonitored(address.GetValue());
}
