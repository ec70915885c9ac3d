// The timer list and the kernel calls for timers.
#include "tmr_events.h"

#include "evt_list.h"
#include "node_lock.h"
#include "evt_utils.h"
#include "tmr_results.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// One node per timer, keyed by the kernel's timer number. It keeps the set flag, unit, rate,
// window and position; the event lists, mode and time-out count are read back from the kernel when
// needed.
HLST g_timers = 0;
// While nonzero, setEnable leaves the result window of a disabled timer open. It is a plain flag,
// not a nesting count.
int g_revalidating = 0;

using TmrLock = NodeLock<tmrNode>;

// The list up to its terminating 0 (at most TMR_LIST_MAX).
bool listHolds(const uint16_t* list, uint16_t event) {
    // The loop stops at the first 0, so event 0 is never found.
    for (int i = 0; i < TMR_LIST_MAX && list[i]; ++i)
        if (list[i] == event) return true;
    return false;
}

// A kernel timer read with its lists. The kernel copies a whole list (an
// add-on's may be longer than ours) and keeps at most 0xFFFF numbers a side;
// the part past TMR_LIST_MAX is cut off after the read.
struct KernelTimer {
    // Room for 0xFFFF numbers and the 0 that ends them.
    static constexpr size_t kRoom = 0x10000;
    BrkTim tim{};
    std::vector<uint16_t> startList = std::vector<uint16_t>(kRoom, 0);
    std::vector<uint16_t> endList = std::vector<uint16_t>(kRoom, 0);
    // These point into this object's own vectors. A copy would still point at the source's
    // buffers, so pass a KernelTimer by reference or pointer.
    uint16_t* start = startList.data();
    uint16_t* end = endList.data();
};

int readKernel(uint16_t number, KernelTimer* k) {
    memset(&k->tim, 0, sizeof k->tim);
    k->tim.tim_no = number;
    k->tim.start_list = k->start;
    k->tim.end_list = k->end;
    const int rc = int(BrkGetTim(1, &k->tim));
    k->start[TMR_LIST_MAX] = k->end[TMR_LIST_MAX] = 0;
    return rc;
}

// BIT is or-ed into each id before the search: link 5 with 0x8000 is looked up as 0x8005, while
// conditions pass 0 and are looked up as they are.
bool usesAny(const KernelTimer& k, const uint16_t* ids, int n, uint16_t bit) {
    for (int i = 0; i < n; ++i) {
        const uint16_t e = uint16_t(ids[i] | bit);
        if (listHolds(k.start, e) || listHolds(k.end, e)) return true;
    }
    return false;
}

void closeWindow(uint16_t number) {
    HWND w = dbTmrGetWindow(number);
    if (w && IsWindow(w)) SendMessageA(w, WM_CLOSE, 0, 0);
}

// A number with no node is ignored.
void setFlag(uint16_t number, int set) {
    if (TmrLock n(hlstFind(g_timers, number)); n) n->set = set;
}

// A node's timer number and set flag (0, 0 when it cannot be read).
std::pair<int32_t, int> keyAndFlag(HLST h) {
    // The lock lasts only for this copy, so callers make their kernel and event list calls with
    // the node unlocked.
    TmrLock n(h);
    return n ? std::pair<int32_t, int>{n->key, n->set} : std::pair<int32_t, int>{0, 0};
}

uint32_t nodeRate(uint16_t number) {
    TmrLock n(hlstFind(g_timers, number));
    return n ? n->rate : 0;
}

