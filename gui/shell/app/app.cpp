// The application object: command line, start options, UI language, the
// single instance, start-up and exit, and the message pump of long
// operations.
#include "addon.h"
#include "app.h"

#include "config/conftarget.h"

#include "dlgbase.h"
#include "frame.h"
#include "help.h"
#include "instance.h"
#include "mainfrm.h"
#include "pmlink.h"
#include "menustate.h"
#include "statusbar.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "session/lmlistdlg.h"
#include "stubs/stubs.h"

#include "dcl.h"
#include "util/dirwrite.h"
#include "util/hist.h"
#include "util/root.h"
#include "util/utl.h"
#include "wndhelp.h"
#include "wndkinds.h"

#include <cov_search.h>
#include <cov_survey.h>
#include <ccv_window.h>
#include <cov_window.h>
#include <fdlg_dialogs.h>
#include <src_frame.h>
#include <src_swbreak.h>
#include <src_tip.h>
#include <das_frame.h>
#include <mm_frame.h>
#include <mo_hooks.h>
#include <mm_rangeop.h>
#include <mm_search.h>
#include <trc_blocks.h>
#include <mvxcore.h>
#include <extopt.h>
#include <prjheader.h>
#include <prjrecent.h>
#include <rg_view.h>
#include <viewchar.h>
#include <windows.h>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <evl_listbox.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace {

appStartOptions g_opts;
int g_uiLang = 0; // 0 undecided, 1 Japanese, 2 English
HWND g_mainWnd{};
HWND g_mdiClient{};
HACCEL g_mainAccel{};
CMvApp* g_theApp = nullptr;

void copyText(char (&dst)[260], const char* src) {
    strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = 0;
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The next token at P (advanced past it and the blanks behind it).
std::string nextToken(const char*& p) {
    std::string tok;
    if (*p == '"') {
        const char* close = strchr(p + 1, '"');
        if (close && !(isgraph(static_cast<unsigned char>(close[1])))) {
            tok.assign(p + 1, close);
            p = close + 1;
        } else {
            const char* end = strchr(p, ' ');
            if (!end) end = p + strlen(p);
            tok.assign(p, end);
            p = end;
        }
    } else if (strlen(p) > 8 && p[8] == '"' && !memchr(p, ' ', 8)) {
        const char* close = strchr(p + 9, '"');
        if (close) {
            tok.assign(p, p + 8);
            tok.append(p + 9, close);
            p = close + 1;
        } else {
            tok.assign(p, p + 8);
            tok.append(p + 9);
            p += strlen(p);
        }
    } else {
        const char* end = strchr(p, ' ');
        if (!end) end = p + strlen(p);
        tok.assign(p, end);
        p = end;
    }
    while (blank(*p))
        ++p;
    return tok;
}

struct Flag {
    const char* name;
    void (*set)(appStartOptions&);
};
const Flag kFlags[] = {
    {"PIPE", [](appStartOptions& o) { o.pipe = 1; }},
    {"MJ", [](appStartOptions& o) { o.language = 0; }},
    {"ME", [](appStartOptions& o) { o.language = 1; }},
    {"PM", [](appStartOptions& o) { o.pmMode = 1; }},
    {"SC", [](appStartOptions& o) { o.sysColours = 1; }},
    {"COSIM", [](appStartOptions& o) { o.cosim = 1; }},
    {"NOTCL", [](appStartOptions& o) { o.tcl = 0; }},
    {"MULTIINVOKE", [](appStartOptions& o) { o.multiInvoke = 1; }},
    {"NOLINK", [](appStartOptions& o) { o.noLink = 1; }},
    {"ICE", [](appStartOptions& o) { o.hwKind = 4; }},
    {"OCD", [](appStartOptions& o) { o.hwKind = 3; }},
    {"MON", [](appStartOptions& o) { o.hwKind = 1; }},
    {"NP", [](appStartOptions& o) { o.progress = 0; }},
};

// Applies option TEXT (behind its slash or hyphen); true when it names
// the driver.
bool applyOption(appStartOptions& o, const char* text) {
    for (const Flag& f : kFlags) {
        if (strcasecmp(text, f.name) == 0) {
            f.set(o);
            return f.name[0] == 'I' || f.name[0] == 'O' || strcmp(f.name, "MON") == 0;
        }
    }
    if (strncasecmp(text, "EXEC:", 5) == 0) {
        std::string v = std::string(text + 5) + ".DLL";
        copyText(o.driver, v.c_str());
        return true;
    }
    if (strncasecmp(text, "TITLE:", 6) == 0) copyText(o.title, text + 6);
    else if (strncasecmp(text, "HELP:", 5) == 0) copyText(o.help, text + 5);
    else if (strncasecmp(text, "SCRIPT:", 7) == 0) copyText(o.script, text + 7);
    return false;
}

} // namespace

