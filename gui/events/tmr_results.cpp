// Timer results and their texts.
#include "tmr_results.h"

#include "evt_list.h"
#include "evt_utils.h"
#include "evdlg_kinds.h"
#include "node_lock.h"
#include "tmr_events.h"

#include "app/frame.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"

#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Readings come from the kernel in timer clocks, and dbTmrRead scales them to nanoseconds, the
// only unit the formatting functions take. From there they become either the five field texts of a
// result, which can be joined for the clipboard, or one short text for the status bar. The result
// windows are reached through the handles kept in the timer list, whose nodes are locked only
// while a handle is read.
void unitName(uint32_t unit, char* out, int size) {
    if (resGetListItem(377, out, size, int(unit)) <= 0) out[0] = 0;
}

void dashes(char* out) {
    // The buffer must hold TMR_DASHES + 1 characters. tmrCopyText knows such a value by its
    // leading dash.
    memset(out, '-', TMR_DASHES);
    out[TMR_DASHES] = 0;
}

// Bounded snprintf into a field of at most TMR_TEXT_MAX characters.
size_t fieldSize(size_t size) {
    return size < TMR_TEXT_MAX + 1 ? size : TMR_TEXT_MAX + 1;
}

} // namespace

void tmrFormatTime(uint64_t ns, uint32_t unit, char* out, size_t size) {
    if (!out || !size) return;
    if (unit > 4) unit = 0;
    char name[16], sec[16];
    unitName(unit, name, sizeof name);
    double v = double(ns);
    // One division by 1000 for each step from nsec to sec. Minutes do not use this value and are
    // worked out below.
    for (uint32_t i = 0; i < unit && i < 3; ++i)
        v /= 1000.0;
    const size_t n = fieldSize(size);
    if (unit == 4) {
        // Minutes are split off in integers, so only the remainder below 60 seconds goes through a
        // double: 90500000000 ns gives 1 minute and 30.500000000 seconds.
        const uint64_t whole = ns / 1000000000ull;
        const uint64_t m = whole / 60;
        const double rest = double(ns - m * 60000000000ull) / 1e9;
        unitName(3, sec, sizeof sec);
        std::snprintf(out, n, "%llu %s %.9f %s", static_cast<unsigned long long>(m), name, rest,
                      sec);
        return;
    }
    // Enough decimals to keep single nanoseconds in each unit: 1234567 ns in msec is 1.234567.
    static const int kDecimals[4] = {0, 3, 6, 9};
    std::snprintf(out, n, "%.*f %s", kDecimals[unit], v, name);
}

void tmrFormatShort(uint64_t total, char* out, size_t size) {
    if (!out || !size) return;
    // Each remainder is taken before the total is divided down to the next unit. The branches
    // below show the largest units in use and cut the rest without rounding: 75250 ms gives "1m
    // 15s 250ms". Hours have no upper limit.
    const unsigned ns = unsigned(total % 1000);
    total /= 1000;
    const unsigned us = unsigned(total % 1000);
    total /= 1000;
    const unsigned ms = unsigned(total % 1000);
    total /= 1000;
    const unsigned s = unsigned(total % 60);
    total /= 60;
    const unsigned m = unsigned(total % 60);
    const unsigned long long h = total / 60;
    if (h >= 10)
        std::snprintf(out, size, "%lluh %02um %02us", h, m, s);
    else if (h > 0)
        std::snprintf(out, size, "%lluh %02um %02u.%1us", h, m, s, ms / 100);
    else if (m >= 10)
        std::snprintf(out, size, "%um %02u.%02us", m, s, ms / 10);
    else if (m > 0)
        std::snprintf(out, size, "%um %02us %03ums", m, s, ms);
    else if (s >= 10)
        std::snprintf(out, size, "%us %03u.%1ums", s, ms, us / 100);
    else if (s > 0)
        std::snprintf(out, size, "%us %03u.%02ums", s, ms, us / 10);
    else if (ms >= 100)
        std::snprintf(out, size, "%ums %03uus", ms, us);
    else if (ms >= 10)
        std::snprintf(out, size, "%ums %03u.%1uus", ms, us, ns / 100);
    else if (ms > 0)
        std::snprintf(out, size, "%ums %03u.%02uus", ms, us, ns / 10);
    else if (us > 0)
        std::snprintf(out, size, "%uus %03uns", us, ns);
    else
        std::snprintf(out, size, "%uns", ns);
}

