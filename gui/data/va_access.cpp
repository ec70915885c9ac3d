// Reading and writing the value a watch row stands for, by its kind.
#include "va_eval.h"

#include "extopt.h"
#include "mm_access.h"
#include "sf_list.h"

#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "session/rrm.h"
#include "session/run.h"

#include <exdrv.h>
#include <mvxerr.h>

#include <cctype>
#include <cstring>

namespace {

// Guards SFR reads against nesting: vaSfrReadScope sets it, and a read that starts while it is set
// gets VA_E_BUSY.
bool g_sfrReading = false;

bool running() {
    int r = 0;
    runGetStateFlags(&r, nullptr, nullptr, nullptr);
    return r != 0;
}

// The answer decides two things below: on the adapter a register row is not read while the target
// runs, and an SFR write goes ahead without the question.
bool onAdapter() {
    return (appBoardInfo().flags & 4) != 0;
}

// A bit row is handled through its whole 32-bit word, hence 4 bytes. Codes outside the three cases
// are byte counts already. The default watch size must not itself be VA_SIZE_ADAPTIVE, or the
// recursion would not end.
uint32_t bytesOfCode(uint8_t code) {
    switch (code) {
    case VA_SIZE_BIT:
        return 4;
    case VA_SIZE_NIBBLE:
        return 1;
    case VA_SIZE_ADAPTIVE:
        return bytesOfCode(optGetDefaultWatchSize());
    default:
        return code;
    }
}

// Goes from the last byte down, so the first byte ends lowest: 34 12 with n = 2 gives 0x1234. More
// than 8 bytes would push the upper ones out.
uint64_t littleEndian(const uint8_t* b, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = n; i-- > 0;)
        v = (v << 8) | b[i];
    return v;
}

// The question before a write while the target runs: true for OK.
bool askRewrite() {
    return msgReport(VA_Q_REWRITE, nullptr, nullptr, 0) == IDOK;
}

// The cast to uint8_t matters because tolower does not take negative values, which a plain char
// above 0x7F can be. The final test makes a mere prefix unequal.
bool sameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

ErrCode readRegister(uint16_t id, uint32_t* value) {
    return RegGetData(optGetRamMonitor() == 1 ? 2 : 0, 1, &id, value);
}

// The part of its register that a row stands for: a field of the device
// database by the row's name, or its bits; the whole word otherwise.
void registerPart(const vaValueRec* rec, uint32_t* mask, uint8_t* shift) {
    *mask = 0xFFFFFFFFu;
    *shift = 0;
    // Offset 0xFF means the row names no bits of its own, so the database is searched by the row's
    // text; without a hit the whole word stands.
    if (rec->reg.bitOffset == 0xFF) {
        if (!vaDbBitField(rec->reg.id, rec->text, mask, shift)) *mask = 0xFFFFFFFFu, *shift = 0;
        return;
    }
    // Shifting a 32-bit value by 32 or more is undefined, so such an offset keeps the whole word;
    // the count is guarded the same way below. Offset 4 with count 3 gives m = 7 and mask 0x70.
    if (rec->reg.bitOffset >= 32) return;
    const uint32_t m = rec->reg.bitCount >= 32 ? 0xFFFFFFFFu : (1u << rec->reg.bitCount) - 1;
    *mask = m << rec->reg.bitOffset;
    *shift = rec->reg.bitOffset;
}

// The scope lives until the return, so it also covers the time sfReadValue takes.
ErrCode readSfr(const vaValueRec* rec, uint32_t* value) {
    vaSfrReadScope scope;
    if (scope.busy()) return VA_E_BUSY;
    return sfReadValue(rec->sfr.name, rec->sfr.bit, SF_READ_NORMAL, value);
}

} // namespace

// m_busy keeps the flag's state from before this scope. Only the scope that found it clear resets
// it, so an inner, refused scope does not end the outer one's protection.
vaSfrReadScope::vaSfrReadScope() : m_busy(g_sfrReading) {
    g_sfrReading = true;
}
vaSfrReadScope::~vaSfrReadScope() {
    if (!m_busy) g_sfrReading = false;
}
bool vaSfrReadScope::inProgress() {
    return g_sfrReading;
}

// The mask and shift are written only on a hit; on false the caller's values are untouched.
bool vaDbBitField(uint16_t id, const char* name, uint32_t* mask, uint8_t* shift) {
    uint16_t count = 0;
    void* data = nullptr;
    if (DBGetData(2, &count, &data) != 0 || !data) return false;
    const auto* head = static_cast<const DBRegHead*>(data);
    for (uint32_t i = 0; head->recs && i < head->count; ++i) {
        const DBRegRec& r = head->recs[i];
        // A name may fill all 16 bytes without a terminator; the zeroed 17th byte ends it.
        char n[17] = {};
        std::memcpy(n, r.name, 16);
        if (r.number != id || !(r.kinds & 8) || !sameNoCase(n, name)) continue;
        *mask = r.fieldMask;
        *shift = r.fieldShift;
        return true;
    }
    return false;
}

