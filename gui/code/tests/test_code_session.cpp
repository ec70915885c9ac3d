// Memory access and source positions over demo0103 on a private hwsim
// (TAPSTICK2, df0103) in process: the pieces the kernel is asked for (the
// driver's call trace), reads while the target runs, checked writes; an
// address as a file and line and as position texts, with one and two
// programs; a file off the source path asked for once.
#include "mm_access.h"
#include "src_file.h"
#include "src_pos.h"

#include "bnk_rules.h"
#include "pathlist.h"
#include "res/filedlg_ids.h"

#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/kif.h"
#include "session/programs.h"
#include "session/run.h"
#include "util/utl.h"

#include <ctrc.h>
#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <mvxerr.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mvxtest::BoxScript;

// A download's answer that the download core accepts.
bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

// One record of the driver's call trace.
struct TraceRec {
    int code;
    std::vector<std::pair<int, uint32_t>> fields;
    uint32_t field(int id) const {
        for (const auto& f : fields)
            if (f.first == id) return f.second;
        return 0xFFFFFFFFu;
    }
};

// The memory class of the on-chip-debug driver's call trace, switched on
// for this process's calls, without data dumps, read from its section.
class CallTrace {
  public:
    explicit CallTrace(HWND owner) {
        HMODULE drv = GetModuleHandleA("ocddrv");
        debug1_ = reinterpret_cast<Debug1Fn>(GetProcAddress(drv, "Debug1"));
        HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      CTRC_SECTION_SIZE, "ocddrv_ZJQ0Sha");
        if (m) {
            s_ = static_cast<uint8_t*>(
                MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, CTRC_SECTION_SIZE));
            CloseHandle(m);
        }
        if (debug1_) debug1_(owner.v, 0, CTRC_MEMORY, nullptr);
    }
    ~CallTrace() {
        if (debug1_) debug1_(0, 0, 0, nullptr);
        if (s_) UnmapViewOfFile(s_);
    }
    bool ready() const { return debug1_ && s_; }
    void clear() {
        for (int off : {CTRC_OFF_START, CTRC_OFF_WPOS})
            s_[off] = s_[off + 1] = 0;
        s_[0] = 0;
    }
    // The records since the last clear, of export CODE (-1: all).
    std::vector<TraceRec> records(int code = -1) const {
        const int wpos = s_[CTRC_OFF_WPOS] | s_[CTRC_OFF_WPOS + 1] << 8;
        const std::string t(reinterpret_cast<const char*>(s_), size_t(wpos));
        std::vector<TraceRec> out;
        for (size_t i = 0; i + 9 <= t.size(); ++i) {
            // "%02X^<code + 128>%04X^\xFF" opens a record.
            if (!(isxdigit(uint8_t(t[i])) && isxdigit(uint8_t(t[i + 1])) && t[i + 2] == '\x5E' &&
                  uint8_t(t[i + 3]) >= 128 && t[i + 8] == '\x5E'))
                continue;
            TraceRec r{uint8_t(t[i + 3]) - 128, {}};
            size_t j = i + 10;
            // "^" + id + value per field, "^\xFF" ending a line, "^\xFE" a cut dump.
            while (j + 1 < t.size() && t[j] == '\x5E') {
                const uint8_t next = uint8_t(t[j + 1]);
                if (next == 0xFF || next == 0xFE) {
                    j += 2;
                    continue;
                }
                if (next < 0x40 || next >= 0x50 || j + 2 >= t.size()) break;
                const int id = (next - 0x40) * 256 + uint8_t(t[j + 2]);
                size_t k = j + 3;
                std::string v;
                while (k < t.size() && t[k] != '\x5E')
                    v += t[k++];
                r.fields.push_back({id, uint32_t(std::strtoul(v.c_str(), nullptr, 16))});
                j = k;
            }
            if (code < 0 || r.code == code) out.push_back(r);
            i = j - 1;
        }
        return out;
    }

  private:
    using Debug1Fn = int32_t (*)(uint32_t, uint32_t, uint32_t, const char*);
    Debug1Fn debug1_ = nullptr;
    uint8_t* s_ = nullptr;
};

