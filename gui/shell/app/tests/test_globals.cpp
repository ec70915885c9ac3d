// GUI globals: the state block, the placement table, "propinfo" and the
// step unit.
#include "app/frame.h"
#include "app/globals.h"
#include "session/kif.h"
#include "tests/gui_test_wnd.h"
#include "tests/shell_test_util.h"
#include "util/hmem.h"

#include <cstring>

namespace {

class Globals : public ShellTest {};

TEST_F(Globals, StateBlockRoundTripsItsBytesAndFlagBits) {
    guiSetSymbolsLoaded(0);
    guiInitStateBlock(1, 1, 0);
    uint8_t b[GUI_STATE_BLOCK_SIZE];
    guiGetStateBlock(b);
    // Joins two bytes as a little-endian 16-bit value: the low byte is at off, the high byte at
    // off + 1.
    auto word = [&](int off) { return uint16_t(b[off] | b[off + 1] << 8); };
    EXPECT_EQ(word(4), 0x10);   // close row shown, step unit automatic
    EXPECT_EQ(word(8), 0);      // tracer on: device has one, so off
    EXPECT_EQ(word(10), 1);     // reserved
    EXPECT_EQ(word(14), ID_TRACER_ONOFF); // tracer command
    EXPECT_EQ(word(18), 1);     // timer on: no timer on the device
    guiSetStepMode(2);
    guiSetSymbolsLoaded(1);
    guiSetCloseRowShown(0);
    EXPECT_EQ(guiGetStateBlock(b)[4], 0x28);

    uint32_t words[9];
    // The words are multiples of 0x01020304 up to 0x09121B24, so no two are alike and no byte is
    // zero; a skipped or misplaced word fails the memcmp. Nine words have to cover
    // GUI_STATE_BLOCK_SIZE, the length compared.
    for (int i = 0; i < 9; ++i)
        words[i] = 0x01020304u * uint32_t(i + 1);
    guiSetStateBlock(words);
    EXPECT_EQ(std::memcmp(guiGetStateBlock(b), words, sizeof b), 0);
    const uint32_t zero[9] = {};
    guiSetStateBlock(zero);
    guiInitStateBlock(1, 1, 1);
}

TEST_F(Globals, TracerModeCommandsMapOnlyTheirOwnRange) {
    const struct {
        UINT set;
        UINT get;
    } cases[] = {{ID_TRACER_FULLSTOP, ID_TRACER_FULLSTOP}, {ID_TRACER_DELAYBREAK, ID_TRACER_DELAYBREAK}, {ID_TRACER_NONSTOP, ID_TRACER_NONSTOP}, {12582, ID_TRACER_NONSTOP}, {0, ID_TRACER_NONSTOP}};
    for (const auto& c : cases) {
        // None of the cases expects DELAYSTOP, so a set that was merely ignored would be seen. A
        // command outside the range, such as 12582 or 0, gives NONSTOP.
        guiSetTracerModeCmd(ID_TRACER_DELAYSTOP);
        guiSetTracerModeCmd(c.set);
        EXPECT_EQ(guiGetTracerModeCmd(), c.get) << c.set;
    }
}

TEST_F(Globals, LastDownloadAndAtomsAreDeletedAtReset) {
    guiLastDownload in{};
    std::strcpy(in.path, "/work/a/prog.hex");
    in.value = 0x1234;
    in.flags = 0xFC; // only bits 0-2 are kept
    // The first argument gives the direction: 0 stores the record, 1 copies the stored one out. Of
    // the flags 0xFC only 0xFC & 7 = 4 comes back.
    guiStoreLastDownload(0, &in);
    guiLastDownload out{};
    guiStoreLastDownload(1, &out);
    EXPECT_STREQ(out.path, "/work/a/prog.hex");
    EXPECT_EQ(out.value, 0x1234u);
    EXPECT_EQ(out.flags, 4);

    guiSetAtomText("first");
    guiSetAtomText("second");
    char t[32];
    guiGetAtomText(t, sizeof t);
    EXPECT_STREQ(t, "second");
    EXPECT_EQ(GlobalFindAtomA("first"), 0); // replaced, not kept
    // Set to 1 first, so that the 0 read below proves that guiDeleteAtoms clears the symbols flag
    // along with the atom.
    guiSetSymbolsLoaded(1);
    guiDeleteAtoms();
    guiGetAtomText(t, sizeof t);
    EXPECT_STREQ(t, "");
    EXPECT_EQ(GlobalFindAtomA("second"), 0);
    EXPECT_EQ(guiGetSymbolsLoaded(), 0);
}

TEST_F(Globals, PlacementOfAMinimisedWindowKeepsItsRectangle) {
    HWND w = guiTestWindow();
    ASSERT_TRUE(w);
    RECT r0{1, 2, 31, 42};
    // Slot 5 gets a known rectangle first: saving a minimised window must write state 1 and leave
    // these numbers alone.
    guiSetDlgRect(5, &r0);
    ShowWindow(w, SW_MINIMIZE);
    guiSaveDlgPlacement(w, 5);
    RECT r;
    int16_t show = -1;
    guiGetDlgRect(5, &r, &show);
    EXPECT_EQ(show, 1);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 42);

    ShowWindow(w, SW_RESTORE);
    guiSaveDlgPlacement(w, 5);
    RECT wr;
    GetWindowRect(w, &wr);
    guiGetDlgRect(5, &r, &show);
    EXPECT_EQ(show, 0);
    EXPECT_EQ(r.left, wr.left);
    EXPECT_EQ(r.right, wr.right);
    DestroyWindow(w);
    // 3 is the answer when there is no state to give, here for a destroyed window; 0, 1 and 2
    // stand for normal, minimised and maximised.
    EXPECT_EQ(guiGetShowState(w), 3);
    EXPECT_EQ(guiShowStateStyle(2), DWORD(WS_MAXIMIZE));
}

