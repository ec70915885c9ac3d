// Software breaks: the break table, the breaks waiting to leave flash, and
// putting break instructions into target memory and taking them out (flash
// by block rewrite, the CALLT vector at 0x007E pointing at the monitor while
// breaks stand in flash). The tables serve this process only and live in
// its own memory; the memory engine reads them to hide placed breaks.
#include "run.h"

#include "devfile.h"
#include "flash.h"
#include "monimage.h"
#include "ocd.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCapacity = 2000;
// Most entries handed out by one read. A table of 250 takes three calls in mode 9, with 100, 100
// and 50 entries.
constexpr uint16_t kCopyMax = 100;
constexpr uint16_t kVector = 0x007E;

// Beside each entry of tgt_swbreaks() (address, saved byte, placed flag):
// its id and whether placing, verifying or restoring it failed.
struct Meta {
    uint16_t id;
    bool bad;
};

// meta runs parallel to tgt_swbreaks(): index i means the same break in both, so entries must be
// added and erased in the two together. marks has one flag per flash block to rewrite, changed
// tells that swbrk_place() has work, and savedVector keeps the program's own vector while the
// monitor's stands in flash.
struct Breaks {
    std::vector<Meta> meta;
    bool changed = false;
    std::vector<uint8_t> marks;
    uint8_t savedVector[2] = {0xFF, 0xFF};
};
Breaks g_b;

std::vector<TgtSwBreak>& table() {
    return tgt_swbreaks();
}
std::vector<TgtSwBreak>& pending() {
    return tgt_flashbreaks();
}

uint32_t low16(uint32_t a) {
    return a & 0xFFFF;
}

uint8_t kindOf(uint32_t addr) {
    uint32_t end;
    return mem_kind(addr, (addr >> 16) != 0, &end);
}

bool inFlash(uint32_t addr) {
    const uint8_t k = kindOf(addr);
    return k == kAreaRom || k == kAreaBank;
}

bool forbidden(uint32_t addr) {
    if (addr > 0xFFFF) return false;
    // Addresses with a bank above bit 15 are never refused. 0x7E and 0x7F hold the vector that
    // placeFlash() itself rewrites, so a break there would collide with it.
    if (addr == 2 || addr == 3 || addr == 0x7E || addr == 0x7F || addr == 0x84) return true;
    if (addr == 0x83 && !(ocd_session_facts().conn_code & 0x10)) return true;
    // The end is exclusive and at least 0x190: a mon_length() of 0x200 blocks 0x8F-0x1FF, a
    // shorter one 0x8F-0x18F.
    if (addr >= 0x8F && addr < std::max<uint32_t>(0x190, mon_length())) return true;
    const TgtFlags& f = tgt_flags();
    return f.rrm_areas && addr >= f.rrm_first && addr <= f.rrm_last;
}

bool rawRead(uint32_t addr, uint32_t n, uint8_t* out) {
    // Brings two conventions together: mem_main_read answers 0 on success, ocd_mon_read nonzero.
    if (inFlash(addr)) return mem_main_read(addr, n, out) == 0;
    return ocd_mon_read(low16(addr), n, out) != 0;
}

// For addresses outside flash only; each caller tests inFlash() first. Breaks in flash go through
// rewrite().
bool rawWrite(uint32_t addr, uint8_t v) {
    return ocd_mon_write(low16(addr), 1, &v) != 0;
}

// Another good, placed entry than I at the same address.
bool shared(size_t i) {
    // Two ids may stand at one address. Removing the first must leave the break byte for the
    // second, and only the last one out gives the saved byte back.
    for (size_t j = 0; j < table().size(); ++j)
        if (j != i && !g_b.meta[j].bad && table()[j].state == 1 &&
            table()[j].addr == table()[i].addr)
            return true;
    return false;
}

int findId(uint16_t id) {
    for (size_t i = 0; i < g_b.meta.size(); ++i)
        if (g_b.meta[i].id == id) return int(i);
    return -1;
}

// The byte a break at ADDR saved, when a table or pending entry stands there.
bool savedAt(uint32_t addr, uint8_t* v) {
    for (const TgtSwBreak& b : table())
        if (b.addr == addr) return *v = b.saved, true;
    for (const TgtSwBreak& b : pending())
        if (b.addr == addr) return *v = b.saved, true;
    return false;
}

