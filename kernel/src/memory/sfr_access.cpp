// SFR access: names, addresses, widths, permissions and values of the
// chip's SFRs from the device file's two SFR tables, read and written
// through the driver's SFR functions.
#include "sfr_access.h"

#include "cfg_target.h"
#include "crn_position.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "mem_access.h"
#include "mvxcore.h"
#include "reg_access.h"
#include "sfr_names.h"

#include <exdrv.h>

#include <cstring>

namespace {

constexpr uint16_t kKindSfr = 2;    // SN: the SFR table
constexpr uint16_t kKindSfr2 = 26;  // ES: the second SFR table
constexpr uint16_t kBankRegId = 1024;

// The one item of the single-SFR reads and writes.
ExSfrItem g_item{};

// A found SFR: its record, its address, whether it comes from the second
// table (whose bit tables stay in the file and are never followed) and its
// road (1 the driver's SFR functions, 2 memory requests); user-defined
// names carry their own road.
struct SfrRef {
    const DevSecSN* rec = nullptr;
    uint32_t addr = 0;
    bool second = false;
    uint8_t road = 1;
    bool user = false;
};

bool table(uint16_t kind, uint16_t* count, const DevSecSN** recs) {
    void* p = nullptr;
    uint16_t n = 0;
    if (!devSection(kind, &n, &p) || !p) return false;
    *count = n;
    *recs = static_cast<const DevSecSN*>(p);
    return true;
}

uint32_t secondTableAddr(const DevSecSN& r) {
    uint32_t off = 0;
    return CfgGetIorOffset(&off) == 0 ? r.addr + off : r.addr;
}

// 0, kSfrDamaged without SFR data, kSfrBadName when no SFR has that name.
// The user-defined names come first unless only the SFR table is asked.
ErrCode findSfr(const char* name, bool firstTableOnly, SfrRef* out) {
    uint16_t n = 0;
    const DevSecSN* recs = nullptr;
    if (!table(kKindSfr, &n, &recs)) return kSfrDamaged;
    if (!name) return kSfrBadName;
    if (const SfrUserName* u = firstTableOnly ? nullptr : sfrUdefFind(name)) {
        *out = SfrRef{&u->rec, u->addr, false, u->road, true};
        return 0;
    }
    for (uint16_t i = 0; i < n; ++i)
        if (sfrNameIs(name, recs[i].name)) {
            *out = SfrRef{&recs[i], recs[i].addr, false};
            return 0;
        }
    if (firstTableOnly || !table(kKindSfr2, &n, &recs)) return kSfrBadName;
    for (uint16_t i = 0; i < n; ++i)
        if (sfrNameIs(name, recs[i].name)) {
            *out = SfrRef{&recs[i], secondTableAddr(recs[i]), true};
            return 0;
        }
    return kSfrBadName;
}

bool isBitSfr(const DevSecSN& r) { return r.size == 1; }

// The highest bit number inside an SFR of the size code (2, 4, 8, 16).
uint32_t topBit(const DevSecSN& r) { return 2u * r.size - 1u; }

// data_size and value mask of a size code; false for a size code outside
// the table.
bool widthOf(uint16_t size, uint16_t* dataSize, uint32_t* mask) {
    switch (size) {
    case 1: *dataSize = 0, *mask = 1; return true;
    case 2: *dataSize = 0, *mask = 0xF; return true;
    case 4: *dataSize = 0, *mask = 0xFF; return true;
    case 8: *dataSize = 1, *mask = 0xFFFF; return true;
    case 16: *dataSize = 2, *mask = 0xFFFFFFFF; return true;
    default: return false;
    }
}

bool readable(const DevSecSN& r) { return (r.access & 0x155) != 0; }
bool writable(const DevSecSN& r) { return (r.access & 0x2AA) != 0; }

ErrCode readPermission(uint8_t access, const DevSecSN& r) {
    if (access == 0) {
        if (r.flags & 0x04) return kSfrReadProtect;
        return readable(r) ? 0 : kSfrNoAccess;
    }
    return access == 1 || access == 0xFE ? 0 : kSfrBadCondition;
}

ErrCode writePermission(uint8_t access, const DevSecSN& r) {
    if (access == 0 || access == 1) return writable(r) ? 0 : kSfrNoAccess;
    return access == 0xFE ? 0 : kSfrBadCondition;
}

// The value against the bit table: groups of entries closed by a 0/0 entry,
// each group needing one entry with value AND mask == match; an empty group
// matches nothing.
bool bitTableAccepts(const SfrRef& s, uint32_t v) {
    const DevSecSN& r = *s.rec;
    if (s.second || !r.bitCount || !r.bits) return true;
    bool matched = false, closed = false;
    for (uint16_t k = 0; k < r.bitCount; ++k) {
        const DevBitEntry& e = r.bits[k];
        closed = !e.mask && !e.match;
        if (closed) {
            if (!matched) return false;
            matched = false;
        } else if ((v & e.mask) == e.match) {
            matched = true;
        }
    }
    return matched || closed;
}

ErrCode mapRead(uint32_t rc) {
    if (rc == kDrvRunning || rc == kDrvTracing || rc == kDrvTimerRunning) return kSfrRunning;
    return rc == kDrvBadCondition ? kSfrBadCondition : ErrCode(rc);
}
ErrCode mapWrite(uint32_t rc) {
    return rc == kDrvVerify ? kMemVerify : mapRead(rc);
}

bool sameText(const char* a, const char* b) { return sfrNameIs(a, b); }

// The shared item's SFR read or written by one memory request at its offset
// with its width (a user-defined name of road 2).
int32_t memItem(bool write) {
    const uint32_t unit = g_item.data_size == 1 ? 2 : g_item.data_size == 2 ? 4 : 1;
    ExMemReq r{};
    r.mode = 0;
    r.addr = g_item.offset;
    r.acc_size = uint16_t(g_item.data_size == 3 ? 0 : g_item.data_size);
    r.number = unit;
    r.count = 1;
    r.verify = 0;
    r.data = &g_item.value;
    if (!write) g_item.value = 0;
    const int32_t rc = write ? memWriteReq(&r, unit) : memReadReq(&r, unit);
    LogPrint("\t\tmode=0x%x  addr=0x%x  number=0x%x  data=0x%x  count=0x%x\n", unsigned(r.mode),
             unsigned(r.addr), unsigned(r.number), unsigned(g_item.value), unsigned(r.count));
    return rc;
}

// Reads the shared item by the SFR's road.
ErrCode readItem(const SfrRef& s, uint16_t reMode) {
    return mapRead(s.road == 2 ? uint32_t(memItem(false)) : sfrReadTarget(reMode, 1, &g_item));
}

// Writes the shared item, or hands it to the BPC or DFLCTL emulation.
ErrCode writeItem(const char* name, const SfrRef& s) {
    if (s.road == 2) return mapWrite(uint32_t(memItem(true)));
    if (sameText(name, "BPC") && CfgIsBpcEmu()) {
        const uint32_t v = g_item.value;
        CfgBpcEmuValue(nullptr, &v);
        return 0;
    }
    if (sameText(name, "DFLCTL") && CfgIsDflctlEmu()) {
        const uint8_t v = uint8_t(g_item.value);
        CfgDflctlEmuValue(nullptr, &v);
        return 0;
    }
    return mapWrite(sfrWriteTarget(&g_item));
}

// Sets or clears a bit SFR inside the byte that holds it.
ErrCode writeBitSfr(const char* name, const SfrRef& s, bool on) {
    g_item = ExSfrItem{};
    g_item.offset = s.addr + s.rec->bitNo / 8u;
    if (ErrCode rc = readItem(s, 1)) return rc;
    const uint32_t m = 1u << (s.rec->bitNo % 8u);
    g_item.value = (on ? g_item.value | m : g_item.value & ~m) & 0xFF;
    return writeItem(name, s);
}

// Up to 16 characters and a NUL.
void copyRecName(char* out, const DevSecSN& r) {
    size_t n = 0;
    while (n < sizeof r.name && r.name[n]) ++n;
    std::memcpy(out, r.name, n);
    out[n] = 0;
}

} // namespace

