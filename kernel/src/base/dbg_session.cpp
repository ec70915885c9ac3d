// The debugging session: connection, initialisation, reset and exit, and
// the feature flags taken from the driver environment.
#include "dbg_session.h"

#include "brk_table.h"
#include "cfg_options.h"
#include "cfg_target.h"
#include "cmn_srcpath.h"
#include "cov_control.h"
#include "crn_position.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "exc_control.h"
#include "log.h"
#include "map_list.h"
#include "mvxcore.h"
#include "reg_access.h"
#include "sfr_names.h"

#include <exdrv.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs a debugging session from first contact to exit. Opening a connection loads the driver and
// asks it for the board; initialisation then loads the device data, starts the driver with it and
// reads the board and environment records. What those records tell is kept in the variables below,
// which the accessors at the end hand out to the rest of the kernel. The order matters, since
// later steps use what earlier ones stored, and g_initialised decides which steps of reset and
// exit are taken.
constexpr size_t kPathSize = 2048;
constexpr size_t kNameSize = 65;

HWND g_hwnd;
HACCEL g_hacc;
bool g_initialised = false;
BoardInfo g_board{};
char g_devPath[kPathSize] = "";
bool g_cov = false, g_swbrk = false, g_intmem = false, g_dmm = false;
uint16_t g_counts[3] = {};
int g_cpuType = 0;
uint32_t g_trc[2] = {2, 1};
uint32_t g_spaceClass = 0x40000;

ErrCode boardHook(uint8_t* rec) {
    return CmnBoardInfo(reinterpret_cast<BoardInfo*>(rec));
}
ErrCode envHook(uint8_t* rec) {
    return CmnGetEnv(reinterpret_cast<ExEnvInfo*>(rec));
}
void spaceClassHook(uint32_t end) {
    dbgSetSpaceClass(end);
}
// The size travels as 16 bits and is written back even when the call fails, so it must stay below
// 0x10000.
ErrCode socUnitHook(uint32_t item, uint32_t* size, void* rec) {
    uint16_t word = uint16_t(*size);
    const ErrCode rc = CfgSocUnitInfo2(1, uint16_t(item), &word, rec);
    *size = word;
    return rc;
}

// Gives the device layer its way back into the session through function pointers.
// DbgOpenConnection and DbgInit both run it before they load the driver, so either may come first.
void installHooks() {
    DevSessionHooks h{};
    h.readEnv = dbgReadEnv;
    h.setSpaceClass = spaceClassHook;
    h.ieType = DbgGetIEType;
    h.boardInfo = boardHook;
    h.getEnv = envHook;
    h.socUnitInfo2 = socUnitHook;
    h.mapBuilt = cfgMapBuilt;
    h.resetBpc = CfgBpcEmuReset;
    h.freeMaskOpts = cfgMoFreeMask;
    devSetSessionHooks(h);
}

// First contact. A busy answer (0x01A6) that the caller accepts keeps the
// driver, so that DbgInit talks to the driver that was named.
ErrCode InitComm(bool acceptBusy) {
    // The record is thrown away; the call only shows whether the driver answers.
    BoardInfo scratch{};
    const ErrCode rc = ErrCode(call_ex_boardinfo(&scratch));
    if (rc != 0 && !(acceptBusy && rc == kDrvExecRunning)) dbgFreeDriver();
    LogPrint("0x%x < InitComm()\n", rc);
    return rc;
}

