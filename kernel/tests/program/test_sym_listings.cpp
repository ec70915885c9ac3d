// Argument, local, member, structure, array and address-info listings over
// the fake driver's memory and registers.
#include "reg_access.h"
#include "test_sym_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The addresses the tests expect follow from this layout: a row of grid is 4 ints, so 8 bytes; an
// element of ps is 4 bytes; s.c starts 2 bytes into s, so at 0xFB22. Variable z has no elements,
// and k is a register local, so its 3 is no frame offset. Moving a variable or changing a size
// means changing the expected values below.
const char* kListings = R"(
chip 3100
section .text 0x1000 code size=0x100
  bytes 00 00 00 00
section .data 0xFB00 data size=0x100
  bytes 00 00
file l.c
struct pair 4
  member a int 0
  member b int 2
end
struct sc 4
  member x int 0
  member c [2]char 2
end
struct flags 6
  member v int 0
  field hi uint 35 4
end
enum color 2
  value RED 0
  value GREEN 1
end
var grid [3][4]int 0xFB00
var s struct:sc 0xFB20
var p *struct:pair 0xFB30
var shade enum:color 0xFB32
var w int 0xFB34
var fl struct:flags 0xFB36
var ps [2]struct:pair 0xFB40
var z [0]int 0xFB50
func f int 0x1000 0x40 base=10 close=30 frame=4
  arg n int 2
  local i int -2
  local k int 3 reg
  line 11 0x1000
end
func g int 0x1040 0x10 base=40 close=45
  line 41 0x1040
end
)";

// Every test starts with the program stopped inside f and l.c and f as the current position, so
// frame-relative names can be resolved.
class SymListings : public SymSessionTest {
  protected:
    void SetUp() override {
        startFakeOcd();
        CmnResetInterrupt();
        symSetHooks(positionHooks("l.c", "f"));
        ASSERT_NO_FATAL_FAILURE(loadModule("l.lmf", kListings));
        // f covers 0x1000 to 0x103F, so this PC selects its frame.
        regs()[512] = 0x1010; // PC inside f
        regs()[513] = 0xFE10; // SP
        // f's argument at offset 2 is expected at 0xFE02 and its local at offset -2 at 0xFDFE.
        regs()[259] = 0xFE00; // frame pointer
        regInvalidate(0x76);
        // The expressions through *p read this word, so the members of the pair are expected at
        // 0xFC00 and 0xFC02.
        put16(0xFB30, 0xFC00); // p
        fake->clear();
    }
    // Some tests end with the interrupt still set, and the position hooks were installed globally,
    // so both are put back before the base class cleans up.
    void TearDown() override {
        CmnResetInterrupt();
        symSetHooks(SymHooks{});
        SessionTest::TearDown();
    }
};

struct Item {
    std::string name;
    uint32_t addr, size, type, bit;
    uint8_t sclass;
};

// Starts an address-info listing and drains it into a vector. If the start fails, its code is left
// in rc and the result is empty. The loop stops at whatever nonzero code comes first, so callers
// check the item count to notice a listing that ended early.
std::vector<Item> Adrinfo(const char* expr, uint32_t* rc) {
    std::vector<Item> out;
    *rc = SymGetAdrinfo(1, "l.c", "f", expr, 0);
    if (*rc) return out;
    char name[SYM_NAME_MAX];
    Item it{};
    while (SymRetAdrinfo(name, &it.addr, &it.type, &it.sclass, &it.size, &it.bit) == 0) {
        it.name = name;
        out.push_back(it);
    }
    return out;
}

