// The second core's on-chip-debug driver as a library: start-up and adapter
// selection, the claim of an adapter, the adapter protocol with its shared
// state, the monitor image and the settings. The plug-in ocddrvr.so exports
// the drivers' functions by their names with this driver's ops record.
#pragma once
#include <drvframe.h>

#include <cstddef>
#include <cstdint>

// ---- Start-up and adapter selection ----
#define OCDR_KIND_NONE 0x0000
#define OCDR_KIND_VARIANT 0x0040
#define OCDR_KIND_TAPS 0x0044
#define OCDR_KIND_XW 0x0444    // XWA/XWD in TAPSTICK2 emulation
#define OCDR_KIND_LTPX4 0x0204 // LT/PX-1 whose mode query answered 4
#define OCDR_KIND_LTPX0 0x0104 // the same, answered 0
#define OCDR_OPENED 0x5555
#define OCDR_PATH_SIZE 260 // device path, 259 characters
#define OCDR_NICK_SIZE 253 // default nickname, 252 characters
#define OCDR_NAME_SIZE 520 // mutex names, 519 characters

// This driver's ops record; ocdr_ready() installs it once.
const FrameOps* ocdr_frame_ops();
void ocdr_ready();
namespace ocdr {
// The start-up check run first by every export: 0 or why the driver
// cannot work (256 also while no adapter was found, and the next call
// tries again).
int32_t exstate_check();
// Chooses and claims an adapter: 0 with its path, 256, 266 or 3232.
int32_t exstate_select(char* path, size_t size);
// Process detach: the link closed and every handle released.
void exstate_term();
uint16_t exstate_kind();
uint16_t exstate_opened();
const char* exstate_path();
uint32_t exstate_radio();
// The default nickname that ex_boardinfo2 gives (at most 252 characters).
void exstate_setnick(const char* name);
} // namespace ocdr
// Detach and back to the attached state (tests).
void ocdr_reset_startup();
// The settings-file path: the library's path with "ini" after its last
// "."; in variant mode "ocddrvr.ini" in the library's folder.
int ocdr_inipath(char* buf, size_t size);

// ---- Adapter claim ----
struct AdapterMutexNames {
    char commandMutex[OCDR_NAME_SIZE];
    char utilMutex[OCDR_NAME_SIZE];
    char utilMutex2[OCDR_NAME_SIZE];
    char devicePrefix[OCDR_NAME_SIZE];
    char nickPrefix[OCDR_NAME_SIZE];
    char utilMutexBase[OCDR_NAME_SIZE];
};
// The names of the TAPSTICK2 family (kinds 0x44, 0x444) or LT/PX-1.
void ocdr_names(AdapterMutexNames* n, bool serial);
struct ClaimHandles {
    void* util = nullptr;
    void* util2 = nullptr;
    void* device = nullptr;
    void* nick = nullptr;
};
void ocdr_close_claim(ClaimHandles* h);
// 1 when a listed adapter was claimed; *reason 0, 2 (none found), 5 (a
// utility holds it), 32 (in use) or 110 (no mutex). The name outputs may be
// null; each output holds OCDR_NAME_SIZE (path OCDR_PATH_SIZE) bytes.
int disc_claim(const AdapterMutexNames* names, const char* nick, const char* inst, ClaimHandles* h,
               char* cmdName, char* utilName, char* path, int* reason);
// The link with this driver's transfer rules; 1 when open and set up.
int link_open(const char* path);
uint16_t link_errcount();

// ---- Adapter protocol ----
// What the session and run control tell the protocol; tests may change it.
struct OcdrFacts {
    uint8_t hotAttach = 0; // hot-attach state
    bool sessionOpen = false;
    bool resetPending = false; // a break ended the hot-attached run
    // Mirror window: the code-flash address shown at addr; null: none.
    bool (*mirror)(uint32_t addr, uint32_t* flashAddr) = nullptr;
};
OcdrFacts& ocdr_facts();
// Shared state of the commands.
bool ocdr_link_failed();
void ocdr_clear_link_failed();
bool ocdr_target_lost();
bool ocdr_exchange_done();
void ocdr_clear_exchange_done();
bool ocdr_resident();
uint8_t* ocdr_ram_shadow(); // 256 bytes, FFB00-FFBFF as the user sees it
// Hot attach switched on: the local image is 0xFF below F0000 and 0 above.
void ocdr_hot_begin();
// Everything above back to its start (session reset).
void ocdr_reset_protocol();

