// Start-up of the driver at its first call: the adapter kinds in order,
// their opening and claims against other programs, the adapter-related
// settings, and the release of everything at unloading.
#include "monimage.h"
#include "ocd.h"
#include "tgt.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

// Brings up one adapter for the process and keeps its kind, path, names and mutex handles in
// file-wide state. exstate_check runs exstate_init under g_startMutex: discover walks the kind
// table until an adapter opens and its claims hold, then prepare opens the link with the command
// mutex held. Only then does g_mark become 0x5555, after which further checks answer 0 at once.
// exstate_term gives the link, claims and handles back so that a later check can start again, and
// exstate_reset also forgets which adapter was found.
struct Kind {
    uint16_t word;
    const _GUID* cls;
    const char* enable; // setting that switches it off with 0; null: never
    OcdNameSet names;
};

// The order matters twice: the first entry that opens wins, and discover picks the name rules by
// index (1 and 2, then 3). The words are tested by bit, so 0x0441 counts both as a 0x40 and as a
// 0x400 kind.
const Kind kKinds[4] = {
    {0x0011,
     &OCD_CLASS_MINI,
     nullptr,
     {"ocddrv hCmdExecutMutexFlag", "ocddrv hCmdExecutMutexFlag", "ocddrv hCmdExecutMutexFlag2",
      "ZJQ0MINI USB=", "ZJQ0MINI ICE=", nullptr}},
    {0x0041,
     &OCD_CLASS_TAPS,
     "EnableTAPS2",
     {"ocddrv hCmdExecutMutexFlag", "TAPSTICK2 Utilities Mutex Flag",
      "TAPSTICK2 Utilities Mutex Flag2",
      "TAPSTICK2 USB=", "TAPSTICK2 ICE=", "TAPSTICK2 Utilities Mutex Flag"}},
    {0x0441,
     &OCD_CLASS_EXPIPE,
     "EnableXWAXWD",
     {"ocddrv hCmdExecutMutexFlag", "TAPSTICK2 Utilities Mutex Flag",
      "TAPSTICK2 Utilities Mutex Flag2",
      "TAPSTICK2 USB=", "TAPSTICK2 ICE=", "TAPSTICK2 Utilities Mutex Flag"}},
    {0x0241,
     &OCD_CLASS_EXSERIAL,
     "EnableLTPX1",
     {"ocddrv hCmdExecutMutexFlag", "LT/PX-1 Utilities Mutex Flag", "LT/PX-1 Utilities Mutex Flag2",
      "LT/PX-1 USB=", "LT/PX-1 ICE=", nullptr}},
};

std::mutex g_startMutex; // threads of this process start up one at a time
// kDrvNoLink is the one failure that exstate_check tries again. Other codes stay and are returned
// unchanged until exstate_term or exstate_reset.
int32_t g_result = kDrvNoLink;
uint16_t g_mark = 0;
// Set when the INI carries the variant name. No adapter is opened then, and exstate_term has
// nothing to release.
bool g_variant = false;
uint16_t g_kind = 0;
const _GUID* g_class = nullptr;
char g_path[OCD_NAME_MAX] = "";
char g_cmdName[OCD_NAME_MAX] = "";
char g_devName[OCD_NAME_MAX] = "";
uint32_t g_radioInUse = 0;
HANDLE g_cmd = nullptr, g_devMutex = nullptr, g_tools = nullptr, g_sem = nullptr;

