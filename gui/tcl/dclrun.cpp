// The package's run, file and script commands: they send the Run and File
// menus' requests to the main window and wait for the GUI's answer.
#include "dcl.h"

#include <evdlg_kinds.h>
#include <evt_list.h>

#include "res/tcl_ids.h"

#include "app/app.h"
#include "app/exitproc.h"
#include "app/frame.h"
#include "app/globals.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/utl.h"
#include "util/values.h"

#include <fdlg_model.h>
#include <mvxcore.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The longest file name handed to the kernel (a longer one is refused).
constexpr size_t kMaxName = 511;
constexpr int kNameTooLong = 0xF306;

constexpr auto fail = dclFail;
constexpr auto failCode = dclFailCode;

bool running() {
    int r = 0;
    runGetStateFlags(&r, nullptr, nullptr, nullptr);
    return r != 0;
}

// The options from word 1 on (each index into TABLE, in order); the index of
// the first argument, or -1 with Tcl's bad-option text.
int readOptions(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const char* const* table,
                std::vector<int>* seen) {
    // Stops at the first word without a dash. For "download -reset -erase a.abs" SEEN gets 5 and 7
    // and the result is 3, the index of the file name.
    int i = 1;
    for (; i < objc && Tcl_GetString(objv[i])[0] == '-'; ++i) {
        int index = 0;
        // Flags of 0 accept unique abbreviations, so "-wait" stands for "-waitbreak".
        if (Tcl_GetIndexFromObj(interp, objv[i], table, "option", 0, &index) != TCL_OK) return -1;
        seen->push_back(index);
    }
    return i;
}

bool has(const std::vector<int>& seen, int option) {
    for (int o : seen)
        if (o == option) return true;
    return false;
}

// A run-type request: sent as the menu sends it, then the wait for AWAITED.
// A refused request answers its text at once.
int request(Tcl_Interp* interp, UINT cmd, int awaited) {
    // Opened before the send, since the awaited message may already arrive inside SendMessageA.
    dclCmdBegin(interp);
    // Throws away a result left by an earlier request, so the one taken after the send belongs to
    // this command.
    runTakeLastResult();
    SendMessageA(appMainWnd(), WM_COMMAND, cmd, 0);
    if (const uint32_t rc = runTakeLastResult()) {
        // Closes the begin without waiting; the error text is set after it.
        dclCmdAbort(interp);
        return failCode(interp, rc);
    }
    dclCmdWait(interp, awaited);
    return TCL_OK;
}

// "step" and "next": the unit of the options for this one step.
int stepCommand(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], UINT cmd) {
    static const char* const opts[] = {"-source", "-instruction", nullptr};
    std::vector<int> seen;
    if (readOptions(interp, objc, objv, opts, &seen) < 0) return TCL_ERROR;
    if (running()) return fail(interp, "Program is running.");
    // The user's step mode is put back after the request, whether it succeeded or was refused. The
    // early returns above happen before the mode is touched.
    const int saved = guiGetStepMode();
    if (has(seen, 0) && guiGetStepMode() != 1) guiSetStepMode(1);
    // Comes second, so "-instruction" wins when both options are given.
    if (has(seen, 1) && guiGetStepMode() != 2) guiSetStepMode(2);
    const int rc = request(interp, cmd, WM_FR_AFTERSTOP);
    guiSetStepMode(saved);
    return rc;
}

// The file name in the kernel's terms; false (0xF306's text) when too long.
bool kernelName(Tcl_Interp* interp, Tcl_Obj* word, std::string* out) {
    Tcl_DString ds;
    Tcl_UtfToExternalDString(nullptr, Tcl_GetString(word), -1, &ds);
    *out = Tcl_DStringValue(&ds);
    Tcl_DStringFree(&ds);
    // The limit counts bytes in the system encoding, not characters: 511 pass, 512 are refused.
    if (out->size() <= kMaxName) return true;
    failCode(interp, kNameTooLong);
    return false;
}

// Links are resolved only for a path that exists. Otherwise a relative name is put behind the
// working directory, so "a.abs" in /work becomes "/work/a.abs", and an absolute one is returned as
// it is.
std::string fullPath(const std::string& name) {
    char full[PATH_MAX];
    if (realpath(name.c_str(), full)) return full;
    if (!name.empty() && name[0] == '/') return name;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return name;
    return std::string(cwd) + "/" + name;
}

