// The download core, the debugger reset and the rest of the Run commands
// over the real kernel and the fake driver, with a load module from the
// generator and a device file that has the reset-time clock SFRs.
#include "app/frame.h"
#include "app/statusbar.h"
#include "app/globals.h"
#include "app/mainfrm.h"
#include "session/dlprogress.h"
#include "session/kif.h"
#include "session/programs.h"
#include "session/run.h"
#include "session/runstart.h"
#include "stubs/runstubs.h"
#include "tests/fake_link.h"
#include "util/root.h"
#include "tests/lmf_test_util.h"
#include "util/hmem.h"
#include "util/utl.h"
#include "util/values.h"

#include <devgen.h>
#include <guitest.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <prjrecent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kDnlModule = startupModuleText(5, R"(file main.c
func main int 0x0040 0x10 base=10 close=20 frame=4
  line 11 0x0040
end
)");

// Indexes into the fake's SFR array. They have to match the addresses in the two sfr lines that
// SetUp appends to the device text.
constexpr uint32_t kPcc = 0xFFFB, kMcm = 0xFFA1;

// CollectKind also fills the array, but the tests need just its count. Without a frame the answer
// is 0.
int sourceWindows() {
    CPtrArray w;
    return frmCore() ? frmCore()->CollectKind(MDI_KIND_SOURCE, w) : 0;
}

// A window whose cursor address a test sets (-1: none).
class CursorWnd : public CMdiWndBase {
  public:
    // Wider than the 32-bit address it holds, so -1 can't collide with a real address.
    int64_t cursor = -1;
    // Needs the application's main window to exist already and to be a CMvFrmWnd, as the cast is
    // unchecked. The window is created before it is entered in the frame core's list, so a test
    // that makes one ends with close().
    CursorWnd(int kind, const char* cls) : CMdiWndBase(kind) {
        auto* frame = static_cast<CMvFrmWnd*>(AfxGetApp()->m_pMainWnd);
        Create(cls, cls, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, rectDefault, frame);
        frmCore()->AddMdiWindow(this);
    }
    // Leaves the frame core's list first, while the window still exists, and is destroyed after
    // that.
    void close() {
        frmCore()->RemoveMdiWindow(this);
        MDIDestroy();
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // The caller passes the address of a uint32_t in lp. With no cursor set the reply is -1
        // and that variable stays untouched; otherwise it is filled and the reply is 0.
        if (msg == WM_FR_GETCURSORADDR) {
            if (cursor < 0) return -1;
            *reinterpret_cast<uint32_t*>(lp) = uint32_t(cursor);
            return 0;
        }
        return CMdiWndBase::WindowProc(msg, wp, lp);
    }
};

