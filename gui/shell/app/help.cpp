// Help, the log-flag dialog and the mapping report.
#include "help.h"

#include "app.h"
#include "dlgbase.h"
#include "msg/msgreport.h"
#include "util/dirwrite.h"

#include <mvxcore.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Null while no hook is installed; helpInstallF1Hook and helpRemoveF1Hook decide by it.
HHOOK g_f1Hook{};
// 1 after a log was started, 0 after it was ended; changed by the dialog only when LogFlag returns
// 0.
int g_logState = 0;

enum { HELP_MISSING = 0xF001, HELP_NO_VIEWER = 0xFC00 };

// Reacts to the release of the key, so holding F1 down asks for help once. Returning 1 keeps the
// message from the dialog; all others pass with 0.
LRESULT CALLBACK f1Filter(int code, WPARAM, LPARAM lp) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (code == MSGF_DIALOGBOX && m && m->message == WM_KEYUP && m->wParam == VK_F1) {
        PostMessageA(GetActiveWindow(), WM_COMMAND, ID_HELP_CURRENT, 0);
        return 1;
    }
    return 0;
}

class CLogFlagDlg : public CDialog {
  public:
    enum { IDD = IDD_LOG_FLAG };
    explicit CLogFlagDlg(CWnd* parent) : CDialog(UINT(IDD), parent) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Disables the button for the state already reached: Start while a log runs, End while
        // none does.
        if (CWnd* b = GetDlgItem(g_logState == 1 ? IDOK : IDC_LOG_END)) b->EnableWindow(FALSE);
        // 50 characters fit the 64-byte buffer in finish with room for the terminator.
        SendDlgItemMessageA(m_hWnd, IDC_LOG_NAME, EM_LIMITTEXT, 50, 0);
        return TRUE;
    }

  protected:
    void OnStart() { finish(1); }
    void OnEnd() { finish(0); }
    void OnCancelButton() { finish(-1); }
    DECLARE_MESSAGE_MAP()

  private:
    // LEVEL 1 starts the log of the named function, 0 ends it, -1 neither.
    void finish(int level) {
        char name[64] = {};
        GetDlgItemTextA(m_hWnd, IDC_LOG_NAME, name, sizeof name);
        // Cancel, an empty name or a failing LogFlag leaves g_logState as it was; the dialog
        // closes in each case.
        if (level >= 0 && name[0] && LogFlag(uint8_t(level), name) == 0) g_logState = level;
        EndDialog(0);
    }
};

BEGIN_MESSAGE_MAP(CLogFlagDlg, CDialog)
ON_BN_CLICKED(IDOK, OnStart)
ON_BN_CLICKED(IDC_LOG_END, OnEnd)
ON_BN_CLICKED(IDCANCEL, OnCancelButton)
END_MESSAGE_MAP()

const char* areaKind(uint16_t memType) {
    // Only the low byte counts: 0x0105 is shown as IROM. The texts share one width so that the
    // report's columns line up.
    switch (memType & 0xFF) {
    case 0: return "NOMAP ";
    case 1:
    case 5: return "IROM  ";
    case 2:
    case 6: return "IRAM  ";
    case 4: return "USER  ";
    default: return "------";
    }
}

const char* memoryKind(uint16_t memClass) {
    // The whole value must match, so a combination of bits such as 48 prints dashes.
    switch (memClass) {
    case 0: return "(NONMAP )";
    case 1: return "(IROM   )";
    case 16: return "(TARGET )";
    case 32: return "(SUB ROM)";
    case 64: return "(SUB RAM)";
    case 256: return "(SADR   )";
    case 512: return "(REG    )";
    case 1024: return "(SFR    )";
    case 2048: return "(PRAM   )";
    default: return "(-------)";
    }
}

const char* access(uint16_t a) {
    switch (a) {
    case 0: return "__";
    case 1: return "RW";
    case 2: return "**";
    default: return "--";
    }
}

const char* sizeText(uint16_t size) {
    switch (size) {
    case 1: return "1     ";
    case 2: return "N     ";
    case 4: return "B     ";
    case 8: return "W     ";
    case 16: return "D     ";
    default: return "-     ";
    }
}

