// Driver interface records: what crosses between the kernel and a driver
// library. Packed, little-endian; pointers are 8 bytes, window and
// accelerator handles 4 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <windows.h>

// Notifications that a driver posts to the frame window of ExInitInf.
#define EX_WM_CPUSTAT (WM_USER + 256)
#define EX_WM_BRKSTAT (WM_USER + 257)

// ex_exit end kind.
#define EX_END_PROC 1
// Function codes of the set/read calls (ex_clock ...).
#define EX_SET 0
#define EX_REF 1

#pragma pack(push, 1)

// Argument of DbgOpenConnection.
struct DbgConnArg {
    const char* drvname; // driver library; null or empty: "poddrv.DLL"
    const void* reserved1;
    uint16_t reserved2;
    uint16_t accept; // nonzero: first contact answering 0x01A6 counts as success
    uint16_t reserved3;
};
static_assert(sizeof(DbgConnArg) == 22);

// Argument of DbgInit.
struct DbgInitArg {
    char* drvname; // driver name text (in/out); may be null
    uint16_t drvtype;
    HWND hWnd;        // frame window
    HACCEL hAccTable; // accelerator table
    const char* chipname;
    uint8_t vdd_mode;
    uint8_t reserved1[2];
    uint8_t mode2; // passed on in ExInitInf
    uint8_t reserved2[5];
    const char* devfile; // device-file path
};
static_assert(sizeof(DbgInitArg) == 43);
static_assert(offsetof(DbgInitArg, hWnd) == 10 && offsetof(DbgInitArg, devfile) == 35);

// Third argument of ex_initexec.
struct ExInitInf {
    uint32_t reserved0;
    const void* devfile_ptr; // register information table of the device file
    uint16_t data_num;
    uint8_t vdd_mode;
    uint8_t clk_mode;
    uint8_t reserved1;
    uint8_t pin_mode;
    uint32_t mask_fg;
    uint32_t sel_fg;
    uint8_t mode2;
    HWND hWnd;
    HACCEL hAccTable;
    const char* devfile_inf;
};
static_assert(sizeof(ExInitInf) == 43);
static_assert(offsetof(ExInitInf, hWnd) == 27 && offsetof(ExInitInf, devfile_inf) == 35);

// Board information filled by ex_boardinfo.
struct BoardEntry {
    uint16_t id;
    uint16_t ver1; // 0: board absent
    uint16_t ver2;
    uint16_t reserved;
};
static_assert(sizeof(BoardEntry) == 8);

#define BOARD_FLAG_OCD 0x4u // feature flag: on-chip-debug adapter

struct BoardInfo {
    char ident[44];
    uint32_t flags;
    uint16_t model;
    uint16_t hwrev;
    uint16_t firmware;
    uint16_t edition;
    BoardEntry control;
    BoardEntry io;
    BoardEntry option[3];
    uint8_t reserved[40];
};
static_assert(sizeof(BoardInfo) == 136);
// BoardInfo.model of the on-chip-debug adapters that callers tell apart: the
// one without a choice of communication port, and the second-generation
// small adapter.
enum : uint16_t { EX_MODEL_NO_PORT_CHOICE = 0x4000, EX_MODEL_TAPSTICK2 = 0x4100 };
static_assert(offsetof(BoardInfo, flags) == 44 && offsetof(BoardInfo, control) == 56);

// CPU status filled by ex_getstatus.
struct ExStatus {
    uint32_t cpustat;
    uint32_t exestat; // bits 0-1 nonzero while the target runs or steps
    uint32_t hwbrfact;
    uint32_t pc_value; // 0xFFFFFFFF when unknown
};
static_assert(sizeof(ExStatus) == 16);

// Memory request of ex_memread, ex_memwrite, ex_memfill, ex_memcopy,
// ex_memsearch and ex_memcompare.
struct ExMemReq {
    uint8_t mode;      // 0 stopped, 1 brief stop, 2 running; 0x30/0x31/0x38/0x39 flash
    uint32_t addr;     // first address
    uint32_t addr2;    // second address; out: failing or found address
    uint32_t number;   // bytes
    uint16_t acc_size; // 0 byte, 1 two, 2 four, 4 eight bytes
    void* data;        // buffer, pattern or result records
    uint32_t reserved;
    uint16_t count;     // units (write, fill), pattern length, result records
    uint16_t verify;    // 1: read back and compare
    uint8_t result;     // out of search and compare
    uint16_t direction; // search: 0 up, 1 down
};
static_assert(sizeof(ExMemReq) == 34);
static_assert(offsetof(ExMemReq, data) == 15 && offsetof(ExMemReq, count) == 27);

