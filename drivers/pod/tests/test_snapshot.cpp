// Snapshot definitions: their limits, the copy lists in the emulator's
// memory and the three slots.
#include "pod_prog_util.h"

#include <podtrc.h>

#include <vector>

namespace {

class PodSnapshot : public PodProgram {
  protected:
    void SetUp() override {
        PodProgram::SetUp();
        trc_init();
        ExEvnCond2 ev = execAt(0x306);
        ASSERT_EQ(pod::ex_evncond2(0, 1, &ev), 0);
    }
    // A definition of N events, and N of each list (registers 0x0806, SFR
    // 0xFF30 bytes, ranges 0xFE00-0xFE05 in 32-bit units).
    struct Def {
        std::vector<uint16_t> ev, reg;
        std::vector<uint32_t> sfr, start, end;
        std::vector<uint8_t> size, unit;
        ExTrcSnap rec() {
            return ExTrcSnap{uint16_t(ev.size()),
                             0,
                             ev.data(),
                             uint16_t(reg.size()),
                             0,
                             reg.data(),
                             uint16_t(sfr.size()),
                             0,
                             sfr.data(),
                             size.data(),
                             uint16_t(start.size()),
                             0,
                             unit.data(),
                             start.data(),
                             end.data()};
        }
    };
    static Def def(size_t events, size_t regs, size_t sfrs, size_t ranges) {
        Def d;
        d.ev.assign(events, 1);
        d.reg.assign(regs, 0x0806);
        d.sfr.assign(sfrs, 0xFF30);
        d.size.assign(sfrs, 0);
        d.start.assign(ranges, 0xFE00);
        d.end.assign(ranges, 0xFE05);
        d.unit.assign(ranges, 2);
        return d;
    }
    int32_t set(uint16_t id, Def d) {
        ExTrcSnap r = d.rec();
        return pod::ex_trcsnap2(0, id, &r);
    }
    // Byte I of the copy lists of slot S from offset OFF (one byte a cell).
    uint8_t cell(int s, uint32_t off, int i) {
        pod_flush();
        return uint8_t(wordAt(0x97400 + 0x400u * uint32_t(s) + off + 4u * uint32_t(i)));
    }
};

TEST_F(PodSnapshot, DefinitionLimits) {
    EXPECT_EQ(set(1, def(20, 16, 16, 16)), 0);
    EXPECT_EQ(cell(0, 0, 0), 35);       // bank field 1, number 6
    EXPECT_EQ(cell(0, 0x180, 4), 0x03); // six bytes written as four
    EXPECT_EQ(cell(0, 0x340, 5), 48);
    struct {
        const char* name;
        Def d;
        int32_t rc;
    } bad[] = {{"21 events", def(21, 1, 0, 0), 0x400},
               {"17 registers", def(1, 17, 0, 0), 0x400},
               {"nothing to copy", def(1, 0, 0, 0), 0x400}};
    for (auto& b : bad)
        EXPECT_EQ(set(2, b.d), b.rc) << b.name;
    Def d = def(1, 1, 0, 0);
    d.reg[0] = 0xF80C;
    ASSERT_EQ(set(2, d), 0);
    EXPECT_EQ(cell(1, 0, 0), 2);
    d.reg[0] = 0x2006;
    EXPECT_EQ(set(3, d), 0x400);
    d = def(1, 0, 1, 0);
    d.sfr[0] = 0xFB10;
    EXPECT_EQ(set(3, d), 0x400);
    d = def(1, 0, 0, 1);
    d.start[0] = 0x1FFF0;
    d.end[0] = 0x20010;
    EXPECT_EQ(set(3, d), 0x400);
    d = def(1, 0, 0, 1);
    d.end[0] = 0xFE01; // two bytes in 32-bit units
    ASSERT_EQ(set(3, d), 0);
    EXPECT_EQ(cell(2, 0x180, 4), 0xFF);
    d.ev[0] = 9;
    EXPECT_EQ(set(1, d), 0x310);
}

// With the device file's tables an SFR is copied from the address that a
// read of it uses; one that cannot be read is refused.
TEST_F(PodSnapshot, SfrsGoByTheirReadAddress) {
    ASSERT_NO_FATAL_FAILURE(podReadSfrTables("sfr WO    0xFF30 4 access=0x20\n"
                                             "sfr ALIAS 0xFF32 4 access=0x10\n"
                                             "sc  ALIAS value=0xFF34\n"));
    Def d = def(1, 0, 1, 0);
    d.sfr[0] = 0xFF30;
    EXPECT_EQ(set(1, d), 0x400) << "write only";
    d.sfr[0] = 0xFF32;
    ASSERT_EQ(set(1, d), 0);
    pod_flush();
    EXPECT_EQ(wordAt(0x9AA00 + 4), 0x34u);
    EXPECT_EQ(wordAt(0x9AA00 + 8), 0xFFu);
    devf_free();
}

TEST_F(PodSnapshot, ThreeSlots) {
    for (uint16_t id = 1; id <= 3; ++id)
        ASSERT_EQ(set(id, def(1, 1, 0, 0)), 0);
    EXPECT_EQ(set(4, def(1, 1, 0, 0)), 0x405);
    ASSERT_EQ(set(2, def(2, 0, 1, 0)), 0); // replaced in its slot
    std::vector<uint16_t> ev(20), reg(16);
    std::vector<uint32_t> sfr(16), st(16), en(16);
    std::vector<uint8_t> sz(16), un(16);
    ExTrcSnap r{0,          0,         ev.data(), 0, 0,         reg.data(), 0,        0,
                sfr.data(), sz.data(), 0,         0, un.data(), st.data(),  en.data()};
    ASSERT_EQ(pod::ex_trcsnap2(1, 2, &r), 0);
    EXPECT_EQ(r.events, 2);
    EXPECT_EQ(r.regs, 0);
    EXPECT_EQ(r.sfrs, 1);
    EXPECT_EQ(sfr[0], 0xFF30u);
    EXPECT_EQ(pod::ex_trcsnap2(1, 0, &r), 0x400);
    EXPECT_EQ(pod::ex_trcsnap2(2, 5, nullptr), 0x30B);
    ASSERT_EQ(pod::ex_trcsnap2(2, 1, nullptr), 0);
    EXPECT_EQ(pod::ex_trcsnap2(1, 1, &r), 0x30B);
    ASSERT_EQ(pod::ex_trcsnap2(2, 0, nullptr), 0);
    EXPECT_EQ(pod::ex_trcsnap2(1, 3, &r), 0x30B);
    EXPECT_EQ(set(4, def(1, 1, 0, 0)), 0);
}

} // namespace