ErrCode InitExec(DbgInitArg* arg) {
    LogPrint("> InitExec()\n");
    char name[kNameSize] = "";
    if (arg->drvname) strncpy(name, arg->drvname, kNameSize - 1);
    uint16_t regCount = 0;
    void* regs = nullptr;
    DevGetDevData(3, &regCount, &regs);
    ExInitInf inf{};
    inf.devfile_ptr = regs;
    inf.data_num = regCount;
    inf.vdd_mode = arg->vdd_mode;
    inf.mode2 = arg->mode2;
    inf.hWnd = arg->hWnd;
    inf.hAccTable = arg->hAccTable;
    inf.devfile_inf = devFilePath();
    LogPrint("**** call ex_initexec() from InitExec");
    LogPrint("\t\t reg_inf   = devfile_ptr=0x%lx, data_num=0x%x\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(inf.devfile_ptr)),
             inf.data_num);
    LogPrint("\t\t user_inf  = vdd_mode=0x%x, clk_mode=0x%x, pin_mode=0x%x, mask_fg=0x%x, "
             "sel_fg=0x%x\n",
             inf.vdd_mode, inf.clk_mode, inf.pin_mode, inf.mask_fg, inf.sel_fg);
    LogPrint("\t\t hWnd      = 0x%x\n", inf.hWnd.v);
    LogPrint("\t\t hAccTable = 0x%x\n", inf.hAccTable.v);
    LogPrint("\t\t*devfile_inf=%s\n", inf.devfile_inf ? inf.devfile_inf : "");
    const ErrCode rc = ErrCode(call_ex_initexec(name, arg->drvtype, &inf));
    LogPrint("\terr = 0x%x\n", rc);
    g_initialised = rc == 0;
    if (!arg->drvname) {
        // The name handed back is the kernel's: it stays valid, and nobody
        // has to free it.
        static char handedBack[kNameSize];
        // Ends the name even if the driver filled the whole buffer. The static copy is overwritten
        // by the next call that passes no name.
        name[kNameSize - 1] = 0;
        memcpy(handedBack, name, kNameSize);
        arg->drvname = handedBack;
    }
    LogPrint("0x%x < InitExec()\n", rc);
    return rc;
}

} // namespace

MVX_API ErrCode DbgOpenConnection(const DbgConnArg* arg) {
    installHooks();
    const bool accept = arg && arg->accept != 0;
    if (dbgLoadDriver(arg ? arg->drvname : nullptr) == -1) return kDbgNoLibrary;
    const ErrCode rc = InitComm(accept);
    // An accepted busy answer counts as success. Without accept it is returned as it is, and
    // InitComm has already freed the driver.
    return accept && rc == kDrvExecRunning ? 0 : rc;
}

MVX_API ErrCode DbgInit(DbgInitArg* arg) {
    KTrace tr("DbgInit");
    if (!arg) return ErrCode(tr.ret(kBadArgument));
    installHooks();
    auto failAfterExit = [&tr](ErrCode rc) {
        DbgExit();
        return ErrCode(tr.ret(rc));
    };
    g_hwnd = arg->hWnd;
    g_hacc = arg->hAccTable;
    // dbgReadEnv raises flags but does not lower them, so they are put back here; otherwise
    // coverage from an earlier session would stay on.
    g_cov = g_dmm = false;
    g_swbrk = g_intmem = true;
    if (uint32_t rc = SymInit()) return ErrCode(tr.ret(rc));
    if (uint32_t rc = cmnInit()) return ErrCode(tr.ret(rc));
    if (uint32_t rc = FioInit()) return ErrCode(tr.ret(rc));
    CrnInit();
    // Paths are held in full or refused, never cut.
    if (!arg->devfile || strlen(arg->devfile) >= kPathSize) return ErrCode(tr.ret(kDevOpen));
    strcpy(g_devPath, arg->devfile);
    brkSetRememberedMode(1);
    if (dbgLoadDriver(nullptr) == -1) return kDbgNoLibrary;
    // Filled before the device data is loaded, because the ieType hook answers from g_board.flags
    // and an empty record would count as 8.
    g_board = BoardInfo{};
    if (ErrCode rc = CmnBoardInfo(&g_board)) return rc;
    g_cpuType = 0;
    uint8_t ev[8] = {};
    // A failure here is not an error: the feature flags are then just not set from the device
    // file.
    if (DevGetEV(g_devPath, ev) == 0) DevSetFeatureFlags(ev);
    if (ErrCode rc = dbLoadForDevice(g_devPath)) {
        DBResetData();
        return ErrCode(tr.ret(rc));
    }
    // kDevInitFail is let through and initialisation goes on; any other error clears the device
    // data and ends it.
    if (ErrCode rc = DevInitData(g_devPath); rc != 0 && rc != kDevInitFail) {
        DevResetData();
        return ErrCode(tr.ret(rc));
    }
    sfrUdefInit();
    uint32_t rom = 0, ram = 0, bankRom = 0, xram = 0;
    DevGetRomRamSize(g_devPath, &rom, &ram, &bankRom, &xram);
    if (ErrCode rc = InitExec(arg)) return ErrCode(tr.ret(rc));
    cfgMoLoadLists();
    // From here on the driver is initialised, so a failure goes through DbgExit, which sends
    // ex_exit.
    if (uint32_t rc = CfgInitMapList()) return failAfterExit(ErrCode(rc));
    DevGetFL();
    // Read again from the initialised driver, and before dbgReadEnv, which passes this record to
    // dbgVerBuild.
    g_board = BoardInfo{};
    if (ErrCode rc = CmnBoardInfo(&g_board)) return failAfterExit(rc);
    if (ErrCode rc = dbgReadEnv()) return failAfterExit(rc);
    BrkGetEvnMax();
    // g_cov is settled only by dbgReadEnv above. The answers kDrvNotSupported and kDrvTraceSet do
    // not stop the session, and g_cov stays set.
    if (g_cov) {
        const uint32_t rc = covInit();
        if (rc != 0 && rc != kDrvNotSupported && rc != kDrvTraceSet)
            return failAfterExit(ErrCode(rc));
    }
    cfgBpcEvent(3);
    cfgBpcEvent(0);
    cfgDflctlEvent(2);
    cfgDflctlEvent(0);
    dbgResetReg();
    g_trc[0] = 2;
    g_trc[1] = 1;
    return ErrCode(tr.ret(0));
}

