/*
 * Exercises the handle list and the memory-map areas kept in it, from single nodes up to a running
 * session. Areas are written in the short form Ar, turned into confMapArea by mk, and read back
 * from the list as Ar for comparison. The MapList fixture owns one list and compares the local
 * allocation count before and after each test, so a node left behind fails the test. Failed
 * allocations are provoked through seam47FailAllocAfter, which the fixture switches off again. The
 * plain tests cover list primitives, address text, clipping and the connect record, and the last
 * test sends areas to the kernel and reads them back.
 */
#include "config/confmap.h"
#include "config/confrec.h"
#include "config/seam47.h"
#include "hlst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Leaves out kind, reqStart and reqEnd, so a comparison through Ar does not see them. The clip
// tests check those separately.
struct Ar {
    uint16_t flags;
    uint16_t attr;
    uint32_t start, end;
};

// Zeroing first matters: reqStart and reqEnd begin as 0, and the clip tests expect them to stay 0
// when nothing is cut.
confMapArea mk(const Ar& a) {
    confMapArea m{};
    m.kind = 1;
    m.flags = a.flags;
    m.attribute = a.attr;
    m.start = a.start;
    m.end = a.end;
    return m;
}

class MapList : public ::testing::Test {
  protected:
    HLST list = 0;
    int before = 0;
    void SetUp() override {
        confResetSequence();
        // Taken before the first area is added, so the difference in TearDown covers exactly the
        // nodes of this test.
        before = guiLocalCount();
    }
    void TearDown() override {
        // The list must go before the count is compared, or its own live nodes would look like a
        // leak.
        hlstFreeAll(&list);
        EXPECT_EQ(guiLocalCount(), before);
        // The failure setting is shared between tests. Without this reset, one armed here could
        // hit the next test's allocations.
        seam47FailAllocAfter(-1);
    }
    void add(const Ar& a) {
        confMapArea m = mk(a);
        // The result is dropped on purpose of the helper's use: a failed add shows up as an
        // unchanged list in areas().
        confAddArea(&m, &list);
    }
    std::vector<Ar> areas() const {
        std::vector<Ar> out;
        confMapArea a{};
        // A nonzero result marks the end of the list, so the areas come out in list order without
        // asking for the count first.
        for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
            out.push_back({a.flags, a.attribute, a.start, a.end});
        return out;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : confDisplayEntries(list))
            out.push_back(confEntryText(e));
        return out;
    }
};

// Must stay in the namespace of Ar, where argument-dependent lookup finds it when vectors of Ar
// are compared. The same holds for PrintTo, which gtest looks up that way.
bool operator==(const Ar& a, const Ar& b) {
    return a.flags == b.flags && a.attr == b.attr && a.start == b.start && a.end == b.end;
}
void PrintTo(const Ar& a, std::ostream* os) {
    *os << "{" << a.flags << "," << a.attr << "," << std::hex << a.start << "-" << a.end << "}";
}

constexpr uint16_t T = CONF_ATTR_TARGET, R = CONF_ATTR_EMROM;

} // namespace

