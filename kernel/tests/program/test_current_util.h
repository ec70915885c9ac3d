// A current-program hook for the symbol tables whose answer the test sets.
#pragma once
#include "sym_tables.h"

// The program and the code the hook answers.
inline uint32_t g_cur = 0;
inline ErrCode g_curRc = 0x8002;
inline ErrCode CurrentProgram(uint32_t* p) {
    *p = g_cur;
    return g_curRc;
}
