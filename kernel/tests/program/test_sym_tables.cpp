// Symbol tables of the loaded programs: loading, lookup by number, reset of
// one, several and all programs, and the program-level queries.
#include "lmf_file.h"
#include "sym_detail.h"
#include "test_current_util.h"
#include "sym_walk.h"
#include "kernel_test_util.h"
#include "lmf_crafted.h"
#include "test_symtab_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

std::vector<std::string> g_paths;
std::string g_setList;
uint32_t g_setProg = 0;
ErrCode GetSrcPath(uint32_t, int32_t index, char* out) {
    if (g_paths.empty()) return 0xA008;
    if (index < 1 || size_t(index) > g_paths.size()) return 0xA003;
    strcpy(out, g_paths[size_t(index) - 1].c_str());
    return 0;
}
ErrCode SetSrcPath(uint32_t program, const char* list) {
    g_setProg = program;
    g_setList = list;
    return 0;
}

int MatchAll(const char*, const char*, int32_t) {
    return 1;
}

class SymTables : public SymTablesTest {
  protected:
    TempDir tmp;
    std::string oldTmp;
    void SetUp() override {
        // Temporary copies and work files go to a folder of the test's own.
        if (const char* t = getenv("TMPDIR")) oldTmp = t;
        setenv("TMPDIR", tmp.path.c_str(), 1);
        g_cur = 0;
        g_curRc = 0x8002;
        g_paths.clear();
        g_setList.clear();
        symSetHooks(SymHooks{CurrentProgram, GetSrcPath, SetSrcPath, nullptr});
        SymTablesTest::SetUp();
    }
    void TearDown() override {
        SymTablesTest::TearDown();
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)); // nothing left over
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
    }
    // Registers the module on the file side as the download does, then
    // loads its symbols.
    uint32_t Load(uint32_t number, const std::string& path) {
        uint32_t n = 0;
        EXPECT_EQ(registerModule(path, &n), 0);
        EXPECT_EQ(n, number);
        return SymLoadLd(number, path.c_str(), 0);
    }
    uint32_t LoadText(uint32_t number, const std::string& name, const std::string& text,
                      bool stream = false) {
        return Load(number, dir.write(name, Module(text, stream)));
    }
    // name -> address of every entry of a program's address list.
    std::map<std::string, uint32_t> Symbols(uint32_t number) {
        std::map<std::string, uint32_t> out;
        uint32_t count = SymInspect(number, 0, MatchAll, "*", 0, nullptr, nullptr);
        for (uint32_t i = 1; i <= count; ++i) {
            char name[2048];
            uint32_t addr = 0;
            EXPECT_EQ(SymInspect(number, i, MatchAll, "*", 0, name, &addr), 1u);
            out[name] = addr;
        }
        return out;
    }
};

SymFileRec* FileOf(uint32_t number, const char* name);

const char* kOther = R"(
chip 3100
section .text 0x3000 code
  bytes 00 00 00 00
file other.c
func other int 0x3000 4 base=1 close=3
  line 2 0x3000
end
label _ 0x3002
)";

TEST_F(SymTables, SampleProgramsInBothFormats) {
    ASSERT_EQ(Load(1, MVX_PROGRAM_AT("/demo0103.lmf")), 0u);
    ASSERT_EQ(Load(2, MVX_PROGRAM_AT("/demo0103.lnk")), 0u);
    for (uint32_t p : {1u, 2u}) {
        auto syms = Symbols(p);
        EXPECT_EQ(syms["main"], 0x0010u) << p;
        EXPECT_EQ(syms["add"], 0x0040u) << p;
        EXPECT_EQ(syms["origin"], 0xFB00u) << p;
        EXPECT_EQ(syms["ticks"], 0xFC06u) << p;
        EXPECT_EQ(syms.count("point"), 0u) << p; // tags are no symbols
        EXPECT_EQ(syms.count("x"), 0u) << p;     // nor their members
    }
    uint32_t n = 0;
    ASSERT_EQ(SymFile2Prog("UTIL.C", &n), 0u);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(SymFile2Prog("none.c", &n), 0xB001u);
    EXPECT_EQ(SymFile2Prog(nullptr, &n), 0u);
    EXPECT_EQ(n, 0u);
    // The first program without a source path got its directory.
    EXPECT_EQ(g_setList, std::string("\"") + MVX_PROGRAM_DIR + "\"");
    // Banked code keeps its bank bits; a symbols-only module warns.
    const uint32_t all[] = {1, 2};
    FioReset(2, all);
    ASSERT_EQ(Load(1, MVX_PROGRAM_AT("/bank0148.lmf")), 0u);
    EXPECT_EQ(Symbols(1)["far_two"], 0x28000u);
    EXPECT_EQ(Load(2, MVX_PROGRAM_AT("/syms1021.lmf")), 0xB01Eu);
}

