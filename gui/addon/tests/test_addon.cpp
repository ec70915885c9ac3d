// The add-on manager with the test add-ons: this program lives in
// addon-tests/bin, so its folder above holds addon/testaddon_{A,B,C}.so.
#include "testaddon_client.h"

#include "app/addon.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "res/shell_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

class Addon : public ::testing::Test {
  protected:
    TestAddon a{"A"}, b{"B"}, c{"C"};
    void SetUp() override {
        ASSERT_TRUE(a.loaded() && b.loaded() && c.loaded());
        for (const TestAddon* t : {&a, &b, &c})
            t->setup();
        testAddonWriteList({});
        appSetMainWindows(HWND{}, HWND{}, HACCEL{});
    }
    void TearDown() override {
        addonUnloadAll();
        testAddonWriteList({});
        appSetMainWindows(HWND{}, HWND{}, HACCEL{});
    }
    static std::string missing(int i) { return "/nonexistent/addon" + std::to_string(i) + ".so"; }
};

// Without the registry list the folder above the program's is searched.
TEST_F(Addon, FolderAboveTheProgramLoadsItsLibrariesInNameOrder) {
    ASSERT_EQ(addonLoadAll(), 0);
    EXPECT_EQ(addonCount(), 3);
    void* instance = nullptr;
    MvxAddonWnd mainWnd = 1, mdi = 1;
    const std::string path = a.initArgs(&instance, &mainWnd, &mdi);
    EXPECT_EQ(path, a.path());
    EXPECT_EQ(instance, static_cast<void*>(GetModuleHandleA(nullptr)));
    EXPECT_EQ(mainWnd, 0u); // the windows come with WM_FR_STARTED
    EXPECT_EQ(mdi, 0u);
    // Slot order: A hears first; C has no notification entry and hears nothing.
    std::vector<std::string> heard;
    static std::vector<std::string>* s_heard;
    s_heard = &heard;
    a.setSink([](unsigned, MvxAddonWParam, MvxAddonLParam) { s_heard->push_back("A"); });
    b.setSink([](unsigned, MvxAddonWParam, MvxAddonLParam) { s_heard->push_back("B"); });
    addonBroadcast(WM_FR_AFTERSTOP, 0x0800, 0x1234);
    a.setSink(nullptr);
    b.setSink(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(c.notes().empty());
    // Unloading walks the three slots, terminating each.
    EXPECT_EQ(addonUnloadAll(), 3);
    EXPECT_EQ(addonCount(), 0);
    for (const TestAddon* t : {&a, &b, &c})
        EXPECT_EQ(t->terms(), 1) << t->path();
    addonBroadcast(WM_FR_AFTERSTOP, 0, 0);
    EXPECT_EQ(a.notes().size(), 1u);
}

// Twenty values are tried; a library that does not load uses up its try.
TEST_F(Addon, OfTheRegistryListTwentyValuesAreTried) {
    struct Case {
        int aAt; // the index of A's value among 25 (others missing, B after A)
        int loaded;
    } cases[] = {{19, 1}, {20, 0}, {0, 2}};
    for (const Case& k : cases) {
        std::vector<std::string> values;
        for (int i = 0; i < 25; ++i)
            values.push_back(i == k.aAt ? a.path() : i == k.aAt + 1 ? b.path() : missing(i));
        testAddonWriteList(values);
        a.setup();
        b.setup();
        EXPECT_EQ(addonLoadAll(), 0) << k.aAt;
        EXPECT_EQ(addonCount(), k.loaded) << k.aAt;
        EXPECT_EQ(a.inits(), k.aAt < 20 ? 1 : 0) << k.aAt;
        EXPECT_EQ(b.inits(), k.aAt + 1 < 20 ? 1 : 0) << k.aAt;
        addonUnloadAll();
    }
}

// A value's path has at most 259 characters: one longer is not tried.
TEST_F(Addon, RegistryPathsOfUpTo259CharactersAreTried) {
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(tmp);
    for (const size_t length : {size_t(259), size_t(260)}) {
        // TMPDIR/ddd.../A.so, a link to add-on A, LENGTH characters long.
        std::string dir = std::string(tmp) + "/" + std::to_string(length) + "_";
        const size_t pad = length - dir.size() - std::string("/A.so").size();
        dir += std::string(pad, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
        const std::string link = dir + "/A.so";
        ASSERT_EQ(link.size(), length);
        ASSERT_EQ(symlink(a.path().c_str(), link.c_str()), 0);
        testAddonWriteList({link});
        a.setup();
        EXPECT_EQ(addonLoadAll(), 0);
        EXPECT_EQ(addonCount(), length <= 259 ? 1 : 0) << length;
        EXPECT_EQ(a.inits(), length <= 259 ? 1 : 0) << length;
        addonUnloadAll();
        unlink(link.c_str());
        rmdir(dir.c_str());
    }
}

// A refusal unloads that add-on; the last answer decides the start-up.
TEST_F(Addon, RefusalsUnloadAndTheLastAnswerDecidesTheStart) {
    struct Case {
        int aInit, bInit;
        int result, count, aTerms;
        int bInits;
    } cases[] = {
        {2, 0, 0, 1, 0, 1}, // a refusal, then one that loads: start-up goes on
        {0, 2, 2, 0, 1, 1}, // a refusing last candidate unloads all
        {1, 0, 1, 0, 0, 0}, // 1 ends the loading
        {0, 1, 1, 0, 1, 1},
    };
    for (const Case& k : cases) {
        testAddonWriteList({a.path(), b.path()});
        a.setup(k.aInit);
        b.setup(k.bInit);
        EXPECT_EQ(addonLoadAll(), k.result) << k.aInit << "," << k.bInit;
        EXPECT_EQ(addonCount(), k.count) << k.aInit << "," << k.bInit;
        EXPECT_EQ(a.terms(), k.aTerms) << k.aInit << "," << k.bInit;
        EXPECT_EQ(b.inits(), k.bInits) << k.aInit << "," << k.bInit;
        // A refused add-on is unloaded at once: nothing reaches it.
        addonBroadcast(WM_FR_AFTERSTOP, 0, 0);
        EXPECT_EQ(a.notes().size(), size_t(k.aInit == 0 && k.count > 0))
            << k.aInit << "," << k.bInit;
        addonUnloadAll();
    }
    // A missing library or value in between leaves the last answer alone.
    testAddonWriteList({a.path(), missing(1)});
    a.setup(2);
    EXPECT_EQ(addonLoadAll(), 2);
}

// A command is consumed only when the answers OR to exactly 1.
TEST_F(Addon, CommandVetoNeedsAnOrOfExactlyOne) {
    testAddonWriteList({a.path(), c.path(), b.path()});
    ASSERT_EQ(addonLoadAll(), 0);
    ASSERT_EQ(addonCount(), 3);
    struct Case {
        int aAnswer, bAnswer, consumed;
    } cases[] = {{1, 0, 1}, {0, 1, 1}, {1, 2, 0}, {0, 0, 0}, {1, 1, 1}, {3, 0, 0}};
    for (const Case& k : cases) {
        a.setup(0, ID_RUN_GO, k.aAnswer);
        b.setup(0, ID_RUN_GO, k.bAnswer);
        EXPECT_EQ(addonOnCommand(ID_RUN_GO, 0), k.consumed) << k.aAnswer << "," << k.bAnswer;
        EXPECT_EQ(addonOnCommand(ID_RUN_STOP, 0), 0);
        ASSERT_EQ(a.notes().size(), 2u);
        EXPECT_EQ(a.notes()[0].msg, unsigned(WM_COMMAND));
        EXPECT_EQ(a.notes()[0].wp, MvxAddonWParam(ID_RUN_GO));
    }
}

// WM_FR_STARTED carries the main and MDI client windows, whatever was passed.
TEST_F(Addon, StartedCarriesTheRealWindows) {
    testAddonWriteList({a.path()});
    ASSERT_EQ(addonLoadAll(), 0);
    appSetMainWindows(HWND(0x1234u), HWND(0x5678u), HACCEL{});
    addonNotifyStarted();
    addonBroadcast(WM_FR_STARTED, 1, 2);
    const auto n = a.notes();
    ASSERT_EQ(n.size(), 2u);
    for (const TestAddonNote& s : n) {
        EXPECT_EQ(s.msg, unsigned(WM_FR_STARTED));
        EXPECT_EQ(s.wp, 0x1234u);
        EXPECT_EQ(s.lp, 0x5678);
    }
}

// The callback: the run commands go to the main window, others answer -1.
struct MainRec {
    std::vector<std::pair<UINT, WPARAM>> got;
};
MainRec* g_main = nullptr;
LRESULT CALLBACK mainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_main && msg >= WM_USER) g_main->got.push_back({msg, wp});
    if (g_main && msg == WM_COMMAND) g_main->got.push_back({msg, wp});
    if (msg == WM_FR_ISRUNNING) return 7;
    return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(Addon, CallbackRunsItsRequestsOnTheMainWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = mainProc;
    wc.lpszClassName = "AddonTestMain";
    RegisterClassA(&wc);
    const HWND main =
        CreateWindowExA(0, "AddonTestMain", "", 0, 0, 0, 10, 10, HWND{}, HMENU{}, nullptr, nullptr);
    ASSERT_TRUE(main);
    appSetMainWindows(main, HWND{}, HACCEL{});
    // C, without a notification entry, still has the callback.
    testAddonWriteList({c.path()});
    ASSERT_EQ(addonLoadAll(), 0);
    MainRec rec;
    g_main = &rec;
    struct Case {
        UINT msg;
        WPARAM wp;
        int answer;
        bool delivered;
    } cases[] = {
        {WM_COMMAND, ID_RUN_STOP, 0, true},
        {WM_COMMAND, ID_RUN_GO, 0, true},
        {WM_COMMAND, ID_RUN_CPURESET, 0, true},
        {WM_COMMAND, ID_RUN_STARTHERE, -1, false},
        {WM_COMMAND, ID_APP_EXIT, -1, false},
        {WM_FR_ISRUNNING, 0, 7, true},
        {WM_FR_CPURESET, 3, 0, true},
        {WM_FR_EXTCTRL, 5, 0, true},
        {WM_FR_ADDONREQ1, 4, -1, false},
        {WM_FR_STOPSEEN, 0, -1, false},
        {WM_FR_REFRESH, 9, 0, true},
    };
    for (const Case& k : cases) {
        rec.got.clear();
        EXPECT_EQ(c.call(k.msg, k.wp, 0), k.answer) << k.msg << " " << k.wp;
        MSG m;
        while (PeekMessageA(&m, main, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        const bool got = rec.got.size() == 1 && rec.got[0] == std::make_pair(k.msg, k.wp);
        EXPECT_EQ(got, k.delivered) << k.msg << " " << k.wp;
    }
    g_main = nullptr;
    DestroyWindow(main);
}

// The GUI-state record: get fills all of it, set leaves the first three.
TEST_F(Addon, GuiStateRecordGetsAndSets) {
    appSetMainWindows(HWND(0x11u), HWND(0x22u), HACCEL{});
    guiSetActiveMdiWnd(HWND(0x33u), HWND(0x44u));
    guiSetMemWndAddr(-1);
    guiSetDasmWndAddr(0x200);
    AddonGuiState r;
    std::memset(&r, 0xA5, sizeof r);
    ASSERT_EQ(addonGuiState(0, &r), 0);
    EXPECT_EQ(r.instance, MVXADDON_GUI_MODULE_TOKEN);
    EXPECT_EQ(r.mainWnd, 0x11u);
    EXPECT_EQ(r.mdiClient, 0x22u);
    EXPECT_EQ(r.activeMdi, 0x33u);
    EXPECT_EQ(r.activeView, 0x44u);
    EXPECT_EQ(r.hScrollHeight, GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(r.memAddr, -1);
    EXPECT_EQ(r.dasmAddr, 0x200);
    uint8_t block[GUI_STATE_BLOCK_SIZE];
    guiGetStateBlock(block);
    EXPECT_EQ(std::memcmp(block, reinterpret_cast<const uint8_t*>(&r) + 28, sizeof block), 0);

    AddonGuiState s = r;
    s.instance = 9;
    s.mainWnd = s.mdiClient = 0x99;
    s.activeMdi = 0x55;
    s.activeView = 0x66;
    s.hScrollHeight = 21;
    s.vScrollWidth = 22;
    s.mode[1] ^= 1; // the step unit's word
    s.memAddr = 0xFB00;
    s.dasmAddr = 0x300;
    ASSERT_EQ(addonGuiState(1, &s), 0);
    AddonGuiState g{};
    ASSERT_EQ(addonGuiState(0, &g), 0);
    EXPECT_EQ(g.instance, MVXADDON_GUI_MODULE_TOKEN);
    EXPECT_EQ(g.mainWnd, 0x11u);
    EXPECT_EQ(g.mdiClient, 0x22u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&g) + 12,
                          reinterpret_cast<const uint8_t*>(&s) + 12, sizeof g - 12),
              0);
    EXPECT_EQ(guiGetActiveView(), HWND(0x66u));
    for (int op : {2, 3})
        EXPECT_EQ(addonGuiState(op, nullptr), 0);
    for (int op : {-1, 4})
        EXPECT_EQ(addonGuiState(op, &g), -1);
    EXPECT_EQ(addonGuiState(0, nullptr), -1);
    s = r;
    addonGuiState(1, &s);
}

// The project path an add-on writes is kept to 259 bytes and terminated.
TEST_F(Addon, ProjectPathAnAddonWritesIsCutAt259Bytes) {
    testAddonWriteList({a.path()});
    ASSERT_EQ(addonLoadAll(), 0);
    struct Case {
        std::string written;
        std::string kept;
    } cases[] = {
        {std::string("/p/new.prj\0", 11), "/p/new.prj"},
        {std::string(260, 'x'), std::string(259, 'x')},
        {"", "/old/a.prj"}, // an add-on that writes nothing leaves the path
    };
    for (const Case& k : cases) {
        a.setPrjPath(k.written);
        char buf[261];
        std::memset(buf, 'y', sizeof buf);
        std::strcpy(buf, "/old/a.prj");
        addonAskProjectPath(buf);
        EXPECT_EQ(std::string(buf), k.kept);
        EXPECT_EQ(buf[260], 'y'); // nothing past the buffer
        ASSERT_FALSE(a.notes().empty());
        EXPECT_EQ(a.notes().back().msg, unsigned(WM_FR_ADDONPRJNAME));
    }
}

// An event request's name is read within its 9 bytes.
TEST_F(Addon, EventRequestNameStaysInItsNineBytes) {
    struct {
        AddonEvtReq req;
        char after[4];
    } r;
    std::memset(&r, 'n', sizeof r);
    char name[9];
    addonEvtReqName(&r.req, name);
    EXPECT_EQ(std::string(name), "nnnnnnnn");
    std::strcpy(r.req.name, "ev1");
    addonEvtReqName(&r.req, name);
    EXPECT_EQ(std::string(name), "ev1");
    addonEvtReqName(nullptr, name);
    EXPECT_EQ(std::string(name), "");
    EXPECT_EQ(addonEventRequest(3, &r.req), -1); // until the event model answers
}

} // namespace
