// Software breaks (the break byte 0xE0 in target memory, kept in a table
// of this driver's own memory), SFR reads and writes, and the environment
// settings.
#include <devfile.h>
#include "pod.h"
#include "podbrk.h"
#include "podevn.h"
#include "podmem.h"
#include "podsess.h"

#include <drvframe.h>
#include <exdrv.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kBreakByte = 0xE0;
constexpr uint16_t kCapacity = 2000;
constexpr uint16_t kPage = 100; // entries copied by one list request
// The mirror holds one word for each SFR address, so 0xFF00 lies at 0xA2000 + 0x3FC00 = 0xE1C00.
// kSaveFfb is used in place of SFR 0xFFFB while the program is stopped.
constexpr uint32_t kSfrMirror = 0xA2000, kSaveFfb = 0x98014;

enum : uint16_t { kPlaced = 0, kUnknown = 1, kFailed = 2, kFull = 3 };

// saved is the byte that the break replaced and the one to put back. An entry whose status is not
// kPlaced stays listed, but removal, hiding and covering pass over it.
struct Entry {
    uint16_t id;
    uint16_t status;
    uint32_t addr;
    uint8_t saved;
};

// inMemory tells that the break bytes are written in the target at present. breakIn marks a short
// stop between pod_swbrk_breakin_stop and its restart; meanwhile pod_swbrk_remove does nothing, so
// the breaks survive the pause.
struct Table {
    std::vector<Entry> e;
    bool inMemory = false;
    bool breakIn = false;
} g;

// Goes by the last status read. A read that failed leaves bit 0 set and so counts as running,
// which keeps monitor accesses from being tried.
bool runningCached() {
    return (pod_cached_s() & 1) != 0;
}

// The same range of run kinds as in stopActions, which takes the breaks out at a stop; the two
// tests must stay alike.
bool usesBreaks(uint8_t kind) {
    return kind >= 4 && kind <= 7;
}

// Where a break's byte lies: packed emulation memory (a byte of a word), a
// mirror word, or target memory reached through the monitor.
struct Store {
    enum Kind { Packed, Mirror, Monitor } kind;
    uint32_t at;
    unsigned shift;
};

// Finds the way to a byte from the kind that the address translation reports. A monitor access
// keeps the target address, the others use the translated one. In packed memory the low two
// address bits choose the byte: an address ending in 2 gives shift 16.
int32_t locate(uint32_t a, Store* s) {
    uint32_t emu = 0;
    uint8_t kind = 0;
    if (pod_translate_address(a, &emu, &kind)) return kDrvBadCondition;
    switch (kind) {
    case 1:
        *s = {Store::Mirror, emu, 0};
        return 0;
    case 6:
    case 32:
        *s = {Store::Monitor, a, 0};
        return 0;
    default:
        *s = {Store::Packed, emu, 8 * (a & 3)};
        return 0;
    }
}

int32_t readByte(const Store& s, uint8_t* v) {
    switch (s.kind) {
    case Store::Monitor:
        if (runningCached()) return kDrvRunning;
        return mon_read_byte(s.at, v);
    case Store::Mirror:
        *v = uint8_t(pod_read_word(s.at));
        return 0;
    default:
        *v = uint8_t(pod_read_word(s.at) >> s.shift);
        return 0;
    }
}

int32_t writeByte(const Store& s, uint8_t v) {
    switch (s.kind) {
    case Store::Monitor:
        if (runningCached()) return kDrvRunning;
        return mon_write_byte(s.at, v);
    case Store::Mirror:
        return pod_write_word(s.at, v) ? 0 : kDrvNoLink;
    default:
        // Just the one byte of the word changes: shift 16 and value 0xE0 keep the bits of
        // 0xFF00FFFF and set 0x00E00000.
        return pod_write_masked(s.at, ~(0xFFu << s.shift), uint32_t(v) << s.shift) ? 0 : kDrvNoLink;
    }
}