MVX_API ErrCode DbgReset(void) {
    KLOG_API();
    bool stopFailed = false;
    if (g_initialised) {
        // A failed stop does not end the reset: the tables are still reset and the error is
        // returned near the end, ahead of the coverage reset, which is then skipped.
        stopFailed = ExcSysStop() == kExcStopFailed;
        BrkSetExtMode(2);
    }
    if (uint32_t rc = SymReset(-1, nullptr)) return ErrCode(rc);
    if (g_initialised) SymBkReset();
    if (uint32_t rc = cmnReset()) return ErrCode(rc);
    if (uint32_t rc = FioReset(-1, nullptr)) return ErrCode(rc);
    CrnReset();
    if (uint32_t rc = BrkTblReset()) return ErrCode(rc);
    cfgInitFlselfEmu();
    // The old list is dropped before a new one is built, and dropped once more when building
    // fails.
    CfgExitMapList();
    if (uint32_t rc = CfgInitMapList()) {
        CfgExitMapList();
        return ErrCode(rc);
    }
    BrkResetEvnMax();
    BrkGetEvnMax();
    cfgBpcEvent(0);
    cfgDflctlEvent(0);
    if (stopFailed) return kExcStopFailed;
    if (g_cov && g_initialised) {
        if (uint32_t rc = covReset()) return ErrCode(rc);
    }
    return 0;
}

// Also the clean-up of a DbgInit that fails after InitExec. The result of ex_exit is logged but
// not returned. The driver library is not freed here, so a later DbgInit can find it still loaded.
MVX_API void DbgExit(void) {
    KLOG_API();
    SymExit();
    cmnExit();
    FioExit();
    sfrUdefFree();
    DBResetData();
    DevResetData();
    BrkResetEvnMax();
    CfgExitMapList();
    if (g_initialised) {
        LogPrint("\t*** call ex_exit(EX_END_PROC)");
        const int32_t rc = call_ex_exit(EX_END_PROC);
        LogPrint("\tret=0x%x\n", unsigned(rc));
    }
    g_initialised = false;
}

int DbgGetIEType() {
    return (g_board.flags & BOARD_FLAG_OCD) ? 32 : 8;
}

int DbgChkCPUType() {
    LogEnter("DbgChkCPUType");
    return g_cpuType;
}

