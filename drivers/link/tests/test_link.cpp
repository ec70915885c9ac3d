// The adapter transport end to end against hwsim's simulated adapters.
#include <hwsimtest.h>
#include <drvlink.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the adapter transport against four simulated adapters of three kinds, from opening
// through exchanges to closing. Each test sets the listed class, opens a device path, sends
// monitor reads and compares the replies with what the simulator recorded. Faults set in the
// simulator beforehand make control requests fail, hold replies back or cut them into pieces. A
// lost link stays lost until it is reset, so the fixture resets it before each test, and
// afterwards closes it and clears the radio mutexes.
std::string tapsPath(const std::string& inst) {
    return "\\\\?\\usb#vid_0409&pid_01c8#" + inst + "#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}";
}
const std::string kXwaPath =
    "\\\\?\\usb#vid_0409&pid_01d0#X1#{045ac780-32d5-11d7-897d-0090990dd8f4}";
const std::string kLtpxPath =
    "\\\\?\\usb#vid_0409&pid_01d8#S1#{4df26643-1b60-434a-8bbb-14619ec718c8}";

// A monitor read of N bytes (1-256) at ADDR.
std::vector<uint8_t> monRead(uint16_t addr, unsigned n) {
    // The length is sent twice, as two bytes high first and again as a single byte: 256 gives 01
    // 00 and a final 00. The address is also high byte first, so 0x1000 goes as 10 00.
    return {0x00,          0x01,      uint8_t(n >> 8), uint8_t(n), 0x49, uint8_t(addr >> 8),
            uint8_t(addr), uint8_t(n)};
}

class OcdLink : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{"tapstick2:instance=T1", "tapstick2:instance=T2",
                                         "xwa:instance=X1", "ltpx1:instance=S1,com=COM5"});
        ASSERT_TRUE(sim->ready());
        ocd_link_reset(); // as at load: an earlier test may have lost the link
    }
    void TearDown() override {
        ocd_close_link();
        // Cleared after the link is closed, so that the shared mode of one test does not reach the
        // next.
        ocd_set_radio_mutexes(nullptr, nullptr);
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    // Asking can clear the record, as the long-read test relies on, so keep the result if it is
    // needed twice.
    std::string seen(const std::string& inst, const std::string& what) {
        std::string rest;
        EXPECT_TRUE(sim->ok("seen " + inst + " " + what, &rest));
        return rest;
    }
    // One monitor read of 4 bytes answers its header and the bytes.
    bool readWorks() {
        const auto cmd = monRead(0x1000, 4);
        // Starts at 0xEE so that an untouched buffer cannot pass the test for a zero first byte.
        uint8_t reply[6] = {0xEE};
        return ocd_exchange(cmd.data(), uint32_t(cmd.size()), 2000, reply, 6, 2000) &&
               reply[0] == 0 && reply[1] == 1;
    }
    hwsimtest::TempRuntime rt;
    // Declared after rt, so it is destroyed before the runtime it was built from.
    std::unique_ptr<hwsimtest::Hwsim> sim;
};

// The DCB's baud rate and whether DTR and RTS control are off, from hwsim's
// hex dump of the 28 bytes.
void dcbOf(const std::string& hex, uint32_t* baud, bool* dtrRtsOff) {
    auto byteAt = [&](int i) {
        // Two hex digits make one byte, so byte 4 starts at character 8.
        return uint32_t(std::stoul(hex.substr(size_t(i) * 2, 2), nullptr, 16));
    };
    *baud = byteAt(4) | byteAt(5) << 8 | byteAt(6) << 16 | byteAt(7) << 24;
    // In the Windows DCB the flags follow the baud rate; bits 4-5 hold DTR control and bits 12-13
    // RTS control, hence the mask 0x3030.
    const uint32_t flags = byteAt(8) | byteAt(9) << 8;
    *dtrRtsOff = (flags & 0x3030) == 0;
}

