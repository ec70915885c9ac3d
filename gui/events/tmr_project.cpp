// The "Timer" section: the Timer dialog's place and pane, the Run-Break
// timer's rate and overflow break, and every timer event.
#include "tmr_dialog.h"
#include "tmr_events.h"
#include "tmr_window.h"

#include "evdlg_frame.h"
#include "evt_list.h"
#include "evt_settings.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "session/connect.h"

#include <prjkeys.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Timers go to the project as names and texts and come back through the same checks as new ones.
// On saving, each timer is read into a tmrEvtRec and written as a group of keys under one index,
// with the count after the last group. On loading, each group is turned back into a record and
// handed to dbTmrAdd, and a group that is refused does not stop the rest. The timers must exist
// before the dialog's last selection is restored, because that selection is kept by name. The
// monitors follow once the timers are done.
enum : int {
    S_TIMER = 4050,
    T_NAME = 4051,
    T_START = 4052,
    T_END = 4053,
    T_MINMAX = 4054,
    T_SET = 4055,
    T_RATE = 4056,
    T_BREAKOUT = 4057,
    T_UNIT = 4058,
    T_RBRATE = 4061,
    T_RBBREAKOUT = 4062,
    T_LASTNAME = 3805,
};
const char kOverflow[] = "OVERFLOW";
const char kOff[] = "OFF";
constexpr uint16_t kRunBreakOverflow = 0x20;
// The Timer dialog's limits of a time-out field: hours, then the others.
constexpr uint32_t kHourMax = 24, kFieldMax = 1000;
// The longest time-out those fields give; written back in hours, minutes
// below 60 and so on, it may hold more than kHourMax hours.
constexpr uint64_t kNsPerHour = 3600000000000ull;
// The sum is 24 hours, 1000 minutes, 1000 seconds and so on, which is 147401 seconds, 1 ms and 1
// us, or 40:56:41,1:1:0 when normalised. That is why a saved text can carry up to 40 hours.
constexpr uint64_t kLongestNs = kHourMax * kNsPerHour + kFieldMax * 60000000000ull +
                                kFieldMax * 1000000000ull + kFieldMax * 1000000ull +
                                kFieldMax * 1000ull + kFieldMax;

// The three numbers of one half of a time text; a number not ended by its
// colon and the ones after it are 0.
void parseHalf(const char* p, const char* end, uint32_t out[3]) {
    // Cleared first, so the early return below leaves zeros for the numbers not reached.
    out[0] = out[1] = out[2] = 0;
    for (int i = 0; i < 3 && p < end; ++i) {
        char* stop = nullptr;
        const unsigned long long v = std::strtoull(p, &stop, 10);
        // The first two numbers count only with a colon inside this half: "1:2" gives 1, 0, 0,
        // because the 2 has none. The third needs no ending.
        if (i < 2 && (stop >= end || *stop != ':')) return;
        // Clamped rather than cut to 32 bits, so that 4294967297 does not turn into 1 and slip
        // through the range checks in readTimer.
        out[i] = v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
        p = stop + 1;
    }
}