// The kernel call comes first: if it fails, its code is returned and the flag, the mode and the
// window stay as they were.
int setEnable(uint16_t number, bool enable) {
    int rc;
    if (enable) {
        rc = int(BrkEnableTim(number));
        if (rc == 0) {
            static uint16_t all = 0;
            if (guiGetTimerOn() == 1) ExcTimSW(0, 1, &all);
            dbTmrClear(number);
        }
    } else {
        rc = int(BrkDisableTim(number));
        // During a revalidation the window stays, since the timer may be enabled again once its
        // events are valid.
        if (rc == 0 && !g_revalidating) closeWindow(number);
    }
    if (rc != 0) return rc;
    setFlag(number, enable ? 1 : 0);
    uint16_t flags = 0, index = 0;
    // The flags are read only to be written back unchanged beside the rate index. This is where
    // the rate kept in the node reaches the kernel; a rate of 0 gives index 0. If the read fails,
    // the mode is left alone.
    if (tmrGetMode(number, &flags, &index) == 0)
        tmrSetMode(number, flags, uint16_t(tmrRateToIndex(nodeRate(number))));
    // Sent last, so that the flag and the mode are already up to date when the dialog hears of the
    // change.
    evdlgNotifyTimerDlg(WM_COMMAND, MAKEWPARAM(1000, 0xFFFF), 0);
    return 0;
}

int isEnabledOp(uint16_t number) {
    return dbTmrIsSet(number);
}
uint16_t delOp(uint16_t number) {
    return uint16_t(dbTmrDelete(number));
}
uint16_t enableOp(uint16_t number) {
    return uint16_t(dbTmrEnable(number));
}
uint16_t disableOp(uint16_t number) {
    return uint16_t(dbTmrDisable(number));
}
int usesOp(uint16_t cond, int enabledOnly) {
    return dbTmrFindByEvent(cond, enabledOnly) != 0;
}
// The low half carries the timer bit if some timer uses COND, the high half repeats it if an
// enabled one does. The second search is skipped when the first finds nothing.
uint32_t usageOp(uint16_t cond, uint16_t) {
    if (!dbTmrFindByEvent(cond, 0)) return 0;
    uint32_t bits = EVT_K_TIMER;
    if (dbTmrFindByEvent(cond, 1)) bits |= uint32_t(EVT_K_TIMER) << 16;
    return bits;
}
uint16_t revalidateOp(const uint16_t* conds, int nc, const uint16_t* links, int nl, int) {
    return uint16_t(dbTmrRevalidate(conds, nc, links, nl));
}

} // namespace

// The initializers are positional, so their order must follow the members of evtKindOps.
const evtKindOps kTmrKindOps = {delOp,  enableOp, disableOp,   isEnabledOp,
                                usesOp, usageOp,  revalidateOp};

HLST* dbTmrGetListHead() {
    return &g_timers;
}

int dbTmrRemoveDisplay(uint16_t number) {
    HLST h = hlstFind(g_timers, number);
    if (!h) return -1;
    HWND window;
    // The lock ends with this statement, so the window is destroyed with the node unlocked.
    if (TmrLock n(h); n) window = n->window;
    if (window && IsWindow(window)) DestroyWindow(window);
    return hlstRemove(&g_timers, number) == 0 ? 0 : -1;
}

// Each index step doubles the rate: 0 gives 20, 1 gives 40. An index above TMR_RATE_MAX falls back
// to 20.
uint32_t tmrIndexToRate(uint32_t index) {
    return index <= TMR_RATE_MAX ? 20u << index : 20u;
}

// Inverse of tmrIndexToRate. 40 / 20 is 2, which is 1 << 1, so the index is 1. Index 0 stands for
// 20 and also for a rate that fits no step: 60 / 20 is 3, no power of two.
uint32_t tmrRateToIndex(uint32_t rate) {
    if (rate % 20) return 0;
    for (uint32_t i = 1; i <= TMR_RATE_MAX; ++i)
        if (rate / 20 == 1u << i) return i;
    return 0;
}

// The time in nanoseconds divided by the rate, rounded down. 1 ms at rate 20 is 1000000 / 20 =
// 50000 counts; 1 us at rate 80 is 1000 / 80 = 12. Rate 0 gives 0 instead of a division by zero.
uint64_t tmrTimeToCount(uint32_t rate, uint32_t h, uint32_t m, uint32_t s, uint32_t ms, uint32_t us,
                        uint32_t ns) {
    if (rate == 0) return 0;
    // The millisecond part fits 32 bits for the dialog's limits; the rest is exact.
    const uint64_t msPart = uint64_t(h) * 3600000 + uint64_t(m) * 60000 + uint64_t(s) * 1000 + ms;
    const uint64_t nsTotal = msPart * 1000000 + uint64_t(us) * 1000 + ns;
    return nsTotal / rate;
}

