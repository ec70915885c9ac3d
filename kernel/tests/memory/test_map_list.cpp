// The memory map: the build from the sample chips, overlay sequences with
// the whole list checked after each step, in the emulator and adapter
// personalities, and the mapping requests that reach the driver.
#include "map_list.h"
#include "test_map_util.h"
#include "test_session_util.h"

#include <cstring>
#include <functional>

namespace {

// Drives the memory map through its Cfg calls and compares the complete entry list, byte for byte,
// with lists written out in the tables. A test starts a driver library with a sample chip, changes
// or queries the map, then reads it back through currentMap. What was sent to the driver is taken
// from the fake driver's call log, counted from its last clear. Map and log carry over from one
// call to the next within a test, so the order of the steps matters. This builder sets chipSel to
// 0, as the expected entries need.
MapEntry E(uint32_t f, uint32_t l, uint16_t type, uint16_t cls, uint16_t flags, uint16_t acc,
           uint16_t sub) {
    return MapEntry{f, l, type, cls, 0, flags, acc, sub};
}

// Prints chipSel too, although E leaves it 0, because sameEntry compares it and a difference there
// has to be visible in the failure text.
std::string show(const MapEntry& e) {
    char b[96];
    snprintf(b, sizeof b, "[%x-%x t=%x c=%x cs=%x f=%x a=%x s=%x]", e.first, e.last, e.memType,
             e.memClass, e.chipSel, e.mapFlags, e.accSize, e.subAttr);
    return b;
}

std::string showList(const std::vector<MapEntry>& v) {
    std::string s;
    for (const MapEntry& e : v)
        s += show(e) + "\n";
    return s;
}

// df0103 after the build.
const MapEntry kRom = E(0, 0x5FFF, 1, 1, 0, 1, 1);
// External space without a class. User areas are cut out of this entry, and they go back into it
// when they are removed.
const MapEntry kExt = E(0x6000, 0xFAFF, 4, 0, 0, 1, 0);
// RAM and registers share memType 2 and differ in class, 0x100 against 0x200, which keeps them two
// entries although they touch at 0xFEE0.
const MapEntry kRam = E(0xFB00, 0xFEDF, 2, 0x100, 0, 1, 1);
const MapEntry kReg = E(0xFEE0, 0xFEFF, 2, 0x200, 0, 1, 2);
const MapEntry kSfr = E(0xFF00, 0xFFFF, 0, 0x400, 0, 1, 2);

class MapList : public SessionTest {
  protected:
    // devPath is filled before start, which is handed only the library name.
    void startChip(const char* lib, const char* chip) {
        devPath = std::string(MVX_DEVICE_AT("/")) + chip;
        start(lib);
    }
    // The ExMapReq bytes of every ex_mapping since the last clear().
    std::vector<ExMapReq> mappings() const {
        std::vector<ExMapReq> out;
        const std::vector<FakeCall> all = fake->calls();
        auto data = fake->fn<fake_get_call_data_fn>("fake_get_call_data");
        // The index runs over the whole log, not over the new part, because data() takes that
        // absolute position. Starting at calls_seen skips what came before the last clear.
        for (size_t i = size_t(fake->calls_seen); i < all.size(); ++i) {
            if (strcmp(all[i].name, "ex_mapping") != 0) continue;
            ExMapReq r{};
            // The recorded size must match exactly, so a request of another length fails here and
            // is not compared as a partly zero record.
            EXPECT_EQ(data(int(i), reinterpret_cast<uint8_t*>(&r), sizeof r), int(sizeof r));
            out.push_back(r);
        }
        return out;
    }
};

// A byte comparison covers every field of the entry, including chipSel, which the tables never
// mention.
bool sameEntry(const MapEntry& a, const MapEntry& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

void expectMap(const std::vector<MapEntry>& want) {
    const std::vector<MapEntry> got = currentMap();
    // The size is compared first. If it differs, the loop does not run, so want[i] is never read
    // past its end.
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i)
        same = sameEntry(got[i], want[i]);
    EXPECT_TRUE(same) << "got\n" << showList(got) << "want\n" << showList(want);
}

// The expected maps cover the chip's space without a gap. Ranges with nothing in them appear as
// entries whose words are all zero, such as 0x10000-0xEFFFF of dr1021.
TEST_F(MapList, BuildOfEachSampleChip) {
    struct Case {
        const char* chip;
        std::vector<MapEntry> map;
    };
    const Case cases[] = {
        {"df0103.zjq", {kRom, kExt, kRam, kReg, kSfr}},
        // The internal ROM spans the bank window; two external ranges
        // joined by the device data follow it directly.
        {"df0148.zjq",
         {E(0, 0xBFFF, 1, 1, 0, 1, 1), E(0xC000, 0xEFFF, 4, 0, 0, 1, 0), E(0xF000, 0xF3FF, 0, 0, 0, 0, 0),
          E(0xF400, 0xFEDF, 2, 0x100, 0, 1, 1), E(0xFEE0, 0xFEFF, 2, 0x200, 0, 1, 2),
          E(0xFF00, 0xFFFF, 0, 0x400, 0, 1, 2)}},
        // Extended RAM class and relocatable internal RAM (memType bit 11).
        {"df0547.zjq",
         {E(0, 0xEFFF, 1, 1, 0, 1, 1), E(0xF000, 0xF3FF, 2, 0x1000, 0, 1, 1),
          E(0xF400, 0xFAFF, 0, 0, 0, 0, 0), E(0xFB00, 0xFEDF, 0x802, 0x100, 0, 1, 1),
          E(0xFEE0, 0xFEFF, 0x802, 0x200, 0, 1, 2), E(0xFF00, 0xFFFF, 0, 0x400, 0, 1, 2)}},
        // A 1 MB space with an extended SFR area and a data flash.
        {"dr1021.zjq",
         {E(0, 0xFFFF, 1, 1, 0, 1, 1), E(0x10000, 0xEFFFF, 0, 0, 0, 0, 0),
          E(0xF0000, 0xF07FF, 0, 0, 0x20, 1, 2), E(0xF0800, 0xF0FFF, 0, 0, 0, 0, 0),
          E(0xF1000, 0xF1FFF, 2, 0x80, 0, 1, 1), E(0xF2000, 0xFEEFF, 0, 0, 0, 0, 0),
          E(0xFEF00, 0xFFEDF, 2, 0x100, 0, 1, 1), E(0xFFEE0, 0xFFEFF, 2, 0x200, 0, 1, 2),
          E(0xFFF00, 0xFFFFF, 0, 0x400, 0, 1, 2)}},
    };
    // The same table serves both libraries, so the built map must not depend on which driver is
    // connected.
    for (const char* lib : {"poddrv.so", "fake_ocd.so"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(lib) + " " + c.chip);
            startChip(lib, c.chip);
            expectMap(c.map);
        }
}

// Each step works on the map the previous one left, so a step cannot be moved or dropped without
// rewriting the lists after it. A refused step repeats the list before it, which shows that a
// refusal changes nothing.
TEST_F(MapList, OverlaySequences) {
    struct Step {
        const char* what;
        std::function<ErrCode()> op;
        ErrCode rc;
        std::vector<MapEntry> map;
    };
    // CfgSetUserArea writes the clipped range back through its pointers. The locals give each run
    // fresh values, because the same steps run once per library.
    auto user = [](uint32_t f, uint32_t l, uint16_t attr) {
        return [=] {
            uint32_t a = f, b = l;
            return CfgSetUserArea(&a, &b, attr, 0);
        };
    };
    // Calls the overlay directly and turns its true or false into the 0 or 1 of the rc column. A
    // word of 0xFFFF keeps the entry's value. In mapFlags 0x4001 sets bit 0 and 0x8001 clears it;
    // in subAttr 0x44 turns 1 into 5 and 0x84 turns 5 back into 1.
    auto raw = [](MapEntry r) { return [=] { return ErrCode(cfgMapOverlay(r) ? 0 : 1); }; };
    // Attribute 0x10 becomes the class of the external entry, and subAttr goes from 0 to 1. With
    // 0x8010 the same area is removed again.
    const MapEntry tgt = E(0x8000, 0x8FFF, 4, 0x10, 0, 1, 1);
    // Neighbours with equal words are joined, except pieces with flag 1, which stay apart. Access
    // size 2 works on 8 KB blocks: 0x9001-0x9100 goes down to 0x8000 and up to 0x9FFF. Operation 0
    // of the protect and port calls sets flag 4 or 8 and operation 2 clears it, also where only
    // part of the range was marked.
    const std::vector<Step> steps = {
        {"user area splits the external entry",
         user(0x8000, 0x8FFF, 0x10),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), tgt, E(0x9000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg,
          kSfr}},
        {"the same area again changes nothing",
         user(0x8000, 0x8FFF, 0x10),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), tgt, E(0x9000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg,
          kSfr}},
        {"removal joins the pieces again",
         user(0x8000, 0x8FFF, 0x8010),
         0,
         {kRom, kExt, kRam, kReg, kSfr}},
        {"access size widens to 8 KB blocks",
         [] { return CfgSetAccSize(2, 0x9001, 0x9100); },
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x9FFF, 4, 0, 0, 2, 0),
          E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"access size outside the external space",
         [] { return CfgSetAccSize(1, 0x5000, 0x60FF); },
         0x1006,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x9FFF, 4, 0, 0, 2, 0),
          E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"protect over NonMap is refused",
         [] { return CfgSetPrtctArea(0, 0x8000, 0x80FF); },
         0x1017,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x9FFF, 4, 0, 0, 2, 0),
          E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"a user area keeps the access size",
         user(0x8000, 0x8FFF, 0x10),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"protect inside the target entry",
         [] { return CfgSetPrtctArea(0, 0x8000, 0x80FF); },
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x80FF, 4, 0x10, 4, 2, 1),
          E(0x8100, 0x8FFF, 4, 0x10, 0, 2, 1), E(0x9000, 0x9FFF, 4, 0, 0, 2, 0),
          E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"protect over Target and NonMap is refused",
         [] { return CfgSetPrtctArea(0, 0x8F00, 0x90FF); },
         0x1017,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x80FF, 4, 0x10, 4, 2, 1),
          E(0x8100, 0x8FFF, 4, 0x10, 0, 2, 1), E(0x9000, 0x9FFF, 4, 0, 0, 2, 0),
          E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"clearing protect joins",
         [] { return CfgSetPrtctArea(2, 0x8000, 0x80FF); },
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"an area inside an entry cuts it in three",
         [] { return CfgSetPortArea(0, 0xFC00, 0xFCFF); },
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0),
          E(0xFB00, 0xFBFF, 2, 0x100, 0, 1, 1), E(0xFC00, 0xFCFF, 2, 0x100, 8, 1, 1),
          E(0xFD00, 0xFEDF, 2, 0x100, 0, 1, 1), kReg, kSfr}},
        {"an area over the end of one entry and the start of the next",
         [] { return CfgSetPortArea(2, 0xFC80, 0xFD7F); },
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0),
          E(0xFB00, 0xFBFF, 2, 0x100, 0, 1, 1), E(0xFC00, 0xFC7F, 2, 0x100, 8, 1, 1),
          E(0xFC80, 0xFEDF, 2, 0x100, 0, 1, 1), kReg, kSfr}},
        {"removing the rest of the mark joins",
         [] { return CfgSetPortArea(2, 0xFC00, 0xFC7F); },
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"RRM pieces stay apart",
         raw(E(0xFB00, 0xFB7F, 0xFFFF, 0xFFFF, 0x4001, 0xFFFF, 0x44)),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0),
          E(0xFB00, 0xFB7F, 2, 0x100, 1, 1, 5), E(0xFB80, 0xFEDF, 2, 0x100, 0, 1, 1), kReg, kSfr}},
        {"a touching RRM piece with equal words",
         raw(E(0xFB80, 0xFBFF, 0xFFFF, 0xFFFF, 0x4001, 0xFFFF, 0x44)),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0),
          E(0xFB00, 0xFB7F, 2, 0x100, 1, 1, 5), E(0xFB80, 0xFBFF, 2, 0x100, 1, 1, 5),
          E(0xFC00, 0xFEDF, 2, 0x100, 0, 1, 1), kReg, kSfr}},
        {"unmarking joins them with the RAM again",
         raw(E(0xFB00, 0xFBFF, 0xFFFF, 0xFFFF, 0x8001, 0xFFFF, 0x84)),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam, kReg, kSfr}},
        {"IRAM class over the register and SFR entries keeps them",
         raw(E(0xFEF0, 0xFF0F, 0xFFFF, 0x4100, 0xFFFF, 0xFFFF, 0x00FF)),
         0,
         {kRom, E(0x6000, 0x7FFF, 4, 0, 0, 1, 0), E(0x8000, 0x8FFF, 4, 0x10, 0, 2, 1),
          E(0x9000, 0x9FFF, 4, 0, 0, 2, 0), E(0xA000, 0xFAFF, 4, 0, 0, 1, 0), kRam,
          E(0xFEE0, 0xFEFF, 2, 0x200, 0, 1, 2), kSfr}},
        {"whole-space user area rebuilds", user(0, 0xFFFF, 0), 0, {kRom, kExt, kRam, kReg, kSfr}},
    };
    for (const char* lib : {"poddrv.so", "fake_ocd.so"}) {
        SCOPED_TRACE(lib);
        // A new start per library puts the map back to its built state; inside the step loop
        // nothing resets it.
        startChip(lib, "df0103.zjq");
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(s.op(), s.rc);
            expectMap(s.map);
        }
    }
}

