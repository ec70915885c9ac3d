// Loaded-program table: registration, numbering, queries, name and number
// conversion, and FioReset of one, several and all programs.
#include "fio_table.h"
#include "sym_tables.h"
#include "test_current_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the table of loaded programs through its public calls. Section builds the input for
// fioRegister, and the fixture's Register puts a program into one of the slots 1 to 20 and returns
// its number, which the queries, conversions and resets then use. The table outlives a single
// test, so the fixture empties it with FioInit before and after. The current program comes from a
// hook that the tests steer through g_cur and g_curRc.
FioNewSection Section(uint32_t addr, uint32_t size, uint32_t flags, const char* name = ".text") {
    FioNewSection s;
    s.name = name;
    s.head = LmfSectHeader{};
    s.head.addr = addr;
    s.head.size = size;
    s.head.flags = flags;
    s.blocks.push_back(LmfBlock{addr, 0, size});
    return s;
}

class FioProg : public ::testing::Test {
  protected:
    // Handed to fioRegister with each program. A test that cares about its contents must fill it
    // before calling Register.
    uint8_t info[48] = {};
    // Starts with no current position: the hook fails with 0x8002 until a test sets g_curRc to 0
    // and g_cur to a program number.
    void SetUp() override {
        FioInit();
        g_cur = 0;
        g_curRc = 0x8002;
        symSetHooks(SymHooks{CurrentProgram, nullptr, nullptr, nullptr});
    }
    // Removes the hook as well, so tests outside this fixture do not see its current program.
    void TearDown() override {
        FioInit();
        symSetHooks(SymHooks{});
    }
    // Returns 0 when the registration fails, since n starts at 0 and valid numbers start at 1.
    // Without sections it supplies one code section from 0x1000 to 0x10FF, so programs registered
    // this way share their addresses.
    uint32_t Register(const std::string& path, std::vector<FioNewSection> secs = {}) {
        uint32_t n = 0;
        if (secs.empty()) secs.push_back(Section(0x1000, 0x100, LMF_S_CODE));
        EXPECT_EQ(fioRegister(path.c_str(), 0x55, secs, info, &n), 0) << path;
        return n;
    }
};

TEST_F(FioProg, NumbersOneToTwenty) {
    for (uint32_t i = 1; i <= 20; ++i)
        EXPECT_EQ(Register("/w/p" + std::to_string(i) + ".lmf"), i);
    EXPECT_EQ(fioCount(), 20u);
    EXPECT_EQ(fioCurrent(), 20u);
    uint32_t n;
    // All 20 numbers are taken here, so a new path is refused with 0xC016.
    EXPECT_EQ(fioRegister("/w/p21.lmf", 0, {}, info, &n), 0xC016);
    // Dropping 3 and 7 frees the lowest numbers for the next ones.
    const uint32_t list[] = {7, 3};
    EXPECT_EQ(FioReset(2, list), 0);
    EXPECT_EQ(fioCount(), 18u);
    // The lowest free number is given out, whatever the order in the reset list: 3 before 7.
    // Registering p5 again replaces its entry, so the count goes from 18 to 19 for new.lmf only.
    EXPECT_EQ(Register("/w/new.lmf"), 3u);
    EXPECT_EQ(Register("/w/p5.lmf"), 5u); // the same file keeps its number
    EXPECT_EQ(fioCount(), 19u);
    // One slot is still free, so the refusal comes from the path, which has no directory part.
    EXPECT_EQ(fioRegister("nodir.lmf", 0, {}, info, &n), 0xC00C);
}

