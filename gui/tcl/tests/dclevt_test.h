// The fixture of the break, trace and diagnostic command tests: a private
// interpreter with the package over the session's target, the program
// downloaded, no events before and after.
#pragma once
#include "dcl.h"

#include <brk_list.h>
#include <evt_cond.h>
#include <evt_list.h>
#include <swb_list.h>

#include "app/frame.h"
#include "res/shell_ids.h"

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include "tclcmd.h"

#include <string>

namespace tcltest {

class EvtCmdTest : public ::testing::Test {
  protected:
    // The session of OPTIONS with PROGRAM downloaded once a process.
    void start(const guitest::SessionOptions& options, const char* program) {
        s = &guitest::session(options);
        ASSERT_TRUE(s->ready()) << s->why();
        if (!loaded_) {
            const uint32_t rc = s->downloadProgram(program);
            ASSERT_TRUE(rc == 0 || rc >= 45000) << rc;
            loaded_ = true;
        }
        clear();
        i = commandInterp();
    }
    void TearDown() override {
        if (i) Tcl_DeleteInterp(i);
        if (s && runIsRunning(runGetStateBits())) {
            s->forgetStops();
            s->chooseMenu(ID_RUN_STOP);
            s->waitAfterStop();
        }
        clear();
    }
    static void clear() {
        dbEvtDeleteAllBreaks();
        dbEvtDeleteAllOfKinds();
        dbSwbDeleteAll();
    }
    std::string run(const std::string& script) { return eval(i, script); }
    // The kernel's record of the first condition of break NUMBER.
    static evtCond condOf(int number) {
        evtBrkRec rec{};
        rec.number = uint16_t(number);
        EXPECT_EQ(dbBrkGetEvents(&rec), 0);
        evtCond c{};
        c.event_no = rec.events[0];
        EXPECT_EQ(BrkGetEvent(1, &c), 0);
        return c;
    }
    // Go from the reset vector to a break; the stop's PC.
    uint32_t goFromReset() {
        s->chooseMenu(ID_RUN_CPURESET);
        s->forgetStops();
        s->chooseMenu(ID_RUN_GO);
        uint32_t pc = 0;
        return s->waitAfterStop(10000, nullptr, &pc) ? pc : 0xFFFFFFFFu;
    }
    guitest::GuiSession* s = nullptr;
    Tcl_Interp* i = nullptr;
    TempDir tmp;

  private:
    static inline bool loaded_ = false;
};

} // namespace tcltest