TEST_F(SymTables, ProgramsAreFoundByTheirNumber) {
    EXPECT_EQ(SymChkProg(1), 0xB001u);
    SymProgRec* rec = nullptr;
    EXPECT_EQ(SymGetProg(0, &rec), 0xB001u);
    ASSERT_EQ(LoadText(1, "a.lmf", kTinyModule), 0u);
    ASSERT_EQ(LoadText(2, "b.lmf", kOther), 0u);
    const uint32_t two[] = {2};
    FioReset(1, two);
    ASSERT_EQ(LoadText(2, "c.lmf", kOther), 0u);
    ASSERT_EQ(LoadText(3, "d.lmf", kOther), 0u);
    FioReset(1, two); // programs 1 and 3, count 2
    EXPECT_EQ(symProgCount(), 2u);
    EXPECT_EQ(SymChkProg(3), 0u);
    ASSERT_EQ(SymGetProg(3, &rec), 0u);
    EXPECT_EQ(rec->number, 3u);
    EXPECT_EQ(SymChkProg(2), 0xB001u);
    EXPECT_EQ(SymChkProg(21), 0xB001u);
    // Program 0: the position's program; with one program and no position,
    // that one.
    EXPECT_EQ(SymGetProg(0, &rec), 0x8002u);
    g_curRc = 0;
    g_cur = 3;
    ASSERT_EQ(SymGetProg(0, &rec), 0u);
    EXPECT_EQ(rec->number, 3u);
    const uint32_t one[] = {1};
    FioReset(1, one);
    g_curRc = 0x8002;
    ASSERT_EQ(SymGetProg(0, &rec), 0u);
    EXPECT_EQ(rec->number, 3u);
}

TEST_F(SymTables, ReleasingOneLeavesTheOthersWhole) {
    ASSERT_EQ(LoadText(1, "a.lmf", kTinyModule), 0u);
    ASSERT_EQ(LoadText(2, "b.lmf", kOther), 0u);
    auto before = Symbols(2);
    const uint32_t one[] = {1};
    EXPECT_EQ(SymReset(1, one), 0u);
    EXPECT_EQ(SymChkProg(1), 0xB001u);
    EXPECT_EQ(Symbols(2), before);
    uint32_t n = 0;
    ASSERT_EQ(SymFile2Prog("other.c", &n), 0u);
    EXPECT_EQ(n, 2u);
    // A number that is not loaded changes nothing.
    const uint32_t five[] = {5};
    EXPECT_EQ(SymReset(1, five), 0u);
    EXPECT_EQ(symProgCount(), 1u);
}

TEST_F(SymTables, FailedLoadsDropOnlyTheProgramBeingLoaded) {
    ASSERT_EQ(LoadText(1, "a.lmf", kTinyModule), 0u);
    auto before = Symbols(1);
    // No line numbers: the symbols load, then this program is dropped.
    EXPECT_EQ(LoadText(2, "nolines.lmf", std::string("flags 7\n") + kOther), 0xB01Eu);
    EXPECT_EQ(SymChkProg(2), 0xB001u);
    // No symbols at all (a stream without publics).
    EXPECT_EQ(LoadText(3, "empty.lnk", "section .t 0 code\n  bytes 00\nfile e.c\n", true), 0xB005u);
    EXPECT_EQ(SymChkProg(3), 0xB001u);
    // A damaged module (its last name cut short): refused with its code.
    auto m = Module(kTinyModule, false);
    m.resize(m.size() - 3);
    uint32_t rc = Load(4, dir.write("cut.lmf", m));
    EXPECT_TRUE(rc == 0xB015u || rc == 0xB019u) << std::hex << rc;
    EXPECT_EQ(SymChkProg(4), 0xB001u);
    EXPECT_EQ(Load(5, dir.write("junk.lmf", {1, 2, 3, 4, 5, 6, 7, 8})), 0xB004u);
    EXPECT_EQ(Symbols(1), before);
    EXPECT_EQ(symProgCount(), 1u);
}

