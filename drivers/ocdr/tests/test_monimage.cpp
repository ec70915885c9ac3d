// The monitor image and settings record: choice by feature class, patches
// for the communication modes, the download check; the settings lookup.
#include <drvframe.h>
#include <hwsimtest.h>
#include <ocdr.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Checks how the monitor image and its settings record are chosen, patched, merged into a flash
// block and protected from a download, and in what order a setting's sources are consulted. Tests
// fill the shared chip facts first, then call mon_selectimage and mon_patch, because the record's
// contents depend on those facts; the placing and download checks work from the result. Record
// words are read here low byte first.
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The image, record and settings are globals that outlive a test, so they are reset on both sides
// of each one; otherwise a patched record or a hot attach mode would carry over.
class MonImage : public ::testing::Test {
  protected:
    void SetUp() override {
        ocdr_ready();
        // The runtime folder stands in for the library's folder.
        cfg_set_module_path((rt.dir() + "/ocddrvr.so").c_str());
        // SettingsLookup writes its entries here, in the folder just given as the module's, which
        // is where the cfg functions look.
        ini = rt.dir() + "/ocddrvr.ini";
        mon_resetimage();
        ocdr_settings() = OcdrSettings{};
    }
    void TearDown() override {
        mon_resetimage();
        ocdr_settings() = OcdrSettings{};
    }
    hwsimtest::TempRuntime rt;
    std::string ini;
};

TEST_F(MonImage, ChosenByFeatureClass) {
    const uint8_t head[8] = {0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0};
    uint8_t first[3];
    const uint8_t features[3] = {0, 1, 8};
    for (int i = 0; i < 3; ++i) {
        mon_chip().feature = features[i];
        mon_selectimage();
        EXPECT_EQ(std::memcmp(mon_record(), head, 8), 0) << int(features[i]);
        first[i] = mon_image()[0];
    }
    // Neighbours are compared by their first byte alone; the images for features 0 and 8 are not
    // compared with each other.
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    ocdr_settings().hotAttachMode = 1;
    // The hot attach mode takes effect at selection, so the image is selected again after the
    // setting changes.
    mon_selectimage();
    const uint8_t zero[OCDR_MON_RECORD] = {};
    EXPECT_EQ(std::memcmp(mon_record(), zero, sizeof zero), 0) << "hot attach: the zero set";
}

TEST_F(MonImage, ModeOneDivisorsFollowTheAdapterVersion) {
    struct Case {
        uint32_t version;
        // Division truncates. For comm, T = 10000 gives 8005000 / 10000 = 800, less 1 is 799, and
        // T = 12000 gives 8006000 / 12000 = 667, less 1 is 666. For measured, W = 1250 gives 6400
        // - 1 = 6399 and W = 1500 gives 5333 - 1 = 5332. Versions 407 and 408 sit on either side
        // of the switch.
        uint16_t comm, measured;
    };
    // 8 MHz measured and main clock, divider 1: (F + T/2) / T - 1 and F / W - 1.
    const Case cases[] = {{407, 799, 6399}, {408, 666, 5332}};
    for (const Case& c : cases) {
        MonChip& m = mon_chip();
        m.flashSize = 0x10000;
        m.adapterVersion = c.version;
        m.measuredHz = m.mainHz = 8000000;
        m.subHz = 32768;
        mon_selectimage();
        mon_patch(1);
        const uint8_t* r = mon_record();
        EXPECT_EQ(r[9], 0x42);
        EXPECT_EQ(le16(r + 10), c.comm) << c.version;
        EXPECT_EQ(le16(r + 12), c.measured) << c.version;
        // Both clocks are set equal above, so these two checks cannot tell which clock feeds which
        // word.
        EXPECT_EQ(le16(r + 14), c.measured) << c.version;
        const uint8_t tag[4] = {0xEE, 0x2F, 0xFC, 0x00};
        EXPECT_EQ(std::memcmp(r + 38, tag, 4), 0);
    }
    uint8_t block[256];
    std::memset(block, 0xFF, sizeof block);
    mon_fillreserved(block);
    // Read low byte first these are 0x00D4 and 0x00D0, that is 212 and 208, the offsets of the two
    // four-byte jumps checked below.
    const uint8_t vec[4] = {0xD4, 0x00, 0xD0, 0x00};
    EXPECT_EQ(std::memcmp(block, vec, 4), 0);
    // Mode 1 swaps the entry jumps: size - 70 first.
    const uint8_t jumps[8] = {0xEC, 0xBA, 0xFF, 0x00, 0xEC, 0xC0, 0xFF, 0x00};
    // For a flash of 0x10000 bytes, size - 70 is 0xFFBA, placed at 208, and size - 64 is 0xFFC0,
    // placed at 212.
    EXPECT_EQ(std::memcmp(block + 208, jumps, 8), 0);
}

TEST_F(MonImage, ModeTwoEntryTagByChipType) {
    MonChip& m = mon_chip();
    const uint8_t fast[4] = {0xEC, 0xF4, 0xFF, 0x0E}, plain[4] = {0xEE, 0x2F, 0xFC, 0x00};
    m.chipType = 330;
    mon_selectimage();
    mon_patch(2);
    EXPECT_EQ(std::memcmp(mon_record() + 38, fast, 4), 0);
    m.rrm = true;
    // The record is patched again without a new selection, so mon_patch must overwrite the earlier
    // tag; rrm outweighs the chip type.
    mon_patch(2);
    EXPECT_EQ(std::memcmp(mon_record() + 38, plain, 4), 0);
}

