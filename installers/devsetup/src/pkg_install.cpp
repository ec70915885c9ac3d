/*
 * Installs the package described by dfPackage: RunCopy copies the files under a progress dialog,
 * DoRegSet writes the registry values, DoIconSet makes the desktop entries and DoUninstSet records
 * what an uninstaller needs. RunCopy comes first because it sets logPath, the INI file in which
 * the steps log their work if the package names an uninstaller. CopyFiles returns 0 when done, 1
 * on failure and 2 on cancel, and leaves its text in gResult. The later steps return 0 for a
 * failure they report and 1 otherwise.
 */
#include "pkg_install.h"

#include "dfcopy.h"
#include "dfheader.h"
#include "dfnotify.h"
#include "dfsettings.h"
#include "pkg_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Empty or ending in "/", so that names can be appended directly.
std::string gSourceDir;
// Empty after success, "*" after a cancel, else the path that failed.
std::string gResult;

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool hasLog() { return !dfPackage.uninstaller.empty(); }

bool logWrite(const char* section, const std::string& key, const char* value) {
    // WritePrivateProfileStringA creates a missing file but not a missing folder.
    dfMakeDirs(dfPackage.rootDir + "/setup");
    return WritePrivateProfileStringA(section, key.c_str(), value,
                                      dfPackage.logPath.c_str()) != FALSE;
}

std::string baseName(const std::string& s) {
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

bool isKindSection(const std::string& s) { return s == "MICRO" || s == "FPGA" || s == "FLASH"; }

int fail(const std::string& text, int code) {
    gResult = text;
    return code;
}

// Finds disk D's folder (ending in "/"), asking for it while missing; empty on Cancel.
std::string findDisk(HWND dlg, const PackageDisk& d) {
    for (;;) {
        // With source "/s/", disk path "D2" and tag file "T", looks for "/s/T" and then "/s/D2/T".
        // Both are tried again after each OK, so the user can change the disk or supply the folder
        // in between.
        if (exists(gSourceDir + d.tagFile)) return gSourceDir;
        if (!d.path.empty() && exists(gSourceDir + d.path + "/" + d.tagFile))
            return gSourceDir + d.path + "/";
        const std::string text = dfString(IDS_INSERT_DISK) + "\n\n" + d.label;
        const DfCopyQuestion q{text, dfString(IDS_CHANGE_DISK), MB_OKCANCEL | MB_ICONEXCLAMATION, {}};
        if (dfAskFromWorker(dlg, q) != IDOK) return {};
    }
}

} // namespace

std::string dfCopyResult() { return gResult; }

std::string RunCopy(const std::string& srcDir) {
    CPackageSetup& p = dfPackage;
    p.logPath = p.rootDir + "/setup/" + p.ProductCode() + ".dfu";
    // "/cd" becomes "/cd/"; an empty string stays empty and so means the current folder.
    gSourceDir = srcDir.empty() || srcDir.back() == '/' ? srcDir : srcDir + "/";
    gResult.clear();
    // The file count is the progress total, matching the one step CopyFiles posts for each file it
    // starts.
    CCopyProgressDlg dlg(nullptr, int(p.files.size()), [](HWND wnd) { CopyFiles(wnd); });
    dlg.DoModal();
    return gResult;
}

