// What the session, board, device-data and register parts of the driver
// share among themselves.
#pragma once
#include <cstddef>
#include <cstdint>

struct FrameCall;

#define POD_ADDR_CONTROL 0x8000000
#define POD_ADDR_VDD 0x8000004
#define POD_ADDR_CLOCK 0x8000070
#define POD_ADDR_MONVER 0x8BFF0
#define POD_ADDR_MONSTART 0xE2400
#define POD_ADDR_MONCFG 0xE2500

// ---- Connection ----
// 0 connected; 0x0100 no emulator (retried on the next call); 0x010A in
// use by another program; 0x0CA0 a mutex cannot be made (both cached).
int32_t pod_connect();
// "\\?\" + the claimed emulator's path, or "".
const char* pod_device_path();
// Back to the state at load: link closed, mutexes closed.
void pod_disconnect();

// ---- Checked emulator words ----
// Reads until two reads agree (at most MORE further reads): true and *V.
bool pod_read_stable(uint32_t addr, uint32_t* v, int more = 5);
// Writes and reads back, at most 5 times: true when it read back.
bool pod_write_verify(uint32_t addr, uint32_t value);
// The emulator memory test: 0 good, 1 failed.
int pod_memtest();
// The AutoincMode setting read at the last ex_initexec.
uint32_t pod_autoinc_mode();
void pod_set_autoinc_mode(uint32_t v);

// ---- Version texts ----
// "V%d.%02d " or "E%d.%02d%c" of a monitor version word.
void pod_monitor_text(uint32_t v, char* out, size_t size);
// The driver's Comments text (at most 20 characters), "E0.00?" when unknown.
void pod_driver_text(char* out, size_t size);

// ---- Board, clocks, combination switch ----
// The status word 0x8000008 read until two reads agree.
bool pod_status_word(uint32_t* s);
// The clock state from the status bits, indexes 11 and 0, words written.
int32_t pod_clock_reset();
// The clock state as at load, the board left alone.
void pod_clock_reset_state();
bool pod_combsw_on();
void pod_combsw_reset();
void pod_board_reset(); // the kept identification forgotten

// ---- Device data ----
struct PodDevData {
    char chip_text[32];
    char version_text[16];
    uint32_t flpmc;      // 0: none
    uint8_t option_level;
    uint32_t port;       // 0: none
    bool p12, p12_at_ff0c;
    uint32_t chip_kind;  // 0x30001 at the start
    uint32_t block_d;    // first flash block size, 0: none
    uint8_t option_bit;
    bool emusw_usable;
    bool emusw_on;
    uint16_t list_count[2];
    uint32_t list_size[2];
    uint32_t level_v;
};
PodDevData& pod_devdata();
// The emulator sections SS and EM (before the monitor runs).
int32_t pod_read_devdata(const char* path);
// The ZT section's unit lists and level value.
int32_t pod_read_zt(const char* path);
// The full reading after the monitor runs.
int32_t pod_load_devfile(const char* path);
// Everything back to its state at load.
void pod_devdata_reset();
// Unit lists emptied, switch off, texts kept.
void pod_devdata_reset_units();
// The texts cleared (ex_exit).
void pod_devdata_clear_texts();
// Releases the ZT section's buffer (at the session's end).
void pod_zt_release();
int32_t pod_emusw_set(bool on);
// The ZT buffer of this process (for the unit-information export).
const uint8_t* pod_zt_buffer(size_t* size);

// ---- Registers, reset, pin control ----
void pod_pincont_reset();

// The board and register parts' operations by export code, or null.
int32_t (*pod_board_op(uint8_t code))(const FrameCall& c);
int32_t (*pod_reg_op(uint8_t code))(const FrameCall& c);
int32_t (*pod_rrm_op(uint8_t code))(const FrameCall& c);
int32_t (*pod_emusw_op())(const FrameCall& c);
// The device data, clocks, switches and pins back to their state at load.
void pod_session_parts_reset();
// The operation behind a session-side export code, or null.
int32_t (*pod_sess_op(uint8_t code))(const FrameCall& c);
