// The target memory cache (a ROM cache sized by the chip's banks and a RAM
// cache over the 64 KB space) and the four clock registers whose values
// decide the link rate between adapter and chip.
#include "ocd.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSpace = 0x10000;

// Three parallel arrays with one byte per cached address: cacheable lets a store keep the byte,
// valid says that data holds it. The RAM cache's arrays are static; the ROM cache's are on the
// heap and replaced by ocd_cache_alloc().
struct Cache {
    uint8_t* cacheable;
    uint8_t* valid;
    uint8_t* data;
    uint32_t size;
};

uint8_t g_ramC[kSpace], g_ramV[kSpace], g_ramD[kSpace];
Cache g_ram{g_ramC, g_ramV, g_ramD, kSpace};
Cache g_rom{nullptr, nullptr, nullptr, 0};
uint32_t g_flpmc = 0; // the FLPMC SFR's address, 0 while the device file named none

// Clock registers: PCC, MCM, RCM, CTL.
constexpr uint16_t kClkAddr[4] = {0xFFFB, 0xFFA1, 0xFFA0, 0xF8D7};
enum { PCC, MCM, RCM, CTL };
struct Clk {
    uint32_t known;
    uint8_t value;
};
Clk g_clk[4];
// 0xFFFF is a rate that decideRate() never returns, so the first evaluation after load sends
// SETRATE.
uint16_t g_rate = 0xFFFF;

int clkIndex(uint32_t addr) {
    for (int i = 0; i < 4; ++i)
        if (kClkAddr[i] == addr) return i;
    return -1;
}

// Any bank number in bits 16 to 19 means ROM. Below that the ROM window decides by its last
// address alone, and a last address of 0 means that there is no window.
bool isRom(uint32_t addr) {
    if ((addr >> 16) & 0x0F) return true;
    uint32_t first = 0, last = 0;
    ocd_region_get(0, &first, &last);
    return last != 0 && addr <= last;
}

// The cache of an access starting at ADDR, and the index of ADDR + I in it
// (false when the index lies outside the cache).
Cache& cacheOf(uint32_t addr) {
    // The start address decides for the whole access: with ROM ending at 0xEFFF, 0x20 bytes from
    // 0xEFF0 all go to the ROM cache.
    return isRom(addr) ? g_rom : g_ram;
}

bool indexOf(const Cache& c, uint32_t addr, uint32_t i, uint32_t* at) {
    if (&c == &g_ram) {
        *at = (addr + i) & 0xFFFF;
        return true;
    }
    const uint32_t a = addr + i;
    const uint32_t low = a & 0xFFFF;
    uint32_t idx = a;
    // Banks share the index below 0x8000. Above it the bank number moves from bit 16 to bit 14,
    // giving each bank 16 KB: 0x18000 becomes 0x8000 + 0x4000 = 0xC000.
    if ((a >> 16) & 0x0F) idx = low >= 0x8000 ? low + ((a >> 2) & 0x3C000) : low;
    *at = idx;
    return c.cacheable && idx < c.size;
}

void fixedSet() {
    for (uint32_t a = 0xF8CF; a <= 0xF8D8; ++a)
        g_ramC[a] = 1;
    g_ramC[0xFF1C] = g_ramC[0xFF1D] = 1;
    g_ramC[0xFFF0] = g_ramC[0xFFF3] = g_ramC[0xFFF4] = 1;
    if (g_flpmc) g_ramC[g_flpmc & 0xFFFF] = 1;
}

// Forces bit 4 of the cached 0xF8D7 to the caller's value when the access covers that address,
// whether or not the byte is valid; the callers check validity afterwards.
void applyMark(const Cache& c, uint32_t addr, uint32_t count, int mark) {
    if (&c != &g_ram) return;
    for (uint32_t i = 0; i < count; ++i)
        if (((addr + i) & 0xFFFF) == 0xF8D7) {
            g_ramD[0xF8D7] =
                mark ? uint8_t(g_ramD[0xF8D7] | 0x10) : uint8_t(g_ramD[0xF8D7] & ~0x10);
            return;
        }
}

// The link rates SETRATE takes: the slow one while the chip's clock is not
// known to be fast.
constexpr uint16_t kRateSlow = 0x0200, kRateFast = 0x0100;

