// The self-test page's log button as a person meets it: the save-as dialog
// opened by a click, a file name typed or the dialog cancelled by keys.
#include "podgui.h"

#include <windows.h>

using guidrive::waitUntil;
using guidrive::Win;

namespace {

class SelfTestLog : public PodGui {
  protected:
    std::string logPath(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_ST_LOG_PATH);
        return c ? c->text : "?";
    }
    std::optional<Win> saveAs() {
        std::optional<Win> shown;
        waitUntil([&] {
            shown = run->gui->top("Save As");
            return shown && shown->visible && shown->active;
        });
        return shown;
    }
};

TEST_F(SelfTestLog, TheLogButtonChoosesShowsAndStoresTheFile) {
    auto dlg = start("orbpod:instance=P1", "", "SELF-TEST", IDC_ST_LOG);
    ASSERT_TRUE(dlg);
    char tmp[MAX_PATH] = {};
    GetTempPathA(sizeof tmp, tmp);
    const std::string first = std::string(tmp) + "podutil.log";

    // Cancelled: the current path shown, nothing changed.
    click(*dlg, IDC_ST_LOG);
    auto box = saveAs();
    ASSERT_TRUE(box);
    EXPECT_TRUE(waitUntil([&] { return logPath(*dlg) == first; })) << logPath(*dlg);
    auto name = run->gui->control(*box, 0x480); // the file name field
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, "podutil.log");
    run->screen->key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !run->gui->top("Save As"); }));
    EXPECT_EQ(logPath(*dlg), first);

    // A name typed: shown and stored as LogFile.
    const std::string chosen = env->prog.dir() + "/chosen.log";
    click(*dlg, IDC_ST_LOG);
    box = saveAs();
    ASSERT_TRUE(box);
    run->screen->key("ctrl+a");
    run->screen->type(chosen);
    run->screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return logPath(*dlg) == chosen; })) << logPath(*dlg);
    EXPECT_FALSE(run->gui->top("Save As"));
    EXPECT_TRUE(waitUntil([&] { return storedLogFile() == chosen; })) << storedLogFile();
}

} // namespace
