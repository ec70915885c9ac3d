// Target memory of the second core: the area kinds, the range test, the
// read and write dispatchers by area, and the six memory exports over them
// (search and compare through the helpers shared with the first core).
#include "ocdr.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"
#include "ocdr_run.h"

#include <frame_exports.h>
#include <exdrv.h>
#include <memscan.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Serves target-memory requests by splitting an address range into areas and sending each piece to
// the access that suits its kind. An export wraps the request pointer in a FrameCall; the op
// handler checks the fields and usually goes through enter, which applies the running rule, tests
// the ranges and may stop the target around the work. The work then runs over mem_readpieces or
// mem_writepieces, which also hide software breaks from the caller. Real-time access and the
// data-flash modes skip enter. area_kind is the shared map behind range tests, splitting and
// erases.
constexpr int32_t kDflashRange = 0x0C69;
constexpr uint32_t kTop = 0xFFFFF;

constexpr uint32_t kMonFlags = 0xF07ED;

// Without an exestat function in the status model the result is 0, which the callers take as
// stopped and powered.
uint32_t exestat(int cached) {
    const OcdrStatusModel& m = ocdr_status_model();
    return m.exestat ? m.exestat(cached) : 0;
}
// The remembered and a fresh status both say running.
bool running() {
    // The fresh query runs only when the remembered status has bit 0 or 1 set, so a remembered
    // stop is answered at once.
    return (exestat(1) & 0x3) && (exestat(0) & 0x3);
}
bool noPower() {
    return (exestat(1) & 0x4) != 0;
}

// Turns a size code into bytes per unit: 0 gives 1, 1 gives 2 and 2 gives 4, so a count of 3 at
// size 2 is 12 bytes.
uint32_t unitOf(uint16_t size) {
    return size == 2 ? 4 : size == 1 ? 2 : 1;
}

// If the map leaves s untouched, the start stays 0xFFFFFFFF and the lower-bound tests of rtRead
// and rtWrite refuse the addresses below it.
uint32_t ramStart() {
    uint32_t s = 0xFFFFFFFF, e = 0;
    ocdr::map_get(OCDR_MAP_RAM, &s, &e);
    return s;
}

// Bit of the monitor's flag byte F07ED; false when it cannot be read.
bool monFlag(uint8_t bit) {
    uint8_t b = 0;
    return mon_read(kMonFlags, 1, &b) && (b & bit);
}

// Blocks of at most BLOCK bytes that do not cross a 64 KB boundary.
template <class F> bool blocks(uint32_t addr, uint32_t n, uint32_t block, F&& f) {
    while (n) {
        // Bytes left in the current 64 KB page. For 0x100 bytes at 0x1FF80 with 256-byte blocks,
        // page is 0x80, so f gets 0x80 bytes there and then 0x80 bytes at 0x20000.
        const uint32_t page = 0x10000 - (addr & 0xFFFF);
        const uint32_t k = std::min({n, block, page});
        // The first failure ends the walk, and blocks handled before it stay done. With n of 0, f
        // is not called and the result is true.
        if (!f(addr, k)) return false;
        addr += k;
        n -= k;
    }
    return true;
}

// Reads in blocks of up to 32 KB; a - addr is the offset of a block in the caller's buffer.
int32_t flashRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    const bool ok = blocks(addr, n, 0x8000, [&](uint32_t a, uint32_t k) {
        return mon_read(a, k, buf + (a - addr)) != 0;
    });
    return ok ? 0 : kDrvNoCpuAnswer;
}

// Same walk as flashRead but in 256-byte blocks, which also serves data flash through dflashRead.
int32_t ramRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    const bool ok = blocks(addr, n, 256, [&](uint32_t a, uint32_t k) {
        return mon_read(a, k, buf + (a - addr)) != 0;
    });
    return ok ? 0 : kDrvNoCpuAnswer;
}

// A nonzero size code selects the monitor's word read; size 0 uses the plain read. Blocks are at
// most 512 bytes.
int32_t unitRead(uint32_t addr, uint32_t n, uint16_t size, uint8_t* buf) {
    const bool ok = blocks(addr, n, 512, [&](uint32_t a, uint32_t k) {
        uint8_t* to = buf + (a - addr);
        return (size ? mon_readw(a, k, to) : mon_read(a, k, to)) != 0;
    });
    return ok ? 0 : kDrvNoCpuAnswer;
}

// Goes through the register interface one byte at a time, with the low 8 bits of the address as
// the register code: 0xFFEE3 asks for code 0xE3. The first error stops the loop and leaves the
// later bytes of buf unset.
int32_t bankRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        if (const int32_t rc = ocdr::reg_readcode(uint16_t((addr + i) & 0xFF), &v)) return rc;
        buf[i] = uint8_t(v);
    }
    return 0;
}

