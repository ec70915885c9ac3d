// Register access by id and by name, bit-field registers inside their
// parents, and the register cache of the registers the kernel asks for most.
#include "reg_access.h"

#include "crn_position.h"
#include "dbg_session.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"
#include "sym_file.h"

#include <mvxcore.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Stands for the whole register set in place of one number. It takes 11 values when read but 8
// when written.
constexpr uint16_t kAll = 0x3FF;
constexpr uint16_t kPc = 512;
constexpr uint16_t kPsw = 514;

// Cache entries by the id's low 11 bits, with their validity bits.
struct CacheSlot {
    uint16_t id;
    uint32_t bit;
};
// The order matters: g_values runs parallel to this table, and the code for 259 takes the status
// word straight from index 3.
constexpr CacheSlot kSlots[] = {{512, 0x02}, {513, 0x04}, {259, 0x10}, {514, 0x20}, {1024, 0x40}};
uint32_t g_values[5] = {};
// 0x36 joins the bits 0x02, 0x04, 0x10 and 0x20, the first four slots.
uint32_t g_invalid = 0x36; // set bit: not valid
uint16_t g_bank259 = 0;    // the register bank the value of 259 was stored for

int slotOf(uint16_t id) {
    // The bank in bits 11 to 15 is cut off, so 259 of every bank shares one slot; g_bank259 tells
    // whose value it holds.
    for (int i = 0; i < 5; ++i)
        if (kSlots[i].id == (id & 0x7FF)) return i;
    return -1;
}

uint16_t bankOf(uint32_t psw) {
    // Bit 5 of the status word counts 2 and bit 3 counts 1: 0x20 gives bank 2, 0x28 gives bank 3.
    return uint16_t(((psw >> 5) & 1) * 2 + ((psw >> 3) & 1));
}

ErrCode regTable(const DBRegRec** recs, uint32_t* count) {
    uint16_t n = 0;
    void* data = nullptr;
    if (ErrCode rc = DBGetData(2, &n, &data)) return rc;
    // A missing table is not an error here: the count is 0 and every lookup then fails as an
    // unknown id.
    const auto* head = static_cast<const DBRegHead*>(data);
    *recs = head ? head->recs : nullptr;
    *count = head && head->recs ? head->count : 0;
    return 0;
}

const DBRegRec* findNumber(const DBRegRec* recs, uint32_t count, uint16_t number) {
    for (uint32_t i = 0; i < count; ++i)
        if (recs[i].number == number) return &recs[i];
    return nullptr;
}

bool stopped() {
    return CrnChkRun() == -1;
}

bool ramMonitorOn() {
    int32_t sw = 0;
    return SymRamMonitorSW(1, &sw) == 0 && sw != 0;
}

// The status word from the cache, or read and cached.
ErrCode statusWord(uint32_t* psw) {
    // The cache comes first; a read from the target is stored, which also lets 259 be cached,
    // since its slot needs a valid status word.
    if (RegGetCache(kPsw, psw) == 0) return 0;
    const uint16_t id = kPsw;
    if (uint32_t rc = regReadTarget(0, 1, &id, psw)) return ErrCode(rc);
    RegSetCache(kPsw, *psw);
    return 0;
}

// A field of a parent value and a value put into its field; a shift past
// the 32 bits (a damaged table) leaves no field.
uint32_t fieldOf(uint32_t parent, const DBRegRec& r) {
    // With mask 0xF0 and shift 4, the parent 0xAB gives 0xA.
    return r.fieldShift < 32 ? (parent & r.fieldMask) >> r.fieldShift : 0;
}
uint32_t fieldPut(uint32_t parent, uint32_t value, const DBRegRec& r) {
    // The mask cuts off bits that do not fit, so they cannot spill into neighbouring fields.
    // Putting 5 into 0xAB with mask 0xF0 and shift 4 gives 0x5B.
    const uint32_t bits = r.fieldShift < 32 ? (value << r.fieldShift) & r.fieldMask : 0;
    return (parent & ~r.fieldMask) | bits;
}

void upperName(const char* src, char* out) {
    // Takes at most 15 characters and always ends the text, so out needs 16 bytes.
    size_t i = 0;
    for (; i < 15 && src[i]; ++i)
        out[i] = char(src[i] >= 'a' && src[i] <= 'z' ? src[i] - 'a' + 'A' : src[i]);
    out[i] = 0;
}

} // namespace

