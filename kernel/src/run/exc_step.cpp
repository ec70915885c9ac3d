// Stop notifications turned into kernel state, and stepping by instruction
// or source line, into or over calls and through the compiler's helper
// sequences. A step issues driver steps and runs and pumps the caller's
// messages; the notifications come back through DbgSyncCpuStat, which
// continues the step or ends it with an outcome.
#include "exc_step.h"

#include "cfg_target.h"
#include "cmn_interrupt.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "exc_control.h"
#include "log.h"
#include "mem_access.h"
#include "mvxcore.h"
#include "reg_access.h"
#include "sym_lookup.h"
#include "sym_startup.h"
#include "sym_tables.h"

#include <exdrv.h>
#include <mvxdasm.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kPc = 0x0200;
constexpr uint32_t kRestepLimit = 500;
constexpr uint32_t kRangeMax = 50;
constexpr uint32_t kConsumed = kDbgConsumed;

// Step outcomes.
enum : int {
    kOutLimit = 1,
    kOutDone = 3,
    kOutBreak = 4,
    kOutInterrupted = 5,
    kOutNoReturn = 16,
    kOutStopped = 254,
};

struct LineContext {
    uint8_t kind = 0;
    std::string file;
    uint32_t start = 0, end = 0;
};

int g_outcome = 0;
LineContext g_ctx;
uint32_t g_stepProg = 0;
uint8_t g_inst[5] = {};

bool readPc(uint32_t* pc) {
    return regGetData(0, 1, &kPc, pc) == 0;
}

uint32_t programOf(uint32_t addr) {
    uint32_t p = 0;
    return FioGetAddr2Prog(addr, &p) == 0 ? p : 0;
}

// The target runs on: the register cache no longer holds its registers.
uint32_t excStep(uint8_t kind, uint32_t count, uint32_t first, uint32_t last) {
    regInvalidate(0x76);
    LogPrint("\t*** call ex_step()");
    const int32_t rc = call_ex_step(kind, uint16_t(count), 0, first, last);
    LogPrint("\tret=0x%x\n", unsigned(rc));
    return uint32_t(rc);
}

uint32_t goUntil(uint32_t addr) {
    regInvalidate(0x76);
    return excRun(8, 0, addr);
}

uint32_t rangeCount(uint32_t first, uint32_t last) {
    return std::min(last + 1 - first, kRangeMax);
}

bool isEndKind(uint32_t k) {
    return k == 0x101 || k == 0x104 || k == 0x106 || k == 0x108 || k == 0x10A;
}
bool isStartKind(uint32_t k) {
    return k == 0x100 || k == 0x102 || k == 0x103 || k == 0x105 || k == 0x107 || k == 0x109;
}
uint32_t endKindOf(uint32_t k) {
    switch (k) {
    case 0x103:
    case 0x107:
        return 0x104;
    case 0x105:
        return 0x106;
    case 0x109:
        return 0x10A;
    default:
        return 0x101;
    }
}

// Ends the step under way when a driver call or lookup of the handling
// failed (otherwise the wait would never end).
uint32_t abandon() {
    g_outcome = kOutStopped;
    return 0;
}
uint32_t finish(int outcome) {
    g_outcome = outcome;
    return 0;
}
// A continuing driver call: consumed, or the step ends stopped.
uint32_t continued(uint32_t rc) {
    return rc == 0 ? kConsumed : abandon();
}

// The end label of a helper sequence that starts at s: false when the
// current program has no label table or no such label follows.
enum class Label { kFound, kNoTable, kNone };
Label findEndLabel(uint32_t k, uint32_t s, uint32_t* end) {
    SymProgRec* p = nullptr;
    if (SymGetProg(0, &p) != 0 || !p) return Label::kNoTable;
    if (p->addrs.empty()) return Label::kNone;
    const uint32_t last = p->addrs.back()->addr;
    const uint32_t want = endKindOf(k);
    for (uint32_t a = s; a <= last; ++a)
        if (SymChkHelperLabel(*p, a, nullptr, nullptr) == want) {
            *end = a;
            return Label::kFound;
        }
    return Label::kNone;
}

