// XWA/XWD adapters at start-up against hwsim: the firmware and FPGA check,
// updates from the files beside the driver, damaged files, and the target
// supply requests.
#include "xwa_sim.h"
#include "xwfix.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Opens sessions on a simulated adapter and judges the start-up by its result and by the command
// codes the adapter logged. A test places files, writes settings, sets the adapter's versions and
// opens; the open compares versions, loads firmware or FPGA data where they differ, and checks
// again. This constant is the log of an open that finds nothing to update. Reading the log empties
// it, so a later read shows just the codes sent since. Result 0x0109 stands for a refused or
// failed step and 0x0CA0 for a version that is still wrong after a load.
constexpr char kCheckOnly[] = "281d 2808 2806 28d0 2800 28d0 2800 281d";

class Xwa : public XwaSim {
  protected:
    // Settings that the fixture's first-form image meets after its load.
    static std::string firmware(const std::string& file, const std::string& range = "261 261") {
        // Splits "min max" at the space. Settings are decimal while the board commands take hex,
        // so 261 and 165 here are the 105 and a5 given to "xw firm".
        const size_t sp = range.find(' ');
        return "XWAXWDFirmId=165\nXWAXWDFirmVerMin=" + range.substr(0, sp) +
               "\nXWAXWDFirmVerMax=" + range.substr(sp + 1) + "\nXWAXWDFirmFile=" + file + "\n";
    }
    void SetUp() override {
        XwaSim::SetUp();
        copy("monpprog.s");
        copy("monpprog_ver0400.s");
        // Version 0x100 is 256, below the default minimum of 261, so an open with the default
        // range starts an update unless a test changes this.
        board("xw firm 100 a5");
    }
};

TEST_F(Xwa, MatchingAdapterIsOnlyChecked) {
    board("xw firm 105 a5");
    settings(firmware("fw.mot"));
    EXPECT_EQ(ocdtest::openSession(0), 0);
    EXPECT_EQ(codes(), kCheckOnly);
    EXPECT_EQ(ask("xw param"), "2000");
    EXPECT_EQ(ask("xw state"), "1");
}

TEST_F(Xwa, FirmwareUpdateFromTheDriversFolder) {
    for (const char* name : {"fw.mot", "fw.S"}) {
        // Drops codes left by the previous pass, so that the log starts with this open and the
        // prefix check holds.
        codes();
        copy(name, name == std::string("fw.mot") ? "FW.mot" : "");
        settings(firmware(name == std::string("fw.mot") ? "FW.mot" : name));
        // The previous pass raised the version; without this the second open would match and load
        // nothing.
        board("xw firm 100 a5");
        EXPECT_EQ(ocdtest::openSession(0), 0) << name;
        const std::string log = codes();
        EXPECT_EQ(log.substr(0, 24), "281d 2808 2806 28d0 2800") << log;
        EXPECT_NE(log.find("28d0 2800 28d0 28d0 2800 280d 28d1 2801 2801 2801 b"), std::string::npos)
            << name << ": busy test, seed, loader, start, blocks: " << log;
        // The three parts do not share blocks: 0xc80 bytes need 7 blocks of 512, and 0xfc and 4
        // need one each, giving 9. The bytes add up to 0xd80.
        EXPECT_EQ(ask("xw load"), "2801 9 d80 good") << name << ": 0xc80 + 0xfc + 4 in 512s";
        EXPECT_EQ(ask("xw mem 2000 4"), "40414243") << "the loader in adapter RAM";
        ocdtest::closeSession();
    }
}

TEST_F(Xwa, RefusedFilesTouchNothing) {
    struct Case {
        const char* file;
        const char* loader; // put as monpprog.s, or null
        const char* why;
    } cases[] = {
        {"fw.hex", nullptr, "not .S or .MOT"},
        {"fwbadsum.mot", nullptr, "a record's checksum"},
        {"fwunder.mot", nullptr, "a count below the address"},
        {"missing.mot", nullptr, "no such file"},
        {"fwtype0.mot", nullptr, "an image for type 0 on type 1"},
        {"fw.mot", "monpprog_bad.s", "a damaged loader"},
    };
    for (const Case& c : cases) {
        if (std::string(c.file) != "missing.mot") copy(c.file);
        // Put back in every case, so a damaged loader cannot spoil the next one. The adapter's
        // version needs no such step, as no case gets as far as loading.
        copy(c.loader ? c.loader : "monpprog.s", "monpprog.s");
        settings(firmware(c.file));
        EXPECT_EQ(ocdtest::openSession(0), 0x0109) << c.why;
        const std::string log = codes();
        // These three codes belong to the loading part of a successful update. Their absence shows
        // that files are checked before the adapter is changed.
        EXPECT_EQ(log.find("280d"), std::string::npos) << c.why << ": " << log;
        EXPECT_EQ(log.find("28d1"), std::string::npos) << c.why << ": " << log;
        EXPECT_EQ(log.find("2801"), std::string::npos) << c.why << ": " << log;
        ocdtest::closeSession();
    }
}