// Memory wrappers (1 on success).
int mon_read(uint32_t addr, uint32_t len, uint8_t* buf);
int mon_write(uint32_t addr, uint32_t len, const uint8_t* buf);
int mon_readw(uint32_t addr, uint32_t len, uint8_t* buf);
int mon_writew(uint32_t addr, uint32_t len, const uint8_t* buf);
int mon_read_resident(uint32_t addr, uint32_t len, uint8_t* buf);
int mon_write_resident(uint32_t addr, uint32_t len, const uint8_t* buf);
int mon_write_nocache(uint32_t addr, uint32_t len, const uint8_t* buf);
int mon_loadresident();
int mon_runstub();
int mon_enter_resident();
int mon_leave_resident();
// 0 with the routine's result byte, or 416.
int32_t mon_call(uint32_t addr, uint8_t* result);
int mon_status(uint8_t* status);
int mon_resume(); // 95: the user program resumes from the stop context
// The user's FFB00-FFBFF: taken into the shadow at a stop (92), put back
// before a run (93); in hot attach through the local image.
int mon_savewindow();
int mon_restorewindow();
int mon_version(uint8_t* minor, uint8_t* major);
int mon_readbyte_es(uint32_t addr, uint8_t* byte);
// The tracked clock-control value (FFFA4) and whether it was written.
bool ocdr_clockctl(uint8_t* value, bool* written);
void ocdr_clockctl_forget(); // the tracking reset (a resume)

// Known-content cache.
void kc_setcacheable(uint32_t first, uint32_t last, bool on);
void kc_invalidate(int level);
bool kc_known(uint32_t addr, uint8_t* value);
// Block state of flash: each acts only when first lies in code flash (the
// d forms also in data flash). kc_compare: -1 some cacheable byte unknown,
// 1 a known byte differs, else 0 (also outside code flash).
void kc_forget(uint32_t first, uint32_t n);
void kc_dforget(uint32_t first, uint32_t n);
void kc_store(uint32_t first, uint32_t n, const uint8_t* data);
void kc_dstore(uint32_t first, uint32_t n, const uint8_t* data);
int kc_compare(uint32_t first, uint32_t n, const uint8_t* data);

// Adapter commands (1 on success).
int adp_version(char* text48);
int adp_versionnumber(uint32_t* number, uint32_t* suffix);
int adp_idcode(const uint8_t* record10);
int adp_clockcount(uint32_t* hz);
int adp_clocksel(uint8_t b);
int adp_voltage(uint8_t* b);
int adp_voltlimit1(uint8_t b);
uint8_t ocdr_voltlimit1(); // the last first voltage limit sent
int adp_connstate(uint8_t* five);
int adp_break();
int adp_setmodes(uint8_t a, uint8_t b);
int adp_targetctl(uint8_t mode, uint8_t* status);
int adp_linkopt(uint8_t b);
int adp_hwversion(uint16_t* w1, uint16_t* w2);
int adp_option(uint8_t* b);
int adp_rtread(uint8_t width, uint16_t addr, uint8_t* status, uint16_t* value);
int adp_runtime(uint32_t* count);
int adp_rtwrite(uint16_t addr, uint8_t width, uint16_t value, uint8_t* status);
int adp_voltlimit2(uint8_t b);
int adp_linkspeed(uint8_t unit, uint8_t p1, uint8_t p2, uint8_t* reply3);
int adp_linkspeedget(uint8_t* p1, uint8_t* p2);
int adp_flashperm(uint8_t allowed);
int adp_monversion(uint16_t* v);
int adp_clockinfo(uint16_t* v, uint8_t* b);
int adp_hotrun(uint8_t b);
int adp_hotstatus(uint8_t* b);
int adp_hotmode(uint8_t b);
int loc_fwkind(uint8_t* kind);
int loc_setmode(uint8_t mode);
// 0, 265 when the link is lost, else 3139.
int32_t radio_check();
int dcu_setaddr(uint16_t addr);
int dcu_write(uint16_t addr, uint32_t len, const uint8_t* data, uint8_t* status);
int dcu_status(int which, uint8_t* status);
// The old serial-adapter firmware sends 16-bit real-time writes high byte
// first.
void ocdr_set_old_serial_fw(bool old);

// ---- Settings ----
// The numeric settings of section "ZJQ0R.EX": environment, INI, registry.
struct OcdrSettings {
    uint32_t monTimeOut = 5;
    uint32_t flashLowestVoltage = 0;
    uint32_t flashFrequency = 0xFFFFFFFF;
    uint32_t flashClockSetting = 0xFFFFFFFF;
    uint32_t disableFlashProgram = 0;
    uint32_t forcibleFlashErase = 0;
    uint32_t manualResetTime = 0;
    uint32_t hotAttachMode = 0;
};
OcdrSettings& ocdr_settings();
// The loaders: the default unless the setting is found.
uint32_t cfg_flashlowestvoltage(uint32_t def);
uint32_t cfg_flashfrequency(uint32_t def);
uint32_t cfg_flashclocksetting(uint32_t def);
uint32_t cfg_disableflashprogram(uint32_t def);
uint32_t cfg_forcibleflasherase(uint32_t def);
uint32_t cfg_manualresettime(uint32_t def);
uint32_t cfg_hotattachmode(uint32_t def);
bool cfg_enablexwaxwd();
// Every loader with its default (session open).
void cfg_loadall();

