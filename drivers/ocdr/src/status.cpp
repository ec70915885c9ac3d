// The second core's model of the target state: the status flags from the
// adapter's connection state, cpustat, exestat and the break factor, the
// work done when a started target is found stopped, the reconnect after a
// power loss, and the clocks.
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_events.h"
#include "ocdr_run.h"

#include <cstring>

namespace {

// Bits of the flags word that stat_poll builds from the adapter's state bytes. kNoPowerWord is not
// one of them: it goes into the exestat result.
constexpr uint32_t kRunning = 0x00000001;
constexpr uint32_t kPowered = 0x00000040;
constexpr uint32_t kResetSeen = 0x00008000;
constexpr uint32_t kFirstReset = 0x80000000;
constexpr uint32_t kResets = kResetSeen | kFirstReset;
constexpr uint32_t kNoPowerWord = 0x04000000;

struct State {
    // prev is the word as the last poll left it. stat_setflags does not touch it, so stat_poll
    // compares polled states and not edited ones.
    uint32_t flags = 0, prev = 0;
    uint16_t resetHold = 0;
    // 1 to 3: stop work is due once the target is found stopped, and 1 also collects the break
    // causes. 4: a finished step, cleared without stop work. 0: nothing pending.
    uint8_t runState = 0;
    uint32_t brkfact = 0;
    // True while stat_brkfact may still build the factor from brkStatus; cleared once it is built
    // or bits are added directly.
    bool rebuild = true;
    uint8_t brkStatus = 0;
    bool swAdjust = false;
    uint8_t clkA4 = 0, clkA1 = 0; // remembered at the stop
    uint32_t mainHz = 20000000, subHz = 32768;
    uint32_t commHz = 0;
    bool derived = false;
    uint32_t startHz = 0, stopHz = 0, timerHz = 0;
};
State g;
bool g_firstResetSeen = false; // once a process

bool connected() {
    return ocdr_status_model().connected;
}
bool powered() {
    return (g.flags & kPowered) != 0;
}

// A started target found stopped: its clocks, context and break causes.
uint32_t stopWork() {
    // The run state is taken and cleared before the first target access, so one stop is worked
    // through once, even when a read below fails and the rest is skipped.
    const uint8_t run = g.runState;
    g.runState = 0;
    uint8_t b[2];
    if (!mon_read(0xFFFA4, 1, b) || !mon_read(0xFFFA1, 1, b + 1)) return 0;
    g.clkA4 = b[0];
    g.clkA1 = b[1];
    ocdr_sfr_forget(); // the SFR layer remembers this stop's values
    // The run timer's overhead: the CPU clock at the stop, the main clock
    // as the timer's.
    ocdr::clk_setrun(g.startHz, ocdr::clk_cpu(g.clkA4), g.mainHz);
    if (ocdr::clk_suppressing() && ocdr::clk_suppress() != 0) return 0;
    if (ocdr::ctx_save() != 0) return 0;
    adp_setmodes(1, 0xFF);
    if (run != 1) return 0;
    uint8_t st = 0;
    if (!mon_read(0xFFF8A, 1, &st)) return 0;
    g.brkStatus = st;
    // The saved PC stands one past the break, so 0x1001 becomes 0x1000. swAdjust keeps the same
    // stop from being moved back twice and lets stat_brkfact report the cause.
    if ((st & 0x10) && !g.swAdjust) {
        g.swAdjust = true;
        ocdr::ctx_setsavedpc(ocdr::ctx_savedpc() - 1);
    }
    // The saved PC, break status, factor and rebuild flag are put back after run_breakclear, so
    // the stop is reported as it was found, whatever that call leaves in them.
    if (st & 0x03) {
        const uint32_t pc = ocdr::ctx_savedpc();
        const uint32_t fact = g.brkfact;
        const bool rebuild = g.rebuild;
        uint32_t at = 0;
        ocdr::run_breakclear(&at);
        ocdr::ctx_setsavedpc(pc);
        g.brkStatus = st;
        g.brkfact = fact;
        g.rebuild = rebuild;
    }
    ocdr::evt_collecthits();
    return 0;
}

// The order of the tests matters: a running target, a held reset or missing power must return
// before stopWork, which reads the target's memory. As stat_exestat calls this, even a cached
// query can do the stop work.
uint32_t baseWord() {
    if (!connected()) return 0;
    if (g.flags & kRunning) return 1;
    if (g.resetHold) return g.runState ? 1 : 0;
    if (!powered()) {
        g.swAdjust = false;
        return kNoPowerWord;
    }
    if (g.runState >= 1 && g.runState <= 3) return stopWork();
    if (g.runState == 4) g.runState = 0;
    return 0;
}

} // namespace

