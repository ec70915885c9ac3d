// Memory fill, copy, search and compare: whole operations handed to the
// driver where the map allows it, else done by the kernel's own reads and
// writes; all in blocks, interruptible between them.
#include "mem_access.h"

#include "cfg_target.h"
#include "crn_position.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "err_text.h"
#include "log.h"
#include "map_list.h"

#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Unit of work between two interrupt polls in search, compare and the driver's copy; also the size
// of the fill buffer when the target is no flash device.
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kCopyStep = 2048;
// Room for the pattern repeated past its own length. The driver path of a fill starts at a phase
// of at most 63 and reads at most 64 bytes from there, 127 in all, so it stays inside the image.
constexpr size_t kImage = 144;
// What a block loop answers when the user interrupted it.
constexpr int32_t kInterrupted = -1;

bool stopped() {
    return CrnChkRun() == -1;
}

// The result of CrnGetVerify is not looked at: the flag is 0 unless the call stores something
// else.
uint16_t verifyFlag() {
    uint16_t v = 0;
    CrnGetVerify(&v);
    return v;
}

// The areas that overlap [first, last] in address order; false when an
// address of the range lies in no area.
bool areasOf(uint32_t first, uint32_t last, std::vector<MapEntry>* out) {
    // The end test stands before the step to e.last + 1, so an area that ends at 0xFFFFFFFF
    // finishes the walk instead of wrapping to 0. On false, the list still holds the areas found
    // before the gap.
    for (uint32_t cur = first;;) {
        MapEntry e{};
        if (memFindArea(cur, &e) == kNoArea) return false;
        out->push_back(e);
        if (e.last >= last) return true;
        cur = e.last + 1;
    }
}

// ---- Fill ----

struct Fill {
    // bankBits is ORed into each address given to the driver, while the loops count in plain
    // addresses.
    uint32_t first, bankBits, len;
    uint8_t image[kImage];
    // Index of the pattern byte due next. It is carried from block to block and from area to area,
    // so the pattern runs on without a break.
    uint32_t phase = 0;
    std::vector<uint8_t> work;
};

// Merges n pattern bytes at addr into the unit that holds them.
int32_t fillMerge(Fill& f, uint32_t addr, uint32_t n, uint32_t unit) {
    // The unit is read, changed and written back whole, so the neighbours of the n bytes keep
    // their values. The bytes must lie in one unit of at most 8. With unit 4, addr 0x1002 and n 2,
    // the unit at 0x1000 is read and its bytes 2 and 3 are replaced.
    uint8_t bounce[8] = {};
    const uint32_t base = addr - addr % unit;
    ExMemReq r{};
    r.mode = 0;
    r.acc_size = memWidthCode(unit);
    r.addr = base | f.bankBits;
    r.number = unit;
    r.data = bounce;
    if (int32_t rc = memReadReq(&r, unit)) {
        // A failed read reports the address asked for, a failed write further down the address the
        // driver left in addr2.
        if (rc == kDrvVerify) DbgSetErrAddr(addr);
        return rc;
    }
    for (uint32_t i = 0; i < n; ++i)
        bounce[addr - base + i] = f.image[(f.phase + i) % f.len];
    r.count = 1;
    r.verify = verifyFlag();
    const int32_t rc = memWriteReq(&r, unit);
    if (rc == kDrvVerify) DbgSetErrAddr(r.addr2);
    // The phase moves only after a successful write, so it matches what the target holds.
    if (rc == 0) f.phase = (f.phase + n) % f.len;
    return rc;
}

