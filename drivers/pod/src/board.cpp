// Board information, the target's clocks and the combination switch.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"
#include "podsess.h"

#include <exdrv.h>
#include <windows.h>

#include <cstring>

namespace {

// Serves the board calls: pod_board_op maps a command code to a handler and passes codes it does
// not know on to pod_reg_op. The clock handlers go through clockGate, build two words from the
// selection and table indexes with clockWords, and have writeClocks verify them before g_clock
// takes the new values. The combination switch remembers its state in g_comb, and its mode 64
// breaks into a running target instead. The information calls fill a byte record from the status,
// the device texts and an id that stays cached until pod_board_reset.
struct MainClock {
    uint32_t khz[2];
    uint32_t value;
};
const MainClock kMain[] = {
    {{1000, 0}, 0x1001D},     {{2000, 0}, 0x1000E},       {{3000, 0}, 0x10009},
    {{3570, 0}, 0x190027},    {{4000, 0}, 0x150013},      {{4167, 4190}, 0x1D0005},
    {{4878, 4910}, 0x19001C}, {{5000, 0}, 0x10005},       {{6000, 0}, 0x10004},
    {{8000, 0}, 0x150009},    {{8330, 8380}, 0x1D0002},   {{10000, 0}, 0x10002},
    {{12000, 0}, 0x110007},   {{15000, 16000}, 0x150004}, {{20000, 0}, 0x150003},
    {{24000, 0}, 0x110003},   {{32000, 0}, 0x110002},     {{40000, 0}, 0x150001},
    {{48000, 0}, 0x110001},
};
constexpr uint32_t kSub[2] = {0x105F5, 0x10515};

struct ClockState {
    uint16_t sel = 0;
    // Index 11 is the 10000 entry, so the default words are 0x10002 and 0x105F5 when no status bit
    // forces another.
    uint8_t main = 11, sub = 0;
};
ClockState g_clock;
bool g_comb = false;
bool g_idKept = false;
uint16_t g_id = 0;

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

// The two clock words for selection SEL and the indexes under status S.
void clockWords(uint32_t s, uint16_t sel, uint8_t mainIx, uint8_t subIx, uint32_t* w) {
    // Status bits 18 and 21 override the selection, one for each word. The test for 3 has to stand
    // before the test of bit 0, because 3 has that bit set too. Example: selection 3 with the 4000
    // entry gives 0x150013 | 0x210000 = 0x350013, while selection 1 gives 0x30002 whatever the
    // index.
    if (s & (1u << 18))
        w[0] = 0x210002;
    else if ((sel & 0xF) == 3)
        w[0] = kMain[mainIx].value | 0x210000;
    else if (sel & 1)
        w[0] = 0x30002;
    else
        w[0] = kMain[mainIx].value;
    if (s & (1u << 21))
        w[1] = 0x5F5;
    else if (sel & 0x10)
        w[1] = 0x305F5;
    else
        w[1] = kSub[subIx];
}

// Writes both words and reads them back, at most 5 times.
bool writeClocks(const uint32_t* w) {
    int dropped = 0;
    for (int t = 0; t < 5; ++t) {
        pod_write_block(POD_ADDR_CLOCK, 8, w);
        uint32_t back[2] = {};
        if (!pod_read_block(POD_ADDR_CLOCK, 8, back)) continue;
        if (back[1] != w[1]) continue;
        if (back[0] == w[0]) return true;
        // Word 0 may come back without bit 21. The third such answer is accepted; a failed read or
        // a wrong word 1 uses up one of the five rounds without counting towards it.
        if (back[0] == (w[0] & ~0x200000u) && ++dropped == 3) return true;
    }
    return false;
}

// The common start of the clock calls: 0 and the status word, or why not.
int32_t clockGate(uint32_t* s) {
    if (!pod_status_word(s)) return kDrvNoIce;
    // With both bits set, clockWords would take neither word from the selection or the tables, so
    // there is nothing left to choose.
    if ((*s & (1u << 18)) && (*s & (1u << 21))) return kDrvNotSupported;
    if (*s & 1) return kDrvRunning;
    uint32_t run = 0;
    if (!pod_read_stable(POD_ADDR_RUNFLAG, &run)) return kDrvNoIce;
    return run ? kDrvRunning : 0;
}

uint16_t forcedSel(uint32_t s, uint16_t v) {
    if (s & (1u << 18)) v = uint16_t((v & ~0xF) | 3);
    if (s & (1u << 21)) v |= 0x10;
    return v;
}

int32_t opClock(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]);
    auto* p = ptr<uint16_t>(c.a[1]);
    if (fn > 1 || !p) return kDrvBadCondition;
    uint32_t s = 0;
    if (const int32_t rc = clockGate(&s)) return rc;
    if (fn == EX_REF) {
        std::memcpy(p, &g_clock.sel, 2);
        return 0;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    // Without status bit 6, a selection with 1 in either of its two low hex digits is refused,
    // unless the matching status bit forces that word anyway. This tests the caller's value, so it
    // comes before forcedSel changes it.
    if (!(s & (1u << 6)) &&
        ((!(s & (1u << 18)) && (v & 0xF) == 1) || (!(s & (1u << 21)) && (v & 0xF0) == 0x10)))
        return kDrvNoPower;
    v = forcedSel(s, v);
    uint32_t w[2];
    clockWords(s, v, g_clock.main, g_clock.sub, w);
    if (!writeClocks(w)) return kDrvNoIce;
    g_clock.sel = v;
    return 0;
}