// Copies the uninstaller, gathers what dfCopyFileArchive needs to know about the package, then
// copies disk by disk. The first failure or cancel ends it; files copied before that stay where
// they are.
int CopyFiles(HWND dlg) {
    CPackageSetup& p = dfPackage;
    // Overwrite questions go through the dialog's thread, like the disk prompt.
    struct AskThrough {
        explicit AskThrough(HWND d) { dfAskThrough = d; }
        // Being a destructor, this resets the handle on each of the early returns below as well.
        ~AskThrough() { dfAskThrough = HWND(); }
    } askThrough(dlg);
    if (hasLog()) {
        dfMakeDirs(p.rootDir + "/setup");
        // kDfAlways replaces an older uninstaller without asking.
        if (dfCopyPlain(dlg, p.uninstaller, gSourceDir + p.uninstaller, p.rootDir + "/setup",
                        kDfAlways) == kDfFailed)
            return fail(gSourceDir + p.uninstaller, 1);
    }
    dfCopyCancel = 0;

    DfArchivePackage archive;
    archive.series = p.series;
    for (const PackageFile& f : p.files)
        archive.files.push_back({f.section, f.source});
    for (const PackageRegKey& k : p.regKeys)
        for (const PackageRegValue& v : k.values)
            archive.values.push_back({v.name, v.text});
    DfArchiveArgs args;
    args.package = &archive;
    // Only the first file from a kind section counts, and without its folder.
    for (const PackageFile& f : p.files)
        if (isKindSection(f.section)) {
            args.kindFile = baseName(f.source);
            break;
        }
    // Looks for the first file that is outside the kind and "DF..." sections and whose name does
    // not start with D in either case. Only the first folder is cut from its source: "sub/a/x.txt"
    // becomes "a/x.txt".
    for (const PackageFile& f : p.files)
        if (!isKindSection(f.section) && f.section.compare(0, 2, "DF") != 0 &&
            upper(baseName(f.source)).compare(0, 1, "D") != 0) {
            args.sectionFolder = f.section;
            const size_t slash = f.source.find('/');
            args.companionSource = slash == std::string::npos ? f.source : f.source.substr(slash + 1);
            args.companionArchive = f.dest;
            break;
        }

    const HWND owner = p.owner ? p.owner->GetSafeHwnd() : HWND();
    const std::string ini = dfIniPath();
    int mode = kDfAsk, number = 0;
    // Going disk by disk keeps the files of one disk together, so the user is asked for each disk
    // in turn and need not swap back.
    for (int disk = 0; disk <= p.highestDisk; ++disk) {
        std::string diskDir;
        for (const PackageFile& f : p.files) {
            if (f.disk != disk) continue;
            if (dfCopyCancel) return fail("*", 2);
            // Looked up at the first file that needs it; a disk without files is not asked for.
            if (diskDir.empty()) {
                diskDir = findDisk(dlg, p.disks[disk]);
                if (diskDir.empty()) {
                    dfCopyCancel = 1;
                    return fail("*", 2);
                }
            }
            // Drops the trailing slash. With disk folder "/s/" and source "a/b/X", folder ends up
            // as "/s/a/b" and name as "X".
            std::string folder = diskDir.substr(0, diskDir.size() - 1);
            std::string name = f.source;
            if (const size_t slash = f.source.rfind('/'); slash != std::string::npos) {
                folder += "/" + f.source.substr(0, slash);
                name = f.source.substr(slash + 1);
            }
            const std::string dest = f.destDir + "/" + (f.dest.empty() ? name : f.dest);
            std::snprintf(p.progressText, sizeof p.progressText, "%s\n%s",
                          (folder + "/" + name).c_str(), dest.c_str());
            dfPostCopyProgress(dlg, number++, upper(p.progressText));

            CDevFileHeader header;
            // A readable header overrules the package's series, both for the copies that follow
            // and for later users of dfPackage; a file without one leaves it unchanged.
            if (header.ReadHeader(folder + "/" + name, ini)) {
                p.series = header.SeriesName();
                archive.series = p.series;
            }
            args.ownName = name;
            // A file that gets renamed is already installed under its final name, so that path is
            // passed along; it is empty when the name stays the same.
            const std::string existing = f.dest.empty() ? "" : f.destDir + "/" + f.dest;
            const int r = dfCopyFileArchive(owner, name, folder, f.destDir, mode, existing, args);
            if (r == kDfFailed) return fail(f.destDir + "/" + name, 1);
            if (r == kDfCancelled) return fail("*", 2);
            // Neither failed nor cancelled, so the result is the overwrite mode for the next file;
            // this is how a choice lasts beyond one file.
            mode = r;

            std::string installed = f.destDir + "/" + name;
            // The copy arrives under its source name and is renamed here: source "a/X" with dest
            // "Y" in "/d" goes from "/d/X" to "/d/Y". From then on installed holds the final path,
            // which is the one logged.
            if (!f.dest.empty() && exists(installed)) {
                const std::string final = f.destDir + "/" + f.dest;
                if (exists(final) && ::unlink(final.c_str()) != 0) return fail(final, 1);
                if (std::rename(installed.c_str(), final.c_str()) != 0) return fail(final, 1);
                installed = final;
            }
            if (hasLog() && !logWrite("Files", installed, "1")) return fail(installed, 1);
        }
    }
    gResult.clear();
    return 0;
}

