// The region table of code flash, the second internal memory, internal RAM
// and data flash, and the exports that check and register the areas.
#include "ocdr.h"
#include "ocdr_exports.h"

#include <frame_exports.h>
#include <exdrv.h>

#include <cstring>
#include <mutex>

namespace {

// Keeps one address range per memory kind in a table guarded by g_lock, plus a second copy that
// changes only when map_refresh or map_clear runs. The exports pass through frame_run into
// handlers that check the caller's arguments; one handler then stores ranges with map_set and
// another reports them. Ends are inclusive, and an empty entry has start 0xFFFFFFFF and end 0, so
// start above end means not set. The map functions take the lock themselves, so none may be called
// with it held.
struct Region {
    uint32_t start = 0xFFFFFFFF;
    uint32_t end = 0;
    uint8_t flag = 0;
};
struct Cached {
    uint32_t start = 0xFFFFFFFF;
    uint32_t end = 0;
    bool present = false;
};
// A kind's position here is its index in both g_regions and g_cache, so a new kind means extending
// all three arrays and the loops that count to 4.
constexpr uint32_t kKinds[4] = {OCDR_MAP_ROM, OCDR_MAP_MEM2, OCDR_MAP_RAM, OCDR_MAP_DFLASH};

std::mutex g_lock;
Region g_regions[4];
Cached g_cache[4];
int32_t g_extension = -1;

int slot(uint32_t kind) {
    for (int i = 0; i < 4; ++i)
        if (kKinds[i] == kind) return i;
    return -1;
}

// With no status hook the result is 0, which running() reads as stopped and noPower() as powered.
uint32_t exestat() {
    const OcdrStatusModel& m = ocdr_status_model();
    return m.exestat ? m.exestat(1) : 0;
}
bool running() {
    return (exestat() & 0x3) != 0;
}
bool noPower() {
    return (exestat() & 0x4) != 0;
}

// Checks the request and leaves the table unchanged. The order decides which error wins: a wrong
// type is reported even while the target runs, and missing power comes last.
int32_t mapping(const FrameCall& c) {
    const void* p = reinterpret_cast<const void*>(c.a[0]);
    if (!p) return kDrvBadCondition;
    ExMapReq r;
    std::memcpy(&r, p, sizeof r);
    if (r.type != 1) return kDrvNotSupported;
    if (running()) return kDrvRunning;
    if (r.mode != 0) return kDrvBadCondition;
    if (r.s_addr > r.e_addr || r.e_addr > 0xFFFFF) return kDrvBadMapRange;
    if (noPower()) return kDrvNoPower;
    return 0;
}

// All checks come before the first map_set, so a rejected record leaves the table as it was.
int32_t initimem(const FrameCall& c) {
    const void* p = reinterpret_cast<const void*>(c.a[0]);
    if (!p) return kDrvBadCondition;
    ExIMem m;
    std::memcpy(&m, p, sizeof m);
    if (running()) return kDrvRunning;
    if (m.rom_size > 60) return kDrvBadMapRange;
    if (m.rom_size % 4) return kDrvBadCondition;
    // 64-bit sums: a huge size must not wrap into the range.
    if (m.ram_sadr < 0xFB00 || m.ram_sadr > 0xFEFF) return kDrvBadMapRange;
    if (m.ram_size % 64) return kDrvBadCondition;
    // The RAM must end right below 0xFF00: start 0xFB00 needs size 0x400 and is stored as 0xFB00
    // to 0xFEFF. With the start limit above, this also rules out size 0.
    if (uint64_t(m.ram_sadr) + m.ram_size != 0xFF00) return kDrvBadMapRange;
    if (m.xram_size) {
        if (m.xram_sadr < 0xC000 || m.xram_sadr > 0xF7FF) return kDrvBadMapRange;
        if (m.xram_size % 512) return kDrvBadCondition;
        if (uint64_t(m.xram_sadr) + m.xram_size != 0xF800) return kDrvBadMapRange;
    }
    // rom_size counts units of 1024 bytes, so 60 is stored as 0 to 0xEFFF. Size 0 would wrap the
    // end, so it is skipped and an earlier entry stays.
    if (m.rom_size) ocdr::map_set(0, m.rom_size * 1024 - 1, OCDR_MAP_ROM);
    ocdr::map_set(m.ram_sadr, m.ram_sadr + m.ram_size - 1, OCDR_MAP_RAM);
    if (m.xram_size) ocdr::map_set(m.xram_sadr, m.xram_sadr + m.xram_size - 1, OCDR_MAP_MEM2);
    return 0;
}

int32_t initimem2(const FrameCall& c) {
    if (running()) return kDrvRunning;
    const uint16_t mode = uint16_t(c.a[0]);
    // Mode 0 succeeds without looking at the record pointer, so it may be null here.
    if (mode == 0) return 0;
    if (mode != 1) return kDrvBadCondition;
    void* p = reinterpret_cast<void*>(c.a[1]);
    if (!p) return kDrvBadCondition;
    ExIMem2 r{};
    r.rom_size = ocdr::map_romsize();
    uint32_t s = 0, e = 0;
    ocdr::map_get(OCDR_MAP_RAM, &s, &e);
    if (s != 0xFFFFFFFF) {
        // The RAM start is reported in the 0xF0000 page: a stored 0xFB00 becomes 0xFFB00.
        r.ram_sadr = 0xF0000 + (s & 0xFFFF);
        r.ram_size = e - s + 1;
    }
    {
        // The block releases the lock before the next map_get, which takes the same non-recursive
        // mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> g(g_lock);
        if (g_extension >= 0) r.bank_size = uint32_t(g_extension + 1) * 4096;
    }
    ocdr::map_get(OCDR_MAP_MEM2, &s, &e);
    if (s != 0xFFFFFFFF) {
        r.xram_sadr = s;
        r.xram_size = e - s + 1;
    }
    std::memcpy(p, &r, sizeof r);
    return 0;
}

} // namespace

