// The print-job runner: which jobs are long, the direct run under the wait
// cursor, the Save progress dialog with its range, current position and
// Stop, and a failing slice ending the job.
#include "app/printjob.h"
#include "tests/shell_test_util.h"

#include <guitest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a job's callback saw, and what it does on the way.
struct PrnRecorder {
    std::vector<int> ops;
    // Slice n (1-based) fails with this code when set.
    int failAt = 0;
    int failCode = 0;
    // Slice n presses Stop in the dialog.
    int stopAt = 0;
    // What the dialog showed at each slice: group, start, end, current.
    std::vector<std::string> group, start, end, current;
    bool dialogSeen = false;
    std::string screenshot;
};
PrnRecorder* g_prnRec = nullptr;

HWND prnProgressDlg() {
    HWND w = GetActiveWindow();
    if (!w || !mvxtest::findById(w, IDC_SAVE_GROUP)) return HWND();
    char caption[32] = {};
    GetWindowTextA(w, caption, sizeof caption);
    return std::string(caption) == "Save" ? w : HWND();
}

int prnRecordingStep(PrintStep* s) {
    PrnRecorder& r = *g_prnRec;
    r.ops.push_back(s->operation);
    if (s->operation != PRN_OP_NEXT) return 0;
    const int slice = int(std::count(r.ops.begin(), r.ops.end(), PRN_OP_NEXT));
    if (HWND dlg = prnProgressDlg()) {
        r.dialogSeen = true;
        r.group.push_back(mvxtest::shown(mvxtest::findById(dlg, IDC_SAVE_GROUP)));
        r.start.push_back(mvxtest::shown(mvxtest::findById(dlg, IDC_SAVE_START)));
        r.end.push_back(mvxtest::shown(mvxtest::findById(dlg, IDC_SAVE_END)));
        r.current.push_back(mvxtest::shown(mvxtest::findById(dlg, IDC_SAVE_CURRENT)));
        if (slice == r.stopAt) mvxtest::click(mvxtest::findById(dlg, IDOK));
        if (!r.screenshot.empty() && slice == 2) {
            EXPECT_TRUE(mvxtest::grab(dlg, r.screenshot));
        }
    }
    if (slice == r.failAt) return r.failCode;
    // Ten positions a slice.
    s->current += 10;
    s->status = s->current <= s->end ? PRN_MORE : PRN_DONE;
    return 0;
}

PrintJob prnJob(uint8_t kind, uint32_t start, uint32_t end, uint32_t current) {
    PrintJob j{};
    j.kind = kind;
    j.callback = prnRecordingStep;
    j.start = start;
    j.end = end;
    j.current = current;
    return j;
}

class PrintJobs : public ShellTest {
  protected:
    PrnRecorder rec;
    void SetUp() override {
        ShellTest::SetUp();
        g_prnRec = &rec;
    }
    void TearDown() override { g_prnRec = nullptr; }
    int run(const PrintJob& j) { return dbtrcprnRunJob(HWND(), &j); }
    int count(int op) const { return int(std::count(rec.ops.begin(), rec.ops.end(), op)); }
};

TEST_F(PrintJobs, LongJobsByKindAndRange) {
    const struct {
        uint8_t kind;
        uint32_t start, end, current;
        bool longJob;
    } cases[] = {
        {1, 0, 99, 0, false},       {1, 0, 100, 0, true},         {1, 5, 104, 104, false},
        {2, 0, 0x1FF, 0x100, false}, {2, 0x1FF, 0x2FF, 0x1FF, true}, {2, 0, 0x1000, 0xF01, false},
        {3, 0x100, 0x1FE, 0x100, false}, {3, 0x100, 0x1FF, 0x100, false}, {3, 0x100, 0x200, 0x200, true},
        // Unsigned differences: an end below the start is a long range.
        {3, 0x200, 0x100, 0x200, true}, {0, 0, 0xFFFF, 0, false},  {4, 0, 0xFFFF, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.start << ".." << c.end);
        const PrintJob j = prnJob(c.kind, c.start, c.end, c.current);
        EXPECT_EQ(dbtrcprnJobIsLong(&j), c.longJob);
    }
}

