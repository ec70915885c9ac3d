// A debugging session from start to end by a start-up script: mvxgui with
// a project and -SCRIPT: over a private hwsim TAPSTICK2 (df0103); the
// script downloads demo0103, runs to a software break at main, reads and
// writes, and ends the program.
#include "accept_session.h"
#include "../tcltest.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <strings.h>

namespace accept {

namespace {

using tcltest::readFile;

class ScriptSession : public Session {
  public:
    std::vector<std::string> startArgs() override {
        const std::string d = rt.dir() + "/..";
        result_ = d + "/e2e-result.txt";
        const std::string script = d + "/e2e.tcl";
        std::ofstream(script) << "set f [open {" << result_ << "} w]\n"
                              << "proc note {f key script} {\n"
                              << "    set rc [catch {uplevel #0 $script} r]\n"
                              << "    puts $f [list $key $rc $r]\n"
                              << "}\n"
                              << "puts $f [list chip 0 $dcl(chip)]\n"
                              << "note $f download {download -reset {" << demo() << "}}\n"
                              << "note $f break {breakpoint -software main}\n"
                              << "note $f go {go -waitbreak}\n"
                              << "note $f pc {register PC}\n"
                              << "note $f main {address main}\n"
                              << "note $f where {where}\n"
                              << "note $f write {memory -byte 0xFB00 0x5a}\n"
                              << "note $f read {memory 0xFB00}\n"
                              << "close $f\n"
                              << "dbgexit\n";
        // The options come before the project (what follows it is not read);
        // not e2e.prj, whose own e2e.tcl would run when it opens.
        return {"-SCRIPT:" + script, writeProject("demo", "F0103")};
    }
    // The result file's lines by their key: {code, result}.
    std::map<std::string, std::pair<std::string, std::string>> results() {
        std::map<std::string, std::pair<std::string, std::string>> out;
        std::istringstream in(readFile(result_));
        for (std::string line; std::getline(in, line);) {
            // Each line is a Tcl list of three words; the results here have no braces inside.
            std::istringstream w(line);
            std::string key, code;
            w >> key >> code;
            std::string rest;
            std::getline(w, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            if (rest.size() >= 2 && rest.front() == '{' && rest.back() == '}')
                rest = rest.substr(1, rest.size() - 2);
            out[key] = {code, rest};
        }
        return out;
    }
    // The bytes of section .text of demo0103's description, from 0.
    static std::string textBytes() {
        std::ifstream in(MVX_PROGRAM_SRC_AT("/demo0103.txt"));
        std::string hex;
        bool text = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("section ", 0) == 0) text = line.rfind("section .text 0x0000", 0) == 0;
            std::istringstream w(line.substr(0, line.find('#')));
            std::string first;
            if (!text || !(w >> first) || first != "bytes") continue;
            for (std::string b; w >> b;)
                hex += b;
        }
        return hex;
    }
    std::string result_;
};

uint32_t number(const std::string& text) {
    return uint32_t(std::strtoul(text.c_str(), nullptr, 0));
}

TEST_P(ScriptSession, StartupScriptDebugsTheDemoFromStartToEnd) {
    // The script's last line is written before it ends the program.
    const bool written = guidrive::waitUntil(
        [&] { return readFile(result_).find("\nread ") != std::string::npos; }, 60000);
    EXPECT_TRUE(written) << readFile(result_);
    int status = -1;
    ASSERT_TRUE(gui->process().waitExit(written ? 30000 : 1000, &status))
        << readFile(result_) << gui->log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << gui->log();
    auto r = results();
    ASSERT_FALSE(r.empty()) << "no result file";
    EXPECT_NE(r["chip"].second.find("F0103"), std::string::npos) << r["chip"].second;
    EXPECT_EQ(r["download"].first, "0") << r["download"].second;
    EXPECT_EQ(r["break"], std::make_pair(std::string("0"), std::string("1")));
    EXPECT_EQ(r["go"].first, "0") << r["go"].second;
    EXPECT_EQ(r["pc"].first, "0") << r["pc"].second;
    EXPECT_EQ(r["main"].first, "0") << r["main"].second;
    EXPECT_EQ(number(r["pc"].second), number(r["main"].second))
        << r["pc"].second << " " << r["main"].second;
    EXPECT_NE(number(r["main"].second), 0u);
    EXPECT_NE(r["where"].second.find("main"), std::string::npos) << r["where"].second;
    EXPECT_EQ(r["write"].first, "0") << r["write"].second;
    EXPECT_EQ(r["read"], std::make_pair(std::string("0"), std::string("0x5a")));
    std::string bytes;
    ASSERT_TRUE(sim->ok("board T1 peek FB00 1", &bytes));
    EXPECT_EQ(strcasecmp(bytes.c_str(), "5A"), 0) << bytes;
    // The flash holds the program, the break's byte at main taken out again.
    std::string code = textBytes();
    ASSERT_GT(code.size(), 0x40u);
    char peek[48];
    std::snprintf(peek, sizeof peek, "board T1 peek 0 %zx", code.size() / 2);
    ASSERT_TRUE(sim->ok(peek, &bytes));
    ASSERT_EQ(bytes.size(), code.size());
    // Bytes 2 and 3, the debug vector, are the adapter's.
    code.replace(4, 4, bytes.substr(4, 4));
    EXPECT_EQ(strcasecmp(bytes.c_str(), code.c_str()), 0) << bytes << "\n" << code;
    const size_t main = 2 * number(r["main"].second);
    EXPECT_EQ(strcasecmp(bytes.substr(main, 2).c_str(), "7F"), 0) << "main's first byte";
}

INSTANTIATE_TEST_SUITE_P(Wm, ScriptSession, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "bare"; });

} // namespace

} // namespace accept
