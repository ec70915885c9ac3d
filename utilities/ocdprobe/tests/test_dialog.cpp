// The checker's dialog in process (offscreen): the mode's controls and the
// Main OSC kept across modes, the device lists from the registered folders
// and a saved device that is gone, the growth in height only, and the log
// box's trimming and its failure told once.
#include "../src/app.h"
#include "../src/link.h"

#include <utiltest.h>

#include <guitest.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A device file of the series SERIES named NAME.
std::string deviceFile(uint8_t series, const std::string& name) {
    // The section count at 76 stays zero: the device lists need just the first byte, the series
    // and the name.
    std::string head(80, '\0');
    head[0] = 0x1A;
    head[36] = char(series);
    head.replace(52, name.size(), name);
    return head;
}

// A file that cannot be opened gives an empty string, so a comparison with the expected text fails
// rather than the read itself.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text beyond 255 characters is cut, which is enough for the short fields read here; the log box
// is read with a buffer of its own length.
std::string text(HWND h) {
    char buf[256] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

class CheckerDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        env = std::make_unique<utiltest::UtilEnv>(
            "ocdprobe", std::vector<std::string>{"tapstick2:instance=T1"});
        ASSERT_TRUE(env->ready());
    }
    // The dialog with PROFILE (after [Profile]) in the program folder.
    void open(const std::string& profile) {
        // The settings must be on disk before the dialog is created, as the tests expect its
        // controls to show them at once. LogFile comes first, so PROFILE may add keys to the same
        // section or open another one.
        ASSERT_TRUE(env->prog.write("ocdprobe.ini", "[Profile]\nLogFile=" + env->prog.dir() +
                                                        "/t.log\n" + profile));
        in = std::make_unique<utiltest::InProcess>(env->prog);
        dlg = std::make_unique<CCheckerDlg>(nullptr);
        ASSERT_TRUE(dlg->Create(CCheckerDlg::IDD));
        dlg->ShowWindow(SW_SHOW);
        mvxtest::pumpPending();
        h = dlg->GetSafeHwnd();
    }
    // Does nothing the second time, so a test can close the dialog early to look at the settings
    // it saved, and TearDown can still call it.
    void close() {
        if (!dlg) return;
        dlg->DestroyWindow();
        dlg.reset();
    }
    // Takes things down in the reverse order of their making: the dialog first, then the
    // in-process program, and the simulator last, since the dialog may still use both while it
    // closes.
    void TearDown() override {
        close();
        in.reset();
        if (env) {
            std::string why;
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    HWND item(int id) { return mvxtest::findById(h, id); }
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
    // user's choice would cause is sent by hand. Without it the dialog would not update its other
    // controls.
    void chooseMode(int index) {
        SendMessageA(item(IDC_MODE), CB_SETCURSEL, WPARAM(index), 0);
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_MODE, CBN_SELCHANGE), LPARAM(item(IDC_MODE).v));
    }
    // Read from disk at each call, so what the dialog saves on closing is seen only after close().
    std::string profile() { return readFile(env->prog.dir() + "/ocdprobe.ini"); }

    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::InProcess> in;
    std::unique_ptr<CCheckerDlg> dlg;
    HWND h = nullptr;
};

TEST_F(CheckerDialog, MainOscKeptAcrossModesAndSaved) {
    open("Emulator=1\nMainOsc=4.0\n");
    EXPECT_EQ(SendMessageA(item(IDC_MODE), CB_GETCOUNT, 0, 0), 6) << "no LT/PX-1: six modes";
    EXPECT_TRUE(IsWindowEnabled(item(IDC_OSC)));
    EXPECT_EQ(text(item(IDC_OSC)), "4.0");
    // Differs from the 4.0 in the settings, so finding 12.5 later proves that the edited value was
    // kept and not the loaded one read again.
    SetWindowTextA(item(IDC_OSC), "12.5");
    // Mode 0 empties the box, so the value has to survive outside the control until mode 1 shows
    // it again.
    chooseMode(0);
    EXPECT_FALSE(IsWindowEnabled(item(IDC_OSC)));
    EXPECT_EQ(text(item(IDC_OSC)), "");
    EXPECT_TRUE(IsWindowEnabled(item(IDC_SOCKET)));
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_INTERNAL), BST_CHECKED);
    chooseMode(1);
    EXPECT_EQ(text(item(IDC_OSC)), "12.5");
    EXPECT_FALSE(IsWindowEnabled(item(IDC_SOCKET)));
    EXPECT_TRUE(IsWindowEnabled(item(IDC_IDCHECK)));
    chooseMode(2);
    EXPECT_FALSE(IsWindowEnabled(item(IDC_IDCHECK))) << "no ID code for ZJQ0S";
    // Closed in mode 2, so the file must hold Emulator=2 instead of the 1 it was opened with.
    close();
    EXPECT_NE(profile().find("MainOsc=12.5"), std::string::npos) << profile();
    EXPECT_NE(profile().find("Emulator=2"), std::string::npos) << profile();
}

