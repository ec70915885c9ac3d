// The kernel wrappers and the start-up test over the real kernel with a
// downloaded load module.
#include "app/frame.h"
#include "app/globals.h"
#include "session/kif.h"
#include "session/programs.h"
#include "session/run.h"
#include "session/runstart.h"
#include "tests/fake_link.h"
#include "tests/lmf_test_util.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Two lines with code, 11 at 0x0040 and 12 at 0x0048, so a source step has a next line to reach.
const std::string kStartupModule = startupModuleText(6, R"(file main.c
func main int 0x0040 0x20 base=10 close=20 frame=4
  line 11 0x0040
  line 12 0x0048
end
)");

// The same layout with the function named work, so the start-up routine has no main to lead to.
const std::string kNoMainModule = startupModuleText(6, R"(file other.c
func work int 0x0040 0x20 base=10 close=20 frame=4
  line 5 0x0040
end
)");

// Starts the program without a module; a test that needs one calls download(), and TearDown then
// deletes the file.
class Kif : public Started {
  protected:
    // Empty until download() sets it, which tells TearDown whether there is a file to delete.
    std::string path;
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
    }
    void TearDown() override {
        if (!path.empty()) std::remove(path.c_str());
        Started::TearDown();
    }
    void download(const std::string& text) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp ? tmp : "/tmp") + "/kif_prog.lmf";
        writeTestLmf(path, text);
        // 49181: an accepted warning of the download.
        const int32_t rc = FioDownLoadFile(path.c_str(), 0, 3, 0);
        ASSERT_TRUE(rc == 0 || rc == kFioChipDiffers) << rc;
        // The start-up range is given by symbol names, so it can be set only after the load has
        // brought them in.
        ASSERT_EQ(kifSetStartup(1, "_@cstart", "_@cend"), 0u);
    }
};

TEST_F(Kif, LineInTheStartUpRoutineIsMainsFirstLine) {
    download(kStartupModule);
    EXPECT_EQ(runIsStartupAddr(0x0010), 1);
    EXPECT_EQ(runIsStartupAddr(0x0020), 0); // the end is exclusive
    EXPECT_EQ(runIsStartupAddr(2), 1);
    char file[2048] = {}, func[2048] = {};
    uint16_t line = 0;
    ASSERT_EQ(kifGetLine(1, 0x0010, file, &line, func), 0u);
    EXPECT_EQ(line, 11);
    EXPECT_EQ(kifGetLine(1, 0x0090, file, &line, func), uint32_t(KIF_NO_LINE_AT_PC));
    // Cleared so the 12 below must come from the next call and not from an earlier one.
    line = 0;
    EXPECT_EQ(kifGetLine(1, 0x0048, file, &line, func), 0u);
    EXPECT_EQ(line, 12);

    // By the file's name alone, in the first program that has the line.
    uint32_t addr = 0;
    EXPECT_EQ(kifFindFileProg("/elsewhere/main.c", 12, &addr), 0u);
    EXPECT_EQ(addr, 0x0048u);
    EXPECT_EQ(kifFindFileProg("main.c", 99, &addr), 1u);
    EXPECT_EQ(utlCountLoadModules(), 1);
    EXPECT_EQ(kifAddrToProg(0x0044), 1u);
}

TEST_F(Kif, StepInFromTheStartUpRoutineRunsToMain) {
    download(kStartupModule);
    guiSetStepMode(1);
    frmCore()->SetStopPcRaw(0x0010);
    stubCalls().clear();
    EXPECT_EQ(runStep(12552), 0u);
    // The step became a run: the skip flag is set, no single step is recorded, and the driver got
    // ex_run.
    EXPECT_EQ(runGetSkipFlag(), 1);
    EXPECT_FALSE(recorded("ExcSingleStep"));
    bool ran = false;
    for (const FakeCall& c : fake.calls())
        ran = ran || std::string(c.name) == "ex_run";
    EXPECT_TRUE(ran);
    ExcSysStop();
    runSetStateBits(0);

    // Outside the routine the kernel steps: one source line from main's
    // first line; the frame's after-stop handling sees only the step's end.
    uint32_t* regs = fake.fn<fake_registers_fn>("fake_registers")();
    // The run stopped at main's entry, which is where the second half of the test begins.
    ASSERT_EQ(regs[512], 0x0040u);
    frmCore()->SetStopPcRaw(0x0040);
    MSG m;
    // Messages left over from the run are handled before the recordings are cleared, so they can't
    // add an after-stop call to the step's count.
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    stubCalls().clear();
    EXPECT_EQ(runStep(12552), 0u);
    EXPECT_EQ(runGetSkipFlag(), 0);
    EXPECT_EQ(regs[512], 0x0048u);
    EXPECT_EQ(stubCallsOf("AfterCpuStop").size(), 1u);
    bool stepped = false;
    for (const FakeCall& c : fake.calls())
        stepped = stepped || std::string(c.name) == "ex_step";
    EXPECT_TRUE(stepped);
    // By instruction, Step Over goes one instruction on.
    guiSetStepMode(2);
    EXPECT_EQ(runStep(12553), 0u);
    // One address further, 0x0048 to 0x0049, where a source step would have looked for the next
    // line.
    EXPECT_EQ(regs[512], 0x0049u);
    guiSetStepMode(0);
}

TEST_F(Kif, LoadingSymbolsAgainReplacesTheProgramAndSetsItsStartUpRange) {
    download(kStartupModule);
    runSetStateBits(0);
    // Each pass loads over a program that is already there, first the downloaded one, then the
    // reloaded one. The count must stay at 1.
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t rc = kifLoadSymbols("kif_prog.lmf", path.c_str(), 0);
        EXPECT_TRUE(rc == 0 || rc == kFioChipDiffers) << rc;
        EXPECT_EQ(utlCountLoadModules(), 1) << pass;
        // The range is checked without another kifSetStartup call, so loading the symbols has to
        // set it again.
        EXPECT_EQ(runIsStartupAddr(0x0010), 1) << pass;
        char file[2048] = {}, func[2048] = {};
        uint16_t line = 0;
        EXPECT_EQ(kifGetLine(1, 0x0048, file, &line, func), 0u);
        EXPECT_EQ(line, 12);
    }
}

TEST_F(Kif, WithoutMainTheStartUpRoutineGivesNoMain) {
    download(kNoMainModule);
    char file[2048] = {}, func[2048] = {};
    uint16_t line = 0;
    // The address is in the start-up routine, but there is no main whose first line could be
    // given, so the answer is a code of its own.
    EXPECT_EQ(kifGetLine(1, 0x0010, file, &line, func), uint32_t(KIF_NO_MAIN));
}

TEST_F(Kif, NothingLoaded) {
    // A nonzero start value, so that the later check can see that a failed search leaves the
    // caller's variable alone.
    uint32_t addr = 7;
    EXPECT_EQ(kifFindFileProg("main.c", 1, &addr), 1u);
    EXPECT_EQ(addr, 7u);
    EXPECT_EQ(utlCountLoadModules(), 0);
    // Resetting symbols when none are loaded counts as success.
    EXPECT_EQ(kifResetSymbols(), 0u);
}

} // namespace
