/*
 * Checks the area map with its texts and chip limits, the handle list beneath it, and the connect
 * record, ID code, clock sources, device sizes and target info. The map tests mostly run on
 * AreaList, which keeps one list handle, adds areas to it and reads them back as values through
 * areas() or as display text through lines(). Its teardown frees that handle and compares the
 * allocation count with the one taken at set-up, so a second list made by a test has to be freed
 * in the test. One test runs in a started session against the fake driver, and several others
 * leave traces in temporary files or registry keys, so they clear old state before they check.
 */
#include "conf_test_util.h"
#include "config/confclock.h"
#include "config/confid.h"
#include "config/confmap.h"
#include "config/confquery.h"
#include "config/confrec.h"
#include "config/conftarget.h"
#include "prjkeys.h"
#include "session/connect.h"
#include "util/hlst.h"
#include "util/lmem.h"
#include "util/utl.h"

#include <mvxerr.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Teardown frees whatever handle `list` holds at that moment. A test may therefore swap in another
// list, provided it frees the one it swapped out.
class AreaList : public ::testing::Test {
  protected:
    HLST list = 0;
    int before = 0;
    void SetUp() override {
        confResetSequence();
        before = guiLocalCount();
    }
    // The list goes first, since its nodes are part of the count. The count is an EXPECT, so the
    // last line still runs after a mismatch and a failure setting made by one test does not reach
    // the next.
    void TearDown() override {
        hlstFreeAll(&list);
        EXPECT_EQ(guiLocalCount(), before);
        lmemFailAllocAfter(-1);
    }
    // A failed add is not reported here; the caller sees it from areas(). The out-of-memory test
    // relies on that.
    void add(const MapAr& a) {
        confMapArea m = mapArea(a);
        confAddArea(&m, &list);
    }
    // Counts up from 0 until confGetArea answers non-zero, so an empty list gives an empty vector.
    std::vector<MapAr> areas() const {
        std::vector<MapAr> out;
        confMapArea a{};
        for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
            out.push_back({a.flags, a.attribute, a.start, a.end});
        return out;
    }
    // May give fewer entries than areas(), because touching areas of one kind share a display
    // line: 8000-8FFF and 9000-9FFF show as 8000 - 9FFF.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : confDisplayEntries(list))
            out.push_back(confEntryText(e));
        return out;
    }
};

TEST(Hlst, KeysOrderCopySortAndRemove) {
    HLST list = 0, node = 0;
    const int before = guiLocalCount();
    // The nodes hold 50, -10 and 30 in that order. Data of ten times the key lets the later checks
    // tell whether a node kept its own data.
    for (int32_t k : {5, -1, 3}) {
        ASSERT_EQ(hlstAppendNew(&list, 12, k, &node), 0);
        *static_cast<int32_t*>(hlstLockData(node)) = k * 10;
        hlstUnlock(node);
    }
    // A key in use makes hlstAdd answer 1 and clear the node handle, whereas hlstGetOrAdd hands
    // back the existing node with its data, 30, untouched.
    EXPECT_EQ(hlstAdd(&list, 12, 3, &node), 1);
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(hlstGetOrAdd(&list, 12, 3, &node), 0);
    EXPECT_EQ(node, hlstFind(list, 3));
    EXPECT_EQ(*static_cast<int32_t*>(hlstLockData(node)), 30);
    hlstUnlock(node);
    EXPECT_EQ(hlstCount(list), 3);
    // New nodes go to the end, so the order is 5, -1, 3 and index 1 is the key -1. Index 3 is one
    // past the end and gives 0.
    EXPECT_EQ(hlstGetKey(hlstNth(list, 1)), -1);
    EXPECT_EQ(hlstNth(list, 3), 0u);

    // The copy is sorted, not the list itself. The list must still begin with 5 further down,
    // where removing 5 makes -1 the head.
    HLST copy = hlstCopy(list, 12);
    ASSERT_EQ(hlstSort(&copy, nullptr), 0);
    // Unsigned keys: -1 sorts last.
    std::vector<int32_t> keys;
    for (HLST h = copy; h; h = hlstNext(h))
        keys.push_back(hlstGetKey(h));
    EXPECT_EQ(keys, (std::vector<int32_t>{3, 5, -1}));
    // The head after sorting is key 3 and its data is 30, so the data moved along with the key.
    EXPECT_EQ(*static_cast<int32_t*>(hlstLockData(copy)), 30);
    hlstUnlock(copy);

    EXPECT_EQ(hlstRemove(&list, 5), 0);
    // The key is gone by now, and 32 is the answer for a key that is not found. Removing the head
    // also updated `list`, which the next line reads.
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
    // With 0 the very next allocation fails. The append then clears `node`, which still held the
    // handle of key 2.
    lmemFailAllocAfter(0);
    EXPECT_EQ(hlstAppendNew(&list, 8, 3, &node), 16);
    EXPECT_EQ(node, 0u);
    // One allocation succeeds before the failure, so the copy breaks off partway. The final count
    // shows that what it had made by then was released.
    lmemFailAllocAfter(1);
    EXPECT_EQ(hlstCopy(list, 8), 0u);
    EXPECT_EQ(hlstCount(list), 2);
    hlstFreeAll(&list);
    EXPECT_EQ(guiLocalCount(), before);
}

