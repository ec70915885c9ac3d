// The self-test's messages, the adapter's information text and the log file.
#include "adpusb.h"
#include "st.h"

#include <emuusb.h>
#include <logfile.h>
#include <mvxmfc.h>
#include <utilpath.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

struct MsgRow {
    uint16_t code;
    const char* en;
    const char* ja;
};

// Codes below 0x0F00 are shown with their number, the others as plain text; stMessageText makes
// that choice. A new message needs both languages here.
const MsgRow kMessages[] = {
    {0x01A6, "Debugger already running.\r\nSelf-checking is aborted.",
     "デバッガが起動中です。\r\n自己診断テストを中止します。"},
    {0x0F01, "Is the TAPSTICK2 connected to the target system?",
     "TAPSTICK2はターゲットにつながっていますか？"},
    {0x0F12,
     "Self-checking is aborted.\r\nPlease power-off the TAPSTICK2, \r\nselect either \"3\" or \"5\" "
     "of the power supply selection switch, then restart self-checking.",
     "自己診断テストを中断します。\r\nTAPSTICK2の電源OFF後、スイッチを「3」または「5」に変えて再度自己診断テストを開始してください。"},
    {0x0F13,
     "Self-checking is aborted.\r\nPlease power-off the TAPSTICK2, \r\neither remove the ZJQ0-OCD "
     "Board or select \"M2\" of the mode selection switch, then restart self-checking",
     "自己診断テストを中断します。\r\nTAPSTICK2の電源OFF後、ZJQ0-OCDボードを外すかまたはスイッチを「M2」に変えて再度自己診断テストを開始してください。"},
    {0x0F14, "Communication Error.\r\n Self-checking is aborted.", "通信エラーです。\r\nテストを中断します。"},
    {0x0F15, "TAPSTICK2(USB) connect error.", "TAPSTICK2の接続ができません。"},
};

const char kRegKey[] = "SOFTWARE\\ORQ Electronics Tools\\tapsutil";

// Select working function FN (5-byte reply repeating it).
bool selectFunction(uint8_t fn, uint8_t* reply) {
    // A reply that repeats another number counts as failure. REPLY must have room for five bytes.
    return adpControl(0x01, &fn, 1, reply, 5, 5000, 5000) && reply[4] == fn;
}

// The routing command with ON; its whole reply must repeat the request.
bool routeTo(uint8_t on, uint8_t* reply) {
    return adpControl(0x08, &on, 1, reply, 5, 1000, 1000) && reply[4] == on;
}

// A request outside the control frame and its reply of LEN bytes, whose
// first four bytes repeat the request's.
bool raw(const std::vector<uint8_t>& req, uint8_t* reply, size_t len) {
    // Both the request and LEN must be at least four bytes, since that many are compared. The
    // comparison is reached only after a successful transfer.
    return usbSendRecv(req.data(), int32_t(req.size()), 5000, reply, int32_t(len), 5000) &&
           std::memcmp(reply, req.data(), 4) == 0;
}

// Each half byte is one decimal digit, so 0x12 gives 12. Digits above 9 are not rejected: 0x1A
// gives 20.
int bcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

// The attribute lets the compiler check the arguments against the format string.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    // Longer results are cut at 511 characters.
    char b[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

} // namespace

// 0x01A6 ends in "(F01a6)", while 0x0F14 comes back without a number. A code missing from the
// table still gives a usable text with its number.
std::string stMessageText(uint16_t code, bool japanese) {
    for (const MsgRow& r : kMessages)
        if (r.code == code) {
            const char* t = japanese ? r.ja : r.en;
            return code >= 0x0F00 ? std::string(t) : format("%s (F%04x)", t, unsigned(code));
        }
    return format("Error. (F%04x)", unsigned(code));
}

// Takes the first word of a fixed-size field, which need not be terminated. It ends at a zero, a
// space, N bytes or 15 characters, so "V1.23 beta" gives "V1.23".
std::string stWord(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && s.size() < 15 && p[i] && p[i] != ' '; ++i)
        s += char(p[i]);
    return s;
}

StCore::~StCore() {
    if (log_) std::fclose(log_);
}

// Marks the run as failed before the box opens. A caller that wants the page to return to its idle
// display instead has to set m_runResult back to 0 afterwards, as OnStart does. 0x0411 is the
// language code for Japanese.
void StCore::Message(uint16_t code) {
    m_runResult = 2;
    host_.Box(stMessageText(code, GetSystemDefaultLangID() == 0x0411), MB_OK | MB_ICONSTOP);
}