enum { EX_MEMREAD = 12, EX_MEMWRITE = 13, EX_MEMFILL = 14 };
enum { F_READ_ADDR = 117, F_READ_COUNT = 118, F_FILL_FIRST = 109, F_FILL_BYTES = 111,
       F_FILL_PATTERN = 114 };

class CodeSession : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
    }
    void TearDown() override {
        if (runIsRunning(runGetStateBits())) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
            EXPECT_TRUE(mvxtest::pumpUntil([] { return !runIsRunning(runGetStateBits()); }));
        }
    }
    // demo0103 alone again, from its own folder (and the source path list
    // as it was).
    void reloadDemo() {
        ASSERT_TRUE(downloaded(sess->downloadDemo()));
        EXPECT_EQ(utlCountLoadModules(), 1);
    }
    // "BR $" at 0x0030 running: the PC there, Go.
    void runLoop() {
        const uint8_t loop[2] = {0xFA, 0xFE};
        ASSERT_EQ(MemSetValueBin(0x0030, 1, 2, const_cast<uint8_t*>(loop)), 0);
        uint16_t id = 0;
        ASSERT_EQ(RegGetRegID(-1, "PC", &id), 0);
        const uint32_t pc = 0x0030;
        ASSERT_EQ(RegSetData(0, 1, &id, &pc), 0);
        sess->chooseMenu(ID_RUN_GO);
        ASSERT_TRUE(mvxtest::pumpUntil([] { return runIsRunning(runGetStateBits()) != 0; }));
    }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

// 3000 bytes are three kernel reads of 1024, 1024 and 952 bytes; a read
// above the highest address asks nothing; one that passes it stops there.
TEST_F(CodeSession, ReadsGoInPiecesUpToTheHighestAddress) {
    CallTrace trace(sess->main());
    ASSERT_TRUE(trace.ready());
    std::vector<uint8_t> buf(3000, 0xAA);
    trace.clear();
    EXPECT_EQ(mmReadBytes(0x0000, buf.data(), 3000), 0);
    const auto reads = trace.records(EX_MEMREAD);
    ASSERT_EQ(reads.size(), 3u);
    const uint32_t want[3][2] = {{0x0000, 1024}, {0x0400, 1024}, {0x0800, 952}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reads[size_t(i)].field(F_READ_ADDR), want[i][0]) << i;
        EXPECT_EQ(reads[size_t(i)].field(F_READ_COUNT), want[i][1]) << i;
    }
    EXPECT_EQ(buf[0], 0x10);
    EXPECT_EQ(buf[0x10], 0x7F) << "main's first byte";

    ASSERT_EQ(bnkGetMaxAddrB(), 0xFFFFu);
    trace.clear();
    std::fill(buf.begin(), buf.end(), 0xAA);
    EXPECT_EQ(mmReadBytes(0x10000, buf.data(), 16), 0);
    EXPECT_TRUE(trace.records(EX_MEMREAD).empty());
    EXPECT_EQ(buf[0], 0xAA);

    // The SFR area at the top is not mapped here: the read of 0xFFF0..0xFFFF
    // answers as the kernel does for exactly that range.
    uint8_t top[16];
    const ErrCode topRc = MemGetValue(0xFFF0, 0xFFFF, 0, top);
    EXPECT_EQ(mmReadBytes(0xFFF0, buf.data(), 64), topRc);
    for (const TraceRec& r : trace.records(EX_MEMREAD))
        EXPECT_LE(r.field(F_READ_ADDR) + r.field(F_READ_COUNT), 0x10000u);
    EXPECT_EQ(buf[16], 0xAA) << "beyond the highest address untouched";
}

