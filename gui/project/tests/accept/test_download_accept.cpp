// File > Download... as a person uses it: mvxgui and a private hwsim as
// processes on a private X server, the dialog filled in by keys and clicks.
#include "accept/accept_session.h"
#include "res/filedlg_ids.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using guidrive::Item;
using guidrive::Win;
using guidrive::waitUntil;

// The code of demo0103 at 0x10 and at add (0x40), as its source lists it.
const char kCode10[] = "7F1000A1001600009A4000F100A10414300000D0F34A0002AF";
const char kCodeAdd[] = "7F1000E0A3029F04FEAF";

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::optional<Item> itemNamed(const std::vector<Item>& items, const std::string& text) {
    for (const Item& i : items) {
        std::string t = i.text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        if (t == text || t.rfind(text + "\t", 0) == 0) return i;
    }
    return std::nullopt;
}

class DownloadAccept : public accept::Session {
  protected:
    void TearDown() override {
        accept::Session::TearDown();
        if (!prjDir_.empty()) {
            const std::string cmd = "rm -rf '" + prjDir_ + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    std::string prjDir_;
    std::string peek(uint32_t address, int n) {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "board T1 peek %x %x", unsigned(address), unsigned(n));
        std::string hex;
        return sim->ok(cmd, &hex) ? upper(hex) : std::string();
    }
    // Clicks File, then the item TEXT; true once the menu closed.
    bool fileMenu(const Win& frame, const std::string& text) {
        auto file = itemNamed(gui->items(frame.hwnd), "File");
        if (!file) {
            std::fprintf(stderr, "no File item\n");
            return false;
        }
        screen->click(file->r);
        std::vector<Item> items;
        if (!waitUntil([&] { return !(items = gui->popup()).empty(); })) {
            std::fprintf(stderr, "the File menu did not open\n");
            return false;
        }
        auto it = itemNamed(items, text);
        if (!it || !it->enabled) {
            for (const Item& i : items)
                std::fprintf(stderr, "item \"%s\" enabled=%d\n", i.text.c_str(), i.enabled);
            return false;
        }
        screen->click(it->r);
        return waitUntil([&] { return gui->popup().empty(); });
    }
    // A project of the chip with its whole internal RAM, where demo0103
    // keeps its data (the start-up's own size is only its upper part).
    std::string writeProject() {
        const char* tmp = getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/dlaXXXXXX";
        if (!mkdtemp(&d[0])) return {};
        prjDir_ = d;
        const std::string prj = d + "/demo.prj";
        std::ofstream(prj) << "[ProjectManager]\nDevice=zCXF0103\n";
        std::ofstream(d + "/demo.pri")
            << "[Project.ID]\nVer=200\nTarget=mvxgui\n[Configuration]\nChip=zCXF0103\n"
               "Internal Rom=24KB\nInternal Ram=1024B\nInternal Bank Rom=0KB\n"
               "Internal Extend Ram=0B\nClock=Clock Board\nSub Clock=Clock Board\n"
               "Peripheral Break=OFF\nFirm Clock=System\nTarget=Not Connect\n"
               "Fail Safe Break=0xbffe\nPort=\nNMI=OFF\nTRESET=OFF\nIRESET=OFF\nWAIT=OFF\n"
               "[Mapping]\nCount=0\n"
               // The project opens at the start: its options are the dialog's.
               "[Load File]\nObject=ON\nSymbol=ON\nErase=OFF\n";
        return prj;
    }
};

// demo0103.lmf with Symbol, Object and Erase ticked: the code in the chip's
// flash (a byte programmed beside it erased again), main
// known to the kernel, the file in the load-module list.
TEST_P(DownloadAccept, FileDownloadWritesTheFlashAndListsTheModule) {
    // The project chosen in the Configuration dialog through the project
    // dialog; the session starts with it.
    const std::string prj = writeProject();
    auto conf = configDialog();
    ASSERT_TRUE(conf);
    auto project = gui->control(*conf, IDC_CONF_PROJECT);
    ASSERT_TRUE(project);
    screen->click(project->r);
    auto open = dialog("Open");
    ASSERT_TRUE(open) << "no project dialog";
    ASSERT_TRUE(typeInto(*open, IDC_FDLG_NAME, prj));
    screen->key("Return");
    ASSERT_TRUE(waitUntil([&] {
        auto f = mainFrame();
        return !gui->top("Configuration") && f && f->enabled;
    }));
    // A byte beside the module's code: only an erase gives it back.
    ASSERT_TRUE(sim->ok("board T1 program 100 00"));
    ASSERT_EQ(peek(0x100, 1), "00");
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(fileMenu(*frame, "Download..."));
    auto dlg = dialog("Download");
    ASSERT_TRUE(dlg) << "no Download dialog";
    auto name = gui->control(*dlg, IDC_FDLG_NAME);
    auto symbol = gui->control(*dlg, IDC_DL_SYMBOL);
    auto object = gui->control(*dlg, IDC_DL_OBJECT);
    auto erase = gui->control(*dlg, IDC_DL_ERASE);
    ASSERT_TRUE(name && symbol && object && erase);
    EXPECT_TRUE(symbol->enabled && object->enabled && erase->enabled);
    // Erase ticked by a click (pressed again should the click not arrive).
    for (int tries = 0; tries < 3 && gui->value("loadboxes") != "111"; ++tries) {
        screen->click(erase->r);
        waitUntil([&] { return gui->value("loadboxes") == "111"; }, 3000);
    }
    ASSERT_EQ(gui->value("loadboxes"), "111");
    char real[PATH_MAX];
    ASSERT_TRUE(realpath((bin_ + "/../programs/demo0103.lmf").c_str(), real));
    const std::string path = real;
    // The name shown: the click on Erase before it went through too.
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_NAME, path)) << gui->control(*dlg, IDC_FDLG_NAME)->text;
    screen->grab(bin_ + "/accept-download-dialog-" + testName() + ".png");
    auto openButton = gui->control(*dlg, IDOK);
    ASSERT_TRUE(openButton);
    screen->click(openButton->r);
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Download"); })) << "the dialog stayed";
    ASSERT_TRUE(waitUntil([&] { return peek(0x40, 10) == kCodeAdd; }, 60000)) << peek(0x40, 10);
    EXPECT_EQ(peek(0x10, 25), kCode10);
    EXPECT_EQ(peek(0x100, 1), "FF");
    EXPECT_TRUE(waitUntil([&] { return gui->value("main") == "10"; })) << gui->value("main");

    // The download's warning about the module's chip, answered with OK.
    for (const Win& w : gui->windows())
        if (!w.parent && w.visible && w.cls == "#32770")
            if (auto b = gui->control(w, IDOK)) screen->click(b->r);
    frame = mainFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(waitUntil([&] { return mainFrame() && mainFrame()->enabled; }));
    ASSERT_TRUE(fileMenu(*frame, "Load Module List..."));
    auto list = dialog("Load module list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] { return gui->value("lmlist") == "1 demo0103.lmf"; }))
        << gui->value("lmlist");
    screen->key("Escape");
    EXPECT_TRUE(waitUntil([&] { return !gui->top("Load module list"); }));
}

INSTANTIATE_TEST_SUITE_P(Wm, DownloadAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
