// Target memory access: range checks against the map, per-area access in
// the current run state, driver requests cut to blocks and aligned units,
// code-flash writes cut at the flash block ends.
#include "mem_access.h"

#include "cfg_rrm.h"
#include "cfg_target.h"
#include "cmn_file.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "err_text.h"
#include "fio_download.h"
#include "log.h"
#include "map_list.h"
#include "mvxcore.h"
#include "sym_file.h"

#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Upper bound in bytes of one driver read in MemGetValue. A block that is no multiple of the
// area's unit is cut down to one there.
constexpr uint32_t kReadBlock = 1024;
// Bytes that MemSetValueBin hands to memUnitWrite at a time. It writes with a one-byte unit, so
// the piece has at most 0x4000 units and fits the 16-bit count of a request.
constexpr uint32_t kWriteBlock = 0x4000;

// Set by MemDMMWrite and only tested for null: while it is set, MemSetValueBin asks for mode 2
// instead of 0. The pointer is not dereferenced here.
void* g_dmmWrite = nullptr;

// SymIsInBkArea answers 0 for an address inside the bank area, hence the inverted look of the
// test.
bool banked(uint32_t a) {
    return SymIsInBkArea(a) == 0;
}

// The inverse of memUnitOf for units 1, 2, 4 and 8. Any other unit gives code 0, the byte width.
uint16_t widthCode(uint32_t unit) {
    return unit == 2 ? 1 : unit == 4 ? 2 : unit == 8 ? 4 : 0;
}

// The unit of an area: its access size for external memory, else a byte.
uint32_t areaUnit(const MapEntry& e) {
    // The type must be exactly external: an entry with a further type bit set is read in bytes.
    if (e.memType == kMapTypeExt && (e.accSize == 2 || e.accSize == 4 || e.accSize == 8))
        return e.accSize;
    return 1;
}

// Both ranges include their last address, so ranges that share a single address overlap.
bool overlaps(uint32_t a, uint32_t b, const MapEntry& e) {
    return e.first <= b && a <= e.last;
}

int32_t drvRead(ExMemReq* r) {
    return KLOG_DRV("ex_memread()", call_ex_memread(r));
}
int32_t drvWrite(ExMemReq* r) {
    return KLOG_DRV("ex_memwrite()", call_ex_memwrite(r));
}

// The code-flash write: pieces cut at the flash block ends, the piece that
// ends the data marked as the last one.
int32_t flashWrite(ExMemReq* r) {
    // The work is done on a copy, so the caller's address, count, data and mode stay as they were.
    // Only addr2 is handed back at the end.
    ExMemReq c = *r;
    const uint32_t unit = memUnitOf(c.acc_size);
    uint32_t blocks = 0;
    const uint32_t* ends = devFlashBlocks(&blocks);
    if (!ends || blocks == 0) return kMemBadCondition;
    const uint8_t callerMode = c.mode;
    c.mode = 0x30;
    uint32_t left = c.count;
    int32_t rc = 0;
    // The table holds the last address of each block and ends at its count or at the first zero
    // entry. With ends 0x0FFF and 0x1FFF, 0x200 bytes at 0x0F00 go out as 0x100 bytes in mode 0x30
    // up to 0x0FFF, then 0x100 bytes at 0x1000 in mode 0x38.
    for (uint32_t i = 0; i < blocks && ends[i] && left; ++i) {
        const uint32_t e = ends[i];
        // Computed in 64 bits so that data ending near the top of the 32-bit range does not wrap
        // to a small address and pass as lying in this block.
        const uint64_t lastByte = uint64_t(c.addr) + uint64_t(left) * unit - 1;
        if (lastByte <= e) {
            c.mode = 0x38;
            c.count = uint16_t(left);
            rc = drvWrite(&c);
            left = 0;
            break;
        }
        if (c.addr <= e) {
            const uint32_t units = (e - c.addr + 1) / unit;
            // Less than one whole unit fits before this block end, so the next entry is tried with
            // the same address.
            if (units == 0) continue;
            c.count = uint16_t(units);
            if ((rc = drvWrite(&c)) != 0) break;
            c.addr += units * unit;
            c.data = static_cast<uint8_t*>(c.data) + units * unit;
            left -= units;
        }
    }
    // Data beyond the last listed block end goes out in one request with the caller's own mode. A
    // failed piece skips this, since rc is then set.
    if (rc == 0 && left) {
        c.mode = callerMode;
        c.count = uint16_t(left);
        rc = drvWrite(&c);
    }
    r->addr2 = c.addr2;
    return rc;
}

