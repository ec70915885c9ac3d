// The debugger reset by flags and the download core.
#include "run.h"

#include "evdlg_kinds.h"
#include "evt_list.h"
#include "swb_list.h"
#include "tmr_events.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "connect.h"
#include "dlprogress.h"
#include "kif.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"
#include "stubs/runstubs.h"
#include "stubs/stubs.h"

#include <mm_view.h>
#include <sf_list.h>
#include <src_frame.h>

#include "dcl.h"
#include "app/wndreset.h"
#include "util/hmem.h"
#include "util/root.h"
#include "util/utl.h"

#include <exdrv.h>
#include <extopt.h>
#include <pathlist.h>
#include <prjrecent.h>
#include <ioport.h>
#include <rrmset.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Loads a file into the debugger and resets parts of the debugger by flag bits. dnlDownloadFile is
// the outer call: it runs dnlLoadFile under a wait cursor, keeps the outcome in g_lastDone, enters
// a loaded file in the load-file list and reports a nonzero code. dnlLoadFile shows the progress
// window and passes the path to CovLoad, loadBinary or loadModule by the request's kind.
// loadModule calls back into runResetDebugger, with 4 before the load and 2 after it.
constexpr int kSourceWnd = 1;
std::string g_lastFile;
bool g_lastDone = false;

// The earlier code wins: 3 then 5 gives 3, while 0 then 5 gives 5.
uint32_t firstFailure(uint32_t rc, uint32_t more) {
    return rc ? rc : more;
}

void resetDebuggerState(HWND main) {
    ::SendMessageA(main, WM_COMMAND, ID_WINDOW_CLOSEALL, 0);
    wndResetModules();
    guiDeleteAtoms();
    optSourcePathList().RemoveAll();
    dclRemoveHooks();
    ::SendMessageA(main, WM_FR_PRJNAME, 0, 0);
}

uint32_t resetCpu(HWND main) {
    ExcSysStop();
    // Reset kind 12 is used when the option to clear the registers is on, else 9; a failed reset
    // skips the timer and the status messages.
    const uint32_t rc = ExcSysReset(optGetRegZeroClear() ? 12 : 9);
    if (rc) return rc;
    // The Run-Break timer starts again, on devices that have timers.
    if (guiIsFeatureOn(-20)) dbTmrClear(0);
    // Only bit 0 of the last status is kept. With it set the frame gets 0x21 and then 1, with it
    // clear 0x20 and then 0.
    const WPARAM powerOff = frmLastCpuStat() & 1;
    ::SendMessageA(main, EX_WM_CPUSTAT, 0x20 | powerOff, 0);
    ::SendMessageA(main, EX_WM_CPUSTAT, powerOff, 0);
    return 0;
}

// The file name part of PATH.
const char* fileName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// PATH's program number, -1 when it has none.
int64_t programOf(const char* path) {
    // The wider signed result keeps -1 apart from each 32-bit program number.
    uint32_t number = 0;
    return FioPname2Pno(fileName(path), &number) == 0 ? int64_t(number) : -1;
}

// Sources "<PATH without extension>.tcl" when it exists, then the hook.
void beforeDownload(const char* path) {
    char script[MAX_PATH] = {};
    // For "/p/a.x" the script is "/p/a.tcl". Without such a file only the hook runs.
    if (utlReplaceExt(script, path, ".tcl") == 0 && access(script, F_OK) == 0)
        dclSourceFile(script);
    dclRunHook("BeforeDownload");
}

void afterDownload(const char* path) {
    mmSetDownloaded();
    dclRunHook("AfterDownload");
    ::SendMessageA(appMainWnd(), WM_FR_AFTERDOWNLOAD, 0, LPARAM(path));
}

// The reset-time SFR rules: PCC's bits 0-2 cleared when any of 3-7 is set,
// MCM's bit 0 set.
void fixClockSfrs() {
    uint32_t v = 0;
    // A value of 0x0B has bit 3 set and is written back as 0x08; 0x03 is left alone. A failed read
    // writes nothing.
    if (sfReadValue("PCC", 255, SF_READ_NORMAL, &v) == 0 && (v & 0xF8)) sfWriteWhole("PCC", v & ~7u);
    if (sfReadValue("MCM", 255, SF_READ_NORMAL, &v) == 0 && !(v & 1)) sfWriteWhole("MCM", v | 1);
}

