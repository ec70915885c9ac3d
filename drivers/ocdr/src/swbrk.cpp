// Software breaks of the second core: ex_swbrkcond over the set and delete
// tables, the instruction length at a break, and the arm and disarm that
// write the break pattern into RAM directly and into code flash by
// reprogramming the blocks it touches.
#include "ocdr_swbrk.h"

#include "ocdr.h"
#include "ocdr_flash.h"

#include <drvframe.h>
#include <exdrv.h>

#include <cstring>
#include <vector>

namespace {

// Results for a single item, stored in its sberr. The functions return driver errors separately,
// so a call can succeed while some items are refused.
constexpr uint16_t kOk = 0, kNotFound = 1, kCannot = 2, kFull = 3;

// The limit for entries in the set table. The arrays have two slots more than this default, since
// setItems blanks the entry after the last one and the delete table takes one more than the
// capacity.
uint16_t g_capacity = 2000;
bool g_armed = false;

// A view of the shared tables: the entries are changed in place, but the counts are copies that
// need store(). Two views alive at once would drift apart in their counts, which is why
// swb_settemp closes its own before calling other functions.
struct Tables {
    OcdrSwbEntry* set;
    OcdrSwbEntry* del;
    uint16_t nset, ndel;
    Tables() {
        ocdr::swb_tables(&set, &del);
        ocdr::swb_counts(&nset, &ndel);
    }
    void store() const { ocdr::swb_setcounts(nset, ndel); }
};

// Lengths by first opcode byte; 0xF0 the prefix 11, 0xE0 the extension
// bytes 31, 61, 71, 0xD0 the byte 21 (unusable for a break).
constexpr uint8_t P = 0xF0, E = 0xE0, U = 0xD0;
constexpr uint8_t kLen[256] = {
    1, 1, 3, 1, 3, 1, 2, 1, 1, 3, 3, 2, 2, 1, 2, 3, // 0
    2, P, 1, 1, 1, 1, 1, 1, 3, 4, 3, 2, 2, 1, 2, 3, // 1
    2, U, 3, 1, 3, 1, 2, 1, 3, 3, 3, 2, 2, 1, 2, 3, // 2
    3, E, 3, 1, 3, 1, 3, 1, 4, 4, 3, 2, 2, 1, 2, 3, // 3
    4, 2, 3, 1, 3, 1, 2, 1, 3, 3, 3, 2, 2, 1, 2, 3, // 4
    2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2, 1, 2, 3, // 5
    1, E, 1, 1, 1, 1, 1, 1, 3, 3, 3, 2, 2, 1, 2, 3, // 6
    1, E, 1, 1, 1, 1, 1, 1, 3, 3, 3, 2, 2, 1, 2, 3, // 7
    1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 2, 2, 2, 3, // 8
    1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 2, 2, 2, 3, // 9
    3, 1, 3, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2, 3, // A
    3, 1, 3, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2, 3, // B
    1, 1, 1, 1, 1, 1, 1, 1, 3, 4, 3, 4, 3, 3, 3, 4, // C
    1, 1, 1, 1, 2, 3, 1, 1, 2, 3, 2, 3, 2, 2, 2, 2, // D
    1, 1, 1, 1, 2, 3, 1, 1, 2, 3, 2, 3, 4, 3, 3, 2, // E
    1, 1, 1, 1, 2, 3, 1, 1, 2, 3, 2, 3, 4, 3, 3, 1, // F
};

uint8_t extLen(uint8_t op, uint8_t x) {
    // Example: 31 03 has 3 bytes, 31 04 has 4, and 31 1E has 2, because its low digit is not below
    // 6.
    if (op == 0x31) return (x & 0x0F) < 6 ? (x & 1 ? 3 : 4) : 2;
    if (op == 0x61) {
        static const uint8_t three[] = {0x09, 0x29, 0x49, 0x59, 0x69, 0x79, 0x89, 0xA8, 0xAB,
                                        0xAD, 0xAF, 0xB1, 0xB8, 0xC3, 0xCE, 0xD3, 0xDE};
        for (uint8_t t : three)
            if (t == x) return 3;
        return x == 0xAA || x == 0xC1 ? 4 : 2;
    }
    // Example: 71 08 has 4 bytes, 71 0A has 3, and second bytes from 0x80 up give 2.
    return x < 0x80 ? (x & 7 ? 3 : 4) : 2; // 71
}

// The length of one instruction from its first bytes; 0 unusable.
uint8_t lengthOf(const uint8_t* b, bool prefixed) {
    // Looks at three bytes at most: a prefix, an extension byte and the byte after it. The longest
    // result is 1 + 4 = 5, the size of the code buffers.
    const uint8_t l = kLen[b[0]];
    if (l == P) {
        // A second prefix makes the instruction unusable and also ends the recursion after one
        // level.
        if (prefixed) return 0;
        const uint8_t rest = lengthOf(b + 1, true);
        return rest ? uint8_t(1 + rest) : 0;
    }
    if (l == E) return extLen(b[0], b[1]);
    if (l == U) return 0;
    return l;
}

bool inCodeFlash(uint32_t a) {
    uint32_t end = 0;
    const uint8_t k = ocdr::area_kind(a, &end);
    return k == 0;
}

// Kind 8 counts as well: setItems turns such an address into its code-flash address through
// dev_mirror before judging it.
bool flashLike(uint32_t a) {
    uint32_t end = 0;
    const uint8_t k = ocdr::area_kind(a, &end);
    return k == 0 || k == 8;
}

// Addresses of code flash that never take a break.
bool forbidden(uint32_t a) {
    const uint32_t rom = ocdr::map_romsize();
    if (a >= rom) return true;
    if (a == 2 || a == 3 || a == 0xC3 || (a >= 0xCE && a <= 0xD7)) return true;
    const MonChip& c = mon_chip();
    const uint32_t reserved = c.chipType == 330 && !c.rrm && ocdr::map_ramwindow() == 0 ? 88 : 1024;
    // The top of the ROM is kept free. With a ROM of 0x10000 bytes, addresses from 0xFC00 are
    // refused for 1024 reserved bytes, and from 0xFFA8 for 88.
    return a >= rom - reserved;
}

int32_t readLength(uint32_t a, uint8_t* len, uint8_t* code) {
    uint8_t b[5] = {};
    // Three bytes are enough to tell the length; the longer read follows only for instructions of
    // 4 or 5 bytes. For a shorter one the buffer also holds bytes of what follows, so only the
    // first len bytes belong to the entry.
    if (const int32_t rc = ocdr::mem_readpieces(a, 3, 0, b)) return rc;
    *len = lengthOf(b, false);
    if (*len > 3)
        if (const int32_t rc = ocdr::mem_readpieces(a, *len, 0, b)) return rc;
    std::memcpy(code, b, 5);
    return 0;
}

void pattern(uint8_t* out) {
    std::memset(out, 0, 5);
    out[0] = ocdr::swb_breakbyte();
}

// Writes bytes into RAM and reads them back; true when they stand.
bool writeChecked(uint32_t a, uint8_t len, const uint8_t* bytes) {
    uint8_t back[5] = {};
    return mon_write(a, len, bytes) && mon_read(a, len, back) && std::memcmp(back, bytes, len) == 0;
}

// Length and instruction bytes of a new entry, and the test write outside
// code flash: false when the break cannot stand there.
bool prepare(OcdrSwbEntry& e) {
    // Must not run on an entry whose break is already in the target: the bytes read as its code
    // would then be the break pattern.
    if (readLength(e.addr, &e.len, e.code) || e.len == 0) return false;
    if (flashLike(e.addr)) return true;
    uint8_t pat[5];
    pattern(pat);
    // The original bytes go back right after the pattern, so a successful test leaves the memory
    // as it was. Flash is not tested here, as that would mean reprogramming a block.
    return writeChecked(e.addr, e.len, pat) && writeChecked(e.addr, e.len, e.code);
}

void itemSaved(ExSwBrkItem& it, const OcdrSwbEntry& e) {
    uint8_t f[4] = {};
    // At most three code bytes are handed out and the fourth stays 0, so a 5-byte instruction
    // shows its first three.
    std::memcpy(f, e.code, e.len < 3 ? e.len : 3);
    std::memcpy(reinterpret_cast<uint8_t*>(&it) + 8, f, 4);
}

ExSwBrkItem swItemOf(uint16_t id, uint32_t addr) {
    ExSwBrkItem it{};
    it.sbno = id;
    it.sbaddr = addr;
    return it;
}

int32_t find(const Tables& t, uint16_t id) {
    for (uint16_t i = 0; i < t.nset; ++i)
        if (t.set[i].id == id) return i;
    return -1;
}

void toDelete(Tables& t, const OcdrSwbEntry& e) {
    // The entry is copied, so the caller may overwrite or shift the original afterwards.
    if (t.ndel < g_capacity + 1) t.del[t.ndel++] = e;
}

int32_t setItems(uint16_t n, ExSwBrkItem* items) {
    int32_t first = 0;
    // First pass: items in flash are checked before the tables change. A refused item does not
    // stop the others; the first driver error is returned at the end.
    for (uint16_t i = 0; i < n; ++i) {
        ExSwBrkItem& it = items[i];
        it.sberr = kOk;
        if (!flashLike(it.sbaddr)) continue;
        uint32_t flashAddr = it.sbaddr;
        uint32_t mirror = 0;
        if (!inCodeFlash(it.sbaddr) && ocdr::dev_mirror(it.sbaddr, &mirror)) flashAddr = mirror;
        if (forbidden(flashAddr)) {
            it.sberr = kCannot;
        } else if (const int32_t rc = ocdr::flash_precheck()) {
            it.sberr = kCannot;
            if (!first) first = rc;
        }
    }
    Tables t;
    for (uint16_t i = 0; i < n; ++i) {
        ExSwBrkItem& it = items[i];
        if (it.sberr != kOk) continue;
        const int32_t at = find(t, it.sbno);
        // The same id at the same address is already in place, so the entry and its written flag
        // stay.
        if (at >= 0 && t.set[at].addr == (it.sbaddr & 0xFFFFF)) continue;
        // The id moves to a new address while its old break is still in the target; the delete
        // table lets the next swb_arm restore the code there.
        if (at >= 0 && t.set[at].written) toDelete(t, t.set[at]);
        // Only a new id needs a slot, so a known one can still be moved when the table is full.
        if (at < 0 && t.nset >= g_capacity) {
            it.sberr = kFull;
            continue;
        }
        OcdrSwbEntry e{};
        e.id = it.sbno;
        e.addr = it.sbaddr & 0xFFFFF;
        if (!prepare(e)) {
            it.sberr = kCannot;
            if (at >= 0) t.set[at].status = 2;
            continue;
        }
        itemSaved(it, e);
        std::memcpy(&e.saved, reinterpret_cast<uint8_t*>(&it) + 8, 4);
        if (at >= 0) {
            // The new entry is value-initialised and so not marked written; the break reaches the
            // target at the next swb_arm.
            t.set[at] = e;
        } else {
            t.set[t.nset++] = e;
            t.set[t.nset] = OcdrSwbEntry{};
        }
    }
    t.store();
    return first;
}

int32_t deleteItems(uint16_t n, ExSwBrkItem* items) {
    Tables t;
    int32_t first = 0;
    for (uint16_t i = 0; i < n; ++i) {
        ExSwBrkItem& it = items[i];
        // Unknown ids are marked here and skipped by the second pass, while the others are still
        // deleted.
        const int32_t at = find(t, it.sbno);
        it.sberr = at < 0 ? kNotFound : kOk;
        if (at >= 0 && inCodeFlash(t.set[at].addr))
            if (const int32_t rc = ocdr::flash_precheck()) {
                it.sberr = kCannot;
                if (!first) first = rc;
            }
    }
    for (uint16_t i = 0; i < n; ++i) {
        if (items[i].sberr != kOk) continue;
        // Looked up again, because earlier deletions shift the entries. An id given twice is gone
        // by its second turn and is passed over.
        const int32_t at = find(t, items[i].sbno);
        if (at < 0) continue;
        if (t.set[at].written) toDelete(t, t.set[at]);
        // Closing the gap keeps the order: deleting index 1 of 4 moves 2 to 1 and 3 to 2, blanks
        // slot 3 and leaves a count of 3.
        for (uint16_t k = uint16_t(at); k + 1 < t.nset; ++k)
            t.set[k] = t.set[k + 1];
        t.set[--t.nset] = OcdrSwbEntry{};
    }
    t.store();
    return first;
}

// Gives up to 100 entries. With next set, n becomes the index to go on from, otherwise the total.
// With 150 breaks, the plain list fills 100 items and sets n to 150; a further call starting at
// 100 fills 50 and also ends with 150.
void listItems(uint16_t from, uint16_t* n, ExSwBrkItem* items, bool next) {
    Tables t;
    uint16_t k = 0;
    for (uint16_t i = from; i < t.nset && k < 100; ++i, ++k) {
        ExSwBrkItem& it = items[k];
        it.sbno = t.set[i].id;
        it.sberr = 0;
        it.sbaddr = t.set[i].addr;
        std::memcpy(reinterpret_cast<uint8_t*>(&it) + 8, &t.set[i].saved, 4);
    }
    *n = next ? uint16_t(from + k) : t.nset;
}

// The code-flash part of arm and disarm: every marked block read, the
// saved bytes and (arming) the pattern put in, the blocks written back.
int32_t flashBlocks(Tables& t, bool on, std::vector<uint32_t>& blocks) {
    // Without a marked block the flash is left alone, and no precheck can fail an arm that
    // concerns RAM alone.
    if (blocks.empty()) return 0;
    if (const int32_t rc = ocdr::flash_precheck()) return rc;
    // swb_arm has marked the blocks holding the first bytes; here the last byte is marked. If a
    // block ends at 0x7FF, a 3-byte instruction at 0x7FF reaches 0x801 and needs the next block
    // too.
    auto mark = [&](uint32_t a) {
        OcdrBlock b{};
        if (!ocdr::dev_blockof(a, &b)) return;
        for (uint32_t x : blocks)
            if (x == b.number) return;
        blocks.push_back(b.number);
    };
    // An instruction running past its block marks the next one too.
    for (uint16_t i = 0; i < t.ndel; ++i)
        if (inCodeFlash(t.del[i].addr)) mark(t.del[i].addr + t.del[i].len - 1);
    if (on)
        for (uint16_t i = 0; i < t.nset; ++i)
            if (t.set[i].status == 0 && !t.set[i].written && inCodeFlash(t.set[i].addr))
                mark(t.set[i].addr + t.set[i].len - 1);
    const uint32_t rom = ocdr::map_romsize();
    std::vector<uint8_t> image(rom + 6, 0xFF);
    std::vector<OcdrBlock> marked;
    for (uint32_t i = 0; i < ocdr::dev_blockcount(); ++i) {
        OcdrBlock b{};
        if (!ocdr::dev_block(i, &b)) continue;
        bool want = false;
        for (uint32_t x : blocks)
            want = want || x == b.number;
        if (!want || b.last >= rom) continue;
        // Blocks are written back whole, so the surrounding contents have to be in the image. The
        // reads are finished before the first write, so a failed read leaves the flash unchanged.
        if (const int32_t rc = ocdr::mem_flashread(b.first, b.size, image.data() + b.first))
            return rc;
        marked.push_back(b);
    }
    auto put = [&](uint32_t a, uint8_t len, const uint8_t* bytes) {
        for (uint8_t k = 0; k < len; ++k)
            if (a + k < rom) image[a + k] = bytes[k];
    };
    // Saved code goes in before the patterns, so an address that was deleted and set again ends up
    // with its break.
    for (uint16_t i = 0; i < t.ndel; ++i)
        if (inCodeFlash(t.del[i].addr)) put(t.del[i].addr, t.del[i].len, t.del[i].code);
    if (on)
        for (uint16_t i = 0; i < t.nset; ++i) {
            const OcdrSwbEntry& e = t.set[i];
            // Breaks already written need no patch, as their pattern came in with the block that
            // was read.
            if (e.status || e.written || !inCodeFlash(e.addr)) continue;
            uint8_t pat[5];
            pattern(pat);
            put(e.addr, e.len, pat);
        }
    for (size_t i = 0; i < marked.size(); ++i) {
        const OcdrBlock& b = marked[i];
        // The last argument is true for the final block only.
        if (const int32_t rc = ocdr::mem_flashwrite(b.first, b.size, image.data() + b.first, 0,
                                                    i + 1 == marked.size()))
            return rc;
    }
    return 0;
}

} // namespace

