// scripts/run.sh as a new user starts it on a fresh clone, on a private X
// server: the script itself in a tree of this build whose set-up and build
// steps are done (stand-ins that only note the build's end), with a private
// data folder, registry and runtime folder; the hwsim it starts is asked
// what the chip holds. Keys and clicks as a person gives them.
#include "accept_session.h"

#include <hwsimctl.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace accept {
namespace {

namespace fs = std::filesystem;
using guidrive::Item;
using guidrive::Win;
using guidrive::waitUntil;

// The source window's PC row as the probe gives it at main's first line.
const char* const kAtMain = "Source (main.c)|27|>|    int i;";
// The source window's text grid.
constexpr int IDC_SRC_TEXT_GRID = 113;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

class RunSample : public ::testing::TestWithParam<bool> {
  public:
    void SetUp() override {
        root_ = mvx_test_temp_dir("runsample");
        ASSERT_FALSE(root_.empty());
        clone_ = root_ + "/clone";
        data_ = root_ + "/data";
        rt_ = root_ + "/run";
        built_ = root_ + "/built";
        makeClone();
        screen = std::make_unique<guidrive::Screen>(GetParam());
        ASSERT_TRUE(screen->ready()) << "no X server";
    }
    void TearDown() override {
        if (HasFailure() && screen && gui) {
            const std::string png = std::string(MVX_BIN_DIR) + "/accept-runsh-" + name() + ".png";
            screen->grab(png);
            std::fprintf(stderr, "screen: %s\nrun.sh's output:\n%s\n", png.c_str(),
                         gui->log().c_str());
        }
        end();
        screen.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }

    // A fresh clone as far as run.sh sees one: its own scripts and the
    // installer's script, and a build folder whose products are this
    // build's. Setting up and building are done; the build step notes when
    // it ended.
    void makeClone() {
        const std::string src = mvx_test_paths_detail::path("", true);
        const std::string bin = MVX_BIN_DIR;
        const std::string build = bin.substr(0, bin.rfind('/'));
        fs::create_directories(clone_ + "/scripts");
        fs::create_directories(clone_ + "/installers/devsetup");
        fs::create_directories(clone_ + "/build");
        fs::create_symlink(src + "/scripts/run.sh", clone_ + "/scripts/run.sh");
        fs::create_symlink(src + "/installers/devsetup/register_samples.sh",
                           clone_ + "/installers/devsetup/register_samples.sh");
        writeScript(clone_ + "/scripts/setup.sh", "");
        writeScript(clone_ + "/scripts/build.sh", "[ \"$1\" = compile ] && touch '" + built_ + "'\n");
        for (const char* d : {"bin", "devices"})
            fs::create_symlink(build + "/" + d, clone_ + "/build/" + d);
        // The demo a copy, so that a test can make it newer.
        fs::create_directories(clone_ + "/build/programs");
        for (const auto& e : fs::directory_iterator(build + "/programs")) {
            const fs::path to = clone_ + "/build/programs/" + e.path().filename().string();
            if (e.path().filename() == "demo0103.lmf")
                fs::copy_file(e.path(), to);
            else
                fs::create_symlink(e.path(), to);
        }
        std::ofstream(clone_ + "/build/build.ninja");
        std::ofstream(clone_ + "/build/.run-setup");
    }
    // Every entry of the clone's tree (symbolic links not followed).
    std::set<std::string> cloneEntries() const {
        std::set<std::string> out;
        for (auto it = fs::recursive_directory_iterator(clone_); it != fs::recursive_directory_iterator(); ++it)
            out.insert(it->path().string().substr(clone_.size()));
        return out;
    }