int listPrograms(Tcl_Interp* interp) {
    Tcl_ResetResult(interp);
    const FioProgEntry* e = nullptr;
    // Entries are numbered from 1, and the first non-zero answer or null entry ends the list. With
    // no entry the result stays empty.
    for (uint32_t n = 1; FioGetPmap(n, &e) == 0 && e; ++n)
        Tcl_AppendPrintfToObj(Tcl_GetObjResult(interp), "%lu: %s\n", static_cast<unsigned long>(n),
                              e->name ? e->name : "");
    return TCL_OK;
}

// ---- batch ----
// The file's own commands, in order: only they are echoed, not the
// commands they substitute or call.
std::vector<std::string> g_batchCommands;
size_t g_batchNext = 0;
Tcl_Trace g_batchTrace = nullptr;
// True while the batch code runs its own "puts", so that batchTrace and batchResult do not react
// to it.
bool g_echoing = false;
std::string g_lastResult;

// Splits the file with Tcl's own parser, so a command in braces that spans several lines stays one
// entry. An unreadable file gives an empty list.
std::vector<std::string> topCommands(const char* path) {
    std::vector<std::string> out;
    Tcl_Channel ch = Tcl_OpenFileChannel(nullptr, path, "r", 0);
    if (!ch) return out;
    Tcl_Obj* text = Tcl_NewObj();
    Tcl_IncrRefCount(text);
    Tcl_ReadChars(ch, text, -1, 0);
    Tcl_Close(nullptr, ch);
    int len = 0;
    const char* p = Tcl_GetStringFromObj(text, &len);
    const char* end = p + len;
    Tcl_Parse parse;
    // A syntax error ends the list but keeps the commands before it; dclCmdBatch still evaluates
    // the file itself and gets the error from there.
    while (p < end && Tcl_ParseCommand(nullptr, p, int(end - p), 0, &parse) == TCL_OK) {
        std::string cmd(parse.commandStart, size_t(parse.commandSize));
        // The parsed size includes the terminating newline or semicolon, which has to go before
        // batchTrace compares the text.
        while (!cmd.empty() &&
               (cmd.back() == '\n' || cmd.back() == ';' || cmd.back() == ' ' || cmd.back() == '\r'))
            cmd.pop_back();
        // Comments and blank stretches parse to zero words and are left out.
        if (parse.numWords > 0) out.push_back(cmd);
        p = parse.commandStart + parse.commandSize;
        Tcl_FreeParse(&parse);
    }
    Tcl_DecrRefCount(text);
    return out;
}

// Tcl calls this once batchTrace has marked the handler, with the code of the command just
// finished; the returned value takes that code's place. It prints the result and then puts it
// back, so the script goes on as if nothing had been printed.
int batchResult(ClientData, Tcl_Interp* interp, int code) {
    if (g_echoing) return code;
    // Tcl passes null when no interpreter is active, so there is no result to print.
    if (!interp) {
        dclSetBatch(0);
        return TCL_ERROR;
    }
    Tcl_Obj* result = Tcl_GetObjResult(interp);
    // Commands with an empty result print only their echo.
    if (!*Tcl_GetString(result)) return code;
    g_lastResult = Tcl_GetString(result);
    // The reference keeps the original result alive while "puts" overwrites it; it is restored
    // below.
    Tcl_IncrRefCount(result);
    g_echoing = true;
    const int rc = dclEvalWordsIn(interp, {"puts", g_lastResult.c_str()});
    g_echoing = false;
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    // A failing "puts" ends the batch mode and its code replaces the command's own.
    if (rc != TCL_OK) {
        dclSetBatch(0);
        return rc;
    }
    return code;
}

// Each command of the file echoed behind "> " before it runs (its words as
// substituted); its result after it, through the asynchronous handler.
void batchTrace(ClientData data, Tcl_Interp* interp, int, char* command, Tcl_CmdProc*, ClientData,
                int argc, const char* argv[]) {
    // The trace sees the commands of procedures and substitutions too. Only the next expected
    // command of the file gets past these tests, in file order.
    if (g_echoing || g_batchNext >= g_batchCommands.size()) return;
    const std::string& next = g_batchCommands[g_batchNext];
    // Compares only the length of the stored text, which was trimmed, so a terminator at the end
    // of COMMAND does not matter.
    if (strncmp(command, next.c_str(), next.size()) != 0) return;
    ++g_batchNext;
    // With x set to 5, "set y $x" is echoed as "> set y 5".
    std::string echo = ">";
    for (int i = 0; i < argc; ++i)
        echo += std::string(" ") + argv[i];
    g_echoing = true;
    dclEvalWordsIn(interp, {"puts", echo.c_str()});
    g_echoing = false;
    // Asks Tcl to call batchResult when it next checks its asynchronous handlers; calling it here
    // would be too early, as the command has not run yet.
    Tcl_AsyncMark(*static_cast<Tcl_AsyncHandler*>(data));
}

