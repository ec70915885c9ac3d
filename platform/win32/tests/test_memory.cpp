// Movable global and local memory; global atoms.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

// Checks that movable memory and global atoms follow the Win32 rules, with handles that are four
// bytes wide and so can't hold a 64-bit pointer. The block tests take handles through allocation,
// locking and resizing to freeing, and go on to use freed handles to see them refused. The atom
// tests follow a reference count up and down and try names at the limits.
static_assert(sizeof(HGLOBAL) == 4 && sizeof(HLOCAL) == 4);

TEST(Memory, LocksAreCountedAndAFreedHandleLocksToNull) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), 8u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_TRUE(p);
    EXPECT_EQ(p[7], 0);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_FALSE(GlobalUnlock(h)); // the last unlock
    // A false return alone is ambiguous: ERROR_SUCCESS means the count just reached zero,
    // ERROR_NOT_LOCKED that it was zero already.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_FALSE(GlobalFree(h));
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);
    // A new block never takes the freed handle.
    HGLOBAL h2 = GlobalAlloc(GMEM_MOVEABLE, 1);
    EXPECT_NE(h2, h);
    GlobalFree(h2);
}

TEST(Memory, ReAllocKeepsTheHandleAndTheBytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abc", 4);
    // Locked, it may shrink in place but not grow and move.
    EXPECT_EQ(GlobalReAlloc(h, 2, GMEM_MOVEABLE), h);
    EXPECT_FALSE(GlobalReAlloc(h, 4096, GMEM_MOVEABLE));
    EXPECT_EQ(GlobalSize(h), 2u);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 4096, GHND), h);
    auto* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(std::string(p, 2), "ab");
    // Byte 2 held 'c' before the shrink, so its zero shows that clearing starts at the current
    // size, 2, not at the first size, 4.
    EXPECT_EQ(p[2], 0); // grown bytes zeroed
    EXPECT_EQ(p[4095], 0);
    GlobalUnlock(h);
    GlobalFree(h);
    EXPECT_FALSE(GlobalReAlloc(h, 8, 0));
}

TEST(Memory, LocalHandlesAreATableOfTheirOwn) {
    HLOCAL l = LocalAlloc(LHND, 16);
    ASSERT_TRUE(l);
    // The same number as a global handle names no global block.
    EXPECT_EQ(GlobalLock(HGLOBAL(l.v)), nullptr);
    ASSERT_TRUE(LocalLock(l));
    EXPECT_FALSE(LocalUnlock(l));
    EXPECT_EQ(LocalReAlloc(l, 32, LMEM_MOVEABLE), l);
    EXPECT_EQ(LocalSize(l), 32u);
    EXPECT_FALSE(LocalFree(l));
    EXPECT_EQ(LocalLock(l), nullptr);
    EXPECT_EQ(LocalFree(l), l);
}

TEST(Memory, FlagsGiveTheLockCountAndTheLocalSwitchFailsOneAllocation) {
    HGLOBAL g = GlobalAlloc(GHND, 8);
    EXPECT_EQ(GlobalFlags(g) & GMEM_LOCKCOUNT, 0u);
    GlobalLock(g);
    GlobalLock(g);
    EXPECT_EQ(GlobalFlags(g) & GMEM_LOCKCOUNT, 2u);
    GlobalUnlock(g);
    GlobalUnlock(g);
    GlobalFree(g);
    EXPECT_EQ(GlobalFlags(g), UINT(GMEM_INVALID_HANDLE));

    const int live = MvxLocalBlockCount();
    // One allocation goes through and the next fails: a and b succeed with the failed call between
    // them, so the count rises by two.
    MvxFailLocalAllocAfter(1);
    HLOCAL a = LocalAlloc(LHND, 4);
    EXPECT_TRUE(a);
    EXPECT_FALSE(LocalAlloc(LHND, 4));
    HLOCAL b = LocalAlloc(LHND, 4); // the switch is spent
    EXPECT_TRUE(b);
    EXPECT_EQ(MvxLocalBlockCount(), live + 2);
    LocalLock(b);
    EXPECT_EQ(LocalFlags(b) & LMEM_LOCKCOUNT, 1u);
    LocalFree(a);
    // b is still locked once, yet freeing it takes it off the count.
    LocalFree(b);
    EXPECT_EQ(MvxLocalBlockCount(), live);
}

TEST(Atoms, CaseInsensitiveAndCounted) {
    ATOM a = GlobalAddAtomA("Mvx.Test.Atom");
    ASSERT_GE(a, 0xC000);
    // The second add returns the same atom and raises its count to two, which is why two deletes
    // are needed; the name keeps its first spelling.
    EXPECT_EQ(GlobalAddAtomA("MVX.TEST.ATOM"), a);
    EXPECT_EQ(GlobalFindAtomA("mvx.test.atom"), a);
    char buf[64];
    EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 13u);
    EXPECT_STREQ(buf, "Mvx.Test.Atom");
    EXPECT_EQ(GlobalGetAtomNameA(a, buf, 4), 3u); // cut to the buffer
    EXPECT_STREQ(buf, "Mvx");
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("Mvx.Test.Atom"), a); // one reference left
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomA("Mvx.Test.Atom"), 0);
    EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 0u);
    // A failed delete returns the atom, a successful one 0.
    EXPECT_EQ(GlobalDeleteAtom(a), a);
}

TEST(Atoms, IntegerAtomsAndBadNames) {
    EXPECT_EQ(GlobalAddAtomA("#1234"), 1234);
    char buf[16];
    EXPECT_EQ(GlobalGetAtomNameA(1234, buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "#1234");
    EXPECT_EQ(GlobalDeleteAtom(1234), 0);
    EXPECT_EQ(GlobalAddAtomA(""), 0);
    EXPECT_EQ(GlobalAddAtomA(nullptr), 0);
    EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0);
    // 255 characters is the longest name accepted; 256 gave 0 above.
    EXPECT_NE(GlobalAddAtomA(std::string(255, 'y').c_str()), 0);
}
