// The smallest target accesses over the monitor: I/O bytes, SFR bytes and
// words (with the emulated registers and the word routines), the registers
// of bank 0 in the break context, and the internal register codes.
#include "devfile.h"
#include "flash.h"
#include "monimage.h"
#include "ocd.h"
#include "status.h"
#include "tgt.h"
#include "run.h"

namespace {

// Carries out single byte and word accesses to the target and to its registers. SFR accesses go
// over the monitor, unless the register is emulated and its value is held in the status facts;
// word SFRs may need one of the monitor's word routines. The registers of bank 0, PC, PSW and SP
// live in the break context left by the connect step and reach the target with the resume. The
// register code functions sit on top and choose between these paths by the bits of the code.
TgtFlags g_flags;
std::vector<TgtSwBreak> g_sw, g_flash;

TgtBreakCtx& ctx() {
    return tgt_break_context();
}

int32_t wire(int ok) {
    // The monitor calls report success as nonzero, the driver reports it as 0.
    return ok ? 0 : kDrvNoCpuAnswer;
}

// A byte read the way SFR reads go: summed while the raw flag is set.
int32_t readByte(uint16_t addr, uint8_t* v) {
    if (g_flags.raw_access) return wire(ocd_mon_read_sum(addr, 1, v));
    return wire(ocd_mon_read(addr, 1, v));
}

void preRead() {
    const int32_t port = devf_state().port;
    // A read of the device's port goes before the SFR read, unless the environment switch is set
    // or no port is given. Its value and result are dropped; the read that follows reports its own
    // failure.
    if (g_flags.env_switch || port <= 0) return;
    uint8_t dummy;
    readByte(uint16_t(port), &dummy);
}

// Bit 4 of the connection code marks the second monitor family.
bool firstFamily() {
    return !(stat_facts().conn_code & 0x10);
}

// Bank 0's byte I of X, A, C, B, E, D, L, H in the break context.
uint8_t* bank0(unsigned i) {
    TgtBreakCtx& c = ctx();
    // The eight bytes are spread over three buffers in no regular order, so they are reached
    // through this table. Code 0xFB has index 3, which is B in ctx[2].
    uint8_t* const at[8] = {&c.frame[0], &c.frame[1], &c.area[0], &c.ctx[2],
                            &c.area[1],  &c.area[2],  &c.ctx[1],  &c.ctx[0]};
    return at[i & 7];
}

bool isBank0(uint16_t code) {
    // Looks at the low byte only, so the word flag in bit 14 does not matter.
    return (code & 0xFF) >= 0xF8;
}

} // namespace

// The connect step keeps the break context; the bank 0 registers, PC, PSW
// and SP are read and written there, and its resume writes them back.
TgtBreakCtx& tgt_break_context() {
    static TgtBreakCtx c{};
    OcdBreakContext& b = ocd_break_context();
    // The pointers are set anew on each call. They lead into the session's own context, so writing
    // through them changes what the resume restores.
    c = TgtBreakCtx{ocd_mon_context_bytes(), b.frame, b.area, &b.stack_word};
    return c;
}
TgtFlags& tgt_flags() {
    return g_flags;
}
std::vector<TgtSwBreak>& tgt_swbreaks() {
    return g_sw;
}
std::vector<TgtSwBreak>& tgt_flashbreaks() {
    return g_flash;
}
void tgt_reset_all() {
    // Besides its own flags and lists this resets the software breaks, the event tables, the run
    // state and the memory layout.
    g_flags = TgtFlags{};
    g_sw.clear();
    g_flash.clear();
    swbrk_reset();
    evtbl_reset();
    run_reset();
    mem_layout_defaults();
}

int32_t prim_io_read(uint16_t addr, uint32_t n, uint8_t* buf) {
    return wire(ocd_mon_read(addr, n, buf));
}
int32_t prim_io_write(uint16_t addr, uint32_t n, const uint8_t* buf) {
    return wire(ocd_mon_write(addr, n, buf));
}

