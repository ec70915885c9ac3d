// The main dialog's lists, drops and help, the change of a registered
// directory, the copy progress, the version box, the agreement and the
// project manager's notice, in process.
#include "about_dlg.h"
#include "changedir_dlg.h"
#include "df_fixture.h"
#include "dfnotify.h"
#include "dfregister.h"
#include "main_dlg.h"

#include "res/devsetup_ids.h"
#include <guitest.h>
#include <utilpath.h>
#include <win32/helplog.h>

#include <atomic>
#include <thread>

using namespace dftest;
namespace fs = std::filesystem;

namespace {

// Creates the key when it is absent, so a test can seed a series in any order. The ASSERT ends
// only this helper when it fails; the calling test runs on.
void setValue(const std::string& key, const char* name, const std::string& text) {
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(dfRegRoot, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data includes its terminating zero, hence size() + 1.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(k);
}

// Reads one value under the "Didavo" key and tells two failures apart: "(no key)" means the series
// was never created, "(none)" means its key exists but the value does not. The tests for Cancel
// and for unregistering rely on that difference.
std::string value(const std::string& series, const char* name) {
    HKEY k{};
    const std::string key = std::string(kDfDidavoKey) + "\\" + series;
    if (RegOpenKeyExA(dfRegRoot, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "(no key)";
    char buf[4096] = "";
    // One byte less than the buffer is offered; the buffer starts zero-filled, so the text stays
    // terminated even if the stored data is not.
    DWORD type = 0, size = sizeof buf - 1;
    const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "(none)";
}

// Maps a device name to its file in the key "<series>.DEV". FILE may be a bare name, which belongs
// to the "Dir" value that setDir writes in the same key, or a full path.
void registerDevice(const std::string& series, const std::string& device, const std::string& file) {
    setValue(std::string(kDfDidavoKey) + "\\" + series + ".DEV", device.c_str(), file);
}

void setDir(const std::string& series, const std::string& dir) {
    setValue(std::string(kDfDidavoKey) + "\\" + series + ".DEV", "Dir", dir);
}

// Selects ROW as the list view does for a click, and tells the dialog so.
void selectRow(HWND dlg, HWND list, int id, int row) {
    CListCtrl l;
    l.Attach(list);
    l.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    // Without Detach the wrapper's destructor would destroy the dialog's own list control.
    l.Detach();
    // Old state stays 0 and new state is LVIS_SELECTED, so the notification reads as a row that
    // has just become selected.
    NMLISTVIEW nm{};
    nm.hdr = NMHDR{list, UINT_PTR(id), LVN_ITEMCHANGED};
    nm.iItem = row;
    nm.uNewState = LVIS_SELECTED;
    nm.uChanged = LVIF_STATE;
    SendMessageA(dlg, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&nm));
}

} // namespace

// Fixture for the dialog tests: a small series table, a registry file and a tools root under the
// test's own base folder, plus helpers that drive the main dialog through window messages as a
// user's actions would.
class DfDialogs : public DfTest {
  protected:
    // The base SetUp must run first, since the paths below are built from its base and ini.
    // MVX_REGISTRY is set before setValue makes the first registry write here.
    void SetUp() override {
        DfTest::SetUp();
        mvxtest::startGui();
        setenv("MVX_REGISTRY", (base + "/dialogs.reg").c_str(), 1);
        // Replaces the ini with three series codes. They match the second argument of deviceFile:
        // a file made with 11 belongs to ZJQ0R, one made with 9 to ZJQ0S. The temporary stream is
        // closed at the end of the statement, so the text is on disk before a dialog reads it.
        std::ofstream(ini) << "[Series]\n0=ZJQ0\n9=ZJQ0S\n11=ZJQ0R\n";
        // The help test depends on this path: base + "/devsetup" leads to base + "/devsetup.CHM".
        utilSetProgramPath(base + "/devsetup");
        tools = base + "/tools";
        dev = tools + "/DEV";
        setValue(kDfSettingsKey, "RootDir", tools);
    }
    // The program path outlives the fixture object, so it is replaced here and one test's folder
    // does not carry over to the next.
    void TearDown() override { utilSetProgramPath(""); }
    // The main dialog, modeless, with the series folder chosen in its combo.
    void open(CDeviceFileSetupDlg& dlg) {
        // dfLangOffset selects the template's language; the tests use 0 and 10000. The dialog is
        // modeless, so each test must call DestroyWindow itself before its dialog object goes out
        // of scope.
        ASSERT_TRUE(dlg.Create(UINT(IDD_MAIN + dfLangOffset)));
        dlg.ShowWindow(SW_SHOW);
        mvxtest::pumpPending();
    }
    HWND item(CDeviceFileSetupDlg& dlg, int id) { return mvxtest::findById(dlg.m_hWnd, id); }
    int rows(CDeviceFileSetupDlg& dlg, int id) {
        return int(SendMessageA(item(dlg, id), LVM_GETITEMCOUNT, 0, 0));
    }
    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand; without it the
    // source list would keep the previous folder's files. Index 0 is the empty entry.
    void choose(CDeviceFileSetupDlg& dlg, int index) {
        HWND combo = item(dlg, IDC_SRC_DIR);
        SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SRC_DIR, CBN_SELCHANGE),
                     LPARAM(combo.v));
    }
    // tools is the registered "RootDir"; dev is its DEV folder, where dropped files are copied.
    std::string tools, dev;
};

