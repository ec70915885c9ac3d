// Driver choice, connection, session start and the security ID code.
#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "tests/fake_link.h"
#include "tests/gui_test_wnd.h"

#include <mvxcore.h>
#include <mvxerr.h>
#include <prjheader.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

using mvxtest::BoxScript;

namespace {

// An emulator's device folder served as the hardware stand-in would: the
// device endpoint admits a connection, or refuses it as held elsewhere.
class EmulatorDevice {
  public:
    // Builds the folder chain, the id file and the listening endpoint. Results of mkdir are
    // ignored, so folders left by an earlier instance do no harm.
    explicit EmulatorDevice(bool held) : m_held(held) {
        char run[MAX_PATH];
        MvxGetRuntimeDir(run, sizeof run);
        m_dir = std::string(run) + "/dev";
        mkdir(m_dir.c_str(), 0700);
        m_dir += "/0bba41a1-63f1-4f58-bf9c-47a01b7d4796";
        mkdir(m_dir.c_str(), 0700);
        m_dir += "/inst0";
        mkdir(m_dir.c_str(), 0700);
        FILE* f = fopen((m_dir + "/id").c_str(), "w");
        fputs("vid_0409&pid_01c2\n", f);
        fclose(f);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        strcpy(a.sun_path, (m_dir + "/ctl").c_str());
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Listening starts before the thread does. A probe made right after the constructor can
        // already connect and waits in the queue until serve accepts it.
        listen(m_fd, 4);
        m_thread = std::thread([this] { serve(); });
    }
    // shutdown makes the blocked accept fail, which ends serve and lets join return. The
    // descriptor is closed after that, so the thread can't use a closed one. Removing inst0 makes
    // the device disappear for later probes, while the folders above it stay.
    ~EmulatorDevice() {
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
        unlink((m_dir + "/ctl").c_str());
        unlink((m_dir + "/id").c_str());
        rmdir(m_dir.c_str());
    }

  private:
    // Serves one connection at a time and ends when accept fails.
    void serve() {
        for (;;) {
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0) return;
            uint8_t h[16] = {};
            // The rest of the 16-byte reply stays zero; this byte alone tells a held device from a
            // free one.
            h[4] = m_held ? ERROR_ACCESS_DENIED : 0;
            if (write(c, h, sizeof h) == sizeof h) {
                char b;
                // Keeps the connection open until the other side closes it.
                while (read(c, &b, 1) > 0) {
                }
            }
            close(c);
        }
    }
    bool m_held;
    std::string m_dir;
    int m_fd = -1;
    std::thread m_thread;
};

using Connect = Started;

// With no device, or with one held elsewhere, the probe stays with kind 3 and ocddrv.dll. A free
// device gives kind 4 and an empty driver name.
TEST_F(Connect, DriverProbeOnDeviceFolders) {
    appStartOptions o;
    appChooseDriver(&o);
    EXPECT_EQ(o.hwKind, 3);
    EXPECT_STREQ(o.driver, "ocddrv.dll");
    {
        // Lives in its own block, because the next device uses the same folder and socket path and
        // this one has to be gone first.
        EmulatorDevice held(true);
        appChooseDriver(&o);
        EXPECT_EQ(o.hwKind, 3);
        EXPECT_STREQ(o.driver, "ocddrv.dll");
    }
    EmulatorDevice present(false);
    appChooseDriver(&o);
    EXPECT_EQ(o.hwKind, 4);
    EXPECT_STREQ(o.driver, "");
}

