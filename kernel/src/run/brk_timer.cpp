// Timer measurements (type 5): the emulator measures the time between start
// and end events. An entry keeps its start numbers, a 0, its end numbers and
// a 0 in its list, and counts itself in the events' timer references.
#include <exdrv.h>

#include <cstring>
#include <new>
#include <vector>

#include "brk_table.h"
#include "crn_position.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"

namespace {

BrkTim& timOf(BrkEntry& e) {
    return *reinterpret_cast<BrkTim*>(e.rec.data());
}
const BrkTim& timOf(const BrkEntry& e) {
    return *reinterpret_cast<const BrkTim*>(e.rec.data());
}

// The start side of the list, and the end side after its 0.
const uint16_t* startList(const BrkEntry& e) {
    return e.list.data();
}
// Needs a list that has been filled: it walks to the first 0 without a bound. For 3, 5, 0, 7, 0 it
// returns the position of the 7. Callers that may see a new entry test for an empty list first.
const uint16_t* endList(const BrkEntry& e) {
    const uint16_t* p = e.list.data();
    while (*p)
        ++p;
    return p + 1;
}

// A nonzero single number wins and the list is then ignored. With neither, the side is empty.
std::vector<uint16_t> sideOf(uint16_t single, const uint16_t* list) {
    return single ? std::vector<uint16_t>{single} : brkListOf(list);
}

// Gives starts first, then ends; brkEnable arms them in this order.
void refsTim(const BrkEntry& e, std::vector<uint16_t>& out) {
    out.clear();
    if (e.list.empty()) return;
    out = brkListOf(startList(e));
    for (uint16_t n : brkListOf(endList(e)))
        out.push_back(n);
}

// Adds (delta 1) or withdraws (-1) the entry's timer references.
void countRefs(const BrkEntry& e, int delta) {
    // An entry just created has no list yet and so has nothing to count.
    if (e.list.empty()) return;
    for (int side = 0; side < 2; ++side)
        for (uint16_t n : brkListOf(side ? endList(e) : startList(e))) {
            BrkEntry* ev = nullptr;
            // A number whose event or link no longer exists is passed over, so a withdrawal still
            // works after the event is gone.
            if (brkSearch(n & 0x8000 ? kBrkLink : kBrkEvent, n, &ev)) continue;
            uint16_t& c = side ? ev->timEnd : ev->timStart;
            c = uint16_t(c + delta);
        }
}

// Static because ExcTim receives its address; the number stays in place after switchRunning
// returns.
uint16_t g_runTimer = 0;

// Stops (1) or starts (0) this timer's measurement; the result is not used.
void switchRunning(uint16_t value, uint16_t number) {
    g_runTimer = number;
    ExcTim(value, 1, &g_runTimer);
}

ErrCode sendTim(int mode, BrkEntry& e) {
    const BrkTim& t = timOf(e);
    LogPrint("EifExcTimTim(type=0x%x,{mode=0x%x,st=0x%x,en=0x%x})\n", unsigned(mode), t.mode,
             t.start_evn, t.end_evn);
    // Asked once, so the stop before a withdrawal and the start after a send go by the same
    // answer.
    const bool running = CrnChkRun() == 1;
    // In a running program the measurement is stopped before its condition is taken away.
    if (mode == kBrkWithdraw && running) switchRunning(1, t.tim_no);
    // A withdrawal passes lists holding just the closing 0, so the driver gets valid pointers in
    // both modes.
    static uint16_t empty[1] = {0};
    ExTimEvent2 rec{};
    uint16_t func = 2;
    rec.start = empty;
    rec.stop = empty;
    if (mode == kBrkSend) {
        func = 0;
        rec.w0 = t.mode;
        rec.start = const_cast<uint16_t*>(startList(e));
        rec.stop = const_cast<uint16_t*>(endList(e));
        // The 64-bit settings are passed as two halves, low one first: 0x100000002 becomes 2 and
        // then 1.
        rec.d[0] = uint32_t(t.setting1);
        rec.d[1] = uint32_t(t.setting1 >> 32);
        rec.d[2] = uint32_t(t.setting2);
        rec.d[3] = uint32_t(t.setting2 >> 32);
    }
    LogPrint("\t*** call ex_timevent2(func=0x%x,id=0x%x, {mode=0x%x,st=0x%x,en=0x%x})", func,
             t.tim_no, rec.w0, t.start_evn, t.end_evn);
    const ErrCode rc = ErrCode(call_ex_timeevent2(func, t.tim_no, &rec));
    LogPrint("\t\tret=0x%x\n", rc);
    // A timer enabled while the program runs has to be started here, and only if the driver took
    // the condition.
    if (mode == kBrkSend && rc == 0 && running) switchRunning(0, t.tim_no);
    return rc;
}

void copyOutTim(const BrkEntry& e, uint8_t* rec) {
    auto* to = reinterpret_cast<BrkTim*>(rec);
    const BrkTim& from = timOf(e);
    // The caller's buffer pointers are saved because the copy below replaces them with the entry's
    // own; they are put back afterwards.
    uint16_t* starts = to->start_list;
    uint16_t* ends = to->end_list;
    memcpy(to, &from, sizeof from);
    // The mode is reported in another numbering than it is kept: 0 becomes 1, 1 becomes 2 and
    // anything else 3.
    to->mode = from.mode == 0 ? 1 : from.mode == 1 ? 2 : 3;
    to->start_list = starts;
    to->end_list = ends;
    // The list is written only when the side has no single number and the caller gave a buffer.
    // The closing 0 is copied too, so the buffer needs room for it.
    if (!from.start_evn && starts)
        for (const uint16_t* p = startList(e);; ++p, ++starts)
            if (!(*starts = *p)) break;
    if (!from.end_evn && ends)
        for (const uint16_t* p = endList(e);; ++p, ++ends)
            if (!(*ends = *p)) break;
}

// Reads driver timer `number` into r: 0, 0x0308 (nothing counted) or the
// driver's code. `tim` (null for the run-to-break timer) decides how an
// overflowed maximum is reported.
ErrCode readTimer(uint16_t number, const BrkTim* tim, BrkTimResult* r) {
    ExTimeRead rd{};
    LogPrint("\t*** call ex_timeread2()");
    const ErrCode rc = ErrCode(call_ex_timeread2(number, &rd));
    LogPrint("\t ret=0x%x\n", rc);
    LogPrint("\t\tcount=0x%x %x  timer_total=0x%x %x  clock_unit=0x%x  mode=0x%x  "
             "timer_max=0x%x %x  timer_min=0x%x %x  \n",
             unsigned(rd.count >> 32), unsigned(rd.count), unsigned(rd.timer_total >> 32),
             unsigned(rd.timer_total), rd.clock_unit, rd.mode, unsigned(rd.timer_max >> 32),
             unsigned(rd.timer_max), unsigned(rd.timer_min >> 32), unsigned(rd.timer_min));
    if (rc) return rc;
    // Mode bits 0, 2 and 1 flag an overflow of the count, the total and the maximum. The flagged
    // value is replaced by a fixed ceiling before the average is taken from it.
    if (rd.mode & 0x0001) rd.count = 0xFFFFFFFFull;
    if (rd.mode & 0x0004) rd.timer_total = 0x1FFFFFFFFull;
    // A timer whose kept mode has bit 1 set and whose setting2 is not 0 reports setting2 as its
    // maximum. With a null tim the driver's value stands.
    if ((rd.mode & 0x0002) && tim)
        rd.timer_max = (tim->mode & 0x0002) && tim->setting2 ? tim->setting2 : 0xFFFFFFFFull;
    r->count = rd.count;
    r->total = rd.timer_total;
    r->clock_unit = rd.clock_unit;
    r->unit = 3;
    r->mode = rd.mode;
    r->max = rd.timer_max;
    r->min = rd.timer_min;
    // Whole-number division: a total of 1000 over 3 counts gives 333. A count of 0 gives 0 and
    // avoids dividing by zero.
    r->average = rd.count ? rd.timer_total / rd.count : 0;
    // The result is filled in even when nothing was counted; BrkGoBrkTimRead depends on that.
    return rd.count ? 0 : kDrvNoTimerResult;
}

} // namespace