// Counterpart of bankRead with the same address-to-code rule; registers written before an error
// keep their new values.
int32_t bankWrite(uint32_t addr, uint32_t n, const uint8_t* data) {
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t rc = ocdr::reg_writecode(uint16_t((addr + i) & 0xFF), data[i])) return rc;
    return 0;
}

// The code-flash address that the mirror area shows.
bool redirect(uint32_t addr, uint32_t* to) {
    // Bit 0 of the byte at 0xFFFFE picks the 64 KB half of code flash. Address 0xF3000 becomes
    // 0x03000 with the bit clear and 0x13000 with it set.
    uint8_t b = 0;
    if (!mon_read(0xFFFFE, 1, &b)) return false;
    *to = uint32_t(b & 1) * 0x10000 + (addr & 0xFFFF);
    return true;
}

// Bit 4 of the control byte at 0xF0514 must be clear during the read, so it is cleared first when
// set and the old byte is put back afterwards.
int32_t dflashRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    uint8_t ctl = 0;
    if (!mon_read(0xF0514, 1, &ctl)) return kDrvNoCpuAnswer;
    const bool bit4 = (ctl & 0x10) != 0;
    uint8_t cleared = uint8_t(ctl & ~0x10);
    if (bit4 && !mon_write(0xF0514, 1, &cleared)) return kDrvNoCpuAnswer;
    const int32_t rc = ramRead(addr, n, buf);
    // The restore runs even when the read failed, and its own failure replaces the result of the
    // read.
    if (bit4 && !mon_write(0xF0514, 1, &ctl)) return kDrvNoCpuAnswer;
    return rc;
}

// Picks the read for one piece that lies wholly in one area. Kinds without a case, and kinds 9 and
// 10 when their monitor flag is clear, return 0 and leave buf as it was.
int32_t readPiece(uint8_t kind, uint32_t addr, uint32_t n, uint16_t size, uint8_t* buf) {
    switch (kind) {
    case 0:
        return flashRead(addr, n, buf);
    case 2:
        return ramRead(addr, n, buf);
    case 5: // the second SFR area reads like other memory
    case 6:
        // With the remembered status running, the size code is ignored and the plain block read is
        // used; otherwise the read honours the access size.
        if (exestat(1) & 0x3) return flashRead(addr, n, buf);
        return unitRead(addr, n, size, buf);
    case 7:
        return bankRead(addr, n, buf);
    case 8: {
        uint32_t to = 0;
        // The mirror shows code flash, so the bytes are fetched from the flash address behind it.
        if (!redirect(addr, &to)) return kDrvNoCpuAnswer;
        return flashRead(to, n, buf);
    }
    case 9:
        return monFlag(0x01) ? flashRead(addr, n, buf) : 0;
    case 10:
        return monFlag(0x10) ? ramRead(addr, n, buf) : 0;
    case 12:
        return dflashRead(addr, n, buf);
    default:
        return 0;
    }
}

// What the monitor keeps of the user's program: the option byte at C3
// and the reset vector at 0-1 (the monitor's own vector goes there).
void recordUserBytes(uint32_t addr, uint32_t n, const uint8_t* data) {
    // The index is relative to the piece: 8 bytes written at 0xC0 hold the option byte at data[3].
    if (addr <= 0xC3 && addr + n > 0xC3) mon_setoptbyte(data[0xC3 - addr]);
    // A write at 0 saves the low byte, and the high byte too if it has more than one byte; a write
    // that starts at 1 saves just the high byte.
    if (addr == 0) mon_savevector(data[0], n > 1 ? data[1] : 0, true, n > 1);
    if (addr == 1) mon_savevector(0, data[0], false, true);
}

// Counterpart of readPiece. The finish flag matters to the flash writes alone, which receive it
// unchanged; the other areas ignore it.
int32_t writePiece(uint8_t kind, uint32_t addr, uint32_t n, uint16_t size, const uint8_t* data,
                   bool finish) {
    switch (kind) {
    case 0:
        // The user's bytes are recorded before the flash write, so the monitor's copy is up to
        // date when mem_flashwrite runs.
        recordUserBytes(addr, n, data);
        return ocdr::mem_flashwrite(addr, n, data, 1, finish);
    case 2: {
        const bool ok = blocks(addr, n, 256, [&](uint32_t a, uint32_t k) {
            return mon_write(a, k, data + (a - addr)) != 0;
        });
        return ok ? 0 : kDrvNoCpuAnswer;
    }
    case 6: {
        const bool ok = blocks(addr, n, 512, [&](uint32_t a, uint32_t k) {
            const uint8_t* from = data + (a - addr);
            return (size ? mon_writew(a, k, from) : mon_write(a, k, from)) != 0;
        });
        return ok ? 0 : kDrvNoCpuAnswer;
    }
    case 7:
        return bankWrite(addr, n, data);
    case 8: {
        uint32_t to = 0;
        if (!redirect(addr, &to)) return kDrvNoCpuAnswer;
        return ocdr::mem_flashwrite(to, n, data, 1, finish);
    }
    case 10:
        if (!monFlag(0x10)) return 0;
        // Once the monitor flag allows it, this area is written exactly like RAM, in 256-byte
        // blocks.
        return writePiece(2, addr, n, size, data, finish);
    case 12:
        return ocdr::mem_dflashwrite(addr, n, data, finish);
    default:
        return 0;
    }
}