void closeHandle(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// Leaves g_cmd alone, which its callers close or keep separately. The radio mutexes are withdrawn
// too, because they are the g_tools and g_devMutex handles just closed.
void closeShared() {
    closeHandle(g_sem);
    closeHandle(g_devMutex);
    closeHandle(g_tools);
    ocd_set_radio_mutexes(nullptr, nullptr);
}

// True for 0x0041 and 0x0441. 0x0011 lacks bit 0x40, and 0x0241 is ruled out by bit 0x200.
bool tapsOverUsb() {
    return (g_kind & 0x40) && !(g_kind & 0x200);
}

// Raises only a to z, whatever the locale: "EnableTAPS2" becomes "IEZJQ0_ENABLETAPS2".
std::string envName(const char* key) {
    std::string s = "IEZJQ0_";
    for (const char* p = key; *p; ++p)
        s += char(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    return s;
}

// A setting that cannot be found leaves the kind switched on; only a stored 0 switches it off.
bool enabled(const char* key) {
    if (!key) return true;
    uint32_t v = 1;
    return !cfg_getnum(envName(key).c_str(), key, &v) || v != 0;
}

// The INI's device instance: cut at a tab, blank or ';', '\' as '#'.
void instanceOf(const char* ini, char* out) {
    // The out buffer must hold OCD_NAME_MAX bytes like raw, since the copy is bounded only by
    // raw's end. "A\B;note" gives "A#B".
    char raw[OCD_NAME_MAX] = "";
    GetPrivateProfileStringA("Settings", "DeviceInstanceID", "", raw, sizeof raw, ini);
    size_t i = 0;
    for (; raw[i] && raw[i] != '\t' && raw[i] != ' ' && raw[i] != ';'; ++i)
        out[i] = raw[i] == '\\' ? '#' : raw[i];
    out[i] = 0;
}

// "CommuniDLL_USB_Semaphore" and the part of the path between its second
// and third '#', in upper case.
std::string semaphoreName() {
    // A path "x#y#ab12#z" gives the part "AB12". With fewer than two '#' the part stays empty, and
    // without a third it runs to the end of the path.
    std::string p = g_path, part;
    size_t a = p.find('#');
    a = a == std::string::npos ? a : p.find('#', a + 1);
    if (a != std::string::npos) {
        const size_t b = p.find('#', a + 1);
        part = p.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    }
    for (char& c : part)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return "CommuniDLL_USB_Semaphore" + part;
}

// The shared objects of a TAPSTICK2-family adapter over USB; 0 or a code.
int32_t claimShared() {
    // A device mutex still held means the claim was made earlier and stands. On failure the
    // handles made so far stay in the globals, and discover closes them through closeShared.
    if (g_devMutex) return 0;
    ocd_read_radio_flag();
    g_devMutex = CreateMutexA(nullptr, FALSE, g_devName);
    if (!g_devMutex) return kDrvInternal;
    // Creating a mutex that already exists still returns a valid handle, so only GetLastError
    // tells whether someone else has it. It must be read before another system call overwrites it.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (g_kind & 0x400) {
        if (!g_sem) {
            g_sem = CreateSemaphoreA(nullptr, 0, 1, semaphoreName().c_str());
            if (!g_sem) return kDrvInternal;
            existed = GetLastError() == ERROR_ALREADY_EXISTS;
        }
    }
    const bool radio = ocd_radio_flag() == 0;
    if (radio) {
        g_tools = CreateMutexA(nullptr, FALSE, "Wireless Tools Mutex Flag");
        if (!g_tools) return kDrvInternal;
        if (existed && GetLastError() == ERROR_ALREADY_EXISTS) return kDrvUtilityRunning;
        // The device is already claimed but the tools mutex is new. That is accepted only if the
        // GUI mutex exists, and its handle is closed at once because only its existence counts.
        if (existed) {
            HANDLE gui = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Wireless GUI Mutex Flag");
            if (!gui) return kDrvUtilityRunning;
            CloseHandle(gui);
        }
        ocd_set_radio_mutexes(g_tools, g_devMutex);
    } else if (existed) {
        return kDrvUtilityRunning;
    }
    return 0;
}

int32_t discover() {
    char ini[MAX_PATH + 8];
    if (!cfg_inipath(ini, sizeof ini)) return kDrvInternal;
    char inst[OCD_NAME_MAX], nick[OCD_NAME_MAX] = "";
    instanceOf(ini, inst);
    GetPrivateProfileStringA("Settings", "UniqueIceName", "", nick, sizeof nick, ini);
    // The INI's name wins; the preferred name set through exstate_set_preferred_name is only the
    // fallback.
    if (!nick[0]) frame_copy_text(nick, sizeof nick, exstate_preferred_name());
    g_kind = 0;
    bool opened = false;
    for (int k = 0; k < 4 && !opened; ++k) {
        const Kind& kind = kKinds[k];
        if (!enabled(kind.enable) || !ocd_list_devices(kind.cls)) continue;
        g_kind = kind.word;
        g_class = kind.cls;
        // Entries 1 and 2 are opened by nickname, entry 3 takes the nickname in place of the
        // instance when there is one, and entry 0 ignores it.
        const bool named = k == 1 || k == 2;
        const char* instance = k == 3 && nick[0] ? nick : inst;
        int status = 0;
        char cmd[OCD_NAME_MAX] = "", dev[OCD_NAME_MAX] = "", path[OCD_NAME_MAX] = "";
        if (ocd_open_adapter(&kind.names, named ? nick : "", instance, &status, cmd, dev, path)) {
            opened = true;
            frame_copy_text(g_path, sizeof g_path, path);
            frame_copy_text(g_cmdName, sizeof g_cmdName, cmd);
            frame_copy_text(g_devName, sizeof g_devName, dev);
            break;
        }
        // Status 2 passes on to the next kind. Other statuses end the search, so a later kind is
        // not tried: 5 and 32 give 0x010A, the rest kDrvInternal.
        if (status != 2) return status == 5 || status == 32 ? 0x010A : kDrvInternal;
    }
    // The emptied path makes exstate_init skip prepare, and the zero kind lets the next
    // exstate_check test the variant name again.
    if (!opened) {
        g_kind = 0;
        g_path[0] = 0;
        return kDrvNoLink;
    }
    if (tapsOverUsb()) {
        if (const int32_t rc = claimShared()) {
            closeShared();
            ocd_close_claims();
            return rc;
        }
    }
    // A failed prepare leaves g_cmd open. Closing it here keeps the creation below from finding
    // this process's own mutex and reporting another program.
    if (g_cmd && g_mark != 0x5555) closeHandle(g_cmd);
    if (!g_cmd) {
        g_cmd = CreateMutexA(nullptr, FALSE, g_cmdName);
        if (!g_cmd) {
            closeShared();
            ocd_close_claims();
            return kDrvInternal;
        }
        // Existence alone refuses the start-up; there is no wait for the other holder to finish.
        if (GetLastError() == ERROR_ALREADY_EXISTS && g_mark != 0x5555) {
            closeHandle(g_cmd);
            closeShared();
            ocd_close_claims();
            return kDrvUtilityRunning;
        }
    }
    return 0;
}

// The target power mode from " /XWAVDDOUT:" in the command line (the
// last occurrence whose digit ends a word); 0 when there is none.
uint8_t powerFromCommandLine() {
    const char* line = GetCommandLineA();
    const char opt[] = " /XWAVDDOUT:";
    const size_t n = sizeof opt - 1, len = line ? std::strlen(line) : 0;
    uint8_t mode = 0;
    // The bound guarantees a character after the option, so the one read after it is at worst the
    // terminating zero. " /XWAVDDOUT:3" gives 0x11 and " /XWAVDDOUT:5" gives 0x10, while "
    // /XWAVDDOUT:33" is passed over because its digit does not end the word.
    for (size_t i = 0; i + n < len; ++i) {
        if (strncasecmp(line + i, opt, n) != 0) continue;
        const char digit = line[i + n], after = line[i + n + 1];
        if (after != ' ' && after != 0) continue;
        mode = digit == '3' ? 0x11 : digit == '5' ? 0x10 : 0x01;
    }
    return mode;
}

// Never returns 0, the value powerFromCommandLine uses for "not given".
uint8_t modeOf(uint32_t v) {
    return v == 3 ? 0x11 : v == 5 ? 0x10 : 0x01;
}

int32_t prepareXw() {
    static const char* const kNums[7] = {"XWAXWDFirmId",  "XWAXWDFirmVerMin", "XWAXWDFirmVerMax",
                                         "XWAXWDFpga1Id", "XWAXWDFpga1Ver",   "XWAXWDFpga2Id",
                                         "XWAXWDFpga2Ver"};
    static const char* const kFiles[3] = {"XWAXWDFirmFile", "XWAXWDFpga1File", "XWAXWDFpga2File"};
    uint32_t nums[7] = {};
    // Numbers that are not configured reach the firmware check as 0.
    for (int i = 0; i < 7; ++i)
        cfg_getnum(envName(kNums[i]).c_str(), kNums[i], &nums[i]);
    static char files[3][MAX_PATH];
    const char* names[3];
    for (int i = 0; i < 3; ++i) {
        cfg_getstr(envName(kFiles[i]).c_str(), kFiles[i], files[i], sizeof files[i]);
        names[i] = files[i];
    }
    if (const int32_t rc = ocd_xw_firmware_check(nums, names)) return rc;
    uint32_t v = 0, opt = 0;
    // The setting takes precedence: once it is found, the command line is not looked at.
    if (cfg_getnum(envName("XWAVDDOUT").c_str(), "XWAVDDOUT", &v))
        return ocd_xw_request(7, modeOf(v));
    cfg_getnum(envName("XWAVDDOUTGetCmdLineOpt").c_str(), "XWAVDDOUTGetCmdLineOpt", &opt);
    // 0 ignores the command line, 1 honours it only if one of the two programs is loaded in this
    // process, and 2 or more honours it in any process.
    if (opt >= 2 ||
        (opt == 1 && (GetModuleHandleA("mvxgui.exe") || GetModuleHandleA("kmhost2.exe")))) {
        if (const uint8_t mode = powerFromCommandLine()) return ocd_xw_request(7, mode);
    }
    return 0;
}

// Steps 4-7 with the command mutex held: 0, or the code to store.
int32_t prepare() {
    // The steps follow the kind bits: 0x0441 goes through both the radio setup and prepareXw,
    // 0x0241 only through the generation check, and 0x0011 needs just the link.
    ocd_set_listed_class(g_class);
    if (!ocd_open_link(g_path)) return kDrvNoLink;
    if (tapsOverUsb()) {
        if (!ocd_radio_setup()) return kDrvNoRadioSetup;
        // Remembered for exstate_term, which uses it to decide whether the radio selection has to
        // be undone.
        if (ocd_radio_flag() == 0) g_radioInUse = 1;
    }
    if (g_kind & 0x400)
        if (const int32_t rc = prepareXw()) return rc;
    if (g_kind & 0x200) {
        uint8_t gen = 0;
        if (!ocd_local_generation(&gen)) return kDrvLinkLost;
        if (gen != 2) return kDrvOldFirmware;
    }
    return 0;
}

bool variantName() {
    char ini[MAX_PATH + 8];
    if (!cfg_inipath(ini, sizeof ini)) return false;
    const char* base = std::strrchr(ini, '/');
    base = base ? base + 1 : ini;
    char want[32];
    // The name compared is "PNocdvar.ini", without regard to case and with the directory cut off.
    std::snprintf(want, sizeof want, "PN%s.ini", "ocdvar");
    return strcasecmp(base, want) == 0;
}

void unload() {
    exstate_term();
}

} // namespace

