// The trace, timer, coverage and break commands on demo0520 behind an
// ORBPOD (df0520).
#include "dclevt_test.h"

#include <tmr_results.h>
#include <trc_datamgr.h>

#include "app/globals.h"
#include "util/nodelist.h"

#include <mvxcore.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using tcltest::readFile;

// Checks xtrace, xtime, xcoverage and the hardware breakpoint forms on demo0520. The tests put
// known data into the simulated board with text commands through s->board, run the Tcl command,
// and then read the effect back from the board, from a dump file or from the program's database.
// Trace data also passes through caches in the program, so a test that changes trace memory from
// the board's side has to reset them before it reads. Breaks are numbered in the order they are
// set, and later lines rely on those numbers.
class DclEvtPod : public tcltest::EvtCmdTest {
  protected:
    void SetUp() override { start(guitest::orbpodOptions(), "demo0520"); }
    // N frames 0 to N - 1 in trace memory, the caches emptied.
    void fill(uint32_t n) {
        char cmd[32];
        // The board takes the count in hex: fill(0x100) sends "trcfill 100".
        std::snprintf(cmd, sizeof cmd, "trcfill %x", unsigned(n));
        ASSERT_TRUE(s->board(cmd));
        // The frames were written past the program, so without this reset a dump could still show
        // cached older ones.
        dbTrcDatReset(4, HWND());
    }
    uint32_t word(uint32_t address) {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "word %x", unsigned(address));
        std::string v;
        // If the board refuses the command, the result is a marker that equals neither the 1 nor
        // the 0 the tests expect.
        return s->board(cmd, &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xDEADBEEF;
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        // getline yields no extra empty entry for a final newline, so "a\nb\n" counts as two
        // lines.
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
};

TEST_F(DclEvtPod, TraceModeIsAPairAndTheMenusItemsSetIt) {
    // Conditional tracing is turned off first, because the answer's first word depends on it and
    // is expected to be "all".
    guiSetCondTrace(0);
    guiSetTracerModeCmd(ID_TRACER_NONSTOP);
    EXPECT_EQ(run("xtrace -mode"), "all nonstop");
    EXPECT_EQ(run("xtrace -mode fullstop"), "");
    EXPECT_EQ(run("xtrace -mode"), "all fullstop");
    EXPECT_EQ(run("xtrace -mode delaybreak"), "");
    EXPECT_EQ(run("xtrace -mode"), "all delaybreak");
    EXPECT_EQ(run("xtrace -mode nonstop"), "");
    EXPECT_EQ(run("xtrace -mode bogus"), "ERR Illegal mode name.");
    // The refused name must leave the mode set before it in place.
    EXPECT_EQ(run("xtrace -mode"), "all nonstop");
    EXPECT_EQ(run("xtrace -bogus")
                  .rfind("ERR bad option \"-bogus\": must be -start, -stop, -clear, -dump", 0),
              0u);
    EXPECT_EQ(run("xtrace"), "ERR wrong # args: should be \"xtrace option frameno ?filename?\"");
    // With a second word present, the unknown option is taken for the frame count, hence the
    // integer error in place of the option list.
    EXPECT_EQ(run("xtrace -addup 3"), "ERR expected integer but got \"-addup\"");
}

// A dump writes the newest frames, as many as there are at most; -append
// adds to the file; without a file the lines go to stdout.
TEST_F(DclEvtPod, DumpWritesTheNewestFrames) {
    fill(0x100);
    const std::string f = tmp.dir + "/dump.txt";
    // Of the frames 0 to 255 the newest four are 252 to 255. The lines hold them in decimal, which
    // is why the checks go through std::to_string.
    EXPECT_EQ(run("xtrace 4 " + f), "");
    std::vector<std::string> got = lines(readFile(f));
    ASSERT_EQ(got.size(), 4u) << readFile(f);
    // Each line carries its frame number.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NE(got[k].find(std::to_string(0xFC + k)), std::string::npos) << got[k];
    EXPECT_EQ(got[0].find(std::to_string(0xFB)), std::string::npos) << got[0];
    // Four old lines and two appended ones make six; entry 4 is the first appended line, frame
    // 254.
    EXPECT_EQ(run("xtrace -dump -append 2 " + f), "");
    got = lines(readFile(f));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_NE(got[4].find(std::to_string(0xFE)), std::string::npos) << got[4];
    // Without -append the file is replaced: 256 lines, not 6 more than that.
    EXPECT_EQ(run("xtrace 100000 " + f), "");
    got = lines(readFile(f));
    EXPECT_EQ(got.size(), 0x100u) << "only the frames that exist";
    EXPECT_EQ(run("xtrace 3"), "");
    // The lines sent to stdout are collected in the list ::out, oldest first, so index 2 is the
    // newest frame, 255.
    EXPECT_EQ(run("llength $::out"), "3");
    EXPECT_NE(run("lindex $::out 2").find(std::to_string(0xFF)), std::string::npos);
    EXPECT_EQ(run("xtrace 2 " + tmp.dir + "/no/such/dir/d.txt"), "ERR File not create.");
}

// The tracer is switched while the program runs; cleared, its memory is empty.
TEST_F(DclEvtPod, TracerStartStopAndClear) {
    // Only the error number is compared: F0301 while the program is stopped, F0302 below when the
    // tracer is already on.
    EXPECT_EQ(run("xtrace -start").rfind("ERR F0301: ", 0), 0u) << "the program is stopped";
    s->chooseMenu(ID_RUN_CPURESET);
    s->chooseMenu(ID_RUN_GO);
    ASSERT_TRUE(runIsRunning(runGetStateBits()));
    // Go started the tracer.
    EXPECT_EQ(run("xtrace -start").rfind("ERR F0302: ", 0), 0u);
    EXPECT_EQ(run("xtrace -stop"), "");
    EXPECT_EQ(run("xtrace -start"), "");
    // Earlier stops are dropped before this one is asked for, so that the wait is for this stop.
    s->forgetStops();
    s->chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(s->waitAfterStop());
    // Gives -clear something to remove; on an empty memory the checks below would pass without it.
    fill(0x10);
    EXPECT_EQ(run("xtrace -clear"), "");
    dbTrcDatReset(4, HWND());
    // Starts at 1, so a call that succeeds without writing the count fails the check. An error
    // code is accepted too, as the answer for an empty trace.
    uint32_t count = 1;
    const int rc = dbTrcDllGetCount(TRC_MODE_CACHE, &count);
    EXPECT_TRUE(rc != 0 || count == 0) << rc << " " << count;
    const std::string f = tmp.dir + "/empty.txt";
    EXPECT_EQ(run("xtrace 4 " + f), "");
    EXPECT_EQ(readFile(f), "");
}

TEST_F(DclEvtPod, XtimeGobreakIsTheRunBreakTimeInNanoseconds) {
    EXPECT_EQ(run("xtime"), "ERR wrong # args: should be \"xtime option\"");
    EXPECT_EQ(run("xtime -start"), "ERR bad option \"-start\": must be -gobreak")
        << "no adapter timer";
    EXPECT_EQ(run("breakpoint main"), "1");
    ASSERT_NE(goFromReset(), 0xFFFFFFFFu);
    const std::string t = run("xtime -gobreak");
    ASSERT_TRUE(std::regex_match(t, std::regex("[0-9]+ nsec"))) << t;
    tmrResult r{};
    // Reads the same timer directly; the command has to print exactly its total, and the total
    // must not be 0.
    ASSERT_EQ(dbTmrRead(0, &r), 0);
    EXPECT_EQ(t, std::to_string(r.totalNs) + " nsec");
    EXPECT_GT(r.totalNs, 0u);
}

TEST_F(DclEvtPod, XcoverageClearEmptiesTheBoardsCells) {
    ASSERT_TRUE(s->board("covset 40 4f 4"));
    // Each address has a four-byte cell: address 0x40 is at 0x200100 and 0x4F at 0x20013C. Seeing
    // 1 here first makes the 0 after -clear meaningful.
    ASSERT_EQ(word(0x200000 + 4 * 0x40), 1u);
    EXPECT_EQ(run("xcoverage"), "ERR wrong # args: should be \"xcoverage option\"");
    EXPECT_EQ(run("xcoverage -start"), "ERR bad option \"-start\": must be -clear");
    EXPECT_EQ(run("xcoverage -clear"), "");
    EXPECT_EQ(word(0x200000 + 4 * 0x40), 0u);
    EXPECT_EQ(word(0x200000 + 4 * 0x4F), 0u);
}

// The hardware forms: one address 1, two a range 5; data options and sizes.
TEST_F(DclEvtPod, HardwareBreaksTakeTheAddressFormsAndDataOptions) {
    EXPECT_EQ(run("breakpoint main"), "1");
    evtCond c = condOf(1);
    EXPECT_EQ(c.MatchMode & 0xF, 1);
    EXPECT_EQ(c.BusSts, 0) << "execution";
    EXPECT_EQ(run("breakpoint -access -size 16 -data 0x12 0xFB00 0xFB0F"), "2");
    c = condOf(2);
    // Low digit 5 because two addresses were given; the next break has one address and gets 0x11.
    EXPECT_EQ(c.MatchMode, 0x15);
    EXPECT_EQ(c.BusSts, 12);
    EXPECT_EQ(c.DataSize, 16);
    EXPECT_EQ(c.DataStart, 0x12u);
    EXPECT_EQ(c.DataMask, 0u) << "data without a mask";
    EXPECT_EQ(run("breakpoint -write -data 1 -datamask 0xF0 0xFB04"), "3");
    c = condOf(3);
    EXPECT_EQ(c.MatchMode, 0x11);
    EXPECT_EQ(c.DataMask, 0xF0u);
    // None of the refused commands from here on may leave a break behind; the list below still has
    // three lines.
    EXPECT_EQ(run("breakpoint -size 12 0xFB00"), "ERR Size must be {8 16 32}.");
    EXPECT_EQ(run("breakpoint -size"), "ERR wrong # args: should be \"breakpoint -size size\"");
    EXPECT_EQ(run("breakpoint -data"), "ERR wrong # args: should be \"breakpoint -data data\"");
    EXPECT_EQ(run("breakpoint -software main 0x40"),
              "ERR wrong # args: should be \"breakpoint address\"");
    EXPECT_EQ(run("breakpoint 1 2 3"),
              "ERR wrong # args: should be \"breakpoint ?options? address1 ?address2?\"");
    const std::string list = run("breakpoint -information");
    EXPECT_EQ(lines(list).size(), 3u) << list;
    EXPECT_EQ(list.rfind("1 Brk00001 enable _main\n2 Brk00002 enable ", 0), 0u) << list;
    const std::string verbose = run("breakpoint -information -verbose");
    EXPECT_NE(verbose.find("2 Brk00002 enable [S]RW [Z]W [AR]IN [A]0xFB00,0xFB0F"),
              std::string::npos)
        << verbose;
    EXPECT_EQ(run("breakpoint -delete 2"), "");
    EXPECT_EQ(lines(run("breakpoint -information")).size(), 2u);
    // One condition goes with its break: three were set, break 2 was deleted, two remain.
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_COND), 2);
    // A break set from Tcl stops the program after the instruction at main.
    uint32_t main = 0;
    ASSERT_EQ(CmnChgAdr("main", &main), 0);
    const uint32_t pc = goFromReset();
    // Here the stop comes after the instruction, so the address is 1 to 4 bytes past main; on
    // demo0103 it equals the break address.
    EXPECT_GT(pc, main);
    EXPECT_LE(pc, main + 4);
}

} // namespace