// Reads the byte a break at ADDR replaces; outside flash the break goes in.
bool prepare(uint32_t addr, uint8_t* byte) {
    if (inFlash(addr)) {
        if (forbidden(addr) || !rawRead(addr, 1, byte)) return false;
        // If a break already stands here, the read returned the break byte. The byte saved earlier
        // replaces it; otherwise a later removal would write the break back as program code.
        // Without an entry at addr the byte stays as read.
        savedAt(addr, byte);
        return true;
    }
    if (kindOf(addr) == kAreaOther && tgt_runs_stored()) return false;
    if (!rawRead(addr, 1, byte)) return false;
    savedAt(addr, byte);
    uint8_t back = 0;
    return rawWrite(addr, tgt_flags().break_byte) && rawRead(addr, 1, &back) && back == 0xFF;
}

void setItem(ExSwBrkItem& it) {
    it.sberr = 0;
    const int at = findId(it.sbno);
    // Setting an id again at the same address changes nothing, so the saved byte and placed state
    // survive a repeated request.
    if (at >= 0 && table()[size_t(at)].addr == it.sbaddr) return;
    if (at >= 0) {
        const TgtSwBreak old = table()[size_t(at)];
        // An id that moves first gives up its old place: outside flash the saved byte is written
        // back at once, in flash the old entry waits in the pending list for the next block
        // rewrite.
        const bool placed = old.state == 1 && !shared(size_t(at));
        if (!inFlash(old.addr)) {
            if (placed && !rawWrite(old.addr, old.saved)) it.sberr = 2;
        } else if (forbidden(old.addr)) {
            it.sberr = 2;
            return;
        } else if (placed) {
            pending().push_back(old);
        }
    } else if (table().size() >= kCapacity) {
        it.sberr = 3;
        return;
    }
    it.sbdata[0] = it.sbdata[1] = 0;
    if (!it.sberr && !tgt_runs_stored() && !prepare(it.sbaddr, &it.sbdata[0])) it.sberr = 2;
    if (it.sberr) return;
    const uint8_t k = kindOf(it.sbaddr);
    // State 0 marks the entry as not yet placed. Even outside flash, where prepare() has already
    // written the byte, swbrk_place() sets state 1 only after reading the break back.
    const TgtSwBreak e{it.sbaddr, 0, it.sbdata[0], uint8_t(k == kAreaXram || k == kAreaOther)};
    if (at >= 0) {
        table()[size_t(at)] = e;
        g_b.meta[size_t(at)] = Meta{it.sbno, false};
    } else {
        table().push_back(e);
        g_b.meta.push_back(Meta{it.sbno, false});
    }
    g_b.changed = true;
}

void deleteItem(ExSwBrkItem& it) {
    it.sberr = 0;
    const int at = findId(it.sbno);
    if (at < 0) {
        it.sberr = 1;
        return;
    }
    const size_t i = size_t(at);
    const TgtSwBreak e = table()[i];
    // Memory is given back only for a good, placed entry that shares its address with no other
    // such entry.
    if (!g_b.meta[i].bad && e.state == 1 && !shared(i)) {
        if (!inFlash(e.addr)) {
            if (!rawWrite(e.addr, e.saved)) it.sberr = 2;
        } else {
            // The flash byte stays a break until the block is rewritten. Meanwhile swbrk_hidden()
            // finds it in this list and supplies the saved byte.
            pending().push_back(e);
        }
    }
    // The entry leaves both lists even when restoring its byte failed; sberr is then the only
    // trace of it.
    table().erase(table().begin() + long(i));
    g_b.meta.erase(g_b.meta.begin() + long(i));
    g_b.changed = true;
}

void toItem(size_t i, ExSwBrkItem& it) {
    const TgtSwBreak& e = table()[i];
    it.sbno = g_b.meta[i].id;
    it.sberr = g_b.meta[i].bad ? 2 : 0;
    it.sbaddr = e.addr;
    it.sbdata[0] = e.saved;
    it.sbdata[1] = 0;
    it.drv[0] = e.state;
    it.drv[1] = 0;
}

// ---- flash blocks ----