int32_t prim_sfr_read8(uint16_t x, uint8_t* v) {
    StatFacts& f = stat_facts();
    // While the clock is emulated the target's register does not hold the user's value, so the
    // saved one is returned without a target access.
    if (x == 0xFFFB && f.clock_emulation) {
        *v = f.saved_pcc;
        return 0;
    }
    // While attached, a write of this register is just held, so a read has to return the held
    // value.
    if (x == 0xFF2D && firstFamily() && f.attach) {
        *v = f.ff2d;
        return 0;
    }
    preRead();
    return readByte(x, v);
}

int32_t prim_sfr_read16(uint16_t x, uint16_t* v) {
    preRead();
    // The index selects the way: -1 is a plain two-byte access, -2 means the word cannot be read,
    // -3 needs a routine set up first, and other values name a routine in the monitor.
    int idx = devf_routine_index(x, false);
    uint8_t lo = 0, hi = 0;
    if (idx == -1) {
        uint8_t b[2];
        if (!ocd_mon_read(x, 2, b)) return kDrvNoCpuAnswer;
        *v = uint16_t(b[0] | b[1] << 8);
        return 0;
    }
    if (idx == -2) return kDrvNoCpuAnswer;
    if (idx == -3) {
        // Puts the address into a small routine at 0xFEFA, which is then called as number 1. For
        // 0xFF12 the bytes are FF 03 02 12.
        const uint8_t p[4] = {uint8_t(x >> 8), 0x03, 0x02, uint8_t(x)};
        if (!ocd_mon_write_raw(0xFEFA, 4, p)) return kDrvNoCpuAnswer;
        idx = 1;
    }
    if (!ocd_mon_getreg(uint8_t(idx), &lo, &hi)) return kDrvNoCpuAnswer;
    *v = uint16_t(hi << 8 | lo);
    return 0;
}

int32_t prim_sfr_write8(uint16_t x, uint8_t v) {
    StatFacts& f = stat_facts();
    if (x == 0xFFFB) {
        // The value is recorded in either case, but reaches the target just when the clock is not
        // emulated.
        f.saved_pcc = v;
        if (f.clock_emulation) return 0;
    }
    if (x == 0xFF2D && firstFamily()) {
        // Recorded even when it is also written through. While attached, mon_start_user writes the
        // held value before the resume.
        f.ff2d = v;
        if (f.attach) return 0;
    }
    const int32_t amph = devf_state().amph;
    // The checksummed write is used for raw access and for the one address that the device file
    // names as amph.
    const bool sum = g_flags.raw_access || (amph > 0 && x == amph);
    const int32_t r = wire(sum ? ocd_mon_write_sum(x, 1, &v) : ocd_mon_write(x, 1, &v));
    if (x == 0xFFA1) f.usb_clock[0] = v;
    if (x == 0xFFA6) f.usb_clock[1] = v;
    if (x == 0xFFA7) f.usb_clock[2] = v;
    return r;
}

int32_t prim_sfr_write16(uint16_t x, uint16_t v) {
    // Uses the write routines' numbering, which is separate from the one for reads; the special
    // values mean the same.
    int idx = devf_routine_index(x, true);
    if (idx == -1) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return wire(ocd_mon_write(x, 2, b));
    }
    if (idx == -2) return kDrvNoCpuAnswer;
    if (idx == -3) {
        // The third byte is 0x03 where the read has 0x02; the rest is built alike.
        const uint8_t p[4] = {uint8_t(x >> 8), 0x03, 0x03, uint8_t(x)};
        if (!ocd_mon_write_raw(0xFEFA, 4, p)) return kDrvNoCpuAnswer;
        idx = 1;
    }
    // setreg takes the high byte before the low one, the reverse of the order in getreg.
    return wire(ocd_mon_setreg(uint8_t(idx), uint8_t(v >> 8), uint8_t(v)));
}

int32_t prim_gr_read8(uint16_t code, uint8_t* v) {
    if (isBank0(code)) {
        *v = *bank0(code);
        return 0;
    }
    // The other banks lie in memory from 0xFE00 on, at the low byte of the code: code 0xF0 is read
    // at 0xFEF0.
    return wire(ocd_mon_read(0xFE00u + (code & 0xFF), 1, v));
}

