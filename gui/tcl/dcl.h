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

// ---- Interpreter lifecycle and hooks ----

// The record attached to every interpreter under "data".
struct dclInterpRec {
    int32_t ready;            // 1 once the interpreter's window is complete
    int32_t delivered;        // the GUI message last delivered to a waiting command
    int32_t waitDepth;        // commands between dclCmdBegin and dclCmdWait
    int32_t lastMessage;      // the GUI message the console received last
    Tcl_Interp* waitingInterp; // holds the trace on "_dcl_done" while a command waits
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
void dclCmdBegin(Tcl_Interp* interp);
void dclCmdWait(Tcl_Interp* interp, int message);
void dclCmdAbort(Tcl_Interp* interp);
LRESULT dclNotifyFrame(Tcl_Interp* interp, HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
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

// ---- winsend among this process's interpreters ----
int Winsend_Init(Tcl_Interp* interp);
