// Device database file: its choice by the chip group code and its loader.
#include <cstdlib>
#include <new>
#include <vector>
#include <windows.h>

#include "dev_data.h"

#include "err_codes.h"
#include "log.h"

namespace {

// Set only when every section has loaded, and cleared by DBResetData; while it is set DBinit
// refuses another file. The tables below are owned here, and DBGetData hands out their own
// addresses, so a reset invalidates what callers still hold.
bool g_loaded = false;
DBRegHead g_rg;
DBMsRec* g_ms = nullptr;
uint16_t g_msCount = 0;
uint32_t* g_ro = nullptr;
uint16_t g_roCount = 0;
uint32_t* g_ra = nullptr;
uint16_t g_raCount = 0;

// The registers' bit entries: records whose entries overlap in the file
// point into one copy.
// (Never destroyed: the entries stay reachable until the process ends.)
std::vector<uint16_t*>& bitTables() {
    static auto* tables = new std::vector<uint16_t*>;
    return *tables;
}

// The records' bits pointers lead into the blocks of bitTables, several perhaps into one block, so
// the blocks are freed through that list and never through a record.
void freeRegisters() {
    for (uint16_t* t : bitTables())
        std::free(t);
    bitTables().clear();
    std::free(g_rg.recs);
    g_rg = DBRegHead{};
}

// Decodes one 60-byte file record. The last four bytes, the file offset of the bit entries, are
// left to loadRegisters; bits stays null until loadBits has read them.
void decodeReg(DBRegRec& r, const uint8_t* p) {
    std::memcpy(r.name, p, 16);
    r.number = le16(p + 16);
    r.parent = le16(p + 18);
    r.width = le32(p + 20);
    r.bitCount = le16(p + 24);
    r.reserved1 = le16(p + 26);
    r.reserved2[0] = le32(p + 28);
    r.reserved2[1] = le32(p + 32);
    r.kinds = le32(p + 36);
    r.reserved3 = le32(p + 40);
    r.fieldMask = le32(p + 44);
    r.fieldShift = p[48];
    std::memcpy(r.reserved4, p + 49, 3);
    r.reserved5 = le16(p + 52);
    r.reserved6 = le16(p + 54);
    r.bits = nullptr;
}

// The bit entries of the register records, read once per run of
// overlapping spans of the file.
ErrCode loadBits(DevFile& f, DBRegRec* recs, std::vector<DevSpan>& spans) {
    std::vector<DevSpanRun> runs;
    try {
        // Alignment 2 keeps spans with odd and even starts in separate runs, so the distance from
        // a run's start to a span's is a whole number of 16-bit values.
        runs = devSpanRuns(spans, 2);
        // Reserving here, inside the try, means the push_back below cannot throw and lose a block
        // already allocated.
        bitTables().reserve(bitTables().size() + runs.size());
    } catch (const std::bad_alloc&) {
        return kDevNoMemory;
    }
    for (const DevSpanRun& run : runs) {
        const uint64_t n = (run.last - run.first) / 2;
        auto* raw = static_cast<uint8_t*>(std::malloc(n * 2));
        auto* bits = static_cast<uint16_t*>(std::malloc(n * 2));
        if (!raw || !bits) {
            std::free(raw);
            std::free(bits);
            return kDevNoMemory;
        }
        bool ok = f.readAt(run.first, raw, n * 2);
        if (ok)
            for (uint64_t k = 0; k < n; ++k)
                bits[k] = le16(raw + 2 * k);
        std::free(raw);
        if (!ok) {
            std::free(bits);
            return kDevFormat;
        }
        bitTables().push_back(bits);
        // The spans were reordered by devSpanRuns, so the record index comes from the span. With
        // spans [100,108) and [104,116) the run is [100,116), n is 8, and the second record points
        // at bits + 2.
        for (size_t i = run.from; i < run.to; ++i)
            recs[spans[i].record].bits = bits + (spans[i].first - run.first) / 2;
    }
    return 0;
}

// The section is a 24-byte head, whose first word is the record count, followed by 60-byte
// records. Bit entries are gathered as spans first and read together at the end.
ErrCode loadRegisters(DevFile& f, uint32_t off) {
    freeRegisters();
    if (off > f.size()) return kDbRead;
    uint8_t head[24];
    if (!f.readAt(off, head, 24)) return kDbFormat;
    uint32_t n = le32(head);
    if (!f.fits(uint64_t(off) + 24, n, 60)) return kDevFormat;
    // At least one record is allocated, so that an empty section does not look like a failed
    // allocation.
    auto* recs = static_cast<DBRegRec*>(std::calloc(n ? n : 1, sizeof(DBRegRec)));
    if (!recs) return kDbNoMemory;
    g_rg.count = n;
    g_rg.reserved1 = le32(head + 4);
    for (int i = 0; i < 4; ++i) g_rg.reserved2[i] = le16(head + 8 + 2 * i);
    g_rg.reserved3 = le32(head + 16);
    // From here g_rg owns the array; the error returns below free nothing and rely on DBinit
    // calling DBResetData.
    g_rg.recs = recs;
    std::vector<DevSpan> spans;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t p[60];
        if (!f.readAt(uint64_t(off) + 24 + 60 * uint64_t(i), p, 60)) return kDevFormat;
        decodeReg(recs[i], p);
        // Without entries the offset is not looked at and bits stays null.
        if (!recs[i].bitCount) continue;
        const uint32_t at = le32(p + 56);
        if (!f.fits(at, recs[i].bitCount, 4)) {
            recs[i].bitCount = 0;
            return kDevFormat;
        }
        try {
            // An entry takes 4 bytes, two 16-bit values: 3 entries at 0x200 give the span [0x200,
            // 0x20C).
            spans.push_back({at, at + 4ull * recs[i].bitCount, i});
        } catch (const std::bad_alloc&) {
            return kDevNoMemory;
        }
    }
    return loadBits(f, recs, spans);
}

