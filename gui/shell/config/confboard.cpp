/*
 * Asks the pod driver for a chip's board data, lists the chips that can be chosen and keeps the
 * selected chip in the user's registry. A board query turns the chip name into a device file path
 * and hands the record to the driver, and the port table is copied from the result. Saving and
 * reading the selection share one helper that opens the SELCHIP subkey, which fails until the
 * program's own key exists.
 */
#include "confboard.h"

#include "conftarget.h"

#include "app/app.h"
#include "util/utl.h"

#include <prjheader.h>

#include <windows.h>

#include <cstring>
#include <strings.h>

namespace {

// As the drivers export it: the record passed untyped.
typedef int32_t (*BoardInfo2Fn)(void*);

// The program's per-user key and its subkey NAME (created when missing);
// false while the program's key does not exist.
bool openUserSubkey(const char* name, bool create, HKEY* out) {
    const std::string key = std::string(appGetRegRoot()) + prjProgramName();
    HKEY prog{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | KEY_WRITE, &prog) != ERROR_SUCCESS)
        return false;
    LONG rc = create ? RegCreateKeyExA(prog, name, 0, nullptr, 0, KEY_WRITE, nullptr, out, nullptr)
                     : RegOpenKeyExA(prog, name, 0, KEY_READ, out);
    // The subkey handle stays valid without its parent; on success the caller must close it.
    RegCloseKey(prog);
    return rc == ERROR_SUCCESS;
}

} // namespace

// Returns 2 without calling the driver when the name, module or export is missing; otherwise the
// driver's own code.
int confGetBoardInfo(BoardInfo2* rec) {
    if (!rec->devfile) return 2;
    appStartOptions o;
    appGetStartOptions(1, &o);
    // This only finds a module already loaded in the process; it loads nothing.
    HMODULE drv = GetModuleHandleA(o.driver[0] ? o.driver : "poddrv.dll");
    if (!drv) return 2;
    auto fn = MvxProc<BoardInfo2Fn>(drv, "ex_boardinfo2");
    if (!fn) return 2;
    char path[MAX_PATH] = "";
    confGetDevFilePath(rec->devfile, path);
    rec->devfile = path;
    const int rc = fn(rec);
    rec->devfile = nullptr; // the path was ours
    return rc;
}

int confReadPortTable(const char* chip, ExToolPin out[9]) {
    BoardInfo2 rec{};
    rec.devfile = chip;
    const int rc = confGetBoardInfo(&rec);
    std::memcpy(out, rec.pins, sizeof rec.pins);
    // A failed query leaves nine zeroed pins, which confPortIndexOf skips as unnamed.
    if (rc) std::memset(out, 0, sizeof rec.pins);
    return rc;
}

// A name filling the whole field may have no terminator, so the length is bounded.
std::string confPortName(const ExToolPin& pin) {
    return std::string(pin.name, strnlen(pin.name, sizeof pin.name));
}

int confPortIndexOf(const ExToolPin pins[9], const char* name) {
    const std::string want(name, strnlen(name, sizeof pins[0].name));
    for (int i = 0; i < 9; ++i)
        if (!confPortName(pins[i]).empty() && confPortName(pins[i]) == want) return i;
    return -1;
}

std::vector<std::string> confChipList(const char* preselected, int* fixed) {
    std::vector<std::string> list;
    if (fixed) *fixed = 0;
    const bool pre = preselected && *preselected;
    char dirs[2][MAX_PATH] = {"", ""};
    confGetDeviceDir(dirs[0]);
    utlGetModuleDir(dirs[1]);
    for (const char* dir : dirs) {
        // The second directory counts only while the first has yielded no chip.
        if (!list.empty() || !dir[0] || !confDirHoldsDeviceFile(dir)) continue;
        for (const std::string& chip : confRegisteredChips()) {
            if (pre) {
                if (strcasecmp(chip.c_str(), preselected) != 0) continue;
                list.push_back(chip);
                if (fixed) *fixed = 1;
                break;
            }
            bool seen = false;
            for (const std::string& c : list)
                seen = seen || strcasecmp(c.c_str(), chip.c_str()) == 0;
            if (!seen) list.push_back(chip);
        }
        // Set even when the preselected chip is not registered, so the list can be empty with
        // FIXED at 1.
        if (pre && fixed) *fixed = 1;
    }
    return list;
}

int confSaveSelChip(const char* chip) {
    HKEY k{};
    if (!openUserSubkey("SELCHIP", true, &k)) return 0;
    const LONG rc = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(chip),
                                   DWORD(std::strlen(chip) + 1));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int confReadSelChip(char* out, int size) {
    out[0] = 0;
    HKEY k{};
    if (!openUserSubkey("SELCHIP", false, &k)) return 0;
    char name[MAX_PATH];
    // One byte is held back for the terminator: size 16 reads at most 15.
    DWORD nameLen = sizeof name, type = 0, len = DWORD(size - 1);
    const LONG rc = RegEnumValueA(k, 0, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(out), &len);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
        out[0] = 0;
        return 0;
    }
    out[len < DWORD(size) ? len : DWORD(size - 1)] = 0;
    return 1;
}
