// Driver binding and call-through: loading rules, missing names, argument
// widths, and the fake driver's answers.
#include "drv.h"
#include "fakedrv.h"

#include <exdrv.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The fake driver's test calls, reached through its own module handle.
struct Fake {
    // A reference of its own on the library, so the test calls stay usable after dbgFreeDriver has
    // released the driver's handle.
    HMODULE h;
    explicit Fake(const char* name) : h(LoadLibraryA(name)) {}
    ~Fake() {
        if (h) FreeLibrary(h);
    }
    template <class F> F fn(const char* name) const {
        F f = MvxProc<F>(h, name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    int kind() const { return fn<fake_kind_fn>("fake_kind")(); }
    void reset() const { fn<fake_reset_fn>("fake_reset")(); }
    // The code is given for the stated number of calls: with times 1, ex_stop answers 0x02A2 once
    // and its normal answer after that.
    void answer(const char* name, int32_t code, int times = -1) const {
        fn<fake_set_answer_fn>("fake_set_answer")(name, code, times);
    }
    // Records are indexed from 0, so the newest of n is n - 1. At least one call must have been
    // recorded.
    FakeCall last() const {
        FakeCall c{};
        int n = fn<fake_call_count_fn>("fake_call_count")();
        fn<fake_get_call_fn>("fake_get_call")(n - 1, &c);
        return c;
    }
};

// A value of each width with its top bit set, distinct per position.
template <class T> T Pattern(size_t i) {
    // The byte 0x80 | (i + 1) is repeated through all eight bytes, so a cut to any width keeps a
    // set top bit. Position 0 gives 0x81, thus 0x8181 for 16 bits and 0x81818181 for 32. Positions
    // stay distinct up to i = 126.
    uint64_t v = 0x0101010101010101ull * (0x80 | (i + 1));
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(v));
    else
        return T(v);
}
// Signed types are sign-extended: an int32_t of 0x81818181 becomes 0xFFFFFFFF81818181. The fake's
// recorded arguments must be widened the same way to compare equal.
template <class T> uint64_t Widen(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return uint64_t(v);
}
template <class... A, size_t... I>
int32_t CallWith(int32_t (*f)(A...), std::vector<uint64_t>& sent, std::index_sequence<I...>) {
    // Replaces the list of the previous row. A function without parameters leaves it empty, which
    // then matches a recorded argc of 0.
    sent = {Widen(Pattern<A>(I))...};
    return f(Pattern<A>(I)...);
}
// Takes the parameter types from the function pointer, so a row needs only the function's name.
template <class... A> int32_t CallWith(int32_t (*f)(A...), std::vector<uint64_t>& sent) {
    return CallWith(f, sent, std::index_sequence_for<A...>{});
}

// Every call-through, called with pattern arguments.
struct Row {
    const char* name;
    // A plain function pointer, which the captureless lambda in ROW_X converts to. It gives every
    // signature in the table one common type.
    int32_t (*call)(std::vector<uint64_t>& sent);
};
#define ROW_X(name, params, args)                                                                  \
    {#name, [](std::vector<uint64_t>& s) { return CallWith(&call_##name, s); }},
// Names listed without a call-through expand to nothing and get no row.
#define ROW_N(name)
// Built from the same table as the call-throughs, so a new entry is tested without an edit here.
// The count of 98 below and in the tests must then follow.
const Row kRows[] = {MVX_EX_TABLE(ROW_X, ROW_N)};
#undef ROW_X
#undef ROW_N
static_assert(sizeof kRows / sizeof kRows[0] == 98, "every name but ex_maskopt2");

// Names whose call-through answers -1 with the driver loaded.
std::set<std::string> MissingNames() {
    std::set<std::string> out;
    std::vector<uint64_t> sent;
    // A driver function that itself answers -1 would look missing too. With a driver that exports
    // names, call ForceAll first with some other code.
    for (const Row& r : kRows)
        if (r.call(sent) == -1) out.insert(r.name);
    return out;
}

// Forces an answer for every name, so that no behaviour of the fake sees
// the pattern arguments.
void ForceAll(const Fake& f, int32_t code) {
    // Answers are set for absent names as well; their call-throughs still give -1, which is what
    // MissingNames counts.
    for (const Row& r : kRows)
        f.answer(r.name, code);
}

class DrvTest : public ::testing::Test {
  protected:
    // A driver left loaded would make the next dbgLoadDriver return 0 and ignore its name, so the
    // next test would run on the wrong library.
    void TearDown() override { dbgFreeDriver(); }
};

TEST(FakeDriver, LoadsByNameBindsAndCalls) {
    HMODULE h = LoadLibraryA("fake_ocd.DLL");
    ASSERT_NE(h, nullptr);
    auto boardinfo = MvxProc<int32_t (*)(void*)>(h, "ex_boardinfo");
    ASSERT_NE(boardinfo, nullptr);
    BoardInfo b{};
    EXPECT_EQ(boardinfo(&b), 0);
    EXPECT_EQ(b.flags & BOARD_FLAG_OCD, BOARD_FLAG_OCD);
    FreeLibrary(h);
}

TEST_F(DrvTest, NullOrEmptyNameLoadsPoddrv) {
    // The cast gives both list elements the type const char*; a bare nullptr beside "" would not
    // deduce.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_EQ(dbgLoadDriver(name), 0);
        Fake pod("poddrv.DLL");
        EXPECT_EQ(pod.kind(), FAKE_KIND_POD);
        pod.reset();
        BoardInfo b{};
        EXPECT_EQ(call_ex_boardinfo(&b), 0);
        // The recorded call is what proves the default: Fake loads poddrv itself, so kind() would
        // pass whichever driver dbgLoadDriver had chosen.
        EXPECT_EQ(pod.last().name, std::string("ex_boardinfo"));
        dbgFreeDriver();
    }
}

TEST_F(DrvTest, SecondNameIsIgnoredWhileLoaded) {
    ASSERT_EQ(dbgLoadDriver("poddrv.DLL"), 0);
    EXPECT_EQ(dbgLoadDriver("fake_ocd.DLL"), 0);
    // Even a name that cannot be loaded gives 0 here, because a driver is already held.
    EXPECT_EQ(dbgLoadDriver("no_such_driver.DLL"), 0);
    BoardInfo b{};
    EXPECT_EQ(call_ex_boardinfo(&b), 0);
    EXPECT_EQ(b.flags & BOARD_FLAG_OCD, 0u) << "still the emulator";
}

TEST_F(DrvTest, UnloadableLibraryLeavesNoDriver) {
    EXPECT_EQ(dbgLoadDriver("no_such_driver.DLL"), -1);
    EXPECT_EQ(call_ex_init(), -1);
    EXPECT_EQ(dbgLoadDriver("fake_ocd.DLL"), 0) << "a later load still works";
}

TEST_F(DrvTest, LibraryWithoutTheNamesAnswersMinusOneEverywhere) {
    // Loading succeeds although nothing can be bound; a missing name shows only when its
    // call-through is used.
    ASSERT_EQ(dbgLoadDriver("fake_none.DLL"), 0);
    EXPECT_EQ(MissingNames().size(), 98u);
}

TEST_F(DrvTest, EachPersonalityLacksItsNames) {
    const std::set<std::string> common = {
        "ex_logflag",  "ex_swbrkbkpt",   "ex_maskopt",   "ex_setdmm",      "ex_sethnd",
        "ex_timerate", "ex_ns_timecond", "ex_ns_dbgVMP", "ex_socunitinfo", "ex_rrmsw"};
    std::set<std::string> ocd = common, pod = common;
    ocd.insert(
        {"ex_trcsnap2", "ex_stubset2", "ex_ccmread", "ex_ccmclear", "ex_setdmm2", "ex_emusw"});
    pod.insert("ex_rrmmapping");
    const struct {
        const char* file;
        const std::set<std::string>& missing;
    } cases[] = {{"fake_ocd.DLL", ocd}, {"poddrv.DLL", pod}, {"fake_ocdr.DLL", ocd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(dbgLoadDriver(c.file), 0);
        Fake f(c.file);
        // Any code but -1 would do: it keeps an exported function from being counted as missing.
        ForceAll(f, 0x11);
        EXPECT_EQ(MissingNames(), c.missing);
        f.reset();
        dbgFreeDriver();
    }
    // A set drops duplicates silently, so the sizes check the lists themselves: 10 common names
    // plus 6, and 10 plus 1.
    EXPECT_EQ(ocd.size(), 16u);
    EXPECT_EQ(pod.size(), 11u);
}

TEST_F(DrvTest, ArgumentsAndResultPassUnchanged) {
    ASSERT_EQ(dbgLoadDriver("poddrv.DLL"), 0);
    Fake pod("poddrv.DLL");
    pod.reset();
    // The top bit is set and both halves are in use, so a result cut to 16 bits, 0xABCD, would not
    // compare equal.
    ForceAll(pod, int32_t(0x8765ABCD));
    std::vector<uint64_t> sent;
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        int32_t rc = r.call(sent);
        if (rc == -1) continue; // not exported by this driver
        EXPECT_EQ(rc, int32_t(0x8765ABCD));
        FakeCall c = pod.last();
        EXPECT_EQ(std::string(c.name), r.name);
        // Compares the number, order and full width of the arguments in one step.
        EXPECT_EQ(std::vector<uint64_t>(c.args, c.args + c.argc), sent);
    }
    pod.reset();
}

TEST_F(DrvTest, AfterFreeEveryCallThroughAnswersMinusOne) {
    ASSERT_EQ(dbgLoadDriver("fake_ocd.DLL"), 0);
    // This handle keeps the library loaded after dbgFreeDriver, so the 98 answers of -1 below come
    // from the call-throughs letting go of it, and the reset at the end can still be called.
    Fake ocd("fake_ocd.DLL");
    ForceAll(ocd, 0x11);
    EXPECT_EQ(MissingNames().size(), 16u);
    // Nonzero means a library was released, 0 that there was none.
    EXPECT_NE(dbgFreeDriver(), 0);
    EXPECT_EQ(MissingNames().size(), 98u);
    EXPECT_EQ(dbgFreeDriver(), 0) << "nothing held";
    ASSERT_EQ(dbgLoadDriver(nullptr), 0) << "loads again, with the default";
    BoardInfo b{};
    EXPECT_EQ(call_ex_boardinfo(&b), 0);
    ocd.reset();
}

// What the fake answers as a driver: the gate, the codes of its state, and
// the notifications it posts to the window it was given.
class FakeAnswers : public DrvTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(dbgLoadDriver("fake_ocd.DLL"), 0);
        fake.reset();
    }
    void TearDown() override {
        fake.reset();
        DrvTest::TearDown();
    }
    // The window in the record is where the fake posts its notifications; tests that read no
    // messages pass a null one.
    int32_t initexec(HWND w) {
        char name[65] = "";
        ExInitInf inf{};
        inf.hWnd = w;
        return call_ex_initexec(name, 0, &inf);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so both can call reset.
    Fake fake{"fake_ocd.DLL"};
};