    // run.sh started with ARGS.
    void start(const std::vector<std::string>& args = {}) {
        unlink(built_.c_str());
        gui = std::make_unique<guidrive::Gui>(
            *screen, clone_ + "/scripts/run.sh", args,
            std::vector<std::string>{"XDG_DATA_HOME=" + data_, "MVX_RUNTIME_DIR=" + rt_,
                                     "MVX_REGISTRY=" + root_ + "/registry.ini"});
    }
    // Ends what run.sh started, its whole process group, when it still runs.
    void end() {
        if (!gui) return;
        const pid_t pid = gui->process().pid();
        if (gui->process().running()) {
            ::kill(-pid, SIGTERM);
            if (!gui->process().waitExit(10000)) ::kill(-pid, SIGKILL);
        }
        gui.reset();
        sim_.reset();
    }
    // The hwsim that run.sh started, through its control socket.
    bool sim(const std::string& cmd, std::string* rest = nullptr) {
        if (!sim_) {
            sim_ = std::make_unique<hwsim::HwsimCtl>();
            if (!sim_->connect(rt_)) {
                sim_.reset();
                return false;
            }
        }
        return sim_->ok(cmd, rest);
    }
    // The instance name of the one board.
    std::string board() {
        std::string list;
        if (!sim("list", &list)) return {};
        std::istringstream s(list);
        std::string inst;
        s >> inst;
        return inst;
    }
    std::optional<Win> mainFrame() {
        for (const Win& w : gui->windows())
            if (!w.parent && !w.owner && w.visible && w.cls != "#32770") return w;
        return std::nullopt;
    }
    // The dialogs and message boxes the debugger shows, "" when none; the
    // download's progress window, which closes itself, does not count.
    // (Before the debugger the device-file installer answers the probe.)
    std::string dialogs() {
        std::string s;
        const std::vector<Win> all = gui->windows();
        const bool debugger = std::any_of(all.begin(), all.end(), [](const Win& w) {
            return !w.parent && w.text.rfind("Morvex", 0) == 0;
        });
        for (const Win& w : all)
            if (debugger && !w.parent && w.visible && w.cls == "#32770" && w.text != "Download")
                s += "\"" + w.text + "\" ";
        return s;
    }
    std::string statusPane(int i) {
        std::stringstream v(gui->value("statusbar"));
        std::string pane;
        for (int k = 0; k < i && std::getline(v, pane, '|'); ++k) {
        }
        return pane;
    }
    std::string srcpc() { return gui->value("srcpc"); }
    // The MDI windows of class CLS that are shown.
    int shown(const std::string& cls) {
        int n = 0;
        for (const Win& w : gui->windows())
            if (w.visible && w.cls == cls) ++n;
        return n;
    }
    // W is a window of class CLS or inside one.
    static bool inside(const std::vector<Win>& all, const Win* w, const std::string& cls) {
        for (int depth = 0; w && depth < 16; ++depth) {
            if (w->cls == cls) return true;
            const Win* up = nullptr;
            for (const Win& x : all)
                if (x.hwnd == w->parent) up = &x;
            w = up;
        }
        return false;
    }
    // The keyboard is in a window of class CLS (or a window inside it).
    bool focusIn(const std::string& cls) {
        const std::vector<Win> all = gui->windows();
        const Win* w = nullptr;
        for (const Win& x : all)
            if (x.focus) w = &x;
        return inside(all, w, cls);
    }
    // The session as run.sh opens it: the four windows, the source window
    // at main's first line with the keyboard, the stop in the status bar.
    bool sessionShown() {
        auto f = mainFrame();
        return f && f->enabled && f->active && srcpc() == kAtMain && focusIn("SourceWindow") &&
               stoppedPane(statusPane(5)) && shown("SourceWindow") == 1 &&
               shown("DisAssembleWindow") == 1 && shown("RegisterMainWindow") == 1 &&
               shown("MemoryWindow") == 1;
    }
    // Keys to the main frame once it is active.
    void press(const char* keys) {
        EXPECT_TRUE(waitUntil([&] {
            auto f = mainFrame();
            return f && f->active;
        }));
        screen->key(keys);
    }
    // File > Exit by clicks, the save question answered with the button
    // ANSWER; true once run.sh ended with 0.
    bool exitByMenu(int answer) {
        auto f = mainFrame();
        if (!f) return false;
        auto file = itemNamed(gui->items(f->hwnd), "File");
        if (!file) return false;
        screen->click(file->r);
        std::vector<Item> items;
        if (!waitUntil([&] { return !(items = gui->popup()).empty(); })) return false;
        auto exit = itemNamed(items, "Exit");
        if (!exit) return false;
        screen->click(exit->r);
        std::optional<Win> box;
        if (!waitUntil([&] {
                for (const Win& w : gui->windows())
                    if (!w.parent && w.visible && w.enabled && w.cls == "#32770") box = w;
                return box.has_value();
            }))
            return false;
        auto b = gui->control(*box, answer);
        if (!b) return false;
        screen->click(b->r);
        int status = 0;
        return gui->process().waitExit(15000, &status) && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
    std::string name() const {
        std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : n)
            if (c == '/') c = '_';
        return n;
    }

