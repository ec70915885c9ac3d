// The "Configuration" and "Mapping" sections of the project's settings
// file, and the start-up read of a project's configuration.
#include "confboard.h"
#include "confclock.h"
#include "confsettings.h"
#include <extopt.h>

#include "msg/msgreport.h"
#include "stubs/stubs.h"

#include <exdrv.h>
#include <mvxcore.h>
#include <prjheader.h>
#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// Cleared after the unknown-port message has been shown. confLoadProjectConfig sets it again after
// its read, so a start-up read that has warned keeps the next load quiet, and the load after that
// may warn again.
int portWarnOnce = 1;

// The K_ ids select the key to read or write; the V_ ids are string resources holding the value
// texts, so what counts as a match in the file depends on the loaded resources.
enum : int {
    K_CHIP = 3201, K_ROM = 3202, K_RAM = 3203, K_BANK = 3204, K_XRAM = 3205, K_CLOCK = 3206,
    K_SUBCLOCK = 3207, K_PERI = 3208, K_FIRM = 3209, K_TARGET = 3210, K_POWEROFF = 3211,
    K_FAILSAFE = 3212, K_PORT = 3213, K_NMI = 3214, K_TRESET = 3215, K_IRESET = 3216, K_WAIT = 3217,
    V_SYSTEM = 3220, V_TARGET = 3221, V_BOARD = 3222, V_USER = 3223, V_CONNECT = 3224,
    V_NOTCONNECT = 3225, V_PERMIT = 3226, V_NOTPERMIT = 3227,
};

