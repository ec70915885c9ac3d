// Start-up against hwsim: the adapter kinds and their settings, the claims
// against a second debugger and a utility, the LT/PX-1 generation, the XWA
// power option of the command line, and what unloading sends.
#include "linktest.h"
#include "ocdsession.h"

#include <hwsimtest.h>
#include <ocd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Each test starts its own simulator with the boards it names, then opens a session in this
// process or, through child(), in a second one. Environment variables and the ini file outlive a
// test body, so TearDown undoes them and one test's settings do not reach the next.
class OcdStartup : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& boards) {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, boards);
        ASSERT_TRUE(sim->ready());
    }
    void TearDown() override {
        // The session closes before the simulator stops, so whatever unloading sends still finds
        // its board.
        ocdtest::closeSession();
        for (const char* v : {"IEZJQ0_ENABLETAPS2", "IEZJQ0_XWAVDDOUTGETCMDLINEOPT"})
            unsetenv(v);
        std::remove(ocdtest::iniPath().c_str());
        std::string why;
        // sim is still null when a test ends before it has called start().
        if (sim) {
            EXPECT_TRUE(sim->stop(&why)) << why;
        }
    }
    // Start-up in a second process: "RESULT KIND REQUEST VALUE".
    std::string child(const std::vector<std::string>& args = {},
                      const std::vector<std::string>& env = {}) {
        hwsimtest::Child c(hwsimtest::binDir() + "/ocd_startup_child", args, env);
        EXPECT_TRUE(c.started());
        // The fields are hexadecimal without a prefix: "0 441 7 10" is result 0, kind 0x0441,
        // request 7 and value 0x10.
        const std::string line = c.readLine();
        c.wait();
        return line;
    }
    std::string lastRequest(const char* inst) {
        std::string last;
        ocdtest::requests(*sim, inst, &last);
        return last;
    }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};

TEST_F(OcdStartup, NoAdapterIsRetriedUntilOneIsPlugged) {
    start({});
    EXPECT_EQ(ocdtest::openSession(0), 0x0100);
    // The 0x0100 of an empty search is not final: a later check searches again, so a board plugged
    // in meanwhile is found without a new session.
    EXPECT_EQ(exstate_check(), 0x0100) << "tried again";
    ASSERT_TRUE(sim->ok("plug tapstick2:instance=T1"));
    EXPECT_EQ(exstate_check(), 0);
    EXPECT_EQ(exstate_kind(), 0x0041);
    EXPECT_NE(std::string(exstate_device_path()).find("#T1#"), std::string::npos);
}

TEST_F(OcdStartup, KindsFollowTheirSettings) {
    start({"tapstick2:instance=T1", "tapstick2:instance=T2", "xwa:instance=X1"});
    setenv("IEZJQ0_ENABLETAPS2", "0", 1);
    EXPECT_EQ(ocdtest::openSession(0), 0);
    EXPECT_EQ(exstate_kind(), 0x0441) << "the TAPSTICK2 kind switched off: the XWA is next";
    ocdtest::closeSession();
    unsetenv("IEZJQ0_ENABLETAPS2");

    // The setting has to pick T2, which is listed after T1, so taking the first board would fail.
    // The ini value also differs in form from the device path: backslashes become '#', the case of
    // the ID part changes, and the text after the semicolon must not count as part of the name.
    ocdtest::writeIni("[Settings]\nDeviceInstanceID=USB\\VID_0409&PID_01C8\\T2 ; the second\n");
    EXPECT_EQ(ocdtest::openSession(0), 0);
    EXPECT_EQ(exstate_kind(), 0x0041);
    EXPECT_NE(std::string(exstate_device_path()).find("usb#vid_0409&pid_01c8#T2#"),
              std::string::npos)
        << exstate_device_path();
}

TEST_F(OcdStartup, TapstickSwitchedOffAloneFindsNothing) {
    start({"tapstick2:instance=T1"});
    setenv("IEZJQ0_ENABLETAPS2", "0", 1);
    EXPECT_EQ(ocdtest::openSession(0), 0x0100);
    EXPECT_EQ(exstate_kind(), 0);
}

