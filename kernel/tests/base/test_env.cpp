// The driver's environment records: ExEnvInfo read through CmnGetEnv at the
// offsets the drivers write, and the settable environment (BrkSetEnv).
#include "drv.h"
#include "env.h"
#include "fakedrv.h"
#include "kernel_test_util.h"

#include <exdrv.h>
#include <mvxcore.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class EnvTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The log setting outlives a test, so it is put back here for tests that turned it on.
        LogFlag(0, nullptr);
        dbgFreeDriver();
    }
    // Loads one personality of the fake driver, back in its load-time state.
    void load(const char* file) {
        // dbgLoadDriver ignores the name while a driver is held, so the old one must go first.
        dbgFreeDriver();
        ASSERT_EQ(dbgLoadDriver(file), 0) << file;
        // This handle adds no reference, so it needs no FreeLibrary, but the pointers taken from
        // it last only as long as the driver stays loaded.
        HMODULE h = GetModuleHandleA(file);
        ASSERT_NE(h, nullptr);
        auto reset = MvxProc<fake_reset_fn>(h, "fake_reset");
        ASSERT_NE(reset, nullptr);
        // Must come before ex_initexec, which the fake refuses with 0x01A6 when it has already
        // been initialised.
        reset();
        answer_ = MvxProc<fake_set_answer_fn>(h, "fake_set_answer");
        char name[65] = "";
        ExInitInf inf{};
        // The answer is not checked because load also serves fake_none, where this call-through
        // gives -1.
        call_ex_initexec(name, 0, &inf);
    }
    // Holds for one call only. load must have run before, since it sets the pointer.
    void answer(const char* name, int32_t code) { answer_(name, code, 1); }

  private:
    fake_set_answer_fn answer_ = nullptr;
};

struct EnvCase {
    const char* file;
    // The three version texts are expected beginnings, not whole strings.
    const char* micro_ver;
    const char* exec_ver;
    const char* mon_ver;
    uint32_t trcmem_size;
    uint16_t snap_max, rcall_max, dmm_max;
    uint8_t evn_num, evn_acc_num, evn_exe_num, tim_num;
    uint32_t cap_flags;
};

TEST_F(EnvTest, InfoRecordFieldsSitAtTheDriversOffsets) {
    const EnvCase cases[] = {
        {"poddrv.DLL", "", "ZJQ0 ORBPOD Executor", "ZJQ0 ORBPOD Monitor", 0x20000, 3, 3, 4, 18, 10,
         8, 2, 0xBE2FC3},
        {"fake_ocd.DLL", "OCD Control Code V", "ZJQ0 TAPS2 Executor", "", 0, 0, 0, 0, 1, 1, 0, 0,
         0x802280},
        {"fake_ocdr.DLL", "OCD Control Code V", "ZJQ0R TAPS2 Executor", "", 0, 0, 0, 0, 1, 1, 1, 0,
         0x802280},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.file);
        load(c.file);
        ExEnvInfo info;
        // The fill exposes fields nobody writes: an untouched trcmem_size would read 0xEEEEEEEE,
        // not the 0 expected of the adapters.
        std::memset(&info, 0xEE, sizeof info);
        ASSERT_EQ(CmnGetEnv(&info), 0);
        // The texts start where the driver wrote them and end in their field.
        EXPECT_EQ(std::string(info.micro_ver).rfind(c.micro_ver, 0), 0u) << info.micro_ver;
        // rfind with position 0 can match only at the start, so a result of 0 means the field
        // begins with the expected text.
        EXPECT_EQ(std::string(info.exec_ver).rfind(c.exec_ver, 0), 0u) << info.exec_ver;
        EXPECT_EQ(std::string(info.mon_ver).rfind(c.mon_ver, 0), 0u) << info.mon_ver;
        // An empty expected text is a prefix of anything, so emptiness needs this check of its
        // own.
        EXPECT_EQ(*c.mon_ver == 0, info.mon_ver[0] == 0);
        EXPECT_EQ(info.pkt_ver[0], 0);
        EXPECT_EQ(info.trcmem_size, c.trcmem_size);
        EXPECT_EQ(info.btrcmem_size, 0);
        EXPECT_EQ(info.snap_max, c.snap_max);
        EXPECT_EQ(info.rcall_max, c.rcall_max);
        EXPECT_EQ(info.dmm_max, c.dmm_max);
        EXPECT_EQ(info.evn_num, c.evn_num);
        EXPECT_EQ(info.evn_acc_num, c.evn_acc_num);
        EXPECT_EQ(info.evn_exe_num, c.evn_exe_num);
        EXPECT_EQ(info.tim_num, c.tim_num);
        EXPECT_EQ(info.cap_flags, c.cap_flags);
    }
    // The emulator's reserved words land in the reserved fields around them.
    load("poddrv.DLL");
    ExEnvInfo info{};
    ASSERT_EQ(CmnGetEnv(&info), 0);
    EXPECT_EQ(info.reserved2[2], 2);
    EXPECT_EQ(info.reserved2[3], 20);
    EXPECT_EQ(info.reserved4[0], 1);
    // The 16-bit words are put together from bytes, low byte first: 16 is stored as 0x10, 0x00 and
    // 62 as 0x3E, 0x00.
    EXPECT_EQ(info.reserved5[0] | info.reserved5[1] << 8, 16);
    EXPECT_EQ(info.reserved5[2] | info.reserved5[3] << 8, 62);
}

