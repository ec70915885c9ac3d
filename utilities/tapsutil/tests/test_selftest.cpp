// The self-test in process against a private hwsim TAPSTICK2: the register
// primitives, the messages and log file, and both sequences with the
// board's switches, stuck nets and lost replies.
#include "../src/adpusb.h"
#include "../src/st.h"

#include <mvxmfc.h>
#include <utiltest.h>
#include <win32/debuglog.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The page's part: boxes and notices recorded, boxes answered ANSWER; a
// hook runs when a test's name is shown.
struct Host : StHost {
    // Keeps the flags next to the text, so a test can check a box's buttons and icon as well as
    // its message.
    struct Shown {
        std::string text;
        UINT flags;
    };
    void ItemProgress(int p) override { items.push_back(p); }
    void OverallProgress(int p) override { overall.push_back(p); }
    // Runs inside the sequence, as a test's name is announced, so a fault armed by a hook meets
    // the requests made after that point. The lookup is by exact text, case included: "LED test"
    // belongs to the adapter's sequence and "LED Test" to the wireless unit's. A hook stays in the
    // map and runs again if the name is shown again.
    void ShowStatus(const std::string& t) override {
        auto it = hooks.find(t);
        if (it != hooks.end()) it->second();
    }
    // Returns at once with the preset answer, so a test must set answer before the call that may
    // open a box.
    int Box(const std::string& t, UINT f) override {
        boxes.push_back({t, f});
        return answer;
    }
    void Notice(const std::string& t) override { notices.push_back(t); }
    void Redraw() override {}
    // Both lists grow over successive runs, as no test clears them; back() is therefore the latest
    // run's last value.
    std::vector<int> items, overall;
    std::vector<Shown> boxes;
    std::vector<std::string> notices;
    std::map<std::string, std::function<void()>> hooks;
    int answer = IDOK;
};

using utiltest::readFile;

// The order of the members is part of the set-up: in is built from env.prog and core from host,
// and C++ initialises members in the order they are declared, whatever the initialiser list says.
// Moving env or host below its user would hand over an object that is not yet constructed.
class SelfTest : public ::testing::Test {
  protected:
    SelfTest() : env("tapsutil", {"tapstick2:instance=T1"}), in(env.prog), core(host) {}
    // The adapter is opened only once the environment is ready. A fatal failure here makes gtest
    // skip the test's body, while TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(env.ready());
        ASSERT_EQ(adpOpen(1), unsigned(ADP_TAPSTICK2));
    }
    void TearDown() override { adpClose(); }
    void board(const std::string& cmd) { EXPECT_TRUE(env.sim->ok("board T1 " + cmd)) << cmd; }
    // Returns the reply without its leading "ok": what call() shows as "ok 0" comes back here as
    // "0". A refused command is a non-fatal failure, so the test goes on with whatever is in rest.
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(env.sim->ok(cmd, &rest)) << cmd;
        return rest;
    }
    // The requests the adapter has taken so far and the last one.
    std::pair<int, std::string> requests() {
        // The reply is a decimal count, a blank and the last request in hex. stoi stops at the
        // blank, and the rest of the string is the request. Tests compare the difference of two
        // counts, since opening the adapter may already have sent some.
        const std::string s = ask("seen T1 requests");
        return {std::stoi(s), s.substr(s.find(' ') + 1)};
    }
    utiltest::UtilEnv env;
    utiltest::InProcess in;
    Host host;
    StCore core;
};

// Turns a register's offset into its full address, so R(0x406) is 0xFFFFF406. In a request that
// address appears low byte first, as 06f4ffff.
constexpr uint32_t R(uint32_t off) {
    return 0xFFFFF000u + off;
}

// Starting from A5 (1010 0101), setting bit 1 gives A7 and then clearing bit 7 gives 27. The other
// bits must survive, which is why a read has to come before the write.
TEST_F(SelfTest, ABitWriteReadsFirstAndWritesTheWholeByte) {
    core.stWrite(R(0x406), 0xA5);
    // Taken after the preparing write, so that only the bit operation's own requests are counted.
    const int before = requests().first;
    core.stSetBit(R(0x406), 1);
    auto [count, last] = requests();
    EXPECT_EQ(count - before, 2) << "one read, one write";
    EXPECT_EQ(last, "00cc00030101" "06f4ffff" "a7");
    core.stClearBit(R(0x406), 7);
    EXPECT_EQ(requests().second, "00cc00030101" "06f4ffff" "27");
    EXPECT_EQ(core.stRead(R(0x406)), 0x27);
}

