// The Tcl console and the tool windows: MDI windows of kind 14 that embed
// a Tk toplevel of their own interpreter, their commands "exit" and "mdi",
// and their sections of the project file.
#include "dcl.h"
#include "dclwnd.h"

#include "res/tcl_ids.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/help.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "session/kif.h"
#include "util/utl.h"

#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include <tk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// dclSaveConsoles and dclLoadConsoles both use these numbers, so a change must suit project files
// already written. The S_ values select sections; T_DCLET is the indexed key of a tool's script,
// T_LINE the key of the entry count.
enum : int { S_CONSOLE = 39, S_EXTWIN = 41, T_DCLET = 5450, T_LINE = 4265 };

// The script of the next tool window to open, in UTF-8. Non-null makes dclRestoreConsoles and
// Embed build a tool window instead of the console. Owned here and allocated with Tcl_Alloc.
char* g_toolScript = nullptr;
RECT g_toolRect{};
int g_keep = 0;
std::vector<dclToolWndRec> g_tools;
// Kept by the constructor and destructor; a CTclWnd found by other means is looked up here before
// its Tk members are used.
std::set<CTclWnd*> g_windows;
bool g_clickHandler = false;

// Cuts the executable's path at the last slash: "/opt/dbg/gui" gives "/opt/dbg". Without a slash
// the result is the current directory.
std::string programFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string s = exe;
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

// Pads to at least eight digits: 0x3A00007 becomes "0x03A00007", a form that Tk's -use option
// reads as a window id.
std::string hexHandle(uintptr_t v) {
    char t[32];
    snprintf(t, sizeof t, "0x%08lX", static_cast<unsigned long>(v));
    return t;
}

// Tk reads its own keys once the X focus is in its window.
void giveXFocus(Tk_Window tk, uintptr_t window) {
    if (!tk || !window) return;
    Display* d = Tk_Display(tk);
    // With no procedure given, Tk ignores X errors raised until the handler is deleted. The window
    // may be gone or not viewable by now, and XSetInputFocus then raises an error that would
    // otherwise end the program.
    Tk_ErrorHandler h = Tk_CreateErrorHandler(d, -1, -1, -1, nullptr, nullptr);
    // Tk hears the focus on the toplevel's wrapper, the parent of its window.
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window target = Window(window);
    if (XQueryTree(d, target, &root, &parent, &kids, &n)) {
        if (kids) XFree(kids);
        // A window directly below the root has no wrapper to aim at, so it takes the focus itself.
        if (parent && parent != root) target = parent;
    }
    XSetInputFocus(d, target, RevertToParent, CurrentTime);
    // The request would otherwise wait in Xlib's buffer; the sync sends it and lets the server
    // work through it.
    XSync(d, False);
    Tk_DeleteErrorHandler(h);
}

// The ancestors of an embedded window up to the screen's root: the
// toolkit's windows that hold the X focus when it is not Tk's.
std::vector<Window> ancestorsOf(Display* d, Window w) {
    std::vector<Window> out;
    // The list starts with the parent, not with w itself, and runs outwards. The limit of 32
    // levels bounds the number of server round trips.
    for (int depth = 0; w && depth < 32; ++depth) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) break;
        if (kids) XFree(kids);
        if (!parent || parent == root) break;
        out.push_back(parent);
        w = parent;
    }
    return out;
}

// Null when no child is active or when the active child is a window of another type.
CTclWnd* activeTclWnd() {
    CMvFrmCore* core = frmCore();
    return core ? dynamic_cast<CTclWnd*>(core->GetActiveChild()) : nullptr;
}

// For the test probe: the window that Tk gives the keys of the active
// console or tool window ("focus"), empty while Tk does not hold the X focus.
std::string activeTkFocus() {
    CTclWnd* w = activeTclWnd();
    if (!w || !g_windows.count(w) || !w->m_interp || !w->m_tk) return "";
    // The probe may ask at any moment, so the interpreter's own result and error state are put
    // aside. The answer is copied to out before the restore, which replaces the result.
    Tcl_InterpState kept = Tcl_SaveInterpState(w->m_interp, TCL_OK);
    std::string out;
    if (Tcl_Eval(w->m_interp, "focus") == TCL_OK) out = Tcl_GetStringResult(w->m_interp);
    Tcl_RestoreInterpState(w->m_interp, kept);
    return out;
}