// Fills [pos, end] of one area; kInterrupted when the user interrupted.
int32_t fillArea(Fill& f, const MapEntry& e, uint32_t pos, uint32_t end, bool head) {
    const uint32_t unit = memAreaUnit(e);
    // The driver counts the pattern in whole units, so its length is doubled until it is a
    // multiple of the unit: 3 bytes with unit 4 go 3, 6, 12, which makes 3 units.
    uint32_t period = f.len;
    while (period % unit)
        period *= 2;
    // On the slow path the kernel lays out every byte of the block itself and writes it through
    // memWriteReq; otherwise the driver gets one period and does the fill. A 33-byte pattern with
    // unit 2 has period 66, over the 64 the image allows for, and so goes the slow way.
    const bool slow = ((e.memType & kMapTypeIrom) && (f.len > 1 || CfgIsFlashDev())) ||
                      (e.memClass & 0x80) || period > 64;
    // Only the first area of a range can begin inside a unit by the caller's choice. With unit 4
    // and pos 0x1003 one byte is merged and the loop starts at 0x1004; the minimum covers a range
    // that ends within that same unit.
    if (head && pos % unit) {
        const uint32_t n = std::min(unit - pos % unit, end - pos + 1);
        if (int32_t rc = fillMerge(f, pos, n, unit)) return rc;
        pos += n;
        // pos is 0 when the merge reached the top address and the sum wrapped; there is nothing
        // left to fill then.
        if (pos == 0 || pos > end) return 0;
    }
    // Blocks must be whole units, so the buffer size is rounded down to one. The same limit holds
    // on the fast path, where it sets how often the user can interrupt.
    const uint32_t maxBlock = uint32_t(f.work.size()) / unit * unit;
    while (end - pos + 1 >= unit) {
        if (memPollInterrupt()) return kInterrupted;
        const uint32_t block = std::min((end - pos + 1) / unit * unit, maxBlock);
        ExMemReq r{};
        r.mode = 1;
        r.acc_size = memWidthCode(unit);
        r.addr = pos | f.bankBits;
        r.number = block;
        r.verify = verifyFlag();
        int32_t rc = 0;
        // In both branches number is the block in bytes, but count differs: here it covers all
        // units of the block, in the other branch just one period of the pattern, or less if the
        // block is shorter.
        if (slow) {
            for (uint32_t i = 0; i < block; ++i)
                f.work[i] = f.image[(f.phase + i) % f.len];
            r.data = f.work.data();
            r.count = uint16_t(block / unit);
            rc = memWriteReq(&r, unit);
        } else {
            // Starting inside the image at the phase gives the driver a rotated pattern without
            // copying: phase 2 of a 3-byte pattern is sent as bytes 2, 0, 1.
            r.data = f.image + f.phase;
            r.count = uint16_t(std::min(period, block) / unit);
            rc = KLOG_DRV("ex_memfill()", call_ex_memfill(&r));
        }
        if (rc == kDrvVerify) DbgSetErrAddr(r.addr2);
        if (rc) return rc;
        // A block need not hold a whole number of patterns: after 1024 bytes of a 3-byte pattern
        // the next block begins with byte 1.
        f.phase = (f.phase + block) % f.len;
        pos += block;
        if (pos == 0) return 0;
    }
    // What is left is shorter than a unit and is merged, so that the bytes after end survive.
    if (pos <= end) return fillMerge(f, pos, end - pos + 1, unit);
    return 0;
}

// ---- Search ----

// Whether the pattern stands at p: from the block while it holds the
// pattern, else read from the target (a failed read is no match).
bool matchAt(uint32_t p, const uint8_t* block, uint32_t blockFirst, uint32_t blockLast,
             const uint8_t* pat, uint16_t len) {
    // The first byte settles most positions cheaply; p must lie within the block.
    if (block[p - blockFirst] != pat[0]) return false;
    if (len == 1) return true;
    // The sum is taken in 64 bits so that a pattern near the top address cannot wrap and seem to
    // fit. With a block ending at 0x13FF, 4 bytes at 0x13FE would end at 0x1401 and are read
    // afresh below.
    if (uint64_t(p) + len - 1 <= blockLast)
        return std::memcmp(block + (p - blockFirst), pat, len) == 0;
    std::vector<uint8_t> here(len);
    if (MemGetValue(p, p + len - 1, 0, here.data()) != 0) return false;
    return std::memcmp(here.data(), pat, len) == 0;
}