// The end label, or false with the step ended (*rc its answer): stopped
// without a label table, complete without an end label.
bool endLabel(uint32_t k, uint32_t s, uint32_t* end, uint32_t* rc) {
    switch (findEndLabel(k, s, end)) {
    case Label::kNoTable:
        *rc = abandon();
        return false;
    case Label::kNone:
        *rc = finish(kOutDone);
        return false;
    default:
        return true;
    }
}

// A range step through the helper sequence that starts at s.
uint32_t throughHelper(uint32_t k, uint32_t s) {
    uint32_t end = 0, rc = 0;
    if (!endLabel(k, s, &end, &rc)) return rc;
    return continued(excStep(12, kRangeMax, s, end));
}

// The return address on the stack, unless the pc lies in the start-up
// routine or the stack pointer is not usable.
bool excGetRet(uint32_t pc, uint32_t* r) {
    uint32_t first = 0, last = 0;
    if (g_stepProg && SymGetStartup(g_stepProg, &first, &last) == 0 && pc >= first && pc < last)
        return false;
    uint32_t sp = 0;
    uint8_t v[2] = {};
    if (!excGetSp(&sp) || memGetValue(sp, 2, v) != 0) return false;
    uint32_t a = uint32_t(v[0] | v[1] << 8);
    uint16_t bank = 0;
    if (SymIsInBkArea(a) == 0 && SymGetBkNo(&bank) == 0) a |= uint32_t(bank & 0xF) << 16;
    *r = a;
    return true;
}

// On a flash device a call of 0x8100 (directly or through the vector
// table) is not run to its return: true when the step ends here.
bool flashCallEnds(bool* failed) {
    *failed = false;
    if (!CfgIsFlashDev()) return false;
    if (g_inst[0] == 0x9A && g_inst[1] == 0x00 && g_inst[2] == 0x81) return true;
    const uint8_t b = g_inst[0];
    if ((b & 1) && b >= 0xC1) {
        if (memGetValue(uint32_t(b) - 0x81, 2, g_inst) != 0) {
            *failed = true;
            return false;
        }
        return g_inst[0] == 0x00 && g_inst[1] == 0x81;
    }
    return false;
}

// Runs the call out of the line to its return address r.
uint32_t runToReturn(int mode, uint32_t r) {
    excSetRunMode(mode);
    bool failed = false;
    if (flashCallEnds(&failed)) return finish(kOutDone);
    if (failed) return abandon();
    return continued(goUntil(r));
}

uint32_t restep(int m) {
    excSetRunMode(m);
    const uint32_t n = excRestepCount() + 1;
    excSetRestepCount(n);
    if (n >= kRestepLimit) {
        g_outcome = kOutLimit;
        CmnSetInterrupt();
        excSetRestepCount(0);
        return 0;
    }
    return continued(excStep(g_ctx.kind, rangeCount(g_ctx.start, g_ctx.end), g_ctx.start,
                             g_ctx.end));
}

// Instruction step over calls: the stop after the step, after helper code,
// or at the return address.
uint32_t overInstruction(uint32_t pc) {
    LineContext& c = g_ctx;
    if (c.end == 0) {
        if (memGetValue(c.start, 5, g_inst) != 0) return finish(kOutDone);
        if (DisIsCall(g_inst) != 1) return finish(kOutDone);
        uint32_t x = 0;
        const uint32_t k = SymIsHelperCode(pc, &x);
        if (k != 0 && k != 0x103 && k != 0x105 && k != 0x107 && k != 0x109) {
            // The call entered helper code: to its end.
            excSetRunMode(3);
            c.start = 0xFFFFFFFFu;
            if (isStartKind(k)) {
                uint32_t end = 0, rc = 0;
                if (!endLabel(k, pc, &end, &rc)) return rc;
                c.end = end;
                return continued(goUntil(end));
            }
            if (isEndKind(k)) {
                c.end = pc;
                return continued(excStep(0, 1, 0, 0));
            }
            c.end = x;
            return continued(goUntil(x));
        }
        uint32_t r = 0;
        if (!excGetRet(pc, &r)) return finish(kOutNoReturn);
        c.start = 0;
        c.end = r;
        return runToReturn(3, r);
    }
    if (c.start == 0xFFFFFFFFu) {
        if (SymIsHelperCode(pc, nullptr) != 2) return finish(kOutDone);
        // One step past the end of the helper code; the next stop judges
        // the instruction stepped.
        excSetRunMode(3);
        c.start = pc;
        c.end = 0;
        return continued(excStep(0, 1, 0, 0));
    }
    return finish(kOutDone);
}

