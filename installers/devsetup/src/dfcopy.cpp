/*
 * Copies files by version: both files are read, their versions compared, and the overwrite mode or
 * the user's answer decides whether the incoming one is written. Each copy returns the mode for
 * the next file, or a negative result for failure or cancel, so callers must test the result
 * before passing it on. Writing goes through a temporary file and a rename. For package installs,
 * dfCopyFileArchive adds a second copy below the archive root, in folders built from series,
 * device and version. The batch functions at the end repeat the single copy over a wildcard match.
 */
#include "dfcopy.h"

#include "dfnotify.h"
#include "dfsettings.h"
#include "overwrite_dlg.h"

#include <devgen.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

thread_local HWND dfAskThrough{};
int dfOverwriteChoice = 0;
int dfRemainingChoice = 0;

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Whether A and B are one file, by whatever paths.
bool sameFile(const std::string& a, const std::string& b) {
    // Device and inode are compared, so two links to one file count as the same where dfSamePath,
    // which only looks at the text, would not.
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The whole file and its status.
bool readWhole(const std::string& path, std::vector<uint8_t>& data, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A folder can be opened for reading too, so the type is checked before st_size is used.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        try {
            data.resize(size_t(st.st_size));
        } catch (const std::bad_alloc&) {
            ok = false; // too large to hold: a file error like any other
        }
    }
    if (ok) {
        size_t got = 0;
        while (ok && got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A read of zero before the end means the file shrank after fstat; that is a failure,
            // so no short copy is passed on.
            if (n <= 0) ok = false;
            else got += size_t(n);
        }
    }
    ::close(fd);
    return ok;
}

std::string timeText(time_t t, const char* format) {
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// The modification time of PATH as an archive stamp; empty when missing.
std::string stampOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    // Fixed-width fields from year to second make text order equal time order: 2024_01_09 sorts
    // below 2024_01_10. copyWhenOlder relies on this.
    return timeText(st.st_mtime, "%Y_%m_%d_%H_%M_%S");
}