// While the target runs, a read outside the RAM-monitor areas answers
// 0x3006, shows nothing and asks the driver nothing.
TEST_F(CodeSession, ReadWhileRunningOutsideMonitorAreasIsRefusedSilently) {
    runLoop();
    CallTrace trace(sess->main());
    ASSERT_TRUE(trace.ready());
    BoxScript script; // no answers: a box fails the test
    trace.clear();
    uint8_t buf[16] = {};
    EXPECT_EQ(mmReadBytes(0xFB00, buf, sizeof buf), kMemRunning);
    EXPECT_EQ(mmReadMem(0xFB00, 0xFB0F, 0, buf), kMemRunning);
    uint8_t attrs[16] = {};
    EXPECT_EQ(mmReadBytesRrm(0xFB00, buf, attrs, sizeof buf), kMemRunning);
    mvxtest::pumpPending();
    EXPECT_TRUE(script.shown().empty());
    EXPECT_TRUE(trace.records(EX_MEMREAD).empty());
}

// Four bytes are one fill of exactly those addresses with a 4-byte pattern;
// a range with one unmapped byte answers 0x3000 and writes nothing.
TEST_F(CodeSession, WritesAreOneCheckedFill) {
    CallTrace trace(sess->main());
    ASSERT_TRUE(trace.ready());
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    trace.clear();
    EXPECT_EQ(mmWriteBytesAt(0xFB10, bytes, 4), 0);
    const auto all = trace.records();
    std::vector<TraceRec> fills, writes;
    for (const TraceRec& r : all) {
        if (r.code == EX_MEMFILL) fills.push_back(r);
        if (r.code == EX_MEMWRITE) writes.push_back(r);
    }
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(fills[0].field(F_FILL_FIRST), 0xFB10u);
    EXPECT_EQ(fills[0].field(F_FILL_BYTES), 4u);
    EXPECT_EQ(fills[0].field(F_FILL_PATTERN), 4u);
    EXPECT_EQ(sess->peek(0xFB10, 4), "11 22 33 44");

    // The last unmapped byte below the internal RAM.
    uint32_t hole = 0;
    for (uint32_t a = 0xFB00; a > 0x6000 && !hole; --a)
        if (!mmIsRangeMapped(a - 1, a - 1)) hole = a - 1;
    ASSERT_NE(hole, 0u) << "an unmapped byte below the RAM";
    ASSERT_EQ(mmIsRangeMapped(hole + 1, hole + 3), 1);
    const std::string before = sess->peek(hole + 1, 3);
    trace.clear();
    EXPECT_EQ(mmWriteBytesAt(hole, bytes, 4), kMemNotMapped);
    EXPECT_EQ(mmFillRange(hole, hole + 3, bytes, 4), kMemNotMapped);
    for (const TraceRec& r : trace.records())
        EXPECT_TRUE(r.code != EX_MEMFILL && r.code != EX_MEMWRITE) << r.code;
    EXPECT_EQ(sess->peek(hole + 1, 3), before);
    EXPECT_EQ(mmIsRangeMapped(0xFB10, 0xFB0F), 1) << "an empty range";
    EXPECT_EQ(mmCopyRange(hole, hole + 1, 0xFB20), kMemBadSource);
    EXPECT_EQ(mmCopyRange(0xFB20, 0xFB21, hole), kMemBadDest);
}