// A monitor-reserved byte of code flash (a zero byte is refused there).
bool reserved(uint8_t kind, uint32_t at) {
    if (kind != 0 && kind != 8) return false;
    // The probe is a local byte because mon_checkdownload may change the buffer it is given.
    uint8_t probe = 0;
    return !mon_checkdownload(at, at, &probe, nullptr);
}

// Each valid software break written into the target that overlaps
// [addr, addr + n), with the offsets of the overlap.
template <class F> void eachBreak(uint32_t addr, uint32_t n, F&& f) {
    // The counts start at 0 and the tables at null, so a table that is not supplied is passed
    // over.
    uint16_t ns = 0, nd = 0;
    OcdrSwbEntry *set = nullptr, *del = nullptr;
    ocdr::swb_counts(&ns, &nd);
    ocdr::swb_tables(&set, &del);
    for (auto [t, count] : {std::pair{set, ns}, std::pair{del, nd}})
        for (uint16_t i = 0; t && i < count; ++i) {
            OcdrSwbEntry& e = t[i];
            // An entry with a nonzero status, or one not yet written to the target, has no break
            // pattern in memory and is skipped.
            if (e.status != 0 || !e.written) continue;
            for (uint32_t k = 0; k < e.len && k < 5; ++k) {
                const uint32_t a = e.addr + k;
                // Testing a >= addr first keeps the unsigned subtraction from wrapping. A 4-byte
                // break at 0x1FFE against a request at 0x2000 calls f with k of 2 and 3 at offsets
                // 0 and 1.
                if (a >= addr && a - addr < n) f(e, k, a - addr);
            }
        }
}

// Each area piece of [addr, addr + n): kind, first address, length.
template <class F> int32_t eachPiece(uint32_t addr, uint32_t n, F&& f) {
    while (n) {
        uint32_t end = kTop;
        const uint8_t kind = ocdr::area_kind(addr, &end);
        // An end before addr or past the top would give a wrong piece length below, so it is
        // replaced by the top address.
        if (end < addr || end > kTop) end = kTop;
        const uint32_t k = std::min(n, end - addr + 1);
        // A nonzero result from f ends the walk, and pieces already handled are not undone.
        if (const int32_t rc = f(kind, addr, k)) return rc;
        addr += k;
        n -= k;
    }
    return 0;
}

// The reserved-area guard over the code-flash part of a write: each byte
// the monitor needs is refused unless the unit's permission allows it.
int32_t guard(uint32_t addr, uint32_t n, const uint8_t* data, uint32_t* failing = nullptr) {
    // The starting values form an empty range, so without a code-flash map the guard lets the
    // write pass.
    uint32_t rs = 0xFFFFFFFF, re = 0;
    ocdr::map_get(OCDR_MAP_ROM, &rs, &re);
    if (rs > re || addr > re || n == 0) return 0;
    // Only the part up to the end of code flash is judged; bytes beyond it belong to other areas.
    const uint32_t last = std::min(addr + n - 1, re);
    // mon_checkdownload can replace bytes in its buffer, so it works on a copy and the caller's
    // data stays as given.
    std::vector<uint8_t> copy(data, data + (last - addr + 1));
    for (uint32_t at = addr; at <= last;) {
        uint32_t fail = 0;
        if (mon_checkdownload(at, last, copy.data() + (at - addr), &fail)) return 0;
        // The option byte at 0xC3 has a permission of its own. For a write of 0xC0 to 0xD0 with
        // bit 7 clear at 0xC3, the check stops there; if that is permitted it resumes at 0xC4, and
        // a byte other than 0xFF at 0xCE then needs the reserved permission.
        const bool option = fail == 0xC3;
        if (!(option ? ocdr::unit_optionpermitted() : ocdr::unit_reservedpermitted())) {
            if (failing) *failing = fail;
            return option ? kDrvOcdOff : kDrvOcdReserved;
        }
        at = fail + 1;
    }
    return 0;
}

// True also for an empty request, so callers need no separate zero test. The sum is 64 bits wide
// and cannot overflow: one byte at 0xFFFFF fits, two do not.
bool wraps(uint32_t addr, uint32_t n) {
    return addr > kTop || n == 0 || uint64_t(addr) + n - 1 > kTop;
}

// Flags of the range test for a request starting at addr.
uint32_t oddFlag(uint16_t size, uint32_t addr) {
    // Size 2 means four bytes, yet an even address is enough for it too. mem_checkrange acts on
    // 0x80 in kinds 4 to 7.
    return size != 0 && (addr & 1) ? 0x80 : 0;
}