// ---- Cache ----
void regCacheMark(uint32_t bits) {
    // Bit 0x10000 chooses the direction: 0x10020 marks the status word valid, 0x20 marks it
    // invalid. 0x76 is the sum of the slot bits; the stored values are not touched.
    if (bits & 0x10000)
        g_invalid &= ~(bits & 0x76);
    else
        g_invalid |= bits & 0x76;
}

void regInvalidate(uint32_t mask) {
    // Cutting off the direction bit means this call can only invalidate.
    regCacheMark(mask & 0xFFFF);
}

int RegGetCache(uint16_t id, uint32_t* value) {
    const int s = slotOf(id);
    if (s < 0 || (g_invalid & kSlots[s].bit)) return -1;
    // 259 depends on the register bank, so it is served only if the status word is valid and its
    // bank matches both the id and the bank stored. A value kept for bank 1 is missed once the
    // cached status word becomes 0x20, bank 2.
    if (kSlots[s].id == 259) {
        if ((g_invalid & 0x20) || (id >> 11) != bankOf(g_values[3]) || (id >> 11) != g_bank259)
            return -1;
    }
    if (value) *value = g_values[s];
    return 0;
}

void RegSetCache(uint16_t id, uint32_t value) {
    const int s = slotOf(id);
    if (s < 0) return;
    if (kSlots[s].id == 259) {
        // Without a valid status word of the same bank the value is dropped, as nothing could
        // later show which bank is current.
        if ((g_invalid & 0x20) || (id >> 11) != bankOf(g_values[3])) return;
        g_bank259 = uint16_t(id >> 11);
    }
    g_values[s] = value;
    g_invalid &= ~kSlots[s].bit;
}

// ---- Driver access ----
uint32_t regReadTarget(uint16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values) {
    // The mode asked for is only a wish: a stopped target is always read in mode 0, and mode 1 on
    // a running one is settled below as 2 or 0.
    const bool stop = stopped();
    if (stop)
        mode = 0;
    else if (DbgGetIEType() == 32)
        return kDrvRunning;
    if (mode == 1) {
        bool bit9 = false;
        // One id with bit 0x200, such as 512 or 514, is enough to put the whole request into mode
        // 2, provided the RAM monitor is on.
        for (uint16_t i = 0; i < count; ++i)
            bit9 = bit9 || (ids[i] & 0x200);
        mode = bit9 && ramMonitorOn() ? 2 : 0;
    }
    if (!stop && mode != 0 && SymIsRamMonRun()) return kDrvRunning;
    LogPrint("\t*** call ex_regread()");
    const int32_t rc = call_ex_regread(mode, count, const_cast<uint16_t*>(ids), values);
    LogPrint("\t ret=0x%x\n", unsigned(rc));
    LogPrint("\t\tmode=0x%x  num=0x%x  regid=0x%x  value=0x%x\n", mode, count, count ? ids[0] : 0,
             count ? values[0] : 0);
    return uint32_t(rc) & 0xFFFF;
}

