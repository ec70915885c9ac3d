// The root block, the window registry, message tokens and window data.
#include "app/globals.h"
#include "tests/gui_test_wnd.h"
#include "util/root.h"
#include "util/wlink.h"
#include "util/wreg.h"

#include <guitest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives the root block, the window registry, message tokens and window data through their public
// calls. Each fixture test starts on a freshly initialised root block, takes its windows from
// view(), and registers them with the one shared table. TearDown unregisters and destroys those
// windows before the root block goes. The token and window data tests stand outside the fixture
// and look after their own state.
class Registry : public ::testing::Test {
  protected:
    // The first rootExit clears a root block left by an earlier test, so numbering and slots start
    // anew. ASSERT stops the test here when the block can't be made, as the rest depends on it.
    void SetUp() override {
        mvxtest::startGui();
        rootExit();
        ASSERT_EQ(rootInit(), 0);
    }
    // Only WREG_KIND_SOURCE is unregistered here, with the result ignored because a view may never
    // have been registered. A test that uses another kind has to unregister its windows itself.
    void TearDown() override {
        for (HWND w : views) {
            wregUnregister(WREG_KIND_SOURCE, w);
            DestroyWindow(w);
        }
        rootExit();
    }
    HWND view() {
        views.push_back(guiTestWindow());
        return views.back();
    }
    int16_t number(HWND w) {
        // The call's result is dropped, so -1 is what shows when no number was written.
        int16_t n = -1;
        wregGetWndNumber(WREG_KIND_SOURCE, w, &n);
        return n;
    }
    std::vector<HWND> views;
    uint8_t shared[WREG_MENU_ENTRIES] = {};
};

