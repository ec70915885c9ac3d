// Return-address query: not yet built, it fails.
#include "sym_query.h"

#include "err_codes.h"

uint32_t symGetRetaddr(uint32_t*) {
    return kSymNoCurrent;
}