// Compare result record of ex_memcompare: both addresses and the two
// differing values, each one access unit wide (two bytes for widths 0 and 1).
#pragma pack(push, 1)
struct ExCmpRec2 {
    uint32_t addr, addr2;
    uint16_t value, value2;
};
struct ExCmpRec4 {
    uint32_t addr, addr2;
    uint32_t value, value2;
};
struct ExCmpRec8 {
    uint32_t addr, addr2;
    uint64_t value, value2;
};
#pragma pack(pop)
static_assert(sizeof(ExCmpRec2) == 12 && sizeof(ExCmpRec4) == 16 && sizeof(ExCmpRec8) == 24);

// SFR access item of ex_sfrread and ex_sfrwrite.
struct ExSfrItem {
    uint16_t data_size; // 0 byte, 1 two bytes, 2 four bytes, 3 one bit
    uint32_t bit;
    uint32_t offset;
    uint32_t value;
};
static_assert(sizeof(ExSfrItem) == 14);

#pragma pack(pop)

// ---- Driver environment ----
#pragma pack(push, 1)

// Environment information filled by ex_getenv (every caller clears it first).
// Texts are NUL-terminated within their 48 bytes. 289 bytes: the drivers
// never write a byte 289 (the high byte of a trailing zero word).
struct ExEnvInfo {
    char pkt_ver[48];   // packet translator version
    char micro_ver[48]; // adapter control code version
    char exec_ver[48];  // the driver's name and version
    char mon_ver[48];   // emulator monitor version
    char reserved1[48];
    uint32_t trcmem_size; // trace memory in frames; 0 = none
    uint16_t btrcmem_size;
    uint16_t reserved2[4];
    uint16_t snap_max;  // enabled snapshot events
    uint16_t rcall_max; // enabled real-time call (stub) entries
    uint16_t dmm_max;   // enabled DMM entries; 0 = no DMM
    uint8_t evn_num;    // event conditions
    uint8_t evn_acc_num;
    uint8_t evn_exe_num;
    uint8_t reserved3;
    uint8_t tim_num; // timer measurement channels
    uint8_t reserved4[15];
    uint32_t cap_flags; // EX_CAP_*
    uint8_t reserved5[5];
};
static_assert(sizeof(ExEnvInfo) == 289);
static_assert(offsetof(ExEnvInfo, trcmem_size) == 240 && offsetof(ExEnvInfo, snap_max) == 254 &&
              offsetof(ExEnvInfo, evn_num) == 260 && offsetof(ExEnvInfo, tim_num) == 264 &&
              offsetof(ExEnvInfo, cap_flags) == 280);

// Bits of ExEnvInfo::cap_flags.
#define EX_CAP_COVERAGE 0x1u    // hardware coverage measurement
#define EX_CAP_TRCDELAY 0x2u    // trace delay count
#define EX_CAP_SNAP 0x40u       // snapshot events
#define EX_CAP_PREEXEC 0x80u    // pre-execution events
#define EX_CAP_DMM 0x100u       // DMM events; software breaks on at once
#define EX_CAP_FLASHOPT 0x200u  // flash options
#define EX_CAP_STUB 0x400u      // stub events; internal-memory setting available
#define EX_CAP_EVNLINK 0x800u   // event links
#define EX_CAP_PERIBRK 0x2000u  // peripheral-break setting
#define EX_CAP_STKMAP 0x40000u  // stack areas in the memory map
#define EX_CAP_EMUMAP 0x100000u // emulation ROM and RAM areas in the memory map
#define EX_CAP_CLKSRC 0x200000u // choice of the clock source

