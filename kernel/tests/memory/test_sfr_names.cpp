// SFR counts and numbers under filters, initial values, and user-defined
// SFR names on the sample flash chip. Of its 15 SFRs, as loaded: seven with
// flags 1 (SP among them, in group 27), ADCR and ADCR.0 with 0x05, the four
// that IF0's SC entry covers with 0x21, CRC00 with 0x40, WDTE with 0x08.
#include "sfr_access.h"
#include "test_sfr_util.h"

#include <cstring>

namespace {

class SfrNames : public SfrSessionTest {
  protected:
    void SetUp() override {
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        start("fake_ocd.so");
    }
    static uint8_t mapCode(uint32_t addr) {
        uint8_t c = 0xEE;
        EXPECT_EQ(MemGetMapInfo(addr, addr, &c), 0);
        return c;
    }
    static ErrCode add(const char* name, uint32_t addr) {
        return SfrAddUDefName(name, 1, 0, 0x01, 0, 4, addr, 0x3, 0, 0);
    }
};

TEST_F(SfrNames, CountsAndNumbersUnderFilters) {
    EXPECT_EQ(SfrGetNum(0x1F, 0x3FF, 0), 7) << "flags exactly 1";
    EXPECT_EQ(SfrGetNum(0x1F, 0x3FF, 1), 13) << "flags with bit 0";
    EXPECT_EQ(SfrGetNum(0x08, 0x3FF, 1), 3) << "the 16-bit SFRs";
    char name[17] = "?";
    ASSERT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 1, name), 0);
    EXPECT_STREQ(name, "P0");
    // 15 records are available; 13 pass, 12 are listed (not SP, group 27).
    EXPECT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 0, name), 0x2003);
    EXPECT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 16, name), 0x2003);
    EXPECT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 13, name), 0x2008);
    ASSERT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 12, name), 0);
    EXPECT_STREQ(name, "PIF0");
    uint32_t v = 0, v2 = 0;
    EXPECT_EQ(SfrGetDefaultValue("p0", &v, &v2), 0x200D) << "an SFR without initial data";
    EXPECT_EQ(SfrGetDefaultValue("NOSUCH", &v, &v2), 0x2000);
}

TEST_F(SfrNames, UserDefinedNamesComeFirst) {
    EXPECT_EQ(mapCode(0xFB10), 5);
    ASSERT_EQ(add("MYREG", 0xFB10), 0);
    EXPECT_EQ(mapCode(0xFB10), 7) << "marked as a port";
    EXPECT_EQ(SfrGetNum(0x1F, 0x3FF, 1), 14);
    char name[17] = "";
    ASSERT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 1, name), 0);
    EXPECT_STREQ(name, "MYREG");
    ASSERT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 2, name), 0);
    EXPECT_STREQ(name, "P0");
    // Added again at another address: moved, and still number 1.
    ASSERT_EQ(add("MYREG", 0xFB20), 0);
    ASSERT_EQ(SfrNumToSym(0x1F, 0x3FF, 1, 1, name), 0);
    EXPECT_STREQ(name, "MYREG");
    uint32_t addr = 0;
    uint8_t bit = 0;
    ASSERT_EQ(SfrGetAdr("MYREG", &addr, &bit), 0);
    EXPECT_EQ(addr, 0xFB20u);
    ASSERT_EQ(SfrGetSym(0xFB20, 0, 4, name), 0);
    EXPECT_STREQ(name, "MYREG");
    // A user name over a device-file SFR is found first, by name and address.
    ASSERT_EQ(add("P1", 0xFB30), 0);
    ASSERT_EQ(SfrGetAdr("P1", &addr, &bit), 0);
    EXPECT_EQ(addr, 0xFB30u);

    EXPECT_EQ(add("ABCDEFGHIJKLMNOP", 0xFB40), 0x2222) << "16 characters do not fit";
    EXPECT_EQ(add("ABCDEFGHIJKLMNO", 0xFB40), 0);
    EXPECT_EQ(SfrAddUDefName("R", 3, 0, 1, 0, 4, 0xFB50, 3, 0, 0), 0x2222) << "road";
    EXPECT_EQ(SfrAddUDefName("R", 1, 0, 1, 0, 3, 0xFB50, 3, 0, 0), 0x2222) << "size code";
    EXPECT_EQ(SfrAddUDefName("R", 1, 0, 0x20, 0, 4, 0xFB50, 3, 0, 0), 0x2222) << "flags";

    EXPECT_EQ(SfrDelUDefName("NOSUCH"), 0x2000);
    ASSERT_EQ(SfrDelUDefName("MYREG"), 0);
    EXPECT_EQ(mapCode(0xFB20), 5) << "the port mark cleared";
    EXPECT_EQ(SfrGetAdr("MYREG", &addr, &bit), 0x2000);
    ASSERT_EQ(SfrDelUDefName("P1"), 0);
    ASSERT_EQ(SfrGetAdr("P1", &addr, &bit), 0);
    EXPECT_EQ(addr, 0xFF01u) << "the device file's SFR again";
}

