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

// ---- driver binding ---------------------------------------------------

// The driver's functions by their names (the bound set, in binding order).
#define SELFTEST_DRIVER_NAMES(X)                                                                   \
    X(ex_initexec, (const char* name, int32_t type, void* inf), (name, type, inf))                 \
    X(ex_exit, (uint16_t mode), (mode))                                                            \
    X(ex_clock, (uint32_t a, uint32_t b), (a, b))                                                  \
    X(ex_initimem, (void* a), (a))                                                                 \
    X(ex_boardinfo, (void* info), (info))                                                          \
    X(D_Command, (uint32_t addr, uint16_t len, void* buf), (addr, len, buf))                       \
    X(E_Command, (uint32_t addr, uint16_t len, void* buf), (addr, len, buf))                       \
    X(DebugTrcRead, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))                              \
    X(DebugTrcWrite, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))                             \
    X(ex_dcuregwrite, (uint32_t reg, uint32_t value), (reg, value))                                \
    X(ex_dcuregread, (uint32_t reg, uint32_t* value), (reg, value))                                \
    X(ex_cpuregwrite, (void* a), (a))                                                              \
    X(ex_cpuregread, (void* a), (a))                                                               \
    X(ex_memread, (void* req), (req))                                                              \
    X(ex_memwrite, (void* req), (req))                                                             \
    X(ex_regread, (uint32_t a, uint32_t n, const uint16_t* ids, uint32_t* v), (a, n, ids, v))      \
    X(ex_regwrite, (uint32_t a, uint32_t n, const uint16_t* ids, const uint32_t* v),               \
      (a, n, ids, v))                                                                              \
    X(ex_sfrread, (uint32_t a, uint32_t b, uint32_t n, void* items), (a, b, n, items))             \
    X(ex_sfrwrite, (uint32_t a, uint32_t b, uint32_t n, void* items), (a, b, n, items))            \
    X(ex_jtagtest, (void* a), (a))                                                                 \
    X(ex_getenv, (void* env), (env))                                                               \
    X(DebugMemTestDataWrite, (uint32_t a, uint32_t b, uint32_t c, uint32_t d), (a, b, c, d))       \
    X(ex_mapping, (void* req), (req))                                                              \
    X(ex_reset, (uint32_t mode), (mode))                                                           \
    X(ex_socunitinfo2, (void* a), (a))                                                             \
    X(ex_svfwmemread, (uint32_t a, uint32_t n, void* buf), (a, n, buf))                            \
    X(ex_svfwmemwrite, (uint32_t a, uint32_t n, const void* buf), (a, n, buf))                     \
    X(ex_svfwiramprgcall, (uint32_t a, uint32_t b, void* c), (a, b, c))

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
    virtual void BeginTest(int index, const char* name) = 0;
    // A message box with TEXT and the MB_ flags; answers IDOK, IDRETRY ...
    virtual int Box(const char* text, const char* caption, unsigned type) = 0;
};

enum MsgKind { MSG_LOG = 0, MSG_STOP, MSG_CONTINUE, MSG_RETRY, MSG_YESNO, MSG_YESNO_WARN, MSG_NOTE };

constexpr size_t kMessageChars = 779;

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

    SelfTestHost& host_;
    char m_message[kMessageChars + 1] = {};
    std::string m_logPath;
    int m_logState = 0; // 0 closed, 1 open, 2 failed
    int m_overall = 0, m_testResult = 0, m_stepResult = 0;
    uint64_t m_total = 0, m_done = 0;
    EmuKind m_kind = EMU_NONE;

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

struct MemArea {
    uint32_t start, end;
    const char* name;
};
// The emulator-space area tests: 32-bit (73 passes of P73) and 8-bit (25
// passes of P25, one memory byte a word).
int AreaTest32(SelfTestCore& page, const MemArea& area, bool scaled = false);
int AreaTest8(SelfTestCore& page, const MemArea& area);
// The ZJQ0 memory tests by name ("IROM test" ...); -2 for unknown names.
int Zjq0MemoryTest(SelfTestCore& page, const char* test);