// Return codes and clipped ranges are the same for both libraries. Only the emulator library gets
// an ex_mapping request for each accepted call.
TEST_F(MapList, UserAreaRequestsReachOnlyTheEmulator) {
    for (const char* lib : {"poddrv.so", "fake_ocd.so"}) {
        SCOPED_TRACE(lib);
        startChip(lib, "df0103.zjq");
        // Clipped to the external space: the first below the ROM's end and
        // the last beyond the external end.
        uint32_t f = 0x1000, l = 0xFC00;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), 0);
        EXPECT_EQ(f, 0x6000u);
        EXPECT_EQ(l, 0xFAFFu);
        // The range is assigned again before each call because the previous call may have changed
        // both variables.
        f = 0x7000, l = 0x7FFF;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x40, 0), 0);
        f = 0x7000, l = 0x7FFF;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x8040, 0), 0);
        // Removal over the RAM: cut before it.
        f = 0x9000, l = 0xFC00;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x8020, 0), 0);
        EXPECT_EQ(l, 0xFAFFu);
        f = 0x7000, l = 0x7FFF;
        // Three refusals follow: an attribute that is not accepted, a last address above 0xFFFF,
        // and an inverted range. None of them may send a request, which the count of four below
        // confirms.
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x0001, 0), 0x1005);
        f = 0x7000, l = 0x10000;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), 0x1006);
        f = 0x7000, l = 0x6FFF;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), 0x1004);
        const std::vector<ExMapReq> m = mappings();
        if (std::string(lib) == "fake_ocd.so") {
            EXPECT_TRUE(m.empty());
            continue;
        }
        // Stops the test on a wrong count, since the loop below indexes four records.
        ASSERT_EQ(m.size(), 4u);
        // The second word depends on the attribute: 0x10 went out as 0x11 and 0x40 as 2, while
        // both removals went out as 0. The addresses are the clipped ones.
        const ExMapReq want[] = {{0, 0x11, 0x6000, 0xFAFF},
                                 {0, 2, 0x7000, 0x7FFF},
                                 {0, 0, 0x7000, 0x7FFF},
                                 {0, 0, 0x9000, 0xFAFF}};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(memcmp(&m[i], &want[i], sizeof want[i]), 0) << i;
    }
}