TEST_F(SymTables, TruncatedStreamRefused) {
    ASSERT_EQ(LoadText(1, "a.lmf", kTinyModule), 0u);
    const auto m = Module(ReadFileText(MVX_PROGRAM_SRC_AT("/demo0103.txt")), true);
    const std::string path = dir.path + "/cut.lnk";
    // Every record boundary is covered at the record level; here a spread
    // of lengths and every one of the last record's.
    for (size_t len = 0; len < m.size(); len += len + 9 >= m.size() ? 1 : 7) {
        dir.write("cut.lnk", std::vector<uint8_t>(m.begin(), m.begin() + long(len)));
        uint32_t rc = Load(2, path);
        EXPECT_NE(rc, 0u) << len;
        EXPECT_EQ(SymChkProg(2), 0xB001u) << len;
        const uint32_t two[] = {2};
        FioReset(1, two);
    }
    EXPECT_EQ(symProgCount(), 1u);
    EXPECT_EQ(SymChkProg(1), 0u);
}

TEST_F(SymTables, OldFormatStreamWithSfrSymbolFirst) {
    // Object-record kind nibble 0 (the old format); the first public lies
    // in the SFR area and adds no entry.
    auto m = Module("section .t 0x100 code\n  bytes 00\nfile s.c\nvar port int 0xFF10\n"
                    "var ram int 0xF000\n",
                    true);
    ASSERT_EQ(m[7], LMF_R_OBJ1);
    m[10] = 0x00;
    ASSERT_EQ(Load(1, dir.write("old.lnk", m)), 0u);
    auto syms = Symbols(1);
    EXPECT_EQ(syms.count("port"), 0u);
    EXPECT_EQ(syms["ram"], 0xF000u);
    EXPECT_EQ(syms.size(), 1u);
}

TEST_F(SymTables, EntriesSharingOneNameAndOneLineRun) {
    // 300 functions whose names start at successive places of one 3000-byte
    // string and whose line pointers enter one run in its middle.
    const auto m = CraftedModule(300, 3000, 50);
    ASSERT_FALSE(m.empty());
    ASSERT_EQ(Load(1, dir.write("crafted.lmf", m)), 0u);
    std::map<size_t, int> lengths;
    uint32_t count = SymInspect(1, 0, MatchAll, "*", 0, nullptr, nullptr);
    for (uint32_t i = 1; i <= count; ++i) {
        char name[SYM_NAME_MAX];
        uint32_t addr = 0;
        ASSERT_EQ(SymInspect(1, i, MatchAll, "*", 0, name, &addr), 1u);
        if (addr == 0x1002) ++lengths[strlen(name)];
    }
    // Offsets 0..299 into 3000 'n': names of 3000-k characters, kept to 2047.
    EXPECT_EQ(lengths.size(), 1u);
    EXPECT_EQ(lengths[2047], 300);
    // Each line entry is read once: the functions entering the first one's
    // run add no records of it (at most their own first record each).
    SymFileRec* c = FileOf(1, "c.c");
    ASSERT_TRUE(c);
    EXPECT_LE(c->lineCount, 50u + 3 + 300u);
    // The same module with its shared name left without a terminator.
    auto cut = m;
    cut.pop_back();
    EXPECT_EQ(Load(2, dir.write("unterminated.lmf", cut)), 0xB015u);
}

TEST_F(SymTables, ResetAllClosedPartAndInterrupt) {
    ASSERT_EQ(LoadText(1, "a.lmf", kTinyModule), 0u);
    std::string work = lmfWorkPath();
    EXPECT_EQ(SymReset(-1, nullptr), 0u);
    EXPECT_EQ(symProgCount(), 0u);
    EXPECT_NE(std::string(lmfWorkPath()), work); // a fresh work file
    EXPECT_TRUE(lmfWorkIsOpen());
    EXPECT_EQ(lmfCacheCount(), 0u);
    // With nothing loaded, a reset of none runs the whole clean-up.
    EXPECT_EQ(SymReset(0, nullptr), 0u);
    EXPECT_EQ(SymClose(), 0xB028u);
    EXPECT_EQ(SymReopen(), 0xB028u);
    CmnSetInterrupt();
    EXPECT_EQ(SymClose(), 0xFFFFFFFFu);
    CmnResetInterrupt();
    EXPECT_EQ(SymExit(), 0u);
    EXPECT_FALSE(lmfWorkIsOpen());
    EXPECT_EQ(SymReset(-1, nullptr), 0xB042u);
    EXPECT_EQ(SymInit(), 0u);
    // A second start without an exit leaves no earlier work file behind.
    const std::string first = lmfWorkPath();
    EXPECT_EQ(SymInit(), 0u);
    EXPECT_TRUE(lmfWorkIsOpen());
    EXPECT_TRUE(first == lmfWorkPath() || !std::filesystem::exists(first));
}