// Where a failure names an address: the first error is kept.
void keep(ErrCode& pending, ErrCode code, uint32_t addr) {
    if (pending) return;
    pending = code;
    DbgSetErrAddr(addr);
}

} // namespace

uint32_t memUnitOf(uint16_t accSize) {
    switch (accSize) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 8;
    default:
        return 4;
    }
}

// Works only in space class 0x40000, on the 64K page of the low 28 bits. Pages below 0x03FF0000
// stay as they are, pages from there up to below 0x0FFF0000 move to the top page, and the top page
// moves down: 0x03FF8000 becomes 0x0FFF8000, and 0x0FFF8000 becomes 0x03FF8000.
uint32_t memMirrorAdr(uint32_t addr) {
    if (dbgGetSpaceClass() != 0x40000) return addr;
    const uint32_t s = addr & 0x0FFF0000u;
    if (s < 0x03FF0000u) return addr;
    if (s < 0x0FFF0000u) return addr | 0x0FFF0000u;
    return addr & 0x03FFFFFFu;
}

// The start is checked first, so when both ends fail the start is the error address. An end above
// the highest available address still passes when it lies in the bank area.
ErrCode memChkRange(uint32_t first, uint32_t last) {
    if (first > last) return kMemBadCondition;
    uint32_t lo = 0, hi = 0;
    if (CfgGetAvailAdrPlus(0x104, &lo) != 0 || first < lo) {
        DbgSetErrAddr(first);
        return kMemNotMapped;
    }
    if (CfgGetAvailAdrPlus(0x204, &hi) == 0 && last <= hi) return 0;
    if (banked(last)) return 0;
    DbgSetErrAddr(last);
    return kMemNotMapped;
}

// Takes the first entry that holds the address. In space class 0x40000 an entry with neither class
// nor flags is not the final answer: the internal RAM entries are searched again at their mirrored
// addresses, and the plain entry is returned only when none of them matches.
uint16_t memFindArea(uint32_t addr, MapEntry* out) {
    const uint32_t n = cfgMapCount();
    MapEntry e{};
    uint16_t found = kNoArea;
    for (uint32_t i = 0; i < n && i < 0xFFFF; ++i)
        if (cfgMapAt(i, &e) && overlaps(addr, addr, e)) {
            found = uint16_t(i + 1);
            break;
        }
    if (found == kNoArea || dbgGetSpaceClass() != 0x40000) {
        if (found != kNoArea && out) *out = e;
        return found;
    }
    // An entry with the kMapRrm flag is presented as internal RAM of class 0x800, which gives it a
    // row in kIramClasses. This changes the local copy, not the map, and must come before the
    // class test below so that the entry is returned at once.
    if (e.mapFlags & kMapRrm) e.memType |= kMapTypeIram, e.memClass = 0x800;
    if (e.memClass != 0 || e.mapFlags != 0) {
        if (out) *out = e;
        return found;
    }
    MapEntry m{};
    for (uint32_t i = 0; i < n && i < 0xFFFF; ++i) {
        if (!cfgMapAt(i, &m) || !(m.memType & kMapTypeIram)) continue;
        MapEntry mm = m;
        // The copy handed out carries the mirrored range, so callers can compare its first and
        // last with the address they asked for. The index returned is still that of the RAM entry
        // itself.
        mm.first = memMirrorAdr(m.first);
        mm.last = memMirrorAdr(m.last);
        // The two ends are mirrored separately and can come out in reverse order; such a range is
        // passed over.
        if (mm.first <= mm.last && overlaps(addr, addr, mm)) {
            mm.mapFlags = 0;
            if (out) *out = mm;
            return uint16_t(i + 1);
        }
    }
    if (out) *out = e;
    return found;
}

