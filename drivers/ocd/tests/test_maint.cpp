// The maintenance channel against hwsim's XWA: reply checks, the send
// buffer's flushes and the failure that sticks.
#include "xwa_sim.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class Maint : public XwaSim {
  protected:
    // Opens a session before each test; the closing call to codes() drops the request codes of the
    // opening, so that a test sees only its own.
    void SetUp() override {
        XwaSim::SetUp();
        ASSERT_EQ(ocdtest::openSession(0), 0);
        codes();
    }
};

// A reply is a 2-byte echo, a status and a trailer. Known values map to their own error, unknown
// ones such as status 7 or trailer 99 to 0x7F000003. In a trailer like 332 the last two digits
// become the low bytes: 0x02000302.
TEST_F(Maint, ReplyStatusesAndTrailers) {
    struct Case {
        const char* fault; // xw status|trailer ...
        uint32_t want;
    } cases[] = {
        {"status 281d 1100 10", 0x05000000}, {"status 281d 1100 11", 0x06000001},
        {"status 281d 1100 5", 0x7F000003},  {"status 281d 1", 0x01000000},
        {"status 281d 2", 0x01000001},       {"status 281d 7", 0x7F000003},
        {"trailer 281d 20", 0x04000000},     {"trailer 281d 310", 0x02000100},
        {"trailer 281d 332", 0x02000302},    {"trailer 281d 99", 0x7F000003},
    };
    for (const Case& c : cases) {
        board(std::string("xw ") + c.fault);
        EXPECT_EQ(uint32_t(mt_debug_state(1)), c.want) << c.fault;
        EXPECT_EQ(mt_waiting(), 0u) << c.fault << ": the whole reply read";
        EXPECT_EQ(mt_debug_state(1), 0) << c.fault << ": the next one is good";
    }
}

TEST_F(Maint, WrongEchoConsumesOnlyTheEcho) {
    ASSERT_TRUE(sim->ok("fault X1 flip 1 0"));
    EXPECT_EQ(uint32_t(mt_debug_state(1)), 0x7F000002u);
    EXPECT_EQ(mt_waiting(), 4u) << "status and trailer still waiting";
    // Starting from 0xFFFF shows that the zeros were really read; it also shows that a wrong echo
    // does not block later receives.
    uint16_t status = 0xFFFF, trailer = 0xFFFF;
    EXPECT_EQ(mt_get16(&status), 0);
    EXPECT_EQ(mt_get16(&trailer), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trailer, 0);
}

TEST_F(Maint, FullBufferFlushesBeforeAValue) {
    // Bytes hwsim drops one by one, then a u32 that does not fit.
    const std::vector<uint8_t> filler(3000, 0xAA);
    // The buffer holds 2048 bytes: 2045 and 4 more would make 2049, so the value waits for a flush
    // and is never split.
    ASSERT_EQ(mt_put_bytes(filler.data(), 2045), 0);
    EXPECT_EQ(mt_buffered(), 2045u);
    ASSERT_EQ(mt_put32(0xAAAAAAAA), 0);
    EXPECT_EQ(mt_buffered(), 4u) << "the 2045 bytes went out first";
    ASSERT_EQ(mt_put_bytes(filler.data(), 3000), 0);
    EXPECT_EQ(mt_buffered(), 3000u - 2048) << "a long run in slices, each flushing first";
    ASSERT_EQ(mt_flush(), 0);
    EXPECT_EQ(mt_debug_state(1), 0) << "the stream still in step";
    EXPECT_EQ(ask("xw state"), "1");
}

TEST_F(Maint, AFailedReceiveStopsTheChannel) {
    // The debug state request is built by hand, so the fault can be set between sending and
    // receiving. It sends state 0; the later mt_debug_state(1) must not get through, so the
    // adapter still reads 0 at the end.
    ASSERT_EQ(mt_request(0x281D), 0);
    ASSERT_EQ(mt_put8(0), 0);
    ASSERT_EQ(mt_flush(), 0);
    ASSERT_TRUE(sim->ok("fault X1 overcount 1")); // the reply's read goes wrong
    EXPECT_EQ(uint32_t(mt_expect(6)), 0x7F000000u);
    EXPECT_TRUE(mt_failed());
    const unsigned before = ocdtest::requests(*sim, "X1");
    EXPECT_EQ(uint32_t(mt_debug_state(1)), 0x7F000000u);
    uint8_t info[75];
    EXPECT_EQ(uint32_t(mt_info(info, 75)), 0x7F000000u);
    EXPECT_EQ(ocdtest::requests(*sim, "X1"), before) << "nothing more was sent";
    EXPECT_EQ(ask("xw state"), "0");
}

TEST_F(Maint, AdapterMemoryInUnits) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 3);
    // The first argument selects the unit: 0 is one byte, 1 two and 2 four. So 150 units written
    // equal the 300 units read back, and each call takes a single request.
    ASSERT_EQ(mt_mem_write(1, 150, 0x2000, data.data()), 0);
    std::vector<uint8_t> back(300);
    ASSERT_EQ(mt_mem_read(0, 300, 0x2000, back.data()), 0);
    EXPECT_EQ(back, data);
    uint8_t boot[4];
    ASSERT_EQ(mt_mem_read(2, 1, 0xFFF0, boot), 0);
    EXPECT_EQ(boot[1], 0x51) << "the boot version, big-endian";
    EXPECT_EQ(codes(), "28d1 28d0 28d0");
}

} // namespace
