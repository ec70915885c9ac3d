// Start-up against hwsim: the first call's choice and claim of an adapter,
// the named mutexes that keep programs apart, and the link kinds.
#include "ocdr_fixture.h"

#include <exdrv.h>

namespace {

using ocdrtest::Driver;
using ocdrtest::tapsEntry;

// Tests plug simulated adapters, let exstate_check() choose and claim one, and read the outcome
// back as a result code, adapter kind, path and link kind. The next check tries a failed start-up
// afresh, while ocdr_reset_startup() gives up a claimed adapter so that one test can go through
// several choices. Where another program has to be in the way, a helper holds the named mutexes
// for it. Settings, environment and registry values must stand before the check that is meant to
// read them.
class Startup : public Driver {};

TEST_F(Startup, NoAdapterAnswers256UntilOneIsPlugged) {
    start({});
    BoardInfo info{};
    EXPECT_EQ(ocdr::exstate_check(), 256);
    EXPECT_EQ(ocd::ex_boardinfo(&info), 256) << "its body runs without an adapter and answers the start-up code";
    EXPECT_EQ(ocdr::exstate_check(), 256) << "tried again";
    // No reset comes between the refusals and this plug, so the 0 that follows shows that a failed
    // start-up is not remembered.
    ASSERT_TRUE(sim->ok("plug tapstick2:instance=T1,core=r"));
    EXPECT_EQ(ocdr::exstate_check(), 0);
    EXPECT_EQ(ocdr::exstate_kind(), OCDR_KIND_TAPS);
    EXPECT_EQ(ocdr::exstate_opened(), OCDR_OPENED);
    EXPECT_EQ(std::string(ocdr::exstate_path()), "\\\\?\\" + tapsEntry("T1"));
    EXPECT_EQ(ocd_link_kind(), OCD_LINK_USB_CONFIGURED);
    EXPECT_NE(ocd::ex_boardinfo(&info), 256);
}

TEST_F(Startup, HeldCommandMutexOrUtilityGives266) {
    start({"tapstick2:instance=T1,core=r,nickname=alpha"});
    auto helper = hwsimtest::startHelper();
    struct Case {
        const char* what;
        std::string held;
        const char* nick;
        int32_t result;
    };
    // Without a nickname the general mutexes decide; with alpha, the mutex carrying that name
    // refuses as well. The last name differs from the utility's by its final 2 and does not
    // refuse.
    const Case cases[] = {
        {"another debugger", "ocddrvr hCmdExecutMutexFlag", "", 266},
        {"a utility", "TAPSTICK2 Utilities Mutex Flag", "", 266},
        {"a utility, by nickname", "TAPSTICK2 Utilities Mutex Flag", "alpha", 266},
        {"another debugger, by nickname", "TAPSTICK2 ICE=alpha", "alpha", 266},
        {"a utility that gave the adapter back", "TAPSTICK2 Utilities Mutex Flag2", "", 0},
    };
    for (const Case& c : cases) {
        // Written in each row, since the last row must not inherit alpha from the two before it.
        iniSet("Settings", "UniqueIceName", c.nick);
        ASSERT_EQ(helper.call("mutex " + c.held).substr(0, 2), "ok") << c.what;
        EXPECT_EQ(ocdr::exstate_check(), c.result) << c.what;
        ocdr_reset_startup();
        // A mutex left open here would still exist in the next row, and the last one would answer
        // 266 instead of 0.
        helper.call("close " + c.held);
    }
}

TEST_F(Startup, InstanceIdPicksAnAdapterOthersMayHold) {
    start({"tapstick2:instance=T1,core=r", "tapstick2:instance=T2,core=r"});
    auto helper = hwsimtest::startHelper();
    // The other debugger holds T1 by its path.
    ASSERT_EQ(helper.call("mutex ocddrvr hCmdExecutMutexFlag " + tapsEntry("T1")).substr(0, 2),
              "ok");
    // Matching ignores case, takes a backslash for the # of the device path and drops the text
    // from the semicolon on, so this value picks T2.
    iniSet("Settings", "DeviceInstanceID", "USB\\VID_0409&PID_01C8\\t2 ;the second");
    EXPECT_EQ(ocdr::exstate_check(), 0);
    EXPECT_EQ(std::string(ocdr::exstate_path()), "\\\\?\\" + tapsEntry("T2"));
    ocdr_reset_startup();
    iniSet("Settings", "DeviceInstanceID", "usb#vid_0409&pid_01c8#T1");
    // T2 is free, yet the check does not fall back on it: a named adapter is the sole candidate.
    EXPECT_EQ(ocdr::exstate_check(), 266);
    helper.call("close ocddrvr hCmdExecutMutexFlag " + tapsEntry("T1"));
}

TEST_F(Startup, NicknameClaimReadsTheAdaptersName) {
    start({"tapstick2:instance=T1,core=r,nickname=alpha",
           "tapstick2:instance=T2,core=r,nickname=beta",
           "tapstick2:instance=T3,core=r,nickname=beta"});
    auto helper = hwsimtest::startHelper();
    iniSet("Settings", "UniqueIceName", "gamma");
    EXPECT_EQ(ocdr::exstate_check(), 256) << "no adapter of that name";
    EXPECT_EQ(helper.call("openmutex TAPSTICK2 USB=" + tapsEntry("T1")).substr(0, 3), "err")
        << "nothing stays claimed";
    std::string rest;
    ASSERT_TRUE(sim->ok("seen T1 requests", &rest));
    // Both numbers lie low byte first in the hex: cc 00 is 204 and 00 de is 0xDE00.
    EXPECT_NE(rest.find("00cc0002043300de0000"), std::string::npos) << "204 bytes at 0xDE00";
    ocdr_reset_startup();

    iniSet("Settings", "UniqueIceName", "beta");
    ASSERT_EQ(helper.call("mutex TAPSTICK2 USB=" + tapsEntry("T2")).substr(0, 2), "ok");
    // T2 and T3 are both called beta. The helper owns T2's mutex, beyond having it open, so the
    // search has to pass T2 and take T3.
    ASSERT_EQ(helper.call("own 0 TAPSTICK2 USB=" + tapsEntry("T2")), "ok 0");
    EXPECT_EQ(ocdr::exstate_check(), 0);
    EXPECT_EQ(std::string(ocdr::exstate_path()), "\\\\?\\" + tapsEntry("T3")) << "first ownable";
    // A claim by nickname leaves this mutex behind, the kind that made alpha answer 266 when
    // another program held it.
    EXPECT_EQ(helper.call("openmutex TAPSTICK2 ICE=beta").substr(0, 4), "ok 0");
    helper.call("close TAPSTICK2 ICE=beta");
    // Ownership goes first, because closing a handle does not release a Windows mutex.
    helper.call("release TAPSTICK2 USB=" + tapsEntry("T2"));
    helper.call("close TAPSTICK2 USB=" + tapsEntry("T2"));
}

TEST_F(Startup, DefaultNicknameServesWhenTheFileHasNone) {
    start({"tapstick2:instance=T1,core=r,nickname=alpha",
           "tapstick2:instance=T2,core=r,nickname=beta"});
    ocdr::exstate_setnick("beta");
    EXPECT_EQ(ocdr::exstate_check(), 0);
    EXPECT_EQ(std::string(ocdr::exstate_path()), "\\\\?\\" + tapsEntry("T2"));
}

TEST_F(Startup, EmulationOnlyWhenEnabled) {
    start({"xwa:instance=X1,core=r"});
    EXPECT_EQ(ocdr::exstate_check(), 256);
    ocdr_reset_startup();
    // The adapter was plugged all along, so this variable alone turns 256 into 0.
    setenv("IEZJQ0_ENABLEXWAXWDEML", "1", 1);
    EXPECT_EQ(ocdr::exstate_check(), 0);
    EXPECT_EQ(ocdr::exstate_kind(), OCDR_KIND_XW);
    EXPECT_EQ(ocd_link_kind(), OCD_LINK_EXPIPE);
    EXPECT_EQ(trail("X1"), "r") << "the emulation request 28 1D 01";
}

TEST_F(Startup, ThroughTheRadioUnit) {
    start({"tapstick2:instance=T1,core=r"});
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ORQ Electronics Tools\\tapsrfutil", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const uint32_t zero = 0, baud = 3, channel = 5;
    RegSetValueExA(k, "Tapstick2 IF", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    RegSetValueExA(k, "Baud Rate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&baud), 4);
    RegSetValueExA(k, "Channel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&channel), 4);
    // The length 5 counts the terminating null of "12ab", which a REG_SZ value includes.
    RegSetValueExA(k, "Target ID", 0, REG_SZ, reinterpret_cast<const BYTE*>("12ab"), 5);
    RegCloseKey(k);
    EXPECT_EQ(ocdr::exstate_check(), 0);
    EXPECT_EQ(ocdr::exstate_radio(), 1u);
    EXPECT_EQ(trail("T1"), "l08 l09") << "routed to the radio unit and set up";
    auto helper = hwsimtest::startHelper();
    EXPECT_EQ(helper.call("openmutex Wireless Tools Mutex Flag").substr(0, 2), "ok");
    helper.call("close Wireless Tools Mutex Flag");
    // trail() hands over what was recorded since its last call, so the l08 checked next comes from
    // this reset and not from the start-up.
    ocdr_reset_startup();
    EXPECT_EQ(trail("T1"), "l08") << "switched off at the end: its utility does not run";
}

TEST_F(Startup, FirstCoreBoardRefusesThisDriversSetUp) {
    start({"xwa:instance=X1,core=0"});
    // Emulation is enabled here too, which leaves core=0 as the reason for the refusal.
    setenv("IEZJQ0_ENABLEXWAXWDEML", "1", 1);
    EXPECT_EQ(ocdr::exstate_check(), 256) << "its emulation takes the first core's word only";
}

TEST_F(Startup, SerialAdapterKindsByItsMode) {
    struct Case {
        const char* fwkind;
        int32_t result;
        uint16_t kind;
    };
    // The mode is fixed when the adapter is plugged, hence a new plug per row. Kind 0 marks the
    // row that has no kind to compare.
    const Case cases[] = {{"4", 0, OCDR_KIND_LTPX4}, {"0", 0, OCDR_KIND_LTPX0}, {"7", 434, 0}};
    start({});
    for (const Case& c : cases) {
        std::string inst;
        ASSERT_TRUE(sim->ok(
            std::string("plug ltpx1:instance=S1,com=COM5,core=r,fwkind=") + c.fwkind, &inst));
        EXPECT_EQ(ocdr::exstate_check(), c.result) << c.fwkind;
        if (c.kind) {
            EXPECT_EQ(ocdr::exstate_kind(), c.kind) << c.fwkind;
        }
        std::string dcb;
        if (!c.result) {
            EXPECT_EQ(ocd_link_kind(), OCD_LINK_SERIAL);
            ASSERT_TRUE(sim->ok("seen " + inst + " dcb", &dcb));
            // A DCB opens with the four-byte DCBlength, eight hex digits, so the eight digits from
            // index 8 are BaudRate.
            EXPECT_EQ(dcb.substr(8, 8), "ffffffff") << "baud field at open";
        }
        ocdr_reset_startup();
        if (!c.result) {
            ASSERT_TRUE(sim->ok("seen " + inst + " dcb", &dcb));
            EXPECT_EQ(dcb.substr(8, 8), "00000000") << "baud field after the close";
        }
        ASSERT_TRUE(sim->ok("unplug " + inst));
    }
}

TEST_F(Startup, FaultsOfTheOpening) {
    start({"tapstick2:instance=T1,core=r"});
    // A refused information request does not fail the start-up; the link only ends up as
    // OCD_LINK_USB instead of OCD_LINK_USB_CONFIGURED.
    ASSERT_TRUE(sim->ok("fault T1 ioctl 1 0x8094206C"));
    EXPECT_EQ(ocdr::exstate_check(), 0) << "information refused: unconfigured pipes";
    EXPECT_EQ(ocd_link_kind(), OCD_LINK_USB);
    ocdr_reset_startup();
    ASSERT_TRUE(sim->ok("fault T1 refuseopen 0"));
    EXPECT_EQ(ocdr::exstate_check(), 256) << "listed but not openable";
    ocdr_reset_startup();
    // A named adapter that does not open: the next call claims it afresh.
    iniSet("Settings", "DeviceInstanceID", "usb#vid_0409&pid_01c8#T1");
    // One open is refused, and no reset separates the two checks: the failed attempt must let go
    // of its claim, or the second could not answer 0.
    ASSERT_TRUE(sim->ok("fault T1 refuseopen 1"));
    EXPECT_EQ(ocdr::exstate_check(), 256);
    EXPECT_EQ(ocdr::exstate_check(), 0);
}

TEST_F(Startup, VariantNameOpensNothing) {
    start({"tapstick2:instance=T1,core=r"});
    // The variant is the library loaded under its other name; its settings
    // come from the ordinary driver's file in the same folder.
    const std::string lib = hwsimtest::binDir() + "/ocddrvr.so";
    const std::string variant = dir + "/PNddrvr.so";
    ASSERT_EQ(symlink(lib.c_str(), variant.c_str()), 0);
    HMODULE h = LoadLibraryA(variant.c_str());
    ASSERT_NE(h, nullptr);
    auto cancel = MvxProc<int32_t (*)()>(h, "ex_cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel(), 0);
    std::string rest;
    // T1 is plugged and free, so a start-up set off by ex_cancel would show here as a holder.
    ASSERT_TRUE(sim->ok("seen T1 holder", &rest));
    EXPECT_EQ(rest, "0") << "no adapter opened";
    FreeLibrary(h);
}

} // namespace
