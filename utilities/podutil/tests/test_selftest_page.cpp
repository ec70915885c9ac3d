// The self-test page: its information text from BoardInfo, and its START
// run in process against the sibling test drivers (the boxes answered by
// script, the emulator kind detected from hwsim's boards).
#include "../src/app.h"

#include <utiltest.h>

#include <guitest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// A BoardInfo record: driver text, flags, model, revision, firmware,
// edition and board entries {identifier, first, second}.
struct Info {
    // Zeroed, so a part no case sets reads as 0. Fields are copied in the host's byte order at
    // fixed offsets: driver text from 0, flags at 44, board entries from 56.
    uint8_t b[kBoardInfoSize] = {};
    Info(const char* driver, uint32_t flags, uint16_t model, uint16_t revision, uint16_t firmware,
         uint8_t edition) {
        // Copied without a terminator or length check. A text longer than 8 bytes runs on into the
        // bytes behind the driver field, which the cut-off check below relies on. It must stay
        // under 44 bytes, or the fields written next overwrite its end.
        std::memcpy(b, driver, std::strlen(driver));
        std::memcpy(b + 44, &flags, 4);
        put(48, model);
        put(50, revision);
        put(52, firmware);
        b[54] = edition;
    }
    void put(size_t at, uint16_t v) { std::memcpy(b + at, &v, 2); }
    // Entry E takes 8 bytes from 56 + 8 * E, the last two left 0: entry 5 has its identifier at 96
    // and its versions at 98 and 100. Returning the record lets a table row chain its entries. The
    // row copies the record before the temporary ends.
    Info& board(int e, uint16_t id, uint16_t first, uint16_t second) {
        put(56 + 8 * e, id);
        put(58 + 8 * e, first);
        put(60 + 8 * e, second);
        return *this;
    }
};

