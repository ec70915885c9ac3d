// The option dialogs through real input: Option > Debugger Option... turns
// the tool bar to pictures and text, Option > Extended Option... (with the
// adapter's extended function on) refuses a refresh interval that is not a
// multiple of 100 and applies another one with verify off; grabs of both
// dialogs.
#include "res/options_ids.h"
#include "tests/accept/accept_session.h"

#include <algorithm>
#include <cstdio>

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

namespace {

using accept::itemNamed;

class Options : public accept::Session {
  protected:
    // Connected through the Configuration dialog's OK; the frame once active.
    std::optional<Win> connect() {
        auto dlg = configDialog();
        if (!dlg) return std::nullopt;
        auto ok = gui->control(*dlg, IDOK);
        if (!ok) return std::nullopt;
        screen->click(ok->r);
        std::optional<Win> f;
        if (!waitUntil([&] {
                return !gui->top("Configuration") && (f = mainFrame()) && f->enabled && f->active;
            }))
            return std::nullopt;
        return f;
    }
    // Option > TEXT from the menu bar by clicks; the dialog CAPTION once it is up.
    std::optional<Win> openOption(const Win& frame, const std::string& text,
                                  const std::string& caption) {
        auto menu = itemNamed(gui->items(frame.hwnd), "Option");
        if (!menu) return std::nullopt;
        screen->click(menu->r);
        std::vector<Item> items;
        if (!waitUntil([&] { return !(items = gui->popup()).empty(); })) return std::nullopt;
        auto it = itemNamed(items, text);
        if (!it) return std::nullopt;
        screen->click(it->r);
        std::optional<Win> d;
        if (!waitUntil([&] { return (d = gui->top(caption)) && d->enabled && d->active; }))
            return std::nullopt;
        return d;
    }
    bool click(const Win& dlg, int id) {
        auto c = gui->control(dlg, id);
        if (!c) return false;
        screen->click(c->r);
        return true;
    }
    std::string toolBarGo(const Win& frame) {
        auto bar = gui->ofClass(frame, "ToolbarWindow32");
        if (!bar) return "";
        for (const Item& i : gui->items(bar->hwnd))
            if (i.tip == "Go") return i.text;
        return "";
    }
};

TEST_P(Options, DebuggerOptionTurnsTheToolBarToPicturesAndText) {
    auto frame = connect();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(waitUntil([&] { return toolBarGo(*frame) == "▶"; })) << toolBarGo(*frame);
    auto dlg = openOption(*frame, "Debugger Option...", "Debugger Option");
    ASSERT_TRUE(dlg) << "the dialog did not open";
    auto pict = gui->control(*dlg, IDC_DO_BARPICT);
    ASSERT_TRUE(pict);
    EXPECT_TRUE(pict->enabled);
    ASSERT_TRUE(click(*dlg, IDC_DO_BARTEXT));
    screen->grab(bin_ + "/options-debugger-option.png");
    ASSERT_TRUE(click(*dlg, IDOK));
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Debugger Option"); })) << "the dialog stays";
    EXPECT_TRUE(waitUntil([&] {
        auto f = mainFrame();
        return f && toolBarGo(*f) == "▶ Go";
    })) << toolBarGo(*frame);
}

TEST_P(Options, ExtendedOptionRefusesARedrawOf450AndAppliesAnother) {
    auto frame = connect();
    ASSERT_TRUE(frame);
    EXPECT_EQ(gui->value("extopt"), "redraw=500 sound=1 verify=1");
    auto dlg = openOption(*frame, "Extended Option...", "Extended Option");
    ASSERT_TRUE(dlg) << "the dialog did not open";
    screen->grab(bin_ + "/options-extended-option.png");
    auto edit = gui->control(*dlg, IDC_EO_REDRAW);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text, "500");
    // On the adapter the refresh comes with its extended function.
    EXPECT_FALSE(edit->enabled);
    ASSERT_TRUE(click(*dlg, IDC_EO_EXTFUNC));
    ASSERT_TRUE(waitUntil([&] {
        auto e = gui->control(*dlg, IDC_EO_REDRAW);
        return e && e->enabled;
    }));
    // A loaded X server can drop a key typed while the window manager is
    // still handing the focus back to the dialog: type again, at most three times.
    auto retype = [&](const std::string& text) {
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            if (attempt) std::fprintf(stderr, "retyping %s\n", text.c_str());
            screen->click(edit->r);
            EXPECT_TRUE(waitUntil([&] {
                auto e = gui->control(*dlg, IDC_EO_REDRAW);
                return e && e->focus;
            }));
            screen->key("End");
            for (int i = 0; i < 6; ++i)
                screen->key("BackSpace");
            EXPECT_TRUE(waitUntil([&] {
                auto e = gui->control(*dlg, IDC_EO_REDRAW);
                return e && e->text.empty();
            }));
            screen->type(text);
            typed = waitUntil(
                [&] {
                    auto e = gui->control(*dlg, IDC_EO_REDRAW);
                    return e && e->text == text;
                },
                5000);
        }
        EXPECT_TRUE(typed) << "the edit never showed " << text;
    };
    retype("450");
    ASSERT_TRUE(click(*dlg, IDOK));
    // Refused: the dialog stays, the option keeps its value.
    EXPECT_TRUE(waitUntil([&] {
        auto e = gui->control(*dlg, IDC_EO_REDRAW);
        return e && e->focus;
    }));
    EXPECT_TRUE(gui->top("Extended Option"));
    EXPECT_EQ(gui->value("extopt"), "redraw=500 sound=1 verify=1");
    retype("1000");
    ASSERT_TRUE(click(*dlg, IDC_EO_VERIFY));
    EXPECT_TRUE(waitUntil([&] {
        auto c = gui->control(*dlg, IDC_EO_VERIFY);
        return c && c->focus;
    }));
    ASSERT_TRUE(click(*dlg, IDOK));
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Extended Option"); })) << "the dialog stays";
    EXPECT_EQ(gui->value("extopt"), "redraw=1000 sound=1 verify=0");
}

INSTANTIATE_TEST_SUITE_P(Wm, Options, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
