// The self-test page's messages and log file.
#include "selftest.h"

#include <logfile.h>
#include <utilpath.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The texts are printf formats: ShowMessage fills them from its caller's arguments. Both languages
// of a row must take the same arguments in the same order, and a changed placeholder means
// changing the callers too.
struct MsgRow {
    int32_t code;
    const char* ja;
    const char* en;
};

// Searched in order; the row with code 0 ends the table.
const MsgRow kMessages[] = {
    {0x002, "DLLファイルが見つかりません。", "DLL file not found."},
    {0x100, "エミュレータと接続できません。", "Connection of emulator cannot be performed."},
    {0x1A6, "EXECは既に動作しています。", "EXEC already work."},
    {0x10A, "EXECは既に動作しています。", "EXEC already work."},
    {0xC00, "MONファイルが見つかりません。", "MON file not found."},
    {0xC43, "ICEレジスタにアクセスできません。", "ICE register cannot be accessed."},
    {0xC70, "DCUにアクセスできません。", "DCU cannot be accessed."},
    {0xC76, "DCUにアクセスできません。", "DCU cannot be accessed."},
    {0xC77, "DCUにアクセスできません。", "DCU cannot be accessed."},
    {0xC71, "リセットできません。", "Reset cannot be performed."},
    {0xC24, "デバッグモードに移行できません。", "It cannot shift to debug mode."},
    {0xC72, "モニタメモリにアクセスできません。", "Monitor memory cannot be accessed."},
    {0xC73, "モニタを実行できません。", "Monitor execution cannot be performed."},
    {0xC74, "モニタを実行できません。", "Monitor execution cannot be performed."},
    {0xC75, "モニタが不正なデバッグモードに移行しました。", "Monitor shift to illegal debug mode."},
    {0xC01, "レジスタアクセス中にCPUが応答しません。",
     "During access of register, the CPU has not responsed."},
    {0xC02, "メモリアクセス中にCPUが応答しません。",
     "During access of memory, the CPU has not responsed."},
    {0xC03, "I/Oレジスタアクセス中にCPUが応答しません。",
     "During access of I/O register, the CPU has not responsed."},
    {0x1A0, "CPUが応答しません。", "The CPU has not responsed."},
    {0x109, "USBが応答しません。", "The USB has not responsed."},
    {0xC23, "バスホールドが継続しています。", "Bus hold under continuation."},
    {0x2A3, "CPUリセットが継続しています。", "CPU reset under continuation."},
    {0xF00, "%sを中断しました。", "%s is aborted."},
    {0xF01, "このICEにターゲットボードが接続されていますか?",
     "Is this ICE conneced the target board?"},
    {0xF0B, "ターゲットボードを外してください。", "Please disconnect the target board."},
    {0xF0C, "ターゲットコネクタチェック機能のエラーです。",
     "Target connector check function error."},
    {0xF02, "ICEレジスタエラー。\nアドレス:%08X  リードデータ:%08X  期待値:%08X",
     "ICE register error.\naddress:%08X  read data:%08X  correct data:%08X"},
    {0xF0D, "ICEレジスタ初期値エラー。\nアドレス:%08X  リードデータ:%08X  期待値:%08X",
     "ICE register initial value error.\naddress:%08X  read data:%08X  correct data:%08X"},
    {0xF03, "トレースメモリエラー。\nフレーム:%08X-%X  リードデータ:%08X  期待値:%08X",
     "Trace memory error.\nframe:%08X-%X  read data:%08X  correct data:%08X"},
    {0xF0E, "DCUレジスタ初期値エラー。\nアドレス:%02X  リードデータ:%08X  期待値:%08X",
     "DCU register initial value error.\naddress:%02X  read data:%08X  correct data:%08X"},
    {0xF04, "DCUレジスタエラー。\nアドレス:%02X  リードデータ:%08X  期待値:%08X",
     "DCU register error.\naddress:%02X  read data:%08X  correct data:%08X"},
    {0xF05, "DCUレジスタエラー。\nアドレス:%02X  リードデータ:%08X  期待値:%08X\nクロックが供給されていない可能性があります。",
     "DCU register error.\naddress:%02X read  data:%08X  correct data:%08X\nIt may has no clock."},
    {0xF06, "DCUレジスタエラー。\nアドレス:%02X  リードデータ:%08X  期待値:%08X\nクロックモジュールの設定が誤っている可能性があります。",
     "DCU register error.\naddress:%02X  read data:%08X  correct data:%08X\nThe setting for the "
     "clock module may be wrong."},
    {0xF08, "CPUレジスタエラー。\nRegID:%04X  リードデータ:%08X  期待値:%08X",
     "CPU register error.\nRegID:%04X  read data:%08X  correct data:%08X"},
    {0xF09, "%sエラー。\nアドレス:%08X  リードデータ:%08X  期待値:%08X",
     "%s error.\naddress:%08X  read data:%08X  correct data:%08X"},
    {0xF0A, "カバレッジメモリエラー。\nアドレス:%08X  リードデータ:%08X  期待値:%08X",
     "Coverage memory error.\naddress:%08X  read data:%08X  correct data:%08X"},
    {0xF0F, "CARDPROBE-W/ZT-WYQ0TAPSが接続されています。\n詳細なテストにはT-Lane Checkerを使用してください。",
     "CARDPROBE-W/ZT-WYQ0TAPS is connected.\nPlease use T-Lane Checker for a detailed test."},
    {0xF10, "このORBPODを使用する場合は、EXECをアップグレードしてください。",
     "Please upgrade the EXEC, when you use this ORBPOD."},
    {0xF12, "リセットできません。", "Reset cannot be performed."},
    {0xF13, "ポートエラー。\nアドレス:%08X  リードデータ:%02X  期待値:%02X\n(出力データ:%02X,  ポートモードアドレス:%08X データ:%02X)",
     "Port error.\naddress:%08X  read data:%08X  correct data:%08X\n(output data:%02X,  port "
     "mode address:%08X data:%02X)"},
    {0, nullptr, nullptr},
};

