// The update sequence thread against a page that acknowledges (or not).
#include "reportwnd.h"

#include <seqctl.h>

#include <gtest/gtest.h>

namespace {

using utiltest::Report;
using utiltest::ReportWnd;

uint32_t codeOf(const Report& r) {
    return *reinterpret_cast<const uint32_t*>(r.lp);
}

// A whole update: each report acknowledged, then the page's next step.
TEST(SeqControl, LoadWriteEndEachAcknowledgedBeforeTheNextStep) {
    ReportWnd page;
    SeqControl* seq = seqCreate(page.hwnd, WM_SEQ_REPORT);
    ASSERT_TRUE(seq);
    std::vector<uint32_t> codes;
    std::vector<unsigned> stateAtReport;
    page.on = [&](const Report& r) {
        codes.push_back(codeOf(r));
        // The thread waits for the event: its state has not moved on.
        stateAtReport.push_back(seq->state);
        SetEvent(seq->event);
        if (codes.back() == SEQ_REPORT_LOAD) PostThreadMessageA(seq->threadId, TM_SEQ_WRITE, 0, 0);
        if (codes.back() == SEQ_REPORT_WRITE) seqStop(seq);
    };
    // Started at once: the new thread has its queue already.
    EXPECT_EQ(seqStart(seq), 0);
    ASSERT_TRUE(page.pumpUntil([&] { return codes.size() == 3; }));
    EXPECT_EQ(codes, (std::vector<uint32_t>{SEQ_REPORT_LOAD, SEQ_REPORT_WRITE, SEQ_REPORT_ENDED}));
    EXPECT_EQ(stateAtReport, (std::vector<unsigned>{1, 8, 9}));
    for (const Report& r : page.reports) {
        EXPECT_EQ(r.msg, UINT(WM_SEQ_REPORT));
        EXPECT_EQ(r.lp, reinterpret_cast<LPARAM>(&seq->report));
    }
    const DWORD t0 = GetTickCount();
    seqDestroy(seq);
    EXPECT_LT(GetTickCount() - t0, 1000u);
}

TEST(SeqControl, CancelWhileIdleReportsCancelledAndQuitEndsTheThread) {
    ReportWnd page;
    SeqControl* seq = seqCreate(page.hwnd, WM_SEQ_REPORT);
    ASSERT_TRUE(seq);
    page.on = [&](const Report&) { SetEvent(seq->event); };
    seqCancel(seq);
    ASSERT_TRUE(page.pumpUntil([&] { return !page.reports.empty(); }));
    EXPECT_EQ(codeOf(page.reports[0]), uint32_t(SEQ_REPORT_CANCELLED));
    HANDLE t = seq->thread;
    PostThreadMessageA(seq->threadId, TM_SEQ_QUIT, 0, 0);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 0u);
    seqDestroy(seq);
    EXPECT_EQ(page.reports.size(), 1u);
}

// A page that never acknowledges: destroy gives up after its second and
// stops the thread, which frees everything (no record left behind).
TEST(SeqControl, UnacknowledgedReportDestroyReturnsAfterASecond) {
    ReportWnd page;
    SeqControl* seq = seqCreate(page.hwnd, WM_SEQ_REPORT);
    ASSERT_TRUE(seq);
    seqStart(seq);
    ASSERT_TRUE(page.pumpUntil([&] { return !page.reports.empty(); }));
    const DWORD t0 = GetTickCount();
    seqDestroy(seq);
    const DWORD took = GetTickCount() - t0;
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(seqOrphans(), 0);
}

TEST(SeqControl, NullRecords) {
    EXPECT_EQ(seqStart(nullptr), 1);
    seqCancel(nullptr);
    seqStop(nullptr);
    seqEnd(nullptr);
    seqDestroy(nullptr);
}

} // namespace
