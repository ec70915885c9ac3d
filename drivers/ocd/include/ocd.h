// The first core's on-chip-debug driver as a library: its exports (which the
// plug-in ocddrv.so exports by the same names), the state that the frame's
// gates read, and the seams that later parts of the driver fill.
#pragma once
#include <drvframe.h>

#include <cstdint>

// Parts of the driver that are not here yet. Tests may replace them.
struct OcdSeams {
    int32_t (*startup_check)(); // start-up (Part of the adapter open); default: no adapter
    int32_t (*entry_status)();  // status check on entry; default 0
    void (*notify_flush)();     // notifications kept back while the lock was held
    void (*record)(const FrameCall& c, int32_t result); // call-trace record; default none
    // Cached monitor read: 1 and the bytes, or 0; default fails.
    int (*mon_read)(uint32_t addr, uint32_t len, uint8_t* buf);
};
OcdSeams& ocd_seams();
// The defaults above, every flag below cleared, the override word 0.
void ocd_reset_state();
// This driver's ops record, installed in the frame by the first export.
const FrameOps* ocd_frame_ops();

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

// ---- Adapter transport ----
// Link kinds: none known, serial port, pipes of the pipe class, pipes of
// another class, the same after the USB driver answered its information.
#define OCD_LINK_NONE 1
#define OCD_LINK_SERIAL 49
#define OCD_LINK_EXPIPE 65
#define OCD_LINK_USB 33
#define OCD_LINK_USB_CONFIGURED 34
struct _GUID;
// Device-interface classes of the adapter kinds: ZJQ0MINI, TAPSTICK2, the
// pipe class of XWA/XWD, the serial class of LT/PX-1.
extern const _GUID OCD_CLASS_MINI;
extern const _GUID OCD_CLASS_TAPS;
extern const _GUID OCD_CLASS_EXPIPE;
extern const _GUID OCD_CLASS_EXSERIAL;
// The device-interface class that found the device; it chooses the link kind.
void ocd_set_listed_class(const _GUID* cls);
const _GUID* ocd_listed_class();
// The radio-tools mutex (null while the adapter is wired) and the
// device-name mutex that guards each transaction while it is shared.
void ocd_set_radio_mutexes(void* radioTools, void* deviceName);
// 1 when the link is open and set up; on failure everything is closed.
int ocd_open_link(const char* devicePath);
void ocd_close_link();
uint16_t ocd_link_kind();
// One command and its reply; keepLock leaves the transaction lock held for
// a following ocd_send or ocd_receive. Time-outs in ms; a read's limits the
// silence between arrivals. 1 when every transfer completed.
int ocd_transact(const void* send, uint32_t sendLen, uint32_t sendTimeout, void* recv,
                 uint32_t recvLen, uint32_t recvTimeout, int keepLock);
int ocd_exchange(const void* send, uint32_t sendLen, uint32_t sendTimeout, void* recv,
                 uint32_t recvLen, uint32_t recvTimeout);
int ocd_send(const void* buf, uint32_t len, uint32_t timeout, int keepLock);
int ocd_receive(void* buf, uint32_t len, uint32_t timeout, int keepLock);
int ocd_link_lock();
int ocd_link_unlock();
// What another driver sharing this transport changes: the first word of the
// pipe class's set-up control, and whether time-outs, reads refused at once
// and a transaction lock not obtained count as link failures.
struct OcdLinkRules {
    uint8_t expipe_word;
    bool count_timeouts;
};
// Null goes back to this driver's own rules (10, counted).
void ocd_set_link_rules(const OcdLinkRules* rules);
void ocd_abort_link();
// Failed transfers so far (saturating); once not 0 the link is lost.
uint16_t ocd_link_errors();
void ocd_count_link_error();

// ---- Adapter discovery ----
#define OCD_MAX_DEVICES 16
#define OCD_NAME_MAX 260 // device paths and mutex names given back
// The names of one adapter kind's mutexes.
struct OcdNameSet {
    const char* cmd_base;         // command mutex, before " ENTRY"
    const char* second_util;      // created second; held by a running utility
    const char* first_util;       // created first
    const char* per_device;       // per-device mutex prefix, before the table entry
    const char* adapter_name;     // adapter-name mutex prefix, before the nickname
    const char* device_name_base; // device-name mutex, before " ENTRY"; may be empty
};
// Lists the present devices of the class; 1 when there is at least one.
int ocd_list_devices(const _GUID* cls);
// The Ith listed device path without its "\\?\", "" past the end.
const char* ocd_device_entry(int i);
// Picks and claims a device. 1 with *status 0 and the three names (each
// OCD_NAME_MAX bytes), else 0 with *status 2 (none suitable), 5 (a utility
// holds the adapter), 32 (in use by another debugger) or 110 (no mutex).
int ocd_open_adapter(const OcdNameSet* names, const char* nickname, const char* instance,
                     int* status, char* cmdMutex, char* devMutex, char* devicePath);