TEST(Hlst, KeysOrderCopySortAndRemove) {
    HLST list = 0, node = 0;
    const int before = guiLocalCount();
    // Each payload is ten times its key, so a later check can tell that the data moved along with
    // the key. The order 5, -1, 3 is sorted neither as signed nor as unsigned numbers.
    for (int32_t k : {5, -1, 3}) {
        ASSERT_EQ(hlstAppendNew(&list, 12, k, &node), 0);
        *static_cast<int32_t*>(hlstLockData(node)) = k * 10;
        hlstUnlock(node);
    }
    // Adding a key that exists gives 1 and clears the handle, while hlstGetOrAdd answers 0 with
    // the existing node, whose payload is still 30.
    EXPECT_EQ(hlstAdd(&list, 12, 3, &node), 1);
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(hlstGetOrAdd(&list, 12, 3, &node), 0);
    EXPECT_EQ(node, hlstFind(list, 3));
    EXPECT_EQ(*static_cast<int32_t*>(hlstLockData(node)), 30);
    hlstUnlock(node);
    EXPECT_EQ(hlstCount(list), 3);
    EXPECT_EQ(hlstGetKey(hlstNth(list, 1)), -1);
    // Three nodes have the indexes 0 to 2, so index 3 is the first one past the end and gives the
    // null handle.
    EXPECT_EQ(hlstNth(list, 3), 0u);

    HLST copy = hlstCopy(list, 12);
    // Sorting can change the first node, here from key 5 to key 3, which is why the list variable
    // is passed by address.
    ASSERT_EQ(hlstSort(&copy, nullptr), 0);
    // Unsigned keys: -1 sorts last.
    std::vector<int32_t> keys;
    for (HLST h = copy; h; h = hlstNext(h))
        keys.push_back(hlstGetKey(h));
    EXPECT_EQ(keys, (std::vector<int32_t>{3, 5, -1}));
    EXPECT_EQ(*static_cast<int32_t*>(hlstLockData(copy)), 30);
    hlstUnlock(copy);

    EXPECT_EQ(hlstRemove(&list, 5), 0);
    // The second removal finds no such key and answers 32. The head is then -1, which also shows
    // that sorting the copy left the original order alone.
    EXPECT_EQ(hlstRemove(&list, 5), 32);
    EXPECT_EQ(hlstGetKey(list), -1);
    hlstFreeAll(&list);
    hlstFreeAll(&copy);
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(guiLocalCount(), before);
}

TEST(Hlst, OutOfMemoryLeavesNoHalfList) {
    HLST list = 0, node = 0;
    const int before = guiLocalCount();
    hlstAppendNew(&list, 8, 1, &node);
    hlstAppendNew(&list, 8, 2, &node);
    // With 0 the very next allocation fails. The append must then also clear node, which still
    // holds the handle of the second node.
    seam47FailAllocAfter(0);
    EXPECT_EQ(hlstAppendNew(&list, 8, 3, &node), 16);
    EXPECT_EQ(node, 0u);
    // With 1 the failure comes one allocation later, when the copy may already own memory. The
    // count check at the end shows that it gave this back.
    seam47FailAllocAfter(1);
    EXPECT_EQ(hlstCopy(list, 8), 0u);
    EXPECT_EQ(hlstCount(list), 2);
    hlstFreeAll(&list);
    EXPECT_EQ(guiLocalCount(), before);
}

TEST_F(MapList, NeighboursMergeOnOneLineAndDeleteTogether) {
    add({0, T, 0x8000, 0x8FFF});
    add({0, T, 0x9000, 0x9FFF});
    // An area added directly above an equal one stays a node of its own: 0x8FFF + 1 = 0x9000 joins
    // them in the display line only.
    EXPECT_EQ(areas().size(), 2u);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Target        8000 - 9FFF"}));
    // The index counts display entries, not nodes, so deleting entry 0 removes both areas and
    // leaves the null list. The next delete has nothing to find and answers false.
    EXPECT_TRUE(confDeleteEntry(&list, 0));
    EXPECT_EQ(list, 0u);
    EXPECT_FALSE(confDeleteEntry(&list, 0));
}

