// The application object, its start options and the module state that
// every GUI module reads.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// The application's help command (F1 while a message box is up).
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

// The start options, parsed once from the command line.
struct appStartOptions {
    uint8_t reserved = 0;
    uint8_t pipe = 0;
    uint8_t language = 2; // 0 Japanese, 1 English, 2 automatic
    uint8_t pmMode = 0;
    uint8_t sysColours = 0;
    uint8_t cosim = 0;
    uint8_t tcl = 1;
    uint8_t reserved2 = 0;
    uint8_t parsed = 0;
    uint8_t multiInvoke = 0;
    uint8_t noLink = 0;
    uint8_t hwKind = 4; // 1 monitor, 3 on-chip-debug adapter, 4 in-circuit emulator
    char driver[260] = {};
    char title[260] = {};
    char help[260] = {};
    char script[260] = {};
    uint8_t progress = 1;
};

// GET 1 copies the kept options into OPT; GET 0 stores OPT (and marks the
// options parsed).
void appGetStartOptions(int get, appStartOptions* opt);
// Back to the defaults, unparsed (a new process's state).
void appResetStartOptions();
// Parses CMDLINE into the kept options; the project file (the first token
// that is no option) goes to PROJECT. The driver probe runs when no driver
// option was given.
void appParseCommandLine(const char* cmdline, CString& project);

CString appGetTitle();
int appIsJapaneseUi();
// Forgets the language decision (a new process's state).
void appResetUiLanguage();
CString appGetRegRoot();
CString appGetRegKeyName();
int resLoadString(UINT id, char* buf, int size);

// The main frame window, the MDI client and the main accelerator table
// (IDR_MAIN_ACCEL); null before start-up and after exit.
HWND appMainWnd();
HWND appMdiClient();
HACCEL appMainAccel();
void appSetMainWindows(HWND frame, HWND mdiClient, HACCEL accel);
// The accelerator table of resource ID (null when there is none).
HACCEL appLoadAccelerators(UINT id);
// The views' background: the system window colour with the option "SC",
// else white; the brush is made once.
COLORREF uiGetViewBkColor();
HBRUSH uiGetViewBkBrush();

// Takes every waiting message (of FILTER, or of all windows) through the
// accelerators and dialog handling, then runs the idle processing; a
// WM_QUIT seen is posted again so that the main loop still ends.
void appPumpMessages(HWND dlg, HWND filter);
void appPumpWhileCaptured(HWND dlg, HWND filter);

// The single-instance rule after the mutex "Morvex" was made (MUTEXERROR
// its GetLastError): 1 when start-up goes on; 0 when a running instance was
// brought to the front or reported.
int appSingleInstanceCheck(const appStartOptions& opt, DWORD mutexError);

class CMvApp : public CWinApp {
  public:
    CMvApp();
    ~CMvApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The command line InitInstance reads (argv joined by the caller).
    CString m_cmdLine;
    HANDLE m_instanceMutex = nullptr;
    BOOL m_dmmRequest[3] = {};
    void ClearDmmRequest1() { m_dmmRequest[0] = FALSE; }
    void ClearDmmRequest2() { m_dmmRequest[1] = FALSE; }
    void ClearDmmRequest3() { m_dmmRequest[2] = FALSE; }
    // The confirmation box's don't-ask-again flags: 0xF203; 0xF325/0xF326.
    BOOL m_noAskRewrite = FALSE;
    BOOL m_noAskRunning = FALSE;
    // ID_HELP: the topic of the message box on screen.
    void OnHelp();
    DECLARE_MESSAGE_MAP()
};
// The main window's first show command, from its saved show state.
int appMainShowCommand();
CMvApp* appTheApp();
