// The call trace: records of the driver's export calls in a text area of a
// data section shared by every process that loads the driver, copied out by
// a trace viewer (Debug3) or written to a trace file.
#pragma once
#include <win32/types.h>

#include <cstddef>
#include <cstdint>

struct FrameCall;

// Layout of the shared section.
#define CTRC_SECTION_SIZE 4138
#define CTRC_TEXT_SIZE 4096
#define CTRC_OFF_SIZE 4096
#define CTRC_OFF_START 4098
#define CTRC_OFF_WPOS 4100
#define CTRC_OFF_OVERFLOW 4102
#define CTRC_OFF_SEQ 4103
#define CTRC_OFF_LIMIT 4104
#define CTRC_OFF_MASK 4106
#define CTRC_OFF_FLAGS 4108
#define CTRC_OFF_FAILS 4112
#define CTRC_OFF_WINDOW 4116
#define CTRC_OFF_FILE 4120
#define CTRC_OFF_FSTATE 4135
#define CTRC_OFF_FERROR 4136

// Record classes.
#define CTRC_GETSTATUS 0x0001
#define CTRC_SESSION 0x1002
#define CTRC_MEMORY 0x1004
#define CTRC_REGS 0x1008
#define CTRC_EVENTS 0x1010
#define CTRC_EXEC 0x1020
#define CTRC_TRACE 0x1040
#define CTRC_COVER 0x1080
#define CTRC_TIMER 0x1100
#define CTRC_ALL 0x1000
#define CTRC_NOT_SELF 0x2000
#define CTRC_NOTES 0x4000
#define CTRC_COPIES 0x8000

// Field kinds of ctrc_block.
#define CTRC_TEXT 9
#define CTRC_COUNT_ZERO_END 0x7FFF // count: up to the first zero element

// The section's mapping name; set before the first use (default: the
// driver's name and "_ZJQ0Sha").
void ctrc_set_section(const char* name);
// The section, mapped on first use (null when it cannot be mapped).
uint8_t* ctrc_section();

// The debug entries.
uint32_t ctrc_debug1(HWND window, uint32_t flags, uint32_t classes, const char* file);
int32_t ctrc_debug2();
int32_t ctrc_debug3(uint32_t pos, uint32_t length, char* out, uint32_t check);

// The flags word given to Debug1.
uint32_t ctrc_flags();
// The class mask given to Debug1.
uint16_t ctrc_mask();
// The window this process gave Debug1 while it is still the trace window
// (null otherwise).
HWND ctrc_own_window();
// A copy of a notification (MSG, WP, lParam 0) to this process's own trace
// window when class CLS is on.
void ctrc_post_copy(uint16_t cls, UINT msg, WPARAM wp);
// Pending file request, then the class test.
bool ctrc_enabled(uint16_t cls);
bool ctrc_classon(uint16_t cls);

void ctrc_begin(uint8_t code, int32_t result);
void ctrc_value(uint16_t id, int width, uint32_t value);
// Text (kind 9 or a null pointer), or a dump of `count` elements.
void ctrc_block(uint16_t id, uint8_t kind, const void* p, uint32_t count);
void ctrc_end();
void ctrc_note(uint16_t status, const char* text);
// Write position and record start back to 0 (a new session's trace).
void ctrc_restart();
// The device file's path at the end of the text area.
void ctrc_store_path(const char* path);
// The consecutive failure count of the status records.
uint32_t ctrc_fail_count();
void ctrc_set_fail_count(uint32_t n);
// The process leaves: its window and its trace file go, the section is
// unmapped (mapped again on the next use).
void ctrc_detach();

// The board record's head at BASE (ex_boardinfo, and ex_boardinfo2 at 28):
// its three texts, flags and model; 0 (null) gives empty fields.
void ctrc_board_head(uintptr_t base);
// The fields of the event-link, trace, coverage, timer, trigger-output,
// combination-switch, monitor-window and RAM-monitor records (by export
// code); false for any other code.
bool ctrc_catalogue_fields(const FrameCall& c);
// The record of an export call, when its class is on: the catalogue of the
// exports the drivers share, which every driver writes.
void ctrc_call_record(const FrameCall& c, int32_t result);
// ex_rrmread (READ) and ex_rrmclear fields; the dumps show at most MOST bytes.
void ctrc_rrm_fields(const FrameCall& c, bool read, uint32_t most);
// ex_trcrate fields with the rate value WIDTH bytes wide.
void ctrc_trcrate_fields(const FrameCall& c, int width);
// ex_evnintgcond fields, or those of ex_evnintgcond2 (SECOND).
void ctrc_evnintg_fields(const FrameCall& c, bool second);
