// User-defined SFR names, kept in the order of creation and looked up
// before the device file's SFRs; the SFR counts and numbers under filters
// and the SFRs' initial values.
#include "sfr_names.h"

#include "cfg_target.h"
#include "dev_data.h"
#include "err_codes.h"
#include "log.h"
#include "map_list.h"
#include "sfr_access.h"

#include <exdrv.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Sections 2 and 26 are read as DevSecSN arrays through table(); 17 and 21 hold raw byte records,
// which initValue() walks with an explicit record size.
constexpr uint16_t kKindSfr = 2, kKindSfr2 = 26, kKindInit = 17, kKindInitBit = 21;
constexpr size_t kNameMax = 15;

// Vector order is the numbering order of user names in nth() and SfrNumToSym. Pointers handed out
// by sfrUdefFind and sfrUdefAt point into this storage, so adding or deleting a name can
// invalidate them.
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
    // Size codes 1, 2 and 4 (a bit, 4 bits, 8 bits) each take a whole byte, since the port area is
    // kept in bytes.
    return size == 8 ? 2 : size == 16 ? 4 : 1;
}

// Turns a size code into one bit of a size mask; a code outside the known ones counts as 4. A mask
// of 0x18 therefore takes the codes 8 and 16.
uint16_t sizeClass(uint16_t size) {
    return size == 1 || size == 2 || size == 8 || size == 16 ? size : 4;
}

struct Filter {
    uint32_t sizeMask, accessMask;
    uint8_t selector;
    bool passes(const DevSecSN& r) const {
        // Both masks need at least one common bit, so a zero size or access mask passes nothing.
        if (!(sizeMask & sizeClass(r.size)) || !(accessMask & r.access)) return false;
        // Selector 0 wants flags to be exactly 1, with no other bit set; any other selector is
        // satisfied by one shared bit. Flags 0x05 fail selector 0 but pass selector 4.
        return selector == 0 ? r.flags == 1 : (r.flags & selector) != 0;
    }
};

// Both SFR tables; the second may be missing.
struct Tables {
    uint16_t n = 0, n2 = 0;
    const DevSecSN *recs = nullptr, *recs2 = nullptr;
    // The SFR table alone decides the result; callers turn false into kSfrDamaged. The answer for
    // the second table is dropped because a chip may have none.
    bool load() {
        if (!table(kKindSfr, &n, &recs)) return false;
        table(kKindSfr2, &n2, &recs2);
        return true;
    }
};

// Records with flags exactly 8 or of group 27 are left out of the name listing and of the walks
// with listedOnly, but SfrGetNum still counts them.
bool listed(const DevSecSN& r) {
    return r.flags != 8 && r.group != 27;
}

// The record field has no NUL when the name fills all 16 characters, hence the bound; out needs
// room for 17 bytes.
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
        // Copied bytewise because the table is handled as plain bytes and nothing here guarantees
        // the words' alignment. With off 20 the words lie at 20 and 24 of a 36-byte record.
        if (v) std::memcpy(v, r + off, 4);
        if (v2) std::memcpy(v2, r + off + 4, 4);
        return true;
    }
    return false;
}

// The SFR table record of that name (16 characters, case ignored), or null.
const DevSecSN* inTable(const Tables& t, const char* name) {
    for (uint16_t i = 0; name && i < t.n; ++i)
        if (sfrNameIs(name, t.recs[i].name)) return &t.recs[i];
    return nullptr;
}

// The initial value of a name: 0, kSfrNoInitData (an SFR of the SFR table
// without one) or kSfrBadName.
ErrCode defaultValue(const Tables& t, const char* name, uint32_t* value, uint32_t* second) {
    // The SFR table decides which initial-value section is searched: its names use the 36-byte
    // records, all others the 60-byte ones. A miss in the second case means the name is in neither
    // place, hence kSfrBadName.
    if (inTable(t, name))
        return initValue(kKindInitBit, 36, 20, name, value, second) ? 0 : kSfrNoInitData;
    return initValue(kKindInit, 60, 44, name, value, second) ? 0 : kSfrBadName;
}