namespace {
// The classes of internal RAM and of external memory: the area-information
// code of each, and its access kind while stopped and while running.
struct MemClassRow {
    uint16_t memClass;
    uint8_t info;
    int stopped, running;
};
constexpr MemClassRow kIramClasses[] = {
    {0x100, 5, 1, 2}, {0x200, 6, 1, 2}, {0x400, 7, 0, 1}, {0x800, 8, 1, 2},   {0x2, 9, 1, 2},
    {0x4, 10, 1, 2},  {0x8, 11, 1, 2},  {0x80, 12, 1, 2}, {0x1000, 13, 1, 2}, {0x2000, 14, 1, 2},
};
constexpr MemClassRow kExtClasses[] = {{0x10, 2, 1, 1}, {0x20, 3, 1, 1}, {0x40, 4, 1, 1}};

// The row of an entry's class, or null.
const MemClassRow* memClassRow(const MapEntry& e) {
    // The RAM bit is tested first, so an entry with both RAM and ROM bits counts as RAM. The mask
    // 0x3F8E is the union of the classes in kIramClasses, and exactly one of them must remain:
    // class 0x300 matches no row and gives null. Pure ROM has no row either, so callers handle it
    // themselves.
    if (e.memType & kMapTypeIram) {
        for (const MemClassRow& r : kIramClasses)
            if (r.memClass == (e.memClass & 0x3F8E)) return &r;
    } else if (!(e.memType & kMapTypeIrom)) {
        for (const MemClassRow& r : kExtClasses)
            if (r.memClass == (e.memClass & 0x70)) return &r;
    }
    return nullptr;
}
} // namespace

uint8_t memAreaInfoCode(const MapEntry& e) {
    uint8_t code = 0;
    if (e.memType & kMapTypeIrom) {
        code = 1;
    } else if (e.memType & (kMapTypeIram | kMapTypeExt)) {
        const MemClassRow* r = memClassRow(e);
        code = r ? r->info : 0;
    }
    // Overrides what the type gave, so an entry that had no code so far gets 7 as well.
    if ((e.memClass & kMapClassSfr) || (e.mapFlags & (kMapPort | kMapExtSfr))) code = 7;
    // The flag bits are added only to a code that is not 0, so 0 keeps its meaning of no area.
    // Internal RAM of class 0x100 with the stack flag gives 5 | 0x10 = 0x15.
    if (code) {
        if (e.mapFlags & kMapRrm) code |= 0x20;
        if (e.mapFlags & kMapStack) code |= 0x10;
        if (e.mapFlags & kMapProtect) code |= 0x40;
    }
    return code;
}

int memPollInterrupt() {
    // The frame window and accelerator table are handed over before each pump, so the messages are
    // handled with the current ones.
    cmnSetPumpWindows(dbgFrameWindow(), dbgAccelTable());
    if (cmnPumpMessages() == 0) return 0;
    LogPrint("*** ABORT ***\n");
    return 1;
}

int memAccessKind(const MapEntry& e, bool write) {
    // The run state is -1 while stopped and 1 while running; with 0 nothing can be reached.
    const int run = CrnChkRun();
    if (run == 0) return 0;
    const bool running = run == 1;
    // Must come before the table lookup, whose row for class 0x80 would answer 2 and hide the
    // refusal.
    if (running && write && (e.memClass & 0x80)) return 4;
    // ROM has no row in the class tables. The RAM bit is excluded so that a kMapRrm entry changed
    // by memFindArea is judged by its RAM class.
    if ((e.memType & kMapTypeIrom) && !(e.memType & kMapTypeIram)) return running ? 2 : 1;
    const MemClassRow* r = memClassRow(e);
    return r ? (running ? r->running : r->stopped) : 0;
}

// The mode depends on the run state: a stopped target is read in mode 0 whatever was asked, and
// otherwise a nonzero mode is refused while the RAM monitor runs. The caller's mode is put back
// before returning.
int32_t memReadReq(ExMemReq* r, uint32_t unit) {
    const uint8_t saved = r->mode;
    if (CrnChkRun() == -1)
        r->mode = 0;
    else if (r->mode != 0 && SymIsRamMonRun())
        return kMemRunning;
    int32_t rc = 0;
    // Mode 2 sends one unit per driver call. Address and data are restored afterwards, but number
    // is left as the bytes read: 10 bytes with unit 4 give two calls and number 8, and a failure
    // in the second call leaves 4.
    if (r->mode == 2) {
        const uint32_t addr = r->addr, total = r->number;
        void* data = r->data;
        uint32_t done = 0;
        r->number = unit;
        while (done + unit <= total) {
            if ((rc = drvRead(r)) != 0) break;
            done += unit;
            r->addr += unit;
            r->data = static_cast<uint8_t*>(r->data) + unit;
        }
        r->addr = addr;
        r->data = data;
        r->number = done;
    } else {
        rc = drvRead(r);
    }
    r->mode = saved;
    return rc;
}