// The folder the installer registered (HKLM) is scanned; a saved device
// that is no longer there gives the first one.
TEST_F(CheckerDialog, RegisteredFolderAndAGoneDevice) {
    const std::string folder = env->prog.dir() + "/devs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // B is written before A, yet CHIPA is expected as the first entry below.
    ASSERT_TRUE(env->prog.write("devs/B.ZJQ", deviceFile(11, "CHIPB")));
    ASSERT_TRUE(env->prog.write("devs/A.ZJQ", deviceFile(11, "CHIPA")));
    ASSERT_TRUE(env->prog.write("devs/S.ZJQ", deviceFile(9, "CHIPS"))); // another family
    ASSERT_TRUE(env->prog.write("devs/X.ZJQ", std::string(80, '\0')));  // not a device file
    // The key must be in place before open(). The profile given there names no device folder, so
    // the path shown in the dialog can come only from the registry.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0R.DEV", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value counts the terminating null, hence the + 1.
    ASSERT_EQ(RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             DWORD(folder.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    open("Emulator=3\nDeviceQ0R=GONE\n");
    EXPECT_EQ(text(item(IDC_DEVDIR)), folder);
    // Of the four files, the two of series 11 remain: S has series 9, and X lacks the 0x1A at its
    // start.
    EXPECT_EQ(SendMessageA(item(IDC_DEVICE), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(text(item(IDC_DEVICE)), "CHIPA");
    EXPECT_EQ(SendMessageA(item(IDC_PORT), CB_GETCOUNT, 0, 0), 2) << "TOOL0, TOOL0+TOOL1";
    close();
    // Closing saves what was chosen in place of GONE, and the registered folder becomes a setting
    // of the profile.
    EXPECT_NE(profile().find("DeviceQ0R=CHIPA"), std::string::npos) << profile();
    EXPECT_NE(profile().find("DeviceDirQ0R=" + folder), std::string::npos) << profile();
}

// Taller, never wider or narrower; the log box grows and Clear follows.
TEST_F(CheckerDialog, GrowsInHeightOnly) {
    open("Emulator=3\n");
    RECT w0{}, log0{}, clear0{};
    GetWindowRect(h, &w0);
    GetWindowRect(item(IDC_LOG), &log0);
    GetWindowRect(item(IDC_CLEAR), &clear0);
    // Asks for 120 more in width and 90 more in height in one call; the first must be ignored and
    // the second taken in full.
    SetWindowPos(h, nullptr, 0, 0, w0.right - w0.left + 120, w0.bottom - w0.top + 90,
                 SWP_NOMOVE | SWP_NOZORDER);
    mvxtest::pumpPending();
    RECT w1{}, log1{}, clear1{};
    // The new size may arrive some messages later, so the controls are measured only once the
    // window has its new height.
    ASSERT_TRUE(mvxtest::pumpUntil([&] {
        GetWindowRect(h, &w1);
        return w1.bottom - w1.top == w0.bottom - w0.top + 90;
    }));
    GetWindowRect(item(IDC_LOG), &log1);
    GetWindowRect(item(IDC_CLEAR), &clear1);
    EXPECT_EQ(w1.right - w1.left, w0.right - w0.left);
    EXPECT_EQ(log1.bottom - log1.top, log0.bottom - log0.top + 90);
    EXPECT_EQ(log1.right - log1.left, log0.right - log0.left);
    // Measured from the window's top edge, so the check holds even if the window itself has moved.
    EXPECT_EQ(clear1.top - w1.top, clear0.top - w0.top + 90);
    // Smaller than at first: not taken.
    SetWindowPos(h, nullptr, 0, 0, w0.right - w0.left, w0.bottom - w0.top - 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    mvxtest::pumpPending();
    GetWindowRect(h, &w1);
    EXPECT_GE(w1.bottom - w1.top, w0.bottom - w0.top);
}

// At 21000 characters the oldest lines go; the file keeps every line.
TEST_F(CheckerDialog, LogBoxDropsTheOldestLines) {
    open("Emulator=3\n");
    HWND box = item(IDC_LOG);
    EXPECT_EQ(SendMessageA(box, EM_GETLIMITTEXT, 0, 0), 21000);
    std::string all;
    // 600 lines of more than 35 characters pass the 21000 limit, so the box has to trim while the
    // loop is still running.
    for (int i = 0; i < 600; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "line %04d ......................................\r\n", i);
        dlg->chkLog("%s", line);
        all += line;
    }
    const int len = GetWindowTextLengthA(box);
    EXPECT_LE(len, 21000);
    // Whole lines are dropped, and no more than needed: the free space left must be smaller than
    // 60 characters, more than one of these lines takes.
    EXPECT_GT(len, 21000 - 60);
    // One character more for the null that GetWindowTextA writes; the resize below takes it off
    // again.
    std::string shown(size_t(len) + 1, '\0');
    GetWindowTextA(box, shown.data(), len + 1);
    shown.resize(size_t(len));
    // rfind with position 0 looks at the start of the text only: the newest line must not be the
    // first one left, which would mean the box had been emptied.
    EXPECT_EQ(shown.rfind("line 0599", 0), std::string::npos);
    EXPECT_EQ(shown.substr(0, 5), "line ") << "cut at a line's start";
    EXPECT_NE(shown.find("line 0599 ....."), std::string::npos);
    EXPECT_EQ(shown.find("line 0000"), std::string::npos);
    EXPECT_EQ(readFile(env->prog.dir() + "/t.log"), all);
}

// A box that takes no text: after four attempts the message, once; the
// file still gets the line.
LRESULT CALLBACK refusing(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Swallowing the message leaves the box's text unchanged, which is how a full box looks to the
    // caller. Other messages go on to the original procedure, kept as a property of the window
    // because a plain callback has no object to hold it.
    if (msg == EM_REPLACESEL) return 0;
    auto* old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "old"));
    return CallWindowProcA(old, hwnd, msg, wp, lp);
}

TEST_F(CheckerDialog, LogBoxThatTakesNothingToldOnce) {
    open("Emulator=3\n");
    HWND box = item(IDC_LOG);
    // The property must be set before the procedure is swapped, since refusing() looks it up for
    // nearly every message it gets from then on.
    SetPropA(box, "old", reinterpret_cast<HANDLE>(GetWindowLongPtrA(box, GWLP_WNDPROC)));
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(refusing));
    mvxtest::BoxScript boxes;
    // The answer is given before the first chkLog, because the message box comes up inside that
    // call.
    boxes.answer(IDOK);
    dlg->chkLog("first\r\n");
    dlg->chkLog("second\r\n");
    // Two lines were refused but one box is expected. The assertion also guards the index 0 used
    // below.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "There are few system resources, Log display stopped.");
    EXPECT_EQ(boxes.shown()[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
    EXPECT_EQ(readFile(env->prog.dir() + "/t.log"), "first\r\nsecond\r\n");
    // The original procedure is back before TearDown destroys the dialog and its controls.
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropA(box, "old")));
}

} // namespace