// An unknown register never yields a fast rate. With connection bit 0x10, a known PCC of 0 and CTL
// bit 5 set give 0, a PCC of 3 gives 0x0100 and one of 5 gives 0x0200. Without it, MCM is tried
// before RCM, and its path answers 0x0100 even for divider 0.
uint16_t decideRate() {
    const Clk& pcc = g_clk[PCC];
    const uint8_t d = pcc.value & 0x0F;
    auto byDivider = [&](bool zeroFast) -> uint16_t {
        if (!pcc.known) return kRateSlow;
        if (zeroFast && d == 0) return 0;
        return d <= 4 ? kRateFast : kRateSlow;
    };
    if (ocd_session_facts().conn_code & 0x10) {
        if ((pcc.known && (pcc.value & 0x30)) || !g_clk[CTL].known || !(g_clk[CTL].value & 0x20))
            return kRateSlow;
        return byDivider(true);
    }
    if (pcc.known && (pcc.value & 0x30)) return kRateSlow;
    if (g_clk[MCM].known && (g_clk[MCM].value & 7) == 7 && pcc.known) return byDivider(false);
    if (g_clk[RCM].known && (g_clk[RCM].value & 0x81) == 0x80) return byDivider(true);
    return kRateSlow;
}

} // namespace

int32_t ocd_cache_alloc() {
    ocd_cache_free();
    const uint32_t pages = ocd_bank_pages();
    // The 32 KB common part plus (pages + 1) pages of 4 KB: 15 pages make 0x18000 bytes.
    const uint32_t size = pages ? (pages + 1) * 4096 + 0x8000 : kSpace;
    auto* c = static_cast<uint8_t*>(std::calloc(size, 1));
    auto* v = static_cast<uint8_t*>(std::calloc(size, 1));
    auto* d = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!c || !v || !d) {
        std::free(c);
        std::free(v);
        std::free(d);
        return kDrvNoMemory;
    }
    g_rom = Cache{c, v, d, size};
    return 0;
}

void ocd_cache_free() {
    std::free(g_rom.cacheable);
    std::free(g_rom.valid);
    std::free(g_rom.data);
    g_rom = Cache{nullptr, nullptr, nullptr, 0};
}

uint32_t ocd_cache_rom_size() {
    return g_rom.size;
}

void ocd_cache_set_flpmc(uint32_t addr) {
    g_flpmc = addr;
}

// Sets which RAM addresses may be cached. For ims 0xCF and ixs 0x0C, x stays 0xF800, above 0xF000
// from ims, so nothing below 0xF800 is cacheable; index 6 of kHigh opens the upper part from
// 0xFB00.
void ocd_cache_layout(uint8_t ims, uint8_t ixs) {
    if (g_rom.cacheable) std::memset(g_rom.cacheable, 1, g_rom.size);
    uint32_t x = 0xF800;
    if (ixs <= 11)
        x = (ixs + 0x70u) * 512;
    else if (ixs >= 16 && ixs <= 31)
        x = (ixs + 0x50u) * 512;
    const uint32_t e = (ims & 0x0Fu) * 4096;
    if (e > x) x = e;
    for (uint32_t a = 0; a < 0xF800; ++a) {
        g_ramC[a] = a >= x;
        // Validity has to go as well, since fetch and same test valid and not cacheable.
        if (a < x) g_ramV[a] = 0;
    }
    static const uint16_t kHigh[8] = {0xFC00, 0xFC80, 0xFD00, 0xFD80,
                                      0xFE00, 0xFF00, 0xFB00, 0xFB80};
    const uint32_t h = kHigh[(ims >> 5) & 7];
    for (uint32_t a = 0xFB00; a <= 0xFEF7; ++a) {
        g_ramC[a] = a >= h;
        if (a < h) g_ramV[a] = 0;
    }
    fixedSet();
}

void ocd_cache_reset() {
    std::memset(g_ramC, 0, sizeof g_ramC);
    if (g_rom.cacheable) std::memset(g_rom.cacheable, 0, g_rom.size);
    fixedSet();
    ocd_cache_invalidate();
}

void ocd_cache_invalidate() {
    std::memset(g_ramV, 0, sizeof g_ramV);
    if (g_rom.valid) std::memset(g_rom.valid, 0, g_rom.size);
}

// Touches the RAM cache only, wrapping past 0xFFFF to 0; ROM entries stay valid.
void ocd_cache_invalidate_range(uint16_t addr, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        g_ramV[(addr + i) & 0xFFFF] = 0;
}

