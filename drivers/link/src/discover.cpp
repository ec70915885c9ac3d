// Adapter discovery: the present devices of a class through SetupAPI, the
// opening routine that picks one by instance and nickname and claims it with
// named mutexes, and the radio unit's settings.
#include "drvlink.h"

#include <drvframe.h>

#include <setupapi.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

const GUID OCD_CLASS_MINI = {
    0xB374B2D0, 0xF335, 0x4384, {0x86, 0x92, 0x10, 0xBB, 0x49, 0xD2, 0x62, 0x9D}};
// testDevice reads a nickname only while this class is the listed one, and for the other classes
// the nickname stays empty.
const GUID OCD_CLASS_TAPS = {
    0x4DFFC0D0, 0x26F8, 0x4070, {0x85, 0x0E, 0x9D, 0x8C, 0x4B, 0xB5, 0x3E, 0xF1}};
// Adapters of this class are matched by instance alone, because ocd_open_adapter skips the
// nickname comparison for them.
const GUID OCD_CLASS_EXPIPE = {
    0x045AC780, 0x32D5, 0x11D7, {0x89, 0x7D, 0x00, 0x90, 0x99, 0x0D, 0xD8, 0xF4}};
const GUID OCD_CLASS_EXSERIAL = {
    0x4DF26643, 0x1B60, 0x434A, {0x8B, 0xBB, 0x14, 0x61, 0x9E, 0xC7, 0x18, 0xC8}};