// Picks one of three routes: flashWrite for addresses up to the ROM end on a flash device, single
// units for mode 2, else one driver call. The flash route is tested first, so mode 2 does not
// split a flash write into units.
int32_t memWriteReq(ExMemReq* r, uint32_t unit) {
    const uint8_t saved = r->mode;
    if (CrnChkRun() == -1) r->mode = 0;
    uint32_t romFirst = 0, romEnd = 0;
    const bool haveRom = CfgGetIromArea(&romFirst, &romEnd);
    // A banked image in flat ROM addresses reaches up to the last bank.
    if (CfgIsFlashDev() && devBank().lastBank != 0 && fioFlatRomMode()) FioGetRomEnd(&romEnd);
    int32_t rc = 0;
    if (CfgIsFlashDev() && haveRom && r->addr <= romEnd) {
        rc = flashWrite(r);
    } else if (r->mode == 2) {
        const uint32_t addr = r->addr;
        void* data = r->data;
        // Unlike number in memReadReq, count gets its original value back even after a failure, so
        // the caller can't tell from it how many units were written.
        const uint16_t count = r->count;
        r->count = 1;
        for (uint32_t i = 0; i < count; ++i) {
            if ((rc = drvWrite(r)) != 0) break;
            r->addr += unit;
            r->data = static_cast<uint8_t*>(r->data) + unit;
        }
        r->addr = addr;
        r->data = data;
        r->count = count;
    } else {
        rc = drvWrite(r);
    }
    r->mode = saved;
    // For these two driver codes the failing address is in addr2, which flashWrite copies back
    // from its own request.
    if (rc == kDrvOcdReserved || rc == kDrvOcdValue) DbgSetErrAddr(r->addr2);
    return rc;
}

// Writes up to three parts: a merged head, whole units, a merged tail. With unit 4, 10 bytes at
// 0x1003 become 1 byte merged into the unit at 0x1000, two units at 0x1004 and 1 byte merged into
// the unit at 0x100C. The requests are copies, so of the caller's request only addr2 changes. With
// unit 1 nothing is merged.
int32_t memUnitWrite(ExMemReq* r, uint32_t len) {
    const uint32_t unit = memUnitOf(r->acc_size);
    uint32_t addr = r->addr;
    auto* src = static_cast<uint8_t*>(r->data);
    // Merges n bytes at addr into the unit that holds them.
    auto merge = [&](uint32_t n) -> int32_t {
        // Eight bytes hold the largest unit that memUnitOf returns.
        uint8_t bounce[8] = {};
        const uint32_t base = addr - addr % unit;
        ExMemReq q = *r;
        // The read takes only modes 0, 1 and 2, so any other write mode becomes 1.
        q.mode = r->mode == 0 ? 0 : r->mode == 2 ? 2 : 1;
        q.addr = base;
        // number counts bytes, while count in the write request below counts units.
        q.number = unit;
        q.data = bounce;
        // A failed read must end the merge here, or the zeros in bounce would overwrite the
        // neighbouring bytes of the unit.
        if (int32_t rc = memReadReq(&q, unit)) return rc;
        std::memcpy(bounce + (addr - base), src, n);
        q = *r;
        q.addr = base;
        q.count = 1;
        q.data = bounce;
        const int32_t rc = memWriteReq(&q, unit);
        r->addr2 = q.addr2;
        return rc;
    };
    int32_t rc = 0;
    if (addr % unit && len) {
        // Data that ends inside the first unit is covered by the minimum: 1 byte at 0x1001 with
        // unit 4 takes 1 byte, not 3, and leaves nothing for the later parts.
        const uint32_t n = std::min(len, unit - addr % unit);
        if ((rc = merge(n)) != 0) return rc;
        addr += n, src += n, len -= n;
    }
    if (len >= unit) {
        const uint32_t units = len / unit;
        ExMemReq q = *r;
        q.addr = addr;
        q.data = src;
        // The count has 16 bits, so the caller must keep len / unit at or below 0xFFFF.
        q.count = uint16_t(units);
        rc = memWriteReq(&q, unit);
        r->addr2 = q.addr2;
        if (rc) return rc;
        addr += units * unit, src += units * unit, len -= units * unit;
    }
    if (len) rc = merge(len);
    return rc;
}