namespace {

// The checker's steps of a ZJQ0 connection, called as the test sequence
// calls them after the driver's check.
class ConnectingDialog : public CCheckerDlg {
  public:
    ConnectingDialog() : CCheckerDlg(nullptr) {}
    // Sets the members that the earlier steps of a test would have filled, then runs the steps in
    // order. A failed step ends the chain, so nothing is sent for the connection unless the
    // pre-check passed and firmware 2 was selected.
    bool connect(const uint8_t defaultCode[10]) {
        // The size is taken from the member because defaultCode is only a pointer here, whatever
        // its declaration says; the caller must supply ten bytes.
        std::memcpy(m_defaultIdCode, defaultCode, sizeof m_defaultIdCode);
        m_useIdCode = false;
        m_driverResult = 0;
        m_security = 0;
        return chkZjq0PreCheck() && m_cmd.selectFirmware(2) == 1 && chkZjq0Connect(true);
    }
};

struct RecoveryCase {
    const char* name;
    const char* option;       // the byte at 0x84
    uint8_t fill;             // the default code's ten bytes
    bool connects;            // the retry passes
    bool erased;
    // Looked for in this order; other lines may stand between them.
    std::vector<const char*> lines;
};

class CheckerRecovery : public ::testing::TestWithParam<RecoveryCase> {};

// A communication error at the ID check with the chip's option byte 0x84
// reading 01: the flash erased through the self-programming library, the
// default code tried; an erased chip takes twenty F.
TEST_P(CheckerRecovery, ErasesAndRetriesWithTheDefaultCode) {
    const RecoveryCase& c = GetParam();
    // The chip's ID differs from both codes tried, ten times 5A and ten times FF, so neither can
    // match before an erase. env is declared first and so outlives the program and the dialog made
    // below.
    utiltest::UtilEnv env("ocdprobe",
                          {"tapstick2:instance=T1,chip=" + std::string(MVX_DEVICE_DIR) +
                           "/checker/df0104.zjq,id=5A3C1E7B9D2F4A6C8E0B"});
    ASSERT_TRUE(env.ready());
    // The bytes 1234 at 0x1000 are a marker: read again at the end, they tell whether the flash
    // was erased.
    for (const std::string& line :
         {std::string("board T1 program 84 ") + c.option, std::string("board T1 ocdboard on"),
          std::string("board T1 clock 5 0"), std::string("board T1 program 1000 1234"),
          std::string("board T1 security once 23 1")})
        ASSERT_TRUE(env.sim->ok(line)) << line;
    ASSERT_TRUE(env.prog.write("ocdprobe.ini", "[Profile]\nLogFile=" + env.prog.dir() +
                                                   "/t.log\nEmulator=0\nClock=0\n"));
    utiltest::InProcess in(env.prog);
    ConnectingDialog dlg;
    ASSERT_TRUE(dlg.Create(CCheckerDlg::IDD));
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);
    uint8_t code[10];
    std::memset(code, c.fill, sizeof code);
    EXPECT_EQ(dlg.connect(code), c.connects);
    chkLinkClose();
    HWND box = mvxtest::findById(dlg.GetSafeHwnd(), IDC_LOG);
    std::string log(size_t(GetWindowTextLengthA(box)) + 1, '\0');
    GetWindowTextA(box, log.data(), int(log.size()));
    // The box ends its lines with CR LF while the expected lines end with LF alone.
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
    size_t at = 0;
    for (const char* l : c.lines) {
        // Each search starts where the last match began, which enforces the order. A missing line
        // leaves the position as it was, so the lines after it are still checked.
        const size_t found = log.find(l, at);
        EXPECT_NE(found, std::string::npos) << l << "\n" << log;
        if (found != std::string::npos) at = found;
    }
    hwsimtest::Board t1(*env.sim, "T1");
    EXPECT_EQ(t1.peek(0x1000, 2), c.erased ? "ffff" : "1234") << "every block erased, or none";
    // The ten ID bytes follow the option byte, at 0x85 to 0x8E, and are erased with the flash
    // around them.
    const std::string id = t1.peek(0x85, 10);
    ASSERT_FALSE(id.empty());
    if (c.erased) {
        EXPECT_EQ(id, "ffffffffffffffffffff") << "the security ID with them";
    }
    dlg.DestroyWindow();
    std::string why;
    EXPECT_TRUE(env.sim->stop(&why)) << why;
}

// The erase depends on the low two bits of the option byte being 01. With 02 nothing is erased and
// the error stands. With 01 the ID becomes ten bytes FF: the retry with 5A is refused although the
// flash is already gone, and the retry with FF matches and connects.
INSTANTIATE_TEST_SUITE_P(
    Codes, CheckerRecovery,
    ::testing::Values(RecoveryCase{"SettingsCodeRefused",
                                   "01",
                                   0x5A,
                                   false,
                                   true,
                                   {"adr=84H,data&0x03==0x01\n", "Flash erase done.\n",
                                    "Retry...\n", "Incorrect ID code\n"}},
                      RecoveryCase{"OptionByteOtherwise",
                                   "02",
                                   0xFF,
                                   false,
                                   false,
                                   {"Communication Error\n"}},
                      RecoveryCase{"TwentyFConnects",
                                   "01",
                                   0xFF,
                                   true,
                                   true,
                                   {"Flash erase done.\n", "Retry...\n", "OCD Control Code V1.02\n",
                                    "TAPSTICK2 4100 A V4.06a\n"}}),
    [](const ::testing::TestParamInfo<RecoveryCase>& i) { return std::string(i.param.name); });

} // namespace