TEST_F(SymListings, LocalsGetTheFramePointerAdded) {
    char name[SYM_NAME_MAX], tag[SYM_NAME_MAX];
    uint32_t value = 0, type = 0, size = 0;
    uint8_t cls = 0;
    // Preset to nonzero so that the zero checked below must have been written by the call.
    uint16_t dims[4] = {9, 9, 9, 9};
    ASSERT_EQ(SymGetLocal(1, "-", "f"), 0u);
    struct Want {
        const char* name;
        uint32_t value;
        // Arguments come before locals. n and i have the frame pointer 0xFE00 added; k keeps its
        // plain value 3 because it lives in a register.
        uint8_t sclass;
    } want[] = {{"n", 0xFE02, 9}, {"i", 0xFDFE, 1}, {"k", 3, 4}};
    for (const Want& wnt : want) {
        ASSERT_EQ(SymRetLocal(name, &value, &type, &cls, &size, tag, dims), 0u) << wnt.name;
        EXPECT_STREQ(name, wnt.name);
        EXPECT_EQ(value, wnt.value) << wnt.name;
        EXPECT_EQ(cls, wnt.sclass) << wnt.name;
        EXPECT_EQ(size, 2u);
        EXPECT_STREQ(tag, "-");
        EXPECT_EQ(dims[0], 0u);
    }
    EXPECT_EQ(SymRetLocal(name, &value, &type, &cls, &size, tag, dims), 0xB005u);
    // A function without arguments or locals, and an unknown one.
    ASSERT_EQ(SymGetLocal(1, "-", "g"), 0u);
    // An empty list is no error at the start: SymGetLocal succeeds and the first fetch already
    // reports the end.
    EXPECT_EQ(SymRetLocal(name, &value, &type, &cls, &size, tag, dims), 0xB005u);
    EXPECT_EQ(SymGetLocal(1, "-", "nosuch"), 0xB003u);
    EXPECT_EQ(SymRetLocal(name, &value, &type, &cls, &size, tag, dims), 0xB005u);
    // An interrupt ends the listing.
    ASSERT_EQ(SymGetArg(1, "-", "f"), 0u);
    // Set after the listing has started, so it is the fetch that has to notice it. TearDown clears
    // it.
    CmnSetInterrupt();
    EXPECT_EQ(SymRetArg(name, &value, &type, &cls, &size, tag), 0xFFFFFFFFu);
}