TEST_F(Connect, FailedContactOffersRetryWhichProbesAgainAndCancelEndsTheStart) {
    app = std::make_unique<CMvApp>();
    app->m_cmdLine = CString("/EXEC:") + MVX_BIN_AT("/kernel-tests/no_such_driver");
    BoxScript boxes;
    boxes.answer(IDCANCEL);
    // Would cancel the Configuration dialog if it came up. The check below shows that it didn't,
    // so the start ended at the failed contact.
    CfgDriver never(cfgCancel());
    EXPECT_FALSE(app->InitInstance());
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The expected text comes from the kernel's own message for the code, so the test doesn't
    // repeat its wording.
    char text[512] = {};
    CmnGetErrMsg(0, 0xD004, 0, text);
    EXPECT_EQ(boxes.shown()[0].text, text);
    EXPECT_EQ(boxes.shown()[0].type & MB_TYPEMASK, UINT(MB_RETRYCANCEL));
    EXPECT_FALSE(never.opened());
    // Ends the first start before a second application object is made.
    stop();

    // Retry with an emulator plugged in: the probe's choice (the default
    // driver) replaces the command line's, and the start goes on.
    EmulatorDevice present(false);
    app = std::make_unique<CMvApp>();
    app->m_cmdLine = CString("/EXEC:") + MVX_BIN_AT("/kernel-tests/no_such_driver");
    BoxScript again;
    again.answer(IDRETRY);
    CfgDriver cancel(cfgCancel());
    EXPECT_FALSE(app->InitInstance()); // the dialog is cancelled
    // One box means the second contact succeeded; the start then fails merely because the dialog
    // is cancelled.
    EXPECT_EQ(again.shown().size(), 1u);
    appStartOptions o;
    // Reads the options in force after the retry: the probe's kind 4 and empty driver have
    // replaced the path on the command line.
    appGetStartOptions(1, &o);
    EXPECT_EQ(o.hwKind, 4);
    EXPECT_STREQ(o.driver, "");
    EXPECT_TRUE(cancel.opened());
}

TEST_F(Connect, SessionOpensWithTheFrameAndTheMainAcceleratorTable) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(appSessionOpen());
    char name[65];
    ExInitInf inf{};
    // Asks the fake driver what it received at the last session start, so the window and
    // accelerator table are checked on the driver's side.
    fake.fn<fake_last_initexec_fn>("fake_last_initexec")(name, &inf);
    EXPECT_EQ(inf.hWnd, appMainWnd());
    ASSERT_TRUE(inf.hAccTable);
    EXPECT_EQ(inf.hAccTable, appMainAccel());
    // With a null buffer the call copies nothing and returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTableA(inf.hAccTable, nullptr, 0), 26);
    EXPECT_TRUE(appIsOcdBoard());
    // The dialog asks whether the chip needs a code; the fake says no and
    // none is sent.
    for (const FakeCall& c : fake.calls())
        EXPECT_FALSE(std::string(c.name) == "ex_socunitinfo2" && c.args[0] == 0 && c.args[1] == 0x100);
    // On an adapter, "no response from the CPU" is shown every time.
    EXPECT_EQ(msgCheckShown(kDrvNoCpuAnswer, 0), 0);
    // The same call again: the first one must not have marked the message as shown.
    EXPECT_EQ(msgCheckShown(kDrvNoCpuAnswer, 0), 0);
    stop();
    EXPECT_FALSE(appSessionOpen());
}

TEST_F(Connect, MainWindowComesToTheFrontAfterTheDialog) {
    HWND other = guiTestWindow();
    std::vector<CfgStep> steps = cfgOkWith(conf);
    // Put in front of the OK steps, so another window becomes active while the dialog is still
    // open. Without it the main window might be in front anyway and the test would prove nothing.
    steps.insert(steps.begin(), [other](HWND) { SetActiveWindow(other); });
    app = std::make_unique<CMvApp>();
    app->m_cmdLine = CString("/EXEC:") + driver;
    {
        CfgDriver drive(std::move(steps));
        ASSERT_TRUE(app->InitInstance());
    }
    EXPECT_EQ(GetActiveWindow(), appMainWnd());
    // GW_HWNDFIRST gives the top window of the same kind, so this checks the stacking order as
    // well as the activation.
    EXPECT_EQ(GetWindow(other, GW_HWNDFIRST), appMainWnd());
    DestroyWindow(other);
}

TEST_F(Connect, DialogCancelledWithoutAProjectEndsTheStart) {
    app = std::make_unique<CMvApp>();
    app->m_cmdLine = CString("/EXEC:") + FAKE_OCD;
    CfgDriver cancel(cfgCancel());
    EXPECT_FALSE(app->InitInstance());
    // Shows that the start got as far as the dialog, so the failure comes from Cancel and not from
    // an earlier step.
    EXPECT_TRUE(cancel.opened());
    EXPECT_FALSE(appSessionOpen());
}

// The ID code the last mode-0 security call carried, as hex.
std::string sentCode(const Fake& fake) {
    const auto calls = fake.calls();
    // Searches from the newest call back, so a code sent earlier in the session doesn't hide the
    // last one.
    for (int i = int(calls.size()) - 1; i >= 0; --i) {
        if (std::string(calls[i].name) != "ex_socunitinfo2" || calls[i].args[0] != 0 ||
            calls[i].args[1] != 0x100)
            continue;
        const std::vector<uint8_t> d = fake.data(i);
        std::string hex;
        // The size word, then the record: head, then the ten code bytes.
        for (size_t k = 2 + 4; k < 2 + 14 && k < d.size(); ++k) {
            char b[3];
            snprintf(b, sizeof b, "%02X", d[k]);
            hex += b;
        }
        return hex;
    }
    // An empty text means no code was sent, which ChipThatNeedsNoCodeGetsNone relies on.
    return {};
}

