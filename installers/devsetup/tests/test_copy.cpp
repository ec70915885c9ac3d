#include "df_fixture.h"
#include "overwrite_dlg.h"

#include <instfolder.h>

#include <guitest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

using namespace dftest;
namespace fs = std::filesystem;

namespace {

DfVersion versionOf(const std::vector<uint8_t>& bytes, time_t t = 0) {
    struct stat st {};
    st.st_mtime = t;
    DfVersion v;
    dfReadVersion(bytes, st, v);
    return v;
}

} // namespace

class DfCopy : public DfTest {
  protected:
    void SetUp() override {
        DfTest::SetUp();
        src = base + "/src";
        dst = base + "/dst";
        fs::create_directories(src);
        fs::create_directories(dst);
    }
    std::string src, dst;
};

// Which of two files is newer decides a copy in mode 1.
TEST_F(DfCopy, VersionsAndCopyingTable) {
    struct Side {
        int version;
        const char* edition;
    };
    struct Case {
        const char* name;
        Side from, over;
        bool newer;
    } cases[] = {
        {"V3.10 over E3.10a", {0x310, "none"}, {0x310, "a"}, true},
        {"E3.10a over V3.10", {0x310, "a"}, {0x310, "none"}, true},
        {"E3.10a over E3.10b", {0x310, "a"}, {0x310, "b"}, false},
        {"E3.10B over E3.10a", {0x310, "B"}, {0x310, "a"}, true},
        {"V3.10 over V3.10", {0x310, "none"}, {0x310, "none"}, false},
        {"V3.11 over E3.10z", {0x311, "none"}, {0x310, "z"}, true},
        {"V3.09 over V3.10", {0x309, "none"}, {0x310, "none"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto from = deviceFile("ZJQ0F0103", 0, c.from.version, c.from.edition);
        const auto over = deviceFile("ZJQ0F0103", 0, c.over.version, c.over.edition);
        EXPECT_EQ(dfIsNewer(versionOf(from), versionOf(over)), c.newer ? 1 : 0);
        writeBytes(src + "/df0103.zjq", from);
        writeBytes(dst + "/df0103.zjq", over);
        EXPECT_EQ(dfCopyFile(HWND(), "df0103.zjq", src, dst, kDfNewer), kDfNewer);
        EXPECT_EQ(readBytes(dst + "/df0103.zjq"), c.newer ? from : over);
    }
    EXPECT_EQ(versionOf(deviceFile("ZJQ0F0103", 0, 0x3AB, "b")).text, "E3.ABb");

    // Other files by their modification time; a device file over one by
    // its version text against the date.
    const std::vector<uint8_t> plain = {'t', 'e', 'x', 't'};
    EXPECT_EQ(dfIsNewer(versionOf(plain, 2000000000), versionOf(plain, 1900000000)), 1);
    EXPECT_EQ(dfIsNewer(versionOf(plain, 1900000000), versionOf(plain, 2000000000)), 0);
    EXPECT_EQ(dfIsNewer(versionOf(plain, 1900000000), versionOf(plain, 1900000000)), 0);
    EXPECT_EQ(dfIsNewer(versionOf(deviceFile("ZJQ0F0103", 0, 0x100)), versionOf(plain, 0)), 1);
    // A file too short for the version fields is not a device file.
    auto cut = deviceFile("ZJQ0F0103", 0, 0x100);
    cut.resize(42);
    EXPECT_EQ(versionOf(cut).isDevFile, 0);
}

TEST_F(DfCopy, OverwriteModesTable) {
    const auto older = deviceFile("ZJQ0F0103", 0, 0x100);
    const auto newer = deviceFile("ZJQ0F0103", 0, 0x110);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* there; // null: absent
        const std::vector<uint8_t>* incoming;
        int mode, result;
        bool copied;
    } cases[] = {
        {"newer only, incoming newer", &older, &newer, kDfNewer, kDfNewer, true},
        {"newer only, incoming older", &newer, &older, kDfNewer, kDfNewer, false},
        {"always, incoming older", &newer, &older, kDfAlways, kDfAlways, true},
        {"never", &older, &newer, kDfNever, kDfNever, false},
        {"after a cancel", &older, &newer, kDfCancelled, kDfCancelled, false},
        {"never, absent", nullptr, &newer, kDfNever, kDfNever, true},
        {"after a cancel, absent", nullptr, &newer, kDfCancelled, kDfCancelled, true},
        {"ask, absent", nullptr, &newer, kDfAsk, kDfAsk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dst + "/f.zjq");
        if (c.there) writeBytes(dst + "/f.zjq", *c.there);
        writeBytes(src + "/f.zjq", *c.incoming);
        EXPECT_EQ(dfCopyFile(HWND(), "f.zjq", src, dst, c.mode), c.result);
        EXPECT_EQ(readBytes(dst + "/f.zjq"), c.copied ? *c.incoming : *c.there);
    }
    // Nothing but the file is left in the folder.
    EXPECT_EQ(dfMatchFiles(dst, "*"), std::vector<std::string>{"f.zjq"});
    EXPECT_TRUE(dfMatchFiles(dst, ".*").empty());
}

TEST_F(DfCopy, ACopyKeepsTimesIsWritableAndMakesItsFolder) {
    writeBytes(src + "/df0103.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    setTime(src + "/df0103.zjq", 1700000000);
    chmod((src + "/df0103.zjq").c_str(), 0444);
    const std::string deep = base + "/New Tools/Dev Files";
    ASSERT_EQ(dfCopyFile(HWND(), "df0103.zjq", src, deep, kDfNewer), kDfNewer);
    struct stat st {};
    ASSERT_EQ(stat((deep + "/df0103.zjq").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(st.st_mtime, 1700000000);
    EXPECT_TRUE(fs::is_directory(base + "/New Tools/Dev Files")); // the case kept

    // A name as long as the file system allows.
    const std::string longName = std::string(251, 'd') + ".zjq";
    writeBytes(src + "/" + longName, {7});
    EXPECT_EQ(dfCopyFile(HWND(), longName, src, dst, kDfNewer), kDfNewer);
    EXPECT_EQ(readBytes(dst + "/" + longName), std::vector<uint8_t>{7});

    // A folder in the way of the path cannot be made.
    writeBytes(base + "/plainfile", {1});
    EXPECT_EQ(dfMakeDirs(base + "/plainfile/sub"), 0);
    EXPECT_EQ(dfCopyFile(HWND(), "df0103.zjq", src, base + "/plainfile/sub", kDfNewer), kDfFailed);
    // A missing source fails.
    EXPECT_EQ(dfCopyFile(HWND(), "none.zjq", src, dst, kDfNewer), kDfFailed);
}

// The existing-file path is compared with and replaced.
TEST_F(DfCopy, AnExistingFileElsewhereIsReplaced) {
    const auto newer = deviceFile("ZJQ0F0103", 0, 0x110);
    writeBytes(src + "/df0103.zjq", newer);
    writeBytes(base + "/old/DF0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x100));
    EXPECT_EQ(dfCopyFile(HWND(), "df0103.zjq", src, dst, kDfNewer, base + "/old/DF0103.ZJQ"),
              kDfNewer);
    EXPECT_EQ(readBytes(dst + "/df0103.zjq"), newer);
    EXPECT_FALSE(fs::exists(base + "/old/DF0103.ZJQ"));

}

// When the file to be replaced cannot be deleted both files stay as they
// were: a file in a read-only folder, or for the super-user a file of /proc.
TEST_F(DfCopy, AnUndeletableExistingFileStays) {
    writeBytes(src + "/df0103.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    std::string locked = "/proc/version";
    if (geteuid() != 0) {
        locked = base + "/locked/DF0103.ZJQ";
        writeBytes(locked, deviceFile("ZJQ0F0103", 0, 0x100));
        chmod((base + "/locked").c_str(), 0555);
    }
    EXPECT_EQ(dfCopyFile(HWND(), "df0103.zjq", src, dst, kDfAlways, locked), kDfFailed);
    chmod((base + "/locked").c_str(), 0755);
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(dst + "/df0103.zjq"));
    EXPECT_TRUE(dfMatchFiles(dst, ".*").empty());
}

// A write that fails half-way (the file-size limit of a child process)
// leaves neither the file nor a piece of it, and the old file in place.
TEST_F(DfCopy, AFailedWriteLeavesNoPartialFile) {
    std::vector<uint8_t> big = deviceFile("ZJQ0F0103", 0, 0x110);
    big.resize(64 * 1024, 0x55);
    writeBytes(src + "/big.zjq", big);
    const auto old = deviceFile("ZJQ0F0103", 0, 0x100);
    writeBytes(dst + "/big.zjq", old);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {
            4096, 4096
        };
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(dfCopyFile(HWND(), "big.zjq", src, dst, kDfAlways) == kDfFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(dst + "/big.zjq"), old);
    EXPECT_EQ(dfMatchFiles(dst, "*"), std::vector<std::string>{"big.zjq"});
    EXPECT_TRUE(dfMatchFiles(dst, ".*").empty());
}

// Mode 0 asks; "Not overwrite" with "Same setting" leaves this file and
// hands on mode 3, so the next file is not asked about.
TEST_F(DfCopy, AskingWithSameSettingNotOverwriteGivesModeThree) {
    mvxtest::startGui();
    const auto older = deviceFile("ZJQ0F0103", 0, 0x100);
    for (const char* n : {"a.zjq", "b.zjq"}) {
        writeBytes(dst + "/" + n, deviceFile("ZJQ0F0103", 0, 0x110, "a"));
        writeBytes(src + "/" + n, older);
    }
    static std::string message, file, source, destination;
    static int asked;
    asked = 0;
    const UINT_PTR timer = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND dlg = GetActiveWindow();
        HWND no = dlg ? mvxtest::findById(dlg, IDC_OW_NOT) : HWND();
        if (!no || !IsWindowVisible(dlg) || asked) return;
        ++asked;
        mvxtest::grab(dlg, "devsetup_overwrite.png");
        message = mvxtest::shown(mvxtest::findById(dlg, IDC_OW_MESSAGE));
        file = mvxtest::shown(mvxtest::findById(dlg, IDC_OW_FILE));
        source = mvxtest::shown(mvxtest::findById(dlg, IDC_OW_SOURCE));
        destination = mvxtest::shown(mvxtest::findById(dlg, IDC_OW_DESTINATION));
        mvxtest::click(no);
        mvxtest::click(mvxtest::findById(dlg, IDC_OW_SAME));
        mvxtest::click(mvxtest::findById(dlg, IDOK));
    });
    int mode = dfCopyFile(HWND(), "a.zjq", src, dst, kDfAsk);
    EXPECT_EQ(mode, kDfNever);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(message, dfString(IDS_NEWER_THERE));
    EXPECT_EQ(file, dst + "/a.zjq");
    EXPECT_EQ(source, "V1.00 ");
    EXPECT_EQ(destination, "E1.10a");
    EXPECT_EQ(dfOverwriteChoice, 2);
    EXPECT_EQ(dfRemainingChoice, 1);
    mode = dfCopyFile(HWND(), "b.zjq", src, dst, mode);
    EXPECT_EQ(mode, kDfNever);
    EXPECT_EQ(asked, 1);
    KillTimer(HWND(), timer);
    EXPECT_EQ(readBytes(dst + "/a.zjq"), deviceFile("ZJQ0F0103", 0, 0x110, "a"));
    EXPECT_EQ(readBytes(dst + "/b.zjq"), deviceFile("ZJQ0F0103", 0, 0x110, "a"));
}

TEST_F(DfCopy, PackageCopiesAreArchivedOnce) {
    const auto dev = deviceFile("ZJQ0F0103", 0, 0x110);
    writeBytes(src + "/df0103.zjq", dev);
    writeBytes(src + "/G0103.ZJQ", {'g', 'd'});
    writeBytes(src + "/sub/C0103.ZJQ", {'c'});
    DfArchivePackage pkg;
    pkg.series = "ZJQ0";
    pkg.files = {{"DEVICE", "df0103.zjq"}, {"MICRO", "G0103.ZJQ"}};
    pkg.values = {{"ZJQ0F0148", "df0148.zjq"}, {"ZJQ0F0103", "DF0103.ZJQ"}};
    DfArchiveArgs args;
    args.package = &pkg;
    args.ownName = "df0103.zjq";
    args.kindFile = "G0103.ZJQ";
    ASSERT_EQ(dfCopyFileArchive(HWND(), "df0103.zjq", src, dst, kDfNewer, {}, args), kDfNewer);
    const std::string arc = dfArchiveRoot() + "/ZJQ0/ZJQ0F0103";
    EXPECT_EQ(readBytes(arc + "/V1.10/df0103.zjq"), dev);
    EXPECT_EQ(readBytes(arc + "/DATAFILE/G0103.ZJQ"), (std::vector<uint8_t>{'g', 'd'}));

    // A section folder with a companion file.
    args.sectionFolder = "EXT";
    args.companionSource = "sub/C0103.ZJQ";
    fs::remove(dst + "/df0103.zjq");
    ASSERT_EQ(dfCopyFileArchive(HWND(), "df0103.zjq", src, dst, kDfNewer, {}, args), kDfNewer);
    EXPECT_TRUE(fs::exists(arc + "/EXT/V1.10/df0103.zjq"));
    EXPECT_EQ(readBytes(arc + "/EXT/DATAFILE/C0103.ZJQ"), std::vector<uint8_t>{'c'});
    args.sectionFolder.clear();
    args.companionSource.clear();

    // Copied from inside the archive: not archived again.
    fs::remove_all(arc + "/DATAFILE");
    const std::string other = base + "/other";
    ASSERT_EQ(dfCopyFileArchive(HWND(), "df0103.zjq", arc + "/V1.10", other, kDfNewer, {}, args),
              kDfNewer);
    EXPECT_TRUE(fs::exists(other + "/df0103.zjq"));
    EXPECT_FALSE(fs::exists(arc + "/DATAFILE"));

    // Mode 3 with the destination absent copies, stays 3 and archives nothing.
    fs::remove_all(dfArchiveRoot());
    const std::string third = base + "/third";
    EXPECT_EQ(dfCopyFileArchive(HWND(), "df0103.zjq", src, third, kDfNever, {}, args), kDfNever);
    EXPECT_TRUE(fs::exists(third + "/df0103.zjq"));
    EXPECT_FALSE(fs::exists(dfArchiveRoot()));

    // A device name from the package that leads out of the archive is refused.
    DfArchivePackage bad = pkg;
    bad.values = {{"../../../escape", "df0103.zjq"}};
    DfArchiveArgs badArgs = args;
    badArgs.package = &bad;
    EXPECT_EQ(dfCopyFileArchive(HWND(), "df0103.zjq", src, base + "/fifth", kDfNewer, {}, badArgs),
              kDfFailed);
    EXPECT_FALSE(fs::exists(dfArchiveRoot()));
    EXPECT_FALSE(fs::exists(base + "/data/escape"));

    // A missing MICRO file of the package fails the copy, the file stays in place.
    fs::remove(src + "/G0103.ZJQ");
    const std::string fourth = base + "/fourth";
    EXPECT_EQ(dfCopyFileArchive(HWND(), "df0103.zjq", src, fourth, kDfNewer, {}, args), kDfFailed);
    EXPECT_TRUE(fs::exists(fourth + "/df0103.zjq"));
}

TEST_F(DfCopy, MovingAndCopyingBatches) {
    writeBytes(src + "/G0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    writeBytes(src + "/g0148.zjq", deviceFile("ZJQ0F0148", 0, 0x100));
    writeBytes(src + "/other.txt", {'x'});
    writeBytes(dst + "/g0148.zjq", deviceFile("ZJQ0F0148", 0, 0x100));
    // Newer only: the one copied and the one not newer leave their source.
    EXPECT_EQ(dfMoveFiles(src, dst, kDfNewer, src + "/G*.ZJQ"), kDfNewer);
    EXPECT_FALSE(fs::exists(src + "/G0103.ZJQ"));
    EXPECT_TRUE(fs::exists(dst + "/G0103.ZJQ"));
    EXPECT_FALSE(fs::exists(src + "/g0148.zjq"));
    EXPECT_TRUE(fs::exists(src + "/other.txt"));
    // Mode 3 copies what is missing and keeps every source.
    EXPECT_EQ(dfMoveFiles(src, dst, kDfNever, src + "/*.TXT"), kDfNever);
    EXPECT_TRUE(fs::exists(dst + "/other.txt"));
    EXPECT_TRUE(fs::exists(src + "/other.txt"));
    EXPECT_EQ(dfMoveFiles(src, dst, kDfAlways, src + "/*.none"), kDfAlways);

    // A failure asks message 7: OK goes on, Cancel stops.
    fs::create_directories(dst + "/a1.zjq"); // a folder where the file would go
    writeBytes(src + "/a1.zjq", {1});
    writeBytes(src + "/a2.zjq", {2});
    {
        mvxtest::startGui();
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dfCopyFiles(src, dst, kDfNewer, "A*.ZJQ", 1), 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, dst + "/a1.zjq\n\n" + dfString(IDS_COPY_FAILED));
        EXPECT_EQ(boxes.shown()[0].caption, "devsetup");
        EXPECT_TRUE(fs::exists(dst + "/a2.zjq"));
    }
    {
        fs::remove(dst + "/a2.zjq");
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        EXPECT_EQ(dfCopyFiles(src, dst, kDfNewer, src + "/a*.zjq", 0), 0);
        EXPECT_FALSE(fs::exists(dst + "/a2.zjq"));
    }
}

// A file too large to hold in memory is a failed copy, not the end of the
// program.
TEST_F(DfCopy, AFileTooLargeForMemoryFailsTheCopy) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer ends the program on a failed allocation";
#endif
#endif
    writeBytes(src + "/huge.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    ASSERT_EQ(truncate((src + "/huge.zjq").c_str(), off_t(1) << 40), 0); // sparse, 1 TB
    EXPECT_EQ(dfCopyFile(HWND(), "huge.zjq", src, dst, kDfAlways), kDfFailed);
    EXPECT_FALSE(fs::exists(dst + "/huge.zjq"));
}

// A move whose destination is the source folder itself (as spelt, or by
// another path) keeps every file.
TEST_F(DfCopy, MovingIntoTheSameFolderKeepsTheFiles) {
    writeBytes(src + "/G0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
    fs::create_directory_symlink(src, base + "/link");
    for (const std::string& to : {src, src + "/", base + "/link"})
        for (int mode : {kDfNewer, kDfAlways}) {
            dfMoveFiles(src, to, mode, src + "/G*.ZJQ");
            EXPECT_TRUE(fs::exists(src + "/G0103.ZJQ")) << to << " " << mode;
            writeBytes(src + "/G0103.ZJQ", deviceFile("ZJQ0F0103", 0, 0x110));
        }
}

// The folder dialog opens on the initial folder and shows the selected path
// in its status line.
TEST_F(DfCopy, BrowsingForAFolder) {
    mvxtest::startGui();
    fs::create_directories(base + "/pick/DEV Files");
    mvxtest::BoxScript script;
    static std::string status, title;
    script.act([](HWND dlg) {
        title = mvxtest::shown(GetDlgItem(dlg, stc1));
        status = mvxtest::shown(GetDlgItem(dlg, stc2));
        HWND list = GetDlgItem(dlg, lst1);
        SendMessageA(list, LB_SETCURSEL, 1, 0); // "..", "DEV Files"
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK), static_cast<LPARAM>(list.v));
        return IDOK;
    });
    const char* chosen = dfBrowseFolder(HWND(), "Select new Device File directory.",
                                        (base + "/pick").c_str());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::string(chosen), base + "/pick/DEV Files");
    EXPECT_EQ(title, "Select new Device File directory.");
    EXPECT_EQ(status, base + "/pick");
    script.answer(IDCANCEL);
    EXPECT_EQ(dfBrowseFolder(HWND(), "t", base.c_str()), nullptr);
}