// Areas of these three classes are stepped over by both search directions, without an error.
bool searchable(const MapEntry& e) {
    return e.memClass != 0 && e.memClass != 0x200 && e.memClass != 0x400;
}

ErrCode driverSearch(uint32_t first, uint32_t lastStart, bool down, uint16_t len,
                     const uint8_t* pat, uint32_t* found) {
    ExMemReq r{};
    r.mode = 1;
    r.addr = first;
    // The driver is told the number of possible start addresses, not the bytes of the range: for
    // 0x100 to 0x1FF and a 4-byte pattern lastStart is 0x1FC and the number 0xFD.
    r.number = lastStart - first + 1;
    r.acc_size = 0;
    r.data = const_cast<uint8_t*>(pat);
    r.count = len;
    r.direction = down ? 1 : 0;
    const int32_t rc = KLOG_DRV("ex_memsearch()", call_ex_memsearch(&r));
    if (rc) return ErrCode(rc);
    // A result of 0 means found, with the place in addr2. Like the kernel's own searches this one
    // answers kMemDiffers for a match and 0 for none.
    if (r.result != 0) return 0;
    *found = r.addr2;
    return kMemDiffers;
}

ErrCode searchUp(uint32_t first, uint32_t lastStart, uint16_t len, const uint8_t* pat,
                 uint32_t* found) {
    std::vector<uint8_t> block(kBlock);
    for (uint32_t cur = first; cur <= lastStart;) {
        MapEntry e{};
        if (memFindArea(cur, &e) == kNoArea) return 0;
        if (!searchable(e)) {
            // Leaving here when the area reaches the last start also keeps e.last + 1 from
            // wrapping.
            if (e.last >= lastStart) return 0;
            cur = e.last + 1;
            continue;
        }
        // Reading goes len - 1 bytes past the last start, where the area allows it, so a match at
        // the very end can be compared from the block. The inner loop still tries no start beyond
        // lastStart.
        const uint32_t areaEnd = std::min(e.last, lastStart + len - 1);
        while (cur <= lastStart && cur <= areaEnd) {
            // An interrupted search answers 0, the same as no match.
            if (memPollInterrupt()) return 0;
            const uint32_t be = std::min(areaEnd, cur + (kBlock - 1));
            if (ErrCode rc = MemGetValue(cur, be, 0, block.data())) return rc;
            for (uint32_t p = cur; p <= be && p <= lastStart; ++p)
                if (matchAt(p, block.data(), cur, be, pat, len)) {
                    *found = p;
                    return kMemDiffers;
                }
            if (be == 0xFFFFFFFFu) return 0;
            cur = be + 1;
        }
    }
    return 0;
}

ErrCode searchDown(uint32_t first, uint32_t lastStart, uint16_t len, const uint8_t* pat,
                   uint32_t* found) {
    std::vector<uint8_t> block(kBlock);
    // cur is the highest start address not yet tried. The blocks go downwards, each one ending at
    // cur.
    for (uint32_t cur = lastStart;;) {
        MapEntry e{};
        if (memFindArea(cur, &e) == kNoArea) return 0;
        if (searchable(e)) {
            const uint32_t areaFirst = std::max(e.first, first);
            for (;;) {
                if (memPollInterrupt()) return 0;
                // Comparing the distance avoids going below the area. From cur 0x17FF with
                // areaFirst 0x1000 the first block is 0x1400 to 0x17FF; then 0x3FF is left, under
                // kBlock, and the block starts at 0x1000.
                const uint32_t bs = cur - areaFirst >= kBlock ? cur - (kBlock - 1) : areaFirst;
                if (ErrCode rc = MemGetValue(bs, cur, 0, block.data())) return rc;
                // The order is from high to low, so the highest match wins. The test before the
                // decrement ends the loop properly even when bs is 0.
                for (uint32_t p = cur + 1; p-- > bs;)
                    if (matchAt(p, block.data(), bs, cur, pat, len)) {
                        *found = p;
                        return kMemDiffers;
                    }
                if (bs == areaFirst) break;
                cur = bs - 1;
            }
        }
        // The check for 0 must come before the step down, which would wrap to the top address.
        if (e.first <= first || e.first == 0) return 0;
        cur = e.first - 1;
    }
}

