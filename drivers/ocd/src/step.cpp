// Stepping: the driver's instruction emulator executes each instruction
// against the stopped target, through the register, SFR and memory
// accesses; only a RETI runs on the CPU, through the debug monitor.
#include "run.h"

#include "devfile.h"
#include "monimage.h"
#include "notify.h"
#include "ocd.h"
#include "rrm.h"
#include "rtimer.h"
#include "session.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <zjq0emu.h>

#include <algorithm>
#include <vector>

namespace {

using zjq0emu::kSpaceFetch;
using zjq0emu::kSpacePsw;
using zjq0emu::kSpaceSfr;
using zjq0emu::kSpaceSp;

// These are register codes for prim_reg_read and prim_reg_write. Target uses the PSW and SP codes
// where the emulator names those two as spaces of their own, because there the address argument
// plays no part.
constexpr uint16_t kPc = 0xC000, kPsw = 0x8010, kSp = 0xC008;

// Memory as the CPU sees it: the SFR area through the SFR accesses, no
// memory outside the map (the memory engine reads neither).
int32_t cpuRead(uint32_t addr, uint32_t n, uint8_t* out) {
    for (uint32_t i = 0; i < n;) {
        // mem_kind gives the last address of the area in end, inclusive, so a read that crosses
        // areas is cut at each border and the kind is looked up again. With n = 2 and end equal to
        // the first address, k is 1 and the second byte gets its own lookup.
        uint32_t end;
        const uint8_t kind = mem_kind(addr + i, false, &end);
        // Bytes already copied stay in out when a later one lies outside the map, so the buffer is
        // only meaningful when the result is 0.
        if (kind == kAreaNone) return int32_t(STEP_NOT_EMULATED);
        if (kind == kAreaSfr) {
            if (const int32_t r = sfr_read_byte(uint16_t(addr + i), out + i)) return r;
            ++i;
            continue;
        }
        const uint32_t k = std::min(end - (addr + i) + 1, n - i);
        if (const int32_t r = mem_block_read(addr + i, k, out + i)) return r;
        i += k;
    }
    return 0;
}

// The target as the emulator sees it; the first failure is kept.
class Target : public zjq0emu::Access {
  public:
    bool readBit(uint16_t addr, unsigned bit, uint8_t& v, unsigned space) override {
        uint8_t b;
        // The whole byte is fetched and the bit picked out of it: bit 3 of 0x48 gives (0x48 >> 3)
        // & 1 = 1.
        if (!readByte(addr, b, space)) return false;
        v = (b >> bit) & 1;
        return true;
    }
    bool readByte(uint16_t addr, uint8_t& v, unsigned space) override {
        uint32_t w = 0;
        switch (space) {
        case kSpaceSfr:
            return ok(sfr_read_byte(addr, &v));
        case kSpacePsw:
        case kSpaceSp:
            if (!ok(prim_reg_read(space == kSpacePsw ? kPsw : kSp, &w))) return false;
            v = uint8_t(w);
            return true;
        default:
            return ok(cpuRead(full(addr, space), 1, &v));
        }
    }
    bool readWord(uint16_t addr, uint16_t& v, unsigned space) override {
        uint32_t w = 0;
        switch (space) {
        case kSpaceSfr:
            return ok(sfr_read_word(addr, &v));
        case kSpacePsw:
        case kSpaceSp:
            if (!ok(prim_reg_read(space == kSpacePsw ? kPsw : kSp, &w))) return false;
            v = uint16_t(w);
            return true;
        default: {
            uint8_t b[2];
            if (!ok(cpuRead(full(addr, space), 2, b))) return false;
            // Words in memory are little-endian: bytes 0x34, 0x12 become 0x1234. writeWord splits
            // them in the same order.
            v = uint16_t(b[0] | b[1] << 8);
            return true;
        }
        }
    }
    bool writeBit(uint16_t addr, unsigned bit, uint8_t v, unsigned space) override {
        uint8_t b;
        // The SP space is swapped for the data space, so both the read and the write back work on
        // the byte at addr. The SP paths of readByte and writeByte ignore addr and go to the
        // register.
        const unsigned s = space == kSpaceSp ? zjq0emu::kSpaceData : space;
        if (!readByte(addr, b, s)) return false;
        // A read-modify-write that keeps the other seven bits: with b = 0x40 and bit 3, v = 1
        // gives 0x48, and v = 0 gives 0x40 again.
        b = uint8_t(v ? b | 1u << bit : b & ~(1u << bit));
        return writeByte(addr, b, s);
    }
    bool writeByte(uint16_t addr, uint8_t v, unsigned space) override {
        switch (space) {
        case kSpaceSfr:
            return ok(sfr_write_byte(addr, v));
        case kSpacePsw:
            return ok(prim_reg_write(kPsw, v));
        case kSpaceSp:
            return ok(prim_reg_write(kSp, v));
        default:
            return memWrite(full(addr, space), 1, &v);
        }
    }
    bool writeWord(uint16_t addr, uint16_t v, unsigned space) override {
        switch (space) {
        case kSpaceSfr:
            return ok(sfr_write_word(addr, v));
        case kSpacePsw:
            return ok(prim_reg_write(kPsw, v));
        case kSpaceSp:
            return ok(prim_reg_write(kSp, v));
        default: {
            const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
            return memWrite(full(addr, space), 2, b);
        }
        }
    }
    bool readReg(uint16_t id, uint16_t& v) override {
        uint16_t code;
        uint32_t w = 0;
        // The same id can mean a different register code after PSW changes, so the translation is
        // made on every access and not cached.
        if (!codeOf(id, &code) || !ok(prim_reg_read(code, &w))) return false;
        v = uint16_t(w);
        return true;
    }
    bool writeReg(uint16_t id, uint16_t v) override {
        uint16_t code;
        return codeOf(id, &code) && ok(prim_reg_write(code, v));
    }
    bool stackPointer(uint16_t& sp) override {
        uint32_t w = 0;
        if (!ok(prim_reg_read(kSp, &w))) return false;
        sp = uint16_t(w);
        return true;
    }
    bool moveStack(uint16_t sp) override { return ok(prim_reg_write(kSp, sp)); }

