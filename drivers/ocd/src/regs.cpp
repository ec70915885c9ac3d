// Register and SFR access: the RegId numbering, the checks, the access
// modes and the SFR attribute rules, over the primitives.
#include "devfile.h"
#include "ocd.h"
#include "session.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>

namespace {

// Turns register numbers into internal codes and SFR items into byte or word accesses, then runs
// them on the target. Register and SFR calls share one path: link and power check, argument
// checks, tgt_enter for the access mode, the items in order until one fails, and tgt_leave.
// Arguments are checked before tgt_enter, so a refused request does not stop a running program.
// The flag that tgt_enter sets has to reach tgt_leave, which resumes only a program that the call
// itself stopped. The table holds the base of each register bank, 8 apart and falling as the bank
// number rises.
constexpr uint8_t kBankBase[4] = {0xF8, 0xF0, 0xE8, 0xE0};

// The internal code of a register number on bank BASE, 0 when refused.
uint16_t codeOf(unsigned num, uint8_t base) {
    if (num < 20 && num != 8 && num != 9 && num != 10 && num != 11) {
        static constexpr uint8_t kOff[20] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0,
                                             0, 0, 4, 5, 6, 7, 0, 1, 2, 3};
        return uint16_t(base + kOff[num]);
    }
    switch (num) {
    case 32:
    case 256:
        return uint16_t(0x4000 + base);
    case 33:
    case 257:
        return uint16_t(0x4000 + base + 2);
    case 258:
    case 262:
        return uint16_t(0x4000 + base + 4);
    case 259:
    case 263:
        return uint16_t(0x4000 + base + 6);
    case 512:
        return 0xC000;
    case 513:
        return 0xC008;
    case 514:
        return 0x8010;
    default:
        return 0;
    }
}

// The request list of COUNT RegIds: 0, 0x0300 or 0x0400.
int32_t buildList(uint16_t count, const uint16_t* ids, std::vector<uint16_t>& codes) {
    codes.clear();
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t psw = 0;
        // Bank 31 stands for the bank now selected in the PSW, which is read only while the stored
        // state says stopped. The list is built before any break-in, so such an id is refused on a
        // running target in modes 1 and 2 too.
        if ((ids[i] >> 11) == 31) {
            if (tgt_runs_stored()) return kDrvRunning;
            uint32_t v = 0;
            prim_reg_read(0x8010, &v);
            psw = uint8_t(v);
        }
        if (const int32_t r = regs_translate(ids[i], psw, codes)) return r;
        // The limit applies to codes, not ids, since id number 1023 expands to seven: 36 of them
        // give 252 codes and pass, 37 give 259 and fail.
        if (codes.size() > 254) return kDrvBadCondition;
    }
    return 0;
}

bool testSp(uint32_t v) {
    // Only the low 10 bits of the value count. 0xFEE0 maps to itself and passes, while 0xFF00 maps
    // to 0xFB00 and is refused.
    const uint32_t image = 0xFB00 + ((v + 0x100) & 0x3FF);
    return image >= 0xFB07 && image <= 0xFEE0;
}

// ---- SFR attributes ----
bool usbSkipped(uint32_t addr) {
    if (!devf_usb_chip() || (addr >= 0xF800 && addr <= 0xFAFF)) return false;
    const uint8_t* c = stat_facts().usb_clock;
    const bool clocked = (c[0] & 4) && !(c[1] & 1) && (c[2] & 0x80);
    const DevfSfrAttr* a = devf_sfr_attr(addr);
    return !clocked && a && a->usb_block;
}

// Word (true) or byte width of a bit item; WRITE picks the writable fields.
bool bitAsWord(const ExSfrItem& it, bool write) {
    const uint16_t width = devf_sfr_bit_width(it.offset, write);
    // 0xFFFF means the device data gives no width, so the bit number decides: bits 8 to 15 need a
    // word access.
    return width == 0xFFFF ? it.bit >= 8 : width == 1;
}

int32_t readWidth(uint16_t addr, bool word, uint32_t* v) {
    if (word) {
        uint16_t w = 0;
        const int32_t r = prim_sfr_read16(addr, &w);
        *v = w;
        return r;
    }
    uint8_t b = 0;
    const int32_t r = prim_sfr_read8(addr, &b);
    *v = b;
    return r;
}

int32_t writeWidth(uint16_t addr, bool word, uint32_t v) {
    return word ? prim_sfr_write16(addr, uint16_t(v)) : prim_sfr_write8(addr, uint8_t(v));
}

