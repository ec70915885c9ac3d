// The package "MvCmd": the command table, the linked array "dcl", the
// waiting protocol of the commands and the GUI's notifications to scripts.
#include "dcl.h"

#include "res/tcl_ids.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "config/conftarget.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"

#include <exdrv.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Rows without a handler come with the parts that build their commands.
// clang-format off
const dclCmdRow kCommands[] = {
    {"address", dclCmdAddress, 0, 0},   {"assemble", dclCmdAssemble, 0, 0},  {"batch", dclCmdBatch, 0, 0},
    {"breakpoint", dclCmdBreakpoint, -18, -5}, {"dftest", dclCmdDftest, 0, 0}, {"download", dclCmdDownload, 0, 0},
    {"erase", dclCmdErase, 0, 0},     {"errmesg", dclCmdErrMesg, 0, 0},   {"finish", dclCmdFinish, 0, 0},
    {"go", dclCmdGo, 0, 0},        {"help", dclCmdHelp, 0, 0},      {"hook", dclCmdHook, 0, 0},
    {"ie", dclCmdIe, 0, 0},        {"inspect", dclCmdInspect, 0, 0},   {"jump", dclCmdJump, 0, 0},
    {"map", dclCmdMap, 0, 0},       {"memory", dclCmdMemory, 0, 0},    {"module", dclCmdModule, 0, 0},
    {"next", dclCmdNext, 0, 0},      {"refresh", dclCmdRefresh, 0, 0},   {"register", dclCmdRegister, 0, 0},
    {"reset", dclCmdReset, 0, 0},     {"run", dclCmdRun, 0, 0},       {"step", dclCmdStep, 0, 0},
    {"stop", dclCmdStop, 0, 0},      {"upload", dclCmdUpload, 0, 0},    {"version", dclCmdVersion, 0, 0},
    {"watch", dclCmdWatch, 0, 0},     {"where", dclCmdWhere, 0, 0},     {"wish", dclCmdWish, 0, 0},
    {"xcoverage", dclCmdXcoverage, 1, 0}, {"xtime", dclCmdXtime, -20, -44}, {"xtrace", dclCmdXtrace, -22, 0},
    {"extwin", dclCmdExtWin, 0, 0},    {"dbgexit", dclCmdDbgExit, 0, 0},   {"", nullptr, 0, 0},
};
// clang-format on

enum Var { kSrcPath, kPrjFile, kChip, kIeStat, kBkStat, kRootDir, kVarCount };
// In the order of the enum: one index picks the name, the buffer and the value computed by
// currentValue.
const char* const kVarNames[kVarCount] = {"srcpath", "prjfile", "chip", "iestat", "bkstat", "rootdir"};
// The buffers Tcl copies from, one a variable, for the whole process.
char* g_buf[kVarCount] = {};
dclInterpRec g_zeroRec = {0, 0, 0, 0, nullptr, 0};
int g_batch = 0;
int g_appFlag = 0;

// The block may move, but the address of g_buf[var] does not, and that address is what Tcl_LinkVar
// was given.
void setBuf(int var, const std::string& text) {
    g_buf[var] = Tcl_Realloc(g_buf[var], unsigned(text.size() + 1));
    memcpy(g_buf[var], text.c_str(), text.size() + 1);
}

std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string hexWord(uint32_t v) {
    // Room for "0x", eight digits and the terminator. Zero prints as plain "0", without the
    // prefix.
    char t[11];
    snprintf(t, sizeof t, "%#x", v);
    return t;
}

