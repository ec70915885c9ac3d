// The trace and coverage windows' acceptance session: mvxgui and a private
// hwsim ORBPOD (df0520) as processes on a private X server, demo0520
// downloaded by the project, an Execution break on util.c#9 set by the
// events' test add-on when Option > Debugger Option... is picked (the event
// windows are not built yet). On this chip model the program reaches
// neither util.c#10, 0x47, inside the instruction at 0x46, nor anything
// after: Go runs on.
#pragma once
#include "accept_session.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace accept {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

class PodAccept : public Session {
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
                  "MVX_BRKADDON_ADDR=" + breakAddress()};
        if (!breakStatus().empty()) guiEnv.push_back("MVX_BRKADDON_STS=" + breakStatus());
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
    // Where the add-on's break is.
    virtual std::string breakAddress() const { return "util.c#9"; }
    // The bus status of the break's condition; empty: the add-on's own.
    virtual std::string breakStatus() const { return ""; }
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
        std::ofstream(d + "/pod.prj") << "[ProjectManager]\nDevice=zCXF0520\n";
        std::ofstream(d + "/pod.pri")
            << "[Project.ID]\nVer=200\nTarget=mvxgui\n[Configuration]\nChip=zCXF0520\n"
               "Internal Rom=32KB\nInternal Ram=1024B\nInternal Bank Rom=0KB\n"
               "Internal Extend Ram=0B\nClock=Clock Board\nSub Clock=Clock Board\n"
               "Peripheral Break=OFF\nFirm Clock=System\n"
               "Fail Safe Break=0xbffe\nPort=\nNMI=OFF\nTRESET=OFF\nIRESET=OFF\nWAIT=OFF\n"
               "[Mapping]\nCount=0\n[Load File]\nObject=ON\nSymbol=ON\nErase=OFF\n"
            << "File1=" << demo() << "\nLoadFilter1=5\n";
        return {d + "/pod.prj"};
    }
    uint32_t word(uint32_t address) {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "board T1 word %x", unsigned(address));
        std::string v;
        return sim->ok(cmd, &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xDEADBEEF;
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
        return guidrive::waitUntil([&] {
            auto f = mainFrame();
            return gui->value("main") == "10" && f && f->enabled && (frame = f)->active;
        });
    }
    // The frame's popup POPUP open with ITEM in it (ITEMS its entries); the
    // popup opened again when a click did not open it.
    bool openPopup(const std::string& popup, const std::string& item,
                   std::vector<guidrive::Item>& items) {
        guidrive::waitUntil([&] {
            auto f = mainFrame();
            return f && (frame = f)->active;
        });
        auto p = itemNamed(gui->items(frame->hwnd), popup);
        if (!p) return false;
        items.clear();
        for (int tries = 0; tries < 3 && !itemNamed(items, item); ++tries) {
            if (!items.empty()) screen->key("Escape");
            guidrive::waitUntil([&] { return gui->popup().empty(); }, 3000);
            screen->click(p->r);
            guidrive::waitUntil([&] { return itemNamed(items = gui->popup(), item).has_value(); },
                                5000);
        }
        return itemNamed(items, item).has_value();
    }
    // POPUP > ITEM of the frame's menu by clicks.
    // A click on the menu bar needs the frame enabled, not active (a
    // modeless dialog may keep the activation).
    bool menu(const std::string& popup, const std::string& item) {
        if (!guidrive::waitUntil([&] {
                auto f = mainFrame();
                return f && (frame = f)->enabled;
            }))
            return false;
        return pickMenu(*frame, popup, item);
    }
    // POPUP > SUB > ITEM of the frame's menu by clicks.
    bool subMenu(const std::string& popup, const std::string& sub, const std::string& item) {
        std::vector<guidrive::Item> items;
        openPopup(popup, sub, items);
        auto dump = [&](const char* why) {
            std::string t;
            for (const guidrive::Item& i : items)
                t += " [" + i.text + (i.enabled ? "" : " (grey)") + "]";
            ADD_FAILURE() << why << ":" << t;
            screen->key("Escape");
            screen->key("Escape");
            return false;
        };
        if (!guidrive::waitUntil([&] { return itemNamed(items = gui->popup(), sub).has_value(); },
                                 5000))
            return dump("no submenu item");
        // The submenu once it is the popup on top: until then the parent is,
        // and it may have an entry of ITEM's name (Option > Coverage > Coverage).
        auto texts = [](const std::vector<guidrive::Item>& v) {
            std::vector<std::string> t;
            for (const guidrive::Item& i : v)
                t.push_back(i.text);
            return t;
        };
        const std::vector<std::string> parent = texts(items);
        screen->click(itemNamed(items, sub)->r);
        if (!guidrive::waitUntil(
                [&] {
                    items = gui->popup();
                    return texts(items) != parent && itemNamed(items, item).has_value();
                },
                5000))
            return dump("no item");
        auto it = itemNamed(items, item);
        if (!it->enabled) return dump("greyed");
        screen->click(it->r);
        return guidrive::waitUntil([&] { return gui->popup().empty(); });
    }
    // The break armed by the add-on.
    bool arm() {
        if (!menu("Option", "Debugger Option...")) return false;
        guidrive::waitUntil([&] { return !logged("armed").empty() || !logged("failed").empty(); });
        return !logged("armed").empty();
    }
    bool stoppedAtTheBreak() {
        return guidrive::waitUntil([&] {
            return stoppedPane(statusPane(5)) &&
                   statusPane(6).find("AddonEvt") != std::string::npos;
        });
    }
    // The break armed, then CPU Reset and Go by the menus: stopped at the
    // break (a failed step is reported).
    bool runToTheBreak() {
        if (!arm()) {
            ADD_FAILURE() << "not armed: " << slurp(log_);
            return false;
        }
        if (!menu("Run", "CPU Reset") ||
            !guidrive::waitUntil([&] { return statusPane(4) == "RESET"; })) {
            ADD_FAILURE() << "no reset: " << gui->value("statusbar");
            return false;
        }
        if (!menu("Run", "Go") || !stoppedAtTheBreak()) {
            ADD_FAILURE() << "no break: " << gui->value("statusbar");
            return false;
        }
        return true;
    }

    std::optional<guidrive::Win> frame;
    std::string tmp_, log_, save_;
};

} // namespace accept
