// The emulator's target options as a person uses them: mvxgui and a private
// hwsim ORBPOD with a df0520 variant as processes on a private X server.
// Each dialog is opened from the menu, a value changed by keys and clicks,
// then OK; the board and the project saved at the exit show it.
#include "accept/accept_session.h"
#include "res/filedlg_ids.h"
#include "res/tgtopt_ids.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using accept::itemNamed;
using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

class TargetOptions : public accept::Session {
  protected:
    void TearDown() override {
        accept::Session::TearDown();
        if (!dir_.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
        }
    }
    // The variant by the test's name: multi for the mask and pseudo
    // emulation, fsp3 for the flash.
    std::string devices() const override {
        const bool multi = testName().find("Flash") == std::string::npos;
        return bin_ + "/../devices/variants/" + (multi ? "multi" : "fsp3");
    }
    std::string board() const override {
        return "orbpod:instance=T1,chip=" + devices() + "/df0520.zjq";
    }
    // A word of the emulator's memory.
    uint32_t word(uint32_t address) {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "board T1 word %x", unsigned(address));
        std::string v;
        return sim->ok(cmd, &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xDEADBEEF;
    }
    std::string level() {
        std::string v;
        return sim->ok("board T1 level", &v) ? v : "?";
    }
    // F0520 picked in the Configuration dialog and OK: the frame once active.
    // The target board reads as absent (status bit 10), which the emulator
    // asks for when the target is not connected.
    std::optional<Win> connect() {
        const uint32_t s = word(0x8000008);
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "board T1 status %x", unsigned(s | 0x400));
        if (!sim->ok(cmd)) return std::nullopt;
        auto dlg = configDialog();
        if (!dlg || !pickChip(*dlg, "F0520") || !connectWithOk(*dlg, 10000)) return std::nullopt;
        std::optional<Win> f;
        if (!waitUntil([&] { return (f = mainFrame()) && f->enabled && f->active; }))
            return std::nullopt;
        return f;
    }
    // MENU > ITEM by clicks; false when the item is not there or greyed.
    bool choose(const Win& frame, const std::string& menu, const std::string& item) {
        auto m = itemNamed(gui->items(frame.hwnd), menu);
        if (!m) return false;
        std::vector<Item> items;
        for (int tries = 0; tries < 3 && !itemNamed(items, item); ++tries) {
            if (!items.empty()) screen->key("Escape");
            waitUntil([&] { return gui->popup().empty(); }, 3000);
            screen->click(m->r);
            waitUntil([&] { return itemNamed(items = gui->popup(), item).has_value(); }, 5000);
        }
        auto it = itemNamed(items, item);
        if (!it || !it->enabled) return false;
        screen->click(it->r);
        return true;
    }
    // MENU > ITEM; the dialog CAPTION once it is up and active.
    std::optional<Win> open(const Win& frame, const std::string& menu, const std::string& item,
                            const std::string& caption) {
        if (!choose(frame, menu, item)) return std::nullopt;
        std::optional<Win> d;
        if (!waitUntil([&] { return (d = gui->top(caption)) && d->enabled && d->active; }))
            return std::nullopt;
        return d;
    }
    std::optional<Win> control(const Win& dlg, int id) { return gui->control(dlg, id); }
    // Clicks control ID of DLG until PRED holds (a click a loaded server
    // drops is made again, at most three times).
    bool clickUntil(const Win& dlg, int id, const std::function<bool()>& pred) {
        for (int tries = 0; tries < 3; ++tries) {
            auto c = control(dlg, id);
            if (!c) return false;
            screen->click(c->r);
            if (waitUntil(pred, 3000)) return true;
        }
        return false;
    }
    bool enabledNow(const Win& dlg, int id) {
        auto c = control(dlg, id);
        return c && c->enabled;
    }
    // Ends the program by File > Exit, Yes to the save question and the
    // project's name typed into Save As; the saved settings file's text.
    std::string exitSaving(const std::string& name) {
        auto frame = mainFrame();
        if (!frame) return {};
        const char* tmp = getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/tgtaXXXXXX";
        if (!mkdtemp(&d[0])) return {};
        dir_ = d;
        if (!choose(*frame, "File", "Exit")) return {};
        // The save question: the box with a Yes button, once it has the
        // keyboard; clicked again should the click not arrive.
        std::optional<Win> save;
        for (int tries = 0; tries < 3 && !save; ++tries) {
            std::optional<Win> yes;
            if (!waitUntil([&] {
                    for (const Win& w : gui->windows())
                        if (!w.parent && w.visible && w.active && w.cls == "#32770" &&
                            (yes = control(w, IDYES)))
                            return true;
                    return false;
                })) {
                std::fprintf(stderr, "no save question\n");
                return {};
            }
            screen->click(yes->r);
            waitUntil([&] { return (save = gui->top("Save As")) && save->enabled && save->active; },
                      5000);
        }
        if (!save) return {};
        auto field = control(*save, IDC_FDLG_NAME);
        if (!field) return {};
        screen->click(field->r);
        const std::string prj = d + "/" + name + ".prj";
        screen->type(prj);
        if (!waitUntil([&] {
                auto f = control(*save, IDC_FDLG_NAME);
                return f && f->text == prj;
            }))
            return {};
        screen->key("Return");
        if (!gui->process().waitExit(30000)) return {};
        std::ifstream in(d + "/" + name + ".pri");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string dir_;
};

