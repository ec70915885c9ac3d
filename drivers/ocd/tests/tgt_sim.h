// OcdSim with the target access reset around each test, and a break context
// of its own read from hwsim the way the connect step reads it (without the
// connect's stack move, so that request counts stay those of the access).
#pragma once
#include "ocd_sim.h"
#include "tgt.h"

#include <cstring>
#include <string>

class TgtSim : public OcdSim {
  protected:
    void SetUp() override {
        OcdSim::SetUp();
        tgt_reset_all();
        ocd_reset_protocol_state();
        bytes_ = Bytes{};
        ctx_ = TgtBreakCtx{bytes_.ctx, bytes_.frame, bytes_.area, &bytes_.sp};
        tgt_seams().break_context = [] { return &ctx_; };
        tgt_seams().breakin = [] {
            ++breakins_;
            return int32_t(0);
        };
        tgt_seams().resume = [] {
            ++resumes_;
            return int32_t(0);
        };
        breakins_ = resumes_ = 0;
        stat_endrun(0); // the stored status: stopped in the monitor
    }
    void TearDown() override {
        tgt_reset_all();
        OcdSim::TearDown();
    }
    // GETCTX, the user stack pointer S (GETREG 0), the frame at S, the
    // register-area bytes and S + 5.
    void connect() {
        ASSERT_EQ(ocd_mon_getctx(), 1);
        std::memcpy(ctx_.ctx, ocd_mon_context(), 4);
        uint8_t lo, hi, area[4];
        ASSERT_EQ(ocd_mon_getreg(0, &lo, &hi), 1);
        const uint16_t s = uint16_t(hi << 8 | lo);
        ASSERT_EQ(ocd_mon_read_raw(s, 5, ctx_.frame), 1);
        ASSERT_EQ(ocd_mon_read_raw(0xFEFA, 4, area), 1);
        ctx_.area[0] = area[0];
        ctx_.area[1] = area[2];
        ctx_.area[2] = area[3];
        *ctx_.sp = uint16_t(s + 5);
    }
    std::string peek(uint32_t addr, uint32_t n) {
        return hwsimtest::Board(*sim, "T1").peek(addr, n);
    }
    struct Bytes {
        uint8_t ctx[4], frame[5], area[3];
        uint16_t sp;
    };
    static inline Bytes bytes_{};
    static inline TgtBreakCtx ctx_{};
    static inline int breakins_ = 0, resumes_ = 0;
};
