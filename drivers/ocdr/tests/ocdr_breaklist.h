// Event conditions put into the break-event list, and the hit list of the
// last break, through the driver's exports.
#pragma once
#include "ocdr_exports.h"

#include <exdrv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ocdrtest {

inline void breakOn(uint16_t id, const ExEvnCond2& c) {
    ExEvnCond2 e = c;
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, id, &e), 0);
    uint8_t rec[10];
    const uint16_t one = 1;
    uint16_t ids[1] = {id};
    uint16_t* p = ids;
    std::memcpy(rec, &one, 2);
    std::memcpy(rec + 2, &p, sizeof p);
    ASSERT_EQ(ocdr_ex::ex_hwbrkevent(0, rec), 0);
}

// ex_hwbrkevent mode 8.
inline std::vector<uint16_t> breakHits() {
    uint16_t ids[8] = {};
    uint16_t* p = ids;
    uint8_t rec[10] = {};
    std::memcpy(rec + 2, &p, sizeof p);
    EXPECT_EQ(ocdr_ex::ex_hwbrkevent(8, rec), 0);
    uint16_t n = 0;
    std::memcpy(&n, rec, 2);
    return std::vector<uint16_t>(ids, ids + (n < 8 ? n : 8));
}

inline ExEvnCond2 execAt(uint32_t addr) {
    ExEvnCond2 c{};
    c.s_addr = addr;
    c.stat = 1;
    return c;
}

} // namespace ocdrtest