bool sfrNameIs(const char* asked, const char* recName) {
    for (size_t i = 0; i < 16; ++i) {
        const char a = asked[i], b = recName[i];
        const char la = (a >= 'a' && a <= 'z') ? char(a - 32) : a;
        const char lb = (b >= 'a' && b <= 'z') ? char(b - 32) : b;
        if (la != lb) return false;
        if (!a) return true;
    }
    return true; // longer names compare on their first 16 characters
}

uint32_t sfrReadTarget(uint16_t reMode, uint16_t count, ExSfrItem* items) {
    uint16_t mode = 1;
    if (CrnChkRun() != -1) {
        int32_t sw = 0;
        SymRamMonitorSW(1, &sw);
        mode = sw ? 2 : 0;
    }
    LogPrint("\t*** call ex_sfrread(mode=0x%x,re_mode=0x%x,num=%d\n", unsigned(mode),
             unsigned(reMode), int(count));
    if (count)
        LogPrint("\t\t,{data_size=0x%x,bit=0x%x,offset=0x%x", unsigned(items[0].data_size),
                 unsigned(items[0].bit), unsigned(items[0].offset));
    const int32_t rc = call_ex_sfrread(mode, reMode, count, items);
    if (count) LogPrint(" >>>> value=0x%x})", unsigned(items[0].value));
    LogPrint("\t ret=0x%x\n", unsigned(rc));
    return uint16_t(rc);
}