int appSingleInstanceCheck(const appStartOptions& o, DWORD mutexError) {
    if (o.multiInvoke) return 1;
    std::string title;
    if (mutexError == ERROR_ALREADY_EXISTS) {
        if (!instanceAsk("activate", title)) {
            const CString text = appGetTitle() + " already exists";
            MessageBoxA(HWND{}, text, appGetTitle(), MB_OK);
        }
        return 0;
    }
    if (instanceAsk("title", title)) {
        const std::string mine = appGetTitle().str();
        const size_t sep = title.find(" : ");
        if (title.substr(0, 100) == mine || (sep != std::string::npos && title.substr(0, sep) == mine)) {
            instanceAsk("activate", title);
            return 0;
        }
    }
    return 1;
}

namespace {

bool registerMdiClasses(HINSTANCE inst) {
    static bool s_done = false; // classes live as long as the process
    if (s_done) return true;
    size_t n = 0;
    const guiWndKind* kinds = guiWndKinds(&n);
    for (const guiWndKind& c : std::span(kinds, n)) {
        if (!c.icon) continue;
        WNDCLASSA wc{};
        wc.lpfnWndProc = AfxWndProc;
        wc.cbWndExtra = c.extraBytes;
        wc.hInstance = inst;
        wc.hIcon = LoadIconA(inst, c.icon);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = uiGetViewBkBrush();
        wc.lpszClassName = c.className;
        if (!RegisterClassA(&wc)) return false;
    }
    s_done = true;
    return true;
}

} // namespace

namespace {

// An option starts with '-' or '/'. A token that starts with '/' and has
// another '/' before any ':' is a host path (a project named by its full
// path), not an option: "/EXEC:/x/y" is one, "/home/a.prj" the other.
bool isOption(const std::string& tok) {
    if (tok[0] == '-') return true;
    if (tok[0] != '/') return false;
    const size_t colon = tok.find(':');
    return tok.find('/', 1) >= colon;
}

} // namespace

void appGetStartOptions(int get, appStartOptions* opt) {
    if (get) {
        *opt = g_opts;
    } else {
        g_opts = *opt;
        g_opts.parsed = 1;
    }
}

void appResetStartOptions() {
    g_opts = appStartOptions{};
}

void appParseCommandLine(const char* cmdline, CString& project) {
    project.Empty();
    appStartOptions o;
    appGetStartOptions(1, &o);
    std::string work = cmdline ? cmdline : "";
    const char* p = work.c_str();
    while (blank(*p))
        ++p;
    bool driverChosen = false;
    while (*p) {
        const std::string tok = nextToken(p);
        if (tok.empty()) continue;
        if (!isOption(tok)) {
            project = tok.c_str();
            break;
        }
        driverChosen |= applyOption(o, tok.c_str() + 1);
    }
    if (!driverChosen) appChooseDriver(&o);
    appGetStartOptions(0, &o);
}

CString appGetTitle() {
    return g_opts.title[0] ? CString(g_opts.title) : CString("Morvex");
}

