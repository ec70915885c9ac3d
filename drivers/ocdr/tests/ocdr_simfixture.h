// A connected second-core target on hwsim's sample chip with the ID
// accepted, and the core simulator placed beside the driver.
#pragma once
#include "ocdr_fixture.h"
#include "ocdr_simlink.h"
#include "ocdr_swbrk.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace ocdrtest {

class SimTarget : public Driver {
  protected:
    void SetUp() override {
        openSession({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::dev_readmi(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        connectAccepted();
        // The option byte in break mode 0 (bit 2 set, bit 3 clear: no RAM
        // monitor), as a resume without the non-stop option wants it.
        board("poke c3 f7");
        trail("T1");
    }
    void TearDown() override {
        ocdr::swb_init(); // as the next open does: no break left from this chip
        kc_setcacheable(0, 0xFFFFF, false);
        ocdr_set_id_accepted(false);
        ocdr::ctx() = ocdr::MonContext{};
        Driver::TearDown();
    }
    static void setPc(uint32_t pc) {
        ocdr::ctx().pc[0] = uint8_t(pc);
        ocdr::ctx().pc[1] = uint8_t(pc >> 8);
        ocdr::ctx().pc[2] = uint8_t(pc >> 16);
    }
    static uint32_t reg(uint16_t code) {
        uint32_t v = 0;
        EXPECT_EQ(ocdr::reg_readcode(code, &v), 0);
        return v;
    }
};

} // namespace ocdrtest
