// The configuration record: defaults, the settings file's sections, the
// start-up read, the session's record and its apply; the port table, the
// chip list and the remembered chip.
#include "config/confboard.h"
#include "config/confsettings.h"
#include "config/conftarget.h"
#include <extopt.h>
#include "prjheader.h"
#include "prjkeys.h"
#include "session/connect.h"
#include "tests/fake_link.h"
#include "util/hlst.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The caller owns the context and deletes it. A path longer than the field is cut by snprintf.
prjKeyCtx* recCtx(const std::string& path) {
    auto* ctx = new prjKeyCtx{};
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path.c_str());
    return ctx;
}

} // namespace

TEST(ConfRecord, DefaultsFollowTheBoard) {
    const int before = guiLocalCount();
    {
        // Each board lives in its own block, so it is destroyed before the next one is made.
        RecBoard emu(false, kPower, 0, 4);
        confSettings s{};
        confDefaultSettings(&s, nullptr);
        EXPECT_EQ(int(s.ramBytes), -2);
        EXPECT_EQ(int(s.romKb), -2);
        EXPECT_EQ(s.monitorClock, 1);
        EXPECT_EQ(uint32_t(s.mask), 2u);
        EXPECT_STREQ(s.mainText, "4.00");
        EXPECT_EQ(s.periBreak, 1);
        // On an emulator this follows the target power: 1 here with kPower, 0 for the last board
        // without it. The on-chip-debug board below is connected without any power flag.
        EXPECT_EQ(s.targetConnected, 1);
        EXPECT_EQ(s.powerOff, 1);
        EXPECT_EQ(uint16_t(s.failSafeMask), 0xBFFE);
        EXPECT_EQ(uint16_t(s.mainSource), 2); // no clock choice: Clock Board
    }
    {
        RecBoard ocd(true, 0, EX_MODEL_NO_PORT_CHOICE, 3);
        confSettings s{};
        confDefaultSettings(&s, nullptr);
        EXPECT_STREQ(s.mainText, "5.00");
        EXPECT_EQ(s.targetConnected, 1);
        EXPECT_EQ(s.powerOff, 0);
        EXPECT_EQ(uint16_t(s.failSafeMask), 0x2000);
    }
    {
        RecBoard monitor(false, 0, 0, 1);
        confSettings s{};
        confDefaultSettings(&s, nullptr);
        EXPECT_STREQ(s.mainText, "");
        EXPECT_EQ(s.targetConnected, 0); // no target power
    }
    // The handle carries the areas and a zeroed slot after them.
    confSettings s{};
    confDefaultSettings(&s, nullptr);
    std::strcpy(s.chip, "df0148");
    HLST list = 0;
    const MapAr in[] = {{0, kTgt, 0x8000, 0x8FFF}, {CONF_FLAG_STACK, 0, 0xF000, 0xF0FF}};
    for (const MapAr& a : in) {
        confMapArea m = mapArea(a);
        confAddArea(&m, &list);
    }
    // The areas are copied into the new handle, so the list can be freed at once and the areas
    // still be read from the record.
    const LMEMH h = confBuildSettings(&s, list);
    hlstFreeAll(&list);
    ASSERT_NE(h, 0u);
    // The pointer is used between lock and unlock, and the handle is released after the unlock.
    const confSettings* r = confLockSettings(h);
    EXPECT_STREQ(r->chip, "df0148");
    ASSERT_EQ(int32_t(r->areaCount), 2);
    EXPECT_EQ(uint32_t(confSettingsAreas(r)[0].start), 0x8000u);
    EXPECT_EQ(confSettingsAreas(r)[1].flags, CONF_FLAG_STACK);
    EXPECT_EQ(confSettingsAreas(r)[2].kind, 0);
    confUnlockSettings(h);
    confReleaseSettings(h);
    // With no memory the build answers 0, and the count below shows that nothing stays allocated.
    lmemFailAllocAfter(0);
    EXPECT_EQ(confBuildSettings(&s, 0), 0u);
    EXPECT_EQ(guiLocalCount(), before);
}