void refreshAll() {
    evdlgRefreshAll(0);
    if (CMvFrmCore* core = frmCore()) core->SendToAllWnds(WM_COMMAND, ID_WINDOW_REFRESH, 0);
}

// ---- wish ----
int g_wishCount = 0;

// Tcl_Merge quotes each word as needed, so evaluating the string gives back the same words, even
// those with spaces or brackets. Its buffer is Tcl's and is freed after the copy.
std::string merge(std::initializer_list<const char*> words) {
    std::vector<const char*> argv(words);
    char* m = Tcl_Merge(int(argv.size()), argv.data());
    std::string out = m;
    Tcl_Free(m);
    return out;
}

} // namespace

int dclCmdStep(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return stepCommand(interp, objc, objv, ID_RUN_STEPIN);
}

int dclCmdNext(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return stepCommand(interp, objc, objv, ID_RUN_NEXTOVER);
}

int dclCmdFinish(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    if (running()) return fail(interp, "Program is running.");
    return request(interp, ID_RUN_RETURNOUT, WM_FR_AFTERSTOP);
}

int dclCmdRun(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-waitbreak", nullptr};
    std::vector<int> seen;
    if (readOptions(interp, objc, objv, opts, &seen) < 0) return TCL_ERROR;
    if (running()) return fail(interp, "Program is running.");
    // With "-waitbreak" the command returns after the program has stopped; without it, at the
    // message that precedes the run.
    return request(interp, ID_RUN_RESTART, has(seen, 0) ? WM_FR_AFTERSTOP : WM_FR_BEFORERUN);
}

int dclCmdGo(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-waitbreak", "-ignorebreak", nullptr};
    std::vector<int> seen;
    if (readOptions(interp, objc, objv, opts, &seen) < 0) return TCL_ERROR;
    if (running()) return fail(interp, "Program is running.");
    // The two options are independent: "-ignorebreak" picks the menu command, "-waitbreak" the
    // message to wait for.
    return request(interp, has(seen, 1) ? ID_RUN_IGNOREGO : ID_RUN_GO,
                   has(seen, 0) ? WM_FR_AFTERSTOP : WM_FR_BEFORERUN);
}

int dclCmdStop(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    if (!running()) return fail(interp, "Program has been stopped.");
    return request(interp, ID_RUN_STOP, WM_FR_AFTERSTOP);
}

int dclCmdReset(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-cpu", "-debugger", "-symbol", "-event", nullptr};
    std::vector<int> seen;
    if (readOptions(interp, objc, objv, opts, &seen) < 0) return TCL_ERROR;
    // The last option decides, so "reset -symbol -event" deletes the events and resets no symbols.
    // No option means "-cpu".
    const int which = seen.empty() ? 0 : seen.back();
    rrmAreaList().Invalidate();
    switch (which) {
    case 1: {
        // Set before the reset and cleared on both the failing and the succeeding path, so the
        // flag lasts no longer than this command.
        dclSetConsoleKeep(1);
        dclCmdBegin(interp);
        if (const uint32_t rc = runResetDebugger(1)) {
            dclSetConsoleKeep(0);
            dclCmdAbort(interp);
            return failCode(interp, rc);
        }
        dclCmdWait(interp, WM_FR_DBGRESET);
        // A reset that sent no close request leaves the console closable.
        dclSetConsoleKeep(0);
        // Asked only after the wait, so it reflects the project state left by the reset.
        CMvFrmCore* core = frmCore();
        if (core && core->HasPrjPath()) utlClearProjectName();
        return TCL_OK;
    }
    case 2: {
        dclCmdBegin(interp);
        if (const uint32_t rc = runResetDebugger(4)) {
            dclCmdAbort(interp);
            return failCode(interp, rc);
        }
        dclCmdWait(interp, WM_FR_SYMRESET);
        return TCL_OK;
    }
    case 3:
        // The software breaks through the menu's command, then every event.
        dclCmdBegin(interp);
        SendMessageA(appMainWnd(), WM_COMMAND, ID_RUN_DELETESWBREAKS, 0);
        // Called within the same begin and wait as the menu command, so a message caused by either
        // step is recorded.
        dbEvtDeleteAllOfKinds();
        dclCmdWait(interp, WM_FR_EVTCHANGED2);
        return TCL_OK;
    default:
        return request(interp, ID_RUN_CPURESET, WM_FR_CPURESET);
    }
}