uint32_t sfrWriteTarget(ExSfrItem* item) {
    const uint16_t mode = CrnChkRun() == -1 ? 0 : 2;
    LogPrint("\t*** call ex_sfrwrite(mode=0x%x,re_mode=0x%x,num=%d\n", unsigned(mode), 0u, 1);
    LogPrint("\t\t,{data_size=0x%x,bit=0x%x,offset=0x%x", unsigned(item->data_size),
             unsigned(item->bit), unsigned(item->offset));
    LogPrint(",value=0x%x})", unsigned(item->value));
    const int32_t rc = call_ex_sfrwrite(mode, 0, 1, item);
    LogPrint("\t ret=0x%x\n", unsigned(rc));
    return uint16_t(rc);
}

namespace {

// The value of a found SFR, or of one bit of it.
ErrCode getValue(const SfrRef& s, uint8_t bit, uint8_t access, uint32_t* value) {
    const DevSecSN& r = *s.rec;
    const bool bitSfr = isBitSfr(r);
    if (bitSfr ? bit != 0 && bit != 255 : bit != 255 && bit > topBit(r)) return kSfrBadBit;
    if (ErrCode rc = readPermission(access, r)) return rc;
    uint16_t dataSize = 0;
    uint32_t mask = 0;
    if (!widthOf(r.size, &dataSize, &mask)) return kSfrDamaged;
    g_item = ExSfrItem{};
    g_item.data_size = dataSize;
    g_item.offset = bitSfr ? s.addr + r.bitNo / 8u : s.addr;
    if (ErrCode rc = readItem(s, access == 0 ? 1 : 0)) return rc;
    uint32_t v = g_item.value;
    if (bitSfr)
        v = (v >> (r.bitNo % 8u)) & 1;
    else if (bit != 255)
        v = (v >> bit) & 1;
    else
        v &= mask;
    if (value) *value = v;
    return 0;
}

} // namespace

MVX_API ErrCode SfrGetValue(const char* name, uint8_t bit, uint8_t access, uint32_t* value) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    return getValue(s, bit, access, value);
}

MVX_API ErrCode SfrSetValue(const char* name, uint8_t bit, uint8_t access, uint32_t value) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    const DevSecSN& r = *s.rec;
    const bool bank = sameText(name, "BANK");
    if (bank && value > devBank().lastBank) return kSymBadBank;
    if (ErrCode rc = writePermission(access, r)) return rc;
    ErrCode rc = 0;
    if (isBitSfr(r)) {
        if (bit != 0 && bit != 255) return kSfrBadBit;
        if (!readable(r)) return kSfrNoAccess;
        rc = writeBitSfr(name, s, value & 1);
    } else {
        uint16_t dataSize = 0;
        uint32_t mask = 0;
        if (!widthOf(r.size, &dataSize, &mask)) return kSfrDamaged;
        if (bit != 255 && bit > topBit(r)) return kSfrBadBit;
        const uint32_t w = bit == 255 ? value & mask : (value & 1u) << bit;
        if (access != 0xFE && !bitTableAccepts(s, w)) return kSfrBadValue;
        g_item = ExSfrItem{};
        g_item.data_size = dataSize;
        g_item.offset = s.addr;
        g_item.value = w;
        rc = writeItem(name, s);
    }
    if (rc == 0 && bank) regSetCache(kBankRegId, value);
    return rc;
}