    int32_t error = 0;

  private:
    // Every target access goes through here. Later failures do not replace the first code, so
    // emulate() returns the cause and not a consequence of it.
    bool ok(int32_t r) {
        if (r && !error) error = r;
        return r == 0;
    }
    bool memWrite(uint32_t addr, uint32_t n, const uint8_t* b) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t end;
            const uint8_t kind = mem_kind(addr + i, false, &end);
            if (kind == kAreaNone) return ok(int32_t(STEP_NOT_EMULATED));
            if (kind == kAreaSfr) {
                if (!ok(sfr_write_byte(uint16_t(addr + i), b[i]))) return false;
                continue;
            }
            const uint32_t k = std::min(end - (addr + i) + 1, n - i);
            uint32_t fail = 0;
            if (!ok(mem_block_write(addr + i, k, b + i, true, 0, &fail))) return false;
            // The loop's own ++i adds the last one: a chunk of k = 2 at i = 0 moves i to 1 here
            // and to 2 at the loop head.
            i += k - 1;
        }
        return true;
    }
    // Data in the bank window of a banked chip is in the bank BANK selects.
    uint32_t full(uint16_t addr, unsigned space) {
        // Instruction fetches keep the plain 16-bit address, as does anything outside
        // 0x8000-0xBFFF or on a chip without banks. Otherwise the bank goes above bit 15: bank 3
        // and 0x8123 give 0x38123.
        if (space == kSpaceFetch || addr < 0x8000 || addr > 0xBFFF || !mem_layout().banked)
            return addr;
        uint8_t bank = 0;
        ok(prim_sfr_read8(0xFFF3, &bank));
        return uint32_t(bank) << 16 | addr;
    }
    bool codeOf(uint16_t id, uint16_t* code) {
        uint32_t psw = 0;
        std::vector<uint16_t> codes;
        if (!ok(prim_reg_read(kPsw, &psw))) return false;
        // An id that does not come down to exactly one register code fails without setting error.
        // emulate() then has no code to pass on and answers kDrvNoCpuAnswer.
        if (!ok(regs_translate(id, uint8_t(psw), codes)) || codes.size() != 1) return false;
        *code = codes[0];
        return true;
    }
};