int DbgSelectTrcFunctionRef(uint32_t* first, uint32_t* second) {
    LogEnter("DbgSelectTrcFunctionRef");
    if (first) *first = g_trc[0];
    if (second) *second = g_trc[1];
    return 0;
}

int dbgIsOffline() {
    return g_initialised ? 0 : -1;
}

uint16_t dbgReadEnv() {
    ExEnvInfo env{};
    if (ErrCode rc = CmnGetEnv(&env)) return rc;
    g_counts[0] = env.snap_max;
    g_counts[1] = env.rcall_max;
    g_counts[2] = env.dmm_max;
    // g_dmm follows the count, not the EX_CAP_DMM bit; that bit leads to brkSwBrkSW(0), whose
    // kDrvNotSupported answer is accepted.
    if (env.dmm_max) g_dmm = true;
    if (env.cap_flags & EX_CAP_COVERAGE) g_cov = true;
    if (env.cap_flags & EX_CAP_DMM) {
        g_swbrk = true;
        const uint32_t rc = brkSwBrkSW(0);
        if (rc != 0 && rc != kDrvNotSupported) return uint16_t(rc);
    }
    if (env.cap_flags & EX_CAP_STUB) g_intmem = true;
    // Any nonzero answer is reported as kDbgNoMemory, whatever its value.
    if (dbgVerBuild(reinterpret_cast<const uint8_t*>(&env),
                    reinterpret_cast<const uint8_t*>(&g_board)) != 0) {
        LogPrint("0x%x < DbgInit()\n", kDbgNoMemory);
        return kDbgNoMemory;
    }
    return 0;
}

int dbgSetSpaceClass(uint32_t e) {
    static const struct {
        int bits;
        uint32_t cls;
    } kSteps[] = {{28, 0x80000}, {26, 0x40000}, {24, 0x10000}, {22, 0x4000},
                  {20, 0x1000},  {18, 0x400},   {16, 0x100}};
    // The class for ends below 2^16. The rows run from high to low and the first that fits wins:
    // 0xFFFFF is below 2^20 but not below 2^18, so it gets 0x400.
    g_spaceClass = 0x40;
    for (const auto& s : kSteps)
        if (e >= (1u << s.bits)) {
            g_spaceClass = s.cls;
            break;
        }
    return 0;
}

uint32_t dbgGetSpaceClass() {
    return g_spaceClass;
}

void dbgResetReg() {
    LogEnter("dbgResetReg");
    // The register pairs of banks 0-3 get 0, the stack pointer its start
    // value; a register the chip's table lacks is left out, so that the
    // driver is not refused the whole list.
    uint16_t ids[17];
    // Room for four banks of four pairs and the stack pointer, 17 in all; the pair ids run from
    // 0x0100 to 0x1903, 0x0800 apart per bank.
    uint32_t values[17] = {};
    uint16_t n = 0;
    auto add = [&](uint16_t id, uint32_t value) {
        if (!regKnown(id)) return;
        ids[n] = id;
        values[n++] = value;
    };
    for (int bank = 0; bank < 4; ++bank)
        for (int r = 0; r < 4; ++r)
            add(uint16_t(0x0100 + bank * 0x0800 + r), 0);
    // The start value depends on the adapter, so g_board must be filled before this runs.
    add(0x0201, DbgGetIEType() == 32 ? 0xFED0 : 0xFEE0);
    // An empty list is not sent. The result is not looked at, so a refused write does not stop
    // DbgInit.
    if (n) regSetData(0, n, ids, values);
}

bool dbgCoverageAvailable() {
    return g_cov;
}
bool dbgSwBrkAvailable() {
    return g_swbrk;
}
bool dbgIntMemAvailable() {
    return g_intmem;
}
bool dbgDmmAvailable() {
    return g_dmm;
}
uint16_t dbgEnvCount(int index) {
    // An index outside 0 to 2 gives 0, which a caller cannot tell from a real count of 0.
    return index >= 0 && index < 3 ? g_counts[index] : 0;
}
HWND dbgFrameWindow() {
    return g_hwnd;
}
HACCEL dbgAccelTable() {
    return g_hacc;
}
const char* dbgDevicePath() {
    return g_devPath;
}