TEST_F(AreaList, NeighboursMergeOnOneLineAndDeleteTogether) {
    add({0, kTgt, 0x8000, 0x8FFF});
    add({0, kTgt, 0x9000, 0x9FFF});
    // Storage and display differ here: two areas are kept, but they touch at 8FFF/9000 and have
    // the same kind, so one line covers both.
    EXPECT_EQ(areas().size(), 2u);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Target        8000 - 9FFF"}));
    EXPECT_TRUE(confDeleteEntry(&list, 0));
    EXPECT_EQ(list, 0u);
    EXPECT_FALSE(confDeleteEntry(&list, 0));
}

TEST_F(AreaList, OverlapRules) {
    // `want` is in the order the list reports: by start address, with the stack area last wherever
    // it lies.
    struct Case {
        const char* name;
        std::vector<MapAr> adds;
        std::vector<MapAr> want;
    };
    // Both ends of a range belong to it. ROM 8800-88FF put into target 8000-8FFF leaves 8000-87FF
    // and 8900-8FFF. Areas of the same kind join when they overlap, so 8000-8FFF plus 8F00-9FFF
    // becomes 8000-9FFF, yet 7000-7FFF beside 8000-8FFF stays separate. A protect area cuts ROM
    // the same way but takes over its attribute, and a second stack area replaces the first.
    const std::vector<Case> cases = {
        {"inside splits", {{0, kTgt, 0x8000, 0x8FFF}, {0, kRom, 0x8800, 0x88FF}},
         {{0, kTgt, 0x8000, 0x87FF}, {0, kRom, 0x8800, 0x88FF}, {0, kTgt, 0x8900, 0x8FFF}}},
        {"start on last address cuts the end", {{0, kTgt, 0x8000, 0x8FFF}, {0, kRom, 0x8FFF, 0x90FF}},
         {{0, kTgt, 0x8000, 0x8FFE}, {0, kRom, 0x8FFF, 0x90FF}}},
        {"end inside cuts the start", {{0, kTgt, 0x8000, 0x8FFF}, {0, kRom, 0x7000, 0x80FF}},
         {{0, kRom, 0x7000, 0x80FF}, {0, kTgt, 0x8100, 0x8FFF}}},
        {"cover removes", {{0, kTgt, 0x8000, 0x80FF}, {0, kTgt, 0x8200, 0x82FF}, {0, kRom, 0x7000, 0x9000}},
         {{0, kRom, 0x7000, 0x9000}}},
        {"equal absorbs", {{0, kTgt, 0x8000, 0x8FFF}, {0, kTgt, 0x8100, 0x81FF}, {0, kTgt, 0x8F00, 0x9FFF}},
         {{0, kTgt, 0x8000, 0x9FFF}}},
        {"adjacent stays two", {{0, kTgt, 0x8000, 0x8FFF}, {0, kTgt, 0x7000, 0x7FFF}},
         {{0, kTgt, 0x7000, 0x7FFF}, {0, kTgt, 0x8000, 0x8FFF}}},
        {"overlap extends", {{0, kTgt, 0x1000, 0x1FFF}, {0, kTgt, 0x1800, 0x27FF}},
         {{0, kTgt, 0x1000, 0x27FF}}},
        {"protect takes the ROM attribute",
         {{0, kRom, 0x4000, 0x7FFF}, {CONF_FLAG_PROTECT, 0, 0x5000, 0x50FF}},
         {{0, kRom, 0x4000, 0x4FFF}, {CONF_FLAG_PROTECT, kRom, 0x5000, 0x50FF}, {0, kRom, 0x5100, 0x7FFF}}},
        {"protect outside areas keeps 0", {{0, kTgt, 0x4000, 0x4FFF}, {CONF_FLAG_PROTECT, 0, 0x6000, 0x60FF}},
         {{0, kTgt, 0x4000, 0x4FFF}, {CONF_FLAG_PROTECT, 0, 0x6000, 0x60FF}}},
        {"second stack replaces, stack last",
         {{CONF_FLAG_STACK, 0, 0x0100, 0x01FF}, {0, kTgt, 0x8000, 0x8FFF}, {CONF_FLAG_STACK, 0, 0x0200, 0x02FF}},
         {{0, kTgt, 0x8000, 0x8FFF}, {CONF_FLAG_STACK, 0, 0x0200, 0x02FF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's handle, so the areas of the case before have to go first.
        hlstFreeAll(&list);
        for (const MapAr& a : c.adds)
            add(a);
        EXPECT_EQ(areas(), c.want);
    }
}

TEST_F(AreaList, DeleteTakesStackAndProtectInsideAndKeepsOthers) {
    add({0, kRom, 0x4000, 0x7FFF});
    add({CONF_FLAG_PROTECT, 0, 0x5000, 0x50FF});
    add({CONF_FLAG_STACK, 0, 0x6000, 0x60FF});
    add({0, kTgt, 0x9000, 0x9FFF});
    // Protecting 5000-50FF split the ROM into two lines, and the stack comes last although 6000 is
    // below 9000.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Emulation ROM 4000 - 4FFF", "I/O Protect   5000 - 50FF",
                           "Emulation ROM 5100 - 7FFF", "Target        9000 - 9FFF",
                           "Stack         6000 - 60FF"}));
    ASSERT_TRUE(confDeleteEntry(&list, 2));
    EXPECT_EQ(areas(), (std::vector<MapAr>{{0, kRom, 0x4000, 0x4FFF},
                                        {CONF_FLAG_PROTECT, kRom, 0x5000, 0x50FF},
                                        {0, kTgt, 0x9000, 0x9FFF}}));
}

