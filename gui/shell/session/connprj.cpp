// The project checks of the connection: the settings file's header and
// chip, the chip to preselect, and the communication port of the last
// connection.
#include "connect.h"

#include "app/frame.h"
#include "config/confboard.h"
#include "config/conftarget.h"
#include "msg/msgreport.h"

#include <exdrv.h>
#include <prjheader.h>
#include <windows.h>

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

const char* const kConfig = "Configuration";

// NAME without a leading "zCX" (any case).
const char* withoutPrefix(const char* name) {
    return strncasecmp(name, "zCX", 3) == 0 ? name + 3 : name;
}

int reportHeader(int code, const char* insert) {
    return msgReport(code, insert, nullptr, MB_OK);
}

// The settings file's size keys rewritten for CHIP from its device file.
bool rewriteChip(const char* settings, const char* device) {
    char devfile[MAX_PATH] = {};
    confGetDevFilePath(withoutPrefix(device), devfile);
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    if (!devfile[0] || confGetDeviceSizes(devfile, &rom, &ram, &bank, &xram) != 0) return false;
    const struct {
        const char* key;
        uint32_t kb;
    } sizes[] = {{"Internal Rom", rom},
                 {"Internal Ram", (ram + 1023) / 1024},
                 {"Internal Extend Ram", (xram + 1023) / 1024},
                 {"Internal Bank Rom", bank}};
    if (!WritePrivateProfileStringA(kConfig, "Chip", device, settings)) return false;
    for (const auto& s : sizes) {
        char text[32];
        snprintf(text, sizeof text, "%uKB", unsigned(s.kb));
        if (!WritePrivateProfileStringA(kConfig, s.key, text, settings)) return false;
    }
    return true;
}

// The settings file exists: its header, and the chip of the project
// manager against the file's. False when the project is not usable.
bool checkSettings(const char* settings, const char* device, CString& prj) {
    prjSetHeaderReporter(reportHeader);
    if (!prjCheckHeader(settings, 1)) {
        prj.Empty();
        return false;
    }
    CMvFrmCore* frame = frmCore();
    if (!frame || !frame->HasPrjPath() || !device[0]) return true;
    char chip[257] = {};
    GetPrivateProfileStringA(kConfig, "Chip", "", chip, sizeof chip, settings);
    if (strcasecmp(withoutPrefix(chip), withoutPrefix(device)) == 0) return true;
    if (msgReport(0xF107, nullptr, nullptr, MB_YESNO) != IDYES) return true;
    return rewriteChip(settings, device);
}

// The port of the last connection must still be offered by the adapter
// (no check when the driver gives no port table).
bool checkPort(const char* settings, const char* chip) {
    const BoardInfo& b = appBoardInfo();
    if (!appIsOcdBoard() || b.model == EX_MODEL_NO_PORT_CHOICE) return true;
    ExToolPin pins[9];
    if (confReadPortTable(chip, pins) != 0) return true;
    // A chip whose adapter offers no port modes has no port to check.
    bool offered = false;
    for (const ExToolPin& p : pins)
        offered = offered || !confPortName(p).empty();
    if (!offered) return true;
    char port[14] = {};
    GetPrivateProfileStringA(kConfig, "Port", "", port, sizeof port, settings);
    if (confPortIndexOf(pins, port) >= 0) return true;
    msgReport(0xF60E, port, nullptr, MB_OK);
    return false;
}

} // namespace

int appRewriteSettingsChip(const char* settings, const char* device) {
    return rewriteChip(settings, device) ? 1 : 0;
}

CString appPreselectChip(const char* device) {
    const std::string key = std::string(appGetRegRoot()) + "DIDAVO\\ZJQ0.DEV";
    HKEY k{};
    CString chip = withoutPrefix(device);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return chip;
    for (DWORD i = 0;; ++i) {
        char name[MAX_PATH] = "";
        DWORD len = sizeof name;
        if (RegEnumValueA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (strcasecmp(name, device) == 0) {
            chip = withoutPrefix(name);
            break;
        }
    }
    RegCloseKey(k);
    return chip;
}

int appProjectUsable(CString& prj, CString& chip) {
    char device[21] = {};
    GetPrivateProfileStringA("ProjectManager", "Device", "", device, sizeof device, prj);
    chip = appPreselectChip(device);
    char settings[MAX_PATH] = {};
    if (prjGetSettingsPath(prj, settings, 0) != 0) return 0;
    struct stat st{};
    if (stat(settings, &st) == 0 && !checkSettings(settings, device, prj)) return 0;
    return checkPort(settings, chip) ? 1 : 0;
}