// Collects the text in T and hands it over only when every query has succeeded, so *text is
// untouched on failure. All steps share the buffer r, whose 64 bytes cover the longest reply, 59
// bytes, and each one uses its bytes before the next overwrites them.
bool StCore::InfoText(bool radio, bool versions, std::string* text) {
    uint8_t r[64] = {};
    std::string t;
    if (!selectFunction(0, r)) return false;
    // Same layout as in stRead: width 1, count 2, then the address lowest byte first, here 0xDF00.
    // The second byte is printed before the first, so a reply of 34 12 shows as 1234.
    uint8_t ops[6] = {1, 2, 0x00, 0xDF, 0x00, 0x00};
    if (!adpControl(0x02, ops, sizeof ops, r, 6, 5000, 5000)) return false;
    t += format("TAPSTICK2 :\t%02x%02x ", r[5], r[4]);
    ops[2] = 0x02;
    if (!adpControl(0x02, ops, sizeof ops, r, 6, 5000, 5000)) return false;
    // Turns a number into a capital letter: 1 becomes A, 2 becomes B.
    t += format("%c  ", char(r[4] + 0x40));
    if (!adpControl(0x06, nullptr, 0, r, 52, 5000, 5000)) return false;
    t += "\tF/W :\t" + stWord(r + 4, 48);
    if (radio) {
        const uint8_t info = 0x01;
        // The unit is reached only while routing is on, so it is switched on before the query and
        // off again before anything else is asked.
        if (!routeTo(1, r) || !adpControl(0x09, &info, 1, r, 59, 5000, 5000)) return false;
        // The ID comes low byte first: CD AB shows as ABCD.
        t += format("\r\nWireless Unit :\tID : %04X\tF/W :\t", unsigned(r[9] | r[10] << 8)) +
             stWord(r + 11, 48);
        if (!routeTo(0, r)) return false;
    }
    if (versions) {
        struct Row {
            std::vector<uint8_t> request;
            size_t reply;
            const char* label;
        };
        static const Row kRows[] = {
            {{0x00, 0x01, 0x00, 0x01, 0x20}, 13, "WRITER"},
            {{0x00, 0xFF, 0x00, 0x19}, 52, "OCD ZJQ0"},
            {{0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00}, 52, "OCD ZJQ0S"},
            {{0x00, 0xFF, 0x00, 0x19}, 52, "OCD ZJQ0R"},
            {{0x00, 0xFE, 0x00, 0x0A, 0x05, 0x30, 0x00}, 52, "OCD WYQ0"},
        };
        t += "\r\n";
        uint8_t fn = 1;
        // The function number counts up from 1 with the rows, so their order is part of the
        // protocol and a row cannot be moved freely.
        for (const Row& row : kRows) {
            if (!selectFunction(fn++, r) || !raw(row.request, r, row.reply)) return false;
            if (row.reply == 13) {
                // The 13-byte reply holds numbers, not text. With 1, 3, 5 and 2 in r[9] to r[12]
                // it gives "A3.05b"; a zero in r[12] leaves the last letter out.
                t += format("\r\n%s :\t%c%d.%02d", row.label, char(bcd(r[9]) + 0x40), r[10], r[11]);
                if (r[12]) t += char(bcd(r[12]) + 0x60);
            } else {
                t += format("\r\n%s :\t", row.label) + stWord(r + 4, 48);
            }
        }
    }
    // The self-test follows on this link, so function 0 is selected again after the rows above
    // have moved through the others.
    if (!selectFunction(0, r)) return false;
    *text = t + "\r\n";
    return true;
}

// Uses the stored path if there is one. Otherwise it builds a name from the temporary folder and
// the program name and stores it, so the next start finds the same path.
void StCore::ResolveLogPath() {
    HKEY key = nullptr;
    const bool open = RegCreateKeyExA(HKEY_CURRENT_USER, kRegKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                      nullptr, &key, nullptr) == ERROR_SUCCESS;
    m_logPath.clear();
    if (open) {
        m_logPath = utilReadLogFileValue(key);
        RegCloseKey(key);
    }
    if (m_logPath.empty()) {
        char tmp[MAX_PATH + 1] = {};
        GetTempPathA(sizeof tmp, tmp);
        std::string path = tmp;
        if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '/';
        StoreLogPath(path + utilProgramName() + ".log");
    }
}

// The member is set first, so the path holds for this session even when the registry key cannot be
// opened.
void StCore::StoreLogPath(const std::string& path) {
    m_logPath = path;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // For REG_SZ the size includes the terminating zero, hence the + 1.
    RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   DWORD(path.size() + 1));
    RegCloseKey(key);
}

// Returns false only when the user cancels. On OK after an error the run goes ahead without a log:
// m_logState stays 0 and LogWrite ignores its text.
bool StCore::LogOpen() {
    LogClose();
    DWORD code = 0;
    log_ = utilLogCreate(m_logPath, &code);
    if (!log_) {
        return host_.Box(utilLogErrorText("Log file open error.", code, m_logPath),
                         MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDCANCEL;
    }
    m_logState = 1;
    return true;
}

void StCore::LogWrite(const std::string& text) {
    if (m_logState != 1 || !log_) return;
    // Each piece is flushed at once, so a full disk shows up here and what was written does not
    // wait in the buffer.
    if (std::fputs(text.c_str(), log_) < 0 || std::fflush(log_) != 0) {
        const DWORD code = utilErrorOfErrno(errno);
        // State 2 turns later writes into no-ops, so one broken log gives one box. errno is read
        // before this, ahead of any call that could change it.
        m_logState = 2;
        host_.Box(utilLogErrorText("Log file write error.", code, m_logPath), MB_OK | MB_ICONSTOP);
    }
}

// Can be called with no log open; LogOpen relies on that to start from a clean state.
void StCore::LogClose() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
    m_logState = 0;
}

// Needs m_info from OnStart and a finished m_resultText. The heading's end comes from the caller,
// because the adapter and radio runs use different line breaks.
void StCore::LogReport(const char* headingEnd) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    LogWrite(format("== %d/%d/%d %2d:%02d:%02d  Test start. ==", t.wMonth, t.wDay, t.wYear, t.wHour,
                    t.wMinute, t.wSecond) +
             headingEnd);
    LogWrite(m_info);
    LogWrite("\n");
    LogWrite(m_resultText);
}