// df0547 has no external entry, so there is nothing to clip a user area to. The call still
// succeeds, but sends no request and leaves the number of entries as it was.
TEST_F(MapList, NoExternalSpaceNoUserAreas) {
    startChip("poddrv.so", "df0547.zjq");
    const std::vector<MapEntry> before = currentMap();
    uint32_t f = 0xF400, l = 0xF4FF;
    EXPECT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), 0);
    EXPECT_TRUE(mappings().empty());
    EXPECT_EQ(currentMap().size(), before.size());
}

// Driver codes 0x300 and 0x3A0 are translated, while 0x316 comes back unchanged. The map must stay
// as built after each refusal, which is why one start serves all the cases.
TEST_F(MapList, DriverRefusalsOfUserAreas) {
    startChip("poddrv.so", "df0103.zjq");
    const struct {
        int32_t drv;
        ErrCode rc;
    } cases[] = {{0x300, 0x100B}, {0x3A0, 0x100F}, {0x316, 0x316}};
    for (const auto& c : cases) {
        fake->answer("ex_mapping", c.drv, 1);
        uint32_t f = 0x8000, l = 0x8FFF;
        EXPECT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), c.rc);
        expectMap({kRom, kExt, kRam, kReg, kSfr});
    }
}

TEST_F(MapList, BuildRequestsAndFailures) {
    // Connecting and calling DbgInit directly keeps the requests of the build in the log; after
    // startChip they are no longer counted.
    connect("poddrv.so");
    devPath = MVX_DEVICE_AT("/df0103.zjq");
    // arg only points into devPath, so the string must stay unchanged while arg is in use.
    arg.devfile = devPath.c_str();
    ASSERT_EQ(DbgInit(&arg), 0);
    // The first whole-map request of the build.
    const std::vector<ExMapReq> m = mappings();
    ASSERT_FALSE(m.empty());
    const ExMapReq first{0, 0, 0, 0xFFFF};
    EXPECT_EQ(memcmp(&m[0], &first, sizeof first), 0);
    // A map that is already built is not built again. CfgExitMapList has to come first, as below.
    EXPECT_EQ(CfgInitMapList(), 0x1009);
    // A refused whole-map request fails the build.
    fake->answer("ex_mapping", 0x300, 1);
    CfgExitMapList();
    EXPECT_EQ(CfgInitMapList(), 0x1000);
    // A failed build leaves no map behind, so the next CfgInitMapList needs no exit before it. The
    // prepared refusal applied to one call only.
    EXPECT_FALSE(cfgMapBuilt());
    EXPECT_EQ(CfgInitMapList(), 0);
}

