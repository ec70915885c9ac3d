// Execution state: the status words and the break block trusted only when
// two reads agree, the cached copy, the derived words and the break cause,
// the stop actions, and the status timer with its notifications.
#include "pod.h"
#include "podtrc.h"

#include "pod_internal.h"
#include "podbrk.h"
#include "podcov.h"
#include "podevn.h"
#include "podmem.h"
#include "podtmr.h"

#include <ctrc.h>
#include <exdrv.h>
#include <windows.h>

#include <cstring>

namespace {

// One record shared by all the status functions. readStatus fills s, w and failed; functions with
// a cached argument read anew on 0 and otherwise derive their word from this copy, so a caller
// reads once with 0 and passes 1 afterwards to get words that belong to the same moment. The last
// words start at 0xFFFF, which neither statusWord nor breakWord can yield, so the first check sees
// a change.
struct ExecState {
    uint32_t s = 0, w = 0;
    bool failed = false; // the last read gave no agreement
    uint32_t acc = 0;    // break-factor accumulator
    uint8_t pending = 0; // pending stop action
    uint8_t runKind = 0;
    bool checking = false, posting = false;
    uint32_t skipped = 0;
    uint32_t lastStatus = 0xFFFF, lastBreak = 0xFFFF;
};
ExecState g;
HWND g_wnd{};
UINT_PTR g_timer = 0;

bool bit(uint32_t v, int n) {
    return (v >> n) & 1;
}

// Reads S, W and the run flag twice in one batch and accepts them when both samples match.
// Otherwise the newer sample becomes the older and one more is read, up to four times: with
// samples A, B, B the first comparison fails and the second succeeds. Bit 0 of s is also set when
// the run flag alone is non-zero.
void readStatus() {
    static const uint32_t kSix[6] = {POD_ADDR_S, POD_ADDR_W, POD_ADDR_RUNFLAG,
                                     POD_ADDR_S, POD_ADDR_W, POD_ADDR_RUNFLAG};
    uint32_t v[6] = {};
    bool good = false;
    if (pod_read_words(kSix, 6, v)) {
        good = std::memcmp(v, v + 3, 12) == 0;
        for (int i = 0; i < 4 && !good; ++i) {
            std::memcpy(v, v + 3, 12);
            if (!pod_read_words(kSix, 3, v + 3)) break;
            good = std::memcmp(v, v + 3, 12) == 0;
        }
    }
    g.failed = !good;
    if (good) {
        g.s = v[0] | (v[2] ? 1u : 0u);
        g.w = v[1];
    } else {
        // Without agreement bit 0 is set, so the program counts as running: pod_run_state answers
        // 1, no stop action runs and no break factor is read.
        g.s = 3;
        g.w = 0;
    }
}

// The break block as 16 bytes; false without two agreeing reads.
bool readBreakBlock(uint8_t* b) {
    static const uint32_t kEight[8] = {POD_ADDR_BREAK,      POD_ADDR_BREAK + 4, POD_ADDR_BREAK + 8,
                                       POD_ADDR_BREAK + 12, POD_ADDR_BREAK,     POD_ADDR_BREAK + 4,
                                       POD_ADDR_BREAK + 8,  POD_ADDR_BREAK + 12};
    uint32_t v[8] = {};
    if (!pod_read_words(kEight, 8, v)) return false;
    auto toBytes = [](const uint32_t* w, uint8_t* out) {
        // Lowest byte first: 0x44332211 gives 11 22 33 44. Later tries compare these bytes with
        // what pod_read_block delivers, so the two orders must match.
        for (int i = 0; i < 16; ++i)
            out[i] = uint8_t(w[i / 4] >> (8 * (i % 4)));
    };
    uint8_t prev[16], cur[16];
    toBytes(v, prev);
    toBytes(v + 4, cur);
    for (int i = 0; i < 4 && std::memcmp(prev, cur, 16) != 0; ++i) {
        std::memcpy(prev, cur, 16);
        if (!pod_read_block(POD_ADDR_BREAK, 16, cur)) return false;
    }
    if (std::memcmp(prev, cur, 16) != 0) return false;
    std::memcpy(b, cur, 16);
    return true;
}

// Turns the break block into factor bits, e.g. b[0] = 0x04 gives 0x2000. Four groups of bytes
// share bit 0x1000000 and add a low bit that tells them apart; pod_break_cause looks at the shared
// bit, so all four yield one cause.
uint32_t factorOf(const uint8_t* b) {
    static const uint32_t kB0[8] = {0x400000, 0x40000000, 0x2000, 0x20000,
                                    0x40000,  0x4000,     0x8000, 0x8000000};
    static const uint32_t kB1[8] = {0x20000000, 0x10000000, 0x80000, 0x10000,
                                    0x800,      0x4000000,  0x40,    0x80000000};
    static const uint32_t kB11[4] = {0x200000, 0x100000, 0x200, 0x400};
    uint32_t f = 0;
    for (int i = 0; i < 8; ++i) {
        if (bit(b[0], i)) f |= kB0[i];
        if (bit(b[1], i)) f |= kB1[i];
    }
    if (bit(b[2], 0)) f |= 0x80;
    if (bit(b[2], 1)) f |= 0x800000;
    if (b[5]) f |= 0x1000001;
    if (b[7] || (b[9] & 0x03)) f |= 0x1000010;
    if (b[10] & 0x03) f |= 0x1001000;
    if (b[10] & 0x30) f |= 0x1000100;
    for (int i = 0; i < 4; ++i)
        if (bit(b[11], i)) f |= kB11[i];
    if (b[12] || b[13]) f |= 0x8;
    if ((b[14] & 0x03) || (b[15] & 0x1F)) f |= 0x2000000;
    return f;
}

// The trace-status bit of the trace mode (bit 0 in mode 1, bit 1 in mode
// 3); false in other modes.
bool traceModeBitSet(const PodTraceState& t) {
    if (t.mode != 1 && t.mode != 3) return false;
    return bit(pod_read_word(POD_ADDR_TRCSTAT), t.mode == 1 ? 0 : 1);
}

// A query with a side effect: in modes 1 and 3 a set trace-status bit sends event 6 to the trace
// state and turns the answer to false.
bool traceRuns() {
    PodTraceState& t = pod_trace_state();
    if (!t.on || !t.armed) return false;
    if (t.mode != 1 && t.mode != 3) return true;
    if (!traceModeBitSet(t)) return true;
    trc_state_event(6);
    return false;
}

void stopActions() {
    const uint8_t a = g.pending;
    if (a == 0 || a == 2) return;
    // Cleared before the work, so a later or nested call finds nothing left to do. Action 2 was
    // left pending above; 3 ends after its trace event; 1 adds the log, the software breaks and
    // the event hits to the common steps.
    g.pending = 0;
    PodTraceState& t = pod_trace_state();
    if (a == 3) {
        if (t.on) trc_state_event(3);
        return;
    }
    if (a == 1) {
        pod_usblog_break();
        if (g.runKind >= 4 && g.runKind <= 7) pod_swbrk_remove();
    }
    if (t.on) trc_state_event(t.armed && traceModeBitSet(t) ? 6 : 7);
    tmr_stop_at_break();
    cov_clear_running();
    // The hit list is not kept after a run to a temporary break.
    if (a == 1 && g.runKind != 8 && g.runKind != 9) pod_evn_collect_hits();
    pod_mem_refresh();
}

uint32_t statusWord(uint32_t c, uint32_t e) {
    uint32_t w = 0;
    if (bit(e, 2)) w |= 0x001;
    if (bit(c, 0)) w |= 0x002;
    if (bit(c, 1)) w |= 0x004;
    if (bit(c, 6)) w |= 0x010;
    if (bit(c, 4)) w |= 0x020;
    if (bit(c, 5)) w |= 0x040;
    if (bit(e, 26)) w |= 0x400;
    return w;
}

uint32_t breakWord(uint32_t e, uint32_t f) {
    uint32_t w = 0;
    if (bit(e, 0)) w |= 0x01;
    if (bit(e, 3)) w |= 0x04;
    if (e & 0x300) w |= 0x20;
    if (bit(e, 18)) w |= 0x40;
    // The cause goes into the high byte, and only for a stopped program: factor 0x40000 gives
    // cause 0x04 and so 0x0400.
    if (!(w & 1)) w |= uint32_t(pod_break_cause(f)) << 8;
    return w;
}

void post(UINT msg, uint32_t word) {
    if (g_wnd) PostMessageA(g_wnd, msg, WPARAM(word), 0);
    ctrc_post_copy(CTRC_COPIES, msg, WPARAM(word));
}

void postBreak(uint32_t word) {
    g.lastBreak = word;
    post(EX_WM_BRKSTAT, word);
}

void CALLBACK timerProc(HWND, UINT, UINT_PTR, DWORD) {
    pod_timer_tick();
}

int32_t postingCheck() {
    g.posting = true;
    const int32_t rc = pod_status_check();
    g.posting = false;
    return rc;
}

} // namespace

