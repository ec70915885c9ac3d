// Register access and the register cache: ids and names, bit fields inside
// their parents, the run-state rules, the cache and the driver's value list.
#include "crn_position.h"
#include "reg_access.h"
#include "test_reg_ids.h"
#include "test_session_util.h"

#include <cstring>

namespace {

constexpr uint16_t kPsw = 514;

class RegTest : public SessionTest {
  protected:
    // df0148 (ZJQ0 register table, banks 0-5 in 0x8000-0xBFFF).
    void begin(const char* lib = "poddrv.so") {
        start(lib);
        CrnSetCpuStat();
        regInvalidate(0x76);
        fake->clear();
    }
    uint32_t* regs() const { return fake->regs(); }
    int count(const char* name) const { return fake->newCount(name); }
    void run() {
        ASSERT_EQ(call_ex_run(0, 0, 0), 0);
        CrnSetCpuStat();
        ASSERT_EQ(CrnChkRun(), 1);
        fake->clear();
    }
};

TEST_F(RegTest, ArgumentsAndLookups) {
    begin();
    uint16_t id = kPc;
    uint32_t v[2] = {};
    EXPECT_EQ(RegGetData(0, 0, &id, v), 0x9003);
    EXPECT_EQ(RegGetData(0, 256, &id, v), 0x9003);
    EXPECT_EQ(RegGetData(3, 1, &id, v), 0x9003);
    EXPECT_EQ(RegSetData(-1, 1, &id, v), 0x9003);
    EXPECT_EQ(RegSetData(0, 256, &id, v), 0x9003);
    id = 600;
    EXPECT_EQ(RegGetData(0, 1, &id, v), 0x9001);
    EXPECT_TRUE(fake->newNames().empty());

    const struct {
        int16_t bank;
        const char* name;
        ErrCode rc;
        uint16_t id;
    } ids[] = {
        {2, "ALL", 0, 0x13FF}, {2, "pc", 0, 512},      {1, "RP3", 0, 0x0800 | 259},
        {3, "a", 0, 0x1811},   {0, "nope", 0x9000, 0}, {0, "ab", 0x9000, 0},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.name);
        uint16_t out = 0;
        EXPECT_EQ(RegGetRegID(c.bank, c.name, &out), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(out, c.id);
        }
    }
    // The current bank: from the status word (bits 5 and 3).
    regs()[kPsw] = 0x28;
    uint16_t out = 0, bank = 0;
    EXPECT_EQ(RegGetRegID(-1, "x", &out), 0);
    EXPECT_EQ(out, 0x1800 | 16);
    EXPECT_EQ(RegGetCrnBankno(&bank), 0);
    EXPECT_EQ(bank, 3);

    char name[16] = "junk";
    EXPECT_EQ(RegGetRegSym(0x0800 | 512, name), 0);
    EXPECT_STREQ(name, "PC");
    EXPECT_EQ(RegGetRegSymPlus(527, 0x100, name), 0);
    EXPECT_STREQ(name, "RBS");
    EXPECT_EQ(RegGetRegSymPlus(527, 0x01, name), 0x9001);
    EXPECT_STREQ(name, "");
    uint8_t size = 0;
    EXPECT_EQ(RegGetRegSize(kPc, &size), 0);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(RegGetRegSize(520, &size), 0);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(RegGetRegSize(700, &size), 0x9001);
}

