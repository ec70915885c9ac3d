/*
 * Registers, moves and unregisters device files against a registry kept in a file, and checks the
 * values, the copied files and the message boxes. fresh() gives a test its own registry file, root
 * key and tools folder, and returns the context that the register calls work with. Device files
 * are built in memory and written to a foreign folder, which leads to a copy, or to the series
 * folder, where they are registered in place. Scripted answers stand in for the user, and the
 * recorded boxes show which questions were asked. Two helper programs read the same registry from
 * outside this process.
 */
#include "df_fixture.h"
#include "dfregister.h"
#include "reg_fixture.h"

#include "res/devsetup_ids.h"
#include <guitest.h>

#include <cstdio>
#include <cstring>

using namespace dftest;
namespace fs = std::filesystem;

namespace {

// KEY is relative to kDfDidavoKey. "(no key)" means that the key itself is missing, "(none)" that
// the key exists without this value; the tests below depend on the difference.
std::string readValue(HKEY root, const std::string& key, const char* name) {
    return regtest::getText(std::string(kDfDidavoKey) + "\\" + key, name, root);
}

// Takes the full key, unlike readValue, so callers put kDfDidavoKey in front themselves.
void writeValue(HKEY root, const std::string& key, const char* name, const std::string& text) {
    regtest::setText(key, name, text, root);
}

// The lines a probe program prints.
std::string probe(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "(no probe)";
    std::string out;
    char line[4096];
    // A line longer than the buffer arrives in pieces, which are joined again here.
    while (fgets(line, sizeof line, p))
        out += line;
    pclose(p);
    return out;
}

// What the kernel's reader answers in a process of its own.
std::string kernelDeviceDir() {
    // The child process inherits MVX_REGISTRY, so it opens the registry file that fresh() chose
    // last.
    return probe(std::string(MVX_BIN_AT("/devsetup_dbdir")) + " 5");
}

// What the debugger's Configuration dialog reads, in a process of its own.
std::string guiDeviceFiles() {
    return probe(MVX_BIN_AT("/devsetup_guiprobe"));
}

} // namespace

class DfRegister : public DfTest {
  protected:
    void SetUp() override {
        DfTest::SetUp();
        mvxtest::startGui();
    }
    // A fresh registry file and tools root under ROOTKEY.
    DfRegContext fresh(const std::string& name, HKEY rootKey) {
        // A different name gives a different registry file, even within one test, so nothing
        // registered under an earlier name is visible.
        setenv("MVX_REGISTRY", (base + "/" + name + ".reg").c_str(), 1);
        dfRegRoot = rootKey;
        const std::string tools = base + "/" + name + "/Orq Tools";
        writeValue(rootKey, kDfSettingsKey, "RootDir", tools);
        DfRegContext ctx;
        ctx.ini = ini;
        // Read back through the program's own lookup instead of being assigned, which also checks
        // that dfRegRoot and the settings key agree.
        ctx.rootDir = dfRootDir();
        EXPECT_EQ(ctx.rootDir, tools);
        return ctx;
    }
};

