// The data and symbol commands on the demo program over hwsim.
#include "dcl.h"

#include "app/app.h"
#include "app/frame.h"
#include "res/shell_ids.h"

#include <dbgopt.h>
#include <extopt.h>
#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <probewnd.h>
#include <va_eval.h>

#include <gtest/gtest.h>

#include "tcltest.h"

#include <string>
#include <vector>

namespace {

using tcltest::eval;

// Fixture for the tests below: each starts with the demo program downloaded and the CPU reset, in
// a fresh interpreter that is not marked ready, so its commands return without waiting for a GUI
// note. The session and the debugger's settings outlive a test; a test that changes an option has
// to put it back.
class DclData : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        // Only the upper 16 bits of the result decide: 0x00000005 would pass, 0x00010000 would
        // fail the test.
        ASSERT_EQ(s->downloadDemo() & 0xFFFF0000u, 0u);
        s->chooseMenu(ID_RUN_CPURESET);
        dclInitMain();
        i = Tcl_CreateInterp();
        ASSERT_EQ(dclInitInterp(i), 0);
        ASSERT_EQ(eval(i, "load {} MvCmd"), "");
    }
    void TearDown() override {
        // gtest calls TearDown even after a fatal failure in SetUp, so the interpreter may not
        // have been made yet.
        if (i) Tcl_DeleteInterp(i);
    }
    // hwsim's chip memory written directly.
    void poke(uint32_t address, const std::string& hex) {
        // The command must fit in 63 characters, as snprintf cuts the rest silently. With a
        // four-digit address "poke FBA0 " takes 10, leaving 53 hex digits, that is 26 whole bytes;
        // the longest call here passes 20.
        char cmd[64];
        snprintf(cmd, sizeof cmd, "poke %X %s", unsigned(address), hex.c_str());
        // A fatal failure returns from poke only; the calling test is marked failed but goes on.
        ASSERT_TRUE(s->board(cmd)) << cmd;
    }
    uint32_t addressOf(const std::string& symbol) {
        // Base 0 reads both "0xfb04" and a plain "0". An "ERR ..." result holds no number, so
        // std::stoul throws and an unknown symbol cannot pass for address 0.
        return uint32_t(std::stoul(eval(i, "address " + symbol), nullptr, 0));
    }
    // Borrowed from guitest::session() and never deleted here, unlike the interpreter, which
    // belongs to the fixture.
    guitest::GuiSession* s = nullptr;
    Tcl_Interp* i = nullptr;
};

// The expected text is compared with the whole result; a failing script's result carries the "ERR
// " prefix, and "" means success without output.
struct Case {
    std::string script, expected;
};
// Cases run in order in one interpreter, so a later one may rely on what an earlier one wrote. A
// mismatch is reported with its script and the remaining cases still run.
void expectAll(Tcl_Interp* i, const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(eval(i, c.script), c.expected) << c.script;
}

