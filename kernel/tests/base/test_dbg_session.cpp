// The session: driver call order of DbgInit, DbgReset and DbgExit in each
// personality, the failures of connection and initialisation, the name and
// path limits, and the small session queries.
#include "dbg_session.h"
#include "test_session_util.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using Names = std::vector<std::string>;

struct Personality {
    const char* lib;
    uint32_t sp;
    int ieType;
    bool coverage;
    const char* drvName;
};
const Personality kPersonalities[] = {
    {"fake_ocd.so", 0xFED0, 32, false, "ocddrv"},
    {"poddrv.so", 0xFEE0, 8, true, "poddrv"},
    {"fake_ocdr.so", 0xFED0, 32, false, "ocddrvr"},
};

class DbgSession : public SessionTest {};

// What a memory map build sends: the whole-map request (emulator only), the
// empty bus-size table, the internal memory record read and written, the
// RAM-monitor window, the default stack area and the clock read and sent
// back.
Names mapBuild(bool pod) {
    Names n;
    if (pod) n.push_back("ex_mapping");
    for (const char* c : {"ex_bussize", "ex_initimem2", "ex_initimem2", "ex_initrirm",
                          "ex_stkmapping", "ex_clock", "ex_clock"})
        n.push_back(c);
    return n;
}

// The names without the run-state reads, which depend on the status cache.
Names withoutStatus(Names n) {
    n.erase(std::remove(n.begin(), n.end(), "ex_getstatus"), n.end());
    return n;
}

