// The watch window as a person meets it: demo0103 downloaded by its project,
// Browse > Watch shows the (empty) watch list with its buttons, Close shuts
// it and the menu brings it back.
#include "accept_session.h"

#include "res/va_ids.h"

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class WatchAccept : public ProjectDemoSession {
  public:
    // The watch view's control ID, once it is up.
    std::optional<Win> control(int id) {
        for (const Win& w : gui->windows())
            if (w.id == id && w.visible) {
                auto parent = gui->control(*frame, IDC_VA_NAME);
                if (parent && w.parent == parent->parent) return w;
            }
        return std::nullopt;
    }
};

TEST_P(WatchAccept, BrowseWatchOpensTheWindowAndCloseShutsIt) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(menu("Browse", "Watch"));
    ASSERT_TRUE(waitUntil([&] { return control(IDC_VA_VALUE).has_value(); }, 15000))
        << "no watch window";
    EXPECT_EQ(gui->value("watchrows"), "");
    auto del = control(IDC_VA_DELETE), add = control(IDC_VA_ADD);
    ASSERT_TRUE(del && add);
    EXPECT_FALSE(del->enabled) << "Delete with no entries";
    EXPECT_TRUE(add->enabled);
    screen->grab(bin_ + "/accept-watch-" + testName() + ".png");
    auto close = control(IDC_VIEW_CLOSE);
    ASSERT_TRUE(close);
    screen->click(close->r);
    ASSERT_TRUE(waitUntil([&] { return !control(IDC_VA_VALUE).has_value(); }, 15000));
    ASSERT_TRUE(menu("Browse", "Watch"));
    EXPECT_TRUE(waitUntil([&] { return control(IDC_VA_VALUE).has_value(); }, 15000));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WatchAccept, ::testing::Values(false, true));

} // namespace
} // namespace accept
