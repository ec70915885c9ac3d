// The coverage windows as a person meets them: mvxgui and a private hwsim
// ORBPOD (df0520) as processes on a private X server, demo0520 downloaded
// by the project. Measuring switched on from the Option menu, Go stops at an
// Execution break on util.c#9 (a test add-on sets it; the event windows are
// not built yet. On this chip model the program reaches neither util.c#10,
// 0x47, inside the instruction at 0x46, nor anything after: Go runs on);
// Browse > Coverage shows hwsim's cell words, Save As writes them, Code
// Coverage lists the functions and Coverage Clear empties it all.
#include "pod_accept.h"
#include "res/filedlg_ids.h"
#include "res/trace_ids.h"

namespace accept {
namespace {

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

class CoverageAccept : public PodAccept {
  public:
    // The cell character of ADDRESS as hwsim's cell words give it: bit 0
    // read (0x400000), 1 written (0x600000), 2 executed (0x200000), + 4a.
    char cellChar(uint32_t address) {
        const int code = (word(0x400000 + 4 * address) & 1) |
                         (word(0x600000 + 4 * address) & 1) << 1 |
                         (word(0x200000 + 4 * address) & 1) << 2;
        return ".RWAX$#%"[code];
    }
    // The line of 16 cells from FIRST as the window lays it out: cell c at
    // column 2c + c/4.
    std::string expectedLine(uint32_t first) {
        std::string s(34, ' ');
        for (int c = 0; c < 16; ++c)
            s[size_t(2 * c + c / 4)] = cellChar(first + uint32_t(c));
        return trimRight(s);
    }
    // The Active coverage window's caret line: title, unit, caret address, text.
    struct CaretLine {
        std::string title, unit, address, text;
    };
    CaretLine caretLine() {
        std::string v = gui->value("covline");
        CaretLine l;
        std::string* parts[] = {&l.title, &l.unit, &l.address, &l.text};
        size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t bar = i < 3 ? v.find('|', at) : std::string::npos;
            *parts[i] = v.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        l.text = trimRight(l.text);
        return l;
    }
    // The caret line once its address is ADDRESS.
    std::optional<CaretLine> lineAt(const std::string& address) {
        CaretLine l;
        if (!waitUntil([&] { return (l = caretLine()).address == address; }, 10000))
            return std::nullopt;
        return l;
    }
};

TEST_P(CoverageAccept, MeasuredCellsSaveCodeCoverageAndClear) {
    ASSERT_TRUE(loaded()) << gui->log();
    // Measuring on (the session starts with it off), the break armed.
    ASSERT_TRUE(subMenu("Option", "Coverage", "Coverage"));
    ASSERT_TRUE(runToTheBreak());

    // demo0520 writes nothing before the break: total's cell marked written
    // by hwsim.
    ASSERT_TRUE(sim->ok("board T1 covset FC08 FC08 2"));
    // Browse > Coverage: the 1-byte window at 0, its cells hwsim's words.
    ASSERT_TRUE(menu("Browse", "Coverage"));
    auto l0 = lineAt("0");
    ASSERT_TRUE(l0) << gui->value("covline");
    EXPECT_EQ(l0->unit, "1");
    EXPECT_EQ(l0->text, expectedLine(0));
    screen->key("Down");
    auto l1 = lineAt("10");
    ASSERT_TRUE(l1) << gui->value("covline");
    EXPECT_EQ(l1->text, expectedLine(0x10));
    EXPECT_EQ(l1->text.substr(0, 1), "X") << "main's first byte executed";
    const std::string line1 = l1->text;
    // Move to total's line: "W" on it.
    screen->key("ctrl+j");
    auto move = dialog("Coverage");
    ASSERT_TRUE(move);
    // The proposal selected in the field: emptied first.
    auto to = gui->control(*move, IDC_CVMV_TO);
    ASSERT_TRUE(to);
    auto emptied = [&] {
        auto c = gui->control(*move, IDC_CVMV_TO);
        return c && c->text.empty();
    };
    // A key lost under load leaves part of the text: the field is emptied again.
    for (int tries = 0; tries < 3 && !emptied(); ++tries) {
        screen->click(to->r);
        screen->key("End");
        // A BackSpace a character: a lost shift+Home left all but one.
        auto c = gui->control(*move, IDC_CVMV_TO);
        for (size_t i = c ? c->text.size() : 0; i > 0; --i)
            screen->key("BackSpace");
        waitUntil(emptied, 3000);
    }
    ASSERT_TRUE(emptied()) << gui->control(*move, IDC_CVMV_TO)->text;
    ASSERT_TRUE(typeInto(*move, IDC_CVMV_TO, "0xFC08"));
    ASSERT_TRUE(press(move, IDOK));
    auto lt = lineAt("FC08");
    ASSERT_TRUE(lt) << gui->value("covline");
    EXPECT_EQ(lt->text, expectedLine(0xFC00));
    const char t = lt->text.size() > 18 ? lt->text[18] : '?';
    EXPECT_TRUE(t == 'W' || t == 'A') << lt->text;
    screen->grab(bin_ + "/accept-coverage-" + testName() + ".png");

    // File > Save As of 0-0x1F.
    save_ = tmp_ + "/cov-accept.txt";
    unlink(save_.c_str());
    ASSERT_TRUE(menu("File", "Save As..."));
    auto dlg = dialog("Save As");
    ASSERT_TRUE(dlg);
    auto specify = gui->control(*dlg, IDC_FDLG_SPECIFY);
    ASSERT_TRUE(specify);
    screen->click(specify->r);
    ASSERT_TRUE(waitUntil([&] {
        auto e = gui->control(*dlg, IDC_FDLG_START);
        return e && e->enabled;
    }));
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_START, "0"));
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_END, "1F"));
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_NAME, save_));
    ASSERT_TRUE(press(dlg, IDOK));
    ASSERT_TRUE(waitUntil([&] { return slurp(save_).find("0010: ") != std::string::npos; }))
        << slurp(save_);
    std::istringstream saved(slurp(save_));
    std::string head, s0, s1, rest;
    std::getline(saved, head);
    std::getline(saved, s0);
    std::getline(saved, s1);
    EXPECT_EQ(trimRight(head), "[Coverage]");
    EXPECT_EQ(trimRight(s0), trimRight("0000: " + l0->text));
    EXPECT_EQ(trimRight(s1), trimRight("0010: " + line1));
    EXPECT_FALSE(std::getline(saved, rest) && !trimRight(rest).empty()) << rest;

    // Browse > Code Coverage: main and add with their fetch counts.
    ASSERT_TRUE(menu("Browse", "Code Coverage"));
    std::string rows;
    ASSERT_TRUE(waitUntil([&] {
        return (rows = gui->value("ccvrows")).find("|") != std::string::npos;
    })) << rows;
    int fetchMain = 0, fetchAdd = 0;
    for (uint32_t a = 0x10; a < 0x30; ++a)
        fetchMain += (word(0x200000 + 4 * a) & 1);
    for (uint32_t a = 0x40; a < 0x4A; ++a)
        fetchAdd += (word(0x200000 + 4 * a) & 1);
    auto pct = [](int fetched, int size) {
        char t[16];
        std::snprintf(t, sizeof t, "%3.1f", double(fetched) / size * 100.0);
        return std::string(t);
    };
    char total[16];
    std::snprintf(total, sizeof total, "%3.1f", double(fetchMain + fetchAdd) / 42 * 100.0);
    const std::string want = std::string(total) + "|main, main.c, 0x10, 32, " +
                             std::to_string(fetchMain) + ", " + pct(fetchMain, 32) +
                             "|add, util.c, 0x40, 10, " + std::to_string(fetchAdd) + ", " +
                             pct(fetchAdd, 10);
    EXPECT_EQ(rows, want);
    EXPECT_GT(fetchMain, 0);
    EXPECT_GT(fetchAdd, 0);

    // Option > Coverage > Coverage Clear: "." everywhere.
    ASSERT_TRUE(subMenu("Option", "Coverage", "Coverage Clear"));
    EXPECT_TRUE(waitUntil([&] {
        const std::string v = gui->value("covline");
        const std::string text = v.substr(v.rfind('|') + 1);
        return trimRight(text) == ". . . .  . . . .  . . . .  . . . .";
    })) << gui->value("covline");
    EXPECT_EQ(expectedLine(0x10), ". . . .  . . . .  . . . .  . . . .");
}

INSTANTIATE_TEST_SUITE_P(Wm, CoverageAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