// An address as a file and line, as its symbol and position texts; the
// stop PC's position; line counts.
TEST_F(CodeSession, AddressesAsFilesLinesAndPositionTexts) {
    char path[SRC_PATH_MAX + 1];
    uint16_t line = 0;
    ASSERT_EQ(srcFileLineOfAddr(0x0010, path, &line), 0);
    EXPECT_EQ(std::string(path), MVX_PROGRAM_AT("/main.c"));
    EXPECT_EQ(line, 27);
    // A path that does not fit its field is refused, not cut.
    char small[12] = "x";
    EXPECT_EQ(srcFileLineOfAddr(0x0010, small, &line, int(sizeof small)), SRC_PATH_TOO_LONG);
    EXPECT_STREQ(small, "");

    frmCore()->SetStopPc(0x0040);
    ASSERT_EQ(srcGetPcLocation(path, &line), 0);
    EXPECT_EQ(std::string(path), MVX_PROGRAM_AT("/util.c"));
    EXPECT_EQ(line, 8);
    frmCore()->SetStopPc(0x0090);
    EXPECT_EQ(srcGetPcLocation(path, &line), ErrCode(0xFA01));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(line, 0);
    frmCore()->SetStopPc(0x0010);
    srcPosRec rec{};
    srcDefaultPosText(&rec);
    EXPECT_STREQ(rec.text, "main.c#27");

    char text[SRC_POS_TEXT_MAX + 1];
    struct Case {
        uint32_t address;
        const char* sym;
        const char* pos;
    } cases[] = {
        {0x0012, "_main+0x2", "main.c#_main+0x2"},
        {0x0010, "_main+0x0", "main.c#_main+0x0"},
        {0x0044, "_add+0x4", "util.c#_add+0x4"},
        {0x0000, "0x0", "0x0"},                // a label is no symbol here
        {0x0030, "_main+0x20", "_main+0x20"},  // no line: the symbol text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(srcAddrToSymText(c.address, text), 0);
        EXPECT_STREQ(text, c.sym) << std::hex << c.address;
        EXPECT_EQ(srcAddrToPosText(c.address, text), 0);
        EXPECT_STREQ(text, c.pos) << std::hex << c.address;
    }
    EXPECT_EQ(srcAddrToPosText(0x0012, small, int(sizeof small)), SRC_PATH_TOO_LONG);

    uint16_t l = 0;
    char name[SYM_NAME_MAX] = {};
    EXPECT_EQ(srcLineOfAddr(&l, 0x0014, name), 0);
    EXPECT_EQ(l, 28);
    EXPECT_STREQ(name, "main.c");
    EXPECT_EQ(srcLineOfAddr(&l, 0x0090, name), -1);

    EXPECT_EQ(srcIsSourceFile("main.c"), 1);
    EXPECT_EQ(srcIsSourceFile("/anywhere/UTIL.C"), 1);
    EXPECT_EQ(srcIsSourceFile("other.c"), 0);
    EXPECT_EQ(srcIsSourceFile(""), 0);
    uint32_t count = 99;
    EXPECT_EQ(srcLineCount(MVX_PROGRAM_AT("/main.c"), &count), 0);
    EXPECT_EQ(count, 35u);
    const std::string dir = mvx_test_temp_dir("lines");
    std::ofstream(dir + "/plain.txt") << "a\nb\nc\n";
    EXPECT_EQ(srcLineCount((dir + "/plain.txt").c_str(), &count), 0);
    EXPECT_EQ(count, 3u);
    count = 99;
    EXPECT_NE(srcLineCount((dir + "/gone.txt").c_str(), &count), 0);
    EXPECT_EQ(count, 0u);
    fs::remove_all(dir);
}

// With two programs loaded the position text begins with the program's name
// and "$".
TEST_F(CodeSession, PositionTextNamesTheProgramWhenTwoAreLoaded) {
    const std::string dir = mvx_test_temp_dir("two");
    ASSERT_FALSE(dir.empty());
    fs::copy_file(MVX_PROGRAM_AT("/demo0103.lmf"), dir + "/second.lmf");
    dnlRequest r{};
    r.resetSymbols = 0;
    r.resetCpu = 0;
    ASSERT_TRUE(downloaded(dnlLoadFile((dir + "/second.lmf").c_str(), r, 1)));
    ASSERT_EQ(utlCountLoadModules(), 2);
    char name[SYM_NAME_MAX] = {};
    ASSERT_EQ(FioPno2Pname(kifAddrToProg(0x0012), name), 0);
    ASSERT_STRNE(name, "");
    char text[SRC_POS_TEXT_MAX + 1];
    EXPECT_EQ(srcAddrToPosText(0x0012, text), 0);
    EXPECT_EQ(std::string(text), std::string(name) + "$main.c#_main+0x2");
    reloadDemo();
    EXPECT_EQ(srcAddrToPosText(0x0012, text), 0);
    EXPECT_STREQ(text, "main.c#_main+0x2");
    fs::remove_all(dir);
}

