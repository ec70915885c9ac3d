// A device-file package: its description (ORQSETUP.INI) and its file list
// (SETUP.INF), read into one process-wide object.
#pragma once
#include <mvxmfc.h>

#include <string>
#include <vector>

struct PackageProduct {
    std::string name;
    int kind = 0;
    int selected = 0;
    std::string destDir;
    int deflt = 1;
    int exclusive = 0;
};
struct PackageDir {
    std::string name, dir;
};
struct PackageShortcut {
    int product = 0;
    std::string name;
    int section = 0;
    std::string file;
};
struct PackageDisk {
    std::string label, tagFile, path;
};
struct PackageSection {
    int product = -1; // -1: an empty (skipped) slot
    std::string name;
    int dir = 0;
    std::string subDir;
};
struct PackageRegValue {
    std::string name, text;
};
struct PackageRegKey {
    int product = 0;
    std::string path, dir;
    std::vector<PackageRegValue> values;
};
struct PackageFile {
    int disk = 0;
    std::string section, source, dest;
    uint32_t size = 0;
    std::string destDir;
};

class CPackageSetup {
  public:
    static constexpr unsigned kProducts = 8, kDirs = 9, kShortcuts = 10, kDisks = 10,
                              kSections = 30, kRegKeys = 10;

    // 1 when read; 0 when [ToolInfo] lacks Name or Group or a name would
    // lead out of its folder.
    int ReadSetupIni(const std::string& path);
    // -1 when unreadable, a disk number is outside 1..10, a size is 0 or a
    // name would lead out of its folder; else the file count.
    int ReadSetupInf(const std::string& path, const std::string& devDir);
    std::string GetSectionDir(const std::string& section, const std::string& devDir);
    std::string GetDevDir() const;
    std::string ExpandPath(const std::string& text) const;
    static std::string GetField(const std::string& value, int n);

    unsigned ProductCount() const { return unsigned(products.size()); }
    const std::string& ProductName(unsigned i) const { return products[i].name; }
    int ProductSelected(unsigned i) const { return products[i].selected; }
    void SetProductSelected(unsigned i, int on) { products[i].selected = on; }
    int ProductExclusive(unsigned i) const { return products[i].exclusive; }
    const std::string& ProductDestDir(unsigned i) const { return products[i].destDir; }
    int Agree() const { return agree; }
    void SetOwner(CWnd* sheet) { owner = sheet; }
    void SetRootDir(const std::string& dir) { rootDir = dir; }
    std::string ProductCode() const;

    std::vector<PackageProduct> products;
    std::vector<PackageDir> dirs;
    std::vector<PackageShortcut> shortcuts;
    PackageDisk disks[kDisks];
    std::vector<PackageSection> sections;
    std::vector<PackageRegKey> regKeys;
    std::vector<PackageFile> files;
    int highestDisk = 0;
    CWnd* owner = nullptr;
    std::string rootDir, series, productCode, uninstaller, logPath;
    int agree = 0;
    char progressText[520] = "";
};

extern CPackageSetup dfPackage;

// A name used as one path component: not empty, no separator, not "." or "..".
bool pkgIsComponent(const std::string& s);
// A relative folder below its base: no leading separator, no "." or ".."
// parts; empty allowed.
bool pkgIsRelativeDir(const std::string& s);
// Backslashes turned to slashes.
std::string pkgSlashes(std::string s);