uint32_t pod_cpu_status(int cached) {
    if (!cached) readStatus();
    if (g.failed) return 0;
    uint32_t c = 0;
    if (bit(g.s, 5)) c |= 0x0001;
    if (bit(g.s, 15)) c |= 0x0010;
    if (bit(g.s, 3)) c |= 0x0020;
    if (bit(g.s, 4)) c |= 0x0040;
    if (bit(g.s, 2)) c |= 0x1000;
    return c;
}

// Not a pure query: on seeing the program stopped it carries out the pending stop action, even
// with cached set. For a running program the trace, coverage and timer bits are added to bit 0.
uint32_t pod_run_state(int cached) {
    if (!cached) readStatus();
    if (g.failed) return 1;
    if (bit(g.s, 0)) {
        uint32_t r = 1;
        if (traceRuns()) r |= 0x8;
        r |= cov_running() | tmr_running_bits();
        return r;
    }
    stopActions();
    return 0;
}

uint32_t pod_exec_status(int cached) {
    const uint32_t r = pod_run_state(cached);
    if (g.failed) return r;
    uint32_t f = 0;
    // These three bits are inverted: each is set when its status bit is clear.
    if (!bit(g.s, 6)) f |= 0x4;
    if (!bit(g.s, 16)) f |= 0x4000;
    if (!bit(g.s, 19)) f |= 0x8000;
    if (bit(g.w, 3)) f |= 0x4000000;
    return r | f;
}