// The combo holds the empty entry and each series folder once; a folder
// whose device files are all registered shows nothing, a "D*.*" file that
// is no device file is not listed; the empty entry empties the list.
TEST_F(DfDialogs, SourceListShowsOnlyUnregisteredDeviceFiles) {
    // Of these files only DF0148 can be listed later: DF0103 gets registered below, DNOTDEV has a
    // fitting name but no device header, and XF0200 has a valid header but a name that does not
    // begin with D.
    writeBytes(dev + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    writeBytes(dev + "/DF0148.ZJQ", deviceFile("ZJQ0F0148", 0, 0x110, "b"));
    writeBytes(dev + "/DNOTDEV.ZJQ", {'x', 'y'});
    writeBytes(dev + "/XF0200.ZJQ", deviceFile("ZJQ0F0200", 0, 0x110));
    const std::string full = base + "/full";
    writeBytes(full + "/DR1021.ZJQ", deviceFile("ZJQ0R1021", 11, 0x102));
    setDir("ZJQ0", dev);
    registerDevice("ZJQ0", "ZJQ0F0103", "DF0103.ZJQ");
    setDir("ZJQ0R", full);
    registerDevice("ZJQ0R", "ZJQ0R1021", "DR1021.ZJQ");
    // A second series on the same folder, to show that the combo does not repeat it.
    setDir("ZJQ0S", dev);

    CDeviceFileSetupDlg dlg;
    open(dlg);
    HWND combo = item(dlg, IDC_SRC_DIR);
    // Three series name two different folders, dev and full; with the empty entry that makes 3.
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    // One row per registered device, not per series: ZJQ0S has only a "Dir" value and adds none.
    EXPECT_EQ(rows(dlg, IDC_REG_LIST), 2);
    // The trailing blank takes the place of the edition letter. DF0148, made with edition "b",
    // shows as "E1.10b" further down.
    EXPECT_EQ(mvxtest::shownCell(item(dlg, IDC_REG_LIST), 0, 1), "V1.10 ");
    EXPECT_TRUE(IsWindowEnabled(item(dlg, IDC_CHANGE_DIR)));
    EXPECT_FALSE(IsWindowEnabled(item(dlg, IDC_REGISTER)));

    choose(dlg, 1);
    ASSERT_EQ(rows(dlg, IDC_SRC_LIST), 1);
    EXPECT_EQ(mvxtest::shownCell(item(dlg, IDC_SRC_LIST), 0, 0), "ZJQ0F0148");
    EXPECT_EQ(mvxtest::shownCell(item(dlg, IDC_SRC_LIST), 0, 1), "E1.10b");
    EXPECT_EQ(mvxtest::shownCell(item(dlg, IDC_SRC_LIST), 0, 3), "DF0148.ZJQ");
    // Selecting the row enables Register and selects its hidden twin.
    selectRow(dlg.m_hWnd, item(dlg, IDC_SRC_LIST), IDC_SRC_LIST, 0);
    mvxtest::pumpPending();
    EXPECT_TRUE(IsWindowEnabled(item(dlg, IDC_REGISTER)));
    EXPECT_FALSE(IsWindowEnabled(item(dlg, IDC_MOVE)));
    EXPECT_EQ(SendMessageA(item(dlg, IDC_SRC_NAMES), LB_GETSELCOUNT, 0, 0), 1);
    mvxtest::grab(dlg.m_hWnd, "devsetup_main_lists.png");

    choose(dlg, 2); // every file registered there
    EXPECT_EQ(rows(dlg, IDC_SRC_LIST), 0);
    EXPECT_FALSE(IsWindowEnabled(item(dlg, IDC_REGISTER)));
    choose(dlg, 0);
    EXPECT_EQ(rows(dlg, IDC_SRC_LIST), 0);
    // Enter does nothing.
    mvxtest::key(item(dlg, IDC_SRC_LIST), VK_RETURN);
    // CDialog answers Enter with OnOK, whose EndDialog would hide a modeless dialog, so visibility
    // is what shows that Enter was swallowed.
    EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
    dlg.DestroyWindow();
}

// Dropped files: Cancel at message 9 for the first (no device file) stops
// before anything is registered and pass 2 does not run; files from a
// foreign folder ask message 10 once and are copied and registered. Each
// drop refreshes the lists.
TEST_F(DfDialogs, DroppedFiles) {
    // The files lie outside the DEV folder, as on an installation disc. G0103 is the companion of
    // DF0103 and shows whether a copy took place.
    const std::string cd = base + "/cd";
    writeBytes(cd + "/readme.txt", {'r'});
    writeBytes(cd + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    writeBytes(cd + "/DF0148.ZJQ", deviceFile("ZJQ0F0148", 0, 0x110));
    writeBytes(cd + "/G0103.ZJQ", {'g'});
    CDeviceFileSetupDlg dlg;
    open(dlg);
    {
        // Answers are handed out in the order they are queued. The block ends this script before
        // the second drop sets up its own.
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);     // message 8
        boxes.answer(IDCANCEL); // message 9
        ASSERT_TRUE(mvxtest::dropFiles(dlg.m_hWnd, {cd + "/readme.txt", cd + "/DF0103.ZJQ"}));
        // The last answer can be taken while the drop is still being handled, so the pending
        // messages are pumped as well before anything is checked.
        mvxtest::pumpUntil([&] { return boxes.unanswered() == 0; });
        mvxtest::pumpPending();
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text, dfString(IDS_ASK_REGISTER));
        EXPECT_EQ(boxes.shown()[1].text, cd + "/readme.txt\n\n" + dfString(IDS_NOT_DEVICE_FILE));
        // "(no key)" rather than "(none)": although DF0103 is a valid device file in the same
        // drop, not even its series key was created.
        EXPECT_EQ(value("ZJQ0.DEV", "ZJQ0F0103"), "(no key)");
        EXPECT_FALSE(fs::exists(dev + "/G0103.ZJQ"));
        EXPECT_EQ(rows(dlg, IDC_REG_LIST), 0);
    }
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK); // message 8
        boxes.answer(IDOK); // message 10, once
        ASSERT_TRUE(mvxtest::dropFiles(dlg.m_hWnd, {cd + "/DF0103.ZJQ", cd + "/DF0148.ZJQ"}));
        // Waits for the refreshed list, which shows the result of the drop, rather than for the
        // answers, which are used up before the files are registered.
        mvxtest::pumpUntil([&] { return rows(dlg, IDC_REG_LIST) == 2; });
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[1].text, cd + "/DF0103.ZJQ\n\n" + dfString(IDS_OTHER_DIRECTORY));
        EXPECT_EQ(value("ZJQ0.DEV", "ZJQ0F0148"), "DF0148.ZJQ");
        EXPECT_EQ(readBytes(dev + "/DF0103.ZJQ"), readBytes(cd + "/DF0103.ZJQ"));
    }
    dlg.DestroyWindow();
}

