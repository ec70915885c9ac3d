// The TAPSTICK2's self-test side in process: the functions' version
// requests only right after their selection, and the register file that
// the firmware loader's registers share.
#include "link/board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hwsim;

namespace {

std::vector<uint8_t> ask(std::unique_ptr<Board>& b, const std::vector<uint8_t>& r) {
    EXPECT_EQ(b->requestLength(r.data(), r.size()), r.size());
    std::vector<uint8_t> out;
    b->handle(r.data(), r.size(), out);
    return out;
}

} // namespace

TEST(TapsSelfTest, AVersionRequestIsOursOnceAfterItsSelection) {
    auto board = makeTapsBoard(BoardSpec{"tapstick2", {}});
    const std::vector<uint8_t> version = {0x00, 0xFF, 0x00, 0x19};
    const size_t own = board->requestLength(version.data(), version.size());
    EXPECT_EQ(ask(board, {0x00, 0xCC, 0x00, 0x01, 0x02}), (std::vector<uint8_t>{0x00, 0xCC, 0x00, 0x01, 0x02}));
    const auto reply = ask(board, version);
    ASSERT_EQ(reply.size(), 52u);
    EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 14), "V3.10 ZJQ0");
    EXPECT_EQ(board->requestLength(version.data(), version.size()), own) << "the adapter's own again";
}

TEST(TapsSelfTest, RegistersHoldWhatIsWrittenAndModesStartAsInputs) {
    auto board = makeTapsBoard(BoardSpec{"tapstick2", {}});
    // Two bytes at F100 (the loader's registers), then F426 as written and F427 as at start.
    ask(board, {0x00, 0xCC, 0x00, 0x03, 0x01, 0x02, 0x00, 0xF1, 0xFF, 0xFF, 0x5A, 0xA5});
    EXPECT_EQ(board->control({"stregs", "fffff100", "2"}), "ok 5aa5");
    EXPECT_EQ(board->control({"stregs", "3fff426", "2"}), "ok ffff");
    ask(board, {0x00, 0xCC, 0x00, 0x03, 0x01, 0x01, 0x26, 0xF4, 0xFF, 0x03, 0x12});
    EXPECT_EQ(board->control({"stregs", "fffff426", "2"}), "ok 12ff");
    EXPECT_EQ(board->control({"stucknet", "nosuch", "0"}), "err unknown net");
}
