// Weak stand-ins of the bank queries and of the RAM-monitor read flag until
// their families define them: banked addresses by the device's bank window,
// the bank number from the register cache only, no bank selection, and no
// RAM-monitor read in progress.
#include "mem_bank.h"

#include "dev_data.h"
#include "reg_access.h"

#define MVX_WEAK __attribute__((weak))

MVX_WEAK int32_t SymIsInBkArea(uint32_t addr) {
    const DevBank& b = devBank();
    const uint32_t low = addr & 0xFFFF, bank = addr >> 16;
    if (b.lastBank == 0 || low < b.first || low > b.last || bank > b.lastBank) return -1;
    if (bank == b.lastBank && low > b.lastEnd) return -1;
    return 0;
}

MVX_WEAK ErrCode SymGetBkNoFromIE(uint16_t* bank) {
    uint32_t v = 0;
    if (bank) *bank = 0;
    if (RegGetCache(1024, &v) != 0) return 0xFFFF;
    if (bank) *bank = uint16_t(v);
    return 0;
}

MVX_WEAK ErrCode SymGetBkNo(uint16_t* bank) {
    return SymGetBkNoFromIE(bank);
}

MVX_WEAK ErrCode SymSetBkNo(int16_t) {
    return 0xFFFF;
}

MVX_WEAK int32_t SymIsRamMonRun() {
    return 0;
}
