// The checker's device files: finding the selected device's file, the "SN"
// and "OD" checks of a file, the 32-bit family's port tables.
#pragma once
#include <string>
#include <vector>

struct chkDeviceEntry;

// Stands for no device file: the checks pass without reading.
inline constexpr char kChkNoDevFile[] = "\\NODEVFILE\\";

// 1 and FOLDER/file into PATH when NAME is a device of LIST (the first
// equal entry), else 0.
int chkFindDeviceFile(const std::vector<chkDeviceEntry>& list, const std::string& folder,
                      const std::string& name, std::string* path);
// The "SN" check: 0 success, 261 read error; sets the PIF3 flag.
int chkReadDeviceFile(const std::string& path);
// 1 when the last file read by chkReadDeviceFile has an "SN" record "PIF3".
bool chkPif3();
// The "OD" section read: 0 success, 261 read error, 0x600 no memory.
int chkCheckOdSection(const std::string& path);
// The port-table section of device file FILE in the checker's INI file at
// INI, "" when none.
std::string chkPortSection(const std::string& ini, const std::string& file);
// The port names of device file FILE in the checker's INI file at INI: the
// "Port1".."Port9" values up to the first missing one (only the first with
// FIRSTONLY).
std::vector<std::string> chkPortTable(const std::string& ini, const std::string& file,
                                      bool firstOnly);
