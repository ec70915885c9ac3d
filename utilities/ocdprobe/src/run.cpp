// The Test button: the input checks, the adapter claimed and its link
// opened, the firmware checks and the mode's sequence, the board lines, the
// end line and the OK/NG box; every step logged to the box and the file.
#include "app.h"

#include "devfile.h"
#include "drvcheck.h"
#include "link.h"

#include <utilmutex.h>
#include <utilpath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char kInvalid[] = "Invalid data.        ";

// Shown once per process when the log box stops taking text.
bool g_resourcesShown = false;

// One step of a mode's sequence.
enum Step {
    S_SELECT,  // firmware select ARG
    S_LTKIND,  // the LT/PX-1 runs firmware kind ARG
    S_FWCHECK, // the TAPSTICK2's firmware version
    S_MODE0B,  // adapter command 0B with 1
    S_CLOCK04, // adapter command 04 with ARG
    S_FAMILY,  // the chip family's own test (ZJQ0: 1 the port pre-check, 2 the tests)
    S_WORKER,  // the rest on a worker thread (the 32-bit family)
};
struct StepRow {
    Step step;
    uint8_t arg;
};
// COUNT must match the steps written in the row: the unused ones are zero, which would run as
// S_SELECT with 0.
struct SequenceRow {
    int mode;
    StepRow steps[8];
    int count;
};
// A closing S_SELECT 0 is reached only when the steps before it succeed; after a failure
// chkRunTest selects firmware 0 itself for modes 0, 2 and 3. The LT/PX-1 modes begin with
// S_LTKIND, so a wrong firmware stops them before other commands are sent.
const SequenceRow kSequences[] = {
    {0,
     {{S_FAMILY, 1}, {S_SELECT, 2}, {S_FAMILY, 2}, {S_MODE0B, 1}, {S_CLOCK04, 0}, {S_SELECT, 0}},
     6},
    {6,
     {{S_LTKIND, 2}, {S_SELECT, 2}, {S_FAMILY, 2}, {S_MODE0B, 1}, {S_CLOCK04, 0}, {S_SELECT, 0}},
     6},
    {4, {{S_FAMILY, 2}, {S_MODE0B, 1}, {S_CLOCK04, 0}}, 3},
    {5, {{S_FAMILY, 0}, {S_MODE0B, 1}, {S_CLOCK04, 0}}, 3},
    {1, {{S_FWCHECK, 0}, {S_FAMILY, 0}, {S_WORKER, 0}}, 3},
    {7, {{S_LTKIND, 5}, {S_FAMILY, 0}, {S_WORKER, 0}}, 3},
    {2, {{S_FWCHECK, 0}, {S_SELECT, 3}, {S_FAMILY, 0}, {S_SELECT, 0}}, 4},
    {8, {{S_LTKIND, 3}, {S_SELECT, 3}, {S_FAMILY, 0}, {S_SELECT, 0}}, 4},
    {3, {{S_FWCHECK, 0}, {S_SELECT, 4}, {S_FAMILY, 0}, {S_SELECT, 0}}, 4},
    {9, {{S_LTKIND, 4}, {S_SELECT, 4}, {S_FAMILY, 0}, {S_SELECT, 0}}, 4},
};

// An empty string passes, so the caller tests the length too. strchr also finds the closing zero
// of its list, so S must not contain zero characters.
bool allHex(const std::string& s) {
    for (char c : s)
        if (!std::strchr("0123456789abcdefABCDEF", c)) return false;
    return true;
}

// The box's own length of TEXT (a line break is one character there).
int boxLength(const std::string& text) {
    // "a\r\nb" counts 3; a lone \r or \n counts as one.
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) ++n;
    return n;
}

std::string boxText(HWND box) {
    const int n = GetWindowTextLengthA(box);
    std::string s(size_t(n) + 1, '\0');
    GetWindowTextA(box, s.data(), n + 1);
    // The text can turn out shorter than the length reported beforehand, so the string is cut at
    // its first zero.
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Allocated by RunSequence and deleted by workerMain, which copies both fields out first.
struct WorkerJob {
    HWND dlg;
    CCheckerDlg* owner;
};

DWORD WINAPI workerMain(void* p) {
    auto* job = static_cast<WorkerJob*>(p);
    HWND dlg = job->dlg;
    CCheckerDlg* owner = job->owner;
    delete job;
    const bool ok = owner->chkWyq0Worker();
    // Posted, not sent: chkTestEnd waits on the dialog's thread for this thread to finish, and a
    // sent message would leave the two waiting for each other.
    PostMessageA(dlg, WM_CHK_TESTEND, ok ? 1 : 0, 0);
    return 0;
}

} // namespace