// ---- Compare ----

// The bytes from pos to last, at most MOST (counted in 64 bits: a range
// from 0 to the top address holds 2^32).
uint32_t spanTo(uint32_t pos, uint32_t last, uint32_t most) {
    return uint32_t(std::min<uint64_t>(uint64_t(last) - pos + 1, most));
}

// Reads n bytes at both addresses: 0, kMemBadSource (the first failed),
// kMemBadDest (the second) or kMemBadBoth.
ErrCode readPair(uint32_t a, uint32_t b, uint32_t n, uint8_t* x, uint8_t* y) {
    // Both reads are made even if the first fails, since the answer tells one bad side from two.
    // The error code of the read itself is dropped.
    const bool fa = MemGetValue(a, a + n - 1, 0, x) != 0;
    const bool fb = MemGetValue(b, b + n - 1, 0, y) != 0;
    return fa && fb ? kMemBadBoth : fa ? kMemBadSource : fb ? kMemBadDest : 0;
}

// The areas after the first of a range handed to the driver: one access
// size (else sizeErr) and read kind 1 (else kindErr).
ErrCode furtherAreas(const std::vector<MapEntry>& areas, uint32_t unit, ErrCode kindErr,
                     ErrCode sizeErr) {
    // Starts at 1 because the caller has already tested the first area and answers for it with
    // codes of its own.
    for (size_t i = 1; i < areas.size(); ++i) {
        if (memAreaUnit(areas[i]) != unit) return sizeErr;
        if (memAccessKind(areas[i], false) != 1) return kindErr;
    }
    return 0;
}

ErrCode driverCompare(uint32_t* first, uint32_t last, uint32_t* second, uint8_t* b1, uint8_t* b2) {
    // Bank selection works on copies; the caller's two addresses change only when a difference is
    // found.
    uint32_t f = *first, l = last, s = *second;
    if (!memSelectBank(&f, &l, &s)) return kMemBadCondition;
    if (!stopped()) return kMemRunning;
    if (l < f) {
        DbgSetErrAddr(f);
        return kMemNotMapped;
    }
    const uint32_t len = l - f + 1, sl = s + len - 1;
    if (ErrCode rc = memChkRange(f, l)) return rc;
    if (ErrCode rc = memChkRange(s, sl)) return rc;
    std::vector<MapEntry> src, dst;
    // The source is checked in full before the destination, so with faults on both sides the
    // source's code is the one returned. Unlike in MemCopy, misaligned or mixed areas are refused
    // here, with no slower path to fall back on.
    if (!areasOf(f, l, &src) || memAccessKind(src[0], false) != 1) return kMemBadSource;
    const uint32_t unit = memAreaUnit(src[0]);
    if (f % unit) return kMemFirstAlign;
    if (len % unit) return kMemLengthAlign;
    if (ErrCode rc = furtherAreas(src, unit, kMemBadSource, kMemFirstSizes)) return rc;
    if (!areasOf(s, sl, &dst) || memAccessKind(dst[0], false) != 1) return kMemBadDest;
    if (memAreaUnit(dst[0]) != unit) return kMemSizesDiffer;
    if (s % unit) return kMemSecondAlign;
    if (ErrCode rc = furtherAreas(dst, unit, kMemBadDest, kMemSecondSizes)) return rc;
    ExCmpRec8 rec{};
    ExMemReq r{};
    r.mode = 0;
    r.addr = f;
    r.addr2 = s;
    r.number = len;
    r.acc_size = memWidthCode(unit);
    // One record is asked for, since rec has room for one; the compare therefore yields only the
    // first difference.
    r.count = 1;
    r.data = &rec;
    LogPrint("\t*** call ex_memcompare(addr=0x%x, number(size)=0x%x, data=0x%x, count =0x%x)", f,
             len, unsigned(reinterpret_cast<uintptr_t>(&rec)), 1u);
    const int32_t rc = call_ex_memcompare(&r);
    LogPrint("\t ret=0x%x\n", rc);
    if (rc == kDrvRunning || rc == kDrvTimerRunning) return kMemRunning;
    if (rc) return ErrCode(rc);
    if (r.result != 1 && r.result != 3) return 0;
    // The first byte of each value; the values follow the two addresses.
    const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
    // Units of 1 and 2 both take 2 bytes per value in the record. The second value thus starts at
    // offset 10 for those, at 12 for unit 4 and at 16 for unit 8.
    const uint32_t valueSize = unit <= 2 ? 2 : unit;
    std::memcpy(first, raw, 4);
    std::memcpy(second, raw + 4, 4);
    if (b1) *b1 = raw[8];
    if (b2) *b2 = raw[8 + valueSize];
    return kMemDiffers;
}

} // namespace