// A double-click on a registry row unregisters it (after message 2).
TEST_F(DfDialogs, DoubleClickOnARegistryRowUnregistersIt) {
    writeBytes(dev + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    setDir("ZJQ0", dev);
    registerDevice("ZJQ0", "ZJQ0F0103", "DF0103.ZJQ");
    CDeviceFileSetupDlg dlg;
    open(dlg);
    HWND list = item(dlg, IDC_REG_LIST);
    ASSERT_EQ(rows(dlg, IDC_REG_LIST), 1);
    // The script must be in place before the double-click, because the question appears while that
    // message is being handled.
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    selectRow(dlg.m_hWnd, list, IDC_REG_LIST, 0);
    EXPECT_TRUE(IsWindowEnabled(item(dlg, IDC_UNREGISTER)));
    // A plain NMHDR carries no row number, so the row has to be selected beforehand.
    NMHDR hdr{list, UINT_PTR(IDC_REG_LIST), NM_DBLCLK};
    SendMessageA(dlg.m_hWnd, WM_NOTIFY, IDC_REG_LIST, reinterpret_cast<LPARAM>(&hdr));
    mvxtest::pumpUntil([&] { return rows(dlg, IDC_REG_LIST) == 0; });
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, dfString(IDS_ASK_UNREGISTER));
    // The value is gone but the series key remains; the device file itself also stays on disk.
    EXPECT_EQ(value("ZJQ0.DEV", "ZJQ0F0103"), "(none)");
    EXPECT_TRUE(fs::exists(dev + "/DF0103.ZJQ"));
    dlg.DestroyWindow();
}

