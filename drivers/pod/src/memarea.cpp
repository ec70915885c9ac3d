// The memory part's view of the layout: IMS and IXS decoded, the bank
// layout value, and the classifier and range check built on them.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"

namespace {

// Holds the decoded memory layout shared by the memory operations and tells which kind of area an
// address lies in. pod_mem_decode and pod_mem_set_bank fill it, and pod_mem_refresh decodes again
// when the mirrors of IMS or IXS have changed. pod_mem_classify combines it with the area table,
// and pod_mem_check walks a range through the classifier before a transfer. A stale layout
// therefore affects both the check and the choice of access path.
PodMemLayout g_mem;

constexpr uint32_t kImsMirror = 0xE1FC0, kImsHigh = 0xE1FCC, kIxsMirror = 0xE1FD0;

} // namespace

PodMemLayout& pod_mem_layout() {
    return g_mem;
}

void pod_mem_decode(uint32_t ims, uint32_t ixs) {
    static const uint32_t kHs[8] = {0xFC00, 0xFC80, 0xFD00, 0xFD80, 0xFE00, 0, 0xFB00, 0xFB80};
    ims &= 0xFF;
    ixs &= 0xFF;
    g_mem.ims = ims;
    g_mem.ixs = ixs;
    g_mem.rom = (ims & 0xF) != 0;
    // An IMS of 0xCF gives 0xEFFF. With a low nibble of 0 the value wraps, so romEnd counts only
    // while rom is set.
    g_mem.romEnd = (ims & 0xF) * 0x1000 - 1;
    const uint32_t hs = ims >> 5 & 7;
    // Index 5 means no such area, and its 0 in the table is never used as a start.
    g_mem.hs = hs != 5;
    g_mem.hsStart = kHs[hs];
    g_mem.xram = ixs <= 11 || (ixs >= 16 && ixs <= 31);
    // IXS 0 to 11 start at 0xE000 to 0xF600, and 16 to 31 at 0xC000 to 0xDE00, in steps of 0x200.
    g_mem.xramStart = ixs <= 11 ? (ixs + 0x70) * 0x200 : (ixs + 0x50) * 0x200;
}

void pod_mem_set_bank(uint8_t value) {
    // Values outside 3 to 55 become 0, for which every bank window classifies as 255.
    g_mem.bankValue = value >= 3 && value <= 55 ? value : 0;
}

uint8_t pod_mem_classify(uint32_t a, uint32_t* runEnd) {
    const uint32_t bank = a >> 16, l = a & 0xFFFF;
    const PodAreaTable& t = pod_area_table();
    if (a >= 0x10000 && l >= 0x8000 && l <= 0xBFFF) {
        // A value of 13 gives full = 3 and lastEnd = 0x9FFF: banks 1 and 2 are whole, bank 3 ends
        // at 0x9FFF and later banks are 255.
        const uint32_t full = g_mem.bankValue / 4;
        const uint32_t lastEnd =
            g_mem.bankValue ? (g_mem.bankValue & 3) * 0x1000u + 0x8FFF : 0xBFFF;
        if (bank == full && l <= lastEnd) {
            *runEnd = (a & ~0xFFFFu) | lastEnd;
            return 5;
        }
        *runEnd = (a & ~0xFFFFu) | 0xBFFF;
        return bank < full ? 5 : 255;
    }
    const uint32_t hi = a & ~0xFFFFu;
    // In upper banks a run from the lower half stops at 0x7FFF, because the window from 0x8000 has
    // its own rule above.
    auto cut = [&](uint32_t end) { return hi | (hi && l < 0x8000 && end > 0x7FFF ? 0x7FFF : end); };
    // The RAM areas are tested before ROM, so they win where the ranges overlap.
    if (g_mem.hs && l >= g_mem.hsStart && l <= 0xFEDF) {
        *runEnd = hi | 0xFEDF;
        return 2;
    }
    if (g_mem.xram && l >= g_mem.xramStart && l <= 0xF7FF) {
        if (g_mem.sub && l >= g_mem.subStart && l <= g_mem.subEnd) {
            *runEnd = hi | g_mem.subEnd;
            return 32;
        }
        *runEnd = hi | (g_mem.sub && l < g_mem.subStart ? g_mem.subStart - 1 : 0xF7FF);
        return 1;
    }
    if (g_mem.rom && l <= g_mem.romEnd) {
        *runEnd = cut(g_mem.romEnd);
        return 0;
    }
    if (l >= 0xFF00) {
        *runEnd = hi | 0xFFFF;
        return 4;
    }
    if (l >= 0xF800 && l <= 0xFAFF) {
        for (int i = 0; i < t.specials; ++i) {
            const PodSpecial& s = t.special[i];
            if (l < s.first || l > s.last) continue;
            *runEnd = hi | s.last;
            return s.attr == 1 ? 17 : s.attr ? 16 : 255;
        }
        *runEnd = a;
        // An address that no special entry covers is a run of its own, one byte long.
        return 4;
    }
    if (l >= 0xFEE0 && l <= 0xFEFF) {
        *runEnd = hi | 0xFEFF;
        return 7;
    }
    uint32_t end = 0;
    const uint8_t k = pod_map_kind(l, &end);
    *runEnd = cut(end);
    return k;
}

int32_t pod_mem_check(uint32_t first, uint32_t last, uint8_t flags, uint32_t* fail) {
    // The 64-bit counter lets the loop end when last is 0xFFFFFFFF. On a refusal fail gets the
    // start of the refused run, or first if the range begins inside it.
    for (uint64_t a = first; a <= last;) {
        uint32_t end = 0;
        const uint8_t k = pod_mem_classify(uint32_t(a), &end);
        int32_t rc = 0;
        if (k == 255 || (k == 4 && (flags & 0x01)) || (k == 17 && (flags & 0x10)))
            rc = kDrvGuarded;
        else if (((k == 6 || k == 32) && (flags & 0x02)) || (k == 7 && (flags & 0x04)) ||
                 ((k == 16 || k == 17) && (flags & 0x08)))
            rc = kDrvRunning;
        if (rc) {
            *fail = uint32_t(a);
            return rc;
        }
        if (end < a) end = uint32_t(a);
        a = uint64_t(end) + 1;
    }
    return 0;
}

int32_t pod_mem_refresh() {
    const uint32_t addrs[2] = {kImsMirror, kIxsMirror};
    uint32_t v[2] = {};
    if (!pod_read_words(addrs, 2, v)) return kDrvNoLink;
    // Only the low bytes count, and an unchanged pair skips the decode.
    if ((v[0] & 0xFF) != g_mem.ims || (v[1] & 0xFF) != g_mem.ixs) pod_mem_decode(v[0], v[1]);
    return 0;
}

int32_t pod_mem_reset_layout() {
    const uint32_t addrs[3] = {kImsMirror, kImsHigh, kIxsMirror};
    const uint32_t v[3] = {0xCF, 0, 0x0C};
    pod_write_words(addrs, 3, v);
    // Decodes the same values just written, without waiting for the flush: ROM up to 0xEFFF,
    // high-speed area from 0xFB00, no extension RAM.
    pod_mem_decode(0xCF, 0x0C);
    return pod_flush() ? 0 : kDrvNoLink;
}
