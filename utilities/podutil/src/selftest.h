// The self-test's services: the driver binding, the pattern tables, the
// messages and log file of the self-test page, and the ICE register and
// emulator memory tests.
#pragma once
#include <emuusb.h>

#include <mvxmfc.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- driver binding ---------------------------------------------------

// The driver's functions by their names, with the driver's parameters: the
// three with their own guarded calls, then the plain ones; the bound set in
// binding order is ex_initexec, ex_exit, ex_clock, ex_initimem,
// ex_boardinfo, then the plain ones from D_Command.
#define SELFTEST_DRIVER_HEAD(X)                                                                    \
    X(ex_initexec, (void* name, uint16_t type, void* inf), (name, type, inf))                \
    X(ex_exit, (uint16_t mode), (mode))
#define SELFTEST_DRIVER_EARLY(X)                                                                   \
    X(ex_clock, (uint16_t function, void* data), (function, data))                                 \
    X(ex_initimem, (uintptr_t a), (a))
#define SELFTEST_DRIVER_PLAIN(X)                                                                   \
    X(D_Command, (uint32_t addr, uint16_t len, void* buf), (addr, len, buf))                       \
    X(E_Command, (uint32_t addr, uint16_t len, void* buf), (addr, len, buf))                       \
    X(DebugTrcRead, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))                              \
    X(DebugTrcWrite, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))                             \
    X(ex_dcuregwrite, (uintptr_t reg, uintptr_t value), (reg, value))                              \
    X(ex_dcuregread, (uintptr_t reg, uintptr_t value), (reg, value))                               \
    X(ex_cpuregwrite, (uintptr_t a, uintptr_t b), (a, b))                                          \
    X(ex_cpuregread, (uintptr_t a, uintptr_t b), (a, b))                                           \
    X(ex_memread, (void* req), (req))                                                              \
    X(ex_memwrite, (void* req), (req))                                                             \
    X(ex_regread, (uint16_t a, uint16_t n, void* ids, void* v), (a, n, ids, v))                    \
    X(ex_regwrite, (uint16_t a, uint16_t n, void* ids, void* v), (a, n, ids, v))                   \
    X(ex_sfrread, (uint16_t a, uint16_t b, uint16_t n, void* items), (a, b, n, items))             \
    X(ex_sfrwrite, (uint16_t a, uint16_t b, uint16_t n, void* items), (a, b, n, items))            \
    X(ex_jtagtest, (uintptr_t a, uintptr_t b), (a, b))                                             \
    X(ex_getenv, (void* env), (env))                                                               \
    X(DebugMemTestDataWrite, (uint32_t a, uint32_t b, uint32_t c, uint32_t d), (a, b, c, d))       \
    X(ex_mapping, (void* req), (req))                                                              \
    X(ex_reset, (uint16_t mode), (mode))                                                           \
    X(ex_socunitinfo2, (uint16_t a, uint16_t b, uintptr_t in, uintptr_t out), (a, b, in, out))     \
    X(ex_svfwmemread, (uint32_t a, uint32_t n, void* buf), (a, n, buf))                            \
    X(ex_svfwmemwrite, (uint32_t a, uint32_t n, const void* buf), (a, n, buf))                     \
    X(ex_svfwiramprgcall, (uint32_t a, uint32_t n, const uint32_t* args, uint32_t* result),        \
      (a, n, args, result))
#define SELFTEST_DRIVER_NAMES(X)                                                                   \
    SELFTEST_DRIVER_HEAD(X)                                                                        \
    SELFTEST_DRIVER_EARLY(X)                                                                       \
    X(ex_boardinfo, (void* info), (info))                                                          \
    SELFTEST_DRIVER_PLAIN(X)

constexpr int32_t kDrvNotLoaded = 0xCA0;
constexpr size_t kBoardInfoSize = 136;

// The kind recorded from the USB detection (the library to load).
void drvSetKind(EmuKind kind);
EmuKind drvKind();
// The library of a kind ("poddrv.dll" ...).
const char* drvLibraryOf(EmuKind kind);
// 0 when a library is loaded, else loads the recorded kind's.
int32_t drvEnsureLoaded();
// Loads NAME from the program's folder and binds; 0 or 0xCA0.
int32_t drvLoad(const char* name);
// Every pointer null, the library freed; 0.
int32_t drvUnload();
bool drvLoaded();
bool drvSessionOpen();