TEST_F(AreaList, AddFailsQuietlyOutOfMemory) {
    add({0, kTgt, 0x8000, 0x8FFF});
    // The ROM area needs a new node and gets none. The list must then be exactly what it was
    // before the add.
    lmemFailAllocAfter(0);
    add({0, kRom, 0xA000, 0xAFFF});
    EXPECT_EQ(areas(), (std::vector<MapAr>{{0, kTgt, 0x8000, 0x8FFF}}));
}

TEST(MapText, AddressEdits) {
    // Leading blanks are skipped and hex digits are read up to the first other character, so "
    // 8fZZ" gives 8F. Nine digits do not fit 32 bits and give FFFFFFFF. A 0x prefix passes when
    // zeros follow it, but 0x10 is refused, as are signs and blank text.
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},       {"0x00", true, 0},     {"0x0", true, 0},     {"  00", true, 0},
        {"x0", false, 0},     {"00x0", false, 0},    {"", false, 0},       {"  ", false, 0},
        {"8000", true, 0x8000}, {" 8fZZ", true, 0x8F}, {"0x10", false, 0},  {"G", false, 0},
        {"+10", false, 0},    {"-10", false, 0},     {" +0", false, 0},    {"123456789", true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no accepted case expects, so a success that left the output unwritten
        // would show.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(confParseAddrText(c.text, &v), c.ok);
        // For a refused text the output is left open, and `value` in those rows is just a filler.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST_F(AreaList, ProjectLinesRoundTrip) {
    add({0, kTgt, 0x8000, 0x8FFF});
    add({CONF_FLAG_PROTECT, 0, 0x1000, 0x10FF});
    add({CONF_FLAG_STACK, 0, 0xFE00, 0xFEFF});
    std::vector<std::string> text;
    confMapArea a{};
    for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
        text.push_back(confMapLineText(a));
    // Names are padded to 13 characters before the equals sign. The protect line comes first
    // because 1000 is the lowest start.
    EXPECT_EQ(text, (std::vector<std::string>{"I/O Protect  =1000 - 10FF", "Target       =8000 - 8FFF",
                                              "Stack        =FE00 - FEFF"}));
    HLST back = 0;
    for (const auto& t : text)
        EXPECT_TRUE(confReadMapLine(t.c_str(), &back));
    // The name needs its padding: bare Target is shorter than 13 characters and is refused.
    // Emulation Rom fills the 13 by itself, which is why it is accepted below, there without
    // blanks around the dash.
    EXPECT_FALSE(confReadMapLine("Target=8000 - 8FFF", &back));
    // No end reads 0: a reversed range is no area.
    EXPECT_FALSE(confReadMapLine("Emulation Rom=A000", &back));
    EXPECT_TRUE(confReadMapLine("Emulation Rom=A000-A0FF", &back));
    // areas() reads `list`, so the parsed list is swapped in. The original is then in `back` and
    // is freed at the end of the test, while teardown frees the parsed one.
    std::swap(list, back);
    EXPECT_EQ(areas(), (std::vector<MapAr>{{CONF_FLAG_PROTECT, 0, 0x1000, 0x10FF},
                                        {0, kTgt, 0x8000, 0x8FFF},
                                        {0, kRom, 0xA000, 0xA0FF},
                                        {CONF_FLAG_STACK, 0, 0xFE00, 0xFEFF}}));
    hlstFreeAll(&back);
}

