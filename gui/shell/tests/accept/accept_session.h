// The debugger as a person meets it: a private hwsim with a TAPSTICK2 and
// a chip, the sample chips registered, mvxgui started on a private X
// server (with or without a window manager) and driven by keys and clicks.
#pragma once
#include "config/res/config_ids.h"
#include "res/shell_ids.h"

#include <guidrive.h>
#include <hwsimtest.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <win32/dlgids.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace accept {

inline const char* kIdCode = "5A3C1E7B9D2F4A6C8E0B"; // DefaultIdCode of mvxgui.ini

// The run-state pane of a stopped target: the Run-Break time in its short
// form ("12ms 345.6us", "999ns"), its two fixed texts, or "BREAK" when the
// time cannot be read.
inline bool stoppedPane(const std::string& t) {
    static const std::regex time("^[0-9]+(h|m|s|ms|us|ns)( [0-9]+(\\.[0-9]+)?(m|s|ms|us|ns))*$");
    return t == "BREAK" || t == "0.0 msec" || t == "TIMER OVERFLOW" || std::regex_match(t, time);
}

// Command ids of the main frame and the Configuration dialog.
enum {
    kCmdStop = ID_RUN_STOP,
    kCmdGo = ID_RUN_GO,
    kCmdStepIn = ID_RUN_STEPIN,
    kConfChip = IDC_CONF_CHIP,
    kConfAbout = IDC_CONF_ABOUT,
};

// The menu or tool-bar item whose text (without "&", up to a tab) is TEXT.
inline std::optional<guidrive::Item> itemNamed(const std::vector<guidrive::Item>& items,
                                               const std::string& text) {
    for (const guidrive::Item& i : items) {
        std::string t = i.text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        if (t == text || t.rfind(text + "\t", 0) == 0) return i;
    }
    return std::nullopt;
}