// A click into an embedded window activates its MDI window; the focus that
// the toolkit or a window manager gives back to the main window goes on to
// the active console or tool window.
int clickProc(ClientData, XEvent* ev) {
    // The two virtual details report a focus that merely passes through an ancestor on its way to
    // a window inside it. giveXFocus causes such events itself; reacting to them would post
    // WM_TCL_XFOCUS again and again. Returning 0 leaves the event to Tk's normal handling.
    if (ev->type == FocusIn && ev->xfocus.detail != NotifyVirtual &&
        ev->xfocus.detail != NotifyNonlinearVirtual) {
        CTclWnd* w = activeTclWnd();
        if (w && w->m_embedded && g_windows.count(w) &&
            std::find(w->m_ancestors.begin(), w->m_ancestors.end(), ev->xfocus.window) !=
                w->m_ancestors.end())
            ::PostMessageA(w->m_hWnd, WM_TCL_XFOCUS, 0, 0);
        return 0;
    }
    if (ev->type != ButtonPress) return 0;
    for (CTclWnd* w : g_windows) {
        if (!w->m_tk || !w->m_interp) continue;
        Tk_Window hit = Tk_IdToWindow(ev->xany.display, ev->xbutton.window);
        // Tool windows share the path ".dcl" in separate interpreters, so the path alone does not
        // tell whose window was hit.
        if (!hit || Tk_Interp(hit) != w->m_interp) continue;
        const std::string path = Tk_PathName(hit);
        // Accepts the toplevel and its descendants. The added dot matters: for ".dcl", ".dcl.text"
        // matches while ".dclx" does not.
        if (path != w->m_path && path.rfind(w->m_path + ".", 0) != 0) continue;
        if (const HWND client = appMdiClient())
            SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
        giveXFocus(w->m_tk, w->m_embedded);
        break;
    }
    return 0;
}

// Posts the close instead of closing at once, because the calling script still runs in the
// interpreter that OnDestroy deletes. Commands after "exit" in the same script therefore still
// run, and OnClose may refuse the request.
int exitCmd(ClientData data, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    PostMessageA(static_cast<CTclWnd*>(data)->m_hWnd, WM_CLOSE, 0, 0);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Handles "mdi title name" and "mdi geometry ?x y? width height". Both need at least one argument
// after the subcommand, hence the test for three words.
int mdiCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* w = static_cast<CTclWnd*>(data);
    const char* sub = objc >= 3 ? Tcl_GetString(objv[1]) : "";
    if (objc < 3 || (strcmp(sub, "title") != 0 && strcmp(sub, "geometry") != 0)) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return TCL_ERROR;
    }
    if (strcmp(sub, "title") == 0) {
        if (objc != 3) {
            Tcl_WrongNumArgs(interp, 1, objv, "title title_name");
            return TCL_ERROR;
        }
        // findConsole looks for a CTclWnd with the title "Console", so a tool window of that name
        // could be taken for the console.
        if (strcasecmp(Tcl_GetString(objv[2]), "Console") == 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("A reserved name.", -1));
            return TCL_ERROR;
        }
        Tcl_DString ds;
        // Tcl holds strings in UTF-8; the null encoding stands for the system's, which the window
        // text is given in.
        Tcl_UtfToExternalDString(nullptr, Tcl_GetString(objv[2]), -1, &ds);
        w->SetWindowText(Tcl_DStringValue(&ds));
        Tcl_DStringFree(&ds);
        return TCL_OK;
    }
    RECT pending;
    // Embed clears the rectangle only after it has sourced the tool's script, so a "mdi geometry"
    // run while the script loads succeeds without effect. Its arguments are not checked in that
    // case.
    if (dclGetToolRect(&pending)) return TCL_OK; // the project's placement wins
    int v[4] = {};
    const int n = objc - 2;
    bool ok = n == 2 || n == 4;
    // ok is false for any count but 2 or 4, which also keeps the loop inside v.
    for (int i = 0; ok && i < n; ++i)
        ok = Tcl_GetIntFromObj(nullptr, objv[2 + i], &v[i]) == TCL_OK;
    if (!ok) {
        Tcl_ResetResult(interp);
        Tcl_WrongNumArgs(interp, 1, objv, "geometry ?x y? width height");
        return TCL_ERROR;
    }
    // The size is in the last two values: "geometry 300 200" has n = 2 and takes cx = v[0] = 300,
    // cy = v[1] = 200. "geometry 10 20 300 200" has n = 4 and takes x = 10, y = 20, cx = v[2], cy
    // = v[3].
    int x = v[0], y = v[1], cx = v[n - 2], cy = v[n - 1];
    if (n == 2) {
        RECT r{};
        ::GetWindowRect(w->m_hWnd, &r);
        POINT p{LONG(r.left & 0x7FFFFFFF), LONG(r.top & 0x7FFFFFFF)};
        // GetWindowRect gives screen coordinates, while MoveWindow places a child relative to its
        // parent's client area.
        if (const HWND client = appMdiClient()) ::ScreenToClient(client, &p);
        x = p.x, y = p.y;
    }
    ::MoveWindow(w->m_hWnd, x, y, cx, cy, TRUE);
    return TCL_OK;
}

