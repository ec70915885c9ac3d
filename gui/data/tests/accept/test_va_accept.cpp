// The watch window as a person meets it: demo0103 downloaded by its project,
// Browse > Watch shows the (empty) watch list with its buttons, Close shuts
// it and the menu brings it back; a word double-clicked in the source
// window and View Watch add an entry, a typed value written in reaches the
// chip, and a line number dragged from the source window adds its address.
#include "accept_session.h"

#include "res/va_ids.h"

#include <cstdio>
#include <sstream>

namespace accept {
namespace {

using guidrive::Rect;
using guidrive::waitUntil;
using guidrive::Win;

constexpr int kSrcNumbers = 112, kSrcText = 113, kSrcWatch = 2110;

// The source window's text rows on the screen (the "srcgrid" probe).
struct TextGrid {
    int x = 0, y = 0, top = 0, rowH = 0, charW = 0, hpos = 0;
    std::string selected;
    bool parse(const std::string& v) {
        std::istringstream in(v);
        std::string f[6];
        for (std::string& s : f)
            if (!std::getline(in, s, '|') || s.empty()) return false;
        std::getline(in, selected, '|');
        x = std::stoi(f[0]), y = std::stoi(f[1]), top = std::stoi(f[2]);
        rowH = std::stoi(f[3]), charW = std::stoi(f[4]), hpos = std::stoi(f[5]);
        return rowH > 0 && charW > 0;
    }
    // The middle of column COL of LINE's row.
    int colX(int col) const { return x + (col - hpos) * charW + charW / 2; }
    int rowY(int line) const { return y + (line - top) * rowH + rowH / 2; }
};

class WatchAccept : public ProjectDemoSession {
  public:
    // The watch view's control ID, once it is up.
    std::optional<Win> control(int id) {
        for (const Win& w : gui->windows())
            if (w.id == id && w.visible) {
                auto parent = gui->control(*frame, IDC_VA_NAME);
                if (parent && w.parent == parent->parent) return w;
            }
        return std::nullopt;
    }
    // The shown control ID inside an MDI child of window class CLS.
    std::optional<Win> inWindow(const std::string& cls, int id) {
        const std::vector<Win> all = gui->windows();
        auto byHandle = [&](uint64_t h) -> const Win* {
            for (const Win& w : all)
                if (w.hwnd == h) return &w;
            return nullptr;
        };
        for (const Win& w : all) {
            if (w.id != id || !w.visible) continue;
            for (const Win* p = byHandle(w.parent); p; p = byHandle(p->parent))
                if (p->cls == cls) return w;
        }
        return std::nullopt;
    }
    std::string rows() { return gui->value("watchrows"); }
    // The in-place edit that has the keyboard, inside the watch view.
    std::optional<Win> focusedField() {
        auto value = control(IDC_VA_VALUE);
        if (!value) return std::nullopt;
        for (const Win& w : gui->windows())
            if (w.cls == "Edit" && w.focus && w.parent == value->hwnd) return w;
        return std::nullopt;
    }
    // A click on the cell AT showing WAS, its text selected and TEXT typed
    // over it, each key waited for (one that did not arrive is pressed again).
    bool typeOver(const Rect& at, const std::string& was, const std::string& text) {
        std::optional<Win> f;
        for (int tries = 0; tries < 3 && !(f = focusedField()); ++tries) {
            screen->click(at);
            waitUntil([&] { return (f = focusedField()).has_value(); }, 3000);
        }
        if (!f || f->text != was) return false;
        const uint64_t field = f->hwnd;
        auto now = [&] {
            for (const Win& w : gui->windows())
                if (w.hwnd == field) return w.text;
            return std::string("\x01");
        };
        // The whole text selected: the first key replaces it (an emptied
        // text would be filed, and refused, at once).
        screen->key("End");
        screen->key("shift+Home");
        for (size_t i = 0; i < text.size(); ++i) {
            const std::string want = text.substr(0, i + 1), before = i ? text.substr(0, i) : was;
            for (int tries = 0; tries < 3 && now() != want; ++tries) {
                if (now() != before) return false;
                screen->type(text.substr(i, 1));
                waitUntil([&] { return now() == want; }, 2000);
            }
            if (now() != want) return false;
        }
        return true;
    }
    // The point of grid row ROW of the watch grid ID (its rows as high as
    // the source window's).
    std::pair<int, int> rowPoint(int id, int row, int rowH) {
        auto g = control(id);
        if (!g) return {-1, -1};
        return {g->r.x + 30, g->r.y + 2 + row * rowH + rowH / 2};
    }
};

TEST_P(WatchAccept, BrowseWatchOpensTheWindowAndCloseShutsIt) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(menu("Browse", "Watch"));
    ASSERT_TRUE(waitUntil([&] { return control(IDC_VA_VALUE).has_value(); }, 15000))
        << "no watch window";
    EXPECT_EQ(gui->value("watchrows"), "");
    auto del = control(IDC_VA_DELETE), add = control(IDC_VA_ADD);
    ASSERT_TRUE(del && add);
    EXPECT_FALSE(del->enabled) << "Delete with no entries";
    EXPECT_TRUE(add->enabled);
    screen->grab(bin_ + "/accept-watch-" + testName() + ".png");
    auto close = control(IDC_VIEW_CLOSE);
    ASSERT_TRUE(close);
    screen->click(close->r);
    ASSERT_TRUE(waitUntil([&] { return !control(IDC_VA_VALUE).has_value(); }, 15000));
    ASSERT_TRUE(menu("Browse", "Watch"));
    EXPECT_TRUE(waitUntil([&] { return control(IDC_VA_VALUE).has_value(); }, 15000));
}

// origin double-clicked on main.c line 17 and View Watch: the entry with its
// address; opened, origin.x in Hex takes a typed 1234 that Write in puts
// into the chip; a line number dragged onto the watch window adds the
// line's address.
TEST_P(WatchAccept, AWatchedWordTakesATypedValueAndALineNumberDrops) {
    ASSERT_TRUE(loaded()) << gui->log();
    hwsimtest::Board board(*sim, "T1");
    ASSERT_TRUE(board.poke(0xFB00, "0000"));
    ASSERT_TRUE(menu("Browse", "SourceText"));
    ASSERT_TRUE(waitUntil([&] { return gui->value("srcpc").find("|27|>|") != std::string::npos; }))
        << gui->value("srcpc");
    TextGrid g;
    ASSERT_TRUE(g.parse(gui->value("srcgrid"))) << gui->value("srcgrid");
    ASSERT_GE(17, g.top) << "line 17 scrolled off";
    // "struct point origin;": origin from column 13.
    const Rect word{g.colX(15), g.rowY(17), 0, 0};
    for (int tries = 0; tries < 3 && g.selected != "origin"; ++tries) {
        screen->doubleClick(word);
        waitUntil([&] { return g.parse(gui->value("srcgrid")) && g.selected == "origin"; }, 3000);
    }
    ASSERT_EQ(g.selected, "origin");
    auto watch = inWindow("SourceWindow", kSrcWatch);
    ASSERT_TRUE(watch) << "no View Watch button";
    screen->click(watch->r);
    ASSERT_TRUE(waitUntil([&] { return rows() == "+origin|0xFB00\n"; })) << rows();

    // A double click on the entry opens it.
    const int rowH = g.rowH;
    auto at = [&](int id, int row) {
        const auto p = rowPoint(id, row, rowH);
        return Rect{p.first, p.second, 0, 0};
    };
    screen->doubleClick(at(IDC_VA_NAME, 0));
    ASSERT_TRUE(waitUntil([&] {
        return rows() == "-origin|0xFB00\n   origin.x|0x0000\n   origin.y|0x0000\n";
    })) << rows();
    // origin.x selected, in Hex; its digits replaced by 1234, red until
    // Write in puts them into the chip.
    screen->click(at(IDC_VA_NAME, 1));
    ASSERT_TRUE(menu("View", "Hex"));
    ASSERT_TRUE(waitUntil([&] { return rows().find("   origin.x|0x0000\n") != std::string::npos; }))
        << rows();
    ASSERT_TRUE(typeOver(at(IDC_VA_VALUE, 1), "0x0000", "1234"));
    ASSERT_TRUE(waitUntil([&] {
        auto w = control(IDC_VA_WRITEIN);
        return w && w->enabled;
    })) << "Write in stays disabled";
    EXPECT_EQ(board.peek(0xFB00, 2), "0000") << "written before Write in";
    screen->grab(bin_ + "/accept-watch-edit-" + testName() + ".png");
    screen->click(control(IDC_VA_WRITEIN)->r);
    std::string bytes;
    EXPECT_TRUE(waitUntil([&] { return (bytes = board.peek(0xFB00, 2)) == "3412"; })) << bytes;
    EXPECT_TRUE(waitUntil([&] { return rows().find("   origin.x|0x1234\n") != std::string::npos; }))
        << rows();

    // Side by side, line 28's number dragged from the source window onto the
    // watch list: an entry of the line's address.
    ASSERT_TRUE(menu("Window", "Tile"));
    std::optional<Win> numbers, value;
    ASSERT_TRUE(waitUntil([&] {
        numbers = inWindow("SourceWindow", kSrcNumbers);
        value = control(IDC_VA_VALUE);
        return numbers && value && g.parse(gui->value("srcgrid")) &&
               !numbers->r.contains(value->r) && !value->r.contains(numbers->r);
    }));
    const int y = g.rowY(28);
    ASSERT_TRUE(y > numbers->r.y && y < numbers->r.y + numbers->r.h) << "line 28 not shown";
    screen->drag(numbers->r.cx(), y, value->r.cx(), value->r.cy());
    // Added at the end (the selection is a member): the byte at 0x14.
    EXPECT_TRUE(waitUntil([&] { return rows().find("\n 0x14|0x00\n") != std::string::npos; }))
        << rows();
    screen->grab(bin_ + "/accept-watch-drop-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, WatchAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