TEST_F(RegTest, ReadsServedFromTheCache) {
    begin();
    regs()[kPsw] = 0x44;
    const uint16_t id = kPsw;
    uint32_t v = 0;
    EXPECT_EQ(RegGetData(1, 1, &id, &v), 0);
    EXPECT_EQ(v, 0x44u);
    regs()[kPsw] = 0x55;
    EXPECT_EQ(RegGetData(1, 1, &id, &v), 0);
    EXPECT_EQ(v, 0x44u) << "served from the cache";
    EXPECT_EQ(count("ex_regread"), 1);
    // Mode 0 always asks the driver.
    EXPECT_EQ(RegGetData(0, 1, &id, &v), 0);
    EXPECT_EQ(v, 0x55u);
    // A write drops the entry.
    const uint32_t nv = 0x66;
    EXPECT_EQ(RegSetData(0, 1, &id, &nv), 0);
    EXPECT_EQ(RegGetCache(kPsw, &v), -1);
    fake->clear();
    EXPECT_EQ(RegGetData(1, 1, &id, &v), 0);
    EXPECT_EQ(v, 0x66u);
    EXPECT_EQ(count("ex_regread"), 1);

    // Register 259 is held only for the bank of the cached status word.
    RegSetCache(kPsw, 0x08); // bank 1
    RegSetCache(0x0800 | 259, 0x1234);
    EXPECT_EQ(RegGetCache(0x0800 | 259, &v), 0);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(RegGetCache(259, &v), -1) << "bank 0";
    RegSetCache(259, 0x9999);
    EXPECT_EQ(RegGetCache(259, &v), -1) << "not stored for another bank";
    regInvalidate(0x20);
    EXPECT_EQ(RegGetCache(0x0800 | 259, &v), -1) << "status word invalid";
    regCacheMark(0x10000 | 0x20);
    EXPECT_EQ(RegGetCache(0x0800 | 259, &v), 0) << "marked valid again";
    RegSetCache(100, 1);
    EXPECT_EQ(RegGetCache(100, &v), -1);
}

TEST_F(RegTest, RunStateRules) {
    begin();
    run();
    const uint16_t pc = kPc, a = 17;
    uint32_t v = 0;
    EXPECT_EQ(RegGetData(0, 1, &pc, &v), 0x0300) << "RAM monitor off";
    EXPECT_EQ(count("ex_regread"), 0);
    // The emulator reads a plain register while running (mode 0 goes to the
    // driver, which refuses it).
    EXPECT_EQ(RegGetData(0, 1, &a, &v), 0x0300);
    EXPECT_EQ(count("ex_regread"), 1);
    int32_t on = 1;
    SymRamMonitorSW(0, &on);
    fake->clear();
    EXPECT_EQ(RegGetData(1, 1, &pc, &v), 0) << "mode 1 becomes 2 with the monitor";
    const std::vector<FakeCall> calls = fake->newCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().args[0], 2u);
    on = 0;
    SymRamMonitorSW(0, &on);

    begin("fake_ocd.so");
    run();
    EXPECT_EQ(RegGetData(1, 1, &a, &v), 0x0300) << "adapters read nothing while running";
    EXPECT_EQ(count("ex_regread"), 0);
    uint16_t bank = 0;
    EXPECT_EQ(RegGetCrnBankno(&bank), 0x0300);
}

