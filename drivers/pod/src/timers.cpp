// The run-to-break timer and the two event timers: the channel table, the
// timer unit's registers and the timer exports.
#include "pod.h"
#include "podevn.h"
#include "podtmr.h"

#include <drvframe.h>
#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRtbValue = 0x8030000, kRtbCtl = 0x8030004, kCmd = 0x8030008;
// Registers with a copy for each channel: the totals are two words, so they lie 8 bytes apart, the
// others 4. Channel 1's total thus starts at 0x8030024.
constexpr uint32_t kPass = 0x8030014, kTotal = 0x803001C, kMax = 0x803002C, kMin = 0x8030034;
constexpr uint32_t kCtl = 0x803003C, kLimit = 0x8030044, kConfig = 0x803004C;
constexpr uint32_t kFlagA = 0x8030050, kFlagB = 0x8030054, kFlagC = 0x8030058;
constexpr size_t kMaxIds = 20;
enum : uint8_t { kFree = 0, kEnabled = 1, kDisabled = 2 };
enum : uint8_t { kNone = 0, kStop = 0x80, kStart = 0x81 };

// A channel's binding to a caller's id. A request is first noted in pending, and applyRequests
// later turns it into measuring and the control bits. start and end hold the ids of the events,
// without duplicates and at most 20 each, as takeList builds them.
struct Entry {
    uint8_t state = kFree;
    bool measuring = false;
    uint8_t pending = kNone;
    uint16_t mode = 0, id = 0;
    std::vector<uint16_t> start, end;
    uint32_t countSet = 0, limit = 0xFFFFFFFFu, limitHi = 1;
};

struct Clock {
    uint16_t flags = 1, div = 0, src = 0;
    // A divider of 2 gives 20 << 2 = 80. The largest, 11, gives 40960, which still fits the 16-bit
    // field of ExTimeResult. Source 4 has no unit and gives 0.
    uint32_t unit() const { return src == 4 ? 0 : 20u << div; }
};

struct State {
    Entry ch[2];
    Clock rtb, clk[2];
} g;

// Each channel owns two neighbouring event bits: 0x800 and 0x1000 for channel 0, 0x2000 and 0x4000
// for channel 1.
uint32_t startBit(int i) {
    return 0x800u << (2 * i);
}
uint32_t endBit(int i) {
    return 0x1000u << (2 * i);
}

bool runningCached() {
    return (pod_cached_s() & 1) != 0;
}

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

// The channel of ID; else 0x312 with the first free channel in *FREE, or
// 0x311 when both are bound.
int32_t find(uint16_t id, int* ch, int* freeCh = nullptr) {
    // Both channels are searched for the id before a free one is offered, so an id bound to
    // channel 1 is found even when channel 0 is free.
    for (int i = 0; i < 2; ++i)
        if (g.ch[i].state != kFree && g.ch[i].id == id) {
            *ch = i;
            return 0;
        }
    for (int i = 0; i < 2; ++i)
        if (g.ch[i].state == kFree) {
            if (freeCh) *freeCh = i;
            return kDrvTimerNotSet;
        }
    return kDrvTooManyTimers;
}

// Refused during a measurement, so callers must stop it first. The channel must already be bound.
int32_t clearResults(int i) {
    if (g.ch[i].state == kFree) return kDrvTimerNotSet;
    if (g.ch[i].measuring) return kDrvTimerMeasuring;
    const uint32_t a[4] = {kCmd, kFlagA, kFlagB, kFlagC};
    const uint32_t v[4] = {0x1010000u << i, 1u << i, 1u << i, 1u << i};
    pod_write_words(a, 4, v);
    return 0;
}

// Undoes what opTimeevent2 set up: the events lose their start and end bits, the limit returns to
// its maximum and the channel's config bits are set. The lists are needed for this, so the entry
// is reset last.
void removeEntry(int i) {
    for (uint16_t id : g.ch[i].start)
        pod_evn_use(id, 0, startBit(i));
    for (uint16_t id : g.ch[i].end)
        pod_evn_use(id, 0, endBit(i));
    pod_write_word(kLimit + 4u * i, 0xFFFFFFFFu);
    pod_write_masked(kConfig, ~0u, (1u << (2 * i)) | (1u << (16 + i)));
    g.ch[i] = Entry{};
}