// The break placed as a test at A: its original byte in *SAVED; taken out
// again unless KEEP. 0 placed, else 2.
uint16_t place(uint32_t a, bool keep, uint8_t* saved) {
    Store s{};
    if (locate(a, &s)) return kFailed;
    // The whole word is read once and used for the save, the change and the way back: 0x44332211
    // with shift 8 saves 0x22 and writes 0x4433E011. Memory that does not take the write reads
    // back differently and fails.
    if (s.kind == Store::Packed) {
        const uint32_t w = pod_read_word(s.at);
        *saved = uint8_t(w >> s.shift);
        const uint32_t b = (w & ~(0xFFu << s.shift)) | uint32_t(kBreakByte) << s.shift;
        pod_write_word(s.at, b);
        const uint32_t back = pod_read_word(s.at);
        if (!keep) pod_write_word(s.at, w);
        return back == b ? kPlaced : kFailed;
    }
    uint8_t back = 0;
    // The order matters: the original is saved before the break byte overwrites it, and the last
    // read shows whether the write took hold. The chain ends at the first error.
    if (readByte(s, saved) || writeByte(s, kBreakByte) || readByte(s, &back)) return kFailed;
    if (!keep) writeByte(s, *saved);
    return back == kBreakByte ? kPlaced : kFailed;
}

int32_t restoreAt(uint32_t a, uint8_t v) {
    Store s{};
    if (const int32_t rc = locate(a, &s)) return rc;
    return writeByte(s, v);
}

// The pointer goes into the vector, so it is void after a push_back or erase.
Entry* find(uint16_t id) {
    for (Entry& e : g.e)
        if (e.id == id) return &e;
    return nullptr;
}

// Copied by memcpy because the caller's buffer need not be aligned. The callers step by 12 bytes,
// which must stay the size of the record.
ExSwBrkItem loadItem(const uint8_t* p) {
    ExSwBrkItem it;
    std::memcpy(&it, p, sizeof it);
    return it;
}

void storeItem(uint8_t* p, const ExSwBrkItem& it) {
    std::memcpy(p, &it, sizeof it);
}

ExSwBrkItem itemOf(const Entry& e) {
    ExSwBrkItem it{};
    it.sbno = e.id;
    it.sberr = e.status;
    it.sbaddr = e.addr;
    it.sbdata[0] = e.saved;
    return it;
}

// Adds breaks or moves those whose id is known, and answers each item in its own sberr, so one bad
// item does not stop the rest. Repeating an id with the same address changes nothing and answers
// kPlaced.
void setItems(uint8_t* items, uint16_t n) {
    const bool stopped = !runningCached();
    for (uint16_t i = 0; i < n; ++i) {
        ExSwBrkItem it = loadItem(items + 12u * i);
        it.sberr = kPlaced;
        std::memset(it.sbdata, 0, sizeof it.sbdata);
        Entry* e = find(it.sbno);
        if (e && e->addr == it.sbaddr) {
            storeItem(items + 12u * i, it);
            continue;
        }
        uint8_t saved = 0;
        // The test needs a stopped program. While it runs, the break is taken untested with a
        // saved byte of 0, and pod_swbrk_insert reads the real one before it writes the break
        // byte.
        if (stopped) {
            it.sberr = place(it.sbaddr, g.inMemory, &saved);
            if (it.sberr) {
                storeItem(items + 12u * i, it);
                continue;
            }
        }
        if (e) {
            // The old place gets its byte back after the new one has passed its test, so a refused
            // move leaves the old break as it was.
            if (stopped && g.inMemory) restoreAt(e->addr, e->saved);
            e->addr = it.sbaddr;
            e->saved = saved;
        } else if (g.e.size() >= kCapacity) {
            it.sberr = kFull;
        } else {
            g.e.push_back({it.sbno, kPlaced, it.sbaddr, saved});
        }
        storeItem(items + 12u * i, it);
    }
}

