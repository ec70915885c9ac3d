// The Memory Search as a person meets it: mvxgui and a private hwsim as
// processes on a private X server; after the download, Browse > Memory,
// the window's "Search..." button, a pattern and a start address typed into
// the dialog, Scan Whole Region clicked and Find Next pressed: the bytes
// that hwsim holds at 0xFB20 are selected.
#include "code_session.h"

#include <string>

namespace accept {
namespace {

using guidrive::waitUntil;

class MmSearchAccept : public CodeSession {};

TEST_P(MmSearchAccept, FindNextSelectsThePatternTheBoardHolds) {
    connectAndDownloadDemo();
    if (HasFatalFailure()) return;
    hwsimtest::Board board(*sim, "T1");
    ASSERT_TRUE(board.poke(0xFB20, "12340a05"));
    ASSERT_TRUE(menu("Browse", "Memory"));
    ASSERT_TRUE(waitUntil([&] { return memField(0) == "Memory"; }, 20000)) << gui->value("memrow");
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    auto memory = gui->ofClass(*frame, "MemoryWindow");
    ASSERT_TRUE(memory) << "no memory window";
    auto search = gui->control(*memory, 2100);
    ASSERT_TRUE(search) << "no Search... button";
    screen->click(search->r);
    auto dlg = dialog("Memory Search");
    ASSERT_TRUE(dlg) << "no Memory Search dialog";
    ASSERT_TRUE(typeInto(*dlg, 101, "12 34 0a 05"));
    ASSERT_TRUE(typeInto(*dlg, 108, "0xFB00"));
    auto scan = gui->control(*dlg, 103);
    ASSERT_TRUE(scan);
    screen->click(scan->r);
    ASSERT_TRUE(waitUntil([&] {
        auto s = gui->control(*dlg, 103);
        return s && s->checked;
    }));
    auto find = gui->control(*dlg, 1);
    ASSERT_TRUE(find);
    screen->click(find->r);
    ASSERT_TRUE(waitUntil([&] { return memField(1) == "FB23"; }, 20000)) << gui->value("memrow");
    EXPECT_EQ(memField(2).substr(0, 11), "12 34 0A 05") << gui->value("memrow");
    // Scan Whole Region served one search.
    EXPECT_TRUE(waitUntil([&] {
        auto s = gui->control(*dlg, 103);
        return s && !s->checked;
    }));
    screen->grab(bin_ + "/accept-memory-search-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, MmSearchAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