namespace {

const char kRadioKey[] = "Software\\ORQ Electronics Tools\\tapsrfutil";

// Filled from index 0 without gaps, so the first empty string ends the list and the search loops
// stop there.
char g_table[OCD_MAX_DEVICES][OCD_NAME_MAX]; // paths without "\\?\"
// A null handle means the claim is not held. ocd_open_adapter fills these in, and its successful
// claims last until ocd_close_claims.
HANDLE g_firstUtil = nullptr, g_secondUtil = nullptr, g_perDevice = nullptr,
       g_adapterName = nullptr;
// Holds 1 unless the registry value reads as 0, radioSetup completes, or a caller sets something
// else.
uint32_t g_radio = 1;

bool sameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void closeMutex(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// The device path "\\?\ENTRY", bounded by the output field.
void devicePath(char* out, const char* entry) {
    frame_copy_text(out, OCD_NAME_MAX, (std::string("\\\\?\\") + entry).c_str());
}

// A null first part counts as empty, so the result then begins with the separating blank.
void joined(char* out, const char* a, const char* b) {
    frame_copy_text(out, OCD_NAME_MAX, (std::string(a ? a : "") + " " + b).c_str());
}

bool startsWithNoCase(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

// Opens the device briefly; with the TAPSTICK2 class also reads its nickname.
bool testDevice(const char* entry, char* nick, size_t nickSize) {
    char path[OCD_NAME_MAX];
    devicePath(path, entry);
    // No close is needed on this path, since ocd_open_link closes whatever it had opened before it
    // reports failure.
    if (!ocd_open_link(path)) return false;
    if (nick) {
        // Zeroed so that a class without a readable nickname yields an empty string, which cannot
        // equal the non-empty nickname being searched for.
        uint8_t buf[205] = {};
        if (sameGuid(*ocd_listed_class(), OCD_CLASS_TAPS)) ocd_local_readmem(4, 51, 0xDE00, buf);
        std::snprintf(nick, nickSize, "%s", reinterpret_cast<char*>(buf));
    }
    ocd_close_link();
    return true;
}

// Returns 0 so that a caller can store the status and leave in one statement.
int failWith(int* status, int code) {
    *status = code;
    return 0;
}

} // namespace

// Returns 1 when at least one device was stored. If the library or one of its functions is
// missing, it returns before the table and the listed class are cleared, so the previous listing
// stays in place.
int ocd_list_devices(const _GUID* cls) {
    HMODULE lib = LoadLibraryA("Setupapi.dll");
    if (!lib) return 0;
    auto getDetail = MvxProc<decltype(&SetupDiGetDeviceInterfaceDetailA)>(
        lib, "SetupDiGetDeviceInterfaceDetailA");
    auto enumIfs =
        MvxProc<decltype(&SetupDiEnumDeviceInterfaces)>(lib, "SetupDiEnumDeviceInterfaces");
    auto destroy =
        MvxProc<decltype(&SetupDiDestroyDeviceInfoList)>(lib, "SetupDiDestroyDeviceInfoList");
    auto classDevs = MvxProc<decltype(&SetupDiGetClassDevsA)>(lib, "SetupDiGetClassDevsA");
    if (!getDetail || !enumIfs || !destroy || !classDevs) {
        FreeLibrary(lib);
        return 0;
    }
    std::memset(g_table, 0, sizeof g_table);
    ocd_set_listed_class(nullptr);
    HDEVINFO set = classDevs(cls, nullptr, HWND(), DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    int count = 0;
    // The enumeration ends at its end, or after a bounded number of failing
    // members; the table keeps the first 16.
    for (DWORD i = 0; count < OCD_MAX_DEVICES && i < 1024; ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!enumIfs(set, nullptr, cls, i, &data)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        DWORD need = 0;
        // This call has no buffer and is expected to fail; its purpose is to deliver the needed
        // size in need.
        getDetail(set, &data, nullptr, 0, &need, nullptr);
        if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        std::string block(need, '\0');
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(block.data());
        // SetupAPI wants the size of the fixed structure here, not that of the allocated block,
        // and rejects the call otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!getDetail(set, &data, detail, need, nullptr, nullptr)) continue;
        const char* path = detail->DevicePath;
        // A shorter path would make the skip of four characters below start past its terminator.
        if (std::strlen(path) < 4) continue;
        // Drops the leading "\\?\", which devicePath puts back when the entry is opened.
        std::snprintf(g_table[count++], OCD_NAME_MAX, "%s", path + 4);
        // Set only once a device is stored. An empty listing therefore leaves the class zeroed,
        // and openLink refuses to open anything in that state.
        ocd_set_listed_class(cls);
    }
    destroy(set);
    FreeLibrary(lib);
    return count > 0 ? 1 : 0;
}

// An index out of range gives the same empty string as an unused slot, so a caller can walk
// upwards until it meets an empty entry.
const char* ocd_device_entry(int i) {
    return i >= 0 && i < OCD_MAX_DEVICES ? g_table[i] : "";
}

// Without nickname and instance it takes the first listed entry, with no claim and no trial open.
// Otherwise it creates the two utility mutexes, picks an entry, and claims it through the
// per-device mutex, plus a nickname mutex if a nickname was given. Returns 1 with status 0, or 0
// with status 2 when no usable device is found, 5 when the utility mutexes conflict, 32 when a
// claim is taken, and 110 when a mutex cannot be made.
int ocd_open_adapter(const OcdNameSet* n, const char* nick, const char* inst, int* status,
                     char* cmdMutex, char* devMutex, char* path) {
    nick = nick ? nick : "";
    inst = inst ? inst : "";
    if (!*nick && !*inst) {
        if (!g_table[0][0]) return failWith(status, 2);
        devicePath(path, g_table[0]);
        std::snprintf(cmdMutex, OCD_NAME_MAX, "%s", n->cmd_base);
        std::snprintf(devMutex, OCD_NAME_MAX, "%s", n->device_name_base ? n->device_name_base : "");
        *status = 0;
        return 1;
    }
    g_firstUtil = CreateMutexA(nullptr, FALSE, n->first_util);
    if (!g_firstUtil) return failWith(status, 110);
    // The last error must be read before the next CreateMutexA call replaces it.
    const bool firstNew = GetLastError() != ERROR_ALREADY_EXISTS;
    g_secondUtil = CreateMutexA(nullptr, FALSE, n->second_util);
    if (!g_secondUtil) {
        closeMutex(g_firstUtil);
        return failWith(status, 110);
    }
    // Only the mixed case is refused, where the first name was new but the second already existed.
    // If the first name existed too, the routine goes on.
    if (firstNew && GetLastError() == ERROR_ALREADY_EXISTS) {
        closeMutex(g_secondUtil);
        closeMutex(g_firstUtil);
        return failWith(status, 5);
    }
    const char* chosen = nullptr;
    std::string comEntry;
    if (*nick) {
        const std::string nameMutex = std::string(n->adapter_name) + nick;
        // An existing nickname mutex means the adapter is already in use under that name, so no
        // device has to be opened to find out.
        if (HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, nameMutex.c_str())) {
            CloseHandle(h);
            closeMutex(g_secondUtil);
            closeMutex(g_firstUtil);
            return failWith(status, 32);
        }
        const bool pipeClass = sameGuid(*ocd_listed_class(), OCD_CLASS_EXPIPE);
        for (int i = 0; i < OCD_MAX_DEVICES && g_table[i][0] && !chosen; ++i) {
            // The instance is a prefix compared without case, whereas the nickname below must
            // match exactly.
            if (*inst && !startsWithNoCase(g_table[i], inst)) continue;
            bool made = false;
            g_perDevice = frame_own_mutex((std::string(n->per_device) + g_table[i]).c_str(), &made);
            if (!made) {
                closeMutex(g_secondUtil);
                closeMutex(g_firstUtil);
                return failWith(status, 110);
            }
            // A null handle although made is set skips this entry and tries the next one. The
            // instance branch further down turns the same outcome into status 32.
            if (!g_perDevice) continue;
            char read[205] = {};
            // The per-device mutex is already held when the trial open runs. It is kept for the
            // chosen entry and closed again for one that does not match.
            if (pipeClass || (testDevice(g_table[i], read, sizeof read) && !strcmp(read, nick)))
                chosen = g_table[i];
            else
                closeMutex(g_perDevice);
        }
        if (!chosen) {
            closeMutex(g_secondUtil);
            closeMutex(g_firstUtil);
            return failWith(status, 2);
        }
        g_adapterName = CreateMutexA(nullptr, FALSE, nameMutex.c_str());
        // Catches another process that created the name after the OpenMutexA check above. The last
        // error has to be read before the wait.
        const bool existed = g_adapterName && GetLastError() == ERROR_ALREADY_EXISTS;
        const DWORD w =
            g_adapterName && !existed ? WaitForSingleObject(g_adapterName, 100) : WAIT_FAILED;
        if (!g_adapterName || existed || (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED)) {
            // Worked out before ocd_close_claims, which sets g_adapterName to null and would turn
            // a 32 into 110.
            const int code = g_adapterName ? 32 : 110;
            ocd_close_claims();
            return failWith(status, code);
        }
    } else {
        for (int i = 0; i < OCD_MAX_DEVICES && g_table[i][0] && !chosen; ++i)
            if (startsWithNoCase(g_table[i], inst)) chosen = g_table[i];
        // A COM port need not be in the table. With "COM3" and no matching entry, the path becomes
        // "\\?\COM3" and the command mutex name is cmd_base, a blank and "COM3". comEntry is
        // declared outside this block because chosen points into it until the names are built.
        if (!chosen && startsWithNoCase(inst, "COM")) {
            comEntry = inst;
            chosen = comEntry.c_str();
        }
        if (!chosen) {
            closeMutex(g_secondUtil);
            closeMutex(g_firstUtil);
            return failWith(status, 2);
        }
        bool made = false;
        g_perDevice = frame_own_mutex((std::string(n->per_device) + chosen).c_str(), &made);
        if (!g_perDevice) {
            closeMutex(g_secondUtil);
            closeMutex(g_firstUtil);
            return failWith(status, made ? 32 : 110);
        }
        // The per-device mutex stays held until ocd_close_claims.
        if (!testDevice(chosen, nullptr, 0)) return failWith(status, 2);
    }
    joined(cmdMutex, n->cmd_base, chosen);
    joined(devMutex, n->device_name_base, chosen);
    devicePath(path, chosen);
    *status = 0;
    return 1;
}

// Releases in the reverse order of claiming. Each handle becomes null, so a repeated call does
// nothing.
void ocd_close_claims() {
    closeMutex(g_adapterName);
    closeMutex(g_perDevice);
    closeMutex(g_secondUtil);
    closeMutex(g_firstUtil);
}

void ocd_read_radio_flag() {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRadioKey, 0, KEY_READ, &k) != ERROR_SUCCESS) {
        g_radio = 1;
        return;
    }
    DWORD v = 1, size = sizeof v;
    const bool ok = RegQueryValueExA(k, "Tapstick2 IF", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    // Only a value that was read and equals 0 gives 0. A missing value or a stored 5 both give 1.
    g_radio = ok && v == 0 ? 0 : 1;
}

uint32_t ocd_radio_flag() {
    return g_radio;
}

void ocd_set_radio_flag(uint32_t flag) {
    g_radio = flag;
}

namespace {

// A value read for its size and then into a zeroed 2048-byte buffer.
bool radioValue(HKEY k, const char* name, char (&buf)[2048]) {
    std::memset(buf, 0, sizeof buf);
    DWORD size = 0;
    if (RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    // One byte is held back so that the zeroed buffer always ends in a terminator, as radioSetup
    // prints the target as text. A value longer than 2047 bytes fails.
    size = sizeof buf - 1;
    return RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) ==
           ERROR_SUCCESS;
}

// Builds the number from the lowest byte up: 10 27 00 00 in hex gives 0x2710, or 10000. The casts
// to uint8_t keep bytes above 0x7F from being sign-extended.
uint32_t dword(const char* b) {
    return uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 |
           uint32_t(uint8_t(b[3])) << 24;
}

int radioSetup(HKEY k) {
    char itf[2048], baud[2048], target[2048], channel[2048];
    // All four values must be present, even when the first one then says that no radio setup is
    // wanted.
    if (!radioValue(k, "Tapstick2 IF", itf) || !radioValue(k, "Baud Rate", baud) ||
        !radioValue(k, "Target ID", target) || !radioValue(k, "Channel", channel))
        return 0;
    if (dword(itf) != 0) return 1;
    char field[5];
    // Forces exactly four characters. "1A" is padded to "  1A" and scans as 0x1A, "12345" is cut
    // to "1234", and an empty value becomes the four blanks refused next.
    std::snprintf(field, sizeof field, "%4.4s", target);
    if (!strcmp(field, "    ")) return 0;
    unsigned id = 0;
    if (std::sscanf(field, "%04x", &id) != 1) return 0;
    if (!ocd_local_selif(1)) return 0;
    if (!ocd_local_radio(uint16_t(id), uint8_t(dword(channel)), uint8_t(dword(baud)))) return 0;
    // Changed only after both adapter calls succeeded, so a failed setup leaves the flag as it
    // was.
    g_radio = 0;
    return 1;
}

} // namespace

int ocd_radio_setup() {
    HKEY k = nullptr;
    // A missing key counts as success, because there is then nothing to set up.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRadioKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    const int rc = radioSetup(k);
    RegCloseKey(k);
    return rc;
}