// Timers are never shared and put no marks on events. They are tied to them by the counts that
// countRefs keeps.
const BrkKind kTimKind = {kBrkTimer, sizeof(BrkTim), false,   sendTim,
                          refsTim,   nullptr,        nullptr, copyOutTim};

void brkTimUnref(const BrkEntry& e) {
    countRefs(e, -1);
}

// Everything is checked and the new list is built before the table is touched, so a refused call
// leaves an existing timer unchanged.
MVX_API ErrCode BrkSetTim(BrkTim* tim) {
    KLOG_API();
    if (!tim) return kEvtBadSetting;
    LogPrint("BrkSetTim(no=0x%x,mode=0x%x,0x%x0-0x%x)\n", tim->tim_no, tim->mode, tim->start_evn,
             tim->end_evn);
    if (brkTable(kBrkTimer)->count > 32767) return kDrvTooManyTimers;
    if (tim->tim_no & 0x8000) return kEvtBadSetting;
    std::vector<uint16_t> list;
    try {
        const std::vector<uint16_t> starts = sideOf(tim->start_evn, tim->start_list);
        const std::vector<uint16_t> ends = sideOf(tim->end_evn, tim->end_list);
        // Readers size their buffers for 0xFFFF numbers a side and the 0.
        for (const auto* side : {&starts, &ends}) {
            if (side->size() > 0xFFFF) return kEvtBadSetting;
            for (uint16_t n : *side)
                if (ErrCode rc = BrkChkEvnNo(n)) return rc;
        }
        // An event may not both start and end the same timer: starts 3, 5 with end 5 are refused.
        for (uint16_t s : starts)
            for (uint16_t n : ends)
                if (s == n) return kEvtTimerSame;
        // The list always has both closing zeros: start 3 and end 7 give 3, 0, 7, 0, and two empty
        // sides give 0, 0.
        list = starts;
        list.push_back(0);
        list.insert(list.end(), ends.begin(), ends.end());
        list.push_back(0);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSetTarget(kBrkTimer, &tim->tim_no, &e, kDrvNoEventHeld)) return rc;
    // Must run while the entry still has its old list; after the swap the wrong events would lose
    // a reference.
    countRefs(*e, -1);
    // Copied after brkSetTarget so that a number chosen for 0 is part of the record.
    BrkTim kept = *tim;
    e->list.swap(list);
    // The pointers are taken after the swap and point into the entry's own list, not into the
    // caller's memory. A side given by a single number keeps null.
    kept.start_list = kept.start_evn ? nullptr : const_cast<uint16_t*>(startList(*e));
    kept.end_list = kept.end_evn ? nullptr : const_cast<uint16_t*>(endList(*e));
    memcpy(e->rec.data(), &kept, sizeof kept);
    countRefs(*e, 1);
    return 0;
}