// Source-line step, common part.
uint32_t lineCommon(int m, uint32_t pc) {
    const LineContext& c = g_ctx;
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint16_t line = 0;
    if (SymGetLine(g_stepProg, pc, file, func, &line) == 0) {
        if (pc < c.start || pc > c.end) return finish(kOutDone);
        return restep(m);
    }
    uint32_t x = 0;
    const uint32_t k = SymIsHelperCode(pc, &x);
    if (k == 2) {
        excSetRunMode(m);
        return continued(excStep(0, 1, 0, 0));
    }
    if (k == 1) {
        excSetRunMode(m);
        return continued(goUntil(x));
    }
    uint32_t kind = 0, r = 0;
    if (SymGetFileType(g_stepProg, c.file.c_str(), &kind) == 0 && kind == 63 &&
        excGetRet(pc, &r)) {
        excSetRunMode(m);
        uint16_t bank = 0;
        if (SymIsInBkArea(r) == 0 && SymGetBkNo(&bank) == 0) r |= uint32_t(bank) << 16;
        return continued(goUntil(r));
    }
    return finish(kOutDone);
}

// A call out of the line: run it to its return address.
bool callOutOfLine(uint32_t pc, uint32_t* r) {
    return excGetRet(pc, r) && g_ctx.start < *r && *r <= g_ctx.end + 1 && pc != *r;
}

// Source-line step over calls (the rest of the line's handling).
uint32_t overLineRest(uint32_t pc, uint32_t k, uint32_t x) {
    if (k == 2) {
        excSetRunMode(5);
        return continued(excStep(0, 1, 0, 0));
    }
    if (k == 1) {
        excSetRunMode(5);
        return continued(goUntil(x));
    }
    uint32_t r = 0;
    if (callOutOfLine(pc, &r)) return runToReturn(5, r);
    return lineCommon(5, pc);
}

uint32_t overLine(uint32_t pc) {
    const LineContext& c = g_ctx;
    if (pc == c.end + 1) return finish(kOutDone);
    if (c.start < pc && pc < c.end) return restep(5);
    uint32_t x = 0;
    const uint32_t k = SymIsHelperCode(pc, &x);
    if (k == 0x101) {
        excSetRunMode(5);
        if (excStep(0, 1, 0, 0) == 0) return kConsumed;
        return overLineRest(pc, k, x);
    }
    if (k == 0x100) {
        excSetRunMode(5);
        return throughHelper(k, pc);
    }
    if (k == 0x105 || k == 0x107 || k == 0x109) {
        uint8_t b = 0;
        if (memGetValue(c.end, 1, &b) != 0) return finish(kOutDone);
        if (b == 0xAF) { // the line ends with a return instruction
            excSetRunMode(5);
            return throughHelper(k, pc);
        }
        uint32_t r = 0;
        if (callOutOfLine(pc, &r)) {
            excSetRunMode(5);
            return continued(goUntil(r));
        }
    }
    return overLineRest(pc, k, x);
}

