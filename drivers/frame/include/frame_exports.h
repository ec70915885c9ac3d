// The exports that every driver library of the first core has, with their
// parameters: X(name, parameters, arguments). Each driver adds its own.
#pragma once
#include <cstdint>

// The shared exports that every such driver runs alike: the lock, the
// driver's operation for the export and its call-trace record.
#define FRAME_EXPORTS_LOCKED(X)                                                                    \
    X(ex_reset, (uint16_t a), (a))                                                                 \
    X(ex_getenv, (void* a), (a))                                                                   \
    X(ex_setenv, (uint16_t a, void* b), (a, b))                                                    \
    X(ex_initimem, (uintptr_t a), (a))                                                             \
    X(ex_stkmapping, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                              \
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
    X(ex_run, (uint8_t a, uint32_t b, uint32_t c), (a, b, c))                                      \
    X(ex_step, (uint8_t a, uint16_t b, uint32_t c, uint32_t d, uint32_t e), (a, b, c, d, e))       \
    X(ex_stop, (), ())                                                                             \
    X(ex_hwbrkevent, (uint16_t a, void* b), (a, b))                                                \
    X(ex_trcsw, (uint16_t a), (a))                                                                 \
    X(ex_trcrun, (uint16_t a), (a))                                                                \
    X(ex_trcmode, (uint16_t a, void* b), (a, b))                                                   \
    X(ex_trcclear, (), ())                                                                         \
    X(ex_trcevent, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_trcsearch, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_trcseek, (uintptr_t a, uintptr_t b), (a, b))                                              \
    X(ex_trcdelay, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_trcread, (uintptr_t a, uintptr_t b), (a, b))                                              \
    X(ex_trcdatasel, (uint16_t a, uintptr_t b), (a, b))                                            \
    X(ex_trcdatacount, (uint16_t a, uintptr_t b, uint32_t c, uint32_t d), (a, b, c, d))            \
    X(ex_covsw, (uint16_t a), (a))                                                                 \
    X(ex_covrun, (uint16_t a), (a))                                                                \
    X(ex_covclear, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_covsearch, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_covread, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_covwrite, (void* a), (a))                                                                 \
    X(ex_timesw, (void* a), (a))                                                                   \
    X(ex_timerun, (void* a), (a))                                                                  \
    X(ex_timeclear, (uint16_t a), (a))                                                             \
    X(ex_timeread, (uint16_t a, void* b), (a, b))                                                  \
    X(ex_timeevent2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                 \
    X(ex_clock, (uint16_t a, void* b), (a, b))                                                     \
    X(ex_pincont, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                               \
    X(ex_rirmread, (uintptr_t a), (a))                                                             \
    X(ex_sysclk, (uint32_t a, uint32_t b), (a, b))                                                 \
    X(ex_combsw, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                                \
    X(ex_trcrate, (uint16_t a, void* b), (a, b))                                                   \
    X(ex_timemode, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e),                \
      (a, b, c, d, e))                                                                             \
    X(ex_m_montimeout, (uint16_t a, uintptr_t b), (a, b))                                          \
    X(ex_rrmread, (uint16_t a, uint32_t b, uint32_t c, uintptr_t d, uintptr_t e), (a, b, c, d, e)) \
    X(ex_rrmclear, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                                \
    X(ex_trgoutevent, (uint16_t a, uint32_t b, uintptr_t c), (a, b, c))                            \
    X(ex_boardinfo, (void* a), (a))                                                                \
    X(ex_socunitinfo2, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d), (a, b, c, d))           \
    X(ex_timeread2, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_evncond2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_evnintgcond2, (uint16_t a, uint16_t b, void* c), (a, b, c))                               \
    X(ex_initimem2, (uint16_t a, void* b), (a, b))

// The other shared exports.
#define FRAME_EXPORTS_OTHER(X)                                                                     \
    X(ex_exit, (uint16_t a), (a))                                                                  \
    X(ex_init, (), ())                                                                             \
    X(ex_initexec, (void* a, uint16_t b, void* c), (a, b, c))                                      \
    X(ex_getstatus, (void* a), (a))                                                                \
    X(ex_mapping, (void* a), (a))                                                                  \
    X(ex_swbrkcond, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                             \
    X(E_Command, (uint32_t a, uint16_t b, void* c), (a, b, c))                                     \
    X(D_Command, (uint32_t a, uint16_t b, void* c), (a, b, c))                                     \
    X(ex_initcomm, (uintptr_t a), (a))                                                             \
    X(ex_boardinfo2, (void* a), (a))                                                               \
    X(ex_maskopt2, (uint16_t a, uintptr_t b), (a, b))                                              \
    X(ex_cancel, (), ())                                                                           \
    X(ex_btrcrun, (uint16_t a), (a))                                                               \
    X(ex_evnmemmap, (uint32_t a), (a))                                                             \
    X(ex_extread, (uint32_t a), (a))                                                               \
    X(ex_getiramseg, (uint32_t a), (a))                                                            \
    X(ex_initrirm, (void* a), (a))                                                                 \
    X(ex_m_ioread, (uintptr_t a), (a))                                                             \
    X(ex_m_iowrite, (uintptr_t a), (a))                                                            \
    X(ex_rmemread, (void* a), (a))                                                                 \
    X(ex_backrun, (uint32_t a, uint32_t b), (a, b))                                                \
    X(ex_backstep, (uint32_t a, uint32_t b), (a, b))                                               \
    X(ex_dcuregread, (uintptr_t a, uintptr_t b), (a, b))                                           \
    X(ex_dcuregwrite, (uintptr_t a, uintptr_t b), (a, b))                                          \
    X(ex_hndsw, (uintptr_t a, uintptr_t b), (a, b))                                                \
    X(ex_pipesw, (uintptr_t a, uintptr_t b), (a, b))                                               \
    X(ex_simmodesw, (uintptr_t a, uintptr_t b), (a, b))                                            \
    X(ex_tagevnsw, (uintptr_t a, uintptr_t b), (a, b))                                             \
    X(ex_bussize, (uint16_t a, void* b, void* c), (a, b, c))                                       \
    X(ex_covmapping, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                            \
    X(ex_evnmemcond, (uint16_t a, uint16_t b, uint32_t c), (a, b, c))                              \
    X(ex_project, (uint16_t a, uint16_t b, uint32_t c), (a, b, c))                                 \
    X(ex_stubset, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_swbrkvect, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                               \
    X(ex_tagmemcond, (uintptr_t a, uintptr_t b, uintptr_t c), (a, b, c))                           \
    X(ex_timeevent, (uint16_t a, uint16_t b, void* c), (a, b, c))                                  \
    X(ex_trcsnap, (uint16_t a, uint16_t b, void* c), (a, b, c))                                    \
    X(ex_cpuregread, (uintptr_t a, uintptr_t b), (a, b))                                           \
    X(ex_cpuregwrite, (uintptr_t a, uintptr_t b), (a, b))                                          \
    X(ex_jtagtest, (uintptr_t a, uintptr_t b), (a, b))                                             \
    X(M_Command, (uint32_t a, uint32_t b, uint32_t c), (a, b, c))                                  \
    X(DebugTrcRead, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))                              \
    X(DebugTrcWrite, (uint32_t a, uint32_t b, uintptr_t c), (a, b, c))                             \
    X(ex_mdcuregread, (uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d), (a, b, c, d))          \
    X(ex_tapbypassinfo, (uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d), (a, b, c, d))        \
    X(ex_mdcuregwrite,                                                                             \
      (uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f),              \
      (a, b, c, d, e, f))

// Chains the two lists above: first the locked entries, then the others. X is handed down as a
// bare macro name and is expanded once per entry. Nothing is put between the entries, so an X that
// makes declarations or definitions has to carry its own semicolon or body. The parameter and
// argument lists stay in parentheses, so their commas do not split them into more macro arguments:
// `X(ex_setenv, (uint16_t a, void* b), (a, b))` is three arguments, and `name params` and `name
// args` then paste together as a declaration and a matching call. No name stands in both lists, so
// one expansion defines no export twice.
#define FRAME_EXPORTS_SHARED(X) FRAME_EXPORTS_LOCKED(X) FRAME_EXPORTS_OTHER(X)

// The exports of that list that every such driver answers at once, without
// the lock and without a record: X(name, answer, parameters).
#define FRAME_EXPORTS_PLAIN(X)                                                                     \
    X(ex_init, 2, ())                                                                              \
    X(ex_btrcrun, 2, (uint16_t))                                                                   \
    X(ex_evnmemmap, 2, (uint32_t))                                                                 \
    X(ex_extread, 2, (uint32_t))                                                                   \
    X(ex_getiramseg, 2, (uint32_t))                                                                \
    X(ex_initrirm, 2, (void*))                                                                     \
    X(ex_m_ioread, 2, (uintptr_t))                                                                 \
    X(ex_m_iowrite, 2, (uintptr_t))                                                                \
    X(ex_rmemread, 2, (void*))                                                                     \
    X(ex_backrun, 2, (uint32_t, uint32_t))                                                         \
    X(ex_backstep, 2, (uint32_t, uint32_t))                                                        \
    X(ex_dcuregread, 2, (uintptr_t, uintptr_t))                                                    \
    X(ex_dcuregwrite, 2, (uintptr_t, uintptr_t))                                                   \
    X(ex_hndsw, 2, (uintptr_t, uintptr_t))                                                         \
    X(ex_pipesw, 2, (uintptr_t, uintptr_t))                                                        \
    X(ex_simmodesw, 2, (uintptr_t, uintptr_t))                                                     \
    X(ex_tagevnsw, 2, (uintptr_t, uintptr_t))                                                      \
    X(ex_bussize, 2, (uint16_t, void*, void*))                                                     \
    X(ex_covmapping, 2, (uint16_t, uintptr_t, uintptr_t))                                          \
    X(ex_evnmemcond, 2, (uint16_t, uint16_t, uint32_t))                                            \
    X(ex_project, 2, (uint16_t, uint16_t, uint32_t))                                               \
    X(ex_stubset, 2, (uint16_t, uint16_t, void*))                                                  \
    X(ex_swbrkvect, 2, (uint16_t, uint32_t, uint32_t))                                             \
    X(ex_tagmemcond, 2, (uintptr_t, uintptr_t, uintptr_t))                                         \
    X(ex_timeevent, 2, (uint16_t, uint16_t, void*))                                                \
    X(ex_trcsnap, 2, (uint16_t, uint16_t, void*))                                                  \
    X(ex_cpuregread, 0, (uintptr_t, uintptr_t))                                                    \
    X(ex_cpuregwrite, 0, (uintptr_t, uintptr_t))                                                   \
    X(ex_jtagtest, 0, (uintptr_t, uintptr_t))                                                      \
    X(ex_mdcuregread, 0, (uintptr_t, uintptr_t, uintptr_t, uintptr_t))                             \
    X(ex_tapbypassinfo, 0, (uintptr_t, uintptr_t, uintptr_t, uintptr_t))                           \
    X(ex_mdcuregwrite, 0, (uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t))

// The command code of each export, by which the call trace and the lock
// policies know it: X(name, code of the first core's drivers, code of the
// emulator's driver, call-trace class of the first core's code or 0);
// kExNone where the driver has no such export. lock_only84 and lock_only85
// are codes that no export carries; the first core's lock still names them.
inline constexpr uint8_t kExNone = 0xFF;
// Each row feeds both code namespaces below, so an export's two codes are edited in one place.
// Where a row has a code on both sides the two are equal, except for ex_boardinfo2 (124 and 113)
// and ex_maskopt2 (130 and 66); a code taken from one side must therefore not be used on the
// other. Within one column no code other than kExNone occurs twice, and a new row has to keep
// that, or two exports could not be told apart. Code 0 is a real code, that of ex_exit, so only
// kExNone marks an absent export; 0 means "none" in the class column alone.
#define FRAME_EXPORT_CODES(X)                                                                      \
    X(ex_exit, 0, 0, CTRC_SESSION)                                                                 \
    X(ex_initexec, 2, 2, CTRC_SESSION)                                                             \
    X(ex_reset, 3, 3, CTRC_SESSION)                                                                \
    X(ex_getenv, 4, 4, CTRC_SESSION)                                                               \
    X(ex_getstatus, 5, 5, CTRC_SESSION)                                                            \
    X(ex_setenv, 6, 6, CTRC_SESSION)                                                               \
    X(ex_initimem, 7, 7, CTRC_SESSION)                                                             \
    X(ex_mapping, 8, 8, CTRC_SESSION)                                                              \
    X(ex_stkmapping, 9, 9, CTRC_ALL)                                                               \
    X(ex_memread, 12, 12, CTRC_MEMORY)                                                             \
    X(ex_memwrite, 13, 13, CTRC_MEMORY)                                                            \
    X(ex_memfill, 14, 14, CTRC_MEMORY)                                                             \
    X(ex_memcopy, 15, 15, CTRC_MEMORY)                                                             \
    X(ex_memsearch, 16, 16, CTRC_MEMORY)                                                           \
    X(ex_memcompare, 17, 17, CTRC_MEMORY)                                                          \
    X(ex_regread, 18, 18, CTRC_REGS)                                                               \
    X(ex_regwrite, 19, 19, CTRC_REGS)                                                              \
    X(ex_sfrread, 20, 20, CTRC_REGS)                                                               \
    X(ex_sfrwrite, 21, 21, CTRC_REGS)                                                              \
    X(ex_evncond, 22, 22, CTRC_EVENTS)                                                             \
    X(ex_evnintgcond, 23, 23, CTRC_EVENTS)                                                         \
    X(ex_run, 24, 24, CTRC_EXEC)                                                                   \
    X(ex_step, 25, 25, CTRC_EXEC)                                                                  \
    X(ex_stop, 26, 26, CTRC_EXEC)                                                                  \
    X(ex_hwbrkevent, 27, 27, CTRC_EXEC)                                                            \
    X(ex_trcsw, 28, 28, CTRC_TRACE)                                                                \
    X(ex_trcrun, 29, 29, CTRC_TRACE)                                                               \
    X(ex_trcmode, 30, 30, CTRC_TRACE)                                                              \
    X(ex_trcclear, 31, 31, CTRC_TRACE)                                                             \
    X(ex_trcevent, 32, 32, CTRC_TRACE)                                                             \
    X(ex_trcsearch, 33, 33, CTRC_TRACE)                                                            \
    X(ex_trcseek, 34, 34, CTRC_TRACE)                                                              \
    X(ex_trcdelay, 36, 36, CTRC_TRACE)                                                             \
    X(ex_trcread, 37, 37, CTRC_TRACE)                                                              \
    X(ex_trcdatasel, 39, 39, CTRC_TRACE)                                                           \
    X(ex_trcdatacount, 40, 40, CTRC_TRACE)                                                         \
    X(ex_covsw, 42, 42, CTRC_COVER)                                                                \
    X(ex_covrun, 43, 43, CTRC_COVER)                                                               \
    X(ex_covclear, 44, 44, CTRC_COVER)                                                             \
    X(ex_covsearch, 45, 45, CTRC_COVER)                                                            \
    X(ex_covread, 46, 46, CTRC_COVER)                                                              \
    X(ex_covwrite, 47, 47, CTRC_COVER)                                                             \
    X(ex_timesw, 48, 48, CTRC_TIMER)                                                               \
    X(ex_timerun, 49, 49, CTRC_TIMER)                                                              \
    X(ex_timeclear, 50, 50, CTRC_TIMER)                                                            \
    X(ex_timeread, 51, 51, CTRC_TIMER)                                                             \
    X(ex_timeevent2, 52, 52, CTRC_TIMER)                                                           \
    X(ex_clock, 54, 54, CTRC_SESSION)                                                              \
    X(ex_pincont, 56, 56, CTRC_SESSION)                                                            \
    X(ex_rirmread, 57, 57, CTRC_MEMORY)                                                            \
    X(ex_swbrkcond, 58, 58, CTRC_EXEC)                                                             \
    X(ex_sysclk, 61, 61, CTRC_ALL)                                                                 \
    X(ex_combsw, 70, 70, CTRC_EXEC)                                                                \
    X(ex_trcrate, 73, 73, CTRC_TRACE)                                                              \
    X(ex_timemode, 80, 80, CTRC_TIMER)                                                             \
    X(ex_m_montimeout, 86, 86, CTRC_SESSION)                                                       \
    X(E_Command, 92, 92, 0)                                                                        \
    X(D_Command, 93, 93, 0)                                                                        \
    X(ex_rrmmapping, 98, kExNone, CTRC_MEMORY)                                                     \
    X(ex_rrmread, 100, 100, CTRC_MEMORY)                                                           \
    X(ex_rrmclear, 101, 101, CTRC_MEMORY)                                                          \
    X(ex_trgoutevent, 102, 102, CTRC_EXEC)                                                         \
    X(ex_initcomm, 103, 103, 0)                                                                    \
    X(ex_boardinfo, 104, 104, CTRC_SESSION)                                                        \
    X(ex_socunitinfo2, 106, 106, CTRC_SESSION)                                                     \
    X(ex_timeread2, 107, 107, CTRC_TIMER)                                                          \
    X(ex_evncond2, 119, 119, CTRC_EVENTS)                                                          \
    X(ex_evnintgcond2, 120, 120, CTRC_EVENTS)                                                      \
    X(ex_initimem2, 121, 121, CTRC_SESSION)                                                        \
    X(ex_boardinfo2, 124, 113, CTRC_SESSION)                                                       \
    X(M_Command, kExNone, 125, 0)                                                                  \
    X(ex_maskopt2, 130, 66, 0)                                                                     \
    X(ex_stubset2, kExNone, 38, 0)                                                                 \
    X(ex_emusw, kExNone, 67, 0)                                                                    \
    X(ex_svfwmemwrite, kExNone, 114, 0)                                                            \
    X(ex_svfwmemread, kExNone, 115, 0)                                                             \
    X(ex_svfwiramprgcall, kExNone, 116, 0)                                                         \
    X(ex_ccmread, kExNone, 117, 0)                                                                 \
    X(ex_ccmclear, kExNone, 118, 0)                                                                \
    X(ex_trcsnap2, kExNone, 122, 0)                                                                \
    X(ex_setdmm2, kExNone, 123, 0)                                                                 \
    X(DebugTrcRead, kExNone, 94, 0)                                                                \
    X(DebugTrcWrite, kExNone, 95, 0)                                                               \
    X(lock_only84, 84, kExNone, 0)                                                                 \
    X(lock_only85, 85, kExNone, 0)

// The codes by export name: excode:: for the first core's drivers, podcode::
// for the emulator's.
namespace excode {
// Takes the second column and drops `pod` and `cls`. Because `cls` never reaches the output, the
// CTRC_ names need not be defined where this header is included; only an X that uses its fourth
// argument needs them. The closing semicolon belongs to this macro, as the rows of the table have
// none. `inline constexpr` lets many source files include the header and still share one constant
// per name. The code has to fit uint8_t and stay below kExNone; the highest one in the table is
// 130.
#define FRAME_EXCODE(name, code, pod, cls) inline constexpr uint8_t name = code;
// Gives, for example, excode::ex_memread = 12 and excode::ex_boardinfo2 = 124. Names that only the
// emulator's driver has exist here too, with the value kExNone: excode::M_Command is 0xFF. Several
// constants thus share that value, so two of them cannot be case labels of one switch, and a
// search from code back to name must leave 0xFF out. The constants are spelled like the exports
// themselves; the namespace keeps them apart from functions of the same name, so write the prefix
// instead of importing the namespace.
FRAME_EXPORT_CODES(FRAME_EXCODE)
#undef FRAME_EXCODE
} // namespace excode
namespace podcode {
// The counterpart for the third column: `code` and `cls` are dropped and `pod` becomes the value.
// The parameter order has to match that of the table's rows, since swapping `code` and `pod` would
// still compile and would differ only for the rows whose two codes are not the same.
#define FRAME_PODCODE(name, code, pod, cls) inline constexpr uint8_t name = pod;
// Yields the same set of names as excode, so code written for one namespace compiles against the
// other, but with the emulator's values: podcode::ex_boardinfo2 is 113, podcode::DebugTrcRead is
// 94, and podcode::ex_rrmmapping is kExNone. The two lock_only names are kExNone here as well, so
// a comparison with them matches no code that a row gives to the emulator's driver.
FRAME_EXPORT_CODES(FRAME_PODCODE)
#undef FRAME_PODCODE
} // namespace podcode
