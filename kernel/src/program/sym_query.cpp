// Source-line and return-address queries: not yet built, they fail.
#include "sym_query.h"

#include "err_codes.h"

uint32_t symGetLine(uint32_t, uint32_t, char*, char*, uint16_t*) {
    return kSymNoCurrent;
}
uint32_t symGetLRange(uint32_t, const char*, uint16_t, uint32_t*, uint32_t*) {
    return kSymNoCurrent;
}
uint32_t symGetRetaddr(uint32_t*) {
    return kSymNoCurrent;
}