// Copies the 0-terminated list at P (duplicates dropped) after checking
// each id. More than 20 different events answer 0x400.
int32_t takeList(const uint16_t* p, std::vector<uint16_t>* out, bool* now) {
    for (; *p; ++p) {
        const int32_t rc = pod_evn_check(*p);
        if (rc && rc != 0x300) return rc;
        *now = *now || rc == kDrvRunning;
        if (std::find(out->begin(), out->end(), *p) != out->end()) continue;
        if (out->size() == kMaxIds) return kDrvBadCondition;
        out->push_back(*p);
    }
    return 0;
}

// Puts the pending requests into effect. At the start of a run the flag bits of measuring channels
// are written back, so a measurement that goes on keeps them; they have to be read before the
// start command is written.
void applyRequests(bool atRun) {
    const uint32_t a[3] = {kFlagB, kFlagA, kFlagC};
    uint32_t v[3] = {};
    pod_read_words(a, 3, v);
    uint32_t copyB = 0, copyA = 0;
    for (int i = 0; i < 2; ++i) {
        Entry& e = g.ch[i];
        if (e.pending) e.measuring = e.pending == kStart;
        if (e.measuring) {
            copyB |= v[0] & (1u << i);
            copyA |= v[1] & (1u << i);
        }
        e.pending = kNone;
    }
    if (atRun) {
        const uint32_t wa[2] = {kCmd, kFlagB}, wv[2] = {1, 0x80 | copyB};
        pod_write_words(wa, 2, wv);
        pod_write_word(kFlagA, copyA);
    }
    // Bit 0x40 lets the channel measure. It is rewritten for both channels, whether or not they
    // had a request.
    for (int i = 0; i < 2; ++i)
        pod_write_masked(kCtl + 4u * i, ~0x50u, g.ch[i].measuring ? 0x40 : 0);
}

// Function 0 binds an id to a channel, 1 reports a binding, and 2 deletes one, or with id 0 those
// that are not measuring.
int32_t opTimeevent2(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* t = ptr<ExTimEvent2>(c.a[2]);
    if (fn > 2 || ((fn == 0 || fn == 1) && (!id || !t))) return kDrvBadCondition;
    int ch = -1, freeCh = -1;
    if (fn == 0) {
        if ((t->w0 & ~3u) || !t->start || !t->stop || t->d[1] || t->d[3] > 1)
            return kDrvBadCondition;
        t->w2 = 0;
        const int32_t found = find(id, &ch, &freeCh);
        if (found == 0x311) return found;
        const bool existed = found == 0;
        const int i = existed ? ch : freeCh;
        if (existed && g.ch[i].measuring) return kDrvTimerMeasuring;
        // Built aside, so a bad event in either list leaves the old binding as it was.
        Entry e;
        e.state = existed ? g.ch[i].state : uint8_t(kEnabled);
        e.id = id;
        e.mode = t->w0;
        bool now = false;
        if (const int32_t rc = takeList(t->start, &e.start, &now)) return rc;
        if (const int32_t rc = takeList(t->stop, &e.end, &now)) return rc;
        // d[1] is known to be 0 here, so a count of 0 becomes 0xFFFF and others keep their low 16
        // bits: 0x10005 gives 5.
        e.countSet = (t->d[0] || t->d[1]) ? (t->d[0] & 0xFFFF) : 0xFFFF;
        if (t->d[2] || t->d[3]) {
            e.limit = t->d[2];
            e.limitHi = t->d[3];
        }
        // Has to come before the new events are registered, because it releases the same start and
        // end bits and sets the config bits again.
        if (existed) removeEntry(i);
        for (uint16_t x : e.start)
            pod_evn_use(x, startBit(i), 0);
        for (uint16_t x : e.end)
            pod_evn_use(x, endBit(i), 0);
        if (e.mode & 2) {
            pod_write_word(kLimit + 4u * i, e.limit);
            pod_write_masked(kConfig, ~(1u << (2 * i)), 0);
        }
        if (e.mode & 1) pod_write_masked(kConfig, ~(1u << (16 + i)), 0);
        g.ch[i] = e;
        t->w2 = uint16_t(i + 1);
        // Follows the assignment above, since clearResults refuses a free channel.
        clearResults(i);
        if (runningCached()) pod_evn_recompute(startBit(i) | endBit(i));
        return 0;
    }
    if (fn == 1) {
        // For a query it makes no difference that both channels are taken by others, so 0x311
        // becomes the plain answer for an unknown id.
        if (const int32_t rc = find(id, &ch)) return rc == 0x311 ? 0x312 : rc;
        const Entry& e = g.ch[ch];
        t->w0 = e.mode;
        t->w2 = uint16_t(ch + 1);
        t->d[0] = e.countSet;
        t->d[1] = 0;
        t->d[2] = e.limit;
        t->d[3] = e.limitHi;
        // The caller's buffer needs room for the closing 0 too, so up to 21 values. A null list is
        // passed over.
        auto list = [](const std::vector<uint16_t>& ids, uint16_t* out) {
            if (!out) return;
            std::copy(ids.begin(), ids.end(), out);
            out[ids.size()] = 0;
        };
        list(e.start, t->start);
        list(e.end, t->stop);
        return 0;
    }
    uint32_t bits = 0;
    if (id) {
        if (const int32_t rc = find(id, &ch)) return rc == 0x311 ? 0x312 : rc;
        if (g.ch[ch].measuring) return kDrvTimerMeasuring;
        bits = startBit(ch) | endBit(ch);
        removeEntry(ch);
    } else {
        // Measuring channels stay bound, and the answer is still 0.
        for (int i = 0; i < 2; ++i)
            if (g.ch[i].state != kFree && !g.ch[i].measuring) {
                bits |= startBit(i) | endBit(i);
                removeEntry(i);
            }
    }
    // A running program already uses the event settings, so they are worked out again for the bits
    // given up.
    if (runningCached() && bits) pod_evn_recompute(bits);
    return 0;
}

