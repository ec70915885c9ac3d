// What the session, the run control and the current position call of the
// symbol part. The lifecycle is the symbol tables' own; the line and
// return-address queries are not yet built and fail.
#include "sym_table.h"

#include "mvxcore.h"

uint32_t symInit() {
    return SymInit();
}
uint32_t symReset(uint32_t program) {
    return program == 0xFFFF ? SymReset(-1, nullptr) : SymReset(1, &program);
}
void symBkReset() {
    SymBkReset();
}
void symExit() {
    SymExit();
}
uint32_t symGetLine(uint32_t, uint32_t, char*, char*, uint16_t*) {
    return 0xB00B;
}
uint32_t symGetLRange(uint32_t, const char*, uint16_t, uint32_t*, uint32_t*) {
    return 0xB00B;
}
uint32_t symGetRetaddr(uint32_t*) {
    return 0xB00B;
}