int dbTmrRead(uint16_t number, tmrResult* r) {
    // Cleared first, so the caller finds zeros and not old values when the function returns early.
    memset(r, 0, sizeof *r);
    BrkTimResult k{};
    int rc;
    if (number == TMR_RUNBREAK_NO) {
        rc = int(BrkGoBrkTimRead(&k));
    } else {
        // A timer marked invalid is not asked for in the kernel and is reported as having no
        // measurement. The Run-Break timer has its own kernel call and skips this test.
        if (dbEvtGetStatus(0, number, EVT_K_TIMER) & EVT_S_INVALID) return TMR_E_NOMEASURE;
        k.tim_no = number;
        rc = int(BrkTimRead(1, &k));
    }
    r->count = k.count;
    r->total = k.total;
    r->clockUnit = k.clock_unit;
    r->valid = k.unit;
    r->overflow = k.mode;
    r->max = k.max;
    r->min = k.min;
    r->average = k.average;
    r->number = number;
    // On a failure the raw fields are already copied, but the nanosecond fields stay 0.
    if (rc != 0) return rc;
    // Clocks times nanoseconds a clock: 50000 clocks of 20 ns are 1000000 ns.
    r->totalNs = r->total * r->clockUnit;
    r->maxNs = r->max * r->clockUnit;
    r->minNs = r->min * r->clockUnit;
    r->averageNs = r->average * r->clockUnit;
    return 0;
}

int dbTmrFormatResult(char* text, size_t size) {
    tmrResult r;
    int rc = dbTmrRead(TMR_RUNBREAK_NO, &r);
    // A successful read with overflow bits set is turned into an error code, so that a wrapped
    // time is not shown as a valid one. The code is returned even when there is no text buffer.
    if (rc == 0 && r.overflow) rc = TMR_E_OVERFLOW;
    if (!text || !size) return rc;
    if (rc == 0)
        tmrFormatShort(r.totalNs, text, size);
    else if (rc == TMR_E_NOMEASURE)
        std::snprintf(text, size, "0.0 msec");
    else if (rc == TMR_E_OVERFLOW)
        std::snprintf(text, size, "TIMER OVERFLOW");
    return rc;
}

void tmrFillTexts(uint16_t number, const tmrResult& r, uint32_t unit, tmrResultTexts* out) {
    tmrFormatTime(r.totalNs, unit, out->total, sizeof out->total);
    // Only the total is shown for the Run-Break timer; the other four fields get dashes.
    if (number == TMR_RUNBREAK_NO) {
        dashes(out->pass);
        dashes(out->average);
        dashes(out->max);
        dashes(out->min);
        return;
    }
    tmrFormatTime(r.averageNs, unit, out->average, sizeof out->average);
    // Maximum and minimum are measured separately, so one that was not measured shows dashes
    // instead of a misleading 0.
    if (r.valid == 2 || r.valid == 3)
        tmrFormatTime(r.maxNs, unit, out->max, sizeof out->max);
    else
        dashes(out->max);
    if (r.valid == 1 || r.valid == 3)
        tmrFormatTime(r.minNs, unit, out->min, sizeof out->min);
    else
        dashes(out->min);
    std::snprintf(out->pass, sizeof out->pass, "%llu time(s)",
                  static_cast<unsigned long long>(r.count));
}

void tmrCopyText(const char* const labels[5], const char* const values[5], char* out, size_t size) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
        std::string label(labels[i] ? labels[i] : "");
        // An empty label gives an empty line, and its value is left out.
        if (label.empty()) {
            text += "\n";
            continue;
        }
        label.resize(std::min<size_t>(label.size(), 9));
        std::string value(values[i] ? values[i] : "");
        value.resize(std::min<size_t>(value.size(), 19));
        if (value.empty() || value[0] != '-') {
            // The last blank becomes a tab, so number and unit land in separate columns: "1.500
            // usec" is split before "usec". Dashes are left whole.
            const size_t blank = value.rfind(' ');
            if (blank != std::string::npos) value[blank] = '\t';
        }
        text += label + "\t" + value + "\n";
    }
    std::snprintf(out, size, "%s", text.c_str());
}

HWND dbTmrGetWindow(uint16_t number) {
    // Null both when the timer has no node and when its window is closed, so callers cannot tell
    // the two apart.
    NodeLock<tmrNode> n(hlstFind(*dbTmrGetListHead(), number));
    return n ? n->window : nullptr;
}

void dbTmrNotifyWindows(UINT msg, WPARAM wp, LPARAM lp) {
    // The handles are collected before anything is sent. SendMessageA runs the receiver's handler
    // before it returns, and that may change the list or destroy another window, hence also the
    // IsWindow test just before each send.
    std::vector<HWND> windows;
    for (HLST h = *dbTmrGetListHead(); h; h = hlstNext(h))
        if (NodeLock<tmrNode> n(h); n && n->window) windows.push_back(n->window);
    for (HWND w : windows)
        if (IsWindow(w)) SendMessageA(w, msg, wp, lp);
}

void evdlgNotifyTimerDlg(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND dlg = evdlgGetOpenHwnd(EVT_K_TIMER); dlg && IsWindow(dlg))
        SendMessageA(dlg, msg, wp, lp);
    dbTmrNotifyWindows(msg, wp, lp);
}

UINT runGetLastCommand() {
    const UINT cmd = runGetRepeatCommand();
    // With no command kept, the stop command stands in, so callers do not get 0.
    return cmd ? cmd : ID_RUN_STOP;
}
