// The self-test against the sibling test drivers (utilities/tests/fakepod)
// over hwsim's self-test model, linked into a private program folder: the
// page's part recorded, the fake steered through its control function.
#pragma once
#include "../src/selftest.h"

#include <exdrv.h>
#include <utilpath.h>
#include <utiltest.h>

#include <guitest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <sstream>
#include <unistd.h>


struct RecordingHost : SelfTestHost {
    struct Box {
        std::string text;
        unsigned type;
    };
    void SetTestProgress(int p) override { bars.push_back(p); }
    void SetOverallProgress(int p) override { overall.push_back(p); }
    void BeginTest(int, const char* name) override { begun.push_back(name); }
    int Box(const char* text, const char*, unsigned type) override {
        boxes.push_back({text, type});
        if (script.empty()) return answer;
        const int a = script.front();
        script.erase(script.begin());
        return a;
    }
    std::vector<int> bars, overall;
    std::vector<std::string> begun;
    std::vector<struct Box> boxes;
    int answer = IDRETRY;
    std::vector<int> script; // answered first, in order
};

class SelfTestFake : public ::testing::Test {
  protected:
    SelfTestFake() : env("podutil", {}), in(env.prog), page(host) {}
    void TearDown() override {
        drvCall::ex_exit(1);
        drvSetKind(EMU_NONE);
        if (handle_) dlclose(handle_);
    }
    // FILE of the fakes linked in as NAME, CONTROL its control file; the
    // fixture keeps it loaded, so its state outlives the binding's unloads.
    void link(const std::string& file, const std::string& name, const std::string& control = "") {
        ASSERT_TRUE(env.prog.write("fakepod.ctl", control));
        const std::string at = env.prog.dir() + "/" + name;
        ASSERT_EQ(symlink((utiltest::binDir() + "/podutil-fakes/" + file).c_str(), at.c_str()), 0);
        handle_ = dlopen(at.c_str(), RTLD_NOW);
        ASSERT_NE(handle_, nullptr) << dlerror();
        control_ = reinterpret_cast<int (*)(const char*, char*, size_t)>(
            dlsym(handle_, "fakepod_control"));
        ASSERT_NE(control_, nullptr);
    }
    // KIND's fake loaded through the binding.
    void load(EmuKind kind, const std::string& control = "") {
        const char* lib = drvLibraryOf(kind);
        std::string so = std::string(lib, std::strlen(lib) - 4) + ".so";
        link(so, so, control);
        drvSetKind(kind);
        ASSERT_EQ(drvEnsureLoaded(), 0);
    }
    std::string fake(const std::string& cmd) {
        std::vector<char> out(1 << 22);
        EXPECT_EQ(control_(cmd.c_str(), out.data(), out.size()), 0) << cmd << ": " << out.data();
        return out.data();
    }
    // The recorded calls starting with PREFIX.
    std::vector<std::string> calls(const std::string& prefix) {
        std::istringstream in(fake("calls"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    uint32_t target(uint32_t address) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "target word %x", address);
        return uint32_t(std::strtoul(fake(cmd).c_str() + 3, nullptr, 16));
    }
    int run(const std::function<int()>& test) {
        page.m_testResult = 1;
        host.bars.clear();
        return test();
    }
    utiltest::UtilEnv env;
    utiltest::InProcess in;
    RecordingHost host;
    SelfTestCore page;
    void* handle_ = nullptr;
    int (*control_)(const char*, char*, size_t) = nullptr;
};
