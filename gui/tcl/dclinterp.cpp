// The main interpreter: creation, the common set-up of every interpreter,
// the pump timer, the evaluation functions and the hook procedures.
#include "dcl.h"

#include "res/tcl_ids.h"

#include "app/app.h"
#include "app/mdiwnd.h"

#include <tk.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Null until dclInitMain creates it and again after dclShutdown. The evaluation functions call
// dclInitMain first, so the interpreter appears on first use.
Tcl_Interp* g_main = nullptr;
Tcl_Interp* g_console = nullptr;
UINT_PTR g_timer = 0;
bool g_staticRegistered = false;

const char* const kHooks[] = {"BeforeDownload", "AfterDownload", "AfterCpuReset", "BeforeCpuRun",
                              "AfterCpuStop"};

bool tclEnabled() {
    appStartOptions o;
    appGetStartOptions(1, &o);
    return o.tcl != 0;
}

// Tcl calls this when the interpreter is deleted. The record comes from Tcl_AttemptAlloc, so it
// has to go back through Tcl_Free.
void freeRec(ClientData data, Tcl_Interp*) {
    Tcl_Free(static_cast<char*>(data));
}

// One event a tick, and TCL_DONT_WAIT so that the GUI's message loop is not held up when Tcl has
// nothing to do.
void CALLBACK pumpTimer(HWND, UINT, UINT_PTR, DWORD) {
    Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
}

// "exit" closes the console or tool window, never the program.
int exitCmd(ClientData, Tcl_Interp* interp, int, const char**) {
    // Posted, not sent: the command returns to Tcl before the window handles the close.
    if (HWND w = dclFirstConsoleWnd()) PostMessageA(w, WM_CLOSE, 0, 0);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// "puts" without a console writes nowhere.
void nullStdChannels(Tcl_Interp* interp) {
    Tcl_Channel ch = Tcl_OpenFileChannel(interp, "/dev/null", "w", 0644);
    if (!ch) return;
    Tcl_RegisterChannel(interp, ch);
    Tcl_SetStdChannel(ch, TCL_STDOUT);
    Tcl_SetStdChannel(ch, TCL_STDERR);
}

void findExecutable() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    Tcl_FindExecutable(exe);
}

} // namespace

HWND dclFirstConsoleWnd() {
    HWND client = appMdiClient();
    if (!client) return HWND{};
    // Children come in Z order, so the topmost active console wins. Windows without a permanent
    // CWnd give null and are passed over.
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        auto* f = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(w));
        if (f && f->GetKind() == MDI_KIND_TCLCONSOLE && f->GetMode() == MDI_MODE_ACTIVE) return w;
    }
    return HWND{};
}

int dclInitInterp(Tcl_Interp* interp) {
    findExecutable();
    Tcl_Init(interp);
    // Static packages are registered for the whole process, hence once. "load {} Winsend" then
    // finds the code without a library file.
    if (!g_staticRegistered) {
        g_staticRegistered = true;
        Tcl_StaticPackage(nullptr, "Winsend", Winsend_Init, nullptr);
        Tcl_StaticPackage(nullptr, "Tk", Tk_Init, Tk_SafeInit);
    }
    Tcl_Eval(interp, "package ifneeded winsend 1.0 {load {} Winsend}");
    if (Tcl_Eval(interp, "info library") == TCL_OK) {
        const std::string lib = Tcl_GetStringResult(interp);
        const int rc = dclEvalWordsIn(interp, {"source", (lib + "/init.tcl").c_str()});
        if (rc != TCL_OK) {
            AfxMessageBox("cannot initialize Tcl/Tk", MB_OK);
            return rc;
        }
        int major = 0, minor = 0;
        // The version is read from the last three characters: "/usr/lib/tcl8.6" gives 8 and 6, and
        // the Tk path below becomes "/usr/lib/tk8.6". Leaving here attaches no record, so
        // dclGetRec falls back for this interpreter.
        if (lib.size() < 3 || sscanf(lib.c_str() + lib.size() - 3, "%d.%d", &major, &minor) != 2 ||
            major < 8)
            return 1;
        const std::string tkLib = lib.substr(0, lib.rfind('/') + 1) + "tk" + std::to_string(major) + "." +
                                  std::to_string(minor);
        Tcl_SetVar(interp, "tk_library", tkLib.c_str(), TCL_GLOBAL_ONLY);
        // Without a display the interpreter stays without Tk.
        const char* display = getenv("DISPLAY");
        // Tk's own main window stays hidden (and takes no focus).
        if (display && *display && Tk_Init(interp) == TCL_OK) Tcl_Eval(interp, "wm withdraw .; lower .");
    }
    Tcl_ResetResult(interp);
    auto* rec = reinterpret_cast<dclInterpRec*>(Tcl_AttemptAlloc(sizeof(dclInterpRec)));
    if (!rec) return -1;
    *rec = dclInterpRec{0, 1, 0, 0, nullptr, 0};
    // From here the interpreter owns the record, and dclGetRec finds it under the same key "data".
    Tcl_SetAssocData(interp, "data", freeRec, rec);
    return 0;
}