// The module and main.c alone in a folder: util.c is asked for with its
// name preset; a Cancel while following the PC is kept (that caller asks no
// more), a jump still asks; another name beeps and asks again; util.c
// chosen elsewhere puts its folder on the source path.
TEST_F(CodeSession, AFileOffTheSourcePathIsAskedForOnce) {
    const std::string mod = mvx_test_temp_dir("mod"), other = mvx_test_temp_dir("other");
    ASSERT_FALSE(mod.empty());
    ASSERT_FALSE(other.empty());
    fs::copy_file(MVX_PROGRAM_AT("/demo0103.lmf"), mod + "/demo0103.lmf");
    fs::copy_file(MVX_PROGRAM_AT("/main.c"), mod + "/main.c");
    fs::copy_file(MVX_PROGRAM_AT("/util.c"), other + "/util.c");
    std::ofstream(other + "/add.c") << "int add;\n";
    CPathList& list = optSourcePathList();
    const std::vector<std::string> saved = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < list.GetCount(); ++i)
            v.push_back(list.GetAt(i));
        return v;
    }();
    list.RemoveAll();
    dnlRequest r{};
    ASSERT_TRUE(downloaded(dnlLoadFile((mod + "/demo0103.lmf").c_str(), r, 1)));
    list.BuildSearchPath();

    char path[SRC_PATH_MAX + 1];
    uint16_t line = 0;
    EXPECT_EQ(srcFileLineOfAddr(0x0010, path, &line), 0);
    EXPECT_EQ(std::string(path), mod + "/main.c");
    ASSERT_EQ(srcFileLineOfAddr(0x0040, path, &line), kSymNotInSrcPath);
    EXPECT_STREQ(path, "util.c");
    frmCore()->SetStopPc(0x0040);
    EXPECT_EQ(srcGetPcLocation(path, &line), kSymNotInSrcPath);
    EXPECT_STREQ(path, "util.c") << "the name kept, so that it can be asked for";
    EXPECT_EQ(line, 8);
    frmCore()->SetStopPc(0x0010);
    char found[SRC_PATH_MAX + 1];
    EXPECT_EQ(srcFindFile(found, "util.c"), -1);
    char work[MAX_PATH] = {};
    utlGetWorkDir(work);
    EXPECT_EQ(fs::path(found), fs::path(work) / "util.c");
    char tiny[8] = "x";
    EXPECT_EQ(srcFindFile(tiny, "main.c", int(sizeof tiny)), -1);
    EXPECT_STREQ(tiny, "") << "not cut";

    {
        BoxScript script;
        script.answer(IDCANCEL);
        EXPECT_EQ(srcLocateFile("util.c", 1), 2);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, "util.c") << "the name preset";
        EXPECT_EQ(script.unanswered(), 0u);
    }
    {
        BoxScript script; // nothing may be shown
        EXPECT_EQ(srcLocateFile("util.c", 1), 2);
        EXPECT_EQ(srcLocateFile("UTIL.C", 1), 2) << "names compare without case";
        EXPECT_TRUE(script.shown().empty());
    }
    // util.c deeper than a path field holds.
    std::string deep = other;
    for (int i = 0; i < 3; ++i)
        deep += "/" + std::string(200, char('a' + i));
    fs::create_directories(deep);
    fs::copy_file(MVX_PROGRAM_AT("/util.c"), deep + "/util.c");
    ASSERT_GT(deep.size(), size_t(SRC_PATH_MAX));
    {
        BoxScript script;
        bool stayed = false;
        script.act([&](HWND dlg) {
            HWND name = mvxtest::findById(dlg, IDC_FDLG_NAME);
            SetWindowTextA(name, (deep + "/util.c").c_str());
            SendMessageA(dlg, WM_COMMAND, IDOK, 0);
            mvxtest::pumpPending();
            stayed = IsWindowVisible(dlg) != FALSE;
            SetWindowTextA(name, (other + "/add.c").c_str());
            return IDOK;
        });
        script.answer(IDOK); // "This name is too long."

        script.act([&](HWND dlg) {
            SetWindowTextA(mvxtest::findById(dlg, IDC_FDLG_NAME), (other + "/util.c").c_str());
            return IDOK;
        });
        const int beeps = MvxBeepCount();
        EXPECT_EQ(srcLocateFile("util.c", 0), 1) << "a jump asks again";
        ASSERT_EQ(script.shown().size(), 3u);
        EXPECT_NE(script.shown()[1].text.find("This name is too long."), std::string::npos)
            << script.shown()[1].text;
        EXPECT_TRUE(stayed) << "the long path refused in the dialog";
        EXPECT_EQ(script.unanswered(), 0u);
        EXPECT_EQ(MvxBeepCount(), beeps + 1) << "another name beeps";
    }
    EXPECT_EQ(list.Contains(other.c_str()), 1);
    EXPECT_EQ(list.Contains(deep.c_str()), 0) << "the long path refused, not cut";
    ASSERT_EQ(srcFileLineOfAddr(0x0040, path, &line), 0);
    EXPECT_EQ(std::string(path), other + "/util.c");
    EXPECT_EQ(line, 8);
    EXPECT_EQ(srcFindFile(found, "util.c"), 0);
    EXPECT_EQ(std::string(found), other + "/util.c");
    EXPECT_EQ(srcIsDeclinedFile("util.c"), 1) << "kept until the program ends";

    list.RemoveAll();
    for (const std::string& p : saved)
        list.AddUnique(p.c_str());
    reloadDemo();
    list.BuildSearchPath();
    fs::remove_all(mod);
    fs::remove_all(other);
}