// Guarded calls: 2 when the name is not bound.
namespace drvCall {
#define SELFTEST_DECLARE(name, params, args) int32_t name params;
SELFTEST_DRIVER_NAMES(SELFTEST_DECLARE)
#undef SELFTEST_DECLARE
} // namespace drvCall

// ---- pattern tables ---------------------------------------------------

extern const uint32_t (&kP73)[73];
extern const uint8_t kP25[25];
extern const uint32_t kP31[31];
extern const uint32_t (&kP136)[272]; // 136 values of 64 bits, low word first

// ---- the page's non-window part ----------------------------------------

// What the page window does for the tests: its bars, the test list and the
// message boxes (the page window in production, a recording double in
// tests).
class SelfTestHost {
  public:
    virtual ~SelfTestHost() = default;
    virtual void SetTestProgress(int percent) = 0;
    virtual void SetOverallProgress(int percent) = 0;
    // The running test's name shown (the log line is the core's).
    virtual void BeginTest(int index, const char* name) = 0;
    // A message box with TEXT and the MB_ flags; answers IDOK, IDRETRY ...
    virtual int Box(const char* text, const char* caption, unsigned type) = 0;
};

enum MsgKind { MSG_LOG = 0, MSG_STOP, MSG_CONTINUE, MSG_RETRY, MSG_YESNO, MSG_YESNO_WARN, MSG_NOTE };

// A presented message holds at most this many characters; the formatted
// code text (FormatError's buffer) at most kFormatBytes - 1 bytes.
constexpr size_t kMessageChars = 779;
constexpr size_t kFormatBytes = 544;

// The system's default language is Japanese (0x0411).
bool selfTestJapanese();
// The row text of CODE in the language, or null.
const char* selfTestMessageText(int32_t code, bool japanese);

// The self-test page's non-window part (the page window derives from it).
class SelfTestCore {
  public:
    explicit SelfTestCore(SelfTestHost& host);
    ~SelfTestCore();
    SelfTestCore(const SelfTestCore&) = delete;
    SelfTestCore& operator=(const SelfTestCore&) = delete;

    const char* FormatError(int32_t code);
    int ShowMessage(int kind, const char* format, ...);
    void ResolveLogPath();
    // The path stored as LogFile (a failure is silent).
    void StoreLogPath();
    // false: Cancel in the open-error box (no run).
    bool LogOpen();
    void LogWrite(const char* text);
    void LogLine(const char* text);
    void LogTestStart(const char* name);
    void LogTestResult();
    void LogClose();

    // Work of the running test and its bar.
    void StartWork(uint64_t total);
    void AddWork(uint64_t amount);
    void Bar(int percent) { host_.SetTestProgress(percent); }
    // The bar at done x 100 / total.
    void WorkBar() {
        if (m_total) Bar(int(m_done * 100 / m_total));
    }
    // A failed driver call presented as retry/cancel: the code on Cancel,
    // 0 on Retry.
    int32_t FailedCall(int32_t rc) { return ShowMessage(MSG_RETRY, FormatError(rc)) ? rc : 0; }

    SelfTestHost& host_;
    char m_message[kFormatBytes] = {};
    std::string m_logPath;
    int m_logState = 0; // 0 closed, 1 open, 2 failed
    int m_overall = 0, m_testResult = 0, m_stepResult = 0;
    uint64_t m_total = 0, m_done = 0;
    EmuKind m_kind = EMU_NONE;
    uint8_t m_boardInfo[kBoardInfoSize] = {};
    // The versions that the preparation steps read (monitor, ZJQ0S
    // executor, ZJQ0R flash firmware), and the WYQ0 skip mask.
    char m_monitorVersion[48] = {}, m_executorText[48] = {}, m_flashVersion[48] = {};
    uint32_t m_skipMask = 0;

  private:
    void showWriteError(const char* what, DWORD code);
    FILE* log_ = nullptr;
};

// ---- tests --------------------------------------------------------------

struct IceRegSpec {
    uint32_t address, set, writable, compare, initial, initialMask;
};
// The register table of a kind (ZJQ0, ZJQ0R, WYQ0); ROWS receives its length.
const IceRegSpec* iceRegTable(EmuKind kind, size_t* rows);