// F1 and Help open "devsetup.CHM" beside the program; without the file,
// message 22 after its path.
TEST_F(DfDialogs, HelpOpensTheHelpFileBesideTheProgram) {
    CDeviceFileSetupDlg dlg;
    open(dlg);
    const std::string chm = base + "/devsetup.CHM";
    // Forgets help calls recorded earlier, so that the count below covers this test alone.
    MvxClearHelpCalls();
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        dlg.Help();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, chm + " " + dfString(IDS_HELP_MISSING));
    }
    // One byte is enough, since only the file's presence matters here.
    writeBytes(chm, {'h'});
    dlg.Help();
    mvxtest::key(item(dlg, IDC_SRC_LIST), VK_F1);
    const auto calls = MvxHelpCalls();
    // One call from Help() and one from F1. The first Help(), made while the file was missing,
    // showed its message and recorded none.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].api, "HtmlHelpA");
    EXPECT_EQ(calls[0].file, chm);
    EXPECT_EQ(calls[1].file, chm);
    dlg.DestroyWindow();
}

class DfChangeDir : public DfDialogs {
  protected:
    // Names the target folder without creating it; only the test of the overwrite dialog puts a
    // file there beforehand.
    std::string newDir() { return base + "/new"; }
};

// The folder already registered moves nothing; full-path values become bare
// names. "All" moves every series' files (and their companions) into the
// one folder and gives each key that "Dir"; a full-path value outside
// "Dir" is moved and rewritten.
TEST_F(DfChangeDir, MovesRegisteredFilesAndRewritesTheRegistry) {
    const std::string other = base + "/other";
    writeBytes(dev + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    writeBytes(dev + "/G0103.ZJQ", {'g'});
    writeBytes(other + "/DR1021.ZJQ", deviceFile("ZJQ0R1021", 11, 0x102));
    writeBytes(dev + "/DS0001.ZJQ", deviceFile("ZJQ0S0001", 9, 0x100));
    setDir("ZJQ0", dev);
    // The three series cover the three forms of a value: a full path inside "Dir" (ZJQ0), a full
    // path outside it (ZJQ0R) and a bare name (ZJQ0S).
    registerDevice("ZJQ0", "ZJQ0F0103", dev + "/DF0103.ZJQ");
    setDir("ZJQ0R", dev);
    registerDevice("ZJQ0R", "ZJQ0R1021", other + "/DR1021.ZJQ");
    setDir("ZJQ0S", dev);
    registerDevice("ZJQ0S", "ZJQ0S0001", "DS0001.ZJQ");

    // Target and present "Dir" are the same, so the only change expected is the value, from dev +
    // "/DF0103.ZJQ" to "DF0103.ZJQ".
    dfChangeDirectory(HWND(), "ZJQ0", dev);
    EXPECT_EQ(value("ZJQ0.DEV", "ZJQ0F0103"), "DF0103.ZJQ");
    EXPECT_TRUE(fs::exists(dev + "/DF0103.ZJQ"));
    EXPECT_TRUE(fs::exists(dev + "/G0103.ZJQ"));

    dfChangeDirectory(HWND(), "All", newDir());
    for (const char* s : {"ZJQ0.DEV", "ZJQ0R.DEV", "ZJQ0S.DEV"})
        EXPECT_EQ(value(s, "Dir"), newDir()) << s;
    EXPECT_EQ(value("ZJQ0R.DEV", "ZJQ0R1021"), "DR1021.ZJQ");
    for (const char* f : {"DF0103.ZJQ", "DR1021.ZJQ", "DS0001.ZJQ", "G0103.ZJQ"}) {
        EXPECT_TRUE(fs::exists(newDir() + "/" + f)) << f;
    }
    // Gone from the old folders, the companion G0103 included: the files were moved, not just
    // copied.
    EXPECT_FALSE(fs::exists(dev + "/DF0103.ZJQ"));
    EXPECT_FALSE(fs::exists(other + "/DR1021.ZJQ"));
    EXPECT_FALSE(fs::exists(dev + "/G0103.ZJQ"));
}

// A failed copy shows message 12 once; that key still gets the new "Dir",
// the keys after it do not.
TEST_F(DfChangeDir, AFailedCopyReportsOnceAndEnds) {
    setDir("ZJQ0", dev);
    registerDevice("ZJQ0", "ZJQ0F0103", "DF0103.ZJQ"); // the file is missing
    // This file is missing too. If the work went on after the first failure, a second message
    // would appear and the count of 1 below would fail.
    registerDevice("ZJQ0", "ZJQ0F0148", "DF0148.ZJQ");
    setDir("ZJQ0R", dev);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    dfChangeDirectory(HWND(), "All", newDir());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, dfString(IDS_CHANGE_FAILED));
    EXPECT_EQ(value("ZJQ0.DEV", "Dir"), newDir());
    // ZJQ0R comes after ZJQ0, where the copy failed, so it keeps the old folder.
    EXPECT_EQ(value("ZJQ0R.DEV", "Dir"), dev);
}

