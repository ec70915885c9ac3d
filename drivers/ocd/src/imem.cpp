// ex_initimem: checks the sizes against the chip's layout, writes the
// memory-size registers and registers the windows.
#include "imem.h"
#include "ocd.h"
#include "status.h"

#include <exdrv.h>

#include <cstring>

namespace {

// The high-speed RAM's size code, or an error (negative).
int32_t ramCode(const ExIMem& m) {
    if (m.ram_sadr < 0xFB00 || m.ram_sadr > 0xFEFF) return -kDrvBadMapRange;
    if (m.ram_size % 64) return -kDrvBadCondition;
    if (uint64_t(m.ram_sadr) + m.ram_size != 0xFF00) return -kDrvBadMapRange;
    return m.ram_size <= 768 ? int32_t(768 - m.ram_size) / 4 : int32_t(1024 - m.ram_size) / 4 + 192;
}

int32_t xramCode(const ExIMem& m) {
    if (m.xram_size == 0) return 12;
    if (m.xram_sadr < 0xC000 || m.xram_sadr > 0xF7FF) return -kDrvBadMapRange;
    if (m.xram_size % 512) return -kDrvBadCondition;
    if (uint64_t(m.xram_sadr) + m.xram_size != 0xF800) return -kDrvBadMapRange;
    return m.xram_size <= 6144 ? int32_t(6144 - m.xram_size) / 512
                               : int32_t(0x3E00 - m.xram_size) / 512 + 13;
}

} // namespace

int32_t imem_op_initimem(const FrameCall& c) {
    if (stat_exestat(1) & 3) return kDrvRunning;
    if (!c.a[0]) return kDrvBadCondition;
    ExIMem m;
    std::memcpy(&m, reinterpret_cast<const void*>(c.a[0]), sizeof m);
    if (m.rom_size > 60) return kDrvBadMapRange;
    if (m.rom_size % 4) return kDrvBadCondition;
    const int32_t ram = ramCode(m);
    if (ram < 0) return -ram;
    const int32_t xram = xramCode(m);
    if (xram < 0) return -xram;
    // Write errors show as a lost link at the lock's leave.
    const uint8_t sizeCode = uint8_t(ram | int32_t(m.rom_size / 4));
    const uint8_t xCode = uint8_t(xram);
    ocd_mon_write(0xFFF0, 1, &sizeCode);
    ocd_mon_write(0xFFF4, 1, &xCode);
    ocd_region_set(0, m.rom_size * 1024 - 1, 0);
    ocd_region_set(m.ram_sadr, m.ram_sadr + m.ram_size - 1, 2);
    ocd_region_set(m.xram_sadr, m.xram_sadr + m.xram_size - 1, 1);
    return 0;
}

int32_t imem_op_initimem2(const FrameCall& c) {
    if (stat_exestat(1) & 3) return kDrvRunning;
    const uint16_t mode = uint16_t(c.a[0]);
    if (mode == 0) return 0;
    if (mode != 1 || !c.a[1]) return kDrvBadCondition;
    ExIMem2 m{};
    m.rom_size = ocd_rom_size();
    m.bank_size = ocd_bank_cache_bytes();
    // The high-speed RAM as first and last address in one word; none when
    // the last lies below the first.
    const uint32_t ram = ocd_hsram_packed();
    const uint32_t ramFirst = ram & 0xFFFF, ramLast = ram >> 16;
    if (ramLast >= ramFirst) {
        m.ram_sadr = ramFirst;
        m.ram_size = ramLast - ramFirst + 1;
    }
    uint32_t first = 0xFFFFFFFF, last = 0;
    ocd_region_get(1, &first, &last);
    if (first != 0xFFFFFFFF && last >= first) {
        m.xram_sadr = first;
        m.xram_size = last - first + 1;
    }
    std::memcpy(reinterpret_cast<void*>(c.a[1]), &m, sizeof m);
    return 0;
}