// Two device files and one other file from a foreign folder, under either
// registry root: read back by the kernel in a process of its own.
TEST_F(DfRegister, AForeignFolderIsCopiedAndRegistered) {
    const std::string foreign = base + "/cd/Device Files";
    const auto v110 = deviceFile("ZJQ0F0103", 0, 0x110);
    const auto e110a = deviceFile("ZJQ0F0148", 0, 0x110, "a");
    writeBytes(foreign + "/df0103.zjq", v110);
    writeBytes(foreign + "/Df0148.ZJQ", e110a);
    writeBytes(foreign + "/readme.txt", {'r'});
    // A fixed old time, so the check on the copy shows that the file's time is kept and not set to
    // the time of copying.
    setTime(foreign + "/df0103.zjq", 1600000000);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const bool user = root == HKEY_CURRENT_USER;
        SCOPED_TRACE(user ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE");
        DfRegContext ctx = fresh(user ? "user" : "machine", root);
        mvxtest::BoxScript boxes;
        // The question about the foreign folder comes once for the whole command, not once per
        // file, while readme.txt is reported in both passes. That makes three boxes for three
        // files.
        boxes.answer(IDOK); // message 10, once
        boxes.answer(IDOK); // message 9 in pass 1
        boxes.answer(IDOK); // and in pass 2
        EXPECT_EQ(dfRegisterFiles(ctx, foreign, {"df0103.zjq", "Df0148.ZJQ", "readme.txt"}, true),
                  1);
        ASSERT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(boxes.shown()[0].text, foreign + "/df0103.zjq\n\n" + dfString(IDS_OTHER_DIRECTORY));
        EXPECT_EQ(boxes.shown()[1].text, foreign + "/readme.txt\n\n" + dfString(IDS_NOT_DEVICE_FILE));

        const std::string dev = ctx.rootDir + "/DEV";
        EXPECT_EQ(readBytes(dev + "/df0103.zjq"), v110);
        EXPECT_EQ(readBytes(dev + "/Df0148.ZJQ"), e110a);
        EXPECT_EQ(mtimeOf(dev + "/df0103.zjq"), 1600000000);
        EXPECT_FALSE(fs::exists(dev + "/readme.txt"));
        EXPECT_EQ(readValue(root, "ZJQ0.DEV", "Dir"), dev);
        EXPECT_EQ(readValue(root, "ZJQ0.DEV", "ZJQ0F0103"), "df0103.zjq");
        EXPECT_EQ(readValue(root, "ZJQ0.DEV", "ZJQ0F0148"), "Df0148.ZJQ");
        EXPECT_EQ(readValue(root, "ZJQ0.PM", "Dev"), "ZJQ0.DEV");
        EXPECT_EQ(readValue(root, "ZJQ0.PM", "Name"), "ZJQ0 Series");
        // "Dir" lies in the same key as the devices but is not listed as one, so the count is 2.
        EXPECT_EQ(dfSeriesDevices("ZJQ0").size(), 2u);
        EXPECT_EQ(dfIsRegistered(dev, "df0103.zjq"), 1);
        // The file name is compared with its case, and the next check shows that the folder has to
        // match as well.
        EXPECT_EQ(dfIsRegistered(dev, "DF0103.ZJQ"), 0);
        EXPECT_EQ(dfIsRegistered(foreign, "df0103.zjq"), 0);
        EXPECT_EQ(kernelDeviceDir(), "0 " + dev + "\n");
        // The debugger reads the machine's registrations only.
        if (!user) {
            EXPECT_EQ(guiDeviceFiles(), "dir " + dev + "\nZJQ0F0103 " + dev +
                                            "/df0103.zjq\nZJQ0F0148 " + dev + "/Df0148.ZJQ\n");
        }
        // Nothing under the other root.
        EXPECT_EQ(readValue(user ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, "ZJQ0.DEV", "Dir"),
                  "(no key)");
    }
}

// A header whose device name is empty or the series folder's own value
// name registers nothing: the series' "Dir" stays.
TEST_F(DfRegister, ADeviceNamedLikeTheFolderValueIsRefused) {
    DfRegContext ctx = fresh("dirname", HKEY_LOCAL_MACHINE);
    const std::string dev = ctx.rootDir + "/DEV";
    // Registry value names ignore case, so "DIR" would overwrite "Dir" just the same, and an empty
    // name would set the key's default value.
    for (const char* name : {"Dir", "DIR", ""}) {
        SCOPED_TRACE(name);
        auto bytes = deviceFile("ZJQ0F0103", 0, 0x110);
        // The device name takes 16 bytes at offset 52 of the header. Clearing the field first
        // removes the rest of the old name; otherwise "Dir" would read as "Dir0F0103".
        std::memset(&bytes[52], 0, 16);
        std::memcpy(&bytes[52], name, std::strlen(name));
        writeBytes(dev + "/bad.zjq", bytes);
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        int mode = kDfAsk, first = 1;
        // The result is 1 although the file is refused: a file that is no device file does not
        // stop the command.
        EXPECT_EQ(dfRegisterFile(ctx, dev, "bad.zjq", mode, first), 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, dev + "/bad.zjq\n\n" + dfString(IDS_NOT_DEVICE_FILE));
        EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "Dir"), "(no key)");
        EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", ""), "(no key)");
    }
}

TEST_F(DfRegister, AFileInTheSeriesFolderIsRegisteredWhereItIs) {
    DfRegContext ctx = fresh("here", HKEY_LOCAL_MACHINE);
    const std::string dev = ctx.rootDir + "/DEV";
    writeBytes(dev + "/dr1021.zjq", deviceFile("ZJQ0R1021", 11, 0x102));
    // A name the user gave the series before; registering a device must add "Dev" beside it and
    // leave "Name" alone.
    writeValue(HKEY_LOCAL_MACHINE, std::string(kDfDidavoKey) + "\\ZJQ0R.PM", "Name", "My chips");
    mvxtest::BoxScript boxes; // no question
    int mode = kDfAsk, first = 1;
    // The folder is passed with a trailing slash and must still be recognised as the series
    // folder, or the file would be treated as foreign.
    EXPECT_EQ(dfRegisterFile(ctx, dev + "/", "dr1021.zjq", mode, first), 1);
    // Still 1, because no question about a foreign folder had to be asked.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0R.DEV", "ZJQ0R1021"), "dr1021.zjq");
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0R.PM", "Dev"), "ZJQ0R.DEV");
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0R.PM", "Name"), "My chips");
    // Nothing was copied beside the file or renamed.
    EXPECT_EQ(dfMatchFiles(dev, "*"), std::vector<std::string>{"dr1021.zjq"});
}