// The first byte of the instruction at PC: the byte a break there hides,
// else the byte in memory.
int32_t opcodeAt(uint32_t pc, uint8_t* op) {
    // Entries still waiting to leave flash count as well as those in the break table, so the
    // program's own opcode is decoded in both cases and no target access is made.
    if (swbrk_hidden(pc, op)) return 0;
    return cpuRead(pc, 1, op);
}

// Runs one instruction in three stages, each entered only when the one before gave Done: decode
// from the first byte, fetch the rest, execute. The caller supplies the first byte because memory
// may hold a break there. On success pc holds the new address and stopFlag tells whether it is a
// break or the stop address.
int32_t emulate(uint32_t* pc, uint8_t first, uint32_t stop, int* stopFlag) {
    *stopFlag = 0;
    Target t;
    zjq0emu::Emulator emu(t);
    emu.setPc(uint16_t(*pc));
    zjq0emu::Result r = emu.decode(first);
    // The length is known after decode, so an instruction over five bytes is refused before the
    // rest is fetched or anything on the target is changed.
    if (r == zjq0emu::Result::Done && emu.length() > 5) r = zjq0emu::Result::NotEmulated;
    if (r == zjq0emu::Result::Done) r = emu.fetchRest();
    if (r == zjq0emu::Result::Done) r = emu.execute();
    if (r == zjq0emu::Result::AccessFailed) return t.error ? t.error : kDrvNoCpuAnswer;
    if (r != zjq0emu::Result::Done) return int32_t(STEP_NOT_EMULATED);
    if (prim_reg_write(kPc, emu.pc())) return kDrvNoCpuAnswer;
    // The emulator works with a 16-bit PC, while callers compare addresses that may carry a bank
    // above bit 15. The PC is therefore read back through run_read_pc and not taken from emu.pc().
    if (const int32_t e = run_read_pc(pc)) return e;
    uint8_t saved;
    const int at = swbrk_hidden(*pc, &saved);
    // Bit 0 means an entry of the break table. A break only waiting to leave flash (2) raises the
    // stop flag but is not recorded as a software break.
    if (at & 1) stat_setfact(FACT_SWBREAK);
    if (at || *pc == stop) *stopFlag = 1;
    return 0;
}

// Picks the adapter code by power-off reset emulation. The pairs used here differ by 0x10 (18
// against 2, 16 against 0), the bit tgt_op_pincont adds under the same condition.
uint8_t resetCode(uint8_t on, uint8_t off) {
    const StatFacts& f = stat_facts();
    return f.por_emulation && f.por_state == 1 ? on : off;
}

int32_t retiOnCpu() {
    uint8_t res;
    ocd_adp_reset(resetCode(18, 2), &res);
    ocd_set_ctl_bit(0, 1);
    // The CPU executes the RETI found at run_reti_address(), not the one in the program. The
    // instruction takes its target from the stack, so the place it runs from does not change where
    // it returns to.
    int32_t r = prim_reg_write(kPc, run_reti_address());
    if (r) {
        ocd_set_ctl_bit(0, 0);
        return r;
    }
    r = mon_start_user();
    if (r == 0) {
        stat_set_run_state(STAT_STEP2);
        r = run_wait_stop();
    }
    // Reached after a failed start too, so the control bit never stays set past this call.
    ocd_set_ctl_bit(0, 0);
    ocd_adp_reset(resetCode(16, 0), &res);
    return r;
}

struct Stepper {
    // Limits the stepping notice to one per request, however many instructions it covers; ended()
    // sends the closing one.
    bool posted = false;
    uint32_t pc = 0;

    // One instruction at the target's PC; *op its first byte.
    int32_t one(uint8_t* op = nullptr) {
        if (!posted) {
            notify_stepping(1);
            posted = true;
        }
        if (const int32_t r = run_read_pc(&pc)) return r;
        uint32_t end;
        if (mem_kind(pc, (pc >> 16) != 0, &end) == kAreaHsram) {
            // In this area nothing is fetched or executed: a step only moves the PC on by one,
            // wrapping from 0xFFFF to 0.
            if (const int32_t r = prim_reg_write(kPc, (pc + 1) & 0xFFFF)) return r;
            return run_read_pc(&pc);
        }
        uint8_t first;
        if (const int32_t r = opcodeAt(pc, &first)) return r;
        if (op) *op = first;
        if (first == 0x8F) {
            if (const int32_t r = retiOnCpu()) return r;
            return run_read_pc(&pc);
        }
        int stop;
        // 0xFFFFFFFF stands for no stop address, and the flag is dropped: a multiple step carries
        // on over breaks, though emulate() still records FACT_SWBREAK.
        return emulate(&pc, first, 0xFFFFFFFF, &stop);
    }
};

