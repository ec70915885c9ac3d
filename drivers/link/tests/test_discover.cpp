// Discovery against hwsim: listing, the opening routine's choices and
// claims, and the radio unit's set-up.
#include "linktest.h"

#include <hwsimtest.h>
#include <drvlink.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs device listing and opening against five simulated adapters of three kinds. The fixture
// starts a simulator and resets the link for each test; its open helper lists a class, runs the
// opening routine, closes the claims and returns the chosen path, status and command mutex name. A
// helper process plays the other programs that hold mutexes. The last test instead opens the link
// itself, writes radio settings to the registry and looks for the resulting frame in the
// simulator's record.
const char kTapsTail[] = "#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}";
std::string tapsEntry(const std::string& inst) {
    return "usb#vid_0409&pid_01c8#" + inst + kTapsTail;
}
std::string xwaEntry(const std::string& inst) {
    return "usb#vid_0409&pid_01d0#" + inst + "#{045ac780-32d5-11d7-897d-0090990dd8f4}";
}

// The first string is the stem of the command mutex name: the cases below expect it alone when the
// caller names no device, and otherwise followed by a space and the device entry or port.
const OcdNameSet kTaps{"ocddrv hCmdExecutMutexFlag",
                       "TAPSTICK2 Utilities Mutex Flag",
                       "TAPSTICK2 Utilities Mutex Flag2",
                       "TAPSTICK2 USB=",
                       "TAPSTICK2 ICE=",
                       "TAPSTICK2 Utilities Mutex Flag"};

class OcdDiscover : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{"tapstick2:instance=T1,nickname=alpha",
                                         "tapstick2:instance=T2,nickname=beta", "xwa:instance=X1",
                                         "xwa:instance=X2", "ltpx1:instance=S1,com=COM5"});
        ASSERT_TRUE(sim->ready());
        ocd_link_reset(); // as at load: an earlier test may have lost the link
    }
    void TearDown() override {
        // Claims and link are closed before the simulator stops, and a failed stop reports its
        // reason.
        ocd_close_claims();
        ocd_close_link();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    struct Result {
        int ok, status;
        std::string path, cmdMutex;
    };
    Result open(const GUID& cls, const char* nick, const char* inst) {
        // A fresh listing before each open keeps a case from depending on the list an earlier one
        // left.
        EXPECT_EQ(ocd_list_devices(&cls), 1);
        Result r{};
        // The buffers start empty, so strings that a failed open does not write come back empty.
        char cmd[OCD_NAME_MAX] = "", dev[OCD_NAME_MAX] = "", path[OCD_NAME_MAX] = "";
        r.ok = ocd_open_adapter(&kTaps, nick, inst, &r.status, cmd, dev, path);
        r.path = path;
        r.cmdMutex = cmd;
        // Otherwise the next case in the same process could meet the claims of this one.
        ocd_close_claims();
        return r;
    }
    // Declared before sim, which is built from it: members are destroyed in reverse order, so the
    // simulator goes first.
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};

TEST_F(OcdDiscover, ListsTheClassInOrder) {
    ASSERT_EQ(ocd_list_devices(&OCD_CLASS_TAPS), 1);
    EXPECT_EQ(std::string(ocd_device_entry(0)), tapsEntry("T1"));
    EXPECT_EQ(std::string(ocd_device_entry(1)), tapsEntry("T2"));
    // One past the last entry reads as an empty string, which also shows that the other classes
    // were not listed.
    EXPECT_EQ(std::string(ocd_device_entry(2)), "");
    const GUID none = {0x12345678, 0, 0, {0}};
    // An unknown class returns 0 and leaves the listed class all zero, not at the class from the
    // call above.
    EXPECT_EQ(ocd_list_devices(&none), 0);
    const GUID zero{};
    EXPECT_EQ(memcmp(ocd_listed_class(), &zero, sizeof zero), 0);
}

TEST_F(OcdDiscover, OpeningRoutineChooses) {
    struct Case {
        const char* what;
        const GUID* cls;
        const char* nick;
        const char* inst;
        int status;
        std::string path, cmdMutex;
    };
    const Case cases[] = {
        {"neither name nor instance", &OCD_CLASS_TAPS, "", "", 0, "\\\\?\\" + tapsEntry("T1"),
         "ocddrv hCmdExecutMutexFlag"},
        {"instance in any case", &OCD_CLASS_TAPS, "", "USB#VID_0409&PID_01C8#t2", 0,
         "\\\\?\\" + tapsEntry("T2"), "ocddrv hCmdExecutMutexFlag " + tapsEntry("T2")},
        {"nickname read from the adapter", &OCD_CLASS_TAPS, "beta", "", 0,
         "\\\\?\\" + tapsEntry("T2"), "ocddrv hCmdExecutMutexFlag " + tapsEntry("T2")},
        {"nickname matched exactly", &OCD_CLASS_TAPS, "bet", "", 2, "", ""},
        {"unknown instance", &OCD_CLASS_TAPS, "", "usb#nothing", 2, "", ""},
        {"XWA takes the first free device", &OCD_CLASS_EXPIPE, "any", "", 0,
         "\\\\?\\" + xwaEntry("X1"), "ocddrv hCmdExecutMutexFlag " + xwaEntry("X1")},
        {"a serial port not listed", &OCD_CLASS_EXSERIAL, "", "COM5", 0, "\\\\?\\COM5",
         "ocddrv hCmdExecutMutexFlag COM5"},
    };
    for (const Case& c : cases) {
        const Result r = open(*c.cls, c.nick, c.inst);
        // Compares an int with a bool, so ok must be exactly 1 on success and 0 on failure.
        EXPECT_EQ(r.ok, c.status == 0) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        // The empty path and mutex in the failing rows are placeholders and are not compared.
        if (c.status == 0) {
            EXPECT_EQ(r.path, c.path) << c.what;
            EXPECT_EQ(r.cmdMutex, c.cmdMutex) << c.what;
        }
    }
    // A null result means that no handle to this name is left open in any process of the session.
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "TAPSTICK2 Utilities Mutex Flag2"), nullptr)
        << "the claims are closed";
}

