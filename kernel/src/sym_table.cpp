// Not yet built: the symbol tables hold no program, so every query fails.
#include "sym_table.h"

uint32_t symInit() {
    return 0;
}
uint32_t symReset(uint32_t) {
    return 0;
}
void symBkReset() {}
void symExit() {}
uint32_t symGetLine(uint32_t, uint32_t, char*, char*, uint16_t*) {
    return 0xB00B;
}
uint32_t symGetLRange(uint32_t, const char*, uint16_t, uint32_t*, uint32_t*) {
    return 0xB00B;
}
uint32_t symGetRetaddr(uint32_t*) {
    return 0xB00B;
}
