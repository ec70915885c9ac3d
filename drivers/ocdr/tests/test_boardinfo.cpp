// ocddrvr's board information against hwsim's second-core TAPSTICK2: the
// firmware check before the session, the adapter clock bit, ex_boardinfo2.
#include "devfile_builder.h"
#include "ocdr_fixture.h"

#include <exdrv.h>

#include <cstddef>
#include <cstring>

namespace {

// Each test gets one simulated adapter, T1, reshapes it with text commands through sim->ok and
// then asks the driver again, so the values come from the board as it stands at that call. Tests
// that need an open session set the sessionOpen fact themselves.
class Board : public ocdrtest::Driver {
  protected:
    void SetUp() override { start({"tapstick2:instance=T1,core=r"}); }
    uint32_t flags(const BoardInfo& b) { return b.flags; }
};

TEST_F(Board, FirmwareCheckedBeforeTheSession) {
    // The record is filled even when the firmware is refused: V4.04a gives 434 and still reports
    // 0x0404. The letter after the digits does not reach the number.
    struct Case {
        const char* version;
        int32_t result;
        uint16_t bcd;
    } cases[] = {{"V4.04a", 434, 0x0404}, {"V4.05a", 0, 0x0405}};
    for (const Case& c : cases) {
        ASSERT_TRUE(sim->ok(std::string("board T1 version ") + c.version));
        BoardInfo b{};
        EXPECT_EQ(ocdr_ex::ex_boardinfo(&b), c.result) << c.version;
        EXPECT_EQ(b.firmware, c.bcd) << c.version;
        EXPECT_EQ(b.edition, 1) << c.version;
        EXPECT_EQ(b.model, 0x0001);
        EXPECT_STREQ(b.ident, "E0.00?");
    }
    ocdr_facts().sessionOpen = true;
    BoardInfo b{};
    EXPECT_EQ(ocdr_ex::ex_boardinfo(&b), 0) << "the session was let in already";
}

TEST_F(Board, AdapterClockBit) {
    // The clocks are sent as hex text, clock 0 for the target and clock 1 for the adapter. The bit
    // needs an adapter clock strictly between 4,500,000 and 5,500,000 and a target clock of 0;
    // 7A1200 is 8,000,000.
    struct Case {
        const char* target;
        const char* adapter;
        bool bit;
    } cases[] = {
        {"0", "4C4B40", true},   // 5,000,000
        {"0", "53EC60", false},  // 5,500,000: the bound is excluded
        {"0", "44AA20", false},  // 4,500,000
        {"7A1200", "4C4B40", false}, // the target has its own clock
    };
    ASSERT_EQ(ocdr::exstate_check(), 0);
    ocdr::stat_poll(); // the target's power is the cached flags'
    for (const Case& c : cases) {
        ASSERT_TRUE(sim->ok(std::string("board T1 clock 0 ") + c.target));
        ASSERT_TRUE(sim->ok(std::string("board T1 clock 1 ") + c.adapter));
        BoardInfo b{};
        ASSERT_EQ(ocdr_ex::ex_boardinfo(&b), 0);
        EXPECT_EQ((flags(b) & 0x800) != 0, c.bit) << c.adapter;
        EXPECT_EQ(flags(b) & 0x8004, 0x8004u);
    }
}

TEST_F(Board, SecondRecordNamesTheExecutorAndTheModes) {
    ocdrtest::DevFile f;
    f.section("OD", 1, ocdrtest::DevFile::items({{4, 0, 3}}));
    const std::string path = dir + "/modes.zjq";
    ASSERT_TRUE(ocdrtest::DevFile::write(path, f.bytes()));
    BoardInfo2 r;
    // The fill with 0xEE shows that the driver writes the fields and ends the strings itself. The
    // path is an input, so it is set after the fill.
    std::memset(&r, 0xEE, sizeof r);
    r.devfile = path.c_str();
    ASSERT_EQ(ocdr_ex::ex_boardinfo2(&r), 0);
    EXPECT_STREQ(r.product, "ZJQ0R TAPS2 Executor");
    EXPECT_EQ(static_cast<const char*>(r.devfile), path.c_str()) << "the caller's pointer is kept";
    EXPECT_EQ(r.info.firmware, 0x0406);
    // The mode names are read as raw bytes from pins on. The second name and its terminator take
    // bytes 16 to 27, so the byte tested at 28 comes right behind them.
    const uint8_t* modes = reinterpret_cast<const uint8_t*>(&r) + offsetof(BoardInfo2, pins);
    EXPECT_STREQ(reinterpret_cast<const char*>(modes), "TOOL0");
    EXPECT_STREQ(reinterpret_cast<const char*>(modes + 16), "TOOL0+TOOL1");
    EXPECT_EQ(modes[28], 4);
    r.devfile = "\\bad\\path.zjq";
    EXPECT_EQ(ocdr_ex::ex_boardinfo2(&r), 261);
}

TEST_F(Board, ClockExports) {
    ocdr_facts().sessionOpen = true;
    // Static, so that the lambda can read it without a capture; the loop below changes what the
    // driver sees by assigning to it.
    static uint32_t exe;
    ocdr_status_model().exestat = [](int) { return exe; };
    uint32_t v = 0;
    EXPECT_EQ(ocdr_ex::ex_clock(0, &v), 2);
    for (auto [e, want] : {std::pair{1u, 768}, {4u, 928}, {0u, 2}}) {
        exe = e;
        EXPECT_EQ(ocdr_ex::ex_sysclk(0, 0), want) << e;
    }
}

} // namespace