uint32_t pod_break_factor(int cached) {
    if (!cached) readStatus();
    if (bit(g.s, 0)) return 0;
    // Accumulated factors win over the break block, which is then not read.
    if (g.acc) return g.acc;
    uint8_t b[16];
    return readBreakBlock(b) ? factorOf(b) : 0;
}

// The first row that matches wins, so the table's order is the priority: 0x2008 meets 0x2000 first
// and gives 0x14. After run kinds 8 and 9 the factors 0x8 and 0x1000000 give 0x0C instead. An
// answer of 0 can mean no match or the row 0x100000.
uint8_t pod_break_cause(uint32_t f) {
    static const struct {
        uint32_t bit;
        uint8_t cause;
    } kRows[] = {
        {0x400000, 0x13},   {0x40000000, 0x12}, {0x2000, 0x14},    {0x20000, 0x03},
        {0x40000, 0x04},    {0x4000, 0x15},     {0x8000, 0x16},    {0x8000000, 0x0E},
        {0x10000000, 0x17}, {0x20000000, 0x18}, {0x80000, 0x0B},   {0x10000, 0x02},
        {0x800, 0x19},      {0x4000000, 0x0D},  {0x40, 0x1A},      {0x80, 0x1B},
        {0x800000, 0x09},   {0x8, 0x10},        {0x1000000, 0x08}, {0x200000, 0x07},
        {0x100000, 0x00},   {0x2000000, 0x0F},  {0x200, 0x01},     {0x400, 0x1D},
        {0x80000000, 0x11},
    };
    const bool comeHere = g.runKind == 8 || g.runKind == 9;
    for (const auto& r : kRows) {
        if (!(f & r.bit)) continue;
        if (comeHere && (r.bit == 0x8 || r.bit == 0x1000000)) return 0x0C;
        return r.cause;
    }
    return 0;
}

void pod_or_break_factor(uint32_t bits) {
    g.acc |= bits;
}

void pod_clear_break_factor() {
    g.acc = 0;
}

