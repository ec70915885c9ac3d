// The fake driver's conditions: ex_evncond2 (the statuses the personality
// watches), ex_hwbrkevent (the hardware break list, at most 7 numbers a
// call, and a settable list of the last break's events), ex_evnintgcond2,
// ex_setdmm2, ex_stubset2, ex_trcsnap2 and ex_swbrkcond (a settable sberr),
// carried out by the emulator only; the emulator's timers (ex_timeevent2,
// ex_timeread2 with settable results, ex_timeclear, ex_timemode) and the
// run-to-break timer 0, read in every personality.
#include "fakecond.h"

#include "drv_table.h"
#include "fakedrv.h"
#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// Keeps the numbers and records that condition calls set, in file-wide maps and sets, and answers
// later calls from them. fakeCondBehave takes a function index with its raw 64-bit arguments,
// casts them and lets a helper change the tables and choose the status. fakeCondRecord separately
// copies what the arguments point to, and has to run first if the bytes are to show the caller's
// input. The fake_set_ exports script results that calls report, fake_cond_held asks the tables,
// and fakeCondReset empties them all.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Whole records are kept by value under numbers 1 to 32767, so function 1 can hand back exactly
// what function 0 stored.
std::map<uint16_t, ExEvnCond2> g_events;
std::set<uint16_t> g_hwBreaks;
// A vector, because the scripted order and any duplicates are reported as given, while g_hwBreaks
// sorts and merges its numbers.
std::vector<uint16_t> g_lastBreak;
std::set<uint16_t> g_links;
std::set<uint16_t> g_dmms;
std::set<uint16_t> g_stubs;
std::set<uint16_t> g_snaps;
// Software breaks by number, and the sberr a set reports.
std::map<uint16_t, uint32_t> g_swBreaks;
// Non-zero makes a set report this value in its item and hold nothing.
uint16_t g_sberr = 0;
// Timers set by ex_timeevent2, and the results ex_timeread2 reports (timer
// 0: the run-to-break time; unset results count nothing).
std::set<uint16_t> g_timers;
// Kept apart from g_timers, so a result can be scripted before its timer is set, and timer 0 can
// have one without being in that set.
std::map<uint16_t, ExTimeRead> g_timerResults;

int32_t timeRead(uint64_t no, ExTimeRead* r) {
    if (!r) return 0x0400;
    // Nothing fills g_timers in the adapter builds, so this test comes first and gives them 2
    // instead of 0x0310.
    if (no != 0 && FAKE_KIND != FAKE_KIND_POD) return 2;
    if (no != 0 && !g_timers.count(uint16_t(no))) return 0x0310;
    const auto it = g_timerResults.find(uint16_t(no));
    if (it != g_timerResults.end()) {
        *r = it->second;
    } else {
        *r = ExTimeRead{};
        // A timer without a scripted result still reports a non-zero clock unit beside its
        // otherwise default record.
        r->clock_unit = 100000;
    }
    return 0;
}

[[maybe_unused]] int32_t timeClear(uint64_t no) {
    // Number 0 drops the results of the timers that are set. The result of timer 0 itself stays,
    // since ex_timeevent2 refuses number 0 and g_timers therefore lacks it. The timers remain set
    // and read as default records afterwards.
    if (no == 0) {
        for (uint16_t t : g_timers)
            g_timerResults.erase(t);
        return 0;
    }
    if (!g_timers.count(uint16_t(no))) return 0x0310;
    g_timerResults.erase(uint16_t(no));
    return 0;
}

// Decides which statuses evnCond2 accepts: status 39, for example, can be set in the emulator
// build but gets 0x0400 from an adapter.
bool watched(uint16_t stat) {
    if (stat == 6 || stat == 7 || stat == 8 || stat == 38) return true;
    return FAKE_KIND == FAKE_KIND_POD && (stat == 1 || stat == 39 || stat == 40);
}