// Cancel in the overwrite dialog: the rest goes on with mode -2, a file is
// copied only where the new folder lacks it and nothing is deleted. The
// dialog opens with the choices of its previous showing.
TEST_F(DfChangeDir, AfterACancelOnlyMissingFilesAreCopied) {
    // DF0103 exists in both folders with different versions, 0x100 here and 0x120 in the target,
    // which brings up the overwrite dialog. DF0148 exists only here and needs no question.
    writeBytes(dev + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x100));
    writeBytes(dev + "/DF0148.ZJQ", deviceFile("ZJQ0F0148", 0, 0x110));
    writeBytes(newDir() + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x120));
    setDir("ZJQ0", dev);
    registerDevice("ZJQ0", "ZJQ0F0103", "DF0103.ZJQ");
    registerDevice("ZJQ0", "ZJQ0F0148", "DF0148.ZJQ");
    // Stand for the choices of an earlier showing; the timer below reads them back as the checked
    // Always and Same buttons.
    dfOverwriteChoice = 1;
    dfRemainingChoice = 1;
    // Static because the timer callback is a plain function pointer and its lambda can capture
    // nothing.
    static bool always, same;
    static int asked;
    asked = 0;
    // dfChangeDirectory does not return while the overwrite dialog is open, so the timer, run by
    // the dialog's own message loop, has to look at it and close it.
    const UINT_PTR timer = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND dlg = GetActiveWindow();
        // Despite its name this holds the Always button; finding it is how the callback recognises
        // the overwrite dialog. The asked counter keeps later ticks from acting twice.
        HWND cancel = dlg ? mvxtest::findById(dlg, IDC_OW_ALWAYS) : HWND();
        if (!cancel || !IsWindowVisible(dlg) || asked) return;
        ++asked;
        always = mvxtest::shownChecked(mvxtest::findById(dlg, IDC_OW_ALWAYS));
        same = mvxtest::shownChecked(mvxtest::findById(dlg, IDC_OW_SAME));
        mvxtest::click(mvxtest::findById(dlg, IDCANCEL));
    });
    dfChangeDirectory(HWND(), "ZJQ0", newDir());
    KillTimer(HWND(), timer);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(always);
    EXPECT_TRUE(same);
    // The target keeps its own version 0x120, so the older file did not replace it.
    EXPECT_EQ(readBytes(newDir() + "/DF0103.ZJQ"), deviceFile("ZJQ0F0103", 0, 0x120));
    EXPECT_TRUE(fs::exists(newDir() + "/DF0148.ZJQ"));
    EXPECT_TRUE(fs::exists(dev + "/DF0103.ZJQ"));
    EXPECT_TRUE(fs::exists(dev + "/DF0148.ZJQ"));
    // Cancel holds back files, not the registry: the series still gets the new folder.
    EXPECT_EQ(value("ZJQ0.DEV", "Dir"), newDir());
}

