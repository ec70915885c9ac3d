// Resolution by scope and access path, the advanced symbol information, the
// function queries and the reading of typed values, over the fake driver's
// memory and registers.
#include "reg_access.h"
#include "sym_lookup.h"
#include "test_reg_ids.h"
#include "test_sym_util.h"

#include <cstring>
#include <string>

namespace {

// Loads one small crafted module as program 1 for each test and checks the answers for its symbols
// against numbers worked out from that text. The fixture also sets a stopped position inside f,
// with the registers to match, so "." as file or function means r.c and f. Several queries work in
// two steps: a Get call resolves and keeps a result, and a Ret call hands it out. A change to an
// address, offset or size in the module text therefore changes expected values in several tests.
constexpr uint16_t kFp = 259;

// The expected numbers derive from this layout. An int takes 2 bytes, so a is 16 bytes long. Field
// b starts at bit 35 and is 4 bits wide: 35 is 4 bytes and 3 bits, which puts s.b at 0xFB14, bit
// 3. In f, n and i are offsets from two different bases, while the 4 of r is a register number.
const char* kResolve = R"(
chip 3100
section .text 0x1000 code size=0x100
  bytes 00 00 00 00
section .data 0xFB00 data size=0x100
  bytes 00 00
file r.c
struct point 4
  member x int 0
  member y int 2
end
struct bits 6
  field b uint 35 4
end
enum color 2
  value RED 0
  value GREEN 1
end
var a [8]int 0xFB00
var s struct:bits 0xFB10
var p *struct:point 0xFB20
var idx int 0xFB22
var shade enum:color 0xFB26
var fvar int 0xFB30 static
func f int 0x1000 0x40 base=10 close=30 frame=4
  arg n int 2
  arg r int 4 reg
  local i int -2
  line 11 0x1000
  line 12 0x1010
end
func g int 0x1040 0x10 base=40 close=45
  line 41 0x1040
end
)";

class SymResolve : public SymSessionTest {
  protected:
    // The module must load before any query. A failed load ends the set-up here, and the test body
    // is then not run.
    void SetUp() override {
        startFakeOcd();
        CmnResetInterrupt();
        symSetHooks(positionHooks("r.c", "f"));
        ASSERT_NO_FATAL_FAILURE(loadModule("r.lmf", kResolve));
        regs()[kPc] = 0x1010;
        regs()[kSp] = 0xFE10;
        regs()[kFp] = 0xFE00;
        regInvalidate(0x76);
        fake->clear();
    }
    void TearDown() override {
        // The hooks outlive a single test, so the fixed position is taken out before the session
        // ends.
        symSetHooks(SymHooks{});
        SessionTest::TearDown();
    }
};

struct Adv {
    uint32_t rc = 0, addr = 0, size = 0, bit = 0;
    uint8_t sclass = 0;
    uint32_t type = 0;
};

// Runs both steps of the query for program 1. Any code but 0 and 0xB036 returns at once with the
// other fields still zero; after 0xB036 the record is collected as well. The checks inside are
// EXPECT because a fatal assertion cannot be used in a function that returns a value.
Adv Ask(const char* file, const char* func, const char* expr, uint16_t frame = 0) {
    Adv a;
    a.rc = SymGetAdvinfo(1, file, func, expr, frame);
    if (a.rc && a.rc != 0xB036) return a;
    char name[SYM_NAME_MAX];
    uint16_t dims[4];
    EXPECT_EQ(SymRetAdvinfo(name, &a.addr, &a.type, &a.sclass, &a.size, &a.bit, dims), 0u);
    EXPECT_STREQ(name, expr);
    return a;
}