// Peels off the units from the smallest up; hours take the whole rest and are not wrapped into
// days. What tmrTimeToCount rounded away does not come back: 12 counts at rate 80 show as 960 ns,
// not 1 us.
tmrTime tmrSplitTime(uint64_t count, uint32_t rate) {
    uint64_t ns = count * rate;
    tmrTime t{};
    t.ns = uint32_t(ns % 1000);
    ns /= 1000;
    t.us = uint32_t(ns % 1000);
    ns /= 1000;
    t.ms = uint32_t(ns % 1000);
    ns /= 1000;
    t.s = uint32_t(ns % 60);
    ns /= 60;
    t.m = uint32_t(ns % 60);
    t.h = ns / 60;
    return t;
}

int dbTmrCheckConds(const tmrEvtRec* rec, int* needRecheck) {
    int result = 0;
    if (needRecheck) *needRecheck = 0;
    for (const uint16_t* list : {rec->start, rec->end})
        for (int i = 0; i < TMR_LIST_MAX && list[i]; ++i) {
            int again = 0;
            const uint8_t bits = dbEvtCheckCond(list[i], &again);
            if (again && needRecheck) *needRecheck = 1;
            // A later invalid entry overwrites an earlier one, so the result holds the bits of the
            // last one found, or 0 if none is invalid.
            if (bits & EVT_S_INVALID) result = bits;
        }
    return result;
}

int dbTmrSet(tmrEvtRec* rec) {
    uint16_t start[TMR_LIST_MAX + 1], end[TMR_LIST_MAX + 1];
    memcpy(start, rec->start, sizeof start);
    memcpy(end, rec->end, sizeof end);
    start[TMR_LIST_MAX] = end[TMR_LIST_MAX] = 0;
    BrkTim tim{};
    // Passed in as 0; the number of the new timer is read from the same field after the call.
    tim.tim_no = 0;
    tim.mode = rec->mode;
    tim.start_list = start;
    tim.end_list = end;
    // pass[0] is the low half and pass[1] the high one: {5, 1} becomes 0x100000005. dbTmrToRecord
    // splits it the same way.
    tim.setting1 = uint64_t(rec->pass[0]) | uint64_t(rec->pass[1]) << 32;
    tim.setting2 = rec->timeout;
    const int rc = int(BrkSetTim(&tim));
    if (rc != 0) return rc;
    rec->number = tim.tim_no;
    HLST h = 0;
    if (hlstAppendNew(&g_timers, sizeof(tmrNode), tim.tim_no, &h) != 0 || !h) {
        // Without a node the timer could not be found through the list, so the kernel's timer is
        // taken back.
        BrkDelTim(tim.tim_no);
        return 0xF000;
    }
    TmrLock n(h);
    if (n) {
        // A new timer starts disabled. Its rate waits in the node until setEnable writes it to the
        // kernel.
        n->set = 0;
        n->unit = rec->unit;
        n->rate = rec->rate;
        n->window = nullptr;
        n->x = n->y = TMR_NO_POS;
    }
    return 0;
}

int dbTmrAdd(tmrEvtRec* rec, const char* name) {
    int again = 0;
    const int invalid = dbTmrCheckConds(rec, &again);
    int rc = dbTmrSet(rec);
    if (rc == 0) {
        // The name can be added only now, because the number comes from dbTmrSet. If adding fails,
        // the event is deleted again and that error is returned.
        rc = dbEvtAdd(dbEvtListHead(), name, rec->number, EVT_K_TIMER);
        if (rc != 0)
            dbEvtDelete(rec->number, EVT_K_TIMER, 0);
        else if (invalid & EVT_S_INVALID)
            dbEvtSetInvalid(0, rec->number, EVT_K_TIMER, uint8_t(invalid), 0);
    }
    // Runs even when adding failed, since the request came from checking the conditions and not
    // from the new timer.
    if (again) dbEvtCheckValidity(0);
    return rc;
}