TEST_F(Globals, PlacementNumbersOutsideTheTableAreRefused) {
    RECT r0{5, 5, 10, 10};
    // 26 is the highest number the table takes and 27 the first it refuses. Reading 27 yields
    // state 3 and a zero right edge, which is why r starts out filled with ones.
    guiSetDlgRect(26, &r0);
    guiSetDlgShowState(26, 2);
    guiSetDlgRect(27, &r0);
    guiSetDlgShowState(27, 2);
    RECT r{1, 1, 1, 1};
    int16_t show = 0;
    guiGetDlgRect(27, &r, &show);
    EXPECT_EQ(show, 3);
    EXPECT_EQ(r.right, 0);
    guiGetDlgRect(26, &r, &show);
    EXPECT_EQ(show, 2);
    EXPECT_EQ(r.right, 10);
}

TEST_F(Globals, PropinfoEditRulesAndLifetime) {
    HWND w = guiTestWindow();
    uint8_t shared[PROP_MENU_STATES] = {};
    shared[3] = 7;
    EXPECT_EQ(propGetMode(w), -1);
    EXPECT_EQ(propEndEdit(w, shared), nullptr);
    ASSERT_EQ(propAttach(w, 0, shared), 0);
    EXPECT_EQ(propGetMode(w), 0);
    EXPECT_EQ(propGetData(w), shared);

    int extra = 0;
    EXPECT_EQ(propEndEdit(w, shared), nullptr); // mode 0: refused, record kept
    EXPECT_EQ(propGetMode(w), 0);
    ASSERT_EQ(propBeginEdit(w, &extra, shared), 0);
    EXPECT_EQ(propGetMode(w), 2);
    uint8_t* priv = propGetData(w);
    ASSERT_NE(priv, shared);
    EXPECT_EQ(priv[3], 7); // a copy
    EXPECT_EQ(propBeginEdit(w, nullptr, nullptr), -1);
    EXPECT_EQ(propGetExtra(w), &extra);
    // Ending the edit hands back the extra pointer, puts the shared table in place of the private
    // copy and returns to mode 0.
    EXPECT_EQ(propEndEdit(w, shared), &extra);
    EXPECT_EQ(propGetMode(w), 0);
    EXPECT_EQ(propGetData(w), shared);
    EXPECT_EQ(propGetExtra(w), nullptr);

    // Mode 1 bars editing just as a running edit does; propSetModeShared lifts that, and detaching
    // then works even in the middle of an edit.
    propSetModeFlag(w);
    EXPECT_EQ(propGetMode(w), 1);
    EXPECT_EQ(propBeginEdit(w, nullptr, nullptr), -1);
    propSetModeShared(w);
    ASSERT_EQ(propBeginEdit(w, nullptr, nullptr), 0); // the view fills its table
    EXPECT_EQ(propDetach(w), 0);
    EXPECT_EQ(propGetMode(w), -1);
    EXPECT_EQ(propSetExtra(w, &extra), -1);
    DestroyWindow(w);
}

TEST_F(Globals, StepUnitWithoutAWindowFollowsTheSymbols) {
    ASSERT_EQ(frmCore(), nullptr);
    EXPECT_EQ(kifCurProg(), 1u);
    // Mode 0 lets the symbols decide: 1 without them, 0 with them. Modes 2 and 1 fix the answer at
    // 1 and 0, each tried against what the symbols alone would give.
    guiSetStepMode(0);
    guiSetSymbolsLoaded(0);
    EXPECT_EQ(runStepByInstruction(), 1);
    guiSetSymbolsLoaded(1);
    EXPECT_EQ(runStepByInstruction(), 0);
    guiSetStepMode(2);
    EXPECT_EQ(runStepByInstruction(), 1);
    guiSetStepMode(1);
    guiSetSymbolsLoaded(0);
    EXPECT_EQ(runStepByInstruction(), 0);
    guiSetStepMode(0);
}

} // namespace

namespace {

TEST(MemWrappers, NullHandlesAndReleaseUnlocksAsOftenAsLocked) {
    EXPECT_EQ(hmemLock(HGLOBAL()), nullptr);
    EXPECT_EQ(hmemUnlock(HGLOBAL()), TRUE);
    EXPECT_EQ(hmemFree(HGLOBAL()), 1);
    EXPECT_EQ(hmemReAlloc(HGLOBAL(), GHND, 8).v, 1u);
    HGLOBAL g = hmemAlloc(GHND, 16);
    ASSERT_TRUE(g);
    EXPECT_EQ(hmemReAlloc(g, GHND, 32), g);
    EXPECT_EQ(GlobalSize(g), 32u);
    hmemLock(g);
    hmemLock(g);
    // hmemRelease clears the caller's handle, so a copy is needed to ask afterwards whether the
    // block is really gone.
    const HGLOBAL held = g;
    hmemRelease(&g);
    EXPECT_FALSE(g);
    EXPECT_EQ(GlobalLock(held), nullptr); // freed in spite of its locks
    hmemRelease(&g);                      // nothing held: nothing happens

    const int live = MvxLocalBlockCount();
    HLOCAL l = LocalAlloc(LHND, 8);
    LocalLock(l);
    lmemRelease(&l);
    EXPECT_FALSE(l);
    EXPECT_EQ(MvxLocalBlockCount(), live);
    HGLOBAL one = hmemAlloc(GHND, 4);
    EXPECT_EQ(hmemFree(one), 0);
    EXPECT_EQ(hmemFree(one), 1);
}

} // namespace
