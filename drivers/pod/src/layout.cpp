// The layout registers of the emulator, the area table behind them, the
// three layout calls and the translation of target addresses into the
// emulator's stores.
#include "pod.h"
#include "pod_internal.h"
#include "podevn.h"
#include "podmem.h"

#include <exdrv.h>

#include <cstring>

namespace {

// Shared state: pod_area_table() hands out a reference, so callers can change the table directly.
// The translation below reads it without asking the emulator.
PodAreaTable g_table;

bool running() {
    return pod_run_state(0) & 1;
}

// The code is the number of 4 KB pages less one: 0x5000 gives 4 and 0x38000 gives 55. A single
// page would also give 0, but bankSizeOk refuses it, so 0 means no banks.
uint32_t bankCodeOf(uint32_t bankSize) {
    return bankSize ? bankSize / 4096 - 1 : 0;
}

bool bankSizeOk(uint32_t s) {
    return s == 0 || (s >= 0x5000 && s <= 0x38000 && s % 4096 == 0);
}

} // namespace

PodAreaTable& pod_area_table() {
    return g_table;
}

void pod_reset_layout() {
    // The fixedExt flag outlives a reset; the rest of the table, devExpTotal included, returns to
    // its defaults.
    const bool fixed = g_table.fixedExt;
    g_table = PodAreaTable{};
    g_table.fixedExt = fixed;
    pod_mem_layout() = PodMemLayout{};
}

void pod_set_area(int kind, uint32_t first, uint32_t last) {
    // Kind 32 is the sub-range, which is mirrored into the memory layout; other kinds index the
    // area array unchecked. Callers pass 0xFFFFFFFF and 0 for an absent area.
    PodRange& r = kind == 32 ? g_table.sub : g_table.area[kind];
    r.first = first;
    r.last = last;
    if (kind == 32) {
        PodMemLayout& m = pod_mem_layout();
        m.sub = first != 0xFFFFFFFFu;
        m.subStart = first;
        m.subEnd = last;
    }
}

void pod_set_bank_window(uint32_t first, uint32_t last, uint8_t code) {
    g_table.bank = PodRange{first, last};
    g_table.bankCode = code;
}

bool pod_add_special(uint32_t first, uint32_t last, uint8_t attr) {
    // A full table refuses the entry and stays unchanged. Of the attribute, the low two bits are
    // stored.
    if (g_table.specials >= POD_MAX_SPECIAL) return false;
    g_table.special[g_table.specials++] = PodSpecial{first, last, uint8_t(attr & 3)};
    return true;
}

// Sizes in steps of 64 fill bits 4 to 7: 768 gives 0x00, 64 gives 0xB0, 1024 gives 0xC0 and 832
// gives 0xF0. The low four bits stay clear for the ROM code.
uint32_t pod_hsram_code(uint32_t size) {
    return size <= 768 ? (768 - size) / 4 : (1024 - size) / 4 + 192;
}

// Inverse of pod_hsram_code: 0xB0 gives 64 and 0xC0 gives 1024.
uint32_t pod_hsram_size(uint32_t code) {
    const uint32_t n = code / 16;
    return n <= 11 ? 768 - 64 * n : 1792 - 64 * n;
}

// Sizes up to 6144 take codes 0 to 12, with 12 for none; larger ones start at 16. So 0x3800 gives
// 16 and 6656 gives 31, and pod_xram_size undoes both.
uint32_t pod_xram_code(uint32_t size) {
    if (size == 0) return 12;
    return size <= 6144 ? (6144 - size) / 512 : (0x3800 - size) / 512 + 16;
}

uint32_t pod_xram_size(uint32_t code) {
    return code <= 12 ? 6144 - 512 * code : 0x5800 - 512 * code;
}

