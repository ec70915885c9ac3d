// Registers of the second core: the monitor context that holds bank 0, PC
// and PSW while the target is stopped, the internal register codes and the
// kernel's ids, and the register exports.
#include "ocdr.h"
#include "ocdr_exports.h"
#include "ocdr_run.h"

#include <frame_exports.h>
#include <cstring>

namespace {

// Turns register ids into 16-bit codes and reads or writes each code in the saved context, through
// the monitor, or through the adapter's real-time access. In a code, bit 0x8000 marks a special
// register and must be tested first, since kPc and kSp also carry 0x4000; otherwise 0x4000 marks a
// 16-bit pair, and the low byte is an offset from 0xFFE00. Both exports run prepare, which checks
// the state and arguments and translates the ids, and then pick the access path from the mode and
// the run state. Bank 0, PC, SP and PSW live in the shared g_ctx, while the other banks, CS and ES
// are in target memory.
constexpr uint16_t kPc = 0xC000, kSp = 0xC008, kPsw = 0x8010, kCs = 0x8020, kEs = 0x8024;
constexpr uint32_t kCsAt = 0xF07EA, kEsAt = 0xF07EB;

ocdr::MonContext g_ctx;

uint32_t exestat(int cached) {
    const OcdrStatusModel& m = ocdr_status_model();
    return m.exestat ? m.exestat(cached) : 0;
}
bool remembered() {
    return (exestat(1) & 0x3) != 0;
}
// The second status query, with argument 0, is made only if the first one reports running.
bool running() {
    return remembered() && (exestat(0) & 0x3);
}

// Of the bases from bankBase only 0xF8 has both bits set; 0xF0, 0xE8 and 0xE0 do not. The test
// therefore picks out bank 0 codes.
bool bank0(uint8_t off) {
    return (off & 0x18) == 0x18;
}

// The special registers first read the stack pointer: a monitor that
// does not answer gives 416.
int32_t readSp() {
    uint8_t b[2];
    return mon_read(0xFFFF8, 2, b) ? 0 : kDrvNoCpuAnswer;
}

int32_t special(uint16_t code, uint32_t* v) {
    switch (code) {
    case kPc:
        *v = uint32_t(g_ctx.pc[0]) | uint32_t(g_ctx.pc[1]) << 8 | uint32_t(g_ctx.pc[2]) << 16;
        return 0;
    case kSp:
        *v = g_ctx.sp;
        return 0;
    case kPsw:
        *v = g_ctx.psw;
        return 0;
    case kCs:
    case kEs: {
        uint8_t b = 0;
        if (!mon_read(code == kCs ? kCsAt : kEsAt, 1, &b)) return kDrvNoCpuAnswer;
        *v = b;
        return 0;
    }
    default:
        return kDrvBadCondition;
    }
}

// Banks lie downwards in steps of 8: bank 0 at 0xF8, bank 3 at 0xE0.
uint16_t bankBase(uint32_t bank) {
    return uint16_t(0xF8 - 8 * bank);
}

// The codes of one id in bank; false for an unknown id.
bool codesOf(uint16_t reg, uint16_t base, uint16_t* out, uint32_t* n) {
    auto put = [&](uint16_t c) { out[(*n)++] = c; };
    if (reg <= 7)
        put(uint16_t(base + reg));
    else if (reg >= 12 && reg <= 15)
        put(uint16_t(base + reg - 8));
    else if (reg >= 16 && reg <= 19)
        put(uint16_t(base + reg - 16));
    else if (reg == 32 || reg == 256)
        put(uint16_t(0x4000 + base));
    else if (reg == 33 || reg == 257)
        put(uint16_t(0x4002 + base));
    else if (reg == 258 || reg == 262)
        put(uint16_t(0x4004 + base));
    else if (reg == 259 || reg == 263)
        put(uint16_t(0x4006 + base));
    else if (reg == 512)
        put(kPc);
    else if (reg == 513)
        put(kSp);
    else if (reg == 514)
        put(kPsw);
    else if (reg == 528)
        put(kCs);
    else if (reg == 529)
        put(kEs);
    else if (reg == 1023)
        for (uint16_t c :
             {uint16_t(0x4000 + base), uint16_t(0x4002 + base), uint16_t(0x4004 + base),
              uint16_t(0x4006 + base), kPc, kSp, kPsw, kCs, kEs})
            put(c);
    else
        return false;
    return true;
}

struct RegCall {
    uint16_t mode, n;
    const uint16_t* ids;
    uint32_t* values;
};

RegCall regCall(const FrameCall& c) {
    return {uint16_t(c.a[0]), uint16_t(c.a[1]), reinterpret_cast<const uint16_t*>(c.a[2]),
            reinterpret_cast<uint32_t*>(c.a[3])};
}

// Steps 1-3 of both exports: power, the ID, the arguments, the codes.
int32_t prepare(const RegCall& r, uint16_t* codes, uint32_t* n) {
    if (!remembered() && (exestat(1) & 0x4)) return kDrvNoPower;
    if (!ocdr_id_accepted()) return kDrvNoLink;
    if (r.mode > 2 || r.n == 0 || r.n > 255 || !r.ids || !r.values) return kDrvBadCondition;
    *n = 0;
    for (uint16_t i = 0; i < r.n; ++i)
        if (const int32_t rc = ocdr::reg_translate(r.ids[i], codes, n)) return rc;
    return 0;
}

// Mode 0 refuses a running target, mode 1 wraps the work in a momentary stop, and mode 2 gets here
// only when the target was not found running. After a successful stop the resume is tried even if
// the work failed, and the work's error takes precedence over the resume's.
template <class F> int32_t bracket(uint16_t mode, F&& work) {
    if (mode == 0 && running()) return kDrvRunning;
    if (mode != 1) return work();
    if (const int32_t rc = ocdr::stop_momentary()) return rc;
    const int32_t rc = work();
    const int32_t rr = ocdr::resume_momentary();
    return rc ? rc : rr;
}

// Mode 2 while running: each code through the adapter's real-time access.
template <class F> int32_t realTime(const uint16_t* codes, uint32_t n, F&& access) {
    if (!ocdr::unit_rrm()) return kDrvRealTimeRam;
    // Stops at the first failure; codes already handled keep their effect.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t addr = 0;
        uint8_t width = 0, st = 0;
        if (const int32_t rc = ocdr::reg_rtaddress(codes[i], &addr, &width)) return rc;
        if (!access(i, addr, width, &st) || st) return kDrvNoCpuAnswer;
    }
    return 0;
}

