// Current position, remembered line, the views' last addresses, the verify
// flag and the cached run state of the target.
#include "crn_position.h"

#include "drv.h"
#include "err_codes.h"
#include "fio_table.h"
#include "log.h"
#include "map_list.h"
#include "mvxcore.h"
#include "reg_access.h"

#include <exdrv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The array sizes are part of the contract: CrnGetCrnt copies the texts out with strcpy, so its
// callers need 2049 bytes for file and 2048 for func.
struct Position {
    bool set = false;
    uint32_t program = 0xFFFFFFFFu;
    char file[2049] = "";
    char func[2048] = "";
    uint16_t line = 0;
    uint32_t addr = 0;
};
struct RememberedLine {
    bool set = false;
    uint32_t value = 0xFFFFFFFFu;
    char file[2049] = "";
    uint16_t line = 0;
};
struct AddrSlot {
    bool set = false;
    uint32_t value = 0;
    uint32_t addr = 0;
};
// The last enumerator is the number of slots and sizes g_slots, so a new slot goes before it.
enum Slot { kDis, kMem, kAsm, kCov, kSlots };

Position g_crnt;
RememberedLine g_line;
AddrSlot g_slots[kSlots];
uint16_t g_verify = 0;
// The status from the last successful read; a failed one leaves it as it was.
ExStatus g_status{};
// 1 while the target runs, -1 when it is stopped, 0 when unknown. Zero makes CrnChkRun ask the
// driver.
int g_runState = 0;
bool g_segSet = false;
uint32_t g_seg = 0;

// Lets callers pass null for an answer they do not want.
template <class T> void put(T* out, T v) {
    if (out) *out = v;
}
// Cuts a text that is too long and always ends it with a zero; a null source gives an empty text.
void copyText(char* dst, size_t size, const char* src) {
    snprintf(dst, size, "%s", src ? src : "");
}

ErrCode setSlot(Slot s, uint32_t value, uint32_t addr) {
    g_slots[s] = AddrSlot{true, value, addr};
    return 0;
}
ErrCode getSlot(Slot s, uint32_t* value, uint32_t* addr) {
    // An unset slot leaves both outputs untouched.
    if (!g_slots[s].set) return kCrnNotSet;
    put(value, g_slots[s].value);
    put(addr, g_slots[s].addr);
    return 0;
}

// One status read with its trace lines: the driver's answer.
int32_t readStatus(ExStatus* st) {
    *st = ExStatus{};
    LogPrint("\t*** call ex_getstatus()");
    const int32_t rc = call_ex_getstatus(st);
    LogPrint("\tret =0x%x\n", unsigned(rc));
    // Printed after a failed call too. The record was cleared beforehand, so the line never shows
    // leftover values.
    LogPrint("\t\tcpustat=0x%x  exestat=0x%x  hwbrfact=0x%x  pc_value=0x%x\n", st->cpustat,
             st->exestat, st->hwbrfact, st->pc_value);
    return rc;
}

// Picks the SymGetLine failures that CrnSetCrnt reports. With any other code the position merely
// has no known line, which counts as success.
bool isCodeOfSetCrnt(uint32_t rc) {
    static const ErrCode kPassed[] = {kSymNoMemory, kSymRead,  kSymWrite,  kSymOpen,
                                      kSymSeek,     kSymClose, kSymNoLink, kSymTooManyLines};
    return std::find(std::begin(kPassed), std::end(kPassed), rc) != std::end(kPassed);
}

} // namespace

MVX_API ErrCode CrnSetCrnt(uint32_t program, uint32_t addr) {
    KLOG_API();
    // The address is stored with placeholder texts before any lookup, so the position is valid
    // even when no program or line is found or an error is returned.
    g_crnt.set = true;
    g_crnt.program = program;
    copyText(g_crnt.file, sizeof g_crnt.file, "-");
    copyText(g_crnt.func, sizeof g_crnt.func, "-");
    g_crnt.line = 0;
    g_crnt.addr = addr;
    uint32_t found = 0;
    if (FioGetAddr2Prog(addr, &found) != 0) return 0;
    // Program 0 asks for whichever program holds the address. Another number must match the one
    // found, or the placeholders stay. The stored program remains as passed in.
    if (program == 0)
        program = found;
    else if (program != found)
        return 0;
    // Looked up into locals so that a failed SymGetLine cannot leave half-written texts in the
    // stored position.
    char file[2049] = "", func[2048] = "";
    uint16_t line = 0;
    const uint32_t rc = SymGetLine(program, addr, file, func, &line);
    if (rc == 0) {
        copyText(g_crnt.file, sizeof g_crnt.file, file);
        copyText(g_crnt.func, sizeof g_crnt.func, func);
        g_crnt.line = line;
        return 0;
    }
    return isCodeOfSetCrnt(rc) ? ErrCode(rc) : 0;
}

MVX_API ErrCode CrnGetCrnt(uint32_t* program, char* file, char* func, uint16_t* line,
                           uint32_t* addr) {
    KLOG_API();
    // With no position set, one is derived from the program counter and stored, so later calls
    // return it until it is set again or reset.
    if (!g_crnt.set) {
        const uint16_t id = 0x0200;
        uint32_t pc = 0;
        if (regGetData(0, 1, &id, &pc) != 0) return kCrnNotSet;
        uint32_t prog = 0;
        if (FioGetAddr2Prog(pc, &prog) != 0) prog = 0;
        // The result can be ignored: the position is stored whatever the line lookup answers.
        CrnSetCrnt(prog, pc);
    }
    uint32_t prog = g_crnt.program;
    // A stored 0 is resolved from the file name on each call and not written back.
    if (prog == 0) prog = fioProgOfFile(g_crnt.file);
    put(program, prog);
    if (file) strcpy(file, g_crnt.file);
    if (func) strcpy(func, g_crnt.func);
    put(line, g_crnt.line);
    put(addr, g_crnt.addr);
    return 0;
}