void dclInitMain() {
    if (g_main || !tclEnabled()) return;
    findExecutable();
    Tcl_SetServiceMode(TCL_SERVICE_ALL);
    g_main = Tcl_CreateInterp();
    dclInitInterp(g_main);
    nullStdChannels(g_main);
    Tcl_CreateCommand(g_main, "exit", exitCmd, nullptr, nullptr);
    if (appIsJapaneseUi()) Tcl_SetVar2(g_main, "env", "LANG", "ja_JP", TCL_GLOBAL_ONLY);
    dclPkgInit(g_main);
    Tcl_PkgRequire(g_main, "winsend", nullptr, 0);
    // The main interpreter got its commands by the direct call above; this lets other interpreters
    // get them with "load {} MvCmd".
    Tcl_StaticPackage(nullptr, "MvCmd", dclPkgInit, nullptr);
    Tcl_ResetResult(g_main);
    // A timer without a window gets its number from the system, so the returned value is the one
    // KillTimer needs.
    g_timer = SetTimer(HWND{}, IDT_TCL_PUMP, TCL_PUMP_MS, pumpTimer);
}

Tcl_Interp* dclMainInterp() {
    return g_main;
}

int dclSourceFile(const char* path) {
    // A missing file answers 0, the value of TCL_OK, and does not create the interpreter.
    if (!tclEnabled() || !path || access(path, F_OK) != 0) return 0;
    dclInitMain();
    return Tcl_EvalFile(g_main, path);
}

int dclEval(const char* text) {
    if (!tclEnabled()) return 0;
    dclInitMain();
    return dclEvalIn(g_main, text);
}

int dclEvalIn(Tcl_Interp* interp, const char* text) {
    if (!tclEnabled() || !interp || !text) return 0;
    return Tcl_EvalEx(interp, text, -1, 0);
}

int dclEvalWords(std::initializer_list<const char*> words) {
    if (!tclEnabled()) return 0;
    dclInitMain();
    return dclEvalWordsIn(g_main, words);
}

// The words go to the command unparsed, so spaces, "$" or brackets in a path need no quoting. A
// null word becomes an empty one.
int dclEvalWordsIn(Tcl_Interp* interp, std::initializer_list<const char*> words) {
    if (!tclEnabled() || !interp || words.size() == 0) return 0;
    std::vector<Tcl_Obj*> objv;
    for (const char* w : words) {
        objv.push_back(Tcl_NewStringObj(w ? w : "", -1));
        // The references keep the words alive while the command runs; they are dropped after it,
        // whatever it returned.
        Tcl_IncrRefCount(objv.back());
    }
    const int rc = Tcl_EvalObjv(interp, int(objv.size()), objv.data(), 0);
    for (Tcl_Obj* o : objv)
        Tcl_DecrRefCount(o);
    return rc;
}

const char* dclGetVar(const char* name, int flags) {
    if (!tclEnabled()) return nullptr;
    dclInitMain();
    return Tcl_GetVar(g_main, name, flags);
}

// An undefined hook counts as success. An error goes to the console, and to a message box only
// when the console answers a negative value.
int dclRunHook(const char* hook) {
    if (!tclEnabled()) return 0;
    dclInitMain();
    if (dclEvalWordsIn(g_main, {"info", "procs", hook}) != TCL_OK || !*Tcl_GetStringResult(g_main)) {
        Tcl_ResetResult(g_main);
        return TCL_OK;
    }
    const int rc = dclEvalWordsIn(g_main, {hook});
    if (rc == TCL_ERROR) {
        const std::string text = Tcl_GetStringResult(g_main);
        if (dclConsolePutError((std::string(hook) + ": " + text).c_str()) < 0)
            MessageBoxA(appMainWnd(), text.c_str(), hook, MB_OK | MB_ICONWARNING);
    }
    return rc;
}

void dclRemoveHooks() {
    // Renaming to {} deletes the procedure; "catch" swallows the error for a hook that was not
    // defined.
    for (const char* hook : kHooks)
        dclEval((std::string("catch {rename ") + hook + " {}}").c_str());
}

Tcl_Interp* dclGetConsoleInterp() {
    return g_console;
}

void dclSetConsoleInterp(Tcl_Interp* interp) {
    g_console = interp;
}

void dclShutdown() {
    if (!tclEnabled()) return;
    // The timer stops first, so no tick enters Tcl during the teardown.
    if (g_timer) KillTimer(HWND{}, g_timer);
    g_timer = 0;
    if (!g_main) return;
    // This needs the main interpreter's "winsend" command, so it precedes the deletion.
    Tcl_Eval(g_main, "foreach I [winsend interps] {winsend send $I {catch {destroy .}}}");
    // The null channels close with the interpreter; a later one gets new ones.
    Tcl_SetStdChannel(nullptr, TCL_STDOUT);
    Tcl_SetStdChannel(nullptr, TCL_STDERR);
    Tcl_DeleteInterp(g_main);
    g_main = nullptr;
}