class Session : public ::testing::TestWithParam<bool> {
  public:
    void SetUp() override {
        bin_ = hwsimtest::binDir();
        registerChips();
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{board()});
        ASSERT_TRUE(sim->ready());
        screen = std::make_unique<guidrive::Screen>(GetParam());
        ASSERT_TRUE(screen->ready()) << "no X server";
        gui = std::make_unique<guidrive::Gui>(*screen, bin_ + "/mvxgui", startArgs(), guiEnv);
        ASSERT_TRUE(gui->ready()) << gui->log();
    }
    void TearDown() override {
        if (HasFailure() && screen) {
            const std::string png = bin_ + "/accept-" + testName() + ".png";
            screen->grab(png);
            std::fprintf(stderr, "screen: %s\nprogram's output:\n%s\n", png.c_str(),
                         gui ? gui->log().c_str() : "");
        }
        // A program ended by a signal leaves its instance socket and mutex.
        const bool ended = gui && !gui->process().running();
        gui.reset();
        if (!ended)
            for (const std::string& f : rt.leftovers())
                if (f == "mvxgui.instance" || f.rfind("obj/", 0) == 0)
                    unlink((rt.dir() + "/" + f).c_str());
        screen.reset();
        std::string why;
        if (sim) {
            EXPECT_TRUE(sim->stop(&why)) << why;
        }
    }
    // The program's command line (a fixture's project).
    virtual std::vector<std::string> startArgs() { return {}; }
    // The chip on the board: the default set-up's, or the one a test picks.
    static std::string chip() {
        return testName().find("Picked") != std::string::npos ? "df0520" : "df0103";
    }
    static std::string testName() {
        std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : n)
            if (c == '/') c = '_';
        return n;
    }
    // The folder registered as the sample chips' and the board on hwsim;
    // a test of another board gives its own.
    virtual std::string devices() const { return bin_ + "/../devices"; }
    virtual std::string board() const {
        return "tapstick2:instance=T1,chip=" + devices() + "/" + chip() + ".zjq,id=" + kIdCode;
    }
    // The sample chips as the device-file installer registers them.
    void registerChips() {
        const char* reg = std::getenv("MVX_REGISTRY");
        ASSERT_TRUE(reg);
        std::ofstream out(reg, std::ios::app);
        const std::string root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORQ Electronics Tools\\DIDAVO";
        out << "[" << root << "\\ZJQ0.DEV]\n";
        const std::pair<const char*, const char*> chips[] = {
            {"F0103", "df0103"}, {"F0148", "df0148"}, {"F0520", "df0520"}, {"R1021", "dr1021"}};
        for (const auto& [name, file] : chips)
            out << "\"zCX" << name << "\"=sz:\"" << file << ".zjq\"\n";
        out << "[" << root << "\\ZJQ0.PM]\n\"Dev\"=sz:\"Samples\"\n";
        out << "[" << root << "\\Samples]\n\"Dir\"=sz:\"" << devices() << "\"\n";
    }

    // Until no process holds the program's single-instance mutex (its
    // presence byte, 1, of the named object's file), so that a program
    // started next is not taken for a second instance: a helper that an
    // ended program forked can keep the lock a moment longer.
    bool instanceMutexFree(int ms = 30000) {
        const std::string path = rt.dir() + "/obj/Morvex";
        return guidrive::waitUntil(
            [&] {
                const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0) return true;
                struct flock fl {};
                fl.l_type = F_WRLCK;
                fl.l_whence = SEEK_SET;
                fl.l_start = 1;
                fl.l_len = 1;
                const bool free = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
                close(fd);
                return free;
            },
            ms);
    }

    // The Configuration dialog once it is up.
    std::optional<guidrive::Win> configDialog(int ms = 20000) {
        std::optional<guidrive::Win> d;
        if (!guidrive::waitUntil([&] { return (d = gui->top("Configuration")) && d->enabled; },
                                 ms)) {
            for (const guidrive::Win& w : gui->windows())
                if (!w.parent)
                    std::fprintf(stderr, "top-level %s \"%s\" visible=%d enabled=%d\n",
                                 w.cls.c_str(), w.text.c_str(), w.visible, w.enabled);
            return std::nullopt;
        }
        return d;
    }
    // The main frame: the one shown top-level window that no other owns.
    std::optional<guidrive::Win> mainFrame() {
        for (const guidrive::Win& w : gui->windows())
            if (!w.parent && !w.owner && w.visible && w.cls != "#32770") return w;
        return std::nullopt;
    }
    // Picks ITEM from the popup POPUP of FRAME's menu bar by clicks; true
    // once the menu has closed.
    bool pickMenu(const guidrive::Win& frame, const std::string& popup, const std::string& item) {
        auto p = itemNamed(gui->items(frame.hwnd), popup);
        if (!p) return false;
        screen->click(p->r);
        std::vector<guidrive::Item> items;
        if (!guidrive::waitUntil([&] { return !(items = gui->popup()).empty(); })) return false;
        auto it = itemNamed(items, item);
        if (!it) return false;
        screen->click(it->r);
        return guidrive::waitUntil([&] { return gui->popup().empty(); });
    }
    // Clicks OK of the dialog and waits until it is gone and the session is open.
    bool connectWithOk(const guidrive::Win& dlg, int ms = 1000);
    // Clicks About... of DLG; the box once it is enabled and has the keyboard.
    std::optional<guidrive::Win> openAbout(const guidrive::Win& dlg);
    // Clicks the arrow of DLG's chip list; the rows once the list is open.
    std::vector<guidrive::Item> openChipList(const guidrive::Win& dlg);
    // Picks the chip NAME from DLG's chip list by clicks; true once it shows.
    bool pickChip(const guidrive::Win& dlg, const std::string& name);

    // The add-on library at PATH in the program's add-on list.
    static void registerAddon(const std::string& path) {
        const char* reg = std::getenv("MVX_REGISTRY");
        ASSERT_TRUE(reg);
        std::ofstream out(reg, std::ios::app);
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORQ Electronics Tools\\MorvexG\\AddOns]\n"
            << "\"a\"=sz:\"" << path << "\"\n";
    }
    // Pane I (from 1) of the main frame's status bar; "?" when there is none.
    std::string statusPane(int i) {
        const std::string v = gui->value("statusbar");
        size_t at = 0;
        for (int k = 1; k < i; ++k) {
            at = v.find('|', at);
            if (at == std::string::npos) return "?";
            ++at;
        }
        return v.substr(at, v.find('|', at) - at);
    }

    // NAME.prj and its settings file for CHIP, beside the runtime folder;
    // LOADS ends the [Load File] section (e.g. "File1=...\nLoadFilter1=5\n").
    std::string writeProject(const std::string& name, const std::string& chip,
                             const std::string& loads = "") {
        const std::string d = rt.dir() + "/..";
        std::ofstream(d + "/" + name + ".prj") << "[ProjectManager]\nDevice=zCX" << chip << "\n";
        std::ofstream(d + "/" + name + ".pri")
            << "[Project.ID]\nVer=200\nTarget=mvxgui\n[Configuration]\nChip=zCX" << chip
            << "\n"
               "Internal Rom=24KB\nInternal Ram=1024B\nInternal Bank Rom=0KB\n"
               "Internal Extend Ram=0B\nClock=Clock Board\nSub Clock=Clock Board\n"
               "Peripheral Break=OFF\nFirm Clock=System\nTarget=Not Connect\n"
               "Fail Safe Break=0xbffe\nPort=\nNMI=OFF\nTRESET=OFF\nIRESET=OFF\nWAIT=OFF\n"
               "[Mapping]\nCount=0\n[Load File]\nObject=ON\nSymbol=ON\nErase=OFF\n"
            << loads;
        return d + "/" + name + ".prj";
    }
    // TEXT typed into the edit ID of TOP a key at a time, each waited for
    // (a key that did not arrive is pressed again); true once it shows.
    bool typeInto(const guidrive::Win& top, int id, const std::string& text) {
        auto field = gui->control(top, id);
        if (!field) return false;
        screen->click(field->r);
        auto now = [&] {
            auto f = gui->control(top, id);
            return f ? f->text : std::string("\x01");
        };
        for (size_t i = 0; i < text.size(); ++i) {
            const std::string want = text.substr(0, i + 1);
            for (int tries = 0; tries < 3 && now() != want; ++tries) {
                if (now() != text.substr(0, i)) return false;
                screen->type(text.substr(i, 1));
                guidrive::waitUntil([&] { return now() == want; }, 2000);
            }
            if (now() != want) return false;
        }
        return true;
    }
    // The top-level window TITLE once it is up, enabled and active.
    std::optional<guidrive::Win> dialog(const std::string& title) {
        std::optional<guidrive::Win> d;
        if (!guidrive::waitUntil([&] { return (d = gui->top(title)) && d->enabled && d->active; }))
            return std::nullopt;
        return d;
    }
    // The message box showing PHRASE, once it is up, enabled and active: a
    // window manager has mapped it then, and a click reaches it (before, the
    // click falls through to the disabled window below).
    std::optional<guidrive::Win> boxSaying(const std::string& phrase) {
        std::optional<guidrive::Win> box;
        guidrive::waitUntil([&] {
            box.reset();
            for (const guidrive::Win& b : gui->windows()) {
                if (b.parent || !b.visible || !b.enabled || !b.active || b.cls != "#32770")
                    continue;
                for (const guidrive::Win& w : gui->windows())
                    if (w.visible && w.text.find(phrase) != std::string::npos && b.r.contains(w.r))
                        box = b;
            }
            return box.has_value();
        });
        return box;
    }
    // Clicks the button ID of BOX; false without it.
    bool press(const std::optional<guidrive::Win>& box, int id) {
        if (!box) return false;
        auto b = gui->control(*box, id);
        if (!b) return false;
        screen->click(b->r);
        return true;
    }

    // Picks ITEM of the menu POPUP of the main frame, the frame enabled first.
    bool menu(const std::string& popup, const std::string& item) {
        std::optional<guidrive::Win> f;
        if (!guidrive::waitUntil([&] { return (f = mainFrame()) && f->enabled; })) return false;
        return pickMenu(*f, popup, item);
    }
    // The main frame once it is enabled and has the keyboard: where no
    // window manager gives it the keyboard, a click on its status bar does.
    std::optional<guidrive::Win> activeFrame() {
        std::optional<guidrive::Win> f;
        if (!guidrive::waitUntil([&] { return (f = mainFrame()) && f->enabled; })) return f;
        if (f->active) return f;
        if (auto bar = gui->ofClass(*f, "msctls_statusbar32"))
            screen->click(bar->r.x + 4, bar->r.cy());
        if (!guidrive::waitUntil([&] { return (f = mainFrame()) && f->active; }))
            return std::nullopt;
        return f;
    }
    // OK in every message box that comes up within MS.
    void answerBoxes(int ms) {
        guidrive::waitUntil(
            [&] {
                for (const guidrive::Win& w : gui->windows())
                    if (!w.parent && w.visible && w.enabled && w.cls == "#32770")
                        if (auto b = gui->control(w, IDOK)) screen->click(b->r);
                return false;
            },
            ms);
    }
    // The real path of the demo program.
    std::string demo() const {
        char real[PATH_MAX];
        return realpath((bin_ + "/../programs/demo0103.lmf").c_str(), real) ? real : "";
    }

    // The chip's PC.
    uint32_t pc() {
        std::string v;
        return sim->ok("board T1 cpu reg pc", &v) ? uint32_t(std::stoul(v, nullptr, 16))
                                                  : 0xFFFFFFFF;
    }

    hwsimtest::TempRuntime rt;
    // Variables added to the program's environment (set before SetUp).
    std::vector<std::string> guiEnv;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    std::unique_ptr<guidrive::Screen> screen;
    std::unique_ptr<guidrive::Gui> gui;
    std::string bin_;
};

