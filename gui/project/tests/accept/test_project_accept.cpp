// The project and the File menu's recent files as a person meets them:
// mvxgui and a private hwsim as processes on a private X server.
#include "accept/accept_session.h"
#include "res/filedlg_ids.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using accept::itemNamed;
using guidrive::Item;
using guidrive::Win;
using guidrive::waitUntil;

// Gives the test a project of its own on disk. writeProject() makes a fresh directory, records it
// in dir_ and returns the path of the .prj, which the test types into the project dialog and later
// looks for in the File menu; dir_ is also how TearDown() knows what to remove.
class ProjectAccept : public accept::Session {
  protected:
    void TearDown() override {
        accept::Session::TearDown();
        // Still empty when no directory was made, and then no rm runs. The single quotes keep a
        // TMPDIR with spaces in it one argument.
        if (!dir_.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
        }
    }
    // A project of the session's chip with its settings file.
    std::string writeProject() {
        const char* tmp = getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/prjaXXXXXX";
        // mkdtemp() writes the real name over the X's inside d itself. On failure the empty string
        // returned stops the test at its first assertion.
        if (!mkdtemp(&d[0])) return {};
        dir_ = d;
        // Both streams are temporaries, closed at the end of their statements, so the files are
        // complete on disk before the path is returned.
        std::ofstream(d + "/demo.prj") << "[ProjectManager]\nDevice=zCXF0103\n";
        std::ofstream(d + "/demo.pri")
            << "[Project.ID]\nVer=200\nTarget=mvxgui\n[Configuration]\nChip=zCXF0103\n"
               "Internal Rom=24KB\nInternal Ram=1024B\nInternal Bank Rom=0KB\n"
               "Internal Extend Ram=0B\nClock=Clock Board\nSub Clock=Clock Board\n"
               "Peripheral Break=OFF\nFirm Clock=System\nTarget=Not Connect\n"
               "Fail Safe Break=0xbffe\nPort=\nNMI=OFF\nTRESET=OFF\nIRESET=OFF\nWAIT=OFF\n"
               "[Mapping]\nCount=0\n";
        return d + "/demo.prj";
    }
    std::string dir_;
};

// The project chosen at the start opens (the title names it) and heads the
// recent files; the File menu shows Project and the entry after Exit.
TEST_P(ProjectAccept, TheOpenedProjectIsTheFirstRecentFile) {
    const std::string prj = writeProject();
    ASSERT_FALSE(prj.empty());
    auto conf = configDialog();
    ASSERT_TRUE(conf);
    auto project = gui->control(*conf, IDC_CONF_PROJECT);
    ASSERT_TRUE(project);
    screen->click(project->r);
    std::optional<Win> open;
    ASSERT_TRUE(waitUntil([&] { return (open = gui->top("Open")) && open->enabled && open->active; }))
        << "no project dialog";
    auto name = gui->control(*open, IDC_FDLG_NAME);
    ASSERT_TRUE(name);
    screen->click(name->r);
    screen->type(prj);
    // Return has to wait for the whole path: the control is fetched anew on each poll, and a key
    // still under way leaves its text different from prj.
    ASSERT_TRUE(waitUntil([&] {
        auto n = gui->control(*open, IDC_FDLG_NAME);
        return n && n->text == prj;
    }));
    screen->key("Return");
    ASSERT_TRUE(waitUntil([&] {
        auto f = mainFrame();
        return !gui->top("Configuration") && f && f->enabled &&
               f->text.find(" : demo.prj") != std::string::npos;
    })) << (mainFrame() ? mainFrame()->text : std::string("no frame"));

    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    auto file = itemNamed(gui->items(frame->hwnd), "File");
    ASSERT_TRUE(file);
    std::vector<Item> items;
    const std::string entry = "1 " + prj;
    // items starts empty, so the first pass runs. A later pass sends Escape only if the last poll
    // saw an open menu, so that the click on File starts from a closed one.
    for (int tries = 0; tries < 3 && !itemNamed(items, entry); ++tries) {
        if (!items.empty()) screen->key("Escape");
        waitUntil([&] { return gui->popup().empty(); }, 3000);
        screen->click(file->r);
        waitUntil([&] { return itemNamed(items = gui->popup(), entry).has_value(); }, 5000);
    }
    auto recent = itemNamed(items, entry);
    ASSERT_TRUE(recent);
    EXPECT_TRUE(recent->enabled);
    EXPECT_TRUE(itemNamed(items, "Project"));
    auto exit = itemNamed(items, "Exit");
    ASSERT_TRUE(exit);
    // Screen y grows downwards, so the larger y is the lower row.
    EXPECT_GT(recent->r.y, exit->r.y); // after Exit
    screen->grab(bin_ + "/accept-project-filemenu-" + testName() + ".png");
    screen->key("Escape");
    EXPECT_TRUE(waitUntil([&] { return gui->popup().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Wm, ProjectAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
