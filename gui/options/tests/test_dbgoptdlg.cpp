// The Debugger Option dialog opened from the main frame's menu over the
// session fixture's program (demo0103 downloaded): the source path, the tab
// table's rows, the checks of OK and what OK applies.
#include "dbgopt.h"
#include "dbgoptdlg.h"
#include "pathlist.h"
#include "tests/modal_act.h"

#include "app/frame.h"
#include "util/utl.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Sent, not posted: the dialog has dealt with the command when this returns, so the rows can be
// counted right after.
void press(HWND dlg, int id) {
    SendMessageA(dlg, WM_COMMAND, WPARAM(id), 0);
}
int rows(HWND dlg) {
    return int(SendDlgItemMessageA(dlg, IDC_DO_TABLIST, LB_GETCOUNT, 0, 0));
}
std::string row(HWND dlg, int i) {
    char buf[64] = {};
    SendDlgItemMessageA(dlg, IDC_DO_TABLIST, LB_GETTEXT, WPARAM(i), LPARAM(buf));
    return buf;
}

// Runs the dialog over a loaded program with a project in /f/prj of a new temporary folder. The
// folders /e and /d lie outside the project, so paths to them need "..". Project name, settings
// and path list outlive a test, so they are set up before each one and cleared again after it.
class DbgOptDlg : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        // Downloaded again when another test dropped the programs.
        char loaded[4096] = {};
        // Any answer but 0 for program 1 means that none is loaded.
        if (FioGetPpath(1, loaded) != 0) {
            // Only the upper 16 bits of the answer decide; a value in the lower half alone still
            // passes.
            ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
        }
        const char* tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/dodXXXXXX";
        ASSERT_TRUE(mkdtemp(&t[0]));
        dir = t;
        // Parents come before their children, since mkdir makes one level at a time.
        for (const char* d : {"/e", "/e/src", "/d", "/d/a;b", "/f", "/f/prj", "/f/prj/inc"})
            ASSERT_EQ(mkdir((dir + d).c_str(), 0700), 0) << d;
        // The project's folder is the working folder.
        utlSetProjectName((dir + "/f/prj/p.prj").c_str());
        optResetDefaults();
        optSourcePathList().RemoveAll();
    }
    void TearDown() override {
        utlClearProjectName();
        optResetDefaults();
        optSourcePathList().RemoveAll();
    }
    // Option > Debugger Option... with ACT run in the dialog; its answer
    // comes through OK or Cancel.
    void open(const std::function<void(HWND)>& act) {
        // The action has to be queued before the menu is chosen, because the dialog's own message
        // loop is what runs it.
        onNextModal(act);
        guitest::session().chooseMenu(ID_OPT_DEBUGGER);
    }
    std::string dir;
};