// Whole texts are compared, so tabs, padding and line order count. Versions print as high byte,
// dot, low byte: 0x0102 gives 01.02. Revision 1 gives A, 2 gives B and 0 stays 0. Whether an empty
// entry is left out or printed as zeros depends on the kind and the entry: the first ZJQ0 row
// drops entries 3 and 4, while the second WYQ0 row prints its empty control board.
TEST(SelfTestInfo, TheTextOfEachKind) {
    const struct Case {
        // The kind picks the labels for the same record layout. Entry 0 is "Main Board" on a ZJQ0,
        // "Control Board" on a WYQ0 and plain "Board1" for EMU_NONE, which lists all nine entries
        // even when they are empty.
        EmuKind kind;
        Info info;
        const char *monitor, *executor, *flash, *text;
    } cases[] = {
        // Revision A, V2.45 and a blank; an I/O board without its second
        // version; option 0xFFFF listed, extension 0xFFFF hidden.
        {EMU_ORBPOD_ZJQ0,
         Info("V1.08", 0, 0x0101, 1, 0x0245, 0)
             .board(0, 0x0201, 0x0100, 0x0102)
             .board(1, 0x0301, 0x0100, 0)
             .board(2, 0xFFFF, 0x0100, 0x0200)
             .board(5, 0xFFFF, 0x0100, 0)
             .board(6, 0x0010, 0x0101, 0x0003),
         "V3.00", "", "",
         "ORBPOD ZJQ0:\t0101 A   F/W: V2.45     (EXEC: V1.08, V3.00)\nMain Board:\t0201 01.00 "
         "01.02\nI/O Board:\t0301 01.00\nOption1 Board:\tFFFF 01.00 02.00\nExt2 Board:\t0010 01.01 "
         "00.03"},
        // Edition 2: E2.45b; the flash-firmware line.
        {EMU_ORBPOD_ZJQ0R,
         Info("V2.10", 0, 0x0110, 2, 0x0245, 2).board(0, 0x0201, 0x0100, 0).board(1, 0x0301, 0x0100, 0x0101),
         "V1.00", "", "V1.10",
         "ORBPOD ZJQ0R:\t0110 B   F/W: E2.45b    (EXEC: V2.10, V1.00)\nZJQ0R Flashfirm: "
         "V1.10\nMain Board:\t0201 01.00 00.00\nI/O Board:\t0301 01.00 01.01"},
        // Revision 0, no firmware version; the executor line.
        {EMU_ORBPOD_ZJQ0S, Info("V1.00", 0, 0x0120, 0, 0, 0).board(0, 0x0501, 0x0100, 0).board(2, 7, 1, 1),
         "", "ZJQ0S:V2.00", "",
         "ORBPOD ZJQ0S:\t0120 0   F/W: ?0.00     (EXEC: V1.00)\nZJQ0S:V2.00\nControl Board:\t0501 "
         "01.00\nI/O Board:\t0000 00.00"},
        // Memory board, both coverage and STP flags, an extension board.
        {EMU_ORBPOD_WYQ0,
         Info("V1.60", 0x70, 0x0200, 1, 0x0110, 0)
             .board(0, 0x0101, 0x0202, 0x0100)
             .board(1, 3, 0x0100, 0x0200)
             .board(2, 0x0301, 0x0100, 0x0101)
             .board(3, 0x0401, 0x0100, 0)
             .board(4, 0x0601, 0x0102, 0x0103)
             .board(5, 0x0013, 0x0100, 0),
         "", "", "",
         "ORBPOD WYQ0:\t0200 A   F/W: V1.10     (EXEC: V1.60)\nControl Board:\t0101 02.02 "
         "01.00\nCPU Board:\t0003 01.00\nI/O Board:\t0301 01.00 01.01\nMemory Board:\t0601 01.02 "
         "01.03\nCoverage? STP? Board:\t0401 01.00 00.00\nExt1 Board:\t0013 01.00"},
        {EMU_ORBPOD_WYQ0, Info("V1.60", 0x20, 0x0200, 1, 0x0110, 0).board(3, 0x0401, 0x0100, 0), "", "", "",
         "ORBPOD WYQ0:\t0200 A   F/W: V1.10     (EXEC: V1.60)\nControl Board:\t0000 00.00 "
         "00.00\nCPU Board:\t0000 00.00\nI/O Board:\t0000 00.00 00.00\nCoverage Board:\t0401 01.00 00.00"},
        // The CARDPROBE-W interface: one line.
        {EMU_ORBPOD_WYQ0, Info("V1.60", 0x04, 3, 1, 0x0110, 0).board(0, 1, 1, 1), "", "", "",
         "CARDPROBE-W:\t0003 A     (EXEC: V1.60)"},
        {EMU_TAPSTICK_WYQ0, Info("V1.60", 0, 0x5001, 1, 0x0100, 0).board(0, 0x0701, 0x0100, 5).board(1, 0x0801, 0x0100, 0x0200),
         "", "", "",
         "ZT-WYQ0TAPS:\t5001 A   F/W: V1.00     (EXEC: V1.60)\nControl Board:\t0701 01.00\nT-Lane "
         "Board:\t0801 01.00 02.00"},
        {EMU_NONE, Info("V1.00", 0, 0xFFFF, 0, 0, 0).board(8, 9, 0x0900, 0x0901), "", "", "",
         "ORBPOD ????:\tFFFF 0   F/W: ?0.00     (EXEC: V1.00)\nBoard1:\t0000 00.00 00.00\nBoard2:\t0000 "
         "00.00 00.00\nBoard3:\t0000 00.00 00.00\nBoard4:\t0000 00.00 00.00\nBoard5:\t0000 00.00 "
         "00.00\nBoard6:\t0000 00.00 00.00\nBoard7:\t0000 00.00 00.00\nBoard8:\t0000 00.00 "
         "00.00\nBoard9:\t0009 09.00 09.01"},
    };
    for (const Case& c : cases) {
        // The rows have no name and some share a kind, so a failure is told apart by its expected
        // text.
        SCOPED_TRACE(c.text);
        char monitor[48] = {}, executor[48] = {}, flash[48] = {};
        std::snprintf(monitor, sizeof monitor, "%s", c.monitor);
        std::snprintf(executor, sizeof executor, "%s", c.executor);
        std::snprintf(flash, sizeof flash, "%s", c.flash);
        EXPECT_EQ(selfTestInfoText(c.kind, c.info.b, monitor, executor, flash), c.text);
    }
    // A driver text filling its 8 bytes is cut there.
    Info full("V1.08xyzOVERRUN", 0, 1, 0, 0, 0);
    // Bytes 8 to 14 hold "OVERRUN" here and no zero follows the eighth byte, so only a length
    // limit can end the text at "V1.08xyz".
    const std::string text = selfTestInfoText(EMU_TAPSTICK_WYQ0, full.b, "", "", "");
    EXPECT_EQ(text.substr(0, text.find('\n')), "ZT-WYQ0TAPS:\t0001 0   F/W: ?0.00     (EXEC: V1.08xyz)");
}