// What a numbered walk takes: the user-defined names of some roads, the SFR
// table (all or only the listed records) and the second table.
struct Walk {
    bool road1, road2, table, listedOnly, second;
};

// The n-th candidate of a walk: a user-defined name, or an SFR of one of the
// tables (tableNo 1 or 2); false when there is none.
struct Found {
    // Points into g_names or the device tables, so use it before the user names change. For a user
    // name rec is set too, and tableNo stays 0.
    const SfrUserName* user = nullptr;
    const DevSecSN* rec = nullptr;
    int tableNo = 0;
};

// Counts down from number over the candidates that pass, with left shared by all stages. With
// number 3 and two passing user names, left is 1 when the SFR table starts, and its first passing
// record is the answer. number must be at least 1, which numbered() checks, or the countdown would
// wrap.
bool nth(const Tables& t, const Filter& f, const Walk& w, uint32_t number, Found* out) {
    uint32_t left = number;
    for (const SfrUserName& u : g_names)
        if (((u.road == 1 && w.road1) || (u.road == 2 && w.road2)) && f.passes(u.rec) && !--left) {
            out->user = &u, out->rec = &u.rec;
            return true;
        }
    // The decrement stands last in the condition so that rejected records use up no number.
    const auto walk = [&](const DevSecSN* recs, uint16_t n, int no) {
        for (uint16_t i = 0; i < n; ++i)
            if ((!w.listedOnly || listed(recs[i])) && f.passes(recs[i]) && !--left) {
                out->rec = &recs[i], out->tableNo = no;
                return true;
            }
        return false;
    };
    return (w.table && walk(t.recs, t.n, 1)) || (w.second && walk(t.recs2, t.n2, 2));
}

ErrCode numbered(uint32_t sizeMask, uint32_t accessMask, uint8_t selector, uint16_t number,
                 const Walk& w, bool withSecond, Tables* t, Found* out) {
    if (!t->load()) return kSfrDamaged;
    // An upper limit taken before filtering, which separates two failures. With 200 SFRs and 2
    // user names, 203 gives kSfrBadNumber, while 150 gives kSfrNoSuch if only 40 candidates pass.
    const uint32_t avail = uint32_t(t->n) + (withSecond ? t->n2 : 0) + uint32_t(g_names.size());
    if (number == 0 || number > avail) return kSfrBadNumber;
    return nth(*t, Filter{sizeMask, accessMask, uint8_t(selector)}, w, number, out) ? 0
                                                                                    : kSfrNoSuch;
}

// Callers see these structures as fixed byte layouts. A 32-bit field at offset 21 is possible only
// with packing, so a lost pack setting or a moved field stops the build here.
static_assert(offsetof(SfrPsfrInfo, addr) == 21 && offsetof(SfrPsfrInfo, bits) == 37 &&
              offsetof(SfrPsfrInfo, hasInit) == 41 && offsetof(SfrPsfrInfo, init2) == 46);
static_assert(offsetof(SfrProperty, addr) == 24 && offsetof(SfrProperty, accData2) == 30 &&
              offsetof(SfrProperty, value) == 38);
static_assert(offsetof(SfrFilter, addr) == 24 && offsetof(SfrFilter, accessMask) == 28);

} // namespace

void sfrUdefInit() {
    g_names.clear();
}

void sfrUdefFree() {
    // Swapping with an empty temporary gives the memory back; clear(), as in sfrUdefInit, may keep
    // the capacity.
    std::vector<SfrUserName>().swap(g_names);
}

// The comparison is case-sensitive, unlike sfrNameIs, which is used for the device file's names.
const SfrUserName* sfrUdefFind(const char* name) {
    if (!name) return nullptr;
    for (const SfrUserName& u : g_names)
        if (std::strncmp(u.rec.name, name, sizeof u.rec.name) == 0) return &u;
    return nullptr;
}