TEST_F(FioProg, EntryQueriesAndTheirCodes) {
    // The queries below read these places back: byte 4 as the entry's flags, offset 40 through
    // FioGetCc, 42 through FioGetCap and 44 through FioGetRlc.
    info[4] = 1;
    lmfPut16(info + 40, false, 0x4021);
    lmfPut16(info + 42, false, 3);
    lmfPut32(info + 44, false, 0xABCD);
    std::vector<FioNewSection> secs = {Section(0x1000, 0x100, LMF_S_CODE),
                                       Section(0x2000, 0, LMF_S_DATA, ".empty"),
                                       Section(0x8000, 0x10, LMF_S_CODE | 0x200, ".bank2")};
    ASSERT_EQ(Register("/work/dir/Prog.LMF", secs), 1u);
    const FioProgEntry* e = nullptr;
    ASSERT_EQ(FioGetPmap(1, &e), 0);
    EXPECT_STREQ(e->dir, "/work/dir");
    EXPECT_STREQ(e->name, "Prog.LMF");
    EXPECT_EQ(e->flags, 1);
    ASSERT_EQ(e->sectionCount, 2); // the empty section is left out
    // Index 1 is the third section passed in, because the empty one takes no place. Its address
    // 0x8000 has become 0x28000, with the bank number 2 in the upper half, and its block is moved
    // along with it.
    EXPECT_EQ(e->sections[1].addr, 0x28000u);
    EXPECT_EQ(e->sections[1].blocks[0].addr, 0x28000u);
    char dir[256];
    ASSERT_EQ(FioGetPpath(1, dir), 0);
    EXPECT_STREQ(dir, "/work/dir");
    uint32_t v32;
    uint16_t v16;
    ASSERT_EQ(FioGetPentry(1, &v32), 0);
    EXPECT_EQ(v32, 0x55u);
    ASSERT_EQ(FioGetCc(1, &v16), 0);
    EXPECT_EQ(v16, 0x4021);
    ASSERT_EQ(FioGetCap(1, &v16), 0);
    EXPECT_EQ(v16, 3);
    ASSERT_EQ(FioGetRlc(1, &v32), 0);
    EXPECT_EQ(v32, 0xABCDu);
    // The common checks in their order.
    EXPECT_EQ(FioGetPentry(1, nullptr), 0xC00C);
    // Numbers outside 1 to 20 give 0xC015, a number in range with an empty slot gives 0xC00B.
    // FioGetPentry treats 0 as out of range, whereas FioGetPpath below takes it as the current
    // program.
    EXPECT_EQ(FioGetPentry(0, &v32), 0xC015);
    EXPECT_EQ(FioGetPentry(21, &v32), 0xC015);
    EXPECT_EQ(FioGetPentry(2, &v32), 0xC00B);
    EXPECT_EQ(FioGetCap(0, &v16), 0xC015); // no symbols loaded
    // Program 0 is the current position's program.
    EXPECT_EQ(FioGetPpath(0, dir), 0x8002);
    // The hook now succeeds but reports program 0, which is no valid number, so the code changes
    // from the hook's own 0x8002 to 0xC015.
    g_curRc = 0;
    EXPECT_EQ(FioGetPpath(0, dir), 0xC015);
    g_cur = 1;
    EXPECT_EQ(FioGetPpath(0, dir), 0);
    // The file by its full path, in any letter case.
    uint32_t n = 0;
    ASSERT_EQ(FioGetLM2Prog("/WORK/DIR/prog.lmf", &n), 0);
    EXPECT_EQ(n, 1u);
    // A path that matches only at its end is not enough; the directory must match in full.
    EXPECT_EQ(FioGetLM2Prog("dir/prog.lmf", &n), 0xB01D);
    EXPECT_EQ(FioGetLM2Prog(nullptr, &n), 0xC00C);
}

TEST_F(FioProg, RootDirectory) {
    ASSERT_EQ(Register("/top.lmf"), 1u);
    char dir[16];
    ASSERT_EQ(FioGetPpath(1, dir), 0);
    // The directory of a file in the root stays "/" and is not cut to an empty string, and the
    // lookup by full path must still find the file.
    EXPECT_STREQ(dir, "/");
    uint32_t n = 0;
    ASSERT_EQ(FioGetLM2Prog("/top.lmf", &n), 0);
    EXPECT_EQ(n, 1u);
}

TEST_F(FioProg, AddressesAndCodeSections) {
    uint32_t n = 0;
    // With nothing loaded the two lookups differ in their code: 0xC00B by address, 0xC015 by file
    // name. Once programs are loaded, a miss gives 0xB01D in both.
    EXPECT_EQ(FioGetAddr2Prog(0x1000, &n), 0xC00B);
    EXPECT_EQ(FioGetLM2Prog("/a/b.lmf", &n), 0xC015);
    ASSERT_EQ(Register("/a/one.lmf", {Section(0x1000, 0x100, LMF_S_CODE)}), 1u);
    ASSERT_EQ(Register("/a/two.lmf", {Section(0x1100, 0x100, LMF_S_DATA)}), 2u);
    // The address just past a section still counts as part of it, and the lower program number
    // wins. So 0x1100 belongs to program 1 although program 2 starts there, 0x1101 is the first
    // address found in program 2, and 0x1200 is its last.
    struct {
        uint32_t addr;
        ErrCode rc;
        uint32_t prog;
    } cases[] = {{0x1000, 0, 1}, {0x10FF, 0, 1},      {0x1100, 0, 1},     {0x1101, 0, 2},
                 {0x1200, 0, 2}, {0x1201, 0xB01D, 0}, {0x0FFF, 0xB01D, 0}};
    for (auto& c : cases) {
        n = 0;
        EXPECT_EQ(FioGetAddr2Prog(c.addr, &n), c.rc) << std::hex << c.addr;
        if (!c.rc) {
            EXPECT_EQ(n, c.prog) << std::hex << c.addr;
        }
    }
    int32_t flag = -1;
    ASSERT_EQ(FioChkText(1, 0x10FF, &flag), 0);
    EXPECT_EQ(flag, 1);
    // Here the end is exclusive, unlike in FioGetAddr2Prog: 0x1100 is not code of program 1.
    ASSERT_EQ(FioChkText(1, 0x1100, &flag), 0);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(FioChkText(2, 0x1150, &flag), 0);
    EXPECT_EQ(flag, 0); // data, not code
    EXPECT_EQ(FioChkText(1, 0x1000, nullptr), 0xC00C);
}