TEST_F(SymResolve, AdvancedInformationTable) {
    { uint32_t v = 0; EXPECT_EQ(SymGetVap(1, 0, &v), 0u); EXPECT_EQ(v, 0xFE10u); EXPECT_EQ(SymGetVfp(1, 0, &v), 0u); EXPECT_EQ(v, 0xFE00u); }
    // a[idx] scales 5 by the 2 bytes of an int: 0xFB00 + 10 = 0xFB0A. p->y adds the member offset
    // 2 to the pointer's value: 0xFC00 + 2 = 0xFC02.
    put16(0xFB22, 5);      // idx
    put16(0xFB20, 0xFC00); // p
    struct Case {
        const char* file;
        const char* func;
        const char* expr;
        uint32_t rc, addr, size, bit;
        uint8_t sclass;
    };
    // A slice (from:to) reports its size in bits and its first bit; on a plain variable, class 2
    // becomes 0x82. On a field the slice counts from the field's own start, so s.b(1:2) begins at
    // bit 3 + 1 = 4. A first bit of 300 is reported as 255. Argument n is based on 0xFE10 and
    // local i on 0xFE00, giving 0xFE12 and 0xFDFE. Register variable r has its register number as
    // address.
    const Case cases[] = {
        {"-", "-", "a(2:5)", 0, 0xFB00, 4, 2, 0x82},
        {"-", "-", "a(5:2)", 0xB008, 0, 0, 0, 0},
        {"-", "-", "s(0:1)", 0xB008, 0, 0, 0, 0},
        {"-", "-", "a(1:x)", 0xB008, 0, 0, 0, 0},
        {"-", "-", "s.b", 0, 0xFB14, 4, 3, 18},
        {"-", "-", "s.b(1:2)", 0, 0xFB14, 2, 4, 18}, // from the field's bit
        {"-", "-", "a(300:301)", 0, 0xFB00, 2, 255, 0x82},
        {"-", "-", "a[3]", 0, 0xFB06, 2, 0, 2},
        {"-", "-", "a[idx]", 0, 0xFB0A, 2, 0, 2},
        {"-", "-", "(a)[1]", 0, 0xFB02, 2, 0, 2},
        {"-", "-", "p->y", 0, 0xFC02, 2, 0, 2},
        {"-", "-", "*p", 0, 0xFC00, 4, 0, 2},
        {"r.c", "-", "a", 0, 0xFB00, 16, 0, 2},   // a file-scope miss found in the program
        {"r.c", "-", "fvar", 0, 0xFB30, 2, 0, 3}, // file level
        {"-", "-", "fvar", 0xB005, 0, 0, 0, 0},
        {"-", "-", "*g", 0xB008, 0, 0, 0, 0},
        {"-", "-", "s.nosuch", 0xB005, 0, 0, 0, 0},
        {"-", "-", "a.x", 0xB005, 0, 0, 0, 0},
        {"-", "-", "a[1", 0xB008, 0, 0, 0, 0},
        {"-", "-", "a%1", 0xB008, 0, 0, 0, 0},
        // Locals by the frame of the current function, frame pointer 0xFE00.
        {".", ".", "i", 0, 0xFDFE, 2, 0, 1},
        {".", ".", "r", 0, 4, 2, 0, 17},
        {"-", "f", "n", 0, 0xFE12, 2, 0, 9},
        // A caller's frame: the stack walk answers that it cannot step.
        {".", ".", "i", 0xB029, 0, 0, 0, 0},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.expr);
        // Only the last row is asked with frame 1. A new row belongs before it, or the
        // caller's-frame case will run with frame 0.
        const Adv a = Ask(c.file, c.func, c.expr, k + 1 == std::size(cases) ? 1 : 0);
        EXPECT_EQ(a.rc, c.rc);
        if (a.rc) continue;
        EXPECT_EQ(a.addr, c.addr);
        EXPECT_EQ(a.size, c.size);
        EXPECT_EQ(a.bit, c.bit);
        EXPECT_EQ(a.sclass, c.sclass);
    }
}

TEST_F(SymResolve, PendingRecordInterruptAndBounds) {
    ASSERT_EQ(SymGetAdvinfo(1, "-", "-", "a", 0), 0u);
    char name[SYM_NAME_MAX];
    uint32_t addr, type, size, bit;
    uint8_t cls;
    uint16_t dims[4];
    ASSERT_EQ(SymRetAdvinfo(name, &addr, &type, &cls, &size, &bit, dims), 0u);
    EXPECT_EQ(dims[0], 8u);
    // The record is handed out once; a second collection finds nothing pending.
    EXPECT_EQ(SymRetAdvinfo(name, &addr, &type, &cls, &size, &bit, dims), 0xB005u);
    // An unreadable pointer.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0xFB20, 0xFB21, 0x0301);
    // The guard covers the two bytes of p itself, so the failure comes from fetching the pointer,
    // before any member is reached.
    EXPECT_EQ(SymGetAdvinfo(1, "-", "-", "p->x", 0), 0xB029u);
    // Texts beyond 2047 characters are refused.
    EXPECT_EQ(SymGetAdvinfo(1, "-", "-", std::string(2048, 'a').c_str(), 0), 0xB008u);
    // One character less passes the length check and is looked up as a name, hence the different
    // code.
    EXPECT_EQ(SymGetAdvinfo(1, "-", "-", std::string(2047, 'a').c_str(), 0), 0xB005u);
    CmnSetInterrupt();
    // While the interrupt is set, both steps answer with 0xFFFFFFFF. It is reset at the end so
    // that it does not stay set after the test.
    EXPECT_EQ(SymGetAdvinfo(1, "-", "-", "a", 0), 0xFFFFFFFFu);
    EXPECT_EQ(SymRetAdvinfo(name, &addr, &type, &cls, &size, &bit, dims), 0xFFFFFFFFu);
    CmnResetInterrupt();
}

