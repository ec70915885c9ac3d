// The extended options over the session fixture's adapter (a TAPSTICK2 on
// hwsim): the setters' rules, section "Extended Option" read and written,
// and the RAM-monitor areas kept while the monitor is off.
#include "extopt.h"

#include <guisession.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Options live in the session all tests share, so they go back to the defaults before and after a
// test; a value left over would decide the next test's result.
class ExtOpt : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        const char* tmp = getenv("TMPDIR");
        // An unset or empty TMPDIR gives /tmp. The test's name is part of the file name, so two
        // tests of this fixture don't write to the same file.
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/extopt-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pri";
        std::remove(path.c_str());
        ASSERT_EQ(optSetDefaultExtOption(), 0);
    }
    void TearDown() override {
        optSetDefaultExtOption();
        std::remove(path.c_str());
    }
    // The stream is a temporary: it truncates the old file and closes at the end of the statement,
    // so the text is on disk before an option call opens it.
    void write(const std::string& lines) { std::ofstream(path) << lines; }
    std::string read() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int verify() {
        // Starts at -1, which is neither state, so a getter that returns 0 without writing can't
        // pass for "off".
        int v = -1;
        EXPECT_EQ(optGetVerify(0, &v), 0);
        return v;
    }
    std::string path;
};

TEST_F(ExtOpt, SettersBoundTheirValuesOnTheAdapter) {
    // Multiples of 100 from 0 to 65500 are expected back as given. 450 alone could be rounding,
    // but -100 and 65600 also come back as 500, so a bad value is replaced by the default and not
    // clamped to the nearer end.
    const struct {
        int in, redraw;
    } redraws[] = {{0, 0}, {100, 100}, {450, 500}, {-100, 500}, {65500, 65500}, {65600, 500}};
    for (const auto& c : redraws) {
        optSetRedrawInterval(c.in);
        EXPECT_EQ(optGetRedrawInterval(), c.redraw) << c.in;
    }
    optSetBreakSound(2);
    EXPECT_EQ(optGetBreakSound(), 1);
    optSetBreakSound(0);
    EXPECT_EQ(optGetBreakSound(), 0);
    // Unlike the break sound, where 2 counts as on, an out-of-range value here means off: 5 gives
    // 0, as does 3 for the extended function below.
    optSetRamMonitor(5);
    EXPECT_EQ(optGetRamMonitor(), 0);
    optSetRamMonitor(1);
    // Starts at 0 so that the 1 expected below has to come from the kernel's answer.
    int32_t kernel = 0;
    SymRamMonitorSW(1, &kernel);
    EXPECT_EQ(kernel, 1) << "the switch goes to the kernel";
    // Readout-whole is the emulator's; the extended function the adapter's.
    optSetReadoutWhole(1);
    EXPECT_EQ(optGetReadoutWhole(), 0);
    optSetAdapterExtFunc(1);
    EXPECT_EQ(optGetAdapterExtFunc(), 1);
    optSetAdapterExtFunc(3);
    EXPECT_EQ(optGetAdapterExtFunc(), 0);
    EXPECT_EQ(optSwBreakAvailable(), 1);
    EXPECT_EQ(optSwBreakEnabled(), 1) << "the defaults switch software breaks on";
}

TEST_F(ExtOpt, LoadReadsTheKeysByTheirRules) {
    // The spelling matters by key. "Function" and the extended function count as on with "ON" but
    // not with "on", as rows three and five show. "OnClick Software Break=on" and
    // "RegZeroClear=yes" do switch on, and off is taken as "off", "Off" or "OFF". Redraw=450 falls
    // back to 500 as in the setter.
    const struct {
        const char* lines;
        int click, redraw, verify, sound, ram, ext, trace, zero;
    } cases[] = {
        // No keys: hardware breaks on click although the program starts with software ones.
        {"", 0, 500, 1, 1, 0, 0, 1, 0},
        {"OnClick Software Break=on\nRedraw=450\nVerify=off\nBreak Sound=OFF\n", 1, 500, 0, 0, 0, 0,
         1, 0},
        {"Redraw=0\nFunction=on\nTraceAutoClear=Off\nRegZeroClear=yes\n", 0, 0, 1, 1, 0, 0, 0, 1},
        {"Function=ON\nUse TAPSTICK Extended Function=ON\nRedraw=1200\n", 0, 1200, 1, 1, 1, 1, 1,
         0},
        {"Function=ON\nUse TAPSTICK Extended Function=on\n", 0, 500, 1, 1, 1, 0, 1, 0},
    };
    // The rows run without a reset between them, so a key missing from a row must get its default
    // from the load itself. Row two leaves verify at 0, and row three, which has no Verify key,
    // expects 1 again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        write(std::string("[Extended Option]\n") + c.lines);
        EXPECT_EQ(optLoadExtOption(path.c_str()), 0);
        EXPECT_EQ(optGetOnClickSwBreak(), c.click);
        EXPECT_EQ(optGetRedrawInterval(), c.redraw);
        EXPECT_EQ(verify(), c.verify);
        EXPECT_EQ(optGetBreakSound(), c.sound);
        EXPECT_EQ(optGetRamMonitor(), c.ram);
        EXPECT_EQ(optGetAdapterExtFunc(), c.ext);
        EXPECT_EQ(optGetTraceAutoClear(), c.trace);
        EXPECT_EQ(optGetRegZeroClear(), c.zero);
    }
}