// ---- Monitor image ----
#define OCDR_MON_IMAGE 936
#define OCDR_MON_RECORD 88
#define OCDR_MON_RESIDENT 246
#define OCDR_ERR_MON_AREA 3128
// What the image depends on: the chip, the adapter and the clocks
// (mon_fillchip takes them from the chip kind, the clocks, the device file
// and the units before the image is chosen or patched).
struct MonChip {
    uint32_t flashSize = 0x10000; // code-flash size
    uint8_t feature = 0;          // 8, 1 or 0
    uint16_t chipType = 0;
    uint8_t ramStartHigh = 0xFB; // high byte of the internal RAM start
    bool rrm = false;            // real-time RAM monitor on
    bool fastAccess = false;
    bool breakMode = true; // monitor break mode
    uint32_t adapterVersion = 0;
    uint8_t clockSource = 0; // communication clock source
    uint8_t divider = 1;     // adapter divider byte
    uint32_t source1Hz = 0;  // the clock of source 1 with chip feature 8
    uint32_t mainHz = 0;
    uint32_t subHz = 0;
    uint32_t measuredHz = 0;
    uint32_t nominalHz = 0;
    uint32_t commHz = 0; // derived communication clock, 0 none
    uint16_t flashTypeCode = 0;
};
MonChip& mon_chip();
// The chip's feature class, clocks, flash type, RAM start and the units'
// communication-clock and fast-access settings into MonChip.
void mon_fillchip();
void mon_selectimage();
void mon_patch(int mode);
uint8_t* mon_image();          // 936 bytes
uint8_t* mon_record();         // 88 bytes
const uint8_t* mon_resident(); // 246 bytes of the resident routine
// The image, its patches and the kept user bytes back to their start.
void mon_resetimage();
uint32_t mon_clockratio();
void mon_savevector(uint8_t low, uint8_t high, bool takeLow, bool takeHigh);
// The on-chip-debug option byte (C3) the user's program last gave.
void mon_setoptbyte(uint8_t option);
uint8_t mon_optbyte();
// The clock ratio from the monitor settings; 0 stands for the default.
void mon_setclockratio(uint32_t ratio);
void mon_fillreserved(uint8_t* block256);
// The first block the programming mode writes (on FF): the vector pair at
// 0-3 and the entry jumps at 208-215.
void mon_firstblock(uint8_t* block256);
// The vector pair of the monitor for mode 1 or 2 (its signature at 0-3).
void mon_vectorpair(int mode, uint8_t* four);
void mon_placeimage(uint8_t* lastBlock, uint32_t blockSize);
int mon_checkdownload(uint32_t first, uint32_t last, uint8_t* buf, uint32_t* failing);
int mon_readback();
int32_t mon_verify(int mode);
// The chip's option byte (bit 5 cleared) into record byte 8, and the
// break-register block (null: the default) into its first 8 bytes; each
// marks the settings as differing when the chip holds other bytes.
void mon_checkopt(uint8_t option);
void mon_writebrkregs(const uint8_t* bytes, int count);
bool mon_settingsdiffer();