void ocd_cache_store(uint32_t addr, uint32_t count, const uint8_t* bytes) {
    const Cache& c = cacheOf(addr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        // Bytes that may not be cached are skipped one by one, so a store can be kept in part.
        if (!indexOf(c, addr, i, &at) || !c.cacheable[at]) continue;
        c.valid[at] = 1;
        c.data[at] = bytes[i];
    }
}

int ocd_cache_same(uint32_t addr, uint32_t count, const uint8_t* bytes, int mark) {
    const Cache& c = cacheOf(addr);
    applyMark(c, addr, count, mark);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!indexOf(c, addr, i, &at) || !c.valid[at] || c.data[at] != bytes[i]) return 0;
    }
    return 1;
}

// Checks every byte before copying the first, so a miss leaves the output untouched and the caller
// can read the target instead.
int ocd_cache_fetch(uint32_t addr, uint32_t count, uint8_t* out, int mark) {
    const Cache& c = cacheOf(addr);
    applyMark(c, addr, count, mark);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!indexOf(c, addr, i, &at) || !c.valid[at]) return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        indexOf(c, addr, i, &at);
        out[i] = c.data[at];
    }
    return 1;
}

int ocd_cache_cacheable(uint32_t addr) {
    const Cache& c = cacheOf(addr);
    uint32_t at = 0;
    return indexOf(c, addr, 0, &at) && c.cacheable[at];
}

// Addresses other than the four clock registers are ignored. SETRATE goes out only when the
// evaluated rate differs from the one remembered.
void ocd_clk_record(uint32_t addr, uint32_t known, uint8_t value, int reevaluate) {
    const int i = clkIndex(addr);
    if (i < 0) return;
    g_clk[i] = Clk{known, value};
    if (!reevaluate) return;
    const uint16_t rate = decideRate();
    if (rate == g_rate) return;
    ocd_adp_setrate(rate);
    g_rate = rate;
}

// PCC comes first, and without it every path yields 0x0200, so the remaining three cause no
// further rate change.
void ocd_clk_forget() {
    for (uint16_t a : kClkAddr)
        ocd_clk_record(a, 0, 0, 1);
}

// Compares the value about to be written with the remembered one, so it must be asked before
// ocd_clk_record(). For 0xFFFB, 0x00 over a remembered 0x10 answers 1, and over a remembered 0x00
// answers 0.
int ocd_clk_needs_readback(uint32_t addr, uint8_t v) {
    const uint32_t version = ocd_mon_version();
    switch (addr) {
    case 0xFFFB:
        return (!g_clk[PCC].known || (g_clk[PCC].value & 0x30)) && !(v & 0x10);
    case 0xFFA1:
        if (version < 200) return (!g_clk[MCM].known || (g_clk[MCM].value & 3) != 3) && (v & 1);
        return (!g_clk[MCM].known || (g_clk[MCM].value & 7) != 7) && (v & 5) == 5;
    case 0xFFA0:
        return version >= 200 && (!g_clk[RCM].known || (g_clk[RCM].value & 0x81) != 0x80) &&
               !(v & 1);
    default:
        return 0;
    }
}

uint16_t ocd_link_rate() {
    return g_rate;
}

void ocd_set_link_rate(uint16_t rate) {
    g_rate = rate;
}

// Unlike ocd_cache_reset(), this frees the ROM cache and leaves even the fixed addresses
// uncacheable until the next layout or reset.
void ocd_cache_reset_state() {
    ocd_cache_free();
    std::memset(g_ramC, 0, sizeof g_ramC);
    std::memset(g_ramV, 0, sizeof g_ramV);
    std::memset(g_clk, 0, sizeof g_clk);
    g_rate = 0xFFFF;
    g_flpmc = 0;
}

// Reading and writing use the same form, and a failed read returns 0 with nothing written. Bit 4
// on turns 0x20 into 0x30.
int ocd_set_ctl_bit_form(int bit, int on, int form) {
    uint8_t v = 0;
    const bool plain = form == 1;
    if (!(plain ? ocd_mon_read(0xF8D7, 1, &v) : ocd_mon_read_sum(0xF8D7, 1, &v))) return 0;
    v = on ? uint8_t(v | (1u << bit)) : uint8_t(v & ~(1u << bit));
    return plain ? ocd_mon_write(0xF8D7, 1, &v) : ocd_mon_write_sum(0xF8D7, 1, &v);
}

int ocd_set_ctl_bit(int bit, int on) {
    return ocd_set_ctl_bit_form(bit, on, 1);
}
