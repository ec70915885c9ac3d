// Registers, reset, pin control and the two access monitors in a session
// against hwsim's ORBPOD.
#include "pod_session_util.h"
#include "podsess.h"

#include <cstring>

namespace {

// Runs the driver's register, reset, pin and access-monitor calls inside an open session and
// compares the emulator's words before and after. SetUp opens the session with one sample device
// file, so a test that needs another must end that session first. Tests plant values with word()
// or board(), make the call, then read the effect with wordAt(). Where the traffic itself matters,
// batches() is called beforehand to drop what was sent earlier, and wordWrites() then counts only
// what the call under test sent.
class PodRegs : public PodSession {
  protected:
    void SetUp() override {
        PodSession::SetUp();
        ASSERT_EQ(initexec(podSample("df0520")), 0);
    }
    // The status is changed before pod_run_state(0) asks for it, so later calls act on the new
    // state.
    void running(bool on) {
        board(on ? "status 1" : "status 0");
        pod_run_state(0);
    }
    // Batches since the last call that carry a word write (opcode 03).
    int wordWrites() {
        // Counts batches, not writes: a batch with several word writes adds one. Reading the
        // batches also uses them up, so a second call starts from zero.
        int n = 0;
        for (const std::string& b : batches())
            n += b.find(":0302") != std::string::npos;
        return n;
    }
};

TEST_F(PodRegs, RegistersWhileRunningAndStopped) {
    // Bank 0 starts 0x18 bytes above 0xFEE0, the byte at 0xE1B80, and each byte takes a word,
    // hence 0x60 for X and 0x64 for A.
    word(0xE1B80 + 0x60, 0x11); // X of bank 0
    word(0xE1B80 + 0x64, 0x22); // A of bank 0
    running(true);
    const uint16_t xa[2] = {0x0000, 0x0001};
    uint32_t v[3] = {};
    ASSERT_EQ(pod::ex_regread(0, 2, const_cast<uint16_t*>(xa), v), 0);
    EXPECT_EQ(v[0], 0x11u);
    EXPECT_EQ(v[1], 0x22u);
    // One id that cannot be read while running, here the PC, makes the whole list fail, although X
    // and A alone were read above.
    const uint16_t withPc[3] = {0x0000, 0x0001, 0xFA00};
    EXPECT_EQ(pod::ex_regread(0, 3, const_cast<uint16_t*>(withPc), v), 0x0300);
    uint32_t one = 5;
    EXPECT_EQ(pod::ex_regwrite(0, 1, const_cast<uint16_t*>(xa), &one), 0x0300)
        << "writing needs the program stopped";
    running(false);
    // Each row breaks one rule: an unknown mode, a count of 0 or above 255, bank 4, register 8,
    // and an id past the known ones.
    const struct {
        uint16_t mode, n, id;
        int32_t rc;
    } bad[] = {{3, 1, 0, 0x0400},      {0, 0, 0, 0x0400},      {0, 256, 0, 0x0400},
               {0, 1, 0x2000, 0x0400}, {0, 1, 0x0008, 0x0400}, {0, 1, 0xF800 | 600, 0x0400}};
    for (const auto& c : bad) {
        // A count of 0 still gets one element, so the pointers passed are valid and the refusal
        // comes from the count.
        std::vector<uint16_t> ids(c.n ? c.n : 1, c.id);
        std::vector<uint32_t> vals(ids.size());
        EXPECT_EQ(pod::ex_regread(c.mode, c.n, ids.data(), vals.data()), c.rc) << c.id;
    }
    const uint16_t pc = 0xFA00;
    uint32_t value = 0x1234;
    ASSERT_EQ(pod::ex_regwrite(0, 1, const_cast<uint16_t*>(&pc), &value), 0);
    EXPECT_EQ(wordAt(0x98000) & 0xFF, 0x34u);
    // Cleared so that the 0x1234 below must come from the read and not from the earlier write.
    value = 0;
    ASSERT_EQ(pod::ex_regread(0, 1, const_cast<uint16_t*>(&pc), &value), 0);
    EXPECT_EQ(value, 0x1234u);
}

TEST_F(PodRegs, ResetHoldsAndReleasesTheTarget) {
    ASSERT_EQ(pod::ex_reset(2), 0);
    EXPECT_EQ(wordAt(0x8000000) & 2, 2u);
    // Drops the traffic of the first hold, so the count below belongs to the second alone.
    batches();
    ASSERT_EQ(pod::ex_reset(2), 0);
    EXPECT_EQ(wordAt(0x8000000) & 2, 2u);
    EXPECT_EQ(wordWrites(), 0) << "the second hold changes nothing";
    // Zeroed while the target is held; a nonzero value after the release shows that the monitor
    // wrote it again.
    word(0xE2484, 0);
    ASSERT_EQ(pod::ex_reset(0), 0);
    EXPECT_EQ(wordAt(0x8000000) & 2, 0u);
    EXPECT_NE(wordAt(0xE2484) & 0xFF, 0u) << "the monitor answered";
    // A stopped CPU at 0x1234 comes out of a reset at the vector's 0x0080.
    board("poke 0 8000");
    word(0x98000, 0x34);
    word(0x98004, 0x12);
    ASSERT_EQ(pod::ex_reset(0), 0) << "reset and release in one";
    // The PC is kept as one byte a word, low byte first. The vector bytes 80 00 therefore give
    // 0x0080 in place of 0x1234.
    EXPECT_EQ((wordAt(0x98000) & 0xFF) | (wordAt(0x98004) & 0xFF) << 8, 0x80u);
    EXPECT_EQ(wordAt(0x8000000) & 2, 0u);
    EXPECT_EQ(wordAt(0x8000020) & 4, 0u) << "break-in word restored";
    EXPECT_EQ(pod::ex_reset(3), 0x0400);
}

TEST_F(PodRegs, ResetOfARunningProgramAndAMonitorThatNeverAnswers) {
    word(0x800000C, 5); // pending run-control events 0 and 2
    word(0x8000028, 7);
    word(0x800002C, 7);
    running(true);
    ASSERT_EQ(pod::ex_reset(1), 0);
    EXPECT_EQ(wordAt(0x8000000) & 2, 0u) << "runs on from reset";
    EXPECT_EQ(wordAt(0x8000028), 0u);
    EXPECT_EQ(wordAt(0x800002C), 0u);
    running(false);
    // The hold has to succeed before the monitor is told not to start, so that the time-out below
    // belongs to the release.
    ASSERT_EQ(pod::ex_reset(2), 0);
    board("nostart 1");
    EXPECT_EQ(pod::ex_reset(0), 0x01A0);
}

// The self-programming control byte goes back into the monitor after a
// reset that the call applies, not after the release of a held one.
TEST_F(PodRegs, ResetRewritesTheSelfProgrammingControlByte) {
    pod_devdata().emusw_usable = true; // the sample chip has no flash data
    uint32_t sp[4] = {2, 0x05, 0, 0};
    uint16_t size = 4;
    ASSERT_EQ(pod::ex_socunitinfo2(0, 0x140, reinterpret_cast<uintptr_t>(&size),
                                   reinterpret_cast<uintptr_t>(sp)),
              0);
    // The control byte 0x05 is held as its complement, 0xFA.
    EXPECT_EQ(wordAt(0xE2548), 0xFAu);
    // A different value is planted so that a rewrite shows. The plain reset puts 0xFA back, while
    // releasing a held reset leaves 0x12.
    word(0xE2548, 0x12);
    ASSERT_EQ(pod::ex_reset(0), 0);
    EXPECT_EQ(wordAt(0xE2548), 0xFAu);
    ASSERT_EQ(pod::ex_reset(2), 0);
    word(0xE2548, 0x12);
    ASSERT_EQ(pod::ex_reset(0), 0);
    EXPECT_EQ(wordAt(0xE2548), 0x12u);
}

TEST_F(PodRegs, PinControlKeepsItsFiveBits) {
    uint32_t p = 0xFFFFFFFF, second = 7;
    ASSERT_EQ(pod::ex_pincont(0, uintptr_t(&p), 0), 0);
    EXPECT_EQ(wordAt(0x8040100) & 4, 4u);
    EXPECT_EQ(wordAt(0x8000000) & 0xC, 0xCu);
    EXPECT_EQ(wordAt(0x8040000) & 2, 2u);
    EXPECT_EQ(wordAt(0x8040228) & 0x100, 0x100u);
    p = 0;
    ASSERT_EQ(pod::ex_pincont(1, uintptr_t(&p), uintptr_t(&second)), 0);
    // All 32 bits were set on the way in; 0x10C005 is bits 0, 2, 14, 15 and 20, the five that are
    // kept.
    EXPECT_EQ(p, 0x10C005u);
    EXPECT_EQ(second, 0u);
    // Writing zero must clear the same hardware bits that the first call set.
    p = 0;
    ASSERT_EQ(pod::ex_pincont(0, uintptr_t(&p), 0), 0);
    EXPECT_EQ(wordAt(0x8000000) & 0xC, 0u);
    EXPECT_EQ(wordAt(0x8040228) & 0x100, 0u);
    EXPECT_EQ(pod::ex_pincont(2, uintptr_t(&p), 0), 0x0400);
}

TEST_F(PodRegs, RealTimeRamMonitorReadsAndClearsFlags) {
    const uint32_t a = 0x7FF0;
    word(0x400000 + 4 * (a + 1), 1); // read
    word(0x600000 + 4 * (a + 2), 1); // written
    word(0x400000 + 4 * (a + 3), 1);
    word(0x600000 + 4 * (a + 3), 1);
    board("poke 7ff0 a1a2a3a4");
    uint8_t values[32] = {}, flags[32] = {};
    ASSERT_EQ(pod::ex_rrmread(0, a, 32, uintptr_t(values), uintptr_t(flags)), 0);
    EXPECT_EQ(values[0], 0xA1);
    EXPECT_EQ(values[3], 0xA4);
    // A read adds 2 and a write adds 1, so the byte with both marks gives 3.
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 2);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[3], 3);
    batches();
    // Mode 1 also clears the flags it returns, and the values pointer may be null. Both stores are
    // cleared within one batch.
    ASSERT_EQ(pod::ex_rrmread(1, a, 32, 0, uintptr_t(flags)), 0);
    EXPECT_EQ(flags[3], 3);
    EXPECT_EQ(wordWrites(), 1);
    EXPECT_EQ(wordAt(0x400000 + 4 * (a + 3)), 0u);
    EXPECT_EQ(wordAt(0x600000 + 4 * (a + 2)), 0u);
    ASSERT_EQ(pod::ex_rrmread(1, a, 32, 0, uintptr_t(flags)), 0);
    EXPECT_EQ(wordWrites(), 0) << "nothing flagged, nothing written";
    for (uint8_t f : flags)
        EXPECT_EQ(f, 0);
    // The mirror words carry their own flags (bits 31 and 30).
    word(0xA2000 + 4 * 0xFB10, 0xC0000055);
    // The low byte of 0xC0000055 is the value and its top two bits become the flags.
    ASSERT_EQ(pod::ex_rrmread(0, 0xFB10, 1, uintptr_t(values), uintptr_t(flags)), 0);
    EXPECT_EQ(values[0], 0x55);
    EXPECT_EQ(flags[0], 3);
    // The first row starts inside the 64 KB space but ends at 0x1000F; the second is one byte over
    // 2048.
    const struct {
        uint16_t mode;
        uint32_t addr, len;
    } bad[] = {{0, 0xFFF0, 32}, {0, 0x1000, 2049}, {0, 0xE0000, 1}, {2, 0x1000, 1}};
    for (const auto& c : bad)
        EXPECT_EQ(pod::ex_rrmread(c.mode, c.addr, c.len, uintptr_t(values), 0), 0x0400) << c.addr;
    word(0x400000 + 4 * 0x100, 1);
    word(0x600000 + 4 * 0x101, 1);
    // One call over two bytes clears both stores: the read mark at 0x100 and the write mark at
    // 0x101.
    ASSERT_EQ(pod::ex_rrmclear(0, 0x100, 2), 0);
    EXPECT_EQ(wordAt(0x400000 + 4 * 0x100), 0u);
    EXPECT_EQ(wordAt(0x600000 + 4 * 0x101), 0u);
    EXPECT_EQ(pod::ex_rrmclear(2, 0, 1), 0x0400);
}

