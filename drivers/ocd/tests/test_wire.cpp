// The wire protocol against hwsim's TAPSTICK2: packets, the local work
// bytes, the protocol flags and their faults, the adapter commands.
#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the protocol layer over a link to a simulated board and checks both ends: what the calls
// return and what the board received or stored. The fixture starts the simulator, resets the
// driver's state and opens this path, whose T1 is the simulated instance's name. Tests count
// requests before and after a call to prove how many packets went out, or that none did. The
// lock-out and protocol error flags outlive a call, so the order of steps inside a test matters.
// The version and reset code tests are pure computation and need no board.
const std::string kPath = "\\\\?\\usb#vid_0409&pid_01c8#T1#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}";

class OcdWire : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(rt,
                                                 std::vector<std::string>{"tapstick2:instance=T1"});
        ASSERT_TRUE(sim->ready());
        ocd_reset_state();
        ocd_set_listed_class(&OCD_CLASS_TAPS);
        ASSERT_EQ(ocd_open_link(kPath.c_str()), 1);
    }
    void TearDown() override {
        // The link is closed while the simulator still runs; stop then reports a failure on the
        // simulator's side as a failure of the test.
        ocd_close_link();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    // The number of requests the board took, and the last one in hex.
    unsigned requests(std::string* last = nullptr) {
        std::string rest;
        EXPECT_TRUE(sim->ok("seen T1 requests", &rest));
        // The reply is the count, a space and the hex bytes, such as "12 00010004". With no space
        // the whole reply is the count and the last request is empty.
        const size_t sp = rest.find(' ');
        if (last) *last = sp == std::string::npos ? "" : rest.substr(sp + 1);
        return unsigned(std::stoul(rest.substr(0, sp)));
    }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};

TEST_F(OcdWire, MemoryInPacketsAroundTheWorkBytes) {
    // These start values differ from the data written later and from the target's zeros, so the
    // checks can tell which of the three a read returned.
    ocd_set_work_bytes(0xA5, 0x5A);
    uint8_t data[22], back[22];
    for (int i = 0; i < 22; ++i)
        data[i] = uint8_t(i + 1);
    unsigned n = requests();
    // The range 0xFED0 to 0xFEE5 crosses the work bytes. Fourteen bytes go to 0xFED0 and six to
    // 0xFEE0; the two between, 0x0F and 0x10, are kept on the host and cost no packet.
    ASSERT_EQ(ocd_mon_write(0xFED0, 22, data), 1);
    EXPECT_EQ(requests(), n + 2) << "14 + 6 bytes";
    n = requests();
    ASSERT_EQ(ocd_mon_read(0xFED0, 22, back), 1);
    EXPECT_EQ(requests(), n + 2);
    EXPECT_EQ(memcmp(back, data, 22), 0) << "0xFEDE and 0xFEDF come from the work bytes";
    uint8_t raw[2] = {0xEE, 0xEE};
    ASSERT_EQ(ocd_mon_read_raw(0xFEDE, 2, raw), 1);
    EXPECT_EQ(raw[0], 0) << "the target's own bytes stay untouched";
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(hwsimtest::Board(*sim, "T1").peek(0xFED0, 0x16).substr(0, 32),
              "0102030405060708090a0b0c0d0e0000");
    ASSERT_TRUE(sim->ok("board T1 poke 2000 c0ffee"));
    uint8_t poked[3];
    ASSERT_EQ(ocd_mon_read(0x2000, 3, poked), 1);
    EXPECT_EQ(poked[0], 0xC0);
    EXPECT_EQ(poked[2], 0xEE);

    std::vector<uint8_t> big(300), got(300);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    n = requests();
    ASSERT_EQ(ocd_mon_write(0x1000, 300, big.data()), 1);
    std::string last;
    EXPECT_EQ(requests(&last), n + 2);
    // The first packet takes 256 of the 300 bytes. From the fifth byte the header holds the
    // command, the address high byte first and the count, 0x2C being 44.
    EXPECT_EQ(last.substr(0, 16), "000100014a11002c") << "the second packet: 44 bytes at 0x1100";
    ASSERT_EQ(ocd_mon_read(0x1000, 300, got.data()), 1);
    EXPECT_EQ(got, big);

    uint8_t sum[3];
    const uint8_t three[3] = {0x10, 0x20, 0x30};
    ASSERT_EQ(ocd_mon_write_sum(0x1234, 3, three), 1);
    ASSERT_EQ(ocd_mon_read_sum(0x1234, 3, sum), 1);
    requests(&last);
    EXPECT_EQ(last, "0001000444123403");
    EXPECT_EQ(memcmp(sum, three, 3), 0);
}