TEST_F(FakeAnswers, GateBeforeInitexecAndStateCodes) {
    ExStatus st{};
    uint8_t env[289];
    BoardInfo b{};
    EXPECT_EQ(call_ex_getstatus(&st), 0x0100);
    EXPECT_EQ(call_ex_reset(0), 0x0100);
    EXPECT_EQ(call_ex_getenv(env), 0);
    EXPECT_EQ(call_ex_boardinfo(&b), 0);
    // Not held back by the gate: it gives the code for unsupported, not 0x0100.
    EXPECT_EQ(call_ex_bussize(0, nullptr, nullptr), 2);
    ASSERT_EQ(initexec(HWND()), 0);
    EXPECT_EQ(initexec(HWND()), 0x01A6);
    EXPECT_EQ(call_ex_trcclear(), 2) << "unsupported";
    EXPECT_EQ(call_ex_stop(), 0x0301) << "not running";
    EXPECT_EQ(call_ex_run(6, 0, 0), 0);
    EXPECT_EQ(call_ex_run(6, 0, 0), 0x0300);
    EXPECT_EQ(call_ex_getstatus(&st), 0);
    // While the target runs, the program counter reads as all ones.
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu);
    fake.answer("ex_stop", 0x02A2, 1);
    EXPECT_EQ(call_ex_stop(), 0x02A2) << "told to fail once";
    // The forced failure did not stop the target, so this call still finds it running and
    // succeeds.
    EXPECT_EQ(call_ex_stop(), 0);
    fake.fn<fake_set_link_fn>("fake_set_link")(0);
    EXPECT_EQ(call_ex_getstatus(&st), 0x0109);
}

