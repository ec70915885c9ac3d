// SFR access against the fake driver: lookups by name and address, the
// permission and bit rules of reads and writes, bit tables, the driver's
// answers and the access item sent.
#include "kernel_test_util.h"
#include "mvxdasm.h"
#include "sfr_access.h"
#include "test_dev_util.h"
#include "test_sfr_util.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Exercises the kernel's SFR calls end to end, with a fake driver library standing behind them.
// Each test writes a chip file made from the sample chip's text plus extra SFRs, then starts a
// session on it, so the names and widths come from real device data. The tests put bytes straight
// into the fake's SFR memory, call the kernel by name or address, and check the return code, the
// bytes left behind and the driver calls recorded since the last clear(). The later tests pass the
// same SFR names through the disassembler and the assembler.
static_assert(sizeof(ExSfrItem) == 14);
// Offsets 6 and 10 are not multiples of four, so the record has to stay packed. With natural
// alignment a 32-bit field could not sit there.
static_assert(offsetof(ExSfrItem, data_size) == 0 && offsetof(ExSfrItem, bit) == 2 &&
              offsetof(ExSfrItem, offset) == 6 && offsetof(ExSfrItem, value) == 10);

namespace {

// The banked sample chip with SFRs of every kind added.
const char* const kExtraSfrs = R"(
sfr WOREG  0xFF10 4 access=0x2
sfr ROREG  0xFF11 4 access=0x1
sfr TM16   0xFF12 8
sfr CNT32  0xFF14 16 acc1=0x11 acc2=0x22
sfr MODE   0xFF18 4 bits=0x00F0:0x0010,0x00F0:0x0020,0:0,0x000F:0x0003
sfr LONGNAMEOF16CHRS 0xFF19 4
sfr PAD.9  0xFF1A 1 bit=9
sfr NIB    0xFF1C 2
sfr BADSZ  0xFF1D 3
sfr LEAD0  0xFF20 4 bits=0:0,0x00FF:0x0001
sfr TWICE0 0xFF21 4 bits=0x00F0:0x0010,0:0,0:0,0x000F:0x0001
sfr TAIL0  0xFF22 4 bits=0x00F0:0x0010,0:0
)";

class SfrTest : public SfrSessionTest {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/sfr_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        devPath = dir + "/chip.zjq";
        // kExtraSfrs opens with a newline, so its first sfr line cannot run on from the last line
        // of the chip text even if that lacks a line end.
        const Bytes b = Gen(ReadFileText(MVX_CHIPS_AT("/df0148.txt")) + kExtraSfrs);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // chip file is complete before start() opens the session.
        std::ofstream(devPath, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                       std::streamsize(b.size()));
        start("fake_ocd.so");
    }
    // The session ends before its device file goes away, and the file goes before the directory
    // because rmdir removes only an empty one.
    void TearDown() override {
        SessionTest::TearDown();
        std::remove(devPath.c_str());
        rmdir(dir.c_str());
    }
};

