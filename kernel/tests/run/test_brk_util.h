// A kernel session over the fake driver for the tests of the condition
// tables: records of event conditions, breakpoints and links, and the
// tables emptied around every test.
#pragma once
#include "test_session_util.h"

#include <cstring>

// A kind-8 event condition over the address texts, single-address match.
inline BrkEvent InsEvent(const char* start, const char* end, uint16_t sts = 0) {
    BrkEvent ev{};
    ev.kind = BR_M_INS;
    snprintf(ev.StartAdr.szPointAdr, sizeof ev.StartAdr.szPointAdr, "%s", start);
    snprintf(ev.EndAdr.szPointAdr, sizeof ev.EndAdr.szPointAdr, "%s", end);
    ev.BusSts = sts;
    ev.MatchMode = 0x71; // single address, any data
    return ev;
}

inline BrkELink Link(uint16_t number, std::initializer_list<uint16_t> phase1,
                     std::initializer_list<uint16_t> phase2 = {}) {
    BrkELink l{};
    l.link_no = number;
    std::copy(phase1.begin(), phase1.end(), l.phase[0]);
    std::copy(phase2.begin(), phase2.end(), l.phase[1]);
    return l;
}

class BrkTest : public SessionTest {
  protected:
    void startOn(const char* lib) {
        start(lib);
        ASSERT_EQ(BrkTblReset(), 0);
        fake->clear();
    }
    void TearDown() override {
        BrkTblReset();
        SessionTest::TearDown();
    }
    // A new event condition at a single address; its number.
    uint16_t event(const char* addr, uint16_t sts = 0) {
        BrkEvent ev = InsEvent(addr, addr, sts);
        EXPECT_EQ(BrkSetEvent(&ev), 0) << addr;
        return ev.event_no;
    }
    uint16_t brk(uint16_t evn, uint16_t no = 0) {
        BrkTbl b{no, evn};
        EXPECT_EQ(BrkSetBrk(&b), 0) << evn;
        return b.BrkNo;
    }
    bool held(const char* what, uint16_t no) const {
        return fake->fn<fake_cond_held_fn>("fake_cond_held")(what, no) == 1;
    }
    // The record bytes of the last call of `name`.
    std::vector<uint8_t> lastData(const char* name) const {
        return fake->data(fake->lastIndex(name));
    }
};
