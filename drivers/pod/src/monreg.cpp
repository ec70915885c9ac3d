// Registers through the monitor: the save area, the register-bank mirror,
// the break-in sequences while the program runs, and the mapping of the
// driver's register ids.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"

namespace {

bool runsCached() {
    return pod_run_state(1) & 1;
}

// Reads N mirror words at A: three reads each while running (the first
// when the first two agree, else the third); while stopped until two
// reads agree.
int32_t readMirror(uint32_t a, int n, uint8_t* out) {
    // N is at most 8: 24 addresses here and 32 bytes below. The three reads of a word stand next
    // to each other in one batch, so reads of 12, 34, 34 give 34.
    if (runsCached()) {
        uint32_t addrs[24], v[24] = {};
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                addrs[3 * i + k] = a + 4u * uint32_t(i);
        if (!pod_read_words(addrs, uint16_t(3 * n), v)) return kDrvNoLink;
        for (int i = 0; i < n; ++i)
            out[i] = uint8_t(v[3 * i] == v[3 * i + 1] ? v[3 * i] : v[3 * i + 2]);
        return 0;
    }
    uint8_t prev[32], cur[32];
    if (!pod_read_block(a, uint16_t(4 * n), prev)) return kDrvNoLink;
    // Each read is compared with the one before it, by the low byte of each word. After five reads
    // without two equal neighbours the call gives up.
    for (int t = 1; t < 5; ++t) {
        if (!pod_read_block(a, uint16_t(4 * n), cur)) return kDrvNoLink;
        bool same = true;
        for (int i = 0; i < n; ++i)
            same = same && cur[4 * i] == prev[4 * i];
        if (same) {
            for (int i = 0; i < n; ++i)
                out[i] = cur[4 * i];
            return 0;
        }
        for (int i = 0; i < 4 * n; ++i)
            prev[i] = cur[i];
    }
    return kDrvNoIce;
}

// The bank and register of a general-register id (4 x offset from 0xFEE0).
void bankReg(uint32_t id, int* bank, int* reg) {
    // The banks lie in falling order, bank 3 first. Id 0x64 is offset 25, so bank 0, register 1.
    const uint32_t off = (id & 0x3FFF) / 4;
    *bank = 3 - int(off / 8);
    *reg = int(off % 8);
}

} // namespace

// Bit 0x8000 of the id selects the save area, bit 0x4000 a 16-bit value in two neighbouring words,
// and the low bits are the distance in the store. General registers are read from the mirror in
// every mode, without a break-in.
int32_t mon_reg_read(int mode, uint32_t id, uint32_t* value) {
    const bool wide = id & 0x4000;
    uint32_t at = POD_MB_BANKS + (id & 0xBFFF);
    if (id & 0x8000) {
        if (mode == 2 && runsCached()) {
            static const uint8_t kPc[2] = {0xB0, 0xB1}, kSp[3] = {0xC0, 0x89, 0x1C},
                                 kPsw[5] = {0x89, 0x1C, 0xD6, 0xAE, 0x02};
            uint16_t r = 0;
            int32_t rc = kDrvBadCondition;
            if (id == 0xC000) rc = mon_breakin_exec(kPc, 2, 1, &r);
            if (id == 0xC008) rc = mon_breakin_exec(kSp, 3, 1, &r);
            if (id == 0x8010) {
                rc = mon_breakin_exec(kPsw, 5, 1, &r);
                // This sequence hands its result over in the high byte.
                r = uint16_t(r >> 8);
            }
            // Only kDrvBreaking goes on to the save area. Any other result, good or bad, is final.
            if (rc != kDrvBreaking) {
                if (!rc) *value = r;
                return rc;
            }
        }
        // The save area is read only after the wait for the monitor has succeeded.
        if (const int32_t rc = mon_wait_not_busy()) return rc;
        at = POD_MB_SAVE + (id & 0x3FFF);
    }
    uint8_t b[2] = {};
    if (const int32_t rc = readMirror(at, wide ? 2 : 1, b)) return rc;
    *value = wide ? uint32_t(b[0] | b[1] << 8) : b[0];
    return 0;
}

// The two bytes are the low bytes of the first two save words, the same ones as id 0xC000. They
// are read once, without the comparison that readMirror makes.
int32_t mon_saved_pc(uint32_t* pc) {
    if (const int32_t rc = mon_wait_not_busy()) return rc;
    uint8_t b[8] = {};
    if (!pod_read_block(POD_MB_SAVE, 8, b)) return kDrvNoLink;
    *pc = uint32_t(b[0] | b[4] << 8);
    return 0;
}

