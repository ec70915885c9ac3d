// Event table, channel choice and the detector registers. The channel maps
// are not stored: a channel is taken when an entry of its kind names it
// (a pair names its successor too).
#include "pod.h"
#include "podevn.h"
#include "podtmr.h"

#include <drvframe.h>
#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ch is the first channel of the kind's own register group. use0 has a bit per user of the event,
// and bit n there is word n of the matrix. use1 tells which inputs of integrated conditions the
// event feeds. rec is the caller's record, kept unchanged for reading back.
struct Evn {
    uint16_t id;
    uint8_t ch, kind;
    bool pair;
    uint32_t use0, use1;
    ExEvnCond2 rec;
};

constexpr int kMaxEvents = 36;
// Indexed by kind. Kind 0 has no channels, and setEvent turns such records away.
constexpr uint8_t kChannels[6] = {0, 8, 8, 2, 2, 16};

// An integrated condition: stage lists 0-3, qualifier list 4.
struct Intg {
    uint16_t id;
    uint8_t ch;
    // The stage slot, 1 to 4, given to the list of the same index, or 0 when that list is empty.
    uint8_t slot[4];
    uint32_t use0, use1;
    std::vector<uint16_t> list[5];
    uint16_t flag[5];
    // link and linkedFrom are ids of the other condition, or 0. They mirror each other, so setIntg
    // and removeIntg must change both sides.
    uint16_t pass, link, linkedFrom;
};

struct State {
    std::vector<Evn> e;
    std::vector<Intg> in;
    // The host's copy of the matrix. recompute compares against it to skip writes, so a bit put
    // here without a write to the hardware hides a needed change.
    uint32_t matrix[33];
    // Room for 36 events, 2 integrated conditions and the 0 that ends the list.
    uint16_t hits[kMaxEvents + 3];
};
State g;

int findIntg(uint16_t id) {
    for (size_t i = 0; i < g.in.size(); ++i)
        if (g.in[i].id == id) return int(i);
    return -1;
}

// Usage word 1 bit of input I (0 qualifier, 1-4 stage slots) of channel C.
uint32_t inputBit(uint8_t c, int i) {
    // Five bits per channel from bit 8 up: channel 0 has bits 8-12 and channel 1 has bits 13-17.
    // Slot 3 of channel 1 is bit 16.
    return 1u << (8 + 5 * c + i);
}

bool running() {
    return (pod_cached_s() & 1) != 0;
}

// The run kinds in which break usage goes into the matrix. In others recompute leaves that word
// alone and the usage is merely noted in the events.
bool breakKind() {
    const uint8_t k = pod_run_kind();
    return k == 2 || k == 3 || k == 6 || k == 7;
}

// Wraps round, so a pair may start on the last channel: for kind 2, channel 7 is followed by 0.
uint8_t succ(uint8_t kind, uint8_t c) {
    return uint8_t((c + 1) % kChannels[kind]);
}

bool taken(uint8_t kind, uint8_t c) {
    for (const Evn& x : g.e)
        if (x.kind == kind && (x.ch == c || (x.pair && succ(kind, x.ch) == c))) return true;
    return false;
}

int find(uint16_t id) {
    for (size_t i = 0; i < g.e.size(); ++i)
        if (g.e[i].id == id) return int(i);
    return -1;
}

// Sorts a record to its detector group. For types 6 to 8 the size picks kind 2 (byte data) or kind
// 3 (word data).
uint8_t kindOf(const ExEvnCond2& r) {
    if (r.stat == 1) return 1;
    if (r.stat == 38) return 5;
    if (r.stat >= 6 && r.stat <= 8) return r.size ? 3 : 2;
    return 0;
}

// Ranges need two compare values and so two channels, be it for the address or, in kinds 2 and 3,
// for the data. Kind 5 has registers for both ends in one channel and needs no pair.
bool pairOf(uint8_t kind, const ExEvnCond2& r) {
    const unsigned a = r.match_mode & 0xF, d = r.match_mode & 0xF0;
    if (kind == 5 || kind == 0) return false;
    if (a == 5 || a == 6) return true;
    return kind != 1 && (d == 0x50 || d == 0x60);
}

bool addressOk(const ExEvnCond2& r, bool anyAllowed) {
    const unsigned a = r.match_mode & 0xF;
    if (r.s_addr >= 0xE0000 || a == 0 || a == 2 || a > 7 || (a == 7 && !anyAllowed)) return false;
    if (a != 5 && a != 6) return true;
    // Both ends must be in the same 64K bank, in rising order.
    if ((r.s_addr >> 16) != (r.e_addr >> 16) || r.e_addr < r.s_addr) return false;
    const uint32_t ls = r.s_addr & 0xFFFF, le = r.e_addr & 0xFFFF;
    // linear maps the window 0x8000-0xBFFF by bank and the rest without it. A range from 0x1A000
    // to 0x1C000 would become 0x12000 to 0xC000, with its end below its start.
    if ((r.s_addr >> 16) && ls >= 0x8000 && ls <= 0xBFFF && le > 0xBFFF) return false;
    return true;
}

