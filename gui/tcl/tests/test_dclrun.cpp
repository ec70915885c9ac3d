// The run, file and script commands on the demo program over hwsim.
#include "dcl.h"

#include "app/app.h"
#include "app/globals.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include "tclcmd.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tcltest::eval;
using tcltest::readFile;

// Runs download, go, stop, next, upload, batch, hook and wish against the demo program and
// compares their result text, which starts with "ERR " on failure. Each test gets its own Tcl
// interpreter and temporary directory, but the session comes from guitest::session() and is
// shared, as are the run state and the step mode. Tests therefore reset the CPU or download first
// where they depend on it, and TearDown stops a program that is still running.
class DclRun : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        ASSERT_FALSE(tmpDir.dir.empty());
        tmp = tmpDir.dir;
        i = tcltest::commandInterp();
    }
    void TearDown() override {
        // The pointer is still null if an ASSERT in SetUp failed before the interpreter was made.
        if (i) Tcl_DeleteInterp(i);
        int running = 0;
        runGetStateFlags(&running, nullptr, nullptr, nullptr);
        // A program left running would make the next test's commands answer "Program is running."
        if (running) {
            s->forgetStops();
            s->chooseMenu(ID_RUN_STOP);
            s->waitAfterStop();
        }
    }
    std::string file(const std::string& name, const std::string& text) {
        const std::string p = tmp + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the path is returned.
        std::ofstream(p) << text;
        return p;
    }
    uint32_t pc() {
        std::string v;
        // All ones stands for a board that gave no answer.
        return s->board("cpu reg pc", &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xFFFFFFFF;
    }
    guitest::GuiSession* s = nullptr;
    Tcl_Interp* i = nullptr;
    tcltest::TempDir tmpDir;
    std::string tmp;
};