// Fills REQ from the options and answers the index of the first argument, or -1 with Tcl's error
// text in the interpreter. After -1, REQ and INFORMATION are untouched.
int dclDownloadOptions(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], dnlRequest* req,
                       int* information) {
    // In the order of the table below, because readOptions answers table indexes.
    enum { BINARY, COVERAGE, APPEND, NOSYMBOL, SYMBOLONLY, RESET, INFORMATION, ERASE, K64, BANK };
    static const char* const opts[] = {"-binary",     "-coverage", "-append",      "-nosymbol",
                                       "-symbolonly", "-reset",    "-information", "-erase",
                                       "-64kb",       "-bank",     nullptr};
    std::vector<int> seen;
    const int first = readOptions(interp, objc, objv, opts, &seen);
    if (first < 0) return -1;
    dnlRequest& r = *req;
    // Back to the defaults first, so nothing the caller had in REQ remains. The CPU reset is then
    // switched off and comes back only with "-reset".
    r = dnlRequest{};
    r.resetCpu = 0;
    bool binary = false, coverage = false;
    int width = 0; // 1 bank numbers, 2 64 KB addresses
    *information = 0;
    // Options apply in the order given and later ones overwrite earlier ones: "-erase -symbolonly"
    // ends with eraseFlash 0, "-symbolonly -erase" with 1.
    for (int o : seen) {
        switch (o) {
        case BINARY:
            binary = true;
            break;
        case COVERAGE:
            coverage = true;
            break;
        case APPEND:
            r.resetSymbols = 0;
            break;
        case NOSYMBOL:
            r.loadSymbols = 0;
            r.loadObject = 1;
            break;
        case SYMBOLONLY:
            r.loadObject = 0;
            r.loadSymbols = 1;
            r.eraseFlash = 0;
            break;
        case RESET:
            r.resetCpu = 1;
            break;
        case INFORMATION:
            *information = 1;
            break;
        case ERASE:
            r.eraseFlash = 1;
            break;
        case K64:
            width = 2;
            break;
        case BANK:
            width = 1;
            break;
        default:
            break;
        }
    }
    // "-binary" outranks "-coverage", and a coverage file ignores the width. "-binary -64kb" gives
    // DNL_BINARY_64K, "-bank" alone DNL_LM_BANK.
    if (binary)
        r.kind = width == 1 ? DNL_BINARY_BANK : width == 2 ? DNL_BINARY_64K : DNL_BINARY;
    else if (coverage)
        r.kind = DNL_COVERAGE;
    else
        r.kind = width == 1 ? DNL_LM_BANK : width == 2 ? DNL_LM_64K : DNL_LOADMODULE;
    r.bank = uint32_t(fdlgIsBanked());
    return first;
}

int dclCmdDownload(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    dnlRequest r;
    int information = 0;
    const int first = dclDownloadOptions(interp, objc, objv, &r, &information);
    if (first < 0) return TCL_ERROR;
    // Answered before the checks of the arguments and the running program, so the list is
    // available during a run and needs no file name.
    if (information) return listPrograms(interp);
    const int args = objc - first;
    if (args < 1 || args > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?options? filename ?offset?");
        return TCL_ERROR;
    }
    if (running()) return fail(interp, "Program is running.");
    // Without a second argument the offset keeps its default from dclDownloadOptions.
    if (args == 2)
        if (const uint32_t rc = CmnChgAdr(Tcl_GetString(objv[first + 1]), &r.offset))
            return failCode(interp, rc);
    std::string name;
    if (!kernelName(interp, objv[first], &name)) return TCL_ERROR;
    const std::string path = fullPath(name);
    const uint32_t rc = dnlLoadFile(path.c_str(), r, 1);
    // An accepted warning counts as a load: its text becomes the result, but the command returns
    // TCL_OK and the file is still recorded below.
    if (rc != 0 && !dnlIsAcceptedWarning(rc)) return failCode(interp, rc);
    Tcl_ResetResult(interp);
    if (rc) dclAppendError(interp, int(rc));
    utlAddLoadFile(path.c_str(), &r);
    return TCL_OK;
}