// Writes the keys of the selected products. A key that cannot be created is skipped; only a failed
// log entry makes this return 0, and values written before it remain.
int DoRegSet(const std::string& devDir) {
    CPackageSetup& p = dfPackage;
    for (const PackageRegKey& k : p.regKeys) {
        // The cast turns a negative product into a huge number, so a single comparison rejects
        // both -1 and an index past the end.
        if (unsigned(k.product) >= p.ProductCount() || !p.ProductSelected(unsigned(k.product)))
            continue;
        const std::string path = std::string(kDfDidavoKey) + "\\" + k.path;
        HKEY key{};
        if (RegCreateKeyExA(dfRegRoot, path.c_str(), 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            continue;
        auto set = [&](const std::string& name, const std::string& text) {
            // The size of a REG_SZ value includes the terminating zero.
            RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
        };
        // Logged before the first value is set, so a key with values has its log entry tried
        // first. Each way out from here has to close the key.
        if (hasLog() && !logWrite("Registry", "$Entry", path.c_str())) {
            RegCloseKey(key);
            return 0;
        }
        // A folder given by the caller takes precedence over the package's own, and only the
        // latter needs expanding.
        if (!k.dir.empty()) set("Dir", devDir.empty() ? p.ExpandPath(k.dir) : devDir);
        for (const PackageRegValue& v : k.values) {
            set(v.name, p.ExpandPath(v.text));
            if (hasLog() && !logWrite("Registry", v.name, "1")) {
                RegCloseKey(key);
                return 0;
            }
        }
        RegCloseKey(key);
    }
    return 1;
}

namespace {

std::string readValue(HKEY root, const char* keyPath, const char* name) {
    HKEY key{};
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char buf[261] = "";
    // One byte less than the zeroed buffer, so a stored string without a terminator still ends
    // properly. A longer value fails the query and counts as missing.
    DWORD type = 0, size = 260;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : std::string();
}

// The programs folder: the registry's, else the desktop entries' folder.
std::string programsFolder() {
    std::string dir = readValue(HKEY_LOCAL_MACHINE,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                "Common Programs");
    if (!dir.empty()) return dir;
    // A variable that is set but empty is treated as not set.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/applications";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/applications";
    return {};
}

} // namespace

void MakeShortcut(const std::string& target, const std::string& link,
                  const std::string& description) {
    // A ".lnk" ending in either case is exchanged, so "/p/Tool.lnk" is written as
    // "/p/Tool.desktop"; a link without that ending just gets the new one.
    std::string path = link;
    if (path.size() >= 4 && upper(path.substr(path.size() - 4)) == ".LNK")
        path = path.substr(0, path.size() - 4);
    path += ".desktop";
    // The target as one quoted argument: quote, backquote, dollar and
    // backslash escaped for the quoting, each escaping backslash escaped
    // again for the value; "%" doubled (it opens a field code).
    std::string exec;
    for (char c : target) {
        if (c == '\\')
            exec += "\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            exec += "\\\\";
        else if (c == '%')
            exec += '%';
        // The character follows its prefix: a backslash comes out as four, "$" as two backslashes
        // and "$", and "%" as "%%".
        exec += c;
    }
    std::ofstream out(path);
    out << "[Desktop Entry]\nType=Application\nName=" << description << "\nExec=\"" << exec
        << "\"\n";
}

// Makes one entry for each shortcut of a selected product, in the group's folder below the
// programs folder. Returns 0 if either folder cannot be determined or a log entry fails.
int DoIconSet() {
    CPackageSetup& p = dfPackage;
    // Nothing to link: no programs folder or group is needed.
    bool any = false;
    for (const PackageShortcut& s : p.shortcuts)
        any = any || (unsigned(s.product) < p.ProductCount() && p.ProductSelected(unsigned(s.product)));
    if (!any) return 1;
    const std::string programs = programsFolder();
    if (programs.empty()) return 0;
    const std::string group = readValue(dfRegRoot, kDfSettingsKey, "Group");
    // The group becomes a folder name below programs, so an empty one or one that pkgIsComponent
    // refuses ends the step.
    if (group.empty() || !pkgIsComponent(group)) return 0;
    const std::string folder = programs + "/" + group;
    dfMakeDirs(folder);
    for (const PackageShortcut& s : p.shortcuts) {
        if (unsigned(s.product) >= p.ProductCount() || !p.ProductSelected(unsigned(s.product)))
            continue;
        const PackageSection& sect = p.sections[unsigned(s.section)];
        std::string target = p.rootDir;
        // A section whose dir is out of range or blank lies directly under the root. With root
        // "/r", dir "bin", subDir "sub" and file "t" the target is "/r/bin/sub/t".
        if (unsigned(sect.dir) < p.dirs.size() && !p.dirs[unsigned(sect.dir)].dir.empty())
            target += "/" + p.dirs[unsigned(sect.dir)].dir;
        if (!sect.subDir.empty()) target += "/" + sect.subDir;
        target += "/" + s.file;
        const std::string link = folder + "/" + s.name + ".lnk";
        MakeShortcut(target, link, s.name);
        if (hasLog() && !logWrite("Files", link, "1")) return 0;
    }
    return 1;
}

// Records for each product whether it was selected, then enters the package in the system's list
// of installed programs. Without an uninstaller there is nothing to record, which counts as
// success.
int DoUninstSet() {
    CPackageSetup& p = dfPackage;
    if (!hasLog()) return 1;
    for (unsigned i = 0; i < p.ProductCount(); ++i)
        if (!logWrite("Product", "Product" + std::to_string(i), p.ProductSelected(i) ? "1" : "0"))
            return 0;
    const std::string name = "ORQ " + p.ProductCode();
    HKEY key{};
    // Not being able to create this key, for instance for lack of rights, does not fail the
    // installation; the log is already written.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                        ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name).c_str(),
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    // Points at the copy CopyFiles put into the setup folder and passes it the log as its
    // argument.
    const std::string command = p.rootDir + "/setup/" + p.uninstaller + " " + p.logPath;
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   DWORD(name.size() + 1));
    RegSetValueExA(key, "UninstallString", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(command.c_str()), DWORD(command.size() + 1));
    RegCloseKey(key);
    return 1;
}