// The entry rules after validation: running, the range test, and the
// momentary stop around the work.
// An address and its flags by value: the request's packed fields are
// copied, never bound.
struct Span {
    // The flags here are added to the common flags of enter, so each range carries its own
    // odd-address flag.
    uint32_t addr, flags;
};

template <class F>
int32_t enter(ExMemReq* r, std::initializer_list<Span> ranges, uint32_t flags, bool failingOut,
              F&& work) {
    // Mode 0 alone is refused while running; mode 1 stops the target for the work, and other modes
    // go straight to it.
    if (r->mode == 0 && running()) return kDrvRunning;
    for (auto [a, f] : ranges) {
        uint32_t fail = 0;
        // The length comes from r->number in bytes, so a caller whose request counts units must
        // store the byte length there first, as opWrite does.
        const int32_t rc = ocdr::mem_checkrange(a, a + r->number - 1, flags | f, &fail);
        if (rc) {
            // addr2 doubles as the failing address. opCompare turns this off because addr2 is its
            // second input range.
            if (failingOut) r->addr2 = fail;
            return rc;
        }
    }
    if (r->mode != 1) return work();
    if (const int32_t rc = ocdr::stop_momentary()) return rc;
    const int32_t rc = work();
    // The target is resumed even when the work failed, and the error of the work takes precedence
    // over one from resuming.
    const int32_t rr = ocdr::resume_momentary();
    return rc ? rc : rr;
}

// The erase modes: code flash and data flash through their block erases;
// other areas have nothing to erase.
int32_t erasePieces(uint32_t addr, uint32_t n, bool finish) {
    // The kind comes from the first address alone; the whole length then goes to that area's
    // erase.
    uint32_t end = 0;
    const uint8_t kind = ocdr::area_kind(addr, &end);
    if (kind == 0) return ocdr::mem_flasherase(addr, n, 1, finish);
    if (kind == 12) return ocdr::mem_dflasherase(addr, n, finish);
    return 0;
}

ExMemReq* reqOf(const FrameCall& c) {
    return reinterpret_cast<ExMemReq*>(c.a[0]);
}

// Reads RAM while the target runs, through the adapter and without a stop. Bytes and 16-bit words
// are the only sizes accepted, and the range must lie between the start of RAM and 0xFFEDF.
int32_t rtRead(ExMemReq* r) {
    if (!ocdr::unit_rrm()) return kDrvRealTimeRam;
    if (r->acc_size > 1 || !r->data) return kDrvBadCondition;
    uint32_t n = r->number;
    if (r->acc_size == 1) {
        if (r->addr & 1) return kDrvBadCondition;
        // Word access drops an odd last byte: 5 becomes 4, and 1 becomes 0, which the next test
        // refuses.
        n &= ~1u;
    }
    if (!n || r->addr < ramStart() || uint64_t(r->addr) + n - 1 > 0xFFEDF) return kDrvBadCondition;
    uint8_t* out = static_cast<uint8_t*>(r->data);
    const uint8_t w = r->acc_size ? 2 : 1;
    for (uint32_t i = 0; i < n; i += w) {
        uint8_t st = 0;
        uint16_t v = 0;
        // The adapter takes the low 16 bits of the address, and a nonzero status counts as a
        // failure just like a failed call.
        if (!adp_rtread(w, uint16_t(r->addr + i), &st, &v) || st) return kDrvNoCpuAnswer;
        out[i] = uint8_t(v);
        if (w == 2) out[i + 1] = uint8_t(v >> 8);
    }
    return 0;
}

// Writes exactly one byte or one word per request, under the same RAM limits as rtRead.
int32_t rtWrite(ExMemReq* r) {
    if (!ocdr::unit_rrm()) return kDrvRealTimeRam;
    if (r->count != 1 || r->acc_size > 1 || !r->data) return kDrvBadCondition;
    if (r->acc_size == 1 && (r->addr & 1)) return kDrvBadCondition;
    const uint32_t w = r->acc_size ? 2 : 1;
    if (r->addr < ramStart() || r->addr + w - 1 > 0xFFEDF) return kDrvBadCondition;
    const uint8_t* d = static_cast<const uint8_t*>(r->data);
    // The low byte comes first: data 0x34, 0x12 is sent as 0x1234.
    const uint16_t v = uint16_t(d[0] | (w == 2 ? d[1] << 8 : 0));
    uint8_t st = 0;
    if (!adp_rtwrite(uint16_t(r->addr), uint8_t(w), v, &st) || st) return kDrvNoCpuAnswer;
    return 0;
}