// An interpreter as a console makes it: its write and map commands wait
// for the GUI's note.
struct WaitingInterp {
    // Waiting needs both halves: the ready flag and an open console window. ASSERT macros cannot
    // be used in a constructor, so a window that failed to open stays null and the test checks w.w
    // itself.
    WaitingInterp() {
        i = Tcl_CreateInterp();
        EXPECT_EQ(dclInitInterp(i), 0);
        EXPECT_EQ(eval(i, "load {} MvCmd"), "");
        dclGetRec(i)->ready = 1;
        w = guitest::ProbeWnd::open(MDI_KIND_TCLCONSOLE, 0);
    }
    // Closing the window matters beyond this object: a console left open would meet half of the
    // waiting condition for later tests.
    ~WaitingInterp() {
        if (w) w->SendMessage(WM_CLOSE, 0, 0);
        Tcl_DeleteInterp(i);
    }
    // SCRIPT's result; *WAITED whether it returned only after MESSAGE came
    // (another note comes first; a guard ends a wait that never ends).
    std::string run(const std::string& script, int message, bool* waited) {
        // One timer's message and whether it was delivered. The notes live on the stack of run(),
        // so no timer may outlast the call.
        struct Note {
            Tcl_Interp* i;
            int message;
            bool sent;
        };
        // The early note must differ from the awaited one, or it would end the wait itself.
        // Waiting for WM_FR_PRJLOADED gives WM_FR_AFTERWRITEIN, any other message gives
        // WM_FR_PRJLOADED.
        const int other = message == WM_FR_PRJLOADED ? WM_FR_AFTERWRITEIN : WM_FR_PRJLOADED;
        Note early{i, other, false}, awaited{i, message, false}, guard{i, message, false};
        auto deliver = [](ClientData d) {
            auto* n = static_cast<Note*>(d);
            n->sent = true;
            dclOnGuiMessage(n->i, n->message);
        };
        // The other note is due after 1 ms, the awaited one after 80 ms and the guard after 5 s. A
        // command that does not wait, or that the early note releases, returns with awaited.sent
        // still false; one that misses the awaited note is freed by the guard, and guard.sent
        // makes the answer false.
        Tcl_TimerToken t1 = Tcl_CreateTimerHandler(1, deliver, &early);
        Tcl_TimerToken t2 = Tcl_CreateTimerHandler(80, deliver, &awaited);
        Tcl_TimerToken t3 = Tcl_CreateTimerHandler(5000, deliver, &guard);
        const std::string out = eval(i, script);
        *waited = awaited.sent && early.sent && !guard.sent;
        // Deleting a timer that has already fired does nothing, so all three can go without asking
        // which ones ran.
        for (Tcl_TimerToken t : {t1, t2, t3})
            Tcl_DeleteTimerHandler(t);
        return out;
    }
    Tcl_Interp* i;
    guitest::ProbeWnd* w;
};

// Reads of one and two bytes, writes, fills and copies land in hwsim's
// memory; argument errors; "-noverify" keeps the verify switch.
TEST_F(DclData, MemoryReadsAndWritesTheChip) {
    // Byte 0xFBA1 is 34 and 0xFBA2 is 12, so the word read at the odd address 0xFBA1 is 0x1234,
    // low byte first. A zero prints as "0" without a prefix.
    poke(0xFBA0, "0034120000000000000000000000000000000000");
    expectAll(i, {
                     {"memory 0xFBA0", "0"},
                     {"memory -byte 0xFBA2", "0x12"},
                     {"memory -word 0xFBA1", "0x1234"},
                     {"memory -halfword 0xFBA1", "0x1234"},
                     {"memory -word 0xFBA3", "0"},
                     {"memory -byte 0xFBA0 0x5a", ""},
                     {"memory -word 0xFBA4 0xBEEF", ""},
                     {"memory -fill -word 0xFBA8 0xFBAD 0x1122", ""},
                     {"memory -copy 0xFBA8 0xFBA9 0xFBB0", ""},
                     {"memory -fill 0xFBB2 0xFBB3 0x1ff", ""},
                 });
    // End addresses are inclusive: the word fill from 0xFBA8 to 0xFBAD makes three words, 22 11
    // each, and the copy of 0xFBA8 to 0xFBA9 moves two bytes to 0xFBB0. The byte fill with 0x1ff
    // keeps only the low byte, FF.
    EXPECT_EQ(s->peek(0xFBA0, 20), "5A 34 12 00 EF BE 00 00 22 11 22 11 22 11 00 00 22 11 FF FF");
    expectAll(
        i, {
               {"memory", "ERR wrong # args: should be \"memory ?options? address ?value?\""},
               {"memory 1 2 3", "ERR wrong # args: should be \"memory ?options? address ?value?\""},
               {"memory -fill 1 2",
                "ERR wrong # args: should be \"memory ?options? address1 address2 value\""},
               {"memory -fill -copy 1 2",
                "ERR wrong # args: should be \"memory ?options? address1 address2 address3\""},
               {"memory -long 1",
                "ERR bad option \"-long\": must be -byte, -halfword, -word, -fill, -copy, "
                "or -noverify"},
           });
    EXPECT_EQ(eval(i, "memory nosuchsymbol").substr(0, 4), "ERR ");

    // Verify is switched on first, so that a command which left it off would show in the final
    // check.
    ASSERT_EQ(CrnSetVerify(1), 0u);
    EXPECT_EQ(eval(i, "memory -noverify 0xFBA0 0x77"), "");
    EXPECT_EQ(s->peek(0xFBA0, 1), "77");
    // A failing write restores it too.
    EXPECT_EQ(eval(i, "memory -noverify -copy 0xFBA0 0xFBA1 0xFFFFFF").substr(0, 4), "ERR ");
    // Starts at 0, so the 1 expected below can only come from CrnGetVerify.
    uint16_t verify = 0;
    EXPECT_EQ(CrnGetVerify(&verify), 0u);
    EXPECT_EQ(verify, 1);
}