void pod_set_cached_status(uint32_t keep, uint32_t set) {
    g.s = (g.s & keep) | set;
}

uint32_t pod_cached_s() {
    return g.s;
}

void pod_set_stop_action(uint8_t action) {
    g.pending = action;
}

uint8_t pod_stop_action() {
    return g.pending;
}

void pod_set_run_kind(uint8_t kind) {
    g.runKind = kind;
}

uint8_t pod_run_kind() {
    return g.runKind;
}

void pod_reset_state() {
    g.acc = 0;
    g.pending = 0;
    pod_trace_state().armed = false;
    g.s = g.w = 0;
    g.failed = false;
    pod_evn_reset();
    pod_run_tables_reset();
}

void pod_status_reset_state() {
    g = ExecState{};
}

int32_t pod_status_check() {
    if (g.checking || !pod_session_open()) return 0;
    g.checking = true;
    pod_cpu_status(0);
    // A lost link keeps the check marked: no later check runs.
    if (pod_link_errors()) return kDrvLinkLost;
    const uint32_t e = pod_exec_status(1);
    const uint32_t f = pod_break_factor(1);
    const uint32_t sw = statusWord(pod_cpu_status(1), e);
    // Without posting, the change is not recorded either, so the next timer check still reports
    // it.
    if (g.posting && sw != g.lastStatus) {
        g.lastStatus = sw;
        post(EX_WM_CPUSTAT, sw);
    }
    const uint32_t bw = breakWord(e, f);
    // A change is posted when the low byte differs or the new cause is non-zero: 0x0400 to 0x0300
    // goes out, 0x0400 to 0x0000 does not.
    if (bw != g.lastBreak && ((bw & 0xFF) != (g.lastBreak & 0xFF) || (bw >> 8) != 0)) postBreak(bw);
    g.checking = false;
    return 0;
}

void pod_deferred_check() {
    if (g.skipped) pod_status_check();
    g.skipped = 0;
}

int32_t pod_timer_start() {
    if (!g_wnd || g_timer) return 0;
    // With no window given, the system picks the timer's id itself, so the returned one must be
    // kept for KillTimer.
    g_timer = SetTimer(HWND{}, 0, 100, timerProc);
    if (!g_timer) return kDrvInternal;
    g.lastStatus = g.lastBreak = 0xFFFF;
    postingCheck();
    return 0;
}

void pod_timer_stop() {
    if (g_timer) KillTimer(HWND{}, g_timer);
    g_timer = 0;
}

void pod_timer_tick() {
    // These ticks are counted, not checked; pod_deferred_check later makes up for them with a
    // single check.
    if (pod_trace_flags() & 0x4) {
        ++g.skipped;
        return;
    }
    if (cmdlock_enter(FRAME_CODE_TIMER) == 0) {
        postingCheck();
        cmdlock_leave(FRAME_CODE_TIMER, 0);
    }
    ctrc_post_copy(CTRC_NOTES, 0x600, WPARAM(g.lastStatus));
}

void pod_set_window(HWND hwnd) {
    g_wnd = hwnd;
}

void pod_notify_running() {
    postBreak(1);
}

void pod_notify_step(int on) {
    postBreak(on ? 2 : g.lastBreak & ~2u);
}

void pod_notify_trace_stop() {
    postBreak(g.lastBreak | 4);
}

uint32_t pod_last_status_word() {
    return g.lastStatus;
}

uint32_t pod_last_break_word() {
    return g.lastBreak;
}

int32_t pod_get_status(void* rec) {
    if (!rec) return kDrvBadCondition;
    ExStatus st{};
    st.cpustat = pod_cpu_status(0);
    st.exestat = pod_exec_status(1);
    if (bit(pod_read_word(POD_ADDR_TRCSTAT), 3)) st.exestat |= 0x10;
    if (st.exestat & 3) {
        st.hwbrfact = 0;
        st.pc_value = 0xFFFFFFFFu;
    } else {
        st.hwbrfact = pod_break_factor(1);
        if (const int32_t rc = mon_reg_read(0, 0xC000, &st.pc_value)) return rc;
    }
    // Copied at the end, so a failed register read leaves the caller's record untouched.
    std::memcpy(rec, &st, sizeof st);
    return 0;
}