// Modes 59 (read) and 51/59 (write): the 4-aligned range in data flash.
int32_t dflashModes(ExMemReq* r, uint32_t bytes, bool fillOnes) {
    if (r->acc_size != 2) return kDrvBadCondition;
    if (exestat(1) & 0x3) return kDrvRunning;
    // The start is rounded down to a multiple of 4, so 0xF1003 is tested from 0xF1000. The length
    // is not extended for the bytes gained in front.
    const uint32_t first = r->addr & ~3u;
    uint32_t fail = 0;
    if (bytes == 0 || first > kTop || uint64_t(first) + bytes - 1 > kTop) return kDrvBadCondition;
    // Flag 0x200 makes the test refuse any area other than data flash.
    if (const int32_t rc = ocdr::mem_checkrange(first, first + bytes - 1, 0x200, &fail)) {
        r->addr2 = fail;
        return rc == kDrvGuarded ? rc : kDflashRange;
    }
    if (fillOnes && r->data) {
        uint8_t* out = static_cast<uint8_t*>(r->data);
        for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
            // Each four-byte group receives the 32-bit value 1, not a pattern with all bits set;
            // memcpy avoids assuming an aligned buffer.
            const uint32_t one = 1;
            std::memcpy(out + i, &one, 4);
        }
    }
    return 0;
}

int32_t opRead(const FrameCall& c) {
    ExMemReq* r = reqOf(c);
    if (!r) return kDrvBadCondition;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (r->mode == 59) {
        // Below four bytes the rounding in the next step would leave nothing to check.
        if (r->number <= 3) return kDrvBadCondition;
        return dflashModes(r, r->number & ~3u, true);
    }
    if (r->mode > 2) return kDrvBadCondition;
    // Mode 2 uses the adapter only while the target runs; when it is stopped the request continues
    // on the ordinary path.
    if (r->mode == 2 && running()) return rtRead(r);
    if (r->number == 0 || r->number > 0xFFFF || r->acc_size > 2 || wraps(r->addr, r->number) ||
        !r->data)
        return kDrvBadCondition;
    return enter(r, {{r->addr, oddFlag(r->acc_size, r->addr)}}, 0x01, true, [&] {
        return ocdr::mem_readpieces(r->addr, r->number, r->acc_size,
                                    static_cast<uint8_t*>(r->data));
    });
}

// The failing address is copied to addr2 just for the two codes with which mem_writepieces sets
// it; other errors leave the request's addr2 alone.
int32_t writeAll(ExMemReq* r, const uint8_t* data, uint32_t n, bool finish) {
    uint32_t fail = 0;
    const int32_t rc =
        ocdr::mem_writepieces(r->addr, n, r->acc_size, data, r->verify == 1, finish, &fail);
    if (rc == kDrvVerify || rc == kDrvNoMemory) r->addr2 = fail;
    return rc;
}

int32_t opWrite(const FrameCall& c) {
    ExMemReq* r = reqOf(c);
    if (!r) return kDrvBadCondition;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    const uint8_t m = r->mode;
    if (m == 51 || m == 59) return dflashModes(r, uint32_t(r->count) * 4, false);
    if (m > 2 && m != 48 && m != 49 && m != 56 && m != 57) return kDrvBadCondition;
    if (m == 2 && running()) return rtWrite(r);
    const uint32_t unit = unitOf(r->acc_size);
    const uint32_t n = uint32_t(r->count) * unit;
    if (r->count == 0 || r->acc_size > 2 || r->verify > 1 || wraps(r->addr, n) || !r->data)
        return kDrvBadCondition;
    // enter refuses a running target for mode 0 alone, so the flash modes need this test of their
    // own.
    if ((m == 48 || m == 49 || m == 56 || m == 57) && (exestat(1) & 0x3)) return kDrvRunning;
    // enter takes the range length in bytes from this field, while the request came with a count
    // of units.
    r->number = n;
    // Both modes erase instead of writing; 57 passes finish as true and 49 as false. Flag 0x08 in
    // 0x09 additionally refuses the kind 5 area.
    if (m == 49 || m == 57)
        return enter(r, {{r->addr, oddFlag(r->acc_size, r->addr)}}, 0x09, true,
                     [&] { return erasePieces(r->addr, n, m == 57); });
    const bool finish = m != 48;
    return enter(r, {{r->addr, oddFlag(r->acc_size, r->addr)}}, 0x09, true, [&] {
        const uint8_t* d = static_cast<const uint8_t*>(r->data);
        // The guard runs over the whole range before the first byte is written, so a refused byte
        // leaves the target unchanged.
        if (const int32_t rc = guard(r->addr, n, d)) return rc;
        return writeAll(r, d, n, finish);
    });
}

