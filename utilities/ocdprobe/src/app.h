// ocdprobe's application object and its main dialog: the mode, the device
// and its folder, the clock, the ID code and the log file chosen; the test
// run with its log box and log file.
#pragma once
#include "../res/ocdprobe_ids.h"
#include "packets.h"

#include <mvxmfc.h>

#include <cstdint>
#include <string>
#include <vector>

// The end of a test whose sequence ran on a worker thread; WPARAM is the
// result (1 success, 0 failure).
#define WM_CHK_TESTEND (WM_USER + 1)

class ChkSelfProg;

// The target as adapter commands 03, 05 and 07 measure it.
struct ChkTarget {
    uint8_t clock[2] = {}; // whole MHz, 10 kHz
    uint8_t state[5] = {}; // 07's state bytes and voltage reading
    double volt = 0;
    uint32_t hz = 0; // rounded to whole MHz from 1.5 MHz on
};

// The mutex of the adapter's service programs and the refusal it gives.
inline constexpr char kChkUtilMutex[] = "TAPSTICK2 Utilities Mutex Flag";
inline constexpr char kChkRelated[] = "Related software of TAPSTICK2 already started";

class CCheckerApp : public CWinApp {
  public:
    CCheckerApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    // The start-up checks; false when the program must end.
    bool Start();
    HANDLE m_instanceMutex = nullptr;
    HANDLE m_utilMutex = nullptr;

    DECLARE_MESSAGE_MAP()
};

// One device of a family's list: the file name and the device name.
struct chkDeviceEntry {
    std::string file; // the whole name: a cut one would open another file
    char name[16];
};
// The device files of FAMILY (0 WYQ0, 1 ZJQ0, 2 ZJQ0S, 3 ZJQ0R) in FOLDER.
std::vector<chkDeviceEntry> chkScanDeviceFolder(const std::string& folder, int family);
// The device name of an entry as text (at most 16 characters).
std::string chkDeviceName(const chkDeviceEntry& e);

// The log box's trimming, over the box's own messages: TEXT appended to
// the edit BOX, the oldest lines dropped to keep it within its limit; at
// most four attempts. False when the box did not take the text.
bool chkLogBoxAppend(HWND box, const std::string& text);

class CCheckerDlg : public CDialog {
  public:
    enum { IDD = IDD_OCDPROBE_DIALOG };
    explicit CCheckerDlg(CCheckerApp* app, CWnd* parent = nullptr);
    ~CCheckerDlg() override;

    // printf-style: into the log box and, unless the text is ".", the log file.
    void chkLog(const char* format, ...);
    void chkLogTime();
    // The worker thread's part of modes 1 and 7: download, run test and
    // erase of the WYQ0 chip; its result.
    bool chkWyq0Worker();

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSysCommand(UINT id, LPARAM lp);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnClose();
    LRESULT OnShowWindowMsg(WPARAM wp, LPARAM lp);
    LRESULT OnTestEndMsg(WPARAM wp, LPARAM lp);
    void OnTest();
    void OnLogFile();
    void OnClear();
    void OnIdCheck();
    void OnSocket();
    void OnInternal();
    void OnDeviceFolder();
    void OnModeChange();
    void OnPortChange();
    void OnDeviceChange();

