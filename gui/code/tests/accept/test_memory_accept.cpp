// The memory window as a person meets it: mvxgui and a private hwsim as
// processes on a private X server; after File > Download... of the demo
// program, Browse > Memory opens the window at the internal RAM, a value is
// typed over a cell and Enter writes it into the board.
#include "code_session.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace accept {
namespace {

using guidrive::Win;
using guidrive::waitUntil;

class MemoryAccept : public CodeSession {};

TEST_P(MemoryAccept, TypedValueIsWrittenIntoTheBoardByEnter) {
    connectAndDownloadDemo();
    if (HasFatalFailure()) return;

    hwsimtest::Board board(*sim, "T1");
    ASSERT_TRUE(board.poke(0xFB00, "12340102030405060708090a0b0c0d0e"));
    ASSERT_TRUE(menu("Browse", "Memory"));
    ASSERT_TRUE(waitUntil([&] { return memField(0) == "Memory"; }, 20000)) << gui->value("memrow");
    // A click on the data grid's first row, then Up a row at a time to
    // the internal RAM's first row.
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    auto data = gui->control(*frame, 122);
    ASSERT_TRUE(data) << "no data grid";
    screen->click(data->r.x + 4, data->r.y + 4);
    ASSERT_TRUE(waitUntil([&] { return memField(1) != "FF00"; }, 10000)) << gui->value("memrow");
    const std::string first = memField(1);
    ASSERT_EQ(first.size(), 4u) << gui->value("memrow");
    const int rows = int((std::strtoul(first.c_str(), nullptr, 16) - 0xFB00) / 16);
    for (int i = 0; i < rows; ++i)
        screen->key("Up");
    ASSERT_TRUE(waitUntil([&] { return memField(1) == "FB00"; }, 20000)) << gui->value("memrow");
    EXPECT_EQ(memField(2), "12 34 01 02  03 04 05 06  07 08 09 0A  0B 0C 0D 0E");

    // The caret to the cell of 0xFB04 (column 13), "5a" typed over it.
    for (int i = 0; i < 13; ++i)
        screen->key("Right");
    ASSERT_TRUE(waitUntil([&] { return memField(1) == "FB04"; }, 10000)) << gui->value("memrow");
    screen->type("5a");
    ASSERT_TRUE(waitUntil(
        [&] { return memField(3) == "pending" && memField(2).substr(13, 2) == "5A"; }, 10000))
        << gui->value("memrow");
    screen->grab(bin_ + "/accept-memory-typed-" + testName() + ".png");

    ASSERT_TRUE(board.poke(0xFB05, "c3"));
    screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return memField(3).empty(); }, 10000)) << gui->value("memrow");
    EXPECT_EQ(board.peek(0xFB04, 2), "5ac3") << "0xFB05 as hwsim poked it";
    screen->grab(bin_ + "/accept-memory-" + testName() + ".png");

    // View > Move... proposes the stop PC; Enter takes it and moves the
    // caret there.
    ASSERT_TRUE(menu("View", "Move..."));
    auto move = dialog("Memory");
    ASSERT_TRUE(move) << "no Move dialog";
    auto to = gui->control(*move, 100);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->text, "0x10");
    screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Memory") && memField(1) == "10"; }, 10000))
        << gui->value("memrow");
}

INSTANTIATE_TEST_SUITE_P(Wm, MemoryAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