// The dialog lists "All" and the series; "All" shows the root's DEV folder,
// a series its "Dir".
TEST_F(DfChangeDir, DialogShowsTheSeriesFolders) {
    setDir("ZJQ0", dev);
    registerDevice("ZJQ0", "ZJQ0F0103", "DF0103.ZJQ");
    static std::string first, second;
    static int count;
    // DoModal blocks the test, so this callback makes the whole visit: it reads the folder shown
    // for "All", switches to the series, reads again and cancels. A nonzero count marks the visit
    // as done.
    const UINT_PTR timer = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND dlg = GetActiveWindow();
        HWND list = dlg ? mvxtest::findById(dlg, IDC_CD_SERIES) : HWND();
        if (!list || !IsWindowVisible(dlg) || count) return;
        count = int(SendMessageA(list, CB_GETCOUNT, 0, 0));
        first = mvxtest::shown(mvxtest::findById(dlg, IDC_CD_DIRECTORY));
        SendMessageA(list, CB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_CD_SERIES, CBN_SELCHANGE), LPARAM(list.v));
        second = mvxtest::shown(mvxtest::findById(dlg, IDC_CD_DIRECTORY));
        mvxtest::grab(dlg, "devsetup_change_dir.png");
        mvxtest::click(mvxtest::findById(dlg, IDCANCEL));
    });
    CChangeDirDlg dlg;
    dlg.m_rootDir = tools;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    KillTimer(HWND(), timer);
    // "All" plus ZJQ0, the one series registered here.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, tools + "/DEV");
    EXPECT_EQ(second, dev);
}