TEST_F(SymListings, MembersOfTagsAndStructures) {
    char name[SYM_NAME_MAX], tag[SYM_NAME_MAX];
    uint32_t type = 0, size = 0, addr = 0, bit = 0;
    uint8_t cls = 0;
    uint16_t dims[4];
    // For an enum variable the members are the enum's values, each with the size of the enum.
    ASSERT_EQ(SymGetMember(1, "l.c", "f", "shade", 0), 0u);
    for (const char* en : {"RED", "GREEN"}) {
        ASSERT_EQ(SymRetMember(name, &type, &cls, &size, tag), 0u);
        EXPECT_STREQ(name, en);
        EXPECT_EQ(type, 11u);
        EXPECT_EQ(cls, 16u);
        EXPECT_EQ(size, 2u);
        EXPECT_STREQ(tag, "-");
    }
    EXPECT_EQ(SymRetMember(name, &type, &cls, &size, tag), 0xB005u);
    ASSERT_EQ(SymGetMember(1, "l.c", "f", "s", 0), 0u);
    ASSERT_EQ(SymRetMember(name, &type, &cls, &size, tag), 0u);
    EXPECT_STREQ(name, "x");
    ASSERT_EQ(SymRetMember(name, &type, &cls, &size, tag), 0u);
    EXPECT_STREQ(name, "c");
    // The array member is listed as one item with its whole size, 2 chars.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(SymGetMember(1, "l.c", "f", "w", 0), 0xB005u);
    EXPECT_EQ(SymRetMember(name, &type, &cls, &size, tag), 0xB005u);

    // A structure reached through a pointer has its members named with an arrow instead of
    // "(*p).a"; other expressions get a dot and the member name. In fl, bit 35 lies in the third
    // 16-bit word, hence 0xFB36 + 4 = 0xFB3A.
    struct Case {
        const char* expr;
        std::vector<std::pair<std::string, uint32_t>> members;
    } cases[] = {
        {"*p", {{"p->a", 0xFC00}, {"p->b", 0xFC02}}},
        {"s", {{"s.x", 0xFB20}, {"s.c", 0xFB22}}},
        {"ps[1]", {{"ps[1].a", 0xFB44}, {"ps[1].b", 0xFB46}}},
        {"fl", {{"fl.v", 0xFB36}, {"fl.hi", 0xFB3A}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SymGetStruct(1, "l.c", "f", c.expr, 0), 0u) << c.expr;
        for (const auto& [want, wantAddr] : c.members) {
            ASSERT_EQ(SymRetStruct(name, &addr, &type, &cls, &size, &bit, dims, tag), 0u);
            EXPECT_EQ(name, want);
            EXPECT_EQ(addr, wantAddr) << want;
        }
        EXPECT_EQ(SymRetStruct(name, &addr, &type, &cls, &size, &bit, dims, tag), 0xB005u);
    }
    // The first fetch gives v and the second overwrites it with hi, so the check sees only the bit
    // field.
    ASSERT_EQ(SymGetStruct(1, "l.c", "f", "fl", 0), 0u);
    SymRetStruct(name, &addr, &type, &cls, &size, &bit, dims, tag);
    SymRetStruct(name, &addr, &type, &cls, &size, &bit, dims, tag);
    EXPECT_EQ(bit, 3u); // bit 35 of the structure: word 2, bit 3
    ASSERT_EQ(SymGetStruct(1, "l.c", "f", "s", 0), 0u);
    SymRetStruct(name, &addr, &type, &cls, &size, &bit, dims, tag);
    SymRetStruct(name, &addr, &type, &cls, &size, &bit, dims, tag);
    EXPECT_EQ(dims[0], 2u);
    // A zero ends the dimensions of an array with fewer than four.
    EXPECT_EQ(dims[1], 0u);
    EXPECT_EQ(SymGetStruct(1, "l.c", "f", "w", 0), 0xB005u);
    // SymGetMember accepts this enum variable, but SymGetStruct takes structures only.
    EXPECT_EQ(SymGetStruct(1, "l.c", "f", "shade", 0), 0xB005u);
}

TEST_F(SymListings, ArrayElementsOfTheFirstDimension) {
    char name[SYM_NAME_MAX];
    uint32_t type = 0, size = 0, addr = 0, bit = 0;
    uint8_t cls = 0;
    ASSERT_EQ(SymGetArray(1, "l.c", "f", "grid", 0), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(SymRetArray(name, &addr, &type, &cls, &size, &bit), 0u);
        EXPECT_EQ(std::string(name), "grid[" + std::to_string(i) + "]");
        EXPECT_EQ(addr, 0xFB00 + 8 * i);
        EXPECT_EQ(size, 8u);
        // A whole row is reported with type 0; an element of the one-dimensional s.c below does
        // carry its type.
        EXPECT_EQ(type, 0u);
    }
    EXPECT_EQ(SymRetArray(name, &addr, &type, &cls, &size, &bit), 0xB005u);
    ASSERT_EQ(SymGetArray(1, "l.c", "f", "s.c", 0), 0u);
    ASSERT_EQ(SymRetArray(name, &addr, &type, &cls, &size, &bit), 0u);
    ASSERT_EQ(SymRetArray(name, &addr, &type, &cls, &size, &bit), 0u);
    EXPECT_STREQ(name, "s.c[1]");
    EXPECT_EQ(addr, 0xFB23u);
    EXPECT_EQ(type & 0x3F, 2u); // char
    EXPECT_EQ(SymGetArray(1, "l.c", "f", "w", 0), 0xB005u);
    ASSERT_EQ(SymGetArray(1, "l.c", "f", "z", 0), 0u);
    // The empty array is found at the first fetch, not at the start, and the error also ends the
    // listing, as the next fetch shows.
    EXPECT_EQ(SymRetArray(name, &addr, &type, &cls, &size, &bit), 0xB00Au);
    EXPECT_EQ(SymRetArray(name, &addr, &type, &cls, &size, &bit), 0xB005u);
}

TEST_F(SymListings, AddressInformationTable) {
    struct Case {
        const char* expr;
        uint32_t rc;
        std::vector<std::pair<std::string, uint32_t>> items;
    } cases[] = {
        {"s", 0, {{"s.x", 0xFB20}, {"s.c[0]", 0xFB22}, {"s.c[1]", 0xFB23}}},
        {"*p", 0, {{"p->a", 0xFC00}, {"p->b", 0xFC02}}},
        {"ps", 0, {{"ps[0].a", 0xFB40}, {"ps[0].b", 0xFB42}, {"ps[1].a", 0xFB44},
                   {"ps[1].b", 0xFB46}}},
        {"p", 0, {{"p", 0xFB30}}},
        {"fl", 0, {{"fl.v", 0xFB36}, {"fl.hi", 0xFB3A}}},
        {"s(1:2)", 0xB008, {}},
        {"w(1:", 0xB008, {}},
        {"z", 0xB00A, {}},
        {"nosuch", 0xB005, {}},
    };
    // Unlike SymGetStruct, this listing goes down to single elements: s gives s.c[0] and s.c[1]
    // instead of s.c. It also refuses the empty array z at the start, where SymGetArray fails only
    // on the fetch.
    for (const Case& c : cases) {
        uint32_t rc = 0;
        const std::vector<Item> got = Adrinfo(c.expr, &rc);
        EXPECT_EQ(rc, c.rc) << c.expr;
        ASSERT_EQ(got.size(), c.items.size()) << c.expr;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.items[i].first) << c.expr;
            EXPECT_EQ(got[i].addr, c.items[i].second) << got[i].name;
        }
    }
    uint32_t rc = 0;
    std::vector<Item> got = Adrinfo("grid", &rc);
    ASSERT_EQ(got.size(), 12u);
    // The last index runs fastest: item 5 is row 1, column 1, at 0xFB00 + 5 * 2 = 0xFB0A.
    EXPECT_EQ(got[5].name, "grid[1][1]");
    EXPECT_EQ(got[5].addr, 0xFB0Au);
    EXPECT_EQ(got[5].size, 2u);
    EXPECT_NE(got[5].type, 0u);
    EXPECT_EQ(got[5].type >> 16, 0u); // the element type: no array fields left
    got = Adrinfo("fl", &rc);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bit, 3u);
    EXPECT_EQ(got[1].sclass, 18u);
    got = Adrinfo("w(2:5)", &rc);
    ASSERT_EQ(got.size(), 1u);
    // The size of a slice counts bits, both ends included: 2 to 5 makes 4. Bit 0x80 in the class
    // marks a slice of an ordinary variable.
    EXPECT_EQ(got[0].size, 4u);
    EXPECT_EQ(got[0].bit, 2u);
    EXPECT_EQ(got[0].sclass & 0x80, 0x80u);
    got = Adrinfo("fl.hi(1:2)", &rc); // a bit field's slice counts from its bit
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size, 2u);
    // hi starts at bit 3 of its word, so slice bit 1 is bit 4. The class stays that of a bit
    // field, without 0x80.
    EXPECT_EQ(got[0].bit, 4u);
    EXPECT_EQ(got[0].sclass, 18u);
}