// A failed copy asks message 7; OK goes on without registering that file.
TEST_F(DfRegister, AFailedCopyIsNotRegistered) {
    DfRegContext ctx = fresh("fail", HKEY_LOCAL_MACHINE);
    const std::string foreign = base + "/foreign";
    writeBytes(foreign + "/df0103.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    writeBytes(foreign + "/df0148.zjq", deviceFile("ZJQ0F0148", 0, 0x110));
    fs::create_directories(ctx.rootDir + "/DEV/df0103.zjq"); // a folder in the file's place
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK); // message 10
    boxes.answer(IDOK); // message 7
    // The result is 1 even though one file failed, since OK lets the command go on to the next
    // file.
    EXPECT_EQ(dfRegisterFiles(ctx, foreign, {"df0103.zjq", "df0148.zjq"}, true), 1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text,
              ctx.rootDir + "/DEV/df0103.zjq\n\n" + dfString(IDS_COPY_FAILED));
    // "(none)" and not "(no key)": the key is there, and the second file is registered in it.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0103"), "(none)");
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0148"), "df0148.zjq");

    // Cancel at message 10 stops before anything is copied.
    DfRegContext other = fresh("cancel", HKEY_LOCAL_MACHINE);
    mvxtest::BoxScript cancel;
    cancel.answer(IDCANCEL);
    EXPECT_EQ(dfRegisterFiles(other, foreign, {"df0148.zjq"}, true), 0);
    EXPECT_FALSE(fs::exists(other.rootDir + "/DEV/df0148.zjq"));
    // The series key already exists when the question is asked, so cancelling leaves the key but
    // no device in it.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0148"), "(none)");
}