// Starts the application with a project for the df0103 chip against a fake driver that plays the
// chip's answer to the ID code. SetUp swaps the configuration made by Started for that chip's, and
// startWith writes the project files from it.
class IdCode : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        // The old configuration is released before conf is overwritten, or its handle would be
        // lost.
        confReleaseSettings(conf);
        conf = sampleConf("df0103");
        // Forgets what the base set-up left in the fake, so sentCode sees this test's calls.
        fake.reset();
    }
    // Starts with a project whose configuration the loader gives; the
    // Configuration dialog, should it open, is cancelled.
    BOOL startWith(bool* dialog = nullptr) {
        // A path that begins with "/" would read as an option: relative.
        const char* tmp = getenv("TMPDIR");
        // Also puts board.prj and board.pri into the temporary folder, since both are opened by
        // bare name.
        if (chdir(tmp ? tmp : "/tmp") != 0) return FALSE;
        const std::string prj = "board.prj";
        FILE* f = fopen(prj.c_str(), "w");
        fputs("[ProjectManager]\nDevice=zCXdf0103\n", f);
        fclose(f);
        // Its settings file: the header, the chip with its sizes and the
        // adapter's port.
        f = fopen("board.pri", "w");
        // The version and target make the header acceptable, so the start gets past the project
        // checks and on to the ID code.
        fprintf(f, "[Project.ID]\nVer=200\nTarget=%s\n[Configuration]\nChip=zCXdf0103\nPort=USB\n",
                prjProgramName().c_str());
        const confSettings* s = confLockSettings(conf);
        // The sizes are taken from the loaded configuration, so the file agrees with the chip it
        // names.
        fprintf(f, "Internal Rom=%dKB\nInternal Ram=%dB\n", s->romKb, s->ramBytes);
        confUnlockSettings(conf);
        fclose(f);
        app = std::make_unique<CMvApp>();
        app->m_cmdLine = (CString("/EXEC:") + FAKE_OCD + " ") + prj.c_str();
        // Answers the dialog if it opens, so the start can't hang; opened() then tells the caller
        // whether it did.
        CfgDriver cancel(cfgCancel());
        const BOOL ok = app->InitInstance();
        if (dialog) *dialog = cancel.opened();
        return ok;
    }
};

TEST_F(IdCode, StoredCodeIsSentElseTheDefaultSetting) {
    // The first argument at 0 makes the chip ask for a code, at 1 it asks for none. The second is
    // the state after the code is checked: 1 lets the start go on, while 0, 2 and 3 are the
    // refusals tested below.
    fake.security(0, 1);
    ASSERT_TRUE(startWith());
    EXPECT_EQ(sentCode(fake), "5A3C1E7B9D2F4A6C8E0B");
    stop();

    // 18 digits where the chip takes 20: the two missing ones are sent as FF, while the stored
    // text stays as written.
    ASSERT_TRUE(idStoreWrite("0123456789abcdef01"));
    struct stat st;
    ASSERT_EQ(stat(idStorePath().c_str(), &st), 0);
    // Readable and writable by the owner alone, as the file holds the code.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string code;
    ASSERT_TRUE(idStoreRead(code));
    fake.security(0, 1);
    ASSERT_TRUE(startWith());
    EXPECT_EQ(sentCode(fake), "0123456789ABCDEF01FF"); // missing digits are 0xF
    // Not a code: refused, the stored one stays.
    EXPECT_FALSE(idStoreWrite("12; rm"));
    // Read again after the refused write, to show that the file wasn't emptied or replaced.
    ASSERT_TRUE(idStoreRead(code));
    EXPECT_EQ(code, "0123456789abcdef01");
}

