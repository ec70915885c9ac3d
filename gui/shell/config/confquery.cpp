/*
 * Answers whether a break area is set, with a failed query counting as no, and bounds map walks,
 * taking negative indexes as 0.
 */
#include "confquery.h"

#include <mvxerr.h>

int confBreakAreaActive() {
    uint32_t first = 0, last = 0, distance = 0, lastEnd = 0;
    uint8_t lastBank = 0;
    return SymGetBkArea(&first, &last, &distance, &lastBank, &lastEnd) == 0 && lastBank != 0 ? 1 : 0;
}

ErrCode confCfgGetMap(int32_t index, MapEntry* entry) {
    if (index > 100) return kMapNoEntry;
    if (index < 0) return CfgGetMap(0, entry);
    return CfgGetMap(uint16_t(index), entry);
}