// The worker's steps show; Cancel (and Escape) only raise the flag, the
// dialog stays until the worker ends.
TEST_F(DfDialogs, CopyProgressEndsOnlyWithTheWorker) {
    // Shared between the worker and the timer callback, hence atomic; static because that callback
    // cannot capture. Both are reset below in case the test runs more than once in a process.
    static std::atomic<bool> release{false};
    static std::atomic<int> seenCancel{0};
    release = false;
    seenCancel = 0;
    // The worker clears the cancel flag, posts step 3 with its text, then holds the copy open
    // until the timer callback releases it. Only then does it record the flag, so the cancel must
    // have arrived while it was still working.
    CCopyProgressDlg dlg(nullptr, 10, [](HWND wnd) {
        dfCopyCancel = 0;
        dfPostCopyProgress(wnd, 3, "/cd/DF0103.ZJQ\n/dev/DF0103.ZJQ");
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seenCancel = dfCopyCancel.load();
    });
    static CCopyProgressDlg* self;
    static std::string text;
    static int phase;
    self = &dlg;
    phase = 0;
    // Phase 0 waits until the bar shows 3, which proves the posted step was handled, then presses
    // Cancel and Escape. Phase 1, on a later tick, finds the dialog still open and releases the
    // worker. Phase 2 does nothing more.
    const UINT_PTR timer = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (!self->m_hWnd || !IsWindowVisible(self->m_hWnd)) return;
        HWND bar = mvxtest::findById(self->m_hWnd, IDC_COPY_BAR);
        if (phase == 0 && SendMessageA(bar, PBM_GETPOS, 0, 0) == 3) {
            text = mvxtest::shown(mvxtest::findById(self->m_hWnd, IDC_COPY_TEXT));
            mvxtest::grab(self->m_hWnd, "devsetup_copy_progress.png");
            mvxtest::click(mvxtest::findById(self->m_hWnd, IDC_COPY_CANCEL));
            mvxtest::key(self->m_hWnd, VK_ESCAPE);
            // Leaving the check to the next tick gives the message loop the chance to carry out a
            // close, if either key had asked for one.
            phase = 1;
        } else if (phase == 1) {
            phase = 2;
            EXPECT_TRUE(IsWindowVisible(self->m_hWnd));
            release = true;
        }
    });
    // The result is IDOK even after Cancel; only dfCopyCancel tells that the user gave up.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    KillTimer(HWND(), timer);
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(seenCancel.load(), 1);
    EXPECT_EQ(text, "/cd/DF0103.ZJQ\n/dev/DF0103.ZJQ");
}