int32_t exstate_init() {
    g_result = 0;
    const int32_t rc = discover();
    if (rc != 0 && rc != kDrvNoLink) {
        g_result = rc;
        return rc;
    }
    if (g_mark != 0 && g_mark != 0x5555) return g_result = kDrvNoLink;
    // Held across prepare so that other users of this mutex keep off the adapter meanwhile. The
    // wait has no time limit, and both ways out below release the mutex.
    if (g_cmd) {
        WaitForSingleObject(g_cmd, INFINITE);
        cmdlock_set_mutex(g_cmd);
    }
    if (g_path[0] && g_mark != 0x5555) {
        if (const int32_t code = prepare()) {
            // Nothing of a failed start-up stays open.
            g_result = code;
            ocd_close_link();
            ocd_close_claims();
            closeShared();
            if (g_cmd) ReleaseMutex(g_cmd);
            return g_result;
        }
        // From here on exstate_check returns 0 without a new attempt, and exstate_term will close
        // the link and the claims.
        g_mark = 0x5555;
        mem_layout_defaults();
        mon_flash_startup();
        // Unloading (or the end of the process) releases what start-up took;
        // registered now, it runs before the objects made so far are gone.
        static bool registered = false;
        // The static flag keeps a second start-up after exstate_reset from registering again; a
        // failed registration is retried then.
        if (!registered) registered = std::atexit(unload) == 0;
    }
    if (g_cmd) ReleaseMutex(g_cmd);
    if (g_mark != 0x5555) g_result = kDrvNoLink;
    return g_result;
}