// Both calls give a slice the same size, bit and class; a start above bit
// 255, counted from a bit field's own bit too, gives bit 255.
TEST_F(SymListings, SliceBitsAgreeWithAdvancedInformation) {
    struct Case {
        const char* expr;
        uint32_t size, bit;
        bool field;
    };
    // For fl.hi the limit is reached early: 3 + 252 is exactly 255, while 3 + 253 is 256 and is
    // held at 255. The size is not affected by the limit.
    const Case cases[] = {
        {"w(2:5)", 4, 2, false},          {"w(255:256)", 2, 255, false},
        {"w(300:301)", 2, 255, false},    {"fl.hi(1:2)", 2, 4, true},
        {"fl.hi(252:252)", 1, 255, true}, {"fl.hi(253:254)", 2, 255, true},
        {"fl.hi(300:301)", 2, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        uint32_t rc = 1;
        const std::vector<Item> got = Adrinfo(c.expr, &rc);
        ASSERT_EQ(rc, 0u);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size, c.size);
        EXPECT_EQ(got[0].bit, c.bit);
        // For an ordinary variable the class is compared with itself plus 0x80, which holds only
        // if that bit is already set.
        EXPECT_EQ(got[0].sclass, c.field ? 18u : got[0].sclass | 0x80u);
        ASSERT_EQ(SymGetAdvinfo(1, "l.c", "f", c.expr, 0), 0u);
        char name[SYM_NAME_MAX];
        uint32_t addr = 0, type = 0, size = 0, bit = 0;
        uint8_t cls = 0;
        uint16_t dims[4];
        ASSERT_EQ(SymRetAdvinfo(name, &addr, &type, &cls, &size, &bit, dims), 0u);
        EXPECT_EQ(addr, got[0].addr);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(bit, c.bit);
        EXPECT_EQ(cls, got[0].sclass);
    }
}