// The entry goes even when its original byte could not be written back; the item then answers
// kFailed. An id not in the table answers kUnknown.
void deleteItems(uint8_t* items, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        ExSwBrkItem it = loadItem(items + 12u * i);
        it.sberr = kPlaced;
        Entry* e = find(it.sbno);
        if (!e) {
            it.sberr = kUnknown;
        } else {
            if (g.inMemory && e->status == kPlaced && restoreAt(e->addr, e->saved))
                it.sberr = kFailed;
            g.e.erase(g.e.begin() + (e - g.e.data()));
        }
        storeItem(items + 12u * i, it);
    }
}

// Modes 0 and 2 set and delete, 1 lists the first page, 9 lists from a given position and 3 just
// counts. Except in mode 9, count returns the size of the table, so a caller of mode 1 can tell
// whether more than 100 entries exist.
int32_t opSwbrk(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* count = reinterpret_cast<uint16_t*>(c.a[1]);
    auto* items = reinterpret_cast<uint8_t*>(c.a[2]);
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 9) return kDrvBadCondition;
    if (!count || ((mode == 1 || mode == 9 || mode == 0 || mode == 2) && !items))
        return kDrvBadCondition;
    uint16_t n = 0;
    std::memcpy(&n, count, sizeof n);
    if (mode == 0 || mode == 2) {
        if (n == 0 || n > kCapacity) return kDrvBadCondition;
        // All ids are checked before the first change, so a zero id refuses the request with the
        // table untouched.
        for (uint16_t i = 0; i < n; ++i)
            if (!loadItem(items + 12u * i).sbno) return kDrvBadCondition;
    }
    // A change during a run that uses the breaks needs the program paused, since the bytes in
    // memory must change with the table.
    const bool breakIn = (mode == 0 || mode == 2) && usesBreaks(pod_run_kind()) && runningCached();
    if (breakIn)
        if (const int32_t rc = pod_swbrk_breakin_stop()) return rc;
    if (mode == 0) setItems(items, n);
    if (mode == 2) deleteItems(items, n);
    const uint16_t total = uint16_t(g.e.size());
    if (mode == 1) {
        for (uint16_t i = 0; i < total && i < kPage; ++i)
            storeItem(items + 12u * i, itemOf(g.e[i]));
    }
    if (mode == 9) {
        // count holds the start position and returns the next one. With 250 entries, 100 yields
        // entries 100 to 199 and 200; 200 yields the last 50 and 250; 250 is left unchanged, which
        // marks the end.
        uint16_t at = n;
        for (uint16_t k = 0; at < total && k < kPage; ++k, ++at)
            storeItem(items + 12u * k, itemOf(g.e[at]));
        if (n < total) std::memcpy(count, &at, sizeof at);
    } else {
        std::memcpy(count, &total, sizeof total);
    }
    pod_flush();
    return breakIn ? pod_swbrk_breakin_restart(0) : 0;
}

// ---- SFRs ----

bool sfrAddress(uint32_t a) {
    return (a >= 0xF800 && a <= 0xFAFF) || (a >= 0xFF00 && a <= 0xFFFF);
}

// Clearing the lowest set bit must leave nothing: 0x0C & 0x0B = 8 is refused. 0 passes as well;
// such an item reads as 0 and writes back the value it found.
bool singleBit(uint32_t b) {
    return b <= 0x8000 && (b & (b - 1)) == 0;
}