namespace ocdr {

void map_clear() {
    std::lock_guard<std::mutex> g(g_lock);
    for (Region& r : g_regions)
        r = Region{};
    for (Cached& c : g_cache)
        c = Cached{};
    g_extension = -1;
}

void map_set(uint32_t start, uint32_t end, uint32_t kind) {
    const int i = slot(kind);
    if (i < 0) return;
    std::lock_guard<std::mutex> g(g_lock);
    g_regions[i].start = start;
    g_regions[i].end = end;
}

// An unknown kind leaves the outputs untouched, so callers preset them. Either pointer may be
// null.
void map_get(uint32_t kind, uint32_t* start, uint32_t* end) {
    const int i = slot(kind);
    if (i < 0) return;
    std::lock_guard<std::mutex> g(g_lock);
    if (start) *start = g_regions[i].start;
    if (end) *end = g_regions[i].end;
}

// Counts from address 0 whatever the stored start is: end 0xEFFF gives 61440. End 0 means not set.
uint32_t map_romsize() {
    uint32_t s = 0, e = 0;
    map_get(OCDR_MAP_ROM, &s, &e);
    return e ? e + 1 : 0;
}

uint32_t map_dflashsize() {
    uint32_t s = 0, e = 0;
    map_get(OCDR_MAP_DFLASH, &s, &e);
    return e ? e - s + 1 : 0;
}

uint32_t map_dflashstart() {
    uint32_t s = 0, e = 0;
    map_get(OCDR_MAP_DFLASH, &s, &e);
    return s;
}

// Packs the low 16 bits of the end above those of the start: 0xFB00 to 0xFEFF gives 0xFEFFFB00. An
// unset region gives 0xFFFF.
uint32_t map_ramwindow() {
    uint32_t s = 0, e = 0;
    map_get(OCDR_MAP_RAM, &s, &e);
    return e * 65536 + (s & 0xFFFF);
}

void map_refresh() {
    std::lock_guard<std::mutex> g(g_lock);
    for (int i = 0; i < 4; ++i)
        g_cache[i] = Cached{g_regions[i].start, g_regions[i].end, g_regions[i].start != 0xFFFFFFFF};
}

// Reads the copy, so a later map_set stays invisible until map_refresh. For an absent region it
// still writes the empty markers and returns false.
bool map_cached(uint32_t kind, uint32_t* start, uint32_t* end) {
    const int i = slot(kind);
    if (i < 0) return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (start) *start = g_cache[i].start;
    if (end) *end = g_cache[i].end;
    return g_cache[i].present;
}

void map_set_extension(int32_t count) {
    std::lock_guard<std::mutex> g(g_lock);
    g_extension = count;
}

} // namespace ocdr

namespace ocdr_ex {

int32_t ex_mapping(void* req) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_mapping, {reinterpret_cast<uintptr_t>(req)}), mapping);
}

int32_t ex_initimem(uintptr_t rec) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_initimem, {rec}), initimem);
}

int32_t ex_initimem2(uint16_t mode, void* rec) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_initimem2, {mode, reinterpret_cast<uintptr_t>(rec)}),
                     initimem2);
}

} // namespace ocdr_ex
