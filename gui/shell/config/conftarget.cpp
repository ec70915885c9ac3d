#include "conftarget.h"

#include "connect.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

LMEMH targetInfo = 0;

// A copy of the block, zeroed while there is none.
confTargetInfo readBlock() {
    confTargetInfo t{};
    if (auto* p = static_cast<const confTargetInfo*>(guiLocalLock(targetInfo))) {
        t = *p;
        guiLocalUnlock(targetInfo);
    }
    return t;
}

} // namespace

int confCreateTargetInfo() {
    confFreeTargetInfo();
    const LMEMH h = guiLocalAlloc(sizeof(confTargetInfo));
    auto* t = static_cast<confTargetInfo*>(guiLocalLock(h));
    if (!t) {
        if (h) guiLocalFree(h);
        return 102;
    }
    const bool adapter = appIsOcdBoard() != 0;
    t->periBreak = 1;
    t->targetConnected = adapter ? 1 : 0;
    t->powerOff = adapter ? 0 : 1;
    t->failSafeMask = 0xBFFE;
    guiLocalUnlock(h);
    targetInfo = h;
    return 0;
}

int confFreeTargetInfo() {
    if (targetInfo) guiLocalFree(targetInfo);
    targetInfo = 0;
    return 0;
}

LMEMH confGetTargetInfo() { return targetInfo; }

int confGetChipName(char* out) {
    const confTargetInfo t = readBlock();
    std::memcpy(out, t.chip, sizeof t.chip);
    out[sizeof t.chip - 1] = 0;
    return 0;
}

uint8_t confGetTargetAtConnect() { return readBlock().targetAtConnect; }
uint8_t confGetMonitorClock() { return readBlock().monitorClock; }
uint8_t confGetPeriBreak() { return readBlock().periBreak; }
uint8_t confGetUseBank() { return readBlock().useBank; }
uint8_t confGetTargetConnected() { return readBlock().targetConnected; }
uint8_t confGetPowerOff() { return readBlock().powerOff; }
uint16_t confGetFailSafeMask() { return readBlock().failSafeMask; }
uint16_t confGetPortIndex() { return readBlock().portIndex; }

int confProjectChipDiffers(char* session, char* file, const char* settingsPath) {
    confGetChipName(session);
    file[0] = 0;
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s", settingsPath);
    char value[PRJ_TEXT_MAX] = "";
    if (prjSetReadSection(&ctx, 3200) == 0) prjReadKey(&ctx, 3201, value, sizeof value);
    // A name too long for the buffer is left out, not cut.
    const size_t n = std::strlen(value);
    if (n > 3 && n - 3 < 257 && strncasecmp(value, "zCX", 3) == 0) std::memcpy(file, value + 3, n - 2);
    return std::strcmp(session, file) != 0 ? 1 : 0;
}