TEST_F(IdCode, ErasedFlashEndsTheStartAndARefusedCodeOpensTheDialog) {
    // States 2 and 3 report erased flash and end the start at once. State 0 leads on to the
    // dialog, which startWith cancels, so all three starts fail but for different reasons.
    struct Case {
        uint16_t state;
        const char* text;
        bool dialog;
    };
    const Case cases[] = {
        {2, "Af60a: Incorrect ID Code. Flash memory was erased.\nAbort the debugger.", false},
        {3, "Af60b: Disabled ID Code. Flash memory was erased.\nAbort the debugger.", false},
        {0, "Ff603: Incorrect ID Code.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        stubCalls().clear();
        fake.security(0, c.state);
        BoxScript boxes;
        boxes.answer(IDOK);
        bool dialog = false;
        EXPECT_FALSE(startWith(&dialog));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.text);
        EXPECT_EQ(dialog, c.dialog);
        EXPECT_FALSE(appSessionOpen());
        // Each case needs a fresh start, so the application is taken down before the next one.
        stop();
    }
}

TEST_F(IdCode, ChipThatNeedsNoCodeGetsNone) {
    fake.security(1, 1);
    ASSERT_TRUE(startWith());
    EXPECT_EQ(sentCode(fake), "");
}

// The project's checks before the session: header, chip, port.
class ProjectCheck : public Started {
  protected:
    // The temporary folder, which SetUp also makes the current one.
    std::string dir;
    bool dialog = false; // whether the last connect() opened the dialog
    int boardinfo2Calls = 0; // the port-table reads of the last connect()
    void SetUp() override {
        Started::SetUp();
        const char* tmp = getenv("TMPDIR");
        dir = tmp ? tmp : "/tmp";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The project names the chip df0148. The tests vary the settings file beside it, which has
        // to agree with this chip.
        write(prj(), "[ProjectManager]\nDevice=zCXdf0148\n");
    }
    void TearDown() override {
        // Takes back the port table a test gave the fake.
        fake.fn<fake_set_ports_fn>("fake_set_ports")(nullptr, 0, 0);
        Started::TearDown();
    }
    std::string prj() const { return dir + "/chk.prj"; }
    std::string pri() const { return dir + "/chk.pri"; }
    static void write(const std::string& name, const char* text) {
        FILE* f = fopen(name.c_str(), "w");
        fputs(text, f);
        fclose(f);
    }
    // Writes a settings file with a good header, so the configuration lines alone decide the
    // outcome.
    void settings(const char* config) const {
        write(pri(), (std::string("[Project.ID]\nVer=200\nTarget=shell_tests\n[Configuration]\n") +
                          config)
                             .c_str());
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return.
    static void regPut(const std::string& key, const char* name, const char* value) {
        HKEY k{};
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &k, nullptr),
                  ERROR_SUCCESS);
        // The length counts the terminating zero, as a REG_SZ value requires.
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       DWORD(strlen(value) + 1));
        RegCloseKey(k);
    }
    // Connects with the project; the Configuration dialog, should it open,
    // is cancelled. 1 when the project was used.
    int connect(std::vector<std::string>* shown, int answer = IDOK) {
        // -1 differs from both 0 and 1, so a failed start can't pass for a project that was used
        // or dropped.
        if (!start()) return -1;
        // Taken after start(), so the difference below leaves out the port-table reads made during
        // the start.
        const int before = fake.fn<fake_boardinfo2_calls_fn>("fake_boardinfo2_calls")(nullptr, 0);
        stubCalls().clear();
        // start() has opened a session; it is closed so that appConnect goes through the whole
        // connection again.
        appExitKernel();
        BoxScript boxes;
        // With 0 no answer is prepared, for the cases that expect no box.
        if (answer) boxes.answer(answer);
        CString prjOut;
        CfgDriver cancel(cfgCancel());
        const int rc = appConnect(appMainWnd(), appMainAccel(), prj().c_str(), prjOut);
        for (const auto& b : boxes.shown())
            shown->push_back(b.text);
        dialog = cancel.opened();
        boardinfo2Calls = fake.fn<fake_boardinfo2_calls_fn>("fake_boardinfo2_calls")(nullptr, 0) - before;
        // Success alone isn't enough: if the dialog opened, the project's configuration was not
        // the one used, and the result is 0.
        if (rc != 0) return 0;
        return dialog ? 0 : 1;
    }
};