TEST_F(Xwa, BusyAdapterIsNotLoaded) {
    copy("fw.mot");
    settings(firmware("fw.mot"));
    board("xw busy 1");
    EXPECT_EQ(ocdtest::openSession(0), 0x0109);
    EXPECT_EQ(codes().find("2801"), std::string::npos);
}

TEST_F(Xwa, VersionRangeAfterTheUpdate) {
    copy("fw.mot");
    struct Case {
        // The version is 256 before the load and 261 after it, so all three ranges cause a load.
        // 261 misses 512 to 768 and gives the error. The reversed range, which no version can
        // meet, loads as well but is not held against the result.
        const char* range;
        int32_t want;
    } cases[] = {{"4294967295 0", 0}, {"512 768", 0x0CA0}, {"261 261", 0}};
    for (const Case& c : cases) {
        board("xw firm 100 a5");
        settings(firmware("fw.mot", c.range));
        EXPECT_EQ(ocdtest::openSession(0), c.want) << c.range;
        EXPECT_EQ(ask("xw load").substr(0, 4), "2801") << c.range;
        ocdtest::closeSession();
    }
}

TEST_F(Xwa, BootVersionFourUsesTheSecondForm) {
    copy("fwboot4.mot");
    settings(firmware("fwboot4.mot"));
    // The boot version picks the load form: 0x450000 takes the second, 0x510000 the first, and
    // 0x3f0000 ends before any load. The first open changes the boot version, which is why the
    // second one looks for first-form words.
    board("xw boot 450000");
    EXPECT_EQ(ocdtest::openSession(0), 0x0109) << "the adapter restarts after the load";
    const std::string log = codes();
    EXPECT_NE(log.find("28d1 28f4 28f4"), std::string::npos) << "no seed: " << log;
    EXPECT_EQ(log.find("2801"), std::string::npos) << log;
    EXPECT_EQ(ask("xw load").substr(0, 4), "28f4");
    ocdtest::closeSession();
    EXPECT_EQ(ocdtest::openSession(0), 0x0109) << "no first-form words in this image";
    EXPECT_EQ(codes().find("28f4"), std::string::npos) << "the new boot version 0x510000";
    ocdtest::closeSession();

    board("xw boot 3f0000");
    EXPECT_EQ(ocdtest::openSession(0), 0x0109);
    EXPECT_EQ(codes(), "281d 2808 2806 28d0 28d0") << "only the type is read; nothing loaded";
}