int32_t exstate_check() {
    std::lock_guard<std::mutex> guard(g_startMutex);
    if (g_variant || g_mark == 0x5555) return 0;
    if (g_kind == 0) {
        char ini[MAX_PATH + 8];
        if (!cfg_inipath(ini, sizeof ini)) return kDrvInternal;
        if (variantName()) {
            // The mark makes later checks succeed although no link, mutex or claim exists.
            g_kind = 0x0040;
            g_mark = 0x5555;
            g_variant = true;
            return 0;
        }
    }
    if (g_result == kDrvNoLink) exstate_init();
    return g_result;
}

void exstate_term() {
    if (g_variant) return;
    if (g_mark == 0x5555) {
        // The closing requests need a working link, so they go out before ocd_close_link and are
        // left out when the link is lost.
        if (!ocd_link_lost()) {
            if (g_radioInUse && ocd_radio_flag() == 0) {
                HANDLE gui = CreateMutexA(nullptr, FALSE, "Wireless GUI Mutex Flag");
                // An existing GUI mutex means its program is running, and the radio selection is
                // then left as it is.
                const bool running = gui && GetLastError() == ERROR_ALREADY_EXISTS;
                if (!running) ocd_local_selif(0);
                if (gui) CloseHandle(gui);
            }
            if (g_kind & 0x400) {
                ocd_xw_request(9, 0);
                ocd_xw_end_debugging();
            }
        }
        ocd_close_link();
        ocd_close_claims();
    }
    // The command lock must let go of the handle before it is closed.
    cmdlock_set_mutex(nullptr);
    closeHandle(g_cmd);
    closeShared();
    // Mark and result return to their initial values, so the next exstate_check starts up again.
    // Kind and path are kept; exstate_reset clears those.
    g_mark = 0;
    g_result = kDrvNoLink;
}

void exstate_reset() {
    std::lock_guard<std::mutex> guard(g_startMutex);
    exstate_term();
    // Repeated here because exstate_term returns early for the variant and would leave the mark
    // set.
    g_result = kDrvNoLink;
    g_mark = 0;
    g_variant = false;
    g_kind = 0;
    g_class = nullptr;
    g_path[0] = g_cmdName[0] = g_devName[0] = 0;
    g_radioInUse = 0;
}

uint16_t exstate_kind() {
    return g_kind;
}

// Points into the driver's own buffer: empty until an adapter was found, and rewritten by a later
// discover.
const char* exstate_device_path() {
    return g_path;
}

uint32_t exstate_radio_in_use() {
    return g_radioInUse;
}