MVX_API ErrCode BrkGetTim(uint8_t mode, BrkTim* tims) {
    KLOG_API();
    LogPrint("BrkGetTim()\n");
    // Each record to be filled must come in with its start_list and end_list set to a buffer or
    // null, because copyOutTim reads them before writing.
    return brkGet(kBrkTimer, mode, reinterpret_cast<uint8_t*>(tims));
}

MVX_API ErrCode BrkDelTim(uint16_t number) {
    KLOG_API();
    LogPrint("BrkDelTim(0x%x)\n", number);
    return brkDel(kBrkTimer, number);
}

MVX_API ErrCode BrkEnableTim(uint16_t number) {
    KLOG_API();
    LogPrint("BrkEnableTim(0x%x)\n", number);
    return brkEnable(kBrkTimer, number);
}

MVX_API ErrCode BrkDisableTim(uint16_t number) {
    KLOG_API();
    LogPrint("BrkDisableTim(0x%x)\n", number);
    return brkDisable(kBrkTimer, number);
}

MVX_API ErrCode BrkTimClear(uint16_t number) {
    KLOG_API();
    LogPrint("BrkTimClear()\n");
    // Number 0 goes to the driver without a search; any other must name an entry, enabled or not.
    if (number)
        if (ErrCode rc = brkSearch(kBrkTimer, number, nullptr)) return rc;
    LogPrint("\t*** call ex_timeclear()\n");
    const ErrCode rc = ErrCode(call_ex_timeclear(number));
    LogPrint("\tret=0x%x\n", rc);
    return rc;
}

