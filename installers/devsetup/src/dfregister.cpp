/*
 * Keeps the device registrations in the registry: a ".DEV" key per series holds the folder and the
 * devices, and a ".PM" key points to it. Registering runs in two passes over the same files: the
 * first copies each file into its series folder and writes its value, the second brings in the
 * shared data files of certain series. The copy mode returned by one copy is handed to the next,
 * so an answer can hold for the rest of a command. Removing and moving work on list entries, which
 * dfSplitEntry takes apart again.
 */
#include "dfregister.h"

#include "dfcopy.h"
#include "dfheader.h"
#include "dfsettings.h"

#include "res/devsetup_ids.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <strings.h>

namespace {

constexpr REGSAM kRights = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

std::string seriesKeyPath(const std::string& key) {
    return std::string(kDfDidavoKey) + "\\" + key;
}

// Returns a null key on failure; otherwise the caller must close it. Write rights are requested
// even by callers that only read, so a key that grants reading alone counts as missing to them.
HKEY openKey(const std::string& key, bool create) {
    HKEY k{};
    const std::string path = seriesKeyPath(key);
    const LONG rc = create ? RegCreateKeyExA(dfRegRoot, path.c_str(), 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, kRights, nullptr, &k, nullptr)
                           : RegOpenKeyExA(dfRegRoot, path.c_str(), 0, kRights, &k);
    return rc == ERROR_SUCCESS ? k : HKEY{};
}

// A text value of any length.
std::optional<std::string> readText(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // The spare zero byte ends the text when the stored data has no terminator of its own. The
    // size comes from the first query, so a value that has grown since then fails the second one
    // and counts as missing.
    std::string buf(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buf.c_str());
}

bool writeText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD(text.size() + 1)) == ERROR_SUCCESS;
}

// The series' "Dir", set to the root's DEV folder when missing; empty when
// missing without a root (no relative folder is registered).
std::string ensureDir(HKEY key, const DfRegContext& ctx) {
    // A stored "Dir" wins even when it is empty; callers treat an empty result as a reason to
    // stop.
    if (auto d = readText(key, "Dir")) return *d;
    if (ctx.rootDir.empty()) return {};
    const std::string dir = dfJoin(ctx.rootDir, "DEV");
    writeText(key, "Dir", dir);
    return dir;
}

bool isSeriesKey(const std::string& name, std::string& series) {
    // The split is at the first dot, so "ZJQ0.DEV" gives "ZJQ0", while "ZJQ0.PM" and "A.B.DEV" are
    // refused and leave SERIES untouched.
    const size_t dot = name.find('.');
    if (dot == std::string::npos || strcasecmp(name.c_str() + dot + 1, "DEV") != 0) return false;
    series = name.substr(0, dot);
    return true;
}

// Path, two line breaks and string ID, asked with OK and Cancel: true on OK.
bool askOkCancel(const DfRegContext& ctx, const std::string& path, UINT id) {
    return dfMessageBox(ctx.wnd, path + "\n\n" + dfString(id), MB_OKCANCEL | MB_ICONEXCLAMATION) ==
           IDOK;
}