TEST_F(OcdLink, OpensByTheListedClass) {
    // Makes this request fail on T2, which is why the same class opens as kind 33 there and as 34
    // on T1.
    ASSERT_TRUE(sim->ok("fault T2 ioctl 0 0x8094206C"));
    struct Case {
        const char* what;
        const GUID* cls;
        std::string path, inst;
        uint16_t kind;
        const char* lastIoctl;
    };
    const Case cases[] = {
        {"TAPSTICK2 configured", &OCD_CLASS_TAPS, tapsPath("T1"), "T1", 34, "80942078 82"},
        {"TAPSTICK2 without information", &OCD_CLASS_TAPS, tapsPath("T2"), "T2", 33, "8094206c "},
        {"XWA", &OCD_CLASS_EXPIPE, kXwaPath, "X1", 65, "00220020 0100000000000000"},
        {"LT/PX-1", &OCD_CLASS_EXSERIAL, kLtpxPath, "S1", 49, nullptr},
    };
    for (const Case& c : cases) {
        ocd_set_listed_class(c.cls);
        ASSERT_EQ(ocd_open_link(c.path.c_str()), 1) << c.what;
        EXPECT_EQ(ocd_link_kind(), c.kind) << c.what;
        // The serial adapter has no expected control request; its port settings are checked
        // further down instead.
        if (c.lastIoctl) {
            EXPECT_EQ(seen(c.inst, "ioctl"), c.lastIoctl) << c.what;
        }
        EXPECT_TRUE(readWorks()) << c.what;
        if (c.kind == 49) {
            uint32_t baud;
            bool off;
            dcbOf(seen(c.inst, "dcb"), &baud, &off);
            // While the link is open the port carries this rate; after closing, the check below
            // expects 0.
            EXPECT_EQ(baud, 0xFFFFFFFFu);
            EXPECT_TRUE(off);
        }
        ocd_close_link();
        if (c.kind == 49) {
            uint32_t baud;
            bool off;
            dcbOf(seen(c.inst, "dcb"), &baud, &off);
            EXPECT_EQ(baud, 0u) << "closing leaves the port at baud rate 0";
            EXPECT_TRUE(off);
        }
        // A holder of 0 shows that closing gave the device up, not just that the link forgot it.
        EXPECT_EQ(seen(c.inst, "holder"), "0") << c.what << ": closed";
    }
    // With no class set, even a path that opened a moment ago is refused and the kind stays at
    // none.
    ocd_set_listed_class(nullptr);
    EXPECT_EQ(ocd_open_link(tapsPath("T1").c_str()), 0) << "no class known";
    EXPECT_EQ(ocd_link_kind(), OCD_LINK_NONE);
    EXPECT_EQ(ocd_link_errors(), 0u);
}

TEST_F(OcdLink, FailedOpenLeavesNoHandle) {
    // The open gets as far as this request and then fails, so a handle could be left behind.
    ASSERT_TRUE(sim->ok("fault X1 ioctl 0 0x0022001C"));
    ocd_set_listed_class(&OCD_CLASS_EXPIPE);
    EXPECT_EQ(ocd_open_link(kXwaPath.c_str()), 0);
    EXPECT_EQ(seen("X1", "holder"), "0");
    ASSERT_TRUE(sim->ok("clear X1"));
    // Opening again once the fault is cleared shows that the failed attempt left nothing in the
    // way.
    EXPECT_EQ(ocd_open_link(kXwaPath.c_str()), 1);
}

TEST_F(OcdLink, LongReadsGoInRequestsOf64K) {
    ocd_set_listed_class(&OCD_CLASS_TAPS);
    ASSERT_EQ(ocd_open_link(tapsPath("T1").c_str()), 1);
    // 271 reads of 256 bytes and one of 80 answer 70000 bytes in all.
    std::vector<uint8_t> cmds;
    for (int i = 0; i < 271; ++i) {
        // The cast wraps from i = 256 on, where 65536 becomes 0; the later reads just repeat low
        // addresses, and it is their size that matters here.
        const auto c = monRead(uint16_t(i * 256), 256);
        cmds.insert(cmds.end(), c.begin(), c.end());
    }
    const auto last = monRead(0, 80);
    cmds.insert(cmds.end(), last.begin(), last.end());
    seen("T1", "reads"); // clears the record
    std::vector<uint8_t> reply(70000);
    ASSERT_EQ(ocd_exchange(cmds.data(), uint32_t(cmds.size()), 5000, reply.data(), 70000, 5000), 1);
    // 271 replies of 258 bytes plus one of 82 make 70000, which is read as 65536 and then the
    // remaining 4464.
    EXPECT_EQ(seen("T1", "reads").substr(0, 11), "65536 4464");
    // The first reply takes 2 header bytes and 256 data bytes, so the second begins at 258, across
    // which the data must stay in step.
    EXPECT_EQ(reply[258], 0x00);
    EXPECT_EQ(reply[259], 0x01) << "the second reply's header";
}

TEST_F(OcdLink, ReadTimeOutLimitsSilenceNotTheWholeReply) {
    ocd_set_listed_class(&OCD_CLASS_TAPS);
    ASSERT_EQ(ocd_open_link(tapsPath("T1").c_str()), 1);
    const auto cmd = monRead(0, 256);
    uint8_t reply[258];
    // 258 bytes in pieces of 50 make six pieces. The five gaps alone last 750 ms, so a 400 ms
    // limit on the whole reply would fail.
    ASSERT_TRUE(sim->ok("fault T1 pieces 1 50 150"));
    EXPECT_EQ(ocd_exchange(cmd.data(), 8, 2000, reply, 258, 400), 1)
        << "six pieces 150 ms apart under a 400 ms time-out";
    EXPECT_EQ(ocd_link_errors(), 0u);
}

