// The Option page as a person meets it: podutil as a process under Xvfb
// with a private hwsim, the nickname typed, stored and read back by clicks
// and keys, the emulator's flash looked at through hwsim.
#include "podgui.h"

using guidrive::waitUntil;
using guidrive::Win;

namespace {

class Nickname : public PodGui {
  protected:
    std::optional<Win> start(const std::string& board) {
        return PodGui::start(board, "[ControlFlags]\r\nEnableNickName=1\r\n", "Option",
                             IDC_NICK_STORE);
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
    void answerBox(const Win&, const std::string& text) { PodGui::answerBox(text); }
    std::string field(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_NICK_NAME);
        return c ? c->text : "?";
    }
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

// EXIT (clicked, then Esc) while STORE's flash thread writes leaves the
// link alone: the name is stored whole; then EXIT ends.
TEST_F(Nickname, ExitWaitsWhileStoreWrites) {
    auto dlg = start("orbpod:instance=P1");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("board P1 update delay 2"));
    focusField(*dlg);
    run->screen->type("Nick");
    ASSERT_TRUE(waitUntil([&] { return field(*dlg) == "Nick"; })) << field(*dlg);
    click(*dlg, IDC_NICK_STORE);
    ASSERT_TRUE(waitUntil([&] {
        return env->sim->call("board P1 update info").rfind("ok blocks", 0) == 0;
    }));
    click(*dlg, IDCANCEL);
    run->screen->key("Escape");
    ASSERT_NO_FATAL_FAILURE(answerBox(*dlg, "Complete. Please power off the ORBPOD."));
    EXPECT_TRUE(run->gui->process().running());
    EXPECT_EQ(env->sim->call("board P1 fw de00 5"), "ok 4e69636b00");
    EXPECT_NE(env->sim->call("board P1 update info").find("blocks=3584"), std::string::npos);
    click(*dlg, IDCANCEL);
    EXPECT_TRUE(run->gui->process().waitExit(30000));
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