TEST_F(SymResolve, TypesEnumsAndComplement) {
    uint32_t type = 0, size = 0;
    uint8_t cls = 0;
    char tag[SYM_NAME_MAX];
    ASSERT_EQ(SymGetType(1, "-", "-", "p", 0, &type, &cls, &size, tag), 0u);
    EXPECT_EQ(type >> 16, 1u); // a pointer
    // The size is that of the pointer, not the 4 bytes of the struct it points to, although the
    // tag names the struct.
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(tag, "point");
    EXPECT_EQ(SymGetType(1, "-", "-", "a1:2)", 0, &type, &cls, &size, tag), 0xB008u);
    char member[SYM_NAME_MAX];
    int32_t v = 0;
    EXPECT_EQ(SymGetEnummem(1, "-", "-", "shade", 0, 1, member), 0u);
    EXPECT_STREQ(member, "GREEN");
    // The two directions fail with different codes: 0xB020 for a value without a member, 0xB01F
    // for a name without a value. A variable that is no enum gives 0xB005.
    EXPECT_EQ(SymGetEnummem(1, "-", "-", "shade", 0, 7, member), 0xB020u);
    EXPECT_EQ(SymGetEnumval(1, "-", "-", "shade", 0, "RED", &v), 0u);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(SymGetEnumval(1, "-", "-", "shade", 0, "BLUE", &v), 0xB01Fu);
    EXPECT_EQ(SymGetEnumval(1, "-", "-", "a", 0, "RED", &v), 0xB005u);
    char pname[2048] = "";
    ASSERT_EQ(FioPno2Pname(1, pname), 0);
    // Each successful call returns an allocated text that the caller must free. It starts with the
    // program's name; "#" leads a file-level variable and "!" a function's local.
    char* text = nullptr;
    ASSERT_EQ(SymGetComplement(1, "r.c", "-", "fvar", &text), 0u);
    EXPECT_EQ(std::string(text), std::string(pname) + "$r.c#fvar");
    free(text);
    ASSERT_EQ(SymGetComplement(1, ".", ".", "i", &text), 0u);
    EXPECT_EQ(std::string(text), std::string(pname) + "$f!i");
    free(text);
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    ASSERT_EQ(SymSno2Func(0, file, func, &cls), 0u);
    EXPECT_STREQ(file, "r.c");
    EXPECT_EQ(cls, 2u);
    // Level 1 is the caller's frame, which cannot be reached here, as in the last row of the
    // advanced information table.
    EXPECT_EQ(SymSno2Func(1, file, func, &cls), 0xB029u);
}

TEST_F(SymResolve, ReadValues) {
    uint8_t out[8];
    // The fill shows which bytes a read has written: those past the value must still be 0xAA.
    auto reset = [&] { memset(out, 0xAA, sizeof out); };
    // A 3-bit field at bit 6 of an unsigned char spans two bytes.
    mem()[0xFB40] = 0xC0;
    mem()[0xFB41] = 0x01;
    reset();
    // Low byte first, the two bytes form 0x01C0; shifted right by 6 and cut to 3 bits this is 7.
    // Only one byte is written, as the next check shows.
    ASSERT_EQ(CmnReadVal(0xFB40, 12, 18, 3, 6, out), 0);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(out[1], 0xAAu);
    // Bit symbols: byte address with the bit number in bits 16-18.
    mem()[0xFB50] = 0x08;
    reset();
    // 0x08 has just bit 3 set, so bit 3 reads as 1 and bit 2 as 0 from the same byte.
    ASSERT_EQ(CmnReadVal(3u << 16 | 0xFB50, 12 | 0x40, 2, 1, 0, out), 0);
    EXPECT_EQ(out[0], 1u);
    ASSERT_EQ(CmnReadVal(2u << 16 | 0xFB50, 12 | 0x40, 2, 1, 0, out), 0);
    EXPECT_EQ(out[0], 0u);
    // A register variable of size 5 gives four bytes.
    regs()[4] = 0x11223344;
    reset();
    ASSERT_EQ(CmnReadVal(4, 0x100 | 4, 4, 5, 0, out), 0);
    EXPECT_EQ(out[0], 0x44u);
    EXPECT_EQ(out[3], 0x11u);
    EXPECT_EQ(out[4], 0xAAu);
    // Size 9 is refused for a register variable, whereas 5 was cut to four bytes. Size 0 has a
    // code of its own.
    EXPECT_EQ(CmnReadVal(4, 0x100 | 4, 4, 9, 0, out), 0xA011);
    EXPECT_EQ(CmnReadVal(0xFB00, 4, 2, 0, 0, out), 0xA00F);
    // A slice beyond the 64 bits of the buffer is refused before any read.
    EXPECT_EQ(CmnReadVal(0xFB00, 4, 0x82, 100, 0, out), 0xA001);
    // The width alone would fit; it is the end, 60 + 8 = 68, that passes 64.
    EXPECT_EQ(CmnReadVal(0xFB00, 4, 0x82, 8, 60, out), 0xA001);
    // A failed memory read gives its error.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0xFB60, 0xFB61, 0x0301);
    uint8_t probe[2];
    // The expected code is taken from a direct read of the same guarded range. The check after it
    // makes sure that the guard really makes reads fail.
    const ErrCode want = MemGetValue(0xFB60, 0xFB61, 0, probe);
    ASSERT_NE(want, 0);
    EXPECT_EQ(CmnReadVal(0xFB60, 4, 2, 2, 0, out), want);
}

