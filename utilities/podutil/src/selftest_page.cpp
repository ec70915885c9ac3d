// The self-test page's window: the progress of the tests and the log
// button.
#include "pages.h"

#include <emuusb.h>
#include <utilpath.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The page has been shown once in this process.
bool g_shownOnce = false;

// The record is little-endian: bytes 0x01, 0x50 read as 0x5001.
uint16_t infoWord(const uint8_t* info, size_t offset) {
    return uint16_t(info[offset] | info[offset + 1] << 8);
}

// A failed read usually looks like the value 0; pass ok where the two must be told apart.
uint32_t readWord(uint32_t address, bool* ok = nullptr) {
    uint32_t v = 0;
    const int32_t rc = drvCall::D_Command(address, 4, &v);
    if (ok) *ok = rc == 0;
    return v;
}

// The second of two reads (the first may hold a stale value).
uint32_t readTwice(uint32_t address) {
    // The result of the first read is dropped on purpose, and neither read reports failure.
    readWord(address);
    return readWord(address);
}

} // namespace

BEGIN_MESSAGE_MAP(CEmuSelfTestPage, CEmuPage)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowWindowMsg)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_ST_LOG, OnLogButton)
END_MESSAGE_MAP()

LRESULT CEmuSelfTestPage::OnShowWindowMsg(WPARAM show, LPARAM) {
    // The default handling comes first and its result is returned. The display is reset only at
    // the first showing, so hiding the page and showing it again keeps the last run's bars and
    // verdict.
    const LRESULT r = Default();
    if (show && !g_shownOnce) {
        ResetDisplay();
        g_shownOnce = true;
    }
    return r;
}

void CEmuSelfTestPage::ResetDisplay() {
    // The path must be resolved before it is shown. The same field later carries the running
    // test's name and then the verdict, so this also clears what the last run left.
    ResolveLogPath();
    SetDlgItemTextA(m_hWnd, IDC_ST_INFO, "");
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, m_logPath.c_str());
    SendDlgItemMessageA(m_hWnd, IDC_ST_TEST_BAR, PBM_SETPOS, 0, 0);
    SetDlgItemTextA(m_hWnd, IDC_ST_ALL_PERCENT, "  0 %");
    SendDlgItemMessageA(m_hWnd, IDC_ST_ALL_BAR, PBM_SETPOS, 0, 0);
}