// Checks the request; the items copied out.
int32_t loadSfr(const FrameCall& c, std::vector<ExSfrItem>* out) {
    const uint16_t mode = uint16_t(c.a[0]), check = uint16_t(c.a[1]), n = uint16_t(c.a[2]);
    const auto* p = reinterpret_cast<const uint8_t*>(c.a[3]);
    // Every item is checked before an SFR is touched, so one bad item refuses the whole request.
    // Data size 0 is a byte, 1 a word and 3 a single bit, whose value may be 0 or 1.
    if (mode > 2 || check > 1 || n == 0 || n > 254 || !p) return kDrvBadCondition;
    out->resize(n);
    for (uint16_t i = 0; i < n; ++i) {
        ExSfrItem& it = (*out)[i];
        std::memcpy(&it, p + sizeof(ExSfrItem) * i, sizeof it);
        if (it.data_size != 0 && it.data_size != 1 && it.data_size != 3) return kDrvBadCondition;
        if (!sfrAddress(it.offset)) return kDrvBadCondition;
        if (it.data_size == 3 && (!singleBit(it.bit) || it.value > 1)) return kDrvBadCondition;
    }
    return 0;
}

void storeSfr(const FrameCall& c, const std::vector<ExSfrItem>& items) {
    auto* p = reinterpret_cast<uint8_t*>(c.a[3]);
    for (size_t i = 0; i < items.size(); ++i)
        std::memcpy(p + sizeof(ExSfrItem) * i, &items[i], sizeof(ExSfrItem));
}

// How one item is reached: its address and width, or not at all (with
// check 1 the device file's attributes decide).
struct SfrPlan {
    bool skip;
    uint32_t addr;
    bool word;
};

// A skipped read still gets a value, the one the device file call delivered, which is why the item
// is passed by reference. A read may also be sent to another address; a write keeps its own.
SfrPlan planOf(ExSfrItem& it, uint16_t check, bool write) {
    SfrPlan p{false, it.offset, it.data_size == 1};
    if (check == 1) {
        if (write) {
            p.skip = !devf_sfr_writable(it.offset, it.data_size);
        } else {
            uint32_t v = 0;
            p.skip = !devf_sfr_read_at(it.offset, it.data_size, &p.addr, &v);
            if (p.skip) it.value = v;
        }
    }
    if (it.data_size == 3) {
        // 0xFFFF stands for no known width; the mask then decides, so bit 0x0100 needs a word
        // access and 0x80 a byte.
        const uint16_t w = check == 1 ? devf_sfr_bit_width(it.offset, write) : 0xFFFF;
        p.word = w == 0xFFFF ? it.bit >= 0x100 : w == 1;
    }
    return p;
}

// The mirror byte of A read three times: the first when the first two
// agree, else the third.
void mirrorRead(std::vector<ExSfrItem>& items, uint16_t check) {
    for (ExSfrItem& it : items) {
        const SfrPlan p = planOf(it, check, false);
        if (p.skip) continue;
        const int bytes = p.word ? 2 : 1;
        uint32_t a[6], v[6] = {};
        for (int b = 0; b < bytes; ++b)
            for (int k = 0; k < 3; ++k)
                a[3 * b + k] = kSfrMirror + 4 * (p.addr + uint32_t(b));
        pod_read_words(a, uint16_t(3 * bytes), v);
        uint32_t value = 0;
        for (int b = 0; b < bytes; ++b) {
            const uint32_t* r = v + 3 * b;
            // Each mirror word contributes its low byte: 0x34 for the first address and 0x12 for
            // the second make 0x1234.
            value |= ((r[0] & 0xFF) == (r[1] & 0xFF) ? r[0] : r[2]) << (8 * b) & (0xFFu << (8 * b));
        }
        it.value = it.data_size == 3 ? (value & it.bit ? 1 : 0) : value;
    }
}

