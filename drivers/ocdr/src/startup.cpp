// Start-up: the deferred first call that picks the variant mode or chooses,
// claims and opens one adapter under the named mutexes; the release at
// detach; this driver's ops record.
#include "ocdr.h"

#include <ctrc.h>
#include <ocd.h>
#include <windows.h>

#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Picks one debug adapter, claims it with named mutexes, opens its link and later gives it all
// back. The ops record offers exstate_check to the frame as its start-up check. That check first
// looks at the library's own file name, as the variant needs no adapter, and otherwise runs
// startupInit, which selects an adapter and opens it under the command mutex. The steps share the
// one State g, whose kind bits and opened mark steer them. exstate_term releases the handles and
// the link, and ocdr_reset_startup clears the state as well.
constexpr char kCmdMutex[] = "ocddrvr hCmdExecutMutexFlag";
constexpr char kGuiMutex[] = "Wireless GUI Mutex Flag";
constexpr char kToolsMutex[] = "Wireless Tools Mutex Flag";
constexpr char kDriverName[] = "ocddrvr";

struct State {
    // Starts as kDrvNoLink, which exstate_check takes as the sign to run the start-up.
    int32_t result = kDrvNoLink;
    uint16_t kind = OCDR_KIND_NONE;
    uint16_t opened = 0;
    uint32_t variant = 0;
    uint32_t radio = 0;
    char path[OCDR_PATH_SIZE] = {};
    char utilName[OCDR_NAME_SIZE] = {};
    char cmdName[OCDR_NAME_SIZE] = {};
    HANDLE cmd = nullptr;         // command mutex
    HANDLE adapterUtil = nullptr; // utilities mutex with device
    HANDLE radioTools = nullptr;
    ClaimHandles claim;
};
State g;

bool sessionOpen() {
    return ocdr_facts().sessionOpen;
}
bool linkLost() {
    return link_errcount() != 0;
}
void latchCleared() {
    ocdr_clear_link_failed();
}

// Static, so the pointer given to frame_init stays valid as long as the library is loaded.
const FrameOps kOps{
    .name = kDriverName,
    .mutex_name = kCmdMutex,
    .ini_section = "ZJQ0R.EX",
    .reg_key = "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0R.EX",
    .env_prefix = "IEZJQ0_",
    .unlocked_on_fail = kOcdUnlockedOnFail,
    .before_session = kOcdBeforeSession,
    .no_entry_check = kOcdNoEntryCheck,
    .leave_exempt = kOcdLeaveExempt,
    .entry_check = true,
    .startup_check = ocdr::exstate_check,
    .session_open = sessionOpen,
    .link_lost = linkLost,
    .entry_status = ocdr_notify_hold,
    .notify_flush = ocdr_notify_release,
    .protocol_error = ocdr_link_failed,
    .error_to_lockout = latchCleared,
    .get_answered = ocdr_exchange_done,
    .clear_answered = ocdr_clear_exchange_done,
    .trace_flags = ctrc_flags,  // the shared call trace, in this driver's own section
    .record = ctrc_call_record, // the first core's records: the exports share their codes
};

// True if any one of the bits is set: has(0x440) accepts 0x400 or 0x40 alone.
bool has(uint16_t bits) {
    return (g.kind & bits) != 0;
}

