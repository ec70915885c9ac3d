// The run timer and ex_timeread2.
#include "rtimer.h"
#include "ocd.h"
#include "session.h"
#include "status.h"

#include <exdrv.h>

#include <cstring>

namespace {

// Ceiling for the times kept and reported here: a sum that reaches it is held at this value, and
// the report then sets mode to 4.
constexpr uint32_t kLimit = 0xFFFFFA00u;

struct RunTimer {
    bool available = false;
    uint32_t total = 0;
    uint32_t frozen = 0;
    bool isFrozen = false;
};
RunTimer g_timer;

// Callers add in 64 bits so that the sum cannot wrap before it is clamped: 0xFFFFFA00 plus 0x1000
// gives the limit here, where a 32-bit sum would give 0xA00.
uint32_t saturated(uint64_t v) {
    return v >= kLimit ? kLimit : uint32_t(v);
}

bool targetRuns() {
    return (stat_word() & 1) != 0;
}

// The adapter's counter of the last run; 0 when the timer is not available
// or the adapter does not answer.
uint32_t lastRun() {
    uint32_t n = 0;
    if (!g_timer.available || !ocd_adp_getcount(&n)) return 0;
    return n;
}

} // namespace

void rtimer_start() {
    g_timer = RunTimer{};
    uint16_t first = 0, second = 0;
    g_timer.available =
        (exstate_kind() & 0x40) != 0 || (ocd_adp_hwversion(&first, &second) && first > 111);
}

void rtimer_reset() {
    g_timer.total = 0;
    g_timer.frozen = 0;
    g_timer.isFrozen = false;
}

void rtimer_freeze() {
    g_timer.frozen = saturated(g_timer.total);
    g_timer.isFrozen = true;
    g_timer.total = 0;
}

// A frozen time is taken over as it stands. Otherwise a stopped target has its last run added to
// the total, so the next run counts on from there, and a running one starts again from 0.
void rtimer_update() {
    if (g_timer.isFrozen) {
        g_timer.total = g_timer.frozen;
    } else if (targetRuns()) {
        g_timer.total = 0;
    } else {
        g_timer.total = saturated(uint64_t(g_timer.total) + lastRun());
    }
    g_timer.isFrozen = false;
    g_timer.frozen = 0;
}

bool rtimer_available() {
    return g_timer.available;
}

int32_t rtimer_op_timeread2(const FrameCall& c) {
    if (targetRuns()) return kDrvRunning;
    auto* rec = reinterpret_cast<ExTimeRead*>(c.a[1]);
    if (!rec) return kDrvBadCondition;
    // Cleared before the gate is tested, so a closed gate returns 0 with an all-zero record.
    std::memset(rec, 0, sizeof *rec);
    if (!sess_security_open()) return 0;
    if (!g_timer.available || uint16_t(c.a[0]) != 0) return kDrvNotSupported;
    uint32_t v = 0;
    if (g_timer.isFrozen)
        v = g_timer.frozen;
    else
        v = saturated(uint64_t(g_timer.total) + lastRun());
    rec->clock_unit = 100000;
    rec->count = 1;
    rec->timer_total = rec->timer_max = rec->timer_min = v;
    rec->mode = v >= kLimit ? 4 : 0;
    return 0;
}
