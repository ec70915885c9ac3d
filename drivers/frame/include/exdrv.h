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
// Texts are NUL-terminated within their 48 bytes.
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
#define EX_CAP_COVERAGE 0x1u      // hardware coverage measurement
#define EX_CAP_TRCDELAY 0x2u      // trace delay count
#define EX_CAP_SNAP 0x40u         // snapshot events
#define EX_CAP_PREEXEC 0x80u      // pre-execution events
#define EX_CAP_DMM 0x100u         // DMM events; software breaks on at once
#define EX_CAP_FLASHOPT 0x200u    // flash options
#define EX_CAP_STUB 0x400u        // stub events; internal-memory setting available
#define EX_CAP_EVNLINK 0x800u     // event links
#define EX_CAP_PERIBRK 0x2000u    // peripheral-break setting
#define EX_CAP_STKMAP 0x40000u    // stack areas in the memory map
#define EX_CAP_EMUMAP 0x100000u   // emulation ROM and RAM areas in the memory map
#define EX_CAP_CLKSRC 0x200000u   // choice of the clock source

// Environment settings: ex_setenv function 1 fills it, function 0 applies it.
struct ExEnv {
    uint32_t trcmem_size;
    uint16_t btrcmem_size;
    uint16_t reserved;
    uint8_t pev_sw;   // pre-execution event switch
    uint8_t brk_mode; // 0 or 1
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
