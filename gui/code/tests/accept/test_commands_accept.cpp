// The source window's commands and the small dialogs as a person uses
// them: mvxgui and a private hwsim as processes on a private X server;
// Ctrl+F9 on a line, the data tip over a selected variable, View >
// Symbol... and Edit > DMM... by keys and clicks.
#include "code_session.h"

#include "../../res/code_ids.h"

#include <cctype>
#include <string>
#include <vector>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class CommandsAccept : public CodeSession {
  public:
    // The memory window's "DMM..." on the adapter needs its extended function.
    std::vector<std::string> startArgs() override {
        return {
            writeProject("demo", "F0103",
                         "CPU Reset=ON\n[Extended Option]\nUse TAPSTICK Extended Function=ON\n")};
    }
    // Connects, downloads the demo and waits for the PC's line.
    void downloadDemo() {
        connectAndDownloadDemo();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(waitUntil(
            [&] {
                answerBoxes(200);
                return gui->value("srcpc") == "Source (main.c)|27|>|    int i;";
            },
            30000))
            << gui->value("srcpc");
    }
    // Keys to the frame once it has the keyboard.
    void keys(const char* keys) {
        EXPECT_TRUE(waitUntil([&] {
            auto f = mainFrame();
            return f && f->active;
        }));
        screen->key(keys);
    }
    int caretRow() {
        const std::string v = gui->value("srccaret");
        return v.empty() ? -1 : std::stoi(v.substr(0, v.find('|')));
    }
    // The source window's text grid.
    std::optional<Win> textGrid() {
        const std::vector<Win> all = gui->windows();
        auto inSource = [&](const Win* w) {
            for (int depth = 0; w && depth < 16; ++depth) {
                if (w->cls == "SourceWindow") return true;
                const Win* up = nullptr;
                for (const Win& x : all)
                    if (x.hwnd == w->parent) up = &x;
                w = up;
            }
            return false;
        };
        for (const Win& w : all)
            if (w.id == IDC_SRC_TEXT && w.visible && inSource(&w)) return w;
        return std::nullopt;
    }
    // The caret on LINE: a click on the first row, then Down or Up a key
    // at a time, each waited for.
    void caretTo(int line) {
        auto text = textGrid();
        ASSERT_TRUE(text);
        screen->click(text->r.x + 40, text->r.y + 3);
        screen->move(text->r.x + 40, text->r.y - 30);
        ASSERT_TRUE(waitUntil([&] { return caretRow() >= 0; }, 5000));
        for (int tries = 0; tries < 60 && caretRow() != line; ++tries) {
            const int was = caretRow();
            ASSERT_GE(was, 0) << "the caret is gone";
            keys(was < line ? "Down" : "Up");
            waitUntil([&] { return caretRow() != was; }, 1000);
        }
        ASSERT_EQ(caretRow(), line);
    }
    // The in-place edit of the text grid that shows TEXT.
    std::optional<Win> caretField(const std::string& text) {
        auto grid = textGrid();
        if (!grid) return std::nullopt;
        for (const Win& w : gui->windows())
            if (w.parent == grid->hwnd && w.visible && w.text == text) return w;
        return std::nullopt;
    }
};

// Ctrl+F9 on line 29 makes 0x0016 the PC: the PC row moves there. Then
// "ticks" selected on line 33 and the mouse resting on it shows the data tip.
TEST_P(CommandsAccept, ChangePcAndTheDataTip) {
    downloadDemo();
    if (HasFatalFailure()) return;
    caretTo(29);
    if (HasFatalFailure()) return;
    keys("ctrl+F9");
    EXPECT_TRUE(
        waitUntil([&] { return gui->value("srcpc").find("|29|>|") != std::string::npos; }, 10000))
        << gui->value("srcpc");
    EXPECT_EQ(gui->value("stoppc"), "16");

    // "ticks" selected on line 33.
    caretTo(33);
    if (HasFatalFailure()) return;
    keys("Home");
    for (int i = 0; i < 4; ++i)
        keys("Right");
    for (int i = 0; i < 5; ++i)
        keys("shift+Right");
    std::optional<Win> field;
    ASSERT_TRUE(waitUntil(
        [&] { return (field = caretField("    ticks = clamp(sum);")).has_value(); }, 5000))
        << "no field on line 33";
    // The pointer comes to rest on the field: the tip comes after a second.
    screen->move(field->r.x + 20, field->r.cy());
    screen->move(field->r.x + 21, field->r.cy());
    ASSERT_TRUE(waitUntil([&] { return !gui->value("srctip").empty(); }, 10000)) << "no data tip";
    EXPECT_EQ(gui->value("srctip"), "0x0000") << "ticks after the download";
    screen->grab(bin_ + "/accept-src-datatip-" + testName() + ".png");
    // It closes by itself.
    EXPECT_TRUE(waitUntil([&] { return gui->value("srctip").empty(); }, 15000));
}

