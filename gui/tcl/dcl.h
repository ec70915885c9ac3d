// The GUI's Tcl: the main interpreter, its hooks and evaluation functions,
// and the command package "MvCmd" with its linked variables and waiting
// protocol. Every entry point answers 0 (or null) when the start options say
// "NOTCL". Text on both sides is UTF-8.
#pragma once
// The platform layer first: tcl.h defines VOID as a macro.
#include <windows.h>

#include <tcl.h>

#include <cstdint>
#include <initializer_list>
#include <string>

// ---- Interpreter lifecycle and hooks ----

// The record attached to every interpreter under "data".
struct dclInterpRec {
    int32_t ready;            // 1 once the interpreter's window is complete
    int32_t delivered;        // the GUI message last delivered to a waiting command
    int32_t waitDepth;        // commands between dclCmdBegin and dclCmdWait
    int32_t lastMessage;      // the GUI message the console received last
    Tcl_Interp* waitingInterp; // holds the trace on "_dcl_done" while a command waits
    uint64_t deliveredSince;  // bit M - 1324 for each message M delivered since dclCmdBegin
};

// Creates and initialises the main interpreter unless it exists.
void dclInitMain();
// The common set-up of any interpreter: 0; -1 without a record; the code of
// a failed "init.tcl".
int dclInitInterp(Tcl_Interp* interp);
// The main interpreter, null before the first use and after dclShutdown.
Tcl_Interp* dclMainInterp();
// Tcl_EvalFile in the main interpreter; 0 for a missing file.
int dclSourceFile(const char* path);
// Runs TEXT whole in the main interpreter, or in INTERP.
int dclEval(const char* text);
int dclEvalIn(Tcl_Interp* interp, const char* text);
// Runs one command given as its words (none of them parsed again).
int dclEvalWords(std::initializer_list<const char*> words);
int dclEvalWordsIn(Tcl_Interp* interp, std::initializer_list<const char*> words);
// A variable of the main interpreter (FLAGS as Tcl_GetVar's); null when unset.
const char* dclGetVar(const char* name, int flags);
// Runs the hook procedure HOOK when it is defined; its Tcl code. A failing
// hook's text goes to the console's error channel or to a warning box.
int dclRunHook(const char* hook);
// Removes the five hook procedures.
void dclRemoveHooks();
Tcl_Interp* dclGetConsoleInterp();
// The first Tcl console or tool window in mode Active, or null.
HWND dclFirstConsoleWnd();
void dclSetConsoleInterp(Tcl_Interp* interp);
// Ends Tcl (program exit): the winsend interpreters of this process close
// their main windows, the main interpreter goes.
void dclShutdown();

// ---- Package "MvCmd" ----

// Registers the commands the target supports, the linked array "dcl" and
// "dcl_version" in INTERP.
int dclPkgInit(Tcl_Interp* interp);
dclInterpRec* dclGetRec(Tcl_Interp* interp);
// Appends the text of message CODE to the result.
void dclAppendError(Tcl_Interp* interp, int code);
// TCL_ERROR with TEXT, or with the text of message CODE, as the result.
int dclFail(Tcl_Interp* interp, const char* text);
int dclFailCode(Tcl_Interp* interp, uint32_t code);
// TCL_ERROR with the usage text of OBJV[0] and TEXT.
int dclUsage(Tcl_Interp* interp, Tcl_Obj* const objv[], const char* text);
// Whether WORD starts with '-'.
bool dclIsOption(Tcl_Obj* word);
// WORD in the system code page.
std::string dclExternal(Tcl_Obj* word);
void dclCmdBegin(Tcl_Interp* interp);
void dclCmdWait(Tcl_Interp* interp, int message);
void dclCmdAbort(Tcl_Interp* interp);
LRESULT dclNotifyFrame(Tcl_Interp* interp, HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
// The windows' modules announce a change a command made (the main frame
// broadcasts it): sent under dclNotifyFrame's conditions, else 0.
LRESULT dclSendToConsole(Tcl_Interp* interp, HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
// A GUI notification that a console or tool window received.
void dclOnGuiMessage(Tcl_Interp* interp, int message);
// The batch flag (1 while "batch" runs a file) and the start-up script flag.
void dclSetBatch(int on);
int dclIsBatch();
void dclSetAppFlag(int on);
int dclAppFlag();

// One row of the command table; a row without a handler is not registered.
struct dclCmdRow {
    const char* name;
    Tcl_ObjCmdProc* handler;
    int32_t feature1, feature2;
};
// The table in registration order, ended by an empty name.
const dclCmdRow* dclCommandTable();

// ---- Run, file and script commands ----
int dclCmdStep(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdNext(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdFinish(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdRun(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdGo(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdStop(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdReset(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdDownload(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdUpload(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdErase(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdDbgExit(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdRefresh(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdBatch(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdHook(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdWish(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdExtWin(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
// "download"'s options (from word 1 on) as a request: the index of the
// first argument, or -1 with the error in the result; *INFORMATION 1 for
// "-information".
struct dnlRequest;
int dclDownloadOptions(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], dnlRequest* req, int* information);

// ---- Data and symbol commands ----
int dclCmdAddress(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdAssemble(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdErrMesg(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdHelp(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdInspect(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdJump(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdMap(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdMemory(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdModule(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdRegister(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdVersion(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdWatch(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdWhere(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);

// ---- Break, trace, timer, coverage and diagnostic commands ----
int dclCmdBreakpoint(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdXtrace(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdXtime(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdXcoverage(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdDftest(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);
int dclCmdIe(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);

// ---- Console and tool windows ----
// The script path (UTF-8) of the next tool window, null when none.
void dclSetToolScript(const char* path);
const char* dclGetToolScript();
void dclFreeToolScript();
// The placement of the next tool window; 0 from the getter when empty.
void dclSetToolRect(const RECT* rect);
int dclGetToolRect(RECT* out);
void dclClearToolRect();
// While set, the console ignores a close request (a debugger reset's Close All).
void dclSetConsoleKeep(int on);
// Opens the console, or a tool window for the pending script (minimised
// with MINIMIZED 1): the window, or null.
class CWnd;
CWnd* dclRestoreConsoles(int minimized);
// The main frame's Tools command: the tool script NAME beside the program.
int dclOpenTool(const char* name);
// The sections "Console" and "ExtWin" of the project file.
struct prjKeyCtx;
int dclSaveConsoles(prjKeyCtx* ctx);
int dclLoadConsoles(prjKeyCtx* ctx);
// TEXT on the console's error channel (its prompt shown again): the Tcl
// code; -1 when no console is open.
int dclConsolePutError(const char* text);

// ---- winsend among this process's interpreters ----
int Winsend_Init(Tcl_Interp* interp);