// Pass counts stay below 256 because controlWord has eight bits for them.
int32_t checkRecord(const ExEvnCond2& r) {
    const unsigned a = r.match_mode & 0xF, d = r.match_mode & 0xF0;
    switch (r.stat) {
    case 1:
        return addressOk(r, false) && r.pass_count < 256 ? 0 : kDrvBadCondition;
    case 38:
        return addressOk(r, false) ? 0 : kDrvBadCondition;
    case 6:
    case 7:
    case 8: {
        if (r.size > 1 || !addressOk(r, true) || r.pass_count >= 256) return kDrvBadCondition;
        const uint32_t lim = r.size ? 0x10000 : 0x100;
        if (d == 0x50 || d == 0x60) {
            if (r.sdata >= lim || r.edata >= lim || r.data_mask >= lim) return kDrvBadCondition;
            // Mask bits set to 1 are left out of the comparison, so the ends have to be in order
            // without them.
            if ((r.edata & ~r.data_mask) < (r.sdata & ~r.data_mask)) return kDrvBadCondition;
        } else if (d == 0x70) {
            // With neither data nor address to compare, the condition would have nothing left to
            // tell accesses apart.
            if (a == 7) return kDrvBadCondition;
        } else if (d >= 0x10 && d <= 0x40) {
            if (r.sdata >= lim || r.data_mask >= lim) return kDrvBadCondition;
        } else {
            return kDrvBadCondition;
        }
        return 0;
    }
    case 39:
    case 40:
        return 0;
    default:
        return kDrvBadCondition;
    }
}

// Gives the address the detectors compare. In banks above 0 the window 0x8000-0xBFFF is laid out
// in 16K steps after the first 64K: 0x18000 becomes 0x10000 and 0x29000 becomes 0x15000. Elsewhere
// the bank is dropped.
uint32_t linear(uint32_t a) {
    const uint32_t b = a >> 16, l = a & 0xFFFF;
    if (b && l >= 0x8000 && l <= 0xBFFF) return l + b * 0x4000 + 0x4000;
    return l;
}

// The bit of a channel in matrix words and in the inputs of integrated conditions. Kind 1 has bits
// 0-7, kind 4 has 8-9, kind 2 has 10-17 and kind 3 has 18-19; integrated conditions follow at
// 20-21. Kind 5 has none and so doesn't appear in the matrix.
uint32_t channelBit(const Evn& x) {
    switch (x.kind) {
    case 1:
        return 1u << x.ch;
    case 2:
        return 1u << (10 + x.ch);
    case 3:
        return 1u << (18 + x.ch);
    case 4:
        return 1u << (8 + x.ch);
    default:
        return 0;
    }
}

uint32_t controlAddr(uint8_t kind, uint8_t c) {
    switch (kind) {
    case 1:
        return 0x8010200 + 4u * c;
    case 2:
        return 0x8011060 + 4u * c;
    case 3:
        return 0x8011080 + 4u * c;
    default:
        return 0x8010300 + 4u * c;
    }
}

// Pass count from bit 8, data mode in bits 4-7, address mode in bits 0-3. A pass count of 0 counts
// as 1, and modes a detector can't use become 7 or 0x70. Kind 1 with address mode 1 and pass count
// 0 gives 0x171. Kind 5 takes the bare address mode.
uint32_t controlWord(const Evn& x) {
    const unsigned a = x.rec.match_mode & 0xF, d = x.rec.match_mode & 0xF0;
    if (x.kind == 5) return a;
    const unsigned ac = (a == 1 || a == 3 || a == 4 || a == 5 || a == 6) ? a : 7;
    const unsigned dc = (x.kind == 1 || d < 0x10 || d > 0x70) ? 0x70 : d;
    const unsigned pc = x.rec.pass_count ? x.rec.pass_count : 1;
    return (pc << 8) | dc | ac;
}

// The longest list, a pair of kind 3, has six compare words and two control words, so 12 places
// are enough.
struct Regs {
    uint32_t addr[12], val[12];
    uint16_t n = 0;
    void put(uint32_t a, uint32_t v) {
        addr[n] = a;
        val[n++] = v;
    }
};