// ---- Target status and clocks ----
namespace ocdr {
// Status flags from the connection state: bit 0 running, 6 powered, 15
// reset seen, 31 the process's first reset.
uint32_t stat_poll();
uint32_t stat_flags(); // the cached flags
uint32_t stat_cpustat(int fresh);
uint32_t stat_exestat(int cached);
uint32_t stat_brkfact(int cached);
void stat_addbrkfact(uint32_t bits);
void stat_clearbrkfact();
void stat_setflags(uint32_t keep, uint32_t bits);
// Session start: flags, run state and break factor cleared, clocks kept.
void stat_reset();
// Run states: 0 idle, 1 user program started, 2 and 3 other runs, 4 step.
uint8_t stat_runstate();
void stat_setrunstate(uint8_t state);
void stat_setresethold(uint16_t hold); // 0x8000 while ex_reset holds
uint8_t stat_brkstatus();              // 0xFFF8A at the last stop
// FFFA4 and FFFA1 as read at the last stop.
void stat_stopclocks(uint8_t* fffa4, uint8_t* fffa1);
void clk_set(uint32_t khz, uint32_t sub);
void clk_get(uint32_t* hz, uint32_t* sub);
uint32_t clk_ratio();
void clk_ratioreset(); // back to 800, or 667 from adapter version 408
// The communication clock from adapter command 0x1E in mode 1 or 2.
void clk_derive(int mode, uint16_t count, uint8_t byte);
uint32_t clk_comm(); // the derived clock, else 1,000,000
bool clk_derived();
// The CPU clocks at the start and the stop of a run and the timer clock.
void clk_setrun(uint32_t startHz, uint32_t stopHz, uint32_t timerHz);
// Run-time overhead in timer counts; rrmOrFast: the real-time RAM monitor
// or the fast-access option in use.
uint32_t clk_overhead(int mode, uint16_t chipType, bool rrmOrFast);
// The voltage limits in millivolts: the first from the monitor break mode
// or the device voltage, the second 100 above it; 0 or 416.
uint32_t volt_limit();
int32_t volt_setlimit1(uint32_t mv);
int32_t volt_setlimit2(uint32_t mv);
int32_t volt_setlimits();
} // namespace ocdr
namespace ocdr {
// What the session, run control, clock and units give the status model:
// the reconnect after power came back and the re-attach after a reset
// during a run (1 for success), the non-stop option, and the saved program
// counter of the monitor context.
int sess_powerconnect(int kind);
int sess_powerreattach();
bool unit_nonstop();
uint32_t ctx_savedpc();
void ctx_setsavedpc(uint32_t pc);
} // namespace ocdr
// Everything of the status model back to its values at load (tests).
void ocdr_reset_status();

// ---- Host notification ----
// What the polls are answered with: the status model unless tests set
// others.
struct OcdrStatusModel {
    uint32_t (*cpustat)(int fresh) = ocdr::stat_cpustat;
    uint32_t (*exestat)(int cached) = ocdr::stat_exestat;
    uint32_t (*brkfact)(int cached) = ocdr::stat_brkfact;
    uint8_t lastRunKind = 0; // the last run or step kind
    bool connected = false;  // the target is connected
    uint32_t pinFlags = 0;   // pin control: bit 14 masks the reset
};
OcdrStatusModel& ocdr_status_model();
// The break cause of a break-factor word (kinds 8 and 9: come-here runs).
uint8_t ocdr_notify_cause(uint32_t hwbrfact, uint8_t lastRunKind);
// The polls' inputs from this driver (installed by ocdr_ready).
void ocdr_notify_install();
// The command gate's poll at the start of a command: 0 or 265.
int32_t ocdr_notify_hold();
void ocdr_notify_release();

// ---- Memory-map regions ----
#define OCDR_MAP_ROM 0
#define OCDR_MAP_MEM2 1 // second internal memory
#define OCDR_MAP_RAM 2
#define OCDR_MAP_DFLASH 12
namespace ocdr {
// Every region back to start 0xFFFFFFFF, end 0.
void map_clear();
// Kinds 0, 1, 2 and 12; others are ignored (get leaves its outputs).
void map_set(uint32_t start, uint32_t end, uint32_t kind);
void map_get(uint32_t kind, uint32_t* start, uint32_t* end);
uint32_t map_romsize();
uint32_t map_dflashsize();
uint32_t map_dflashstart();
uint32_t map_ramwindow();
// The area-kind copies of the four regions, reloaded from the table.
void map_refresh();
bool map_cached(uint32_t kind, uint32_t* start, uint32_t* end);
// The extension area's registered count (ex_initimem2; -1: none).
void map_set_extension(int32_t count);
} // namespace ocdr