// Starts the program on a private chip whose device has the PCC and MCM registers, then clears the
// recordings, so each test counts from a known state. The helpers read two separate records: the
// fake driver's calls and the stubs' calls.
class Download : public Started {
  protected:
    std::string dir, lmf;
    // Length of the fake's call list at the end of SetUp; driver() skips that many entries, so the
    // start-up's own driver calls don't count.
    int before = 0;
    void SetUp() override {
        Started::SetUp();
        dir = std::getenv("TMPDIR");
        std::ifstream in(MVX_CHIPS_AT("/df0148.txt"));
        std::stringstream text;
        // The sample chip's description gets the two clock registers added as text before the
        // device file is built from it.
        text << in.rdbuf() << "sfr PCC 0xFFFB 4\nsfr MCM 0xFFA1 4\n";
        std::vector<uint8_t> bytes;
        std::string err;
        ASSERT_TRUE(devgen::Build(text.str(), bytes, err)) << err;
        // The chip "dnl0148" from the private folder.
        writeTestFile(dir + "/dnl0148.zjq", bytes);
        const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
        // The chip's entry, the sample folder and the chip name in the settings have to be in
        // place before start(), which is called after them.
        confTestSetText(HKEY_LOCAL_MACHINE, root + "ZJQ0.DEV", "zCXdnl0148", "dnl0148.zjq");
        confTestSetText(HKEY_LOCAL_MACHINE, root + "Samples", "Dir", dir.c_str());
        confSettings* s = confLockSettings(conf);
        std::strcpy(s->chip, "dnl0148");
        confUnlockSettings(conf);
        ASSERT_TRUE(start());
        lmf = dir + "/dnl_prog.lmf";
        writeTestLmf(lmf, kDnlModule);
        // Start-up may leave state bits and recorded stub calls behind. Both are cleared here, and
        // the driver calls are counted last, just before the test body runs.
        runSetStateBits(0);
        stubCalls().clear();
        before = int(fake.calls().size());
    }
    // Stops a run that a test may have left going, then puts back the run state, repeat command,
    // options and load-file list, which live outside the fixture and would carry over into the
    // next test.
    void TearDown() override {
        ExcSysStop();
        runSetStateBits(0);
        runSetRepeatCommand(0);
        optSetRegZeroClear(0);
        optSetTraceAutoClear(1);
        utlClearLoadFiles();
        Started::TearDown();
        registerSampleChips();
    }
    HWND main() const { return appMainWnd(); }
    // The fake's calls of NAME since the set-up.
    std::vector<FakeCall> driver(const char* name) const {
        std::vector<FakeCall> out;
        // Starts at the SetUp mark and not at the last stubCalls().clear(), so counts add up
        // through a test: one reset, then another, gives 2.
        const auto all = fake.calls();
        for (size_t i = size_t(before); i < all.size(); ++i)
            if (std::string(all[i].name) == name) out.push_back(all[i]);
        return out;
    }
    // The recorded names among WANTED, in order.
    static std::vector<std::string> order(std::initializer_list<std::string> wanted) {
        std::vector<std::string> out;
        // Walks the recording, not the wanted names, so the result keeps the recorded order and
        // shows a name twice if it was recorded twice.
        for (const std::string& n : stubNames())
            for (const std::string& w : wanted)
                if (n == w) out.push_back(n);
        return out;
    }
    // Compares the message and its last argument and ignores the middle one. File names are
    // matched by pointer value, so the caller must hand over the c_str() of the same string it
    // gave to the download.
    static bool notified(UINT msg, uint64_t lp) {
        for (const StubCall& c : stubCallsOf("addonNotify"))
            if (c.a == msg && c.c == lp) return true;
        return false;
    }
    // Points at the fake's own array: a test writes through it to set a register and reads it to
    // see what the kernel wrote.
    uint8_t* sfrs() const { return fake.fn<fake_sfrs_fn>("fake_sfrs")(); }
    // The progress window gone and the main menu usable again.
    bool progressClosed() const {
        // The menu test looks at the first top-level item. GetMenuState gives -1 for an item that
        // doesn't exist, which has the MF_DISABLED bit set, so a missing menu counts as not
        // usable.
        return !dlGetProgressDlg() && !dlIsDownloading() &&
               !(GetMenuState(GetMenu(main()), 0, MF_BYPOSITION) & MF_DISABLED);
    }
};

TEST_F(Download, LoadModuleWithCpuResetResetsAroundTheLoadAndFixesTheClockSfrs) {
    // Both registers start at values the load has to change: PCC goes from 0x0B to 0x08, losing
    // its two low bits, and MCM goes from 0x00 to 0x01.
    sfrs()[kPcc] = 0x0B;
    sfrs()[kMcm] = 0x00;
    const uint32_t rc = dnlLoadFile(lmf.c_str(), dnlRequest{}, 1);
    // The generated module may load with an accepted warning, so a nonzero code isn't a failure by
    // itself.
    ASSERT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << rc;
    // One reset before the load and one after it.
    EXPECT_EQ(driver("ex_reset").size(), 2u);
    EXPECT_EQ(sfrs()[kPcc], 0x08);
    EXPECT_EQ(sfrs()[kMcm], 0x01);
    const std::vector<std::string> expect = {"BeforeDownload", "AfterDownload"};
    std::vector<std::string> want(expect.begin(), expect.end());
    std::vector<std::string> got;
    // Keeps just the two hook names, so other recorded calls don't matter, while a missing,
    // repeated or swapped hook fails the comparison.
    for (const std::string& n : stubNames())
        if (std::find(want.begin(), want.end(), n) != want.end()) got.push_back(n);
    EXPECT_EQ(got, want);
    mruEntry recent[MRU_MAX];
    mruLoadList(recent);
    EXPECT_EQ(recent[0].path, lmf); // first of the recent files
    EXPECT_EQ(recent[0].kind, DNL_LOADMODULE);
    EXPECT_TRUE(progressClosed());
    EXPECT_TRUE(notified(WM_FR_AFTERDOWNLOAD, uint64_t(uintptr_t(lmf.c_str()))));
    EXPECT_EQ(sourceWindows(), 0); // asked not to
    EXPECT_EQ(guiGetSymbolsLoaded(), 1);
    EXPECT_EQ(utlCountLoadModules(), 1);
    EXPECT_EQ(runIsStartupAddr(0x0010), 1);

    // Without the reset: no reset and the SFRs as they are; the PC's
    // source file is not on the source path: its open dialog is offered,
    // and after Cancel no window opens.
    sfrs()[kPcc] = 0x0B;
    stubCalls().clear();
    dnlRequest r;
    r.resetCpu = 0;
    {
        // The scripted answer has to exist before the load, which opens the dialog from inside the
        // call.
        mvxtest::BoxScript script;
        script.answer(IDCANCEL);
        dnlLoadFile(lmf.c_str(), r, 0);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, "main.c");
    }
    // Still the two resets of the first load, since driver() counts from SetUp.
    EXPECT_EQ(driver("ex_reset").size(), 2u);
    EXPECT_EQ(sfrs()[kPcc], 0x0B);
    EXPECT_EQ(sourceWindows(), 0);
}