uint16_t SfrSetBitByName(const char* name, uint8_t bit, uint8_t access, uint8_t value) {
    if (bit > 7) return kSfrBadBit;
    SfrRef s;
    if (ErrCode rc = findSfr(name, true, &s)) return rc;
    const DevSecSN& r = *s.rec;
    if (ErrCode rc = writePermission(access, r)) return rc;
    const bool on = value & 1;
    uint16_t dataSize = 0;
    uint32_t mask = 0;
    if (isBitSfr(r)) {
        if (bit != 0) return kSfrBadBit;
    } else {
        if (!widthOf(r.size, &dataSize, &mask)) return kSfrDamaged;
        if (bit > topBit(r)) return kSfrBadBit;
        if (access != 0xFE && !bitTableAccepts(s, uint32_t(on) << bit)) return kSfrBadValue;
    }
    uint32_t v = 0;
    // The SFR found here, even when a user-defined name hides it.
    if (ErrCode rc = getValue(s, 255, 0, &v)) return rc;
    // A bit SFR is set in the byte that holds it; the other bits stay.
    if (isBitSfr(r)) return writeBitSfr(name, s, on);
    g_item = ExSfrItem{};
    g_item.data_size = dataSize;
    g_item.offset = s.addr;
    g_item.value = on ? v | 1u << bit : v & ~(1u << bit);
    return mapWrite(sfrWriteTarget(&g_item));
}

MVX_API ErrCode SfrGetAdr(const char* name, uint32_t* address, uint8_t* bit) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    if (address) *address = s.addr;
    if (bit) *bit = s.rec->bitNo != 0 || isBitSfr(*s.rec) ? s.rec->bitNo : 0xFF;
    return 0;
}

MVX_API ErrCode SfrGetSym(uint32_t address, uint8_t bit, uint16_t size, char* name) {
    KLOG_API();
    if (const SfrUserName* u = sfrUdefAt(address, bit, size)) {
        if (name) copyRecName(name, u->rec);
        return 0;
    }
    uint16_t n = 0;
    const DevSecSN* recs = nullptr;
    if (!table(kKindSfr, &n, &recs)) return kSfrDamaged;
    if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16 && size != 31)
        return kSfrBadCondition;
    if (bit >= 32) return kSfrBadBit;
    bool atAddress = false, ofWidth = false;
    for (int t = 0; t < 2; ++t) {
        if (t == 1 && !table(kKindSfr2, &n, &recs)) break;
        for (uint16_t i = 0; i < n; ++i) {
            const DevSecSN& r = recs[i];
            if ((t == 0 ? r.addr : secondTableAddr(r)) != address) continue;
            atAddress = true;
            if (size == 31 ? isBitSfr(r) : r.size != size) continue;
            ofWidth = true;
            if (size == 1 && r.bitNo != bit) continue;
            if (name) copyRecName(name, r);
            return 0;
        }
    }
    return !atAddress ? kSfrBadAddr : !ofWidth ? kSfrBadCondition : kSfrBadBit;
}

MVX_API ErrCode SfrGetSize(const char* name, uint16_t* size) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    if (size) *size = s.rec->size;
    return 0;
}

MVX_API ErrCode SfrGetPerm(const char* name, uint8_t* flags) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    if (flags) *flags = s.user ? s.rec->flags : uint8_t(s.rec->flags & ~1u);
    return 0;
}

MVX_API ErrCode SfrGetAccType(const char* name, uint16_t* accType) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    if (accType) *accType = s.rec->access;
    return 0;
}

MVX_API ErrCode SfrGetAccTypeBit(const char* name, uint32_t* first, uint32_t* second) {
    KLOG_API();
    SfrRef s;
    if (ErrCode rc = findSfr(name, false, &s)) return rc;
    if (first) *first = s.user ? s.rec->accData1 : s.rec->accData2;
    if (second) *second = s.user ? s.rec->accData2 : s.rec->accData1;
    return 0;
}

MVX_API ErrCode SfrGetProtectPtn(void*, void*, void*) {
    KLOG_API();
    return 0;
}