using utiltest::readFile;

// The page of a main dialog in process, its START clicked, the WYQ0 test
// driver linked in and kept loaded (its state outlives the page's unloads).
class SelfTestPageRun : public ::testing::Test {
  protected:
    // Builds one case from nothing, in an order that matters: simulator and program folder, driver
    // link, loaded driver, settings, dialog, page. A failed ASSERT leaves only this method, so the
    // caller has to look at HasFatalFailure before it uses the page or the driver.
    void begin(const std::string& board) {
        env = std::make_unique<utiltest::UtilEnv>("podutil", std::vector<std::string>{board});
        ASSERT_TRUE(env->ready());
        in = std::make_unique<utiltest::InProcess>(env->prog);
        ASSERT_TRUE(env->prog.write("fakepod.ctl", ""));
        const std::string at = env->prog.dir() + "/poddrvw.so";
        // symlink fails if the name exists, so a folder that already holds a driver link stops the
        // case here.
        ASSERT_EQ(symlink((utiltest::binDir() + "/podutil-fakes/poddrvw.so").c_str(), at.c_str()), 0);
        // This handle holds its own reference, so an unload by the page does not drop the library,
        // and what fake() set before START is still there when the page loads the same file.
        // RTLD_NOW makes an unresolved symbol fail here, with dlerror to tell it, and not in the
        // middle of a run.
        handle = dlopen(at.c_str(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        control = reinterpret_cast<int (*)(const char*, char*, size_t)>(dlsym(handle, "fakepod_control"));
        ASSERT_NE(control, nullptr);
        app.ReadSettings();
        // The dialog keeps to the fixture's one app object, which serves all rows of the loop;
        // only its settings are read again for each.
        dlg = std::make_unique<CEmuUtilDlg>(&app);
        ASSERT_TRUE(dlg->Create(CEmuUtilDlg::IDD));
        // The cast is unchecked: tab 0 has to be the self-test page. The pointer is borrowed from
        // the dialog and is good only until finish().
        page = static_cast<CEmuSelfTestPage*>(dlg->PageOf(0));
        ASSERT_TRUE(page);
    }
    void TearDown() override { finish(); }
    // Releases in the reverse order of begin(). It runs before each case and again from TearDown,
    // so it must also work when nothing was started or begin() stopped halfway; hence the null
    // checks.
    void finish() {
        if (dlg) {
            dlg->DestroyWindow();
            dlg->CloseInstanceHandle();
        }
        dlg.reset();
        // The driver state and emulator kind are not fixture members and would carry over into the
        // next case. They are reset before dlclose, while the test driver is still mapped.
        drvCall::ex_exit(1);
        drvSetKind(EMU_NONE);
        if (handle) dlclose(handle);
        handle = nullptr;
        // Built on env->prog, so it goes before the environment does.
        in.reset();
        if (env) {
            std::string why;
            // EXPECT and not ASSERT: a simulator that does not stop properly fails the test, but
            // the environment is still released.
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
        env.reset();
    }
    // Needs begin() first, since the control function is looked up in the loaded driver. A refused
    // command is reported with the driver's reply and the case goes on.
    void fake(const std::string& cmd) {
        char out[256];
        EXPECT_EQ(control(cmd.c_str(), out, sizeof out), 0) << cmd << ": " << out;
    }
    std::string shown(int id) {
        // Text beyond 1023 characters would be cut, and the comparison with InfoText() would then
        // fail. A missing control gives "".
        char text[1024] = {};
        GetDlgItemTextA(page->GetSafeHwnd(), id, text, sizeof text);
        return text;
    }
    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::InProcess> in;
    CEmuUtilApp app;
    std::unique_ptr<CEmuUtilDlg> dlg;
    CEmuSelfTestPage* page = nullptr;
    void* handle = nullptr;
    int (*control)(const char*, char*, size_t) = nullptr;
};

TEST_F(SelfTestPageRun, Wyq0AndInterfaceRunsByTheirBoardInformation) {
    const std::string start = "Start self-tests ?";
    const struct Case {
        const char* name;
        const char* board;
        // A boardinfo command patches the driver's record at a hexadecimal offset, matching Info
        // above: 2c is 44, the flags; 30 is 48, the model; 40 is 64, the identifier of entry 1.
        std::vector<std::string> setup;  // fake commands
        // One answer for each box, in the order shown; both lists have the same length in each
        // row.
        std::vector<int> answers;
        std::vector<std::string> boxes;  // texts, or their first line with "..."
        // Read from IDC_ST_LOG_PATH, the control that shows the outcome after a run. It stays
        // empty when the run is refused or cancelled.
        const char* result;
        const char* logTail;             // "" : no log written
        const char* batch = nullptr;     // a write hwsim received
    } cases[] = {
        {"driver 1.56, CPU board 3", "orbpod:core=w,instance=P1",
         {"boardinfo 0 56312e3536", "boardinfo 40 0300"},
         {IDOK, IDOK, IDOK},
         {start, "ORBPOD WYQ0 TEST  : OK...", "Please upgrade the EXEC, when you use this ORBPOD."},
         "OK",
         "\nOK\nPlease upgrade the EXEC, when you use this ORBPOD.\n"},
        {"TAPSTICK WYQ0", "tapstick:core=w,instance=T1",
         {},
         {IDOK, IDOK, IDOK},
         {start, "CARDPROBE-W/ZT-WYQ0TAPS TEST ...",
          "CARDPROBE-W/ZT-WYQ0TAPS is connected.\nPlease use T-Lane Checker for a detailed test."},
         "",
         "Please use T-Lane Checker for a detailed test.\n\n"},
        {"CARDPROBE-W", "orbpod:core=w,instance=P1",
         {"boardinfo 2c 04000000", "boardinfo 30 0300"},
         {IDOK, IDOK, IDOK},
         {start, "CARDPROBE-W/ZT-WYQ0TAPS TEST ...",
          "CARDPROBE-W/ZT-WYQ0TAPS is connected.\nPlease use T-Lane Checker for a detailed test."},
         "",
         "Please use T-Lane Checker for a detailed test.\n\n"},
        {"a device file loaded", "orbpod:core=w,instance=P1",
         {"boardinfo 8 44463337343600"},
         {IDOK, IDOK},
         {start, "EXEC already work. (F01a6)\nStop this self-test."},
         "",
         "EXEC already work. (F01a6)\n\n"},
        {"driver 1.50", "orbpod:core=w,instance=P1",
         {"boardinfo 0 56312e3530"},
         {IDOK, IDOK},
         {start, "Please upgrade the EXEC, when you use this ORBPOD.\nStop this self-test."},
         "",
         "Please upgrade the EXEC, when you use this ORBPOD.\n\n"},
        {"a target connected, Yes", "orbpod:core=w,instance=P1",
         {"boardinfo 2c 00400000"},
         {IDOK, IDYES, IDOK},
         {start, "Is this ICE conneced the target board?",
          "Please disconnect the target board.\nStop this self-test."},
         "",
         "Please disconnect the target board.\n\n"},
        {"Cancel at the question", "orbpod:core=w,instance=P1", {}, {IDCANCEL}, {start}, "", ""},
        // The record left empty: the status block read over USB (this
        // emulator gives no reply; the text is built from what is there),
        // then the driver's code asked about.
        {"board information failed", "orbpod:core=w,instance=P1",
         {"fail ex_boardinfo c43 1"},
         {IDOK, IDNO},
         {start, "ICE register cannot be accessed. (F0c43)\nContinue the next test?"},
         "NG",
         "  Test start. ==\n\nORBPOD WYQ0:\t0000 0   F/W: ?0.00     (EXEC: )\nControl Board:\t0000 "
         "00.00 00.00\nCPU Board:\t0000 00.00\nI/O Board:\t0000 00.00 00.00\nICE register cannot be "
         "accessed. (F0c43)\n\nNG\n",
         "4:08000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous row's dialog, driver and simulator; the last row is left to TearDown.
        finish();
        begin(c.board);
        if (HasFatalFailure()) return;
        for (const std::string& cmd : c.setup)
            fake(cmd);
        page->ResolveLogPath();
        // Removes a log left by an earlier row, so that a missing file afterwards proves this run
        // wrote none. The path has to be resolved first.
        unlink(page->m_logPath.c_str());
        // The script must be in place before START: the run, with its boxes, is over when
        // sendCommand returns, which is why nothing below waits.
        mvxtest::BoxScript boxes;
        for (int a : c.answers)
            boxes.answer(a);
        std::string batches;
        // Asked for each row, but a failure counts only where a batch is expected; the TAPSTICK
        // row attaches T1 and has no P1 to ask.
        ASSERT_TRUE(env->sim->ok("board P1 batches", &batches) || !c.batch);
        mvxtest::sendCommand(page->GetSafeHwnd(), IDC_START);
        if (c.batch) {
            ASSERT_TRUE(env->sim->ok("board P1 batches", &batches));
            EXPECT_NE(batches.find(c.batch), std::string::npos) << batches;
        }
        // Must stop the test on a mismatch, because the loop and the check of box 0 index by these
        // counts.
        ASSERT_EQ(boxes.shown().size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            const std::string& want = c.boxes[i];
            const std::string& got = boxes.shown()[i].text;
            // "ORBPOD WYQ0 TEST  : OK..." thus accepts any box that begins with "ORBPOD WYQ0 TEST
            // : OK", whatever lines follow. A shorter text than wanted fails without throwing, as
            // substr clamps the length.
            if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0)
                EXPECT_EQ(got.substr(0, want.size() - 3), want.substr(0, want.size() - 3));
            else
                EXPECT_EQ(got, want);
        }
        // The second button, Cancel, is the default, so a bare Return does not start the tests.
        EXPECT_EQ(boxes.shown()[0].type, unsigned(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(shown(IDC_ST_LOG_PATH), c.result);
        EXPECT_EQ(shown(IDC_ST_INFO), page->InfoText());
        // These hold however the run ended, refusal and Cancel included: not busy, driver
        // unloaded, START usable again. drvLoaded() is false even though the fixture's own handle
        // is still open.
        EXPECT_EQ(page->GetBusy(), 0);
        EXPECT_FALSE(drvLoaded());
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page->GetSafeHwnd(), IDC_START)));
        const std::string log = readFile(page->m_logPath);
        if (!*c.logTail) {
            EXPECT_EQ(access(page->m_logPath.c_str(), F_OK), -1);
            continue;
        }
        // Without this a log shorter than the tail would wrap the unsigned subtraction and make
        // substr throw.
        ASSERT_GE(log.size(), std::strlen(c.logTail));
        // Only the end is compared exactly.
        EXPECT_EQ(log.substr(log.size() - std::strlen(c.logTail)), c.logTail);
        // The header, then the information text.
        EXPECT_EQ(log.find("  Test start. ==\n\n" + page->InfoText() + "\n") != std::string::npos, true)
            << log;
    }
}

} // namespace
