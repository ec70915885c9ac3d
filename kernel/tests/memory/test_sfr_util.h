// Fixture of the SFR and bank tests: a session over the fake driver with
// its SFR bytes, call counts and run control.
#pragma once
#include "crn_position.h"
#include "test_session_util.h"

class SfrSessionTest : public SessionTest {
  protected:
    uint8_t* sfrs() const { return fake->fn<fake_sfrs_fn>("fake_sfrs")(); }
    int count(const char* name) const { return fake->newCount(name); }
    void run() {
        ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
        CrnSetCpuStat();
    }
    void stop() {
        ExcSysStop();
        CrnSetCpuStat();
    }
};
