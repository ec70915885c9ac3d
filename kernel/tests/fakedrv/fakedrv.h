// Test calls of the fake driver. The fake exports the driver interface in
// one personality per file: fake_ocd.so (first-core on-chip-debug adapter),
// poddrv.so (in-circuit emulator), fake_ocdr.so (second-core adapter) and
// fake_none.so (none of the driver names). Tests reach these calls through
// GetProcAddress on the loaded module.
#pragma once
#include <cstdint>

#define FAKE_KIND_NONE 0
#define FAKE_KIND_OCD 1
#define FAKE_KIND_POD 2
#define FAKE_KIND_OCDR 3

// One recorded driver call: the name and every argument, widened.
struct FakeCall {
    char name[24];
    uint32_t argc;
    uint64_t args[6];
};

extern "C" {
typedef int (*fake_kind_fn)(void);
// Back to the state after loading: not initialised, stopped, link up, no
// recorded calls, no forced answers, memory, registers and SFRs zero.
typedef void (*fake_reset_fn)(void);
typedef int (*fake_call_count_fn)(void);
// Copies call i (0 the oldest); 0, or -1 when there is no such call.
typedef int (*fake_get_call_fn)(int i, FakeCall* out);
// Copies up to max bytes of the records that call i pointed to, as the call
// found them (ex_mapping, ex_initimem2, ex_initrirm, ex_clock, ex_memread,
// ex_memwrite, ex_memfill, ex_memcopy, ex_memsearch, ex_memcompare,
// ex_rrmmapping with its count word first, ex_socunitinfo2 with
// its size word first, ex_covsearch with its values after it);
// their length, or -1 when there is no such call.
typedef int (*fake_get_call_data_fn)(int i, uint8_t* out, int max);
// The next `times` calls of `name` (-1: every call, 0: none) answer `code`
// before anything else is checked.
typedef void (*fake_set_answer_fn)(const char* name, int32_t code, int times);
// The same from the `first`-th call of `name` on (1: the next call).
typedef void (*fake_set_answer_from_fn)(const char* name, int32_t code, int first, int times);
typedef void (*fake_set_link_fn)(int up);
// Flags ORed into the board information's feature flags from now on.
typedef void (*fake_set_board_flags_fn)(uint32_t flags);
typedef void (*fake_set_power_fn)(int on);
// The security ID states item 0x100 answers when asked (mode 1) and when a
// code is sent (mode 0); both 1 after reset.
typedef void (*fake_set_security_fn)(uint16_t ask, uint16_t send);
// Memory accesses that touch [first, last] answer code with the first such
// address in addr2 (the driver's map check); reset clears them.
typedef void (*fake_set_mem_guard_fn)(uint32_t first, uint32_t last, int32_t code);
// The code-flash block ends that ex_socunitinfo2 items 0x120/0x121 report.
typedef void (*fake_set_flash_blocks_fn)(const uint32_t* ends, int count);
// The emulator's option lists (0 mask options, 1 emulation options) that
// ex_socunitinfo2 items 0x200-0x205 report; reset empties them.
typedef void (*fake_set_options_fn)(int which, const uint8_t* list, uint32_t size);
// Target memory (1 MB), registers (one u32 per register id) and SFRs (one
// byte per address, 1 MB).
typedef uint8_t* (*fake_memory_fn)(void);
typedef uint32_t* (*fake_registers_fn)(void);
typedef uint8_t* (*fake_sfrs_fn)(void);
// The emulator's coverage memory (poddrv.so): one byte per address below
// 0xE0000, its low four bits the flags (read, write, execute, fourth);
// ex_covsearch kind 0 searches it.
typedef uint8_t* (*fake_coverage_fn)(void);
// Stops a running target with a break cause and posts EX_WM_BRKSTAT.
typedef void (*fake_break_fn)(uint16_t cause);
typedef int (*fake_running_fn)(void);
typedef int (*fake_initialised_fn)(void);
// The execution model (fake_exec.cpp): the event-break address (0xFFFFFFFF
// none), stop notifications held back, and the n-th next ex_step or ex_run
// answering a code.
typedef void (*fake_exec_event_fn)(uint32_t addr);
typedef void (*fake_exec_hold_fn)(int count);
typedef void (*fake_exec_fail_fn)(int n, int32_t code);
}

struct ExInitInf;
extern "C" {
// The 65-byte name buffer and the record of the last ex_initexec.
typedef void (*fake_last_initexec_fn)(char* name, ExInitInf* inf);
}

// Conditions (fakecond.cpp). Call data of ex_evncond2: the 40-byte record;
// ex_hwbrkevent: the count and the numbers; ex_evnintgcond(2): the five
// lists with their 0, then the pass count word; ex_setdmm2: the event count,
// the events, the data count and the 12-byte items.
extern "C" {
// The events that ex_hwbrkevent mode 8 reports as the last break's.
typedef void (*fake_set_last_break_fn)(const uint16_t* numbers, int count);
// 1 when the fake holds an event ("event"), a hardware break ("hwbrk"), a
// link ("link"), a DMM entry ("dmm"), an RCall entry ("stub") or a software
// break ("swbrk") or a snapshot ("snap") of that number, else 0.
// ex_stubset2's call data: the event count, the stub address and the events;
// ex_trcsnap2's: the four counts, then events, register ids, SFR addresses,
// SFR size codes, width codes, area starts and ends.
typedef int (*fake_cond_held_fn)(const char* what, uint16_t number);
// The sberr that ex_swbrkcond sets report from now on (0 after reset).
typedef void (*fake_set_sberr_fn)(uint16_t sberr);
// What ex_timeread2 reports for a timer from now on (unset: nothing counted,
// clock unit 100000). fake_cond_held's "timer": a timer of ex_timeevent2;
// ex_timeevent2's call data: the mode, both lists with their 0 and the four
// setting words.
typedef void (*fake_set_timer_result_fn)(uint16_t number, const struct ExTimeRead* result);
}

// The extended board information (fakeboard2.cpp): the model code the board
// information reports from now on (0: the personality's), and the port
// table and answer of ex_boardinfo2 (null PINS: "USB" alone, as after
// fake_reset); the count of its calls since then and the device-file path
// the last one carried.
struct ExToolPin;
extern "C" {
typedef void (*fake_set_board_model_fn)(uint16_t model);
typedef void (*fake_set_ports_fn)(const ExToolPin* pins, int count, int32_t answer);
typedef int (*fake_boardinfo2_calls_fn)(char* lastDevfile, int size);
}