// count values of `width` bytes at off into a new array.
template <class T>
ErrCode loadArray(DevFile& f, uint32_t off, uint16_t count, T*& out, uint16_t& outCount) {
    // The old array goes first, so a repeated section replaces the earlier one and a failure
    // leaves null with count 0.
    std::free(out);
    out = nullptr;
    outCount = 0;
    if (off > f.size()) return kDbRead;
    if (!f.fits(off, count, sizeof(T))) return kDbFormat;
    auto* raw = static_cast<uint8_t*>(std::malloc(count ? count * sizeof(T) : 1));
    auto* arr = static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
    if (!raw || !arr) {
        std::free(raw);
        std::free(arr);
        return kDbNoMemory;
    }
    if (!f.readAt(off, raw, count * sizeof(T))) {
        std::free(raw);
        std::free(arr);
        return kDbFormat;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* p = raw + i * sizeof(T);
        // Four-byte elements are plain numbers; otherwise T is DBMsRec. sizeof(T) is also the
        // record stride in the file, so changing that struct's size would misread the section.
        if constexpr (sizeof(T) == 4) {
            arr[i] = le32(p);
        } else {
            DBMsRec& m = arr[i];
            m.v0 = le32(p);
            m.v1 = le32(p + 4);
            m.v2 = le16(p + 8);
            std::memcpy(m.pad, p + 10, 2);
            m.v3 = le32(p + 12);
            m.v4 = le32(p + 16);
            m.v5 = le32(p + 20);
            m.v6 = le32(p + 24);
        }
    }
    std::free(raw);
    out = arr;
    outCount = count;
    return 0;
}

// Checks the 80-byte header, collects the known sections from the 12-byte directory entries after
// it, then loads them in directory order. On an error, sections already loaded stay for the caller
// to release.
ErrCode load(DevFile& f) {
    uint8_t mark[2];
    if (!f.readAt(0, mark, 2) || mark[0] != 0x1B) return kDbFormat;
    uint8_t h[80];
    if (!f.readAt(0, h, 80)) return kDevFormat;
    if (le16(h + 38) != 0x0101) return kDevBroken;
    uint32_t n = le16(h + 76);
    if (!f.fits(80, n, 12)) return kDbFormat;
    struct Kept {
        char tag[2];
        uint16_t count;
        uint32_t off;
    } kept[4];
    int nk = 0;
    // Unknown tags are skipped. An entry matches at most one tag, so stopping at four keeps nk
    // within the array.
    for (uint32_t i = 0; i < n && nk < 4; ++i) {
        uint8_t e[12];
        if (!f.readAt(80 + 12 * uint64_t(i), e, 12)) return kDbFormat;
        static const char* const kTags[4] = {"RG", "MS", "RO", "RA"};
        for (const char* t : kTags)
            if (e[0] == uint8_t(t[0]) && e[1] == uint8_t(t[1]))
                kept[nk++] = Kept{{t[0], t[1]}, le16(e + 2), le32(e + 4)};
    }
    for (int i = 0; i < nk; ++i) {
        const Kept& k = kept[i];
        ErrCode rc;
        // The second letter alone tells the four tags apart. The register section takes its count
        // from its own head, not from the directory.
        if (k.tag[1] == 'G') rc = loadRegisters(f, k.off);
        else if (k.tag[1] == 'S') rc = loadArray(f, k.off, k.count, g_ms, g_msCount);
        else if (k.tag[1] == 'O') rc = loadArray(f, k.off, k.count, g_ro, g_roCount);
        else rc = loadArray(f, k.off, k.count, g_ra, g_raCount);
        if (rc) return rc;
    }
    return 0;
}

} // namespace