// rec->number is the input and the rest is filled in. The kernel supplies lists, mode, pass count
// and time-out; the node adds unit, window and position, for which defaults stand if there is no
// node.
int dbTmrToRecord(tmrEvtRec* rec) {
    KernelTimer k;
    const int rc = readKernel(rec->number, &k);
    if (rc != 0) return rc;
    memcpy(rec->start, k.start, sizeof rec->start);
    memcpy(rec->end, k.end, sizeof rec->end);
    rec->mode = k.tim.mode;
    rec->pass[0] = uint32_t(k.tim.setting1);
    rec->pass[1] = uint32_t(k.tim.setting1 >> 32);
    rec->timeout = k.tim.setting2;
    uint16_t flags = 0, index = 0;
    tmrGetMode(rec->number, &flags, &index);
    rec->rate = tmrIndexToRate(index);
    rec->unit = 0;
    rec->window = nullptr;
    rec->x = rec->y = TMR_NO_POS;
    if (TmrLock n(hlstFind(g_timers, rec->number)); n) {
        // The kernel's mode takes the rate only when the timer is set.
        if (n->rate) rec->rate = n->rate;
        rec->unit = n->unit;
        rec->window = n->window;
        rec->x = n->x;
        rec->y = n->y;
    }
    return 0;
}

int dbTmrIsSet(uint16_t number) {
    TmrLock n(hlstFind(g_timers, number));
    return n ? n->set : 0;
}

int dbTmrEnable(uint16_t number) {
    return setEnable(number, true);
}

int dbTmrDisable(uint16_t number) {
    return setEnable(number, false);
}

int dbTmrDelete(uint16_t number) {
    const int rc = int(BrkDelTim(number));
    if (rc != 0) return rc;
    // The window is first asked to close; dbTmrRemoveDisplay then destroys one that still exists
    // and drops the node.
    closeWindow(number);
    dbTmrRemoveDisplay(number);
    return 0;
}

int dbTmrClear(uint16_t number) {
    const int rc = int(BrkTimClear(number));
    evdlgNotifyTimerDlg(WM_COMMAND, MAKEWPARAM(1000, 0xFFFF), 0);
    return rc;
}

// Returns the first match in list order, 0 for none. With ONLYSET, disabled timers are skipped
// before the costly kernel read.
uint16_t dbTmrFindByEvent(uint16_t event, int onlySet) {
    for (HLST h = g_timers; h; h = hlstNext(h)) {
        const auto [key, set] = keyAndFlag(h);
        if (key == 0 || (onlySet && !set)) continue;
        KernelTimer k;
        if (readKernel(uint16_t(key), &k) != 0) continue;
        if (listHolds(k.start, event) || listHolds(k.end, event)) return uint16_t(key);
    }
    return 0;
}

int dbTmrRevalidate(const uint16_t* conds, int nConds, const uint16_t* links, int nLinks) {
    int result = 0;
    for (HLST h = g_timers; h; h = hlstNext(h)) {
        const auto [key, set] = keyAndFlag(h);
        if (key == 0) continue;
        const uint16_t number = uint16_t(key);
        KernelTimer k;
        if (readKernel(number, &k) != 0) continue;
        const bool invalid = usesAny(k, conds, nConds, 0) || usesAny(k, links, nLinks, 0x8000);
        const bool marked = dbEvtGetStatus(0, number, EVT_K_TIMER) & EVT_S_INVALID;
        // The set flag is deliberately left at 1 here. With the invalid mark it records that the
        // timer was on, so a later pass that finds its events valid enables it again in the branch
        // below.
        if (invalid && set) {
            tmrSetRevalidating(1);
            BrkDisableTim(number);
            tmrSetRevalidating(0);
        } else if (!invalid && set && marked) {
            const int rc = int(BrkEnableTim(number));
            if (rc != 0) {
                // The timer could not be enabled again, so the flag is dropped. The loop goes on
                // with the other timers and the first error is returned.
                setFlag(number, 0);
                if (!result) result = rc;
            }
        }
        dbEvtSetInvalid(0, number, EVT_K_TIMER, invalid ? EVT_S_INVALID : 0, 0);
    }
    return result;
}