// Appends TEXT, first removing whole lines from the top when the box would exceed its limit. If
// the box still refuses the text, it tries again with a smaller limit, four passes in all; false
// means that the box took nothing in any of them.
bool chkLogBoxAppend(HWND box, const std::string& text) {
    const int add = boxLength(text);
    int limit = int(SendMessageA(box, EM_GETLIMITTEXT, 0, 0));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int before = GetWindowTextLengthA(box);
        if (limit < before + add) {
            SendMessageA(box, WM_SETREDRAW, FALSE, 0);
            const std::string now = boxText(box);
            const int len = int(now.size());
            // The number of characters that must go. With 1000 in the box, 50 to add and a limit
            // of 1020 it is 30, and is then kept within the text.
            int pos = len + add - limit;
            if (pos < 0) pos = 0;
            if (pos > len) pos = len;
            // From the start to the line that holds POS, or the next one
            // when that line starts before it.
            size_t start = pos == 0 ? 0 : now.rfind('\n', size_t(pos - 1));
            start = pos == 0 ? 0 : start == std::string::npos ? 0 : start + 1;
            size_t cut = start;
            // Moves the cut past the line that holds POS so that no partial line stays at the top.
            // With lines starting at 0, 20 and 45 and POS 30, START is 20 and the cut falls at 45.
            if (int(start) < pos) {
                const size_t nl = now.find('\n', size_t(pos));
                cut = nl == std::string::npos ? now.size() : nl + 1;
            }
            // Replacing the selected head with an empty string deletes it; redrawing is off
            // meanwhile.
            SendMessageA(box, EM_SETSEL, 0, LPARAM(cut));
            SendMessageA(box, EM_REPLACESEL, FALSE, LPARAM(""));
            SendMessageA(box, WM_SETREDRAW, TRUE, 0);
        }
        const int len = GetWindowTextLengthA(box);
        SendMessageA(box, EM_SETSEL, WPARAM(len), LPARAM(len));
        SendMessageA(box, EM_SCROLLCARET, 0, 0);
        SendMessageA(box, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
        // An unchanged length is taken as a refusal. Empty text changes nothing and has to count
        // as success, or it would trim the log for no gain.
        if (GetWindowTextLengthA(box) != before || add == 0) return true;
        // Puts the limit below the present length, so the next pass has to remove at least ADD + 1
        // characters, or the whole text when it is shorter.
        limit = GetWindowTextLengthA(box) - 1;
    }
    return false;
}

void CCheckerDlg::chkLog(const char* format, ...) {
    // Longer output is cut to 779 characters by vsnprintf, in the box and in the file alike.
    char text[780];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (!chkLogBoxAppend(::GetDlgItem(m_hWnd, IDC_LOG), text) && !g_resourcesShown) {
        g_resourcesShown = true;
        Box("There are few system resources, Log display stopped.", MB_OK | MB_ICONSTOP);
    }
    // A single "." goes to the box only. The file gets its text even when the box has stopped
    // taking any.
    if (std::strcmp(text, ".") != 0) chkLogFile(text);
}

void CCheckerDlg::chkLogFile(const std::string& text) {
    const std::string path = static_cast<const char*>(m_logPath);
    // Never through a symbolic link, never into another user's file.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Saved at once, since the calls that follow can change errno before the message is built.
    int err = errno;
    struct stat st {};
    // Tested on the open descriptor and not on the path, so the answer holds for the very file
    // that is written below.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())) {
        close(fd);
        fd = -1;
        err = EACCES;
    }
    char box[1400];
    if (fd < 0) {
        // One message for a run of failures: the flag keeps each further log line from opening
        // another box, and the next successful write clears it.
        if (!m_logErrorShown) {
            std::snprintf(box, sizeof box, "Log file open error.(%d)\n[%s]\n%s", err, path.c_str(),
                          std::strerror(err));
            m_logErrorShown = true;
            Box(box, MB_OK | MB_ICONSTOP);
        }
        return;
    }
    std::string out;
    // Gives each line break the form \r\n, whether it came as \n or as \r\n: an existing \r is
    // dropped and one is put before each \n.
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    const bool ok = write(fd, out.data(), out.size()) == ssize_t(out.size());
    err = errno;
    close(fd);
    if (ok) {
        m_logErrorShown = false;
        return;
    }
    if (!m_logErrorShown) {
        std::snprintf(box, sizeof box, "Log file write error.(%d)\n[%s]\n%s", err, path.c_str(),
                      std::strerror(err));
        m_logErrorShown = true;
        Box(box, MB_OK | MB_ICONSTOP);
    }
}