std::string currentValue(int var) {
    switch (var) {
    case kSrcPath: {
        std::string out;
        char dir[MAX_PATH + 1];
        // Directories are numbered from 1 until the first non-zero answer. Each goes in braces, so
        // C:\a and C:\my b become the Tcl list "{C:/a} {C:/my b}".
        for (int i = 1; i < 10000; ++i) {
            dir[0] = 0;
            if (CmnGetSrcPath(1, i, dir) != 0) break;
            out += (out.empty() ? "{" : " {") + slashes(dir) + "}";
        }
        return out;
    }
    case kPrjFile: {
        CMvFrmCore* core = frmCore();
        return core && core->HasPrjPath() ? slashes(static_cast<const char*>(core->GetPrjPath())) : "";
    }
    case kChip: {
        char chip[257] = {};
        confGetChipName(chip);
        return chip;
    }
    case kIeStat:
    case kBkStat: {
        ExStatus st{};
        // A failed query reads the same as a status of zero.
        if (CmnGetStatus(&st) != 0) return "0";
        return hexWord(var == kIeStat ? st.exestat : st.hwbrfact);
    }
    case kRootDir: {
        char dir[260] = {};
        HKEY k{};
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORQ Electronics Tools\\Installer\\Settings", 0,
                          KEY_READ, &k) != ERROR_SUCCESS)
            return "";
        // One byte is held back because a registry string may come without its terminator; it is
        // added below at the returned length.
        DWORD type = 0, len = sizeof dir - 1;
        const LONG rc = RegQueryValueExA(k, "RootDir", nullptr, &type, reinterpret_cast<BYTE*>(dir), &len);
        RegCloseKey(k);
        if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
        dir[len < sizeof dir ? len : sizeof dir - 1] = 0;
        return slashes(dir);
    }
    }
    return "";
}

// Recomputes the value on each read, so scripts see the present state without the GUI having to
// update the variables. A call that only reports the variable's destruction has nothing to
// refresh.
char* varTrace(ClientData data, Tcl_Interp*, const char*, const char*, int flags) {
    if ((flags & (TCL_TRACE_DESTROYED | TCL_TRACE_READS)) == TCL_TRACE_DESTROYED) return nullptr;
    const int var = int(reinterpret_cast<intptr_t>(data));
    setBuf(var, currentValue(var));
    return nullptr;
}

// The delivered-message field of the waiting record learns the last message.
char* doneTrace(ClientData data, Tcl_Interp* interp, const char*, const char*, int) {
    *static_cast<int32_t*>(data) = dclGetRec(interp)->lastMessage;
    return nullptr;
}

// Tcl finds a trace only by the same flags, function and data, so these must match the
// Tcl_TraceVar call in dclCmdBegin. With waitingInterp null, dclOnGuiMessage stops recording
// deliveries.
void removeDoneTrace(dclInterpRec* r) {
    if (r->waitingInterp)
        Tcl_UntraceVar(r->waitingInterp, "_dcl_done", TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS,
                       doneTrace, &r->delivered);
    r->waitingInterp = nullptr;
}

// The bit of message M in the record's delivered set (0 outside its range).
uint64_t messageBit(int m) {
    // 1324 maps to bit 0, 1334 to bit 10 and 1387 to bit 63; 1388 is already out of range.
    const int n = m - 1324;
    return n >= 0 && n < 64 ? uint64_t(1) << n : 0;
}

// Whether M reached the waiting command: a later message (the after-stop of
// a run that failed or ended at once) does not take it back.
bool wasDelivered(const dclInterpRec* r, int m) {
    return r->delivered == m || (r->deliveredSince & messageBit(m)) != 0;
}

bool consoleOpen() {
    return dclFirstConsoleWnd() != HWND{};
}


// A Tcl timer fires once, so it creates its successor and writes the new token back through DATA.
// That way dclCmdWait deletes the timer that is pending, not one that has already fired.
void pumpWindows(ClientData data) {
    appPumpMessages(HWND{}, HWND{});
    *static_cast<Tcl_TimerToken*>(data) = Tcl_CreateTimerHandler(TCL_PUMP_MS, pumpWindows, data);
}

bool quietMessage(int m) {
    return m == 1334 || m == 1335 || m == 1344;
}

// Whether the command of INTERP may not wait for (or send) message M.
bool noWait(Tcl_Interp* interp, int m) {
    // Waiting needs an open console, a ready record and an interpreter other than the main one. In
    // batch mode the quiet messages are skipped as well.
    return (g_batch == 1 && quietMessage(m)) || interp == dclMainInterp() || !consoleOpen() ||
           !dclGetRec(interp)->ready;
}

// Two zeros mean an unconditional command; otherwise one feature that is on is enough.
// "breakpoint" needs -18 or -5, while the zero in the row of "xtrace" is not asked about.
bool rowRegistered(const dclCmdRow& row) {
    if (!row.handler) return false;
    if (row.feature1 == 0 && row.feature2 == 0) return true;
    return (row.feature1 && guiIsFeatureOn(row.feature1) == 1) || (row.feature2 && guiIsFeatureOn(row.feature2) == 1);
}

} // namespace

