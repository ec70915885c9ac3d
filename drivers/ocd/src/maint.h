// The XWA/XWD maintenance command channel: a byte stream of requests and
// replies beside the debugging packets, gathered in a send buffer and
// received into a window, with a failure that sticks until the driver is
// loaded again. Results are 0 or the channel's error codes.
#pragma once
#include <cstdint>

#define MT_STREAM 0x7F000000 // the stream could not be read or written
#define MT_ECHO 0x7F000002   // the reply echoes another command
#define MT_STATUS 0x7F000003 // an unknown status or trailer
#define MT_PARAM 0x7F000007  // the work parameter's reply failed

#define MT_SEND_SIZE 2048
#define MT_WINDOW_SIZE 0x20000

// ---- Buffering ----
int32_t mt_put8(uint8_t v);
int32_t mt_put16(uint16_t v);
int32_t mt_put32(uint32_t v);
int32_t mt_put_bytes(const uint8_t* p, uint32_t n);
int32_t mt_flush();
// Flush, then receive N bytes (at most the window) unless bytes wait.
int32_t mt_expect(uint32_t n);
int32_t mt_get8(uint8_t* v);
int32_t mt_get16(uint16_t* v);
int32_t mt_get32(uint32_t* v);
int32_t mt_get_bytes(uint8_t* p, uint32_t n);
// The request header; the reply header of CODE (echo and status); the
// trailer word.
int32_t mt_request(uint16_t code);
int32_t mt_reply(uint16_t code);
int32_t mt_trailer();
uint32_t mt_buffered(); // bytes in the send buffer
uint32_t mt_waiting();  // received bytes not yet read
bool mt_failed();
// As at load: buffers empty, no failure.
void mt_reset();

// ---- Commands ----
// Adapter information: the N data bytes (75 long form, 54 short form).
int32_t mt_info(uint8_t* data, uint32_t n);
// Firmware load of either form (CODE 0x2801 or 0x28F4): start with the
// adapter tag, one block of at most 512 bytes, end.
int32_t mt_load_start(uint16_t code, uint32_t tag);
int32_t mt_load_block(uint16_t code, uint32_t addr, uint32_t n, const uint8_t* data);
int32_t mt_load_end(uint16_t code);
int32_t mt_fpga_start(uint16_t number);
int32_t mt_fpga_data(uint32_t n, const uint8_t* data);
int32_t mt_set_param(uint32_t value);
int32_t mt_get_param(uint16_t* value);
int32_t mt_power(uint8_t on, uint8_t code);
int32_t mt_seed(uint8_t* four);
int32_t mt_debug_state(uint8_t state);
// Adapter memory in units of 1, 2 or 4 bytes (UNIT 0, 1, 2), split into
// requests of at most 0x10000 units.
int32_t mt_mem_read(uint8_t unit, uint32_t units, uint32_t addr, uint8_t* out);
int32_t mt_mem_write(uint8_t unit, uint32_t units, uint32_t addr, const uint8_t* data);