// Lies under HKEY_CURRENT_USER and holds the log path in its "LogFile" value, so the path is kept
// per user.
const char* kRegKey = "SOFTWARE\\ORQ Electronics Tools\\podutil";

} // namespace

bool selfTestJapanese() {
    // 0x0411 is the Windows language identifier for Japanese (Japan). The system's default
    // language counts, not the user's; other systems get English.
    return GetSystemDefaultLangID() == 0x0411;
}

// Returns null for a code without a row, and for 0, which is the end mark and so cannot have a
// text. Callers have to deal with null, as FormatError does.
const char* selfTestMessageText(int32_t code, bool japanese) {
    for (const MsgRow* r = kMessages; r->code; ++r)
        if (r->code == code) return japanese ? r->ja : r->en;
    return nullptr;
}

SelfTestCore::SelfTestCore(SelfTestHost& host) : host_(host) {}

SelfTestCore::~SelfTestCore() {
    // Closes a log still open when the object goes away; LogClose sets log_ to null, so the file
    // is not closed twice.
    if (log_) std::fclose(log_);
}

// More than formatting: it marks the step, the test and the whole run NG. A caller that wants
// another verdict must set it afterwards, as Stop does. The result lies in m_message and holds
// until the next call.
const char* SelfTestCore::FormatError(int32_t code) {
    const char* text = selfTestMessageText(code, selfTestJapanese());
    // Codes from 0xF00 up keep the bare text with its placeholders; lower ones get the code added.
    // 0x1A6 gives "EXEC already work. (F01a6)", and a code without a row, say 5, gives "Error.
    // (F0005)".
    if (text && code >= 0xF00)
        std::snprintf(m_message, sizeof m_message, "%s", text);
    else if (text)
        std::snprintf(m_message, sizeof m_message, "%s (F%04x)", text, unsigned(code));
    else
        std::snprintf(m_message, sizeof m_message, "Error. (F%04x)", unsigned(code));
    m_overall = m_testResult = m_stepResult = 2;
    return m_message;
}