// "%s() at %s:%d", "at %s+%#x", "at %s" or "at %#x": where the target stopped.
std::string stopPlace(uint32_t pc) {
    // Goes from the most exact answer to the least: source line, then symbol with offset, then the
    // bare address. The lookups report success with 0.
    const uint32_t prog = kifAddrToProg(pc);
    char file[SYM_NAME_MAX] = {}, func[SYM_NAME_MAX] = {};
    uint16_t line = 0;
    char text[32];
    if (SymGetLine(prog, pc, file, func, &line) == 0) {
        const char* f = func[0] == '_' && func[1] ? func + 1 : func;
        return std::string(f) + "() at " + file + ":" + std::to_string(line);
    }
    char sym[SYM_NAME_MAX] = {};
    uint32_t offset = 0;
    if (SymGetOffset(prog, pc, sym, &offset) == 0 && sym[0]) {
        if (!offset) return std::string("at ") + sym;
        // An offset of 18 is added as "+0x12"; an offset of 0 has returned above without a suffix.
        snprintf(text, sizeof text, "+%#x", offset);
        return std::string("at ") + sym + text;
    }
    snprintf(text, sizeof text, "at %#x", pc);
    return text;
}

CTclWnd* findConsole() {
    const HWND client = appMdiClient();
    if (!client) return nullptr;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char title[64] = {};
        GetWindowTextA(h, title, sizeof title);
        if (strcmp(title, "Console") != 0) continue;
        // The title alone is not enough, since another kind of window may bear it; the search goes
        // on when the cast fails.
        if (auto* w = dynamic_cast<CTclWnd*>(CWnd::FromHandlePermanent(h))) return w;
    }
    return nullptr;
}

} // namespace

// A handler is not told its message number, so OnGuiNote takes it as a template argument and hands
// it to dclOnGuiMessage. The number must therefore be the same in both places of an entry.
// WM_FR_AFTERSTOP has a handler of its own that ends with the same call.
BEGIN_MESSAGE_MAP(CTclWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_COMMAND(ID_FILE_CLOSE, OnClose)
ON_WM_SIZE()
ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgndMsg)
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_ACTIVATEVIEW, OnActivateViewMsg)
ON_WM_INITMENU()
ON_COMMAND(ID_FILE_SAVEAS, OnFileSaveAs)
ON_COMMAND(ID_HELP_CURRENT, OnHelpKey)
ON_MESSAGE(WM_FR_SAVEPLACEMENT, OnSavePlacementMsg)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStop)
ON_MESSAGE(WM_FR_PRJLOADED, OnGuiNote<WM_FR_PRJLOADED>)
ON_MESSAGE(WM_FR_EVTCHANGED, OnGuiNote<WM_FR_EVTCHANGED>)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnGuiNote<WM_FR_EVTCHANGED2>)
ON_MESSAGE(WM_FR_BEFORERUN, OnGuiNote<WM_FR_BEFORERUN>)
ON_MESSAGE(WM_FR_CPURESET, OnGuiNote<WM_FR_CPURESET>)
ON_MESSAGE(WM_FR_DBGRESET, OnGuiNote<WM_FR_DBGRESET>)
ON_MESSAGE(1341, OnGuiNote<1341>)
ON_MESSAGE(WM_FR_DBGOPTCHANGED, OnGuiNote<WM_FR_DBGOPTCHANGED>)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnGuiNote<WM_FR_AFTERDOWNLOAD>)
ON_MESSAGE(WM_FR_AFTERWRITEIN, OnGuiNote<WM_FR_AFTERWRITEIN>)
ON_MESSAGE(1360, OnGuiNote<1360>)
ON_MESSAGE(1361, OnGuiNote<1361>)
ON_MESSAGE(1362, OnGuiNote<1362>)
ON_MESSAGE(1363, OnGuiNote<1363>)
ON_MESSAGE(1364, OnGuiNote<1364>)
ON_MESSAGE(1365, OnGuiNote<1365>)
ON_MESSAGE(1366, OnGuiNote<1366>)
ON_MESSAGE(WM_FR_SYMRESET, OnGuiNote<WM_FR_SYMRESET>)
ON_MESSAGE(1630, OnGuiNote<1630>)
END_MESSAGE_MAP()