TEST_F(OcdLink, TimeOutLosesTheLinkWithoutAbortPipeOnKind33) {
    // Forces kind 33, as in the opening test, because the rule under test holds for that kind.
    ASSERT_TRUE(sim->ok("fault T2 ioctl 0 0x8094206C"));
    ocd_set_listed_class(&OCD_CLASS_TAPS);
    ASSERT_EQ(ocd_open_link(tapsPath("T2").c_str()), 1);
    ASSERT_EQ(ocd_link_kind(), 33);
    // Shows that the link works first, so the failure below can be put down to the missing reply.
    ASSERT_TRUE(readWorks());
    ASSERT_TRUE(sim->ok("fault T2 noreply 1"));
    const auto cmd = monRead(0, 4);
    uint8_t reply[6];
    EXPECT_EQ(ocd_exchange(cmd.data(), 8, 2000, reply, 6, 300), 0);
    EXPECT_EQ(ocd_link_errors(), 1u) << "the link is lost";
    EXPECT_EQ(seen("T2", "ioctl"), "8094206c ") << "no abort request on kind 33";
    // Taken after the time-out, so an equal record later means that the second exchange sent
    // nothing.
    const std::string before = seen("T2", "requests");
    EXPECT_EQ(ocd_exchange(cmd.data(), 8, 2000, reply, 6, 300), 0);
    EXPECT_EQ(seen("T2", "requests"), before) << "a lost link writes nothing";
    // Still 1: an exchange on a link already lost adds no further error.
    EXPECT_EQ(ocd_link_errors(), 1u);
}

TEST_F(OcdLink, PipeClassReadEndsAtTheTimeOut) {
    ocd_set_listed_class(&OCD_CLASS_EXPIPE);
    ASSERT_EQ(ocd_open_link(kXwaPath.c_str()), 1);
    // The same silence as in the previous test, on the pipe class, which must give up after 300 ms
    // and not block.
    ASSERT_TRUE(sim->ok("fault X1 noreply 1"));
    const auto cmd = monRead(0, 4);
    uint8_t reply[6];
    EXPECT_EQ(ocd_exchange(cmd.data(), 8, 2000, reply, 6, 300), 0);
    EXPECT_EQ(ocd_link_errors(), 1u);
}

TEST_F(OcdLink, SharedAdapterTakesTheDeviceMutexPerTransaction) {
    // Both are created unowned, so that the transport can take them itself.
    HANDLE tools = CreateMutexA(nullptr, FALSE, "Wireless Tools Mutex Flag");
    HANDLE dev = CreateMutexA(nullptr, FALSE, "TAPSTICK2 Utilities Mutex Flag T1");
    ASSERT_TRUE(tools && dev);
    ocd_set_radio_mutexes(tools, dev);
    ocd_set_listed_class(&OCD_CLASS_TAPS);
    ASSERT_EQ(ocd_open_link(tapsPath("T1").c_str()), 1);
    EXPECT_EQ(seen("T1", "ioctl"), "8094206c ") << "no set-up while shared";
    const auto cmd = monRead(0, 4);
    uint8_t reply[6];
    // The 6-byte reply is fetched in two steps: the last argument 1 keeps the transaction open
    // after the 2 header bytes, and the 0 in the receive below ends it.
    ASSERT_EQ(ocd_transact(cmd.data(), 8, 2000, reply, 2, 2000, 1), 1);
    EXPECT_EQ(seen("T1", "ioctl"), "80942078 82") << "pipes selected at the transaction";
    ASSERT_EQ(ocd_receive(reply + 2, 4, 2000, 0), 1);
    EXPECT_EQ(seen("T1", "ioctl"), "8094207c ") << "released at the last step";
    // A separate process has to try this: a Windows mutex can be taken again by the thread that
    // owns it, so a check from here would pass even if it were still held.
    auto child = hwsimtest::startHelper();
    EXPECT_EQ(child.call("openmutex TAPSTICK2 Utilities Mutex Flag T1"), "ok 0");
    EXPECT_EQ(child.call("own 0 TAPSTICK2 Utilities Mutex Flag T1"), "ok 0")
        << "the device mutex is free between transactions";
    EXPECT_EQ(child.call("release TAPSTICK2 Utilities Mutex Flag T1"), "ok");
    EXPECT_EQ(child.call("close TAPSTICK2 Utilities Mutex Flag T1"), "ok");
    // The link closes first, while the mutex handles it was given are still valid.
    ocd_close_link();
    CloseHandle(dev);
    CloseHandle(tools);
}

} // namespace