// The sections of a sample record, written and read back.
TEST(ConfRecord, SectionsTextAndReadBack) {
    RecBoard emu(false, kPower, 0, 4);
    confSetSysClockText("5.00"); // as a dialog before may have left it
    confSettings s{};
    confDefaultSettings(&s, nullptr);
    std::strcpy(s.chip, "df0148");
    s.romKb = 48;
    s.ramBytes = 1024;
    s.bankKb = 0;
    s.xramBytes = 0;
    s.mainSource = 0;
    s.subSource = 2;
    // The break setting is reversed in the text: 0 is written as Peripheral Break=ON and read back
    // as 0.
    s.periBreak = 0;
    s.monitorClock = 0;
    s.targetConnected = 1;
    // In the file ON stands for a masked pin. Bits 0 and 2 come out as WAIT=ON and NMI=ON, and
    // TRESET and IRESET stay OFF.
    s.mask = (1u << 2) | 1u;
    HLST list = 0;
    confMapArea t = mapArea({0, kTgt, 0x8000, 0x8FFF});
    confAddArea(&t, &list);
    const LMEMH h = confBuildSettings(&s, list);
    hlstFreeAll(&list);
    const std::string path = recTmp("sections.pri");
    unlink(path.c_str());
    prjKeyCtx* ctx = recCtx(path);
    ASSERT_EQ(confWriteProjectSections(ctx, h), 0);
    const std::string text = recFileText(path);
    const char* lines[] = {"Chip=zCXdf0148", "Internal Rom=48KB", "Internal Ram=1024B",
                           "Internal Bank Rom=0KB", "Internal Extend Ram=0B", "Clock=System",
                           "Sub Clock=Clock Board", "Peripheral Break=ON", "Firm Clock=User",
                           "Target=Connect", "Fail Safe Break=0xbffe", "Port=", "NMI=ON",
                           "TRESET=OFF", "IRESET=OFF", "WAIT=ON", "[Mapping]", "Count=1",
                           "0=Target       =8000 - 8FFF"};
    // The newline makes each entry match to the end of its line, so Port= has to be empty and
    // Count=1 cannot match Count=10.
    for (const char* l : lines)
        EXPECT_NE(text.find(std::string(l) + "\n"), std::string::npos) << l << "\n" << text;
    // Emulators write the Target line; the power-off line belongs to adapters.
    EXPECT_EQ(text.find("Target Power Off"), std::string::npos);

    LMEMH back = 0;
    ASSERT_EQ(confReadProjectSections(ctx, &back), 0);
    const confSettings* r = confLockSettings(back);
    EXPECT_STREQ(r->chip, "df0148");
    EXPECT_EQ(int32_t(r->romKb), 48);
    EXPECT_EQ(int32_t(r->ramBytes), 1024);
    EXPECT_EQ(r->useBank, 0);
    EXPECT_EQ(r->monitorClock, 0);
    EXPECT_EQ(r->periBreak, 0);
    // Bit 1 was not in the record written, but reading sets it: 5 goes out and 7 comes back.
    EXPECT_EQ(uint32_t(r->mask), 2u | (1u << 2) | 1u);
    EXPECT_EQ(r->targetConnected, 1);
    EXPECT_EQ(r->targetAtConnect, 1);
    EXPECT_EQ(uint16_t(r->failSafeMask), 0xBFFE);
    EXPECT_EQ(uint32_t(r->subHz), 32765u); // the "----" text on an emulator
    // The text is in MHz and the field in kHz, hence 5.00 and 5000. It comes from the clock text
    // set at the top, not from the sample record.
    EXPECT_EQ(uint32_t(r->mainKhz), 5000u); // "5.00" of the extended options
    ASSERT_EQ(int32_t(r->areaCount), 1);
    EXPECT_EQ(uint32_t(confSettingsAreas(r)[0].end), 0x8FFFu);
    confUnlockSettings(back);
    confReleaseSettings(back);
    confReleaseSettings(h);
    delete ctx;
}