// Source-line step into: helper codes at the stop.
uint32_t intoLineHelpers(uint32_t pc, bool* handled) {
    *handled = true;
    const uint32_t k = SymIsHelperCode(pc, nullptr);
    if (isEndKind(k)) {
        excSetRunMode(4);
        if (excStep(0, 1, 0, 0) == 0) return kConsumed;
    } else if (isStartKind(k)) {
        excSetRunMode(4);
        uint32_t end = 0, rc = 0;
        if (!endLabel(k, pc, &end, &rc)) return rc;
        if (excStep(12, kRangeMax, pc, end) == 0) return kConsumed;
    }
    *handled = false;
    return 0;
}

bool endsStepAtOnce(uint32_t c) {
    switch (c) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
    case 0x0A: case 0x0B: case 0x0D: case 0x0E: case 0x11: case 0x12:
        return true;
    default:
        return false;
    }
}

// The step handling of one notification.
uint32_t excSyncStep(uint32_t w, uint32_t l) {
    if (!(w & 0xFF03) && (w & 0xFC)) return kConsumed;
    const int mode = excRunMode();
    if (w & 3) return (mode >= 3 && mode <= 5 && (w & 1)) ? kConsumed : 0;
    uint32_t pc = 0;
    if (!readPc(&pc)) return mode >= 2 && mode <= 5 ? abandon() : 0;
    const int m = mode;
    excSetRunMode(0);
    switch (m) {
    case 1:
        return finish(kOutBreak);
    case 2:
        return finish(kOutDone);
    case 3:
    case 5:
        break;
    case 4: {
        bool handled = false;
        const uint32_t rc = intoLineHelpers(pc, &handled);
        if (handled) return rc;
        break;
    }
    default:
        return 0;
    }
    const uint32_t c = (w >> 8) & 0xFF;
    switch (c) {
    case 0x02: case 0x03: case 0x04: case 0x0A: case 0x0B: case 0x0D: case 0x0E: case 0x12:
        return finish(kOutInterrupted);
    case 0x06: case 0x08: case 0x11:
        return finish(kOutBreak);
    case 0x09:
        return finish(kOutStopped);
    case 0x0C:
    case 0x10:
        // The temporary break comes back as a plain stop.
        excSetRunMode(m);
        if (!dbgFrameWindow()) return excSyncStep(0, l); // nobody to post to
        PostMessageA(dbgFrameWindow(), EX_WM_BRKSTAT, 0, LPARAM(l));
        return kConsumed;
    default:
        if (w != 0) {
            g_outcome = kOutStopped;
            return kConsumed;
        }
    }
    g_stepProg = programOf(pc);
    if (m == 3) return overInstruction(pc);
    if (m == 5) return overLine(pc);
    return lineCommon(4, pc);
}

