// The emulator driver's own call-trace records through its exports.
#include "../../frame/tests/frame_test_util.h"
#include "pod_test_ops.h"

#include <ctrc.h>
#include <exdrv.h>
#include <pod.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class PodTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        ops.install();
        pod_reset_state_all();
        s = ctrc_section();
        ASSERT_NE(s, nullptr);
        pod::Debug1(0x1234, 0, 0x10FF | (256u << 16), nullptr);
    }
    void TearDown() override {
        pod::Debug1(0, 0, 0, nullptr);
        ctrc_detach();
        pod_reset_state_all();
    }
    // The record that ended last.
    std::string ended() const {
        const int end = int(s[CTRC_OFF_WPOS] | s[CTRC_OFF_WPOS + 1] << 8) - 1;
        int from = end - 1;
        while (from > 0 && s[from - 1])
            --from;
        return std::string(reinterpret_cast<const char*>(s + from), size_t(end - from));
    }
    PodTestOps ops;
    PrivateDirs dirs;
    uint8_t* s = nullptr;
};

// Refused before any session: the records are written all the same.
TEST_F(PodTrace, OwnRecords) {
    // The identification words of unit 0x100 never reach the trace.
    uint16_t size = 3;
    uint32_t id[3] = {0x11111111, 0x22222222, 0x33333333};
    pod::ex_socunitinfo2(0, 0x100, reinterpret_cast<uintptr_t>(&size),
                         reinterpret_cast<uintptr_t>(id));
    std::string r = ended();
    EXPECT_EQ(r.substr(3, 1), std::string(1, char(106 + 128)));
    EXPECT_NE(r.find("\x41\x3C"), std::string::npos); // field 316
    EXPECT_EQ(r.find("11111111"), std::string::npos);
    EXPECT_NE(r.find("00000000"), std::string::npos);
    // A count past what the type takes dumps no more than that.
    size = 40;
    uint32_t words[40] = {};
    for (uint32_t& w : words)
        w = 0xABCDEF01;
    pod::ex_socunitinfo2(0, 0x111, reinterpret_cast<uintptr_t>(&size),
                         reinterpret_cast<uintptr_t>(words));
    r = ended();
    size_t n = 0;
    for (size_t at = r.find("ABCDEF01"); at != std::string::npos; at = r.find("ABCDEF01", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
    // The coverage monitor's read shows as an ex_rrmread record.
    uint8_t a[4] = {}, b[4] = {};
    pod::ex_ccmread(0, 0x1000, 4, reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
    r = ended();
    EXPECT_EQ(r.substr(3, 1), std::string(1, char(100 + 128)));
    EXPECT_NE(r.find("\x41\x59" "00001000"), std::string::npos); // field 345, the address
    // ex_stkmapping: header only.
    pod::ex_stkmapping(0, 0xFD00, 0xFE00);
    r = ended();
    EXPECT_EQ(r.substr(3, 1), std::string(1, char(9 + 128)));
    EXPECT_EQ(r.find("\x41\x95"), std::string::npos); // no field 405
}

} // namespace
