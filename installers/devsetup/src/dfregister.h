// The device-file registrations: one key per chip series under DIDAVO with
// the series folder ("Dir") and one value per registered device.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// What the registration commands need of the dialog that runs them.
struct DfRegContext {
    HWND wnd{};
    std::string ini;     // the installer's INI file
    std::string rootDir; // the tools' root directory
    // The companion data files of a series copied once per command.
    bool zjq0DataCopied = false, zjq4DataCopied = false;
};

// Pass 1 for one file: 1 to go on with the next file, 0 to stop.
int dfRegisterFile(DfRegContext& ctx, const std::string& srcDir, const std::string& name,
                   int& mode, int& firstFile);
// Pass 2 for one file: the mode for the next file, or -1 to stop.
int dfRegisterCompanions(DfRegContext& ctx, const std::string& srcDir, const std::string& name,
                         int mode);
// One Register command over NAMES of SRCDIR: pass 1 over all, then pass 2;
// 1 when pass 1 was not stopped. CLEARMARKS for the Register button, not
// for dropped files.
int dfRegisterFiles(DfRegContext& ctx, const std::string& srcDir,
                    const std::vector<std::string>& names, bool clearMarks);
// The series' ".PM" key: "Dev", and "Name" when absent; 1, or 0.
int dfEnsureSeriesPM(const std::string& series);
// 1 when some series' "Dir" is DIR and one of its devices is NAME.
int dfIsRegistered(const std::string& dir, const std::string& name);

// The series names of the registry, in key order.
std::vector<std::string> dfSeriesNames();
// The devices of a series: value name and file, "Dir" left out.
std::vector<std::pair<std::string, std::string>> dfSeriesDevices(const std::string& series);
// The series' "Dir", empty when missing.
std::string dfSeriesDir(const std::string& series);

// A list entry "%-5s - %s" and its parts.
std::string dfFormatEntry(const std::string& series, const std::string& device);
bool dfSplitEntry(const std::string& entry, std::string& series, std::string& device);

// Removes the registrations of ENTRIES, deleting their files when
// DELETEFILE; ends early on Cancel or a key that does not open.
void dfUnregisterEntries(DfRegContext& ctx, const std::vector<std::string>& entries,
                         bool deleteFile);
// Moves ENTRIES of the old "DIDAVO.INI" into the registry.
void dfMoveEntries(DfRegContext& ctx, const std::vector<std::string>& entries);
