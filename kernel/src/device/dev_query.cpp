// Session device data and the device-data queries: the area list, the
// built-in register tables, the direct section readers and the flash list.
#include <array>
#include <cstdlib>

#include "dev_data.h"

#include "err_codes.h"
#include "log.h"

namespace {

// Keeps the device data of one session and answers questions about device files. DevInitData loads
// a file through DevRead, condenses its MI records into g_areas and adjusts SFR flags;
// DevGetDevData then lends out the results until DevResetData. The functions that take a path
// otherwise work without a session, through Direct, which opens the file and reads its header anew
// on each call. Some still leave shared state behind: readRomRam updates g_bank, and
// DevExtMemRangeNum fills the lists that DevGetExtMemRange copies. Those lists and the flash list
// are freed by devFreeDbLists, not by DevResetData.
DevSessionHooks g_hooks;
bool g_init = false;
MemAreaRec* g_areas = nullptr;
uint16_t g_areaCount = 0;
DevArea g_irom, g_iram;
uint8_t g_features = 0;
// Holds g_flashCount entries and one more that is 0, so it can also be walked to its end mark.
uint32_t* g_flash = nullptr;
uint32_t g_flashCount = 0;
// Parallel arrays: index i in both makes one range, so they grow and are freed together.
uint32_t* g_extFirst = nullptr;
uint32_t* g_extLast = nullptr;
uint32_t g_extCount = 0;
DevBank g_bank;
// Zero outside a session, which makes DevGetDevData refuse the built-in tables although they are
// constants.
uint16_t g_regCount = 0, g_workCount = 0;

constexpr DevRegRow reg(const char* n, uint16_t id, uint8_t size, uint8_t group, uint8_t pos) {
    DevRegRow r{};
    for (int i = 0; n[i] && i < 8; ++i) r.name[i] = n[i];
    r.id = id;
    r.size = size;
    r.group = group;
    r.position = pos;
    r.tail = group == 2 ? 0 : 0xFFFF;
    return r;
}

// The groups add up to 8 + 4 + 8 + 4 + 3 = 27 rows. One row too many stops the build, since the
// table is computed at compile time; one too few would leave a zeroed row at the end.
constexpr std::array<DevRegRow, 27> makeRegTable() {
    std::array<DevRegRow, 27> t{};
    const char* rn[8] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};
    int k = 0;
    for (uint8_t i = 0; i < 8; ++i) t[k++] = reg(rn[i], i, 1, 4, i);
    const char* rp[4] = {"rp0", "rp1", "rp2", "rp3"};
    // Pairs are placed by the position of their first byte: rp2 gets id 258 and position 4, where
    // r4 lies.
    for (uint8_t i = 0; i < 4; ++i) t[k++] = reg(rp[i], uint16_t(256 + i), 2, 4, uint8_t(2 * i));
    const char* nn[8] = {"x", "a", "c", "b", "e", "d", "l", "h"};
    const uint16_t ni[8] = {16, 17, 18, 19, 12, 13, 14, 15};
    // The order of names sets the position, low byte first, so that "ax" at position 0 with size 2
    // spans x at 0 and a at 1.
    for (uint8_t i = 0; i < 8; ++i) t[k++] = reg(nn[i], ni[i], 1, 5, i);
    const char* wn[4] = {"ax", "bc", "de", "hl"};
    const uint16_t wi[4] = {32, 33, 262, 263};
    for (uint8_t i = 0; i < 4; ++i) t[k++] = reg(wn[i], wi[i], 2, 5, uint8_t(2 * i));
    t[k++] = reg("pc", 512, 3, 2, 0);
    t[k++] = reg("sp", 513, 2, 2, 0);
    t[k++] = reg("psw", 514, 1, 2, 0);
    return t;
}

// base followed by n in `digits` decimal digits.
constexpr DevWorkRow work(const char* base, int digits, int n, uint16_t id, uint16_t addr) {
    DevWorkRow r{};
    int i = 0;
    for (; base[i]; ++i) r.name[i] = base[i];
    // The tens digit is written only for two-digit names: "_@KREG" with 7 gives "_@KREG07". With
    // one digit, n must stay below 10.
    if (digits == 2) r.name[i++] = char('0' + n / 10);
    r.name[i] = char('0' + n % 10);
    r.id = id;
    r.addr = addr;
    return r;
}