// The companion data files of ZJQ0 come from ../DATAFILE once a command.
TEST_F(DfRegister, CompanionDataFilesAreCopiedOnce) {
    DfRegContext ctx = fresh("data", HKEY_LOCAL_MACHINE);
    const std::string disk = base + "/disk";
    writeBytes(disk + "/DEV/df0103.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    writeBytes(disk + "/DEV/df0148.zjq", deviceFile("ZJQ0F0148", 0, 0x110));
    // G0103.ZJQ is the companion that gets copied; x0103.zjq lies beside it to show that the
    // folder is not copied wholesale.
    writeBytes(disk + "/DATAFILE/G0103.ZJQ", {'g'});
    writeBytes(disk + "/DATAFILE/x0103.zjq", {'x'});
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(dfRegisterFiles(ctx, disk + "/DEV", {"df0103.zjq", "df0148.zjq"}, true), 1);
    // The flag lives in the context, so "once" lasts as long as the same context is used.
    EXPECT_TRUE(ctx.zjq0DataCopied);
    // The names come back in byte order, capitals before small letters, which puts G0103.ZJQ
    // first.
    EXPECT_EQ(dfMatchFiles(ctx.rootDir + "/DEV", "*"),
              (std::vector<std::string>{"G0103.ZJQ", "df0103.zjq", "df0148.zjq"}));
    // The same folder written with a trailing separator has the same parent.
    fs::remove(ctx.rootDir + "/DEV/G0103.ZJQ");
    // Without clearing the flag, the next call would skip the copy and the file removed above
    // would stay missing.
    ctx.zjq0DataCopied = false;
    // If only the last slash were cut off, the search would go to disk/DEV/DATAFILE instead of
    // disk/DATAFILE.
    EXPECT_EQ(dfRegisterCompanions(ctx, disk + "/DEV/", "df0103.zjq", kDfNewer), 1);
    EXPECT_TRUE(fs::exists(ctx.rootDir + "/DEV/G0103.ZJQ"));
}

// Key names of 20 characters and more are neither hidden nor cut.
TEST_F(DfRegister, LongSeriesKeysAreListedAndSearched) {
    fresh("long", HKEY_LOCAL_MACHINE);
    // 26 letters, so the key name with ".DEV" has 30 characters.
    const std::string longSeries = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string key = std::string(kDfDidavoKey) + "\\" + longSeries + ".DEV";
    writeValue(HKEY_LOCAL_MACHINE, key, "Dir", base + "/long");
    writeValue(HKEY_LOCAL_MACHINE, key, "LONGCHIP", "dl0001.zjq");
    // Sorts after the long key, so finding it shows that the listing does not stop at a long name.
    const std::string later = std::string(kDfDidavoKey) + "\\ZZ.DEV";
    writeValue(HKEY_LOCAL_MACHINE, later, "Dir", base + "/zz");
    writeValue(HKEY_LOCAL_MACHINE, later, std::string(300, 'N').c_str(), "dz0001.zjq");
    writeValue(HKEY_LOCAL_MACHINE, std::string(kDfDidavoKey) + "\\ZZ.PM", "Dev", "ZZ.DEV");
    // A series is listed once, without its ending, although ZZ has both a ".DEV" and a ".PM" key.
    EXPECT_EQ(dfSeriesNames(), (std::vector<std::string>{longSeries, "ZZ"}));
    // The folder was registered without the trailing slash and still matches.
    EXPECT_EQ(dfIsRegistered(base + "/long/", "dl0001.zjq"), 1);
    EXPECT_EQ(dfIsRegistered(base + "/zz", "dz0001.zjq"), 1);
    ASSERT_EQ(dfSeriesDevices("ZZ").size(), 1u);
    EXPECT_EQ(dfSeriesDevices("ZZ")[0].first, std::string(300, 'N'));
}

TEST_F(DfRegister, UnregisterWithDeleteFile) {
    DfRegContext ctx = fresh("unreg", HKEY_LOCAL_MACHINE);
    const std::string dev = ctx.rootDir + "/DEV";
    const std::string key = std::string(kDfDidavoKey) + "\\ZJQ0.DEV";
    writeValue(HKEY_LOCAL_MACHINE, key, "Dir", dev);
    // A full path counts as it stands, so the file elsewhere is deleted and the one of the same
    // name in the device folder has to survive.
    writeValue(HKEY_LOCAL_MACHINE, key, "ZJQ0F0103", base + "/elsewhere/df0103.zjq");
    writeValue(HKEY_LOCAL_MACHINE, key, "ZJQ0F0148", "df0148.zjq");
    writeValue(HKEY_LOCAL_MACHINE, key, "ZJQ0F0262", "gone.zjq");
    writeBytes(base + "/elsewhere/df0103.zjq", {1});
    writeBytes(dev + "/df0103.zjq", {2});
    writeBytes(dev + "/df0148.zjq", {3});
    // The list entry is the text that dfUnregisterEntries takes back, so its form matters to both
    // sides.
    EXPECT_EQ(dfFormatEntry("ZJQ0", "ZJQ0F0103"), "ZJQ0  - ZJQ0F0103");
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);     // gone.zjq: message 4, go on
    boxes.answer(IDCANCEL); // a second missing file: stop
    dfUnregisterEntries(ctx,
                        {dfFormatEntry("ZJQ0", "ZJQ0F0103"), dfFormatEntry("ZJQ0", "ZJQ0F0262"),
                         dfFormatEntry("ZJQ0", "ZJQ0F0262"), dfFormatEntry("ZJQ0", "ZJQ0F0148")},
                        true);
    EXPECT_FALSE(fs::exists(base + "/elsewhere/df0103.zjq"));
    EXPECT_TRUE(fs::exists(dev + "/df0103.zjq"));
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0103"), "(none)");
    // The registration goes even though there was no file to delete.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0262"), "(none)");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, dev + "/gone.zjq\n\n" + dfString(IDS_CANNOT_DELETE));
    // Stopped before the last entry; the key and its Dir stay.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0148"), "df0148.zjq");
    EXPECT_TRUE(fs::exists(dev + "/df0148.zjq"));
    // With false the registration is removed and the file stays on disk.
    dfUnregisterEntries(ctx, {dfFormatEntry("ZJQ0", "ZJQ0F0148")}, false);
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0148"), "(none)");
    EXPECT_TRUE(fs::exists(dev + "/df0148.zjq"));
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "Dir"), dev);
}