namespace ocdr {

void swb_setcapacity(uint16_t n) {
    g_capacity = n;
}

uint16_t swb_capacity() {
    return g_capacity;
}

int swb_at(uint32_t addr) {
    Tables t;
    // Reports a usable entry whether or not its break is currently in the target.
    for (uint16_t i = 0; i < t.nset; ++i)
        if (t.set[i].addr == (addr & 0xFFFFF) && t.set[i].status == 0) return 1;
    return 0;
}

bool swb_armed() {
    return g_armed;
}

void swb_init() {
    // Zero counts are enough to empty the tables, as the entries are reached through the counts.
    // The capacity stays as set.
    swb_setcounts(0, 0);
    g_armed = false;
}

int32_t swb_arm(bool on) {
    // The steps below depend on their order: deleted breaks are handled before the set table, and
    // flash changes are gathered so that a block with several breaks is programmed once.
    Tables t;
    std::vector<uint32_t> blocks;
    auto markBlock = [&](uint32_t a) {
        OcdrBlock b{};
        if (!dev_blockof(a, &b)) return;
        for (uint32_t x : blocks)
            if (x == b.number) return;
        blocks.push_back(b.number);
    };
    // 1. Entries not in the target are checked again.
    for (uint16_t i = 0; i < t.nset; ++i) {
        OcdrSwbEntry& e = t.set[i];
        if (e.written) continue;
        // Works on a copy, so a failed check leaves the stored length and code as they were.
        OcdrSwbEntry probe = e;
        e.status = prepare(probe) ? 0 : 2;
        if (!e.status) {
            e.len = probe.len;
            std::memcpy(e.code, probe.code, 5);
        }
    }
    // 2. The delete table: RAM restored, flash blocks marked.
    for (uint16_t i = 0; i < t.ndel; ++i) {
        OcdrSwbEntry& d = t.del[i];
        if (d.status) continue;
        if (!inCodeFlash(d.addr)) {
            // A RAM entry that was never written has nothing to restore.
            if (d.written && !writeChecked(d.addr, d.len, d.code)) d.status = 2;
            d.written = 0;
        } else if (d.written) {
            markBlock(d.addr);
        }
    }
    // 3. The set table.
    for (uint16_t i = 0; i < t.nset; ++i) {
        OcdrSwbEntry& e = t.set[i];
        if (e.status) continue;
        if (!on) {
            if (!e.written) continue;
            if (!inCodeFlash(e.addr)) {
                if (!writeChecked(e.addr, e.len, e.code))
                    e.status = 2;
                else
                    e.written = 0;
            } else {
                markBlock(e.addr);
                // Flash code is restored through the delete table, which flashBlocks reads, so a
                // disarmed flash break takes the same path as a deleted one.
                toDelete(t, e);
            }
            continue;
        }
        // An entry in the delete table means the original code returns to this address, so a break
        // set there counts as not written and is put in again.
        for (uint16_t k = 0; k < t.ndel; ++k)
            if (t.del[k].addr == e.addr) e.written = 0;
        if (e.written) continue;
        if (!inCodeFlash(e.addr)) {
            uint8_t pat[5];
            pattern(pat);
            if (!writeChecked(e.addr, e.len, pat))
                e.status = 2;
            else
                e.written = 1;
        } else {
            markBlock(e.addr);
        }
    }
    // 4. and 5. The flash blocks; the delete table emptied.
    const int32_t rc = flashBlocks(t, on, blocks);
    for (uint16_t i = 0; i < t.ndel; ++i)
        t.del[i] = OcdrSwbEntry{};
    t.ndel = 0;
    // 6. The written flags as the target holds them.
    for (uint16_t i = 0; i < t.nset; ++i) {
        OcdrSwbEntry& e = t.set[i];
        if (!on) {
            e.written = 0;
            continue;
        }
        // What remains are the flash breaks just programmed and entries whose write went
        // unconfirmed; the first byte in the target decides.
        if (e.status || e.written) continue;
        uint8_t b = 0;
        // The two reads report success differently: mem_flashread with 0, mon_read with true.
        if (inCodeFlash(e.addr) ? mem_flashread(e.addr, 1, &b) == 0 : mon_read(e.addr, 1, &b) != 0)
            e.written = b == swb_breakbyte() ? 1 : 0;
        // Not final: the next swb_arm checks unwritten entries again and can clear the status.
        if (!e.written) e.status = 2;
    }
    // Follows the request and not rc, so swb_armed tells which way the last call went.
    g_armed = on;
    t.store();
    return rc;
}

int32_t swb_settemp(uint32_t addr) {
    addr &= 0xFFFFF;
    if (inCodeFlash(addr))
        if (const int32_t rc = flash_precheck()) return rc;
    // Searches downwards from 0xFFFF for an id not in use, so that setItems adds an entry instead
    // of moving an existing break.
    uint16_t id = 0xFFFF;
    {
        Tables t;
        while (find(t, id) >= 0)
            --id;
    }
    ExSwBrkItem it = swItemOf(id, addr);
    if (const int32_t rc = setItems(1, &it)) return rc;
    if (it.sberr == kFull) return kDrvInternal;
    if (it.sberr != kOk) return kDrvVerify;
    uint8_t keep[5];
    {
        Tables t;
        OcdrSwbEntry& e = t.set[find(t, id)];
        std::memcpy(keep, e.code, 5);
        pattern(e.code);
        // Marked written so that the disarm skips the new check, which would replace the swapped
        // code, and then writes the entry's code to the target.
        e.written = 1;
    }
    // The disarm puts the "replaced code" back: the pattern, that is.
    const int32_t rc = swb_arm(false);
    {
        Tables t;
        OcdrSwbEntry& e = t.set[find(t, id)];
        // With the real code back and the entry still marked written, deleteItems passes it to the
        // delete table, and the next swb_arm removes the temporary break.
        std::memcpy(e.code, keep, 5);
        e.written = 1;
    }
    ExSwBrkItem d = swItemOf(id, 0);
    deleteItems(1, &d);
    return rc;
}

// Kinds 0 and 2 set and delete the items, 1 lists from the start, 9 lists from index *n, and 3
// only asks for the count. So n is an input for 0, 2 and 9, and an output for each of these kinds.
int32_t swb_cond(uint16_t kind, uint16_t* n, ExSwBrkItem* items) {
    const uint32_t exe = stat_exestat(1);
    if (exe & 4) return kDrvNoPower;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (!n) return kDrvBadCondition;
    if (kind == 0 || kind == 2) {
        // The running check covers setting and deleting; the lists and the count read the tables
        // alone and work during a run.
        if (exe & 1) return kDrvRunning;
        if (*n == 0 || *n > g_capacity || !items) return kDrvBadCondition;
        // The whole list is checked first, so an id of 0 refuses the call before an item is
        // touched.
        for (uint16_t i = 0; i < *n; ++i)
            if (items[i].sbno == 0) return kDrvBadCondition;
        if (kind == 0 && ocdr_facts().hotAttach == 2) return kDrvRunning;
    }
    int32_t rc = 0;
    switch (kind) {
    case 0:
        rc = setItems(*n, items);
        break;
    case 2:
        rc = deleteItems(*n, items);
        break;
    case 1:
        if (!items) return kDrvBadCondition;
        listItems(0, n, items, false);
        return 0;
    case 9:
        if (!items) return kDrvBadCondition;
        listItems(*n, n, items, true);
        return 0;
    case 3:
        break;
    default:
        return kDrvBadCondition;
    }
    // After setting or deleting, n changes from the number of items to the number of breaks now
    // set, even when rc is an error.
    uint16_t nset = 0, ndel = 0;
    swb_counts(&nset, &ndel);
    *n = nset;
    return rc;
}

} // namespace ocdr

namespace ocdr_ex {

namespace {

int32_t opSwBrk(const FrameCall& c) {
    return ocdr::swb_cond(uint16_t(c.a[0]), reinterpret_cast<uint16_t*>(c.a[1]),
                          reinterpret_cast<ExSwBrkItem*>(c.a[2]));
}

} // namespace

int32_t ex_swbrkcond(uint16_t a, uintptr_t b, uintptr_t c) {
    ocdr_ready();
    uint16_t before = 0;
    // The count is copied before the call because swb_cond overwrites it; a null pointer gives 0
    // here and is refused there.
    if (b) std::memcpy(&before, reinterpret_cast<const void*>(b), 2);
    return frame_run(FrameCall{58, 3, {a, b, c}, before}, opSwBrk);
}

} // namespace ocdr_ex