// 16 + 4 + 8 + 8 rows make 36. The _@NRARG rows step by two in id and address, so _@NRARG2 has id
// 0x1014 and address 0xFEC4.
constexpr std::array<DevWorkRow, 36> makeWorkTable() {
    std::array<DevWorkRow, 36> t{};
    int k = 0;
    for (int i = 0; i < 16; ++i) t[k++] = work("_@KREG", 2, i, uint16_t(0x1000 + i), uint16_t(0xFED0 + i));
    for (int i = 0; i < 4; ++i)
        t[k++] = work("_@NRARG", 1, i, uint16_t(0x1010 + 2 * i), uint16_t(0xFEC0 + 2 * i));
    for (int i = 0; i < 8; ++i) t[k++] = work("_@NRAT", 2, i, uint16_t(0x1020 + i), uint16_t(0xFEC8 + i));
    for (int i = 0; i < 8; ++i) t[k++] = work("_@RTARG", 1, i, uint16_t(0x104C + i), uint16_t(0xFEB8 + i));
    return t;
}

constexpr std::array<DevRegRow, 27> kRegTable = makeRegTable();
constexpr std::array<DevWorkRow, 36> kWorkTable = makeWorkTable();
// Checks at compile time that two-digit names are formed correctly and that an 8-character name is
// still followed by a zero.
static_assert(kWorkTable[15].name[6] == '1' && kWorkTable[15].name[7] == '5');
static_assert(kWorkTable[16].name[7] == '0' && kWorkTable[16].name[8] == 0);

// Area kind to attribute and unit; false for kinds that make no entry.
bool kindAttr(uint16_t kind, uint16_t& attr, uint8_t& unit) {
    // unit is set in every case, attr only for a known kind, so a caller must not use attr after
    // false.
    unit = 1;
    switch (kind & 0x7FFF) {
    case 12: attr = 0xFFFF; break;
    case 0: attr = 0x0001; break;
    case 1: case 2: case 9: attr = 0x0002; break;
    case 21: case 22: case 23: attr = 0x0010; break;
    case 24: attr = 0x0040; break;
    case 16: attr = 0x0040; unit = 2; break;
    case 15: attr = 0x0020; break;
    case 4: attr = 0x0080; break;
    case 11: case 13: attr = 0x0004; break;
    case 14: attr = 0x0000; unit = 0; break;
    case 6: attr = 0x0100; break;
    case 7: attr = 0x0200; break;
    case 8: case 30: case 31: attr = 0x0400; break;
    case 10: attr = 0x0800; break;
    case 3: attr = 0x1000; break;
    case 27: attr = 0x2000; break;
    case 36: attr = 0x0008; break;
    default: return false;
    }
    // The top bit of the kind is carried over: 0x8001 gives 0x8002. Areas with and without it
    // therefore have different attributes and are not merged.
    attr = uint16_t(attr | (kind & 0x8000));
    return true;
}

// Stores the new list without freeing an old one, so g_areas must be null on entry; DevInitData
// tests that.
ErrCode buildAreaList(const DevSecMI* mi, uint16_t n) {
    g_irom = g_iram = DevArea{};
    // At least one element is requested, because calloc may return null for zero and that would
    // look like lack of memory.
    auto* list = static_cast<MemAreaRec*>(std::calloc(n ? n : 1, sizeof(MemAreaRec)));
    if (!list) return kDevNoMemory;
    uint16_t count = 0;
    int lastRom = -1, lastRam = -1;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t attr;
        uint8_t unit;
        if (!kindAttr(mi[i].kind, attr, unit)) continue;
        uint32_t first = mi[i].first, last = mi[i].last;
        if (!first && !last) continue;
        int found = -1;
        for (int k = 0; k < count && found < 0; ++k) {
            MemAreaRec& e = list[k];
            // Adjoining areas count as touching: 0 to 0x7FFF and 0x8000 to 0xFFFF join into 0 to
            // 0xFFFF. The sum is done in 64 bits so that a last address of 0xFFFFFFFF does not
            // wrap to 0.
            bool touch = (uint64_t(e.last) + 1 >= first && e.first <= uint64_t(last) + 1);
            if (e.attr == attr && touch) found = k;
        }
        if (found >= 0) {
            if (first < list[found].first) list[found].first = first;
            if (last > list[found].last) list[found].last = last;
            continue;
        }
        list[count] = MemAreaRec{first, last, attr, unit, 0, 0};
        // The index is kept rather than the addresses, because later records may still widen this
        // entry. With several entries of the kind, the last one added wins.
        if ((attr & 0x7FFF) == 0x0002) lastRam = count;
        if ((attr & 0x7FFF) == 0x0001) lastRom = count;
        ++count;
    }
    // An empty list is left alone, since realloc to size zero may free the block. If shrinking
    // fails, the larger block stays in use.
    if (count && count < n) {
        void* shrunk = std::realloc(list, count * sizeof(MemAreaRec));
        if (shrunk) list = static_cast<MemAreaRec*>(shrunk);
    }
    if (lastRam >= 0) g_iram = DevArea{true, list[lastRam].first, list[lastRam].last};
    if (lastRom >= 0) g_irom = DevArea{true, list[lastRom].first, list[lastRom].last};
    g_areas = list;
    g_areaCount = count;
    return 0;
}