CTclWnd::CTclWnd() : CMdiWndBase(MDI_KIND_TCLCONSOLE) {
    g_windows.insert(this);
}

CTclWnd::~CTclWnd() {
    g_windows.erase(this);
}

// m_path is empty until Embed sets it, so the answer is false for both kinds of window before
// that.
bool CTclWnd::IsTool() const {
    return m_path == ".dcl";
}

void CTclWnd::FailCreate(const char* text) {
    // Callers pass the interpreter's own result as text, so it is shown before the destroy script
    // below replaces that result.
    if (text && *text) AfxMessageBox(std::string(text).c_str(), MB_OK | MB_ICONEXCLAMATION);
    const std::string destroy = "catch {destroy " + m_path + "}";
    dclEvalIn(m_interp, destroy.c_str());
    m_tk = nullptr;
    m_embedded = 0;
    // The window goes without the console's farewell to the Tk programs.
    Tcl_DeleteInterp(m_interp);
    // OnDestroy skips its whole Tcl part when it finds no interpreter.
    m_interp = nullptr;
}

int CTclWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    dclInitMain();
    if (!dclMainInterp()) return -1;
    m_interp = Tcl_CreateInterp();
    if (dclInitInterp(m_interp) != 0) return -1;
    // Replaces Tcl's built-in "exit", which would end the whole program. Both commands hold this
    // as client data, so the interpreter must not outlive the object.
    Tcl_CreateObjCommand(m_interp, "exit", exitCmd, this, nullptr);
    Tcl_CreateObjCommand(m_interp, "mdi", mdiCmd, this, nullptr);
    return 0;
}

// The toolkit gives the window its native window once it exists: the Tk
// toplevel is embedded then.
int CTclWnd::Embed() {
    const std::string h = hexHandle(MvxNativeWindowId(m_hWnd));
    const char* tool = dclGetToolScript();
    if (tool) {
        m_path = ".dcl";
        // Copied because g_toolScript is freed further down, while the project file still needs
        // the script's path later.
        m_script = tool;
        dclEvalWordsIn(m_interp, {"toplevel", m_path.c_str(), "-use", h.c_str()});
        dclEvalIn(m_interp, "load {} MvCmd; package require winsend");
    } else {
        m_path = ".tk1";
        // No toplevel command is issued on this branch: the handle is passed in winhwnd, which
        // must be set before console.tcl is sourced.
        dclEvalWordsIn(m_interp, {"set", "winhwnd", h.c_str()});
        dclEvalIn(m_interp, "load {} MvCmd");
        const std::string shim = programFolder() + "/dbgtcl/console.tcl";
        if (dclEvalWordsIn(m_interp, {"source", shim.c_str()}) != TCL_OK) {
            FailCreate(Tcl_GetStringResult(m_interp));
            return -1;
        }
    }
    // Null when the interpreter has no Tk or its main window is already gone. Embed then still
    // returns 0, but m_tk and m_embedded stay unset and the focus and size code leaves Tk alone.
    if (Tk_MainWindow(m_interp)) {
        m_tk = Tk_NameToWindow(m_interp, m_path.c_str(), Tk_MainWindow(m_interp));
        dclEvalIn(m_interp, "update");
        int id = 0;
        if (dclEvalWordsIn(m_interp, {"winfo", "id", m_path.c_str()}) == TCL_OK &&
            Tcl_GetInt(nullptr, Tcl_GetStringResult(m_interp), &id) == TCL_OK) {
            // The tool's script runs once ".dcl" exists, so it can fill that toplevel at once.
            // m_embedded is still 0 meanwhile, which keeps WindowProc from passing focus or paint
            // messages on to Tk.
            if (tool && dclEvalWordsIn(m_interp, {"source", m_script.c_str()}) != TCL_OK) {
                FailCreate(Tcl_GetStringResult(m_interp));
                dclFreeToolScript();
                return -1;
            }
            // The step through unsigned keeps an id with the top bit set from being sign-extended
            // to 64 bits.
            m_embedded = uintptr_t(unsigned(id));
            if (tool) {
                g_tools.push_back({m_script, m_interp, m_hWnd});
                dclFreeToolScript();
                dclClearToolRect();
            } else {
                dclSetConsoleInterp(m_interp);
            }
            dclGetRec(m_interp)->ready = 1;
            // Focus changes of the toolkit's windows reach the handler below.
            Display* d = Tk_Display(m_tk);
            m_ancestors = ancestorsOf(d, Window(m_embedded));
            Tk_ErrorHandler eh = Tk_CreateErrorHandler(d, -1, -1, -1, nullptr, nullptr);
            // X keeps a separate event mask for each client connection. The selection is made on
            // Tk's display, so these events arrive in Tk's event loop, where clickProc sees them.
            for (Window a : m_ancestors)
                XSelectInput(d, a, FocusChangeMask);
            Tk_DeleteErrorHandler(eh);
            // One generic handler serves all the windows, as clickProc searches g_windows itself;
            // a second one would handle each event twice.
            if (!g_clickHandler) {
                Tk_CreateGenericHandler(clickProc, nullptr);
                mvxProbeValue("tkfocus", activeTkFocus);
                g_clickHandler = true;
            }
            // Size messages that came before m_tk was set did not reach the toplevel, so the
            // present size is applied here.
            RECT r{};
            ::GetClientRect(m_hWnd, &r);
            OnSize(SIZE_RESTORED, r.right - r.left, r.bottom - r.top);
            // The window may have received the focus while m_embedded was still 0, when WindowProc
            // did not pass it on.
            if (::GetFocus() == m_hWnd) ::PostMessageA(m_hWnd, WM_TCL_XFOCUS, 0, 0);
        }
    }
    Tcl_ResetResult(m_interp);
    return 0;
}

