// Current position bookkeeping: the position, the remembered line, the
// views' addresses, the verify flag and the cached run state.
#include "crn_position.h"
#include "exc_control.h"
#include "mvxcore.h"
#include "sym_file.h"
#include "test_session_util.h"

#include <algorithm>
#include <string>

namespace {

// Checks the position bookkeeping through its public set, get and reset calls. The first two tests
// need no session: the address slots, the remembered line and the verify flag answer from what was
// last stored, and 0x8002 means nothing is stored. The CrnSession tests start the fake driver and
// then look at which driver calls a read causes. There the order matters: the fake's new-call
// lists reach back only to its last clear, which start also performs.
struct Slot {
    const char* name;
    ErrCode (*set)(uint32_t, uint32_t);
    ErrCode (*get)(uint32_t*, uint32_t*);
    void (*reset)();
};
const Slot kSlots[] = {
    {"DisAdr", CrnSetDisAdr, CrnGetDisAdr, CrnResetDisAdr},
    {"MemAdr", CrnSetMemAdr, CrnGetMemAdr, CrnResetMemAdr},
    {"Asm", CrnSetAsm, CrnGetAsm, CrnResetAsm},
    {"CovAdr", CrnSetCovAdr, CrnGetCovAdr, CrnResetCovAdr},
};

// Fills all the slots before reading any back, so two slots sharing storage would both show the
// later value. For example, index 2 stores 3 and 0x102 and must still return them after index 3 is
// written.
TEST(CrnPosition, AddressSlots) {
    uint32_t v = 0, a = 0;
    for (size_t i = 0; i < std::size(kSlots); ++i) {
        SCOPED_TRACE(kSlots[i].name);
        kSlots[i].reset();
        EXPECT_EQ(kSlots[i].get(&v, &a), 0x8002);
        EXPECT_EQ(kSlots[i].set(uint32_t(i + 1), 0x100 + uint32_t(i)), 0);
    }
    for (size_t i = 0; i < std::size(kSlots); ++i) {
        ASSERT_EQ(kSlots[i].get(&v, &a), 0);
        EXPECT_EQ(v, i + 1) << "the slots are separate";
        EXPECT_EQ(a, 0x100 + i);
    }
    // Resetting one slot must leave its neighbour set, while CrnReset below empties the whole
    // table.
    kSlots[1].reset();
    EXPECT_EQ(kSlots[1].get(&v, &a), 0x8002);
    EXPECT_EQ(kSlots[0].get(&v, &a), 0);
    CrnReset();
    for (const Slot& s : kSlots)
        EXPECT_EQ(s.get(&v, &a), 0x8002) << s.name;
}

TEST(CrnPosition, LineAndVerify) {
    CrnResetLine();
    uint32_t v = 0;
    char file[2049];
    uint16_t line = 0;
    EXPECT_EQ(CrnGetLine(&v, file, &line), 0x8002);
    EXPECT_EQ(CrnSetLine(3, "main.c", 42), 0);
    ASSERT_EQ(CrnGetLine(&v, file, &line), 0);
    EXPECT_EQ(v, 3u);
    EXPECT_STREQ(file, "main.c");
    EXPECT_EQ(line, 42);
    // The 3000 characters exceed the 2049-byte buffer, so 2048 are kept and the last byte holds
    // the terminating null.
    std::string longName(3000, 'f');
    CrnSetLine(1, longName.c_str(), 1);
    ASSERT_EQ(CrnGetLine(&v, file, &line), 0);
    EXPECT_EQ(std::string(file), longName.substr(0, 2048)) << "cut to the buffer";
    // Initialising drops the remembered line, so the get answers as it did before the first set.
    CrnInit();
    EXPECT_EQ(CrnGetLine(&v, file, &line), 0x8002);

    uint16_t flag = 9;
    EXPECT_EQ(CrnSetVerify(1), 0);
    EXPECT_EQ(CrnSetVerify(2), 0xA006);
    EXPECT_EQ(CrnSetVerify(-1), 0xA006);
    CrnGetVerify(&flag);
    EXPECT_EQ(flag, 1) << "kept after a refusal";
    CrnReset();
    CrnGetVerify(&flag);
    EXPECT_EQ(flag, 1) << "the reset keeps it";
    // The flag outlives CrnReset, so the test sets it back to 0 itself to keep it from reaching
    // later tests.
    CrnSetVerify(0);
}

class CrnSession : public SessionTest {
  protected:
    uint32_t prog = 0, addr = 0;
    char file[2049] = "", func[2048] = "";
    uint16_t line = 0;
    // Each call overwrites the fixture's fields, so expectations after it speak of the latest
    // read.
    ErrCode get() { return CrnGetCrnt(&prog, file, func, &line, &addr); }
};

TEST_F(CrnSession, CurrentPosition) {
    start("fake_ocd.so");
    // Outside every loaded program: the address alone.
    EXPECT_EQ(CrnSetCrnt(5, 0x1234), 0);
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(prog, 5u);
    EXPECT_STREQ(file, "-");
    EXPECT_STREQ(func, "-");
    EXPECT_EQ(line, 0);
    EXPECT_EQ(addr, 0x1234u);
    EXPECT_TRUE(fake->newCalls().empty());

    // Not set: taken from the PC first.
    CrnResetCrnt();
    // Index 0x0200 is the PC's register id, 512. The missing position is filled from it with
    // exactly one register read.
    fake->regs()[0x0200] = 0x0ABC;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(addr, 0x0ABCu);
    EXPECT_EQ(prog, 0u) << "no program is loaded";
    EXPECT_EQ(fake->newNames(), std::vector<std::string>{"ex_regread"});

    CrnResetCrnt();
    // The failed PC read surfaces as 0x8002, the not-set answer, and the driver's own code is not
    // passed on.
    fake->answer("ex_regread", 0x0109, 1);
    EXPECT_EQ(get(), 0x8002);
}

TEST_F(CrnSession, RunStateCache) {
    EXPECT_EQ(CrnChkRun(), 0) << "no memory map outside a session";
    start("fake_ocd.so");
    CrnSetCpuStat();
    // Clearing after the state is cached removes the driver calls of the refresh itself, so the
    // empty list below speaks for CrnChkRun alone.
    fake->clear();
    EXPECT_EQ(CrnChkRun(), -1);
    EXPECT_TRUE(fake->newCalls().empty()) << "answered from the cache";

    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    CrnSetCpuStat();
    EXPECT_EQ(CrnChkRun(), 1);
    ExStatus st{};
    EXPECT_EQ(crnCopyStatus(&st), 1);
    // While the target runs there is no PC to report, and the copied status carries all ones.
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu);
    ExcSysStop();