int32_t prim_gr_read16(uint16_t code, uint16_t* v) {
    if (isBank0(code)) {
        // Clears bit 0 to find the low half of the pair. Codes 0xFA and 0xFB both give 2, so C is
        // the low byte and B the high one.
        const unsigned lo = code & 6;
        *v = uint16_t(*bank0(lo + 1) << 8 | *bank0(lo));
        return 0;
    }
    uint8_t b[2];
    if (!ocd_mon_read(0xFE00u + (code & 0xFF), 2, b)) return kDrvNoCpuAnswer;
    *v = uint16_t(b[1] << 8 | b[0]);
    return 0;
}

int32_t prim_gr_write8(uint16_t code, uint8_t v) {
    if (isBank0(code)) {
        *bank0(code) = v;
        return 0;
    }
    return wire(ocd_mon_write(0xFE00u + (code & 0xFF), 1, &v));
}

int32_t prim_gr_write16(uint16_t code, uint16_t v) {
    if (isBank0(code)) {
        // Finds the pair as the read does, so an odd code writes the same two bytes as the even
        // one below it.
        const unsigned lo = code & 6;
        *bank0(lo) = uint8_t(v);
        *bank0(lo + 1) = uint8_t(v >> 8);
        return 0;
    }
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return wire(ocd_mon_write(0xFE00u + (code & 0xFF), 2, b));
}

int32_t prim_reg_read(uint16_t code, uint32_t* v) {
    *v = 0;
    // Bit 15 marks the special registers; without it, bit 14 chooses a word over a byte. 0x00F9
    // reads A alone, while 0x40F8 reads X and A as one word.
    if (!(code & 0x8000)) {
        if (code & 0x4000) {
            uint16_t w = 0;
            const int32_t r = prim_gr_read16(code, &w);
            *v = w;
            return r;
        }
        uint8_t b = 0;
        const int32_t r = prim_gr_read8(code, &b);
        *v = b;
        return r;
    }
    TgtBreakCtx& c = ctx();
    switch (code) {
    case 0x8010:
        *v = c.frame[4];
        return 0;
    case 0xC000:
        *v = uint32_t(c.frame[2] | c.frame[3] << 8);
        return 0;
    case 0xC008:
        *v = *c.sp;
        return 0;
    default:
        return kDrvBadCondition;
    }
}

// Every code in order; the first failure ends the list (a failed read is
// not a success).
int32_t prim_reg_list_read(uint32_t n, const uint16_t* codes, uint32_t* values) {
    // On a failure the values already read stay in VALUES, and the entries after the failing one
    // are not touched.
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t r = prim_reg_read(codes[i], &values[i])) return r;
    return 0;
}

int32_t prim_reg_write(uint16_t code, uint32_t v) {
    if (!(code & 0x8000))
        return code & 0x4000 ? prim_gr_write16(code, uint16_t(v))
                             : prim_gr_write8(code, uint8_t(v));
    TgtBreakCtx& c = ctx();
    switch (code) {
    case 0x8010:
        // The mask clears bit 2, whatever the caller passes: 0xFF is stored as 0xFB.
        c.frame[4] = uint8_t(v & 0xFB);
        return 0;
    case 0xC000:
        c.frame[2] = uint8_t(v);
        c.frame[3] = uint8_t(v >> 8);
        return 0;
    case 0xC008: {
        uint8_t lo, hi;
        // The bytes read are not used; the call has to succeed before the stack is moved. On
        // failure the stack pointer in the context keeps its value.
        if (!ocd_mon_getreg(0, &lo, &hi)) return kDrvNoCpuAnswer;
        ocd_mon_move_stack(uint16_t(v));
        *c.sp = uint16_t(v);
        return 0;
    }
    default:
        return kDrvBadCondition;
    }
}

uint32_t prim_mon_timeout() {
    return g_flags.mon_timeout;
}
uint32_t prim_mon_timeout_half() {
    // Never returns 0: a timeout of 1 halves to 0 and is raised to 1.
    return g_flags.mon_timeout / 2 ? g_flags.mon_timeout / 2 : 1;
}
uint32_t prim_mon_timeout_30() {
    // A timeout of 90 gives 3, and anything below 30 gives 1.
    return g_flags.mon_timeout / 30 ? g_flags.mon_timeout / 30 : 1;
}
