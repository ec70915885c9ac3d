// The flash tests' fixture: hwsim's chip with four 1 KB flash blocks, a
// session opened through the exports with its device file.
#pragma once
#include "devfile.h"
#include "flash.h"
#include "monimage.h"
#include "session.h"
#include "tgt_sim.h"

#include <ocd.h>

#include <devgen.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Four 1 KB flash blocks, a 256-byte write unit, RAM at 0xF000-0xFEFF.
inline const char kFlashChip[] =
    "device\nchip ZJQ0F0004\nformat 0x0205\nev 0 0x01 0x01 0x01\n"
    "area 0 0x0000 0x0FFF\narea 3 0xF000 0xFAFF\narea 2 0xFB00 0xFEFF\n"
    "sfr P0 0xFF00 4 access=0x3C\nitem FL 0 0 0x00010000\nitem FL 1 0 4\nitem FL 2 0 0x03FF\nitem "
    "FL 2 1 0x07FF\n"
    "item FL 2 2 0x0BFF\nitem FL 2 3 0x0FFF\nitem FL 3 0 256\n";

// The device file of TEXT built into the private TMPDIR as NAME: its path.
inline std::string buildDeviceFile(const std::string& text, const char* name) {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(devgen::Build(text, out, err)) << err;
    const std::string path = std::string(std::getenv("TMPDIR")) + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return path;
}

class Flash : public TgtSim {
  public:
    // A first-family chip (its debug unit's code) when set before SetUp.
    bool firstFamily = false;
    // Device-file lines after the chip's own (a later item replaces one), set before SetUp.
    std::string moreItems;

  protected:
    std::string boardSpec() override {
        std::string text = kFlashChip;
        if (firstFamily) text += "item OD 14 0 0x03010000\n";
        text += moreItems;
        path_ = buildDeviceFile(text, "flash.zjq");
        return "tapstick2:instance=T1,chip=" + path_;
    }
    // hwsim's monitor 2.0 on a blank chip (its ID ten 0xFF), opened with
    // the chip's own device file.
    void prepareBoard() override { board("ident 2 0"); }
    std::string devFile() override { return path_; }
    std::array<uint8_t, 10> chipId() override { return ocdtest::blankChipId(); }
    void SetUp() override {
        TgtSim::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(devf_state().blocks.size(), 4u);
        board("reg0 fe00");
        setClock(8000000);
        setSupply(50);
        board("flash clear"); // what the open wrote
    }
    // The chip's clock as the adapter measures it (a multiple of 10 kHz).
    void setClock(uint32_t hz) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "clock %x %x", hz / 1000000, hz % 1000000 / 10000);
        board(cmd);
        uint32_t got = 0;
        ASSERT_EQ(ocd_adp_measureclk(&got), 1);
        ASSERT_EQ(got, hz);
    }
    // The supply in tenths of a volt, as the adapter's status gives it.
    void setSupply(uint32_t v10) {
        board("volt " + std::to_string(v10));
        uint8_t b[5];
        ASSERT_EQ(ocd_adp_status(b, b + 1, b + 2, b + 3, b + 4), 1);
        ASSERT_EQ(tgt_supply(), v10);
    }
    std::string log() {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 flash log", &rest));
        return rest;
    }
    std::string path_;
};