// ---- Device file ----
struct ExSfrItem;
struct OcdrBlock {
    uint32_t number, first, last, size;
};
namespace ocdr {
// Readers: 0, 261, 1536, 3234 or 3235; "\NODEVFILE\" reads nothing.
int32_t dev_readev(const char* path);
int32_t dev_readtables(const char* path); // MI, then SN/ES/SC/FL, then the OCD check
int32_t dev_readmi(const char* path);
int32_t dev_readtags(const char* path);
int32_t dev_checkocd(const char* path);
int32_t dev_checkzt(const char* path);
int32_t dev_readod(const char* path);
// SFR queries over the tables: see the result codes at each.
int sfr_readaddr(ExSfrItem* item, uint32_t* addr);  // 0 address, 1 not readable, 2 no
int sfr_writeaddr(ExSfrItem* item, uint32_t* addr); // 0 address, 1 not writable, 2 no
uint16_t sfr_bitwidth_read(const ExSfrItem* item);  // 1, 0 or 0xFFFF
uint16_t sfr_bitwidth_write(const ExSfrItem* item);
uint32_t dev_sfr2end();
int dev_mirror(uint32_t addr, uint32_t* out);
uint32_t dev_blockcount();
int dev_blockof(uint32_t addr, OcdrBlock* out);
int dev_block(uint32_t index, OcdrBlock* out);                // 0 at or beyond the count
int dev_flitem(uint16_t kind, uint16_t sub, uint32_t* value); // 0, or -1 none
uint32_t dev_flvalue3();
uint8_t dev_ocdopt();
int32_t dev_voltage();
uint8_t dev_ckcvalue();
uint32_t dev_clock();
uint32_t dev_commodes();  // OD item 4 (0 none)
uint16_t dev_flashtype(); // the flash type of OD item 14's code
uint32_t dev_flpmc();     // 0 none
uint32_t dev_mask(int i); // MK0-MK3, 0 none
void dev_texts(char* version, size_t vsize, char* name, size_t nsize);
void dev_cleartexts();
void dev_freetables();
// Everything back to its values at load.
void dev_reset();
} // namespace ocdr

// ---- Target memory and registers ----
namespace ocdr {
// What the on-chip units (292, 314) switched: the real-time RAM monitor, the
// option byte that may switch the debugger off, the monitor's reserved
// bytes that may be written.
bool unit_rrm();
bool unit_optionpermitted();
bool unit_reservedpermitted();
} // namespace ocdr
// The chip's security ID was accepted: target access is let through.
bool ocdr_id_accepted();
void ocdr_set_id_accepted(bool on);
namespace ocdr {
// The area kind of addr and the last address of its area.
uint8_t area_kind(uint32_t addr, uint32_t* end);
// 0, or the error of the first area the flags forbid and its first address.
int32_t mem_checkrange(uint32_t first, uint32_t last, uint32_t flags, uint32_t* failing);
int32_t mem_readpieces(uint32_t addr, uint32_t n, uint16_t size, uint8_t* buf);
// The flash read method alone: the bytes as they are, breaks not hidden.
int32_t mem_flashread(uint32_t addr, uint32_t n, uint8_t* buf);
int32_t mem_writepieces(uint32_t addr, uint32_t n, uint16_t size, const uint8_t* data, bool verify,
                        bool finish, uint32_t* failing);
// The monitor's saved context while the target is stopped.
struct MonContext {
    uint8_t bank0[8] = {}; // X A C B E D L H
    uint8_t pc[3] = {};    // low first
    uint8_t psw = 0;
    uint32_t sp = 0; // in the F0000 page
};
MonContext& ctx();
// Internal register codes: 0x00XX a byte at FFE00 + XX, 0x40XX a pair,
// 0xC000 PC, 0xC008 SP, 0x8010 PSW, 0x8020 CS, 0x8024 ES.
int32_t reg_translate(uint16_t id, uint16_t* codes, uint32_t* n);
int32_t reg_readcode(uint16_t code, uint32_t* value);
int32_t reg_writecode(uint16_t code, uint32_t value);
int32_t reg_readblock(const uint16_t* codes, uint32_t n, uint32_t* values);
int32_t reg_rtaddress(uint16_t code, uint32_t* addr, uint8_t* width);
// One bit of the debug-unit register FFF89; 1 on success.
int dbg_setbit(int bit, bool on);
// Pin-control and environment flags to their session-open values.
void pin_reset();
uint8_t env_flags();
} // namespace ocdr
#pragma pack(push, 1)
// An entry of the software-break set and delete tables.
struct OcdrSwbEntry {
    uint16_t id, status; // status 0 valid, 2 failed
    uint32_t addr;
    uint32_t saved;  // the item's saved-code field as last reported
    uint8_t len;     // instruction length
    uint8_t code[5]; // the instruction bytes the break replaces
    uint8_t written; // 1 while the break pattern is in the target
};
#pragma pack(pop)
static_assert(sizeof(OcdrSwbEntry) == 19);
namespace ocdr {
void swb_counts(uint16_t* nset, uint16_t* ndel);
void swb_tables(OcdrSwbEntry** set, OcdrSwbEntry** del);
void swb_setcounts(uint16_t nset, uint16_t ndel);
uint8_t swb_breakbyte();
} // namespace ocdr
// The remembered clock registers taken again from the last stop.
void ocdr_sfr_forget();
// The user's FFFA4 and FFFA1 as remembered (the last stop's, or written
// while suppressed).
void ocdr_sfr_remembered(uint8_t* fffa4, uint8_t* fffa1);