// ---- Direct reading of one section by path ----
struct Direct {
    DevFile f;
    uint8_t h[80];
    uint32_t n = 0;
};

// Opens the file and reads its header: 0x5008 when it cannot be opened,
// shortCode when the header is short.
ErrCode openDirect(const char* path, Direct& d, ErrCode shortCode) {
    if (!path || !d.f.open(path)) return kDevOpen;
    if (!d.f.readAt(0, d.h, 80)) return shortCode;
    d.n = le16(d.h + 76);
    return 0;
}

// Looks for tag among the directory entries from index `from`: 1 found
// (count, offset and index set), 0 none, -1 an entry could not be read.
int findEntry(Direct& d, const char* tag, uint32_t from, uint16_t& count, uint32_t& offset,
              uint32_t& index) {
    for (uint32_t i = from; i < d.n; ++i) {
        uint8_t e[12];
        // Kept apart from "not found", so a caller can tell an unreadable directory from a missing
        // tag.
        if (!d.f.readAt(80 + 12 * uint64_t(i), e, 12)) return -1;
        if (e[0] == uint8_t(tag[0]) && e[1] == uint8_t(tag[1])) {
            count = le16(e + 2);
            offset = le32(e + 4);
            index = i;
            return 1;
        }
    }
    return 0;
}

struct RomRam {
    uint32_t romFirst, romLast, ramFirst, ramLast, xFirst, xLast;
    uint32_t bankFirst, bankLast, bankLastEnd;
    uint8_t lastBank;
};

ErrCode readRomRam(const char* path, RomRam& v) {
    v = RomRam{};
    Direct d;
    if (ErrCode rc = openDirect(path, d, kDevFormat)) return rc;
    uint16_t miCount = 0, bsCount = 0;
    uint32_t miOff = 0, bsOff = 0, miIndex = 0, bsIndex = 0;
    if (findEntry(d, "MI", 0, miCount, miOff, miIndex) != 1) return kDevFormat;
    // The search starts behind the MI entry, so a BS entry placed before it is not found. An
    // unreadable entry is treated below like a missing one.
    int bs = findEntry(d, "BS", miIndex + 1, bsCount, bsOff, bsIndex);
    if (!d.f.fits(miOff, miCount, 16)) return kDevFormat;
    bool seen[3] = {};
    // Stops as soon as kinds 0, 1 and 3 have been seen. Until then a repeated kind overwrites the
    // earlier range.
    for (uint32_t i = 0; i < miCount && !(seen[0] && seen[1] && seen[2]); ++i) {
        uint8_t r[16];
        if (!d.f.readAt(miOff + 16 * uint64_t(i), r, 16)) return kDevFormat;
        uint16_t kind = le16(r + 8) & 0x7FFF;
        uint32_t first = le32(r), last = le32(r + 4);
        if (kind == 0) v.romFirst = first, v.romLast = last, seen[0] = true;
        else if (kind == 1) v.ramFirst = first, v.ramLast = last, seen[1] = true;
        else if (kind == 3) v.xFirst = first, v.xLast = last, seen[2] = true;
    }
    if (bs == 1) {
        uint8_t r[16];
        if (!d.f.readAt(bsOff, r, 16)) return kDevFormat;
        v.bankFirst = le32(r);
        v.bankLast = le32(r + 4);
        v.lastBank = r[8];
        v.bankLastEnd = le32(r + 12);
        // While mapBuilt answers true, g_bank keeps its values and the result goes only to v.
        // Without the hook it is replaced.
        if (!(g_hooks.mapBuilt && g_hooks.mapBuilt()))
            g_bank = DevBank{v.bankFirst, v.bankLast, v.lastBank, v.bankLastEnd};
    } else {
        g_bank = DevBank{};
    }
    return 0;
}