// The first match in creation order wins. Size 31 stands for any width except a single bit, and
// bit is compared only when size is 1.
const SfrUserName* sfrUdefAt(uint32_t addr, uint8_t bit, uint16_t size) {
    for (const SfrUserName& u : g_names) {
        if (u.addr != addr) continue;
        if (size == 31 ? u.rec.size != 1 : u.rec.size != size) continue;
        if (size == 1 && u.rec.bitNo != bit) continue;
        return &u;
    }
    return nullptr;
}

// Checks everything before touching the list, then stores the name and registers its bytes as port
// area. A name that already exists is overwritten in place and so keeps its number in the walks.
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
    // The record keeps just the low 16 bits, while the full address goes to u.addr: 0x12345 is
    // stored as 0x2345 here. Code that needs the real address must take SfrUserName::addr.
    u.rec.addr = uint16_t(address);
    u.rec.access = access;
    u.rec.accData1 = accData1;
    u.rec.accData2 = accData2;
    u.road = road;
    u.addr = address;
    // Stays at the list's size when the name is new, which selects push_back below; otherwise it
    // is the index of the entry to replace.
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
    // The end address is inclusive: an SFR of size code 8 at 0x100 covers 0x100 to 0x101.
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
    // Must come before the erase, because u points into the vector and its address and size are
    // needed here.
    CfgSetPortArea(2, u->addr, u->addr + portBytes(u->rec.size) - 1);
    g_names.erase(g_names.begin() + (u - g_names.data()));
    return 0;
}

// The count comes back through the error-code type, so kSfrDamaged is the one failure to tell
// apart from it. It includes records that listed() rejects, so SfrNumToSym may answer kSfrNoSuch
// for the highest numbers.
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
    // Called only for candidates that already passed, since each call uses up one number; true
    // means this was the one asked for.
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
    Tables t;
    if (!t.load()) return kSfrDamaged;
    return defaultValue(t, name, value, second);
}

namespace {

// The description record of the n-th candidate of a walk over the user
// names and the SFR table.
ErrCode describe(uint32_t sizeMask, uint32_t accessMask, uint8_t selector, uint16_t number,
                 const Walk& w, DevSecSN* record) {
    Tables t;
    Found got;
    if (ErrCode rc = numbered(sizeMask, accessMask, selector, number, w, false, &t, &got))
        return rc;
    // The record is copied whole, so for a user name its address is the shortened 16-bit one.
    if (record) *record = *got.rec;
    return 0;
}

} // namespace

MVX_API ErrCode SfrNumToStruc(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                              uint16_t number, DevSecSN* record) {
    KLOG_API();
    // Takes unlisted records as well, so a number here can mean a different SFR than in
    // SfrNumToSym.
    return describe(sizeMask, accessMask, selector, number, Walk{true, true, true, false, false},
                    record);
}

MVX_API ErrCode SfrNumToStrucPlus(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                                  uint16_t number, DevSecSN* record, uint8_t source) {
    KLOG_API();
    if (source != 1 && source != 2 && source != 4) return kSfrBadCondition;
    // Source 1 or 2 picks the user names of that road, 4 the listed SFR table records; numbering
    // starts at 1 within the chosen source.
    return describe(sizeMask, accessMask, selector, number,
                    Walk{source == 1, source == 2, source == 4, true, false}, record);
}