TEST_F(PrintJobs, AShortJobRunsDirectlyFromBeginToEnd) {
    EXPECT_EQ(run(prnJob(1, 0, 45, 0)), 0);
    EXPECT_FALSE(rec.dialogSeen);
    EXPECT_EQ(rec.ops.front(), PRN_OP_BEGIN);
    EXPECT_EQ(count(PRN_OP_NEXT), 5);
    EXPECT_EQ(rec.ops.back(), PRN_OP_END);

    // A failing slice ends the job with its code, without the end call.
    rec = PrnRecorder{};
    rec.failAt = 2;
    rec.failCode = 0xF100;
    EXPECT_EQ(run(prnJob(3, 0x100, 0x180, 0x100)), 0xF100);
    EXPECT_EQ(rec.ops, (std::vector<int>{PRN_OP_BEGIN, PRN_OP_NEXT, PRN_OP_NEXT}));
}

TEST_F(PrintJobs, ALongJobRunsInsideTheSaveDialogShowingItsPosition) {
    EXPECT_EQ(run(prnJob(1, 0, 149, 0)), 0);
    ASSERT_TRUE(rec.dialogSeen);
    EXPECT_EQ(count(PRN_OP_NEXT), 15);
    EXPECT_EQ(rec.ops.back(), PRN_OP_END);
    EXPECT_EQ(rec.group[0], "Save Frame");
    EXPECT_EQ(rec.start[0], "0");
    EXPECT_EQ(rec.end[0], "149");
    // Before a slice the dialog shows where the one before left off.
    EXPECT_EQ(rec.current[0], "0");
    EXPECT_EQ(rec.current[3], "30");
    EXPECT_FALSE(prnProgressDlg()) << "the dialog ends with the job";

    // Addresses in hexadecimal.
    rec = PrnRecorder{};
    EXPECT_EQ(run(prnJob(3, 0x1000, 0x1100, 0x1000)), 0);
    ASSERT_TRUE(rec.dialogSeen);
    EXPECT_EQ(rec.group[0], "Save Address");
    EXPECT_EQ(rec.start[0], "1000");
    EXPECT_EQ(rec.end[0], "1100");
    EXPECT_EQ(rec.current[1], "100A");
}

TEST_F(PrintJobs, StopEndsTheJobCancelledWithResultZero) {
    rec.stopAt = 4;
    EXPECT_EQ(run(prnJob(2, 0, 0x2000, 0x100)), 0);
    ASSERT_TRUE(rec.dialogSeen);
    EXPECT_EQ(count(PRN_OP_NEXT), 4);
    EXPECT_EQ(rec.ops.back(), PRN_OP_CANCELLED);
    EXPECT_EQ(count(PRN_OP_END), 0);
    EXPECT_FALSE(prnProgressDlg());

    // A failing slice inside the dialog: its code, neither end nor cancel.
    rec = PrnRecorder{};
    rec.failAt = 3;
    rec.failCode = 0xF100;
    EXPECT_EQ(run(prnJob(1, 0, 500, 0)), 0xF100);
    EXPECT_EQ(rec.ops, (std::vector<int>{PRN_OP_BEGIN, PRN_OP_NEXT, PRN_OP_NEXT, PRN_OP_NEXT}));
    EXPECT_FALSE(prnProgressDlg());
}

// The picture of the dialog while it saves (again on a real X server).
TEST_F(PrintJobs, ScreenshotOfTheSaveProgressDialog) {
    const char* platform = getenv("QT_QPA_PLATFORM");
    rec.screenshot = std::string("SaveProgress-") + (platform ? platform : "default") + ".png";
    EXPECT_EQ(run(prnJob(3, 0x0000, 0x0FFF, 0x0000)), 0);
    EXPECT_TRUE(rec.dialogSeen);
}

} // namespace