// OUT must hold 256 bytes; longer text is cut. It is emptied first, so a failed read leaves an
// empty string along with -1.
int dbTmrFormatDetail(uint16_t number, char* out) {
    out[0] = 0;
    tmrEvtRec rec{};
    rec.number = number;
    if (dbTmrToRecord(&rec) != 0) return -1;
    char tmpl[128] = "", startPiece[32] = "", unitPiece[32] = "";
    resLoadString(367, tmpl, sizeof tmpl);
    utlGetListItem(0, tmpl, startPiece, sizeof startPiece);
    utlGetListItem(2, tmpl, unitPiece, sizeof unitPiece);
    char start[TMR_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "", end[sizeof start] = "";
    evdlgJoinNames(rec.start, start);
    evdlgJoinNames(rec.end, end);
    char unit[16] = "", rate[16] = "", brk[64] = "OFF";
    resGetListItem(377, unit, sizeof unit, int(rec.unit));
    resGetListItem(349, rate, sizeof rate, int(tmrRateToIndex(rec.rate)));
    // Mode bit 2 turns the break on. A count of 0 then means a break on overflow; otherwise the
    // count is shown as a time, 50000 at rate 20 as "ON 0h 0m 0s 1ms 0us 0ns".
    if ((rec.mode & 2) && rec.timeout == 0) {
        snprintf(brk, sizeof brk, "Overflow");
    } else if (rec.mode & 2) {
        const tmrTime t = tmrSplitTime(rec.timeout, rec.rate);
        snprintf(brk, sizeof brk, "ON %luh %lum %lus %lums %luus %luns", (unsigned long)t.h,
                 (unsigned long)t.m, (unsigned long)t.s, (unsigned long)t.ms, (unsigned long)t.us,
                 (unsigned long)t.ns);
    }
    std::string text;
    char piece[512];
    snprintf(piece, sizeof piece, startPiece[0] ? startPiece : "[S]%s [E]%s ", start, end);
    text += piece;
    snprintf(piece, sizeof piece, unitPiece[0] ? unitPiece : "[U]%s ", unit);
    text += piece;
    text += std::string("[R]") + rate + " [B]" + brk;
    snprintf(out, 256, "%s", text.c_str());
    return 0;
}

int tmrSetMode(uint16_t number, uint16_t flags, uint16_t index) {
    if (index > TMR_RATE_MAX) index = 0;
    uint16_t source = 0;
    return int(ExcTimMode(0, number, uintptr_t(&flags), uintptr_t(&index), uintptr_t(&source)));
}

// FLAGS and INDEX may be null. Both are written even when the call fails, and an index out of
// range reads as 0.
int tmrGetMode(uint16_t number, uint16_t* flags, uint16_t* index) {
    uint16_t f = 0, i = 0, source = 0;
    const int rc = int(ExcTimMode(1, number, uintptr_t(&f), uintptr_t(&i), uintptr_t(&source)));
    if (flags) *flags = f;
    if (index) *index = i > TMR_RATE_MAX ? 0 : i;
    return rc;
}

int tmrSetMeasure(int off) {
    int16_t count = 0, used = 0;
    // With no timers, or if the count cannot be read, there is nothing to switch and 0 is
    // returned.
    if (BrkGetTblCnt(5, &count, &used) != 0 || count == 0) return 0;
    static uint16_t all = 0;
    // The two calls take opposite values for OFF: ExcTim gets 1 and ExcTimSW gets 0.
    if (runGetStateBits() & 3) return int(ExcTim(off ? 1 : 0, 1, &all));
    return int(ExcTimSW(off ? 0 : 1, 1, &all));
}

void tmrSetRevalidating(int on) {
    g_revalidating = on;
}
