// Source positions of a loaded program: conversion of a file and line or a
// function to an address, and the line maps of enabled conditions.
#include "fio_table.h"
#include "test_brk_util.h"

#include <cstdlib>
#include <string>

namespace {

class BrkLines : public BrkTest {
  protected:
    uint32_t prog = 0;
    void SetUp() override {
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        startOn("poddrv.so");
        const std::string path = MVX_PROGRAM_AT("/demo0103.lmf");
        uint8_t info[48] = {};
        // Set as registerModule sets it for the symbol tests. Registration comes first because it
        // yields the program number that SymLoadLd needs.
        info[4] = 1;
        ASSERT_EQ(fioRegister(path.c_str(), 0, {}, info, &prog), 0);
        ASSERT_EQ(SymLoadLd(prog, path.c_str(), 0), 0u);
    }
    // A kind-7 event over lines of main.c; its number.
    uint16_t lineEvent(uint16_t first, uint16_t last) {
        BrkEvent ev{};
        ev.kind = BR_M_SRC;
        // A single line needs 0x71 and a range 0x75, as the event check refuses a match mode that
        // does not fit the addresses.
        ev.MatchMode = first == last ? 0x71 : 0x75;
        for (BrkPoint* p : {&ev.StartAdr, &ev.EndAdr})
            snprintf(p->szFile, sizeof p->szFile, "main.c");
        ev.StartAdr.usLine = first;
        ev.EndAdr.usLine = last;
        EXPECT_EQ(BrkSetEvent(&ev), 0) << first;
        return ev.event_no;
    }
    uint16_t flagsOf(const BrkMapItem* items, uint16_t count, uint16_t line) const {
        for (uint16_t i = 0; i < count; ++i)
            if (items[i].line == line) return items[i].flags;
        // A line missing from the map gives 0xFFFF, which equals none of the flags expected below,
        // so it cannot pass for an unmarked line.
        return 0xFFFF;
    }
};

TEST_F(BrkLines, PositionsConvert) {
    BrkPoint p{};
    snprintf(p.szFile, sizeof p.szFile, "main.c");
    p.usLine = 28;
    uint32_t addr = 0;
    ASSERT_EQ(BrkChgSrcToAdr(&p, &addr), 0);
    EXPECT_EQ(addr, 0x14u);
    EXPECT_EQ(p.address, 0x14u);
    p = BrkPoint{};
    snprintf(p.szFunc, sizeof p.szFunc, "main");
    uint32_t body = 0;
    // The symbol table holds the function as "_main", while the position names it "main"; both
    // must lead to the same body address.
    ASSERT_EQ(SymGetFBody(0, "-", "_main", &body) & 0xFFFF, 0u);
    ASSERT_EQ(BrkChgSrcToAdr(&p, &addr), 0);
    EXPECT_EQ(addr, body);
    snprintf(p.szFunc, sizeof p.szFunc, "nosuch");
    EXPECT_NE(BrkChgSrcToAdr(&p, &addr), 0);
}

TEST_F(BrkLines, LineMapOfEnabledConditions) {
    uint16_t count = 0;
    BrkMapItem* items = nullptr;
    ASSERT_EQ(BrkGetLineList(prog, "main.c", &count, &items), 0);
    ASSERT_GT(count, 3);
    EXPECT_EQ(items[0].address, 0x10u);
    EXPECT_EQ(items[0].line, 27);
    for (uint16_t i = 0; i < count; ++i)
        EXPECT_EQ(items[i].flags, 0) << i;
    // The list is allocated by the call and belongs to the caller, so each successful call is
    // paired with a free.
    free(items);

    const uint16_t at28 = lineEvent(28, 28), at27 = lineEvent(27, 27), at29 = lineEvent(29, 29);
    ASSERT_EQ(BrkEnableBrk(brk(at28)), 0);
    BrkELink l = Link(0, {at27}, {at29});
    ASSERT_EQ(BrkSetELink(&l), 0);
    ASSERT_EQ(BrkEnableBrk(brk(l.link_no)), 0);
    // The file is found although its name is given in capitals.
    ASSERT_EQ(BrkGetLineList(prog, "MAIN.C", &count, &items), 0);
    EXPECT_EQ(flagsOf(items, count, 28), 0x0001);
    EXPECT_EQ(flagsOf(items, count, 27), 0x0101) << "not the highest phase";
    EXPECT_EQ(flagsOf(items, count, 29), 0x2201);
    EXPECT_EQ(flagsOf(items, count, 30), 0);
    free(items);

    // Both bounds are inclusive, so 28 to 29 gives two items. Reversed bounds answer 0x400B, and a
    // range that holds no line of the file 0x401A.
    ASSERT_EQ(BrkGetLineListPlus(prog, "main.c", 28, 29, &count, &items), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].line, 28);
    EXPECT_EQ(items[1].flags, 0x2201);
    free(items);
    EXPECT_EQ(BrkGetLineListPlus(prog, "main.c", 29, 28, &count, &items), 0x400B);
    EXPECT_EQ(BrkGetLineListPlus(prog, "main.c", 200, 300, &count, &items), 0x401A);
    EXPECT_NE(BrkGetLineList(prog, "none.c", &count, &items), 0);
}

} // namespace