TEST_F(DbgOptDlg, SourcePathOfThreeItemsReachesTheKernel) {
    // One item of each kind: a plain absolute folder, a quoted one holding ";", and a relative one
    // that must resolve against the project's folder.
    const std::string text = dir + "/e/src;\"" + dir + "/d/a;b\";./inc";
    std::string base;
    open([&](HWND d) {
        char b[MAX_PATH] = {};
        GetDlgItemTextA(d, IDC_DO_BASE, b, sizeof b);
        base = b;
        SetDlgItemTextA(d, IDC_DO_SRCPATH, text.c_str());
        SetDlgItemTextA(d, IDC_DO_BEGIN, "start");
        SetDlgItemTextA(d, IDC_DO_END, "add");
        // Posted, so the action returns before the dialog handles OK and closes.
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_FALSE(base.empty());
    CPathList& list = optSourcePathList();
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(std::string(list.GetAt(0)), dir + "/e/src");
    EXPECT_EQ(std::string(list.GetAt(1)), dir + "/d/a;b");
    EXPECT_EQ(std::string(list.GetAt(2)), dir + "/f/prj/inc");
    EXPECT_NE(std::string(list.GetText()).find("\"" + dir + "/d/a;b\""), std::string::npos)
        << list.GetText();
    list.SetBase((dir + "/f/prj").c_str());
    // From /f/prj the first two folders are two levels up and inc lies directly below. The quotes
    // go around the relative form, which still holds the ";".
    EXPECT_EQ(std::string(list.RebuildText()), "../../e/src;\"../../d/a;b\";inc");
    char entry[4096] = {};
    for (int i = 0; i < 3; ++i) {
        // The kernel counts its entries from 1, the list from 0.
        ASSERT_EQ(CmnGetSrcPath(1, i + 1, entry), 0u) << i;
        // Position 0 means that the entry begins with the folder; more text may follow it.
        EXPECT_EQ(std::string(entry).find(list.GetAt(i)), 0u) << entry;
    }
    // The labels went to the program.
    uint32_t start = 1, end = 0;
    ASSERT_EQ(SymGetStartup(1, &start, &end), 0u);
    // start was preset to 1 and end to 0, so a call that leaves either unwritten fails one of
    // these two checks.
    EXPECT_EQ(start, 0x0000u);
    EXPECT_EQ(end, 0x0040u);
    EXPECT_STREQ(optGetStartupBegin(), "start");
}

TEST_F(DbgOptDlg, EmptySourcePathIsTheWorkingFolder) {
    open([&](HWND d) {
        SetDlgItemTextA(d, IDC_DO_SRCPATH, "");
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    // optSetSourcePath adds no entry for an empty text, so the one folder expected here has to
    // come from the dialog's side.
    ASSERT_EQ(optSourcePathList().GetCount(), 1);
    EXPECT_EQ(std::string(optSourcePathList().GetAt(0)), dir + "/f/prj");
}

TEST_F(DbgOptDlg, TabRowsAddedReplacedAndDeleted) {
    std::vector<std::string> seen;
    int afterDeleteAll = 0, afterRefused = 0;
    open([&](HWND d) {
        for (int i = 0; i < rows(d); ++i)
            seen.push_back(row(d, i));
        SendDlgItemMessageA(d, IDC_DO_TABLIST, LB_SETCURSEL, 0, 0);
        press(d, IDC_DO_DELETE); // "*.*" stays
        afterDeleteAll = rows(d);
        // Row 2 is still "*.s" only because the delete before it was refused.
        SendDlgItemMessageA(d, IDC_DO_TABLIST, LB_SETCURSEL, 2, 0);
        press(d, IDC_DO_DELETE); // "*.s" goes
        CheckRadioButton(d, IDC_DO_TAB2, IDC_DO_TAB8, IDC_DO_TAB4);
        // Clears the combo box's selection, so that the texts set below are what Add reads.
        SendDlgItemMessageA(d, IDC_DO_EXT, CB_SETCURSEL, WPARAM(-1), 0);
        // Three ways to fail: an extension of six letters, a text without "*.", and two patterns
        // at once.
        for (const char* bad : {"*.abcdef", "h", "*.x;*.y"}) {
            SetDlgItemTextA(d, IDC_DO_EXT, bad);
            press(d, IDC_DO_ADD);
        }
        afterRefused = rows(d);
        SetDlgItemTextA(d, IDC_DO_EXT, "*.h");
        press(d, IDC_DO_ADD);
        CheckRadioButton(d, IDC_DO_TAB2, IDC_DO_TAB8, IDC_DO_TAB2);
        // This pattern already has a row, so Add must change its size from 8 to 2 in place and not
        // append a second one.
        SendDlgItemMessageA(d, IDC_DO_EXT, CB_SETCURSEL, 1, 0); // "*.c"
        press(d, IDC_DO_ADD);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(seen,
              (std::vector<std::string>{"*.*      8", "*.c      8", "*.s      8", "*.asm    8"}));
    EXPECT_EQ(afterDeleteAll, 4) << "the *.* row is kept";
    // Four rows less the deleted "*.s"; none of the refused patterns added one.
    EXPECT_EQ(afterRefused, 3);
    const optTabSlot* t = optGetTabTable();
    // "*.asm" has moved up into the gap left by "*.s", "*.h" follows at the end, and the empty
    // fifth slot shows that nothing else was added.
    const std::pair<const char*, int> expect[] = {
        {"*.*", 8}, {"*.c", 2}, {"*.asm", 8}, {"*.h", 4}, {"", 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(t[i].pattern, expect[i].first) << i;
        EXPECT_EQ(t[i].size, expect[i].second) << i;
    }
}

TEST_F(DbgOptDlg, OkRefusesWhatDoesNotCheckAndAppliesTheRest) {
    // Each case spoils a single field and leaves the others as the dialog filled them, so the
    // refusal can be tied to that field.
    const struct {
        int id;
        const char* text;
    } refused[] = {
        {IDC_DO_SRCPATH, "\"unclosed"},
        {IDC_DO_SRCPAT, ""},
        {IDC_DO_MODPAT, "lnk"},
        {IDC_DO_BEGIN, ""},
        {IDC_DO_MAIN, ""},
        {IDC_DO_RECENT, "11"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.id);
        int focused = 0;
        // A refused source path is reported; the other checks only beep.
        mvxtest::BoxScript boxes;
        const bool reported = c.id == IDC_DO_SRCPATH;
        // The answer is queued before the dialog opens, since the box appears while OK is still
        // being handled.
        if (reported) boxes.answer(IDOK);
        open([&](HWND d) {
            SetDlgItemTextA(d, c.id, c.text);
            // Sent, so that the checks have run and the focus has moved by the time it is read on
            // the next line.
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            focused = GetDlgCtrlID(GetFocus());
            // The refused OK left the dialog open; Cancel ends it.
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(focused, c.id);
        EXPECT_EQ(boxes.shown().size(), reported ? 1u : 0u);
        // Still the default, so the refused OK stored nothing here.
        EXPECT_STREQ(optGetMainSymbol(), "_main");
    }
    open([&](HWND d) {
        // The selection counts from 0 and the setting does not match it: index 2 reads back as 3.
        // The radix below does match, 4 for 4.
        SendDlgItemMessageA(d, IDC_DO_SIZE, CB_SETCURSEL, 2, 0);
        SendDlgItemMessageA(d, IDC_DO_RADIX, CB_SETCURSEL, 4, 0);
        CheckRadioButton(d, IDC_DO_REGFUNC, IDC_DO_REGABS, IDC_DO_REGABS);
        CheckRadioButton(d, IDC_DO_SAVEON, IDC_DO_SAVEQUERY, IDC_DO_SAVEON);
        CheckRadioButton(d, IDC_DO_LANGC, IDC_DO_LANGASM, IDC_DO_LANGASM);
        SetDlgItemTextA(d, IDC_DO_SRCPAT, "*.c , *.h");
        SetDlgItemTextA(d, IDC_DO_MAIN, "_entry");
        SetDlgItemTextA(d, IDC_DO_RECENT, "7");
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(optGetWatchSize(), 3);
    EXPECT_EQ(optGetDisplaySetting(), 4);
    EXPECT_EQ(optGetRegisterAbs(), 1);
    EXPECT_EQ(optGetAutoSave(), 1);
    EXPECT_EQ(optGetLanguageAsm(), 1);
    // The blanks and the comma typed above are stored as one ";".
    EXPECT_STREQ(optGetSourcePatterns(), "*.c;*.h");
    EXPECT_STREQ(optGetMainSymbol(), "_entry");
    EXPECT_EQ(optGetRecentCount(), 7);
    // Cancel changes nothing.
    open([&](HWND d) {
        SetDlgItemTextA(d, IDC_DO_MAIN, "_other");
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_STREQ(optGetMainSymbol(), "_entry");
}

// The font dialog shows the face and the size only, without vertical faces;
// its choice becomes the views' font on OK.
TEST_F(DbgOptDlg, FontDialogShowsFacesAndSizesOnly) {
    // hidden starts true and is combined over the controls, so a single visible one turns it false
    // for good.
    bool hidden = true, shownFace = false;
    std::vector<std::string> faces;
    open([&](HWND d) {
        // The font dialog's action is set up from within the first action. That works because
        // onNextModal empties its slot before running an action, and it must come before the Font
        // button, whose SendMessage does not return until the font dialog has closed.
        onNextModal([&](HWND f) {
            for (int id : {1089, 1137, 1072, 1040, 1041, 1091, 1139, 1093})
                hidden = hidden && !IsWindowVisible(GetDlgItem(f, id));
            shownFace = IsWindowVisible(GetDlgItem(f, 1136));
            const int n = int(SendDlgItemMessageA(f, 1136, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char b[64] = {};
                SendDlgItemMessageA(f, 1136, CB_GETLBTEXT, WPARAM(i), LPARAM(b));
                faces.push_back(b);
            }
            SendDlgItemMessageA(f, 1136, CB_SELECTSTRING, WPARAM(-1), LPARAM("Courier New"));
            SetDlgItemTextA(f, 1138, "12");
            PostMessageA(f, WM_COMMAND, IDOK, 0);
        });
        SendMessageA(d, WM_COMMAND, IDC_DO_FONT, 0);
        // Closes the outer dialog, which is what applies the chosen font.
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(hidden) << "style, effects and colour are hidden";
    EXPECT_TRUE(shownFace);
    EXPECT_FALSE(faces.empty());
    // A leading "@" marks the vertical variant of a face.
    for (const std::string& f : faces)
        EXPECT_NE(f[0], '@') << f;
    EXPECT_STREQ(optSettings().fontFace, "Courier New");
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; the minus sign makes it a
    // character height.
    EXPECT_EQ(optSettings().fontHeight, -16);
    EXPECT_TRUE(optGetFont());
}

// A changed picture style makes the tool bar again once the frame reads 1342.
TEST_F(DbgOptDlg, PictureStyleRemakesTheToolBar) {
    // Starts from the other style, so that choosing text below is a real change.
    optSetToolBarStyle(1);
    open([&](HWND d) {
        CheckRadioButton(d, IDC_DO_BARTEXT, IDC_DO_BARPICT, IDC_DO_BARTEXT);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(optToolBarShowsText(), 1);
    HWND bar = mvxtest::findById(guitest::session().main(), AFX_IDW_TOOLBAR);
    ASSERT_TRUE(bar);
    // The bar may be made again only after the dialog has closed, so the test waits, and looks the
    // window up afresh each time because the old handle may be gone.
    EXPECT_TRUE(mvxtest::pumpUntil([&] {
        HWND b = mvxtest::findById(guitest::session().main(), AFX_IDW_TOOLBAR);
        return b && mvxtest::shownButton(b, ID_RUN_GO).text == "▶ Go";
    }));
    // TearDown does not touch the tool bar itself, so the style is put back and the frame told to
    // remake the bar for the tests that follow.
    optSetToolBarStyle(1);
    SendMessageA(guitest::session().main(), WM_FR_MAKETOOLBAR, 0, 0);
}

} // namespace