TEST_F(Download, RefusedCoverageDataClosesTheWindowAndRecordsNothing) {
    // The adapter's fake offers no coverage: the kernel refuses the load.
    dnlRequest r;
    r.kind = DNL_COVERAGE;
    const std::string cov = dir + "/dnl.cov";
    writeTestFile(cov, {0});
    EXPECT_EQ(dnlLoadFile(cov.c_str(), r, 1), 0xE010u);
    EXPECT_FALSE(notified(WM_FR_SYMLOADED, uint64_t(uintptr_t(cov.c_str()))));
    mruEntry recent[MRU_MAX];
    mruLoadList(recent);
    // The list may hold entries from elsewhere, so the test checks that the refused file isn't at
    // its head, not that the list is empty.
    EXPECT_NE(recent[0].path, cov);
    // The refusal comes before the hook would run, so a user's BeforeDownload isn't called for a
    // load that can't happen.
    EXPECT_FALSE(recorded("BeforeDownload"));
    EXPECT_TRUE(progressClosed());
}

TEST_F(Download, BinaryDataSourcesItsScriptAndLoadsAtTheOffset) {
    const std::string bin = dir + "/dnl_data.bin", tcl = dir + "/dnl_data.tcl";
    writeTestFile(bin, {0x11, 0x22, 0x33});
    {
        // The script shares the data file's base name and differs in its extension, which is how
        // the load finds it. Its single line records a marker, so its place among the hooks can be
        // checked.
        const std::string line = "stubrec {dclSourceFile:" + tcl + "}\n";
        writeTestFile(tcl, std::vector<uint8_t>(line.begin(), line.end()));
    }
    dnlRequest r;
    r.kind = DNL_BINARY;
    r.offset = 0xF400;
    EXPECT_EQ(dnlLoadFile(bin.c_str(), r, 1), 0u);
    const uint8_t* mem = fake.fn<fake_memory_fn>("fake_memory")();
    // The bytes land from the offset on: the third one, 0x33, is at 0xF400 + 2 = 0xF402.
    EXPECT_EQ(mem[0xF400], 0x11);
    EXPECT_EQ(mem[0xF402], 0x33);
    // The script runs before BeforeDownload, so a hook it defines is already there for this load.
    EXPECT_EQ(order({"dclSourceFile:" + tcl, "BeforeDownload", "AfterDownload"}),
              (std::vector<std::string>{"dclSourceFile:" + tcl, "BeforeDownload", "AfterDownload"}));
    EXPECT_TRUE(notified(WM_FR_AFTERDOWNLOAD, uint64_t(uintptr_t(bin.c_str()))));
    EXPECT_STREQ(dnlLastLoadedFile(), bin.c_str());
    // The reset that discards symbols forgets it.
    stubCalls().clear();
    EXPECT_EQ(runResetDebugger(4), 0u);
    EXPECT_STREQ(dnlLastLoadedFile(), "");
    EXPECT_TRUE(notified(WM_FR_SYMRESET, 0));
    // Discarding symbols with 4 leaves the path list alone; the reset with bit 1 empties it.
    EXPECT_FALSE(pathListEmptied());
}