// Writes DATA to DIR/NAME through a fresh name in DIR renamed into place,
// with the times and mode of ST (made writable); REPLACED, when not empty
// and not the destination, is deleted before the rename. Nothing partial
// stays behind a failure.
bool writeFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& data,
               const struct stat& st, const std::string& replaced) {
    if (!dfMakeDirs(dir)) return false;
    const std::string dst = dfJoin(dir, name);
    // The temporary file lies in the target folder because rename cannot cross file systems.
    std::string tmp = dfJoin(dir, ".devsetup.XXXXXX"); // short: any name still fits
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t put = 0; ok && put < data.size();) {
        const ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else put += size_t(n);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // mkostemp creates the file for its owner alone, so the mode is set here. The times come after
    // the last write, which would change them again; they also serve as the version of files
    // without a notice.
    ok = ok && ::fchmod(fd, (st.st_mode & 0777) | S_IWUSR) == 0 && ::futimens(fd, times) == 0;
    // close stands first so that it runs even after an error, and an error it reports counts as
    // well.
    ok = ::close(fd) == 0 && ok;
    // An old file under another name is removed so that two versions do not stay side by side. If
    // that fails, the destination has not been touched yet.
    if (ok && !replaced.empty() && !dfSamePath(replaced, dst) && ::unlink(replaced.c_str()) != 0)
        ok = false;
    if (ok && ::rename(tmp.c_str(), dst.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string withoutTrailingBlank(std::string s) {
    // A version without an edition letter ends in a blank, which must not get into a folder name:
    // "V1.02 " becomes "V1.02".
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool startsWithLetter(const std::string& s, const char* letters) {
    return !s.empty() && std::strchr(letters, s[0]) != nullptr;
}

// The value name of the first registry value whose text equals TEXT.
std::string valueNameFor(const DfArchivePackage& p, const std::string& text) {
    for (const auto& v : p.values)
        if (strcasecmp(v.text.c_str(), text.c_str()) == 0) return v.name;
    return {};
}

// Copies SRC to PLACE (a full path) when PLACE is missing or its stamp is
// lower than STAMP; MODE, or -1.
int copyWhenOlder(const std::string& src, const std::string& place, const std::string& stamp,
                  int mode) {
    // An equal stamp counts as up to date, so repeating an install does not copy the file again.
    if (exists(place) && !(stampOf(place) < stamp)) return mode;
    const fs::path p(place);
    return dfCopyPlain(HWND(), p.filename().string(), src, p.parent_path().string(), mode);
}

int dfArchiveCopy(const std::string& srcDir, const std::string& installed, int mode,
                  const DfArchiveArgs& a) {
    if (!a.package) return mode;
    const DfArchivePackage& pkg = *a.package;
    std::vector<uint8_t> data;
    struct stat st;
    DfVersion ver;
    // The version is taken from the file as installed, and it names the archive folder below.
    if (!readWhole(installed, data, st)) return kDfFailed;
    dfReadVersion(data, st, ver);
    const std::string root = dfArchiveRoot();

    // The package's MICRO or FPGA file and its time.
    std::string kindSource, packageStamp;
    if (!a.kindFile.empty() && ver.isDevFile) {
        for (const auto& f : pkg.files)
            if (strcasecmp(f.section.c_str(), "MICRO") == 0 ||
                strcasecmp(f.section.c_str(), "FPGA") == 0) {
                kindSource = dfJoin(srcDir, f.source);
                std::vector<uint8_t> k;
                struct stat kst;
                if (!readWhole(kindSource, k, kst)) return kDfFailed;
                packageStamp = timeText(kst.st_mtime, "%Y_%m_%d_%H_%M_%S");
                // Only the first MICRO or FPGA entry counts.
                break;
            }
    }

    // Names from the package become parts of paths, so each is checked to stay below the archive
    // root before it is used.
    if (!a.sectionFolder.empty() && !dfInsideName(a.sectionFolder)) return kDfFailed;
    const std::string section = a.sectionFolder.empty() ? "" : a.sectionFolder + "/";
    if (ver.isDevFile) {
        std::string folder = a.archiveFolder;
        if (folder.empty()) {
            // The device is the name of the registry value whose text is this file. With series
            // ZJQ0 and a value X1 holding D1.ZJQ, the folder is ZJQ0/X1.
            const std::string device = valueNameFor(pkg, a.ownName);
            if (device.empty() || pkg.series.empty()) return mode; // no place to archive under
            folder = pkg.series + "/" + device;
        }
        if (!dfInsideName(folder) || !dfInsideName(a.ownName)) return kDfFailed;
        const std::string dir = root + "/" + folder + "/" + section;
        // Each version gets its own folder, so archived versions lie side by side: D1.ZJQ at V1.02
        // goes to ZJQ0/X1/V1.02/D1.ZJQ below the root, with any section folder before the version.
        int r = dfCopyPlain(HWND(), a.ownName, installed, dir + withoutTrailingBlank(ver.text), mode);
        if (r == kDfFailed) return r;
        if (a.archiveFolder.empty() && startsWithLetter(a.kindFile, "GgMm") && !kindSource.empty()) {
            if (!dfInsideName(a.kindFile)) return kDfFailed;
            // DATAFILE is shared by all versions of the device, so its file is replaced only by
            // one with a later time.
            r = copyWhenOlder(kindSource, dir + "DATAFILE/" + a.kindFile, packageStamp, mode);
            if (r == kDfFailed) return r;
        }
        if (!a.sectionFolder.empty() && (!a.companionSource.empty() || !a.companionArchive.empty())) {
            const std::string src = dfJoin(srcDir, a.companionSource);
            std::vector<uint8_t> c;
            struct stat cst;
            if (!readWhole(src, c, cst)) return kDfFailed;
            std::string name = a.companionArchive;
            if (name.empty()) {
                const size_t cut = a.companionSource.find('/');
                // Without an archive name the companion keeps its source name less the first
                // folder: a/b.x becomes b.x.
                name = cut == std::string::npos ? a.companionSource : a.companionSource.substr(cut + 1);
            }
            if (!dfInsideName(name)) return kDfFailed;
            r = copyWhenOlder(src, dir + "DATAFILE/" + name,
                              timeText(cst.st_mtime, "%Y_%m_%d_%H_%M_%S"), mode);
            if (r == kDfFailed) return r;
        }
        return r;
    }
    if (startsWithLetter(a.kindFile, "Ff")) {
        const std::string own = fs::path(installed).filename().string();
        // An F file is not registered itself, so its device is found through the D file of the
        // same name: F1.WYQ looks up D1.WYQ. The test for an empty name keeps substr within range.
        const std::string device = valueNameFor(pkg, "D" + own.substr(own.empty() ? 0 : 1));
        if (device.empty() || pkg.series.empty()) return mode;
        if (!dfInsideName(pkg.series + "/" + device)) return kDfFailed;
        const std::string dir = root + "/" + pkg.series + "/" + device + "/" + section + "DATAFILE";
        // Unlike the files copied by copyWhenOlder, one already archived here stays, whatever its
        // time.
        if (exists(dfJoin(dir, own))) return mode;
        return dfCopyPlain(HWND(), own, installed, dir, mode);
    }
    return mode;
}

// PATH made absolute and normal, without a trailing separator.
std::string normalised(const std::string& path) {
    std::error_code ec;
    // Works on the text alone: links are not resolved and the path need not exist.
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    std::string s = p.lexically_normal().string();
    // lexically_normal keeps a final separator, so /a/b/ is cut to /a/b; the length test leaves
    // the root as "/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::string dfJoin(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool dfInsideName(const std::string& s) {
    if (s.empty() || s[0] == '/') return false;
    size_t at = 0;
    while (at <= s.size()) {
        // The last part has no slash after it, so npos is brought down to the length. Whole parts
        // are compared: a/../b is refused, while a..b passes.
        const size_t end = std::min(s.find('/', at), s.size());
        const std::string part = s.substr(at, end - at);
        if (part == ".." || part == ".") return false;
        at = end + 1;
    }
    return true;
}

bool dfSamePath(const std::string& a, const std::string& b) {
    return normalised(a) == normalised(b);
}

std::vector<std::string> dfMatchFiles(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            out.push_back(name);
    }
    // Directory order is arbitrary; sorting makes a batch copy and ask in the same order each
    // time. The list is complete before a caller moves anything out of the folder.
    std::sort(out.begin(), out.end());
    return out;
}

int dfReadVersion(const std::vector<uint8_t>& c, const struct stat& st, DfVersion& out) {
    out = DfVersion{};
    // The version fields must lie inside the file too.
    if (c.size() >= 43 && c[0] == 0x1A && std::memcmp(&c[1], devgen::kNotice, 29) == 0) {
        out.isDevFile = 1;
        // The low byte comes first: bytes 02 01 give 0x0102, shown as "V1.02 " without an edition
        // and as "E1.02a" with edition a.
        out.version = uint16_t(c[40] | c[41] << 8);
        out.edition = c[42];
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%X.%02X%c", out.edition ? 'E' : 'V', out.version >> 8,
                      out.version & 0xFF, out.edition ? out.edition : ' ');
        out.text = buf;
        return 1;
    }
    // Year first and fixed width, so dfIsNewer can compare two such texts as times.
    out.text = timeText(st.st_mtime, "%Y-%m-%d %H:%M:%S");
    return 0;
}

int dfIsNewer(const DfVersion& a, const DfVersion& b) {
    if (a.isDevFile && b.isDevFile) {
        if (a.version != b.version) return a.version > b.version ? 1 : 0;
        if (a.edition == 0 && b.edition != 0) return 1;
        // Flipping bit 0x20 swaps the ranges of small and capital letters, so every capital ranks
        // above every small letter: z becomes 0x5A and A becomes 0x61. Equal editions are not
        // newer.
        return int8_t(a.edition ^ 0x20) > int8_t(b.edition ^ 0x20) ? 1 : 0;
    }
    // When only one of the two is a device file, its text starts with V or E, which sorts above
    // the digit of a date, so the device file counts as newer.
    return a.text.compare(b.text) > 0 ? 1 : 0;
}

namespace {

// dfCopyFile's steps; COPIED tells whether the file was written.
int copyFile(HWND parent, const std::string& name, const std::string& srcDir,
             const std::string& dstDir, int mode, const std::string& existing, bool& copied) {
    copied = false;
    const std::string src = dfJoin(srcDir, name);
    // A caller can name another file to compare against; if the copy goes ahead, that file is the
    // one replaced.
    const std::string compare = existing.empty() ? dfJoin(dstDir, name) : existing;
    const bool there = exists(compare);
    DfVersion dstVer, srcVer;
    if (there) {
        std::vector<uint8_t> d;
        struct stat dst;
        if (!readWhole(compare, d, dst)) return kDfFailed;
        dfReadVersion(d, dst, dstVer);
    }
    std::vector<uint8_t> data;
    struct stat st;
    // The source is read before any question, so an unreadable file fails without asking, and the
    // bytes compared are the bytes written.
    if (!readWhole(src, data, st)) return kDfFailed;
    dfReadVersion(data, st, srcVer);
    st.st_mode |= S_IWUSR;

    int next = mode;
    if (there) {
        bool replace = false;
        switch (mode) {
        case kDfAsk: {
            const int newer = dfIsNewer(srcVer, dstVer);
            const auto ask = [&] {
                return dfAskOverwrite(dfAskThrough ? dfAskThrough : parent, newer ? 18 : 17,
                                      compare, srcVer.text, dstVer.text);
            };
            // On a worker thread the question runs in the thread of the dfAskThrough window. Any
            // answer but OK ends here, before anything is written.
            if ((dfAskThrough ? dfRunFromWorker(dfAskThrough, ask) : ask()) != IDOK)
                return kDfCancelled;
            switch (dfOverwriteChoice) {
            case 0:
                replace = newer;
                next = kDfNewer;
                break;
            case 1:
                replace = true;
                next = kDfAlways;
                break;
            default:
                next = kDfNever;
                break;
            }
            // The choice still holds for this file through replace; only the mode handed on goes
            // back to asking. Choice 1 without "same setting" overwrites this file and asks again
            // at the next conflict.
            if (dfRemainingChoice == 0) next = kDfAsk;
            break;
        }
        case kDfNewer:
            replace = dfIsNewer(srcVer, dstVer);
            break;
        case kDfAlways:
            replace = true;
            break;
        default: // 3, or a mode outside 0-3: what is there stays
            break;
        }
        if (!replace) return next;
    }
    // Also reached when nothing was there, so a new file is written whatever the mode.
    if (!writeFile(dstDir, name, data, st, there ? compare : std::string())) return kDfFailed;
    copied = true;
    return next;
}

} // namespace

int dfCopyFile(HWND parent, const std::string& name, const std::string& srcDir,
               const std::string& dstDir, int mode, const std::string& existing) {
    bool copied;
    return copyFile(parent, name, srcDir, dstDir, mode, existing, copied);
}

int dfCopyFileArchive(HWND parent, const std::string& name, const std::string& srcDir,
                      const std::string& dstDir, int mode, const std::string& existing,
                      const DfArchiveArgs& archive) {
    bool copied;
    const int next = copyFile(parent, name, srcDir, dstDir, mode, existing, copied);
    // The archive follows only a file that was really written, which next alone cannot tell: a
    // kept file returns a valid mode too.
    if (!copied || archive.ownName.empty() || next == kDfNever || next == kDfCancelled) return next;
    const std::string root = normalised(dfArchiveRoot()) + "/";
    // A file installed out of the archive is not archived again. The slash at the end of root
    // keeps /arc from matching /arc2/x.
    if (normalised(dfJoin(srcDir, name)).compare(0, root.size(), root) == 0) return next;
    const int r = dfArchiveCopy(srcDir, dfJoin(dstDir, name), next, archive);
    // A failed archive copy is reported as a failure, though the installed file stays in place.
    return r == kDfFailed ? r : next;
}

int dfCopyPlain(HWND, const std::string& targetName, const std::string& srcPath,
                const std::string& targetDir, int mode, const std::string&) {
    std::vector<uint8_t> data;
    struct stat st;
    if (!readWhole(srcPath, data, st)) return kDfFailed;
    return writeFile(targetDir, targetName, data, st, {}) ? mode : kDfFailed;
}

int dfMoveFiles(const std::string& srcDir, const std::string& dstDir, int mode,
                const std::string& pattern) {
    const fs::path p(pattern);
    int result = mode;
    // Names are searched in the pattern's folder but copied from srcDir, so both must mean the
    // same folder.
    for (const std::string& name : dfMatchFiles(p.parent_path().string(), p.filename().string())) {
        // A file that is its own destination has nowhere to move.
        if (sameFile(dfJoin(srcDir, name), dfJoin(dstDir, name))) continue;
        result = dfCopyFile(HWND(), name, srcDir, dstDir, mode);
        if (result >= kDfAsk && result <= kDfAlways) ::unlink(dfJoin(srcDir, name).c_str());
        if (result == kDfFailed) break;
        mode = result;
    }
    return result;
}

int dfCopyFiles(const std::string& srcDir, const std::string& dstDir, int mode,
                const std::string& pattern, int relative) {
    const fs::path p(relative ? dfJoin(srcDir, pattern) : pattern);
    const std::string from = p.parent_path().string();
    for (const std::string& name : dfMatchFiles(from, p.filename().string())) {
        const int r = dfCopyFile(HWND(), name, from, dstDir, mode);
        // A cancel ends the batch at once; files copied before it stay.
        if (r == kDfCancelled) return 0;
        if (r == kDfFailed) {
            const std::string text = dfJoin(dstDir, name) + "\n\n" + dfString(7);
            if (dfMessageBox(HWND(), text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return 0;
            // Skips the assignment below, so a failure does not replace the mode used for the
            // remaining files.
            continue;
        }
        mode = r;
    }
    return 1;
}

int dfMakeDirs(const std::string& path) {
    std::string at;
    size_t pos = 0;
    // The added slash makes the last part a step like the others: /a/b is made as /a, then /a/b.
    // The search starts past the first character, so the root is not tried.
    const std::string full = path + "/";
    while ((pos = full.find('/', pos + 1)) != std::string::npos) {
        at = full.substr(0, pos);
        if (at.empty() || at.back() == '/') continue;
        struct stat st;
        if (::stat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return 0;
            continue;
        }
        // EEXIST is accepted because another process may create the folder between stat and mkdir.
        if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) return 0;
    }
    return 1;
}