TEST_F(SymListings, PendingItemsGoWithInterruptsFreeAndReset) {
    char name[SYM_NAME_MAX];
    uint32_t addr = 0, type = 0, size = 0, bit = 0;
    uint8_t cls = 0;
    ASSERT_EQ(SymGetAdrinfo(1, "l.c", "f", "s", 0), 0u);
    CmnSetInterrupt();
    EXPECT_EQ(SymRetAdrinfo(name, &addr, &type, &cls, &size, &bit), 0xFFFFFFFFu);
    CmnResetInterrupt();
    // The interrupt drops the remaining items, so clearing it does not resume the listing.
    EXPECT_EQ(SymRetAdrinfo(name, &addr, &type, &cls, &size, &bit), 0xB005u);
    ASSERT_EQ(SymGetAdrinfo(1, "l.c", "f", "s", 0), 0u);
    SymFreeAdrinfo();
    EXPECT_EQ(SymRetAdrinfo(name, &addr, &type, &cls, &size, &bit), 0xB005u);
    ASSERT_EQ(SymGetAdrinfo(1, "l.c", "f", "s", 0), 0u);
    const uint32_t one = 1;
    // Resets program 1 alone, given as a count and a list of numbers. It comes last because the
    // program is no longer available to the listings afterwards.
    ASSERT_EQ(SymReset(1, &one), 0u);
    EXPECT_EQ(SymRetAdrinfo(name, &addr, &type, &cls, &size, &bit), 0xB005u);
}

TEST_F(SymListings, LongNamesAreCutAtTheBuffer) {
    // The expression is at the limit; with its member the name is longer.
    const std::string expr = "s" + std::string(2046, ' ');
    // The 16 extra bytes are a guard: the '#' just behind the name buffer must survive the call.
    std::vector<char> buf(SYM_NAME_MAX + 16, '#');
    uint32_t addr = 0, type = 0, size = 0, bit = 0;
    uint8_t cls = 0;
    uint16_t dims[4];
    ASSERT_EQ(SymGetAdrinfo(1, "l.c", "f", expr.c_str(), 0), 0u);
    ASSERT_EQ(SymRetAdrinfo(buf.data(), &addr, &type, &cls, &size, &bit), 0u);
    // The cut name and its terminating zero fill the buffer exactly.
    EXPECT_EQ(strlen(buf.data()), size_t(SYM_NAME_MAX - 1));
    EXPECT_EQ(buf[SYM_NAME_MAX], '#');
    // Refilled so that the name left by the first call cannot satisfy the checks on the second.
    std::fill(buf.begin(), buf.end(), '#');
    ASSERT_EQ(SymGetStruct(1, "l.c", "f", expr.c_str(), 0), 0u);
    ASSERT_EQ(SymRetStruct(buf.data(), &addr, &type, &cls, &size, &bit, dims, nullptr), 0u);
    EXPECT_EQ(strlen(buf.data()), size_t(SYM_NAME_MAX - 1));
    EXPECT_EQ(buf[SYM_NAME_MAX], '#');
}

} // namespace