TEST_F(MapList, OverlapRules) {
    // The order in adds matters, because where two areas overlap the later one wins. The order in
    // want is the list's: by address, with the stack at the end.
    struct Case {
        const char* name;
        std::vector<Ar> adds;
        std::vector<Ar> want;
    };
    // Bounds are inclusive, so a cut ends one below the new area and resumes one above it:
    // 0x8800-0x88FF inside 0x8000-0x8FFF leaves 0x8000-0x87FF and 0x8900-0x8FFF. With equal
    // attributes the areas unite instead: 0x8F00-0x9FFF added to 0x8000-0x8FFF gives
    // 0x8000-0x9FFF.
    const std::vector<Case> cases = {
        {"inside splits", {{0, T, 0x8000, 0x8FFF}, {0, R, 0x8800, 0x88FF}},
         {{0, T, 0x8000, 0x87FF}, {0, R, 0x8800, 0x88FF}, {0, T, 0x8900, 0x8FFF}}},
        {"start on last address cuts the end", {{0, T, 0x8000, 0x8FFF}, {0, R, 0x8FFF, 0x90FF}},
         {{0, T, 0x8000, 0x8FFE}, {0, R, 0x8FFF, 0x90FF}}},
        {"end inside cuts the start", {{0, T, 0x8000, 0x8FFF}, {0, R, 0x7000, 0x80FF}},
         {{0, R, 0x7000, 0x80FF}, {0, T, 0x8100, 0x8FFF}}},
        {"cover removes", {{0, T, 0x8000, 0x80FF}, {0, T, 0x8200, 0x82FF}, {0, R, 0x7000, 0x9000}},
         {{0, R, 0x7000, 0x9000}}},
        {"equal absorbs", {{0, T, 0x8000, 0x8FFF}, {0, T, 0x8100, 0x81FF}, {0, T, 0x8F00, 0x9FFF}},
         {{0, T, 0x8000, 0x9FFF}}},
        {"adjacent below joins", {{0, T, 0x8000, 0x8FFF}, {0, T, 0x7000, 0x7FFF}},
         {{0, T, 0x7000, 0x8FFF}}},
        {"bridge joins both", {{0, T, 0x1000, 0x1FFF}, {0, T, 0x3000, 0x3FFF}, {0, T, 0x2000, 0x2FFF}},
         {{0, T, 0x1000, 0x3FFF}}},
        {"protect takes the ROM attribute",
         {{0, R, 0x4000, 0x7FFF}, {CONF_FLAG_PROTECT, 0, 0x5000, 0x50FF}},
         {{0, R, 0x4000, 0x4FFF}, {CONF_FLAG_PROTECT, R, 0x5000, 0x50FF}, {0, R, 0x5100, 0x7FFF}}},
        {"protect outside areas keeps 0", {{0, T, 0x4000, 0x4FFF}, {CONF_FLAG_PROTECT, 0, 0x6000, 0x60FF}},
         {{0, T, 0x4000, 0x4FFF}, {CONF_FLAG_PROTECT, 0, 0x6000, 0x60FF}}},
        {"second stack replaces, stack last",
         {{CONF_FLAG_STACK, 0, 0x0100, 0x01FF}, {0, T, 0x8000, 0x8FFF}, {CONF_FLAG_STACK, 0, 0x0200, 0x02FF}},
         {{0, T, 0x8000, 0x8FFF}, {CONF_FLAG_STACK, 0, 0x0200, 0x02FF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty list, or the areas of the case before would take part in its
        // merging. The last case's list is left to TearDown.
        hlstFreeAll(&list);
        for (const Ar& a : c.adds)
            add(a);
        EXPECT_EQ(areas(), c.want);
    }
}

TEST_F(MapList, DeleteTakesStackAndProtectInsideAndKeepsOthers) {
    add({0, R, 0x4000, 0x7FFF});
    add({CONF_FLAG_PROTECT, 0, 0x5000, 0x50FF});
    // Unlike the protect area, the stack does not split the ROM around it: 5100 - 7FFF stays one
    // line, and the stack is listed last although its address is lower than the target's.
    add({CONF_FLAG_STACK, 0, 0x6000, 0x60FF});
    add({0, T, 0x9000, 0x9FFF});
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Emulation ROM 4000 - 4FFF", "I/O Protect   5000 - 50FF",
                           "Emulation ROM 5100 - 7FFF", "Target        9000 - 9FFF",
                           "Stack         6000 - 60FF"}));
    // Entry 2 is the ROM at 5100 - 7FFF. The stack at 6000 - 60FF lies inside and goes with it,
    // while the protect area at 5000 - 50FF lies outside and stays.
    ASSERT_TRUE(confDeleteEntry(&list, 2));
    EXPECT_EQ(areas(), (std::vector<Ar>{{0, R, 0x4000, 0x4FFF},
                                        {CONF_FLAG_PROTECT, R, 0x5000, 0x50FF},
                                        {0, T, 0x9000, 0x9FFF}}));
}

