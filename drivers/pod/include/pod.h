// The emulator driver as a library: the batch protocol to the ORBPOD, the
// execution state with its status polling, the driver's frame record and
// its exports (which the plug-in poddrv.so exports by the same names).
#pragma once
#include <drvframe.h>
#include <frame_exports.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

// ---- Batch protocol ----
// Batch commands (the opcode byte of the 4-byte header).
#define POD_READ_BLOCK 0x00
#define POD_WRITE_BLOCK 0x01
#define POD_READ_WORDS 0x02
#define POD_WRITE_WORDS 0x03
#define POD_WRITE_MASKED 0x04
#define POD_STATUS 0x08
#define POD_FILL 0x0A
#define POD_WATCH 0x0B
#define POD_SYNC 0x0C
#define POD_MON_READ 0x0D
#define POD_MON_WRITE 0x0E
#define POD_CALL 0x0F
#define POD_SET_LEVEL 0x70

// The 4-byte header of a batch command; fields little-endian on the wire.
struct PodBatchCmd {
    uint8_t opcode;
    uint8_t kind;
    uint16_t count;
};

#define POD_STATUS_SIZE 88
#define POD_WATCH_SLOTS 16
#define POD_MAX_WORDS 15 // addresses per POD_READ_WORDS
#define EX_PIPE_OUT "%s\\pipe00"
#define EX_PIPE_IN "%s\\pipe01"

// The emulator's device-interface class.
struct _GUID;
extern const _GUID GUID_EXUSB_INTERFACE;

// Batched operations that did not send answer the new fill length (never
// 0); those that sent answer the send's result.
uint32_t pod_read_word(uint32_t addr);
int pod_write_word(uint32_t addr, uint32_t value);
int pod_write_masked(uint32_t addr, uint32_t keep, uint32_t set);
int pod_read_words(const uint32_t* addrs, uint16_t n, uint32_t* values);
int pod_write_words(const uint32_t* addrs, uint16_t n, const uint32_t* values);
int pod_write_masked_list(const uint32_t* addrs, uint16_t n, const uint32_t* keep,
                          const uint32_t* set);
int pod_read_block(uint32_t addr, uint16_t len, void* out);
int pod_write_block(uint32_t addr, uint16_t len, const void* data);
int pod_fill(uint32_t addr, uint32_t len, uint32_t value);
// One watch; answers the expected value.
uint32_t pod_watch(uint32_t addr, uint32_t mask, uint32_t expected, uint16_t seconds);
// N watches; the expected values go to RESULTS. 0 when a 17th slot would be
// pending before the next sync: that entry is refused and the next send
// fails.
int pod_watch_list(uint16_t n, const uint32_t* addrs, const uint32_t* masks,
                   const uint32_t* expected, const uint16_t* seconds, uint32_t* results);
int pod_watch_result(uint32_t addr, uint32_t* value, uint32_t* status);
int pod_status(uint8_t* out88);
int pod_set_level(uint8_t level);
int pod_mon_read(uint32_t addr, uint16_t len, void* out);
int pod_mon_write(uint32_t addr, uint16_t len, const void* data);
int pod_call(uint32_t addr, uint8_t n, const uint32_t* args, uint8_t* reply8);
int pod_flush();
uint16_t pod_link_errors();
int pod_open_link(const char* devicePath);
void pod_close_link();
uint16_t pod_link_kind();
// The USB log of what is sent while the target runs.
void pod_usblog_open();
void pod_usblog_break();
void pod_usblog_close();
bool pod_usblog_is_open();
// The send state back to its state at load (first-send flag set, empty
// batch and slots); the link-error count stays.
void pod_reset_batch();
// The time-out of the last reply read in ms (for the tests).
uint32_t pod_last_read_timeout();

// ---- Driver state ----
// Every part of the driver as at load: session closed,
// the call-trace section let go, the link closed with its error count 0 and
// the frame's lock counts 0 (the board is left alone).
void pod_reset_state_all();
const FrameOps* pod_frame_ops();
// Library detach: the status timer stopped, the link and the mutexes closed.
void pod_detach();
bool pod_session_open();
void pod_set_session(bool open);
// The call trace switched as Debug1 (WINDOW, FLAGS, CLASSES) without a file.
void pod_set_trace(uint32_t flags, uint32_t classes, HWND window);
// The call-trace record of an export call (the ops record's `record`).
void pod_trace_record(const FrameCall& c, int32_t result);
// The call trace's flags word.
uint32_t pod_trace_flags();
// The trace control that the tracer part keeps: on, armed by the run, mode
// and state.
struct PodTraceState {
    bool on;
    bool armed;
    uint16_t mode;
    uint16_t state;
};
PodTraceState& pod_trace_state();

// ---- Execution state ----
#define POD_ADDR_S 0x8000008
#define POD_ADDR_W 0x800000C
#define POD_ADDR_RUNFLAG 0xE2494
#define POD_ADDR_BREAK 0x8001000
#define POD_ADDR_TRCSTAT 0x802001C
uint32_t pod_cpu_status(int cached);
uint32_t pod_run_state(int cached);
uint32_t pod_exec_status(int cached);
uint32_t pod_break_factor(int cached);
// The break cause of a break factor for the current run kind.
uint8_t pod_break_cause(uint32_t factor);
void pod_or_break_factor(uint32_t bits);
void pod_clear_break_factor();
void pod_set_cached_status(uint32_t keep, uint32_t set);
uint32_t pod_cached_s();
void pod_set_stop_action(uint8_t action);
uint8_t pod_stop_action();
void pod_set_run_kind(uint8_t kind);
uint8_t pod_run_kind();
void pod_reset_state();
// All of the execution state as at load, a check that a lost link left
// marked and the run kind included (pod_reset_state_all).
void pod_status_reset_state();
int32_t pod_status_check();
void pod_deferred_check();
int32_t pod_timer_start();
void pod_timer_stop();
// One tick of the status timer (its timer procedure).
void pod_timer_tick();
void pod_set_window(HWND hwnd);
void pod_notify_running();
void pod_notify_step(int on);
void pod_notify_trace_stop();
uint32_t pod_last_status_word();
uint32_t pod_last_break_word();

// Every export of the driver: X(name, parameters, arguments).
#define POD_EXPORTS(X)                                                                             \
    FRAME_EXPORTS_SHARED(X)                                                                        \
    X(ex_emusw, (uint16_t a, uintptr_t b), (a, b))                                                 \
    X(ex_stubset2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_svfwmemwrite, (uint32_t a, uint32_t b, const void* c), (a, b, c))                         \
    X(ex_svfwmemread, (uint32_t a, uint32_t b, void* c), (a, b, c))                                \
    X(ex_svfwiramprgcall, (uint32_t a, uint32_t b, const uint32_t* c, uint32_t* d), (a, b, c, d))  \
    X(ex_ccmread, (uint16_t a, uint32_t b, uint32_t c, uintptr_t d, uintptr_t e), (a, b, c, d, e)) \
    X(ex_ccmclear, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                                \
    X(ex_trcsnap2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_setdmm2, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f),    \
      (a, b, c, d, e, f))                                                                          \
    X(Debug1, (uint32_t a, uint32_t b, uint32_t c, const char* d), (a, b, c, d))                   \
    X(Debug2, (uintptr_t a, uintptr_t b), (a, b))                                                  \
    X(Debug3, (uint32_t a, uint32_t b, char* c, uint32_t d), (a, b, c, d))

namespace pod {
#define POD_DECLARE(name, params, args) int32_t name params;
POD_EXPORTS(POD_DECLARE)
#undef POD_DECLARE
} // namespace pod