void writeReport(FILE* f) {
    fputs("\nMapping Information.\n", f);
    // Entries are numbered from 1 until CfgGetMap fails. The test for 0 ends the loop if the
    // 16-bit counter wraps after 65535.
    MapEntry e{};
    for (uint16_t n = 1; n != 0 && CfgGetMap(n, &e) == 0; ++n)
        fprintf(f, "%s%s%s (%02x) %08lx - %08lx (%04x)\n", areaKind(e.memType),
                memoryKind(e.memClass), access(e.subAttr), unsigned(e.subAttr),
                static_cast<unsigned long>(e.first), static_cast<unsigned long>(e.last),
                unsigned(e.accSize));
    fputs("\nSFR Information.\n", f);
    fputs("\nSFR Name   Address bit Size Acc 1  4  8 16 32 Perm  Protect.\n", f);
    const uint32_t count = SfrGetNum(31, 1023, 95);
    // The counter is wider than the 16-bit number SfrNumToSym takes; the limit 0xFFFF keeps the
    // cast exact and the loop finite.
    for (uint32_t n = 1; n <= count && n <= 0xFFFF; ++n) {
        char name[64] = {};
        if (SfrNumToSym(31, 1023, 95, uint16_t(n), name) != 0) break;
        // Preset to zero for each register because the results of the queries below are not
        // checked.
        uint32_t addr = 0;
        uint8_t bit = 0, perm = 0;
        uint16_t size = 0, acc = 0;
        SfrGetAdr(name, &addr, &bit);
        SfrGetSize(name, &size);
        SfrGetAccType(name, &acc);
        SfrGetPerm(name, &perm);
        fprintf(f, "%-10s %08lx(%02x) %s", name, static_cast<unsigned long>(addr), unsigned(bit),
                sizeText(size));
        static const char* const kAcc[4] = {" --", " R-", " -W", " RW"};
        // Each access width has two bits, the lowest pair for width 1: 0x00F0 prints RW under 8
        // and 16 and dashes elsewhere.
        for (int w = 0; w < 5; ++w) fputs(kAcc[(acc >> (2 * w)) & 3], f);
        fputc(' ', f);
        static const char kPerm[] = "EDRCH";
        // Bit 0 stands for the first letter and a clear bit prints a space: 0x05 gives E and R in
        // their own columns.
        for (int b = 0; b < 5; ++b) fputc((perm >> b) & 1 ? kPerm[b] : ' ', f);
        fputc('\n', f);
    }
}

} // namespace

// Returns 0 in every case; a missing help file or viewer is reported to the user instead. Ids 2, 3
// and 10 open the file's default topic even with FLAG 1, and id 0 does nothing unless FLAG is 1.
int helpShowError(HWND owner, int id, int flag) {
    if (!owner) owner = appMainWnd();
    char path[MAX_PATH];
    if (helpGetFilePath(path) != 0) {
        msgReportEx(owner, HELP_MISSING, path, nullptr, MB_OK);
        return 0;
    }
    HWND viewer{};
    if (id == 2 || id == 3 || id == 10) {
        viewer = HtmlHelpA(owner, path, HH_DISPLAY_TOPIC, 0);
    } else if (flag == 1) {
        std::string topic(path);
        // Cuts the path at its last '>', the separator of the help window name, so the path must
        // contain one. The topic is then appended to the bare file name.
        topic.resize(topic.rfind('>'));
        char anchor[48];
        // The anchor is the low 16 bits as four hex digits: 0x1A gives #001a, and a sign-extended
        // 0xFFFFF001 gives #f001.
        snprintf(anchor, sizeof anchor, "::/output/a_err.html#%4.4x", unsigned(id) & 0xFFFF);
        topic += anchor;
        viewer = HtmlHelpA(owner, topic.c_str(), HH_DISPLAY_TOPIC, 0);
    } else if (id == 0) {
        return 0;
    } else {
        viewer = HtmlHelpA(owner, path, HH_HELP_CONTEXT, DWORD_PTR(id));
    }
    if (!viewer) msgReportEx(owner, HELP_NO_VIEWER, nullptr, nullptr, MB_OK);
    return 0;
}

void helpQuit(HWND owner) {
    char path[MAX_PATH];
    if (helpGetFilePath(path) != 0) return;
    WinHelpA(owner, path, HELP_QUIT, 0);
}

// The hook covers the calling thread only, so call this from the thread that runs the dialogs. A
// repeated call keeps the existing hook and returns 0.
int helpInstallF1Hook(HINSTANCE inst) {
    if (!g_f1Hook) g_f1Hook = SetWindowsHookExA(WH_MSGFILTER, f1Filter, inst, GetCurrentThreadId());
    return g_f1Hook ? 0 : -1;
}

int helpRemoveF1Hook() {
    if (!g_f1Hook) return -1;
    UnhookWindowsHookEx(g_f1Hook);
    // Cleared so that the hook can be installed again later.
    g_f1Hook = HHOOK{};
    return 0;
}

// Returns after the dialog has closed; the outcome is read with dbgGetLogState.
void dbgRunLogFlagDlg(HWND owner) {
    CLogFlagDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr);
    dlg.DoModal();
}

int dbgGetLogState() {
    return g_logState;
}

// Resets the record only; LogFlag is not called, so no log is ended by this.
void dbgResetLogState() {
    g_logState = 0;
}

// A file that cannot be opened is passed over silently; dbgWriteMapReportNew returns a result.
void dbgWriteMapReport(HWND, const char* file) {
    FILE* f = fopen(file, "w");
    if (!f) return;
    writeReport(f);
    fclose(f);
}

int dbgWriteMapReportNew(HWND, const char* file) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    FILE* f = fdopen(fd, "w");
    if (!f) {
        // A failed fdopen leaves the descriptor open, so it is closed here. After success fclose
        // closes it as well.
        close(fd);
        return -1;
    }
    writeReport(f);
    // Buffered text may reach the file only at fclose, so a write error there also gives -1; the
    // file then stays behind.
    return fclose(f) == 0 ? 0 : -1;
}