void CCheckerDlg::chkLogTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    chkLog("%02d:%02d:%02d\r\n", t.tm_hour, t.tm_min, t.tm_sec);
}

// Looks for the end, a zero or a blank, from FIRST on but copies from the start, so blanks before
// FIRST are kept. FIRST must not exceed 48, and m_boardText needs 49 bytes for a text that fills
// the field.
size_t CCheckerDlg::chkBoardText(const uint8_t text[48], size_t first) {
    size_t n = first;
    while (n < 48 && text[n] && text[n] != ' ')
        ++n;
    std::memcpy(m_boardText, text, n);
    m_boardText[n] = 0;
    return n;
}

// The version text and the board bytes are read under firmware 2, then firmware 0 is selected
// again. The sequence's own S_SELECT therefore has to come after this step.
bool CCheckerDlg::chkFirmwareVersionCheck() {
    uint8_t text[48] = {};
    if (!m_cmd.selectFirmware(2) || m_cmd.adapter(0x01, nullptr, text) != 0 ||
        m_cmd.adapter(0x0E, nullptr, m_board) != 0 || !m_cmd.selectFirmware(0))
        return false;
    const size_t n = chkBoardText(text, 0);
    auto digit = [this](int i) {
        const char c = m_boardText[i];
        return c >= '0' && c <= '9' ? c - '0' : 0;
    };
    // "V4.05" gives 100 * 4 + 10 * 0 + 5 = 405. A text under five characters gives 0, which fails
    // every requirement below, and a character that is not a digit counts as 0.
    const int version = n >= 5 ? 100 * digit(1) + 10 * digit(3) + digit(4) : 0;
    const int need = m_mode == 1 || m_mode == 7 ? 404 : m_mode == 2 || m_mode == 8 ? 401 : 405;
    if (version >= need) {
        // BoardLines prints the same line for 1 and 3, but chkTestEnd, which ends the worker
        // modes, prints it for 3 only; mode 1 needs 404 and so gets 3.
        m_boardPrint = need == 401 ? 1 : 3;
        return true;
    }
    chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40, m_boardText);
    chkLog("Use the firmware version V%d.%02d or later\r\n", need / 100, need % 100);
    // The board line has just been logged above, so BoardLines must not print it a second time.
    m_boardPrint = 0;
    return false;
}

int CCheckerDlg::chkDriverCheck() {
    std::string path;
    if (!chkFindDeviceFile(m_devices[1], m_deviceDir[1], m_device[1], &path)) {
        chkLog("Error: reading in device file.\r\n");
        // This result does not end the test: chkRunTest stops for kChkDriverOpenError alone and
        // keeps other results in m_driverResult.
        return kChkNoDriver;
    }
    ChkDriverCheck c;
    c.devfile = path;
    c.security = m_security;
    // chkRunTest sets m_security to 2 before it calls this, so on that path the check box decides
    // between the user's code and the default one.
    const bool own = m_useIdCode && m_security != 0 && m_security != 1;
    std::memcpy(c.code, own ? m_idCode : m_defaultIdCode, sizeof c.code);
    const std::string prog = utilProgramPath();
    // The library is looked for beside the program: "/opt/x/ocdprobe" gives "/opt/x".
    const size_t slash = prog.rfind('/');
    const int r =
        chkDriverCheckZjq0(slash == std::string::npos ? "" : prog.substr(0, slash), m_mode, c);
    std::memset(c.code, 0, sizeof c.code);
    m_security = c.security;
    m_extended = c.extended;
    return r;
}

bool CCheckerDlg::chkLtFirmwareKind(uint8_t kind) {
    return m_cmd.ltFirmwareKind(kind) == 1;
}

