// User-defined SFR names, kept in the order of creation and looked up
// before the device file's SFRs; the SFR counts and numbers under filters
// and the SFRs' initial values.
#include "sfr_names.h"

#include "dev_data.h"
#include "err_codes.h"
#include "log.h"
#include "map_list.h"
#include "sfr_access.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint16_t kKindSfr = 2, kKindSfr2 = 26, kKindInit = 17, kKindInitBit = 21;
constexpr size_t kNameMax = 15;

std::vector<SfrUserName> g_names;

bool table(uint16_t kind, uint16_t* n, const DevSecSN** recs) {
    void* p = nullptr;
    *n = 0;
    if (!devSection(kind, n, &p) || !p) return false;
    *recs = static_cast<const DevSecSN*>(p);
    return true;
}

// The bytes of the port area that an SFR of a size code covers.
uint32_t portBytes(uint16_t size) {
    return size == 8 ? 2 : size == 16 ? 4 : 1;
}

uint16_t sizeClass(uint16_t size) {
    return size == 1 || size == 2 || size == 8 || size == 16 ? size : 4;
}

struct Filter {
    uint32_t sizeMask, accessMask;
    uint8_t selector;
    bool passes(const DevSecSN& r) const {
        if (!(sizeMask & sizeClass(r.size)) || !(accessMask & r.access)) return false;
        return selector == 0 ? r.flags == 1 : (r.flags & selector) != 0;
    }
};

// Both SFR tables; the second may be missing.
struct Tables {
    uint16_t n = 0, n2 = 0;
    const DevSecSN *recs = nullptr, *recs2 = nullptr;
    bool load() {
        if (!table(kKindSfr, &n, &recs)) return false;
        table(kKindSfr2, &n2, &recs2);
        return true;
    }
};

bool listed(const DevSecSN& r) {
    return r.flags != 8 && r.group != 27;
}

void copyName(char* out, const char* field) {
    size_t n = 0;
    while (n < 16 && field[n])
        ++n;
    std::memcpy(out, field, n);
    out[n] = 0;
}

// Looks for the name in an initial-value table of recSize-byte records
// whose name comes first; the two u32 words at off.
bool initValue(uint16_t kind, size_t recSize, size_t off, const char* name, uint32_t* v,
               uint32_t* v2) {
    uint16_t n = 0;
    void* p = nullptr;
    if (DevGetDevData(kind, &n, &p) != 0 || !p) return false;
    const auto* b = static_cast<const uint8_t*>(p);
    for (uint16_t i = 0; i < n; ++i) {
        const auto* r = b + size_t(i) * recSize;
        if (!sfrNameIs(name, reinterpret_cast<const char*>(r))) continue;
        if (v) std::memcpy(v, r + off, 4);
        if (v2) std::memcpy(v2, r + off + 4, 4);
        return true;
    }
    return false;
}

} // namespace

void sfrUdefInit() {
    g_names.clear();
}

void sfrUdefFree() {
    std::vector<SfrUserName>().swap(g_names);
}

const SfrUserName* sfrUdefFind(const char* name) {
    if (!name) return nullptr;
    for (const SfrUserName& u : g_names)
        if (std::strncmp(u.rec.name, name, sizeof u.rec.name) == 0) return &u;
    return nullptr;
}

const SfrUserName* sfrUdefAt(uint32_t addr, uint8_t bit, uint16_t size) {
    for (const SfrUserName& u : g_names) {
        if (u.addr != addr) continue;
        if (size == 31 ? u.rec.size != 1 : u.rec.size != size) continue;
        if (size == 1 && u.rec.bitNo != bit) continue;
        return &u;
    }
    return nullptr;
}

