/*
 * Moves the configuration between the driver, the settings block and the target information.
 * confReadCurrentSettings gathers the session's values into a record and an area list,
 * confBuildSettings packs both into one local block with the areas behind the record, and
 * confApplySettings sends such a block to the driver. The statics carry what must outlast a call:
 * clock texts, the dialog's port and frequency, a pending map change and the RAM size last given.
 * Most driver errors are remembered while the work goes on, so a non-zero result does not mean
 * that nothing was applied.
 */
#include "confsettings.h"

#include "confclock.h"
#include "confquery.h"
#include "conftarget.h"

#include "app/app.h"
#include "session/connect.h"
#include "stubs/stubs.h"
#include "util/nodelist.h"

#include <fdlg_model.h>

#include <mvxcore.h>
#include <mvxerr.h>
#include <mvxmfc.h>

#include <cstdio>
#include <cstring>

namespace {

char sysClock[10] = "5.00";
char subClock[10] = "----";
// While on, confApplySettings records the port and main frequency it is given; the next project
// read takes them in place of its own and switches this off.
int useDialogValues = 0;
uint16_t dialogPort = 0;
uint32_t dialogKhz = 0;
// Makes confApplySettings enter the map even in mode 0. A failed map sets it there; clearing it is
// left to callers of confSetMapChanged.
int mapChanged = 0;
uint16_t dialogMask = 0xBFFE;
// The internal RAM size last given to the session and its chip: what the
// configuration shows and saves when the driver reads back no RAM.
uint32_t givenRam = 0;
char givenRamChip[257] = "";

// Main clock values by list position: the emulator list (410-424), the
// adapter without a port choice (426), the other adapters (428-431).
const uint32_t kEmuKhz[] = {1000, 2000, 3000,  3570,  4000,  4190,  4910, 5000,
                            6000, 8000, 8380, 10000, 12000, 16000, 20000};
const uint32_t kAdapterKhz[] = {4000, 8000, 16000, 0};

void copyText(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    // Longer texts are cut, leaving the last byte as terminator: the 10-byte clock buffers keep 9
    // characters.
    const size_t n = src ? strnlen(src, size - 1) : 0;
    std::memcpy(dst, src, n);
}

std::string loadText(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

// The position of TEXT in the string list from FIRST; -1 when absent.
int listPosition(int first, const char* text) {
    // The walk stops at the first id without text, so a list needs consecutive ids with a gap
    // after it. With FIRST 410, the text of 412 gives 2, which confMainClockValue turns into 3000.
    for (int id = first;; ++id) {
        const std::string t = loadText(id);
        if (t.empty()) return -1;
        if (t == text) return id - first;
    }
}

bool choosesClock(const confBoard& b) {
    return (b.flags & (CONF_BOARD_MAIN_CLOCK | CONF_BOARD_SUB_CLOCK)) &&
           !(b.adapter && b.code == EX_MODEL_NO_PORT_CHOICE);
}

// The session's clock sources by the board's rules (reading step 4).
uint16_t readSources(const confBoard& b, uint16_t* mainSrc, uint16_t* subSrc) {
    // The sources may lie unaligned in a packed record.
    const auto put = [](uint16_t* to, uint16_t v) { std::memcpy(to, &v, sizeof v); };
    if (!(b.flags & (CONF_BOARD_MAIN_CLOCK | CONF_BOARD_SUB_CLOCK))) {
        put(mainSrc, CONF_CLK_BOARD);
        put(subSrc, CONF_CLK_BOARD);
        return 0;
    }
    // The outputs stay untouched here and when CfgClock fails, so callers fill them beforehand.
    if (b.adapter && b.code == EX_MODEL_NO_PORT_CHOICE) return 0;
    uint16_t m = 0, s = 0;
    const uint16_t rc = CfgClock(1, &m, &s);
    if (rc) return rc;
    // The driver's 0 stays 0, its 3 becomes 2 and other values become 1. confApplySettings maps
    // back the other way, so the two must be changed together.
    put(mainSrc, (b.flags & CONF_BOARD_MAIN_CLOCK) ? (m == 0 ? 0 : m == 3 ? 2 : 1) : CONF_CLK_BOARD);
    put(subSrc, (b.flags & CONF_BOARD_SUB_CLOCK) ? (s != 0 ? 1 : 0) : CONF_CLK_BOARD);
    return 0;
}

void writeBlock(const confSettings& s, bool newSession) {
    const LMEMH h = confGetTargetInfo();
    auto* t = static_cast<confTargetInfo*>(guiLocalLock(h));
    if (!t) return;
    // The chip and the state at connection belong to the connection, so a running session keeps
    // those it was opened with.
    if (newSession) {
        std::memcpy(t->chip, s.chip, sizeof t->chip);
        t->chip[sizeof t->chip - 1] = 0;
        t->targetAtConnect = s.targetAtConnect;
    }
    t->monitorClock = s.monitorClock;
    t->periBreak = s.periBreak;
    t->useBank = s.useBank;
    t->breakArea = s.breakArea;
    t->targetConnected = s.targetConnected;
    t->powerOff = s.powerOff;
    t->failSafeMask = s.failSafeMask;
    t->portIndex = s.portIndex;
    guiLocalUnlock(h);
}

// Whether the kernel's map has internal RAM from 0xFF00 - SIZE on.
bool mapHasRam(uint32_t size) {
    // SIZE must not exceed 0xFF00, or the subtraction wraps; readImem checks that first. For 0x400
    // the entry sought starts at 0xFB00, comparing the low 16 bits. The walk ends at the first
    // error, at the latest above index 100.
    MapEntry e{};
    for (uint16_t i = 1; confCfgGetMap(i, &e) == 0; ++i)
        if ((e.memClass & 0x0100) && (e.first & 0xFFFF) == 0xFF00 - size) return true;
    return false;
}

// The session's internal-memory sizes; the RAM last given when the driver
// reads back none and the map still has it.
uint16_t readImem(uint32_t* rom, uint32_t* ram, uint32_t* bank, uint32_t* xram) {
    const uint16_t rc = CfgGetImem(rom, ram, bank, xram);
    // A driver error, a RAM size it did report, or no usable remembered size leaves the result as
    // read. The remembered size is then used just for the same chip, and if the map still shows
    // that RAM.
    if (rc || *ram || !givenRam || givenRam > 0xFF00) return rc;
    char chip[257] = "";
    confGetChipName(chip);
    if (std::strcmp(chip, givenRamChip) == 0 && mapHasRam(givenRam)) *ram = givenRam;
    return 0;
}

} // namespace

confBoard confCurrentBoard() {
    appStartOptions o;
    appGetStartOptions(1, &o);
    const BoardInfo& b = appBoardInfo();
    return confBoard{(b.flags & BOARD_FLAG_OCD) != 0, b.model, b.flags, o.hwKind,
                     guiIsFeatureOn(0x200000) != 0};
}

int confMainListId(const confBoard& b) {
    if (!b.adapter) return 410;
    return b.code == EX_MODEL_NO_PORT_CHOICE ? 426 : 428;
}

int32_t confMainClockValue(const confBoard& b, const char* text) {
    const int first = confMainListId(b);
    const int pos = listPosition(first, text);
    if (pos < 0) return -1;
    // The position is checked against the table, since the string list could run on past it.
    if (first == 410) return pos < 15 ? int32_t(kEmuKhz[pos]) : -1;
    if (first == 426) return 5000;
    return pos < 4 ? int32_t(kAdapterKhz[pos]) : -1;
}

int32_t confSubClockValue(const char* text) {
    if (std::strcmp(text, "32.768") == 0) return 32765;
    if (std::strcmp(text, "38.400") == 0) return 38400;
    return -1;
}

const char* confSysClockText() { return sysClock; }
const char* confSubClockText() { return subClock; }
void confSetSysClockText(const char* text) { copyText(sysClock, sizeof sysClock, text); }
void confSetSubClockText(const char* text) { copyText(subClock, sizeof subClock, text); }
void confSetUseDialogValues(int on) { useDialogValues = on; }
int confUseDialogValues() { return useDialogValues; }
void confSetMapChanged(int on) { mapChanged = on; }
int confMapChanged() { return mapChanged; }
void confSetDialogFailSafeMask(uint16_t mask) { dialogMask = mask; }
uint16_t confDialogFailSafeMask() { return dialogMask; }

// The dialog's port and frequency, recorded while the state is set.
uint16_t confRecordedPort() { return dialogPort; }
uint32_t confRecordedKhz() { return dialogKhz; }

// Frees the nodes of LIST, so a caller's list has to be 0 or valid on entry.
void confDefaultSettings(confSettings* rec, HLST* list) {
    std::memset(rec, 0, sizeof *rec);
    const confBoard b = confCurrentBoard();
    const confClockBoard cb{b.adapter, b.flags, b.externalClock};
    rec->ramBytes = -2;
    rec->romKb = -2;
    rec->monitorClock = 1;
    rec->mainSource = confMainSource(CONF_CLK_BOARD, cb);
    rec->subSource = confSubSource(CONF_CLK_BOARD, cb);
    rec->mask = 2;
    if (b.hwKind >= 3) {
        // 414 is position 4 of the emulator list, which stands for 4000 kHz; 426 and 428 are the
        // first texts of the two adapter lists.
        const int id = b.adapter && b.code == EX_MODEL_NO_PORT_CHOICE ? 426 : b.adapter && b.code == EX_MODEL_TAPSTICK2 ? 428 : 414;
        copyText(rec->mainText, sizeof rec->mainText, loadText(id).c_str());
    }
    rec->periBreak = 1;
    rec->targetConnected = b.adapter ? 1 : (b.flags & CONF_BOARD_TARGET_POWER) ? 1 : 0;
    rec->powerOff = b.adapter ? 0 : 1;
    rec->failSafeMask = b.adapter ? 0x2000 : 0xBFFE;
    if (list) hlstFreeAll(list);
}

// Copies the record and the areas, so the caller still owns LIST and must free it. The result is 0
// when the block cannot be allocated or locked.
LMEMH confBuildSettings(const confSettings* rec, HLST list) {
    const int n = hlstCount(list);
    // One area more than needed is reserved: three areas take 4 * 24 = 96 bytes behind the record.
    const LMEMH h = guiLocalAlloc(uint32_t(sizeof(confSettings) + sizeof(confMapArea) * size_t(n + 1)));
    confSettings* s = confLockSettings(h);
    if (!s) {
        if (h) guiLocalFree(h);
        return 0;
    }
    std::memcpy(s, rec, sizeof *s);
    s->areaCount = n;
    confMapArea* areas = confSettingsAreas(s);
    for (int i = 0; i < n; ++i)
        if (confGetArea(list, i, &areas[i]) != 0) areas[i] = confMapArea{};
    confUnlockSettings(h);
    return h;
}

confSettings* confLockSettings(LMEMH h) { return static_cast<confSettings*>(guiLocalLock(h)); }
void confUnlockSettings(LMEMH h) { guiLocalUnlock(h); }
void confReleaseSettings(LMEMH h) {
    if (h) guiLocalFree(h);
}

// Reads on after an error and returns the first one, so the record is filled as far as possible.
// LIST belongs to the caller even then.
uint16_t confReadCurrentSettings(confSettings* rec, HLST* list) {
    confDefaultSettings(rec, list);
    const confBoard b = confCurrentBoard();
    uint16_t first = 0;
    auto keep = [&first](uint16_t rc) {
        if (rc && !first) first = rc;
    };
    confGetChipName(rec->chip);
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    const uint16_t imem = readImem(&rom, &ram, &bank, &xram);
    keep(imem);
    // After a failed read the sizes are reported as 0 and not as whatever the call left behind.
    if (imem) rom = ram = bank = xram = 0;
    rec->romKb = int32_t((rom / 1024) & 0xFFFF);
    rec->bankKb = int32_t((bank / 1024) & 0xFFFF);
    rec->ramBytes = int32_t(ram & 0xFFFF);
    rec->xramBytes = int32_t(xram & 0xFFFF);
    rec->useBank = confGetUseBank();
    rec->monitorClock = confGetMonitorClock();
    keep(readSources(b, &rec->mainSource, &rec->subSource));
    copyText(rec->mainText, sizeof rec->mainText, sysClock);
    copyText(rec->subText, sizeof rec->subText, subClock);
    rec->targetAtConnect = confGetTargetAtConnect();
    rec->periBreak = confGetPeriBreak();
    rec->breakArea = uint8_t(confBreakAreaActive());
    uint32_t mask = 0, ctl = 0;
    const uint16_t pins = CfgIEpincont(1, &mask, &ctl);
    keep(pins);
    // When the read fails, the default mask from confDefaultSettings stays in the record.
    if (pins == 0) {
        rec->mask = mask;
        rec->pinControl = ctl & 6;
    }
    keep(confReadKernelMap(list));
    rec->areaCount = hlstCount(*list);
    rec->targetConnected = b.adapter ? 1 : confGetTargetConnected();
    rec->powerOff = b.adapter ? confGetPowerOff() : 1;
    rec->failSafeMask = b.adapter ? uint16_t(confGetFailSafeMask() & 0x2000) : confGetFailSafeMask();
    // Reading also resets the dialog's mask, so an unsaved choice kept there is replaced by the
    // session's value.
    confSetDialogFailSafeMask(rec->failSafeMask);
    rec->portIndex = confGetPortIndex();
    return first;
}

// Bit 1 of MODE means a session being opened, bit 2 a map to be replaced. Mode 0 leaves the map
// alone unless a change is pending.
uint16_t confApplySettings(LMEMH h, int mode) {
    confSettings* s = confLockSettings(h);
    if (!s) return 0xF000;
    const confBoard b = confCurrentBoard();
    const bool due = (mode & 3) || mapChanged;
    // Old areas are removed before new ones go in, except when opening a session. A failure
    // returns here, before any setting has been written.
    if (!(mode & 1) && ((mode & 2) || mapChanged)) {
        if (const uint16_t rc = confResetAreas()) {
            confUnlockSettings(h);
            return rc;
        }
    }
    writeBlock(*s, mode & 1);
    if (useDialogValues) dialogPort = s->portIndex;
    uint16_t first = 0;
    auto keep = [&first](uint16_t rc) {
        if (rc && !first) first = rc;
    };
    uint16_t size = 2;
    uint32_t unit[2] = {s->monitorClock, 0xFFFFFFFFu};
    keep(CfgSocUnitInfo2(0, 273, &size, unit));
    if (choosesClock(b)) {
        keep(CfgSetSysClock(s->mainKhz, s->subHz));
        if (useDialogValues) dialogKhz = s->mainKhz;
        uint16_t curMain = s->mainSource, curSub = s->subSource;
        const uint16_t rc = readSources(b, &curMain, &curSub);
        keep(rc);
        // The sources are written when at least one differs from the driver's. The call takes the
        // pair, so both values are converted.
        if (rc == 0 && (curMain != s->mainSource || curSub != s->subSource)) {
            uint16_t m = s->mainSource == CONF_CLK_SYSTEM ? 0 : s->mainSource == CONF_CLK_EXTERNAL ? 1 : 3;
            uint16_t sub = s->subSource == CONF_CLK_EXTERNAL ? 16 : 0;
            keep(CfgClock(0, &m, &sub));
        }
    }
    uint32_t curMask = 0, curCtl = 0;
    keep(CfgIEpincont(1, &curMask, &curCtl));
    uint32_t mask = s->mask;
    uint32_t ctl = curCtl;
    const uint16_t pins = CfgIEpincont(0, &mask, &ctl);
    keep(pins);
    if (pins == 0) {
        // Bits 2 and 4 come from the record, bit 8 is forced on and the rest is kept: current 5
        // with pinControl 2 gives 1 + 2 + 8 = 11. This second write follows only when the mask was
        // accepted.
        ctl = (curCtl & ~6u) | (s->pinControl & 6u) | 8u;
        keep(CfgIEpincont(0, &mask, &ctl));
    }
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    const uint16_t imem = CfgGetImem(&rom, &ram, &bank, &xram);
    keep(imem);
    if (imem == 0) {
        const uint32_t r = uint32_t(s->romKb) * 1024, a = uint32_t(s->ramBytes), k = uint32_t(s->bankKb) * 1024,
                       x = uint32_t(s->xramBytes);
        const uint16_t set = r != rom || a != ram || k != bank || x != xram ? CfgSetImem(r, a, k, x) : 0;
        keep(set);
        // Also reached when the sizes already matched. The RAM size is stored with its chip, so
        // that readImem can tell whether it still applies.
        if (set == 0) {
            givenRam = a;
            confGetChipName(givenRamChip);
        }
    }
    if (due) {
        const uint16_t rc = confApplyAreaArray(confSettingsAreas(s), s->areaCount);
        // After an overflow the areas already entered stay; other errors clear them so that no
        // partial map remains. Either way the change is marked pending and the next call enters
        // the map again.
        if (rc && rc != kDrvMapOverflow) confResetAreas();
        if (rc) mapChanged = 1;
        keep(rc);
        // For this hardware kind, one area with the target attribute is enough to report target
        // memory as present.
        if (b.hwKind == 0) {
            int target = 0;
            for (int i = 0; i < s->areaCount; ++i)
                target |= (confSettingsAreas(s)[i].attribute & CONF_ATTR_TARGET) != 0;
            dnlSetTargetMemoryPresent(target);
        }
    }
    // The driver gets the address of a local copy, so it cannot write into the settings block. An
    // error from this call or the switches below replaces an earlier one in the result.
    uint8_t peri = s->periBreak;
    if (const uint16_t rc = BrkPevModeSW(0, &peri)) first = rc;
    if (!b.adapter) {
        uint16_t fs = s->failSafeMask;
        if (const uint16_t rc = CfgFailSafeSW(0, &fs)) first = rc;
    } else {
        uint32_t permit = s->powerOff == 1 ? 1 : 0;
        const uint16_t rc = CfgPowerOffResetSW(0, &permit);
        // kMapBadArg from this switch is not counted as a failure.
        if (rc && rc != kMapBadArg) first = rc;
    }
    confUnlockSettings(h);
    return first;
}

// The settings are applied even if building the map list failed, but that error is the one
// returned. Both modes contain bit 1, so the areas are entered without a reset before them.
uint16_t confInitMapList(int newSession, LMEMH h) {
    // A session that opened has its map list already.
    uint16_t rc = CfgInitMapList();
    if (rc == kMapBuilt) rc = 0;
    const uint16_t applied = confApplySettings(h, newSession ? 3 : 1);
    return rc ? rc : applied;
}

int confFillConnectInfo(LMEMH h, confConnectRec* rec) {
    // If the block cannot be locked, the caller gets this zeroed record and still a result of 0.
    std::memset(rec, 0, sizeof *rec);
    const confSettings* s = confLockSettings(h);
    if (!s) return 0;
    char path[MAX_PATH] = "";
    confGetDevFilePath(s->chip, path);
    // The source holds pointers into the locked block and to the local path, so the record must be
    // filled before the unlock.
    const confConnectSource src{s->chip,          path,          s->useBank,         s->monitorClock,
                                s->targetAtConnect, s->periBreak, s->mainSource,      s->subSource,
                                s->targetConnected, s->powerOff,  s->failSafeMask,    s->portIndex,
                                confSettingsAreas(s), s->areaCount};
    confFillConnectRec(src, rec);
    confUnlockSettings(h);
    return 0;
}