TEST_F(MonImage, PlacedIntoTheLastBlock) {
    MonChip& m = mon_chip();
    m.flashSize = 0x10000;
    mon_selectimage();
    mon_patch(2);
    // The filler 0x11 has bit 0 set, so a kept byte and one that lost the bit (0x10) can be told
    // apart.
    std::vector<uint8_t> block(0x400, 0x11);
    m.breakMode = false;
    mon_placeimage(block.data(), uint32_t(block.size()));
    EXPECT_EQ(std::memcmp(block.data(), mon_image(), OCDR_MON_IMAGE), 0);
    // The image goes to the start of the block and the record to its very end.
    const uint8_t* rec = block.data() + 0x400 - OCDR_MON_RECORD;
    EXPECT_EQ(rec[0], 0x11) << "the break registers stay the block's";
    EXPECT_EQ(rec[8], 0x10) << "its option copy loses bit 0";
    EXPECT_EQ(std::memcmp(rec + 9, mon_record() + 9, OCDR_MON_RECORD - 9), 0);
    // In break mode the block's own first nine record bytes are no longer spared: the whole record
    // is written.
    m.breakMode = true;
    mon_placeimage(block.data(), uint32_t(block.size()));
    EXPECT_EQ(std::memcmp(rec, mon_record(), OCDR_MON_RECORD), 0);
}

TEST_F(MonImage, DownloadCheck) {
    mon_chip().flashSize = 0x10000;
    mon_selectimage();
    // Mode 2 puts 0xD4 at address 2, where mode 1 above has 0xD0, so the vector rows below hold
    // for this mode.
    mon_patch(2);
    struct Case {
        const char* what;
        uint32_t addr;
        uint8_t value;
        bool ok;
        // The check may change the caller's buffer: an erased 0xFF at address 2 becomes 0xD4,
        // while a refused byte stays as it was.
        uint8_t after;
    };
    const Case cases[] = {
        {"erased vector byte gets the monitor's", 2, 0xFF, true, 0xD4},
        {"the monitor's vector byte", 2, 0xD4, true, 0xD4},
        {"another vector byte", 2, 0x12, false, 0x12},
        {"option byte without bit 7", 195, 0x7F, false, 0x7F},
        {"a reserved byte", 210, 0x00, false, 0x00},
        {"the monitor's end of flash", 0xFC00, 0x00, false, 0x00},
        {"below it", 0xFBFF, 0x00, true, 0x00},
    };
    for (const Case& c : cases) {
        uint8_t b = c.value;
        // The preset is no address used in the table, so a refusal that failed to report its
        // address would show.
        uint32_t failing = 0xFFFFFFFF;
        EXPECT_EQ(mon_checkdownload(c.addr, c.addr, &b, &failing), c.ok ? 1 : 0) << c.what;
        EXPECT_EQ(b, c.after) << c.what;
        if (!c.ok) {
            EXPECT_EQ(failing, c.addr) << c.what;
        }
    }
    uint32_t failing = 0;
    EXPECT_EQ(mon_checkdownload(0, 4, nullptr, &failing), 0) << "no buffer";
    ocdr_settings().hotAttachMode = 2;
    uint8_t b = 0x12;
    // The same byte at the same address was refused in the table above.
    EXPECT_EQ(mon_checkdownload(2, 2, &b, &failing), 1) << "hot attach 2 passes everything";
}

TEST_F(MonImage, SettingsLookup) {
    const char kKey[] = "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0R.EX";
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    // The registry value stays in place for every row, so the rows giving 7 and 9 also prove that
    // the environment and the file come before it.
    const uint32_t reg = 55;
    ASSERT_EQ(
        RegSetValueExA(k, "ManualResetTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&reg), 4),
        ERROR_SUCCESS);
    RegCloseKey(k);
    struct Case {
        const char* what;
        // An empty optional means that the source is removed for that row. "7x" is rejected as a
        // whole, not read as 7.
        std::optional<const char*> env, file;
        uint32_t value;
    };
    const Case cases[] = {
        {"blanks before the digits", "  7", "9", 7},
        {"a letter after them falls through", "7x", "9", 9},
        {"the file beats the registry", {}, "9", 9},
        {"the registry last", {}, {}, 55},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("IEZJQ0_MANUALRESETTIME", *c.env, 1);
        else
            unsetenv("IEZJQ0_MANUALRESETTIME");
        // A null value deletes the key, so the previous row's entry cannot answer for this one.
        WritePrivateProfileStringA("ZJQ0R.EX", "ManualResetTime", c.file ? *c.file : nullptr,
                                   ini.c_str());
        EXPECT_EQ(cfg_manualresettime(0), c.value) << c.what;
    }
    unsetenv("IEZJQ0_MANUALRESETTIME");
    EXPECT_EQ(cfg_flashfrequency(0xFFFFFFFF), 0xFFFFFFFFu) << "absent keeps the default";
}

} // namespace