std::string text(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

// The buffer starts as zeros and is cut at the first NUL, so a read that stores nothing yields an
// empty text. The reader's return code is not passed on.
std::string readKey(prjKeyCtx* ctx, int id) {
    std::string buf(PRJ_TEXT_MAX, '\0');
    prjReadKey(ctx, id, buf.data(), PRJ_TEXT_MAX);
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool is(const std::string& v, int id) { return v == text(id); }

// 0 System, 1 External ("Target"), 2 Clock Board; -1 another text.
int sourceOf(const std::string& v) {
    if (is(v, V_SYSTEM)) return 0;
    if (is(v, V_TARGET)) return 1;
    if (is(v, V_BOARD)) return 2;
    return -1;
}

// Reverse of sourceOf for writing; whatever is neither 0 nor 1 is written as the clock board.
int sourceText(uint16_t src) { return src == 0 ? V_SYSTEM : src == 1 ? V_TARGET : V_BOARD; }

void copyText(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    std::memcpy(dst, src, strnlen(src, size - 1));
}

// The project's main frequency of TEXT: the emulator list's positions, or
// from 428 on adapters with ports; 5000 or 4000 when not listed.
uint32_t projectKhz(const confBoard& b, const char* t) {
    // The copy's adapter flag serves just to steer confMainListId: without ports the list from 410
    // is searched even for an adapter. The fallback below tests the real board instead.
    const bool ports = confHasPorts(b);
    confBoard list = b;
    list.adapter = ports;
    const int32_t v = confMainClockValue(list, t);
    if (v >= 0) return uint32_t(v);
    return b.adapter && b.code == EX_MODEL_NO_PORT_CHOICE ? 5000 : 4000;
}

std::string decimal(int32_t v) { return std::to_string(v); }

} // namespace

void confSetPortWarnOnce() { portWarnOnce = 1; }

// Starts from confDefaultSettings and lays the file's values over it. On 0 the caller owns the
// block in OUT and frees it with confReleaseSettings; on an error OUT is 0.
int confReadProjectSections(prjKeyCtx* ctx, LMEMH* out) {
    *out = 0;
    if (int rc = prjSetReadSection(ctx, 3200)) return rc;
    const confBoard b = confCurrentBoard();
    const confClockBoard cb{b.adapter, b.flags, b.externalClock};
    const bool power = b.flags & CONF_BOARD_TARGET_POWER;
    confSettings s{};
    HLST list = 0;
    confDefaultSettings(&s, &list);
    std::string chip = readKey(ctx, K_CHIP);
    if (strncasecmp(chip.c_str(), "zCX", 3) == 0) chip = chip.substr(3);
    copyText(s.chip, sizeof s.chip, chip.c_str());
    // An absent key reads as empty and atoi makes it 0, so the -2 defaults for ROM and RAM do not
    // survive this step.
    s.romKb = std::atoi(readKey(ctx, K_ROM).c_str());
    s.ramBytes = std::atoi(readKey(ctx, K_RAM).c_str());
    s.bankKb = std::atoi(readKey(ctx, K_BANK).c_str());
    s.xramBytes = std::atoi(readKey(ctx, K_XRAM).c_str());
    s.useBank = s.bankKb != 0;
    // The mask already holds 2 from the defaults. Without target power, bits 14 and 0 are set
    // whatever the file says: with the four keys off the result is 2 + 0x4000 + 1 = 0x4003.
    if (prjReadOnOff(ctx, K_NMI)) s.mask |= 1u << 2;
    if (prjReadOnOff(ctx, K_TRESET) || !power) s.mask |= 1u << 14;
    if (prjReadOnOff(ctx, K_IRESET)) s.mask |= 1u << 15;
    if (prjReadOnOff(ctx, K_WAIT) || !power) s.mask |= 1u << 0;
    // An unknown text gives -1 and leaves the default source; a known one still passes through
    // confMainSource, which takes the board into account.
    if (int r = sourceOf(readKey(ctx, K_CLOCK)); r >= 0) s.mainSource = confMainSource(r, cb);
    if (int r = sourceOf(readKey(ctx, K_SUBCLOCK)); r >= 0) s.subSource = confSubSource(r, cb);
    const std::string firm = readKey(ctx, K_FIRM);
    s.monitorClock = is(firm, V_USER) ? 0 : 1;
    s.breakArea = 0;
    copyText(s.mainText, sizeof s.mainText, confSysClockText());
    // The frequency comes from the session's clock text, not from the project. The flag tested
    // here is cleared further down with the port, so this has to run before that.
    s.mainKhz = confUseDialogValues() ? confRecordedKhz() : projectKhz(b, s.mainText);
    copyText(s.subText, sizeof s.subText, confSubClockText());
    const int32_t hz = confSubClockValue(s.subText);
    s.subHz = hz >= 0 ? uint32_t(hz) : b.adapter ? 0 : 32765;
    s.periBreak = prjReadOnOff(ctx, K_PERI) ? 0 : 1;
    if (!b.adapter) {
        const std::string t = readKey(ctx, K_TARGET);
        // The file's state must agree with the hardware: connected needs target power, not
        // connected needs its absence, and another text follows the power flag. Returning here
        // leaks no list, since areas are added to it later, by confReadMapSection.
        if (is(t, V_CONNECT)) {
            if (!power) return 0xF606;
            s.targetAtConnect = s.targetConnected = 1;
        } else if (is(t, V_NOTCONNECT)) {
            if (power) return 0xF609;
            if (b.flags & (1u << 14)) return 0xF608;
            s.targetAtConnect = s.targetConnected = 0;
        } else {
            s.targetAtConnect = s.targetConnected = power ? 1 : 0;
        }
    } else {
        const std::string t = readKey(ctx, K_POWEROFF);
        if (is(t, V_PERMIT)) s.powerOff = 1;
        if (is(t, V_NOTPERMIT)) s.powerOff = 0;
    }
    const std::string fs = readKey(ctx, K_FAILSAFE);
    // Base 16 accepts the 0x prefix the writer puts there: "0xbffe" gives 0xBFFE. An empty value
    // falls back to the same mask.
    s.failSafeMask = fs.empty() ? 0xBFFE : uint16_t(std::strtoul(fs.c_str(), nullptr, 16));
    if (confUseDialogValues()) {
        s.portIndex = confRecordedPort();
        // The recorded port and frequency serve one project read; later reads go by the file and
        // the clock text again.
        confSetUseDialogValues(0);
    } else {
        const std::string port = readKey(ctx, K_PORT);
        ExToolPin pins[9];
        // The pin table depends on the chip, so s.chip has to be filled before this. A name that
        // is not in the table leaves the default port index.
        if (!port.empty() && confHasPorts(b) && confReadPortTable(s.chip, pins) == 0) {
            const int i = confPortIndexOf(pins, port.c_str());
            if (i >= 0) {
                s.portIndex = uint16_t(i);
            } else if (portWarnOnce) {
                msgReport(62991, port.c_str(), nullptr, MB_OK);
                portWarnOnce = 0;
            }
        }
    }
    if (int rc = confReadMapSection(ctx, &list)) {
        hlstFreeAll(&list);
        return rc;
    }
    *out = confBuildSettings(&s, list);
    // confBuildSettings has copied the areas into the block, so the list is no longer needed,
    // whether or not the build succeeded.
    hlstFreeAll(&list);
    return *out ? 0 : 0xF000;
}

int confWriteProjectSections(prjKeyCtx* ctx, LMEMH h) {
    const confSettings* s = confLockSettings(h);
    if (!s) return 0xF000;
    const confBoard b = confCurrentBoard();
    prjSetSection(ctx, 3200);
    int rc = 0;
    // Writing goes on after a failure and the first error is kept, though the map section is then
    // skipped.
    auto put = [&rc](int r) {
        if (!rc) rc = r;
    };
    put(prjWriteTmpl(ctx, K_CHIP, s->chip));
    put(prjWriteTmpl(ctx, K_ROM, decimal(s->romKb).c_str()));
    put(prjWriteTmpl(ctx, K_RAM, decimal(s->ramBytes).c_str()));
    put(prjWriteTmpl(ctx, K_BANK, decimal(s->bankKb).c_str()));
    put(prjWriteTmpl(ctx, K_XRAM, decimal(s->xramBytes).c_str()));
    put(prjWriteTmplRes(ctx, K_CLOCK, sourceText(s->mainSource)));
    const bool noSub = b.adapter && b.code == EX_MODEL_TAPSTICK2;
    put(noSub ? prjWriteTmpl(ctx, K_SUBCLOCK, "") : prjWriteTmplRes(ctx, K_SUBCLOCK, sourceText(s->subSource)));
    put(prjWriteOnOff(ctx, K_PERI, s->periBreak == 0));
    put(prjWriteTmplRes(ctx, K_FIRM, s->monitorClock == 1 ? V_SYSTEM : V_USER));
    if (!b.adapter)
        put(prjWriteTmplRes(ctx, K_TARGET, s->targetConnected == 1 ? V_CONNECT : V_NOTCONNECT));
    else
        put(prjWriteTmplRes(ctx, K_POWEROFF, s->powerOff == 1 ? V_PERMIT : V_NOTPERMIT));
    char mask[16];
    std::snprintf(mask, sizeof mask, "%#x", unsigned(s->failSafeMask));
    put(prjWriteTmpl(ctx, K_FAILSAFE, mask));
    std::string port;
    ExToolPin pins[9];
    // The index must lie inside the nine pins before it is used. Otherwise the port is written
    // empty, which the reader skips.
    if (confHasPorts(b) && s->portIndex < 9 && confReadPortTable(s->chip, pins) == 0)
        port = confPortName(pins[s->portIndex]);
    put(prjWriteTmpl(ctx, K_PORT, port.c_str()));
    put(prjWriteOnOff(ctx, K_NMI, (s->mask >> 2) & 1));
    put(prjWriteOnOff(ctx, K_TRESET, (s->mask >> 14) & 1));
    put(prjWriteOnOff(ctx, K_IRESET, (s->mask >> 15) & 1));
    put(prjWriteOnOff(ctx, K_WAIT, s->mask & 1));
    // The section writer takes a list: the record's areas as one.
    HLST list = 0;
    for (int i = 0; i < s->areaCount; ++i) {
        HLST node = 0;
        if (hlstAppendNew(&list, sizeof(confMapEntry), i + 1, &node) != 0) break;
        if (auto* p = static_cast<confMapArea*>(hlstLockData(node))) {
            *p = confSettingsAreas(s)[i];
            hlstUnlock(node);
        }
    }
    // The areas lie in the same block as the record, so it stays locked until they have been
    // copied into the list.
    confUnlockSettings(h);
    if (!rc) rc = confWriteMapSection(ctx, list);
    hlstFreeAll(&list);
    return rc;
}

// PROJECT is also an output: it is emptied when there is no settings file. A file whose header
// check fails returns 0 with OUT still 0, so callers must test the handle as well as the code.
int prjLoadConfiguration(char* project, LMEMH* out) {
    *out = 0;
    char path[MAX_PATH] = "";
    if (prjGetSettingsPath(project, path, 0) != 0 || access(path, F_OK) != 0) {
        project[0] = 0;
        return 0xF001;
    }
    if (!prjCheckHeader(path, 1)) return 0;
    if (int rc = optPreloadExtOption(path)) return rc;
    prjKeyCtx* ctx = new prjKeyCtx{};
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path);
    const int rc = confReadProjectSections(ctx, out);
    delete ctx;
    return rc;
}