// Works out the register writes for an event without sending them. The control word is put after
// the compare values, so a channel isn't switched on with old ones.
Regs registersOf(const Evn& x) {
    Regs r;
    const ExEvnCond2& c = x.rec;
    const uint8_t ch = x.ch, c2 = succ(x.kind, x.ch);
    const unsigned a = c.match_mode & 0xF, d = c.match_mode & 0xF0;
    const bool aRange = a == 5 || a == 6, dRange = d == 0x50 || d == 0x60;
    const uint32_t s = linear(c.s_addr), e = linear(c.e_addr);
    const uint32_t acc = c.stat == 7 ? 1 : c.stat == 8 ? 2 : 3;
    switch (x.kind) {
    case 1:
        // In a pair the event's own channel gets the upper end and its successor the lower end;
        // the same holds for kinds 2 and 3.
        if (x.pair) {
            r.put(0x8010000 + 4u * ch, e);
            r.put(0x8010000 + 4u * c2, s);
        } else {
            r.put(0x8010000 + 4u * ch, s);
        }
        break;
    case 2: {
        // Kind 2 packs data, access type and mask into one word: data 0x12, mask 0x0F and type 8
        // give 0x0F0212.
        const uint32_t mk = (c.data_mask << 16) + (acc << 8);
        // One of address and data may be a single value. The event's own channel then has that
        // value, and the successor's half of it is 0 apart from the access bits.
        if (x.pair) {
            r.put(0x8011000 + 4u * ch, aRange ? e : s);
            r.put(0x8011000 + 4u * c2, aRange ? s : 0);
            r.put(0x801102C + 4u * ch, (dRange ? c.edata : c.sdata) + mk);
            r.put(0x801102C + 4u * c2, dRange ? c.sdata + mk : (acc << 8));
        } else {
            r.put(0x8011000 + 4u * ch, s);
            r.put(0x801102C + 4u * ch, c.sdata + mk);
        }
        break;
    }
    case 3: {
        // Word data fills the low 16 bits, so the access type moves up to bit 16 and the mask gets
        // a register of its own. That is why channels are 8 bytes apart here.
        const uint32_t a16 = acc << 16;
        if (x.pair) {
            r.put(0x8011020 + 4u * ch, aRange ? e : s);
            r.put(0x8011020 + 4u * c2, aRange ? s : 0);
            r.put(0x801104C + 8u * ch, (dRange ? c.edata : c.sdata) + a16);
            r.put(0x8011050 + 8u * ch, c.data_mask);
            r.put(0x801104C + 8u * c2, dRange ? c.sdata + a16 : a16);
            r.put(0x8011050 + 8u * c2, dRange ? c.data_mask : 0);
        } else {
            r.put(0x8011020 + 4u * ch, s);
            r.put(0x801104C + 8u * ch, c.sdata + a16);
            r.put(0x8011050 + 8u * ch, c.data_mask);
        }
        break;
    }
    case 5:
        if (aRange) {
            r.put(0x8010020 + 8u * ch, e);
            r.put(0x8010024 + 8u * ch, s);
        } else {
            r.put(0x8010020 + 8u * ch, s);
        }
        r.put(controlAddr(5, ch), controlWord(x));
        return r;
    default:
        return r;
    }
    r.put(controlAddr(x.kind, ch), controlWord(x));
    // The successor lends its compare registers alone; its control word is the one disable uses
    // for a channel that is off.
    if (x.pair) r.put(controlAddr(x.kind, c2), 0x100);
    return r;
}

// The registers of X, its channel bit ORed into the matrix copy.
void writeEvent(const Evn& x) {
    // A kind 5 event is programmed just when break is its sole usage.
    if (x.kind == 5 && (x.use0 != POD_USE_BREAK || x.use1)) return;
    Regs r = registersOf(x);
    if (r.n) pod_write_words(r.addr, r.n, r.val);
    // Changes the copy, not the hardware. The caller sends the matrix, through recompute
    // beforehand or as a block afterwards.
    for (int n = 0; n < 25; ++n)
        if (x.use0 & (1u << n)) g.matrix[n] |= channelBit(x);
}

// Matrix words of the usage bits in M0 made anew; changed ones written.
void recompute(uint32_t m0) {
    if (!breakKind()) m0 &= ~POD_USE_BREAK;
    for (int n = 0; n < 25; ++n) {
        if (!(m0 & (1u << n))) continue;
        // Each word is built from nothing out of the current usage, so bits of events deleted or
        // moved since drop out by themselves.
        uint32_t w = 0;
        for (const Evn& x : g.e)
            if (x.use0 & (1u << n)) w |= channelBit(x);
        for (const Intg& i : g.in)
            if (i.use0 & (1u << n)) w |= 1u << (20 + i.ch);
        if (w == g.matrix[n]) continue;
        g.matrix[n] = w;
        pod_write_word(POD_EVN_MATRIX + 4u * n, w);
    }
}

// X's channel off at once and its bit out of the matrix words of its usage.
void disable(const Evn& x) {
    // The words to clean are found through x.use0, so callers must do this before they take usage
    // bits away.
    pod_write_word(controlAddr(x.kind, x.ch), 0x100);
    const uint32_t bit = channelBit(x);
    for (int n = 0; n < 25; ++n) {
        if (!(x.use0 & (1u << n)) || !(g.matrix[n] & bit)) continue;
        g.matrix[n] &= ~bit;
        pod_write_word(POD_EVN_MATRIX + 4u * n, g.matrix[n]);
    }
}

// Whether X's usage may change now: 0, or 0x300 (the change goes on with
// immediate reprogramming), or another refusal.
int32_t usageCheck(const Evn& x, int mode) {
    // Mode 0 is a new definition: a kind 5 event that has a usage besides break can't be
    // redefined. Modes 2 (delete) and 3 (change of usage) pass over this rule.
    if (mode == 0 && x.kind == 5 && x.use0 && x.use0 != POD_USE_BREAK) return kDrvBadEventNumber;
    uint32_t u0 = x.use0;
    // An event that feeds an integrated condition also counts as used by whatever uses that
    // condition, since changing one changes the other.
    for (const Intg& n : g.in)
        if (x.use1 & (0x1Fu << (8 + 5 * n.ch))) u0 |= n.use0;
    // A recording tracer and a measuring timer count also while stopped.
    if ((pod_run_state(1) & 0x8) && (u0 & 0x3807FE)) return kDrvTracing;
    if (const int32_t rc = tmr_busy_check(u0 & 0x7800)) return rc;
    if (!running()) return 0;
    // Some usages count as live whatever the registers say, among them bits 15-18, the DMM
    // entries.
    if (u0 & 0x3F8001) return kDrvRunning;
    // For the rest the control register decides. Kinds other than 5 look at the low byte, because
    // a channel that is off still reads 0x100.
    const uint32_t ctl = pod_read_word(controlAddr(x.kind, x.ch));
    if (x.kind == 5 ? ctl != 0 : (ctl & 0xFF) != 0) return kDrvRunning;
    return 0;
}

