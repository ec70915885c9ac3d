// The File menu's recent files, the Tools submenu, opening a project, and
// the small readers of device and chip names in project files.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct dnlRequest;

// A recent file: a project (kind 0) or a download with its options.
struct mruEntry {
    char path[261]; // empty: a free entry
    int32_t kind;   // 0 project, 3-10 the download kinds
    int32_t bank;
    uint32_t offset;
    int32_t object, symbol, erase, symbolReset, cpuReset;
};
enum { MRU_MAX = 10, MRU_FIRST_CMD = 12778, MRU_LAST_CMD = 12788, TOOLS_FIRST_CMD = 12838,
       TOOLS_MAX = 20 };

// The ten entries from the per-user profile (section "Load File").
void mruLoadList(mruEntry* list);
// The leading used entries, as many as the options' count; the keys of all
// other positions deleted.
void mruSaveList(const mruEntry* list);
// ENTRY in front; the same path moves up from its place, else the tenth
// falls off.
void mruInsertFront(const mruEntry& entry, mruEntry* list);
// A project in front of the list.
void mruAddEntry(HWND wnd, const char* path);
// A downloaded file with the options of its download.
void mruAddDownload(const char* path, const dnlRequest& req);
// The number of leading used entries.
int mruCount(const mruEntry* list);
// The menu is built again at its next opening.
void mruSetChanged();
// The File popup's items after Exit: the recent files (at most the options'
// count), grayed while the target runs or the frame holds a project path.
void mruBuildMenu(HWND frame, HMENU bar);
// The Tools submenu ("Others" after "Console"): the scripts of
// <program folder>/dbgtcl/tools, at most 20; only while Tcl is on.
void toolsBuildMenu(HWND frame, HMENU bar);
// Command MRU_FIRST_CMD + p: entry p + 1 opened as a project or downloaded.
void mruOpenEntry(HWND frame, UINT id);
// The entry's file downloaded with its options; 1 when done.
int mruDownload(HWND frame, const mruEntry& entry);

// Opens PATH as the project: a new project without a settings file (with
// ASKNEW the question 0xF700 first); else, after the header check, the chip
// question, the save question for an open project (unless NOSAVEQUERY) and
// a debugger reset, the project's load. 0 when opened, -1 when it ended
// without opening, else the load's error (reported).
int prjOpenFile(HWND frame, const char* path, int noSaveQuery, int askNew);

// The program's own INI file ("mvxgui.INI" beside win.ini); 0, or 0xF306
// when the path does not fit (OUT empty).
int envGetIniPath(char* out);
// The extended-option mode (1 to 3) of the target-selection block: MODE 0
// reads it, 1-3 set it; with PROJECT the project's settings file is read
// first. Other modes come back unstored.
int16_t optAccessExtMode(int16_t mode, const char* project);
// 2 when either file has no "ProjectManager" "Device", 0 when they are the
// same chip (case ignored), else 1.
int prjDeviceEquals(const char* fileA, const char* fileB);
// 2 without the project's "Device", 3 without the settings file's
// "Configuration" "Chip", 0 when equal (case ignored), else 1.
int prjDeviceMatchesChip(const char* project, const char* settings);
// The project's "Device" as the settings file's chip with the chip's
// memory sizes; 1 on success, 0 without a device or when a write fails.
int prjCopyDeviceToConfig(const char* project, const char* settings);