MVX_API ErrCode MemFill(uint32_t first, uint32_t last, uint16_t length, const uint8_t* pattern) {
    KLOG_API();
    Fill f{};
    // Must be taken before the mask is applied, which may strip the bank. The bank of last serves
    // the whole range: 0x12FFFF gives 0x120000.
    f.bankBits = memBanked(first) || memBanked(last) ? last & 0xFF0000 : 0;
    const uint32_t mask = memAdrMask();
    first &= mask, last &= mask;
    if (!stopped()) return kMemRunning;
    if (ErrCode rc = memChkRange(first, last)) return rc;
    if (length == 0 || length > 64 || !pattern) return kMemBadCondition;
    try {
        // A failed allocation is turned into an error code here, so the exception does not leave
        // the exported function.
        f.work.resize(CfgIsFlashDev() ? 0x7000 : kBlock);
    } catch (const std::bad_alloc&) {
        return kMemNoMemory;
    }
    f.first = first;
    f.len = length;
    for (size_t i = 0; i < kImage; ++i)
        f.image[i] = pattern[i % length];
    std::vector<MapEntry> areas;
    // Every refusal reports the start of the range as the error address, not the spot that caused
    // it.
    const auto refuse = [&](ErrCode rc) {
        DbgSetErrAddr(first);
        return rc;
    };
    if (!areasOf(first, last, &areas)) return refuse(kMemNotMapped);
    // All areas are checked before the first byte is written, so a refused range stays as it was.
    for (const MapEntry& e : areas) {
        const int k = memAccessKind(e, true);
        if (k != 1) return refuse(k == 4 ? kDrvRunning : kMemNotMapped);
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        const MapEntry& e = areas[i];
        const uint32_t pos = std::max(first, e.first), end = std::min(last, e.last);
        const int32_t rc = fillArea(f, e, pos, end, i == 0);
        // An interruption counts as success; the blocks written up to then stay.
        if (rc == kInterrupted) return 0;
        if (rc) return ErrCode(rc);
    }
    return 0;
}