// Both ends are inclusive, so 0 to 0xFFFF gives 0x10000. A pair of zeros stands for an absent area
// and gives 0.
uint32_t span(uint32_t first, uint32_t last) {
    return (!first && !last) ? 0 : last - first + 1;
}

// Lets callers pass null for results they do not want.
template <class T> void put(T* out, T v) {
    if (out) *out = v;
}

} // namespace

void devSetSessionHooks(const DevSessionHooks& hooks) { g_hooks = hooks; }
const DevSessionHooks& devHooks() { return g_hooks; }

MVX_API ErrCode DevInitData(const char* path) {
    LogEnter("DevInitData");
    // Refused before anything is touched, so a running session keeps its data; DevResetData has to
    // come first.
    if (g_init) return kDevInitFail;
    if (ErrCode rc = DevRead(path, 1)) {
        // A failed load can leave a header and some sections behind; the reset releases them.
        DevResetData();
        return rc;
    }
    if (!dbgVerHeld() && g_hooks.readEnv) g_hooks.readEnv();
    uint16_t miCount = 0;
    void* mi = nullptr;
    devSection(12, &miCount, &mi);
    if (mi && !g_areas) {
        if (ErrCode rc = buildAreaList(static_cast<DevSecMI*>(mi), miCount)) {
            DevResetData();
            return rc;
        }
    }
    // Only the first area with attribute 0x0040, which comes from kinds 16 and 24, is reported;
    // its top bit is ignored.
    for (uint16_t i = 0; i < g_areaCount; ++i)
        if ((g_areas[i].attr & 0x7FFF) == 0x0040) {
            if (g_hooks.setSpaceClass) g_hooks.setSpaceClass(g_areas[i].last);
            break;
        }
    g_regCount = uint16_t(kRegTable.size());
    g_workCount = uint16_t(kWorkTable.size());
    uint16_t n = 0;
    void* recs = nullptr;
    devSection(2, &n, &recs);
    for (uint16_t i = 0; i < n; ++i) {
        DevSecSN& s = static_cast<DevSecSN*>(recs)[i];
        // Records with neither 0x40 nor 0x08 get 0x01 in place of 0x02, so 0x02 becomes 0x01 and
        // 0x42 stays.
        if (!(s.flags & (0x40 | 0x08))) s.flags = uint8_t((s.flags | 0x01) & ~0x02);
    }
    devSection(26, &n, &recs);
    for (uint16_t i = 0; i < n && recs; ++i) {
        DevSecSN& s = static_cast<DevSecSN*>(recs)[i];
        // 0x20 also exempts a record here. For SN records loading has moved the file's 0x20 to
        // 0x40, but ES records keep it where it was.
        if (!(s.flags & (0x40 | 0x20 | 0x08))) s.flags = uint8_t((s.flags | 0x01) & ~0x02);
    }
    if (g_hooks.resetBpc) g_hooks.resetBpc();
    // Set last, so a failed start can be repeated without a reset by the caller.
    g_init = true;
    return 0;
}

// Also runs after a failed DevInitData, so it has to cope with state that is only partly built.
// Pointers lent by DevGetDevData are invalid afterwards.
MVX_API void DevResetData(void) {
    LogEnter("DevResetData");
    devReleaseSections();
    std::free(g_areas);
    g_areas = nullptr;
    g_areaCount = 0;
    if (g_hooks.freeMaskOpts) g_hooks.freeMaskOpts();
    g_irom = g_iram = DevArea{};
    g_regCount = g_workCount = 0;
    g_init = false;
    dbgVerDiscard();
}

