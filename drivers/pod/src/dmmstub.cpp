// DMM entries and stubs: which events trigger them, and their tables in the
// monitor's memory (one byte per 32-bit word). What the monitor does when
// they fire is its own.
#include "pod.h"
#include "pod_internal.h"
#include "podevn.h"

#include <drvframe.h>

#include <cstring>
#include <vector>

namespace {

// No DMM entry with the id, no free DMM entry: answers without a row in the
// kernel's message table.
constexpr int32_t kNoDmmId = 0x03A4, kDmmFull = 0x04A6;

// The index of an entry in g_dmm fixes both its usage bit (15 plus the index) and its place in the
// monitor's memory, so an entry must not move. A key of 0 marks it free. items and kinds run in
// parallel and must keep the same length.
struct Dmm {
    uint16_t key;
    std::vector<uint16_t> ids;
    std::vector<PodDmmItem> items;
    std::vector<uint8_t> kinds;
};
// As with Dmm, key 0 means free, and the index gives the usage bit (22 plus the index) and the
// 16-byte place in the stub table.
struct Stub {
    uint16_t key;
    std::vector<uint16_t> ids;
    uint32_t addr;
};
Dmm g_dmm[4];
Stub g_stub[3];

bool running() {
    return (pod_cached_s() & 1) != 0;
}

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

// Writes WORDS at ADDR and reads them back, at most 5 times.
bool writeChecked(uint32_t addr, const std::vector<uint32_t>& words) {
    // The largest DMM table has 1 + 100 * 6 = 601 words, or 2404 bytes, which fits both this type
    // and the 3072 bytes set aside per entry.
    const uint16_t len = uint16_t(words.size() * 4);
    std::vector<uint32_t> back(words.size());
    for (int t = 0; t < 5; ++t) {
        pod_write_block(addr, len, words.data());
        // The read-back decides, so a failed read costs a try just like a mismatch.
        if (pod_read_block(addr, len, back.data()) && back == words) return true;
    }
    return false;
}

// Bit 0 tells a word item. Bits 1 and 2 come from the memory map and are looked up for bank 0
// addresses alone. A word item at 0x1234 whose map kind is 3 gives 1 | 6 = 7.
uint8_t kindOf(const PodDmmItem& it) {
    uint8_t k = it.word ? 1 : 0;
    if (it.addr >> 16) return k;
    uint32_t end = 0;
    const uint8_t m = pod_map_kind(it.addr & 0xFFFF, &end);
    if (m == 6) k |= 2;
    if (m == 3) k |= 6;
    return k;
}

// The item count comes first, then six words per item: kind, three address bytes and two value
// bytes, low byte first. A word item 0x12345 with value 0xABCD becomes 1, 0x44, 0x23, 0x01, 0xCD,
// 0xAB. The address is made even here alone, so reading the entry back still gives 0x12345.
std::vector<uint32_t> encode(const Dmm& d) {
    std::vector<uint32_t> w{uint32_t(d.items.size())};
    for (size_t i = 0; i < d.items.size(); ++i) {
        const PodDmmItem& it = d.items[i];
        const uint32_t a = it.word ? it.addr & ~1u : it.addr;
        for (uint32_t v : {uint32_t(d.kinds[i]), a & 0xFF, a >> 8 & 0xFF, a >> 16 & 0xFF,
                           it.value & 0xFF, it.value >> 8 & 0xFF})
            w.push_back(v);
    }
    return w;
}

// Takes the usage bit BIT off the events of IDS; recomputed at once when NOW.
void dropUsage(const std::vector<uint16_t>& ids, uint32_t bit, bool now) {
    // Ids of events deleted in the meantime do no harm, since pod_evn_use ignores an id it can't
    // find.
    for (uint16_t id : ids)
        pod_evn_use(id, 0, bit);
    if (now) pod_evn_recompute(bit);
}

int32_t setDmm(uint16_t id, uint16_t n, const uint16_t* ids, uint16_t m, const PodDmmItem* items) {
    if (n > 20 || m > 100 || (n && !ids) || (m && !items)) return kDrvBadCondition;
    bool now = false;
    // 0x300 is no refusal: it means that an event is live, so the matrix must be brought up to
    // date at the end. Other answers stop the call before the entry is touched.
    for (uint16_t i = 0; i < n; ++i) {
        const int32_t r = pod_evn_check(ids[i]);
        if (r && r != 0x300) return r;
        now = now || r == kDrvRunning;
    }
    // The low 16 bits are tested, so the range is barred in every bank. A word at 0xFEDF is
    // refused because, as given, it reaches into 0xFEE0.
    for (uint16_t i = 0; i < m; ++i) {
        const uint32_t l = items[i].addr & 0xFFFF;
        if ((l >= 0xFEE0 && l <= 0xFEFF) || (l == 0xFEDF && items[i].word == 1) ||
            items[i].word > 1)
            return kDrvBadCondition;
    }
    // The search for the same id must finish before a free entry is taken. Otherwise a free entry
    // ahead of the old one would leave the id in the table twice.
    int e = -1;
    for (int i = 0; i < 4 && e < 0; ++i)
        if (g_dmm[i].key == id) e = i;
    for (int i = 0; i < 4 && e < 0; ++i)
        if (!g_dmm[i].key) e = i;
    if (e < 0) return kDmmFull;
    Dmm& d = g_dmm[e];
    const uint32_t bit = 1u << (15 + e);
    // Must come before the new ids overwrite the list, which is the record of the events that
    // carry this bit.
    if (d.key) dropUsage(d.ids, bit, now);
    d.key = id;
    d.ids.assign(ids, ids + n);
    d.items.assign(items, items + m);
    d.kinds.clear();
    for (const PodDmmItem& it : d.items)
        d.kinds.push_back(kindOf(it));
    // The table goes out before the events get their usage bit, so no event is tied to an entry
    // whose table isn't in place. After a failure the list is emptied, as none of its events has
    // the bit yet.
    if (!writeChecked(POD_DMM_TABLE + 3072u * uint32_t(e), encode(d))) {
        d.ids.clear();
        return kDrvNoIce;
    }
    for (uint16_t x : d.ids)
        pod_evn_use(x, bit, 0);
    if (now) pod_evn_recompute(bit);
    return 0;
}

// Mode 0 sets an entry, 1 reads it back and 2 deletes it. Id 0 is refused because that key marks a
// free entry.
int32_t opSetdmm2(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* n = ptr<uint16_t>(c.a[2]);
    auto* ids = ptr<uint16_t>(c.a[3]);
    auto* m = ptr<uint16_t>(c.a[4]);
    auto* items = ptr<PodDmmItem>(c.a[5]);
    if (!id || mode > 2) return kDrvBadCondition;
    if (mode == 0) return n && m ? setDmm(id, *n, ids, *m, items) : kDrvBadCondition;
    int e = -1;
    for (int i = 0; i < 4; ++i)
        if (g_dmm[i].key == id) e = i;
    if (e < 0) return kNoDmmId;
    Dmm& d = g_dmm[e];
    // Null pointers are skipped, so a caller can ask for the counts first. The arrays need room
    // for up to 20 ids and 100 items.
    if (mode == 1) {
        if (n) *n = uint16_t(d.ids.size());
        if (ids) std::memcpy(ids, d.ids.data(), d.ids.size() * 2);
        if (m) *m = uint16_t(d.items.size());
        if (items) std::memcpy(items, d.items.data(), d.items.size() * sizeof(PodDmmItem));
        return 0;
    }
    dropUsage(d.ids, 1u << (15 + e), running());
    d = Dmm{};
    return 0;
}

// Stubs must lie in bank 0, outside 0xF800-0xFAFF and not above 0xFEDF: 0xF7FF and 0xFB00 pass,
// 0xFEE0 doesn't.
bool stubAddrOk(uint32_t a) {
    return a < 0x10000 && !(a >= 0xF800 && a <= 0xFAFF) && a <= 0xFEDF;
}

// No recompute is needed, because opStubset2 refuses to work while the target runs. On a free
// entry the id list is empty and nothing changes.
void clearStub(int s) {
    dropUsage(g_stub[s].ids, 1u << (22 + s), false);
    g_stub[s] = Stub{};
}

int32_t setStub(uint16_t id, const PodStubRec& r) {
    if (!id || !stubAddrOk(r.addr) || r.count > 20 || (r.count && !r.ids)) return kDrvBadCondition;
    // Stricter than setDmm: a live event is refused as well, and its answer is turned into
    // kDrvBadEventNumber. An unknown event keeps its own code, 0x310.
    for (uint16_t i = 0; i < r.count; ++i) {
        const int32_t k = pod_evn_check(r.ids[i]);
        if (k == 0x310) return k;
        if (k) return kDrvBadEventNumber;
    }
    int s = -1;
    for (int i = 0; i < 3 && s < 0; ++i)
        if (g_stub[i].key == id) s = i;
    for (int i = 0; i < 3 && s < 0; ++i)
        if (!g_stub[i].key) s = i;
    if (s < 0) return kDrvTooManyStubs;
    const uint32_t bit = 1u << (22 + s);
    if (g_stub[s].key) dropUsage(g_stub[s].ids, bit, false);
    g_stub[s] = Stub{id, std::vector<uint16_t>(r.ids, r.ids + r.count), r.addr};
    for (uint16_t x : g_stub[s].ids)
        pod_evn_use(x, bit, 0);
    const std::vector<uint32_t> w{r.addr & 0xFF, r.addr >> 8 & 0xFF, r.addr >> 16 & 0xFF};
    // The events already carry the bit here, so a failed write has to go through clearStub, which
    // takes it off again and frees the entry.
    if (!writeChecked(POD_STUB_TABLE + 16u * uint32_t(s), w)) {
        clearStub(s);
        return kDrvNoIce;
    }
    return 0;
}

int32_t opStubset2(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), id = uint16_t(c.a[1]);
    auto* r = ptr<PodStubRec>(c.a[2]);
    if (running()) return kDrvRunning;
    if (mode > 2) return kDrvBadCondition;
    if (mode == 0) return r ? setStub(id, *r) : kDrvBadCondition;
    if (mode == 2 && !id) {
        for (int s = 0; s < 3; ++s)
            clearStub(s);
        return 0;
    }
    if (!id) return kDrvBadCondition;
    int s = -1;
    for (int i = 0; i < 3; ++i)
        if (g_stub[i].key == id) s = i;
    if (s < 0) return kDrvStubNotSet;
    if (mode == 2) {
        clearStub(s);
        return 0;
    }
    if (!r) return kDrvBadCondition;
    r->count = uint16_t(g_stub[s].ids.size());
    if (r->ids) std::memcpy(r->ids, g_stub[s].ids.data(), g_stub[s].ids.size() * 2);
    r->addr = g_stub[s].addr;
    return 0;
}