TEST_F(Registry, SlotsRefuseOutOfRangeAndReplaceTheirBlock) {
    EXPECT_EQ(rootSetSlot(-1, 8, HGLOBAL()), -1);
    EXPECT_EQ(rootSetSlot(32, 8, HGLOBAL()), -1);
    EXPECT_FALSE(rootGetSlot(-1));
    EXPECT_FALSE(rootGetSlot(32));
    ASSERT_EQ(rootSetSlot(0, 8, HGLOBAL()), 0);
    // The handle is kept so that it can still be queried after the slot has been given a new
    // block.
    const HGLOBAL first = rootGetSlot(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(rootSetSlot(0, 8, HGLOBAL()), 0);
    EXPECT_NE(GlobalFlags(first) & GMEM_INVALID_HANDLE, 0u) << "the old block was freed";
    EXPECT_EQ(rootGetTyped(4).v, 0u);
    EXPECT_EQ(rootSetTyped(0, HGLOBAL()), -1);
    EXPECT_TRUE(rootGetTyped(ROOT_TYPE_WREG));
}

// Static 1, Hold 2, Static 3; Static to Hold keeps its number, Active to
// Static takes a new one; a second Active becomes Static.
TEST_F(Registry, NumbersFormOneSequenceAndModesChangeByTheRules) {
    const HWND active = view(), s1 = view(), h2 = view(), s3 = view();
    // The order of registration matters: the Active window gets 0, and the three that follow share
    // one sequence, 1 to 3, whether they are Static or Hold.
    ASSERT_EQ(wregRegister(WREG_KIND_SOURCE, active, WREG_ACTIVE, shared), 0);
    ASSERT_EQ(wregRegister(WREG_KIND_SOURCE, s1, WREG_STATIC, shared), 0);
    ASSERT_EQ(wregRegister(WREG_KIND_SOURCE, h2, WREG_HOLD, shared), 0);
    ASSERT_EQ(wregRegister(WREG_KIND_SOURCE, s3, WREG_STATIC, shared), 0);
    EXPECT_EQ(number(active), 0);
    EXPECT_EQ(number(s1), 1);
    EXPECT_EQ(number(h2), 2);
    EXPECT_EQ(number(s3), 3);
    EXPECT_EQ(shared[55], 8) << "the Active window's shared table shows Active";
    EXPECT_NE(wregGetData(WREG_KIND_SOURCE, s1), shared) << "a Static window owns a copy";
    EXPECT_EQ(wregGetData(WREG_KIND_SOURCE, s1)[56], 8);
    // The index counts from 0 within the mode asked for, not by window number. The Static windows
    // are s1 at 0 and s3 at 1, so index 2 finds nothing.
    EXPECT_EQ(wregFindWnd(WREG_KIND_SOURCE, 1, WREG_FIND_STATIC), s3);
    EXPECT_EQ(wregFindWnd(WREG_KIND_SOURCE, 0, WREG_FIND_HOLD), h2);
    EXPECT_FALSE(wregFindWnd(WREG_KIND_SOURCE, 2, WREG_FIND_STATIC));

    wregModeRequest r{};
    r.kind = WREG_KIND_SOURCE;
    r.defaultTable = shared;
    r.titleId = 2;
    // The same request serves the calls below; only newMode changes between them.
    r.newMode = WREG_HOLD;
    EXPECT_EQ(wregChangeMode(s1, &r), 0);
    EXPECT_EQ(wregGetMode(WREG_KIND_SOURCE, s1), WREG_HOLD);
    EXPECT_EQ(number(s1), 1) << "Static to Hold keeps the number";
    EXPECT_EQ(wregGetData(WREG_KIND_SOURCE, s1)[57], 8);
    // Asking Active while one exists gives Static.
    r.newMode = WREG_ACTIVE;
    EXPECT_EQ(wregChangeMode(h2, &r), 0);
    EXPECT_EQ(wregGetMode(WREG_KIND_SOURCE, h2), WREG_STATIC);
    r.newMode = WREG_STATIC;
    // Numbers 1 to 3 have been given out, so the next in the sequence is 4.
    EXPECT_EQ(wregChangeMode(active, &r), 0);
    EXPECT_EQ(number(active), 4) << "Active to Static takes a new number";
    // After the three changes s3, h2 and active are Static and s1 is the one Hold window.
    wregKindInfo k{};
    ASSERT_EQ(wregGetKindInfo(WREG_KIND_SOURCE, &k), 0);
    EXPECT_EQ(k.active, 0);
    EXPECT_EQ(k.statics, 3);
    EXPECT_EQ(k.hold, 1);
}

TEST_F(Registry, AHoldCallbackThatRefusesChangesNothing) {
    const HWND w = view();
    ASSERT_EQ(wregRegister(WREG_KIND_DISASM, w, WREG_STATIC, shared), 0);
    wregModeRequest r{};
    r.kind = WREG_KIND_DISASM;
    r.newMode = WREG_HOLD;
    // A result other than 0 from the callback stands for a refusal.
    r.enterHold = [](HWND, wregContext*) -> int32_t { return 1; };
    mvxtest::BoxScript boxes;
    // The answer is set before the mode change, because the refusal brings up a message box during
    // that call.
    boxes.answer(IDOK);
    EXPECT_EQ(wregChangeMode(w, &r), -1);
    EXPECT_EQ(boxes.shown().size(), 1u) << "the refusal is reported";
    EXPECT_EQ(wregGetMode(WREG_KIND_DISASM, w), WREG_STATIC);
    // TearDown doesn't cover this kind. The 0 also shows that the window was still registered
    // after the refusal.
    EXPECT_EQ(wregUnregister(WREG_KIND_DISASM, w), 0);
}

TEST_F(Registry, KindsOutsideTheTableAndUnregisteredWindowsAreRefused) {
    const HWND w = view();
    EXPECT_EQ(wregRegister(-1, w, 0, shared), -1);
    EXPECT_EQ(wregRegister(24, w, 0, shared), -1);
    EXPECT_EQ(wregGetKindInfo(24, nullptr), -1);
    EXPECT_FALSE(wregFindWnd(-1, 0, 7));
    EXPECT_EQ(wregUnregister(WREG_KIND_SOURCE, w), -1);
    int16_t n = 0;
    EXPECT_EQ(wregGetWndNumber(WREG_KIND_SOURCE, w, &n), -1);
    EXPECT_EQ(wregSetWndNumber(WREG_KIND_SOURCE, w, 3), -1);
}

// 16 pages of 16 nodes less the index that means none: the 256th window fails.
TEST_F(Registry, TheTableGrowsTo255WindowsAndRefusesThe256th) {
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(wregRegister(WREG_KIND_TRACE, view(), WREG_ACTIVE, shared), 0) << i;
    EXPECT_EQ(wregRegister(WREG_KIND_TRACE, view(), WREG_ACTIVE, shared), -1);
    // The list has 256 windows, including the refused one, so the results aren't checked. This has
    // to happen before TearDown destroys the windows.
    for (HWND w : views)
        wregUnregister(WREG_KIND_TRACE, w);
    wregKindInfo k{};
    ASSERT_EQ(wregGetKindInfo(WREG_KIND_TRACE, &k), 0);
    EXPECT_EQ(k.active, 0);
    EXPECT_EQ(k.first, WREG_NONE);
}

TEST(Tokens, NumbersTravelInTheTokenAndPointersInTheOneCell) {
    uint16_t n = 0;
    uintptr_t p = 0;
    // A number is its own token; unpacking yields its low 16 bits, 0x2345 here.
    EXPECT_EQ(tokPackPointer(1, 0x12345), 0x12345u);
    ASSERT_EQ(tokUnpackPointer(0x12345, &n, &p), 0);
    EXPECT_EQ(n, 0x2345);
    int a = 0, b = 0;
    // Both pointers give token 0 since the value sits in the single cell, so the second call
    // replaces what the first one parked.
    EXPECT_EQ(tokPackPointer(3, uintptr_t(&a)), 0u);
    const uint32_t second = tokPackPointer(3, uintptr_t(&b));
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(tokUnpackPointer(0, &n, &p), 0);
    EXPECT_EQ(p, uintptr_t(&b)) << "the first token yields the second pointer";
    EXPECT_FALSE(tokHasParked());
    EXPECT_EQ(tokUnpackPointer(0, &n, &p), -1) << "the cell is freed once";
    EXPECT_EQ(tokUnpackPointer(7, &n, &p), -1);
}

TEST(WindowData, BlocksHangOnTheWindowUnderTheirKey) {
    const HWND w = guiTestWindow();
    const char text[] = "abc";
    EXPECT_EQ(wdatCount(w), 0);
    ASSERT_EQ(wdatPut(w, 0, sizeof text, text), 0);
    // The refused call leaves the first block alone: the count stays 1 and the size stays 4, the
    // three letters and their NUL.
    EXPECT_EQ(wdatPut(w, 0, 1, "x"), -3) << "a key in use";
    EXPECT_EQ(wdatCount(w), 1);
    EXPECT_EQ(wdatSize(w, 0), sizeof text);
    auto* p = static_cast<const char*>(wdatLock(w, 0));
    ASSERT_TRUE(p);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(wdatUnlock(w, 0), 0);
    char out[8] = {};
    // Taking copies the block out and removes it, so the second take and the late unlock both find
    // no block.
    EXPECT_EQ(wdatTake(w, 0, out), 0);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(wdatTake(w, 0, out), -1);
    EXPECT_EQ(wdatUnlock(w, 0), -1);
    DestroyWindow(w);
}

} // namespace