TEST(ConfRecord, ProjectValuesAgainstTheBoard) {
    const std::string path = recTmp("board.pri");
    // A non-zero `rc` means that the read is refused, and the remaining fields then play no part.
    struct Case {
        const char* lines; // the Configuration section's body
        bool adapter;
        uint32_t flags;
        int rc;
        uint32_t mask;      // 0: not checked
        uint16_t failSafe;  // 0: not checked
        int target;         // -1: not checked
    };
    // Connect without target power gives F606, and Not Connect with power gives F609. Board flag
    // bit 14 gives F608 even without kPower. A Target text that is neither of the two is no error:
    // the board's power decides, so Whatever with kPower reads as connected.
    const Case cases[] = {
        {"Target=Connect\n", false, 0, 0xF606, 0, 0, -1},
        {"Target=Not Connect\n", false, kPower, 0xF609, 0, 0, -1},
        {"Target=Not Connect\n", false, 1u << 14, 0xF608, 0, 0, -1},
        {"Target=Not Connect\n", false, 0, 0, 0, 0, 0},
        {"Target=Whatever\n", false, kPower, 0, 0, 0, 1},
        // Without target power WAIT and TARGET RESET are masked.
        {"WAIT=OFF\nTRESET=OFF\n", false, 0, 0, 2u | 1u | (1u << 14), 0xBFFE, 0},
        {"WAIT=OFF\nTRESET=OFF\nFail Safe Break=0x2000\n", false, kPower, 0, 2u, 0x2000, 1},
        {"Target Power Off=Permit\n", true, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        RecBoard board(c.adapter, c.flags, EX_MODEL_NO_PORT_CHOICE, 4);
        unlink(path.c_str());
        FILE* f = fopen(path.c_str(), "w");
        // The prefix is in lower case here and still has to be cut off, leaving df0148 in the
        // record.
        fprintf(f, "[Configuration]\nChip=zcxdf0148\n%s", c.lines);
        fclose(f);
        prjKeyCtx* ctx = recCtx(path);
        LMEMH h = 0;
        EXPECT_EQ(confReadProjectSections(ctx, &h), c.rc);
        delete ctx;
        // A refused read has to leave the handle at 0, so there is nothing to lock or release.
        if (c.rc) {
            EXPECT_EQ(h, 0u);
            continue;
        }
        const confSettings* r = confLockSettings(h);
        EXPECT_STREQ(r->chip, "df0148");
        if (c.mask) {
            EXPECT_EQ(uint32_t(r->mask), c.mask);
        }
        if (c.failSafe) {
            EXPECT_EQ(uint16_t(r->failSafeMask), c.failSafe);
        }
        if (c.target >= 0) {
            EXPECT_EQ(r->targetConnected, c.target);
        }
        // The adapter row holds Permit, which is stored as 1.
        if (c.adapter) {
            EXPECT_EQ(r->powerOff, 1);
        }
        confUnlockSettings(h);
        confReleaseSettings(h);
    }
}

TEST(ConfRecord, PreloadTakesTheClockTextsOnceTheBoardIsKnown) {
    const std::string pri = recTmp("pre.pri");
    auto write = [&pri](const std::string& text) {
        std::ofstream(pri) << text;
    };
    // Takes away the target info block, which puts the preload in its state before a board is
    // known.
    confFreeTargetInfo();
    confSetSysClockText("5.00");
    write("[Configuration]\nSysClock=8.00\nSubClock=38.400\n");
    // In that state the two texts are treated differently: SysClock=8.00 is passed over, but the
    // sub clock is taken from the file.
    EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0);
    EXPECT_STREQ(confSysClockText(), "5.00"); // no board yet: the text stays
    EXPECT_STREQ(confSubClockText(), "38.400");
    ASSERT_EQ(confCreateTargetInfo(), 0);
    // A clock the board does not offer is replaced by one it does: on the emulator 8.33 becomes
    // 8.38 and 7.00 becomes 1.00, and on the adapter without port choice 4.00 becomes 5.00. A file
    // without SubClock resets that text to dashes; the 32.768 of the first case does not carry
    // over into the second.
    const struct {
        bool adapter;
        uint16_t code;
        const char* file;
        const char* sys;
        const char* sub;
    } cases[] = {
        {false, 0, "SysClock=8.33\nSubClock=32.768\n", "8.38", "32.768"},
        {false, 0, "SysClock=7.00\n", "1.00", "----"},
        {true, EX_MODEL_NO_PORT_CHOICE, "SysClock=4.00\n", "5.00", "----"},
        {true, EX_MODEL_TAPSTICK2, "SysClock=16.00\n", "16.00", "----"},
        {true, EX_MODEL_TAPSTICK2, "SysClock=None\n", "None", "----"},
        {true, EX_MODEL_TAPSTICK2, "", "4.00", "----"}, // the default "5.00" is not its
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RecBoard board(c.adapter, kPower, c.code, c.adapter ? 3 : 4);
        write(std::string("[Configuration]\n") + c.file);
        EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0);
        EXPECT_STREQ(confSysClockText(), c.sys);
        EXPECT_STREQ(confSubClockText(), c.sub);
    }

    // The developer dump: the mapping report instead of a load, beside the
    // settings file and nowhere else.
    confSetSysClockText("5.00");
    const std::string dump = recTmp("dump.log"), outside = recTmp("") + "../escape.log";
    // An old dump would satisfy the check for the file, and an existing one is not written again.
    unlink(dump.c_str());
    write("[Extended Option]\nDebug=2\nDevOutputFile=dump.log\n[Configuration]\nSysClock=8.00\n");
    EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0xFFFF);
    EXPECT_EQ(access(dump.c_str(), F_OK), 0);
    EXPECT_STREQ(confSysClockText(), "5.00");
    {
        // A second dump leaves the first, and a link of the name, as they are.
        FILE* f = fopen(dump.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("kept", f);
        fclose(f);
        EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0xFFFF);
        char buf[8] = {};
        f = fopen(dump.c_str(), "r");
        ASSERT_TRUE(f);
        // Up to 7 bytes are asked for and exactly 4 arrive, so the second dump neither replaced
        // the text nor added to it.
        EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 4u);
        fclose(f);
        EXPECT_STREQ(buf, "kept");
        const std::string target = recTmp("target.log");
        unlink(target.c_str());
        unlink(dump.c_str());
        // The dump name now links to a file that does not exist. Opening it for writing in the
        // usual way would create target.log, so its absence shows that the link was not followed.
        ASSERT_EQ(symlink(target.c_str(), dump.c_str()), 0);
        EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0xFFFF);
        EXPECT_NE(access(target.c_str(), F_OK), 0);
        unlink(dump.c_str());
    }
    // A name that leads out of the directory still ends in 0xFFFF, the dump's answer, but no file
    // is made there. The return value therefore does not tell whether a dump was written.
    write("[Extended Option]\nDebug=2\nDevOutputFile=../escape.log\n");
    EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0xFFFF);
    EXPECT_NE(access(outside.c_str(), F_OK), 0);
    // Mode 1 is kept for later queries and loads normally, with 0 as the answer.
    write("[Extended Option]\nDebug=1\n");
    EXPECT_EQ(optPreloadExtOption(pri.c_str()), 0);
    EXPECT_EQ(optGetDebugMode(), 1);
    // The target info and both clock texts outlast the test, so they are put back to the values
    // other tests start from.
    confFreeTargetInfo();
    confSetSysClockText("5.00");
    confSetSubClockText("----");
}