int32_t readItem(uint16_t check, ExSfrItem& it) {
    if (usbSkipped(it.offset)) {
        it.value = 0;
        return 0;
    }
    uint32_t at = it.offset, v = 0;
    // With checking on, the device data may answer with a fixed value, without touching the
    // target, or redirect the read to another address.
    if (check == 1 && !devf_sfr_read_at(it.offset, it.data_size, &at, &v)) {
        it.value = v;
        return 0;
    }
    const uint16_t addr = uint16_t(at);
    it.value = 0;
    if (it.data_size != 3) {
        const int32_t r = readWidth(addr, it.data_size == 1, &v);
        if (!r) it.value = v;
        return r;
    }
    const int32_t r = readWidth(addr, bitAsWord(it, false), &v);
    if (!r) it.value = (v >> it.bit) & 1;
    return r;
}

int32_t writeItem(uint16_t check, const ExSfrItem& it) {
    if (usbSkipped(it.offset)) return 0;
    // A write that the device data does not allow is skipped and still counts as success, so the
    // remaining items go on.
    if (check == 1 && !devf_sfr_writable(it.offset, it.data_size)) return 0;
    const uint16_t addr = uint16_t(it.offset);
    if (it.data_size != 3) return writeWidth(addr, it.data_size == 1, it.value);
    // A bit is written by read, modify and write, at the width of the writable field, so the
    // neighbouring bits are written back as read.
    const bool word = bitAsWord(it, true);
    uint32_t v = 0;
    // A bit write on a failed read would write a value made from 0.
    if (const int32_t r = readWidth(addr, word, &v)) return r;
    v = it.value ? v | (1u << it.bit) : v & ~(1u << it.bit);
    return writeWidth(addr, word, v);
}

// The whole list is checked before the first access, so one bad item leaves the target untouched.
// Sizes are 0 for a byte, 1 for a word and 3 for a bit.
int32_t checkItems(uint16_t mode, uint16_t check, uint16_t count, const ExSfrItem* items) {
    if (mode > 2 || check > 1 || count < 1 || count > 254 || !items) return kDrvBadCondition;
    for (uint16_t i = 0; i < count; ++i) {
        const ExSfrItem& it = items[i];
        if (it.data_size != 0 && it.data_size != 1 && it.data_size != 3) return kDrvBadCondition;
        const uint32_t o = it.offset;
        if (!((o >= 0xF800 && o <= 0xFAFF) || (o >= 0xFF00 && o <= 0xFFFF)))
            return kDrvBadCondition;
        if (it.data_size == 3 && (it.bit >= 16 || it.value > 1)) return kDrvBadCondition;
    }
    return 0;
}

} // namespace

bool tgt_runs_stored() {
    return (stat_endrun(1) & 3) != 0;
}
bool tgt_runs_fresh() {
    return (stat_endrun(0) & 3) != 0;
}
bool tgt_no_power() {
    return (stat_busy() & 4) != 0;
}
bool tgt_gate_open() {
    return sess_security_open();
}

int32_t tgt_check() {
    // The power state is consulted only when the stored state says stopped.
    if (!tgt_runs_stored() && tgt_no_power()) return kDrvNoPower;
    if (!tgt_gate_open()) return kDrvNoLink;
    return 0;
}

// Mode 0 refuses a running target, mode 1 breaks in regardless of the stored state, and mode 2
// breaks in only if that state says running. A failed break-in leaves *broke false, so there is
// nothing to resume.
int32_t tgt_enter(uint16_t mode, bool* broke) {
    *broke = false;
    // The fresh query is made only when the stored state says running, so a program that has
    // stopped since is not refused.
    if (mode == 0) return tgt_runs_stored() && tgt_runs_fresh() ? kDrvRunning : 0;
    if (mode == 2 && !tgt_runs_stored()) return 0;
    if (const int32_t r = tgt_breakin()) return r;
    *broke = true;
    return 0;
}

// The program is resumed even when the access failed, and the access error takes precedence over a
// resume error.
int32_t tgt_leave(bool broke, int32_t r) {
    if (!broke) return r;
    const int32_t e = tgt_resume();
    return r ? r : e;
}

int32_t regs_translate(uint16_t id, uint8_t psw, std::vector<uint16_t>& out) {
    unsigned bank = id >> 11;
    if (bank == 31)
        bank = ((psw >> 5) & 1) * 2 + ((psw >> 3) & 1);
    else if (bank > 3)
        return kDrvBadCondition;
    const unsigned num = id & 0x7FF;
    const uint8_t base = kBankBase[bank];
    // Number 1023 asks for the whole set: four register pairs of the bank and three control
    // registers. The caller's value array needs seven entries for this one id.
    if (num == 1023) {
        for (unsigned n : {256u, 257u, 258u, 259u, 512u, 513u, 514u})
            out.push_back(codeOf(n, base));
        return 0;
    }
    const uint16_t c = codeOf(num, base);
    if (!c) return kDrvBadCondition;
    out.push_back(c);
    return 0;
}