int32_t pod_translate_address(uint32_t a, uint32_t* emu, uint8_t* kind) {
    const uint32_t l = a & 0xFFFF, bank = a >> 16;
    if (a >= 0x10000 && l >= 0x8000 && l <= 0xBFFF) {
        // The highest bank is the bank code divided by 4: code 4 allows bank 1, code 55 allows
        // bank 13. Address 0x18000 then translates to 0x10000 and 0x28000 to 0x14000.
        if (bank > uint32_t(g_table.bankCode / 4)) return kDrvBadCondition;
        *kind = 5;
        *emu = (l & 0xFFFC) + bank * 0x4000 + 0x4000;
        return 0;
    }
    // Area 1 is tested before ROM, and its sub-range before the rest. Outside the sub-range each
    // target byte has its own 4-byte word, so 0xC000 becomes 0xD0000.
    if (g_table.area[1].has(l)) {
        if (g_table.sub.has(l)) {
            *kind = 32;
            *emu = l;
        } else {
            *kind = 1;
            *emu = 0xA0000 + 4 * l;
        }
        return 0;
    }
    // Outside ROM the mapped areas decide. On refusal neither output is written.
    if (!g_table.area[0].has(l)) {
        uint32_t end = 0;
        const uint8_t k = pod_map_kind(l, &end);
        if (k == 3) {
            *kind = 3;
            *emu = 0x60000 + (l & 0xFFFC);
            return 0;
        }
        if (k == 6) {
            *kind = 6;
            *emu = l;
            return 0;
        }
        return kDrvBadCondition;
    }
    *kind = 0;
    *emu = l & 0xFFFC;
    return 0;
}

// Also reports in end how far the answer holds. With one type 2 area at 0x4000 to 0x4FFF, 0x4100
// gives 3 up to 0x4FFF, and 0x1000 gives 255 up to 0x3FFF.
uint8_t pod_map_kind(uint32_t l, uint32_t* end) {
    uint32_t next = 0xFFFF;
    for (int i = 0; i < g_table.maps; ++i) {
        const PodMapArea& m = g_table.map[i];
        if (l >= m.first && l <= m.last) {
            *end = m.last;
            if (m.type == 1 || m.type == 17) return 6;
            return m.type == 2 ? 3 : 255;
        }
        // Areas of type 0 do not end a gap, because they answer 255 as well.
        if (m.first > l && m.type != 0 && m.first - 1 < next) next = m.first - 1;
    }
    *end = next;
    return 255;
}

// ex_initimem: ROM in KB, high-speed and expansion RAM by start and size.
int32_t pod_op_initimem(const FrameCall& c) {
    ExIMem r;
    if (!c.a[0]) return kDrvBadCondition;
    std::memcpy(&r, reinterpret_cast<const void*>(c.a[0]), sizeof r);
    if (running()) return kDrvRunning;
    if (r.rom_size > 60) return kDrvBadMapRange;
    if (r.rom_size % 4) return kDrvBadCondition;
    // The high-speed RAM must end at 0xFEFF, so its start follows from its size. A size of 0 would
    // need a start of 0xFF00 and is refused here.
    if (r.ram_sadr < 0xFB00 || r.ram_sadr > 0xFEFF || r.ram_sadr != 0xFF00 - r.ram_size)
        return kDrvBadMapRange;
    if (r.ram_size % 64) return kDrvBadCondition;
    if (r.xram_size) {
        if (r.xram_sadr < 0xC000 || r.xram_sadr > 0xF7FF || r.xram_sadr != 0xF800 - r.xram_size)
            return kDrvBadMapRange;
        if (r.xram_size % 512) return kDrvBadCondition;
    }
    // ROM code in bits 0 to 3, high-speed RAM in 4 to 7, expansion RAM from 16. ROM 60, RAM 1024
    // and no expansion RAM give 0xC00CF. Bits 8 to 15 hold the bank code, which the masked write
    // keeps.
    const uint32_t set =
        r.rom_size / 4 | pod_hsram_code(r.ram_size) | pod_xram_code(r.xram_size) << 16;
    pod_write_masked(POD_LAYOUT_CODES, 0x0000FF00, set);
    const uint32_t addrs[2] = {POD_LAYOUT_RAM0, POD_LAYOUT_ATTR};
    uint32_t vals[2] = {0, 0};
    if (r.xram_size) vals[0] = (r.xram_sadr + r.xram_size - 1) << 16 | r.xram_sadr, vals[1] = 7;
    const int rc = pod_write_words(addrs, 2, vals);
    // The flush comes first in the test so that it runs even after a failed write. The area table
    // changes after both succeed.
    if (!pod_flush() || !rc) return kDrvNoLink;
    pod_set_area(0, 0, r.rom_size * 1024 - 1);
    // With no ROM, the call above computed 0 - 1 as the last address, covering the whole range;
    // this replaces it with the empty area.
    if (!r.rom_size) pod_set_area(0, 0xFFFFFFFFu, 0);
    pod_set_area(2, r.ram_sadr, r.ram_sadr + r.ram_size - 1);
    if (r.xram_size)
        pod_set_area(1, r.xram_sadr, r.xram_sadr + r.xram_size - 1);
    else
        pod_set_area(1, 0xFFFFFFFFu, 0);
    return 0;
}