void ocd_close_claims();
// Wired (1) or through the radio unit (0), from the radio utility's settings.
void ocd_read_radio_flag();
uint32_t ocd_radio_flag();
void ocd_set_radio_flag(uint32_t flag);
// 1 when no radio set-up is needed or it worked.
int ocd_radio_setup();

// ---- Adapter-local services (1 on success) ----
int ocd_local_setmode(uint8_t mode);
// UNIT x COUNT bytes of the adapter's memory at ADDR (at most 508).
int ocd_local_readmem(uint8_t unit, uint8_t count, uint32_t addr, uint8_t* out);
int ocd_local_txdlow();
int ocd_local_selif(uint8_t itf);
int ocd_local_radio(uint16_t target, uint8_t channel, uint8_t baud);
int ocd_local_radiosupply(uint8_t primary, uint8_t value);
int ocd_local_generation(uint8_t* generation);

// ---- Wire protocol: monitor and adapter commands (1 on success) ----
// What the session tells the protocol (seams until the session exists).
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
int ocd_mon_getctx();
const uint8_t* ocd_mon_context();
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
uint32_t ocd_mon_version();
int ocd_adp_version(char* text48);
void ocd_parse_version(const char* text, uint32_t* number, uint32_t* letter);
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
int ocd_delay_us(uint32_t n);

// The adapter name that ex_boardinfo2 prefers, up to 251 characters.
#define OCD_PREFERRED_NAME_SIZE 252
const char* exstate_preferred_name();
void exstate_set_preferred_name(const char* name);

// The override word of E_Command 0x0FFFFFFC (bit 0: supply taken as 1.0 V).
uint32_t tgt_override_word();

// Every export of the driver: X(name, parameters, arguments).
#define OCD_EXPORTS(X)                                                                             \
    X(ex_exit, (uint16_t a), (a))                                                                  \
    X(ex_init, (), ())                                                                             \
    X(ex_initexec, (void* a, uint16_t b, void* c), (a, b, c))                                      \
    X(ex_reset, (uint16_t a), (a))                                                                 \
    X(ex_getenv, (void* a), (a))                                                                   \
    X(ex_getstatus, (void* a), (a))                                                                \
    X(ex_setenv, (uint16_t a, void* b), (a, b))                                                    \
    X(ex_initimem, (uintptr_t a), (a))                                                             \
    X(ex_mapping, (void* a), (a))                                                                  \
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
    X(ex_swbrkcond, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                             \
    X(ex_sysclk, (uint32_t a, uint32_t b), (a, b))                                                 \
    X(ex_combsw, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                                \
    X(ex_trcrate, (uint16_t a, void* b), (a, b))                                                   \
    X(ex_timemode, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e),                \
      (a, b, c, d, e))                                                                             \
    X(ex_m_montimeout, (uint16_t a, uintptr_t b), (a, b))                                          \
    X(E_Command, (uint32_t a, uint16_t b, void* c), (a, b, c))                                     \
    X(D_Command, (uint32_t a, uint16_t b, void* c), (a, b, c))                                     \
    X(ex_rrmmapping, (uint16_t a, uintptr_t b, uintptr_t c), (a, b, c))                            \
    X(ex_rrmread, (uint16_t a, uint32_t b, uint32_t c, uintptr_t d, uintptr_t e), (a, b, c, d, e)) \
    X(ex_rrmclear, (uint16_t a, uint32_t b, uint32_t c), (a, b, c))                                \
    X(ex_trgoutevent, (uint16_t a, uint32_t b, uintptr_t c), (a, b, c))                            \
    X(ex_initcomm, (uintptr_t a), (a))                                                             \
    X(ex_boardinfo, (void* a), (a))                                                                \
    X(ex_socunitinfo2, (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d), (a, b, c, d))           \
    X(ex_timeread2, (uint16_t a, void* b), (a, b))                                                 \
    X(ex_evncond2, (uint16_t a, uint16_t b, void* c), (a, b, c))                                   \
    X(ex_evnintgcond2, (uint16_t a, uint16_t b, void* c), (a, b, c))                               \
    X(ex_initimem2, (uint16_t a, void* b), (a, b))                                                 \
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

namespace ocd {
#define OCD_DECLARE(name, params, args) int32_t name params;
OCD_EXPORTS(OCD_DECLARE)
#undef OCD_DECLARE
} // namespace ocd