TEST_F(EnvTest, InfoRefusals) {
    dbgFreeDriver();
    ExEnvInfo info{};
    // The -1 of a call-through without a driver arrives as 0xFFFF, its low 16 bits.
    EXPECT_EQ(CmnGetEnv(&info), 0xFFFF) << "no driver";
    load("fake_none.DLL");
    EXPECT_EQ(CmnGetEnv(&info), 0xFFFF) << "driver without ex_getenv";
    load("poddrv.DLL");
    EXPECT_EQ(CmnGetEnv(nullptr), 0xE000);
    answer("ex_getenv", 0x0300);
    EXPECT_EQ(CmnGetEnv(&info), 0x0300);
    EXPECT_EQ(CmnGetEnv(&info), 0) << "the refusal was for one call";
}

TEST_F(EnvTest, InfoCallIsLoggedWithTheAnswerOnOneLine) {
    load("fake_ocd.DLL");
    TestLog trace;
    ASSERT_EQ(LogFlag(4, trace.name.c_str()), 0);
    ExEnvInfo info{};
    answer("ex_getenv", 0x03A0);
    EXPECT_EQ(CmnGetEnv(&info), 0x03A0);
    // Read while logging is still on, so the lines must already have reached the file.
    const std::string log = ReadFileText(trace.path);
    EXPECT_EQ(log.rfind(">> CmnGetEnv [", 0), 0u) << log;
    // The search starts at the closing bracket, so what stands inside the brackets is not
    // compared. The code 0x03A0 is printed without its leading zero.
    EXPECT_NE(log.find("]\n\t*** call ex_getenv()\t ret=0x3a0\n"), std::string::npos) << log;
}

struct SetEnvCase {
    const char* file;
    ExEnv current; // what function 1 answers after loading
};

TEST_F(EnvTest, SettableEnvironmentReadAndWrittenBack) {
    const SetEnvCase cases[] = {
        {"poddrv.DLL", {0x20000, 0, 0, 1, 1, 0xF1FE, 0}},
        {"fake_ocd.DLL", {0, 0, 0, 0, 0, 0, 0}},
        {"fake_ocdr.DLL", {0, 0, 0, 3, 1, 0, 0}},
    };
    for (const SetEnvCase& c : cases) {
        SCOPED_TRACE(c.file);
        load(c.file);
        ExEnv env;
        std::memset(&env, 0xEE, sizeof env);
        ASSERT_EQ(BrkSetEnv(EX_REF, &env), 0);
        // Compares the whole record at once, so a byte still holding 0xEE fails in whichever field
        // it lies.
        EXPECT_EQ(std::memcmp(&env, &c.current, sizeof env), 0);
        // Read, change one field, write back: the driver keeps it.
        env.pev_sw = 0;
        EXPECT_EQ(BrkSetEnv(EX_SET, &env), 0);
        ExEnv again{};
        ASSERT_EQ(BrkSetEnv(EX_REF, &again), 0);
        EXPECT_EQ(again.pev_sw, 0);
        // A value the driver does not accept, and an unknown function.
        env.pev_sw = 4;
        // A refused value and an unknown function number get the same code, 0x0400.
        EXPECT_EQ(BrkSetEnv(EX_SET, &env), 0x0400);
        EXPECT_EQ(BrkSetEnv(2, &again), 0x0400);
    }
    // The emulator checks the trace memory size and keeps the fail-safe mask.
    load("poddrv.DLL");
    ExEnv env{};
    ASSERT_EQ(BrkSetEnv(EX_REF, &env), 0);
    // Only the size is wrong in this write. The next one changes it to an accepted size and adds
    // the mask, and reading back shows that both were kept.
    env.trcmem_size = 0x3000;
    EXPECT_EQ(BrkSetEnv(EX_SET, &env), 0x0400);
    env.trcmem_size = 0x8000;
    env.flsafe_sw = 0x1234;
    EXPECT_EQ(BrkSetEnv(EX_SET, &env), 0);
    ExEnv back{};
    ASSERT_EQ(BrkSetEnv(EX_REF, &back), 0);
    EXPECT_EQ(back.trcmem_size, 0x8000u);
    EXPECT_EQ(back.flsafe_sw, 0x1234);

    load("fake_none.DLL");
    EXPECT_EQ(BrkSetEnv(EX_REF, &env), 0xFFFF);
}

TEST_F(EnvTest, SetEnvTraceDumpsTheRecord) {
    load("poddrv.DLL");
    TestLog trace;
    ASSERT_EQ(LogFlag(3, trace.name.c_str()), 0);
    ExEnv env{};
    ASSERT_EQ(BrkSetEnv(EX_REF, &env), 0);
    const std::string log = ReadFileText(trace.path);
    // The whole file is compared, so level 3 must write nothing else. The record was zero before
    // the call, so the 0x20000 shows that the dump is made after the driver has filled it; func=1
    // is EX_REF.
    EXPECT_EQ(log, "\t*** call ex_setenv()\tret=0x0\n"
                   "\t\tfunc=1 trcmem_size=0x20000  btrcmem_size=0x0  brk_mode=0x1  "
                   "flsafe_sw=0xf1fe  trcp_bksw=0x0\n");
}

} // namespace