int32_t pod_op_initimem2(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* p = reinterpret_cast<ExIMem2*>(c.a[1]);
    if (running()) return kDrvRunning;
    if (mode > 1 || !p) return kDrvBadCondition;
    ExIMem2 r;
    std::memcpy(&r, p, sizeof r);
    if (mode == 1) {
        r.rom_sadr = r.bank_sadr = r.ram_sadr = r.xram_sadr = 0;
        // The register must read the same twice in a row before it is decoded; after the first
        // read, five more attempts are allowed.
        uint32_t prev = pod_read_word(POD_LAYOUT_CODES), v = 0;
        bool agreed = false;
        for (int i = 0; i < 5 && !agreed; ++i) {
            v = pod_read_word(POD_LAYOUT_CODES);
            agreed = v == prev;
            prev = v;
        }
        if (!agreed) return kDrvNoIce;
        r.rom_size = (v & 0xF) * 4096;
        r.ram_size = pod_hsram_size(v & 0xF0);
        r.bank_size = (v >> 8 & 0xFF) ? ((v >> 8 & 0xFF) + 1) * 4096 : 0;
        r.xram_size = pod_xram_size(v >> 16 & 0xFF);
        // With fixedExt the register's size includes devExpTotal, which is taken off for the
        // caller.
        if (g_table.fixedExt) r.xram_size -= g_table.devExpTotal;
        std::memcpy(p, &r, sizeof r);
        return 0;
    }
    if (r.rom_size > 0xF000 || r.rom_size % 4096 || !bankSizeOk(r.bank_size) || r.ram_size < 64 ||
        r.ram_size > 1024 || r.ram_size % 64 || r.xram_size > 0x3800 || r.xram_size % 512)
        return kDrvBadCondition;
    uint32_t xcode = pod_xram_code(r.xram_size), xsize = r.xram_size;
    // With fixedExt the expansion RAM code in the register is written back unchanged, and its size
    // replaces the requested one in the overlap test.
    if (g_table.fixedExt) {
        xcode = pod_read_word(POD_LAYOUT_CODES) >> 16 & 0xFF;
        xsize = pod_xram_size(xcode);
    }
    // ROM grows up from 0 and expansion RAM down from 0xF7FF. ROM of 0xF000 with 0x800 of RAM just
    // fits.
    if (xsize + r.rom_size > 0xF800) return kDrvBadMapRange;
    const uint32_t bank = bankCodeOf(r.bank_size);
    pod_write_word(POD_LAYOUT_CODES,
                   r.rom_size / 4096 | pod_hsram_code(r.ram_size) | bank << 8 | xcode << 16);
    if (!g_table.fixedExt) {
        const uint32_t e = g_table.devExpTotal, s = r.xram_size;
        const uint32_t attr = pod_read_word(POD_LAYOUT_ATTR);
        if (e) {
            // The device's share is left out at the top: s = 0x1000 and e = 0x200 give 0xE800 to
            // 0xF5FF. The attribute bits above the low three are kept.
            pod_write_word(POD_LAYOUT_RAM0, s ? (0xF7FF - e) << 16 | (0xF800 - s) : 0);
            pod_write_word(POD_LAYOUT_ATTR, s ? attr | 7 : attr & ~7u);
        } else {
            pod_write_word(POD_LAYOUT_RAM0, s ? 0xF7FFu << 16 | (0xF800 - s) : 0);
            pod_write_word(POD_LAYOUT_ATTR, s ? 7 : 0);
        }
        if (s)
            pod_set_area(1, 0xF800 - s, 0xF7FF);
        else
            pod_set_area(1, 0xFFFFFFFFu, 0);
    }
    if (!pod_flush()) return kDrvNoLink;
    if (r.rom_size)
        pod_set_area(0, 0, r.rom_size - 1);
    else
        pod_set_area(0, 0xFFFFFFFFu, 0);
    pod_set_area(2, 0xFF00 - r.ram_size, 0xFEFF);
    pod_set_bank_window(0x8000, 0xBFFF, uint8_t(bank));
    // The memory module needs the same bank code as the table used for translation.
    pod_mem_set_bank(uint8_t(bank));
    return 0;
}