TEST_F(ExtOpt, SavedSectionReadsBackAndKeepsTheDebugSwitch) {
    write("[Extended Option]\nDebug=1\n");
    EXPECT_EQ(optPreloadExtOption(path.c_str()), 0);
    // With the file gone, the Debug=1 found in the saved text can come only from what the preload
    // kept in memory.
    std::remove(path.c_str());
    extOptRecord r{};
    // The record is filled from the current options first, so fields not set below, such as
    // breakSound, stay valid and are checked after the round trip too.
    ASSERT_EQ(optGetExtOption(&r), 0);
    r.redraw = 2000;
    r.flags = 0;
    r.clickSwBreak = 0;
    r.ramMonitor = 1;
    r.adapterExt = 1;
    r.regZeroClear = 1;
    ASSERT_EQ(optApplyExtOption(r), 0);
    ASSERT_EQ(optSaveExtOption(path.c_str()), 0);
    const std::string text = read();
    EXPECT_NE(text.find("Debug=1"), std::string::npos) << text;
    EXPECT_NE(text.find("OnClick Software Break=OFF"), std::string::npos) << text;
    EXPECT_NE(text.find("Break When Readout=Select"), std::string::npos) << text;
    EXPECT_NE(text.find("SysClock="), std::string::npos) << text;
    // Back to the defaults before loading; otherwise the values applied above would still be in
    // place and a load that did nothing would pass.
    ASSERT_EQ(optSetDefaultExtOption(), 0);
    ASSERT_EQ(optLoadExtOption(path.c_str()), 0);
    extOptRecord back{};
    ASSERT_EQ(optGetExtOption(&back), 0);
    EXPECT_EQ(back.redraw, 2000);
    EXPECT_EQ(back.flags, 0);
    EXPECT_EQ(back.clickSwBreak, 0);
    EXPECT_EQ(back.ramMonitor, 1);
    EXPECT_EQ(back.adapterExt, 1);
    EXPECT_EQ(back.regZeroClear, 1);
    EXPECT_EQ(back.breakSound, 1);
    // A section without the key has to put debug mode back to 0, not leave the 1 from the first
    // preload.
    write("[Extended Option]\n");
    optPreloadExtOption(path.c_str());
    EXPECT_EQ(optGetDebugMode(), 0);
}

TEST_F(ExtOpt, RamMonitorOffKeepsTheAreasAndOnPassesThemBack) {
    // Two numbers make one area, so n is 2 for four values. CfgRRM sets the areas with 0 as its
    // first argument and reads them with 1.
    uint32_t areas[4] = {0xFB00, 8, 0xFC00, 8};
    uint16_t n = 2;
    ASSERT_EQ(CfgRRM(0, areas, &n), 0);
    ASSERT_EQ(optSwitchRrmAreas(0), 0);
    uint32_t now[16] = {};
    // A count that can't be right beforehand, so the 0 expected below must have been written by
    // the call.
    uint16_t count = 9;
    ASSERT_EQ(CfgRRM(1, now, &count), 0);
    EXPECT_EQ(count, 0) << "switched off, the kernel holds none";
    uint32_t saved[16] = {};
    ASSERT_EQ(optSavedRrmAreas(saved), 2);
    EXPECT_EQ(saved[0], 0xFB00u);
    EXPECT_EQ(saved[3], 8u);
    // Off again with none in the kernel keeps the saved ones.
    ASSERT_EQ(optSwitchRrmAreas(0), 0);
    // With a null pointer the call just returns the number of saved areas.
    EXPECT_EQ(optSavedRrmAreas(nullptr), 2);
    ASSERT_EQ(optSwitchRrmAreas(1), 0);
    ASSERT_EQ(CfgRRM(1, now, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(now[0], 0xFB00u);
    EXPECT_EQ(now[2], 0xFC00u);
    EXPECT_EQ(now[3], 8u);
    // The user removes them all while on: off then on brings none back.
    uint16_t none = 0;
    // A count of 0 empties the kernel's list. This off follows an on, so the empty list is the
    // user's choice and must replace the saved areas; the second off above followed another off
    // and had to leave them alone.
    ASSERT_EQ(CfgRRM(0, areas, &none), 0);
    ASSERT_EQ(optSwitchRrmAreas(0), 0);
    EXPECT_EQ(optSavedRrmAreas(nullptr), 0);
    ASSERT_EQ(optSwitchRrmAreas(1), 0);
    count = 9;
    ASSERT_EQ(CfgRRM(1, now, &count), 0);
    EXPECT_EQ(count, 0);
}

} // namespace