bool memSelectBank(uint32_t* first, uint32_t* last, uint32_t* second) {
    // Switches to the bank in bits 16 to 23 of the address, and only when it is not the current
    // one.
    auto select = [](uint32_t addr) {
        uint16_t cur = 0;
        const uint16_t want = uint16_t((addr >> 16) & 0xFF);
        if (SymGetBkNo(&cur) != 0) return false;
        return cur == want || SymSetBkNo(int16_t(want)) == 0;
    };
    const bool bf = banked(*first), bl = banked(*last);
    // A banked start needs an end in the same bank, since only one bank can be selected at a time.
    // A start outside the bank area with a banked end is allowed and uses the bank of the end.
    if (bf && (!bl || (*first >> 16) != (*last >> 16))) return false;
    if (bf || bl) {
        if (!select(*last)) return false;
        *first &= 0xFFFF;
        *last &= 0xFFFF;
    }
    if (!second || !banked(*second)) return true;
    if (!banked(*first)) {
        if (!select(*second)) return false;
    } else {
        if ((*first >> 16) != (*second >> 16)) return false;
        *first &= 0xFFFF;
    }
    *second &= 0xFFFF;
    return true;
}

uint32_t memGetValue(uint32_t addr, uint32_t count, uint8_t* out) {
    // With count 0 the end address would be addr - 1, so it is refused here.
    if (count == 0) return kMemBadCondition;
    return MemGetValue(addr, addr + count - 1, 0, out);
}

