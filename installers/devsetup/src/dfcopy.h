// The one copy routine for files put into a series folder: the version of
// the incoming file against the one there, an overwrite mode remembered
// over a batch, and for package installs an archive copy.
#pragma once
#include <windows.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

struct DfVersion {
    int isDevFile = 0;
    uint16_t version = 0;
    uint8_t edition = 0;
    std::string text; // "%c%X.%02X%c", or the modification time
};

// Overwrite modes; a copy answers the mode for the next file, or one of
// the two results.
enum : int {
    kDfAsk = 0,
    kDfNewer = 1,
    kDfAlways = 2,
    kDfNever = 3,
    kDfFailed = -1,
    kDfCancelled = -2,
};

// The remembered choices of the overwrite dialog (0 newer only, 1 always,
// 2 not; 0 ask every file, 1 same setting).
// A worker thread's copies ask their overwrite question through this
// window's thread (a copying-progress dialog, which owns the question);
// null: on the calling thread.
extern thread_local HWND dfAskThrough;
extern int dfOverwriteChoice;
extern int dfRemainingChoice;

// What the archive step reads of the package being installed.
struct DfArchiveFile {
    std::string section, source;
};
struct DfArchiveValue {
    std::string name, text;
};
struct DfArchivePackage {
    std::string series;
    std::vector<DfArchiveFile> files;
    std::vector<DfArchiveValue> values; // over all registry records, in order
};
// The archive arguments of dfCopyFileArchive; all empty outside packages.
struct DfArchiveArgs {
    const DfArchivePackage* package = nullptr;
    std::string ownName, kindFile, archiveFolder, sectionFolder, companionSource,
        companionArchive;
};

int dfReadVersion(const std::vector<uint8_t>& contents, const struct stat& st, DfVersion& out);
int dfIsNewer(const DfVersion& a, const DfVersion& b);

int dfCopyFile(HWND parent, const std::string& name, const std::string& srcDir,
               const std::string& dstDir, int mode, const std::string& existing = {});
int dfCopyFileArchive(HWND parent, const std::string& name, const std::string& srcDir,
                      const std::string& dstDir, int mode, const std::string& existing,
                      const DfArchiveArgs& archive);
// Copies SRCPATH to TARGETDIR/TARGETNAME without a decision: MODE, or -1.
int dfCopyPlain(HWND parent, const std::string& targetName, const std::string& srcPath,
                const std::string& targetDir, int mode, const std::string& existing = {});
// Moves the files that PATTERN (a path with wildcards in its name) matches.
int dfMoveFiles(const std::string& srcDir, const std::string& dstDir, int mode,
                const std::string& pattern);
// Copies the matching files with message 7 on a failure: 1 done, 0 cancelled.
int dfCopyFiles(const std::string& srcDir, const std::string& dstDir, int mode,
                const std::string& pattern, int relative);
int dfMakeDirs(const std::string& path);

// SRCDIR and NAME joined by one separator.
std::string dfJoin(const std::string& dir, const std::string& name);
// A relative name that stays below the folder it is joined to: no ".." or
// "." part.
bool dfInsideName(const std::string& name);
// Whether two paths name the same place: normalised absolute, byte for byte.
bool dfSamePath(const std::string& a, const std::string& b);
// The names in DIR that PATTERN matches (wildcards, without case), sorted.
std::vector<std::string> dfMatchFiles(const std::string& dir, const std::string& pattern);