int confLoadProjectConfig(prjKeyCtx* ctx) {
    LMEMH h = 0;
    const int rc = confReadProjectSections(ctx, &h);
    confSetPortWarnOnce();
    if (rc) {
        confReleaseSettings(h);
        return rc;
    }
    // Mode 2 clears the kernel's areas and enters the project's, without treating this as a new
    // session.
    const int applied = confApplySettings(h, 2);
    confReleaseSettings(h);
    return applied;
}

int confSaveProjectConfig(prjKeyCtx* ctx) {
    confSettings s{};
    HLST list = 0;
    if (uint16_t rc = confReadCurrentSettings(&s, &list)) {
        hlstFreeAll(&list);
        return rc;
    }
    BoardInfo bi{};
    if (ErrCode rc = CmnBoardInfo(&bi)) {
        hlstFreeAll(&list);
        return rc;
    }
    // On an emulator such a project could not be loaded under the same conditions:
    // confReadProjectSections answers "connected" without target power with 0xF606.
    if (s.targetConnected == 1 && !(bi.flags & CONF_BOARD_TARGET_POWER)) {
        hlstFreeAll(&list);
        return 0xF60C;
    }
    const LMEMH h = confBuildSettings(&s, list);
    hlstFreeAll(&list);
    if (!h) return 0xF000;
    const int rc = confWriteProjectSections(ctx, h);
    confReleaseSettings(h);
    return rc;
}