TEST_F(OcdStartup, SecondDebuggerAndUtilityAreHeldOff) {
    start({"tapstick2:instance=T1"});
    ASSERT_EQ(ocdtest::openSession(0), 0);
    // The session of this process is still open while the child starts, so the refusal comes from
    // a claim that reaches across processes.
    EXPECT_EQ(child().substr(0, 4), "10a ") << "a second debugger";
    ocdtest::closeSession();
    EXPECT_EQ(child().substr(0, 5), "0 41 ") << "free again after unloading";

    auto util = hwsimtest::startHelper();
    ASSERT_EQ(util.call("mutex TAPSTICK2 Utilities Mutex Flag").substr(0, 2), "ok");
    ASSERT_EQ(util.call("own 0 TAPSTICK2 Utilities Mutex Flag"), "ok 0");
    EXPECT_EQ(ocdtest::openSession(0), 0x010A) << "a utility holds the adapter";
    EXPECT_EQ(exstate_check(), 0x010A) << "kept, not retried";
    EXPECT_EQ(util.call("release TAPSTICK2 Utilities Mutex Flag"), "ok");
    EXPECT_EQ(util.call("close TAPSTICK2 Utilities Mutex Flag"), "ok");
}

TEST_F(OcdStartup, SerialAdapterGeneration) {
    start({"ltpx1:instance=S1,com=COM5"});
    ASSERT_TRUE(sim->ok("board S1 generation 1"));
    EXPECT_EQ(ocdtest::openSession(0), 0x01B2);
    ocdtest::closeSession();
    ASSERT_TRUE(sim->ok("fault S1 flip 1 3"));
    // The board is still set to generation 1 here, yet the result is 0x0109 and not 0x01B2: the
    // two bytes are compared before their value is judged.
    EXPECT_EQ(ocdtest::openSession(0), 0x0109) << "the two generation bytes differ";
    ocdtest::closeSession();
    ASSERT_TRUE(sim->ok("board S1 generation 2"));
    EXPECT_EQ(ocdtest::openSession(0), 0);
    EXPECT_EQ(exstate_kind(), 0x0241);
}

TEST_F(OcdStartup, PowerOptionOfTheCommandLine) {
    start({"xwa:instance=X1"});
    const std::string opt = "IEZJQ0_XWAVDDOUTGETCMDLINEOPT=2";
    // Each case needs a process of its own, because the option is read from that process's command
    // line. The rows show that the name matches in either case, that the last usable value wins (3
    // then 5 gives 10, as 5 alone does), and that an unusable one is passed over: 50 alone
    // requests nothing, and after 3 it leaves the 11 of the 3.
    struct Case {
        std::vector<std::string> args;
        const char* want; // REQUEST VALUE
    } cases[] = {
        {{"a", "/XWAVDDOUT:5", "b"}, "7 10"},
        {{"a", "/xwavddout:3"}, "7 11"},
        {{"a", "/XWAVDDOUT:9"}, "7 1"},
        {{"a", "/XWAVDDOUT:50"}, "ffffffff 0"},
        {{"a", "/XWAVDDOUT:3", "/XWAVDDOUT:5"}, "7 10"},
        {{"a", "/XWAVDDOUT:3", "/XWAVDDOUT:50"}, "7 11"},
    };
    for (const Case& c : cases) {
        const std::string line = child(c.args, {opt});
        EXPECT_EQ(line.substr(0, 5), "0 441") << c.args[1];
        // The search from index 2 skips the space after the result: in "0 441 7 10" it finds the
        // one at index 5, which leaves "7 10".
        EXPECT_EQ(line.substr(line.find(' ', 2) + 1), c.want) << c.args[1];
    }
    EXPECT_EQ(child({"a", "/XWAVDDOUT:5"}).substr(6), "ffffffff 0") << "option 0 reads nothing";
    EXPECT_EQ(child({"a"}, {"IEZJQ0_XWAVDDOUT=3"}).substr(6), "7 11") << "the setting first";
}

