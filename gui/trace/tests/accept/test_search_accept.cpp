// The trace search as a person meets it: the ORBPOD traces the run from
// reset to the Execution break on util.c#9 (main's CALL of add pushes its
// return address at 0xFFFE-0xFFFF, the only writes of the run); the trace
// window's Search... opens Trace Search, status W, size NC and the range
// 0-0xFFFF with Scan Whole Region: Find Next puts the caret on the first
// write and marks its line, ">>" and "<<" walk the two, past the last
// "search frame not found." comes, and View > Pick Up > Search shows only
// the two.
#include "pod_accept.h"
#include "res/trace_ids.h"

#include <sstream>

namespace accept {
namespace {

using guidrive::waitUntil;

class SearchAccept : public PodAccept {
  public:
    std::string breakStatus() const override { return "0"; }
    // The caret line's frame and the pane's line count.
    long caretFrame() {
        std::istringstream in(gui->value("trccaret"));
        std::string f;
        std::getline(in, f, '|');
        return f.empty() ? -2 : std::stol(f);
    }
    std::string lines() {
        const std::string v = gui->value("trccaret");
        return v.substr(v.rfind('|') + 1);
    }
    // The combo box's text replaced by TEXT typed in; the box may complete
    // it to one of its entries (DONE), else it must read TEXT.
    bool retype(const guidrive::Win& dlg, int id, const std::string& text,
                const std::string& done = "") {
        auto now = [&] {
            auto c = gui->control(dlg, id);
            return c ? c->text : std::string("\x01");
        };
        for (int tries = 0; tries < 3; ++tries) {
            auto f = gui->control(dlg, id);
            if (!f) return false;
            screen->click(f->r);
            screen->key("End");
            screen->key("shift+Home");
            screen->key("BackSpace");
            if (!waitUntil([&] { return now().empty(); }, 3000)) continue;
            screen->type(text);
            if (waitUntil([&] { return now() == text || (!done.empty() && now() == done); }, 3000))
                return true;
        }
        return false;
    }
    bool click(int id) {
        auto f = mainFrame();
        auto b = f ? gui->control(*f, id) : std::nullopt;
        if (!b || !b->enabled) return false;
        screen->click(b->r);
        return true;
    }
};

TEST_P(SearchAccept, FindNextThePaneButtonsAndPickUp) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(runToTheBreak());
    ASSERT_TRUE(menu("Browse", "Trace"));
    ASSERT_TRUE(waitUntil([&] { return !gui->value("trccaret").empty(); }, 10000));

    ASSERT_TRUE(waitUntil([&] { return click(IDC_TRC_SEARCH); }));
    auto dlg = dialog("Trace Search");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(retype(*dlg, IDC_TRSR_STATUS, "W", "Write"))
        << gui->control(*dlg, IDC_TRSR_STATUS)->text;
    ASSERT_TRUE(retype(*dlg, IDC_TRSR_SIZE, "NC")) << gui->control(*dlg, IDC_TRSR_SIZE)->text;
    ASSERT_TRUE(typeInto(*dlg, IDC_TRSR_START, "0"));
    ASSERT_TRUE(typeInto(*dlg, IDC_TRSR_END, "0xFFFF"));
    auto whole = gui->control(*dlg, IDC_TRSR_WHOLE);
    ASSERT_TRUE(whole);
    screen->click(whole->r);
    ASSERT_TRUE(waitUntil([&] {
        auto b = gui->control(*dlg, IDC_TRSR_WHOLE);
        return b && b->checked;
    }));
    ASSERT_TRUE(press(dlg, IDOK));
    ASSERT_TRUE(waitUntil([&] { return caretFrame() == 14; }))
        << gui->value("trccaret") << "\n" << gui->value("trcrows");
    EXPECT_NE(gui->value("trccaret").find("14|0|"), std::string::npos) << "the line marked";

    ASSERT_TRUE(waitUntil([&] { return click(IDC_TRC_SEARCHDOWN); }));
    ASSERT_TRUE(waitUntil([&] { return caretFrame() == 15; })) << gui->value("trccaret");
    ASSERT_TRUE(waitUntil([&] { return click(IDC_TRC_SEARCHUP); }));
    ASSERT_TRUE(waitUntil([&] { return caretFrame() == 14; })) << gui->value("trccaret");
    ASSERT_TRUE(waitUntil([&] { return click(IDC_TRC_SEARCHDOWN); }));
    ASSERT_TRUE(waitUntil([&] { return caretFrame() == 15; })) << gui->value("trccaret");
    ASSERT_TRUE(waitUntil([&] { return click(IDC_TRC_SEARCHDOWN); }));
    auto box = boxSaying("search frame not found.");
    ASSERT_TRUE(box);
    ASSERT_TRUE(press(box, IDOK));
    EXPECT_EQ(caretFrame(), 15);

    ASSERT_TRUE(subMenu("View", "Pick Up", "Search"));
    ASSERT_TRUE(waitUntil([&] { return lines() == "2"; }, 10000)) << gui->value("trccaret");
    screen->grab(bin_ + "/accept-trace-search-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, SearchAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