// Moves the events of KIND down over the free channels; answers the first
// channel after them.
uint8_t compact(uint8_t kind) {
    std::vector<Evn*> order;
    for (Evn& x : g.e)
        if (x.kind == kind) order.push_back(&x);
    // Sorting by channel first means that events move down in order and don't land on one that has
    // yet to move. Singles on 1 and 4 and a pair on 5 end up on 0, 1 and 2, and the answer is 4.
    for (size_t i = 1; i < order.size(); ++i)
        for (size_t j = i; j > 0 && order[j]->ch < order[j - 1]->ch; --j)
            std::swap(order[j], order[j - 1]);
    uint8_t next = 0;
    for (Evn* x : order) {
        x->ch = next;
        next = uint8_t(next + (x->pair ? 2 : 1));
    }
    return next;
}

// The channel for event NEW (OLD: the entry it replaces, or -1); 0xFF with
// *ERR set when there is none.
uint8_t chooseChannel(const Evn& nw, int old, int32_t* err) {
    const uint8_t k = nw.kind, count = kChannels[k];
    bool strict = false;
    // A replaced event of the same kind stays on its channel if it needs no more room than before,
    // or if the successor it now needs is free.
    if (old >= 0 && g.e[size_t(old)].kind == k) {
        const Evn& o = g.e[size_t(old)];
        if (o.pair == nw.pair || !nw.pair) return o.ch;
        if (!taken(k, succ(k, o.ch))) return o.ch;
        strict = true;
    }
    // Counts free channels whose successor is taken. They are no use to a pair as they lie, but
    // two of them make room for one once the others have moved together.
    int lonely = 0;
    for (uint8_t c = 0; c < count; ++c) {
        if (taken(k, c)) continue;
        if (!nw.pair || !taken(k, succ(k, c))) return c;
        ++lonely;
    }
    // Compaction changes channel numbers without rewriting registers, so it is out of the question
    // while the target runs.
    if (lonely < (strict ? 1 : 2) || running()) {
        *err = kDrvTooManyEvents;
        return 0xFF;
    }
    return compact(k);
}

int32_t setEvent(uint16_t id, const ExEvnCond2& rec) {
    if (int32_t r = checkRecord(rec)) return r;
    Evn nw{};
    nw.id = id;
    nw.kind = kindOf(rec);
    if (!nw.kind) return kDrvTooManyEvents; // types that pass the checks but have no detector
    nw.pair = pairOf(nw.kind, rec);
    nw.rec = rec;
    const int old = find(id);
    // Replacing an event doesn't add to the table, so the limit applies to new ids alone.
    if (old < 0 && g.e.size() >= kMaxEvents) return kDrvTooManyEvents;
    int32_t err = 0;
    nw.ch = chooseChannel(nw, old, &err);
    if (nw.ch == 0xFF) return err;
    bool now = false;
    if (old >= 0) {
        Evn& o = g.e[size_t(old)];
        const int32_t r = usageCheck(o, 0);
        if (r && r != 0x300) return r;
        if (nw.kind == 5 && o.use0 && o.use0 != POD_USE_BREAK) return kDrvBadEventNumber;
        // A live event is switched off under its old settings first. Its usage then passes to the
        // new entry, so breaks, DMM entries, stubs and integrated conditions that name the id stay
        // tied to it.
        now = r == kDrvRunning;
        if (now) disable(o);
        nw.use0 = o.use0;
        nw.use1 = o.use1;
        // Compaction may have moved the old entry; the new one keeps its
        // channel when it reuses it.
        if (o.kind == nw.kind && (o.pair == nw.pair || !nw.pair)) nw.ch = o.ch;
        // Ends the life of the reference o, so what is needed from it is copied above. The event
        // goes to the end of the table, which changes the order in which ids are listed.
        g.e.erase(g.e.begin() + old);
    }
    g.e.push_back(nw);
    if (now) {
        // recompute has to run before writeEvent. The latter puts the channel bit into the matrix
        // copy, and recompute would then find no difference and skip the write to the hardware.
        recompute(nw.use0);
        writeEvent(g.e.back());
    }
    return 0;
}

int32_t deleteEvent(uint16_t id) {
    const int i = find(id);
    if (i < 0) return kDrvEventNotSet;
    const Evn& x = g.e[size_t(i)];
    const int32_t r = usageCheck(x, 2);
    if (r && r != 0x300) return r;
    if (r == kDrvRunning) disable(x);
    // The id must leave the lists of the integrated conditions too, or they would name an event
    // that is gone.
    if (x.use1)
        for (Intg& n : g.in)
            for (auto& l : n.list)
                std::erase(l, id);
    g.e.erase(g.e.begin() + i);
    return 0;
}