// A write announces itself and returns only once the GUI's note came.
TEST_F(DclData, WritesWaitForTheWriteNote) {
    WaitingInterp w;
    ASSERT_TRUE(w.w);
    // Each command must add exactly one entry to the console window's list, giving 1, 2, 3 and 4.
    // The notes that run() delivers go straight to the interpreter and are not counted there.
    int notes = 0;
    for (const char* cmd :
         {"memory 0xFBA0 1", "register PC 0x10", "watch total 3", "assemble 0xFBC0 NOP"}) {
        bool waited = false;
        EXPECT_EQ(w.run(cmd, WM_FR_AFTERWRITEIN, &waited), "") << cmd;
        EXPECT_TRUE(waited) << cmd;
        EXPECT_EQ(dclGetRec(w.i)->waitDepth, 0) << cmd;
        EXPECT_EQ(w.w->view->after.size(), size_t(++notes)) << cmd;
    }
    EXPECT_EQ(s->peek(0xFBA0, 1), "01");
}

// CPU registers by id, other names as SFRs; "all" refused.
TEST_F(DclData, RegistersAndSfrs) {
    std::string pc;
    ASSERT_TRUE(s->board("cpu reg pc", &pc));
    // Compared as numbers because the two sides write them differently: the board's text is read
    // as hex, the command's by its prefix.
    EXPECT_EQ(std::stoul(eval(i, "register PC"), nullptr, 0), std::stoul(pc, nullptr, 16));
    EXPECT_EQ(eval(i, "register PC 0x20"), "");
    // Register names match in either case; the value written as PC is read back as pc.
    EXPECT_EQ(eval(i, "register pc"), "0x20");
    EXPECT_EQ(eval(i, "register -bankno 0 PC").substr(0, 2), "0x");
    // "all" gets the register error in either case, while an unknown name such as "bogus" is
    // looked up as an SFR and fails with that lookup's error.
    const std::string noRegister = "ERR A9000: Specified register symbol does not exist.";
    expectAll(
        i, {
               {"register all", noRegister},
               {"register ALL", noRegister},
               {"register bogus", "ERR F2000: Illegal SFR name."},
               {"register", "ERR wrong # args: should be \"register ?options? regname ?value?\""},
               {"register PC 1 2",
                "ERR wrong # args: should be \"register ?options? regname ?value?\""},
               {"register -bankno", "ERR wrong # args: should be \"register -bankno number\""},
               {"register -bankno x PC", "ERR expected integer but got \"x\""},
           });
    // P0 is no CPU register: the SFR at 0xFF00.
    poke(0xFF00, "5C");
    EXPECT_EQ(eval(i, "register P0"), "0x5c");
    EXPECT_EQ(eval(i, "register -force P0"), "0x5c");
    EXPECT_EQ(eval(i, "register P0 0x3"), "");
    EXPECT_EQ(s->peek(0xFF00, 1), "03");
}