// The answer is 1 when each listed latch is set, 0 when each is clear and 2 for a mixture.
TEST_F(SelfTest, LoopCheckAnswersTheLinesState) {
    // The latches outside the self-test state: F00C.1, F413.7 and .5,
    // F406.2, .5, .6, F408.1, .2.
    struct Case {
        uint8_t f00c, f413, f406, f408;
        int answer;
    };
    // The bits that count are 02, A0, 64 and 06 in the four registers. The third row drops just
    // F408.1 and the fourth just F413.5, so one missing bit is enough for 2. The last row holds
    // the exact complements (FD, 5F, 9B, F9): every bit that does not count is set, and the answer
    // must still be 0.
    const Case cases[] = {
        {0x02, 0xA0, 0x64, 0x06, 1}, {0x00, 0x00, 0x00, 0x00, 0}, {0x02, 0xA0, 0x64, 0x04, 2},
        {0x02, 0x80, 0x64, 0x06, 2}, {0x00, 0x20, 0x00, 0x00, 2}, {0xFD, 0x5F, 0x9B, 0xF9, 0},
    };
    for (const Case& c : cases) {
        // Each case writes the four registers, so nothing is carried over from the case before.
        core.stWrite(R(0x00C), c.f00c);
        core.stWrite(R(0x413), c.f413);
        core.stWrite(R(0x406), c.f406);
        core.stWrite(R(0x408), c.f408);
        EXPECT_EQ(core.stLoopCheck(), c.answer) << &c - cases;
    }
}

TEST_F(SelfTest, AnalogAveragesPassesThreeToSix) {
    // Full-scale readings on the first two passes would push the average far off if either were
    // included.
    for (const char* pass : {"1023 1", "1023 2"})
        board(std::string("analog 6 ") + pass);
    // Passes 3 to 6 give 100 + 200 + 300 + 404 = 1004, and 1004 / 4 = 251. The 900 on pass 7 shows
    // up in the result if the method reads one pass too many.
    int pass = 3;
    for (int v : {100, 200, 300, 404})
        board("analog 6 " + std::to_string(v) + " " + std::to_string(pass++));
    board("analog 6 900 7");
    EXPECT_EQ(core.stAnalog(6), 251);
    EXPECT_EQ(core.stAnalog(11), 220);
    // A conversion that never completes: 100 reads, then a lost link.
    board("noconvert on");
    const int before = requests().first;
    EXPECT_THROW(core.stAnalog(6), StCommFail);
    // The total is exact: 100 polling reads and five further requests. A change to the polling
    // limit or to the requests around it must change this number too.
    EXPECT_EQ(requests().first - before, 5 + 100);
}

// Plain functions are tested here, so TEST is used without the fixture and no simulator or adapter
// is needed. The second argument of stMessageText chooses the Japanese wording when true.
TEST(SelfTestText, MessagesAndJudgements) {
    EXPECT_EQ(stMessageText(0x01A6, false), "Debugger already running.\r\nSelf-checking is aborted. (F01a6)");
    EXPECT_EQ(stMessageText(0x0F14, false), "Communication Error.\r\n Self-checking is aborted.");
    EXPECT_EQ(stMessageText(0x0F15, true), "TAPSTICK2の接続ができません。");
    EXPECT_EQ(stMessageText(0x0F02, false), "Error. (F0f02)");
    struct Volts {
        double v;
        bool supply;
        int power;
    };
    // The two judgements have different upper limits: the supply is good from 4.4 to 5.5 V, but
    // the switch counts as 5 V (0) up to 5.6 V. So 5.51 V fails the first and passes the second.
    // Setting 2 is tested at 2.6 and 3.5 V, setting 1 from 0 to 1.0 V, and values in the gaps,
    // such as 1.01, 4.39 and 5.61, give 3.
    const Volts cases[] = {{4.4, true, 0},  {5.5, true, 0},   {5.51, false, 0}, {5.6, false, 0},
                           {5.61, false, 3}, {4.39, false, 3}, {3.5, false, 2},  {2.6, false, 2},
                           {1.0, false, 1},  {0.5, false, 1},  {0.0, false, 1},  {1.01, false, 3}};
    for (const Volts& c : cases) {
        EXPECT_EQ(stSupplyOk(c.v), c.supply) << c.v;
        EXPECT_EQ(stPowerSetting(c.v), c.power) << c.v;
    }
    // The word ends at the first blank. The second text has 19 letters and no blank, and is cut
    // after 15.
    const uint8_t text[] = "V6.00 build 12";
    EXPECT_EQ(stWord(text, sizeof text), "V6.00");
    const uint8_t longText[] = "ABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(stWord(longText, sizeof longText), "ABCDEFGHIJKLMNO");
}