int32_t opSysclk(const FrameCall& c) {
    const uint32_t khz = uint32_t(c.a[0]), hz = uint32_t(c.a[1]);
    int subIx = hz == 32765 ? 0 : hz == 38400 ? 1 : -1;
    int mainIx = -1;
    for (size_t i = 0; i < sizeof kMain / sizeof kMain[0] && mainIx < 0; ++i)
        if (kMain[i].khz[0] == khz || (kMain[i].khz[1] && kMain[i].khz[1] == khz)) mainIx = int(i);
    if (subIx < 0 || mainIx < 0) return kDrvBadCondition;
    uint32_t s = 0;
    if (const int32_t rc = clockGate(&s)) return rc;
    uint32_t w[2];
    // The selection stays as it is. While its low digit is 1, word 0 does not depend on mainIx,
    // but the index is still stored and counts once opClock selects the table again.
    clockWords(s, g_clock.sel, uint8_t(mainIx), uint8_t(subIx), w);
    if (!writeClocks(w)) return kDrvNoIce;
    g_clock.main = uint8_t(mainIx);
    g_clock.sub = uint8_t(subIx);
    return 0;
}

// Waits up to SECONDS for the status bits 0 and 2 to clear.
bool waitStopped(uint32_t seconds) {
    uint32_t start = GetTickCount();
    for (;;) {
        uint32_t s = 0;
        if (pod_status_word(&s) && !(s & 5)) return true;
        if (cmd_waitpoll(seconds, &start)) return false;
        Sleep(5);
    }
}

int32_t forcedBreak() {
    uint32_t s = 0;
    pod_status_word(&s);
    const bool noted = s & 5;
    // Cleared before the break request, so that a nonzero low byte seen later answers this break
    // and not an earlier one.
    if (noted) pod_write_word(POD_MB_DONE, 0);
    const uint32_t old = pod_read_word(POD_BREAKIN);
    uint32_t wait = pod_mon_timeout() / 30;
    if (wait < 1) wait = 1;
    int32_t rc = kDrvNoForcedBreak;
    for (int t = 0; t < 10 && rc == kDrvNoForcedBreak; ++t) {
        pod_write_masked(POD_BREAKIN, 0xFFFFFFFF, 8);
        if (!waitStopped(wait)) continue;
        rc = 0;
        if (noted) {
            uint32_t start = GetTickCount();
            while (!(pod_read_word(POD_MB_DONE) & 0xFF))
                if (cmd_waitpoll(wait, &start)) {
                    // A code other than kDrvNoForcedBreak also ends the outer loop, so a target
                    // that stopped without answering is not asked again.
                    rc = kDrvNoCpuAnswer;
                    break;
                }
        }
    }
    pod_write_word(POD_BREAKIN, old);
    pod_flush();
    if (rc) return rc;
    pod_or_break_factor(0x800000);
    pod_run_state(0);
    return 0;
}

int32_t opCombsw(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    if (mode != 0 && mode != 1 && mode != 64) return kDrvBadCondition;
    if (mode == 64) return forcedBreak();
    if (pod_run_state(1) & 1) return kDrvRunning;
    if ((mode == 1) == g_comb) return kDrvTraceSet;
    pod_write_masked(POD_BREAKIN, 0xFFFFFFFE, mode);
    pod_flush();
    g_comb = mode == 1;
    return 0;
}

