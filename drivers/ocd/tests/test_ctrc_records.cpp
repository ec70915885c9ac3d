// The RAM-monitor records and the records of exports this driver answers 2
// to, through the driver's exports on a session with hwsim's chip.
#include "../../frame/tests/ctrc_test_util.h"
#include "ocd_sim.h"
#include "trace.h"

#include <ctrc.h>
#include <exdrv.h>
#include <ocd.h>

#include <string>

namespace {

// Opened up to ex_initexec: the security check not made.
class OcdRecords : public OcdSim {
  protected:
    OcdRecords() { checkId = false; }
    void SetUp() override {
        OcdSim::SetUp();
        ASSERT_NE(ctrc_section(), nullptr);
        ocd::Debug1(0x1234, 0, 0x11FE | (256u << 16), nullptr);
    }
    void TearDown() override {
        ocd::Debug1(0, 0, 0, nullptr);
        OcdSim::TearDown();
    }
    // Code, result and fields of the record that ended last.
    std::string last() const {
        const std::string r = ctrcLastRecord(ctrc_section());
        return std::to_string(ctrcRecordCode(r)) + ":" + r.substr(4, 4) + ":" + ctrcFields(r);
    }
};

TEST_F(OcdRecords, RamMonitorAndUnsupportedExports) {
    uint16_t n = 5;
    ExRrmMap maps[8] = {};
    EXPECT_EQ(ocd::ex_rrmmapping(EX_REF, reinterpret_cast<uintptr_t>(&n),
                                 reinterpret_cast<uintptr_t>(maps)),
              0);
    EXPECT_EQ(last(), "98:0000:335=0001;336=0000;337=00000000;338=00000000;339=0000;340=0000;"
                      "341=0000;342=0000");
    // Refused (no area set): the caller's bytes, no more than a read takes.
    uint8_t values[20], attrs[20];
    for (int i = 0; i < 20; ++i)
        values[i] = uint8_t(i), attrs[i] = uint8_t(0x80 + i);
    ocd::ex_rrmread(0, 0xFE00, 20, reinterpret_cast<uintptr_t>(values),
                    reinterpret_cast<uintptr_t>(attrs));
    EXPECT_EQ(last(), "100:0400:344=0000;345=0000FE00;346=00000014;"
                      "347= 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F;"
                      "348= 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F");
    // Null buffers leave their dumps out.
    ocd::ex_rrmread(0, 0xFE00, 4, 0, 0);
    EXPECT_EQ(ctrcFields(ctrcLastRecord(ctrc_section())), "344=0000;345=0000FE00;346=00000004");

    struct Case {
        const char* name;
        int32_t (*call)();
        const char* record;
    } cases[] = {
        {"rrmclear", [] { return ocd::ex_rrmclear(1, 0xFE00, 16); },
         "101:0002:344=0001;345=0000FE00;346=00000010"},
        {"trcsw", [] { return ocd::ex_trcsw(1); }, "28:0002:244=0001"},
        {"covrun", [] { return ocd::ex_covrun(0); }, "43:0002:22=0000"},
        {"timeclear", [] { return ocd::ex_timeclear(3); }, "50:0002:175=0003"},
        {"combsw without values", [] { return ocd::ex_combsw(1, 0, 0); },
         "70:0002:3=0001;4=00000000;5=00000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 2) << c.name;
        EXPECT_EQ(last(), c.record) << c.name;
    }
}

} // namespace