bool isCall(uint8_t op) {
    // The masks cover groups of opcodes. (op & 0x8F) == 0x0C matches 0x0C, 0x1C and so on to 0x7C;
    // (op & 0xC1) == 0xC1 matches the odd bytes from 0xC1 to 0xFF, so 0xC3 is a call and 0xC2 is
    // not.
    return op == 0x9A || op == 0xBF || (op & 0x8F) == 0x0C || (op & 0xC1) == 0xC1;
}
bool isReturn(uint8_t op) {
    return op == 0x8F || op == 0x9F || op == 0xAF;
}
bool inRange(uint32_t pc, uint32_t low, uint32_t high) {
    return pc >= low && pc <= high;
}

int32_t stepOver(Stepper& s, uint32_t count, bool ranged, uint32_t low, uint32_t high) {
    // Number of calls entered and not yet returned from. A call, its whole body and the final
    // return count as one step: the call raises depth to 1 uncounted, a nested call and its return
    // go 2 and back to 1 uncounted, and the return to 0 is counted.
    unsigned depth = 0;
    for (uint32_t counted = 0; counted < count;) {
        uint32_t pc;
        if (const int32_t r = run_read_pc(&pc)) return r;
        // The range is tested only at depth 0, so a called function outside it does not end the
        // step.
        if (depth == 0 && ranged && !inRange(pc, low, high)) break;
        uint8_t op;
        // The opcode must be read before the step, since afterwards the PC already points
        // elsewhere and the call or return could not be recognised. A return met at depth 0 counts
        // as an ordinary instruction.
        if (const int32_t r = opcodeAt(pc, &op)) return r;
        bool countIt;
        if (isCall(op)) {
            countIt = false;
            ++depth;
        } else if (isReturn(op) && depth > 0) {
            countIt = --depth == 0;
        } else {
            countIt = depth == 0;
        }
        uint32_t end;
        if (mem_kind(pc, (pc >> 16) != 0, &end) == kAreaHsram) countIt = true;
        if (const int32_t r = s.one()) return r;
        if (countIt) ++counted;
    }
    stat_setfact(FACT_STEP_END);
    return 0;
}

int32_t loop(uint8_t kind, uint32_t count, uint32_t low, uint32_t high) {
    Stepper s;
    int32_t r = 0;
    switch (kind) {
    case 0:
    case 1:
        for (uint32_t i = 0; i < count && !r; ++i)
            r = s.one();
        break;
    case 2:
    case 3:
        if (const int32_t e = run_read_pc(&s.pc)) return e;
        // With a start outside the range nothing is executed, and the return comes before
        // FACT_STEP_END is set.
        if (!inRange(s.pc, low, high)) return 0;
        // one() leaves the new address in s.pc, so the range test needs no further read of the
        // target.
        for (uint32_t i = 0; i < count && inRange(s.pc, low, high) && !r; ++i)
            r = s.one();
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        return stepOver(s, count, kind >= 6, low, high);
    default:
        // Kinds 12 and 13 step until the PC enters the range. The test follows the step, so at
        // least one instruction runs even when the start is already inside.
        for (uint32_t i = 0; i < count && !r; ++i) {
            r = s.one();
            if (!r && inRange(s.pc, low, high)) break;
        }
        break;
    }
    if (!r) stat_setfact(FACT_STEP_END);
    return r;
}

void ended() {
    stat_set_run_state(STAT_STEP_ENDED);
    stat_endrun(0);
    notify_stepping(0);
}

// The real-time RAM monitor's extension cannot be emulated: a PC inside it
// runs on the CPU up to the extension's last address, where the step starts.
bool inExtension(uint32_t pc) {
    const uint32_t first = mon_ext_start(), n = mon_ext_length();
    // The upper bound is exclusive: first 0x1000 and n 0x40 cover 0x1000-0x103F, and
    // leaveExtension() stops at 0x103F.
    return rrm_area_count() && n && pc >= first && pc < first + n;
}