// A session whose project downloads the demo program at the start.
class ProjectDemoSession : public Session {
  public:
    std::vector<std::string> startArgs() override {
        return {writeProject("demo", "F0103", "File1=" + demo() + "\nLoadFilter1=5\n")};
    }
    // The program's symbols known once the project's download is done,
    // the frame with the keyboard.
    bool loaded() {
        if (!guidrive::waitUntil([&] { return gui->value("main") == "10"; })) return false;
        return (frame = activeFrame()).has_value();
    }
    std::optional<guidrive::Win> frame;
};

inline bool Session::connectWithOk(const guidrive::Win& dlg, int ms) {
    auto ok = gui->control(dlg, IDOK);
    if (!ok) return false;
    screen->click(ok->r);
    // Gone, with the frame enabled again and the session's run buttons on.
    return guidrive::waitUntil([&] { return !gui->top("Configuration"); }, ms) &&
           guidrive::waitUntil(
               [&] {
                   auto f = mainFrame();
                   return f && f->enabled;
               },
               ms);
}

inline std::optional<guidrive::Win> Session::openAbout(const guidrive::Win& dlg) {
    auto about = gui->control(dlg, kConfAbout);
    if (!about) return std::nullopt;
    screen->click(about->r);
    std::optional<guidrive::Win> box;
    if (!guidrive::waitUntil(
            [&] { return (box = gui->top("About")) && box->enabled && box->active; }))
        return std::nullopt;
    return box;
}

inline std::vector<guidrive::Item> Session::openChipList(const guidrive::Win& dlg) {
    auto chipBox = gui->control(dlg, kConfChip);
    if (!chipBox || !chipBox->enabled) return {};
    screen->click(chipBox->r.x + chipBox->r.w - 6, chipBox->r.cy());
    std::vector<guidrive::Item> rows;
    guidrive::waitUntil([&] { return !(rows = gui->popup()).empty(); });
    return rows;
}

inline bool Session::pickChip(const guidrive::Win& dlg, const std::string& name) {
    auto row = itemNamed(openChipList(dlg), name);
    if (!row) return false;
    screen->click(row->r);
    return guidrive::waitUntil([&] {
        auto c = gui->control(dlg, kConfChip);
        return c && c->text == name && gui->popup().empty();
    });
}

} // namespace accept