// Environment settings: ex_setenv function 1 fills it, function 0 applies it.
struct ExEnv {
    uint32_t trcmem_size;
    uint16_t btrcmem_size;
    uint16_t reserved;
    uint8_t pev_sw;     // pre-execution event switch
    uint8_t brk_mode;   // 0 or 1
    uint16_t flsafe_sw; // fail-safe break mask
    uint8_t trcp_bksw;  // trace-point bank switch
};
static_assert(sizeof(ExEnv) == 13);
static_assert(offsetof(ExEnv, pev_sw) == 8 && offsetof(ExEnv, flsafe_sw) == 10);

#pragma pack(pop)

// ---- Run control ----
#pragma pack(push, 1)

// Timer switch record of ex_timesw and ex_timerun.
struct ExTimSw {
    uint16_t sw;      // ex_timesw: 1 on, 0 off; ex_timerun: 1 start, 0 stop
    uint16_t count;   // timers in the list
    uint16_t* timers; // the caller's timer numbers
};
static_assert(sizeof(ExTimSw) == 12);

#pragma pack(pop)

// ---- Memory map and target settings ----
#pragma pack(push, 1)

// Mapping request of ex_mapping.
struct ExMapReq {
    uint16_t mode; // always 0
    uint16_t type; // 0 whole map or removal, 0x11 target, 2 emulation ROM, 3 emulation RAM
    uint32_t s_addr;
    uint32_t e_addr;
};
static_assert(sizeof(ExMapReq) == 12);

// Internal memory record of ex_initimem2 (mode 0 set, 1 read).
struct ExIMem2 {
    uint32_t rom_sadr;
    uint32_t rom_size;
    uint32_t bank_sadr;
    uint32_t bank_size;
    uint32_t ram_sadr;
    uint32_t ram_size;
    uint32_t xram_sadr;
    uint32_t xram_size;
};
static_assert(sizeof(ExIMem2) == 32);

// Security ID record of ex_socunitinfo2 item 0x100 (size word 5).
// The guard word that unit 354 of ex_socunitinfo2 (the chip erase of the
// second core's driver) must carry; the GUI sends the same.
#define EX_SOC_ERASE_GUARD 0x77777777u

struct ExSecId {
    uint32_t head; // 0xFFFFFFFF
    uint8_t code[10];
    uint16_t zero;
    uint16_t result; // 1 accepted
};
static_assert(sizeof(ExSecId) == 18);

// One RAM-monitor area of ex_rrmmapping.
struct ExRrmMap {
    uint32_t s_addr;
    uint32_t size;
    uint16_t w0, w1; // 0xFFFF
    uint16_t w2, w3; // 0
};
static_assert(sizeof(ExRrmMap) == 16);

// Monitor-window request of ex_initrirm.
struct ExRirmReq {
    uint32_t s_addr;
    uint16_t size;
};
static_assert(sizeof(ExRirmReq) == 6);

#pragma pack(pop)

// ---- Records of the on-chip-debug and emulator drivers ----
// Pointers inside these records are 8 bytes wide; the fields keep their order,
// so every field after a pointer sits 4 bytes further on per pointer.
#pragma pack(push, 1)

// Internal memory record of ex_initimem: sizes in bytes, the ROM in KB.
struct ExIMem {
    uint32_t rom_size; // internal ROM in KB
    uint32_t ram_sadr; // internal high-speed RAM start
    uint32_t ram_size;
    uint32_t xram_sadr; // internal expansion RAM start
    uint32_t xram_size;
};
static_assert(sizeof(ExIMem) == 20);

// Event number list of ex_hwbrkevent.
struct ExIdList {
    uint16_t count;
    uint16_t* ids;
};
static_assert(sizeof(ExIdList) == 10);

// One software break of ex_swbrkcond. The kernel passes one item with bytes
// 10-11 cleared; the drivers step through lists 12 bytes apart and keep their
// own break table in this layout, bytes 10-11 being theirs.
struct ExSwBrkItem {
    uint16_t sbno;  // break id, not 0
    uint16_t sberr; // out: 0 done, 1 not found, 2 placing or restoring failed, 3 table full
    uint32_t sbaddr;
    uint8_t sbdata[2]; // the saved instruction bytes
    uint8_t drv[2];    // the driver's own
};
static_assert(sizeof(ExSwBrkItem) == 12);