TEST_F(Download, ErrorsCloseTheProgressWindowAndRecordNothingWarningsAreRecordedThenShown) {
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    dnlRequest r;
    const std::string missing = dir + "/none.lmf";
    // The answer 0 also stands for a download that ended with a warning, so the load-file count is
    // what tells the two cases apart.
    EXPECT_EQ(dnlDownloadFile(missing.c_str(), r, 1), 0);
    EXPECT_EQ(utlCountLoadFiles(), 0);
    mruEntry recent[MRU_MAX];
    mruLoadList(recent);
    EXPECT_NE(recent[0].path, missing);
    EXPECT_TRUE(progressClosed());
    ASSERT_EQ(boxes.shown().size(), 1u);

    // The generator's module without its program line downloads with a
    // warning: entered in the list, then shown, and the call answers 0.
    std::string text = kDnlModule;
    // The 15 characters are the 14 of "program 0x0148" and the newline, so the line goes
    // completely and leaves no blank one.
    text.erase(text.find("program 0x0148\n"), 15);
    writeTestLmf(lmf, text);
    stubCalls().clear();
    EXPECT_EQ(dnlDownloadFile(lmf.c_str(), r, 1), 0);
    int at = -1;
    // The file is in the list even though the call answered 0.
    EXPECT_EQ(utlFindLoadFile(&at, lmf.c_str()), 0);
    EXPECT_EQ(utlCountLoadFiles(), 1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    // The box shows the code in hex: c01d is 49181, the warning for a module that doesn't match
    // the chip.
    EXPECT_NE(boxes.shown()[1].text.find("c01d"), std::string::npos) << boxes.shown()[1].text;
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(Download, ADoneDownloadEntersItsFileOnceAndUpdatesItsOptions) {
    mvxtest::BoxScript boxes; // the module's warnings
    // One answer for each of the two module downloads. The count is checked with "at most" further
    // down, because a warning isn't required here.
    for (int i = 0; i < 2; ++i)
        boxes.answer(IDOK);
    dnlRequest r;
    // The result isn't checked, since a warning would make it 0 although the file is entered.
    dnlDownloadFile(lmf.c_str(), r, 1);
    const std::string bin = dir + "/dnl_data.bin";
    writeTestFile(bin, {0x11});
    dnlRequest b;
    b.kind = DNL_BINARY;
    ASSERT_EQ(dnlDownloadFile(bin.c_str(), b, 1), 1);
    // The module again, code only, with other options: updated in place.
    r.kind = DNL_CODEONLY;
    r.resetCpu = 0;
    r.offset = 0x10;
    r.bank = 1;
    dnlDownloadFile(lmf.c_str(), r, 1);
    EXPECT_LE(boxes.shown().size(), 2u);
    // Three downloads leave two entries: the module's second download found its own entry.
    ASSERT_EQ(utlCountLoadFiles(), 2);
    HGLOBAL mem{};
    // Index 0 is still the module, so the update kept its place ahead of the binary file.
    ASSERT_EQ(utlGetLoadFile(0, &mem), 0);
    const auto* rec = static_cast<const utlLoadFileRec*>(hmemLock(mem));
    ASSERT_TRUE(rec);
    EXPECT_STREQ(rec->name, "dnl_prog.lmf");
    EXPECT_EQ(rec->resetCpu, 0u);
    EXPECT_EQ(rec->offset, 0x10u);
    EXPECT_EQ(rec->bank, 1u);
    // The second request asked for DNL_CODEONLY. Reset flag, offset and bank follow the request,
    // but the kind of the first download remains.
    EXPECT_EQ(rec->kind, 5u) << "the kind stays";
    hmemUnlock(mem);
}

TEST_F(Download, DebuggerResetRemovesTheHooksAndResetsInOrder) {
    // The argument is a set of bits. Neither 0x10000 nor 8 alone leads to a recorded stub call,
    // which the empty list after both calls shows.
    EXPECT_EQ(runResetDebugger(0x10000), 0u);
    EXPECT_EQ(runResetDebugger(8), 0u); // events alone do nothing
    EXPECT_TRUE(stubCalls().empty());
    // The views' blocks in the root block's slots go with the reset.
    ASSERT_EQ(rootInit(), 0);
    // Puts a block in slot 3, so that its absence after the reset means something.
    ASSERT_EQ(rootSetSlot(3, 16, HGLOBAL()), 0);
    EXPECT_EQ(runResetDebugger(1 | 8), 0u);
    EXPECT_FALSE(rootGetSlot(3));
    EXPECT_TRUE(pathListEmptied());
    const std::vector<std::string> expect = {
        "appInitDebugState"};
    std::vector<std::string> got;
    for (const std::string& n : stubNames())
        if (std::find(expect.begin(), expect.end(), n) != expect.end()) got.push_back(n);
    EXPECT_EQ(got, expect);
    for (const char* h : {"BeforeDownload", "AfterDownload", "AfterCpuReset", "BeforeCpuRun", "AfterCpuStop"}) {
        // "info procs" with a hook's name gives an empty result when no such procedure exists, so
        // the empty string shows that the hook is gone.
        ASSERT_EQ(dclEvalWords({"info", "procs", h}), TCL_OK);
        EXPECT_STREQ(Tcl_GetStringResult(dclMainInterp()), "") << h;
    }
    EXPECT_TRUE(notified(WM_FR_DBGRESET, 0));
    EXPECT_EQ(sourceWindows(), 0);
}

TEST_F(Download, CpuResetShowsResetWithThePowerOffBitAndUsesTheRegisterOption) {
    ::SendMessageA(main(), EX_WM_CPUSTAT, 0x01, 0);
    for (int zero = 0; zero < 2; ++zero) {
        optSetRegZeroClear(zero);
        optSetTraceAutoClear(1);
        stubCalls().clear();
        // Taken anew in each pass, because the driver calls pile up across the loop; each reset
        // must add exactly one.
        const size_t resets = driver("ex_reset").size();
        const size_t clears = driver("ex_timeclear").size();
        EXPECT_EQ(runResetDebugger(2), 0u);
        const auto after = driver("ex_reset");
        ASSERT_EQ(after.size(), resets + 1);
        EXPECT_EQ(stbLastStatusWord(), 0x01u);
        EXPECT_EQ(driver("ex_timeclear").size(), clears) << "no timers on the chip: nothing to clear";
    }
    // A refused reset sends nothing.
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_reset", 0x0300, 1);
    ::SendMessageA(main(), EX_WM_CPUSTAT, 0x10, 0);
    EXPECT_NE(runResetDebugger(2), 0u);
    // The word 0x10 sent just before the refused reset is still the last one, so no new status
    // went out.
    EXPECT_EQ(stbLastStatusWord(), 0x10u);
}

TEST_F(Download, StartFromHereRunsFromTheCursorAddress) {
    EXPECT_EQ(runDispatch(main(), ID_RUN_STARTHERE, 0), uint32_t(kSymNoAddress)); // no window
    auto* w = new CursorWnd(1, "SourceWindow");
    frmCore()->SetActiveChild(w, TRUE);
    // An active window that reports no cursor address ends the same way as no window:
    // kSymNoAddress and no run.
    EXPECT_EQ(runDispatch(main(), ID_RUN_STARTHERE, 0), uint32_t(kSymNoAddress));
    EXPECT_TRUE(driver("ex_run").empty());
    w->cursor = 0x0040;
    EXPECT_EQ(runDispatch(main(), ID_RUN_STARTHERE, 0), 0u);
    ASSERT_EQ(driver("ex_run").size(), 1u);
    // KillTimer succeeds only if the timer exists, so this both proves that the run armed timer
    // 1340 and removes it.
    EXPECT_TRUE(KillTimer(main(), 1340));
    ExcSysStop();
    w->close();
}

TEST_F(Download, TraceAutoClearLeavesATargetWithoutTraceMemoryAlone) {
    // The check further down rests on this: with trace memory on the target, a missing ex_trcclear
    // would mean something else.
    ASSERT_EQ(appEnvInfo().trcmem_size, 0u);
    optSetRegZeroClear(0);
    optSetTraceAutoClear(1);
    EXPECT_EQ(runDispatch(main(), ID_RUN_GO, 0), 0u);
    EXPECT_EQ(driver("ex_run").size(), 1u);
    EXPECT_TRUE(driver("ex_trcclear").empty());
}

TEST_F(Download, ResetCommandsEndTheRepeatAndRestartGoesThroughItsEntry) {
    runSetRepeatCommand(ID_RUN_GOGO);
    EXPECT_EQ(runDispatch(main(), ID_RUN_CPURESET, 0), 0u);
    // The value read when no command repeats; Stop leaves the same one after slow motion.
    EXPECT_EQ(runGetRepeatCommand(), 12549u);
    EXPECT_EQ(driver("ex_reset").size(), 1u);

    stubCalls().clear();
    EXPECT_EQ(runDispatch(main(), ID_RUN_RESTART, 0), 0u);
    // Counted from SetUp: one reset from the CPU reset command and one from Restart.
    EXPECT_EQ(driver("ex_reset").size(), 2u);
    EXPECT_EQ(driver("ex_run").size(), 1u);
    bool beforeGo = false;
    // A before-run notice carrying ID_RUN_GO shows that Restart starts through the Go entry and
    // not by a run of its own.
    for (const StubCall& c : stubCallsOf("addonNotify"))
        beforeGo = beforeGo || (c.a == WM_FR_BEFORERUN && c.b == ID_RUN_GO);
    EXPECT_TRUE(beforeGo);
    ExcSysStop();
    {
        // A refused Go after the reset is reported once, by the Go entry.
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_run", 0x0400, 1);
        // Restart answers 0 although its Go was refused; the failure shows in the message box
        // alone.
        EXPECT_EQ(runCommand(main(), ID_RUN_RESTART, 0), 0u);
        EXPECT_EQ(boxes.shown().size(), 1u);
    }

    // The refused request counts too, as the fake records the call whatever it answers.
    EXPECT_EQ(driver("ex_run").size(), 2u); // the two Go requests only
}

TEST_F(Download, CommandEntriesTellTheWindowsAndReEnableTheirButtons) {
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    frmCore()->SetStopPcRaw(0x0040);
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_run", 0x0400, 1);
    EXPECT_NE(runCommand(main(), ID_RUN_GO, 0), 0u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    const auto notes = stubCallsOf("addonNotify");
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].a, WM_FR_BEFORERUN);
    EXPECT_EQ(notes[0].b, 12550u);
    bool afterStop = false;
    // The windows get the after-stop notice even when the run was refused, with the stop PC 0x0040
    // as its last argument, so what they disabled before the run can be enabled again.
    for (const StubCall& c : notes)
        afterStop = afterStop || (c.a == WM_FR_AFTERSTOP && c.b == ID_RUN_GO && c.c == 0x0040);
    EXPECT_TRUE(afterStop);

    auto* w = new CursorWnd(3, "MemoryWindow");
    HWND button = CreateWindowExA(0, "BUTTON", "Refresh", WS_CHILD | WS_DISABLED, 0, 0, 10, 10,
                                  w->m_hWnd, HMENU(uintptr_t(2120)), nullptr, nullptr);
    ASSERT_TRUE(button);
    // Nothing is running here, yet Stop still succeeds and enables the window's button.
    EXPECT_EQ(runCommand(main(), ID_RUN_STOP, 0), 0u);
    EXPECT_TRUE(IsWindowEnabled(button));
    w->close();
}

TEST_F(Download, SlowmotionStepsAfterEachStopUntilStop) {
    guiSetStepMode(2);
    uint32_t* regs = fake.fn<fake_registers_fn>("fake_registers")();
    // Element 512 is the program counter; setting it to 0x0040 makes the following steps
    // countable.
    regs[512] = 0x0040;
    // Steps are posted, not run inside the command, so nothing moves until the queue is emptied.
    // PeekMessage doesn't wait, so the loop ends when no message is left.
    auto pump = [] {
        MSG m;
        while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    };
    EXPECT_EQ(runCommand(main(), ID_RUN_SLOWMOTION, 0), 0u);
    pump(); // the posted Step In steps; its stop arms the repeat timer
    EXPECT_EQ(regs[512], 0x0041u);
    ::SendMessageA(main(), WM_TIMER, ID_RUN_STEPIN, 0); // the tick
    // The tick merely posts the next step, hence a second pump before the PC reaches 0x0042.
    pump();
    EXPECT_EQ(regs[512], 0x0042u);
    EXPECT_EQ(runCommand(main(), ID_RUN_STOP, 0), 0u);
    // A return of 0 means there was no such timer left to remove.
    EXPECT_FALSE(KillTimer(main(), ID_RUN_STEPIN)); // Stop ended the repeat
    EXPECT_EQ(runGetRepeatCommand(), 12549u);
    guiSetStepMode(0);
}

} // namespace
