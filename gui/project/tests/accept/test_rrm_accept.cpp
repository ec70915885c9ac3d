// The RRM Setting dialog through real input on hwsim's TAPSTICK2: the RAM
// monitor switched on in Option > Extended Option..., Option > RRM
// Setting... opened from the menu, an area typed and set (its symbol text
// shows what the kernel took), then sizes over 16 refused with the total
// in red; a grab of the dialog.
#include "res/rrm_ids.h"
#include "tests/accept/accept_session.h"

#include "../../options/res/options_ids.h"

#include <cstdio>

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

namespace {

using accept::itemNamed;

// Drives the RRM Setting dialog by clicks and keys and checks what the windows then show.
// connect() gives the main frame that openOption() needs, and the dialog it returns is handed to
// click(), typeInto(), pickSize() and textOf(). Opening a menu, typing and picking a size are
// tried up to three times; failure comes back as false or an empty optional for the test to
// assert.
class Rrm : public accept::Session {
  protected:
    std::optional<Win> connect() {
        auto dlg = configDialog();
        if (!dlg) return std::nullopt;
        auto ok = gui->control(*dlg, IDOK);
        if (!ok) return std::nullopt;
        screen->click(ok->r);
        std::optional<Win> f;
        // f is assigned only once Configuration is gone, and the last poll's frame is the one
        // returned. It must be enabled and active, ready for the menu clicks that follow.
        if (!waitUntil([&] {
                return !gui->top("Configuration") && (f = mainFrame()) && f->enabled && f->active;
            }))
            return std::nullopt;
        return f;
    }
    // Option > TEXT by clicks (again while a loaded server drops one); the
    // dialog CAPTION once it is up.
    std::optional<Win> openOption(const Win& frame, const std::string& text,
                                  const std::string& caption) {
        auto menu = itemNamed(gui->items(frame.hwnd), "Option");
        if (!menu) return std::nullopt;
        std::vector<Item> items;
        for (int tries = 0; tries < 3 && !itemNamed(items, text); ++tries) {
            if (!items.empty()) screen->key("Escape");
            waitUntil([&] { return gui->popup().empty(); }, 3000);
            screen->click(menu->r);
            // The assignment inside the poll keeps the last popup seen even after a timeout, which
            // tells the next pass whether a menu is open and needs Escape.
            waitUntil([&] { return itemNamed(items = gui->popup(), text).has_value(); }, 5000);
        }
        auto it = itemNamed(items, text);
        if (!it || !it->enabled) return std::nullopt;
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
    // TEXT typed into the edit ID of DLG, retyped should keys be dropped.
    bool typeInto(const Win& dlg, int id, const std::string& text) {
        for (int tries = 0; tries < 3; ++tries) {
            if (!click(dlg, id)) return false;
            waitUntil([&] {
                auto c = gui->control(dlg, id);
                return c && c->focus;
            });
            // Clears at most 12 characters before the cursor. A longer old text would leave a
            // rest, fail the comparison below and be shortened further by the next try.
            screen->key("End");
            for (int i = 0; i < 12; ++i)
                screen->key("BackSpace");
            screen->type(text);
            if (waitUntil([&] {
                    auto c = gui->control(dlg, id);
                    return c && c->text == text;
                }, 5000))
                return true;
        }
        return false;
    }
    // Size box ID of DLG to TEXT ("1" to "16") by keys in the closed list.
    bool pickSize(const Win& dlg, int id, const std::string& text) {
        for (int tries = 0; tries < 3; ++tries) {
            if (!click(dlg, id)) return false;
            waitUntil([&] { return !gui->popup().empty(); }, 2000);
            // Home makes the count start from the first row whatever was selected. N Downs then
            // reach row N counted from 0: "8" takes eight, which fits a list with one row ahead of
            // "1". The text check below confirms the pick.
            screen->key("Home");
            for (int i = 0; i < std::stoi(text); ++i)
                screen->key("Down");
            screen->key("Return");
            if (waitUntil([&] {
                    auto c = gui->control(dlg, id);
                    return c && c->text == text;
                }, 5000))
                return true;
        }
        return false;
    }
    std::string textOf(const Win& dlg, int id) {
        auto c = gui->control(dlg, id);
        return c ? c->text : "?";
    }
};

TEST_P(Rrm, AreaTypedIsSetAndOverSixteenIsRefused) {
    auto frame = connect();
    ASSERT_TRUE(frame);
    // The RAM monitor comes with the adapter's extended function.
    auto ext = openOption(*frame, "Extended Option...", "Extended Option");
    ASSERT_TRUE(ext) << "no Extended Option dialog";
    ASSERT_TRUE(click(*ext, IDC_EO_EXTFUNC));
    // The box for the RAM monitor has to become enabled through the click before; clicked while
    // still greyed it would not be ticked.
    ASSERT_TRUE(waitUntil([&] {
        auto c = gui->control(*ext, IDC_EO_RRMSET);
        return c && c->enabled;
    }));
    ASSERT_TRUE(click(*ext, IDC_EO_RRMSET));
    ASSERT_TRUE(waitUntil([&] {
        auto c = gui->control(*ext, IDC_EO_RRMSET);
        return c && c->checked;
    }));
    ASSERT_TRUE(click(*ext, IDOK));
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Extended Option"); })) << "the dialog stays";

    auto dlg = openOption(*frame, "RRM Setting...", "RRM Setting");
    ASSERT_TRUE(dlg) << "no RRM Setting dialog";
    EXPECT_EQ(textOf(*dlg, IDC_RRM_LIMIT), "/   16  Bytes");
    auto set = gui->control(*dlg, IDC_RRM_SET);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->enabled) << "the RAM monitor is on";
    ASSERT_TRUE(typeInto(*dlg, IDC_RRM_ADDR1, "0xfe00"));
    ASSERT_TRUE(pickSize(*dlg, IDC_RRM_SIZE1, "8"));
    ASSERT_TRUE(click(*dlg, IDC_RRM_SET));
    // Set: the kernel's area comes back into the row with its symbol text.
    EXPECT_TRUE(waitUntil([&] {
        // The address alone proves nothing, as it already reads so from the typing; the symbol
        // text filled in shows that the area was set.
        return textOf(*dlg, IDC_RRM_ADDR1) == "0xfe00" && !textOf(*dlg, IDC_RRM_SYM1).empty();
    })) << textOf(*dlg, IDC_RRM_ADDR1) << " / " << textOf(*dlg, IDC_RRM_SYM1);

