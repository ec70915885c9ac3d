// The kernel with the real ocddrvr.so against hwsim's TAPSTICK2 and the
// second-core sample chip, in a program of its own (ocd_kclient): open,
// the security ID, memory and registers, and the exit.
#include "../../ocd/tests/kclient/kclient_board.h"
#include "kernel_image.h"

#include <hwsimtest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kChipCode[] = "112233445566778899aa";

class OcdrKernel : public KclientBoard {
  protected:
    void SetUp() override {
        startBoard("dr1088.zjq");
        if (HasFatalFailure()) return;
        board("program c4 " + std::string(kChipCode));
        board("program 0 d000d400");
        board("program ce 3412");
    }
};

TEST_F(OcdrKernel, IdOpensTheChipAndExitReleasesIt) {
    hwsimtest::Child c = client();
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open ocddrvr.DLL"), "0000");
    ASSERT_EQ(c.call("init " + chip + " 2"), "0000");
    ask("trail");
    EXPECT_NE(c.call("memget fef00 fef01").substr(0, 4), "0000") << "before the ID";
    EXPECT_EQ(ask("trail").find("@fef00"), std::string::npos) << "nothing reached the chip";
    EXPECT_EQ(c.call("rsu " + std::string(kChipCode)), "0000 1");
    board("poke fef00 5aa5");
    EXPECT_EQ(c.call("memget fef00 fef01"), "0000 5aa5");
    EXPECT_EQ(c.call("memset fef10 0102"), "0000");
    EXPECT_EQ(ask("peek fef10 2"), "0102");
    ask("trail");
    c.call("exit");
    const std::string t = ask("trail");
    EXPECT_NE(t.find("a0b"), std::string::npos) << t;
    const std::string kept = ask("kept");
    EXPECT_EQ(kept.substr(kept.size() - 2), "01") << "0B 01 last: " << kept;
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// A go, the program's own stop told to the kernel by the status poll, and
// the end while the chip runs (it reconnects, which resets the chip).
TEST_F(OcdrKernel, GoStopNoticeAndExit) {
    hwsimtest::Child c = client();
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open ocddrvr.DLL"), "0000");
    ASSERT_EQ(c.call("init " + chip + " 2"), "0000");
    ASSERT_EQ(c.call("rsu " + std::string(kChipCode)), "0000 1");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(c.call("go 3"), "0000") << i;
        EXPECT_EQ(c.call("pump").find('B'), 0u) << "the running word posted at once";
        board("halt");
        EXPECT_EQ(c.call("waitstop"), "ok") << i;
    }
    ASSERT_EQ(c.call("go 3"), "0000");
    ask("trail");
    EXPECT_EQ(c.call("exit"), "ok");
    const std::string t = ask("trail");
    EXPECT_EQ(t.find("a1d a0b"), 0u) << "reconnected: " << t;
    const std::string kept = ask("kept");
    EXPECT_EQ(kept.substr(kept.size() - 2), "01") << "released: " << kept;
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

TEST_F(OcdrKernel, WrongIdKeepsTheChipClosed) {
    hwsimtest::Child c = client();
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open ocddrvr.DLL"), "0000");
    ASSERT_EQ(c.call("init " + chip + " 2"), "0000");
    EXPECT_EQ(c.call("rsu 0102030405060708090a"), "0000 0");
    ask("trail");
    EXPECT_NE(c.call("memget fef00 fef01").substr(0, 4), "0000");
    EXPECT_EQ(ask("trail").find("@fef00"), std::string::npos);
    c.call("exit");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// A 64 KB image through FioDownLoadFile: the kernel writes it block by
// block and the flash holds it byte for byte, the monitor's bytes aside;
// the same image again changes nothing.
TEST_F(OcdrKernel, DownloadedImageIsTheFlashContents) {
    const std::vector<uint8_t> img = ocdrtest::kernelImage(0);
    const std::string path = rt.dir() + "/image.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(img.data(), 1, img.size(), f), img.size());
    std::fclose(f);

    hwsimtest::Child c = client();
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open ocddrvr.DLL"), "0000");
    ASSERT_EQ(c.call("init " + chip + " 2"), "0000");
    ASSERT_EQ(c.call("rsu " + std::string(kChipCode)), "0000 1");
    ASSERT_EQ(c.call("download " + path + " 6 1"), "0000");
    // The user's bytes up to the monitor's area at the end; the monitor
    // keeps its vector, byte C3's option bits and bytes CE-D7 of block 0.
    std::string flash;
    for (uint32_t at = 0; at < 0x10000 - 1024; at += 0x400) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "peek %x 400", at);
        flash += ask(cmd);
    }
    ASSERT_EQ(flash.size(), 2 * (0x10000 - 1024u));
    size_t differs = std::string::npos;
    for (size_t i = 0; i < 0x10000 - 1024 && differs == std::string::npos; ++i) {
        const bool monitors = i == 2 || i == 3 || i == 0xC3 || (i >= 206 && i <= 215);
        if (!monitors && std::stoul(flash.substr(2 * i, 2), nullptr, 16) != img[i]) differs = i;
    }
    EXPECT_EQ(differs, std::string::npos) << "first byte that differs";
    std::string rest;
    ASSERT_TRUE(sim->ok("seen T1 requests", &rest));
    const unsigned long before = std::stoul(rest);
    ASSERT_EQ(c.call("download " + path + " 6 1"), "0000");
    ASSERT_TRUE(sim->ok("seen T1 requests", &rest));
    EXPECT_LT(std::stoul(rest) - before, 200u) << "nothing to program";
    c.call("exit");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
    std::remove(path.c_str());
}

} // namespace