// A global read in each format as hwsim holds it; format 16 follows the
// Debugger Option's radix (enumerations stay decimal); writes by type.
TEST_F(DclData, WatchReadsAndWritesVariables) {
    const uint32_t total = addressOf("total"), shade = addressOf("shade");
    // Values lie low byte first: 1200 is 0x0012, or 18, which the formats below show as 0x12,
    // 0b10010 and 022.
    poke(total, "1200");
    poke(shade, "0200");
    poke(addressOf("ticks"), "0000");
    // A reference to the live settings, so changes act at once. Only EXPECT checks stand between
    // the first change and the restore, so a mismatch does not skip it.
    dbgOptSettings& opt = optSettings();
    const uint8_t saved = opt.display;
    // The radix sits in the top three bits and the other five are kept: with 0xE5 saved, radix 3
    // gives 0x05 | 0x60 = 0x65. By the results below 3 shows hex, 2 decimal and 0 binary.
    auto radix = [&](int r) { opt.display = uint8_t((saved & ~0xE0) | (r << 5)); };
    radix(3);
    // A structure or an array answers with its address, in hex even under -decimal.
    expectAll(i, {
                     {"watch -hexdecimal total", "0x12"},
                     {"watch -binary total", "0b10010"},
                     {"watch -octal total", "022"},
                     {"watch -decimal total", "18"},
                     {"watch total", "0x12"},
                     {"watch shade", "2"},
                     {"watch -sizeof total", "2"},
                     {"watch origin", "0xfb00"},
                     {"watch -decimal table", "0xfb04"},
                 });
    radix(2);
    EXPECT_EQ(eval(i, "watch total"), "18");
    radix(0);
    EXPECT_EQ(eval(i, "watch total"), "0b10010");
    opt.display = saved;
    EXPECT_EQ(eval(i, "watch -hex ticks"), "0");
    EXPECT_EQ(eval(i, "watch -binary ticks"), "0");

    EXPECT_EQ(eval(i, "watch total 0x345"), "");
    EXPECT_EQ(eval(i, "watch shade BLUE"), "");
    // The brackets are escaped because Tcl would otherwise run their contents as a command.
    // Elements are two bytes and rows four, so [1][1] lies at 4 + 2 = 6, and -2 is stored as FE
    // FF.
    EXPECT_EQ(eval(i, "watch table\\[1\\]\\[1\\] -2"), "");
    EXPECT_EQ(s->peek(total, 2), "45 03");
    EXPECT_EQ(s->peek(shade, 2), "02 00");
    EXPECT_EQ(s->peek(addressOf("table") + 6, 2), "FE FF");
    // A character pointer's text in the encoding asked for.
    const uint32_t names = addressOf("message_names");
    // The first pointer is set to 0xFBE0, where "hi" and the byte E9 are placed with a closing
    // zero. Read as iso8859-1, E9 comes back as the UTF-8 pair C3 A9.
    poke(names, "E0FB");
    poke(0xFBE0, "6869E900");
    EXPECT_EQ(eval(i, "watch -string -encoding iso8859-1 message_names\\[0\\]"), "\"hi\xC3\xA9\"");
    // A name no symbol has: the register of that name.
    EXPECT_EQ(eval(i, "watch PC 0x30"), "");
    EXPECT_EQ(eval(i, "register PC"), "0x30");
    expectAll(i,
              {
                  {"watch " + std::string(VA_ENTRY_TEXT, 'a'), "ERR Ff306: This name is too long."},
                  {"watch bogus", "ERR Ff500: Illegal symbol."},
                  {"watch", "ERR wrong # args: should be \"watch ?options? variable ?value?\""},
                  {"watch -encoding", "ERR wrong # args: should be \"watch -encoding name\""},
                  {"watch -encoding nosuch total", "ERR unknown encoding \"nosuch\""},
              });
}

// A value is at most 8 bytes: a whole array or structure is not written.
TEST_F(DclData, WatchRefusesToWriteAWholeAggregate) {
    // Known patterns are written first, so a partial write before the refusal would show. origin
    // takes only the four bytes from 0xfb00 up to table at 0xfb04 and is refused all the same, so
    // fitting into 8 bytes is not enough.
    const uint32_t table = addressOf("table"), origin = addressOf("origin");
    poke(table, "11111111111111111111111111111111");
    poke(origin, "22222222");
    for (const char* script : {"watch table 5", "watch origin 5"})
        EXPECT_EQ(eval(i, script).rfind("ERR ", 0), 0u) << script;
    EXPECT_EQ(s->peek(table, 16), "11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11");
    EXPECT_EQ(s->peek(origin, 4), "22 22 22 22");
    EXPECT_EQ(eval(i, "watch table\\[3\\]\\[1\\] 5"), "") << "an element still is";
}

