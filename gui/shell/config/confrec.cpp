/*
 * Flattens a view of the settings into the packed record for the kernel, working out targetUsed
 * from the clock sources, the connection state and the areas.
 */
#include "confrec.h"

#include <cstring>

namespace {

// A text that does not fit is left empty rather than cut.
void copyText(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    // The strict comparison leaves room for the NUL: a path of 255 characters fits the 256-byte
    // devFile, one of 256 leaves it empty.
    if (src && std::strlen(src) < size) std::memcpy(dst, src, std::strlen(src));
}

} // namespace

uint32_t confTargetUsed(const confConnectSource& src) {
    if (src.mainSource == 1 || src.subSource == 1 || src.targetAtConnect == 1) return 1;
    for (int i = 0; i < src.areaCount; ++i)
        if (src.areas[i].attribute & CONF_ATTR_TARGET) return 1;
    return 0;
}

void confFillConnectRec(const confConnectSource& src, confConnectRec* rec) {
    // This also settles the fields second and zero, which nothing below sets.
    std::memset(rec, 0, sizeof *rec);
    copyText(rec->chip, sizeof rec->chip, src.chip);
    rec->useBank = src.useBank;
    rec->monitorClock = src.monitorClock;
    rec->targetAtConnect = src.targetAtConnect;
    rec->periBreak = src.periBreak;
    rec->targetUsed = confTargetUsed(src);
    copyText(rec->devFile, sizeof rec->devFile, src.devFile);
    rec->targetConnected = src.targetConnected;
    rec->powerOff = src.powerOff;
    rec->failSafeMask = src.failSafeMask;
    rec->portIndex = src.portIndex;
}
