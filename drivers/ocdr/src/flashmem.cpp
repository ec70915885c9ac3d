// The memory engine's code-flash writes and erases: byte ranges turned
// into whole blocks, blocks of only 0xFF erased, the others read, laid over
// and reprogrammed when they change, with the monitor's bytes kept in
// blocks 0 and last and the flash preparations kept open across a download.
#include "ocdr.h"
#include "ocdr_flash.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The code-flash and data-flash preparations share ffc00 and sp, so only one can be open at a
// time; closeData and releaseCode see to that. The clock mode is tracked apart and outlives a
// code-flash preparation.
struct Session {
    bool mode = false;     // flash_enter ran, flash_leave not yet
    bool prepared = false; // flash_begin and flash_setup ran
    bool dsession = false; // dflash_save and dflash_load ran
    uint8_t ffee0[8] = {};
    uint8_t ffc00[544] = {};
    uint32_t sp = 0;
};
Session s;

int32_t enterMode(int kind) {
    if (s.mode) return 0;
    if (const int32_t rc = ocdr::flash_enter(kind)) return rc;
    s.mode = true;
    return 0;
}

// An open data-flash session is closed before the code-flash preparation.
void closeData() {
    if (!s.dsession) return;
    ocdr::dflash_finish();
    ocdr::dflash_restore(s.ffc00, s.sp);
    s.dsession = false;
}

// The code-flash preparation released before a data-flash session.
void releaseCode() {
    if (!s.prepared) return;
    // Leave is 0, so the clock mode stays on and s.mode stays true; a later prepare can start
    // without another flash_enter.
    ocdr::flash_finish(0);
    ocdr::flash_restore(s.ffee0, s.ffc00, s.sp, 0);
    s.prepared = false;
}

int32_t prepare() {
    if (s.prepared) return 0;
    closeData();
    // Enter is 0 because enterMode has already set the clock. A second flash_enter would overwrite
    // the saved registers.
    if (const int32_t rc = ocdr::flash_begin(s.ffee0, s.ffc00, &s.sp, 0)) return rc;
    s.prepared = true;
    if (const int32_t rc = ocdr::flash_setup()) {
        // flash_finish is not used here, since it would send back a window that flash_setup may
        // not have read yet. Only resident mode and the saved areas are undone.
        mon_leave_resident();
        ocdr::flash_restore(s.ffee0, s.ffc00, s.sp, 0);
        s.prepared = false;
        return rc;
    }
    return 0;
}

// Releases what is open: always after an error, else by finish.
int32_t release(int32_t rc, bool finish) {
    if (!finish && !rc) return 0;
    int32_t r = 0;
    // Reverse order of opening: the preparation first, then the clock mode. Each step runs even if
    // the one before failed, and the first error is kept, with rc ahead of them all.
    if (s.prepared) {
        r = ocdr::flash_finish(0);
        const int32_t b = ocdr::flash_restore(s.ffee0, s.ffc00, s.sp, 0);
        if (!r) r = b;
        s.prepared = false;
    }
    if (s.mode) {
        const int32_t l = ocdr::flash_leave();
        if (!r) r = l;
        s.mode = false;
    }
    return rc ? rc : r;
}

bool blocksOf(uint32_t first, uint32_t length, OcdrBlock* a, OcdrBlock* b) {
    // The length is tested first, because with 0 the last address would fall before the range.
    return length && ocdr::dev_blockof(first, a) && ocdr::dev_blockof(first + length - 1, b);
}