TEST_F(MapList, AddFailsQuietlyOutOfMemory) {
    add({0, T, 0x8000, 0x8FFF});
    seam47FailAllocAfter(0);
    add({0, R, 0xA000, 0xAFFF});
    EXPECT_EQ(areas(), (std::vector<Ar>{{0, T, 0x8000, 0x8FFF}}));
}

TEST(MapText, AddressEdits) {
    // The text is read as hexadecimal after leading blanks and ends at the first other character,
    // so " 8fZZ" gives 0x8F. A 0x prefix passes when the value is zero but not in "0x10".
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},       {"0x00", true, 0},     {"0x0", true, 0},     {"  00", true, 0},
        {"x0", false, 0},     {"00x0", false, 0},    {"", false, 0},       {"  ", false, 0},
        {"8000", true, 0x8000}, {" 8fZZ", true, 0x8F}, {"0x10", false, 0},  {"G", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no case expects reveals a parse that reports success without storing
        // a result.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(confParseAddrText(c.text, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST_F(MapList, ProjectLinesRoundTrip) {
    add({0, T, 0x8000, 0x8FFF});
    add({CONF_FLAG_PROTECT, 0, 0x1000, 0x10FF});
    add({CONF_FLAG_STACK, 0, 0xFE00, 0xFEFF});
    std::vector<std::string> text;
    confMapArea a{};
    for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
        text.push_back(confMapLineText(a));
    EXPECT_EQ(text, (std::vector<std::string>{"I/O Protect  =1000 - 10FF", "Target       =8000 - 8FFF",
                                              "Stack        =FE00 - FEFF"}));
    HLST back = 0;
    for (const auto& t : text)
        EXPECT_TRUE(confReadMapLine(t.c_str(), &back));
    // The written lines pad the name to 13 characters before the equals sign. Here it follows the
    // 6 letters of Target directly, and the line is refused.
    EXPECT_FALSE(confReadMapLine("Target=8000 - 8FFF", &back));
    // This name fills the 13 characters by itself and is accepted although its case differs from
    // the display text. With no end given, the area is stored with end 0.
    EXPECT_TRUE(confReadMapLine("Emulation Rom=A000", &back));
    // areas() reads the fixture's list, so the lists trade places. The original then sits in back
    // and has to be freed here, the other one in TearDown.
    std::swap(list, back);
    EXPECT_EQ(areas(), (std::vector<Ar>{{CONF_FLAG_PROTECT, 0, 0x1000, 0x10FF},
                                        {0, T, 0x8000, 0x8FFF},
                                        {0, R, 0xA000, 0},
                                        {CONF_FLAG_STACK, 0, 0xFE00, 0xFEFF}}));
    hlstFreeAll(&back);
}