TEST_F(PodRegs, CcmMonitorClearsTheWholeSpaceWithItsBanks) {
    // Only one session can be open, so the one from SetUp has to end before the other sample is
    // loaded.
    ASSERT_EQ(pod::ex_exit(EX_END_PROC), 0);
    ASSERT_EQ(initexec(podSample("df0262")), 0);
    EXPECT_EQ(pod_area_table().devBankSize, 0xC000u) << "bank code 15: (15 - 3) x 4 KB";
    EXPECT_EQ(wordAt(0x8040224) & 0xFF00, 0x0F00u);
    word(0x200000 + 4 * 0x1234, 1);
    uint8_t flags[4] = {};
    ASSERT_EQ(pod::ex_ccmread(0, 0x1234, 2, 0, uintptr_t(flags)), 0);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    // The banks follow the 64 KB space: 0x10000 + 0xC000 - 1 = 0x1BFFF. The mark one past it must
    // survive, which shows that the clear stops at the bank size.
    word(0x200000 + 4 * 0x1BFFF, 1); // the bank store's last byte
    word(0x200000 + 4 * 0x1C000, 1); // past it
    // Address 0 and length 0 in mode 1 stand for the whole space, not for an empty range.
    ASSERT_EQ(pod::ex_ccmclear(1, 0, 0), 0);
    EXPECT_EQ(wordAt(0x200000 + 4 * 0x1234), 0u);
    EXPECT_EQ(wordAt(0x200000 + 4 * 0x1BFFF), 0u);
    EXPECT_EQ(wordAt(0x200000 + 4 * 0x1C000), 1u);
}

TEST_F(PodRegs, InternalRamReadWithoutTheMemoryChecks) {
    board("poke 7ff0 0102");
    uint8_t buf[2] = {};
    ExRirmRead r{0x7FF0, 2, buf};
    ASSERT_EQ(pod::ex_rirmread(uintptr_t(&r)), 0);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);
    // An empty read is refused instead of succeeding with nothing copied.
    r.count = 0;
    EXPECT_EQ(pod::ex_rirmread(uintptr_t(&r)), 0x0400);
}

} // namespace
