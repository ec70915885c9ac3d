// The driver interface as the kernel binds it: one row per driver function,
// in binding order. X(name, (parameters), (arguments)) is a function with a
// call-through; N(name) is looked up but has no call-through. Every driver
// function returns a 32-bit value whose low half is an ErrCode. A driver
// argument that is 32 bits wide but carries an address is uintptr_t.
#pragma once
#include <cstdint>

// Holds the driver interface in one list, from which everything that must agree is generated: the
// row numbers below, the names looked up in the library and the call functions. A user passes two
// macros, and each row expands the one that fits its kind. An X row repeats its parameter names as
// an argument list, so that the generated function can pass them on unchanged. The parameter types
// matter, because the looked-up address is cast to exactly this signature before the call. A new
// row reaches all these places by itself; only the count at the end has to be changed by hand.
#define MVX_EX_TABLE(X, N)                                                                         \
    X(ex_exit, (uint16_t a), (a))                                                                  \
    X(ex_init, (), ())                                                                             \
    X(ex_initexec, (void* a, uint16_t b, void* c), (a, b, c))                                      \
    X(ex_reset, (uint16_t a), (a))                                                                 \
    X(ex_getenv, (void* a), (a))                                                                   \
    X(ex_getstatus, (void* a), (a))                                                                \
    X(ex_setenv, (uint16_t a, void* b), (a, b))                                                    \
    X(ex_mapping, (void* a), (a))                                                                  \
    X(ex_stkmapping, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                              \
    X(ex_bussize, (uint16_t a, void* b, void* c), (a, b, c))                                       \
    X(ex_getiramseg, (uint32_t a), (a))                                                            \
    X(ex_memread, (void* a), (a))                                                                  \
    X(ex_memwrite, (void* a), (a))                                                                 \
    X(ex_memfill, (void* a), (a))                                                                  \
    X(ex_memcopy, (void* a), (a))                                                                  \
    X(ex_memsearch, (void* a), (a))                                                                \
    X(ex_memcompare, (void* a), (a))                                                               \
    X(ex_regread, (uint16_t a, uint16_t b, void* c, void* d), (a, b, c, d))                        \
    X(ex_regwrite, (uint16_t a, uint16_t b, void* c, void* d), (a, b, c, d))                       \
    X(ex_sfrread, (uint16_t a, uint16_t b, uint16_t c, void* d), (a, b, c, d))                     \
    X(ex_sfrwrite, (uint16_t a, uint16_t b, uint16_t c, void* d), (a, b, c, d))                    \
    X(ex_evncond, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_evnintgcond, (uint16_t a, uint16_t b, void* c), (a, b, c))                                \
    X(ex_evncond2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_evnintgcond2, (uint16_t a, uint16_t b, void* c), (a, b, c))                               \
    X(ex_run, (uint8_t a, uint32_t b, uint32_t c), (a, b, c))                                      \
    X(ex_step, (uint8_t a, uint16_t b, uint32_t c, uint32_t d, uint32_t e), (a, b, c, d, e))       \
    X(ex_stop, (), ())                                                                             \
    X(ex_hwbrkevent, (uint16_t a, void* b), (a, b))                                                \
    X(ex_trcsw, (uint16_t a), (a))                                                                 \
    X(ex_trcrun, (uint16_t a), (a))                                                                \
    X(ex_trcmode, (uint16_t a, void* b), (a, b))                                                   \
    X(ex_trcevent, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_trcsearch, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_trcseek, (uintptr_t a, uintptr_t b), (a, b))                                              \
    X(ex_trcsnap, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_trcsnap2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_trcdelay, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_stubset, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_stubset2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_covmapping, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                            \
    X(ex_covsw, (uint16_t a), (a))                                                                 \
    X(ex_covrun, (uint16_t a), (a))                                                                \
    X(ex_covclear, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_covread, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_covwrite, (void* a), (a))                                                                 \
    X(ex_ccmread, (uint16_t a, uint32_t b, uint32_t c, uintptr_t d, uintptr_t e), (a, b, c, d, e)) \
    X(ex_ccmclear, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                                \
    X(ex_timesw, (void* a), (a))                                                                   \
    X(ex_timerun, (void* a), (a))                                                                  \
    X(ex_timeclear, (uint16_t a), (a))                                                             \
    X(ex_timeread, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_timeevent, (uint16_t a, uint16_t b, void* c), (a, b, c))                                  \
    X(ex_timeread2, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_timeevent2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                 \
    X(ex_cancel, (), ())                                                                           \
    X(ex_logflag, (uint8_t a, uint32_t b), (a, b))                                                 \
    X(ex_initrirm, (void* a), (a))                                                                 \
    X(ex_clock, (uint16_t a, void* b), (a, b))                                                     \
    X(ex_swbrkvect, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                               \
    X(ex_swbrkbkpt, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                               \
    X(ex_pincont, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                               \
    X(ex_rirmread, (uintptr_t a), (a))                                                             \
    X(ex_swbrkcond, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                             \
    X(ex_extread, (uint32_t a), (a))                                                               \
    X(ex_maskopt, (uint16_t a, uint32_t b), (a, b))                                                \
    X(ex_setdmm, (uint16_t a, uint32_t b, uint32_t c, uint32_t d), (a, b, c, d))                   \
    N(ex_maskopt2)                                                                                 \
    X(ex_setdmm2, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f),    \
      (a, b, c, d, e, f))                                                                          \
    X(ex_emusw, (uint16_t a, uintptr_t b), (a, b))                                                 \
    X(ex_sysclk, (uint32_t a, uint32_t b), (a, b))                                                 \
    X(ex_rmemread, (void* a), (a))                                                                 \
    X(ex_btrcrun, (uint16_t a), (a))                                                               \
    X(ex_backrun, (uint32_t a, uint32_t b), (a, b))                                                \
    X(ex_backstep, (uint32_t a, uint32_t b), (a, b))                                               \
    X(ex_project, (uint16_t a, uint16_t b, uint32_t c), (a, b, c))                                 \
    X(ex_combsw, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                                \
    X(ex_sethnd, (uint32_t a), (a))                                                                \
    X(ex_initimem, (uintptr_t a), (a))                                                             \
    X(ex_initimem2, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_trcread, (uintptr_t a, uintptr_t b), (a, b))                                              \
    X(ex_evnmemmap, (uint32_t a), (a))                                                             \
    X(ex_evnmemcond, (uint16_t a, uint16_t b, uint32_t c), (a, b, c))                              \
    X(ex_covsearch, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_trcrate, (uint16_t a, void* b), (a, b))                                                   \
    X(ex_trcclear, (), ())                                                                         \
    X(ex_trcdatasel, (uint16_t a, uintptr_t b), (a, b))                                            \
    X(ex_trcdatacount, (uint16_t a, uintptr_t b, uint32_t c, uint32_t d), (a, b, c, d))            \
    X(ex_timerate, (uint16_t a, uint32_t b), (a, b))                                               \
    X(ex_ns_timecond, (uint16_t a, uint32_t b), (a, b))                                            \
    X(ex_ns_dbgVMP, (uintptr_t a, uintptr_t b), (a, b))                                            \
    X(ex_timemode, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e),                \
      (a, b, c, d, e))                                                                             \
    X(ex_socunitinfo, (uint16_t a, uint16_t b, uint32_t c), (a, b, c))                             \
    X(ex_socunitinfo2, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d), (a, b, c, d))           \
    X(ex_boardinfo, (void* a), (a))                                                                \
    X(ex_rrmread, (uint16_t a, uint32_t b, uint32_t c, uintptr_t d, uintptr_t e), (a, b, c, d, e)) \
    X(ex_rrmclear, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                                \
    X(ex_rrmmapping, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                            \
    X(ex_rrmsw, (uint16_t a), (a))

// Row numbers, 0-based, in binding order.
enum ExIndex : int {
// A row's place in the table becomes its index into the name and slot arrays: ex_exit is 0,
// ex_init is 1 and the last row, ex_rrmsw, is 98. The call function of ex_run, for example, reads
// g_slots[EXI_ex_run], which is slot 25. Parameters and arguments play no part in the numbering,
// but the macro must still accept them, because the table hands all three items to it. The name is
// pasted behind the prefix as it stands, so the enumerator keeps the driver's spelling, such as
// EXI_ex_ns_dbgVMP.
#define MVX_EX_INDEX_X(name, params, args) EXI_##name,
// A row without a call-through has to be numbered as well. The single one, ex_maskopt2, takes 67,
// between ex_setdmm at 66 and ex_setdmm2 at 68. If this macro expanded to nothing, EXI_COUNT would
// be 98 while kNames in drv.cpp still listed 99 names, and neither that array nor the assertion
// below would compile. The macros that declare and define the call functions do expand such a row
// to nothing, so there is no call_ex_maskopt2; its address is looked up and stays in a slot that
// only drv.cpp can reach.
#define MVX_EX_INDEX_N(name) EXI_##name,
    // Each row ends with its own comma, so EXI_COUNT can follow directly and equals the number of
    // rows. Moving a row is harmless to the binding, because its number here and its name in
    // kNames move together and the library is searched by name. A row number written as a plain
    // figure would not follow such a move, so code should use the EXI_ names. Two rows with the
    // same name would define one enumerator twice and fail to compile. The macros are needed for
    // this one expansion only and are undefined right after it.
    MVX_EX_TABLE(MVX_EX_INDEX_X, MVX_EX_INDEX_N)
#undef MVX_EX_INDEX_X
#undef MVX_EX_INDEX_N
        EXI_COUNT
};
// Adding or dropping a row stops the build until this figure is changed too. The 99 rows are 98
// with a call function and one that is only looked up. The check sees the number alone: replacing
// one row by another passes. It cannot notice a misspelt name either, which leaves a null slot at
// run time and makes the call answer -1, nor a wrong parameter list, which would call the driver
// through the wrong function type. EXI_COUNT also sizes g_slots and kNames and bounds the lookup
// loop in dbgBindDriver, so all three follow the table.
static_assert(EXI_COUNT == 99);