TEST_F(OcdDiscover, FirstDeviceWithoutNamesMakesNoMutex) {
    ASSERT_EQ(open(OCD_CLASS_TAPS, "", "").ok, 1);
    auto child = hwsimtest::startHelper();
    // Windows error 2 is "file not found": no mutex of that name exists when the helper asks.
    EXPECT_EQ(child.call("openmutex TAPSTICK2 Utilities Mutex Flag2"), "err 2");
}

TEST_F(OcdDiscover, ClaimsAgainstOtherProcesses) {
    auto child = hwsimtest::startHelper();
    struct Case {
        const char* what;
        // A plain pointer, so the strings x1 and t1 below have to outlive the table.
        const char* held; // mutex the child creates and owns
        const GUID* cls;
        const char* nick;
        const char* inst;
        int status;
        std::string path;
    };
    const std::string x1 = "TAPSTICK2 USB=" + xwaEntry("X1");
    const std::string t1 = "TAPSTICK2 USB=" + tapsEntry("T1");
    // A held device that was asked for by nickname or instance gives status 32 and a running
    // utility gives 5, while the open that takes the first free device moves on from X1 to X2.
    const Case cases[] = {
        {"a debugger holds the nickname", "TAPSTICK2 ICE=beta", &OCD_CLASS_TAPS, "beta", "", 32,
         ""},
        {"a utility runs", "TAPSTICK2 Utilities Mutex Flag", &OCD_CLASS_TAPS, "beta", "", 5, ""},
        {"a held device is skipped", x1.c_str(), &OCD_CLASS_EXPIPE, "any", "", 0,
         "\\\\?\\" + xwaEntry("X2")},
        {"a held device without nickname", t1.c_str(), &OCD_CLASS_TAPS, "",
         "usb#vid_0409&pid_01c8#T1", 32, ""},
    };
    for (const Case& c : cases) {
        const std::string name(c.held);
        // Only the first two characters are compared, since the reply may say more after "ok".
        ASSERT_EQ(child.call("mutex " + name).substr(0, 2), "ok") << c.what;
        ASSERT_EQ(child.call("own 0 " + name), "ok 0") << c.what;
        const Result r = open(*c.cls, c.nick, c.inst);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(r.path, c.path) << c.what;
        }
        // Released and closed so that the next row does not find this mutex still held.
        EXPECT_EQ(child.call("release " + name), "ok") << c.what;
        EXPECT_EQ(child.call("close " + name), "ok") << c.what;
    }
}

void setRadio(const char* target, bool withChannel) {
    linktest::setRadioSettings(target, withChannel);
}

TEST_F(OcdDiscover, RadioSetUpFromTheUtilitySettings) {
    // Sets the class directly, as this test opens a known path without listing first.
    ocd_set_listed_class(&OCD_CLASS_TAPS);
    ASSERT_EQ(ocd_open_link(("\\\\?\\" + tapsEntry("T1")).c_str()), 1);
    EXPECT_EQ(ocd_radio_setup(), 1) << "no radio settings: nothing to do";
    ocd_read_radio_flag();
    EXPECT_EQ(ocd_radio_flag(), 1u);

    // The target is four spaces, so the value exists but holds no id.
    setRadio("    ", true);
    EXPECT_EQ(ocd_radio_setup(), 0) << "a blank target id";
    // Leaves the valid target in place and removes the channel, so the channel alone can explain
    // the failure.
    setRadio("12", false);
    EXPECT_EQ(ocd_radio_setup(), 0) << "a missing channel";
    setRadio("12", true);
    ocd_read_radio_flag();
    EXPECT_EQ(ocd_radio_flag(), 0u);
    // Put back to 1 by hand, so the 0 read below has to come from ocd_radio_setup itself.
    ocd_set_radio_flag(1);
    EXPECT_EQ(ocd_radio_setup(), 1);
    EXPECT_EQ(ocd_radio_flag(), 0u);
    std::string rest;
    ASSERT_TRUE(sim->ok("seen T1 requests", &rest));
    // The frame that ocd_local_radio builds: 00 CC 00 09 02, then target 0x0012 low byte first as
    // 12 00, channel 07 and baud 03.
    EXPECT_NE(rest.find(" 00cc00090212000703"), std::string::npos) << rest;
    // The refused set-ups above must not have cost the link.
    EXPECT_EQ(ocd_link_errors(), 0u);
}

} // namespace