// Takes one waiting message (of the numbers first..last): false when none;
// *accel when the accelerator table took it.
bool takeMessage(UINT first, UINT last, bool* accel) {
    MSG msg;
    if (!PeekMessageA(&msg, HWND{}, first, last, PM_REMOVE)) return false;
    const HWND frame = dbgFrameWindow();
    const HACCEL table = dbgAccelTable();
    if (frame && table && TranslateAcceleratorA(frame, table, &msg)) {
        *accel = true;
        return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

int excWait() {
    excSetStopResult(0);
    g_outcome = 0;
    excSetRestepCount(0);
    for (;;) {
        bool accel = false;
        bool took = takeMessage(1, 1023, &accel);
        took = takeMessage(0, 0, &accel) || took;
        if (accel) continue;
        if (cmnInterruptFlag() || g_outcome) break;
        if (!took) Sleep(1); // an idle pass
    }
    int result = g_outcome;
    if (excStopResult() == 2) {
        result = 255;
        excSetRunMode(0);
    } else if (cmnInterruptFlag() || g_outcome == kOutLimit) {
        result = 1;
        excSetRunMode(0);
    }
    CmnResetInterrupt();
    return result;
}

ErrCode stepAnswer(int result, bool stoppedEnds) {
    switch (result) {
    case 1:
        return kExcStepCanceled;
    case 4:
    case 5:
        return kExcStepInterrupted;
    case 254:
        return stoppedEnds ? kExcStepInterrupted : 0;
    case 255:
        return kExcStopFailed;
    default:
        return 0;
    }
}

ErrCode excStepInst(bool over, uint32_t n) {
    if (n == 0) n = 1;
    if (over) {
        excSetRunMode(3);
        uint32_t pc = 0;
        readPc(&pc);
        char file[2049] = "-", func[2048] = "";
        uint32_t prog = 0;
        uint16_t line = 0;
        if (CrnGetCrnt(&prog, file, func, &line, nullptr) != 0) strcpy(file, "-");
        g_ctx = LineContext{0, file, pc, 0};
    } else {
        excSetRunMode(2);
    }
    if (uint32_t rc = excStep(0, n, 0, 0)) return ErrCode(rc);
    return stepAnswer(excWait(), true);
}

ErrCode excStepLine(bool over, uint32_t n) {
    g_ctx.file.clear();
    if (n == 0) n = 1;
    const int mode = over ? 5 : 4;
    while (n > 0) {
        if (cmnInterruptFlag()) {
            CmnResetInterrupt();
            return kExcStepAborted;
        }
        excSetRunMode(mode);
        uint32_t pc = 0;
        readPc(&pc);
        g_stepProg = programOf(pc);
        char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
        uint16_t line = 0;
        uint32_t end = 0;
        if (SymGetLine(g_stepProg, pc, file, func, &line) != 0 ||
            SymGetLineEndAddr(g_stepProg, pc, &end) != 0)
            return excStepInst(over, n);
        g_ctx = LineContext{2, file, pc, end};
        if (uint32_t rc = excStep(2, rangeCount(pc, end), pc, end)) return ErrCode(rc);
        const int result = excWait();
        if (result == 1 || result == 4 || result == 5 || result == 255)
            return stepAnswer(result, true);
        --n;
    }
    return 0;
}

ErrCode stepExport(uint8_t unit, uint16_t count, bool over) {
    if (CrnChkRun() != -1) return kExcRunning;
    ErrCode rc = kExcBadMode;
    if (unit == 1) rc = excStepLine(over, count);
    if (unit == 2) rc = excStepInst(over, count);
    excSetRestepCount(0);
    return rc;
}

} // namespace

int ExcGetRunMode() {
    return excRunMode();
}

int excStepOutcome() {
    return g_outcome;
}

MVX_API ErrCode ExcSingleStep(uint8_t unit, uint16_t count) {
    KLOG_API();
    return stepExport(unit, count, false);
}

MVX_API ErrCode ExcNextStep(uint8_t unit, uint16_t count) {
    KLOG_API();
    return stepExport(unit, count, true);
}

MVX_API ErrCode DbgSyncCpuStat(uintptr_t wp, uintptr_t lp, void* record) {
    KLOG_API();
    const uint32_t wParam = uint32_t(wp), lParam = uint32_t(lp);
    auto* status = static_cast<ExStatus*>(record);
    LogPrint("DbgSyncCpuStat(wParam:%x, lParam:%lx)\n", wParam, (unsigned long)lParam);
    const int state = CrnChkRun();
    const bool runBits = (wParam & 0x1B) != 0;
    if (!((state == -1 && !runBits) || (state == 1 && runBits))) {
        regInvalidate(0x76);
        CrnSetCpuStat();
        CrnSetIramSeg();
        if (crnCopyStatus(nullptr) == -1) {
            cfgBpcEvent(3);
            cfgBpcEvent(2);
            cfgDflctlEvent(2);
            cfgDflctlEvent(4);
        }
    }
    const bool stopped = crnCopyStatus(status) == -1;
    if (stopped) {
        uint32_t pc = 0;
        if (readPc(&pc)) CrnSetCrnt(programOf(pc), pc);
        // A break that ends any step at once (a manual break is judged by
        // the step handling: it counts the line).
        if (endsStepAtOnce((wParam >> 8) & 0xFF)) {
            g_outcome = kOutInterrupted;
            return 0;
        }
    }
    return excSyncStep(wParam, lParam) == kConsumed ? ErrCode(kConsumed) : 0;
}