TEST_F(SymResolve, FunctionQueries) {
    uint32_t start = 0, size = 0, body = 0, type = 0, value = 0;
    uint8_t cls = 0;
    ASSERT_EQ(SymGetFuncinfo(1, "-", "f", &start, &size), 0u);
    EXPECT_EQ(start, 0x1000u);
    EXPECT_EQ(size, 0x40u);
    EXPECT_EQ(SymGetFuncinfo(1, "r.c", "f", &start, &size), 0xB003u); // not static
    // "." for the function is refused when the file is given by name; the call below uses "." for
    // both.
    EXPECT_EQ(SymGetFuncinfo(1, "r.c", ".", &start, &size), 0xB000u);
    EXPECT_EQ(SymGetFuncinfo(1, "x.c", "f", &start, &size), 0xB002u);
    EXPECT_EQ(SymGetFuncinfo(1, "-", "nosuch", &start, &size), 0xB003u);
    ASSERT_EQ(SymGetFBody(1, ".", ".", &body), 0u);
    EXPECT_EQ(body, 0x1000u);
    ASSERT_EQ(SymGetFuncType(1, "-", "f", &type, &cls, &size), 0u);
    EXPECT_EQ(cls, 2u);
    // These two bits hold the outermost derivation: 2 for a function here, 1 for the pointer p in
    // the types test.
    EXPECT_EQ((type >> 16) & 3, 2u);
    char name[SYM_NAME_MAX], tag[SYM_NAME_MAX];
    // Arguments come out one per call in the order of declaration, then 0xB005 marks the end. For
    // g, which has none, the first step still succeeds and the end comes at once.
    ASSERT_EQ(SymGetArg(1, "-", "f"), 0u);
    ASSERT_EQ(SymRetArg(name, &value, &type, &cls, &size, tag), 0u);
    EXPECT_STREQ(name, "n");
    EXPECT_EQ(value, 2u);
    ASSERT_EQ(SymRetArg(name, &value, &type, &cls, &size, tag), 0u);
    EXPECT_EQ(cls, 17u);
    EXPECT_STREQ(tag, "-");
    EXPECT_EQ(SymRetArg(name, &value, &type, &cls, &size, tag), 0xB005u);
    ASSERT_EQ(SymGetArg(1, "-", "g"), 0u);
    EXPECT_EQ(SymRetArg(name, &value, &type, &cls, &size, tag), 0xB005u);
    char file[SYM_NAME_MAX];
    // The odd start value proves that kind is written by the calls.
    uint32_t kind = 9, addr = 0;
    // Index 0 gives the number of functions, and entries count from 1. Past the end the return
    // value is still 0, so a caller must look at kind, which is then 0.
    EXPECT_EQ(SymGetFunclist(1, 0, name, file, &addr, &size, &kind), 2u);
    ASSERT_EQ(SymGetFunclist(1, 2, name, file, &addr, &size, &kind), 0u);
    EXPECT_STREQ(name, "g");
    EXPECT_EQ(addr, 0x1040u);
    EXPECT_EQ(size, 0x10u);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(SymGetFunclist(1, 3, name, file, &addr, &size, &kind), 0u);
    EXPECT_EQ(kind, 0u);
}

} // namespace