TEST(ConfRecord, StartUpReadOfAProject) {
    RecBoard emu(false, kPower, 0, 4);
    confSetSysClockText("5.00"); // as a dialog before may have left them
    confSetSubClockText("----");
    const std::string dir = recTmp("");
    char project[MAX_PATH];
    std::snprintf(project, sizeof project, "%sstart.prj", dir.c_str());
    const std::string pri = dir + "start.pri";
    unlink(pri.c_str());
    // Not 0, so the check below shows that a failed load clears the handle.
    LMEMH h = 1;
    // The project name ends in .prj but the settings are read from the .pri beside it. Without
    // that file the load answers F001 and empties the path, which is why the path is built again
    // before the next attempt.
    EXPECT_EQ(prjLoadConfiguration(project, &h), 0xF001);
    EXPECT_EQ(h, 0u);
    EXPECT_STREQ(project, "");
    std::snprintf(project, sizeof project, "%sstart.prj", dir.c_str());
    FILE* f = fopen(pri.c_str(), "w");
    fputs("[Project.ID]\nVer=100\n[Configuration]\nChip=zCXdf0148\n", f);
    fclose(f);
    // The header check's report, whatever an application before set.
    static int reported = 0;
    // The lambda captures nothing; it can still set `reported` because that variable is static.
    prjSetHeaderReporter([](int code, const char*) { return reported = code; });
    // A refused header also returns 0, so a caller has to look at the handle too. The reason,
    // F103, goes to the reporter.
    EXPECT_EQ(prjLoadConfiguration(project, &h), 0); // refused header: no handle
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(reported, 0xF103);
    prjSetHeaderReporter(nullptr);
    f = fopen(pri.c_str(), "w");
    // This header is accepted: version 200, with the program's own name as Target.
    fprintf(f, "[Project.ID]\nVer=200\nTarget=%s\n[Configuration]\nChip=zCXdf0148\n", prjProgramName().c_str());
    fclose(f);
    // Emptied so that the names checked below come from this load alone, which is expected to make
    // no stub calls.
    stubCalls().clear();
    ASSERT_EQ(prjLoadConfiguration(project, &h), 0);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(stubNames().empty());
    const confSettings* r = confLockSettings(h);
    EXPECT_STREQ(r->chip, "df0148");
    EXPECT_STREQ(r->mainText, "5.00");
    EXPECT_STREQ(r->subText, "----");
    confUnlockSettings(h);
    confReleaseSettings(h);
}

