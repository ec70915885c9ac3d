// OcdSim with the break context read from hwsim again the way the connect
// step reads it (without the connect's stack move), over what the fixture
// set on the board after the open.
#pragma once
#include "ocd_sim.h"
#include "tgt.h"

#include <cstring>
#include <string>

class TgtSim : public OcdSim {
  protected:
    // A stop over what the board now holds: the driver's cache emptied as
    // a stop empties it, then GETCTX, the user stack pointer S (GETREG 0),
    // the frame at S, the register-area bytes and S + 5.
    void connect() {
        ocd_cache_invalidate();
        ASSERT_EQ(ocd_mon_getctx(), 1);
        TgtBreakCtx& c = ctx();
        uint8_t lo, hi, area[4];
        ASSERT_EQ(ocd_mon_getreg(0, &lo, &hi), 1);
        const uint16_t s = uint16_t(hi << 8 | lo);
        ASSERT_EQ(ocd_mon_read_raw(s, 5, c.frame), 1);
        ASSERT_EQ(ocd_mon_read_raw(0xFEFA, 4, area), 1);
        c.area[0] = area[0];
        c.area[1] = area[2];
        c.area[2] = area[3];
        *c.sp = uint16_t(s + 5);
    }
    static TgtBreakCtx& ctx() { return tgt_break_context(); }
    std::string peek(uint32_t addr, uint32_t n) {
        return hwsimtest::Board(*sim, "T1").peek(addr, n);
    }
};