TEST_F(SfrNames, DescriptionRecordsByNumberAndSource) {
    // A road-2 name first, then the SFR table from P0 on.
    ASSERT_EQ(SfrAddUDefName("MEMREG", 2, 0, 0x01, 0, 8, 0xFB10, 0x3, 0x11, 0x22), 0);
    DevSecSN rec{};
    SfrPsfrInfo info{};
    const auto name = [](const char* field) { return std::string(field, strnlen(field, 16)); };
    const struct {
        int form; // 0 SfrNumToStruc, 1 SfrNumToStrucPlus, 2 SfrNumToStrucPlusPsfr
        uint8_t source;
        uint16_t number;
        ErrCode rc;
        const char* name;
    } cases[] = {
        {0, 0, 1, 0, "MEMREG"},   {0, 0, 2, 0, "P0"},     {0, 0, 10, 0, "SP"},
        {0, 0, 0, 0x2003, ""},    {0, 0, 17, 0x2003, ""}, {1, 2, 1, 0, "MEMREG"},
        {1, 1, 1, 0x2008, ""},    {1, 4, 1, 0, "P0"},     {1, 4, 9, 0, "IF0"},
        {1, 4, 13, 0x2008, ""}, {1, 3, 1, 0x2222, ""},    {2, 8, 1, 0, "MEMREG"}, {2, 8, 2, 0, "P0"},
        {2, 2, 2, 0x2008, ""},    {2, 4, 13, 0x2009, ""}, {2, 16, 1, 0x2222, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << "/" << int(c.source) << "/" << c.number);
        std::memset(&rec, 0, sizeof rec);
        std::memset(&info, 0, sizeof info);
        const ErrCode rc =
            c.form == 0   ? SfrNumToStruc(0x1F, 0x3FF, 1, c.number, &rec)
            : c.form == 1 ? SfrNumToStrucPlus(0x1F, 0x3FF, 1, c.number, &rec, c.source)
                          : SfrNumToStrucPlusPsfr(0x1F, 0x3FF, 1, c.number, &info, c.source);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(name(c.form == 2 ? info.name : rec.name), c.name);
    }
    // The user-defined name's fields; an SFR of the table with its bit table
    // and no initial value (the device data has none).
    ASSERT_EQ(SfrNumToStrucPlusPsfr(0x1F, 0x3FF, 1, 1, &info, 2), 0);
    EXPECT_EQ(uint32_t(info.addr), 0xFB10u);
    EXPECT_EQ(uint16_t(info.size), 8);
    EXPECT_EQ(uint32_t(info.accData1), 0x11u);
    EXPECT_EQ(uint32_t(info.accData2), 0x22u);
    uint16_t tmc = 0;
    for (uint16_t n = 2; n < 14 && !tmc; ++n)
        if (SfrNumToStruc(0x1F, 0x3FF, 1, n, &rec) == 0 && name(rec.name) == "TMC00") tmc = n;
    ASSERT_NE(tmc, 0);
    EXPECT_EQ(uint16_t(rec.bitCount), 2);
    ASSERT_NE(static_cast<const DevBitEntry*>(rec.bits), nullptr);
    EXPECT_EQ(rec.bits[1].match, 0x000Cu);
    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(SfrNumToStrucPlusPsfr(0x1F, 0x3FF, 1, uint16_t(tmc), &info, 8), 0);
    EXPECT_EQ(name(info.name), "TMC00");
    EXPECT_EQ(uint32_t(info.addr), 0xFF60u);
    EXPECT_EQ(uint16_t(info.bitCount), 2);
    EXPECT_EQ(info.hasInit, 0);
}