TEST_F(DclData, AddressJoinsItsWords) {
    const uint32_t main = addressOf("main");
    char expected[16];
    // The same form as the command's output: with main at 0x10 the result is "0x12", however the
    // words of the expression are split into arguments.
    snprintf(expected, sizeof expected, "%#x", main + 2);
    expectAll(i, {
                     {"address main + 2", expected},
                     {"address {main +} 2", expected},
                     {"address 0", "0"},
                     {"address", "ERR wrong # args: should be \"address expression\""},
                 });
    EXPECT_EQ(eval(i, "address nosuchsymbol").substr(0, 4), "ERR ");
}

// Listings one or more instructions on, "." going on behind the last one;
// a line assembled into memory; labels with the offset-label option.
TEST_F(DclData, AssembleListsAndAssembles) {
    dbgOptSettings& opt = optSettings();
    const uint8_t saved = opt.display;
    // Bit 0 of the display option turns labels on; it is cleared so that each line starts with a
    // plain address.
    opt.display = uint8_t(saved & ~1);
    const std::string four = eval(i, "assemble -number 4 main");
    std::vector<std::string> lines;
    // Each line keeps its newline, so lines can be joined again and compared with a shorter
    // listing.
    for (size_t p = 0, n; (n = four.find('\n', p)) != std::string::npos; p = n + 1)
        lines.push_back(four.substr(p, n - p + 1));
    ASSERT_EQ(lines.size(), 4u) << four;
    EXPECT_EQ(lines[0].substr(0, 11), "0x00000010\t");
    EXPECT_EQ(eval(i, "assemble -n 3 main"), lines[0] + lines[1] + lines[2]);
    // Must follow the three-instruction listing directly: "." stands behind the last instruction
    // listed, here the fourth.
    EXPECT_EQ(eval(i, "assemble ."), lines[3]);
    EXPECT_NE(eval(i, "assemble -code main").find("\t7F "), std::string::npos);
    opt.display = uint8_t(saved | 1);
    EXPECT_EQ(eval(i, "assemble main").substr(0, 6), "_main\t");
    EXPECT_EQ(eval(i, "assemble main+1").substr(0, 10), "_main+0x1\t");
    opt.display = saved;

    EXPECT_EQ(eval(i, "assemble 0xFBC0 NOP"), "");
    // NOP takes one byte, so "." is now 0xFBC1, where the listing below finds the MOVW.
    EXPECT_EQ(eval(i, "assemble . MOVW AX,#1234H"), "");
    EXPECT_EQ(s->peek(0xFBC0, 1), "00");
    const std::string movw = eval(i, "assemble 0xFBC1");
    EXPECT_EQ(movw.substr(0, 15), "0x0000fbc1\tMOVW") << movw;
    // The MOVW is three bytes long, which puts "." at 0xFBC4. The result is fetched before the
    // explicit listing of 0xFBC4, since that listing moves "." itself.
    const std::string next = eval(i, "assemble .");
    EXPECT_EQ(next, eval(i, "assemble 0xFBC4"));
    expectAll(i,
              {
                  {"assemble 0xFBC0 BOGUS 1", "ERR Illegal mnemonic."},
                  {"assemble", "ERR wrong # args: should be \"assemble ?options? address ?code?\""},
                  {"assemble -number",
                   "ERR wrong # args: should be \"assemble ?options? address ?code?\""},
                  {"assemble -number x main", "ERR expected integer but got \"x\""},
              });
}