// Test answers: 0 finished, -2 stop without asking, -1 cancelled after a
// mismatch, else the driver code the user cancelled on.
int IceRegisterTest(SelfTestCore& page, const IceRegSpec* rows, size_t n);

// The WYQ0 form: the checks of the emulator's set-up (BoardInfo of the
// page), then the table.
int IceRegisterTestWyq0(SelfTestCore& page, const IceRegSpec* rows, size_t n);
// The register buffers of the WYQ0 emulator, or of the interfaces.
int IceRegisterBufferTest(SelfTestCore& page, bool interface);

struct MemArea {
    uint32_t start, end;
    const char* name;
};
// The emulator-space area tests: 32-bit (73 passes of P73) and 8-bit (25
// passes of P25, one memory byte a word).
int AreaTest32(SelfTestCore& page, const MemArea& area, bool scaled = false);
int AreaTest8(SelfTestCore& page, const MemArea& area);
// The emulator-space memory tests of the ZJQ0 and ZJQ0R emulators by name
// ("IROM test" ...); -2 for unknown names.
int EmuSpaceMemoryTest(SelfTestCore& page, EmuKind kind, const char* test);
// The ZJQ0S target area test through the driver's memory functions.
int TargetAreaTest(SelfTestCore& page, bool invert, uint32_t start, uint32_t size,
                   const char* name);
// The WYQ0 target memory routine; MODE bit 0 inverts, bit 1 takes P136.
int Wyq0MemoryRoutine(SelfTestCore& page, uint32_t mode, uint32_t start, uint32_t size,
                      const char* name);
// The ZJQ0S and WYQ0 memory tests by name; -2 for unknown names.
int TargetMemoryTest(SelfTestCore& page, EmuKind kind, const char* test);

// ---- tests of the executor, the CPU, DCU and ports (one per kind form) ----

int ExecStart(SelfTestCore& page, EmuKind kind);
int CpuRegisterTest(SelfTestCore& page, EmuKind kind);
int DcuRegisterTest(SelfTestCore& page);
int DcuRegisterEasyTest(SelfTestCore& page);
int PortTest(SelfTestCore& page);

// ---- trace and coverage memory tests --------------------------------------

int TraceMemoryTest(SelfTestCore& page, EmuKind kind);
int CoverageMemoryTest(SelfTestCore& page, EmuKind kind);

// ---- sequences -------------------------------------------------------------

enum SelfTestList { LIST_ZJQ0, LIST_ZJQ0R, LIST_ZJQ0S, LIST_WYQ0, LIST_INTERFACE };

struct SelfTestEntry {
    const char* name;
    int result; // 0 not run, 1 OK, 2 NG, 3 undecided
};

// The entries of a list with the results of its last run.
std::vector<SelfTestEntry>& selfTestEntries(SelfTestList list);
// The WYQ0 skip mask of a board (bit n: test n left out).
uint32_t Wyq0SkipMask(const uint8_t* boardInfo);
// The preparation step of ZJQ0, ZJQ0R or ZJQ0S: 0 or a driver code.
int32_t PrepareSequence(SelfTestCore& page, EmuKind kind);
// Runs the list (WYQ0: without the tests that the page's BoardInfo leaves
// out), then ex_exit (1) and the summary box.
void RunSequence(SelfTestCore& page, SelfTestList list);
// The token of TEXT ("... V1.20 ..." gives "V1.20"), or "".
std::string versionToken(const char* text);
// The executor text: the name part, ':' and the token.
std::string executorText(const char* text);

// ---- the page's run ----------------------------------------------------------

// The emulator information text of KIND from a BoardInfo copy and the
// three version texts (48 bytes each; monitor, ZJQ0S executor, ZJQ0R flash
// firmware).
std::string selfTestInfoText(EmuKind kind, const uint8_t* boardInfo, const char* monitor,
                             const char* executor, const char* flash);
// The driver version text (BoardInfo offset 0) compares lower than VERSION
// ("1.51" ...) in its characters 1-4, case-insensitive.
bool driverVersionBelow(const uint8_t* boardInfo, const char* version);
// The CARDPROBE-W PC-card interface: model code 3 or 0x6000 with flag bit 2.
bool isCardProbe(const uint8_t* boardInfo);
