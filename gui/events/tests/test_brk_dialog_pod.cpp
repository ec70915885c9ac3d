// Section "Break" on demo0520 behind an ORBPOD (df0520), whose breaks take
// several conditions: written with the dialog closed, read back after the
// breaks are gone, and the pane keys.
#include "brk_dlg_test_util.h"

#include "brk_project.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace evttest;

namespace {

// Takes breaks through a project file: the section "Break" is saved from the model or laid down by
// hand, then dbBrkLoadProject builds breaks from it and the dialog's settings are compared.
// Conditions are not part of the section, so they have to exist before loading; elements are found
// by name. path_ and ctx_ name one temporary file, which carries the process number so that runs
// side by side do not share it.
class BreakSection : public BreakDialogTest {
  protected:
    void SetUp() override {
        start(podOptions(), "demo0520");
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp ? tmp : "/tmp") + "/brk-" + std::to_string(getpid()) + ".prj";
        std::snprintf(ctx_.path, sizeof ctx_.path, "%s", path_.c_str());
    }
    void TearDown() override {
        unlink(path_.c_str());
        BreakDialogTest::TearDown();
    }
    // The section's lines as written.
    std::vector<std::string> lines() { return sectionLines(path_, "Break"); }
    std::string path_;
    prjKeyCtx ctx_{};
};

TEST_F(BreakSection, TwoBreaksAreWrittenAndReadBack) {
    const uint16_t e1 = addCond("Evt00001", 0, "main.c#30");
    const uint16_t e2 = addCond("Evt00002", 0, "add");
    brk("Brk00001", {e1, e2});
    brk("Brk00002", {e2}, false);
    ASSERT_TRUE(open());
    // This choice is where "Last Name=Brk00002" comes from: the closed dialog leaves its last
    // event to the session's settings.
    choose("Brk00002");
    DestroyWindow(CBreakDlg::GetOpenHwnd());
    mvxtest::pumpPending();

    ASSERT_EQ(dbBrkSaveProject(&ctx_), 0);
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 2u);
    // The numbers of the geometry may vary, so only the key is checked; the other lines have to
    // match exactly, order included.
    EXPECT_EQ(got[0].rfind("Geometry=", 0), 0u) << got[0];
    const std::vector<std::string> rest(got.begin() + 1, got.end());
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "Window=Hide", "Manager=ON", "Sort by=Unsort", "Detail=OFF",
                        "Last Name=Brk00002", "Name0=Brk00001", "Element0=Evt00001 Evt00002",
                        "Set0=ON", "Name1=Brk00002", "Element1=Evt00002", "Set1=OFF", "Count=2"}));

    // Only the breaks go. e1 and e2 stay, or Element0 and Element1 would name nothing at loading.
    for (const char* n : {"Brk00001", "Brk00002"})
        ASSERT_EQ(dbEvtDelete(numberOf(n), EVT_K_BREAK, 0), 0) << n;
    ASSERT_EQ(dbEvtCountOfKind(EVT_K_BREAK), 0);
    ASSERT_EQ(dbBrkLoadProject(&ctx_), 0);
    const uint16_t b1 = numberOf("Brk00001"), b2 = numberOf("Brk00002");
    ASSERT_TRUE(b1 && b2);
    EXPECT_EQ(condsOf(b1), (std::vector<uint16_t>{e1, e2}));
    EXPECT_EQ(dbBrkIsEnabled(b1), 1);
    EXPECT_EQ(dbBrkIsEnabled(b2), 0);
    EXPECT_FALSE(CBreakDlg::GetOpenHwnd()) << "Window=Hide keeps the dialog closed";
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    CBreakDlg::GetSettings(&last, &pane, &detail, &sort);
    // b2 is the number after loading: the last name is turned back into the break just made.
    EXPECT_EQ(last, b2);
    EXPECT_EQ(pane, 1);
}

TEST_F(BreakSection, ElementsEndAtADeletedConditionAndKeysReadStrictly) {
    const uint16_t e1 = addCond("Evt00001", 0, "main.c#30");
    {
        std::ofstream out(path_);
        out << "[Break]\nWindow=Normal\nGeometry=40,50,400,500\nManager=OFF\nSort by=kind\n"
               "Detail=ON\nLast Name=Nope\nName0=Part\nElement0=Evt00001 Gone Evt00001\n"
               "Set0=ON\nName1=None\nElement1=Gone\nSet1=OFF\nCount=2\n";
    }
    ASSERT_EQ(dbBrkLoadProject(&ctx_), 0);
    const uint16_t part = numberOf("Part");
    ASSERT_NE(part, 0);
    // Element0 is "Evt00001 Gone Evt00001": reading stops at Gone, so the second Evt00001 does not
    // count and one condition is left.
    EXPECT_EQ(condsOf(part), std::vector<uint16_t>{e1});
    EXPECT_EQ(numberOf("None"), 0) << "no known element, no break";
    // A shown state opens the dialog with the pane hidden and in detail mode.
    ASSERT_TRUE(CBreakDlg::GetOpenHwnd());
    EXPECT_FALSE(shows(801));
    EXPECT_EQ(text(EVDLG_ID_EXPAND), "Expand >>>");
    EXPECT_EQ(evlGetDetailMode(item(801)), 1);
    // Starts at 9 so that the expected 0 can only come from GetSettings.
    uint16_t last = 9;
    int pane = 0, detail = 0, sort = 0;
    CBreakDlg::GetSettings(&last, &pane, &detail, &sort);
    EXPECT_EQ(last, 0) << "an unknown last name";
    EXPECT_EQ(sort, -1) << "Kind matches, kind does not";
    EXPECT_EQ(detail, 1);
    EXPECT_EQ(pane, 0);
}

} // namespace