int32_t opRegRead(const FrameCall& c) {
    const RegCall r = regCall(c);
    uint16_t codes[256];
    uint32_t n = 0;
    if (const int32_t rc = prepare(r, codes, &n)) return rc;
    if (r.mode == 2 && running())
        return realTime(codes, n, [&](uint32_t i, uint32_t addr, uint8_t width, uint8_t* st) {
            uint16_t v = 0;
            if (!adp_rtread(width, uint16_t(addr), st, &v)) return false;
            r.values[i] = v;
            return true;
        });
    return bracket(r.mode, [&]() -> int32_t {
        // A stopped target is read as a block with a single stack pointer check. Otherwise each
        // special code makes its own check in reg_readcode.
        if (!remembered()) return ocdr::reg_readblock(codes, n, r.values);
        for (uint32_t i = 0; i < n; ++i)
            if (const int32_t rc = ocdr::reg_readcode(codes[i], &r.values[i])) return rc;
        return 0;
    });
}

// Writes in order and stops at the first error, with no rollback of the registers already written.
int32_t opRegWrite(const FrameCall& c) {
    const RegCall r = regCall(c);
    uint16_t codes[256];
    uint32_t n = 0;
    if (const int32_t rc = prepare(r, codes, &n)) return rc;
    if (r.mode == 2 && running())
        return realTime(codes, n, [&](uint32_t i, uint32_t addr, uint8_t width, uint8_t* st) {
            return adp_rtwrite(uint16_t(addr), width, uint16_t(r.values[i]), st) != 0;
        });
    return bracket(r.mode, [&]() -> int32_t {
        for (uint32_t i = 0; i < n; ++i)
            if (const int32_t rc = ocdr::reg_writecode(codes[i], r.values[i])) return rc;
        return 0;
    });
}

// Starts false, so prepare answers kDrvNoLink until ocdr_set_id_accepted(true) is called.
bool g_idAccepted = false;

} // namespace

bool ocdr_id_accepted() {
    return g_idAccepted;
}
void ocdr_set_id_accepted(bool on) {
    g_idAccepted = on;
}

