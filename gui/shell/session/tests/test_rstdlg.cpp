// The Reset Debugger dialog over the started application: the boxes it
// opens with, their exclusion, what OK resets and asks, and the project's
// "Reset" section; the list of the files downloaded so far.
#include "app/frame.h"
#include "session/lmlistdlg.h"
#include "session/rstdlg.h"
#include "session/run.h"
#include "stubs/runstubs.h"
#include "tests/fake_link.h"
#include "tests/gui_test_wnd.h"
#include "util/utl.h"
#include "util/values.h"
#include "tests/prj_test_util.h"

#include <prjkeys.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a test's script from inside OnInitDialog, which DoModal calls before it takes the dialog's
// queued messages. Clicks made by the script act at once, while OK and Cancel are posted and wait
// until the initialisation is over.
class DrivenResetDlg : public CResetDbgDlg {
  public:
    std::function<void(HWND)> act;
    // The boxes as they opened: debugger, CPU, symbol.
    bool opened[3] = {};
    DrivenResetDlg() : CResetDbgDlg(CWnd::FromHandle(appMainWnd())) {}
    BOOL OnInitDialog() override {
        CResetDbgDlg::OnInitDialog();
        // Counting up from IDC_RST_DEBUGGER needs the three control ids to be consecutive, in the
        // order debugger, CPU, symbol.
        for (int i = 0; i < 3; ++i)
            opened[i] = ::IsDlgButtonChecked(m_hWnd, IDC_RST_DEBUGGER + i) == BST_CHECKED;
        // The script runs after the boxes are recorded, so its clicks cannot change what opened[]
        // holds.
        if (act) act(m_hWnd);
        return TRUE;
    }
};

// Queues the command instead of sending it, so the dialog does not end within its own
// OnInitDialog. Two posted commands are handled in the order they were posted.
void post(HWND dlg, int id) {
    PostMessageA(dlg, WM_COMMAND, WPARAM(id), 0);
}

class ResetDlg : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        stubCalls().clear();
    }
    // The choice, the project name and the repeat command outlive a dialog, so they are set back
    // for the next test. The project test below sets no choice itself and relies on the 1, the
    // debugger box, left here.
    void TearDown() override {
        rstSetChoice(1);
        utlClearProjectName();
        runSetRepeatCommand(0);
        Started::TearDown();
    }
};