// Guards the run against re-entry: SetTestProgress dispatches window messages in the middle of a
// test, and a click on an enabled Start button would begin a second run inside the first.
void CEmuSelfTestPage::EnableButtons(bool on) {
    for (int id : {IDC_START, IDC_ST_LOG})
        if (HWND w = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(w, on);
}

// Must come after the board record and the version texts have their final contents, since the text
// is built from them once and then both shown and logged.
void CEmuSelfTestPage::BuildInfoText() {
    m_infoText = selfTestInfoText(m_kind, m_boardInfo, m_monitorVersion, m_executorText,
                                  m_flashVersion);
}

void CEmuSelfTestPage::Stop(int32_t code) {
    // FormatError sets the overall result to NG, so the reset to 0 has to follow it. EndRun then
    // shows neither OK nor NG for a run that was called off.
    ShowMessage(MSG_STOP, FormatError(code));
    m_overall = 0;
}

// Clears what the previous run left, finds the connected kind, then calls Run and EndRun. Run has
// many early returns; closing the driver, the log and the buttons' state rests on EndRun following
// each of them.
void CEmuSelfTestPage::OnStart() {
    EnableButtons(false);
    ResetDisplay();
    m_logState = 0;
    std::memset(m_boardInfo, 0, sizeof m_boardInfo);
    m_tooOld = false;
    m_monitorVersion[0] = m_executorText[0] = m_flashVersion[0] = 0;
    const EmuKind kind = usbConnect(0);
    drvSetKind(kind);
    m_kind = kind;
    m_overall = m_testResult = m_stepResult = 0;
    SetBusy(1);
    Run();
    EndRun();
}

void CEmuSelfTestPage::Run() {
    if (m_kind == EMU_TAPSTICK_ZJQ0 || m_kind == EMU_TAPSTICK_ZJQ0S) return Stop(0x100);
    if (!m_mutexChecked) {
        // Only the mutex's existence matters, so the handle is closed at once. While one is found,
        // m_mutexChecked stays false and the next start looks again; after one pass the check is
        // not repeated for this page.
        for (const char* name : {"poddrvw hCmdExecutMutexFlag", "poddrv hCmdExecutMutexFlag"}) {
            if (HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name)) {
                CloseHandle(h);
                return Stop(0x1A6);
            }
        }
        m_mutexChecked = true;
    }
    bool reopen = false;
    // Done before the question to the user, because it fills the version texts for the info field.
    // Success is remembered: the driver is then closed and opened afresh before the tests.
    if (m_kind == EMU_ORBPOD_ZJQ0 || m_kind == EMU_ORBPOD_ZJQ0R || m_kind == EMU_ORBPOD_ZJQ0S)
        reopen = PrepareSequence(*this, m_kind) == 0;

    const int32_t r = drvCall::ex_boardinfo(m_boardInfo);
    if (r == 0x10A) return Stop(0x10A);
    // Code 2 is reported as "DLL file not found" only if an emulator was found on USB; with none,
    // the missing connection is the message.
    if (r == 2) return Stop(m_kind == EMU_NONE ? 0x100 : 2);
    if (r == 0x100 && m_kind == EMU_NONE) return Stop(0x100);
    // USB showed no kind but the driver reached a board, so the driver's kind is used.
    if (r == 0 && m_kind == EMU_NONE) m_kind = drvKind();
    if (r != 0) {
        if (m_kind == EMU_NONE) {
            if (r == 0xC43) {
                // The overall result stays NG.
                ShowMessage(MSG_STOP, FormatError(0x100));
                return;
            }
        } else if ((m_kind == EMU_ORBPOD_ZJQ0 || m_kind == EMU_ORBPOD_WYQ0 ||
                    m_kind == EMU_ORBPOD_ZJQ0R) &&
                   (infoWord(m_boardInfo, 48) == 0 || infoWord(m_boardInfo, 48) == 0xFFFF)) {
            // The call failed and the word at 48 is empty (0 or 0xFFFF), so the record is filled
            // over USB directly. That already closes and reopens the driver, hence reopen is
            // cleared.
            RefreshBoardInfo();
            reopen = false;
        }
    }
    // Comes before BuildInfoText because it corrects fields in m_boardInfo.
    if (m_kind == EMU_ORBPOD_WYQ0 && !isCardProbe(m_boardInfo)) CheckWyq0Board();

    BuildInfoText();
    SetDlgItemTextA(m_hWnd, IDC_ST_INFO, m_infoText.c_str());

    const bool ja = selfTestJapanese();
    const char* question =
        m_kind == EMU_ORBPOD_ZJQ0S
            ? (ja ? "セルフテストを開始します。ターゲットプローブは外されていますか?"
                  : "Start self-tests. Is the target probe disconnected?")
            : (ja ? "セルフテストを開始しますか?" : "Start self-tests ?");
    if (Box(question, utilProgramName().c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDOK) {
        m_overall = 0;
        return;
    }
    if (reopen) {
        // The record goes into a scratch buffer, so m_boardInfo keeps the contents the user has
        // just been shown.
        uint8_t scratch[kBoardInfoSize];
        drvCall::ex_exit(1);
        drvCall::ex_boardinfo(scratch);
    }
    if (!LogOpen()) {
        m_overall = 0;
        return;
    }
    // Passed through "%s", so a percent sign in the info text is not taken as a placeholder.
    ShowMessage(MSG_LOG, "%s", m_infoText.c_str());
    // From here the run counts as OK until a FormatError call turns it to NG; nothing turns it
    // back to OK.
    m_overall = 1;

    if (r != 0) {
        // Either answer leaves the run NG through FormatError. Yes still runs the kind's list; No
        // ends here.
        if (ShowMessage(MSG_CONTINUE, FormatError(r))) return;
    } else {
        if (m_boardInfo[8] || m_boardInfo[36]) return Stop(0x1A6);
        const bool interface =
            m_kind == EMU_TAPSTICK_WYQ0 || (m_kind == EMU_ORBPOD_WYQ0 && isCardProbe(m_boardInfo));
        if (interface) {
            RunSequence(*this, LIST_INTERFACE);
            ShowMessage(MSG_NOTE, FormatError(0xF0F));
            // Takes back the NG that FormatError(0xF0F) has just set, since this text is a note.
            // The run ends without a verdict.
            m_overall = 0;
            return;
        }
        if (m_kind == EMU_ORBPOD_WYQ0 && driverVersionBelow(m_boardInfo, "1.51")) return Stop(0xF10);
        const uint32_t flags = uint32_t(infoWord(m_boardInfo, 44));
        if ((m_kind == EMU_ORBPOD_ZJQ0 || m_kind == EMU_ORBPOD_WYQ0 || m_kind == EMU_ORBPOD_ZJQ0R ||
             m_kind == EMU_ORBPOD_ZJQ0S) &&
            (flags & 0xC000)) {
            // Yes (0) means a target board is attached, and the run stops with the request to
            // disconnect it. No means the board's flags contradict the user, so the connector
            // check itself is reported as faulty. The tests may go on, but the verdict is already
            // NG.
            if (!ShowMessage(MSG_YESNO, FormatError(0xF01))) return Stop(0xF0B);
            if (ShowMessage(MSG_CONTINUE, FormatError(0xF0C))) return;
        }
    }
    switch (m_kind) {
    case EMU_ORBPOD_ZJQ0: RunSequence(*this, LIST_ZJQ0); break;
    case EMU_ORBPOD_WYQ0: RunSequence(*this, LIST_WYQ0); break;
    case EMU_ORBPOD_ZJQ0R: RunSequence(*this, LIST_ZJQ0R); break;
    case EMU_ORBPOD_ZJQ0S: RunSequence(*this, LIST_ZJQ0S); break;
    default: break;
    }
}

void CEmuSelfTestPage::RefreshBoardInfo() {
    // The driver is closed before the USB connection is used directly, and the connection is
    // closed before the driver is called again.
    drvCall::ex_exit(1);
    usbConnect(1);
    // A failed exchange leaves what the record holds.
    static const uint8_t kStatus[4] = {0x08, 0x00, 0x00, 0x00};
    // The answer goes in from offset 48 and may take 88 bytes, up to offset 135, so the record
    // must be at least 136 bytes long.
    usbSendRecv(kStatus, sizeof kStatus, 5000, m_boardInfo + 48, 88, 5000);
    usbDisconnect();
    uint8_t scratch[kBoardInfoSize];
    drvCall::ex_boardinfo(scratch);
}

void CEmuSelfTestPage::CheckWyq0Board() {
    bool ok = false;
    const uint32_t board = readWord(0x6000001C, &ok);
    // Leaves the record alone if the board word cannot be read, if its bits 8-15 are below 2, or
    // if the driver is 1.60 or later.
    if (!ok || (board >> 8 & 0xFF) < 2 || !driverVersionBelow(m_boardInfo, "1.60")) return;
    // Makes EndRun show the upgrade note after a run that ended OK.
    m_tooOld = true;
    const uint32_t target = readTwice(0x60000004);
    uint32_t flags = uint32_t(infoWord(m_boardInfo, 44)) | uint32_t(infoWord(m_boardInfo, 46)) << 16;
    // Bit 13 is set when bit 17 of the target word is clear, bit 14 when bits 16 and 17 are both
    // clear. A target word of 0x10000 sets bit 13 and clears bit 14. Run later tests bit 14 as
    // part of 0xC000, and Wyq0SkipMask reads the same flags.
    flags = (flags & ~(1u << 13)) | (!(target & 1u << 17) ? 1u << 13 : 0);
    flags = (flags & ~(1u << 14)) | (!(target & 3u << 16) ? 1u << 14 : 0);
    std::memcpy(m_boardInfo + 44, &flags, 4);
    const uint16_t io = uint16_t(readTwice(0x6000000C));
    std::memcpy(m_boardInfo + 76, &io, 2);
    if (flags & 0x10) {
        const uint16_t memory = uint16_t(readTwice(0x40000000));
        std::memcpy(m_boardInfo + 92, &memory, 2);
    }
}

void CEmuSelfTestPage::EndRun() {
    drvCall::ex_exit(1);
    // The overall result is 2 for NG, 1 for OK and 0 for a run that was stopped or gives no
    // verdict.
    if (m_overall == 2) {
        SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, "NG");
        LogWrite("\nNG\n");
    } else if (m_overall == 1) {
        SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, "OK");
        LogWrite("\nOK\n");
        if (m_kind == EMU_ORBPOD_WYQ0 &&
            (m_tooOld ||
             (driverVersionBelow(m_boardInfo, "1.57") && infoWord(m_boardInfo, 64) >= 3)))
            ShowMessage(MSG_NOTE, FormatError(0xF10));
    } else {
        SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, "");
        LogWrite("\n");
    }
    SendDlgItemMessageA(m_hWnd, IDC_ST_TEST_BAR, PBM_SETPOS, 0, 0);
    SetBusy(0);
    LogClose();
    EnableButtons(true);
}