// A nonzero g_keep refuses the close. The console's request uses it up, so the next one goes
// through; a tool window's request is refused as well but leaves the flag set.
void CTclWnd::OnClose() {
    const bool tool = IsTool(); // the object is gone once the window closed
    if (!g_keep) {
        // The embedded toplevel goes with the window (WM_DESTROY).
        if (!tool) guiSaveDlgPlacement(m_hWnd, TCL_CONSOLE_PLACEMENT);
        CMdiWndBase::OnClose();
    }
    if (!tool) g_keep = 0;
}

void CTclWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    // A minimised window has no useful client area: neither Tk's size nor the console's saved
    // placement may be taken from it.
    if (type == SIZE_MINIMIZED) return;
    if (m_tk) {
        RECT r{};
        ::GetClientRect(m_hWnd, &r);
        Tk_MoveResizeWindow(m_tk, 0, 0, r.right - r.left, r.bottom - r.top);
        const std::string geo =
            std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
        // The call above changes the X window; this tells Tk's geometry management the same size,
        // for example "640x480", so that the toplevel does not go back to the size its widgets ask
        // for.
        dclEvalWordsIn(m_interp, {"wm", "geometry", m_path.c_str(), geo.c_str()});
    }
    if (!IsTool()) guiSaveDlgPlacement(m_hWnd, TCL_CONSOLE_PLACEMENT);
}

// Tk's toplevel fills the client area, so no background is drawn beneath it.
LRESULT CTclWnd::OnEraseBkgndMsg(WPARAM, LPARAM) {
    return 0;
}

void CTclWnd::OnDestroy() {
    if (!IsTool()) SavePlacement();
    if (m_interp) {
        // The toplevel is destroyed while its interpreter still exists. The members are cleared
        // right after it, so that messages arriving during the rest of the teardown no longer
        // reach Tk through them.
        const std::string destroy = "catch {destroy " + m_path + "}";
        dclEvalIn(m_interp, destroy.c_str());
        m_tk = nullptr;
        m_embedded = 0;
        // The tool windows go with the console; interpreters without Tk
        // (tkcon's own) are not asked to close a main window.
        if (!IsTool())
            for (const dclToolWndRec& t : g_tools)
                ::PostMessageA(t.wnd, WM_CLOSE, 0, 0);
        if (!IsTool())
            dclEval("foreach I [winsend interps] "
                    "{winsend send $I {if {[info commands destroy] ne {}} {catch {destroy .}}}}");
        Tcl_DeleteInterp(m_interp);
        // The pointer is only compared here, not followed, as the interpreter has just been
        // deleted. A newer console's interpreter would stay registered.
        if (!IsTool() && dclGetConsoleInterp() == m_interp) dclSetConsoleInterp(nullptr);
        // erase invalidates the iterator, so the loop must end there; a window has at most one
        // entry, and the console has none.
        for (auto it = g_tools.begin(); it != g_tools.end(); ++it)
            if (it->wnd == m_hWnd) {
                g_tools.erase(it);
                break;
            }
        m_interp = nullptr;
    }
    CMdiWndBase::OnDestroy();
}

LRESULT CTclWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    // The toolkit's own handling comes first; focus it sets there would otherwise take the keys
    // away from Tk again.
    const LRESULT r = Default();
    const bool active = HWND(uint32_t(lp)) == m_hWnd;
    guiActivateMdiWnd(m_hWnd, HWND{}, HWND(uint32_t(wp)));
    if (active) giveXFocus(m_tk, m_embedded);
    return r;
}