MVX_API ErrCode DevGetDevData(uint16_t kind, uint16_t* count, void** data) {
    LogEnter("DevGetDevData");
    uint16_t n = 0;
    void* p = nullptr;
    ErrCode rc = 0;
    if (kind == 17 || kind == 21) {
        rc = kDevBroken;
    } else if (kind == 1) {
        p = const_cast<uint8_t*>(devHeader());
        n = 1;
    } else if (kind == 3) {
        n = g_regCount;
        p = n ? const_cast<DevRegRow*>(kRegTable.data()) : nullptr;
    } else if (kind == 4) {
        n = g_workCount;
        p = n ? const_cast<DevWorkRow*>(kWorkTable.data()) : nullptr;
    } else if (kind == 5) {
        n = g_areaCount;
        p = g_areas;
    } else if (!devSection(kind, &n, &p)) {
        rc = kDevBadType;
    }
    // A known kind without data, such as a section the file lacks or a register table outside a
    // session, gives kDevBroken; an unknown kind gives kDevBadType.
    if (!rc && !p) rc = kDevBroken;
    if (rc) n = 0, p = nullptr;
    put(count, n);
    put(data, p);
    return rc;
}

MVX_API ErrCode DevGetRomRamSize(const char* path, uint32_t* rom, uint32_t* ram, uint32_t* bankRom,
                                 uint32_t* xram) {
    LogEnter("DevGetRomRamSize");
    // Zeroed before the file is opened, so the results are defined on failure too.
    put(rom, 0u), put(ram, 0u), put(bankRom, 0u), put(xram, 0u);
    RomRam v;
    if (ErrCode rc = readRomRam(path, v)) return rc;
    put(rom, span(v.romFirst, v.romLast));
    // An absent RAM area is reported as 1, unlike the other sizes, which are 0 then.
    put(ram, (!v.ramFirst && !v.ramLast) ? 1u : v.ramLast - v.ramFirst + 1);
    put(xram, span(v.xFirst, v.xLast));
    uint32_t banked = 0;
    uint32_t w = v.bankLast - v.bankFirst + 1;
    // w wraps to 0 for a range over the full 32 bits; the test also keeps the modulo below from
    // dividing by zero.
    if (v.bankLast && w) {
        uint64_t b = v.lastBank;
        // Banks count from 0, and the last may be partly filled. For 0x8000 to 0xBFFF, w is
        // 0x4000; with last bank 3 ending at 0xBFFF the size is 0x10000, and ending at 0x9FFF it
        // is 0xC000 + 0x2000 = 0xE000.
        uint64_t size = v.bankLastEnd == v.bankLast ? w * (b + 1) : w * b + (uint64_t(v.bankLastEnd) + 1) % w;
        banked = uint32_t(size);
    }
    put(bankRom, banked);
    return 0;
}

MVX_API ErrCode DevGetRomRamAddr(const char* path, uint32_t* romFirst, uint32_t* romLast,
                                 uint32_t* ramFirst, uint32_t* ramLast, uint32_t* bankFirst,
                                 uint32_t* bankLast, uint32_t* xramFirst, uint32_t* xramLast) {
    LogEnter("DevGetRomRamAddr");
    RomRam v;
    ErrCode rc = readRomRam(path, v);
    // A read that fails midway may have filled some fields; clearing them gives the caller zeros
    // instead of a mixture.
    if (rc) v = RomRam{};
    put(romFirst, v.romFirst), put(romLast, v.romLast);
    put(ramFirst, v.ramFirst), put(ramLast, v.ramLast);
    put(bankFirst, v.bankFirst), put(bankLast, v.bankLast);
    put(xramFirst, v.xFirst), put(xramLast, v.xLast);
    return rc;
}

