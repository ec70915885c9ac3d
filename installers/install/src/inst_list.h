// The product installer's install list (INSTALL.INI): the tool products of
// the CD with their sizes, explanations and dependencies, and the
// device-file packages with the chips they support.
#pragma once
#include <mvxmfc.h>

#include <string>
#include <vector>

// 0 Japanese, 10000 English: added to every template and string number.
extern int instLangOffset;

// A parent or sub-product list holds at most this many products.
constexpr size_t kInstListMax = 200;

struct ProductRecord {
    int package = -1;        // N of [PackageN]
    std::string name;
    std::string path;        // program folder + the package's Path
    std::string size;        // FileSize / 1000, "%u" (kilobytes)
    std::string explain;     // the Explain lines joined with "\r\n"
    std::string menu;        // the package's Menu
    std::string defaultFlag; // "1" ticked at start, else "0"
    std::vector<unsigned> parents, subs; // absolute product indexes
    std::string launch;
};

struct DevicePackage {
    std::string description; // the package description's path
    std::string code;        // after the first comma of [ToolInfo] Name, as written
    std::string devices;     // the chip names, four a line
    std::string comment;     // after ";" in the [DF] line
};

struct DeviceEntry {
    std::string chip;
    unsigned package = 0;
};

struct InstallList {
    std::string programDir; // ends in "/"
    std::string path;       // the install list read, empty when none
    // [CD]
    std::string base, spName, devsetup = "devsetup.EXE", toolRoot = "Program Files",
                      localFlag = "4";
    int columnSize = 300;
    // How long a set-up program may keep INEXEC before the user is asked:
    // [CD] InexecWait, in minutes (default 10).
    DWORD inexecLimitMs = 10 * 60 * 1000;
    bool devicePart = true, qv = false;

    std::vector<ProductRecord> products;
    std::vector<DevicePackage> packages;
    std::vector<DeviceEntry> devices;
};

// "INSTALL.INI" in DIR (ending in "/"), else INSTALL_E.INI or INSTALL_J.INI
// by the language; empty when none exists.
std::string FindInstallList(const std::string& dir);
// Reads [CD]'s device part and QV flags of L.path (both set without a list).
void ReadInstallFlags(InstallList& l);
// Reads [CD] and the products: 0, or -1 after its message.
int ReadInstallIni(InstallList& l);
// Reads [DF] and the package descriptions: 0, or -1 after its message.
int ReadDevicePackages(InstallList& l);

// KEY of SECTION, else KEY + "_eg" or "_jp" by the language; the length.
int ReadLangKey(const char* section, const char* key, char* buf, DWORD size, const char* file);
// DIGITS with "," between groups of three from the right.
std::string FormatThousands(const std::string& digits);
// The tools' root: the registered "RootDir", else the default destination
// ($XDG_DATA_HOME/ORQ Electronics Tools, or .../ORQTools32 for that tool
// root) with NO_TOOLS set.
std::string GetToolRootDir(const std::string& toolRoot, bool& noTools);
// The free space for this user at PATH (or its nearest existing parent), in
// KB; 0 for a path that is not absolute or on failure.
unsigned GetDiskFreeKB(const std::string& path);
