/*
 * Reads a package's two description files into the lists of dfPackage and works out the folder
 * each file section goes to. ReadSetupIni has to run first, because ReadSetupInf passes section
 * headers to GetSectionDir, which looks them up in the products, dirs and sections of the first
 * read. The caller may change the product selections between the two reads, and must have set
 * rootDir, since folders are built on it. A read that fails stops at once and leaves what it had
 * stored so far.
 */
#include "pkg_setup.h"

#include "dfsettings.h"

#include <instprofile.h>

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

CPackageSetup dfPackage;

namespace {

constexpr size_t kValueMax = 199, kFieldInput = 119, kFieldMax = 99, kPathMax = 259,
                 kLineMax = 299;

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const char* p) {
    return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

// Such a code admits the first product whatever its kind, and lets a "dev" folder stand for the
// device folder in GetSectionDir.
bool deviceFileCode(const std::string& code) {
    const std::string c = upper(code);
    return c == "DPK90000" || c == "DPK90002" || c == "DPK90008" || c == "DPK90102";
}

// One value of FILE, at most kValueMax characters; empty when missing.
std::string readValue(const std::string& file, const char* section, const char* key) {
    char buf[kValueMax + 1];
    GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file.c_str());
    return buf;
}
std::string readIndexed(const std::string& file, const char* section, const char* name,
                        unsigned n) {
    char buf[kValueMax + 1];
    ReadIndexedKey(section, name, n, "", buf, sizeof buf, file.c_str());
    return buf;
}

// An empty or non-numeric field gives 0, so a number left out reads as 0.
int toInt(const std::string& s) { return std::atoi(s.c_str()); }

} // namespace

bool pkgIsComponent(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos;
}