TEST(ConfBoard, ChipListAndTheRememberedChip) {
    const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
    // Other tests register chips under the same key, and the exact list below would include them.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (root + "ZJQ0.DEV").c_str());
    registerSampleChips();
    confTestSetText(HKEY_LOCAL_MACHINE, root + "ZJQ0.DEV", "DF0148", "df0148.zjq"); // again, bare
    confTestSetText(HKEY_LOCAL_MACHINE, root + "ZJQ0.DEV", "Directory", "x");
    int fixed = 9;
    const std::vector<std::string> all = confChipList(nullptr, &fixed);
    // Names come in ascending order. The second, bare DF0148 adds no entry, since case and prefix
    // do not make it another chip, and Directory is left out.
    EXPECT_EQ(all, (std::vector<std::string>{"df0103", "df0148", "df0262", "df0520", "df0547"}));
    EXPECT_EQ(fixed, 0);
    // Asking for one chip sets `fixed` to 1 and returns the registered lower-case spelling. An
    // unknown name gives an empty list.
    EXPECT_EQ(confChipList("DF0262", &fixed), std::vector<std::string>{"df0262"});
    EXPECT_EQ(fixed, 1);
    EXPECT_TRUE(confChipList("9999", &fixed).empty());

    char chip[260] = "x";
    // No program key: nothing is stored.
    const std::string prog = std::string(appGetRegRoot()) + prjProgramName();
    // The subkey goes first because RegDeleteKey does not delete a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, (prog + "\\SELCHIP").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, prog.c_str());
    EXPECT_EQ(confSaveSelChip("df0262"), 0);
    // With nothing stored the read answers 0 and empties the buffer.
    EXPECT_EQ(confReadSelChip(chip, sizeof chip), 0);
    EXPECT_STREQ(chip, "");
    HKEY k{};
    // The program key is enough: once it exists, saving succeeds without the test making the
    // SELCHIP subkey.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, prog.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(confSaveSelChip("df0262"), 1);
    EXPECT_EQ(confReadSelChip(chip, sizeof chip), 1);
    EXPECT_STREQ(chip, "df0262");
}

