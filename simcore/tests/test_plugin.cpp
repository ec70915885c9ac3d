// The plug-in ocddrvr.utl loaded by path, through its four exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <new>
#include "fake_bus.h"
#include "ocddrvr_utl.h"

// Allocation failure injection: the n-th nothrow allocation from now fails.
// The plug-in binds to these through the program's exports.
static std::atomic<int> g_failIn{0};
// The memory comes from the throwing forms, so that the default delete and
// delete[] release it.
static bool failNow() {
    return g_failIn > 0 && --g_failIn == 0;
}
__attribute__((visibility("default"))) void* operator new(std::size_t n,
                                                          const std::nothrow_t&) noexcept {
    if (failNow()) return nullptr;
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
__attribute__((visibility("default"))) void* operator new[](std::size_t n,
                                                            const std::nothrow_t&) noexcept {
    if (failNow()) return nullptr;
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// A fresh copy of the plug-in per test, so that each starts with the
// module state of a newly loaded plug-in.
struct Plugin {
    Plugin() {
        static int serial = 0;
        path = std::filesystem::temp_directory_path() /
               ("simcore_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".utl");
        std::filesystem::copy_file(MVX_BIN_AT("/ocddrvr.utl"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        make_device = reinterpret_cast<Make_Device_Fn>(dlsym(handle, "make_device"));
        connect_bcu = reinterpret_cast<Connect_Bcu_Fn>(dlsym(handle, "connect_bcu"));
        set_mapping = reinterpret_cast<Set_Mapping_Fn>(dlsym(handle, "set_mapping"));
        do_one_step = reinterpret_cast<Do_One_Step_Fn>(dlsym(handle, "do_one_step"));
    }
    ~Plugin() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    void connect() {
        const BcuCallbacks c = Fake_Bus::callbacks();
        connect_bcu(c.write8, c.write16, c.write32, c.read8, c.read16, c.read32, c.fetch8,
                    c.fetch16, c.fetch32);
    }
    std::filesystem::path path;
    void* handle = nullptr; // kept loaded: devices are never released
    Make_Device_Fn make_device = nullptr;
    Connect_Bcu_Fn connect_bcu = nullptr;
    Set_Mapping_Fn set_mapping = nullptr;
    Do_One_Step_Fn do_one_step = nullptr;
};

class Plugin_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        bus().reset();
        ASSERT_NE(p.handle, nullptr) << dlerror();
        ASSERT_TRUE(p.make_device && p.connect_bcu && p.set_mapping && p.do_one_step);
    }
    static Fake_Bus& bus() { return Fake_Bus::get(); }
    Plugin p;
};

TEST_F(Plugin_Test, CallsOutOfOrderDoNothing) {
    uint32_t pc = 0x1234;
    uint8_t psw = 0;
    EXPECT_EQ(p.set_mapping(17, 0, 0xFFFFF), 0);
    EXPECT_NE(p.do_one_step(&pc, &psw), 0);
    ASSERT_NE(p.make_device(), nullptr);
    EXPECT_NE(p.do_one_step(&pc, &psw), 0); // no callbacks yet
    EXPECT_EQ(pc, 0x1234u);
    EXPECT_TRUE(bus().log.empty());
    p.connect();
    EXPECT_NE(p.do_one_step(nullptr, &psw), 0);
    EXPECT_NE(p.do_one_step(&pc, nullptr), 0);
    EXPECT_TRUE(bus().log.empty());
}

TEST_F(Plugin_Test, StepWritesPswSelectsBankAndHandsBackThePc) {
    ASSERT_NE(p.make_device(), nullptr);
    EXPECT_EQ(p.connect_bcu(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
              0);
    p.connect();
    EXPECT_EQ(p.set_mapping(17, 0xFEF00, 0xFFEFF), 0);
    bus().put(0x2000, {0x8F, 0x34, 0x12, 0x00, 0x00}); // a 3-byte instruction
    uint32_t pc = 0x2000;
    uint8_t psw = 0x28; // RBS0 and RBS1: bank 3
    EXPECT_EQ(p.do_one_step(&pc, &psw), 0);
    EXPECT_EQ(pc, 0x2003u);
    EXPECT_EQ(psw, 0x28);
    EXPECT_EQ(bus().trace(true),
              "w8 FFFFA=28, r8 FFFFA, r8 FFFFA, f32 02000, f8 02004, r8 F1234, w8 FFEE1=0");
    EXPECT_EQ(bus().count(Op::W32) + bus().count(Op::R32) + bus().count(Op::F16), 0u);
}

TEST_F(Plugin_Test, UndefinedOpcodeLeavesThePcAndPcsStayWithinTwentyBits) {
    ASSERT_NE(p.make_device(), nullptr);
    p.connect();
    bus().put8(0x3000, 0xFF);
    uint32_t pc = 0x3000;
    uint8_t psw = 0;
    EXPECT_EQ(p.do_one_step(&pc, &psw), 3); // undefined: reported, PC kept
    EXPECT_EQ(pc, 0x3000u);
    bus().log.clear();
    pc = 0x1FFFFF; // bits above the space are dropped
    bus().put8(0xFFFFF, 0x00);
    EXPECT_EQ(p.do_one_step(&pc, &psw), 0);
    EXPECT_EQ(pc, 0x00000u);
    EXPECT_EQ(bus().trace(true), "w8 FFFFA=0, r8 FFFFA, r8 FFFFA, f32 FFFFF, f8 00003");
}

TEST_F(Plugin_Test, SecondDeviceBecomesCurrentAndKeepsTheCallbacks) {
    ASSERT_NE(p.make_device(), nullptr);
    p.connect();
    zjqsim::Device* second = p.make_device();
    ASSERT_NE(second, nullptr);
    uint32_t pc = 0x10;
    uint8_t psw = 0;
    EXPECT_EQ(p.do_one_step(&pc, &psw), 0);
    EXPECT_EQ(pc, 0x11u); // NOP on the zeroed fake memory
    EXPECT_EQ(p.set_mapping(17, 0xFEF00, 0xFFEFF), 0);
    // The mapping went to the second device: its stack guard admits a push.
    bus().put16(0xFFFF8, 0xFE20);
    bus().put16(0xFFEF8, 0xBEEF); // AX of bank 0
    bus().put8(0x11, 0xC1);       // PUSH AX
    EXPECT_EQ(p.do_one_step(&pc, &psw), 0);
    EXPECT_EQ(bus().get16(0xFFE1E), 0xBEEF);
}

TEST_F(Plugin_Test, FailedAllocationLeavesNoCurrentDevice) {
    ASSERT_NE(p.make_device(), nullptr);
    p.connect();
    // Fail the device itself, then one instruction object late in the table.
    for (int n : {1, 300}) {
        g_failIn = n;
        EXPECT_EQ(p.make_device(), nullptr) << n;
        g_failIn = 0;
        uint32_t pc = 0x10;
        uint8_t psw = 0;
        bus().log.clear();
        EXPECT_NE(p.do_one_step(&pc, &psw), 0);
        EXPECT_EQ(p.set_mapping(17, 0, 0xFFFFF), 0);
        EXPECT_TRUE(bus().log.empty());
    }
    EXPECT_NE(p.make_device(), nullptr);
    uint32_t pc = 0x10;
    uint8_t psw = 0;
    EXPECT_EQ(p.do_one_step(&pc, &psw), 0);
}

} // namespace