// The main window active again (a window manager gave it the focus): the
// embedded window takes it over once the toolkit is done.
LRESULT CTclWnd::OnActivateViewMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = CMdiWndBase::OnActivateView(wp, lp);
    if (LOWORD(wp) != WA_INACTIVE && m_embedded) ::PostMessageA(m_hWnd, WM_TCL_XFOCUS, 0, 0);
    return r;
}

void CTclWnd::OnInitMenu(CMenu* menu) {
    CMdiWndBase::OnInitMenu(menu);
    // The menu can be null, in which case the main window's menu is used. The items are greyed
    // after the base handler, so that its settings do not undo this.
    const HMENU m = menu ? menu->m_hMenu : ::GetMenu(appMainWnd());
    for (UINT id : {UINT(ID_JUMP_SOURCE), UINT(ID_JUMP_ASSEMBLE), UINT(ID_JUMP_MEMORY)})
        EnableMenuItem(m, id, MF_BYCOMMAND | MF_GRAYED);
}

void CTclWnd::OnFileSaveAs() {
    // Saving goes through the "tkcon" command of the console, which a tool window does not get
    // from Embed.
    if (IsTool() || !m_interp) return;
    char path[MAX_PATH] = "";
    if (!fdlgChooseFile(FDLG_CONSOLE, FALSE, path, sizeof path)) return;
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(nullptr, path, -1, &ds);
    dclEvalWordsIn(m_interp, {"tkcon", "save", Tcl_DStringValue(&ds), "all"});
    Tcl_DStringFree(&ds);
}

void CTclWnd::OnHelpKey() {
    helpShowError(m_hWnd, TCL_HELP_CONTEXT, 0);
}

LRESULT CTclWnd::OnSavePlacementMsg(WPARAM wp, LPARAM lp) {
    // Tool windows are saved one by one in dclSaveConsoles, so they must not overwrite the
    // placement kept for the console.
    if (IsTool()) return 0;
    return CMdiWndBase::OnSavePlacement(wp, lp);
}

LRESULT CTclWnd::OnAfterStop(WPARAM wp, LPARAM lp) {
    const uint32_t word = uint32_t(wp);
    // Bits 8 to 15 of wp hold the cause of the stop: 0x0300 gives 3. With 0 nothing is printed,
    // but the notification at the end is still sent. lp carries the address.
    if ((word >> 8) & 0xFF) {
        CString cause;
        cause.LoadString(UINT(stbBreakCauseStrId((word >> 8) & 0xFF)));
        const std::string place = stopPlace(uint32_t(lp));
        if (m_interp) {
            dclEvalWordsIn(m_interp, {"tkcon", "prompt"});
            // One word of "puts": an empty line, the cause and the place.
            const std::string echo =
                "\n" + std::string(static_cast<const char*>(cause)) + ", " + place;
            Tcl_Obj* words[2] = {Tcl_NewStringObj("puts", -1), Tcl_NewStringObj(echo.c_str(), -1)};
            // The list's string form quotes its words, so spaces, brackets or dollar signs in a
            // file or symbol name are printed rather than evaluated in the slave.
            Tcl_Obj* cmd = Tcl_NewListObj(2, words);
            Tcl_IncrRefCount(cmd);
            dclEvalWordsIn(m_interp, {"slave", "eval", Tcl_GetString(cmd)});
            // Dropping the one reference frees the list together with its words.
            Tcl_DecrRefCount(cmd);
            Tcl_ResetResult(m_interp);
        }
    }
    dclOnGuiMessage(m_interp, WM_FR_AFTERSTOP);
    return 0;
}

LRESULT CTclWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // m_embedded is nonzero only between a successful Embed and the teardown, so Tk is not called
    // outside that time. WM_TCL_XFOCUS is posted where the focus must move after the toolkit has
    // finished with the current message.
    if (m_embedded) {
        if (msg == WM_SETFOCUS || msg == WM_TCL_XFOCUS) giveXFocus(m_tk, m_embedded);
        if (msg == WM_PAINT) dclEvalIn(m_interp, "update idletasks");
    }
    return CMdiWndBase::WindowProc(msg, wp, lp);
}

void dclSetToolScript(const char* path) {
    // The old script is freed before the new one is copied, so path must not point into the string
    // that dclGetToolScript returned. Null just clears it.
    dclFreeToolScript();
    if (!path) return;
    g_toolScript = Tcl_Alloc(unsigned(strlen(path) + 1));
    memcpy(g_toolScript, path, strlen(path) + 1);
}

