// The run-to-break timer and the event timers against hwsim's ORBPOD.
#include "pod_prog_util.h"

#include <podevn.h>
#include <podtmr.h>

#include <vector>

namespace {

class PodTimers : public PodProgram {
  protected:
    void SetUp() override {
        PodProgram::SetUp();
        for (uint16_t id = 1; id <= 3; ++id)
            ASSERT_EQ(pod::ex_evncond2(0, id, &ev[id - 1]), 0);
    }
    // Timer ID from START to END (0-terminated lists of event ids).
    int32_t setTimer(uint16_t id, std::vector<uint16_t> start, std::vector<uint16_t> end,
                     ExTimEvent2* t = nullptr) {
        start.push_back(0);
        end.push_back(0);
        ExTimEvent2 local{};
        if (!t) t = &local;
        t->start = start.data();
        t->stop = end.data();
        return pod::ex_timeevent2(0, id, t);
    }
    int32_t sw(uint16_t on, uint16_t id, bool run) {
        ExEvnList l{on, 1, &id};
        return run ? pod::ex_timerun(&l) : pod::ex_timesw(&l);
    }
    ExTimeRead read(uint16_t id) {
        ExTimeRead r{};
        EXPECT_EQ(pod::ex_timeread2(id, &r), 0);
        return r;
    }
    ExEvnCond2 ev[3] = {execAt(0x302), execAt(0x306), execAt(0x30C)};
};

TEST_F(PodTimers, SettingsAndTheirLimits) {
    struct Refused {
        const char* name;
        uint16_t mode;
        uint32_t d1, d3;
        int32_t rc;
    } refused[] = {{"+16 = 1", 0, 1, 0, 0x400},
                   {"+24 = 2", 0, 0, 2, 0x400},
                   {"mode 4", 4, 0, 0, 0x400}};
    for (const Refused& r : refused) {
        ExTimEvent2 t{};
        t.w0 = r.mode;
        t.d[1] = r.d1;
        t.d[3] = r.d3;
        EXPECT_EQ(setTimer(7, {1}, {2}, &t), r.rc) << r.name;
    }
    EXPECT_EQ(setTimer(7, {9}, {2}), 0x310);
    std::vector<uint16_t> many;
    for (uint16_t i = 0; i < 21; ++i)
        many.push_back(uint16_t(i % 3 + 1));
    EXPECT_EQ(setTimer(7, many, {2}), 0); // duplicates are dropped
    // 21 different events do not fit a list; an unknown 21st id is no
    // event at all.
    for (uint16_t id = 4; id <= 21; ++id) {
        // Eight execution, eight byte-access, two word-access channels,
        // then pre-execution ones.
        ExEvnCond2 more = execAt(0x300 + id);
        if (id > 8) {
            more.s_addr = 0xFE00 + id;
            more.stat = id <= 18 ? 7 : 38;
            more.size = id > 16 && id <= 18;
            if (id <= 18) more.match_mode = 0x71;
        }
        ASSERT_EQ(pod::ex_evncond2(0, id, &more), 0) << id;
    }
    std::vector<uint16_t> twenty;
    for (uint16_t id = 1; id <= 20; ++id)
        twenty.push_back(id);
    EXPECT_EQ(setTimer(7, twenty, {2}), 0);
    twenty.push_back(21);
    EXPECT_EQ(setTimer(7, {1}, twenty), 0x400);
    twenty.back() = 99;
    EXPECT_EQ(setTimer(7, twenty, {2}), 0x310);
    ExTimEvent2 t{};
    ASSERT_EQ(setTimer(8, {1}, {2}, &t), 0);
    EXPECT_EQ(t.w2, 2); // the second channel
    EXPECT_EQ(setTimer(9, {1}, {2}), 0x311);
    // Defaults of the count setting and the limit.
    uint16_t s[4] = {}, e[4] = {};
    ExTimEvent2 back{};
    back.start = s;
    back.stop = e;
    ASSERT_EQ(pod::ex_timeevent2(1, 8, &back), 0);
    EXPECT_EQ(back.d[0], 0xFFFFu);
    EXPECT_EQ(back.d[2], 0xFFFFFFFFu);
    EXPECT_EQ(back.d[3], 1u);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(e[0], 2);
    // Setting an id again keeps its disabled state: a start does nothing.
    ASSERT_EQ(sw(0, 8, false), 0);
    ASSERT_EQ(setTimer(8, {1}, {3}), 0);
    ASSERT_EQ(sw(1, 8, true), 0);
    EXPECT_EQ(tmr_running_bits(), 0u);
    ASSERT_EQ(sw(1, 8, false), 0);
    ASSERT_EQ(sw(1, 8, true), 0);
    EXPECT_EQ(tmr_running_bits(), 0x200u);
    EXPECT_EQ(pod::ex_timeevent2(2, 8, nullptr), 0x30D);
    ASSERT_EQ(sw(0, 8, true), 0);
    ASSERT_EQ(pod::ex_timeevent2(2, 8, nullptr), 0);
    EXPECT_EQ(pod::ex_timeevent2(2, 8, nullptr), 0x312);
}

TEST_F(PodTimers, ClockSettingsAndReads) {
    uint16_t flags = 1, div = 12, src = 0;
    EXPECT_EQ(pod::ex_timemode(0, 0, uintptr_t(&flags), uintptr_t(&div), uintptr_t(&src)), 0x400);
    div = 0;
    src = 2;
    EXPECT_EQ(pod::ex_timemode(0, 0, uintptr_t(&flags), uintptr_t(&div), uintptr_t(&src)), 0x400);
    src = 4;
    div = 5;
    ASSERT_EQ(pod::ex_timemode(0, 0, uintptr_t(&flags), uintptr_t(&div), uintptr_t(&src)), 0);
    EXPECT_EQ(read(0).clock_unit, 0u);
    ASSERT_EQ(pod::ex_timemode(1, 0, uintptr_t(&flags), uintptr_t(&div), uintptr_t(&src)), 0);
    EXPECT_EQ(div, 0);
    src = 0;
    div = 3;
    ASSERT_EQ(pod::ex_timemode(0, 0, uintptr_t(&flags), uintptr_t(&div), uintptr_t(&src)), 0);
    EXPECT_EQ(read(0).clock_unit, 160u);
    EXPECT_EQ(wordAt(0x8030004) & 0x9F, 3u);
    div = 0;
    ASSERT_EQ(pod::ex_timemode(0, 0, uintptr_t(&flags), uintptr_t(&div), uintptr_t(&src)), 0);
    word(0x8030000, 0x123);
    ExTimeResult r{};
    ASSERT_EQ(pod::ex_timeread(0, &r), 0);
    EXPECT_EQ(r.d4, 0x123u);
    EXPECT_EQ(r.w8, 20);
    EXPECT_EQ(pod::ex_timeread(1, &r), 2);
    word(0x8030054, 0x80);
    EXPECT_EQ(pod::ex_timeread(0, &r), 0x401);
    // ex_timeclear(0) leaves a measuring channel alone.
    ASSERT_EQ(setTimer(5, {1}, {2}), 0);
    ASSERT_EQ(sw(1, 5, true), 0);
    word(0x8030014, 4);
    ASSERT_EQ(pod::ex_timeclear(0), 0);
    EXPECT_EQ(wordAt(0x8030014), 4u);
    EXPECT_EQ(pod::ex_timeclear(5), 0x30D);
    // The events of a measuring channel keep their conditions, also with
    // the program stopped.
    EXPECT_EQ(pod::ex_evncond2(0, 1, &ev[2]), 0x30D);
    EXPECT_EQ(pod::ex_evncond2(2, 2, nullptr), 0x30D);
    EXPECT_EQ(pod::ex_evncond2(0, 3, &ev[0]), 0) << "not a timer's event";
    ASSERT_EQ(sw(0, 5, true), 0);
    ASSERT_EQ(pod::ex_timeclear(0), 0);
    EXPECT_EQ(wordAt(0x8030014), 0u);
    EXPECT_EQ(pod::ex_timeclear(6), 0x312);
}

// Channel 0 from the event at 0x302 to the one at 0x306 (three
// instructions of 100 ns), the run stopped by the event at 0x30C after six.
TEST_F(PodTimers, RunMeasuresBetweenEvents) {
    ASSERT_EQ(setTimer(5, {1}, {2}), 0);
    uint16_t brk[] = {3};
    ExIdList l{1, brk};
    ASSERT_EQ(pod::ex_hwbrkevent(0, &l), 0);
    ASSERT_EQ(pod::ex_run(3, 0x300, 0), 0);
    EXPECT_EQ(tmr_running_bits(), 0x100u);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(tmr_running_bits(), 0u);
    const ExTimeRead t = read(5);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.timer_total, 15u); // 300 ns in units of 20 ns
    EXPECT_EQ(t.timer_max, 15u);
    EXPECT_EQ(t.timer_min, 15u);
    EXPECT_EQ(t.clock_unit, 20u);
    ExTimeResult r{};
    ASSERT_EQ(pod::ex_timeread(0, &r), 0);
    EXPECT_EQ(r.d4, 30u);
    EXPECT_EQ(wordAt(0x8030004) & 0x40, 0u); // the run-to-break timer stopped
}

} // namespace