// Returns 1 when the timer cannot be read, before any key is written, so the caller can give the
// same index to the next timer.
int writeTimer(prjKeyCtx* ctx, int index, const char* name, uint16_t number) {
    tmrEvtRec rec{};
    rec.number = number;
    if (dbTmrToRecord(&rec) != 0) return 1;
    // Room for TMR_LIST_MAX names, each with one separator, and the terminator.
    char start[TMR_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "", end[sizeof start] = "";
    dbEvtJoinNamesBlank(start, rec.start);
    dbEvtJoinNamesBlank(end, rec.end);
    char breakOut[96] = "OFF";
    if ((rec.mode & 2) && rec.timeout == 0) {
        std::snprintf(breakOut, sizeof breakOut, "%s", kOverflow);
    } else if (rec.mode & 2) {
        // The time-out is held in clocks, so it has to be split with the timer's own rate:
        // 50000000 clocks of 20 ns are one second.
        const tmrTime t = tmrSplitTime(rec.timeout, rec.rate);
        std::snprintf(breakOut, sizeof breakOut, "%lu:%lu:%lu,%lu:%lu:%lu", (unsigned long)t.h,
                      (unsigned long)t.m, (unsigned long)t.s, (unsigned long)t.ms,
                      (unsigned long)t.us, (unsigned long)t.ns);
    }
    int rc = prjWriteIndexed(ctx, index, T_NAME, name);
    if (!rc) rc = prjWriteIndexed(ctx, index, T_START, start);
    if (!rc) rc = prjWriteIndexed(ctx, index, T_END, end);
    if (!rc) rc = prjWriteHex16Idx(ctx, index, T_UNIT, uint16_t(rec.unit));
    if (!rc) rc = prjWriteOnOffIdx(ctx, index, T_SET, dbTmrIsSet(number));
    // The largest rate, 20 << 11 = 40960, still fits in 16 bits.
    if (!rc) rc = prjWriteHex16Idx(ctx, index, T_RATE, uint16_t(rec.rate));
    if (!rc) rc = prjWriteIndexed(ctx, index, T_BREAKOUT, breakOut);
    return rc;
}

// Timer INDEX of the section read and made; false when it is skipped.
bool readTimer(prjKeyCtx* ctx, int index) {
    char name[PRJ_TEXT_MAX] = "", text[PRJ_TEXT_MAX] = "";
    prjReadIndexed(ctx, index, T_NAME, name);
    name[EVT_NAME_MAX] = 0;
    tmrEvtRec rec{};
    prjReadIndexed(ctx, index, T_START, text);
    dbEvtParseCondNames(text, rec.start, TMR_LIST_MAX);
    // Emptied before each read, so a key that supplies nothing is not taken to have the text of
    // the key before it.
    text[0] = 0;
    prjReadIndexed(ctx, index, T_END, text);
    dbEvtParseCondNames(text, rec.end, TMR_LIST_MAX);
    // Older files: "Min/Max".
    text[0] = 0;
    prjReadIndexed(ctx, index, T_MINMAX, text);
    char* stop = nullptr;
    const long minMax = std::strtol(text, &stop, 10);
    // A text that is not wholly a number gives mode 1 for "OFF" and 2 for anything else, an absent
    // key included. Numbers 1 to 3 are taken as they are, 0 becomes 2 and others 0. The break key
    // below then sets or clears bit 1; without that key this mode stands.
    if (!text[0] || stop == text || *stop)
        rec.mode = std::strcmp(text, kOff) == 0 ? 1 : 2;
    else
        rec.mode = minMax >= 1 && minMax <= 3 ? uint16_t(minMax) : minMax == 0 ? 2 : 0;
    text[0] = 0;
    prjReadIndexed(ctx, index, T_RATE, text);
    // The trip through the index forces a rate the kernel has: hex 28 is 40 ns, index 1, and stays
    // 40, while hex 30 (48 ns) matches no index and becomes 20.
    rec.rate = tmrIndexToRate(tmrRateToIndex(uint32_t(std::strtoul(text, nullptr, 16))));
    text[0] = 0;
    prjReadIndexed(ctx, index, T_BREAKOUT, text);
    if (std::strcmp(text, kOff) == 0) {
        rec.mode = uint16_t(rec.mode & ~2);
        rec.timeout = 0;
    } else if (std::strcmp(text, kOverflow) == 0) {
        rec.mode |= 2;
        rec.timeout = 0;
    } else if (text[0]) {
        uint32_t v[6];
        tmrParseTime(text, v);
        // Beyond what the Timer dialog takes: skipped as a refused timer is.
        if (v[0] > kLongestNs / kNsPerHour) return false;
        for (int i = 1; i < 6; ++i)
            if (v[i] > kFieldMax) return false;
        // The checks above keep this sum within 64 bits. It is still needed, since fields can pass
        // one by one and be too long together: 40:57:0,0:0:0 exceeds the limit of 40:56:41,1:1:0.
        if (v[0] * kNsPerHour + v[1] * 60000000000ull + v[2] * 1000000000ull + v[3] * 1000000ull +
                v[4] * 1000ull + v[5] >
            kLongestNs)
            return false;
        rec.timeout = tmrTimeToCount(rec.rate, v[0], v[1], v[2], v[3], v[4], v[5]);
        // An all-zero time, which is also what a malformed text parses to, turns the break off.
        // Leaving bit 1 set with time-out 0 would mean a break on overflow.
        if (v[0] | v[1] | v[2] | v[3] | v[4] | v[5])
            rec.mode |= 2;
        else
            rec.mode = uint16_t(rec.mode & ~2), rec.timeout = 0;
    }
    text[0] = 0;
    prjReadIndexed(ctx, index, T_UNIT, text);
    const unsigned long unit = std::strtoul(text, nullptr, 10);
    rec.unit = unit <= 4 ? uint32_t(unit) : 0;
    char set[PRJ_TEXT_MAX] = "";
    prjReadIndexed(ctx, index, T_SET, set);
    if (dbTmrAdd(&rec, name) != 0) return false;
    // The record went in with number 0, so the number used here is the one dbTmrAdd gave it. Only
    // an explicit "OFF" leaves the timer disabled; a missing key enables it.
    if (std::strcmp(set, kOff) != 0) dbTmrEnable(rec.number);
    return true;
}

const evtDlgSection kTimerSection = {S_TIMER,
                                     TMR_PLACEMENT,
                                     EVT_K_TIMER,
                                     CTimerDlg::Open,
                                     CTimerDlg::GetOpenHwnd,
                                     CTimerDlg::GetSettings,
                                     CTimerDlg::ApplySettings};

} // namespace