// Areas set, listed and cleared; "map" waits for the project note; the
// RAM monitor's areas exist with the monitor only and are checked.
TEST_F(DclData, MapSetsListsAndClearsAreas) {
    // Kept to show that clearing brings back exactly the areas present before the test.
    const std::string before = eval(i, "map -information");
    {
        // The block ends the waiting interpreter and its console before the next map commands. The
        // area set there is still listed by the fixture's interpreter, so areas do not belong to
        // the interpreter that sets them.
        WaitingInterp w;
        ASSERT_TRUE(w.w);
        bool waited = false;
        EXPECT_EQ(w.run("map -target 0x6000 0x6fff 16", WM_FR_PRJLOADED, &waited), "");
        EXPECT_TRUE(waited);
    }
    const std::string listed = eval(i, "map -information");
    EXPECT_NE(listed.find(": 0x6000 0x6fff 16 {Target}\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.substr(0, 19), "1: 0 0x5fff 8 {IROM") << listed;
    // Without an access size the area gets 8, as the next listing shows.
    EXPECT_EQ(eval(i, "map -target 0x8000 0x80ff"), "");
    EXPECT_NE(eval(i, "map -info").find(": 0x8000 0x80ff 8 {Target}\n"), std::string::npos);
    EXPECT_EQ(eval(i, "map -clear"), "");
    EXPECT_EQ(eval(i, "map -info"), before);
    expectAll(
        i,
        {
            {"map -target 1",
             "ERR wrong # args: should be \"map options address1 address2 ?accsize?\""},
            {"map 1 2", "ERR wrong # args: should be \"map options address1 address2 ?accsize?\""},
            {"map -rrm",
             "ERR bad option \"-rrm\": must be -target, -protect, -clear, or -information"},
        });

    // Until this switch is on, -rrm is rejected as an unknown option, as the last case above
    // shows.
    optSetRamMonitor(1);
    // Order matters: the cases that read the areas back depend on the one just before. A bare
    // address stands for an area of 16 bytes.
    expectAll(i,
              {
                  {"map -rrm {1 2 3 4 5 6 7 8 9}", "ERR A number does not fit."},
                  {"map -rrm {{0xFB00 4} 0xFB10}", "ERR An element is mismatch."},
                  {"map -rrm {{0xFB00 4} {0xFB10 4 1}}", "ERR An element is mismatch."},
                  {"map -rrm a b", "ERR wrong # args: should be \"map -rrm {{address size} ...}\""},
                  {"map -rrm {{0xFB00 4} {0xFB10 4}}", ""},
                  {"map -rrm", "{0xfb00 4} {0xfb10 4}"},
                  {"map -rrm 0xFC00", ""},
                  {"map -rrm", "{0xfc00 16}"},
              });
    EXPECT_EQ(eval(i, "map -rrm {{0xFB00 12} {0xFB10 8}}").substr(0, 4), "ERR ");
    // The areas 0xFB00 to 0xFB07 and 0xFB04 to 0xFB0B share four bytes. A refused list leaves the
    // earlier setting in place, which the next check confirms.
    EXPECT_EQ(eval(i, "map -rrm {{0xFB00 8} {0xFB04 8}}").substr(0, 4), "ERR ");
    EXPECT_EQ(eval(i, "map -rrm"), "{0xfc00 16}");
    optSetRamMonitor(0);
}

// A program's files and functions, and its symbols by pattern.
TEST_F(DclData, ModuleAndInspectListSymbols) {
    // Program and file names match in either case and are listed in their stored spelling, but
    // inspect patterns respect case unless -nocase is given. An unknown file gives an empty list,
    // an unknown program an error.
    expectAll(
        i,
        {
            {"module demo0103.lmf", "1: util.c\n2: util.h\n3: main.c\n"},
            {"module DEMO0103.LMF main.c", "1: main.c main\n"},
            {"module demo0103.lmf UTIL.C", "1: util.c add\n"},
            {"module demo0103.lmf none.c", ""},
            {"module other.lmf", "ERR Fb002: File not found."},
            {"module", "ERR wrong # args: should be \"module progname ?filename?\""},
            {"inspect demo0103.lmf o*", "origin"},
            {"inspect demo0103.lmf ORI*", ""},
            {"inspect -nocase demo0103.lmf ORI*", "origin"},
            {"inspect -address demo0103.lmf t*", "{table 0x0fb04} {ticks 0x0fc06} {total 0x0fc08}"},
            {"inspect other.lmf *", "ERR Fb002: File not found."},
            {"inspect demo0103.lmf", "ERR wrong # args: should be \"inspect progname pattern\""},
        });
}

// The call stack at a stop in a function, none outside any.
TEST_F(DclData, WhereListsTheFrames) {
    ASSERT_TRUE(s->runTo(addressOf("add")));
    const std::string at = eval(i, "where");
    EXPECT_EQ(at.substr(0, 14), "1: util.c#_add") << at;
    EXPECT_NE(at.find(")#"), std::string::npos) << at;
    // Moves the PC out of every function; the empty answer is a success, not an error.
    EXPECT_EQ(eval(i, "register PC 0x5000"), "");
    EXPECT_EQ(eval(i, "where"), "");
}

// Versions in their order; a code's text.
TEST_F(DclData, VersionAndErrmesg) {
    DbgVerInfo info{};
    ASSERT_EQ(DbgGetVer(&info), 0u);
    const std::string v = eval(i, "version");
    // Each label is padded to 20 characters including ": ", so cutting there leaves out the
    // version itself. A line without a closing newline would not be collected.
    std::vector<std::string> labels;
    for (size_t p = 0, n; (n = v.find('\n', p)) != std::string::npos; p = n + 1)
        labels.push_back(v.substr(p, 20));
    const std::vector<std::string> expected = {
        "GUI               : ", "Devicefile        : ", "Debugger          : ",
        "Executor          : ", "Monitor           : ", "Assembler         : ",
        "Tcl/Tk            : "};
    EXPECT_EQ(labels, expected) << v;
    EXPECT_NE(v.find("Devicefile        : " + std::string(info.devfile) + "\n"), std::string::npos)
        << v;
    EXPECT_NE(v.find("Tcl/Tk            : " + eval(i, "info patchlevel") + "\n"), std::string::npos)
        << v;
    // A code's text carries no address of an earlier failure.
    EXPECT_EQ(eval(i, "memory -copy 0xFBA0 0xFBA1 0xFFFFFF").substr(0, 4), "ERR ");
    // The number may be hex or decimal: 8192 is 0x2000, hence F2000.
    expectAll(i, {
                     {"errmesg 0x9000", "A9000: Specified register symbol does not exist."},
                     {"errmesg 8192", "F2000: Illegal SFR name."},
                     {"errmesg", "ERR wrong # args: should be \"errmesg errno\""},
                     {"errmesg x", "ERR expected integer but got \"x\""},
                 });
}

// Places shown in the windows; a file not of the program; usage texts.
TEST_F(DclData, JumpShowsTheWindows) {
    CMvFrmCore* core = frmCore();
    ASSERT_TRUE(core);
    EXPECT_EQ(eval(i, "jump -memory 0xFB00"), "");
    // The memory window may appear only after the command has returned, so messages are pumped
    // until it does. The source window below is looked up at once and must already exist.
    EXPECT_TRUE(
        mvxtest::pumpUntil([&] { return core->FindWndOfKind(MDI_KIND_MEMORY) != nullptr; }));
    EXPECT_EQ(
        eval(i, "jump -source -line -focus " + std::string(MVX_PROGRAM_AT("/main.c")) + " 27"), "");
    CMdiWndBase* src = core->FindWndOfKind(MDI_KIND_SOURCE);
    ASSERT_TRUE(src);
    char title[256] = "";
    ::GetWindowTextA(src->m_hWnd, title, sizeof title);
    EXPECT_NE(std::string(title).find("main.c"), std::string::npos) << title;
    // The overlong name is refused for its length, with a different error than a short name that
    // is not found. With -line or -focus given, the usage text is the one for the filename form.
    expectAll(
        i, {
               {"jump -source -line " + std::string(261, 'a'), "ERR Filename too long."},
               {"jump -source -line nofile.c", "ERR Ff101: File not found."},
               {"jump -source -line main.c x", "ERR expected integer but got \"x\""},
               {"jump", "ERR wrong # args: should be \"jump option address\""},
               {"jump -line", "ERR wrong # args: should be \"jump options filename ?line?\""},
               {"jump -focus 0x10", "ERR wrong # args: should be \"jump options filename ?line?\""},
           });
}

} // namespace