// The version box reads the same text in both languages; the agreement's
// close box counts as Don't Agree.
TEST_F(DfDialogs, VersionBoxAndAgreement) {
    std::string shown[2];
    for (int lang : {0, 1}) {
        dfLangOffset = lang * 10000;
        CVersionDlg dlg;
        // Unlike the main dialog, the same template ID is passed for both languages.
        ASSERT_TRUE(dlg.Create(UINT(IDD_VERSION)));
        shown[lang] = mvxtest::shown(mvxtest::findById(dlg.m_hWnd, IDC_VERSION_TEXT));
        EXPECT_FALSE(IsWindowVisible(mvxtest::findById(dlg.m_hWnd, IDC_COPYRIGHT)));
        dlg.DestroyWindow();
    }
    char self[4096] = "";
    // A null module means the running program, so the expected text comes from the version data of
    // the test executable itself.
    GetModuleFileNameA(nullptr, self, sizeof self);
    EXPECT_EQ(shown[0], dfVersionString(self, "Comments"));
    EXPECT_EQ(shown[0], shown[1]);

    for (int lang : {0, 1}) {
        dfLangOffset = lang * 10000;
        static std::string text;
        CAgreementDlg agree;
        agree.m_text = "Terms\r\nof use";
        const UINT_PTR timer = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND dlg = GetActiveWindow();
            HWND edit = dlg ? mvxtest::findById(dlg, IDC_AGREEMENT_TEXT) : HWND();
            if (!edit || !IsWindowVisible(dlg)) return;
            text = mvxtest::shown(edit);
            // Posted rather than sent, so the dialog closes from its own loop after this callback
            // has returned.
            PostMessageA(dlg, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(agree.DoModal(), IDCANCEL);
        KillTimer(HWND(), timer);
        EXPECT_NE(text.find("Terms"), std::string::npos);
    }
}

// No block, a handle of 0, and a block too short: nothing is posted; a
// handle there gets 0x9E0.
TEST_F(DfDialogs, ProjectManagerNotice) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PmTest";
    RegisterClassA(&wc);
    // A message-only window can receive posted messages without ever being shown.
    HWND pm = CreateWindowExA(0, "PmTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pm);
    MSG m;
    // Empties the queue, so that any message found later was posted by dfNotifyProjectManager.
    while (PeekMessageA(&m, pm, 0, 0, PM_REMOVE)) {
    }
    dfNotifyProjectManager(); // no block
    EXPECT_FALSE(PeekMessageA(&m, pm, 0, 0, PM_REMOVE));
    struct Case {
        DWORD size;
        uint32_t handle;
        bool posted;
    } cases[] = {{512, 0, false}, {200, pm.v, false}, {512, pm.v, true}};
    for (const Case& c : cases) {
        // The block is found by its name, so it has to stay open while dfNotifyProjectManager
        // runs.
        HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, c.size,
                                        kDfPmBlock);
        ASSERT_TRUE(map);
        auto* v = static_cast<uint8_t*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_TRUE(v);
        // The handle is written only where all 4 of its bytes fit into the block.
        if (c.size >= kDfPmHwndOffset + 4) memcpy(v + kDfPmHwndOffset, &c.handle, 4);
        dfNotifyProjectManager();
        const bool got = PeekMessageA(&m, pm, 0, 0, PM_REMOVE);
        EXPECT_EQ(got, c.posted) << c.size << " " << c.handle;
        if (got) {
            EXPECT_EQ(m.message, kDfPmChanged);
        }
        // Both steps are needed in every pass. A named mapping lives as long as a view or handle
        // to it remains, and the next CreateFileMappingA would then return the old block with its
        // old size.
        UnmapViewOfFile(v);
        CloseHandle(map);
    }
    DestroyWindow(pm);
}

// The system menu's added item 16 opens the version box.
TEST_F(DfDialogs, SystemMenuItemOpensTheVersionBox) {
    writeBytes(dev + "/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    CDeviceFileSetupDlg dlg;
    open(dlg);
    // FALSE returns the dialog's own copy of the menu with the added item; TRUE would reset it to
    // the standard one.
    HMENU sys = GetSystemMenu(dlg.m_hWnd, FALSE);
    char text[128] = "";
    ASSERT_GT(GetMenuStringA(sys, IDM_ABOUT, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::string(text), dfString(IDS_ABOUT_ITEM));
    static std::string caption;
    caption.clear();
    const UINT_PTR timer = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND box = GetActiveWindow();
        if (!box || !mvxtest::findById(box, IDC_VERSION_TEXT) || !caption.empty()) return;
        caption = mvxtest::shown(box);
        char buf[128] = "";
        GetWindowTextA(box, buf, sizeof buf);
        caption = buf;
        mvxtest::click(mvxtest::findById(box, IDOK));
    });
    // Does not return until the version box is closed, which the timer callback does by clicking
    // OK. The caption it stores also stops further ticks from acting.
    SendMessageA(dlg.m_hWnd, WM_SYSCOMMAND, IDM_ABOUT, 0);
    KillTimer(HWND(), timer);
    EXPECT_EQ(caption, "Version Information");
    dlg.DestroyWindow();
}