// Writes the words of A and V in lists of up to 100, each read back and
// compared, at most 5 times.
bool writeWordsChecked(const std::vector<uint32_t>& a, const std::vector<uint32_t>& v) {
    for (size_t at = 0; at < a.size(); at += 100) {
        // 250 words go out as lists of 100, 100 and 50. An empty list skips the loop and counts as
        // success.
        const uint16_t n = uint16_t(a.size() - at < 100 ? a.size() - at : 100);
        uint32_t back[100];
        bool same = false;
        for (int t = 0; t < 5 && !same; ++t) {
            pod_write_words(a.data() + at, n, v.data() + at);
            same = pod_read_words(a.data() + at, n, back) &&
                   std::memcmp(back, v.data() + at, n * sizeof(uint32_t)) == 0;
        }
        if (!same) return false;
    }
    return true;
}

} // namespace

// Kinds depend on the memory map, so they go stale when it changes. They are worked out again and
// the kind words that differ are written, leaving the rest of the tables alone.
int32_t pod_dmm_refresh_kinds() {
    std::vector<uint32_t> a, v;
    for (uint32_t e = 0; e < 4; ++e) {
        Dmm& d = g_dmm[e];
        if (!d.key) continue;
        for (size_t i = 0; i < d.items.size(); ++i) {
            const uint8_t k = kindOf(d.items[i]);
            if (k == d.kinds[i]) continue;
            d.kinds[i] = k;
            // 4 skips the count word and 24 is the six words of an item: entry 1, item 2 is at
            // 3072 + 4 + 48 = 3124 bytes into the table.
            a.push_back(POD_DMM_TABLE + 3072 * e + 4 + 24 * uint32_t(i));
            v.push_back(k);
        }
    }
    return writeWordsChecked(a, v) ? 0 : kDrvNoIce;
}

// Clears the host's copies alone. The usage bits in the events and the tables in the monitor's
// memory stay as they are.
void pod_run_tables_reset() {
    for (Dmm& d : g_dmm)
        d = Dmm{};
    for (Stub& s : g_stub)
        s = Stub{};
}

int32_t pod_op_setdmm2(const FrameCall& c) {
    return opSetdmm2(c);
}

int32_t pod_op_stubset2(const FrameCall& c) {
    return opStubset2(c);
}