TEST_F(OcdStartup, UnloadingOverTheRadioLeavesIt) {
    start({"tapstick2:instance=T1"});
    linktest::setRadioSettings("12");

    ASSERT_EQ(ocdtest::openSession(0), 0);
    EXPECT_EQ(exstate_radio_in_use(), 1u);
    // OpenMutexA opens only a mutex that already exists, so a handle proves that the name is held.
    // It is closed at once, because an open handle would keep the mutex alive after unloading.
    HANDLE tools = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Wireless Tools Mutex Flag");
    EXPECT_NE(tools, nullptr) << "held until unloading";
    if (tools) CloseHandle(tools);
    EXPECT_EQ(child().substr(0, 4), "10a ") << "the radio unit is taken";
    std::string rest;
    ASSERT_TRUE(sim->ok("seen T1 ioctl", &rest));
    EXPECT_EQ(rest.substr(0, 8), "8094207c") << "each exchange ends with RELEASE";
    auto other = hwsimtest::startHelper();
    ASSERT_EQ(other.call("mutex TAPSTICK2 Utilities Mutex Flag").substr(0, 2), "ok");
    EXPECT_EQ(other.call("own 0 TAPSTICK2 Utilities Mutex Flag"), "ok 0")
        << "the device-name mutex is free between exchanges";
    EXPECT_EQ(other.call("release TAPSTICK2 Utilities Mutex Flag"), "ok");
    // Closing matters as well as releasing: in radio mode the mere existence of this name can
    // refuse a start-up, and the child further down has to get 0.
    EXPECT_EQ(other.call("close TAPSTICK2 Utilities Mutex Flag"), "ok");
    exstate_term();
    EXPECT_EQ(lastRequest("T1"), "00cc000800") << "SELIF 0 without the radio utility";
    ocdtest::closeSession();

    // Clearing the log leaves only the child's requests in it, so the 00cc000801 looked for below
    // cannot come from the session above.
    ASSERT_TRUE(sim->ok("board T1 log clear"));
    ASSERT_EQ(child().substr(0, 5), "0 41 ") << "a process that ends without unloading";
    ASSERT_TRUE(sim->ok("board T1 log", &rest));
    EXPECT_EQ(rest.substr(rest.size() - 10), "00cc000800")
        << "leaves the radio interface at its end";
    EXPECT_NE(rest.find("00cc000801"), std::string::npos) << rest;
}

TEST_F(OcdStartup, SharedRadioUnitNeedsTheRadioUtility) {
    start({"tapstick2:instance=T1"});
    linktest::setRadioSettings("12");
    auto tool = hwsimtest::startHelper();
    ASSERT_EQ(tool.call("mutex TAPSTICK2 Utilities Mutex Flag").substr(0, 2), "ok");
    // The helper has only opened the mutex and does not own it. With the radio in use that is
    // enough for a refusal, until the second name exists too.
    EXPECT_EQ(ocdtest::openSession(0), 0x010A) << "another tool uses the radio unit";
    ocdtest::closeSession();
    ASSERT_EQ(tool.call("mutex Wireless GUI Mutex Flag").substr(0, 2), "ok");
    EXPECT_EQ(ocdtest::openSession(0), 0) << "the radio utility's window is open";
    ocdtest::closeSession();
    EXPECT_EQ(tool.call("close Wireless GUI Mutex Flag"), "ok");
    EXPECT_EQ(tool.call("close TAPSTICK2 Utilities Mutex Flag"), "ok");
}

TEST_F(OcdStartup, VariantNameOpensNothing) {
    start({"tapstick2:instance=T1"});
    frame_init(ocd_frame_ops());
    for (const char* name : {"/x/PNocdvar.so", "/x/pnOCDVAR.dll"}) {
        // The reset drops the result reached for the previous name, so that the check below judges
        // the new one. T1 is plugged in throughout, yet the kind stays 0x0040 and the path empty.
        ocd_reset_state();
        cfg_set_module_path(name);
        EXPECT_EQ(exstate_check(), 0) << name;
        EXPECT_EQ(exstate_kind(), 0x0040) << name;
        EXPECT_EQ(std::string(exstate_device_path()), "") << name;
    }
    cfg_set_module_path(nullptr);
}

} // namespace
