// The main frame's handling of the driver's notifications, the after-stop
// sequence and the broadcasts, on the window that hosts it.
#pragma once
#include "dlgbase.h"
#include "mdiwnd.h"
#include "wndkinds.h"

#include <mvxmfc.h>

#include <cstdint>

// Private window messages.
enum : UINT {
    WM_FR_WNDCLOSED = 1324,
    WM_FR_SHOWADDR = 1326,
    WM_FR_GETCURSORADDR = 1327,
    WM_FR_ACTIVATEVIEW = 1328,
    WM_FR_SHOWCLOSEROW = 1329,
    WM_FR_MOVECMD = 1330,
    WM_FR_PRJNAME = 1331,
    WM_FR_BRKCHANGED = 1332,
    WM_FR_PRJLOADED = 1333,
    WM_FR_EVTCHANGED = 1334,
    WM_FR_EVTCHANGED2 = 1335,
    WM_FR_BEFORERUN = 1336,
    WM_FR_AFTERSTOP = 1337,
    WM_FR_CPURESET = 1338,
    WM_FR_DBGRESET = 1339,
    WM_FR_REFRESH = 1340,
    WM_FR_EXTOPTCHANGED = 1341,
    WM_FR_DBGOPTCHANGED = 1342,
    WM_FR_AFTERDOWNLOAD = 1343,
    WM_FR_AFTERWRITEIN = 1344,
    WM_FR_CPUSTATE = 1345,
    WM_FR_SAVEPLACEMENT = 1346,
    WM_FR_SAVESTATE = 1347,
    WM_FR_ADDONNOTIFY = 1348,
    WM_FR_ADDONREQ1 = 1349,
    WM_FR_ADDONREQ2 = 1350,
    WM_FR_WNDCREATED = 1352,
    WM_FR_WNDPLACED = 1353,
    WM_FR_EXTOPTSAVED = 1354,
    WM_FR_EXTOPTLOADED = 1355,
    WM_FR_SHOWSRC = 1356,
    WM_FR_SHOWDASM = 1357,
    WM_FR_SHOWMEM = 1358,
    WM_FR_STOPSEEN = 1359,
    WM_FR_TRACEON = 1360,
    WM_FR_TRACEOFF = 1361,
    WM_FR_TRACECLEARED = 1366,
    WM_FR_MAKETOOLBAR = 1367,
    WM_FR_EVTLISTCHANGED = 1368,
    WM_FR_SYMRESET = 1369,
    WM_FR_EXTCTRL = 1371,
    WM_FR_ISRUNNING = 1373,
    WM_FR_ADDONEDITSRC = 1378,
    WM_FR_ADDONPRJNAME = 1379,
    WM_FR_STARTED = 1382,
    WM_FR_SYMLOADED = 2234,
    WM_FR_COVSTOPPED = 2235,
    WM_FR_COVBEFORERUN = 2236,
    WM_FR_COVUPDATE = 2244,
    WM_FR_COVCLEARED = 2245,
    WM_FR_COVSURVEYCHANGED = 2246,
    WM_FR_COVGOTOADDR = 2247,
};

// What the frame logic needs of the window that hosts it (the MDI frame).
class IShellFrameHost {
  public:
    virtual ~IShellFrameHost() = default;
    virtual HWND FrameHwnd() const = 0;
    // The tool bar's run buttons read the enable states again.
    virtual void RefreshToolBar() {}
    // Makes the tool bar again (pictures only or with text, as the options say).
    virtual void MakeToolBar() {}
};

// The main frame's state and handlers; one per process.
class CMvFrmCore {
  public:
    explicit CMvFrmCore(IShellFrameHost* host);
    ~CMvFrmCore();
    // Handles a frame message (EX_WM_CPUSTAT, EX_WM_BRKSTAT, WM_TIMER and
    // the WM_FR_ family); FALSE when it is not one of them.
    BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

