// The Option page as a person meets it: podutil as a process under Xvfb
// with a private hwsim, the nickname typed, stored and read back by clicks
// and keys, the emulator's flash looked at through hwsim.
#include "../res/podutil_ids.h"

#include <utiltest.h>

#include <gtest/gtest.h>

using guidrive::waitUntil;
using guidrive::Win;

namespace {

class Nickname : public ::testing::Test {
  protected:
    std::optional<Win> start(const std::string& board) {
        env = std::make_unique<utiltest::UtilEnv>("podutil", std::vector<std::string>{board});
        if (!env->ready()) return std::nullopt;
        env->prog.ini("[ControlFlags]\r\nEnableNickName=1\r\n");
        run = std::make_unique<utiltest::GuiRun>(*env, false);
        if (!run->ready()) return std::nullopt;
        auto dlg = run->waitSettled("podutil");
        if (!dlg) return dlg;
        auto tab = run->gui->control(*dlg, IDC_TAB);
        if (!tab) return std::nullopt;
        for (const guidrive::Item& i : run->gui->items(tab->hwnd))
            if (i.text == "Option") run->screen->click(i.r);
        if (!waitUntil([&] { return run->gui->control(*dlg, IDC_NICK_STORE).has_value(); }))
            return std::nullopt;
        return dlg;
    }
    void TearDown() override {
        if (HasFailure() && run) {
            std::fprintf(stderr, "screen: %s\n%s\n", run->shot("podutil-nick-failed").c_str(),
                         run->describe().c_str());
        }
        run.reset();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    void click(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        ASSERT_TRUE(c);
        run->screen->click(c->r);
    }
    // The name field clicked and holding the keyboard.
    void focusField(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_NICK_NAME);
        ASSERT_TRUE(c);
        run->screen->click(c->r);
        ASSERT_TRUE(waitUntil([&] {
            auto f = run->gui->control(dlg, IDC_NICK_NAME);
            return f && f->focus;
        }));
    }
    // A message box showing TEXT comes up over DLG; Return closes it.
    void answerBox(const Win& dlg, const std::string& text) {
        std::optional<Win> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const Win& w : run->gui->windows())
                    if (w.visible && w.text == text) shown = w;
                return shown.has_value();
            },
            60000))
            << text;
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) return w.active;
            return false;
        }));
        run->screen->key("Return");
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->hwnd && w.visible) return false;
            return true;
        }));
        (void)dlg;
    }
    std::string field(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_NICK_NAME);
        return c ? c->text : "?";
    }
    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
};

// A fresh emulator reads as an empty field; 200 characters typed are stored
// with their NUL at 0xDEC8 and read back whole.
TEST_F(Nickname, ReadStoreAndReadBackTheNameAt0xDE00) {
    auto dlg = start("orbpod:instance=P1");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("board P1 fwpoke 0 0102030405060708"));
    click(*dlg, IDC_NICK_READ);
    EXPECT_TRUE(waitUntil([&] { return field(*dlg).empty(); }));
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += char('a' + i % 26);
    focusField(*dlg);
    run->screen->type(name + "XYZ"); // the field takes 200
    ASSERT_TRUE(waitUntil([&] { return field(*dlg) == name; }, 90000)) << field(*dlg).size();
    click(*dlg, IDC_NICK_STORE);
    answerBox(*dlg, "Complete. Please power off the ORBPOD.");
    std::string hex;
    for (char c : name) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", uint8_t(c));
        hex += b;
    }
    EXPECT_EQ(env->sim->call("board P1 fw de00 c9"), "ok " + hex + "00");
    // The rest of the flash was read back and written unchanged.
    EXPECT_EQ(env->sim->call("board P1 fw 0 9"), "ok 0102030405060708ff");
    EXPECT_NE(env->sim->call("board P1 update info").find("blocks=3584"), std::string::npos);
    // READ shows it whole after the field was emptied.
    focusField(*dlg);
    run->screen->key("ctrl+a");
    run->screen->key("BackSpace");
    ASSERT_TRUE(waitUntil([&] { return field(*dlg).empty(); })) << field(*dlg);
    click(*dlg, IDC_NICK_READ);
    EXPECT_TRUE(waitUntil([&] { return field(*dlg) == name; })) << field(*dlg);
    // An empty name gives 201 bytes of 0xFF.
    focusField(*dlg);
    run->screen->key("ctrl+a");
    run->screen->key("BackSpace");
    ASSERT_TRUE(waitUntil([&] { return field(*dlg).empty(); }));
    click(*dlg, IDC_NICK_STORE);
    answerBox(*dlg, "Complete. Please power off the ORBPOD.");
    EXPECT_EQ(env->sim->call("board P1 fw de00 c9"), "ok " + std::string(402, 'f'));
}

// TAPSTICK ZJQ0 is refused; TAPSTICK WYQ0 is accepted.
TEST_F(Nickname, TheAdapterKindsThatTheReadAccepts) {
    {
        auto dlg = start("tapstick:instance=T1");
        ASSERT_TRUE(dlg);
        click(*dlg, IDC_NICK_READ);
        answerBox(*dlg, "ORBPOD(USB) connect error.");
        run.reset();
        std::string why;
        EXPECT_TRUE(env->sim->stop(&why)) << why;
        env.reset();
    }
    auto dlg = start("tapstick:core=w,instance=T1");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("board T1 fwpoke de00 4e69636b00"));
    click(*dlg, IDC_NICK_READ);
    EXPECT_TRUE(waitUntil([&] { return field(*dlg) == "Nick"; })) << field(*dlg);
    run->shot("podutil-nick-wyq0");
}

} // namespace