TEST_F(SymTables, InspectNamesAndShortenedStreamNames) {
    ASSERT_EQ(LoadText(1, "o.lmf", kOther), 0u);
    auto syms = Symbols(1);
    EXPECT_EQ(syms.count("_"), 1u); // one character: passed as it is
    EXPECT_EQ(syms["other"], 0x3000u);
    EXPECT_EQ(SymInspect(1, 99, MatchAll, "*", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(SymInspect(0, 0, MatchAll, "*", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(SymInspect(7, 0, MatchAll, "*", 0, nullptr, nullptr), 0u);
    const std::string longName(40, 'n');
    EXPECT_EQ(LoadText(2, "long.lnk",
                       "section .t 0x100 code\n  bytes 00 00\nfile l.c\nvar " + longName +
                           " int 0xF000\nvar after int 0xF002\n",
                       true),
              0xB335u);
    auto s2 = Symbols(2);
    EXPECT_EQ(s2[std::string(31, 'n')], 0xF000u);
    EXPECT_EQ(s2["after"], 0xF002u);
}

TEST_F(SymTables, SourcePathOfAFile) {
    ASSERT_EQ(LoadText(1, "a.lmf", kTinyModule), 0u);
    char out[1024];
    EXPECT_EQ(SymGetPath(1, "x.c", out), 0xB02Eu); // no source path
    TempDir a, b;
    b.write("x.c", {'x'});
    g_paths = {a.path, b.path};
    ASSERT_EQ(SymGetPath(1, "x.c", out), 0u);
    EXPECT_EQ(std::string(out), b.path + "/");
    EXPECT_EQ(SymGetPath(1, "y.c", out), 0xB02Eu);
    EXPECT_EQ(SymGetPath(0, "x.c", out), 0xB001u);
    EXPECT_EQ(SymGetPath(21, "x.c", out), 0xB001u);
    // A directory longer than the output's contract is passed over, and
    // nothing lands past SYM_PATH_MAX bytes.
    std::string deep = a.path + "/" + std::string(150, 'd') + "/" + std::string(150, 'e');
    std::filesystem::create_directories(deep);
    FILE* f = fopen((deep + "/x.c").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    g_paths = {deep, b.path};
    char small[SYM_PATH_MAX + 16];
    memset(small, 0x5A, sizeof small);
    ASSERT_EQ(SymGetPath(1, "x.c", small), 0u);
    EXPECT_EQ(std::string(small), b.path + "/");
    for (size_t i = SYM_PATH_MAX; i < sizeof small; ++i)
        ASSERT_EQ(small[i], 0x5A) << i;
}

} // namespace

// ---- The walks: line records, ranges, includes and macros ----
namespace {
SymFileRec* FileOf(uint32_t number, const char* name) {
    SymProgRec* p = nullptr;
    if (SymGetProg(number, &p)) return nullptr;
    return symFindFile(*p, name);
}

// The line records of a file, as the work file holds them.
std::vector<std::pair<uint32_t, uint16_t>> Lines(const SymFileRec* f) {
    std::vector<std::pair<uint32_t, uint16_t>> out;
    if (!f) return out;
    FILE* w = fopen(lmfWorkPath(), "rb");
    if (!w) return out;
    fseek(w, long(f->lineStart), SEEK_SET);
    for (uint32_t i = 0; i < f->lineCount; ++i) {
        SymLineRec r;
        if (fread(&r, sizeof r, 1, w) != 1) break;
        out.push_back({r.addr, r.line});
    }
    fclose(w);
    return out;
}
using LineTable = std::vector<std::pair<uint32_t, uint16_t>>;

TEST_F(SymTables, DemoLineTableIncludeAndMacro) {
    ASSERT_EQ(Load(1, MVX_PROGRAM_AT("/demo0103.lmf")), 0u);
    SymFileRec* mainc = FileOf(1, "MAIN.C");
    ASSERT_TRUE(mainc);
    // First at the .bf line; at the next run's start the closing line at the
    // .ef address and at the address past the function.
    EXPECT_EQ(Lines(mainc), (LineTable{{0x10, 26},
                                       {0x10, 27},
                                       {0x14, 28},
                                       {0x16, 29},
                                       {0x18, 30},
                                       {0x1C, 31},
                                       {0x20, 32},
                                       {0x24, 34},
                                       {0x28, 35},
                                       {0x2C, 12},
                                       {0x2E, 36},
                                       {0x30, 36}}));
    // The global data after the last file is no function: past it is marked.
    EXPECT_EQ(Lines(FileOf(1, "util.c")),
              (LineTable{{0x40, 7}, {0x40, 8}, {0x44, 9}, {0x47, 10}, {0x48, 11}, {0x4A, 11}}));
    ASSERT_EQ(mainc->incls.size(), 1u);
    const SymInclRec& inc = *mainc->incls[0];
    EXPECT_EQ(inc.file, "util.h");
    EXPECT_EQ(inc.outer, "main.c");
    EXPECT_EQ(inc.holder, "main.c");
    EXPECT_EQ(inc.first, 0x28u);
    EXPECT_EQ(inc.last, 0x2Du);
    EXPECT_EQ(inc.line, 11u);
    SymFileRec* utilh = FileOf(1, "util.h");
    ASSERT_TRUE(utilh);
    EXPECT_EQ(utilh->owner, &inc);
    ASSERT_EQ(utilh->ranges.size(), 1u);
    EXPECT_EQ(utilh->ranges[0].first, 0x28u);
    EXPECT_EQ(utilh->ranges[0].last, 0x2Du);
    ASSERT_EQ(mainc->macros.size(), 1u);
    const SymMacroRec& m = *mainc->macros[0];
    EXPECT_EQ(m.name, "MAX");
    EXPECT_EQ(m.defFile, "main.c");
    EXPECT_EQ(m.inFile, "main.c");
    EXPECT_EQ(m.first, 0x28u);
    EXPECT_EQ(m.last, 0x2Bu);
    EXPECT_EQ(m.defFirst, 2u);
    EXPECT_EQ(m.line, 11u);
}

TEST_F(SymTables, SfrAreaRunPastEfAndSortedList) {
    ASSERT_EQ(LoadText(1, "past.lmf", R"(
chip 3100
section .text 0x1000 code
  bytes 00 00 00 00 00 00 00 00 00 00
file past.c
var late int 0x1008
var sfr int 0xFF00
var below int 0xFEFF
func f int 0x1000 8 base=3 close=6
  line 4 0x1000
  line 5 0x1007
end
)"),
              0u);
    auto syms = Symbols(1);
    EXPECT_EQ(syms.count("sfr"), 0u);
    EXPECT_EQ(syms["below"], 0xFEFFu);
    SymProgRec* p = nullptr;
    ASSERT_EQ(SymGetProg(1, &p), 0u);
    for (size_t i = 1; i < p->addrs.size(); ++i)
        EXPECT_LE(p->addrs[i - 1]->addr, p->addrs[i]->addr);
    // Line 5 lies past the last address (.ef - 1): the closing line at the
    // .ef address and the closing line + 1 past the function end the run.
    EXPECT_EQ(Lines(FileOf(1, "past.c")),
              (LineTable{{0x1000, 3}, {0x1000, 4}, {0x1007, 6}, {0x1008, 7}}));
}

TEST_F(SymTables, NestedIncludesAndTheTenSlotStack) {
    // Eleven nested includes: levels 1-9 are read, the tenth and what it
    // holds are stepped over, and the walk goes on after the outermost end.
    std::string text = "chip 3100\nsection .text 0x1000 code\n  bytes 00 00 00 00\nfile n.c\n";
    for (int i = 1; i <= 11; ++i)
        text += "include h" + std::to_string(i) + ".h 0x1000 4 " + std::to_string(i) + " open\n";
    text += "macro DEEP 0x1000 2 1 1 1\n";
    for (int i = 1; i <= 11; ++i)
        text += "endinclude\n";
    text += "macro M 0x1002 2 5 1 1\nlabel after 0x1003\n";
    ASSERT_EQ(LoadText(1, "nest.lmf", text), 0u);
    SymFileRec* n = FileOf(1, "n.c");
    ASSERT_TRUE(n);
    ASSERT_EQ(n->incls.size(), 1u);
    EXPECT_EQ(n->incls[0]->nested, FileOf(1, "h1.h"));
    for (int i = 1; i <= 9; ++i) {
        SymFileRec* h = FileOf(1, ("h" + std::to_string(i) + ".h").c_str());
        ASSERT_TRUE(h) << i;
        ASSERT_EQ(h->owner->holder, i == 1 ? "n.c" : "h" + std::to_string(i - 1) + ".h");
        EXPECT_EQ(h->owner->outer, "n.c");
        EXPECT_EQ(h->incls.size(), i < 9 ? 1u : 0u) << i;
    }
    EXPECT_EQ(FileOf(1, "h10.h"), nullptr);
    // DEEP lies inside the stepped-over level; M comes after the outermost end.
    ASSERT_EQ(n->macros.size(), 1u);
    EXPECT_EQ(n->macros[0]->name, "M");
    EXPECT_EQ(Symbols(1)["after"], 0x1003u);
}

TEST_F(SymTables, StreamLineRecords) {
    ASSERT_EQ(Load(1, MVX_PROGRAM_AT("/demo0103.lnk")), 0u);
    // One record per 'G' record, and the closing line at the function's end.
    EXPECT_EQ(Lines(FileOf(1, "main.c")), (LineTable{{0x10, 27},
                                                     {0x14, 28},
                                                     {0x16, 29},
                                                     {0x18, 30},
                                                     {0x1C, 31},
                                                     {0x20, 32},
                                                     {0x24, 34},
                                                     {0x28, 35},
                                                     {0x2C, 12},
                                                     {0x30, 36}}));
    EXPECT_EQ(Lines(FileOf(1, "util.c")),
              (LineTable{{0x40, 8}, {0x44, 9}, {0x47, 10}, {0x4A, 11}}));
}

TEST_F(SymTables, StreamLineKindSixAndFourGiveNoRecord) {
    ASSERT_EQ(LoadText(1, "kinds.lnk", R"(
chip 3100
section .text 0x1000 code
  bytes 00 00 00 00 00 00 00 00
file k.c
func f int 0x1000 8 base=1 close=9
  line 2 0x1000
  line 3 0x1002 kind=6
  line 4 0x1004 kind=4
  line 5 0x1006 kind=14
end
)",
                       true),
              0u);
    EXPECT_EQ(Lines(FileOf(1, "k.c")), (LineTable{{0x1000, 2}, {0x1006, 5}, {0x1008, 9}}));
}

// Each cut and each flipped byte of a sample module (every second offset
// of each for the larger COFF one): each load, and each function and
// variable read after it, ends within the file with 0 or a code.
class DamagedModules : public SymTables, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedModules, LoadOrFailWithACode) {
    const std::string name = GetParam();
    FILE* f = fopen((std::string(MVX_PROGRAM_AT("/")) + name).c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> m(1 << 16);
    m.resize(fread(m.data(), 1, m.size(), f));
    fclose(f);
    const std::string path = dir.path + "/" + name;
    const size_t step = m.size() > 1024 ? 2 : 1;
    for (size_t at = 0; at < m.size(); ++at) {
        const bool flip = step == 1 ? true : at % 2 == 1;
        for (int pass = 0; pass < (step == 1 ? 2 : 1); ++pass) {
            std::vector<uint8_t> v = m;
            if (flip && pass == 0)
                v[at] ^= 0xFF;
            else
                v.resize(at);
            // A new file each time: one truncated and written again waits for the disk.
            unlink(path.c_str());
            dir.write(name, v);
            uint32_t n = 0;
            ASSERT_EQ(registerModule(path, &n), 0);
            const uint32_t rc = SymLoadLd(n, path.c_str(), 0);
            EXPECT_TRUE(rc == 0 || rc >= 0xB000 || rc == uint32_t(-1)) << name << " " << at;
            SymProgRec* p = nullptr;
            if (rc != 0 || SymGetProg(n, &p) != 0) continue;
            // The detail readers over what loaded: each ends with 0 or a code.
            for (size_t i = 0; i < p->addrs.size(); ++i) {
                const SymAddrEntry& e = *p->addrs[i];
                SymFuncRec* f = nullptr;
                const uint32_t fr = SymReadFunction(*p, e.file, e.name.c_str(), &f);
                EXPECT_TRUE(fr == 0 || fr >= 0xB000) << name << " " << at << " " << e.name;
                SymVarRec* v = nullptr;
                if (fr == 0) SymReadBlockVar(*p, *f, "i", 0xFFFFFFFF, &v);
                const uint32_t vr = SymReadGlobalVar(*p, e.name.c_str());
                EXPECT_TRUE(vr == 0 || vr >= 0xB000) << name << " " << at << " " << e.name;
                if (e.file) SymReadFileVar(*p, *e.file, e.name.c_str());
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Samples, DamagedModules,
                         ::testing::Values("demo0103.lmf", "demo0103.lnk"));

} // namespace