// These lines hold for the power switch at 5 V. The mode line, which varies by case, is put
// between them and kPortLines.
const char kGoodLines[] =
    "+ USB power test : OK (5.0V)\r\n"
    "+ Internal power test : OK (5.0V)\r\n"
    "+ LED test : OK\r\n"
    "+ Power SW test : 5V (5.0V)\r\n";
// The last line has no line end, because the adapter's result text is compared as a whole and
// stops there.
const char kPortLines[] =
    "+ RxD/SI port test : OK\r\n"
    "+ HS port test : OK\r\n"
    "+ RESET_IN port test : OK\r\n"
    "+ CLK_IN port test : OK\r\n"
    "+ TxD/SO/X2 port test : OK\r\n"
    "+ CLK/X1 port test : OK\r\n"
    "+ ASCK/SCK port test : OK\r\n"
    "+ FLMD0 port test : OK\r\n"
    "+ FLMD1/INTP port test : OK\r\n"
    "+ RESET port test : OK";

// A good adapter passes at both switch positions, with and without the
// first-core board; the board's lines come only at MODE2.
TEST_F(SelfTest, AGoodAdapterPassesInEverySetting) {
    struct Case {
        std::vector<std::string> setup;
        std::string mode;
    };
    // An empty mode marks the 3 V case, where only the power switch line is checked.
    const Case cases[] = {
        {{}, "+ Mode SW test : MODE2 (WYQ0 / ZJQ0)\r\n"},
        {{"modesw 1"}, "+ Mode SW test : MODE1 (ZJQ0R / ZJQ0S)\r\n"},
        {{"ocdboard on", "boardclock 8.25"},
         "+ Mode SW test : MODE2\r\n+ ZJQ0 OCD board connect\r\n+ ZJQ0 OCD board clock : 8.25 MHz\r\n"},
        {{"ocdboard on"},
         "+ Mode SW test : MODE2\r\n+ ZJQ0 OCD board connect\r\n+ ZJQ0 OCD board clock : Not used\r\n"},
        {{"powersw 3"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // The simulated board keeps its settings between runs, so each case starts from the
        // defaults. Without the clock's reset, the fourth case would still have 8.25 MHz from the
        // third instead of "Not used".
        board("ocdboard off");
        board("boardclock 0");
        board("modesw 2");
        board("powersw 5");
        for (const std::string& s : c.setup)
            board(s);
        host.notices.clear();
        core.m_info = "INFO";
        core.RunAdapter();
        // The streamed text is evaluated only when the check fails, so boxes[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
        EXPECT_EQ(core.m_runResult, 1);
        EXPECT_TRUE(core.m_reported);
        ASSERT_EQ(host.notices.size(), 1u);
        if (c.mode.empty()) {
            EXPECT_NE(core.m_resultText.find("+ Power SW test : 3V (3.3V)\r\n"), std::string::npos);
            continue;
        }
        // The leading std::string makes each + a string concatenation; two character arrays cannot
        // be added.
        EXPECT_EQ(host.notices[0], std::string("TAPSTICK2 SELF-TEST : OK\r\n"
                                               "-------------------------------\r\n") +
                                       kGoodLines + c.mode + kPortLines);
        EXPECT_EQ(ask("board T1 selftest"), "0") << "back in the normal state";
    }
    EXPECT_EQ(host.overall.back(), 100);
}

// One fault to set up and what it must lead to: a box or none, a reported result or none, the
// run's verdict (1 passed, 2 not) and lines to find in the result text.
struct Fault {
    std::vector<std::string> setup;
    uint16_t message;       // 0: none
    bool notice;            // the result is reported
    int result;
    std::vector<std::string> lines; // in the result text
};

TEST_F(SelfTest, StopsFaultsAndLostReplies) {
    // The faults end in different ways. A wrong switch position (0F12, 0F13) still gives a report,
    // with "--" for the tests not reached. The 0F01 and 0F14 cases stop with a box and no report.
    // A switch voltage of 5.51 alone is no fault: it passes and is shown rounded to 5.5V.
    const Fault cases[] = {
        {{"powersw 0.5"}, 0x0F12, true, 2,
         {"TAPSTICK2 SELF-TEST : NG\r\n", "+ Power SW test : T(NG) \r\n", "+ Mode SW test : --\r\n",
          "+ HS port test : --\r\n", "+ RESET port test : --"}},
        {{"powersw 5.51"}, 0, true, 1, {"+ Power SW test : 5V (5.5V)\r\n"}},
        {{"ocdboard on", "modesw 1"}, 0x0F13, true, 2,
         {"+ Power SW test : 5V (5.0V)\r\n", "+ Mode SW test : NG\r\n", "+ RxD/SI port test : --\r\n"}},
        {{"stucknet hs 0"}, 0x0F01, false, 2, {}},
        {{"stucknet loop 1"}, 0x0F01, false, 2, {}},
        {{"analog 6 855"}, 0x0F01, false, 2, {}},
        {{"noconvert on"}, 0x0F14, false, 2, {}},
    };
    for (const Fault& c : cases) {
        SCOPED_TRACE(&c - cases);
        for (const std::string& s : c.setup)
            board(s);
        host.boxes.clear();
        host.notices.clear();
        core.m_reported = false;
        core.RunAdapter();
        if (c.message) {
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text, stMessageText(c.message, false));
            EXPECT_EQ(host.boxes[0].flags, UINT(MB_OK | MB_ICONSTOP));
        } else {
            EXPECT_TRUE(host.boxes.empty());
        }
        EXPECT_EQ(host.notices.size(), c.notice ? 1u : 0u);
        EXPECT_EQ(core.m_runResult, c.result);
        for (const std::string& l : c.lines)
            EXPECT_NE(core.m_resultText.find(l), std::string::npos) << l << "\n" << core.m_resultText;
        if (c.message == 0x0F14) {
            EXPECT_TRUE(core.m_resultText.empty());
        }
        // Undoes whatever the case set, so one fault cannot cause the next case's result.
        ASSERT_TRUE(env.sim->ok("board T1 powersw 5"));
        for (const char* reset : {"ocdboard off", "modesw 2", "stucknet hs off", "stucknet loop off",
                                  "analog 6 776", "noconvert off"})
            board(reset);
    }
    // 5.51 V fails the USB power test but is 5 V for the switch.
    host.boxes.clear();
    // Both voltages are now out of the supply's range, and the single box shows that the run stops
    // at the first failure. The loop compares with stMessageText itself; the literal below fixes
    // the actual wording.
    board("analog 6 855");
    board("powersw 5.51");
    core.RunAdapter();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Is the TAPSTICK2 connected to the target system?");
}

TEST_F(SelfTest, ALostReplyEndsTheSequenceWithoutAVerdict) {
    // The fault is armed only when the LED test is announced, so the sequence has already begun
    // when the reply goes missing. The ASSERT inside the lambda leaves just the lambda, not the
    // test.
    host.hooks["LED test"] = [&] { ASSERT_TRUE(env.sim->ok("fault T1 noreply 1")); };
    core.RunAdapter();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Communication Error.\r\n Self-checking is aborted.");
    EXPECT_TRUE(core.m_abort);
    EXPECT_EQ(core.m_runResult, 2);
    EXPECT_TRUE(core.m_resultText.empty());
    EXPECT_TRUE(host.notices.empty());
}

const char kUnitGood[] =
    "Wireless Unit SELF-TEST : OK\r\n"
    "-------------------------------\r\n"
    "+ LED test : OK\r\n"
    "+ Temperature test : 25.0℃\r\n"
    "+ Power test : 5.0V\r\n"
    "+ EEPROM test : OK\r\n"
    "+ RxD/SI port test : OK\r\n"
    "+ HS port test : OK\r\n"
    "+ RESET_IN port test : OK\r\n"
    "+ CLK_IN port test : OK\r\n"
    "+ TxD/SO/X2 port test : OK\r\n"
    "+ CLK/X1 port test : OK\r\n"
    "+ ASCK/SCK port test : OK\r\n"
    "+ FLMD0 port test : OK\r\n"
    "+ FLMD1/INTP port test : OK\r\n"
    "+ RESET port test : OK\r\n";

// Unlike the adapter's sequence, a failed test here does not stop the run or open a box: the
// EEPROM case reports NG and the later port lines are still OK.
TEST_F(SelfTest, TheRadioUnitsLinesAndItsFaults) {
    struct Case {
        std::vector<std::string> setup;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, {kUnitGood}},
        {{"radio eeprom AA 17"},
         {"Wireless Unit SELF-TEST : NG\r\n", "+ EEPROM test : NG\r\n", "+ LED test : OK\r\n",
          "+ RESET port test : OK\r\n"}},
        {{"radio led 2 309"}, {"+ LED test : NG\r\n", "+ EEPROM test : OK\r\n"}},
        {{"radio temp 0"}, {"+ Temperature test : 209.8℃\r\n"}},
        {{"radio status 13"},
         {"+ RxD/SI port test : NG\r\n", "+ ASCK/SCK port test : NG\r\n", "+ CLK_IN port test : NG\r\n",
          "+ TxD/SO/X2 port test : NG\r\n", "+ HS port test : OK\r\n"}},
    };
    // Read before the first run and compared after each one, because the EEPROM test must leave
    // the unit's contents as it found them, also when it fails.
    const std::string kept = ask("board T1 radio eedump");
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        for (const std::string& s : c.setup)
            board(s);
        host.notices.clear();
        core.RunRadio();
        EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
        ASSERT_EQ(host.notices.size(), 1u);
        for (const std::string& l : c.lines)
            EXPECT_NE(host.notices[0].find(l), std::string::npos) << l << "\n" << host.notices[0];
        EXPECT_EQ(ask("board T1 radio eedump"), kept) << "the kept bytes written back";
        for (const char* reset : {"radio eeprom off", "radio led 2 400", "radio temp 470", "radio status 0"})
            board(reset);
    }
    EXPECT_EQ(ask("board T1 radio reg FFFFF17C"), "00") << "the register given back";
    // The boxes need no clearing first, since the cases above expect none; the one counted below
    // comes from this lost reply.
    host.hooks["LED Test"] = [&] { ASSERT_TRUE(env.sim->ok("fault T1 noreply 1")); };
    core.RunRadio();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Communication Error.\r\n Self-checking is aborted.");
    EXPECT_TRUE(core.m_resultText.empty());
}