// A value that is not a full path names a file below "Dir", never one that
// the working folder or its ".." parts lead to.
TEST_F(DfRegister, UnregisterDeletesOnlyBelowDirForARelativeValue) {
    DfRegContext ctx = fresh("unrel", HKEY_LOCAL_MACHINE);
    const std::string dev = ctx.rootDir + "/DEV";
    const std::string key = std::string(kDfDidavoKey) + "\\ZJQ0.DEV";
    writeValue(HKEY_LOCAL_MACHINE, key, "Dir", dev);
    // Joined to "Dir" this leads to keep.zjq in the tools root, outside the device folder, so the
    // delete must be refused.
    writeValue(HKEY_LOCAL_MACHINE, key, "ZJQ0F0103", "../keep.zjq");
    writeValue(HKEY_LOCAL_MACHINE, key, "ZJQ0F0148", "sub/df0148.zjq");
    writeBytes(ctx.rootDir + "/keep.zjq", {1});
    writeBytes(dev + "/keep.zjq", {1});
    writeBytes(dev + "/sub/df0148.zjq", {2});
    writeBytes(dev + "/sub/sub/df0148.zjq", {3});
    const fs::path was = fs::current_path();
    // The working folder is chosen so that both values would also hit a file from here:
    // "../keep.zjq" the one in the device folder and "sub/df0148.zjq" the one in sub/sub. Their
    // survival shows that the working folder plays no part.
    fs::current_path(dev + "/sub");
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK); // keep.zjq: message 4, go on
    dfUnregisterEntries(
        ctx, {dfFormatEntry("ZJQ0", "ZJQ0F0103"), dfFormatEntry("ZJQ0", "ZJQ0F0148")}, true);
    // The working folder belongs to the whole process, so it is put back before the checks.
    fs::current_path(was);
    EXPECT_TRUE(fs::exists(ctx.rootDir + "/keep.zjq"));
    EXPECT_TRUE(fs::exists(dev + "/keep.zjq"));
    EXPECT_FALSE(fs::exists(dev + "/sub/df0148.zjq"));
    EXPECT_TRUE(fs::exists(dev + "/sub/sub/df0148.zjq"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The message shows the joined path with its ".." still in it, not a shortened form.
    EXPECT_EQ(boxes.shown()[0].text, dev + "/../keep.zjq\n\n" + dfString(IDS_CANNOT_DELETE));
    // A refused delete still ends the registration, as with a missing file.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0103"), "(none)");
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0148"), "(none)");
}

TEST_F(DfRegister, OldIniEntriesMoveIntoTheRegistry) {
    DfRegContext ctx = fresh("old", HKEY_LOCAL_MACHINE);
    char win[4096] = "";
    // Has to succeed before going on, since an empty folder name would put DIDAVO.INI into the
    // file system's root.
    ASSERT_GT(GetWindowsDirectoryA(win, sizeof win), 0u);
    const std::string old = base + "/old16";
    writeBytes(old + "/df0103.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    // The old entries live in an INI file in the Windows folder, with the same section and value
    // names as the registry keys.
    std::ofstream(std::string(win) + "/DIDAVO.INI")
        << "[ZJQ0.DEV]\nDir=" << old << "\nZJQ0F0103=df0103.zjq\nZJQ0F0148=missing.zjq\n";
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK); // message 6 for the missing file
    // The missing file comes first, so the checks below also show that OK carries on with the next
    // entry.
    dfMoveEntries(ctx, {dfFormatEntry("ZJQ0", "ZJQ0F0148"), dfFormatEntry("ZJQ0", "ZJQ0F0103")});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, old + "/missing.zjq\n\n" + dfString(IDS_NOT_EXIST));
    // Moving an entry also brings its file from the old folder into the series folder.
    EXPECT_TRUE(fs::exists(ctx.rootDir + "/DEV/df0103.zjq"));
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0103"), "df0103.zjq");
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.PM", "Name"), "ZJQ0 Series");
}

// Without a tools root a series without "Dir" gets no folder of its own
// (none relative to wherever the program runs).
TEST_F(DfRegister, WithoutAToolsRootNothingIsRegistered) {
    DfRegContext ctx = fresh("noroot", HKEY_LOCAL_MACHINE);
    // Cleared in the context alone; the registry still holds "RootDir", so the call has to go by
    // the context it is given.
    ctx.rootDir.clear();
    writeBytes(base + "/src/df0103.zjq", deviceFile("ZJQ0F0103", 0, 0x110));
    // No answer is scripted, as the command is expected to end before it asks anything.
    mvxtest::BoxScript boxes;
    EXPECT_EQ(dfRegisterFiles(ctx, base + "/src", {"df0103.zjq"}, true), 0);
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "Dir"), "(none)");
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "ZJQ0.DEV", "ZJQ0F0103"), "(none)");
}
