// The emulator driver's memory side: the layout registers and the area
// table, address translation, the memory part's classifier, the monitor
// mailbox and the memory requests.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Layout registers ----
#define POD_LAYOUT_CODES 0x8040224
#define POD_LAYOUT_RAM0 0x8040200
#define POD_LAYOUT_RAM1 0x8040204
#define POD_LAYOUT_RAM2 0x8040208
#define POD_LAYOUT_ATTR 0x804020C
#define POD_LAYOUT_MAP 0x8040210 // + 4i, (last << 16) | first
#define POD_LAYOUT_MAPCODE 0x8040220
#define POD_LAYOUT_MAPTGT 0x8040228

// One range of the area table; first 0xFFFFFFFF = none.
struct PodRange {
    uint32_t first = 0xFFFFFFFFu;
    uint32_t last = 0;
    bool has(uint32_t a) const { return first != 0xFFFFFFFFu && a >= first && a <= last; }
};
struct PodMapArea {
    uint16_t mode, type;
    uint32_t first, last;
};
struct PodSpecial {
    uint32_t first, last;
    uint8_t attr; // 0 none, 1 read only, 2 or 3 read and write
};
#define POD_MAX_SPECIAL 32

// The area table of the layout calls.
struct PodAreaTable {
    PodRange area[3]; // kind 0 ROM, 1 expansion RAM, 2 high-speed RAM
    PodRange sub;     // the expansion sub-window
    PodRange bank;    // the bank window
    uint8_t bankCode = 0;
    PodSpecial special[POD_MAX_SPECIAL];
    int specials = 0;
    PodMapArea map[4];
    int maps = 0;
    uint32_t devRomSize = 0, devExpTotal = 0, devBankSize = 0;
    bool fixedExt = false;
};
PodAreaTable& pod_area_table();
void pod_reset_layout();
// The mapped areas of ex_mapping removed, their registers cleared; false
// when the emulator does not answer.
bool pod_map_reset();
void pod_set_area(int kind, uint32_t first, uint32_t last);
void pod_set_bank_window(uint32_t first, uint32_t last, uint8_t code);
// Appends a special area; false when the list is full.
bool pod_add_special(uint32_t first, uint32_t last, uint8_t attr);

// Size codes of the layout register.
uint32_t pod_hsram_code(uint32_t size);
uint32_t pod_hsram_size(uint32_t code);
uint32_t pod_xram_code(uint32_t size);
uint32_t pod_xram_size(uint32_t code);

// Target address (bank in bits 16 and up) to emulator store address; 0 or
// 0x0400. KIND is 0, 1, 3, 5, 6 or 32.
int32_t pod_translate_address(uint32_t a, uint32_t* emu, uint8_t* kind);

// ---- The memory part's layout and classifier ----
struct PodMemLayout {
    bool rom = true;
    uint32_t romEnd = 0xEFFF;
    bool hs = true;
    uint32_t hsStart = 0xFB00;
    bool xram = false;
    uint32_t xramStart = 0;
    bool sub = false;
    uint32_t subStart = 0, subEnd = 0;
    uint8_t bankValue = 0;
    uint32_t ims = 0xCF, ixs = 0x0C;
};
PodMemLayout& pod_mem_layout();
// Decodes IMS and IXS into the layout.
void pod_mem_decode(uint32_t ims, uint32_t ixs);
// Stores a bank layout value (3 to 55, else 0).
void pod_mem_set_bank(uint8_t value);
// Area kind of A and the last address of its run.
uint8_t pod_mem_classify(uint32_t a, uint32_t* runEnd);
// The range check: 0 or a code with the failing address.
int32_t pod_mem_check(uint32_t first, uint32_t last, uint8_t flags, uint32_t* fail);
// Reads the IMS and IXS mirror words and decodes what changed.
int32_t pod_mem_refresh();
// Writes the start-up IMS and IXS into the mirror and decodes them.
int32_t pod_mem_reset_layout();

// ---- Monitor mailbox ----
#define POD_MB_CMD 0xE2480
#define POD_MB_DONE 0xE2484
#define POD_MB_BUSY 0xE2490
#define POD_MB_RESULT 0xE24C0
#define POD_MB_SAVE 0x98000
#define POD_MB_BANKS 0xE1B80
#define POD_BREAKIN 0x8000020
#define POD_AREA_A 0x90180
#define POD_AREA_B 0x90200
uint32_t pod_mon_timeout();
void pod_set_mon_timeout(uint32_t seconds);
int32_t mon_command(uint8_t code, const uint32_t* paramAddrs, const uint8_t* params, int n,
                    uint8_t* result, int nResult);
// Waits until the monitor's busy byte reads 0: 0 or 0x01A0.
int32_t mon_wait_not_busy();
int32_t mon_read_block(uint32_t addr, uint16_t n, uint8_t* out);
int32_t mon_write_block(uint32_t addr, uint16_t n, const uint8_t* data);
int32_t mon_read_byte(uint32_t addr, uint8_t* out);
int32_t mon_write_byte(uint32_t addr, uint8_t v);
int32_t mon_read_sfr8(uint32_t addr, uint8_t* out);
int32_t mon_read_sfr16(uint32_t addr, uint16_t* out);
int32_t mon_write_sfr8(uint32_t addr, uint8_t v);
int32_t mon_write_sfr16(uint32_t addr, uint16_t v);
int32_t mon_write_reg8(int bank, int reg, uint8_t v);
int32_t mon_write_reg16(int bank, int pair, uint16_t v);
int32_t mon_go();
int32_t mon_rearm();
int32_t mon_read_id(uint16_t* id);
// Break-in: area 0 = A, 1 = B (with its 16-bit result).
int32_t mon_breakin_exec(const uint8_t* code, int n, int area, uint16_t* result);
int32_t mon_rt_read(uint32_t addr, int n, uint8_t* out);
int32_t mon_rt_write(uint32_t addr, int n, const uint8_t* data, bool verify, uint32_t* fail);
int32_t mon_reg_read(int mode, uint32_t id, uint32_t* value);
int32_t mon_reg_write(int mode, uint32_t id, uint32_t value);
// The saved PC after a stop that the done flag has confirmed: one read
// once the monitor is idle, as nothing writes the save area then.
int32_t mon_saved_pc(uint32_t* pc);
// Reads N registers by id, each bank's mirror and the save area once.
int32_t mon_reg_list_read(int n, const uint32_t* ids, uint32_t* values);
int32_t mon_reg_ids(uint16_t regId, uint32_t* ids, uint16_t* count);
// Loads the image file at PATH (the driver's own "poddrv.MON" when null).
int32_t mon_load_image(const char* path);
// The version word at 0xBFF0 of the image file (null: the driver's own);
// 0x0C00 when the file is missing, bad or lacks one of its bytes.
int32_t mon_image_version(const char* path, uint32_t* version);

// ---- Memory requests ----
// Reads or writes any range run by run; a verify difference gives 0x0200
// with its address in FAIL.
int32_t pod_mem_read(uint32_t a, uint32_t n, uint8_t* out);
int32_t pod_mem_write(uint32_t a, uint32_t n, const uint8_t* d, bool verify, uint32_t* fail);
// The access-attribute marking of written RAM (the coverage part's).
void cov_mark_ram(uint32_t first, uint32_t last);
