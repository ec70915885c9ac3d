// The flash transfer against a private hwsim in update mode: a whole
// control-flash image, the emulator's fault replies, a stop during the
// erase wait.
#include <emuusb.h>
#include <flash.h>
#include <imgload.h>
#include <seqctl.h>
#include <utiltest.h>

#include "reportwnd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A done image job of SIZE bytes from 0 whose byte k is (k * 7 + k / 256).
void makeImage(ImageJob& job, uint32_t size) {
    job.image.assign(std::max(size, IMAGE_MIN_BUFFER), 0xFF);
    for (uint32_t k = 0; k < size; ++k)
        job.image[k] = uint8_t(k * 7 + k / 256);
    job.start = 0;
    job.end = size - 1;
    job.size = size;
    job.state = 1;
}

std::string hexOf(const uint8_t* p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The board's control memory from 0 to SIZE equals the image.
::testing::AssertionResult flashHolds(hwsimtest::Hwsim& sim, const std::string& inst,
                                      const ImageJob& job, uint32_t size) {
    for (uint32_t a = 0; a < size; a += 0x1000) {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "board %s fw %x %x", inst.c_str(), a,
                      std::min(0x1000u, size - a));
        const std::string want = "ok " + hexOf(job.image.data() + a, std::min(0x1000u, size - a));
        if (sim.call(cmd) != want) return ::testing::AssertionFailure() << "differs in " << cmd;
    }
    return ::testing::AssertionSuccess();
}

TEST(Flash, AWholeImageIsWrittenInNumberedBlocksWithAReportBeforeEach) {
    utiltest::UtilEnv env("podutil", {"orbpod:instance=P1"});
    ASSERT_TRUE(env.ready());
    ASSERT_EQ(usbConnect(1), EMU_ORBPOD_ZJQ0);
    ImageJob image;
    makeImage(image, 0xE000);
    utiltest::ReportWnd wnd;
    int progress = 0, last = -1;
    bool monotone = true;
    FlashReport final{};
    bool done = false;
    wnd.on = [&](const utiltest::Report& r) {
        const auto* rep = reinterpret_cast<const FlashReport*>(r.lp);
        if (rep->stage == FLASH_STAGE_COMPLETE || rep->error) {
            final = *rep;
            done = true;
            return;
        }
        ++progress;
        monotone = monotone && int(rep->percent) >= last;
        last = int(rep->percent);
    };
    FlashJob* job = flashCreate(&image, wnd.hwnd, WM_FLASH_REPORT);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(wnd.pumpUntil([&] { return done; }, 120000));
    flashDestroy(job);
    EXPECT_EQ(final.error, 0u);
    EXPECT_EQ(final.percent, 100u);
    EXPECT_EQ(final.complete, 100u);
    EXPECT_TRUE(monotone);
    // Range and erase report twice each, every block once before it is
    // built, and 100 % after the last.
    EXPECT_EQ(progress, 4 + 3584 + 1);
    EXPECT_EQ(env.sim->call("board P1 update info"),
              "ok off range=5a000000000000e000c6 blocks=3584 received=3584 fpga=0/0");
    EXPECT_TRUE(flashHolds(*env.sim, "P1", image, 0xE000));
    usbDisconnect();
}

// The emulator's replies by fault switch, on a 16-block image.
TEST(Flash, FaultRepliesEndOrResynchroniseTheTransfer) {
    struct Case {
        const char* board;
        const char* fault;
        uint32_t stage, error, retries;
        const char* info; // the board's count of blocks (accepted, received)
    } cases[] = {
        {"orbpod", "update refuse", 0, 1, 0, "blocks=0 received=0"},
        {"orbpod", "update rangefail", 0, 1, 6, "blocks=0 received=0"},
        {"orbpod:core=w", "update erasefail", 1, 2, 6, "blocks=0 received=0"},
        {"orbpod", "update nowrite 3", 2, 4, 0, "blocks=3 received=4"},
        // The block is sent again unchanged, then accepted.
        {"orbpod", "update badnext 3", 3, 0, 0, "blocks=16 received=17"},
        // Block 3 asks for block 2 again: 2 and 3 follow.
        {"tapstick:core=w", "update want 2 3", 3, 0, 0, "blocks=17 received=18"},
        // A block never sent, or one before the image: not trusted.
        {"orbpod", "update want 9 0", 2, 3, 0, "blocks=0 received=1"},
        {"orbpod", "update want fe 1", 2, 3, 0, "blocks=1 received=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + " " + c.fault);
        const std::string board = c.board;
        utiltest::UtilEnv env("podutil", {board + (board.find(':') == std::string::npos ? ":" : ",") +
                                          "instance=X1"});
        ASSERT_TRUE(env.ready());
        ASSERT_NE(usbConnect(1), EMU_NONE);
        ASSERT_TRUE(env.sim->ok(std::string("board X1 ") + c.fault));
        ImageJob image;
        makeImage(image, 0x100);
        FlashJob job;
        image.image.resize(IMAGE_MIN_BUFFER + 16, 0xFF);
        job.image = image.image;
        job.size = 0x100;
        flashRun(&job);
        EXPECT_EQ(job.report.stage, c.stage);
        EXPECT_EQ(job.report.error, c.error);
        EXPECT_EQ(job.report.retries, c.retries);
        EXPECT_EQ(job.report.complete, c.error ? 0u : 100u);
        const std::string info = env.sim->call("board X1 update info");
        EXPECT_NE(info.find(c.info), std::string::npos) << info;
        if (!c.error) {
            EXPECT_TRUE(flashHolds(*env.sim, "X1", image, 0x100));
        }
        usbDisconnect();
    }
}

// A stop while the erase reply is outstanding takes effect once that
// command has returned: no block is sent and no final report comes.
TEST(Flash, AStopDuringTheEraseWaitEndsAfterTheErase) {
    utiltest::UtilEnv env("podutil", {"orbpod:instance=P1"});
    ASSERT_TRUE(env.ready());
    ASSERT_EQ(usbConnect(1), EMU_ORBPOD_ZJQ0);
    // Enter, range, then the erase's second reply 1.5 s late.
    ASSERT_TRUE(env.sim->ok("fault P1 pieces 3 2 1500"));
    ImageJob image;
    makeImage(image, 0x100);
    utiltest::ReportWnd wnd;
    bool erasing = false, final = false;
    wnd.on = [&](const utiltest::Report& r) {
        const auto* rep = reinterpret_cast<const FlashReport*>(r.lp);
        erasing = erasing || (rep->stage == FLASH_STAGE_ERASE && rep->percent == 5);
        final = final || rep->stage == FLASH_STAGE_COMPLETE || rep->error;
    };
    FlashJob* job = flashCreate(&image, wnd.hwnd, WM_FLASH_REPORT);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(wnd.pumpUntil([&] { return erasing; }));
    PostThreadMessageA(job->threadId, TM_STOP, 0, 0);
    ASSERT_TRUE(wnd.pumpUntil([&] { return job->ended.load(); }, 10000));
    EXPECT_FALSE(final);
    const int orphans = flashOrphans();
    flashDestroy(job);
    EXPECT_EQ(flashOrphans(), orphans);
    EXPECT_EQ(env.sim->call("board P1 update info"),
              "ok blocks range=5a0000000000000100a5 blocks=0 received=0 fpga=0/0");
    usbDisconnect();
}

} // namespace