// Event condition of ex_evncond2.
struct ExEvnCond2 {
    uint32_t s_addr;
    uint32_t e_addr;
    uint32_t addr_mask;
    uint32_t sdata;
    uint32_t edata;
    uint32_t data_mask;
    uint16_t size; // 0 8 bits, 1 16, 2 32, 3 bit event, 0xFFFF none
    uint16_t stat; // event type
    uint16_t ext_sdata;
    uint16_t ext_edata;
    uint16_t ext_mask;
    uint16_t pass_count;
    uint16_t match_mode; // condition bits
    uint16_t reg;
};
static_assert(sizeof(ExEvnCond2) == 40);
static_assert(offsetof(ExEvnCond2, sdata) == 12 && offsetof(ExEvnCond2, data_mask) == 20 &&
              offsetof(ExEvnCond2, stat) == 26 && offsetof(ExEvnCond2, match_mode) == 36);

// Run timer of ex_timeread2.
struct ExTimeRead {
    uint16_t mode; // 0x1 count, 0x2 maximum, 0x4 total overflowed
    uint16_t reserved;
    uint32_t clock_unit;
    uint64_t count;
    uint64_t timer_total;
    uint64_t timer_max;
    uint64_t timer_min;
};
static_assert(sizeof(ExTimeRead) == 40);

// Event condition of ex_evncond.
struct ExEvnCond {
    uint32_t d32[5];
    uint16_t d16[6];
};
static_assert(sizeof(ExEvnCond) == 32);

// Event link of ex_evnintgcond and ex_evnintgcond2: phase 1-4 and disable
// lists, each 0-terminated. The first form uses only w[0] after them; the
// second has five zero words, the pass count and one more zero word.
struct ExEvnIntg {
    uint16_t* lists[5];
    uint16_t w[5];
    uint16_t pass_count;
    uint16_t w6;
};
static_assert(sizeof(ExEvnIntg) == 54);

// RCall (stub) entry of ex_stubset2: the events that call the stub.
struct ExStubSet {
    uint16_t count;
    uint16_t reserved;
    uint16_t* events;
    uint32_t stub_addr;
};
static_assert(sizeof(ExStubSet) == 16);

// Snapshot of ex_trcsnap2: the events, registers (ids), SFRs (addresses and
// size codes 0 bits, 1 byte, 2 word) and memory areas (width codes 0, 1, 2,
// 4 and the start and end addresses) the tracer records.
struct ExTrcSnap {
    uint16_t events;
    uint16_t reserved1;
    uint16_t* event_list;
    uint16_t regs;
    uint16_t reserved2;
    uint16_t* reg_ids;
    uint16_t sfrs;
    uint16_t reserved3;
    uint32_t* sfr_addrs;
    uint8_t* sfr_sizes;
    uint16_t areas;
    uint16_t reserved4;
    uint8_t* widths;
    uint32_t* starts;
    uint32_t* ends;
};
static_assert(sizeof(ExTrcSnap) == 72);

// Trigger-output events of ex_trgoutevent.
struct ExTrgOut {
    uint16_t mode;
    uint16_t count;
    uint16_t* ids;
};
static_assert(sizeof(ExTrgOut) == 12);

// Event list of ex_trcevent, ex_timesw and ex_timerun (ExTimSw is the same
// record under the timer calls' field names).
struct ExEvnList {
    uint16_t type;
    uint16_t count;
    uint16_t* ids;
};
static_assert(sizeof(ExEvnList) == 12 && sizeof(ExEvnList) == sizeof(ExTimSw));

// Trace mode of ex_trcmode: the kernel's 16 bytes; the emulator driver reads
// and writes the first 14.
struct ExTrcMode {
    uint16_t tcycle;
    uint16_t tmode;
    uint16_t tmode2;
    uint16_t fullstop;
    uint32_t delay;
    uint16_t time_sw;
    uint16_t reserved;
};
static_assert(sizeof(ExTrcMode) == 16);

// Trace search of ex_trcsearch; bytes 28-63 are kept and returned unchanged.
struct ExTrcSearch {
    uint32_t d32[5];
    uint16_t d16[4];
    uint8_t reserved[36];
};
static_assert(sizeof(ExTrcSearch) == 64);