int32_t opFill(const FrameCall& c) {
    ExMemReq* r = reqOf(c);
    if (!r) return kDrvBadCondition;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    const uint32_t unit = unitOf(r->acc_size);
    const uint32_t pat = uint32_t(r->count) * unit;
    if (r->mode > 1 || r->number == 0 || r->acc_size > 2 || pat == 0 || pat > 64 || !r->data ||
        r->verify > 1)
        return kDrvBadCondition;
    // A pattern longer than the range is an error of its own and is not cut short.
    if (r->number < pat) return kDrvTooManyInitData;
    if (wraps(r->addr, r->number)) return kDrvBadCondition;
    // Rounded down to whole units: 11 bytes at size 2 give 8. It cannot become 0, because the
    // range holds at least one pattern and a pattern is at least one unit.
    const uint32_t n = r->number / unit * unit;
    return enter(r, {{r->addr, oddFlag(r->acc_size, r->addr)}}, 0x01, true, [&] {
        // The pattern repeats through the modulo, so with 3 pattern bytes buf[4] is p[1].
        std::vector<uint8_t> buf(n, 0);
        const uint8_t* p = static_cast<const uint8_t*>(r->data);
        for (uint32_t i = 0; i < n; ++i)
            buf[i] = p[i % pat];
        if (const int32_t rc = guard(r->addr, n, buf.data())) return rc;
        return writeAll(r, buf.data(), n, true);
    });
}

int32_t opCopy(const FrameCall& c) {
    ExMemReq* r = reqOf(c);
    if (!r) return kDrvBadCondition;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (r->mode > 1 || r->number == 0 || r->addr > kTop || r->addr2 > kTop) return kDrvBadCondition;
    // Distance between the two starts in either direction. With starts 0x100 apart, 0x100 bytes
    // may be copied but 0x101 overlap.
    const uint32_t gap = r->addr > r->addr2 ? r->addr - r->addr2 : r->addr2 - r->addr;
    if (gap < r->number) return kDrvCopyOverlap;
    if (r->acc_size > 2 || r->verify > 1 || wraps(r->addr, r->number) || wraps(r->addr2, r->number))
        return kDrvBadCondition;
    // Copied out first, since addr2 is overwritten with the failing address on an error.
    const uint32_t src = r->addr, dst = r->addr2;
    return enter(
        r, {{src, oddFlag(r->acc_size, src)}, {dst, oddFlag(r->acc_size, dst)}}, 0x01, true,
        [&]() -> int32_t {
            std::vector<uint8_t> buf(61696);
            for (uint32_t done = 0; done < r->number;) {
                // Copies in chunks that are read, guarded and written in turn: 70000 bytes go as
                // 61440 and then 8560. A failure in the second chunk leaves the first one written.
                const uint32_t k = std::min<uint32_t>(61440, r->number - done);
                if (const int32_t rc = ocdr::mem_readpieces(src + done, k, r->acc_size, buf.data()))
                    return rc;
                uint32_t fail = 0;
                if (const int32_t rc = guard(dst + done, k, buf.data(), &fail)) {
                    r->addr2 = fail;
                    return rc;
                }
                const int32_t rc = ocdr::mem_writepieces(dst + done, k, r->acc_size, buf.data(),
                                                         r->verify == 1, true, &fail);
                if (rc) {
                    if (rc == kDrvVerify || rc == kDrvNoMemory) r->addr2 = fail;
                    return rc;
                }
                done += k;
            }
            return 0;
        });
}

// scanRead has no parameter for the access size, so opSearch and opCompare leave it here before
// they start a scan. The two share it, so scans must not overlap.
uint16_t g_scanSize = 0;
int32_t scanRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    return ocdr::mem_readpieces(addr, n, g_scanSize, buf);
}

int32_t opSearch(const FrameCall& c) {
    ExMemReq* r = reqOf(c);
    if (!r) return kDrvBadCondition;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (r->mode > 1 || r->acc_size > 2 || r->number == 0 || r->count == 0 || !r->data)
        return kDrvBadCondition;
    const uint32_t unit = unitOf(r->acc_size);
    const uint32_t pat = uint32_t(r->count) * unit;
    // The pattern limits have their own error codes and are tested before the range: 17 units of
    // size 2 are 68 bytes and too large.
    if (pat > 64) return kDrvSearchTooLarge;
    if (pat > r->number) return kDrvSearchBeyond;
    if (r->direction > 1 || wraps(r->addr, r->number)) return kDrvBadCondition;
    return enter(r, {{r->addr, oddFlag(r->acc_size, r->addr)}}, 0x01, true, [&] {
        MemSearch s{r->addr,  r->number,         unit,  static_cast<const uint8_t*>(r->data),
                    r->count, r->direction == 1, false, 0};
        g_scanSize = r->acc_size;
        const int32_t rc = memscan_search(s, scanRead);
        if (rc) return rc;
        // 0 means found and 1 not found; addr2 is stored in both cases. A failed scan returns
        // before either is touched.
        r->result = s.found ? 0 : 1;
        r->addr2 = s.addr2;
        return 0;
    });
}