TEST_F(FioProg, ResetOneSeveralAllAndBadNumbers) {
    for (int i = 1; i <= 5; ++i)
        Register("/r/p" + std::to_string(i) + ".lmf");
    // The list is checked as a whole before anything is dropped, so the valid 3 ahead of the bad
    // 21 stays loaded.
    const uint32_t bad[] = {3, 21};
    EXPECT_EQ(FioReset(2, bad), 0xC015);
    const uint32_t zero[] = {0};
    EXPECT_EQ(FioReset(1, zero), 0xC015);
    EXPECT_EQ(fioCount(), 5u); // nothing dropped
    const uint32_t one[] = {3};
    EXPECT_EQ(FioReset(1, one), 0);
    EXPECT_EQ(fioCount(), 4u);
    const FioProgEntry* e;
    EXPECT_EQ(FioGetPmap(3, &e), 0xC00B);
    EXPECT_EQ(FioReset(1, one), 0); // a free slot is skipped
    EXPECT_EQ(fioCount(), 4u);
    const uint32_t two[] = {1, 5};
    EXPECT_EQ(FioReset(2, two), 0);
    EXPECT_EQ(fioCount(), 2u);
    EXPECT_EQ(FioGetPmap(2, &e), 0);
    // A null list is an error with a positive count, while the negative count below is accepted
    // without one.
    EXPECT_EQ(FioReset(2, nullptr), 0xC00C);
    EXPECT_EQ(FioReset(-2, nullptr), 0); // drops nothing
    EXPECT_EQ(fioCount(), 2u);
    EXPECT_EQ(FioExit(), 0);
    EXPECT_EQ(fioCount(), 0u);
    EXPECT_EQ(FioGetPmap(2, &e), 0xC00B);
}

TEST_F(FioProg, NameAndNumberConversion) {
    uint32_t n = 0;
    char name[64];
    EXPECT_EQ(FioPname2Pno("a.lmf", &n), 0xC015); // nothing loaded
    EXPECT_EQ(FioPno2Pname(1, name), 0xC015);
    Register("/x/First.lmf");
    Register("/x/second.lmf");
    const uint32_t one[] = {1};
    FioReset(1, one);
    ASSERT_EQ(FioPname2Pno("SECOND.LMF", &n), 0);
    EXPECT_EQ(n, 2u);
    // An unknown name gives 0xB001 as long as some program is loaded; with an empty table the same
    // call gave 0xC015.
    EXPECT_EQ(FioPname2Pno("first.lmf", &n), 0xB001);
    ASSERT_EQ(FioPno2Pname(2, name), 0);
    // The name comes back in the letter case it was registered with, although the search ignores
    // case.
    EXPECT_STREQ(name, "second.lmf");
    // A free slot gives 0xC015 here, the same as a number above 20, and not the 0xC00B of
    // FioGetPmap.
    EXPECT_EQ(FioPno2Pname(1, name), 0xC015);
    EXPECT_EQ(FioPno2Pname(21, name), 0xC015);
    // "." and 0: the current program, with the position's code on failure.
    EXPECT_EQ(FioPname2Pno(".", &n), 0x8002);
    EXPECT_EQ(FioPno2Pname(0, name), 0x8002);
    g_curRc = 0;
    EXPECT_EQ(FioPno2Pname(0, name), 0xC015); // current program 0
    g_cur = 2;
    ASSERT_EQ(FioPname2Pno(".", &n), 0);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(FioPno2Pname(0, name), 0);
    EXPECT_STREQ(name, "second.lmf");
}

} // namespace
