// The emulator driver's trace memory and tracer as the exports and the run
// part use them.
#pragma once
#include <cstdint>

struct FrameCall;

// The operation behind the trace export codes, or null.
int32_t (*pod_trc_op(uint8_t code))(const FrameCall& c);

// One raw frame: bytes R0-R11 of a slot.
struct TrcRaw {
    uint8_t r[12];
};

// Status and write count read again; whether the memory holds a frame.
bool trc_refresh();
// Count consecutive slots (no wrap) into 12-byte entries, at most 1024 per block.
void trc_read_slots(uint32_t first, uint32_t count, TrcRaw* out);
uint32_t trc_frame_no(uint32_t slot);
uint32_t trc_slot_of(uint32_t frameNo);
uint32_t trc_size();
uint32_t trc_newest();
bool trc_wrapped();
// The cursor on the newest slot (after a stop of the tracer).
void trc_cursor_to_newest();
// Newest, cursor and has-data 0, status bits 2 and 3 cleared.
void trc_reset_read();
// ex_initexec: the above, the selection mask and the search condition.
void trc_init_read();
// The reader as at load.
void trc_read_reset_state();
// Decodings into a record body (60, 20 or 8 bytes).
void trc_decode_exec(const TrcRaw& f, uint32_t slot, uint8_t* body);
void trc_decode_snap(const TrcRaw& f, uint32_t slot, uint8_t* body);
void trc_decode_status(const TrcRaw& f, uint32_t slot, uint8_t* body);
bool trc_selected(const TrcRaw& f);
bool trc_search_match(const TrcRaw& f);
// The target address of a 16-bit address A with bank B.
uint32_t trc_target(uint8_t bank, uint16_t a);
// A bank-0 data access to a register area.
bool trc_register_area(const TrcRaw& f);

// ex_trcsnap2, and the slots freed (ex_initexec).
int32_t pod_op_trcsnap2(const FrameCall& c);
void trc_snap_reset();

// The tracer part (ex_initexec).
void trc_init();
// The tracer's and the reader's settings and the snapshot slots as at
// load, the board left alone.
void trc_reset_state();
bool trc_switch_on();
// The trace usage bits that a start of the tracer arms.
uint32_t trc_usage_bits();
uint16_t trc_range();
void trc_clear_start_regs();
void trc_write_delay(uint32_t v);
// Run start with the switch on: the delay count written; the usage bits
// (0 with the switch off).
uint32_t trc_run_start();
// The tracer's state machine, events 1-7.
void trc_state_event(int e);
