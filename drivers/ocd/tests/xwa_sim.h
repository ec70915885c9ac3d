// An XWA in a private hwsim, the driver's folder in the private TMPDIR with
// the generated firmware, loader and bitstream files copied in as needed.
#pragma once
#include "maint.h"
#include "xwfix.h"
#include "ocdsession.h"
#include "xwa.h"

#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class XwaSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{"xwa:instance=X1"});
        ASSERT_TRUE(sim->ready());
        xw_set_settle_ms(0);
        ocdtest::writeIni("");
    }
    void TearDown() override {
        ocdtest::closeSession();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board X1 " + cmd)) << cmd; }
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board X1 " + cmd, &rest)) << cmd;
        return rest;
    }
    // The maintenance codes hwsim took since the last call.
    std::string codes() { return ask("xw log clear"); }
    // A generated file into the driver's folder, under NAME or AS.
    static void copy(const std::string& name, const std::string& as = "") {
        const char* t = std::getenv("TMPDIR");
        std::filesystem::copy_file(std::string(XW_FIXTURE_DIR) + "/" + name,
                                   std::string(t ? t : "/tmp") + "/" + (as.empty() ? name : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The settings section of the driver's INI file.
    static void settings(const std::string& lines) { ocdtest::writeIni("[ZJQ0.EX]\n" + lines); }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};