// ---- Integrated conditions ----

uint32_t intgControlAddr(uint8_t c) {
    return 0x8012028 + 4u * c;
}

// Bits 0-3 are cleared for the stage slots in use, bit 8 is the qualifier's flag, bits 9-12 are
// the stage flags, bit 5 marks a condition linked from another, and the pass count starts at bit
// 16. Bit 4 stays set: it is the one cleared to switch the condition off. Slots 3 and 4 in use
// without flags, pass count 0, give 0x10013.
uint32_t intgControl(const Intg& n) {
    uint32_t w = 0x1F;
    for (int l = 0; l < 4; ++l) {
        if (!n.slot[l]) continue;
        w &= ~(1u << (n.slot[l] - 1));
        if (n.flag[l]) w |= 1u << (8 + n.slot[l]);
    }
    if (n.flag[4]) w |= 0x100;
    if (n.linkedFrom) w |= 0x20;
    return w | 0x10 | uint32_t(n.pass ? n.pass : 1) << 16;
}

// The input registers and the control word of N; its bit into the matrix.
void writeIntg(const Intg& n) {
    // Each input register is the OR of the channel bits of the events whose use1 names that input.
    // The channels of the events must therefore be final by now. The control word comes last in
    // the list.
    uint32_t addrs[6], vals[6];
    for (int i = 0; i < 5; ++i) {
        uint32_t v = 0;
        for (const Evn& x : g.e)
            if (x.use1 & inputBit(n.ch, i)) v |= channelBit(x);
        addrs[i] = 0x8012000 + 20u * n.ch + 4u * i;
        vals[i] = v;
    }
    addrs[5] = intgControlAddr(n.ch);
    vals[5] = intgControl(n);
    pod_write_words(addrs, 6, vals);
    for (int b = 0; b < 25; ++b)
        if (n.use0 & (1u << b)) g.matrix[b] |= 1u << (20 + n.ch);
}

// The counterpart of usageCheck for integrated conditions. When the usage alone doesn't settle it,
// bit 4 of the control register tells whether the condition is on.
int32_t intgUsageCheck(const Intg& n) {
    if ((pod_run_state(1) & 0x8) && (n.use0 & 0x3807FE)) return kDrvTracing;
    if (const int32_t rc = tmr_busy_check(n.use0 & 0x7800)) return rc;
    if (!running()) return 0;
    if (n.use0 & 0x3F8001) return kDrvRunning;
    return (pod_read_word(intgControlAddr(n.ch)) & 0x10) ? 0x300 : 0;
}

void removeIntg(int i) {
    // A copy, because the links and the channel are needed while the entries are being changed.
    const Intg n = g.in[size_t(i)];
    for (Evn& x : g.e)
        x.use1 &= ~(0x1Fu << (8 + 5 * n.ch));
    // Undoes the link on both sides. A link of 0 matches nothing, as ids of integrated conditions
    // have bit 15 set.
    for (Intg& o : g.in) {
        if (o.id == n.link) {
            o.use1 &= ~0x80000000u;
            o.linkedFrom = 0;
        }
        if (o.id == n.linkedFrom) o.link = 0;
    }
    g.in.erase(g.in.begin() + i);
}