bool pod_map_reset() {
    g_table.maps = 0;
    pod_fill(POD_LAYOUT_MAP, 20, 0);
    pod_write_masked(POD_LAYOUT_MAPTGT, 0xFFFFFF00u, 0);
    return pod_flush();
}

int32_t pod_op_mapping(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMapReq r;
    std::memcpy(&r, reinterpret_cast<const void*>(c.a[0]), sizeof r);
    if (pod_run_state(1) & 1) return kDrvRunning;
    auto within = [&](uint32_t lo, uint32_t hi) {
        return r.s_addr >= lo && r.s_addr <= hi && r.e_addr >= lo && r.e_addr <= hi;
    };
    // Requests with both ends inside one of these ranges succeed without any effect, before mode
    // and type are checked.
    if (within(0xF800, 0xFAFF) || within(0xFF00, 0xFFFF)) return 0;
    if (r.mode != 0 || (r.type != 0 && r.type != 1 && r.type != 2 && r.type != 17))
        return kDrvBadCondition;
    if (r.e_addr < r.s_addr || r.e_addr > 0xFFFF) return kDrvBadMapRange;
    if (r.type == 1 && (pod_exec_status(1) & 0x4)) return kDrvNoPower;
    // Type 0 over the full 64 KB clears the mapping; over a smaller range it takes a slot like
    // other types.
    if (r.type == 0 && r.s_addr == 0 && r.e_addr == 0xFFFF)
        return pod_map_reset() ? pod_dmm_refresh_kinds() : kDrvNoLink;
    // Both ends are inclusive: beside an area ending at 0x4FFF, a request may start at 0x5000 but
    // not at 0x4FFF.
    for (int i = 0; i < g_table.maps; ++i)
        if (r.s_addr <= g_table.map[i].last && r.e_addr >= g_table.map[i].first)
            return kDrvBadMapRange;
    if (g_table.maps >= 4) return kDrvMapOverflow;
    const int i = g_table.maps;
    const bool target = r.type == 1 || r.type == 17;
    const uint32_t code = target ? 7 : r.type == 2 ? 5 : 0;
    pod_write_word(POD_LAYOUT_MAP + 4 * uint32_t(i), r.e_addr << 16 | r.s_addr);
    // Each slot has eight code bits and one target bit; slot 2 uses bits 16 to 23 here and bit 2
    // below. The masks keep the other slots.
    pod_write_masked(POD_LAYOUT_MAPCODE, ~(0xFFu << (8 * i)), code << (8 * i));
    pod_write_masked(POD_LAYOUT_MAPTGT, ~(1u << i), uint32_t(target) << i);
    if (!pod_flush()) return kDrvNoLink;
    // The slot is recorded after the flush, so a failed attempt leaves the count alone and the
    // next request reuses the same slot.
    g_table.map[i] = PodMapArea{r.mode, r.type, r.s_addr, r.e_addr};
    g_table.maps = i + 1;
    return pod_dmm_refresh_kinds();
}