TEST_F(SfrNames, UserNamesOfTheMemoryRoad) {
    uint8_t* m = fake->fn<fake_memory_fn>("fake_memory")();
    ASSERT_EQ(SfrAddUDefName("MEMREG", 2, 0, 0x01, 0, 8, 0xFB10, 0x3, 0x11, 0x22), 0);
    ASSERT_EQ(SfrAddUDefName("MEMBIT", 2, 3, 0x01, 0, 1, 0xFB12, 0x3, 0, 0), 0);
    fake->clear();
    ASSERT_EQ(SfrSetValue("MEMREG", 255, 0, 0x12345), 0);
    EXPECT_EQ(m[0xFB10], 0x45);
    EXPECT_EQ(m[0xFB11], 0x23);
    m[0xFB12] = 0x81;
    ASSERT_EQ(SfrSetValue("MEMBIT", 255, 0, 1), 0);
    EXPECT_EQ(m[0xFB12], 0x89) << "the other bits of the byte kept";
    uint32_t v = 0;
    ASSERT_EQ(SfrGetValue("MEMREG", 255, 0, &v), 0);
    EXPECT_EQ(v, 0x2345u);
    ASSERT_EQ(SfrGetValue("MEMBIT", 255, 0, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(count("ex_sfrread") + count("ex_sfrwrite"), 0);
    EXPECT_GT(count("ex_memwrite"), 0);
    // A failed verify is a verification error.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0xFB10, 0xFB11, 0x0200);
    EXPECT_EQ(SfrSetValue("MEMREG", 255, 0, 1), 0x3007);
    // Permissions and access words as given, not as a device-file SFR's.
    uint8_t flags = 0;
    uint32_t first = 0, second = 0;
    ASSERT_EQ(SfrGetPerm("MEMREG", &flags), 0);
    EXPECT_EQ(flags, 1);
    ASSERT_EQ(SfrGetAccTypeBit("MEMREG", &first, &second), 0);
    EXPECT_EQ(first, 0x11u);
    EXPECT_EQ(second, 0x22u);
    // A user name over P0 does not hide it from the bank ports' bit setter.
    ASSERT_EQ(SfrAddUDefName("P0", 2, 0, 0x01, 0, 4, 0xFB20, 0x3, 0, 0), 0);
    sfrs()[0xFF00] = 0;
    m[0xFB20] = 0;
    ASSERT_EQ(SfrSetBitByName("P0", 2, 0, 1), 0);
    EXPECT_EQ(sfrs()[0xFF00], 0x04);
    EXPECT_EQ(m[0xFB20], 0);
}

TEST_F(SfrNames, ASessionStartsWithoutUserNames) {
    ASSERT_EQ(add("MYREG", 0xFB10), 0);
    DbgExit();
    start("fake_ocd.so");
    uint32_t addr = 0;
    uint8_t bit = 0;
    EXPECT_EQ(SfrGetAdr("MYREG", &addr, &bit), 0x2000);
    EXPECT_EQ(SfrGetNum(0x1F, 0x3FF, 1), 13);
}

// The second-core sample chip has 72 SFRs XR00-XR71 at 0xFF80-0xFFC7.
class SfrBulk : public SfrSessionTest {
  protected:
    void SetUp() override {
        devPath = MVX_DEVICE_AT("/dr1021.zjq");
        start("fake_ocdr.so");
        for (uint32_t i = 0; i < 72; ++i)
            sfrs()[0xFF80 + i] = uint8_t(0x40 + i);
    }
};

uint16_t g_read = 0;
ErrCode CountRead(uint16_t read, SfrProperty* results, uint32_t user, uint16_t, char**, SfrFilter*,
                  int32_t) {
    g_read = read;
    return results[read - 1].value == 0x40 + 71u ? ErrCode(user) : ErrCode(1);
}

TEST_F(SfrBulk, NamesWithAStarReadEverySfrThatMatches) {
    char name[] = "x*";
    char* names[] = {name};
    std::vector<SfrProperty> res(100);
    fake->clear();
    ASSERT_EQ(SfrGetValueEx(1, names, nullptr, res.data(), nullptr, 0), 0);
    EXPECT_STREQ(name, "X*") << "the name left in upper case";
    EXPECT_EQ(count("ex_sfrread"), 2) << "71 SFRs per driver call";
    for (uint32_t i = 0; i < 72; ++i) {
        ASSERT_EQ(uint32_t(res[i].addr), 0xFF80 + i);
        ASSERT_EQ(uint32_t(res[i].value), 0x40 + i);
    }
    EXPECT_STREQ(res[71].name, "XR71");
    // A chunk answered 0x0300 is passed over; the rest are still read and
    // the callback's answer is the result.
    fake->answer("ex_sfrread", 0x0300, 1);
    EXPECT_EQ(SfrGetValueEx(1, names, nullptr, nullptr, CountRead, 0x1234), 0x1234);
    EXPECT_EQ(g_read, 72);
    // An exact name, a filter on the address, and nothing to read.
    char one[] = "xr05";
    char* exact[] = {one};
    ASSERT_EQ(SfrGetValueEx(1, exact, nullptr, res.data(), nullptr, 0), 0);
    EXPECT_EQ(uint32_t(res[0].value), 0x45u);
    SfrFilter f{};
    f.bit = -1, f.flagsMask = 1, f.clsMask = 0xFFFF, f.sizeClsMask = 0x1F, f.addr = 0xFF90;
    f.accessMask = 0x155;
    ASSERT_EQ(SfrGetValueEx(0, nullptr, &f, res.data(), nullptr, 0), 0);
    EXPECT_STREQ(res[0].name, "XR16");
    char none[] = "Q*";
    char* nothing[] = {none};
    EXPECT_EQ(SfrGetValueEx(1, nothing, nullptr, res.data(), nullptr, 0), 0x2222);
    EXPECT_EQ(SfrGetValueEx(1, names, nullptr, nullptr, nullptr, 0), 0x2222);
}

} // namespace
