// The watch dialogs as a person meets them: demo0103 downloaded by its
// project; View > Add Watch takes typed expressions into the watch window
// with hwsim's values; Quick... of the disassembly window shows an
// expression's row, Add copies it into the watch window, Close ends it.
// The watch window keeps the focus out of the dialogs: clicks on their
// buttons reach them.
#include "accept_session.h"

#include "res/code_ids.h"
#include "res/va_dlg_ids.h"
#include "res/va_ids.h"

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class WatchDialogsAccept : public ProjectDemoSession {
  public:
    // Control ID of TOP once it is up and enabled.
    std::optional<Win> enabledControl(const Win& top, int id) {
        std::optional<Win> c;
        waitUntil([&] { return (c = gui->control(top, id)) && c->visible && c->enabled; }, 15000);
        return c;
    }
    bool watchRows(const std::string& want) {
        return waitUntil([&] { return gui->value("watchrows") == want; }, 15000);
    }
    bool closed(const std::string& title) {
        return waitUntil([&] { return !gui->top(title); }, 15000);
    }
};

TEST_P(WatchDialogsAccept, AddWatchByTheMenuAndQuickWatchFromTheDisassembly) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(sim->ok("board T1 poke fc00 0100")); // shade = GREEN

    // View > Add Watch, "origin", OK by a click.
    ASSERT_TRUE(menu("View", "Add Watch..."));
    auto dlg = dialog("Add Watch");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(typeInto(*dlg, IDC_AW_NAME, "origin"));
    auto ok = enabledControl(*dlg, IDOK);
    ASSERT_TRUE(ok);
    screen->click(ok->r);
    EXPECT_TRUE(closed("Add Watch")) << "OK ends it";
    EXPECT_TRUE(watchRows("+origin|0xFB00\n")) << gui->value("watchrows");

    // Again with "shade", the watch window open: it goes in at the selected row.
    ASSERT_TRUE(menu("View", "Add Watch..."));
    dlg = dialog("Add Watch");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(typeInto(*dlg, IDC_AW_NAME, "shade"));
    ok = enabledControl(*dlg, IDOK);
    ASSERT_TRUE(ok);
    screen->click(ok->r);
    EXPECT_TRUE(closed("Add Watch"));
    EXPECT_TRUE(watchRows(" shade|GREEN\n+origin|0xFB00\n")) << gui->value("watchrows");

    // Quick... of the disassembly window: no text selected, so the box is
    // empty; "shade" and Enter (View is the default button) show its row.
    ASSERT_TRUE(menu("Browse", "Assemble"));
    std::optional<Win> quick;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto f = mainFrame();
            return f && (quick = gui->control(*f, IDC_SRC_QUICK)) && quick->visible &&
                   quick->enabled;
        },
        15000))
        << "no Quick... button";
    screen->click(quick->r);
    auto qw = dialog("Quick Watch");
    ASSERT_TRUE(qw) << "no Quick Watch";
    auto name = gui->control(*qw, IDC_QW_NAME);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, "");
    ASSERT_TRUE(typeInto(*qw, IDC_QW_NAME, "shade"));
    screen->key("Return");
    EXPECT_TRUE(waitUntil([&] { return gui->value("quickrows") == " shade|GREEN\n"; }, 15000))
        << gui->value("quickrows");
    screen->grab(bin_ + "/accept-quickwatch-" + testName() + ".png");
    // Add copies the row into the watch window; Close ends the dialog.
    auto add = enabledControl(*qw, IDC_QW_ADD);
    ASSERT_TRUE(add);
    screen->click(add->r);
    EXPECT_TRUE(watchRows(" shade|GREEN\n+origin|0xFB00\n shade|GREEN\n"))
        << gui->value("watchrows");
    EXPECT_TRUE(gui->top("Quick Watch")) << "Add keeps the dialog";
    auto close = enabledControl(*qw, IDC_QW_CLOSE);
    ASSERT_TRUE(close);
    screen->click(close->r);
    EXPECT_TRUE(closed("Quick Watch")) << "Close ends it";
    screen->grab(bin_ + "/accept-watchdialogs-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WatchDialogsAccept, ::testing::Values(false, true));

} // namespace
} // namespace accept