MVX_API ErrCode SfrNumToStrucPlusPsfr(uint32_t sizeMask, uint32_t accessMask, uint8_t selector,
                                      uint16_t number, SfrPsfrInfo* info, uint8_t source) {
    KLOG_API();
    if (source != 1 && source != 2 && source != 4 && source != 8) return kSfrBadCondition;
    Tables t;
    Found got;
    const bool tables = source == 4 || source == 8;
    // Source 4 walks both device tables, and 8 puts all user names in front of them.
    const Walk w{source == 1 || source == 8, source == 2 || source == 8, tables, true, tables};
    // Walks that include the tables report a number beyond the last match as kSfrDamaged; walks
    // over user names alone keep kSfrNoSuch.
    if (ErrCode rc = numbered(sizeMask, accessMask, selector, number, w, true, &t, &got))
        return rc == kSfrNoSuch && tables ? kSfrDamaged : rc;
    if (!info) return 0;
    const DevSecSN& r = *got.rec;
    SfrPsfrInfo p{};
    std::memcpy(p.name, r.name, sizeof p.name);
    p.bitNo = r.bitNo;
    p.flags = r.flags;
    p.group = r.group;
    p.size = r.size;
    p.bitCount = r.bitCount;
    p.access = r.access;
    p.accData1 = r.accData1;
    p.accData2 = r.accData2;
    if (got.user) {
        p.addr = got.user->addr;
    } else {
        uint32_t off = 0;
        // Only second-table addresses are relative to the configured offset; if that can't be
        // obtained, the record's own address is used.
        p.addr = got.tableNo == 2 && CfgGetIorOffset(&off) == 0 ? r.addr + off : r.addr;
    }
    // The field holds 32 bits; a bit table above them is not handed out.
    if (got.tableNo == 1 && r.bitCount) {
        const auto at = reinterpret_cast<uintptr_t>(r.bits);
        p.bits = at <= 0xFFFFFFFFu ? uint32_t(at) : 0;
    }
    if (got.tableNo == 1) {
        // One byte more than the field, so that a 16-character name still ends in a NUL for the
        // lookup.
        char name[17] = {};
        std::memcpy(name, r.name, 16);
        p.hasInit = defaultValue(t, name, &p.init, &p.init2) == 0;
    }
    *info = p;
    return 0;
}

namespace {

constexpr uint16_t kChunk = 71;

// Groups 1 to 5 become the bits 1, 2, 4, 8 and 0x10; group 0 and those above 5 share 0x8000.
uint16_t classOf(uint8_t group) {
    static const uint16_t kClass[] = {0x8000, 1, 2, 4, 8, 0x10};
    return group >= 1 && group <= 5 ? kClass[group] : 0x8000;
}

// Whether an SFR name matches one of the asked names; each asked name is
// upper-cased in the caller's buffer first.
bool nameMatches(const char* recName, uint16_t count, char** names) {
    char own[17] = {};
    std::memcpy(own, recName, 16);
    for (uint16_t i = 0; i < count; ++i) {
        char* n = names[i];
        if (!n) continue;
        for (char* c = n; *c; ++c)
            if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
        // Only the text before the first star counts: "P1*" takes every name starting with P1, and
        // "*" alone compares zero characters and takes all.
        if (const char* star = std::strchr(n, '*')) {
            if (std::strncmp(own, n, size_t(star - n)) == 0) return true;
        } else if (std::strncmp(own, n, 16) == 0 && std::strlen(n) <= 16) {
            return true;
        }
    }
    return false;
}

bool filterPasses(const DevSecSN& r, const SfrFilter& f) {
    // An address of -1 switches off the bit test too; bit matters only together with an address.
    if (f.addr != -1) {
        if (uint32_t(f.addr) != r.addr) return false;
        if (f.bit != -1 && f.bit != r.bitNo) return false;
    }
    // Asking for flag 0x10 also admits records with 0x40, so a mask of 0x10 works as 0x50.
    const uint16_t flags = (f.flagsMask & 0x10) ? uint16_t(f.flagsMask | 0x40) : f.flagsMask;
    return (r.flags & flags & 0xFF) && (classOf(r.group) & f.clsMask) &&
           (sizeClass(r.size) & f.sizeClsMask) && (r.access & f.accessMask);
}

} // namespace