void CEmuSelfTestPage::SetTestProgress(int percent) {
    SendDlgItemMessageA(m_hWnd, IDC_ST_TEST_BAR, PBM_SETPOS, WPARAM(percent), 0);
    MSG msg;
    // Handles at most one waiting message per call, which keeps the window drawn during the long
    // tests without a thread of its own.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CEmuSelfTestPage::SetOverallProgress(int percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", percent);
    SetDlgItemTextA(m_hWnd, IDC_ST_ALL_PERCENT, text);
    SendDlgItemMessageA(m_hWnd, IDC_ST_ALL_BAR, PBM_SETPOS, WPARAM(percent), 0);
}

void CEmuSelfTestPage::BeginTest(int, const char* name) {
    // The index is not used. The name replaces the log path in the field until EndRun writes the
    // verdict there.
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, name);
}

void CEmuSelfTestPage::OnLogButton() {
    ResolveLogPath();
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, m_logPath.c_str());
    // Accepts both separators, as ResolveLogPath can add a '/' to a Windows path. Without one, the
    // whole path is the file name and the dialog gets no starting folder.
    const size_t cut = m_logPath.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : m_logPath.substr(0, cut + 1);
    char file[MAX_PATH] = "";
    std::snprintf(file, sizeof file, "%s",
                  cut == std::string::npos ? m_logPath.c_str() : m_logPath.c_str() + cut + 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    // A list of label and pattern pairs that ends with two nulls: the one written last and the
    // literal's own.
    ofn.lpstrFilter = "Log File (*.log)\0*.LOG\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = "log";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The dialog may change the process's current folder.
    char cwd[4096] = "";
    const bool saved = getcwd(cwd, sizeof cwd) != nullptr;
    const BOOL chosen = GetSaveFileNameA(&ofn);
    // Restored before the answer is looked at, so a cancelled dialog does not leave the folder
    // changed either.
    if (saved && chdir(cwd) != 0) cwd[0] = 0;
    if (!chosen) return;
    // The dialog has put the full path into file. The log itself is not opened here; the next
    // run's LogOpen uses the new path.
    m_logPath = file;
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, m_logPath.c_str());
    StoreLogPath();
}