MVX_API ErrCode RegGetData(int16_t mode, uint16_t number, const uint16_t* ids, uint32_t* values) {
    KLOG_API();
    if (number == 0 || number > 255 || !ids || !values) return kRegBadCondition;
    // On a running target without the RAM monitor, mode 0 cannot deliver ids with bit 0x200; the
    // request is refused before anything is read.
    if (!stopped() && mode == 0 && !ramMonitorOn())
        for (uint16_t i = 0; i < number; ++i)
            if (ids[i] & 0x200) return kDrvRunning;
    if (mode < 0 || mode > 2) return kRegBadCondition;
    const DBRegRec* recs = nullptr;
    uint32_t count = 0;
    if (ErrCode rc = regTable(&recs, &count)) return rc;
    std::vector<uint16_t> drv(number);
    std::vector<const DBRegRec*> asked(number);
    for (uint16_t i = 0; i < number; ++i) {
        const uint16_t num = ids[i] & 0x3FF;
        drv[i] = ids[i];
        asked[i] = nullptr;
        // These two have no table entry to look up. 1024 has to be named, since its low ten bits
        // are 0 and would be taken for register 0.
        if (num == kAll || ids[i] == 1024) continue;
        const DBRegRec* r = findNumber(recs, count, num);
        if (!r) return kRegNoId;
        asked[i] = r;
        // For a bit field the driver is asked for the parent; the top six bits of the id, with the
        // bank, are kept.
        if (r->parent != 0xFFFF) drv[i] = uint16_t((ids[i] & 0xFC00) | (r->parent & 0x3FF));
    }
    // Only a single register in mode 1 may come from the cache. The lookup uses the parent's id,
    // so a field of the status word is served from the cached status word.
    if (number == 1 && mode == 1 && RegGetCache(drv[0], values) == 0) {
        // served from the cache
    } else {
        if (uint32_t rc = regReadTarget(uint16_t(mode), number, drv.data(), values))
            return ErrCode(rc);
        // Stored as the driver gave it, before the bank is added and the field cut out below; a
        // later cache hit goes through the same steps.
        if (number == 1) RegSetCache(drv[0], values[0]);
    }
    uint32_t* v = values;
    for (uint16_t i = 0; i < number; ++i) {
        uint16_t bank = 0;
        // In a banked area the program counter gets its bank in bits 16 to 23: 0x8123 in bank 3
        // becomes 0x38123.
        if (drv[i] == kPc && SymIsInBkArea(*v) == 0 && SymGetBkNoFromIE(&bank) == 0)
            *v = (*v & 0xFFFF) | uint32_t(bank & 0xFF) << 16;
        if (asked[i] && asked[i]->parent != 0xFFFF) *v = fieldOf(*v, *asked[i]);
        // The values lie one behind the other, so the position depends on the ids before; the
        // caller's buffer needs 11 places for each kAll.
        v += (ids[i] & 0x3FF) == kAll ? 11 : 1;
    }
    return 0;
}

MVX_API ErrCode RegSetData(int16_t mode, uint16_t number, const uint16_t* ids,
                           const uint32_t* values) {
    KLOG_API();
    if (number == 0 || number > 255 || mode < 0 || mode > 2 || !ids || !values)
        return kRegBadCondition;
    const DBRegRec* recs = nullptr;
    uint32_t count = 0;
    if (ErrCode rc = regTable(&recs, &count)) return rc;
    // The driver's list and values, sized from the request (up to eight
    // values an id).
    std::vector<uint16_t> drv(number);
    std::vector<uint32_t> out;
    out.reserve(size_t(number) * 8);
    const uint32_t* v = values;
    bool pcWrite = false;
    for (uint16_t i = 0; i < number; ++i) {
        const uint16_t num = ids[i] & 0x3FF;
        drv[i] = ids[i];
        if (num == kAll) {
            out.insert(out.end(), v, v + 8);
            v += 8;
            pcWrite = true;
            continue;
        }
        const DBRegRec* r = findNumber(recs, count, num);
        if (!r) return kRegNoId;
        const bool pc = num == kPc;
        pcWrite = pcWrite || pc;
        uint32_t value = *v;
        // A register narrower than a byte (a bit field) counts as one byte.
        const uint32_t bytes = r->width / 8 ? r->width / 8 : 1;
        switch (bytes) {
        case 1:
            if (value > 0xFF) return kRegBadValue;
            break;
        case 2:
            // A 16-bit program counter may exceed 0xFFFF if the value lies in a banked area, such
            // as 0x38123 where that is banked.
            if (!(pc && SymIsInBkArea(value) == 0) && value > 0xFFFF) return kRegBadValue;
            break;
        case 3:
            if (value > 0xFFFFFF) return kRegBadValue;
            break;
        case 4:
            break;
        case 5:
            // Five bytes take two values: the low 32 bits, then the top byte, which must fit in 8
            // bits.
            if (v[1] > 0xFF) return kRegBadValue;
            break;
        default:
            return kRegTooWide;
        }
        if (r->parent != 0xFFFF) {
            const uint16_t parentId = uint16_t((ids[i] & 0xFC00) | (r->parent & 0x3FF));
            uint32_t parent = 0;
            // A field cannot be written alone, so the parent is read from the target, not from the
            // cache, and written back with the field replaced.
            if (uint32_t rc = regReadTarget(uint16_t(mode), 1, &parentId, &parent))
                return ErrCode(rc);
            value = fieldPut(parent, value, *r);
            drv[i] = parentId;
        }
        // A 16-bit program counter may carry a bank: the driver gets the
        // address alone.
        if (pc && bytes == 2) value &= 0xFFFF;
        out.push_back(value);
        if (bytes == 5) out.push_back(v[1]);
        v += bytes == 5 ? 2 : 1;
    }
    uint16_t drvMode = uint16_t(mode);
    if (stopped())
        drvMode = 0;
    else if (mode == 1)
        drvMode = 2;
    LogPrint("\t*** call ex_regwrite()");
    const int32_t rc = call_ex_regwrite(drvMode, number, drv.data(), out.data());
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\tmode=0x%x  num=0x%x  reg_char=0x%x  data=0x%x\n", drvMode, number, drv[0], out[0]);
    if (rc != 0) return ErrCode(rc);
    // Written registers are dropped from the cache instead of updated, so the next use fetches
    // what the target really holds.
    for (uint16_t i = 0; i < number; ++i) {
        const int s = slotOf(drv[i]);
        if (s >= 0) g_invalid |= kSlots[s].bit;
    }
    if (pcWrite) {
        uint32_t pc = 0;
        const uint16_t id = kPc;
        // The position is taken from the program counter read back, not from the value written; in
        // mode 2 the cache is not even tried.
        if (drvMode == 2 || RegGetCache(kPc, &pc) != 0) {
            if (uint32_t r = regReadTarget(drvMode, 1, &id, &pc)) return ErrCode(r);
        }
        RegSetCache(kPc, pc);
        // Done after caching, so the cache keeps the value without the bank, while the position
        // set below gets the full address.
        if (number == 1 && SymIsInBkArea(values[0]) == 0 &&
            SymSetBkNo(int16_t(values[0] >> 16)) == 0)
            pc = values[0];
        uint32_t prog = 0;
        // An address that belongs to no program is still made the current position, with program
        // 0.
        if (FioGetAddr2Prog(pc, &prog) != 0) prog = 0;
        CrnSetCrnt(prog, pc);
    }
    return 0;
}

