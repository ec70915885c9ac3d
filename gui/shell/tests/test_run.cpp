// Run control: go requests over the kernel and the fake driver, the state
// flags and the upload's format table.
#include "fake_link.h"
#include "frame.h"
#include "run.h"

#include <mvxcore.h>

#include <string>

namespace {

TEST(RunUpload, FormatCodesByIndexAndBankArea) {
    // Rows are the format index, columns the bank area flag. Index 4 lies past the last format and
    // gives 0 in both.
    const uint8_t expect[5][2] = {{2, 10}, {1, 9}, {3, 11}, {6, 12}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dnlUploadFormatCode(i, 0), expect[i][0]) << i;
        EXPECT_EQ(dnlUploadFormatCode(i, 1), expect[i][1]) << i;
    }
}

// Any of the bits 0x1, 0x2, 0x8 and 0x10 means running. The word 0x64 is 0x40 + 0x20 + 0x4 and
// sets the other three flags without it, while the high byte sets none.
TEST(RunState, FlagsSplitTheStateWord) {
    const struct {
        uint32_t word;
        int running, coverage, tracer, timer;
    } cases[] = {{0x0, 0, 0, 0, 0},  {0x1, 1, 0, 0, 0},  {0x2, 1, 0, 0, 0}, {0x8, 1, 0, 0, 0},
                 {0x10, 1, 0, 0, 0}, {0x64, 0, 1, 1, 1}, {0xFF00, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        runSetStateBits(c.word);
        int r = -1, cv = -1, tr = -1, tm = -1;
        runGetStateFlags(&r, &cv, &tr, &tm);
        EXPECT_EQ(r, c.running) << c.word;
        EXPECT_EQ(cv, c.coverage) << c.word;
        EXPECT_EQ(tr, c.tracer) << c.word;
        EXPECT_EQ(tm, c.timer) << c.word;
    }
    // Each output is optional, so four null pointers must pass.
    runGetStateFlags(nullptr, nullptr, nullptr, nullptr);
    runSetStateBits(0);
}

class RunGo : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        runSetStateBits(0);
    }
};

TEST_F(RunGo, ARefusedRunClearsItsBitAgain) {
    // Armed for one call: the first go is refused and must take its running bit back, the second
    // succeeds and keeps it.
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_run", 0x0400, 1);
    EXPECT_NE(runGo(3, 0, 0), 0u);
    EXPECT_EQ(runGetStateBits() & 1, 0u);
    EXPECT_EQ(runGo(3, 0, 0), 0u);
    EXPECT_EQ(runGetStateBits() & 1, 1u);
    ExcSysStop();
    runSetStateBits(0);
}

TEST(RunAddr, AddressesBelowTheBankAreaAlwaysCount) {
    // Both ends of the first 64 KB are checked, 0 and 0xFFFF.
    EXPECT_EQ(runIsTargetAddr(0), 1);
    EXPECT_EQ(runIsTargetAddr(0xFFFF), 1);
}

} // namespace