TEST_F(Xwa, FpgaByTypeAndVersion) {
    copy("fpga.bit");
    copy("fpgashort.bit");
    copy("fpganoe.bit");
    // The bitstream reports version 7 once loaded. A match loads nothing, so the absent none.bit
    // does no harm; an unfitted FPGA loads even when id and version agree. Wanting 9 still loads
    // and then fails, while wanting 255 is accepted after the load. Type 2 reads the Fpga2 keys,
    // and type 3 is refused without any.
    struct Case {
        const char* type;
        const char* fpga; // fitted id version
        const char* settings;
        int32_t want;
        bool loads;
    } cases[] = {
        {"1", "1 3 7", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=7\nXWAXWDFpga1File=none.bit\n", 0, false},
        {"1", "1 3 6", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=7\nXWAXWDFpga1File=fpga.bit\n", 0, true},
        {"1", "0 3 7", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=7\nXWAXWDFpga1File=fpga.bit\n", 0, true},
        {"2", "1 3 6", "XWAXWDFpga2Id=3\nXWAXWDFpga2Ver=7\nXWAXWDFpga2File=fpga.bit\n", 0, true},
        {"1", "1 3 6", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=9\nXWAXWDFpga1File=fpga.bit\n", 0x0CA0, true},
        {"1", "1 3 6", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=255\nXWAXWDFpga1File=fpga.bit\n", 0, true},
        {"1", "1 3 6", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=7\nXWAXWDFpga1File=fpgashort.bit\n", 0x0109,
         false},
        {"1", "1 3 6", "XWAXWDFpga1Id=3\nXWAXWDFpga1Ver=7\nXWAXWDFpga1File=fpganoe.bit\n", 0x0109,
         false},
        {"3", "1 0 0", "", 0x0109, false},
    };
    for (const Case& c : cases) {
        board(std::string("xw type ") + c.type);
        board(std::string("xw fpga ") + c.fpga);
        // The settings of these cases have no firmware keys, and with zeros here the open passes
        // on to the FPGA check.
        board("xw firm 0 0");
        settings(c.settings);
        EXPECT_EQ(ocdtest::openSession(0), c.want) << c.settings;
        const std::string log = codes();
        EXPECT_EQ(log.find("2802") != std::string::npos, c.loads) << c.settings << log;
        if (c.loads) {
            EXPECT_EQ(ask("xw fpgaload"), "0 258") << "FPGA 0, 600 bytes";
        }
        ocdtest::closeSession();
    }
}

TEST_F(Xwa, FpgaSelectionStaysPendingAfterAFailure) {
    board("xw firm 0 0");
    ASSERT_EQ(ocdtest::openSession(0), 0);
    EXPECT_EQ(xw_fpga_file("fpga.bit"), 0x0109) << "no selector";
    EXPECT_EQ(xw_fpga_select("fpga3"), 0x0109);
    // A selector is good for one load. It must come before the file, blocks another selection
    // while pending, survives failed files and is used up by a load. Number 2 in the name is FPGA
    // 1 in the adapter's count.
    ASSERT_EQ(xw_fpga_select("fpga2"), 0);
    EXPECT_EQ(xw_fpga_select("0"), 0x0109) << "one is pending";
    EXPECT_EQ(xw_fpga_file("none.bit"), 0x0109);
    {
        // A good bitstream padded past the 1 MiB buffer.
        std::ifstream in(std::string(XW_FIXTURE_DIR) + "/fpga.bit", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One byte more than 1024 * 1024, with zeros after valid data, so that the size alone is
        // the reason for the refusal.
        bytes.resize(1048577, '\0');
        const char* t = std::getenv("TMPDIR");
        std::ofstream(std::string(t ? t : "/tmp") + "/big.bit", std::ios::binary) << bytes;
    }
    EXPECT_EQ(xw_fpga_file("big.bit"), 0x0109);
    EXPECT_EQ(codes().find("2802"), std::string::npos) << "nothing sent for a bad file";
    EXPECT_EQ(xw_fpga_select("1"), 0x0109) << "still pending after the failure";
    copy("fpga.bit");
    EXPECT_EQ(xw_fpga_file("fpga.bit"), 0);
    EXPECT_EQ(ask("xw fpgaload"), "1 258");
    EXPECT_EQ(xw_fpga_select("FPGA1"), 0) << "a load clears it";
}

TEST_F(Xwa, TargetSupplyRequests) {
    board("xw firm 0 0");
    ASSERT_EQ(ocdtest::openSession(0), 0);
    // In the argument 0x10 asks for the supply and 0x01 picks 3 V instead of 5 V.
    EXPECT_EQ(ocd_xw_request(2, 0x11), 0);
    EXPECT_EQ(ask("xw supply"), "1 1") << "3 V";
    EXPECT_EQ(ocd_xw_request(4, 0), 0);
    EXPECT_EQ(ask("xw supply"), "0 0");
    EXPECT_EQ(ocd_xw_request(7, 0x10), 0);
    EXPECT_EQ(ask("xw supply"), "1 2") << "5 V from the settings";
    // Once request 7 has switched the supply on, requests 2 and 4 succeed without changing it; it
    // takes request 9 to switch it off.
    EXPECT_EQ(ocd_xw_request(2, 0x11), 0);
    EXPECT_EQ(ocd_xw_request(4, 0), 0);
    EXPECT_EQ(ask("xw supply"), "1 2") << "the settings' supply stays";
    EXPECT_EQ(ocd_xw_request(9, 0), 0);
    EXPECT_EQ(ask("xw supply"), "0 0") << "off when unloading";
    EXPECT_EQ(ocd_xw_request(5, 0), 0) << "the status read's version";

    board("xw power 3a00");
    EXPECT_EQ(ocd_xw_request(7, 0x10), 0x0B04) << "a self-powered target";
    EXPECT_EQ(ask("xw supply"), "0 0");
    board("xw boot 450000"); // the short form: 14 bits, 231 and above
    // The low 14 bits of c0e7 are 231 and are refused; those of c0e6 are 230 and pass. The top two
    // bits do not count.
    board("xw power c0e7");
    EXPECT_EQ(ocd_xw_request(7, 0x11), 0x0B04);
    board("xw power c0e6");
    EXPECT_EQ(ocd_xw_request(7, 0x11), 0);
    EXPECT_EQ(ocd_xw_request(9, 0), 0);
    board("xw boot 510000");
    // In the long form 3a00 was refused above and 39c0 passes, so the limit lies between them.
    board("xw power 39c0");
    EXPECT_EQ(ocd_xw_request(2, 0x10), 0);
    EXPECT_EQ(ask("xw supply"), "1 2");
    board("xw type 2");
    // Needed after each change of type: request 2 would otherwise go by the type read before.
    EXPECT_EQ(ocd_xw_request(4, 0), 0) << "the information read again";
    EXPECT_EQ(ocd_xw_request(2, 0x10), 2) << "type 2 refuses the supply";
    // Without 0x10 no supply is asked for, so type 2 has nothing to refuse.
    EXPECT_EQ(ocd_xw_request(2, 0x01), 0);
    board("xw type 1");
    EXPECT_EQ(ocd_xw_request(4, 0), 0);
    // Makes the adapter answer command 280c with an error, which comes back as the general
    // failure.
    board("xw status 280c 1");
    EXPECT_EQ(ocd_xw_request(2, 0x10), 0x0109);
}

} // namespace