namespace ocdr {

MonContext& ctx() {
    return g_ctx;
}

// The top five bits of an id are the bank and the low eleven the register: 0x0803 is register 3 of
// bank 1 and gives code 0xF3, and 0x0900 is register 256 of bank 1 and gives 0x40F0. Banks 4 to 30
// are rejected.
int32_t reg_translate(uint16_t id, uint16_t* codes, uint32_t* n) {
    if (*n > 253) return kDrvBadCondition;
    uint32_t bank = id >> 11;
    if (bank == 31) {
        // Bank 31 means the current bank, taken from the saved PSW, which holds only while the
        // target is stopped.
        if (exestat(1) & 0x3) return kDrvRunning;
        // PSW bit 5 is the high bank bit and bit 3 the low one: 0x20 selects bank 2 and 0x28 bank
        // 3.
        bank = uint32_t((g_ctx.psw >> 5) & 1) << 1 | ((g_ctx.psw >> 3) & 1);
    } else if (bank > 3) {
        return kDrvBadCondition;
    }
    return codesOf(id & 0x7FF, bankBase(bank), codes, n) ? 0 : kDrvBadCondition;
}

int32_t reg_readcode(uint16_t code, uint32_t* v) {
    const uint8_t off = uint8_t(code);
    if (code & 0x8000) {
        if (const int32_t rc = readSp()) return rc;
        return special(code, v);
    }
    if (code & 0x4000) {
        // Pairs are stored low byte first. codesOf makes only even pair offsets, so the index plus
        // 1 stays within the eight registers.
        if (bank0(off)) {
            *v = uint32_t(g_ctx.bank0[(off & 7) + 1]) << 8 | g_ctx.bank0[off & 7];
            return 0;
        }
        uint8_t b[2] = {0, 0};
        mon_read(0xFFE00 + off, 2, b);
        *v = uint32_t(b[1]) << 8 | b[0];
        return 0;
    }
    if (bank0(off)) {
        *v = g_ctx.bank0[off & 7];
        return 0;
    }
    uint8_t b = 0;
    mon_read(0xFFE00 + off, 1, &b);
    *v = b;
    return 0;
}

// Bank 0, PC, SP and PSW change only in the context here; the other registers are written to the
// target through the monitor.
int32_t reg_writecode(uint16_t code, uint32_t v) {
    const uint8_t off = uint8_t(code);
    if (code & 0x8000) {
        if (const int32_t rc = readSp()) return rc;
        switch (code) {
        case kPc:
            g_ctx.pc[0] = uint8_t(v);
            g_ctx.pc[1] = uint8_t(v >> 8);
            g_ctx.pc[2] = uint8_t(v >> 16);
            return 0;
        case kSp: {
            // These presets form an empty range, so without a registered RAM region s > e holds
            // and every stack pointer is refused.
            uint32_t s = 0xFFFFFFFF, e = 0;
            map_get(OCDR_MAP_RAM, &s, &e);
            const uint32_t lo = s & 0xFFFF, hi = e & 0xFFFF;
            // The value must fit in 16 bits and lie below the region's last byte: with RAM at
            // 0xFB00 to 0xFEFF, 0xFEFE passes and 0xFEFF does not.
            if (s > e || (v & 0xFFFF) != v || v < lo || v >= hi) return kDrvBadCondition;
            // The stack pointer is kept even and in the 0xF0000 page: 0xFE21 is stored as 0xFFE20.
            g_ctx.sp = (v & 0xFFFE) + 0xF0000;
            return 0;
        }
        case kPsw:
            g_ctx.psw = uint8_t(v);
            return 0;
        case kCs:
        case kEs: {
            // Only the low four bits are kept, so 0x1F is written as 0x0F.
            const uint8_t b = uint8_t(v & 0x0F);
            return mon_write(code == kCs ? kCsAt : kEsAt, 1, &b) ? 0 : kDrvNoCpuAnswer;
        }
        default:
            return kDrvBadCondition;
        }
    }
    if (code & 0x4000) {
        if (bank0(off)) {
            g_ctx.bank0[off & 7] = uint8_t(v);
            g_ctx.bank0[(off & 7) + 1] = uint8_t(v >> 8);
            return 0;
        }
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        mon_write(0xFFE00 + off, 2, b);
        return 0;
    }
    if (bank0(off)) {
        g_ctx.bank0[off & 7] = uint8_t(v);
        return 0;
    }
    const uint8_t b = uint8_t(v);
    mon_write(0xFFE00 + off, 1, &b);
    return 0;
}

// Checks the stack pointer once for the whole block, even if it holds no special code, then calls
// special directly to avoid repeating the check.
int32_t reg_readblock(const uint16_t* codes, uint32_t n, uint32_t* values) {
    if (const int32_t rc = readSp()) return rc;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t rc =
            codes[i] & 0x8000 ? special(codes[i], &values[i]) : reg_readcode(codes[i], &values[i]);
        if (rc) return rc;
    }
    return 0;
}

// Special registers have no real-time address and give kDrvRunning. Bank 0 maps to 0xF07E0
// onwards, so 0xF9 gives 0xF07E1, while 0xF3 of bank 1 gives 0xFFEF3. The callers pass on only the
// low 16 bits.
int32_t reg_rtaddress(uint16_t code, uint32_t* addr, uint8_t* width) {
    if (code & 0x8000) return kDrvRunning;
    const uint8_t off = uint8_t(code);
    *width = code & 0x4000 ? 2 : 1;
    *addr = bank0(off) ? 0xF07E0 + (off & 7) : 0xFFE00 + off;
    return 0;
}

} // namespace ocdr

namespace ocdr_ex {

// The arguments are the mode, the number of ids, the id array and the value array, in the order
// regCall unpacks them.
int32_t ex_regread(uint16_t a, uint16_t b, void* c, void* d) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_regread, {a, b, reinterpret_cast<uintptr_t>(c),
                                                     reinterpret_cast<uintptr_t>(d)}),
                     opRegRead);
}

int32_t ex_regwrite(uint16_t a, uint16_t b, void* c, void* d) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_regwrite, {a, b, reinterpret_cast<uintptr_t>(c),
                                                      reinterpret_cast<uintptr_t>(d)}),
                     opRegWrite);
}

} // namespace ocdr_ex