const dclCmdRow* dclCommandTable() {
    return kCommands;
}

int dclPkgInit(Tcl_Interp* interp) {
    if (int rc = Tcl_PkgProvide(interp, "MvCmd", "1.0"); rc != TCL_OK) return rc;
    // The row with the empty name ends the table.
    for (const dclCmdRow* row = kCommands; row->name[0]; ++row)
        if (rowRegistered(*row)) Tcl_CreateObjCommand(interp, row->name, row->handler, nullptr, nullptr);
    for (int v = 0; v < kVarCount; ++v) {
        // The buffers are shared by the interpreters that load the package, so one already filled
        // is kept.
        if (!g_buf[v]) setBuf(v, "");
        const std::string name = std::string("dcl(") + kVarNames[v] + ")";
        Tcl_LinkVar(interp, name.c_str(), reinterpret_cast<char*>(&g_buf[v]), TCL_LINK_STRING | TCL_LINK_READ_ONLY);
        // Has to follow Tcl_LinkVar: Tcl calls the newest trace first, so varTrace fills the
        // buffer before the link's own trace copies it into the variable.
        Tcl_TraceVar(interp, name.c_str(), TCL_GLOBAL_ONLY | TCL_TRACE_READS, varTrace,
                     reinterpret_cast<ClientData>(intptr_t(v)));
    }
    Tcl_SetVar(interp, "dcl_version", "1.2", TCL_GLOBAL_ONLY);
    return TCL_OK;
}

// Tries the interpreter's own record, then the console's, then a blank one, so the result is never
// null. Children made by "wish" load the package without dclInitInterp and thus share the
// console's record.
dclInterpRec* dclGetRec(Tcl_Interp* interp) {
    if (interp)
        if (void* r = Tcl_GetAssocData(interp, "data", nullptr)) return static_cast<dclInterpRec*>(r);
    if (Tcl_Interp* console = dclGetConsoleInterp())
        if (void* r = Tcl_GetAssocData(console, "data", nullptr)) return static_cast<dclInterpRec*>(r);
    // Cleared each time it is handed out, so nothing written to it lasts until the next call.
    g_zeroRec = dclInterpRec{0, 0, 0, 0, nullptr, 0};
    return &g_zeroRec;
}

void dclAppendError(Tcl_Interp* interp, int code) {
    CString text;
    msgGetText(code, text);
    Tcl_AppendResult(interp, static_cast<const char*>(text), nullptr);
}