// Call this before DevGetExtMemRange: it collects the ranges of kind 13 into the shared lists, and
// its count tells how large the caller's arrays must be.
MVX_API ErrCode DevExtMemRangeNum(const char* path, uint32_t* count) {
    LogEnter("DevExtMemRangeNum");
    Direct d;
    if (ErrCode rc = openDirect(path, d, kDevFormat)) return rc;
    uint16_t n = 0;
    uint32_t off = 0, index = 0;
    if (findEntry(d, "MI", 0, n, off, index) != 1) return kDevFormat;
    if (!d.f.fits(off, n, 16)) return kDevFormat;
    g_extCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t r[16];
        if (!d.f.readAt(off + 16 * uint64_t(i), r, 16)) return kDevFormat;
        if ((le16(r + 8) & 0x7FFF) != 13) continue;
        // Each result is stored at once, because realloc may have moved the block and the old
        // pointer is then invalid even if the second call fails.
        auto* f = static_cast<uint32_t*>(std::realloc(g_extFirst, (g_extCount + 1) * 4));
        if (f) g_extFirst = f;
        auto* l = f ? static_cast<uint32_t*>(std::realloc(g_extLast, (g_extCount + 1) * 4)) : nullptr;
        if (l) g_extLast = l;
        if (!f || !l) {
            std::free(g_extFirst);
            std::free(g_extLast);
            g_extFirst = g_extLast = nullptr;
            g_extCount = 0;
            return kDevNoAreaMemory;
        }
        g_extFirst[g_extCount] = le32(r);
        g_extLast[g_extCount] = le32(r + 4);
        ++g_extCount;
    }
    put(count, g_extCount);
    return 0;
}

MVX_API ErrCode DevGetExtMemRange(uint32_t* first, uint32_t* last) {
    LogEnter("DevGetExtMemRange");
    if (!g_extFirst || !g_extLast) return kDevNoAreaMemory;
    if (!first || !last) return kMapBadArg;
    // When the lists exist but the last count was 0, one pair of zeros is written, so the arrays
    // need room for at least one entry.
    if (!g_extCount) {
        first[0] = last[0] = 0;
        return 0;
    }
    std::memcpy(first, g_extFirst, g_extCount * 4);
    std::memcpy(last, g_extLast, g_extCount * 4);
    return 0;
}

MVX_API ErrCode DevIsRelocateIram(const char* path) {
    LogEnter("DevIsRelocateIram");
    Direct d;
    // Failures of the header, directory and records all come back as kDevOpen, so kDevNoIramMove
    // means that the area list was read to its end.
    if (openDirect(path, d, kDevOpen)) return kDevOpen;
    uint16_t n = 0;
    uint32_t off = 0, index = 0;
    if (findEntry(d, "MI", 0, n, off, index) != 1 || !d.f.fits(off, n, 16)) return kDevOpen;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t r[16];
        if (!d.f.readAt(off + 16 * uint64_t(i), r, 16)) return kDevOpen;
        // A single record with the top bit of its kind set, such as 0x8001, is enough for success.
        if (le16(r + 8) & 0x8000) return 0;
    }
    return kDevNoIramMove;
}

MVX_API ErrCode DevGetCN(const char* path, uint16_t* cn) {
    LogEnter("DevGetCN");
    Direct d;
    if (ErrCode rc = openDirect(path, d, kDevFormat)) return rc;
    put(cn, le16(d.h + 48));
    return 0;
}

MVX_API ErrCode DevGetSR(const char* path, uint16_t* sr) {
    LogEnter("DevGetSR");
    Direct d;
    if (ErrCode rc = openDirect(path, d, kDevFormat)) return rc;
    int8_t series = int8_t(d.h[36]);
    // Sign-extended, so a series byte of 0xFF comes out as 0xFFFF.
    uint16_t out = uint16_t(int16_t(series));
    // Written before EV is looked up, so the caller has the series even if a later step fails.
    put(sr, out);
    if (series == 27) return 0;
    uint16_t n = 0;
    uint32_t off = 0, index = 0;
    int found = findEntry(d, "EV", 0, n, off, index);
    if (found < 0) return kDevNoTag;
    if (found && n > 0) {
        uint8_t ev[8];
        if (!d.f.readAt(off, ev, 8)) return kDevFormat;
        static const uint16_t kSub[5] = {23, 24, 25, 26, 0xFFFF};
        // The first EV byte replaces the series when it is 1 to 5: 1 gives 23, 4 gives 26 and 5
        // gives 0xFFFF. Other values, or no EV section, leave the series.
        if (ev[0] >= 1 && ev[0] <= 5) put(sr, kSub[ev[0] - 1]);
    }
    return 0;
}