int32_t evnCond2(uint64_t func, uint64_t no, ExEvnCond2* rec) {
    // The range is tested on the full 64-bit value, before the casts below: 65537 is refused here
    // and would otherwise wrap to event 1.
    if (func > 2 || no == 0 || no > 32767) return 0x0400;
    const auto it = g_events.find(uint16_t(no));
    if (func == 0) {
        if (!watched(rec->stat)) return 0x0400;
        // Setting a number that is already held replaces its record and is no error.
        g_events[uint16_t(no)] = *rec;
        return 0;
    }
    if (it == g_events.end()) return 0x0310;
    if (func == 1) *rec = it->second;
    else g_events.erase(it);
    return 0;
}

// Modes 0 and 2 read count as input. Modes 1 and 8 only write it, so ids must have room for the
// complete list.
int32_t hwBrkEvent(uint64_t mode, ExIdList* l) {
    switch (mode) {
    case 0:
    case 2:
        // The limit applies to one call, not to the total: two calls with seven different numbers
        // each leave 14 held. Removing a number that is not held still answers 0.
        if (l->count == 0 || l->count > 7) return 0x0400;
        for (uint16_t i = 0; i < l->count; ++i)
            if (mode == 0) g_hwBreaks.insert(l->ids[i]);
            else g_hwBreaks.erase(l->ids[i]);
        return 0;
    case 1:
        // An empty break list is an error here, while an empty last-break list in mode 8 answers 0
        // with count 0.
        if (g_hwBreaks.empty()) return 0x0307;
        std::copy(g_hwBreaks.begin(), g_hwBreaks.end(), l->ids);
        l->count = uint16_t(g_hwBreaks.size());
        return 0;
    case 8:
        std::copy(g_lastBreak.begin(), g_lastBreak.end(), l->ids);
        l->count = uint16_t(g_lastBreak.size());
        return 0;
    default: return 0x0400;
    }
}

// Serves the kinds where just the number matters. Setting a number twice answers 0 both times, and
// deleting one that is not held answers 0x0310. Its callers exist in the emulator build alone,
// hence maybe_unused.
[[maybe_unused]] int32_t held(std::set<uint16_t>& s, uint64_t func, uint64_t no) {
    if (func == 0) {
        s.insert(uint16_t(no));
        return 0;
    }
    if (func != 2) return 0x0400;
    return s.erase(uint16_t(no)) ? 0 : 0x0310;
}

// ex_swbrkcond: one item a call as the kernel sends it.
[[maybe_unused]] int32_t swBrkCond(uint64_t func, const uint16_t* count, ExSwBrkItem* it) {
    if ((func != 0 && func != 2) || !count || *count != 1) return 0x0400;
    if (func == 0) {
        it->sberr = g_sberr;
        // The address is held only if the set succeeds, so fake_cond_held does not see a break
        // whose set reported a scripted error.
        if (g_sberr == 0) g_swBreaks[it->sbno] = it->sbaddr;
    } else {
        // Unlike held(), a missing number is reported in the item (sberr 1) while the call itself
        // answers 0.
        it->sberr = g_swBreaks.erase(it->sbno) ? 0 : 1;
    }
    return 0;
}

// Appends the bytes as they lie in memory, so numbers appear in the host's byte order.
void put(std::vector<uint8_t>& v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}

// A 0-terminated list (at most 19 numbers with its 0; null: a lone 0).
void putList(std::vector<uint8_t>& v, const uint16_t* list) {
    // The bound of 18 ends the scan of a list that lacks its 0. On a little-endian host the list
    // 5, 9, 0 becomes the six bytes 05 00 09 00 00 00, and a null list looks like an empty one.
    int n = 0;
    while (list && n < 18 && list[n])
        ++n;
    if (list) put(v, list, size_t(n) * 2);
    const uint16_t zero = 0;
    put(v, &zero, 2);
}

} // namespace