int appIsJapaneseUi() {
    if (g_uiLang == 0) {
        if (g_opts.language == 0) {
            g_uiLang = 1;
        } else if (g_opts.language == 1) {
            g_uiLang = 2;
        } else {
            char lang[51] = {};
            GetProfileStringA("intl", "sLanguage", "", lang, sizeof lang);
            g_uiLang = strcasecmp(lang, "jpn") == 0 ? 1 : 2;
        }
    }
    return g_uiLang == 1;
}

void appResetUiLanguage() {
    g_uiLang = 0;
}

CString appGetRegRoot() {
    return "SOFTWARE\\ORQ Electronics Tools\\";
}

CString appGetRegKeyName() {
    return "ORQ Electronics Tools";
}

int resLoadString(UINT id, char* buf, int size) {
    return LoadStringA(nullptr, id, buf, size);
}

HWND appMainWnd() {
    return g_mainWnd;
}
HWND appMdiClient() {
    return g_mdiClient;
}
HACCEL appMainAccel() {
    return g_mainAccel;
}
void appSetMainWindows(HWND frame, HWND mdiClient, HACCEL accel) {
    g_mainWnd = frame;
    g_mdiClient = mdiClient;
    g_mainAccel = accel;
}

HACCEL appLoadAccelerators(UINT id) {
    return LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(id));
}

COLORREF uiGetViewBkColor() {
    return g_opts.sysColours ? GetSysColor(COLOR_WINDOW) : RGB(255, 255, 255);
}

HBRUSH uiGetViewBkBrush() {
    static HBRUSH s_brush = g_opts.sysColours ? GetSysColorBrush(COLOR_WINDOW)
                                              : HBRUSH(GetStockObject(WHITE_BRUSH).v);
    return s_brush;
}