int32_t opTimemode(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* flags = ptr<uint16_t>(c.a[2]);
    auto* div = ptr<uint16_t>(c.a[3]);
    auto* src = ptr<uint16_t>(c.a[4]);
    int ch = -1;
    // During a run the clock of an idle channel may be changed or read; the run-to-break timer, id
    // 0, is refused because it is counting.
    if (runningCached()) {
        if (!id) return kDrvTimerMeasuring;
        if (find(id, &ch)) return kDrvTimerNotSet;
        if (g.ch[ch].measuring) return kDrvTimerMeasuring;
    }
    if (fn > 1 || !flags || !div || !src) return kDrvBadCondition;
    if (id)
        if (const int32_t rc = find(id, &ch)) return rc == 0x311 ? 0x312 : rc;
    Clock& k = id ? g.clk[ch] : g.rtb;
    if (fn == 1) {
        *flags = k.flags;
        *div = k.div;
        *src = k.src;
        return 0;
    }
    if ((*flags & ~0x21u) || *div > 11 || (*src != 0 && *src != 4)) return kDrvBadCondition;
    const uint32_t set = *src == 4 ? 0x80 : *div;
    const uint32_t modeBit = id ? 1u << (8 + ch) : 1u << 15;
    // The mask leaves bit 0x40 alone, the one that applyRequests sets for a measuring channel.
    // With source 4 the divider is ignored and stored as 0.
    pod_write_masked(id ? kCtl + 4u * ch : kRtbCtl, ~0x9Fu, set);
    if (*flags & 0x20)
        pod_write_masked(kConfig, ~modeBit, 0);
    else
        pod_write_masked(kConfig, ~0u, modeBit);
    k.flags = *flags;
    k.src = *src;
    k.div = *src == 4 ? 0 : *div;
    // Results counted with the old clock would not fit the new unit, so the channel's are cleared.
    return id ? clearResults(ch) : 0;
}

// The channels an ExEvnList names: both for an id 0.
int32_t channelsOf(const ExEvnList& l, bool ch[2], int* single) {
    if (l.count < 1 || l.count > 2 || !l.ids) return kDrvBadCondition;
    *single = -1;
    bool all = false;
    int found = 0;
    for (uint16_t k = 0; k < l.count; ++k) {
        if (!l.ids[k]) {
            all = true;
            continue;
        }
        int i = -1;
        if (find(l.ids[k], &i)) return kDrvTimerNotSet;
        ch[i] = true;
        *single = i;
        ++found;
    }
    if (all) ch[0] = ch[1] = true;
    // single names a channel when exactly one id was given and no 0. Callers use it to decide
    // which error to report.
    if (all || found != 1) *single = -1;
    return 0;
}