TEST_F(AreaList, MappingSectionStopsAtTheFirstMissingIndex) {
    add({0, kTgt, 0x8000, 0x8FFF});
    add({CONF_FLAG_STACK, 0, 0xFE00, 0xFEFF});
    const char* dir = getenv("TMPDIR");
    prjKeyCtx ctx{};
    snprintf(ctx.path, sizeof ctx.path, "%s/mapping.prj", dir && *dir ? dir : "/tmp");
    ASSERT_EQ(confWriteMapSection(&ctx, list), 0);
    // The section holds a Count plus one key per area, numbered from 0, so two areas give Count=2
    // with the keys 0 and 1.
    EXPECT_EQ(GetPrivateProfileIntA("Mapping", "Count", 0, ctx.path), 2u);
    char v[64] = "";
    GetPrivateProfileStringA("Mapping", "0", "", v, sizeof v, ctx.path);
    EXPECT_STREQ(v, "Target       =8000 - 8FFF");
    // Count says more than there are: the reader ends at index 2.
    WritePrivateProfileStringA("Mapping", "Count", "5", ctx.path);
    // Leaves a gap at 2. If A000-AFFF turned up in the result, the reader would have stepped over
    // the gap.
    WritePrivateProfileStringA("Mapping", "3", "Target       =A000 - AFFF", ctx.path);
    HLST back = 0;
    ASSERT_EQ(confReadMapSection(&ctx, &back), 0);
    std::swap(list, back);
    EXPECT_EQ(areas(), (std::vector<MapAr>{{0, kTgt, 0x8000, 0x8FFF}, {CONF_FLAG_STACK, 0, 0xFE00, 0xFEFF}}));
    hlstFreeAll(&back);
}

