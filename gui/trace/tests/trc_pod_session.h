// The trace tests' session: demo0520 behind a private ORBPOD (df0520), a
// trace memory laid by hwsim's "trcfill", and a trace of the program to a break.
#pragma once
#include "trc_reader.h"

#include "trace_test_util.h"

#include "brk_dialogs.h"

#include <cstdio>

namespace trctest {

class PodTest : public evttest::SessionTest {
  protected:
    void SetUp() override { start(tracetest::podOptions(), "demo0520"); }
    static guitest::GuiSession& s() { return guitest::session(); }
    // N frames 0 to N - 1, the caches emptied.
    static void fill(uint32_t n) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "trcfill %x", unsigned(n));
        ASSERT_TRUE(s().board(cmd));
        dbTrcDatReset(4, HWND());
    }
    // Tracer on, an execution break at util.c#9 (0x0044), Go from reset:
    // the stop PC (0x0046, add's return), the caches emptied.
    static uint32_t traceToLine9() {
        EXPECT_EQ(ExcTrcSW(0), 0) << "the tracer on";
        const uint16_t line9 = evttest::addCond("line9", 0, "util.c#9");
        evtBrkRec rec{};
        rec.events[0] = line9;
        EXPECT_EQ(dbEvtAddBreak(&rec, "b9"), 0);
        EXPECT_EQ(dbEvtEnable(rec.number, EVT_K_BREAK), 0);
        const uint32_t pc = goFromReset();
        dbTrcDatReset(4, HWND());
        return pc;
    }
};

} // namespace trctest