// Trace seek of ex_trcseek.
struct ExTrcSeek {
    uint16_t mode;
    uint16_t origin;
    uint32_t count;
    uint16_t direct; // 0 forward, 1 backward
};
static_assert(sizeof(ExTrcSeek) == 10);

// Trace read request of ex_trcread.
struct ExTrcReq {
    uint16_t mode;
    uint16_t direct; // 0 forward, 1 backward
    uint32_t num;    // frames wanted
    uint32_t frames; // out: frames delivered
    uint32_t bytes;  // out: bytes written into the buffer
    void* buf;       // frame buffer
};
static_assert(sizeof(ExTrcReq) == 24);

// Coverage read of ex_covread.
struct ExCovRead {
    uint32_t d32[7];
    void* buf;
};
static_assert(sizeof(ExCovRead) == 36);

// Coverage write of ex_covwrite.
struct ExCovWrite {
    uint32_t saddr;
    uint32_t eaddr;
    void* data; // packed flags for saddr..eaddr
};
static_assert(sizeof(ExCovWrite) == 16);

// Coverage request of ex_covread: the range in, the counts out, and the
// buffer for the packed flags (two addresses or blocks a byte, the first in
// bits 0-3).
struct ExCovReq {
    uint32_t saddr;
    uint32_t eaddr;
    uint32_t size; // out: eaddr - saddr + 1
    uint32_t exe_cnt;
    uint32_t read_cnt;
    uint32_t write_cnt;
    uint32_t used_cnt; // out: addresses with any of the three flags
    void* data;
};
static_assert(sizeof(ExCovReq) == 36 && offsetof(ExCovReq, used_cnt) == 24 &&
              offsetof(ExCovReq, data) == 28);

// Coverage write of ex_covwrite: packed flags of single addresses.
struct ExCovWriteReq {
    uint32_t saddr;
    uint32_t eaddr;
    void* data;
};
static_assert(sizeof(ExCovWriteReq) == 16 && offsetof(ExCovWriteReq, data) == 8);

// Coverage search of ex_covsearch.
struct ExCovSearch {
    uint32_t d32[3];
    uint16_t count; // search items
    uint16_t w14;
    uint16_t* items;
    uint16_t w20;
};
static_assert(sizeof(ExCovSearch) == 26);

// Timer result of ex_timeread.
struct ExTimeResult {
    uint32_t d0;
    uint32_t d4;
    uint16_t w8;
    uint16_t w10;
    uint32_t d12[3];
};
static_assert(sizeof(ExTimeResult) == 24);

// Timer event of ex_timeevent2: start and stop lists, each 0-terminated.
struct ExTimEvent2 {
    uint16_t w0;
    uint16_t w2;
    uint16_t* start;
    uint16_t* stop;
    uint32_t d[4];
};
static_assert(sizeof(ExTimEvent2) == 36);

// Monitor-window read of ex_rirmread.
struct ExRirmRead {
    uint32_t addr;
    uint16_t count; // bytes
    void* buf;
};
static_assert(sizeof(ExRirmRead) == 14);

// One tool-pin mode of BoardInfo2.
struct ExToolPin {
    char name[12];
    uint32_t value;
};
static_assert(sizeof(ExToolPin) == 16);

// Board information of ex_boardinfo2. The caller sets the inputs; the driver
// clears the record, keeping the device-file pointer, and fills it. The
// preferred adapter name pointer is read from the place of the embedded
// BoardInfo's last 8 bytes before the record is filled.
struct BoardInfo2 {
    char product[28];
    union {
        BoardInfo info;
        struct {
            uint8_t head[128];
            const char* adapter_name; // in: preferred adapter (tag "INFO2EX" only)
        } in;
    };
    const char* devfile; // in: device-file path, or null
    ExToolPin pins[9];
    char tag[8]; // in: "INFO2EX" marks the extended caller
};
static_assert(sizeof(BoardInfo2) == 324);
static_assert(offsetof(BoardInfo2, info) == 28 && offsetof(BoardInfo2, in.adapter_name) == 156 &&
              offsetof(BoardInfo2, devfile) == 164 && offsetof(BoardInfo2, pins) == 172 &&
              offsetof(BoardInfo2, tag) == 316);

#pragma pack(pop)
