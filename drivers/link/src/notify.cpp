// Status polling and notifications, shared by the on-chip-debug drivers.
#include "notify.h"

#include <ctrc.h>
#include <drvframe.h>
#include <exdrv.h>

namespace {

// The source until a driver names its own: nothing open, nothing to post.
uint32_t noWord(int) {
    return 0;
}
uint8_t noKind() {
    return 0;
}
bool no() {
    return false;
}
// session_open answers false here, so notify_poll returns before it asks for anything else.
const NotifySource kNone{noWord, noWord, noWord, noKind, no, no, no, no};
const NotifySource* g_default = &kNone; // the loaded driver's own

// The state of the one notifier. lastStatus and lastBreak hold the words last posted or forced,
// and polls compare against them to avoid repeats. A fresh value copies *g_default into src, so
// the default source outlives notify_reset_all.
struct Notify {
    NotifySource src = *g_default;
    bool named = false; // src is not the default
    HWND window{};
    HWND trace{}; // the window notify_set_trace gives Debug1
    UINT_PTR timer = 0;
    bool running = false;
    uint32_t period = 0;
    uint32_t lastStatus = 0, lastBreak = 0;
    bool pollBusy = false, callInProgress = false, postStatus = false;
    // Ticks put off since the last flush.
    uint32_t deferred = 0;
};
Notify g_n;

// The trace copy goes out even when no window is set.
void post(UINT msg, uint32_t word) {
    if (g_n.window) PostMessageA(g_n.window, msg, WPARAM(word), 0);
    ctrc_post_copy(CTRC_COPIES, msg, WPARAM(word));
}

// The timer belongs to no window, so this runs when the thread that called notify_start dispatches
// its messages.
void CALLBACK timerProc(HWND, UINT, UINT_PTR, DWORD) {
    notify_tick();
}

// Causes by break-factor bit, in the order of precedence.
struct CauseRow {
    uint32_t bit;
    uint8_t cause;
};
// The first row whose bit is set wins, so the row order matters: 0x00500000 matches both
// 0x00400000 and 0x00100000 and yields 0x13, not 0x00.
constexpr CauseRow kCauses[] = {
    {0x00400000, 0x13}, {0x40000000, 0x12}, {0x00002000, 0x14}, {0x00020000, 0x03},
    {0x00040000, 0x04}, {0x00004000, 0x15}, {0x00008000, 0x16}, {0x08000000, 0x0E},
    {0x10000000, 0x17}, {0x20000000, 0x18}, {0x00080000, 0x0B}, {0x00010000, 0x02},
    {0x00000800, 0x19}, {0x04000000, 0x0D}, {0x00000040, 0x1A}, {0x00000080, 0x1B},
    {0x00800000, 0x09}, {0x00000008, 0x10}, {0x01000000, 0x08}, {0x00200000, 0x07},
    {0x00100000, 0x00}, {0x02000000, 0x0F}, {0x00000400, 0x1D}, {0x80000000, 0x11},
};

} // namespace

void notify_set_default_source(const NotifySource* src) {
    // Just the pointer is kept and it is read again later, so the structure must stay alive.
    // notify_set_source copies its argument instead.
    g_default = src ? src : &kNone;
    if (!g_n.named) g_n.src = *g_default;
}
void notify_set_source(const NotifySource* src) {
    g_n.src = src ? *src : *g_default;
    g_n.named = src != nullptr;
}
void notify_set_window(HWND hwnd) {
    g_n.window = hwnd;
}
void notify_set_trace_window(HWND hwnd) {
    g_n.trace = hwnd;
}
void notify_set_trace(uint32_t classes, uint32_t flags) {
    ctrc_debug1(g_n.trace, flags, classes, nullptr);
}

// Regroups bits of the two inputs into the posted word: c = 0x11 with e = 0x4 gives 0x001 | 0x002
// | 0x020 = 0x023.
uint32_t notify_status_word(uint32_t c, uint32_t e) {
    uint32_t w = 0;
    if (e & 0x4) w |= 0x001;
    if (c & 0x01) w |= 0x002;
    if (c & 0x02) w |= 0x004;
    if (c & 0x40) w |= 0x010;
    if (c & 0x10) w |= 0x020;
    if (c & 0x20) w |= 0x040;
    if (e & 0x04000000) w |= 0x400;
    return w;
}

uint8_t notify_cause(uint32_t f, uint8_t kind) {
    const bool comeHere = kind == 8 || kind == 9;
    for (const CauseRow& r : kCauses) {
        if (!(f & r.bit)) continue;
        // Run kinds 8 and 9 replace the table's cause for these bits, but only if no earlier row
        // has matched.
        if (comeHere && (r.bit == 0x00000008 || r.bit == 0x01000000)) return 0x0C;
        if (comeHere && r.bit == 0x00200000) return 0;
        return r.cause;
    }
    return 0;
}

uint32_t notify_break_word(uint32_t e, uint32_t f, uint8_t kind) {
    uint32_t w = 0;
    if (e & 0x1) w |= 0x01;
    if (e & 0x8) w |= 0x04;
    if (e & 0x300) w |= 0x20;
    if (e & 0x40000) w |= 0x40;
    const auto cause = g_n.src.cause ? g_n.src.cause : notify_cause;
    // The cause fills bits 8 and up, and is left out when bit 0x01 is set. With e = 0x8, f =
    // 0x00400000 and kind 0, notify_cause gives 0x1304.
    if (!(w & 0x3)) w |= uint32_t(cause(f, kind)) << 8;
    return w;
}