// Starts a session before each test. An ASSERT that fails in SetUp keeps the test body from
// running, so the tests can rely on the session.
struct RecSession : Started {
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
    }
    // Counts the calls of one name from log position `first` onwards. A position past the end of
    // the log gives 0.
    int callsOf(const char* name, int first = 0) const {
        int n = 0;
        const auto calls = fake.calls();
        for (size_t i = size_t(first); i < calls.size(); ++i)
            n += std::string(calls[i].name) == name;
        return n;
    }
    // ex_clock with mode EX_SET, and ex_initimem2 with mode 0 (writes).
    int writesOf(const char* name, int first) const {
        int n = 0;
        const auto calls = fake.calls();
        for (size_t i = size_t(first); i < calls.size(); ++i)
            n += std::string(calls[i].name) == name && calls[i].args[0] == 0;
        return n;
    }
};

TEST_F(RecSession, ApplyingTheSessionsOwnRecordChangesNothing) {
    confSettings s{};
    HLST list = 0;
    EXPECT_EQ(confReadCurrentSettings(&s, &list), 0);
    EXPECT_STREQ(s.chip, "df0148");
    EXPECT_EQ(s.targetConnected, 1); // an adapter
    const LMEMH h = confBuildSettings(&s, list);
    hlstFreeAll(&list);
    // With the mark cleared, the areas of the record are not sent, which the count of ex_mapping
    // calls below depends on.
    confSetMapChanged(0);
    // The log length now is the index of the next call, so the start-up's own calls are left out
    // of the counts.
    const int first = fake.fn<fake_call_count_fn>("fake_call_count")();
    // The clock and the internal memory already have the record's values, so applying it writes
    // neither.
    EXPECT_EQ(confApplySettings(h, 0), 0);
    EXPECT_EQ(writesOf("ex_initimem2", first), 0);
    EXPECT_EQ(writesOf("ex_clock", first), 0);
    EXPECT_EQ(callsOf("ex_mapping", first), 0);
    // A target area goes to the kernel only once the map changed; with a
    // stack area the on-chip-debug driver refuses, the areas are reset.
    auto withAreas = [&s](std::initializer_list<MapAr> areas) {
        HLST l = 0;
        for (const MapAr& m : areas) {
            confMapArea a = mapArea(m);
            confAddArea(&a, &l);
        }
        const LMEMH b = confBuildSettings(&s, l);
        hlstFreeAll(&l);
        return b;
    };
    // Reads the map into the outer `list`, which has to be empty on entry and is emptied again
    // here.
    auto kernelHasTarget = [&list] {
        EXPECT_EQ(confReadKernelMap(&list), 0);
        bool found = false;
        confMapArea a{};
        for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
            found = found || (a.attribute & kTgt);
        hlstFreeAll(&list);
        return found;
    };
    const LMEMH target = withAreas({{0, kTgt, 0xC000, 0xCFFF}});
    // Accepted with 0, yet the kernel has no target area afterwards, since the map is not marked
    // as changed.
    EXPECT_EQ(confApplySettings(target, 0), 0);
    EXPECT_FALSE(kernelHasTarget());
    confSetMapChanged(1);
    EXPECT_EQ(confApplySettings(target, 0), 0);
    EXPECT_TRUE(kernelHasTarget());
    const LMEMH stack = withAreas({{0, kTgt, 0xC000, 0xCFFF}, {CONF_FLAG_STACK, 0, 0xF500, 0xF57F}});
    const uint16_t refused = confApplySettings(stack, 0);
    EXPECT_NE(refused, 0);
    EXPECT_NE(refused, 0x0316);
    // The earlier apply had put C000-CFFF into the kernel. The refused stack area takes it away
    // again, so no partial map is left.
    EXPECT_FALSE(kernelHasTarget());
    confReleaseSettings(target);
    confReleaseSettings(stack);
    // Neither the successful apply nor the refused one clears the mark.
    EXPECT_EQ(confMapChanged(), 1);
    // The power-off switch's 0x1004 (its second unit call) is no error.
    confSetMapChanged(0);
    fake.fn<fake_set_answer_from_fn>("fake_set_answer_from")("ex_socunitinfo2", 0x1004, 2, 1);
    EXPECT_EQ(confApplySettings(h, 0), 0);
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_socunitinfo2", 0, 0);
    confReleaseSettings(h);
}