// Clears the variable as well, so a second call on the same handle does nothing.
void closeHandle(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// The library's own file.
bool ownPath(std::string& out) {
    Dl_info info{};
    // Asks the loader which file holds a function of this library, which gives the path under
    // which it was really loaded.
    if (!dladdr(reinterpret_cast<void*>(&ocdr::exstate_check), &info) || !info.dli_fname)
        return false;
    out = info.dli_fname;
    return true;
}

std::string fileName(const std::string& p) {
    const size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// "DeviceInstanceID" with "#" for "\", up to a blank, tab or ";".
void instanceId(const char* ini, char* out) {
    char raw[OCDR_PATH_SIZE] = {};
    GetPrivateProfileStringA("Settings", "DeviceInstanceID", "", raw, sizeof raw, ini);
    size_t n = 0;
    // out must hold OCDR_PATH_SIZE characters, like raw. The text A\B\5 ;x becomes A#B#5.
    for (; raw[n] && raw[n] != ' ' && raw[n] != '\t' && raw[n] != ';'; ++n)
        out[n] = raw[n] == '\\' ? '#' : raw[n];
    out[n] = 0;
}

// Has to follow CreateMutexA at once, before another call changes the last error. The handle is
// valid even if the mutex already existed, so only that error tells the two apart.
bool existed(HANDLE h) {
    return h && GetLastError() == ERROR_ALREADY_EXISTS;
}

// The radio exclusion of the TAPSTICK2 kinds: 0 or 266/3232.
int32_t radioExclusion() {
    ocd_read_radio_flag();
    const bool direct = ocd_radio_flag() != 0;
    g.adapterUtil = CreateMutexA(nullptr, FALSE, g.utilName);
    if (!g.adapterUtil) return kDrvInternal;
    // Another program holds the utilities mutex. With the radio flag set that is a refusal.
    // Otherwise it is accepted only if the tools mutex is new and the GUI mutex exists.
    if (existed(g.adapterUtil)) {
        if (direct) {
            closeHandle(g.adapterUtil);
            return kDrvUtilityRunning;
        }
        g.radioTools = CreateMutexA(nullptr, FALSE, kToolsMutex);
        if (!g.radioTools || existed(g.radioTools)) {
            closeHandle(g.radioTools);
            closeHandle(g.adapterUtil);
            return kDrvUtilityRunning;
        }
        // Opened only to learn whether it exists, and closed again below.
        HANDLE gui = OpenMutexA(SYNCHRONIZE, FALSE, kGuiMutex);
        if (!gui) {
            closeHandle(g.radioTools);
            closeHandle(g.adapterUtil);
            return kDrvUtilityRunning;
        }
        CloseHandle(gui);
    } else if (!direct) {
        g.radioTools = CreateMutexA(nullptr, FALSE, kToolsMutex);
    }
    // The handles are lent out here while g goes on owning them; exstate_term closes them and then
    // passes nulls.
    ocd_set_radio_mutexes(g.radioTools, g.adapterUtil);
    return 0;
}

void startupInit() {
    g.result = 0;
    char path[OCDR_PATH_SIZE] = {};
    const int32_t sel = ocdr::exstate_select(path, sizeof path);
    // kDrvNoLink does not end the start-up here, because an adapter opened earlier still counts.
    // Without one, the last test sets that result.
    if (sel != 0 && sel != kDrvNoLink) {
        g.result = sel;
        return;
    }
    if (g.opened != 0 && g.opened != OCDR_OPENED) {
        g.result = kDrvNoLink;
        return;
    }
    // The opening exchange runs under the command mutex, so both ways out below release it.
    WaitForSingleObject(g.cmd, INFINITE);
    if (path[0] && g.opened == 0) {
        int32_t rc = 0;
        if (!link_open(path)) {
            rc = kDrvNoLink;
        } else if (has(0x400) && radio_check() != 0) {
            rc = link_errcount() ? kDrvLinkLost : 3139;
        } else if (has(0x440) && !ocd_radio_setup()) {
            rc = 435;
        } else {
            // Remembered for exstate_term, which considers switching the radio unit off only when
            // this is 1.
            g.radio = has(0x440) && ocd_radio_flag() == 0 ? 1 : 0;
            // With this bit the firmware decides the final kind: 4 keeps the selected one, 0
            // changes it to LTPX0, and another value fails with 434.
            if (has(0x200)) {
                uint8_t kind = 0;
                if (!loc_fwkind(&kind))
                    rc = kDrvLinkLost;
                else if (kind == 0)
                    g.kind = OCDR_KIND_LTPX0;
                else if (kind != 4)
                    rc = 434;
            }
        }
        // The link is closed but the claim stays; the next exstate_select gives it up, since
        // opened is still 0.
        if (rc) {
            g.result = rc;
            ocd_close_link();
            ReleaseMutex(g.cmd);
            return;
        }
        g.opened = OCDR_OPENED;
        frame_copy_text(g.path, sizeof g.path, path);
    }
    ReleaseMutex(g.cmd);
    if (g.opened != OCDR_OPENED)
        g.result = kDrvNoLink;
    else
        cmdlock_set_mutex(g.cmd);
}

} // namespace

const FrameOps* ocdr_frame_ops() {
    return &kOps;
}

// The exports call this first, because frame_run works with the ops installed here. Later calls
// return at once.
void ocdr_ready() {
    if (frame_installed()) return;
    frame_init(&kOps);
    ocdr_notify_install();
}

namespace ocdr {
int32_t exstate_check() {
    if (g.kind == OCDR_KIND_NONE) {
        std::string own;
        if (!ownPath(own)) return kDrvInternal;
        char variant[32];
        // Skipping two letters of the driver name gives PNddrvr.so, compared without regard to
        // case.
        std::snprintf(variant, sizeof variant, "PN%s.so", kDriverName + 2);
        if (strcasecmp(fileName(own).c_str(), variant) == 0) {
            g.kind = OCDR_KIND_VARIANT;
            // The variant counts as opened although no link exists, and exstate_term returns early
            // for it.
            g.opened = OCDR_OPENED;
            g.variant = 1;
            return 0;
        }
    }
    if (g.variant) return 0;
    // No link is tried again at each check, so an adapter connected later can still be found.
    // Another error stays until ocdr_reset_startup.
    if (g.result == kDrvNoLink) startupInit();
    return g.result;
}
} // namespace ocdr

// The variant uses the ini file beside its own library; otherwise the configuration gives the
// path. Returns 1 on success and 0 on failure.
int ocdr_inipath(char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    if (!g.variant) return cfg_inipath(buf, size);
    std::string own;
    if (!ownPath(own)) return 0;
    const size_t s = own.rfind('/');
    own = (s == std::string::npos ? std::string() : own.substr(0, s + 1)) + "ocddrvr.ini";
    frame_copy_text(buf, size, own.c_str());
    return 1;
}

namespace ocdr {
// Tries the device classes in a fixed order and stops at the first claim. On success g holds the
// claim and the command mutex, and path gets the device to open; nothing is opened here.
int32_t exstate_select(char* path, size_t size) {
    char ini[MAX_PATH + 8];
    if (!ocdr_inipath(ini, sizeof ini)) return kDrvInternal;
    char inst[OCDR_PATH_SIZE], nick[OCDR_NICK_SIZE] = {};
    instanceId(ini, inst);
    GetPrivateProfileStringA("Settings", "UniqueIceName", "", nick, sizeof nick, ini);
    if (!nick[0]) frame_copy_text(nick, sizeof nick, exstate_preferred_name());
    AdapterMutexNames taps, serial;
    ocdr_names(&taps, false);
    ocdr_names(&serial, true);
    g.kind = OCDR_KIND_NONE;
    // A claim whose link did not open is given up before the next one.
    if (g.opened == 0) ocdr_close_claim(&g.claim);
    char chosen[OCDR_PATH_SIZE] = {};
    char cmdName[OCDR_NAME_SIZE] = {}, utilName[OCDR_NAME_SIZE] = {};
    // 2 means that nothing was found yet, and any other value stops the search.
    int reason = 2;
    bool claimed = false;
    auto tryClass = [&](const _GUID* cls, uint16_t kind, const AdapterMutexNames& n, const char* nk,
                        const char* in, bool util) {
        if (claimed || reason != 2 || !ocd_list_devices(cls)) return;
        g.kind = kind;
        claimed = disc_claim(&n, nk, in, &g.claim, cmdName, util ? utilName : nullptr, chosen,
                             &reason) != 0;
    };
    tryClass(&OCD_CLASS_TAPS, OCDR_KIND_TAPS, taps, nick, inst, true);
    if (cfg_enablexwaxwd()) tryClass(&OCD_CLASS_EXPIPE, OCDR_KIND_XW, taps, nick, inst, true);
    // This class gets an empty nickname and is matched by one text: the nickname if there is one,
    // else the instance ID. It has no utilities mutex.
    tryClass(&OCD_CLASS_EXSERIAL, OCDR_KIND_LTPX4, serial, "", nick[0] ? nick : inst, false);
    if (!claimed) {
        ocd_list_devices(nullptr);
        g.kind = OCDR_KIND_NONE;
        if (reason == 5 || reason == 32) return kDrvUtilityRunning;
        if (reason != 2) return kDrvInternal;
        if (path && size) path[0] = 0;
        return kDrvNoLink;
    }
    cfg_hotattachmode(0);
    // An exclusion gained in an earlier attempt is kept and not asked for again, as our own mutex
    // would then look like another program's.
    if (has(0x440) && !g.adapterUtil) {
        frame_copy_text(g.utilName, sizeof g.utilName, utilName);
        if (const int32_t rc = radioExclusion()) return rc;
    }
    // A command mutex left from an attempt that opened nothing may carry another adapter's name,
    // so it is made anew.
    if (g.cmd && g.opened == 0) closeHandle(g.cmd);
    if (!g.cmd) {
        frame_copy_text(g.cmdName, sizeof g.cmdName, cmdName);
        g.cmd = CreateMutexA(nullptr, FALSE, g.cmdName);
        if (!g.cmd) return kDrvInternal;
        // If the name already exists and we have nothing open, another holder is using the
        // adapter.
        if (existed(g.cmd) && g.opened == 0) {
            closeHandle(g.cmd);
            return kDrvUtilityRunning;
        }
    }
    if (path && size) frame_copy_text(path, size, chosen);
    return 0;
}
} // namespace ocdr

namespace ocdr {
void exstate_term() {
    if (g.variant) return;
    if (g.opened == OCDR_OPENED) {
        if (has(0x440) && g.radio == 1 && ocd_radio_flag() == 0) {
            // The radio unit goes off unless its utility runs.
            HANDLE gui = CreateMutexA(nullptr, FALSE, kGuiMutex);
            // A newly created GUI mutex shows that the utility is not running, so the radio unit
            // can be switched off. This needs the link, which is closed just after.
            if (gui && !existed(gui)) ocd_local_selif(0);
            closeHandle(gui);
        }
        ocd_close_link();
    }
    // The command lock lets go of the handle before it is closed, so it never keeps a dead one.
    cmdlock_set_mutex(nullptr);
    closeHandle(g.cmd);
    ocdr_close_claim(&g.claim);
    closeHandle(g.adapterUtil);
    closeHandle(g.radioTools);
    ocd_set_radio_mutexes(nullptr, nullptr);
}
} // namespace ocdr

void ocdr_reset_startup() {
    // Must come before the state is overwritten, because the handles to close are kept in it.
    ocdr::exstate_term();
    g = State{};
    exstate_set_preferred_name(nullptr);
    ctrc_detach(); // the call-trace section, mapped again on its next use
}

namespace ocdr {
uint16_t exstate_kind() {
    return g.kind;
}
} // namespace ocdr
namespace ocdr {
uint16_t exstate_opened() {
    return g.opened;
}
} // namespace ocdr
namespace ocdr {
const char* exstate_path() {
    // Points into g, so the text is empty until an adapter opened and changes with a reset.
    return g.path;
}
} // namespace ocdr
namespace ocdr {
uint32_t exstate_radio() {
    return g.radio;
}
} // namespace ocdr

namespace ocdr {
void exstate_setnick(const char* name) {
    // A null or empty name leaves the earlier one in force. The name counts only when the ini file
    // has no UniqueIceName.
    if (name && *name) exstate_set_preferred_name(name);
}
} // namespace ocdr
