// Target access of the first core's driver: registers and SFRs, their
// primitives over the monitor, and the memory engine.
#pragma once
#include <cstdint>
#include <vector>

struct FrameCall;

// What the monitor saved at the break, where its keeper holds it: the
// context bytes of GETCTX (4), the frame at the user stack pointer (5), the
// register-area bytes of 0xFEFA, 0xFEFC and 0xFEFD (3), and the user's stack
// pointer.
struct TgtBreakCtx {
    uint8_t* ctx;
    uint8_t* frame;
    uint8_t* area;
    uint16_t* sp;
};

// One entry of a software-break table; in use while `free` is 0; state 1:
// the break instruction is in target memory.
struct TgtSwBreak {
    uint32_t addr;
    uint8_t free;
    uint8_t saved;
    uint8_t state;
};

// Kinds of the memory lookup.
enum : uint8_t {
    kAreaRom = 0,
    kAreaXram = 1,
    kAreaHsram = 2,
    kAreaRegion = 3,
    kAreaSfr = 4,
    kAreaBank = 5,
    kAreaOther = 6,
    kAreaRegs = 7,
    kAreaIo = 16,
    kAreaIoRead = 17,
    kAreaNone = 255,
};

// The break context that the monitor connect read: the connect step's
// (ocd_break_context and the GETCTX bytes).
TgtBreakCtx& tgt_break_context();

// Flags that the session and the monitor image set.
struct TgtFlags {
    bool raw_access = false;              // the monitor's raw access flag
    bool env_switch = false;              // no dummy pre-read of the port register
    bool show_moni = false;               // "ShowMoniCode": no masking
    bool rrm_areas = false;               // real-time RAM monitor areas are set
    uint32_t rrm_first = 0, rrm_last = 0; // the monitor extension's range
    uint8_t break_byte = 0xFF;            // the software break instruction
    uint32_t mon_timeout = 5;             // MonTimeOut, seconds
};
TgtFlags& tgt_flags();
// The software-break table and the flash break list (run control's).
std::vector<TgtSwBreak>& tgt_swbreaks();
std::vector<TgtSwBreak>& tgt_flashbreaks();
// Flags, tables and layout back to their defaults.
void tgt_reset_all();

// ---- Primitives (0 or an error) ----
int32_t prim_io_read(uint16_t addr, uint32_t n, uint8_t* buf);
int32_t prim_io_write(uint16_t addr, uint32_t n, const uint8_t* buf);
int32_t prim_sfr_read8(uint16_t addr, uint8_t* v);
int32_t prim_sfr_read16(uint16_t addr, uint16_t* v);
int32_t prim_sfr_write8(uint16_t addr, uint8_t v);
int32_t prim_sfr_write16(uint16_t addr, uint16_t v);
int32_t prim_gr_read8(uint16_t code, uint8_t* v);
int32_t prim_gr_read16(uint16_t code, uint16_t* v);
int32_t prim_gr_write8(uint16_t code, uint8_t v);
int32_t prim_gr_write16(uint16_t code, uint16_t v);
int32_t prim_reg_read(uint16_t code, uint32_t* v);
int32_t prim_reg_list_read(uint32_t n, const uint16_t* codes, uint32_t* values);
int32_t prim_reg_write(uint16_t code, uint32_t v);
uint32_t prim_mon_timeout();
uint32_t prim_mon_timeout_half();
uint32_t prim_mon_timeout_30();

// ---- Registers and SFRs ----
// The internal codes of one RegId appended to OUT: 0 or 0x0400. PSW is the
// current PSW for bank 31.
int32_t regs_translate(uint16_t regId, uint8_t psw, std::vector<uint16_t>& out);
int32_t regs_read(uint16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values);
int32_t regs_write(uint16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values);
struct ExSfrItem;
int32_t sfr_read(uint16_t mode, uint16_t check, uint16_t count, ExSfrItem* items);
int32_t sfr_write(uint16_t mode, uint16_t check, uint16_t count, ExSfrItem* items);
// The emulator's single-SFR accesses.
int32_t sfr_read_byte(uint16_t addr, uint8_t* v);
int32_t sfr_read_word(uint16_t addr, uint16_t* v);
int32_t sfr_write_byte(uint16_t addr, uint8_t v);
int32_t sfr_write_word(uint16_t addr, uint16_t v);
// The export layer's operations.
int32_t tgt_op_regread(const FrameCall& c);
int32_t tgt_op_regwrite(const FrameCall& c);
int32_t tgt_op_sfrread(const FrameCall& c);
int32_t tgt_op_sfrwrite(const FrameCall& c);

// ---- Memory ----
struct TgtLayout {
    uint8_t ims = 0xCF, ixs = 0x0C; // the size registers' kept values
    int64_t rom_last = -1;          // -1: no ROM area
    int64_t hs_first = -1, xram_first = -1;
    uint32_t last_bank = 0, last_bank_end = 0;
    bool banked = false;
};
const TgtLayout& mem_layout();
// Recomputes the layout from the size registers' values.
void mem_set_layout(uint8_t ims, uint8_t ixs);
void mem_layout_defaults();
// Reads 0xFFF0 and 0xFFF4; a change recomputes and tells the cache.
int32_t mem_layout_refresh();
// Area kind of ADDR (bank field in bits 16 and up) and *end its run's last address.
uint8_t mem_kind(uint32_t addr, bool bankReq, uint32_t* end);
int32_t mem_access_check(uint32_t first, uint32_t last, uint32_t flags, uint32_t* fail);
int32_t mem_block_read(uint32_t addr, uint32_t n, uint8_t* buf);
int32_t mem_main_read(uint32_t addr, uint32_t n, uint8_t* buf);
// Writes N bytes of DATA (not changed) at ADDR; *fail after a verify error.
int32_t mem_block_write(uint32_t addr, uint32_t n, const uint8_t* data, bool verify, uint8_t mode,
                        uint32_t* fail);
int32_t tgt_op_memread(const FrameCall& c);
int32_t tgt_op_memwrite(const FrameCall& c);
int32_t tgt_op_memfill(const FrameCall& c);
int32_t tgt_op_memcopy(const FrameCall& c);
int32_t tgt_op_memsearch(const FrameCall& c);
int32_t tgt_op_memcompare(const FrameCall& c);

// Shared by the target checks: the stored status says the target runs, a
// fresh status confirms it, the target has no power.
bool tgt_runs_stored();
bool tgt_runs_fresh();
bool tgt_no_power();
bool tgt_gate_open();
// The target check (power, then the gate) and the access modes: 0 refuses a
// running target, 1 breaks in, 2 breaks in when the stored status says it
// runs; *broke tells tgt_leave to resume.
int32_t tgt_check();
int32_t tgt_enter(uint16_t mode, bool* broke);
// The resume after a break-in; its error counts only when R is 0.
int32_t tgt_leave(bool broke, int32_t r);