// Size 0 means the default watch size. *value is written only on success.
ErrCode vaReadVariable(uint32_t address, uint32_t type, uint8_t sclass, int32_t size,
                       uint32_t bitOffset, uint64_t* value) {
    if (size == 0) size = int32_t(bytesOfCode(optGetDefaultWatchSize()));
    if (!vaIsBitField(sclass)) {
        const uint32_t base = vaBaseType(type);
        const bool wide = base == VA_T_DOUBLE || base == VA_T_LDOUBLE || base == VA_T_LLONG ||
                          base == VA_T_ULLONG;
        // Caps an ordinary object to what one value can show: a size of 12 is read as 8 bytes for
        // the four wide base types and as 4 for others. Bit fields keep their size.
        const int32_t limit = wide ? 8 : 4;
        if (size > limit) size = limit;
    }
    // While the target runs, only monitored addresses are read; others fail here without an
    // attempt.
    if (running() && !rrmIsAddrMonitored(address)) return kMemRunning;
    uint64_t v = 0;
    const ErrCode rc = CmnReadVal(address, type, sclass, uint32_t(size), bitOffset, &v);
    if (rc == 0) *value = v;
    return rc;
}

// Neither caps the size nor checks for a running target as the read does; vaWriteValue turns away
// objects over 8 bytes before it calls this.
ErrCode vaWriteVariable(uint32_t address, uint32_t type, uint8_t sclass, int32_t size,
                        uint32_t bitOffset, const uint64_t* value) {
    if (size == 0) size = int32_t(bytesOfCode(optGetDefaultWatchSize()));
    return CmnWriteVal(address, type, sclass, uint32_t(size), bitOffset, value);
}

// Finds where the row's data lies: an address row scales its index, a pointer variable gives the
// pointer's value, and other rows give their own address.
ErrCode vaElementAddress(vaValueRec* rec, uint32_t* address) {
    switch (vaKind(rec)) {
    case VA_KIND_ADDR: {
        if (rec->adr.sizeCode == VA_SIZE_BIT) {
            *address = rec->address;
            return 0;
        }
        const uint8_t code = rec->adr.sizeCode;
        // With a unit of 4, index 3 lies 12 bytes past the row's address.
        const uint32_t unit = code == VA_SIZE_NIBBLE   ? 1
                              : code >= 1 && code <= 4 ? code
                                                       : bytesOfCode(optGetDefaultWatchSize());
        *address = rec->address + uint32_t(rec->adr.index) * unit;
        return 0;
    }
    case VA_KIND_VAR: {
        const bool pointer = (rec->attr & VA_AT_POINTER) &&
                             !(rec->attr & (VA_AT_ADDROF | VA_AT_FUNCTION | VA_AT_LABEL));
        if (!pointer) {
            *address = rec->address;
            return 0;
        }
        // The pointer is read from the target once and then taken from the cache until
        // VA_ST_CACHED is cleared. A failed read caches nothing, so the next call tries again.
        if (!vaIsCached(rec)) {
            uint64_t v = 0;
            const ErrCode rc = vaReadVariable(rec->address, rec->type, rec->var.sclass,
                                              rec->var.size, rec->var.bitOffset, &v);
            if (rc) {
                *address = 0xFFFFFFFF;
                return rc;
            }
            rec->cached[0] = uint32_t(v);
            rec->cached[1] = uint32_t(v >> 32);
            rec->status |= VA_ST_CACHED;
        }
        *address = rec->cached[0];
        return 0;
    }
    default:
        *address = rec->address;
        return 0;
    }
}

// A cached value is returned without touching the target. Errors leave before the cache is filled,
// so a failed read is repeated next time.
ErrCode vaReadValue(vaValueRec* rec, uint64_t* value) {
    if (vaIsCached(rec)) {
        *value = uint64_t(rec->cached[0]) | (uint64_t(rec->cached[1]) << 32);
        return 0;
    }
    uint32_t address = 0;
    if (ErrCode rc = vaElementAddress(rec, &address)) return rc;
    uint64_t v = 0;
    // An array row shows its address as its value, not the contents of an element.
    if (rec->dims[0] != 0) {
        v = address;
    } else {
        switch (vaKind(rec)) {
        case VA_KIND_VAR:
            if (ErrCode rc = vaReadVariable(rec->address, rec->type, rec->var.sclass, rec->var.size,
                                            rec->var.bitOffset, &v))
                return rc;
            break;
        case VA_KIND_ADDR: {
            const uint32_t n = bytesOfCode(rec->adr.sizeCode);
            uint8_t buf[8] = {};
            if (ErrCode rc = mmReadBytes(address, buf, n)) return rc;
            v = littleEndian(buf, n);
            if (rec->adr.sizeCode == VA_SIZE_BIT) v = (v >> rec->adr.bit) & 1;
            break;
        }
        case VA_KIND_SFR: {
            if (!(rec->sfr.access & 1)) return kSfrNoAccess;
            uint32_t w = 0;
            if (ErrCode rc = readSfr(rec, &w)) return rc;
            v = w;
            break;
        }
        case VA_KIND_REG: {
            if (onAdapter() && running()) return VA_E_RUNNING;
            uint32_t w = 0;
            if (ErrCode rc = readRegister(rec->reg.id, &w)) return rc;
            uint32_t mask = 0;
            uint8_t shift = 0;
            registerPart(rec, &mask, &shift);
            // With mask 0x70 and shift 4, the word 0x1A5 gives 2.
            v = (w & mask) >> shift;
            break;
        }
        default:
            return kSymNotFound;
        }
    }
    rec->cached[0] = uint32_t(v);
    rec->cached[1] = uint32_t(v >> 32);
    rec->status |= VA_ST_CACHED;
    *value = v;
    return 0;
}