int32_t opCompare(const FrameCall& c) {
    ExMemReq* r = reqOf(c);
    if (!r) return kDrvBadCondition;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    // Upper limit for r->count, which on entry is the room for differences in r->data: 64 at size
    // 2, otherwise 85.
    const uint32_t room = r->acc_size == 2 ? 64 : 85;
    if (r->mode > 1 || r->number == 0 || r->acc_size > 2 || r->count > room || !r->data ||
        wraps(r->addr, r->number) || wraps(r->addr2, r->number))
        return kDrvBadCondition;
    // Joining the addresses with OR flags both ranges if either one is odd.
    const uint32_t odd = (r->acc_size != 0 && ((r->addr | r->addr2) & 1)) ? 0x80 : 0;
    return enter(r, {{r->addr, odd}, {r->addr2, odd}}, 0x01, false, [&] {
        MemCompare m{r->addr,
                     r->addr2,
                     r->number,
                     unitOf(r->acc_size),
                     static_cast<uint8_t*>(r->data),
                     r->count,
                     0,
                     0,
                     0};
        g_scanSize = r->acc_size;
        const int32_t rc = memscan_compare(m, scanRead);
        if (rc) return rc;
        // count changes meaning here, from the room offered to the number stored.
        r->count = uint16_t(m.stored);
        r->result = m.result;
        // number is replaced by the compared length for result 3 alone; other results keep the
        // requested length.
        if (m.result == 3) r->number = m.compared;
        return 0;
    });
}

FrameCall callOf(uint8_t code, void* req) {
    return frame_call(code, {reinterpret_cast<uintptr_t>(req)});
}

} // namespace