int32_t setIntg(uint16_t id, const ExEvnIntg& rec) {
    // w6 is the id of the condition to link to, or 0 for none.
    if (rec.pass_count >= 256 || (rec.w6 && !(rec.w6 & 0x8000))) return kDrvBadCondition;
    for (int l = 0; l < 5; ++l) {
        if (rec.w[l] > 1) return kDrvBadCondition;
        for (const uint16_t* p = rec.lists[l]; p && *p; ++p)
            if (*p > 0x7FFF) return kDrvBadCondition;
    }
    const int old = findIntg(id);
    Intg nw{};
    nw.id = id;
    if (old >= 0) {
        nw.ch = g.in[size_t(old)].ch;
    } else if (g.in.size() >= 2) {
        return kDrvTooManyLinks;
    } else {
        // There are two channels, so a second condition gets the one the first doesn't have.
        nw.ch = g.in.empty() ? 0 : uint8_t(1 - g.in[0].ch);
    }
    for (int l = 0; l < 5; ++l) {
        for (const uint16_t* p = rec.lists[l]; p && *p; ++p) {
            const int k = find(*p);
            if (k < 0) return kDrvEventNotSet;
            // The pass count belongs to the condition as a whole, so events that count passes
            // themselves are refused.
            if (g.e[size_t(k)].rec.pass_count > 1) return kDrvTooManyPathEvents;
            const int32_t r = usageCheck(g.e[size_t(k)], 3);
            if (r && r != 0x300) return r;
            if (std::find(nw.list[l].begin(), nw.list[l].end(), *p) != nw.list[l].end()) continue;
            if (nw.list[l].size() >= kMaxEvents) return kDrvInternal;
            nw.list[l].push_back(*p);
        }
        nw.flag[l] = rec.w[l];
    }
    // Slots are handed out from the last stage backwards, so the last list in use gets slot 4
    // whatever gaps there are. With lists 0 and 2 filled, list 2 gets slot 4 and list 0 slot 3. If
    // next is still 4, no stage has an event, and a qualifier alone isn't enough.
    uint8_t next = 4;
    for (int l = 3; l >= 0; --l)
        if (!nw.list[l].empty()) nw.slot[l] = next--;
    if (next == 4) return kDrvBadCondition;
    nw.pass = rec.pass_count;
    if (rec.w6) {
        const int k = findIntg(rec.w6);
        // The target must exist, be another condition and have no link itself, which rules out
        // loops.
        if (k < 0 || rec.w6 == id || g.in[size_t(k)].link) return kDrvBadCondition;
    }
    nw.link = rec.w6;
    bool now = false;
    if (old >= 0) {
        const Intg& o = g.in[size_t(old)];
        const int32_t r = intgUsageCheck(o);
        if (r && r != 0x300) return r;
        now = r == kDrvRunning;
        if (now) pod_write_masked(intgControlAddr(o.ch), ~0x10u, 0);
        nw.use0 = o.use0;
        // The input bits aren't carried over here; bit 31 is, which marks a condition that another
        // one links to.
        nw.use1 = o.use1 & 0x80000000u;
        nw.linkedFrom = o.linkedFrom;
        // This cuts the link from the other condition as well. linkedFrom was saved above so that
        // the link can be put back.
        removeIntg(old);
        if (nw.linkedFrom && findIntg(nw.linkedFrom) >= 0)
            g.in[size_t(findIntg(nw.linkedFrom))].link = id;
    }
    // Has to follow removeIntg: the new entry keeps the old channel, and removing the old one
    // clears that channel's input bits in the events.
    for (int l = 0; l < 5; ++l)
        for (uint16_t e : nw.list[l])
            g.e[size_t(find(e))].use1 |= inputBit(nw.ch, l < 4 ? nw.slot[l] : 0);
    if (nw.link) {
        Intg& t = g.in[size_t(findIntg(nw.link))];
        t.use1 |= 0x80000000u;
        t.linkedFrom = id;
    }
    g.in.push_back(nw);
    if (now) {
        // As in setEvent, recompute comes before writeIntg, which already puts the bit into the
        // matrix copy.
        recompute(nw.use0);
        pod_write_word(0x8012030, 1u << nw.ch);
        pod_write_word(0x8012030, 0);
        pod_write_word(0x8012034 + 4u * nw.ch, 0);
        writeIntg(g.in.back());
    }
    return 0;
}

// Mode 0 sets, 1 reads back and 2 deletes. Bit 15 of the id is required, since it tells these ids
// from those of plain events.
int32_t opEvnintgcond2(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* rec = reinterpret_cast<ExEvnIntg*>(c.a[2]);
    if (mode > 2 || !(id & 0x8000)) return kDrvBadCondition;
    if (mode == 0) return rec ? setIntg(id, *rec) : kDrvBadCondition;
    const int i = findIntg(id);
    if (i < 0) return kDrvNoEventHeld;
    if (mode == 2) {
        const int32_t r = intgUsageCheck(g.in[size_t(i)]);
        if (r && r != 0x300) return r;
        if (r == kDrvRunning) pod_write_masked(intgControlAddr(g.in[size_t(i)].ch), ~0x10u, 0);
        removeIntg(i);
        return 0;
    }
    if (!rec) return kDrvBadCondition;
    const Intg& n = g.in[size_t(i)];
    for (int l = 0; l < 5; ++l) {
        if (uint16_t* out = rec->lists[l]) {
            const uint32_t bit = inputBit(n.ch, l < 4 ? n.slot[l] : 0);
            size_t k = 0;
            // The members are found through their use1 bits, so they come in table order rather
            // than as given, and the list ends with a 0. A stage without a slot must be skipped:
            // slot 0 would stand for the qualifier's input.
            if (l == 4 || n.slot[l])
                for (const Evn& x : g.e)
                    if (x.use1 & bit) out[k++] = x.id;
            out[k] = 0;
        }
        rec->w[l] = n.flag[l];
    }
    rec->pass_count = n.pass;
    rec->w6 = n.link;
    return 0;
}

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

int32_t opEvncond2(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* rec = ptr<ExEvnCond2>(c.a[2]);
    if (mode > 2 || id == 0 || id > 0x7FFF) return kDrvBadCondition;
    if (mode == 2) return deleteEvent(id);
    if (!rec) return kDrvBadCondition;
    if (mode == 0) return setEvent(id, *rec);
    const int i = find(id);
    if (i < 0) return kDrvEventNotSet;
    // Gives back the record as it was set, not values read from the detector.
    std::memcpy(rec, &g.e[size_t(i)].rec, sizeof *rec);
    return 0;
}

// The usage words of event or integrated condition ID, or null.
struct Holder {
    // Points into g, so it is good until an event or condition is added or removed. The member
    // that doesn't apply is null, and all three are null when the id is unknown.
    uint32_t* use0;
    Evn* e;
    Intg* n;
};
Holder holderOf(uint16_t id) {
    if (id & 0x8000) {
        const int k = findIntg(id);
        return k < 0 ? Holder{} : Holder{&g.in[size_t(k)].use0, nullptr, &g.in[size_t(k)]};
    }
    const int k = find(id);
    return k < 0 ? Holder{} : Holder{&g.e[size_t(k)].use0, &g.e[size_t(k)], nullptr};
}

