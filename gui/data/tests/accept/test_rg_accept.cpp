// The register window as a person meets it: demo0103 downloaded by its
// project at the start, Browse > Register shows bank 0 under functional
// names with the PC of the reset below; "2" typed into the bank edit shows
// bank 2's RAM, a value typed over x and Enter write it into hwsim's chip.
#include "accept_session.h"
#include "res/rg_ids.h"

#include <climits>
#include <cstdlib>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class RegisterAccept : public ProjectDemoSession {
  public:
    // The register window's rows: upper pane, lower pane, bank edit, current bank.
    std::vector<std::string> panes() {
        std::vector<std::string> out;
        std::string v = gui->value("register");
        for (size_t at; (at = v.find('/')) != std::string::npos; v.erase(0, at + 1))
            out.push_back(v.substr(0, at));
        out.push_back(v);
        return out;
    }
    std::optional<Win> registerWindow() {
        for (const Win& w : gui->windows())
            if (w.visible && w.cls == "RegisterMainWindow") return w;
        return std::nullopt;
    }
    std::string peek(uint32_t address, int n) {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "board T1 peek %x %x", address, n);
        std::string v;
        return sim->ok(cmd, &v) ? v : std::string();
    }
};

TEST_P(RegisterAccept, RowsBankEditAndWriteIn) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(sim->ok("board T1 poke fee8 0102030405060708"));
    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return pc() == 0x10; }));
    ASSERT_TRUE(menu("Browse", "Register"));
    std::vector<std::string> p;
    ASSERT_TRUE(waitUntil([&] { return (p = panes()).size() == 4; })) << gui->value("register");
    EXPECT_EQ(p[0].substr(0, 13), " x=00| a=00| ") << p[0];
    EXPECT_NE(p[0].find("| hl=0000"), std::string::npos) << p[0];
    EXPECT_EQ(p[1].substr(0, 13), " pc=0010| sp=") << p[1];
    EXPECT_NE(p[1].find("|+psw="), std::string::npos) << p[1];
    EXPECT_EQ(p[3], "0");
    auto wnd = registerWindow();
    ASSERT_TRUE(wnd);
    auto bank = gui->control(*wnd, IDC_RG_BANK);
    ASSERT_TRUE(bank);
    // "2" over the bank edit's text: bank 2's RAM shows.
    screen->doubleClick(bank->r);
    screen->key("BackSpace");
    screen->type("2");
    ASSERT_TRUE(waitUntil([&] { return (p = panes()).size() == 4 && p[2] == "2"; }))
        << gui->value("register");
    ASSERT_TRUE(waitUntil([&] { return panes()[0].rfind(" x=01| a=02| c=03", 0) == 0; }))
        << gui->value("register");
    // A value typed over x of bank 2 is pending until Enter writes it.
    auto values = gui->control(*wnd, IDC_RG_UPVALUES);
    ASSERT_TRUE(values);
    screen->click(values->r.x + 6, values->r.y + 6);
    screen->type("5A");
    ASSERT_TRUE(waitUntil([&] { return panes()[0].rfind(" x=5A!|", 0) == 0; }))
        << gui->value("register");
    screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return peek(0xFEE8, 2) == "5a02" || peek(0xFEE8, 2) == "5A02"; })) << peek(0xFEE8, 2);
    ASSERT_TRUE(waitUntil([&] { return panes()[0].rfind(" x=5A|", 0) == 0; }))
        << gui->value("register");
    screen->grab(bin_ + "/accept-register-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, RegisterAccept, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "WithWm" : "Bare"; });

} // namespace
} // namespace accept