// One SFR read with the program stopped, or in mode 2 while it runs.
int32_t readOne(uint32_t a, bool word, bool live, uint32_t* v) {
    if (a == 0xFFFB && !live) {
        if (!pod_read_stable(kSaveFfb, v, 4)) return kDrvNoIce;
        *v &= 0xFF;
        return 0;
    }
    if (live) {
        // MOV A,!a or MOVW AX,!a in the running program's break-in.
        const uint8_t code[5] = {0x00, uint8_t(word ? 0x02 : 0x8E), uint8_t(a), uint8_t(a >> 8),
                                 0x00};
        uint16_t r = 0;
        const int32_t rc = mon_breakin_exec(code, 5, 1, &r);
        // The byte read leaves its result in A, the upper half of AX, hence the shift by 8. On
        // 0x301 the program had already stopped, so the read goes on below through the monitor.
        if (rc != 0x301) {
            *v = word ? r : uint32_t(r >> 8);
            return rc;
        }
        pod_mem_refresh();
    }
    if (word) {
        uint16_t w = 0;
        const int32_t rc = mon_read_sfr16(a, &w);
        *v = w;
        return rc;
    }
    uint8_t b = 0;
    const int32_t rc = mon_read_sfr8(a, &b);
    *v = b;
    return rc;
}

int32_t writeOne(uint32_t a, bool word, bool live, uint32_t v) {
    if (a == 0xFFFB && !live) return pod_write_verify(kSaveFfb, v & 0xFF) ? 0 : kDrvNoIce;
    if (live) {
        // MOV A,#v; MOV !a,A or MOVW AX,#v; MOVW !a,AX.
        const uint8_t lo = uint8_t(a), hi = uint8_t(a >> 8);
        const uint8_t byte[7] = {0xA1, uint8_t(v), 0x00, 0x9E, lo, hi, 0x00};
        const uint8_t wide[7] = {0x10, uint8_t(v), uint8_t(v >> 8), 0x00, 0x03, lo, hi};
        const int32_t rc = mon_breakin_exec(word ? wide : byte, 7, 0, nullptr);
        // 0x301 means that the program stopped before the code could run, so the value is written
        // through the monitor instead.
        if (rc != 0x301) return rc;
        pod_mem_refresh();
    }
    return word ? mon_write_sfr16(a, uint16_t(v)) : mon_write_sfr8(a, uint8_t(v));
}

// Reads the status anew. If the program turns out to have stopped, pod_run_state also carries out
// the pending stop action.
bool liveNow() {
    return (pod_run_state(0) & 1) != 0;
}

int32_t opSfrRead(const FrameCall& c) {
    std::vector<ExSfrItem> items;
    if (const int32_t rc = loadSfr(c, &items)) return rc;
    const uint16_t mode = uint16_t(c.a[0]), check = uint16_t(c.a[1]);
    // Mode 0 takes the mirror while the program runs and direct reads once it has stopped. Mode 1
    // pauses the program around the reads, and mode 2 runs small pieces of code inside the running
    // program.
    if (mode == 0 && runningCached() && liveNow()) {
        mirrorRead(items, check);
        storeSfr(c, items);
        return 0;
    }
    const bool pause = mode == 1;
    if (pause)
        if (const int32_t rc = pod_swbrk_breakin_stop(); rc && rc != 0x301) return rc;
    const bool live = mode == 2 && liveNow();
    int32_t rc = 0;
    for (ExSfrItem& it : items) {
        const SfrPlan p = planOf(it, check, false);
        if (p.skip) continue;
        uint32_t v = 0;
        if ((rc = readOne(p.addr, p.word, live, &v))) break;
        it.value = it.data_size == 3 ? (v & it.bit ? 1 : 0) : v;
    }
    // Reached after a failed item too, so the values read before it still get to the caller.
    storeSfr(c, items);
    return pause ? pod_swbrk_breakin_restart(rc) : rc;
}

int32_t opSfrWrite(const FrameCall& c) {
    std::vector<ExSfrItem> items;
    if (const int32_t rc = loadSfr(c, &items)) return rc;
    const uint16_t mode = uint16_t(c.a[0]), check = uint16_t(c.a[1]);
    if (mode == 0 && runningCached()) return kDrvRunning;
    const bool pause = mode == 1;
    if (pause)
        if (const int32_t rc = pod_swbrk_breakin_stop(); rc && rc != 0x301) return rc;
    const bool live = mode == 2 && liveNow();
    int32_t rc = 0;
    for (ExSfrItem& it : items) {
        const SfrPlan p = planOf(it, check, true);
        if (p.skip) continue;
        uint32_t v = it.value;
        if (it.data_size == 3) {
            uint32_t cur = 0;
            if (readOne(p.addr, p.word, live, &cur)) cur = 0;
            // One bit is changed within the register's present value: 0x51 with bit 0x10 and value
            // 0 gives 0x41.
            v = it.value ? cur | it.bit : cur & ~it.bit;
        }
        if ((rc = writeOne(p.addr, p.word, live, v))) break;
    }
    // Done after an error as well, since earlier items may have been written.
    pod_mem_refresh();
    return pause ? pod_swbrk_breakin_restart(rc) : rc;
}