// The pointer holds until the next dclSetToolScript or dclFreeToolScript; null means that no tool
// is pending.
const char* dclGetToolScript() {
    return g_toolScript;
}

void dclFreeToolScript() {
    if (g_toolScript) Tcl_Free(g_toolScript);
    g_toolScript = nullptr;
}

void dclSetToolRect(const RECT* rect) {
    g_toolRect = rect ? *rect : RECT{};
}

int dclGetToolRect(RECT* out) {
    // No placement is pending when width and height are both zero, wherever the rectangle lies:
    // {10, 20, 10, 20} counts as none, {0, 0, 300, 200} as set. out is left untouched in the first
    // case.
    if (g_toolRect.left == g_toolRect.right && g_toolRect.top == g_toolRect.bottom) return 0;
    if (out) *out = g_toolRect;
    return 1;
}

void dclClearToolRect() {
    g_toolRect = RECT{};
}

void dclSetConsoleKeep(int on) {
    g_keep = on;
}

// This is the live list, not a copy: Embed appends to it and OnDestroy erases from it, so an
// iteration must not open or destroy tool windows.
const std::vector<dclToolWndRec>& dclGetToolList() {
    return g_tools;
}

CWnd* dclRestoreConsoles(int minimized) {
    if (!dclGetToolScript()) {
        // Without a pending script an existing console is brought to the front and returned, so no
        // second one is made. It is shown in normal state even if minimized is 1.
        if (CTclWnd* c = findConsole()) {
            c->ShowWindow(SW_SHOWNORMAL);
            ::SetWindowPos(c->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            if (const HWND client = appMdiClient())
                SendMessageA(client, WM_MDIACTIVATE, WPARAM(c->m_hWnd.v), 0);
            ::PostMessageA(c->m_hWnd, WM_TCL_XFOCUS, 0, 0);
            return c;
        }
    }
    std::string title;
    RECT rect{};
    const bool placed = dclGetToolScript() && dclGetToolRect(&rect);
    if (const char* tool = dclGetToolScript()) {
        Tcl_DString ds;
        Tcl_UtfToExternalDString(nullptr, tool, -1, &ds);
        char name[MAX_PATH * 2] = {};
        if (Tcl_DStringLength(&ds) < MAX_PATH) utlSplitPath(Tcl_DStringValue(&ds), nullptr, name);
        Tcl_DStringFree(&ds);
        title = name;
        // "watch.tcl" becomes "watch"; a name whose only dot comes first, such as ".tcl", is kept
        // whole.
        if (const size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
            title.resize(dot);
    }
    const bool tool = dclGetToolScript() != nullptr;
    auto* w = new CTclWnd;
    if (!w->CreateChild(0, placed ? &rect : nullptr, minimized == 1)) {
        delete w;
        if (tool) dclFreeToolScript();
        return nullptr;
    }
    // Set before Embed, which runs the script, so that a "mdi title" in the script has the last
    // word.
    if (tool) w->SetWindowText(title.c_str());
    if (w->Embed() != 0) {
        // The object goes with its window, so there is no delete here.
        w->DestroyWindow();
        return nullptr;
    }
    return w;
}

// The name comes without folder or extension: "watch" stands for dbgtcl/tools/watch.tcl below the
// program's folder. The result is that of the "extwin" command.
int dclOpenTool(const char* name) {
    const std::string path = programFolder() + "/dbgtcl/tools/" + name + ".tcl";
    return dclEvalWords({"extwin", path.c_str()});
}

// Returns -1 when there is no console to write to, otherwise the Tcl result code. As in
// OnAfterStop, the command is built as a list so that the text reaches "puts" as one word.
int dclConsolePutError(const char* text) {
    Tcl_Interp* console = dclGetConsoleInterp();
    if (!console || !dclFirstConsoleWnd()) return -1;
    dclEvalWordsIn(console, {"tkcon", "prompt"});
    Tcl_Obj* words[3] = {Tcl_NewStringObj("puts", -1), Tcl_NewStringObj("stderr", -1),
                         Tcl_NewStringObj(text ? text : "", -1)};
    Tcl_Obj* cmd = Tcl_NewListObj(3, words);
    Tcl_IncrRefCount(cmd);
    const int rc = dclEvalWordsIn(console, {"slave", "eval", Tcl_GetString(cmd)});
    Tcl_DecrRefCount(cmd);
    return rc;
}

int dclSaveConsoles(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    mdiGetSavedRect(MDI_KIND_TCLCONSOLE, &p.rect);
    CTclWnd* console = findConsole();
    // 3 records that no console is open; dclLoadConsoles opens none when it reads this value.
    p.showState = int16_t(console ? guiGetShowState(console->m_hWnd) : 3);
    if (int rc = prjWriteWndPlacement(ctx, S_CONSOLE, &p)) return rc;
    prjSetSection(ctx, S_EXTWIN);
    if (g_tools.empty()) return prjEndSection(ctx);
    BOOL zoomed = FALSE;
    CMDIChildWnd* active = nullptr;
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(appMainWnd())))
        active = frame->MDIGetActive(&zoomed);
    if (active && zoomed) active->ShowWindow(SW_RESTORE);
    unsigned written = 0;
    int rc = 0;
    for (const dclToolWndRec& t : g_tools) {
        // The icon state is read before the window is restored for measuring, since restoring
        // clears it; the window is minimised again below.
        const bool icon = IsIconic(t.wnd), max = IsZoomed(t.wnd);
        if (icon) ShowWindow(t.wnd, SW_RESTORE);
        RECT r{};
        GetWindowRect(t.wnd, &r);
        POINT a{r.left, r.top};
        if (const HWND client = appMdiClient()) ScreenToClient(client, &a);
        char geo[80];
        // Position in the MDI client area, then the size: a 300 by 200 window at 10, 20 gives "10,
        // 20, 300, 200".
        snprintf(geo, sizeof geo, "%d, %d, %d, %d", int(a.x), int(a.y), int(r.right - r.left),
                 int(r.bottom - r.top));
        Tcl_DString ds;
        Tcl_UtfToExternalDString(nullptr, t.script.c_str(), -1, &ds);
        rc = prjWriteIndexed(ctx, int(written), T_DCLET, Tcl_DStringValue(&ds));
        Tcl_DStringFree(&ds);
        if (!rc)
            rc = prjWriteIndexed(ctx, int(written), PRJS_WINDOW,
                                 icon  ? "Icon"
                                 : max ? "Max"
                                       : "Normal");
        if (!rc) rc = prjWriteIndexed(ctx, int(written), PRJS_GEOMETRY, geo);
        if (icon) ShowWindow(t.wnd, SW_MINIMIZE);
        if (rc) break;
        ++written;
    }
    const std::string n = std::to_string(written);
    // The count comes last and only if every entry was written; the section is ended in either
    // case and the first error is returned.
    if (!rc) rc = prjWriteTmpl(ctx, T_LINE, n.c_str());
    prjEndSection(ctx);
    return rc;
}

