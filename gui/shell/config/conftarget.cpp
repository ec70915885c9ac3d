/*
 * Holds the session's chip and option bytes in one local-memory block, and resolves chip names to
 * device files through the registry. The handle targetInfo is the shared state:
 * confCreateTargetInfo replaces it, confFreeTargetInfo clears it, and the readers work on a copy
 * taken by readBlock, so they can be called before the block exists. A chip lookup goes from the
 * names registered under ZJQ0.DEV to a file name, which confGetDevFilePath joins to a folder;
 * confGetDeviceSizes takes such a path.
 */
#include "conftarget.h"

#include "session/connect.h"

#include "util/utl.h"

#include <prjkeys.h>

#include <filesystem>
#include <fnmatch.h>
#include <string>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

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

// A text value of KEY under HKEY_LOCAL_MACHINE (at most SIZE - 1 bytes);
// false when the key or value is missing.
bool readMachineText(const std::string& key, const char* name, char* out, DWORD size) {
    out[0] = 0;
    HKEY k{};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    // One byte is held back because a registry string may be stored without its terminator. A
    // value too long for the rest fails the query and counts as missing.
    DWORD type = 0, len = size - 1;
    const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &len);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
        out[0] = 0;
        return false;
    }
    out[len < size ? len : size - 1] = 0;
    return true;
}

} // namespace

bool confDirHoldsDeviceFile(const char* dir) {
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (fnmatch("d?*.zjq", e.path().filename().c_str(), 0) == 0) return true;
    return false;
}

int confGetDeviceDir(char* out) {
    // Two steps: "Dev" under ZJQ0.PM names a sibling key, and that key's "Dir" is the folder. When
    // the first step fails OUT is not written, so check the result before using it.
    const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
    char entry[MAX_PATH] = "";
    if (!readMachineText(root + "ZJQ0.PM", "Dev", entry, sizeof entry) || !entry[0]) return 0;
    return readMachineText(root + entry, "Dir", out, MAX_PATH) && out[0] ? 1 : 0;
}

void confGetDevFilePath(const char* chip, char* out) {
    out[0] = 0;
    const std::string key = std::string(appGetRegRoot()) + "DIDAVO\\ZJQ0.DEV";
    char name[MAX_PATH] = "";
    // The registry may hold either form: for "F0034" the value "zCXF0034" is tried first, then
    // "F0034".
    if (!readMachineText(key, ("zCX" + std::string(chip)).c_str(), name, sizeof name) &&
        !readMachineText(key, chip, name, sizeof name))
        return;
    if (!name[0]) return;
    char dir[MAX_PATH] = "";
    if (!confGetDeviceDir(dir) || !confDirHoldsDeviceFile(dir)) utlGetModuleDir(dir);
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    // A path that does not fit with its terminator leaves OUT empty rather than cut.
    if (path.size() < MAX_PATH) std::memcpy(out, path.c_str(), path.size() + 1);
}

int confCreateTargetInfo() {
    confFreeTargetInfo();
    const LMEMH h = guiLocalAlloc(sizeof(confTargetInfo));
    auto* t = static_cast<confTargetInfo*>(guiLocalLock(h));
    // Locking a 0 handle gives null, so this one test covers a failed allocation and a failed
    // lock; only the second has a block to give back.
    if (!t) {
        if (h) guiLocalFree(h);
        return 102;
    }
    const bool adapter = appIsOcdBoard() != 0;
    // Fields not set here start at 0 because guiLocalAlloc asks for zeroed memory.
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
    // For "zCXF0034" n is 8, and n - 2 copies the five characters after the prefix plus the
    // terminator. A bare "zCX" is refused.
    if (n > 3 && n - 3 < 257 && strncasecmp(value, "zCX", 3) == 0) std::memcpy(file, value + 3, n - 2);
    return std::strcmp(session, file) != 0 ? 1 : 0;
}

std::vector<std::string> confRegisteredChips() {
    std::vector<std::string> chips;
    const std::string key = std::string(appGetRegRoot()) + "DIDAVO\\ZJQ0.DEV";
    HKEY k{};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return chips;
    for (DWORD i = 0;; ++i) {
        char name[MAX_PATH] = "";
        // The enumeration overwrites len with the name's length, so it must be reset to the full
        // buffer on each pass.
        DWORD len = sizeof name;
        if (RegEnumValueA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (strncasecmp(name, "Dir", 3) == 0) continue;
        chips.emplace_back(strncasecmp(name, "zCX", 3) == 0 ? name + 3 : name);
    }
    RegCloseKey(k);
    return chips;
}

void confValidateChip(const char* text, char* out) {
    out[0] = 0;
    if (std::strlen(text) <= 2) return;
    // Case is ignored in the match but the registry's spelling is returned: "f0034" gives "F0034"
    // when that is registered.
    for (const std::string& chip : confRegisteredChips())
        if (strcasecmp(chip.c_str(), text) == 0 && chip.size() < 257) {
            std::memcpy(out, chip.c_str(), chip.size() + 1);
            return;
        }
}

ErrCode confGetDeviceSizes(const char* devFile, uint32_t* romKb, uint32_t* ram, uint32_t* bankKb,
                           uint32_t* xram) {
    // Collected in bytes first, since the caller gets KB rounded up: 61440 gives 60, 61441 gives
    // 61.
    uint32_t rom = 0, bank = 0;
    const ErrCode rc = DevGetRomRamSize(devFile, &rom, ram, &bank, xram);
    if (rc) {
        *romKb = *ram = *bankKb = *xram = 0;
        return rc;
    }
    *romKb = (rom + 1023) / 1024;
    *bankKb = (bank + 1023) / 1024;
    return 0;
}

int confDevFileReadable(const char* devFile) { return devFile[0] && access(devFile, R_OK) == 0 ? 1 : 0; }