void appPumpMessages(HWND dlg, HWND filter) {
    MSG m;
    bool quit = false;
    int quitCode = 0;
    while (PeekMessageA(&m, filter, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            quit = true;
            quitCode = int(m.wParam);
            break;
        }
        if (g_mdiClient && TranslateMDISysAccel(g_mdiClient, &m)) continue;
        if (g_mainWnd && g_mainAccel && TranslateAcceleratorA(g_mainWnd, g_mainAccel, &m)) continue;
        const HWND keys = dlg ? dlg : dlgGetActiveModeless();
        if (keys && IsWindow(keys) && IsDialogMessageA(keys, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (CWinApp* app = AfxGetApp())
        for (LONG i = 0; app->OnIdle(i); ++i) {
        }
    if (quit) PostQuitMessage(quitCode);
}

void appPumpWhileCaptured(HWND dlg, HWND filter) {
    while (GetCapture())
        appPumpMessages(dlg, filter);
}

CMvApp* appTheApp() {
    return g_theApp;
}

int appMainShowCommand() {
    RECT r;
    int16_t state = 0;
    guiGetDlgRect(0, &r, &state);
    switch (state) {
    case 0: return SW_SHOW;
    case 1: return SW_SHOWMINIMIZED;
    case 2: return SW_SHOWMAXIMIZED;
    default: return state;
    }
}

BEGIN_MESSAGE_MAP(CMvApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

void CMvApp::OnHelp() {
    // While a message box is up: its message's topic; 0xF107 has none.
    const DWORD ctx = m_dwPromptContext;
    if (ctx && (ctx & 0xFFFF) != 0xF107) helpShowError(HWND{}, int(ctx & 0xFFFF), 1);
}

CMvApp::CMvApp() : CWinApp("Morvex") {
    g_theApp = this;
}

CMvApp::~CMvApp() {
    if (g_theApp == this) g_theApp = nullptr;
}

namespace {
// The project-file header check's messages, as message boxes.
int reportProjectHeader(int code, const char* insert) {
    return msgReport(code, insert, nullptr, MB_OK);
}
} // namespace

BOOL CMvApp::InitInstance() {
    m_instanceMutex = CreateMutexA(nullptr, TRUE, "Morvex");
    const DWORD mutexError = GetLastError();
    CString project;
    appParseCommandLine(m_cmdLine, project);
    appStartOptions o;
    appGetStartOptions(1, &o);
    if (!appSingleInstanceCheck(o, m_instanceMutex ? mutexError : 0)) return FALSE;
    if (!o.multiInvoke) instanceListen();
    MvxSetResourceLanguage(appIsJapaneseUi() ? 1 : 0);
    static CString s_title; // the application name lives as long as the app
    s_title = appGetTitle();
    m_pszAppName = s_title;

    // The root block with the window registry, and the input histories.
    if (rootInit() != 0 || histCreate() != 0) return FALSE;
    mdiResetSavedRects();
    // The grid classes every text view stands on.
    vcSetActiveKindQuery(guiGetActiveMdiKind);
    if (vcRegisterClasses(m_hInstance, 0, 4) != 0) return FALSE;
    menuInitViewDefaults();
    prjSetHeaderReporter(reportProjectHeader);
    prjSetProjectNameSource(utlGetProjectName);
    if (!registerMdiClasses(m_hInstance)) return FALSE;
    if (addonLoadAll() != 0) return FALSE;
    // Read before the frame's first WM_SIZE saves its own placement.
    const int show = appMainShowCommand();
    auto* frame = new CMvFrmWnd;
    if (!frame->CreateFrame(appGetTitle())) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    ShowWindow(frame->m_hWnd, show);
    SetPropA(frame->m_hWnd, "Morvex", HANDLE(uintptr_t(1)));
    appSetMainWindows(frame->m_hWnd, frame->m_hWndMDIClient, appLoadAccelerators(IDR_MAIN_ACCEL));
    // The PC of the last stop, as the kernel's register read gave it.
    mvxProbeValue("stoppc", [] {
        const CMvFrmCore* f = frmCore();
        char b[16];
        std::snprintf(b, sizeof b, "%x", f ? unsigned(f->GetStopPcRaw()) : 0u);
        return std::string(b);
    });
    // The status bar's panes 1-8, "|" between them.
    mvxProbeValue("statusbar", [] {
        std::string s;
        CStatusBar* bar = stbGetBar();
        for (int i = 1; i < 9; ++i) {
            if (i > 1) s += "|";
            if (bar) s += static_cast<const char*>(bar->GetPaneText(i));
        }
        return s;
    });
    // Where main lies by the loaded symbols (empty without them), and the
    // rows the open load-module list shows.
    mvxProbeValue("main", [] {
        uint32_t a = 0;
        if (CmnChgAdr("main", &a) != 0) return std::string();
        char b[16];
        std::snprintf(b, sizeof b, "%x", unsigned(a));
        return std::string(b);
    });
    mvxProbeValue("lmlist", lmlShownRows);
    mvxProbeValue("register", rgShownRows);
    mvxProbeValue("srcpc", srcShownPcRow);
    mvxProbeValue("srccaret", srcShownCaretRow);
    mvxProbeValue("srcgrid", srcShownTextGrid);
    mvxProbeValue("srcmarks", srcShownMarks);
    // The data tip's text, empty while none is shown.
    mvxProbeValue("srctip", srcTipText);
    mvxProbeValue("dastop", dasShownTopRow);
    mvxProbeValue("memrow", mmShownCaretRow);
    mvxProbeValue("covline", cvwShownCaretLine);
    mvxProbeValue("ccvrows", ccvShownRows);
    mvxProbeValue("loadboxes", fdlgShownLoadBoxes);
    // The extended options the kernel and the run control use.
    mvxProbeValue("extopt", [] {
        int verify = 0;
        optGetVerify(0, &verify);
        char b[64];
        std::snprintf(b, sizeof b, "redraw=%d sound=%d verify=%d", optGetRedrawInterval(),
                      optGetBreakSound(), verify);
        return std::string(b);
    });

    if (!project.IsEmpty()) {
        char full[PATH_MAX];
        char settings[MAX_PATH] = "";
        if (!realpath(project, full)) {
            msgReport(61441, project, nullptr, MB_OK);
            project.Empty();
        } else if (prjGetSettingsPath(full, settings, 0) != 0 || access(settings, F_OK) != 0) {
            // Without its settings file the project cannot give a target:
            // the Configuration dialog asks for one.
            msgReport(61441, settings[0] ? settings : full, nullptr, MB_OK);
            project.Empty();
        } else {
            project = full;
        }
    }
    // The project manager's project, and its link library's warning.
    if (char pmProject[MAX_PATH]; pmTakeProjectName(pmProject)) frmCore()->SetPrjPath(pmProject);
    if (pmLinkHasClients()) msgReport(0xF109, nullptr, nullptr, MB_OK);
    CString chosen;
    if (appConnect(frame->m_hWnd, appMainAccel(), project, chosen) != 0) {
        helpRemoveF1Hook();
        return FALSE;
    }
    pmPublishOwnWindow(frame->m_hWnd);
    if (!chosen.IsEmpty()) project = chosen;
    // The project opens now when it has its settings file (a ".prj" only),
    // else after the add-ons heard of the start (a new project's name).
    bool newProject = false;
    if (!project.IsEmpty()) {
        char settings[MAX_PATH] = "";
        const char* dot = strrchr(project, '.');
        if (prjGetSettingsPath(project, settings, 0) != 0 || access(settings, F_OK) != 0)
            newProject = true;
        else if (!dot || strchr(dot, '/') || strcasecmp(dot, ".prj") != 0)
            msgReport(0xF104, nullptr, nullptr, MB_OK);
        else
            prjOpenFile(frame->m_hWnd, project, 1, 0);
    }
    addonNotifyStarted();
    if (newProject) prjOpenFile(frame->m_hWnd, project, 1, 0);
    if (o.tcl && o.script[0]) {
        struct stat st;
        if (stat(o.script, &st) == 0) {
            // The console runs it in its command interpreter; without a
            // console (no display) the main interpreter does.
            const char* batch[] = {"batch", o.script};
            char* cmd = Tcl_Merge(2, batch);
            dclRestoreConsoles(0);
            dclSetAppFlag(1);
            if (Tcl_Interp* console = dclGetConsoleInterp())
                dclEvalWordsIn(console, {"slave", "eval", cmd});
            else
                dclEvalWords({"batch", o.script});
            dclSetAppFlag(0);
            Tcl_Free(cmd);
        } else {
            msgReport(61441, o.script, nullptr, MB_OK);
        }
    }
    ClearDmmRequest1();
    ClearDmmRequest2();
    ClearDmmRequest3();
    return TRUE;
}

BOOL CMvApp::PreTranslateMessage(MSG* msg) {
    if (g_mdiClient && TranslateMDISysAccel(g_mdiClient, msg)) return TRUE;
    if (g_mainWnd && g_mainAccel) {
        int kind = 0;
        if (CMvFrmCore* f = frmCore()) f->GetActiveChild(&kind);
        if (kind != MDI_KIND_TCLCONSOLE && TranslateAcceleratorA(g_mainWnd, g_mainAccel, msg))
            return TRUE;
    }
    // The active modeless dialog (or view) gets its dialog keys.
    if (HWND dlg = dlgGetActiveModeless(); dlg && IsWindow(dlg) && IsDialogMessageA(dlg, msg))
        return TRUE;
    return CWinApp::PreTranslateMessage(msg);
}

int CMvApp::ExitInstance() {
    g_mainWnd = HWND{};
    addonUnloadAll();
    confFreeTargetInfo();
    dbEvtClearAll();
    trcOnExit();
    covClose(1);
    covFreeRangeBlock();
    dasExit();
    moOnExit();
    mmFreeSearchSettings();
    mmFreeOpTexts();
    mmDiffListFree();
    rootExit();
    dclShutdown();
    appExitKernel();
    helpRemoveF1Hook();
    pmCloseOwnMapping();
    instanceStop();
    if (m_instanceMutex) {
        ReleaseMutex(m_instanceMutex);
        CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}