// rc is written only when the result is true, so the caller can offer an untaken call to the next
// handler with its default answer intact.
bool fakeCondBehave(int idx, const uint64_t* a, bool, int32_t* rc) {
    switch (idx) {
    case EXI_ex_evncond2:
        *rc = evnCond2(a[0], a[1], reinterpret_cast<ExEvnCond2*>(a[2]));
        return true;
    case EXI_ex_hwbrkevent:
        *rc = hwBrkEvent(a[0], reinterpret_cast<ExIdList*>(a[1]));
        return true;
    case EXI_ex_timeread2:
        *rc = timeRead(a[0], reinterpret_cast<ExTimeRead*>(a[1]));
        return true;
#if FAKE_KIND == FAKE_KIND_POD
    // The number is checked before held() cuts it to 16 bits. A record pointer is required for a
    // delete as well as for a set.
    case EXI_ex_timeevent2:
        *rc = a[1] == 0 || a[1] > 32767 || !a[2] ? 0x0400 : held(g_timers, a[0], a[1]);
        return true;
    case EXI_ex_timeclear:
        *rc = timeClear(a[0]);
        return true;
    case EXI_ex_timemode:
        *rc = 0;
        return true;
    case EXI_ex_evnintgcond2:
        *rc = held(g_links, a[0], a[1]);
        return true;
    case EXI_ex_setdmm2:
        *rc = held(g_dmms, a[0], a[1]);
        return true;
    case EXI_ex_stubset2:
        *rc = held(g_stubs, a[0], a[1]);
        return true;
    case EXI_ex_trcsnap2:
        *rc = held(g_snaps, a[0], a[1]);
        return true;
    case EXI_ex_swbrkcond:
        *rc = swBrkCond(a[0], reinterpret_cast<const uint16_t*>(a[1]),
                        reinterpret_cast<ExSwBrkItem*>(a[2]));
        return true;
#endif
    default: return false;
    }
}