    // Two failures are queued: CrnSetCpuStat uses up the first and the first CrnChkRun the second.
    // The second CrnChkRun then succeeds, which makes two driver calls after the clear.
    fake->answer("ex_getstatus", 0x0109, 2);
    CrnSetCpuStat();
    fake->clear();
    EXPECT_EQ(CrnChkRun(), 0) << "a failed read leaves the state unread";
    EXPECT_EQ(CrnChkRun(), -1) << "and the next call reads again";
    EXPECT_EQ(fake->newNames().size(), 2u);
    EXPECT_EQ(crnCopyStatus(&st), -1);
    EXPECT_EQ(st.pc_value, 0u) << "the PC of the stopped target";

    // A session that ended while running: the next one reads the state anew.
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    CrnSetCpuStat();
    ASSERT_EQ(CrnChkRun(), 1);
    // The session ends with "running" still cached although the fake has stopped, so a stale cache
    // would answer 1 after the next DbgInit.
    DbgExit();
    ASSERT_FALSE(fake->running());
    fake->clear();
    ASSERT_EQ(DbgInit(&arg), 0);
    EXPECT_EQ(CrnChkRun(), -1);
    const std::vector<std::string> calls = fake->newNames();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ex_getstatus"), calls.end())
        << "the state was read from the driver";

    uint32_t seg = 9;
    EXPECT_EQ(CrnSetIramSeg(), 0u);
    EXPECT_EQ(CrnGetIramSeg(&seg), 0u);
    EXPECT_EQ(seg, 0u);
}

// The flag rises only when the cached state is running and the monitor switch is off, and
// SymRamMonEnd lowers it again. CrnSetCpuStat comes before the check so that the cache matches the
// target.
TEST_F(CrnSession, RamMonitorBracket) {
    start("fake_ocd.so");
    CrnSetCpuStat();
    SymRamMonCheck();
    EXPECT_EQ(SymIsRamMonRun(), 0) << "the target is stopped";

    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    CrnSetCpuStat();
    SymRamMonCheck();
    EXPECT_EQ(SymIsRamMonRun(), 1) << "running with the switch off";
    SymRamMonEnd();
    EXPECT_EQ(SymIsRamMonRun(), 0);

    int32_t on = 1, off = 0;
    ASSERT_EQ(SymRamMonitorSW(0, &on), 0);
    SymRamMonCheck();
    EXPECT_EQ(SymIsRamMonRun(), 0) << "the switch on leaves the flag clear";
    SymRamMonEnd();
    ASSERT_EQ(SymRamMonitorSW(0, &off), 0);
    ExcSysStop();
}

} // namespace