namespace ocdr {

// Returns the kind of the area at a and sets *end to its last address. The first matching test
// wins, so the order settles overlaps and must be kept.
uint8_t area_kind(uint32_t a, uint32_t* end) {
    uint32_t rs = 0xFFFFFFFF, re = 0;
    map_get(OCDR_MAP_ROM, &rs, &re);
    if (rs <= re && a >= rs && a <= re) return *end = re, 0;
    // The gap from the end of code flash to its 64 KB boundary: with re at 0x17FFF, addresses
    // 0x18000 to 0x1FFFF are kind 255.
    if (rs <= re && re < 0xE0000 && a > re && a <= (re | 0xFFFF)) return *end = re | 0xFFFF, 255;
    // Tested before RAM, because the RAM map may extend over the register banks; the RAM test
    // below ends at 0xFFEDF for the same reason.
    if (a >= 0xFFEE0 && a <= 0xFFEFF) return *end = 0xFFEFF, 7;
    uint32_t ms = 0xFFFFFFFF, me = 0;
    map_get(OCDR_MAP_RAM, &ms, &me);
    if (ms <= me && a >= ms && a <= me)
        return *end = a < 0xFFEE0 && me >= 0xFFEE0 ? 0xFFEDF : me, 2;
    const uint32_t sfr2 = dev_sfr2end();
    if (a >= 0xF0000 && sfr2 >= 0xF0000 && a <= sfr2) return *end = sfr2, 5;
    if (a >= 0xFFF00 && a <= 0xFFFFF) return *end = 0xFFFFF, 4;
    uint32_t ds = 0xFFFFFFFF, de = 0;
    map_get(OCDR_MAP_DFLASH, &ds, &de);
    if (ds <= de && a >= ds && a <= de) return *end = de, 12;
    if (a >= 0xEE000 && a <= 0xEFFFF) return *end = 0xEFFFF, 9;
    if (a >= 0xF0800 && a <= 0xF0FFF) return *end = 0xF0FFF, 10;
    // The mirror stops at the 256-byte page where RAM starts: a RAM start of 0xFEF10 gives a limit
    // of 0xFEF00.
    const uint32_t limit = (ms <= me ? ms : 0xFFEE0) & ~0xFFu;
    if (a >= 0xF1000 && a < limit) return *end = limit - 1, 8;
    if (a >= 0xEE000) {
        // Not reported: up to the next area that has a kind of its own.
        uint32_t e = 0xFFFFF;
        // Takes the nearest start above a, so for 0xF0700 outside the other areas the end is
        // 0xF07FF unless ms or ds lies closer.
        for (uint32_t b : {0xF0000u, 0xF0800u, 0xF1000u, 0xFFEE0u, 0xFFF00u, ms, ds})
            if (b > a && b - 1 < e) e = b - 1;
        return *end = e, 255;
    }
    return *end = 0xEDFFF, 6;
}

// Steps from area to area and reports the first refused one. *failing is the first address of the
// range inside that area, and is not written on success.
int32_t mem_checkrange(uint32_t first, uint32_t last, uint32_t flags, uint32_t* failing) {
    uint32_t a = first;
    for (;;) {
        uint32_t end = kTop;
        const uint8_t k = area_kind(a, &end);
        // Flag 0x200 is judged first. Then 0x20 refuses kinds 0 and 8, 0x01 kind 4, 0x08 kind 5,
        // 0x02 kind 6, 0x04 kind 7 and 0x100 kind 12. An odd address (0x80) matters in kinds 4 to
        // 7 when their own flag is not set, and kinds 9, 10 and 255 are refused without a flag.
        int32_t rc = 0;
        if (k != 12 && (flags & 0x200))
            rc = kDflashRange;
        else if ((k == 0 || k == 8) && (flags & 0x20))
            rc = kDrvRunning;
        else if (k == 4)
            rc = flags & 0x01 ? kDrvGuarded : flags & 0x80 ? kDrvBadCondition : 0;
        else if (k == 5)
            rc = flags & 0x08 ? kDrvRunning : flags & 0x80 ? kDrvBadCondition : 0;
        else if (k == 6)
            rc = flags & 0x02 ? kDrvRunning : flags & 0x80 ? kDrvBadCondition : 0;
        else if (k == 7)
            rc = flags & 0x04 ? kDrvRunning : flags & 0x80 ? kDrvBadCondition : 0;
        else if (k == 9 || k == 10 || k == 255)
            rc = kDrvGuarded;
        else if (k == 12 && (flags & 0x100))
            rc = kDrvRunning;
        if (rc) {
            *failing = a;
            return rc;
        }
        // Ends once the area covers the last address; the second test keeps a from stepping past
        // the top.
        if (end >= last || end >= kTop) return 0;
        a = end + 1;
    }
}

// Skips the area split, the power test and the hiding of breaks, so break patterns appear as they
// stand in flash.
int32_t mem_flashread(uint32_t addr, uint32_t n, uint8_t* buf) {
    return flashRead(addr, n, buf);
}

// A request may cross areas; the read goes piece by piece into one buffer, after which the breaks
// are replaced over the whole range.
int32_t mem_readpieces(uint32_t addr, uint32_t n, uint16_t size, uint8_t* buf) {
    if (noPower()) return kDrvNoPower;
    const int32_t rc = eachPiece(addr, n, [&](uint8_t kind, uint32_t a, uint32_t k) {
        return readPiece(kind, a, k, size, buf + (a - addr));
    });
    // The breaks are hidden: the caller sees the instruction bytes.
    eachBreak(addr, n,
              [&](const OcdrSwbEntry& e, uint32_t k, uint32_t at) { buf[at] = e.code[k]; });
    return rc;
}

int32_t mem_writepieces(uint32_t addr, uint32_t n, uint16_t size, const uint8_t* data, bool verify,
                        bool finish, uint32_t* failing) {
    if (noPower()) return kDrvNoPower;
    // A break written over keeps its place: the new bytes become its saved
    // instruction and the target keeps the break pattern.
    std::vector<uint8_t> withBreaks;
    eachBreak(addr, n, [&](OcdrSwbEntry& e, uint32_t k, uint32_t at) {
        // The copy is made at the first overlap only, so a write that meets no break uses the
        // caller's buffer directly, and that buffer is not modified.
        if (withBreaks.empty()) withBreaks.assign(data, data + n);
        e.code[k] = data[at];
        // The first byte of a break is the break byte and its remaining bytes are zero.
        withBreaks[at] = k == 0 ? ocdr::swb_breakbyte() : 0;
    });
    if (!withBreaks.empty()) data = withBreaks.data();
    return eachPiece(addr, n, [&](uint8_t kind, uint32_t a, uint32_t k) -> int32_t {
        const uint8_t* d = data + (a - addr);
        if (const int32_t rc = writePiece(kind, a, k, size, d, finish)) return rc;
        if (!verify) return 0;
        std::vector<uint8_t> back;
        try {
            // A failed allocation becomes kDrvNoMemory with the start of the piece as failing
            // address; the piece itself has already been written.
            back.resize(k);
        } catch (const std::bad_alloc&) {
            *failing = a;
            return kDrvNoMemory;
        }
        if (kind == 8) {
            uint32_t to = 0;
            if (!redirect(a, &to)) return kDrvNoCpuAnswer;
            if (const int32_t rc = flashRead(to, k, back.data())) return rc;
        } else if (const int32_t rc = readPiece(kind, a, k, size, back.data())) {
            return rc;
        }
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t at = a + i;
            // The comparison is with d, the bytes really sent, break patterns included. Addresses
            // 0 and 1 are exempt because the monitor's vector replaces the user's there, and so
            // are reserved bytes.
            if (back[i] == d[i] || at <= 1 || reserved(kind, at)) continue;
            *failing = at;
            return kDrvVerify;
        }
        return 0;
    });
}

} // namespace ocdr

namespace ocdr_ex {

// The driver is made ready before the call record is run; a null request is refused in the
// handler, not here. The other five exports follow the same pattern.
int32_t ex_memread(void* req) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_memread, req), opRead);
}
int32_t ex_memwrite(void* req) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_memwrite, req), opWrite);
}
int32_t ex_memfill(void* req) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_memfill, req), opFill);
}
int32_t ex_memcopy(void* req) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_memcopy, req), opCopy);
}
int32_t ex_memsearch(void* req) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_memsearch, req), opSearch);
}
int32_t ex_memcompare(void* req) {
    ocdr_ready();
    return frame_run(callOf(excode::ex_memcompare, req), opCompare);
}

} // namespace ocdr_ex
