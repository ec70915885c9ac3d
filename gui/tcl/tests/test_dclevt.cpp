// The break and diagnostic commands on demo0103 behind a TAPSTICK2 (df0103).
#include "dclevt_test.h"

#include "app/app.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"

#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <regex>

namespace {

// Drives the breakpoint, ie and dftest commands as Tcl text and checks the answers against the
// program's own state. SetUp starts the session on demo0103, run returns a command's result as a
// string, and a refused command answers with a leading "ERR ". The tests then cross-check that
// text through dbSwbCount, condOf, goFromReset or s->peek, so the command layer and the data
// behind it must agree. Within a test the order matters, because later lines use breaks and values
// left by earlier ones.
class DclEvt : public tcltest::EvtCmdTest {
  protected:
    void SetUp() override { start({}, "demo0103"); }
    // A failed lookup is recorded by EXPECT but doesn't end the test; the caller then gets 0 if
    // CmnChgAdr left the variable alone.
    static uint32_t addr(const char* text) {
        uint32_t a = 0;
        EXPECT_EQ(CmnChgAdr(text, &a), 0) << text;
        return a;
    }
};

TEST_F(DclEvt, SoftwareBreaksAreSetListedChangedAndDeleted) {
    // The answer is the number of the new break, which -disable, -enable and -delete take below.
    EXPECT_EQ(run("breakpoint -software main"), "1");
    EXPECT_EQ(run("breakpoint -software main 0x40"),
              "ERR wrong # args: should be \"breakpoint address\"");
    EXPECT_EQ(run("breakpoint -software"), "ERR wrong # args: should be \"breakpoint address\"");
    // rfind with position 0 can match at the very start alone, so this is a prefix test that
    // leaves the rest of the message open.
    EXPECT_EQ(run("breakpoint -software nosuchsymbol").rfind("ERR ", 0), 0u);
    EXPECT_EQ(run("breakpoint -software main").rfind("ERR ", 0), 0u) << "one break an address";
    const std::string list = run("breakpoint -software -information");
    // regex_match has to cover the whole string, so one extra line would fail. This also shows
    // that the refused attempts above added no break.
    EXPECT_TRUE(std::regex_match(list, std::regex("1 Swb00001 enable \\S+\n"))) << list;
    EXPECT_EQ(run("breakpoint -software -disable 1"), "");
    EXPECT_NE(run("breakpoint -software -info").find(" disable "), std::string::npos);
    EXPECT_EQ(run("breakpoint -software -enable 1"), "");
    EXPECT_NE(run("breakpoint -software -info").find(" enable "), std::string::npos);
    EXPECT_EQ(run("breakpoint -software -delete 7"), "") << "no such break: nothing done";
    EXPECT_EQ(run("breakpoint -software -delete"),
              "ERR wrong # args: should be \"breakpoint ?options? brkno\"");
    // Still one: neither the unknown number 7 nor the missing number removed anything.
    EXPECT_EQ(dbSwbCount(), 1);
    EXPECT_EQ(run("breakpoint -software -delete 1"), "");
    EXPECT_EQ(dbSwbCount(), 0);
    EXPECT_EQ(run("breakpoint -software -information"), "");
}

// A hardware break with one address takes the single-address form; it
// stops the program there; its list shows it and deletes take its condition.
TEST_F(DclEvt, HardwareBreakOfOneAddressStopsThere) {
    // ASSERT ends the test here when the target doesn't report this feature, as the rest depends
    // on hardware breaks.
    ASSERT_EQ(guiIsFeatureOn(-18), 1);
    EXPECT_EQ(run("breakpoint"),
              "ERR wrong # args: should be \"breakpoint ?options? address1 ?address2?\"");
    EXPECT_EQ(
        run("breakpoint -bogus 1")
            .rfind("ERR bad option \"-bogus\": must be -software, -hardware, -information", 0),
        0u);
    const std::string n = run("breakpoint add");
    ASSERT_EQ(n, "1");
    EXPECT_EQ(run("breakpoint -information"), "1 Brk00001 enable _add\n");
    const evtCond c = condOf(1);
    // The low four bits hold the address form, 1 for a single address. The next four are checked
    // apart from it, as they differ between targets: 7 here, 1 on demo0520.
    EXPECT_EQ(c.MatchMode & 0xF, 1);
    EXPECT_EQ(c.MatchMode & 0xF0, 0x70);
    // On this target the program stops at the break address itself, before it has moved past it.
    EXPECT_EQ(goFromReset(), addr("add"));
    const std::string list = run("breakpoint -information");
    EXPECT_EQ(list, "1 Brk00001 enable _add\n");
    const std::string verbose = run("breakpoint -info -verbose");
    EXPECT_EQ(verbose.rfind("1 Brk00001 enable [S]", 0), 0u) << verbose;
    EXPECT_EQ(run("breakpoint -disable 1"), "");
    EXPECT_EQ(run("breakpoint -info"), "1 Brk00001 disable _add\n");
    EXPECT_EQ(run("breakpoint -delete 1"), "");
    EXPECT_EQ(run("breakpoint -info"), "");
    EXPECT_EQ(dbEvtCount(dbEvtList()), 0) << "the break's condition went with it";
}

TEST_F(DclEvt, IeRegReadsWhatTheDriverAnswers) {
    // The code 0x0FFFFFF0 reads the word at 0xF8D0.
    const std::string bytes = s->peek(0xF8D0, 2);
    // Two bytes read as two hex digits, a separator and two more digits, five characters in all.
    ASSERT_EQ(bytes.size(), 5u);
    char want[16];
    // The word is stored low byte first, so the digit pairs are swapped before parsing: a peek of
    // "34 12" becomes "1234" and then 0x1234. %x writes no leading zeros, as the command does.
    std::snprintf(want, sizeof want, "0x%x",
                  unsigned(std::stoul(bytes.substr(3, 2) + bytes.substr(0, 2), nullptr, 16)));
    EXPECT_EQ(run("ie reg 0x0FFFFFF0"), want);
    EXPECT_EQ(run("ie reg"), "ERR wrong # args: should be \"ie reg address ?value? ?value?\"");
    EXPECT_EQ(run("ie reg 1 2 3 4"),
              "ERR wrong # args: should be \"ie reg address ?value? ?value?\"");
    EXPECT_EQ(run("ie"), "ERR Illegal command name.");
    EXPECT_EQ(run("ie status"), "ERR Illegal command name.");
    // Written, read back and set to 0 again, so the 5 doesn't stay behind for later reads.
    EXPECT_EQ(run("ie reg 0x0FFFFFFC 0x5"), "");
    EXPECT_EQ(run("ie reg 0x0FFFFFFC"), "0x5");
    EXPECT_EQ(run("ie reg 0x0FFFFFFC 0"), "");
}

// The driver's raw command exports: the command function's reply made
// lines, the second form's answer, its fall-through to "reg".
TEST_F(DclEvt, IePassesStringsToTheDriversCommandFunctions) {
    // The first argument picks the direction: 1 fills the structure from the program's options, 0
    // further down stores it as the new options.
    appStartOptions saved;
    appGetStartOptions(1, &saved);
    // Starts from the saved options each time, so two calls differ in the driver path alone.
    auto useDriver = [&](const std::string& path) {
        appStartOptions o = saved;
        snprintf(o.driver, sizeof o.driver, "%s", path.c_str());
        appGetStartOptions(0, &o);
    };
    CString noReg;
    // The failing cases expect this message's text, fetched here rather than spelled out.
    msgGetText(0x9000, noReg);
    const std::string vmp = MVX_BIN_AT("/tcl-tests/iedrv_vmp.so");
    ASSERT_TRUE(LoadLibraryA(vmp.c_str())) << vmp;
    useDriver(vmp);
    const struct {
        const char* script;
        std::string want;
    } vmpCases[] = {
        {"ie status", "line one\nline two"},
        {"ie plain", "value 5"},
        {"ie prompt @", "ok"},
        {"ie other", "ERR " + std::string(noReg)},
        {"ie", "ERR wrong # args: should be \"ie string\""},
    };
    for (const auto& c : vmpCases)
        EXPECT_EQ(run(c.script), c.want) << c.script;
    const std::string cmd = MVX_BIN_AT("/tcl-tests/iedrv_cmd.so");
    ASSERT_TRUE(LoadLibraryA(cmd.c_str())) << cmd;
    useDriver(cmd);
    // With this driver a bare "ie" gets the same answer as "ie pass", the built-in command's
    // error, where the first driver's form gives its own usage text.
    const struct {
        const char* script;
        std::string want;
    } cmdCases[] = {
        {"ie hello world", "got hello world"},
        {"ie fail", "ERR " + std::string(noReg)},
        {"ie pass", "ERR Illegal command name."},
        {"ie", "ERR Illegal command name."},
    };
    for (const auto& c : cmdCases)
        EXPECT_EQ(run(c.script), c.want) << c.script;
    // This library was not loaded beforehand like the two above, and even the built-in "ie reg"
    // then fails.
    useDriver(MVX_BIN_AT("/tcl-tests/nosuchdrv.so"));
    EXPECT_EQ(run("ie reg 0x0FFFFFF0"), "ERR Illegal exec name.");
    // The start options belong to the program and not to the test, so the driver path must be put
    // back.
    appGetStartOptions(0, &saved);
}

// The emulator's commands exist only where the target has their hardware.
TEST_F(DclEvt, FeatureRuleDecidesTheEmulatorCommands) {
    for (auto [name, on] : {std::pair{"xcoverage", guiIsFeatureOn(1) == 1},
                            {"xtrace", guiIsFeatureOn(-22) == 1},
                            {"xtime", guiIsFeatureOn(-20) == 1 || guiIsFeatureOn(-44) == 1}}) {
        // "info commands" gives the name back if the command exists and an empty string if not, so
        // a command present without its feature fails as well.
        EXPECT_EQ(run(std::string("info commands ") + name), on ? name : "") << name;
    }
    // Pins one outcome for this target; the loop alone would also pass if feature and command were
    // both wrongly on.
    EXPECT_EQ(run("info commands xcoverage"), "") << "the adapter has no coverage";
}

TEST_F(DclEvt, DftestChecksTheSfrsAndMemory) {
    const std::string out = run("dftest");
    const int total = [] {
        int n = 0;
        // Counts by asking for entries 1, 2, 3 and so on until the call fails: with three entries
        // the fourth call fails and n is 3.
        for (SfrPsfrInfo s{}; SfrNumToStrucPlusPsfr(31, 1023, 1, uint16_t(n + 1), &s, 4) == 0;)
            ++n;
        return n;
    }();
    // With no entries at all, the total compared below would prove nothing.
    ASSERT_GT(total, 0);
    EXPECT_NE(out.find("Total = #" + std::to_string(total) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Redraw prohibition = #1\n"), std::string::npos) << out;
    // The sample file's findings: ADCR's access word gives a byte, its bit
    // has no byte SFR at its address, and it may not be redrawn.
    EXPECT_NE(out.find("ADCR size mistake 0x1 0x8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0xff08 addr2sym error = 0x2222\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ADCR redraw prohibition\n"), std::string::npos) << out;
    // P0 has no finding, so the report must not name it.
    EXPECT_EQ(out.find("P0 "), std::string::npos) << out;
    // The internal ROM's ends hold the test byte.
    EXPECT_EQ(s->peek(0x0000, 1), "5A");
    EXPECT_EQ(s->peek(0x5FFF, 1), "5A");
    EXPECT_EQ(run("dftest -bogus").rfind("ERR bad option \"-bogus\": must be -hide", 0), 0u);
}

} // namespace