TEST_F(SelfTest, TheInformationTextWithAndWithoutVersions) {
    std::string text;
    ASSERT_TRUE(core.InfoText(false, false, &text));
    // rfind with position 0 can match only at the start, so this checks the text's beginning.
    EXPECT_EQ(text.rfind("TAPSTICK2 :\t", 0), 0u);
    EXPECT_NE(text.find("\tF/W :\tV6.00\r\n"), std::string::npos) << text;
    ASSERT_TRUE(core.InfoText(true, true, &text));
    EXPECT_NE(text.find("\tF/W :\tV6.00\r\nWireless Unit :\tID : 3412\tF/W :\tV1.23\r\n"
                        "\r\nWRITER :\tV2.10b\r\nOCD ZJQ0 :\tV3.10\r\nOCD ZJQ0S :\tV2.05\r\n"
                        "OCD ZJQ0R :\tV4.06a\r\nOCD WYQ0 :\tV1.40\r\n"),
              std::string::npos)
        << text;
    // A lost reply makes InfoText return false rather than throw to its caller.
    ASSERT_TRUE(env.sim->ok("fault T1 noreply 1"));
    EXPECT_FALSE(core.InfoText(false, false, &text));
}

// A stored path longer than the old MAX_PATH read is kept, not replaced.
TEST_F(SelfTest, ALongStoredLogPathIsKept) {
    // Only the string is made long; the folders are not created, as ResolveLogPath is expected to
    // keep the path without needing it to exist.
    std::string path = env.prog.dir();
    while (path.size() < 700) path += "/a_folder_with_a_long_name";
    path += "/st.log";
    utiltest::storeLogFile("tapsutil", path);
    core.ResolveLogPath();
    EXPECT_EQ(core.m_logPath, path);
    EXPECT_EQ(utiltest::storedLogFile("tapsutil"), path);
}