// Break usage given to (ON) or taken from the listed events.
int32_t setBreakUsage(const ExIdList& l, bool on) {
    if (l.count < 1 || l.count > 38 || !l.ids) return kDrvBadCondition;
    bool now = false;
    // A first pass checks the whole list, so a refusal halfway leaves the usage of the events as
    // it was.
    for (uint16_t i = 0; i < l.count; ++i) {
        const Holder h = holderOf(l.ids[i]);
        if (!h.use0) return on ? 0x310 : kDrvNoEventHeld;
        if (!on && !(*h.use0 & POD_USE_BREAK)) return kDrvNoEventHeld;
        const int32_t r = h.e ? usageCheck(*h.e, 3) : intgUsageCheck(*h.n);
        if (r && r != 0x300) return r;
        now = now || r == kDrvRunning;
    }
    // In a run that doesn't use breaks, noting the usage is enough.
    now = now && breakKind();
    for (uint16_t i = 0; i < l.count; ++i) {
        const Holder h = holderOf(l.ids[i]);
        if (on) {
            *h.use0 |= POD_USE_BREAK;
        } else {
            // Must come before the usage bit is cleared, because disable goes by the bits still
            // set.
            if (now && h.e) disable(*h.e);
            if (now && h.n) pod_write_masked(intgControlAddr(h.n->ch), ~0x10u, 0);
            *h.use0 &= ~POD_USE_BREAK;
        }
    }
    if (now) {
        recompute(POD_USE_BREAK);
        for (uint16_t i = 0; on && i < l.count; ++i) {
            const Holder h = holderOf(l.ids[i]);
            if (h.e) writeEvent(*h.e);
            if (h.n) writeIntg(*h.n);
        }
    }
    return 0;
}

int32_t opHwbrkevent(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* l = ptr<ExIdList>(c.a[1]);
    if (!l) return kDrvBadCondition;
    switch (mode) {
    case 0:
    case 2:
        return setBreakUsage(*l, mode == 0);
    // The count is given even without an id array, so a caller can size one; up to 38 ids are
    // possible. An empty list is answered with kDrvNoEventHeld, whereas mode 8 answers 0 with a
    // count of 0.
    case 1: {
        uint16_t n = 0;
        for (const Evn& x : g.e)
            if (x.use0 & POD_USE_BREAK) {
                if (l->ids) l->ids[n] = x.id;
                ++n;
            }
        for (const Intg& x : g.in)
            if (x.use0 & POD_USE_BREAK) {
                if (l->ids) l->ids[n] = x.id;
                ++n;
            }
        l->count = n;
        return n ? 0 : kDrvNoEventHeld;
    }
    case 8: {
        uint16_t n = 0;
        for (; g.hits[n]; ++n)
            if (l->ids) l->ids[n] = g.hits[n];
        l->count = n;
        return 0;
    }
    default:
        return kDrvBadCondition;
    }
}

} // namespace