uint32_t regGetData(int16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values) {
    return RegGetData(mode, count, ids, values);
}
bool regKnown(uint16_t id) {
    const DBRegRec* recs = nullptr;
    uint32_t count = 0;
    if (regTable(&recs, &count) != 0) return false;
    return findNumber(recs, count, uint16_t(id & 0x3FF)) != nullptr;
}

uint32_t regSetData(int16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values) {
    return RegSetData(mode, count, ids, values);
}

// ---- Names, banks and sizes ----
MVX_API ErrCode RegGetRegID(int16_t bank, const char* name, uint16_t* id) {
    KLOG_API();
    if (!name || !id) return kRegNoName;
    char low[10] = {};
    // The table is compared with the lower-case form, so the case of the given name does not
    // matter; characters after the ninth are ignored.
    for (size_t i = 0; i < 9 && name[i]; ++i)
        low[i] = char(name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]);
    if (std::strcmp(low, "all") == 0) {
        *id = uint16_t((bank & 0x1F) * 2048 + kAll);
        return 0;
    }
    const DBRegRec* recs = nullptr;
    uint32_t count = 0;
    if (ErrCode rc = regTable(&recs, &count)) return rc;
    const DBRegRec* r = nullptr;
    for (uint32_t i = 0; i < count && !r; ++i)
        if (strncmp(recs[i].name, low, sizeof recs[i].name) == 0) r = &recs[i];
    if (!r) return kRegNoName;
    uint16_t b = uint16_t(bank & 0x1F);
    // A negative bank means the current one, which is read from the status word. The target must
    // be stopped for this, even when the status word is cached or the register has no banks.
    if (bank < 0) {
        if (!stopped()) return kDrvRunning;
        uint32_t psw = 0;
        if (RegGetCache(kPsw, &psw) != 0) {
            const uint16_t pid = kPsw;
            if (uint32_t rc = regReadTarget(0, 1, &pid, &psw)) return ErrCode(rc);
        }
        // Only numbers below 512 get the bank in bits 11 and up: 259 in bank 2 becomes 4355. The
        // others are returned as they stand.
        b = bankOf(psw);
    }
    *id = r->number < 512 ? uint16_t(r->number | b << 11) : r->number;
    return 0;
}

