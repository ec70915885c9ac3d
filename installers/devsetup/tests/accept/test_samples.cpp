// A new user's first contact: register_samples.sh (run.sh's step) with an
// empty private registry installs the sample package through a silent
// "devsetup /X"; a second run changes nothing; registrations lost over
// files kept bring the overwrite question on the display; the debugger
// then lists the sample chips in its Configuration dialog and OK connects
// to the board's chip.
#include "../reg_fixture.h"

#include <guidrive.h>
#include <hwsimtest.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char kIdCode[] = "5A3C1E7B9D2F4A6C8E0B"; // DefaultIdCode of mvxgui.ini

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs PROGRAM with ARGS to its end: its exit code (-1 when it did not end
// by itself within a minute) and its output.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& log,
        std::string* out = nullptr) {
    guidrive::Process p(program, args, {}, log);
    int status = 0;
    if (!p.waitExit(60000, &status)) {
        p.kill(SIGKILL);
        p.waitExit(5000);
        return -1;
    }
    if (out) *out = readAll(log);
    unlink(log.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(DevsetupSamples, RegisteredByTheScriptListedAndOkConnects) {
    hwsimtest::TempRuntime rt;
    // Beside the runtime folder, which is to be left empty.
    const std::string scratch = std::filesystem::path(rt.dir()).parent_path().string();
    const std::string data = scratch + "/data", root = data + "/ORQ Electronics Tools";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string script = mvx_test_paths_detail::path("installers/devsetup/register_samples.sh", true);
    const std::string build = mvx_test_paths_detail::root(false), bin = MVX_BIN_DIR, reg = getenv("MVX_REGISTRY");
    const std::string log = scratch + "/run.log";

    std::string out;
    ASSERT_EQ(run("/bin/bash", {script, build}, log, &out), 0) << out;
    EXPECT_EQ(regtest::getText("SOFTWARE\\ORQ Electronics Tools\\Installer\\Settings", "RootDir"), root);
    const std::string didavo = "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\";
    EXPECT_EQ(regtest::getText(didavo + "ZJQ0.DEV", "Dir"), root + "/DEV");
    EXPECT_EQ(regtest::getText(didavo + "ZJQ0.DEV", "zCXF0103"), "df0103.zjq");
    EXPECT_EQ(regtest::getText(didavo + "ZJQ0.DEV", "zCXR1021"), "dr1021.zjq");
    EXPECT_EQ(regtest::getText(didavo + "ZJQ0.PM", "Dev"), "ZJQ0.DEV");
    for (const char* f : {"df0103.zjq", "df0520.zjq", "dr1021.zjq"})
        EXPECT_EQ(readAll(root + "/DEV/" + f), readAll(build + "/devices/" + f)) << f;
    // The kernel finds the device folder there.
    ASSERT_EQ(run(bin + "/devsetup_dbdir", {"5"}, log, &out), 0);
    EXPECT_EQ(out, "0 " + root + "/DEV\n");

    // A second run changes nothing.
    const std::string before = readAll(reg);
    ASSERT_EQ(run("/bin/bash", {script, build}, log, &out), 0) << out;
    EXPECT_EQ(readAll(reg), before);

    guidrive::Screen screen(false);
    ASSERT_TRUE(screen.ready()) << "no X server";
    // The registrations lost, the files kept: on the display devsetup asks
    // whether to overwrite them (the script's devsetup answers the probe).
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (didavo + "ZJQ0.DEV").c_str()), ERROR_SUCCESS);
    {
        guidrive::Gui again(screen, "/bin/bash", {script, build});
        std::optional<guidrive::Win> file;
        ASSERT_TRUE(guidrive::waitUntil([&] {
            auto box = again.top("devsetup");
            return box && (file = again.control(*box, 1035 /* the file's path */));
        })) << again.log();
        EXPECT_EQ(file->text.rfind(root + "/DEV/", 0), 0u) << file->text;
        // Clicks once the box stays where it is and is active.
        std::optional<guidrive::Win> box, before;
        ASSERT_TRUE(guidrive::waitUntil([&] {
            box = again.top("devsetup");
            const bool same = box && before && box->r.x == before->r.x && box->r.y == before->r.y;
            before = box;
            return same && box->active;
        })) << again.log();
        // Each click once the one before has come (its button has the keyboard).
        for (int id : {1031 /* Overwrite always */, 1034 /* Same setting */, IDOK}) {
            auto b = again.control(*box, id);
            ASSERT_TRUE(b) << id;
            screen.click(b->r);
            if (id == IDOK) break;
            ASSERT_TRUE(guidrive::waitUntil([&] {
                auto top = again.top("devsetup");
                auto c = top ? again.control(*top, id) : std::nullopt;
                return c && c->focus;
            })) << id;
        }
        int status = -1;
        ASSERT_TRUE(again.process().waitExit(30000, &status)) << again.log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << again.log();
        EXPECT_NE(again.log().find("already in " + root + "/DEV"), std::string::npos) << again.log();
    }
    EXPECT_EQ(regtest::getText(didavo + "ZJQ0.DEV", "zCXF0520"), "df0520.zjq");

    // The debugger on a board with the first sample chip.
    hwsimtest::Hwsim sim(rt, {"tapstick2:instance=T1,chip=" + build + "/devices/df0103.zjq,id=" +
                              kIdCode});
    ASSERT_TRUE(sim.ready());
    guidrive::Gui gui(screen, bin + "/mvxgui", {});
    ASSERT_TRUE(gui.ready()) << gui.log();
    std::optional<guidrive::Win> dlg;
    ASSERT_TRUE(guidrive::waitUntil([&] { return (dlg = gui.top("Configuration")) && dlg->enabled; },
                                    20000))
        << gui.log();
    // The chip list holds the sample chips of both cores, the first chosen.
    auto chip = gui.control(*dlg, 102 /* the chip list */);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text, "F0103");
    screen.click(chip->r.x + chip->r.w - 6, chip->r.cy());
    std::vector<guidrive::Item> rows;
    ASSERT_TRUE(guidrive::waitUntil([&] { return (rows = gui.popup()).size() >= 8; }));
    std::string names;
    for (const guidrive::Item& i : rows)
        names += i.text + " ";
    EXPECT_EQ(names, "F0103 F0148 F0262 F0520 F0547 F9216 R1021 R1088 ");
    screen.grab(bin + "/devsetup_samples_configuration.png");
    screen.click(rows[0].r);
    ASSERT_TRUE(guidrive::waitUntil([&] { return gui.popup().empty(); }));
    auto ok = gui.control(*dlg, IDOK);
    ASSERT_TRUE(ok);
    screen.click(ok->r);
    // Connected: the dialog gone, no box up, and Go on in the tool bar.
    EXPECT_TRUE(guidrive::waitUntil([&] { return !gui.top("Configuration"); }, 10000)) << gui.log();
    EXPECT_TRUE(guidrive::waitUntil([&] {
        for (const guidrive::Win& w : gui.windows()) {
            if (w.parent || w.owner || !w.visible || w.cls == "#32770") continue;
            auto bar = gui.ofClass(w, "ToolbarWindow32");
            if (!bar) return false;
            for (const guidrive::Item& i : gui.items(bar->hwnd))
                if (i.text.find("\u25b6") != std::string::npos) return i.enabled;
        }
        return false;
    }, 10000)) << gui.log();
    for (const guidrive::Win& w : gui.windows())
        EXPECT_FALSE(!w.parent && w.visible && w.cls == "#32770") << "a box is up: " << w.text;
    screen.grab(bin + "/devsetup_samples_connected.png");

    // A program ended by a signal leaves its instance socket and mutex.
    gui.process().kill(SIGTERM);
    gui.process().waitExit(10000);
    for (const std::string& f : rt.leftovers())
        if (f == "mvxgui.instance" || f.rfind("obj/", 0) == 0) unlink((rt.dir() + "/" + f).c_str());
    std::string why;
    EXPECT_TRUE(sim.stop(&why)) << why;
}
