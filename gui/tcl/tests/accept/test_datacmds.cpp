// The data and symbol commands from a start-up script: the demo program
// downloaded, memory, a variable and code written, the map changed; what
// the script read, and the chip's memory afterwards.
#include "accept_session.h"
#include "../tcltest.h"

#include <strings.h>
#include <fstream>

namespace accept {

namespace {

using tcltest::readFile;

std::string lower(std::string s) {
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// mvxgui started on a project (the chip's whole internal RAM, so no dialog
// asks) with the start-up script.
class DataScript : public Session {
  public:
    std::vector<std::string> startArgs() override {
        // What the script's writes must change.
        EXPECT_TRUE(sim->ok("board T1 poke FBA0 000000"));
        EXPECT_TRUE(sim->ok("board T1 poke FBC0 FFFF"));
        // Each line: the command's name, its code and its result.
        std::ofstream(script) << "set f [open " << out << " w]\n"
                              << "proc try {name args} {\n"
                              << "  set c [catch {uplevel 1 $args} r]\n"
                              << "  puts $::f [list $name $c $r]; flush $::f\n"
                              << "}\n"
                              << "try download download -reset " << demo() << "\n"
                              << "try write memory -word 0xFBA0 0xBEEF\n"
                              << "try read memory -word 0xFBA0\n"
                              << "try zero memory 0xFBA2\n"
                              << "try watchw watch total 0x345\n"
                              << "try watchr watch -hexdecimal total\n"
                              << "try all register all\n"
                              << "try sfr register P0\n"
                              << "try asm assemble 0xFBC0 NOP\n"
                              << "try asm2 assemble . NOP\n"
                              << "try list assemble -number 2 0xFBC0\n"
                              << "try map map -target 0x6000 0x6fff 16\n"
                              << "try mapinfo map -information\n"
                              << "try address address main + 2\n"
                              << "try module module demo0103.lmf main.c\n"
                              << "close $f\n"
                              << "dbgexit\n";
        // Options come before the project.
        return {"-SCRIPT:" + script, writeProject("data", "F0103")};
    }
    tcltest::TempDir tmp;
    const std::string out = tmp.dir + "/data.txt";
    const std::string script = tmp.dir + "/data.tcl";
};

TEST_P(DataScript, StartupScriptReadsAndWritesDataAndTheMap) {
    int status = -1;
    ASSERT_TRUE(gui->process().waitExit(60000, &status)) << gui->log() << readFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string text = readFile(out);
    for (const char* line :
         {"download 0 {}\n", "write 0 {}\n", "read 0 0xbeef\n", "zero 0 0\n", "watchw 0 {}\n",
          "watchr 0 0x345\n", "all 1 {A9000: Specified register symbol does not exist.}\n",
          "asm 0 {}\n", "asm2 0 {}\n", "map 0 {}\n", "address 0 0x12\n",
          "module 0 {1: main.c main\n}\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_NE(text.find("sfr 0 "), std::string::npos) << text;
    EXPECT_NE(text.find("list 0 {0x0000fbc0\tNOP\n0x0000fbc1\tNOP\n}"), std::string::npos) << text;
    EXPECT_NE(text.find(": 0x6000 0x6fff 16 {Target}\n"), std::string::npos) << text;

    std::string bytes;
    ASSERT_TRUE(sim->ok("board T1 peek FBA0 2", &bytes));
    EXPECT_EQ(lower(bytes), "efbe");
    ASSERT_TRUE(sim->ok("board T1 peek FC08 2", &bytes));
    EXPECT_EQ(lower(bytes), "4503");
    ASSERT_TRUE(sim->ok("board T1 peek FBC0 2", &bytes));
    EXPECT_EQ(bytes, "0000");
}

INSTANTIATE_TEST_SUITE_P(Wm, DataScript, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace accept