uint32_t linearOf(uint32_t addr) {
    if (addr <= 0xFFFF) return addr;
    // Lays the banks end to end in 0x4000 steps, with bank 0 at 0x8000: 0x18123 becomes (1 + 2) *
    // 0x4000 + 0x123 = 0xC123. addressOf() turns that back into 0x18123.
    return ((addr >> 16) + 2) * 0x4000 + (addr & 0x3FFF);
}

uint32_t addressOf(uint32_t linear) {
    if (linear < 0x8000 || !mem_layout().banked) return linear;
    return ((linear / 0x4000 - 2) << 16) | (0x8000 + linear % 0x4000);
}

int blockOf(uint32_t addr) {
    const auto& bl = devf_state().blocks;
    // Block bounds are linear, so a banked address must be converted before it is compared.
    const uint32_t l = linearOf(addr);
    for (size_t i = 0; i < bl.size(); ++i)
        if (l >= bl[i].first && l <= bl[i].last) return int(i);
    return -1;
}

bool mark(uint32_t addr) {
    const int b = blockOf(addr);
    if (b < 0) return false;
    // Resizing keeps marks already set and adds new ones as 0. The list is empty after clear(),
    // which is why marked() checks the index.
    g_b.marks.resize(devf_state().blocks.size());
    g_b.marks[size_t(b)] = 1;
    return true;
}

bool marked(size_t b) {
    return b < g_b.marks.size() && g_b.marks[b];
}

// Reads block B, puts in the pending entries' saved bytes (they leave the
// list), 0xFF for the table entries ALSO selects, VECTOR at 126-127 of
// block 0 when given, and rewrites the block.
template <class F> int32_t rewrite(size_t b, const uint8_t* vector, F&& also) {
    const DevfBlock& blk = devf_state().blocks[b];
    const uint32_t size = blk.last - blk.first + 1;
    std::vector<uint8_t> img(size);
    for (uint32_t off = 0; off < size; off += 256) {
        const uint32_t k = std::min<uint32_t>(256, size - off);
        if (const int32_t r = mem_main_read(addressOf(blk.first + off), k, img.data() + off))
            return r;
    }
    auto in = [&](uint32_t addr) { return blockOf(addr) == int(b); };
    auto& p = pending();
    // Erasing moves the next entry into slot i, so i advances only when nothing was taken out.
    for (size_t i = 0; i < p.size();) {
        if (in(p[i].addr)) {
            img[linearOf(p[i].addr) - blk.first] = p[i].saved;
            p.erase(p.begin() + long(i));
        } else {
            ++i;
        }
    }
    // This must follow the pending bytes. A break deleted and set again at one address is in both
    // lists; the saved byte goes in first and 0xFF then covers it, so the new break wins.
    for (size_t i = 0; i < table().size(); ++i)
        if (in(table()[i].addr) && also(i)) img[linearOf(table()[i].addr) - blk.first] = 0xFF;
    // The vector is patched only if the block starts at 0 and is long enough to hold both bytes.
    if (vector && blk.first == 0 && size > kVector + 1) {
        img[kVector] = vector[0];
        img[kVector + 1] = vector[1];
    }
    return flash_rewrite(blk.first, size, img.data(), true);
}

void parkExbrk() {
    const uint8_t ctl = 0x0F;
    const uint16_t entry = run_break_entry();
    const uint8_t addr[2] = {uint8_t(entry), uint8_t(entry >> 8)};
    ocd_mon_write(0xF8CF, 1, &ctl);
    ocd_mon_write(0xF8D0, 2, addr);
}