void dbTmrNoop() {}

void tmrParseTime(const char* text, uint32_t out[6]) {
    for (int i = 0; i < 6; ++i)
        out[i] = 0;
    // Without a comma, or with nothing before it, all six numbers stay 0. "0:0:5,250:0:0" gives 0,
    // 0, 5, 250, 0, 0.
    const char* comma = text ? std::strchr(text, ',') : nullptr;
    if (!comma || comma == text) return;
    parseHalf(text, comma, out);
    parseHalf(comma + 1, comma + 1 + std::strlen(comma + 1), out + 3);
}

int dbTmrSaveProject(prjKeyCtx* ctx) {
    int rc = dbEvtSaveDlgHead(ctx, kTimerSection);
    uint16_t last = TMR_NONE;
    int pane = 0, detail = 0, sort = 0;
    CTimerDlg::GetSettings(&last, &pane, &detail, &sort);
    // Number 0 is a real selection here, as TMR_NONE stands for no selection, so the Run-Break
    // timer's name is written separately.
    if (!rc && last == TMR_RUNBREAK_NO)
        rc = prjWriteTmpl(ctx, T_LASTNAME, tmrRunBreakName().c_str());
    uint16_t flags = 0, index = 0;
    tmrGetMode(TMR_RUNBREAK_NO, &flags, &index);
    if (!rc) rc = prjWriteHex16(ctx, T_RBRATE, uint16_t(tmrIndexToRate(index)));
    // On an OCD board the overflow break is saved as "OFF" whatever the kernel flag says.
    if (!rc)
        rc = prjWriteTmpl(ctx, T_RBBREAKOUT,
                          (flags & kRunBreakOverflow) && !appIsOcdBoard() ? kOverflow : kOff);
    int n = 0;
    if (!rc)
        tmrForEachTimer([&](const char* name, uint16_t number) {
            // The index moves on only after a timer was written, so the groups have no gaps: if
            // the second of three cannot be read, the indexes are 0 and 1 and the count is 2. Any
            // other code ends the saving.
            const int r = writeTimer(ctx, n, name, number);
            if (r == 0)
                ++n;
            else if (r != 1)
                rc = r;
            return rc == 0;
        });
    if (!rc) rc = prjWriteCount(ctx, n);
    // The section is closed even after a failed write; the monitors are written only when
    // everything before them succeeded.
    prjEndSection(ctx);
    if (!rc) rc = dbTmrSaveMonitors(ctx);
    return rc;
}

int dbTmrLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    if (const int rc = dbEvtLoadDlgPlacement(ctx, kTimerSection, &p)) return rc;
    char text[PRJ_TEXT_MAX] = "";
    prjReadKey(ctx, T_RBBREAKOUT, text, sizeof text);
    const uint16_t flags = std::strcmp(text, kOverflow) == 0 ? kRunBreakOverflow : 0;
    text[0] = 0;
    prjReadKey(ctx, T_RBRATE, text, sizeof text);
    // A missing or unknown rate gives index 0, which is 20 ns a clock.
    tmrSetMode(TMR_RUNBREAK_NO, flags,
               uint16_t(tmrRateToIndex(uint32_t(std::strtoul(text, nullptr, 16)))));
    int count = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count; ++i)
        readTimer(ctx, i);
    const HWND dlg = CTimerDlg::GetOpenHwnd();
    // Show state 3 means the dialog was closed: an open one is closed, and otherwise it is moved
    // to its saved place or opened.
    if (p.showState != 3) {
        if (dlg)
            guiRestoreViewPos(dlg, TMR_PLACEMENT);
        else
            CTimerDlg::Open();
    } else if (dlg) {
        CTimerDlg::Close();
    }
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
    text[0] = 0;
    prjReadKey(ctx, T_LASTNAME, text, sizeof text);
    uint16_t number = 0;
    int runBreak = 0;
    // The name is looked up among the timers just loaded. Number 0 without the Run-Break mark is
    // no timer, so it must become TMR_NONE and not select the Run-Break timer.
    if (!text[0] || tmrCheckName(text, &number, &runBreak) != 0 || (!runBreak && !number))
        last = TMR_NONE;
    else
        last = runBreak ? uint16_t(TMR_RUNBREAK_NO) : number;
    CTimerDlg::ApplySettings(last, pane, detail, sort);
    return dbTmrLoadMonitors(ctx);
}
