// Program 0 as the current program: two load modules downloaded into a
// session, the PC in one of them, and the symbol queries, the address
// expressions and the symbol reset that follow it.
#include "err_codes.h"
#include "fio_download_util.h"
#include "fio_table.h"
#include "sym_tables.h"
#include "test_reg_ids.h"

#include <string>

namespace {

// A second program of the chip beside demo0103: its own main in other.c,
// away from demo0103's code.
const char* kOtherModule = R"(
chip 3103
program 0x0100
info naming=1 startup=0 cc=0 cap=1 rlc=0
section .text 0x0200 code
  bytes 7F 10 00 A1 00 16 00 00 9A 40 00 F1 00 A1 04 14
file other.c
func main int 0x0200 0x10 base=3 close=5 frame=0
  line 3 0x0200
  line 4 0x0204
  line 5 0x0208
end
)";

struct Place {
    uint32_t rc = 0;
    std::string file, func;
    uint16_t line = 0;
};

Place lineOf(uint32_t program, uint32_t addr) {
    char file[2049] = "", func[2048] = "";
    Place p;
    p.rc = SymGetLine(program, addr, file, func, &p.line);
    p.file = file;
    p.func = func;
    return p;
}

class ProgramZero : public DownloadTest {
  protected:
    void SetUp() override {
        begin("df0103", "poddrv.so");
        FioInit();
    }
    void TearDown() override {
        FioInit();
        DownloadTest::TearDown();
    }
    void download(const std::string& path, uint32_t number) {
        // The fake reports another chip than the modules name: a warning.
        const int32_t rc = FioDownLoadFile(path.c_str(), 0, 0x03, 0);
        ASSERT_TRUE(rc == 0 || rc == kFioChipDiffers) << path << " " << std::hex << rc;
        uint32_t n = 0;
        const std::string name = path.substr(path.rfind('/') + 1);
        ASSERT_EQ(FioPname2Pno(name.c_str(), &n), 0);
        EXPECT_EQ(n, number) << path;
    }
    void downloadBoth() {
        download(MVX_PROGRAM_AT("/demo0103.lmf"), 1);
        const std::vector<uint8_t> other = Module(kOtherModule, false);
        download(dir.write("other.lmf", other), 2);
    }
    // The target stopped at PC, as a stop leaves it: the position is read
    // anew from the PC.
    void stopAt(uint32_t pc) {
        ASSERT_EQ(RegSetData(0, 1, &kPc, &pc), 0);
        CrnResetCrnt();
    }
    uint32_t addrOf(const char* text) {
        uint32_t v = 0xDEAD;
        EXPECT_EQ(CmnChgAdr(text, &v), 0) << text;
        return v;
    }
};

TEST_F(ProgramZero, FollowsThePcIntoEitherProgram) {
    ASSERT_NO_FATAL_FAILURE(downloadBoth());
    ASSERT_EQ(fioCount(), 2u);
    ASSERT_NO_FATAL_FAILURE(stopAt(0x14));

    const Place zero = lineOf(0, 0x14), one = lineOf(1, 0x14);
    ASSERT_EQ(zero.rc, 0u);
    EXPECT_EQ(zero.file, one.file);
    EXPECT_EQ(zero.func, one.func);
    EXPECT_EQ(zero.line, one.line);
    EXPECT_EQ(zero.file, "main.c");
    EXPECT_EQ(zero.line, 28);
    char sym0[2048] = "", sym1[2048] = "";
    uint32_t off0 = 1, off1 = 2;
    ASSERT_EQ(SymGetOffset(0, 0x14, sym0, &off0), 0u);
    ASSERT_EQ(SymGetOffset(1, 0x14, sym1, &off1), 0u);
    EXPECT_STREQ(sym0, sym1);
    EXPECT_EQ(off0, off1);
    uint32_t at = 0;
    ASSERT_EQ(SymGetAddr(0, "main.c", 27, &at), 0u);
    EXPECT_EQ(at, 0x10u);

    // Both programs have a main: the current one's is meant.
    EXPECT_EQ(addrOf("main"), 0x10u);
    EXPECT_EQ(addrOf("main.c#27"), 0x10u);

    // Stopped in the second program, program 0 follows the PC there.
    ASSERT_NO_FATAL_FAILURE(stopAt(0x204));
    const Place there = lineOf(0, 0x204);
    ASSERT_EQ(there.rc, 0u);
    EXPECT_EQ(there.file, "other.c");
    EXPECT_EQ(there.line, 4);
    EXPECT_EQ(addrOf("main"), 0x200u);
    EXPECT_EQ(addrOf("other.c#5"), 0x208u);
    uint32_t current = 0;
    ASSERT_EQ(FioPname2Pno(".", &current), 0);
    EXPECT_EQ(current, 2u);
}

TEST_F(ProgramZero, SymbolResetForgetsTheCurrentPositionAndLine) {
    ASSERT_NO_FATAL_FAILURE(downloadBoth());
    ASSERT_EQ(CrnSetCrnt(0, 0x14), 0);
    ASSERT_EQ(CrnSetLine(1, "main.c", 28), 0);
    char file[2049] = "";
    uint16_t line = 0;
    uint32_t prog = 0;
    ASSERT_EQ(CrnGetCrnt(&prog, file, nullptr, &line, nullptr), 0);
    ASSERT_STREQ(file, "main.c");

    ASSERT_EQ(SymReset(-1, nullptr), 0u);
    EXPECT_EQ(CrnGetLine(nullptr, nullptr, nullptr), 0x8002);
    // What is left is the PC alone: no source position.
    ASSERT_EQ(CrnGetCrnt(&prog, file, nullptr, &line, nullptr), 0);
    EXPECT_STREQ(file, "-");
    EXPECT_EQ(line, 0);
}

TEST_F(ProgramZero, APcOutsideEveryProgramGivesTheFirstInUse) {
    uint32_t prog = 7;
    // Nothing registered: no program.
    ASSERT_EQ(CrnSetCrnt(0, 0x9000), 0);
    ASSERT_EQ(CrnGetCrnt(&prog, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(prog, 0u);
    ASSERT_NO_FATAL_FAILURE(download(MVX_PROGRAM_AT("/demo0103.lmf"), 1));
    char file[2049] = "";
    ASSERT_EQ(CrnSetCrnt(0, 0x9000), 0);
    ASSERT_EQ(CrnGetCrnt(&prog, file, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(prog, 1u);
    EXPECT_STREQ(file, "-");
}

} // namespace