int32_t notify_poll(bool postStatus) {
    if (g_n.pollBusy || !g_n.src.session_open()) return 0;
    if (g_n.src.link_lost()) return kDrvLinkLost;
    g_n.pollBusy = true; // stays set when the link is lost: no later poll runs
    // Reading the target can lose the link, so the flag is tested after each read and nothing is
    // posted from an incomplete set of values.
    uint32_t c = g_n.src.cpustat(0);
    if (g_n.src.link_lost()) return kDrvLinkLost;
    const uint32_t e = g_n.src.exestat(1);
    if (g_n.src.link_lost()) return kDrvLinkLost;
    const uint32_t f = g_n.src.brkfact(1);
    if (g_n.src.link_lost()) return kDrvLinkLost;
    // Dropping the bit here also keeps 0x20 out of status, so a masked reset does not hold back
    // the break word below.
    if ((c & 0x10) && g_n.src.reset_masked()) c &= ~0x10u;
    const uint32_t status = notify_status_word(c, e);
    // Without postStatus a change is neither posted nor recorded, so a later poll that posts will
    // still see it.
    if (postStatus && status != g_n.lastStatus) {
        post(EX_WM_CPUSTAT, status);
        g_n.lastStatus = status;
    }
    const uint32_t brk = notify_break_word(e, f, g_n.src.last_run_kind());
    // A changed word is posted if its low byte changed or it carries a cause, and, unless bit 0x01
    // is set, if status lacks 0x20. After 0x1304, a bare 0x0004 is skipped and lastBreak stays
    // 0x1304.
    if (brk != g_n.lastBreak && ((brk & 0xFF) != (g_n.lastBreak & 0xFF) || (brk & 0xFF00)) &&
        ((brk & 1) || !(status & 0x20))) {
        post(EX_WM_BRKSTAT, brk);
        g_n.lastBreak = brk;
    }
    g_n.pollBusy = false;
    return 0;
}

namespace {
// A tick while a call holds a lock that does not nest waits for the call:
// the lock's own wait would spin, and the call polls when it leaves.
bool lockHeld() {
    return frame_lock_state().busy > 0 && !frame_ops()->reentrant;
}
} // namespace

void notify_tick() {
    if (g_n.callInProgress || lockHeld() || (ctrc_flags() & 0x4)) {
        // Counted for notify_flush to make up. A tick that fails to enter the command lock is
        // dropped without being counted.
        g_n.deferred++;
    } else if (cmdlock_enter(FRAME_CODE_TIMER) == 0) {
        notify_poll(true);
        cmdlock_leave(FRAME_CODE_TIMER, 0);
    }
    ctrc_post_copy(CTRC_NOTES, 0x600, WPARAM(g_n.lastStatus));
}

int32_t notify_start() {
    if (!g_n.window || g_n.running) return 0;
    // Read once, so a change of source does not alter a running timer.
    g_n.period = g_n.src.radio() ? 500 : 100;
    g_n.timer = SetTimer(HWND(), 0, g_n.period, timerProc);
    if (!g_n.timer) return kDrvInternal;
    g_n.running = true;
    // notify_status_word can produce at most 0x477, so 0xFFFF makes the first completed poll post
    // the status.
    g_n.lastStatus = g_n.lastBreak = 0xFFFF;
    notify_poll(true);
    return 0;
}

void notify_stop() {
    if (g_n.running) KillTimer(HWND(), g_n.timer);
    g_n.running = false;
    g_n.timer = 0;
}

bool notify_timer_running() {
    return g_n.running;
}
uint32_t notify_period() {
    return g_n.period;
}

void notify_running() {
    // Recorded as posted, so a poll that still finds 1 does not repeat it.
    g_n.lastBreak = 1;
    post(EX_WM_BRKSTAT, g_n.lastBreak);
}

void notify_stepping(int flag) {
    if (flag)
        g_n.lastBreak = 2;
    else
        g_n.lastBreak &= ~2u;
    post(EX_WM_BRKSTAT, g_n.lastBreak);
}

void notify_reset(int flag) {
    if (flag)
        g_n.lastStatus |= 0x20;
    else
        g_n.lastStatus &= ~0x20u;
    // Bits 0x001 and 0x400 are cleared whichever way the flag goes: 0x423 with flag 0 becomes
    // 0x002.
    g_n.lastStatus &= ~0x401u;
    post(EX_WM_CPUSTAT, g_n.lastStatus);
}

void notify_invalidate() {
    g_n.lastStatus = 0xFFFF;
}

int32_t notify_check() {
    // From here ticks are put off until notify_flush clears the flag, even if this poll fails.
    g_n.callInProgress = true;
    return notify_poll(false);
}

void notify_flush() {
    // One poll makes up for however many ticks were put off.
    if (g_n.deferred) notify_poll(true);
    g_n.callInProgress = false;
    g_n.deferred = 0;
}

uint32_t notify_last_status() {
    return g_n.lastStatus;
}
uint32_t notify_last_break() {
    return g_n.lastBreak;
}

void notify_reset_all() {
    // Must come before the state is replaced, since KillTimer needs the stored timer id.
    notify_stop();
    g_n = Notify{};
    ctrc_detach(); // the trace's classes, flags and window go with it
}