int32_t placeFlash() {
    bool any = false;
    // mark() stands before || so that it runs for every entry; with any first, short-circuiting
    // would skip all marks after the first success.
    for (const TgtSwBreak& p : pending())
        if (inFlash(p.addr)) any = mark(p.addr) || any;
    for (size_t i = 0; i < table().size(); ++i)
        if (!g_b.meta[i].bad && table()[i].state != 1 && inFlash(table()[i].addr))
            any = mark(table()[i].addr) || any;
    if (any)
        if (const int32_t r = flash_voltage_check()) return r;
    const auto& bl = devf_state().blocks;
    uint8_t vector[2] = {0xFF, 0xFF};
    bool haveVector = false;
    if (!bl.empty() && bl[0].first == 0) {
        if (const int32_t r = mem_main_read(kVector, 2, vector)) return r;
        const uint16_t entry = run_break_entry();
        // The vector is little-endian, so bytes 0x00, 0x20 read as 0x2000. It changes in two cases
        // only: back to the saved one when the table is empty, and to the monitor when breaks
        // exist and it does not point there yet. In other cases the bytes just read are reused.
        const bool toMonitor = uint16_t(vector[0] | vector[1] << 8) == entry;
        if (toMonitor && table().empty()) {
            mark(0);
            std::memcpy(vector, g_b.savedVector, 2);
        } else if (!toMonitor && !table().empty()) {
            // Saved before being overwritten and only when it is not the monitor's entry, so the
            // copy never holds the monitor's address.
            std::memcpy(g_b.savedVector, vector, 2);
            mark(0);
            vector[0] = uint8_t(entry);
            vector[1] = uint8_t(entry >> 8);
        }
        haveVector = true;
    }
    for (size_t b = 0; b < bl.size(); ++b) {
        if (!marked(b)) continue;
        const int32_t r = rewrite(b, haveVector ? vector : nullptr, [](size_t i) {
            return !g_b.meta[i].bad && table()[i].state != 1;
        });
        if (r) return r;
    }
    return 0;
}

} // namespace

// Answers 1 for the break table and 2 for the pending list, with the table first, or 0 with saved
// untouched. Entries not yet placed are found as well.
int swbrk_hidden(uint32_t addr, uint8_t* saved) {
    for (const TgtSwBreak& b : table())
        if (b.addr == addr) return *saved = b.saved, 1;
    for (const TgtSwBreak& b : pending())
        if (b.addr == addr) return *saved = b.saved, 2;
    return 0;
}

int32_t swbrk_lookup(uint32_t addr) {
    // Below 0x8000 the bank bits carry no meaning and are dropped: 0x31234 is looked up as 0x1234.
    if ((addr & 0xF0000) && !(addr & 0x8000)) addr = low16(addr);
    uint8_t buf[16];
    // Reads up to the next 16-byte border, which never exceeds buf: 0x1238 takes 8 bytes. Only the
    // first is used.
    if (!rawRead(addr, 16 - (addr & 15), buf)) return -1;
    uint8_t saved;
    const int flags = swbrk_hidden(addr, &saved);
    // The flag goes above the byte: a table break over 0x9A gives 0x19A, a pending one 0x29A, and
    // no break the plain byte. A failed read gives -1.
    return flags ? (flags << 8) | saved : buf[0];
}

bool swbrk_changed() {
    return g_b.changed;
}

bool swbrk_any() {
    return !table().empty();
}

void swbrk_hwoff() {
    if (!run_breakin_active()) run_exbrk_off();
}

// Works in passes: refresh the saved bytes, write breaks outside flash, rewrite flash blocks, then
// verify each by reading it back. A break that fails is marked bad and the others go on; only
// trouble in the flash pass ends the call with an error.
int32_t swbrk_place() {
    auto& t = table();
    if (g_b.changed) {
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].state == 1) continue;
            // A break that failed earlier gets a new try on each pass. A byte other than 0xFF is
            // the program's current one and is saved; 0xFF may be the break itself, so then the
            // old saved byte stays.
            g_b.meta[i].bad = false;
            uint8_t b;
            if (!rawRead(t[i].addr, 1, &b))
                g_b.meta[i].bad = true;
            else if (b != 0xFF)
                t[i].saved = b;
        }
        for (size_t i = 0; i < t.size(); ++i)
            if (!g_b.meta[i].bad && !inFlash(t[i].addr) &&
                !rawWrite(t[i].addr, tgt_flags().break_byte))
                g_b.meta[i].bad = true;
        if (!t.empty()) mon_keep_exec_break(run_break_entry(), false);
    }
    parkExbrk();
    // Leaving here keeps the changed flag and the marks, so the next call takes the work up again.
    if (const int32_t r = placeFlash()) return r;
    for (size_t i = 0; i < t.size(); ++i) {
        if (g_b.meta[i].bad || t[i].state == 1) continue;
        uint8_t b = 0;
        if (rawRead(t[i].addr, 1, &b) && b == 0xFF)
            t[i].state = 1;
        else
            g_b.meta[i].bad = true;
    }
    g_b.marks.clear();
    g_b.changed = false;
    return 0;
}