Names concat(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(DbgSession, CallOrderInEachPersonality) {
    for (const Personality& p : kPersonalities) {
        SCOPED_TRACE(p.lib);
        connect(p.lib);
        uint32_t* regs = fake->regs();
        regs[0x0201] = 0x1111;
        regs[0x1903] = 0x2222;
        ASSERT_EQ(DbgInit(&arg), 0);
        // First board read, the environment for the version record while
        // reading the device data, the driver's initialisation, the option
        // lists, the map build, the flash block count (and list, where the
        // count is answered), the second board read, the environment, the
        // emulator's coverage switched off, the register reset values.
        const bool pod = p.ieType == 8;
        Names flash = pod ? Names{"ex_socunitinfo2"} : Names{"ex_socunitinfo2", "ex_socunitinfo2"};
        // The option lists: the emulator's two sizes and lists, the
        // adapters' refusal of the first size.
        const Names options(pod ? 4 : 1, "ex_socunitinfo2");
        EXPECT_EQ(
            withoutStatus(fake->newNames()),
            concat(concat(concat(concat(Names{"ex_boardinfo", "ex_getenv", "ex_initexec"}, options),
                                 mapBuild(pod)),
                          flash),
                   pod ? Names{"ex_boardinfo", "ex_getenv", "ex_covsw", "ex_regwrite"}
                       : Names{"ex_boardinfo", "ex_getenv", "ex_regwrite"}));
        EXPECT_EQ(regs[0x0201], p.sp);
        EXPECT_EQ(regs[0x1903], 0u);
        EXPECT_EQ(DbgGetIEType(), p.ieType);
        EXPECT_EQ(dbgCoverageAvailable(), p.coverage);
        EXPECT_EQ(dbgIsOffline(), 0);
        ASSERT_NE(arg.drvname, nullptr) << "the driver's name handed back";
        EXPECT_STREQ(arg.drvname, p.drvName);

        fake->clear();
        EXPECT_EQ(DbgReset(), 0);
        // The tables' reset sets the tracer to trace everything (the
        // adapters refuse the read); the emulator's coverage is cleared last.
        const Names tracer(pod ? 2 : 1, "ex_trcmode");
        EXPECT_EQ(withoutStatus(fake->newNames()),
                  concat(concat(concat(Names{"ex_stop"}, tracer), mapBuild(pod)),
                         pod ? Names{"ex_covclear"} : Names{}));

        fake->clear();
        DbgExit();
        DbgExit();
        const std::vector<FakeCall> c = fake->newCalls();
        ASSERT_EQ(c.size(), 1u) << "the second DbgExit calls no ex_exit";
        EXPECT_STREQ(c[0].name, "ex_exit");
        EXPECT_EQ(c[0].args[0], uint64_t(EX_END_PROC));
        EXPECT_EQ(dbgIsOffline(), -1);
        // After DbgExit the symbol part is closed, so DbgReset stops at its
        // first step and asks nothing of the driver.
        EXPECT_EQ(DbgReset(), 0xB042);
        EXPECT_EQ(fake->newNames().size(), 1u) << "ex_exit only";
    }
}

TEST_F(DbgSession, InitExecRecord) {
    connect("fake_ocd.so");
    std::string longName(100, 'n');
    arg.drvname = longName.data();
    arg.drvtype = 7;
    arg.vdd_mode = 1;
    arg.mode2 = 3;
    arg.hWnd = HWND(0x1234u);
    arg.hAccTable = HACCEL(0x5678u);
    ASSERT_EQ(DbgInit(&arg), 0);
    char name[65];
    ExInitInf inf{};
    fake->fn<fake_last_initexec_fn>("fake_last_initexec")(name, &inf);
    EXPECT_EQ(name[64], 0) << "64 bytes copied, then terminated";
    EXPECT_EQ(std::string(name), longName.substr(0, 64));
    EXPECT_EQ(arg.drvname, longName.data()) << "a given name is not replaced";
    EXPECT_EQ(inf.vdd_mode, 1);
    EXPECT_EQ(inf.mode2, 3);
    EXPECT_EQ(inf.hWnd, HWND(0x1234u));
    EXPECT_EQ(inf.hAccTable, HACCEL(0x5678u));
    EXPECT_EQ(inf.data_num, 27);
    // Copies: the packed record's pointers are not aligned for a reference.
    EXPECT_NE(static_cast<const void*>(inf.devfile_ptr), nullptr);
    ASSERT_NE(static_cast<const void*>(inf.devfile_inf), nullptr);
    EXPECT_EQ(std::string(inf.devfile_inf), devPath);
    EXPECT_EQ(fake->newCalls()[2].args[1], 7u) << "driver type";
    EXPECT_EQ(dbgFrameWindow(), HWND(0x1234u));
    EXPECT_EQ(dbgDevicePath(), devPath);
}

// What each failure returns and which driver calls it reaches.
TEST_F(DbgSession, InitFailures) {
    struct Case {
        const char* what;
        const char* drvCall; // forced answer
        int32_t code;
        int times;
        ErrCode expect;
        bool exitCalled;
        bool initexecCalled;
    };
    const Case cases[] = {
        {"board read fails at once", "ex_boardinfo", 0x0109, 1, 0x0109, false, false},
        {"driver initialisation fails", "ex_initexec", 0x0400, -1, 0x0400, false, true},
        {"environment fails after the driver is up", "ex_getenv", 0x0300, -1, 0x0300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect("fake_ocd.so");
        fake->answer(c.drvCall, c.code, c.times);
        EXPECT_EQ(DbgInit(&arg), c.expect);
        Names n = fake->newNames();
        auto has = [&n](const char* s) { return std::find(n.begin(), n.end(), s) != n.end(); };
        EXPECT_EQ(has("ex_exit"), c.exitCalled);
        EXPECT_EQ(has("ex_initexec"), c.initexecCalled);
        EXPECT_EQ(dbgIsOffline(), -1);
        // Nothing left behind trips the next start.
        fake->answer(c.drvCall, 0, 0);
        EXPECT_EQ(DbgInit(&arg), 0);
        EXPECT_EQ(dbgIsOffline(), 0);
    }
}

TEST_F(DbgSession, DevicePathRefusals) {
    connect("fake_ocd.so");
    std::string longPath(2048, 'p');
    arg.devfile = longPath.c_str();
    EXPECT_EQ(DbgInit(&arg), 0x5008) << "a path of 2048 characters is refused, not cut";
    arg.devfile = nullptr;
    EXPECT_EQ(DbgInit(&arg), 0x5008);
    EXPECT_TRUE(fake->newNames().empty());
    std::string missing = "/nonexistent/dir/chip.zjq";
    arg.devfile = missing.c_str();
    EXPECT_NE(DbgInit(&arg), 0);
    EXPECT_EQ(fake->newNames(), Names{"ex_boardinfo"}) << "refused before the driver is set up";
}

TEST_F(DbgSession, OpenConnection) {
    DbgExit();
    dbgFreeDriver();
    DbgConnArg c{};
    c.drvname = "no_such_driver.so";
    EXPECT_EQ(DbgOpenConnection(&c), 0xD004);
    EXPECT_EQ(call_ex_boardinfo(nullptr), -1) << "no driver loaded";

    FakeDrv ocd("fake_ocd.so");
    struct Case {
        uint16_t accept;
        int32_t answer;
        ErrCode expect;
        bool kept;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {0, 0x01A6, 0x01A6, false},
        {1, 0x01A6, 0, true},
        {1, 0x0109, 0x0109, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        dbgFreeDriver();
        ocd.reset();
        ocd.answer("ex_boardinfo", k.answer, 1);
        c.drvname = "fake_ocd.so";
        c.accept = k.accept;
        EXPECT_EQ(DbgOpenConnection(&c), k.expect);
        BoardInfo b{};
        EXPECT_EQ(call_ex_boardinfo(&b) != -1, k.kept);
    }
    // The accepted busy answer keeps the named driver: DbgInit talks to it.
    dbgFreeDriver();
    ocd.reset();
    ocd.answer("ex_boardinfo", 0x01A6, 1);
    c.accept = 1;
    ASSERT_EQ(DbgOpenConnection(&c), 0);
    DbgInitArg a{};
    a.devfile = devPath.c_str();
    EXPECT_EQ(DbgInit(&a), 0);
    EXPECT_EQ(DbgGetIEType(), 32);
    EXPECT_EQ(ocd.names().back(), "ex_regwrite");
}

TEST_F(DbgSession, ResetStopFailure) {
    start("fake_ocd.so");
    fake->answer("ex_stop", 0x01A0);
    EXPECT_EQ(DbgReset(), 0x7F03) << "the reset completes, then reports the failed stop";
    EXPECT_EQ(withoutStatus(fake->newNames()),
              concat(Names{"ex_stop", "ex_trcmode"}, mapBuild(false)))
        << "the map is rebuilt after the failed stop";
    EXPECT_EQ(dbgIsOffline(), 0);
}

TEST_F(DbgSession, SmallQueries) {
    struct Case {
        uint32_t end, cls;
    };
    const Case cases[] = {{0xFFFFFFFF, 0x80000},
                          {1u << 28, 0x80000},
                          {(1u << 28) - 1, 0x40000},
                          {1u << 26, 0x40000},
                          {1u << 24, 0x10000},
                          {1u << 22, 0x4000},
                          {1u << 20, 0x1000},
                          {1u << 18, 0x400},
                          {1u << 16, 0x100},
                          {0xFFFF, 0x40},
                          {0, 0x40}};
    for (const Case& c : cases) {
        dbgSetSpaceClass(c.end);
        EXPECT_EQ(dbgGetSpaceClass(), c.cls) << std::hex << c.end;
    }
    dbgSetSpaceClass(0x4000000);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(DbgSelectTrcFunctionRef(&a, &b), 0);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(DbgChkCPUType(), 0);
}

TEST_F(DbgSession, BoardAndStatus) {
    start("poddrv.so");
    BoardInfo b{};
    EXPECT_EQ(CmnBoardInfo(&b), 0);
    EXPECT_EQ(b.flags & BOARD_FLAG_OCD, 0u);
    EXPECT_EQ(CmnBoardInfo(nullptr), 0xE000);
    ExStatus s{1, 1, 1, 1};
    EXPECT_EQ(CmnGetStatus(&s), 0);
    EXPECT_EQ(s.exestat, 0u);
    fake->answer("ex_getstatus", 0x0109, 1);
    EXPECT_EQ(CmnGetStatus(&s), 0x0109);
    EXPECT_EQ(s.cpustat, 0u) << "cleared before the call";
}

// The register reset of DbgInit and of a target reset writes, in one
// request, what the chip's register table has: the first core's register
// pairs and stack pointer, the second core's stack pointer alone.
TEST_F(DbgSession, RegisterResetWritesTheRegistersTheChipHas) {
    const struct {
        const char* chip;
        const char* lib;
        uint32_t ids;
        bool pairs;
    } cases[] = {
        {"df0148.zjq", "fake_ocd.so", 17, true},
        {"dr1021.zjq", "fake_ocdr.so", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        devPath = std::string(MVX_DEVICE_AT("/")) + c.chip;
        for (int reset = 0; reset < 2; ++reset) {
            SCOPED_TRACE(reset ? "ExcSysReset" : "DbgInit");
            if (!reset) connect(c.lib);
            uint32_t* regs = fake->regs();
            regs[0x0201] = 0x1111;
            regs[0x1903] = 0x2222;
            fake->clear();
            ASSERT_EQ(reset ? ExcSysReset(12) : DbgInit(&arg), 0);
            std::vector<FakeCall> writes;
            for (const FakeCall& f : fake->newCalls())
                if (std::string(f.name) == "ex_regwrite") writes.push_back(f);
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].args[1], c.ids);
            EXPECT_EQ(regs[0x0201], 0xFED0u) << "the stack pointer";
            EXPECT_EQ(regs[0x1903], c.pairs ? 0u : 0x2222u);
        }
    }
}

} // namespace