TEST_F(RecSession, PortTableFromTheDriver) {
    ExToolPin pins[3] = {};
    // Three bytes are copied without a terminator; the zeroed array supplies it.
    std::memcpy(pins[0].name, "USB", 3);
    pins[0].value = 1;
    std::memcpy(pins[1].name, "COM1-LONGNAM", 12); // fills its field
    pins[1].value = 2;
    fake.fn<fake_set_ports_fn>("fake_set_ports")(pins, 2, 0);
    ExToolPin got[9];
    ASSERT_EQ(confReadPortTable("df0148", got), 0);
    char dev[MAX_PATH] = "";
    fake.fn<fake_boardinfo2_calls_fn>("fake_boardinfo2_calls")(dev, sizeof dev);
    // The driver is asked with the path of the device file, not with the chip name passed in.
    EXPECT_EQ(std::string(dev), MVX_DEVICE_AT("/df0148.zjq"));
    // The name fills its 12 characters and has no terminator, so reading it has to stop at the
    // field's length.
    EXPECT_EQ(confPortName(got[1]), "COM1-LONGNAM");
    // The 13-character name finds port 1, as a longer name is compared by the 12 characters the
    // field can hold. An unknown name gives -1.
    EXPECT_EQ(confPortIndexOf(got, "COM1-LONGNAME"), 1);
    EXPECT_EQ(confPortIndexOf(got, "USB"), 0);
    EXPECT_EQ(confPortIndexOf(got, "LAN"), -1);
    BoardInfo2 none{};
    EXPECT_EQ(confGetBoardInfo(&none), 2);
    fake.fn<fake_set_ports_fn>("fake_set_ports")(pins, 2, 0x0100);
    EXPECT_EQ(confReadPortTable("df0148", got), kDrvNoLink);
    // The table held USB from the read before, so an empty name shows that a failed read clears
    // it.
    EXPECT_EQ(confPortName(got[0]), "");

    // A project's unknown port is shown once per load.
    fake.fn<fake_set_ports_fn>("fake_set_ports")(pins, 2, 0);
    const std::string path = recTmp("port.pri");
    FILE* f = fopen(path.c_str(), "w");
    fputs("[Configuration]\nChip=zCXdf0148\nPort=LAN\n", f);
    fclose(f);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    prjKeyCtx* ctx = recCtx(path);
    // Both reads use the same context, and one box is expected for the two. The unknown port does
    // not make either read fail.
    for (int i = 0; i < 2; ++i) {
        LMEMH h = 0;
        EXPECT_EQ(confReadProjectSections(ctx, &h), 0);
        confReleaseSettings(h);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("LAN"), std::string::npos);
    f = fopen(path.c_str(), "w");
    fputs("[Configuration]\nChip=zCXdf0148\nPort=COM1-LONGNAM\n", f);
    fclose(f);
    LMEMH h = 0;
    ASSERT_EQ(confReadProjectSections(ctx, &h), 0);
    // The port is kept as its index in the driver's table, where COM1-LONGNAM is entry 1.
    EXPECT_EQ(confLockSettings(h)->portIndex, 1);
    confUnlockSettings(h);
    confReleaseSettings(h);
    delete ctx;
}