// Collects the matching SFRs of the SFR table, reads them from the target in blocks, then cuts
// each value to its width. User-defined names and the second table take no part. The results go to
// the caller's array, to the callback, or to both.
MVX_API ErrCode SfrGetValueEx(uint16_t count, char** names, const SfrFilter* filter,
                              SfrProperty* results, SfrValueFn callback, uint32_t user) {
    KLOG_API();
    if (!callback && !results) return kSfrBadCondition;
    SfrFilter f{};
    if (filter) {
        f = *filter;
    } else {
        // Without a filter: any address, class and width, flag bit 1 set, and at least one of the
        // access bits in 0x155, the ones that make an SFR readable.
        f.bit = -1, f.flagsMask = 1, f.clsMask = 0xFFFF, f.sizeClsMask = 0x1F, f.addr = -1;
        f.accessMask = 0x155;
    }
    uint16_t n = 0;
    const DevSecSN* recs = nullptr;
    if (!table(kKindSfr, &n, &recs)) return kSfrDamaged;
    std::vector<ExSfrItem> items;
    std::vector<SfrProperty> own;
    try {
        items.resize(n);
        // Without a caller's array the results live in own, which ends with this call, so the
        // callback must not keep the pointer.
        if (!results) own.resize(n), results = own.data();
    } catch (const std::bad_alloc&) {
        return kSfrNoMemory;
    }
    // A name list with count 0 is taken as holding one name.
    const uint16_t asked = names && count == 0 ? 1 : count;
    uint16_t found = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const DevSecSN& r = recs[i];
        if (names && !nameMatches(r.name, asked, names)) continue;
        if (!filterPasses(r, f)) continue;
        SfrProperty& p = results[found];
        p = SfrProperty{};
        std::memcpy(p.name, r.name, sizeof p.name);
        p.bit = int8_t(r.bitNo);
        p.flags = int8_t(r.flags);
        p.cls = classOf(r.group);
        p.sizeCls = sizeClass(r.size);
        p.addr = r.addr;
        p.access = r.access;
        p.accData2 = r.accData2;
        p.accData1 = r.accData1;
        // items and results are filled at the same index, which the value loop at the end relies
        // on.
        ExSfrItem& it = items[found];
        it = ExSfrItem{};
        // A bit SFR is read as the byte that holds it.
        it.data_size = r.size == 8 ? 1 : r.size == 16 ? 2 : 0;
        it.offset = r.addr;
        ++found;
        // Without names, count limits the number of results, and 0 means no limit. With names it
        // is the length of the name list, and a star can match more SFRs than that, so the
        // caller's array needs room for all matches.
        if (!names && count != 0 && found == count) break;
    }
    if (found == 0) return kSfrBadCondition;
    for (uint16_t at = 0; at < found; at += kChunk) {
        // 150 SFRs are read as blocks of 71, 71 and 8.
        const uint16_t k = uint16_t(found - at < kChunk ? found - at : kChunk);
        const uint32_t rc = sfrReadTarget(0, k, items.data() + at);
        if (rc == kDrvRunning) continue;
        if (rc == kDrvTracing || rc == kDrvTimerRunning) return kSfrRunning;
        if (rc) return ErrCode(rc);
    }
    for (uint16_t i = 0; i < found; ++i) {
        SfrProperty& p = results[i];
        const uint32_t v = items[i].value;
        switch (p.sizeCls) {
        case 0x10:
            p.value = v;
            break;
        case 8:
            p.value = v & 0xFFFF;
            break;
        case 4:
            p.value = v & 0xFF;
            break;
        case 2:
            p.value = v & 0xF;
            break;
        default:
            p.value = (v >> (uint8_t(p.bit) & 31)) & 1;
        }
    }
    // The callback receives the filter actually used, defaults included, and its return value
    // becomes the result of the call.
    return callback ? callback(found, results, user, count, names, &f, 1) : 0;
}