// Repeats the detectors' address comparison on the host, in linear addresses. With pre it looks at
// kind 5 events; without it, at kind 1 events with break usage. Those with a pass count above 1
// are left out, since one match isn't enough for them.
bool pod_evn_exec_match(uint32_t addr, bool pre) {
    const uint32_t a = linear(addr);
    for (const Evn& x : g.e) {
        if (pre ? x.kind != 5 : (x.kind != 1 || !(x.use0 & POD_USE_BREAK) || x.rec.pass_count > 1))
            continue;
        const uint32_t s = linear(x.rec.s_addr), e = linear(x.rec.e_addr);
        switch (x.rec.match_mode & 0xF) {
        case 1:
            if (a == s) return true;
            break;
        case 3:
            if (a >= s) return true;
            break;
        case 4:
            if (a <= s) return true;
            break;
        case 5:
            if (a >= s && a <= e) return true;
            break;
        // Outside the range; both ends still belong to it and don't match.
        case 6:
            if (a < s || a > e) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

uint32_t pod_evn_used_bits(uint32_t m0) {
    uint32_t r = 0;
    for (const Evn& x : g.e)
        r |= x.use0 & m0;
    for (const Intg& n : g.in)
        r |= n.use0 & m0;
    return r;
}

// Forgets the host's state alone; pod_evn_clear_hw does the same for the registers.
void pod_evn_reset() {
    g.e.clear();
    g.in.clear();
    std::memset(g.matrix, 0, sizeof g.matrix);
    std::memset(g.hits, 0, sizeof g.hits);
}

// Programs the entries that have a usage in M0 or M1. M1 brings in events that merely feed an
// integrated condition. The matrix copy is filled on the way and sent as one block at the end,
// when the detectors have their settings.
int pod_evn_reprogram(uint32_t m0, uint32_t m1) {
    std::memset(g.matrix, 0, sizeof g.matrix);
    for (const Evn& x : g.e)
        if ((x.use0 & m0) || (x.use1 & m1)) writeEvent(x);
    for (const Intg& n : g.in)
        if ((n.use0 & m0) || (n.use1 & m1)) writeIntg(n);
    return pod_write_block(POD_EVN_MATRIX, sizeof g.matrix, g.matrix);
}

int pod_evn_clear_hw() {
    std::memset(g.matrix, 0, sizeof g.matrix);
    pod_write_block(POD_EVN_MATRIX, sizeof g.matrix, g.matrix);
    static const struct {
        uint32_t addr;
        uint16_t n;
        uint32_t value;
    } kRuns[] = {{0x8010200, 8, 0x100}, {0x8011060, 10, 0x100}, {0x8012028, 2, 0x100},
                 {0x8010300, 16, 0},    {0x8010240, 8, 0},      {0x8011088, 10, 0},
                 {0x8012034, 2, 0}};
    // The runs add up to 8 + 10 + 2 + 16 + 8 + 10 + 2 = 56 registers, exactly the size of these
    // arrays. A longer or further run needs larger ones.
    uint32_t addrs[56], vals[56];
    uint16_t n = 0;
    for (const auto& r : kRuns)
        for (uint16_t i = 0; i < r.n; ++i) {
            addrs[n] = r.addr + 4u * i;
            vals[n++] = r.value;
        }
    pod_write_words(addrs, n, vals);
    pod_write_word(0x8012030, 0x43);
    return pod_write_word(0x8012030, 0);
}

void pod_evn_collect_hits() {
    uint8_t b[12] = {};
    std::memset(g.hits, 0, sizeof g.hits);
    // The list was emptied above, so a failed read reports no hits rather than those of an earlier
    // stop.
    if (!pod_read_block(POD_EVN_HITS, sizeof b, b)) return;
    int n = 0;
    for (const Evn& x : g.e) {
        if (!(x.use0 & POD_USE_BREAK)) continue;
        bool hit = false;
        // Each kind has its own byte of flags, with one bit per channel. Kind 5 has 16 channels
        // and needs two: channel 10 is bit 2 of b[9].
        switch (x.kind) {
        case 1:
            hit = b[1] >> x.ch & 1;
            break;
        case 2:
            hit = b[3] >> x.ch & 1;
            break;
        case 3:
            hit = b[5] >> x.ch & 1;
            break;
        case 5:
            hit = (x.ch < 8 ? b[8] >> x.ch : b[9] >> (x.ch - 8)) & 1;
            break;
        default:
            break;
        }
        if (hit) g.hits[n++] = x.id;
    }
    for (const Intg& i : g.in)
        if (b[6] >> (4 + i.ch) & 1) g.hits[n++] = i.id;
}

// The list ends with a 0 and belongs to this module; the next collection or reset overwrites it.
const uint16_t* pod_evn_hits() {
    return g.hits;
}

// For a pair this is the first channel. 0xFF means that there is no such event.
uint8_t pod_evn_channel(uint16_t id) {
    const int i = find(id);
    return i < 0 ? 0xFF : g.e[size_t(i)].ch;
}

namespace {
// Writes still batched when an operation ends are sent with it.
template <int32_t (*F)(const FrameCall&)> int32_t flushed(const FrameCall& c) {
    const int32_t r = F(c);
    pod_flush();
    return r;
}
} // namespace

// Codes without a handler here give null, which the caller has to check before calling.
int32_t (*pod_evn_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_stkmapping:
        return flushed<pod_op_stkmapping>;
    case podcode::ex_run:
        return flushed<pod_op_run>;
    case podcode::ex_step:
        return flushed<pod_op_step>;
    case podcode::ex_stop:
        return flushed<pod_op_stop>;
    case podcode::ex_hwbrkevent:
        return flushed<opHwbrkevent>;
    case podcode::ex_stubset2:
        return flushed<pod_op_stubset2>;
    case podcode::ex_evncond2:
        return flushed<opEvncond2>;
    case podcode::ex_evnintgcond2:
        return flushed<opEvnintgcond2>;
    case podcode::ex_setdmm2:
        return flushed<pod_op_setdmm2>;
    default:
        return nullptr;
    }
}

// The check other modules make before they attach an event: 0x310 for an unknown id, otherwise the
// answer of usageCheck for a change of usage.
int32_t pod_evn_check(uint16_t id) {
    const int i = find(id);
    return i < 0 ? 0x310 : usageCheck(g.e[size_t(i)], 3);
}

// Clears before it sets, so a bit named in both ends up set. The matrix stays as it is until
// pod_evn_recompute or pod_evn_reprogram is called.
void pod_evn_use(uint16_t id, uint32_t set, uint32_t clear) {
    const int i = find(id);
    if (i < 0) return;
    g.e[size_t(i)].use0 = (g.e[size_t(i)].use0 & ~clear) | set;
}

void pod_evn_recompute(uint32_t m0) {
    recompute(m0);
}

// The caller's array must have room for up to 36 ids; its length isn't passed in.
uint16_t pod_evn_ids_with(uint32_t bit, uint16_t* ids) {
    uint16_t n = 0;
    for (const Evn& x : g.e)
        if (x.use0 & bit) ids[n++] = x.id;
    return n;
}

// 0 stands both for an unknown event and for one without users.
uint32_t pod_evn_use_word(uint16_t id) {
    const int i = find(id);
    return i < 0 ? 0 : g.e[size_t(i)].use0;
}