namespace {
// The checks, the request list and the access mode of a register call.
int32_t regsEnter(uint16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values,
                  std::vector<uint16_t>& codes, bool* broke) {
    *broke = false;
    if (const int32_t r = tgt_check()) return r;
    if (mode > 2 || count == 0 || count > 255 || !ids || !values) return kDrvBadCondition;
    if (const int32_t r = buildList(count, ids, codes)) return r;
    return tgt_enter(mode, broke);
}
} // namespace

int32_t regs_read(uint16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values) {
    std::vector<uint16_t> codes;
    bool broke;
    if (const int32_t r = regsEnter(mode, count, ids, values, codes, &broke)) return r;
    // The batch and the one-by-one read are the same loop: both stop at the
    // first failure.
    const int32_t r = prim_reg_list_read(uint32_t(codes.size()), codes.data(), values);
    return tgt_leave(broke, r);
}

int32_t regs_write(uint16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values) {
    std::vector<uint16_t> codes;
    bool broke;
    if (const int32_t r = regsEnter(mode, count, ids, values, codes, &broke)) return r;
    int32_t r = 0;
    // Values pair with the expanded codes, not with the ids. The stack pointer value is tested
    // only when its turn comes, so registers ahead of it are already written when it is refused.
    for (size_t i = 0; i < codes.size() && !r; ++i) {
        if (codes[i] == 0xC008 && !testSp(values[i]))
            r = kDrvBadCondition;
        else
            r = prim_reg_write(codes[i], values[i]);
    }
    return tgt_leave(broke, r);
}

namespace {

// The checks, then the items one by one until one fails; a write refreshes
// the memory layout before leaving.
int32_t sfrItems(bool write, uint16_t mode, uint16_t check, uint16_t count, ExSfrItem* items) {
    if (const int32_t r = tgt_check()) return r;
    if (const int32_t r = checkItems(mode, check, count, items)) return r;
    bool broke = false;
    if (const int32_t r = tgt_enter(mode, &broke)) return r;
    int32_t r = 0;
    for (uint16_t i = 0; i < count && !r; ++i)
        r = write ? writeItem(check, items[i]) : readItem(check, items[i]);
    // Runs after a failed write as well, because earlier items may already have changed the
    // layout, and before the program is resumed.
    if (write) mem_layout_refresh();
    return tgt_leave(broke, r);
}

} // namespace

int32_t sfr_read(uint16_t mode, uint16_t check, uint16_t count, ExSfrItem* items) {
    return sfrItems(false, mode, check, count, items);
}

int32_t sfr_write(uint16_t mode, uint16_t check, uint16_t count, ExSfrItem* items) {
    return sfrItems(true, mode, check, count, items);
}

// Mode 0 makes this fail on a running target, and check 0 bypasses the read rules of the device
// data. *v is 0 on failure.
int32_t sfr_read_byte(uint16_t addr, uint8_t* v) {
    ExSfrItem it{0, 0, addr, 0};
    const int32_t r = sfr_read(0, 0, 1, &it);
    *v = uint8_t(it.value);
    return r;
}
int32_t sfr_read_word(uint16_t addr, uint16_t* v) {
    ExSfrItem it{1, 0, addr, 0};
    const int32_t r = sfr_read(0, 0, 1, &it);
    *v = uint16_t(it.value);
    return r;
}
int32_t sfr_write_byte(uint16_t addr, uint8_t v) {
    ExSfrItem it{0, 0, addr, v};
    return sfr_write(0, 0, 1, &it);
}
int32_t sfr_write_word(uint16_t addr, uint16_t v) {
    ExSfrItem it{1, 0, addr, v};
    return sfr_write(0, 0, 1, &it);
}

namespace {
template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}
} // namespace

int32_t tgt_op_regread(const FrameCall& c) {
    return regs_read(uint16_t(c.a[0]), uint16_t(c.a[1]), ptr<uint16_t>(c.a[2]),
                     ptr<uint32_t>(c.a[3]));
}
int32_t tgt_op_regwrite(const FrameCall& c) {
    return regs_write(uint16_t(c.a[0]), uint16_t(c.a[1]), ptr<uint16_t>(c.a[2]),
                      ptr<uint32_t>(c.a[3]));
}
int32_t tgt_op_sfrread(const FrameCall& c) {
    return sfr_read(uint16_t(c.a[0]), uint16_t(c.a[1]), uint16_t(c.a[2]), ptr<ExSfrItem>(c.a[3]));
}
int32_t tgt_op_sfrwrite(const FrameCall& c) {
    return sfr_write(uint16_t(c.a[0]), uint16_t(c.a[1]), uint16_t(c.a[2]), ptr<ExSfrItem>(c.a[3]));
}