TEST_F(FakeAnswers, HoldsMemoryAndRegisters) {
    ASSERT_EQ(initexec(HWND()), 0);
    uint8_t in[4] = {1, 2, 3, 4}, out[4] = {};
    ExMemReq w{};
    w.addr = 0xFE00;
    // A write takes its length from count, a read from number.
    w.count = 4;
    w.data = in;
    EXPECT_EQ(call_ex_memwrite(&w), 0);
    ExMemReq r{};
    r.addr = 0xFE00;
    r.number = 4;
    r.data = out;
    EXPECT_EQ(call_ex_memread(&r), 0);
    EXPECT_EQ(memcmp(in, out, 4), 0);
    // The fake's memory is indexed by target address: 0xFE00 + 3 holds the fourth byte written.
    EXPECT_EQ(fake.fn<fake_memory_fn>("fake_memory")()[0xFE03], 4);
    uint16_t ids[2] = {0x0201, 0x0100};
    uint32_t vals[2] = {0xFED0, 7}, back[2] = {};
    EXPECT_EQ(call_ex_regwrite(0, 2, ids, vals), 0);
    EXPECT_EQ(call_ex_regread(0, 2, ids, back), 0);
    EXPECT_EQ(back[0], 0xFED0u);
    EXPECT_EQ(back[1], 7u);
}

LRESULT CALLBACK QuietProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

TEST_F(FakeAnswers, PostsNotificationsToItsWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = "FakeDrvFrame";
    RegisterClassA(&wc);
    HWND w =
        CreateWindowExA(0, "FakeDrvFrame", "", 0, 0, 0, 0, 0, HWND(), HMENU(), nullptr, nullptr);
    ASSERT_TRUE(bool(w));
    ASSERT_EQ(initexec(w), 0);
    ASSERT_EQ(call_ex_run(6, 0, 0), 0);
    fake.fn<fake_break_fn>("fake_break")(0x08);
    // Messages must arrive in this order. The break's 0x08 comes back in the high byte of the last
    // one, 0x08 << 8 = 0x0800.
    const std::pair<UINT, WPARAM> expected[] = {
        {EX_WM_CPUSTAT, 0}, {EX_WM_BRKSTAT, 1}, {EX_WM_BRKSTAT, 0x0800}};
    for (const auto& e : expected) {
        MSG m{};
        // PeekMessageA does not wait, so a notification that was never posted fails the test
        // instead of hanging it.
        ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, e.first);
        EXPECT_EQ(m.wParam, e.second);
    }
    DestroyWindow(w);
}

} // namespace