int dclCmdUpload(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    enum { BINARY, COVERAGE, INTEL, MOTOROLA, TEKTRONIX, FORCE };
    static const char* const opts[] = {"-binary",    "-coverage", "-intel", "-motorola",
                                       "-tektronix", "-force",    nullptr};
    std::vector<int> seen;
    const int first = readOptions(interp, objc, objv, opts, &seen);
    if (first < 0) return TCL_ERROR;
    // Intel is the default and the last format option wins. "-force" is skipped here because it
    // names no format.
    int format = INTEL;
    for (int o : seen)
        if (o != FORCE) format = o;
    const int args = objc - first;
    // A coverage file takes only a name; the other formats need the two addresses as well.
    if (format == COVERAGE && args != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "?options? filename");
        return TCL_ERROR;
    }
    if (format != COVERAGE && args != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "?options? filename address1 address2");
        return TCL_ERROR;
    }
    uint32_t start = 0, end = 0;
    if (format != COVERAGE) {
        if (const uint32_t rc = CmnChgAdr(Tcl_GetString(objv[first + 1]), &start))
            return failCode(interp, rc);
        if (const uint32_t rc = CmnChgAdr(Tcl_GetString(objv[first + 2]), &end))
            return failCode(interp, rc);
    }
    std::string path;
    if (!kernelName(interp, objv[first], &path)) return TCL_ERROR;
    // Tested after the addresses have been converted, so a bad address is reported before an
    // existing file.
    if (!has(seen, FORCE) && access(path.c_str(), F_OK) == 0)
        return fail(interp, "The file has already existed.");
    uint32_t rc = 0;
    if (format == COVERAGE) {
        fdlgRangeValue all;
        all.format = 4;
        rc = dnlUploadFile(path.c_str(), all);
    } else {
        // Index of the upload formats: Intel, Motorola, Tektronix, binary.
        const int index = format == MOTOROLA    ? 1
                          : format == TEKTRONIX ? 2
                          : format == BINARY    ? 3
                                                : 0;
        // The bank area test looks at the end address, not at the start.
        rc = FioSaveObjFile(path.c_str(), dnlUploadFormatCode(index, SymIsInBkArea(end) == 0),
                            start, end);
    }
    if (rc) return failCode(interp, rc);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int dclCmdErase(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    if (const int32_t rc = FioDownLoadFile("", 0, 4, 0)) return failCode(interp, uint32_t(rc));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int dclCmdDbgExit(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const opts[] = {"-saveprj", nullptr};
    std::vector<int> seen;
    if (readOptions(interp, objc, objv, opts, &seen) < 0) return TCL_ERROR;
    CMvFrmCore* core = frmCore();
    // "-saveprj" counts only while a project path exists; otherwise the decision is the same as
    // without the option. It is stored before the close message is posted, so it is there when the
    // window handles it.
    appSetForcedExitDecision(has(seen, 0) && core && core->HasPrjPath() ? 6 : 7);
    ExcSysStop();
    // Posted, so this command returns to Tcl before the main window starts to close.
    PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int dclCmdRefresh(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    refreshAll();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Runs a script file with echo: topCommands lists its commands, batchTrace prints each before it
// runs, and batchResult prints what it returned. The batch flag is on meanwhile, so noWait skips
// the quiet messages.
int dclCmdBatch(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "filename");
        return TCL_ERROR;
    }
    dclSetBatch(1);
    Tcl_AsyncHandler async = Tcl_AsyncCreate(batchResult, nullptr);
    if (!g_batchTrace) {
        g_batchCommands = topCommands(Tcl_GetString(objv[1]));
        g_batchNext = 0;
        // INT_MAX traces commands at every depth, and batchTrace picks out the file's own. The
        // trace holds the address of the local handler, so it may not outlive this call.
        g_batchTrace = Tcl_CreateTrace(interp, INT_MAX, batchTrace, &async);
    }
    const int rc = Tcl_EvalFile(interp, Tcl_GetString(objv[1]));
    // The trace goes before the handler, because batchTrace marks that handler.
    if (g_batchTrace) Tcl_DeleteTrace(interp, g_batchTrace);
    g_batchTrace = nullptr;
    Tcl_AsyncDelete(async);
    // After an error the result stays, as it holds the message for the caller.
    if (rc == TCL_OK) Tcl_ResetResult(interp);
    dclSetBatch(0);
    refreshAll();
    return rc;
}

int dclCmdHook(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "scriptname");
        return TCL_ERROR;
    }
    // Hooks live in the main interpreter, where dclRunHook looks for them, so the script is
    // sourced there and not in the caller's.
    dclInitMain();
    Tcl_Interp* main = dclMainInterp();
    // Still null when Tcl is switched off; the command then does nothing and succeeds.
    if (!main) return TCL_OK;
    Tcl_ResetResult(main);
    if (dclEvalWordsIn(main, {"source", Tcl_GetString(objv[1])}) == TCL_ERROR) {
        // The two interpreters have separate results, so the error text is carried over to the
        // caller's.
        if (*Tcl_GetStringResult(main))
            Tcl_SetObjResult(interp, Tcl_NewStringObj(Tcl_GetStringResult(main), -1));
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int dclCmdWish(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "scriptname");
        return TCL_ERROR;
    }
    // The counter only grows, so names run "tclet1", "tclet2" and so on, and none is used twice,
    // even after a failed start.
    const std::string child = "tclet" + std::to_string(++g_wishCount);
    const char* script = Tcl_GetString(objv[1]);
    if (dclEvalWordsIn(interp, {"interp", "create", child.c_str()}) != TCL_OK) return TCL_ERROR;
    // The words after the script name: "wish a.tcl x y" sets argc to 2 and argv to "x y" in the
    // child.
    Tcl_Obj* args = Tcl_NewListObj(objc - 2, objv + 2);
    Tcl_IncrRefCount(args);
    const std::string argc = std::to_string(objc - 2);
    // What the child evaluates, each a list of words.
    const std::vector<std::string> steps = {
        "package ifneeded winsend 1.0 {load {} Winsend}; package require winsend",
        merge({"winsend", "appname", child.c_str()}),
        "load {} Tk",
        "load {} MvCmd",
        "",
        "",
        merge({"proc", "exit", "", ("destroy .;kill " + child).c_str()}),
        "wm protocol . WM_DELETE_WINDOW exit",
        "",
        merge({"set", "argc", argc.c_str()}),
        merge({"set", "argv0", script}),
        merge({"set", "argv", Tcl_GetString(args)}),
        merge({"source", script}),
    };
    // Released only now, because the steps above copied the list's text.
    Tcl_DecrRefCount(args);
    int rc = TCL_OK;
    // Steps 4, 5 and 8 run in the calling interpreter, which is why their texts are empty;
    // inserting a step shifts these numbers. "kill" is defined here before the child gets its
    // alias, and the child's "exit" uses that alias to delete the child. The first step that fails
    // ends the loop.
    for (size_t i = 0; i < steps.size() && rc == TCL_OK; ++i) {
        if (i == 4)
            rc = dclEvalIn(interp, "proc kill {slave} {interp delete $slave}");
        else if (i == 5)
            rc = dclEvalWordsIn(interp, {child.c_str(), "alias", "kill", "kill"});
        else if (i == 8)
            rc = dclEvalWordsIn(interp, {child.c_str(), "alias", "echo", "echo"});
        else
            rc = dclEvalWordsIn(interp, {"interp", "eval", child.c_str(), steps[i].c_str()});
    }
    if (rc == TCL_ERROR) {
        // Deleting the half-built child replaces the result, so the error text is held and set
        // again afterwards.
        Tcl_Obj* text = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(text);
        dclEvalWordsIn(interp, {"interp", "delete", child.c_str()});
        Tcl_SetObjResult(interp, text);
        Tcl_DecrRefCount(text);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int dclCmdExtWin(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "scriptname");
        return TCL_ERROR;
    }
    // Set first, because SendMessageA returns only after the menu command has been handled.
    dclSetToolScript(Tcl_GetString(objv[1]));
    SendMessageA(appMainWnd(), WM_COMMAND, ID_BROWSE_CONSOLE, 0);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