// Opens and closes its own stepping notice and run state, so the step that follows starts afresh
// with its own.
void leaveExtension() {
    notify_stepping(1);
    const uint32_t last = mon_ext_start() + mon_ext_length() - 1;
    const uint8_t addr[2] = {uint8_t(last), uint8_t(last >> 8)}, bank = 0;
    ocd_mon_write(0xF8D0, 2, addr);
    ocd_mon_write(0xF8CF, 1, &bank);
    uint8_t res;
    ocd_adp_reset(resetCode(18, 2), &res);
    if (mon_start_user() == 0) {
        stat_set_run_state(STAT_STEP2);
        run_wait_stop();
    }
    stat_setfact(FACT_STEP_END);
    stat_set_run_state(STAT_STEP_ENDED);
    stat_endrun(0);
    ocd_adp_reset(resetCode(16, 0), &res);
    notify_stepping(0);
}

} // namespace

// Folds every failure into STEP_NOT_EMULATED, so the caller has a single answer to handle. A RETI
// is not passed to retiOnCpu() from here; it gets whatever the emulator makes of it.
int32_t tgt_emulate(uint32_t* pc, uint32_t stop, int* stopFlag) {
    uint8_t first;
    *stopFlag = 0;
    if (opcodeAt(*pc, &first)) return int32_t(STEP_NOT_EMULATED);
    const int32_t r = emulate(pc, first, stop, stopFlag);
    return r ? int32_t(STEP_NOT_EMULATED) : 0;
}

int32_t step_op_step(const FrameCall& c) {
    const uint8_t kind = uint8_t(c.a[0]);
    // The count is the low 16 bits of the argument, and zero means one: both 0 and 0x10000 give a
    // single step.
    const uint32_t count = uint16_t(c.a[1]) ? uint16_t(c.a[1]) : 1;
    const uint32_t start = uint32_t(c.a[2]), low = uint32_t(c.a[3]), high = uint32_t(c.a[4]);
    if (tgt_runs_stored()) return kDrvRunning;
    if (run_no_power()) return kDrvNoPower;
    const StatFacts& f = stat_facts();
    if (f.attach && (stat_cpustat(1) & 0x10)) return kDrvInReset;
    if (!tgt_gate_open()) return kDrvNoLink;
    if (kind > 13 || (kind >= 8 && kind <= 11)) return kDrvBadCondition;
    // Kinds 4 and 5 and kinds 0 and 1 ignore low and high, so a reversed pair is refused only for
    // the kinds that use them.
    const bool ranged = kind == 2 || kind == 3 || kind == 6 || kind == 7 || kind >= 12;
    if (ranged && low > high) return kDrvBadCondition;
    uint32_t pc;
    // Each odd kind is its even neighbour with a start address: the PC is set first, and loop()
    // then treats both alike.
    if (kind & 1)
        if (const int32_t r = prim_reg_write(kPc, start & 0xFFFF)) return r;
    if (const int32_t r = run_read_pc(&pc)) return r;
    stat_newstop();
    evtbl_disarm();
    // A target held in reset has no instruction to step, so the request becomes a reset. If bit
    // 0x4000 of the pin mask is set and the session is not an attach, the normal step goes on.
    if ((stat_cpustat(1) & 0x10) && (!(f.pin_mask & 0x4000) || f.attach)) {
        notify_stepping(1);
        // A failed reset is returned, not answered as a step.
        if (const int32_t r = tgt_reset_op(0)) {
            notify_stepping(0);
            return r;
        }
        stat_setfact(FACT_STEP_END);
        ended();
        return 0;
    }
    if (inExtension(pc)) leaveExtension();
    const int32_t flpmc = devf_state().flpmc;
    // A negative flpmc means the device file names no such register, and then the check is
    // skipped.
    if (flpmc >= 0) {
        uint8_t v = 0;
        if (prim_sfr_read8(uint16_t(flpmc), &v) == 0 && (v & 3)) return kDrvFlashMacroStep;
    }
    if (swbrk_changed()) {
        if (const int32_t r = swbrk_place()) return r;
        ocd_exbrk_park();
    }
    rtimer_freeze();
    const int32_t r = loop(kind, count, low, high);
    // Also called when loop() failed, so the stepping notice and run state are closed before the
    // error is returned.
    ended();
    return r;
}
