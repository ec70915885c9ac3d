// Run control: go requests over the kernel and the fake driver, the state
// flags and the upload's format table.
#include "app/frame.h"
#include "app/globals.h"
#include "session/run.h"
#include "tests/fake_link.h"

#include <guitest.h>
#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(RunUpload, FormatCodesByIndexAndBankArea) {
    // Each row is one format index, without and with the bank area. The second code cannot be
    // computed from the first: 2 becomes 10, but 6 becomes 12. Index 4 gives 0 in both columns.
    const uint8_t expect[5][2] = {{2, 10}, {1, 9}, {3, 11}, {6, 12}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dnlUploadFormatCode(i, 0), expect[i][0]) << i;
        EXPECT_EQ(dnlUploadFormatCode(i, 1), expect[i][1]) << i;
    }
}

TEST(RunState, FlagsSplitTheStateWord) {
    // Any one of the bits 0x1, 0x2, 0x8 and 0x10 counts as running. 0x64 is 0x40 | 0x20 | 0x4 and
    // raises the other three flags without running; the bits of 0xFF00 raise none.
    const struct {
        uint32_t word;
        int running, coverage, tracer, timer;
    } cases[] = {{0x0, 0, 0, 0, 0},  {0x1, 1, 0, 0, 0},  {0x2, 1, 0, 0, 0}, {0x8, 1, 0, 0, 0},
                 {0x10, 1, 0, 0, 0}, {0x64, 0, 1, 1, 1}, {0xFF00, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        runSetStateBits(c.word);
        // The -1 is neither 0 nor 1, so a flag that the call leaves unwritten fails its check.
        int r = -1, cv = -1, tr = -1, tm = -1;
        runGetStateFlags(&r, &cv, &tr, &tm);
        EXPECT_EQ(r, c.running) << c.word;
        EXPECT_EQ(cv, c.coverage) << c.word;
        EXPECT_EQ(tr, c.tracer) << c.word;
        EXPECT_EQ(tm, c.timer) << c.word;
    }
    // Each output is optional: null pointers must be accepted.
    runGetStateFlags(nullptr, nullptr, nullptr, nullptr);
    runSetStateBits(0);
}

class RunGo : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        // The state word outlives a test, so a run bit left by an earlier one is cleared here.
        runSetStateBits(0);
    }
};

TEST_F(RunGo, ARefusedRunClearsItsBitAgain) {
    // The refusal holds for one ex_run call. The first runGo gets it and must take bit 0 back; the
    // second reaches the normal answer and keeps the bit.
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_run", 0x0400, 1);
    EXPECT_NE(runGo(3, 0, 0), 0u);
    EXPECT_EQ(runGetStateBits() & 1, 0u);
    EXPECT_EQ(runGo(3, 0, 0), 0u);
    EXPECT_EQ(runGetStateBits() & 1, 1u);
    ExcSysStop();
    runSetStateBits(0);
}

class RunDispatch : public RunGo {
  protected:
    int before = 0;
    void SetUp() override {
        RunGo::SetUp();
        // before is still 0 here, so runs() returns the full count so far. From then on that count
        // is subtracted, and runs() starts at 0 for each test.
        before = runs();
    }
    HWND main() const { return appMainWnd(); }
    // The ex_run calls since the fixture started.
    int runs() const {
        int n = -before;
        for (const FakeCall& c : fake.calls())
            n += std::string(c.name) == "ex_run";
        return n;
    }
    void TearDown() override {
        ExcSysStop();
        runSetStateBits(0);
        runSetRepeatCommand(0);
        // The command that ignores breakpoints leaves this flag set, and it would carry over into
        // the next test.
        guiSetIgnoreBpRun(0);
        RunGo::TearDown();
    }
};

TEST_F(RunDispatch, GoRunsAfterTheHookWithTheRefreshTimerAndStopEndsIt) {
    stubCalls().clear();
    EXPECT_EQ(runDispatch(main(), ID_RUN_GO, 0), 0u);
    EXPECT_EQ(stubCallsOf("BeforeCpuRun").size(), 1u);
    EXPECT_EQ(runGetStateBits() & 1, 1u);
    EXPECT_EQ(runs(), 1);
    // KillTimer succeeds if the frame has a timer 1340, so this line both proves that Go started
    // it and removes it.
    EXPECT_TRUE(KillTimer(main(), 1340));
    runSetRepeatCommand(ID_RUN_GOGO);
    EXPECT_EQ(runDispatch(main(), ID_RUN_STOP, 0), 0u);
    // Stop replaces the stored repeat with 12549, the value that stands for no repeat in these
    // tests.
    EXPECT_EQ(runGetRepeatCommand(), 12549u);
    // A stop the target answers "already breaking" is no error.
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_stop", kDrvBreaking, 1);
    EXPECT_EQ(runDispatch(main(), ID_RUN_STOP, 0), 0u);
    EXPECT_EQ(stubCallsOf("BeforeCpuRun").size(), 1u); // Stop runs no hook
}