int32_t opTimesw(const FrameCall& c) {
    auto* l = ptr<ExEvnList>(c.a[0]);
    if (runningCached()) return kDrvRunning;
    if (!l || l->type > 1) return kDrvBadCondition;
    bool ch[2] = {};
    int single = -1;
    if (const int32_t rc = channelsOf(*l, ch, &single)) return rc;
    int32_t rc = 0;
    for (int i = 0; i < 2; ++i) {
        if (!ch[i]) continue;
        int32_t r = 0;
        if (g.ch[i].state == kFree)
            r = kDrvTimerNotSet;
        else if (g.ch[i].measuring)
            r = kDrvTimerMeasuring;
        else
            g.ch[i].state = l->type ? kEnabled : kDisabled;
        // An error comes back when one channel was named. With id 0 or two ids the unsuitable
        // channels are passed over, and the answer is 0.
        if (i == single) rc = r;
    }
    return rc;
}

// Type 1 starts and type 0 stops the chosen channels at once, without waiting for a run to begin.
// A disabled channel is ignored without an error.
int32_t opTimerun(const FrameCall& c) {
    auto* l = ptr<ExEvnList>(c.a[0]);
    if (!l) return kDrvBadCondition;
    if (!runningCached() && l->type == 1 && !(g.rtb.flags & 1)) return kDrvBreaking;
    if (l->type > 1) return kDrvBadCondition;
    bool ch[2] = {};
    int single = -1;
    if (const int32_t rc = channelsOf(*l, ch, &single)) return rc;
    int32_t rc = 0;
    uint32_t bits = 0;
    for (int i = 0; i < 2; ++i) {
        if (!ch[i]) continue;
        Entry& e = g.ch[i];
        int32_t r = 0;
        if (e.state == kFree)
            r = kDrvTimerNotSet;
        else if (e.state == kDisabled)
            r = 0;
        else if (e.measuring && l->type)
            r = kDrvTimerMeasuring;
        else if (e.measuring)
            e.pending = kStop;
        else if (l->type)
            e.pending = kStart;
        if (e.state != kFree) bits |= startBit(i) | endBit(i);
        // Unlike in opTimesw, errors count for several channels too: id 0 with one channel free
        // answers 0x312, though the other is still started. If both fail, the later error stays.
        if (r && (single < 0 || i == single)) rc = r;
    }
    if (l->type && bits) pod_evn_recompute(bits);
    applyRequests(false);
    return rc;
}

int32_t opTimeclear(const FrameCall& c) {
    const uint16_t id = uint16_t(c.a[0]);
    if (id) {
        int ch = -1;
        if (find(id, &ch)) return kDrvTimerNotSet;
        return clearResults(ch);
    }
    for (int i = 0; i < 2; ++i)
        if (g.ch[i].state != kFree && !g.ch[i].measuring) clearResults(i);
    return 0;
}

// The run-to-break timer or a channel's results.
int32_t readTimer(uint16_t id, ExTimeRead* r) {
    *r = ExTimeRead{};
    if (!id) {
        const uint32_t a[2] = {kRtbValue, kFlagB};
        uint32_t v[2] = {};
        pod_read_words(a, 2, v);
        // The run that is still going on is not counted, so the count becomes 1 once the program
        // has stopped.
        r->count = (pod_cached_s() & 1) ? 0 : 1;
        r->timer_total = r->timer_max = r->timer_min = v[0];
        r->mode = uint16_t(v[1] >> 7 & 1) << 1;
        r->clock_unit = g.rtb.unit();
        return 0;
    }
    int ch = -1;
    if (find(id, &ch)) return kDrvTimerNotSet;
    const uint32_t a[7] = {kTotal + 4 + 8u * ch, kTotal + 8u * ch, kMin + 4u * ch, kMax + 4u * ch,
                           kPass + 4u * ch,      kFlagC,           kFlagB};
    uint32_t v[7] = {}, prev = 0;
    // The total is two words that may change between reads. Reading is repeated until the high
    // word is the same twice, at most five times, so a carry from 0x0FFFFFFFF to 0x100000000 does
    // not pair an old half with a new one.
    for (int k = 0; k < 5; ++k) {
        pod_read_words(a, 7, v);
        if (k && v[0] == prev) break;
        prev = v[0];
    }
    r->count = v[4];
    r->timer_total = uint64_t(v[0]) << 32 | v[1];
    r->timer_max = v[3];
    r->timer_min = v[2];
    // For channel 1, bit 1 of the sixth word becomes mode bit 0 and bit 1 of the seventh becomes
    // mode bit 1: values 2 and 0 give mode 1.
    r->mode = uint16_t((v[5] >> ch & 1) | (v[6] >> ch & 1) << 1);
    r->clock_unit = g.clk[ch].unit();
    return 0;
}

