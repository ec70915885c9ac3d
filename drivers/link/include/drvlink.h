// The transport that every driver and utility shares: the link to the
// adapter, its discovery and claims, and the adapter's local services.
#pragma once
#include <cstdint>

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
// The open link's command (0) or reply (1) pipe and its overlapped record,
// for a driver that makes its own transfers on this link; the handle is
// INVALID_HANDLE_VALUE while closed.
struct _OVERLAPPED;
void* ocd_link_pipe(int reply);
_OVERLAPPED* ocd_link_overlapped(int reply);
// Failed transfers so far (saturating); once not 0 the link is lost.
uint16_t ocd_link_errors();
void ocd_count_link_error();
// The count back to 0 as at load (tests that run as one process).
void ocd_link_forget_errors();
// The link closed and everything of it as at load: the count, the rules,
// the listed class and the radio mutexes (tests that run as one process).
void ocd_link_reset();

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

// The state indication last sent (0, 0xFF none) and the radio supply's
// last value, which the local services and the drivers' state commands keep.
struct OcdIndication {
    uint8_t primary = 0;
    uint8_t secondary = 0xFF;
    uint8_t radio_supply = 0;
};
OcdIndication& ocd_indication();
void ocd_local_reset();
// An adapter version text's number and letter (a-z 1-26, A-Z 27-52, else 0).
void ocd_parse_version(const char* text, uint32_t* number, uint32_t* letter);
// Busy-waits N microseconds; 0 without a performance counter.
int ocd_delay_us(uint32_t n);
