// The target clock setting, ex_clock and ex_sysclk against hwsim.
#include "clock.h"
#include "runsim.h"
#include "session.h"

#include <exdrv.h>

namespace {

class ClockSim : public RunSim {
  protected:
    // The frames logged since the last "log clear", as one hex text to search in.
    std::string log() { return ask("log"); }
};

TEST_F(ClockSim, BoardInfoDetectsTheSetting) {
    struct Case {
        const char* clock;
        uint8_t mode;
    } cases[] = {{"target", 3}, {"none", 0}};
    // The session from SetUp has to be closed first, because within a session ex_boardinfo
    // compares the clock with the setting and leaves the setting alone.
    ASSERT_EQ(ocd::ex_exit(1), 0); // the detection before a session
    for (const Case& c : cases) {
        board(std::string("clock ") + c.clock);
        // Neither 9 is a possible result, so a detection that wrote nothing would fail both
        // checks.
        clk_set_setting(9, 9);
        BoardInfo b{};
        ASSERT_EQ(ocd::ex_boardinfo(&b), 0) << c.clock;
        EXPECT_EQ(clk_setting().mode, c.mode) << c.clock;
        EXPECT_EQ(clk_setting().khz, 0u) << c.clock << ": a TAPSTICK2's own clock is not known";
    }
}

// The mask 0xC00 keeps bits 10 and 11, of which one or neither is set. Against the measured 8 MHz
// a setting of 8000 kHz gives bit 11 and 4000 kHz gives bit 10; 4000 kHz without a target clock
// gives neither.
TEST_F(ClockSim, BoardInfoInASessionChecksTheClockAgainstTheSetting) {
    struct Case {
        uint8_t mode;
        uint32_t khz;
        const char* clock; // hwsim measures 8 MHz for the target, none otherwise
        uint32_t bits;
    } cases[] = {
        {3, 0, "target", 1u << 10},    {3, 0, "none", 1u << 11}, {0, 8000, "target", 1u << 11},
        {0, 4000, "target", 1u << 10}, {0, 4000, "none", 0},     {0, 0, "none", 1u << 11},
    };
    for (const Case& c : cases) {
        board(std::string("clock ") + c.clock);
        clk_set_setting(c.mode, c.khz);
        BoardInfo b{};
        ASSERT_EQ(ocd::ex_boardinfo(&b), 0);
        EXPECT_EQ(b.flags & 0xC00, c.bits) << int(c.mode) << " " << c.khz << " " << c.clock;
        EXPECT_EQ(clk_setting().mode, c.mode) << "the setting stays";
    }
}

// Setting is accepted only for the type already in force, here 0; another type or an unknown
// function answers 0x0400. Starting type at 9 shows that EX_REF really writes it.
TEST_F(ClockSim, ClockTypeCannotChange) {
    clk_set_setting(0, 0);
    uint16_t type = 9;
    EXPECT_EQ(ocd::ex_clock(EX_REF, &type), 0);
    EXPECT_EQ(type, 0);
    struct Case {
        uint16_t function, type;
        int32_t want;
    } cases[] = {{EX_SET, 3, 0x0400}, {EX_SET, 0, 0}, {EX_SET, 1, 0x0400}, {2, 0, 0x0400}};
    for (const Case& c : cases) {
        type = c.type;
        EXPECT_EQ(ocd::ex_clock(c.function, &type), c.want) << c.function << " " << c.type;
    }
    // The chip must still be running when the two calls below are made, since they answer 0x0300
    // for that state alone: the same EX_REF succeeded while it was stopped. TearDown stops it.
    board("poke 1234 9b3412"); // a branch to itself
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    EXPECT_EQ(ocd::ex_clock(EX_REF, &type), 0x0300);
    EXPECT_EQ(ocd::ex_sysclk(8000, 0), 0x0300);
}

TEST_F(ClockSim, SysclkSelectsAndReattachesOnce) {
    clk_set_setting(0, 0);
    board("log clear");
    ASSERT_EQ(ocd::ex_sysclk(8000, 0), 0);
    EXPECT_EQ(clk_setting().khz, 8000u);
    std::string l = log();
    const size_t reset = l.find("00ff000b31"), sel = l.find("00ff000413");
    EXPECT_NE(reset, std::string::npos) << l << ": reset 0x01";
    EXPECT_NE(sel, std::string::npos) << l << ": selection 3 of the first family";
    // Reset code 0x01 holds the chip in reset, so the clock is switched while nothing runs from
    // it.
    EXPECT_LT(reset, sel);
    EXPECT_NE(l.find("00ff000b30"), std::string::npos) << l << ": the re-attach's release";
    board("log clear");
    EXPECT_EQ(ocd::ex_sysclk(8000, 0), 0);
    l = log();
    // The search text stops before the code byte, so it would find a reset with any code, and the
    // one below any selection.
    EXPECT_EQ(l.find("00ff000b"), std::string::npos) << l << ": unchanged, no reset";
    EXPECT_EQ(l.find("00ff0004"), std::string::npos) << l << ": and no selection";
    EXPECT_EQ(ocd::ex_sysclk(5000, 0), 0x0400);
    clk_set_setting(3, 0);
    EXPECT_EQ(ocd::ex_sysclk(4000, 0), 0x0400) << "the target's own clock";
}

} // namespace