// Logs the text, then shows the box that belongs to the kind. With the driver loaded, the result
// is 1 for stop, No or Cancel and 0 for going on, so callers can write "if (ShowMessage(...))
// return".
int SelfTestCore::ShowMessage(int kind, const char* format, ...) {
    // Formats into its own buffer, because format is usually m_message itself. Longer text is cut
    // at kMessageChars.
    char text[kMessageChars + 1];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Logged before the box opens, so the message is in the file while the user still reads it.
    // The questions added below go only into the box.
    LogLine(text);
    const bool ja = selfTestJapanese();
    std::string shown = text;
    if (kind == MSG_STOP) shown += ja ? "\nセルフテストを中止します。" : "\nStop this self-test.";
    if (kind == MSG_CONTINUE) shown += ja ? "\n次のテストを続けますか?" : "\nContinue the next test?";
    // Without a loaded driver only the stop and note kinds still show a box; the others answer 1
    // at once, as if the user had declined.
    if (!drvLoaded() && kind != MSG_STOP && kind != MSG_NOTE) return 1;
    const std::string caption = utilProgramName();
    switch (kind) {
    case MSG_LOG:
        return 0;
    case MSG_STOP:
        host_.Box(shown.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
        return 1;
    case MSG_CONTINUE:
    case MSG_YESNO:
        // The second button is the default in the question boxes, so pressing Enter means No or
        // Cancel and ends the work rather than continuing it.
        return host_.Box(shown.c_str(), caption.c_str(), MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) ==
               IDNO;
    case MSG_RETRY:
        return host_.Box(shown.c_str(), caption.c_str(),
                         MB_RETRYCANCEL | MB_ICONSTOP | MB_DEFBUTTON2) == IDCANCEL;
    case MSG_YESNO_WARN:
        return host_.Box(shown.c_str(), caption.c_str(),
                         MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDNO;
    // Notes, and kinds without a case of their own, inform and always let the caller go on.
    default:
        host_.Box(shown.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
}

void SelfTestCore::ResolveLogPath() {
    // A path already set wins, so a choice from the log button is not replaced by the stored one.
    // After that come the registry value and then the temporary folder.
    if (!m_logPath.empty()) return;
    HKEY key = nullptr;
    const bool open = RegCreateKeyExA(HKEY_CURRENT_USER, kRegKey, 0, nullptr, 0,
                                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (open) {
        // An absent value leaves the path empty and leads to the default below. The same holds
        // when the key could not be opened.
        m_logPath = utilReadLogFileValue(key);
    }
    if (m_logPath.empty()) {
        char tmp[MAX_PATH + 1] = {};
        GetTempPathA(sizeof tmp, tmp);
        m_logPath = tmp;
        // Adds a separator only where the folder lacks one. If GetTempPathA fails, the path is
        // empty and becomes "/" plus the program name and ".log".
        if (m_logPath.empty() || (m_logPath.back() != '\\' && m_logPath.back() != '/'))
            m_logPath += '/';
        m_logPath += utilProgramName() + ".log";
        // Stores the default so that later runs find it. The size includes the terminating null,
        // as REG_SZ data should.
        if (open)
            RegSetValueExA(key, "LogFile", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(m_logPath.c_str()),
                           DWORD(m_logPath.size() + 1));
    }
    if (open) RegCloseKey(key);
}

void SelfTestCore::StoreLogPath() {
    HKEY key = nullptr;
    // A failure is not reported: the chosen path still holds in m_logPath for this page, it is
    // just not remembered.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_logPath.c_str()),
                   DWORD(m_logPath.size() + 1));
    RegCloseKey(key);
}

void SelfTestCore::showWriteError(const char* what, DWORD code) {
    // Calls the host directly instead of ShowMessage, which would try to log the message about the
    // failing log.
    host_.Box(utilLogErrorText(what, code, m_logPath).c_str(), utilProgramName().c_str(),
              MB_OK | MB_ICONSTOP);
}

bool SelfTestCore::LogOpen() {
    // m_logState is 0 for no log, 1 for writing and 2 after a write error. It goes to 0 first, so
    // a failed open leaves the log functions without effect.
    m_logState = 0;
    if (log_) std::fclose(log_);
    log_ = nullptr;
    // The log may lie in the shared temporary folder: a symbolic link there
    // is not followed, and a file of another user is not written.
    DWORD code = 0;
    log_ = utilLogCreate(m_logPath, &code);
    if (!log_)
        return host_.Box(utilLogErrorText("Log file open error.", code, m_logPath).c_str(),
                         utilProgramName().c_str(),
                         MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDCANCEL;
    m_logState = 1;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char head[96];
    std::snprintf(head, sizeof head, "== %d/%d/%d %2d:%02d:%02d  Test start. ==\n\n", t.wMonth,
                  t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond);
    LogWrite(head);
    return true;
}

void SelfTestCore::LogWrite(const char* text) {
    // Silently does nothing in state 0 or 2, so callers need not check whether there is a log.
    if (m_logState != 1 || !log_) return;
    // Flushed after each text, so if the program or machine stops during a test, the log already
    // shows how far it came.
    if (std::fputs(text, log_) < 0 || std::fflush(log_) != 0) {
        const DWORD code = utilErrorOfErrno(errno);
        // The state changes before the box is shown, so later writes are skipped and the error is
        // reported once, not once per line. The errno value is taken first, before other calls can
        // change it.
        m_logState = 2;
        showWriteError("Log file write error.", code);
    }
}

void SelfTestCore::LogLine(const char* text) {
    LogWrite(text);
    LogWrite("\n");
}

void SelfTestCore::LogTestStart(const char* name) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char line[300];
    std::snprintf(line, sizeof line, "\n-- %2d:%02d:%02d + %s\n", t.wHour, t.wMinute, t.wSecond,
                  name);
    LogWrite(line);
}

void SelfTestCore::LogTestResult() {
    if (m_testResult != 1 && m_testResult != 2) return;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char line[64];
    std::snprintf(line, sizeof line, "-- %2d:%02d:%02d +- %s\n", t.wHour, t.wMinute, t.wSecond,
                  m_testResult == 1 ? "OK" : "NG");
    LogWrite(line);
}

void SelfTestCore::LogClose() {
    if (m_logState == 0) return;
    // The old state is kept so that a failed close is reported only if writing had worked until
    // then; in state 2 the user has already been told.
    const int state = m_logState;
    m_logState = 0;
    if (log_ && std::fclose(log_) != 0 && state == 1) showWriteError("Log file write error.", utilErrorOfErrno(errno));
    log_ = nullptr;
}

void SelfTestCore::StartWork(uint64_t total) {
    // The unit is up to the test, as long as what is added to m_done uses the same one.
    m_total = total;
    m_done = 0;
}

void SelfTestCore::AddWork(uint64_t amount) {
    m_done += amount;
    // A total of 0 leaves the bar alone and avoids the division. 64 of 256 gives 25.
    if (m_total) Bar(int(m_done * 100 / m_total));
}