TEST_F(RegTest, WritesCheckWidthAndMergeBitFields) {
    begin();
    const struct {
        uint16_t id;
        uint32_t value;
        ErrCode rc;
    } cases[] = {
        {17, 0x100, 0x9002},    // a: one byte
        {32, 0x10000, 0x9002},  // ax: two bytes
        {kPc, 0x10000, 0x9002}, // not a banked address
        {17, 0xFF, 0},          {32, 0xFFFF, 0}, {700, 1, 0x9001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        fake->clear();
        EXPECT_EQ(RegSetData(0, 1, &c.id, &c.value), c.rc);
        EXPECT_EQ(count("ex_regwrite"), c.rc == 0 ? 1 : 0);
        if (c.rc == 0) {
            EXPECT_EQ(regs()[c.id], c.value);
        }
    }
    // z is bit 6 of the status word: the parent is rewritten with the other
    // bits as they were, and read back as the field.
    regs()[kPsw] = 0xA5;
    const uint16_t z = 521;
    const uint32_t one = 1;
    ASSERT_EQ(RegSetData(0, 1, &z, &one), 0);
    EXPECT_EQ(regs()[kPsw], 0xE5u);
    EXPECT_EQ(regs()[z], 0u) << "the field's own number is not sent";
    uint32_t v = 9;
    ASSERT_EQ(RegGetData(0, 1, &z, &v), 0);
    EXPECT_EQ(v, 1u);
    const uint16_t rbs = 527; // bits 5 and 3
    regs()[kPsw] = 0x28;
    ASSERT_EQ(RegGetData(0, 1, &rbs, &v), 0);
    EXPECT_EQ(v, 5u) << "(value AND mask) shifted right";

    // A damaged table: a field shift past 32 bits gives no field.
    uint16_t n = 0;
    void* data = nullptr;
    ASSERT_EQ(DBGetData(2, &n, &data), 0);
    auto* head = static_cast<DBRegHead*>(data);
    DBRegRec* rec = nullptr;
    for (uint32_t i = 0; i < head->count && !rec; ++i)
        if (head->recs[i].number == z) rec = &head->recs[i];
    ASSERT_NE(rec, nullptr);
    const uint8_t shift = rec->fieldShift;
    rec->fieldShift = 38;
    regs()[kPsw] = 0xE5;
    v = 9;
    const ErrCode got = RegGetData(0, 1, &z, &v);
    const ErrCode put = RegSetData(0, 1, &z, &one);
    rec->fieldShift = shift;
    EXPECT_EQ(got, 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(put, 0);
    EXPECT_EQ(regs()[kPsw], 0xA5u) << "the field's bits cleared, nothing put in";
}

TEST_F(RegTest, ProgramCounterWriteUpdatesThePosition) {
    begin();
    const uint16_t pc = kPc;
    const uint32_t v = 0x1234;
    ASSERT_EQ(RegSetData(0, 1, &pc, &v), 0);
    EXPECT_EQ(regs()[kPc], 0x1234u);
    uint32_t cached = 0;
    EXPECT_EQ(RegGetCache(kPc, &cached), 0);
    EXPECT_EQ(cached, 0x1234u);
    uint32_t addr = 0;
    ASSERT_EQ(CrnGetCrnt(nullptr, nullptr, nullptr, nullptr, &addr), 0);
    EXPECT_EQ(addr, 0x1234u);
    // A banked program counter comes back with the current bank.
    regs()[kPc] = 0x9000;
    RegSetCache(1024, 3);
    uint32_t out = 0;
    ASSERT_EQ(RegGetData(0, 1, &pc, &out), 0);
    EXPECT_EQ(out, 0x39000u);
    RegSetCache(1024, 0);
}

TEST_F(RegTest, ValueListIsSizedFromTheRequest) {
    begin();
    // 255 ids of all registers of a bank: eight values each, 2040 in all.
    std::vector<uint16_t> ids(255);
    std::vector<uint32_t> values(255 * 8);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = uint16_t((i % 32) << 11 | 0x3FF);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint32_t(i);
    ASSERT_EQ(RegSetData(0, 255, ids.data(), values.data()), 0);
    // The last id of each bank wins: bank 31 last at index 223, bank 30 at 254.
    EXPECT_EQ(regs()[31 << 11 | 7], 223u * 8 + 7);
    EXPECT_EQ(regs()[30 << 11 | 0], 254u * 8);
    EXPECT_EQ(regs()[30 << 11 | 7], 254u * 8 + 7);
    // Read back: eleven values an id.
    const uint16_t all = 30 << 11 | 0x3FF;
    uint32_t back[11] = {};
    ASSERT_EQ(RegGetData(0, 1, &all, back), 0);
    EXPECT_EQ(back[7], 254u * 8 + 7);
}

TEST_F(RegTest, CommonRegisterHelpers) {
    begin();
    regs()[kPsw] = 0x08; // bank 1
    regs()[0x0800 | 17] = 0x5A;
    regs()[kSp] = 0xFE00;
    uint32_t v = 0, size = 0;
    EXPECT_EQ(CmnGetReg(7, "A", &v, &size), 0) << "a bad mode counts as 0";
    EXPECT_EQ(v, 0x5Au);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(CmnGetRegByNum(0, kSp, &v, &size), 0);
    EXPECT_EQ(v, 0xFE00u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(CmnGetReg(0, "none", &v, &size), 0x9000);
    EXPECT_EQ(CmnSetRegByNum(0, 17, nullptr), 0xFFFF);
    const uint32_t nv = 0x77;
    EXPECT_EQ(CmnSetRegByNum(0, 17, &nv), 0);
    EXPECT_EQ(regs()[0x0800 | 17], 0x77u) << "in the current bank";
}

} // namespace