int dclLoadConsoles(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    if (prjReadWndPlacement(ctx, S_CONSOLE, &p) != 0) return 0;
    // Set before the console is opened below, so that the saved rectangle is already known when
    // the window is created.
    mdiSetSavedRect(MDI_KIND_TCLCONSOLE, &p.rect, 1);
    if (p.showState != 3) {
        // A script still pending would make dclRestoreConsoles open a tool window instead of the
        // console.
        dclFreeToolScript();
        dclRestoreConsoles(p.showState == 1 ? 1 : 0);
    }
    prjSetReadSection(ctx, S_EXTWIN);
    char text[PRJ_TEXT_MAX] = {};
    if (prjReadKey(ctx, T_LINE, text, sizeof text) != 0) return 0;
    // Text that is not a number gives 0, and no tool window is opened.
    const int lines = atoi(text);
    for (int i = 0; i < lines; ++i) {
        RECT r{};
        char geo[PRJ_TEXT_MAX] = {}, state[PRJ_TEXT_MAX] = {}, script[PRJ_TEXT_MAX] = {};
        prjReadIndexed(ctx, i, PRJS_GEOMETRY, geo);
        prjParseRect(geo, &r);
        prjReadIndexed(ctx, i, PRJS_WINDOW, state);
        const int show = prjParseShowState(state);
        // An entry without a script is skipped and the rest still load. The check precedes
        // dclSetToolRect, so a skipped entry leaves no placement behind.
        if (prjReadIndexed(ctx, i, T_DCLET, script) != 0 || !script[0]) continue;
        // Rectangle and script must both be set before dclRestoreConsoles, which takes them from
        // the globals. A rectangle still all zero counts as none.
        dclSetToolRect(&r);
        Tcl_DString ds;
        Tcl_ExternalToUtfDString(nullptr, script, -1, &ds);
        dclSetToolScript(Tcl_DStringValue(&ds));
        Tcl_DStringFree(&ds);
        dclRestoreConsoles(show == 1 ? 1 : 0);
    }
    return 0;
}
