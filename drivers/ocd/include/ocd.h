// The first core's on-chip-debug driver as a library: its exports (which the
// plug-in ocddrv.so exports by the same names), the state that the frame's
// gates read, the hooks its exports call, and the first core's wire protocol
// over the shared transport (drvlink.h).
#pragma once
#include <drvframe.h>
#include <drvlink.h>
#include <frame_exports.h>

#include <cstdint>

// The lock policies of the exports, which the second core's driver shares.
inline constexpr FrameCodeSet kOcdUnlockedOnFail{excode::ex_boardinfo, excode::ex_boardinfo2};
inline constexpr FrameCodeSet kOcdBeforeSession{excode::ex_initexec,  excode::ex_getenv,
                                                excode::E_Command,    excode::D_Command,
                                                excode::ex_boardinfo, excode::ex_boardinfo2};
inline constexpr FrameCodeSet kOcdNoEntryCheck{excode::ex_exit,     FRAME_CODE_TIMER,
                                               excode::lock_only84, excode::lock_only85,
                                               excode::E_Command,   excode::D_Command};
inline constexpr FrameCodeSet kOcdLeaveExempt{excode::ex_exit,      FRAME_CODE_TIMER,
                                              excode::E_Command,    excode::D_Command,
                                              excode::ex_boardinfo, excode::ex_boardinfo2};
// The start-up check of the driver whose ops the frame holds (the second
// core's under ocddrvr.so), this driver's before the first export.
int32_t ocd_startup_check();
// The driver as at load (tests that run as one process): every flag below
// cleared, the override word 0, and the state of every part, the link and
// the frame's lock included.
void ocd_reset_state();
// This driver's ops record, installed in the frame by the first export.
const FrameOps* ocd_frame_ops();
// This driver's status words as the notification poll's default source
// (the first export and ocd_reset_state).
void ocd_notify_install();

// Session open (a successful ex_initexec until ex_exit).
bool sess_is_open();
void sess_set_open(bool open);
// The link to the adapter is lost; it stays lost.
bool ocd_link_lost();
void ocd_set_link_lost(bool lost);
// The adapter protocol's flags: a protocol error of the running operation,
// the lock-out that it turns into, and "the adapter answered".
bool ocd_protocol_error();
void ocd_set_protocol_error(bool error);
bool ocd_locked_out();
void ocd_error_to_lockout();
void ocd_set_lockout();
void ocd_clear_lockout();
bool ocd_get_answered();
void ocd_set_answered();
void ocd_clear_answered();

