// The session fixture itself: the program in process over the real driver
// and a private hwsim, demo0103 downloaded, run and stop reaching a view.
#include "app/app.h"
#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>
#include <hwsimtest.h>
#include <probewnd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using guitest::ProbeWnd;

uint32_t chipPc(guitest::GuiSession& s) {
    std::string v;
    return s.board("cpu reg pc", &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xFFFFFFFFu;
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
    }
    guitest::GuiSession* s = nullptr;
};

// The sample lands whole and leaves the chip's debug vector (bytes 2-3)
// to the monitor; a CPU reset starts it at its reset vector.
TEST_F(Session, Demo0103DownloadsCleanlyAndResetsTo0x0010) {
    const std::string vector = s->peek(2, 2);
    const uint32_t rc = s->downloadDemo();
    EXPECT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << std::hex << rc;
    EXPECT_EQ(s->peek(0, 2), "10 00");
    EXPECT_EQ(s->peek(2, 2), vector);
    EXPECT_EQ(s->peek(0x10, 3), "7F 10 00");
    s->chooseMenu(ID_RUN_CPURESET);
    EXPECT_EQ(chipPc(*s), 0x0010u);
}

// A view of kind 1 gets before-run on Run > Go and after-stop on Run > Stop
// with the PC the chip holds.
TEST_F(Session, AViewGetsGoAndStopWithTheChipsPc) {
    ASSERT_EQ(s->downloadDemo() & 0xFFFF0000u, 0u);
    s->chooseMenu(ID_RUN_CPURESET);
    ProbeWnd* w = ProbeWnd::open(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(w);
    s->forgetStops();
    s->chooseMenu(ID_RUN_GO);
    EXPECT_EQ(w->view->beforeRun, 1);
    EXPECT_EQ(w->view->afterStop, 0);
    s->chooseMenu(ID_RUN_STOP);
    uint32_t word = 0, pc = 0;
    ASSERT_TRUE(s->waitAfterStop(10000, &word, &pc));
    EXPECT_EQ(w->view->afterStop, 1);
    EXPECT_EQ(pc, chipPc(*s));
    EXPECT_EQ(frmCore()->GetStopPcRaw(), pc);
    w->MDIDestroy();
}

// Three Static source windows cascade with their numbers; a picture of them.
TEST_F(Session, ThreeStaticSourceWindowsCascadeNumbered) {
    mdiResetCounters();
    ProbeWnd* w[3] = {ProbeWnd::open(1, 1), ProbeWnd::open(1, 1), ProbeWnd::open(1, 1)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w[i]);
        char t[64] = {};
        GetWindowTextA(w[i]->m_hWnd, t, sizeof t);
        EXPECT_EQ(std::string(t), "Source [" + std::to_string(i + 1) + "]");
    }
    EXPECT_TRUE(s->grab(s->main(), "GuiSessionThreeSources.png"));
    for (ProbeWnd* p : w)
        p->MDIDestroy();
}

} // namespace
