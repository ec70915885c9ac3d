// Run control and the download core over the fake emulator, which has
// trace and coverage memory: the trace cleared before a run when the
// option asks for it, and coverage data saved and loaded again.
#include "app/frame.h"
#include "session/run.h"
#include "stubs/runstubs.h"
#include "tests/fake_link.h"

#include <faketrc.h>

#include <mvxcore.h>
#include <mvxerr.h>
#include <prjrecent.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class PodRun : public Started {
  protected:
    Fake pod{FAKE_POD};
    void SetUp() override {
        ShellTest::SetUp();
        driver = FAKE_POD;
        pod.reset();
        // An emulator with its exchange adapter: the dialog's OK passes
        // without the warning box.
        pod.fn<fake_set_board_flags_fn>("fake_set_board_flags")(1u << 13);
        ASSERT_TRUE(start());
        runSetStateBits(0);
        stubCalls().clear();
    }
    void TearDown() override {
        ExcSysStop();
        runSetStateBits(0);
        runSetRepeatCommand(0);
        optSetRegZeroClear(0);
        optSetTraceAutoClear(1);
        Started::TearDown();
    }
    // The positions of the fake's calls of NAME, in order.
    std::vector<size_t> at(const char* name) const {
        std::vector<size_t> out;
        const auto all = pod.calls();
        for (size_t i = 0; i < all.size(); ++i)
            if (std::string(all[i].name) == name) out.push_back(i);
        return out;
    }
    void loadTrace() const { pod.fn<fake_set_trace_fn>("fake_set_trace")(1, 10, 0); }
    static ErrCode traceSeek() {
        uint32_t pos = 0;
        ExTrcSeek s{1, 0, 1, 0};
        return BrkTrcSeek(&s, &pos);
    }
    static bool notified(UINT msg, uint64_t lp) {
        for (const StubCall& c : stubCallsOf("addonNotify"))
            if (c.a == msg && c.c == lp) return true;
        return false;
    }
};

TEST_F(PodRun, TraceAutoClearEmptiesTheTraceBeforeEachRunRequest) {
    ASSERT_NE(appEnvInfo().trcmem_size, 0u);
    const HWND main = appMainWnd();
    // Off: the trace stays.
    optSetRegZeroClear(0);
    optSetTraceAutoClear(0);
    loadTrace();
    EXPECT_EQ(runDispatch(main, ID_RUN_GO, 0), 0u);
    ExcSysStop();
    EXPECT_TRUE(at("ex_trcclear").empty());
    EXPECT_EQ(traceSeek(), 0);

    optSetRegZeroClear(0);
    optSetTraceAutoClear(1);
    struct Case {
        UINT cmd;
        bool clears;
    };
    const Case cases[] = {{ID_RUN_GO, true}, {ID_RUN_RETURNOUT, true}, {ID_RUN_COMEHERE, true}, {ID_RUN_IGNOREGO, true},
                          {ID_RUN_STOP, false}, {ID_RUN_CPURESET, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        loadTrace();
        const size_t before = at("ex_trcclear").size();
        runDispatch(main, c.cmd, 0x0040);
        ExcSysStop();
        EXPECT_EQ(at("ex_trcclear").size(), before + (c.clears ? 1 : 0));
        EXPECT_EQ(traceSeek(), c.clears ? kDrvNotTraced : 0);
    }
    // The clear comes before the run request.
    const auto clears = at("ex_trcclear"), runs = at("ex_run");
    ASSERT_FALSE(runs.empty());
    EXPECT_LT(clears.back(), runs.back());

    // A clear that the tracer refuses does not stop the run.
    loadTrace();
    ASSERT_EQ(ExcTrc(0), 0);
    const size_t runsBefore = at("ex_run").size();
    EXPECT_EQ(runDispatch(main, ID_RUN_GO, 0), 0u);
    EXPECT_EQ(at("ex_run").size(), runsBefore + 1);
    ExcSysStop();
    ExcTrc(1);
    EXPECT_EQ(traceSeek(), 0);
}

TEST_F(PodRun, CoverageDataSavedByUploadLoadsBackAndTellsTheWindows) {
    uint8_t* cov = pod.fn<fake_coverage_fn>("fake_coverage")();
    cov[0x0040] = 4;
    cov[0x0041] = 1 | 2;
    cov[0xFFFF] = 4;
    const std::string path = std::string(std::getenv("TMPDIR")) + "/run.cvb";
    EXPECT_EQ(dnlUploadFile(path.c_str(), fdlgRangeValue{0, 0xFFFF, 4}), 0u);
    std::memset(cov, 0, 0x10000);

    dnlRequest r;
    r.kind = DNL_COVERAGE;
    stubCalls().clear();
    EXPECT_EQ(dnlLoadFile(path.c_str(), r, 1), 0u);
    EXPECT_EQ(cov[0x0040], 4);
    EXPECT_EQ(cov[0x0041], 3);
    EXPECT_EQ(cov[0xFFFF], 4);
    EXPECT_EQ(cov[0x0042], 0);
    const uint64_t lp = uint64_t(uintptr_t(path.c_str()));
    EXPECT_TRUE(notified(WM_FR_SYMLOADED, lp));
    EXPECT_FALSE(notified(WM_FR_AFTERDOWNLOAD, lp));
    EXPECT_FALSE(recorded("BeforeDownload"));
    mruEntry recent[MRU_MAX];
    mruLoadList(recent);
    EXPECT_EQ(recent[0].path, path);
    EXPECT_EQ(recent[0].kind, DNL_COVERAGE);

    // A file whose counts do not match what the emulator holds afterwards
    // fails its check.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, 12, SEEK_SET);
    std::fputc(0x7F, f);
    std::fclose(f);
    EXPECT_NE(dnlLoadFile(path.c_str(), r, 1), 0u);
}

} // namespace