MVX_API ErrCode DBinit(const char* path) {
    LogEnter("DBinit");
    if (g_loaded) return kDbInitialised;
    DevFile f;
    if (!path || !f.open(path)) return kDbOpen;
    ErrCode rc = load(f);
    f.close();
    if (rc) {
        // Drops the partly loaded tables; this also frees the flash block list and external ranges
        // through devFreeDbLists.
        DBResetData();
        return rc;
    }
    g_loaded = true;
    return 0;
}

// The kinds are single values, not a mask: 3 gives kDbBadType, with count 0 and a null pointer
// still delivered. Before a load, kinds 1, 4 and 8 answer 0 with an empty table.
MVX_API ErrCode DBGetData(uint8_t kind, uint16_t* count, void** data) {
    LogEnter("DBGetData");
    uint16_t n = 0;
    void* p = nullptr;
    ErrCode rc = 0;
    switch (kind) {
    case 1: n = g_msCount, p = g_ms; break;
    // The count is 1 because the head is a single object; the number of registers is in its count
    // field.
    case 2: n = 1, p = &g_rg; break;
    case 4: n = g_roCount, p = g_ro; break;
    case 8: n = g_raCount, p = g_ra; break;
    default:
        rc = kDbBadType;
    }
    if (count) *count = n;
    if (data) *data = p;
    return rc;
}

// Also works with nothing loaded, since free accepts null and the pointers are cleared afterwards.
MVX_API ErrCode DBResetData(void) {
    LogEnter("DBResetData");
    std::free(g_ms);
    std::free(g_ro);
    std::free(g_ra);
    g_ms = nullptr;
    g_ro = g_ra = nullptr;
    g_msCount = g_roCount = g_raCount = 0;
    freeRegisters();
    devFreeDbLists();
    g_loaded = false;
    return 0;
}

const char* dbFileName(uint16_t cn) {
    switch (cn) {
    case 0x70FC:
    case 0x71EA: return "b3102.800";
    case 0x70FF: return "b3xxx.800";
    case 0x8C4D: return "b0xxx.zjq";
    case 0x8DAC: return "b9xxx.zjq";
    case 0x9805: return "b3xxx.zjq";
    case 0x986B: return "b4xxx.zjq";
    case 0x996F: return "b0rxxx.zjq";
    default: return "";
    }
}

ErrCode dbPathFor(uint16_t cn, char* out, size_t size) {
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(GetModuleHandleA("mvxcore"), self, sizeof self);
    // A length that fills the buffer means the path was cut.
    if (!n || n >= sizeof self) return kDbOpen;
    char* slash = std::strrchr(self, '/');
    if (!slash) return kDbOpen;
    *slash = 0;
    // For a library in /opt/x/bin and code 0x70FC this gives /opt/x/bin/../LIB/b3102.800.
    int len = std::snprintf(out, size, "%s/../LIB/%s", self, dbFileName(cn));
    // snprintf returns the full length without the terminator, so a length equal to size is
    // already cut.
    return len < 0 || size_t(len) >= size ? kDbOpen : 0;
}

ErrCode dbLoadForDevice(const char* devPath) {
    uint16_t cn = 0;
    if (ErrCode rc = DevGetCN(devPath, &cn)) return rc;
    char path[2048 + 64];
    if (ErrCode rc = dbPathFor(cn, path, sizeof path)) return rc;
    ErrCode rc = DBinit(path);
    // A database already held is kept whichever file was chosen here; loading another needs
    // DBResetData first.
    return rc == kDbInitialised ? 0 : rc;
}
