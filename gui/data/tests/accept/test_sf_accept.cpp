// The SFR window as a person meets it: demo0103 downloaded by its project,
// Browse > Sfr shows the chip's SFRs sorted by address with their attributes
// and the values hwsim holds; "5A" typed over P0 shows, Write in leaves it in
// the chip and the row shows the value read back.
#include "accept_session.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

constexpr int kValueGrid = 110;

class SfrAccept : public ProjectDemoSession {
  public:
    // The SFR window's rows, "name|attribute|value" each.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        std::istringstream in(gui->value("sfrrows"));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::string row(const std::string& name) {
        for (const std::string& r : rows())
            if (r.rfind(name + "|", 0) == 0) return r;
        return "";
    }
    std::string chipByte(uint32_t address) {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "board T1 peek %X 1", address);
        std::string v;
        if (!sim->ok(cmd, &v)) return "?";
        for (char& c : v) c = char(std::toupper(static_cast<unsigned char>(c)));
        return v;
    }
};

TEST_P(SfrAccept, BrowseSfrShowsTheRowsAndWritesATypedValue) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(sim->ok("board T1 poke FF00 00"));
    ASSERT_TRUE(menu("Browse", "Sfr"));
    ASSERT_TRUE(waitUntil([&] { return rows().size() >= 12; })) << gui->value("sfrrows");

    // Sorted by address: the register before its bits, then P1, ADCR.
    const std::vector<std::string> r = rows();
    auto nameOf = [](const std::string& l) { return l.substr(0, l.find('|')); };
    EXPECT_EQ(nameOf(r[0]), "P0");
    EXPECT_TRUE(nameOf(r[1]) == "P0.0" || nameOf(r[1]) == "P0.1") << r[1];
    EXPECT_EQ(nameOf(r[3]), "P1");
    EXPECT_EQ(nameOf(r[4]), "ADCR");
    EXPECT_EQ(row("P0"), "P0|R/W  1,8       FF00|00");
    EXPECT_EQ(row("P0.1"), "P0.1|R/W  1         FF00.1|0");
    EXPECT_EQ(row("ADCR"), "ADCR|R    1         FF08|****") << "read-protected";
    EXPECT_EQ(row("IF0").substr(0, 9), "IF0|R/W* ");

    // "5A" typed over P0's value, then Write in.
    auto grid = gui->control(*frame, kValueGrid);
    ASSERT_TRUE(grid);
    screen->click(grid->r.x + 3, grid->r.y + 6);
    // The keyboard in the value edit (a child of the grid).
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : gui->windows())
            if (w.parent == grid->hwnd && w.focus) return true;
        return false;
    }, 5000));
    // A key at a time, each waited for (one that did not arrive is pressed again).
    for (const std::string& want : {std::string("50"), std::string("5A")}) {
        const std::string key = want.substr(want == "50" ? 0 : 1, 1);
        const std::string before = row("P0");
        for (int tries = 0; tries < 3 && row("P0") != "P0|R/W  1,8       FF00|" + want; ++tries) {
            if (row("P0") != before) break;
            screen->type(key);
            waitUntil([&] { return row("P0") != before; }, 2000);
        }
        ASSERT_EQ(row("P0"), "P0|R/W  1,8       FF00|" + want);
    }
    EXPECT_EQ(chipByte(0xFF00), "00") << "not written before Write in";
    ASSERT_TRUE(menu("Edit", "Write in"));
    EXPECT_TRUE(waitUntil([&] { return chipByte(0xFF00) == "5A"; }, 10000)) << chipByte(0xFF00);
    EXPECT_TRUE(waitUntil([&] { return row("P0") == "P0|R/W  1,8       FF00|5A"; }, 5000))
        << row("P0");
    screen->grab(bin_ + "/accept-sfr-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, SfrAccept, ::testing::Values(false, true));

} // namespace
} // namespace accept