// Works on 16-bit addresses and walks the range area by area, each area in pieces. Failures that
// still let the read go on are remembered and returned at the end; others stop it. The buffer must
// hold the whole range.
MVX_API ErrCode MemGetValue(uint32_t first, uint32_t last, uint16_t /*mode*/, uint8_t* buffer) {
    KLOG_API();
    if (first > last) return kMemBadCondition;
    if (!buffer) return kMemBadCondition;
    const bool bankedRange = banked(first) || banked(last);
    // Driver requests carry the bank of the end address, RAM monitor requests that of the start
    // address.
    const uint32_t bankBits = bankedRange ? (last & 0xFF0000) : 0;
    const uint32_t rrmBank = banked(first) ? (first & 0xFF0000) : 0;
    const uint32_t f = first & 0xFFFF, l = last & 0xFFFF;
    // The order was checked on the full addresses, so the low halves may still be reversed: the
    // range then runs over the top of the space. For 0xFFF0 to 0x1000F with a top of 0xFFFF, the
    // parts are 0xFFF0 to 0xFFFF and 0 to 0x000F, and count is 0x10 + 0x10 = 0x20.
    const bool wraps = f > l;
    uint32_t count = l - f + 1, hi = l;
    if (wraps) {
        if (CfgGetAvailAdrPlus(0x204, &hi) != 0 || hi < f) return kMemNotMapped;
        // The addresses are 16-bit: a larger space must not stretch the
        // count past the caller's buffer.
        hi = std::min(hi, 0xFFFFu);
        count = (hi - f + 1) + (l + 1);
    }
    // Bytes that are skipped as unreachable further down thus read as 0. A failed range check does
    // not end the read either; it only sets the result.
    std::memset(buffer, 0, count);
    ErrCode pending = 0;
    // A range over the top of the space is checked as its two parts.
    if (memChkRange(f, hi) != 0 || (wraps && memChkRange(0, l) != 0)) pending = kMemNotMapped;

    MapEntry area{}, lastArea{};
    uint16_t idx = memFindArea(f, &area);
    if (idx == kNoArea) {
        DbgSetErrAddr(f);
        return kMemNotMapped;
    }
    const uint16_t lidx = memFindArea(l, &lastArea);
    // A mirrored range from memFindArea can reach into the entry that holds the end address. The
    // first area is then cut just before that entry, but only if it still holds f afterwards.
    if (!wraps && lidx != kNoArea && lidx != idx && area.last >= lastArea.first &&
        lastArea.first > f)
        area.last = lastArea.first - 1;

    struct Segment {
        uint32_t first, last;
    };
    const Segment segs[2] = {{f, hi}, {0, l}};
    uint8_t* out = buffer;
    for (int s = 0; s < (wraps ? 2 : 1); ++s) {
        uint32_t cur = segs[s].first;
        const uint32_t segLast = segs[s].last;
        // The second part starts at address 0 and needs its own area; the first part uses the one
        // found above.
        if (s > 0 && (idx = memFindArea(cur, &area)) == kNoArea) {
            keep(pending, kMemNotMapped, cur);
            return pending;
        }
        for (;;) {
            const uint32_t unit = areaUnit(area);
            const uint16_t code = widthCode(unit);
            const uint32_t end = std::min(segLast, area.last);
            const int kind = memAccessKind(area, false);
            for (uint32_t pos = cur; pos <= end;) {
                const uint32_t n = end - pos + 1;
                uint8_t bounce[8] = {};
                bool useBounce = false;
                uint32_t take = 0, off = 0, reqAddr = pos, reqLen = 0;
                // The driver is asked for whole aligned units only. With unit 4 and 0x1003 to
                // 0x1010, the unit at 0x1000 is read into bounce for 1 byte, 12 bytes go straight
                // to the buffer from 0x1004, and the last byte comes from a bounced unit at
                // 0x1010.
                if (pos % unit) {
                    off = pos % unit;
                    take = std::min(unit - off, n);
                    useBounce = true;
                    reqAddr = pos - off;
                    reqLen = unit;
                } else {
                    take = std::min(n, kReadBlock);
                    if (take < unit) {
                        useBounce = true;
                        reqLen = unit;
                    } else {
                        take -= take % unit;
                        reqLen = take;
                    }
                }
                if (kind == 1) {
                    ExMemReq r{};
                    r.mode = 0;
                    r.acc_size = code;
                    r.addr = reqAddr | bankBits;
                    // Preset to the request address, so the error address below has a value even
                    // if the driver does not set one.
                    r.addr2 = r.addr;
                    r.number = reqLen;
                    r.data = useBounce ? static_cast<void*>(bounce) : out;
                    const int32_t rc = memReadReq(&r, unit);
                    // The codes for a running target and a bad condition are remembered and the
                    // loop goes on with the next piece. kDrvTimerRunning is passed over without an
                    // error, and any other code ends the read at once.
                    if (rc == 0) {
                        if (useBounce) std::memcpy(out, bounce + off, take);
                    } else if (rc == kDrvRunning) {
                        keep(pending, kMemRunning, pos);
                    } else if (rc == kDrvBadCondition) {
                        keep(pending, CrnChkRun() == -1 ? kMemNotMapped : kMemRunning, pos);
                    } else if (rc != kDrvTimerRunning) {
                        keep(pending, kMemNotMapped, r.addr2);
                        return pending;
                    }
                } else if (kind == 2) {
                    // The RAM monitor gets the exact bytes and writes them directly to the output,
                    // so the rounding to units and the bounce buffer don't apply here.
                    CfgRrmReq q{0, pos | rrmBank, take, reinterpret_cast<uintptr_t>(out), 0};
                    if (CfgRrmRead(&q) != 0) {
                        keep(pending, kMemNotMapped, pos);
                        return pending;
                    }
                } else {
                    // No access in this run state: the bytes stay 0 and the read goes on behind
                    // them.
                    keep(pending, kMemNotMapped, pos);
                }
                out += take, pos += take;
            }
            // Leaves before the next lookup, so a missing entry behind the end of the range is no
            // error.
            if (end >= segLast) break;
            cur = end + 1;
            if (memFindArea(cur, &area) == kNoArea) {
                keep(pending, kMemNotMapped, cur);
                return pending;
            }
        }
    }
    return pending;
}

MVX_API ErrCode MemGetValue2(uint32_t first, uint32_t last, uint8_t* buffer) {
    // MemGetValue ignores its mode argument, so the 1 makes no difference to the result.
    KLOG_API();
    return MemGetValue(first, last, 1, buffer);
}