// The progress window of one load (it heeds the "NP" start option).
struct Progress {
    // There is no destructor, so whoever makes a Progress must call close on each way out, or the
    // main menu and the tool bar stay locked.
    explicit Progress(const char* path) {
        dlOpenProgressWnd();
        dlProgressText(path);
    }
    void text(const char* t) const { dlProgressText(t); }
    // Hands RC back unchanged so that a return statement can close the window and give the code at
    // once.
    uint32_t close(uint32_t rc) const {
        dlCloseProgressWnd();
        return rc;
    }
};

// A load counts as done with code 0 or an accepted warning; callers must not test for 0 alone.
bool isDone(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

uint32_t loadBinary(const char* path, const dnlRequest& r, const Progress& pg) {
    beforeDownload(path);
    pg.text("data: loading...");
    // Type 12 needs both the bank kind and a nonzero bank; a bank request with bank 0 loads as
    // type 6 like the other binaries.
    const uint8_t type = r.kind == DNL_BINARY_BANK && r.bank ? 12 : 6;
    const uint32_t rc = uint32_t(FioDownLoadFile(path, type, r.eraseFlash ? 5 : 1, r.offset));
    if (!isDone(rc)) return rc;
    g_lastFile = path;
    afterDownload(path);
    return rc;
}

// Loads the object, then the symbols, each only if asked for. FAILED is set when either ends with
// a code isDone refuses, and the steps after it are then skipped.
uint32_t loadModule(const char* path, const dnlRequest& r, int noSrcWnd, const Progress& pg,
                    bool* failed) {
    const bool lm = r.kind == DNL_LOADMODULE;
    bool object = r.loadObject != 0, symbols = r.loadSymbols != 0;
    // These kinds carry code only, so the request's own object and symbol choices are overridden.
    if (r.kind == DNL_CODEONLY || r.kind == DNL_LM_BANK || r.kind == DNL_LM_64K) {
        object = true;
        symbols = false;
    }
    // The CPU is reset and its clock registers set before the script and the hook run, so what
    // they change is not undone by this reset.
    if (r.resetCpu && lm) {
        ExcSysReset(9);
        fixClockSfrs();
    }
    if (object || symbols) beforeDownload(path);
    // The old symbols go only after the script and the hook have run, and before the new ones are
    // read.
    if (r.resetSymbols && lm) {
        runResetDebugger(4);
        rootFreeSlots();
    }
    uint32_t rc = 0;
    if (object) {
        pg.text("object: loading...");
        const uint8_t type = r.kind == DNL_LM_BANK && r.bank ? 8 : 0;
        rc = uint32_t(FioDownLoadFile(path, type, r.eraseFlash ? 5 : 1, r.offset));
        if (!isDone(rc)) {
            *failed = true;
            return rc;
        }
    }
    // A file name without a program number cannot have symbols, so that step is dropped without an
    // error.
    if (programOf(path) < 0) symbols = false;
    if (symbols) {
        pg.text("symbol: loading...");
        const uint32_t s = uint32_t(kifLoadSymbols(fileName(path), path, r.offset));
        if (!isDone(s)) {
            guiSetSymbolsLoaded(0);
            *failed = true;
            return s;
        }
        guiSetSymbolsLoaded(1);
        rc = s;
    } else {
        guiSetSymbolsLoaded(0);
    }
    // A second CPU reset, now with the new code in place. Its result does not change the load's
    // code.
    if (r.resetCpu && lm) runResetDebugger(2);
    if (object || symbols) {
        afterDownload(path);
        optSourcePathList().BuildSearchPath();
        // One active source window is enough to keep a new one from opening at the PC.
        bool activeSrc = false;
        if (CMvFrmCore* frame = frmCore()) {
            CPtrArray wnds;
            frame->CollectKind(kSourceWnd, wnds);
            for (int i = 0; i < wnds.GetSize(); ++i)
                activeSrc = activeSrc || static_cast<CMdiWndBase*>(wnds[i])->m_mode == MDI_MODE_ACTIVE;
        }
        if (!activeSrc && guiGetSymbolsLoaded() && !noSrcWnd) srcOpenAtPc();
    }
    return rc;
}

} // namespace