    // Control ids step by 5 from row to row, so +5 is the second row and +10 the third. The sizes
    // 8 + 8 + 1 make 17, one over the limit of 16, while the three areas do not overlap, which
    // leaves the total as the ground for refusal.
    ASSERT_TRUE(typeInto(*dlg, IDC_RRM_ADDR1 + 5, "0xfe10"));
    ASSERT_TRUE(pickSize(*dlg, IDC_RRM_SIZE1 + 5, "8"));
    ASSERT_TRUE(typeInto(*dlg, IDC_RRM_ADDR1 + 10, "0fe20"));
    ASSERT_TRUE(pickSize(*dlg, IDC_RRM_SIZE1 + 10, "1"));
    EXPECT_TRUE(waitUntil([&] { return textOf(*dlg, IDC_RRM_TOTAL) == "17"; }));
    screen->grab(bin_ + "/accept-rrm-setting-" + testName() + ".png");
    ASSERT_TRUE(click(*dlg, IDC_RRM_SET));
    std::optional<Win> box;
    // "#32770" is the window class of standard dialogs, which the RRM Setting dialog may share, so
    // its own handle is left out.
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : gui->windows())
            if (!w.parent && w.visible && w.cls == "#32770" && gui->control(w, IDOK) &&
                w.hwnd != dlg->hwnd) {
                box = w;
                return true;
            }
        return false;
    })) << "no refusal";
    std::string said;
    for (const Win& c : gui->windows())
        if (c.parent == box->hwnd) said += c.text + "\n";
    // The refusal is known by its number: RRM_ERR_TOTAL is 0xFE00, looked for here with an F in
    // front. A duplicate's 0xFE01 would not match.
    EXPECT_NE(said.find("Ffe00"), std::string::npos) << said;
    auto gone = [&] {
        for (const Win& w : gui->windows())
            if (w.hwnd == box->hwnd && w.visible) return false;
        return true;
    };
    for (int tries = 0; tries < 3 && !gone(); ++tries) {
        if (auto ok = gui->control(*box, IDOK)) screen->click(ok->r);
        waitUntil(gone, 3000);
    }
    EXPECT_TRUE(gone()) << "the box stays";
    // Compared in the spelling typed, without an x, so a row emptied or rewritten by the refused
    // Set would show.
    EXPECT_EQ(textOf(*dlg, IDC_RRM_ADDR1 + 10), "0fe20") << "the rows stay as typed";
}

INSTANTIATE_TEST_SUITE_P(Wm, Rrm, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