// In mode 2 with the program running, a break-in sequence carries the value. Otherwise, or when
// the break-in returns kDrvBreaking, the value is written directly.
int32_t mon_reg_write(int mode, uint32_t id, uint32_t value) {
    const bool wide = id & 0x4000;
    const bool runs = mode == 2 && runsCached();
    if (!(id & 0x8000)) {
        int bank = 0, reg = 0;
        bankReg(id, &bank, &reg);
        static const uint8_t kCode[4] = {0xD0, 0xD8, 0xF0, 0xF8};
        if (runs) {
            // Id 0x4C is offset 19, so bank 1, register 3, and gives 61 D8 D0 A3 and the value. A
            // pair uses 0x10 plus its even register number and one more value byte.
            const uint8_t seq[5] = {0x61, kCode[bank], 0xD0,
                                    uint8_t(wide ? 0x10 + reg : 0xA0 + reg), uint8_t(value)};
            const uint8_t seq16[6] = {seq[0], seq[1],         seq[2],
                                      seq[3], uint8_t(value), uint8_t(value >> 8)};
            const int32_t rc = wide ? mon_breakin_exec(seq16, 6, 0, nullptr)
                                    : mon_breakin_exec(seq, 5, 0, nullptr);
            if (rc != kDrvBreaking) return rc;
        }
        return wide ? mon_write_reg16(bank, reg / 2, uint16_t(value))
                    : mon_write_reg8(bank, reg, uint8_t(value));
    }
    // These three are the only save-area ids that can be written.
    if (id != 0xC000 && id != 0xC008 && id != 0x8010) return kDrvBadCondition;
    if (runs) {
        uint8_t seq[7] = {};
        int n = 0;
        if (id == 0xC000) {
            const uint8_t s[5] = {0x10, uint8_t(value), uint8_t(value >> 8), 0xB6, 0xB1};
            n = 5;
            for (int i = 0; i < n; ++i)
                seq[i] = s[i];
        } else if (id == 0xC008) {
            const uint8_t s[6] = {0x10, uint8_t(value), uint8_t(value >> 8), 0xC0, 0x99, 0x1C};
            n = 6;
            for (int i = 0; i < n; ++i)
                seq[i] = s[i];
        } else {
            const uint8_t s[7] = {0x89, 0x1C, 0xD6, 0xA1, uint8_t(value), 0xBE, 0x02};
            n = 7;
            for (int i = 0; i < n; ++i)
                seq[i] = s[i];
        }
        const int32_t rc = mon_breakin_exec(seq, n, 0, nullptr);
        if (rc != kDrvBreaking) return rc;
    }
    if (const int32_t rc = mon_wait_not_busy()) return rc;
    if (id == 0x8010) value &= ~4u;
    // The value is folded into 0xFB00-0xFEFF: 0xFE00 stays as it is, 0x1234 becomes 0xFE34. This
    // and the cleared bit above apply to the save area only, as the break-in sequences carry the
    // value unchanged.
    if (id == 0xC008) value = ((value + 0x100) & 0x3FF) + 0xFB00;
    const uint32_t at = POD_MB_SAVE + (id & 0x3FFF);
    const int n = wide ? 2 : 1;
    // Up to five rounds of write and read back. A failed read uses up a round too, so a link that
    // stays down also ends in kDrvNoIce.
    for (int t = 0; t < 5; ++t) {
        const uint32_t addrs[2] = {at, at + 4};
        const uint32_t vals[2] = {value & 0xFF, value >> 8 & 0xFF};
        pod_write_words(addrs, uint16_t(n), vals);
        uint32_t back[2] = {};
        if (!pod_read_words(addrs, uint16_t(n), back)) continue;
        if ((back[0] & 0xFF) == vals[0] && (n == 1 || (back[1] & 0xFF) == vals[1])) return 0;
    }
    return kDrvNoIce;
}