bool CCheckerDlg::chkDriverLocked() {
    const char* name = m_mode == 4   ? "ocddrv hCmdExecutMutexFlag"
                       : m_mode == 5 ? "ocddrvs hCmdExecutMutexFlag"
                                     : nullptr;
    if (!name) return false;
    // The mutex merely existing is the sign that the driver is in use; it is not waited for. The
    // handle is closed at once, since holding it would keep the name alive. Modes other than 4 and
    // 5 have no name to test.
    HANDLE h = OpenMutexA(0x1F0001, FALSE, name);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

// The mode's sequence; false at the first failing step. A worker step
// leaves the test running (m_worker set).
bool CCheckerDlg::RunSequence() {
    const SequenceRow* seq = nullptr;
    for (const SequenceRow& s : kSequences)
        if (s.mode == m_mode) seq = &s;
    if (!seq) return true;
    for (int i = 0; i < seq->count; ++i) {
        const StepRow& st = seq->steps[i];
        bool ok = false;
        switch (st.step) {
        case S_SELECT:
            ok = m_cmd.selectFirmware(st.arg) == 1;
            break;
        case S_LTKIND:
            ok = chkLtFirmwareKind(st.arg);
            break;
        case S_FWCHECK:
            ok = chkFirmwareVersionCheck();
            break;
        case S_MODE0B:
            ok = m_cmd.adapterMode(st.arg) == 0;
            break;
        case S_CLOCK04:
            ok = m_cmd.adapter(0x04, &st.arg) == 0;
            break;
        case S_FAMILY:
            if (st.arg == 1) {
                ok = chkZjq0PreCheck();
            } else if (st.arg == 2) {
                // The chain stops at the first test that fails, so the flash erase runs only after
                // connect, download and run test have passed.
                ok = chkZjq0Connect(m_mode != 4) && chkZjq0Download() && chkZjq0RunTest() &&
                     chkZjq0FlashErase();
            } else if (m_mode == 5) {
                ok = chkZjq0sPlusCheck();
            } else if (m_mode == 2 || m_mode == 8) {
                ok = chkZjq0sConnect() && chkZjq0sDownload() && chkZjq0sRunTest() &&
                     chkZjq0sFlashErase();
            } else if (m_mode == 3 || m_mode == 9) {
                ok = chkZjq0rConnect() && chkZjq0rDownload() && chkZjq0rRunTest() &&
                     chkZjq0rFlashErase();
            } else { // modes 1 and 7: the rest on the worker
                ok = chkWyq0Prepare();
            }
            break;
        case S_WORKER: {
            DWORD id = 0;
            // The new thread takes over the job object. m_worker doubles as the sign to chkRunTest
            // that the test is still running.
            m_worker = CreateThread(nullptr, 0, workerMain, new WorkerJob{m_hWnd, this}, 0, &id);
            // Returns from the whole sequence, so a worker step has to be the last in its row.
            return m_worker != nullptr;
        }
        }
        if (!ok) return false;
    }
    return true;
}

void CCheckerDlg::BoardLines() {
    // Board byte 1 becomes a letter: 1 gives A, 2 gives B.
    const char letter = char(m_board[1] + 0x40);
    if (m_boardPrint == 1 && m_mode == 4) {
        chkLog("TAPSTICK ZJQ0 %02x%02x %c %s\r\n", m_board[2], m_board[3], letter, m_boardText);
    } else if (m_boardPrint == 1 || m_boardPrint == 3) {
        chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], letter, m_boardText);
    } else if (m_boardPrint == 2) {
        chkLog("TAPSTICK ZJQ0S %02x%02x %c %s\r\n", m_board[2], m_board[3], letter, m_boardText);
    }
    m_boardPrint = 0;
}