// Empty parts are accepted, so "a//b" and "a/" pass, while "a/../b" is refused at its second part.
bool pkgIsRelativeDir(const std::string& s) {
    if (s.empty()) return true;
    if (s[0] == '/' || s[0] == '\\') return false;
    size_t at = 0;
    while (at <= s.size()) {
        const size_t end = std::min(s.find_first_of("/\\", at), s.size());
        const std::string part = s.substr(at, end - at);
        if (part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

std::string pkgSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Field N, counted from 0, of a comma-separated value, without the blanks around it. In "a, b ,@"
// field 1 is "b" and field 2 is empty, because a lone "@" stands for no value. A field that is
// missing or begins after the first 119 characters is empty too.
std::string CPackageSetup::GetField(const std::string& value, int n) {
    std::string v = value.substr(0, kFieldInput);
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = v.find(',', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    std::string f = v.substr(at, v.find(',', at) == std::string::npos ? std::string::npos
                                                                       : v.find(',', at) - at);
    const size_t b = f.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    f = f.substr(b, f.find_last_not_of(" \t") - b + 1);
    if (f == "@") return {};
    return f.substr(0, kFieldMax);
}

std::string CPackageSetup::ProductCode() const { return upper(productCode); }

// The order of the lists matters: sections are checked against dirs, and shortcuts against
// sections. Files and disks are left alone here; ReadSetupInf resets those.
int CPackageSetup::ReadSetupIni(const std::string& path) {
    products.clear();
    dirs.clear();
    shortcuts.clear();
    sections.clear();
    regKeys.clear();
    series.clear();
    productCode.clear();
    uninstaller.clear();
    agree = 0;
    const std::string name = readValue(path, "ToolInfo", "Name");
    if (name.empty()) return 0;
    series = GetField(name, 0);
    productCode = GetField(name, 1);
    if (readValue(path, "ToolInfo", "Group").empty()) return 0;
    agree = int(GetPrivateProfileIntA("ToolInfo", "Agree", 0, path.c_str()));
    uninstaller = readValue(path, "ToolInfo", "UnInst");
    // Both become one component of a path: the log's name and the setup copy.
    if (!productCode.empty() && !pkgIsComponent(productCode)) return 0;
    if (!uninstaller.empty() && !pkgIsComponent(uninstaller)) return 0;
    const bool all = dfOptions.oFlag;

    for (unsigned i = 0;; ++i) {
        const std::string v = readIndexed(path, "Product", "Product", i);
        if (v.empty()) break;
        // Tested after the read, so the message appears only when a ninth value exists; the first
        // eight stay in use and the read goes on. The loops below treat their own limits the same
        // way.
        if (i == kProducts) {
            dfMessageBox(HWND(), "Too Many Product in ORQSETUP.INI!", MB_OK);
            break;
        }
        PackageProduct p;
        p.name = GetField(v, 0);
        p.kind = toInt(GetField(v, 3));
        const std::string d = GetField(v, 6);
        // Leaving field 6 out means selected by default; a written 0 means not selected.
        p.deflt = d.empty() ? 1 : toInt(d);
        p.exclusive = toInt(GetField(v, 7));
        p.selected = p.deflt;
        // Without oFlag the list ends at the first product whose kind is not 4, so kinds 4, 3, 4
        // leave one product. With a device-file code the first product may have another kind, so
        // kinds 3, 4 leave both.
        if (!all && p.kind != 4 && !(deviceFileCode(productCode) && products.empty())) break;
        products.push_back(p);
    }

    for (unsigned i = 0;; ++i) {
        const std::string v = readIndexed(path, "DirName", "Dir", i);
        if (v.empty()) break;
        if (i == kDirs) {
            dfMessageBox(HWND(), "Too Many Dir in ORQSETUP.INI!", MB_OK);
            break;
        }
        PackageDir d{GetField(v, 0), pkgSlashes(GetField(v, 1))};
        if (!pkgIsRelativeDir(d.dir)) return 0;
        dirs.push_back(d);
    }

    for (unsigned i = 0;; ++i) {
        const std::string v = readIndexed(path, "InfSect", "InfSect", i);
        if (v.empty()) break;
        if (i == kSections) {
            dfMessageBox(HWND(), "Too Many InfSect in ORQSETUP.INI!", MB_OK);
            break;
        }
        PackageSection s;
        const std::string sect = GetField(v, 1);
        const std::string u = upper(sect);
        // A section left out here is still stored as an empty slot, so the ones after it keep
        // their number from the file. GetSectionDir passes over the slot.
        if (all || !(startsWith(u, "DOC") || startsWith(u, "SD") || startsWith(u, "SM"))) {
            s.product = toInt(GetField(v, 0));
            s.name = sect;
            s.dir = toInt(GetField(v, 3));
            s.subDir = pkgSlashes(GetField(v, 4));
            // Folder 0 stands for rootDir itself and is valid even when no Dir value was read;
            // other numbers must index dirs.
            if (s.dir < 0 || (s.dir != 0 && unsigned(s.dir) >= dirs.size())) return 0;
            if (!pkgIsRelativeDir(s.subDir)) return 0;
        }
        sections.push_back(s);
    }

    if (all) {
        for (unsigned i = 0;; ++i) {
            const std::string v = readIndexed(path, "ICON", "Icon", i);
            if (v.empty()) break;
            if (i == kShortcuts) {
                dfMessageBox(HWND(), "Too Many Icon in ORQSETUP.INI!", MB_OK);
                break;
            }
            PackageShortcut sc{toInt(GetField(v, 0)), GetField(v, 1), toInt(GetField(v, 2)),
                               pkgSlashes(GetField(v, 3))};
            if (!pkgIsComponent(sc.name) || sc.file.empty() || !pkgIsRelativeDir(sc.file) ||
                sc.section < 0 || unsigned(sc.section) >= sections.size())
                return 0;
            shortcuts.push_back(sc);
        }
    }

    for (unsigned n = 0;; ++n) {
        const std::string sect = "Regist" + std::to_string(n);
        const std::string v = readValue(path, sect.c_str(), "Regist");
        if (v.empty()) break;
        if (n == kRegKeys) {
            dfMessageBox(HWND(), "Too Many Regist in ORQSETUP.INI!", MB_OK);
            break;
        }
        PackageRegKey k;
        k.product = toInt(GetField(v, 0));
        k.path = GetField(v, 1);
        if (k.path.empty() || !pkgIsRelativeDir(k.path)) return 0;
        for (unsigned i = 0;; ++i) {
            std::string kv = readIndexed(path, sect.c_str(), "Key", i);
            if (kv.empty()) break;
            const std::string vname = GetField(kv, 0);
            // A key named Dir, in any letter case, sets the folder of the registry key and is not
            // stored among its values.
            if (strcasecmp(vname.c_str(), "Dir") == 0) {
                k.dir = GetField(kv, 1);
                continue;
            }
            if (kv[0] == 'U') kv[0] = 'u';
            k.values.push_back({GetField(kv, 0), GetField(kv, 1)});
        }
        regKeys.push_back(k);
    }
    return 1;
}

// A header line picks the state, and the state decides how the lines below it are read. Product
// selections and DEVDIR are applied during the read, so a change to either needs a new read. The
// result may be 0 when no section applies.
int CPackageSetup::ReadSetupInf(const std::string& path, const std::string& devDir) {
    files.clear();
    for (PackageDisk& d : disks)
        d = PackageDisk{};
    highestDisk = 0;
    std::ifstream in(path);
    if (!in) return -1;
    enum { kNone, kMedia, kSkip, kFiles } state = kNone;
    std::string sectUpper, sectDir;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kLineMax) line.resize(kLineMax);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '[') {
            const std::string name = line.substr(1, line.find(']') == std::string::npos
                                                        ? std::string::npos
                                                        : line.find(']') - 1);
            // Passed as written, since GetSectionDir compares names with letter case. The call
            // also records the product's destDir, which the summary page shows.
            sectDir = GetSectionDir(name, devDir);
            sectUpper = upper(name);
            // An empty folder means that no selected product owns the section, so its files are
            // skipped.
            if (sectUpper == "SOURCE MEDIA DESCRIPTIONS")
                state = kMedia;
            else if (sectUpper == "DEFAULT FILE SETTINGS" || sectDir.empty() ||
                     (!dfOptions.oFlag && startsWith(sectUpper, "DOC")))
                state = kSkip;
            else
                state = kFiles;
            continue;
        }
        if (state == kMedia) {
            // Drops the first and last character, taken to be quotes. A bare 1 therefore becomes
            // empty, reads as 0 and fails the number check.
            auto unquote = [&](int n) {
                const std::string f = GetField(line, n);
                return f.size() >= 2 ? f.substr(1, f.size() - 2) : std::string();
            };
            const int number = toInt(unquote(0));
            if (number < 1 || number > int(kDisks)) return -1;
            PackageDisk d{unquote(1), unquote(2), pkgSlashes(unquote(3))};
            if (strcasecmp(d.tagFile.c_str(), "_mstest.exe") == 0) d.tagFile = "_mstest.ex_";
            if (!pkgIsComponent(d.tagFile) || !pkgIsRelativeDir(d.path)) return -1;
            // Disks count from 1 in the file and from 0 here: disk 3 goes to slot 2, and
            // highestDisk is such a slot number as well.
            disks[number - 1] = d;
            if (number - 1 > highestDisk) highestDisk = number - 1;
        } else if (state == kFiles) {
            PackageFile f;
            f.source = pkgSlashes(GetField(line, 1));
            // Lines dropped here are not checked, so a size of 0 in one of them does not fail the
            // read.
            if (startsWith(sectUpper, "DF") && !startsWith(upper(f.source), "D")) continue;
            const int disk = toInt(GetField(line, 0));
            f.size = uint32_t(std::strtoul(GetField(line, 15).c_str(), nullptr, 10));
            // A missing or non-numeric size also comes out as 0 and fails the whole read.
            if (f.size == 0) return -1;
            if (disk < 1 || disk > int(kDisks)) return -1;
            if (f.source.empty() || !pkgIsRelativeDir(f.source) || f.source.back() == '/')
                return -1;
            f.disk = disk - 1;
            f.dest = GetField(line, 11);
            const size_t slash = f.source.rfind('/');
            const std::string base = slash == std::string::npos ? f.source : f.source.substr(slash + 1);
            // An empty dest means the file keeps its name: source "sub/a.dll" with dest "a.dll" is
            // stored without one. A dest that remains is a rename.
            if (f.dest == f.source || f.dest == base) f.dest.clear();
            if (!f.dest.empty() && !pkgIsComponent(f.dest)) return -1;
            f.section = sectUpper;
            f.destDir = sectDir;
            files.push_back(f);
        }
    }
    return int(files.size());
}

// Uses the first section of this name whose product is selected; an empty result means there is
// none.
std::string CPackageSetup::GetSectionDir(const std::string& section, const std::string& devDir) {
    for (const PackageSection& s : sections) {
        if (s.product < 0 || s.name != section) continue;
        if (unsigned(s.product) >= products.size() || !products[unsigned(s.product)].selected)
            continue;
        PackageProduct& p = products[unsigned(s.product)];
        const std::string d = unsigned(s.dir) < dirs.size() ? dirs[unsigned(s.dir)].dir : "";
        if (strcasecmp(d.c_str(), "dev") == 0 &&
            (p.kind == 3 || p.kind == 4 || deviceFileCode(productCode))) {
            // The device folder replaces an earlier destDir, whereas the folders below are taken
            // only while it is empty. The device folder thus wins whatever the order of the
            // sections.
            p.destDir = devDir;
            return devDir;
        }
        // With rootDir "/opt/df", folder 2 being "bin" and sub-folder "x", this gives
        // "/opt/df/bin/x"; folder 0 without a sub-folder gives "/opt/df".
        std::string out = rootDir;
        if (s.dir != 0) out += "/" + d;
        if (!s.subDir.empty()) out += "/" + s.subDir;
        if (p.destDir.empty()) p.destDir = out;
        return out;
    }
    return {};
}

// Takes the Dir value of the subkey named after the series, "ABC.DEV" for series "ABC", and falls
// back to DEV below rootDir when it is missing, empty, too long or not a plain string.
// ReadSetupIni must have set the series.
std::string CPackageSetup::GetDevDir() const {
    HKEY base{}, key{};
    std::string out;
    if (RegOpenKeyExA(dfRegRoot, kDfDidavoKey, 0, KEY_READ, &base) == ERROR_SUCCESS) {
        if (RegOpenKeyExA(base, (series + ".DEV").c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char buf[kPathMax + 1] = "";
            // One byte is held back in a zeroed buffer, so a registry string stored without its
            // terminator still ends inside it.
            DWORD type = 0, size = sizeof buf - 1;
            if (RegQueryValueExA(key, "Dir", nullptr, &type, reinterpret_cast<BYTE*>(buf),
                                 &size) == ERROR_SUCCESS &&
                type == REG_SZ)
                out = buf;
            RegCloseKey(key);
        }
        RegCloseKey(base);
    }
    return out.empty() ? rootDir + "/DEV" : out;
}

// Replaces "(%n)" marks by folders: with rootDir "/opt/df" and dirs[2] "tools", "(%2)\bin" becomes
// "/opt/df/tools/bin". Number 0 is rootDir, 90 the Windows folder and 91 its system folder; a mark
// with another number stays as text. Input and result are each cut to 259 characters.
std::string CPackageSetup::ExpandPath(const std::string& text) const {
    const std::string in = text.substr(0, kPathMax);
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const size_t close = in.find(')', i);
        if (in[i] == '(' && i + 1 < in.size() && in[i + 1] == '%' && close != std::string::npos &&
            close > i + 2 &&
            in.find_first_not_of("0123456789", i + 2) == close) {
            const unsigned n = unsigned(std::strtoul(in.substr(i + 2, close - i - 2).c_str(),
                                                     nullptr, 10));
            std::string rep;
            bool known = true;
            if (n == 0)
                rep = rootDir;
            else if (n < dirs.size())
                rep = rootDir + "/" + dirs[n].dir;
            else if (n == 90 || n == 91) {
                char buf[kPathMax + 1] = "";
                GetWindowsDirectoryA(buf, sizeof buf);
                rep = std::string(buf) + (n == 91 ? "/system" : "");
            } else
                known = false;
            if (known) {
                out += rep;
                i = close;
                continue;
            }
        }
        out += in[i];
    }
    return pkgSlashes(out).substr(0, kPathMax);
}