// View > Symbol... converts "ticks" in the four radices; the memory
// window's "DMM..." writes a word at its caret that the chip then holds.
TEST_P(CommandsAccept, SymbolAndDmmDialogs) {
    downloadDemo();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(menu("View", "Symbol..."));
    auto sym = dialog("Symbol To Address");
    ASSERT_TRUE(sym) << "no Symbol To Address dialog";
    ASSERT_TRUE(typeInto(*sym, IDC_SYM_TEXT, "ticks"));
    ASSERT_TRUE(press(sym, IDOK));
    auto result = [&] {
        auto r = gui->control(*sym, IDC_SYM_RESULT);
        return r ? r->text : std::string();
    };
    EXPECT_TRUE(waitUntil([&] { return result() == "0xfc06"; }, 10000)) << result();
    const std::pair<int, const char*> radices[] = {
        {IDC_SYM_DEC, "64518"}, {IDC_SYM_OCT, "176006"}, {IDC_SYM_BIN, "1111110000000110"}};
    for (const auto& [id, want] : radices) {
        ASSERT_TRUE(press(sym, id));
        EXPECT_TRUE(waitUntil([&] { return result() == want; }, 10000)) << result();
    }
    ASSERT_TRUE(press(sym, IDCANCEL));
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Symbol To Address"); }, 10000));

    // The memory window's "DMM..." opens the dialog on its caret address.
    ASSERT_TRUE(menu("Browse", "Memory"));
    ASSERT_TRUE(waitUntil([&] { return memField(0) == "Memory"; }, 20000)) << gui->value("memrow");
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    auto data = gui->control(*frame, 122);
    ASSERT_TRUE(data) << "no data grid";
    screen->click(data->r.x + 4, data->r.y + 4);
    // The caret leaves FF00 (where the window opened) for the clicked row.
    ASSERT_TRUE(waitUntil([&] { return memField(1).size() == 4 && memField(1) != "FF00"; }, 10000))
        << gui->value("memrow");
    std::string at = memField(1);
    for (char& c : at)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto button = gui->control(*frame, 2191);
    ASSERT_TRUE(button) << "no DMM... button";
    screen->click(button->r);
    auto dmm = dialog("DMM");
    ASSERT_TRUE(dmm) << "no DMM dialog";
    auto addr = gui->control(*dmm, IDC_DMM_ADDR);
    ASSERT_TRUE(addr);
    EXPECT_EQ(addr->text, "0x" + at);
    // "Word" clicked until it shows its check: a click may come before
    // the dialog takes input.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto word = gui->control(*dmm, IDC_DMM_WORD);
            if (word && word->checked) return true;
            if (word) screen->click(word->r);
            return false;
        },
        10000))
        << "Word never checked";
    ASSERT_TRUE(typeInto(*dmm, IDC_DMM_DATA, "1234"));
    ASSERT_TRUE(press(dmm, IDC_DMM_SET));
    std::string bytes;
    EXPECT_TRUE(waitUntil(
        [&] { return sim->ok("board T1 peek " + at + " 2", &bytes) && bytes == "3412"; }, 10000))
        << bytes;
    screen->grab(bin_ + "/accept-dmm-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, CommandsAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
