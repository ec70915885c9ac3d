// The hook procedures around a real download, Go and Stop: the program in
// process over the real driver and a private hwsim.
#include "dcl.h"

#include "app/frame.h"
#include "config/conftarget.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

class Hooks : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        dir = s->dir() + "/hooks";
        fs::create_directories(dir);
        program = dir + "/demo0103.lmf";
        fs::copy_file(MVX_PROGRAM_AT("/demo0103.lmf"), program, fs::copy_options::overwrite_existing);
        result = dir + "/result.txt";
        fs::remove(result);
        dclRemoveHooks();
        dclEval("unset -nocomplain ::ran");
    }
    void TearDown() override {
        dclRemoveHooks();
        fs::remove_all(dir);
    }
    // The script beside the program; ::result names the result file.
    void writeScript(const std::string& body) {
        std::ofstream(dir + "/demo0103.tcl") << "proc rec {t} {set f [open $::result a]; puts $f $t; close $f}\n"
                                             << body;
        Tcl_SetVar(dclMainInterp(), "result", result.c_str(), TCL_GLOBAL_ONLY);
    }
    uint32_t download() {
        dnlRequest r{};
        return dnlLoadFile(program.c_str(), r, 1);
    }
    guitest::GuiSession* s = nullptr;
    std::string dir, program, result;
};

// The script beside the program defines the hooks; download, Go and Stop
// run them in order, reading the session's chip and the run state.
TEST_F(Hooks, DownloadGoAndStopRunTheScriptsHooksInOrder) {
    dclEval("");
    writeScript("proc BeforeDownload {} {rec BeforeDownload}\n"
                "proc AfterDownload {} {rec AfterDownload}\n"
                "proc BeforeCpuRun {} {set ::ran 1; rec \"BeforeCpuRun $::dcl(chip)\"}\n"
                "proc AfterCpuStop {} {if {[info exists ::ran]} {rec AfterCpuStop}}\n");
    const uint32_t rc = download();
    ASSERT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << std::hex << rc;
    s->chooseMenu(ID_RUN_CPURESET);
    s->forgetStops();
    s->chooseMenu(ID_RUN_GO);
    // The variable follows the run state by itself.
    const std::string running = dclGetVar("dcl(iestat)", TCL_GLOBAL_ONLY);
    s->chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(s->waitAfterStop());
    const std::string stopped = dclGetVar("dcl(iestat)", TCL_GLOBAL_ONLY);
    EXPECT_NE(running, stopped);
    EXPECT_EQ(stopped, "0");

    char chip[257] = {};
    confGetChipName(chip);
    ASSERT_TRUE(chip[0]);
    EXPECT_EQ(lines(result), (std::vector<std::string>{"BeforeDownload", "AfterDownload",
                                                       std::string("BeforeCpuRun ") + chip, "AfterCpuStop"}));
    EXPECT_EQ(dclRunHook("AfterCpuReset"), TCL_OK); // not defined
}

// A failing AfterCpuStop: a warning box captioned with the hook shows its
// text as it is (nothing in it runs), and the stop goes on.
TEST_F(Hooks, AFailingHookShowsItsTextVerbatimAndTheStopGoesOn) {
    ASSERT_EQ(download() & 0xFFFF0000u, 0u);
    s->chooseMenu(ID_RUN_CPURESET);
    const std::string text = "bad } [exit] $x {";
    Tcl_SetVar(dclMainInterp(), "hookText", text.c_str(), TCL_GLOBAL_ONLY);
    ASSERT_EQ(dclEval("rename exit _exit; proc AfterCpuStop {} {error $::hookText}; proc exit args {set ::exited 1}"), TCL_OK);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    s->forgetStops();
    s->chooseMenu(ID_RUN_GO);
    s->chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(s->waitAfterStop());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "AfterCpuStop");
    EXPECT_EQ(boxes.shown()[0].text, text);
    EXPECT_TRUE(boxes.shown()[0].type & MB_ICONWARNING);
    EXPECT_EQ(dclGetVar("exited", TCL_GLOBAL_ONLY), nullptr);
    dclEval("rename exit {}; rename _exit exit");
}

} // namespace