    void SendToAllWnds(UINT msg, WPARAM wp, LPARAM lp);
    void SendToAllDlgs(UINT msg, WPARAM wp, LPARAM lp);
    void SendToKind(int kind, UINT msg, WPARAM wp, LPARAM lp);
    int CollectKind(int kind, CPtrArray& out);
    CMdiWndBase* FindWndOfKind(int kind);
    CMdiWndBase* FindStaticWndOfKind(int kind);
    CMdiWndBase* GetActiveChild(int* kind = nullptr, int* mode = nullptr);
    // 1 when the active MDI child is maximised.
    int IsActiveChildZoomed();
    int IsOwnChild(HWND hwnd);
    void SetActiveChild(CMdiWndBase* child, BOOL activate);
    void AddMdiWindow(CMdiWndBase* child);
    void RemoveMdiWindow(CMdiWndBase* child);
    void AddDialog(CModelessDlgBase* dlg);
    void RemoveDialog(CModelessDlgBase* dlg);
    int WindowCount() const { return int(m_wnds.GetCount()); }
    int DialogCount() const { return int(m_dlgs.GetCount()); }

    void SetStopPc(uint32_t pc);
    uint32_t GetStopPc() const { return m_stopPc; }
    void SetStopPcRaw(uint32_t pc) { m_stopPcRaw = pc; }
    uint32_t GetStopPcRaw() const { return m_stopPcRaw; }
    void SetPrjPath(const char* path) { m_prjPath = path; }
    const CString& GetPrjPath() const { return m_prjPath; }
    BOOL HasPrjPath() const { return !m_prjPath.IsEmpty(); }

    // Tool-bar run buttons: Stop, Go, Return Out, Step In, Next Over.
    int m_btnStop = 0, m_btnGo = 1, m_btnReturnOut = 1, m_btnStepIn = 1, m_btnNextOver = 1;
    int m_symbolsLoaded = 0;
    // Set when the tool bar's picture style changed in the debugger options.
    int m_toolBarStyleChanged = 0;
    IShellFrameHost* host() const { return m_host; }

  private:
    LRESULT OnBrkStat(WPARAM wp, LPARAM lp);
    LRESULT OnCpuState(WPARAM wp);
    void OnRefreshGroup(UINT msg, WPARAM wp, LPARAM lp);
    void OnTimer(UINT_PTR id);

    IShellFrameHost* m_host;
    CObList m_wnds;
    CObList m_dlgs;
    CMdiWndBase* m_active = nullptr;
    uint32_t m_stopPc = 0;
    uint32_t m_stopPcRaw = 0;
    CString m_prjPath;
};

CMvFrmCore* frmCore();
int frmBroadcast(UINT msg, WPARAM wp, LPARAM lp);
int frmBroadcastWindows(UINT msg, WPARAM wp, LPARAM lp);
void frmSetRunButtons(CMvFrmCore* frame, uint32_t word);
// 1 when HWND is one of the MDI windows or a direct child of one.
int frmIsOwnChild(HWND hwnd);

// The status word of the last EX_WM_CPUSTAT (bit 0 power off, 0x20 reset).
uint32_t frmLastCpuStat();

// How often a stop has beeped.
int frmBeepCount();

// ---- Run control state ----
// The run/break state word last delivered: bits 0 RUN, 1 STEP, 2 TRC,
// 3 BACK RUN, 4 BACK STEP, 5 TIM, 6 COV, 8-15 the break cause.
uint32_t runGetStateBits();
void runSetStateBits(uint32_t word);
// 1 while the word has any of bits 0, 1, 3 or 4.
int runIsRunning(uint32_t word);
// The stored repeat command (ID_RUN_GOGO Go&&Go, ID_RUN_SLOWMOTION Slowmotion, 0 none).
UINT runGetRepeatCommand();
void runSetRepeatCommand(UINT cmd);
// Stops the repeat timer of the stored repeat command.
void runKillRepeatTimer();
// Set while a step runs over the start-up routine.
int runGetSkipFlag();
void runSetSkipFlag(int on);
// Set while a run that ignores breakpoints goes on (the GUI globals' flag).
int runGetIgnoreBreakRun();
void runSetIgnoreBreakRun(int on);