// A device file whose header reads and whose device name can be a value
// of its own: not empty and not the series folder's "Dir".
bool readRegistrable(CDevFileHeader& h, const std::string& path, const std::string& ini) {
    // The device name becomes a value name in the series key. An empty one would set the key's
    // default value, and "Dir" would overwrite the folder, as value names ignore case.
    if (!h.ReadHeader(path, ini)) return false;
    const std::string name = h.DeviceName();
    return !name.empty() && strcasecmp(name.c_str(), "Dir") != 0;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::vector<std::string> dfSeriesNames() {
    std::vector<std::string> out;
    HKEY root{};
    if (RegOpenKeyExA(dfRegRoot, kDfDidavoKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char name[256]; // the registry's longest key name and its end
        // Reset on each turn, because the call replaces the buffer size with the length of the
        // name found.
        DWORD len = sizeof name;
        if (RegEnumKeyExA(root, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string series;
        if (isSeriesKey(name, series)) out.push_back(series);
    }
    RegCloseKey(root);
    return out;
}

std::vector<std::pair<std::string, std::string>> dfSeriesDevices(const std::string& series) {
    std::vector<std::pair<std::string, std::string>> out;
    HKEY key = openKey(series + ".DEV", false);
    if (!key) return out;
    for (DWORD i = 0;; ++i) {
        std::string name(16384, '\0'); // the registry's longest value name and its end
        DWORD len = DWORD(name.size());
        DWORD type = 0;
        if (RegEnumValueA(key, i, name.data(), &len, nullptr, &type, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        name.resize(len);
        if (strcasecmp(name.c_str(), "Dir") == 0) continue;
        // The data is fetched by a second query by name, which also drops values that are not
        // text.
        if (auto v = readText(key, name.c_str())) out.emplace_back(name, *v);
    }
    RegCloseKey(key);
    return out;
}

std::string dfSeriesDir(const std::string& series) {
    HKEY key = openKey(series + ".DEV", false);
    if (!key) return {};
    std::string dir = readText(key, "Dir").value_or("");
    RegCloseKey(key);
    return dir;
}

std::string dfFormatEntry(const std::string& series, const std::string& device) {
    std::string s = series;
    // Only pads, never cuts: "ZJQ0" with device "X-1" becomes "ZJQ0  - X-1", and a longer series
    // name keeps its full length.
    if (s.size() < 5) s.resize(5, ' ');
    return s + " - " + device;
}

bool dfSplitEntry(const std::string& entry, std::string& series, std::string& device) {
    // Reverses dfFormatEntry. In "ZJQ0  - X-1" the first blank is at 4, the first dash after it at
    // 6, and the device starts at 8. Searching from the blank lets the series name hold a dash,
    // and stopping at the first dash lets the device name hold one.
    const size_t blank = entry.find(' ');
    const size_t dash = entry.find('-', blank == std::string::npos ? 0 : blank);
    if (blank == std::string::npos || dash == std::string::npos || dash + 1 >= entry.size())
        return false;
    series = entry.substr(0, blank);
    device = entry.substr(dash + 2);
    return true;
}

int dfEnsureSeriesPM(const std::string& series) {
    HKEY key = openKey(series + ".PM", true);
    if (!key) return 0;
    bool ok = writeText(key, "Dev", series + ".DEV");
    // "Dev" is rewritten on every call, but an existing "Name" stays, so a changed display name
    // survives further registrations.
    if (ok && !readText(key, "Name")) ok = writeText(key, "Name", series + " Series");
    RegCloseKey(key);
    return ok ? 1 : 0;
}

int dfIsRegistered(const std::string& dir, const std::string& name) {
    for (const std::string& series : dfSeriesNames()) {
        HKEY key = openKey(series + ".DEV", false);
        if (!key) return 0;
        auto d = readText(key, "Dir");
        RegCloseKey(key);
        if (!d) return 0;
        if (!dfSamePath(*d, dir)) continue;
        // NAME is compared with the stored file name, case included, not with the device name that
        // labels the value.
        for (const auto& [device, file] : dfSeriesDevices(series))
            if (file == name) return 1;
    }
    return 0;
}

// The file is copied before its value is written, so a registration never names a file whose copy
// has just failed. OK on an error message skips this file and returns 1; Cancel returns 0, which
// ends the whole command. MODE and FIRSTFILE belong to the command and carry over to the next
// file.
int dfRegisterFile(DfRegContext& ctx, const std::string& srcDir, const std::string& name,
                   int& mode, int& firstFile) {
    const std::string path = dfJoin(srcDir, name);
    CDevFileHeader h;
    if (!readRegistrable(h, path, ctx.ini))
        return askOkCancel(ctx, path, IDS_NOT_DEVICE_FILE) ? 1 : 0;
    const std::string series = h.SeriesName();
    HKEY key = openKey(series + ".DEV", true);
    if (!key) return 0;
    const std::string dir = ensureDir(key, ctx);
    if (dir.empty()) {
        RegCloseKey(key);
        return 0;
    }
    bool copyFailed = false;
    // A file already lying in the series folder needs no copy and is only registered.
    if (!dfSamePath(dir, srcDir)) {
        if (firstFile && !askOkCancel(ctx, path, IDS_OTHER_DIRECTORY)) {
            RegCloseKey(key);
            return 0;
        }
        // The question about the other folder is put once per command; after one OK the later
        // files are copied without it.
        firstFile = 0;
        const int r = dfCopyFileArchive(ctx.wnd, name, srcDir, dir, mode, {}, {});
        if (r == kDfCancelled) {
            RegCloseKey(key);
            return 0;
        }
        // A failure code must not become the mode, or the next copy would start with it.
        if (r != kDfFailed) mode = r;
        if (r == kDfFailed) {
            // The next file goes on in the mode in force before the failure.
            copyFailed = true;
            if (!askOkCancel(ctx, dfJoin(dir, name), IDS_COPY_FAILED)) {
                RegCloseKey(key);
                return 0;
            }
        }
        // For this series a second file goes along, named like the first but with "F" as its first
        // letter: "D12.X" takes "F12.X" with it. Its absence is no error, but a failed copy of it
        // also keeps the device from being registered.
        if (!copyFailed && strcasecmp(series.c_str(), "WYQ0") == 0) {
            const std::string companion = "F" + name.substr(1);
            if (exists(dfJoin(srcDir, companion))) {
                const int r = dfCopyFile(ctx.wnd, companion, srcDir, dir, mode);
                if (r == kDfCancelled) {
                    RegCloseKey(key);
                    return 0;
                }
                if (r == kDfFailed) {
                    copyFailed = true;
                    if (!askOkCancel(ctx, dfJoin(dir, companion), IDS_COPY_FAILED)) {
                        RegCloseKey(key);
                        return 0;
                    }
                } else {
                    mode = r;
                }
            }
        }
    }
    // The value is named after the device in the header and holds the file name, so a second file
    // with the same device name replaces the first.
    if (!copyFailed) writeText(key, h.DeviceName().c_str(), name);
    RegCloseKey(key);
    if (copyFailed) return 1;
    return dfEnsureSeriesPM(series);
}

// Reads the header again to find the series, as pass 1 hands over nothing but the copy mode. Only
// two series have shared data files; for others this just checks the file and the series folder.
int dfRegisterCompanions(DfRegContext& ctx, const std::string& srcDir, const std::string& name,
                         int mode) {
    const std::string path = dfJoin(srcDir, name);
    CDevFileHeader h;
    if (!readRegistrable(h, path, ctx.ini))
        return askOkCancel(ctx, path, IDS_NOT_DEVICE_FILE) ? 1 : -1;
    const std::string series = h.SeriesName();
    HKEY key = openKey(series + ".DEV", true);
    if (!key) return -1;
    const std::string dir = ensureDir(key, ctx);
    RegCloseKey(key);
    if (dir.empty()) return -1;

    const char* pattern = nullptr;
    bool* mark = nullptr;
    if (strcasecmp(series.c_str(), "ZJQ0") == 0) {
        pattern = "G*.ZJQ";
        mark = &ctx.zjq0DataCopied;
    } else if (strcasecmp(series.c_str(), "ZJQ4") == 0) {
        pattern = "M*.ZJQ";
        mark = &ctx.zjq4DataCopied;
    }
    // The mark lives in the context, so many files of one series trigger a single copy of the
    // shared data.
    if (pattern && !*mark) {
        // The parent of the folder itself, also when written with a trailing "/".
        std::string folder = std::filesystem::path(srcDir).lexically_normal().string();
        // A trailing "/" would make parent_path return the folder itself. "/a/b/" is cut to
        // "/a/b", its parent is "/a", and the data is sought in "/a/DATAFILE". The size test
        // leaves a lone "/" alone.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string data =
            dfJoin(std::filesystem::path(folder).parent_path().string(), "DATAFILE");
        struct stat st;
        const bool haveData = ::stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        // Without a DATAFILE folder beside the source folder, the data files are taken from the
        // source folder itself.
        dfCopyFiles(haveData ? data : srcDir, dir, mode, pattern, 1);
        *mark = true;
    }
    return 1;
}

int dfRegisterFiles(DfRegContext& ctx, const std::string& srcDir,
                    const std::vector<std::string>& names, bool clearMarks) {
    int mode = kDfAsk, first = 1;
    for (const std::string& n : names)
        if (!dfRegisterFile(ctx, srcDir, n, mode, first)) return 0;
    // Cleared only once pass 1 is through, so a stopped command leaves the marks alone. When they
    // are not cleared, data copied by an earlier command with the same context is not copied
    // again.
    if (clearMarks) ctx.zjq0DataCopied = ctx.zjq4DataCopied = false;
    for (const std::string& n : names) {
        mode = dfRegisterCompanions(ctx, srcDir, n, mode);
        // A stop here still returns 1, because pass 1 has already made the registrations.
        if (mode < 0) break;
    }
    return 1;
}

// Entries are handled one at a time, so an early end leaves the earlier ones removed and the rest
// untouched.
void dfUnregisterEntries(DfRegContext& ctx, const std::vector<std::string>& entries,
                         bool deleteFile) {
    for (const std::string& entry : entries) {
        std::string series, device;
        if (!dfSplitEntry(entry, series, device)) return;
        HKEY key = openKey(series + ".DEV", false);
        if (!key) return;
        if (deleteFile) {
            const std::string file = readText(key, device.c_str()).value_or("");
            const std::string dir = readText(key, "Dir").value_or("");
            // A full path is deleted where it is; any other name only below "Dir".
            const bool full = !file.empty() && file[0] == '/';
            const std::string path = full ? file : dfJoin(dir, file);
            // A name that dfInsideName refuses is not unlinked and counts as not deleted, which
            // leads to the question below.
            const bool deleted = (full || dfInsideName(file)) && ::unlink(path.c_str()) == 0;
            // OK drops the registration although the file remains; Cancel keeps both.
            if (!deleted && !askOkCancel(ctx, path, IDS_CANNOT_DELETE)) {
                RegCloseKey(key);
                return;
            }
        }
        RegDeleteValueA(key, device.c_str());
        RegCloseKey(key);
    }
}

// Copies the entries into the registry and leaves the INI file as it is, so the same entries can
// be moved again. A missing file or a failed copy can be skipped with OK; Cancel ends the run,
// with earlier entries already written.
void dfMoveEntries(DfRegContext& ctx, const std::vector<std::string>& entries) {
    char win[4096] = "";
    GetWindowsDirectoryA(win, sizeof win);
    const std::string ini = dfJoin(win, "DIDAVO.INI");
    int mode = kDfAsk;
    for (const std::string& entry : entries) {
        std::string series, device;
        if (!dfSplitEntry(entry, series, device)) return;
        const std::string section = series + ".DEV";
        char file[4096] = "", iniDir[4096] = "";
        // A device missing from the section yields the name "non", which then goes through the
        // same existence test as a real file.
        GetPrivateProfileStringA(section.c_str(), device.c_str(), "non", file, sizeof file,
                                 ini.c_str());
        GetPrivateProfileStringA(section.c_str(), "Dir", "", iniDir, sizeof iniDir, ini.c_str());
        const bool full = std::strchr(file, '/') != nullptr;
        const std::string path = full ? std::string(file) : dfJoin(iniDir, file);
        if (!exists(path)) {
            if (askOkCancel(ctx, path, IDS_NOT_EXIST)) continue;
            return;
        }
        // Opened only after the file was found, so a skipped entry creates no empty series key.
        HKEY key = openKey(section, true);
        if (!key) return;
        const std::string dir = ensureDir(key, ctx);
        if (dir.empty()) {
            RegCloseKey(key);
            return;
        }
        // An entry holding a "/" is registered where it lies, with its path as the value; a bare
        // name must first be brought into the series folder.
        if (!full && !dfSamePath(iniDir, dir)) {
            const int r = dfCopyFileArchive(ctx.wnd, file, iniDir, dir, mode, {}, {});
            if (r == kDfCancelled) {
                RegCloseKey(key);
                return;
            }
            if (r == kDfFailed) {
                RegCloseKey(key);
                if (askOkCancel(ctx, dfJoin(dir, file), IDS_COPY_FAILED)) continue;
                return;
            }
            mode = r;
        }
        writeText(key, device.c_str(), file);
        RegCloseKey(key);
        if (!dfEnsureSeriesPM(series)) return;
    }
}