// ---- Wire protocol: monitor and adapter commands (1 on success) ----
// What the session tells the protocol.
struct OcdSessionFacts {
    uint8_t conn_code; // connection code of the session
    bool attach;       // attach mode
    bool security_ok;  // the security ID code was accepted
    uint8_t ff2d;      // control byte last written to 0xFF2D
    bool raw_access;   // raw monitor access flag
    bool initialised;  // the session is initialised (version cache)
};
void ocd_set_session_facts(const OcdSessionFacts* facts);
// The user's values of 0xFEDE and 0xFEDF, which the monitor uses itself.
void ocd_set_work_bytes(uint8_t fede, uint8_t fedf);
void ocd_reset_protocol_state();
// Every remembered value of the wire protocol as at load: the session facts,
// the work bytes, the context, the previous reset and run, the cached
// versions and the indications last sent (tests that run as one process).
void ocd_wire_reset_state();
int ocd_mon_getctx();
const uint8_t* ocd_mon_context();
// The same four bytes for the register accesses that change them.
uint8_t* ocd_mon_context_bytes();
int ocd_mon_confirm();
int ocd_mon_ident(uint8_t* first, uint8_t* second);
int ocd_mon_write_sum(uint16_t addr, uint8_t count, const uint8_t* data);
int ocd_mon_read_sum(uint16_t addr, uint8_t count, uint8_t* out);
int ocd_mon_exec(uint16_t code);
int ocd_mon_flashstat(uint8_t* status);
int ocd_mon_read(uint32_t addr, uint32_t len, uint8_t* out);
int ocd_mon_write(uint32_t addr, uint32_t len, const uint8_t* data);
int ocd_mon_read_raw(uint16_t addr, uint32_t len, uint8_t* out);
int ocd_mon_write_raw(uint16_t addr, uint32_t len, const uint8_t* data);
int ocd_mon_getreg(uint8_t sel, uint8_t* low, uint8_t* high);
int ocd_mon_setreg(uint8_t sel, uint8_t high, uint8_t low);
int ocd_mon_abort();
// The measured clock (Hz) and the fifth byte of the last adapter status.
uint32_t ocd_measured_clock();
uint8_t ocd_status_fifth();
uint32_t ocd_mon_version();
int ocd_adp_version(char* text48);
int ocd_adp_version_number(uint32_t* number, uint32_t* letter);
int ocd_adp_setparam(const uint8_t* block10);
int ocd_adp_measureclk(uint32_t* hz);
int ocd_adp_selclk(uint8_t v);
int ocd_adp_setwait(uint8_t v);
int ocd_adp_getlevel(uint8_t* level);
int ocd_adp_setlevel(uint8_t level);
int ocd_level_below(uint8_t x);
int ocd_adp_status(uint8_t* run, uint8_t* mon, uint8_t* third, uint8_t* fourth, uint8_t* fifth);
int ocd_adp_break();
int ocd_adp_setstate(uint8_t primary, uint8_t secondary);
uint8_t ocd_reset_code_byte(uint8_t code);
int ocd_adp_reset(uint8_t code, uint8_t* result);
int ocd_adp_hwversion(uint16_t* first, uint16_t* second);
int ocd_adp_setrate(uint16_t rate);
int ocd_adp_readrec(uint8_t sel, uint8_t* flag, uint8_t* record16);
int ocd_adp_setrec(const uint8_t* four);
int ocd_adp_getcount(uint32_t* count);

// What the session tells the protocol, as last set.
const OcdSessionFacts& ocd_session_facts();
void ocd_set_mon_version(uint32_t version);
// The local work bytes of 0xFEDE and 0xFEDF.
const uint8_t* ocd_work_bytes();
void ocd_set_mon_context(const uint8_t* four);
// OCD_MON_RESUME with the four context bytes (the run starts on 00 01 48).
int ocd_mon_resume_cmd(const uint8_t* four);

// ---- Memory-map regions ----
void ocd_regions_reset();
// Type 0 ROM, 1 expansion RAM, 2 high-speed RAM (low byte); others ignored.
void ocd_region_set(uint32_t first, uint32_t last, uint32_t type);
void ocd_banks_set(uint32_t first, uint32_t second, uint8_t pages);
uint8_t ocd_bank_pages();
// The page count of BANKS banks (1-13) with the bank window ending at END.
uint8_t ocd_bank_pages_of(uint32_t banks, uint32_t end);
// Types 0-2 the windows, 5 the bank record; others leave the outputs.
void ocd_region_get(uint32_t type, uint32_t* first, uint32_t* last);
uint32_t ocd_hsram_packed();
uint32_t ocd_rom_size();
uint32_t ocd_bank_cache_bytes();
// ex_mapping's answer for an ExMapReq.
int32_t ocd_map_check(const void* request);
void ocd_map_clear();
// Area kind 3 or 6 of ADDR and the last address of its area.
int ocd_map_lookup(uint16_t addr, uint32_t* last);
// Where ex_mapping reads the cached execution status (bit 0 runs, bit 2 no
// monitor); null: the status reading's cached exestat.
void ocd_set_exestat_source(uint32_t (*exestat)());