TEST(MapClip, AgainstTheChip) {
    // Device ROM own, extended range 0x1000-0xEFFFF, 1 KB high-speed RAM.
    const confChipLimits chip{0x1000, 0xEFFFF, 0x7FFF, true, 0, true, 0, 0x400};
    // `rc` is 0 when a usable range is left and 2 when nothing is. An empty `second` means that no
    // piece above 0xFFFF is expected.
    struct Case {
        const char* name;
        confChipLimits chip;
        MapAr in;
        int rc;
        MapAr out;
        MapAr second;
    };
    // High-speed RAM of 0x400 bytes lowers the highest end below 64 KB from FEFF to FAFF.
    // F000-10FFF therefore splits into F000-FAFF and 10000-10FFF, FC00-10FFF keeps just the upper
    // part, and FC00-FCFF has nothing left. In the row with a ROM size of 16, 16 KB is 0x4000, so
    // 2000-9000 is cut to 4000-7FFF.
    const Case cases[] = {
        {"fits", chip, {0, kTgt, 0x8000, 0x8FFF}, 0, {0, kTgt, 0x8000, 0x8FFF}, {}},
        {"below the range raised", chip, {0, kTgt, 0x0000, 0x1FFF}, 0, {0, kTgt, 0x1000, 0x1FFF}, {}},
        {"cut below the window", chip, {0, kTgt, 0xF000, 0xFEFF}, 0, {0, kTgt, 0xF000, 0xFAFF}, {}},
        {"above 0xFFFF gets a piece", chip, {0, kTgt, 0xF000, 0x10FFF}, 0,
         {0, kTgt, 0xF000, 0xFAFF}, {0, kTgt, 0x10000, 0x10FFF}},
        {"inside the window moves up", chip, {0, kTgt, 0xFC00, 0x10FFF}, 0, {0, kTgt, 0x10000, 0x10FFF}, {}},
        {"inside the window only", chip, {0, kTgt, 0xFC00, 0xFCFF}, 2, {}, {}},
        {"start above end", chip, {0, kTgt, 0x9000, 0x8000}, 2, {}, {}},
        {"stack unchanged", chip, {CONF_FLAG_STACK, 0, 0x0000, 0xFFFF}, 0, {CONF_FLAG_STACK, 0, 0, 0xFFFF}, {}},
        {"no range with own ROM", {0, 0, 0x7FFF, true, 0, true, 0, 0}, {0, kTgt, 0x8000, 0x8FFF}, 2, {}, {}},
        {"no range: up to the ROM end from the ROM size", {0, 0, 0x7FFF, false, 16, true, 0, 0},
         {0, kTgt, 0x2000, 0x9000}, 0, {0, kTgt, 0x4000, 0x7FFF}, {}},
        {"expansion RAM lowers the end", {0x1000, 0xEFFFF, 0, true, 0, false, 0x800, 0},
         {0, kTgt, 0xE000, 0xFFFF}, 0, {0, kTgt, 0xE000, 0xF000}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confMapArea a = mapArea(c.in), second{};
        EXPECT_EQ(confClipAreaTo(c.chip, &a, &second), c.rc);
        // After a refusal the contents of the areas are not checked.
        if (c.rc) continue;
        EXPECT_EQ((MapAr{a.flags, a.attribute, a.start, a.end}), c.out);
        // Moving one end is enough to store both requested ends: F000-FEFF cut to FAFF keeps F000
        // and FEFF. An area that fitted as it was has 0 in both.
        bool changed = c.in.start != c.out.start || c.in.end != c.out.end;
        EXPECT_EQ(uint32_t(a.reqStart), changed ? c.in.start : 0u);
        EXPECT_EQ(uint32_t(a.reqEnd), changed ? c.in.end : 0u);
        if (c.second.attr) {
            EXPECT_EQ((MapAr{second.flags, second.attribute, second.start, second.end}), c.second);
        } else {
            EXPECT_EQ(uint16_t(second.kind), 0);
        }
    }
}

TEST(MapClip, ReclipStartsFromTheRequestedRange) {
    confChipLimits chip{0x1000, 0xEFFFF, 0, true, 0, true, 0, 0x400};
    confMapArea a = mapArea({0, kTgt, 0xF000, 0xFEFF});
    ASSERT_EQ(confClipAreaTo(chip, &a, nullptr), 0);
    EXPECT_EQ(uint32_t(a.end), 0xFAFFu);
    // Without the RAM the whole request fits. The second clip has to begin at the stored
    // F000-FEFF; starting from the cut range would leave the end at FAFF. Since nothing is cut
    // now, the stored request goes back to 0.
    chip.hsRam = 0;
    ASSERT_EQ(confClipAreaTo(chip, &a, nullptr), 0);
    EXPECT_EQ(uint32_t(a.end), 0xFEFFu);
    EXPECT_EQ(uint32_t(a.reqStart), 0u);
    EXPECT_EQ(uint32_t(a.reqEnd), 0u);
}

TEST(ConnectRec, TargetFlagAndFields) {
    const confMapArea rom = mapArea({0, kRom, 0x8000, 0x8FFF}), target = mapArea({0, kTgt, 0x9000, 0x9FFF});
    // ROM stands first, so a count of 1 passes ROM alone and a count of 2 adds the target area,
    // which by itself sets the flag.
    const confMapArea both[] = {rom, target};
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
        // Filled with 0x55 so that a byte the fill skips cannot pass for a zero. The checks on
        // bytes 261, 518 and 519 depend on this.
        std::memset(&rec, 0x55, sizeof rec);
        confFillConnectRec(src, &rec);
        EXPECT_EQ(rec.targetUsed, c.want) << c.mainSrc << c.subSrc << int(c.atConnect) << c.areas;
        // Fixed offsets are read because the byte layout itself is under test. 0xBFFE lies low
        // byte first at 782, and 258 bytes separate the device path at 524 from it, too few for
        // the 300 characters tried below.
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
    confConnectSource src{"df0148", longPath.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0};
    confConnectRec rec;
    confFillConnectRec(src, &rec);
    EXPECT_STREQ(rec.devFile, "");
}

TEST(ConfIdCode, BytesAndTheUserStore) {
    // Two digits make a byte. A character that is no hex digit counts as F, and so do the digits a
    // short text lacks: 12G4 gives 12 F4 and then FF. Lower case is read too, and characters after
    // the twentieth are ignored.
    const struct {
        const char* text;
        uint8_t want[10];
    } cases[] = {
        {"12G4", {0x12, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"5a3c1e7b9d2f4a6c8e0bEE", {0x5A, 0x3C, 0x1E, 0x7B, 0x9D, 0x2F, 0x4A, 0x6C, 0x8E, 0x0B}},
    };
    for (const auto& c : cases) {
        uint8_t out[10];
        confIdCodeToBytes(c.text, out);
        EXPECT_EQ(std::memcmp(out, c.want, 10), 0) << c.text;
    }
    // Room for 20 digits and the terminator. The old text shows that a read without a store
    // empties the buffer.
    char code[21] = "junk";
    unlink(idStorePath().c_str());
    EXPECT_EQ(confReadIdCode(code), 0);
    EXPECT_STREQ(code, "");
    ASSERT_EQ(confSaveIdCode("0123456789ABCDEF0123"), 1);
    EXPECT_EQ(confReadIdCode(code), 1);
    EXPECT_STREQ(code, "0123456789ABCDEF0123");
    unlink(idStorePath().c_str());
}

#include "tests/fake_link.h"

using MapSession = Started;

namespace {

// Counts over the whole call log, start-up included, so a caller compares with a count taken
// earlier.
int stackRequests(const Fake& fake) {
    int n = 0;
    for (const FakeCall& c : fake.calls())
        n += std::string(c.name) == "ex_stkmapping";
    return n;
}

} // namespace

// Without target memory the protect area is refused; the stack area after
// it is still sent (and refused by the on-chip-debug driver); the first
// error is the answer. The map read back has neither.
TEST_F(MapSession, EveryCallMadeAfterAFailureAndTheMapReadBack) {
    ASSERT_TRUE(start());
    EXPECT_EQ(confResetAreas(), 0);
    const int before = stackRequests(fake);
    const confMapArea two[] = {mapArea({CONF_FLAG_PROTECT, 0, 0xF400, 0xF4FF}),
                               mapArea({CONF_FLAG_STACK, 0, 0xF500, 0xF57F})};
    const uint16_t rc = confApplyAreaArray(two, 2);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, 2);
    // Exactly one request more: the second area went out although the first had been refused.
    EXPECT_EQ(stackRequests(fake), before + 1);
    HLST list = 0;
    EXPECT_EQ(confReadKernelMap(&list), 0);
    confMapArea a{};
    for (int i = 0; confGetArea(list, i, &a) == 0; ++i)
        EXPECT_FALSE(a.flags & (CONF_FLAG_PROTECT | CONF_FLAG_STACK));
    hlstFreeAll(&list);
    MapEntry e{};
    EXPECT_EQ(confCfgGetMap(1, &e), 0);
    EXPECT_EQ(confCfgGetMap(101, &e), kMapNoEntry);
    uint32_t bk[4] = {};
    uint8_t lastBank = 0;
    // The expected answer comes from the symbol call itself, as it depends on the session. The
    // area is active when that call succeeds and the last bank is not 0.
    const bool set = SymGetBkArea(&bk[0], &bk[1], &bk[2], &lastBank, &bk[3]) == 0 && lastBank != 0;
    EXPECT_EQ(confBreakAreaActive(), set ? 1 : 0);
}

TEST(TargetInfo, InitialValuesAndTheProjectChip) {
    const int before = guiLocalCount();
    char session[257] = "x", file[257] = "x";
    // No block yet: empty readers.
    EXPECT_EQ(confGetTargetInfo(), 0u);
    EXPECT_EQ(confGetPeriBreak(), 0);
    ASSERT_EQ(confCreateTargetInfo(), 0);
    ASSERT_EQ(confCreateTargetInfo(), 0); // the first one is freed
    EXPECT_EQ(guiLocalCount(), before + 1);
    EXPECT_EQ(confGetPeriBreak(), 1);
    EXPECT_EQ(confGetFailSafeMask(), 0xBFFE);
    // These two defaults go opposite ways: an on-chip-debug board starts connected with power-off
    // 0, other boards start unconnected with power-off 1.
    EXPECT_EQ(confGetTargetConnected(), appIsOcdBoard() ? 1 : 0);
    EXPECT_EQ(confGetPowerOff(), appIsOcdBoard() ? 0 : 1);
    EXPECT_EQ(confGetMonitorClock() | confGetUseBank() | confGetPortIndex() | confGetTargetAtConnect(), 0);
    // The chip name is written straight into the block, since the comparison below takes the
    // session's chip from there.
    auto* t = static_cast<confTargetInfo*>(guiLocalLock(confGetTargetInfo()));
    ASSERT_NE(t, nullptr);
    std::strcpy(t->chip, "3148");
    guiLocalUnlock(confGetTargetInfo());

    const char* dir = getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/chip.pri";
    const std::string tooLong = "zCX3148" + std::string(260, 'A');
    // The project's name needs the zCX prefix, in either case, and is returned without it. A bare
    // name, an absent key and a 267-character value all give an empty name and count as different.
    const struct {
        const char* value; // null: no key
        const char* file;
        int differs;
    } cases[] = {
        {tooLong.c_str(), "", 1},
        {"zCX3148", "3148", 0},
        {"ZCX3148", "3148", 0},
        // A long file name leaves the session's name whole.
        {"zCX3148ABCDEFGHIJKLMNOPQRSTUVWXYZ", "3148ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1},
        {"3148", "", 1},
        {nullptr, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        // The settings file is removed for each case; otherwise the last one, which has no key,
        // would still find the name written before it.
        unlink(path.c_str());
        if (c.value) WritePrivateProfileStringA("Configuration", "Chip", c.value, path.c_str());
        EXPECT_EQ(confProjectChipDiffers(session, file, path.c_str()), c.differs);
        EXPECT_STREQ(session, "3148");
        EXPECT_STREQ(file, c.file);
    }
    EXPECT_EQ(confFreeTargetInfo(), 0);
    EXPECT_EQ(guiLocalCount(), before);
    EXPECT_EQ(confGetChipName(session), 0);
    EXPECT_STREQ(session, "");
}

TEST(ConfClock, SourceRules) {
    constexpr uint32_t M = CONF_BOARD_MAIN_CLOCK, S = CONF_BOARD_SUB_CLOCK, P = CONF_BOARD_TARGET_POWER;
    // Requested 0 gives 0 on emulators. Otherwise a source without its board flag is 2; with the
    // flag it is 1 if both an external clock and target power exist, else 0. So flag M alone
    // without external clock gives main 0 and sub 2. Adapters keep this rule for sub, but their
    // main source ignores the request: 0 with flag M, 2 without.
    const struct {
        bool adapter;
        uint32_t flags;
        bool ext;
        int requested;
        uint16_t main, sub;
    } cases[] = {
        // Emulators.
        {false, 0, false, 0, 0, 0},
        {false, M | S | P, true, 1, 1, 1},
        {false, M | S | P, false, 1, 0, 0}, // no external clock
        {false, M | S, true, 1, 0, 0},      // no target power
        {false, 0, true, 1, 2, 2},
        {false, 0, true, 2, 2, 2},
        {false, M | S | P, true, 2, 1, 1},
        {false, M | S, true, 2, 0, 0},
        {false, M, false, 2, 0, 2},
        // Adapters: the main source follows the board only.
        {true, M | S | P, true, 1, 0, 1},
        {true, S | P, true, 0, 2, 0},
        {true, 0, false, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.adapter << " " << std::hex << c.flags << " " << c.ext << " "
                                          << c.requested);
        const confClockBoard b{c.adapter, c.flags, c.ext};
        EXPECT_EQ(confMainSource(c.requested, b), c.main);
        EXPECT_EQ(confSubSource(c.requested, b), c.sub);
    }
}

TEST(ConfClock, SizeTexts) {
    // Digits with at most one star at the end are taken. Blanks, signs and letters are refused,
    // and so is 9999999999, which exceeds 32 bits.
    const struct {
        const char* text;
        int ok;
        int32_t value;
    } cases[] = {
        {"48", 1, 48}, {"1024*", 1, 1024}, {"0", 1, 0}, {"", 0, 0}, {"*", 0, 0},
        {"12**", 0, 0}, {"1 2", 0, 0}, {"-4", 0, 0}, {"12a", 0, 0}, {"9999999999", 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that a refused text still writes 0 to the output.
        int32_t v = -1;
        EXPECT_EQ(confSizeText(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(TargetInfo, DeviceFilePathFromTheRegistry) {
    const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
    const char* tmp = getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/devdir";
    mkdir(dir.c_str(), 0700);
    // The ASSERT leaves just the lambda, not the test, and needs it to return void. The stored
    // length includes the terminator, as REG_SZ data should.
    auto setText = [](const std::string& key, const char* name, const char* value) {
        HKEY k{};
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
        RegCloseKey(k);
    };
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (root + "ZJQ0.DEV").c_str()); // no chips of other tests
    char out[MAX_PATH] = "x";
    confGetDevFilePath("3148", out);
    EXPECT_STREQ(out, ""); // no key at all
    // The path is put together from two places: the chip's value names the file, and Dev in the PM
    // key names another key whose Dir is the directory. A chip may be registered with the zCX
    // prefix or bare.
    setText(root + "ZJQ0.DEV", "zCX3148", "d3148.zjq");
    setText(root + "ZJQ0.DEV", "7777", "d7777.zjq");
    setText(root + "ZJQ0.PM", "Dev", "Common");
    setText(root + "Common", "Dir", dir.c_str());
    char moduleDir[MAX_PATH] = "";
    utlGetModuleDir(moduleDir);
    std::string beside = moduleDir;
    if (beside.back() != '/') beside += '/';
    // No device file in the directory yet: beside the program.
    confGetDevFilePath("3148", out);
    EXPECT_EQ(std::string(out), beside + "d3148.zjq");
    // An empty file is enough to make the directory win over the program's own.
    FILE* f = fopen((dir + "/d3148.zjq").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    confGetDevFilePath("3148", out);
    EXPECT_EQ(std::string(out), dir + "/d3148.zjq");
    // No d7777.zjq was created here. The directory is chosen once it holds a device file,
    // d3148.zjq in this case, so the path returned can name a file that does not exist.
    confGetDevFilePath("7777", out);
    EXPECT_EQ(std::string(out), dir + "/d7777.zjq");
    confGetDevFilePath("9999", out);
    EXPECT_STREQ(out, "");

    setText(root + "ZJQ0.DEV", "Directory", dir.c_str());
    setText(root + "ZJQ0.DEV", "zcx31ab", "d31ab.zjq");
    // Prefixes are cut in either case, the order is that of registration, and the Directory value
    // is not taken for a chip.
    EXPECT_EQ(confRegisteredChips(), (std::vector<std::string>{"3148", "7777", "31ab"}));
    // The full name has to match, ignoring case, and the registered spelling comes back: 31AB
    // gives 31ab, while the partial 31 gives nothing.
    const struct {
        const char* text;
        const char* chip;
    } cases[] = {{"3148", "3148"}, {"31AB", "31ab"}, {"31", ""}, {"Directory", ""}, {"ory", ""}, {"9999", ""}};
    for (const auto& c : cases) {
        confValidateChip(c.text, out);
        EXPECT_STREQ(out, c.chip) << c.text;
    }
}

TEST(TargetInfo, DeviceSizesInKbAndReadability) {
    const char* dev = MVX_DEVICE_AT("/df0148.zjq");
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    ASSERT_EQ(DevGetRomRamSize(dev, &rom, &ram, &bank, &xram), 0);
    uint32_t romKb = 9, ram2 = 9, bankKb = 9, xram2 = 9;
    EXPECT_EQ(confGetDeviceSizes(dev, &romKb, &ram2, &bankKb, &xram2), 0);
    // ROM and bank sizes are rounded up to whole KB, so 1025 bytes would count as 2. The two RAM
    // sizes stay in bytes.
    EXPECT_EQ(romKb, (rom + 1023) / 1024);
    EXPECT_EQ(bankKb, (bank + 1023) / 1024);
    EXPECT_EQ(ram2, ram);
    EXPECT_EQ(xram2, xram);
    EXPECT_EQ(confDevFileReadable(dev), 1);

    const char* missing = MVX_DEVICE_AT("/none.zjq");
    EXPECT_NE(confGetDeviceSizes(missing, &romKb, &ram2, &bankKb, &xram2), 0);
    // The variables still hold the sizes of the good device, so a zero here means that the failed
    // call cleared all four.
    EXPECT_EQ(romKb | ram2 | bankKb | xram2, 0u);
    EXPECT_EQ(confDevFileReadable(missing), 0);
    EXPECT_EQ(confDevFileReadable(""), 0);
}