namespace ocdr {

uint32_t stat_poll() {
    uint8_t s[5];
    // When the adapter gives no state, the last flags stand and no transition is evaluated.
    if (!adp_connstate(s)) return g.flags;
    uint32_t f = 0;
    if (s[0] == 1 || s[0] == 4) f |= kRunning;
    if (s[1] == 1) f |= kPowered;
    if (s[2] == 1 && s[1] != 2) f |= kResetSeen;
    // The first reset is reported in one poll only. The latch lies outside State, so stat_reset
    // keeps it and ocdr_reset_status clears it.
    if (s[3] == 1 && !g_firstResetSeen) {
        f |= kFirstReset;
        g_firstResetSeen = true;
    }
    adp_setmodes(0xFF, s[4] > ocdr_voltlimit1() ? 1 : 0);
    if (!ocdr::unit_nonstop() && g.runState == 1 && (g.prev & kRunning)) {
        if ((g.prev & kResets) && !(f & kResets)) {
            // The target came back from a reset during the run.
            g.prev = g.flags = f | kRunning;
            sess_powerreattach();
            return g.flags;
        }
        // A reset during the run still counts as running; otherwise baseWord could start the stop
        // work on a target held in reset. Example: 0x8040 becomes 0x8041.
        if (!(f & kRunning) && (f & kResets)) f |= kRunning;
    }
    if (connected() && g.runState == 0 && !(g.prev & kPowered) && (f & kPowered)) {
        // Power came back while stopped.
        g.prev = g.flags = f;
        if (!sess_powerconnect(0)) return f;
        // A zero factor with rebuild off makes stat_brkfact give 0 instead of causes from a stop
        // before the power loss.
        g.brkfact = 0;
        g.rebuild = false;
        g.flags = (f & ~kRunning) | kFirstReset;
        return g.flags;
    }
    g.prev = g.flags = f;
    return f;
}

uint32_t stat_flags() {
    return g.flags;
}

uint32_t stat_cpustat(int fresh) {
    if (fresh) stat_poll();
    // The || binds tighter than the ?:, so either a reset flag or a reset hold gives 0x10.
    return (g.flags & kResets) || g.resetHold ? 0x10 : 0;
}

uint32_t stat_exestat(int cached) {
    if (!cached) stat_poll();
    if (ocdr_facts().sessionOpen && !connected()) return 0;
    uint32_t w = baseWord();
    // An idle target without power gives 0x04000004. With a run state still pending, the 4 is
    // added without kNoPowerWord here.
    if (!powered()) w |= 4 | (g.runState == 0 ? kNoPowerWord : 0);
    return w;
}

uint32_t stat_brkfact(int cached) {
    if (!cached) stat_poll();
    if (!connected() || (g.flags & kRunning) || g.resetHold) return 0;
    // Bits from stat_addbrkfact win over the break status. The status is filled in by the stop
    // work, so stat_exestat has to come first after a run.
    if (g.brkfact || !g.rebuild) return g.brkfact;
    if (!powered()) return 0;
    uint32_t f = 0;
    const uint8_t st = g.brkStatus;
    // Example: status 0x11 after a PC adjustment gives 0x200000 | 0x1000000 = 0x1200000.
    if ((st & 0x10) && g.swAdjust) f |= 0x200000;
    if (st & 0x01) f |= 0x1000000;
    if (st & 0x02) f |= 0x1000010;
    if (st & 0x04) f |= 0x800;
    if (st & 0x08) f |= 0x100000;
    g.brkfact = f;
    g.rebuild = false;
    return f;
}

void stat_addbrkfact(uint32_t bits) {
    g.brkfact |= bits;
    g.rebuild = false;
}

void stat_clearbrkfact() {
    g.brkfact = 0;
    g.rebuild = true;
    evt_clearhits();
}

void stat_setflags(uint32_t keep, uint32_t bits) {
    g.flags = (g.flags & keep) | bits;
}

void stat_reset() {
    // The two clock settings outlive the reset of the model; the derived communication clock and
    // the run clocks do not.
    const uint32_t main = g.mainHz, sub = g.subHz;
    g = State{};
    ocdr_sfr_forget();
    g.mainHz = main;
    g.subHz = sub;
}

uint8_t stat_runstate() {
    return g.runState;
}
void stat_setrunstate(uint8_t state) {
    g.runState = state;
}
void stat_setresethold(uint16_t hold) {
    g.resetHold = hold;
}
uint8_t stat_brkstatus() {
    return g.brkStatus;
}
void stat_stopclocks(uint8_t* fffa4, uint8_t* fffa1) {
    *fffa4 = g.clkA4;
    *fffa1 = g.clkA1;
}

// ---- Clocks ----

void clk_set(uint32_t khz, uint32_t sub) {
    // The main clock comes in kHz and is kept in Hz, while the sub clock is taken in Hz: 20000 and
    // 32768 are the defaults of State.
    g.mainHz = khz * 1000;
    g.subHz = sub;
}

void clk_get(uint32_t* hz, uint32_t* sub) {
    *hz = g.mainHz;
    *sub = g.subHz;
}

uint32_t clk_ratio() {
    const uint32_t r = mon_clockratio();
    if (r) return r;
    // The fallback equals the divisor clk_derive uses for the same adapter version, so a default
    // ratio cancels out there.
    return mon_chip().adapterVersion >= 408 ? 667 : 800;
}

void clk_ratioreset() {
    mon_setclockratio(0);
}

void clk_derive(int mode, uint16_t count, uint8_t byte) {
    const bool newer = mon_chip().adapterVersion >= 408;
    const uint32_t n = count;
    if (mode == 1 && n && (byte == 0x00 || byte == 0x80 || byte == 0xC0)) {
        // 64 bits, because the quotient times the ratio can pass 32 bits for a small count.
        const uint64_t r = clk_ratio();
        g.commHz = newer ? uint32_t(213330000u / n * r / 667 * 100)
                         : uint32_t(256000000u / n * r / 800 * 100);
        g.derived = true;
        return;
    }
    if (mode == 2 && n > 5184) {
        // A clock already derived is kept; the count is used only when there is none. Example:
        // 9216 gives 92160000 / 9216 * 100 = 1000000 Hz.
        if (!g.derived) g.commHz = 92160000u / n * 100;
        g.derived = true;
        return;
    }
    g.derived = false;
}

uint32_t clk_comm() {
    return g.derived ? g.commHz : 1000000;
}

bool clk_derived() {
    return g.derived;
}

void clk_setrun(uint32_t startHz, uint32_t stopHz, uint32_t timerHz) {
    g.startHz = startHz;
    g.stopHz = stopHz;
    g.timerHz = timerHz;
}

uint32_t clk_overhead(int mode, uint16_t chipType, bool rrmOrFast) {
    // The three clocks are divisors below, so an unset one ends here with 0.
    if (!g.timerHz || !g.startHz || !g.stopHz) return 0;
    const bool newer = mon_chip().adapterVersion >= 408;
    const uint64_t a = 500000u / g.timerHz, b = 50000000u / g.startHz;
    const uint64_t w = newer ? 1500 : 1250;
    // The sub clock below W makes the first term 0; the signed form keeps
    // the subtraction from wrapping.
    const int64_t d = (int64_t(g.subHz / w) * 6000000 - 6000000) / int64_t(g.stopHz);
    int64_t sum;
    if (mode == 1) {
        const uint64_t k = newer ? 5580 : 6700;
        sum = int64_t(207000000u / g.stopHz + k + b + a) + d;
    } else {
        const uint64_t x = chipType >= 330 && !rrmOrFast ? 88000000u : 132000000u;
        sum = int64_t(304000000u / g.stopHz + x / g.stopHz + b + a) + d;
    }
    // Example for mode 1, a newer adapter, three run clocks of 20 MHz and a 32768 Hz sub clock: 10
    // + 5580 + 2 + 0 + 6 = 5598, which gives 55. A negative sum gives 0 instead of wrapping.
    return sum > 0 ? uint32_t(sum / 100) : 0;
}

} // namespace ocdr

void ocdr_reset_status() {
    // Unlike stat_reset, this also returns the clocks to their defaults and lets the first reset
    // be reported again.
    g = State{};
    ocdr_sfr_forget();
    g_firstResetSeen = false;
}