MVX_API ErrCode SfrAddUDefName(const char* name, uint8_t road, uint8_t bit, uint8_t flags,
                               uint8_t group, uint16_t size, uint32_t address, uint16_t access,
                               uint32_t accData1, uint32_t accData2) {
    KLOG_API();
    const bool sizeOk = size == 1 || size == 2 || size == 4 || size == 8 || size == 16;
    if ((road != 1 && road != 2) || !(flags & 0x5F) || group > 5 || !sizeOk || !(access & 0x3FF))
        return kSfrBadCondition;
    // The name must fit the record's field with its terminating NUL.
    if (!name || !name[0] || std::strlen(name) > kNameMax) return kSfrBadCondition;
    SfrUserName u{};
    std::memcpy(u.rec.name, name, std::strlen(name));
    u.rec.bitNo = bit;
    u.rec.flags = flags;
    u.rec.group = group;
    u.rec.size = size;
    u.rec.addr = uint16_t(address);
    u.rec.access = access;
    u.rec.accData1 = accData1;
    u.rec.accData2 = accData2;
    u.road = road;
    u.addr = address;
    size_t at = g_names.size();
    for (size_t i = 0; i < g_names.size(); ++i)
        if (std::strncmp(g_names[i].rec.name, name, sizeof u.rec.name) == 0) at = i;
    try {
        if (at == g_names.size())
            g_names.push_back(u);
        else
            g_names[at] = u;
    } catch (const std::bad_alloc&) {
        return kSfrNoMemory;
    }
    if (CfgSetPortArea(0, address, address + portBytes(size) - 1) != 0) {
        g_names.erase(g_names.begin() + std::ptrdiff_t(at));
        return kSfrBadAddr;
    }
    return 0;
}

MVX_API ErrCode SfrDelUDefName(const char* name) {
    KLOG_API();
    const SfrUserName* u = sfrUdefFind(name);
    if (!u) return kSfrBadName;
    CfgSetPortArea(2, u->addr, u->addr + portBytes(u->rec.size) - 1);
    g_names.erase(g_names.begin() + (u - g_names.data()));
    return 0;
}

MVX_API ErrCode SfrGetNum(uint32_t sizeMask, uint32_t accessMask, uint8_t selector) {
    KLOG_API();
    const Filter f{sizeMask, accessMask, selector};
    Tables t;
    if (!t.load()) return kSfrDamaged;
    uint32_t count = 0;
    for (uint16_t i = 0; i < t.n; ++i)
        count += f.passes(t.recs[i]);
    for (uint16_t i = 0; i < t.n2; ++i)
        count += f.passes(t.recs2[i]);
    for (const SfrUserName& u : g_names)
        count += f.passes(u.rec);
    return ErrCode(count);
}

MVX_API ErrCode SfrNumToSym(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                            uint16_t number, char* name) {
    KLOG_API();
    const Filter f{sizeMask, accessMask, selector};
    Tables t;
    if (!t.load()) return kSfrDamaged;
    if (number == 0 || number > uint32_t(t.n) + t.n2 + g_names.size()) return kSfrBadNumber;
    uint32_t left = number;
    const auto take = [&](const DevSecSN& r) {
        if (--left) return false;
        if (name) copyName(name, r.name);
        return true;
    };
    for (const SfrUserName& u : g_names)
        if (f.passes(u.rec) && take(u.rec)) return 0;
    for (uint16_t i = 0; i < t.n; ++i)
        if (listed(t.recs[i]) && f.passes(t.recs[i]) && take(t.recs[i])) return 0;
    for (uint16_t i = 0; i < t.n2; ++i)
        if (listed(t.recs2[i]) && f.passes(t.recs2[i]) && take(t.recs2[i])) return 0;
    return kSfrNoSuch;
}

MVX_API ErrCode SfrGetDefaultValue(const char* name, uint32_t* value, uint32_t* second) {
    KLOG_API();
    uint16_t n = 0;
    const DevSecSN* recs = nullptr;
    if (!table(kKindSfr, &n, &recs)) return kSfrDamaged;
    bool inTable = false;
    for (uint16_t i = 0; name && i < n && !inTable; ++i)
        inTable = sfrNameIs(name, recs[i].name);
    if (inTable) return initValue(kKindInitBit, 36, 20, name, value, second) ? 0 : kSfrNoInitData;
    return initValue(kKindInit, 60, 44, name, value, second) ? 0 : kSfrBadName;
}