// With keep the entries stay in the table as not placed, and the next swbrk_place() puts them
// back; without it the table is emptied.
int32_t swbrk_remove(bool keep) {
    if (run_breakin_active()) return 0;
    run_exbrk_off();
    auto& t = table();
    bool any = false;
    for (const TgtSwBreak& p : pending())
        if (inFlash(p.addr)) any = mark(p.addr) || any;
    for (size_t i = 0; i < t.size(); ++i)
        if (!g_b.meta[i].bad && t[i].state == 1 && inFlash(t[i].addr)) any = mark(t[i].addr) || any;
    if (any) {
        // Block 0 holds the vector, so it is rewritten along with the others even if no break
        // stands in it.
        mark(0);
        if (const int32_t r = flash_voltage_check()) return r;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (g_b.meta[i].bad || t[i].state != 1) continue;
        if (inFlash(t[i].addr))
            pending().push_back(t[i]);
        else
            rawWrite(t[i].addr, t[i].saved);
        if (keep) t[i].state = 0;
    }
    if (!keep) {
        t.clear();
        g_b.meta.clear();
    }
    g_b.changed = true;
    mon_keep_exec_break(0xFFFFF, false);
    if (!pending().empty()) {
        for (size_t b = 0; b < devf_state().blocks.size(); ++b) {
            if (!marked(b)) continue;
            // The selector refuses every entry, so this pass only puts saved bytes back. With keep
            // the vector is left as it stands in flash, since the breaks will return.
            const int32_t r =
                rewrite(b, keep ? nullptr : g_b.savedVector, [](size_t) { return false; });
            if (r) return r;
        }
    }
    g_b.marks.clear();
    return 0;
}

int32_t swbrk_op_cond(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* countAt = reinterpret_cast<uint8_t*>(c.a[1]);
    auto* list = reinterpret_cast<ExSwBrkItem*>(c.a[2]);
    if (run_no_power()) return kDrvNoPower;
    if (!tgt_gate_open()) return kDrvNoLink;
    // Mode 0 sets, 2 deletes, 1 reads from the start, 9 reads on from the entry given in count,
    // and 3 answers only the number of entries.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 9) return kDrvBadCondition;
    if (!countAt) return kDrvBadCondition;
    uint16_t count;
    std::memcpy(&count, countAt, 2);
    const bool change = mode == 0 || mode == 2;
    if (change) {
        if (tgt_runs_stored()) return kDrvRunning;
        if (count == 0 || count > kCapacity || !list) return kDrvBadCondition;
        // The whole list is checked before the first item is handled, so an id of 0 refuses the
        // request without a partial change.
        for (uint16_t i = 0; i < count; ++i)
            if (list[i].sbno == 0) return kDrvBadCondition;
        if (mode == 0 && evtbl_preexec_armed()) return kDrvBreakWithSwBreaks;
    }
    int32_t r = 0;
    if (change) {
        // Run kinds 4 to 7 are broken into for the change and resumed after it. Failures of single
        // items are reported in their sberr, not in the return value.
        const bool breakIn = (stat_last_run_kind() & 4) && stat_last_run_kind() < 8;
        if (breakIn)
            if (const int32_t e = tgt_breakin()) return e;
        for (uint16_t i = 0; i < count; ++i)
            mode == 0 ? setItem(list[i]) : deleteItem(list[i]);
        if (breakIn) r = tgt_resume();
    } else if (mode == 1 || mode == 9) {
        // At the end of the table nothing is copied and count comes back unchanged, which tells
        // the caller to stop.
        const size_t first = mode == 9 ? count : 0;
        if (first < table().size()) {
            const size_t n = std::min<size_t>(kCopyMax, table().size() - first);
            if (!list) return kDrvBadCondition;
            for (size_t i = 0; i < n; ++i)
                toItem(first + i, list[i]);
            if (mode == 9) count = uint16_t(first + n);
        }
    }
    // The total is reported, not the number copied: mode 1 on 250 entries fills 100 and answers
    // 250.
    if (mode != 9) count = uint16_t(table().size());
    std::memcpy(countAt, &count, 2);
    return r;
}

// Forgets the tables without touching the target; breaks that should leave memory must be taken
// out by swbrk_remove() before this.
void swbrk_reset() {
    table().clear();
    pending().clear();
    g_b = Breaks{};
}