MVX_API ErrCode MemCopy(uint32_t first, uint32_t last, uint32_t destination) {
    KLOG_API();
    const uint32_t destLast = destination + (last - first);
    const auto inside = [&](uint32_t a) { return a >= first && a <= last; };
    // Both ranges have the same length, so testing the two ends of the destination is enough.
    // Source 0x100 to 0x1FF with destination 0x180 is refused, as 0x180 lies inside.
    if (inside(destination) || inside(destLast)) return kDrvCopyOverlap;
    if (ErrCode rc = memChkRange(first, last)) return rc;
    if (ErrCode rc = memChkRange(destination, destLast)) return rc;
    if (!stopped()) return kMemRunning;
    const uint32_t len = last - first + 1;
    bool driver = !memBanked(first);
    uint32_t unit = 1;
    if (driver) {
        std::vector<MapEntry> src, dst;
        if (!areasOf(first, last, &src) || memAccessKind(src[0], false) != 1) return kMemBadSource;
        unit = memAreaUnit(src[0]);
        // A start or length that is no multiple of the unit is no error: it only sends the copy to
        // the kernel's own loop. The same goes for areas of different units, while a wrong access
        // kind is refused.
        driver = first % unit == 0 && len % unit == 0;
        for (size_t i = 1; driver && i < src.size(); ++i) {
            if (memAreaUnit(src[i]) != unit)
                driver = false;
            else if (memAccessKind(src[i], false) != 1)
                return kMemBadSource;
        }
        if (driver) {
            if (!areasOf(destination, destLast, &dst) || memAccessKind(dst[0], true) != 1)
                return kMemBadDest;
            const MapEntry& d = dst[0];
            // The driver copies only between equal units at aligned addresses. Flash in internal
            // ROM and areas with class bit 0x80 are written through MemSetValueBin instead.
            driver = memAreaUnit(d) == unit && destination % unit == 0 &&
                     !((d.memType & kMapTypeIrom) && CfgIsFlashDev()) && !(d.memClass & 0x80);
            for (size_t i = 1; driver && i < dst.size(); ++i) {
                if (memAreaUnit(dst[i]) != unit)
                    driver = false;
                else if (memAccessKind(dst[i], true) != 1)
                    return kMemBadDest;
            }
        }
    }
    if (driver) {
        ExMemReq r{};
        r.mode = 0;
        r.acc_size = memWidthCode(unit);
        r.verify = verifyFlag();
        r.addr = first;
        r.addr2 = destination;
        for (uint32_t left = len; left;) {
            const uint32_t n = std::min(left, kBlock);
            // Only full blocks poll, so a copy or a remainder under 1024 bytes runs through
            // without a check.
            if (n == kBlock && memPollInterrupt()) return 0;
            r.number = n;
            // Kept aside because the driver uses addr2 for its answer too, such as the address of
            // a verify error; the next block is counted from this copy.
            const uint32_t dest = r.addr2;
            const int32_t rc = KLOG_DRV("ex_memcopy()", call_ex_memcopy(&r));
            if (rc == kDrvVerify) DbgSetErrAddr(r.addr2);
            if (rc) return ErrCode(rc);
            r.addr += n;
            r.addr2 = dest + n;
            left -= n;
        }
        return 0;
    }
    std::vector<uint8_t> buf;
    try {
        buf.resize(kCopyStep);
    } catch (const std::bad_alloc&) {
        return kMemNoMemory;
    }
    for (uint32_t done = 0; done < len;) {
        if (memPollInterrupt()) return 0;
        const uint32_t n = std::min(len - done, kCopyStep);
        // Both calls can say kMemNotMapped, so it is translated to tell the caller which side was
        // at fault. Other codes pass unchanged.
        if (ErrCode rc = MemGetValue(first + done, first + done + n - 1, 0, buf.data()))
            return rc == kMemNotMapped ? kMemBadSource : rc;
        if (ErrCode rc = MemSetValueBin(destination + done, 1, uint16_t(n), buf.data()))
            return rc == kMemNotMapped ? kMemBadDest : rc;
        done += n;
    }
    return 0;
}

MVX_API ErrCode MemSrch(uint32_t* first, uint32_t* last, uint16_t direction, uint16_t length,
                        const uint8_t* pattern) {
    KLOG_API();
    if (!first || !last || !pattern) return kMemBadCondition;
    if (*last < *first) {
        DbgSetErrAddr(*first);
        return kMemNotMapped;
    }
    if (length == 0) return kMemBadCondition;
    // A pattern longer than the range cannot match, and both addresses stay as they are. This test
    // also keeps lastStart below from dropping under *first.
    if (uint64_t(*first) + length - 1 > *last) return 0;
    if (!stopped()) return kMemRunning;
    // Only 2 searches downwards; every other value searches upwards.
    const bool down = direction == 2;
    const uint32_t lastStart = *last - (length - 1u);
    uint32_t found = 0;
    ErrCode rc = 0;
    if (memBanked(*first))
        rc = driverSearch(*first, lastStart, down, length, pattern, &found);
    else if (down)
        rc = searchDown(*first, lastStart, length, pattern, &found);
    else
        rc = searchUp(*first, lastStart, length, pattern, &found);
    // A match going up is stored in *first, one going down in *last. Without a match, a downward
    // search sets *last to *first, while an upward one leaves both alone.
    if (rc == kMemDiffers)
        *(down ? last : first) = found;
    else if (rc == 0 && down)
        *last = *first;
    return rc;
}