TEST_F(CodeSession, PositionTextClassesAndSharedSwitches) {
    struct Case {
        const char* text;
        uint32_t flags;
    } cases[] = {
        {"main.c#12", SRC_POS_PATH | SRC_POS_NUMBER},
        {"/w/main.c", SRC_POS_PATH | SRC_POS_DIR},
        {"a:b.c", SRC_POS_PATH | SRC_POS_COLON},
        {"120", SRC_POS_NUMBER},
        {"#120", SRC_POS_NUMBER},
        {"main", SRC_POS_WORD},
        {"12ab", SRC_POS_WORD},
        {"ab12", SRC_POS_WORD},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srcClassifyPosText(c.text), c.flags) << c.text;
    EXPECT_EQ(srcIsAllDigits(""), 1);
    EXPECT_EQ(srcIsAllDigits("0123"), 1);
    EXPECT_EQ(srcIsAllDigits("12a"), 0);
    char p[32] = "/a/b/c.c";
    utlStripDir(p);
    EXPECT_STREQ(p, "c.c");
    std::strcpy(p, "plain");
    utlStripDir(p);
    EXPECT_STREQ(p, "plain");

    EXPECT_EQ(srcGetExecMonAccumulative(), 1);
    srcSetExecMonAccumulative(0);
    EXPECT_EQ(srcGetExecMonAccumulative(), 0);
    srcResetPosSettings();
    EXPECT_EQ(srcGetExecMonAccumulative(), 1);
    mmSetStopFlag(1);
    EXPECT_EQ(mmGetStopFlag(), 1u);
    mmSetStopFlag(0);
    mmKeepStopFlag(1);
    EXPECT_EQ(mmGetStopFlag(), 1u);
    mmKeepStopFlag(0);
}

} // namespace
