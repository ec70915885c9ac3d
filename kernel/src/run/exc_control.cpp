// Go, stop and reset of the target, and the tracer, timer and coverage
// switches.
#include "exc_control.h"

#include "cfg_target.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "map_list.h"
#include "mem_access.h"
#include "mvxcore.h"
#include "reg_access.h"

#include <exdrv.h>

#include <algorithm>
#include <iterator>

namespace {

// Checks go, stop and reset requests, turns them into driver calls, and keeps the run mode, stop
// result and re-step count that the stepping code reads and writes. A go request is checked
// against the memory map, translated to a driver run kind and marked as mode 1 before excRun
// starts the target. A stop reaches a waiting step only through the shared stop result and re-step
// count. The tracer, timer and coverage switches accept 0 or 1 and pass the value on.
constexpr uint16_t kPc = 0x0200;
constexpr uint16_t kSp = 0x0201;

int g_runMode = 0;
int g_stopResult = 0;
uint32_t g_restep = 0;
uint16_t g_covSw = 1;
ExTimSw g_timSw{};

bool runnableAt(uint32_t addr) {
    MapEntry e;
    if (CfgGetMapByAdr(addr, &e) != 0) return false;
    // These three classes pass whatever the memory type; any other class needs a nonzero type and
    // must not be 0, 0x0200 or 0x0400.
    if (e.memClass == 0x0020 || e.memClass == 0x0040 || e.memClass == 0x0010) return true;
    return e.memType != 0 && e.memClass != 0 && e.memClass != 0x0400 && e.memClass != 0x0200;
}

// The return address of mode 8 (return out of the current function).
ErrCode returnAddress(uint32_t* second) {
    uint32_t pc = 0, first = 0, last = 0;
    char file[2049] = "", func[2048] = "";
    uint16_t line = 0;
    // The pc must be the first address of its source line; a pc inside the line gives the same
    // answer as a failed lookup.
    if (regGetData(0, 1, &kPc, &pc) || SymGetLine(0, pc, file, func, &line) ||
        SymGetLRange(0, file, line, &first, &last) || pc != first)
        return kSymNotAtLine;
    const uint32_t rc = SymGetRetaddr(second) & 0xFFFF;
    if (rc == 0) return 0;
    if (rc == kSymNotAtLine) return kSymNotAtLine;
    // Symbol answers that there is no return address; on any other failure it is
    // read from the stack.
    static const ErrCode kNoReturnAddr[] = {kSymNoStackTrace, kSymNotFound, kSymNoFunction,
                                            kFioNotLoaded, kSymBadAddr};
    if (std::find(std::begin(kNoReturnAddr), std::end(kNoReturnAddr), rc) !=
        std::end(kNoReturnAddr))
        return kExcNoReturn;
    uint32_t sp = 0;
    uint8_t v[2] = {};
    // The low byte comes first on the stack, so bytes 34 12 give 0x1234.
    if (!excGetSp(&sp) || memGetValue(sp, 2, v) != 0) return kExcNoReturn;
    *second = uint32_t(v[0] | v[1] << 8);
    return 0;
}

// Takes an int so that a signed -1 and an unsigned 0xFFFF both stay out of range.
bool isSwitch(int v) {
    return v == 0 || v == 1;
}

} // namespace

int excRunMode() {
    return g_runMode;
}
void excSetRunMode(int mode) {
    g_runMode = mode;
}
int excStopResult() {
    return g_stopResult;
}
void excSetStopResult(int result) {
    g_stopResult = result;
}
uint32_t excRestepCount() {
    return g_restep;
}
void excSetRestepCount(uint32_t count) {
    g_restep = count;
}

bool excAddrRunnable(uint32_t addr) {
    if (runnableAt(addr)) return true;
    // An alias equal to addr means there is no second address to try.
    const uint32_t alias = memMirrorAdr(addr);
    return alias != addr && runnableAt(alias);
}

// Writes *sp only on success; a stack pointer in an unsuitable memory type or class counts as a
// failure.
bool excGetSp(uint32_t* sp) {
    uint32_t v = 0;
    if (regGetData(0, 1, &kSp, &v) != 0) return false;
    MapEntry e;
    if (CfgGetMapByAdr(v, &e) != 0) return false;
    const uint16_t c = e.memClass;
    if (e.memType == 0 || e.memType == 1 || c == 0 || c == 1 || c == 0x0040 || c == 0x0400 ||
        c == 0x0200)
        return false;
    *sp = v;
    return true;
}

uint32_t excRun(uint8_t kind, uint32_t first, uint32_t second) {
    LogPrint("> excRun\n");
    // Both events go out before the driver starts the target; DbgSyncCpuStat sends the ones for a
    // stop.
    cfgBpcEvent(4);
    cfgDflctlEvent(3);
    const int32_t rc = call_ex_run(kind, first, second);
    LogPrint("%d < excRun\n", int(rc));
    return uint32_t(rc);
}