    std::unique_ptr<guidrive::Screen> screen;
    std::unique_ptr<guidrive::Gui> gui;
    std::string root_, clone_, data_, rt_, built_;
    std::unique_ptr<hwsim::HwsimCtl> sim_;
};

// The first run opens the sample session without a dialog; F8 steps, F9
// on a later line and F5 stop there; File > Exit ends; the second run opens
// the same session from the same project; after the build made a newer demo
// the project is generated anew.
TEST_P(RunSample, OpensTheSampleSessionStepsBreaksAndOpensItAgain) {
    const std::set<std::string> before = cloneEntries();
    start();
    ASSERT_TRUE(gui->ready()) << gui->log();
    std::string seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (seen.empty()) seen = dialogs();
            return sessionShown();
        },
        60000))
        << srcpc() << " / " << gui->value("statusbar") << " / " << dialogs() << " / "
        << focusIn("SourceWindow") << shown("DisAssembleWindow") << shown("MemoryWindow")
        << shown("RegisterMainWindow");
    const auto shownAt = std::chrono::system_clock::now();
    EXPECT_EQ(seen, "") << "a dialog came up";
    EXPECT_EQ(dialogs(), "");
    // From the build's end (the stand-in's note) to the session.
    struct stat st {};
    ASSERT_EQ(stat(built_.c_str(), &st), 0) << "run.sh did not build";
    const auto builtAt = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    const double seconds = std::chrono::duration<double>(shownAt - builtAt).count();
    std::fprintf(stderr, "the session showed %.2f s after the build's end\n", seconds);
    // About 1-1.5 s on a quiet machine; the bound only catches a start that
    // hangs or waits for something, as the suite's parallel load stretches it.
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(statusPane(1), "main.c#27");
    EXPECT_EQ(statusPane(2), "main");
    EXPECT_EQ(statusPane(3), "0010");
    // The chip holds the demo's code.
    const std::string inst = board();
    ASSERT_FALSE(inst.empty());
    std::string code;
    ASSERT_TRUE(sim("board " + inst + " peek 10 8", &code));
    EXPECT_EQ(code, "7f1000a100160000");

    // The project is the data folder's; the clone's tree is as it was.
    const std::string prj = data_ + "/mvx/sample/demo0103.prj";
    EXPECT_TRUE(fs::exists(prj));
    EXPECT_TRUE(fs::exists(data_ + "/mvx/sample/demo0103.pri"));
    EXPECT_EQ(cloneEntries(), before);
    // The README's picture: into docs/ when asked for, else beside the tests.
    if (GetParam()) {
        const char* docs = std::getenv("MVX_DOCS_PICTURES");
        screen->grab(docs && *docs ? mvx_test_paths_detail::path("docs/sample-session.png", true)
                                   : std::string(MVX_BIN_DIR) + "/accept-runsh-sample.png");
    }

    // F8: a source step to the next line.
    press("F8");
    EXPECT_TRUE(waitUntil([&] { return srcpc().find("|28|>|    int sum = 0;") != std::string::npos; },
                          10000))
        << srcpc();
    EXPECT_EQ(statusPane(3), "0014");
    // A click on the source window's first row puts the caret there; Down
    // takes it to line 30, F9 sets a break there and F5 runs to it.
    std::optional<Win> text;
    const std::vector<Win> all = gui->windows();
    for (const Win& w : all)
        if (w.id == IDC_SRC_TEXT_GRID && w.visible && inside(all, &w, "SourceWindow")) text = w;
    ASSERT_TRUE(text);
    screen->click(text->r.x + 40, text->r.y + 3);
    // The pointer off the text, where no data tip comes up.
    screen->move(text->r.x + 40, text->r.y - 30);
    auto caretRow = [&] {
        const std::string v = gui->value("srccaret");
        return v.empty() ? -1 : std::stoi(v);
    };
    ASSERT_TRUE(waitUntil([&] { return caretRow() >= 0; }, 5000));
    // A key at a time, each waited for (one that did not arrive is pressed
    // again).
    for (int tries = 0; tries < 60 && caretRow() != 30; ++tries) {
        const int was = caretRow();
        ASSERT_GE(was, 0) << "the caret is gone";
        press(was < 30 ? "Down" : "Up");
        waitUntil([&] { return caretRow() != was; }, 1000);
    }
    ASSERT_EQ(caretRow(), 30);
    for (int tries = 0; tries < 3 && gui->value("srccaret") != "30|B"; ++tries) {
        press("F9");
        waitUntil([&] { return gui->value("srccaret") == "30|B"; }, 2000);
    }
    ASSERT_EQ(gui->value("srccaret"), "30|B") << "no break on line 30";
    press("F5");
    EXPECT_TRUE(waitUntil([&] { return srcpc().find("|30|>|") != std::string::npos; }, 10000))
        << srcpc() << " / " << gui->value("statusbar");
    EXPECT_EQ(statusPane(3), "0018");
    EXPECT_TRUE(stoppedPane(statusPane(5))) << statusPane(5);
    EXPECT_EQ(dialogs(), "");

    // File > Exit, the settings kept (Yes): run.sh and its hwsim end.
    ASSERT_TRUE(exitByMenu(IDYES)) << gui->log();
    const std::string saved = slurp(data_ + "/mvx/sample/demo0103.pri");
    end();

    // The second run opens the same project: the session at main again.
    start();
    ASSERT_TRUE(gui->ready()) << gui->log();
    seen.clear();
    ASSERT_TRUE(waitUntil(
        [&] {
            if (seen.empty()) seen = dialogs();
            return sessionShown();
        },
        60000))
        << srcpc() << " / " << gui->value("statusbar") << " / " << dialogs();
    EXPECT_EQ(seen, "") << "a dialog came up";
    EXPECT_EQ(slurp(data_ + "/mvx/sample/demo0103.pri"), saved) << "the project was written anew";
    EXPECT_EQ(gui->log().find("the sample project is"), std::string::npos) << gui->log();
    auto f = mainFrame();
    ASSERT_TRUE(f);
    EXPECT_NE(f->text.find(" : demo0103.prj"), std::string::npos) << f->text;
    EXPECT_EQ(statusPane(3), "0010");
    ASSERT_TRUE(exitByMenu(IDNO)) << gui->log();
    end();

    // A newer demo (the build made one): the project is generated anew.
    const fs::path lmf = clone_ + "/build/programs/demo0103.lmf";
    fs::last_write_time(lmf, fs::file_time_type::clock::now() + std::chrono::seconds(2));
    start();
    ASSERT_TRUE(gui->ready()) << gui->log();
    ASSERT_TRUE(waitUntil([&] { return sessionShown(); }, 60000))
        << srcpc() << " / " << gui->value("statusbar") << " / " << dialogs();
    EXPECT_NE(slurp(data_ + "/mvx/sample/demo0103.pri"), saved) << "the old project was kept";
    EXPECT_NE(gui->log().find("the sample project is"), std::string::npos) << gui->log();
    ASSERT_TRUE(exitByMenu(IDNO)) << gui->log();
}

// "--configure" starts as before: the Configuration dialog, no project.
TEST_P(RunSample, ConfigureShowsTheConfigurationDialog) {
    start({"--configure"});
    ASSERT_TRUE(gui->ready()) << gui->log();
    EXPECT_TRUE(waitUntil([&] {
        auto d = gui->top("Configuration");
        return d && d->enabled;
    }, 30000)) << dialogs();
    EXPECT_FALSE(fs::exists(data_ + "/mvx/sample"));
}

INSTANTIATE_TEST_SUITE_P(Wm, RunSample, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