TEST_F(MapList, QueriesAndNotBuilt) {
    startChip("fake_ocd.so", "df0103.zjq");
    MapEntry e{};
    // Entry numbers start at 1. With five entries, 0 and 6 are refused, and currentMap relies on
    // that refusal to end its loop.
    EXPECT_EQ(CfgGetMap(0, &e), 0x1001);
    EXPECT_EQ(CfgGetMap(5, &e), 0);
    EXPECT_EQ(CfgGetMap(6, &e), 0x1001);
    // The low byte selects the area and bit 8 the end of it: 0x0101 gives the ROM's first address
    // and 0x0001 its last, 0x5FFF. Low byte 2 is the RAM and 3 the external space.
    EXPECT_EQ(CfgGetAvailAdr(0x0101), 0u);
    EXPECT_EQ(CfgGetAvailAdr(0x0001), 0x5FFFu);
    EXPECT_EQ(CfgGetAvailAdr(0x0102), 0xFB00u);
    EXPECT_EQ(CfgGetAvailAdr(0x0103), 0x6000u);
    EXPECT_EQ(CfgGetAvailAdr(0x0004), 0xFFFFu);
    EXPECT_EQ(CfgGetAvailAdr(0x0105), 0u);
    EXPECT_EQ(CfgGetMapByAdr(0xFB10, &e), 0);
    EXPECT_TRUE(sameEntry(e, kRam));
    uint32_t f = 0, l = 0;
    EXPECT_EQ(CfgGetStackArea(&f, &l), 0x100A) << "no user stack area";

    // From here on the calls that return a code answer 0x100A, even for ranges that would be
    // refused on a built map. CfgGetAvailAdr returns an address and no code, so it answers 0.
    CfgExitMapList();
    EXPECT_EQ(CfgGetMap(1, &e), 0x100A);
    EXPECT_EQ(CfgGetAvailAdr(0x0004), 0u);
    EXPECT_EQ(CfgGetMapByAdr(0xFB10, &e), 0x100A);
    EXPECT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), 0x100A);
    EXPECT_EQ(CfgSetAccSize(2, 0x8000, 0x8FFF), 0x100A);
    EXPECT_EQ(CfgSetStackArea(2, 0, 0), 0x100A);
    EXPECT_EQ(CfgSetPrtctArea(2, 0, 0), 0x100A);
    EXPECT_EQ(CfgSetPortArea(0, 0, 0), 0x100A);
    EXPECT_FALSE(cfgMapFind(0x8000, &e));
}

