// Driver choice, first contact, the choice of the configuration, the kernel
// session and the security ID code.
#include <cov_survey.h>
#include <cov_window.h>
#include "connect.h"
#include "trc_events.h"
#include "tmr_events.h"

#include "app/frame.h"
#include "app/globals.h"
#include "config/configdlg.h"
#include "config/confrec.h"
#include "config/confsettings.h"
#include "config/conftarget.h"
#include "msg/msgreport.h"
#include "runstart.h"
#include "app/statusbar.h"
#include "stubs/stubs.h"

#include "dcl.h"
#include "util/nodelist.h"

#include <extopt.h>
#include <flashopt.h>
#include <maskopt.h>
#include <mo_hooks.h>
#include <mvxcore.h>
#include <rg_model.h>
#include <mvxerr.h>
#include <setupapi.h>
#include <windows.h>

#include <cstdio>
#include <das_asm.h>
#include <das_cache.h>
#include <cstring>
#include <prjheader.h>
#include <trc_blocks.h>
#include <vector>

const GUID appEmulatorClass = {
    0x0BBA41A1, 0x63F1, 0x4F58, {0xBF, 0x9C, 0x47, 0xA0, 0x1B, 0x7D, 0x47, 0x96}};

namespace {

// Zeroed until appConnect reads the board after a successful DbgOpenConnection, so the board
// accessors give empty data and no flags before the first contact.
BoardInfo g_board{};
// Filled twice: by appConnect after the connection opens, and again by appInitKernel once DbgInit
// has succeeded. appInitDebugState reads the trace memory size from it.
ExEnvInfo g_env{};
// Set only when both DbgInit and the environment read succeed. appExitKernel tests it to decide
// whether DbgExit is called.
bool g_sessionOpen = false;

// The connection record of the session (the kernel reads it at DbgInit).
confConnectRec g_conn{};

typedef HDEVINFO(WINAPI* GetClassDevsFn)(const GUID*, LPCSTR, HWND, DWORD);
typedef BOOL(WINAPI* EnumInterfacesFn)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                       PSP_DEVICE_INTERFACE_DATA);
typedef BOOL(WINAPI* GetDetailFn)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, LPDWORD,
                                  PSP_DEVINFO_DATA);
typedef BOOL(WINAPI* DestroyListFn)(HDEVINFO);