namespace {
ErrCode regSym(uint16_t id, const uint32_t* kinds, char* name) {
    if (!name) return kRegNoId;
    // Emptied first, so the caller has a valid text even on failure. The buffer needs 16 bytes;
    // without a kinds filter the first entry with the number is taken.
    name[0] = 0;
    const DBRegRec* recs = nullptr;
    uint32_t count = 0;
    if (ErrCode rc = regTable(&recs, &count)) return rc;
    for (uint32_t i = 0; i < count; ++i)
        if (recs[i].number == (id & 0x3FF) && (!kinds || (recs[i].kinds & *kinds))) {
            upperName(recs[i].name, name);
            return 0;
        }
    return kRegNoId;
}
} // namespace

MVX_API ErrCode RegGetRegSym(uint16_t id, char* name) {
    KLOG_API();
    return regSym(id, nullptr, name);
}

MVX_API ErrCode RegGetRegSymPlus(uint16_t id, uint32_t kinds, char* name) {
    KLOG_API();
    return regSym(id, &kinds, name);
}

MVX_API ErrCode RegGetSymData(int16_t mode, int16_t bank, const char* name, uint32_t* value) {
    KLOG_API();
    uint16_t id = 0;
    if (ErrCode rc = RegGetRegID(bank, name, &id)) return rc;
    return RegGetData(mode, 1, &id, value);
}

MVX_API ErrCode RegGetCrnBankno(uint16_t* bank) {
    KLOG_API();
    uint32_t psw = 0;
    // A stopped target may be asked for the status word; on a running one only a cached value is
    // used, else the call is refused.
    if (stopped()) {
        if (ErrCode rc = statusWord(&psw)) return rc;
    } else if (RegGetCache(kPsw, &psw) != 0) {
        return kDrvRunning;
    }
    if (bank) *bank = bankOf(psw);
    return 0;
}

MVX_API ErrCode RegGetRegSize(uint16_t id, uint8_t* size) {
    KLOG_API();
    const DBRegRec* recs = nullptr;
    uint32_t count = 0;
    if (ErrCode rc = regTable(&recs, &count)) return rc;
    const DBRegRec* r = findNumber(recs, count, id & 0x3FF);
    if (!r) return kRegNoId;
    // Whole bytes only, with at least 1 for bit fields: width 16 gives 2, width 1 gives 1.
    const uint32_t bytes = r->width / 8;
    if (size) *size = uint8_t(bytes ? bytes : 1);
    return 0;
}

// ---- Register helpers of the common services ----
MVX_API ErrCode CmnGetReg(int16_t mode, const char* name, uint32_t* value, uint32_t* size) {
    KLOG_API();
    // A mode out of range is not refused but read as 0.
    if (mode < 0 || mode > 2) mode = 0;
    // Bank -1 stands for the current bank, so apart from "all" a name is found only while the
    // target is stopped.
    if (ErrCode rc = RegGetSymData(mode, -1, name, value)) return rc;
    uint16_t id = 0;
    if (ErrCode rc = RegGetRegID(-1, name, &id)) return rc;
    uint8_t s = 0;
    if (ErrCode rc = RegGetRegSize(id, &s)) return rc;
    if (size) *size = s;
    return 0;
}

MVX_API ErrCode CmnGetRegByNum(int16_t mode, uint16_t number, uint32_t* value, uint32_t* size) {
    KLOG_API();
    uint16_t bank = 0;
    if (ErrCode rc = RegGetCrnBankno(&bank)) return rc;
    // The number must come without bank bits, since the current bank is ORed in: 3 in bank 2
    // becomes 4099.
    const uint16_t id = uint16_t(number | (bank & 0x1F) << 11);
    if (ErrCode rc = RegGetData(mode, 1, &id, value)) return rc;
    uint8_t s = 0;
    if (ErrCode rc = RegGetRegSize(id, &s)) return rc;
    if (size) *size = s;
    return 0;
}

MVX_API ErrCode CmnSetRegByNum(int32_t /*ignored*/, uint16_t number, const uint32_t* value) {
    KLOG_API();
    if (!value) return kCallFailed;
    uint16_t bank = 0;
    if (ErrCode rc = RegGetCrnBankno(&bank)) return rc;
    const uint16_t id = uint16_t(number | (bank & 0x1F) << 11);
    // Writes in mode 0 whatever the caller passed, with the range check and cache handling of
    // RegSetData.
    return RegSetData(0, 1, &id, value);
}