// Ids are appended at *COUNT, which is not reset here, so calls can build up one list. The low 11
// bits of REGID name the register. The upper five give the bank, 0 to 3, or 31 for the program's
// current bank.
int32_t mon_reg_ids(uint16_t regId, uint32_t* ids, uint16_t* count) {
    if (*count > 253) return kDrvBadCondition;
    if (regId >= 0x2000 && regId <= 0xF7FF) return kDrvBadCondition;
    const uint32_t low = regId & 0x7FF, field = regId >> 11;
    // Columns a and b are two numbers for the same register. The id is the one within bank 3, to
    // which the bank's base is added when the entry is banked.
    static const struct {
        uint16_t a, b;
        uint32_t id;
        bool banked;
    } kTable[] = {
        {0, 16, 0, true},          {1, 17, 4, true},          {2, 18, 8, true},
        {3, 19, 12, true},         {4, 12, 16, true},         {5, 13, 20, true},
        {6, 14, 24, true},         {7, 15, 28, true},         {32, 256, 0x4000, true},
        {33, 257, 0x4008, true},   {258, 262, 0x4010, true},  {259, 263, 0x4018, true},
        {512, 512, 0xC000, false}, {513, 513, 0xC008, false}, {514, 514, 0x8010, false},
    };
    int found = -1;
    for (int i = 0; i < int(sizeof kTable / sizeof kTable[0]); ++i)
        if (low == kTable[i].a || low == kTable[i].b) found = i;
    if (found < 0 && low != 1023) return kDrvBadCondition;
    uint32_t bank = field;
    if (field == 31) {
        uint32_t psw = 0;
        // This start value sends a stopped program straight to the saved copy, as does a break-in
        // that returns kDrvBreaking.
        int32_t rc = kDrvBreaking;
        if (pod_run_state(0) & 1) {
            static const uint8_t kPsw[5] = {0x00, 0x8E, 0x1E, 0xFF, 0x00};
            uint16_t r = 0;
            rc = mon_breakin_exec(kPsw, 5, 1, &r);
            if (!rc) psw = r >> 8;
            if (rc && rc != kDrvBreaking) return rc;
        }
        if (rc) {
            // Mode 0 keeps mon_reg_read from trying a break-in of its own.
            if (const int32_t rr = mon_reg_read(0, 0x8010, &psw)) return rr;
        }
        // Bits 5 and 3 form the bank number: 0x20 gives bank 2, 0x28 bank 3.
        bank = (psw >> 5 & 1) * 2 + (psw >> 3 & 1);
    } else if (field > 3) {
        return kDrvBadCondition;
    }
    // The inverse of bankReg: number 0x0801 is register 1 of bank 1, so 0x40 + 4 = 0x44.
    const uint32_t base = 0x60 - 0x20 * bank;
    auto add = [&](int i) {
        ids[(*count)++] = kTable[i].banked ? base + kTable[i].id : kTable[i].id;
    };
    if (low == 1023) {
        // Number 1023 stands for the four pairs and the three unbanked registers. These are
        // positions in kTable, so a change in its order must be followed here.
        for (int i : {8, 9, 10, 11, 12, 13, 14})
            add(i);
    } else {
        add(found);
    }
    return 0;
}

// The save area and each bank are read at most once per call and kept, so registers of one bank
// come from the same readMirror. There is no break-in and no wait for the monitor, even while the
// program runs. On an error the values before the failing id are already stored.
int32_t mon_reg_list_read(int n, const uint32_t* ids, uint32_t* values) {
    uint8_t save[5] = {}, banks[32] = {};
    bool haveSave = false, haveBank[4] = {};
    for (int i = 0; i < n; ++i) {
        const uint32_t id = ids[i];
        const uint32_t off = (id & 0x3FFF) / 4;
        const uint8_t* p = nullptr;
        if (id & 0x8000) {
            // Five save bytes are kept, so a pair may start at offset 3 at the latest.
            if (off > 4 || ((id & 0x4000) && off > 3)) return kDrvBadCondition;
            if (!haveSave) {
                if (const int32_t rc = readMirror(POD_MB_SAVE, 5, save)) return rc;
                haveSave = true;
            }
            p = save + off;
        } else {
            if (off > 31 || ((id & 0x4000) && off > 30)) return kDrvBadCondition;
            // This counts blocks from the start of the mirror, so block 0 is bank 3.
            const uint32_t b = off / 8;
            if (!haveBank[b]) {
                if (const int32_t rc = readMirror(POD_MB_BANKS + 32 * b, 8, banks + 8 * b))
                    return rc;
                haveBank[b] = true;
            }
            p = banks + off;
            if ((id & 0x4000) && off % 8 == 7)
                return kDrvBadCondition; // a pair never spans two banks
        }
        values[i] = (id & 0x4000) ? uint32_t(p[0] | p[1] << 8) : p[0];
    }
    return 0;
}