TEST_F(ResetDlg, OpensWithTheRememberedChoiceAndKeepsDebuggerApartFromTheParts) {
    // The choice is a set of bits: 1 debugger, 2 CPU, 4 symbol, and 8 for the events, which have
    // no box here. Bit 1 wins over the parts: 5 is 1 | 4 but opens with the debugger box alone,
    // while 12 | 2 opens with CPU and symbol.
    const struct {
        int choice;
        bool debugger, cpu, symbol;
    } cases[] = {{1, true, false, false}, {5, true, false, false}, {4, false, false, true},
                 {2, false, true, false}, {12 | 2, false, true, true}, {0, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        rstSetChoice(c.choice);
        DrivenResetDlg d;
        d.act = [](HWND w) { post(w, IDCANCEL); };
        EXPECT_EQ(d.DoModal(), -1);
        EXPECT_EQ(d.opened[0], c.debugger);
        EXPECT_EQ(d.opened[1], c.cpu);
        EXPECT_EQ(d.opened[2], c.symbol);
        // This holds for 5 as well: the boxes showed 1, yet Cancel does not write that reduced
        // value back.
        EXPECT_EQ(rstGetChoice(), c.choice) << "Cancel changes nothing";
    }
    EXPECT_FALSE(pathListEmptied());

    rstSetChoice(1);
    DrivenResetDlg d;
    bool afterSymbol[3] = {}, afterDebugger[3] = {};
    d.act = [&](HWND w) {
        // The dialog opens with the debugger box checked. The first click on a part has to clear
        // it, the second part has to leave the first checked, and the debugger click further down
        // has to clear both parts.
        mvxtest::click(GetDlgItem(w, IDC_RST_CPU));
        mvxtest::click(GetDlgItem(w, IDC_RST_SYMBOL));
        for (int i = 0; i < 3; ++i)
            afterSymbol[i] = IsDlgButtonChecked(w, IDC_RST_DEBUGGER + i) == BST_CHECKED;
        mvxtest::click(GetDlgItem(w, IDC_RST_DEBUGGER));
        for (int i = 0; i < 3; ++i)
            afterDebugger[i] = IsDlgButtonChecked(w, IDC_RST_DEBUGGER + i) == BST_CHECKED;
        post(w, IDCANCEL);
    };
    d.DoModal();
    EXPECT_FALSE(afterSymbol[0]);
    EXPECT_TRUE(afterSymbol[1] && afterSymbol[2]);
    EXPECT_TRUE(afterDebugger[0]);
    EXPECT_FALSE(afterDebugger[1] || afterDebugger[2]);
}

TEST_F(ResetDlg, OkResetsTheChosenPartsAndEndsTheRepeat) {
    rstSetChoice(4);
    // A repeat is set up first so that its end can be seen: 12549 is what the repeat command reads
    // once a repeat has ended.
    runSetRepeatCommand(ID_RUN_GOGO);
    DrivenResetDlg d;
    d.act = [](HWND w) {
        mvxtest::click(GetDlgItem(w, IDC_RST_CPU));
        post(w, IDOK);
    };
    EXPECT_EQ(d.DoModal(), IDOK);
    // The symbol box was checked on opening and the click adds the CPU, so OK stores 4 | 8 | 2 =
    // 14, with the event bit added although the choice began as 4.
    EXPECT_EQ(rstGetChoice(), 4 | 8 | 2) << "events go with the symbols";
    EXPECT_EQ(runGetRepeatCommand(), 12549u);
    EXPECT_FALSE(pathListEmptied());
}

TEST_F(ResetDlg, DebuggerResetWithAProjectAsksToSaveIt) {
    const std::string dir = testFolder("rstprj");
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/r.prj").put('\n');
    // The configuration is saved only with the target powered.
    fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(1u << 15);
    // A project in a folder that does not exist cannot be saved: the error
    // shows, the dialog stays and the failed save forgets the project name.
    const struct {
        // Cancel keeps both the session and the project name. No resets without saving, and Yes
        // saves first and then resets. A failed save stops the reset, but the name is lost all the
        // same.
        int answer;
        bool writable, reset, forgotten;
    } cases[] = {{IDCANCEL, true, false, false},
                 {IDNO, true, true, true},
                 {IDYES, true, true, true},
                 {IDYES, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string project = c.writable ? dir + "/r.prj" : dir + "/gone/r.prj";
        // Removed in each round, so that an r.pri found afterwards was written by this round's
        // save.
        std::filesystem::remove(dir + "/r.pri");
        utlSetProjectName(project.c_str());
        stubCalls().clear();
        // Gives the reset something to empty in each round, as the round before may have emptied
        // the list.
        optSourcePathList().AddUnique("/");
        mvxtest::BoxScript boxes;
        boxes.answer(c.answer);
        // The answers are used in order: the first goes to the save question, this one to the
        // error box that follows a failed save.
        if (!c.writable) boxes.answer(IDOK);
        DrivenResetDlg d;
        // A refused OK keeps the dialog up for the Cancel behind it.
        d.act = [](HWND w) {
            post(w, IDOK);
            post(w, IDCANCEL);
        };
        // An accepted OK ends the dialog with IDOK before the queued Cancel counts. After a
        // refused OK that Cancel closes it, which gives -1.
        EXPECT_EQ(d.DoModal(), c.reset ? IDOK : -1);
        const bool failed = c.answer == IDYES && !c.writable;
        ASSERT_EQ(boxes.shown().size(), failed ? 2u : 1u);
        EXPECT_EQ(pathListEmptied(), c.reset);
        EXPECT_EQ(std::filesystem::exists(dir + "/r.pri"), c.answer == IDYES && c.writable);
        EXPECT_EQ(utlHasProjectName(), c.forgotten ? 0 : 1);
    }
    EXPECT_TRUE(removeFolder(dir));
    // Without a project nothing is asked.
    utlClearProjectName();
    // No answer is scripted, because no box is expected; shown() has to stay empty.
    mvxtest::BoxScript none;
    DrivenResetDlg d;
    d.act = [](HWND w) { post(w, IDOK); };
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_TRUE(none.shown().empty());
}

TEST_F(ResetDlg, TheRunCommandRunsItAndInvalidatesTheRamMonitorAreas) {
    rrmAreaList().SetAreas(nullptr, 0);
    // Has to be arranged before the dispatch, which does not return until the dialog has closed.
    guiPressInNextModal(IDCANCEL);
    EXPECT_EQ(runDispatch(appMainWnd(), ID_DEBUG_RESET, 0), 0u);
    // The areas become invalid even though the dialog was cancelled; the path list below shows
    // that nothing was reset.
    EXPECT_EQ(rrmAreaList().IsInvalid(), 1);
    EXPECT_FALSE(pathListEmptied());
}

TEST_F(ResetDlg, ProjectSectionKeepsTheChoice) {
    const std::string path = std::string(std::getenv("TMPDIR")) + "/rst.prj";
    prjKeyCtx ctx{};
    std::strcpy(ctx.path, path.c_str());
    auto value = [&](const char* key) {
        char buf[16] = {};
        // The default "-" tells a missing key from one stored as OFF.
        GetPrivateProfileStringA("Reset", key, "-", buf, sizeof buf, path.c_str());
        return std::string(buf);
    };
    rstSetChoice(4 | 8);
    ASSERT_EQ(rstSaveProject(&ctx), 0);
    EXPECT_EQ(value("Debugger"), "OFF");
    EXPECT_EQ(value("Symbol"), "ON");
    EXPECT_EQ(value("Target CPU"), "OFF");
    // Moves the choice away from the saved one, so that the 4 read back must come from the file.
    // The event bit does not survive the round trip: 4 | 8 is saved and 4 is loaded.
    rstSetChoice(1);
    rstLoadProject(&ctx);
    EXPECT_EQ(rstGetChoice(), 4);
    DrivenResetDlg d;
    d.act = [](HWND w) { post(w, IDCANCEL); };
    d.DoModal();
    EXPECT_TRUE(d.opened[2]);

    // Without the section: the whole debugger.
    std::strcpy(ctx.path, (path + ".none").c_str());
    // The choice is 4 at this point, so the 1 below shows that a load without the section sets the
    // default and does not just keep the old value.
    rstLoadProject(&ctx);
    EXPECT_EQ(rstGetChoice(), 1);
}

} // namespace

namespace {

// Runs the script during initialisation, as the reset dialog's driver does, but after the base
// class has set up the list, so that rows() can read it between the clicks.
class DrivenListDlg : public CLoadModuleListDlg {
  public:
    std::function<void(HWND)> act;
    DrivenListDlg() : CLoadModuleListDlg(CWnd::FromHandle(appMainWnd())) {}
    BOOL OnInitDialog() override {
        CLoadModuleListDlg::OnInitDialog();
        if (act) act(m_hWnd);
        return TRUE;
    }
};

// The rows of the list: number and file text.
std::vector<std::string> rows(HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_LML_LIST);
    std::vector<std::string> out;
    // Reads the count from the control itself, so the result shows what the list displays and not
    // what the program has stored.
    const int n = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        out.push_back(mvxtest::shownCell(list, i, 0) + " " + mvxtest::shownCell(list, i, 1));
    return out;
}

using LoadModuleList = ResetDlg;

TEST_F(LoadModuleList, ListsTheDownloadsWithOrWithoutTheirFolders) {
    std::vector<std::string> empty, names, paths, again;
    mvxtest::BoxScript script;
    script.answer(IDCANCEL); // the Download dialog that the button opens
    DrivenListDlg d;
    d.act = [&](HWND w) {
        // Read before any file is added, to show that the list opens empty.
        empty = rows(w);
        dnlRequest cov;
        cov.kind = DNL_COVERAGE;
        utlAddLoadFile("/w/a.lmf", nullptr);
        utlAddLoadFile("/v/b.cvb", &cov);
        // Sent, not posted: the call returns once the Download dialog has been cancelled and the
        // list refilled, so the next line sees both files.
        SendMessageA(w, WM_COMMAND, IDC_LML_DOWNLOAD, 0); // refills after the command
        names = rows(w);
        mvxtest::click(GetDlgItem(w, IDC_LML_ADDPATH));
        paths = rows(w);
        // The second click switches the folders off again, so the rows must equal the first ones.
        mvxtest::click(GetDlgItem(w, IDC_LML_ADDPATH));
        again = rows(w);
        post(w, IDOK);
    };
    EXPECT_EQ(d.DoModal(), IDOK);
    // The fixture's TearDown does not clear the downloaded files, so the test does it.
    utlClearLoadFiles();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].caption, "Download");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(names, (std::vector<std::string>{"1 a.lmf", "2 b.cvb"}));
    EXPECT_EQ(paths, (std::vector<std::string>{"1 /w/a.lmf", "2 /v/b.cvb"}));
    EXPECT_EQ(again, names);
}

} // namespace
