// Not yet built: no condition is held, so there is nothing to reset or arm.
#include "brk_table.h"

void brkSetRememberedMode(uint16_t) {}
uint32_t brkTblReset() {
    return 0;
}
void brkSetExtMode(uint16_t) {}
void brkResetEvnMax() {}
void brkGetEvnMax() {}
uint32_t brkSwBrkSW(uint16_t) {
    return 0;
}
