// The coverage windows as a person meets them: mvxgui and a private hwsim
// ORBPOD (df0520) as processes on a private X server, demo0520 downloaded
// by the project. Measuring switched on from the Option menu, Go stops at an
// Execution break on util.c#9 (a test add-on sets it; the event windows are
// not built yet. On this chip model the program reaches neither util.c#10,
// 0x47, inside the instruction at 0x46, nor anything after: Go runs on);
// Browse > Coverage shows hwsim's cell words, Save As writes them, Code
// Coverage lists the functions and Coverage Clear empties it all.
#include "accept_session.h"
#include "res/filedlg_ids.h"
#include "res/trace_ids.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace accept {
namespace {

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;


std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

class CoverageAccept : public Session {
  public:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        ASSERT_TRUE(tmp);
        tmp_ = tmp;
        log_ = tmp_ + "/brkaddon.log";
        unlink(log_.c_str());
        registerAddon(hwsimtest::binDir() + "/addon-tests/events/brkaddon.so");
        if (HasFatalFailure()) return;
        guiEnv = {"MVX_BRKADDON_CMD=" + std::to_string(ID_OPT_DEBUGGER), "MVX_BRKADDON_LOG=" + log_,
                  "MVX_BRKADDON_ADDR=util.c#9"};
        // Session::SetUp with the emulator's target board powered (bit 6 of
        // its status word) before the program starts.
        bin_ = hwsimtest::binDir();
        registerChips();
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{board()});
        ASSERT_TRUE(sim->ready());
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "board T1 status %x", unsigned(word(0x8000008) | 0x40));
        ASSERT_TRUE(sim->ok(cmd));
        screen = std::make_unique<guidrive::Screen>(GetParam());
        ASSERT_TRUE(screen->ready()) << "no X server";
        gui = std::make_unique<guidrive::Gui>(*screen, bin_ + "/mvxgui", startArgs(), guiEnv);
        ASSERT_TRUE(gui->ready()) << gui->log();
    }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "add-on log:\n%s\n", slurp(log_).c_str());
        Session::TearDown();
        unlink(save_.c_str());
    }
    std::string board() const override {
        return "orbpod:instance=T1,chip=" + devices() + "/df0520.zjq";
    }
    std::string demo() const {
        char real[PATH_MAX];
        return realpath((bin_ + "/../programs/demo0520.lmf").c_str(), real) ? real : "";
    }
    // F0520's project downloading demo0520 at the start; without a Target
    // key the target's connection follows its power, as the board reports it.
    std::vector<std::string> startArgs() override {
        const std::string d = rt.dir() + "/..";
        std::ofstream(d + "/cov.prj") << "[ProjectManager]\nDevice=zCXF0520\n";
        std::ofstream(d + "/cov.pri")
            << "[Project.ID]\nVer=200\nTarget=mvxgui\n[Configuration]\nChip=zCXF0520\n"
               "Internal Rom=32KB\nInternal Ram=1024B\nInternal Bank Rom=0KB\n"
               "Internal Extend Ram=0B\nClock=Clock Board\nSub Clock=Clock Board\n"
               "Peripheral Break=OFF\nFirm Clock=System\n"
               "Fail Safe Break=0xbffe\nPort=\nNMI=OFF\nTRESET=OFF\nIRESET=OFF\nWAIT=OFF\n"
               "[Mapping]\nCount=0\n[Load File]\nObject=ON\nSymbol=ON\nErase=OFF\n"
            << "File1=" << demo() << "\nLoadFilter1=5\n";
        return {d + "/cov.prj"};
    }
    uint32_t word(uint32_t address) {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "board T1 word %x", unsigned(address));
        std::string v;
        return sim->ok(cmd, &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xDEADBEEF;
    }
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
    std::string logged(const std::string& prefix) {
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);)
            if (l.rfind(prefix, 0) == 0) return l;
        return "";
    }
    // The frame once demo0520's symbols are known (a chip warning answered
    // when one comes).
    bool loaded() {
        const auto box = boxSaying("different from kind(Chip)");
        if (box) press(box, IDOK);
        return waitUntil([&] {
            auto f = mainFrame();
            return gui->value("main") == "10" && f && f->enabled && (frame = f)->active;
        });
    }
    bool menu(const std::string& popup, const std::string& item) {
        waitUntil([&] {
            auto f = mainFrame();
            return f && (frame = f)->active;
        });
        return pickMenu(*frame, popup, item);
    }
    // POPUP > SUB > ITEM of the frame's menu by clicks.
    bool subMenu(const std::string& popup, const std::string& sub, const std::string& item) {
        waitUntil([&] {
            auto f = mainFrame();
            return f && (frame = f)->active;
        });
        auto p = itemNamed(gui->items(frame->hwnd), popup);
        if (!p) return false;
        std::vector<Item> items;
        for (int tries = 0; tries < 3 && !itemNamed(items, sub); ++tries) {
            if (!items.empty()) screen->key("Escape");
            waitUntil([&] { return gui->popup().empty(); }, 3000);
            screen->click(p->r);
            waitUntil([&] { return itemNamed(items = gui->popup(), sub).has_value(); }, 5000);
        }
        auto dump = [&](const char* why) {
            std::string t;
            for (const Item& i : items)
                t += " [" + i.text + (i.enabled ? "" : " (grey)") + "]";
            ADD_FAILURE() << why << ":" << t;
            screen->key("Escape");
            screen->key("Escape");
            return false;
        };
        if (!waitUntil([&] { return itemNamed(items = gui->popup(), sub).has_value(); }, 5000))
            return dump("no submenu item");
        // The submenu once it is the popup on top: until then the parent is,
        // and it may have an entry of ITEM's name (Option > Coverage > Coverage).
        auto texts = [](const std::vector<Item>& v) {
            std::vector<std::string> t;
            for (const Item& i : v)
                t.push_back(i.text);
            return t;
        };
        const std::vector<std::string> parent = texts(items);
        screen->click(itemNamed(items, sub)->r);
        if (!waitUntil(
                [&] {
                    items = gui->popup();
                    return texts(items) != parent && itemNamed(items, item).has_value();
                },
                5000))
            return dump("no item");
        auto it = itemNamed(items, item);
        if (!it->enabled) return dump("greyed");
        screen->click(it->r);
        return waitUntil([&] { return gui->popup().empty(); });
    }
    bool arm() {
        if (!menu("Option", "Debugger Option...")) return false;
        waitUntil([&] { return !logged("armed").empty() || !logged("failed").empty(); });
        return !logged("armed").empty();
    }
    bool stoppedAtTheBreak() {
        return waitUntil([&] {
            return statusPane(5) == "BREAK" && statusPane(6).find("AddonEvt") != std::string::npos;
        });
    }
    // The caret line once its address is ADDRESS.
    std::optional<CaretLine> lineAt(const std::string& address) {
        CaretLine l;
        if (!waitUntil([&] { return (l = caretLine()).address == address; }, 10000))
            return std::nullopt;
        return l;
    }

    std::optional<Win> frame;
    std::string tmp_, log_, save_;
};

TEST_P(CoverageAccept, MeasuredCellsSaveCodeCoverageAndClear) {
    ASSERT_TRUE(loaded()) << gui->log();
    // Measuring on (the session starts with it off), the break armed.
    ASSERT_TRUE(subMenu("Option", "Coverage", "Coverage"));
    ASSERT_TRUE(arm()) << slurp(log_);
    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return statusPane(4) == "RESET"; })) << gui->value("statusbar");
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(stoppedAtTheBreak()) << gui->value("statusbar");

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
    screen->click(to->r);
    screen->key("End");
    screen->key("shift+Home");
    screen->key("BackSpace");
    ASSERT_TRUE(waitUntil([&] {
        auto c = gui->control(*move, IDC_CVMV_TO);
        return c && c->text.empty();
    })) << gui->control(*move, IDC_CVMV_TO)->text;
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
    ASSERT_TRUE(waitUntil([&] { return (rows = gui->value("ccvrows")).find("|") != std::string::npos; }))
        << rows;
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