MVX_API ErrCode MemSetValueBin(uint32_t address, uint16_t size, uint16_t count, void* data) {
    KLOG_API();
    const uint32_t lastBank = address + uint32_t(count) - 1;
    const uint32_t bankBits = (banked(address) || banked(lastBank)) ? (lastBank & 0xFF0000) : 0;
    const uint32_t a = address & 0xFFFF;
    if (size != 1 && size != 2 && size != 4) return kMemBadCondition;
    if (!data) return kMemBadCondition;
    const uint32_t len = uint32_t(count) * size;
    const uint32_t end = a + len - 1;
    if (len == 0) return kMemBadCondition;
    if (ErrCode rc = memChkRange(a, end)) return rc;

    struct Piece {
        uint32_t first, last;
    };
    // All areas of the range are looked up and checked before the first write, so a refused area
    // anywhere in it leaves the target unchanged. The error address is then the start of the
    // range, not the refused area.
    std::vector<Piece> pieces;
    for (uint32_t cur = a; cur <= end;) {
        MapEntry e{};
        if (memFindArea(cur, &e) == kNoArea) {
            DbgSetErrAddr(a);
            return kMemNotMapped;
        }
        const int k = memAccessKind(e, true);
        if (k != 1 && k != 2) {
            DbgSetErrAddr(a);
            return k == 4 ? kDrvRunning : kMemNotMapped;
        }
        const uint32_t last = std::min(end, e.last);
        pieces.push_back({std::max(cur, e.first), last});
        // At the top of the 32-bit range last + 1 would become 0 and the loop would start over.
        if (last >= 0xFFFFFFFFu) break;
        cur = last + 1;
    }
    uint16_t verify = 0;
    CrnGetVerify(&verify);
    ExMemReq r{};
    r.mode = g_dmmWrite ? 2 : 0;
    r.verify = verify;
    // Width code 0 is a unit of one byte, so size shapes only the length and not the access width.
    r.acc_size = 0;
    auto* src = static_cast<uint8_t*>(data);
    for (const Piece& p : pieces) {
        for (uint32_t pos = p.first; pos <= p.last;) {
            const uint32_t n = std::min(p.last - pos + 1, kWriteBlock);
            r.addr = pos | bankBits;
            // The source offset follows from the target address, which keeps data and address in
            // step across pieces and blocks.
            r.data = src + (pos - a);
            const int32_t rc = memUnitWrite(&r, n);
            if (rc == kDrvVerify) DbgSetErrAddr(r.addr2);
            // The driver's code is returned as it is. Pieces written before the failure stay
            // written.
            if (rc) return ErrCode(rc);
            pos += n;
        }
    }
    return 0;
}

// Turns hex words separated by blanks or tabs into little-endian items of size bytes: "12 3456"
// with size 2 gives the bytes 12 00 56 34 and a count of 2. Nothing is written until the whole
// text has been parsed.
MVX_API ErrCode MemSetValue(uint32_t address, uint16_t size, const char* text) {
    KLOG_API();
    const char* p = text ? text : "";
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (blank(*p))
        ++p;
    // Null or blank text gets its own code, and before the run state and size are looked at.
    if (!*p) return kMemNoCondition;
    if (CrnChkRun() != -1) return kMemRunning;
    if (size != 1 && size != 2 && size != 4) return kMemBadCondition;
    std::vector<uint8_t> bytes;
    uint32_t tokens = 0;
    try {
        while (*p) {
            uint32_t v = 0;
            for (; *p && !blank(*p); ++p) {
                const char c = *p;
                uint32_t d;
                if (c >= '0' && c <= '9')
                    d = uint32_t(c - '0');
                else if (c >= 'A' && c <= 'F')
                    d = uint32_t(c - 'A' + 10);
                else if (c >= 'a' && c <= 'f')
                    d = uint32_t(c - 'a' + 10);
                else
                    return kMemBadCondition;
                // Digits beyond the item size are dropped from the top: "12345" with size 1 stores
                // 0x45.
                v = v << 4 | d;
            }
            for (uint32_t b = 0; b < size; ++b)
                bytes.push_back(uint8_t(v >> (8 * b)));
            ++tokens;
            while (blank(*p))
                ++p;
        }
    } catch (...) {
        // Growing the vector can throw, and the exception must not leave the API call.
        return kMemNoMemory;
    }
    // MemSetValueBin takes a 16-bit count, so more items would be cut off by the cast below.
    if (tokens > 0xFFFF) return kMemBadCondition;
    return MemSetValueBin(address, size, uint16_t(tokens), bytes.data());
}