// Walks the present interfaces of the class and stops at the first whose device path opens. Being
// listed is not enough: an interface that CreateFile cannot open is skipped and the walk goes on.
int usbIsDevicePresent(const GUID& cls, GetClassDevsFn getDevs, EnumInterfacesFn enumIf,
                       GetDetailFn detail, DestroyListFn destroy) {
    HDEVINFO set = getDevs(&cls, nullptr, HWND{}, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (!set || set == INVALID_HANDLE_VALUE) return 0;
    int present = 0;
    for (DWORD i = 0; !present; ++i) {
        SP_DEVICE_INTERFACE_DATA d{};
        // SetupAPI checks cbSize before it fills the structure. 28 is the 32-bit layout: size 4,
        // GUID 16, flags 4 and a reserved pointer 4.
        d.cbSize = 28;
        if (!enumIf(set, nullptr, &cls, i, &d)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        DWORD need = 0;
        // The first call passes no buffer and only asks for the needed size. Its result is not
        // tested, as it fails by design; NEED tells whether it gave a usable size.
        detail(set, &d, nullptr, 0, &need, nullptr);
        if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        std::vector<char> buf(need + 1);
        auto* det = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buf.data());
        // This is the size of the fixed part, not of the buffer: in the 32-bit ANSI layout a DWORD
        // of 4 bytes plus one path character gives 5. The buffer's real length goes in as NEED.
        det->cbSize = 5;
        if (!detail(set, &d, det, need, nullptr, nullptr)) continue;
        HANDLE h = CreateFileA(det->DevicePath, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        // The handle only proves that the device opens. It is closed at once, before any driver
        // makes its own connection.
        CloseHandle(h);
        present = 1;
    }
    destroy(set);
    return present;
}

void reportEnd(int code, const char* insert = nullptr) {
    msgReport(code, insert, nullptr, MB_OK);
}

} // namespace

// Loads the SetupAPI library at run time and looks up its four functions. A missing library or
// function counts as no device, so the caller falls back to the other driver. The library stays
// loaded until the walk is over, because the function pointers lead into it.
int usbProbeInterfaceClass(const GUID& cls) {
    HMODULE lib = LoadLibraryA("Setupapi.dll");
    if (!lib) return 0;
    auto getDevs = MvxProc<GetClassDevsFn>(lib, "SetupDiGetClassDevsA");
    auto enumIf = MvxProc<EnumInterfacesFn>(lib, "SetupDiEnumDeviceInterfaces");
    auto detail = MvxProc<GetDetailFn>(lib, "SetupDiGetDeviceInterfaceDetailA");
    auto destroy = MvxProc<DestroyListFn>(lib, "SetupDiDestroyDeviceInfoList");
    int present = 0;
    if (getDevs && enumIf && detail && destroy)
        present = usbIsDevicePresent(cls, getDevs, enumIf, detail, destroy);
    FreeLibrary(lib);
    return present;
}

void appChooseDriver(appStartOptions* opt) {
    if (usbProbeInterfaceClass(appEmulatorClass)) {
        opt->hwKind = 4;
        opt->driver[0] = 0;
    } else {
        opt->hwKind = 3;
        strcpy(opt->driver, "ocddrv.dll");
    }
}

const BoardInfo& appBoardInfo() {
    return g_board;
}
const ExEnvInfo& appEnvInfo() {
    return g_env;
}
int appIsOcdBoard() {
    return (g_board.flags & BOARD_FLAG_OCD) != 0;
}
const char* appDevFilePath() {
    return g_conn.devFile;
}
int appSessionOpen() {
    return g_sessionOpen;
}

// Fills the connection record from CONF, starts the kernel with it, then reads the environment and
// builds the register list. Returns the first error, or 0 with the session marked open. The names
// passed to DbgInit point into g_conn, which is static and so outlives the call.
int appInitKernel(HWND frame, HACCEL accel, LMEMH conf) {
    confFillConnectInfo(conf, &g_conn);
    appStartOptions o;
    appGetStartOptions(1, &o);
    // The DDE server is started only for kinds 0 and 1; the kinds 3 and 4 set by appChooseDriver
    // skip it.
    if (o.hwKind <= 1) dclEval("package require dde; dde servername printf");
    DbgInitArg a{};
    a.drvname = g_conn.second;
    // The record counts ports from 0 and the kernel gets them from 1: index 0 is passed as 1.
    a.drvtype = uint16_t(g_conn.portIndex + 1);
    a.hWnd = frame;
    a.hAccTable = accel;
    a.chipname = g_conn.chip;
    a.vdd_mode = g_conn.targetAtConnect;
    a.mode2 = g_conn.periBreak;
    a.devfile = g_conn.devFile;
    // An interrupt raised in an earlier session (a failed stop) would fail
    // every symbol call of this one.
    CmnResetInterrupt();
    int rc = DbgInit(&a);
    if (rc == 0) {
        g_env = ExEnvInfo{};
        rc = CmnGetEnv(&g_env);
        if (rc == 0) rgBuildRegList();
    }
    // Done on failure too, so no step data of an earlier session is left over.
    runClearStepCache();
    if (rc == 0) g_sessionOpen = true;
    return rc;
}

// Needs a session opened by appInitKernel, as it uses the environment read there and calls the
// kernel.
void appInitDebugState() {
    stubRecord("appInitDebugState");
    guiInitStateBlock(guiIsFeatureOn(-22), guiIsFeatureOn(1), guiIsFeatureOn(-20));
    stbShowStepUnit(0);
    runSetIgnoreBreakRun(0);
    // The trace mode is touched only when the environment reports trace memory.
    if (g_env.trcmem_size) {
        int16_t tmode2 = 0, fullstop = 0;
        BrkTraceMode(0, nullptr, nullptr, &tmode2, &fullstop, nullptr);
    }
    int32_t off = 0;
    SymRamMonitorSW(0, &off);
    // Measuring starts off, and the recorded switch says so.
    if (guiIsFeatureOn(1) && covSetMeasure(0) == 0) guiSetCoverageOn(1);
    if (guiIsFeatureOn(-20) && tmrSetMeasure(0) == 0) guiSetTimerOn(0);
    if (!appIsOcdBoard()) flashWriteCleared();
}

// May be called after a failed start or twice in a row: the device data and the map list are
// dropped each time, but DbgExit runs only for an open session.
void appExitKernel() {
    DevResetData();
    CfgExitMapList();
    if (g_sessionOpen) DbgExit();
    g_sessionOpen = false;
}

// Runs the start in a fixed order and closes the kernel again when a step refuses. Returns 0 when
// the session is open, -1 on a kernel error, which is already reported, or the result of the ID
// code check.
int appOpenSession(LMEMH conf) {
    const HWND frame = frmCore() ? frmCore()->host()->FrameHwnd() : appMainWnd();
    if (int rc = appInitKernel(frame, appMainAccel(), conf)) {
        reportEnd(rc);
        appExitKernel();
        return -1;
    }
    appInitDebugState();
    dasSetClosing(0);
    dasInitAssembler();
    // The check comes after the kernel start and before the memory map. On 1 the caller shows the
    // Configuration dialog again, so the session must be closed here first.
    if (int id = appCheckIdCode(g_conn.devFile)) {
        appExitKernel();
        return id;
    }
    confInitMapList(1, conf);
    return 0;
}

// Every step runs even if an earlier one fails; an extended-option error takes precedence over a
// mask-option error in the result.
int appSessionTail() {
    trcOnConnect();
    trcOnSessionStart();
    covResetState();
    const int rc = optSetDefaultExtOption();
    const int mask = maskReadStates();
    // The kernel's current mask options go back to the new session.
    moApplyAtConnect();
    return rc ? rc : mask;
}

// Goes through three stages: a connection loop that repeats while the user chooses Retry, a
// configuration loop that repeats until a session is open, and the tail that sets the stop address
// and restores the options.
int appConnect(HWND frame, HACCEL accel, const char* prjIn, CString& prjOut) {
    (void)accel;
    for (;;) {
        appStartOptions o;
        appGetStartOptions(1, &o);
        DbgConnArg c{};
        c.drvname = o.driver;
        int rc = DbgOpenConnection(&c);
        if (rc == 0) {
            g_board = BoardInfo{};
            rc = CmnBoardInfo(&g_board);
            if (rc == 0) {
                g_env = ExEnvInfo{};
                CmnGetEnv(&g_env);
            }
        }
        if (rc == 0) break;
        if (msgReport(rc, nullptr, nullptr, MB_RETRYCANCEL) != IDRETRY) return -1;
        // The user may have plugged in or removed the emulator before Retry, so the driver is
        // chosen again and stored; the next pass reads the stored options back.
        appChooseDriver(&o);
        appGetStartOptions(0, &o);
    }
    if (int rc = confCreateTargetInfo()) {
        reportEnd(rc);
        return -1;
    }
    CString prj = prjIn ? prjIn : "";
    CString chip;
    // CHIP is filled by the check even when the project turns out unusable, so the dialog can
    // still preselect it.
    bool usable = !prj.IsEmpty() && appProjectUsable(prj, chip);
    for (;;) {
        if (!usable) {
            // Its OK opens the session itself.
            const int chosen = confRunConfigDialog(HWND{}, 1, chip);
            if (frame) SetForegroundWindow(frame);
            // A result of 0 or more means the session is already open. Below 0, either a project
            // was chosen, which is loaded below, or the dialog was left and the start ends.
            if (chosen >= 0) break;
            const CString opened = confDialogChosenProject();
            if (opened.IsEmpty()) {
                appExitKernel();
                return -1;
            }
            prj = opened;
            prjOut = opened;
        }
        LMEMH conf = 0;
        char path[MAX_PATH] = "";
        std::snprintf(path, sizeof path, "%s", static_cast<const char*>(prj));
        char settings[MAX_PATH] = "";
        prjGetSettingsPath(path, settings, 0);
        const int rc = prjLoadConfiguration(path, &conf);
        // 0xFFFF does not count as an error here: the load goes on if it gave a handle, and ends
        // without a message if not.
        if (rc != 0 && rc != 0xFFFF) {
            reportEnd(rc, rc == 0xF001 ? settings : static_cast<const char*>(prj));
            confReleaseSettings(conf);
            return -1;
        }
        if (!conf) return -1;
        const int r = appOpenSession(conf);
        // The handle is released for every result before the result is looked at; the next pass
        // loads its own.
        confReleaseSettings(conf);
        if (r < 0) return -1;
        if (r == 0) break;
        usable = false; // refused ID code: the dialog again
    }
    const uint32_t pc = rgReadPc(nullptr);
    if (CMvFrmCore* f = frmCore()) {
        f->SetStopPc(pc);
        f->SetStopPcRaw(pc);
    }
    const int rc = appSessionTail();
    // Missing target power is only reported and the session stays open; any other error of the
    // tail closes it.
    if (rc == kMapNoPower) {
        reportEnd(rc);
    } else if (rc) {
        reportEnd(rc);
        appExitKernel();
        return -1;
    }
    return 0;
}