// "22" typed for FlashWordWrite reaches the board's error byte and shows
// as 0x22 when the dialog opens again; the saved project keeps it.
TEST_P(TargetOptions, FlashOptionTypedCodeReachesTheBoardAndTheProject) {
    auto frame = connect();
    ASSERT_TRUE(frame) << "not connected";
    auto dlg = open(*frame, "Option", "Flash Option...", "Flash Option");
    ASSERT_TRUE(dlg) << "no Flash Option dialog";
    EXPECT_FALSE(enabledNow(*dlg, IDC_FO_ADVANCED));
    ASSERT_TRUE(clickUntil(*dlg, IDC_FO_ENABLE, [&] { return enabledNow(*dlg, IDC_FO_ADVANCED); }));
    ASSERT_TRUE(
        clickUntil(*dlg, IDC_FO_ADVANCED, [&] { return enabledNow(*dlg, IDC_FO_WORDWRITE); }));
    EXPECT_TRUE(enabledNow(*dlg, IDC_FO_ENV)) << "spec 0x30001 offers FlashEnv";
    EXPECT_FALSE(enabledNow(*dlg, IDC_FO_BOOTBLOCK));
    EXPECT_FALSE(enabledNow(*dlg, IDC_FO_READ));
    ASSERT_TRUE(clickUntil(*dlg, IDC_FO_WORDWRITE,
                           [&] { return enabledNow(*dlg, IDC_FO_WORDWRITE_CODE); }));
    auto combo = control(*dlg, IDC_FO_WORDWRITE_CODE);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->text, "0x05(Parameter Error)") << "the first code";
    bool typed = false;
    for (int tries = 0; tries < 3 && !typed; ++tries) {
        screen->click(combo->r.x + 10, combo->r.cy());
        waitUntil([&] {
            auto c = control(*dlg, IDC_FO_WORDWRITE_CODE);
            return c && c->focus;
        });
        screen->key("End");
        for (int i = 0; i < 24; ++i)
            screen->key("BackSpace");
        screen->type("22");
        typed = waitUntil(
            [&] {
                auto c = control(*dlg, IDC_FO_WORDWRITE_CODE);
                return c && c->text == "22";
            },
            5000);
    }
    ASSERT_TRUE(typed) << control(*dlg, IDC_FO_WORDWRITE_CODE)->text;
    screen->grab(bin_ + "/accept-flash-option-" + testName() + ".png");
    auto ok = control(*dlg, IDOK);
    ASSERT_TRUE(ok);
    screen->click(ok->r);
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Flash Option"); })) << "the dialog stayed";
    EXPECT_EQ(word(0xE2554 + 4 * 2), 0x22u) << "FlashWordWrite's error byte";
    EXPECT_EQ(word(0xE254C) & 4, 4u) << "no FLMD0 error";

    frame = mainFrame();
    ASSERT_TRUE(frame);
    dlg = open(*frame, "Option", "Flash Option...", "Flash Option");
    ASSERT_TRUE(dlg);
    combo = control(*dlg, IDC_FO_WORDWRITE_CODE);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->text, "0x22");
    EXPECT_TRUE(combo->enabled);
    screen->key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Flash Option"); }));

    const std::string pri = exitSaving("flash");
    EXPECT_NE(pri.find("[Flash Option]\nSelf Programming=ON\nAdvanced=ON\n"
                       "Flash Macro Service error emulation=0x220000\n"),
              std::string::npos)
        << pri;
}