// The options' file kinds and flags, as the request record gets them.
TEST_F(DclRun, DownloadOptionsGiveTheKindsAndFlags) {
    // The expected values follow the field order of Case. -binary gives kind 3, with -bank 7, and
    // with -64kb as well 8; without -binary, -64kb and -bank give 9 and -64kb alone 10. "-bin"
    // shows that a unique abbreviation is accepted. The last two rows show how flags interact:
    // -symbolonly cancels the erase along with the object, while a following -nosymbol brings the
    // object back and lets -erase count.
    struct Case {
        std::vector<const char*> words;
        uint32_t kind, symbols, object, erase, resetSymbols, resetCpu;
    } cases[] = {
        {{"download", "f"}, 5, 1, 1, 0, 1, 0},
        {{"download", "-bin", "f"}, 3, 1, 1, 0, 1, 0},
        {{"download", "-coverage", "f"}, 4, 1, 1, 0, 1, 0},
        {{"download", "-binary", "-bank", "f"}, 7, 1, 1, 0, 1, 0},
        {{"download", "-binary", "-bank", "-64kb", "f"}, 8, 1, 1, 0, 1, 0},
        {{"download", "-64kb", "-bank", "f"}, 9, 1, 1, 0, 1, 0},
        {{"download", "-64kb", "f"}, 10, 1, 1, 0, 1, 0},
        {{"download", "-append", "-reset", "f"}, 5, 1, 1, 0, 0, 1},
        {{"download", "-erase", "-symbolonly", "f"}, 5, 1, 0, 0, 1, 0},
        {{"download", "-symbolonly", "-nosymbol", "-erase", "f"}, 5, 0, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<Tcl_Obj*> objv;
        for (const char* w : c.words) {
            objv.push_back(Tcl_NewStringObj(w, -1));
            // A new Tcl object has a reference count of 0. The test takes its own reference for
            // the length of the call and drops it at the end of the loop.
            Tcl_IncrRefCount(objv.back());
        }
        dnlRequest r;
        int info = 0;
        // Returns the index of the first word after the options: for "download -bin f" that is 2,
        // the file name.
        const int first = dclDownloadOptions(i, int(objv.size()), objv.data(), &r, &info);
        EXPECT_EQ(first, int(objv.size()) - 1) << c.words[1];
        EXPECT_EQ(r.kind, c.kind) << c.words[1];
        EXPECT_EQ(r.loadSymbols, c.symbols) << c.words[1];
        EXPECT_EQ(r.loadObject, c.object) << c.words[1];
        EXPECT_EQ(r.eraseFlash, c.erase) << c.words[1];
        EXPECT_EQ(r.resetSymbols, c.resetSymbols) << c.words[1];
        EXPECT_EQ(r.resetCpu, c.resetCpu) << c.words[1];
        for (Tcl_Obj* o : objv)
            Tcl_DecrRefCount(o);
    }
    EXPECT_EQ(
        eval(i, "download -bogus f"),
        "ERR bad option \"-bogus\": must be -binary, -coverage, -append, -nosymbol, -symbolonly, "
        "-reset, -information, -erase, -64kb, or -bank");
}

// The demo downloads and is listed; argument and name errors; a running
// target refuses.
TEST_F(DclRun, DownloadListsAndRefuses) {
    s->chooseMenu(ID_RUN_CPURESET);
    EXPECT_EQ(eval(i, "download a b c d"),
              "ERR wrong # args: should be \"download ?options? filename ?offset?\"");
    EXPECT_EQ(eval(i, "download"),
              "ERR wrong # args: should be \"download ?options? filename ?offset?\"");
    const std::string longName(512, 'a');
    EXPECT_EQ(eval(i, "download " + longName), "ERR Ff306: This name is too long.");
    EXPECT_EQ(eval(i, "download " + std::string(MVX_PROGRAM_AT("/demo0103.lmf"))), "");
    EXPECT_EQ(eval(i, "download -information"), "1: demo0103.lmf\n");
    // With -information the further words are ignored, not counted as wrong arguments.
    EXPECT_EQ(eval(i, "download -information x y z"), "1: demo0103.lmf\n");
    // A program of another chip: an accepted warning, its text.
    EXPECT_EQ(eval(i, "download " + std::string(MVX_PROGRAM_AT("/demo0520.lmf"))),
              "Wc01d: Selected load module different from kind(Chip) that was loaded.");
}

// Stopped and running: each command's precondition, "go" returns at once,
// "stop" stops it; a refused stop answers its text.
TEST_F(DclRun, RunControlFollowsTheRunState) {
    // Only the upper half of the code has to be 0; a value in the lower half is let through.
    ASSERT_EQ(s->downloadDemo() & 0xFFFF0000u, 0u);
    s->chooseMenu(ID_RUN_CPURESET);
    EXPECT_EQ(eval(i, "stop"), "ERR Program has been stopped.");
    EXPECT_EQ(eval(i, "go -wait -ignore"), "");
    int running = 0;
    // go returns before the program is seen running, so messages are pumped until the state
    // changes. Without this the loop below could still find it stopped.
    EXPECT_TRUE(mvxtest::pumpUntil([&] {
        runGetStateFlags(&running, nullptr, nullptr, nullptr);
        return running != 0;
    }));
    // "download x" names no real file, yet gets the same answer: the run state is checked before
    // the file.
    for (const char* cmd : {"go", "run", "step", "next", "finish", "download x"})
        EXPECT_EQ(eval(i, cmd), "ERR Program is running.") << cmd;
    s->forgetStops();
    EXPECT_EQ(eval(i, "stop"), "");
    EXPECT_TRUE(s->waitAfterStop());
    EXPECT_EQ(eval(i, "go -fast"), "ERR bad option \"-fast\": must be -waitbreak or -ignorebreak");
}

// "next -instruction" steps one instruction and leaves the step unit.
TEST_F(DclRun, NextByInstructionKeepsTheStepUnit) {
    ASSERT_EQ(s->downloadDemo() & 0xFFFF0000u, 0u);
    s->chooseMenu(ID_RUN_CPURESET);
    // Sets a step unit other than the default 0, so the check after the command can tell whether
    // it was kept.
    guiSetStepMode(1);
    // Gives a stop still under way from the reset time to arrive, then drops it, so the later wait
    // reports the stop of this step.
    s->waitAfterStop(300);
    s->forgetStops();
    const uint32_t before = pc();
    EXPECT_EQ(eval(i, "next -instruction"), "");
    EXPECT_EQ(guiGetStepMode(), 1);
    uint32_t word = 0, stopPc = 0;
    EXPECT_TRUE(s->waitAfterStop(3000, &word, &stopPc));
    // One instruction of at most four bytes further.
    EXPECT_GT(stopPc, before);
    // If the program stopped below its start, the unsigned difference would wrap to a huge number
    // and fail here too.
    EXPECT_LE(stopPc - before, 4u);
    // The step unit outlives this test, so it goes back to 0.
    guiSetStepMode(0);
}

// "upload": the formats' argument counts, an existing file without
// "-force", and a written file.
TEST_F(DclRun, UploadChecksItsArgumentsAndExistingFiles) {
    const std::string out = tmp + "/up.hex";
    std::filesystem::remove(out);
    // -coverage takes a file name alone, whereas the other formats need two addresses as well;
    // each form has its own usage text.
    EXPECT_EQ(eval(i, "upload -coverage " + out + " 1 2"),
              "ERR wrong # args: should be \"upload ?options? filename\"");
    EXPECT_EQ(eval(i, "upload " + out),
              "ERR wrong # args: should be \"upload ?options? filename address1 address2\"");
    EXPECT_EQ(eval(i, "upload " + std::string(600, 'b') + " 0xFE00 0xFE0F"),
              "ERR Ff306: This name is too long.");
    EXPECT_EQ(eval(i, "upload " + out + " 0xFE00 0xFE0F"), "");
    EXPECT_TRUE(std::filesystem::exists(out));
    // The first character tells the format: Intel HEX records start with ":", Motorola S-records
    // with "S". The check after -force thus also proves that the old file was replaced.
    EXPECT_EQ(readFile(out).substr(0, 1), ":");
    EXPECT_EQ(eval(i, "upload -motorola " + out + " 0xFE00 0xFE0F"),
              "ERR The file has already existed.");
    EXPECT_EQ(eval(i, "upload -motorola -force " + out + " 0xFE00 0xFE0F"), "");
    EXPECT_EQ(readFile(out).substr(0, 1), "S");
}

// "batch": each of the file's commands behind "> ", each result verbatim,
// nested commands not echoed; an error ends the file; the flag is cleared.
TEST_F(DclRun, BatchEchoesEachCommandAndItsResult) {
    ASSERT_EQ(s->downloadDemo() & 0xFFFF0000u, 0u);
    s->chooseMenu(ID_RUN_CPURESET);
    const std::string f =
        file("b.tcl", "step\nset x a\\}b\n# a comment\nset y [string length abc]; set z {}\n");
    s->forgetStops();
    EXPECT_EQ(eval(i, "batch " + f), "");
    // The echo shows words after substitution: "a\}b" appears as a}b, the bracketed command as its
    // result 3, and {} as nothing, leaving "set z " with its last blank. The comment isn't echoed,
    // and the empty results of step and "set z {}" add no entry.
    EXPECT_EQ(eval(i, "join $out |"), "> step|> set x a}b|a}b|> set y 3|3|> set z ");
    EXPECT_EQ(dclIsBatch(), 0);
    // The step in the script moved the target; its stop is awaited before the next part.
    s->waitAfterStop();

    // Removes the collected output of the first batch.
    eval(i, "unset out");
    const std::string g = file("g.tcl", "set a 1\nerror boom\nset b 2\n");
    EXPECT_EQ(eval(i, "batch " + g), "ERR boom");
    // b was never set, so the command after the error didn't run.
    EXPECT_EQ(eval(i, "info exists b"), "0");
    EXPECT_EQ(dclIsBatch(), 0);
    EXPECT_EQ(eval(i, "batch"), "ERR wrong # args: should be \"batch filename\"");
}

// "hook" sources into the main interpreter, the path as one word.
TEST_F(DclRun, HookSourcesIntoTheMainInterpreter) {
    // Brace, blank and brackets all mean something to Tcl. If the path were pasted into a script
    // unquoted, it would fall into several words and [x] would be run as a command.
    const std::string dir = tmp + "/h}k [x]";
    std::filesystem::create_directories(dir);
    const std::string good = dir + "/hooks.tcl";
    std::ofstream(good) << "proc AfterCpuStop {} {set ::hooked 1}\n";
    EXPECT_EQ(eval(i, "hook {}"), "ERR couldn't read file \"\": no such file or directory");
    // The command is passed as ready-made words, so the test needs no quoting of its own.
    Tcl_Obj* words[2] = {Tcl_NewStringObj("hook", -1), Tcl_NewStringObj(good.c_str(), -1)};
    EXPECT_EQ(Tcl_EvalObjv(i, 2, words, 0), TCL_OK) << Tcl_GetStringResult(i);
    EXPECT_EQ(eval(dclMainInterp(), "info procs AfterCpuStop"), "AfterCpuStop");
    // Renaming to an empty name deletes the procedure. The main interpreter lives on after this
    // test, and the hook would otherwise stay defined there.
    eval(dclMainInterp(), "rename AfterCpuStop {}");
    const std::string bad = file("bad.tcl", "error {hook broke}\n");
    EXPECT_EQ(eval(i, "hook " + bad), "ERR hook broke");
}

// "wish" without Tk fails at loading Tk and leaves no child.
TEST_F(DclRun, WishWithoutTkLeavesNoChild) {
    // With a display Tk could load, and the failure this test expects would not come.
    if (getenv("DISPLAY") && *getenv("DISPLAY")) GTEST_SKIP() << "Tk has a display here";
    const std::string f = file("w.tcl", "set x 1\n");
    EXPECT_EQ(eval(i, "wish"), "ERR wrong # args: should be \"wish scriptname\"");
    EXPECT_NE(eval(i, "wish " + f).rfind("ERR ", 0), std::string::npos);
    // The interpreter made for the script must be gone even though the command failed.
    EXPECT_EQ(eval(i, "interp slaves"), "");
}

} // namespace
