/*
 * Reads the directory of a binary device file to find the sections that two checks need, and looks
 * up port names in an INI file. Both checks go through readDirectory, which hands back the open
 * file with its entries; a section is then reached by its entry's offset. The SN check leaves its
 * finding in a file-wide flag that chkPif3 reports, so it has to run first. The port functions
 * never open the device file and work from its name alone.
 */
#include "devfile.h"

#include "app.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kReadError = 261;
constexpr int kNoMemory = 0x600;

bool g_pif3 = false;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// One directory entry of a device file.
struct DirEntry {
    char tag[2];
    uint16_t count;
    // Counted from the start of the file, as both checks seek with SEEK_SET.
    uint32_t offset;
};

// The file opened and its directory read; 0, or the answer to give.
int readDirectory(const std::string& path, File& f, std::vector<DirEntry>& dir, bool& none) {
    none = false;
    f.reset(std::fopen(path.c_str(), "rb"));
    if (!f) {
        // The placeholder counts as no file only once opening it has failed; NONE lets the caller
        // tell this from a directory without entries.
        none = path == kChkNoDevFile;
        return none ? 0 : kReadError;
    }
    uint8_t head[80];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return kReadError;
    // Low byte first: bytes 3 and 1 give 3 + 256 = 259 entries.
    const unsigned n = head[76] | head[77] << 8;
    for (unsigned i = 0; i < n; ++i) {
        uint8_t e[12];
        if (std::fread(e, 1, sizeof e, f.get()) != sizeof e) return kReadError;
        DirEntry d{{char(e[0]), char(e[1])},
                   uint16_t(e[2] | e[3] << 8),
                   uint32_t(e[4]) | uint32_t(e[5]) << 8 | uint32_t(e[6]) << 16 |
                       uint32_t(e[7]) << 24};
        dir.push_back(d);
    }
    return 0;
}

bool tagIs(const DirEntry& d, const char* tag) {
    return d.tag[0] == tag[0] && d.tag[1] == tag[1];
}

// The group section of a 32-bit device file's base name.
std::string groupSection(const std::string& base) {
    // For example, F12345 gives F12xxx and AB123 gives ABxxx.
    const size_t keep = !base.empty() && (base[0] == 'F' || base[0] == 'f') ? 3 : 2;
    return base.substr(0, keep) + "xxx";
}

} // namespace

int chkFindDeviceFile(const std::vector<chkDeviceEntry>& list, const std::string& folder,
                      const std::string& name, std::string* path) {
    for (const chkDeviceEntry& e : list)
        if (chkDeviceName(e) == name) {
            if (path) *path = folder + "/" + e.file;
            return 1;
        }
    return 0;
}

bool chkPif3() {
    return g_pif3;
}

int chkReadDeviceFile(const std::string& path) {
    File f(nullptr, std::fclose);
    std::vector<DirEntry> dir;
    bool none = false;
    if (const int r = readDirectory(path, f, dir, none)) return r;
    if (none) return 0;
    const DirEntry* sn = nullptr;
    // The loop runs to the end, so the last SN entry wins when there are several.
    for (const DirEntry& d : dir)
        if (tagIs(d, "SN")) sn = &d;
    if (!sn || sn->offset == 0) return kReadError;
    g_pif3 = false;
    if (sn->count == 0) return 0;
    if (std::fseek(f.get(), long(sn->offset), SEEK_SET) != 0) return kReadError;
    for (unsigned i = 0; i < sn->count; ++i) {
        char rec[40];
        if (std::fread(rec, 1, sizeof rec, f.get()) != sizeof rec) return kReadError;
        // A record may fill all 40 bytes without a terminator, hence strnlen; the length test also
        // keeps PIF3X from matching. Reading goes on after a match, so a truncated section still
        // fails.
        if (strnlen(rec, sizeof rec) == 4 && std::memcmp(rec, "PIF3", 4) == 0) g_pif3 = true;
    }
    return 0;
}

int chkCheckOdSection(const std::string& path) {
    File f(nullptr, std::fclose);
    std::vector<DirEntry> dir;
    bool none = false;
    if (const int r = readDirectory(path, f, dir, none)) return r;
    if (none) return 0;
    for (const DirEntry& d : dir) {
        // The first OD entry with records decides. A file without one passes, whereas a missing SN
        // section is a read error.
        if (!tagIs(d, "OD") || d.count == 0) continue;
        std::unique_ptr<uint8_t[]> recs(new (std::nothrow) uint8_t[size_t(d.count) * 8]);
        if (!recs) return kNoMemory;
        if (std::fseek(f.get(), long(d.offset), SEEK_SET) != 0 ||
            std::fread(recs.get(), 8, d.count, f.get()) != d.count)
            return kReadError;
        return 0;
    }
    return 0;
}

std::string chkPortSection(const std::string& ini, const std::string& file) {
    std::string base = file;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    char table[256] = {};
    // The group section maps the base name to the name of another section, and that one holds the
    // Port keys.
    GetPrivateProfileStringA(groupSection(base).c_str(), base.c_str(), "", table, sizeof table,
                             ini.c_str());
    return table;
}

std::vector<std::string> chkPortTable(const std::string& ini, const std::string& file,
                                      bool firstOnly) {
    std::vector<std::string> ports;
    const std::string table = chkPortSection(ini, file);
    if (table.empty()) return ports;
    for (int n = 1; n <= 9; ++n) {
        char key[16], value[256] = {};
        std::snprintf(key, sizeof key, "Port%d", n);
        // A missing key answers the default, which no value can be.
        GetPrivateProfileStringA(table.c_str(), key, "\x01", value, sizeof value, ini.c_str());
        // A gap ends the list: with Port1 and Port3 only Port1 is returned. A key with an empty
        // value still counts as a port.
        if (std::strcmp(value, "\x01") == 0) break;
        ports.push_back(value);
        if (firstOnly) break;
    }
    return ports;
}