TEST_F(MapList, BankedAddressesAreLookedUpInTheWindow) {
    // df0148: window 0x8000-0xBFFF, banks 0-5, the last one up to 0x9FFF.
    startChip("fake_ocd.so", "df0148.zjq");
    // The digits above the low 16 bits are the bank: 0x38000 is bank 3 at 0x8000. 0x5A000 lies one
    // past the end of bank 5, bank 6 does not exist, and 0x1C000 has a low part outside the
    // window.
    const struct {
        uint32_t addr;
        ErrCode rc;
    } cases[] = {{0x8000, 0},       {0x38000, 0},      {0x59FFF, 0},
                 {0x5A000, 0x1001}, {0x68000, 0x1001}, {0x1C000, 0x1001}};
    for (const auto& c : cases) {
        MapEntry e{};
        EXPECT_EQ(CfgGetMapByAdr(c.addr, &e), c.rc) << std::hex << c.addr;
        if (c.rc == 0) {
            // The entry comes back with its plain 16-bit range, without the bank of the address
            // asked for.
            EXPECT_EQ(e.first, 0u);
            EXPECT_EQ(e.last, 0xBFFFu);
        }
    }
}

TEST_F(MapList, StackArea) {
    startChip("poddrv.so", "df0103.zjq");
    // Operation 0 marks the area with flag 2, which cuts the RAM entry in three, and tells the
    // driver the same range.
    EXPECT_EQ(CfgSetStackArea(0, 0xFE00, 0xFE7F), 0);
    uint32_t f = 0, l = 0;
    EXPECT_EQ(CfgGetStackArea(&f, &l), 0);
    EXPECT_EQ(f, 0xFE00u);
    EXPECT_EQ(l, 0xFE7Fu);
    expectMap({kRom, kExt, E(0xFB00, 0xFDFF, 2, 0x100, 0, 1, 1),
               E(0xFE00, 0xFE7F, 2, 0x100, 2, 1, 1), E(0xFE80, 0xFEDF, 2, 0x100, 0, 1, 1), kReg,
               kSfr});
    const std::vector<FakeCall> c = fake->newCalls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_STREQ(c[0].name, "ex_stkmapping");
    EXPECT_EQ(c[0].args[0], 0u);
    EXPECT_EQ(c[0].args[1], 0xFE00u);
    EXPECT_EQ(c[0].args[2], 0xFE7Fu);

    EXPECT_EQ(CfgSetStackArea(0, 0x8000, 0x80FF), 0x1006) << "outside the RAM";
    EXPECT_EQ(CfgSetStackArea(0, 0xFE80, 0xFE7F), 0x1004);
    // Operation 1 is refused with the code that an inverted range gets.
    EXPECT_EQ(CfgSetStackArea(1, 0, 0), 0x1004);
    fake->answer("ex_stkmapping", 0x300, 1);
    // The driver's code comes back as it is here, whereas a refused ex_mapping with 0x300 is
    // translated to 0x100B.
    EXPECT_EQ(CfgSetStackArea(0, 0xFC00, 0xFC7F), 0x300);
    // The default: the RAM up to the SFR area, no mark, no user area.
    fake->clear();
    // Operation 2 ignores the addresses it is given. The driver gets 0xFB00-0xFEFF, which includes
    // the register area, and the old mark goes, so the three RAM pieces join.
    EXPECT_EQ(CfgSetStackArea(2, 0x1234, 0x5678), 0);
    const std::vector<FakeCall> d = fake->newCalls();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].args[1], 0xFB00u);
    EXPECT_EQ(d[0].args[2], 0xFEFFu);
    EXPECT_EQ(CfgGetStackArea(&f, &l), 0x100A);
    expectMap({kRom, kExt, kRam, kReg, kSfr});
}

} // namespace