// A driver that reads back no internal RAM (the on-chip-debug driver
// without the chip's RAM window): the RAM given to the session is what
// the configuration shows and saves, not 0.
TEST_F(RecSession, RamGivenToTheSessionIsSavedWhenTheDriverReadsNone) {
    using imem_fn = int32_t (*)(uint16_t, void*);
    confSettings s{};
    HLST list = 0;
    ASSERT_EQ(confReadCurrentSettings(&s, &list), 0);
    s.ramBytes = 512;
    const LMEMH h = confBuildSettings(&s, list);
    hlstFreeAll(&list);
    // Sends the 512 bytes to the driver, as the read with mode 1 below confirms.
    ASSERT_EQ(confApplySettings(h, 0), 0);
    confReleaseSettings(h);
    ExIMem2 cur{};
    ASSERT_EQ(fake.fn<imem_fn>("ex_initimem2")(1, &cur), 0);
    ASSERT_EQ(cur.ram_size, 512u);
    // Start and size are cleared straight in the driver, past the session, which still has the 512
    // it was given.
    cur.ram_sadr = cur.ram_size = 0;
    ASSERT_EQ(fake.fn<imem_fn>("ex_initimem2")(0, &cur), 0);

    confSettings now{};
    EXPECT_EQ(confReadCurrentSettings(&now, &list), 0);
    hlstFreeAll(&list);
    EXPECT_EQ(int(now.ramBytes), 512);
    const std::string path = recTmp("ramgiven.pri");
    unlink(path.c_str());
    prjKeyCtx* ctx = recCtx(path);
    // The target counts as connected, and without power the save would be refused.
    fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(kPower);
    ASSERT_EQ(confSaveProjectConfig(ctx), 0);
    const std::string text = recFileText(path);
    EXPECT_NE(text.find("Internal Ram=512B\n"), std::string::npos) << text;
    // Once the kernel's map has other RAM, the size given earlier is not taken.
    ASSERT_EQ(CfgSetImem(cur.rom_size, 256, cur.bank_size, cur.xram_size), 0);
    ASSERT_EQ(fake.fn<imem_fn>("ex_initimem2")(0, &cur), 0);
    EXPECT_EQ(confReadCurrentSettings(&now, &list), 0);
    hlstFreeAll(&list);
    EXPECT_EQ(int(now.ramBytes), 0);
    fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(0);
    delete ctx;
}

TEST_F(RecSession, SavedProjectConfigurationLoadsBack) {
    const std::string path = recTmp("saved.pri");
    unlink(path.c_str());
    prjKeyCtx* ctx = recCtx(path);
    // A connected target without power is not saved.
    fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(0);
    // Refused with F60C, the save-time counterpart to F606 when reading Connect without power.
    EXPECT_EQ(confSaveProjectConfig(ctx), 0xF60C);
    fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(kPower);
    ASSERT_EQ(confSaveProjectConfig(ctx), 0);
    const std::string text = recFileText(path);
    for (const char* l : {"Chip=zCXdf0148", "Target Power Off=", "Fail Safe Break=0x2000", "Count="})
        EXPECT_NE(text.find(l), std::string::npos) << l << "\n" << text;
    // Adapters write the power-off line in place of Target.
    EXPECT_EQ(text.find("Target=Connect"), std::string::npos); // adapters
    EXPECT_EQ(confLoadProjectConfig(ctx), 0);
    fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(0);
    delete ctx;
}