// P20/2 and P21/1 chosen by keys and clicks: both go out, P21's voltage
// last; the saved project names both.
TEST_P(TargetOptions, MaskOptionChoicesReachTheBoardAndTheProject) {
    auto frame = connect();
    ASSERT_TRUE(frame) << "not connected";
    auto dlg = open(*frame, "Option", "Mask Option...", "Mask Option");
    ASSERT_TRUE(dlg) << "no Mask Option dialog";
    auto term = control(*dlg, IDC_MO_TERM);
    auto list = control(*dlg, IDC_MO_OPT);
    ASSERT_TRUE(term && list);
    EXPECT_EQ(term->text, "P20");
    // A key in the option list, once a click on its first row gave it the keyboard.
    auto keyInList = [&](const char* key) {
        screen->click(list->r.x + 10, list->r.y + 8);
        const bool focus = waitUntil([&] {
            auto l = control(*dlg, IDC_MO_OPT);
            return l && l->focus;
        });
        screen->key(key);
        return focus;
    };
    // P20: its last option.
    ASSERT_TRUE(keyInList("End"));
    // P21 picked from the terminal list by clicks, then its first option.
    std::optional<Item> row;
    for (int tries = 0; tries < 3 && !row; ++tries) {
        if (!gui->popup().empty()) screen->key("Escape");
        screen->click(term->r.x + term->r.w - 6, term->r.cy());
        waitUntil([&] { return (row = itemNamed(gui->popup(), "P21")).has_value(); }, 5000);
    }
    ASSERT_TRUE(row) << "no P21 in the list";
    screen->click(row->r);
    ASSERT_TRUE(waitUntil([&] {
        auto t = control(*dlg, IDC_MO_TERM);
        return t && t->text == "P21" && gui->popup().empty();
    })) << control(*dlg, IDC_MO_TERM)->text;
    ASSERT_TRUE(keyInList("Home"));
    screen->grab(bin_ + "/accept-mask-option-" + testName() + ".png");
    screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Mask Option"); })) << "the dialog stayed";
    EXPECT_EQ(level(), "0") << "P21/1's 0 V, sent after P20/2's 3.3 V";
    const std::string pri = exitSaving("mask");
    EXPECT_NE(pri.find("[Mask Option]\nTermName0=P20\nOptionName0=P20/2\nTermName1=P21\n"
                       "OptionName1=P21/1\n"),
              std::string::npos)
        << pri;
}

// The three terminals' commands on buttons 101-103; a click sends P31's;
// the dialog left open is saved with the project.
TEST_P(TargetOptions, PseudoEmulationButtonSendsItsCommand) {
    auto frame = connect();
    ASSERT_TRUE(frame) << "not connected";
    auto dlg = open(*frame, "Run", "Pseudo Emulation...", "Pseudo Emulation");
    ASSERT_TRUE(dlg) << "no Pseudo Emulation dialog";
    const char* commands[] = {"P30/1", "P31/1", "P32/1", "", ""};
    for (int i = 0; i < 5; ++i) {
        auto b = control(*dlg, IDC_PE_CMD1 + i);
        ASSERT_TRUE(b) << i;
        EXPECT_EQ(b->text, commands[i]);
        EXPECT_EQ(b->enabled, i < 3) << i;
    }
    screen->grab(bin_ + "/accept-pseudo-emulation-" + testName() + ".png");
    ASSERT_EQ(level(), "0") << "P32's 0 V, the last of the session start";
    ASSERT_TRUE(clickUntil(*dlg, IDC_PE_CMD2, [&] { return level() == "1"; }))
        << "P31/1's 1.8 V: " << level();
    // Escape closes it; the menu opens it again.
    screen->key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Pseudo Emulation"); })) << "Escape did not close";
    frame = mainFrame();
    ASSERT_TRUE(frame);
    dlg = open(*frame, "Run", "Pseudo Emulation...", "Pseudo Emulation");
    ASSERT_TRUE(dlg);
    const guidrive::Rect at = dlg->r;
    const std::string pri = exitSaving("pem");
    EXPECT_NE(pri.find("[Pseudo Emulation]\nGeometry="), std::string::npos) << pri;
    EXPECT_NE(pri.find("Window=Normal"), std::string::npos) << pri;
    // The program started again with the project: the dialog is back where it stood.
    gui = std::make_unique<guidrive::Gui>(*screen, bin_ + "/mvxgui",
                                          std::vector<std::string>{dir_ + "/pem.prj"});
    ASSERT_TRUE(gui->ready()) << gui->log();
    std::optional<Win> again;
    ASSERT_TRUE(waitUntil([&] { return (again = gui->top("Pseudo Emulation")).has_value(); }))
        << "not reopened";
    EXPECT_NEAR(again->r.x, at.x, 2);
    EXPECT_NEAR(again->r.y, at.y, 2);
}

INSTANTIATE_TEST_SUITE_P(Wm, TargetOptions, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
