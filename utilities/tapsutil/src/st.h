// The self-test of the TAPSTICK2 and its radio unit without its window:
// the register primitives over the adapter-control packets, the messages,
// the information text, the log file and both test sequences. The page
// window (app.h) is its host.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

// What the page's window does for a run: progress, the running test's
// name, message boxes, the result dialog.
class StHost {
  public:
    virtual ~StHost() = default;
    virtual void ItemProgress(int percent) = 0;
    virtual void OverallProgress(int percent) = 0;
    // The text of control 1076 (the running test's name, the verdict ...).
    virtual void ShowStatus(const std::string& text) = 0;
    // A box with the program title as caption; IDOK, IDCANCEL ...
    virtual int Box(const std::string& text, UINT flags) = 0;
    // The result text shown modally.
    virtual void Notice(const std::string& text) = 0;
    virtual void Redraw() = 0;
};

// A lost exchange inside a primitive (the sequences end on it).
struct StCommFail {};

// The message of CODE as shown ("... (F01a6)", "Error. (F%04x)").
std::string stMessageText(uint16_t code, bool japanese);
// The line and verdict of a supply of V volts (4.4 to 5.5 V pass).
bool stSupplyOk(double v);
// The power switch at V volts: 0 5 V, 2 3 V, 1 off, 3 out of range.
int stPowerSetting(double v);
// The text up to the first blank, at most 15 characters, from P (N bytes).
std::string stWord(const uint8_t* p, size_t n);

class StCore {
  public:
    explicit StCore(StHost& host) : host_(host) {}
    ~StCore();
    StCore(const StCore&) = delete;
    StCore& operator=(const StCore&) = delete;

    // ---- access primitives (StCommFail on a lost or wrong reply) ----
    void stRead(uint8_t width, uint8_t count, uint32_t address, uint8_t* data);
    uint8_t stRead(uint32_t address);
    void stWrite(uint32_t address, uint8_t value);
    void stSetBit(uint32_t address, int bit);
    void stClearBit(uint32_t address, int bit);
    void stShift(int mode);
    // Byte 4 (MHz) and byte 5 (hundredths) of the board's clock.
    void stClock(uint8_t* mhz);
    int stAnalog(int channel);
    int stLoopCheck();
    void stPortInit();

    // ---- messages, information text, log ----
    // Shows CODE's message (stop icon) and marks the run NG.
    void Message(uint16_t code);
    // The identity and versions over the open link; false on a failed exchange.
    bool InfoText(bool radio, bool versions, std::string* text);
    // "LogFile" under the current user, the temporary folder's path when empty.
    void ResolveLogPath();
    void StoreLogPath(const std::string& path);
    // false: Cancel in the open-error box (no run).
    bool LogOpen();
    void LogWrite(const std::string& text);
    void LogClose();
    // The heading, the information text and the result text.
    void LogReport(const char* headingEnd);

    // ---- the sequences ----
    void RunAdapter();
    void RunRadio();

    StHost& host_;
    std::string m_info, m_logPath, m_resultText;
    int m_logState = 0; // 0 closed, 1 open, 2 write failed
    int m_runResult = 0; // 0 not run, 1 OK, 2 NG
    bool m_abort = false, m_reported = false;
    // The adapter test's results (true: passed) and its settings.
    enum { kTests = 15 };
    bool m_ok[kTests] = {};
    std::string m_line[kTests], m_boardLine, m_clockLine;
    int m_modeSetting = 0, m_powerSetting = 0;
    bool m_board = false, m_boardClock = false;
    // The radio unit's results (true: OK) and readings.
    enum { kUnitFlags = 12 };
    bool m_unit[kUnitFlags] = {};
    double m_temperature = 0, m_supply = 0;

  private:
    void exchange(uint8_t cmd, const uint8_t* ops, size_t n, size_t replyLen, uint32_t out = 5000,
                  uint32_t in = 5000);
    void item(int percent) { host_.ItemProgress(percent); }
    void overall(int percent) { host_.OverallProgress(percent); }
    // Adapter tests.
    bool skipped(int test, const char* name, const char* format = "+ %s : --\r\n");
    void supplyTest();
    void ledTest();
    void powerSwitchTest();
    void boardCheck();
    void clockCheck();
    void modeSwitchTest();
    void inputTests();
    void outputTests();
    // Radio unit.
    uint8_t uRead(uint32_t a);
    void uWrite(uint32_t a, uint8_t v);
    uint8_t aRead(uint32_t a);
    void aWrite(uint32_t a, uint8_t v);
    void route(uint8_t on);
    int wuAnalog(int channel);
    bool ifPart1();
    bool ifPart2();
    void ifPart3();
    void ifPart4();
    bool ledPart(int led);
    bool eepromTest();

    uint8_t m_reply[1024] = {};
    FILE* log_ = nullptr;
};