bool allFF(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// Read-modify-write of the blocks a..b with the range laid over.
int32_t rewrite(const OcdrBlock& a, const OcdrBlock& b, uint32_t first, uint32_t length,
                const uint8_t* data, int kind) {
    if (const int32_t rc = enterMode(kind)) return rc;
    // The image starts at the block edge, so for a write to 0x1810 in a block from 0x1800 the data
    // is laid over at offset 0x10.
    const uint32_t base = a.first, total = b.last - a.first + 1;
    std::vector<uint8_t> image, old;
    try {
        image.resize(total);
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    // The flash as it is, break bytes included: breaks elsewhere in the
    // blocks are programmed back with them.
    if (ocdr::mem_flashread(base, total, image.data())) return kDrvNoCpuAnswer;
    old = image;
    std::memcpy(image.data() + (first - base), data, length);
    const uint32_t lastNo = ocdr::dev_blockcount() - 1;
    // The monitor's bytes go in after the caller's data and win over it where both cover the same
    // place.
    if (a.number == 0) mon_fillreserved(image.data());
    if (b.number == lastNo) mon_placeimage(image.data() + (b.first - base), b.size);
    // Ends before prepare, so writing what is already there costs no erase.
    if (image == old) return 0;
    if (const int32_t rc = prepare()) return rc;
    if (const int32_t rc = ocdr::flash_program(a.number, b.number, base, image.data(), total))
        return rc;
    // Block 0 carries the ID code and the option byte, so the adapter and the break mode follow
    // the new contents once they are programmed.
    if (a.number == 0) {
        if (!adp_idcode(image.data() + 0xC4)) return kDrvNoCpuAnswer;
        // The new option byte's bit 2 chooses the monitor break mode (clear: 1).
        mon_chip().breakMode = (image[0xC3] & 0x04) == 0;
    }
    return 0;
}

int32_t openData() {
    if (const int32_t rc = ocdr::dflash_open()) return rc;
    if (!s.dsession) {
        // Must come before dflash_save, which fills the same ffc00 and sp that the open code-flash
        // preparation still needs for its restore.
        releaseCode();
        if (const int32_t rc = ocdr::dflash_save(s.ffc00, &s.sp)) return rc;
        if (const int32_t rc = ocdr::dflash_load()) {
            ocdr::dflash_restore(s.ffc00, s.sp);
            return rc;
        }
        s.dsession = true;
    }
    // Entered on each call, even with the session already open, because closeSession leaves
    // resident mode every time.
    return mon_enter_resident() ? 0 : kDrvNoCpuAnswer;
}

int32_t closeSession(int32_t rc, bool finish) {
    if (!mon_leave_resident()) return rc ? rc : kDrvNoCpuAnswer;
    // The session stays open between calls of one download and ends on finish or on an error.
    // dflash_close runs either way, to match the dflash_open of each call.
    if ((finish || rc) && s.dsession) {
        const int32_t f = ocdr::dflash_finish();
        const int32_t r = ocdr::dflash_restore(s.ffc00, s.sp);
        s.dsession = false;
        if (!rc) rc = f ? f : r;
    }
    const int32_t c = ocdr::dflash_close(2);
    return rc ? rc : c;
}

bool dataFF(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

} // namespace

namespace ocdr {

bool dflash_session() {
    return s.dsession;
}

int32_t mem_dflasherase(uint32_t first, uint32_t length, bool finish) {
    OcdrBlock a{}, b{};
    if (!length || !dflash_blockof(first, &a) || !dflash_blockof(first + length - 1, &b))
        return kDrvInternal;
    int32_t rc = openData();
    if (!rc) rc = dflash_erase(first, length);
    return closeSession(rc, finish);
}

int32_t mem_dflashwrite(uint32_t first, uint32_t length, const uint8_t* data, bool finish) {
    OcdrBlock a{}, b{};
    if (!length || !dflash_blockof(first, &a) || !dflash_blockof(first + length - 1, &b))
        return kDrvInternal;
    const uint32_t last = first + length - 1, base = a.first, total = b.last - a.first + 1;
    std::vector<uint8_t> image, marks;
    try {
        image.resize(total);
        marks.assign(total / 4, 0x40);
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    // Whole blocks that receive only 0xFF are erased.
    bool full = false, ff = true;
    for (uint32_t at = a.first; at <= b.first; at += 2048) {
        // Only blocks wholly inside the range count. For F1400 to F23FF that is F1800; F1000 and
        // F2000 are covered in part and take the read and reprogram path.
        if (at < first || at + 2047 > last) continue;
        full = true;
        ff = ff && dataFF(data + (at - first), 2048);
    }
    if (full && ff) {
        const bool only = a.first == first && b.last == last;
        for (uint32_t at = a.first; at <= b.first; at += 2048) {
            if (at < first || at + 2047 > last) continue;
            // The session is closed by the last erase only if nothing else remains to be written;
            // otherwise the closeSession at the end handles finish.
            if (const int32_t rc = mem_dflasherase(at, 2048, only && at == b.first && finish))
                return rc;
        }
        if (only) return 0;
    }
    int32_t rc = openData();
    if (!rc) rc = dflash_call8();
    for (uint32_t at = 0; !rc && at < total; at += 256)
        if (!mon_read_resident(base + at, 256, image.data() + at)) rc = kDrvNoCpuAnswer;
    if (!rc) {
        const std::vector<uint8_t> old = image;
        std::memcpy(image.data() + (first - base), data, length);
        rc = dflash_call0();
        if (!rc && image != old) rc = dflash_program(base, image.data(), marks.data(), total);
    }
    return closeSession(rc, finish);
}

bool flash_modeopen() {
    return s.mode;
}
bool flash_prepared() {
    return s.prepared;
}

int32_t mem_flashwrite(uint32_t first, uint32_t length, const uint8_t* data, int kind,
                       bool finish) {
    // In this state the monitor writes the bytes itself, without block handling or flash
    // preparation.
    if (ocdr_facts().hotAttach >= 2) return mon_write(first, length, data) ? 0 : kDrvNoCpuAnswer;
    OcdrBlock a{}, b{};
    if (!blocksOf(first, length, &a, &b)) return kDrvInternal;
    const uint32_t lastNo = dev_blockcount() - 1;
    const uint32_t last = first + length - 1;
    // Whole middle blocks that receive only 0xFF are erased.
    std::vector<OcdrBlock> full;
    bool ff = true;
    for (uint32_t i = a.number; i <= b.number; ++i) {
        OcdrBlock k{};
        if (!dev_block(i, &k)) return kDrvInternal;
        // The first and last block hold the monitor's bytes, so they are never erased here, even
        // if they receive only 0xFF. This also ends the mutual calls with mem_flasherase, which
        // sends those two blocks back to this function.
        if (i == 0 || i == lastNo || k.first < first || k.last > last) continue;
        full.push_back(k);
        // One full block with other data is enough to send the entire range through rewrite as one
        // image.
        ff = ff && allFF(data + (k.first - first), k.size);
    }
    if (!full.empty() && ff) {
        const bool only =
            full.size() == b.number - a.number + 1 && a.first == first && b.last == last;
        for (size_t i = 0; i < full.size(); ++i) {
            // Finish is passed on with the last erase alone, so the preparations stay open between
            // the blocks.
            const bool closes = only && i + 1 == full.size() && finish;
            if (const int32_t rc = mem_flasherase(full[i].first, full[i].size, kind, closes))
                return rc;
        }
        if (only) return 0;
    }
    return release(rewrite(a, b, first, length, data, kind), finish);
}

int32_t mem_flasherase(uint32_t first, uint32_t length, int kind, bool finish) {
    OcdrBlock a{}, b{};
    // From here on whole blocks are meant: every block touched by the range is erased completely.
    if (!blocksOf(first, length, &a, &b)) return kDrvInternal;
    const uint32_t lastNo = dev_blockcount() - 1;
    int32_t rc = enterMode(kind);
    if (!rc) rc = prepare();
    std::vector<uint8_t> blank;
    if (!rc && (a.number == 0 || b.number == lastNo)) {
        try {
            blank.assign(std::max(a.size, b.size), 0xFF);
        } catch (const std::bad_alloc&) {
            rc = kDrvNoMemory;
        }
    }
    if (!rc && a.number == 0) {
        mon_setoptbyte(0xFF);
        mon_savevector(0xFF, 0xFF, true, true);
        // Finish is false because the remaining blocks still need the preparation. After an error
        // mem_flashwrite has already released it, and the release below just hands on the code.
        rc = mem_flashwrite(a.first, a.size, blank.data(), kind, false);
    }
    // Erases the blocks between the two special ones: with 64 blocks and the full range this is 1
    // to 62. With two blocks, from is 1 and to is 0, so nothing is left to erase.
    if (!rc && b.number != 0 && a.number != lastNo) {
        const uint32_t from = a.number > 1 ? a.number : 1;
        const uint32_t to = b.number < lastNo - 1 ? b.number : lastNo - 1;
        if (from <= to) rc = flash_eraseblocks(from, to);
    }
    // The test for 0 keeps a device with a single block from writing it twice.
    if (!rc && b.number == lastNo && lastNo != 0)
        rc = mem_flashwrite(b.first, b.size, blank.data(), kind, false);
    return release(rc, finish);
}

} // namespace ocdr

// Only forgets the state; nothing is restored on the target, so open preparations must be released
// before.
void ocdr_reset_flashmem() {
    s = Session{};
}