TEST_F(OcdWire, LockOutAndProtocolErrors) {
    uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ocd_set_lockout();
    const unsigned n = requests();
    EXPECT_EQ(ocd_mon_read(0x100, 4, buf), 0);
    EXPECT_TRUE(ocd_protocol_error());
    EXPECT_EQ(requests(), n) << "no I/O while locked out";
    // The abort is what ends both states: it drops the lock-out and the error flag, and the next
    // read goes through.
    ASSERT_EQ(ocd_mon_abort(), 1);
    EXPECT_FALSE(ocd_locked_out());
    EXPECT_FALSE(ocd_protocol_error());
    EXPECT_EQ(ocd_mon_read(0x100, 4, buf), 1);

    // The last number picks the damaged place in the answer: 1 the header, 2 the echo, 3 a data
    // byte. Just the header fault sets the sticky flag, so it alone needs an abort before the next
    // step.
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    EXPECT_EQ(ocd_mon_read(0x100, 4, buf), 0) << "a wrong header";
    EXPECT_TRUE(ocd_protocol_error());
    const unsigned m = requests();
    EXPECT_EQ(ocd_mon_read(0x100, 4, buf), 0);
    EXPECT_EQ(requests(), m) << "monitor commands fail without I/O";
    ASSERT_EQ(ocd_mon_abort(), 1);

    const uint8_t data[2] = {1, 2};
    ASSERT_TRUE(sim->ok("fault T1 flip 1 2"));
    EXPECT_EQ(ocd_mon_write_sum(0x200, 2, data), 0) << "a wrong echo";
    EXPECT_FALSE(ocd_protocol_error()) << "fails without the flag";

    ASSERT_TRUE(sim->ok("fault T1 flip 1 3"));
    // Refilled because the successful read above wrote into buf; otherwise a leaked byte could not
    // be told from an old one.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(ocd_mon_read_sum(0x200, 2, buf), 0) << "a damaged data byte";
    EXPECT_FALSE(ocd_protocol_error());
    EXPECT_EQ(buf[0], 0xEE) << "no unchecked byte reaches the caller";
    EXPECT_EQ(buf[1], 0xEE);
    EXPECT_EQ(ocd_mon_read_sum(0x200, 2, buf), 1);
    // The 2 comes from the write whose echo was damaged: the call reported failure although the
    // board had stored the data. A retry must allow for that.
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(ocd_link_errors(), 0u);
}

TEST_F(OcdWire, SetStateSkipsWhatWouldNotChange) {
    const unsigned n = requests();
    ASSERT_EQ(ocd_adp_setstate(1, 0xFF), 1);
    ASSERT_EQ(ocd_adp_setstate(1, 0xFF), 1);
    EXPECT_EQ(requests(), n + 1);
    ASSERT_EQ(ocd_adp_setstate(0, 0xFF), 1);
    EXPECT_EQ(requests(), n + 2);
    // A first state of 0xFF after 0 sends nothing and still succeeds, so it counts as no change,
    // not as a new state.
    ASSERT_EQ(ocd_adp_setstate(0xFF, 0xFF), 1) << "the secondary went back to 0xFF";
    EXPECT_EQ(requests(), n + 2);
}

TEST(OcdVersion, TextsParse) {
    struct Case {
        const char* text;
        uint32_t number, letter;
    };
    // The number is the part before the dot times 100 plus the part after it, so 12.34 gives 1234.
    // Small letters count from 1 and capitals from 27. Text without a dot gives 0 for both, and
    // the outputs are written even then.
    const Case cases[] = {
        {"V1.02b", 102, 2}, {"V12.34", 1234, 0}, {"V100", 0, 0}, {"V4.06A", 406, 27}, {"", 0, 0}};
    for (const Case& c : cases) {
        uint32_t n = 99, l = 99;
        ocd_parse_version(c.text, &n, &l);
        EXPECT_EQ(n, c.number) << c.text;
        EXPECT_EQ(l, c.letter) << c.text;
    }
}

TEST(OcdReset, CodeBytes) {
    struct Case {
        uint8_t conn, code;
        bool attach;
        uint8_t sent;
    };
    // The byte sent depends on the connection as well as the code: 0x23 goes out as 0x83 on 0x60
    // but as 0x63 on 0x21. Codes 0x05 and 0x45 go out unchanged here.
    const Case cases[] = {
        {0x60, 0x23, false, 0x83}, {0x21, 0x23, false, 0x63}, {0x22, 0x01, false, 0x51},
        {0x22, 0x11, false, 0x41}, {0x21, 0x01, true, 0x3F},  {0x21, 0x11, false, 0x31},
        {0x30, 0x05, true, 0x05},  {0x21, 0x45, false, 0x45},
    };
    ocd_reset_state();
    for (const Case& c : cases) {
        OcdSessionFacts f{};
        f.conn_code = c.conn;
        f.attach = c.attach;
        ocd_set_session_facts(&f);
        EXPECT_EQ(ocd_reset_code_byte(c.code), c.sent)
            << std::hex << int(c.conn) << " " << int(c.code);
    }
    // The last f ended with its loop pass, so its pointer is replaced before another test runs.
    ocd_set_session_facts(nullptr);
}

