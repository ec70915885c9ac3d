// The target's fixed memory windows and bank configuration, and the
// mapping list that ex_mapping checks requests against.
#include "ocd.h"
#include "status.h"

#include <exdrv.h>

#include <cstring>

namespace {

// Keeps the target's address windows, bank figures and mapping list in state that the accessors
// share. Setters replace a whole record, and readers derive sizes and packed values from the last
// one stored. An unset window has its first address above its last, so it contains nothing.
// Mapping requests are checked against the run status first and the list second.
struct Window {
    uint32_t first = 0xFFFFFFFF, last = 0;
};
Window g_win[3]; // ROM, expansion RAM, high-speed RAM
struct Banks {
    uint32_t first = 0xFFFFFFFF, second = 0;
    uint8_t pages = 0;
} g_banks;

struct MapEntry {
    uint16_t type;
    uint32_t s_addr, e_addr;
};
MapEntry g_map[4];
uint8_t g_mapCount = 0;

// The cached execution status: bit 0 the program runs, bit 2 the monitor
// cannot be reached. The status reading's unless a caller sets its own.
uint32_t cachedExestat() {
    return stat_exestat(1);
}
uint32_t (*g_exestat)() = cachedExestat;

} // namespace

void ocd_regions_reset() {
    for (Window& w : g_win)
        w = Window{};
    g_banks = Banks{};
}

void ocd_region_set(uint32_t first, uint32_t last, uint32_t type) {
    const uint8_t t = uint8_t(type);
    if (t > 2) return;
    g_win[t] = Window{first, last};
}

void ocd_banks_set(uint32_t first, uint32_t second, uint8_t pages) {
    g_banks = Banks{first, second, pages};
}

uint8_t ocd_bank_pages() {
    return g_banks.pages;
}

// The window end counts in 4 KB steps: 1 bank with an end of 0xBFFF gives 4 + 11 - 8 = 7. Zero
// marks figures out of range.
uint8_t ocd_bank_pages_of(uint32_t banks, uint32_t windowEnd) {
    if (banks == 0 || banks > 13 || windowEnd < 0x8000 || windowEnd > 0xBFFF) return 0;
    return uint8_t(4 * banks + (windowEnd >> 12) - 8);
}

void ocd_region_get(uint32_t type, uint32_t* first, uint32_t* last) {
    if (type <= 2) {
        *first = g_win[type].first;
        *last = g_win[type].last;
    } else if (type == 5) {
        *first = g_banks.first;
        *last = g_banks.second;
    }
}

// A window of 0xFB00 to 0xFEFF packs to 0xFEFFFB00.
uint32_t ocd_hsram_packed() {
    return g_win[2].last << 16 | (g_win[2].first & 0xFFFF);
}

uint32_t ocd_rom_size() {
    return g_win[0].last ? g_win[0].last + 1 : 0;
}

// One page more than the stored count is needed, so 7 pages take 8 * 4096 = 32768 bytes.
uint32_t ocd_bank_cache_bytes() {
    return g_banks.pages ? (g_banks.pages + 1u) * 4096u : 0;
}

void ocd_set_exestat_source(uint32_t (*exestat)()) {
    g_exestat = exestat ? exestat : cachedExestat;
}

int32_t ocd_map_check(const void* request) {
    ExMapReq r;
    std::memcpy(&r, request, sizeof r);
    const uint32_t stat = g_exestat();
    if (r.type != 1) return 2;
    if (stat & 1) return kDrvRunning;
    if (r.mode != 0) return kDrvBadCondition;
    if (r.s_addr > r.e_addr || r.s_addr > 0xFFFF || r.e_addr > 0xFFFF) return kDrvBadMapRange;
    if (stat & 4) return kDrvNoPower;
    // Both ends are inclusive, so sharing a single address already counts as an overlap.
    for (uint8_t i = 0; i < g_mapCount; ++i)
        if (g_map[i].s_addr <= r.e_addr && g_map[i].e_addr >= r.s_addr) return kDrvBadMapRange;
    return 0;
}

void ocd_map_clear() {
    g_mapCount = 0;
}

// Outside the entries, *last is the address just before the next typed entry above addr, or 0xFFFF
// when there is none.
int ocd_map_lookup(uint16_t addr, uint32_t* last) {
    uint32_t lowest = 0x10000;
    for (uint8_t i = 0; i < g_mapCount; ++i) {
        const MapEntry& e = g_map[i];
        if (e.s_addr <= addr && addr <= e.e_addr) {
            *last = e.e_addr;
            return e.type == 2 ? 3 : 6;
        }
        if (e.type != 0 && e.s_addr > addr && e.s_addr < lowest) lowest = e.s_addr;
    }
    *last = lowest - 1;
    return 6;
}