TEST_F(SelfTest, TheLogPathTheReportAndRefusedFiles) {
    // With no path stored by the test, the default is the temporary folder plus tapsutil.log, and
    // it is stored at once. GetTempPathA's result ends in a separator, so the name is simply
    // appended.
    core.ResolveLogPath();
    char tmp[MAX_PATH] = {};
    GetTempPathA(sizeof tmp, tmp);
    EXPECT_EQ(core.m_logPath, std::string(tmp) + "tapsutil.log");
    EXPECT_EQ(utiltest::storedLogFile("tapsutil"), core.m_logPath);

    // A report: heading, information, result; the debug output told.
    core.m_logPath = env.prog.dir() + "/st.log";
    // Old contents give the later check something to miss: opening the log must replace the file,
    // not append to it.
    std::ofstream(core.m_logPath) << "an earlier run\n";
    ASSERT_TRUE(core.LogOpen());
    // Cleared after LogOpen, so the comparison below sees only what the run and the closing put
    // out.
    MvxClearDebugOutput();
    core.m_info = "TAPSTICK2 :\tINFO\r\n";
    core.RunAdapter();
    core.LogClose();
    const std::string log = readFile(core.m_logPath);
    EXPECT_EQ(log.rfind("== ", 0), 0u) << log;
    EXPECT_NE(log.find("  Test start. ==\n\nTAPSTICK2 :\tINFO\r\n\nTAPSTICK2 SELF-TEST : OK\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("earlier"), std::string::npos);
    EXPECT_EQ(MvxDebugOutput(), "LOG OUTPUT\n");

    // A symbolic link is not followed, another user's file is not taken,
    // and neither is a device: the open-error box, OK runs without a log.
    const std::string victim = env.prog.dir() + "/victim";
    std::ofstream(victim) << "keep";
    const std::string link = env.prog.dir() + "/link.log", other = env.prog.dir() + "/other.log";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    std::ofstream(other) << "theirs";
    // Giving a file to another user needs root, so that case is passed over for an ordinary user.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(other.c_str(), 12345, 12345), 0);
    }
    for (const std::string& path : {link, other, std::string("/dev/null")}) {
        if (path == other && !root) continue;
        host.boxes.clear();
        core.m_logPath = path;
        // Each path is opened twice, hence the two boxes: Cancel makes LogOpen fail, while OK
        // makes it succeed with m_logState 0, meaning no log is written.
        host.answer = IDCANCEL;
        EXPECT_FALSE(core.LogOpen()) << path;
        host.answer = IDOK;
        EXPECT_TRUE(core.LogOpen()) << path;
        EXPECT_EQ(core.m_logState, 0);
        ASSERT_EQ(host.boxes.size(), 2u);
        EXPECT_EQ(host.boxes[0].text, "Log file open error.(5)\n[" + path + "]\nAccess is denied.");
        // MB_DEFBUTTON2 makes Cancel the default, so a bare Enter does not start a run without its
        // log.
        EXPECT_EQ(host.boxes[0].flags, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    }
    // Checked after the OK answers too: going on without a log must not have written through the
    // link.
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(readFile(other), "theirs");

    // A write that fails: one write-error box, nothing more written.
    host.boxes.clear();
    core.m_logPath = env.prog.dir() + "/small.log";
    ASSERT_TRUE(core.LogOpen());
    {
        // The 200 bytes cannot fit under the limit of 100, so the first write fails and is
        // reported as error 112, disk full. The second write must then add neither a box nor text.
        // The block keeps the limit's lifetime to these two writes.
        utiltest::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.set());
        core.LogWrite(std::string(200, 'x'));
        core.LogWrite("after");
    }
    EXPECT_EQ(core.m_logState, 2);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Log file write error.(112)\n[" + core.m_logPath +
                                      "]\nThere is not enough space on the disk.");
    EXPECT_EQ(host.boxes[0].flags, UINT(MB_OK | MB_ICONSTOP));
    core.LogClose();
    EXPECT_EQ(readFile(core.m_logPath).find("after"), std::string::npos);
}

} // namespace