// ---- Environment ----

struct Env {
    uint32_t traceSize = 0x20000;
    uint8_t mode = 1;
    uint16_t guard = 0xF1FE;
} g_env;

// Bit 0 set gives an empty mask. Otherwise bits 1 to 15 move down by one and are inverted: the
// default 0xF1FE becomes 0x78FF and then 0x0700, the mask that pod_env_reset writes.
uint32_t guardMask(uint16_t g) {
    if (g & 1) return 0;
    uint32_t m = (uint32_t(g) >> 1) ^ 0x7FFF;
    if (((m >> 8) & 1) != ((m >> 9) & 1)) m ^= 0x300;
    return m;
}

// Accepts 0x2000 doubled up to four times, so 0x20000 gives 4; other sizes give -1 and are refused
// by opSetenv.
int sizeCode(uint32_t size) {
    for (int k = 0; k <= 4; ++k)
        if (size == 0x2000u << k) return k;
    return -1;
}

void writeEnv(int code, uint32_t mask, uint32_t bits, uint32_t size) {
    const uint32_t a[3] = {0x8020018, 0x8000034, 0x8040004};
    const uint32_t keep[3] = {~0xFu, ~0x7FFFu, ~0x1Cu};
    const uint32_t set[3] = {uint32_t(code), mask, bits << 2};
    pod_write_masked_list(a, 3, keep, set);
    // The register takes the last offset, not the size: 0x20000 is written as 0x1FFFF.
    pod_write_word(0x8020004, size - 1);
    pod_flush();
}

int32_t opSetenv(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* p = reinterpret_cast<uint8_t*>(c.a[1]);
    if (runningCached()) return kDrvRunning;
    if (mode > 1 || !p) return kDrvBadCondition;
    ExEnv e{};
    if (mode == 1) {
        e.trcmem_size = g_env.traceSize;
        e.pev_sw = g_env.mode;
        e.brk_mode = 1;
        e.flsafe_sw = g_env.guard;
        std::memcpy(p, &e, sizeof e);
        return 0;
    }
    std::memcpy(&e, p, sizeof e);
    const int code = sizeCode(e.trcmem_size);
    // Checked before the registers are written, so a refused request changes neither them nor
    // g_env.
    if (code < 0 || e.pev_sw > 1) return kDrvBadCondition;
    writeEnv(code, guardMask(e.flsafe_sw), e.pev_sw ? 4 : 3, e.trcmem_size);
    g_env.traceSize = e.trcmem_size;
    g_env.guard = e.flsafe_sw;
    g_env.mode = e.pev_sw;
    return 0;
}

} // namespace

int32_t (*pod_brk_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_setenv:
        return opSetenv;
    case podcode::ex_sfrread:
        return opSfrRead;
    case podcode::ex_sfrwrite:
        return opSfrWrite;
    case podcode::ex_swbrkcond:
        return opSwbrk;
    case podcode::ex_socunitinfo2:
        return pod_unit_op();
    default:
        return nullptr;
    }
}

