// Mask and emulation options on the chip with three mask-option terminals
// (2, 1 and 3 options) and two emulation-option terminals: names, status,
// choices sent to the emulator, lists shorter than the device file says,
// and the adapter that has none.
#include "test_session_util.h"

#include <cstring>

namespace {

// Turns small tables of terminals into the byte lists an emulator reports, plants them in the fake
// driver and checks the kernel's lookups by index and by name against them. A test calls begin
// first: it connects, plants the lists and then runs DbgInit, so the lists are in place when the
// session starts. Choices go the other way, and lastRequest unpacks what the fake recorded for the
// latest one.
struct Term {
    const char* name;
    uint16_t kind, def;
    std::vector<const char*> opts;
};

// A record is 40 bytes plus 32 per option: the name at 0, then kind, option count and default as
// 16-bit numbers at 32, and the options from 40. P22 with three options takes 40 + 96 = 136 bytes.
std::vector<uint8_t> listOf(const std::vector<Term>& terms) {
    std::vector<uint8_t> out;
    for (const Term& t : terms) {
        std::vector<uint8_t> r(40 + 32 * t.opts.size(), 0);
        // A name of 32 characters fills the field and has no ending zero; shorter ones are padded
        // by the zeroed record.
        std::memcpy(r.data(), t.name, std::min<size_t>(32, std::strlen(t.name)));
        const uint16_t head[3] = {t.kind, uint16_t(t.opts.size()), t.def};
        std::memcpy(&r[32], head, 6);
        for (size_t i = 0; i < t.opts.size(); ++i)
            std::memcpy(&r[40 + 32 * i], t.opts[i], std::strlen(t.opts[i]));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// The default counts from 1 while the option index of the calls counts from 0: P22's default 2 is
// "M", its index 2 is "N".
const std::vector<Term> kMask = {
    {"P20", 1, 1, {"PULLUP", "OPEN"}}, {"P21", 1, 1, {"FIXED"}}, {"P22", 1, 2, {"L", "M", "N"}}};
const std::vector<Term> kEmu = {{"P30", 2, 1, {"E1", "E2"}}, {"P31", 2, 1, {"F1"}}};

class CfgOptions : public SessionTest {
  protected:
    void begin(const char* lib, const std::vector<uint8_t>& mask, const std::vector<uint8_t>& emu) {
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        connect(lib);
        auto set = fake->fn<fake_set_options_fn>("fake_set_options");
        if (set) {
            set(0, mask.data(), uint32_t(mask.size()));
            set(1, emu.data(), uint32_t(emu.size()));
        }
        ASSERT_EQ(DbgInit(&arg), 0);
        // Keeps the calls of the start out of the tests' counts of new calls.
        fake->clear();
    }
    // The option request of the last ex_socunitinfo2: item, terminal, option.
    std::tuple<uint64_t, std::string, std::string> lastRequest() const {
        const int i = fake->lastIndex("ex_socunitinfo2");
        const std::vector<uint8_t> d = fake->data(i);
        // Terminal at 2 and option at 34, 32 bytes each, make 66; shorter data gives an empty
        // answer that matches no expected request.
        if (d.size() < 66) return {0, "", ""};
        return {fake->calls()[size_t(i)].args[1], std::string(reinterpret_cast<const char*>(&d[2])),
                std::string(reinterpret_cast<const char*>(&d[34]))};
    }
};

TEST_F(CfgOptions, NamesStatusAndChoices) {
    begin("poddrv.so", listOf(kMask), listOf(kEmu));
    char name[32], opt[32];
    const struct {
        int32_t index;
        ErrCode rc;
        const char* name;
    } terms[] = {{0, 0, "P20"}, {1, 0, "P21"}, {2, 0x1013, ""}, {-1, 0x1013, "?"}};
    // The preset "?" tells a name that was emptied (index 2) from one left alone (index -1).
    for (const auto& c : terms) {
        std::strcpy(name, "?");
        EXPECT_EQ(CfgMoGetTermName(c.index, name), c.rc) << c.index;
        EXPECT_STREQ(name, c.name) << c.index;
    }
    EXPECT_EQ(CfgMoGetOptName("p22", 2, opt), 0) << "the name found whatever its case";
    EXPECT_STREQ(opt, "N");
    EXPECT_EQ(CfgMoGetOptName("P22", 3, opt), 0x1013);
    EXPECT_EQ(CfgMoGetOptName("P23", 0, opt), 0x1013);

    ASSERT_EQ(CfgMoGetStatus(2, name, opt), 0);
    EXPECT_STREQ(name, "P22");
    EXPECT_STREQ(opt, "M") << "the default option";
    const char* t[] = {"P22"};
    const char* o[] = {"N"};
    ASSERT_EQ(CfgMoSetMaskOpts(1, t, o), 0);
    EXPECT_EQ(lastRequest(),
              std::make_tuple(uint64_t(0x202), std::string("P22"), std::string("N")));
    ASSERT_EQ(CfgMoGetStatus(2, name, opt), 0);
    EXPECT_STREQ(opt, "N") << "the chosen option";
    fake->clear();
    const char* unknown[] = {"Z"};
    EXPECT_EQ(CfgMoSetMaskOpts(1, t, unknown), 0x1013);
    EXPECT_EQ(fake->newCount("ex_socunitinfo2"), 1) << "sent before the names are checked";
    EXPECT_EQ(CfgMoGetStatus(3, name, opt), 0x1013);
    EXPECT_STREQ(name, "");

    EXPECT_EQ(CfgEmulateGetTermName(1, name), 0);
    EXPECT_STREQ(name, "P31");
    EXPECT_EQ(CfgEmulateGetTermName(2, name), 0x1013);
    // Unlike the mask names, index -1 succeeds here and empties the name.
    EXPECT_EQ(CfgEmulateGetTermName(-1, name), 0);
    EXPECT_STREQ(name, "");
    // P30 has two options, so 5 is out of range, yet the call succeeds with "E1", which is both
    // the first option and the default.
    EXPECT_EQ(CfgEmulateGetOptName("p30", 5, opt), 0);
    EXPECT_STREQ(opt, "E1");
    EXPECT_EQ(CfgSetEmulate(1, "P30", "E2"), 0);
    EXPECT_EQ(lastRequest(),
              std::make_tuple(uint64_t(0x205), std::string("P30"), std::string("E2")));
    EXPECT_EQ(CfgSetEmulate(-1, "P30", "E2"), 0x1013);
}

TEST_F(CfgOptions, ListsShorterThanTheDeviceFileSays) {
    // Two whole records, then a third that claims three options and ends
    // after the first; a terminal name filling its 32 bytes.
    std::vector<Term> mask = kMask;
    mask[0].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    std::vector<uint8_t> list = listOf(mask);
    // The full list is 104 + 72 + 136 = 312 bytes. Cut to 248, it leaves the third record 72
    // bytes: the 40-byte head and "L".
    list.resize(list.size() - 64);
    begin("poddrv.so", list, listOf({kEmu[0]}));
    char name[32], opt[32];
    ASSERT_EQ(CfgMoGetTermName(0, name), 0);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234") << "cut to the output";
    // The cut record is dropped whole: even its surviving option is not found, while P21 before it
    // still answers.
    EXPECT_EQ(CfgMoGetOptName("P22", 0, opt), 0x1013);
    EXPECT_EQ(CfgMoGetStatus(2, name, opt), 0x1013);
    EXPECT_EQ(CfgMoGetStatus(1, name, opt), 0);
    EXPECT_EQ(CfgEmulateGetTermName(1, name), 0x1013);
    EXPECT_EQ(CfgEmulateGetOptName("P31", 0, opt), 0x1013);
}

TEST_F(CfgOptions, AnAdapterHasNoOptions) {
    begin("fake_ocd.so", {}, {});
    char name[32], opt[32];
    EXPECT_EQ(CfgMoGetTermName(0, name), 0x1013);
    EXPECT_EQ(CfgMoGetOptName("P20", 0, opt), 0x1013);
    EXPECT_EQ(CfgMoGetStatus(0, name, opt), 0x1013);
    EXPECT_EQ(CfgEmulateGetTermName(0, name), 0x1013);
    EXPECT_EQ(CfgEmulateGetOptName("P30", 0, opt), 0x1013);
}

} // namespace
