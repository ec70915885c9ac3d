// Shared pieces of the event model's session tests.
#pragma once
#include "brk_list.h"
#include "evdlg_modeless.h"
#include "evt_cond.h"
#include "evt_list.h"

#include "app/frame.h"
#include "res/shell_ids.h"

#include <guisession.h>
#include <guitest.h>
#include <gtest/gtest.h>
#include <mvxcore.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace evttest {

// A copy of a field of a packed record: the test macros bind their
// arguments to references, which a misaligned field cannot take.
template <class T> T val(T v) {
    return v;
}

// A condition record from its texts: status, start, end (an address text
// alone is a single address); positions settled.
inline std::unique_ptr<evtCond> cond(uint16_t status, const char* start, const char* end = "") {
    auto c = std::make_unique<evtCond>();
    evtCondInit(c.get());
    c->BusSts = status;
    snprintf(c->StartAdr.szPointAdr, sizeof c->StartAdr.szPointAdr, "%s", start);
    snprintf(c->EndAdr.szPointAdr, sizeof c->EndAdr.szPointAdr, "%s", end);
    EXPECT_EQ(evtCondResolvePos(c.get(), nullptr), 0) << start;
    if (c->kind == BR_M_INS && !end[0]) memcpy(&c->EndAdr, &c->StartAdr, sizeof c->EndAdr);
    return c;
}

// Condition NAME set anew; its number, 0 on failure.
inline uint16_t addCond(const char* name, uint16_t status, const char* start,
                        const char* end = "") {
    auto c = cond(status, start, end);
    const int rc = dbEvtSetCond(c.get(), name, 1);
    EXPECT_EQ(rc, 0) << name;
    return rc ? 0 : c->event_no;
}

// A download's answer that the download core accepts.
inline bool downloaded(uint32_t rc) {
    for (uint32_t ok : {0u, 45086u, 45089u, 45112u, 49178u, 49180u, 49181u})
        if (rc == ok) return true;
    return false;
}

inline int16_t kernelCount(uint8_t table, int16_t* used = nullptr) {
    int16_t count = 0, u = 0;
    BrkGetTblCnt(table, &count, &u);
    if (used) *used = u;
    return count;
}

// Every event gone, in the model and in the kernel; entries a test took
// from the kernel behind the model's back go from the model too.
inline void clearEvents() {
    dbEvtDeleteAllOfKinds();
    BrkDelBrk(0);
    BrkDelEvent(0);
    dbEvtResetModule();
    mvxtest::pumpPending();
}

inline uint32_t nodeAddr(uint16_t number, uint16_t kind) {
    uint32_t a = 0;
    uint8_t k = 0;
    dbEvtGetAddr(dbEvtFindByKey(dbEvtList(), number, kind), &a, &k);
    return a;
}

// The non-empty lines of SECTION in the INI file PATH; the names of all its
// sections in file order in *SECTIONS.
inline std::vector<std::string> sectionLines(const std::string& path, const std::string& section,
                                             std::vector<std::string>* sections = nullptr) {
    std::ifstream in(path);
    std::vector<std::string> out;
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l[0] == '[') {
            inside = l == "[" + section + "]";
            if (sections) sections->push_back(l.substr(1, l.size() - 2));
        } else if (inside && !l.empty()) {
            out.push_back(l);
        }
    }
    return out;
}

// The ORBPOD with df0520 and its target board powered.
inline guitest::SessionOptions podOptions() {
    return guitest::orbpodOptions();
}

// A session test: the program downloaded once, no events before and after,
// a running target stopped at the end.
class SessionTest : public ::testing::Test {
  protected:
    void start(const guitest::SessionOptions& o, const char* program) {
        auto& s = guitest::session(o);
        ASSERT_TRUE(s.ready()) << s.why();
        if (!loaded_) {
            const uint32_t rc = s.downloadProgram(program);
            ASSERT_TRUE(downloaded(rc)) << rc;
            loaded_ = true;
        }
        clearEvents();
    }
    void TearDown() override {
        if (runIsRunning(runGetStateBits())) {
            guitest::session().chooseMenu(ID_RUN_STOP);
            guitest::session().waitAfterStop();
        }
        clearEvents();
    }
    // Go from the reset vector; the stop's PC.
    static uint32_t goFromReset() {
        auto& s = guitest::session();
        s.chooseMenu(ID_RUN_CPURESET);
        s.forgetStops();
        s.chooseMenu(ID_RUN_GO);
        uint32_t pc = 0;
        if (!s.waitAfterStop(10000, nullptr, &pc)) return 0xFFFFFFFFu;
        return pc;
    }

    // A free run from the reset vector stopped and PROGRAM loaded again: a
    // program that sets no stack pushes over its code, the reset vector too.
    static void stopAndReload(const char* program) {
        auto& s = guitest::session();
        s.chooseMenu(ID_RUN_STOP);
        ASSERT_TRUE(s.waitAfterStop());
        ASSERT_TRUE(downloaded(s.downloadProgram(program)));
    }
    // Dialog D's memory (last event, pane, list modes) outlives it in the
    // session, and the next test reuses the event numbers: back to a fresh
    // program's. D must be closed.
    template <class D> static void forgetSettings() {
        const evdlgModState fresh;
        D::ApplySettings(fresh.last, fresh.pane, fresh.detail, fresh.sort);
    }

  private:
    static inline bool loaded_ = false;
};

} // namespace evttest