MVX_API ErrCode MemCmpr(uint32_t* first, uint32_t last, uint32_t* second, uint8_t* byte1,
                        uint8_t* byte2) {
    KLOG_API();
    if (!first || !second) return kMemBadCondition;
    LogPrint("> Memcmpr(0x%x - 0x%x), (0x%x - )\n", *first, last, *second);
    MapEntry e{};
    if (memFindArea(*first, &e) != kNoArea && e.accSize == 1)
        return driverCompare(first, last, second, byte1, byte2);
    // The bank bits are saved before memSelectBank, which gets the addresses to change, and are
    // put back afterwards so that the reads use full addresses.
    const uint32_t bank1 = *first & 0xFF0000, bankL = last & 0xFF0000, bank2 = *second & 0xFF0000;
    uint32_t f = *first, l = last, s = *second;
    if (!memSelectBank(&f, &l, &s)) return kMemBadCondition;
    f |= bank1, l |= bankL, s |= bank2;
    if (l < f) {
        DbgSetErrAddr(f);
        return kMemNotMapped;
    }
    if (!stopped()) return kMemRunning;
    std::vector<uint8_t> x(kBlock), y(kBlock);
    for (uint32_t pos = f, pos2 = s;;) {
        if (memPollInterrupt()) return 0;
        // The first block is cut short so that later ones start on a multiple of 8: from 0x1003 it
        // takes 1021 bytes and the next starts at 0x1400.
        const uint32_t n = spanTo(pos, l, kBlock - (pos & 7));
        if (ErrCode rc = readPair(pos, pos2, n, x.data(), y.data())) return rc;
        for (uint32_t i = 0; i < n; ++i)
            if (x[i] != y[i]) {
                *first = pos + i;
                *second = pos2 + i;
                if (byte1) *byte1 = x[i];
                if (byte2) *byte2 = y[i];
                return kMemDiffers;
            }
        // The end is tested before advancing, in 64 bits, so a range up to the top address ends
        // here and pos does not wrap.
        if (uint64_t(l) - pos + 1 == n) return 0;
        pos += n, pos2 += n;
    }
}

MVX_API ErrCode MemCmprPlus(uint32_t* first, uint32_t last, uint32_t* second, uint32_t* count,
                            MemDiffRec* records) {
    KLOG_API();
    if (!first || !count || !second || !records) return kMemBadCondition;
    if (last < *first) {
        DbgSetErrAddr(*first);
        return kMemNotMapped;
    }
    if (!stopped()) return kMemRunning;
    std::vector<uint8_t> x(kBlock), y(kBlock);
    // On entry *count is the room in records, on return the number filled in.
    const uint32_t capacity = *count;
    *count = 0;
    do {
        if (memPollInterrupt()) return 0;
        const uint32_t n = spanTo(*first, last, kBlock);
        if (ErrCode rc = readPair(*first, *second, n, x.data(), y.data())) return rc;
        // The caller's addresses advance with every byte, so after an early return they show where
        // to go on.
        for (uint32_t i = 0; i < n; ++i, ++*first, ++*second) {
            if (x[i] == y[i]) continue;
            // Reached only by a difference that no longer fits. With room for 2 and differences at
            // 0x10, 0x20 and 0x30, the answer is kMemDiffers with *first at 0x30, ready for the
            // next call. A 0 means the end was reached or the user interrupted, not that the
            // ranges are equal; *count tells that.
            if (*count == capacity) return kMemDiffers;
            records[(*count)++] = MemDiffRec{*first, x[i], *second, y[i]};
        }
    } while (*first != 0 && *first <= last);
    return 0;
}