int32_t opTimeread2(const FrameCall& c) {
    auto* out = ptr<ExTimeRead>(c.a[1]);
    if (!out) return kDrvBadCondition;
    ExTimeRead r;
    const int32_t rc = readTimer(uint16_t(c.a[0]), &r);
    if (!rc) std::memcpy(out, &r, sizeof r);
    return rc;
}

int32_t opTimeread(const FrameCall& c) {
    auto* out = ptr<ExTimeResult>(c.a[1]);
    if (!out) return kDrvBadCondition;
    *out = ExTimeResult{};
    if (uint16_t(c.a[0])) return kDrvNotSupported;
    ExTimeRead r;
    readTimer(0, &r);
    // The older result has 32 bits and no flag field, so an overflow can be told just through the
    // return code; the record then stays zeroed.
    if ((r.mode & 6) || (r.timer_total >> 32)) return kDrvTimerOverflow;
    out->d4 = uint32_t(r.timer_total);
    out->w8 = uint16_t(r.clock_unit);
    return 0;
}

} // namespace

int32_t (*pod_tmr_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_timesw:
        return opTimesw;
    case podcode::ex_timerun:
        return opTimerun;
    case podcode::ex_timeclear:
        return opTimeclear;
    case podcode::ex_timeread:
        return opTimeread;
    case podcode::ex_timeevent2:
        return opTimeevent2;
    case podcode::ex_timemode:
        return opTimemode;
    case podcode::ex_timeread2:
        return opTimeread2;
    default:
        return nullptr;
    }
}

// Called for a new run. Enabled channels that are idle get a start request, while measuring ones
// carry on. The answer holds the start and end bits that events use, including those of disabled
// channels.
uint32_t tmr_start_at_run() {
    uint32_t bits = 0;
    for (int i = 0; i < 2; ++i) {
        if (g.ch[i].state == kEnabled && !g.ch[i].measuring) g.ch[i].pending = kStart;
        bits |= pod_evn_used_bits(startBit(i) | endBit(i));
    }
    pod_write_masked(kRtbCtl, ~0x50u, 0x40);
    applyRequests(true);
    return bits;
}

void tmr_stop_at_break() {
    uint32_t stop = 0;
    for (int i = 0; i < 2; ++i)
        if (g.ch[i].measuring) stop |= 0x100u << i;
    // The stop bits are gathered first, since applyRequests clears the measuring marks they come
    // from. The run-to-break timer is stopped below even when neither channel was measuring.
    if (stop) {
        for (int i = 0; i < 2; ++i)
            if (g.ch[i].measuring) g.ch[i].pending = kStop;
        applyRequests(false);
        pod_write_word(kCmd, stop);
    }
    pod_write_masked(kRtbCtl, ~0x50u, 0);
    pod_flush();
}

// Channel 0 gives 0x100 and channel 1 gives 0x200; pod_run_state adds them to its answer and
// breakWord tests them together as 0x300.
uint32_t tmr_running_bits() {
    uint32_t r = 0;
    for (int i = 0; i < 2; ++i)
        if (g.ch[i].measuring) r |= 0x100u << i;
    return r;
}

// Guards the events of a measurement in progress: a mask of 0x2000 is refused while channel 1
// measures.
int32_t tmr_busy_check(uint32_t m0) {
    for (int i = 0; i < 2; ++i)
        if (g.ch[i].measuring && (m0 & (startBit(i) | endBit(i)))) return kDrvTimerMeasuring;
    return 0;
}

void tmr_reset_state() {
    g = State{};
}

void tmr_init() {
    tmr_reset_state();
    pod_write_word(kCmd, 0);
    for (int i = 0; i < 2; ++i) {
        pod_write_word(kCtl + 4u * i, 0);
        pod_write_word(kLimit + 4u * i, 0xFFFFFFFFu);
    }
    // Bits 8, 9 and 15 match what opTimemode writes without flag 0x20, and bits 16 and 17 what
    // removeEntry leaves, in line with the state just reset.
    pod_write_word(kConfig, 0x38303);
}