// Writes one code byte per address, so out must hold l - f + 1 bytes. An unmapped first address
// fails the call, while a gap met later fills the rest with 0.
MVX_API ErrCode MemGetMapInfo(uint32_t first, uint32_t last, uint8_t* out) {
    KLOG_API();
    if ((last & 0xFFFF) < (first & 0xFFFF) || !out) return kMemBadCondition;
    const uint32_t f = first & 0xFFFF, l = last & 0xFFFF;
    MapEntry e{};
    if (memFindArea(f, &e) == kNoArea) return kMemBadCondition;
    uint32_t cur = f;
    for (;;) {
        const uint8_t code = memAreaInfoCode(e);
        const uint32_t end = std::min(l, e.last);
        for (; cur <= end; ++cur)
            out[cur - f] = code;
        if (cur > l) break;
        if (memFindArea(cur, &e) == kNoArea) {
            for (; cur <= l; ++cur)
                out[cur - f] = 0;
            break;
        }
    }
    return 0;
}

namespace {
// Gives 0 for access through the driver, 0x10 through the RAM monitor and 1 for none. Protected
// areas count as not accessible whatever the run state.
uint8_t rwCode(const MapEntry& e) {
    if (memAreaInfoCode(e) == 0 || (e.mapFlags & kMapProtect)) return 1;
    const int k = memAccessKind(e, false);
    return k == 1 ? 0 : (k == 2 || k == 3) ? 0x10 : 1;
}

// One pass of MemGetRwInfo over [f, l].
bool rwPass(uint32_t f, uint32_t l, uint8_t* out) {
    MapEntry e{}, le{};
    const uint16_t idx = memFindArea(f, &e);
    if (idx == kNoArea) return false;
    const uint16_t lidx = memFindArea(l, &le);
    // The same cut as in MemGetValue, for a mirrored range that reaches into the entry of the end
    // address.
    if (lidx != kNoArea && lidx != idx && le.first <= e.last && le.first > f) e.last = le.first - 1;
    uint32_t cur = f;
    for (;;) {
        const uint8_t code = rwCode(e);
        const uint32_t end = std::min(l, e.last);
        for (; cur <= end; ++cur)
            out[cur - f] = code;
        if (cur > l || cur == 0) break;
        // From the first gap on, the rest of the range is marked 1, not accessible, without
        // looking for later entries.
        if (memFindArea(cur, &e) == kNoArea) {
            for (; cur <= l; ++cur)
                out[cur - f] = 1;
            break;
        }
    }
    return true;
}
} // namespace

MVX_API ErrCode MemGetRwInfo(uint32_t first, uint32_t last, uint8_t* out) {
    KLOG_API();
    if (first > last || !out) return kMemBadCondition;
    // Bank bits are kept only when both ends are banked. Otherwise both are cut to 16 bits, which
    // can put last below first and leads to the split below.
    if (!(banked(first) && banked(last))) first &= 0xFFFF, last &= 0xFFFF;
    if (!memSelectBank(&first, &last, nullptr)) return kMemBadCondition;
    if (last < first) {
        if (!rwPass(first, 0xFFFF, out)) return kMemBadCondition;
        // The second part continues in out right behind the first: for 0xFFF0 to 0x000F the first
        // pass fills 16 bytes and this one starts at out + 0x10.
        if (!rwPass(0, last, out + (0x10000 - first))) return kMemBadCondition;
        return 0;
    }
    return rwPass(first, last, out) ? 0 : kMemBadCondition;
}

MVX_API ErrCode MemGetRRM(uint16_t mode, uint32_t address, uint32_t count, uintptr_t data,
                          uintptr_t state) {
    KLOG_API();
    if (!data || !state) return kMemBadCondition;
    CfgRrmReq q{mode, address, count, data, state};
    return ErrCode(CfgRrmRead(&q));
}

MVX_API ErrCode MemGetCCM(uint16_t mode, uint32_t a, uint32_t b, uintptr_t data, uintptr_t state) {
    KLOG_API();
    if (!data || !state) return kMemBadCondition;
    return ErrCode(KLOG_DRV("ex_ccmread()", call_ex_ccmread(mode, a, b, data, state)));
}

// A null pointer switches MemSetValueBin back to mode 0. The setting matters only while the target
// is not stopped, since memWriteReq forces mode 0 on a stopped one.
MVX_API void* MemDMMWrite(void* pointer) {
    g_dmmWrite = pointer;
    return pointer;
}