    void chkApplyMode();
    void chkRunTest();
    void chkTestEnd(int result);
    void EnableButtons(bool on);
    void ReadProfile();
    void WriteProfile();
    int Family() const; // of the mode, -1 none
    bool chkFirmwareVersionCheck();
    // The identification text into the board record: TEXT up to its first
    // blank at or after FIRST (at most 48 characters); its length.
    size_t chkBoardText(const uint8_t text[48], size_t first);
    bool chkLtFirmwareKind(uint8_t kind);
    bool chkDriverLocked();
    // The driver's ZJQ0 check with the selected device's file: its result.
    int chkDriverCheck();
    // The ZJQ0 tests: the TAPSTICK2's port wiring, the connection.
    bool chkZjq0PreCheck();
    // The 32-bit family's Port list from the device's port table; the Port
    // list and the Test button disabled without one.
    void chkFillPorts(const std::string& device, bool firstOnly);
    bool chkZjq0Connect(bool tapstick2);
    // The recovery after a communication error at the ID check; R the new status.
    bool chkZjq0Recover(int& r);
    // The test program into the chip's flash, the break tests on it, the
    // flash erased: each logs its line and fails at the first error.
    bool chkZjq0Download();
    bool chkZjq0RunTest();
    bool chkZjq0FlashErase();
    // 0B with 1, the clock from SOURCE (SOURCE + 1 when "internal" is
    // chosen: a clock at the socket shows its box), the voltage with FACTOR
    // and its limit sent; the clock line logged. False at a failed command.
    bool chkMeasureTarget(uint8_t source, double factor, ChkTarget& t);
    // Ten pings and the monitor stopped; "Communication Error" when one fails.
    bool chkPingAndStop();
    // Mode 5: the TAPSTICK+'s connection check of a ZJQ0S chip.
    bool chkZjq0sPlusCheck();
    // Modes 2 and 8, the ZJQ0S tests (the LT/PX-1's forms in mode 8).
    bool chkZjq0sConnect();
    bool chkZjq0sDownload();
    bool chkZjq0sRunTest();
    bool chkZjq0sFlashErase();
    // The programming channel on block BLOCK: blank check (32), erase (22)
    // or closing command (19); the block's 256 bytes written. True when
    // every chip reply acknowledges.
    bool chkChannelOp(uint8_t op, uint8_t block);
    bool chkChannelWrite(uint8_t block, const uint8_t* data);
    bool chkZjq0sSetup();
    // The debug unit's state: 03H read and kept, D7H written back, a run
    // until the chip stops (0, or -1 after "Break Timeout").
    int chkReadDebugState();
    int chkWriteDebugState();
    int chkGoToBreak();
    // Modes 3 and 9, the ZJQ0R tests; each logs its line, false at the
    // first error.
    bool chkZjq0rConnect();
    bool chkZjq0rDownload();
    bool chkZjq0rRunTest();
    bool chkZjq0rFlashErase();
    // Modes 1 and 7, the WYQ0 tests: the preparation on the dialog's
    // thread, the rest on the worker (its result); each logs its line.
    bool chkWyq0Prepare();
    bool chkWyq0Connect();
    bool chkWyq0Download();
    bool chkWyq0RunTest();
    bool chkWyq0FlashErase();
    // 0 the monitor answers, 1 it does not, -1 a failed command.
    int chkWyq0SpeedSearch();
    // 0 accepted, 1 refused, -1 a failed command.
    int chkWyq0IdCheck();
    // A speed trial at S: 0 the monitor answers (MEASURE: a state was read,
    // into A and B), 1 not, -1 a failed command.
    int chkWyq0Trial(uint32_t s, bool measure, uint32_t* a = nullptr, uint32_t* b = nullptr);
    // The programming thread with ERASE or the image; its waiting and
    // exit code.
    bool chkWyq0Programming(bool erase);
    bool chkWyq0Reg(int index, uint32_t* value);
    bool chkWyq0SetReg(int index, uint32_t value);
    // The break registers 44 and 46-49; a run until the chip stops and the
    // code accepted; register 40 after it.
    bool chkWyq0SetBreak(const uint32_t v[5]);
    bool chkWyq0RunToBreak(uint32_t* pc);
    // The selected ZJQ0R device's file; its error line when missing.
    bool chkZjq0rDevice(std::string* path);
    // The chip's programming interface: its synchronise, and the probe of
    // its protection (1 when both answers acknowledge).
    int chkChipReset();
    int chkZjq0rProbe();
    int chkSetLinkSpeed(uint8_t kind);
    bool chkZjq0rDriverStep(bool download);
    // The save-area pointer (0xFFF8) into AREA, the record and the PC read.
    bool chkZjq0rSaveArea(uint16_t* area);
    // A run from 0x00180 with the break register block at ADDR: bit BIT of
    // the break status, 0 when a command failed or the chip did not stop.
    int chkZjq0rBreakRun(uint16_t area, uint32_t addr, int bit);
    // The break tests' operations: the work block at register 0 (parameter,
    // routine, mode), the execution and access detectors, one run until the
    // chip stops (OP the run operand, replaced by the context read after the
    // stop; CAUSE the low four bits of the break cause, 0 after "Break
    // Timeout"). False when a command failed.
    bool chkSetWorkBlock(uint16_t param, uint16_t routine, uint8_t mode);
    bool chkSetBreakAddress(uint16_t addr);
    bool chkSetAccessBreak(uint16_t addr, uint8_t compare, uint8_t mask, uint8_t kind);
    bool chkRunToBreak(uint8_t op[4], uint8_t* cause);
    bool ReadWorkBlock(uint8_t block[5]);
    bool StepControl(bool on);
    bool StepAndRegisters(bool& io);
    ChkSelfProg SelfProg();
    bool FlashEnv(ChkSelfProg& sp);
    bool ReadFlashStep(ChkSelfProg& sp, uint16_t addr, uint16_t from, uint8_t* out);
    bool RunSequence();
    void BoardLines();
    void chkLogFile(const std::string& text);
    int Box(const char* text, UINT flags);

    CCheckerApp* m_app;
    // Window geometry.
    int m_initWidth = 0, m_initHeight = 0;
    bool m_firstShow = true;
    int m_logBottom = 0, m_clearTop = 0;
    std::string m_deviceFile;
    std::string m_device[4], m_deviceDir[4];
    double m_mainOsc = 0;
    int m_comType = 0, m_comTypeQ0R = 0;
    bool m_deleteLog = true;
    bool m_zjq0Board = false;
    std::vector<chkDeviceEntry> m_devices[4];
    CButton m_clear, m_exit, m_logButton, m_test;
    CString m_logPath, m_idText;
    int m_mode = -1;
    HICON m_icon = nullptr;
    bool m_logErrorShown = false;
    uint8_t m_idCode[10] = {};
    uint8_t m_defaultIdCode[10] = {}; // from the DefaultIdCode setting
    bool m_useIdCode = false;
    bool m_busy = false;
    int m_driverResult = 0;
    int m_security = 2;
    uint8_t m_ctlBoard[4] = {}; // the TAPSTICK's control board
    int m_reference = 0;        // adapter command 05's reference byte
    uint32_t m_clockHz = 0;     // the target clock measured
    int m_flashKind = 0;        // the monitor's control-code major version
    bool m_extended = false;    // the adapter reports the extended feature
    int m_clock = 1;
    int m_linkKind = 0;
    bool m_ltpx1 = false;
    bool m_result = false;
    bool m_oscShown = false; // the Main OSC edit was last enabled
    // The board record of the run.
    uint8_t m_board[4] = {};
    char m_boardText[49] = {};
    int m_boardPrint = 0;
    HANDLE m_worker = nullptr;
    uint8_t m_debugState[12] = {}; // what D7H sends back
    // The WYQ0 chip's register 43 keeps bit 12 (the break function).
    bool m_breakFn = false;
    uint16_t m_stopPos = 0;
    ChkCommands m_cmd;

    DECLARE_MESSAGE_MAP()
};