MVX_API ErrCode BrkTimRead(uint8_t mode, BrkTimResult* results) {
    KLOG_API();
    LogPrint("BrkTimRead(mode=)\n");
    const BrkTable* t = brkTable(kBrkTimer);
    if (t->used == 0) return kEvtNotRegistered;
    if (!results) return kEvtBadSetting;
    if (mode == 1) {
        BrkEntry* e = nullptr;
        if (ErrCode rc = brkSearch(kBrkTimer, results->tim_no, &e)) return rc;
        // A disabled timer exists in the table but has no condition in the driver to read, so it
        // gets a code of its own.
        if (!e->enabled()) return kEvtBadTableNo;
        return readTimer(results->tim_no, &timOf(*e), results);
    }
    if (mode != 0) return kEvtBadMode;
    BrkTimResult* r = results;
    // Results are packed: the n-th record belongs to the n-th enabled timer, and its tim_no says
    // which. The caller needs room for used records.
    for (BrkEntry* e = t->head; e; e = e->next) {
        if (!e->enabled()) continue;
        r->tim_no = e->number();
        // Any nonzero code ends the loop, including kDrvNoTimerResult for a timer that counted
        // nothing; the records after it are not written.
        if (ErrCode rc = readTimer(r->tim_no, &timOf(*e), r)) return rc;
        ++r;
    }
    return 0;
}

MVX_API ErrCode BrkGoBrkTimRead(BrkTimResult* result) {
    KLOG_API();
    if (!result) return kEvtBadSetting;
    const ErrCode rc = readTimer(0, nullptr, result);
    // The run-to-break timer, number 0, may report no count and still hold a valid total, so that
    // code is accepted.
    if (rc && rc != kDrvNoTimerResult) return rc;
    // The run is treated as a single measurement, which makes the average equal to the total.
    result->count = 1;
    result->average = result->total;
    return 0;
}

MVX_API ErrCode BrkTimeCond(int16_t type, uint32_t value) {
    KLOG_API();
    // Only types 0 to 2 reach the driver; a negative one would otherwise turn into a large
    // unsigned number.
    if (type < 0 || type > 2) return kEvtBadSetting;
    LogPrint("\t*** call ex_ns_timecond()");
    const ErrCode rc = ErrCode(call_ex_ns_timecond(uint16_t(type), value));
    if (rc) {
        LogPrint("\t ret=0x%x\n", rc);
        LogPrint("0x%x < BrkTimeCond()\n", rc);
    }
    return rc;
}

MVX_API ErrCode BrkTimeRate(uint16_t rate, uint32_t value) {
    LogEnter("BrkTimRate");
    LogPrint("\t*** call ex_ns_timerate()");
    // Neither argument is checked here; the driver's code is the whole answer.
    const ErrCode rc = ErrCode(call_ex_timerate(rate, value));
    LogPrint("\tret=0x%x\n", rc);
    return rc;
}

MVX_API ErrCode ExcTimMode(uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e) {
    // Passes the arguments straight through, without checks or logging.
    return ErrCode(call_ex_timemode(a, b, c, d, e));
}