// An empty result makes the caller try the trace recorder, so a call handled here should yield
// bytes whenever it has a record.
std::vector<uint8_t> fakeCondRecord(int idx, const uint64_t* a) {
    std::vector<uint8_t> v;
    switch (idx) {
    case EXI_ex_evncond2:
        if (a[2]) put(v, reinterpret_cast<const void*>(a[2]), sizeof(ExEvnCond2));
        break;
    case EXI_ex_hwbrkevent: {
        const auto* l = reinterpret_cast<const ExIdList*>(a[1]);
        if (!l) break;
        put(v, &l->count, 2);
        // With more than 7 numbers the count is still recorded but the list is left out, so a test
        // can see the refused count.
        if (l->ids && l->count <= 7) put(v, l->ids, size_t(l->count) * 2);
        break;
    }
    case EXI_ex_evnintgcond:
    case EXI_ex_evnintgcond2: {
        const auto* r = reinterpret_cast<const ExEvnIntg*>(a[2]);
        if (!r) break;
        // Both calls share this layout and differ only in the final word: w[0] for the older call,
        // pass_count for the newer one.
        for (uint16_t* list : r->lists)
            putList(v, list);
        put(v, idx == EXI_ex_evnintgcond ? &r->w[0] : &r->pass_count, 2);
        break;
    }
    case EXI_ex_stubset2: {
        const auto* r = reinterpret_cast<const ExStubSet*>(a[2]);
        if (!r) break;
        put(v, &r->count, 2);
        put(v, &r->stub_addr, 4);
        if (r->events && r->count <= 64) put(v, r->events, size_t(r->count) * 2);
        break;
    }
    case EXI_ex_trcsnap2: {
        // The counts, then each list in the record's order.
        const auto* r = reinterpret_cast<const ExTrcSnap*>(a[2]);
        // A count over its limit drops the whole record, not just one list. With 1 event, 2
        // registers, 1 SFR and 1 area the record is 8 + 2 + 4 + 4 + 1 + 1 + 4 + 4 = 28 bytes. A
        // null list adds nothing and moves the later ones forward.
        if (!r || r->events > 64 || r->regs > 17 || r->sfrs > 17 || r->areas > 17) break;
        for (uint16_t n : {r->events, r->regs, r->sfrs, r->areas})
            put(v, &n, 2);
        if (r->event_list) put(v, r->event_list, size_t(r->events) * 2);
        if (r->reg_ids) put(v, r->reg_ids, size_t(r->regs) * 2);
        if (r->sfr_addrs) put(v, r->sfr_addrs, size_t(r->sfrs) * 4);
        if (r->sfr_sizes) put(v, r->sfr_sizes, r->sfrs);
        if (r->widths) put(v, r->widths, r->areas);
        if (r->starts) put(v, r->starts, size_t(r->areas) * 4);
        if (r->ends) put(v, r->ends, size_t(r->areas) * 4);
        break;
    }
    case EXI_ex_timeevent2: {
        // Mode, the two lists, the four setting words.
        const auto* r = reinterpret_cast<const ExTimEvent2*>(a[2]);
        if (!r) break;
        put(v, &r->w0, 2);
        putList(v, r->start);
        putList(v, r->stop);
        put(v, r->d, sizeof r->d);
        break;
    }
    case EXI_ex_swbrkcond:
        if (a[2]) put(v, reinterpret_cast<const void*>(a[2]), sizeof(ExSwBrkItem));
        break;
    // Both counts come through pointers, each followed by its own list argument. Two events and
    // one 12-byte entry give 2 + 4 + 2 + 12 = 20 bytes.
    case EXI_ex_setdmm2: {
        const auto* events = reinterpret_cast<const uint16_t*>(a[2]);
        const auto* count = reinterpret_cast<const uint16_t*>(a[4]);
        if (!events || !count) break;
        put(v, events, 2);
        if (*events <= 64) put(v, reinterpret_cast<const void*>(a[3]), size_t(*events) * 2);
        put(v, count, 2);
        if (*count <= 100) put(v, reinterpret_cast<const void*>(a[5]), size_t(*count) * 12);
        break;
    }
    default: break;
    }
    return v;
}

// Every table and scripted value of this file needs a line here, or it would leak from one test
// into the next.
void fakeCondReset() {
    g_events.clear();
    g_hwBreaks.clear();
    g_lastBreak.clear();
    g_links.clear();
    g_dmms.clear();
    g_swBreaks.clear();
    g_stubs.clear();
    g_snaps.clear();
    g_sberr = 0;
    g_timers.clear();
    g_timerResults.clear();
}

FAKE_EXPORT void fake_set_timer_result(uint16_t number, const ExTimeRead* result) {
    g_timerResults[number] = *result;
}

FAKE_EXPORT void fake_set_sberr(uint16_t sberr) {
    g_sberr = sberr;
}

// A zero or negative count empties the list.
FAKE_EXPORT void fake_set_last_break(const uint16_t* numbers, int count) {
    g_lastBreak.assign(numbers, numbers + (count > 0 ? count : 0));
}

// Answers 1 or 0, and -1 for an unknown kind, so a misspelt word differs from a number that is not
// held.
FAKE_EXPORT int fake_cond_held(const char* what, uint16_t number) {
    if (strcmp(what, "event") == 0) return g_events.count(number) != 0;
    if (strcmp(what, "hwbrk") == 0) return g_hwBreaks.count(number) != 0;
    if (strcmp(what, "link") == 0) return g_links.count(number) != 0;
    if (strcmp(what, "dmm") == 0) return g_dmms.count(number) != 0;
    if (strcmp(what, "snap") == 0) return g_snaps.count(number) != 0;
    if (strcmp(what, "stub") == 0) return g_stubs.count(number) != 0;
    if (strcmp(what, "timer") == 0) return g_timers.count(number) != 0;
    if (strcmp(what, "swbrk") == 0) return g_swBreaks.count(number) != 0;
    return -1;
}