// ---- Memory cache and link rate ----
int32_t ocd_cache_alloc(); // 0, or 0x0600
void ocd_cache_free();
uint32_t ocd_cache_rom_size();
// The address of the SFR "FLPMC" (0 none), kept cacheable.
void ocd_cache_set_flpmc(uint32_t addr);
void ocd_cache_layout(uint8_t ims, uint8_t ixs);
void ocd_cache_reset();
void ocd_cache_invalidate();
void ocd_cache_invalidate_range(uint16_t addr, uint32_t count);
void ocd_cache_store(uint32_t addr, uint32_t count, const uint8_t* bytes);
// MARK sets (1) or clears (0) bit 4 of the cached 0xF8D7 first.
int ocd_cache_same(uint32_t addr, uint32_t count, const uint8_t* bytes, int mark);
int ocd_cache_fetch(uint32_t addr, uint32_t count, uint8_t* out, int mark);
int ocd_cache_cacheable(uint32_t addr);
void ocd_clk_record(uint32_t addr, uint32_t known, uint8_t value, int reevaluate);
void ocd_clk_forget();
int ocd_clk_needs_readback(uint32_t addr, uint8_t value);
uint16_t ocd_link_rate();
void ocd_set_link_rate(uint16_t rate);
// Everything as at load: no ROM cache, nothing cacheable, rate 0xFFFF.
void ocd_cache_reset_state();
// Read-modify-write of one bit of 0xF8D7: form 1 plain, else checksummed.
int ocd_set_ctl_bit(int bit, int on);
int ocd_set_ctl_bit_form(int bit, int on, int form);

// ---- Connection: monitor connect, break context, bootloader ----
struct OcdBreakContext {
    uint8_t frame[5]; // X, A, PC low, PC high, PSW
    uint8_t area[3];  // the bytes of 0xFEFA, 0xFEFC, 0xFEFD
    uint16_t stack_word;
    uint16_t stack_base;
};
OcdBreakContext& ocd_break_context();
int ocd_mon_connect();
int ocd_mon_read_context();
int ocd_mon_sp(uint16_t* sp);
int ocd_mon_move_stack(uint16_t to);
int ocd_mon_resume();
int ocd_prg_enter();
int ocd_prg_exit();
int ocd_prg_chip_erase();
int ocd_prg_write_block0(uint8_t v);
// The 278-byte block-data packet of block 0 (0xFF, byte 131 = V).
void ocd_block0_packet(uint8_t v, uint8_t* out278);
// The bootloader's version number, 0 until read.
uint32_t ocd_prg_version();
void ocd_connect_reset_state();
// The connect ladder: the resets 0x53 and 0x73, then erase and block-0
// recovery, each recovery followed by LINKSETUP. 0 with the connection code
// in the session facts and the monitor version kept, or 0x01A0.
int32_t ocd_connect_ladder(int (*linkSetup)());

// ---- Device file ----
// The whole reading, in its fixed order, into this driver's memory map and
// cache: 0 or the first error.
int devf_read(const char* path);

// ---- Start-up ----
int32_t exstate_check();
int32_t exstate_init();
void exstate_term();
// Everything as at load (tests): result 0x0100, nothing open.
void exstate_reset();
uint16_t exstate_kind();
const char* exstate_device_path();
uint32_t exstate_radio_in_use();

// ---- XWA/XWD firmware and power (xwa.cpp) ----
// The start-up check: NUMS FirmId, FirmVerMin, FirmVerMax, Fpga1Id,
// Fpga1Ver, Fpga2Id, Fpga2Ver; FILES FirmFile, Fpga1File, Fpga2File.
int32_t ocd_xw_firmware_check(const uint32_t* nums, const char* const* files);
int32_t ocd_xw_request(uint32_t request, uint32_t value);
// The adapter told that debugging ends (0x281D with 0).
void ocd_xw_end_debugging();
// The last request given to ocd_xw_request (0xFFFFFFFF none) and its value.
uint32_t ocd_xw_last_request(uint32_t* value);
// Everything as at load, the maintenance channel's failure included.
void ocd_xw_forget();

// The adapter name that ex_boardinfo2 prefers, up to 251 characters.
#define OCD_PREFERRED_NAME_SIZE 252
const char* exstate_preferred_name();
void exstate_set_preferred_name(const char* name);

// The override word of E_Command 0x0FFFFFFC (bit 0: supply taken as 1.0 V).
uint32_t tgt_override_word();

// Every export of the driver: X(name, parameters, arguments).
#define OCD_EXPORTS(X)                                                                             \
    FRAME_EXPORTS_SHARED(X)                                                                        \
    X(ex_rrmmapping, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))

namespace ocd {
#define OCD_DECLARE(name, params, args) int32_t name params;
OCD_EXPORTS(OCD_DECLARE)
#undef OCD_DECLARE
} // namespace ocd