// Writes by kind and leaves the row's cache as it was. A write the user declines returns 0, the
// same as a successful one.
ErrCode vaWriteValue(vaValueRec* rec, uint64_t* value) {
    switch (vaKind(rec)) {
    case VA_KIND_VAR: {
        // The value holds 8 bytes: no whole structure, union or longer object.
        const uint32_t base = vaBaseType(rec->type);
        // A pointer to a structure is itself small enough to write, so it must not count as an
        // aggregate.
        const bool pointer = (rec->attr & VA_AT_POINTER) || vaInnerLevel(rec->type) == VA_D_POINTER;
        const bool aggregate = !pointer && (base == VA_T_STRUCT || base == VA_T_UNION);
        const bool wide = !vaIsBitField(rec->var.sclass) && rec->var.size > int32_t(sizeof *value);
        if (aggregate || wide) return VA_E_WHOLE;
        return vaWriteVariable(rec->address, rec->type, rec->var.sclass, rec->var.size,
                               rec->var.bitOffset, value);
    }
    case VA_KIND_ADDR: {
        uint32_t address = 0;
        vaElementAddress(rec, &address);
        const uint32_t n = bytesOfCode(rec->adr.sizeCode);
        uint8_t buf[8] = {};
        uint64_t v = *value;
        // A single bit is changed by rewriting its word, so the other 31 bits must be read first.
        // Bit 5 set in 0x10 gives 0x30.
        if (rec->adr.sizeCode == VA_SIZE_BIT) {
            if (ErrCode rc = mmReadBytes(address, buf, n)) return rc;
            uint64_t old = littleEndian(buf, n);
            const uint64_t bit = uint64_t(1) << rec->adr.bit;
            v = *value ? (old | bit) : (old & ~bit);
        }
        for (uint32_t i = 0; i < n; ++i)
            buf[i] = uint8_t(v >> (8 * i));
        // The first try goes out with a null DMM setting. Only after the user's OK is the flag
        // passed for a second try, and it is taken back afterwards so that the next write asks
        // again.
        MemDMMWrite(nullptr);
        ErrCode rc = MemSetValueBin(address, 1, uint16_t(n), buf);
        // The kernel answers 0x3006, or passes the driver's 0x300 on.
        if (rc == kMemRunning || rc == kDrvRunning) {
            if (!askRewrite()) return 0;
            static int dmm = 1;
            MemDMMWrite(&dmm);
            rc = MemSetValueBin(address, 1, uint16_t(n), buf);
            MemDMMWrite(nullptr);
        }
        return rc;
    }
    case VA_KIND_SFR: {
        if (cpuIsRunning() && !onAdapter() && !askRewrite()) return 0;
        if (!(rec->sfr.access & 2)) return 0;
        const uint32_t v = uint32_t(*value);
        if (rec->sfr.bit == 0xFF) return SfrSetValue(rec->sfr.name, 0xFF, SF_READ_FORCED, v);
        uint32_t whole = 0;
        // One bit of an SFR is set or cleared in the value of the whole register, which is then
        // written back in full.
        if (ErrCode rc = sfReadWhole(rec->sfr.name, &whole, SF_READ_FORCED)) return rc;
        const uint32_t bit = 1u << rec->sfr.bit;
        whole = v ? (whole | bit) : (whole & ~bit);
        return SfrSetValue(rec->sfr.name, 0xFF, SF_READ_FORCED, whole);
    }
    case VA_KIND_REG: {
        uint32_t v = uint32_t(*value);
        if (rec->reg.bitOffset != 0xFF || rec->reg.bitCount != 0) {
            if (onAdapter() && running()) return VA_E_RUNNING;
            uint32_t old = 0;
            if (ErrCode rc = readRegister(rec->reg.id, &old)) return rc;
            uint32_t mask = 0;
            uint8_t shift = 0;
            registerPart(rec, &mask, &shift);
            // Merges the new field into the old word: v = 5, mask 0x70, shift 4 and old 0xFF give
            // 0x50 | 0x8F = 0xDF. The mask also cuts off bits of v that do not fit the field.
            v = ((v << shift) & mask) | (old & ~mask);
        }
        ErrCode rc = RegSetData(0, 1, &rec->reg.id, &v);
        if (rc == kDrvRunning) {
            if (!askRewrite()) return 0;
            rc = RegSetData(2, 1, &rec->reg.id, &v);
        }
        return rc;
    }
    default:
        return kSymNotFound;
    }
}