TEST_F(OcdWire, AdapterCommands) {
    uint32_t number = 0, letter = 0;
    ASSERT_EQ(ocd_adp_version_number(&number, &letter), 1);
    EXPECT_EQ(number, 406u);
    EXPECT_EQ(letter, 1u);
    ASSERT_EQ(ocd_adp_setlevel(7), 1);
    uint8_t level = 0;
    ASSERT_EQ(ocd_adp_getlevel(&level), 1);
    EXPECT_EQ(level, 43) << "the level byte of 4.3 V, not the one set";
    // The comparison is strict: with level 7 set, 8 is above it and 7 is not.
    EXPECT_EQ(ocd_level_below(8), 1);
    EXPECT_EQ(ocd_level_below(7), 0);
    uint32_t hz = 0;
    ASSERT_EQ(ocd_adp_measureclk(&hz), 1);
    EXPECT_EQ(hz, 5000000u);
    uint8_t result = 0xEE;
    ocd_set_protocol_error(true);
    ASSERT_EQ(ocd_adp_reset(0x23, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ocd_protocol_error()) << "a full reset clears the flags";
    EXPECT_EQ(ocd_mon_version(), 120u);
    ASSERT_TRUE(sim->ok("board T1 ident 03 04"));
    uint8_t a = 0, b = 0;
    ASSERT_EQ(ocd_mon_ident(&a, &b), 1);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    ASSERT_TRUE(sim->ok("board T1 version V1.02b"));
    ASSERT_EQ(ocd_adp_version_number(&number, &letter), 1) << "no cache outside a session";
    EXPECT_EQ(number, 102u);
    EXPECT_EQ(letter, 2u);
    ASSERT_TRUE(sim->ok("board T1 clock none"));
    // A board without a clock is a successful measurement of 0 Hz, so callers must check the value
    // too.
    ASSERT_EQ(ocd_adp_measureclk(&hz), 1);
    EXPECT_EQ(hz, 0u);

    // The status read decides the lock-out while the chip runs or just ran.
    uint8_t st[5];
    ASSERT_TRUE(sim->ok("board T1 status 01 02 00 00 00"));
    // The first status byte is the state now, 1 running and 2 stopped; the second is the state
    // before. Here 1 after 2 sets the lock-out, and after the break 2 after 1 lifts it.
    ASSERT_EQ(ocd_adp_status(st, st + 1, st + 2, st + 3, st + 4), 1);
    EXPECT_EQ(st[0], 1);
    EXPECT_TRUE(ocd_locked_out()) << "the monitor cannot serve";
    ASSERT_EQ(ocd_adp_break(), 1);
    ASSERT_EQ(ocd_adp_status(st, st + 1, st + 2, st + 3, st + 4), 1);
    EXPECT_EQ(st[0], 2) << "BREAK stopped the chip";
    EXPECT_EQ(st[1], 1);
    EXPECT_FALSE(ocd_locked_out());
    ocd_set_lockout();
    ASSERT_EQ(ocd_adp_status(st, st + 1, st + 2, st + 3, st + 4), 1);
    EXPECT_TRUE(ocd_locked_out()) << "a stopped chip that was stopped before changes nothing";
    // Lifted by hand, because a status read of a chip that stays stopped would leave it set.
    ocd_clear_lockout();
    const uint8_t resume[9] = {0x00, 0x01, 0x00, 0x01, 0x48, 0, 0, 0, 0};
    uint8_t r[3];
    ASSERT_EQ(ocd_exchange(resume, 9, 2000, r, 3, 2000), 1);
    ASSERT_EQ(ocd_adp_status(st, st + 1, st + 2, st + 3, st + 4), 1);
    EXPECT_EQ(st[0], 1) << "RESUME runs the chip";
    EXPECT_EQ(st[1], 2);

    ASSERT_EQ(ocd_adp_selclk(0x15), 1);
    ASSERT_EQ(ocd_adp_setwait(10), 1);
    ASSERT_EQ(ocd_adp_setrate(0x1234), 1);
    ASSERT_EQ(ocd_adp_setstate(2, 3), 1);
    std::string stored;
    ASSERT_TRUE(sim->ok("board T1 stored", &stored));
    // In order: clock, wait 10 as 0a, rate, the two states and the level. The final 07 is from the
    // setlevel call at the top of this test, so the reset in between kept it.
    EXPECT_EQ(stored, "15 0a 1234 02 03 07");

    uint8_t gen = 0;
    ASSERT_EQ(ocd_local_generation(&gen), 1);
    EXPECT_EQ(gen, 2);
    ASSERT_EQ(ocd_local_setmode(1), 1);
}

} // namespace