MVX_API ErrCode DevGetEV(const char* path, uint8_t* ev) {
    LogEnter("DevGetEV");
    if (!ev) return kMapBadArg;
    Direct d;
    if (ErrCode rc = openDirect(path, d, kDevFormat)) return rc;
    uint16_t n = 0;
    uint32_t off = 0, index = 0;
    if (findEntry(d, "EV", 0, n, off, index) != 1) return kDevNoTag;
    uint8_t rec[8];
    // An EV entry without records is a format error, while a missing or unreadable entry was
    // reported as kDevNoTag above. The caller's buffer must hold 8 bytes.
    if (!n || !d.f.readAt(off, rec, 8)) return kDevFormat;
    std::memcpy(ev, rec, 8);
    return 0;
}

MVX_API ErrCode DevGetFL(void) {
    LogEnter("DevGetCodeFL");
    ErrCode code = 0;
    // An existing list is reused without asking the hook again, until devFreeDbLists drops it.
    if (!g_flash) {
        if (!g_hooks.socUnitInfo2) {
            code = 0xFFFF;
        } else {
            uint32_t rec[5] = {};
            uint32_t size = 5;
            code = g_hooks.socUnitInfo2(0x120, &size, rec);
            // The first word of a full five-word answer is the number of entries that the second
            // query fetches.
            if (!code && size == 5) {
                uint64_t count = rec[0];
                // The extra element holds the end mark, and gives a non-null list even for a count
                // of 0. The count is 64 bits wide so that adding 1 cannot wrap.
                g_flash = static_cast<uint32_t*>(std::calloc(count + 1, 4));
                if (!g_flash) {
                    g_flashCount = 0;
                    code = kDbgNoMemory;
                } else {
                    size = uint32_t(count);
                    code = g_hooks.socUnitInfo2(0x121, &size, g_flash);
                    // The hook may report fewer entries than announced; a larger number is cut to
                    // the allocated count, so the end mark stays inside the block.
                    g_flashCount = size < count ? size : uint32_t(count);
                    g_flash[g_flashCount] = 0;
                }
            }
        }
    }
    LogEnter("DevGetDataFL");
    return code;
}

MVX_API void CfgGetCpuName(char* text) {
    if (!text) return;
    const uint8_t* h = devHeader();
    char suffix[9] = "????";
    if (h) {
        std::memcpy(suffix, h + 68, 8);
        suffix[8] = 0;
    }
    // 5 fixed characters, up to 8 from the header and the terminator make 14, which is the room
    // text must have. A zero byte in the header field shortens the name.
    std::snprintf(text, 14, "zCXvk%s", suffix);
}

bool CfgGetIromArea(uint32_t* first, uint32_t* last) {
    // The outputs are left untouched when there is no area, so the return value must be tested
    // first.
    if (!g_irom.present) return false;
    put(first, g_irom.first), put(last, g_irom.last);
    return true;
}

bool CfgGetIramArea(uint32_t* first, uint32_t* last) {
    if (!g_iram.present) return false;
    put(first, g_iram.first), put(last, g_iram.last);
    return true;
}

int CfgIsFlashDev() { return g_features & 1; }

// Overrides the area found in the device file until the next buildAreaList or DevResetData.
void devSetIromArea(bool present, uint32_t first, uint32_t last) {
    g_irom = present ? DevArea{true, first, last} : DevArea{};
}

void DevSetFeatureFlags(const uint8_t* ev) {
    // Without the hook the type is 8 and the flags become 0. ev is read only for type 32 and must
    // then have at least 4 bytes.
    int type = g_hooks.ieType ? g_hooks.ieType() : 8;
    g_features = type == 32 ? ev[3] : 0;
}

DevBank& devBank() { return g_bank; }

// Lends the list that DevGetFL filled; before that, or after devFreeDbLists, it is null with a
// count of 0.
const uint32_t* devFlashBlocks(uint32_t* count) {
    put(count, g_flashCount);
    return g_flash;
}

// Clearing the pointers and counts makes the next DevGetFL ask its hook again and lets
// DevExtMemRangeNum start from empty lists.
void devFreeDbLists() {
    std::free(g_flash);
    g_flash = nullptr;
    g_flashCount = 0;
    std::free(g_extFirst);
    std::free(g_extLast);
    g_extFirst = g_extLast = nullptr;
    g_extCount = 0;
}