// Runs on the dialog's thread from the input checks to the result box. The inputs are checked
// before the link is opened, so a bad entry returns without touching the adapter. Modes with a
// worker leave early and are finished by chkTestEnd.
void CCheckerDlg::chkRunTest() {
    m_busy = true;
    EnableButtons(false);
    // The Main OSC edit's text is read below, in the modes that show it.
    UpdateData(TRUE);
    // Each early return has to go through this, or the dialog stays busy with its buttons
    // disabled. The return for a running worker is the exception.
    auto quiet = [this] {
        m_busy = false;
        EnableButtons(true);
    };
    if (m_logPath.GetLength() == 0) {
        Box("No select log file.", MB_OK | MB_ICONSTOP);
        return quiet();
    }
    if (m_deleteLog) {
        unlink(static_cast<const char*>(m_logPath));
        m_deleteLog = false;
    }
    // A check box that is ticked but disabled does not count.
    m_useIdCode = ::IsDlgButtonChecked(m_hWnd, IDC_IDCHECK) == BST_CHECKED &&
                  ::IsWindowEnabled(::GetDlgItem(m_hWnd, IDC_IDCHECK));
    if (m_useIdCode) {
        std::string code = static_cast<const char*>(m_idText);
        // Twenty digits make the ten bytes of the code. The loop below takes two at a time:
        // "0A1F..." gives 0x0A, then 0x1F.
        if (code.size() != 20 || !allHex(code)) {
            std::fill(code.begin(), code.end(), '\0');
            Box(kInvalid, MB_OK | MB_ICONSTOP);
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_IDCODE));
            return quiet();
        }
        for (int i = 0; i < 10; ++i) {
            unsigned v = 0;
            std::sscanf(code.c_str() + 2 * i, "%2x", &v);
            m_idCode[i] = uint8_t(v);
        }
        std::fill(code.begin(), code.end(), '\0');
    }
    if (m_mode == 1 || m_mode == 7) {
        char t[64] = {};
        GetDlgItemTextA(m_hWnd, IDC_OSC, t, sizeof t);
        char* end = nullptr;
        m_mainOsc = std::strtod(t, &end);
        // No number at all and zero are refused alike. Text after a number is ignored, so "20 MHz"
        // is taken as 20.
        if (end == t || m_mainOsc == 0) {
            m_mainOsc = 0;
            Box(kInvalid, MB_OK | MB_ICONSTOP);
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_OSC));
            return quiet();
        }
    }
    if ((m_mode == 4 || m_mode == 5) && chkDriverLocked()) {
        chkLog("Driver Open Error\r\n");
        return quiet();
    }
    m_ltpx1 = false;
    m_linkKind = CHK_LINK_ANY;
    if (m_mode == 4) m_linkKind = CHK_LINK_TAPSTICK;
    if (m_mode == 5) m_linkKind = CHK_LINK_TAPSTICKPLUS;
    if (m_mode >= 0 && m_mode <= 3) m_linkKind = CHK_LINK_TAPSTICK2;
    if (m_mode >= 6 && m_mode <= 9) {
        m_linkKind = CHK_LINK_LTPX1;
        m_ltpx1 = true;
    }
    chkLogTime();
    // Cleared for each run, so that a failure before the board is read cannot print the line of an
    // earlier test.
    m_boardPrint = 0;
    m_driverResult = 0;
    m_security = 2;
    m_result = false;
    bool linked = false;
    bool go = true;
    if (m_mode == 0 || m_mode == 6 || m_mode == 4) {
        // The driver's own check runs with the utilities mutex let go.
        if (!m_app || !m_app->m_utilMutex) {
            Box(kChkRelated, MB_OK);
            go = false;
        } else {
            CloseHandle(m_app->m_utilMutex);
            // Set to null with the handle closed, so no stale handle remains while the driver
            // check runs. The mutex is claimed again before the link is opened.
            m_app->m_utilMutex = nullptr;
            m_driverResult = chkDriverCheck();
            if (!utilClaimMutex(kChkUtilMutex, kChkRelated, &m_app->m_utilMutex)) {
                // A failed claim or an adapter the driver could not open skips the link, yet the
                // end line and the NG box still follow.
                go = false;
            } else if (m_driverResult == 0x1A6) {
                chkLog("Driver Open Error\r\n");
                go = false;
            }
        }
    }
    if (go) {
        linked = chkLinkOpen(m_linkKind) == 1;
        if (!linked) chkLog("Driver Open Error\r\n");
    }
    if (linked) {
        if (RunSequence()) {
            // The worker goes on using m_cmd and the open link, so nothing may be closed here.
            // m_busy stays set and the buttons stay disabled until chkTestEnd.
            if (m_worker) return; // the end comes with WM_CHK_TESTEND
            chkLog("ALL OK\r\n");
            m_result = true;
        }
        BoardLines();
        // Needed when a step failed before the sequence's own closing select; it has to come
        // before the link is closed, as it is a command to the adapter.
        if (m_mode == 0 || m_mode == 2 || m_mode == 3) m_cmd.selectFirmware(0);
        chkLinkClose();
    }
    chkLog("Emulator Test End\r\n\r\n");
    Box(m_result ? "OK" : "NG", MB_OK);
    quiet();
}

// Finishes a worker test on the dialog's thread: it does for those modes what the end of
// chkRunTest does for the others.
void CCheckerDlg::chkTestEnd(int result) {
    if (m_worker) {
        // Posting the message is the worker's last act, so the wait is short. After it no other
        // thread of this test uses m_cmd, and the firmware select below cannot cross a worker's
        // command.
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
        // Must be null again before the next test, because chkRunTest takes a set m_worker as a
        // test still running.
        m_worker = nullptr;
    }
    if (result == 1) chkLog("ALL OK\r\n");
    if (m_boardPrint == 3) {
        chkLog("TAPSTICK2 %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40,
               m_boardText);
        m_boardPrint = 0;
    }
    chkLog("Emulator Test End\r\n\r\n");
    m_cmd.selectFirmware(0);
    chkLinkClose();
    Box(result == 1 ? "OK" : "NG", MB_OK);
    m_busy = false;
    EnableButtons(true);
}

LRESULT CCheckerDlg::OnTestEndMsg(WPARAM wp, LPARAM) {
    chkTestEnd(int(wp));
    return 0;
}