// Works in three passes over the table. All original bytes are read before the first break is
// written; otherwise a second entry at the same address would save 0xE0 as its original. The last
// pass reads back and marks the breaks that did not take hold.
void pod_swbrk_insert() {
    if (g.breakIn && g.inMemory) return;
    for (Entry& e : g.e) {
        Store s{};
        e.status = locate(e.addr, &s) || readByte(s, &e.saved) ? kFailed : kPlaced;
    }
    for (Entry& e : g.e)
        if (e.status == kPlaced && restoreAt(e.addr, kBreakByte)) e.status = kFailed;
    for (Entry& e : g.e) {
        if (e.status != kPlaced) continue;
        Store s{};
        uint8_t back = 0;
        if (locate(e.addr, &s) || readByte(s, &back) || back != kBreakByte) e.status = kFailed;
    }
    g.inMemory = true;
    pod_flush();
}

void pod_swbrk_remove() {
    if (g.breakIn || !g.inMemory) return;
    g.inMemory = false;
    // Backwards, because a break placed later on the same address may have saved the earlier one's
    // 0xE0; the true original is then written last.
    for (size_t i = g.e.size(); i-- > 0;)
        if (g.e[i].status == kPlaced) restoreAt(g.e[i].addr, g.e[i].saved);
    pod_flush();
}

bool pod_swbrk_at(uint32_t addr) {
    for (const Entry& e : g.e)
        if (e.addr == addr) return true;
    return false;
}

bool pod_swbrk_in_memory() {
    return g.inMemory;
}

// Puts the original bytes into data read from A, so the reader does not see the breaks: a break at
// 0x1004 in a read from 0x1000 changes out[4]. Testing the difference against n avoids an overflow
// of a + n.
void pod_swbrk_hide(uint32_t a, uint32_t n, uint8_t* out) {
    if (!g.inMemory) return;
    for (const Entry& e : g.e)
        if (e.status == kPlaced && e.addr >= a && e.addr - a < n) out[e.addr - a] = e.saved;
}

// The counterpart for writes: the new data byte becomes the saved one and the break byte goes back
// on top. It belongs after the write, which would otherwise wipe out the break.
void pod_swbrk_cover(uint32_t a, uint32_t n, const uint8_t* d) {
    if (!g.inMemory) return;
    bool placed = false;
    for (Entry& e : g.e)
        if (e.status == kPlaced && e.addr >= a && e.addr - a < n) {
            e.saved = d[e.addr - a];
            if (restoreAt(e.addr, kBreakByte)) e.status = kFailed;
            placed = true;
        }
    if (placed) pod_flush();
}

// A program that stopped by itself (0x301) has its breaks taken out.
int32_t pod_swbrk_breakin_stop() {
    // Set before the stop, so that a pod_swbrk_remove reached meanwhile leaves the breaks in
    // place. It must be cleared again before the removal below, which would otherwise return at
    // once.
    g.breakIn = true;
    const int32_t rc = pod_breakin_stop();
    if (rc) {
        g.breakIn = false;
        if (rc == 0x301 && usesBreaks(pod_run_kind())) pod_swbrk_remove();
    }
    return rc;
}

int32_t pod_swbrk_breakin_restart(int32_t rc) {
    const int32_t r = pod_breakin_restart();
    g.breakIn = false;
    // The program did not go on, so the breaks come out as at a normal stop. An error passed in
    // takes precedence over the one from the restart.
    if (r && usesBreaks(pod_run_kind())) pod_swbrk_remove();
    return rc ? rc : r;
}

// Forgets the table without writing original bytes back to the target.
void pod_swbrk_reset() {
    g = Table{};
}

// Changes the stored value that opSetenv reports; no register is written here.
void pod_env_guard_bits(uint16_t bits) {
    g_env.guard = uint16_t(g_env.guard | bits);
}

void pod_env_reset_state() {
    g_env = Env{};
}

void pod_env_reset() {
    pod_env_reset_state();
    // The register values of the defaults: code 4 for size 0x20000 and mask 0x700 for guard
    // 0xF1FE.
    writeEnv(4, 0x700, 0, 0x20000);
}

uint32_t pod_env_trace_size() {
    return g_env.traceSize;
}
