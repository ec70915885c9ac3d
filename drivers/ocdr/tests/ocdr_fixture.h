// A private hwsim with second-core boards, the driver's INI file beside a
// library path of the test's own, and the driver back in its attached state
// at the end.
#pragma once
#include <hwsimtest.h>
#include <ocd.h>
#include <ocdr.h>
#include <ocdr_exports.h>
#include <ocdr_session.h>
#include <ocdr_simlink.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ocdrtest {

inline std::string tapsEntry(const std::string& inst) {
    return "usb#vid_0409&pid_01c8#" + inst + "#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}";
}

class Driver : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& boards) {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, boards);
        ASSERT_TRUE(sim->ready());
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ocdr-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        cfg_set_module_path((dir + "/ocddrvr.so").c_str());
        ini = dir + "/ocddrvr.ini";
        ocdr_ready();
        ocdr_notify_install();
    }
    // The driver on BOARDS with its session marked open.
    void openSession(const std::vector<std::string>& boards) {
        start(boards);
        ASSERT_EQ(ocdr::exstate_check(), 0);
        ocdr_facts().sessionOpen = true;
    }
    // The core simulator beside the driver, as the session's open places it
    // (a run that steps off a break goes through it).
    void placeSimulator() {
        std::filesystem::copy_file(MVX_BIN_AT("/ocddrvr.utl"), dir + "/ocddrvr.utl");
        ASSERT_EQ(ocdr::simlink_open(), 0);
    }
    // On-chip unit U written with the one word V through the export (292
    // the flash permissions, 314 the real-time RAM monitor).
    static int32_t setUnit(uint16_t u, uint32_t v) {
        uint16_t size = 1;
        uint32_t w[1] = {v};
        return ocdr_ex::ex_socunitinfo2(0, u, uintptr_t(&size), uintptr_t(w));
    }
    // Unit U written while the running program is halted for it on board
    // T1 (the units refuse a change while it runs); running again after.
    int32_t setUnitStopped(uint16_t u, uint32_t v) {
        EXPECT_TRUE(sim->ok("board T1 halt"));
        ocdr::stat_setrunstate(0);
        ocdr::stat_poll();
        const int32_t rc = setUnit(u, v);
        EXPECT_TRUE(sim->ok("board T1 go 1"));
        ocdr::stat_setrunstate(1);
        return rc;
    }
    // The link up with the ID accepted, as the session's open leaves it.
    static void connectAccepted() {
        ocdr::stat_poll();
        ocdr_status_model().connected = true;
        ocdr_set_id_accepted(true);
    }
    void TearDown() override {
        ocdr_reset_startup();
        ocdr_reset_protocol();
        ocd_link_forget_errors(); // never reset while the driver is loaded
        ocdr_reset_simlink();
        ocdr_facts() = OcdrFacts{};
        ocdr_set_gui_status(0);
        ocdr_status_model() = OcdrStatusModel{};
        ocdr_reset_status();
        ocdr_reset_units(); // as the next session's open does
        mon_resetimage();
        ocdr::map_clear();
        ocdr::dev_reset();
        unsetenv("IEZJQ0_ENABLEXWAXWDEML");
        if (sim) {
            std::string why;
            EXPECT_TRUE(sim->stop(&why)) << why;
        }
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    void iniSet(const char* section, const char* key, const std::string& value) {
        ASSERT_TRUE(WritePrivateProfileStringA(section, key, value.c_str(), ini.c_str()));
    }
    // The board's requests since the last look, as its trail tokens.
    std::string trail(const std::string& inst) { return hwsimtest::Board(*sim, inst).trail(); }
    // A control request to board T1, and N bytes of its chip.
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    std::string peek(uint32_t addr, uint32_t n) {
        return hwsimtest::Board(*sim, "T1").peek(addr, n);
    }
    // How often TOKEN stands in a trail.
    static size_t count(const std::string& t, const std::string& token) {
        size_t n = 0;
        for (size_t at = t.find(token); at != std::string::npos; at = t.find(token, at + 1))
            ++n;
        return n;
    }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    std::string dir; // the library's folder: its INI file
    std::string ini;
};

} // namespace ocdrtest