// Flag 1 resets the whole debugger, 2 the CPU, 4 the file and symbol records, and 8 rechecks
// events and software breaks. The steps run in that order whichever bits are set.
uint32_t runResetDebugger(uint32_t flags) {
    if ((flags & 0xFFFF) == 0) return 0;
    const HWND main = appMainWnd();
    CMvFrmCore* frame = frmCore();
    if (flags & 1) {
        resetDebuggerState(main);
    } else if (flags & 4) {
        if (frame) frame->SendToKind(kSourceWnd, WM_CLOSE, 0, 0);
        g_lastFile.clear();
        guiDeleteAtomB();
    }
    // Flag 8 does nothing alone; it takes effect only beside 1, 2 or 4.
    if (!(flags & 7)) return 0;
    uint32_t rc = 0;
    // Mask 5 is flag 1 or 4: both drop the symbols, so the frame's copy of the state and the tool
    // bar must follow.
    if (flags & 5) {
        guiSetSymbolsLoaded(0);
        if (frame) {
            frame->m_symbolsLoaded = 0;
            frame->host()->RefreshToolBar();
        }
        rootFreeSlots();
    }
    if (flags & 1) {
        rc = FioReset(-1, nullptr);
        DbgReset();
        appInitDebugState();
        rrmResetSettings();
        ioDeleteUserPorts();
        ::SendMessageA(main, WM_FR_DBGRESET, 0, 0);
    }
    if (flags & 2) rc = resetCpu(main);
    if (flags & 4) {
        uint32_t s = FioReset(-1, nullptr);
        // The symbol records are reset only when the file records were.
        if (s == 0) s = SymReset(-1, nullptr);
        rc = firstFailure(rc, s);
        ::SendMessageA(main, WM_FR_SYMRESET, 0, 0);
    }
    if (flags & 8) {
        rc = firstFailure(rc, uint32_t(dbEvtCheckValidity(1)));
        dbSwbRefresh();
        evdlgRefreshAll(1);
    }
    return rc;
}

// These codes come with a load that still took effect, so the file is kept as loaded.
int dnlIsAcceptedWarning(uint32_t code) {
    switch (code) {
    case 45086:
    case 45089:
    case 45112:
    case 49178:
    case 49180:
    case kFioChipDiffers:
        return 1;
    default:
        return 0;
    }
}

uint32_t dnlLoadFile(const char* path, const dnlRequest& req, int noSrcWnd) {
    const Progress pg(path);
    uint32_t rc = 0;
    if (req.kind == DNL_COVERAGE) {
        pg.text("data: loading...");
        rc = CovLoad(path);
        // Coverage data has no accepted warnings: a nonzero code ends the load here.
        if (rc) return pg.close(rc);
        frmBroadcast(WM_FR_SYMLOADED, 0, LPARAM(path));
    } else if (req.kind == DNL_BINARY || req.kind == DNL_BINARY_BANK ||
               req.kind == DNL_BINARY_64K) {
        rc = loadBinary(path, req, pg);
        if (!isDone(rc)) return pg.close(rc);
    } else {
        bool failed = false;
        rc = loadModule(path, req, noSrcWnd, pg, &failed);
        if (failed) return pg.close(rc);
    }
    // Reached only after a load that was done, so failed files stay out of the recent list.
    mruAddDownload(path, req);
    return pg.close(rc);
}

// PATH entered in the download list: a listed file gets REQ's options, its
// bank flag and the offset text "0x0"; another one is added.
void dlsEnterFile(const char* path, const dnlRequest& req) {
    int index = 0;
    HGLOBAL mem{};
    if (utlFindLoadFile(&index, path) != 0 || utlGetLoadFile(index, &mem) != 0) {
        utlAddLoadFile(path, &req);
        return;
    }
    auto* r = static_cast<utlLoadFileRec*>(hmemLock(mem));
    if (!r) return;
    utlSetLoadFileOptions(r, req);
    hmemUnlock(mem);
}

int dnlDownloadFile(const char* path, const dnlRequest& req, int noSrcWnd) {
    uint32_t rc = 0;
    {
        // The inner block ends the wait cursor before a message box can appear.
        dnlWaitCursor wait;
        rc = dnlLoadFile(path, req, noSrcWnd);
        g_lastDone = isDone(rc);
        if (g_lastDone) dlsEnterFile(path, req);
    }
    // An accepted warning such as 45086 enters the file in the list and sets g_lastDone, yet is
    // still reported and gives 0. Callers that need to know whether the file was loaded ask
    // dnlLastDownloadDone.
    if (rc == 0) return 1;
    msgReport(int(rc), path, nullptr, MB_OK);
    return 0;
}

int dnlLastDownloadDone() {
    return g_lastDone ? 1 : 0;
}

const char* dnlLastLoadedFile() {
    return g_lastFile.c_str();
}