// An id failure does not stop the filling: its code is returned at the end with the other fields
// in place. A failed connection leaves just the driver text, and a failed status word leaves the
// flags at 0.
int32_t boardInfo(uint8_t* rec) {
    std::memset(rec, 0, 136);
    char ver[24];
    pod_driver_text(ver, sizeof ver);
    frame_copy_text(reinterpret_cast<char*>(rec), 7, ver);
    if (const int32_t rc = pod_connect()) return rc;
    int32_t rc = 0;
    uint8_t st[POD_STATUS_SIZE];
    if (pod_status(st)) {
        std::memcpy(rec + 48, st, POD_STATUS_SIZE);
        const uint32_t w = pod_read_word(0x8000010);
        rec[60] = uint8_t(w);
        rec[61] = uint8_t(w >> 8);
    }
    const uint16_t at70 = uint16_t(rec[70] | rec[71] << 8);
    if (pod_session_open() && at70 != 0 && at70 != 0xFFFF) {
        if (!g_idKept && (pod_run_state(1) & 1)) {
            rc = kDrvRunning;
        } else if (!g_idKept) {
            // Reached with a stopped target. After one success g_idKept lets later calls deliver
            // the id even while the target runs.
            rc = mon_read_id(&g_id);
            g_idKept = rc == 0;
        }
        if (g_idKept) std::memcpy(rec + 68, &g_id, 2);
    }
    if (!pod_session_open()) {
        pod_write_word(POD_ADDR_CONTROL, 0x2F);
        pod_read_word(POD_ADDR_CONTROL);
    }
    const PodDevData& d = pod_devdata();
    frame_copy_text(reinterpret_cast<char*>(rec + 8), 28, d.chip_text);
    frame_copy_text(reinterpret_cast<char*>(rec + 36), 8, d.version_text);
    uint32_t s = 0;
    if (!pod_status_word(&s)) return kDrvNoIce;
    uint32_t flags = 0;
    // The first four flags report a clear status bit, the last a set one: a status of 0x40 gives
    // 0xF800.
    if (!(s & (1u << 18))) flags |= 0x0800;
    if (!(s & (1u << 21))) flags |= 0x1000;
    if (!(s & (1u << 9))) flags |= 0x2000;
    if (!(s & (1u << 10))) flags |= 0x4000;
    if (s & (1u << 6)) flags |= 0x8000;
    std::memcpy(rec + 44, &flags, 4);
    return rc;
}

int32_t opBoardinfo(const FrameCall& c) {
    auto* rec = ptr<uint8_t>(c.a[0]);
    if (!rec) return kDrvBadCondition;
    return boardInfo(rec);
}

int32_t opBoardinfo2(const FrameCall& c) {
    auto* rec = ptr<uint8_t>(c.a[0]);
    if (!rec) return kDrvBadCondition;
    uint8_t info[136];
    // Built in a local record, so an error, kDrvRunning for the id included, leaves the caller's
    // record untouched.
    if (const int32_t rc = boardInfo(info)) return rc;
    uint8_t keep[8];
    std::memcpy(keep, rec + 164, 8);
    std::memset(rec, 0, sizeof(BoardInfo2));
    std::memcpy(rec + 164, keep, 8);
    frame_copy_text(reinterpret_cast<char*>(rec), 21, "ZJQ0 ORBPOD Executor");
    std::memcpy(rec + 28, info, 128);
    return 0;
}

} // namespace

bool pod_status_word(uint32_t* s) {
    return pod_read_stable(POD_ADDR_S, s);
}

void pod_clock_reset_state() {
    g_clock = ClockState{};
}

// Skips clockGate, unlike the clock calls, and stores the defaults before writing, so they stand
// even when it returns kDrvNoIce. A failed status read counts as no forced bits.
int32_t pod_clock_reset() {
    uint32_t s = 0;
    pod_status_word(&s);
    g_clock = ClockState{};
    g_clock.sel = forcedSel(s, 0);
    uint32_t w[2];
    clockWords(s, g_clock.sel, g_clock.main, g_clock.sub, w);
    return writeClocks(w) ? 0 : kDrvNoIce;
}

bool pod_combsw_on() {
    return g_comb;
}

void pod_combsw_reset() {
    g_comb = false;
}

void pod_board_reset() {
    g_idKept = false;
    g_id = 0;
}

int32_t (*pod_board_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_clock:
        return opClock;
    case podcode::ex_sysclk:
        return opSysclk;
    case podcode::ex_combsw:
        return opCombsw;
    case podcode::ex_boardinfo:
        return opBoardinfo;
    case podcode::ex_boardinfo2:
        return opBoardinfo2;
    default:
        return pod_reg_op(code);
    }
}