MVX_API ErrCode ExcSysGo(ExcGoReq req) {
    KLOG_API();
    uint8_t kind = 0;
    uint32_t second = req.second;
    switch (uint8_t(req.mode)) {
    case 3:
        kind = 6;
        break;
    case 4:
        if (!excAddrRunnable(second)) return kExcNotMapped;
        kind = 8;
        break;
    case 6:
        if (!excAddrRunnable(req.first)) return kExcNotMapped;
        kind = 7;
        break;
    case 7:
        if (!excAddrRunnable(req.first) || !excAddrRunnable(second)) return kExcNotMapped;
        kind = 9;
        break;
    case 8:
        // The return address replaces the caller's second address, then the run is the same kind 8
        // as in mode 4.
        if (ErrCode rc = returnAddress(&second)) return rc;
        kind = 8;
        break;
    case 16:
        kind = 0;
        break;
    default:
        return kExcBadMode;
    }
    // Set after the checks, so a rejected request keeps the old mode, and before the run, so the
    // stop notification finds mode 1 and ends as a break.
    g_runMode = 1;
    return ErrCode(excRun(kind, req.first, second));
}

MVX_API ErrCode ExcSysStop(void) {
    KLOG_API();
    const ErrCode rc = ErrCode(call_ex_stop());
    if (rc == kDrvNoCpuAnswer || rc == kDrvNoForcedBreak) {
        // excWait turns a stop result of 2 into 255, which the step reports as kExcStopFailed.
        g_stopResult = 2;
        return kExcStopFailed;
    }
    g_stopResult = 0;
    if (g_restep) {
        // Uses up the re-step limit of 500: the next re-step counts 501 and ends the step instead
        // of stepping again.
        g_restep = 500;
        return 0;
    }
    return rc;
}

MVX_API ErrCode ExcSysReset(uint8_t kind) {
    KLOG_API();
    // Runs before kind is checked, so even a rejected kind drops the cached registers.
    regInvalidate(0x76);
    if (kind == 10) return DbgReset();
    if (kind != 9 && kind != 12) return kExcBadMode;
    if (dbgIsOffline()) return 0;
    const ErrCode rc = ErrCode(KLOG_DRV("ex_reset()", call_ex_reset(0)));
    // Status and segment are refreshed even when the reset failed; rc is returned only afterwards.
    CrnSetCpuStat();
    if (rc == 0 && kind == 12) dbgResetReg();
    CrnSetIramSeg();
    if (rc != 0) return rc;
    uint32_t pc = 0;
    if (const uint32_t r = regGetData(0, 1, &kPc, &pc)) return ErrCode(r);
    uint32_t prog = 1;
    const uint32_t found = FioGetAddr2Prog(pc, &prog);
    // An unknown nonzero pc clears the current position, while pc 0 is still set as current, with
    // program 0 if nothing is loaded.
    if (found != 0 && pc != 0) {
        CrnResetCrnt();
        return 0;
    }
    if (found == kFioNotLoaded) prog = 0;
    CrnSetCrnt(prog, pc);
    return 0;
}

MVX_API ErrCode ExcTrc(int16_t value) {
    KLOG_API();
    if (!isSwitch(value)) return kExcBadMode;
    LogPrint("\t*** call ex_trcrun()\n");
    const ErrCode rc = ErrCode(call_ex_trcrun(uint16_t(value)));
    LogPrint("\tret = 0x%x\n", rc);
    return rc;
}

MVX_API ErrCode ExcTrcSW(uint16_t) {
    return 0;
}

MVX_API ErrCode ExcTim(uint16_t value, uint16_t count, uint16_t* timers) {
    KLOG_API();
    if (!isSwitch(value)) return kExcBadMode;
    // The first field is inverted here: value 1 stores 0 and value 0 stores 1. ExcTimSW stores its
    // argument unchanged.
    g_timSw = ExTimSw{uint16_t(value == 0 ? 1 : 0), count, timers};
    LogPrint("\t*** call ex_timerun()\n");
    const ErrCode rc = ErrCode(call_ex_timerun(&g_timSw));
    LogPrint("\tret = 0x%x\n", rc);
    return rc;
}

MVX_API ErrCode ExcTimSW(uint16_t on, uint16_t count, uint16_t* timers) {
    KLOG_API();
    if (!isSwitch(on)) return kExcBadMode;
    g_timSw = ExTimSw{on, count, timers};
    LogPrint("\t*** call ex_timesw()\n");
    const ErrCode rc = ErrCode(call_ex_timesw(&g_timSw));
    return rc == kDrvRunning ? kExcRunning : rc;
}

MVX_API ErrCode ExcCov(int16_t on) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kExcNoFeature;
    if (!isSwitch(on)) return kExcBadMode;
    LogPrint("\t*** call ex_covrun()\n");
    const ErrCode rc = ErrCode(call_ex_covrun(uint16_t(on)));
    LogPrint("\tret = 0x%x\n", rc);
    return rc;
}

MVX_API ErrCode ExcCovSW(int16_t on) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kExcNoFeature;
    if (!isSwitch(on)) return kExcBadMode;
    // ExcChkSW answers from this copy without asking the driver.
    g_covSw = uint16_t(on);
    LogPrint("\t*** call ex_covsw()\n");
    ErrCode rc = ErrCode(call_ex_covsw(uint16_t(on)));
    if (rc == kDrvRunning) rc = kExcRunning;
    LogPrint("\tret = 0x%x\n", rc);
    return rc;
}

MVX_API ErrCode ExcChkSW(uint16_t* covSw, uint16_t* trcSw) {
    KLOG_API();
    if (covSw) *covSw = g_covSw;
    if (trcSw) *trcSw = 1;
    return 0;
}

MVX_API ErrCode ExcGetCpuStatus(void) {
    ExStatus st{};
    // Asks the driver directly rather than the cached state; either of the two low status bits
    // means running.
    if (const ErrCode rc = ErrCode(call_ex_getstatus(&st))) return rc;
    return (st.exestat & 3) ? kExcRunning : 0;
}