MVX_API void CrnResetCrnt(void) {
    KLOG_API();
    // Clearing the flag is enough to hide the old texts; the next CrnGetCrnt starts again from the
    // program counter.
    g_crnt.set = false;
    g_crnt.program = 0xFFFFFFFFu;
}

MVX_API ErrCode CrnSetLine(uint32_t value, const char* file, uint16_t line) {
    KLOG_API();
    g_line.set = true;
    g_line.value = value;
    copyText(g_line.file, sizeof g_line.file, file);
    g_line.line = line;
    return 0;
}

MVX_API ErrCode CrnGetLine(uint32_t* value, char* file, uint16_t* line) {
    KLOG_API();
    if (!g_line.set) return kCrnNotSet;
    put(value, g_line.value);
    // Copied without a length, so the caller's buffer needs 2049 bytes.
    if (file) strcpy(file, g_line.file);
    put(line, g_line.line);
    return 0;
}

MVX_API void CrnResetLine(void) {
    KLOG_API();
    g_line.set = false;
    g_line.value = 0xFFFFFFFFu;
}

// Generates the set, get and reset functions of one slot. A new view needs an enumerator, a line
// below and a call in CrnReset.
#define CRN_SLOT(Name, slot)                                                                       \
    MVX_API ErrCode CrnSet##Name(uint32_t value, uint32_t addr) {                                  \
        KLOG_API();                                                                                \
        return setSlot(slot, value, addr);                                                         \
    }                                                                                              \
    MVX_API ErrCode CrnGet##Name(uint32_t* value, uint32_t* addr) {                                \
        KLOG_API();                                                                                \
        return getSlot(slot, value, addr);                                                         \
    }                                                                                              \
    MVX_API void CrnReset##Name(void) {                                                            \
        KLOG_API();                                                                                \
        g_slots[slot].set = false;                                                                 \
    }
CRN_SLOT(DisAdr, kDis)
CRN_SLOT(MemAdr, kMem)
CRN_SLOT(Asm, kAsm)
CRN_SLOT(CovAdr, kCov)
#undef CRN_SLOT

MVX_API ErrCode CrnSetVerify(int16_t flag) {
    KLOG_API();
    // Other values are refused and the old flag stays.
    if (flag != 0 && flag != 1) return kCmnBadArg;
    g_verify = uint16_t(flag);
    return 0;
}

MVX_API ErrCode CrnGetVerify(uint16_t* flag) {
    KLOG_API();
    put(flag, g_verify);
    return 0;
}

// Clears the line, the position and the four slots. The verify flag, the run state and the segment
// are not touched.
MVX_API void CrnReset(void) {
    KLOG_API();
    CrnResetLine();
    CrnResetCrnt();
    CrnResetDisAdr();
    CrnResetMemAdr();
    CrnResetAsm();
    CrnResetCovAdr();
}

MVX_API void CrnInit(void) {
    KLOG_API();
    // The reset comes with the cleared status below, whereas CrnReset alone keeps the known run
    // state.
    CrnReset();
    // A new session must not inherit the last one's run state: read it anew.
    g_status = ExStatus{};
    g_runState = 0;
}

// Reads the status unconditionally, unlike CrnChkRun, and brings the register cache into line with
// it.
void CrnSetCpuStat() {
    LogEnter("CrnSetCpuStat");
    LogPrint("\tCrnSetCpuStat\n");
    ExStatus st;
    if (readStatus(&st) != 0) {
        // Back to unknown, so the next CrnChkRun tries the driver again.
        g_runState = 0;
    } else {
        g_status = st;
        // Either of the two low bits counts as running; exestat 2 gives state 1 and exestat 4
        // gives -1.
        if (st.exestat & 3) {
            g_runState = 1;
            regInvalidate(0x76);
        } else {
            g_runState = -1;
            // The status already carries the program counter, so it is cached under the id that
            // CrnGetCrnt reads.
            regSetCache(0x0200, st.pc_value);
            regInvalidate(0x40);
        }
    }
    LogPrint("\tVOID < CrnSetCpuStat\n");
}

int CrnChkRun() {
    // Without a built map the answer is 0 and the driver is not asked.
    if (!cfgMapBuilt()) return 0;
    // The driver is asked only while the state is unknown. A known state is returned from memory
    // until CrnSetCpuStat or CrnInit changes it.
    if (g_runState == 0) {
        ExStatus st;
        if (readStatus(&st) != 0) return 0;
        g_status = st;
        g_runState = (st.exestat & 3) ? 1 : -1;
    }
    return g_runState;
}

// Hands out the remembered status without asking the driver. A result of 0 means that the copy may
// be old or still cleared.
int crnCopyStatus(ExStatus* out) {
    if (out) *out = g_status;
    return g_runState;
}

uint32_t CrnSetIramSeg() {
    LogPrint("> CrnSetIramSeg()\n");
    g_seg = 0;
    g_segSet = true;
    LogPrint("0x%x < CrnSetIramSeg()\n", 0u);
    return 0;
}

uint32_t CrnGetIramSeg(uint32_t* seg) {
    // Fails until CrnSetIramSeg has run once; CrnReset and CrnInit do not undo that.
    if (!g_segSet) return kCrnNotSet;
    put(seg, g_seg);
    return 0;
}
