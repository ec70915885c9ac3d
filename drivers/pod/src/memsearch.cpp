// Search and compare over the memory part's read path, and the mask-option
// items.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"

#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Searches memory for a pattern, compares two ranges and applies a list of mask-option items.
// Search and compare copy the request, check it, let pod_mem_check pass the ranges, read through
// pod_mem_read and compare unit by unit. Their results go back into the caller's request at the
// end. Neither one stops the program, so mode only selects the check flags. The mask-option
// operation shares none of this and works on its own packed list.
int unitOf(uint16_t dataSize) {
    return dataSize == 0 ? 1 : dataSize == 1 ? 2 : dataSize == 2 ? 4 : 0;
}

// A program running in mode 0 also rules out kinds 6, 32, 16 and 17; otherwise 0x01 refuses just
// kind 4 beyond what is always refused.
uint8_t readFlags(uint8_t mode) {
    return mode == 0 && (pod_run_state(1) & 1) && (pod_run_state(0) & 1) ? 0x0B : 0x01;
}

// The lowest address is the lowest byte: 0x34, 0x12 gives 0x1234.
uint32_t unitAt(const uint8_t* p, int unit) {
    uint32_t v = 0;
    for (int i = 0; i < unit; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

} // namespace

int32_t pod_op_memsearch(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMemReq r;
    std::memcpy(&r, reinterpret_cast<const void*>(c.a[0]), sizeof r);
    const int unit = unitOf(r.acc_size);
    if (r.mode > 1 || !unit || r.number == 0 || r.count == 0) return kDrvBadCondition;
    const uint32_t plen = uint32_t(r.count) * uint32_t(unit);
    if (plen > 64) return kDrvSearchTooLarge;
    if (plen > r.number) return kDrvSearchBeyond;
    if (r.direction > 1) return kDrvBadCondition;
    uint32_t fail = 0;
    if (const int32_t rc = pod_mem_check(r.addr, r.addr + r.number - 1, readFlags(r.mode), &fail)) {
        r.addr2 = fail;
        std::memcpy(reinterpret_cast<void*>(c.a[0]), &r, sizeof r);
        return rc;
    }
    // Drops an incomplete unit at the end: 7 bytes in units of 2 leave 6. plen is a whole number
    // of units no longer than the range, so len never falls below it.
    const uint32_t len = r.number / uint32_t(unit) * uint32_t(unit);
    std::vector<uint8_t> mem(len);
    if (const int32_t rc = pod_mem_read(r.addr, len, mem.data())) return rc;
    const auto* pat = static_cast<const uint8_t*>(r.data);
    const uint32_t tries = len >= plen ? len - plen + 1 : 0;
    r.result = 1;
    // A backward search starts at the last position where the pattern still fits.
    uint32_t pos = r.direction ? len - plen : 0;
    // Moves by one byte, not by one unit, so matches at odd offsets are found too. Adding
    // uint32_t(-1) wraps and so steps back by one.
    for (uint32_t t = 0; t < tries; ++t, pos += r.direction ? uint32_t(-1) : 1u) {
        bool match = true;
        for (uint32_t i = 0; i < r.count && match; ++i)
            match = unitAt(mem.data() + pos + i * uint32_t(unit), unit) ==
                    unitAt(pat + i * uint32_t(unit), unit);
        if (match) {
            r.result = 0;
            break;
        }
    }
    // Without a match pos has moved one past the last try, so addr2 is one beyond the last forward
    // position, or addr - 1 when searching backward.
    r.addr2 = r.addr + pos;
    // A backward hit reports its last unit: three 2-byte units found at 0x2000 give 0x2004.
    if (r.result == 0 && r.direction) r.addr2 += (uint32_t(r.count) - 1) * uint32_t(unit);
    std::memcpy(reinterpret_cast<void*>(c.a[0]), &r, sizeof r);
    return 0;
}

int32_t pod_op_memcompare(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMemReq r;
    std::memcpy(&r, reinterpret_cast<const void*>(c.a[0]), sizeof r);
    const int unit = unitOf(r.acc_size);
    if (r.mode > 1 || !unit || r.number == 0 || r.number > 0x7FFFFFFF) return kDrvBadCondition;
    // count enters as the room for records and leaves as the number stored. 64 records of 16 bytes
    // take 1024 bytes, 85 of 12 take 1020.
    if (r.count > (unit == 4 ? 64 : 85)) return kDrvBadCondition;
    uint32_t fail = 0;
    const uint8_t flags = readFlags(r.mode);
    if (const int32_t rc = pod_mem_check(r.addr, r.addr + r.number - 1, flags, &fail)) return rc;
    if (const int32_t rc = pod_mem_check(r.addr2, r.addr2 + r.number - 1, flags, &fail)) return rc;
    const uint32_t len = r.number / uint32_t(unit) * uint32_t(unit);
    const size_t recSize = unit == 4 ? 16 : 12;
    auto* out = static_cast<uint8_t*>(r.data);
    uint16_t stored = 0;
    std::vector<uint8_t> a(4096), b(4096);
    r.result = 0;
    // 4096 is a multiple of every unit size, so no unit straddles two pieces.
    for (uint32_t done = 0; done < len && r.result != 3; done += 4096) {
        const uint32_t k = std::min(len - done, 4096u);
        if (const int32_t rc = pod_mem_read(r.addr + done, k, a.data())) return rc;
        if (const int32_t rc = pod_mem_read(r.addr2 + done, k, b.data())) return rc;
        for (uint32_t i = 0; i < k; i += uint32_t(unit)) {
            const uint32_t va = unitAt(a.data() + i, unit), vb = unitAt(b.data() + i, unit);
            if (va == vb) continue;
            // One more difference than there is room for gives result 3, with number set to its
            // offset. With a count of 0 the first difference already ends here. The result also
            // stops the outer loop.
            if (stored == r.count) {
                r.result = 3;
                r.number = done + i;
                break;
            }
            // A record is both addresses followed by both values. Units of 1 and 2 bytes store
            // 16-bit values, which makes 12 bytes instead of 16.
            uint8_t rec[16] = {};
            const uint32_t aa = r.addr + done + i, ab = r.addr2 + done + i;
            std::memcpy(rec, &aa, 4);
            std::memcpy(rec + 4, &ab, 4);
            if (unit == 4) {
                std::memcpy(rec + 8, &va, 4);
                std::memcpy(rec + 12, &vb, 4);
            } else {
                const uint16_t wa = uint16_t(va), wb = uint16_t(vb);
                std::memcpy(rec + 8, &wa, 2);
                std::memcpy(rec + 10, &wb, 2);
            }
            std::memcpy(out + recSize * stored++, rec, recSize);
        }
    }
    if (r.result != 3) r.result = stored ? 1 : 0;
    r.count = stored;
    std::memcpy(reinterpret_cast<void*>(c.a[0]), &r, sizeof r);
    return 0;
}

int32_t pod_op_maskopt2(const FrameCall& c) {
    if (pod_run_state(1) & 1) return kDrvRunning;
    if (uint16_t(c.a[0]) != 0 || !c.a[1]) return kDrvBadCondition;
    const auto* list = reinterpret_cast<const uint8_t*>(c.a[1]);
    uint16_t n = 0;
    const uint8_t* items = nullptr;
    // The list is a 16-bit count directly followed by the item pointer, which is therefore
    // unaligned and copied out.
    std::memcpy(&n, list, 2);
    std::memcpy(&items, list + 2, sizeof items);
    if (n && !items) return kDrvBadCondition;
    // All types are checked before the first item is applied, so a bad one leaves nothing half
    // done.
    for (uint16_t i = 0; i < n; ++i)
        if (items[13 * i] < 1 || items[13 * i] > 3) return kDrvBadCondition;
    for (uint16_t i = 0; i < n; ++i) {
        // An item is 13 bytes: the type and three unaligned 32-bit values.
        const uint8_t* it = items + 13 * i;
        uint32_t first, second, third;
        std::memcpy(&first, it + 1, 4);
        std::memcpy(&second, it + 5, 4);
        std::memcpy(&third, it + 9, 4);
        if (it[0] == 1) pod_write_masked(first, third, second);
        // Scales second by 256/6600 with rounding: 3300 gives 128. The bound keeps the level
        // within a byte, as 6587 still gives 255 while 6588 would give 256.
        if (it[0] == 3 && first == 0 && second < 6588)
            pod_set_level(uint8_t((second * 256 + 3300) / 6600));
    }
    pod_flush();
    return 0;
}