TEST_F(ProjectCheck, PortOfTheLastConnectionMustStillBeOffered) {
    // The fake offers these two ports, so COM1 is found and COM9 is not.
    ExToolPin ports[2] = {{"USB", 0}, {"COM1", 0}};
    const struct {
        const char* config;
        // The code the fake returns for the port table. With 0x0100 there is no table to compare
        // with, so even COM9 is accepted.
        int32_t driverCode;
        int used;
        const char* insert;
    } cases[] = {{"Chip=zCXdf0148\nPort=COM1\n", 0, 1, nullptr},
                 {"Chip=zCXdf0148\nPort=COM9\n", 0, 0, "COM9"},
                 {"Chip=zCXdf0148\n", 0, 0, "connection   because"}, // no port: an empty one
                 {"Chip=zCXdf0148\nPort=COM9\n", 0x0100, 1, nullptr}}; // no table: no check
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        fake.fn<fake_set_ports_fn>("fake_set_ports")(ports, 2, c.driverCode);
        settings(c.config);
        std::vector<std::string> shown;
        EXPECT_EQ(connect(&shown, c.insert ? IDOK : 0), c.used);
        if (c.insert) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find("Ff60e"), std::string::npos) << shown[0];
            EXPECT_NE(shown[0].find(c.insert), std::string::npos) << shown[0];
        } else {
            // The message after << is evaluated only when the check fails, and then the list has a
            // first element.
            EXPECT_TRUE(shown.empty()) << shown[0];
        }
        // The check's call, then the loaded configuration's port lookup or
        // the dialog's port list.
        EXPECT_NE(dialog, bool(c.used));
        // Two reads in every case, whichever way the project goes.
        EXPECT_EQ(boardinfo2Calls, 2);
        stop();
    }
}

TEST_F(ProjectCheck, ABadHeaderDropsTheProjectForTheDialog) {
    // Differs from the header in settings() by its version, 100 instead of 200, which is enough to
    // refuse the file.
    write(pri(), "[Project.ID]\nVer=100\nTarget=shell_tests\n");
    std::vector<std::string> shown;
    EXPECT_EQ(connect(&shown), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Ff103"), std::string::npos) << shown[0];
    EXPECT_TRUE(dialog);
}

TEST_F(ProjectCheck, AChangedChipIsAskedAndYesRewritesTheSettingsFile) {
    const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
    // Three entries lead from the chip to its device file: the chip gives a file name, Dev gives a
    // section, and that section gives the folder. The rewrite needs them to find the chip's ROM
    // size.
    regPut(root + "ZJQ0.DEV", "zCXDF0148", "df0148.zjq");
    regPut(root + "ZJQ0.PM", "Dev", "SAMPLES");
    regPut(root + "SAMPLES", "Dir", MVX_DEVICE_DIR);
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // Written anew for each answer, because Yes changes the file. The project names df0148, so
        // the df0103 here raises the question.
        settings("Chip=zCXdf0103\nPort=USB\nInternal Rom=60KB\n");
        std::vector<std::string> shown;
        ASSERT_TRUE(start());
        frmCore()->SetPrjPath(prj().c_str()); // as the project manager gives it
        appExitKernel();
        BoxScript boxes;
        boxes.answer(answer);
        CString out;
        // Both answers let the connection succeed; they differ in what is left in the settings
        // file.
        EXPECT_EQ(appConnect(appMainWnd(), appMainAccel(), prj().c_str(), out), 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Wf107"), std::string::npos);
        char chip[64] = {}, rom[16] = {};
        GetPrivateProfileStringA("Configuration", "Chip", "", chip, sizeof chip, pri().c_str());
        GetPrivateProfileStringA("Configuration", "Internal Rom", "", rom, sizeof rom, pri().c_str());
        // Yes writes the project's chip together with that chip's own ROM size, 48KB. No leaves
        // both old values.
        EXPECT_STREQ(chip, answer == IDYES ? "zCXdf0148" : "zCXdf0103");
        EXPECT_STREQ(rom, answer == IDYES ? "48KB" : "60KB");
        stop();
    }
}

TEST_F(ProjectCheck, PreselectedChipComesFromTheRegisteredNames) {
    EXPECT_EQ(appPreselectChip("zCXdf0148"), CString("df0148"));
    EXPECT_EQ(appPreselectChip("ZCXdf0148"), CString("df0148"));
    const std::string key = std::string(appGetRegRoot()) + "DIDAVO\\ZJQ0.DEV";
    // A value that is no chip name, so the search has to pass over it.
    regPut(key, "Directory", "/x");
    regPut(key, "zCXDF0999", "df0999.zjq");
    // A registered name is matched without regard to case and comes back in the registry's
    // spelling, DF0999, without its first three letters.
    EXPECT_EQ(appPreselectChip("zcxdf0999"), CString("DF0999"));
    // A name that isn't registered just loses those three letters.
    EXPECT_EQ(appPreselectChip("zCX9999"), CString("9999"));
}

} // namespace