int dclFail(Tcl_Interp* interp, const char* text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

int dclUsage(Tcl_Interp* interp, Tcl_Obj* const objv[], const char* text) {
    Tcl_WrongNumArgs(interp, 1, objv, text);
    return TCL_ERROR;
}

// An empty word is no option, but a negative number counts as one.
bool dclIsOption(Tcl_Obj* word) {
    return Tcl_GetString(word)[0] == '-';
}

std::string dclExternal(Tcl_Obj* word) {
    Tcl_DString ds;
    Tcl_UtfToExternalDString(nullptr, Tcl_GetString(word), -1, &ds);
    std::string out = Tcl_DStringValue(&ds);
    Tcl_DStringFree(&ds);
    return out;
}

int dclFailCode(Tcl_Interp* interp, uint32_t code) {
    Tcl_ResetResult(interp);
    dclAppendError(interp, int(code));
    return TCL_ERROR;
}

// Opens the wait, and must come before the request is sent, or an answer arriving during the send
// would be missed. Each call needs one dclCmdWait or dclCmdAbort to bring the depth back. Only the
// outermost call sets the trace and clears the deliveries.
void dclCmdBegin(Tcl_Interp* interp) {
    dclInterpRec* r = dclGetRec(interp);
    if (r->waitDepth++ == 0) {
        Tcl_TraceVar(interp, "_dcl_done", TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS, doneTrace,
                     &r->delivered);
        r->delivered = 0;
        r->deliveredSince = 0;
        r->waitingInterp = interp;
    }
}

void dclCmdWait(Tcl_Interp* interp, int message) {
    dclInterpRec* r = dclGetRec(interp);
    // A nested command does not wait: depth 2 goes to 1 and the outer command keeps the trace.
    if (r->waitDepth > 1) {
        --r->waitDepth;
        return;
    }
    if (noWait(interp, message)) {
        r->delivered = 0;
    } else {
        // Tcl's loop serves the window messages too while the command waits.
        Tcl_TimerToken pump = Tcl_CreateTimerHandler(TCL_PUMP_MS, pumpWindows, &pump);
        // Ends when the message has come, the console has closed or Tcl has no events left to wait
        // for. A message that came during the send ends it before the first turn. The timer wakes
        // Tcl_DoOneEvent regularly, so a closed console is noticed.
        while (!wasDelivered(r, message) && consoleOpen() && Tcl_DoOneEvent(TCL_ALL_EVENTS) != 0) {
        }
        // The timer writes into the local token, so it must not outlive this function.
        Tcl_DeleteTimerHandler(pump);
        appPumpMessages(HWND{}, HWND{});
    }
    removeDoneTrace(r);
    if (r->waitDepth > 0) --r->waitDepth;
    Tcl_ResetResult(interp);
}

// Ends a begun command whose request was refused. Unlike dclCmdWait it leaves the interpreter's
// result alone.
void dclCmdAbort(Tcl_Interp* interp) {
    dclInterpRec* r = dclGetRec(interp);
    if (r->waitDepth < 2) {
        r->delivered = 0;
        removeDoneTrace(r);
    }
    if (r->waitDepth > 0) --r->waitDepth;
}

LRESULT dclNotifyFrame(Tcl_Interp* interp, HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The same test as in dclCmdWait, so a notification is left out exactly where its wait would
    // be.
    if (noWait(interp, int(msg))) return 0;
    return SendMessageA(wnd, msg, wp, lp);
}

LRESULT dclSendToConsole(Tcl_Interp* interp, HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    return dclNotifyFrame(interp, wnd, msg, wp, lp);
}

void dclOnGuiMessage(Tcl_Interp* interp, int message) {
    dclInterpRec* r = dclGetRec(interp);
    // Stored before "_dcl_done" is written, because that write runs doneTrace, which copies this
    // field into the delivered one.
    r->lastMessage = message;
    // The set remembers earlier messages: if 1334 is followed by 1335, the field holds 1335 but
    // bit 10 still ends a wait for 1334.
    if (r->waitingInterp) r->deliveredSince |= messageBit(message);
    if (r->waitingInterp) Tcl_SetVar(r->waitingInterp, "_dcl_done", "1", TCL_GLOBAL_ONLY);
    // Scripts get the message counted from 1324, so 1334 calls "dcl_asyncproc 10". The "catch"
    // covers interpreters that do not define the procedure.
    const std::string event = std::to_string(message - 1324);
    // A message for the console goes to every interpreter that "winsend" lists; one for another
    // interpreter stays with it.
    if (interp && interp == dclGetConsoleInterp()) {
        const std::string call = "catch {dcl_asyncproc " + event + "}";
        Tcl_Interp* main = dclMainInterp();
        if (!main) return;
        Tcl_Obj* list = nullptr;
        if (dclEvalWordsIn(main, {"winsend", "interps"}) != TCL_OK) return;
        // The list is copied because the first "winsend send" replaces the result it came from.
        list = Tcl_DuplicateObj(Tcl_GetObjResult(main));
        Tcl_IncrRefCount(list);
        int n = 0;
        Tcl_Obj** names = nullptr;
        Tcl_ListObjGetElements(nullptr, list, &n, &names);
        for (int i = 0; i < n; ++i)
            dclEvalWordsIn(main, {"winsend", "send", Tcl_GetString(names[i]), call.c_str()});
        Tcl_DecrRefCount(list);
        Tcl_ResetResult(main);
    } else if (interp) {
        dclEvalIn(interp, ("catch {dcl_asyncproc " + event + "}").c_str());
    }
}

void dclSetBatch(int on) {
    g_batch = on;
}
int dclIsBatch() {
    return g_batch;
}
void dclSetAppFlag(int on) {
    g_appFlag = on;
}
int dclAppFlag() {
    return g_appFlag;
}