TEST_F(RunDispatch, IgnoringBreakpointsSetsTheFlagAndStoresGo) {
    EXPECT_EQ(runDispatch(main(), ID_RUN_IGNOREGO, 0), 0u);
    EXPECT_EQ(guiGetIgnoreBpRun(), 1);
    EXPECT_EQ(runGetRepeatCommand(), 12550u);
    EXPECT_EQ(runs(), 1);
}

TEST_F(RunDispatch, ARefusedRunEndsTheRepeat) {
    for (UINT cmd : {12550u, 12551u, 12555u}) {
        runSetRepeatCommand(ID_RUN_GOGO);
        // Set again in each round, because the refusal is used up by one ex_run call. The repeat
        // is also stored anew, so each command has one to end.
        fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_run", 0x0400, 1);
        EXPECT_NE(runDispatch(main(), cmd, 0x0040), 0u) << cmd;
        EXPECT_EQ(runGetRepeatCommand(), 12549u) << cmd;
        EXPECT_EQ(runGetStateBits() & 1, 0u) << cmd;
    }
}

TEST_F(RunDispatch, ComeHereAboveTheFirstBankWithoutABreakAreaIsReported) {
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    // The dispatch still returns 0: the box reports the problem, and no ex_run call follows.
    EXPECT_EQ(runDispatch(main(), ID_RUN_COMEHERE, 0x12345), 0u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Ff805: Cannot set temporary break on this address.");
    EXPECT_EQ(runs(), 0);
}

TEST_F(RunDispatch, RepeatCommandsStoreThemselvesAndPostTheirStep) {
    const struct {
        UINT cmd, posted;
    } cases[] = {{ID_RUN_GOGO, ID_RUN_GO}, {ID_RUN_SLOWMOTION, ID_RUN_STEPIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(runDispatch(main(), c.cmd, 0), 0u);
        EXPECT_EQ(runGetRepeatCommand(), c.cmd);
        MSG m{};
        // Takes the posted command out of the queue, so it is not carried out and the next round
        // finds its own message.
        ASSERT_TRUE(PeekMessageA(&m, main(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(m.wParam, WPARAM(c.posted));
    }
    // Both commands only post their step; the target has not been run.
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(runDispatch(main(), 12556, 0), 0u);
}

TEST_F(RunGo, UploadChecksAddressesAndTheFolderAndLeavesNothingBehind) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(std::getenv("TMPDIR")) / "upload";
    fs::create_directories(dir);
    const std::string out = (dir / "out.hex").string();
    // The end 0x12345 lies above 0xFFFF here, and in the next call the start 0x10000 lies above
    // the end 0x10. Both are refused with the same code.
    EXPECT_EQ(dnlUploadFile(out.c_str(), fdlgRangeValue{0, 0x12345, 0}), 61444u);
    EXPECT_EQ(dnlUploadFile(out.c_str(), fdlgRangeValue{0x10000, 0x10, 1}), 61444u);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        const std::string lost = (dir / "missing" / "out.hex").string();
        // A folder that does not exist still gives 0; the failure shows in the message box, whose
        // text has to contain b017.
        EXPECT_EQ(dnlUploadFile(lost.c_str(), fdlgRangeValue{0, 0x0F, 0}), 0u);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("b017"), std::string::npos) << boxes.shown()[0].text;
    }
    EXPECT_EQ(dnlUploadFile(out.c_str(), fdlgRangeValue{0, 0x0F, 0}), 0u);
    EXPECT_TRUE(fs::exists(out));
    int entries = 0;
    // Counts whatever lies beside out.hex, so anything left over from the folder check makes the
    // count nonzero.
    for (const auto& e : fs::directory_iterator(dir))
        entries += e.path().filename() != "out.hex";
    EXPECT_EQ(entries, 0); // the check's folder is gone
    fs::remove_all(dir);
}

} // namespace
