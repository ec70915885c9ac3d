// The configuration as the shell's tests give it: the generated sample
// chips registered in the private registry, and a configuration handle
// for one of them.
#pragma once
#include "app/app.h"
#include "config/confmap.h"
#include "config/confsettings.h"
#include "config/conftarget.h"
#include "session/connect.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>

inline void confTestSetText(HKEY hive, const std::string& key, const char* name, const char* value) {
    HKEY k{};
    if (RegCreateKeyExA(hive, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
    RegCloseKey(k);
}

// "zCXdf0103" ... in ZJQ0.DEV, the common directory the sample chips' folder.
inline void registerSampleChips() {
    const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
    for (const char* chip : {"df0103", "df0148", "df0262", "df0520", "df0547"})
        confTestSetText(HKEY_LOCAL_MACHINE, root + "ZJQ0.DEV", ("zCX" + std::string(chip)).c_str(),
                        (std::string(chip) + ".zjq").c_str());
    confTestSetText(HKEY_LOCAL_MACHINE, root + "ZJQ0.PM", "Dev", "Samples");
    confTestSetText(HKEY_LOCAL_MACHINE, root + "Samples", "Dir", MVX_DEVICE_DIR);
}

// A configuration of CHIP with the device's own sizes.
inline LMEMH sampleConf(const char* chip) {
    registerSampleChips();
    confSettings s{};
    confDefaultSettings(&s, nullptr);
    std::strcpy(s.chip, chip);
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    char path[MAX_PATH] = "";
    confGetDevFilePath(chip, path);
    confGetDeviceSizes(path, &rom, &ram, &bank, &xram);
    s.romKb = int32_t(rom);
    s.ramBytes = int32_t(ram);
    s.bankKb = int32_t(bank);
    s.xramBytes = int32_t(xram);
    return confBuildSettings(&s, 0);
}

// An area by flags, attribute and range.
struct MapAr {
    uint16_t flags;
    uint16_t attr;
    uint32_t start, end;
};

inline confMapArea mapArea(const MapAr& a) {
    confMapArea m{};
    m.kind = 1;
    m.flags = a.flags;
    m.attribute = a.attr;
    m.start = a.start;
    m.end = a.end;
    return m;
}

inline bool operator==(const MapAr& a, const MapAr& b) {
    return a.flags == b.flags && a.attr == b.attr && a.start == b.start && a.end == b.end;
}
inline void PrintTo(const MapAr& a, std::ostream* os) {
    *os << "{" << a.flags << "," << a.attr << "," << std::hex << a.start << "-" << a.end << "}";
}

constexpr uint16_t kTgt = CONF_ATTR_TARGET, kRom = CONF_ATTR_EMROM;


// The board information the configuration reads, set as a connection
// would leave it.
struct RecBoard {
    explicit RecBoard(bool adapter, uint32_t flags, uint16_t code = EX_MODEL_TAPSTICK2, int hwKind = 4) {
        BoardInfo& b = const_cast<BoardInfo&>(appBoardInfo());
        saved = b;
        b.flags = flags | (adapter ? BOARD_FLAG_OCD : 0);
        b.model = code;
        appStartOptions o;
        appGetStartOptions(1, &o);
        kind = o.hwKind;
        o.hwKind = uint8_t(hwKind);
        appGetStartOptions(0, &o);
    }
    ~RecBoard() {
        const_cast<BoardInfo&>(appBoardInfo()) = saved;
        appStartOptions o;
        appGetStartOptions(1, &o);
        o.hwKind = uint8_t(kind);
        appGetStartOptions(0, &o);
    }
    BoardInfo saved;
    int kind;
};

constexpr uint32_t kPower = 1u << 15;

// A file in the test's private folder, and a file's text.
inline std::string recTmp(const char* name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

inline std::string recFileText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