TEST(MapClip, AgainstTheChip) {
    // Device ROM own, extended range 0x1000-0xEFFFF, 1 KB high-speed RAM.
    const confChipLimits chip{0x1000, 0xEFFFF, 0x7FFF, true, 0, true, 0, 0x400};
    // An rc of 2 means that nothing usable is left, and out is then not compared. An empty second
    // stands for no second piece.
    struct Case {
        const char* name;
        confChipLimits chip;
        Ar in;
        int rc;
        Ar out;
        Ar second;
    };
    // The 0x400 bytes of RAM lower the last usable address from 0xFEFF to 0xFEFF - 0x400 = 0xFAFF,
    // and nothing up to 0xFFFF is usable either. So 0xF000-0x10FFF falls into 0xF000-0xFAFF and
    // 0x10000-0x10FFF. In the case with 16 as the ROM size, the start rises to 16 * 1024 = 0x4000.
    const Case cases[] = {
        {"fits", chip, {0, T, 0x8000, 0x8FFF}, 0, {0, T, 0x8000, 0x8FFF}, {}},
        {"below the range raised", chip, {0, T, 0x0000, 0x1FFF}, 0, {0, T, 0x1000, 0x1FFF}, {}},
        {"cut below the window", chip, {0, T, 0xF000, 0xFEFF}, 0, {0, T, 0xF000, 0xFAFF}, {}},
        {"above 0xFFFF gets a piece", chip, {0, T, 0xF000, 0x10FFF}, 0,
         {0, T, 0xF000, 0xFAFF}, {0, T, 0x10000, 0x10FFF}},
        {"inside the window moves up", chip, {0, T, 0xFC00, 0x10FFF}, 0, {0, T, 0x10000, 0x10FFF}, {}},
        {"inside the window only", chip, {0, T, 0xFC00, 0xFCFF}, 2, {}, {}},
        {"start above end", chip, {0, T, 0x9000, 0x8000}, 2, {}, {}},
        {"stack unchanged", chip, {CONF_FLAG_STACK, 0, 0x0000, 0xFFFF}, 0, {CONF_FLAG_STACK, 0, 0, 0xFFFF}, {}},
        {"no range with own ROM", {0, 0, 0x7FFF, true, 0, true, 0, 0}, {0, T, 0x8000, 0x8FFF}, 2, {}, {}},
        {"no range: up to the ROM end from the ROM size", {0, 0, 0x7FFF, false, 16, true, 0, 0},
         {0, T, 0x2000, 0x9000}, 0, {0, T, 0x4000, 0x7FFF}, {}},
        {"expansion RAM lowers the end", {0x1000, 0xEFFFF, 0, true, 0, false, 0x800, 0},
         {0, T, 0xE000, 0xFFFF}, 0, {0, T, 0xE000, 0xF000}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confMapArea a = mk(c.in), second{};
        EXPECT_EQ(confClipAreaTo(c.chip, &a, &second), c.rc);
        if (c.rc) continue;
        EXPECT_EQ((Ar{a.flags, a.attribute, a.start, a.end}), c.out);
        // One moved bound is enough to store both requested ones: 0x0000-0x1FFF raised to 0x1000
        // keeps 0 and 0x1FFF as the request. An untouched area keeps both fields at 0.
        bool changed = c.in.start != c.out.start || c.in.end != c.out.end;
        EXPECT_EQ(a.reqStart, changed ? c.in.start : 0u);
        EXPECT_EQ(a.reqEnd, changed ? c.in.end : 0u);
        // An expected second piece is told by its attribute, which is nonzero in the table.
        // Otherwise kind must still be the 0 it was initialised with.
        if (c.second.attr) {
            EXPECT_EQ((Ar{second.flags, second.attribute, second.start, second.end}), c.second);
        } else {
            EXPECT_EQ(second.kind, 0);
        }
    }
}

TEST(MapClip, ReclipStartsFromTheRequestedRange) {
    confChipLimits chip{0x1000, 0xEFFFF, 0, true, 0, true, 0, 0x400};
    confMapArea a = mk({0, T, 0xF000, 0xFEFF});
    ASSERT_EQ(confClipAreaTo(chip, &a, nullptr), 0);
    EXPECT_EQ(a.end, 0xFAFFu);
    // Without this RAM the full range fits again. The second clip has to start from the stored
    // request 0xF000-0xFEFF, since starting from the cut end would stay at 0xFAFF. Once nothing is
    // cut, the request is cleared.
    chip.hsRam = 0;
    ASSERT_EQ(confClipAreaTo(chip, &a, nullptr), 0);
    EXPECT_EQ(a.end, 0xFEFFu);
    EXPECT_EQ(a.reqStart, 0u);
    EXPECT_EQ(a.reqEnd, 0u);
}

TEST(ConnectRec, TargetFlagAndFields) {
    const confMapArea rom = mk({0, R, 0x8000, 0x8FFF}), target = mk({0, T, 0x9000, 0x9FFF});
    const confMapArea both[] = {rom, target};
    // The flag is wanted when either source is 1, when atConnect is set, or when a target area is
    // among those passed. A source of 2 does not count, and areas = 1 passes the ROM area alone.
    struct Case {
        uint16_t mainSrc, subSrc;
        uint8_t atConnect;
        int areas; // of BOTH
        uint32_t want;
    } cases[] = {
        {0, 0, 0, 1, 0}, {2, 2, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}, {0, 0, 0, 2, 1},
    };
    for (const Case& c : cases) {
        confConnectSource src{"df0148", "/dev/df0148.zjq", 1, 1, c.atConnect, 0, c.mainSrc, c.subSrc,
                              1, 0, 0xBFFE, 3, both, c.areas};
        confConnectRec rec;
        // With 0x55 in every byte, a field that the fill leaves out cannot pass for a zero.
        std::memset(&rec, 0x55, sizeof rec);
        confFillConnectRec(src, &rec);
        EXPECT_EQ(rec.targetUsed, c.want) << c.mainSrc << c.subSrc << int(c.atConnect) << c.areas;
        // Raw offsets pin down the layout itself, which a check through the member names would not
        // notice changing. The word at 782 is stored low byte first: 0xFE, then 0xBF.
        const auto* b = reinterpret_cast<const uint8_t*>(&rec);
        EXPECT_STREQ(rec.chip, "df0148");
        EXPECT_EQ(b[261], 0);
        EXPECT_EQ(b[518] | b[519], 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(b + 524), "/dev/df0148.zjq");
        EXPECT_EQ(b[782] | b[783] << 8, 0xBFFE);
        EXPECT_EQ(b[784], 3);
    }
    // A device-file path longer than the field is left out, not cut.
    const std::string longPath(300, 'a');
    // The path starts at byte 524 and the next field checked is at 782, which leaves at most 258
    // bytes, too few for 300 characters.
    confConnectSource src{"df0148", longPath.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0};
    confConnectRec rec;
    confFillConnectRec(src, &rec);
    EXPECT_STREQ(rec.devFile, "");
}

#include "fake_link.h"

namespace {

using MapSession = Started;

// The internal RAM's first 0x80 bytes in the kernel's map.
bool ramStart(uint32_t* first) {
    MapEntry e{};
    // Entries are numbered from 1, and a nonzero result ends the walk. When no entry matches,
    // *first is not written.
    for (uint16_t i = 1; CfgGetMap(i, &e) == 0; ++i)
        if (e.memClass == 0x100) {
            *first = e.first;
            return true;
        }
    return false;
}

} // namespace

TEST_F(MapSession, StackAppliedReadBackAndEveryCallMadeAfterAFailure) {
    ASSERT_TRUE(start());
    EXPECT_EQ(confResetAreas(), 0);
    uint32_t ram = 0;
    ASSERT_TRUE(ramStart(&ram));
    const confMapArea stack = mk({CONF_FLAG_STACK, 0, ram, ram + 0x7F});
    EXPECT_EQ(confApplyAreaArray(&stack, 1), 0);
    HLST list = 0;
    EXPECT_EQ(confReadKernelMap(&list), 0);
    confMapArea back{};
    // The stack is kept at the end of the list, so the last index is the one to read.
    ASSERT_EQ(confGetArea(list, hlstCount(list) - 1, &back), 0);
    EXPECT_EQ(back.flags, CONF_FLAG_STACK);
    EXPECT_EQ(back.start, ram);
    EXPECT_EQ(back.end, ram + 0x7F);
    hlstFreeAll(&list);

    // A refused stack area: the protect call is still made, the first
    // error is the answer.
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_stkmapping", 0x300, 1);
    // The protect range begins right after the stack's 0x80 bytes, so the two do not touch and the
    // second can succeed without the first.
    const confMapArea two[] = {stack, mk({CONF_FLAG_PROTECT, 0, ram + 0x80, ram + 0xFF})};
    EXPECT_EQ(confApplyAreaArray(two, 2), 0x300);
    EXPECT_EQ(confReadKernelMap(&list), 0);
    bool protect = false;
    confMapArea a{};
    // The kernel's map may hold other areas too, so the test looks for one with exactly these
    // bounds instead of comparing the whole list.
    for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
        protect |= (a.flags & CONF_FLAG_PROTECT) && a.start == ram + 0x80 && a.end == ram + 0xFF;
    EXPECT_TRUE(protect);
    hlstFreeAll(&list);
}