TEST_F(SfrTest, NameLookupAnswersAddressBitSizeAndFlags) {
    struct Case {
        const char* name;
        ErrCode rc;
        uint32_t addr;
        uint8_t bit;
        // A width code, not a count of bytes: 1 is a single bit, 2 four bits (NIB), 4 a byte (P0)
        // and 8 a 16-bit word (TM16).
        uint16_t size;
    } cases[] = {
        {"p0", 0, 0xFF00, 0xFF, 4},     // case ignored; no bit
        {"P0.0", 0, 0xFF00, 0, 1},      // a bit SFR at bit 0
        {"PAD.9", 0, 0xFF1A, 9, 1},     // a bit past the first byte
        {"extctl", 0, 0xF800, 0xFF, 4}, // the second table
        {"LONGNAMEOF16CHRS", 0, 0xFF19, 0xFF, 4},
        {"longnameof16chrsX", 0, 0xFF19, 0xFF, 4}, // compared on its first 16
        {"P0X", 0x2000, 0, 0, 0},
        {"", 0x2000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t addr = 0;
        // 0x55 appears in no row, so a lookup that answers 0 without storing the bit number fails
        // the check below. An SFR that is not a bit must give 0xFF.
        uint8_t bit = 0x55;
        uint16_t size = 0;
        ASSERT_EQ(SfrGetAdr(c.name, &addr, &bit), c.rc) << c.name;
        EXPECT_EQ(SfrGetSize(c.name, &size), c.rc) << c.name;
        // After a failed lookup the outputs are not checked, so the zeros in those rows of the
        // table promise nothing about them.
        if (c.rc) continue;
        EXPECT_EQ(addr, c.addr) << c.name;
        EXPECT_EQ(bit, c.bit) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    uint8_t flags = 0;
    ASSERT_EQ(SfrGetPerm("TM01", &flags), 0);
    EXPECT_EQ(flags, 0x04) << "bit 0 cleared, read-protect kept";
    uint16_t acc = 0;
    ASSERT_EQ(SfrGetAccType("WOREG", &acc), 0);
    EXPECT_EQ(acc, 0x2);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(SfrGetAccTypeBit("CNT32", &first, &second), 0);
    // The two values come back in the reverse of their order in the chip text: CNT32 has acc1=0x11
    // and acc2=0x22, and first receives 0x22.
    EXPECT_EQ(first, 0x22u);
    EXPECT_EQ(second, 0x11u);
    EXPECT_EQ(SfrGetProtectPtn(nullptr, nullptr, nullptr), 0);
}

// One address can carry several names, and the width picks among them: 0xFF00 is P0 at width 4 and
// P0.0 at width 1. The errors are distinct: 0x2001 for an address with no SFR, 0x2222 for a width
// that none there has, and 0x2004 for a bit without a name.
TEST_F(SfrTest, AddressLookupByWidthAndBit) {
    struct Case {
        uint32_t addr;
        uint8_t bit;
        uint16_t size;
        ErrCode rc;
        const char* name;
    } cases[] = {
        {0xFF00, 0, 4, 0, "P0"},       {0xFF00, 0, 1, 0, "P0.0"},
        {0xFF00, 0, 31, 0, "P0"},      {0xFF70, 0, 31, 0, "TM01"}, // any width but a bit
        {0xFF70, 0, 8, 0, "TM01"},     {0xFF1A, 9, 1, 0, "PAD.9"},
        {0xF800, 0, 4, 0, "EXTCTL"},   {0xFF00, 3, 1, 0x2004, ""},
        {0xFF00, 0, 8, 0x2222, ""},    {0x1234, 0, 4, 0x2001, ""},
        {0xFF00, 0, 5, 0x2222, ""},    {0xFF00, 32, 1, 0x2004, ""},
    };
    for (const Case& c : cases) {
        char name[32];
        // Filling the buffer with x means the terminator has to come from the call. The zero in
        // the last byte only keeps the string compare inside the array if it does not.
        std::memset(name, 'x', sizeof name);
        name[31] = 0;
        ASSERT_EQ(SfrGetSym(c.addr, c.bit, c.size, name), c.rc) << std::hex << c.addr;
        if (!c.rc) {
            EXPECT_STREQ(name, c.name);
        }
    }
    char name[32];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(SfrGetSym(0xFF19, 0, 4, name), 0);
    // Comparing 17 characters includes the terminator at index 16, so a caller's buffer needs 17
    // bytes for a name of full length.
    EXPECT_EQ(std::string(name, 17), std::string("LONGNAMEOF16CHRS") + '\0');
    EXPECT_EQ(name[17], 'x') << "nothing written past the name";
}

// Bit 255 asks for the whole SFR, or for a bit SFR its own bit. Any other number must lie below
// the width, so TM16 takes 15 and refuses 16. Access 0 applies the read permissions, while 1 and
// 0xFE get past the read protection of TM01; 2 is no valid access mode and gives 0x2222.
TEST_F(SfrTest, ReadsByWidthBitAndPermission) {
    uint8_t* s = sfrs();
    s[0xFF00] = 0x81;
    s[0xFF11] = 0x5A;
    // Words are stored low byte first: 0x34 at 0xFF12 and 0x12 at 0xFF13 read as 0x1234.
    s[0xFF12] = 0x34, s[0xFF13] = 0x12;
    s[0xFF1B] = 0x02; // PAD.9: bit 1 of the next byte
    s[0xFF1C] = 0xA7; // NIB: 4 bits
    s[0xFF70] = 0xCD, s[0xFF71] = 0xAB;
    struct Case {
        const char* name;
        uint8_t bit, access;
        ErrCode rc;
        uint32_t value;
    } cases[] = {
        {"P0", 255, 0, 0, 0x81},       {"P0", 7, 0, 0, 1},          {"P0", 1, 0, 0, 0},
        {"P0", 8, 0, 0x2004, 0},       {"P0.0", 0, 0, 0, 1},        {"P0.0", 255, 0, 0, 1},
        {"P0.0", 3, 0, 0x2004, 0},     {"PAD.9", 255, 0, 0, 1},     {"TM16", 255, 0, 0, 0x1234},
        {"TM16", 15, 0, 0, 0},         {"TM16", 16, 0, 0x2004, 0},  {"NIB", 255, 0, 0, 0x7},
        {"NIB", 4, 0, 0x2004, 0},      {"ROREG", 255, 0, 0, 0x5A},  {"WOREG", 255, 0, 0x2007, 0},
        {"WOREG", 255, 1, 0, 0},       {"TM01", 255, 0, 0x2005, 0}, {"TM01", 255, 1, 0, 0xABCD},
        {"TM01", 255, 0xFE, 0, 0xABCD}, {"P0", 255, 2, 0x2222, 0},  {"BADSZ", 255, 0, 0x2009, 0},
        {"NOSUCH", 255, 0, 0x2000, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0xDEAD;
        ASSERT_EQ(SfrGetValue(c.name, c.bit, c.access, &v), c.rc) << c.name << " bit " << int(c.bit);
        if (!c.rc) {
            EXPECT_EQ(v, c.value) << c.name << " bit " << int(c.bit);
        }
    }
}

TEST_F(SfrTest, ReadSendsModeAndReMode) {
    uint32_t v = 0;
    ASSERT_EQ(SfrGetValue("P0", 255, 0, &v), 0);
    ASSERT_EQ(SfrGetValue("P0", 255, 1, &v), 0);
    std::vector<FakeCall> reads;
    // The list holds other driver calls too, so only the SFR reads are kept, in the order they
    // were made.
    for (const FakeCall& c : fake->newCalls())
        if (std::string(c.name) == "ex_sfrread") reads.push_back(c);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].args[0], 1u) << "stopped: mode 1";
    EXPECT_EQ(reads[0].args[1], 1u) << "access mode 0: re_mode 1";
    EXPECT_EQ(reads[1].args[1], 0u);
    EXPECT_EQ(reads[0].args[2], 1u);

    run();
    EXPECT_EQ(SfrGetValue("P0", 255, 0, &v), 0x2002) << "running, no RAM monitor: mode 0";
    int32_t on = 1;
    SymRamMonitorSW(0, &on);
    EXPECT_EQ(SfrGetValue("P0", 255, 0, &v), 0) << "RAM monitor on: mode 2";
    // The monitor goes off again before the CPU is stopped, which undoes both changes of state
    // made by this test.
    on = 0;
    SymRamMonitorSW(0, &on);
    stop();
}

// The mapping goes by single codes, not by ranges: 0x03A2 becomes 0x2002 while 0x03A0 passes
// through unchanged. Reads and writes differ only for 0x0200, which a read returns as it is and a
// write turns into 0x3007.
TEST_F(SfrTest, DriverAnswersAreMapped) {
    struct Case {
        int32_t drv;
        ErrCode read, write;
    } cases[] = {
        {0x0300, 0x2002, 0x2002}, {0x0302, 0x2002, 0x2002}, {0x03A2, 0x2002, 0x2002},
        {0x0400, 0x2222, 0x2222}, {0x0200, 0x0200, 0x3007}, {0x03A0, 0x03A0, 0x03A0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        fake->answer("ex_sfrread", c.drv, 1);
        EXPECT_EQ(SfrGetValue("P0", 255, 0, &v), c.read) << std::hex << c.drv;
        fake->answer("ex_sfrwrite", c.drv, 1);
        EXPECT_EQ(SfrSetValue("P0", 255, 0, 1), c.write) << std::hex << c.drv;
        // The bit write of the bank ports maps the same way.
        fake->answer("ex_sfrwrite", c.drv, 1);
        // This call reads before it writes, so the failing read answer set above must be used up
        // by now. The 0x0200 row shows it: the result is the write's 0x3007, not the read's
        // 0x0200.
        EXPECT_EQ(SfrSetBitByName("P0", 1, 1, 1), c.write) << std::hex << c.drv;
    }
}

TEST_F(SfrTest, WritesByWidthBitAndPermission) {
    uint8_t* s = sfrs();
    s[0xFF00] = 0xF0;
    // 0x12345 loses everything above bit 15 and becomes 0x2345, stored as 0x45 and then 0x23.
    ASSERT_EQ(SfrSetValue("TM16", 255, 0, 0x12345), 0);
    EXPECT_EQ(s[0xFF12], 0x45);
    EXPECT_EQ(s[0xFF13], 0x23) << "masked to 16 bits";
    ASSERT_EQ(SfrSetValue("NIB", 255, 0, 0x1F), 0);
    EXPECT_EQ(s[0xFF1C], 0x0F);
    ASSERT_EQ(SfrSetValue("P0.0", 255, 0, 1), 0);
    EXPECT_EQ(s[0xFF00], 0xF1) << "a bit SFR keeps the other bits of its byte";
    // Bit 9 lies in byte 9 / 8 = 1 after 0xFF1A, at position 9 % 8 = 1, hence 0x02 at 0xFF1B. The
    // caller passes 0 here, not 9.
    ASSERT_EQ(SfrSetValue("PAD.9", 0, 0, 1), 0);
    EXPECT_EQ(s[0xFF1B], 0x02);
    // The byte held 0xF1 and ends as 0x04, so this call does not merge with the old contents.
    // SfrSetBitByName is the one that keeps the neighbouring bits.
    ASSERT_EQ(SfrSetValue("P0", 2, 0, 1), 0);
    EXPECT_EQ(s[0xFF00], 0x04) << "one bit of a wider SFR: only that bit";

    fake->clear();
    struct Case {
        const char* name;
        uint8_t bit, access;
        uint32_t value;
        ErrCode rc;
    } refused[] = {
        {"ROREG", 255, 0, 1, 0x2007}, {"ROREG", 255, 1, 1, 0x2007}, {"P0.0", 3, 0, 1, 0x2004},
        {"P0", 8, 0, 1, 0x2004},      {"TM16", 16, 0, 1, 0x2004},   {"P0", 255, 7, 1, 0x2222},
        {"BADSZ", 255, 0, 1, 0x2009}, {"NOSUCH", 255, 0, 1, 0x2000},
    };
    for (const Case& c : refused)
        EXPECT_EQ(SfrSetValue(c.name, c.bit, c.access, c.value), c.rc) << c.name;
    // Every refusal above has to be decided before the driver is asked to write. Access 1 does not
    // lift the read-only rule of ROREG, though on reads it does lift the write-only rule of WOREG.
    EXPECT_EQ(count("ex_sfrwrite"), 0);
    ASSERT_EQ(SfrSetValue("ROREG", 255, 0xFE, 0x77), 0) << "0xFE checks nothing";
    EXPECT_EQ(s[0xFF11], 0x77);
}

// Each pair is mask:value, one match in a group is enough, and every group must match. For MODE,
// 0x23 AND 0xF0 is 0x20, the second pair, and 0x23 AND 0x0F is 3, so it passes; 0x33 gives 0x30,
// which neither pair of the first group has.
TEST_F(SfrTest, BitTableGroupsRefuseValues) {
    uint8_t* s = sfrs();
    // MODE: high nibble 1 or 2, and low nibble 3. An empty group (leading or
    // doubled 0/0) matches no value; a closing 0/0 at the end is no group.
    struct Case {
        const char* name;
        uint16_t addr;
        uint32_t value;
        ErrCode rc;
    } cases[] = {
        {"MODE", 0xFF18, 0x13, 0},        {"MODE", 0xFF18, 0x23, 0},
        {"MODE", 0xFF18, 0x33, 0x200A},   {"MODE", 0xFF18, 0x14, 0x200A},
        {"MODE", 0xFF18, 0x03, 0x200A},   {"LEAD0", 0xFF20, 0x01, 0x200A},
        {"TWICE0", 0xFF21, 0x11, 0x200A}, {"TAIL0", 0xFF22, 0x10, 0},
        {"TAIL0", 0xFF22, 0x20, 0x200A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << c.value);
        // Starting from zero shows that a refused value never reached the register, since none of
        // the refused values is 0.
        s[c.addr] = 0;
        EXPECT_EQ(SfrSetValue(c.name, 255, 0, c.value), c.rc);
        EXPECT_EQ(s[c.addr], c.rc ? 0 : c.value);
    }
    ASSERT_EQ(SfrSetValue("MODE", 255, 0xFE, 0x33), 0) << "0xFE skips the bit table";
    EXPECT_EQ(s[0xFF18], 0x33);
}

TEST_F(SfrTest, BankValueBeyondTheLastBankIsRefused) {
    fake->clear();
    // The chip has banks 0 to 5, so 6 is the first value refused, and the refusal comes before any
    // driver write.
    EXPECT_EQ(SfrSetValue("bank", 255, 0, 6), 0xB333);
    EXPECT_EQ(count("ex_sfrwrite"), 0);
    ASSERT_EQ(SfrSetValue("bank", 255, 0, 5), 0);
    EXPECT_EQ(sfrs()[0xFFF3], 5);
}

TEST_F(SfrTest, SetBitByNameReadsAndWritesBack) {
    uint8_t* s = sfrs();
    // The steps build on each other: 0x81 gains bit 3 (0x89), loses bit 7 (0x09), then bit 0
    // (0x08). The value 2 has bit 0 clear and so clears bit 3, while 3 has it set and sets bit 2.
    s[0xFF00] = 0x81;
    ASSERT_EQ(SfrSetBitByName("p0", 3, 1, 1), 0);
    EXPECT_EQ(s[0xFF00], 0x89);
    ASSERT_EQ(SfrSetBitByName("P0", 7, 1, 0), 0);
    EXPECT_EQ(s[0xFF00], 0x09);
    ASSERT_EQ(SfrSetBitByName("P0.0", 0, 1, 0), 0);
    EXPECT_EQ(s[0xFF00], 0x08) << "a bit SFR: only its bit changes";
    ASSERT_EQ(SfrSetBitByName("P0", 3, 1, 2), 0);
    EXPECT_EQ(s[0xFF00], 0x00) << "bit 0 of the value decides";
    ASSERT_EQ(SfrSetBitByName("P0", 2, 1, 3), 0);
    EXPECT_EQ(s[0xFF00], 0x04);
    // EXTCTL gives 0x2000 here although SfrGetAdr finds it, so names of the second table are not
    // open to this call. The bit table of MODE applies to single-bit writes as well.
    struct Case {
        const char* name;
        uint8_t bit, access;
        ErrCode rc;
    } refused[] = {
        {"P0", 8, 1, 0x2004},     {"P0.0", 1, 1, 0x2004},   {"NIB", 4, 1, 0x2004},
        {"EXTCTL", 0, 1, 0x2000}, {"ROREG", 0, 1, 0x2007}, {"P0", 0, 9, 0x2222},
        {"BADSZ", 0, 1, 0x2009},  {"TM01", 0, 1, 0x2005}, // the read is checked
        {"MODE", 0, 1, 0x200A},
    };
    for (const Case& c : refused)
        EXPECT_EQ(SfrSetBitByName(c.name, c.bit, c.access, 1), c.rc) << c.name;
    fake->answer("ex_sfrwrite", 0x0300, 1);
    EXPECT_EQ(SfrSetBitByName("P0", 1, 1, 1), 0x2002);
    fake->answer("ex_sfrwrite", 0x0400, 1);
    EXPECT_EQ(SfrSetBitByName("P0", 1, 1, 1), 0x2222);
}

TEST_F(SfrTest, DriverCallsWriteTheirTraceLines) {
    TestLog trace;
    ASSERT_EQ(LogFlag(3, trace.name.c_str()), 0);
    sfrs()[0xFF12] = 0x34, sfrs()[0xFF13] = 0x12;
    uint32_t v = 0;
    ASSERT_EQ(SfrGetValue("TM16", 255, 0, &v), 0);
    ASSERT_EQ(SfrSetValue("P0", 255, 1, 0x5A), 0);
    // The log is read while tracing is still on, so the lines must have reached the file by the
    // time the SFR calls return.
    const std::string log = ReadFileText(trace.path);
    LogFlag(0, nullptr);
    EXPECT_NE(log.find("\t*** call ex_sfrread(mode=0x1,re_mode=0x1,num=1\n"
                       "\t\t,{data_size=0x1,bit=0x0,offset=0xff12 >>>> value=0x1234})\t ret=0x0\n"),
              std::string::npos)
        << log;
    // The byte-wide P0 is logged with data_size 0 and the word TM16 with 1. Access mode 1 turns
    // into re_mode 0 here, as it does for reads.
    EXPECT_NE(log.find("\t*** call ex_sfrwrite(mode=0x0,re_mode=0x0,num=1\n"
                       "\t\t,{data_size=0x0,bit=0x0,offset=0xff00,value=0x5a})\t ret=0x0\n"),
              std::string::npos)
        << log;
}

TEST_F(SfrTest, DisassemblerNamesTheSfrs) {
    uint32_t mode = 0x25;
    ASSERT_EQ(objsetmode(1, &mode), 0);
    struct Case {
        // objana is given no length, so each code is padded with zeros to five bytes. The operand
        // byte is the low byte of the SFR address: 0x12 stands for 0xFF12, which is TM16.
        std::vector<unsigned char> code;
        const char* text;
    } cases[] = {
        {{0xF4, 0x00, 0, 0, 0}, "A,P0"},
        {{0xA9, 0x12, 0, 0, 0}, "AX,TM16"}, // a word SFR
        {{0x71, 0x0C, 0x00, 0, 0}, "CY,P0.0"}, // its bit name
        {{0xF4, 0x10, 0, 0, 0}, "A,WOREG"},
    };
    for (const Case& c : cases) {
        objana(0, c.code.data());
        char* text = nullptr;
        ASSERT_EQ(genmne(&text), 0);
        EXPECT_NE(std::string(text).find(c.text), std::string::npos) << text;
    }
}

// What the disassembler writes for a bit of the SFR page assembles back
// through the kernel's SFR answers: the named bits P0.0 (short direct) and
// TM01.0, and bits shown by address; a byte register's bit without a name of
// its own (P0.3) is refused as not allowing 1-bit manipulation.
TEST_F(SfrTest, AssemblerTakesBackTheDisassemblersBitOperands) {
    uint32_t mode = 0x25;
    ASSERT_EQ(objsetmode(1, &mode), 0);
    struct Form {
        std::vector<uint8_t> code; // the bit goes into bits 4-6 of code[at]
        size_t at;
        bool saddr;
    } forms[] = {
        {{0x71, 0x04}, 1, true},  {{0x71, 0x01}, 1, true},  {{0x71, 0x05}, 1, true},
        {{0x71, 0x06}, 1, true},  {{0x71, 0x07}, 1, true},  {{0x0A}, 0, true},
        {{0x0B}, 0, true},        {{0x8C}, 0, true},        {{0x31, 0x03}, 1, true},
        {{0x31, 0x01}, 1, true},  {{0x71, 0x0C}, 1, false}, {{0x71, 0x09}, 1, false},
        {{0x71, 0x0D}, 1, false}, {{0x71, 0x0E}, 1, false}, {{0x71, 0x0F}, 1, false},
        {{0x71, 0x0A}, 1, false}, {{0x71, 0x0B}, 1, false}, {{0x31, 0x06}, 1, false},
        {{0x31, 0x07}, 1, false}, {{0x31, 0x05}, 1, false},
    };
    struct Bit {
        uint16_t addr;
        uint8_t bit;
        const char* shown;
        bool takes;
    } bits[] = {{0xFF00, 0, "P0.0", true},
                {0xFF00, 3, "P0.3", true},
                {0xFF70, 0, "TM01.0", true},
                {0xFF70, 5, "0FF70H.5", true},
                {0xFF80, 2, "0FF80H.2", true}};
    // Disassembler and assembler get the same address, because the text of a relative branch
    // depends on where the instruction lies.
    constexpr uint32_t kAt = 0x1000;
    for (const Form& f : forms) {
        for (const Bit& b : bits) {
            // Short direct forms are paired with the bits below 0xFF20 and the other forms with
            // those from 0xFF20 up: P0.0 goes with the first kind, TM01.0 with the second.
            if (f.saddr != (b.addr < 0xFF20)) continue;
            std::vector<uint8_t> code = f.code;
            // With bit 3, the second byte 0x04 becomes 0x34, and the one-byte form 0x0A becomes
            // 0x3A.
            code[f.at] = uint8_t(code[f.at] | b.bit << 4);
            code.push_back(uint8_t(b.addr));
            if (f.code[0] == 0x31 || f.code[0] == 0x8C) code.push_back(0x10); // $+disp
            // The length is taken before the padding, so the checks on the decoded length and the
            // reassembled bytes leave the added zeros out.
            const size_t len = code.size();
            code.resize(5, 0);
            ASSERT_EQ(objana(kAt, code.data()), len);
            char* line = nullptr;
            ASSERT_EQ(genmne(&line), 0);
            // The instruction text starts at column 20 of the line. Trailing blanks are cut so
            // that the assembler gets the bare statement.
            std::string text(line + 20);
            text.erase(text.find_last_not_of(' ') + 1);
            EXPECT_NE(text.find(b.shown), std::string::npos) << text;
            unsigned char* out = nullptr;
            uint32_t count = 0;
            uint16_t msg = 0;
            const int16_t r = asmana(kAt, text.c_str(), &out, &count, &msg);
            if (b.takes) {
                EXPECT_EQ(r, 0) << text;
                EXPECT_EQ(msg, 0) << text;
                EXPECT_EQ(std::vector<uint8_t>(out, out + count),
                          std::vector<uint8_t>(code.begin(), code.begin() + long(len)))
                    << text;
            } else {
                EXPECT_EQ(r, 7201) << text;
                EXPECT_EQ(msg, 7201) << text;
            }
        }
    }
}

TEST_F(SfrTest, NoDeviceDataAnswers2009) {
    // Ending the session drops the device data, so even names and addresses valid in the other
    // tests give 0x2009, the same code as for the unusable width of BADSZ.
    DbgExit();
    uint32_t addr = 0;
    uint8_t bit = 0;
    char name[20];
    EXPECT_EQ(SfrGetAdr("P0", &addr, &bit), 0x2009);
    EXPECT_EQ(SfrGetSym(0xFF00, 0, 4, name), 0x2009);
    EXPECT_EQ(SfrSetBitByName("P0", 0, 1, 1), 0x2009);
}

} // namespace
